// The camera manager on the demo installation: the generated track cameras load behind
// the user's "Cams.cam", the scene has its inactive REARVIEW (a child of MAINVIEW), and the camera keys reach
// the cameras through the running game's context.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "engine/util/ascii.h"
#include "presentation/camera_manager.h"
#include "shell/config.h"
#include "shell/tests/vidman_test_fixture.h"

namespace {

class CameraManagerDemoTest : public VidManTest {
 protected:
  void SetUp() override {
    VidManTest::SetUp();
    UseScene(std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn");
    ASSERT_EQ(vid().Enter(), 0);
    ASSERT_EQ(vid().Init(), 0) << EngineCore::LastErrorText();
  }
  void TearDown() override {
    GetCameraManager().Post();
    GetConfig().SetSaveDir("");
    vid().Post();
    VidManTest::TearDown();
  }
};

TEST_F(CameraManagerDemoTest, UserCamerasComeFirstThenTheTracksOwn) {
  Scene* scene = vid().GetTrackScene();
  View* rear = scene->FindView(CameraManager::kRearViewName);
  ASSERT_NE(rear, nullptr);
  EXPECT_FALSE(rear->IsActive());
  // The mirror's view is the main view's child, so the whole screen is the viewport again
  // once the scene is drawn (what is drawn over it is not cut to the mirror).
  View* main = scene->FindView(CameraManager::kMainViewName);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->FirstChild(), rear);

  std::ofstream(scratch_.File("Cams.cam")) << "qelCam=\"MyCam\"\n{\nType=World\nGroup=Trackside\n}\n";
  GetConfig().SetSaveDir((scratch_.path + "/").c_str());
  CameraManager& cams = GetCameraManager();
  cams.Init();
  ASSERT_GT(cams.GetCameraCount(), 1);
  EXPECT_EQ(cams.GetCamera(0)->GetName(), "MyCam");
  EXPECT_NE(cams.FindCamera("Swingman"), nullptr);
  int trackside = 0;
  for (CameraDef* c : cams.GetCameras()) trackside += AsciiEqualNoCase(c->GetGroup().c_str(), "Trackside") ? 1 : 0;
  EXPECT_GE(trackside, 3);
  EXPECT_TRUE(cams.GetMainView()->IsActive());
}

}  // namespace
