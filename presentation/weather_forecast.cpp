// The weather's model: climate, forecast, calendar, weather file and blocks, the simulation
// step, the wetness table, categories, lightning and the packed record.
#include "presentation/weather_forecast.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/util/ascii.h"
#include "engine/util/record_tree.h"
#include "platform/os/os_path.h"
#include "shell/game.h"
#include "shell/random.h"
#include "shell/trace_log.h"

namespace weather {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDay = 86400.0f;
constexpr float kSecondsToDays = 1.1574074e-05f;  // 1 / 86400: drying per second of a car
// A tenth of the rate for a car: ten degrees of track heat dry as much as one car does.
constexpr float kTempDrying = 1.1574074e-06f;     // per degree of track temperature
// How far each entry lies from the on-path toward the off-path wetness. Entries are 0.25 m apart,
// so the last stands for 3.75 m. The driest place is entry 3, at 0.75 m, and not the line itself,
// which takes 5 percent of the difference.
constexpr float kWetnessWeights[kWetnessEntries] = {0.05f, 0.03f, 0.01f, 0.0f, 0.01f, 0.06f, 0.14f, 0.25f,
                                                    0.37f, 0.5f,  0.63f, 0.75f, 0.86f, 0.94f, 0.99f, 1.0f};

// Finds the word anywhere in the text. The inner loop also stops at the text's end, so a word
// longer than the rest of the text is never read past it.
bool ContainsNoCase(const char* text, const char* word) {
  if (text == nullptr) return false;
  const size_t n = std::strlen(word);
  for (const char* p = text; *p != '\0'; ++p) {
    size_t i = 0;
    while (i < n && p[i] != '\0' && AsciiUpper(p[i]) == AsciiUpper(word[i])) ++i;
    if (i == n) return true;
  }
  return false;
}

// A missing node, a missing child and a child without a value all give null, which ParseNumber and
// ParseValue refuse, so callers can chain these without checks.
const char* ChildValue(const RecordNode* node, const char* key) {
  const RecordNode* child = node != nullptr ? node->FindChild(key) : nullptr;
  return child != nullptr && child->HasValue() ? child->GetValue() : nullptr;
}

// A number from the whole text (blanks around it allowed); false for anything else.
bool ParseNumber(const char* text, float* out) {
  if (text == nullptr) return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // strtod leaves the end at the start when it finds no number, as with an empty text.
  if (end == text) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // Trailing text such as the C in "20C" makes the whole value invalid, and so do the infinities
  // and NaN that strtod accepts.
  if (*end != '\0' || !std::isfinite(v)) return false;
  *out = static_cast<float>(v);
  return true;
}

struct Word {
  const char* word;
  float value;
};
// These lie on the scale of ConditionsToCloudAndRain. Clear and Overcast are the two ends of its
// cloud ramp, and Drizzle at 0.73 gives a rain of about 0.1.
constexpr Word kConditionWords[] = {{"Best", 0.035f}, {"Nice", 0.35f},    {"Clear", 0.6f},   {"Overcast", 0.65f},
                                    {"Drizzle", 0.73f}, {"Rain", 0.85f},  {"Monsoon", 0.97f}};
constexpr Word kWetnessWords[] = {{"Dry", 0.0f}, {"Damp", 0.25f}, {"Wet", 0.5f}, {"Soaked", 0.75f}, {"Monsoon", 1.0f}};
constexpr Word kTemperatureWords[] = {
    {"Hot", 32.5f}, {"Warm", 26.25f}, {"Medium", 20.0f}, {"Cool", 13.75f}, {"Cold", 7.5f}};

// Leaves the output alone when no word matches, so ParseValue can go on and try the text as a
// number.
template <size_t N>
bool FindWord(const Word (&words)[N], const char* text, float* out) {
  for (const Word& w : words) {
    if (AsciiCompareNoCase(w.word, text) == 0) {
      *out = w.value;
      return true;
    }
  }
  return false;
}

// The sessions whose blocks stand in for a session's own, in the order they are tried.
std::vector<int> CandidateSessions(int sessionType) {
  std::vector<int> order = {sessionType};
  switch (sessionType) {
    case 1: order.push_back(5); break;
    case 2: order.insert(order.end(), {1, 5}); break;
    case 3: case 4: order.insert(order.end(), {5, 1}); break;
    case 5: order.push_back(1); break;
    case 6: order.insert(order.end(), {7, 5}); break;
    case 7: order.push_back(5); break;
    default: break;
  }
  // The race is the last resort for every session. A type can appear twice in the list, which only
  // repeats a search that has already failed.
  order.push_back(kRaceSession);
  return order;
}

// A block's length value: the number after its name, 100 when there is no positive one.
float BlockLength(const RecordNode* block) {
  float v = 0.0f;
  if (block->HasValue() && ParseNumber(block->GetValue(), &v) && v > 0.0f) return v;
  return 100.0f;
}

// Takes "Conditions" and "AmbientTemp" of a block into a point when present.
void ReadPointValues(const RecordNode* block, ForecastPoint* point) {
  // A key that is absent or unreadable leaves the point's value as it was, which the caller has
  // copied from the point before.
  float v = 0.0f;
  if (ParseValue("Conditions", ChildValue(block, "Conditions"), &v)) point->conditions = v;
  if (ParseValue("AmbientTemp", ChildValue(block, "AmbientTemp"), &v)) point->temperature = v;
}

float Clamp(float v, float limit) { return std::clamp(v, -limit, limit); }

// The format must take exactly one floating-point value. A line longer than 95 characters would be
// cut.
void AppendF(std::string* out, const char* format, double value) {
  char line[96];
  std::snprintf(line, sizeof line, format, value);
  *out += line;
}

}  // namespace

