// Contacts on the demo oval in the headless harness: a light car driven head-on into the
// outer wall is stopped along the wall's normal by one contact pass, moved out of it, and
// given the impulse its effective mass and approach speed call for; the full-model car gets
// the impulse as a force held for one pass only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/harness/race_harness.h"
#include "dynamics/hdvehicle.h"
#include "tools/lib/track_description.h"
#include "vehicles/contact_list.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

HarnessOptions FieldTickFrames() {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;  // one whole-field tick per frame
  return o;
}

Vec3f ToF(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

// On the front straight, 4 m from the outer wall (the track's right, -Left) and facing it.
struct WallApproach {
  Vec3f out, position;
  Mat3f orientation;
  WallApproach() {
    const track::TrackDescription track;
    const double s = 60.0;
    out = -ToF(track.Left(s));
    const Vec3f up(0, 1, 0);
    const Vec3f left = Cross(up, -out);
    orientation = Mat3f::FromRows(left, up, -out).Transposed();
    position = ToF(track.SurfacePoint(s, -5.0)) + Vec3f(0, 0.55f, 0);
  }
};

TEST(HarnessContacts, ALightCarHeadOnIntoTheOuterWallAt30MetresASecond) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeSimplified}};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  ASSERT_TRUE(h.BeginSession(plan));
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  ASSERT_NE(car.GetGraphics().GetRootInstance(), nullptr);
  // The track's walls are filed in the search grid when the session is built.
  EXPECT_GT(GetDynObjectManager().GetFixedCount(), 0);
  const WallApproach wall;
  const Vec3f out = wall.out;
  constexpr float kSpeed = 30.0f;
  bool placed = false, hit = false;
  float approach = 0.0f, after = 0.0f, impulse = 0.0f, expected = 0.0f, leftDepth = 0.0f;
  h.RunFrames(80, [&](RaceHarness&) {
    if (!placed) {
      car.SetMotion(wall.position, wall.orientation, out * kSpeed);
      car.SetControls(0.0f, 0.0f, 0.0f);
      placed = true;
      return RaceHarness::kGoOn;
    }
    const ContactList& list = GetContactList();
    if (!hit && list.Count() > 0) {
      hit = true;
      after = Dot(car.GetVelocity(), list[0].normal);
      float largest = 0.0f;
      for (int i = 0; i < list.Count(); ++i) {
        const ContactRecord& c = list[i];
        impulse += std::fabs(c.impulse);
        if (std::fabs(c.impulse) > largest) {
          largest = std::fabs(c.impulse);
          expected = approach / car.GetPointResponse(c.contactPoint, c.normal, nullptr, nullptr);
        }
        // What is left of the probe's way past the surface.
        const Vec3f end = car.GetPosition() + car.GetOrientation() * car.GetProbe(c.probe);
        leftDepth = std::max(leftDepth, Dot(c.hitPoint - end, c.normal));
      }
    }
    if (!hit) approach = -Dot(car.GetVelocity(), -out);
    return RaceHarness::kGoOn;
  });
  ASSERT_TRUE(hit);
  EXPECT_GT(approach, 0.9f * kSpeed);
  EXPECT_LE(std::fabs(after), 0.05f * approach);
  EXPECT_LT(leftDepth, 0.05f);
  EXPECT_NEAR(impulse, expected, 0.05f * expected);
  h.EndSession();
  h.Finish();
}

TEST(HarnessContacts, TheFullModelCarFeelsATouchForOnePassOnly) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{kModeFullModel}})) << h.ReadSessionTrace();
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  ASSERT_EQ(car.GetControlMode(), kModeFullModel);
  HDVehicle& model = GetHDVehicle();
  h.RunFrames(10);
  // A touch hands the full model its impulse as 40 x impulse held over one pass (1/40 s).
  const Vec3f before = car.GetVelocity();
  const Vec3f at = car.GetPosition();
  const float impulse = 0.5f * car.GetMass();  // 0.5 m/s sideways
  model.AddExternalForce(Vec3d(at.x, at.y, at.z), Vec3d(40.0 * impulse, 0.0, 0.0));
  h.RunFrames(1);
  const double* f = model.GetExternalAccumulator();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], 0.0) << i;  // the next pass starts without it
  EXPECT_GT(car.GetVelocity().x - before.x, 0.05f);  // pushed (the tyres hold the rest)
  // Later passes carry nothing of it: the car does not keep gaining speed sideways.
  h.RunFrames(40);
  EXPECT_LT(std::fabs(car.GetVelocity().x), 1.0f);
  h.EndSession();
  h.Finish();
}

}  // namespace
