// The full car model's step on test grounds: settling on a flat plane, the integrator's step
// control, long sessions, the external force, the body's aerodynamics, the chassis corners,
// the tyre contact, the tyre and brake updates and the steering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dynamics/body_math.h"
#include "dynamics/hdvehicle.h"
#include "dynamics/tests/hat_test_grounds.h"
#include "dynamics/tests/multibody_test_support.h"
#include "dynamics/tests/tire_test_fixture.h"
#include "player/career.h"
#include "player/plrfile.h"
#include "presentation/weather.h"
#include "shell/game.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_tyres.h"
#include "tools/lib/tbc_writer.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"

#include "dynamics/tests/hd_step_fixture.h"

namespace {

using hdstep::HDStepTest;
using hdstep::kGravity;
using hdstep::kTick;
namespace fs = std::filesystem;

TEST_F(HDStepTest, TheDemoCarSettlesOnFlatGround) {
  HDVehicle& car = BuildCar();
  FlatGround();
  car.MoveBy({0.0, 0.05, 0.0});
  RunTicks(car, 2 * 320);
  const PhysicsBody& chassis = *car.GetChassis();
  EXPECT_LT(Length(chassis.velocity), 0.01);
  // The last millimetre creeps out over the next half second.
  RunTicks(car, 160);
  // Each corner's clearance on its axle's ride height.
  VehicleDescription description;
  VehicleSetup setup;
  description.Load(hdv_.c_str(), setup, VehicleDescription::kVehicleFile);
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(car.GetCornerClearance(c), setup.Wheel(c, VehicleSetup::kRideHeight).Value(), 0.003)
        << c << " " << car.GetCornerClearance(0) << " " << car.GetCornerClearance(1) << " " << car.GetCornerClearance(2)
        << " " << car.GetCornerClearance(3) << " " << car.GetWheel(c).tyreLoad;
  }
  // The tyres carry the car (the head hangs on its own springs).
  double loads[4], total = 0.0;
  for (int c = 0; c < 4; ++c) {
    const HDWheel& w = car.GetWheel(c);
    loads[c] = w.tyreLoad;
    total += loads[c];
    EXPECT_NEAR(w.tyreDeflection, w.tyreLoad / w.verticalRate, 0.1 * w.tyreDeflection) << c;
  }
  const double weight = (demo_car_physics::kMass + 0.726 * car.GetFuel()) * kGravity;
  EXPECT_NEAR(total, weight, 0.005 * weight);
  EXPECT_NEAR((loads[2] + loads[3]) / total, setup.general[VehicleSetup::kCGRear].Value(), 0.01);
  EXPECT_NEAR((loads[1] + loads[3]) / total, setup.general[VehicleSetup::kCGRight].Value(), 0.01);

  // One unit of wedge: the garage's 16.68 N a corner, rear left and front right heavier.
  car.ApplySetting(VehicleSetup::kWedge, car.GetLastWedge() + 1.0);
  RunTicks(car, 3 * 320);
  const double expected[4] = {-16.68, 16.68, 16.68, -16.68};
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(car.GetWheel(c).tyreLoad - loads[c], expected[c], 0.1 * 16.68) << c;
}

TEST_F(HDStepTest, CoastDownFromSixtyMetresASecond) {
  HDVehicle& car = BuildCar();
  GetHatTree().BuildFromList(0, hat_test::Plane(-2500.0, -2500.0, 20, 250.0, 0.0), table_);
  RunTicks(car, 320);
  // Rolling freely at 60 m/s along the car's nose (a wheel rolling forward spins negative
  // about its axle, the car's left).
  const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
  SetVelocity(car, nose * 60.0);
  for (int c = 0; c < 4; ++c) car.GetWheel(c).spin = -60.0 / car.GetWheel(c).radius;
  RunTicks(car, 320);
  // Deceleration against speed over forty seconds, fitted as a + b v^2.
  std::vector<double> speeds;
  for (int i = 0; i <= 40; ++i) {
    const Vec3d v = car.GetChassis()->velocity;
    speeds.push_back(std::sqrt(v.x * v.x + v.z * v.z));
    RunTicks(car, 320);
  }
  double s1 = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
  for (size_t i = 1; i + 1 < speeds.size(); ++i) {
    const double v = speeds[i], x = v * v, y = -(speeds[i + 1] - speeds[i - 1]) / (2 * 320 * kTick);
    s1 += 1, sx += x, sxx += x * x, sy += y, sxy += x * y;
  }
  const double b = (s1 * sxy - sx * sy) / (s1 * sxx - sx * sx), a = (sy - b * sx) / s1;
  double mass = 0.0, rolling = 0.0;
  MultiBody& m = car.GetModel();
  for (int i = 0; i < m.GetBodyCount(); ++i) {
    if (m.GetBody(i) != car.GetHeadBody()) mass += m.GetBody(i)->mass;
  }
  for (int c = 0; c < 4; ++c) {
    const HDWheel& w = car.GetWheel(c);
    // The tyre's rolling resistance and the brake's friction torque, both at the road.
    rolling += w.rollingResistance * w.tyreDeflection / w.radius + w.brakeTorqueOffset / w.radius;
  }
  EXPECT_NEAR(b, demo_car_physics::kBodyDragBase / mass, 0.05 * demo_car_physics::kBodyDragBase / mass)
      << speeds.front() << " " << speeds.back();
  EXPECT_NEAR(a, rolling / mass, 0.25 * rolling / mass);
}

