// The demo car's live dashboard on the OpenGL back end (golden image): the player's car on
// the demo oval seen from the track's "Cockpit" camera, a computer car ahead, the cockpit
// instruments loaded from the track scene and run one frame by the game's own drawing with
// a car at speed in a race: the five gauge needles, the read-out's gear, speed, place and
// lap, the timing LCD's race lines and two lit shift lights, the dashboard in its own
// colour and the mirror showing the track behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/texture/texture.h"
#include "platform/gpu/gl/gl_backend.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/cockpit.h"
#include "presentation/tests/cockpit_staged_context.h"
#include "presentation/tests/gl_camera_context.h"
#include "presentation/tests/oval_gl_scene.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"

namespace {

const char* kGolden = "presentation/tests/golden";
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kCars = 2;

double ClockZero() { return 0.0; }
int TimesPage() { return 0; }

class CockpitGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(oval_.Load(kWidth, kHeight, kCars, ClockZero)) << "no OpenGL device or demo track: "
                                                               << EngineCore::LastErrorText();
    GetDynMan().SetViewedVehicleBySlot(0);
    // The player's car on the front straight, a computer car 18 m ahead a little inside.
    const track::TrackDescription track;
    camtest::PlaceCarOnTrack(0, track, track.Wrap(-60.0), -1.0);
    camtest::PlaceCarOnTrack(1, track, track.Wrap(-42.0), 1.5);
    camCtx_.scene = oval_.demo->scene;
    camCtx_.frameTime = 1.0 / 60.0;
    camCtx_.viewed = 0;
    camCtx_.player = 0;
    // The player's cockpit: its last mesh is the mirror quad.
    camCtx_.cockpit = VehicleGraphicsDemoScene::Graphics(0).GetCockpitInstance();
    cams_.SetContext(&camCtx_);
    instruments_.Release();
    instruments_.SetContext(&staged_);
    instruments_.SetLcdPageSource(TimesPage);
  }
  void TearDown() override {
    instruments_.Release();
    instruments_.SetContext(nullptr);
    instruments_.SetLcdPageSource(nullptr);
    cams_.Post();
    cams_.SetContext(nullptr);
    oval_.Unload();
  }
  // At 94 % of the rev limit (two shift lights) in the staged race.
  void StageRaceCar() {
    CockpitCarState& car = staged_.car;
    car.present = true;
    car.revLimit = 9000.0f;
    car.rpm = 0.94f * car.revLimit;
    car.gauges.engineSpeed = car.rpm / 9.549296585513721f;
    car.gauges.waterKelvin = 365.0f;
    car.gauges.oilKelvin = 385.0f;
    car.gauges.oilKpa = 450.0f;
    car.gauges.fuelKpa = 45.0f;
    car.speed = 68.0f;
    car.fuel = 40.0f;
    car.clock = 140.25;
    ovaltest::StageRaceValues(&staged_.values);
  }

  ovaltest::OvalGlScene oval_;
  camtest::GlCameraContext camCtx_{kCars};
  CameraManager cams_;
  cockpit_test::StagedCockpitContext staged_;
  CockpitInstruments& instruments_ = GetCockpitInstruments();
};

TEST_F(CockpitGl, TheDashboardInARace) {
  // The mirror on: the rear view drawn where the cockpit's mirror stands on the screen.
  KeyValueBool& rearview = GetPlayerFile().graphics.rearview;
  const bool wasRearview = rearview.Get();
  rearview.Set(true);
  struct Restore {
    KeyValueBool& key;
    bool value;
    ~Restore() { key.Set(value); }
  } restore{rearview, wasRearview};
  cams_.Init();
  cams_.Restart();
  ASSERT_TRUE(cams_.SelectCameraByName("Cockpit"));
  for (int frame = 0; frame < 30; ++frame) cams_.Update();
  // A frame drawn, as the game draws each: the cockpit's world place, which the mirror's
  // rectangle on the screen is taken from, is the drawn one.
  DrawScene(GraphicsDevice::Global(), *oval_.demo->scene);
  cams_.Update();
  ASSERT_EQ(instruments_.Load(), 0);
  StageRaceCar();
  // A frame at lower revs first: its needles must not stay in the dials.
  const float rpm = staged_.car.rpm;
  staged_.car.rpm = 0.3f * staged_.car.revLimit;
  staged_.car.gauges.engineSpeed = staged_.car.rpm / 9.549296585513721f;
  instruments_.Update();
  staged_.car.rpm = rpm;
  staged_.car.gauges.engineSpeed = rpm / 9.549296585513721f;
  staged_.ClearFrame();
  instruments_.Update();
  // The read-out, the LCD and the five gauges, each in one pass.
  EXPECT_EQ(staged_.passes.size(), 7u);
  GraphicsDevice& device = GraphicsDevice::Global();
  DrawScene(device, *oval_.demo->scene);
  golden::Frame f;
  ASSERT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
  golden::ExpectMatches(kGolden, "cockpit_dashboard", f);
}

}  // namespace
