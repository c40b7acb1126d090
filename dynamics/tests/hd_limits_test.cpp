// The demo car's full model at its limits on the flat test ground: the highest steady speed
// on a 100 m circle and the lateral load transfer it carries there; on a 450 m circle towed
// (against the garage's cornering estimate) and on its own power; a threshold stop from
// 60 m/s and the brakes' heat, cooling and wear; the top speed on the taller final drive.
// The light model of the same car beside it on the 100 m circle and the taller final drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dynamics/tests/hd_step_fixture.h"
#include "dynamics/tire_manager.h"
#include "tests/harness/light_car_oval_driver.h"
#include "tools/lib/demo_car_physics.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_setup.h"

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
  // The garage's cornering estimate (g) of the test's car files with the demo tyres.
  double CorneringEstimate() {
    VehicleSetup& setup = GetVehicleSetup();
    EXPECT_EQ(GetVehicleDescription().Load(hdv_.c_str(), setup, VehicleDescription::kVehicleFile), 0);
    GetPlayerFile().game.measurementUnits.Set(0);
    setup.EstimatePerformance();
    GetPlayerFile().game.measurementUnits.Reset();
    const double estimate = std::atof(setup.estimateValues[2]);
    EXPECT_GT(estimate, 0.0) << setup.estimateValues[2];
    return estimate;
  }
  // The light model of the same car, from the test's car files as they stand.
  void BuildLight(Vehicle& light) {
    VehicleDescription d;
    VehicleSetup s;
    ASSERT_EQ(d.Load(hdv_.c_str(), s, VehicleDescription::kVehicleFile), 0);
    light.SetControlMode(kModeSimplified, 0);
    light.SetupFrom(d, s);
  }
  // The car settled at the start of a straight of 6 km, engine running, every aid off.
  HDVehicle& StraightCar() {
    HDVehicle& car = BuildCar();
    for (int aid = 0; aid < HDVehicle::kAids; ++aid) car.SetAid(aid, 0);
    GetHatTree().BuildFromList(0, hat_test::Plane(-500.0, -5500.0, 24, 250.0, 0.0), table_);
    RunTicks(car, 320);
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

// A circle of radius R held in a gear (third by default): steering on the radius error and
// on the speed away from the centre, with a yaw damper; throttle on the speed error. The
// target speed stays at `from` for 8 s (the steady state the load transfer is measured in,
// over the last 4 s), then rises by 0.25 m/s each second; the highest steady speed is the
// last one held within 5 % of the radius, the steering off its lock, for a whole second.
// Both dampers matter. With a tenth of the yaw damper (3 rad of steering per rad/s of
// yaw-rate error) the car weaved at about 1 Hz, each wheel's load swinging by some 700 N, and
// the inside rear tyre, unloaded at each swing while it carries the locked axle's drive, gave
// way near 0.9 g. Without the outward-speed term (0.05 rad per m/s) the radius wandered
// undamped with a period of some 9 s at 68 m/s, the lateral acceleration swinging by a third
// about its mean, and the car let go at the swings' peaks: on 450 m it held 0.9-1.05 g
// instead of 1.2-1.3 g.
//
// Towed, the car runs in neutral and a push along its path (the same acceleration on every
// body, as a slope would give) holds the target speed: the tyres then carry the cornering
// force alone, with no drive through the rear axle.
struct SkidpadResult {
  double steadyLateral = 0.0, steadyTransfer = 0.0, steadyHeight = 0.0, steadyShift = 0.0;
  double speed = 0.0, lateral = 0.0;
};

SkidpadResult RunSkidpad(HDVehicle& car, double radius, double from, int gear = 3, bool towed = false) {
  if (towed) gear = 0;
  const Vec3d start = car.GetReferencePosition();
  // The centre to the car's left (+x); the car runs anticlockwise seen from above, along -z.
  const Vec3d centre = start + Vec3d{radius, 0.0, 0.0};
  MultiBody& m = car.GetModel();
  for (int i = 0; i < m.GetBodyCount(); ++i) m.GetBody(i)->velocity = Vec3d{0.0, 0.0, -from};
  for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).spin = -from / car.GetWheel(c).radius;
  car.GetPowertrain().gear = car.GetPowertrain().targetGear = gear;
  if (gear > 0) car.SetEngineSpeed(from / car.GetWheel(2).radius * car.GetGearRatio(gear));
  double carMass = 0.0;
  for (int i = 0; i < m.GetBodyCount(); ++i) carMass += m.GetBody(i)->mass;
  HDVehicle::DriverInputs in;
  in.gear = gear;
  SkidpadResult best;
  double target = from, integral = 0.0;
  const double lock = car.GetSteeringLock();
  for (int second = 0; second < 60; ++second) {
    bool held = true;
    double lateral = 0.0, transfer = 0.0, height = 0.0, shift = 0.0;
    int samples = 0;
    for (int i = 0; i < 320; ++i) {
      const Vec3d p = car.GetReferencePosition();
      const double dx = p.x - centre.x, dz = p.z - centre.z;
      const double r = std::sqrt(dx * dx + dz * dz), v = Speed(car);
      // Turning left: the yaw rate to the left is -w.y.
      const double yawLeft = -car.GetChassis()->angularVelocity.y;
      const Vec3d w = car.GetChassis()->velocity;
      const double outward = (dx * w.x + dz * w.z) / r;
      const double angle =
          std::atan(2.8 / radius) + 0.02 * (r - radius) + 0.05 * outward - 3.0 * (yawLeft - v / radius);
      in.steering = std::clamp(angle / lock, -1.0, 1.0);
      const double error = target - v;
      integral = std::clamp(integral + error * kTick, -5.0, 5.0);
      if (towed) {
        // The body's drag as the feed-forward, the rest (rolling, the tyres' cornering drag)
        // on the speed error.
        const Vec3d along = Vec3d{w.x, 0.0, w.z} * (1.0 / std::max(v, 1.0));
        const double push = demo_car_physics::kBodyDragBase * v * v / carMass + 2.0 * error + 1.0 * integral;
        for (int b = 0; b < m.GetBodyCount(); ++b) m.GetBody(b)->velocity = m.GetBody(b)->velocity + along * (push * kTick);
      } else {
        in.throttle = std::clamp(0.3 * error + 0.3 * integral, 0.0, 1.0);
      }
      car.SetDriverInputs(in);
      car.Step(car.GetTime() + kTick);
      if (std::fabs(r - radius) > 0.05 * radius) held = false;
      // On full lock the front tyres have given way (the first second turns the car in).
      if (second > 0 && std::fabs(in.steering) >= 1.0) held = false;
      lateral += v * v / r;
      // Right wheels (the outside) less left ones, over both axles, halved: the load moved
      // from the inside to the outside.
      transfer += 0.5 * (car.GetWheel(1).tyreLoad + car.GetWheel(3).tyreLoad - car.GetWheel(0).tyreLoad -
                         car.GetWheel(2).tyreLoad);
      // The whole car's centre of gravity: its height above the ground (at height 0), and
      // how far it lies across the car toward the outside of the wheels' midpoint.
      double mass = 0.0;
      Vec3d moment;
      for (const PhysicsBody* b : CarBodies(car)) {
        mass += b->mass;
        moment = moment + b->position * b->mass;
      }
      const Vec3d cg = moment * (1.0 / mass);
      Vec3d middle;
      for (int c = 0; c < HDVehicle::kWheels; ++c) middle = middle + car.GetWheel(c).wheelBody->position * 0.25;
      // Across the car, toward the outside of the circle.
      Vec3d across = car.GetChassis()->orientation.Column(0);
      across.y = 0.0;
      Normalized(across);
      if (Dot(across, cg - centre) < 0.0) across = across * -1.0;
      height += cg.y;
      shift += Dot(cg - middle, across);
      ++samples;
    }
    if (!held) break;
    if (second >= 4 && second < 8) {
      best.steadyLateral += lateral / samples / 4.0;
      best.steadyTransfer += transfer / samples / 4.0;
      best.steadyHeight += height / samples / 4.0;
      best.steadyShift += shift / samples / 4.0;
    }
    if (second >= 8) {
      best.speed = Speed(car);
      best.lateral = lateral / samples;
      target += 0.25;
    }
  }
  return best;
}

