// CautionLineup: the two lines behind the pace car, the restart order and the line-up's
// broadcast to the other machines.
#include "race/caution_lineup.h"

#include <cstring>

#include "net/netcomm.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/call_log.h"
#include "shell/message_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

using namespace race;

CautionLineup& GetCautionLineup() {
  static CautionLineup lineup;
  return lineup;
}

// ===== LineupLine =====

void LineupLine::Clear() {
  for (Entry& e : entries_) e = Entry();
  count_ = 0;
}

bool LineupLine::Append(int car, float time) {
  if (count_ >= kSize) return false;
  entries_[count_++] = {car, time};
  return true;
}

bool LineupLine::Remove(int car) {
  const int at = Find(car);
  if (at < 0) return false;
  for (int i = at; i + 1 < count_; ++i) entries_[i] = entries_[i + 1];
  entries_[--count_] = Entry();
  return true;
}

int LineupLine::Find(int car) const {
  for (int i = 0; i < count_; ++i) {
    if (entries_[i].car == car) return i;
  }
  return -1;
}

// ===== CautionLineup =====

bool CautionLineup::IsPositionKnown(const VehicleSlot& slot) {
  if (slot.GetVehicle().GetControlMode() != kModeNetworked) return true;
  // A remote car's state is as recent as its packet's arrival, stamped on the frame's clock.
  // Only cars driven on other machines ask; the race of one machine's own cars never does.
  const NetComm::BufferedState* last = GetNetComm().GetBufferedState(slot.GetSlotId(), 0);
  return last != nullptr && GetVidMan().GetGameTime() - last->time < kRecentState;
}

namespace {

VehicleSlot* Car(int car) { return car >= 0 ? GetDynMan().GetSlotById(car) : nullptr; }

// The local player's car on a network client: its line-up changes are the host's to make.
bool IsClientPlayer(int car) {
  if (IsAuthoritative()) return false;
  const VehicleSlot* player = GetDynMan().GetPlayerSlot();
  return player != nullptr && player->GetSlotId() == car;
}


// The car's place in the grid's order: its start place, which moves up only as cars ahead
// leave the grid order. The running order's place would not do on the pace lap: two cars
// of a row run side by side, and the one a few centimetres ahead would take the odd place,
// swapping the lines and every follower's car to follow many times a lap. A car without a
// start place keeps its running place.
int GridPlace(const VehicleStatus& status) {
  return status.GetStartPlace() > 0 ? status.GetStartPlace() : status.GetPlace();
}

int LeaderLaps() {
  const VehicleSlot* leader = Car(GetSteward().GetVehicleAtPlace(0));
  return leader != nullptr ? leader->GetStatus().laps : 0;
}

float Unwrapped(const VehicleSlot& slot) {
  const VehicleStatus& status = slot.GetStatus();
  return UnwrapLapDistance(status.GetLapDistance(), status.GetLineState());
}

void PostCarEvent(int type, int car, int size) { PostRaceEvent(type, car, size); }

}  // namespace

void CautionLineup::Clear() {
  doubleFile_ = false;
  inside_.Clear();
  outside_.Clear();
  changeTime_ = 0.0;
  std::memset(lastBroadcast_, 255, sizeof lastBroadcast_);
  lastBroadcastCount_ = 0;
}

void CautionLineup::Append(LineupLine& line, int car, float time) {
  if (line.Append(car, time)) changeTime_ = Now();
}

void CautionLineup::SetFromGrid(float time) {
  LineupLine inside, outside;
  DynMan& dyn = GetDynMan();
  for (int place = 1; place <= dyn.GetVehicleCount(); ++place) {
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
      const VehicleSlot* slot = dyn.GetListEntry(i);
      if (slot == nullptr || GridPlace(slot->GetStatus()) != place) continue;
      (place % 2 == 1 ? inside : outside).Append(slot->GetSlotId(), time);
      break;
    }
  }
  bool same = inside.GetCount() == inside_.GetCount() && outside.GetCount() == outside_.GetCount() && !doubleFile_;
  for (int i = 0; same && i < inside.GetCount(); ++i) same = inside.GetCar(i) == inside_.GetCar(i);
  for (int i = 0; same && i < outside.GetCount(); ++i) same = outside.GetCar(i) == outside_.GetCar(i);
  if (same) return;
  Clear();
  inside_ = inside;
  outside_ = outside;
  changeTime_ = time;
  // Every car stands in its grid place: each holds its position, so the cars behind follow it
  // through the pace lap as they follow a car counting caution laps.
  for (const LineupLine* line : {&inside_, &outside_}) {
    for (int i = 0; i < line->GetCount(); ++i) {
      VehicleSlot* slot = Car(line->GetCar(i));
      if (slot != nullptr && slot->GetVehicle().GetControlMode() != kModeNetworked) slot->GetStatus().SetHoldingPosition(true);
    }
  }
}

