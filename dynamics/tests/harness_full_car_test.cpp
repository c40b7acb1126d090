// The player's demo car built with the full model in a harness session: its static
// placement against the generator's values, the head settled and the car's graphics holding
// the offsets the build hands them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dynamics/hdvehicle.h"
#include "dynamics/tests/hat_test_grounds.h"
#include "player/plrfile.h"
#include "presentation/vehgfx.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/demo_car.h"
#include "tools/lib/demo_car_physics.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

constexpr double kGravity = 9.81;
constexpr double kFuelMassPerLitre = 0.726;

TEST(HarnessFullCar, TheDemoCarIsPlacedOnItsSetup) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1}}));
  HDVehicle& car = GetHDVehicle();
  ASSERT_TRUE(car.IsBuilt());
  VehicleSlot* slot = GetDynMan().GetSlotById(0);
  ASSERT_NE(slot, nullptr);
  const VehicleGraphics& graphics = slot->GetVehicle().GetGraphics();

  // The files the build read, read again for the expected values.
  VehicleDescription description;
  VehicleSetup setup;
  const VehicleDefinition* definition = GetVehicleList().GetDefinition(slot->GetDefinitionIndex());
  ASSERT_NE(definition, nullptr);
  description.Load(definition->physicsFile.c_str(), setup, VehicleDescription::kVehicleFile);
  description.Load(slot->GetSetupFile(), setup, VehicleDescription::kSetupFile);
  const VehicleSetupValue& fuel = setup.general[VehicleSetup::kFuel];
  const double litres = std::max(0.0, fuel.minimum + (fuel.index - 1) * fuel.step);

  // Masses: the main body takes what the other bodies leave; the tank one step below.
  EXPECT_EQ(car.GetChassis()->mass, 1344.0);
  EXPECT_NEAR(car.GetFuelTank()->mass, litres * kFuelMassPerLitre + 1.0, 1e-12);

  // The frame: the graphics' floor is the meshes' floor, the placement counts from it.
  EXPECT_NEAR(graphics.GetFloorHeight(), demo_car::kBodyBottom, 0.001);
  const Vec3d cg = car.GetCentreOfGravity();
  EXPECT_NEAR(cg.y, car.GetFloorHeight() + demo_car_physics::kCGHeight, 1e-9);
  const double rear = setup.general[VehicleSetup::kCGRear].Value();
  const double right = setup.general[VehicleSetup::kCGRight].Value();
  const std::vector<demo_car::Wheel> wheels = demo_car::Wheels();
  EXPECT_NEAR(cg.z, wheels[0].hub.z + (wheels[2].hub.z - wheels[0].hub.z) * rear, 1e-6);
  EXPECT_NEAR(cg.x, wheels[0].hub.x + (wheels[1].hub.x - wheels[0].hub.x) * right, 1e-6);

  // The corner loads carry the sprung weight; with the unsprung weights the whole car's.
  double sum = 0.0, unsprung = 0.0;
  for (int c = 0; c < HDVehicle::kWheels; ++c) {
    const HDWheel& w = car.GetWheel(c);
    sum += w.cornerLoad;
    unsprung += w.unsprungMass * kGravity;
    EXPECT_NEAR(w.staticDeflection, (w.unsprungMass * kGravity + w.cornerLoad) / w.staticTyreRate, 1e-12) << c;
  }
  EXPECT_NEAR(sum, (car.GetChassis()->mass + car.GetFuelTank()->mass) * kGravity, 1e-6);
  EXPECT_NEAR(sum + unsprung, (demo_car_physics::kMass + litres * kFuelMassPerLitre) * kGravity, 1e-6);

  // The graphics hold the body offset and the settled head offset.
  const Vec3d body = car.GetBodyOffset(), head = car.GetSettledHeadOffset();
  EXPECT_EQ(graphics.GetBodyOffset().x, static_cast<float>(body.x));
  EXPECT_EQ(graphics.GetBodyOffset().y, static_cast<float>(body.y));
  EXPECT_EQ(graphics.GetBodyOffset().z, static_cast<float>(body.z));
  EXPECT_EQ(graphics.GetHeadOffset().y, static_cast<float>(head.y));
  EXPECT_TRUE(std::isfinite(head.x) && std::isfinite(head.y) && std::isfinite(head.z));
  h.EndSession();
}

