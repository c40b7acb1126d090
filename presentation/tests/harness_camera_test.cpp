// The camera manager in the headless race harness on the demo installation: the camera
// keys injected through the input layer change the current camera and the viewed car as
// the key table says, and each frame's listener is the main view's pose.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "audio/audio_listener.h"
#include "engine/gfx/view/view.h"
#include "engine/util/ascii.h"
#include "presentation/camera_manager.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"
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

// Over a lap of the demo oval in group "Trackside", with the viewed car carried along the
// centre line: the current camera changes only on a frame where the car has left the old
// camera's activation radius, and then to the camera whose activation location is nearest;
// every trackside camera that takes part is current somewhere on the lap.
TEST(HarnessCameras, TracksideCamerasHandOverAroundTheLap) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1}}));
  CameraManager& cams = GetCameraManager();
  DynMan& dyn = GetDynMan();
  h.RunFrames(2);
  ASSERT_TRUE(cams.SelectCameraGroup("Trackside", 0));
  ASSERT_EQ(cams.GetMode(), CameraManager::kModeTrackside);
  std::vector<CameraDef*> trackside;
  for (CameraDef* c : cams.GetCameras()) {
    Vec3f at;
    if (In(c, "Trackside") && c->GetActivationLocation(&at)) trackside.push_back(c);
  }
  ASSERT_GE(trackside.size(), 2u);

  const track::TrackDescription track;
  constexpr int kSteps = 300;
  const double step = track.Length() / kSteps;
  std::set<const CameraDef*> used;
  const CameraDef* before = cams.GetCurrentCamera();
  int handovers = 0;
  for (int i = 0; i <= kSteps; ++i) {
    const double s = track.Wrap(i * step);
    const Vec3d p = track.SurfacePoint(s, 0.0);
    h.RunFrames(1, [&](RaceHarness&) {
      dyn.SetViewedVehicleByIndex(1);
      Mat3f orientation;
      dyn.GetSlot(1)->GetVehicle().Teleport(
          Vec3f(static_cast<float>(p.x), static_cast<float>(p.y) + 0.5f, static_cast<float>(p.z)), orientation);
      return RaceHarness::kGoOn;
    });
    const Vec3f car = dyn.GetSlot(1)->GetVehicle().GetGraphics().GetPosition();
    const CameraDef* now = cams.GetCurrentCamera();
    ASSERT_TRUE(In(now, "Trackside")) << Name(now);
    used.insert(now);
    if (now == before) continue;
    ++handovers;
    SCOPED_TRACE(Name(before) + " -> " + Name(now));
    Vec3f at;
    if (before->GetActivationLocation(&at)) {
      EXPECT_GT(Length(car - at), before->GetActivationRadius());
    }
    const CameraDef* nearest = nullptr;
    float best = 9999999.0f;
    for (const CameraDef* c : trackside) {
      c->GetActivationLocation(&at);
      if (Length(car - at) < best) {
        best = Length(car - at);
        nearest = c;
      }
    }
    EXPECT_EQ(now, nearest);
    before = now;
  }
  EXPECT_EQ(used.size(), trackside.size());
  EXPECT_GE(handovers, static_cast<int>(trackside.size()) - 1);
  h.EndSession();
  h.Finish();
}

}  // namespace
