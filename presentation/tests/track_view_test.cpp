// The track scene on screen through the least camera manager and Render: the camera
// manager makes "MAINVIEW" active, and only then does Render's frame draw it (its clear
// reaches the device); without a scene or after the session both do nothing.
#include <gtest/gtest.h>

#include <string>

#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "presentation/camera_manager.h"
#include "presentation/render.h"
#include "shell/tests/vidman_test_fixture.h"

namespace {

class TrackViewTest : public VidManTest {
 protected:
  void SetUp() override {
    VidManTest::SetUp();
    GetConfig().SetVideoMode(6);  // 800 x 600
    ASSERT_EQ(vid().Enter(), 0);
  }
  void TearDown() override {
    GetCameraManager().Post();
    VidManTest::TearDown();
  }
  // Clears the device received during one frame of Render.
  size_t ClearsOfOneFrame() {
    const size_t before = system_->Log().Count(gpu::Op::kClear);
    vid().BeginScene();
    GetRender().Update();
    vid().EndScene();
    return system_->Log().Count(gpu::Op::kClear) - before;
  }
};

TEST_F(TrackViewTest, TheMainViewIsDrawnOnceTheCameraManagerMadeItActive) {
  ASSERT_EQ(vid().Init(), 0) << EngineCore::LastErrorText();
  View* main = vid().GetTrackScene()->FindView(CameraManager::kMainViewName);
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->IsActive());
  EXPECT_EQ(ClearsOfOneFrame(), 0u);

  GetCameraManager().Init();
  EXPECT_EQ(GetCameraManager().GetMainView(), main);
  EXPECT_TRUE(main->IsActive());
  EXPECT_EQ(ClearsOfOneFrame(), 1u);

  GetCameraManager().Post();
  vid().Post();
  EXPECT_EQ(GetCameraManager().GetMainView(), nullptr);
  EXPECT_EQ(ClearsOfOneFrame(), 0u);
}

// A track scene without its main view could show nothing: its load fails, and the camera
// manager finds no view.
TEST_F(TrackViewTest, ASceneWithoutAMainViewIsALoadFailure) {
  UseScene(WriteScene("Other.scn", "VIEW=CHASE\n{\n  POS=(0.0,10.0,0.0)\n  CLEAR=TRUE\n}\n"));
  EXPECT_EQ(vid().Init(), 1);
  EXPECT_EQ(vid().GetTrackScene(), nullptr);
  GetCameraManager().Init();
  EXPECT_EQ(GetCameraManager().GetMainView(), nullptr);
  EXPECT_EQ(ClearsOfOneFrame(), 0u);
}

}  // namespace