// The player's car alone in a session, moved onto a flat test ground 5 cm above its static
// pose and stepped by the game: it comes to rest on its ride heights with the tyres carrying
// its weight, and the car's copy follows the model.
TEST(HarnessFullCar, TheDemoCarSettlesOnAFlatTestGround) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{0}};
  // The full rate: the half-rate aid lifts the corners' clearance by 2 cm and softens the tyres.
  plan.beforeInit = [] { GetPlayerFile().drivingAids.halfRate.Set(0); };
  ASSERT_TRUE(h.BeginSession(plan));
  HDVehicle& car = GetHDVehicle();
  ASSERT_TRUE(car.IsBuilt());
  ASSERT_EQ(car.GetTickLength(), 1.0 / 320.0);
  static const TerrainMaterialTable table = hat_test::SmallTable();
  GetHatTree().BuildFromList(0, hat_test::Plane(-500.0, -500.0, 8, 125.0, 0.0), table);
  for (int c = 0; c < HDVehicle::kWheels; ++c) {
    HDWheel& w = car.GetWheel(c);
    w.gasTemp = w.optimumTemp;
  }
  // The build's centre of gravity stands over the ground at y = 0 of the car frame.
  car.StopMotion();
  car.Teleport(Vec3d{0.0, car.GetCentreOfGravity().y + 0.05, 0.0}, Mat3d::Identity());
  h.RunFrames(150);  // 2.5 s
  EXPECT_LT(Length(car.GetChassis()->velocity), 0.01);
  VehicleSlot* slot = GetDynMan().GetSlotById(0);
  const VehicleDefinition* definition = GetVehicleList().GetDefinition(slot->GetDefinitionIndex());
  VehicleDescription description;
  VehicleSetup setup;
  description.Load(definition->physicsFile.c_str(), setup, VehicleDescription::kVehicleFile);
  description.Load(slot->GetSetupFile(), setup, VehicleDescription::kSetupFile);
  double total = 0.0, rear = 0.0, right = 0.0;
  for (int c = 0; c < HDVehicle::kWheels; ++c) {
    EXPECT_NEAR(car.GetCornerClearance(c), setup.Wheel(c, VehicleSetup::kRideHeight).Value(), 0.003) << c;
    const double load = car.GetWheel(c).tyreLoad;
    total += load;
    if (c >= 2) rear += load;
    if (c % 2 == 1) right += load;
  }
  const double weight = (demo_car_physics::kMass + kFuelMassPerLitre * car.GetFuel()) * kGravity;
  EXPECT_NEAR(total, weight, 0.005 * weight);
  EXPECT_NEAR(rear / total, setup.general[VehicleSetup::kCGRear].Value(), 0.01);
  EXPECT_NEAR(right / total, setup.general[VehicleSetup::kCGRight].Value(), 0.01);
  // The car's copy: the reference point and the mass with the model's fuel.
  const Vehicle& vehicle = slot->GetVehicle();
  const Vec3d reference = car.GetReferencePosition();
  EXPECT_EQ(vehicle.GetPosition().y, static_cast<float>(reference.y));
  EXPECT_FLOAT_EQ(vehicle.GetFuel(), static_cast<float>(car.GetFuel()));
  h.EndSession();
  GetHatTree().Clear();
}

// The force feedback's values of the player's full-model car, read every frame of a run at
// 20 m/s on a flat test ground with the steering held left: the front grips are the front
// tyres' grip fractions, both on the ground once the car has landed; the steering torque is
// the rack's force, pulling back against the steering once the car turns; the orientation is
// the chassis'. The car turns left. After the session the model is cleared and the values are
// gone.
TEST(HarnessFullCar, TheForceFeedbackFeelsTheFullModelEveryFrame) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{0}};
  plan.beforeInit = [] {
    auto& aids = GetPlayerFile().drivingAids;
    aids.halfRate.Set(0);
    for (auto* aid : {&aids.steeringHelp, &aids.throttleControl, &aids.brakeHelp, &aids.antilockBrakes,
                      &aids.stabilityControl}) {
      aid->Set(0);
    }
  };
  ASSERT_TRUE(h.BeginSession(plan));
  HDVehicle& car = GetHDVehicle();
  ASSERT_TRUE(car.IsBuilt());
  static const TerrainMaterialTable table = hat_test::SmallTable();
  GetHatTree().BuildFromList(0, hat_test::Plane(-500.0, -500.0, 8, 125.0, 0.0), table);
  car.StopMotion();
  car.Teleport(Vec3d{0.0, car.GetCentreOfGravity().y + 0.005, 400.0}, Mat3d::Identity());
  car.SetVelocity(car.GetChassis()->orientation.Column(2) * -20.0);
  HDVehicle::DriverInputs in;
  in.steering = 0.3;
  in.throttle = 0.2;
  car.SetDriverInputs(in);
  int frames = 0;
  h.RunFrames(90, [&](RaceHarness&) {
    FeltCarValues felt;
    GetDynMan().GetFeltCarValues(&felt);
    EXPECT_TRUE(felt.hasOrientation);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(felt.orientation[r][c], car.GetChassis()->orientation(r, c));
    const bool landed = ++frames > 10;
    for (int w = 0; w < 2; ++w) {
      EXPECT_EQ(felt.playerGrip[w], car.GetWheel(w).slideRatio) << w;
      EXPECT_EQ(felt.playerGroundContact[w], car.GetWheel(w).tyreLoad > 0.0 ? 1 : 0) << w;
      if (landed) {
        EXPECT_GT(felt.playerGrip[w], 0.0) << w;
        EXPECT_LE(felt.playerGrip[w], 1.0) << w;
        EXPECT_EQ(felt.playerGroundContact[w], 1) << w;
      }
    }
    EXPECT_EQ(felt.playerSteeringTorque, car.GetRackForce());
    if (landed) {
      EXPECT_NE(felt.playerSteeringTorque, 0.0);
    }
    // Once the car turns, the rack pulls the wheels back toward straight ahead: against the
    // left steering.
    if (frames > 30) {
      EXPECT_LT(felt.playerSteeringTorque, 0.0) << frames;
    }
    return RaceHarness::kGoOn;
  });
  // Turned left: the nose (-z) swung toward +x, the car's left.
  EXPECT_GT(-car.GetChassis()->orientation.Column(2).x, 0.3);
  car.ClearScriptedInputs();
  h.EndSession();
  GetHatTree().Clear();
  EXPECT_FALSE(car.IsBuilt());
  FeltCarValues felt;
  GetDynMan().GetFeltCarValues(&felt);
  EXPECT_FALSE(felt.hasOrientation);
  EXPECT_EQ(felt.playerSteeringTorque, 0.0);
}

}  // namespace
