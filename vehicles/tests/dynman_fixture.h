// DynMan without the game around it: a game clock the test moves, a field of cars set by
// control mode, and DynMan's Init and Restart run directly.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "net/netcomm.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "replay/data_logger.h"
#include "replay/replay.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_description.h"

class DynManTest : public ::testing::Test {
 protected:
  static double& Clock() {
    static double clock = 0.0;
    return clock;
  }
  static double ReadClock() { return Clock(); }

  void SetUp() override {
    Clock() = 0.0;
    dyn().SetClockSource(ReadClock);
    dyn().Post();
    dyn().SetVehicleCount(0);
    GetCallLog().Clear();
  }
  void TearDown() override {
    dyn().Post();
    dyn().SetClockSource(nullptr);
    GetCallLog().SetEnabled(false);
    GetCallLog().Clear();
    GetReplay().SetState(Replay::kStateOff);
    GetNetComm().SetRoleForTest(false, false, false);
    GetPlayerFile().SetPlayerless(false);
    GetPlayerFile().drivingAids.halfRate.Reset();
    GetPlayerFile().game.settingsType.Reset();
    GetDataLogger().Close();
    // Records a test posted and never dispatched (a car's event words, its states) would
    // reach the next test's first frame.
    GetFirstRaceEventQueue().Clear();
    GetSecondRaceEventQueue().Clear();
    GetGame().SetPhase(kPhaseEnter);
    GetGame().SetPaused(0);
    VehicleDescription::GetDefaults() = VehicleDescription::Defaults();
    // A race session places the player's car in its stall with the pit-lane flag set, and
    // only race control's session start clears it again, which these tests never run: a
    // later test's car would still count as on pit road.
    for (int id = 0; id < DynMan::kSlots; ++id) {
      if (VehicleSlot* slot = dyn().GetSlotById(id)) slot->GetVehicle().SetPitLaneFlag(0);
    }
  }

  static DynMan& dyn() { return GetDynMan(); }

  // Slot i gets modes[i]; the list is built and its count stored, as the front end does.
  void Field(const std::vector<int>& modes) {
    dyn().ResetSlots();
    for (size_t i = 0; i < modes.size(); ++i) {
      dyn().GetSlotById(static_cast<int>(i))->GetVehicle().SetControlMode(modes[i], 0);
    }
    dyn().SetVehicleCount(dyn().BuildVehicleList());
    dyn().SetFieldFixed(true);
  }
  // A session: the field, then Init and Restart.
  void Session(const std::vector<int>& modes) {
    Field(modes);
    dyn().Init();
    dyn().Restart();
  }
  // One frame at the given clock.
  void FrameAt(double clock) {
    Clock() = clock;
    dyn().Update();
  }
};