TEST_F(HDStepTest, TheIntegratorShortensAndSplitsItsSteps) {
  HDVehicle& car = BuildCar();
  FlatGround();
  struct Case {
    std::vector<double> factors;
    std::vector<double> steps;
  };
  const double h = kTick;
  const std::vector<Case> cases = {
      {{1.0}, {h}},
      {{0.6}, {0.5 * h, 0.5 * h}},
      {{0.2}, {h * 0.2 * 0.999, h - h * 0.2 * 0.999}},
      {{0.0}, {3.814697265625e-06, h - 3.814697265625e-06}},
  };
  for (const Case& c : cases) {
    std::vector<double> factors = c.factors;
    factors.insert(factors.begin() + 1, 0.0);  // the retried step stands whatever it returns
    factors.resize(8, 1.0);
    car.ScriptErrorFactors(factors);
    car.ClearStepCounts();
    car.Step(car.GetTime() + h);
    const std::vector<double>& steps = car.GetLastTickSteps();
    ASSERT_EQ(steps.size(), c.steps.size()) << c.factors[0];
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_NEAR(steps[i], c.steps[i], 1e-15) << c.factors[0];
    if (c.factors[0] >= 1.0) {
      EXPECT_EQ(car.GetStepCounts().firstStages, 1);
      EXPECT_EQ(car.GetStepCounts().secondStages, 1);
      EXPECT_EQ(car.GetStepCounts().forceEvaluations, 2);
    }
  }
  car.ScriptErrorFactors({});
  // Paused at a rate other than 1.0 nothing changes, not even the controls.
  const Vec3d before = car.GetChassis()->position;
  const double time = car.GetTime();
  GetGame().SetSimulationRate(0.5);
  GetGame().SetPaused(1);
  car.SetControlInputs({0.5, 0.0, 0.0, 0.0, 0.0});
  car.Step(time + h);
  EXPECT_EQ(car.GetTime(), time);
  EXPECT_EQ(car.GetChassis()->position.y, before.y);
  EXPECT_EQ(car.GetSteeringTarget(0), 0.0);
  GetGame().SetSimulationRate(1.0);
  GetGame().SetPaused(0);
}

// At half rate a remainder step's error factor is scaled by the whole tick over the step
// before it is judged: the same factors that halve a full-rate remainder let it stand.
TEST_F(HDStepTest, HalfRateRemaindersAreJudgedOnTheWholeTick) {
  for (int half : {0, 1}) {
    GetPlayerFile().drivingAids.halfRate.Set(half);
    HDVehicle& car = BuildCar();
    FlatGround();
    const double h = car.GetTickLength();
    ASSERT_EQ(h, half ? 1.0 / 160.0 : 1.0 / 320.0);
    const double first = h * 0.2 * 0.999, rest = h - first;
    // A short first step (its retry stands), then a remainder judged 0.9.
    car.ScriptErrorFactors({0.2, 0.0, 0.9, 0.0, 1.0, 1.0});
    car.Step(car.GetTime() + h);
    const std::vector<double>& steps = car.GetLastTickSteps();
    const std::vector<double> expected = half ? std::vector<double>{first, rest}
                                              : std::vector<double>{first, 0.5 * rest, 0.5 * rest};
    ASSERT_EQ(steps.size(), expected.size()) << half;
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_NEAR(steps[i], expected[i], 1e-15) << half << " " << i;
    EXPECT_NEAR(car.GetTime(), h, 1e-15);
    car.ScriptErrorFactors({});
  }
}

