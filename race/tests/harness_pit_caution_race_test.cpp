// Cautions in all-computer harness races: the computer-driven pace car leaves its garage spot
// on pit road, leads the field and pits before the restart; in a 30-lap race on 12-lap tanks
// a caution late in the first run brings the computer cars into the pits on their own once
// the pits open (none while they are closed, even when forced), each stop taking the car out
// of the line-up on pit road and back in at its exit; rain's yellow for wet tyres brings the
// field in for wets once the pits open.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "player/plrfile.h"
#include "race/caution_lineup.h"
#include "race/event_record.h"
#include "race/pace_car.h"
#include "race/pit_stop.h"
#include "race/steward.h"
#include "race/tests/caution_field.h"
#include "race/tests/pit_race.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using namespace pit_race;

// Runs frames with `frame` until `done` holds or `seconds` of game time have passed.
template <typename Done>
void RunUntil(RaceHarness& h, const harness::FrameCallback& frame, Done done, double seconds) {
  const double end = GetVidMan().GetGameTime() + seconds;
  h.RunWhile([&] { return !done() && GetVidMan().GetGameTime() < end; }, frame);
}

// What the pace car did under the caution.
struct PaceCarWatch {
  std::vector<int> phases;        // caution phases, one entry per change
  double travelled = 0.0;         // metres along the lap while deployed
  float topSpeed = 0.0f;          // its fastest while deployed
  bool onMainPath = false;        // its driver tracked it on the main path
  bool releaseSeen = false;       // the lead car closed up and the release was taken
  bool outAtWithholding = true;   // still deployed as the green was withheld (phase 7)
  float lastDistance = -1.0f;
  float deployedAt = -1.0f;       // its lap distance when it first deployed

  void Frame() {
    const int caution = GetSteward().GetCautionPhase();
    if (phases.empty() || phases.back() != caution) {
      phases.push_back(caution);
      if (caution == Steward::kCautionWithheld) outAtWithholding = GetPaceCar().IsDeployed();
    }
    PaceCar& pace = GetPaceCar();
    VehicleSlot& slot = Slot(DynMan::kPaceCarSlot);
    if (!pace.IsDeployed()) {
      lastDistance = -1.0f;
      return;
    }
    if (caution >= Steward::kCautionPitsClosed && !pace.IsReleasePending()) releaseSeen = true;
    topSpeed = std::max(topSpeed, slot.track.speed);
    onMainPath = onMainPath || (slot.track.currentBranch == 0 && slot.track.speed > 10.0f);
    const float lap = GetAIDatabase().GetLapLength();
    const float d = pace.GetLapDistance();
    if (deployedAt < 0.0f) deployedAt = d;
    if (lastDistance >= 0.0f) {
      float step = d - lastDistance;
      if (step < -0.5f * lap) step += lap;
      if (step > 0.5f * lap) step -= lap;
      travelled += step;
    }
    lastDistance = d;
  }
};

// Where a car stopped now would have the longest clear road behind it: a distance along the
// track description (400-1100 m from the line, away from pit road and its lead-in and
// lead-out), or -1 when no such spot has `clear` metres of road behind it free of running cars.
double ClearSpot(const track::TrackDescription& track, int id, double clear) {
  const double lap = track.Length();
  std::vector<double> others;
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    const VehicleSlot* s = dyn.GetListEntry(i);
    if (s == nullptr || s->GetSlotId() == id || s->GetSlotId() == DynMan::kPaceCarSlot ||
        s->GetStatus().finishState != VehicleStatus::kRunning)
      continue;
    const Vec3f p = s->GetVehicle().GetPosition();
    double at, t;
    track.Project(Vec3d(p.x, p.y, p.z), &at, &t);
    others.push_back(at);
  }
  double best = -1.0, bestClear = clear;
  for (double spot = 400.0; spot <= 1100.0; spot += 10.0) {
    double road = lap;
    for (double o : others) road = std::min(road, std::fmod(spot - o + 2.0 * lap, lap));
    if (road >= bestClear) {
      bestClear = road;
      best = spot;
    }
  }
  return best;
}

// A car stopped on the inside edge of the track at `spot`: its driver's controls off, brakes
// on, at rest; three wheels off it make the caution a full one.
void StopCar(const track::TrackDescription& track, int id, double spot, int partsOff) {
  VehicleSlot& slot = Slot(id);
  slot.SetScriptedControl(true);
  Vehicle& car = slot.GetVehicle();
  const Vec3d at = track.SurfacePoint(spot, 0.0);
  car.Teleport(Vec3f(float(at.x), float(at.y) + 0.3f, float(at.z)), caution_field::HeadingAt(track, spot));
  caution_field::StopOnInsideEdge(track, car);
  for (int wheel = 0; wheel < partsOff; ++wheel) car.DetachPart(wheel);
}

