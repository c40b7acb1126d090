// The application buttons' update states over a harness race: the drive button and the
// championship's post-race advance follow whether cars still run, and the finish-session
// button flags one car, pauses and disables itself.
#include <gtest/gtest.h>

#include "frontend/screens/app_buttons.h"
#include "frontend/screens/app_type_table.h"
#include "player/plrfile.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

int FinishedCars() {
  int n = 0;
  for (int id = 0; id < DynMan::kListSize; ++id) {
    VehicleSlot* slot = GetDynMan().GetSlotById(id);
    if (slot != nullptr && slot->GetStatus().finishState != VehicleStatus::kRunning) ++n;
  }
  return n;
}

TEST(AppButtonsRace, StatesFollowTheRunningCarsAndFinishSessionFlagsOneCar) {
  harness::HarnessOptions harnessOptions;
  harnessOptions.virtualController = false;
  harnessOptions.frameStep = 1.0 / 20.0;
  RaceHarness h(harnessOptions);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1, 1}}));
  h.RunFrames(2);

  AppButton drive(FindAppType("APP_Button_ToRealtime"));
  AppButton advance(FindAppType("APP_Button_CH_AdvancePostRaceMonitor"));
  AppButton finish(FindAppType("APP_Button_FinishSession"));
  h.RunFrames(1, [&](RaceHarness&) -> int {
    GetPlayerFile().game.settingsType.Set(4);
    EXPECT_FALSE(GetSteward().AllCarsFinished());
    drive.RefreshState();
    advance.RefreshState();
    EXPECT_TRUE(drive.IsVisible());
    EXPECT_FALSE(drive.IsDisabled());
    EXPECT_TRUE(advance.IsDisabled());

    // Finishing the session: one car flagged, the game paused, the button spent.
    const int before = FinishedCars();
    EXPECT_EQ(finish.Click(), -1);
    EXPECT_EQ(FinishedCars(), before + 1);
    EXPECT_TRUE(GetGame().IsPaused());
    EXPECT_TRUE(finish.IsDisabled());
    finish.RefreshState();
    EXPECT_FALSE(finish.IsVisible());
    GetGame().SetPaused(0);

    // Every car over the line.
    for (int i = 0; i < DynMan::kListSize && !GetSteward().AllCarsFinished(); ++i) GetSteward().FinishFirstRunningCar();
    EXPECT_TRUE(GetSteward().AllCarsFinished());
    drive.RefreshState();
    advance.RefreshState();
    EXPECT_FALSE(drive.IsVisible());
    EXPECT_TRUE(drive.IsDisabled());
    EXPECT_FALSE(advance.IsDisabled());
    return RaceHarness::kGoOn;
  });
  h.EndSession();
  h.Finish();
}

}  // namespace
