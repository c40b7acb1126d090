// Weather: the session's forecast and present state, stepped once a second on the machine
// that decides the race and taken from records elsewhere; the fog, sun light, spray level,
// wet-tyre caution and terrain sounds that follow it every frame.
#include "presentation/weather.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/light/light.h"
#include "engine/gfx/scene/scene.h"
#include "engine/util/ascii.h"
#include "engine/util/record_tree.h"
#include "presentation/terrain_ini.h"
#include "shell/call_log.h"
#include "shell/config.h"
#include "shell/random.h"
#include "shell/trace_log.h"

namespace {

// How far past the present GetForecastConditions looks, in forecast time: 5400 s (90 minutes) for
// a race, 3000 s (50 minutes) for other sessions.
constexpr float kRaceForecastAhead = 5400.0f;
constexpr float kSessionForecastAhead = 3000.0f;
// Dead bands: a change in sun light, spray or line wetness smaller than its step is not passed on,
// which spares the scene and the context needless updates.
constexpr float kSunStep = 0.018f;
constexpr float kSprayStep = 0.003f;
constexpr float kWetnessStep = 0.01f;
constexpr float kEaseCountdown = 2.0f;
// Largest gap between the shown and the received cloud cover that is eased over kEaseCountdown; a
// wider gap is jumped at once.
constexpr float kEaseReach = 0.5f;
// Fog start, end and density reached when the wetness blend in ApplyFog is 1; at 0 the track's own
// values stand.
constexpr float kFogStartWet = 5.0f;
constexpr float kFogEndWet = 150.0f;
constexpr float kFogDensityWet = 0.01f;
constexpr float kFogGrey = 0.5f;
// A temperature setting of 39 asks for a random draw. It lies just below the accepted 40 to 100
// range, so it takes no usable temperature away.
constexpr int kFixedTempFahrRandom = 39;
// Real spray levels are clamped to 0..1, so -1 differs from each of them by at least 1 and forces
// the next Update to send.
constexpr float kUnsentLevel = -1.0f;

// The two scales meet at -40, so shifting by 40 leaves a plain ratio of 5/9: 68 F gives 108 * 5/9
// - 40 = 20 C.
float FahrenheitToCelsius(float f) { return (f + 40.0f) * 0.5555556f - 40.0f; }

}  // namespace

Weather& GetWeather() {
  static Weather manager;
  return manager;
}

Weather::Weather() = default;
Weather::~Weather() = default;

// The pointer is kept but not owned, so the context must outlive its use here; null returns to the
// built-in default context.
void Weather::SetContext(WeatherContext* context) { context_ = context; }

WeatherContext& Weather::Context() {
  if (context_ != nullptr) return *context_;
  if (!defaultContext_) defaultContext_ = std::make_unique<WeatherContext>();
  return *defaultContext_;
}

void Weather::SetState(const WeatherState& state) {
  state_ = state;
  RebuildTable();
}

void Weather::SetWetness(float onPath, float offPath) {
  state_.onPathWetness = onPath;
  state_.offPathWetness = offPath;
  RebuildTable();
}

// The table is derived from the two wetness values, so each change to them in state_ must be
// followed by this call, or GetMinWetness and GetMaxWetness answer from old figures.
void Weather::RebuildTable() {
  weather::BuildWetnessTable(state_.onPathWetness, state_.offPathWetness, wetnessTable_);
}

float Weather::GetMinWetness() const { return *std::min_element(wetnessTable_, wetnessTable_ + weather::kWetnessEntries); }
float Weather::GetMaxWetness() const { return *std::max_element(wetnessTable_, wetnessTable_ + weather::kWetnessEntries); }

// A null name becomes an empty string, and a name too long for its slot is cut but stays
// terminated.
void Weather::SetCloudNames(const char* fair, const char* rain) {
  std::snprintf(cloudNames_[0], sizeof cloudNames_[0], "%s", fair != nullptr ? fair : "");
  std::snprintf(cloudNames_[1], sizeof cloudNames_[1], "%s", rain != nullptr ? rain : "");
}

// ===== Lifecycle =====

