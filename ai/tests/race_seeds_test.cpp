// The twenty-lap computer race under race control (ten computer cars, the player's slot one
// of them, incident cautions on) on a run of seeds: every race reaches the checkered flag,
// every car ends it classified or out of the race with a reason, and every lap is led by
// exactly one car. A long check (several minutes for twenty seeds), so it is not part of the
// suite's run:
//
//   ./test_ai --gtest_also_run_disabled_tests --gtest_filter=RaceSeeds.*
//
// VORTREK_RACE_SEEDS="first last" chooses the seeds (1 to 20 by default), VORTREK_RACE_LAPS
// the race's length (20 laps by default; the demo's fuel lasts about 60), VORTREK_RACE_FPS
// the frames a second (40 by default): one seed must give a sound race at any frame rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "player/plrfile.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/race_control_plan.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "tests/harness/ai_race.h"
#include "vehicles/dynman.h"

namespace {

using harness::RaceHarness;
using race_control_plan::RunUntil;
using race_control_plan::Status;

void SeedRange(uint32_t* first, uint32_t* last) {
  *first = 1;
  *last = 20;
  const char* text = std::getenv("VORTREK_RACE_SEEDS");
  unsigned a = 0, b = 0;
  if (text != nullptr && std::sscanf(text, "%u %u", &a, &b) == 2 && a <= b) {
    *first = a;
    *last = b;
  }
}

double FrameStep() {
  const char* text = std::getenv("VORTREK_RACE_FPS");
  const int fps = text != nullptr ? std::atoi(text) : 0;
  return fps >= 10 && fps <= 1000 ? 1.0 / fps : 1.0 / 40.0;
}

int RaceLaps() {
  const char* text = std::getenv("VORTREK_RACE_LAPS");
  const int laps = text != nullptr ? std::atoi(text) : 0;
  return laps >= 1 ? laps : 20;
}

TEST(RaceSeeds, DISABLED_EveryCarIsClassifiedOrOutWithAReason) {
  uint32_t first = 0, last = 0;
  SeedRange(&first, &last);
  for (uint32_t seed = first; seed <= last; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    harness::HarnessOptions options = harness::AIStepFrames(seed);
    options.frameStep = FrameStep();
    RaceHarness h(options);
    ASSERT_TRUE(h.Start());
    harness::SessionPlan plan = harness::RaceUnderRaceControl();
    plan.beforeInit = [base = plan.beforeInit] {
      base();
      GetPlayerFile().game.raceLaps[0].Set(RaceLaps());
    };
    ASSERT_TRUE(h.BeginSession(plan));
    const int cars = GetDynMan().GetVehicleCount();
    const auto flagged = [&] {
      for (int id = 0; id < cars; ++id)
        if (Status(id).finishState == VehicleStatus::kRunning) return false;
      return true;
    };
    // Laps of about 32 s, the cautions and the stops: well inside a minute a lap.
    RunUntil(h, 60.0 * RaceLaps() + 600.0, flagged);
    EXPECT_TRUE(flagged()) << "the race did not end";
    EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseCheckered);
    int finished = 0, out = 0, lapsLed = 0, leaderLaps = 0;
    std::string outs;
    for (int id = 0; id < cars; ++id) {
      SCOPED_TRACE("car " + std::to_string(id));
      const VehicleStatus& s = Status(id);
      lapsLed += s.GetLapsLed();
      leaderLaps = std::max(leaderLaps, s.laps);
      if (s.finishState == VehicleStatus::kFinished) {
        ++finished;
      } else {
        ++out;
        outs += " car " + std::to_string(id) + (s.finishState == VehicleStatus::kDisqualified ? " disqualified" : " retired") +
                " (reason " + std::to_string(s.outReason) + ", " + std::to_string(s.laps) + " laps)";
        EXPECT_TRUE(s.finishState == VehicleStatus::kRetired || s.finishState == VehicleStatus::kDisqualified)
            << "finish state " << s.finishState;
        if (s.finishState == VehicleStatus::kRetired) {
          EXPECT_GT(s.outReason, 0) << "retired without a reason";
        }
      }
    }
    EXPECT_EQ(lapsLed, leaderLaps) << "every lap is led by one car";
    std::printf("[ seed %2u ] %d finished, %d out, %d laps led of %d;%s\n", seed, finished, out, lapsLed, leaderLaps,
                outs.c_str());
    // The trace's lines about penalties and disqualifications, for a car out of the race.
    if (out > 0) {
      std::istringstream trace(h.ReadSessionTrace());
      for (std::string line; std::getline(trace, line);) {
        if (line.find("isqualif") != std::string::npos || line.find("enalty") != std::string::npos) {
          std::printf("    %s\n", line.c_str());
        }
      }
    }
    h.EndSession();
    h.Finish();
  }
}

}  // namespace
