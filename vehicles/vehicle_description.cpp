// The car description, least form.
#include "vehicles/vehicle_description.h"

VehicleDescription::Defaults& VehicleDescription::GetDefaults() {
  static Defaults defaults;
  return defaults;
}

VehicleDescription::VehicleDescription()
    : aiMinPassesPerTick(GetDefaults().aiMinPassesPerTick),
      aiRotationThreshold(GetDefaults().aiRotationThreshold) {}

bool VehicleDescription::Load(const char* /*path*/, bool /*setup*/) { return false; }
