// The engine core's forwards to the actor registry.
#include "engine/core/engine_core.h"
#include "engine/gfx/actor/actor_registry.h"

int EngineCore::AddActor(const char* name, ActorCallback callback, uint32_t data) {
  return GetActorRegistry().AddActor(name, callback, data);
}

int EngineCore::AddResponse(const char* name, ActorCallback callback, uint32_t data) {
  return GetActorRegistry().AddResponse(name, callback, data);
}
