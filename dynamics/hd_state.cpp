// The full car model's state operations between ticks: the pit-road limiter switch, the
// brake-bias steps, a wheel bent by an impact, the wheel poses of the network state, the
// effects each wheel and the engine give off, and the telemetry sample.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "dynamics/body_math.h"
#include "dynamics/hat_tree.h"
#include "dynamics/hdvehicle.h"
#include "frontend/toolkit/options.h"
#include "player/plrfile.h"
#include "presentation/terrain_ini.h"
#include "shell/call_log.h"
#include "shell/dictionary.h"
#include "shell/message_log.h"
#include "shell/random.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

#ifdef __FAST_MATH__
#error "The full car model relies on IEEE arithmetic: build it without -ffast-math."
#endif

namespace {

constexpr int kSwitchSound = 41;
constexpr double kBendPerAmount = 0.08726646;         // rad (5 degrees) per unit of impact
constexpr double kMaxBend = 0.17453292519943295;      // rad (10 degrees)
constexpr double kBendRetires = 0.015;                // rad summed: out-reason 4
constexpr double kBendLeaves = 0.025;                 // rad summed: leave the session
constexpr int kSuspensionOut = 4;
constexpr double kSkidStart = 0.71, kSkidScale = 3.4482756069242506;
constexpr double kSmokeStart = 0.41, kSmokeScale = 1.6949152439635775;
constexpr double kGlowStart = 1023.16, kGlowScale = 0.004;  // K, per K
constexpr double kSparkSpeed = 5.0;
constexpr double kRadPerSecToRpm = 9.549296585513721;

float F(double v) { return static_cast<float>(v); }

}  // namespace

void HDVehicle::SetOutReason(int reason) {
  VehicleSlot* slot = GetBuiltFor();
  if (slot != nullptr && slot->GetStatus().outReason == 0) slot->GetStatus().outReason = reason;
}

void HDVehicle::RequestLeaveRealtime() {
  if (GetPlayerFile().drivingAids.noAIControl.Get()) return;
  ++leaveRealtimeRequests_;
  LogCall("Options::ScheduleLeaveRealtime", owner_ != nullptr ? owner_->OwnerId() : -1);
  GetOptions().ScheduleLeaveRealtime(false, -1.0f);
}

// --- Switches ------------------------------------------------------------------------------

void HDVehicle::SetSwitch(bool on, bool quiet) {
  const bool changed = switches_.limiter != on;
  switches_.limiter = on;
  counts_.lastSwitchQuiet = quiet;
  ++counts_.switchCalls;
  if (!changed || quiet || !IsBuilt() || power_.limiterFitted == 0) return;
  Random& random = GetSimulationRandom();
  const float u = random.DrawUniform();
  const float b = random.DrawBell();
  if (owner_ != nullptr) owner_->GetSounds().TriggerEvent(kSwitchSound, 2, 1.0f - 0.15f * u, 1.0f + 0.1f * b);
}

void HDVehicle::AdjustBrakeBias(int step) {
  counts_.lastBiasStep = step;
  ++counts_.biasCalls;
  if (!bias_.adjustable) return;
  GetMessageLog().Clear();
  if (step > 0) bias_.index = std::min(bias_.index + 1, bias_.count - 1);
  if (step < 0) bias_.index = std::max(bias_.index - 1, 0);
  rearBrakeBias_ = bias_.index * bias_.step + bias_.base;
  // The translation may fill the buffer by itself: the numbers are cut, never written past it.
  char label[512];
  GetDictionary().Translate("BRAKE BIAS", label, sizeof(label));
  std::ostringstream text;
  text << label << ' ' << std::fixed << std::setprecision(1) << std::setw(4) << 100.0 - 100.0 * rearBrakeBias_ << ':'
       << std::setw(4) << 100.0 * rearBrakeBias_;
  GetMessageLog().AddMessage(text.str().substr(0, sizeof(label) - 1).c_str(), 3, MessageLog::kLevelColour);
}

// --- Bent wheels ---------------------------------------------------------------------------

