// Speed planning on the demo oval: the cruise and brake outputs, the brake point against the
// corner limits, slow cars and the pit-road marker, the limits' adjustments, and walks that
// would not end or would divide by a zero turn.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "ai/tests/oval_driver_fixture.h"
#include "race/steward.h"
#include "tests/harness/ai_race.h"

namespace {

using SpeedPlanTest = oval_fixture::OvalDriverTest;

// The main-path waypoint at the middle of the first turn (the largest curvature).
const Waypoint* MidTurn() {
  AIDatabase& db = GetAIDatabase();
  const Waypoint* best = nullptr;
  for (int i = 0; i < db.GetWaypointCount(); ++i) {
    const Waypoint* w = db.GetWaypoint(i);
    if (w->branchId == 0 && w->pathDistance < db.GetLapLength() * 0.5f &&
        (best == nullptr || std::fabs(w->curvature) > std::fabs(best->curvature)))
      best = w;
  }
  return best;
}

class SpeedPlanWalk : public SpeedPlanTest {
 protected:
  void SetUp() override {
    SpeedPlanTest::SetUp();
    slot_.SetAIMode(Driver::kModeRacing);
    slot_.referenceFactor[0] = slot_.referenceFactor[1] = 1.0f;
    slot_.paceExcess = 0.0f;
    // The tyres' force of a pass that has run: the grip limit is 1.
    for (int k = 0; k < Vehicle::kWheels; ++k) {
      SimpleWheel& wheel = slot_.GetVehicle().GetWheelRecord(k);
      wheel.maxFriction = 1e4f;
      wheel.brakeInverse = 1.0f;
    }
  }
  // The waypoints the walk reads first: W2 and the one after it.
  const Waypoint* W2() const { return slot_.track.lookAhead[0]->next->next; }
};

TEST_F(SpeedPlanWalk, OutputsAgainstTheBrakePoint) {
  const Waypoint& turn = *MidTurn();
  // At 10 m/s or less no brake point: brake 0, the cruise throttle.
  Put(Near(turn, 0.5f), turn.direction, 9.0f);
  slot_.control.brake = 0.6f;
  slot_.PlanSpeed();
  EXPECT_EQ(slot_.plan.brakePointSpeed, 9999.0f);
  EXPECT_EQ(slot_.control.brake, 0.0f);
  EXPECT_EQ(slot_.control.throttle, slot_.track.onLine ? 1.0f : 0.8f);
  // The car counts as slow below 92 % of what it can carry at W2.
  EXPECT_LE(slot_.plan.lowestSpeedCap, 0.92f * 80.0f);
  // Far over the turn's limit: brakes at once, rising by 0.2 per step to the grip limit x
  // the brake strength, throttle 0.
  Put(Near(turn, 0.5f), turn.direction, 90.0f);
  ASSERT_EQ(slot_.GetVehicle().GetGripLimit(), 1.0f);
  const float most = slot_.plan.brakeStrength;
  slot_.control.brake = 0.0f;
  float expected = 0.0f;
  for (int k = 0; k < 8; ++k) {
    slot_.PlanSpeed();
    expected = std::min(most, expected + 0.2f);
    EXPECT_FLOAT_EQ(slot_.control.brake, expected) << k;
    EXPECT_EQ(slot_.control.throttle, 0.0f);
  }
  const float limit = slot_.plan.brakePointSpeed;
  EXPECT_LT(limit, 90.0f);
  // The limit of the turn at W2 (the walk's W2 is two waypoints past the one nearest the car).
  bool atW2 = false;
  for (const Waypoint* w = slot_.track.lookAhead[0]->prev; w != slot_.track.lookAhead[4]; w = w->next)
    atW2 = atW2 || std::fabs(slot_.CornerLimit(*w, 11, w->curvature, false, false) - limit) < 1e-4f;
  EXPECT_TRUE(atW2);
  // Within 0.5 m/s above the limit: the brake is kept, the throttle is the base throttle.
  Put(Near(turn, 0.5f), turn.direction, limit + 0.3f);
  slot_.control.brake = 0.37f;
  slot_.PlanSpeed();
  EXPECT_EQ(slot_.plan.brakePointSpeed, limit);
  EXPECT_EQ(slot_.control.brake, 0.37f);
  EXPECT_EQ(slot_.control.throttle, slot_.GetVehicle().GetBaseThrottle());
}

TEST_F(SpeedPlanWalk, CornerLimitsAndTheirAdjustments) {
  Waypoint& w = *GetAIDatabase().GetWaypoint(10);
  AIDatabase& db = GetAIDatabase();
  db.insideAdjustment = 2.0f;
  db.outsideAdjustment = 3.0f;
  w.cheat = 50.0f;
  slot_.paceExcess = 0.1f;
  slot_.referenceFactor[1] = 0.9f;  // the cheat value at (pace excess + second factor)
  struct Case {
    int line;
    bool adjust;
    float limit;
  } cases[] = {{11, true, 50.0f}, {6, true, 51.0f}, {8, true, 53.0f}, {7, true, 52.0f}, {8, false, 50.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(slot_.CornerLimit(w, c.line, 0.0f, false, c.adjust), c.limit) << c.line;
  slot_.plan.speedOffset = -2.0f;
  EXPECT_FLOAT_EQ(slot_.CornerLimit(w, 11, 0.0f, false, true), 48.0f);
  // Without a cheat value: the car's cornering speed, x the first factor unless at full pace.
  slot_.plan.speedOffset = 0.0f;
  w.cheat = -1.0f;
  slot_.referenceFactor[0] = 0.8f;
  const float full = slot_.CornerLimit(w, 11, 0.01f, true, false);
  EXPECT_GT(full, 0.0f);
  EXPECT_FLOAT_EQ(slot_.CornerLimit(w, 11, 0.01f, false, true), 0.8f * full);
}

TEST_F(SpeedPlanWalk, SlowCarsAndThePitRoadMarker) {
  // A slow car marked at 29 m/s (passed at 30), seen by a car at 40 m/s: 37.5 m/s, whatever
  // its distance; never below the slow-car floor.
  EXPECT_FLOAT_EQ(Driver::SlowCarLimit(40.0f, 30.0f, 0.0f), 37.5f);
  EXPECT_FLOAT_EQ(Driver::SlowCarLimit(40.0f, 30.0f, 38.0f), 38.0f);
  EXPECT_FLOAT_EQ(Driver::SlowCarLimit(0.0f, 30.0f, 5.0f), 5.0f);

  const Waypoint& straight = *harness::MainWaypointAt(GetAIDatabase().GetLapLength() * 0.5f);
  Put(Near(straight, 0.5f), straight.direction, 40.0f);
  Waypoint& w3 = *const_cast<Waypoint*>(W2())->next;
  // A live marker just past W2: the brake point is there and the car steers round the zone.
  const float marked = 29.0f;
  const float now = slot_.track.lastUpdateTime;
  w3.MarkSlowCarAt(now, &marked, 1.0f, -2.0f, 2.0f);
  slot_.PlanSpeed();
  EXPECT_EQ(slot_.plan.zoneWaypoint, &w3);
  EXPECT_EQ(slot_.plan.zone[0], -2.0f);
  EXPECT_EQ(slot_.plan.zone[1], 2.0f);
  EXPECT_FLOAT_EQ(slot_.plan.zoneHoldTime, now + 2.0f);
  EXPECT_EQ(slot_.plan.brakePointSpeed, 9999.0f);
  // The pace car passes slow cars.
  slot_.plan.zoneWaypoint = nullptr;
  slot_.plan.zoneHoldTime = -1.0f;
  slot_.SetPaceCarFlag(1);
  slot_.PlanSpeed();
  EXPECT_EQ(slot_.plan.zoneWaypoint, nullptr);
  EXPECT_EQ(slot_.plan.zone[0], 1.0f);  // the zone is gone once its hold time passed
  slot_.SetPaceCarFlag(0);
  w3.markerExpiry = -1.0f;
  w3.markedSpeed = nullptr;
  // A permanent pit-road marker ahead: the pit-road limit is the brake point's limit.
  w3.markerExpiry = FLT_MAX;
  slot_.PlanSpeed();
  EXPECT_EQ(slot_.plan.brakePointSpeed, *GetSteward().GetPitRoadSpeedLimit());
  EXPECT_GT(slot_.control.brake, 0.0f);
  w3.markerExpiry = -1.0f;
}

TEST_F(SpeedPlanWalk, WalksThatWouldNotEnd) {
  // A car that never slows (k = 0) walks at most the waypoint count and cruises.
  const Waypoint& straight = *harness::MainWaypointAt(GetAIDatabase().GetLapLength() * 0.5f);
  Put(Near(straight, 0.5f), straight.direction, 20.0f);
  slot_.plan.brakingFactor[2] = 0.0f;
  slot_.PlanSpeed();
  EXPECT_EQ(slot_.plan.brakePointSpeed, 9999.0f);
  EXPECT_EQ(slot_.control.brake, 0.0f);
  slot_.plan.brakingFactor[2] = 0.8f;
  // A branch link without a turn value: a corner limit of 0, never a NaN.
  const Waypoint* entry = PitEntry();
  ASSERT_NE(entry, nullptr);
  Waypoint* before = entry->prev;
  for (int k = 0; k < 4; ++k) before = before->prev;
  const_cast<Waypoint*>(entry)->branchTurn = 0.0f;
  slot_.lines.routeBranch = 1;
  Put(Near(*before, 0.5f), before->direction, 40.0f);
  slot_.control.brake = 0.0f;
  slot_.PlanSpeed();
  EXPECT_EQ(slot_.plan.brakePointSpeed, 0.0f);
  EXPECT_TRUE(std::isfinite(slot_.control.brake));
  EXPECT_GT(slot_.control.brake, 0.0f);
  // Line 6's curvature stays finite on a lane radius below 3.5 m.
  slot_.lines.routeBranch = 0;
  slot_.SetCurrentLine(6);
  Waypoint& w = *const_cast<Waypoint*>(W2());
  w.laneCurvature[0] = 1.0f / 3.0f;
  slot_.PlanSpeed();
  EXPECT_TRUE(std::isfinite(slot_.plan.lowestSpeedCap));
  EXPECT_TRUE(std::isfinite(slot_.control.brake));
}

TEST_F(SpeedPlanWalk, SteeringSideCounterFollowsTheRoad) {
  // Into the first (left) turn the counter climbs to 20; on the straight it returns to 0.
  const Waypoint& turn = *MidTurn();
  Put(Near(turn, 0.5f), turn.direction, 30.0f);
  for (int k = 0; k < 30; ++k) slot_.PlanSpeed();
  const int inTurn = slot_.lines.steeringSide;
  EXPECT_EQ(std::abs(inTurn), 20);
  const Waypoint& straight = *harness::MainWaypointAt(GetAIDatabase().GetLapLength() * 0.5f);
  Put(Near(straight, 0.5f), straight.direction, 30.0f);
  for (int k = 0; k < 30; ++k) slot_.PlanSpeed();
  EXPECT_EQ(slot_.lines.steeringSide, 0);
}

}  // namespace
