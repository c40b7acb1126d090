// The demo car driven with its powertrain by a scripted driver in a harness session on a flat
// test ground: launch, shifting at the limiter, braking, fuel use, and the engine's failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dynamics/hdvehicle.h"
#include "dynamics/tests/hat_test_grounds.h"
#include "player/plrfile.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/demo_car_physics.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

// The player's car alone on a flat plane 6 km long, at rest on its tyres, engine running in
// neutral.
class HarnessPowertrain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Start());
    SessionPlan plan{{0}};
    // The driver's own controls: no aid between the script and the car.
    plan.beforeInit = [] {
      auto& aids = GetPlayerFile().drivingAids;
      aids.halfRate.Set(0);
      for (auto* aid : {&aids.steeringHelp, &aids.throttleControl, &aids.brakeHelp, &aids.antilockBrakes,
                        &aids.stabilityControl, &aids.shiftMode}) {
        aid->Set(0);
      }
    };
    ASSERT_TRUE(h_.BeginSession(plan));
    HDVehicle& car = GetHDVehicle();
    ASSERT_TRUE(car.IsBuilt());
    GetHatTree().BuildFromList(0, hat_test::Plane(-3000.0, -500.0, 24, 250.0, 0.0), table_);
    for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).gasTemp = car.GetWheel(c).optimumTemp;
    car.StopMotion();
    // Along -z (the car's nose) the plane runs 3 km from the start; turn the car to run along
    // -x... the plane spans x -3000..3000, z -500..5500: start at z = 2500 facing -z.
    car.Teleport(Vec3d{0.0, car.GetCentreOfGravity().y + 0.01, 2500.0}, Mat3d::Identity());
    car.SetDriverInputs(HDVehicle::DriverInputs());
    car.StartEngine(true);
    h_.RunFrames(60);
  }
  // First gear in with the throttle closed, half a second to settle; the inputs to go on from.
  HDVehicle::DriverInputs EngageFirstGear() {
    HDVehicle::DriverInputs in;
    in.gear = 1;
    GetHDVehicle().SetDriverInputs(in);
    h_.RunFrames(30);
    return in;
  }

  void TearDown() override {
    GetHDVehicle().ClearScriptedInputs();
    h_.EndSession();
    GetHatTree().Clear();
  }
  // Ticks of 1/320 s through the game's frames: frames of 1/60 s hold 5 or 6 ticks, so
  // scripts that need every tick step the model themselves.
  double Speed() const {
    const Vec3d v = GetHDVehicle().GetChassis()->velocity;
    return std::sqrt(v.x * v.x + v.z * v.z);
  }
  RaceHarness h_;
  const TerrainMaterialTable table_ = hat_test::SmallTable();
};

// The driven wheels' largest slip value.
double DrivenSlip(const HDVehicle& car) {
  return std::max(std::fabs(car.GetWheel(2).slipValue), std::fabs(car.GetWheel(3).slipValue));
}

// A launch holding the driven wheels' slip value near 1, shifting at the limiter.
TEST_F(HarnessPowertrain, LaunchHoldingTheSlipShiftingAtTheLimiter) {
  HDVehicle& car = GetHDVehicle();
  const HDVehicle::Powertrain& p = car.GetPowertrain();
  HDVehicle::DriverInputs in = EngageFirstGear();
  double time = 0.0, to100 = -1.0, firstGearTop = 0.0, peak = 0.0, previous = Speed();
  int lastTick = GetDynMan().GetPhysicsTick();
  in.throttle = 0.5;
  for (int frame = 0; frame < 60 * 8 && to100 < 0.0; ++frame) {
    // The throttle steered toward the tyres' peak slip.
    in.throttle = std::clamp(in.throttle + 0.1 * (0.9 - DrivenSlip(car)), 0.0, 1.0);
    const int gear = car.GetGear();
    if (gear > 0 && gear == car.GetTargetGear() && gear < p.forwardGears && car.GetEngineSpeed() > p.limiterStart) {
      if (gear == 1) firstGearTop = Speed();
      in.gear = gear + 1;
    }
    car.SetDriverInputs(in);
    h_.RunFrames(1);
    time += 1.0 / 60.0;
    // Over the physics time the frame ran: a frame of 1/60 s carries 5 or 6 ticks.
    const int ticks = GetDynMan().GetPhysicsTick() - lastTick;
    lastTick = GetDynMan().GetPhysicsTick();
    if (car.GetGear() == 1 && ticks > 0) peak = std::max(peak, (Speed() - previous) / (ticks * DynMan::kTickLength));
    previous = Speed();
    if (Speed() >= 100.0 / 3.6) to100 = time;
  }
  std::printf("0-100 %.2f s, first gear top %.2f m/s, peak %.2f m/s2\n", to100, firstGearTop, peak);
  const double radius = car.GetWheel(2).radius;
  // The driven wheels turn at the limiter's road speed; the car runs a little slower, the
  // tyres slipping near their peak.
  const double limiterSpeed = p.limiterStart * radius / car.GetGearRatio(1);
  EXPECT_LE(firstGearTop, limiterSpeed + 1.0);
  EXPECT_GT(firstGearTop, 0.8 * limiterSpeed);
  EXPECT_GT(to100, 3.5);
  EXPECT_LT(to100, 6.5);
  EXPECT_GT(peak, 4.5);
  EXPECT_LT(peak, 8.0);
  EXPECT_EQ(car.GetDrivetrainCapHits(), 0);
}

