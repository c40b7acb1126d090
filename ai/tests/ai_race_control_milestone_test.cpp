// The computer drivers' milestone race started and scored by race control: ten computer cars
// wait on the grid through the countdown, run the pace lap behind the pace car and take the
// green at the leader's crossing, then race ten laps of the demo oval. The race holds the
// figures of the race started without race control (ai_milestone_harness_test.cpp): every
// car completes the ten laps and takes the flag, none leaves the track, stops, breaks,
// retires, pits or takes a recovery line, no caution comes out, the laps lie in the band the
// drivers' pace gives, both lanes are used and each car's fuel estimate matches its burn. It
// prints the contacts, the recovery lines, the spread of the lap times and the mean lap
// against the reference lap. About 340 s of simulated time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ai/ai_db.h"
#include "ai/tests/milestone_figures.h"
#include "player/plrfile.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/race_control_plan.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using race_control_plan::RunUntil;
using race_control_plan::Slot;
using race_control_plan::Status;

constexpr int kCars = race_control_plan::kCars;
constexpr int kLaps = 10;

// Modes of a car on its way to or from a pit stop.
bool PitMode(int mode) {
  return mode == Driver::kModePitRequested || mode == Driver::kModeOnPitRoad || mode == Driver::kModeLeavingStall ||
         mode == Driver::kModeParked || mode == Driver::kModeCautionPitIn || mode == Driver::kModeAfterPitExit ||
         mode == Driver::kModeCrewService;
}

// Holds on seeds 3, 5, 7, 9, 11, 17, 23, 31, 37 and 41, with the drivers reacting to their
// contacts. Seed 5 once ended with a car 8 m/s faster than the car ahead braking into turn 3
// running into its back and pushing it through the turn until it spun.
// Plain build only: ten laps; HarnessRaceControl.TenCarsRaceTenLapsAndLeaveAVerifiedResultsFile
// runs a ten-car race under race control under the sanitizers.
TEST(AIMilestoneHarnessRaceControl, TenCarsStartedByRaceControlRaceTenLaps) {
  RaceHarness h(harness::AIStepFrames(17));
  ASSERT_TRUE(h.Start());
  // No failure schedule: a random brake or suspension failure is not the drivers' doing.
  GetPlayerFile().mechanicalFailures.failureRate[0].Set(0);
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(kLaps)));
  Game& game = GetGame();
  Steward& steward = GetSteward();
  ASSERT_EQ(GetDynMan().GetVehicleCount(), kCars);
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseCountdown);

  // The countdown and the pace lap: the field stays on the track behind the pace car.
  int offTrack = 0;
  RunUntil(
      h, 200.0, [&] { return game.GetSessionPhase() == race::kPhaseGreen; },
      [&](RaceHarness&) {
        for (int id = 0; id < kCars; ++id) offTrack += Slot(id).GetVehicle().IsFarOffTrack();
        return RaceHarness::kGoOn;
      });
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseGreen) << h.ReadSessionTrace();
  EXPECT_EQ(offTrack, 0) << "on the pace lap";
  const double green = GetVidMan().GetGameTime();

  // From the green: each car's first crossing (the leader's gave the green), the ends of its
  // scored laps with its fuel there, and the figures up to its flag.
  std::vector<double> firstCrossing(kCars, -1.0);
  std::vector<std::vector<double>> lapEnds(kCars);
  std::vector<std::vector<float>> fuelAtLapEnds(kCars);
  std::vector<int> lastLaps(kCars, 0);
  for (int id = 0; id < kCars; ++id) {
    lastLaps[size_t(id)] = Status(id).laps;
    if (!Status(id).HasNotCrossed()) firstCrossing[size_t(id)] = green;
  }
  milestone::Figures figures(kCars);
  int slow = 0, pitting = 0, cautionFrames = 0;
  float slowest = 1e9f;
  const auto watch = [&](RaceHarness&) {
    const double now = GetVidMan().GetGameTime();
    cautionFrames += steward.GetCautionPhase() != 0;
    for (int id = 0; id < kCars; ++id) {
      const size_t k = size_t(id);
      const VehicleSlot& s = Slot(id);
      const VehicleStatus& status = Status(id);
      if (firstCrossing[k] < 0.0 && !status.HasNotCrossed()) firstCrossing[k] = now;
      if (status.laps != lastLaps[k]) {
        lapEnds[k].push_back(now);
        fuelAtLapEnds[k].push_back(s.GetVehicle().GetFuel());
        lastLaps[k] = status.laps;
      }
      if (status.finishState != VehicleStatus::kRunning) continue;  // flagged: on its way in
      figures.Watch(id, s);
      // The field rolls through the green at the formation speed: none is under way slower.
      if (s.track.speed < 20.0f) ++slow;
      slowest = std::min(slowest, s.track.speed);
      pitting += PitMode(s.GetAIMode());
    }
    return RaceHarness::kGoOn;
  };
  const auto flagged = [] {
    for (int id = 0; id < kCars; ++id)
      if (Status(id).finishState == VehicleStatus::kRunning) return false;
    return true;
  };
  RunUntil(h, 45.0 * kLaps, flagged, watch);
  ASSERT_TRUE(flagged());
  EXPECT_EQ(game.GetSessionPhase(), race::kPhaseCheckered);

  // The reference lap is the full-pace plan; the drivers run at their own pace below it.
  const double reference = GetAIDatabase().GetPathTotal();
  for (int id = 0; id < kCars; ++id) {
    SCOPED_TRACE(id);
    const size_t k = size_t(id);
    const VehicleSlot& s = Slot(id);
    EXPECT_EQ(Status(id).finishState, VehicleStatus::kFinished);
    EXPECT_EQ(Status(id).laps, kLaps);
    ASSERT_EQ(lapEnds[k].size(), size_t(kLaps));
    ASSERT_GE(firstCrossing[k], green);
    // Lap 1 runs from the car's first crossing of the rolling start.
    std::vector<double> laps = {lapEnds[k][0] - firstCrossing[k]};
    for (size_t l = 1; l < size_t(kLaps); ++l) laps.push_back(lapEnds[k][l] - lapEnds[k][l - 1]);
    for (size_t l = 0; l < laps.size(); ++l) figures.ExpectLapInBand(laps[l], reference, int(l) + 1);
    milestone::ExpectCarWhole(s, fuelAtLapEnds[k]);
  }
  figures.Print(reference);
  std::printf("[ figures ] slowest car under way %.1f m/s\n", static_cast<double>(slowest));
  EXPECT_EQ(slow, 0);
  EXPECT_EQ(pitting, 0) << "the demo strategy plans no stop in ten laps";
  EXPECT_EQ(cautionFrames, 0);
  figures.ExpectClean();
  h.EndSession();
  h.Finish();
}

