// The caution modes on the demo oval: the follow speed behind the pace car and behind a car
// settles the car about 12 m behind the car ahead, a car alongside lowers it, a pace speed of
// 0 gives no NaN; caution phase 0 releases the line-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ai/tests/oval_driver_fixture.h"
#include "race/caution_lineup.h"
#include "race/pace_car.h"
#include "race/pit_stop.h"
#include "race/steward.h"
#include "vehicles/dynman.h"

namespace {

using oval_fixture::OvalDriverTest;

class CautionTest : public OvalDriverTest {
 protected:
  void SetUp() override {
    OvalDriverTest::SetUp();
    for (int i = 0; i < 2; ++i) {
      others_[i].SetSlotId(kOthers[i]);
      Build(others_[i].GetVehicle());
      others_[i].Driver::Restart(0);
    }
    w_ = StraightStart();
    pace_ = GetSteward().paceSpeed;
  }
  void TearDown() override {
    GetSteward().paceSpeed = pace_;
    GetSteward().SetCautionPhase(Steward::kCautionGreen, 0);
    for (int id : kOthers) GetNearbyCarRecords()[id].SetCar(GetDynMan().GetSlotById(id));
    OvalDriverTest::TearDown();
  }
  // A main-path waypoint with 60 m of straight ahead.
  static const Waypoint* StraightStart() {
    AIDatabase& db = GetAIDatabase();
    for (int i = 0; i < db.GetWaypointCount(); ++i) {
      const Waypoint* w = db.GetWaypoint(i);
      if (w->branchId != 0) continue;
      const Waypoint* a = w;
      int k = 0;
      for (; k < 12 && a != nullptr && std::fabs(a->curvature) < 1e-5f; ++k) a = a->next;
      if (k == 12) return w;
    }
    return nullptr;
  }
  // A car `ahead` metres along the straight from the waypoint, `lateral` to the right, at
  // `speed` along the path.
  void Place(Driver& car, float ahead, float lateral, float speed) {
    Vec3f d(w_->direction.x, 0.0f, w_->direction.z);
    d = Normalized(d);
    Mat3f o;
    o.SetColumn(1, Vec3f(0, 1, 0));
    o.SetColumn(2, -d);
    o.SetColumn(0, Cross(Vec3f(0, 1, 0), -d));
    car.GetVehicle().SetMotion(Near(*w_, ahead, lateral) + Vec3f(0, 0.5f, 0), o, d * speed);
    car.UpdateTrackPosition();
  }

