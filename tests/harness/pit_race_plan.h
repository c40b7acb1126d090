// The three-car race the pit harness tests share: race control on, no reconnaissance laps,
// walkthrough or formation lap, flag rules 2, one fixed frame step and seed; and the skip from
// the pace lap to the green flag.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "player/plrfile.h"
#include "race/race_control.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "vehicles/vehicle.h"

namespace harness {

inline constexpr int kPitRaceCars = 3;

inline HarnessOptions PitRaceFrames() {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;
  o.seed = 5;
  return o;
}

inline SessionPlan PitRacePlan(int laps) {
  SessionPlan plan{std::vector<int>(kPitRaceCars, kModeSimplified)};
  plan.sessionType = race::kRace;
  plan.raceControl = true;
  plan.definitions = {"CAR03", "CAR08", "CAR11"};
  plan.beforeInit = [laps] {
    PlayerFile& p = GetPlayerFile();
    p.game.raceLaps[0].Set(laps);
    p.raceConditions.reconnaissance[0].Set(0);
    p.raceConditions.gridWalkthrough[0].Set(0);
    p.raceConditions.formationLap[0].Set(0);
    p.raceConditions.flagRules[0].Set(2);
  };
  return plan;
}

// Runs to the pace lap, then presses the key that skips to the green flag.
// `framesAfter` frames run after the skip is pressed: the first takes the skip (every car on
// its teleport spot, the green); the computer drives the cars in the others.
inline void SkipToGreen(RaceHarness& h, int framesAfter = 2) {
  constexpr int kScanSpace = 57;
  const double end = GetVidMan().GetGameTime() + 20.0;
  h.RunWhile([&] { return GetGame().GetSessionPhase() != race::kPhaseFormation && GetVidMan().GetGameTime() < end; });
  ASSERT_EQ(GetGame().GetSessionPhase(), race::kPhaseFormation);
  h.RunFrames(1, [](RaceHarness& g) {
    g.PressKey(kScanSpace);
    return RaceHarness::kGoOn;
  });
  h.RunFrames(framesAfter);
  ASSERT_EQ(GetGame().GetSessionPhase(), race::kPhaseGreen);
}

}  // namespace harness