void ConditionsToCloudAndRain(float c, float* cloud, float* rain) {
  if (c <= 0.6f) {
    *cloud = 0.0f;
    *rain = 0.0f;
  } else if (c <= 0.65f) {
    *cloud = (c - 0.6f) * 20.00002f;
    *rain = 0.0f;
  } else if (c <= 0.7f) {
    *cloud = 1.0f;
    *rain = 0.0f;
  } else if (c <= 1.0f) {
    *cloud = 1.0f;
    *rain = (c - 0.7f) * 3.3333333f;
  } else {
    *cloud = 1.0f;
    *rain = 1.0f;
  }
}

// Works on the forecast scale with its own limits, so it can differ from StateCategory: 0.61 is
// fine here, but its cloud of 0.2 is already cloudy there.
int ConditionsCategory(float c) {
  if (c < 0.6165f) return kFine;
  if (c < 0.7f) return kCloudy;
  if (c < 0.9025f) return kRainy;
  return kMonsoon;
}

// Comparing with exact zero works because ConditionsToCloudAndRain sets plain zeros and a packed
// zero unpacks to zero. The cloud is tested first, so rain without cloud would count as fine.
int StateCategory(float cloud, float rain) {
  if (cloud == 0.0f) return kFine;
  if (rain == 0.0f) return kCloudy;
  if (rain < 0.6f) return kRainy;
  return kMonsoon;
}

// Each value that is missing or unreadable keeps the default of Climate, so a null entry gives the
// default climate on an oval.
Climate ReadClimate(const RecordNode* seasonRace) {
  Climate climate;
  climate.roadCourse = ContainsNoCase(ChildValue(seasonRace, "Track Type"), "Road");
  float v = 0.0f;
  if (ParseNumber(ChildValue(seasonRace, "Average Day Temp"), &v)) {
    // Fahrenheit to Celsius by way of -40, where the scales meet: 68 becomes 108 * 5 / 9 - 40 =
    // 20.
    climate.averageTemp = std::clamp((v + 40.0f) * 5.0f / 9.0f - 40.0f, 0.0f, 50.0f);
  }
  // Expected as a fraction and not a percentage: 0.3 is kept, while 30 would be cut to 1.
  if (ParseNumber(ChildValue(seasonRace, "Average Rain"), &v)) climate.averageRain = std::clamp(v, 0.0f, 1.0f);
  return climate;
}