  static constexpr int kOthers[2] = {5, 6};
  VehicleSlot others_[2];
  const Waypoint* w_ = nullptr;
  float pace_ = 0.0f;
};

TEST_F(CautionTest, TheFollowSpeedSettlesTheCarAboutTwelveMetresBehind) {
  ASSERT_NE(w_, nullptr);
  const float pace = GetSteward().GetPaceSpeed();
  ASSERT_GT(pace, 10.0f);
  Put(Near(*w_, 0.0f), w_->direction, pace);
  // Behind a car at the pace speed: faster than it while more than 12 m back, slower within
  // 6 m, for a gap between centres in that band.
  float crossing = -1.0f;
  for (float gap = 4.0f; gap <= 30.0f; gap += 0.5f) {
    Place(others_[0], gap, 0.0f, pace);
    const float target = slot_.CautionFollowSpeed(&others_[0], false, nullptr, nullptr);
    ASSERT_TRUE(std::isfinite(target)) << gap;
    if (crossing < 0.0f && target >= pace) crossing = gap;
  }
  EXPECT_GE(crossing, 6.0f);
  EXPECT_LE(crossing, 12.0f);
  // A pace car that is not out: a point 100 m ahead at the pace speed draws the car on.
  const float notOut = slot_.CautionFollowSpeed(nullptr, true, nullptr, nullptr);
  EXPECT_NEAR(notOut, (0.45f * 125.0f * 0.02f + 0.55f) * pace * 0.95f, 1e-3f);
  // A car alongside whose own car ahead is close: the lower target wins.
  Place(others_[0], 40.0f, 0.0f, pace);
  const float alone = slot_.CautionFollowSpeed(&others_[0], false, nullptr, nullptr);
  Place(others_[1], 8.0f, 0.0f, pace);  // its car ahead, 8 m ahead of it
  Driver& beside = slot_;               // alongside at the same place
  const float withBeside = slot_.CautionFollowSpeed(&others_[0], false, &beside, &others_[1]);
  EXPECT_LT(withBeside, alone);
  // A pace speed of 0: finite targets.
  GetSteward().paceSpeed = 0.0f;
  EXPECT_TRUE(std::isfinite(slot_.CautionFollowSpeed(&others_[0], false, &beside, &others_[1])));
  EXPECT_TRUE(std::isfinite(slot_.CautionFollowSpeed(nullptr, true, nullptr, nullptr)));
}

// Behind a car: only the car ahead's own slowing lowers the target. A car some way into a
// turn runs at an angle to this car's path and is pulled toward the turn's centre; that
// pull is no braking, whichever way it points against this car's direction.
TEST_F(CautionTest, TheCarAheadsPullIntoATurnIsNoBraking) {
  ASSERT_NE(w_, nullptr);
  const float pace = GetSteward().GetPaceSpeed();
  ASSERT_GT(pace, 10.0f);
  Put(Near(*w_, 0.0f), w_->direction, pace);
  Place(others_[0], 30.0f, 0.0f, pace);
  Vehicle& ahead = others_[0].GetVehicle();
  const Mat3f straight = ahead.GetOrientation();
  ahead.SetOrientation(straight, Vec3f());
  const float steady = slot_.CautionFollowSpeed(&others_[0], false, nullptr, nullptr);
  for (const float turn : {-0.3f, 0.3f}) {
    SCOPED_TRACE(turn);
    // Heading `turn` radians off this car's path at the same speed, pulled at 8 m/s^2
    // square to its velocity, toward the inside of its turn.
    const float c = std::cos(turn), s = std::sin(turn);
    Mat3f o;
    o.SetColumn(1, Vec3f(0, 1, 0));
    const Vec3f z = straight.Column(2), x = straight.Column(0);
    o.SetColumn(2, z * c + x * s);
    o.SetColumn(0, x * c - z * s);
    const Vec3f forward = o.Column(2) * -1.0f;
    ahead.SetMotion(ahead.GetPosition(), o, forward * pace);
    const Vec3f inside = o.Column(0) * (turn > 0.0f ? -1.0f : 1.0f);
    for (const float side : {1.0f, -1.0f}) {
      ahead.SetOrientation(o, inside * (8.0f * side));
      EXPECT_NEAR(slot_.CautionFollowSpeed(&others_[0], false, nullptr, nullptr), steady, 0.05f * steady) << side;
    }
    // Braking at 3 m/s^2 along its own path does lower it.
    ahead.SetOrientation(o, forward * -3.0f);
    EXPECT_LT(slot_.CautionFollowSpeed(&others_[0], false, nullptr, nullptr), 0.8f * steady);
  }
}

// The car ahead lifting (slowing at 1.5 m/s^2) lowers the target most at its back and less
// the farther back the car is, down to nothing from 50 m on; at no gap does its lift bring
// the target below the car's target a little nearer. A cut-off in one step at 50 m held a car
// just inside it: each lift of the car ahead brought its target to the line's floor, the car
// dropped back out of reach, closed in again, and never closed up.
TEST_F(CautionTest, TheCarAheadsLiftCountsLessTheFartherBackTheCarIs) {
  ASSERT_NE(w_, nullptr);
  const float pace = GetSteward().GetPaceSpeed();
  ASSERT_GT(pace, 10.0f);
  Put(Near(*w_, 0.0f), w_->direction, pace);
  struct Case {
    float gap;                  // metres between the two cars' centres
    float leastDrop, mostDrop;  // the lift's drop of the target, m/s
  } cases[] = {
      {12.0f, 8.0f, 1e9f}, {20.0f, 5.0f, 1e9f}, {30.0f, 3.0f, 1e9f}, {45.0f, 0.5f, 5.0f},
      {54.0f, 0.0f, 1.0f}, {58.0f, 0.0f, 0.05f}, {80.0f, 0.0f, 0.05f},
  };
  float lastDrop = 1e9f, lastLifted = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gap << " m");
    Place(others_[0], c.gap, 0.0f, pace);
    Vehicle& ahead = others_[0].GetVehicle();
    const Mat3f o = ahead.GetOrientation();
    ahead.SetOrientation(o, Vec3f());
    const float steady = slot_.CautionFollowSpeed(&others_[0], false, nullptr, nullptr);
    ahead.SetOrientation(o, o.Column(2) * 1.5f);  // slowing along its -z heading
    const float lifted = slot_.CautionFollowSpeed(&others_[0], false, nullptr, nullptr);
    const float drop = steady - lifted;
    EXPECT_GE(drop, c.leastDrop);
    EXPECT_LE(drop, c.mostDrop);
    EXPECT_LE(drop, lastDrop + 0.01f);
    EXPECT_GE(lifted, lastLifted - 0.01f);
    lastDrop = drop;
    lastLifted = lifted;
  }
}

