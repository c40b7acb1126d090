// Race control runs the front end's finish timer in a whole harness race: every frame the
// game runs, not while it is paused.
#include <gtest/gtest.h>

#include "frontend/toolkit/options.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

TEST(OptionsRaceHarness, RaceControlRunsTheFinishTimerEveryUnpausedFrame) {
  harness::HarnessOptions harnessOptions;
  harnessOptions.virtualController = false;
  harnessOptions.frameStep = 1.0 / 20.0;
  RaceHarness h(harnessOptions);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1, 1}}));
  Options& options = GetOptions();
  // The session's start armed the jet and cleared any finish timer.
  EXPECT_EQ(options.GetJetState(), Options::kJetArmed);
  EXPECT_FALSE(options.IsFinishTimerActive());
  // The player's car wins.
  h.RunFrames(1, [&](RaceHarness&) {
    VehicleStatus& status = GetDynMan().GetSlotById(0)->GetStatus();
    status.SetPlace(1);
    options.OnCarFinished(0);
    return RaceHarness::kGoOn;
  });
  ASSERT_TRUE(options.IsFinishTimerActive());
  const float start = options.GetFinishTimerSeconds();
  h.RunFrames(10);
  EXPECT_NEAR(options.GetFinishTimerSeconds() - start, 10 * harnessOptions.frameStep, 1e-4);
  // Paused, the frames pass without it.
  h.RunFrames(1, [](RaceHarness&) {
    GetGame().SetPaused(1);
    return RaceHarness::kGoOn;
  });
  const float paused = options.GetFinishTimerSeconds();
  h.RunFrames(10);
  EXPECT_FLOAT_EQ(options.GetFinishTimerSeconds(), paused);
  h.RunFrames(1, [](RaceHarness&) {
    GetGame().SetPaused(0);
    return RaceHarness::kGoOn;
  });
  h.EndSession();
  h.Finish();
}

}  // namespace