// A wheel body knocked off its axle (turned away from the chassis' lateral axis, or tipped
// toward its up axis) goes back to its mounting; a wheel that only spins, however fast, stays
// where it is. Rolling on smooth ground at speed the step is rarely shortened and no wheel
// goes back.
TEST_F(HDStepTest, TheWheelSnapsBackOnlyWhenKnockedOff) {
  HDVehicle& car = BuildCar();
  FlatGround();
  RunTicks(car, 160);
  struct Case {
    const char* name;
    double yaw, roll, spin;
    int snaps;
  };
  const Case kCases[] = {
      {"spinning", 0.0, 0.0, 400.0, 0},         {"turned 50 degrees", 50.0, 0.0, 0.0, 0},
      {"turned 70 degrees", 70.0, 0.0, 0.0, 1}, {"turned back to front", 180.0, 0.0, 0.0, 1},
      {"tipped 40 degrees", 0.0, 40.0, 0.0, 0}, {"tipped 50 degrees", 0.0, 50.0, 0.0, 1},
  };
  for (const Case& c : kCases) {
    HDWheel& w = car.GetWheel(0);
    PhysicsBody& b = *w.wheelBody;
    const Vec3d before = b.position;
    Mat3d turn, tip;
    body_math::AnglesToMatrix(Vec3d{0.0, c.yaw * M_PI / 180.0, 0.0}, turn);
    body_math::AnglesToMatrix(Vec3d{0.0, 0.0, c.roll * M_PI / 180.0}, tip);
    b.orientation = car.GetChassis()->orientation * turn * tip;
    b.UpdateWorldInertia();
    b.SetAngularVelocity(b.orientation.Column(0) * c.spin);
    w.spin = c.spin;
    b.position = before + Vec3d{0.0, 0.05, 0.0};
    EXPECT_EQ(car.SnapBackWheelBodies(), c.snaps) << c.name;
    const double lined = Dot(b.orientation.Column(0), car.GetChassis()->orientation.Column(0));
    if (c.snaps != 0) {
      // Back on its spindle, the axle along the chassis' lateral axis (within toe and camber).
      EXPECT_GT(lined, 0.99) << c.name;
      EXPECT_LT(Length(b.position - before), 0.01) << c.name;
    } else {
      EXPECT_EQ(b.position.y, before.y + 0.05) << c.name;  // left alone
    }
    b.position = before;
    w.spin = 0.0;
    car.UpdateWheelBodies();
  }
  // At 60 m/s on the flat: below 1.2 force-evaluation pairs a tick on average.
  const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
  SetVelocity(car, nose * 60.0);
  for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).spin = -60.0 / car.GetWheel(c).radius;
  RunTicks(car, 320);
  car.ClearStepCounts();
  RunTicks(car, 320);
  const double pairs = car.GetStepCounts().forceEvaluations / 2.0 / 320.0;
  std::printf("%.3f force-evaluation pairs a tick at 60 m/s\n", pairs);
  EXPECT_LT(pairs, 1.2);
  EXPECT_EQ(car.GetStepCounts().snapBacks, 0);
  EXPECT_EQ(car.GetStepCounts().rejected, 0);
}

TEST_F(HDStepTest, LongSessionsAdvanceOneTickPerCall) {
  HDVehicle& car = BuildCar();
  FlatGround();
  for (int i = 1; i <= 20; ++i) {
    const double t = 36000.0 + i * kTick;
    car.Step(t);
    EXPECT_NEAR(car.GetTime(), t, 1e-9);
  }
}

TEST_F(HDStepTest, AnExternalForceActsUntilItIsCleared) {
  HDVehicle& car = BuildCar();
  GetHatTree().Clear();  // in the air: only gravity and the impulse
  const Vec3d j{300.0, 0.0, -200.0};
  const Vec3d start = Momentum(car);
  car.AddExternalForce(car.GetChassis()->position, j * 40.0);
  RunTicks(car, 8);
  car.ClearExternalForce();
  double mass = 0.0;
  MultiBody& m = car.GetModel();
  for (int i = 0; i < m.GetBodyCount(); ++i) mass += m.GetBody(i)->mass;
  const Vec3d change = Momentum(car) - start - Vec3d{0.0, -mass * kGravity * 8 * kTick, 0.0};
  EXPECT_NEAR(change.x, j.x, 0.01 * Length(j));
  EXPECT_NEAR(change.z, j.z, 0.01 * Length(j));
  const Vec3d after = Momentum(car);
  RunTicks(car, 8);
  // Only the head's springs, which act on the head alone, still change the momentum.
  EXPECT_NEAR((Momentum(car) - after).x, 0.0, 0.01);
}

TEST_F(HDStepTest, TheBodyAeroAtSixtyMetresASecond) {
  HDVehicle& car = BuildCar();
  FlatGround();
  SetVelocity(car, car.GetChassis()->orientation.Column(2) * -60.0);
  car.ComputeForces();
  const Vec3d f = car.GetBodyAeroForce();
  const Vec3d local = HDVehicle::TransposedTimes(car.GetChassis()->orientation, f);
  EXPECT_NEAR(local.z, 0.46 * 3600.0, 0.005 * 1656.0);  // drag toward the tail
  EXPECT_NEAR(local.y, -0.60 * 3600.0, 0.005 * 2160.0);  // downforce
}

// The wind is the outside air's own motion, scaled by the career's air-stream multiplier (1
// outside a career): the body feels the car's speed through the air, so a head wind adds to
// the car's speed and a car standing in a wind feels it as if it drove.
TEST_F(HDStepTest, TheAirStreamMultiplierScalesTheWind) {
  struct CareerValues {
    explicit CareerValues(float airStream) {
      const float values[6] = {1.0f, 1.0f, 1.0f, airStream, 1.0f, 1.0f};
      GetCareer().SetCarMultipliers(values);
      GetPlayerFile().game.settingsType.Set(8);  // career mode
    }
    ~CareerValues() {
      GetCareer().SetCarMultipliers(nullptr);
      GetPlayerFile().game.settingsType.Reset();
    }
  };
  struct Case {
    float airStream;
    double carSpeed, headWind;
  };
  const Case kCases[] = {{1.0f, 0.0, 60.0}, {0.5f, 0.0, 60.0}, {1.0f, 30.0, 30.0}, {0.5f, 40.0, 40.0}, {0.0f, 60.0, 60.0}};
  for (const Case& c : kCases) {
    const CareerValues career(c.airStream);
    HDVehicle& car = BuildCar();
    ASSERT_EQ(car.GetWindScale(), static_cast<double>(c.airStream));
    FlatGround();
    const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
    SetVelocity(car, nose * c.carSpeed);
    car.SetWind(nose * -c.headWind);  // the air moving toward the tail
    car.ComputeForces();
    const double air = c.carSpeed + c.airStream * c.headWind;
    const Vec3d local = HDVehicle::TransposedTimes(car.GetChassis()->orientation, car.GetBodyAeroForce());
    EXPECT_NEAR(local.z, 0.46 * air * air, 0.005 * 1656.0) << c.airStream << " " << c.carSpeed;
    EXPECT_NEAR(local.y, -0.60 * air * air, 0.005 * 2160.0) << c.airStream << " " << c.carSpeed;
    car.SetWind(Vec3d());
  }
}

