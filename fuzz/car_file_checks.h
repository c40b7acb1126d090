// Checks shared by the car-file fuzz targets: what a load may leave in a description and a
// setup whatever the file held.
#pragma once

#include "vehicles/vehicle_description.h"

namespace fuzzing {

inline void CheckSetupValue(const VehicleSetupValue& v) {
  if (v.count < 0 || v.count > VehicleDescription::kMaxRangeCount) __builtin_trap();
  if (v.count <= 0 ? v.index != 0 : v.index < 0 || v.index >= v.count) __builtin_trap();
}

inline void CheckCarFiles(const VehicleDescription& d, const VehicleSetup& s) {
  for (const VehicleSetupValue& v : s.general) CheckSetupValue(v);
  for (const VehicleSetupValue& v : s.wheelRecords) CheckSetupValue(v);
  if (d.engine.torque.size() > EngineDescription::kMaxTorquePoints) __builtin_trap();
  if (s.ForwardGearCount() > VehicleSetup::kMaxGears) __builtin_trap();
  for (int k = VehicleSetup::kFinalDrive; k < VehicleSetup::kGear1 + VehicleSetup::kMaxGears; ++k) (void)s.GearRatio(k);
  (void)s.FinalDriveRatio();
  double brake = 0, throttle = 0;
  d.engine.LookupTorque(500.0, &brake, &throttle);
}

}  // namespace fuzzing
