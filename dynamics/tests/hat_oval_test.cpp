// The height tree of the demo oval against the track's parametric description and its own
// mesh, across the three build modes, and through a cache file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "dynamics/hat_tree.h"
#include "dynamics/tests/hat_test_grounds.h"
#include "engine/util/tests/temp_folder.h"
#include "presentation/specialfx.h"
#include "tools/lib/track_description.h"
#include "tools/lib/track_surfaces.h"

namespace {

// Builds the demo oval's height tree once in each of the three build modes and checks what queries
// on those shared trees return. The expected answers come from independent sources: the parametric
// track description, the mesh's own triangles, a tree read back from a cache file, and a plain
// search through the polygon array. Tests sample points along and across the track, or over the
// whole grid, and wrap each one in a fresh query just above it. The random generators have fixed
// seeds, so a run repeats its points.
constexpr double kDegree = 3.14159265358979323846 / 180.0;

class HatOvalTest : public ::testing::Test {
 protected:
  // Runs once before the suite's tests, which share the result and must leave it unchanged. If the
  // oval cannot be loaded, the assertion returns from here with the tree pointers still null.
  static void SetUpTestSuite() {
    triangles_ = new std::vector<HatInputTriangle>();
    table_ = new TerrainMaterialTable();
    ASSERT_TRUE(hat_test::DemoOval(triangles_, table_));
    for (int mode = 0; mode < 3; ++mode) {
      trees_[mode] = new HatTree();
      trees_[mode]->BuildFromList(mode, *triangles_, *table_);
    }
  }
  // The trees go before the table because their polygons hold pointers to its materials. The loop
  // takes each pointer by reference so that the array entry itself becomes null.
  static void TearDownTestSuite() {
    for (HatTree*& t : trees_) {
      delete t;
      t = nullptr;
    }
    delete triangles_;
    delete table_;
  }
  // The start 0.1 above the point keeps rounding from putting the query under its own surface: a
  // point at height 2 is queried from 2.1 and its surface lies at -0.1. A search narrows
  // bestDistance as it goes, so each search needs a new query; 1e37 lets the first candidate win.
  static HatQuery At(const Vec3d& p) {
    HatQuery q;
    q.x = p.x;
    q.y = p.y + 0.1;
    q.z = p.z;
    q.limit = 4.0;
    q.bestDistance = 1e37;
    return q;
  }

