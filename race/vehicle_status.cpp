// VehicleStatus, least form: place tracking and the pace-lap state.
#include "race/vehicle_status.h"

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
