// The prebuilt ground tree: it reads back as the tree that was built (every array, and the
// same answers along a moving point's queries), is taken only under its own key, and a
// damaged file is refused whole, the build then making the tree.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dynamics/hat_tree.h"
#include "dynamics/tests/hat_test_grounds.h"
#include "engine/util/tests/temp_folder.h"
#include "platform/os/os_path.h"
#include "presentation/specialfx.h"

namespace {

// Saves a tree of the demo oval with SavePrebuilt and loads it back under the same key, first
// whole and then with one piece of the file damaged at a time. The oval and its material table are
// built once and shared through static members, while each test gets its own temporary folder. The
// byte sizes here tie the damage cases to the file's layout: header, polygon records, node
// records, then the neighbour list starts. The last test goes through WritePrebuilt and
// BuildFromScene instead, where the caller passes no key.
constexpr uint64_t kKey = 0x1234567890abcdefull;
// Where the header's fields end and the first polygon record starts.
constexpr size_t kHeaderBytes = 77;
// Polygon record i, counted from 0, starts at 77 + 91 * i, so record 2 starts at byte 259.
constexpr size_t kPolyBytes = 91;
// Two 4-byte bounds, the kind at byte 8, the direction at byte 9 and a 4-byte link at byte 10 make
// 14.
constexpr size_t kNodeBytes = 14;

class HatPrebuiltTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    table_ = new TerrainMaterialTable();
    std::vector<HatInputTriangle> triangles;
    ASSERT_TRUE(hat_test::DemoOval(&triangles, table_));
    oval_ = new HatTree();
    // DemoOval must have filled table_ by now, since the triangles name their materials by number
    // in it.
    oval_->BuildFromList(2, triangles, *table_);
  }
  static void TearDownTestSuite() {
    // The tree goes before the table because its polygons point at the table's materials.
    delete oval_;
    delete table_;
  }
  static TerrainMaterialTable* table_;
  static HatTree* oval_;
  TempFolder folder_;
};
TerrainMaterialTable* HatPrebuiltTest::table_ = nullptr;
HatTree* HatPrebuiltTest::oval_ = nullptr;

TEST_F(HatPrebuiltTest, ReadsBackAsTheTreeThatWasBuilt) {
  const std::string path = folder_ / "Oval.htb", again = folder_ / "again.htb";
  ASSERT_EQ(oval_->SavePrebuilt(path.c_str(), kKey), 0);
  HatTree loaded;
  ASSERT_EQ(loaded.LoadPrebuilt(path.c_str(), kKey, *table_), 0);
  ASSERT_EQ(loaded.GetPolyCount(), oval_->GetPolyCount());
  ASSERT_EQ(loaded.GetNodeCount(), oval_->GetNodeCount());
  for (int i = 0; i < oval_->GetPolyCount(); ++i) {
    const HatPoly& a = oval_->GetPolys()[i];
    const HatPoly& b = loaded.GetPolys()[i];
    // Compares the six doubles that start at member a as raw bytes, so even 0.0 against -0.0 would
    // fail.
    ASSERT_EQ(std::memcmp(&a.a, &b.a, 6 * sizeof(double)), 0) << i;
    ASSERT_EQ(std::memcmp(a.edges, b.edges, sizeof(a.edges)), 0) << i;
    // The materials are equal as pointers only because both trees were given the same table_.
    ASSERT_TRUE(a.material == b.material && a.noReuse == b.noReuse && a.firstNeighbour == b.firstNeighbour) << i;
  }
  for (int c = 0; c < HatTree::kGridSize; ++c) {
    for (int r = 0; r < HatTree::kGridSize; ++r) {
      const HatNode* a = oval_->GetCellRoot(c, r);
      const HatNode* b = loaded.GetCellRoot(c, r);
      // Each tree has its own node array, so roots are compared as offsets into it, with -1 for an
      // empty cell.
      ASSERT_EQ(a == nullptr ? -1 : a - oval_->GetNodes(), b == nullptr ? -1 : b - loaded.GetNodes());
    }
  }
  // What it writes again is the file it read: the shortcut and the query index came along.
  ASSERT_EQ(loaded.SavePrebuilt(again.c_str(), kKey), 0);
  EXPECT_TRUE(hat_test::ReadFileBytes(path) == hat_test::ReadFileBytes(again));
  // A point moving across the whole track, each tree keeping its query's polygon: the same
  // polygons and the same heights, bit for bit.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> step(-4.0, 4.0);
  HatQuery a, b;
  double x = oval_->GetOriginX(), z = oval_->GetOriginZ();
  // The grid has 32 cells a side, so 32 divided by the cells per metre is its full extent in
  // metres.
  const double width = 32.0 / oval_->GetInverseWidth(), depth = 32.0 / oval_->GetInverseDepth();
  int found = 0;
  for (int i = 0; i < 20000; ++i) {
    // Keeps the walk on the grid: fabs mirrors a step below the origin and fmod wraps one past the
    // far side. With a width of 100, offsets of -3 and 103 both become 3.
    x = oval_->GetOriginX() + std::fmod(std::fabs(x + step(random) - oval_->GetOriginX()), width);
    z = oval_->GetOriginZ() + std::fmod(std::fabs(z + step(random) - oval_->GetOriginZ()), depth);
    for (HatQuery* q : {&a, &b}) {
      q->x = x;
      q->y = 50.0;
      q->z = z;
      q->limit = 100.0;
      // The distance starts over at every step, but the query's polygon is left alone so that
      // reuse is exercised too.
      q->bestDistance = 1e37;
    }
    const HatPoly* pa = oval_->FindPoly(a);
    const HatPoly* pb = loaded.FindPoly(b);
    ASSERT_EQ(pa == nullptr ? -1 : pa - oval_->GetPolys(), pb == nullptr ? -1 : pb - loaded.GetPolys()) << i;
    ASSERT_EQ(std::bit_cast<uint64_t>(a.height), std::bit_cast<uint64_t>(b.height)) << i;
    found += pa != nullptr;
  }
  // Two misses compare as equal, so a walk that never met the track would pass the loop. More than
  // one step in ten has to find a polygon.
  EXPECT_GT(found, 2000);
}

