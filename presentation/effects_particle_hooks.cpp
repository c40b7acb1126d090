// Particle hooks of the track scene for the effects manager's reactions.
#include "presentation/effects_particle_hooks.h"

#include <algorithm>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/direct_draw.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_file.h"
#include "engine/gfx/particle/particle_template.h"

int EffectsParticleHooks::LoadTemplate(const char* meshFile, ParticleTemplate* out) {
  MaterialLibrary library;
  MeshLoadContext context;
  context.sceneLibrary = &library;
  std::unique_ptr<Mesh> mesh;
  if (MeshFile::Locate(context, meshFile, &mesh) != 0 || mesh == nullptr) return -1;
  ParticleTemplateFromMesh(*mesh, [](Material*) -> const ParticleMaterial* { return nullptr; }, out);
  return 0;
}

int EffectsParticleHooks::CreateMaterial(const ParticleDescriptor& descriptor, const ParticleMaterial** out) {
  auto material = std::make_unique<ParticleMaterial>();
  material->options = draw_options::kAlpha;
  material->blendPair = descriptor.Blend();
  *out = material.get();
  materials_.push_back(std::move(material));
  return 0;
}

void EffectsParticleHooks::ReleaseMaterial(const ParticleMaterial* material) {
  materials_.erase(std::remove_if(materials_.begin(), materials_.end(),
                                  [&](const std::unique_ptr<ParticleMaterial>& m) { return m.get() == material; }),
                   materials_.end());
}