void CautionLineup::AddCar(int car, float time) {
  LogCall("CautionLineup::AddCar", car);
  VehicleSlot* slot = Car(car);
  // The pace car leads the line-up and is never in it (it leaves its stall through the pit
  // exit, which puts the cars leaving pit road under caution back into the line-up).
  if (slot == nullptr || slot->GetPaceCarFlag() != 0) return;
  // A car race control knows to be disabled stays out: it cannot keep a place in the line.
  if (GetSteward().IsDisabledCar(car)) return;
  if (IsClientPlayer(car)) {
    PostRaceEvent(43, car, 4).SetI32(0, slot->GetStatus().GetLapsBehindPace());
    return;
  }
  if (Contains(car)) return;
  VehicleStatus& status = slot->GetStatus();
  Append(JoinsOutsideLine(status) ? outside_ : inside_, car, time);
  if (doubleFile_ && status.HasEndOfLinePenalty()) status.MarkPenaltyServed(0);
  status.SetHoldingPosition(true);
  if (IsAuthoritative() && slot->IsPlayer()) status.UpdateFollowInstruction();
}

void CautionLineup::RemoveCar(int car) {
  LogCall("CautionLineup::RemoveCar", car);
  if (IsClientPlayer(car)) {
    PostCarEvent(44, car, 0);
    return;
  }
  if (outside_.Remove(car) || inside_.Remove(car)) changeTime_ = Now();
}

void CautionLineup::MoveToBack(int car) {
  LogCall("CautionLineup::MoveToBack", car);
  if (IsClientPlayer(car)) {
    PostCarEvent(45, car, 0);
    return;
  }
  if (!Contains(car)) return;
  RemoveCar(car);
  AddCar(car, kNever);
}

const LineupLine* CautionLineup::LineOf(int car) const {
  if (outside_.Find(car) >= 0) return &outside_;
  if (inside_.Find(car) >= 0) return &inside_;
  return nullptr;
}

bool CautionLineup::JoinsOutsideLine(const VehicleStatus& status) const {
  // Single file: the outside line. Double-filed: a car with an end-of-line penalty goes to
  // the end of the longer line (the outside one when both are equal), a car more than a lap
  // down to the inside line, the rest to the outside line.
  if (!doubleFile_) return true;
  if (status.HasEndOfLinePenalty()) return outside_.GetCount() >= inside_.GetCount();
  return status.laps >= LeaderLaps() - 1;
}

int CautionLineup::LastHoldingBefore(const LineupLine& line, int end) {
  for (int i = end - 1; i >= 0; --i) {
    const VehicleSlot* ahead = Car(line.GetCar(i));
    if (ahead != nullptr && ahead->GetStatus().IsHoldingPosition() && IsPositionKnown(*ahead)) return line.GetCar(i);
  }
  return kNoCar;
}

int CautionLineup::GetCarAhead(int car) const {
  const LineupLine* line = LineOf(car);
  return line != nullptr ? LastHoldingBefore(*line, line->Find(car)) : kNoCar;
}

int CautionLineup::GetCarToJoinBehind(int car) const {
  if (Contains(car)) return GetCarAhead(car);
  const VehicleSlot* slot = Car(car);
  if (slot == nullptr) return kNoCar;
  const LineupLine& line = JoinsOutsideLine(slot->GetStatus()) ? outside_ : inside_;
  return LastHoldingBefore(line, line.GetCount());
}

int CautionLineup::GetCarAlongside(int car) const {
  const LineupLine* line = LineOf(car);
  if (line == nullptr) return kNoCar;
  const LineupLine& other = line == &outside_ ? inside_ : outside_;
  return other.GetCar(line->Find(car));
}

int CautionLineup::GetLinePosition(int car) const {
  if (car < 0) return -1;
  const LineupLine* line = LineOf(car);
  return line != nullptr ? line->Find(car) : kNoCar;
}

bool CautionLineup::IsLastInLine(int car) const {
  const LineupLine* line = LineOf(car);
  return line != nullptr && line->Find(car) == line->GetCount() - 1;
}

