// The weather model: conditions, categories, value words, calendar, forecast generation, the
// simulation step and wetness table, weather blocks and the weather file, lightning and the
// packed record.
#include "presentation/weather_forecast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/util/record_tree.h"
#include "presentation/tests/error_capture.h"
#include "shell/random.h"

namespace {

using namespace weather;

// Exercises the weather model from its small conversions up to whole forecasts. One conditions
// number from 0 to 1 drives most of it: it becomes cloud and rain, which set the wetness and, when
// high enough, lightning. Forecasts come either from a climate and a random generator or from
// blocks of text, and a cursor then feeds them to the simulation step. Wherever chance is
// involved, the generator is seeded from a constant tick count instead of the clock, so a given
// seed repeats its draws and a failure can be reproduced.
class FixedSource : public RandomSource {
 public:
  explicit FixedSource(uint32_t tick = 4242) : tick_(tick) {}
  uint32_t TickCount() override { return tick_; }
  // The second reading is derived from the tick too, so a different tick changes both time
  // readings and an equal tick repeats both.
  uint64_t TimeStampCounter() override { return 0x2468ACE0ull + tick_; }

 private:
  uint32_t tick_;
};

// A generator seeded from fixed time readings.
class SeededRandom {
 public:
  // The source must be set before Seed, which would otherwise not take its readings from it. The
  // generator is given the address of a member of this object; source_ is declared before random_,
  // so it is built first and destroyed last.
  explicit SeededRandom(uint32_t tick = 4242) : source_(tick) {
    random_.SetSource(&source_);
    random_.Seed();
  }
  Random& Get() { return random_; }

