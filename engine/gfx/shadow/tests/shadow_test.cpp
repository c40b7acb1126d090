// Shadow set-up, receiver collection on synthetic triangles, merge and split, and the
// scene-without-light paths.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/light/light.h"
#include "engine/gfx/shadow/shadow.h"
#include "engine/timer/tests/fake_tick_clock.h"

namespace {

using ManualClock = FakeTickClock;

struct TestCaster : ShadowCaster {
  std::string name = "CAR";
  bool drawn = true;
  Shadow* parentShadow = nullptr;
  float radius = 1.0f;
  Vec3f centre{0.0f, 2.0f, 0.0f};
  bool visible = true;
  std::string Name() const override { return name; }
  bool IsDrawn() const override { return drawn; }
  Shadow* ParentShadow() const override { return parentShadow; }
  float Radius() const override { return radius; }
  Vec3f MeshWorldCentre() const override { return centre; }
  Vec3f CasterCentre() const override { return centre; }
  bool WasVisible() const override { return visible; }
};

struct MemoryBuffer : ShadowVertexBuffer {
  std::vector<ShadowVertex> vertices;
  bool failLock = false;
  explicit MemoryBuffer(uint32_t n) : vertices(n, ShadowVertex{-1, -1, -1, 0}) {}
  ShadowVertex* Lock() override { return failLock ? nullptr : vertices.data(); }
  void Unlock() override {}
};

struct TestMesh {
  std::vector<ReceiverVertex> vertices;
  std::vector<ReceiverTriangle> triangles;
  std::vector<Vec3f> planes;
  ReceiverMesh View() const { return {vertices, triangles, planes}; }
  // A triangle around `at` in the plane with normal `n` (n . p = n . at).
  void Add(Vec3f at, Vec3f n, uint32_t colour = 0xFFFFFFFF) {
    const Vec3f a{1.0f, 0.0f, 0.0f};
    const Vec3f b = (std::fabs(n.y) > 0.5f) ? Vec3f{0.0f, 0.0f, 1.0f} : Vec3f{0.0f, 1.0f, 0.0f};
    const uint16_t base = uint16_t(vertices.size());
    vertices.push_back({at + a * 0.3f, n, colour});
    vertices.push_back({at - a * 0.3f, n, colour});
    vertices.push_back({at + b * 0.3f, n, colour});
    planes.push_back(n);
    ReceiverTriangle t;
    t.corners[0] = base;
    t.corners[1] = uint16_t(base + 1);
    t.corners[2] = uint16_t(base + 2);
    t.plane = uint32_t(planes.size() - 1);
    t.centroid = at;
    t.radius = 0.3f;
    t.planeDistance = Dot(n, at);
    triangles.push_back(t);
  }
};

struct TestScene : ShadowScene {
  std::unique_ptr<Light> light;
  std::vector<const TestMesh*> receivers;
  std::vector<MemoryBuffer*> buffers;
  std::vector<std::pair<int, std::string>> reports;
  bool failBuffers = false;
  ShadowList list;

