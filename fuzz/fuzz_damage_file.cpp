// Fuzzes the damage companion file: the bytes are read as a damage file; the instance names
// must stay terminated within their fields.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/car_file_checks.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("damage", ".ini", data, size);
  if (path.empty()) return 0;
  VehicleDescription d;
  if (d.LoadDamageFile(path.c_str()) != 0) __builtin_trap();
  for (const auto* pair : {d.damage.radiatorCoverInstance, d.damage.deactivateInstance, d.damage.activateInstance})
    for (int i = 0; i < 2; ++i)
      if (strnlen(pair[i], DamageDescription::kNameSize) >= DamageDescription::kNameSize) __builtin_trap();
  os::RemoveFile(path.c_str());
  return 0;
}
