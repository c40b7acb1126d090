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
  // The sun's light level, 0 dark to 1 full daylight (1.0 until the weather sets it); the
  // cars switch their lights on against it.
  float GetSunLight() const { return sunLight_; }
  void SetSunLight(float level) { sunLight_ = level; }

  // The track's temperature, degrees Celsius ("TrackTemp"; 25 until the weather reads it).
  float GetTrackTemperature() const { return trackTemperature_; }
  void SetTrackTemperature(float celsius) { trackTemperature_ = celsius; }
  // The conditions value the tyres' cooling grows with (0 in the least form).
  float GetConditions() const { return conditions_; }
  // The session's least and greatest wetness (0 and 0 in the least form) and the wetness at
  // a distance from the racing line (the least form's minimum everywhere).
  float GetMinWetness() const { return minWetness_; }
  float GetMaxWetness() const { return maxWetness_; }
  void SetWetnessRange(float minimum, float maximum) {
    minWetness_ = minimum;
    maxWetness_ = maximum;
  }
  float InterpolateWetness(float /*distanceFromLine*/) const { return minWetness_; }
  // The dry and wet grip factors (1.0 each in the least form).
  float GetDryGrip() const { return 1.0f; }
  float GetWetGrip() const { return 1.0f; }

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
  float trackTemperature_ = 25.0f;
  float conditions_ = 0.0f;
  float minWetness_ = 0.0f, maxWetness_ = 0.0f;
  float sunLight_ = 1.0f;
};

Weather& GetWeather();
