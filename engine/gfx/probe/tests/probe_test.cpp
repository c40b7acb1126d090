// Collision probes: hits against static and moving collision targets, the direction rule,
// settled probes, skipped targets and probes, hit records and clearing them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gfx/actor/actor_registry.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/probe/probe_table.h"

namespace {

constexpr float kHalfTurn = 3.14159265f;

// A mesh of one section holding a 2 x 2 square about `centre` in the plane z = centre.z,
// facing +z (its corners run counter-clockwise seen from there).
Mesh* SquareMesh(const Vec3f& centre, bool target = true) {
  Mesh* m = new Mesh;
  m->sections.resize(1);
  MeshSection& s = m->sections[0];
  s.flags = mts::kSectionTriangleList;
  s.mesh = m;
  for (const auto& c : {Vec3f(-1, -1, 0), Vec3f(1, -1, 0), Vec3f(1, 1, 0), Vec3f(-1, 1, 0)}) {
    MeshVertex v;
    v.position = centre + c;
    s.vertices.push_back(v);
  }
  s.indices = {0, 1, 2, 0, 2, 3};
  for (int t = 0; t < 2; ++t) {
    MeshTriangle tri;
    for (int k = 0; k < 3; ++k) tri.vertices[k] = s.indices[t * 3 + k];
    tri.section = &s;
    m->triangles.push_back(tri);
  }
  m->ComputeBounds(1);
  m->ComputeTrianglePlanes();
  m->ComputeTriangleBounds();
  if (target) m->flags |= mesh_flags::kCollisionTarget;
  return m;
}

// A wall of `squares` squares in the plane z = 10 facing +z, in blocks of eight side by
// side along x (the triangles of a block are one run); the blocks stand 8 apart, out of
// their order (block b at x = 24 * (3 b mod 5)), so the triangles after a run lie far from
// it. Square k is 2 wide and 2 + k % 3 high, so the triangles' spheres differ.
Mesh* WallMesh(int squares) {
  Mesh* m = new Mesh;
  m->sections.resize(1);
  MeshSection& s = m->sections[0];
  s.flags = mts::kSectionTriangleList;
  s.mesh = m;
  for (int k = 0; k < squares; ++k) {
    const float x = 2.0f * static_cast<float>(k % 8) + 24.0f * static_cast<float>(k / 8 * 3 % 5);
    const float top = 2.0f + static_cast<float>(k % 3);
    for (const auto& c : {Vec3f(x, 0, 10), Vec3f(x + 2, 0, 10), Vec3f(x + 2, top, 10), Vec3f(x, top, 10)}) {
      MeshVertex v;
      v.position = c;
      s.vertices.push_back(v);
    }
    const uint16_t first = static_cast<uint16_t>(4 * k);
    for (uint16_t i : {0, 1, 2, 0, 2, 3}) s.indices.push_back(static_cast<uint16_t>(first + i));
  }
  for (size_t t = 0; t < s.indices.size() / 3; ++t) {
    MeshTriangle tri;
    for (int k = 0; k < 3; ++k) tri.vertices[k] = s.indices[t * 3 + static_cast<size_t>(k)];
    tri.section = &s;
    m->triangles.push_back(tri);
  }
  m->ComputeBounds(1);
  m->ComputeTrianglePlanes();
  m->ComputeTriangleBounds();
  m->flags |= mesh_flags::kCollisionTarget;
  return m;
}

// A probing instance at `at` with a small mesh centred on its origin and one probe.
struct Prober {
  Instance instance;
  explicit Prober(const Vec3f& at, const Vec3f& a, const Vec3f& b) {
    instance.AdoptMesh(SquareMesh({0, 0, 0}, false));
    instance.SetPosition(at.x, at.y, at.z);
    instance.UpdateTransform(nullptr, nullptr);
    SetProbes({{a, b}});
  }
  void SetProbes(const std::vector<std::pair<Vec3f, Vec3f>>& ends) {
    std::vector<float> points;
    for (const auto& [a, b] : ends) points.insert(points.end(), {a.x, a.y, a.z, b.x, b.y, b.z, 0, 0});
    instance.SetProbes(points.data(), static_cast<int>(ends.size()));
  }
  Probe& At(int n) { return instance.probes->probes[n]; }
};

void ExpectNear(const Vec3f& a, const Vec3f& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

}  // namespace

TEST(Probes, ACrossingProbeHitsWithItsPointAndRemainingLength) {
  Instance wall;  // static scenery: mesh coordinates are world coordinates
  wall.AdoptMesh(SquareMesh({0, 0, 10}));
  std::vector<ProbeHitRecord> reported;
  SetCollisionReportSink([&](const ProbeHitRecord& r) { reported.push_back(r); });

  // From behind the square (z below 10) to in front of it.
  Prober car({0.2f, 0.3f, 9.0f}, {0, 0, 0}, {0, 0, 3});
  EXPECT_EQ(car.instance.TestProbes(&wall, Instance::kTestTriangles), 0);
  EXPECT_EQ(ProbeHitCount(), 1);
  ProbeHitRecord r;
  ASSERT_EQ(car.instance.GetProbeHit(0, &r), 1);
  ExpectNear(r.point, {0.2f, 0.3f, 10.0f});
  ExpectNear(r.normal, {0, 0, 1});
  EXPECT_NEAR(r.remaining, 2.0f, 1e-5f);
  EXPECT_EQ(r.prober, &car.instance);
  EXPECT_EQ(r.target, &wall);
  EXPECT_EQ(r.mesh, wall.FirstMesh());
  EXPECT_EQ(r.section, &wall.FirstMesh()->sections[0]);
  EXPECT_EQ(r.probe, 0);
  EXPECT_EQ(r.triangle, 1);  // (0.2, 0.3) lies above the square's diagonal
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].point, r.point);
  ExpectNear(car.At(0).worldB, {0.2f, 0.3f, 12.0f});
  SetCollisionReportSink(nullptr);

  // No hit: the reversed probe, one wholly in front, one crossing beside the square.
  struct Case {
    const char* what;
    Vec3f at, a, b;
  } misses[] = {
      {"reversed", {0.2f, 0.3f, 12.0f}, {0, 0, 0}, {0, 0, -3}},
      {"in front", {0.2f, 0.3f, 10.5f}, {0, 0, 0}, {0, 0, 3}},
      {"beside", {1.5f, 0.3f, 9.0f}, {0, 0, 0}, {0, 0, 3}},
      {"short", {0.2f, 0.3f, 9.0f}, {0, 0, 0}, {0, 0, 0.9f}},
  };
  for (const auto& c : misses) {
    SCOPED_TRACE(c.what);
    Prober p(c.at, c.a, c.b);
    EXPECT_EQ(p.instance.TestProbes(&wall, Instance::kTestTriangles), 0);
    EXPECT_EQ(ProbeHitCount(), 0);
    EXPECT_EQ(p.instance.GetProbeHit(0, nullptr), 0);
  }
  // A probe ending exactly on the plane hits.
  Prober touching({0.2f, 0.3f, 9.0f}, {0, 0, 0}, {0, 0, 1});
  touching.instance.TestProbes(&wall, Instance::kTestTriangles);
  EXPECT_EQ(ProbeHitCount(), 1);
}