void Weather::Init() {
  LogCall("Weather::Init");
  WeatherContext& context = Context();
  const WeatherSettings settings = context.Settings();
  // With setting 0 the whole forecast is drawn once here and written to weather.txt; Restart then
  // reads each session's block back from that file.
  if (settings.weather == 0) {
    const Climate climate = weather::ReadClimate(context.SeasonRace());
    const Forecast week = weather::GenerateForecast(climate, 0.0f, weather::kForecastEnd, GetSimulationRandom(),
                                                    std::numeric_limits<float>::quiet_NaN());
    const std::string path = context.LogDir() + "weather.txt";
    weather::WriteWeatherFile(path.c_str(), week, weather::IsDelmirScene(context.ScenePath().c_str()));
  }
  countdown_ = 0.0f;
  stepDue_ = true;
  lastSun_ = 1.0f;
  sprayLevel_ = kUnsentLevel;
  lastWetness_ = 0.0f;
  wetSounds_ = false;
  haveFog_ = false;
  // The track's own fog is captured before ApplyFog first changes it. ApplyFog blends from these
  // values every frame, so reading them after a wet spell would make the fog build on itself.
  if (Scene* scene = context.TrackScene()) {
    int rgb[3] = {};
    scene->GetFogColor(&rgb[0], &rgb[1], &rgb[2]);
    for (int i = 0; i < 3; ++i) fogColour_[i] = static_cast<float>(rgb[i]) / 255.0f;
    scene->GetFogRange(&fogStart_, &fogEnd_);
    scene->GetFogDensity(&fogDensity_);
    haveFog_ = true;
  }
  sky_.Init(context.TrackScene(), GetRandom(), settings.cloudScroll);
}

// Builds a constant forecast from the settings. It is also the fallback when Restart finds no
// usable block, in which case settings 0 and 1 take the 0.35 default.
void Weather::ChooseFixed(const WeatherSettings& settings, const Climate& climate) {
  float conditions = 0.35f;
  switch (settings.weather) {
    case 3: conditions = 0.65f; break;
    case 4: conditions = 0.835f; break;
    case 5: conditions = 0.97f; break;
    default: break;
  }
  float fahrenheit = static_cast<float>(settings.ambientTempFahr);
  if (settings.ambientTempFahr == kFixedTempFahrRandom) {
    // The draw spreads by 7.5 C around the climate's average. With an average of 20 C, a draw of 2
    // gives 35 C or 95 F, while a draw of 3 gives 108.5 F and is held at 100.
    const float celsius = climate.averageTemp + 7.5f * GetSimulationRandom().NextGaussian();
    fahrenheit = std::round(std::clamp((celsius + 40.0f) * 1.8f - 40.0f, 40.0f, 100.0f));
  }
  fahrenheit = std::clamp(fahrenheit, 40.0f, 100.0f);
  const float temperature = FahrenheitToCelsius(fahrenheit);
  forecast_.assign(1, ForecastPoint{0.0f, temperature, conditions});
  weather::ConditionsToCloudAndRain(conditions, &state_.cloud, &state_.rain);
  // The road starts as wet as the rain is heavy, on and off the line alike, so a rainy session
  // does not begin on a dry track.
  state_.onPathWetness = state_.offPathWetness = state_.rain;
  state_.airTemperature = state_.trackTemperature = temperature;
  conditions_ = conditions;
}