// A diffuser, a left fender and a splitter on the demo car at 60 m/s straight ahead, the car
// pitched so that both axles' ride heights agree.
TEST_F(HDStepTest, TheDiffuserFenderAndSplitterForces) {
  // The parts go in before the suspension section.
  InsertIntoCarFile("[SUSPENSION]",
                    "[DIFFUSER]\nDiffuserBase=(-0.1,-2.0,5.0)\nDiffuserFrontHeight=-1.0\nDiffuserRake=(0,-3.0,10.0)\n"
                    "DiffuserLimits=(0,0.3,0.05)\nDiffuserCenter=(0,0.1,1.0)\n\n"
                    "[LEFTFENDER]\nFenderCenter=(-0.9,0.5,-1.2)\nFenderDragParams=(0.02,0,0)\nFenderLiftParams=(-0.05,0,0)\n\n");
  HDVehicle& car = BuildCar();
  FlatGround();
  VehicleDescription description;
  VehicleSetup setup;
  ASSERT_EQ(description.Load(hdv_.c_str(), setup, VehicleDescription::kVehicleFile), 0);
  ASSERT_TRUE(description.diffuser.present);
  ASSERT_TRUE(description.fenders[0].present);
  ASSERT_FALSE(description.fenders[1].present);
  HDSplitterAero& splitter = car.GetSplitter();
  splitter.present = 1;
  splitter.point = {0.0, 0.0, -2.2};
  splitter.heightCoefficient = -4.0, splitter.base = 0.1, splitter.maxHeight = 0.5;
  splitter.drag.vectors[DirectionalDrag::kMinusZ][1] = -1.0;
  splitter.drag.vectors[DirectionalDrag::kMinusZ][2] = 0.25;
  const Vec3d forward = car.GetChassis()->orientation.Column(2) * -1.0;
  auto evaluate = [&](double speed) {
    SetVelocity(car, forward * speed);
    car.ComputeForces();
  };
  // Level the car: pitch it until the corners' mean clearances agree.
  evaluate(60.0);
  for (int i = 0; i < 4; ++i) {
    const Vec3d front = car.GetCornerLocal(0), rear = car.GetCornerLocal(2);
    const double pitch = (car.GetAeroRideHeight(1) - car.GetAeroRideHeight(0)) / (rear.z - front.z);
    Mat3d o = car.GetChassis()->orientation;
    body_math::RotateAboutFirstAxis(o, -pitch);
    car.Teleport(car.GetReferencePosition(), o);
    evaluate(60.0);
  }
  const Mat3d& o = car.GetChassis()->orientation;
  const double ride = car.GetAeroRideHeight(0);
  ASSERT_NEAR(car.GetAeroRideHeight(1), ride, 1e-5);
  // The diffuser pulls down with the garage estimate's downforce at that height.
  const Vec3d diffuser = HDVehicle::TransposedTimes(o, car.GetDiffuserForce());
  EXPECT_NEAR(diffuser.y, description.DiffuserDownforce(ride) * 3600.0, 0.01);
  EXPECT_LT(diffuser.y, 0.0);
  // The fender: its lift and its drag toward the tail on the speed squared; only the left one.
  const Vec3d fender = HDVehicle::TransposedTimes(o, car.GetFenderForce(0));
  EXPECT_NEAR(fender.y, -0.05 * 3600.0, 0.5);
  EXPECT_NEAR(fender.z, 0.02 * 3600.0, 0.2);
  EXPECT_EQ(Length(car.GetFenderForce(1)), 0.0);
  // The splitter: its probe's height above the ground scales its drag block.
  const Vec3d point = HDVehicle::BodyToWorld(*car.GetChassis(), car.GetFrameOrigin() + splitter.point);
  ASSERT_GT(point.y, 0.0);
  EXPECT_NEAR(car.GetSplitterHeight(), point.y, 1e-6);
  const double k = point.y * -4.0 + 0.1;
  const Vec3d split = HDVehicle::TransposedTimes(o, car.GetSplitterForce());
  EXPECT_NEAR(split.y, -1.0 * 3600.0 * k, 1.0);
  EXPECT_NEAR(split.z, 0.25 * 3600.0 * k, 0.3);
  splitter.maxHeight = 0.5 * point.y;  // the probe's height held at the maximum
  evaluate(60.0);
  EXPECT_EQ(car.GetSplitterHeight(), 0.5 * point.y);
  // Backing up the diffuser does nothing; a coefficient above 0 would lift: nothing either.
  evaluate(-20.0);
  EXPECT_EQ(Length(car.GetDiffuserForce()), 0.0);
  car.GetBodyAero().diffuserBase[0] = 10.0;
  evaluate(60.0);
  EXPECT_EQ(Length(car.GetDiffuserForce()), 0.0);
  // Below a stall height the coefficient falls with the shape terms toward 0 on the ground.
  HDBodyAero& aero = car.GetBodyAero();
  aero.diffuserBase[0] = -0.1;
  evaluate(60.0);
  const double unstalled = Length(car.GetDiffuserForce());
  ASSERT_GT(unstalled, 0.0);
  aero.diffuserStallHeight = 2.0 * ride;
  aero.diffuserShape[1] = -1.0 / (4.0 * ride * ride), aero.diffuserShape[2] = 1.0 / ride;
  evaluate(60.0);
  double mean = 0.0;
  for (int c = 0; c < 4; ++c) mean += 0.25 * car.GetCornerClearance(c);
  EXPECT_NEAR(Length(car.GetDiffuserForce()), unstalled * (mean / ride - mean * mean / (4.0 * ride * ride)), 1e-6 * unstalled);
}