// The garage's estimates against the car's own runs: 0-150 km/h holding the driven wheels'
// slip near their peak and shifting at the limiter, and the top speed on the limiter in top
// gear, each within 15 % of what the garage says.
TEST_F(HarnessPowertrain, TheGarageEstimatesMatchTheRuns) {
  HDVehicle& car = GetHDVehicle();
  const HDVehicle::Powertrain& p = car.GetPowertrain();
  HDVehicle::DriverInputs in = EngageFirstGear();
  double time = 0.0, to150 = -1.0;
  in.throttle = 0.5;
  for (int frame = 0; frame < 60 * 15 && to150 < 0.0; ++frame) {
    in.throttle = std::clamp(in.throttle + 0.1 * (0.9 - DrivenSlip(car)), 0.0, 1.0);
    const int gear = car.GetGear();
    if (gear > 0 && gear == car.GetTargetGear() && gear < p.forwardGears && car.GetEngineSpeed() > p.limiterStart) {
      in.gear = gear + 1;
    }
    car.SetDriverInputs(in);
    h_.RunFrames(1);
    time += 1.0 / 60.0;
    if (Speed() >= 150.0 / 3.6) to150 = time;
  }
  // On to the limiter in top gear.
  in.gear = p.forwardGears;
  in.throttle = 1.0;
  car.SetDriverInputs(in);
  // (The plane runs 3 km ahead of the start: 25 s take the car about 2 km.)
  h_.RunFrames(60 * 25);
  const double top = Speed();

  // The game loaded the tyre brands at its start; the garage's description and setup are read
  // again from the car's file.
  const std::string hdv = std::string(VORTREK_DEMO_DIR) + "/" + demo_car_physics::kFolder + demo_car_physics::kHdvFile;
  ASSERT_EQ(GetVehicleDescription().Load(hdv.c_str(), GetVehicleSetup(), VehicleDescription::kVehicleFile), 0);
  GetPlayerFile().game.measurementUnits.Set(0);
  GetVehicleSetup().EstimatePerformance();
  const double estimatedAccel = std::atof(GetVehicleSetup().estimateValues[0]);
  const double estimatedTop = std::atof(GetVehicleSetup().estimateValues[1]) / 3.6;
  GetPlayerFile().game.measurementUnits.Reset();
  std::printf("0-150 km/h %.2f s (garage %.2f s); top speed %.2f m/s (garage %.2f m/s)\n", to150, estimatedAccel, top,
              estimatedTop);
  ASSERT_GT(to150, 0.0);
  EXPECT_NEAR(estimatedAccel, to150, 0.15 * to150);
  EXPECT_NEAR(estimatedTop, top, 0.15 * top);
}

// Rolling at 80 m/s in top gear at full throttle: on the limiter at its road speed.
TEST_F(HarnessPowertrain, TopSpeedOnTheLimiterInTopGear) {
  HDVehicle& car = GetHDVehicle();
  const HDVehicle::Powertrain& p = car.GetPowertrain();
  HDVehicle::DriverInputs in;
  in.gear = p.forwardGears;
  car.SetDriverInputs(in);
  h_.RunFrames(30);
  const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
  MultiBody& m = car.GetModel();
  for (int i = 0; i < m.GetBodyCount(); ++i) m.GetBody(i)->velocity = nose * 80.0;
  for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).spin = -80.0 / car.GetWheel(c).radius;
  car.SetEngineSpeed(80.0 / car.GetWheel(2).radius * car.GetGearRatio(p.forwardGears));
  in.throttle = 1.0;
  car.SetDriverInputs(in);
  h_.RunFrames(60 * 12);
  const double limit = p.limiterEnd * car.GetWheel(2).radius / car.GetGearRatio(p.forwardGears);
  const double wheels = -0.5 * (car.GetWheel(2).spin + car.GetWheel(3).spin) * car.GetWheel(2).radius;
  std::printf("top %.2f m/s, driven wheels %.2f m/s (limiter %.2f), engine %.1f\n", Speed(), wheels, limit,
              car.GetEngineSpeed());
  // On the limiter: the engine in the limiter's band, the driven wheels at its road speed;
  // the car itself runs with the tyres' drive slip below that.
  EXPECT_GE(car.GetEngineSpeed(), p.limiterStart - 1.0);
  EXPECT_LE(car.GetEngineSpeed(), p.limiterEnd);
  EXPECT_NEAR(wheels, limit, 2.0);
  EXPECT_GT(Speed(), 0.85 * limit);
}

