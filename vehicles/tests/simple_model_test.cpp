// The simplified car model's passes on the flat ground of the height tree: wheels in the air,
// cars settling at their ride heights, a car parked on a slope, gear changes, the wheel's
// spin angle and the driven wheels' slip ratio.
#include <cmath>
#include <numbers>

#include "vehicles/dynman.h"
#include "vehicles/tests/simple_car_fixture.h"

namespace {

// The floor's height in the body frame, as the set-up placed it.
float FloorBody(const Vehicle& car) {
  VehicleDescription d;
  VehicleSetup s;
  simple_car::LoadDemo(&d, &s);
  return car.GetGraphics().GetFloorHeight() - static_cast<float>(d.graphicalOffset[1]) + car.GetGraphicsOffset().y;
}

float RideHeight(int wheel) {
  VehicleDescription d;
  VehicleSetup s;
  simple_car::LoadDemo(&d, &s);
  return static_cast<float>(s.Wheel(wheel, VehicleSetup::kRideHeight).Value());
}

// Puts the car level with its floor `drop` above its set ride heights, at rest.
void Drop(Vehicle& car, float drop) {
  const float floor = FloorBody(car);
  const float ride = (RideHeight(0) + RideHeight(2)) * 0.5f;
  car.SetMotion(Vec3f(0.0f, ride - floor + drop, 0.0f), Mat3f(), Vec3f());
}

TEST_F(SimpleCarTest, WheelsInTheAirCarryNothingAndOnlyGravityAndAirAct) {
  Vehicle car;
  Build(car);
  car.SetMotion(Vec3f(0.0f, 5.0f, 0.0f), Mat3f(), Vec3f(0.0f, 0.0f, -30.0f));
  car.SetEngineSpeed(car.GetIdleSpeed());
  double t = 0.0;
  Run(car, 0.025, &t);
  for (int w = 0; w < Vehicle::kWheels; ++w) {
    EXPECT_EQ(car.GetWheel(w).normalForce, 0.0f) << w;
    EXPECT_EQ(car.GetWheel(w).force, Vec3f()) << w;
  }
  // Gravity, drag against the forward motion and the downforce only.
  const Vec3f a = car.GetAcceleration();
  const float v = car.GetBodyVelocity().z;
  const float drag = car.GetDragCoefficient(2) * v * v / car.GetMass();
  EXPECT_NEAR(a.x, 0.0f, 1e-4);
  EXPECT_NEAR(a.z, drag, 0.02f);
  EXPECT_NEAR(a.y, -9.81f - car.GetDownforceFactor() * v * v / car.GetMass(), 0.02f);

  // One wheel lifted clear of the ground carries nothing while the others stand.
  Vehicle tilted;
  Build(tilted);
  Drop(tilted, 0.0f);
  Mat3f roll;
  EulerAngles angles(0.0f, 0.0f, 0.12f);
  EulerToMatrix(angles, roll);
  tilted.SetMotion(tilted.GetPosition() + Vec3f(0.0f, 0.05f, 0.0f), roll, Vec3f());
  Run(tilted, 0.025, &t);
  int airborne = 0;
  for (int w = 0; w < Vehicle::kWheels; ++w) {
    if (tilted.GetWheel(w).penetration < -0.05f) {
      ++airborne;
      EXPECT_EQ(tilted.GetWheel(w).normalForce, 0.0f) << w;
      EXPECT_EQ(tilted.GetWheel(w).force, Vec3f()) << w;
    }
  }
  EXPECT_EQ(airborne, 2);
}

TEST_F(SimpleCarTest, TenDemoCarsDroppedSettleAtTheirRideHeightsCarryingTheirShares) {
  const float g = 9.81f;
  for (int i = 0; i < 10; ++i) {
    Vehicle car;
    Build(car);
    Drop(car, 0.05f);
    double t = 0.0;
    Run(car, 2.0, &t);
    const float floor = FloorBody(car);
    for (int w = 0; w < Vehicle::kWheels; ++w) {
      EXPECT_NEAR(FloorAbove(car, w, floor), RideHeight(w), 0.005f) << "car " << i << " wheel " << w;
    }
    float total = 0.0f;
    for (int w = 0; w < Vehicle::kWheels; ++w) total += car.GetWheel(w).normalForce * car.GetWheel(w).normal.y;
    EXPECT_NEAR(total, car.GetMass() * g, car.GetMass() * g * 0.02f) << i;
    for (int w = 0; w < Vehicle::kWheels; ++w) {
      EXPECT_NEAR(car.GetWheel(w).normalForce / total, car.GetWheel(w).staticShare, 0.03f) << "car " << i << " wheel " << w;
    }
    EXPECT_LT(Length(car.GetVelocity()), 0.01f);
  }
}

TEST_F(SimpleCarTest, ACarParkedOnASlopeWithTheBrakesReleasedDoesNotCreep) {
  Flat(0.1);  // 10 % uphill towards +z
  Vehicle car;
  Build(car);
  Drop(car, 0.0f);
  // Level the car on the slope's angle and lift it onto the surface.
  Mat3f pitch;
  EulerToMatrix(EulerAngles(std::atan(-0.1f), 0.0f, 0.0f), pitch);
  const Vec3f p = car.GetPosition();
  car.SetMotion(p, pitch, Vec3f());
  // The engine idles in neutral and the brakes are off.
  car.SetEngineSpeed(car.GetIdleSpeed());
  car.SetControls(0.0f, 0.0f, 0.0f);
  double t = 0.0;
  Run(car, 1.0, &t);
  float anchors[4][2];
  for (int w = 0; w < Vehicle::kWheels; ++w) {
    anchors[w][0] = car.GetWheel(w).anchorX;
    anchors[w][1] = car.GetWheel(w).anchorZ;
  }
  for (int tick = 0; tick < 400; ++tick) {
    Run(car, 0.025, &t);
    for (int w = 0; w < Vehicle::kWheels; ++w) {
      const SimpleWheel& wheel = car.GetWheel(w);
      ASSERT_EQ(wheel.anchorX, anchors[w][0]) << tick;
      ASSERT_EQ(wheel.anchorZ, anchors[w][1]) << tick;
      ASSERT_LT(std::hypot(wheel.contact.x - wheel.anchorX, wheel.contact.z - wheel.anchorZ), 0.075f) << tick << " " << w;
    }
  }
  EXPECT_EQ(car.GetBrake(), 0.0f);
}

// Parked, then driven off in first gear at full throttle, on the flat and facing up a grade,
// on the demo tyre and on a wet tyre's grip: the car stands still first, then climbs away.
// Its wheels at rest must not hold it once its driven wheels turn: the demo car carries about
// as much weight on its front wheels as on its rear ones, and held by their parking springs
// the front pair pinned it, its rear wheels spinning on the spot (0.0 m on the wet grip up
// 10 % and up 20 %).
TEST_F(SimpleCarTest, AParkedCarDrivesOffUnderThrottleOnTheFlatAndUpAGrade) {
  const struct {
    float grip;  // 0: the demo tyre's own
    float grade;
    float climbed;  // m in 2.5 s at least
  } cases[] = {{0.0f, 0.0f, 12.0f}, {0.0f, 0.1f, 10.0f}, {0.6f, 0.1f, 3.0f}, {0.71f, 0.2f, 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "grip " << c.grip << ", grade " << c.grade);
    Flat(-c.grade);  // uphill towards -z, the way the car faces
    Vehicle car;
    Build(car);
    if (c.grip > 0.0f) car.SetWheelValue(c.grip, -1);
    Drop(car, 0.0f);
    Mat3f pitch;
    EulerToMatrix(EulerAngles(std::atan(c.grade), 0.0f, 0.0f), pitch);
    car.SetMotion(car.GetPosition(), pitch, Vec3f());
    car.SetEngineSpeed(car.GetIdleSpeed());
    car.SetControls(0.0f, 0.0f, 0.0f);
    double t = 0.0;
    Run(car, 1.0, &t);
    const Vec3f parked = car.GetPosition();
    Run(car, 1.0, &t);
    EXPECT_LT(Length(car.GetPosition() - parked), 0.075f);
    car.ShiftGear(1);
    Run(car, 0.5, &t);
    ASSERT_EQ(car.GetGear(), 1);
    car.SetControls(1.0f, 0.0f, 0.0f);
    Run(car, 2.5, &t);  // within the 40 m of ground ahead
    EXPECT_GT(parked.z - car.GetPosition().z, c.climbed);
    EXPECT_GT(-car.GetVelocity().z, 0.5f * c.climbed);
  }
}

TEST_F(SimpleCarTest, GearChangesGoThroughNeutralWithTheRevMatchingThrottle) {
  Vehicle car;
  Build(car);
  Drop(car, 0.0f);
  car.SetEngineSpeed(car.GetIdleSpeed());
  double t = 0.0;
  Run(car, 0.5, &t);

  // From neutral into first: the target and the shift-done byte at once.
  car.ShiftGear(1);
  EXPECT_EQ(car.GetTargetGear(), 1);
  EXPECT_EQ(car.GetShiftDone(), 1);
  EXPECT_EQ(car.GetGear(), 0);
  Run(car, 0.5, &t);
  EXPECT_EQ(car.GetGear(), 1);

  // An upshift from 3 to 4 at speed: neutral, the throttle matching the revs of 4th, then 4th.
  car.ShiftGear(0);
  car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f(0.0f, 0.0f, -40.0f));
  for (int w = 0; w < Vehicle::kWheels; ++w) car.GetWheelRecord(w).spin = -40.0f / car.GetWheel(w).radius;
  car.SetEngineSpeed(600.0f);
  car.ShiftGear(3);
  Run(car, 1.0, &t);
  ASSERT_EQ(car.GetGear(), 3);
  car.SetControls(1.0f, 0.0f, 0.0f);
  car.ShiftGear(4);
  EXPECT_EQ(car.GetGear(), 0);
  EXPECT_EQ(car.GetTargetGear(), 4);
  const float shiftTime = car.GetUpshiftTime();
  ASSERT_GT(shiftTime, 0.05f);
  Run(car, 0.025, &t);
  EXPECT_EQ(car.GetGear(), 0);
  const float spin = (car.GetWheel(2).spin + car.GetWheel(3).spin) * 0.5f;
  const float target = spin * -car.GetGearRatio(4);
  EXPECT_NEAR(car.GetThrottle(), std::clamp((target - car.GetEngineSpeed()) * 0.01f + 0.5f, 0.0f, 1.0f), 0.06f);
  Run(car, shiftTime, &t);
  EXPECT_EQ(car.GetGear(), 4);

