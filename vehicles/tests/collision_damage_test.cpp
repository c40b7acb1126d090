// Collision damage on the demo car with fixture damage values: the exemptions, the engine
// failure, the aero damage by the touch's place and its lift-loss steps, the wings, parts and
// wheels that come off, and the damage event's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "vehicles/contact_list.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/tests/track_car_fixture.h"

namespace {

int Calls(const char* name) {
  int n = 0;
  for (const CallLogEntry& e : GetCallLog().Entries()) n += std::strcmp(e.call, name) == 0 ? 1 : 0;
  return n;
}

class CollisionDamageTest : public DemoTrackCarTest {
 protected:
  void SetUp() override {
    DemoTrackCarTest::SetUp();
    owner_ = car().GetOwner();
    car().SetOwner(slot_);
    PlayerFile& p = GetPlayerFile();
    damage_ = p.game.damageMultiplier.Get();
    failures_ = p.mechanicalFailures.failureRate[0].Get();
    p.game.damageMultiplier.Set(100);
    p.mechanicalFailures.failureRate[0].Set(1);
    GetGame().SetSessionPhase(5);
    // Round numbers: s = |impulse| at 100 %, R = 0.5 + s / 10000 up to 2 m.
    DamageDescription& d = car().GetDamageValues();
    d = DamageDescription();
    d.radiusAdd = 0.5f;
    d.radiusMult = 1.0e-4f;
    d.radiusMax = 2.0f;
    d.engine = 50000.0f;
    d.aeroDiv = 1.0e-5f;
    d.aeroMin = 1000.0f;
    d.wheelBend = 20000.0f;
    d.wheelDetach = 40000.0f;
    d.wheelRandom = 0.0f;  // never off unless a case says so
    d.tireCutDull[0] = d.tireCutSharp[0] = 1.0e9f;
    GetSecondRaceEventQueue().Clear();
    GetDynObjectManager().ClearDetachedParts();
    car().SetFailureTime(0, 100.0f);
    GetCallLog().Clear();
    GetCallLog().SetEnabled(true);
  }
  void TearDown() override {
    GetCallLog().SetEnabled(false);
    GetCallLog().Clear();
    PlayerFile& p = GetPlayerFile();
    p.game.damageMultiplier.Set(damage_);
    p.mechanicalFailures.failureRate[0].Set(failures_);
    p.drivingAids.invulnerability.Set(false);
    GetGame().SetSessionPhase(0);
    GetSecondRaceEventQueue().Clear();
    // A test that made slot 0 the player's car leaves no player behind: the player is
    // exempt from failures and damage rules the later tests expect.
    GetDynMan().ResetSlots();
    car().SetControlMode(kModeSimplified, 0);
    car().SetOwner(owner_);
    DemoTrackCarTest::TearDown();
  }
  // An impulse of `size` straight back at a body point.
  void Hit(const Vec3f& point, float size) { car().ApplyCollisionDamage(point, Vec3f(0, 0, size), nullptr); }

