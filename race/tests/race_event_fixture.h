// Race events without the game around them: a field of cars set by control mode, the
// session, role, phases and pause as a row needs them, and the call log on, so a test reads
// which handler a dispatched record reached.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/netcomm.h"
#include "race/caution_lineup.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "race/steward.h"
#include "replay/replay.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "tests/unit_support/test_files.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

class RaceEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetGame().SetSession(7);
    Field({kModeNetworked, kModeSimplified, kModeNetworked, kModeFullModel}, kModeNetworked);
    GetCallLog().Clear();
    GetCallLog().SetEnabled(true);
  }
  void TearDown() override {
    GetCallLog().SetEnabled(false);
    GetCallLog().Clear();
    GetFirstRaceEventQueue().Clear();
    GetSecondRaceEventQueue().Clear();
    GetFirstRaceEventQueue().SetHandler(nullptr);
    GetSecondRaceEventQueue().SetHandler(nullptr);
    GetGame().SetRole(kRoleOther);
    GetGame().SetPaused(0);
    GetGame().SetSessionPhase(0);
    GetReplay().SetState(Replay::kStateOff);
    GetSteward().SetCautionPhase(0, 0);
    GetSteward().SetSectionCount(0);
    GetDynObjectManager().SetObjectCount(0);
    GetDynMan().ResetSlots();
    GetDynMan().SetVehicleCount(0);
    // States a test dispatched or received would be the next test's "last state from the host".
    GetNetComm().ClearRemoteStatesForTest();
  }

  // Slot i gets modes[i], the pace car `paceMode`; the in-use list is rebuilt.
  static void Field(const std::vector<int>& modes, int paceMode) {
    DynMan& dyn = GetDynMan();
    dyn.ResetSlots();
    for (size_t i = 0; i < modes.size(); ++i) {
      dyn.GetSlotById(static_cast<int>(i))->GetVehicle().SetControlMode(modes[i], 0);
      // The slots outlive a test: a driver left racing by the last one would not take the
      // green as its release, as a session's restart leaves every driver idle.
      dyn.GetSlotById(static_cast<int>(i))->SetAIMode(Driver::kModeIdle);
    }
    dyn.GetSlotById(DynMan::kPaceCarSlot)->GetVehicle().SetControlMode(paceMode, 0);
    dyn.SetVehicleCount(dyn.BuildVehicleList());
  }

  // The calls noted since the last clear, as "Name(slot)" or "Name".
  static std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const CallLogEntry& e : GetCallLog().Entries()) out.push_back(CallLog::Format(e));
    return out;
  }

  static std::vector<uint8_t> ReadGolden(const char* name) {
    return test_files::ReadBytes(std::string(VORTREK_SOURCE_DIR) + "/race/tests/golden/" + name);
  }
};

// A record of a class and type with a payload, session type 7.
inline EventRecord MakeRecord(int cls, int type, int sub, float time, const std::vector<uint8_t>& payload,
                              int flags = 3) {
  EventRecord r;
  r.SetHeader(cls, type, static_cast<int>(payload.size()), sub, time, flags);
  for (size_t i = 0; i < payload.size(); ++i) r.SetU8(static_cast<int>(i), payload[i]);
  return r;
}

inline std::vector<uint8_t> FloatBytes(std::initializer_list<float> values) {
  std::vector<uint8_t> out;
  for (float v : values) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}
