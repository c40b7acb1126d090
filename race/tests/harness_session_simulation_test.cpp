// Simulated sessions on the demo field in the headless harness: a qualifying session of the
// ten demo cars with the player's car, then a race of ten computer cars run to its end by
// the simulator, with the demo season's driver records and lap values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/race_control.h"
#include "race/session_simulator.h"
#include "race/steward.h"
#include "race/tests/fixed_random_source.h"
#include "race/vehicle_status.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kCars = 10;
constexpr int kRaceLaps = 20;

// The simulation stream of a session, seeded before Init so the drivers' ratings and the
// simulated session repeat with the seed.
FixedRandomSource& SessionSource() {
  static FixedRandomSource source(1);
  return source;
}

SessionPlan Session(int type, int playerMode, uint32_t seed = 1) {
  SessionPlan plan{std::vector<int>(kCars, kModeSimplified)};
  plan.modes[0] = playerMode;
  plan.sessionType = type;
  plan.raceControl = true;
  plan.beforeInit = [seed] {
    SessionSource() = FixedRandomSource(seed);
    GetSimulationRandom().SetSource(&SessionSource());
    GetSimulationRandom().Seed();
    PlayerFile& p = GetPlayerFile();
    p.game.raceLaps[0].Set(kRaceLaps);
    p.raceConditions.flagRules[0].Set(2);
  };
  return plan;
}

VehicleSlot& Car(int id) { return *GetDynMan().GetSlotById(id); }

struct Result {
  std::vector<int> finish, laps, led, places, reasons;
  bool operator==(const Result&) const = default;
};

void PrintTo(const Result& r, std::ostream* os) {
  const auto list = [os](const char* name, const std::vector<int>& v) {
    *os << name << " {";
    for (int x : v) *os << ' ' << x;
    *os << " } ";
  };
  list("finish", r.finish);
  list("laps", r.laps);
  list("led", r.led);
  list("places", r.places);
  list("reasons", r.reasons);
}

Result SimulatedRace(RaceHarness& h, uint32_t seed) {
  EXPECT_TRUE(h.BeginSession(Session(race::kRace, kModeSimplified, seed)));
  std::map<int, int> posted;
  GetSecondRaceEventQueue().SetHandler([&](const EventRecord& e) {
    if (e.GetType() == 26) posted[e.GetSubIndex()] = e.GetU8(0);
  });
  SessionSimulator sim;
  sim.SimulateRace();
  GetSecondRaceEventQueue().ProcessAll();
  GetSecondRaceEventQueue().SetHandler(nullptr);
  Result r;
  int led = 0;
  for (int i = 0; i < kCars; ++i) {
    const VehicleStatus& s = Car(i).GetStatus();
    r.finish.push_back(s.finishState);
    r.laps.push_back(s.laps);
    r.led.push_back(s.GetLapsLed());
    r.places.push_back(s.GetPlace());
    r.reasons.push_back(s.outReason);
    led += s.GetLapsLed();
    if (s.finishState == VehicleStatus::kRetired) {
      EXPECT_EQ(posted.count(i), 1u) << i;
      EXPECT_EQ(posted[i], s.outReason) << i;
    } else {
      EXPECT_EQ(s.finishState, VehicleStatus::kFinished) << i;
      EXPECT_EQ(s.laps, kRaceLaps) << i;
    }
  }
  EXPECT_EQ(led, kRaceLaps);
  // The demo race's lap values: the reference lies between the fast and the slow time.
  EXPECT_GE(sim.GetReference(), 31.0f);
  EXPECT_LE(sim.GetReference(), 34.0f);
  h.EndSession();
  return r;
}

TEST(HarnessSessionSimulation, QualifyingThenARaceOnTheDemoField) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Session(race::kQualifying, kModeFullModel)));
  GetFirstRaceEventQueue().Append();
  SessionSimulator sim;
  sim.SetOptions(true, true, 2, 10.0f, false);
  sim.SimulateQualifying();
  EXPECT_EQ(GetFirstRaceEventQueue().GetCount(), 0);
  for (int i = 1; i < kCars; ++i) {
    const VehicleStatus& s = Car(i).GetStatus();
    EXPECT_EQ(s.laps, 2) << i;
    EXPECT_EQ(s.finishState, VehicleStatus::kFinished) << i;
    // The demo's "Qualifying" 29.8 s at the profile's strength, a little slower below 120.
    EXPECT_GT(s.bestLap, 29.0f) << i;
    // The leader's lapses and the rare slow lap stretch a lap at most 2.5 x 1.7 times.
    EXPECT_LT(s.bestLap, 4.25f * 40.0f) << i;
  }
  EXPECT_EQ(Car(0).GetStatus().laps, 0);
  EXPECT_LT(Car(0).GetStatus().bestLap, 0.0f);
  h.EndSession();

  // The race runs to its end; a second race with the seed repeats it in the same game, and
  // another seed gives another race.
  const Result first = SimulatedRace(h, 3);
  EXPECT_EQ(SimulatedRace(h, 3), first);
  EXPECT_FALSE(SimulatedRace(h, 4) == first);
  h.Finish();
}

// A race reached with its qualifying skipped simulates that qualifying before the green: its
// order is the race's grid, and the race itself starts with nothing run (a qualifying's laps
// and finishes left in the race's status had the field take the flag at the countdown).
TEST(HarnessSessionSimulation, ASkippedQualifyingSimulatedInTheRaceGivesItsGridAndLeavesTheRaceToRun) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Session(race::kRace, kModeFullModel)));
  ASSERT_FALSE(GetSteward().IsGreenGiven());
  SessionSimulator sim;
  sim.SetOptions(true, true, 2, 10.0f, false);
  sim.SimulateQualifying();
  std::vector<int> places;
  std::vector<std::pair<float, float>> offsets;
  for (int i = 0; i < kCars; ++i) {
    const VehicleStatus& s = Car(i).GetStatus();
    EXPECT_EQ(s.laps, 0) << i;
    EXPECT_EQ(s.finishState, VehicleStatus::kRunning) << i;
    EXPECT_LT(s.bestLap, 0.0f) << i;
    EXPECT_EQ(s.GetPlace(), s.GetStartPlace()) << i;
    places.push_back(s.GetStartPlace());
    // On its grid spot: every car stands where the spot of its start place puts it (the
    // body's reference point lies the same way from the spot for every car).
    Vec3f spot;
    Mat3f orientation;
    GetSteward().GetGridStartPosition(Car(i), &spot, &orientation);
    const Vec3f at = Car(i).GetVehicle().GetPosition();
    offsets.push_back({at.x - spot.x, at.z - spot.z});
    EXPECT_LT(std::fabs(offsets[static_cast<size_t>(i)].first - offsets[0].first) +
                  std::fabs(offsets[static_cast<size_t>(i)].second - offsets[0].second),
              0.1f)
        << i;
  }
  EXPECT_LT(std::fabs(offsets[0].first) + std::fabs(offsets[0].second), 4.0f);
  // The player's car set no lap: it starts behind the field's simulated laps.
  EXPECT_EQ(Car(0).GetStatus().GetStartPlace(), kCars);
  std::sort(places.begin(), places.end());
  for (int i = 0; i < kCars; ++i) EXPECT_EQ(places[static_cast<size_t>(i)], i + 1);
  h.EndSession();
  h.Finish();
}

}  // namespace
