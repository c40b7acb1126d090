// The drivers' ratings: defaults with their spread, the driver's record, the realism and
// strength scaling, the effective pace by track type and session, the season's scripted
// failures, the season race's values, and the draws coming only from the simulation stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "ai/ai_db.h"
#include "ai/driver.h"
#include "ai/track_info.h"
#include "engine/util/record_tree.h"
#include "player/plrfile.h"
#include "race/steward.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/random.h"
#include "vehicles/scene_list.h"
#include "tools/lib/demo_drivers.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Time readings from a counter, so a generator seeded on it always draws the same values.
class CountingSource : public RandomSource {
 public:
  // Both readings step the one counter, so a value depends on how many readings of either kind
  // came before: the first call returns 7919 here or 104729 below. The product is 64 bits wide and
  // the cast keeps its low 32.
  uint32_t TickCount() override { return static_cast<uint32_t>(++calls_ * 7919u); }
  uint64_t TimeStampCounter() override { return ++calls_ * 104729u; }

 private:
  uint64_t calls_ = 0;
};

// Each call uses up one draw of the twin, so the expectations must call it in the order in which
// LoadRatings draws. With base 0.7 a draw of 1 gives 0.75; results outside 0 to 1 are clamped.
float Spread(Random& twin, float base) { return std::clamp(base + 0.05f * twin.NextGaussian(), 0.0f, 1.0f); }

// Predicts random ratings without fixing their numbers: the simulation stream and a twin generator
// are seeded from equal but separate counters, so the twin repeats draw for draw what LoadRatings
// takes. A test stays in step only if it accounts for every draw, including those whose values are
// later replaced.
class DriverRatingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seeding reads the source, so the source has to be set first, here and for the twin.
    GetSimulationRandom().SetSource(&source_);
    GetSimulationRandom().Seed();
    twin_.SetSource(&twinSource_);
    twin_.Seed();
    GetGameDatabase().Clear();
    GetGame().SetSession(kPractice);
    GetTrackInfo().SetTrackType(TrackInfo::kSpeedway);
    AIDatabase& db = GetAIDatabase();
    db.aiRange = 0.1f;
    db.skill = 1.0f;
    PlayerFile& p = GetPlayerFile();
    p.game.settingsType.Set(1);
    p.game.aiRealism.Set(0.5f);
    p.game.aiDriverStrength.Set(100);
    p.mechanicalFailures.failureRate[1].Set(2);
    GetSteward().SetRaceLengthFactor(1.0f);
  }
  void TearDown() override {
    // The stream is global and outlives the fixture, while source_ is a member of it; without this
    // the stream would keep a pointer to a destroyed object.
    GetSimulationRandom().SetSource(nullptr);
    GetGameDatabase().Clear();
    GetPlayerFile().game.settingsType.Reset();
    GetPlayerFile().game.aiRealism.Reset();
    GetPlayerFile().game.aiDriverStrength.Reset();
    GetPlayerFile().mechanicalFailures.failureRate[1].Reset();
    GetSteward().SetRaceLengthFactor(1.0f);
    GetTrackInfo().SetTrackType(TrackInfo::kSpeedway);
  }
  // A fatal assertion leaves only this helper, so after a failed load the test body still runs on.
  void Load(const std::string& text) { ASSERT_TRUE(GetGameDatabase().LoadText(text.c_str(), "test.rcd")); }
  // The eight default draws the twin makes for a car that is not the pace car.
  void SkipDefaults() {
    // The defaults are drawn before the record is read, so they use up the stream even where the
    // record then replaces them.
    for (int i = 0; i < 8; ++i) twin_.NextGaussian();
  }

  static constexpr int kPractice = 1;
  static constexpr int kRace = 7;
  // Two sources, because a shared one would be advanced by both generators and their seeds would
  // differ.
  CountingSource source_, twinSource_;
  Random twin_;
};

