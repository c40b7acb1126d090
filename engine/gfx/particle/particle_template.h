// A particle template from a loaded mesh: the scene loads the template file as the
// instance "PTEMP" and hands its first mesh's sections over with this.
#pragma once

#include <functional>

#include "engine/gfx/particle/particle_system.h"

class Material;
class Mesh;

// The drawing material of a mesh section's material, with a reference the particle system
// gives back through ParticleSceneHooks::ReleaseMaterial (null: drawn in vertex colours).
using ParticleMaterialOf = std::function<const ParticleMaterial*(Material*)>;

// Replaces `out` by the mesh's sections: positions, normals, colours, the first two
// coordinate pairs, the indices and whether they form a triangle list.
void ParticleTemplateFromMesh(const Mesh& mesh, const ParticleMaterialOf& materialOf,
                              ParticleTemplate* out);
