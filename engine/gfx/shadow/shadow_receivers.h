// A receiver mesh as the shadow collection reads it, built once from a loaded mesh: its
// vertices flattened over the sections in order, its triangles with corners counted in that
// flat array, and its planes turned to face the side the triangles are seen from (mesh
// planes face the other way, docs/conventions-3d.md).
#pragma once

#include <vector>

#include "engine/gfx/shadow/shadow.h"

class Mesh;
class View;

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

// The shadow view's test of a receiver mesh: its frustum only. Level-of-detail ranges are
// a viewer's, and the shadow view's eye 10,000 units away would fall outside them; a mesh
// flat on one axis has no box to test and counts as crossing. `moving` tests the mesh's
// world centre and corners (kept current by its instance), else its own. The mesh's test
// results from the frame's view are left as they were.
bool ReceiverInShadowView(const View& shadowView, Mesh& mesh, bool moving);