void Weather::Restart() {
  LogCall("Weather::Restart");
  WeatherContext& context = Context();
  const WeatherSettings settings = context.Settings();
  simulating_ = context.IsSimulating();
  // The cursor indexes into forecast_, which is replaced below, so a position from the last
  // session must not survive.
  cursor_ = weather::ForecastCursor{};
  lightning_.clear();
  lightningNext_ = 0;
  recordSent_ = false;
  pendingFlash_ = 0.0f;
  // Makes the next ApplyFog write its values even if the scene already holds them.
  fogSwitch_ = true;
  // The groove's wet alpha is set on the session's first frame, whatever its level.
  sprayLevel_ = kUnsentLevel;
  if (!simulating_) {
    // The state comes from the records of the machine that decides the weather; cloud
    // names received for this session load now.
    if (pendingCloudSession_ == context.SessionType()) {
      pendingCloudSession_ = -1;
      weather::LoadCloudTextures(context.TrackScene(), cloudNames_[0], cloudNames_[1]);
    }
    // With the forecast empty, the category queries fall back to the cloud and rain of the
    // received state.
    wetSession_ = false;
    forecast_.clear();
    countdown_ = 0.0f;
  stepDue_ = true;
    return;
  }
  timeScale_ = settings.timeScaledWeather ? context.RaceLengthFactor() : 1.0f;
  // The negated test also catches NaN, which compares false with everything; zero, negative and
  // infinite factors fall back to real time as well.
  if (!(timeScale_ > 0.0f) || !std::isfinite(timeScale_)) timeScale_ = 1.0f;

  const RecordNode* seasonRace = context.SeasonRace();
  const Climate climate = weather::ReadClimate(seasonRace);
  weather::BlockResult block;
  int found = -1;
  const float factor = context.RaceLengthFactor();
  const float lapTime = weather::LapTimeFor(context.PerLapTotal());
  if (settings.weather == 0) {
    RecordTree file;
    const std::string path = context.LogDir() + "weather.txt";
    if (file.Load(path.c_str())) {
      found = weather::ReadWeatherBlock(file.Find("Weather"), context.SessionType(), factor, lapTime, &block);
    }
  } else if (settings.weather == 1 && seasonRace != nullptr) {
    found = weather::ReadWeatherBlock(seasonRace->FindChild("Weather"), context.SessionType(), factor, lapTime,
                                      &block);
  }
  // Zero means a block was read; -1 remains when the file did not load or the setting asks for
  // fixed weather. The front() call below relies on the block holding at least one forecast point.
  if (found == 0) {
    forecast_ = std::move(block.forecast);
    state_ = block.state;
    conditions_ = forecast_.front().conditions;
  } else {
    ChooseFixed(settings, climate);
  }

  // This draws from the same presentation stream as ChooseCloudTextures below, so swapping the two
  // would change what a seeded run shows.
  lightning_ = weather::BuildLightningList(forecast_, timeScale_, GetRandom(), settings.lightningProbability,
                                           settings.thunderProbability);
  displayed_ = state_.cloud;
  countdown_ = 0.0f;
  stepDue_ = true;
  wetSession_ = state_.offPathWetness > 0.0f;
  bias_ = GetSimulationRandom().NextUniform() * 0.05f;
  // Starting from the present wetness keeps a session that opens wet from looking like a sudden
  // rise to CheckWetTires.
  lastWetness_ = state_.onPathWetness;
  RebuildTable();

  // Every session draws its clouds, so a session's sky and its draws from the presentation
  // stream never depend on the sessions before it (a seeded run repeats).
  std::snprintf(cloudDay_, sizeof cloudDay_, "%s", context.DayName().c_str());
  ChooseCloudTextures();
}

void Weather::ChooseCloudTextures() {
  const std::string path = std::string(GetConfig().GetSeasonDir()) + GetConfig().GetTracksDir() + weather::kCloudArchive;
  MasArchive* archive = nullptr;
  // On failure the earlier names and textures stay in place and nothing is queued for sending.
  if (EngineCore::OpenMasFile(&archive, path.c_str()) != 0 || archive == nullptr) return;
  std::string fair, rain;
  const bool chosen = weather::ChooseCloudNames(*archive, GetRandom(), &fair, &rain);
  // Closed before the result is tested, so the early return below does not leave the archive open.
  EngineCore::CloseMasFile(archive);
  if (!chosen) return;
  SetCloudNames(fair.c_str(), rain.c_str());
  weather::LoadCloudTextures(Context().TrackScene(), cloudNames_[0], cloudNames_[1]);
  // The names are not sent here; the next simulation step in Update sends them.
  cloudNamesPending_ = true;
}

void Weather::DrawSky() {
  WeatherContext& context = Context();
  const WeatherSettings settings = context.Settings();
  float camera[3] = {};
  context.CameraPosition(camera);
  sky_.Update(Vec3f(camera[0], camera[1], camera[2]), context.FrameTime(), displayed_, settings.skyboxPositioning,
              settings.cloudBlend);
}

// Releases the session's data. The cursor is reset together with the forecast it points into, and
// queries made afterwards answer from state_.
void Weather::Post() {
  LogCall("Weather::Post");
  sky_.Clear();
  forecast_.clear();
  forecast_.shrink_to_fit();
  lightning_.clear();
  lightning_.shrink_to_fit();
  lightningNext_ = 0;
  cursor_ = weather::ForecastCursor{};
}

// ===== Per frame =====