// Far from the car it follows the gap is the lap distance between the two: a car 500 m along
// the lap, round the turn and heading back the other way, is far ahead of this car, not
// beside or behind it, and its braking there is no reason to slow. A car far ahead of the
// pace car is held back, not sent off at hundreds of metres a second.
TEST_F(CautionTest, FarFromTheCarAheadTheGapRunsAlongTheLap) {
  ASSERT_NE(w_, nullptr);
  const float pace = GetSteward().GetPaceSpeed();
  ASSERT_GT(pace, 10.0f);
  Put(Near(*w_, 0.0f), w_->direction, pace);
  // The first main waypoint at least 400 m along whose direction points back against w_'s.
  const Waypoint* far = w_;
  float along = 0.0f;
  while (far != nullptr && (along < 400.0f || Dot(far->direction, w_->direction) > -0.5f) && along < 1000.0f) {
    along += far->segmentLength;
    far = far->next;
  }
  ASSERT_NE(far, nullptr);
  ASSERT_LT(along, 1000.0f);
  const auto put = [&](Driver& car, const Waypoint& w, float speed, float braking) {
    Vec3f d = Normalized(Vec3f(w.direction.x, 0.0f, w.direction.z));
    Mat3f o;
    o.SetColumn(1, Vec3f(0, 1, 0));
    o.SetColumn(2, -d);
    o.SetColumn(0, Cross(Vec3f(0, 1, 0), -d));
    car.GetVehicle().SetMotion(w.racingPoint + Vec3f(0, 0.5f, 0), o, d * speed);
    car.GetVehicle().SetOrientation(o, d * -braking);
    car.UpdateTrackPosition();
  };
  for (const float braking : {0.0f, 8.0f}) {
    SCOPED_TRACE(testing::Message() << "the car ahead braking at " << braking << " m/s^2");
    put(others_[0], *far, pace, braking);
    EXPECT_NEAR(slot_.GapAlongTrack(others_[0]), along, 10.0f);
    EXPECT_GT(slot_.CautionFollowSpeed(&others_[0], false, nullptr, nullptr), 1.2f * pace);
  }
  // 200 m ahead of the pace car on the straight: no faster than the pace speed.
  Place(others_[0], 0.0f, 0.0f, pace);
  Put(Near(*w_, 200.0f), w_->direction, pace);
  const float ahead = slot_.CautionFollowSpeed(&others_[0], true, nullptr, nullptr);
  EXPECT_GE(ahead, 0.0f);
  EXPECT_LE(ahead, pace);
}

TEST_F(CautionTest, TheGreenReleasesTheLineUp) {
  ASSERT_NE(w_, nullptr);
  struct Case {
    int mode, phase, expected;
  } cases[] = {
      {Driver::kModeCautionOutside, Steward::kCautionGreen, Driver::kModeRejoining},
      {Driver::kModeCautionInside, Steward::kCautionGreen, Driver::kModeRejoining},
      {Driver::kModeCautionInside, Steward::kCautionPitsClosed, Driver::kModeCautionInside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " in phase " << c.phase);
    Put(Near(*w_, 0.0f), w_->direction, 30.0f);
    GetSteward().SetCautionPhase(c.phase, 0);
    slot_.SetAIMode(c.mode);
    slot_.DriveCaution();
    EXPECT_EQ(slot_.GetAIMode(), c.expected);
  }
}

