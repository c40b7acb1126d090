// EventRecord::Dispatch: checks a record and routes it by class and type to the part of the
// game that applies it. A record whose size does not fit its class and type, or whose values
// would index outside their tables or are not finite, is dropped whole with a level-1 trace,
// so every handler sees only sound values. Classes and types not handled here are ignored
// without a message: some travel only to the network layer and the replay.
#include <cmath>
#include <cstring>

#include "audio/commentary.h"
#include "audio/sound.h"
#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "presentation/vehgfx.h"
#include "presentation/weather.h"
#include "race/caution_lineup.h"
#include "race/event_record.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/packed_state.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/game.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/contact_list.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

namespace L = VehicleStateLayout;

constexpr int kRaceCars = 10;         // sub-indices 0-9
constexpr int kRaceCarsAndPace = 11;  // 0-10
constexpr int kMaxRunningOrder = 10;
constexpr int kRunningOrderHeader = 13;  // three floats and the new-lap flag
constexpr int kMaxSkyName = 31;
constexpr int kMaxPitState = 4;
constexpr int kMaxLapsBehindPace = 100000;
constexpr int kWarmupSession = 6;
constexpr int kGreenPhase = 5;
constexpr int kRedPhase = 7;
constexpr int kStormClapSound = 5;

bool OnClient() { return GetGame().GetRole() == kRoleClient; }
bool OnHost() { return !OnClient(); }

// The record's description for a trace line.
void TraceDrop(const EventRecord& r, const char* why) {
  TRACE(1, "Race event class %d type %d size %d sub-index %d dropped: %s", r.GetClass(), r.GetType(),
        r.GetSize(), r.GetSubIndex(), why);
}

bool Finite(float v) { return std::isfinite(v); }

// --- Size rules -----------------------------------------------------------------------

// The payload size a handled class and type must have: -1 for a type whose size is checked
// by its own rule, -2 for a type the dispatcher does not handle.
int FixedSize(int cls, int type) {
  switch (cls) {
    case EventRecord::kClassState:
      if (type == 0) return L::kFullSize;
      if (type == 7) return CompactState::kSize;
      if (type >= 1 && type <= 6) return PackedState::kObjectStateSize;
      return -2;
    case EventRecord::kClassAppearance:
      switch (type) {
        case 0: return 0;
        case 2: case 5: return -1;
        case 4: return 12;
        case 6: return 1;
        case 7: return 10;
        case 8: return 4;
        case 9: return 1;
        case WallSkidMark::kEventType: return WallSkidMark::kPayloadSize;
        default: return -2;
      }
    case EventRecord::kClassSound:
      return type == 6 ? 1 : -2;
    case EventRecord::kClassRace:
      switch (type) {
        case 7: case 9: case 10: case 11: case 37: case 42: return -1;
        case 8: case 20: case 21: return 8;
        case 22: case 23: return 2;
        case 24: case 26: case 39: return 1;
        case 27: case 28: case 33: case 34: case 38: case 40: case 41: case 44: case 45: case 46: case 47:
          return 0;
        case 43: return 4;
        default: return -2;
      }
    case EventRecord::kClassPit:
      if (type == 0) return 4;
      if (type == 1) return 1;
      return -2;
    default:
      return -2;
  }
}

// Two zero-terminated names, each at most 31 characters, filling the payload exactly.
bool ValidSkyNames(const EventRecord& r) {
  const int size = r.GetSize();
  const uint8_t* p = r.Payload();
  int at = 0;
  for (int name = 0; name < 2; ++name) {
    int length = 0;
    while (at + length < size && p[at + length] != 0) ++length;
    if (at + length >= size || length > kMaxSkyName) return false;
    at += length + 1;
  }
  return at == size;
}

// Line-up bytes: cars 0-9, at most ten entries on each line.
bool ValidLineup(const EventRecord& r) {
  int lines[2] = {0, 0};
  for (int i = 0; i < r.GetSize(); ++i) {
    const uint8_t e = r.GetU8(i);
    if ((e & 63) >= kRaceCars) return false;
    if (++lines[e >> 7] > CautionLineup::kMaxPerLine) return false;
  }
  return true;
}

