// Group bounds (principal-axes box, planes, radius) and the search for the group that holds
// a view.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gfx/scene/scene.h"
#include "engine/gfx/scene/scene_group.h"
#include "engine/gfx/view/view.h"

namespace {

Group::PointWalk Points(std::vector<Vec3f> points) {
  return [points](const Group::PointVisitor& visit) {
    for (const Vec3f& p : points) visit(p);
  };
}

// A box of points from lo to hi (its eight corners).
std::vector<Vec3f> Box(Vec3f lo, Vec3f hi) {
  std::vector<Vec3f> out;
  for (int i = 0; i < 8; ++i) out.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
  return out;
}

View ViewAt(Vec3f eye) {
  View v("EYE");
  v.SetPosition(-eye.x, -eye.y, -eye.z);
  return v;
}

TEST(GroupBounds, CubeAlongTheWorldAxes) {
  Scene scene;
  Group* g = scene.CreateGroup();
  g->ComputeBoundsFromPoints(Points(Box({-1, -1, -1}, {1, 1, 1})));
  EXPECT_FLOAT_EQ(g->Radius(), 1.7320508f);
  EXPECT_EQ(g->Centre(), (Vec3f{0, 0, 0}));
  EXPECT_EQ(g->Corner(0), (Vec3f{1, -1, -1}));
  EXPECT_EQ(g->Corner(5), (Vec3f{1, 1, 1}));
  EXPECT_EQ(g->Plane(0), (Vec4f{-1, 0, 0, 1}));
  EXPECT_EQ(g->Plane(4), (Vec4f{0, -1, 0, 1}));
  EXPECT_TRUE(g->HoldsPoint({0.5f, -0.9f, 1.0f}));
  EXPECT_FALSE(g->HoldsPoint({0.0f, 1.01f, 0.0f}));
}

TEST(GroupBounds, TiltedBoxFollowsItsPoints) {
  // A long thin box turned 30 degrees about y: the box hugs it, the world box would not.
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  std::vector<Vec3f> points;
  for (Vec3f p : Box({-10, -1, -2}, {10, 1, 2})) points.push_back({c * p.x + s * p.z, p.y + 5.0f, -s * p.x + c * p.z});
  Scene scene;
  Group* g = scene.CreateGroup();
  g->ComputeBoundsFromPoints(Points(points));
  EXPECT_NEAR(g->Centre().y, 5.0f, 1e-4f);
  EXPECT_NEAR(g->Radius(), std::sqrt(100.0f + 1.0f + 4.0f), 1e-3f);
  EXPECT_TRUE(g->HoldsPoint({c * 9.0f, 5.5f, -s * 9.0f}));
  EXPECT_FALSE(g->HoldsPoint({9.0f, 5.0f, 0.0f})) << "inside the world box but off the tilted one";
  for (const Vec3f& p : points) {
    for (int i = 0; i < 6; ++i) {
      const Vec4f& pl = g->Plane(i);
      EXPECT_GE(pl.x * p.x + pl.y * p.y + pl.z * p.z + pl.w, -1e-3f) << "plane " << i;
    }
  }
}

TEST(GroupBounds, FlatEmptyAndSinglePointGroups) {
  Scene scene;
  // All points at y = 2: four planes reject nothing, two hold only that height.
  Group* flat = scene.CreateGroup();
  flat->ComputeBoundsFromPoints(Points({{-5, 2, -5}, {5, 2, -5}, {5, 2, 5}, {-5, 2, 5}, {0, 2, 1}}));
  EXPECT_TRUE(flat->HoldsPoint({0, 2, 0}));
  EXPECT_FALSE(flat->HoldsPoint({0, 3, 0}));
  EXPECT_FALSE(flat->HoldsPoint({0, 1.9f, 0}));
  int open = 0;
  for (int i = 0; i < 6; ++i) open += flat->Plane(i) == Vec4f{0, 0, 0, 0};
  EXPECT_EQ(open, 4);

  // No points: world axes, centre 0, radius 0, nothing inside, and no NaN anywhere.
  Group* empty = scene.CreateGroup();
  empty->ComputeBoundsFromPoints(Points({}));
  EXPECT_EQ(empty->Centre(), (Vec3f{0, 0, 0}));
  EXPECT_EQ(empty->Radius(), 0.0f);
  for (int i = 0; i < 6; ++i) {
    const Vec4f& pl = empty->Plane(i);
    EXPECT_FALSE(std::isnan(pl.x) || std::isnan(pl.y) || std::isnan(pl.z) || std::isnan(pl.w)) << i;
  }
  EXPECT_FALSE(empty->HoldsPoint({0, 0, 0}));
  EXPECT_FALSE(empty->HoldsPoint({1e11f, -3, 7}));

  // One point: every plane is open.
  Group* single = scene.CreateGroup();
  single->ComputeBoundsFromPoints(Points({{1, 2, 3}}));
  EXPECT_EQ(single->Centre(), (Vec3f{1, 2, 3}));
  EXPECT_TRUE(single->HoldsPoint({100, 100, 100}));
}

class FindViewGroupTest : public ::testing::Test {
 protected:
  Group* Add(const char* name, std::vector<Vec3f> points, uint32_t kind = 0) {
    Group* g = scene.CreateGroup();
    g->SetName(name);
    g->SetKind(kind);
    g->ComputeBoundsFromPoints(Points(std::move(points)));
    scene.AddGroup(g);
    return g;
  }
  Scene scene;
};

TEST_F(FindViewGroupTest, NearestCentreWinsAndStorageIsSkipped) {
  Group* big = Add("BIG", Box({-10, -10, -10}, {10, 10, 10}));
  Group* small = Add("SMALL", Box({2, -1, -1}, {4, 1, 1}));
  Group* twin = Add("TWIN", Box({2, -1, -1}, {4, 1, 1}));
  Add("STORE", Box({-1, -1, -1}, {1, 1, 1}), Group::kStorage);
  EXPECT_EQ(scene.FindViewGroup(ViewAt({3, 0, 0})), small) << "nearer than BIG; TWIN is not strictly nearer";
  EXPECT_EQ(scene.CurrentGroup(), small);
  scene.SetCurrentGroup(nullptr);
  EXPECT_EQ(scene.FindViewGroup(ViewAt({0, 0, 0})), big) << "a storage group is never found by the full search";
  scene.SetCurrentGroup(nullptr);
  EXPECT_EQ(scene.FindViewGroup(ViewAt({50, 0, 0})), nullptr);
  EXPECT_EQ(scene.CurrentGroup(), nullptr);
  (void)twin;
}

TEST_F(FindViewGroupTest, CurrentGroupSphereAndAdjacentGroups) {
  Group* a = Add("A", Box({0, 0, 0}, {10, 2, 2}));
  Group* b = Add("B", Box({10, 0, 0}, {20, 2, 2}), Group::kStorage);
  Group* far = Add("FAR", Box({100, 0, 0}, {110, 2, 2}));
  a->AddAdjacent("B");
  a->AddAdjacent("NOSUCH");
  for (Group* g : scene.Groups()) {
    g->ResolveLinks();
    g->ResolveAdjacent();
  }
  ASSERT_EQ(scene.FindViewGroup(ViewAt({5, 1, 1})), a);
  // Out of A's box but inside its sphere: the view stays in A.
  EXPECT_EQ(scene.FindViewGroup(ViewAt({5, 4, 1})), a);
  // Out of A's sphere: only its adjacent groups are looked at, storage ones too, and the
  // unresolved name is skipped.
  EXPECT_EQ(scene.FindViewGroup(ViewAt({15, 1, 1})), b);
  scene.SetCurrentGroup(a);
  EXPECT_EQ(scene.FindViewGroup(ViewAt({105, 1, 1})), nullptr) << "FAR is not adjacent to A";
  EXPECT_EQ(scene.FindViewGroup(ViewAt({105, 1, 1})), far) << "with no current group every group is searched";
}

}  // namespace
