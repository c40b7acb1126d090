// The height-above-track tree on test grounds: heights and normals, the query rules (grid,
// cached polygon, stacked surfaces), the shape of the tree, the cache file's round trip and
// its hostile forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "dynamics/hat_builder.h"
#include "dynamics/hat_tree.h"
#include "dynamics/tests/hat_test_grounds.h"
#include "engine/util/byte_io.h"
#include "engine/util/tests/temp_folder.h"
#include "platform/os/os_path.h"

namespace {

using hat_test::Plane;
using hat_test::SmallTable;
using hat_test::Up;

// Builds trees over small grounds with BuildFromList and asks them for surfaces through queries
// made here. FindPoly and GetNormal write the height and polygon into the query, so passing the
// same query again also offers its cached polygon for reuse. A build that is given a path and a
// scene name writes a cache file, which the later tests load back, compare bit by bit, damage or
// write by hand. A refused load has to return -1 and leave the tree empty.
HatQuery Query(double x, double y, double z, double limit = 5.0) {
  HatQuery q;
  q.x = x;
  q.y = y;
  q.z = z;
  q.limit = limit;
  q.bestDistance = 1e37;
  return q;
}

TEST(HatTreeTest, FlatPlaneGivesItsHeightAndAnUprightNormal) {
  const TerrainMaterialTable table = SmallTable();
  const auto plane = Plane(-50, -50, 10, 10.0, 2.0);
  HatTree tree;
  tree.BuildFromList(2, plane, table);
  // Refinement merges every quarter of a flat plane back into its triangle.
  EXPECT_EQ(tree.GetPolyCount(), static_cast<int>(plane.size()));
  std::mt19937 random(7);
  // Stays 0.1 m inside the plane's edges, because a point on the far edge rounds to a column
  // outside the grid.
  std::uniform_real_distribution<double> coord(-49.9, 49.9);
  for (int i = 0; i < 2000; ++i) {
    HatQuery q = Query(coord(random), 2.5, coord(random));
    float n[3];
    const HatPoly* p = tree.GetNormal(q, n);
    ASSERT_NE(p, nullptr) << q.x << " " << q.z;
    EXPECT_NEAR(q.height, 2.0, 1e-4);
    // The polygon points into the table that was passed to the build, so the table has to outlive
    // the tree.
    EXPECT_EQ(p->material, table.GetMaterial(0));
    EXPECT_NEAR(n[0], 0.0f, 1e-6f);
    EXPECT_NEAR(n[1], 1.0f, 1e-6f);
    EXPECT_NEAR(n[2], 0.0f, 1e-6f);
  }
}

TEST(HatTreeTest, SlopedPlaneKeepsItsSlopeInEveryMode) {
  const TerrainMaterialTable table = SmallTable();
  const auto plane = Plane(100, 200, 8, 12.5, 1.0, 0.05, -0.1);
  for (int mode : {0, 1, 2}) {
    HatTree tree;
    tree.BuildFromList(mode, plane, table);
    // The surface here is at 1 + 7.515 - 25.07 = -16.555, far from y = 0, hence the limit of 100
    // in place of the default 5.
    HatQuery q = Query(150.3, 0.0, 250.7, 100.0);
    float n[3];
    ASSERT_NE(tree.GetNormal(q, n), nullptr) << mode;
    EXPECT_NEAR(q.height, 1.0 + 0.05 * 150.3 - 0.1 * 250.7, 1e-4) << mode;
    // The upward normal of y = y0 + sx x + sz z is (-sx, 1, -sz) scaled to length 1. With sz =
    // -0.1 its z part is positive, and k is about 0.994.
    const double k = 1.0 / std::sqrt(0.05 * 0.05 + 0.1 * 0.1 + 1.0);
    EXPECT_NEAR(n[0], -0.05 * k, 1e-5) << mode;
    EXPECT_NEAR(n[1], k, 1e-5) << mode;
    EXPECT_NEAR(n[2], 0.1 * k, 1e-5) << mode;
  }
}

// A road at y = 0 under a bridge deck at y = 6 over the same square.
std::vector<HatInputTriangle> Bridge() {
  std::vector<HatInputTriangle> list = Plane(0, 0, 4, 10.0, 0.0);
  // The deck covers only 10 to 30 of the road's 0 to 40 on both axes, so (20, 20) has two surfaces
  // and (2, 2) has one.
  const auto deck = Plane(10, 10, 2, 10.0, 6.0);
  list.insert(list.end(), deck.begin(), deck.end());
  return list;
}

TEST(HatTreeTest, BridgeAnswersTheNearestSurfaceWithinTheLimitAndNeverReusesThere) {
  const TerrainMaterialTable table = SmallTable();
  HatTree tree;
  tree.BuildFromList(2, Bridge(), table);
  // The middle between the layers is y = 3. At 4.0 the deck is 2 away and the road 4; at 2.9 the
  // road is 2.9 away and the deck 3.1.
  struct Case {
    double y, limit, expected;  // expected < -1: none
  } cases[] = {
      {0.3, 4.0, 0.0},    // a car on the road under the bridge
      {6.2, 4.0, 6.0},    // a car on the deck
      {4.0, 4.0, 6.0},    // nearer the deck, which lies within the limit above
      {2.9, 4.0, 0.0},    // nearer the road
      {-0.5, 0.4, -9.0},  // the road lies 0.5 above, beyond the limit
      {-0.5, 0.6, 0.0},
  };
  for (const Case& c : cases) {
    // (20, 20) is a cell corner in both layers, so a point lying exactly on polygon corners has to
    // count as inside.
    HatQuery q = Query(20.0, c.y, 20.0, c.limit);
    const HatPoly* p = tree.FindPoly(q);
    if (c.expected < -1) {
      EXPECT_EQ(p, nullptr) << c.y;
      continue;
    }
    ASSERT_NE(p, nullptr) << c.y;
    EXPECT_NEAR(q.height, c.expected, 1e-6) << c.y;
    // Where surfaces are stacked, the nearest one can change with y alone, so a polygon found
    // there must not be kept for the next query.
    EXPECT_EQ(p->noReuse, 1) << c.y;
  }
  // A cached deck polygon is not taken for a query that starts near the road.
  HatQuery q = Query(20.0, 6.1, 20.0, 4.0);
  ASSERT_NE(tree.FindPoly(q), nullptr);
  q.y = 0.1;
  // q.polygon still holds the deck polygon; only the height and the best distance start over.
  q.bestDistance = 1e37;
  ASSERT_NE(tree.FindPoly(q), nullptr);
  EXPECT_NEAR(q.height, 0.0, 1e-6);
  // Away from the deck the road is not overlapped.
  HatQuery away = Query(2.0, 0.2, 2.0);
  ASSERT_NE(tree.FindPoly(away), nullptr);
  EXPECT_EQ(away.polygon->noReuse, 0);
}

TEST(HatTreeTest, NodeCountRule) {
  // These are the counts that halving gives when a leaf holds one or two polygons. 5 splits into 2
  // and 3, and 3 into 1 and 2, which makes five nodes; 0 polygons need none.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}, {7, 7}, {8, 7}, {100, 127}};
  for (auto [n, nodes] : cases) EXPECT_EQ(HatTree::NodeCount(n), nodes) << n;
}

// The edge cases of the tree and its queries, one behaviour a case.
class HatTreeEdgeTest : public ::testing::Test {
 protected:
  // As a fixture member the table outlives the trees in the test bodies, whose polygons point into
  // it.
  TerrainMaterialTable table_ = SmallTable();
  TempFolder folder_;
};

TEST_F(HatTreeEdgeTest, PointsOutsideTheGridAndOnCellEdges) {
  HatTree tree;
  const auto plane = Plane(0, 0, 4, 8.0, 1.0);  // 32 m square: cells of 1 m
  tree.BuildFromList(0, plane, table_);
  EXPECT_DOUBLE_EQ(tree.GetInverseWidth(), 1.0);
  // The origin is the middle of the first cell, so the column is round((x - 0.5) * 1): x = 5.3
  // gives 4.8 and column 5.
  EXPECT_DOUBLE_EQ(tree.GetOriginX(), 0.5);
  // x = 32 is the polygon's edge (inside) but column round(31.5) = 32 is outside the grid.
  HatQuery edge = Query(32.0, 1.0, 5.3);
  EXPECT_EQ(tree.FindPoly(edge), nullptr);
  // 31.99 - 0.5 = 31.49 rounds to 31, the last column.
  HatQuery inside = Query(31.99, 1.0, 5.3);
  const HatPoly* p = tree.FindPoly(inside);
  ASSERT_NE(p, nullptr);
  // A fresh tree reuses a non-overlapping cached polygon, even at the grid's far edge.
  edge.polygon = p;
  // The same point found nothing a moment ago without a cached polygon, so this answer can only
  // come from reuse, not from the grid.
  EXPECT_EQ(tree.FindPoly(edge), p);
  // Half-way between cells goes to the even cell: x = 1.0 is column 0.5 -> 0, x = 2.0 is
  // 1.5 -> 2. Both find the plane; cell roots must cover them.
  for (double x : {1.0, 2.0, 3.0, 16.0}) {
    HatQuery q = Query(x, 1.0, 16.0);
    EXPECT_NE(tree.FindPoly(q), nullptr) << x;
  }
  // Far outside.
  for (auto [x, z] : {std::pair{-1.0, 5.0}, {5.0, -1.0}, {40.0, 5.0}, {5.0, 1e9}}) {
    HatQuery q = Query(x, 1.0, z);
    EXPECT_EQ(tree.FindPoly(q), nullptr) << x << " " << z;
  }
}

TEST_F(HatTreeEdgeTest, LoadedTreeNeverReusesTheCachedPolygon) {
  HatTree tree;
  const std::string path = folder_ / "plane.hat";
  // The path and scene name make the build write its cache; the same name has to be given to
  // LoadCache.
  tree.BuildFromList(0, Plane(0, 0, 4, 8.0, 1.0), table_, path.c_str(), "Tracks\\Plane\\Plane.scn");
  ASSERT_TRUE(tree.WasCacheWritten());
  HatTree loaded;
  ASSERT_EQ(loaded.LoadCache(path.c_str(), "Tracks\\Plane\\Plane.scn", table_), 0);
  HatQuery inside = Query(31.99, 1.0, 5.3);
  const HatPoly* p = loaded.FindPoly(inside);
  ASSERT_NE(p, nullptr);
  // The polygon is marked against reuse although nothing overlaps on this plane. The edge point
  // below therefore goes to the grid, where it lands in column 32 and finds nothing, unlike on the
  // freshly built tree.
  EXPECT_EQ(p->noReuse, 1);
  HatQuery edge = Query(32.0, 1.0, 5.3);
  edge.polygon = p;
  EXPECT_EQ(loaded.FindPoly(edge), nullptr);
}

TEST_F(HatTreeEdgeTest, APolygonCachedFromAnEarlierGroundIsNotRead) {
  // A car's wheels keep their polygons while the ground is built again under them.
  HatQuery q = Query(5.0, 3.0, 5.0);
  {
    // This tree dies with the block while q keeps a pointer to one of its polygons.
    HatTree old;
    old.BuildFromList(0, Plane(0, 0, 4, 8.0, 1.0), table_);
    ASSERT_NE(old.FindPoly(q), nullptr);
  }
  HatTree tree;
  tree.BuildFromList(0, Plane(0, 0, 4, 8.0, 2.0), table_);
  const HatPoly* p = tree.FindPoly(q);
  ASSERT_NE(p, nullptr);
  // The answer has to come from the new tree's own array; following the old pointer would read
  // freed memory.
  EXPECT_TRUE(p >= tree.GetPolys() && p < tree.GetPolys() + tree.GetPolyCount());
  EXPECT_NEAR(q.height, 2.0, 1e-4);
}

TEST_F(HatTreeEdgeTest, LongEdgesAreSplitAndOnlyUpwardFacesCollected) {
  HatTree::Builder builder(table_);
  builder.CollectList({Up({0, 0, 0}, {400, 0, 0}, {0, 0, 10})});
  // Parts of at most 150 m cannot cover the 400 m edge in fewer than three, and each part belongs
  // to a different triangle.
  ASSERT_GE(builder.Triangles().size(), 3u);
  for (const auto& t : builder.Triangles()) {
    for (int k = 0; k < 3; ++k) {
      const auto& a = builder.Vertices()[t.corner[k]];
      // The remainder closes the loop, giving the edges 0-1, 1-2 and 2-0. Their length is taken in
      // x and z only.
      const auto& b = builder.Vertices()[t.corner[(k + 1) % 3]];
      EXPECT_LE(std::hypot(a.x - b.x, a.z - b.z), 150.0);
    }
  }
  HatTree tree;
  HatInputTriangle up = Up({0, 0, 0}, {10, 0, 0}, {0, 0, 10});
  HatInputTriangle down = up;
  // Exchanging two corners after Up has ordered them turns the face downward.
  std::swap(down.corners[1], down.corners[2]);
  // Stands upright in the x-y plane, so its normal has no vertical part.
  const HatInputTriangle sideways = {{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, 0};
  HatInputTriangle wall = up;
  wall.material = 2;  // no grip
  const HatInputTriangle infinite = {{{0, 0, 0}, {INFINITY, 0, 0}, {0, 0, 10}}, 0};
  // An edge of 200 km is dropped instead of being cut into more than a thousand 150 m parts.
  const HatInputTriangle huge = Up({0, 0, 0}, {2e5, 0, 0}, {0, 0, 10});
  tree.BuildFromList(0, {down, sideways, wall, infinite, huge}, table_);
  EXPECT_EQ(tree.GetPolyCount(), 0);
  HatQuery q = Query(1, 0, 1);
  EXPECT_EQ(tree.FindPoly(q), nullptr);
  // The triangle that down and wall were copied from is kept, so facing and grip alone had
  // excluded those two. It also shows that a tree can be built again after an empty build.
  tree.BuildFromList(0, {up}, table_);
  EXPECT_EQ(tree.GetPolyCount(), 1);
}

TEST_F(HatTreeEdgeTest, SmallTreesAreLeavesThenOneInteriorRoot) {
  const auto row = [](int n) {
    std::vector<HatInputTriangle> list;
    // Each triangle is 10 m wide and starts 20 m after the last, so none touch or overlap.
    for (int i = 0; i < n; ++i) list.push_back(Up({i * 20.0, 0, 0}, {i * 20.0 + 10, 0, 0}, {i * 20.0, 0, 10}));
    return list;
  };
  for (int n : {1, 2}) {
    HatTree tree;
    tree.BuildFromList(0, row(n), table_);
    ASSERT_EQ(tree.GetNodeCount(), 1) << n;
    // A leaf's kind is minus its number of polygons; an interior node's kind is 0 or more.
    EXPECT_EQ(tree.GetNodes()[0].kind, -n);
  }
  HatTree tree;
  tree.BuildFromList(0, row(3), table_);
  ASSERT_EQ(tree.GetNodeCount(), 3);
  const HatNode& root = tree.GetNodes()[0];
  EXPECT_GE(root.kind, 0);
  const int kinds[2] = {root.children[0].kind, root.children[1].kind};
  // Three polygons split into a leaf of one and a leaf of two, and the sum accepts either order.
  EXPECT_EQ(kinds[0] + kinds[1], -3);
  for (double x : {1.0, 21.0, 41.0}) {
    HatQuery q = Query(x, 0, 1);
    EXPECT_NE(tree.FindPoly(q), nullptr) << x;
  }
}

// Bitwise equality of two trees: polygons, nodes (links as offsets) and the grid.
void ExpectSameTree(const HatTree& a, const HatTree& b) {
  // Equal counts come first because the loops below index both trees with the first one's counts.
  ASSERT_EQ(a.GetPolyCount(), b.GetPolyCount());
  ASSERT_EQ(a.GetNodeCount(), b.GetNodeCount());
  EXPECT_EQ(a.GetOriginX(), b.GetOriginX());
  EXPECT_EQ(a.GetOriginZ(), b.GetOriginZ());
  EXPECT_EQ(a.GetInverseWidth(), b.GetInverseWidth());
  EXPECT_EQ(a.GetInverseDepth(), b.GetInverseDepth());
  for (int i = 0; i < a.GetPolyCount(); ++i) {
    const HatPoly& p = a.GetPolys()[i];
    const HatPoly& q = b.GetPolys()[i];
    ASSERT_EQ(std::memcmp(&p.a, &q.a, 6 * sizeof(double)), 0) << i;
    ASSERT_EQ(std::memcmp(p.edges, q.edges, sizeof(p.edges)), 0) << i;
    ASSERT_EQ(p.material, q.material) << i;
  }
  for (int i = 0; i < a.GetNodeCount(); ++i) {
    const HatNode& n = a.GetNodes()[i];
    const HatNode& m = b.GetNodes()[i];
    ASSERT_EQ(n.kind, m.kind) << i;
    ASSERT_EQ(n.direction, m.direction) << i;
    if (i > 0) {
      ASSERT_EQ(n.min, m.min) << i;
      ASSERT_EQ(n.max, m.max) << i;
    }
    // The kind tells which link a node uses: children for an interior node, polys for a leaf. Each
    // is compared as an offset, since the trees have separate arrays.
    if (n.kind >= 0) {
      ASSERT_EQ(n.children - a.GetNodes(), m.children - b.GetNodes()) << i;
    } else {
      ASSERT_EQ(n.polys - a.GetPolys(), m.polys - b.GetPolys()) << i;
    }
  }
  for (int c = 0; c < HatTree::kGridSize; ++c) {
    for (int r = 0; r < HatTree::kGridSize; ++r) {
      const HatNode* x = a.GetCellRoot(c, r);
      const HatNode* y = b.GetCellRoot(c, r);
      // Both cells must be empty or both filled before the offsets mean anything.
      ASSERT_EQ(x == nullptr, y == nullptr);
      if (x != nullptr) {
        ASSERT_EQ(x - a.GetNodes(), y - b.GetNodes());
      }
    }
  }
}

// Queries without a cached polygon give the same answers on both trees.
void ExpectSameAnswers(const HatTree& a, const HatTree& b, double x0, double x1, double z0, double z1, double y) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> rx(x0, x1), rz(z0, z1);
  for (int i = 0; i < 10000; ++i) {
    // A new query each time keeps reuse out of the comparison, since a loaded tree does not reuse
    // polygons and a built one may.
    HatQuery p = Query(rx(random), y, rz(random), 100.0), q = p;
    float n[3] = {}, m[3] = {};
    const HatPoly* pa = a.GetNormal(p, n);
    const HatPoly* pb = b.GetNormal(q, m);
    ASSERT_EQ(pa == nullptr, pb == nullptr);
    if (pa == nullptr) continue;
    ASSERT_EQ(pa - a.GetPolys(), pb - b.GetPolys());
    ASSERT_EQ(p.height, q.height);
    ASSERT_EQ(std::memcmp(n, m, sizeof(n)), 0);
  }
}

TEST_F(HatTreeEdgeTest, CacheRoundTripGivesTheSameTreeBitwise) {
  const std::string path = folder_ / "bridge.hat";
  HatTree built;
  built.BuildFromList(2, Bridge(), table_, path.c_str(), "Tracks\\Bridge\\Bridge.scn");
  ASSERT_TRUE(built.WasCacheWritten());
  HatTree loaded;
  ASSERT_EQ(loaded.LoadCache(path.c_str(), "Tracks\\Bridge\\Bridge.scn", table_), 0);
  ExpectSameTree(built, loaded);
  // The range runs 1 m past the road on each side, so misses are compared too. y = 3 is equally
  // far from road and deck, so both trees must also settle a tie the same way.
  ExpectSameAnswers(built, loaded, -1, 41, -1, 41, 3.0);
}

// Hostile cache files: each is refused (-1, the tree empty) without any sanitizer report.
class HatCacheHostileTest : public HatTreeEdgeTest {
 protected:
  void SetUp() override {
    path_ = folder_ / "good.hat";
    HatTree tree;
    tree.BuildFromList(1, Bridge(), table_, path_.c_str(), kScene);
    good_ = hat_test::ReadFileBytes(path_);
    ASSERT_GT(good_.size(), 200u);
    HatTree check;
    // The unchanged bytes must load, or the refusals in the tests would prove nothing.
    ASSERT_EQ(check.LoadCacheBytes(good_.data(), good_.size(), kScene, table_), 0);
    polys_ = check.GetPolyCount();
    // The vertex count is the third 4-byte field after the four grid doubles. Only its two low
    // bytes are read, which is enough below 65536: 0x22 and 0x01 give 290.
    vertices_ = static_cast<int32_t>(good_[kHeaderEnd + 32 + 8] | (good_[kHeaderEnd + 32 + 9] << 8));
  }
  int Load(const std::vector<uint8_t>& bytes, const char* scene = kScene) {
    HatTree tree;
    const int r = tree.LoadCacheBytes(bytes.data(), bytes.size(), scene, table_);
    // Every refusal that goes through here is also checked for leaving no polygons or nodes
    // behind.
    if (r != 0) {
      EXPECT_EQ(tree.GetPolyCount(), 0);
      EXPECT_EQ(tree.GetNodeCount(), 0);
    }
    return r;
  }
  static void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    // The cast to unsigned makes the shift well defined for negative values; -1 becomes four bytes
    // of 0xFF.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  }
  // Skips the 32 bytes of grid values, three 4-byte counts and 16 bytes a vertex (float, double,
  // float). With 3 vertices the tree starts 92 bytes after the header.
  size_t TreeStart() const { return kHeaderEnd + 32 + 12 + 16 * static_cast<size_t>(vertices_); }

