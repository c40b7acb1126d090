/*
 * Copies a mesh into the flat arrays that shadow collection reads, and tests whether a mesh lies
 * in a shadow's view.
 */
#include "engine/gfx/shadow/shadow_receivers.h"

#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/view/view.h"

void ReceiverGeometry::Build(const Mesh& mesh) {
  vertices_.clear();
  triangles_.clear();
  planes_.clear();
  // Index of each section's first vertex in the flat array. With sections of 4 and 6 vertices it
  // holds 0 and 4, so corner 2 of section 1 becomes 6.
  std::vector<uint32_t> firstVertex;
  firstVertex.reserve(mesh.sections.size());
  for (const MeshSection& s : mesh.sections) {
    firstVertex.push_back(static_cast<uint32_t>(vertices_.size()));
    for (const MeshVertex& v : s.vertices) vertices_.push_back({v.position, v.normal, v.colour});
  }
  // A mesh plane's normal points away from the side its triangle is seen from; a receiver
  // takes light on the side it is seen from, so the planes are turned round.
  for (const MeshPlane& p : mesh.planes) planes_.push_back(-p.normal);
  for (const MeshTriangle& t : mesh.triangles) {
    if (t.sectionIndex >= mesh.sections.size()) continue;
    const size_t count = mesh.sections[t.sectionIndex].vertices.size();
    if (t.vertices[0] >= count || t.vertices[1] >= count || t.vertices[2] >= count) continue;
    ReceiverTriangle r;
    for (int k = 0; k < 3; ++k) r.corners[k] = firstVertex[t.sectionIndex] + t.vertices[k];
    r.plane = t.plane;
    r.centroid = t.centroid;
    r.radius = t.radius;
    // Negated together with the normals above, so normal and distance still describe the same
    // plane.
    r.planeDistance = -t.planeDistance;
    triangles_.push_back(r);
  }
}

bool ReceiverInShadowView(const View& shadowView, Mesh& mesh, bool moving) {
  // Meshes without this flag are accepted untested.
  if (!(mesh.flags & mesh_flags::kFullViewTest)) return true;
  MeshCullView cull;
  cull.eye = shadowView.EyePosition();
  cull.farDistance = shadowView.FarClip();
  for (int i = 0; i < View::kPlaneCount; ++i) cull.planes[i] = shadowView.WorldPlanes()[i];
  // The result bits are saved before the tests and put back after them, so the frame's own view
  // still finds its answer in the flags.
  const uint32_t kept = mesh.flags & mesh_flags::kTestResults;
  uint32_t result = mesh.TestSphere(cull, moving ? mesh.worldCentre : mesh.centre, true);
  // The sphere settles clear cases; the box is tested only when the sphere crosses the frustum.
  if (result == mesh_flags::kCrossing) result = mesh.TestBox(cull, moving ? mesh.worldCorners : mesh.corners);
  mesh.flags = (mesh.flags & ~mesh_flags::kTestResults) | kept;
  return (result & (mesh_flags::kInside | mesh_flags::kCrossing)) != 0;
}
