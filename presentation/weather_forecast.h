// The weather's model without the game around it: the climate of a track, the forecast
// generator, the session calendar, the weather file and weather blocks, the one-second
// simulation of cloud, rain, wetness and temperatures, the wetness table, the categories,
// the lightning list and the packed weather record. Weather (weather.h) drives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Random;
class RecordNode;

// One point of a forecast: seconds from the forecast's start, air temperature in degrees
// Celsius and conditions from 0 (fine) to 1 (monsoon). A forecast is kept in time order.
struct ForecastPoint {
  float time = 0.0f;
  float temperature = 20.0f;
  float conditions = 0.35f;
};
using Forecast = std::vector<ForecastPoint>;

// A track's climate from its "SeasonRaces" entry.
struct Climate {
  bool roadCourse = false;       // "Track Type" contains "Road"
  float averageTemp = 25.0f;     // "Average Day Temp", degrees Celsius 0-50
  float averageRain = 0.35f;     // "Average Rain", 0-1
};

// The present weather: what the simulation steps and the record carries.
struct WeatherState {
  float cloud = 0.0f;
  float rain = 0.0f;
  float onPathWetness = 0.0f;
  float offPathWetness = 0.0f;
  float airTemperature = 20.0f;
  float trackTemperature = 25.0f;  // before a session sets it
  bool operator==(const WeatherState&) const = default;
};

namespace weather {

inline constexpr float kForecastDays = 5.0f;
inline constexpr float kForecastEnd = 432000.0f;  // five days, seconds
inline constexpr int kSessionTypes = 9;
inline constexpr int kQualifying = 5;
inline constexpr int kRaceSession = 7;
inline constexpr int kWetnessEntries = 16;
inline constexpr int kRecordSize = 12;
inline constexpr float kDefaultLapTime = 92.0f;
inline constexpr float kFileMinutesAhead = 150.0f;

// Categories for the display and the front end.
inline constexpr int kFine = 2;
inline constexpr int kCloudy = 3;
inline constexpr int kRainy = 4;
inline constexpr int kMonsoon = 5;

// Cloud cover and rain of a conditions value.
void ConditionsToCloudAndRain(float conditions, float* cloud, float* rain);
// The category of a conditions value, and of a state when there is no forecast.
int ConditionsCategory(float conditions);
int StateCategory(float cloud, float rain);

// The climate from a "SeasonRaces" entry (null: the defaults).
Climate ReadClimate(const RecordNode* seasonRace);

// The start of a session type in seconds from midnight of day 0; `delmir` moves the second
// and third practice a day earlier.
float SessionStartTime(int sessionType, bool delmir);
// True when a scene path names the track with the earlier practice days.
bool IsDelmirScene(const char* scenePath);

// Forecast generation from `startTime` (seconds from midnight of day 0, giving the time of
// day) until a point lies past `endTime`. Draws from `random`. A finite `fixedTemperature`
// (degrees Celsius) replaces every point's temperature.
Forecast GenerateForecast(const Climate& climate, float startTime, float endTime, Random& random,
                          float fixedTemperature);

// Where a forecast stands at a time: the index of the current point, moved on while the
// next point's time has been reached, and the temperature and conditions interpolated.
struct ForecastCursor {
  size_t current = 0;
  void Advance(const Forecast& forecast, float time);
  // Interpolated at `time` between the current and the next point (the last point's values
  // past the end). False for an empty forecast.
  bool Sample(const Forecast& forecast, float time, float* temperature, float* conditions) const;
};

// One simulation step of `dt` seconds at forecast time `time` with `cars` on track.
void StepState(WeatherState* state, const Forecast& forecast, ForecastCursor* cursor, float dt, float time,
               int cars);
// The drying of one second: the track-temperature term and, on the racing line, the cars.
float DryingRate(float trackTemperature, int cars);

// The wetness across the track, entry k at k x 0.25 m from the racing line.
void BuildWetnessTable(float onPath, float offPath, float table[kWetnessEntries]);
float InterpolateWetnessTable(const float table[kWetnessEntries], float x);

// The value of a weather-block key: the key's words (any case), else a number (percent for
// conditions and wetness, clamped 0-1; degrees Celsius for temperatures). False when the
// text is neither.
bool ParseValue(const char* key, const char* text, float* out);

// What a weather block gives a session.
struct BlockResult {
  Forecast forecast;
  WeatherState state;
};
// Reads the session's block under `root` (the file's "Weather" node or a season entry's
// "Weather" child). `lapTime` seconds turn "Lap" children into times. -1 when no candidate
// block exists, else 0.
int ReadWeatherBlock(const RecordNode* root, int sessionType, float raceLengthFactor, float lapTime,
                     BlockResult* out);
// The lap time "Lap" children count in: the per-lap total when it lies within 16-1024 s.
float LapTimeFor(float perLapTotal);

// The text of the weather file for a five-day forecast.
std::string FormatWeatherFile(const Forecast& forecast, bool delmir);
// Writes it through the path layer; false (traced "Could not write to file %s") on failure.
bool WriteWeatherFile(const char* path, const Forecast& forecast, bool delmir);

// Lightning and thunder over the first two hours of a rainy session.
struct LightningEvent {
  float time = 0.0f;
  int kind = 0;  // 1 flash, 0 thunder
  float intensity = 0.0f;
};
inline constexpr int kFlash = 1;
inline constexpr int kThunder = 0;
std::vector<LightningEvent> BuildLightningList(const Forecast& forecast, float timeScale, Random& random,
                                               float lightningProbability, float thunderProbability);

// The 12-byte record: four u16 fractions of 65535, two s16 temperatures in 1/128 degree.
void PackRecord(const WeatherState& state, uint8_t out[kRecordSize]);
void UnpackRecord(const uint8_t in[kRecordSize], WeatherState* state);

}  // namespace weather