// A car stopped once the leader has run `lap` laps, with `wheelsOff` wheels off, and retired
// once the pits have closed (an earlier caution leaves it racing); `Frame` runs each frame.
// A car that stops dead from racing speed cannot be avoided by the car right behind it (one
// that hit it was disabled and coasted into the closed pits), and waiting until no car ran
// close behind it moved the caution laps later when the field ran in a train: so the car is
// stopped at once where the road behind it is clear for 150 m, away from pit road. With at
// most four cars running on the 1500 m lap the longest gap between two of them is at least
// 375 m, so such a spot is found unless the cars bunch within the 700 m searched.
struct StoppedCar {
  static constexpr double kClearBehind = 150.0;
  StoppedCar(int car, int atLap, int partsOff) : id(car), lap(atLap), wheelsOff(partsOff) {}
  int id;
  int lap;
  int wheelsOff;
  bool stopped = false;
  const track::TrackDescription track;

  void Frame() {
    Steward& steward = GetSteward();
    if (!stopped && Slot(steward.GetVehicleAtPlace(0)).GetStatus().laps >= lap) {
      const double spot = ClearSpot(track, id, kClearBehind);
      if (spot >= 0.0) {
        stopped = true;
        StopCar(track, id, spot, wheelsOff);
      }
    }
    if (stopped && steward.GetCautionPhase() >= Steward::kCautionPitsClosed &&
        Slot(id).GetStatus().finishState == VehicleStatus::kRunning)
      Slot(id).GetStatus().PostRetirement(true, 1, false);
  }
};

TEST(HarnessComputerPaceCar, LeavesItsSpotLeadsTheCautionAndPitsBeforeTheRestart) {
  constexpr int kCars = 4;
  constexpr int kStoppedCar = 3;
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(ThirtyLapRace(kCars, 2)));
  PitRace race(kCars);
  race.StartGreen(h);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  Steward& steward = GetSteward();
  PaceCarWatch watch;
  StoppedCar stopped{kStoppedCar, 1, 0};
  const auto frame = [&](RaceHarness&) {
    stopped.Frame();
    race.Frame();
    watch.Frame();
    return RaceHarness::kGoOn;
  };
  RunUntil(h, frame, [&] { return steward.GetCautionPhase() != 0; }, 300.0);
  ASSERT_EQ(steward.GetCautionPhase(), Steward::kCautionDetected) << race.Summary();
  h.RunFrames(2, frame);
  EXPECT_TRUE(GetPaceCar().IsDeployed());
  // Through the caution to the green.
  RunUntil(h, frame, [&] { return watch.phases.size() > 1 && steward.GetCautionPhase() == 0; }, 600.0);
  ASSERT_EQ(steward.GetCautionPhase(), 0) << race.Summary();
  h.RunFrames(2, frame);
  // It drove out from pit road onto the track and led at the formation speed, one lap per
  // caution lap counted, the lead car closing up behind it for the release.
  EXPECT_TRUE(watch.onMainPath);
  // From its spot to the line, then a lap for each further caution lap counted.
  EXPECT_GE(watch.travelled, (steward.GetCautionLength() - 1) * GetAIDatabase().GetLapLength() - watch.deployedAt - 5.0f);
  EXPECT_GE(GetPaceCar().GetLapCount(), steward.GetCautionLength() - 1);
  EXPECT_GT(watch.topSpeed, 0.8f * steward.GetFormationSpeed());
  EXPECT_LT(watch.topSpeed, 1.1f * steward.GetFormationSpeed());
  EXPECT_TRUE(watch.releaseSeen);
  // In before the green was withheld, and parked since.
  EXPECT_FALSE(watch.outAtWithholding);
  EXPECT_FALSE(GetPaceCar().IsDeployed());
  EXPECT_EQ(watch.phases, (std::vector<int>{0, 1, 2, 4, 6, 7, 0}));
  h.EndSession();
  GetPlayerFile().SetPlayerless(false);
  h.Finish();
}

// A car's drive down pit road under the caution: the phase it entered in and whether it was
// in the line-up just after entering and just after leaving.
struct CautionVisit {
  int car = -1;
  int phaseAtEntry = -1;
  bool inLineupOnEntry = true;
  bool inLineupOnExit = false;
  int lapsBehindOnExit = 99;
  bool left = false;
};