// The light car on a circle of radius R, started at `from` heading along -z from `start`, the
// centre to its right (or, with `left`, to its left): the full car's circle script at the
// light model's field tick (its steering turns right for positive values, as its yaw rate
// does). The result's speed and lateral acceleration are those of the last whole second held
// within 5 % of the radius.
SkidpadResult RunLightSkidpad(Vehicle& car, const Vec3f& start, double radius, double from, bool left = false) {
  constexpr double kFieldTick = 0.025;
  const double side = left ? -1.0 : 1.0;  // the sign of a turn toward the centre
  const Vec3f centre = start - Vec3f(float(side * radius), 0.0f, 0.0f);
  car.SetMotion(start, Mat3f(), Vec3f(0.0f, 0.0f, -float(from)));
  car.ResetEngineSpeed(true);
  SkidpadResult best;
  double target = from, integral = 0.0, t = 0.0;
  const double lock = car.GetSteeringLock();
  for (int second = 0; second < 60; ++second) {
    bool held = true;
    double lateral = 0.0;
    int samples = 0;
    for (int i = 0; i < 40; ++i) {
      const Vec3f p = car.GetPosition();
      const double dx = p.x - centre.x, dz = p.z - centre.z;
      const double r = std::sqrt(dx * dx + dz * dz), v = harness::LightOvalDriver::HorizontalSpeed(car);
      const double yawInward = side * car.GetAngularVelocity().y;
      const Vec3f w = car.GetVelocity();
      const double outward = (dx * w.x + dz * w.z) / r;
      const double angle =
          std::atan(2.8 / radius) + 0.02 * (r - radius) + 0.03 * outward - 0.5 * (yawInward - v / radius);
      const double steering = std::clamp(side * angle / lock, -1.0, 1.0);
      const double error = target - v;
      integral = std::clamp(integral + error * kFieldTick, -5.0, 5.0);
      car.SetControls(float(std::clamp(0.3 * error + 0.3 * integral, 0.0, 1.0)), 0.0f, float(steering));
      harness::ShiftAtShiftPoints(car);
      t += kFieldTick;
      car.Step(t);
      if (std::fabs(r - radius) > 0.05 * radius) held = false;
      if (second > 0 && std::fabs(steering) >= 1.0) held = false;
      lateral += v * v / r;
      ++samples;
    }
    if (!held) break;
    if (second >= 8) {
      best.speed = harness::LightOvalDriver::HorizontalSpeed(car);
      best.lateral = lateral / samples;
      target += 0.25;
    }
  }
  return best;
}

