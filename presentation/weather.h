// Weather: the weather of a race weekend. A forecast of conditions and air temperature,
// generated from the track's climate or read from the weather file, a season entry or a
// fixed choice; the present cloud, rain, wetness and temperatures stepped from it every
// second; the fog, sun light and sky that show it; lightning; the wet-tyre caution; and the
// weather record network clients and replays take their weather from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "presentation/weather_forecast.h"
#include "presentation/weather_sky.h"

class RecordNode;
class Scene;
class TerrainMaterialTable;

// The player's settings the weather reads (profile keys of the same names).
struct WeatherSettings {
  int weather = 2;                 // "Weather": 0 forecast file, 1 season, 2-5 fixed
  int ambientTempFahr = 39;        // "AmbientTempFahr": 39 random, else degrees F
  bool timeScaledWeather = true;   // "TimeScaledWeather"
  int specialFx = 1;               // "Special FX"
  float lightningProbability = 0.5f;
  float thunderProbability = 0.5f;
  bool cloudScroll = true;
  bool cloudBlend = true;
  bool skyboxPositioning = true;
};

// What the weather reads of the game and tells it. The running game's context wires these to
// the managers; tests give their own.
class WeatherContext {
 public:
  virtual ~WeatherContext() = default;
  virtual WeatherSettings Settings();
  // Not a network client and not playing a replay back: this machine decides the weather.
  virtual bool IsSimulating();
  // The session clock and this frame's time, seconds.
  virtual double Clock();
  virtual float FrameTime();
  // The race's clock: the time the field's last step reached. The weather's simulation steps
  // are counted on it, so a seed gives the same wetness at the same tick at any frame rate.
  virtual double RaceClock();
  virtual int SessionType();
  virtual float RaceLengthFactor();
  virtual int CarCount();
  // Some car runs a tyre compound without the wet flag.
  virtual bool AnyCarOnDryTires();
  // Race control throws the yellow with `message`; every driver is asked to pit for wets.
  virtual void RequestWetTireCaution(const char* message);
  // Race events of this machine (the weather record, lightning, thunder, cloud names).
  virtual void PostRecord(const uint8_t record[weather::kRecordSize]);
  virtual void PostLightning(int kind, uint8_t intensity);
  virtual void PostCloudNames(const char* fair, const char* rain);
  virtual Scene* TrackScene();
  // The current track's "SeasonRaces" entry, or null.
  virtual const RecordNode* SeasonRace();
  virtual std::string ScenePath();
  // The AI database's per-lap total of reference times, seconds.
  virtual float PerLapTotal();
  virtual std::string LogDir();
  virtual std::string DayName();
  // The groove's wet alpha (the spray level) and the terrain sounds for a wet track.
  virtual void SetSprayLevel(float level);
  virtual void SetTerrainWet(bool wet);
  // The camera position the sky follows.
  virtual bool CameraPosition(float position[3]);
};

class Weather {
 public:
  static constexpr float kStepSeconds = 1.0f;
  static constexpr float kResendSeconds = 2.5f;
  static constexpr float kWetTireWetness = 0.18f;
  static constexpr float kWetSoundWetness = 0.03f;
  static constexpr const char* kWetTireMessage = "Steward Has Thrown Yellow To Pit For Wet Tires";

  Weather();
  ~Weather();

  void Init();
  void Restart();
  void Update();
  void Post();
  // The sky's draw step (run by Render each frame before the scenes are drawn).
  void DrawSky();

  // The context (null: the running game's). It must outlive its use.
  void SetContext(WeatherContext* context);
  WeatherContext& Context();

  // --- The present state -----------------------------------------------------------------
  const WeatherState& GetState() const { return state_; }
  void SetState(const WeatherState& state);
  float GetCloudCover() const { return state_.cloud; }
  float GetRain() const { return state_.rain; }
  float GetOnPathWetness() const { return state_.onPathWetness; }
  float GetOffPathWetness() const { return state_.offPathWetness; }
  void SetWetness(float onPath, float offPath);
  float GetAmbientTemperature() const { return state_.airTemperature; }
  void SetAmbientTemperature(float celsius) { state_.airTemperature = celsius; }
  float GetTrackTemperature() const { return state_.trackTemperature; }
  void SetTrackTemperature(float celsius) { state_.trackTemperature = celsius; }
  // The conditions at the clock (the tyres' cooling grows with them).
  float GetConditions() const { return conditions_; }
  float GetDisplayedConditions() const { return displayed_; }
  // The sun's light level, 0 dark to 1 daylight; the cars switch their lights on against it.
  float GetSunLight() const { return sunLight_; }
  void SetSunLight(float level) { sunLight_ = level; }
  float GetSprayLevel() const { return sprayLevel_ < 0.0f ? 0.0f : sprayLevel_; }
  bool IsWetSession() const { return wetSession_; }
  float GetTimeScale() const { return timeScale_; }
  float GetForecastBias() const { return bias_; }

