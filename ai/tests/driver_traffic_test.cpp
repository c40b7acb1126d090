// Traffic on the demo oval: a second car placed around the driver's car is sorted into its
// slot, dropped when it falls back behind, and turned into speed caps and pass states; the
// contact reaction takes grip for a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ai/tests/oval_driver_fixture.h"
#include "race/steward.h"

namespace {

using oval_fixture::OvalDriverTest;

class TrafficTest : public OvalDriverTest {
 protected:
  void SetUp() override {
    OvalDriverTest::SetUp();
    other_.SetSlotId(kOther);
    Build(other_.GetVehicle());
    other_.Driver::Restart(0);
    w_ = Straight();
  }
  void TearDown() override {
    GetNearbyCarRecords()[kOther].SetCar(GetDynMan().GetSlotById(kOther));
    OvalDriverTest::TearDown();
  }
  // The main-path waypoint where the racing line turns hardest: the middle of a turn.
  static const Waypoint* MidTurn() {
    AIDatabase& db = GetAIDatabase();
    const Waypoint* best = nullptr;
    for (int i = 0; i < db.GetWaypointCount(); ++i) {
      const Waypoint* w = db.GetWaypoint(i);
      if (w->branchId == 0 && (best == nullptr || std::fabs(w->curvature) > std::fabs(best->curvature))) best = w;
    }
    return best;
  }
  // A main-path waypoint early on a straight, with room ahead and behind.
  static const Waypoint* Straight() {
    AIDatabase& db = GetAIDatabase();
    const Waypoint* best = nullptr;
    for (int i = 0; i < db.GetWaypointCount(); ++i) {
      const Waypoint* w = db.GetWaypoint(i);
      if (w->branchId != 0 || std::fabs(w->curvature) > 1e-5f) continue;
      bool straightAhead = true;
      const Waypoint* a = w;
      const Waypoint* b = w;
      for (int k = 0; k < 12 && straightAhead; ++k) {
        a = a->next;
        b = b->prev;
        straightAhead = a != nullptr && b != nullptr && std::fabs(a->curvature) < 1e-5f && std::fabs(b->curvature) < 1e-5f;
      }
      if (straightAhead) best = w;
    }
    return best;
  }
  // The driver's car on the racing line at `speed`; the other car `gap` metres ahead and
  // `lateral` to the right at `otherSpeed`; one traffic step with the other car as the only
  // neighbour.
  void Step(float lateral, float gap, float speed, float otherSpeed) {
    Put(Near(*w_, 0.0f), w_->direction, speed);
    PlaceOther(Near(*w_, gap, lateral), w_->direction, otherSpeed);
  }
  // The driver's car on the racing line at `from`, the other car `waypoints` waypoints
  // further along the path and `lateral` to the right there, heading along it.
  void StepAlongPath(const Waypoint* from, int waypoints, float lateral, float speed, float otherSpeed) {
    const Waypoint* at = from;
    for (int i = 0; i < waypoints && at->next != nullptr; ++i) at = at->next;
    Put(Near(*from, 0.0f), from->direction, speed);
    PlaceOther(Near(*at, 0.0f, lateral), at->direction, otherSpeed);
  }
  void PlaceOther(const Vec3f& at, const Vec3f& direction, float otherSpeed) {
    slot_.SetAIMode(Driver::kModeRacing);
    Vec3f d(direction.x, 0.0f, direction.z);
    d = Normalized(d);
    Mat3f o;
    o.SetColumn(1, Vec3f(0, 1, 0));
    o.SetColumn(2, -d);
    o.SetColumn(0, Cross(Vec3f(0, 1, 0), -d));
    other_.GetVehicle().SetMotion(at + Vec3f(0, 0.5f, 0), o, d * otherSpeed);
    other_.UpdateTrackPosition();
    other_.SetAIMode(Driver::kModeRacing);
    slot_.plan.speedCap = Driver::kNoSpeedCap;
    for (Driver::NeighbourRecord& n : slot_.traffic.neighbours) n = Driver::NeighbourRecord();
    Driver::NeighbourRecord& n = slot_.traffic.neighbours[0];
    n.car = &other_;
    const Vec3f r = other_.GetVehicle().GetPosition() - slot_.GetVehicle().GetPosition();
    n.squaredDistance = r.x * r.x + r.z * r.z;
    slot_.UpdateTraffic();
  }
  int SlotOf() const {
    for (int s = 0; s < Driver::kTrafficSlots; ++s)
      if (slot_.traffic.slots[s] == 0) return s;
    return -1;
  }
  bool InSlot(int s) const { return slot_.traffic.slots[s] == 0; }

