// The stuck and recovery checks on the demo oval: one table of line moves, each case a car
// placed on the straight with a heading, a motion and a recovery state, then one pass of the
// recovery dispatch that ends the line choice.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "ai/tests/oval_driver_fixture.h"

namespace {

using oval_fixture::OvalDriverTest;

// Turns a horizontal direction by an angle (positive: toward the car's right, as yaw grows).
Vec3f Turned(const Vec3f& d, float angle) {
  const float yaw = Driver::YawOf(d) + angle;
  return Vec3f(-std::sin(yaw), 0.0f, -std::cos(yaw));
}

// The driven wheels' traction readings (below 0.9: spinning).
void SpinWheels(Driver& d, float reading) {
  for (int i = 0; i < Vehicle::kWheels; ++i) d.GetVehicle().GetWheelRecord(i).frictionScale = reading;
}

class RecoveryTest : public OvalDriverTest {
 protected:
  // The car on the front straight `lateral` from the racing line, its nose turned by
  // `heading` from the track and moving at `speed` turned by `motion` from its nose.
  void Place(float lateral, float heading, float speed, float motion) {
    w_ = harnessWaypoint();
    const Vec3f nose = Turned(w_->direction, heading);
    Put(Near(*w_, 0.5f, lateral), nose, 0.0f);
    Vehicle& car = slot_.GetVehicle();
    car.SetMotion(car.GetPosition(), car.GetOrientation(), Turned(nose, motion) * speed);
    slot_.UpdateTrackPosition();
    slot_.SetAIMode(Driver::kModeRacing);
    slot_.track.lastUpdateTime = kNow;
    slot_.track.speed = speed;
    slot_.recovery.progressCheckTime = kNow + 1.0f;
    slot_.recovery.progressPosition = car.GetPosition();
    slot_.lines.stuckHoldUntil = -1.0f;
  }
  // A main-path waypoint on the middle of the front straight.
  static const Waypoint* harnessWaypoint() {
    AIDatabase& db = GetAIDatabase();
    const Waypoint* best = nullptr;
    for (int i = 0; i < db.GetWaypointCount(); ++i) {
      const Waypoint* w = db.GetWaypoint(i);
      if (w->branchId == 0 && std::fabs(w->curvature) < 1e-5f && (best == nullptr || w->pathDistance < best->pathDistance))
        best = w;
    }
    return best;
  }
  bool Marked() const {
    const Waypoint* w = slot_.track.lookAhead[0];
    return w != nullptr && w->markedSpeed != nullptr && w->markerExpiry > kNow;
  }