  // The wetness at a distance (m) from the racing line, and the table's extremes.
  float InterpolateWetness(float x) const { return weather::InterpolateWetnessTable(wetnessTable_, x); }
  const float* GetWetnessTable() const { return wetnessTable_; }
  float GetMinWetness() const;
  float GetMaxWetness() const;
  float GetDryGrip() const { return 1.0f; }
  float GetWetGrip() const { return 1.0f; }

  // Categories (weather::kFine .. kMonsoon).
  int GetCurrentConditions() const;
  int GetForecastConditions() const;

  const Forecast& GetForecast() const { return forecast_; }
  const std::vector<weather::LightningEvent>& GetLightningList() const { return lightning_; }

  // --- Race events --------------------------------------------------------------------------
  // A received weather record (a network client, or replay playback).
  void ApplyRecord(const uint8_t record[weather::kRecordSize]);
  // Sends the two cloud texture names; takes them from a peer (`sessionType` the session
  // they were chosen for).
  void SendCloudNames();
  void ReceiveCloudNames(const uint8_t* payload, int size, int sessionType);
  // A lightning flash of intensity 0..1 waiting to be shown.
  void SetPendingFlash(float intensity);
  float GetPendingFlash() const { return pendingFlash_; }
  const char* GetCloudName(int i) const { return cloudNames_[i & 1]; }
  void SetCloudNames(const char* fair, const char* rain);
  int GetPendingCloudSession() const { return pendingCloudSession_; }
  const WeatherSky& GetSky() const { return sky_; }
  // Draws new cloud texture names from the tracks' common archive and loads them; the names
  // are sent to the peers at the next step.
  void ChooseCloudTextures();

  // The session's weather from the fixed choice of a "Weather" setting (tests; Restart uses it
  // when no file or block applies).
  void ChooseFixed(const WeatherSettings& settings, const Climate& climate);

 private:
  void RebuildTable();
  void ApplyFog(Scene* scene);
  void ApplySunLight(Scene* scene, const WeatherSettings& settings);
  void CheckWetTires();
  void PostLightningDue(float clock);
  void SendRecordIfDue(float clock);

  WeatherContext* context_ = nullptr;
  std::unique_ptr<WeatherContext> defaultContext_;

  WeatherState state_;
  Forecast forecast_;
  weather::ForecastCursor cursor_;
  std::vector<weather::LightningEvent> lightning_;
  size_t lightningNext_ = 0;
  float wetnessTable_[weather::kWetnessEntries] = {};

  float timeScale_ = 1.0f;
  float countdown_ = 0.0f;  // the displayed cover's easing toward the simulated one
  bool stepDue_ = true;     // the next update steps the simulation whatever the race's clock
  double lastStep_ = 0.0;   // the race's clock at the last simulation step
  float displayed_ = 0.0f;
  float conditions_ = 0.0f;
  float lastSun_ = 1.0f;
  float sunLight_ = 1.0f;
  float sprayLevel_ = 0.0f;
  float lastWetness_ = 0.0f;
  bool wetSession_ = false;
  bool wetSounds_ = false;
  bool fogSwitch_ = true;
  bool simulating_ = true;
  float bias_ = 0.0f;
  float pendingFlash_ = 0.0f;
  int cars_ = 0;

  // The scene's own fog (colour 0-1).
  bool haveFog_ = false;
  float fogColour_[3] = {};
  float fogStart_ = 0.0f, fogEnd_ = 1000.0f, fogDensity_ = 0.0f;

  // The last record sent.
  bool recordSent_ = false;
  float recordTime_ = 0.0f;
  uint8_t record_[weather::kRecordSize] = {};

  bool cloudNamesPending_ = false;
  int pendingCloudSession_ = -1;
  char cloudNames_[2][32] = {};
  char cloudDay_[12] = {};
  WeatherSky sky_;
};

Weather& GetWeather();

// The terrain materials' dry and wet sound codes: "DRY" 6 and 22 become "WET" 7 and 23 on a
// wet track, and back.
void SwapTerrainSounds(TerrainMaterialTable& table, bool wet);
