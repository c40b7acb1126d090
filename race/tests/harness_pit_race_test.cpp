// A 30-lap harness race in which the computer cars run out of fuel unless they stop: the
// profile's fuel multipliers raised so that a full tank lasts about 12 laps of the demo oval,
// every car drives pit road itself on the race's own two-stop strategy, and every stop goes
// through the pit states with its events and a service as long as its crew set's target plus
// the drawn extras.
#include <gtest/gtest.h>

#include "player/plrfile.h"
#include "race/steward.h"
#include "race/tests/pit_race.h"
#include "race/vehicle_status.h"
#include "shell/vidman.h"
#include "tests/harness/pit_race_plan.h"
#include "tests/harness/race_harness.h"

namespace {

using harness::RaceHarness;
using namespace pit_race;

TEST(HarnessPitRace, ThirtyLapsOnTwelveLapTanksEveryCarStopsThroughItsStates) {
  constexpr int kCars = harness::kPitRaceCars;
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  // "Flag Rules" 1: no incident caution interrupts the green-flag stops this race counts.
  ASSERT_TRUE(h.BeginSession(ThirtyLapRace(kCars)));
  PitRace race(kCars);
  race.StartGreen(h);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  Steward& steward = GetSteward();
  const double end = GetVidMan().GetGameTime() + 1500.0;
  h.RunWhile([&] { return !steward.AllCarsFinished() && GetVidMan().GetGameTime() < end; },
             [&](RaceHarness&) {
               race.Frame();
               return RaceHarness::kGoOn;
             });
  ASSERT_TRUE(steward.AllCarsFinished()) << race.Summary();
  ASSERT_TRUE(race.Estimated());
  for (int id = 0; id < kCars; ++id) {
    SCOPED_TRACE(id);
    // A full tank lasts about 12 laps.
    const float perLap = PitRace::FuelPerLap(race.Seen(id));
    ASSERT_GT(perLap, 0.0f);
    EXPECT_NEAR(Slot(id).GetVehicle().GetTankCapacity() / perLap, 12.0f, 2.0f);
    race.ExpectStops(id, 2);
    const VehicleStatus& status = Slot(id).GetStatus();
    EXPECT_EQ(status.finishState, VehicleStatus::kFinished);
    EXPECT_EQ(status.pendingStops, 0);
  }
  EXPECT_EQ(Slot(steward.GetVehicleAtPlace(0)).GetStatus().laps, kRaceLaps);
  EXPECT_EQ(steward.GetCautionRequestCount(), 0);
  race.ExpectResultsFile();
  h.EndSession();
  GetPlayerFile().SetPlayerless(false);
  h.Finish();
}

}  // namespace