  static constexpr const char* kScene = "Tracks\\Bridge\\Bridge.scn";
  static constexpr size_t kHeaderEnd = HatTree::kHeaderSize;
  std::string path_;
  std::vector<uint8_t> good_;
  int polys_ = 0;
  int32_t vertices_ = 0;
};

TEST_F(HatCacheHostileTest, RefusedFiles) {
  const size_t counts = kHeaderEnd + 32;
  struct Case {
    const char* what;
    // std::function is needed because several changes capture counts or the fixture; a plain
    // function pointer could not hold them.
    std::function<void(std::vector<uint8_t>&)> change;
    const char* scene;
  };
  // Eight bytes of 0xFF read as a NaN double. In a node the kind follows two 4-byte bounds, at
  // byte 8, and the direction comes at byte 9.
  const Case cases[] = {
      {"header differs in one character", [](auto& b) { b[4] = '1'; }, kScene},
      {"negative polygon count", [&](auto& b) { Put32(b, counts, -1); }, kScene},
      {"huge polygon count", [&](auto& b) { Put32(b, counts, 0x7FFFFFFF); }, kScene},
      {"node count that does not match", [&](auto& b) { Put32(b, counts + 4, HatTree::NodeCount(polys_) + 2); }, kScene},
      {"negative vertex count", [&](auto& b) { Put32(b, counts + 8, -5); }, kScene},
      {"vertex count beyond 21 bits", [&](auto& b) { Put32(b, counts + 8, 1 << 22); }, kScene},
      {"NaN grid value", [&](auto& b) { std::memset(&b[kHeaderEnd + 8], 0xFF, 8); }, kScene},
      {"NaN vertex height", [&](auto& b) { std::memset(&b[counts + 12 + 4], 0xFF, 8); }, kScene},
      {"bad node kind", [&](auto& b) { b[TreeStart() + 8] = 5; }, kScene},
      {"bad direction", [&](auto& b) { b[TreeStart() + 9] = 9; }, kScene},
      {"missing trailer", [](auto& b) { b.resize(b.size() - 16); }, kScene},
      {"foreign trailer", [](auto&) {}, "Tracks\\Other\\Bridge.scn"},
      {"bytes after the trailer", [](auto& b) { b.push_back(0); }, kScene},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good_;
    c.change(bytes);
    EXPECT_EQ(Load(bytes, c.scene), -1) << c.what;
  }
  for (int i = 0; i < 16; ++i) {
    // Starts with an empty file at 0/16 and ends at 15/16, so the cuts fall in different sections
    // of the file.
    std::vector<uint8_t> cut(good_.begin(), good_.begin() + static_cast<long>(good_.size() * i / 16));
    EXPECT_EQ(Load(cut), -1) << "cut at " << i << "/16";
  }
  EXPECT_EQ(Load(good_), 0);
}

// A cache written by hand: a chain of `depth` interior nodes, each with a one-polygon leaf
// first, ending in a one-polygon leaf; the polygon count field as given, `padding` zero
// bytes after the tree (so the count passes the size check) and the trailer.
std::vector<uint8_t> HandMadeCache(int depth, int32_t polyField, uint32_t vertexIndex, uint16_t material,
                                   size_t padding, const std::vector<uint8_t>& trailer) {
  ByteWriter w;
  w.Raw(HatTree::kHeader, HatTree::kHeaderSize);
  for (int i = 0; i < 4; ++i) w.F64(i == 1 || i == 3 ? 0.1 : 0.0);
  w.I32(polyField);
  // Derived from the count as given, so the two fields agree even when the tree that follows is
  // shorter.
  w.I32(HatTree::NodeCount(polyField));
  w.I32(3);
  const float v[3][2] = {{0, 0}, {10, 0}, {0, 10}};
  for (const auto& c : v) {
    w.F32(c[0]);
    w.F64(0.0);
    w.F32(c[1]);
  }
  auto leaf = [&] {
    w.F32(0);
    w.F32(100);
    w.I8(-1);
    for (int k = 0; k < 3; ++k) w.F64(0.0);
    // Packs three 21-bit vertex indices into one word, at bits 0, 21 and 42. The corners are
    // vertices 0, 1 and vertexIndex.
    w.U64(uint64_t{0} | (uint64_t{1} << 21) | (uint64_t{vertexIndex} << 42));
    w.U16(material);
  };
  // Nodes are written depth first: an interior node, its leaf child, then the rest of the chain as
  // the other child. The closing leaf makes depth + 1 polygons in all.
  for (int d = 0; d < depth; ++d) {
    w.F32(0);
    w.F32(100);
    w.I8(0);
    w.U8(0);
    leaf();
  }
  leaf();
  std::vector<uint8_t> b = w.Bytes();
  b.insert(b.end(), padding, 0);
  b.insert(b.end(), trailer.begin(), trailer.end());
  return b;
}

TEST_F(HatCacheHostileTest, IndicesAndNestingBeyondTheirLimits) {
  // Taken from the good file, so the trailer matches kScene and is not the reason for a refusal.
  const std::vector<uint8_t> trailer(good_.end() - 16, good_.end());
  // A polygon is three doubles, the 8-byte index word and a 2-byte material: 24 + 8 + 2.
  constexpr size_t kPoly = 34;
  EXPECT_EQ(Load(HandMadeCache(0, 1, 2, 0, 0, trailer)), 0) << "one polygon, valid";
  // There are three vertices, so 2 is the last valid index and 3 is one past it. The materials in
  // the next case work the same way.
  EXPECT_EQ(Load(HandMadeCache(0, 1, 3, 0, 0, trailer)), -1) << "vertex index at the count";
  EXPECT_EQ(Load(HandMadeCache(0, 1, 2, 3, 0, trailer)), -1) << "material outside the table";
  EXPECT_EQ(Load(HandMadeCache(0, 2, 2, 0, kPoly, trailer)), -1) << "a tree that ends before its count";
  // The chain holds 71 of the 200 polygons it claims, and the missing 129 are padded with 129 * 34
  // = 4386 bytes. The size then fits and the loader gets as far as the nesting.
  EXPECT_EQ(Load(HandMadeCache(70, 200, 2, 0, (200 - 71) * kPoly, trailer)), -1) << "nesting deeper than 64";
}

}  // namespace

namespace {

bool AlwaysStop() { return true; }

// A quit request while the tree builds abandons it: the session is ending anyway.
TEST(HatTreeStopTest, QuitRequestAbandonsTheBuild) {
  const TerrainMaterialTable table = SmallTable();
  os::SetStopCheck(AlwaysStop);
  HatTree tree;
  tree.BuildFromList(2, Plane(0, 0, 10, 10.0, 0.0), table);
  // The stop check is shared by the whole process. Left in place, it would also abandon the second
  // build below and those of later tests.
  os::SetStopCheck(nullptr);
  EXPECT_EQ(tree.GetPolyCount(), 0);
  HatQuery q = Query(5, 0, 5);
  EXPECT_EQ(tree.FindPoly(q), nullptr);
  tree.BuildFromList(2, Plane(0, 0, 10, 10.0, 0.0), table);
  // The abandoned build left the tree usable: the same ground now gives its 10 * 10 * 2 triangles.
  EXPECT_EQ(tree.GetPolyCount(), 200);
}

}  // namespace
