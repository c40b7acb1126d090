// Particle templates from meshes.
#include "engine/gfx/particle/particle_template.h"

#include "engine/gfx/mesh/mesh.h"

// Sections are copied in mesh order, so template section n comes from mesh section n. The old
// contents of `out` go first, so a mesh without sections leaves it empty.
void ParticleTemplateFromMesh(const Mesh& mesh, const ParticleMaterialOf& materialOf,
                              ParticleTemplate* out) {
  out->sections.clear();
  for (const MeshSection& s : mesh.sections) {
    ParticleTemplateSection t;
    // An empty function is allowed: the section then gets a null material.
    t.material = materialOf ? materialOf(s.material) : nullptr;
    t.triangleList = s.IsTriangleList();
    t.vertices.reserve(s.vertices.size());
    for (const MeshVertex& v : s.vertices) {
      ParticleTemplateVertex p;
      p.position = v.position;
      p.normal = v.normal;
      p.colour = v.colour;
      p.uv0 = v.uv0;
      p.uv1 = v.uv1;
      t.vertices.push_back(p);
    }
    t.indices = s.indices;
    out->sections.push_back(std::move(t));
  }
}