// The frames from the session's start to each car's lap ends over the first two laps after
// race control's rolling start.
std::vector<std::vector<int>> RaceTwoLaps(RaceHarness& h, uint32_t seed) {
  h.SetSeed(seed);
  GetPlayerFile().mechanicalFailures.failureRate[0].Set(0);
  std::vector<std::vector<int>> ends(kCars);
  EXPECT_TRUE(h.BeginSession(race_control_plan::TenCarRace(kLaps)));
  std::vector<int> last(kCars, 0);
  int frame = 0;
  const auto twoLaps = [] {
    for (int id = 0; id < kCars; ++id)
      if (Status(id).laps < 2) return false;
    return true;
  };
  RunUntil(h, 300.0, twoLaps, [&](RaceHarness&) {
    ++frame;
    for (int id = 0; id < kCars; ++id) {
      if (Status(id).laps != last[size_t(id)]) ends[size_t(id)].push_back(frame);
      last[size_t(id)] = Status(id).laps;
    }
    return RaceHarness::kGoOn;
  });
  EXPECT_TRUE(twoLaps()) << "seed " << seed;
  h.EndSession();
  return ends;
}

// One seed gives one race through the start procedure too: the same lap ends in three
// sessions of one process (so the same order), another seed another race. Three things
// kept from one session to the next once made the sessions of one seed part on the pace
// lap: the clock the restart steps read (the last session's end time in the drivers' start
// timers), the first step's hand-over of a computer car (run only in the first session),
// and the cars' places (the last race's order decided the order at the start).
// Plain build only: sessions run again to compare them; the start procedure and the race
// run under the sanitizers in the race control tests.
TEST(AIMilestoneHarnessRaceControl, OneSeedGivesOneRaceAndAnotherSeedAnother) {
  RaceHarness h(harness::AIStepFrames(17));
  ASSERT_TRUE(h.Start());
  const std::vector<std::vector<int>> first = RaceTwoLaps(h, 17);
  const std::vector<std::vector<int>> again = RaceTwoLaps(h, 17);
  const std::vector<std::vector<int>> other = RaceTwoLaps(h, 18);
  const std::vector<std::vector<int>> third = RaceTwoLaps(h, 17);
  for (const auto& ends : first) EXPECT_EQ(ends.size(), 2u);
  EXPECT_EQ(first, again);
  EXPECT_EQ(first, third) << "after a session of another seed";
  EXPECT_NE(first, other);
  h.Finish();
}

}  // namespace