// Watches every car's pit-road visits that begin while a caution is out.
class CautionVisits {
 public:
  // Every car but `ignored` (the stopped car: retired, it is no part of the stops watched).
  CautionVisits(int cars, int ignored)
      : onRoad_(static_cast<size_t>(cars), false), open_(static_cast<size_t>(cars), -1), ignored_(ignored) {}

  void Frame() {
    const int caution = GetSteward().GetCautionPhase();
    for (int id = 0; id < static_cast<int>(onRoad_.size()); ++id) {
      const bool on = Slot(id).GetVehicle().GetPitStop().IsOnPitRoad();
      const size_t i = static_cast<size_t>(id);
      if (on && !onRoad_[i] && caution != Steward::kCautionGreen && id != ignored_) {
        CautionVisit v;
        v.car = id;
        v.phaseAtEntry = caution;
        v.inLineupOnEntry = GetCautionLineup().Contains(id);
        open_[i] = static_cast<int>(visits.size());
        visits.push_back(v);
      }
      if (!on && onRoad_[i] && open_[i] >= 0) {
        CautionVisit& v = visits[static_cast<size_t>(open_[i])];
        v.left = true;
        v.inLineupOnExit = GetCautionLineup().Contains(id);
        v.lapsBehindOnExit = Slot(id).GetStatus().GetLapsBehindPace();
        open_[i] = -1;
      }
      onRoad_[i] = on;
    }
  }

  std::vector<CautionVisit> visits;

 private:
  std::vector<bool> onRoad_;
  std::vector<int> open_;
  int ignored_;
};

// A full caution late in the second stint of a 30-lap race on 12-lap tanks: the cars short of
// fuel for the rest of the race pit on their own once the pits open, none while they are
// closed (not even when forced), each leaving the line-up on pit road and joining it again at
// its exit; the field forms up behind the pace car without any car drawing a penalty from
// race control, and the race then runs to its end on the two-stop plan and the results file
// verifies.
//
// Seed 7: on seeds 5, 13 and 17 a car of the outside line spins as the withheld green turns
// green and brings a second caution (the computer drivers' restart, not the pits).
TEST(HarnessPitCautionRace, ComputerCarsPitOnTheirOwnOnlyOnceThePitsOpen) {
  constexpr int kCars = 5;
  constexpr int kStoppedCar = 4;
  constexpr int kForcedCar = 1;
  // The leader's lap at which a car stops: the caution's pits open two or three laps on,
  // when a car fuelled at lap 10 for the stint to lap 20 has under four laps left in its tank.
  constexpr int kCautionLap = 16;
  harness::HarnessOptions frames = Frames();
  frames.seed = 1;
  RaceHarness h(frames);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(ThirtyLapRace(kCars, 2)));
  PitRace race(kCars);
  race.StartGreen(h);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  Steward& steward = GetSteward();
  CautionVisits visits(kCars, kStoppedCar);
  std::vector<int> phases;
  // Three wheels off: a full caution, with the pits open to the lead lap first.
  StoppedCar stopped{kStoppedCar, kCautionLap, 3};
  bool forced = false;
  int forcedState = -1;
  const auto frame = [&](RaceHarness&) {
    stopped.Frame();
    const int caution = steward.GetCautionPhase();
    // Every change race control posted (event 22), in order: two may fall in one frame.
    if (phases.empty()) phases.push_back(caution);
    for (const EventRecord& r : GetReplay().GetLastRecordedEvents()) {
      if (r.GetClass() == EventRecord::kClassRace && r.GetType() == 22) phases.push_back(r.GetU8(0));
    }
    // With the pits closed even a forced request is refused.
    if (caution == Steward::kCautionPitsClosed && !forced) {
      forced = true;
      Slot(kForcedCar).RequestPitStop(true);
      forcedState = Slot(kForcedCar).GetVehicle().GetPitStop().GetState();
    }
    race.Frame();
    visits.Frame();
    return RaceHarness::kGoOn;
  };
  const double end = GetVidMan().GetGameTime() + 1800.0;
  h.RunWhile([&] { return !steward.AllCarsFinished() && GetVidMan().GetGameTime() < end; }, frame);
  ASSERT_TRUE(steward.AllCarsFinished()) << race.Summary();
  ASSERT_TRUE(stopped.stopped);
  EXPECT_EQ(phases, (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 0})) << race.Summary();
  EXPECT_TRUE(forced);
  EXPECT_EQ(forcedState, PitStop::kOnTrack);
  // Stops under the caution only once the pits were open, each out of the line-up on pit road
  // and back in it at the exit.
  std::map<int, int> enteredIn;
  for (const CautionVisit& v : visits.visits) {
    SCOPED_TRACE(testing::Message() << "car " << v.car << " entered in phase " << v.phaseAtEntry);
    EXPECT_NE(v.car, kStoppedCar);
    EXPECT_TRUE(v.phaseAtEntry >= Steward::kCautionPitsLeadLap && v.phaseAtEntry <= Steward::kCautionRestart);
    EXPECT_FALSE(v.inLineupOnEntry);
    ASSERT_TRUE(v.left);
    EXPECT_TRUE(v.inLineupOnExit);
    EXPECT_TRUE(v.lapsBehindOnExit == 0 || v.lapsBehindOnExit == -1) << v.lapsBehindOnExit;
    ++enteredIn[v.phaseAtEntry];
  }
  // The field races at one pace, so no car is lapped: the cars that need fuel for the rest of
  // the race are on the leader's lap and come in once the pits open to it (the pits may open
  // to all in the same lap, before they reach pit road).
  EXPECT_GE(enteredIn[Steward::kCautionPitsLeadLap] + enteredIn[Steward::kCautionPitsAll], 1) << race.Summary();
  for (int id = 0; id < kCars; ++id) {
    if (id == kStoppedCar) continue;
    race.ExpectStops(id, 2);
    EXPECT_EQ(Slot(id).GetStatus().finishState, VehicleStatus::kFinished) << id;
    // Lined up, stopped and rejoined without breaking an order or pit-road rule.
    EXPECT_TRUE(race.Seen(id).penalties.empty()) << id << "\n" << race.Summary();
  }
  race.ExpectResultsFile();
  h.EndSession();
  GetPlayerFile().SetPlayerless(false);
  h.Finish();
}

