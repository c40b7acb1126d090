// Particle hooks of the track scene for the effects manager's reactions.
#include "presentation/effects_particle_hooks.h"

#include <algorithm>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/direct_draw.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_file.h"
#include "engine/gfx/particle/particle_template.h"
#include "engine/gfx/render/render_lists.h"

int EffectsParticleHooks::LoadTemplate(const char* meshFile, ParticleTemplate* out) {
  MaterialLibrary library;
  MeshLoadContext context;
  context.sceneLibrary = &library;
  std::unique_ptr<Mesh> mesh;
  if (MeshFile::Locate(context, meshFile, &mesh) != 0 || mesh == nullptr) return -1;
  ParticleTemplateFromMesh(*mesh, [](Material*) -> const ParticleMaterial* { return nullptr; }, out);
  return 0;
}

bool EffectsParticleHooks::PictureStage(const char* texture, StageDescriptor* out) {
  if (library_ == nullptr || texture == nullptr || texture[0] == '\0') return false;
  // One library material per picture, shared by every system that draws it; the scene's
  // library frees it with the scene.
  const std::string name = std::string("FX_") + texture;
  Material* material = library_->FindMaterial(name.c_str());
  if (material == nullptr) {
    if (library_->CreateMaterial(name.c_str(), 0, 0, texture, nullptr, &material) != 0 || material == nullptr) return false;
    // The picture keeps its alpha: the puff's soft edge is in it.
    material->SetStageKind(0, material_format::kKindPlain | material_format::kKindCoordReset);
  }
  if (material->StageCount() == 0) return false;
  // A picture that cannot be read leaves the particle in its colour.
  if (material->LoadTextures(0) != 0) return false;
  const TextureStage& stage = material->Stages()[0];
  TextureFrame* frame = StageDeviceFrame(stage, 0);
  if (frame == nullptr) return false;
  *out = StageDescriptorFor(stage);
  out->frame = frame;
  return true;
}

int EffectsParticleHooks::CreateMaterial(const ParticleDescriptor& descriptor, const ParticleMaterial** out) {
  auto held = std::make_unique<Held>();
  held->material.options = draw_options::kAlpha;
  held->material.blendPair = descriptor.Blend();
  if (PictureStage(descriptor.texture, &held->stage)) {
    held->material.stages = &held->stage;
    held->material.stageCount = 1;
  }
  *out = &held->material;
  materials_.push_back(std::move(held));
  return 0;
}

void EffectsParticleHooks::ReleaseMaterial(const ParticleMaterial* material) {
  materials_.erase(std::remove_if(materials_.begin(), materials_.end(),
                                  [&](const std::unique_ptr<Held>& m) { return &m->material == material; }),
                   materials_.end());
}
