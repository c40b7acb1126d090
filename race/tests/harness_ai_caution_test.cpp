// A caution with every car driven by the computer: ten computer cars race on the demo oval
// under race control, one stops on the track on lap 3 and brings out the yellow; the field
// forms up behind the pace car in the line-up's order, the cars that need fuel come in once
// the pits open, and the field is released to race at the restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "race/caution_lineup.h"
#include "race/pace_car.h"
#include "race/event_record.h"
#include "race/pit_stop.h"
#include "race/steward.h"
#include "race/tests/caution_field.h"
#include "race/tests/race_control_plan.h"
#include "replay/replay.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/pit_race_plan.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using race_control_plan::Slot;
using race_control_plan::Status;

constexpr int kCars = race_control_plan::kCars;
constexpr int kStoppedCar = 5;
// Cars whose tanks are set short of the race's distance once the yellow is out.
constexpr int kShortOfFuel[] = {2, 7};
constexpr float kFuelLapsLeft = 8.0f;
// The field races a tenth of this share of the lap apart, and the car stops once the leader
// on lap 3 is this far round: the yellow comes as the field nears the line, so the cars cross
// it (and join the line-up) in their order on the road, just before the pace car leaves its
// stall 135 m past the line. Spread over the whole lap, or stopped with the leader just past
// the line, a car crossing the line just before the yellow would join the end of the line-up
// a lap's drive behind it, more than two laps of the pace car at the demo drivers' pace.
constexpr float kFieldShare = 0.3f;
constexpr float kStopFrom = 1300.0f;

harness::HarnessOptions Frames() {
  harness::HarnessOptions o;
  o.frameStep = 1.0 / 40.0;
  o.seed = 9;
  return o;
}

// A 20-lap race of ten computer cars (the player's slot one of them) with incident cautions.
harness::SessionPlan Race() {
  harness::SessionPlan plan = race_control_plan::TenCarRace(20);
  plan.beforeInit = [base = plan.beforeInit] {
    base();
    GetPlayerFile().SetPlayerless(true);
  };
  return plan;
}

// Each car's laps, AI mode, speed, line and place in the line-up, for a failure's message.
std::string Summary() {
  std::string out;
  const CautionLineup& lineup = GetCautionLineup();
  for (int id = 0; id < kCars; ++id) {
    const VehicleSlot& s = Slot(id);
    out += "car " + std::to_string(id) + ": laps " + std::to_string(s.GetStatus().laps) + ", mode " +
           std::to_string(s.GetAIMode()) + ", speed " + std::to_string(s.track.speed) + ", lap distance " +
           std::to_string(s.track.lapDistance) + ", line-up " + std::to_string(lineup.GetLinePosition(id)) +
           (lineup.IsInOutsideLine(id) ? " outside" : " inside") + ", behind " + std::to_string(lineup.GetCarAhead(id)) +
           ", status word " + std::to_string(s.GetStatus().GetStatusWord()) + "\n";
  }
  out += "pace car out " + std::to_string(GetPaceCar().IsDeployed()) + " at " + std::to_string(GetPaceCar().GetLapDistance()) +
         ", pending release " + std::to_string(GetPaceCar().IsReleasePending()) + "\n";
  return out;
}

// The car's distance from the start line, between waypoints.
float LapDistance(int id) { return Slot(id).GetVehicle().GetLapDistance(); }

bool Running(int id) { return Status(id).finishState == VehicleStatus::kRunning; }

// A running car that can drive: a disabled car (a wheel off, a failed engine, brakes or
// suspension, an empty tank) keeps no place in the line-up and coasts to the nearer edge of
// the track, which on the front straight may be pit road's lead-in.
bool Driving(int id) { return Running(id) && Slot(id).GetAIMode() != Driver::kModeDisabled; }

// The lap distance from `from` forward to `to`, taken the nearer way round.
float GapAlong(float from, float to) {
  const float lap = GetAIDatabase().GetLapLength();
  float gap = to - from;
  if (gap > 0.5f * lap) gap -= lap;
  if (gap < -0.5f * lap) gap += lap;
  return gap;
}

