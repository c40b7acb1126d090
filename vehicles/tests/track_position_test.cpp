// A car's place on the demo oval's waypoints: the nearest-waypoint cache, lap distances
// across the line, the path reference value, the off-track test, the timing-line crossing
// time, placement and the gear a given velocity picks; and every operation without
// waypoints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ai/ai_db.h"
#include "ai/waypoint.h"
#include "engine/gfx/probe/probe_table.h"
#include "engine/math/math_routines.h"
#include "race/vehicle_status.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_waypoints.h"
#include "vehicles/dynman.h"
#include "vehicles/tests/simple_car_fixture.h"
#include "vehicles/tests/track_car_fixture.h"
#include "vehicles/vehicle_slot.h"

namespace {

namespace dw = demo_waypoints;

using TrackPositionTest = DemoTrackCarTest;

TEST_F(TrackPositionTest, ACarCreepingLessThanAQuarterMetreKeepsItsWaypoint) {
  Put(At(10, 2.4f));
  Waypoint* first = car().GetNearestWaypoint();
  ASSERT_EQ(first, db().GetWaypoint(10));
  // 2.6 m past waypoint 10 the next one is nearer, but the car moved only 0.2 m.
  Put(At(10, 2.6f));
  EXPECT_EQ(car().GetNearestWaypoint(), first);
  // Another 0.1 m: 0.3 m from where the waypoint was found, so it searches again.
  Put(At(10, 2.7f));
  EXPECT_EQ(car().GetNearestWaypoint(), db().GetWaypoint(11));
  // A teleport clears the cache, however short the move.
  Put(At(10, 2.4f));
  ASSERT_EQ(car().GetNearestWaypoint(), first);
  car().Teleport(At(10, 2.6f) + car().GetReferencePoint(), Mat3f());
  EXPECT_NEAR(Length(car().GetPosition() - At(10, 2.6f)), 0.0f, 1e-4f);
  EXPECT_EQ(car().GetNearestWaypoint(), db().GetWaypoint(11));
}

// Another asker (race control's lap distances) may take the car's last answer only for the
// very question the car asked: the same position, to the bit, and the same hint.
TEST_F(TrackPositionTest, TheLastSearchAnswersOnlyTheQuestionItWasAsked) {
  Put(At(10, 2.4f));
  const Vec3f asked = car().GetPosition();
  EXPECT_EQ(car().LastNearestAnswer(asked, nullptr), nullptr) << "no search yet";
  Waypoint* answer = car().GetNearestWaypoint();  // searched with no hint
  ASSERT_EQ(answer, db().GetWaypoint(10));
  EXPECT_EQ(car().LastNearestAnswer(asked, nullptr), answer);
  EXPECT_EQ(car().LastNearestAnswer(asked, db().GetWaypoint(9)), nullptr) << "another hint";
  const Vec3f nudged(std::nextafter(asked.x, asked.x + 1.0f), asked.y, asked.z);
  EXPECT_EQ(car().LastNearestAnswer(nudged, nullptr), nullptr) << "another position, however near";
  // The next search was asked with the first answer as its hint.
  Put(At(10, 2.9f));
  Waypoint* next = car().GetNearestWaypoint();
  EXPECT_EQ(car().LastNearestAnswer(car().GetPosition(), answer), next);
  EXPECT_EQ(car().LastNearestAnswer(car().GetPosition(), nullptr), nullptr);
  EXPECT_EQ(db().FindNearestWaypoint(car().GetPosition(), answer), next);
}

TEST_F(TrackPositionTest, LapDistancesAcrossTheLine) {
  const float lap = db().GetLapLength();
  const int last = dw::kMainCount - 1;
  struct Case {
    int waypoint;
    float along;
    int sector;
    float lapDistance, unwrapped;
  } cases[] = {
      {last, 4.0f, 2, lap - 1.0f, lap - 1.0f},  // just behind the line, nearest waypoint 0
      {0, -2.0f, 2, lap - 2.0f, lap - 2.0f},    // a projection of -2 m on the first waypoint
      {0, 1.0f, 0, 1.0f, 1.0f},                 // just past the line
      {0, 1.0f, 2, 1.0f, lap + 1.0f},           // past it while the car's sector is still 2
      {last, 1.0f, 0, lap - 4.0f, -4.0f},       // behind it while the sector is already 0
      {150, 1.5f, 1, 751.5f, 751.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waypoint);
    SCOPED_TRACE(c.along);
    slot_->GetStatus().sector = c.sector;
    car().Teleport(At(c.waypoint, c.along), Mat3f());
    EXPECT_NEAR(car().GetLapDistance(), c.lapDistance, 0.01f);
    EXPECT_NEAR(car().GetUnwrappedLapDistance(), c.unwrapped, 0.01f);
  }
}

TEST_F(TrackPositionTest, PathReferenceValueInItsFourRangesAndAcrossTheLine) {
  // Reference times of 0.03 s a metre, 45 s a lap.
  for (int i = 0; i < dw::kMainCount; ++i) db().GetWaypoint(i)->referenceTime = db().GetWaypoint(i)->pathDistance * 0.03f;
  db().referenceLapTime = 45.0f;
  // Between the previous waypoint and this one, then between this one and the next.
  Put(At(20, -1.0f));
  EXPECT_NEAR(car().GetPathReferenceValue(), (100.0f - 1.0f) * 0.03f, 1e-3f);
  Put(At(20, 2.0f, 3.0f));
  EXPECT_NEAR(car().GetPathReferenceValue(), (100.0f + 2.0f) * 0.03f, 1e-3f);
  // Across the line: the car's sector decides which lap the values belong to.
  Put(At(0, 1.0f));
  slot_->GetStatus().sector = 2;
  EXPECT_NEAR(car().GetPathReferenceValue(), 45.0f + 0.03f, 1e-3f);
  Put(At(0, -1.0f));
  slot_->GetStatus().sector = 0;
  EXPECT_NEAR(car().GetPathReferenceValue(), -0.03f, 1e-3f);
  // Outside the segment: the cached waypoint's neighbours moved under the car.
  slot_->GetStatus().sector = 1;
  const Vec3f justAhead = At(30, 1.0f), aheadOfCar = At(30, 0.25f), behindCar = At(30, 0.1f);
  Put(At(30, 0.5f));
  Waypoint* w = car().GetNearestWaypoint();
  ASSERT_EQ(w, db().GetWaypoint(30));
  const Vec3f before = w->prev->position;
  w->prev->position = justAhead;  // the car now lies behind its segment's start
  EXPECT_NEAR(car().GetPathReferenceValue(), w->prev->referenceTime, 1e-4f);
  w->prev->position = before;
  w->next->position = aheadOfCar;  // and now past its end
  w->position = behindCar;
  EXPECT_NEAR(car().GetPathReferenceValue(), w->next->referenceTime, 1e-4f);
}

TEST_F(TrackPositionTest, FarOffTrackTwoMetresBeyondTheEdge) {
  const Waypoint& w = *db().GetWaypoint(150);  // on the back straight, away from the pit road
  struct Case {
    float lateral;
    bool far;
  } cases[] = {
      {w.widths[1] + 1.9f, false}, {w.widths[1] + 2.1f, true}, {-(w.widths[0] + 1.9f), false},
      {-(w.widths[0] + 2.1f), true}, {0.0f, false},
  };
  for (const Case& c : cases) {
    Put(At(150, 0.0f, c.lateral));
    // A neighbour of w may be found; on the straight it has w's axis and widths.
    const Waypoint* found = car().GetNearestWaypoint();
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->widths[0], w.widths[0]);
    ASSERT_EQ(found->widths[1], w.widths[1]);
    EXPECT_EQ(car().IsFarOffTrack(), c.far) << c.lateral;
  }
}