// Rain on the demo oval: the season's race block turns to rain a few laps in, and the
// weather throws the yellow for wet tyres and calls every car in. No car is sent into the
// closed pits (a penalty) and the closing pits do not withdraw the call: once they open every
// car comes in, once, without a penalty; nothing more is thrown for the rain.
TEST(HarnessPitCautionRace, TheWetTyreYellowBringsTheFieldInOnceThePitsOpen) {
  constexpr int kCars = 4;
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  SessionPlan plan = ThirtyLapRace(kCars, 2);
  plan.beforeInit = [base = plan.beforeInit] {
    base();
    PlayerFile& p = GetPlayerFile();
    p.raceConditions.weather[0].Set(1);
    p.raceConditions.timeScaledWeather[0].Set(false);
  };
  ASSERT_TRUE(h.BeginSession(plan));
  PitRace race(kCars);
  race.StartGreen(h);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  Steward& steward = GetSteward();
  const int requests = steward.GetCautionRequestCount();
  CautionVisits visits(kCars, -1);
  const auto frame = [&](RaceHarness&) {
    race.Frame();
    visits.Frame();
    return RaceHarness::kGoOn;
  };
  RunUntil(h, frame, [&] { return steward.GetCautionRequestCount() > requests; }, 240.0);
  ASSERT_EQ(steward.GetCautionRequestCount(), requests + 1) << race.Summary();
  EXPECT_NE(steward.GetCautionPhase(), Steward::kCautionGreen);
  // Through the caution to the green and a little beyond.
  RunUntil(h, frame, [&] { return steward.GetCautionPhase() == Steward::kCautionGreen; }, 600.0);
  ASSERT_EQ(steward.GetCautionPhase(), Steward::kCautionGreen) << race.Summary();
  h.RunSeconds(20.0, frame);
  EXPECT_EQ(steward.GetCautionRequestCount(), requests + 1);
  std::map<int, int> stops;
  for (const CautionVisit& v : visits.visits) {
    SCOPED_TRACE(testing::Message() << "car " << v.car << " entered in phase " << v.phaseAtEntry);
    EXPECT_TRUE(v.phaseAtEntry >= Steward::kCautionPitsLeadLap && v.phaseAtEntry <= Steward::kCautionRestart);
    EXPECT_TRUE(v.left);
    ++stops[v.car];
  }
  for (int id = 0; id < kCars; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(stops[id], 1) << race.Summary();
    // The stop took up the call (the demo oval's pit menu offers one compound, so the car
    // keeps its dry tyres there).
    EXPECT_FALSE(Slot(id).pit.wetTireRequest);
    EXPECT_EQ(Slot(id).GetStatus().finishState, VehicleStatus::kRunning);
    EXPECT_TRUE(race.Seen(id).penalties.empty()) << race.Summary();
  }
  h.EndSession();
  GetPlayerFile().SetPlayerless(false);
  h.Finish();
}

}  // namespace