// What the field did under the caution, frame by frame.
struct Watch {
  std::vector<int> phases;                      // caution phases, one entry per change
  std::map<int, std::vector<int>> restartModes;  // per car: its AI modes from the restart phase on
  struct Entry {
    int car, mode, phase;
  };
  // Cars turning onto pit road under the caution: the mode they crossed the pit-in line in,
  // and the caution phase as their path turned onto the pit lane (the pit-in line lies a few
  // seconds down it: a car that turned in while the pits were open may cross it as race
  // control prepares the restart).
  std::vector<Entry> pitEntries;
  std::vector<int> turnedInPhase = std::vector<int>(kCars, -1);
  std::vector<std::string> passes;
  std::vector<int> disabledInLineup;  // a disabled car found in the line-up, once per frame
  std::vector<std::string> penalties;  // race control's penalties (event 23) and disqualifications (event 28)
  float paceCarDeployedAt = -1.0f;  // its lap distance the frame it deployed
  bool paceWasDeployed = false;
  std::vector<bool> onPitRoad = std::vector<bool>(kCars, false);
  std::vector<int> lastMode = std::vector<int>(kCars, -1);
  std::map<int, int> lastAhead;  // car -> the car ahead in its line last frame, when behind it
  // The first frame every running car sat in the line-up in road order at 3-20 m: the pace
  // car's laps then.
  int formedAtPaceLap = -1;
  float worstGap = 0.0f;

  void Frame() {
    Steward& steward = GetSteward();
    const int caution = steward.GetCautionPhase();
    if (phases.empty() || phases.back() != caution) phases.push_back(caution);
    PaceCar& pace = GetPaceCar();
    if (pace.IsDeployed() && !paceWasDeployed) paceCarDeployedAt = pace.GetLapDistance();
    paceWasDeployed = pace.IsDeployed();
    for (const EventRecord& r : GetReplay().GetLastRecordedEvents()) {
      if (r.GetClass() != EventRecord::kClassRace || (r.GetType() != 23 && r.GetType() != 28)) continue;
      if (r.GetSubIndex() >= kCars || r.GetSubIndex() == kStoppedCar) continue;
      penalties.push_back("car " + std::to_string(r.GetSubIndex()) + (r.GetType() == 23 ? " penalty of kind " + std::to_string(r.GetU8(0)) : std::string(" disqualified")) +
                          " in caution phase " + std::to_string(caution));
    }
    const CautionLineup& lineup = GetCautionLineup();
    for (int id = 0; id < kCars; ++id) {
      VehicleSlot& slot = Slot(id);
      const bool on = slot.GetVehicle().GetPitStop().IsOnPitRoad();
      if (slot.track.currentBranch == 0) turnedInPhase[id] = -1;
      else if (turnedInPhase[id] < 0) turnedInPhase[id] = caution;
      // The mode it drove onto pit road in: the service's start makes it mode 8 in the frame
      // race control hears of the pit-in line.
      if (on && !onPitRoad[id] && caution != Steward::kCautionGreen && id != kStoppedCar &&
          lastMode[id] != Driver::kModeDisabled)
        pitEntries.push_back({id, lastMode[id], turnedInPhase[id] >= 0 ? turnedInPhase[id] : caution});
      // Race control takes a disabled car out of the line-up and never lets it back in.
      if (slot.GetAIMode() == Driver::kModeDisabled && lastMode[id] == Driver::kModeDisabled && lineup.Contains(id))
        disabledInLineup.push_back(id);
      onPitRoad[id] = on;
      lastMode[id] = slot.GetAIMode();
      if (caution >= Steward::kCautionRestart || (caution == Steward::kCautionGreen && !restartModes.empty())) {
        std::vector<int>& modes = restartModes[id];
        if (modes.empty() || modes.back() != slot.GetAIMode()) modes.push_back(slot.GetAIMode());
      }
      // A pass in the line: a car ahead of the car it follows on the road, having been behind it.
      const int ahead = lineup.GetCarAhead(id);
      // A car ahead heading for its stop (the caution pit-in mode, or already on its pit
      // lane's path) has left the line: it slows for pit road in the inside lane.
      if (caution < Steward::kCautionPitsClosed || !Running(id) || on || ahead < 0 || ahead == CautionLineup::kNoCar ||
          Slot(ahead).track.currentBranch != 0 || Slot(ahead).GetAIMode() == Driver::kModeCautionPitIn) {
        lastAhead.erase(id);
        continue;
      }
      const float gap = GapAlong(LapDistance(id), LapDistance(ahead));
      const auto last = lastAhead.find(id);
      if (last != lastAhead.end() && last->second == ahead && gap < 0.0f && gap > -50.0f) {
        passes.push_back("car " + std::to_string(id) + " passed car " + std::to_string(ahead) + " in phase " +
                         std::to_string(caution) + " (its mode " + std::to_string(Slot(ahead).GetAIMode()) + ", branch " +
                         std::to_string(Slot(ahead).track.currentBranch) + ")");
      }
      if (gap > 0.0f) lastAhead[id] = ahead;
      else lastAhead.erase(id);
    }
    if (formedAtPaceLap < 0 && caution >= Steward::kCautionPitsClosed && caution < Steward::kCautionRestart &&
        pace.IsDeployed() && Formed())
      formedAtPaceLap = pace.GetLapCount();
  }