// The sizes and values of a handled record; the reason for a drop, or null.
const char* Check(const EventRecord& r) {
  const int cls = r.GetClass(), type = r.GetType(), size = r.GetSize();
  if (size > EventRecord::kPayloadCapacity) return "size beyond the payload";
  const int fixed = FixedSize(cls, type);
  if (fixed == -2) return nullptr;  // not handled: nothing to check
  if (fixed >= 0 && size != fixed) return "size does not match the type";
  switch (cls) {
    case EventRecord::kClassState:
      if (type == 0) {
        for (int i = 0; i < 6; ++i) {
          if (!Finite(r.GetF32(L::kPosition + 4 * i))) return "pose not finite";
        }
      }
      if (type >= 1 && type <= 6 && r.GetU16(0) >= GetDynObjectManager().GetObjectCount()) {
        return "object index outside the objects";
      }
      return nullptr;
    case EventRecord::kClassAppearance:
      if (type == 2 && size != 6 && size != 18) return "size does not match the type";
      if (type == 5 && !ValidSkyNames(r)) return "sky names not two terminated names";
      return nullptr;
    case EventRecord::kClassPit:
      if (type == 0 && !Finite(r.GetF32(0))) return "time not finite";
      if (type == 1 && r.GetU8(0) > kMaxPitState) return "pit state out of range";
      return nullptr;
    case EventRecord::kClassRace:
      break;
    default:
      return nullptr;
  }
  switch (type) {
    case 7:
    case 42: {
      const int n = size - kRunningOrderHeader;
      if (n < 0 || n > kMaxRunningOrder) return "running order size";
      for (int i = 0; i < n; ++i) {
        if (r.GetU8(kRunningOrderHeader + i) >= kRaceCars) return "car outside the race cars";
      }
      if (type == 7) {
        for (int i = 0; i < 3; ++i) {
          if (!Finite(r.GetF32(4 * i))) return "time not finite";
        }
      }
      return nullptr;
    }
    case 8:
      if (!Finite(r.GetF32(0)) || !Finite(r.GetArgumentFloat())) return "time not finite";
      return nullptr;
    case 9:
      if (size != GetDynMan().GetVehicleCount()) return "size is not the number of cars";
      return nullptr;
    case 10:
    case 11:
      if (size % 2 != 0) return "odd size";
      for (int i = 0; i < size; i += 2) {
        if ((r.GetU16(i) >> 6) >= GetSteward().GetSectionCount()) return "section outside the track";
      }
      return nullptr;
    case 20:
      if (!Finite(r.GetF32(0)) || !Finite(r.GetF32(4))) return "time not finite";
      return nullptr;
    case 21:
      if (r.GetI32(0) < 0 || r.GetI32(0) > Steward::kMaxSessionPhase) return "session phase out of range";
      if (!Finite(r.GetF32(4))) return "time not finite";
      return nullptr;
    case 22:
      if (r.GetU8(0) > Steward::kMaxCautionPhase) return "caution phase out of range";
      return nullptr;
    case 37:
      if (!ValidLineup(r)) return "line-up entries";
      if (!Finite(r.GetArgumentFloat())) return "time not finite";
      return nullptr;
    case 43:
      // A count of laps under caution; far past any race length it is damage (and would
      // overflow as the pace car's laps lower it).
      if (r.GetI32(0) < -kMaxLapsBehindPace || r.GetI32(0) > kMaxLapsBehindPace) return "laps behind the pace car out of range";
      if (!Finite(r.GetArgumentFloat())) return "time not finite";
      return nullptr;
    case 38:
    case 41:
      if (!Finite(r.GetArgumentFloat())) return "time not finite";
      return nullptr;
    default:
      return nullptr;
  }
}

// The slot-bound rows: the sub-index range each takes (0 for none), and for which a
// sub-index past 10 is hostile rather than simply not handled.
int SlotRange(int cls, int type) {
  switch (cls) {
    case EventRecord::kClassState:
      return kRaceCarsAndPace;
    case EventRecord::kClassAppearance:
      return (type == 0 || type == 2 || type == 7 || type == 8) ? kRaceCars : 0;
    case EventRecord::kClassRace:
      switch (type) {
        case 8: return kRaceCarsAndPace;
        case 23: case 24: case 26: case 27: case 28: case 41: case 43: case 44: case 45: return kRaceCars;
        default: return 0;
      }
    case EventRecord::kClassPit:
      return kRaceCars;
    default:
      return 0;
  }
}

bool IsRemote(const VehicleSlot& slot) { return slot.GetVehicle().GetControlMode() == kModeNetworked; }

// --- Routes ---------------------------------------------------------------------------

void DispatchState(const EventRecord& r, VehicleSlot& slot) {
  if (!IsRemote(slot)) return;
  const int type = r.GetType();
  if (type == 0 || type == 7) {
    GetNetComm().RecordRemoteState(r.GetSubIndex(), r, GetVidMan().GetGameTime());
    if (type == 0) slot.SetReceivedModeValue(PackedState::UnpackModeValue(r.GetU32(L::kStatus)));
  } else {
    GetDynObjectManager().ApplyEvent(type - 1, r.GetSubIndex(), r.Payload(), r.GetArgumentFloat());
  }
}

