// The Weather manager through a recording context: the session's weather at Restart, the
// once-a-second step and its record, lightning, the wet-tyre caution, fog and sun light,
// terrain sounds, records and cloud names from peers.
#include "presentation/weather.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/gfx/light/light.h"
#include "engine/gfx/material/texture_frames.h"
#include "engine/gfx/scene/scene.h"
#include "engine/util/record_tree.h"
#include "presentation/terrain_ini.h"
#include "presentation/tests/error_capture.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "shell/random.h"

namespace {

// Answers the weather's questions from the public fields below, which a test sets directly, and
// appends what the weather sends out to the vectors after them. Clock and RaceClock return the
// same field, so both times run together. Nothing here empties the vectors: what was recorded
// before a second Restart is still in them.
class RecordingWeatherContext : public WeatherContext {
 public:
  WeatherSettings Settings() override { return settings; }
  bool IsSimulating() override { return simulating; }
  double Clock() override { return clock; }
  float FrameTime() override { return frame; }
  double RaceClock() override { return clock; }
  int SessionType() override { return session; }
  float RaceLengthFactor() override { return factor; }
  int CarCount() override { return cars; }
  bool AnyCarOnDryTires() override { return dryTires; }
  void RequestWetTireCaution(const char* message) override { cautions.push_back(message); }
  // The bytes are copied so that later records can be compared with earlier ones. recordTimes
  // grows in step with records: the same index in both belongs to one sending.
  void PostRecord(const uint8_t record[weather::kRecordSize]) override {
    records.emplace_back(record, record + weather::kRecordSize);
    recordTimes.push_back(static_cast<float>(clock));
  }
  // The intensity arrives as a byte and is stored as 0 to 1 again, so 128 becomes about 0.502. A
  // comparison with the original strike has to allow for 1/255.
  void PostLightning(int kind, uint8_t intensity) override {
    lightning.push_back({static_cast<float>(clock), kind, intensity / 255.0f});
  }
  void PostCloudNames(const char* fair, const char* rain) override { cloudNames.push_back(std::string(fair) + "|" + rain); }
  Scene* TrackScene() override { return scene; }
  const RecordNode* SeasonRace() override { return database.FindPath("SeasonRaces/Oval"); }
  std::string ScenePath() override { return "TRACKS\\OVAL\\OVAL"; }
  float PerLapTotal() override { return 30.0f; }
  std::string LogDir() override { return logDir; }
  std::string DayName() override { return "Sunday"; }
  void SetSprayLevel(float level) override { spray.push_back(level); }
  void SetTerrainWet(bool wet) override { terrainWet.push_back(wet); }
  bool CameraPosition(float position[3]) override {
    position[0] = position[1] = position[2] = 0.0f;
    return true;
  }

  // Runs frames of `dt` seconds until the clock reaches `until`.
  void RunUntil(Weather& w, double until, float dt = 0.1f) {
    // Clock and FrameTime have to move together, and the clock moves before Update, so the first
    // frame already sees `dt` gone by. The last frame may pass `until`, and a clock already there
    // runs no frame. As 0.1f is slightly above 0.1, going from 0 to 0.1 takes exactly one frame,
    // which some tests count on.
    frame = dt;
    while (clock < until) {
      clock += dt;
      w.Update();
    }
  }

