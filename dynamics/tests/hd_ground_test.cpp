// The full car model parked on slopes: held by its brakes where the tyres can hold it, and
// sliding where the surface cannot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "dynamics/body_math.h"
#include "dynamics/tests/hd_step_fixture.h"
#include "tools/lib/demo_car_physics.h"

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

// Parked on a grade with its brakes on, the wheels do not turn and each tyre's sticking
// anchor holds its patch: the anchor stays where it was planted (a dropped anchor is planted
// again under the patch), the force it needs stays within the tyre's most force, and the car
// creeps less than a millimetre in ten seconds.
TEST_F(HDGroundTest, ParkedOnAGradeTheAnchorsHoldTheCar) {
  for (double slope : {0.1, 0.2}) {
    HDVehicle& car = BuildCar();
    const Vec3d settled = Park(car, slope, 1.0f);
    // The car lies on the grade.
    EXPECT_NEAR(car.GetChassis()->orientation.Column(1).z, -slope / std::sqrt(1.0 + slope * slope), 0.02) << slope;
    Vec3d anchors[4];
    for (int c = 0; c < 4; ++c) anchors[c] = car.GetWheel(c).anchor;
    double moved = 0.0, worstShare = 0.0, downhill = 0.0;
    for (int i = 0; i < 10 * 320; ++i) {
      car.Step(car.GetTime() + hdstep::kTick);
      downhill = 0.0;
      for (int c = 0; c < 4; ++c) {
        const HDWheel& w = car.GetWheel(c);
        moved = std::max(moved, Length(w.anchor - anchors[c]));
        ASSERT_GT(w.maxForce, 0.0) << slope << " wheel " << c;
        worstShare = std::max(worstShare, std::hypot(w.longitudinalForce, w.lateralForce) / w.maxForce);
        downhill += w.longitudinalForce;
      }
    }
    const double creep = Length(car.GetChassis()->position - settled);
    std::printf("grade %.0f %%: creep %.3f mm in 10 s, anchors moved %.2g m, force at most %.2f of the most\n",
                slope * 100.0, creep * 1000.0, moved, worstShare);
    EXPECT_LT(creep, 0.001) << slope;
    EXPECT_LT(moved, 1e-9) << slope;
    EXPECT_LE(worstShare, 1.0) << slope;
    // The tyres carry the car's weight along the grade.
    const double mass = demo_car_physics::kMass + 0.726 * car.GetFuel();
    const double along = mass * hdstep::kGravity * slope / std::sqrt(1.0 + slope * slope);
    EXPECT_NEAR(std::fabs(downhill), along, 0.02 * along) << slope;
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