  static constexpr int kOther = 5;
  VehicleSlot other_;
  const Waypoint* w_ = nullptr;
};

TEST_F(TrafficTest, NoCarNearLeavesEverythingFree) {
  ASSERT_NE(w_, nullptr);
  Put(Near(*w_, 0.0f), w_->direction, 40.0f);
  slot_.SetAIMode(Driver::kModeRacing);
  slot_.plan.speedCap = Driver::kNoSpeedCap;
  slot_.UpdateTraffic();
  for (int s : slot_.traffic.slots) EXPECT_EQ(s, -1);
  EXPECT_FLOAT_EQ(slot_.traffic.room[0], -17.8f);
  EXPECT_FLOAT_EQ(slot_.traffic.room[1], 17.8f);
  EXPECT_EQ(slot_.plan.speedCap, Driver::kNoSpeedCap);
  EXPECT_EQ(slot_.traffic.beside[0], -1);
  EXPECT_EQ(slot_.traffic.beside[1], -1);
}

TEST_F(TrafficTest, RelativePositionsGiveTheirSlots) {
  ASSERT_NE(w_, nullptr);
  struct Case {
    float lateral, gap;
    int slot;  // -1: in no slot
  };
  const Case cases[] = {
      {0.0f, 30.0f, Driver::kSlotAhead},        {-5.0f, 30.0f, Driver::kSlotAheadLeft},
      {5.0f, 30.0f, Driver::kSlotAheadRight},   {-3.5f, 0.0f, Driver::kSlotBesideLeft},
      {3.5f, 0.0f, Driver::kSlotBesideRight},   {-4.0f, -12.0f, Driver::kSlotBehindLeft},
      {4.0f, -12.0f, Driver::kSlotBehindRight}, {0.0f, -60.0f, -1},
      {0.0f, 60.0f, Driver::kSlotAhead},        {30.0f, 10.0f, -1},  // across the infield
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lateral << ", " << c.gap);
    Step(c.lateral, c.gap, 40.0f, 40.0f);
    if (c.slot < 0) {
      EXPECT_EQ(SlotOf(), -1);
    } else {
      EXPECT_TRUE(InSlot(c.slot));
    }
  }
  // Beside: the room on that side ends at the car, less 2.2 m; the side is not free for a
  // while (2 s less the aggression).
  slot_.traffic = Driver::Traffic();
  Step(3.5f, 0.0f, 40.0f, 40.0f);
  EXPECT_LT(slot_.traffic.room[1], 3.5f);
  EXPECT_EQ(slot_.traffic.beside[1], kOther);
  EXPECT_GT(slot_.traffic.sideHoldUntil[1], slot_.track.lastUpdateTime);
  slot_.RefreshSideFree();
  EXPECT_FALSE(slot_.traffic.sideFree[1]);
  EXPECT_TRUE(slot_.traffic.sideFree[0]);
}

// A car close ahead is measured at three points along its length: it fills the ahead slot
// alone, whichever way it leans, so both sides stay free to pass on.
TEST_F(TrafficTest, ACarCloseAheadFillsTheAheadSlotAlone) {
  for (float lateral : {0.3f, -0.3f}) {
    SCOPED_TRACE(lateral);
    slot_.traffic = Driver::Traffic();
    Step(lateral, 12.0f, 45.0f, 40.0f);
    ASSERT_EQ(slot_.traffic.neighbours[0].sampleCount, 3);
    EXPECT_TRUE(InSlot(Driver::kSlotAhead));
    EXPECT_EQ(slot_.traffic.slots[Driver::kSlotAheadLeft], -1);
    EXPECT_EQ(slot_.traffic.slots[Driver::kSlotAheadRight], -1);
    slot_.RefreshSideFree();
    EXPECT_TRUE(slot_.traffic.sideFree[0]);
    EXPECT_TRUE(slot_.traffic.sideFree[1]);
  }
}