  WeatherSettings settings;
  bool simulating = true;
  double clock = 0.0;
  float frame = 0.1f;
  int session = 7;
  float factor = 1.0f;
  int cars = 10;
  bool dryTires = true;
  Scene* scene = nullptr;
  RecordTree database;
  // By default the weather file has nowhere to go; a test that needs the file points this at a
  // real folder before Init.
  std::string logDir = "/nonexistent-folder/";
  std::vector<std::string> cautions;
  std::vector<std::vector<uint8_t>> records;
  std::vector<float> recordTimes;
  std::vector<weather::LightningEvent> lightning;
  std::vector<std::string> cloudNames;
  std::vector<float> spray;
  std::vector<bool> terrainWet;
};

// Joins one Weather to one recording context whose season entry for the oval starts clear at 20
// degrees and turns to rain at minute 2. Init is left to the tests that need the weather file or a
// scene.
class WeatherManager : public ::testing::Test {
 protected:
  void SetUp() override {
    weather_.SetContext(&context_);
    context_.database.LoadText(
        "SeasonRaces\n{\n Oval\n {\n  Average Day Temp=68\n  Weather\n  {\n   Race\n   {\n    Conditions=Clear\n"
        "    AmbientTemp=20\n    Minute=2\n    {\n     Conditions=Rain\n    }\n   }\n  }\n }\n}\n",
        "season.gdb");
  }
  // The clock has to be back at 0 before Restart, since the tests measure from there. The
  // context's recordings are kept, so a test that starts twice checks both runs together.
  void Start(int setting) {
    context_.settings.weather = setting;
    context_.clock = 0.0;
    weather_.Restart();
  }

