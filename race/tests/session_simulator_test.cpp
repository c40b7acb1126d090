// The session simulator without the game around it: the lap model from best laps and from
// the season race's values, lap draws over many laps, the failure table, and simulated
// qualifying and races over a field of ten cars with a seeded simulation stream.
#include "race/session_simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/util/record_tree.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/steward.h"
#include "race/tests/fixed_random_source.h"
#include "race/tests/race_event_fixture.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/random.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using FixedSource = FixedRandomSource;

class SessionSimulatorTest : public RaceEventTest {
 protected:
  void SetUp() override {
    RaceEventTest::SetUp();
    GetCallLog().SetEnabled(false);
    Seed(5);
    GetGameDatabase().Clear();
    GetPlayerFile().game.raceLaps[0].Set(20);
  }
  void TearDown() override {
    GetSimulationRandom().SetSource(nullptr);
    GetGameDatabase().Clear();
    GetPlayerFile().game.raceLaps[0].Reset();
    GetPlayerFile().game.aiDriverStrength.Reset();
    RaceEventTest::TearDown();
  }
  void Seed(uint32_t seed) {
    source_ = FixedSource(seed);
    GetSimulationRandom().SetSource(&source_);
    GetSimulationRandom().Seed();
  }
  static VehicleSlot& Car(int i) { return *GetDynMan().GetSlotById(i); }
  // Ten cars: slot 0 the player's when `player`, the others computer-driven, each with a
  // race status reset for the session and its ratings.
  static void TenCars(int session, bool player) {
    GetGame().SetSession(session);
    std::vector<int> modes(10, kModeSimplified);
    if (player) modes[0] = kModeFullModel;
    Field(modes, kModeSimplified);
    for (int i = 0; i < 10; ++i) {
      VehicleSlot& car = Car(i);
      car.GetStatus().Reset();
      car.GetStatus().SetPlace(i + 1);
      car.ClearScriptedEvents();
      car.speedRating = 0.95f - 0.02f * static_cast<float>(i);
      car.concentration = 0.9f;
      car.completedLaps = 95.0f;
      car.crash = 5.0f;
    }
    GetSteward().Restart();
  }

  FixedSource source_{5};
};

