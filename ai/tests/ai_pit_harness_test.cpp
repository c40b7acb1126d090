// Computer cars drive pit road themselves in a harness race with race control on the demo
// oval: a car that asks for a stop under green turns into the pit lane, keeps to the limit,
// stops in its stall, is served and rejoins; a car low on fuel asks by itself at its lap.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ai/ai_db.h"
#include "player/plrfile.h"
#include "race/pit_stop.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/pit_race_plan.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kCars = harness::kPitRaceCars;

HarnessOptions Frames() { return harness::PitRaceFrames(); }

SessionPlan Race(int laps) { return harness::PitRacePlan(laps); }

VehicleSlot& Slot(int id) { return *GetDynMan().GetSlotById(id); }

// To the pace lap, the skip to the green, then every car racing from its grid spot.
void StartGreen(RaceHarness& h) {
  harness::SkipToGreen(h);
  if (::testing::Test::HasFatalFailure()) return;
  harness::StartRaceWithoutRaceControl();
  // Spread out, so that no car closes on the one slowing for the pits.
  for (int id = 0; id < kCars; ++id)
    harness::PlaceCar(Slot(id), *harness::MainWaypointAt(100.0f + 500.0f * static_cast<float>(id)), 0.0f, 30.0f);
}

// Runs until the car's pit record is back on the track after a stop, at most `seconds`;
// the states it went through, the AI modes seen and the most fuel seen.
struct StopSeen {
  std::vector<int> states;
  std::vector<int> modes;
  float most = 0.0f;
  float fastest = 0.0f;  // on pit road
};

StopSeen RunStop(RaceHarness& h, VehicleSlot& slot, double seconds) {
  StopSeen seen;
  PitStop& stop = slot.GetVehicle().GetPitStop();
  seen.states.push_back(stop.GetState());
  seen.modes.push_back(slot.GetAIMode());
  const double end = GetVidMan().GetGameTime() + seconds;
  while (GetVidMan().GetGameTime() < end) {
    h.RunFrames(1);
    if (stop.GetState() != seen.states.back()) seen.states.push_back(stop.GetState());
    if (slot.GetAIMode() != seen.modes.back()) seen.modes.push_back(slot.GetAIMode());
    seen.most = std::max(seen.most, slot.GetVehicle().GetFuel());
    if (stop.IsOnPitRoad()) seen.fastest = std::max(seen.fastest, slot.track.speed);
    if (seen.states.size() > 2 && stop.GetState() == PitStop::kOnTrack && slot.track.currentBranch == 0 &&
        slot.GetAIMode() == Driver::kModeRacing)
      break;
  }
  return seen;
}

TEST(AIPitHarness, AComputerCarAskedToStopDrivesPitRoadItself) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Race(30)));
  StartGreen(h);
  h.RunSeconds(5.0);
  VehicleSlot& slot = Slot(1);
  Vehicle& car = slot.GetVehicle();
  car.SetFuel(20.0f);
  slot.RequestPitStop(false);
  ASSERT_EQ(car.GetPitStop().GetState(), PitStop::kRequested);
  ASSERT_EQ(slot.GetAIMode(), Driver::kModePitRequested);
  const StopSeen seen = RunStop(h, slot, 150.0);
  EXPECT_EQ(seen.states, (std::vector<int>{1, 2, 3, 4, 0})) << h.ReadSessionTrace();
  // Fuel for the laps to the end (a stop past the plan), in the can that holds it.
  EXPECT_GT(car.GetFuel(), 20.0f + 30.0f);
  EXPECT_LE(seen.fastest, *GetSteward().GetPitRoadSpeedLimit() + 1.0f);
  EXPECT_EQ(slot.GetStatus().pendingStops, 0);
  EXPECT_EQ(slot.GetStatus().finishState, VehicleStatus::kRunning);
  EXPECT_EQ(slot.pit.stopsMade, 1);
  EXPECT_EQ(GetSteward().GetCautionRequestCount(), 0);
  EXPECT_EQ(slot.GetAIMode(), Driver::kModeRacing);
  h.EndSession();
  h.Finish();
}

TEST(AIPitHarness, ACarLowOnFuelAsksAtItsLapAndStops) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Race(30)));
  StartGreen(h);
  VehicleSlot& slot = Slot(2);
  Vehicle& car = slot.GetVehicle();
  // The demo car's 0.8 L a lap; two laps of fuel left: the next crossing's check asks for a
  // stop (fewer than three).
  car.SetLapsPerFuelUnit(1.25f);
  car.SetFuel(2.5f);
  const int laps = slot.GetStatus().laps;
  const double end = GetVidMan().GetGameTime() + 120.0;
  h.RunWhile([&] { return car.GetPitStop().GetState() == PitStop::kOnTrack && GetVidMan().GetGameTime() < end; });
  ASSERT_EQ(car.GetPitStop().GetState(), PitStop::kRequested);
  EXPECT_EQ(slot.GetStatus().laps, laps + 1);
  const StopSeen seen = RunStop(h, slot, 150.0);
  EXPECT_EQ(seen.states, (std::vector<int>{1, 2, 3, 4, 0}));
  EXPECT_GT(car.GetFuel(), 20.0f);
  h.EndSession();
  h.Finish();
}

}  // namespace