  // Declared before weather_ and so destroyed after it: the Weather holds a pointer to this
  // context for its whole life.
  RecordingWeatherContext context_;
  Weather weather_;
};

TEST_F(WeatherManager, FixedChoicesGiveTheirConditionsWetnessAndTemperature) {
  struct Case {
    int setting;
    float conditions, rain;
  };
  // Rain begins at conditions 0.7 and grows evenly to 1 at conditions 1: (0.835 - 0.7) / 0.3 =
  // 0.45 and (0.97 - 0.7) / 0.3 = 0.9. The first two choices lie below 0.7 and stay dry.
  const Case cases[] = {{2, 0.35f, 0.0f}, {3, 0.65f, 0.0f}, {4, 0.835f, 0.45f}, {5, 0.97f, 0.9f}};
  // 68 F is (68 - 32) * 5 / 9 = 20 C, the value expected of both the air and the track right after
  // Restart.
  context_.settings.ambientTempFahr = 68;
  for (const Case& c : cases) {
    Start(c.setting);
    ASSERT_EQ(weather_.GetForecast().size(), 1u);
    EXPECT_NEAR(weather_.GetForecast()[0].conditions, c.conditions, 1e-6f);
    EXPECT_NEAR(weather_.GetRain(), c.rain, 1e-5f);
    EXPECT_NEAR(weather_.GetOnPathWetness(), c.rain, 1e-5f);
    EXPECT_NEAR(weather_.GetOffPathWetness(), c.rain, 1e-5f);
    EXPECT_NEAR(weather_.GetAmbientTemperature(), 20.0f, 1e-4f);
    EXPECT_NEAR(weather_.GetTrackTemperature(), 20.0f, 1e-4f);
    EXPECT_EQ(weather_.IsWetSession(), c.rain > 0.0f);
    // A single point's forecast category is that point plus the bias.
    EXPECT_EQ(weather_.GetForecastConditions(),
              weather::ConditionsCategory(std::clamp(c.conditions + weather_.GetForecastBias(), 0.0f, 1.0f)));
  }
  EXPECT_GE(weather_.GetForecastBias(), 0.0f);
  EXPECT_LE(weather_.GetForecastBias(), 0.05f);
  // A random temperature lies in 40-100 F.
  context_.settings.ambientTempFahr = 39;
  // 39 lies one below the lowest temperature and asks for a random one. The range 40 to 100 F is
  // 4.44 to 37.78 C, which the limits round outward. Twenty restarts give twenty draws to check.
  for (int i = 0; i < 20; ++i) {
    Start(2);
    EXPECT_GE(weather_.GetAmbientTemperature(), 4.4f);
    EXPECT_LE(weather_.GetAmbientTemperature(), 37.8f);
  }
}

// Choice 1 takes the season's Race block, giving one point at the start and one at minute 2. The
// times in the comment below fit a straight rise from 0.6 to 0.85 over those 120 s: 0.1 is covered
// in 48 s and 0.154 in about 74 s.
TEST_F(WeatherManager, SeasonBlockTurnsToRainAndThrowsTheWetTireYellowOnce) {
  Start(1);
  ASSERT_EQ(weather_.GetForecast().size(), 2u);
  EXPECT_EQ(weather_.GetCurrentConditions(), weather::kFine);
  // The conditions pass 0.7 (the first rain) 48 s in and 0.754 (rain 0.18) 74 s in.
  context_.RunUntil(weather_, 40.0);
  EXPECT_FLOAT_EQ(weather_.GetOnPathWetness(), 0.0f);
  EXPECT_TRUE(context_.cautions.empty());
  context_.RunUntil(weather_, 150.0);
  // Past minute 2 the conditions hold at 0.85, so the rain is (0.85 - 0.7) / 0.3 = 0.5.
  EXPECT_NEAR(weather_.GetRain(), 0.5f, 0.01f);
  EXPECT_GE(weather_.GetOnPathWetness(), 0.18f);
  ASSERT_EQ(context_.cautions.size(), 1u);
  EXPECT_EQ(context_.cautions[0], "Steward Has Thrown Yellow To Pit For Wet Tires");
  EXPECT_EQ(weather_.GetCurrentConditions(), weather::kRainy);
  ASSERT_FALSE(context_.terrainWet.empty());
  EXPECT_TRUE(context_.terrainWet.back());
  // Rain wets the line and the rest alike: the spray level stays at the 0 of the first frame.
  EXPECT_EQ(context_.spray, std::vector<float>{0.0f});
  EXPECT_NEAR(weather_.InterpolateWetness(0.75f), weather_.GetOnPathWetness(), 1e-6f);
  // Another 150 s of the same rain on dry tyres must not ask for a second caution.
  context_.RunUntil(weather_, 300.0);
  EXPECT_EQ(context_.cautions.size(), 1u);
}

// Fixed time readings, so the simulation stream repeats its draws.
class FixedSource : public RandomSource {
 public:
  uint32_t TickCount() override { return 1717; }
  uint64_t TimeStampCounter() override { return 0x13579BDFull; }
};

TEST_F(WeatherManager, TheWeatherFileWrittenAtInitGivesTheSessionItsForecast) {
  // The process id keeps two test runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("vortrek_weather_log_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The slash at the end is needed: the file name is joined straight onto the folder, as the error
  // text checked further down shows.
  context_.logDir = dir.string() + "/";
  context_.settings.weather = 0;
  FixedSource source;
  // This generator is shared by the whole program while `source` lives on this stack frame, so the
  // source has to be taken out again before the test ends. No ASSERT stands between the two
  // SetSource calls, so an early return can't skip that.
  Random& simulation = GetSimulationRandom();
  simulation.SetSource(&source);
  simulation.Seed();
  weather_.Init();
  // The same draws give the week the file was written from.
  Random week;
  week.SetSource(&source);
  week.Seed();
  // Has to ask for the same climate and the same span of time as Init did; any difference would
  // use the draws differently, and the expected week would no longer be the one in the file.
  const Forecast expected = weather::GenerateForecast(weather::ReadClimate(context_.SeasonRace()), 0.0f,
                                                      weather::kForecastEnd, week,
                                                      std::numeric_limits<float>::quiet_NaN());
  simulation.SetSource(nullptr);
  ASSERT_TRUE(std::filesystem::exists(dir / "weather.txt"));

  for (int session : {weather::kQualifying, weather::kRaceSession}) {
    context_.session = session;
    Start(0);
    const Forecast& got = weather_.GetForecast();
    const float start = weather::SessionStartTime(session, false);
    // A fresh cursor for each session, moved to the session's start and sampled there. The start
    // usually falls between two points of the week, so the session's first point is an
    // interpolated one.
    weather::ForecastCursor cursor;
    cursor.Advance(expected, start);
    float temperature = 0.0f, conditions = 0.0f;
    cursor.Sample(expected, start, &temperature, &conditions);
    ASSERT_FALSE(got.empty());
    EXPECT_NEAR(got[0].conditions, conditions, 0.00006f) << session;
    // Every later point of the next 150 minutes, in minutes after the start, within the
    // file's two decimals.
    size_t k = 1;
    for (const ForecastPoint& p : expected) {
      // A point exactly at the start is skipped because got[0] already stands for it. 9000 s are
      // the 150 minutes.
      if (p.time <= start || p.time > start + 9000.0f) continue;
      // Guards the index: a forecast that is too short ends the test here instead of being read
      // past its end.
      ASSERT_LT(k, got.size()) << session;
      // A hundredth of a minute is 0.6 s, so a time kept in minutes with two decimals can't be
      // further off than this. The temperature's 0.006 is likewise just over half a hundredth.
      EXPECT_NEAR(got[k].time, p.time - start, 0.6f);
      EXPECT_NEAR(got[k].conditions, p.conditions, 0.00006f);
      EXPECT_NEAR(got[k].temperature, p.temperature, 0.006f);
      ++k;
    }
    // Equal counts show that the session took no points beyond the expected ones.
    EXPECT_EQ(k, got.size()) << session;
  }
  std::filesystem::remove_all(dir);

  // A log folder that cannot be written: traced, and the session takes the fixed choice.
  context_.logDir = "/nonexistent-folder/";
  // Has to exist before Init, so that the error is caught as it is traced.
  ErrorCapture errors;
  weather_.Init();
  EXPECT_NE(errors.Text().find("Could not write to file /nonexistent-folder/weather.txt"), std::string::npos);
  context_.settings.ambientTempFahr = 68;
  // The failed Init also leaves nothing of the week read before: choice 0 now gives one point at
  // 0.35, the conditions of choice 2. The frames after it show that stepping and sending go on as
  // usual.
  Start(0);
  ASSERT_EQ(weather_.GetForecast().size(), 1u);
  EXPECT_NEAR(weather_.GetForecast()[0].conditions, 0.35f, 1e-6f);
  context_.RunUntil(weather_, 3.0);
  EXPECT_FALSE(context_.records.empty());
}

// Covers the two cases without a caution. In the first the line gets wetter than 0.18 but no car
// is on dry tyres. In the second dry tyres are out, but the race starts at wetness 0.45, already
// above 0.18, so that mark is not crossed during the race.
TEST_F(WeatherManager, NoYellowOnWetTiresOrWhenTheRaceStartsWet) {
  context_.dryTires = false;
  Start(1);
  context_.RunUntil(weather_, 200.0);
  EXPECT_GT(weather_.GetOnPathWetness(), 0.18f);
  EXPECT_TRUE(context_.cautions.empty());
  context_.dryTires = true;
  Start(4);
  context_.RunUntil(weather_, 200.0);
  EXPECT_TRUE(context_.cautions.empty());
}

TEST_F(WeatherManager, RecordIsSentEachStepOnlyWhenChangedOrDue) {
  context_.settings.ambientTempFahr = 68;
  Start(2);
  // The track warms toward its target: every step (1.5 s apart at half-second frames)
  // changes the record and sends it.
  context_.RunUntil(weather_, 10.0, 0.5f);
  // Ten seconds hold six whole steps of 1.5 s.
  EXPECT_GE(context_.records.size(), 6u);
  for (size_t i = 1; i < context_.records.size(); ++i) EXPECT_NE(context_.records[i], context_.records[i - 1]);
  // Settled (the track temperature within 1/128 degree of its target): at most one record
  // every 2.5 s, the same payload.
  context_.RunUntil(weather_, 5000.0, 0.5f);
  const size_t before = context_.records.size();
  context_.RunUntil(weather_, 5020.0, 0.5f);
  // Steps come 1.5 s apart and an unchanged record waits at least 2.5 s, so it goes out at every
  // second step, 3 s apart. Twenty seconds hold six or seven of those, inside the limits of 5 and
  // 8.
  ASSERT_GE(context_.records.size(), before + 5);
  EXPECT_LE(context_.records.size(), before + 8);
  // Starts at before + 1 so that both records of a pair lie in the settled stretch.
  for (size_t i = before + 1; i < context_.records.size(); ++i) {
    EXPECT_GE(context_.recordTimes[i] - context_.recordTimes[i - 1], 2.5f - 1e-3f);
    EXPECT_EQ(context_.records[i], context_.records[i - 1]);
  }
  WeatherState unpacked;
  weather::UnpackRecord(context_.records.back().data(), &unpacked);
  EXPECT_NEAR(unpacked.airTemperature, weather_.GetAmbientTemperature(), 1.0f / 128);
  EXPECT_NEAR(unpacked.trackTemperature, weather_.GetTrackTemperature(), 1.0f / 128);
}

// Plays the machine that doesn't decide the weather: values come in through ApplyRecord, and
// Update is left to show them. At the end the same object is made the deciding one, to see a
// record refused.
TEST_F(WeatherManager, ClientsTakeTheRecordAndEaseTheClouds) {
  context_.simulating = false;
  Start(1);
  uint8_t record[weather::kRecordSize];
  // In order: cloud cover, rain, wetness on the line, wetness off it, air temperature and track
  // temperature. The two wetnesses differ so that the checks can tell them apart.
  weather::PackRecord({0.4f, 0.0f, 0.1f, 0.2f, 18.0f, 24.0f}, record);
  weather_.ApplyRecord(record);
  EXPECT_NEAR(weather_.GetCloudCover(), 0.4f, 1e-4f);
  EXPECT_NEAR(weather_.GetTrackTemperature(), 24.0f, 1e-2f);
  // 3.75 lies off the line and gives 0.2; the season test reads the line's own wetness at 0.75.
  EXPECT_NEAR(weather_.InterpolateWetness(3.75f), 0.2f, 1e-4f);
  // The groove's wet alpha: the off-line wetness above the line's, x 4.
  context_.frame = 0.0f;
  weather_.Update();
  // (0.2 - 0.1) * 4 = 0.4.
  ASSERT_EQ(context_.spray.size(), 1u);
  EXPECT_NEAR(context_.spray.back(), 0.4f, 1e-4f);
  // Within reach the displayed clouds ease over two seconds; the client never steps itself.
  context_.frame = 0.5f;
  context_.clock += 0.5;
  weather_.Update();
  EXPECT_GT(weather_.GetDisplayedConditions(), 0.0f);
  EXPECT_LT(weather_.GetDisplayedConditions(), 0.4f);
  EXPECT_TRUE(context_.records.empty());
  context_.RunUntil(weather_, 5.0);
  EXPECT_NEAR(weather_.GetDisplayedConditions(), 0.4f, 1e-4f);
  // Beyond reach they jump at the next frame.
  weather::PackRecord({1.0f, 1.0f, 1.0f, 1.0f, 18.0f, 24.0f}, record);
  weather_.ApplyRecord(record);
  // Exactly one frame, so the step from 0.4 to 1 can't be the end of an easing.
  context_.RunUntil(weather_, 5.1);
  EXPECT_FLOAT_EQ(weather_.GetDisplayedConditions(), 1.0f);
  // The machine that decides the weather ignores records.
  context_.simulating = true;
  weather::PackRecord({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, record);
  weather_.ApplyRecord(record);
  // The refused record held zeros, so a cover still at 1 shows that nothing of it was taken.
  EXPECT_FLOAT_EQ(weather_.GetCloudCover(), 1.0f);
}

TEST_F(WeatherManager, LightningIsPostedAtItsTimesInOrder) {
  context_.settings.lightningProbability = 1.0f;
  context_.settings.thunderProbability = 1.0f;
  Start(5);
  const auto& list = weather_.GetLightningList();
  ASSERT_FALSE(list.empty());
  // Goes as far as the 21st strike, or the last one of a shorter list. The list must not be empty
  // here, or size() - 1 would wrap around to a huge index.
  const float until = list[std::min<size_t>(list.size() - 1, 20)].time;
  context_.RunUntil(weather_, until + 0.2, 0.25f);
  ASSERT_GE(context_.lightning.size(), 2u);
  for (size_t i = 0; i < context_.lightning.size(); ++i) {
    EXPECT_EQ(context_.lightning[i].kind, list[i].kind);
    // A strike goes out at the first frame at or after its time, so it is late by less than one
    // frame of 0.25 s. Comparing by index also proves that none is skipped or sent twice.
    EXPECT_GE(context_.lightning[i].time, list[i].time);
    EXPECT_LT(context_.lightning[i].time, list[i].time + 0.25f + 1e-3f);
    EXPECT_NEAR(context_.lightning[i].intensity, list[i].intensity, 1.0f / 255);
  }
  Start(2);
  EXPECT_TRUE(weather_.GetLightningList().empty());
}

TEST_F(WeatherManager, FogAndSunLightFollowTheConditions) {
  Scene scene;
  Light* sun = nullptr;
  ASSERT_EQ(scene.CreateLight(&sun, "SUN", light_flags::kDirectional), 0);
  // The fog and the sun have to be in place before Init: in dry weather the test expects these
  // very numbers back, and in rain it expects values blended away from them.
  scene.SetFogColor(180, 190, 200);
  scene.SetFogRange(800.0f, 3600.0f);
  scene.SetFogDensity(0.001f);
  context_.scene = &scene;
  weather_.Init();
  context_.settings.ambientTempFahr = 68;

  Start(2);
  context_.RunUntil(weather_, 2.0);
  float start = 0.0f, end = 0.0f, density = 0.0f;
  int rgb[3] = {};
  scene.GetFogRange(&start, &end);
  scene.GetFogDensity(&density);
  scene.GetFogColor(&rgb[0], &rgb[1], &rgb[2]);
  EXPECT_FLOAT_EQ(start, 800.0f);
  EXPECT_FLOAT_EQ(end, 3600.0f);
  EXPECT_NEAR(density, 0.001f, 1e-7f);
  EXPECT_EQ(rgb[0], 180);
  EXPECT_EQ(rgb[2], 200);
  EXPECT_FLOAT_EQ(weather_.GetSunLight(), 1.0f);

  Start(5);  // conditions 0.97: rain 0.9, wetness 0.9, clouds 1
  context_.RunUntil(weather_, 4.0);
  // The fog follows the mean of rain and wetness, here 0.9. The start becomes 800 - 795 * 0.9 =
  // 84.5, the end 3600 - 3450 * 0.9 = 495 and the density 0.0091.
  const float m = (0.9f + 0.9f) / 2.0f;
  scene.GetFogRange(&start, &end);
  scene.GetFogDensity(&density);
  scene.GetFogColor(&rgb[0], &rgb[1], &rgb[2]);
  EXPECT_NEAR(start, 800.0f + (5.0f - 800.0f) * m, 0.05f);
  EXPECT_NEAR(end, 3600.0f + (150.0f - 3600.0f) * m, 0.05f);
  EXPECT_NEAR(density, 0.001f + (0.01f - 0.001f) * m, 1e-6f);
  EXPECT_NEAR(rgb[0], 128, 1);  // grey by the full cloud cover
  EXPECT_NEAR(rgb[2], 128, 1);
  // Half the light goes with the full clouds and 0.9 of the other half with the rain, leaving
  // 0.05. The scene's SUN light must carry the same number.
  EXPECT_NEAR(weather_.GetSunLight(), 0.5f - 0.5f * 0.9f, 1e-4f);
  float intensity = 0.0f;
  sun->GetIntensity(1, &intensity);
  EXPECT_NEAR(intensity, weather_.GetSunLight(), 1e-6f);

  // A flash brightens the next frame with "Special FX" above 1, and is used up.
  context_.settings.specialFx = 2;
  weather_.SetPendingFlash(1.0f);
  context_.RunUntil(weather_, 4.1);
  EXPECT_FLOAT_EQ(weather_.GetSunLight(), 1.0f);
  EXPECT_FLOAT_EQ(weather_.GetPendingFlash(), 0.0f);
  // One frame after the flash the light is back at 0.05, so the flash lasted a single frame.
  context_.RunUntil(weather_, 4.2);
  EXPECT_NEAR(weather_.GetSunLight(), 0.05f, 1e-4f);
}

// Codes 6 and 22 change to 7 and 23 on a wet track and back on a dry one, while 28 and 5 have no
// wet partner and stay. One table is used for both directions, so the second call also proves that
// the first can be undone.
TEST(WeatherTerrain, WetTrackSwapsTheDryAndWetSoundCodes) {
  TerrainMaterialTable table;
  TerrainMaterial road, grass;
  road.soundCodes[0] = 6;
  road.soundCodes[1] = 22;
  road.soundCodes[2] = 28;
  grass.soundCodes[0] = 5;
  table.Add(road);
  table.Add(grass);
  SwapTerrainSounds(table, true);
  EXPECT_EQ(table.GetMaterial(0)->soundCodes[0], 7);
  EXPECT_EQ(table.GetMaterial(0)->soundCodes[1], 23);
  EXPECT_EQ(table.GetMaterial(0)->soundCodes[2], 28);
  EXPECT_EQ(table.GetMaterial(1)->soundCodes[0], 5);
  SwapTerrainSounds(table, false);
  EXPECT_EQ(table.GetMaterial(0)->soundCodes[0], 6);
  EXPECT_EQ(table.GetMaterial(0)->soundCodes[1], 22);
}

TEST_F(WeatherManager, CloudNamesFromPeers) {
  struct Case {
    std::vector<uint8_t> payload;
    const char* fair;
    const char* rain;
  };
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  const std::string longName = "CLOUDS" + std::string(40, 'X');
  // The lengths are given because a plain literal would end at its first zero byte. The cases are
  // two good names, a first name with the wrong beginning (dropped, the second still taken), a
  // first name that is too long (cut, the second still found after its zero) and a text without a
  // terminator (nothing taken).
  const Case cases[] = {
      {bytes(std::string("CLOUDS2A.TGA\0CLOUDR1\0", 21)), "CLOUDS2A.TGA", "CLOUDR1"},
      {bytes(std::string("SKY\0CLOUDR7\0", 12)), "", "CLOUDR7"},
      {bytes(longName + std::string("\0CLOUDR1\0", 9)), "CLOUDSXXXXXXXXXXXXXXXXXXXXXXXXX", "CLOUDR1"},
      {bytes("CLOUDS1"), "", ""},
  };
  for (const Case& c : cases) {
    // Emptied first, so that a refused name reads as empty and not as the name of the case before.
    weather_.SetCloudNames("", "");
    weather_.ReceiveCloudNames(c.payload.data(), static_cast<int>(c.payload.size()), context_.session);
    EXPECT_STREQ(weather_.GetCloudName(0), c.fair);
    EXPECT_STREQ(weather_.GetCloudName(1), c.rain);
  }
  // Session 5 is not the context's session 7, so the names are held back and noted for session 5.
  const std::vector<uint8_t> other = bytes(std::string("CLOUDS1\0CLOUDR1\0", 16));
  weather_.ReceiveCloudNames(other.data(), static_cast<int>(other.size()), 5);
  EXPECT_EQ(weather_.GetPendingCloudSession(), 5);
}

// Passes every texture load on to the engine's loader and notes the file and the frame.
class NotingTextureLoader : public StageTextureLoader {
 public:
  // inner_ takes the current loader before this object replaces it, and the destructor puts it
  // back, so an object of this class must not outlive the loader it wraps.
  NotingTextureLoader() : inner_(GetStageTextureLoader()) { SetStageTextureLoader(this); }
  ~NotingTextureLoader() override { SetStageTextureLoader(inner_); }
  int LoadFrame(const std::string& fileName, StageFrame& frame) override {
    // Copied before the call, since the loader gets the frame by reference and is free to change
    // it.
    const std::string target = frame.name;
    const int result = inner_->LoadFrame(fileName, frame);
    loads.push_back(target + "<" + fileName + (result == 0 ? "" : " failed"));
    return result;
  }
  int CreateBlankFrame(StageFrame& frame, int width, int height) override {
    return inner_->CreateBlankFrame(frame, width, height);
  }
  std::vector<std::string> loads;

 private:
  StageTextureLoader* inner_;
};

// The demo oval on the recording device: the deciding machine draws its cloud families from
// the tracks' archive, loads them over the scene's cloud textures and sends the names at its
// first step; a client loads the names it receives at once for its own session, and a later
// session's names when that session starts.
TEST(WeatherClouds, DrawnFromTheArchiveSentAndLoadedByAClient) {
  const std::string oval = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn";
  VehicleGraphicsDemoScene demo(nullptr, false, 640, 480, oval.c_str());
  ASSERT_TRUE(demo.ok);
  // Created after the demo scene, so that loads made while building the scene are not noted and
  // the lists below hold the cloud textures alone.
  NotingTextureLoader loader;

  RecordingWeatherContext hostContext;
  hostContext.scene = demo.scene;
  Weather host;
  host.SetContext(&hostContext);
  host.Restart();
  const std::string fair = host.GetCloudName(0), rain = host.GetCloudName(1);
  ASSERT_EQ(fair.rfind("CLOUDS", 0), 0u) << fair;
  ASSERT_EQ(rain.rfind("CLOUDR", 0), 0u) << rain;
  const auto loaded = [&](const std::string& name) {
    return std::vector<std::string>{"PCCLOUDSA.TGA<" + weather::CloudTextureName(fair, 'A'),
                                     "PCCLOUDRA.TGA<" + weather::CloudTextureName(name, 'A')};
  };
  EXPECT_EQ(loader.loads, loaded(rain));
  // Restart draws and loads the names but doesn't send them; the single frame that follows does,
  // and later frames don't send them again.
  EXPECT_TRUE(hostContext.cloudNames.empty());
  hostContext.RunUntil(host, 0.1);
  ASSERT_EQ(hostContext.cloudNames, std::vector<std::string>{fair + "|" + rain});
  hostContext.RunUntil(host, 3.0);
  EXPECT_EQ(hostContext.cloudNames.size(), 1u);

  // The names travel as two terminated strings.
  std::vector<uint8_t> payload(fair.begin(), fair.end());
  payload.push_back(0);
  payload.insert(payload.end(), rain.begin(), rain.end());
  payload.push_back(0);
  RecordingWeatherContext clientContext;
  clientContext.scene = demo.scene;
  clientContext.simulating = false;
  Weather client;
  client.SetContext(&clientContext);
  client.Restart();
  // Emptied after the client's own Restart, so that what is noted next comes from the received
  // names alone.
  loader.loads.clear();
  client.ReceiveCloudNames(payload.data(), static_cast<int>(payload.size()), clientContext.session);
  EXPECT_EQ(loader.loads, loaded(rain));
  EXPECT_STREQ(client.GetCloudName(0), fair.c_str());
  EXPECT_STREQ(client.GetCloudName(1), rain.c_str());

  // Names chosen for qualifying wait until qualifying starts on the client.
  loader.loads.clear();
  // rain[6] is the character after "CLOUDR". Taking 2 when it is 1, and 1 otherwise, gives a name
  // that differs from the one already loaded.
  const std::string other = rain[6] == '1' ? "CLOUDR2A.TGA" : "CLOUDR1A.TGA";
  std::vector<uint8_t> next(fair.begin(), fair.end());
  next.push_back(0);
  next.insert(next.end(), other.begin(), other.end());
  next.push_back(0);
  client.ReceiveCloudNames(next.data(), static_cast<int>(next.size()), weather::kQualifying);
  EXPECT_TRUE(loader.loads.empty());
  clientContext.session = weather::kQualifying;
  client.Restart();
  EXPECT_EQ(loader.loads, loaded(other));
  EXPECT_EQ(client.GetPendingCloudSession(), -1);
}

}  // namespace