// A rear wing on the demo car at 60 m/s with the air meeting it at a yaw angle: its lift is
// the lift coefficient times the forward air speed squared times the yaw factor (rising to
// the peak factor at the peak angle, back to 1 at twice that, less the sideways loss), the
// same on either side; its drag takes no yaw factor; with the air from behind it does nothing.
TEST_F(HDStepTest, AWingAtYawFollowsItsYawFactor) {
  InsertIntoCarFile("[BODYAERO]",
                    "[REARWING]\nRWDragParams=(0.05,0,0)\nRWLiftParams=(-0.3,0,0)\nRWLiftSideways=0.4\n"
                    "RWLiftPeakYaw=(10,1.2)\nRWCenter=(0,1.0,2.0)\n\n");
  HDVehicle& car = BuildCar();
  FlatGround();
  ASSERT_TRUE(car.GetRearWing().present);
  EXPECT_EQ(Length(car.GetWingForce(0)), 0.0);  // the demo has no front wing
  const Mat3d& o = car.GetChassis()->orientation;
  const Vec3d nose = o.Column(2) * -1.0, left = o.Column(0);
  const double peak = 10.0 * M_PI / 180.0;
  for (double degrees : {0.0, 5.0, 10.0, -10.0, 15.0, 20.0, 30.0}) {
    const double a = degrees * M_PI / 180.0, along = 60.0 * std::cos(a);
    SetVelocity(car, nose * along + left * (60.0 * std::sin(a)));
    car.ComputeForces();
    const double bump = std::fabs(a) < 2.0 * peak ? (1.0 - std::cos(std::fabs(a) * M_PI / peak)) * 0.1 + 1.0 : 1.0;
    const double sideways = 1.0 - (1.0 - std::pow(std::cos(a), 8.0)) * 0.4;
    const Vec3d local = HDVehicle::TransposedTimes(o, car.GetWingForce(1));
    EXPECT_NEAR(local.y, -0.3 * along * along * bump * sideways, 1e-6) << degrees;
    EXPECT_NEAR(local.z, 0.05 * along * along, 1e-6) << degrees;
    EXPECT_NEAR(local.x, 0.0, 1e-9) << degrees;
  }
  // Backing up: no wing force.
  SetVelocity(car, nose * -20.0);
  car.ComputeForces();
  EXPECT_EQ(Length(car.GetWingForce(1)), 0.0);
}

TEST_F(HDStepTest, ChassisCornersAgainstTheGround) {
  HDVehicle& car = BuildCar();
  // The ground 1 cm above the lowest corner: at rest it pushes with 3850 N.
  double lowest = 1e9;
  for (int c = 0; c < 4; ++c) lowest = std::min(lowest, HDVehicle::BodyToWorld(*car.GetChassis(), car.GetCornerPoint(c)).y);
  GetHatTree().BuildFromList(0, hat_test::Plane(-200, -200, 8, 50.0, lowest + 0.01), table_);
  car.ComputeForces();
  EXPECT_NEAR(car.GetScrapeForce(), 3850.0, 1e-6);
  // No polygon within reach: nothing.
  GetHatTree().BuildFromList(0, hat_test::Plane(-200, -200, 8, 50.0, lowest + 0.6), table_);
  car.ComputeForces();
  EXPECT_EQ(car.GetScrapeForce(), 0.0);
}