// In a turn a car ahead on the same line is measured across the track where it is: it is
// the car ahead, not one on the inside.
TEST_F(TrafficTest, InATurnACarAheadOnTheSameLineIsAhead) {
  const Waypoint* turn = MidTurn();
  ASSERT_NE(turn, nullptr);
  ASSERT_GT(std::fabs(turn->curvature), 1e-3f);
  for (int waypoints : {3, 6, 8}) {
    SCOPED_TRACE(waypoints);
    slot_.traffic = Driver::Traffic();
    StepAlongPath(turn, waypoints, 0.0f, 45.0f, 40.0f);
    EXPECT_TRUE(InSlot(Driver::kSlotAhead));
    EXPECT_NEAR(slot_.traffic.neighbours[0].relative[0], 0.0f, 0.5f);
  }
  // Two metres outside it, it is still ahead-right beyond the ahead slot's reach.
  slot_.traffic = Driver::Traffic();
  StepAlongPath(turn, 6, 3.0f, 45.0f, 40.0f);
  EXPECT_TRUE(InSlot(Driver::kSlotAheadRight));
}

// The pass side is one whose lane leaves room beside the rival: the line change the pass
// asks for is then granted, where a refused one would hold the car at the rival's speed.
// On the demo oval's straights lane 0 lies 1.5 m left of the racing line and lane 1 3 m
// right of it; in the middle of a turn lane 0 is the racing line and lane 1 lies 4.5 m out.
TEST_F(TrafficTest, APassGoesToASideWhoseLaneHasRoomBesideTheRival) {
  const Waypoint* turn = MidTurn();
  ASSERT_NE(turn, nullptr);
  // The side is chosen only by a car that has a pit spot.
  slot_.SetPitSpotIndex(0);
  slot_.FindPitSpotWaypoint();
  ASSERT_NE(slot_.GetPitSpotWaypoint(), nullptr);
  struct Case {
    bool inTurn;
    float lateral;  // the rival's, from the racing line
    int state;
  };
  const Case cases[] = {
      {true, 0.0f, Driver::kRelPassRight},   // the inside lane is the rival's line
      {true, -0.8f, Driver::kRelPassRight},
      {false, 0.0f, Driver::kRelFollow},     // neither lane clears the rival by 3 m
      {false, 1.8f, Driver::kRelPassLeft},   // leaning right: the left lane clears it
      {false, -1.8f, Driver::kRelPassRight}, // leaning left: the right lane clears it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.inTurn ? "turn " : "straight ") << c.lateral);
    slot_.traffic = Driver::Traffic();
    slot_.traffic.rivals[kOther].state = Driver::kRelNone;
    // Closing at 5 m/s from 12 m: they would meet within 2 s.
    StepAlongPath(c.inTurn ? turn : w_, 2, c.lateral, 45.0f, 40.0f);
    ASSERT_TRUE(InSlot(Driver::kSlotAhead));
    EXPECT_EQ(slot_.traffic.rivals[kOther].state, c.state);
  }
}

TEST_F(TrafficTest, ACarFallingBackBehindIsDroppedAndTimeToContactWithoutClosingIs49) {
  ASSERT_NE(w_, nullptr);
  // 7.5 m behind and slower: no longer tracked.
  Step(0.0f, -7.5f, 40.0f, 30.0f);
  EXPECT_EQ(slot_.traffic.neighbours[0].squaredDistance, Driver::kDroppedDistance);
  EXPECT_EQ(SlotOf(), -1);
  // 6 m behind and slower: still tracked.
  Step(-3.0f, -6.0f, 40.0f, 30.0f);
  EXPECT_LT(slot_.traffic.neighbours[0].squaredDistance, Driver::kDroppedDistance);
  // Not closing, ahead or behind: 49.
  for (const float gap : {20.0f, -20.0f}) {
    Step(0.0f, gap, 40.0f, gap > 0.0f ? 45.0f : 35.0f);
    EXPECT_EQ(slot_.traffic.neighbours[0].timeToContact, Driver::kNotClosing) << gap;
  }
  // Equal speeds at zero gap: 49, not a division by zero.
  Step(-3.0f, 0.0f, 40.0f, 40.0f);
  EXPECT_EQ(slot_.traffic.neighbours[0].timeToContact, Driver::kNotClosing);
  // Closing at 10 m/s on a car 25 m ahead (20 m once the car length is taken off): 2 s.
  Step(0.0f, 25.0f, 40.0f, 30.0f);
  EXPECT_NEAR(slot_.traffic.neighbours[0].timeToContact, 2.0f, 0.15f);
}