TEST_F(SessionSimulatorTest, LapModelFromBestLapsAndFromTheSeasonRace) {
  struct BestLap {
    float time;
    float rating;
  };
  struct Case {
    const char* name;
    std::vector<BestLap> laps;  // computer cars' best laps
    const char* race;           // the season race's keys ("" none)
    int strength;
    float reference;
    float spread;
  };
  const std::string kTimes = "AIRaceTimeSlow=34\nAIRaceTimeMid=32.5\nAIRaceTimeFast=31\n";
  const std::string kTimesVariance = kTimes + "Variance=0.6\n";
  const Case kCases[] = {
      // Slope 3 / 0.48 from the fastest and the slowest within 1.15 of it; 40 s is ignored.
      {"best laps", {{30.0f, 0.98f}, {33.0f, 0.5f}, {40.0f, 0.1f}}, "", 100, 30.0f - 3.0f / 0.48f * 0.02f,
       2.0f / (30.0f - 3.0f / 0.48f * 0.02f) * 3.0f},
      // A steep slope would go below 0.97 x the fastest.
      {"floor", {{30.0f, 0.9f}, {32.0f, 0.7f}}, "", 100, 29.1f, 2.0f / 29.1f * 2.0f},
      {"inverted ratings", {{30.0f, 0.6f}, {33.0f, 0.9f}}, "", 100, 30.0f, 0.2f},
      {"one car", {{30.0f, 0.9f}}, "", 100, 30.0f, 0.0f},
      // Best laps under 1 s do not count.
      {"no laps: slow/mid/fast at 70", {{0.5f, 0.9f}}, kTimes.c_str(), 70, 34.0f, 0.1f},
      {"at 100", {}, kTimes.c_str(), 100, 32.5f, 0.1f},
      {"at 120", {}, kTimes.c_str(), 120, 31.0f, 0.1f},
      {"at 85 with variance", {}, kTimesVariance.c_str(), 85, 33.25f, 2.0f / 33.25f * 0.6f},
      {"mid missing", {}, "AIRaceTimeSlow=34\nAIRaceTimeFast=31\n", 100, 32.5f, 0.1f},
      {"fast missing", {}, "AIRaceTimeSlow=34\nAIRaceTimeMid=32\n", 120, 32.0f, 0.1f},
      {"slow alone", {}, "AIRaceTimeSlow=34\n", 110, 34.0f, 0.1f},
      {"qualifying at 120", {}, "Qualifying=29.8\nVariance=0.6\n", 120, 29.8f, 2.0f / 29.8f * 0.6f},
      {"qualifying at 60", {}, "Qualifying=29.8\n", 60, 29.8f * 1.075f, 0.1f},
      {"nothing", {}, "", 100, 120.0f, 0.1f},
  };
  for (const Case& c : kCases) {
    TenCars(5, false);
    for (size_t i = 0; i < c.laps.size(); ++i) {
      Car(static_cast<int>(i)).GetStatus().bestLap = c.laps[i].time;
      Car(static_cast<int>(i)).speedRating = c.laps[i].rating;
    }
    GetGameDatabase().Clear();
    const std::string text = std::string("SeasonRaces\n{\n  Oval\n  {\n") + c.race + "  }\n}\n";
    ASSERT_TRUE(GetGameDatabase().LoadText(text.c_str(), "test.gdb"));
    SessionSimulator sim;
    sim.BuildLapModel(5, "Oval", c.strength);
    EXPECT_NEAR(sim.GetReference(), c.reference, 1e-3) << c.name;
    EXPECT_NEAR(sim.GetSpread(), c.spread, 1e-4) << c.name;
    EXPECT_FLOAT_EQ(sim.GetStrengthFactor(), static_cast<float>(c.strength) / 120.0f) << c.name;
  }
}

TEST_F(SessionSimulatorTest, LapDrawsStayInTheirBandWithRareSlowLaps) {
  TenCars(5, false);
  TenCars(5, false);
  GetGameDatabase().LoadText("SeasonRaces\n{\n  Oval\n  {\n    Qualifying=30\n    Variance=0.6\n  }\n}\n", "t.gdb");
  SessionSimulator sim;
  sim.BuildLapModel(5, "Oval", 120);
  const float t = sim.GetReference(), v = sim.GetSpread();
  const float low = t - 0.15f, high = t + 0.99f * t * v - 0.15f;
  VehicleSlot& car = Car(3);  // not the leader
  int slow = 0;
  for (int i = 0; i < 10000; ++i) {
    const float lap = sim.DrawLapTime(car, t);
    if (lap >= 1.7f * low - 1e-3f) {
      ++slow;
      EXPECT_LE(lap, 1.7f * high + 1e-3f);
    } else {
      ASSERT_GE(lap, low - 1e-3f) << i;
      ASSERT_LE(lap, high + 1e-3f) << i;
    }
  }
  EXPECT_NEAR(slow / 10000.0, 1.0 / 60.0, 0.005);
  // The leader: a full concentration never lapses, none lapses nearly every lap.
  Car(0).concentration = 1.0f;
  Car(1).concentration = 0.0f;
  Car(1).GetStatus().SetPlace(1);
  int lapses = 0;
  for (int i = 0; i < 1000; ++i) {
    Car(0).GetStatus().SetPlace(1);
    EXPECT_LT(sim.DrawLapTime(Car(0), t), 1.7f * high + 1e-3f);
    if (sim.DrawLapTime(Car(1), t) >= 2.5f * low - 1e-3f) ++lapses;
  }
  EXPECT_GT(lapses, 950);
}

