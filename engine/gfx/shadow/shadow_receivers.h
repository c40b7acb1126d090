// A receiver mesh as the shadow collection reads it, built once from a loaded mesh: its
// vertices flattened over the sections in order, its triangles with corners counted in that
// flat array, and its planes turned to face the side the triangles are seen from (mesh
// planes face the other way, docs/conventions-3d.md).
#pragma once

#include <vector>

#include "engine/gfx/shadow/shadow.h"

class Mesh;

class ReceiverGeometry {
 public:
  // Copies what the collection reads of `mesh`. Triangles whose section or corners lie
  // outside the mesh are left out.
  void Build(const Mesh& mesh);
  ReceiverMesh View() const { return {vertices_, triangles_, planes_}; }
  bool Empty() const { return triangles_.empty(); }

 private:
  std::vector<ReceiverVertex> vertices_;
  std::vector<ReceiverTriangle> triangles_;
  std::vector<Vec3f> planes_;
};
