// The weather in the headless race harness on the demo oval: the season entry's race block
// turns to rain, the line gets wet, rain falls around the camera and the cars throw spray,
// the groove's wet alpha follows the spray level, the cars' grip follows the wetness, and
// race control is asked once for the wet-tyre yellow, every driver to pit; a wet start asks
// nothing.
#include <gtest/gtest.h>

#include <vector>

#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "presentation/terrain_ini.h"
#include "presentation/weather.h"
#include "race/steward.h"
#include "tests/harness/particles_born.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

SessionPlan WeatherRace(int setting) {
  SessionPlan plan;
  plan.modes = {1, 1, 1, 1};
  plan.sessionType = 7;
  plan.beforeInit = [setting] {
    PlayerFile& p = GetPlayerFile();
    p.raceConditions.weather[0].Set(setting);
    p.raceConditions.timeScaledWeather[0].Set(false);
    p.raceConditions.ambientTempFahr[0].Set(70);
  };
  return plan;
}

int WetTireRequests() {
  int total = 0;
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) total += dyn.GetListEntry(i)->pit.wetTireRequests;
  return total;
}

using harness::BornSince;

// Each wheel's grip without its wear: the compound's dry grip moved toward its wet grip by
// the wetness where the car runs, times the car's scale.
struct WheelGrip {
  float grip, dry, wet, scale;
};
std::vector<WheelGrip> Grips() {
  std::vector<WheelGrip> out;
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    const Vehicle& car = dyn.GetListEntry(i)->GetVehicle();
    for (int w = 0; w < 4; ++w) {
      const auto& wheel = car.GetWheel(w);
      out.push_back({wheel.grip / wheel.wear, wheel.dryGrip, wheel.wetGrip, car.GetPerformanceScale()});
    }
  }
  return out;
}

TEST(HarnessWeather, SeasonRainWetsTheLineAndBringsTheFieldInOnce) {
  harness::HarnessOptions options;
  options.frameStep = 1.0 / 30.0;
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(WeatherRace(1)));
  Weather& weather = GetWeather();
  ASSERT_GE(weather.GetForecast().size(), 2u);
  EXPECT_FLOAT_EQ(weather.GetOnPathWetness(), 0.0f);
  const int cautions = GetSteward().GetCautionRequestCount();
  h.RunSeconds(5.0);
  for (const WheelGrip& g : Grips()) EXPECT_NEAR(g.grip, g.dry * g.scale, 1e-4f * g.grip);
  EXPECT_EQ(BornSince(reaction_kind::kRain, 0.0), 0);
  EXPECT_EQ(BornSince(reaction_kind::kSpray, 0.0), 0);
  // Every block of the demo's season entry rains within two and a half minutes.
  h.RunSeconds(145.0);
  EXPECT_GT(weather.GetRain(), 0.3f);
  EXPECT_GE(weather.GetOnPathWetness(), 0.18f);
  EXPECT_GE(weather.GetOnPathWetness(), weather.GetRain());
  EXPECT_EQ(GetSteward().GetCautionRequestCount(), cautions + 1);
  EXPECT_EQ(WetTireRequests(), GetDynMan().GetVehicleCount());
  EXPECT_NEAR(GetSpecialFX().GetKindAlpha(reaction_kind::kWetGroove), weather.GetSprayLevel(), 1e-6f);
  // The rain has settled (the forecast's last point lies two minutes in): the line and the
  // rest are equally wet, and every wheel grips by that wetness.
  const float wet = weather.GetOnPathWetness();
  bool wetDiffers = false;
  for (const WheelGrip& g : Grips()) {
    EXPECT_NEAR(g.grip, (g.dry + (g.wet - g.dry) * wet) * g.scale, 1e-4f * g.grip);
    wetDiffers = wetDiffers || g.wet != g.dry;
  }
  EXPECT_TRUE(wetDiffers);
  // Drops fall around the camera and the wheels throw spray.
  const double now = GetSpecialFX().Context().Now();
  h.RunSeconds(1.0);
  EXPECT_GT(BornSince(reaction_kind::kRain, now), 0);
  EXPECT_GT(BornSince(reaction_kind::kSpray, now), 0);
  h.RunSeconds(19.0);
  EXPECT_EQ(GetSteward().GetCautionRequestCount(), cautions + 1);
  h.EndSession();

  // A race that starts in the rain throws no yellow for it.
  ASSERT_TRUE(h.BeginSession(WeatherRace(4)));
  EXPECT_NEAR(GetWeather().GetOnPathWetness(), 0.45f, 1e-4f);
  const int before = GetSteward().GetCautionRequestCount();
  h.RunSeconds(20.0);
  EXPECT_EQ(GetSteward().GetCautionRequestCount(), before);
  EXPECT_GE(GetWeather().GetOnPathWetness(), 0.45f - 1e-4f);
  h.EndSession();
  h.Finish();
}

}  // namespace
