// The stall approach on the demo pit lane in the headless harness: a computer car routed to
// the pit lane with its service begun arms the approach, slows to its stall and is parked on
// its garage spot in the mode its session gives; the player's car reaching its stall faster
// than a walk is not parked.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_db.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

// A race car parked in its stall waits in mode 1 for the crew's release.
constexpr int kModeWaitingForCrew = 1;
constexpr int kPracticeOne = 1;

HarnessOptions Frames() {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;  // one AI step per frame
  o.seed = 3;
  return o;
}

// Two computer cars in the given session, already running: the player's car (slot 0) and
// one other.
SessionPlan Session(int type) {
  SessionPlan plan = harness::GreenRace(2);
  plan.sessionType = type;
  return plan;
}

// The pit-lane waypoint about `before` metres short of the car's stall (the pit lane's
// waypoint its pit-spot path links to).
const Waypoint* PitLaneBefore(const VehicleSlot& slot, float before) {
  const Waypoint* spot = slot.GetPitSpotWaypoint();
  if (spot == nullptr || spot->branch == nullptr) return nullptr;
  const Waypoint* w = spot->branch;
  float back = 0.0f;
  while (back < before && w->prev != nullptr && w->prev->branchId == w->branchId) {
    back += Length(w->position - w->prev->position);
    w = w->prev;
  }
  return w;
}

// The car on the pit lane at `w` moving at `speed`, routed along the pit lane on pit road
// with its service begun (race control does this as a car crosses the pit-in line).
void SendToStall(VehicleSlot& slot, const Waypoint& w, float speed) {
  // Out of its garage and driving (outside the race the session starts every car there).
  slot.SetCollidable(true);
  slot.SetInputControl(true);
  slot.SetPhysicsActive(true);
  harness::PlaceCar(slot, w, 0.0f, speed);
  slot.SetAIMode(Driver::kModeOnPitRoad);
  slot.lines.routeBranch = slot.GetPitLaneBranch();
  // Tracked on the pit lane, not on the main path beside it.
  slot.track.currentBranch = w.branchId;
  slot.track.lookAhead[0] = nullptr;
  slot.track.forceRefresh = true;
  slot.UpdateTrackPosition();
  slot.pit.serviceBegun = true;
  slot.plan.stallDistance = 0.0f;
  slot.lines.fixedLateral = 0.0f;
}

float HorizontalSpeed(const VehicleSlot& slot) {
  const Vec3f v = slot.GetVehicle().GetVelocity();
  return std::sqrt(v.x * v.x + v.z * v.z);
}

// What the approach showed, frame by frame, until the car was parked or `seconds` passed.
struct Approach {
  bool armed = false;          // the stall distance was set
  float speedAtArming = 0.0f;
  float arrival = 0.0f;        // the speed on the last frame before it was parked
  bool parked = false;
  int modeParked = -1;
  float parkedOffset = 1e9f;   // the car's centre from its garage spot, once parked
  float parkedSpeed = 1e9f;
  bool collidableParked = true;
};

Approach RunApproach(RaceHarness& h, VehicleSlot& slot, double seconds) {
  Approach a;
  const double end = GetVidMan().GetGameTime() + seconds;
  while (!a.parked && GetVidMan().GetGameTime() < end) {
    h.RunFrames(1);
    if (!a.armed && slot.plan.stallDistance != 0.0f) {
      a.armed = true;
      a.speedAtArming = HorizontalSpeed(slot);
    }
    if (a.armed && !slot.plan.outOfSession) a.arrival = HorizontalSpeed(slot);
    if (a.armed && slot.plan.outOfSession) {
      a.parked = true;
      a.modeParked = slot.GetAIMode();
      Vec3f position;
      Mat3f orientation;
      GetSteward().GetGarageStartPosition(slot, &position, &orientation);
      const Vec3f d = slot.GetVehicle().GetPosition() - position;
      a.parkedOffset = std::sqrt(d.x * d.x + d.z * d.z);
      a.parkedSpeed = HorizontalSpeed(slot);
      a.collidableParked = (slot.GetFlags() & VehicleSlot::kFlagCollidable) != 0;
    }
  }
  return a;
}

