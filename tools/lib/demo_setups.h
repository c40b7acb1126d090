// The demo stock car's garage setups (.svm): which files the generator writes, where, and
// how each differs from the car's defaults. Shared by the generator and the tests that read
// the files back.
#pragma once

#include <string>
#include <vector>

#include "vehicles/vehicle_setup.h"

namespace demo_setups {

// One changed setting: a wheel (0-3) or VehicleSetup::kGeneralGroup, the record and its
// index in the setup file.
struct Change {
  int group;
  int record;
  int index;
};

struct DemoSetup {
  const char* folder;  // below the installation, "/" separators, ending in "/"
  const char* file;
  const char* notes;
  std::vector<Change> changes;
};

// Every demo setup: the race, qualifying and AI setups of the oval in the installation's
// "Save/" folder and the per-vehicle AI setups beside the race cars' definitions.
const std::vector<DemoSetup>& DemoSetups();
const DemoSetup* FindDemoSetup(const std::string& file);

// The setup made from the car's physics file (its defaults) with the changes applied.
// False when the physics file cannot be read.
bool BuildDemoSetup(const char* hdvPath, const DemoSetup& demo, VehicleSetup& setup);

// The file's text, as VehicleSetup::Write writes it; empty when the physics file cannot be
// read.
std::string DemoSetupText(const char* hdvPath, const DemoSetup& demo);

}  // namespace demo_setups
