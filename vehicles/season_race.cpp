// Season-race values, least form: a small table the caller fills.
#include "vehicles/season_race.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/util/ascii.h"

namespace {
// Built at the first call, so code running during static initialisation can use the table too.
std::vector<std::pair<std::string, std::string>>& Values() {
  static std::vector<std::pair<std::string, std::string>> values;
  return values;
}
}  // namespace

// The returned pointer lasts only until the table is next changed or cleared.
const char* GetSeasonRaceValue(const char* key) {
  if (key == nullptr) return nullptr;
  for (const auto& [k, v] : Values())
    if (AsciiEqualNoCase(k.c_str(), key)) return v.c_str();
  return nullptr;
}

void SetSeasonRaceValue(const char* key, const char* value) {
  if (key == nullptr) return;
  auto& values = Values();
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (AsciiEqualNoCase(it->first.c_str(), key)) {
      // Erasing ends the iterator's life, so the loop is left at once.
      if (value == nullptr) values.erase(it);
      else it->second = value;
      return;
    }
  }
  // Removing an unknown key adds nothing.
  if (value != nullptr) values.emplace_back(key, value);
}

void ClearSeasonRaceValues() { Values().clear(); }