TEST_F(HatPrebuiltTest, RefusesAnotherKeyAndDamagedFiles) {
  const std::string path = folder_ / "Oval.htb";
  ASSERT_EQ(oval_->SavePrebuilt(path.c_str(), kKey), 0);
  const std::vector<uint8_t> good = hat_test::ReadFileBytes(path);
  ASSERT_GT(good.size(), kHeaderBytes + kPolyBytes);
  HatTree tree;
  // Shows that the untouched bytes are accepted, and fills the tree so that the refusal that
  // follows has something to empty.
  ASSERT_EQ(tree.LoadPrebuiltBytes(good.data(), good.size(), kKey, *table_), 0);
  EXPECT_EQ(tree.LoadPrebuilt(path.c_str(), kKey + 1, *table_), -1);
  EXPECT_EQ(tree.GetPolyCount(), 0);

  const uint32_t polys = static_cast<uint32_t>(oval_->GetPolyCount());
  // Offset of the root node, the base for the damage cases that change the root.
  const size_t nodes = kHeaderBytes + polys * kPolyBytes;
  // Writes v with its lowest byte first: 0x01020304 is stored as 04 03 02 01.
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  struct Damage {
    const char* what;
    // A plain function pointer takes only lambdas without captures, which is why the offsets and
    // put32 come in as arguments.
    void (*apply)(std::vector<uint8_t>&, size_t polys, size_t nodes, decltype(put32)&);
  };
  const Damage damages[] = {
      {"tag", [](std::vector<uint8_t>& b, size_t, size_t, decltype(put32)&) { b[0] = 'X'; }},
      {"one byte short", [](std::vector<uint8_t>& b, size_t, size_t, decltype(put32)&) { b.pop_back(); }},
      {"a byte after the end", [](std::vector<uint8_t>& b, size_t, size_t, decltype(put32)&) { b.push_back(0); }},
      {"cut after the polygons", [](std::vector<uint8_t>& b, size_t, size_t n, decltype(put32)&) { b.resize(n); }},
      {"polygon count beyond the file",
       [](std::vector<uint8_t>& b, size_t, size_t, decltype(put32)& put) {
         // The node count written next agrees with this polygon count, so the two fields fit each
         // other and only the file's size contradicts them.
         put(b, 52, 1u << 24);
         put(b, 56, static_cast<uint32_t>(HatTree::NodeCount(1 << 24)));
       }},
      {"node count not the tree's",
       [](std::vector<uint8_t>& b, size_t, size_t, decltype(put32)& put) { put(b, 56, 7); }},
      {"material outside the table",
       [](std::vector<uint8_t>& b, size_t, size_t, decltype(put32)&) { b[kHeaderBytes + 84] = 0x70; }},
      {"root's children before it",
       [](std::vector<uint8_t>& b, size_t, size_t n, decltype(put32)& put) { put(b, n + 10, 0); }},
      {"root's children past the nodes",
       [](std::vector<uint8_t>& b, size_t, size_t n, decltype(put32)& put) { put(b, n + 10, 0x7fffffff); }},
      {"root of an unknown kind", [](std::vector<uint8_t>& b, size_t, size_t n, decltype(put32)&) { b[n + 8] = 5; }},
      {"root's direction above 7", [](std::vector<uint8_t>& b, size_t, size_t n, decltype(put32)&) { b[n + 9] = 8; }},
      {"a neighbour list past the others",
       [](std::vector<uint8_t>& b, size_t p, size_t n, decltype(put32)& put) {
         // The list starts follow the last node, 4 bytes each. With 100 polygons there are 127
         // nodes, so they begin 1778 bytes after the root. The second one is overwritten.
         const size_t firsts = n + HatTree::NodeCount(static_cast<int>(p)) * kNodeBytes;
         put(b, firsts + 4, 0xffffff);
       }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // A fresh copy for each case keeps one damage from hiding the next.
    std::vector<uint8_t> bytes = good;
    d.apply(bytes, polys, nodes, put32);
    EXPECT_EQ(tree.LoadPrebuiltBytes(bytes.data(), bytes.size(), kKey, *table_), -1);
    EXPECT_EQ(tree.GetPolyCount(), 0);
    HatQuery q;
    q.x = oval_->GetOriginX();
    q.z = oval_->GetOriginZ();
    // With so wide a limit, the height of the point cannot be what makes the query fail; the
    // emptied tree has to.
    q.limit = 1e30;
    EXPECT_EQ(tree.FindPoly(q), nullptr);
  }
}

// The game's build takes the tree beside the scene only when it was made from the same
// collected data, mode and materials, and never when the profile asks for a rebuild.
TEST_F(HatPrebuiltTest, BuildTakesThePrebuiltTreeOnlyWhenItsKeyHolds) {
  const std::string scene = folder_ / "Oval.scn";
  // PrebuiltPath swaps the extension and keeps its case; a name that does not end in .scn gives an
  // empty path.
  EXPECT_EQ(HatTree::PrebuiltPath(scene.c_str()), folder_ / "Oval.htb");
  EXPECT_EQ(HatTree::PrebuiltPath("TRACKS\\OVAL\\OVAL.SCN"), "TRACKS\\OVAL\\OVAL.HTB");
  EXPECT_EQ(HatTree::PrebuiltPath("Tracks\\Oval\\Oval.txt"), "");
  const TerrainMaterialTable table = hat_test::SmallTable();
  HatTree tree;
  // Mode 2, the null argument and this table are repeated in the first build below, so the keys
  // agree.
  ASSERT_EQ(tree.WritePrebuilt(2, nullptr, table, HatTree::PrebuiltPath(scene.c_str()).c_str()), 0);
  HatSceneSettings settings;
  settings.sceneFile = scene;
  settings.userDataDir = folder_.Path() + "/user/";
  tree.BuildFromScene(2, nullptr, settings, table);
  EXPECT_TRUE(tree.WasLoadedPrebuilt());
  EXPECT_FALSE(tree.WasCacheWritten());
  tree.BuildFromScene(1, nullptr, settings, table);
  EXPECT_FALSE(tree.WasLoadedPrebuilt()) << "another mode";
  TerrainMaterialTable sunk = hat_test::SmallTable();
  // One changed sink value in one material is enough to make the key differ.
  sunk.GetMaterial(1)->sink = 0.02f;
  tree.BuildFromScene(2, nullptr, settings, sunk);
  EXPECT_FALSE(tree.WasLoadedPrebuilt()) << "another sink";
  settings.alwaysRebuild = true;
  tree.BuildFromScene(2, nullptr, settings, table);
  EXPECT_FALSE(tree.WasLoadedPrebuilt()) << "always rebuild";
  settings.alwaysRebuild = false;
  // The refusals in between left the file usable: with the first settings back, the same tree
  // object takes it again.
  tree.BuildFromScene(2, nullptr, settings, table);
  EXPECT_TRUE(tree.WasLoadedPrebuilt());
}

}  // namespace