  int damage_ = 0, failures_ = 0;
  VehicleSlot* owner_ = nullptr;
};

TEST_F(CollisionDamageTest, StrengthEngineAndAeroByTheTouch) {
  struct Case {
    const char* what;
    int damage;  // percent
    int failures;
    int mode;
    int phase;
    float z;  // body z of the touch
    float impulse;
    float liftLoss;
    bool event;
    float timer;
  } cases[] = {
      {"damage off: nothing breaks", 0, 1, kModeSimplified, 5, -2.0f, 90000.0f, 0.0f, false, 100.0f},
      {"below AeroMin", 100, 1, kModeSimplified, 5, -2.0f, 900.0f, 0.0f, false, 100.0f},
      {"a front touch", 100, 1, kModeSimplified, 5, -2.0f, 10000.0f, 0.1f * 0.225f, true, 100.0f},
      {"half damage halves the strength", 50, 1, kModeSimplified, 5, 1.0f, 10000.0f, 0.05f * 0.225f, true, 100.0f},
      {"above Engine the engine fails", 100, 1, kModeSimplified, 5, 1.0f, 60000.0f, 0.6f * 0.225f, true, 1.1754944e-38f},
      {"no failures: the engine runs", 100, 0, kModeSimplified, 5, 1.0f, 60000.0f, 0.6f * 0.225f, true, 100.0f},
      {"phase 1: computer cars exempt", 100, 1, kModeSimplified, 1, 1.0f, 60000.0f, 0.0f, false, 100.0f},
      {"phase 3: computer cars exempt", 100, 1, kModeSimplified, 3, 1.0f, 60000.0f, 0.0f, false, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    car().ResetCollisionDamage();
    car().SetFailureTime(0, 100.0f);
    GetPlayerFile().game.damageMultiplier.Set(c.damage);
    GetPlayerFile().mechanicalFailures.failureRate[0].Set(c.failures);
    GetGame().SetSessionPhase(c.phase);
    GetCallLog().Clear();
    const long events = car().GetDamageEventCount();
    Hit(Vec3f(0.0f, 0.3f, c.z), c.impulse);
    EXPECT_NEAR(car().GetLiftLoss(), c.liftLoss, 1e-6f);
    EXPECT_EQ(car().GetDamageEventCount() - events, c.event ? 1 : 0);
    EXPECT_EQ(Calls("PitStop::SetPitRequested"), c.event ? 1 : 0);
    EXPECT_EQ(car().GetFailureTime(0), c.timer);
  }
}

TEST_F(CollisionDamageTest, LiftLossStepsMoveTheWingToItsDamagedValue) {
  // The demo stock car's wings add nothing; a winged car's values.
  const float wing = 1.2f, body = 0.4f;
  car().SetWingValues(wing, body);
  // Each touch adds 0.1 x 0.225 lift loss. Past 0.15 every touch moves the wing half-way to
  // its damaged value; past 0.3 it has it; the loss stops at 0.45.
  struct Step {
    int touches;
    float liftLoss;
    float coefficient;
    int state;
  } steps[] = {
      {6, 0.135f, wing, 0},
      {1, 0.1575f, (wing + body) * 0.5f, 1},
      {1, 0.18f, (wing + 3.0f * body) * 0.25f, 1},
      {5, 0.2925f, body + (wing - body) / 128.0f, 1},
      {1, 0.315f, body, 1},
      {20, 0.45f, body, 1},
  };
  for (const Step& s : steps) {
    for (int i = 0; i < s.touches; ++i) car().AddFrontAeroDamage(0.1f * 1.0f);
    EXPECT_NEAR(car().GetLiftLoss(), s.liftLoss, 1e-5f);
    EXPECT_FLOAT_EQ(car().GetWingCoefficient(), s.coefficient);
    EXPECT_FLOAT_EQ(car().GetDownforceCoefficient(), s.coefficient * (1.0f - car().GetLiftLoss()));
    EXPECT_EQ(car().GetDamageState(), s.state);
  }
}

TEST_F(CollisionDamageTest, PartsAndWheelsComeOffNearTheTouch) {
  DamageDescription& d = car().GetDamageValues();
  // Part 0 at the front with detach 0 and random 1: off at the first touch in reach.
  // Part 1 beside it with random 0: never off.
  d.parts[0].random = 1.0f;
  d.parts[0].pos[2] = -2.0f;
  d.parts[1].random = 0.0f;
  d.parts[1].pos[2] = -2.0f;
  d.frontWing.random = 1.0f;
  d.frontWing.detach = 1.0e9f;  // too strong to come off
  d.frontWing.pos[2] = -2.2f;
  Hit(Vec3f(0.0f, 0.0f, -5.0f), 100.0f);  // out of reach (R = 0.51)
  EXPECT_FALSE(car().IsPartOff(Vehicle::kPartFirstDebris));
  Hit(Vec3f(0.0f, 0.0f, -2.2f), 100.0f);
  EXPECT_TRUE(car().IsPartOff(Vehicle::kPartFirstDebris));
  EXPECT_FALSE(car().IsPartOff(Vehicle::kPartFirstDebris + 1));
  EXPECT_FALSE(car().IsPartOff(Vehicle::kPartFrontWing));
  const auto& thrown = GetDynObjectManager().GetDetachedParts();
  ASSERT_EQ(thrown.size(), 1u);
  EXPECT_EQ(thrown[0].kind, 5);
  EXPECT_EQ(thrown[0].part, 0);
  EXPECT_EQ(thrown[0].slot, car().OwnerId());
  EXPECT_GE(thrown[0].state.velocity.y, 3.0f);
  EXPECT_LE(thrown[0].state.velocity.y, 7.0f);
  EXPECT_EQ(Calls("Commentary::OnVehicleEvent"), 1);

  // A wheel: the rear left is driven (rear drive), the front left is not.
  d.wheelRandom = 1.0f;
  for (int w : {0, 2}) {
    SCOPED_TRACE(w);
    car().ResetCollisionDamage();
    slot_->GetStatus().outReason = 0;
    car().SetFailureTime(0, 100.0f);
    Hit(car().GetWheel(w).attachment, 45000.0f);
    EXPECT_TRUE(car().IsPartOff(w));
    EXPECT_EQ(slot_->GetStatus().outReason, 6);
    EXPECT_EQ(car().GetDamageState(), 2);
    EXPECT_EQ(car().GetFailureTime(0), w == 2 ? 1.1754944e-38f : 100.0f);
  }
  slot_->GetStatus().outReason = 0;
}

TEST_F(CollisionDamageTest, AWheelHitBelowItsDetachValueBendsTheFullModelsWheel) {
  car().SetControlMode(kModeFullModel, 0);
  car().ResetCollisionDamage();
  Hit(car().GetWheel(0).attachment, 30000.0f);  // e = 30000: half-way from bend to detach
  EXPECT_FALSE(car().IsPartOff(0));
  EXPECT_NEAR(car().GetWheelBend(0), 0.5f, 1e-4f);
  // Above Engine the full model's engine life ends.
  car().SetFullModelEngineLife(1000.0);
  Hit(Vec3f(0, 0, 3.0f), 60000.0f);
  EXPECT_EQ(car().GetFullModelEngineLife(), 2.2250738585072014e-308);
}

// The player's car, handed to the computer for a while, keeps the player's aid.
TEST_F(CollisionDamageTest, TheInvulnerablePlayerTakesNoDamage) {
  GetDynMan().SetPlayerVehicleBySlot(0);
  const uint32_t reasons = car().GetAutoControlReasons();
  car().SetAutoControlReasons(Vehicle::kAutoControlRaceControl);
  GetPlayerFile().drivingAids.invulnerability.Set(true);
  Hit(Vec3f(0, 0, -2.0f), 60000.0f);
  EXPECT_EQ(car().GetLiftLoss(), 0.0f);
  EXPECT_EQ(car().GetFailureTime(0), 100.0f);
  car().SetAutoControlReasons(reasons);
}

// The player's slot that the computer drives with no hand-over is no player's car: the aid
// does not protect it.
TEST_F(CollisionDamageTest, TheAidDoesNotProtectThePlayersSlotNoPlayerDrives) {
  GetDynMan().SetPlayerVehicleBySlot(0);
  ASSERT_TRUE(slot_->IsPlayer());
  const uint32_t reasons = car().GetAutoControlReasons();
  car().SetAutoControlReasons(0);
  GetPlayerFile().drivingAids.invulnerability.Set(true);
  const float before = car().GetLiftLoss();
  Hit(Vec3f(0, 0, -2.0f), 60000.0f);
  EXPECT_GT(car().GetLiftLoss(), before);
  car().SetAutoControlReasons(reasons);
}

TEST_F(CollisionDamageTest, TheDamageEventsBytes) {
  // s = 10000, R = 1.5, a = 0.1 at (0.4, 0.3, -1.4).
  Hit(Vec3f(0.4f, 0.3f, -1.4f), 10000.0f);
  EventQueue& q = GetSecondRaceEventQueue();
  ASSERT_EQ(q.GetCount(), 1);
  const EventRecord& e = q.GetSlot(q.GetFirstIndex());
  EXPECT_EQ(e.GetClass(), 2);
  EXPECT_EQ(e.GetType(), 7);
  EXPECT_EQ(e.GetSize(), 10);
  EXPECT_EQ(e.GetSubIndex(), 0);
  // 0.2, 0.2, -0.4, 2.25 (clamped), 10000 (clamped), 0.1 as x 127.
  const int8_t golden[6] = {25, 25, -51, 127, 127, 13};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<int8_t>(e.GetU8(i)), golden[i]) << i;
  EXPECT_EQ(e.GetF32(6), static_cast<float>(car().GetLastStepTime()));
}

}  // namespace
