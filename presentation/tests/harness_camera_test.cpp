// The camera manager in the headless race harness on the demo installation: the camera
// keys injected through the input layer change the current camera and the viewed car as
// the key table says, and each frame's listener is the main view's pose.
#include <gtest/gtest.h>

#include <string>

#include "audio/audio_listener.h"
#include "engine/gfx/view/view.h"
#include "engine/util/ascii.h"
#include "presentation/camera_manager.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

std::string Name(const CameraDef* c) { return c != nullptr ? c->GetName() : "(none)"; }
bool In(const CameraDef* c, const char* group) { return c != nullptr && AsciiEqualNoCase(c->GetGroup().c_str(), group); }

TEST(HarnessCameras, KeysSwitchCamerasAndCarsAndTheListenerFollows) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1, 1, 1}}));
  CameraManager& cams = GetCameraManager();
  ASSERT_NE(cams.GetMainView(), nullptr);
  ASSERT_NE(cams.FindCamera("Swingman"), nullptr);
  h.RunFrames(2);

  // One key per step, then a frame for the key to go up again.
  auto press = [&h](int key) {
    h.RunFrames(1, [key](RaceHarness& game) {
      game.PressKey(key);
      return RaceHarness::kGoOn;
    });
    h.RunFrames(2);
  };
  press(CameraManager::kKeyHome);
  EXPECT_TRUE(In(cams.GetCurrentCamera(), "Onboard")) << Name(cams.GetCurrentCamera());
  const CameraDef* first = cams.GetCurrentCamera();
  press(CameraManager::kKeyHome);
  EXPECT_TRUE(In(cams.GetCurrentCamera(), "Onboard"));
  EXPECT_NE(cams.GetCurrentCamera(), first);
  press(CameraManager::kKeyEnd);
  EXPECT_EQ(cams.GetCurrentCamera(), first);
  press(CameraManager::kKeyPageUp);
  EXPECT_TRUE(In(cams.GetCurrentCamera(), "Trackside")) << Name(cams.GetCurrentCamera());
  EXPECT_EQ(cams.GetMode(), CameraManager::kModeTrackside);
  press(CameraManager::kKeyPageDown);
  EXPECT_EQ(Name(cams.GetCurrentCamera()), "Swingman");
  EXPECT_EQ(cams.GetMode(), CameraManager::kModePlayer);
  press(CameraManager::kKeyInsert);
  EXPECT_TRUE(In(cams.GetCurrentCamera(), "Drivable")) << Name(cams.GetCurrentCamera());
  press(CameraManager::kKeyPageDown);
  press(CameraManager::kKeyDelete);  // back to the "Drivable" camera left
  EXPECT_TRUE(In(cams.GetCurrentCamera(), "Drivable")) << Name(cams.GetCurrentCamera());

  // Keypad minus and plus move the viewed car; keypad Enter brings the player's back.
  DynMan& dyn = GetDynMan();
  press(CameraManager::kKeyPageDown);
  const int player = dyn.GetPlayerIndex();
  EXPECT_EQ(dyn.GetViewedIndex(), player);
  press(CameraManager::kKeyPadMinus);
  EXPECT_NE(dyn.GetViewedIndex(), player);
  press(CameraManager::kKeyPadEnter);
  EXPECT_EQ(dyn.GetViewedIndex(), player);

  // Every frame's listener sits at the main view's eye, facing away from its forward.
  for (int i = 0; i < 5; ++i) {
    h.RunFrames(1);
    const AudioListener::State& l = GetAudioListener().GetState();
    const View* main = cams.GetMainView();
    const Mat4f& m = main->ViewMatrix();
    EXPECT_EQ(l.position, main->EyePosition());
    EXPECT_EQ(l.forward, (Vec3f{-m(0, 2), -m(1, 2), -m(2, 2)}));
  }
  h.EndSession();
  h.Finish();
}

}  // namespace
