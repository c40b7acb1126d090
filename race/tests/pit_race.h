// The harness's pit races: computer cars whose tanks last about 12 laps of the demo oval (the
// profile's fuel multipliers raised), one pace a lap share apart from the green on the race's
// own two-stop strategy, each car's fuel-use estimate taken from what it burned a lap, and
// what every frame shows of their stops.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "player/plrfile.h"
#include "race/event_record.h"
#include "race/pace_car.h"
#include "race/pit_crew.h"
#include "race/pit_stop.h"
#include "race/pit_timing.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/results_check.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/game.h"
#include "shell/random.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/pit_race_plan.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace pit_race {

using harness::RaceHarness;
using harness::SessionPlan;

inline constexpr int kRaceLaps = 30;
// The profile's largest fuel multiplier and the computer cars' own factor on it: the demo
// car then burns about 5.6 L a lap of its 68 L tank.
inline constexpr int kFuelMult = 7;
inline constexpr float kAIFuelMult = 1.1f;  // 0.95 by default
// The race's own pit strategy for every car, in place of the season's: two stops, at laps
// 70 and 140 over the fuel multiplier (laps 10 and 20), so that no planned stop falls in
// the laps that measure each car's fuel use.
inline constexpr const char* kStrategy = "2: 70,140";

inline VehicleSlot& Slot(int id) { return *GetDynMan().GetSlotById(id); }

// Two field ticks a frame: the cars step as often, the frame's own work half as often.
inline harness::HarnessOptions Frames() {
  harness::HarnessOptions frames = harness::PitRaceFrames();
  frames.frameStep = 1.0 / 20.0;
  return frames;
}

// A 30-lap race of `cars` computer cars (at most five), the player's slot one of them, with
// the given "Flag Rules" (1: no incident cautions).
inline SessionPlan ThirtyLapRace(int cars, int flagRules = 1) {
  SessionPlan plan = harness::PitRacePlan(kRaceLaps);
  plan.modes.assign(static_cast<size_t>(cars), kModeSimplified);
  plan.definitions = {"CAR03", "CAR08", "CAR11", "CAR17", "CAR24"};
  plan.definitions.resize(static_cast<size_t>(cars));
  plan.beforeInit = [base = plan.beforeInit, flagRules] {
    base();
    PlayerFile& p = GetPlayerFile();
    p.game.fuelConsumptionMultiplier[0].Set(kFuelMult);
    p.game.aiAdditionalFuelMult.Set(kAIFuelMult);
    p.game.outputRaceStatistics.Set(true);
    // Every car a computer car, the player's too.
    p.SetPlayerless(true);
    p.raceConditions.flagRules[0].Set(flagRules);
  };
  return plan;
}

// One car's stops while it raced (a finished car is called in after the flag).
struct CarStops {
  std::vector<int> states;       // the pit record's state changes, in order
  std::vector<int> eventStates;  // the states its class-6 type-1 events carried
  std::vector<int> sets;         // the crew set of each service
  std::vector<float> lengths;    // each service's length
  float fuelAtLap[3] = {-1.0f, -1.0f, -1.0f};  // fuel as laps 1, 2 and 3 began
  std::vector<int> penalties;    // the kind of each penalty race control gave it (or kDisqualifiedMark)
};

// Stands for a disqualification among a car's penalty kinds.
inline constexpr int kDisqualifiedMark = -1;

// The race from the green: `cars` computer cars of one pace a lap share apart, so that none
// closes on another slowing for the pits, and what each frame shows of their stops. Once
// every car has run two whole laps its fuel-use estimate becomes what it burned a lap (the
// demo content's estimate knows no track's lap).
class PitRace {
 public:
  explicit PitRace(int cars) : cars_(cars) {}

  void StartGreen(RaceHarness& h) {
    harness::SkipToGreen(h);
    if (::testing::Test::HasFatalFailure()) return;
    harness::SpreadFieldAtOnePace(cars_, false);
    for (int id = 0; id < cars_; ++id) PlanOwnStrategy(Slot(id));
  }

  // The car's plan made again from the race's own strategy text.
  static void PlanOwnStrategy(VehicleSlot& slot) {
    Driver::PitPlanInputs in;
    in.session = race::kRace;
    in.raceLength = kRaceLaps;
    in.fuelMult = kFuelMult;
    in.tankCapacity = slot.GetVehicle().GetTankCapacity();
    in.hasStrategy = true;
    in.strategy = kStrategy;
    Driver::BuildPitPlan(in, GetSimulationRandom(), slot.pit);
    ASSERT_EQ(slot.pit.stopCount, 2);
  }