// On a 100 m circle: the load moved from the inside wheels to the outside ones in the steady
// state, and the highest steady speed the car holds. The tyres' forces at the ground and the
// weight at the centre of gravity balance about it, so the outside less the inside load is
// m (a h + g d) / track, d being how far the centre of gravity lies toward the outside of
// the wheels' midpoint: the demo car carries its weight to the left, the inside of a left
// turn (d about -8 cm), and m a h / track alone overstates the difference by about a quarter.
TEST_F(HDLimitsTest, SkidpadOnAHundredMetreCircle) {
  HDVehicle& car = Car();
  // The mean of both axles' track, measured at rest before the run.
  const double track = 0.5 * (Length(car.GetWheel(0).wheelBody->position - car.GetWheel(1).wheelBody->position) +
                              Length(car.GetWheel(2).wheelBody->position - car.GetWheel(3).wheelBody->position));
  double mass = 0.0;
  for (const PhysicsBody* b : CarBodies(car)) mass += b->mass;
  const SkidpadResult r = RunSkidpad(car, 100.0, 26.0);
  const double rigid = mass * r.steadyLateral * r.steadyHeight / track;
  const double expected = mass * (r.steadyLateral * r.steadyHeight + kGravity * r.steadyShift) / track;
  std::printf("skidpad: steady %.3f g, transfer %.0f N (m (a h + g d) / track %.0f N, m a h / track %.0f N, h %.3f m, "
              "d %.3f m); highest %.2f m/s, %.3f g\n",
              r.steadyLateral / kGravity, r.steadyTransfer, expected, rigid, r.steadyHeight, r.steadyShift, r.speed,
              r.lateral / kGravity);
  EXPECT_NEAR(r.steadyTransfer, expected, 0.1 * expected);
  // 34 +- 2 m/s, 1.2 g +- 10 %. The car's limit here is its inside rear tyre, which the
  // near-locked live axle makes drive the car while the lateral load transfer unloads it.
  EXPECT_GT(r.speed, 32.0);
  EXPECT_LT(r.speed, 36.0);
  EXPECT_GT(r.lateral, 1.08 * kGravity);
  EXPECT_LT(r.lateral, 1.32 * kGravity);
}

