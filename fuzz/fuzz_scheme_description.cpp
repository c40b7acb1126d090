// Fuzzes the paint-scheme description reader: any bytes give a terminated text that fits
// its buffer, found or not.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/scratch_file.h"
#include "vehicles/vehicle_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("scheme", ".txt", data, size);
  if (path.empty()) return 0;
  char text[24];
  std::memset(text, 'x', sizeof text);
  const bool found = ReadSchemeDescription(path.c_str(), text, sizeof text);
  os::RemoveFile(path.c_str());
  if (std::memchr(text, '\0', sizeof text) == nullptr) __builtin_trap();
  if (!found && text[0] != '\0') __builtin_trap();
  return 0;
}