void Weather::Update() {
  WeatherContext& context = Context();
  const float frame = context.FrameTime();
  const float clock = static_cast<float>(context.Clock());
  const double race = context.RaceClock();
  countdown_ -= frame;
  // 1. The simulation step, once a second of the race's clock (the wetness it gives sets the
  // cars' grip, so it follows the field's steps, not the frames).
  if (simulating_ && (stepDue_ || race - lastStep_ >= kStepSeconds)) {
    if (cloudNamesPending_) SendCloudNames();
    cars_ = context.CarCount();
    // The first step has no earlier time to measure from, so it counts as one full step. Later
    // ones use the time really elapsed: 1.2 s at a time scale of 2 advances the weather by 2.4 s.
    const float dt = (stepDue_ ? kStepSeconds : static_cast<float>(race - lastStep_)) * timeScale_;
    stepDue_ = false;
    // Set to the present time rather than moved on by one step, so a long stall gives one larger
    // step instead of a burst of small ones.
    lastStep_ = race;
    const float at = static_cast<float>(race) * timeScale_;
    weather::StepState(&state_, forecast_, &cursor_, dt, at, cars_);
    float temperature = 0.0f;
    cursor_.Sample(forecast_, at, &temperature, &conditions_);
    RebuildTable();
    // Gives the displayed cloud cover until about the next step to reach the new value.
    countdown_ = kStepSeconds;
    SendRecordIfDue(clock);
  }
  // 2. Lightning and thunder whose time has come.
  if (simulating_) PostLightningDue(clock);
  // 3. The displayed conditions ease toward the cloud cover.
  if (countdown_ <= 0.0f) {
    displayed_ = state_.cloud;
  } else if (frame + countdown_ > 0.0f) {
    // The countdown has already lost this frame, so the sum is the time left before it. With 1 s
    // to go and 0.25 s frames the shares are 1/4, 1/3, 1/2 and then the snap above, which makes a
    // straight line to the target.
    displayed_ += frame / (frame + countdown_) * (state_.cloud - displayed_);
  }
  const WeatherSettings settings = context.Settings();
  Scene* scene = context.TrackScene();
  // 4. Sun light.
  ApplySunLight(scene, settings);
  // 5. The spray level: the groove's wet alpha.
  const float spray = std::clamp((state_.offPathWetness - state_.onPathWetness) * 4.0f, 0.0f, 1.0f);
  // Spray is four times the amount by which the ground off the line is wetter than the line: 0.5
  // against 0.4 gives 0.4, and a gap of 0.25 reaches full. Comparing with the last level sent lets
  // slow drift add up until it counts.
  if (std::fabs(spray - sprayLevel_) >= kSprayStep) {
    sprayLevel_ = spray;
    context.SetSprayLevel(spray);
  }
  // 6. Fog.
  ApplyFog(scene);
  // 7. A session that has been wet stays marked.
  if (state_.offPathWetness > 0.0f) wetSession_ = true;
  // 8 and 9. The wet-tyre caution and the terrain sounds when the line's wetness moved.
  if (std::fabs(state_.onPathWetness - lastWetness_) > kWetnessStep) {
    // Must run before lastWetness_ is updated, because it compares the old and new values to
    // detect the crossing.
    CheckWetTires();
    lastWetness_ = state_.onPathWetness;
    const bool wet = state_.onPathWetness > kWetSoundWetness;
    // The context is told only when the wet flag flips, not at each change in wetness.
    if (wet != wetSounds_) {
      wetSounds_ = wet;
      context.SetTerrainWet(wet);
    }
  }
}

void Weather::SendRecordIfDue(float clock) {
  uint8_t record[weather::kRecordSize];
  weather::PackRecord(state_, record);
  // The packed bytes are compared, not the floats, so this relies on PackRecord filling the whole
  // array. An unchanged record is still sent again once kResendSeconds have passed.
  const bool same = recordSent_ && std::memcmp(record, record_, sizeof record) == 0;
  if (same && clock - recordTime_ < kResendSeconds) return;
  std::memcpy(record_, record, sizeof record);
  recordTime_ = clock;
  recordSent_ = true;
  Context().PostRecord(record);
}

void Weather::PostLightningDue(float clock) {
  // Sends several events in one frame if they are due. The loop stops at the first later event, so
  // the list must be in time order; its times are compared with the unscaled clock.
  while (lightningNext_ < lightning_.size() && lightning_[lightningNext_].time <= clock) {
    const weather::LightningEvent& e = lightning_[lightningNext_++];
    const float level = std::clamp(e.intensity, 0.0f, 1.0f) * 255.0f;
    Context().PostLightning(e.kind, static_cast<uint8_t>(level));
  }
}

