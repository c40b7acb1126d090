// VehicleStatus, least form: place tracking and the states the car services set.
#include "race/vehicle_status.h"

#include "shell/call_log.h"

const char* VehicleStatus::GetOutReasonWord(int code) {
  static const char* const kWords[] = {"Engine", "Gearbox", "Clutch", "Suspension",
                                       "Brakes", "Accident", "Stall", "Fuel"};
  if (code < 1 || code > 8) return "DNF";
  return kWords[code - 1];
}

void VehicleStatus::ResetPlaceTracking() {
  startPlace_ = place_;
  previousPlace_ = place_;
}

void VehicleStatus::RestorePlace() {
  place_ = startPlace_;
  previousPlace_ = startPlace_;
}

void VehicleStatus::SetPaceLapState(int /*flag*/) { paceLap_ = true; }

void VehicleStatus::CheckRules(int /*a*/, int /*b*/) {}

void VehicleStatus::Initialise() {
  laps = 0;
  finishState = kRunning;
  raceState = 0;
  outReason = 0;
  bestLap = -1.0f;
  totalRaceTime = 0.0f;
  sector = 0;
  flagBit7 = false;
  phaseWord = 0;
  pendingStops = 0;
  swept = false;
  paceLap_ = false;
}

void VehicleStatus::Restart(int /*flag*/) {
  laps = 0;
  totalRaceTime = 0.0f;
}

void VehicleStatus::ResetForStart() { swept = false; }

void VehicleStatus::ResetForSessionEnd() {
  Initialise();
  ruleChecks_ = 0;
}

void VehicleStatus::RunRuleChecks(double /*interval*/, int /*mode*/) { ++ruleChecks_; }

// ===== Race events (least form) =====
void VehicleStatus::ApplyRunningOrder(int place, bool second, int carAhead, int carBehind) {
  LogCall("VehicleStatus::ApplyRunningOrder", slotId_);
  place_ = place;
  if (second) secondPlace_ = place;
  carAhead_ = carAhead;
  carBehind_ = carBehind;
}

void VehicleStatus::TakeLeaderTimes(float best, float /*sector1*/, float /*sector2*/) {
  LogCall("VehicleStatus::TakeLeaderTimes", slotId_);
  bestLap = best;
}

void VehicleStatus::ApplyLineCrossing(float /*time*/, float /*eventTime*/, int /*line*/, int /*laps*/) {
  LogCall("VehicleStatus::ApplyLineCrossing", slotId_);
}

void VehicleStatus::ApplyFlagEvent(int /*kind*/, int /*value*/) { LogCall("VehicleStatus::ApplyFlagEvent", slotId_); }

void VehicleStatus::ClearPendingPenalties() {
  LogCall("VehicleStatus::ClearPendingPenalties", slotId_);
  pendingStops = 0;
}

void VehicleStatus::Retire(int reason) {
  LogCall("VehicleStatus::Retire", slotId_);
  finishState = kOutOfRace;
  outReason = reason;
}

void VehicleStatus::Unretire() {
  LogCall("VehicleStatus::Unretire", slotId_);
  finishState = kRunning;
  outReason = 0;
}

void VehicleStatus::Disqualify() {
  LogCall("VehicleStatus::Disqualify", slotId_);
  finishState = kDisqualified;
}

void VehicleStatus::TakeStartTime(float time) {
  LogCall("VehicleStatus::TakeStartTime", slotId_);
  startTime_ = time;
}

void VehicleStatus::TakeGreenTime(float time) {
  LogCall("VehicleStatus::TakeGreenTime", slotId_);
  greenTime_ = time;
}

void VehicleStatus::SetLapsBehindPace(int laps) {
  LogCall("VehicleStatus::SetLapsBehindPace", slotId_);
  lapsBehindPace_ = laps;
}
// ===== End of race events =====