void DispatchAppearance(const EventRecord& r, VehicleSlot* slot) {
  switch (r.GetType()) {
    case 0:
      slot->GetVehicle().GetGraphics().ResetFromEvent();
      slot->GetVehicle().GetSounds().Reset();
      return;
    case 2: {
      if (!IsRemote(*slot)) return;
      VehicleGraphics& graphics = slot->GetVehicle().GetGraphics();
      uint8_t block[VehicleGraphics::kStateBlockSize];
      // The short form carries bytes 0-5; bytes 6 and 8-11 are zero in it and the rest keep
      // what the car has, as nothing beyond the size is ever read.
      std::memcpy(block, graphics.GetStateBlock(), sizeof block);
      std::memcpy(block, r.Payload(), static_cast<size_t>(r.GetSize()));
      if (r.GetSize() == 6) {
        block[6] = 0;
        std::memset(block + 8, 0, 4);
      }
      graphics.SetStateBlock(block);
      return;
    }
    case 4:
      GetWeather().ApplyRecord(r.Payload());
      return;
    case 5:
      GetWeather().ReceiveCloudNames(r.Payload(), r.GetSize(), r.GetSessionType());
      return;
    case 6:
      GetWeather().SetPendingFlash(static_cast<float>(r.GetU8(0)) / 255.0f);
      return;
    case 7: {
      static constexpr float kScales[6] = {2.0f, 1.5f, 3.5f, 1.0f, 1.0f, 1.0f};
      float values[6];
      for (int i = 0; i < 6; ++i) values[i] = static_cast<float>(r.GetI8(i)) / 127.0f * kScales[i];
      slot->GetVehicle().GetGraphics().ApplyMotionValues(values, r.GetU32(6));
      return;
    }
    case 8:
      slot->GetVehicle().GetGraphics().ApplyEventWord(r.GetU32(0));
      return;
    case 9:
      GetOptions().StepPreRaceShow();
      return;
    case WallSkidMark::kEventType: {
      // A wall scrape's mark, laid alike on every machine and in replays; a mark whose values
      // are not finite is dropped.
      WallSkidMark mark;
      if (DecodeWallSkid(r, &mark)) EmitWallSkidMark(mark);
      return;
    }
    default:
      return;
  }
}

// Calls `apply` with every car of the in-use list, in list order.
template <typename Apply>
void ForEachCar(Apply apply) {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    if (VehicleSlot* slot = dyn.GetListEntry(i)) apply(*slot, i);
  }
}

VehicleSlot* RaceCar(int id) { return GetDynMan().GetSlotById(id); }

void DispatchRunningOrder(const EventRecord& r) {
  const int n = r.GetSize() - kRunningOrderHeader;
  const bool second = r.GetU8(12) != 0;
  for (int i = 0; i < n; ++i) {
    const int id = r.GetU8(kRunningOrderHeader + i);
    VehicleSlot* slot = RaceCar(id);
    if (slot == nullptr) continue;
    const int ahead = i > 0 ? r.GetU8(12 + i) : -1;
    const int behind = i + 1 < n ? r.GetU8(14 + i) : -1;
    slot->GetStatus().ApplyRunningOrder(i + 1, second, ahead, behind);
    if (i == 0 && r.GetF32(0) > 0.0f) slot->GetStatus().TakeLeaderTimes(r.GetF32(0), r.GetF32(4), r.GetF32(8));
    GetSteward().SetRunningOrderEntry(i, id);
  }
  GetCommentary().Update(1);
}