void Weather::ApplySunLight(Scene* scene, const WeatherSettings& settings) {
  // Cloud takes the light from 1 down to 0.5, and under full cover rain takes it on towards 0:
  // cover 0.6 gives 0.7, full cover with rain 0.4 gives 0.3.
  float b = displayed_ < 1.0f ? 1.0f - 0.5f * displayed_ : 0.5f - 0.5f * state_.rain;
  if (pendingFlash_ > 0.0f) {
    // The flash closes part of the gap to full light: 0.3 with a flash of 0.5 becomes 0.65. It is
    // cleared right after, so it lights a single update.
    if (settings.specialFx > 1) b = (1.0f - b) * pendingFlash_ + b;
    pendingFlash_ = 0.0f;
  }
  // Measured against the last applied value, not the last frame's, so a slow change is applied
  // once it has added up to kSunStep.
  if (std::fabs(b - lastSun_) < kSunStep) return;
  lastSun_ = b;
  sunLight_ = std::clamp(b, 0.0f, 1.0f);
  if (scene == nullptr) return;
  if (Light* light = scene->GetLight(0)) {
    for (int slot = 1; slot <= Light::kSlots; ++slot) light->SetIntensity(slot, sunLight_);
  }
}

void Weather::ApplyFog(Scene* scene) {
  if (scene == nullptr || !haveFog_) return;
  // The mean wetness of the two paths is averaged with the rain: 0.2 and 0.4 with rain 0.5 give
  // (0.3 + 0.5) / 2 = 0.4.
  const float m = ((state_.onPathWetness + state_.offPathWetness) * 0.5f + state_.rain) * 0.5f;
  // The colour also follows the cloud cover, so a dry overcast sky greys the fog without bringing
  // it nearer or thickening it.
  const float grey = std::max(m, displayed_);
  const float start = fogStart_ + (kFogStartWet - fogStart_) * m;
  const float end = fogEnd_ + (kFogEndWet - fogEnd_) * m;
  const float density = fogDensity_ + (kFogDensityWet - fogDensity_) * m;
  int rgb[3];
  for (int i = 0; i < 3; ++i) {
    const float c = fogColour_[i] + (kFogGrey - fogColour_[i]) * grey;
    rgb[i] = static_cast<int>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
  }
  float oldStart = 0.0f, oldEnd = 0.0f, oldDensity = 0.0f;
  int old[3] = {};
  scene->GetFogRange(&oldStart, &oldEnd);
  scene->GetFogDensity(&oldDensity);
  scene->GetFogColor(&old[0], &old[1], &old[2]);
  // The scene is marked changed only when a value moved (or the switch asks for a refresh).
  if (fogSwitch_ || oldStart != start || oldEnd != end) scene->SetFogRange(start, end);
  if (fogSwitch_ || oldDensity != density) scene->SetFogDensity(density);
  if (fogSwitch_ || old[0] != rgb[0] || old[1] != rgb[1] || old[2] != rgb[2]) scene->SetFogColor(rgb[0], rgb[1], rgb[2]);
  fogSwitch_ = false;
}

void Weather::CheckWetTires() {
  if (!simulating_) return;
  // Holds when the line's wetness has risen to the threshold since the last noted value; drying,
  // or staying above it, asks for nothing.
  if (!(state_.onPathWetness >= kWetTireWetness && lastWetness_ <= kWetTireWetness)) return;
  WeatherContext& context = Context();
  if (!context.AnyCarOnDryTires()) return;
  context.RequestWetTireCaution(kWetTireMessage);
}

// ===== Categories =====

int Weather::GetCurrentConditions() const {
  if (forecast_.empty()) return weather::StateCategory(state_.cloud, state_.rain);
  WeatherContext& context = const_cast<Weather*>(this)->Context();
  const float t = static_cast<float>(context.Clock()) * timeScale_;
  // Works on a copy, so a query does not move the cursor that the simulation step uses.
  weather::ForecastCursor cursor = cursor_;
  cursor.Advance(forecast_, t);
  float temperature = 0.0f, conditions = 0.0f;
  cursor.Sample(forecast_, t, &temperature, &conditions);
  return weather::ConditionsCategory(conditions);
}

