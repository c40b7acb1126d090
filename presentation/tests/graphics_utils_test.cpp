// The graphics utilities without a device: screen projection, instance geometry, the
// letterbox fader on an injected clock, the pointer list and part-set records.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/view/view.h"
#include "presentation/graphics_utils.h"
#include "presentation/hud_pages.h"
#include "presentation/letterbox_fader.h"
#include "presentation/part_set.h"
#include "presentation/ptr_list.h"

namespace {

TEST(ProjectToScreen, APointAheadLandsWhereTheViewPutsItBehindOrBeyondIsFalse) {
  View::SetScreenSize(640, 480);
  View view("TEST");
  view.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, false);
  view.SetClipPlanes(1.0f, 500.0f);
  view.SetPlacement(-3.0f, -1.0f, 2.0f, 0.2f, 0.1f, 0.0f);
  view.ComputeWorldPlanes();

  // A point well inside the picture agrees with the clamped projection.
  const Vec3f eye = view.EyePosition();
  // The view direction in world space: the view matrix's third column.
  const Mat4f& m = view.ViewMatrix();
  const Vec3f forward{m(0, 2), m(1, 2), m(2, 2)};
  const Vec3f ahead = eye + forward * 40.0f + Vec3f{0.5f, 0.25f, 0.0f};
  Vec2f screen;
  ASSERT_TRUE(ProjectToScreen(view, ahead, &screen));
  int cx = 0, cy = 0;
  view.ProjectPoint(ahead, &cx, &cy);
  EXPECT_EQ(static_cast<int>(screen.x), cx);
  EXPECT_EQ(static_cast<int>(screen.y), cy);

  EXPECT_FALSE(ProjectToScreen(view, eye - forward * 10.0f, &screen));   // behind the eye
  EXPECT_FALSE(ProjectToScreen(view, eye + forward * 600.0f, &screen));  // beyond the far plane
  EXPECT_TRUE(ProjectToScreen(view, eye + forward * 499.0f, &screen));
}

// A mesh of the given LOD-in distance with the vertices in one section.
Mesh* MakeMesh(float lodIn, const std::vector<Vec3f>& points) {
  auto* mesh = new Mesh();
  mesh->lodIn = lodIn;
  mesh->sections.emplace_back();
  for (const Vec3f& p : points) {
    MeshVertex v;
    v.position = p;
    mesh->sections.back().vertices.push_back(v);
  }
  return mesh;
}

TEST(InstanceGeometry, TheFinestDetailClassGivesBoundsSupportAndRadius) {
  Instance instance;
  // The coarse mesh (shown from 50 m) is larger and must be left out.
  instance.AppendMesh(MakeMesh(50.0f, {{-100, 0, 0}, {100, 0, 0}}));
  instance.AppendMesh(MakeMesh(0.0f, {{1, 2, 3}, {-2, 0.5f, 1}}));
  instance.AppendMesh(MakeMesh(0.0f, {{0, -1, 4}}));
  instance.SetPosition(10.0f, 20.0f, 30.0f);

  EXPECT_EQ(GetInstanceDetailLevel(instance), 0.0f);
  Vec3f lo, hi;
  ASSERT_TRUE(ComputeInstanceBounds(instance, &lo, &hi));
  EXPECT_EQ(lo, (Vec3f{-2, -1, 1}));
  EXPECT_EQ(hi, (Vec3f{1, 2, 4}));
  ASSERT_TRUE(ComputeInstanceWorldBounds(instance, &lo, &hi));
  EXPECT_EQ(lo, (Vec3f{8, 19, 31}));
  EXPECT_EQ(hi, (Vec3f{11, 22, 34}));

  struct Case {
    Vec3f direction, vertex;
  };
  const Case cases[] = {{{1, 0, 0}, {1, 2, 3}}, {{-1, 0, 0}, {-2, 0.5f, 1}}, {{0, 0, 1}, {0, -1, 4}},
                        {{0, -1, 0}, {0, -1, 4}}};
  for (const Case& c : cases) {
    Vec3f v;
    ASSERT_TRUE(FindSupportVertex(instance, c.direction, &v));
    EXPECT_EQ(v, c.vertex);
  }
  EXPECT_FLOAT_EQ(ComputeInstanceRadiusSquared(instance), 17.0f);  // (0, -1, 4)

  Instance empty;
  EXPECT_EQ(GetInstanceDetailLevel(empty), -1.0f);
  EXPECT_FALSE(ComputeInstanceBounds(empty, &lo, &hi));
  EXPECT_FALSE(FindSupportVertex(empty, {1, 0, 0}, &lo));
  EXPECT_EQ(ComputeInstanceRadiusSquared(empty), 0.0f);
}

