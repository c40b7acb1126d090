// The demo car's full model at its limits on the flat test ground: the highest steady speed
// on a 100 m circle and the lateral load transfer it carries there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "dynamics/tests/hd_step_fixture.h"

namespace {

using hdstep::HDStepTest;
using hdstep::kGravity;
using hdstep::kTick;

class HDLimitsTest : public HDStepTest {
 protected:
  HDVehicle& Car() {
    HDVehicle& car = BuildCar();
    for (int aid = 0; aid < HDVehicle::kAids; ++aid) car.SetAid(aid, 0);
    FlatGround(1000.0);
    RunTicks(car, 320);
    // Tyres run in: the treads at their optimum temperature.
    for (int c = 0; c < HDVehicle::kWheels; ++c) {
      for (double& t : car.GetWheel(c).treadTemps) t = car.GetWheel(c).optimumTemp;
    }
    car.StartEngine(true);
    return car;
  }
};

double Speed(const HDVehicle& car) {
  const Vec3d v = car.GetChassis()->velocity;
  return std::sqrt(v.x * v.x + v.z * v.z);
}

// The bodies the tyres carry (the driver's head hangs on its own springs, and here, built
// without a head file, on none).
std::vector<const PhysicsBody*> CarBodies(const HDVehicle& car) {
  std::vector<const PhysicsBody*> bodies;
  for (const PhysicsBody* b : {car.GetChassis(), car.GetRearAxle(), car.GetFuelTank()}) {
    if (b != nullptr) bodies.push_back(b);
  }
  for (int c = 0; c < HDVehicle::kWheels; ++c) {
    for (const PhysicsBody* b : {car.GetWheel(c).wheelBody, car.GetWheel(c).spindleBody}) {
      if (b != nullptr) bodies.push_back(b);
    }
  }
  return bodies;
}

// A circle of radius R held in third gear: steering on the radius error with a yaw damper,
// throttle on the speed error. The target speed stays at `from` for 8 s (the steady state the
// load transfer is measured in, over the last 4 s), then rises by 0.25 m/s each second; the
// highest steady speed is the last one held within 5 % of the radius for a whole second.
struct SkidpadResult {
  double steadyLateral = 0.0, steadyTransfer = 0.0, steadyHeight = 0.0;
  double speed = 0.0, lateral = 0.0;
};

SkidpadResult RunSkidpad(HDVehicle& car, double radius, double from) {
  const Vec3d start = car.GetReferencePosition();
  // The centre to the car's left (+x); the car runs anticlockwise seen from above, along -z.
  const Vec3d centre = start + Vec3d{radius, 0.0, 0.0};
  MultiBody& m = car.GetModel();
  for (int i = 0; i < m.GetBodyCount(); ++i) m.GetBody(i)->velocity = Vec3d{0.0, 0.0, -from};
  for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).spin = -from / car.GetWheel(c).radius;
  const int gear = 3;
  car.GetPowertrain().gear = car.GetPowertrain().targetGear = gear;
  car.SetEngineSpeed(from / car.GetWheel(2).radius * car.GetGearRatio(gear));
  HDVehicle::DriverInputs in;
  in.gear = gear;
  SkidpadResult best;
  double target = from, integral = 0.0;
  const double lock = car.GetSteeringLock();
  for (int second = 0; second < 60; ++second) {
    bool held = true;
    double lateral = 0.0, transfer = 0.0, height = 0.0;
    int samples = 0;
    for (int i = 0; i < 320; ++i) {
      const Vec3d p = car.GetReferencePosition();
      const double dx = p.x - centre.x, dz = p.z - centre.z;
      const double r = std::sqrt(dx * dx + dz * dz), v = Speed(car);
      // Turning left: the yaw rate to the left is -w.y.
      const double yawLeft = -car.GetChassis()->angularVelocity.y;
      const double angle = std::atan(2.8 / radius) + 0.02 * (r - radius) - 0.3 * (yawLeft - v / radius);
      in.steering = std::clamp(angle / lock, -1.0, 1.0);
      const double error = target - v;
      integral = std::clamp(integral + error * kTick, -5.0, 5.0);
      in.throttle = std::clamp(0.3 * error + 0.3 * integral, 0.0, 1.0);
      car.SetDriverInputs(in);
      car.Step(car.GetTime() + kTick);
      if (std::fabs(r - radius) > 0.05 * radius) held = false;
      lateral += v * v / r;
      // Right wheels (the outside) less left ones, over both axles, halved: the load moved
      // from the inside to the outside.
      transfer += 0.5 * (car.GetWheel(1).tyreLoad + car.GetWheel(3).tyreLoad - car.GetWheel(0).tyreLoad -
                         car.GetWheel(2).tyreLoad);
      // The whole car's centre of gravity above the ground (at height 0).
      double mass = 0.0, moment = 0.0;
      for (const PhysicsBody* b : CarBodies(car)) {
        mass += b->mass;
        moment += b->mass * b->position.y;
      }
      height += moment / mass;
      ++samples;
    }
    if (!held) break;
    if (second >= 4 && second < 8) {
      best.steadyLateral += lateral / samples / 4.0;
      best.steadyTransfer += transfer / samples / 4.0;
      best.steadyHeight += height / samples / 4.0;
    }
    if (second >= 8) {
      best.speed = Speed(car);
      best.lateral = lateral / samples;
      target += 0.25;
    }
  }
  return best;
}

// On a 100 m circle: the load moved from the inside wheels to the outside ones in the steady
// state, and the highest steady speed the tyres hold.
TEST_F(HDLimitsTest, SkidpadOnAHundredMetreCircle) {
  HDVehicle& car = Car();
  // The mean of both axles' track, measured at rest before the run.
  const double track = 0.5 * (Length(car.GetWheel(0).wheelBody->position - car.GetWheel(1).wheelBody->position) +
                              Length(car.GetWheel(2).wheelBody->position - car.GetWheel(3).wheelBody->position));
  double mass = 0.0;
  for (const PhysicsBody* b : CarBodies(car)) mass += b->mass;
  const SkidpadResult r = RunSkidpad(car, 100.0, 26.0);
  const double expected = mass * r.steadyLateral * r.steadyHeight / track;
  std::printf("skidpad: steady %.3f g, transfer %.0f N (m a h / track %.0f N, h %.3f m); highest %.2f m/s, %.3f g\n",
              r.steadyLateral / kGravity, r.steadyTransfer, expected, r.steadyHeight, r.speed, r.lateral / kGravity);
  // The load moves to the outside wheels, though about a quarter less than m a h / track.
  EXPECT_GT(r.steadyTransfer, 0.6 * expected);
  EXPECT_LT(r.steadyTransfer, 1.1 * expected);
  // The demo tyres hold a little under 1 g here (1.2 g would take 34 m/s).
  EXPECT_GT(r.speed, 27.0);
  EXPECT_LT(r.speed, 33.0);
  EXPECT_GT(r.lateral, 0.8 * kGravity);
}

}  // namespace
