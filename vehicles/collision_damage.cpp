// Collision damage of a car: each contact impulse fails the engine, damages the aero, and
// throws off wings, parts and wheels near the touch (docs/collision-damage.md).
#include <algorithm>
#include <cmath>

#include "dynamics/hdvehicle.h"
#include "frontend/toolkit/options.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/random.h"
#include "net/netcomm.h"
#include "vehicles/contact_list.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The damage event: class 2, type 7, six signed bytes and the time.
constexpr int kDamageEventType = 7;
constexpr int kDamageEventSize = 10;
// A contact behind this body z (forward is -z) damages the front.
constexpr float kFrontContactZ = -1.0f;
// Lift-loss steps above the base: some damage, the wing half-way, the wing gone.
constexpr float kLiftLossPerAmount = 0.225f;
constexpr float kLiftLossHalf = 0.15f, kLiftLossFull = 0.3f, kLiftLossMax = 0.45f;
// The sentinels of an engine failure due at once.
constexpr float kFailNowTimer = 1.1754944e-38f;
constexpr double kFailNowLife = 2.2250738585072014e-308;
// Session phases in which computer cars take no damage (the formation and the line-up).
constexpr int kNoDamagePhaseA = 1, kNoDamagePhaseB = 3;
constexpr int kOutReasonLostWheel = 6;

float SignedDraw(Random& r) { return r.NextUniform() * 2.0f - 1.0f; }

// Three signed draws as a vector, taken in a fixed order (z, then y, then x): drawn inside one
// constructor call the order would be the compiler's choice, and one seed would give another
// race with another compiler.
Vec3f SignedDraws(Random& r) {
  const float z = SignedDraw(r);
  const float y = SignedDraw(r);
  const float x = SignedDraw(r);
  return Vec3f(x, y, z);
}

int8_t DamageByte(float value) {
  const float scaled = std::round(value * 127.0f);
  if (!(scaled > -127.0f)) return -127;  // also NaN
  return static_cast<int8_t>(std::min(scaled, 127.0f));
}

LoosePartParams ParamsOf(const float massInertia[4], const float collParams[3]) {
  LoosePartParams p;
  if (massInertia[0] > 0.0f) {
    p.mass = massInertia[0];
    p.inertia = Vec3f(massInertia[1], massInertia[2], massInertia[3]);
  }
  if (collParams[0] > 0.0f) {
    p.k = collParams[0];
    p.c = collParams[1];
    p.mu = collParams[2];
  }
  return p;
}

bool IsDrivenWheel(int layout, int wheel) {
  if (layout == 1) return true;
  return layout == 2 ? wheel < 2 : wheel >= 2;
}

}  // namespace

void Vehicle::ResetCollisionDamage() {
  for (uint8_t& off : partOff_) off = 0;
  for (uint8_t& w : wheelDetached_) w = 0;
  rearWingAttached_ = true;
  liftLoss_ = liftLossBase_;
  wingCoefficient_ = downforce_[1];
  damageState_ = 0;
}