void DispatchRace(const EventRecord& r, VehicleSlot* slot) {
  Steward& steward = GetSteward();
  const float time = r.GetArgumentFloat();
  switch (r.GetType()) {
    case 7:
      DispatchRunningOrder(r);
      return;
    case 8: {
      const int mode = slot->GetVehicle().GetControlMode();
      if (mode != kModeNetworked && mode != kModeReplay) return;
      if (r.GetSubIndex() == EventRecord::kPaceCarIndex) {
        if (steward.GetCautionPhase() > 0 || GetGame().GetSessionPhase() < kGreenPhase) {
          GetPaceCar().SetLineState(r.GetU16(4));
        }
      } else {
        const uint16_t laps = r.GetU16(6);
        slot->GetStatus().ApplyLineCrossing(r.GetF32(0), time, r.GetU16(4), laps);
      }
      return;
    }
    case 9:
      ForEachCar([&](VehicleSlot& car, int i) { car.SetStewardValue(static_cast<float>(r.GetU8(i)) / 255.0f); });
      return;
    case 10:
    case 11:
      if (r.GetType() == 10) steward.ClearSectionStates();
      for (int i = 0; i < r.GetSize(); i += 2) {
        const uint16_t item = r.GetU16(i);
        steward.SetSectionState(item >> 6, item & 63);
      }
      return;
    case 20:
      if (!GetReplay().IsPlayingBack()) steward.ApplyStart(r.GetF32(0), r.GetF32(4));
      return;
    case 21:
      steward.ApplyPhaseChange(r.GetI32(0), r.GetF32(4), race::Now());
      return;
    case 22: {
      const int phase = GetGame().GetSessionPhase();
      if (OnClient() && phase >= kGreenPhase && phase <= kRedPhase) steward.SetCautionPhase(r.GetU8(0), r.GetI8(1));
      return;
    }
    case 23:
      slot->GetStatus().ApplyPenalty(r.GetU8(0), r.GetU8(1));
      return;
    case 24:
      slot->GetStatus().ClearPendingPenalties();
      slot->GetVehicle().GetPitStop().ClearPenalty();
      return;
    case 26:
      slot->GetStatus().ApplyRetirement(r.GetU8(0));
      return;
    case 27:
      slot->GetStatus().ApplyUnretirement();
      return;
    case 28:
      slot->GetStatus().ApplyDisqualification();
      return;
    case 33:
    case 34:
      steward.SetPitExitWarning(r.GetType() == 33);
      return;
    case 37:
      if (OnClient()) GetCautionLineup().TakeBroadcast(r.Payload(), r.GetSize(), time);
      return;
    case 38:
      if (OnClient()) steward.ApplyGreenFlag(time, r.GetSubIndex());
      return;
    case 39:
      if (OnClient() && r.GetU8(0) == 1) GetCommentary().PostManualControlWarning();
      return;
    case 40:
      GetPaceCar().CountLap();
      ForEachCar([](VehicleSlot& car, int) { car.GetStatus().LowerLapsBehindPace(); });
      return;
    case 41:
      if (OnHost() && GetGame().GetSession() == kWarmupSession) steward.HandleGridOrderLeave(r.GetSubIndex(), time);
      return;
    case 42:
      if (!OnClient()) return;
      for (int i = 0; i + kRunningOrderHeader < r.GetSize(); ++i) {
        if (VehicleSlot* car = RaceCar(r.GetU8(kRunningOrderHeader + i))) car->GetStatus().SetSecondOrder(i + 1);
      }
      return;
    case 43:
      slot->GetStatus().SetLapsBehindPace(r.GetI32(0));
      if (OnHost()) GetCautionLineup().AddCar(r.GetSubIndex(), time);
      return;
    case 44:
      if (OnHost()) GetCautionLineup().RemoveCar(r.GetSubIndex());
      return;
    case 45:
      if (OnHost()) GetCautionLineup().MoveToBack(r.GetSubIndex());
      return;
    case 46:
    case 47:
      GetNetComm().SwitchSession(r.GetType() - 46);
      return;
    default:
      return;
  }
}

}  // namespace

void EventRecord::Dispatch() const {
  const int cls = GetClass(), type = GetType();
  if (FixedSize(cls, type) == -2) {
    if (GetSize() > kPayloadCapacity) TraceDrop(*this, "size beyond the payload");
    return;
  }
  if (const char* why = Check(*this)) {
    TraceDrop(*this, why);
    return;
  }
  VehicleSlot* slot = nullptr;
  if (const int range = SlotRange(cls, type); range > 0) {
    const int sub = GetSubIndex();
    if (sub >= kRaceCarsAndPace) {
      TraceDrop(*this, "sub-index names no car");
      return;
    }
    if (sub >= range) return;
    slot = GetDynMan().GetSlotById(sub);
    if (slot == nullptr) return;
  }
  switch (cls) {
    case kClassState:
      DispatchState(*this, *slot);
      return;
    case kClassAppearance:
      DispatchAppearance(*this, slot);
      return;
    case kClassSound:
      if (!GetGame().IsPaused()) {
        const int clap = static_cast<int>(GetRandom().Below(3));
        GetSound().PlayEventSound(kStormClapSound + clap, static_cast<float>(GetU8(0)) / 255.0f);
      }
      return;
    case kClassRace:
      DispatchRace(*this, slot);
      return;
    case kClassPit:
      if (type == 0) {
        slot->GetVehicle().RepairBodyDamage();
        slot->GetVehicle().GetGraphics().ApplyRepair(GetU32(0));
      } else {
        slot->GetVehicle().GetPitStop().ApplyEvent(GetU8(0), GetArgumentFloat());
      }
      return;
    default:
      return;
  }
}