// The light model of the same car on the same 100 m circle: its own corner-speed guess at a
// curvature of 1/100 m lies within 10 % of the highest steady speed it holds there.
TEST_F(HDLimitsTest, TheLightModelsCornerSpeedGuessAgainstItsHundredMetreCircle) {
  Car();
  Vehicle light;
  BuildLight(light);
  const SkidpadResult lite = RunLightSkidpad(light, Vec3f(0.0f, 0.6f, 300.0f), 100.0, 26.0);
  const double guess = light.GetCornerSpeedGuess(100.0f, 1.0f);
  std::printf("100 m circle: light %.2f m/s (%.3f g); its guess %.2f m/s\n", lite.speed, lite.lateral / kGravity, guess);
  EXPECT_GT(lite.speed, 30.0);
  EXPECT_NEAR(guess, lite.speed, 0.1 * lite.speed);
}

// Plain build only: the full model's run on this circle is SkidpadOnAHundredMetreCircle's, and
// the light car's circles run in TheLightModelsCornerSpeedGuessAgainstItsHundredMetreCircle and
// TheLightCarsPlanningRanksTheLeftAndRightCirclesAsTheCarHoldsThem; only the comparison is new.
// Both models of the car on the 100 m circle, turning left: the light car's highest steady
// speed within 10 % of the full model's. The full model's limit there is its front tyres (and
// the inside rear tyre, which the near-locked live axle makes drive the car); the light model
// has no axle, and its tyres' grip falls with load along the chord of the full tyre's load
// curve: 35.6 m/s against 33.0 m/s, 7.8 % apart (with load-blind light tyres 36.9 m/s, 11.8 %).
TEST_F(HDLimitsTest, TheLightAndTheFullModelOnTheHundredMetreCircle) {
  HDVehicle& car = Car();
  const SkidpadResult full = RunSkidpad(car, 100.0, 26.0);
  Vehicle light;
  BuildLight(light);
  const SkidpadResult lite = RunLightSkidpad(light, Vec3f(0.0f, 0.6f, 300.0f), 100.0, 26.0, true);
  std::printf("100 m circle, turning left: full %.2f m/s (%.3f g), light %.2f m/s (%.3f g)\n", full.speed,
              full.lateral / kGravity, lite.speed, lite.lateral / kGravity);
  ASSERT_GT(full.speed, 0.0);
  EXPECT_NEAR(lite.speed, full.speed, 0.1 * full.speed);
}

