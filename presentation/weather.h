// Weather: the session's sky and climate.
// Least form: the lifecycle calls with no work yet; the presentation subsystem puts the real
// weather here.
#pragma once

#include <cstdint>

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
  // The air temperature, degrees Celsius ("AmbientTemp"; 20 until the weather reads it).
  float GetAmbientTemperature() const { return ambientTemperature_; }
  void SetAmbientTemperature(float celsius) { ambientTemperature_ = celsius; }

  // --- Race events (least form: the values and a note in the call log) ----------------
  // The weather's three values broadcast by the host.
  void ApplyValues(const uint32_t values[3]);
  // The sky object's two names.
  void ApplySkyNames(const char* first, const char* second);
  // A lightning flash of intensity 0..1 waiting to be shown.
  void SetPendingFlash(float intensity);
  float GetPendingFlash() const { return pendingFlash_; }
  const char* GetSkyName(int i) const { return skyNames_[i & 1]; }

 private:
  uint32_t values_[3] = {};
  char skyNames_[2][32] = {};
  float pendingFlash_ = 0.0f;
  float onPathWetness_ = 0.0f;
  float offPathWetness_ = 0.0f;
  float ambientTemperature_ = 20.0f;
};

Weather& GetWeather();
