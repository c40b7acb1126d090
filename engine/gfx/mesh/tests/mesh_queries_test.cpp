// Mesh queries: vertex and triangle access, bounds and principal-axis boxes, view tests,
// settings, and the triangle geometry shared with the collision code.
#include "engine/gfx/mesh/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh_geometry.h"

namespace {

// A mesh with one section holding the given points (and a triangle over the first three).
std::unique_ptr<Mesh> PointMesh(const std::vector<Vec3f>& points) {
  // Tests that need triangles append their own to mesh->triangles. The mesh lives on the heap, so
  // the section's pointer back to it stays valid when the unique_ptr is returned.
  auto mesh = std::make_unique<Mesh>();
  mesh->sections.resize(1);
  for (const Vec3f& p : points) {
    MeshVertex v;
    v.position = p;
    mesh->sections[0].vertices.push_back(v);
  }
  mesh->sections[0].mesh = mesh.get();
  return mesh;
}

// Compares each component within an absolute tolerance, for results that carry rounding error,
// such as boxes built from computed axes.
void ExpectNear(const Vec3f& a, const Vec3f& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(MeshQueries, VerticesAndTrianglesAcrossSections) {
  // Two sections of 64-byte vertices: vertex n is found by its own record, not 48 bytes on.
  Mesh mesh;
  mesh.flags = mesh_flags::kVertices64;
  mesh.sections.resize(2);
  for (int s = 0; s < 2; ++s) {
    for (int i = 0; i < 3; ++i) {
      MeshVertex v;
      // The x value encodes the place: 12 is vertex 2 of section 1. A wrong section or vertex can
      // be read straight from a failed check.
      v.position = Vec3f(static_cast<float>(s * 10 + i), 0, 0);
      mesh.sections[s].vertices.push_back(v);
    }
  }
  Material material;
  mesh.sections[1].material = &material;
  MeshTriangle t;
  // The corner numbers count within the triangle's own section and are deliberately out of order.
  // Corner 0 must come back as x = 12 and corner 1 as x = 10, which a lookup across the whole mesh
  // would not give.
  t.vertices[0] = 2;
  t.vertices[1] = 0;
  t.vertices[2] = 1;
  t.sectionIndex = 1;
  // Points into the sections vector, so the vector must not be resized after this.
  t.section = &mesh.sections[1];
  mesh.triangles.push_back(t);

  EXPECT_EQ(mesh.GetVertexCount(), 6);
  const int expectations[] = {0, 1, 2, 10, 11, 12};
  for (int n = 0; n < 6; ++n) {
    MeshSection* section = nullptr;
    MeshVertex* v = mesh.GetVertex(n, &section);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->position.x, static_cast<float>(expectations[n]));
    EXPECT_EQ(section, &mesh.sections[n / 3]);
  }
  // Starts non-null so that the check below can see the failed lookup clear it.
  MeshSection* none = &mesh.sections[0];
  EXPECT_EQ(mesh.GetVertex(6, &none), nullptr);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(mesh.GetVertex(-1), nullptr);

  Vec3f corners[3];
  ASSERT_TRUE(mesh.GetTriangle(0, corners));
  EXPECT_EQ(corners[0].x, 12.0f);
  EXPECT_EQ(corners[1].x, 10.0f);
  EXPECT_FALSE(mesh.GetTriangle(1, corners));
  EXPECT_EQ(mesh.GetTriangleMaterial(0), &material);
  EXPECT_EQ(mesh.GetTriangleMaterial(1), nullptr);
  EXPECT_EQ(mesh.GetTriangleMaterial(-1), nullptr);
}

TEST(MeshQueries, BoundsOfTheSixPointExample) {
  auto mesh = PointMesh({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}});
  mesh->ComputeBounds(1);
  EXPECT_EQ(mesh->centre, Vec3f(0, 0, 0));
  // The radius reaches to a corner of the box, sqrt(1 + 1 + 1), although no point lies farther
  // than 1 from the centre. ComputePrincipalAxes below replaces it with the distance to the
  // farthest point, 1.
  EXPECT_FLOAT_EQ(mesh->radius, std::sqrt(3.0f));
  EXPECT_NE(mesh->flags & mesh_flags::kFullViewTest, 0u);
  // The corner order is fixed: the four with the smallest y first, going round from (+x, -z)
  // through (+x, +z) and (-x, +z) to (-x, -z), then the same round at the largest y.
  const Vec3f want[8] = {{1, -1, -1}, {1, -1, 1}, {-1, -1, 1}, {-1, -1, -1},
                         {1, 1, -1},  {1, 1, 1},  {-1, 1, 1},  {-1, 1, -1}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(mesh->corners[i], want[i]);
  mesh->ComputePrincipalAxes();
  // The points spread equally in all directions, so no axis is preferred and the box is expected
  // to keep the coordinate axes.
  for (int i = 0; i < 8; ++i) ExpectNear(mesh->corners[i], want[i]);
  EXPECT_FLOAT_EQ(mesh->radius, 1.0f);
}

TEST(MeshQueries, PrincipalAxesOfTheFourPointExample) {
  // The points are spread widely along the diagonal x = y and barely across it, so the
  // best-fitting box is turned by 45 degrees.
  auto mesh = PointMesh({{1, 1, 0}, {-1, -1, 0}, {0.1f, -0.1f, 0}, {-0.1f, 0.1f, 0}});
  mesh->ComputeBounds(1);
  EXPECT_EQ(mesh->corners[0], Vec3f(1, -1, 0));
  EXPECT_EQ(mesh->flags & mesh_flags::kFullViewTest, 0u);  // flat
  mesh->ComputePrincipalAxes();
  // Each corner is an end of the long diagonal plus or minus the short one: (1, 1) + (0.1, -0.1) =
  // (1.1, 0.9), and with the minus sign (0.9, 1.1).
  const Vec3f want[4] = {{1.1f, 0.9f, 0}, {0.9f, 1.1f, 0}, {-0.9f, -1.1f, 0}, {-1.1f, -0.9f, 0}};
  for (const Vec3f& w : want) {
    // The order of the corners depends on the direction and order of the computed axes, so
    // positions are counted instead. The box has no thickness, and its eight corners fall in pairs
    // on four places.
    const int hits = static_cast<int>(std::count_if(std::begin(mesh->corners), std::end(mesh->corners), [&w](const Vec3f& c) {
      return std::fabs(c.x - w.x) < 1e-5f && std::fabs(c.y - w.y) < 1e-5f && std::fabs(c.z - w.z) < 1e-5f;
    }));
    EXPECT_EQ(hits, 2) << w.x << " " << w.y;
  }
  // Measured to the farthest point (1, 1), not to the box corner (1.1, 0.9), which lies slightly
  // farther out at sqrt(2.02).
  EXPECT_FLOAT_EQ(mesh->radius, std::sqrt(2.0f));
}

TEST(MeshQueries, MeshesWithoutVertices) {
  Mesh mesh;
  // A stale centre and flag are set first, so the checks show that ComputeBounds resets them and
  // does not simply return early.
  mesh.centre = Vec3f(5, 5, 5);
  mesh.flags = mesh_flags::kFullViewTest;
  mesh.ComputeBounds(1);
  mesh.ComputePrincipalAxes();
  mesh.ComputeTriangleBounds();
  EXPECT_EQ(mesh.centre, Vec3f());
  EXPECT_EQ(mesh.radius, 0.0f);
  for (const Vec3f& c : mesh.corners) EXPECT_EQ(c, Vec3f());
  EXPECT_EQ(mesh.flags & mesh_flags::kFullViewTest, 0u);
  EXPECT_EQ(mesh.GetVertexCount(), 0);
  EXPECT_EQ(mesh.GetVertex(0), nullptr);
}

TEST(MeshQueries, TriangleBoundsAndPlanes) {
  auto mesh = PointMesh({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {0, 0, 5}});
  MeshTriangle front;
  front.vertices[0] = 0;
  front.vertices[1] = 1;
  front.vertices[2] = 2;
  MeshTriangle back = front;
  // Swapping two corners reverses the winding and with it the normal.
  back.vertices[1] = 2;
  back.vertices[2] = 1;
  MeshTriangle side;
  side.vertices[0] = 0;
  side.vertices[1] = 1;
  side.vertices[2] = 3;
  // Goes through pointers to set the originals, and has to run before the next line copies them
  // into the mesh.
  for (MeshTriangle* t : {&front, &back, &side}) t->section = &mesh->sections[0];
  mesh->triangles = {front, back, side};
  mesh->ComputeTrianglePlanes();
  mesh->ComputeTriangleBounds();
  // Front and back lie in the same flat plane but face opposite ways, so they do not share a
  // record.
  ASSERT_EQ(mesh->planes.size(), 3u);
  EXPECT_EQ(mesh->planes[0].normal, Vec3f(0, 0, 1));
  EXPECT_EQ(mesh->planes[1].normal, Vec3f(0, 0, -1));
  // The edges (3, 0, 0) and (0, 0, 5) have the cross product (0, -15, 0), which normalises to -y.
  EXPECT_EQ(mesh->planes[2].normal, Vec3f(0, -1, 0));
  // Axis numbers come in pairs for x, y and z, with the even number for a positive normal and the
  // odd one for a negative: +z is 4, -z is 5 and -y is 3.
  EXPECT_EQ(mesh->triangles[0].axis, 4);
  EXPECT_EQ(mesh->triangles[1].axis, 5);
  EXPECT_EQ(mesh->triangles[2].axis, 3);
  EXPECT_EQ(mesh->triangles[0].centroid, Vec3f(1, 1, 0));
  // From the centroid (1, 1, 0), the corner at the origin is sqrt(2) away and the other two are
  // sqrt(5).
  EXPECT_FLOAT_EQ(mesh->triangles[0].radius, std::sqrt(5.0f));
}

// The projected point test, for both orientations of each axis pair, agrees with the plane.
TEST(MeshQueries, PointInTriangleByProjectionAxis) {
  const Vec3f a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
  struct Case {
    Vec3f p;
    bool inside;
  };
  // The slanted edge is x + y = 2. (1, 1) lies on it and the origin is a corner, and both count as
  // inside; (1.5, 1.5) adds up to 3 and is outside.
  const Case points[] = {{{0.5f, 0.5f, 0}, true}, {{1, 1, 0}, true}, {{0, 0, 0}, true}, {{1.5f, 1.5f, 0}, false},
                         {{-0.1f, 0.5f, 0}, false}};
  // Rotations taking the x-y triangle onto each axis pair, with front and back faces.
  struct Frame {
    int axis;
    Vec3f (*map)(const Vec3f&);
  };
  // The even axes reorder the coordinates cyclically, which keeps the winding. The odd ones swap
  // two coordinates, which mirrors the triangle and turns its normal to the negative side.
  const Frame frames[] = {
      {4, [](const Vec3f& v) { return v; }},
      {5, [](const Vec3f& v) { return Vec3f(v.y, v.x, v.z); }},
      {0, [](const Vec3f& v) { return Vec3f(v.z, v.x, v.y); }},
      {1, [](const Vec3f& v) { return Vec3f(v.z, v.y, v.x); }},
      {2, [](const Vec3f& v) { return Vec3f(v.y, v.z, v.x); }},
      {3, [](const Vec3f& v) { return Vec3f(v.x, v.z, v.y); }},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.axis);
    const Vec3f ma = f.map(a), mb = f.map(b), mc = f.map(c);
    // Confirms that the mapped triangle really faces the axis in question, since the point checks
    // after it would mean little otherwise.
    EXPECT_EQ(ComputeProjectionAxis(ComputeTrianglePlane(ma, mb, mc).normal), f.axis);
    for (const Case& p : points) EXPECT_EQ(PointInTriangle(f.axis, f.map(p.p), ma, mb, mc), p.inside);
    // The other orientation of the same pair rejects the inner point.
    EXPECT_FALSE(PointInTriangle(f.axis ^ 1, f.map(Vec3f(0.5f, 0.5f, 0)), ma, mb, mc));
  }
  // For axis 6, which is outside the range 0 to 5, the test accepts any point, even one this far
  // from the triangle.
  EXPECT_TRUE(PointInTriangle(6, Vec3f(99, 99, 99), a, b, c));
  // No area: zero normal and distance.
  const TrianglePlane flat = ComputeTrianglePlane(a, b, Vec3f(4, 0, 0));
  // All three corners lie on the x axis, so the cross product is zero and has no direction to
  // normalise. The result must be plain zeros, not NaN.
  EXPECT_EQ(flat.normal, Vec3f());
  EXPECT_EQ(flat.distance, 0.0f);
}