TEST_F(TrackPositionTest, ForwardAlignmentAndPlacement) {
  Put(At(60, 0.0f));
  EXPECT_EQ(car().GetForwardAlignment(), 0.0f);
  Put(At(60, 0.0f), Vec3f(0, 0, -12.0f));
  EXPECT_NEAR(car().GetForwardAlignment(), 1.0f, 1e-6f);
  Put(At(60, 0.0f), Vec3f(5.0f, 0, 5.0f));
  EXPECT_NEAR(car().GetForwardAlignment(), -std::sqrt(0.5f), 1e-6f);

  // The reference point lands on the point, with the angles.
  const EulerAngles angles{0.02f, 1.1f, -0.03f};
  const Vec3f point(10.0f, 3.0f, -40.0f);
  Vec3f expected;
  car().GetPlacementOffset(point, angles, &expected);
  car().Teleport(point, angles);
  EXPECT_NEAR(Length(car().GetPosition() - expected), 0.0f, 1e-5f);
  Vec3f reference;
  EulerAngles back;
  car().LocalToWorld(&reference, &back);
  EXPECT_NEAR(Length(reference - point), 0.0f, 1e-5f);
  EXPECT_NEAR(back.x, angles.x, 1e-5f);
  EXPECT_NEAR(back.y, angles.y, 1e-5f);
  EXPECT_NEAR(back.z, angles.z, 1e-5f);
  // Near the grid spot: within 2 m of it.
  slot_->gridSpot.position = point + Vec3f(1.9f, 0, 0);
  EXPECT_TRUE(car().IsNearGridSpot());
  slot_->gridSpot.position = point + Vec3f(0, 0, 2.1f);
  EXPECT_FALSE(car().IsNearGridSpot());
  slot_->gridSpot = TrackSpot();
}