TEST_F(TrafficTest, KeepBackAndFollowCaps) {
  ASSERT_NE(w_, nullptr);
  Put(Near(*w_, 0.0f), w_->direction, 40.0f);
  Driver::NeighbourRecord& n = slot_.traffic.neighbours[0];
  struct Case {
    int action;
    float predicted, pathGap, cap;
  };
  const float rival = 30.0f;
  const float v = slot_.track.speed;
  // The follow cap falls with the shortfall against 8 m, divided by the aggression, but not
  // below the fall-back cap: 3 m short asks for 10 m/s less, further back than that the
  // rival's speed less 2 m/s holds.
  slot_.aggression = 0.3f;
  slot_.lines.followGain = 1.0f;
  const auto follow = [&](float gap) { return v + (gap - 8.0f) / 0.3f; };
  const Case cases[] = {
      {Driver::kLongKeepBack, 1.0f, 5.0f, rival + 2.0f},
      {Driver::kLongKeepBack, 5.0f, 5.0f, (5.0f - 2.0f) * 1.25f + rival + 2.0f},
      {Driver::kLongKeepBack, 12.0f, 5.0f, Driver::kNoSpeedCap},
      {Driver::kLongKeepBack, 1.0f, 15.0f, Driver::kNoSpeedCap},  // beyond 10 m
      {Driver::kLongFollow, 0.0f, 5.0f, follow(5.0f)},
      {Driver::kLongFollow, 0.0f, 7.0f, follow(7.0f)},
      {Driver::kLongFollow, 0.0f, 1.0f, rival - 2.0f},  // 23 m/s short: the floor
      {Driver::kLongFollow, 0.0f, 9.0f, Driver::kNoSpeedCap},  // already farther back
      {Driver::kLongFallBack, 0.0f, 5.0f, rival - 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.action << " " << c.predicted << " " << c.pathGap);
    n = Driver::NeighbourRecord();
    n.car = &other_;
    n.squaredDistance = 25.0f;
    n.longitudinalAction = c.action;
    n.predictedLateral = c.predicted;
    n.otherSpeed = rival;
    n.pathGap = c.pathGap;
    n.relative[2] = c.pathGap + 5.0f;
    n.followDistance = 8.0f;
    slot_.plan.speedCap = Driver::kNoSpeedCap;
    slot_.ApplyTrafficActions(0, v, c.pathGap);
    EXPECT_NEAR(slot_.plan.speedCap, c.cap, 1e-3f);
  }
}

TEST_F(TrafficTest, ADeclinedPassWaitsForTwentyMetresThenHoldsOff) {
  ASSERT_NE(w_, nullptr);
  Driver::RivalRelation& r = slot_.traffic.rivals[kOther];
  // 23 behind a rival 15 m ahead: it follows a metre behind where it is and stays 23.
  Step(0.0f, 20.0f, 40.0f, 40.0f);
  r.state = Driver::kRelDeclined;
  slot_.DecidePass(0, 0, Driver::kSlotAhead);
  EXPECT_EQ(r.state, Driver::kRelDeclined);
  EXPECT_EQ(slot_.traffic.neighbours[0].longitudinalAction, Driver::kLongFollow);
  // More than 20 m ahead: given up (21).
  Step(0.0f, 27.0f, 40.0f, 40.0f);
  r.state = Driver::kRelDeclined;
  slot_.DecidePass(0, 0, Driver::kSlotAhead);
  EXPECT_EQ(r.state, Driver::kRelGivenUp);
  // 21 within 7 m on the main branch: the rival brakes for a second, the car holds off 2 s.
  Step(0.0f, 10.0f, 40.0f, 40.0f);
  r.state = Driver::kRelGivenUp;
  const float now = slot_.track.lastUpdateTime;
  slot_.DecidePass(0, 0, Driver::kSlotAhead);
  EXPECT_EQ(r.state, Driver::kRelGivenUp);
  EXPECT_EQ(slot_.traffic.neighbours[0].longitudinalAction, Driver::kLongKeepBack);
  EXPECT_FLOAT_EQ(other_.traffic.brakeUntil, now + 1.0f);
  EXPECT_FLOAT_EQ(slot_.traffic.passHoldUntil, now + 2.0f);
}