  static constexpr float kNow = 100.0f;
  const Waypoint* w_ = nullptr;
};

// The car's yaw and its track direction's yaw follow every turn of the car, back and forth,
// though each is kept between turns.
TEST_F(RecoveryTest, HeadingsFollowTheCarAsItTurns) {
  for (const float heading : {0.0f, 0.3f, -0.3f, 0.3f, 2.5f, 0.0f}) {
    Place(0.0f, heading, 10.0f, 0.0f);
    const Vehicle& car = slot_.GetVehicle();
    EXPECT_EQ(slot_.CarYaw(), Driver::YawOf(-car.GetOrientation().Column(2))) << heading;
    EXPECT_EQ(slot_.CarYaw(), Driver::YawOf(-car.GetOrientation().Column(2))) << heading;
    slot_.track.forward = Turned(w_->direction, -heading);
    EXPECT_EQ(slot_.ForwardYaw(), Driver::YawOf(slot_.track.forward)) << heading;
  }
}

TEST_F(RecoveryTest, LineMoves) {
  struct Case {
    const char* name;
    int line;
    float heading, speed, motion;  // nose from the track, speed, motion from the nose
    int steps;                     // dispatch passes
    std::function<void(Driver&)> setup;
    int line2;
  };
  constexpr float kPi = 3.14159265f;
  const Case cases[] = {
      {"sliding 11 steps gives line 0", 8, 0.0f, 10.0f, 1.6f, 11, [](Driver&) {}, 0},
      {"sliding 10 steps keeps the line", 8, 0.0f, 10.0f, 1.6f, 10, [](Driver&) {}, 8},
      {"no progress with the hold ahead keeps the line", 8, 0.0f, 0.0f, 0.0f, 1,
       [](Driver& d) {
         d.recovery.progressCheckTime = kNow - 0.1f;
         d.lines.stuckHoldUntil = kNow + 1.0f;
       },
       8},
      {"no progress after the hold reverses on line 3", 8, kPi, 0.0f, 0.0f, 1,
       [](Driver& d) { d.recovery.progressCheckTime = kNow - 0.1f; }, 3},
      {"line 3 facing its waypoint stops on line 4", 3, 0.0f, 2.0f, kPi, 1, [](Driver&) {}, 4},
      {"line 3 facing away keeps reversing", 3, kPi, 2.0f, kPi, 1, [](Driver&) {}, 3},
      {"line 3 with progress at the check stops on line 4", 3, kPi, 2.0f, kPi, 1,
       [](Driver& d) {
         d.recovery.progressCheckTime = kNow - 0.1f;
         d.recovery.progressPosition = d.GetVehicle().GetPosition() + Vec3f(3, 0, 0);
       },
       4},
      {"line 3 without progress takes line 6", 3, kPi, 0.0f, 0.0f, 1,
       [](Driver& d) { d.recovery.progressCheckTime = kNow - 0.1f; }, 6},
      {"line 0 moving along the nose goes to 2", 0, 0.3f, 3.0f, 0.2f, 1, [](Driver&) {}, 2},
      {"line 0 facing away from motion and track goes to 1", 0, kPi, 3.0f, kPi, 1, [](Driver&) {}, 1},
      {"line 0 too fast and spinning its wheels keeps braking", 0, kPi, 8.0f, kPi, 1,
       [](Driver& d) { SpinWheels(d, 0.5f); }, 0},
      {"line 1 facing the track goes to 0", 1, 0.2f, 6.0f, kPi, 1,
       [](Driver& d) { d.lines.stuckHoldUntil = kNow + 2.0f; }, 0},
      {"line 1 with the hold run out goes to 4", 1, kPi, 6.0f, kPi, 1,
       [](Driver& d) { SpinWheels(d, 0.5f); }, 4},
      {"line 1 stopped goes to 4", 1, kPi, 1.0f, kPi, 1,
       [](Driver& d) {
         d.lines.stuckHoldUntil = kNow + 2.0f;
         d.track.onLine = false;
       },
       4},
      {"line 1 moving keeps reversing", 1, kPi, 6.0f, kPi, 1,
       [](Driver& d) {
         d.lines.stuckHoldUntil = kNow + 2.0f;
         SpinWheels(d, 0.5f);
       },
       1},
      {"line 4 still moving waits", 4, 0.0f, 1.0f, 0.0f, 1, [](Driver&) {}, 4},
      {"line 4 stopped rejoins", 4, 0.0f, 0.1f, 0.0f, 1, [](Driver&) {}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place(-2.0f, c.heading, c.speed, c.motion);
    slot_.SetCurrentLine(c.line);
    slot_.plan.slideCounter = 0;
    SpinWheels(slot_, 1.0f);
    c.setup(slot_);
    for (int i = 0; i < c.steps; ++i) {
      slot_.RecoverAfterLineChoice();
      slot_.track.lastUpdateTime += Driver::kStepTime;
    }
    EXPECT_EQ(slot_.lines.lineState, c.line2);
  }
}

TEST_F(RecoveryTest, SlidePastTheLimitShiftsDownAndClearsTheCounter) {
  Place(0.0f, 0.0f, 10.0f, 1.2f);
  Vehicle& car = slot_.GetVehicle();
  car.ShiftGear(1);
  for (int g = 2; g <= 3; ++g) {
    while (car.GetShiftTimer() > 0.0f) car.Step(0.01);
    car.ShiftGear(g);
  }
  while (car.GetShiftTimer() > 0.0f) car.Step(0.01);
  ASSERT_EQ(car.GetGear(), 3);
  Place(0.0f, 0.0f, 10.0f, 1.2f);
  slot_.SetCurrentLine(8);
  slot_.plan.slideCounter = 50;  // the eleventh sliding step
  slot_.CheckStuck();
  EXPECT_EQ(slot_.lines.lineState, 0);
  EXPECT_EQ(slot_.plan.slideCounter, 0);
  EXPECT_EQ(car.GetTargetGear(), 2);
  // Not sliding: the counter falls by one and stays at 0.
  Place(0.0f, 0.0f, 10.0f, 0.0f);
  slot_.plan.slideCounter = 1;
  slot_.CheckStuck();
  slot_.CheckStuck();
  EXPECT_EQ(slot_.plan.slideCounter, 0);
}

TEST_F(RecoveryTest, RejoinPicksTheNearerRecoveryLine) {
  const Waypoint* w = harnessWaypoint();
  const float inner = w->GetLaneLateral(0) - 3.5f, outer = w->GetLaneLateral(1) + 3.5f;
  struct Case {
    float lateral;
    int mode, line;
  };
  const Case cases[] = {
      {outer - 0.5f, Driver::kModeRacing, 9},
      {inner + 0.5f, Driver::kModeRacing, 6},
      {0.5f * (inner + outer), Driver::kModeRacing, 6},  // equal distances
      {outer, Driver::kModeDisabled, 2},                 // a disabled car keeps its line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lateral);
    Place(c.lateral, 0.0f, 0.0f, 0.0f);
    // The equal-distance case: exactly between, whatever the placement rounding.
    if (c.lateral == 0.5f * (inner + outer)) slot_.track.lateral = c.lateral;
    slot_.SetAIMode(c.mode);
    slot_.track.onLine = true;
    slot_.SetCurrentLine(2);
    slot_.plan.lowestSpeedCap = 30.0f;  // above the slow-car floor
    EXPECT_FALSE(slot_.RecoverAfterLineChoice());  // line 2 ends the line choice
    EXPECT_EQ(slot_.lines.lineState, c.line);
    EXPECT_TRUE(slot_.lines.recovering);
    EXPECT_TRUE(Marked());
    if (c.line != 2) {
      EXPECT_FLOAT_EQ(slot_.lines.stuckHoldUntil, kNow + 2.0f);
    }
  }
}

TEST_F(RecoveryTest, SelfMarkingOnlyOnLineAndBelowTheLowestCap) {
  struct Case {
    bool onLine;
    float lowestCap;
    bool marked;
  };
  for (const Case c : {Case{true, 30.0f, true}, Case{false, 30.0f, false}, Case{true, 1.0f, false}}) {
    SCOPED_TRACE(testing::Message() << c.onLine << " " << c.lowestCap);
    SetUp();
    Place(0.0f, 0.0f, 3.0f, 0.0f);
    slot_.track.onLine = c.onLine;
    slot_.plan.lowestSpeedCap = c.lowestCap;
    slot_.MarkSelfAsSlow();
    EXPECT_EQ(Marked(), c.marked);
    if (c.marked) {
      EXPECT_EQ(slot_.track.lookAhead[0]->markedSpeed, &slot_.recovery.ownMarkedSpeed);
      EXPECT_NEAR(slot_.recovery.ownMarkedSpeed, std::max(3.0f, GetAIDatabase().slowCarFloor), 0.2f);
    }
  }
}

}  // namespace