// A view at the origin looking down -z with a 90-degree frustum: planes facing inwards.
MeshCullView ForwardView() {
  MeshCullView v;
  v.eye = Vec3f(0, 0, 0);
  v.farDistance = 100.0f;
  // Makes the slanted normals unit length, so that a plane's value at a point is a true distance
  // and can be compared with a sphere's radius.
  const float h = std::sqrt(0.5f);
  v.planes[0] = Vec4f(0, 0, -1, -1);  // near: z < -1
  v.planes[1] = Vec4f(h, 0, -h, 0);   // left
  v.planes[2] = Vec4f(-h, 0, -h, 0);  // right
  v.planes[3] = Vec4f(0, h, -h, 0);   // bottom
  v.planes[4] = Vec4f(0, -h, -h, 0);  // top
  v.planes[5] = Vec4f(0, 0, 1, 100);  // far: z > -100
  return v;
}

TEST(MeshQueries, SphereTests) {
  struct Case {
    const char* what;
    Vec3f centre;
    float radius;
    bool full;  // mesh flag 0x10
    // The first two are set on the mesh and lodFactor on the view.
    float lodIn, lodOut, lodFactor;
    // Counts from the front of ForwardView's list, so 4 tests near, left, right and bottom and
    // leaves out top and far.
    int planes;
    bool skipLod;
    uint32_t result;
  };
  using namespace mesh_flags;
  // With a full view test the factor scales both limits: at distance 50 a LOD-out of 40 excludes
  // the mesh, but with factor 2 the limit is 80. A flat mesh ignores the factor and the planes and
  // gets kCrossing at best. A distance exactly at LOD-in is outside for a full mesh (20 against 10
  // * 2) but still accepted for a flat one. For the far limit, 105 - 4 = 101 lies beyond 100.
  const Case cases[] = {
      {"inside the frustum", {0, 0, -10}, 1, true, 0, 1000, 1, 6, false, kInside},
      {"crossing the left plane", {-10, 0, -10}, 2, true, 0, 1000, 1, 6, false, kCrossing},
      {"outside the right plane", {30, 0, -10}, 2, true, 0, 1000, 1, 6, false, kOutside},
      {"behind the far distance", {0, 0, -105}, 4, true, 0, 1000, 1, 6, false, kOutside},
      {"far test needs five planes", {0, 0, -105}, 4, true, 0, 1000, 1, 4, false, kInside},
      {"beyond LOD-out", {0, 0, -50}, 1, true, 0, 40, 1, 6, false, kOutside},
      {"LOD scaled by the view's factor", {0, 0, -50}, 1, true, 0, 40, 2, 6, false, kInside},
      {"at LOD-in times the factor", {0, 0, -20}, 1, true, 10, 1000, 2, 6, false, kOutside},
      {"LOD skipped", {0, 0, -50}, 1, true, 0, 40, 1, 6, true, kInside},
      {"LOD-in 0 with the eye at the centre", {0, 0, 0}, 2, true, 0, 1000, 1, 0, false, kInside},
      {"flat mesh: LOD only, crossing", {30, 0, -10}, 1, false, 0, 1000, 1, 6, false, kCrossing},
      {"flat mesh beyond LOD-out (unscaled)", {0, 0, -50}, 1, false, 0, 40, 2, 6, false, kOutside},
      {"flat mesh below LOD-in", {0, 0, -5}, 1, false, 10, 1000, 1, 6, false, kOutside},
      {"flat mesh at LOD-in", {0, 0, -10}, 1, false, 10, 1000, 1, 6, false, kCrossing},
      {"no planes tested", {30, 0, -10}, 1, true, 0, 1000, 1, 0, false, kInside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh mesh;
    // Old results are set beforehand, so the last check fails if TestSphere adds its result
    // without clearing the previous one.
    mesh.flags = (c.full ? kFullViewTest : 0) | kOutside | kCrossing;
    mesh.radius = c.radius;
    mesh.lodIn = c.lodIn;
    mesh.lodOut = c.lodOut;
    mesh.viewPlaneCount = c.planes;
    MeshCullView view = ForwardView();
    view.lodFactor = c.lodFactor;
    EXPECT_EQ(mesh.TestSphere(view, c.centre, c.skipLod), c.result);
    EXPECT_EQ(mesh.flags & kTestResults, c.result);
  }
}

TEST(MeshQueries, BoxTestsPlaneByPlane) {
  // Lists the corners in the same order as Mesh::corners after ComputeBounds.
  auto box = [](const Vec3f& lo, const Vec3f& hi) {
    std::vector<Vec3f> c = {{hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {lo.x, lo.y, lo.z},
                            {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}};
    return c;
  };
  struct Case {
    const char* what;
    std::vector<Vec3f> corners;
    int planes;
    uint32_t result;
  };
  using namespace mesh_flags;
  // A box is outside once all eight corners lie beyond a single tested plane. In the last case the
  // corners at z = -1 give exactly 0 on the near plane and count as beyond it, while those at z =
  // -3 give 2, hence crossing.
  const Case cases[] = {
      {"inside", box({-1, -1, -12}, {1, 1, -8}), 6, kInside},
      {"all corners beyond the near plane", box({-1, -1, 2}, {1, 1, 4}), 6, kOutside},
      {"some corners beyond the near plane", box({-1, -1, -4}, {1, 1, 4}), 6, kCrossing},
      {"above the top plane", box({-1, 20, -12}, {1, 30, -11}), 6, kOutside},
      {"beyond the far plane only", box({-1, -1, -120}, {1, 1, -110}), 6, kOutside},
      {"far plane not tested", box({-1, -1, -120}, {1, 1, -110}), 5, kInside},
      {"a corner on a plane counts as beyond it", box({-1, -1, -3}, {1, 1, -1}), 1, kCrossing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh mesh;
    mesh.viewPlaneCount = c.planes;
    // The mesh supplies only its plane count here; the box comes entirely from the corners passed
    // in.
    EXPECT_EQ(mesh.TestBox(ForwardView(), c.corners.data()), c.result);
  }
}

TEST(MeshQueries, Settings) {
  auto mesh = PointMesh({{0, 0, 0}});
  mesh->sections.resize(2);
  mesh->SetZBias(3);
  EXPECT_EQ(mesh->sections[1].zBias, 3u);
  EXPECT_EQ(mesh->sections[1].state, Mesh::kSectionZBiasState);
  mesh->SetZBias(16);  // out of range: nothing changes
  mesh->SetZBias(-1);
  EXPECT_EQ(mesh->sections[0].zBias, 3u);
  // Zero is a valid setting that also clears the state bit, unlike the out-of-range values above,
  // which leave both fields alone.
  mesh->SetZBias(0);
  EXPECT_EQ(mesh->sections[0].state, 0u);
  Mesh empty;
  empty.SetZBias(5);  // no sections: nothing to do

  mesh->SetLodRange(-1.0f, 50.0f);
  EXPECT_EQ(mesh->lodIn, 0.0f);
  EXPECT_EQ(mesh->lodOut, 50.0f);
  // The two limits are handled separately: the negative LOD-out keeps the old 50 while the new
  // LOD-in of 2 is still taken.
  mesh->SetLodRange(2.0f, -1.0f);
  EXPECT_EQ(mesh->lodIn, 2.0f);
  EXPECT_EQ(mesh->lodOut, 50.0f);

  // Counts are clamped to the range 0 to 6, matching the six planes of a view.
  for (const auto& [given, kept] : std::vector<std::pair<int, int>>{{9, 6}, {6, 6}, {4, 4}, {0, 0}, {-2, 0}}) {
    mesh->SetViewPlaneCount(given);
    EXPECT_EQ(mesh->viewPlaneCount, kept);
  }

  EXPECT_EQ(mesh->RunTimeValue(), nullptr);
  // The argument is a temporary, so the mesh has to keep its own copy for the pointer returned
  // afterwards to be usable. Until a value is set, and again after clearing, that pointer is null.
  mesh->SetRunTimeValue({1, 2.0f, 0.5f, 3.0f});
  ASSERT_NE(mesh->RunTimeValue(), nullptr);
  EXPECT_EQ(mesh->RunTimeValue()->duration, 3.0f);
  mesh->ClearRunTimeValue();
  EXPECT_EQ(mesh->RunTimeValue(), nullptr);
}

TEST(MeshQueries, PrepareActivatesPendingMaterials) {
  auto mesh = PointMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  Material pending;
  pending.SetFlagWord(material_flags::kTexturesPending);
  mesh->sections[0].material = &pending;
  MeshTriangle t;
  t.vertices[1] = 1;
  t.vertices[2] = 2;
  t.section = &mesh->sections[0];
  mesh->triangles.push_back(t);
  // No bounds or triangle function is called beforehand, so the active material, the centroid and
  // the radius checked below all come from this one call.
  mesh->Prepare();
  EXPECT_NE(pending.Flags() & material_flags::kActive, 0u);
  EXPECT_EQ(mesh->triangles[0].centroid, Vec3f(1.0f / 3, 1.0f / 3, 0));
  EXPECT_FLOAT_EQ(mesh->radius, std::sqrt(2.0f) / 2);  // about the box centre (0.5, 0.5, 0)
}

}  // namespace
