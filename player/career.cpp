#include "player/career.h"

#include <string>

namespace {
std::string& File() {
  static std::string file;
  return file;
}
}  // namespace

const char* GetCareerVehicleFile() { return File().c_str(); }
void SetCareerVehicleFile(const char* path) { File() = path != nullptr ? path : ""; }
