// Control modes, the engine and state operations, and the recovery pass of a light car on
// the demo track: the hand-over's calls by mode and phase, the engine start with seeded
// tables, hold, jacks and state samples, the body repair, a car on its roof and a car that
// left the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/math/math_routines.h"
#include "player/plrfile.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/random.h"
#include "vehicles/tests/track_car_fixture.h"

namespace {

int Calls(const char* name) {
  int n = 0;
  for (const CallLogEntry& e : GetCallLog().Entries()) n += std::strcmp(e.call, name) == 0 ? 1 : 0;
  return n;
}

class VehicleControlTest : public DemoTrackCarTest {
 protected:
  void SetUp() override {
    DemoTrackCarTest::SetUp();
    owner_ = car().GetOwner();
    car().SetOwner(slot_);
    phase_ = GetGame().GetPhase();
    GetCallLog().Clear();
    GetCallLog().SetEnabled(true);
  }
  void TearDown() override {
    GetCallLog().SetEnabled(false);
    GetCallLog().Clear();
    GetGame().SetPhase(phase_);
    car().SetControlMode(kModeSimplified, 0);
    car().SetOwner(owner_);
    DemoTrackCarTest::TearDown();
  }
  VehicleSlot* owner_ = nullptr;
  int phase_ = 0;
};

TEST_F(VehicleControlTest, ModeChangesHandTheCarOverOnlyInTheFrameLoop) {
  struct Case {
    const char* what;
    int from, to, inSession, phase;
    int handedToFullModel, leftFullModel;
  };
  const Case cases[] = {
      // The model here is built for no car: it is left where it is (a harness race hands a
      // car its own model).
      {"1 to 0 in the frame loop, the model not the car's", kModeSimplified, kModeFullModel, 1, kPhaseFrame, 0, 0},
      {"1 to 0 outside the session", kModeSimplified, kModeFullModel, 0, kPhaseFrame, 0, 0},
      {"1 to 0 before the frame loop", kModeSimplified, kModeFullModel, 1, kPhaseInit, 0, 0},
      {"0 to 0", kModeFullModel, kModeFullModel, 1, kPhaseFrame, 0, 0},
      {"0 to 1", kModeFullModel, kModeSimplified, 1, kPhaseFrame, 0, 1},
      {"0 to 2", kModeFullModel, kModeNetworked, 0, kPhaseInit, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetGame().SetPhase(kPhaseInit);
    car().SetControlMode(c.from, 0);
    GetCallLog().Clear();
    GetGame().SetPhase(c.phase);
    slot_->lines.lineState = 3;
    slot_->pit.serviceBegun = true;
    EXPECT_EQ(car().SetControlMode(c.to, c.inSession), c.from);
    EXPECT_EQ(car().GetControlMode(), c.to);
    EXPECT_EQ(Calls("HDVehicle::SetVelocity"), c.handedToFullModel);
    EXPECT_EQ(Calls("HDVehicle::Teleport"), c.handedToFullModel);
    EXPECT_EQ(Calls("Driver::SetCurrentLine"), c.leftFullModel);
    EXPECT_EQ(Calls("Driver::ClearPitState"), c.leftFullModel);
    // Leaving the full model, the driver is on line 18 and its pit state is cleared.
    EXPECT_EQ(slot_->lines.lineState, c.leftFullModel ? 18 : 3);
    EXPECT_EQ(slot_->pit.serviceBegun, c.leftFullModel == 0);
  }
  slot_->pit.serviceBegun = false;
}

TEST_F(VehicleControlTest, EngineStartStateSamplesHoldAndJacks) {
  // Starting: the shown speed is the idle centre jittered by the signed table's next entry.
  Random& random = GetSimulationRandom();
  const float signedDraw = random.GetSigned(static_cast<int>(random.GetIndex() % 256));
  car().ResetEngineSpeed(false);
  EXPECT_FLOAT_EQ(car().GetShownEngineSpeed(), signedDraw * car().GetIdleSpread() + car().GetIdleSpeed());
  // Keep running: a speed below idle comes up to idle, and nothing is drawn.
  const uint32_t index = random.GetIndex();
  car().SetEngineSpeed(1.0f);
  car().ResetEngineSpeed(true);
  EXPECT_EQ(car().GetEngineSpeed(), car().GetIdleSpeed());
  EXPECT_EQ(random.GetIndex(), index);
  // A replayed car never jitters.
  car().SetControlMode(kModeReplay, 0);
  car().SetShownEngineSpeed(-1.0f);
  car().ResetEngineSpeed(false);
  EXPECT_EQ(car().GetShownEngineSpeed(), -1.0f);
  car().SetControlMode(kModeSimplified, 0);
  // The engine's state from a sample: fuel as a fraction of the tank.
  car().SetEngineState(500.0f, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(car().GetFuel(), 0.25f * car().GetTankCapacity());
  EXPECT_EQ(car().GetEngineSpeed(), 500.0f);
  // A state sample: the body velocity through the transposed orientation.
  Mat3f m;
  EulerAngles angles(0.0f, 1.5707964f, 0.0f);
  EulerToMatrix(angles, m);
  car().SetState(At(5, 0.0f), angles, m, Vec3f(10.0f, 0.0f, 0.0f), Vec3f(), Vec3f(), 3);
  const Vec3f body = car().GetBodyVelocity();
  EXPECT_NEAR(Length(body), 10.0f, 1e-4f);
  EXPECT_NEAR(Length(m * body - Vec3f(10.0f, 0.0f, 0.0f)), 0.0f, 1e-4f);
  EXPECT_EQ(car().GetGear(), 3);
  // Hold stops the light car; releasing leaves it; the jacks lift its wheels.
  car().SetHold(true);
  EXPECT_EQ(Length(car().GetVelocity()), 0.0f);
  Put(At(5, 0.0f), Vec3f(0.0f, 0.0f, 3.0f));
  car().SetHold(false);
  EXPECT_EQ(car().GetVelocity().z, 3.0f);
  car().SetWheelLift(0.1f, 0.2f, 0.0f, 0.0f);
  EXPECT_EQ(car().GetWheelLift(1), 0.2f);
  // Stopping the light car's engine.
  car().StopEngine();
  EXPECT_EQ(car().GetEngineSpeed(), 0.0f);
}

TEST_F(VehicleControlTest, RepairBringsTheWingsBackButNotALostRearWing) {
  car().SetWingValues(2.0f, 1.0f);
  car().AddAeroDamage(1.0e9f);
  EXPECT_GT(car().GetAeroDamage(), 0.0f);
  const float loss = car().GetLiftLoss();
  car().RepairBodyDamage();
  EXPECT_FLOAT_EQ(car().GetLiftLoss(), loss * 0.5f);
  EXPECT_FLOAT_EQ(car().GetWingCoefficient(), 2.0f);
  EXPECT_EQ(car().GetDamageState(), 0);
  EXPECT_FALSE(car().GetGraphics().IsPartDetached(Vehicle::kPartRearWing));
  car().DetachPart(Vehicle::kPartRearWing);
  car().RepairBodyDamage();
  EXPECT_FLOAT_EQ(car().GetWingCoefficient(), 1.0f);
  car().SetWingValues(2.0f, 1.0f);
}

TEST_F(VehicleControlTest, ACarOnItsRoofIsStoodUpAndACarInTheAirGoesBack) {
  GetPlayerFile().game.crashRecovery.Set(true);
  slot_->SetPhysicsActive(true);
  // On its roof at walking pace: stood up after 5 s where it lies, with its heading.
  Mat3f roof;
  EulerToMatrix(EulerAngles(0.0f, 0.7f, 3.1415927f), roof);
  car().SetMotion(At(10, 0.0f), roof, Vec3f(1.0f, 0.0f, 0.0f));
  Vec3f reference;
  car().LocalToWorld(&reference, nullptr);
  // Its roof on the ground holds it there (no wheel in the air).
  for (int w = 0; w < 4; ++w) car().GetWheelRecord(w).grounded = 1;
  int passes = 0;
  while (car().GetOrientation()(1, 1) < 0.7f && passes < 100) {
    car().UpdateRecovery(0.125);
    ++passes;
  }
  EXPECT_EQ(passes, 41);  // more than 5 s
  EXPECT_NEAR(car().GetOrientation()(1, 1), 1.0f, 1e-5f);
  EXPECT_EQ(Length(car().GetVelocity()), 0.0f);
  Vec3f after;
  car().LocalToWorld(&after, nullptr);
  EXPECT_LT(Length(after - reference), 1e-3f);
  // Standing on its wheels it remembers where; all wheels off after a pass in the air: back.
  car().UpdateRecovery(0.125);
  const Vec3f held = car().GetPosition();
  EXPECT_EQ(Length(car().GetLastHeldPosition() - held), 0.0f);
  Put(held + Vec3f(0.0f, 3.0f, 5.0f), Vec3f(0.0f, 5.0f, 0.0f));
  for (int w = 0; w < 4; ++w) car().GetWheelRecord(w).grounded = 0;
  car().UpdateRecovery(0.125);  // airborne now
  EXPECT_EQ(car().IsAirborne(), 1);
  car().UpdateRecovery(0.125);  // still: back where it stood
  EXPECT_LT(Length(car().GetPosition() - held), 1e-3f);
  EXPECT_EQ(Length(car().GetVelocity()), 0.0f);
  // Two wheels off after a pass in the air: pulled back towards it by a kind-10 contact.
  ASSERT_EQ(car().IsAirborne(), 1);
  Put(held + Vec3f(0.0f, 0.0f, 5.0f), Vec3f(0.0f, 0.0f, 4.0f));
  car().GetWheelRecord(0).grounded = car().GetWheelRecord(1).grounded = 1;
  const Vec3f before = car().GetPosition();
  car().UpdateRecovery(0.125);
  EXPECT_LT(Length(car().GetPosition() - held), Length(before - held));
  EXPECT_LT(car().GetVelocity().z, 0.1f);  // no longer moving away (4 m/s before)
}

}  // namespace
