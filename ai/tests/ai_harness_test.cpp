// The waypoint database in the headless race harness on the demo installation: start
// places from the file's grid and stalls, and the player's pit entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ai/ai_db.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kRaceSession = 7;
constexpr int kFormationPhase = 3;
constexpr int kPracticeSession = 1;

SessionPlan Field(bool player, int session, int phase) {
  SessionPlan plan{std::vector<int>(10, kModeSimplified)};
  if (player) plan.modes[0] = kModeFullModel;
  plan.sessionType = session;
  plan.sessionPhase = phase;
  return plan;
}

// The horizontal angle between the car's forward axis and a direction.
float HeadingError(const Mat3f& orientation, const Vec3f& direction) {
  const Vec3f forward = -orientation.Column(2);
  return std::fabs(std::remainder(std::atan2(forward.x, forward.z) - std::atan2(direction.x, direction.z), 2.0f * kPi));
}

TEST(AIHarness, FormationPutsTheFieldOnTheFilesGrid) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Field(false, kRaceSession, kFormationPhase)));
  AIDatabase& db = GetAIDatabase();
  ASSERT_GT(db.GetWaypointCount(), 400);  // the demo file was read
  DynMan& dyn = GetDynMan();
  ASSERT_EQ(dyn.GetVehicleCount(), 10);
  for (int i = 0; i < 10; ++i) {
    const VehicleSlot& slot = *dyn.GetSlot(i);
    const TrackSpot spot = db.GetGridSpot(slot.GetStatus().GetStartPlace());
    // The car's reference point (its front end at ground level) stands on the spot.
    const Vehicle& car = slot.GetVehicle();
    const Vec3f reference = car.GetPosition() + car.GetOrientation() * car.GetReferencePoint();
    EXPECT_LT(Length(reference - spot.position), 1e-4f) << i;
  }
  h.RunSeconds(2.0);
  for (int i = 0; i < 10; ++i) {
    const VehicleSlot& slot = *dyn.GetSlot(i);
    const Vehicle& car = slot.GetVehicle();
    const Vec3f p = car.GetPosition() + car.GetOrientation() * car.GetReferencePoint();
    const TrackSpot spot = db.GetGridSpot(slot.GetStatus().GetStartPlace());
    EXPECT_LT(std::hypot(p.x - spot.position.x, p.z - spot.position.z), 0.5f) << i;
    const Waypoint* w = db.FindNearestWaypoint(p);
    ASSERT_NE(w, nullptr);
    EXPECT_LT(HeadingError(slot.GetVehicle().GetOrientation(), w->direction), 0.01f) << i;
    EXPECT_GT(slot.GetVehicle().GetOrientation().Column(1).y, 0.99f) << i;  // upright on the bank
  }
  h.EndSession();
  h.Finish();
}

TEST(AIHarness, PracticeStartsInTheStallsAndThePlayerGetsAPitEntry) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Field(true, kPracticeSession, 0)));
  AIDatabase& db = GetAIDatabase();
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < 10; ++i) {
    const VehicleSlot& slot = *dyn.GetSlot(i);
    ASSERT_GE(slot.GetPitSpotIndex(), 0) << i;
    const Vehicle& car = slot.GetVehicle();
    const Vec3f reference = car.GetPosition() + car.GetOrientation() * car.GetReferencePoint();
    EXPECT_LT(Length(reference - db.GetPitSpot(slot.GetPitSpotIndex()).position), 1e-4f) << i;
  }
  // The player's pit entry: 20 m before the main waypoint that branches into the pit lane.
  ASSERT_TRUE(db.HasPlayerPitEntryDistance());
  const Waypoint* entry = nullptr;
  for (int i = 0; i < db.GetWaypointCount() && entry == nullptr; ++i) {
    const Waypoint* w = db.GetWaypoint(i);
    if (w->branchId == 0 && w->branch != nullptr && w->branch->branchId == 1) entry = w;
  }
  ASSERT_NE(entry, nullptr);
  EXPECT_FLOAT_EQ(db.GetPlayerPitEntryDistance(), entry->pathDistance - 20.0f);
  EXPECT_TRUE(db.IsPlayerPitOnLeft());
  // The player's car, which has that pit entry, enters pit lane 1 on line 14: it holds its
  // lateral from the line it leaves.
  ASSERT_TRUE(dyn.HasPlayer());
  VehicleSlot& player = *dyn.GetListEntry(dyn.GetPlayerIndex());
  ASSERT_TRUE(player.IsPlayer());
  Vehicle& car = player.GetVehicle();
  // Handed to the computer on the pit lane.
  car.SetControlMode(kModeSimplified, 0);
  car.SetAutoControlReasons(Vehicle::kAutoControlPitLane);
  player.lines.routeBranch = 1;
  harness::PlaceCar(player, *entry->prev, 0.0f, 20.0f);
  for (int k = 0; k < 10 && player.track.lookAhead[0] != entry; ++k) {
    const Vec3f start = car.GetPosition();
    car.Teleport(start + entry->prev->direction * 3.0f, car.GetOrientation());
    car.SetMotion(start + entry->prev->direction * 3.0f, car.GetOrientation(), car.GetVelocity());
    player.UpdateTrackPosition();
  }
  ASSERT_EQ(player.track.lookAhead[0], entry);
  ASSERT_EQ(player.track.lookAhead[1], entry->branch);
  player.SetCurrentLine(8);
  player.lines.desiredLateral = player.GetLineLateral(8) + 0.75f;
  car.Teleport(entry->branch->racingPoint + Vec3f(0, 0.5f, 0) + entry->branch->direction * 0.5f, car.GetOrientation());
  player.UpdateTrackPosition();
  EXPECT_EQ(player.track.currentBranch, 1);
  EXPECT_EQ(player.lines.lineState, 14);
  EXPECT_EQ(player.lines.storedLine, 8);
  EXPECT_FLOAT_EQ(player.GetLineLateral(14), player.lines.desiredLateral);
  h.EndSession();
  h.Finish();
}

// Ten computer cars on the demo oval: the first car restarted computes the speed profile
// on the session's height tree; the others find the track's reference lap and compute
// nothing; a second session on the same track computes nothing new. The reference lap is
// planned with the profile's share of the tyres' grip (0.86): about 31.7 s. In the middle of
// the banked turns the tyres carry about 1.7 times the car's weight, and their grip falls
// with the load (there about 15 % below its light-load value): the turns are planned about
// 11 % slower than on tyres whose grip kept to its light-load value, which plan 30.2 s.
TEST(AIHarness, TheFirstCarRestartedComputesTheSpeedProfileOnce) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  AIDatabase& db = GetAIDatabase();
  const int before = db.GetSpeedProfileCount();
  ASSERT_TRUE(h.BeginSession(Field(false, kPracticeSession, 0)));
  EXPECT_EQ(db.GetSpeedProfileCount(), before + 1);
  std::printf("demo oval reference lap in a session: %.3f s\n", db.GetPathTotal());
  EXPECT_GT(db.GetPathTotal(), 24.0f);
  EXPECT_LT(db.GetPathTotal(), 32.5f);
  int timed = 0;
  for (int i = 0; i < db.GetWaypointCount(); ++i) timed += db.GetWaypoint(i)->branchId == 0 && db.GetWaypoint(i)->referenceTime >= 0.0f;
  EXPECT_GT(timed, 290);
  h.EndSession();
  h.Finish();
}

}  // namespace