// The light car with tyres whose grip falls with their load (from 1 at no load to 0.83 at
// 7.5 kN, as the full tyre's does over the loads the demo car's wheels carry). The demo car
// carries its weight to the left: turning left moves load onto its lighter right wheels and
// evens the four out, which such tyres reward, so the car holds more on a left circle than
// on a right one, and its corner-speed planning ranks the two turns alike. (Planning tables
// that moved a turn's load onto its inside wheels ranked them the other way round.)
TEST_F(HDLimitsTest, TheLightCarsPlanningRanksTheLeftAndRightCirclesAsTheCarHoldsThem) {
  Car();
  const auto loadSensitive = [this](Vehicle& v) {
    BuildLight(v);
    AiTireSensitivity sensitivity;
    sensitivity.Set(0.83f, 7500.0f);
    for (int k = 0; k < Vehicle::kWheels; ++k) {
      v.GetWheelRecord(k).loadLimit = sensitivity.limit;
      v.GetWheelRecord(k).loadSensitivity = sensitivity.slope;
    }
    v.RefreshPlanningTables(0);
  };
  Vehicle left, right;
  loadSensitive(left);
  loadSensitive(right);
  const SkidpadResult heldLeft = RunLightSkidpad(left, Vec3f(0.0f, 0.6f, 300.0f), 100.0, 26.0, true);
  const SkidpadResult heldRight = RunLightSkidpad(right, Vec3f(0.0f, 0.6f, 300.0f), 100.0, 26.0);
  const PlanningPoint flat;
  const float plannedLeft = left.SolveCornerSpeed(0.0f, flat, 0.01f, 16.0f);
  const float plannedRight = left.SolveCornerSpeed(0.0f, flat, -0.01f, 16.0f);
  std::printf("100 m circle held left %.2f, right %.2f m/s; planned left %.2f, right %.2f m/s\n", heldLeft.speed,
              heldRight.speed, plannedLeft, plannedRight);
  ASSERT_GT(heldRight.speed, 30.0);
  EXPECT_GT(heldLeft.speed, heldRight.speed + 0.1);
  EXPECT_GT(plannedLeft, plannedRight + 0.1f);
  // At about the car's weight (left turns read the positive table).
  EXPECT_GT(left.GetPlanningTable(Vehicle::kTableLateralPositive).Lookup(15000.0f),
            left.GetPlanningTable(Vehicle::kTableLateralNegative).Lookup(15000.0f));
}

// The garage's cornering estimate against the car on a circle of 450 m, its speed raised
// until the circle no longer holds. The estimate counts the four tyres' grip under the car's
// weight and its downforce at 75 m/s and leaves the drive out. On its own power in top gear
// the car's highest steady lateral acceleration (near 73 m/s) lies within 15 % of the
// estimate.
TEST_F(HDLimitsTest, TheCorneringEstimateAgainstTheCarOnAFourHundredFiftyMetreCircle) {
  const double estimate = CorneringEstimate();
  HDVehicle& car = Car();
  const SkidpadResult driven = RunSkidpad(car, 450.0, 64.0, car.GetPowertrain().forwardGears);
  const double held = driven.lateral / kGravity;
  std::printf("450 m circle on its own power: %.2f m/s, %.3f g; the garage estimates %.2f g\n", driven.speed, held,
              estimate);
  EXPECT_GT(driven.speed, 68.0);
  EXPECT_NEAR(estimate, held, 0.15 * held);
}

// Towed round the same circle in neutral, a push along its path holding the speed, the car's
// tyres carry the cornering force alone and hold more, up to about 75 m/s: on its own power
// the rear tyres also carry the drive that holds the speed against the drag, which the
// near-locked axle puts on the inside rear tyre as the lateral load transfer unloads it. The
// towed limit, the figure the estimate describes, lies within 15 % of it as well.
TEST_F(HDLimitsTest, TheCorneringEstimateAgainstTheTowedCarOnTheSameCircle) {
  const double estimate = CorneringEstimate();
  HDVehicle& car = Car();
  const SkidpadResult towed = RunSkidpad(car, 450.0, 68.0, 0, true);
  const double held = towed.lateral / kGravity;
  std::printf("450 m circle towed: %.2f m/s, %.3f g; the garage estimates %.2f g\n", towed.speed, held, estimate);
  EXPECT_GT(towed.speed, 74.0);
  EXPECT_NEAR(estimate, held, 0.15 * held);
}

