// The pace car: deployment, release, its laps under caution and its way off the track.
#include "race/pace_car.h"

#include <cmath>

#include "ai/ai_db.h"
#include "ai/waypoint.h"
#include "engine/math/math_routines.h"
#include "net/netcomm.h"
#include "race/caution_lineup.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

using namespace race;

namespace {
// The pace car's slot, which exists before DynMan has handed out its pace-car list.
VehicleSlot* PaceSlot() { return GetDynMan().GetSlotById(DynMan::kPaceCarSlot); }
constexpr int kPaceCar = DynMan::kPaceCarSlot;
}  // namespace

PaceCar& GetPaceCar() {
  static PaceCar paceCar;
  return paceCar;
}

void PaceCar::Place(VehicleSlot& slot, bool on) {
  Vec3f position;
  Mat3f orientation;
  GetSteward().GetStartPosition(slot, &position, &orientation);
  slot.GetVehicle().Teleport(position, orientation);
  slot.SetCollidable(on);
  slot.SetInputControl(on);
  slot.SetPhysicsActive(on);
}

void PaceCar::StartOnNearestPath(VehicleSlot& slot) {
  // A start place on pit road (its garage spot) is followed along pit lane 1 to its exit:
  // tracked on the main path the car would steer for the racing lines across the pit wall.
  AIDatabase& db = GetAIDatabase();
  const Vec3f at = slot.GetVehicle().GetPosition();
  const Waypoint* main = db.FindWaypointOnBranch(at, 0);
  const Waypoint* pit = db.pitLaneCount >= 1 ? db.FindWaypointOnBranch(at, 1) : nullptr;
  const bool onPitRoad =
      pit != nullptr && (main == nullptr || LengthSquared(pit->position - at) < LengthSquared(main->position - at));
  slot.track.previousBranch = slot.track.currentBranch = onPitRoad ? 1 : 0;
  slot.track.lookAhead[0] = nullptr;
  slot.track.forceRefresh = true;
  slot.UpdateTrackPosition();
}

void PaceCar::Deploy(bool releasePending) {
  LogCall("PaceCar::Deploy", kPaceCar);
  deployTime_ = Now();
  if (VehicleSlot* slot = PaceSlot()) {
    Place(*slot, true);
    StartOnNearestPath(*slot);
    // Its driver drives it out: without this it stays parked, idle, where it was placed.
    LogCall("Driver::LeavePitStall", kPaceCar);
    slot->LeavePitStall();
    const float speed = GetSteward().GetFormationSpeed();
    slot->SetSpeedCap(speed);
    slot->SetSpeedLimit(speed);
  }
  laps_ = 0;
  releasePending_ = releasePending;
  pendingFor_ = 0.0f;
  pitRequested_ = false;
  deployed_ = true;
  state_ = kStatePlaced;
  waitedOutside_ = 0.0f;
  deployDistance_ = GetLapDistance();
}

void PaceCar::SetDeployed(bool on) {
  LogCall("PaceCar::SetDeployed", kPaceCar);
  if (VehicleSlot* slot = PaceSlot()) {
    Place(*slot, on);
    LogCall("Driver::Retire", kPaceCar);
    slot->Retire();
  }
  deployed_ = false;
  pitRequested_ = false;
  releasePending_ = false;
  state_ = kStatePlaced;
}

void PaceCar::SendToPits() {
  LogCall("Driver::RequestPitStop", kPaceCar);
  pitRequested_ = true;
}

void PaceCar::Release() {
  if (!releasePending_) return;
  LogCall("PaceCar::Release", kPaceCar);
  if (VehicleSlot* slot = PaceSlot()) slot->ChangeLine(kReleaseLine, kReleaseRate, true);
  releasePending_ = false;
}

void PaceCar::ResetForCaution() {
  reserved_ = false;
  waitedOutside_ = 0.0f;
}

float PaceCar::GetLapDistance() const {
  VehicleSlot* slot = PaceSlot();
  return slot != nullptr ? slot->GetVehicle().GetLapDistance() : 0.0f;
}

float PaceCar::GetUnwrappedLapDistance(int lineState) const { return UnwrapLapDistance(GetLapDistance(), lineState); }

