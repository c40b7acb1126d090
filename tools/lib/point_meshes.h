// Small meshes for tests and benchmarks of bodies and probes: a mesh of loose points (a
// body's shape) and a one-quad collision target facing a given way.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gfx/mesh/mesh.h"

namespace point_meshes {

// A mesh of the points; with `quad` also the triangles 0-1-2 and 0-2-3 of the first four,
// wound so that their plane normal points along `facing` (a probe must come from behind the
// plane to hit it), flagged as a collision target.
inline Mesh* Make(const std::vector<Vec3f>& points, bool quad = false, const Vec3f& facing = Vec3f()) {
  auto build = [&](bool flip) {
    Mesh* m = new Mesh;
    m->sections.resize(1);
    MeshSection& s = m->sections[0];
    s.flags = mts::kSectionTriangleList;
    s.mesh = m;
    for (const Vec3f& p : points) {
      MeshVertex v;
      v.position = p;
      s.vertices.push_back(v);
    }
    if (quad) {
      s.indices = flip ? std::vector<uint16_t>{0, 2, 1, 0, 3, 2} : std::vector<uint16_t>{0, 1, 2, 0, 2, 3};
      for (int t = 0; t < 2; ++t) {
        MeshTriangle tri;
        for (int k = 0; k < 3; ++k) tri.vertices[k] = s.indices[t * 3 + k];
        tri.section = &s;
        m->triangles.push_back(tri);
      }
    }
    m->ComputeBounds(1);
    if (quad) {
      m->ComputeTrianglePlanes();
      m->ComputeTriangleBounds();
      m->flags |= mesh_flags::kCollisionTarget;
    }
    return m;
  };
  Mesh* m = build(false);
  if (quad && Dot(m->planes[m->triangles[0].plane].normal, facing) < 0.0f) {
    delete m;
    m = build(true);
  }
  return m;
}

// The eight corners of a box of half sizes (x, y, z) about the origin.
inline std::vector<Vec3f> Box(float x, float y, float z) {
  std::vector<Vec3f> v;
  for (int i = 0; i < 8; ++i) v.emplace_back((i & 1) ? x : -x, (i & 2) ? y : -y, (i & 4) ? z : -z);
  return v;
}

}  // namespace point_meshes
