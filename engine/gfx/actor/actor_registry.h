// Actors and responses: named callbacks that game code registers and scene files attach to
// instances (ACTOR, HATACTOR, RESPONSE). When the engine finds that one instance meets
// another, Dispatch runs the met instance's responses for the acting instance's actor, then
// the actor's own callback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Instance;
struct ActorDispatch;
using ActorCallback = int (*)(ActorDispatch* record);

struct ActorRecord {
  static constexpr size_t kNameSize = 20;  // names are compared exactly, case-sensitive
  std::string name;
  ActorCallback callback = nullptr;
  uint32_t data = 0;
};

struct ActorBinding {
  const ActorRecord* actor = nullptr;
  const ActorRecord* response = nullptr;
};

// What an instance carries: its actor, the height-above-track mark (0 ACTOR, 1 HATACTOR)
// and the bindings of responses that run when an instance with that actor meets it.
struct ActorAttachment {
  const ActorRecord* actor = nullptr;
  int heightAboveTrackMark = 0;
  std::vector<const ActorBinding*> bindings;
};

// Passed to every callback: the acting instance, the instance it meets and the data word
// of the record being called.
struct ActorDispatch {
  Instance* acting = nullptr;
  Instance* met = nullptr;
  uint32_t data = 0;
};

class ActorRegistry {
 public:
  // 0, or -1 with "Actor %s already exists" / "Response %s already exists" through the
  // engine's error sink; the first registration of a name is kept.
  int AddActor(const char* name, ActorCallback callback, uint32_t data);
  int AddResponse(const char* name, ActorCallback callback, uint32_t data);
  const ActorRecord* FindActor(const char* name) const;
  const ActorRecord* FindResponse(const char* name) const;
  // The binding of the pair, shared by every instance that uses it (made on first use).
  const ActorBinding* GetBinding(const ActorRecord* actor, const ActorRecord* response);

  // Sets an instance's actor; 0, or -1 with "Could not find actor %s".
  int AttachActor(ActorAttachment* instance, const char* actorName, int heightAboveTrackMark);
  // Appends the (actor, response) binding to an instance; 0, or -1 with "Could not find
  // actor %s" or "Could not find resposne %s".
  int AttachResponse(ActorAttachment* instance, const char* actorName, const char* responseName);

  // The acting instance's attachment meets the met instance's: the met instance's bindings
  // for the acting actor first (response data in the record), then the acting actor's own
  // callback (actor data). The result of the last callback called, 0 when none ran.
  int Dispatch(ActorDispatch* record, const ActorAttachment& acting, const ActorAttachment& met) const;
  // The same for the record's two instances and what is attached to them (0 when either
  // is missing). Body in scene_actors.cpp.
  int Dispatch(ActorDispatch* record) const;

  // Frees every actor, response and binding (a scene was released).
  void Clear();
  size_t ActorCount() const { return actors_.size(); }
  size_t ResponseCount() const { return responses_.size(); }
  size_t BindingCount() const { return bindings_.size(); }

 private:
  static const ActorRecord* Find(const std::vector<std::unique_ptr<ActorRecord>>& list, const char* name);

  std::vector<std::unique_ptr<ActorRecord>> actors_;
  std::vector<std::unique_ptr<ActorRecord>> responses_;
  std::vector<std::unique_ptr<ActorBinding>> bindings_;
};

// The engine's one registry.
ActorRegistry& GetActorRegistry();
