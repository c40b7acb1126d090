// The computer cars through the session's phases with race control on the demo oval: the
// race's rolling start behind the pace car and its formation-lap start from the grid,
// practice (every car waits in its garage, runs and parks after its run) and qualifying
// (one car out at a time).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "ai/ai_db.h"
#include "player/plrfile.h"
#include "race/caution_lineup.h"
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

// The car before this one in its line of the line-up, or -1.
int AheadInLine(const CautionLineup& lineup, int car) {
  for (const LineupLine* line : {&lineup.GetOutsideLine(), &lineup.GetInsideLine()}) {
    const int at = line->Find(car);
    if (at >= 0) return at > 0 ? line->GetCar(at - 1) : -1;
  }
  return -1;
}

// The race's rolling start: the countdown on the grid, the pace lap behind the pace car in
// the grid's line-up (odd places inside), the pace car in at the end of its lap and the
// green at the leader's crossing; then a lap of racing without a caution.
TEST(AISessionHarness, TheRollingStartRunsBehindThePaceCarToTheGreenAtTheLeadersCrossing) {
  RaceHarness h(Frames(8));
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(5)));
  Game& game = GetGame();
  Steward& steward = GetSteward();
  const int cars = race_control_plan::kCars;
  const float lap = GetAIDatabase().GetLapLength();
  ASSERT_GT(lap, 0.0f);
  // The countdown: the field waits on its grid on its brakes while the lights count.
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseCountdown);
  int lights = 0;
  float fastestWaiting = 0.0f;
  RunUntil(
      h, 20.0, [&] { return game.GetSessionPhase() != race::kPhaseCountdown; },
      [&] {
        lights = std::max(lights, steward.GetStartLights().GetState());
        for (int id = 0; id < cars; ++id) fastestWaiting = std::max(fastestWaiting, Slot(id).track.speed);
      });
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseFormation);
  EXPECT_GE(lights, 1);
  EXPECT_LT(fastestWaiting, 0.5f);
  ASSERT_TRUE(GetPaceCar().IsDeployed());

  // The pace lap: every car drives its start line behind the car ahead in its line of the
  // grid's line-up, and none passes it.
  std::set<int> modes;
  int passes = 0, timedBeforeGreen = 0;
  float closest = 1e9f, fastest = 0.0f;
  std::vector<float> slowest(cars, 1e9f);
  int leader = -1;
  float leaderDistance = 0.0f;
  RunUntil(
      h, 150.0, [&] { return game.GetSessionPhase() != race::kPhaseFormation; },
      [&] {
        if (game.GetSessionPhase() != race::kPhaseFormation) return;
        const CautionLineup& lineup = GetCautionLineup();
        leader = lineup.GetLeadCar(0);
        if (leader >= 0 && leader < cars) leaderDistance = Status(leader).GetLapDistance();
        for (int id = 0; id < cars; ++id) {
          VehicleSlot& car = Slot(id);
          modes.insert(car.GetAIMode());
          if (Status(id).laps > 0 || Status(id).bestLap >= 0.0f) ++timedBeforeGreen;
          fastest = std::max(fastest, car.track.speed);
          const int ahead = AheadInLine(lineup, id);
          if (ahead < 0 || ahead >= cars || !Driving(car.GetAIMode())) continue;
          const float gap = car.GetGapTo(Slot(ahead));
          closest = std::min(closest, gap);
          if (gap < 0.0f) ++passes;
        }
      });
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseGreen) << h.ReadSessionTrace();
  EXPECT_TRUE(modes.count(Driver::kModeLineUpInPit)) << "the start line's mode";
  EXPECT_EQ(passes, 0);
  EXPECT_EQ(timedBeforeGreen, 0) << "no car is timed before the green";
  // The field takes the green behind the leader: the rows start 8 m apart from rest behind
  // a pace car that speeds up to its pace, and close up again through the lap (about 330 m
  // from the leader to the last car; 420 m while a car ahead's pull into a turn counted as
  // its braking and the rows fell back in every turn; about 210 m while the pace car, stuck
  // at the pit wall on its way out, held the field up at the start of the lap).
  float spread = 0.0f;
  for (int id = 0; id < cars; ++id) {
    float behind = Status(leader).GetLapDistance() - Status(id).GetLapDistance();
    if (behind < -0.5f * lap) behind += lap;
    if (behind > 0.5f * lap) behind -= lap;
    spread = std::max(spread, behind);
  }
  std::printf("[ figures ] pace lap: closest gap to the car ahead in line %.1f m, fastest %.1f m/s, field %.0f m long at the green\n",
              closest, fastest, spread);
  EXPECT_LT(spread, 380.0f);
  EXPECT_GT(closest, 3.0f);
  EXPECT_LT(fastest, steward.GetPaceSpeed() * 1.6f);
  // The green at the leader's crossing: the pace car is in, and the leader at the line.
  EXPECT_FALSE(GetPaceCar().IsDeployed());
  ASSERT_GE(leader, 0);
  const float green = steward.GetGreenTime();
  EXPECT_NEAR(green, race::Now(), 0.2f);
  const float d = Status(leader).GetLapDistance();
  EXPECT_TRUE(d < 40.0f || d > lap - 40.0f) << "leader at " << d << " of " << lap << ", before " << leaderDistance;

  // Racing: every car takes the green and completes its first lap under way.
  int cautionCar = -1;
  RunUntil(
      h, 60.0, [&] {
        for (int id = 0; id < cars; ++id)
          if (Status(id).laps < 1) return false;
        return true;
      },
      [&] {
        if (cautionCar < 0 && steward.GetCautionPhase() == 1) cautionCar = steward.GetCautionCar();
      });
  EXPECT_EQ(cautionCar, -1) << "caution for car " << cautionCar;
  EXPECT_EQ(steward.GetCautionPhase(), 0);
  for (int id = 0; id < cars; ++id) {
    SCOPED_TRACE(id);
    EXPECT_GE(Status(id).laps, 1);
    EXPECT_EQ(Status(id).finishState, VehicleStatus::kRunning);
    EXPECT_EQ(Slot(id).GetAIMode(), Driver::kModeRacing);
    EXPECT_LT(Slot(id).GetVehicle().GetDamageState(), 2);
  }
  h.EndSession();
  h.Finish();
}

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
