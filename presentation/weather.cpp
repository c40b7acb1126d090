// Weather, least form: every call the lifecycle makes, with no work yet.
#include "presentation/weather.h"

#include <cstdio>

#include "shell/call_log.h"

Weather& GetWeather() {
  static Weather manager;
  return manager;
}

void Weather::Init() {}
void Weather::Restart() {}
void Weather::Update() {}
void Weather::Post() {}

void Weather::ApplyValues(const uint32_t values[3]) {
  LogCall("Weather::ApplyValues");
  for (int i = 0; i < 3; ++i) values_[i] = values[i];
}

void Weather::ApplySkyNames(const char* first, const char* second) {
  LogCall("Weather::ApplySkyNames");
  std::snprintf(skyNames_[0], sizeof skyNames_[0], "%s", first);
  std::snprintf(skyNames_[1], sizeof skyNames_[1], "%s", second);
}

void Weather::SetPendingFlash(float intensity) {
  LogCall("Weather::SetPendingFlash");
  pendingFlash_ = intensity;
}
