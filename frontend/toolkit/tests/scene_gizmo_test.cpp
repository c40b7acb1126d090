// The 3D object gizmos' shared scene on the headless front end, over small cube scenes:
// loading once for equal names and in turn for different ones, the trace of a scene that
// fails to load, unloading by Refresh and destruction, the refresh that binds again only
// without a scene, and the view the gizmo draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/gfx/view/view.h"
#include "frontend/toolkit/scene_gizmo.h"
#include "frontend/toolkit/tests/scene_gizmo_fixture.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "presentation/tests/error_capture.h"

namespace {

// A 3D object gizmo that counts its loads and refreshes.
class CountingSceneGizmo : public Generic_3DObjectGizmo {
 public:
  void OnSceneLoaded() override { ++loads; }
  bool Refresh() override {
    ++refreshes;
    return Generic_3DObjectGizmo::Refresh();
  }
  int loads = 0;
  int refreshes = 0;
};

// Two cube scenes "Red.scn" and "Blue.scn" in the installation, and a page "SCENES" whose
// gizmos the manager's frames update and draw.
class SceneGizmos : public WidgetFixture {
 protected:
  void SetUp() override {
    // Scenes keep their buffers on the engine's own device: a recording one here, while the
    // front end draws on the fixture's.
    ASSERT_EQ(EngineCore::BuildAdapterList(0), 1);
    ASSERT_EQ(EngineCore::SelectDisplayMode(0, 800, 600, 7, 60, 1, 0), 0);
    TextureDevice::Global().Attach(&fe_.Graphics().device);
    View::SetScreenSize(800, 600);
    fe_.Put("Cube.mts", scene_gizmo_test::LitCubeMesh(1.0f));
    for (const char* name : {"Red.scn", "Blue.scn"}) {
      const std::string text = scene_gizmo_test::LitCubeScene("Cube.mts", 6.0f);
      fe_.Put(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    manager_ = &fe_.MakeManager<TestScreenManager>();
    page_ = AddFullScreenPage(*manager_, "SCENES");
    layer_ = page_->GetLayer();
    page_->SetSurface(manager_->CreateSurface("SCENESBACK", 16, 16), false);
    ASSERT_EQ(manager_->GoToPage("SCENES", false), 1);
    SetFrontEndExitCode(kFrontEndExitRunning);
  }
  void TearDown() override {
    fe_.DestroyManager();
    Generic_3DObjectGizmo::ResetSharedScene();
    SetFrontEndExitCode(savedExitCode_);
    EngineCore::ReleaseDevice();
    WidgetFixture::TearDown();
  }
  CountingSceneGizmo* Add(const char* scene) {
    auto* gizmo = new CountingSceneGizmo;
    gizmo->SetRect(100, 300, 100, 400);
    gizmo->SetCaptionText(2, scene);
    manager_->AddPageGizmo(gizmo, layer_, page_);
    gizmo->FinishLoad();
    gizmo->Bind();
    return gizmo;
  }

  Page* page_ = nullptr;
  const int savedExitCode_ = GetFrontEndExitCode();
};

TEST_F(SceneGizmos, EqualNamesLoadOnceAndDifferentNamesLoadInTurnEveryFrame) {
  CountingSceneGizmo* a = Add("Red.scn");
  CountingSceneGizmo* b = Add("Red.scn");
  fe_.Step(3);
  EXPECT_EQ(a->loads + b->loads, 1);
  ASSERT_NE(Generic_3DObjectGizmo::SharedScene(), nullptr);
  EXPECT_EQ(EngineCore::Scenes().size(), 1u);

  b->SetCaptionText(2, "Blue.scn");
  for (int frame = 1; frame <= 3; ++frame) {
    fe_.Step();
    // The first frame's name is a's own already; from then on each loads in turn.
    EXPECT_EQ(a->loads, frame) << "frame " << frame;
    EXPECT_EQ(b->loads, frame) << "frame " << frame;
    EXPECT_EQ(EngineCore::Scenes().size(), 1u) << "each load lets the other's scene go first";
    EXPECT_EQ(Generic_3DObjectGizmo::SharedSceneName(), "Blue.scn") << "the later gizmo's scene stays";
  }
}

TEST_F(SceneGizmos, AMissingSceneIsTracedOncePerAttemptAndLeavesNoScene) {
  ErrorCapture errors;
  CountingSceneGizmo* gizmo = Add("Red.scn");
  fe_.Step();
  ASSERT_NE(Generic_3DObjectGizmo::SharedScene(), nullptr);
  gizmo->SetCaptionText(2, "Nowhere.scn");
  fe_.Step(3);
  EXPECT_EQ(Generic_3DObjectGizmo::SharedScene(), nullptr);
  EXPECT_TRUE(EngineCore::Scenes().empty());
  EXPECT_EQ(gizmo->GetView(), nullptr);
  EXPECT_EQ(errors.Lines(), 1) << errors.Text();
  EXPECT_NE(errors.Text().find("TOLK error loading scene file Nowhere.scn: Could not locate"), std::string::npos)
      << errors.Text();
  gizmo->SetCaptionText(2, "Elsewhere.scn");
  fe_.Step();
  EXPECT_EQ(errors.Lines(), 2) << errors.Text();
  // An empty name is no attempt.
  gizmo->SetCaptionText(2, "");
  fe_.Step();
  EXPECT_EQ(errors.Lines(), 2);
  EXPECT_FALSE(gizmo->LoadScene());
}

TEST_F(SceneGizmos, RefreshAndDestructionUnloadTheSharedScene) {
  CountingSceneGizmo* gizmo = Add("Red.scn");
  fe_.Step();
  ASSERT_NE(gizmo->GetView(), nullptr);
  EXPECT_TRUE(gizmo->Refresh());
  EXPECT_EQ(Generic_3DObjectGizmo::SharedScene(), nullptr);
  EXPECT_TRUE(EngineCore::Scenes().empty());
  EXPECT_EQ(gizmo->GetView(), nullptr);
  EXPECT_FALSE(gizmo->LoadScene());
  ASSERT_EQ(EngineCore::Scenes().size(), 1u);
  fe_.DestroyManager();
  EXPECT_EQ(Generic_3DObjectGizmo::SharedScene(), nullptr);
  EXPECT_TRUE(EngineCore::Scenes().empty());
}

// A gizmo outside any manager has nobody to refresh: loading another scene still lets the
// old one go, so the engine never keeps a scene that nothing holds.
TEST_F(SceneGizmos, ALoadWithoutARefreshListStillReplacesTheScene) {
  Generic_3DObjectGizmo loose;
  for (const char* name : {"Red.scn", "Blue.scn", "Red.scn"}) {
    loose.SetCaptionText(2, name);
    loose.OnFrame();
    EXPECT_EQ(EngineCore::Scenes().size(), 1u) << name;
    EXPECT_EQ(EngineCore::Scenes().front(), Generic_3DObjectGizmo::SharedScene()) << name;
  }
}

TEST_F(SceneGizmos, OnRefreshBindsAgainOnlyWithoutAScene) {
  CountingSceneGizmo* watcher = Add("Red.scn");
  CountingSceneGizmo* gizmo = Add("Red.scn");
  fe_.Step();
  ASSERT_NE(Generic_3DObjectGizmo::SharedScene(), nullptr);
  watcher->refreshes = gizmo->refreshes = 0;
  gizmo->OnRefresh();
  EXPECT_EQ(watcher->refreshes + gizmo->refreshes, 0) << "a scene is loaded: nothing happens";
  EXPECT_NE(Generic_3DObjectGizmo::SharedScene(), nullptr);
  // Without a scene: every registered gizmo is refreshed, and binding again adds no entry.
  watcher->Refresh();
  watcher->refreshes = 0;
  gizmo->OnRefresh();
  EXPECT_EQ(watcher->refreshes, 1);
  EXPECT_EQ(gizmo->refreshes, 1);
  manager_->RefreshRegisteredGizmos();
  EXPECT_EQ(gizmo->refreshes, 2) << "registered once however often it binds";
}

TEST_F(SceneGizmos, TheLoadedViewIsZeroedInactiveAndDrawnOverTheWholeScreen) {
  CountingSceneGizmo* gizmo = Add("Red.scn");
  fe_.Step();
  View* view = gizmo->GetView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view, Generic_3DObjectGizmo::SharedScene()->GetFirstView());
  EXPECT_EQ(gizmo->GetCaptionText(2), "Red.scn");
  EXPECT_EQ(view->IsActive(), 0);
  float p[6];
  view->GetPlacement(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
  for (float v : p) EXPECT_EQ(v, 0.0f);
  int box[4] = {};
  gizmo->Draw(&box[0], &box[1], &box[2], &box[3]);
  EXPECT_EQ((std::vector<int>{box[0], box[1], box[2], box[3]}), (std::vector<int>{100, 300, 100, 400}));
  float f[4];
  view->GetViewportFractions(&f[0], &f[1], &f[2], &f[3]);
  EXPECT_EQ((std::vector<float>{f[0], f[1], f[2], f[3]}), (std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f}));
  // A gizmo whose view came from an older load takes the new scene's view.
  gizmo->Refresh();
  CountingSceneGizmo* other = Add("Blue.scn");
  fe_.Step();
  ASSERT_NE(other->GetView(), nullptr);
  gizmo->Draw(&box[0], &box[1], &box[2], &box[3]);
  EXPECT_EQ(gizmo->GetView(), Generic_3DObjectGizmo::SharedScene()->GetFirstView());
}

}  // namespace
