// The particle hooks the effects manager lends the track scene while the engine's scene
// gives none: built-in shapes get a drawing material in the descriptor's blend pair with the
// descriptor's texture (a puff, a spark) as its one stage, read through the scene's material
// library, so that a particle shows its picture and fades at its edges; without the texture
// (or without a device) it draws in its colour. A template mesh is read from the search
// paths and open archives and drawn in its vertex colours. The scene's own hooks replace
// these where the engine has them.
#pragma once

#include <memory>
#include <vector>

#include "engine/gfx/device/stage_cache.h"
#include "engine/gfx/particle/particle_system.h"

class Material;
class MaterialLibrary;

class EffectsParticleHooks : public ParticleSceneHooks {
 public:
  int LoadTemplate(const char* meshFile, ParticleTemplate* out) override;
  int CreateMaterial(const ParticleDescriptor& descriptor, const ParticleMaterial** out) override;
  void ReleaseMaterial(const ParticleMaterial* material) override;
  int RebuildRenderLists() override { return 0; }
  int GetMaterialCount() const { return static_cast<int>(materials_.size()); }
  // The library the particles' textures are read into and kept by (the track scene's; null:
  // the particles draw untextured).
  void SetLibrary(MaterialLibrary* library) { library_ = library; }

 private:
  // A drawing material and the stage its texture is bound by.
  struct Held {
    ParticleMaterial material;
    StageDescriptor stage;
  };
  // The texture's stage of the library's material for it; false when it has no picture.
  bool PictureStage(const char* texture, StageDescriptor* out);

  std::vector<std::unique_ptr<Held>> materials_;
  MaterialLibrary* library_ = nullptr;
};