  // A downshift while braking above half the rev limit: neutral until its timer runs out,
  // and one gear event, at most one every 4.5 s.
  GetDynMan().SetClockSource(nullptr);
  car.SetControls(0.0f, 0.5f, 0.0f);
  car.SetEngineSpeed(car.GetRevLimit() * 0.8f);
  const long events = car.GetGearEventCount();
  car.ShiftGear(3);
  EXPECT_EQ(car.GetGear(), 0);
  EXPECT_EQ(car.GetGearEventCount(), events + 1);
  Run(car, car.GetDownshiftTime() * 0.5, &t);
  EXPECT_EQ(car.GetGear(), 0);
  Run(car, car.GetDownshiftTime(), &t);
  EXPECT_EQ(car.GetGear(), 3);
  car.SetEngineSpeed(car.GetRevLimit() * 0.8f);
  car.ShiftGear(2);
  EXPECT_EQ(car.GetGearEventCount(), events + 1);  // the same game time: no second event

  // A stuck gearbox changes nothing.
  car.SetGearboxStuck(1);
  const int gear = car.GetTargetGear();
  car.ShiftGear(4);
  EXPECT_EQ(car.GetTargetGear(), gear);
}

TEST_F(SimpleCarTest, ASpinAngleOfMoreThanEightTurnsIsTakenModuloATurn) {
  Vehicle car;
  Build(car);
  car.SetMotion(Vec3f(0.0f, 50.0f, 0.0f), Mat3f(), Vec3f());
  car.SetEngineSpeed(car.GetIdleSpeed());
  car.GetWheelRecord(0).spinAngle = 51.0f;
  double t = 0.0;
  Run(car, 0.025, &t);
  EXPECT_NEAR(car.GetWheel(0).spinAngle, std::fmod(51.0f, 2.0f * std::numbers::pi_v<float>), 1e-4);
}

