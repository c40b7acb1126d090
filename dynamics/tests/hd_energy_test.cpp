// The full car model without losses: with the aerodynamic drag and lift, the rolling
// resistance, the brakes' friction and every damper taken out, a car rolling straight on flat
// ground keeps its speed, its joints stay closed, and the little energy it loses is what its
// tyres' scrub (the slip the front camber's thrust leaves) turns into heat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dynamics/tests/hd_step_fixture.h"

namespace {

using hdstep::HDStepTest;
using hdstep::kTick;

class HDEnergyTest : public HDStepTest {
 protected:
  // Every term of the model that turns motion into heat, but the tyres' slip, set to 0; the
  // dampers only when asked.
  static void TakeOutTheLosses(HDVehicle& car, bool dampers) {
    HDBodyAero& body = car.GetBodyAero();
    body.directional = DirectionalDrag();
    body.dragBase = body.dragHeight = body.dragRake = 0.0;
    body.diffuserPresent = 0;
    for (HDWingAero* wing : {&car.GetFrontWing(), &car.GetRearWing()}) wing->currentLift = wing->currentDrag = 0.0;
    car.GetRadiator().currentDrag = car.GetRadiator().currentLift = 0.0;
    for (int c = 0; c < HDVehicle::kWheels; ++c) {
      HDWheel& w = car.GetWheel(c);
      w.rollingResistance = 0.0;
      w.brakeTorqueOffset = 0.0;
      if (!dampers) continue;
      w.tireDamper = 0.0;
      NoDamping(w.suspension.damper);
    }
    if (!dampers) return;
    for (int axle = 0; axle < 2; ++axle) NoDamping(car.GetThirdSpring(axle).damper);
    car.SetTankMotion(car.GetTankRate(), 0.0);
  }
  static void NoDamping(Damper& d) {
    d.fastBump = d.slowBump = d.fastRebound = d.slowRebound = 0.0;
    d.stopDampingLinear = d.stopDampingQuadratic = 0.0;
  }
  // The horizontal speed of the car's centre of mass (the chassis alone also moves on its
  // springs against the wheels).
  static double Speed(HDVehicle& car) {
    Vec3d p;
    double mass = 0.0;
    MultiBody& m = car.GetModel();
    for (int i = 0; i < m.GetBodyCount(); ++i) {
      const PhysicsBody& b = *m.GetBody(i);
      if (&b == car.GetHeadBody()) continue;
      p = p + b.velocity * b.mass;
      mass += b.mass;
    }
    return std::sqrt(p.x * p.x + p.z * p.z) / mass;
  }
  // The kinetic energy of every body but the head (which hangs on its own springs); the wheel
  // bodies turn with their wheels' spin.
  static double KineticEnergy(HDVehicle& car) {
    double e = 0.0;
    MultiBody& m = car.GetModel();
    for (int i = 0; i < m.GetBodyCount(); ++i) {
      const PhysicsBody& b = *m.GetBody(i);
      if (&b != car.GetHeadBody()) e += 0.5 * b.mass * Dot(b.velocity, b.velocity) + 0.5 * Dot(b.angularVelocity, b.angularMomentum);
    }
    return e;
  }
  // The power the tyres' forces spend on their patches' sliding.
  static double ScrubPower(const HDVehicle& car) {
    double p = 0.0;
    for (int c = 0; c < HDVehicle::kWheels; ++c) {
      const HDWheel& w = car.GetWheel(c);
      p -= (w.longitudinalForce * w.longitudinalSlip + w.lateralForce * w.lateralSlip) * w.groundSpeed;
    }
    return p;
  }
};

TEST_F(HDEnergyTest, WithoutLossesACoastingCarKeepsItsSpeed) {
  for (int i = 0; i < table_.GetCount(); ++i) table_.GetMaterial(i)->resistance = 0.0f;
  HDVehicle& car = BuildCar();
  for (int aid = 0; aid < HDVehicle::kAids; ++aid) car.SetAid(aid, 0);
  GetHatTree().BuildFromList(0, hat_test::Plane(-2500.0, -2500.0, 20, 250.0, 0.0), table_);
  TakeOutTheLosses(car, false);
  RunTicks(car, 320);
  const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
  SetVelocity(car, nose * 40.0);
  for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).spin = -40.0 / car.GetWheel(c).radius;
  // Two seconds with the dampers still on: the wheels' spin finds the loaded tyres' rolling
  // radius and the bounce the start gave dies away.
  RunTicks(car, 2 * 320);
  TakeOutTheLosses(car, true);
  const double start = Speed(car);
  double worst = 0.0, lowest = start, highest = start, heat = 0.0;
  // The kinetic energy's mean over the first and the last ten seconds (the undamped bounce
  // trades it with the springs' energy), and the scrub's heat between their middles.
  double first = 0.0, last = 0.0, heatBetween = 0.0;
  const int ticks = 60 * 320, window = 10 * 320;
  for (int i = 0; i < ticks; ++i) {
    car.Step(car.GetTime() + kTick);
    worst = std::max(worst, mbtest::WorstSeparation(car.GetModel()));
    lowest = std::min(lowest, Speed(car));
    highest = std::max(highest, Speed(car));
    heat += ScrubPower(car) * kTick;
    if (i < window) first += KineticEnergy(car) / window;
    if (i >= ticks - window) last += KineticEnergy(car) / window;
    if (i == window / 2) heatBetween = -heat;
    if (i == ticks - window / 2) heatBetween += heat;
  }
  std::printf("from %.5f m/s: %.5f .. %.5f m/s; kinetic energy lost %.1f J, tyre scrub %.1f J; worst separation %.4f mm\n",
              start, lowest, highest, first - last, heatBetween, worst * 1000.0);
  EXPECT_NEAR(lowest, start, 0.001 * start);
  EXPECT_NEAR(highest, start, 0.001 * start);
  EXPECT_LT(worst, 1e-3);
  // Nothing else gains or loses energy: what the car loses is the scrub's heat.
  EXPECT_GT(heatBetween, 0.0);
  EXPECT_NEAR(first - last, heatBetween, 0.25 * heatBetween);
}

}  // namespace
