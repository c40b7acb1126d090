// The full car model parked on slopes: held by its brakes where the tyres can hold it, and
// sliding where the surface cannot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "dynamics/body_math.h"
#include "dynamics/tests/hd_step_fixture.h"

namespace {

using hdstep::HDStepTest;

class HDGroundTest : public HDStepTest {
 protected:
  // The car on a grade of `slope` (rise over run, nose downhill) of the given grip, brakes
  // on, settled for 2 s; returns the chassis position after settling.
  Vec3d Park(HDVehicle& car, double slope, float grip) {
    const Vec3d start = car.GetReferencePosition();
    TerrainMaterial road;
    road.prefixes = "ROAD";
    road.dryGrip = grip;
    table_ = TerrainMaterialTable();
    table_.Add(road);
    FlatGround(200.0, slope);
    Mat3d tilt;
    body_math::AnglesToMatrix(Vec3d{-std::atan(slope), 0.0, 0.0}, tilt);
    car.Teleport(Vec3d{start.x, start.y + slope * start.z + 0.01, start.z}, tilt);
    HDVehicle::ControlInputs brake;
    brake.brake = 1.0;
    car.SetControlInputs(brake);
    RunTicks(car, 2 * 320);
    return car.GetChassis()->position;
  }
};

TEST_F(HDGroundTest, ParkedOnAGradeTheBrakesHoldTheCar) {
  for (double slope : {0.1, 0.2}) {
    HDVehicle& car = BuildCar();
    const Vec3d settled = Park(car, slope, 1.0f);
    // The car lies on the grade.
    EXPECT_NEAR(car.GetChassis()->orientation.Column(1).z, -slope / std::sqrt(1.0 + slope * slope), 0.02) << slope;
    RunTicks(car, 10 * 320);
    const double creep = Length(car.GetChassis()->position - settled);
    std::printf("grade %.0f %%: creep %.2f mm in 10 s\n", slope * 100.0, creep * 1000.0);
    EXPECT_LT(creep, 0.005) << slope;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(car.GetWheel(c).spin, 0.0) << slope << " wheel " << c;
    car.Reset();
  }
}

TEST_F(HDGroundTest, OnASlipperyGradeTheCarSlides) {
  HDVehicle& car = BuildCar();
  const Vec3d settled = Park(car, 0.2, 0.1f);
  RunTicks(car, 3 * 320);
  const Vec3d moved = car.GetChassis()->position - settled;
  // Downhill is toward -z and down.
  EXPECT_LT(moved.z, -1.0);
  EXPECT_LT(moved.y, -0.2);
}

}  // namespace