  // Every running car off pit road is in the outside line, which runs behind the pace car in
  // its order on the road, each car 3-20 m behind the back of the one it follows (measured
  // along the lap between the cars' centres, less a car's length).
  bool Formed() {
    const LineupLine& line = GetCautionLineup().GetOutsideLine();
    int running = 0;
    for (int id = 0; id < kCars; ++id) running += Driving(id) && !onPitRoad[id] ? 1 : 0;
    if (line.GetCount() != running) return false;
    {
      float lo = 1e9f, hi = -1e9f;
      float f = GetPaceCar().GetLapDistance();
      for (int i = 0; i < line.GetCount(); ++i) {
        const float g = GapAlong(LapDistance(line.GetCar(i)), f) - kCarLength;
        lo = std::min(lo, g);
        hi = std::max(hi, g);
        f = LapDistance(line.GetCar(i));
      }
      const float miss = std::max(kLeastGap - lo, hi - kMostGap);
      if (miss < bestMiss) {
        bestMiss = miss;
        bestLo = lo;
        bestHi = hi;
        bestLap = GetPaceCar().GetLapCount();
      }
    }
    float worst = 0.0f;
    float front = GetPaceCar().GetLapDistance();
    for (int i = 0; i < line.GetCount(); ++i) {

      const float gap = GapAlong(LapDistance(line.GetCar(i)), front) - kCarLength;
      if (gap < kLeastGap || gap > kMostGap) return false;
      worst = std::max(worst, gap);
      front = LapDistance(line.GetCar(i));
    }
    worstGap = worst;
    return true;
  }

  static constexpr float kCarLength = 5.0f;
  static constexpr float kLeastGap = 3.0f, kMostGap = 20.0f;
  float bestMiss = 1e9f, bestLo = 0.0f, bestHi = 0.0f;
  int bestLap = -1;
};