// Runs the session's approach of the computer car (slot 1) from 150 m short of its stall at
// the pit-road limit, and expects it parked in `mode`.
void ExpectParkedIn(int session, int mode) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Session(session)));
  harness::StartRaceWithoutRaceControl();
  h.RunFrames(2);
  VehicleSlot& slot = *GetDynMan().GetSlot(1);
  ASSERT_FALSE(slot.IsPlayer());
  const Waypoint* start = PitLaneBefore(slot, 150.0f);
  ASSERT_NE(start, nullptr);
  SendToStall(slot, *start, 20.0f);
  const Approach a = RunApproach(h, slot, 60.0);
  EXPECT_TRUE(a.armed);
  // Armed at speed, it braked toward its stall.
  EXPECT_GT(a.speedAtArming, 10.0f);
  EXPECT_LT(a.arrival, 0.5f * a.speedAtArming);
  ASSERT_TRUE(a.parked) << "stall distance " << slot.plan.stallDistance << ", speed " << HorizontalSpeed(slot);
  EXPECT_EQ(a.modeParked, mode);
  EXPECT_LT(a.parkedOffset, 0.5f);
  EXPECT_LT(a.parkedSpeed, 0.1f);
  EXPECT_FALSE(a.collidableParked);
  // Once parked the car stays where it was put.
  const Vec3f at = slot.GetVehicle().GetPosition();
  h.RunFrames(40);
  EXPECT_LT(Length(slot.GetVehicle().GetPosition() - at), 0.2f);
  h.EndSession();
  h.Finish();
}

TEST(AIStallApproachHarness, AComputerCarIsParkedInItsStallInTheRace) {
  ExpectParkedIn(race::kRace, kModeWaitingForCrew);
}

TEST(AIStallApproachHarness, AComputerCarIsParkedInItsStallInPractice) {
  ExpectParkedIn(kPracticeOne, Driver::kModeIdle);
}

// The player's car driven by the computer on pit road (handed over for the pit lane) reaches
// its stall at 10 m/s: it drives on with the approach dropped, its service flag cleared.
TEST(AIStallApproachHarness, ThePlayersCarArrivingFastIsNotParked) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Session(race::kRace)));
  harness::StartRaceWithoutRaceControl();
  h.RunFrames(2);
  VehicleSlot& slot = *GetDynMan().GetSlot(0);
  ASSERT_TRUE(slot.IsPlayer());
  slot.GetVehicle().SetAutoControlReasons(Vehicle::kAutoControlPitLane);
  const Waypoint* spot = slot.GetPitSpotWaypoint();
  ASSERT_NE(spot, nullptr);
  ASSERT_NE(spot->branch, nullptr);
  // Level with the stall, at 10 m/s: past the approach's reach of braking.
  SendToStall(slot, *spot->branch, 10.0f);
  const Vec3f from = slot.GetVehicle().GetPosition();
  bool parked = false;
  for (int frame = 0; frame < 80; ++frame) {
    h.RunFrames(1);
    parked = parked || slot.plan.outOfSession;
  }
  EXPECT_FALSE(parked);
  EXPECT_EQ(slot.plan.stallDistance, 0.0f);
  EXPECT_FALSE(slot.pit.serviceBegun);
  EXPECT_NE(slot.GetAIMode(), kModeWaitingForCrew);
  // Not held in its stall: it moves on down pit road.
  EXPECT_GT(HorizontalSpeed(slot), 0.5f);
  EXPECT_GT(Length(slot.GetVehicle().GetPosition() - from), 2.0f);
  EXPECT_TRUE((slot.GetFlags() & VehicleSlot::kFlagCollidable) != 0);
  h.EndSession();
  h.Finish();
}

}  // namespace
