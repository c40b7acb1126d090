// The aerodynamic and damper building blocks: directional drag, the yaw factor, the
// adjustable aero element and the damper with its knees and stops.
#include <gtest/gtest.h>

#include <cmath>

#include "dynamics/aero_blocks.h"
#include "vehicles/vehicle_description.h"

namespace {

DirectionalDrag SampleDrag() {
  DirectionalDrag d;
  for (int i = 0; i < DirectionalDrag::kDirections; ++i)
    for (int k = 0; k < 3; ++k) d.vectors[i][k] = 10.0 * (i + 1) + k;
  d.rotation[0] = 2.0;
  d.rotation[1] = 3.0;
  d.rotation[2] = 4.0;
  return d;
}

TEST(AeroBlocks, DirectionalDragPicksTheVectorOfEachDirection) {
  const DirectionalDrag d = SampleDrag();
  struct Case {
    const char* what;
    double v[3], w[3];
    double force[3], torque[3];
  };
  const Case cases[] = {
      {"at rest nothing", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      // +x takes vector 0 (10, 11, 12), -z vector 5 (60, 61, 62).
      {"+x and -z", {3, 0, -2}, {0, 0, 0}, {9 * 10 + 4 * 60, 9 * 11 + 4 * 61, 9 * 12 + 4 * 62}, {0, 0, 0}},
      // -x vector 1 (20, 21, 22), +y vector 2 (30, 31, 32).
      {"-x and +y", {-1, 2, 0}, {0, 0, 0}, {20 + 4 * 30, 21 + 4 * 31, 22 + 4 * 32}, {0, 0, 0}},
      {"torque opposes the rotation", {0, 0, 0}, {1, -2, 0.5}, {0, 0, 0}, {-2, 12, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double f[3], t[3];
    d.Evaluate(c.v, c.w, f, t);
    for (int k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(f[k], c.force[k]) << k;
      EXPECT_DOUBLE_EQ(t[k], c.torque[k]) << k;
    }
  }
  // A component exactly 0 takes the negative direction's vector: a vector that would give
  // NaN if taken times 0 shows which one was read.
  DirectionalDrag marked;
  marked.vectors[DirectionalDrag::kPlusX][0] = INFINITY;
  const double v[3] = {0, 1, 0}, w[3] = {0, 0, 0};
  double f[3], t[3];
  marked.Evaluate(v, w, f, t);
  EXPECT_FALSE(std::isnan(f[0]));
  marked.vectors[DirectionalDrag::kMinusX][0] = INFINITY;
  marked.Evaluate(v, w, f, t);
  EXPECT_TRUE(std::isnan(f[0]));
}

TEST(AeroBlocks, YawFactor) {
  YawFactor flat;
  flat.Setup(0.0, 0.3, 1.0);
  for (double x : {-5.0, 0.0, 0.7, 20.0})
    for (double z : {-30.0, -1.0, 0.0, 4.0}) EXPECT_EQ(flat.Evaluate(x, z), 1.0) << x << " " << z;

  const double peak = 0.2;
  YawFactor bump;
  bump.Setup(0.0, peak, 1.4);
  EXPECT_DOUBLE_EQ(bump.Evaluate(0.0, -10.0), 1.0);                                       // straight ahead
  EXPECT_NEAR(bump.Evaluate(10.0 * std::tan(peak), -10.0), 1.4, 1e-12);                   // at the peak yaw
  EXPECT_NEAR(bump.Evaluate(10.0 * std::tan(2 * peak), -10.0), 1.0, 1e-12);               // twice the peak
  EXPECT_EQ(bump.Evaluate(10.0 * std::tan(2.5 * peak), -10.0), 1.0);                      // beyond it
  YawFactor none;
  none.Setup(0.0, 0.0, 1.4);
  EXPECT_EQ(none.rate, 0.0);

  // The sideways loss: air straight across loses A, straight along none.
  YawFactor side;
  side.Setup(0.3, 0.2, 1.0);
  EXPECT_DOUBLE_EQ(side.Evaluate(5.0, 0.0), 0.7);
  EXPECT_DOUBLE_EQ(side.Evaluate(0.0, -5.0), 1.0);
}

TEST(AeroBlocks, AdjustableElementFollowsItsSettingAndTheCareer) {
  FenderDescription d;
  d.present = 1;
  d.drag[0] = 0.1;
  d.drag[1] = 0.02;
  d.drag[2] = 0.001;
  d.lift[0] = -0.3;
  d.lift[1] = -0.05;
  d.lift[2] = 0.002;
  d.sideways = 0.1;
  d.peakYaw[0] = 0.2;
  d.peakYaw[1] = 1.2;
  AeroElement e;
  e.state[1] = 5.0;
  e.Setup(d);
  EXPECT_EQ(e.present, 1);
  EXPECT_EQ(e.state[1], 0.0);
  EXPECT_EQ(e.yaw.sideways, 0.1);
  EXPECT_DOUBLE_EQ(e.yaw.peakTerm, 0.1);
  e.ApplySetting(0.0);
  EXPECT_EQ(e.currentLift, -0.3);
  EXPECT_EQ(e.currentDrag, 0.1);
  e.ApplySetting(2.0);
  EXPECT_DOUBLE_EQ(e.currentLift, -0.3 - 0.1 + 0.008);
  EXPECT_DOUBLE_EQ(e.currentDrag, 0.1 + 0.04 + 0.004);
  e.Scale(2.0, 1.5);
  EXPECT_DOUBLE_EQ(e.lift[1], -0.075);
  EXPECT_DOUBLE_EQ(e.currentLift, (-0.3 - 0.1 + 0.008) * 1.5);
  EXPECT_DOUBLE_EQ(e.drag[2], 0.0005);
  EXPECT_DOUBLE_EQ(e.currentDrag, (0.1 + 0.04 + 0.004) / 2.0);

  // An absent element keeps its polynomials empty.
  AeroElement absent;
  absent.Setup(FenderDescription());
  EXPECT_EQ(absent.present, 0);
  absent.ApplySetting(3.0);
  EXPECT_EQ(absent.currentLift, 0.0);
}

// r 1 (no ratio), a and b 1: the rates as given. Stops: bump stop at travel 0.05, rebound
// stop at -0.08; bump knee 0.1 m/s, rebound knee -0.12 m/s.
Damper SampleDamper() {
  Damper d;
  const double stops[8] = {0.05, -0.08, 20000, 1e6, 1000, 5000, 0.1, -0.12};
  d.Setup(1.0, 1.0, 1.0, stops, 50000, 0.0, 2000, 6000, 3000, 8000, 0.0, 0.0);
  return d;
}

TEST(AeroBlocks, DamperKneesAndStops) {
  const Damper d = SampleDamper();
  EXPECT_EQ(d.bumpKnee, 0.1);
  EXPECT_EQ(d.reboundKnee, -0.12);
  struct Case {
    const char* what;
    double x, v, force;
  };
  const Case cases[] = {
      {"at the bump knee: the slow rate", 0.0, 0.1, 0.1 * 6000},
      {"past the bump knee: the fast line from the knee", 0.0, 0.3, 0.1 * 6000 + 0.2 * 2000},
      {"at the rebound knee: the slow rate", 0.0, -0.12, -0.12 * 8000},
      {"past the rebound knee: the fast line", 0.0, -0.2, -0.12 * 8000 - 0.08 * 3000},
      {"spring only between the stops", 0.02, 0.0, 0.02 * 50000},
      {"into the bump stop", 0.07, 0.0, 0.07 * 50000 + (20000 + 1e6 * 0.02) * 0.02},
      {"into the rebound stop", -0.1, 0.0, -0.1 * 50000 - (20000 + 1e6 * 0.02) * 0.02},
  };
  for (const Case& c : cases) EXPECT_NEAR(d.Force(c.x, c.v), c.force, 1e-9) << c.what;
  // Both lines meet at each knee.
  EXPECT_NEAR(d.Force(0, 0.1 + 1e-12), d.Force(0, 0.1), 1e-6);
  EXPECT_NEAR(d.Force(0, -0.12 - 1e-12), d.Force(0, -0.12), 1e-6);
  // The bump stop never pulls (fast rebound out of it), the rebound stop never pushes.
  const double spring = 0.07 * 50000 + (-3.0 * 3000 + (-0.12) * (8000 - 3000));
  EXPECT_NEAR(d.Force(0.07, -3.0), spring, 1e-9);
  const double rebound = -0.1 * 50000 + 3.0 * 2000 + 0.1 * (6000 - 2000);
  EXPECT_NEAR(d.Force(-0.1, 3.0), rebound, 1e-9);

  DamperUnit unit;
  unit.damper = d;
  unit.referenceTravel = 0.3;
  EXPECT_NEAR(unit.Evaluate(0.28, -0.05), d.Force(0.02, 0.05), 1e-9);
  EXPECT_NEAR(unit.travel, 0.02, 1e-15);
  EXPECT_EQ(unit.velocity, 0.05);
}

TEST(AeroBlocks, DamperFlagAndStopPositions) {
  const double zero[8] = {};
  Damper d;
  EXPECT_EQ(d.Setup(4.0, 1.0, 1.0, zero, 0, 0.01, 0, 0, 0, 0, 0.1, 0.2), 0);
  // Positions and knees are not rates: they alone do not set the flag.
  const double onlyPositions[8] = {0.05, -0.05, 0, 0, 0, 0, 0.1, -0.1};
  EXPECT_EQ(d.Setup(4.0, 1.0, 1.0, onlyPositions, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  for (int i = 2; i < 6; ++i) {
    double stops[8] = {};
    stops[i] = 1.0;
    EXPECT_EQ(d.Setup(1.0, 1.0, 1.0, stops, 0, 0, 0, 0, 0, 0, 0, 0), 1) << i;
  }
  EXPECT_EQ(d.Setup(1.0, 1.0, 1.0, zero, 0, 0, 0, 0, 0, 1.0, 0, 0), 1);
  // Stop positions over the square root of the travel ratio; factors a and b.
  const double stops[8] = {0.05, -0.07, 10, 20, 30, 40, 0.2, -0.3};
  d.Setup(4.0, 2.0, 3.0, stops, 1000, 0.01, 1, 2, 3, 4, 0.1, 0.2);
  EXPECT_DOUBLE_EQ(d.bumpStopPosition, (0.1 + 0.05 + 0.2 - 0.01) / 2.0);
  EXPECT_DOUBLE_EQ(d.reboundStopPosition, (0.1 - 0.07 + 0.2) / 2.0);
  EXPECT_EQ(d.springRate, 2000.0);
  EXPECT_EQ(d.fastBump, 3.0);
  EXPECT_EQ(d.slowRebound, 12.0);
  EXPECT_EQ(d.stopSpringQuadratic, 40.0);
  EXPECT_EQ(d.stopDampingLinear, 90.0);
  EXPECT_EQ(d.bumpKnee, 0.8);
  EXPECT_DOUBLE_EQ(d.bumpOffset, 0.8 * (6.0 - 3.0));
}

}  // namespace