// A stop from 60 m/s on the flat with the pedal steered every tick to hold the most-slipping
// wheel near its peak slip, the rear share at 0.30: stopped within 140-165 m at a mean of
// 11-13 m/s2; the front discs warm by 150-250 K, the rear ones less. The brakes' calibration
// at the brake update alone: a hot disc cools with a time constant of 20-60 s at 60 m/s, a
// cold disc keeps at least 0.8 of its effect, and a thousand such stops wear less than half
// of what the disc may lose.
TEST_F(HDLimitsTest, BrakingFromSixtyMetresASecondAndTheBrakesCalibration) {
  HDVehicle& car = Car();
  ASSERT_TRUE(car.IsBrakeBiasAdjustable());
  for (int i = 0; i < 10; ++i) car.AdjustBrakeBias(-1);  // 0.40 to 0.30, a step at a time
  ASSERT_NEAR(car.GetRearBrakeBias(), 0.30, 1e-9);
  const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
  MultiBody& m = car.GetModel();
  for (int i = 0; i < m.GetBodyCount(); ++i) m.GetBody(i)->velocity = nose * 60.0;
  for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).spin = -60.0 / car.GetWheel(c).radius;
  const double cold[2] = {car.GetWheel(0).brakeTemp, car.GetWheel(2).brakeTemp};
  const Vec3d start = car.GetChassis()->position;
  // Wheel 0's brake power (spin x torque) each tick, for the wear replay below.
  std::vector<std::pair<double, double>> stop;
  HDVehicle::DriverInputs in;
  in.brake = 0.6;
  double time = 0.0;
  // The demo car carries its weight to the left: its lighter right wheels reach their peak
  // first and the left ones pull the nose round, so the driver holds the heading as well.
  const double lock = car.GetSteeringLock();
  while (Speed(car) > 0.5 && time < 20.0) {
    double slip = 0.0;
    for (int c = 0; c < HDVehicle::kWheels; ++c) slip = std::max(slip, std::fabs(car.GetWheel(c).slipValue));
    in.brake = std::clamp(in.brake + 0.03 * (0.95 - slip), 0.0, 1.0);
    const Vec3d now = car.GetChassis()->orientation.Column(2) * -1.0;
    const double headingLeft = -Cross(nose, now).y, yawLeft = -car.GetChassis()->angularVelocity.y;
    in.steering = std::clamp(-(0.5 * headingLeft + 0.05 * yawLeft) / lock, -1.0, 1.0);
    car.SetDriverInputs(in);
    car.Step(car.GetTime() + kTick);
    stop.emplace_back(car.GetWheel(0).spin, car.GetWheel(0).brakeTorque);
    time += kTick;
  }
  const double distance = Length(car.GetChassis()->position - start);
  const double front = car.GetWheel(0).brakeTemp - cold[0], rear = car.GetWheel(2).brakeTemp - cold[1];
  std::printf("stop from 60 m/s: %.1f m in %.2f s (mean %.2f m/s2); discs +%.0f K front, +%.0f K rear\n", distance, time,
              60.0 / time, front, rear);
  ASSERT_LT(Speed(car), 0.5);
  EXPECT_GT(distance, 140.0);
  EXPECT_LT(distance, 165.0);
  EXPECT_GT(60.0 / time, 11.0);
  EXPECT_LT(60.0 / time, 13.0);
  EXPECT_GT(front, 150.0);
  EXPECT_LT(front, 250.0);
  EXPECT_LT(rear, front);
  EXPECT_GT(rear, 0.0);

  // Cooling from 800 K at 60 m/s: the spindle (the front brake's cooling body) moving forward.
  HDWheel disc = car.GetWheel(0);
  ASSERT_NE(disc.spindleBody, nullptr);
  PhysicsBody& moving = *disc.spindleBody;  // the car stands; only the brake update reads it
  moving.velocity = moving.orientation.Column(2) * -60.0;
  disc.spin = 0.0;
  disc.brakeTorque = 0.0;
  disc.brakeTemp = 800.0;
  const double ambient = 0.5 * (GetWeather().GetAmbientTemperature() + GetWeather().GetTrackTemperature()) + 273.16;
  for (int i = 0; i < 10 * 320; ++i) car.UpdateBrake(disc, kTick, &moving);
  const double tau = 10.0 / std::log((800.0 - ambient) / (disc.brakeTemp - ambient));
  std::printf("a disc at 800 K cools with a time constant of %.1f s at 60 m/s\n", tau);
  EXPECT_GT(tau, 20.0);
  EXPECT_LT(tau, 60.0);
  // A cold disc.
  disc.brakeTemp = ambient;
  car.UpdateBrake(disc, kTick, &moving);
  EXPECT_GE(disc.brakeEffectiveness, 0.8 * disc.brakeBaseEffectiveness);
  // A thousand stops, each from the cold disc with the recorded power of this one.
  HDWheel worn = car.GetWheel(0);
  const double usable = worn.brakeThickness - worn.brakeMinThickness;
  for (int k = 0; k < 1000; ++k) {
    worn.brakeTemp = cold[0];
    for (const auto& [spin, torque] : stop) {
      worn.spin = spin;
      worn.brakeTorque = torque;
      car.UpdateBrake(worn, kTick, &moving);
    }
  }
  const double lost = car.GetWheel(0).brakeThickness - worn.brakeThickness;
  std::printf("1000 stops wear %.2f mm of %.2f mm\n", lost * 1000.0, usable * 1000.0);
  EXPECT_GT(lost, 0.0);
  EXPECT_LT(lost, 0.5 * usable);
}

