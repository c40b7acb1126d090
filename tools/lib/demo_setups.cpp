// The demo stock car's garage setups and their text.
#include "tools/lib/demo_setups.h"

#include "vehicles/vehicle_description.h"

namespace demo_setups {

namespace {
using VS = VehicleSetup;
// Marks a change to a car-wide value; other group numbers in a Change select a wheel.
constexpr int kGeneral = VS::kGeneralGroup;

// Both front wheels, both rear wheels.
std::vector<Change> Springs(int front, int rear) {
  // The arguments are setting indexes handed to SetIndex, not spring rates.
  return {{0, VS::kSpring, front}, {1, VS::kSpring, front}, {2, VS::kSpring, rear}, {3, VS::kSpring, rear}};
}

// Takes the first list by value, so appending leaves the caller's untouched; b's changes are
// applied after a's.
std::vector<Change> Join(std::vector<Change> a, const std::vector<Change>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
}  // namespace

// Built on the first call and kept until exit, so pointers into it stay valid. Each entry holds
// seven changes: fuel, two ride heights and four springs.
const std::vector<DemoSetup>& DemoSetups() {
  // Fuel, springs and ride heights differ from the defaults (fuel 67, springs 6 and 8, ride
  // heights 12 and 24) and from setup to setup, so a reader can tell them apart.
  static const std::vector<DemoSetup> setups = {
      {"Save/", "OvalRace.svm", "Oval race: full distance",
       Join({{kGeneral, VS::kFuel, 60}, {2, VS::kRideHeight, 26}, {3, VS::kRideHeight, 26}}, Springs(8, 10))},
      {"Save/", "OvalQualify.svm", "Oval qualifying: light and low",
       Join({{kGeneral, VS::kFuel, 12}, {0, VS::kRideHeight, 10}, {1, VS::kRideHeight, 10}}, Springs(9, 11))},
      {"Save/", "OvalAI.svm", "Oval: computer drivers",
       Join({{kGeneral, VS::kFuel, 55}, {2, VS::kRideHeight, 22}, {3, VS::kRideHeight, 22}}, Springs(5, 7))},
      {"Vehicles/Stock/", "Oval.race.svm", "Stock car: oval race",
       Join({{kGeneral, VS::kFuel, 50}, {2, VS::kRideHeight, 28}, {3, VS::kRideHeight, 28}}, Springs(10, 12))},
      {"Vehicles/Stock/", "Oval.qual.svm", "Stock car: oval qualifying",
       Join({{kGeneral, VS::kFuel, 15}, {0, VS::kRideHeight, 14}, {1, VS::kRideHeight, 14}}, Springs(11, 13))},
      {"Vehicles/Stock/", "ai.svm", "Stock car: computer drivers",
       Join({{kGeneral, VS::kFuel, 45}, {2, VS::kRideHeight, 20}, {3, VS::kRideHeight, 20}}, Springs(4, 6))},
  };
  return setups;
}

// Compares the file name alone, exactly and without the folder; null when no entry has it.
const DemoSetup* FindDemoSetup(const std::string& file) {
  for (const DemoSetup& s : DemoSetups())
    if (file == s.file) return &s;
  return nullptr;
}

bool BuildDemoSetup(const char* hdvPath, const DemoSetup& demo, VehicleSetup& setup) {
  VehicleDescription description;
  // Loading comes before the changes because it is given the same setup; on failure none of them
  // is applied.
  if (description.Load(hdvPath, setup, VehicleDescription::kVehicleFile) != 0) return false;
  for (const Change& c : demo.changes) {
    // {kGeneral, kFuel, 60} picks general[kFuel], while {2, kRideHeight, 26} picks that record of
    // wheel 2, a rear one.
    VehicleSetupValue& value = c.group == kGeneral ? setup.general[c.record] : setup.Wheel(c.group, c.record);
    value.SetIndex(c.index);
  }
  setup.notes = demo.notes;
  // Runs after the last change, so the constraints see the finished combination and not a
  // half-changed setup.
  setup.ApplyConstraints(VS::kAllRecords);
  return true;
}

// Starts from a fresh setup on each call, so nothing carries over between demos; a failed load
// gives an empty string.
std::string DemoSetupText(const char* hdvPath, const DemoSetup& demo) {
  VehicleSetup setup;
  if (!BuildDemoSetup(hdvPath, demo, setup)) return {};
  return setup.WriteText();
}

}  // namespace demo_setups
