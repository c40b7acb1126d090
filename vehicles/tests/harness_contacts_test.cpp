// Contacts of light cars on the demo oval in the headless harness: a car driven head-on
// into the outer wall is stopped along the wall's normal by one contact pass, moved out of
// it, and given the impulse its effective mass and approach speed call for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/harness/race_harness.h"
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
  const track::TrackDescription track;
  const double s = 60.0;  // on the front straight
  // Facing the outer wall (the track's right, -Left), 4 m from it.
  const Vec3f out = -ToF(track.Left(s));
  const Vec3f up(0, 1, 0);
  const Vec3f left = Cross(up, -out);
  const Mat3f orientation = Mat3f::FromRows(left, up, -out).Transposed();
  const Vec3f p = ToF(track.SurfacePoint(s, -5.0)) + Vec3f(0, 0.55f, 0);
  constexpr float kSpeed = 30.0f;
  bool placed = false, hit = false;
  float approach = 0.0f, after = 0.0f, impulse = 0.0f, expected = 0.0f, leftDepth = 0.0f;
  h.RunFrames(80, [&](RaceHarness&) {
    if (!placed) {
      car.SetMotion(p, orientation, out * kSpeed);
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

}  // namespace