void Vehicle::ApplyCollisionDamage(const Vec3f& point, const Vec3f& impulse, const ContactRecord* contact) {
  PlayerFile& profile = GetPlayerFile();
  // The player's aids protect the car a player drives, not the player's slot of a field of
  // computer cars.
  const bool isPlayer = owner_ != nullptr && owner_->IsDrivenByPlayer();
  // 1. The exemptions.
  if (isPlayer) {
    if (profile.drivingAids.invulnerability.Get()) return;
    if (pitLane_ != 0 && profile.drivingAids.autopit.Get()) return;
  } else if (controlMode_ == kModeSimplified) {
    const int phase = GetGame().GetSessionPhase();
    if (phase == kNoDamagePhaseA || phase == kNoDamagePhaseB) return;
  }
  const DamageDescription& d = damageValues_;
  // 2. Strength and radius.
  const float size = Length(impulse);
  const float s = static_cast<float>(profile.game.damageMultiplier.Get()) * size * 0.01f;
  const float radius = std::min(d.radiusAdd + d.radiusMult * s, d.radiusMax);
  const float radiusSq = radius * radius;
  // 3. The engine.
  if (s > d.engine) FailEngine();
  // 4. Aero damage, only with damage on: with the option at 0 a touch breaks nothing.
  if (size > d.aeroMin && s > 0.0f) {
    const float a = std::min(s * d.aeroDiv, 1.0f);
    if (point.z < kFrontContactZ)
      AddFrontAeroDamage(a);
    else
      AddRearAeroDamage(a);
    QueueDamageEvent(point, radiusSq, s, a);
    LogCall("PitStop::SetPitRequested", OwnerId());
  }
  if (!(radiusSq > 0.0f) || !(s > 0.0f)) return;
  Random& random = GetSimulationRandom();
  const Mat3f& m = orientation_;
  // 5. Wings and parts near the touch.
  for (int n = kPartFrontWing; n < kPartNumbers; ++n) {
    if (partOff_[n] != 0) continue;
    const bool wing = n < kPartFirstDebris;
    const DamageDescription::Detachable& part =
        n == kPartFrontWing ? d.frontWing : n == kPartRearWing ? d.rearWing : d.parts[n - kPartFirstDebris];
    const Vec3f p(part.pos[0], part.pos[1], part.pos[2]);
    const Vec3f off = p - point;
    const float d2 = wing ? off.y * off.y + off.z * off.z : Dot(off, off);
    if (!(d2 < radiusSq)) continue;
    if (!((1.0f - d2 / radiusSq) * s > part.detach)) continue;
    if (!(random.NextUniform() < part.random)) continue;
    DetachPart(n);
    DynObjectState state;
    state.time = static_cast<float>(lastStepTime_);
    state.position = position_ + correctionAhead_ + m * p;
    state.position += SignedDraws(random) * 0.2f;
    state.angles = Vec3f(Euler().x, Euler().y, Euler().z);
    state.velocity = SignedDraws(random) * 2.0f + Vec3f(0.0f, 5.0f, 0.0f);
    if (!wing) state.velocity += velocity_ * 0.3f;
    GetDynObjectManager().DetachCarPart(wing ? 4 : 5, ParamsOf(part.massInertia, part.collParams), OwnerId(),
                                        wing ? n - kPartFrontWing : n - kPartFirstDebris, state);
  }
  // 6. Wheels: bent, lost, or a cut tyre.
  const bool sharp = contact != nullptr && (contact->kind == 4 || contact->kind == 5);
  const float* cut = sharp ? d.tireCutSharp : d.tireCutDull;
  for (int w = 0; w < kWheels; ++w) {
    if (wheelDetached_[w] != 0) continue;
    const Vec3f off = wheels_[w].attachment - point;
    const float e = (1.0f - Dot(off, off) / radiusSq) * s;
    if (e > d.wheelBend) {
      if (e <= d.wheelDetach || !(random.NextUniform() < d.wheelRandom)) {
        if (controlMode_ == kModeFullModel && d.wheelDetach > d.wheelBend) {
          const float bend = std::min((e - d.wheelBend) / (d.wheelDetach - d.wheelBend), 1.0f);
          lastWheelBend_[w] = bend;
          LogCall("HDVehicle::BendWheel", w);
          HDVehicle& model = GetHDVehicle();
          if (model.GetOwner() == this) model.BendWheel(w, bend);
        }
      } else {
        DetachPart(w);
        DynObjectState state;
        state.time = static_cast<float>(lastStepTime_);
        state.position = position_ + correctionAhead_ + m * wheels_[w].attachment;
        state.angles = Vec3f(Euler().x, Euler().y, Euler().z);
        state.velocity = SignedDraws(random) * 2.0f + Vec3f(0.0f, 5.0f, 0.0f);
        GetDynObjectManager().DetachCarPart(3, ParamsOf(d.wheels[w].massInertia, d.wheels[w].collParams), OwnerId(),
                                            w, state);
        if (IsDrivenWheel(driveLayout_, w)) FailEngine();
        if (controlMode_ == kModeFullModel && !GetNetComm().IsNetworkGame()) {
          LogCall("Options::ScheduleLeaveRealtime", -1);
          GetOptions().ScheduleLeaveRealtime(false, -1.0f);
        }
      }
    }
    if (e > cut[0] && random.NextUniform() < cut[1] && controlMode_ == kModeFullModel) {
      TireThermal::Fail(GetHDVehicle().GetWheel(w));
      LogCall("TireThermal::Fail", w);
    }
  }
}

