// Fuzzes the engine companion file: the bytes are read as an engine file, with rev and
// torque multipliers, and the torque table is looked up across its range.
#include <cstdint>
#include <string>

#include "fuzz/car_file_checks.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("engine", ".ini", data, size);
  if (path.empty()) return 0;
  VehicleDescription d;
  VehicleSetup s;
  if (d.LoadEngineFile(path.c_str(), s, 1.1, 0.9) != 0) __builtin_trap();
  fuzzing::CheckCarFiles(d, s);
  for (double speed : {-100.0, 0.0, 300.0, 1e6}) {
    double brake = 0, throttle = 0;
    d.engine.LookupTorque(speed, &brake, &throttle);
  }
  os::RemoveFile(path.c_str());
  return 0;
}
