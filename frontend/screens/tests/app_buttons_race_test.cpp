// The application buttons' update states over a harness race: the drive button and the
// championship's post-race advance follow whether cars still run, and the finish-session
// button flags one car, pauses and disables itself.
#include <gtest/gtest.h>

#include <string>

#include "frontend/screens/app_buttons.h"
#include "frontend/screens/app_type_table.h"
#include "frontend/toolkit/options_world.h"
#include "player/plrfile.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/setup_manager.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_setup.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

// A race without the virtual controller at 20 frames a second.
harness::HarnessOptions QuickRaceOptions() {
  harness::HarnessOptions options;
  options.virtualController = false;
  options.frameStep = 1.0 / 20.0;
  return options;
}

int FinishedCars() {
  int n = 0;
  for (int id = 0; id < DynMan::kListSize; ++id) {
    VehicleSlot* slot = GetDynMan().GetSlotById(id);
    if (slot != nullptr && slot->GetStatus().finishState != VehicleStatus::kRunning) ++n;
  }
  return n;
}

TEST(AppButtonsRace, StatesFollowTheRunningCarsAndFinishSessionFlagsOneCar) {
  RaceHarness h(QuickRaceOptions());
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

// The garage's values reach the car: a spring changed in the garage and the garage left
// through Exit are what the player's setup is loaded with again on the way to the track.
TEST(AppButtonsRace, TheGaragesSpringReachesTheCarAfterTheGarageIsLeft) {
  RaceHarness h(QuickRaceOptions());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1}}));
  AppButton exitGarage(FindAppType("APP_Button_Garage_Exit"));
  h.RunFrames(1, [&](RaceHarness&) -> int {
    VehicleSlot* player = GetDynMan().GetPlayerSlot();
    EXPECT_NE(player, nullptr);
    if (player == nullptr) return RaceHarness::kGoOn;
    EXPECT_EQ(std::string(player->GetSetupFile()), SetupManager::TemporaryPath());
    VehicleSetup& setup = GetVehicleSetup();
    const VehicleSetupValue& spring = setup.Wheel(0, VehicleSetup::kSpring);
    EXPECT_GT(spring.count, 1);
    const int before = spring.index;
    const int changed = before + 1 < spring.count ? before + 1 : before - 1;
    setup.SetWheelSettingIndex(0, VehicleSetup::kSpring, changed);
    EXPECT_EQ(exitGarage.Click(), -1);
    // The setup is taken from the slot's file again, as the way back to driving does.
    setup.SetWheelSettingIndex(0, VehicleSetup::kSpring, before);
    GetDefaultOptionsWorld().ReloadPlayerSetup();
    EXPECT_EQ(GetVehicleSetup().Wheel(0, VehicleSetup::kSpring).index, changed);
    return RaceHarness::kGoOn;
  });
  h.EndSession();
  h.Finish();
}

// The finish-session button over a race from its start: hidden before the green flag,
// offered after it only in a grand prix (3) and a championship (4), and gone for the rest of
// the session once it was used. A quick race (2) never offers it.
TEST(AppButtonsRace, FinishSessionIsOfferedAfterTheGreenFlagOnceAndOnlyInItsModes) {
  for (int mode : {2, 3, 4}) {
    SCOPED_TRACE("game mode " + std::to_string(mode));
    RaceHarness h(QuickRaceOptions());
    ASSERT_TRUE(h.Start());
    SessionPlan plan{{0, 1, 1}};
    plan.raceControl = true;
    ASSERT_TRUE(h.BeginSession(plan));
    AppButton finish(FindAppType("APP_Button_FinishSession"));
    int framesBeforeGreen = 0, shownBeforeGreen = 0, shownAfterGreen = 0, shownAfterUse = 0;
    int frames = 0, greenFrame = -1;
    bool used = false;
    // Bounded at four minutes of 20 frames a second; it ends 40 frames after the green.
    h.RunWhile([&] { return frames < 20 * 240 && (greenFrame < 0 || frames < greenFrame + 40); },
               [&](RaceHarness&) -> int {
                 ++frames;
                 GetPlayerFile().game.settingsType.Set(mode);
                 finish.RefreshState();
                 const bool offered = finish.IsVisible() || !finish.IsDisabled();
                 if (!GetSteward().IsGreenGiven()) {
                   ++framesBeforeGreen;
                   if (offered) ++shownBeforeGreen;
                   return RaceHarness::kGoOn;
                 }
                 if (greenFrame < 0) greenFrame = frames;
                 if (used) {
                   if (offered) ++shownAfterUse;
                 } else if (offered) {
                   ++shownAfterGreen;
                   EXPECT_EQ(finish.Click(), -1);
                   GetGame().SetPaused(0);
                   used = true;
                 }
                 return RaceHarness::kGoOn;
               });
    h.EndSession();
    h.Finish();
    EXPECT_GT(framesBeforeGreen, 0);
    EXPECT_GE(greenFrame, 0);
    EXPECT_EQ(shownBeforeGreen, 0);
    EXPECT_EQ(shownAfterGreen, mode == 2 ? 0 : 1);
    EXPECT_EQ(used, mode != 2);
    EXPECT_EQ(shownAfterUse, 0);
  }
}

}  // namespace