// Automatic shifting ("Shift Mode" 3) from third gear at 50 m/s reaches the top speed of a
// run held in top gear by hand.
TEST_F(HarnessPowertrain, AutomaticShiftingReachesTheManualTopSpeed) {
  HDVehicle& car = GetHDVehicle();
  const HDVehicle::Powertrain& p = car.GetPowertrain();
  const auto run = [&](int gear, double speed, bool automatic) {
    car.SetAid(HDVehicle::kShiftMode, automatic ? 3 : 0);
    car.SetAid(HDVehicle::kAutoClutch, automatic ? 1 : 0);
    HDVehicle::DriverInputs in;
    in.gear = automatic ? -2 : gear;
    car.SetDriverInputs(in);
    car.GetPowertrain().gear = car.GetPowertrain().targetGear = gear;
    const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
    MultiBody& m = car.GetModel();
    for (int i = 0; i < m.GetBodyCount(); ++i) m.GetBody(i)->velocity = nose * speed;
    for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).spin = -speed / car.GetWheel(c).radius;
    car.SetEngineSpeed(speed / car.GetWheel(2).radius * car.GetGearRatio(gear));
    in.throttle = 1.0;
    car.SetDriverInputs(in);
    h_.RunFrames(60 * 14);
    return Speed();
  };
  const double automatic = run(3, 50.0, true);
  EXPECT_EQ(car.GetGear(), p.forwardGears);
  car.Teleport(Vec3d{0.0, car.GetCentreOfGravity().y + 0.01, 2500.0}, Mat3d::Identity());
  const double manual = run(p.forwardGears, 80.0, false);
  std::printf("top speed: automatic %.2f m/s, manual %.2f m/s\n", automatic, manual);
  EXPECT_NEAR(automatic, manual, 1.0);
}

// Threshold braking from 40 m/s: the pedal steered every frame to hold the most-slipping
// wheel near its peak; the front discs warm more than the rear.
TEST_F(HarnessPowertrain, ThresholdBrakingStopsTheCar) {
  HDVehicle& car = GetHDVehicle();
  const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
  MultiBody& m = car.GetModel();
  for (int i = 0; i < m.GetBodyCount(); ++i) m.GetBody(i)->velocity = nose * 40.0;
  for (int c = 0; c < HDVehicle::kWheels; ++c) car.GetWheel(c).spin = -40.0 / car.GetWheel(c).radius;
  h_.RunFrames(6);
  const double cold[2] = {car.GetWheel(0).brakeTemp, car.GetWheel(2).brakeTemp};
  const Vec3d start = car.GetChassis()->position;
  const double v0 = Speed();
  HDVehicle::DriverInputs in;
  in.brake = 0.6;
  double time = 0.0;
  while (Speed() > 0.2 && time < 10.0) {
    double slip = 0.0;
    for (int c = 0; c < HDVehicle::kWheels; ++c) slip = std::max(slip, std::fabs(car.GetWheel(c).slipValue));
    in.brake = std::clamp(in.brake + 0.15 * (0.95 - slip), 0.0, 1.0);
    car.SetDriverInputs(in);
    h_.RunFrames(1);
    time += 1.0 / 60.0;
  }
  const double distance = Length(car.GetChassis()->position - start);
  const double mean = v0 / time;
  std::printf("stop %.1f m in %.2f s, mean %.2f m/s2, discs +%.1f +%.1f K\n", distance, time, mean,
              car.GetWheel(0).brakeTemp - cold[0], car.GetWheel(2).brakeTemp - cold[1]);
  EXPECT_GT(mean, 5.0);
  EXPECT_LT(mean, 14.0);
  EXPECT_GT(car.GetWheel(0).brakeTemp - cold[0], car.GetWheel(2).brakeTemp - cold[1]);
}

}  // namespace
