// Fuzzes the physics-description reader: the bytes are read as a vehicle file (mode 0) into a
// new description and setup, then as a garage setup file (mode 1) over that pair.
#include <cstdint>
#include <string>

#include "fuzz/car_file_checks.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("hdv", ".hdv", data, size);
  if (path.empty()) return 0;
  VehicleDescription d;
  VehicleSetup s;
  if (d.Load(path.c_str(), s, VehicleDescription::kVehicleFile) != 0) __builtin_trap();
  fuzzing::CheckCarFiles(d, s);
  const int result = d.Load(path.c_str(), s, VehicleDescription::kSetupFile);
  if (result != 0 && result != -1) __builtin_trap();
  fuzzing::CheckCarFiles(d, s);
  os::RemoveFile(path.c_str());
  return 0;
}