TEST_F(HDStepTest, AWheelAtRestHasNoSlipForce) {
  HDVehicle& car = BuildCar();
  FlatGround();
  car.ComputeForces();
  for (int c = 0; c < 4; ++c) {
    const HDWheel& w = car.GetWheel(c);
    EXPECT_GT(w.tyreLoad, 0.0) << c;
    EXPECT_EQ(w.longitudinalForce, 0.0) << c;
    EXPECT_EQ(w.lateralForce, 0.0) << c;
  }
  // A singular plane fit: upright, at the first height.
  const Vec3d points[2] = {{1.0, 0.3, 1.0}, {1.0, 0.5, 1.0}};
  Vec3d n;
  double offset;
  HDVehicle::FitGroundPlane(points, 2, &n, &offset);
  EXPECT_EQ(n.y, 1.0);
  EXPECT_EQ(offset, 0.3);
  // A sloped fit: the plane's normal and offset.
  const Vec3d sloped[4] = {{0, 0, 0}, {1, 0.1, 0}, {0, 0, 1}, {1, 0.1, 1}};
  HDVehicle::FitGroundPlane(sloped, 4, &n, &offset);
  EXPECT_NEAR(n.x, -0.1 / std::sqrt(1.01), 1e-12);
  EXPECT_NEAR(offset, 0.0, 1e-12);
}

// The sticking anchor acts only below the slip speed floor (16 m/s): a rolling wheel with its
// anchor planted 1 cm to the side feels the anchor's pull at 12 m/s and just below the floor;
// at exactly the floor and above the anchor is dropped and adds nothing.
TEST_F(HDStepTest, TheAnchorLetsGoAtTheSlipSpeedFloor) {
  HDVehicle& car = BuildCar();
  FlatGround();
  car.ComputeForces();
  HDWheel& w = car.GetWheel(0);
  ASSERT_EQ(w.slipSpeedFloor, 16.0);
  PhysicsBody& b = *w.wheelBody;
  // The ground frame's forward and side directions of the wheel on the flat road.
  const Vec3d up{0.0, 1.0, 0.0};
  Vec3d forward = Cross(up, b.orientation.Column(0));
  forward = forward * (1.0 / Length(forward));
  const Vec3d side = Cross(forward, up);
  const double rolling = w.radius - 0.5 * w.tyreDeflection;
  double time = car.GetTime();
  struct Case {
    double speed;
    bool pulls;
  };
  for (const Case& c : {Case{12.0, true}, Case{15.99, true}, Case{16.0, false}, Case{20.0, false}}) {
    b.velocity = forward * c.speed;
    b.SetAngularVelocity(b.orientation.Column(0) * (-c.speed / rolling));
    // Without an anchor: the slip force alone, and the anchor planted under the patch.
    w.anchorTime = HDVehicle::kNoAnchor;
    car.TireContact(w, time += kTick);
    ASSERT_EQ(w.groundSpeed, c.speed);
    const double free = w.lateralForce;
    // The anchor 1 cm to the side.
    w.anchor = w.anchor + side * 0.01;
    car.TireContact(w, time += kTick);
    if (c.pulls) {
      const double k = (1.0 - 0.2 * w.slidingSpeed) * (1.0 - c.speed / 16.0) * 190000.0;
      EXPECT_NEAR(w.lateralForce - free, k * 0.01, 1e-6 * k) << c.speed;
      EXPECT_NE(w.anchorTime, HDVehicle::kNoAnchor) << c.speed;
    } else {
      EXPECT_EQ(w.lateralForce, free) << c.speed;
    }
  }
}

// Five probes (the profile's option) fit the ground by least squares where three take the
// plane through three: on a flat road and on 10 % grades across and along the car, each
// ground pressing its wheel 1 cm deep, both give the same contact.
TEST_F(HDStepTest, ThreeAndFiveProbesAgreeOnPlaneGround) {
  HDVehicle& car = BuildCar();
  for (const auto& [across, along] : {std::pair{0.0, 0.0}, std::pair{0.1, 0.0}, std::pair{0.0, 0.1}, std::pair{0.1, -0.1}}) {
    for (int c = 0; c < 4; ++c) {
      const HDWheel& w = car.GetWheel(c);
      const Vec3d centre = w.wheelBody->position;
      const double y0 = centre.y - w.radius + 0.01 - across * centre.x - along * centre.z;
      GetHatTree().BuildFromList(0, hat_test::Plane(-200, -200, 8, 50.0, y0, across, along), table_);
      double load[2], camber[2];
      for (int five = 0; five < 2; ++five) {
        car.SetExtraProbes(five != 0);
        car.ComputeForces();
        load[five] = w.tyreLoad, camber[five] = w.groundCamber;
      }
      EXPECT_GT(load[0], 0.0) << across << " " << along << " " << c;
      EXPECT_NEAR(load[1], load[0], 1e-6 * load[0]) << across << " " << along << " " << c;
      EXPECT_NEAR(camber[1], camber[0], 1e-9) << across << " " << along << " " << c;
    }
  }
  car.SetExtraProbes(false);
}