// Seconds from midnight of day 0 on the forecast's clock. Session 7, day 4 at 14:00, gives 345600
// + 50400 = 396000. A type outside the table is treated as the race.
float SessionStartTime(int sessionType, bool delmir) {
  struct Start {
    int day;
    float hour;
  };
  static constexpr Start kStarts[kSessionTypes] = {{1, 12.0f}, {2, 11.0f},  {2, 13.0f}, {3, 9.0f},  {3, 10.25f},
                                                   {3, 13.0f}, {4, 9.5f},   {4, 14.0f}, {1, 12.0f}};
  if (sessionType < 0 || sessionType >= kSessionTypes) sessionType = kRaceSession;
  int day = kStarts[sessionType].day;
  // This moves session 1 to day 1 at 11:00, ahead of session 0 at noon, so session numbers do not
  // give the order in time.
  if (delmir && (sessionType == 1 || sessionType == 2)) --day;
  return static_cast<float>(day) * kDay + kStarts[sessionType].hour * 3600.0f;
}

bool IsDelmirScene(const char* scenePath) { return ContainsNoCase(scenePath, "DELMIR"); }

// Three random walks make the forecast: A varies the gap between points, K the conditions around
// the average rain, and T the temperature around the daily curve. A seed repeats a forecast only
// while the number and order of the draws stay the same.
Forecast GenerateForecast(const Climate& climate, float startTime, float endTime, Random& random,
                          float fixedTemperature) {
  const float rain = climate.averageRain;
  // The sine is 0 at midnight and 1 at noon, so the daily curve runs from ten degrees under the
  // average up to the average.
  const float base = climate.averageTemp - 10.0f, swing = 10.0f;
  // Every clamp is applied after each change.
  float A = Clamp(360.0f * random.NextGaussian(), 900.0f);
  float dA = Clamp(0.25f * A, 900.0f);
  float K = Clamp(0.4f * random.NextGaussian(), 1.0f);
  float dK = Clamp(0.005625f * K, 0.1f);
  float T = Clamp(5.0f * random.NextGaussian(), 12.5f);
  float dT = Clamp(0.0025f * T, 2.0f);
  float c = std::clamp(K + rain, 0.0f, 1.0f);

  Forecast forecast;
  ForecastPoint point;
  point.time = 0.0f;
  for (;;) {
    const float tod = std::fmod(point.time + startTime, kDay);
    // c still holds the conditions of the previous pass. Full rain takes 2.5 degrees off and the
    // finest weather adds 2.5.
    const float temperature = swing * std::sin(kPi * tod / kDay) + base - 5.0f * (c - 0.5f);
    // The new change keeps the last one, adds a draw and pulls back toward zero in proportion to
    // the offset: a T of 10 pulls by 0.025. The 0.9 below damps it, so the walk wanders without
    // drifting away.
    float x = 0.11f * random.NextGaussian() + dT - 0.0025f * T;
    dT = Clamp(0.9f * x, 2.0f);
    T = Clamp(T + dT, 12.5f);
    x = 0.013f * random.NextGaussian() + dK - 0.005625f * K;
    dK = Clamp(0.85f * x, 0.1f);
    K = Clamp(K + dK, 1.0f);

    // A fixed temperature replaces only the result. The draws for T are still made, so the
    // conditions for a seed do not change with this setting.
    point.temperature = std::isfinite(fixedTemperature) ? fixedTemperature : temperature + T;
    float conditions = std::clamp(K + rain, 0.0f, 1.0f);
    if (!climate.roadCourse) {
      // Ovals are not raced in the rain: the conditions stay in the dry band.
      if (conditions > 0.699f) {
        // Just under 0.7, where rain begins. Moving K back a little as well keeps the walk from
        // resting against the limit.
        conditions = 0.699f;
        K = Clamp(K - 0.001f, 1.0f);
      } else if (conditions < 0.402f) {
        conditions = 0.402f;
        K = Clamp(K + 0.001f, 1.0f);
      }
    }
    // Kept before the rounding below, so the next point's temperature follows the walk itself.
    c = conditions;
    // Points inside the cloud ramp go to its nearer end, 0.62 to 0.6 and 0.63 to 0.65. Partial
    // cloud then appears only while passing from one point to the next.
    if (conditions > 0.6f && conditions < 0.65f) conditions = conditions < 0.625f ? 0.6f : 0.65f;
    point.conditions = conditions;
    forecast.push_back(point);
    // Checked after the point is stored, so the last point lies beyond the end time and the whole
    // span can be interpolated.
    if (point.time > endTime) break;

    const bool daytime = tod > 28800.0f && tod < 57600.0f;
    // The limit stays below the base gap, so time moves on with every point and the loop ends: at
    // least 400 - 280 = 120 seconds by day and 1200 - 900 = 300 by night.
    const float limit = daytime ? 280.0f : 900.0f;
    x = 500.0f * random.NextGaussian() + dA - 0.25f * A;
    dA = Clamp(0.9f * x, 900.0f);
    A = Clamp(A + dA, limit);
    point.time += (daytime ? 400.0f : 1200.0f) + A;
  }
  return forecast;
}

