// Fuzzes vehicle definition reading: the bytes become a .veh file beside a scheme folder;
// the texts read must stay terminated within their fields and the colour opaque.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/scratch_file.h"
#include "vehicles/vehicle_definition.h"

namespace {
template <size_t N>
void CheckText(const char (&text)[N]) {
  if (std::memchr(text, '\0', N) == nullptr) __builtin_trap();
}
}  // namespace

// The reader scans the file's folder for paint schemes: the scratch file gets a folder of
// its own instead of the shared temporary folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/vortrek_fuzz_veh_XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) ::setenv("TMPDIR", pattern.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("veh", ".veh", data, size);
  if (path.empty()) return 0;
  VehicleDefinition d;
  if (d.Load(path.c_str()) != 0) __builtin_trap();
  os::RemoveFile(path.c_str());
  CheckText(d.genString);
  CheckText(d.fileName);
  CheckText(d.number);
  CheckText(d.commId);
  CheckText(d.team);
  CheckText(d.driverName);
  CheckText(d.driverFirst);
  CheckText(d.driverSecond);
  CheckText(d.description);
  CheckText(d.classes);
  CheckText(d.teamWorldChampionships);
  CheckText(d.ownPaintScheme);
  if ((d.color >> 24) != 0xFF) __builtin_trap();
  if (d.description[0] == '\0') __builtin_trap();
  if (std::strchr(d.driverName, ',') != nullptr) __builtin_trap();
  return 0;
}