TEST_F(HDStepTest, BrakeHeatWearAndFade) {
  HDVehicle& car = BuildCar();
  HDWheel w = car.GetWheel(0);
  w.brakeOptimumTemp = 700.0;
  w.brakeFadeWindow = 300.0;
  w.brakeFadeRate = M_PI / 300.0;
  const double ambient = 0.5 * (20.0 + 25.0) + 273.16;
  struct Case {
    double temperature, effectiveness;
  };
  for (const Case& c : {Case{700.0, 1.0}, Case{1000.0, 0.5}, Case{1400.0, 0.5}, Case{550.0, 0.75 + 0.25 * std::cos(M_PI / 2)}}) {
    HDWheel b = w;
    b.brakeTemp = c.temperature;
    b.spin = 0.0;
    car.UpdateBrake(b, kTick, nullptr);
    EXPECT_NEAR(b.brakeEffectiveness, c.effectiveness, 1e-9) << c.temperature;
  }
  // At rest the base cooling; reversing adds none; forward speed does.
  PhysicsBody still;
  HDWheel rest = w, reverse = w, forward = w;
  rest.brakeTemp = reverse.brakeTemp = forward.brakeTemp = 600.0;
  car.UpdateBrake(rest, kTick, &still);
  still.velocity = {0.0, 0.0, 30.0};
  car.UpdateBrake(reverse, kTick, &still);
  still.velocity = {0.0, 0.0, -30.0};
  car.UpdateBrake(forward, kTick, &still);
  EXPECT_NEAR(600.0 - rest.brakeTemp, (600.0 - ambient) * w.brakeCooling / w.brakeThickness * kTick, 1e-9);
  EXPECT_EQ(reverse.brakeTemp, rest.brakeTemp);
  EXPECT_LT(forward.brakeTemp, rest.brakeTemp);
  // Without heat fraction a braking wheel never rises above the ambient temperature.
  HDWheel cold = w;
  cold.brakeHeating = 0.0;
  cold.brakeTemp = ambient;
  cold.spin = 100.0;
  cold.brakeTorque = 3000.0;
  for (int i = 0; i < 100; ++i) car.UpdateBrake(cold, kTick, nullptr);
  EXPECT_LE(cold.brakeTemp, ambient + 1e-9);
  // The spin inertia follows the thickness.
  EXPECT_NEAR(1.0 / cold.inverseSpinInertia, cold.spinInertiaPerThickness * cold.brakeThickness + cold.baseSpinInertia, 1e-12);
}

TEST_F(HDStepTest, TyreTemperaturesWearAndFailure) {
  HDVehicle& car = BuildCar();
  HDWheel w = car.GetWheel(0);
  // At the optimum temperature and pressure the grip factor is the wear state.
  for (double& t : w.treadTemps) t = w.optimumTemp;
  w.tyreLoad = 0.0;
  w.gasTemp = 300.0;
  w.pressure = w.pressurePerKelvin * w.gasTemp;
  w.optimumPressureBase = w.pressure;
  w.optimumPressureMult = 0.0;
  w.treadState = 0.9;
  HDWheel at = w;
  car.UpdateTire(at, 1e-12);
  EXPECT_NEAR(at.gripFactor, 0.9, 1e-6) << at.pressure << " " << at.optimumPressureBase << " " << at.optimumPressureMult
                                        << " " << at.gasTemp << " " << at.treadTemps[1] - at.optimumTemp;
  // Off the ground: no rolling heat, no exchange with the road.
  HDWheel air = w;
  air.tyreDeflection = 0.0;
  air.spin = 200.0;
  for (double& t : air.treadTemps) t = 300.0;
  air.gasTemp = 300.0;
  GetWeather().SetAmbientTemperature(300.0f - 273.16f);
  car.UpdateTire(air, kTick);
  EXPECT_NEAR(air.treadTemps[1], 300.0, 1e-3);
  GetWeather().SetAmbientTemperature(20.0f);
  // Positive camber heats the outside zone more.
  HDWheel lean = w;
  for (double& t : lean.treadTemps) t = 300.0;
  lean.groundCamber = 0.05;
  lean.tyreDeflection = 0.01;
  lean.tyreLoad = 4000.0;
  lean.spin = 100.0;
  car.UpdateTire(lean, kTick);
  EXPECT_GT(lean.treadTemps[2], lean.treadTemps[0]);
  // The inner air stays within its bounds, the pressure with it.
  HDWheel hot = w;
  hot.gasTemp = 2000.0;
  car.UpdateTire(hot, kTick);
  EXPECT_LE(hot.gasTemp, 546.32);
  EXPECT_NEAR(hot.pressure, hot.pressurePerKelvin * hot.gasTemp, 1e-9);
  // A failure applies once.
  HDWheel failing = w;
  TireThermal::Fail(failing);
  const double base = failing.springBase, grip = failing.dryLatGrip;
  TireThermal::Fail(failing);
  EXPECT_EQ(failing.springBase, base);
  EXPECT_EQ(failing.dryLatGrip, grip);
  EXPECT_EQ(failing.lobesPerRev, 1.0);
  EXPECT_EQ(failing.lobeLift, 0.1);
}

