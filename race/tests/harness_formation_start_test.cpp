// The start with "Formation Lap" as its only option: the field stands on its grid and the
// countdown comes 30 s after the session's start once every car stands on its own spot, and
// not while one car is off it.
#include <gtest/gtest.h>

#include <string>

#include "ai/ai_db.h"
#include "player/plrfile.h"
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
using harness::SessionPlan;
using race_control_plan::RunUntil;
using race_control_plan::Slot;
using race_control_plan::Status;

constexpr int kCars = race_control_plan::kCars;
constexpr int kMovedCar = 4;
constexpr float kGridWait = 30.0f;
// The moved car stands this far past its spot until this session time.
constexpr float kMovedAhead = 3.0f;
constexpr float kMovedUntil = 40.0f;

SessionPlan FormationStart() {
  SessionPlan plan = race_control_plan::TenCarRace(5);
  plan.beforeInit = [base = plan.beforeInit] {
    base();
    GetPlayerFile().raceConditions.formationLap[0].Set(1);
  };
  return plan;
}

bool EveryCarOnItsSpot() {
  for (int id = 0; id < kCars; ++id) {
    if (!Status(id).IsOnGridSpot(false)) return false;
  }
  return true;
}

// Puts the car `ahead` metres past its grid spot, standing.
void PlaceOnGrid(int id, float ahead) {
  const TrackSpot spot = GetAIDatabase().GetGridSpot(Status(id).GetStartPlace());
  Vehicle& car = Slot(id).GetVehicle();
  car.Teleport(spot.position + spot.orientation.Column(2) * -ahead, spot.orientation);
  car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f(0.0f, 0.0f, 0.0f));
}

// The session time the countdown was scheduled at (-1 when it was not within `seconds`), and
// whether every car stood on its spot in that frame.
struct Countdown {
  float at = -1.0f;
  bool everyCarOnItsSpot = false;
};

Countdown RunToTheCountdown(RaceHarness& h, double seconds, const harness::FrameCallback& each = {}) {
  Countdown c;
  RunUntil(
      h, seconds, [&] { return c.at >= 0.0f; },
      [&](RaceHarness& g) {
        if (c.at < 0.0f && GetSteward().GetStartLightsTime() < race::kNever) {
          c.at = race::Now();
          c.everyCarOnItsSpot = EveryCarOnItsSpot();
        }
        return each ? each(g) : RaceHarness::kGoOn;
      });
  return c;
}

TEST(HarnessFormationStart, TheCountdownWaitsThirtySecondsForEveryCarOnItsSpot) {
  HarnessOptions o;
  o.frameStep = 1.0 / 20.0;
  o.seed = 3;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());

  // The grid settled: the countdown 30 s after the session's start.
  ASSERT_TRUE(h.BeginSession(FormationStart()));
  ASSERT_EQ(GetGame().GetSessionPhase(), race::kPhaseFormation);
  EXPECT_EQ(GetSteward().GetEndTime(), 0.0f);
  Countdown settled = RunToTheCountdown(h, 60.0);
  ASSERT_GE(settled.at, 0.0f) << "no countdown";
  EXPECT_GE(settled.at, kGridWait);
  EXPECT_LE(settled.at, kGridWait + 0.5f);
  EXPECT_TRUE(settled.everyCarOnItsSpot);
  h.EndSession();

  // One car off its spot until 40 s: the countdown waits for it to stand on its spot again.
  ASSERT_TRUE(h.BeginSession(FormationStart()));
  ASSERT_EQ(GetGame().GetSessionPhase(), race::kPhaseFormation);
  bool putBack = false, offAfterTheWait = false;
  const Countdown held = RunToTheCountdown(h, 70.0, [&](RaceHarness&) {
    if (race::Now() < kMovedUntil) {
      PlaceOnGrid(kMovedCar, kMovedAhead);
      offAfterTheWait = offAfterTheWait || (race::Now() > kGridWait + 1.0f && !Status(kMovedCar).IsOnGridSpot(false));
    } else if (!putBack) {
      putBack = true;
      PlaceOnGrid(kMovedCar, 0.0f);
    }
    return RaceHarness::kGoOn;
  });
  EXPECT_TRUE(offAfterTheWait);
  ASSERT_GE(held.at, 0.0f) << "no countdown once the car stood on its spot again";
  EXPECT_GE(held.at, kMovedUntil);
  EXPECT_LE(held.at, kMovedUntil + 1.0f);
  EXPECT_TRUE(held.everyCarOnItsSpot);
  h.EndSession();
  h.Finish();
}

}  // namespace