  static std::vector<HatInputTriangle>* triangles_;
  static TerrainMaterialTable* table_;
  static HatTree* trees_[3];
  const track::TrackDescription d_;
};
std::vector<HatInputTriangle>* HatOvalTest::triangles_ = nullptr;
TerrainMaterialTable* HatOvalTest::table_ = nullptr;
HatTree* HatOvalTest::trees_[3] = {};

TEST_F(HatOvalTest, ConstantBankPartsMatchTheDescription) {
  const HatTree& tree = *trees_[2];
  const track::Layout& l = d_.layout();
  // A turn is half a circle, hence pi times the radius. The margin keeps samples out of the
  // stretch where the bank changes, half of which lies on each side of a joint.
  const double straight = l.straightLength, turn = kPiD * l.turnRadius, margin = l.bankTransition / 2 + 10.0;
  // Spans of s with a constant bank: the middles of both straights and both turns.
  const double half = straight / 2;
  // s starts in the middle of a straight, so that straight gives both the first and the last span.
  // For example, a straight of 600 and a turn of 500 put the joints at 300, 800, 1400 and 1900 on
  // a lap of 2200.
  const std::pair<double, double> spans[] = {
      {0.0, half - margin},
      {half + margin, half + turn - margin},
      {half + turn + margin, half + turn + straight - margin},
      {half + turn + straight + margin, half + 2 * turn + straight - margin},
      {half + 2 * turn + straight + margin, d_.Length()},
  };
  std::mt19937 random(3);
  std::uniform_int_distribution<int> pick(0, 4);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int found = 0;
  const int kPoints = 10000;
  double worstHeight = 0, worstAngle = 0;
  for (int i = 0; i < kPoints; ++i) {
    const auto [s0, s1] = spans[pick(random)];
    const double s = s0 + (s1 - s0) * unit(random);
    // Staying 0.2 inside the edge keeps samples from landing beside the racing surface.
    const double hw = d_.HalfWidth(s) - 0.2;
    const double t = -hw + 2 * hw * unit(random);
    const Vec3d p = d_.SurfacePoint(s, t);
    HatQuery q = At(p);
    float n[3];
    // GetNormal also fills the query's height and polygon, which are read below. A miss is skipped
    // here and shows up in the count of found points.
    if (tree.GetNormal(q, n) == nullptr) continue;
    ++found;
    worstHeight = std::max(worstHeight, std::fabs(q.height - p.y));
    const Vec3d expected = d_.SurfaceNormal(s);
    const double cosine = n[0] * expected.x + n[1] * expected.y + n[2] * expected.z;
    // Rounding can lift the cosine of two unit normals slightly above 1, where acos gives NaN;
    // std::max would then drop the sample unnoticed.
    worstAngle = std::max(worstAngle, std::acos(std::min(1.0, cosine)));
    EXPECT_EQ(q.polygon->material, table_->GetMaterial(table_->Find("DRYASPHALT")));
  }
  // Points on the single-precision seam between two polygons may fall in neither.
  EXPECT_GE(found, kPoints - 5);
  EXPECT_LT(worstHeight, 0.005);
  EXPECT_LT(worstAngle, 0.5 * kDegree);
}

// The mesh's own triangle under a point: its plane's height there.
bool MeshHeight(const std::vector<std::array<Vec3d, 3>>& mesh, double x, double z, double* h) {
  for (const auto& t : mesh) {
    double w[3];
    // Twice the triangle's signed area seen from above. It is zero for a vertical or collapsed
    // triangle, which has no single height at a point.
    const double det = (t[1].z - t[2].z) * (t[0].x - t[2].x) + (t[2].x - t[1].x) * (t[0].z - t[2].z);
    if (det == 0) continue;
    // Barycentric weights in the xz plane: at corner 0 they are 1, 0, 0. Dividing by the signed
    // area makes them independent of the winding, and a weight of zero, on an edge, still counts
    // as inside.
    w[0] = ((t[1].z - t[2].z) * (x - t[2].x) + (t[2].x - t[1].x) * (z - t[2].z)) / det;
    w[1] = ((t[2].z - t[0].z) * (x - t[2].x) + (t[0].x - t[2].x) * (z - t[2].z)) / det;
    w[2] = 1 - w[0] - w[1];
    if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
    *h = w[0] * t[0].y + w[1] * t[1].y + w[2] * t[2].y;
    return true;
  }
  return false;
}

TEST_F(HatOvalTest, WholeRacingSurfaceStaysNearTheMeshAndModesAgree) {
  std::vector<std::array<Vec3d, 3>> mesh;
  ASSERT_TRUE(hat_test::DemoRacingTriangles(&mesh));
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worstMesh = 0, worstModes = 0;
  int compared = 0;
  for (int i = 0; i < 4000; ++i) {
    const double s = d_.Length() * unit(random);
    const double hw = d_.HalfWidth(s) - 0.2;
    const Vec3d p = d_.SurfacePoint(s, -hw + 2 * hw * unit(random));
    double h[3];
    bool all = true;
    for (int mode = 0; mode < 3; ++mode) {
      HatQuery q = At(p);
      // After one mode misses, the short circuit skips the remaining searches and their heights
      // mean nothing, so the whole sample is dropped below.
      all = all && trees_[mode]->FindPoly(q) != nullptr;
      h[mode] = q.height;
    }
    double meshHeight;
    if (!all || !MeshHeight(mesh, p.x, p.z, &meshHeight)) continue;
    ++compared;
    worstMesh = std::max(worstMesh, std::fabs(h[2] - meshHeight));
    // Mode 0 is the reference, so modes 1 and 2 may differ from each other by up to twice the
    // tolerance.
    worstModes = std::max({worstModes, std::fabs(h[1] - h[0]), std::fabs(h[2] - h[0])});
  }
  EXPECT_GE(compared, 3990);
  EXPECT_LT(worstMesh, 0.03);
  EXPECT_LE(worstModes, 0.025 + 1e-3);
}

TEST_F(HatOvalTest, CacheRoundTripOfTheOval) {
  TempFolder folder;
  const std::string path = folder / "Oval.hat";
  HatTree built;
  built.BuildFromList(2, *triangles_, *table_, path.c_str(), "Tracks\\Oval\\Oval.scn");
  ASSERT_TRUE(built.WasCacheWritten());
  HatTree loaded;
  ASSERT_EQ(loaded.LoadCache(path.c_str(), "Tracks\\Oval\\Oval.scn", *table_), 0);
  ASSERT_EQ(built.GetPolyCount(), loaded.GetPolyCount());
  ASSERT_EQ(built.GetNodeCount(), loaded.GetNodeCount());
  for (int i = 0; i < built.GetPolyCount(); ++i) {
    // Compares bits rather than values, starting at a and running over six consecutive doubles, so
    // the layout of these members matters here.
    ASSERT_EQ(std::memcmp(&built.GetPolys()[i].a, &loaded.GetPolys()[i].a, 6 * sizeof(double)), 0) << i;
    ASSERT_EQ(std::memcmp(built.GetPolys()[i].edges, loaded.GetPolys()[i].edges, 36), 0) << i;
  }
  for (int i = 1; i < built.GetNodeCount(); ++i) {
    const HatNode& a = built.GetNodes()[i];
    const HatNode& b = loaded.GetNodes()[i];
    ASSERT_TRUE(a.min == b.min && a.max == b.max && a.kind == b.kind && a.direction == b.direction) << i;
  }
  std::mt19937 random(9);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 10000; ++i) {
    const double s = d_.Length() * unit(random);
    // Offsets reach 30 to either side, so some points may have no polygon; both trees must then
    // miss alike.
    const Vec3d p = d_.SurfacePoint(s, (2 * unit(random) - 1) * 30.0);
    HatQuery a = At(p), b = At(p);
    float na[3] = {}, nb[3] = {};
    const HatPoly* pa = built.GetNormal(a, na);
    const HatPoly* pb = loaded.GetNormal(b, nb);
    ASSERT_EQ(pa == nullptr, pb == nullptr);
    if (pa == nullptr) continue;
    // Each tree owns its array, so polygons are matched by index, not by address.
    ASSERT_EQ(pa - built.GetPolys(), pb - loaded.GetPolys());
    ASSERT_EQ(a.height, b.height);
    ASSERT_EQ(std::memcmp(na, nb, sizeof(na)), 0);
  }
}

