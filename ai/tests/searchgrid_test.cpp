// The search grid: placement from a scene's collision instances, filing spheres in cells and
// the overflow cell, the list growth and removal, and the car queries with their stamp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/searchgrid.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/probe/probe_table.h"
#include "engine/gfx/scene/scene.h"
#include "shell/trace_log.h"
#include "vehicles/vehicle.h"

namespace {

// NaN fails each ordered comparison, and kInf plus or minus a finite centre stays infinite. The
// cases below use both for spheres that have no usable cell range.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A mesh of one section: the two triangles of a square about `centre` in the plane
// z = centre.z, facing +z, with `half` its half size; `depth` stretches the box in z.
Mesh* SquareMesh(const Vec3f& centre, float half, bool target, float depth = 0.0f) {
  Mesh* m = new Mesh;
  // The section must exist at its final size before the reference is taken: the vertices go in
  // through `s`, and each triangle keeps `&s`, which a later resize could leave dangling.
  m->sections.resize(1);
  MeshSection& s = m->sections[0];
  s.flags = mts::kSectionTriangleList;
  s.mesh = m;
  // The depth is added to the two upper corners only, so the square leans instead of becoming a
  // box. With centre z 20 and depth 30 the lower edge lies at z 20 and the upper at z 50. Depth 0
  // leaves the mesh with no extent in z.
  for (const auto& c : {Vec3f(-half, -half, 0), Vec3f(half, -half, 0), Vec3f(half, half, depth),
                        Vec3f(-half, half, depth)}) {
    MeshVertex v;
    v.position = centre + c;
    s.vertices.push_back(v);
  }
  // Both triangles share the diagonal from corner 0 to corner 2 and wind the same way, so they
  // face the same side.
  s.indices = {0, 1, 2, 0, 2, 3};
  for (int t = 0; t < 2; ++t) {
    MeshTriangle tri;
    for (int k = 0; k < 3; ++k) tri.vertices[k] = s.indices[t * 3 + k];
    tri.section = &s;
    m->triangles.push_back(tri);
  }
  // The bounds and planes come from the geometry, so they are computed after the last vertex and
  // triangle is in place.
  m->ComputeBounds(1);
  m->ComputeTrianglePlanes();
  m->ComputeTriangleBounds();
  if (target) m->flags |= mesh_flags::kCollisionTarget;
  return m;
}

// Cell indices holding `object` in `list`, the overflow cell as SearchGrid::kOverflowCell.
std::set<int> CellsOf(const SearchGrid& grid, const DynObject& object, int list) {
  std::set<int> cells;
  // The bound is inclusive because the overflow cell's index comes after those of the grid cells.
  // A sphere that is partly outside therefore shows up with both kinds of cell.
  for (int c = 0; c <= SearchGrid::kOverflowCell; ++c) {
    if (grid.Contains(c, list, &object)) cells.insert(c);
  }
  return cells;
}

// Counts the reactions in the int the object's user pointer names.
void CountReaction(DynObject& object, Vehicle*) { ++*static_cast<int*>(object.user); }

// A grid over 0..80 m in x and z: cells of 10 m, row = x / 10, column = z / 10.
class SearchGridTest : public ::testing::Test {
 protected:
  // The arguments are min x, max x, min z, max z. Eight cells over 80 m make x = 15 fall in row 1
  // and z = 25 in column 2.
  void SetUp() override { grid_.Place(0.0f, 80.0f, 0.0f, 80.0f); }

  // Makes an object that the fixture owns until the test ends, so the grid's raw pointers to it
  // stay valid. The objects and their counters are allocated one by one, so their addresses hold
  // while the vectors grow.
  DynObject& Object(const Vec3f& centre, float radius, Vehicle* owner = nullptr) {
    auto o = std::make_unique<DynObject>();
    o->centre = centre;
    o->radius = radius;
    o->owner = owner;
    o->react = CountReaction;
    reactions_.push_back(std::make_unique<int>(0));
    // CountReaction casts this pointer back to an int, so `user` must name a live counter before a
    // query can touch the object.
    o->user = reactions_.back().get();
    objects_.push_back(std::move(o));
    return *objects_.back();
  }
  static int Reactions(const DynObject& o) { return *static_cast<int*>(o.user); }

