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

  // Wetness of the racing line and of the rest of the track, 0 dry to 1 soaked (the least
  // form stays dry).
  float GetOnPathWetness() const { return onPathWetness_; }
  float GetOffPathWetness() const { return offPathWetness_; }
  void SetWetness(float onPath, float offPath) {
    onPathWetness_ = onPath;
    offPathWetness_ = offPath;
  }

 private:
  float onPathWetness_ = 0.0f;
  float offPathWetness_ = 0.0f;
};

Weather& GetWeather();
