// VehicleSetup: the garage's performance estimates.
#include "engine/util/safe_snprintf.h"
#include "shell/dictionary.h"
#include "vehicles/vehicle_setup.h"

// The estimates need the tyre compounds' grip and radii; until those are read every value
// stays "N/A", the state before computing.
void VehicleSetup::EstimatePerformance() {
  char na[Dictionary::kSharedSize];
  GetDictionary().Translate("N/A", na, sizeof na);
  for (char* value : estimateValues) SafeSnprintf(value, sizeof estimateValues[0] - 1, "%s", na);
}
