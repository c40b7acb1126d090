// The driver's track position on the demo oval's waypoints: the current waypoint along the
// lap, the lap distance and its wrap, a search after a jump, pit lane 1 (its lap distances,
// the branch changes PitMan hears of, the line states in and out, the return to the main
// path) and the pace car's running-order node.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "ai/tests/oval_driver_fixture.h"
#include "ai/ai_db.h"
#include "ai/driver.h"
#include "ai/running_order.h"
#include "ai/track_info.h"
#include "race/pitman.h"
#include "shell/game.h"
#include "tools/lib/demo_hat_ground.h"
#include "vehicles/dynman.h"
#include "vehicles/tests/simple_car_fixture.h"
#include "vehicles/vehicle_slot.h"

namespace {

using oval_fixture::kSlot;
using TrackPositionTest = oval_fixture::OvalDriverTest;

TEST_F(TrackPositionTest, TheCurrentWaypointFollowsTheCarRoundTheLap) {
  AIDatabase& db = GetAIDatabase();
  const Waypoint* start = nullptr;
  for (int i = 0; i < db.GetWaypointCount() && start == nullptr; ++i)
    if (db.GetWaypoint(i)->branchId == 0) start = db.GetWaypoint(i);
  ASSERT_NE(start, nullptr);
  // Drive round one and a bit laps, 2 m at a time.
  std::vector<float> distances;
  const Waypoint* w = start;
  int wraps = 0, changes = 0;
  const Waypoint* last = nullptr;
  for (int k = 0; k < 380; ++k, w = w->next) {
    for (float ahead : {0.5f, 2.5f}) {
      ASSERT_EQ(Put(Near(*w, ahead), w->direction), 0);  // AI mode 0: position kept, result 0
      ASSERT_NE(slot_.track.lookAhead[0], nullptr);
      const Waypoint& current = *slot_.track.lookAhead[0];
      EXPECT_EQ(current.branchId, 0);
      // The current waypoint lies ahead of the car, and the chain follows it.
      EXPECT_GE(Dot(current.delta, current.racingPoint - slot_.GetVehicle().GetPosition()), 0.0f);
      EXPECT_EQ(slot_.track.lookAhead[1], current.next);
      changes += &current != last;
      last = &current;
      if (!distances.empty() && slot_.track.lapDistance < distances.back()) {
        ++wraps;
        EXPECT_GT(distances.back(), db.GetLapLength() - 20.0f);  // only at the line
        EXPECT_LT(slot_.track.lapDistance, 20.0f);
      }
      distances.push_back(slot_.track.lapDistance);
      EXPECT_EQ(GetRunningOrder().GetDistance(kSlot), slot_.track.lapDistance);
    }
  }
  EXPECT_EQ(wraps, 1);
  EXPECT_GE(changes, 370);
  // Moved 100 m on: found again by a search.
  const Waypoint* far = slot_.track.lookAhead[0];
  for (int k = 0; k < 20; ++k) far = far->next;
  Put(Near(*far, 1.0f), far->direction);
  EXPECT_EQ(slot_.track.lookAhead[0], far->next);
  // In an AI mode that drives the result is 1.
  slot_.SetAIMode(Driver::kModeRacing);
  EXPECT_EQ(Put(Near(*far, 2.0f), far->direction), 1);
}

TEST_F(TrackPositionTest, PitLaneOne) {
  const Waypoint* entry = PitEntry();
  ASSERT_NE(entry, nullptr);
  const Waypoint* pit = entry->branch;
  PitMan& pitman = GetPitMan();
  // Entering: the chain takes the link when the route leads there; the line by where the
  // car came from.
  struct Entering {
    int lineBefore;
    bool pace;
    int lineAfter;
  } entering[] = {{7, false, 15}, {8, false, 17}, {11, false, 15}, {8, true, 16}};
  for (const Entering& c : entering) {
    SCOPED_TRACE(c.lineBefore);
    slot_.Driver::Restart(0);
    slot_.SetPaceCarFlag(c.pace ? 1 : 0);
    slot_.lines.routeBranch = 1;
    Put(Near(*entry->prev, 0.5f), entry->direction);
    ASSERT_EQ(slot_.track.lookAhead[0], entry);
    EXPECT_EQ(slot_.track.lookAhead[1], pit);
    slot_.lines.lineState = c.lineBefore;
    const int calls = pitman.GetSlotCallCount();
    Put(Near(*pit, 0.5f), pit->direction);
    ASSERT_NE(slot_.track.lookAhead[0], nullptr);
    EXPECT_EQ(slot_.track.lookAhead[0]->branchId, 1);
    EXPECT_EQ(slot_.track.currentBranch, 1);
    EXPECT_EQ(slot_.lines.lineState, c.lineAfter);
    EXPECT_EQ(pitman.GetSlotCallCount(), calls + 1);
    EXPECT_TRUE(pitman.GetLastEntering());
    // The lap distance comes through the pit-lane waypoint's link to the main path.
    const Waypoint& current = *slot_.track.lookAhead[0];
    if (current.branch != nullptr && current.branch->branchId == 0) {
      EXPECT_EQ(slot_.track.lapDistance, current.branch->pathDistance);
    }
  }
  slot_.SetPaceCarFlag(0);

  // The aim waypoint marked 6 on pit lane 1 asks for the lines of the exit.
  struct Exit {
    int before, after;
  } exits[] = {{8, 17}, {12, 16}, {15, 15}, {16, 16}, {17, 17}, {7, 15}, {11, 15}};
  for (const Exit& c : exits) {
    SCOPED_TRACE(c.before);
    slot_.lines.lineState = c.before;
    slot_.lines.routeBranch = 1;
    std::vector<std::pair<Waypoint*, int>> marked;
    for (int k = 0; k <= Driver::kChainLength; ++k) {
      Waypoint* w = slot_.track.lookAhead[k];
      marked.emplace_back(w, w->specialElement);
      w->specialElement = 6;
    }
    slot_.track.forceRefresh = true;
    slot_.UpdateTrackPosition();
    EXPECT_EQ(slot_.lines.lineState, c.after);
    for (auto& m : marked) m.first->specialElement = m.second;
  }

  // Leaving pit lane 1: 15, 17 and 16 become 7, 8 and 12, held for 10 s.
  struct Leaving {
    int before, after;
  } leaving[] = {{15, 7}, {17, 8}, {16, 12}};
  for (const Leaving& c : leaving) {
    SCOPED_TRACE(c.before);
    slot_.Driver::Restart(0);
    slot_.lines.routeBranch = 1;
    Put(Near(*entry->prev, 0.5f), entry->direction);
    Put(Near(*pit, 0.5f), pit->direction);
    ASSERT_EQ(slot_.track.currentBranch, 1);
    slot_.lines.lineState = c.before;
    slot_.lines.routeBranch = 0;
    // Drive on along the chain: with the route on the main path it takes the first link
    // back.
    for (int k = 0; k < 400 && slot_.track.currentBranch != 0; ++k) {
      const Waypoint& next = *slot_.track.lookAhead[1];
      Put(Near(next, 0.5f), next.direction);
    }
    EXPECT_EQ(slot_.track.currentBranch, 0);
    EXPECT_EQ(slot_.lines.lineState, c.after);
    EXPECT_EQ(slot_.lines.lineHoldUntil, slot_.track.lastUpdateTime + 10.0f);
    EXPECT_FALSE(pitman.GetLastEntering());
  }

  // Well outside the pit lane's room and the further widths: back to the main path on
  // line 6.
  slot_.Driver::Restart(0);
  slot_.lines.routeBranch = 1;
  Put(Near(*entry->prev, 0.5f), entry->direction);
  Put(Near(*pit, 0.5f), pit->direction);
  ASSERT_EQ(slot_.track.currentBranch, 1);
  const Waypoint& on = *slot_.track.lookAhead[0];
  const float outside = std::max(on.leftRoom, on.leftRoom2) + 1.5f;
  Put(Near(on, 0.2f, -outside), on.direction);
  EXPECT_EQ(slot_.lines.lineState, 6);
  EXPECT_EQ(slot_.track.currentBranch, 0);
  EXPECT_EQ(slot_.track.lookAhead[0]->branchId, 0);
}

// Where pit lane 1 narrows past its entry, a car beyond the lane's rooms is still on pit
// road, behind the pit wall: the main path's nearest cell does not hold it, and the car
// keeps its pit lane. (Put on the main path, a car heading for its stall steered for the
// track through the pit wall and stood against it until its fuel ran out.)
TEST_F(TrackPositionTest, ACarBesideThePitLaneBehindThePitWallKeepsThePitLane) {
  const Waypoint* entry = PitEntry();
  ASSERT_NE(entry, nullptr);
  AIDatabase& db = GetAIDatabase();
  slot_.Driver::Restart(0);
  slot_.lines.routeBranch = 1;
  Put(Near(*entry->prev, 0.5f), entry->direction);
  // Down the pit lane to the first current waypoint with a point beyond its right rooms (and
  // the metre a car may run over them) that its own road still holds and the main road does
  // not: there the lane has narrowed, and a wall lies between it and the track.
  Vec3f point;
  const Waypoint* narrow = nullptr;
  for (const Waypoint* w = entry->branch; w != nullptr && w->branchId == 1 && narrow == nullptr; w = w->next) {
    Put(Near(*w, 0.2f), w->direction);
    const Waypoint* c = slot_.track.lookAhead[0];
    ASSERT_EQ(c->branchId, 1);
    point = Near(*c, 0.2f, std::max(c->rightRoom, c->rightRoom2) + 1.5f);
    const Waypoint* main = db.FindWaypointOnBranch(point, 0);
    if (main != nullptr && main->DistanceOutsideCell(point) > 0.0f && c->DistanceOutsideCell(point) < 0.0f) narrow = c;
  }
  ASSERT_NE(narrow, nullptr);
  Put(point, narrow->direction);
  EXPECT_EQ(slot_.track.currentBranch, 1) << "at the pit lane's waypoint " << narrow->pathDistance;
  EXPECT_EQ(slot_.track.lookAhead[0]->branchId, 1);
}

// Laterals are measured from the current waypoint's racing line, and where pit lane 1 meets
// the main path again the two lines lie metres apart. As the current waypoint moves over, the
// car's aim keeps its place on the road: the desired lateral is re-expressed on the main
// path's line and blends from there onto the line the car is given (7), instead of the same
// number standing for a point metres across the road.
// (Kept as the same number, it stood for a point 4.35 m across the road here: a car leaving
// pit road swerved on the merge.)
TEST_F(TrackPositionTest, TheAimKeepsItsPlaceOnTheRoadAsTheCurrentWaypointLeavesThePitLane) {
  const Waypoint* entry = PitEntry();
  ASSERT_NE(entry, nullptr);
  const Waypoint* pit = entry->branch;
  slot_.lines.routeBranch = 1;
  Put(Near(*entry->prev, 0.5f), entry->direction);
  Put(Near(*pit, 0.5f), pit->direction);
  ASSERT_EQ(slot_.track.currentBranch, 1);
  // Past the stalls' links, the first link back onto the main path: the lane's exit, whose
  // line runs in beside the main path's from 4.5 m away.
  const Waypoint* exit = nullptr;
  bool stalls = false;
  for (const Waypoint* q = pit; q != nullptr && q->branchId == 1 && exit == nullptr; q = q->next) {
    if (q->branch != nullptr && q->branch->branchId > 1) stalls = true;
    if (stalls && q->branch != nullptr && q->branch->branchId == 0) exit = q;
  }
  ASSERT_NE(exit, nullptr);
  // Down the pit lane to the exit; there the car is routed back onto the main path.
  const auto beforeExit = [&] {
    const Waypoint* c = slot_.track.lookAhead[0];
    return c == exit->prev || c == exit->prev->prev;
  };
  for (int k = 0; k < 400 && !beforeExit(); ++k) {
    const Waypoint& next = *slot_.track.lookAhead[0]->next;
    Put(Near(next, -0.5f), next.direction);
  }
  ASSERT_TRUE(beforeExit());
  slot_.SetCurrentLine(15);
  slot_.lines.routeBranch = 0;
  const auto lateralOn = [](const Waypoint& w, const Vec3f& p) {
    return (p.x - w.racingPoint.x) * w.perp.x + (p.z - w.racingPoint.z) * w.perp.z;
  };
  bool merged = false;
  for (int k = 0; k < 400 && !merged; ++k) {
    const Waypoint& before = *slot_.track.lookAhead[0];
    slot_.UpdateLineBlend();
    const Vec3f aim = before.racingPoint + before.perp * slot_.lines.desiredLateral;
    const Waypoint& next = *slot_.track.lookAhead[1];
    Put(Near(next, 0.5f), next.direction);
    const Waypoint& now = *slot_.track.lookAhead[0];
    if (now.branchId == before.branchId) continue;
    merged = true;
    // The two lines lie apart here: the same number on the main path is another place.
    ASSERT_GT(std::fabs(lateralOn(now, aim) - lateralOn(before, aim)), 2.0f);
    // Re-expressed, and the groove starts there, blending onto line 7.
    EXPECT_NEAR(slot_.lines.desiredLateral, lateralOn(now, aim), 0.05f);
    EXPECT_EQ(slot_.lines.lineState, 7);
    slot_.UpdateLineBlend();
    EXPECT_NEAR(slot_.lines.desiredLateral, lateralOn(now, aim), 0.1f);
    const float line = slot_.GetLineLateral(7);
    for (int step = 0; step < 400; ++step) slot_.UpdateLineBlend();
    EXPECT_NEAR(slot_.lines.desiredLateral, line, 0.05f);
  }
  EXPECT_TRUE(merged);
}

TEST_F(TrackPositionTest, ThePaceCarNeverMovesItsNode) {
  AIDatabase& db = GetAIDatabase();
  const Waypoint* w = db.GetWaypoint(0);
  slot_.SetPaceCarFlag(1);
  GetRunningOrder().SetDistance(kSlot, 123.0f);
  for (int k = 0; k < 30; ++k, w = w->next) Put(Near(*w, 1.0f), w->direction);
  EXPECT_GT(slot_.track.lapDistance, 0.0f);
  EXPECT_EQ(GetRunningOrder().GetDistance(kSlot), 123.0f);
  slot_.SetPaceCarFlag(0);
}

TEST_F(TrackPositionTest, ProximityRecordsMeasureTheCar) {
  NearbyCarRecord& record = GetNearbyCarRecords()[kSlot];
  record.SetCar(&slot_);
  // The car at (10, 0, 20) heading along +x at 20 m/s; near, it is also measured 2.5 m ahead
  // of and behind its centre along its length (its z column).
  Put(Vec3f(10.0f, 0.0f, 20.0f), Vec3f(1, 0, 0));
  const Vec3f centre = slot_.GetVehicle().GetPosition();
  const Vec3f length = slot_.GetVehicle().GetOrientation().Column(2);
  const Vec3f right = Cross(Vec3f(0, 1, 0), Vec3f(0, 0, 1));  // right of a line along +z
  struct Case {
    bool near;
    int points;
  } cases[] = {{false, 1}, {true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.near);
    record.SetNeedsUpdate();
    record.SetNear(c.near);
    float along[3] = {}, across[3] = {};
    ASSERT_EQ(record.MeasureAgainstLine(Vec3f(0, 0, 0), Vec3f(0, 5, 2), along, across), c.points);
    EXPECT_FALSE(record.NeedsUpdate());
    const Vec3f samples[3] = {centre, centre - length * 2.5f, centre + length * 2.5f};
    for (int i = 0; i < c.points; ++i) {
      EXPECT_FLOAT_EQ(along[i], samples[i].z);  // the line's direction counts only horizontally
      EXPECT_FLOAT_EQ(across[i], Dot(samples[i], right));
    }
  }
  record.SetNear(false);
  // The lateral from a waypoint's racing line, along its perp.
  const Waypoint& w = *GetAIDatabase().GetWaypoint(20);
  Put(Near(w, 1.0f, 2.5f), w.direction);
  EXPECT_NEAR(record.LateralFromRacingLine(w), 2.5f, 1e-3f);
  // The closing speed: the velocity (plus 0.2 s of acceleration) along a direction, minus the
  // other car's speed.
  Put(Vec3f(10.0f, 0.0f, 20.0f), Vec3f(1, 0, 0), 30.0f);
  EXPECT_FLOAT_EQ(record.ClosingSpeed(Vec3f(1, 0, 0), 25.0f), 5.0f);
  EXPECT_FLOAT_EQ(record.ClosingSpeed(Vec3f(0, 0, 1), 25.0f), -25.0f);
  // A record without a car measures nothing.
  record.SetCar(nullptr);
  float along[3], across[3];
  EXPECT_EQ(record.MeasureAgainstLine(Vec3f(), Vec3f(1, 0, 0), along, across), 0);
  EXPECT_EQ(record.ClosingSpeed(Vec3f(1, 0, 0), 25.0f), 0.0f);
}

}  // namespace
