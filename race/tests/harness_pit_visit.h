// Scripted visits to pit road in harness races on the demo oval: the script drives the car,
// placed along the pit lane's waypoints at a set speed each frame, stopped on its stall spot,
// and tells the Steward of its pit-in and pit-out lines (the demo oval's scene has no line
// polygons), so a visit's speeds and stop are exactly the test's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "ai/ai_db.h"
#include "ai/waypoint.h"
#include "player/plrfile.h"
#include "race/pit_stop.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/pit_race_plan.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace pit_visit {

constexpr float kLimit = 24.5872f;  // the demo season's pit-road limit, 55 mph

// To the pace lap, then the skip to the green; every car then held by the test's script.
inline void StartGreen(harness::RaceHarness& h, int cars) {
  harness::SkipToGreen(h);
  if (::testing::Test::HasFatalFailure()) return;
  for (int id = 0; id < cars; ++id) GetDynMan().GetSlotById(id)->SetScriptedControl(true);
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
  PitVisitScript(harness::RaceHarness& h, const PitLane& lane, int slotId) : h_(h), lane_(lane), slotId_(slotId) {}

  // Runs the visit; the pit states the car passed through, in order. `inStall` runs each
  // frame the car is held in its stall, up to the frame its service has ended; `eachFrame`
  // after every frame of the visit (the rest of the field's script).
  std::vector<int> Run(const Visit& v, const std::function<void()>& inStall = {},
                       const std::function<void()>& eachFrame = {}) {
    VehicleSlot& slot = *GetDynMan().GetSlotById(slotId_);
    PitStop& stop = slot.GetVehicle().GetPitStop();
    std::vector<int> states{stop.GetState()};
    const auto note = [&] {
      if (stop.GetState() != states.back()) states.push_back(stop.GetState());
    };
    const auto frame = [&] {
      h_.RunFrames(1);
      note();
      if (eachFrame) eachFrame();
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
        frame();
        if (inStall) inStall();
        if (stop.GetState() == PitStop::kLeaving) stopped = true;
        continue;
      }
      harness::PlaceCar(slot, *lane_.At(s), 0.0f, speed);
      frame();
      s += speed * static_cast<float>(h_.GetFrameStep());
    }
    GetSteward().OnPitCrossing(slot, Steward::kPitOutLine);
    note();
    // Back on the main path beyond the pit lane's exit.
    const Waypoint* exit = lane_.points.back();
    harness::PlaceCar(slot, *harness::MainWaypointAt(exit->pathDistance + 30.0f), 0.0f, kLimit);
    frame();
    frame();
    return states;
  }

 private:
  harness::RaceHarness& h_;
  const PitLane& lane_;
  int slotId_;
};

}  // namespace pit_visit
