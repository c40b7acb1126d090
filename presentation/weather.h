// Weather: the session's sky and climate.
// Least form: the lifecycle calls with no work yet; the presentation subsystem puts the real
// weather here.
#pragma once

class Weather {
 public:
  void Init();
  void Restart();
  void Update();
  void Post();
};

Weather& GetWeather();
