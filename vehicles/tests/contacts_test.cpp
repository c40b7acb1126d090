// The contact pass's pieces on fixtures: the contact list's overflow, when the wall probes
// are cast, the point response and the impulse and correction a contact applies.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/math_routines.h"
#include "vehicles/contact_list.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/tests/track_car_fixture.h"

namespace {

using ContactsTest = DemoTrackCarTest;

TEST(ContactList, AThirtyThirdContactOverwritesTheThirtySecond) {
  ContactList& list = GetContactList();
  list.Clear();
  for (int i = 0; i < ContactList::kCapacity; ++i) list.Add()->probe = i;
  ASSERT_EQ(list.Count(), ContactList::kCapacity);
  ContactRecord* extra = list.Add();
  EXPECT_EQ(extra, &list[ContactList::kCapacity - 1]);
  EXPECT_EQ(extra->probe, 0);  // handed out afresh
  extra->probe = 99;
  EXPECT_EQ(list.Count(), ContactList::kCapacity);
  EXPECT_EQ(list[ContactList::kCapacity - 2].probe, ContactList::kCapacity - 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(ContactsTest, WallProbesAreCastByTheMovementTiltWallsAndWaypointRules) {
  const Waypoint& w = *db().GetWaypoint(150);  // back straight
  const float outerWall = w.sideWidths[1], innerWall = w.sideWidths[0];
  const float reach = car().GetCollisionRadius();
  ASSERT_GT(reach, 1.0f);
  // Heading along the track, tilted by an angle about the car's forward axis.
  const Vec3f forward = Along(150), up(0, 1, 0);
  const Mat3f along = Mat3f::FromRows(Cross(up, -forward), up, -forward).Transposed();
  const auto tilted = [&](float angle) {
    const EulerAngles e{0.0f, 0.0f, angle};
    Mat3f m;
    EulerToMatrix(e, m);
    return along * m;
  };
  struct Case {
    const char* what;
    int mode;
    float lateral;
    Mat3f orientation;
    float creep;  // metres moved since the last cast
    bool cast;
  } cases[] = {
      {"mid-track after moving", kModeSimplified, 0.0f, along, 1.0f, false},
      {"crept 2 cm", kModeSimplified, outerWall - 0.5f, along, 0.02f, false},
      {"crept 2 cm on the full model", kModeFullModel, 0.0f, along, 0.02f, true},
      {"tilted past 45 degrees", kModeSimplified, 0.0f, tilted(0.8f), 1.0f, true},
      {"tilted 30 degrees", kModeSimplified, 0.0f, tilted(0.52f), 1.0f, false},
      {"reaching past the outer wall's margin", kModeSimplified, outerWall - reach + 1.8f, along, 1.0f, true},
      {"near the outer wall, no probe reaching it", kModeSimplified, outerWall - reach + 0.5f, along, 1.0f, false},
      {"against the outer wall", kModeSimplified, outerWall - 0.5f, along, 1.0f, true},
      {"against the inner wall", kModeSimplified, -(innerWall - 0.5f), along, 1.0f, true},
      {"far from the inner wall", kModeSimplified, -(innerWall - reach - 1.0f), along, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    car().SetControlMode(c.mode, 0);
    const Vec3f p = At(150, 0.0f, c.lateral);
    // The last cast was `creep` metres back along the track.
    car().SetMotion(p - Along(150) * c.creep, c.orientation, Vec3f());
    car().NeedsWallProbes();
    car().SetMotion(p, c.orientation, Vec3f());
    EXPECT_EQ(car().NeedsWallProbes(), c.cast);
  }
}

TEST_F(ContactsTest, BeyondTheNextWaypointTheProbesAreCast) {
  Put(At(150, 0.0f));
  car().NeedsWallProbes();
  ASSERT_FALSE(car().NeedsWallProbes());  // not moved
  // The cached waypoint stays while the car creeps on; once it lies beyond the next
  // waypoint (as after a jump) the probes are cast.
  Waypoint* w = car().GetNearestWaypoint();
  const Vec3f next = w->next->position;
  w->next->position = w->position + Along(150) * 0.1f;
  Put(At(150, 0.2f));
  EXPECT_TRUE(car().NeedsWallProbes());
  w->next->position = next;
}

TEST_F(ContactsTest, PointResponseAndTheImpulseAContactApplies) {
  const Vec3f v(1.0f, 0.0f, -20.0f);
  car().SetMotion(Vec3f(0, 0.5f, 0), Mat3f(), v);
  const Vec3f n(1.0f, 0.0f, 0.0f);
  // At the centre of mass only the mass answers.
  float vn = 0.0f;
  Vec3f vt;
  EXPECT_NEAR(car().GetPointResponse(car().GetPosition(), n, &vn, &vt), 1.0f / car().GetMass(), 1e-9f);
  EXPECT_NEAR(vn, 1.0f, 1e-6f);
  EXPECT_NEAR(Length(vt - Vec3f(0, 0, -20.0f)), 0.0f, 1e-5f);
  // Off the centre the rotation adds to the response.
  const Vec3f corner = car().GetPosition() + Vec3f(0.0f, 0.0f, -2.0f);
  const float k = car().GetPointResponse(corner, n, &vn, &vt);
  EXPECT_GT(k, 1.0f / car().GetMass());
  // The impulse that stops the corner's approach along n stops it: momentum changes by it.
  ContactRecord c;
  c.kind = kContactScene;
  c.contactPoint = corner;
  c.normal = n;
  c.impulse = vn / k;
  c.impulseDirection = -n;
  const float mass = car().GetMass();
  const Vec3f before = car().GetVelocity();
  car().ApplyContactImpulse(c, false);
  EXPECT_NEAR(Dot(car().GetVelocity() - before, n) * mass, -c.impulse, 1e-3f);
  float after = 0.0f;
  car().GetPointResponse(corner, n, &after, nullptr);
  EXPECT_NEAR(after, 0.0f, 1e-4f);
  // The correction moves the car by the depth along the normal.
  c.depth = 0.04f;
  const Vec3f at = car().GetPosition();
  car().ApplyContactCorrection(c);
  EXPECT_NEAR(Length(car().GetPosition() - (at + n * 0.04f)), 0.0f, 1e-6f);
}

}  // namespace

namespace {

TEST(DynObjectManager, TheAICollisionPeriodFollowsTheRate) {
  const struct {
    int rate, ticks;
  } cases[] = {{40, 8}, {1, 320}, {3, 104}, {20, 16}, {0, 320}, {100, 8}};
  for (const auto& c : cases) EXPECT_EQ(DynObjectManager::CollisionPeriodFor(c.rate), c.ticks) << c.rate;
}

}  // namespace
