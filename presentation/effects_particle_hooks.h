// The particle hooks the effects manager lends the track scene while the engine's scene
// gives none: built-in shapes get a drawing material in the descriptor's blend pair (no
// texture stages yet, so they draw in their colour), and a template mesh is read from the
// search paths and open archives and drawn in its vertex colours. The scene's own hooks
// replace these where the engine has them.
#pragma once

#include <memory>
#include <vector>

#include "engine/gfx/particle/particle_system.h"

class EffectsParticleHooks : public ParticleSceneHooks {
 public:
  int LoadTemplate(const char* meshFile, ParticleTemplate* out) override;
  int CreateMaterial(const ParticleDescriptor& descriptor, const ParticleMaterial** out) override;
  void ReleaseMaterial(const ParticleMaterial* material) override;
  int RebuildRenderLists() override { return 0; }
  int GetMaterialCount() const { return static_cast<int>(materials_.size()); }

 private:
  std::vector<std::unique_ptr<ParticleMaterial>> materials_;
};