TEST_F(HatOvalTest, QueriesReturnTheirSurfaceMaterials) {
  auto materialAt = [&](const Vec3d& p) -> const TerrainMaterial* {
    HatQuery q = At(p);
    const HatPoly* poly = trees_[2]->FindPoly(q);
    return poly ? poly->material : nullptr;
  };
  // A quarter of the lap is half a straight plus half a turn, which is the middle of the first
  // turn.
  const TerrainMaterial* paved = materialAt(d_.SurfacePoint(d_.Length() / 4, 0.0));
  ASSERT_NE(paved, nullptr);
  EXPECT_EQ(paved->prefixes, track::materials::kRacing);
  EXPECT_FLOAT_EQ(paved->dryGrip, 1.0f);
  // The infield's middle line lies on the grass.
  const TerrainMaterial* grass = materialAt(d_.Spine(d_.Length() / 4));
  ASSERT_NE(grass, nullptr);
  EXPECT_EQ(grass->prefixes, track::kGrassPrefix);
}

// The polygon a search of every polygon in array order picks under the query rule (inside
// all three edge lines, at most the limit above, strictly nearer than every one before).
const HatPoly* SearchEveryPolygon(const HatTree& tree, HatQuery& q) {
  for (int i = 0; i < tree.GetPolyCount(); ++i) {
    const HatPoly& poly = tree.GetPolys()[i];
    bool inside = true;
    // Points exactly on an edge are inside, so two neighbours can both claim a point on their
    // shared edge.
    for (const auto& e : poly.edges) inside = inside && e[0] * q.x + e[1] * q.z >= e[2];
    if (!inside) continue;
    const double h = poly.Height(q.x, q.z), d = h - q.y;
    // The limit caps only surfaces above the query; those below qualify at any depth. From 2.1
    // with a limit of 0.35, a surface at 2.4 is accepted and one at 2.5 is not. The strict
    // comparison leaves a tie with the lower index.
    if (d <= q.limit && std::fabs(d) < q.bestDistance) {
      q.bestDistance = std::fabs(d);
      q.height = h;
      q.polygon = &poly;
    }
  }
  return q.polygon;
}

