// The demo car's full model struck: an impulse handed over as 40 x J for 1/40 s. The state
// stays finite, no joint or link of the multibody model opens by more than 1 mm, and the car
// settles again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dynamics/tests/hd_step_fixture.h"

namespace {

using hdstep::HDStepTest;
using hdstep::kTick;

class HDImpactsTest : public HDStepTest {
 protected:
  static bool Finite(HDVehicle& car) {
    MultiBody& m = car.GetModel();
    for (int i = 0; i < m.GetBodyCount(); ++i) {
      const PhysicsBody& b = *m.GetBody(i);
      for (double v : {b.position.x, b.position.y, b.position.z, b.velocity.x, b.velocity.y, b.velocity.z,
                       b.angularVelocity.x, b.angularVelocity.y, b.angularVelocity.z}) {
        if (!std::isfinite(v)) return false;
      }
    }
    return true;
  }
  // Steps `ticks` ticks, returning the worst constraint violation seen.
  static double Run(HDVehicle& car, int ticks) {
    double worst = 0.0;
    for (int i = 0; i < ticks; ++i) {
      car.Step(car.GetTime() + kTick);
      worst = std::max(worst, mbtest::WorstSeparation(car.GetModel()));
    }
    return worst;
  }
};

// An impulse of 2000 N s from the side, handed over as 80 000 N for 1/40 s (8 ticks).
TEST_F(HDImpactsTest, AnImpulseFromTheSide) {
  HDVehicle& car = BuildCar();
  for (int aid = 0; aid < HDVehicle::kAids; ++aid) car.SetAid(aid, 0);
  FlatGround();
  RunTicks(car, 320);
  const Vec3d before = Momentum(car);
  car.AddExternalForce(car.GetReferencePosition(), Vec3d{80000.0, 0.0, 0.0});
  double worst = Run(car, 8);
  car.ClearExternalForce();
  ASSERT_TRUE(Finite(car));
  // Most of the impulse reaches the car's momentum (the tyres push back from the first tick).
  const double gained = Momentum(car).x - before.x;
  worst = std::max(worst, Run(car, 3 * 320));
  std::printf("impact: momentum +%.0f N s of 2000, worst separation %.3f mm\n", gained, worst * 1000.0);
  EXPECT_GT(gained, 1000.0);
  EXPECT_LE(gained, 2000.0 * 1.01);
  EXPECT_LT(worst, 1e-3);
  ASSERT_TRUE(Finite(car));
  EXPECT_LT(Length(car.GetChassis()->velocity), 0.02);
  EXPECT_LT(Length(car.GetChassis()->angularVelocity), 0.02);
}

}  // namespace