// A car stopped on lap 3 brings out the yellow; within two laps of the pace car the nine
// running cars follow it in the line-up's order nose to tail (3-20 m between the cars, the
// band docs/ai-driver.md gives), none passing the car ahead of it in its line and none penalised by race control; the two short of fuel turn onto pit road in the caution's pit-in mode only once
// the pits are open; the pace car leaves from inside its release window; at the restart every
// car leaves its line-up mode for rejoining, then racing, as the withheld green turns green.
TEST(HarnessAICaution, ACarStoppedOnLapThreeLinesTheComputerFieldUpBehindThePaceCar) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Race()));
  harness::SkipToGreen(h);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // From the green the cars race a tenth of kFieldShare of a lap apart at one pace (car 0's),
  // so that none closes on another before the yellow.
  harness::SpreadFieldAtOnePace(kCars, true, kFieldShare);
  Steward& steward = GetSteward();
  const float lap = GetAIDatabase().GetLapLength();
  ASSERT_GT(lap, 0.0f);
  const track::TrackDescription track;
  Watch watch;
  // The fuel each car has burned since the green (a car that stops for damage is refuelled),
  // and the distance it has driven.
  std::map<int, float> burned, lastFuel, driven, lastDistance;
  for (int id = 0; id < kCars; ++id) {
    lastFuel[id] = Slot(id).GetVehicle().GetFuel();
    lastDistance[id] = Slot(id).track.lapDistance;
  }
  bool stopped = false, fuelSet = false;
  const auto frame = [&](RaceHarness&) {
    for (int id = 0; id < kCars; ++id) {
      driven[id] += GapAlong(lastDistance[id], Slot(id).track.lapDistance);
      lastDistance[id] = Slot(id).track.lapDistance;
      const float fuel = Slot(id).GetVehicle().GetFuel();
      burned[id] += std::max(0.0f, lastFuel[id] - fuel);
      lastFuel[id] = fuel;
    }
    const int leader = steward.GetVehicleAtPlace(0);
    if (!stopped && Status(leader).laps >= 2 && LapDistance(leader) >= kStopFrom && LapDistance(leader) < kStopFrom + 100.0f) {
      // Stopped at the inside edge where it is, its driver's controls off and the brakes on.
      stopped = true;
      VehicleSlot& slot = Slot(kStoppedCar);
      slot.SetScriptedControl(true);
      Vehicle& car = slot.GetVehicle();
      double s, t;
      const Vec3f p = car.GetPosition();
      track.Project(Vec3d(p.x, p.y, p.z), &s, &t);
      const Vec3d at = track.SurfacePoint(s, -(track.HalfWidth(s) - 2.0));
      car.Teleport(Vec3f(float(at.x), float(at.y) + 0.3f, float(at.z)), caution_field::HeadingAt(track, s));
      car.SetControls(0.0f, 1.0f, 0.0f);
      car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f(0.0f, 0.0f, 0.0f));
    }
    const int caution = steward.GetCautionPhase();
    if (caution >= Steward::kCautionPitsClosed && Running(kStoppedCar)) Status(kStoppedCar).PostRetirement(true, 1, false);
    if (caution != Steward::kCautionGreen && !fuelSet) {
      // Each short car's fuel-use estimate becomes what it burned a lap since the green (the
      // demo content's estimate knows no track's lap), and its tank holds that many laps.
      fuelSet = true;
      for (int id : kShortOfFuel) {
        Vehicle& car = Slot(id).GetVehicle();
        const float laps = driven[id] / lap;
        const float perLap = laps > 0.5f ? burned[id] / laps : 0.0f;
        if (!(perLap > 0.0f)) continue;
        car.SetLapsPerFuelUnit(1.0f / perLap);
        car.SetFuel(kFuelLapsLeft * perLap);
      }
    }
    watch.Frame();
    return RaceHarness::kGoOn;
  };
  const auto runUntil = [&](auto done, double seconds) {
    const double end = GetVidMan().GetGameTime() + seconds;
    h.RunWhile([&] { return !done() && GetVidMan().GetGameTime() < end; }, frame);
  };
  runUntil([&] { return steward.GetCautionPhase() != Steward::kCautionGreen; }, 300.0);
  ASSERT_TRUE(stopped) << "caution phase " << steward.GetCautionPhase() << " for car " << steward.GetCautionCar()
                       << " at " << GetVidMan().GetGameTime() << ", leader laps " << Status(steward.GetVehicleAtPlace(0)).laps
                       << ", car speeds " << [] {
                            std::string out;
                            for (int id = 0; id < kCars; ++id)
                              out += std::to_string(Slot(id).track.speed) + "/" + std::to_string(Slot(id).GetAIMode()) + " ";
                            return out;
                          }();
  ASSERT_EQ(steward.GetCautionPhase(), Steward::kCautionDetected);
  EXPECT_EQ(steward.GetCautionCar(), kStoppedCar);
  runUntil([&] { return fuelSet; }, 1.0);
  for (int id : kShortOfFuel) {
    const Vehicle& car = Slot(id).GetVehicle();
    ASSERT_GT(car.GetLapsPerFuelUnit(), 0.0f);
    // The demo car burns about 0.8 L a lap on the oval.
    EXPECT_GT(car.GetLapsPerFuelUnit(), 0.5f) << "car " << id;
    EXPECT_LT(car.GetLapsPerFuelUnit(), 3.0f) << "car " << id;
  }
  // Through the caution to the green, then a few seconds of racing.
  runUntil([&] { return watch.phases.size() > 1 && steward.GetCautionPhase() == Steward::kCautionGreen; }, 600.0);
  ASSERT_EQ(steward.GetCautionPhase(), Steward::kCautionGreen) << Summary();
  runUntil([] { return false; }, 10.0);

  const float release[2] = {GetAIDatabase().paceCarRelease[0] * lap, GetAIDatabase().paceCarRelease[1] * lap};
  EXPECT_GE(watch.paceCarDeployedAt, release[0]);
  EXPECT_LE(watch.paceCarDeployedAt, release[1]);
  EXPECT_GE(watch.formedAtPaceLap, 0) << "the field never formed up; nearest " << watch.bestLo << " .. " << watch.bestHi << " on pace lap " << watch.bestLap << Summary();
  EXPECT_LE(watch.formedAtPaceLap, 2);
  EXPECT_TRUE(watch.passes.empty()) << watch.passes.front();
  EXPECT_TRUE(watch.disabledInLineup.empty()) << "car " << watch.disabledInLineup.front();
  // Lined up, pitted and restarted without race control penalising any running car.
  EXPECT_TRUE(watch.penalties.empty()) << watch.penalties.front();
  std::vector<int> entered;
  for (const Watch::Entry& e : watch.pitEntries) {
    SCOPED_TRACE(testing::Message() << "car " << e.car);
    EXPECT_EQ(e.mode, Driver::kModeCautionPitIn);
    EXPECT_TRUE(e.phase == Steward::kCautionPitsLeadLap || e.phase == Steward::kCautionPitsAll) << e.phase;
    entered.push_back(e.car);
  }
  for (int id : kShortOfFuel) {
    if (Driving(id)) {
      EXPECT_NE(std::find(entered.begin(), entered.end(), id), entered.end()) << id;
    }
  }
  // The caution ends through the restart's phases. A car a random failure disables in the
  // seconds after may stand on the track and bring out the next caution.
  const auto restart = std::find(watch.phases.begin(), watch.phases.end(), Steward::kCautionRestart);
  ASSERT_GE(watch.phases.end() - restart, 3) << Summary();
  EXPECT_EQ(std::vector<int>(restart, restart + 3),
            (std::vector<int>{Steward::kCautionRestart, Steward::kCautionWithheld, Steward::kCautionGreen}));
  for (int id = 0; id < kCars; ++id) {
    if (!Driving(id)) continue;
    SCOPED_TRACE(testing::Message() << "car " << id);
    const std::vector<int>& modes = watch.restartModes[id];
    const auto lined = std::find_if(modes.begin(), modes.end(), [](int m) {
      return m == Driver::kModeCautionOutside || m == Driver::kModeCautionInside;
    });
    ASSERT_NE(lined, modes.end());
    const auto after = std::find_if(lined, modes.end(), [](int m) {
      return m != Driver::kModeCautionOutside && m != Driver::kModeCautionInside;
    });
    // Then racing (a car may head for the pits soon after).
    ASSERT_GE(modes.end() - after, 2);
    EXPECT_EQ(std::vector<int>(after, after + 2), (std::vector<int>{Driver::kModeRejoining, Driver::kModeRacing}));
  }
  for (int id = 0; id < kCars; ++id) EXPECT_EQ(Status(id).pendingStops, 0) << "car " << id;
  h.EndSession();
  GetPlayerFile().SetPlayerless(false);
  h.Finish();
}

}  // namespace
