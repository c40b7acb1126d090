// The player's full-model car in the headless harness on the demo oval: its effects pass shows
// the full model's own tyre smoke and skids when it slides, and in the wet its wheels and body
// throw spray; none of it draws from the simulation stream, so drawing effects never changes
// the race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dynamics/hdvehicle.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "presentation/weather.h"
#include "shell/random.h"
#include "tests/harness/particles_born.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/car_emitters.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::BornSince;
using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

// The full model on the front straight at lap distance s, heading along the track turned by
// `yaw` towards the infield, moving at `velocity` (world).
void PlaceFullModel(const track::TrackDescription& track, double s, double yaw, const Vec3d& velocity) {
  HDVehicle& model = GetHDVehicle();
  const Vec3d ahead = track.Heading(s), left = track.Left(s), up{0.0, 1.0, 0.0};
  const Vec3d forward = ahead * std::cos(yaw) + left * std::sin(yaw);
  const Vec3d back = forward * -1.0;
  Mat3d o;
  o.SetColumn(0, Cross(up, back));
  o.SetColumn(1, up);
  o.SetColumn(2, back);
  model.StopMotion();
  model.Teleport(track.SurfacePoint(s, 0.0) + up * (model.GetCentreOfGravity().y + 0.02), o);
  model.SetVelocity(velocity);  // the wheels rolling at the car's forward speed
}

TEST(HarnessFullModelEffects, SlidingSmokesTheWetSpraysAndNeitherDrawsFromTheSimulation) {
  HarnessOptions options;
  options.frameStep = 1.0 / 40.0;
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  GetPlayerFile().graphics.specialFX.Set(SpecialFX::kMaxDetail);
  SessionPlan plan{{kModeFullModel}};
  plan.sessionPhase = 5;
  ASSERT_TRUE(h.BeginSession(plan));
  VehicleSlot& slot = *GetDynMan().GetSlot(0);
  Vehicle& car = slot.GetVehicle();
  ASSERT_EQ(car.GetControlMode(), kModeFullModel);
  ASSERT_TRUE(GetHDVehicle().IsBuilt());
  SpecialFX& fx = GetSpecialFX();
  const track::TrackDescription track;
  const double s = 60.0;
  const CarEmitters* records = GetCarEmitters(car.OwnerId());
  ASSERT_NE(records, nullptr);

  struct Case {
    const char* name;
    float wetness;
    double yaw;       // the car turned from its travel (a slide)
    int smoke, spray;  // particles wanted: 1 some, 0 none, -1 either
  };
  const Case cases[] = {
      {"sliding sideways in the dry", 0.0f, 1.2, 1, 0},
      {"running straight in the wet", 0.8f, 0.0, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double start = fx.Context().Now();
    const long bodySprays = records->bodySprays;
    bool placed = false, surfaceCalls = false, wetWheelsSkid = false, drew = false;
    h.RunFrames(30, [&](RaceHarness&) {
      GetWeather().SetWetness(c.wetness, c.wetness);
      if (!placed) {
        PlaceFullModel(track, s, c.yaw, track.Heading(s) * 30.0);
        placed = true;
        return RaceHarness::kGoOn;
      }
      // An extra effects pass between frames: it must leave the simulation stream alone.
      const uint32_t index = GetSimulationRandom().GetIndex();
      car.UpdateEffects();
      drew = true;
      EXPECT_EQ(GetSimulationRandom().GetIndex(), index);
      for (const Vehicle::EffectCall& e : car.GetEffectCalls()) surfaceCalls = surfaceCalls || e.kind == Vehicle::kEffectSurface;
      const VehicleGraphics::VisualState& v = car.GetGraphics().GetVisualState();
      for (int w = 0; w < 4; ++w) wetWheelsSkid = wetWheelsSkid || (c.wetness > 0.0f && v.wheelValue[w][1] > 0.0f);
      return RaceHarness::kGoOn;
    });
    EXPECT_TRUE(drew);
    EXPECT_TRUE(surfaceCalls) << "the full model's wheels stand on the track";
    EXPECT_FALSE(wetWheelsSkid) << "a spraying wheel leaves no skid";
    const int smoke = BornSince(reaction_kind::kTireSmoke, start), spray = BornSince(reaction_kind::kSpray, start);
    if (c.smoke == 1) {
      EXPECT_GT(smoke, 0);
    } else if (c.smoke == 0) {
      EXPECT_EQ(smoke, 0);
    }
    if (c.spray != 0) {
      EXPECT_GT(spray, 0);
      EXPECT_GT(records->bodySprays, bodySprays) << "the body throws spray too";
    } else {
      EXPECT_EQ(spray, 0);
      EXPECT_EQ(records->bodySprays, bodySprays);
    }
  }
  GetWeather().SetWetness(0.0f, 0.0f);
  h.EndSession();
  h.Finish();
}

}  // namespace