// With the gear file's second final drive (2.8) the car tops out on its drag, below the rev
// limit, at 98-104 m/s.
TEST_F(HDLimitsTest, TheTallFinalDriveTopsOutOnDrag) {
  // The car's own files with the second final drive chosen.
  std::string text;
  {
    std::ifstream in(hdv_);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  const size_t at = text.find("FinalDriveSetting=0");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, std::string("FinalDriveSetting=0").size(), "FinalDriveSetting=1");
  std::ofstream(hdv_) << text;
  HDVehicle& car = StraightCar();
  const HDVehicle::Powertrain& p = car.GetPowertrain();
  const int top = p.forwardGears;
  const double finalDrive = double(demo_car_physics::kSecondFinalDrive[1]) / demo_car_physics::kSecondFinalDrive[0];
  const auto& gears = demo_car_physics::kGearRatios;
  const double topRatio = double(gears[top - 1][1]) / gears[top - 1][0];
  ASSERT_NEAR(car.GetGearRatio(top), topRatio * finalDrive, 1e-9);
  HDVehicle::DriverInputs in;
  in.gear = top;
  car.SetDriverInputs(in);
  const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
  MultiBody& m = car.GetModel();
  for (int i = 0; i < m.GetBodyCount(); ++i) m.GetBody(i)->velocity = nose * 95.0;
  for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).spin = -95.0 / car.GetWheel(c).radius;
  car.SetEngineSpeed(95.0 / car.GetWheel(2).radius * car.GetGearRatio(top));
  in.throttle = 1.0;
  car.SetDriverInputs(in);
  RunTicks(car, 320 * 30);
  const double v = Speed(car);
  RunTicks(car, 320 * 5);
  std::printf("top speed on the 2.8 final drive: %.2f m/s (%.2f m/s five seconds later), engine %.0f of %.0f rad/s\n", v,
              Speed(car), car.GetEngineSpeed(), p.limiterStart);
  EXPECT_GT(Speed(car), 98.0);
  EXPECT_LT(Speed(car), 104.0);
  EXPECT_NEAR(Speed(car), v, 0.3);  // settled
  EXPECT_LT(car.GetEngineSpeed(), p.limiterStart);
  // Rolling straight the tyres grip: their slide ratio (the grip fraction) stays above 0.9
  // on the free front wheels and above 0.7 on the driven rear ones, and they leave neither skid
  // marks nor smoke.
  HDVehicle::Effects effects;
  car.EmitWheelEffects(&effects);
  for (int c = 0; c < HDVehicle::kWheels; ++c) {
    EXPECT_GT(car.GetWheel(c).slideRatio, c < 2 ? 0.9 : 0.7) << c;
    EXPECT_EQ(effects.wheels[c].skid[0], 0.0f) << c;
    EXPECT_EQ(effects.wheels[c].smoke[0], 0.0f) << c;
  }
  // The light model of the same car on the same straight, beside it, at full throttle from
  // the same speed, shifting at its own shift points: drag-limited within 5 % of the full
  // model's top speed.
  Vehicle light;
  BuildLight(light);
  light.SetMotion(Vec3f(100.0f, 0.6f, 0.0f), Mat3f(), Vec3f(0.0f, 0.0f, -95.0f));
  light.ResetEngineSpeed(true);
  double t = 0.0, lightTop = 0.0;
  for (int i = 0; i < 40 * 35; ++i) {
    light.SetControls(1.0f, 0.0f, 0.0f);
    harness::ShiftAtShiftPoints(light);
    t += 0.025;
    light.Step(t);
    lightTop = std::max(lightTop, harness::LightOvalDriver::HorizontalSpeed(light));
  }
  std::printf("light car on the 2.8 final drive: %.2f m/s in gear %d of %d\n", lightTop, light.GetGear(),
              light.GetForwardGears());
  EXPECT_NEAR(lightTop, Speed(car), 0.05 * Speed(car));
}

