// Weather, least form: every call the lifecycle makes, with no work yet.
#include "presentation/weather.h"

Weather& GetWeather() {
  static Weather manager;
  return manager;
}

void Weather::Init() {}
void Weather::Restart() {}
void Weather::Update() {}
void Weather::Post() {}