void HDVehicle::AlignWheelBearing(const HDWheel& w) {
  if (w.wheelBody == nullptr) return;
  const Vec3d axle = w.wheelBody->orientation.Column(0);
  for (int i = 0; i < model_.GetHingeCount(); ++i) {
    MultiBodyHinge* hinge = model_.GetHinge(i);
    if (hinge->posBody != w.wheelBody && hinge->negBody != w.wheelBody) continue;
    hinge->posBody->SetHingeAxis(*hinge->posAxis, axle);
    hinge->negBody->SetHingeAxis(*hinge->negAxis, axle);
    hinge->axis = axle;
  }
}

void HDVehicle::BendWheel(int wheel, double amount) {
  if (!IsBuilt() || wheel < 0 || wheel >= kWheels) return;
  const double b = amount * kBendPerAmount;
  if (!(b > 0.0) || !std::isfinite(b)) return;  // no impact, or none that can be measured
  HDWheel& w = wheels_[wheel];
  const double theta = M_PI * static_cast<double>(GetSimulationRandom().DrawUniform());
  const double side = wheel == 0 || wheel == 3 ? 1.0 : -1.0;
  w.bend[0] = std::clamp(w.bend[0] + side * std::sin(theta) * b, -kMaxBend, kMaxBend);
  w.bend[1] = std::clamp(w.bend[1] + std::cos(theta) * b, -kMaxBend, kMaxBend);
  w.bent = 1;
  // The bend turns the wheel's alignment about the car's length (as camber does) and about
  // the vertical (as toe does), from the unbent values.
  w.cornerRotation = {0.0, w.toe + w.bend[1], w.camber + w.bend[0]};
  w.useCornerRotation = 1;
  UpdateWheelBodies();
  AlignWheelBearing(w);
  w.damage += b;
  if (w.damage > kBendRetires) SetOutReason(kSuspensionOut);
  if (w.damage >= kBendLeaves) RequestLeaveRealtime();
}

// --- Read-outs -------------------------------------------------------------------------------

void HDVehicle::EmitWheelEffects(Effects* effects) {
  if (!IsBuilt() || effects == nullptr) return;
  // The jitter and the steam are only seen: they come from the presentation stream, so
  // running the effects pass never changes the race.
  Random& random = GetRandom();
  const int slotId = owner_ != nullptr ? owner_->OwnerId() : -1;
  for (int c = 0; c < kWheels; ++c) {
    const HDWheel& w = wheels_[c];
    WheelEffect& e = effects->wheels[c];
    const bool loaded = w.tyreLoad > 0.0;
    // The slide ratio is the tyre's grip fraction: 1 while the patch grips on the curve's
    // linear part, falling as it slides past the peak. Skids and smoke follow 1 - it.
    const double s = loaded ? 1.0 - w.slideRatio : 0.0;
    const float skid = s > kSkidStart ? F((s - kSkidStart) * kSkidScale) : 0.0f;
    const float smoke = s > kSmokeStart ? F((s - kSmokeStart) * kSmokeScale) : 0.0f;
    e.spray = loaded ? F(w.wetness) : 0.0f;
    e.skid[0] = e.skid[1] = e.spray > 0.0f ? 0.0f : skid;
    e.smoke[0] = e.smoke[1] = smoke;
    e.jitter = random.DrawUniform();
    e.brakeGlow = F(std::clamp((w.brakeTemp - kGlowStart) * kGlowScale, 0.0, 1.0));
    if (w.material != nullptr) LogCall("SpecialFX::EmitSurfaceReactions", slotId);
  }
  // The engine: failure smoke, oil and fire, and steam from boiling water; each level drops
  // while the engine is driven backwards by the wheels against a closed throttle.
  const Powertrain& p = power_;
  const bool boiling = p.water > p.waterLimit;
  if (p.effects[0] > 0.0 || p.effects[1] > 0.0 || p.effects[2] > 0.0 || boiling) {
    const double r = maxEngineSpeed_ > 0.0
                         ? std::clamp(-engineSpeed_ / maxEngineSpeed_ * controls_.throttle, -1.0, 0.0)
                         : 0.0;
    for (int i = 0; i < 3; ++i) effects->engine[i] = F(p.effects[i] > 0.0 ? p.effects[i] : r * p.effects[i]);
    if (boiling) {
      const double u = random.DrawUniform();
      const double steam = std::min((p.water - p.waterLimit) * 0.05, 0.3) * u - 0.2 * r;
      effects->engine[0] = std::max(effects->engine[0], F(steam));
    }
    LogCall("SpecialFX::EmitEngineReactions", slotId);
  } else {
    effects->engine[0] = effects->engine[1] = effects->engine[2] = 0.0f;
  }
  // Sparks from every corner below the surface of a sparking material at speed.
  if (owner_ == nullptr) return;
  for (int c = 0; c < kWheels; ++c) {
    const Corner& corner = corners_[c];
    if (!(corner.clearance < 0.0) || corner.polygon == nullptr || corner.polygon->material == nullptr ||
        !corner.polygon->material->sparks) {
      continue;
    }
    const Vec3d point = BodyToWorld(*chassis_, corner.local);
    const Vec3d v = chassis_->velocity + Cross(chassis_->angularVelocity, point - chassis_->position);
    if (!(Length(v) > kSparkSpeed)) continue;
    const Vec3d out = v * 0.5 + Vec3d{0.0, 3.0, 0.0};
    owner_->SetPendingWheelEffect(c, reaction_kind::kSpark, 10, Vec3f(F(out.x), F(out.y), F(out.z)));
  }
}

