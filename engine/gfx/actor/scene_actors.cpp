// Scene-file attachments of actors and responses to instances, and dispatch between two
// instances that meet.
#include "engine/core/engine_core.h"
#include "engine/gfx/actor/actor_registry.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/scene/scene.h"

// A null instance is passed on as a null attachment, so the registry's return value decides the
// outcome and no member address is formed from a null pointer.
int Scene::AttachActor(Instance* instance, const char* actorName, int heightAboveTrackMark) {
  return GetActorRegistry().AttachActor(instance != nullptr ? &instance->actors : nullptr, actorName,
                                        heightAboveTrackMark);
}

int Scene::AttachResponse(Instance* instance, const char* actorName, const char* responseName) {
  return GetActorRegistry().AttachResponse(instance != nullptr ? &instance->actors : nullptr, actorName,
                                           responseName);
}

int ActorRegistry::Dispatch(ActorDispatch* record) const {
  // The record and both instances are checked before use; a gap gives 0, the result pitBox also
  // gets with no actor.
  if (record == nullptr || record->acting == nullptr || record->met == nullptr) return 0;
  // The acting side goes first.
  return Dispatch(record, record->acting->actors, record->met->actors);
}