TEST_F(TrafficTest, ContactTakesGripForASecond) {
  ASSERT_NE(w_, nullptr);
  Put(Near(*w_, 0.0f), w_->direction, 40.0f);
  Vehicle& car = slot_.GetVehicle();
  const float grip = car.GetWheel(2).grip, front = car.GetWheel(0).grip;
  const Vec3f nose = -car.GetOrientation().Column(2);
  // From behind: a push along the nose.
  slot_.ReactToContact(nose);
  EXPECT_FLOAT_EQ(car.GetWheel(2).grip, grip * 0.925f);
  EXPECT_FLOAT_EQ(car.GetWheel(3).grip, grip * 0.925f);
  EXPECT_FLOAT_EQ(car.GetWheel(0).grip, front);
  // A second contact within the second changes nothing.
  slot_.ReactToContact(-nose);
  EXPECT_FLOAT_EQ(car.GetWheel(0).grip, front);
  // The pedal step gives the grip back after 1 s.
  for (int i = 0; i < 41; ++i) slot_.UpdatePedals();
  EXPECT_FLOAT_EQ(car.GetWheel(2).grip, grip);
  EXPECT_FLOAT_EQ(car.GetWheel(3).grip, grip);
  // From ahead: the front wheels, and the front-contact count runs down to clear the pass
  // hold.
  slot_.traffic.passHoldUntil = 500.0f;
  int contacts = 0;
  while (slot_.traffic.passHoldUntil > 0.0f && contacts < 10) {
    slot_.ReactToContact(-nose);
    ++contacts;
    if (contacts == 1) {
      EXPECT_FLOAT_EQ(car.GetWheel(0).grip, front * 0.95f);
    }
    for (int i = 0; i < 41; ++i) slot_.UpdatePedals();
  }
  EXPECT_EQ(slot_.traffic.passHoldUntil, -1.0f);
  EXPECT_GT(contacts, 1);
  EXPECT_FLOAT_EQ(car.GetWheel(0).grip, front);
}

// At the withheld green a car of the outside line that holds a side to pass moves to the
// inside line after 5 s of holding it, counted on its own clock: the outside line's long wait
// for its lane (the mode's time in state) does not send it across at once. A new mode starts
// both clocks again.
TEST_F(TrafficTest, APassSideHeldInTheOutsideLineCountsItsOwnFiveSeconds) {
  ASSERT_NE(w_, nullptr);
  const float savedRestart = Driver::restartTime;
  Steward& steward = GetSteward();
  steward.SetCautionPhase(Steward::kCautionWithheld, 0);
  Step(-3.0f, 12.0f, 35.0f, 30.0f);
  Driver::restartTime = std::max(0.0f, slot_.track.lastUpdateTime - 10.0f);
  Driver::RivalRelation& r = slot_.traffic.rivals[kOther];
  slot_.SetAIMode(Driver::kModeCautionOutside);
  slot_.control.timedMode = Driver::kModeCautionOutside;
  slot_.control.timeInState = 30.0f;  // refused the outside lane for half a minute
  slot_.traffic.sideBySideTime = 0.0f;
  const int steps = static_cast<int>(5.0f / Driver::kStepTime);
  int moved = -1;
  for (int i = 0; i < steps + 5 && moved < 0; ++i) {
    r.state = Driver::kRelPassLeft;
    slot_.DecidePass(0, 0, Driver::kSlotAheadLeft);
    if (slot_.GetAIMode() != Driver::kModeCautionOutside) moved = i + 1;
  }
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeCautionInside);
  EXPECT_GE(moved, steps);
  EXPECT_LE(moved, steps + 2);
  // The mode step of the new mode clears both clocks.
  slot_.control.timeInState = 6.0f;
  slot_.DriveByMode();
  EXPECT_EQ(slot_.control.timedMode, Driver::kModeCautionInside);
  EXPECT_EQ(slot_.control.timeInState, 0.0f);
  EXPECT_EQ(slot_.traffic.sideBySideTime, 0.0f);
  Driver::restartTime = savedRestart;
  steward.SetCautionPhase(Steward::kCautionGreen, 0);
}

}  // namespace