// A car of the outside line 60 m behind the car it follows, both at the pace speed, the
// drivers' hold after the last join long past: until race control prepares the restart it
// closes up faster than the pace speed (the pace car leads at the formation speed, no faster
// than the pace speed, so held to it the field would never form up); from the restart phase on
// it goes no faster than the pace speed; 12 m behind (6 m between the cars) it settles at about
// the pace speed either way.
TEST_F(CautionTest, TheOutsideLineClosesUpFasterThanThePaceSpeedUntilTheRestart) {
  ASSERT_NE(w_, nullptr);
  const float pace = GetSteward().GetPaceSpeed();
  ASSERT_GT(pace, 10.0f);
  const int own = slot_.GetSlotId();
  // The line-up's cars are looked up among the game's slots.
  constexpr int kFollowed = kOthers[0];
  VehicleSlot& followed = *GetDynMan().GetSlotById(kFollowed);
  Build(followed.GetVehicle());
  struct Case {
    int phase;
    float gap;   // metres between the two cars' centres
    bool faster; // the target lies well above the pace speed
  } cases[] = {
      {Steward::kCautionDetected, 60.0f, true},   {Steward::kCautionPitsClosed, 60.0f, true},
      {Steward::kCautionPitsLeadLap, 60.0f, true}, {Steward::kCautionPitsAll, 60.0f, true},
      {Steward::kCautionRestart, 60.0f, false},   {Steward::kCautionWithheld, 60.0f, false},
      {Steward::kCautionRed, 60.0f, false},       {Steward::kCautionPitsAll, 12.0f, false},
  };
  const float savedRestart = Driver::restartTime;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << ", " << c.gap << " m");
    GetCautionLineup().Clear();
    GetCautionLineup().AddCar(kFollowed, 1.0f);
    GetCautionLineup().AddCar(own, 2.0f);
    ASSERT_EQ(GetCautionLineup().GetCarAhead(own), kFollowed);
    ASSERT_TRUE(GetCautionLineup().IsInOutsideLine(own));
    Put(Near(*w_, 0.0f), w_->direction, pace);
    Place(followed, c.gap, 0.0f, pace);
    Driver::restartTime = std::max(0.0f, slot_.track.lastUpdateTime - 10.0f);
    slot_.GetStatus().phaseWord = VehicleStatus::kCountingCaution;
    GetSteward().SetCautionPhase(c.phase, 0);
    slot_.SetAIMode(Driver::kModeCautionOutside);
    slot_.DriveCaution();
    const float target = slot_.plan.speedCeiling;
    if (c.faster) {
      EXPECT_GT(target, 1.2f * pace);
    } else {
      EXPECT_LE(target, 1.02f * pace);
      EXPECT_GT(target, 0.8f * pace);
    }
  }
  Driver::restartTime = savedRestart;
  GetCautionLineup().Clear();
}