void HDVehicle::FillLoggerSample(float sample[kLoggerSampleValues]) const {
  std::fill(sample, sample + kLoggerSampleValues, 0.0f);
  if (!IsBuilt()) return;
  const PhysicsBody& chassis = *chassis_;
  int i = 0;
  sample[i++] = F(time_);
  sample[i++] = F(chassis.position.x);
  sample[i++] = F(chassis.position.y);
  sample[i++] = F(chassis.position.z);
  // The heading: the nose (the body's -z axis) in the world's horizontal plane, 0 along the
  // world's -z and growing toward +x.
  const Vec3d nose = chassis.orientation.Column(2) * -1.0;
  sample[i++] = F(std::atan2(nose.x, -nose.z));
  const Vec3d a = TransposedTimes(chassis.orientation, chassis.GetForce()) * chassis.inverseMass;
  sample[i++] = F(a.x);
  sample[i++] = F(a.y);
  sample[i++] = F(a.z);
  sample[i++] = F(engineSpeed_ * kRadPerSecToRpm);
  sample[i++] = F(drivetrainSpeed_ * kRadPerSecToRpm);
  sample[i++] = F(raw_.throttle);
  sample[i++] = F(controls_.throttle);
  sample[i++] = F(raw_.brake);
  sample[i++] = F(controls_.brake);
  sample[i++] = F(raw_.steering);
  sample[i++] = F(controls_.steering);
  // The clutch as engagement: 1 - the raw pedal, and 1 - the filtered pedal times that.
  sample[i++] = F(1.0 - raw_.clutch);
  sample[i++] = F((1.0 - controls_.clutch) * (1.0 - raw_.clutch));
  for (int c = 0; c < kWheels; ++c) {
    const HDWheel& w = wheels_[c];
    sample[i++] = F(w.spin);
    sample[i++] = F(w.suspension.travel);
    sample[i++] = F(std::max(0.0, corners_[c].clearance));
    // The tyre: the three tread temperatures, the pressure and the wear state.
    sample[i++] = F(w.treadTemps[0]);
    sample[i++] = F(w.treadTemps[1]);
    sample[i++] = F(w.treadTemps[2]);
    sample[i++] = F(w.pressure);
    sample[i++] = F(w.treadState);
    sample[i++] = F(w.tyreLoad);
  }
  sample[i++] = F(power_.gear);
  sample[i++] = F(power_.water);
  sample[i++] = F(power_.oil);
}
