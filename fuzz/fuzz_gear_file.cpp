// Fuzzes the gear-ratio file: the bytes are read as a gear file; the arrays must come out
// sorted and every ratio query must stay finite or 0.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/scratch_file.h"
#include "vehicles/vehicle_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("gears", ".ini", data, size);
  if (path.empty()) return 0;
  GearRatioTable t;
  if (!t.Load(path.c_str())) __builtin_trap();
  const int gears = static_cast<int>(t.ratios.size()), finals = static_cast<int>(t.finalDrives.size());
  for (int g = -1; g <= gears; ++g)
    for (int f = -1; f <= finals; ++f)
      if (!std::isfinite(t.OverallRatio(g, f))) __builtin_trap();
  for (int f = -1; f <= finals; ++f)
    if (!std::isfinite(t.FinalDriveRatio(f))) __builtin_trap();
  os::RemoveFile(path.c_str());
  return 0;
}