// Leaving pit road after its service under caution, 20 m short of the pit exit: the car waits
// there while the car it will follow (the last car of the line-up) is still to come past the
// exit, and goes once it has passed, when the caution puts no car into the line-up, and with
// no line-up car or pace car to wait for.
// Out of the line for its stop, on the track short of its pit lane, a car of the caution's
// pit-in mode follows the line's car ahead no slower than the pit road's limit: it slows to that
// limit for the pit entry anyway. Behind a car braking for its own stall the follow target
// fell to a crawl; the car braked hard on the track, and the line-up behind it, held to its
// floor of 0.85 x the pace speed, ran into it.
TEST_F(CautionTest, ACarHeadingForItsStopFollowsNoSlowerThanThePitRoadLimit) {
  ASSERT_NE(w_, nullptr);
  const float pace = GetSteward().GetPaceSpeed();
  const float pitLimit = *GetSteward().GetPitRoadSpeedLimit();
  ASSERT_LT(pitLimit, pace);
  constexpr int kAhead = 5;
  VehicleSlot& ahead = *GetDynMan().GetSlotById(kAhead);
  GetSteward().SetCautionPhase(Steward::kCautionPitsAll, 0);
  CautionLineup& lineup = GetCautionLineup();
  lineup.Clear();
  lineup.AddCar(kAhead, 1.0f);
  lineup.AddCar(oval_fixture::kSlot, 2.0f);
  ASSERT_EQ(lineup.GetCarAhead(oval_fixture::kSlot), kAhead);
  Put(Near(*w_, 0.0f), w_->direction, pace);
  ASSERT_EQ(slot_.track.currentBranch, 0);
  const Vec3f d = Normalized(Vec3f(w_->direction.x, 0.0f, w_->direction.z));
  struct Case {
    float gap, speed;  // the car ahead: metres ahead, its speed
  } cases[] = {{10.0f, 5.0f}, {15.0f, 15.0f}, {40.0f, pace}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gap << " m ahead at " << c.speed);
    ahead.GetVehicle().SetMotion(Near(*w_, c.gap) + Vec3f(0, 0.5f, 0), slot_.GetVehicle().GetOrientation(), d * c.speed);
    ahead.track.currentBranch = 0;
    ahead.track.lookAhead[0] = nullptr;
    ahead.track.speed = c.speed;
    const float follow = slot_.CautionFollowSpeed(kAhead, CautionLineup::kNoCar);
    slot_.GetVehicle().GetPitStop().Request();
    slot_.SetAIMode(Driver::kModeCautionPitIn);
    slot_.plan.speedCeiling = Driver::kFreeSpeed;
    slot_.plan.speedCap = Driver::kNoSpeedCap;
    slot_.SetSpeedLimit(Driver::kFreeSpeed);
    slot_.DriveByMode();
    ASSERT_EQ(slot_.GetAIMode(), Driver::kModeCautionPitIn);
    ASSERT_GE(slot_.traffic.followGap, 0.0f);
    EXPECT_FLOAT_EQ(slot_.plan.speedCeiling, std::clamp(follow, pitLimit, pace));
  }
  // The close cases do put the follow target below the limit.
  ahead.GetVehicle().SetMotion(Near(*w_, 10.0f) + Vec3f(0, 0.5f, 0), slot_.GetVehicle().GetOrientation(), d * 5.0f);
  ahead.track.speed = 5.0f;
  EXPECT_LT(slot_.CautionFollowSpeed(kAhead, CautionLineup::kNoCar), pitLimit);
  lineup.Clear();
  slot_.GetVehicle().GetPitStop().Reset();
  ahead.track.speed = 0.0f;
  ahead.GetVehicle().SetMotion(Vec3f(), Mat3f::Identity(), Vec3f());
}

TEST_F(CautionTest, ACarLeavingPitRoadWaitsForTheCarItWillFollow) {
  // The last pit-lane waypoint before the main path, and 20 m before it.
  AIDatabase& db = GetAIDatabase();
  const Waypoint* exit = nullptr;
  for (int i = 0; i < db.GetWaypointCount() && exit == nullptr; ++i) {
    const Waypoint* w = db.GetWaypoint(i);
    if (w->branchId == 1 && w->next != nullptr && w->next->branchId == 0) exit = w;
  }
  ASSERT_NE(exit, nullptr);
  const Waypoint* at = exit;
  for (float back = 0.0f; back < 20.0f && at->prev != nullptr && at->prev->branchId == 1; at = at->prev)
    back += at->prev->segmentLength;
  const float exitDistance = exit->next->pathDistance;
  const float lap = db.GetLapLength();
  constexpr int kFollowed = 5;
  VehicleSlot& followed = *GetDynMan().GetSlotById(kFollowed);
  struct Case {
    int phase;
    bool lineup;      // the followed car is in the line-up
    float shortOf;    // how far short of the exit it runs (negative: past it)
    bool held;
  } cases[] = {
      {Steward::kCautionPitsAll, true, 100.0f, true},
      {Steward::kCautionPitsAll, true, 0.4f * lap, true},
      {Steward::kCautionPitsAll, true, -50.0f, false},
      {Steward::kCautionPitsAll, true, 0.6f * lap, false},  // more than half a lap: ahead
      {Steward::kCautionGreen, true, 100.0f, false},
      {Steward::kCautionPitsAll, false, 100.0f, false},  // no line-up and no pace car out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << ", " << c.shortOf << " m short");
    GetCautionLineup().Clear();
    if (c.lineup) GetCautionLineup().AddCar(kFollowed, 1.0f);
    followed.track.currentBranch = 0;
    followed.track.lapDistance = std::fmod(exitDistance - c.shortOf + lap, lap);
    GetSteward().SetCautionPhase(c.phase, 0);
    slot_.GetVehicle().GetPitStop().SetState(PitStop::kLeaving);
    slot_.track.currentBranch = slot_.track.previousBranch = 1;
    slot_.track.lookAhead[0] = nullptr;
    slot_.track.forceRefresh = true;
    Put(Near(*at, 0.0f), at->direction, 20.0f);
    ASSERT_EQ(slot_.track.currentBranch, 1);
    ASSERT_FALSE(GetPaceCar().IsDeployed());
    EXPECT_EQ(slot_.HoldAtPitExit() != Driver::kNoExitHold, c.held);
  }
  GetCautionLineup().Clear();
  slot_.GetVehicle().GetPitStop().SetState(PitStop::kOnTrack);
}