TEST_F(TrackPositionTest, VelocityPicksTheGearOfTheDemoGearing) {
  const float radius = car().GetWheel(2).radius;
  const float rev = car().GetRevLimit();
  ASSERT_GT(radius, 0.0f);
  const auto ratio = [](int g) {
    const auto& r = demo_car_physics::kGearRatios[g - 1];
    return float(r[1]) / float(r[0]) * float(demo_car_physics::kFinalDrive[1]) / float(demo_car_physics::kFinalDrive[0]);
  };
  for (float speed : {3.0f, 10.0f, 25.0f, 40.0f, 60.0f, 85.0f}) {
    SCOPED_TRACE(speed);
    Put(At(80, 0.0f));
    car().SetAngularVelocity(Vec3f(0.1f, 0.2f, 0.3f));
    car().SetForwardSpeed(speed);
    // The smallest gear keeping the engine under the speed's share of the rev limit.
    const float share = std::clamp(speed * 0.018f + 0.2f, 0.0f, 0.8f);
    int gear = demo_car_physics::kForwardGears;
    for (int g = demo_car_physics::kForwardGears; g >= 1; --g) {
      if (speed / radius * ratio(g) < share * rev) gear = g;
    }
    const float engine = speed / radius * ratio(gear);
    EXPECT_NEAR(Length(car().GetVelocity() - Vec3f(0, 0, -speed)), 0.0f, 1e-4f);
    EXPECT_EQ(Length(car().GetAngularVelocity()), 0.0f);
    EXPECT_NEAR(car().GetWheel(0).spin, -speed / car().GetWheel(0).radius, 1e-3f);
    if (engine < car().GetIdleSpeed()) {
      EXPECT_EQ(car().GetGear(), 0);
      EXPECT_EQ(car().GetEngineSpeed(), car().GetIdleSpeed());
    } else {
      EXPECT_EQ(car().GetGear(), gear);
      EXPECT_NEAR(car().GetEngineSpeed(), engine, engine * 1e-4f);
    }
  }
  car().SetForwardSpeed(0.0f);
  EXPECT_EQ(car().GetGear(), 0);
  EXPECT_EQ(car().GetEngineSpeed(), car().GetIdleSpeed());
}

