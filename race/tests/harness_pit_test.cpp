// Pit stops in a harness race under green: a computer car's stop from its request through
// pit road, its stall and the service back onto the track, and a car speeding into pit road
// that is penalised and serves its pass-through on its next visit. The computer drivers do
// not drive pit road yet, so the harness drives the car: placed along the pit lane's
// waypoints at a set speed each frame, stopped on its stall spot, and the Steward told of its
// pit-in and pit-out lines (the demo oval's scene has no line polygons).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "ai/waypoint.h"
#include "player/plrfile.h"
#include "race/pit_stop.h"
#include "race/pit_timing.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/pit_race_plan.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kCars = harness::kPitRaceCars;
constexpr int kPitCar = 1;
constexpr float kLimit = 24.5872f;  // the demo season's pit-road limit, 55 mph

HarnessOptions Frames() { return harness::PitRaceFrames(); }

SessionPlan Race() { return harness::PitRacePlan(30); }

VehicleSlot& Slot(int id) { return *GetDynMan().GetSlotById(id); }

// To the pace lap, then the skip to the green; every car then held by the test's script.
void StartGreen(RaceHarness& h) {
  harness::SkipToGreen(h);
  if (::testing::Test::HasFatalFailure()) return;
  for (int id = 0; id < kCars; ++id) Slot(id).SetScriptedControl(true);
}

// The pit lane's waypoints from its entry to its exit with their distances along it.
struct PitLane {
  std::vector<const Waypoint*> points;
  std::vector<float> along;
  float length = 0.0f;

  PitLane() {
    AIDatabase& db = GetAIDatabase();
    for (int i = 0; i < db.GetWaypointCount(); ++i) {
      const Waypoint* w = db.GetWaypoint(i);
      if (w->branchId != 1) continue;
      along.push_back(points.empty() ? 0.0f : along.back() + Length(w->racingPoint - points.back()->racingPoint));
      points.push_back(w);
    }
    if (!along.empty()) length = along.back();
  }
  const Waypoint* At(float s) const {
    const auto it = std::lower_bound(along.begin(), along.end(), s);
    return points[static_cast<size_t>(std::min<ptrdiff_t>(it - along.begin(), static_cast<ptrdiff_t>(points.size()) - 1))];
  }
  // The distance along the lane of the waypoint nearest a point.
  float Nearest(const Vec3f& p) const {
    size_t best = 0;
    for (size_t i = 1; i < points.size(); ++i) {
      if (LengthSquared(points[i]->racingPoint - p) < LengthSquared(points[best]->racingPoint - p)) best = i;
    }
    return along[best];
  }
};

// One visit to pit road, driven by the script: `fast` m at `fastSpeed` from the pit-in line,
// then the limit less 4 m/s; with `stop` the car halts on its stall spot and is held there
// until its service ends. The pit-in and pit-out lines are told to the Steward as the car
// passes the lane's ends; afterwards the car goes back onto the main path.
struct Visit {
  float fast = 0.0f;
  float fastSpeed = kLimit;
  bool stop = true;
};

class PitVisitScript {
 public:
  PitVisitScript(RaceHarness& h, const PitLane& lane) : h_(h), lane_(lane) {}

  // Runs the visit; the pit states the car passed through, in order.
  std::vector<int> Run(const Visit& v, const std::function<void()>& inStall = {}) {
    VehicleSlot& slot = Slot(kPitCar);
    PitStop& stop = slot.GetVehicle().GetPitStop();
    std::vector<int> states{stop.GetState()};
    const auto note = [&] {
      if (stop.GetState() != states.back()) states.push_back(stop.GetState());
    };
    const float stall = lane_.Nearest(slot.pitSpot.position);
    float s = 0.0f;
    harness::PlaceCar(slot, *lane_.At(s), 0.0f, v.fastSpeed);
    GetSteward().OnPitCrossing(slot, Steward::kPitInLine);
    note();
    bool stopped = !v.stop;
    bool placed = false;
    const double end = GetVidMan().GetGameTime() + 200.0;
    while (s < lane_.length && GetVidMan().GetGameTime() < end) {
      const float speed = s < v.fast ? v.fastSpeed : kLimit - 4.0f;
      if (!stopped && s >= stall) {
        // Put once with its centre on the stall spot (a teleport puts the car's front end at
        // ground level on the point), braked, and left to settle until the service has ended.
        Vehicle& car = slot.GetVehicle();
        if (!placed) {
          const Vec3f ref = car.GetReferencePoint();
          car.Teleport(slot.pitSpot.position + slot.pitSpot.orientation * Vec3f(ref.x, 0.0f, ref.z), slot.pitSpot.orientation);
          harness::SetCarSpeed(slot, 0.0f);
          placed = true;
        }
        car.SetControls(0.0f, 1.0f, 0.0f);
        h_.RunFrames(1);
        note();
        if (stop.GetState() == PitStop::kInStall && inStall) inStall();
        if (stop.GetState() == PitStop::kLeaving) stopped = true;
        continue;
      }
      harness::PlaceCar(slot, *lane_.At(s), 0.0f, speed);
      h_.RunFrames(1);
      note();
      s += speed * static_cast<float>(h_.GetFrameStep());
    }
    GetSteward().OnPitCrossing(slot, Steward::kPitOutLine);
    note();
    // Back on the main path beyond the pit lane's exit.
    const Waypoint* exit = lane_.points.back();
    harness::PlaceCar(slot, *harness::MainWaypointAt(exit->pathDistance + 30.0f), 0.0f, kLimit);
    h_.RunFrames(2);
    return states;
  }