bool PaceCar::OnLineCrossing(int line) {
  LogCall("PaceCar::OnLineCrossing", kPaceCar);
  const int before = line_;
  line_ = line;
  const int phase = GetGame().GetSessionPhase();
  const int caution = GetSteward().GetCautionPhase();
  if (line == 0 && before != 0 && pitRequested_ && deployed_) {
    // The end of the lap it was asked to pit at: it leaves the track for its garage spot.
    // A line is reported at every step while the car is over it; the request that comes
    // while it is still over the line it just crossed belongs to the next lap.
    SetDeployed(false);
    return line != before;
  }
  if (phase >= kPhaseGreen && caution == 0) return line != before;
  if (line == 0 && before == 2) {
    // Every machine counts the lap through the event: the pace car's laps up, every car's
    // caution lap counter down.
    if (IsAuthoritative()) PostRaceEvent(40, EventRecord::kNoCar, 0);
    const AIDatabase& db = GetAIDatabase();
    if (phase < kPhaseGreen && db.fileTrackType == 2 && db.pitLaneCount >= 2) SendToPits();
  }
  return line != before;
}

void PaceCar::SetLineState(int line) {
  LogCall("PaceCar::SetLineState", kPaceCar);
  line_ = line;
}

void PaceCar::CountLap() {
  LogCall("PaceCar::CountLap", kPaceCar);
  ++laps_;
}

float PaceCar::GetClock() const {
  if (IsAuthoritative() || !IsNetworkGame()) return Now();
  // A client: the time stamped on the pace car's newest state from the host.
  const NetComm::BufferedState* last = GetNetComm().GetBufferedState(kPaceCar, 0);
  return last != nullptr ? last->record.GetArgumentFloat() : Now();
}

float PaceCar::LeadCarGap(VehicleSlot& pace, VehicleSlot& lead) const {
  const float lap = GetAIDatabase().GetLapLength();
  float gap = GetUnwrappedLapDistance(line_) -
              UnwrapLapDistance(lead.GetStatus().GetLapDistance(), lead.GetStatus().GetLineState());
  if (lap > 0.0f) {
    gap = std::fmod(gap, lap);
    if (gap < -0.5f * lap) gap += lap;
    if (gap >= 0.5f * lap) gap -= lap;
  }
  if (gap >= -kProjectionRange && gap <= kProjectionRange) {
    // Close by: the pace car's offset along the lead car's forward axis (cars look down -z).
    const Vehicle& car = lead.GetVehicle();
    const Vec3f forward = car.GetOrientation().Column(2) * -1.0f;
    const Vec3f offset = pace.GetVehicle().GetPosition() - car.GetPosition();
    gap = Dot(offset, forward);
  }
  return gap;
}

void PaceCar::Update() { Update(DynMan::kFieldStep); }

void PaceCar::Update(double step) {
  VehicleSlot* slot = PaceSlot();
  if (slot == nullptr) return;
  const Steward& steward = GetSteward();
  const int caution = steward.GetCautionPhase();
  const AIDatabase& db = GetAIDatabase();
  const float lap = db.GetLapLength();
  const float formation = steward.GetFormationSpeed();
  const float lapTime = formation > 0.0f ? lap / formation : 0.0f;
  // 1. The release once the field's first car has closed up behind it (or runs behind it a
  // lap's time after the deployment).
  if (deployed_ && releasePending_) {
    pendingFor_ += static_cast<float>(step);
    VehicleSlot* lead = GetDynMan().GetSlotById(GetCautionLineup().GetLeadCar(0));
    const float gap = lead != nullptr ? LeadCarGap(*slot, *lead) : -1.0f;
    const bool lapTimePassed = lapTime > 0.0f && pendingFor_ >= lapTime;
    if (lead != nullptr && ReleasesAt(gap, lapTimePassed)) {
      // A lap's time without the first car closing up is an ordinary caution (a car ahead of
      // the line-up, a field stopped behind a stalled car): said in the trace, not as an error.
      if (gap > kReleaseDistance) {
        TRACE(2, "Pace car: released %.0f s after deploying with the field's first car %.1f m behind", pendingFor_, gap);
      }
      Release();
    }
  }
  // 2. Out after the caution: it comes in.
  if (deployed_ && caution == 0 && !pitRequested_) SendToPits();
  // 3. A caution: out once it stands inside its release window.
  if (deployed_ || caution == 0 || caution == 6 || caution == 7) {
    waitedOutside_ = 0.0f;
    return;
  }
  const float d = GetLapDistance();
  const bool inWindow = d >= db.paceCarRelease[0] * lap && d <= db.paceCarRelease[1] * lap;
  waitedOutside_ += static_cast<float>(step);
  const bool overdue = lapTime > 0.0f && waitedOutside_ >= lapTime;
  if (!inWindow && !overdue) return;
  if (!inWindow) {
    TRACE(1, "Pace car: its lap distance %.1f m lies outside its release window %.1f .. %.1f m; deployed after a lap's time",
          d, db.paceCarRelease[0] * lap, db.paceCarRelease[1] * lap);
  }
  Deploy(true);
  if (caution >= 2) PostRaceEvent(40, EventRecord::kNoCar, 0);
}
