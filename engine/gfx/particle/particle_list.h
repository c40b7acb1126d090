// The particle systems of a scene: created from descriptors, kept in creation order, given
// device buffers around device resets and drawn once per view.
#pragma once

#include "engine/gfx/particle/particle_system.h"

class ParticleSystemList {
 public:
  ParticleSystemList() = default;
  ~ParticleSystemList();
  ParticleSystemList(const ParticleSystemList&) = delete;
  ParticleSystemList& operator=(const ParticleSystemList&) = delete;

  // Builds a system, appends it and rebuilds the scene's render lists: 0 and the system,
  // or -1 with `out` null (a system whose rebuild failed is destroyed again).
  int Create(ParticleSystem** out, const ParticleDescriptor& descriptor, GraphicsDevice& device,
             ParticleSceneHooks& hooks);
  // Unlinks and destroys a system of this list; any other pointer is ignored.
  void Destroy(ParticleSystem* system);
  void DestroyAll();

  // Device buffers of every system: 0, or -1 when one could not be made.
  int CreateDeviceBuffers();
  void ReleaseDeviceBuffers();
  // Draws every system for a view, in list order: 0, or -1 when a draw failed.
  int Draw(const View* view);

  int Count() const { return count_; }
  ParticleSystem* First() const { return first_; }

 private:
  void Unlink(ParticleSystem* system);

  ParticleSystem* first_ = nullptr;
  ParticleSystem* last_ = nullptr;
  int count_ = 0;
};