TEST_F(TrackPositionTest, LineCrossingTimeIsAtMostOneContactPassBack) {
  // The car drives forward (-z) at 10 m/s; the line's plane faces along its travel.
  Put(At(90, 0.0f), Vec3f(0, 0, -10.0f));
  const float stamp = static_cast<float>(car().GetLastStepTime());
  const int probe = 4;  // the front probe
  const Vec3f front = car().GetPosition() + car().GetProbe(probe);
  const Vec3f reference = car().GetPosition() + car().GetReferencePoint();
  const float ahead = std::min(front.z, reference.z);  // the point furthest forward
  struct Case {
    float crossedBy;  // metres the leading point is past the plane
    float expected;   // seconds before the time stamp
  } cases[] = {{-0.5f, 0.0f}, {0.1f, 0.01f}, {0.2f, 0.02f}, {1.0f, 0.025f}};
  for (const Case& c : cases) {
    ProbeHitRecord hit;
    hit.probe = probe;
    hit.normal = Vec3f(0, 0, -1.0f);
    hit.point = Vec3f(front.x, front.y, ahead + c.crossedBy);
    EXPECT_NEAR(car().GetLineCrossingTime(hit), stamp - c.expected, 1e-5f) << c.crossedBy;
  }
}

TEST_F(TrackPositionTest, WithoutWaypointsEveryOperationGivesItsNeutralAnswer) {
  db().SetDefaults();
  Put(Vec3f(3, 0, 4), Vec3f(0, 0, -5.0f));
  EXPECT_EQ(car().GetNearestWaypoint(), nullptr);
  EXPECT_EQ(car().GetNearestWaypointOnBranch(), nullptr);
  EXPECT_EQ(car().GetLapDistance(), 0.0f);
  EXPECT_EQ(car().GetUnwrappedLapDistance(), 0.0f);
  EXPECT_EQ(car().GetPathReferenceValue(), 0.0f);
  EXPECT_FALSE(car().IsFarOffTrack());
  car().Teleport(Vec3f(1, 2, 3), Mat3f());
  EXPECT_EQ(car().GetLapDistance(), 0.0f);
  VehicleSlot* owner = car().GetOwner();
  car().SetOwner(slot_);
  car().SweepToGridSpot();
  EXPECT_EQ(car().GetPosition(), Vec3f(1, 2, 3) - car().GetOrientation() * car().GetReferencePoint());
  car().SetOwner(owner);
}

TEST_F(TrackPositionTest, SweepWalksTheRingToTheGridSpotAndOnToSectorZero) {
  VehicleSlot* owner = car().GetOwner();
  car().SetOwner(slot_);
  const int n = db().GetWaypointCount();
  ASSERT_GT(n, 20);
  // The grid spot a few waypoints past the line, facing along the track; the car in sector
  // 1, a third of the lap on.
  const int spotIndex = 6;
  const Vec3f forward = Along(spotIndex);
  slot_->gridSpot.position = At(spotIndex, 0.5f);
  slot_->gridSpot.orientation = Mat3f::FromRows(Cross(Vec3f(0, 1, 0), -forward), Vec3f(0, 1, 0), -forward).Transposed();
  slot_->GetStatus().sector = 1;
  Put(At(n / 3 + 5, 0.0f));
  const int before = slot_->GetStatus().GetSweepCount();
  car().SweepToGridSpot();
  const int handled = slot_->GetStatus().GetSweepCount() - before;
  // Round the rest of the lap to the spot (the count includes the pit lane's waypoints), at
  // most 2N + 1.
  EXPECT_GT(handled, 100);
  EXPECT_LE(handled, 2 * n + 1);
  // Left on a waypoint of sector 0 at or past the spot's, before any later sector.
  Waypoint* w = db().FindNearestWaypoint(car().GetPosition());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->zone, 0);
  EXPECT_LT(Length(car().GetPosition() - w->position), 1e-3f);
  // Within 0.5 m of the spot nothing moves.
  car().Teleport(slot_->gridSpot.position, slot_->gridSpot.orientation);
  const Vec3f at = car().GetPosition();
  car().SweepToGridSpot();
  EXPECT_EQ(car().GetPosition(), at);
  EXPECT_EQ(slot_->GetStatus().GetSweepCount() - before, handled);
  car().SetOwner(owner);
}

}  // namespace