TEST_F(DriverRatingsTest, DefaultsWithoutARecordAndThePaceCar) {
  VehicleSlot car;
  car.SetDriverName("Nobody Known");
  car.LoadRatings();
  // The order of these eight checks is the order of the draws; swapping two lines would compare a
  // rating with another one's draw.
  EXPECT_FLOAT_EQ(car.speedRating, Spread(twin_, 0.7f));
  EXPECT_FLOAT_EQ(car.concentration, Spread(twin_, 0.7f));
  EXPECT_FLOAT_EQ(car.fitness, Spread(twin_, 0.7f));
  // The cap of 0.9 comes after the clamp: a draw of 8 would give 1.0 and then 0.9.
  EXPECT_FLOAT_EQ(car.aggression, std::min(Spread(twin_, 0.6f), 0.9f));
  EXPECT_FLOAT_EQ(car.intimidation, Spread(twin_, 0.7f));
  EXPECT_FLOAT_EQ(car.status, Spread(twin_, 0.7f));
  EXPECT_FLOAT_EQ(car.courtesy, Spread(twin_, 0.7f));
  EXPECT_FLOAT_EQ(car.completedLaps, Spread(twin_, 0.8f));
  EXPECT_FLOAT_EQ(car.experience[0], (22.0f - 0.67f) / 22.0f);
  EXPECT_FLOAT_EQ(car.experience[1], 21.0f / 22.0f);
  EXPECT_FLOAT_EQ(car.followDistance, 8.0f);  // no record: the aggression lowers nothing
  EXPECT_EQ(car.powerFactor, 1.0f);
  EXPECT_EQ(car.offsets[0], -0.01f);
  // -1 stands for no scripted failure of that kind; the loop includes kStallDNS itself.
  for (int kind = 0; kind <= Driver::kStallDNS; ++kind) EXPECT_EQ(car.GetScriptedFailureLap(kind), -1);

  VehicleSlot pace;
  // The flag must be set before LoadRatings, which then gives full ratings with no spread at all.
  pace.SetPaceCarFlag(1);
  pace.LoadRatings();
  for (float r : {pace.speedRating, pace.concentration, pace.fitness, pace.aggression, pace.intimidation,
                  pace.status, pace.courtesy, pace.completedLaps})
    EXPECT_EQ(r, 1.0f);
}

TEST_F(DriverRatingsTest, TheRecordsValuesWithTheirSpread) {
  // Ratings are written in percent, so Aggression=60 becomes a base of 0.6. The unreadable
  // Concentration takes no draw of its own, which the twin's sequence below relies on.
  Load("Ann Driver\n{\n  Speed=100\n  Concentration=nan\n  Aggression=60\n  Courtesy=40\n"
       "  Crash=5\n  CompletedLaps%=95\n}\n");
  VehicleSlot car;
  car.SetDriverName("Ann Driver");
  car.LoadRatings();
  SkipDefaults();
  // SkipDefaults has thrown the default draws away, so a fresh generator on a fresh counter
  // repeats them: the first belongs to the speed, the second to the concentration.
  const float concentration = [&] {  // the default draw stands: "nan" is no number
    Random replay;
    CountingSource s;
    replay.SetSource(&s);
    replay.Seed();
    replay.NextGaussian();
    return Spread(replay, 0.7f);
  }();
  const float g = twin_.NextGaussian();  // "Speed"
  EXPECT_FLOAT_EQ(car.speedRating, std::clamp(1.0f + 0.05f * g, 0.0f, 1.0f));
  // Speed=100 is already at the upper limit: a draw of -1 gives 0.95, while zero or any positive
  // draw is clamped to exactly 1.
  if (g >= 0.0f) {
    EXPECT_EQ(car.speedRating, 1.0f);
  }
  EXPECT_FLOAT_EQ(car.concentration, concentration);
  // The courtesy is drawn before the aggression, although the record's text lists them the other
  // way round.
  EXPECT_FLOAT_EQ(car.courtesy, Spread(twin_, 0.4f));
  // The spread value is scaled by 0.95 and then by (realism + 1) / 2, with the realism of 0.5 from
  // SetUp.
  const float aggression = Spread(twin_, 0.6f) * 0.95f * (0.5f + 1.0f) * 0.5f;
  EXPECT_FLOAT_EQ(car.aggression, aggression);
  EXPECT_FLOAT_EQ(car.followDistance, 8.0f - aggression);
  // Crash and CompletedLaps% are taken as written, neither divided by 100 nor spread, hence the
  // exact comparisons.
  EXPECT_EQ(car.crash, 5.0f);
  EXPECT_EQ(car.completedLaps, 95.0f);
}

TEST_F(DriverRatingsTest, AggressionAtAZeroDrawAndRealism) {
  // 0.6 x 0.95 scaled by (0.5 + 1) / 2 is 0.4275; the follow distance 8 - 0.4275.
  const float zeroDraw = 0.6f * 0.95f * 0.75f;
  EXPECT_FLOAT_EQ(zeroDraw, 0.4275f);
  EXPECT_FLOAT_EQ(8.0f - zeroDraw, 7.5725f);
  // Realism 0 and a tiny aggression stop at the floor of 0.01.
  GetPlayerFile().game.aiRealism.Set(0.0f);
  Load("Calm One\n{\n  Aggression=0\n}\n");
  VehicleSlot car;
  car.SetDriverName("Calm One");
  car.LoadRatings();
  SkipDefaults();
  // With realism 0 the last factor is 0.5. A draw of 1 gives 0.05 x 0.95 x 0.5 = 0.02375, above
  // the floor; a negative draw is clamped to 0 and ends at 0.01.
  EXPECT_FLOAT_EQ(car.aggression, std::max(Spread(twin_, 0.0f) * 0.95f * 0.5f, 0.01f));
}

