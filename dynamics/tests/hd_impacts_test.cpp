// The demo car's full model struck: rolling over a 3 cm step across the road at 30 m/s, and
// an impulse handed over as 40 x J for 1/40 s. The state stays finite, no joint or link of
// the multibody model opens by more than 1 mm, and the car settles again. After a drop, each
// axle bounces at its ride frequency and dies away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "dynamics/tests/hd_step_fixture.h"

namespace {

using hdstep::HDStepTest;
using hdstep::kTick;

constexpr double kStep = 0.03;

class HDImpactsTest : public HDStepTest {
 protected:
  // A road of 10 m squares 400 m across around the origin; the squares beyond z = `kerb` (a
  // multiple of 10, toward -z: ahead of a car facing its nose) lie 3 cm higher.
  void KerbGround(double kerb) {
    std::vector<HatInputTriangle> triangles;
    for (double xa = -200.0; xa < 200.0; xa += 10.0) {
      for (double za = -200.0; za < 200.0; za += 10.0) {
        const double y = za < kerb ? kStep : 0.0, xb = xa + 10.0, zb = za + 10.0;
        const Vec3d a{xa, y, za}, b{xb, y, za}, c{xb, y, zb}, d{xa, y, zb};
        triangles.push_back(hat_test::Up(a, b, c, 0));
        triangles.push_back(hat_test::Up(a, c, d, 0));
      }
    }
    GetHatTree().BuildFromList(0, triangles, table_);
  }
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

TEST_F(HDImpactsTest, AKerbStrikeAtThirtyMetresASecond) {
  HDVehicle& car = BuildCar();
  for (int aid = 0; aid < HDVehicle::kAids; ++aid) car.SetAid(aid, 0);
  const double kerb = 10.0 * std::floor((car.GetReferencePosition().z - 15.0) / 10.0);
  KerbGround(kerb);
  RunTicks(car, 320);
  const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
  SetVelocity(car, nose * 30.0);
  for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).spin = -30.0 / car.GetWheel(c).radius;
  // Both axles over the step within the first second; two more to settle.
  const double worst = Run(car, 3 * 320);
  ASSERT_TRUE(Finite(car));
  EXPECT_LT(car.GetChassis()->position.z, kerb - 20.0);
  std::printf("kerb strike: worst separation %.3f mm, vertical speed %.4f m/s\n", worst * 1000.0,
              car.GetChassis()->velocity.y);
  EXPECT_LT(worst, 1e-3);
  // Settled on the raised road: no bounce left, every tyre on the ground.
  EXPECT_LT(std::fabs(car.GetChassis()->velocity.y), 0.02);
  EXPECT_LT(Length(car.GetChassis()->angularVelocity), 0.02);
  for (int c = 0; c < HDVehicle::kWheels; ++c) EXPECT_GT(car.GetWheel(c).tyreLoad, 0.0) << c;
}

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

// After a 1 cm drop onto the flat each axle bounces at its ride frequency, the spring in
// series with the tyre carrying the corner's sprung mass (sqrt(k / m) / 2 pi), and dies away
// with a damping ratio between 0.3 and 0.7 (from the decrement of the swings).
TEST_F(HDImpactsTest, RideFrequencyAndDampingAfterADrop) {
  HDVehicle& car = BuildCar();
  for (int aid = 0; aid < HDVehicle::kAids; ++aid) car.SetAid(aid, 0);
  FlatGround();
  RunTicks(car, 2 * 320);
  double settled[2];
  for (int axle = 0; axle < 2; ++axle)
    settled[axle] = 0.5 * (car.GetCornerClearance(2 * axle) + car.GetCornerClearance(2 * axle + 1));
  car.MoveBy({0.0, 0.01, 0.0});
  std::vector<double> trace[2];
  for (int i = 0; i < 2 * 320; ++i) {
    car.Step(car.GetTime() + kTick);
    for (int axle = 0; axle < 2; ++axle)
      trace[axle].push_back(0.5 * (car.GetCornerClearance(2 * axle) + car.GetCornerClearance(2 * axle + 1)) -
                            settled[axle]);
  }
  for (int axle = 0; axle < 2; ++axle) {
    const HDWheel& w = car.GetWheel(2 * axle);
    const double ks = w.suspension.damper.springRate, kt = w.verticalRate;
    const double k = ks * kt / (ks + kt), mass = w.cornerLoad / hdstep::kGravity;
    const double expected = std::sqrt(k / mass) / (2.0 * M_PI);
    // Extremes after the first touch: the times and sizes of the swings about the rest.
    std::vector<std::pair<double, double>> extremes;
    const std::vector<double>& x = trace[axle];
    for (size_t i = 1; i + 1 < x.size(); ++i) {
      if ((x[i] > x[i - 1] && x[i] >= x[i + 1]) || (x[i] < x[i - 1] && x[i] <= x[i + 1])) {
        if (extremes.empty() || std::fabs(x[i]) > 1e-4) extremes.emplace_back(i * kTick, x[i]);
      }
    }
    std::printf("axle %d: expected %.2f Hz;", axle, expected);
    for (const auto& [t, a] : extremes) std::printf(" (%.3f s, %.1f mm)", t, a * 1000.0);
    std::printf("\n");
    // From the deepest compression: the half period to the next swing, and the decrement.
    ASSERT_GE(extremes.size(), 2u) << axle;
    size_t deepest = 0;
    for (size_t i = 1; i < extremes.size(); ++i) {
      if (extremes[i].second < extremes[deepest].second) deepest = i;
    }
    ASSERT_LT(deepest + 1, extremes.size()) << axle;
    const auto& [t0, a0] = extremes[deepest];
    const auto& [t1, a1] = extremes[deepest + 1];
    ASSERT_LT(a0, 0.0);
    ASSERT_GT(a1, 0.0);
    const double halfDecrement = std::log(-a0 / a1);
    const double zeta = 2.0 * halfDecrement / std::sqrt(4.0 * M_PI * M_PI + 4.0 * halfDecrement * halfDecrement);
    // The damped swing's frequency, back to the undamped one.
    const double frequency = 1.0 / (2.0 * (t1 - t0)) / std::sqrt(1.0 - zeta * zeta);
    std::printf("axle %d: %.2f Hz, damping ratio %.2f\n", axle, frequency, zeta);
    EXPECT_NEAR(frequency, expected, 0.2 * expected) << axle;
    EXPECT_GT(zeta, 0.3) << axle;
    EXPECT_LT(zeta, 0.7) << axle;
  }
}

}  // namespace
