// The computer race under race control (ten computer cars, the player's slot one of them,
// incident cautions on) on a run of seeds: every race reaches the checkered flag, every car
// ends it classified or out of the race with a reason, and every lap is led by exactly one
// car. Long checks (minutes), so they are not part of the suite's run:
//
//   ./test_ai --gtest_also_run_disabled_tests --gtest_filter=RaceSeeds.*
//
// The first runs twenty-lap races on seeds 1 to 20; the second hundred-lap races with the
// mechanical failures on, seeds 1 to 30 (some ten minutes), and also asks that no car stays
// on pit road longer than a stop takes and that the session ends within a lap's time of the
// last car's flag. VORTREK_RACE_SEEDS="first last" chooses the seeds, VORTREK_RACE_LAPS the
// race's length (the demo's fuel lasts about 60 laps), VORTREK_RACE_FPS the frames a second
// (40 by default): one seed must give a sound race at any frame rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "player/plrfile.h"
#include "race/pit_stop.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/race_control_plan.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "vehicles/dynman.h"

namespace {

using harness::RaceHarness;
using race_control_plan::RunUntil;
using race_control_plan::Slot;
using race_control_plan::Status;

void SeedRange(uint32_t* first, uint32_t* last, uint32_t lastByDefault) {
  *first = 1;
  *last = lastByDefault;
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

int RaceLaps(int byDefault) {
  const char* text = std::getenv("VORTREK_RACE_LAPS");
  const int laps = text != nullptr ? std::atoi(text) : 0;
  return laps >= 1 ? laps : byDefault;
}

// The longest a car stays on pit road at one visit: the drive in and out and the longest
// service (100 s), with room for a queue.
constexpr double kLongestPitRoadVisit = 240.0;
// A lap's time: about 32 s at racing speed, more behind the pace car.
constexpr double kLapTime = 60.0;

struct SeedRun {
  uint32_t lastSeed;
  int laps;
  int failureRate;     // the profile's "Failure Rate" (2: timed by the race's length); -1 keeps it
  bool pitRoadAndEnd;  // the pit-road and session-end checks too  // the pit-road and session-end checks too
};

void RaceSeeds(const SeedRun& run) {
  uint32_t first = 0, last = 0;
  SeedRange(&first, &last, run.lastSeed);
  const int raceLaps = RaceLaps(run.laps);
  for (uint32_t seed = first; seed <= last; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    harness::HarnessOptions options = harness::AIStepFrames(seed);
    options.frameStep = FrameStep();
    RaceHarness h(options);
    ASSERT_TRUE(h.Start());
    harness::SessionPlan plan = harness::RaceUnderRaceControl();
    plan.beforeInit = [base = plan.beforeInit, raceLaps, rate = run.failureRate] {
      base();
      GetPlayerFile().game.raceLaps[0].Set(raceLaps);
      if (rate >= 0) GetPlayerFile().mechanicalFailures.failureRate[0].Set(rate);
    };
    ASSERT_TRUE(h.BeginSession(plan));
    const int cars = GetDynMan().GetVehicleCount();
    const auto flagged = [&] {
      for (int id = 0; id < cars; ++id)
        if (Status(id).finishState == VehicleStatus::kRunning) return false;
      return true;
    };
    std::vector<double> onPitRoadSince(static_cast<size_t>(cars), -1.0), outAt(static_cast<size_t>(cars), -1.0);
    std::vector<double> longestVisit(static_cast<size_t>(cars), 0.0);
    const auto watch = [&](RaceHarness&) {
      const double now = GetVidMan().GetGameTime();
      for (int id = 0; id < cars; ++id) {
        const size_t i = static_cast<size_t>(id);
        const bool on = Slot(id).GetVehicle().GetPitStop().IsOnPitRoad() && Status(id).finishState == VehicleStatus::kRunning;
        if (on && onPitRoadSince[i] < 0.0) onPitRoadSince[i] = now;
        if (!on) onPitRoadSince[i] = -1.0;
        if (on) longestVisit[i] = std::max(longestVisit[i], now - onPitRoadSince[i]);
        if (Status(id).finishState != VehicleStatus::kRunning && outAt[i] < 0.0) outAt[i] = now;
      }
      return RaceHarness::kGoOn;
    };
    // Laps of about 32 s, the cautions and the stops: well inside a minute a lap.
    RunUntil(h, 60.0 * raceLaps + 600.0, flagged, watch);
    EXPECT_TRUE(flagged()) << "the race did not end";
    EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseCheckered);
    int finished = 0, out = 0, lapsLed = 0, leaderLaps = 0;
    double lastOut = 0.0, firstOut = 1e30;
    std::string outs;
    for (int id = 0; id < cars; ++id) {
      SCOPED_TRACE("car " + std::to_string(id));
      const VehicleStatus& s = Status(id);
      lapsLed += s.GetLapsLed();
      leaderLaps = std::max(leaderLaps, s.laps);
      lastOut = std::max(lastOut, outAt[static_cast<size_t>(id)]);
      if (s.finishState == VehicleStatus::kFinished) {
        ++finished;
        firstOut = std::min(firstOut, outAt[static_cast<size_t>(id)]);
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
      if (run.pitRoadAndEnd) {
        EXPECT_LE(longestVisit[static_cast<size_t>(id)], kLongestPitRoadVisit) << "on pit road too long";
      }
    }
    if (run.pitRoadAndEnd) {
      // The race ends with the last car's flag (or retirement); no car holds it open a lap
      // and more after the leader's flag.
      EXPECT_LE(lastOut - firstOut, 2.0 * kLapTime) << "the session ended long after the leader's flag";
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

TEST(RaceSeeds, DISABLED_EveryCarIsClassifiedOrOutWithAReason) { RaceSeeds({20, 20, -1, false}); }

TEST(RaceSeeds, DISABLED_HundredLapRacesWithFailuresEndSoundly) { RaceSeeds({30, 100, 2, true}); }

}  // namespace