// The driven (rear) wheels' surface speed against the car's speed along its nose (-z), each
// wheel spinning negative as it rolls forwards: the difference over the larger of the two.
TEST_F(SimpleCarTest, TheSlipRatioIsZeroRollingFreelyAndGrowsWithWheelspinOrLockedWheels) {
  Vehicle car;
  Build(car);
  const float r = car.GetWheel(2).radius;
  const struct {
    float speed;       // forwards, m/s
    float surface[2];  // the rear wheels' surface speeds, forwards, m/s
    float ratio;
  } cases[] = {
      {30.0f, {30.0f, 30.0f}, 0.0f},         // rolling
      {30.0f, {40.0f, 50.0f}, 1.0f / 3.0f},  // wheelspin: a surface of 45 m/s, 15 over the larger
      {30.0f, {15.0f, 15.0f}, 0.5f},         // braking
      {30.0f, {0.0f, 0.0f}, 1.0f},           // locked
      {-10.0f, {-10.0f, -10.0f}, 0.0f},      // rolling backwards
      {0.0f, {10.0f, 10.0f}, 1.0f},          // spinning on the spot
      {0.0f, {0.0f, 0.0f}, 0.0f},            // standing
  };
  for (const auto& c : cases) {
    car.SetMotion(Vec3f(0.0f, 50.0f, 0.0f), Mat3f(), Vec3f(0.0f, 0.0f, -c.speed));
    for (int w = 0; w < Vehicle::kWheels; ++w) car.GetWheelRecord(w).spin = -c.speed / r;
    car.GetWheelRecord(2).spin = -c.surface[0] / r;
    car.GetWheelRecord(3).spin = -c.surface[1] / r;
    EXPECT_NEAR(car.GetSlipRatio(), c.ratio, 1e-5f) << c.speed << " " << c.surface[0] << " " << c.surface[1];
  }
}

}  // namespace