  void Frame() {
    for (const EventRecord& r : GetReplay().GetLastRecordedEvents()) {
      const int id = r.GetSubIndex();
      if (r.GetClass() == EventRecord::kClassPit && r.GetType() == 1 && id < cars_ && Running(id))
        seen_[id].eventStates.push_back(r.GetU8(0));
      // Race control's penalties (event 23, its kind) and disqualifications (event 28).
      if (r.GetClass() == EventRecord::kClassRace && id < cars_ && r.GetType() == 23)
        seen_[id].penalties.push_back(r.GetU8(0));
      if (r.GetClass() == EventRecord::kClassRace && id < cars_ && r.GetType() == 28)
        seen_[id].penalties.push_back(kDisqualifiedMark);
    }
    for (int id = 0; id < cars_; ++id) {
      CarStops& c = seen_[id];
      Vehicle& car = Slot(id).GetVehicle();
      const PitStop& stop = car.GetPitStop();
      if (c.states.empty() || (Running(id) && stop.GetState() != c.states.back())) {
        if (stop.GetState() == PitStop::kLeaving) {
          c.sets.push_back(stop.GetCrewSet());
          c.lengths.push_back(stop.GetLastStopDuration());
        }
        c.states.push_back(stop.GetState());
      }
      const int lap = Slot(id).GetStatus().laps;
      if (lap >= 1 && lap <= 3 && c.fuelAtLap[lap - 1] < 0.0f) c.fuelAtLap[lap - 1] = car.GetFuel();
    }
    if (!estimated_ && std::all_of(seen_.begin(), seen_.end(), [](const auto& e) { return e.second.fuelAtLap[2] >= 0.0f; })) {
      estimated_ = true;
      for (auto& [id, c] : seen_) Slot(id).GetVehicle().SetLapsPerFuelUnit(1.0f / FuelPerLap(c));
    }
  }

  static float FuelPerLap(const CarStops& c) { return (c.fuelAtLap[0] - c.fuelAtLap[2]) / 2.0f; }
  static bool Running(int id) { return Slot(id).GetStatus().finishState == VehicleStatus::kRunning; }
  const CarStops& Seen(int id) { return seen_[id]; }
  bool Estimated() const { return estimated_; }

  // Every car's laps, finish, fuel, AI mode and pit states, for a failure's message.
  std::string Summary() {
    std::string out;
    for (int id = 0; id < cars_; ++id) {
      const VehicleSlot& slot = Slot(id);
      out += "car " + std::to_string(id) + ": laps " + std::to_string(slot.GetStatus().laps) + ", finish " +
             std::to_string(slot.GetStatus().finishState) + ", fuel " + std::to_string(slot.GetVehicle().GetFuel()) +
             ", AI mode " + std::to_string(slot.GetAIMode()) + ", states";
      for (int s : seen_[id].states) out += " " + std::to_string(s);
      out += ", penalties";
      for (int k : seen_[id].penalties) out += " " + std::to_string(k);
      out += "\n";
    }
    const VehicleSlot& pace = Slot(DynMan::kPaceCarSlot);
    out += "caution phase " + std::to_string(GetSteward().GetCautionPhase()) + ", pace car out " +
           std::to_string(GetPaceCar().IsDeployed()) + ", its AI mode " + std::to_string(pace.GetAIMode()) + ", speed " +
           std::to_string(pace.track.speed) + ", lap distance " + std::to_string(GetPaceCar().GetLapDistance()) + "\n";
    return out;
  }

  // Each of the car's stops through the whole cycle with one event per change, its service
  // as long as its set's target plus the extra (at most a fifth of it) and the computer
  // car's own 2 x bell-shaped value.
  void ExpectStops(int id, int least) {
    SCOPED_TRACE(id);
    const CarStops& c = seen_[id];
    const int stops = static_cast<int>(c.sets.size());
    EXPECT_GE(stops, least);
    std::vector<int> cycle{PitStop::kOnTrack};
    for (int n = 0; n < stops; ++n) cycle.insert(cycle.end(), {1, 2, 3, 4, 0});
    EXPECT_EQ(c.states, cycle);
    EXPECT_EQ(c.eventStates, std::vector<int>(cycle.begin() + 1, cycle.end()));
    const bool superspeedway = GetTrackInfo().GetTrackType() == TrackInfo::kSuperspeedway;
    const bool pitsLeft = GetAIDatabase().IsPlayerPitOnLeft();
    for (int n = 0; n < stops; ++n) {
      const int set = c.sets[static_cast<size_t>(n)];
      EXPECT_GE(set, 1) << n;
      const float target = static_cast<float>(pit_timing::GetTargetLength(set, superspeedway, pitsLeft));
      EXPECT_FLOAT_EQ(target, PitCrew::GetTarget(set));
      EXPECT_GE(c.lengths[static_cast<size_t>(n)], target - 6.0f) << n;
      EXPECT_LE(c.lengths[static_cast<size_t>(n)], 1.2f * target + 6.0f) << n;
    }
  }

  // The results file: the fuel multiplier, a block per car and the pace car, the check block.
  void ExpectResultsFile() {
    const std::string path = GetSteward().WriteResultsFile();
    ASSERT_FALSE(path.empty());
    const std::string text = results_check::ReadFile(path);
    EXPECT_NE(text.find("Fuel Mult=7\n"), std::string::npos);
    EXPECT_EQ(results_check::SlotBlocks(text).size(), static_cast<size_t>(cars_ + 1));
    results_check::ExpectCheckBlockMatches(text);
  }

 private:
  int cars_;
  std::map<int, CarStops> seen_;
  bool estimated_ = false;
};

}  // namespace pit_race