 private:
  FixedSource source_;
  Random random_;
};

// The expected values follow two ramps: cloud grows from 0 at 0.6 to 1 at 0.65, and rain from 0 at
// 0.7 to 1 at 1.0. So 0.625 gives cloud 0.025 / 0.05 = 0.5, and 0.85 gives rain 0.15 / 0.3 = 0.5.
// Between 0.65 and 0.7 the sky is fully covered but dry, and 1.2 is held at full rain.
TEST(WeatherConditions, CloudAndRainFollowTheConditions) {
  struct Case {
    float conditions, cloud, rain;
  };
  const Case cases[] = {{0.6f, 0.0f, 0.0f},  {0.625f, 0.5f, 0.0f}, {0.65f, 1.0f, 0.0f}, {0.7f, 1.0f, 0.0f},
                        {0.85f, 1.0f, 0.5f}, {1.0f, 1.0f, 1.0f},   {1.2f, 1.0f, 1.0f},  {0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    // Both outputs start outside the valid range, so a value the function fails to write cannot
    // pass for a real 0.
    float cloud = -1.0f, rain = -1.0f;
    ConditionsToCloudAndRain(c.conditions, &cloud, &rain);
    EXPECT_NEAR(cloud, c.cloud, 1e-4f) << c.conditions;
    EXPECT_NEAR(rain, c.rain, 1e-4f) << c.conditions;
  }
}

// A border value belongs to the higher category: 0.7 is already rainy, 0.6999 still cloudy.
TEST(WeatherConditions, CategoriesAtTheirBorders) {
  struct Case {
    float conditions;
    int category;
  };
  const Case cases[] = {{0.0f, kFine},     {0.6164f, kFine},   {0.6165f, kCloudy}, {0.6999f, kCloudy},
                        {0.7f, kRainy},    {0.9024f, kRainy},  {0.9025f, kMonsoon}, {1.0f, kMonsoon}};
  for (const Case& c : cases) EXPECT_EQ(ConditionsCategory(c.conditions), c.category) << c.conditions;
  struct StateCase {
    float cloud, rain;
    int category;
  };
  // The borders by state are not those by conditions converted. Conditions of 0.9025 stand for
  // rain of 0.2025 / 0.3 = 0.675, while a state counts as a monsoon from rain 0.6 on.
  const StateCase states[] = {{0.0f, 0.0f, kFine}, {0.5f, 0.0f, kCloudy}, {1.0f, 0.0f, kCloudy},
                              {1.0f, 0.59f, kRainy}, {1.0f, 0.6f, kMonsoon}, {1.0f, 1.0f, kMonsoon}};
  for (const StateCase& s : states) EXPECT_EQ(StateCategory(s.cloud, s.rain), s.category) << s.cloud << " " << s.rain;
}

// Words match in either case and belong to their kind of key: "Dry" is a wetness but no condition,
// and "Rain" is no temperature. Numbers for conditions and wetness are percentages, with
// conditions held to 0 to 1 (150 gives 1.0), whereas temperatures are taken as plain degrees and
// may be negative. Trailing letters, as in "12abc", reject the whole text.
TEST(WeatherValues, WordsAndNumbersOfEveryKey) {
  struct Case {
    const char* key;
    const char* text;
    bool ok;
    float value;
  };
  const Case cases[] = {
      {"Conditions", "Best", true, 0.035f},     {"Conditions", "nice", true, 0.35f},
      {"Conditions", "CLEAR", true, 0.6f},      {"Conditions", "Overcast", true, 0.65f},
      {"Conditions", "Drizzle", true, 0.73f},   {"Conditions", "Rain", true, 0.85f},
      {"Conditions", "Monsoon", true, 0.97f},   {"Conditions", "42", true, 0.42f},
      {"Conditions", "150", true, 1.0f},        {"Conditions", "-5", true, 0.0f},
      {"Conditions", "Dry", false, 0.0f},       {"Conditions", "12abc", false, 0.0f},
      {"TrackWetness", "Dry", true, 0.0f},      {"OnPathWetness", "damp", true, 0.25f},
      {"OffPathWetness", "Wet", true, 0.5f},    {"TrackWetness", "Soaked", true, 0.75f},
      {"TrackWetness", "Monsoon", true, 1.0f},  {"OnPathWetness", "30", true, 0.3f},
      {"AmbientTemp", "Hot", true, 32.5f},      {"AmbientTemp", "warm", true, 26.25f},
      {"TrackTemp", "Medium", true, 20.0f},     {"TrackTemp", "Cool", true, 13.75f},
      {"AmbientTemp", "Cold", true, 7.5f},      {"AmbientTemp", "-3.5", true, -3.5f},
      {"AmbientTemp", "Rain", false, 0.0f},     {"Unknown", "10", false, 0.0f},
  };
  for (const Case& c : cases) {
    float v = -99.0f;
    EXPECT_EQ(ParseValue(c.key, c.text, &v), c.ok) << c.key << "=" << c.text;
    // The value is compared only after a successful parse; what a failed parse leaves in it is not
    // part of the contract checked here.
    if (c.ok) {
      EXPECT_NEAR(v, c.value, 1e-5f) << c.key << "=" << c.text;
    }
  }
}

TEST(WeatherCalendar, SessionStartsWithAndWithoutTheEarlierPracticeDays) {
  constexpr float kDay = 86400.0f, kHour = 3600.0f;
  const float expected[kSessionTypes] = {kDay + 12 * kHour,        2 * kDay + 11 * kHour, 2 * kDay + 13 * kHour,
                                         3 * kDay + 9 * kHour,     3 * kDay + 10.25f * kHour,
                                         3 * kDay + 13 * kHour,    4 * kDay + 9.5f * kHour, 4 * kDay + 14 * kHour,
                                         kDay + 12 * kHour};
  for (int s = 0; s < kSessionTypes; ++s) {
    EXPECT_FLOAT_EQ(SessionStartTime(s, false), expected[s]) << s;
    // Only sessions 1 and 2 move when the flag is set, by exactly one day. Session 1 goes from 2
    // days and 11 hours (212400 s) to 126000 s.
    const float earlier = (s == 1 || s == 2) ? kDay : 0.0f;
    EXPECT_FLOAT_EQ(SessionStartTime(s, true), expected[s] - earlier) << s;
  }
  EXPECT_TRUE(IsDelmirScene("TRACKS\\Delmir\\delmir.scn"));
  EXPECT_FALSE(IsDelmirScene("TRACKS\\OVAL\\OVAL.SCN"));
}

// Temperatures in the entry are Fahrenheit and come back in Celsius: 77 gives (77 - 32) * 5 / 9 =
// 25. Entry B goes past the limits, since 300 would be about 149 degrees and is held at 50, and
// its negative rain becomes 0. The empty entry C shows the defaults.
TEST(WeatherClimate, ReadsTheSeasonEntryWithClampsAndDefaults) {
  RecordTree tree;
  tree.LoadText(
      "A\n{\n  Track Type=Road Course\n  Average Day Temp=77\n  Average Rain=0.6\n}\n"
      "B\n{\n  Track Type=Oval\n  Average Day Temp=300\n  Average Rain=-1\n}\n"
      "C\n{\n}\n",
      "climate.gdb");
  const Climate a = ReadClimate(tree.Find("A"));
  EXPECT_TRUE(a.roadCourse);
  EXPECT_NEAR(a.averageTemp, 25.0f, 1e-4f);
  EXPECT_NEAR(a.averageRain, 0.6f, 1e-6f);
  const Climate b = ReadClimate(tree.Find("B"));
  EXPECT_FALSE(b.roadCourse);
  EXPECT_FLOAT_EQ(b.averageTemp, 50.0f);
  EXPECT_FLOAT_EQ(b.averageRain, 0.0f);
  const Climate c = ReadClimate(tree.Find("C"));
  EXPECT_FLOAT_EQ(c.averageTemp, 25.0f);
  EXPECT_FLOAT_EQ(c.averageRain, 0.35f);
  EXPECT_FALSE(ReadClimate(nullptr).roadCourse);
}

TEST(WeatherForecast, OvalStaysDryRoadCourseRainsAndSeedsRepeat) {
  Climate oval;
  oval.averageRain = 0.6f;
  Climate road = oval;
  road.roadCourse = true;
  for (uint32_t seed : {1u, 77u, 4242u}) {
    SeededRandom r(seed);
    // NAN as the last argument means that no fixed temperature is given, so the generator works
    // out its own; a real number there is used for every point, as the end of this test checks.
    const Forecast f = GenerateForecast(oval, 0.0f, kForecastEnd, r.Get(), NAN);
    ASSERT_GT(f.size(), 100u);
    // The last point lies beyond the requested end, so a time just before the end still has a
    // point on either side to interpolate between.
    EXPECT_GT(f.back().time, kForecastEnd);
    EXPECT_FLOAT_EQ(f.front().time, 0.0f);
    for (size_t i = 0; i < f.size(); ++i) {
      const ForecastPoint& p = f[i];
      EXPECT_GE(p.conditions, 0.402f);
      // An oval's conditions stay under 0.7, where rain begins. The gap checked next, between 0.6
      // and 0.65, is the stretch where the cloud cover would be only partial.
      EXPECT_LE(p.conditions, 0.699f);
      EXPECT_FALSE(p.conditions > 0.6f && p.conditions < 0.65f) << p.conditions;
      EXPECT_TRUE(std::isfinite(p.temperature));
      if (i == 0) continue;
      // The intervals keep their bases and limits: 400 +- 280 by day, 1200 +- 900 otherwise.
      const float step = p.time - f[i - 1].time;
      // Times of several days in float: a few hundredths of a second of rounding.
      constexpr float kRounding = 0.05f;
      EXPECT_GE(step, 120.0f - kRounding);
      EXPECT_LE(step, 2100.0f + kRounding);
      // The time of day of the earlier point decides which interval applies, because the step is
      // counted from there. The day runs from 8:00 (28800 s) to 16:00 (57600 s), giving steps of
      // 120 to 680 s; outside it they are 300 to 2100 s.
      const float tod = std::fmod(f[i - 1].time, 86400.0f);
      if (tod > 28800.0f && tod < 57600.0f) {
        EXPECT_LE(step, 680.0f + kRounding);
      } else {
        EXPECT_GE(step, 300.0f - kRounding);
      }
    }
  }
  int rainy = 0;
  SeededRandom rr(9);
  for (const ForecastPoint& p : GenerateForecast(road, 0.0f, kForecastEnd, rr.Get(), NAN)) rainy += p.conditions > 0.7f;
  EXPECT_GT(rainy, 0);

  // Two separate generators with the same seed must give identical forecasts. The floats are
  // compared exactly because both runs do the same arithmetic on the same draws.
  SeededRandom a(5), b(5);
  const Forecast fa = GenerateForecast(road, 3600.0f, 20000.0f, a.Get(), NAN);
  const Forecast fb = GenerateForecast(road, 3600.0f, 20000.0f, b.Get(), NAN);
  ASSERT_EQ(fa.size(), fb.size());
  for (size_t i = 0; i < fa.size(); ++i) {
    EXPECT_EQ(fa[i].time, fb[i].time);
    EXPECT_EQ(fa[i].conditions, fb[i].conditions);
    EXPECT_EQ(fa[i].temperature, fb[i].temperature);
  }
  SeededRandom c(5);
  for (const ForecastPoint& p : GenerateForecast(road, 0.0f, 10000.0f, c.Get(), 30.0f)) EXPECT_EQ(p.temperature, 30.0f);
}

TEST(WeatherStep, WetnessRisesToTheRainAtOnceAndNeverDriesBelowIt) {
  const Forecast rain = {{0.0f, 20.0f, 0.85f}};  // rain 0.5
  WeatherState s;
  s.onPathWetness = 0.1f;
  s.offPathWetness = 0.2f;
  ForecastCursor cursor;
  // Both wetness values start below the rain of 0.5, and a single step of one second lifts them
  // all the way to it, with no gradual rise.
  StepState(&s, rain, &cursor, 1.0f, 0.0f, 10);
  EXPECT_NEAR(s.rain, 0.5f, 1e-5f);
  EXPECT_NEAR(s.onPathWetness, 0.5f, 1e-5f);
  EXPECT_NEAR(s.offPathWetness, 0.5f, 1e-5f);
  s.onPathWetness = 0.52f;
  s.offPathWetness = 0.9f;
  // Over 10000 s in total the line, with only 0.02 to lose, comes to rest on the rain's level. The
  // off-line wetness starts at 0.9 and need only have fallen somewhat without passing below 0.5.
  for (int i = 0; i < 100; ++i) StepState(&s, rain, &cursor, 100.0f, 0.0f, 20);
  EXPECT_NEAR(s.onPathWetness, 0.5f, 1e-6f);
  EXPECT_GE(s.offPathWetness, 0.5f);
  EXPECT_LT(s.offPathWetness, 0.9f);

  // At 0 degrees 20 cars dry the line 21 times faster than the track alone.
  EXPECT_NEAR(DryingRate(0.0f, 20) / DryingRate(0.0f, 0), 21.0f, 1e-4f);
  const Forecast dry = {{0.0f, -10.0f, 0.35f}};
  WeatherState a, b;
  a.onPathWetness = b.onPathWetness = 0.9f;
  // Both tracks start well below freezing and, with air at -10, ease toward targets that are also
  // below 0. That keeps the comparison in the cold, where the ratio of 21 holds, although the cars
  // also warm the track a little.
  a.trackTemperature = b.trackTemperature = -20.0f;
  // Each state gets its own cursor, since a step moves the cursor along the forecast.
  ForecastCursor ca, cb;
  StepState(&a, dry, &ca, 10.0f, 0.0f, 20);
  StepState(&b, dry, &cb, 10.0f, 0.0f, 0);
  // Comparing the wetness lost, not the wetness left, gives the ratio of the drying rates, because
  // both runs have the same start and step length.
  EXPECT_NEAR((0.9f - a.onPathWetness) / (0.9f - b.onPathWetness), 21.0f, 0.01f);
  // The off-line wetness dries without the cars.
  EXPECT_NEAR(a.offPathWetness, b.offPathWetness, 1e-7f);
}

TEST(WeatherStep, ForecastInterpolationAndTrackTemperature) {
  const Forecast f = {{0.0f, 10.0f, 0.4f}, {100.0f, 20.0f, 0.8f}, {200.0f, 30.0f, 0.6f}};
  ForecastCursor cursor;
  float t = 0.0f, c = 0.0f;
  // Advance has to come before Sample, which interpolates from the point the cursor stands on. At
  // 50 s, halfway between the first two points, that gives 15 degrees and conditions of 0.6.
  cursor.Advance(f, 50.0f);
  ASSERT_TRUE(cursor.Sample(f, 50.0f, &t, &c));
  EXPECT_NEAR(t, 15.0f, 1e-5f);
  EXPECT_NEAR(c, 0.6f, 1e-5f);
  // Past the last point the cursor stops on it and its values are held. An empty forecast has
  // nothing to hold, so Sample returns false.
  cursor.Advance(f, 500.0f);
  EXPECT_EQ(cursor.current, 2u);
  ASSERT_TRUE(cursor.Sample(f, 500.0f, &t, &c));
  EXPECT_FLOAT_EQ(t, 30.0f);
  EXPECT_FALSE(ForecastCursor{}.Sample(Forecast{}, 0.0f, &t, &c));

  // The track temperature eases toward its target, or takes it after a long step.
  const Forecast dry = {{0.0f, 20.0f, 0.35f}};
  WeatherState s;
  s.trackTemperature = 20.0f;
  ForecastCursor k;
  // The target is the air temperature plus 2, plus 7 times the part of 1 that the conditions leave
  // (1 - 0.35), plus 0.1 for each car: 27.55 here. A step covers 0.002 of the gap per second, so
  // one second reaches about 20.015, and 500 s makes the share 1, which lands on the target.
  const float target = 20.0f + 2.0f + 7.0f * 0.65f + 0.1f * 10;
  StepState(&s, dry, &k, 1.0f, 0.0f, 10);
  EXPECT_NEAR(s.trackTemperature, 20.0f + (target - 20.0f) * 0.002f, 1e-4f);
  StepState(&s, dry, &k, 500.0f, 0.0f, 10);
  EXPECT_NEAR(s.trackTemperature, target, 1e-4f);
}

// Entry 3 holds the line's wetness and entry 15 the off-line wetness, with an even rise between
// them, so entry 9 is halfway. Entry 0 is slightly wetter than the line, by 5 % of the difference.
TEST(WeatherStep, WetnessTableAndInterpolation) {
  float table[kWetnessEntries];
  BuildWetnessTable(0.2f, 0.6f, table);
  EXPECT_NEAR(table[0], 0.2f + 0.4f * 0.05f, 1e-6f);
  EXPECT_NEAR(table[3], 0.2f, 1e-6f);
  EXPECT_NEAR(table[9], 0.4f, 1e-6f);
  EXPECT_NEAR(table[15], 0.6f, 1e-6f);
  struct Case {
    float x, expected;
  };
  // There are four entries to each unit of x: 1.1 falls at 4.4, which is entry 4 plus 0.4 of the
  // way to entry 5. Positions outside 0 to 3.75 take the nearest end entry.
  const Case cases[] = {{0.0f, table[0]},
                        {1.1f, table[4] + (table[5] - table[4]) * 0.4f},
                        {3.75f, table[15]},
                        {5.0f, table[15]},
                        {-1.0f, table[0]}};
  for (const Case& c : cases) EXPECT_NEAR(InterpolateWetnessTable(table, c.x), c.expected, 1e-5f) << c.x;
}

// A season entry's weather with blocks of several sessions and lengths.
class WeatherBlocks : public ::testing::Test {
 protected:
  // ASSERT_TRUE needs a function returning void, and a failure leaves only Load, not the test that
  // called it.
  void Load(const char* text) { ASSERT_TRUE(tree_.LoadText(text, "blocks.txt")); }
  const RecordNode* Root() { return tree_.Find("Weather"); }
  RecordTree tree_;
};

TEST_F(WeatherBlocks, TheShortestBlockAtLeastTheSessionLengthIsChosen) {
  Load(
      "Weather\n{\n Race\n {\n  Conditions=Clear\n }\n Race=25\n {\n  Conditions=Rain\n }\n"
      " Race=50\n {\n  Conditions=Overcast\n }\n}\n");
  struct Case {
    float factor, conditions;
  };
  // The race-length factor is the full race over this one: 4 is a quarter race (25 %).
  const Case cases[] = {{1.0f, 0.6f}, {2.0f, 0.65f}, {3.0f, 0.65f}, {4.0f, 0.85f},
                        {10.0f, 0.85f}, {0.5f, 0.6f}, {0.0f, 0.6f}};
  // The wanted length is 100 / factor percent, and a plain "Race" block counts as the full race. A
  // factor of 3 wants 33 %, so the 25 block is too short and the 50 block is taken; 10 wants 10 %
  // and gets the 25 block. Factors of 0.5 and 0 end up with the full-race block.
  for (const Case& c : cases) {
    BlockResult r;
    ASSERT_EQ(ReadWeatherBlock(Root(), kRaceSession, c.factor, 92.0f, &r), 0);
    EXPECT_NEAR(r.forecast.front().conditions, c.conditions, 1e-6f) << c.factor;
  }
}

TEST_F(WeatherBlocks, CandidateSessionsInOrder) {
  // Each block has its own conditions figure, so the value read back tells which block was chosen.
  Load(
      "Weather\n{\n Practice1\n {\n  Conditions=10\n }\n Qualify\n {\n  Conditions=20\n }\n"
      " Race\n {\n  Conditions=30\n }\n Warmup\n}\n");
  struct Case {
    int session;
    float conditions;
  };
  // Practice 2 tries 1 first; 3 and 4 try qualifying first; warm-up tries the race; testing
  // goes straight to the race; a name without a block does not count.
  const Case cases[] = {{1, 0.1f}, {2, 0.1f}, {3, 0.2f}, {4, 0.2f}, {5, 0.2f},
                        {6, 0.3f}, {7, 0.3f}, {0, 0.3f}, {8, 0.3f}};
  for (const Case& c : cases) {
    BlockResult r;
    ASSERT_EQ(ReadWeatherBlock(Root(), c.session, 1.0f, 92.0f, &r), 0) << c.session;
    EXPECT_NEAR(r.forecast.front().conditions, c.conditions, 1e-6f) << c.session;
  }
  // With only a qualifying block, warm-up moves on from the absent race block and still succeeds.
  // Session 0 does not consider qualifying, so it gets -1, as does a null node.
  RecordTree none;
  none.LoadText("Weather\n{\n Qualify\n {\n  Conditions=20\n }\n}\n", "none.txt");
  BlockResult r;
  EXPECT_EQ(ReadWeatherBlock(none.Find("Weather"), 6, 1.0f, 92.0f, &r), 0);
  EXPECT_EQ(ReadWeatherBlock(none.Find("Weather"), 0, 1.0f, 92.0f, &r), -1);
  EXPECT_EQ(ReadWeatherBlock(nullptr, 7, 1.0f, 92.0f, &r), -1);
}

TEST_F(WeatherBlocks, StateDefaultsAndMinuteAndLapPoints) {
  // The points are out of time order on purpose. Minute 2 changes only the conditions, Lap 3
  // copies it and sets 5 degrees, and Minute 1, read last, copies Lap 3 and so keeps its rain
  // although it sorts first. Laps become seconds through the lap time: 3 * 100 = 300.
  Load(
      "Weather\n{\n Race\n {\n  Conditions=Nice\n  TrackWetness=Damp\n  OnPathWetness=Wet\n"
      "  AmbientTemp=Cool\n  Minute=2\n  {\n   Conditions=Rain\n  }\n  Lap=3\n  {\n   AmbientTemp=5\n  }\n"
      "  Minute=1\n  {\n   AmbientTemp=Hot\n  }\n }\n Qualify\n {\n  OffPathWetness=10\n  OnPathWetness=40\n"
      "  AmbientTemp=20\n  TrackTemp=35\n }\n}\n");
  BlockResult r;
  ASSERT_EQ(ReadWeatherBlock(Root(), kRaceSession, 1.0f, 100.0f, &r), 0);
  // TrackWetness sets both values to 0.25, and OnPathWetness then overrides the line's with 0.5.
  EXPECT_NEAR(r.state.onPathWetness, 0.5f, 1e-6f);
  EXPECT_NEAR(r.state.offPathWetness, 0.5f, 1e-6f);  // raised to the line's
  EXPECT_NEAR(r.state.airTemperature, 13.75f, 1e-5f);
  // Without a TrackTemp the track starts 2 degrees above the air: 13.75 + 2.
  EXPECT_NEAR(r.state.trackTemperature, 15.75f, 1e-5f);
  ASSERT_EQ(r.forecast.size(), 4u);
  // Sorted by time; each point starts as a copy of the one before it in the block.
  EXPECT_FLOAT_EQ(r.forecast[1].time, 60.0f);
  EXPECT_FLOAT_EQ(r.forecast[1].temperature, 32.5f);
  EXPECT_FLOAT_EQ(r.forecast[2].time, 120.0f);
  EXPECT_FLOAT_EQ(r.forecast[2].conditions, 0.85f);
  EXPECT_FLOAT_EQ(r.forecast[3].time, 300.0f);
  EXPECT_FLOAT_EQ(r.forecast[3].temperature, 5.0f);
  EXPECT_FLOAT_EQ(r.forecast[3].conditions, 0.85f);

  ASSERT_EQ(ReadWeatherBlock(Root(), kQualifying, 1.0f, 100.0f, &r), 0);
  // The block asks for 10 % off the line but 40 % on it; off-line wetness may not start below the
  // line's, so it becomes 0.4.
  EXPECT_NEAR(r.state.offPathWetness, 0.4f, 1e-6f);
  EXPECT_NEAR(r.state.trackTemperature, 35.0f, 1e-6f);
  EXPECT_NEAR(r.forecast.front().conditions, 0.35f, 1e-6f);

  // A plausible lap time passes through unchanged, while one that is too short or too long is
  // replaced by the default.
  EXPECT_FLOAT_EQ(LapTimeFor(50.0f), 50.0f);
  EXPECT_FLOAT_EQ(LapTimeFor(15.0f), kDefaultLapTime);
  EXPECT_FLOAT_EQ(LapTimeFor(2000.0f), kDefaultLapTime);
}

TEST(WeatherFile, WrittenThenReadGivesTheSameForecast) {
  Climate road;
  road.roadCourse = true;
  road.averageRain = 0.5f;
  SeededRandom r(31);
  const Forecast week = GenerateForecast(road, 0.0f, kForecastEnd, r.Get(), NAN);
  // The process id in the folder name keeps test runs going on at the same time from writing to
  // each other's file.
  const auto dir = std::filesystem::temp_directory_path() / ("vortrek_weather_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "weather.txt").string();
  ASSERT_TRUE(WriteWeatherFile(path.c_str(), week, false));
  RecordTree file;
  ASSERT_TRUE(file.Load(path.c_str()));
  const RecordNode* root = file.Find("Weather");
  ASSERT_NE(root, nullptr);
  // Every session has its own block in the file, so none of the reads below falls back on another
  // session's.
  EXPECT_EQ(root->CountChildren(), kSessionTypes);
  for (int s = 0; s < kSessionTypes; ++s) {
    BlockResult block;
    ASSERT_EQ(ReadWeatherBlock(root, s, 1.0f, 92.0f, &block), 0);
    const float start = SessionStartTime(s, false);
    // Every forecast point of the session's next 150 minutes comes back within two decimals.
    size_t k = 1;
    for (const ForecastPoint& p : week) {
      // A point exactly at the start is skipped because the block's first point, checked
      // separately below, stands for that moment; k therefore begins at 1.
      if (p.time <= start || p.time > start + 9000.0f) continue;
      ASSERT_LT(k, block.forecast.size());
      // The tolerances come from the two decimals: 0.01 minute is 0.6 s, 0.01 % of conditions
      // rounds by at most 0.00005, and 0.01 degree by at most 0.005.
      EXPECT_NEAR(block.forecast[k].time, p.time - start, 0.6f);
      EXPECT_NEAR(block.forecast[k].conditions, p.conditions, 0.00006f);
      EXPECT_NEAR(block.forecast[k].temperature, p.temperature, 0.006f);
      ++k;
    }
    // Equal counts show that the block holds no points beyond those of the window.
    EXPECT_EQ(k, block.forecast.size());
    ForecastCursor cursor;
    // The start seldom falls on a forecast point, so the block's first point must equal the week's
    // forecast interpolated at that time.
    cursor.Advance(week, start);
    float t = 0.0f, c = 0.0f;
    cursor.Sample(week, start, &t, &c);
    EXPECT_NEAR(block.forecast[0].conditions, c, 0.00006f);
  }
  std::filesystem::remove_all(dir);

  // The capture has to exist before the failing write, so that the message is caught when it is
  // reported.
  ErrorCapture errors;
  EXPECT_FALSE(WriteWeatherFile("/nonexistent-folder/weather.txt", week, false));
  EXPECT_NE(errors.Text().find("Could not write to file /nonexistent-folder/weather.txt"), std::string::npos);
}

TEST(WeatherLightning, StormsPostInTimeOrderOnlyInTheRain) {
  const Forecast storm = {{0.0f, 20.0f, 1.0f}};
  SeededRandom r(3);
  const auto list = BuildLightningList(storm, 1.0f, r.Get(), 1.0f, 1.0f);
  ASSERT_FALSE(list.empty());
  int flashes = 0, claps = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) {
      EXPECT_LE(list[i - 1].time, list[i].time);
    }
    EXPECT_GT(list[i].intensity, 0.0f);
    EXPECT_LE(list[i].intensity, 1.0f);
    (list[i].kind == kFlash ? flashes : claps)++;
  }
  EXPECT_GT(flashes, 0);
  EXPECT_GT(claps, 0);
  // A clap comes after the flash of its strike (0 to 2 s after it at this range); a strike
  // may rarely lose its flash to the flash's own chance.
  int clapsAfterFlash = 0;
  for (const LightningEvent& e : list) {
    if (e.kind != kThunder) continue;
    bool flashBefore = false;
    // Any flash within the two seconds counts, whichever strike it belongs to, and one at the very
    // same time does too.
    for (const LightningEvent& f : list) flashBefore |= f.kind == kFlash && f.time <= e.time && e.time - f.time <= 2.0f;
    clapsAfterFlash += flashBefore;
  }
  // At least 95 % of the claps need such a flash, written as products to stay in whole numbers: 40
  // claps need 38.
  EXPECT_GE(clapsAfterFlash * 100, claps * 95);

  SeededRandom q(3);
  // With the fourth argument at 0 no flashes are made, yet thunder may still be.
  for (const LightningEvent& e : BuildLightningList(storm, 1.0f, q.Get(), 0.0f, 1.0f)) EXPECT_EQ(e.kind, kThunder);
  SeededRandom d(3);
  // Conditions of 0.69 lie just under the 0.7 where rain begins, so no storm forms however the
  // draws fall.
  EXPECT_TRUE(BuildLightningList({{0.0f, 20.0f, 0.69f}}, 1.0f, d.Get(), 1.0f, 1.0f).empty());
  EXPECT_TRUE(BuildLightningList({}, 1.0f, d.Get(), 1.0f, 1.0f).empty());
}

TEST(WeatherRecord, PackThenUnpackRoundTrips) {
  // The fields are cloud, rain, wetness on and off the line, air and track temperature. The last
  // case takes the temperatures near the limits of a signed 16-bit count of 1/128 degrees: 255 *
  // 128 = 32640, under 32767.
  const WeatherState cases[] = {
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {1.0f, 0.5f, 0.123f, 0.987f, 21.37f, -4.2f},
      {0.3f, 1.0f, 1.0f, 1.0f, 255.0f, -255.0f},
  };
  for (const WeatherState& s : cases) {
    uint8_t bytes[kRecordSize];
    PackRecord(s, bytes);
    WeatherState back;
    UnpackRecord(bytes, &back);
    EXPECT_NEAR(back.cloud, s.cloud, 1.0f / 65535);
    EXPECT_NEAR(back.rain, s.rain, 1.0f / 65535);
    EXPECT_NEAR(back.onPathWetness, s.onPathWetness, 1.0f / 65535);
    EXPECT_NEAR(back.offPathWetness, s.offPathWetness, 1.0f / 65535);
    EXPECT_NEAR(back.airTemperature, s.airTemperature, 1.0f / 128);
    EXPECT_NEAR(back.trackTemperature, s.trackTemperature, 1.0f / 128);
  }
  // Little-endian fields.
  uint8_t bytes[kRecordSize];
  // Full cloud is 65535, hence FF FF. One degree is 128, stored as 80 00 at byte 8, and minus one
  // is -128, or 0xFF80, stored as 80 FF at byte 10.
  PackRecord({1.0f, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f}, bytes);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[8], 0x80);
  EXPECT_EQ(bytes[9], 0x00);
  EXPECT_EQ(bytes[10], 0x80);
  EXPECT_EQ(bytes[11], 0xFF);
}

}  // namespace