// Moves only forward, so a caller going back in time needs a fresh cursor. Of several points with
// the same time, the last one is taken.
void ForecastCursor::Advance(const Forecast& forecast, float time) {
  if (current >= forecast.size()) current = 0;
  while (current + 1 < forecast.size() && forecast[current + 1].time <= time) ++current;
}

// Reads from the cursor's place without moving it, so Advance must have been called for the same
// time. After the last point its values hold.
bool ForecastCursor::Sample(const Forecast& forecast, float time, float* temperature, float* conditions) const {
  if (forecast.empty()) return false;
  const size_t i = std::min(current, forecast.size() - 1);
  const ForecastPoint& a = forecast[i];
  if (i + 1 >= forecast.size()) {
    *temperature = a.temperature;
    *conditions = a.conditions;
    return true;
  }
  const ForecastPoint& b = forecast[i + 1];
  const float span = b.time - a.time;
  // With points at 0 and 600 seconds, time 150 gives 0.25, so conditions of 0.4 and 0.6 give 0.45.
  // Two points at the same time give the later one, which avoids a division by zero.
  const float f = span > 0.0f ? std::clamp((time - a.time) / span, 0.0f, 1.0f) : 1.0f;
  *temperature = a.temperature + (b.temperature - a.temperature) * f;
  *conditions = a.conditions + (b.conditions - a.conditions) * f;
  return true;
}

// Wetness lost per second. At 30 degrees with 20 cars it is (3 + 20 + 1) / 86400, so a soaked line
// dries in an hour. A track below freezing adds nothing but does not slow the drying.
float DryingRate(float trackTemperature, int cars) {
  return std::max(trackTemperature, 0.0f) * kTempDrying + static_cast<float>(cars) * kSecondsToDays +
         kSecondsToDays;
}

// Cloud, rain and air temperature come straight from the forecast, while wetness and track
// temperature build on their earlier values. The result therefore depends on the steps taken
// before, and the rain must be set before the wetness is worked out.
void StepState(WeatherState* s, const Forecast& forecast, ForecastCursor* cursor, float dt, float time, int cars) {
  float temperature = s->airTemperature, conditions = 0.35f;
  cursor->Advance(forecast, time);
  if (!cursor->Sample(forecast, time, &temperature, &conditions)) {
    // Without a forecast the state holds.
    return;
  }
  ConditionsToCloudAndRain(conditions, &s->cloud, &s->rain);
  s->airTemperature = temperature;
  auto wet = [&](float* wetness, int carCount) {
    // Wetness jumps to the rain level at once but falls slowly, and never below the present rain:
    // a track at 0.5 under a rain of 0.2 dries down to 0.2 and stays there.
    if (*wetness < s->rain) {
      *wetness = s->rain;
    } else if (*wetness > 0.0f) {
      *wetness = std::max(*wetness - DryingRate(s->trackTemperature, carCount) * dt, s->rain);
    }
  };
  wet(&s->onPathWetness, cars);
  // No cars run off the line, so it dries by heat and the base rate alone: at 30 degrees, six
  // hours from soaked against one hour on a line with 20 cars.
  wet(&s->offPathWetness, 0);
  // Uses the wetness just updated. Air at 20 degrees, a dry track, conditions of 0.5 and 20 cars
  // give 20 + 2 + 3.5 + 2 = 27.5. A fully wet track would be 3 degrees cooler.
  const float target = s->airTemperature + 2.0f - 3.0f * (s->onPathWetness + s->offPathWetness) * 0.5f +
                       7.0f * (1.0f - conditions) + 0.1f * static_cast<float>(cars);
  // A 10-second step closes 2 percent of the gap. From 500 seconds on the factor would pass 1 and
  // overshoot, so the temperature is set to the target instead.
  if (dt < 499.99997f) {
    s->trackTemperature += (target - s->trackTemperature) * dt * 0.002f;
  } else {
    s->trackTemperature = target;
  }
}