  TestScene() { SetLight(0.0f, -1.0f, 0.0f); }
  void SetLight(float x, float y, float z) {
    light = std::make_unique<Light>();
    light->SetDirection(x, y, z);
  }
  const Light* FirstLight() const override { return light.get(); }
  void VisitReceivers(const ::View&, const std::function<void(const ReceiverMesh&)>& visit) override {
    for (const TestMesh* m : receivers) visit(m->View());
  }
  std::unique_ptr<ShadowVertexBuffer> CreateShadowVertexBuffer(uint32_t n) override {
    if (failBuffers) return nullptr;
    auto b = std::make_unique<MemoryBuffer>(n);
    buffers.push_back(b.get());
    return b;
  }
  int ShadowTextureSize() const override { return 512; }
  void Report(int code, const std::string& text) override { reports.emplace_back(code, text); }
};

struct Fixture {
  ManualClock clock;
  TestScene scene;
  TestCaster caster;
  Shadow shadow{caster, 0, &clock};
  // One frame as the frame render runs it: aim and draw the shadow, then collect.
  void Frame() {
    shadow.PrepareTexture(scene, [](Shadow&) {});
    shadow.ClearTextureReady();
    shadow.CollectReceivers(scene);
  }
  // Sets up and collects once the refresh interval has passed.
  void InitAndCollect() {
    ASSERT_EQ(shadow.Init(scene, false), 0);
    clock.Advance(0.06);
    Frame();
  }
};

const Vec3f kUp{0.0f, 1.0f, 0.0f};
const Vec3f kDown{0.0f, -1.0f, 0.0f};

TEST(ShadowTest, InitAimsTheViewAlongTheLight) {
  Fixture f;
  ASSERT_EQ(f.shadow.Init(f.scene, false), 0);
  EXPECT_TRUE(f.shadow.IsSetUp());
  EXPECT_FALSE(f.shadow.IsChild());
  EXPECT_TRUE(f.shadow.HasVertexBuffer());
  ASSERT_EQ(f.scene.buffers.size(), 1u);
  EXPECT_EQ(f.scene.buffers[0]->vertices.size(), 1152u);
  float n = 0, fa = 0;
  f.shadow.GetView()->GetClipPlanes(&n, &fa);
  EXPECT_FLOAT_EQ(n, 9998.0f);
  EXPECT_FLOAT_EQ(fa, 10002.0f);
  // Drawing aims the eye 10000 units above the caster (light straight down).
  int draws = 0;
  EXPECT_TRUE(f.shadow.PrepareTexture(f.scene, [&](Shadow&) { ++draws; }));
  EXPECT_EQ(draws, 1);
  const Vec3f eye = f.shadow.GetView()->EyePosition();
  EXPECT_NEAR(eye.y, 10002.0f, 1e-2);
  EXPECT_TRUE(f.shadow.Flags() & shadow_flags::kTextureReady);
  // Until the frame render projects it, the texture is not drawn again.
  EXPECT_FALSE(f.shadow.PrepareTexture(f.scene, [&](Shadow&) { ++draws; }));
  EXPECT_EQ(draws, 1);
}

TEST(ShadowTest, VertexBufferFailureIsReportedAndLeavesTheShadowUnset) {
  Fixture f;
  f.scene.failBuffers = true;
  EXPECT_EQ(f.shadow.Init(f.scene, false), -1);
  EXPECT_FALSE(f.shadow.IsSetUp());
  ASSERT_FALSE(f.scene.reports.empty());
  EXPECT_EQ(f.scene.reports.back().first, -1);
  EXPECT_EQ(f.scene.reports.back().second, "Error creating shadow vertex buffer for instance CAR");
  f.shadow.CollectReceivers(f.scene);  // no crash, nothing collected
  EXPECT_EQ(f.shadow.ReceiverVertexCount(), 0);
}

TEST(ShadowTest, ReceiverTests) {
  struct Case {
    const char* what;
    Vec3f at;
    Vec3f normal;
    float planeDistanceShift;  // added to the triangle's plane term
    bool taken;
  };
  // Caster centre (0, 2, 0), radius 1: reach 5 + 0.3.
  const Case cases[] = {
      {"floor below, facing the light", {0, 0, 0}, kUp, 0.0f, true},
      {"ceiling above, facing away", {0, 4, 0}, kDown, 0.0f, false},
      {"floor at the reach's edge", {5.2f, 2.0f - 0.0f, 0}, kUp, -2.0f, true},
      {"floor beyond the reach", {5.4f, 0, 0}, kUp, 0.0f, false},
      {"side test tie: caster on the plane", {0, 2, 3}, kUp, 0.0f, false},
      {"caster behind the triangle", {0, 3, 0}, kUp, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    TestMesh m;
    m.Add(c.at, c.normal);
    m.triangles[0].planeDistance += c.planeDistanceShift;
    f.scene.receivers = {&m};
    f.InitAndCollect();
    EXPECT_EQ(f.shadow.ReceiverTriangles().size(), c.taken ? 1u : 0u);
    EXPECT_EQ(f.shadow.ReceiverVertexCount(), c.taken ? 3 : 0);
  }
}

TEST(ShadowTest, FacingIsMeasuredFromTheStoredPosition) {
  // A wall lit from the side: its normal points towards the light's source. The facing
  // test measures from the view's stored position (the eye negated); measured from the
  // real eye every answer would be inverted.
  Fixture f;
  f.scene.SetLight(1.0f, 0.0f, 0.0f);  // light travelling +x, source at -x
  f.caster.centre = {0.0f, 0.0f, 0.0f};
  TestMesh m;
  m.Add({2.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f});  // wall behind the caster, facing the light
  m.Add({-2.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}); // fails the side test
  f.scene.receivers = {&m};
  f.InitAndCollect();
  ASSERT_EQ(f.shadow.ReceiverTriangles().size(), 1u);
  EXPECT_EQ(f.shadow.ReceiverTriangles()[0].triangle, &m.triangles[0]);
}

TEST(ShadowTest, VerticesAreLiftedAlongTheirNormalsInIndexOrder) {
  Fixture f;
  TestMesh m;
  m.Add({0, 0, 0}, kUp, 0x80112233);
  std::swap(m.triangles[0].corners[0], m.triangles[0].corners[2]);
  f.scene.receivers = {&m};
  f.InitAndCollect();
  ASSERT_EQ(f.shadow.ReceiverVertexCount(), 3);
  const auto& out = f.scene.buffers[0]->vertices;
  const uint16_t order[3] = {2, 1, 0};
  for (int i = 0; i < 3; ++i) {
    const ReceiverVertex& v = m.vertices[order[i]];
    EXPECT_FLOAT_EQ(out[i].x, v.position.x);
    EXPECT_FLOAT_EQ(out[i].y, 0.05f);
    EXPECT_FLOAT_EQ(out[i].z, v.position.z);
    EXPECT_EQ(out[i].colour, 0x80112233u);
  }
}

TEST(ShadowTest, CollectionStopsAt383Triangles) {
  Fixture f;
  f.caster.radius = 10.0f;
  TestMesh a, b;
  for (int i = 0; i < 300; ++i) a.Add({float(i % 20) - 10.0f, 0, float(i / 20) - 7.0f}, kUp);
  for (int i = 0; i < 200; ++i) b.Add({float(i % 20) - 10.0f, 0.5f, float(i / 20) - 5.0f}, kUp);
  f.scene.receivers = {&a, &b};
  f.InitAndCollect();
  EXPECT_EQ(f.shadow.ReceiverTriangles().size(), 383u);
  EXPECT_EQ(f.shadow.ReceiverVertexCount(), 1149);
  // Meshes are walked in order: all of the first, then the start of the second.
  EXPECT_EQ(f.shadow.ReceiverTriangles()[300].triangle, &b.triangles[0]);
}

TEST(ShadowTest, BadIndicesInAReceiverArePassedOver) {
  Fixture f;
  TestMesh m;
  m.Add({0, 0, 0}, kUp);
  m.Add({1, 0, 0}, kUp);
  m.Add({-1, 0, 0}, kUp);
  m.triangles[0].corners[1] = 999;
  m.triangles[1].plane = 7;
  f.scene.receivers = {&m};
  f.InitAndCollect();
  ASSERT_EQ(f.shadow.ReceiverTriangles().size(), 1u);
  EXPECT_EQ(f.shadow.ReceiverTriangles()[0].triangle, &m.triangles[2]);
}

TEST(ShadowTest, RefreshWaitsForTheInterval) {
  Fixture f;
  TestMesh near, far;
  near.Add({0, 0, 0}, kUp);
  far.Add({50, 0, 0}, kUp);
  f.scene.receivers = {&near, &far};
  ASSERT_EQ(f.shadow.Init(f.scene, false), 0);
  f.Frame();  // the first frame collects however soon after the set-up it comes
  ASSERT_EQ(f.shadow.ReceiverTriangles().size(), 1u);
  EXPECT_EQ(f.shadow.ReceiverTriangles()[0].triangle, &near.triangles[0]);
  f.caster.centre = {50, 2, 0};  // the next collection waits the interval
  f.clock.Advance(0.049);
  f.Frame();
  EXPECT_EQ(f.shadow.ReceiverTriangles()[0].triangle, &near.triangles[0]);
  f.caster.centre = {0, 2, 0};
  f.clock.Advance(0.002);
  f.Frame();
  ASSERT_EQ(f.shadow.ReceiverTriangles().size(), 1u);
  EXPECT_EQ(f.shadow.ReceiverTriangles()[0].triangle, &near.triangles[0]);

  f.caster.centre = {50, 2, 0};  // moved within the interval: the old triangles stay
  f.clock.Advance(0.04);
  f.Frame();
  EXPECT_EQ(f.shadow.ReceiverTriangles()[0].triangle, &near.triangles[0]);
  f.clock.Advance(0.011);
  f.Frame();
  ASSERT_EQ(f.shadow.ReceiverTriangles().size(), 1u);
  EXPECT_EQ(f.shadow.ReceiverTriangles()[0].triangle, &far.triangles[0]);
}

TEST(ShadowTest, NothingIsCollectedForHiddenCastersChildrenOrAFailedLock) {
  TestMesh m;
  m.Add({0, 0, 0}, kUp);
  {
    Fixture f;
    f.scene.receivers = {&m};
    f.caster.drawn = false;
    f.InitAndCollect();
    EXPECT_EQ(f.shadow.ReceiverVertexCount(), 0);
  }
  {
    Fixture f;
    f.scene.receivers = {&m};
    ASSERT_EQ(f.shadow.Init(f.scene, false), 0);
    f.scene.buffers[0]->failLock = true;
    f.clock.Advance(0.06);
    f.Frame();
    EXPECT_EQ(f.shadow.ReceiverVertexCount(), 0);
    EXPECT_TRUE(f.shadow.ReceiverTriangles().empty());
  }
}

// A scene of shadows for the list tests: all top-level to begin with.
struct Family {
  ManualClock clock;
  TestScene scene;
  TestCaster casters[4];
  std::vector<std::unique_ptr<Shadow>> shadows;
  Family() {
    for (int i = 0; i < 4; ++i) {
      casters[i].name = "PART" + std::to_string(i);
      shadows.push_back(std::make_unique<Shadow>(casters[i], 0, &clock));
      shadows.back()->Init(scene, false);
      scene.list.Append(shadows.back().get());
    }
  }
  Shadow& S(int i) { return *shadows[i]; }
  std::vector<Shadow*> Listed() const { return scene.list.Entries(); }
};

TEST(ShadowTest, MergeAndSplitKeepTheSceneListRight) {
  Family fam;
  // The first entry of the list merges under the third.
  fam.S(2).MergeChild(fam.S(0), &fam.scene.list);
  EXPECT_EQ(fam.Listed(), (std::vector<Shadow*>{&fam.S(1), &fam.S(2), &fam.S(3)}));
  EXPECT_TRUE(fam.S(0).IsChild());
  fam.S(2).MergeChild(fam.S(3), &fam.scene.list);  // last entry
  EXPECT_EQ(fam.Listed(), (std::vector<Shadow*>{&fam.S(1), &fam.S(2)}));
  EXPECT_EQ(fam.S(2).FirstChild(), &fam.S(0));
  EXPECT_EQ(fam.S(0).NextSibling(), &fam.S(3));
  EXPECT_EQ(fam.S(3).PreviousSibling(), &fam.S(0));

  // Splitting the first child moves the first-child link.
  fam.S(2).SplitChild(fam.S(0), &fam.scene.list);
  EXPECT_EQ(fam.S(2).FirstChild(), &fam.S(3));
  EXPECT_EQ(fam.S(3).PreviousSibling(), nullptr);
  EXPECT_FALSE(fam.S(0).IsChild());
  EXPECT_EQ(fam.Listed(), (std::vector<Shadow*>{&fam.S(1), &fam.S(2), &fam.S(0)}));
  EXPECT_EQ(fam.scene.list.Count(), 3u);

  // Re-merging a child of one shadow under another unlinks it from the first.
  fam.S(1).MergeChild(fam.S(3), &fam.scene.list);
  EXPECT_EQ(fam.S(2).FirstChild(), nullptr);
  EXPECT_EQ(fam.S(1).FirstChild(), &fam.S(3));
  EXPECT_EQ(fam.scene.list.Count(), 3u);

  // Merged children draw after their parent into its target.
  std::vector<Shadow*> drawn;
  fam.S(1).PrepareTexture(fam.scene, [&](Shadow& s) { drawn.push_back(&s); });
  EXPECT_EQ(drawn, (std::vector<Shadow*>{&fam.S(1), &fam.S(3)}));

  // A split without a current scene only unlinks.
  fam.S(1).SplitChild(fam.S(3), nullptr);
  EXPECT_EQ(fam.scene.list.Count(), 3u);
  EXPECT_FALSE(fam.S(3).IsChild());
}

TEST(ShadowTest, AShadowCreatedAsAChildHasNoBufferAndDrawsNothingAfterASplit) {
  ManualClock clock;
  TestScene scene;
  TestCaster parentCaster, childCaster;
  Shadow parent(parentCaster, 0, &clock);
  ASSERT_EQ(parent.Init(scene, false), 0);
  scene.list.Append(&parent);
  childCaster.parentShadow = &parent;
  Shadow child(childCaster, 0, &clock);
  ASSERT_EQ(child.Init(scene, false), 0);
  parent.MergeChild(child, &scene.list);
  EXPECT_TRUE(child.IsChild());
  EXPECT_FALSE(child.HasVertexBuffer());
  parent.SplitChild(child, &scene.list);
  EXPECT_EQ(scene.list.Count(), 2u);
  int draws = 0;
  EXPECT_FALSE(child.PrepareTexture(scene, [&](Shadow&) { ++draws; }));
  EXPECT_EQ(draws, 0);
  clock.Advance(0.1);
  child.CollectReceivers(scene);
  EXPECT_EQ(child.ReceiverVertexCount(), 0);
}

TEST(ShadowTest, WithoutALightNothingIsDrawnOrCollected) {
  TestMesh m;
  m.Add({0, 0, 0}, kUp);
  // Set up without a light, through merge, split, render and collection.
  {
    Family fam;
    fam.scene.light.reset();
    Fixture f;
    f.scene.light.reset();
    f.scene.receivers = {&m};
    EXPECT_EQ(f.shadow.Init(f.scene, false), 0);  // the scene still loads
    EXPECT_FALSE(f.shadow.IsSetUp());
    EXPECT_EQ(f.shadow.GetView(), nullptr);
    ASSERT_EQ(f.scene.reports.size(), 1u);
    EXPECT_EQ(f.scene.reports[0].first, 0);
    f.clock.Advance(0.1);
    f.shadow.CollectReceivers(f.scene);
    int draws = 0;
    EXPECT_FALSE(f.shadow.PrepareTexture(f.scene, [&](Shadow&) { ++draws; }));
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(f.shadow.ReceiverVertexCount(), 0);

    // Merging and splitting an unset shadow keeps the list and does not crash.
    fam.S(0).MergeChild(f.shadow, &fam.scene.list);
    fam.S(0).SplitChild(f.shadow, &fam.scene.list);
    EXPECT_TRUE(fam.scene.list.Contains(&f.shadow));
    EXPECT_FALSE(f.shadow.PrepareTexture(f.scene, [&](Shadow&) { ++draws; }));
    f.shadow.CollectReceivers(f.scene);
    EXPECT_EQ(draws, 0);

    // A light arriving later: set up at the first render that has one.
    f.scene.SetLight(0.0f, -1.0f, 0.0f);
    EXPECT_TRUE(f.shadow.PrepareTexture(f.scene, [&](Shadow&) { ++draws; }));
    EXPECT_TRUE(f.shadow.IsSetUp());
    EXPECT_EQ(draws, 1);
    f.shadow.ClearTextureReady();
    f.clock.Advance(0.1);
    f.shadow.CollectReceivers(f.scene);
    EXPECT_EQ(f.shadow.ReceiverVertexCount(), 3);
  }
  // The light going away after set-up: skipped, with one note however many frames.
  {
    Fixture f;
    ASSERT_EQ(f.shadow.Init(f.scene, false), 0);
    f.scene.light.reset();
    int draws = 0;
    for (int i = 0; i < 3; ++i)
      EXPECT_FALSE(f.shadow.PrepareTexture(f.scene, [&](Shadow&) { ++draws; }));
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(f.scene.reports.size(), 1u);
  }
}

}  // namespace