// Power at the wheels at full throttle in the top two gears, where the driven tyres stay below
// their peak slip: the power that goes into speed (the car's mass plus every spinning part's
// inertia referred to the road), drag and rolling resistance lies at 85-100 % of the torque
// table's power at that engine speed; the rest is the drivetrain's friction and the tyres'
// slip.
TEST_F(HDLimitsTest, PowerAtTheWheelsInTheTopGears) {
  HDVehicle& car = StraightCar();
  const HDVehicle::Powertrain& p = car.GetPowertrain();
  double mass = 0.0;
  MultiBody& m = car.GetModel();
  for (int i = 0; i < m.GetBodyCount(); ++i) {
    if (m.GetBody(i) != car.GetHeadBody()) mass += m.GetBody(i)->mass;
  }
  const double radius = car.GetWheel(2).radius;
  const Vec3d start = car.GetReferencePosition();
  const Mat3d o = car.GetChassis()->orientation;
  int checked = 0;
  for (int gear = p.forwardGears - 1; gear <= p.forwardGears; ++gear) {
    const double ratio = car.GetGearRatio(gear);
    // From 55 % of the limiter's start in this gear, on the flat.
    const double from = 0.55 * p.limiterStart / ratio * radius;
    car.StopMotion();
    car.Teleport(start, o);
    RunTicks(car, 320);
    car.StartEngine(true);
    const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
    SetVelocity(car, nose * from);
    for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).spin = -from / car.GetWheel(c).radius;
    car.GetPowertrain().gear = car.GetPowertrain().targetGear = gear;
    car.SetEngineSpeed(from / radius * ratio);
    HDVehicle::DriverInputs in;
    in.gear = gear;
    in.throttle = 1.0;
    car.SetDriverInputs(in);
    RunTicks(car, 160);
    double inertia = mass;
    for (int c = 0; c < HDVehicle::kWheels; ++c) {
      const HDWheel& w = car.GetWheel(c);
      inertia += 1.0 / (w.inverseSpinInertia * w.radius * w.radius);
    }
    inertia += (1.0 / p.inverseEngineInertia + 1.0 / p.inverseDrivetrainInertia) * ratio * ratio / (radius * radius);
    // Half-second windows until the limiter.
    for (int window = 0; window < 80; ++window) {
      const double v0 = Speed(car);
      double engine = 0.0, rolling = 0.0, slip = 0.0;
      for (int i = 0; i < 160; ++i) {
        RunTicks(car, 1);
        engine += car.GetEngineSpeed() / 160.0;
        for (int c = 0; c < HDVehicle::kWheels; ++c) {
          const HDWheel& w = car.GetWheel(c);
          rolling += (w.rollingResistance * w.tyreDeflection / w.radius + w.brakeTorqueOffset / w.radius) / 160.0;
          if (c >= 2) slip = std::max(slip, w.slipValue);
        }
      }
      const double v1 = Speed(car);
      if (car.GetEngineSpeed() >= p.limiterStart) break;
      if (slip >= 1.0) continue;
      const double v = 0.5 * (v0 + v1), a = (v1 - v0) / 0.5;
      const double road = inertia * a * v + demo_car_physics::kBodyDragBase * v * v * v + rolling * v;
      const double table = car.EngineTorque(engine, 1.0) * engine;
      EXPECT_GT(road, 0.85 * table) << "gear " << gear << " at " << v << " m/s";
      EXPECT_LT(road, 1.0 * table) << "gear " << gear << " at " << v << " m/s";
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
}

}  // namespace