TEST(Probes, AMovingTargetIsTestedWhereItIs) {
  // A square facing +z in its mesh, turned a quarter about the vertical and moved to
  // x = 5: in the world it faces +x.
  Instance door;
  door.SetFlags(instance_flags::kMoving, 0, false);
  door.AdoptMesh(SquareMesh({0, 0, 0}));
  door.SetPlacement(5, 0, 0, 0, kHalfTurn / 2, 0);
  door.UpdateTransform(nullptr, nullptr);

  Prober car({3.0f, 0.5f, 0.5f}, {0, 0, 0}, {4, 0, 0});
  car.instance.TestProbes(&door, Instance::kTestTriangles);
  ASSERT_EQ(ProbeHitCount(), 1);
  ProbeHitRecord r;
  ASSERT_EQ(car.instance.GetProbeHit(0, &r), 1);
  ExpectNear(r.point, {5.0f, 0.5f, 0.5f});
  ExpectNear(r.normal, {1, 0, 0});
  EXPECT_NEAR(r.remaining, 2.0f, 1e-5f);

  // Where the mesh lies untransformed nothing is hit any more.
  Prober stale({0.5f, 0.5f, -1.0f}, {0, 0, 0}, {0, 0, 3});
  stale.instance.TestProbes(&door, Instance::kTestTriangles);
  EXPECT_EQ(ProbeHitCount(), 0);
}

