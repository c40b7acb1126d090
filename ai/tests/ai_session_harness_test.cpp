// The computer cars through the session's phases with race control on the demo oval:
// practice (every car waits in its garage, runs and parks after its run) and qualifying
// (one car out at a time).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ai/ai_db.h"
#include "player/plrfile.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/pit_stop.h"
#include "race/steward.h"
#include "race/tests/race_control_plan.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;
using race_control_plan::Slot;
using race_control_plan::Status;

HarnessOptions Frames(uint32_t seed) {
  HarnessOptions o;
  o.commandLine = "trace=2 playerno";
  o.frameStep = 1.0 / 20.0;
  o.seed = seed;
  return o;
}

// Frames until `done` holds or `seconds` of game time have passed; `each` runs every frame.
template <typename Done, typename Each>
void RunUntil(RaceHarness& h, double seconds, Done done, Each each) {
  const double end = GetVidMan().GetGameTime() + seconds;
  while (!done() && GetVidMan().GetGameTime() < end) {
    h.RunFrames(1);
    each();
  }
}

bool Driving(int mode) { return mode >= Driver::kModeDisabled; }

// With the formation-lap start the race opens in the pace lap's phase with the field on its
// grid; race control gives the start lights once every car has stood on its spot, and only
// then does the field drive its pace lap.
TEST(AISessionHarness, WithTheFormationLapStartTheFieldWaitsOnItsGridForTheLights) {
  RaceHarness h(Frames(6));
  ASSERT_TRUE(h.Start());
  SessionPlan plan = race_control_plan::TenCarRace(5);
  plan.beforeInit = [base = plan.beforeInit] {
    base();
    GetPlayerFile().raceConditions.formationLap[0].Set(1);
  };
  ASSERT_TRUE(h.BeginSession(plan));
  Game& game = GetGame();
  Steward& steward = GetSteward();
  const int cars = race_control_plan::kCars;
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseFormation);
  float fastest = 0.0f;
  RunUntil(
      h, 45.0, [&] { return steward.GetStartLightsTime() < race::kNever; },
      [&] {
        for (int id = 0; id < cars; ++id) fastest = std::max(fastest, Slot(id).track.speed);
      });
  ASSERT_LT(steward.GetStartLightsTime(), race::kNever) << "the grid never settled";
  EXPECT_LT(fastest, 0.5f);
  // The countdown, then the pace lap behind the pace car.
  RunUntil(h, 20.0, [&] { return game.GetSessionPhase() == race::kPhaseFormation && GetPaceCar().IsDeployed(); }, [] {});
  ASSERT_TRUE(GetPaceCar().IsDeployed());
  h.RunSeconds(5.0);
  for (int id = 0; id < cars; ++id) {
    EXPECT_EQ(Slot(id).GetAIMode(), Driver::kModeLineUpInPit) << id;
    EXPECT_GT(Slot(id).track.speed, 1.0f) << id;
  }
  h.EndSession();
  h.Finish();
}

// Three computer cars in a session other than the race.
SessionPlan ThreeCars(int session) {
  SessionPlan plan{std::vector<int>(3, kModeSimplified)};
  plan.sessionType = session;
  plan.raceControl = true;
  plan.definitions = {"CAR03", "CAR08", "CAR11"};
  return plan;
}

// What each car did through a session: the modes it passed through, its laps, its stops.
struct RunLog {
  std::vector<std::vector<int>> modes;
  std::vector<int> stops;
  int mostOut = 0;  // the most cars driving at once
};

RunLog Watch(RaceHarness& h, int cars, double seconds, const std::function<bool()>& done) {
  RunLog log;
  log.modes.resize(static_cast<size_t>(cars));
  log.stops.assign(static_cast<size_t>(cars), 0);
  std::vector<int> states(static_cast<size_t>(cars), PitStop::kOnTrack);
  const auto note = [&] {
    int out = 0;
    for (int id = 0; id < cars; ++id) {
      std::vector<int>& m = log.modes[static_cast<size_t>(id)];
      const int mode = Slot(id).GetAIMode();
      if (m.empty() || m.back() != mode) m.push_back(mode);
      if (Driving(mode) && mode != Driver::kModeParked) ++out;
      const int state = Slot(id).GetVehicle().GetPitStop().GetState();
      if (state != states[static_cast<size_t>(id)] && state == PitStop::kOnTrack) ++log.stops[static_cast<size_t>(id)];
      states[static_cast<size_t>(id)] = state;
    }
    log.mostOut = std::max(log.mostOut, out);
  };
  note();
  RunUntil(h, seconds, done, note);
  return log;
}

bool Contains(const std::vector<int>& modes, int mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); }