// A car a lap down joins the end of the line a long way behind the car it follows: more than
// half a lap back, the nearer way round puts it far ahead of that car. Ahead of it in the race
// (laps completed, then lap distance), the car it follows is taken as far ahead and the car
// closes up; behind it in the race, as with a car moved to the end of the line, it drops back;
// just ahead of the car it follows it drops back whatever the laps.
TEST_F(CautionTest, ACarMoreThanHalfALapBehindTheCarItFollowsClosesUp) {
  ASSERT_NE(w_, nullptr);
  const float pace = GetSteward().GetPaceSpeed();
  const float lap = GetAIDatabase().GetLapLength();
  ASSERT_GT(pace, 10.0f);
  ASSERT_GT(lap, 1000.0f);
  // The main waypoint about 0.7 lap along from w_: 0.3 lap behind the car the nearer way round.
  const Waypoint* far = w_;
  float along = 0.0f;
  while (far != nullptr && along < 0.7f * lap) {
    along += far->segmentLength;
    far = far->next;
  }
  ASSERT_NE(far, nullptr);
  Vec3f d = Normalized(Vec3f(far->direction.x, 0.0f, far->direction.z));
  Mat3f o;
  o.SetColumn(1, Vec3f(0, 1, 0));
  o.SetColumn(2, -d);
  o.SetColumn(0, Cross(Vec3f(0, 1, 0), -d));
  struct Case {
    float at;        // the car ahead's lap distance from w_'s (metres along the lap)
    int lapsAhead;   // the car ahead's laps completed less this car's
    bool closesUp;   // the follow speed runs well above the pace speed
  } cases[] = {
      {along, 0, true},     // the car ahead 0.7 lap on in the race: far ahead
      {along, 1, true},
      {along, -1, false},   // 0.3 lap behind in the race: this car drops back
      {-20.0f, 0, false},   // 20 m behind on the road: just ahead of it, it drops back
      {-20.0f, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at << " m on, " << c.lapsAhead << " laps");
    Put(Near(*w_, 0.0f), w_->direction, pace);
    if (c.at > 0.0f) {
      others_[0].GetVehicle().SetMotion(far->racingPoint + Vec3f(0, 0.5f, 0), o, d * pace);
      others_[0].UpdateTrackPosition();
    } else {
      Place(others_[0], c.at, 0.0f, pace);
    }
    slot_.GetStatus().laps = 5;
    // Past the start line on the way there, the car ahead has crossed it once more.
    const int crossed = c.at > 0.0f && far->pathDistance < w_->pathDistance ? 1 : 0;
    others_[0].GetStatus().laps = 5 + c.lapsAhead + crossed;
    ASSERT_EQ(slot_.track.currentBranch, 0);
    ASSERT_EQ(others_[0].track.currentBranch, 0);
    const float target = slot_.CautionFollowSpeed(&others_[0], false, nullptr, nullptr);
    if (c.closesUp) {
      EXPECT_GT(target, 1.2f * pace);
    } else {
      EXPECT_LE(target, pace);
    }
  }
  slot_.GetStatus().laps = 0;
  others_[0].GetStatus().laps = 0;
}

}  // namespace