namespace {

// The demo oval's season entry: its climate and the two race blocks "Weather" 1 reads.
TEST(WeatherDemo, TheOvalsSeasonEntryTurnsFromClearToRain) {
  RecordTree tree;
  ASSERT_TRUE(tree.Load(VORTREK_DEMO_PATH("/Tracks/Oval/Oval.gdb")));
  const RecordNode* oval = tree.Find("Oval");
  ASSERT_NE(oval, nullptr);
  const Climate climate = ReadClimate(oval);
  EXPECT_FALSE(climate.roadCourse);
  // Adding 40, scaling by 5/9 and taking 40 off again is the usual Fahrenheit conversion in
  // another form; 78 gives about 25.56 degrees.
  EXPECT_NEAR(climate.averageTemp, (78.0f + 40.0f) * 5.0f / 9.0f - 40.0f, 1e-4f);
  EXPECT_NEAR(climate.averageRain, 0.2f, 1e-6f);
  const RecordNode* root = oval->FindChild("Weather");
  BlockResult full, quarter;
  ASSERT_EQ(ReadWeatherBlock(root, kRaceSession, 1.0f, 30.0f, &full), 0);
  ASSERT_EQ(full.forecast.size(), 2u);
  EXPECT_EQ(ConditionsCategory(full.forecast[0].conditions), kFine);
  EXPECT_FLOAT_EQ(full.forecast[1].time, 120.0f);
  EXPECT_EQ(ConditionsCategory(full.forecast[1].conditions), kRainy);
  // A factor of 4 asks for a quarter race and picks the other block, which begins cloudy and has
  // its next point after one minute instead of two.
  ASSERT_EQ(ReadWeatherBlock(root, kRaceSession, 4.0f, 30.0f, &quarter), 0);
  EXPECT_EQ(ConditionsCategory(quarter.forecast[0].conditions), kCloudy);
  EXPECT_FLOAT_EQ(quarter.forecast[1].time, 60.0f);
  // Qualifying has no block of its own and takes the race's.
  BlockResult qualifying;
  ASSERT_EQ(ReadWeatherBlock(root, kQualifying, 1.0f, 30.0f, &qualifying), 0);
  EXPECT_EQ(qualifying.forecast.size(), 2u);
}

}  // namespace
