// The cockpit instruments in the headless race harness (recording device): the player's
// demo car on the full model, engine started and put in gear on its grid spot in a race. Every frame the display's update
// draws the read-out, the timing LCD and the five gauges, each in one render-target pass
// that reaches the device, and the read-out shows the car's gear and speed; the LCD's face
// follows the LCD page and is face 0 again after a restart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "dynamics/hdvehicle.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "platform/gpu/recording_device.h"
#include "player/plrfile.h"
#include "presentation/cockpit.h"
#include "presentation/display_values.h"
#include "presentation/tests/cockpit_staged_context.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

// The texture frame the LCD instance shows.
int LcdFrame() {
  Scene* scene = GetVidMan().GetTrackScene();
  Instance* lcd = scene != nullptr ? scene->FindInstance(CockpitInstruments::kLightNames[CockpitInstruments::kLightLcd])
                                   : nullptr;
  if (lcd == nullptr || lcd->FirstMesh() == nullptr || lcd->FirstMesh()->sections.empty()) return -1;
  return lcd->FirstMesh()->sections[0].textureFrame;
}

TEST(HarnessCockpit, EveryFrameDrawsTheDashboardAndTheReadoutShowsGearAndSpeed) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{0, 1}};
  plan.sessionPhase = 5;
  ASSERT_TRUE(h.BeginSession(plan));
  CockpitInstruments& instruments = GetCockpitInstruments();
  ASSERT_TRUE(instruments.IsLoaded());
  // The game's own context, watched.
  cockpit_test::StagedCockpitContext watch(false);
  instruments.SetContext(&watch);
  auto* recording = dynamic_cast<gpu::RecordingSystem*>(GraphicsDevice::Global().System());
  ASSERT_NE(recording, nullptr);
  Vehicle& car = GetDynMan().GetSlotById(0)->GetVehicle();
  HDVehicle& model = GetHDVehicle();
  ASSERT_TRUE(model.IsBuilt());
  // Away from the grid spot in first gear, changing to second after 2.5 s.
  model.SetDriverInputs(HDVehicle::DriverInputs());
  model.StartEngine(true);
  HDVehicle::DriverInputs in;
  in.gear = 1;
  in.throttle = 0.7;

  int frames = 0;
  std::set<std::string> gears;
  h.RunSeconds(5.0, [&](RaceHarness& harness) {
    if (harness.GetFrame() == 150) in.gear = 2;
    model.SetDriverInputs(in);
    // What the last frame's display update drew: the read-out written from the car as the
    // frame left it.
    if (harness.GetFrame() > 1) {
      SCOPED_TRACE(harness.GetFrame());
      ++frames;
      EXPECT_EQ(watch.passes.size(), 7u);
      // Each pass sets its texture as the target and the back buffer again after it.
      EXPECT_GE(recording->Log().Count(gpu::Op::kSetRenderTarget), 14u);
      const std::string gear = watch.TextAt(CockpitInstruments::kFontRead, 49.0f, 43.0f);
      const std::string speed = watch.TextAt(CockpitInstruments::kFontRead, 4.0f, 43.0f);
      // The car driven here: its engine and gear are the full model's.
      char expected[16];
      const int g = model.GetGear();
      if (g > 0) {
        std::snprintf(expected, sizeof(expected), "%d", g);
      } else {
        std::snprintf(expected, sizeof(expected), "%c", GearLetter(g));
      }
      EXPECT_EQ(gear, expected);
      const int shown = SpeedForDisplay(Length(car.GetVelocity()), GetPlayerFile().game.speedUnits.Get());
      std::snprintf(expected, sizeof(expected), "%.3d", shown);
      EXPECT_EQ(speed, expected);
      gears.insert(gear);
    }
    watch.ClearFrame();
    recording->Log().Clear();
    recording->Log().SetKeeping(true);
    return RaceHarness::kGoOn;
  });
  recording->Log().SetKeeping(false);
  recording->Log().Clear();
  model.ClearScriptedInputs();
  EXPECT_GT(frames, 250);
  // Neutral at first, then the gears the model engaged.
  EXPECT_TRUE(gears.count("N") && gears.count("2")) << gears.size();

  // The LCD's face follows the page; a restart shows face 0 again.
  EXPECT_EQ(LcdFrame(), 0);
  SetLcdFace(2);
  EXPECT_EQ(LcdFrame(), 1);
  SetLcdFace(1);
  EXPECT_EQ(LcdFrame(), 0);
  SetLcdFace(2);
  h.RestartSession();
  EXPECT_EQ(instruments.GetLcdFace(), 0);
  EXPECT_EQ(LcdFrame(), 0);
  instruments.SetContext(nullptr);
  h.EndSession();
}

}  // namespace