  SearchGrid grid_;
  std::vector<std::unique_ptr<DynObject>> objects_;
  std::vector<std::unique_ptr<int>> reactions_;
};

// Row-major index of a cell: with eight cells a side, row 1, column 2 is cell 10.
int Cell(int row, int column) { return row * SearchGrid::kCellsPerSide + column; }

TEST_F(SearchGridTest, SpheresAreFiledInTheCellsTheyReachAndOutsideInTheOverflowCell) {
  constexpr int kOut = SearchGrid::kOverflowCell;
  // The cells follow from centre plus and minus radius, clamped to the grid. At x = 79 with radius
  // 3 the sphere spans 76 to 82: row 7, and the overflow cell for the part beyond 80. At z = -5
  // with radius 12 it spans -17 to 7, which leaves column 0. A sphere wholly outside is still
  // filed in the nearest edge cell as well, while NaN or infinite bounds give the overflow cell
  // alone.
  struct Case {
    const char* what;
    Vec3f centre;
    float radius;
    std::set<int> cells;
  } cases[] = {
      {"inside one cell", {15, 0, 25}, 1, {Cell(1, 2)}},
      {"on a row boundary: both rows", {20, 0, 25}, 1, {Cell(1, 2), Cell(2, 2)}},
      {"on a corner: four cells", {20, 0, 30}, 1, {Cell(1, 2), Cell(1, 3), Cell(2, 2), Cell(2, 3)}},
      {"radius 0 on a boundary: the upper cell", {20, 0, 25}, 0, {Cell(2, 2)}},
      {"past the high x edge", {79, 0, 5}, 3, {Cell(7, 0), kOut}},
      {"past the low z edge", {5, 0, -5}, 12, {Cell(0, 0), Cell(1, 0), kOut}},
      {"far away", {1.0e30f, 0, 1.0e30f}, 1, {Cell(7, 7), kOut}},
      {"far on the negative side", {-1.0e30f, 0, 45}, 1, {Cell(0, 4), kOut}},
      {"infinite radius", {40, 0, 40}, kInf, {kOut}},
      {"NaN centre", {kNaN, 0, 40}, 1, {kOut}},
      {"NaN radius", {40, 0, 40}, kNaN, {kOut}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DynObject& o = Object(c.centre, c.radius);
    grid_.InsertActiveObject(&o);
    EXPECT_EQ(CellsOf(grid_, o, SearchGrid::kListActive), c.cells);
    // Removal has to clear the overflow entry too. It also leaves the shared grid empty for the
    // next case.
    grid_.RemoveActiveObject(&o);
    EXPECT_TRUE(CellsOf(grid_, o, SearchGrid::kListActive).empty());
  }
  // A sphere over the whole grid lies in every cell and the overflow cell.
  DynObject& all = Object({40, 0, 40}, 50);
  grid_.InsertInstance(&all);
  EXPECT_EQ(CellsOf(grid_, all, SearchGrid::kListInstances).size(), size_t(SearchGrid::kCells + 1));
}

TEST_F(SearchGridTest, EachListGrowsByEightAndRemovalSwapsTheLastEntryIn) {
  std::vector<DynObject*> in;
  for (int i = 0; i < 9; ++i) {
    in.push_back(&Object({15, 0, 15}, 1));
    grid_.InsertRestingObject(in.back());
    // The first insertion allocates room for eight entries, and the ninth (i = 8) raises it to 16.
    EXPECT_EQ(grid_.Capacity(Cell(1, 1), SearchGrid::kListResting), i < 8 ? 8 : 16);
  }
  // Storage belongs to one list of one cell, so filling the resting list allocates nothing for the
  // active list beside it.
  EXPECT_EQ(grid_.Capacity(Cell(1, 1), SearchGrid::kListActive), 0);
  // Entry 0 of nine goes: the last entry, in[8], takes its place and in[1] stays put. The order of
  // a list is therefore not kept across a removal.
  grid_.RemoveRestingObject(in[0]);
  EXPECT_EQ(grid_.Count(Cell(1, 1), SearchGrid::kListResting), 8);
  EXPECT_EQ(grid_.Entry(Cell(1, 1), SearchGrid::kListResting, 0), in[8]);
  EXPECT_EQ(grid_.Entry(Cell(1, 1), SearchGrid::kListResting, 1), in[1]);

  // Removal finds the object in every cell and the overflow cell of its own list only.
  DynObject& edge = Object({80, 0, 40}, 2);
  grid_.InsertActiveObject(&edge);
  grid_.InsertInstance(&edge);
  grid_.RemoveActiveObject(&edge);
  EXPECT_TRUE(CellsOf(grid_, edge, SearchGrid::kListActive).empty());
  EXPECT_EQ(CellsOf(grid_, edge, SearchGrid::kListInstances).size(), 3u);

  // The frame's reset empties the resting lists and keeps their storage and the others.
  grid_.InsertRestingObject(&edge);
  grid_.ClearRestingCounts();
  for (int c = 0; c <= SearchGrid::kOverflowCell; ++c) EXPECT_EQ(grid_.Count(c, SearchGrid::kListResting), 0);
  EXPECT_EQ(grid_.Capacity(Cell(1, 1), SearchGrid::kListResting), 16);
  EXPECT_EQ(grid_.Count(SearchGrid::kOverflowCell, SearchGrid::kListInstances), 1);

  // Unlike the resting reset, Clear also gives up the storage: each capacity returns to 0.
  grid_.Clear();
  for (int c = 0; c <= SearchGrid::kOverflowCell; ++c) {
    for (int l = 0; l < SearchGrid::kLists; ++l) EXPECT_EQ(grid_.Capacity(c, l), 0);
  }
}

TEST_F(SearchGridTest, ATouchedObjectReactsOncePerQuery) {
  Vehicle car, other;
  // Touching is inclusive and measured in three dimensions: centres 3 m apart with radii 1 and 2
  // react, 3.01 m apart or 4 m apart in height they do not. The owner is skipped for the resting
  // list only. The object at x = 1.0e30 is also filed in edge cell (7, 0), which the car at x = 75
  // searches, so there the distance test has to reject it.
  struct Case {
    const char* what;
    Vec3f object;
    float objectRadius;
    int list;
    Vehicle* owner;
    Vec3f carCentre;
    float carRadius;
    int reactions;
  } cases[] = {
      {"on a cell boundary, in two cells", {20, 0, 25}, 1, SearchGrid::kListResting, nullptr, {21, 0, 25}, 1, 1},
      {"on a corner, in four cells", {20, 0, 30}, 1, SearchGrid::kListActive, nullptr, {19, 0, 29}, 2, 1},
      {"spheres just touching", {15, 0, 15}, 1, SearchGrid::kListActive, nullptr, {18, 0, 15}, 2, 1},
      {"spheres just apart", {15, 0, 15}, 1, SearchGrid::kListActive, nullptr, {18.01f, 0, 15}, 2, 0},
      {"apart in height only", {15, 0, 15}, 1, SearchGrid::kListActive, nullptr, {15, 4, 15}, 2, 0},
      {"the car's own resting part", {15, 0, 15}, 1, SearchGrid::kListResting, &car, {15, 0, 15}, 2, 0},
      {"the car's own moving part", {15, 0, 15}, 1, SearchGrid::kListActive, &car, {15, 0, 15}, 2, 1},
      {"another car's resting part", {15, 0, 15}, 1, SearchGrid::kListResting, &other, {15, 0, 15}, 2, 1},
      {"partly outside, met outside", {81, 0, 5}, 3, SearchGrid::kListResting, nullptr, {86, 0, 5}, 3, 1},
      {"far away, met far away", {1.0e30f, 0, 5}, 1, SearchGrid::kListActive, nullptr, {1.0e30f, 0, 5}, 1, 1},
      {"far away, car at home", {1.0e30f, 0, 5}, 1, SearchGrid::kListActive, nullptr, {75, 0, 5}, 5, 0},
      {"NaN object", {kNaN, 0, 5}, 1, SearchGrid::kListActive, nullptr, {75, 0, 5}, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Objects of earlier cases are still filed and would add their reactions to this case's count.
    grid_.Clear();
    DynObject& o = Object(c.object, c.objectRadius, c.owner);
    if (c.list == SearchGrid::kListResting)
      grid_.InsertRestingObject(&o);
    else
      grid_.InsertActiveObject(&o);
    // Read before the call because a query stamps what it touches with the counter's current value
    // and then advances it. An object met again in a second cell already carries that stamp and is
    // passed over. An untouched object keeps stamp 0.
    const uint32_t query = grid_.QueryCounter();
    EXPECT_EQ(grid_.CollideVehicleWithObjects(&car, c.carCentre, c.carRadius), c.reactions);
    EXPECT_EQ(Reactions(o), c.reactions);
    EXPECT_EQ(o.stamp, c.reactions > 0 ? query : 0u);
    // The next query is a new one: the object reacts again.
    grid_.CollideVehicleWithObjects(&car, c.carCentre, c.carRadius);
    // The counter in the object accumulates over both queries, hence twice the reactions of one.
    EXPECT_EQ(Reactions(o), 2 * c.reactions);
    EXPECT_EQ(grid_.QueryCounter(), query + 2);
  }
}

TEST_F(SearchGridTest, ATouchedInstanceIsProbedOncePerQuery) {
  // A wall square about (20, 1, 25) in the plane z = 25, filed over the row boundary at x = 20.
  Instance wall;
  wall.AdoptMesh(SquareMesh({20, 1, 25}, 1, true));
  DynObject wallObject;
  wallObject.centre = {20, 1, 25};
  // The square's corners lie about 1.41 m from its centre, so 1.5 encloses it. The sphere spans x
  // 18.5 to 21.5 and so lies in rows 1 and 2 of column 2.
  wallObject.radius = 1.5f;
  wallObject.instance = &wall;
  grid_.InsertInstance(&wallObject);
  ASSERT_EQ(CellsOf(grid_, wallObject, SearchGrid::kListInstances).size(), 2u);

  // The car: a small instance with one probe through the wall.
  Instance car;
  car.AdoptMesh(SquareMesh({0, 0, 0}, 0.5f, false));
  car.SetPosition(20.2f, 1.3f, 24.0f);
  // The position was just changed, so the transform is brought up to date before the probe is
  // used.
  car.UpdateTransform(nullptr, nullptr);
  // The probe runs 3 m along z, from 24 to 27, and crosses the wall's plane at x 20.2, y 1.3. The
  // diagonal between the two triangles passes x 20.2 at y 1.2, so the hit falls inside a single
  // triangle.
  const float probe[8] = {0, 0, 0, 0, 0, 3, 0, 0};
  car.SetProbes(probe, 1);

  int reports = 0;
  SetCollisionReportSink([&](const ProbeHitRecord&) { ++reports; });
  // The car's sphere spans x 18.2 to 22.2 and reaches both cells that hold the wall, yet the wall
  // counts once and gives one report.
  EXPECT_EQ(grid_.CollideVehicleWithInstances(&car, {20.2f, 1.3f, 24.0f}, 2.0f), 1);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(car.GetProbeHit(0, nullptr), 1);
  // Out of reach: no instance is probed.
  EXPECT_EQ(grid_.CollideVehicleWithInstances(&car, {60, 1, 60}, 2.0f), 0);
  // The sink refers to the local `reports`, so it must be removed before this function returns.
  SetCollisionReportSink(nullptr);
}

// Placement from a scene's fixed collision instances.
class SearchGridBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errors_ = std::tmpfile();
    GetTraceLog().SetErrorStream(errors_);
  }
  void TearDown() override {
    // The log lets go of the stream before the file is closed, so it is not left holding a closed
    // handle.
    GetTraceLog().SetErrorStream(nullptr);
    std::fclose(errors_);
  }
  // Returns everything traced since SetUp, not just the newest lines. The flush and rewind are
  // needed to switch the same stream from writing to reading, and the read leaves the position at
  // the end.
  std::string Errors() {
    std::fflush(errors_);
    std::rewind(errors_);
    std::string text;
    char line[256];
    while (std::fgets(line, sizeof line, errors_) != nullptr) text += line;
    return text;
  }
  static void Add(Scene& scene, Mesh* mesh, uint32_t flags = 0) {
    auto* instance = new Instance;  // the scene owns it
    instance->SetScene(&scene.InstanceLists());
    instance->ChangeOwnFlags(flags, 0);
    instance->AdoptMesh(mesh);
    scene.AddInstance(instance);
  }
  FILE* errors_ = nullptr;
};

TEST_F(SearchGridBuildTest, TheGridCoversTheFixedCollisionInstances) {
  Scene scene;
  // The two fixed targets together span x -50 to 50 and z -10 to 50. The squares at x 500 and x
  // -900 would widen that box if they were counted.
  Add(scene, SquareMesh({0, 0, 20}, 50, true, 30));                          // x -50..50, z 20..50
  Add(scene, SquareMesh({500, 0, 500}, 5, false, 5));                        // not a collision target
  Add(scene, SquareMesh({-900, 0, 0}, 5, true, 5), instance_flags::kMoving);  // moving: left out
  Add(scene, SquareMesh({10, 0, -10}, 5, true, 5));                          // z -10..-5
  SearchGrid grid;
  grid.BuildFrom(&scene);
  ASSERT_TRUE(grid.IsPlaced());
  EXPECT_FLOAT_EQ(grid.MinX(), -50.0f);
  // The scale is cells per metre: eight cells over 100 m in x and over 60 m in z, so a cell
  // measures 12.5 m by 7.5 m.
  EXPECT_FLOAT_EQ(grid.ScaleX(), 8.0f / 100.0f);
  EXPECT_FLOAT_EQ(grid.MinZ(), -10.0f);
  EXPECT_FLOAT_EQ(grid.ScaleZ(), 8.0f / 60.0f);
  EXPECT_EQ(Errors(), "");
}

TEST_F(SearchGridBuildTest, WithoutExtentsThePlacementStaysAndTheErrorIsTraced) {
  // `count` is the number of instances in the scene, whether or not they qualify, so two meshes
  // that are no targets still trace 2. The flat target fails because its z extent is zero and
  // eight cells over zero metres give no scale.
  struct Case {
    const char* what;
    std::vector<std::pair<Mesh*, uint32_t>> instances;
    int count;
  } cases[] = {
      {"no scene", {}, 0},
      {"an empty scene", {}, 0},
      {"no collision target", {{SquareMesh({0, 0, 0}, 5, false, 5), 0}, {SquareMesh({9, 0, 0}, 5, false, 5), 0}}, 2},
      {"only a moving target", {{SquareMesh({0, 0, 0}, 5, true, 5), instance_flags::kMoving}}, 1},
      {"a target flat in z", {{SquareMesh({0, 0, 0}, 5, true), 0}}, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    for (const auto& [mesh, flags] : c.instances) Add(scene, mesh, flags);
    SearchGrid grid;
    // A known earlier placement, x 1 to 2 and z 3 to 5, shows that a failed build changes nothing:
    // ScaleZ must remain 8 / 2 = 4.
    grid.Place(1, 2, 3, 5);
    // Errors() returns the text of the earlier cases too. This offset cuts it down to what the
    // present build wrote.
    const long start = std::ftell(errors_);
    grid.BuildFrom(std::string(c.what) == "no scene" ? nullptr : &scene);
    EXPECT_FLOAT_EQ(grid.MinX(), 1.0f);
    EXPECT_FLOAT_EQ(grid.ScaleZ(), 4.0f);
    const std::string line = Errors().substr(static_cast<size_t>(start));
    EXPECT_NE(line.find("Could not get extents of scene ... numInstances=" + std::to_string(c.count)),
              std::string::npos)
        << line;
    // Puts the position back at the end after the read, where the next case takes its start offset
    // and the log goes on writing.
    std::fseek(errors_, 0, SEEK_END);
  }
  // A grid never placed stays unplaced.
  SearchGrid fresh;
  fresh.BuildFrom(nullptr);
  EXPECT_FALSE(fresh.IsPlaced());
}

}  // namespace
