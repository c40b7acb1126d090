// VehicleStatus, least form: place tracking and the states the car services set.
#include "race/vehicle_status.h"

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