TEST(InstanceGeometry, PlaneNormalFromPoints) {
  Vec3f n;
  ASSERT_EQ(PlaneNormalFromPoints({0, 0, 2}, {0, 0, 0}, {2, 0, 0}, &n), 0);
  EXPECT_EQ(n, (Vec3f{0, 1, 0}));
  EXPECT_EQ(PlaneNormalFromPoints({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, &n), -1);  // collinear
  EXPECT_EQ(PlaneNormalFromPoints({1, 1, 1}, {1, 1, 1}, {2, 0, 0}, &n), -1);
}

struct FaderTest : ::testing::Test {
  double now = 1000.0;
  std::vector<float> bars;  // y and height of each bar drawn
  LetterboxFader fader;
  void SetUp() override {
    GetHudPages().ResetForTest();
    fader.SetClock([this] { return now; });
    fader.SetBarPainter([this](float, float y, float w, float h) {
      EXPECT_EQ(w, 800.0f);
      bars.push_back(y);
      bars.push_back(h);
    });
    fader.ResetForScreen(800.0f, 600.0f);
  }
};

TEST_F(FaderTest, ClosingMovesByRealTimeAndShowsTheHudAgain) {
  fader.Open(0.0f);  // rate 1.0
  EXPECT_EQ(fader.GetRate(), 1.0f);
  now += 5.0;  // long after the reset: the first update still measures from it
  fader.Update();
  EXPECT_EQ(fader.GetValue(), 1.0f);  // never past the target
  EXPECT_TRUE(GetHudPages().IsDrivingHudShown());

  bars.clear();
  fader.Update();  // the value is out: HUD hidden once, two bars of 1.0 x 0.1 x 600
  EXPECT_FALSE(GetHudPages().IsDrivingHudShown());
  EXPECT_EQ(bars, (std::vector<float>{0.0f, 60.0f, 540.0f, 60.0f}));
  EXPECT_FLOAT_EQ(fader.GetBarFraction(), 0.1f);

  const int switches = GetHudPages().SwitchCount();
  fader.Close(0.5f);  // one update at once; nothing elapsed
  EXPECT_EQ(fader.GetValue(), 1.0f);
  now += 0.25;  // the game may be paused: real time moves the bars
  fader.Update();
  EXPECT_FLOAT_EQ(fader.GetValue(), 0.5f);
  bars.clear();
  now += 0.25;
  fader.Update();
  EXPECT_EQ(bars, (std::vector<float>{0.0f, 30.0f, 570.0f, 30.0f}));  // half out
  EXPECT_EQ(fader.GetValue(), 0.0f);
  EXPECT_EQ(GetHudPages().SwitchCount(), switches);  // hidden once only
  fader.Update();
  EXPECT_TRUE(GetHudPages().IsDrivingHudShown());
  EXPECT_FALSE(fader.IsHudHidden());
}

TEST_F(FaderTest, ResetShowsTheHudAndMeasuresTheNextUpdateFromItself) {
  fader.Open(2.0f);
  now += 1.0;
  fader.Update();
  fader.Update();
  EXPECT_FALSE(GetHudPages().IsDrivingHudShown());
  now += 100.0;
  fader.Reset();
  EXPECT_TRUE(GetHudPages().IsDrivingHudShown());
  fader.Open(2.0f);
  fader.Update();
  EXPECT_EQ(fader.GetValue(), 0.0f);
}

struct Counted {
  explicit Counted(int* c) : count(c) { ++*count; }
  ~Counted() { --*count; }
  int* count;
};

TEST(PtrList, OwnedDataIsFreedAndEntriesComeOutInAppendOrder) {
  int alive = 0;
  PtrList list;
  int borrowed = 7;
  EXPECT_FALSE(list.Append(nullptr));
  EXPECT_FALSE(list.Append(std::unique_ptr<Counted>()));
  EXPECT_EQ(list.Count(), 0);
  auto firstOwned = std::make_unique<Counted>(&alive);
  Counted* firstData = firstOwned.get();
  EXPECT_TRUE(list.Append(std::move(firstOwned)));
  EXPECT_TRUE(list.Append(&borrowed));
  EXPECT_TRUE(list.AppendWithBlocks(std::make_unique<Counted>(&alive), PtrList::Own(std::make_unique<Counted>(&alive)),
                                    PtrList::NoOwner()));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(alive, 3);

  PtrList::Owner owner = PtrList::NoOwner();
  void* first = list.RemoveCurrent(&owner);
  EXPECT_EQ(first, firstData);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(alive, 3);  // the caller holds it now
  owner.reset();
  EXPECT_EQ(alive, 2);
  EXPECT_EQ(list.RemoveCurrent(), &borrowed);
  EXPECT_EQ(list.Count(), 1);

  list.ClearBlocks();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.RemoveCurrent(), nullptr);
  EXPECT_TRUE(list.Append(&borrowed));  // the tail was fixed
  EXPECT_EQ(list.At(0), &borrowed);
}

TEST(PartSet, InitialisesWithScaleOneAndHoldsTenSponsors) {
  PartSet set;
  set.scale = 2.0f;
  set.model = "M";
  set.layerColours = {1, 2};
  set.Init();
  EXPECT_EQ(set.scale, 1.0f);
  EXPECT_TRUE(set.model.empty());
  EXPECT_TRUE(set.layerColours.empty());
  for (int i = 0; i < PartSet::kMaxSponsors; ++i) EXPECT_TRUE(set.AddSponsor("S"));
  EXPECT_FALSE(set.AddSponsor("S"));
  set.ClearLists();
  EXPECT_TRUE(set.sponsors.empty());
}

}  // namespace