void BuildWetnessTable(float onPath, float offPath, float table[kWetnessEntries]) {
  // With 0.2 on the path and 0.6 off it, entry 9 at 2.25 m has weight 0.5 and becomes 0.4.
  for (int k = 0; k < kWetnessEntries; ++k) table[k] = onPath + (offPath - onPath) * kWetnessWeights[k];
}

float InterpolateWetnessTable(const float table[kWetnessEntries], float x) {
  // Written as a negated test so that NaN also ends here and never reaches the conversion to an
  // index. It also keeps i at 14 or less, so i + 1 stays inside the table.
  if (!(x < 3.75f)) return table[kWetnessEntries - 1];
  // A distance on the other side of the line reads as the line itself.
  if (!(x > 0.0f)) return table[0];
  // Four entries to the metre: 1.1 m gives 4.4, which is entry 4 plus 0.4 of the way to entry 5.
  const float scaled = x * 4.0f;
  const int i = static_cast<int>(scaled);
  const float f = scaled - static_cast<float>(i);
  return table[i] + (table[i + 1] - table[i]) * f;
}

// The key selects the word list and the unit. Words are tried before numbers, and the output is
// written only on success, so callers can keep their default when this returns false.
bool ParseValue(const char* key, const char* text, float* out) {
  if (text == nullptr || key == nullptr) return false;
  float v = 0.0f;
  if (AsciiCompareNoCase(key, "Conditions") == 0) {
    if (FindWord(kConditionWords, text, out)) return true;
  } else if (AsciiCompareNoCase(key, "TrackWetness") == 0 || AsciiCompareNoCase(key, "OnPathWetness") == 0 ||
             AsciiCompareNoCase(key, "OffPathWetness") == 0) {
    if (FindWord(kWetnessWords, text, out)) return true;
  } else if (AsciiCompareNoCase(key, "AmbientTemp") == 0 || AsciiCompareNoCase(key, "TrackTemp") == 0) {
    if (FindWord(kTemperatureWords, text, out)) return true;
    // Temperatures are plain degrees and are not clamped, unlike the percentages below.
    if (!ParseNumber(text, &v)) return false;
    *out = v;
    return true;
  } else {
    return false;
  }
  // Conditions and wetness are written in percent: 85 becomes 0.85, and values outside 0 to 100
  // are clamped.
  if (!ParseNumber(text, &v)) return false;
  *out = std::clamp(v * 0.01f, 0.0f, 1.0f);
  return true;
}

// Turns Lap entries into seconds. A total outside 16 to 1024 seconds, or NaN, fails the test and
// gives the default lap.
float LapTimeFor(float perLapTotal) {
  return perLapTotal >= 16.0f && perLapTotal <= 1024.0f ? perLapTotal : kDefaultLapTime;
}