int Weather::GetForecastConditions() const {
  if (forecast_.empty()) return weather::StateCategory(state_.cloud, state_.rain);
  WeatherContext& context = const_cast<Weather*>(this)->Context();
  const float t = static_cast<float>(context.Clock()) * timeScale_;
  const float ahead = context.SessionType() == weather::kRaceSession ? kRaceForecastAhead : kSessionForecastAhead;
  weather::ForecastCursor cursor = cursor_;
  cursor.Advance(forecast_, t);
  float low = forecast_[cursor.current].conditions, high = low;
  for (size_t i = cursor.current + 1; i < forecast_.size(); ++i) {
    low = std::min(low, forecast_[i].conditions);
    high = std::max(high, forecast_[i].conditions);
    // Tested after the point is counted, so the first point beyond the window is included. At time
    // 1000 with 3000 ahead, points at 2000 and 5000 count and one at 8000 does not.
    if (forecast_[i].time > t + ahead) break;
  }
  // This is the middle of the extremes, not an average over time: 0.2 and 0.6 give 0.4, and the
  // session's bias shifts it slightly so the forecast is not exact.
  return weather::ConditionsCategory(std::clamp((low + high) * 0.5f + bias_, 0.0f, 1.0f));
}

// ===== Records from peers and replays =====

void Weather::ApplyRecord(const uint8_t record[weather::kRecordSize]) {
  LogCall("Weather::ApplyRecord");
  // The machine that decides the weather keeps its own state and ignores records.
  if (Context().IsSimulating()) return;
  weather::UnpackRecord(record, &state_);
  // A move from 0.3 to 0.6 is eased over two seconds; from 0.1 to 0.9 the zero countdown makes the
  // next Update jump straight there.
  countdown_ = std::fabs(displayed_ - state_.cloud) <= kEaseReach ? kEaseCountdown : 0.0f;
  RebuildTable();
}

void Weather::SetPendingFlash(float intensity) {
  LogCall("Weather::SetPendingFlash");
  // Held until the next ApplySunLight uses it; a second flash before then replaces the first.
  pendingFlash_ = intensity;
}

void Weather::SendCloudNames() {
  // Cleared even when nothing is sent, so a request made on a machine that does not decide the
  // weather is dropped, not retried.
  cloudNamesPending_ = false;
  if (!Context().IsSimulating()) return;
  Context().PostCloudNames(cloudNames_[0], cloudNames_[1]);
}

void Weather::ReceiveCloudNames(const uint8_t* payload, int size, int sessionType) {
  LogCall("Weather::ReceiveCloudNames");
  if (payload == nullptr || size <= 0) return;
  // Two terminated names; each is cut at 31 characters.
  char names[2][32] = {};
  int at = 0;
  for (auto& name : names) {
    int length = 0;
    while (at < size && payload[at] != 0) {
      // Extra characters are skipped while the position still advances, so the second name is
      // found correctly after an overlong first. The zeroed array supplies the terminator.
      if (length < 31) name[length++] = static_cast<char>(payload[at]);
      ++at;
    }
    // A payload that ends before a name's terminator is dropped whole, before a stored name has
    // changed.
    if (at >= size) return;
    ++at;
  }
  // A name chooses the textures to load: only the cloud families are taken.
  if (AsciiCompareNoCaseN(names[0], "CLOUDS", 6) == 0) std::memcpy(cloudNames_[0], names[0], sizeof names[0]);
  // Each name is judged by itself; a refused one leaves the stored name as it was.
  if (AsciiCompareNoCaseN(names[1], "CLOUDR", 6) == 0) std::memcpy(cloudNames_[1], names[1], sizeof names[1]);
  if (sessionType == Context().SessionType()) {
    pendingCloudSession_ = -1;
    weather::LoadCloudTextures(Context().TrackScene(), cloudNames_[0], cloudNames_[1]);
  } else {
    // The names are already stored; Restart loads their textures when a session of this type
    // begins.
    pendingCloudSession_ = sessionType;
  }
}

// ===== Terrain sounds =====

void SwapTerrainSounds(TerrainMaterialTable& table, bool wet) {
  // The "DRY" and "WET" rows of the sound table differ in their first two codes.
  constexpr int kDry[2] = {6, 22};
  // Paired with kDry by position, so 6 becomes 7 and 22 becomes 23 when wet, and the reverse when
  // dry.
  constexpr int kWet[2] = {7, 23};
  for (int i = 0; i < table.GetCount(); ++i) {
    TerrainMaterial* m = table.GetMaterial(i);
    // Codes are edited in place through the reference. Those outside the pairs are untouched, and
    // repeating the call with the same flag changes nothing more.
    for (int& code : m->soundCodes) {
      for (int k = 0; k < 2; ++k) {
        if (wet && code == kDry[k]) {
          code = kWet[k];
          break;
        }
        if (!wet && code == kWet[k]) {
          code = kDry[k];
          break;
        }
      }
    }
  }
}