void Vehicle::QueueDamageEvent(const Vec3f& point, float radiusSq, float strength, float aero) {
  EventRecord& e = GetSecondRaceEventQueue().Append();
  const float time = static_cast<float>(lastStepTime_);
  e.SetHeader(EventRecord::kClassAppearance, kDamageEventType, kDamageEventSize, OwnerId() < 0 ? 0 : OwnerId(),
              time, 0);
  const float values[6] = {point.x * 0.5f, point.y * 0.6666667f, point.z * 0.2857143f, radiusSq, strength, aero};
  for (int i = 0; i < 6; ++i) e.SetU8(i, static_cast<uint8_t>(DamageByte(values[i])));
  e.SetF32(6, time);
  ++damageEvents_;
}

void Vehicle::DetachPart(int part) {
  if (part < 0 || part >= kPartNumbers) return;
  partOff_[part] = 1;
  graphics_.SetPartDetached(part, true);
  if (part < kWheels) {
    wheelDetached_[part] = 1;
    if (owner_ != nullptr) {
      VehicleStatus& status = owner_->GetStatus();
      if (status.outReason == 0) status.outReason = kOutReasonLostWheel;
    }
    damageState_ = 2;
    if (controlMode_ == kModeFullModel) GetHDVehicle().DetachWheel(part);
  } else if (part == kPartFrontWing || part == kPartRearWing) {
    if (part == kPartRearWing) rearWingAttached_ = false;
    LogCall("PitStop::SetPitRequested", OwnerId());
    if (damageState_ == 0) damageState_ = 1;
    wingCoefficient_ = bodyLift_;
    RefreshAero();
  }
  LogCall("Commentary::OnVehicleEvent", part);
}

void Vehicle::AddFrontAeroDamage(float amount) {
  AddAeroDamage(amount);
  if (controlMode_ == kModeFullModel) GetHDVehicle().AddAeroDamageA(amount);
}

void Vehicle::AddRearAeroDamage(float amount) {
  AddAeroDamage(amount);
  if (controlMode_ == kModeFullModel) GetHDVehicle().AddAeroDamageB(amount);
}

void Vehicle::AddAeroDamage(float amount) {
  liftLoss_ = std::min(liftLoss_ + amount * kLiftLossPerAmount, liftLossBase_ + kLiftLossMax);
  if (liftLoss_ > liftLossBase_ + kLiftLossHalf) {
    if (damageState_ == 0) damageState_ = 1;
    const float half = (wingCoefficient_ + bodyLift_) * 0.5f;
    if (half < wingCoefficient_) wingCoefficient_ = half;
  }
  if (liftLoss_ > liftLossBase_ + kLiftLossFull) wingCoefficient_ = bodyLift_;
  RefreshAero();
}

void Vehicle::RefreshAero() {
  downforce_[0] = wingCoefficient_ * (1.0f - liftLoss_);
  RefreshPlanningTables(0);
}

void Vehicle::FailEngine() {
  if (GetMechanicalFailureOption() == 0) return;
  if (controlMode_ == kModeFullModel) {
    if (engineLife_ > kFailNowLife) engineLife_ = kFailNowLife;
    LogCall("HDVehicle::FailEngine", OwnerId());
    // The full model driving this car wears its engine out on its next tick.
    HDVehicle& model = GetHDVehicle();
    if (model.GetOwner() == this) model.BlowEngine();
  } else if (failureTimes_[0] > 0.0f) {
    failureTimes_[0] = kFailNowTimer;
  }
}

int Vehicle::GetMechanicalFailureOption() {
  // Column 0 of the per-mode options holds the game mode being played.
  return GetPlayerFile().mechanicalFailures.failureRate[0].Get();
}
