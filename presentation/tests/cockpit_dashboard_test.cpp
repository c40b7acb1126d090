// The demo car's dashboard as the cockpit instruments find it in the track scene once the
// player's car is loaded: the gauge textures, the read-out and the LCD's faces, the timing
// LCD and the lights by name; a computer car brings no dashboard.
#include <gtest/gtest.h>

#include "presentation/cockpit.h"
#include "presentation/cockpit_context.h"
#include "presentation/cockpit_gauge.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "vehicles/dynman.h"

namespace {

double ClockZero() { return 0.0; }

TEST(CockpitDashboard, ThePlayersDemoCarHoldsEveryInstrument) {
  VehicleGraphicsDemoScene demo;
  ASSERT_TRUE(demo.ok) << EngineCore::LastErrorText();
  CockpitContext& ctx = GameCockpitContext();

  // A computer car alone: none of the instruments is in the scene.
  VehicleGraphicsDemoScene::LoadCar(1, ClockZero);
  EXPECT_LT(ctx.FindSceneTexture(kGaugeScales[0].cockpitTexture), 0);
  EXPECT_LT(ctx.FindLight(CockpitInstruments::kLightNames[0]), 0);

  VehicleGraphicsDemoScene::LoadCar(0, ClockZero);
  GetDynMan().SetViewedVehicleBySlot(0);
  // The needle from the car's own graphics archive.
  EXPECT_GE(ctx.LoadNeedle(CockpitInstruments::kNeedle), 0);
  for (const GaugeScale& gauge : kGaugeScales) EXPECT_GE(ctx.FindSceneTexture(gauge.cockpitTexture), 0) << gauge.cockpitTexture;
  EXPECT_GE(ctx.FindSceneTexture(CockpitInstruments::kReadout), 0);
  for (const char* face : CockpitInstruments::kLcdFaces) {
    const int texture = ctx.FindSceneTexture(face);
    ASSERT_GE(texture, 0) << face;
    EXPECT_GE(ctx.CreateRenderTarget(texture), 0) << face;
  }
  for (const char* light : CockpitInstruments::kLightNames) EXPECT_GE(ctx.FindLight(light), 0) << light;
  ctx.ReleaseResources();

  // The instruments load whole on it: fonts, needle, render targets.
  CockpitInstruments& instruments = GetCockpitInstruments();
  instruments.Release();
  EXPECT_EQ(instruments.Load(), 0);
  instruments.Release();
}

}  // namespace