 private:
  RaceHarness& h_;
  const PitLane& lane_;
};

// The states the car's pit record went through are read frame by frame by the script.
TEST(HarnessPits, AComputerCarStopsUnderGreen) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Race()));
  StartGreen(h);
  const PitLane lane;
  ASSERT_GT(lane.points.size(), 10u);
  VehicleSlot& slot = Slot(kPitCar);
  Vehicle& car = slot.GetVehicle();
  PitStop& stop = car.GetPitStop();
  ASSERT_EQ(stop.GetState(), PitStop::kOnTrack);
  // Low on fuel; four tyres and two cans, with pressures changed from the setup's.
  car.SetFuel(10.0f);
  stop.GetMenu()[PitMenu::kFuel].SetChoice(5);
  stop.GetMenu()[PitMenu::kTires].SetChoice(PitMenu::kBothTires);
  for (int w = 0; w < 4; ++w) stop.GetMenu()[PitMenu::kLeftFrontPressure + w].SetChoice(stop.GetMenu()[PitMenu::kLeftFrontPressure + w].setupChoice + 1);
  stop.Request();
  ASSERT_EQ(stop.GetState(), PitStop::kRequested);

  float fuelSeen = 0.0f;
  PitVisitScript script(h, lane);
  const std::vector<int> states = script.Run(Visit{}, [&] { fuelSeen = std::max(fuelSeen, car.GetFuel()); });
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 0}));
  EXPECT_FALSE(stop.IsOnPitRoad());
  // The crew set of four tyres and fuel, its target plus the drawn extra and the computer
  // car's own 2 x bell; the fuel flowed during the service and the tank is full.
  EXPECT_EQ(stop.GetCrewSet(), 13);
  const double target = pit_timing::GetTargetLength(13, GetTrackInfo().GetTrackType() == TrackInfo::kSuperspeedway,
                                                    GetAIDatabase().IsPlayerPitOnLeft());
  EXPECT_GE(stop.GetLastStopDuration(), target - 8.0);
  EXPECT_LE(stop.GetLastStopDuration(), target * 1.2 + 8.0);
  EXPECT_GT(fuelSeen, 10.0f);
  EXPECT_FLOAT_EQ(car.GetFuel(), car.GetTankCapacity());
  for (int w = 0; w < 4; ++w) {
    const PitMenuItem& item = stop.GetMenu()[PitMenu::kLeftFrontPressure + w];
    EXPECT_FLOAT_EQ(stop.GetFittedPressure(w), static_cast<float>(item.Value())) << w;
  }
  // A clean visit gives no penalty.
  EXPECT_EQ(slot.GetStatus().pendingStops, 0);
  EXPECT_EQ(slot.GetStatus().finishState, VehicleStatus::kRunning);
  h.EndSession();
  h.Finish();
}

TEST(HarnessPits, ASpeederIsPenalisedAndServesItsPassThrough) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Race()));
  StartGreen(h);
  const PitLane lane;
  VehicleSlot& slot = Slot(kPitCar);
  VehicleStatus& status = slot.GetStatus();
  PitStop& stop = slot.GetVehicle().GetPitStop();
  stop.GetMenu()[PitMenu::kFuel].SetChoice(0);
  stop.GetMenu()[PitMenu::kTires].SetChoice(PitMenu::kNoTires);
  PitVisitScript script(h, lane);

  // 12 m at 10 m/s over the limit before the stop: past the 7.5 m mark, short of 15 m.
  stop.Request();
  script.Run(Visit{12.0f, kLimit + 10.0f, true});
  EXPECT_GT(stop.GetSpeedingDistance(), PitStop::kSpeedingMark);
  EXPECT_LT(stop.GetSpeedingDistance(), PitStop::kSpeedingNoStop);
  EXPECT_TRUE(stop.HasSpedIn());
  EXPECT_FALSE(stop.HasSpedOut());
  ASSERT_EQ(status.pendingStops, 1);
  EXPECT_EQ(status.GetPenalty(0).kind, VehicleStatus::kPassThrough);

  // The next visit drives through within the limit without stopping: served.
  script.Run(Visit{0.0f, kLimit - 4.0f, false});
  EXPECT_EQ(stop.GetSpeedingDistance(), 0.0f);
  EXPECT_EQ(status.pendingStops, 0);
  EXPECT_EQ(status.finishState, VehicleStatus::kRunning);
  h.EndSession();
  h.Finish();
}

}  // namespace