TEST_F(HDStepTest, TheRackTurnsTheFrontWheels) {
  HDVehicle& car = BuildCar();
  FlatGround();
  ASSERT_NE(car.GetSteeringArm(0), 0.0);
  const double lock = car.GetSteeringLock();
  for (double steering : {0.0, 1.0, -1.0}) {
    ASSERT_TRUE(car.Build(owner_, hdv_.c_str(), ""));
    car.SetControlInputs({steering, 0.0, 0.0, 0.0, 0.0});
    RunTicks(car, 160);
    double mean = 0.0;
    for (int side = 0; side < 2; ++side) {
      const Mat3d local = car.GetChassis()->orientation.Transposed() * car.GetWheel(side).spindleBody->orientation;
      // The spindle's nose (-z) turned toward +x by the target angle: each wheel the
      // documented way and on its target on either lock (the bar's end placed by the
      // linkage's geometry, not by its arm alone).
      const double yaw = std::atan2(-local(0, 2), local(2, 2));
      EXPECT_NEAR(yaw, steering * lock, 0.1 * lock) << side << " " << steering;
      mean += 0.5 * yaw;
    }
    EXPECT_NEAR(mean, steering * lock, 0.05 * lock) << steering;
    // Standing, the rack's force has no set sign: the demo's springs act on the spindles
    // below the wheel centres, outboard of the kingpins, and push the wheels into the lock
    // harder than the weight lifts them back (the pull toward straight ahead is a matter of
    // the tyres' forces at speed, below).
  }
}

// The car file's model with the front steering links moved from behind the kingpins to as far
// ahead of them: the rack then moves the other way for the same steering.
void MoveSteeringArmsAhead(const std::string& model) {
  std::ifstream in(model);
  std::string line, text;
  bool steering = false;
  while (std::getline(in, line)) {
    if (line.rfind("name=", 0) == 0) steering = line.find("_steering\"") != std::string::npos;
    if (steering && (line.rfind("pos=(", 0) == 0 || line.rfind("neg=(", 0) == 0)) {
      const size_t comma = line.rfind(',');
      const double z = std::stod(line.substr(comma + 1));
      std::ostringstream moved;
      moved.precision(17);
      moved << line.substr(0, comma + 1) << z - 0.28 << ")";
      line = moved.str();
    }
    text += line + "\n";
  }
  std::ofstream(model) << text;
}

// At 20 m/s on flat ground with a held steering (0.1 with the front tyres below their peak,
// 0.3 with them sliding) the lateral forces act behind the kingpins (positive trail) and pull
// the wheels back toward straight ahead: the rack force reads opposite to the steering, and
// the same, whether the steering arms lie behind the kingpins (the demo's, where the rack
// moves right for a left turn) or as far ahead of them.
TEST_F(HDStepTest, AtSpeedTheRackPullsBackTowardStraightAhead) {
  const double steerings[4] = {0.1, -0.1, 0.3, -0.3};
  double behind[4] = {};
  for (const bool ahead : {false, true}) {
    if (ahead) MoveSteeringArmsAhead((fs::path(hdv_).parent_path() / "StockCar.pm").string());
    for (const double& steering : steerings) {
      HDVehicle& car = BuildCar();
      for (int aid = 0; aid < HDVehicle::kAids; ++aid) car.SetAid(aid, 0);
      ASSERT_EQ(car.GetSteeringArm(0) > 0.0, ahead);
      ASSERT_EQ(car.GetSteeringArm(1) > 0.0, ahead);
      FlatGround(1000.0);
      RunTicks(car, 320);
      const double speed = 20.0;
      SetVelocity(car, car.GetChassis()->orientation.Column(2) * -speed);
      for (int c = 0; c < 4; ++c) car.GetWheel(c).spin = -speed / car.GetWheel(c).radius;
      // Two seconds of held steering with the throttle holding the speed.
      double throttle = 0.0;
      for (int i = 0; i < 2 * 320; ++i) {
        const Vec3d v = car.GetChassis()->velocity;
        throttle = std::clamp(throttle + 0.002 * (speed - std::sqrt(v.x * v.x + v.z * v.z)), 0.0, 1.0);
        car.SetControlInputs({steering, throttle, 0.0, 0.0, 0.0});
        car.Step(car.GetTime() + kTick);
      }
      const std::string at = std::string(ahead ? "ahead " : "behind ") + std::to_string(steering);
      // Turning the steering's way (a left turn yaws about -y).
      EXPECT_LT(car.GetChassis()->angularVelocity.y * steering, 0.0) << at;
      for (int side = 0; side < 2; ++side) {
        const HDWheel& w = car.GetWheel(side);
        if (std::fabs(steering) < 0.2) {
          EXPECT_LT(w.slipValue, 1.0) << at << " " << side;
        }
        EXPECT_GT(w.lateralForce * steering, 0.0) << at << " " << side;
      }
      EXPECT_LT(car.GetRackForce() * steering, 0.0) << at << " " << car.GetRackForce();
      // Arms of the same length ahead of the kingpins feel the same pull.
      if (ahead) {
        EXPECT_NEAR(car.GetRackForce(), behind[&steering - steerings], 0.15 * std::fabs(behind[&steering - steerings])) << at;
      } else {
        behind[&steering - steerings] = car.GetRackForce();
      }
      car.ClearScriptedInputs();
    }
  }
}

}  // namespace