// The modes in `order` appear in `modes` in that order (others may come between them); a
// pair {a, b} in `order` matches either.
bool InOrder(const std::vector<int>& modes, const std::vector<std::pair<int, int>>& order) {
  size_t at = 0;
  for (const auto& [a, b] : order) {
    while (at < modes.size() && modes[at] != a && modes[at] != b) ++at;
    if (at == modes.size()) return false;
    ++at;
  }
  return true;
}

TEST(AISessionHarness, PracticeCarsWaitInTheirGaragesRunAndParkAfterTheirRuns) {
  RaceHarness h(Frames(3));
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(ThreeCars(1)));
  Game& game = GetGame();
  const int cars = 3;
  for (int id = 0; id < cars; ++id) EXPECT_EQ(Slot(id).GetAIMode(), Driver::kModeIdle) << id;
  RunUntil(h, 10.0, [&] { return game.GetSessionPhase() == race::kPhaseGreen; }, [] {});
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseGreen);
  h.RunFrames(1);
  // At the green every car waits in its garage for the pit manager to let it out, runs the
  // laps of its plan, comes in, is parked and waits in its garage for its next run.
  std::vector<bool> ran(cars, false), parked(cars, false), back(cars, false);
  const RunLog log = Watch(h, cars, 900.0, [&] {
    bool all = true;
    for (int id = 0; id < cars; ++id) {
      const int mode = Slot(id).GetAIMode();
      if (mode == Driver::kModeRacing) ran[static_cast<size_t>(id)] = true;
      if (ran[static_cast<size_t>(id)] && mode == Driver::kModeIdle) parked[static_cast<size_t>(id)] = true;
      if (parked[static_cast<size_t>(id)] && mode == Driver::kModeParked) back[static_cast<size_t>(id)] = true;
      all = all && back[static_cast<size_t>(id)];
    }
    return all;
  });
  for (int id = 0; id < cars; ++id) {
    SCOPED_TRACE(id);
    const std::vector<int>& m = log.modes[static_cast<size_t>(id)];
    ASSERT_FALSE(m.empty());
    // Leaving the stall (9) lasts a single step when the stall faces along the lane.
    EXPECT_TRUE(InOrder(m, {{Driver::kModeParked, Driver::kModeParked},
                            {Driver::kModeLeavingStall, Driver::kModePitExitRoad},
                            {Driver::kModeRacing, Driver::kModeRacing},
                            {Driver::kModePitRequested, Driver::kModePitRequested},
                            {Driver::kModeOnPitRoad, Driver::kModeOnPitRoad},
                            {Driver::kModeIdle, Driver::kModeIdle},
                            {Driver::kModeParked, Driver::kModeParked}}))
        << testing::PrintToString(m);
    EXPECT_FALSE(Contains(m, Driver::kModeDisabled)) << "ran dry or broke down";
    EXPECT_GE(Slot(id).GetStatus().laps, Slot(id).pit.entries[0].lap);
    EXPECT_EQ(Slot(id).pit.nextStop, 1);
    EXPECT_EQ(Slot(id).GetStatus().finishState, VehicleStatus::kRunning);
  }
  h.EndSession();
  h.Finish();
}

TEST(AISessionHarness, QualifyingSendsTheCarsOutOneAtATime) {
  RaceHarness h(Frames(4));
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(ThreeCars(race::kQualifying)));
  Game& game = GetGame();
  const int cars = 3;
  RunUntil(h, 10.0, [&] { return game.GetSessionPhase() == race::kPhaseGreen; }, [] {});
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseGreen);
  h.RunFrames(1);
  // The car race control names goes out first.
  const int first = GetDynMan().GetListEntry(GetSteward().GetQualifyingCar())->GetSlotId();
  for (int id = 0; id < cars; ++id)
    EXPECT_EQ(Driving(Slot(id).GetAIMode()), id == first) << id << " mode " << Slot(id).GetAIMode();
  const RunLog log = Watch(h, cars, 900.0, [&] {
    for (int id = 0; id < cars; ++id)
      if (Slot(id).GetAIMode() != Driver::kModeRetired) return false;
    return true;
  });
  EXPECT_EQ(log.mostOut, 1);
  for (int id = 0; id < cars; ++id) {
    SCOPED_TRACE(id);
    // Each car runs its laps, comes in and is done for the session with a timed lap.
    EXPECT_EQ(Slot(id).GetAIMode(), Driver::kModeRetired);
    EXPECT_TRUE(Contains(log.modes[static_cast<size_t>(id)], Driver::kModeRacing));
    EXPECT_GE(Slot(id).GetStatus().laps, 2);
    EXPECT_GT(Slot(id).GetStatus().bestLap, 0.0f);
  }
  h.EndSession();
  h.Finish();
}

}  // namespace