int CautionLineup::GetLeadCar(int n) const {
  if (n >= 0 && n < outside_.GetCount()) return outside_.GetCar(n);
  if (n >= 0 && n < inside_.GetCount()) return inside_.GetCar(n);
  return kNoCar;
}

void CautionLineup::BuildRestart() {
  if (doubleFile_) return;
  LogCall("CautionLineup::BuildRestart");
  const int leaderLaps = LeaderLaps();
  const int lapsLeft = GetSteward().GetRaceLength() - leaderLaps;
  const bool doubleFile = lapsLeft > kDoubleFileLaps;
  VehicleSlot* leader = Car(GetSteward().GetVehicleAtPlace(0));
  const float leaderDistance = leader != nullptr ? Unwrapped(*leader) : 0.0f;
  const LineupLine order = outside_;
  outside_.Clear();
  inside_.Clear();
  LineupLine penalised;
  bool tooFew = false;
  for (int i = 0; i < order.GetCount(); ++i) {
    const int car = order.GetCar(i);
    const float time = order.GetTime(i);
    VehicleSlot* slot = Car(car);
    if (slot == nullptr) continue;
    VehicleStatus& status = slot->GetStatus();
    if (status.HasEndOfLinePenalty()) {
      penalised.Append(car, time);
      continue;
    }
    const bool leadLap = status.laps >= leaderLaps ||
                         (status.laps == leaderLaps - 1 && Unwrapped(*slot) > leaderDistance);
    if (leadLap) {
      outside_.Append(car, time);
    } else if (doubleFile) {
      inside_.Append(car, time);
    } else {
      outside_.Append(car, time);
      tooFew = true;
    }
  }
  if (tooFew && lapsLeft >= 2) GetMessageLog().AddMessage(kTooFewLapsMessage, 2);
  for (int i = 0; i < penalised.GetCount(); ++i) {
    LineupLine& line = outside_.GetCount() >= inside_.GetCount() ? outside_ : inside_;
    line.Append(penalised.GetCar(i), penalised.GetTime(i));
    if (VehicleSlot* slot = Car(penalised.GetCar(i))) slot->GetStatus().MarkPenaltyServed(0);
  }
  changeTime_ = Now();
  UpdatePlayerInstruction();
  doubleFile_ = true;
}

uint8_t CautionLineup::GetEntry(int i) const {
  const bool inside = i >= outside_.GetCount();
  const int car = inside ? inside_.GetCar(i - outside_.GetCount()) : outside_.GetCar(i);
  if (car < 0 || i < 0) return 255;
  const VehicleSlot* slot = Car(car);
  const bool holding = slot != nullptr && slot->GetStatus().IsHoldingPosition();
  return static_cast<uint8_t>((car & kCarBits) | (holding ? kHoldingBit : 0) | (inside ? kInsideBit : 0));
}

void CautionLineup::Broadcast(float time) {
  const int count = GetCount();
  EventRecord& r = PostRaceEvent(37, EventRecord::kNoCar, count);
  bool changed = count != lastBroadcastCount_;
  for (int i = 0; i < count; ++i) {
    const uint8_t e = GetEntry(i);
    r.SetU8(i, e);
    changed = changed || e != lastBroadcast_[i];
    lastBroadcast_[i] = e;
  }
  lastBroadcastCount_ = count;
  if (changed) changeTime_ = time;
}

void CautionLineup::TakeBroadcast(const uint8_t* entries, int count, float time) {
  LogCall("CautionLineup::TakeBroadcast");
  if (count < 0) count = 0;
  if (count > kMaxEntries) count = kMaxEntries;
  if (count != lastBroadcastCount_) changeTime_ = time;
  inside_.Clear();
  outside_.Clear();
  for (int i = 0; i < count; ++i) {
    const uint8_t e = entries[i];
    const int car = e & kCarBits;
    if (e != lastBroadcast_[i]) changeTime_ = time;
    lastBroadcast_[i] = e;
    (e & kInsideBit ? inside_ : outside_).Append(car, time);
    VehicleSlot* slot = Car(car);
    if (slot != nullptr && slot->GetVehicle().GetControlMode() == kModeNetworked) {
      slot->GetStatus().SetHoldingPosition((e & kHoldingBit) != 0);
    }
  }
  lastBroadcastCount_ = count;
  UpdatePlayerInstruction();
}

void CautionLineup::UpdatePlayerInstruction() const {
  VehicleSlot* player = GetDynMan().GetPlayerSlot();
  if (player != nullptr && Contains(player->GetSlotId())) player->GetStatus().UpdateFollowInstruction();
}