// Returns 0 on success and -1 when no candidate session has a block. The output is written only at
// the end, so a failure leaves it as it was.
int ReadWeatherBlock(const RecordNode* root, int sessionType, float raceLengthFactor, float lapTime,
                     BlockResult* out) {
  if (root == nullptr) return -1;
  const RecordNode* first = nullptr;
  for (const int type : CandidateSessions(sessionType)) {
    const char* name = GetSessionName(type, false);
    for (const RecordNode* n = root->FirstChild(); n != nullptr; n = n->NextSibling()) {
      // Only a node with children counts as a block; a plain value with a session's name is passed
      // over.
      if (n->FirstChild() != nullptr && AsciiCompareNoCase(n->GetName(), name) == 0) {
        first = n;
        break;
      }
    }
    if (first != nullptr) break;
  }
  if (first == nullptr) return -1;

  // The session's length in percent picks the block written for the shortest session at
  // least that long; when every block is shorter, the longest of them.
  const float factor = raceLengthFactor > 0.0f && std::isfinite(raceLengthFactor) ? raceLengthFactor : 1.0f;
  // A factor of 4 gives 25 percent. Among blocks of 10, 50 and 100 the one for 50 is then chosen,
  // and a lone block of 10 would be taken as the longest.
  const float p = std::floor(100.0f / factor + 0.5f);
  const RecordNode* chosen = nullptr;
  const RecordNode* longest = nullptr;
  for (const RecordNode* n = first; n != nullptr; n = n->NextSibling()) {
    if (n->FirstChild() == nullptr || AsciiCompareNoCase(n->GetName(), first->GetName()) != 0) continue;
    const float v = BlockLength(n);
    // The strict comparison keeps the first of several blocks with equal length.
    if (v >= p && (chosen == nullptr || v < BlockLength(chosen))) chosen = n;
    if (longest == nullptr || v > BlockLength(longest)) longest = n;
  }
  // The longest cannot be null here, because the first block found passes the loop's own test.
  if (chosen == nullptr) chosen = longest;

  WeatherState state;
  state.airTemperature = 20.0f;
  state.trackTemperature = 22.0f;
  float conditions = 0.35f, v = 0.0f;
  if (ParseValue("Conditions", ChildValue(chosen, "Conditions"), &v)) conditions = v;
  // Sets both wetness values, so it must be read before the two specific keys, which override it.
  if (ParseValue("TrackWetness", ChildValue(chosen, "TrackWetness"), &v)) {
    state.onPathWetness = state.offPathWetness = v;
  }
  if (ParseValue("OnPathWetness", ChildValue(chosen, "OnPathWetness"), &v)) state.onPathWetness = v;
  if (ParseValue("OffPathWetness", ChildValue(chosen, "OffPathWetness"), &v)) state.offPathWetness = v;
  // The line is never wetter than the rest of the track: OnPathWetness=50 on its own gives 0.5 for
  // both.
  state.offPathWetness = std::max(state.offPathWetness, state.onPathWetness);
  // The air temperature also moves the track to two degrees above it, so TrackTemp has to be read
  // after this to take precedence.
  if (ParseValue("AmbientTemp", ChildValue(chosen, "AmbientTemp"), &v)) {
    state.airTemperature = v;
    state.trackTemperature = v + 2.0f;
  }
  if (ParseValue("TrackTemp", ChildValue(chosen, "TrackTemp"), &v)) state.trackTemperature = v;
  ConditionsToCloudAndRain(conditions, &state.cloud, &state.rain);

  Forecast forecast;
  ForecastPoint point;
  point.time = 0.0f;
  point.temperature = state.airTemperature;
  point.conditions = conditions;
  // The block's own values become the point at time 0, so the forecast is never empty and back()
  // below is valid.
  forecast.push_back(point);
  for (const RecordNode* n = chosen->FirstChild(); n != nullptr; n = n->NextSibling()) {
    float unit = 0.0f;
    if (AsciiCompareNoCase(n->GetName(), "Minute") == 0) {
      unit = 60.0f;
    } else if (AsciiCompareNoCase(n->GetName(), "Lap") == 0) {
      unit = lapTime;
    } else {
      continue;
    }
    if (!n->HasValue() || !ParseNumber(n->GetValue(), &v)) continue;
    // Starts from the point before it in the file, so an entry that gives only Conditions keeps
    // the previous temperature. The sort comes later, so file order counts here and not time
    // order.
    ForecastPoint next = forecast.back();
    // Minute=5 gives 300 seconds; Lap=10 with a 90-second lap gives 900.
    next.time = v * unit;
    if (!std::isfinite(next.time)) continue;
    ReadPointValues(n, &next);
    forecast.push_back(next);
  }
  // The simulation walks the points in time order.
  std::stable_sort(forecast.begin(), forecast.end(),
                   [](const ForecastPoint& a, const ForecastPoint& b) { return a.time < b.time; });
  out->forecast = std::move(forecast);
  out->state = state;
  return 0;
}

