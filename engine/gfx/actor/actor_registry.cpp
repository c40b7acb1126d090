// The engine's registry of actors, responses and their bindings.
#include "engine/gfx/actor/actor_registry.h"

#include <cstring>

#include "engine/core/engine_core.h"

namespace {

// Names are kept as their 20-byte field holds them (19 characters and a terminator).
std::string FieldName(const char* name) {
  // A null name becomes the empty string, since building a std::string from null is undefined.
  std::string s = name ? name : "";
  // A name of 20 or more characters is cut to 19; one of exactly 19 stays whole.
  if (s.size() >= ActorRecord::kNameSize) s.resize(ActorRecord::kNameSize - 1);
  return s;
}

}  // namespace

// Built on the first call and shared by every caller after that.
ActorRegistry& GetActorRegistry() {
  static ActorRegistry registry;
  return registry;
}

const ActorRecord* ActorRegistry::Find(const std::vector<std::unique_ptr<ActorRecord>>& list, const char* name) {
  if (name == nullptr) return nullptr;
  // The key is cut like the stored names, so a 25-character name still finds the record kept under
  // its first 19 characters.
  const std::string key = FieldName(name);
  for (const auto& r : list) {
    if (r->name == key) return r.get();
  }
  return nullptr;
}

const ActorRecord* ActorRegistry::FindActor(const char* name) const { return Find(actors_, name); }
const ActorRecord* ActorRegistry::FindResponse(const char* name) const { return Find(responses_, name); }

int ActorRegistry::AddActor(const char* name, ActorCallback callback, uint32_t data) {
  // Names that differ only after the 19th character count as the same, so the second one is
  // refused.
  if (FindActor(name) != nullptr) {
    EngineCore::ReportError(EngineCore::kError, "Actor %s already exists", name);
    return EngineCore::kError;
  }
  // Held by pointer so that its address survives growth of the list; attachments and bindings keep
  // raw pointers to it.
  auto r = std::make_unique<ActorRecord>();
  r->name = FieldName(name);
  r->callback = callback;
  r->data = data;
  actors_.push_back(std::move(r));
  return 0;
}

int ActorRegistry::AddResponse(const char* name, ActorCallback callback, uint32_t data) {
  // Responses have a list of their own, so a response may carry the same name as an actor.
  if (FindResponse(name) != nullptr) {
    EngineCore::ReportError(EngineCore::kError, "Response %s already exists", name);
    return EngineCore::kError;
  }
  auto r = std::make_unique<ActorRecord>();
  r->name = FieldName(name);
  r->callback = callback;
  r->data = data;
  responses_.push_back(std::move(r));
  return 0;
}

const ActorBinding* ActorRegistry::GetBinding(const ActorRecord* actor, const ActorRecord* response) {
  for (const auto& b : bindings_) {
    // Comparing addresses is enough, because records are never copied and stay in place until
    // Clear.
    if (b->actor == actor && b->response == response) return b.get();
  }
  auto b = std::make_unique<ActorBinding>();
  b->actor = actor;
  b->response = response;
  bindings_.push_back(std::move(b));
  return bindings_.back().get();
}

int ActorRegistry::AttachActor(ActorAttachment* instance, const char* actorName, int heightAboveTrackMark) {
  const ActorRecord* actor = FindActor(actorName);
  if (actor == nullptr || instance == nullptr) {
    EngineCore::ReportError(EngineCore::kError, "Could not find actor %s", actorName ? actorName : "");
    return EngineCore::kError;
  }
  instance->actor = actor;
  instance->heightAboveTrackMark = heightAboveTrackMark;
  return 0;
}

// Both names are resolved before anything is appended, so a failure leaves the instance as it was.
int ActorRegistry::AttachResponse(ActorAttachment* instance, const char* actorName, const char* responseName) {
  const ActorRecord* actor = FindActor(actorName);
  if (actor == nullptr || instance == nullptr) {
    EngineCore::ReportError(EngineCore::kError, "Could not find actor %s", actorName ? actorName : "");
    return EngineCore::kError;
  }
  const ActorRecord* response = FindResponse(responseName);
  if (response == nullptr) {
    // The message's spelling is the engine's own and is kept as it stands.
    EngineCore::ReportError(EngineCore::kError, "Could not find resposne %s", responseName ? responseName : "");
    return EngineCore::kError;
  }
  // Repeats are not filtered: attaching the same pair twice makes the response run twice per
  // Dispatch.
  instance->bindings.push_back(GetBinding(actor, response));
  return 0;
}

int ActorRegistry::Dispatch(ActorDispatch* record, const ActorAttachment& acting, const ActorAttachment& met) const {
  int result = 0;
  // A callback must not attach responses to the met instance, since growing this vector would
  // invalidate the loop.
  for (const ActorBinding* b : met.bindings) {
    if (b->actor != acting.actor || b->response->callback == nullptr) continue;
    // The record is reused for every call, so its data word is set again just before each one.
    record->data = b->response->data;
    result = b->response->callback(record);
  }
  if (acting.actor != nullptr && acting.actor->callback != nullptr) {
    record->data = acting.actor->data;
    // Replaces whatever the responses returned; their result survives only when the actor has no
    // callback.
    result = acting.actor->callback(record);
  }
  return result;
}

// Attachments that still point at these records or bindings are left dangling, so they must not be
// dispatched afterwards.
void ActorRegistry::Clear() {
  bindings_.clear();
  actors_.clear();
  responses_.clear();
}
