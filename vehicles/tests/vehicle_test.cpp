// The Vehicle: the simplified model's passes by rotation rate, the clamped passes per
// tick, mass with fuel, Euler angles of an orientation, and what each control mode steps.
#include <cmath>
#include <numbers>

#include "dynamics/hdvehicle.h"
#include "engine/math/math_routines.h"
#include "shell/call_log.h"
#include "vehicles/tests/dynman_fixture.h"

namespace {

TEST_F(DynManTest, PassesPerTickAndPassLengthsFollowTheDescription) {
  const struct {
    int minPasses;
    float threshold;   // rad/s
    float turnRate;    // rad/s about the vertical
    int passes;        // run in one field tick
    double passLength; // s
  } cases[] = {
      {0, 0.0f, 0.0f, 1, 0.025},
      {100, 0.0f, 0.0f, 64, 1.0 / (64 * 40)},
      {2, 0.05f, 0.06f, 3, 1.0 / 120},
      {2, 0.05f, 0.04f, 2, 1.0 / 80},
  };
  // A race session: outside one a computer car waits in its garage without stepping.
  const int session = GetGame().GetSession();
  GetGame().SetSession(7);
  for (const auto& c : cases) {
    VehicleDescription::GetDefaults().aiMinPassesPerTick = c.minPasses;
    VehicleDescription::GetDefaults().aiRotationThreshold = c.threshold;
    Session({kModeSimplified});
    Vehicle& car = dyn().GetSlotById(0)->GetVehicle();
    EXPECT_EQ(car.GetPassesPerTick(), std::clamp(c.minPasses, 1, 64));
    car.SetAngularVelocity(Vec3f(0, c.turnRate, 0));
    const long before = car.GetPassCount();
    FrameAt(1.0 / 320);  // one field tick (counter 0)
    EXPECT_EQ(car.GetPassCount() - before, c.passes) << c.minPasses << " " << c.turnRate;
    EXPECT_NEAR(car.GetPassLength(), c.passLength, 1e-9);
    for (int w = 0; w < Vehicle::kWheels; ++w) EXPECT_EQ(car.GetWheel(w).passLength, car.GetPassLength());
    EXPECT_NEAR(car.GetPassLength() * c.passes, 0.025, 1e-7);  // the passes cover the tick
    dyn().Post();
  }
  GetGame().SetSession(session);
}

TEST(VehicleValues, MassWithFuelAndEulerAnglesOfOrientations) {
  EXPECT_FLOAT_EQ(MassWithFuel(1500.0f, 40.0f), 1529.04f);
  Vehicle car;
  car.SetEmptyMass(1500.0f);
  car.SetFuel(40.0f);
  EXPECT_FLOAT_EQ(car.GetMass(), 1529.04f);

  const float half = std::numbers::pi_v<float> / 2;
  const struct {
    EulerAngles angles;  // x pitch, y yaw, z roll
    EulerAngles expected;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{0.3f, -1.2f, 0.5f}, {0.3f, -1.2f, 0.5f}},
      {{-0.7f, 2.5f, -0.1f}, {-0.7f, 2.5f, -0.1f}},
      // Element (1,2) at magnitude 1: roll 0, the whole turn in the yaw.
      {{half, 0.4f, 0.3f}, {half, 0.1f, 0.0f}},
      {{-half, 0.4f, 0.0f}, {-half, 0.4f, 0.0f}},
  };
  for (const auto& c : cases) {
    Mat3f m;
    EulerToMatrix(c.angles, m);
    const EulerAngles a = OrientationToEuler(m);
    // The pose rule itself: pitch from element (1,2), yaw from (0,2) and (2,2), roll from
    // (1,0) and (1,1); at |(1,2)| = 1 yaw from (2,0) and (0,0).
    EXPECT_NEAR(a.x, -std::asin(std::clamp(m(1, 2), -1.0f, 1.0f)), 1e-6);
    EXPECT_NEAR(a.x, c.expected.x, 2e-3);
    EXPECT_NEAR(a.y, c.expected.y, 2e-3);
    EXPECT_NEAR(a.z, c.expected.z, 2e-3);
  }
}

TEST_F(DynManTest, ModesDecideWhatAStepMoves) {
  // Mode 1 integrates its velocity; modes 3 and -1 stay put; mode 2 follows its records.
  const struct {
    int mode;
    bool moves;
  } cases[] = {{kModeSimplified, true}, {kModeReplay, false}, {kModeUnused, false}, {kModeNetworked, false}};
  for (const auto& c : cases) {
    Session({kModeSimplified});
    Vehicle& car = dyn().GetSlotById(0)->GetVehicle();
    car.SetControlMode(c.mode, 0);
    car.SetVelocity(Vec3f(8, 0, 0));
    const Vec3f start = car.GetPosition();
    car.Step(0.025);
    EXPECT_EQ(car.GetPosition() != start, c.moves) << c.mode;
    if (c.moves) {
      EXPECT_NEAR(car.GetPosition().x - start.x, 0.2f, 1e-5);
    }
    dyn().Post();
  }
}

TEST_F(DynManTest, SetControlModeReturnsTheOldModeAndBuildUsesTheFullModelInMode0) {
  Vehicle& car = dyn().GetSlotById(0)->GetVehicle();
  EXPECT_EQ(car.SetControlMode(kModeFullModel, 0), kModeUnused);
  EXPECT_EQ(car.SetControlMode(kModeSimplified, 0), kModeFullModel);
  // The full model is built for slot 0; without car files the build is refused and the
  // model stays cleared (the harness builds it from the demo's files).
  GetCallLog().SetEnabled(true);
  GetCallLog().Clear();
  Session({kModeFullModel});
  int builds = 0;
  for (const CallLogEntry& e : GetCallLog().Entries()) builds += CallLog::Format(e) == "HDVehicle::Build(0)";
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(GetHDVehicle().GetBuiltFor(), nullptr);
  dyn().Post();
  EXPECT_EQ(GetHDVehicle().GetBuiltFor(), nullptr);
}

}  // namespace