TEST_F(SessionSimulatorTest, FailureReasonsFollowTheTable) {
  const std::map<float, int> kTable = {{0.0f, 1},   {0.29f, 1}, {0.3f, 2},  {0.449f, 2}, {0.45f, 3},
                                       {0.6f, 4},   {0.75f, 5}, {0.899f, 5}, {0.9f, 8},  {0.939f, 8},
                                       {0.94f, 0},  {0.999f, 0}};
  for (const auto& [r, reason] : kTable) EXPECT_EQ(SessionSimulator::MechanicalReason(r), reason) << r;
  EXPECT_STREQ(VehicleStatus::GetRetirementReasonName(SessionSimulator::MechanicalReason(0.95f)), "DNF");
}

TEST_F(SessionSimulatorTest, QualifyingTimesEveryComputerCar) {
  TenCars(5, true);
  GetGameDatabase().LoadText("SeasonRaces\n{\n  Oval\n  {\n    Qualifying=30\n  }\n}\n", "t.gdb");
  Car(6).GetStatus().finishState = VehicleStatus::kRetired;
  SessionSimulator sim;
  sim.SetOptions(true, true, 3, 10.0f, false);
  sim.SimulateQualifying();
  // The player's car is left alone, and so is a car already out.
  EXPECT_EQ(Car(0).GetStatus().laps, 0);
  EXPECT_LT(Car(0).GetStatus().bestLap, 0.0f);
  EXPECT_EQ(Car(0).GetStatus().finishState, VehicleStatus::kRunning);
  EXPECT_EQ(Car(6).GetStatus().laps, 0);
  std::vector<float> first(10, -1.0f);
  for (int i = 1; i < 10; ++i) {
    if (i == 6) continue;
    const VehicleStatus& s = Car(i).GetStatus();
    EXPECT_EQ(s.laps, 3) << i;
    EXPECT_EQ(s.finishState, VehicleStatus::kFinished) << i;
    EXPECT_GE(s.bestLap, 29.85f - 1e-3f) << i;
    first[static_cast<size_t>(i)] = s.bestLap;
  }
  // Run again with those laps standing: the model now comes from them, and every best lap
  // is kept or improved.
  for (int i = 1; i < 10; ++i) {
    Car(i).GetStatus().finishState = i == 6 ? VehicleStatus::kRetired : VehicleStatus::kRunning;
    Car(i).GetStatus().laps = 0;
  }
  sim.SimulateQualifying();
  int improved = 0;
  for (int i = 1; i < 10; ++i) {
    if (i == 6) continue;
    EXPECT_LE(Car(i).GetStatus().bestLap, first[static_cast<size_t>(i)]) << i;
    improved += Car(i).GetStatus().bestLap < first[static_cast<size_t>(i)];
  }
  EXPECT_GT(improved, 0);
}

// One simulated race: finish states, reasons, laps led and places of every car.
struct RaceResult {
  std::vector<int> finish, reasons, laps, led, places;
  std::vector<float> times;
  bool operator==(const RaceResult&) const = default;
};

