// A scene's particle systems: made on the engine's device with the scene's hooks.
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/scene/scene.h"

int Scene::CreateParticleSystem(ParticleSystem** out, const ParticleDescriptor& descriptor) {
  if (particleHooks == nullptr) {
    if (out != nullptr) *out = nullptr;
    return -1;
  }
  return particleSystems.Create(out, descriptor, GraphicsDevice::Global(), *particleHooks);
}

void Scene::DestroyParticleSystem(ParticleSystem* system) { particleSystems.Destroy(system); }