std::string FormatWeatherFile(const Forecast& forecast, bool delmir) {
  // The state at each session's start: one continuous run of 10-second steps through the
  // sessions in the order they start.
  WeatherState at[kSessionTypes];
  float conditionsAt[kSessionTypes] = {};
  int order[kSessionTypes];
  for (int i = 0; i < kSessionTypes; ++i) order[i] = i;
  // Session numbers do not follow start times on every track, and the run below can only go
  // forward.
  std::stable_sort(order, order + kSessionTypes,
                   [&](int a, int b) { return SessionStartTime(a, delmir) < SessionStartTime(b, delmir); });
  WeatherState state;
  ForecastCursor cursor;
  float t = 0.0f;
  constexpr float kStep = 10.0f;
  for (const int s : order) {
    const float start = SessionStartTime(s, delmir);
    // t, the state and the cursor carry over from one session to the next, so wetness left by
    // earlier rain is still there. A session starting at the same time as the one before takes no
    // further step.
    for (; t < start; t += kStep) StepState(&state, forecast, &cursor, kStep, t, 0);
    // The last step may lie up to 10 seconds before the start, so the conditions and air
    // temperature are read again at the exact time.
    cursor.Advance(forecast, start);
    float temperature = state.airTemperature, conditions = 0.35f;
    cursor.Sample(forecast, start, &temperature, &conditions);
    at[s] = state;
    at[s].airTemperature = temperature;
    conditionsAt[s] = conditions;
  }

  // Written in the form ReadWeatherBlock takes: percentages, degrees, and minutes counted from the
  // session's start.
  std::string text = "Weather\n{\n";
  for (int s = 0; s < kSessionTypes; ++s) {
    const float start = SessionStartTime(s, delmir);
    text += " ";
    text += GetSessionName(s, false);
    text += "\n {\n";
    AppendF(&text, "  Conditions=%.2f\n", conditionsAt[s] * 100.0);
    AppendF(&text, "  OnPathWetness=%.2f\n", at[s].onPathWetness * 100.0);
    AppendF(&text, "  OffPathWetness=%.2f\n", at[s].offPathWetness * 100.0);
    AppendF(&text, "  AmbientTemp=%.2f\n", at[s].airTemperature);
    AppendF(&text, "  TrackTemp=%.2f\n", at[s].trackTemperature);
    for (const ForecastPoint& p : forecast) {
      // Points up to the start are already contained in the values above. Later ones are kept only
      // within the file's span.
      if (p.time <= start || p.time > start + kFileMinutesAhead * 60.0f) continue;
      AppendF(&text, "  Minute=%.2f\n", (p.time - start) / 60.0);
      text += "  {\n";
      AppendF(&text, "   Conditions=%.2f\n", p.conditions * 100.0);
      AppendF(&text, "   AmbientTemp=%.2f\n", p.temperature);
      text += "  }\n";
    }
    text += " }\n";
  }
  text += "}\n";
  return text;
}

bool WriteWeatherFile(const char* path, const Forecast& forecast, bool delmir) {
  const std::string text = FormatWeatherFile(forecast, delmir);
  FILE* file = os::OpenFile(path, "wb");
  bool ok = file != nullptr;
  if (ok) {
    ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is the left operand so that it runs even after a short write. Its result counts too,
    // since buffered data may fail to reach the disk only then.
    ok = std::fclose(file) == 0 && ok;
  }
  if (!ok) TRACE(1, "Could not write to file %s", path);
  return ok;
}