TEST_F(SessionSimulatorTest, RacesFinishRetireLeadAndPlaceEveryCar) {
  std::set<float> factors;
  auto race = [&](uint32_t seed, bool fixedRate, int engineLap) {
    TenCars(7, false);
    GetGameDatabase().Clear();
    GetGameDatabase().LoadText(
        "SeasonRaces\n{\n  Oval\n  {\n    AIRaceTimeSlow=34\n    AIRaceTimeMid=32.5\n    AIRaceTimeFast=31\n"
        "    Variance=0.6\n  }\n}\n",
        "t.gdb");
    GetSteward().SetRaceLength(20);
    Seed(seed);
    // Leftovers of an earlier frame: the simulation starts from empty queues.
    for (int i = 0; i < 5; ++i) GetSecondRaceEventQueue().Append().SetHeader(4, 9, 0, i, 0.0f, 3);
    GetFirstRaceEventQueue().Append();
    if (engineLap > 0) Car(5).SetScriptedEvent(0, Driver::kEngineFailure, engineLap);
    SessionSimulator sim;
    sim.SetOptions(true, true, 10, 10.0f, fixedRate);
    sim.SimulateRace();
    EXPECT_GE(sim.GetRaceFactor(), 0.85f - 1e-6f);
    factors.insert(sim.GetRaceFactor());
    EXPECT_LE(sim.GetRaceFactor(), 0.90f + 1e-6f);
    EXPECT_EQ(GetFirstRaceEventQueue().GetCount(), 0);
    RaceResult r;
    for (int i = 0; i < 10; ++i) {
      const VehicleStatus& s = Car(i).GetStatus();
      r.finish.push_back(s.finishState);
      r.reasons.push_back(s.outReason);
      r.laps.push_back(s.laps);
      r.led.push_back(s.GetLapsLed());
      r.places.push_back(s.GetPlace());
      r.times.push_back(s.totalRaceTime);
    }
    // Only retirements were posted, one per retired car, with its reason.
    EventQueue& queue = GetSecondRaceEventQueue();
    std::map<int, int> posted;
    for (int i = queue.GetFirstIndex(); i != queue.GetEndIndex(); i = (i + 1) & (EventQueue::kSlots - 1)) {
      const EventRecord& e = queue.GetSlot(i);
      EXPECT_EQ(e.GetType(), 26);
      posted[e.GetSubIndex()] = e.GetU8(0);
    }
    for (int i = 0; i < 10; ++i) {
      if (r.finish[static_cast<size_t>(i)] == VehicleStatus::kRetired) {
        EXPECT_EQ(posted.count(i), 1u) << i;
        EXPECT_EQ(posted[i], r.reasons[static_cast<size_t>(i)]) << i;
      } else {
        EXPECT_EQ(r.finish[static_cast<size_t>(i)], VehicleStatus::kFinished) << i;
        EXPECT_EQ(r.laps[static_cast<size_t>(i)], 20) << i;
        EXPECT_GT(r.times[static_cast<size_t>(i)], 0.0f) << i;
      }
    }
    queue.Clear();
    return r;
  };

  const RaceResult first = race(21, false, 0);
  int led = 0;
  for (int n : first.led) led += n;
  EXPECT_EQ(led, 20);
  // Places: finishers by time, then retired cars by laps.
  std::vector<int> order(10);
  for (int i = 0; i < 10; ++i) order[static_cast<size_t>(first.places[static_cast<size_t>(i)] - 1)] = i;
  for (int p = 1; p < 10; ++p) {
    const size_t a = static_cast<size_t>(order[static_cast<size_t>(p - 1)]);
    const size_t b = static_cast<size_t>(order[static_cast<size_t>(p)]);
    const bool outA = first.finish[a] == VehicleStatus::kRetired, outB = first.finish[b] == VehicleStatus::kRetired;
    EXPECT_LE(outA, outB) << p;
    if (outA == outB) {
      EXPECT_GE(first.laps[a], first.laps[b]) << p;
    }
    if (!outA && !outB) {
      EXPECT_LE(first.times[a], first.times[b]) << p;
    }
  }
  // The same seed gives the same race; another seed another one.
  EXPECT_EQ(race(21, false, 0), first);
  EXPECT_FALSE(race(22, false, 0) == first);

  // A fixed failure rate of 0.05 a race over many races retires about one car in twenty.
  int retired = 0;
  for (uint32_t seed = 100; seed < 120; ++seed) {
    const RaceResult r = race(seed, true, 0);
    for (int f : r.finish) retired += f == VehicleStatus::kRetired;
  }
  EXPECT_GT(retired, 2);
  EXPECT_GT(factors.size(), 2u);
  EXPECT_LT(retired, 25);

  // A scripted engine failure retires its car on its lap with reason "Engine".
  const RaceResult scripted = race(21, false, 7);
  EXPECT_EQ(scripted.finish[5], VehicleStatus::kRetired);
  EXPECT_EQ(scripted.laps[5], 6);
  EXPECT_EQ(scripted.reasons[5], 1);
}

}  // namespace
