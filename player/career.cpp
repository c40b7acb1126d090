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

bool Career::GetCarMultipliers(float out[kCarMultipliers]) const {
  if (!supplied_ || out == nullptr) return false;
  for (int i = 0; i < kCarMultipliers; ++i) out[i] = values_[i];
  return true;
}

void Career::SetCarMultipliers(const float* values) {
  supplied_ = values != nullptr;
  for (int i = 0; i < kCarMultipliers; ++i) values_[i] = values != nullptr ? values[i] : 0.0f;
}

Career& GetCareer() {
  static Career career;
  return career;
}
