// A light car driven into the outer wall of the demo oval at racing speeds stays in the world:
// the wall takes its speed into the wall and gives it no upward launch, and the car stays on
// the track's side of the wall, near the ground and never under it, head-on and glancing, on
// the straight, where it bends into the turn and on the turns' banking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/math/math_types.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

Vec3f WallToF(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

struct WallCase {
  float speed;      // m/s
  float angleDeg;   // between the car's heading and the track's direction (90: head-on)
  double distance;  // along the centre line, m
  // Moving along the banked surface, the car's up its normal (as a car running on it does),
  // or level and upright.
  bool alongSurface = false;
  // The most vertical speed the car may gain in a frame. What the slope of the apron gives
  // the car before the wall is about 1.6 m/s a frame; a level car driven across the turn's
  // 20-degree banking meets ground rising at a third of its speed, and its springs give it
  // up to 6 m/s a frame.
  float mostGain = 2.0f;
};

TEST(HarnessWallLaunch, AWallHitAtRacingSpeedNeverLaunchesTheCar) {
  const WallCase cases[] = {
      {80.0f, 90.0f, 60.0}, {80.0f, 30.0f, 60.0}, {80.0f, 12.0f, 60.0}, {60.0f, 45.0f, 60.0},
      {80.0f, 20.0f, 150.0}, {80.0f, 60.0f, 120.0},
      // Running along the banking, the car climbs towards the wall: the wall stops the climb
      // with the run towards it.
      {80.0f, 60.0f, 120.0, true}, {80.0f, 60.0f, 300.0, true}, {80.0f, 60.0f, 1100.0, true},
      {80.0f, 30.0f, 380.0, true}, {70.0f, 90.0f, 300.0, true}, {80.0f, 12.0f, 450.0, true},
      // Level on the banking, running across it: the ground rises under the car faster than
      // its springs lift it.
      {80.0f, 60.0f, 300.0, false, 8.0f}, {80.0f, 60.0f, 1100.0, false, 8.0f}, {80.0f, 30.0f, 380.0, false, 8.0f},
      {70.0f, 90.0f, 300.0, false, 8.0f}, {80.0f, 12.0f, 450.0, false, 8.0f},
  };
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());
  const track::TrackDescription track;
  for (const WallCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " m/s at " << c.angleDeg << " deg, s=" << c.distance
                                    << (c.alongSurface ? " along the banking" : ""));
    SessionPlan plan{{kModeSimplified}};
    plan.sessionType = 7;
    plan.sessionPhase = 3;
    ASSERT_TRUE(h.BeginSession(plan));
    Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
    const Vec3f out = -WallToF(track.Left(c.distance));
    const Vec3f along = Normalized(WallToF(track.SurfacePoint(c.distance + 1.0, 0.0) - track.SurfacePoint(c.distance, 0.0)));
    const float a = c.angleDeg * 3.14159265f / 180.0f;
    Vec3f heading = along * std::cos(a) + out * std::sin(a);
    Vec3f up(0, 1, 0);
    if (c.alongSurface) {
      up = Normalized(WallToF(track.SurfaceNormal(c.distance)));
      heading = Normalized(heading - up * Dot(heading, up));
    } else {
      heading.y = 0.0f;
      heading = Normalized(heading);
    }
    const Mat3f orientation = Mat3f::FromRows(Cross(up, -heading), up, -heading).Transposed();
    const Vec3f start = WallToF(track.SurfacePoint(c.distance, -2.0)) + Vec3f(0, 0.55f, 0);
    bool placed = false;
    float maxGain = 0.0f, maxRise = 0.0f, maxOut = -1e9f, lastVy = 0.0f, minRise = 1e9f;
    h.RunFrames(120, [&](RaceHarness&) {
      if (!placed) {
        car.SetMotion(start, orientation, heading * c.speed);
        car.SetControls(0.0f, 0.0f, 0.0f);
        placed = true;
        lastVy = car.GetVelocity().y;
        return RaceHarness::kGoOn;
      }
      const Vec3f p = car.GetPosition();
      const float vy = car.GetVelocity().y;
      maxGain = std::max(maxGain, vy - lastVy);
      lastVy = vy;
      double ps = 0.0, pt = 0.0;
      track.Project(Vec3d(p.x, p.y, p.z), &ps, &pt);
      maxRise = std::max(maxRise, p.y - float(track.SurfacePoint(ps, pt).y));
      minRise = std::min(minRise, p.y - float(track.SurfacePoint(ps, pt).y));
      // Metres beyond the racing surface's outside edge.
      maxOut = std::max(maxOut, float(-pt - track.HalfWidth(ps)));
      return RaceHarness::kGoOn;
    });
    std::printf("[ wall ] %.0f m/s %.0f deg s=%.0f%s: largest upward gain %.2f m/s, rise %.2f m (least %.2f m), out %.2f m\n",
                double(c.speed), double(c.angleDeg), c.distance, c.alongSurface ? " banked" : "", double(maxGain), double(maxRise), double(minRise), double(maxOut));
    EXPECT_LT(maxGain, c.mostGain);
    EXPECT_LT(maxRise, 1.5f);
    // The car's reference point stands about 0.3 m over the ground on its springs.
    EXPECT_GT(minRise, 0.0f) << "under the surface";
    EXPECT_LT(maxOut, 0.5f) << "over the wall";
    h.EndSession();
  }
  h.Finish();
}

}  // namespace