TEST_F(HatOvalTest, QueriesFindWhatASearchOfEveryPolygonFinds) {
  // A sloped plane with a deck over it and a long thin ramp across both: stacked surfaces.
  std::vector<HatInputTriangle> stacked = hat_test::Plane(-60.0, -40.0, 12, 10.0, 1.0, 0.02, -0.01);
  // The deck covers x from -20 to 10 and z from -10 to 20 at height 7, while the ramp passes
  // beneath it, at height 4 where x is 0.
  const std::vector<HatInputTriangle> deck = hat_test::Plane(-20.0, -10.0, 3, 10.0, 7.0);
  stacked.insert(stacked.end(), deck.begin(), deck.end());
  stacked.push_back(hat_test::Up({-60.0, 2.0, -5.0}, {60.0, 6.0, -3.0}, {60.0, 6.0, 3.0}));
  HatTree stackedTree;
  stackedTree.BuildFromList(2, stacked, *table_);
  ASSERT_GT(stackedTree.GetPolyCount(), 0);

  struct Ground {
    const char* name;
    const HatTree* tree;
    bool oval;
  } grounds[] = {{"oval, mode 0", trees_[0], true}, {"oval, mode 2", trees_[2], true}, {"stacked", &stackedTree, false}};
  std::mt19937 random(21);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const Ground& g : grounds) {
    SCOPED_TRACE(g.name);
    const HatTree& tree = *g.tree;
    // The grid's extent: 32 cells from half a cell before the origin.
    const double w = 1.0 / tree.GetInverseWidth(), depth = 1.0 / tree.GetInverseDepth();
    const double x0 = tree.GetOriginX() - w / 2, z0 = tree.GetOriginZ() - depth / 2;
    int found = 0;
    for (int i = 0; i < 3000; ++i) {
      Vec3d p(x0 + HatTree::kGridSize * w * unit(random), 0.0, z0 + HatTree::kGridSize * depth * unit(random));
      // Every other oval sample is moved onto the track; the rest fall anywhere in the grid,
      // including places without polygons.
      if (g.oval && i % 2 == 0) p = d_.SurfacePoint(d_.Length() * unit(random), (2 * unit(random) - 1) * 25.0);
      // Heights vary so that queries start both above and below the surfaces: up to 1.5 either way
      // on the oval, and from -2 to 10 on the stack.
      p.y += g.oval ? 3.0 * (unit(random) - 0.5) : 12.0 * unit(random) - 2.0;
      for (double limit : {0.35, 4.0}) {
        HatQuery a = At(p), b = At(p);
        a.limit = b.limit = limit;
        const HatPoly* fromTree = tree.FindPoly(a);
        // Polygons are compared by address, so the tree must also settle ties as the array order
        // does.
        ASSERT_EQ(fromTree, SearchEveryPolygon(tree, b)) << p.x << ", " << p.y << ", " << p.z << " limit " << limit;
        if (fromTree == nullptr) continue;
        ++found;
        EXPECT_EQ(a.height, b.height);
      }
    }
    // Two searches that both find nothing agree as well, so at least a quarter of the 6000 queries
    // must hit for the agreement to mean something.
    EXPECT_GT(found, 1500);
  }
}

}  // namespace
