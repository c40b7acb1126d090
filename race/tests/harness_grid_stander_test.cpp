// A car that stays in its grid spot after the green (a player who never drives off) while the
// field races round it: race control calls no caution for it.
#include <gtest/gtest.h>

#include "ai/ai_db.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/race_control_plan.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using race_control_plan::RunUntil;
using race_control_plan::Slot;
using race_control_plan::Status;

constexpr int kParkedCar = 3;
// Long past the grace after the green in which no standing car counts.
constexpr float kWatchAfterGreen = 30.0f;

void HoldOnGridSpot(int id) {
  const TrackSpot spot = GetAIDatabase().GetGridSpot(Status(id).GetStartPlace());
  Vehicle& car = Slot(id).GetVehicle();
  car.Teleport(spot.position, spot.orientation);
  car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f(0.0f, 0.0f, 0.0f));
}

TEST(StewardCaution, ACarStandingInItsGridSpotSinceTheGreenIsNoIncident) {
  HarnessOptions o;
  o.frameStep = 1.0 / 20.0;
  o.seed = 5;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(20)));
  float greenAt = -1.0f;
  int cautions = 0;
  RunUntil(
      h, 240.0, [&] { return greenAt >= 0.0f && race::Now() > greenAt + kWatchAfterGreen; },
      [&](RaceHarness&) {
        HoldOnGridSpot(kParkedCar);
        if (greenAt < 0.0f && GetGame().GetSessionPhase() >= race::kPhaseGreen) greenAt = race::Now();
        if (GetSteward().GetCautionPhase() != 0) ++cautions;
        return RaceHarness::kGoOn;
      });
  ASSERT_GE(greenAt, 0.0f) << "no green flag";
  EXPECT_GT(race::Now(), greenAt + kWatchAfterGreen);
  EXPECT_TRUE(Status(kParkedCar).HasNotCrossed());
  EXPECT_EQ(cautions, 0) << "caution called for car " << GetSteward().GetCautionCar();
  // The field raced on round it: the incident scan ran (it waits for a crossing after the
  // green).
  int crossed = 0;
  for (int id = 0; id < race_control_plan::kCars; ++id) crossed += Status(id).HasNotCrossed() ? 0 : 1;
  EXPECT_GT(crossed, 0);
  h.EndSession();
  h.Finish();
}

}  // namespace