// The checks work from the speed rating the car actually got, so the twin is not needed. At a zero
// draw Speed=50 gives a pace of 1 - 0.5 x 0.1 = 0.95 before skill and session count.
TEST_F(DriverRatingsTest, EffectivePaceByTrackTypeSessionAndStrength) {
  Load("Pat Pace\n{\n  Speed=50\n}\n");
  struct Case {
    const char* name;
    int trackType, session;
    float skill;
    int strength;
    std::function<void(const Driver&)> check;
  };
  const Case cases[] = {
      {"speedway practice: e = 1 - (1 - speed) x range, times the skill", TrackInfo::kSpeedway, kPractice, 1.0f, 100,
       [](const Driver& d) {
         EXPECT_FLOAT_EQ(d.effectivePace, 1.0f - (1.0f - d.speedRating) * 0.1f);
         EXPECT_EQ(d.powerFactor, 1.0f);
         EXPECT_EQ(d.paceExcess, 0.0f);
       }},
      {"a fast skill is capped at 1.05 and the excess kept", TrackInfo::kSpeedway, kPractice, 1.2f, 100,
       [](const Driver& d) {
         // The speed decides which side of 1 this falls on: a rating of 0.5 gives 0.9975 and no
         // excess, 0.6 gives 1.008, so the pace stops at 1 and 0.008 is kept as excess.
         const float e = (1.0f - (1.0f - d.speedRating) * 0.1f) * 1.05f;
         EXPECT_FLOAT_EQ(d.paceExcess, std::max(e - 1.0f, 0.0f));
         EXPECT_FLOAT_EQ(d.effectivePace, std::min(e, 1.0f));
         EXPECT_EQ(d.referenceFactor[0], d.effectivePace);
         EXPECT_EQ(d.referenceFactor[1], d.effectivePace);
       }},
      {"superspeedway race: (skill + 3) / 4 capped, power factor 1.2 - 0.03 capped at 1", TrackInfo::kSuperspeedway,
       kRace, 1.2f, 100,
       [](const Driver& d) {
         // The skill of 1.2 gives (1.2 + 3) / 4 = 1.05, the same factor as the cap in the case
         // above.
         const float e = (1.0f - (1.0f - d.speedRating) * 0.1f) * 1.05f;
         EXPECT_FLOAT_EQ(d.effectivePace, std::min(e, 1.0f));
         EXPECT_EQ(d.powerFactor, 1.0f);
         // The base distance here is 7, against 8 on the speedway.
         EXPECT_FLOAT_EQ(d.followDistance, 7.0f - d.aggression);
       }},
      {"a race elsewhere takes 0.03 off the pace", TrackInfo::kShortTrack, kRace, 1.0f, 100,
       [](const Driver& d) { EXPECT_FLOAT_EQ(d.effectivePace, 1.0f - (1.0f - d.speedRating) * 0.1f - 0.03f); }},
      {"strength 85 scales the second experience factor by 0.7225", TrackInfo::kSpeedway, kPractice, 1.0f, 85,
       [](const Driver& d) {
         EXPECT_FLOAT_EQ(d.experience[0], (22.0f - 0.67f) / 22.0f);
         // 0.7225 is 0.85 squared; the first experience factor does not depend on the strength.
         EXPECT_FLOAT_EQ(d.experience[1], 21.0f / 22.0f * 0.7225f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All four settings are written for every case, so none carries over from the case before, and
    // they must stand before LoadRatings, which works the pace out from them.
    GetTrackInfo().SetTrackType(c.trackType);
    GetGame().SetSession(c.session);
    GetAIDatabase().skill = c.skill;
    GetPlayerFile().game.aiDriverStrength.Set(c.strength);
    VehicleSlot car;
    car.SetDriverName("Pat Pace");
    car.LoadRatings();
    c.check(car);
  }
}

TEST_F(DriverRatingsTest, ScriptedFailuresOfTheSeasonAndTheSeasonRaceValues) {
  Load("SeasonRaces\n{\n  Oval\n  {\n    TireWearToTakeHighLine=0.65\n    Qualifying=2\n"
       "    RaceEvents\n    {\n      Sam Script\n      {\n"
       "        150=Engine\n        40=stall\n        7=Brakes\n        9=Gearbox\n        11=Suspension\n"
       "        12=Stall\n      }\n    }\n  }\n}\nSam Script\n{\n  Speed=80\n}\n");
  // Scripted laps are divided by this factor and the fraction dropped: 150 becomes 75, 7 becomes 3
  // and 11 becomes 5.
  GetSteward().SetRaceLengthFactor(2.0f);
  struct Case {
    int session, failureRate;
    int engine, brakes, stall;
  } cases[] = {
      {kRace, 3, 75, 3, -1},       // the sixth child ("Stall") is ignored; "stall" is unknown
      {kRace, 2, -1, -1, -1},      // not the season's failures
      {kPractice, 3, -1, -1, -1},  // not a race
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.session) + "/" + std::to_string(c.failureRate));
    GetGame().SetSession(c.session);
    GetPlayerFile().mechanicalFailures.failureRate[1].Set(c.failureRate);
    VehicleSlot car;
    car.SetDriverName("Sam Script");
    car.LoadRatings();
    EXPECT_EQ(car.GetScriptedFailureLap(Driver::kEngineFailure), c.engine);
    EXPECT_EQ(car.GetScriptedFailureLap(Driver::kBrakesFailure), c.brakes);
    EXPECT_EQ(car.GetScriptedFailureLap(Driver::kStall), c.stall);
    // Only the row that expects scripted failures has events to look at. The unknown "stall" still
    // occupies slot 1, with no lap, and the entries after it are read normally.
    if (c.engine >= 0) {
      EXPECT_EQ(car.GetScriptedEvent(1).kind, Driver::kUnknownKind);
      EXPECT_EQ(car.GetScriptedEvent(1).lap, -1);
      EXPECT_EQ(car.GetScriptedFailureLap(Driver::kSuspensionFailure), 5);
    }
    // The season race's values are expected in all three cases, so they depend neither on the
    // session nor on the failure rate. Qualifying=2 arrives as 0.5 in a static member shared by
    // all drivers.
    EXPECT_FLOAT_EQ(car.highLineTireWear, 0.65f);
    EXPECT_FLOAT_EQ(Driver::qualifyingFactor, 0.5f);
  }
  GetSceneList().LoadFrom("/nonexistent/");
}

TEST_F(DriverRatingsTest, OnlyTheSimulationStreamIsDrawn) {
  // Two cars on the same simulation readings rate alike, however much the presentation
  // stream draws in between.
  CountingSource first, second, presentation;
  GetRandom().SetSource(&presentation);
  GetRandom().Seed();
  VehicleSlot a, b;
  a.SetDriverName("Nobody");
  b.SetDriverName("Nobody");
  GetSimulationRandom().SetSource(&first);
  GetSimulationRandom().Seed();
  a.LoadRatings();
  GetSimulationRandom().SetSource(&second);
  GetSimulationRandom().Seed();
  // If LoadRatings took even one value from this stream, these draws would make the second car
  // differ from the first.
  for (int i = 0; i < 50; ++i) GetRandom().NextGaussian();
  b.LoadRatings();
  // The source is a local of this test, so the global stream must let go of it before the test
  // returns.
  GetRandom().SetSource(nullptr);
  // Exact equality is right here, since equal draws through the same arithmetic give identical
  // values.
  EXPECT_EQ(a.speedRating, b.speedRating);
  EXPECT_EQ(a.aggression, b.aggression);
  EXPECT_EQ(a.completedLaps, b.completedLaps);
}

// The demo season: every demo driver has a record, read with its spread around the
// generated values, and the oval's season race gives the high-line tyre wear.
TEST_F(DriverRatingsTest, DemoDriversHaveTheirRecords) {
  Config& config = GetConfig();
  const std::string previousSeason = config.GetSeasonDir();
  config.SetSeasonDir(VORTREK_DEMO_PATH("/Season04/"));
  LoadGameDatabase();
  ASSERT_EQ(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 1);
  ASSERT_TRUE(GetSceneList().SelectByName("Oval"));
  for (const demo_drivers::Driver& d : demo_drivers::kDrivers) {
    const std::string name = std::string(d.first) + " " + d.last;
    SCOPED_TRACE(name);
    // Checked first because a driver without a record would get defaults around 0.7, which could
    // pass the wide tolerances below unnoticed.
    ASSERT_NE(GetGameDatabase().Find(name.c_str()), nullptr);
    VehicleSlot car;
    car.SetDriverName(name.c_str());
    // Cleared so that the 0.8 expected below can only come from LoadRatings.
    car.highLineTireWear = 0.0f;
    car.LoadRatings();
    // The tolerance is five times the spread's 0.05, so only a draw beyond 5 either way could miss
    // it.
    EXPECT_NEAR(car.speedRating, d.speed / 100.0f, 0.25f);
    EXPECT_NEAR(car.concentration, d.concentration / 100.0f, 0.25f);
    EXPECT_FLOAT_EQ(car.highLineTireWear, 0.8f);
  }
  config.SetSeasonDir(previousSeason.c_str());
  GetSceneList().LoadFrom("/nonexistent/");
}

}  // namespace