TEST(Probes, TargetsAndProbesThatAreNotTested) {
  struct Case {
    const char* what;
    bool collisionTarget;
    bool hidden;
    uint32_t testFlags;
    uint32_t probeFlags;
    Vec3f wallAt;
  } cases[] = {
      {"tested", true, false, Instance::kTestTriangles, 0, {0, 0, 10}},
      {"not a collision target", false, false, Instance::kTestTriangles, 0, {0, 0, 10}},
      {"hidden target", true, true, Instance::kTestTriangles, 0, {0, 0, 10}},
      {"no triangle test", true, false, 0, 0, {0, 0, 10}},
      {"disabled probe", true, false, Instance::kTestTriangles, probe_flags::kDisabled, {0, 0, 10}},
      {"settled and disabled", true, false, Instance::kTestTriangles, probe_flags::kSettled | probe_flags::kDisabled,
       {0, 0, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Instance wall;
    wall.AdoptMesh(SquareMesh(c.wallAt, c.collisionTarget));
    EXPECT_EQ(wall.IsCollisionTarget(), c.collisionTarget ? 1 : 0);
    if (c.hidden) wall.SetVisible(0, 1, 0, 0);
    Prober car({0.2f, 0.3f, 9.0f}, {0, 0, 0}, {0, 0, 3});
    car.At(0).flags = c.probeFlags;
    const Probe before = car.At(0);
    car.instance.TestProbes(&wall, c.testFlags);
    const bool hit = car.instance.GetProbeHit(0, nullptr) == 1;
    EXPECT_EQ(hit, c.what == std::string("tested"));
    EXPECT_EQ(ProbeHitCount(), hit ? 1 : 0);
    if (!hit) {
      EXPECT_EQ(car.At(0).flags, before.flags);
      EXPECT_EQ(car.At(0).hit.mesh, nullptr);
    }
  }

  // The instance itself, and an instance without probes, test nothing.
  Instance wall;
  wall.AdoptMesh(SquareMesh({0, 0, 10}));
  SetProbeHitCount(7);
  EXPECT_EQ(wall.TestProbes(&wall, Instance::kTestTriangles), 0);
  EXPECT_EQ(ProbeHitCount(), 7);
  // The collision-target mark is the first mesh's.
  wall.SetCollisionTarget(0);
  EXPECT_EQ(wall.FirstMesh()->flags & mesh_flags::kCollisionTarget, 0u);
  wall.SetCollisionTarget(1);
  EXPECT_EQ(wall.IsCollisionTarget(), 1);
}

TEST(Probes, SettledProbesCountAsHitsAndEndTheTest) {
  Instance wall;
  wall.AdoptMesh(SquareMesh({0, 0, 10}));
  Prober car({0.2f, 0.3f, 9.0f}, {0, 0, 0}, {0, 0, 3});
  car.SetProbes({{{0, 0, 0}, {0, 0, 3}}, {{0.3f, 0, 0}, {0.3f, 0, 3}}, {{0.5f, 0, 0}, {0.5f, 0, 3}}});

  // One settled probe counts and is left alone; the others are tested.
  car.At(1).flags = probe_flags::kSettled;
  EXPECT_EQ(car.instance.TestProbes(&wall, Instance::kTestTriangles), 0);
  EXPECT_EQ(ProbeHitCount(), 3);
  EXPECT_EQ(car.instance.GetProbeHit(1, nullptr), 0);
  EXPECT_EQ(car.At(1).worldB, Vec3f());

  // Every probe settled: the test ends at once with 1, even without a target.
  for (int n = 0; n < 3; ++n) car.At(n).flags = probe_flags::kSettled;
  EXPECT_EQ(car.instance.TestProbes(&wall, Instance::kTestTriangles), 1);
  EXPECT_EQ(ProbeHitCount(), 3);
  EXPECT_EQ(car.instance.TestProbes(nullptr, Instance::kTestTriangles), 1);
}

TEST(Probes, SettingProbesAndClearingHits) {
  Instance wall;
  wall.AdoptMesh(SquareMesh({0, 0, 10}));
  Prober car({0.2f, 0.3f, 5.0f}, {0, 0, 0}, {0, 0, 0.5f});
  EXPECT_NEAR(car.instance.probes->radius, 0.5f, 1e-6f);
  EXPECT_EQ(car.instance.probes->Count(), 1);

  // Too short and too far for the sphere pretest; lengthened, the probe reaches the wall.
  car.instance.TestProbes(&wall, Instance::kTestTriangles);
  EXPECT_EQ(ProbeHitCount(), 0);
  EXPECT_EQ(car.instance.SetProbe(0, {0, 0, 0}, {0, 0, 6}), 0);
  EXPECT_EQ(car.At(0).flags, probe_flags::kChanged);
  EXPECT_NEAR(car.instance.probes->radius, 6.0f, 1e-6f);
  car.instance.TestProbes(&wall, Instance::kTestTriangles);
  EXPECT_EQ(ProbeHitCount(), 1);
  EXPECT_EQ(car.instance.SetProbe(1, {0, 0, 0}, {0, 0, 100}), 0);  // beyond the count
  EXPECT_EQ(car.instance.SetProbe(-1, {0, 0, 0}, {0, 0, 100}), 0);
  EXPECT_NEAR(car.instance.probes->radius, 6.0f, 1e-6f);

  // Three probes through the wall (none on the diagonal two triangles share); clearing
  // one, then all.
  car.SetProbes({{{0, 0, 0}, {0, 0, 6}}, {{0.3f, 0, 0}, {0.3f, 0, 6}}, {{0.5f, 0, 0}, {0.5f, 0, 6}}});
  car.instance.TestProbes(&wall, Instance::kTestTriangles);
  ASSERT_EQ(ProbeHitCount(), 3);
  for (int n : {-1, 3, 0x7FFFFFF, 0x8000001}) car.instance.ClearProbeHits(n);  // ignored
  for (int n = 0; n < 3; ++n) EXPECT_EQ(car.instance.GetProbeHit(n, nullptr), 1);
  car.instance.ClearProbeHits(1);
  EXPECT_EQ(car.instance.GetProbeHit(0, nullptr), 1);
  EXPECT_EQ(car.instance.GetProbeHit(1, nullptr), 0);
  EXPECT_EQ(car.At(1).hit.mesh, nullptr);
  EXPECT_EQ(car.instance.GetProbeHit(2, nullptr), 1);
  car.instance.ClearProbeHits(InstanceProbeTable::kAllProbes);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(car.instance.GetProbeHit(n, nullptr), 0);
  EXPECT_EQ(car.instance.GetProbeHit(3, nullptr), 0);

  // No probes, and none for a count below 1.
  car.instance.SetProbes(nullptr, 0);
  EXPECT_EQ(car.instance.probes->Count(), 0);
  EXPECT_EQ(car.instance.TestProbes(&wall, Instance::kTestTriangles), 0);
  car.instance.SetProbes(nullptr, -4);
  EXPECT_EQ(car.instance.probes->Count(), 0);
}

namespace {
struct Met {
  const Instance* acting;
  const Instance* met;
  const char* what;
  int hitProbes;  // probes holding a hit while the callback runs
};
std::vector<Met> g_met;
int Note(ActorDispatch* r, const char* what) {
  int hits = 0;
  for (int n = 0; n < 3; ++n) hits += r->acting->GetProbeHit(n, nullptr);
  g_met.push_back({r->acting, r->met, what, hits});
  return 0;
}
int OnVehicle(ActorDispatch* r) { return Note(r, "actor"); }
int OnTiming(ActorDispatch* r) { return Note(r, "response"); }
}  // namespace

// Instances that meet in a probe test run the dispatch once for the test, however many
// probes hit, with the hits still readable; a test without a hit, or between instances that
// carry neither an actor nor a binding, runs nothing.
TEST(Probes, AProbeTestWithHitsDispatchesOnceToActorsAndResponses) {
  ActorRegistry& registry = GetActorRegistry();
  registry.Clear();
  ASSERT_EQ(registry.AddActor("VEHICLE", OnVehicle, 0), 0);
  ASSERT_EQ(registry.AddResponse("TIMING", OnTiming, 0), 0);
  Instance line;
  line.AdoptMesh(SquareMesh({0, 0, 10}));
  Prober car({0.2f, 0.3f, 9.0f}, {0, 0, 0}, {0, 0, 3});
  car.SetProbes({{{0, 0, 0}, {0, 0, 3}}, {{0, 0, 0}, {0.1f, 0, 3}}, {{0, 0, 0}, {0, 0, -3}}});

  g_met.clear();
  EXPECT_EQ(car.instance.TestProbes(&line, Instance::kTestTriangles), 0);
  EXPECT_TRUE(g_met.empty()) << "neither instance carries an actor or a binding";

  ASSERT_EQ(registry.AttachActor(&car.instance.actors, "VEHICLE", 0), 0);
  ASSERT_EQ(registry.AttachResponse(&line.actors, "VEHICLE", "TIMING"), 0);
  car.instance.ClearProbeHits(InstanceProbeTable::kAllProbes);
  EXPECT_EQ(car.instance.TestProbes(&line, Instance::kTestTriangles), 0);
  EXPECT_EQ(ProbeHitCount(), 2);
  ASSERT_EQ(g_met.size(), 2u);
  EXPECT_STREQ(g_met[0].what, "response");
  EXPECT_STREQ(g_met[1].what, "actor");
  for (const Met& m : g_met) {
    EXPECT_EQ(m.acting, &car.instance);
    EXPECT_EQ(m.met, &line);
    EXPECT_EQ(m.hitProbes, 2);
  }

  // Probes that miss: nothing is dispatched.
  g_met.clear();
  car.SetProbes({{{0, 0, 0}, {0, 0, -3}}});
  EXPECT_EQ(car.instance.TestProbes(&line, Instance::kTestTriangles), 0);
  EXPECT_TRUE(g_met.empty());
  registry.Clear();
}

// A long static wall's triangles are passed over in runs far from the probes: every probe
// hits the same triangle at the same point as when each triangle is tested on its own, for
// probe sets swept along the wall (finely where they come into reach of a block's end).
TEST(Probes, AWallTestedInRunsHitsWhatEveryTriangleTestedAloneHits) {
  Instance wall;
  wall.AdoptMesh(WallMesh(37));  // 74 triangles: four whole runs and a part
  Mesh& mesh = *wall.FirstMesh();
  ASSERT_EQ(mesh.triangleRuns.size(), 5u);
  const std::vector<MeshTriangleRun> runs = mesh.triangleRuns;

  struct Hit {
    int flags;
    int triangle;
    Vec3f point;
    bool operator==(const Hit&) const = default;
  };
  const auto probe = [&](float x, float y) {
    Prober car({x, y, 8.5f}, {0, 0, 0}, {0, 0, 3});
    car.SetProbes({{{0, 0, 0}, {0, 0, 3}}, {{1.5f, 0.5f, 0}, {1.5f, 0.5f, 2}}, {{-2.5f, 1, 0.5f}, {-2.5f, 1, 4}}});
    car.instance.TestProbes(&wall, Instance::kTestTriangles);
    std::vector<Hit> hits;
    for (int n = 0; n < 3; ++n) hits.push_back({static_cast<int>(car.At(n).flags), car.At(n).hit.triangle, car.At(n).hit.point});
    hits.push_back({ProbeHitCount(), 0, {}});
    return hits;
  };
  std::vector<float> xs;
  for (float x = -12.0f; x < 125.0f; x += 0.25f) xs.push_back(x);
  for (float x = 36.0f; x < 52.0f; x += 0.01f) xs.push_back(x);  // where two blocks come into reach
  int hitting = 0;
  for (float x : xs) {
    for (float y : {-1.0f, 0.5f, 3.5f}) {
      mesh.triangleRuns = runs;
      const std::vector<Hit> inRuns = probe(x, y);
      mesh.triangleRuns.clear();  // no runs: every triangle is tested
      const std::vector<Hit> alone = probe(x, y);
      ASSERT_EQ(inRuns, alone) << x << ", " << y;
      hitting += alone.back().flags > 0;
    }
  }
  EXPECT_GT(hitting, 100);  // the sweep hits the wall, not only misses it
}