// Lists flashes and thunder for the first two hours in unscaled seconds. First the stormy steps
// are collected, then a random walk through time places strikes in and near them.
std::vector<LightningEvent> BuildLightningList(const Forecast& forecast, float timeScale, Random& random,
                                               float lightningProbability, float thunderProbability) {
  constexpr int kSteps = 720;
  constexpr float kStep = 10.0f;
  constexpr float kWalkEnd = 7200.0f;
  constexpr float kReach = 300.0f;
  std::vector<LightningEvent> list;
  // Drawn once for the whole list. A rain of 0.375 corresponds to conditions of 0.8125.
  const float h = 0.375f + 0.125f * random.NextUniform();
  // The steps whose rain lies above the storm threshold, with their excess.
  struct Storm {
    float time;
    float excess;
  };
  std::vector<Storm> storms;
  ForecastCursor cursor;
  for (int i = 0; i < kSteps; ++i) {
    // The forecast is read at scaled time, but the storm is stored unscaled below: with a scale of
    // 4, step 6 reads second 240 and records second 60.
    const float t = static_cast<float>(i) * kStep * timeScale;
    float temperature = 0.0f, conditions = 0.0f, cloud = 0.0f, rain = 0.0f;
    cursor.Advance(forecast, t);
    if (!cursor.Sample(forecast, t, &temperature, &conditions)) return list;
    ConditionsToCloudAndRain(conditions, &cloud, &rain);
    if (rain - h > 0.0f) storms.push_back({static_cast<float>(i) * kStep, rain - h});
  }
  if (storms.empty()) return list;

  for (float t = 0.0f; t < kWalkEnd; t += 2.0f + 2.0f * random.NextUniform()) {
    float strength = 0.0f, nearest = std::numeric_limits<float>::max();
    for (const Storm& s : storms) {
      const float d = std::fabs(t - s.time);
      // The nearer and heavier the storm, the stronger: an excess of 0.2 at 100 seconds gives
      // 0.002. The cap of 0.005 also covers a distance of zero, where the division would fail.
      strength = std::max(strength, d > 0.0f ? std::min(s.excess / d, 0.005f) : 0.005f);
      nearest = std::min(nearest, d);
    }
    if (!(strength > 0.0f) || !(nearest < kReach)) continue;
    // 0 within a storm step, rising to 1 at 300 seconds away. It lowers the chance and intensity
    // of a strike and lengthens the delay of its thunder.
    const float f = nearest / kReach;
    if (!(random.NextUniform() < 0.12f - 0.06f * f)) continue;
    const float intensity = std::min(50.0f * strength + 0.8f - 0.3f * f - 0.35f * random.NextUniform(), 1.0f);
    if (!(intensity > 0.0f)) continue;
    // Flash and thunder are decided by separate draws, so either can come without the other.
    if (random.NextUniform() < lightningProbability - 0.5f * f) list.push_back({t, kFlash, intensity});
    // Thunder lags more with distance: an f of 0.5 gives 3 seconds plus 1.5 times the draw.
    const float thunderTime = t + 6.0f * f + (f + 1.0f) * random.NextUniform();
    if (random.NextUniform() < thunderProbability - 0.5f * f) list.push_back({thunderTime, kThunder, intensity});
  }
  // Delayed thunder can fall after the flashes of later strikes, so the list is not yet in time
  // order.
  std::stable_sort(list.begin(), list.end(),
                   [](const LightningEvent& a, const LightningEvent& b) { return a.time < b.time; });
  return list;
}

// Six 16-bit words, low byte first whatever the machine's byte order. UnpackRecord must keep the
// same order of fields and the same scales.
void PackRecord(const WeatherState& s, uint8_t out[kRecordSize]) {
  auto fraction = [](float v) {
    // NaN and infinity become 0, because clamp does not remove NaN and rounding it would give no
    // usable number.
    const float c = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    return static_cast<uint16_t>(std::lround(c * 65535.0f));
  };
  auto degrees = [](float v) {
    // Steps of 1/128 degree: 21.5 becomes 2752. The signed 16-bit range holds about -256 to 256
    // degrees, and values beyond it are clamped.
    const float c = std::isfinite(v) ? std::clamp(v * 128.0f, -32768.0f, 32767.0f) : 0.0f;
    return static_cast<uint16_t>(static_cast<int16_t>(std::lround(c)));
  };
  const uint16_t words[6] = {fraction(s.cloud),          fraction(s.rain),
                             fraction(s.onPathWetness),  fraction(s.offPathWetness),
                             degrees(s.airTemperature),  degrees(s.trackTemperature)};
  for (int i = 0; i < 6; ++i) {
    out[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
}

void UnpackRecord(const uint8_t in[kRecordSize], WeatherState* s) {
  uint16_t words[6];
  for (int i = 0; i < 6; ++i) words[i] = static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8));
  constexpr float kFraction = 1.5259022e-05f;  // 1 / 65535
  s->cloud = static_cast<float>(words[0]) * kFraction;
  s->rain = static_cast<float>(words[1]) * kFraction;
  s->onPathWetness = static_cast<float>(words[2]) * kFraction;
  s->offPathWetness = static_cast<float>(words[3]) * kFraction;
  // The cast to a signed word restores negative temperatures: -1 degree is sent as 65408, which
  // would otherwise read as 511.
  s->airTemperature = static_cast<float>(static_cast<int16_t>(words[4])) / 128.0f;
  s->trackTemperature = static_cast<float>(static_cast<int16_t>(words[5])) / 128.0f;
}

}  // namespace weather
