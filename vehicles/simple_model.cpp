// The simplified car model of the cars not driven on this machine: one rigid body on four
// wheel contacts, run in passes of single-precision stages (gear and drivetrain, body forces,
// engine and brakes, wheels and tyres, integration), and the tyre, gear and performance
// operations that change its values (docs/simplified-car-model.md).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "dynamics/hat_tree.h"
#include "dynamics/tire_manager.h"
#include "engine/math/math_routines.h"
#include "presentation/specialfx.h"
#include "shell/call_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"

namespace {

constexpr float kGravity = 9.81f;
constexpr float kSteepContact = 0.985f;  // body-frame up component of a steep ground normal
constexpr float kParkRadiusSquared = 0.005625f;  // 0.075 m
constexpr float kParkStiffness = 111000.0f;
constexpr float kParkDamping = 7600.0f;
constexpr float kSupportReach = 0.05f;  // the support fades out this far above the ground
constexpr float kTurn = 6.2831855f;
constexpr float kSpinAngleLimit = 50.265484f;  // 8 turns
constexpr float kGroundReach = 1.0f;  // how far above a wheel centre a surface still counts
constexpr double kGearEventInterval = 4.5;  // s of game time
// The wet look of a wheel: compound code 5.
constexpr int kWetCompoundCode = 5;

// In line: every grounded wheel normalises its contact frame on every pass.
[[gnu::always_inline]] inline Vec3f SafeNormalized(const Vec3f& v, const Vec3f& fallback) {
  const float len = Length(v);
  return len > 0.0f ? v / len : fallback;
}

}  // namespace

// Compound codes of the tyre compound names (exact comparison); 1 for any other name.
int TireCompoundFromName(const char* name) {
  static const struct {
    const char* name;
    int code;
  } kCodes[] = {{"Hard Compound", 2}, {"Soft Compound", 3}, {"Intermediate Compound", 4}, {"Wet Compound", 5},
                {"Wet", 5},           {"Monsoon Compound", 6}, {"Dry Compound", 7},      {"Dry", 7}};
  if (name == nullptr) return 1;
  for (const auto& c : kCodes) {
    if (std::strcmp(name, c.name) == 0) return c.code;
  }
  return 1;
}

float Vehicle::DrivenWheelSpin() const {
  switch (driveLayout_) {
    case VehicleDescription::kFourDrive:
      return (wheels_[0].spin + wheels_[1].spin + wheels_[2].spin + wheels_[3].spin) * 0.25f;
    case VehicleDescription::kFrontDrive:
      return (wheels_[0].spin + wheels_[1].spin) * 0.5f;
    default:
      return (wheels_[2].spin + wheels_[3].spin) * 0.5f;
  }
}

void Vehicle::LookupTorque(float engineSpeed, float* zero, float* extra) const {
  *zero = *extra = 0.0f;
  if (torquePoints_ <= 0 || !speedPlanning_) return;
  float x = engineSpeed * 0.03125f;
  if (!(x > 0.0f)) x = 0.0f;
  const float last = static_cast<float>(torquePoints_ - 1);
  if (x >= last) x = last;
  int i = static_cast<int>(x);
  if (i >= torquePoints_ - 1) i = std::max(torquePoints_ - 2, 0);
  const float f = x - static_cast<float>(i);
  const float* t = speedPlanning_.get();
  const int j = std::min(i + 1, torquePoints_ - 1);
  *zero = t[i * 2] + (t[j * 2] - t[i * 2]) * f;
  *extra = t[i * 2 + 1] + (t[j * 2 + 1] - t[i * 2 + 1]) * f;
}

// --- Stage 1: gear and drivetrain --------------------------------------------------------

void Vehicle::StepDrivetrain() {
  const float h = passLength_;
  force_ = torque_ = Vec3f();
  pitchMoment_ = 0.0f;
  const auto ratioOf = [this](int gear) {
    if (gear == 0) return 0.0f;
    if (gear < 0) return gearRatios_[0];
    return gearRatios_[std::min(gear, forwardGears_)];
  };
  if (shiftTimer_ > 0.0f) {
    shiftTimer_ -= h;
    if (shiftTimer_ <= 0.0f) {
      shiftTimer_ = 0.0f;
      gear_ = targetGear_;
    } else {
      // Rev matching while the gearbox is in neutral.
      const float target = (launchFlag_ != 0 && targetGear_ == 1) ? launchSpeed_ : DrivenWheelSpin() * -ratioOf(targetGear_);
      throttle_ = std::clamp(((target - engineSpeed_) + 50.0f) * 0.01f, 0.0f, 1.0f);
    }
  }
  if (gear_ != previousGear_) {
    previousGear_ = gear_;
    gearRatio_ = ratioOf(gear_);
    const float coupled = gearRatio_ * gearRatio_ * engineInertia_;
    for (int w = 0; w < kWheels; ++w) {
      SimpleWheel& wheel = wheels_[w];
      const bool front = w < 2;
      float extra = 0.0f;
      if (driveLayout_ == VehicleDescription::kFourDrive) {
        extra = coupled * 0.25f;
      } else if ((driveLayout_ == VehicleDescription::kFrontDrive) == front) {
        extra = coupled * 0.5f;
      }
      wheel.inertia = wheel.baseInertia + extra;
      wheel.inverseInertia = wheel.inertia > 0.0f ? 1.0f / wheel.inertia : 0.0f;
    }
  }
  // Drivetrain state: neutral (a running shift too), launch, or coupled.
  const bool standing = LengthSquared(velocity_) < 1.0f;
  if (gear_ == 1 && drivenSpeed_ < launchSpeed_ && (launchFlag_ != 0 || standing)) {
    launchFlag_ = 1;
  } else {
    launchFlag_ = 0;
  }
  drivetrainState_ = gear_ == 0 ? 0 : (launchFlag_ != 0 ? 1 : 2);
}

// --- Stage 2: body forces ----------------------------------------------------------------

void Vehicle::ApplyBodyForces() {
  const Mat3f toBody = orientation_.Transposed();
  force_ += toBody * Vec3f(0.0f, mass_ * -kGravity, 0.0f);
  const Vec3f air = bodyVelocity_ - toBody * draftVelocity_;
  for (int axis = 0; axis < 3; ++axis) force_[axis] -= drag_[axis] * air[axis] * std::fabs(air[axis]);
  const float lift = -downforce_[0] * air.z * air.z;
  force_.y += lift;
  // The lift acts at the centre of pressure, ahead of or behind the centre of mass.
  const float moment = -pressureArm_ * lift;
  torque_.x += moment;
  pitchMoment_ += moment;
  if (throttleDrag_ > 0.0f) force_ += bodyVelocity_ * (throttle_ * throttleDrag_ * -64.0f);
}

// --- Stage 3: engine and brakes ----------------------------------------------------------

void Vehicle::ApplyEngineAndBrakes() {
  const float h = passLength_;
  for (SimpleWheel& wheel : wheels_) wheel.driveTorque = 0.0f;
  if (engineSpeed_ == 0.0f) {
    brake_ = 1.0f;
    startCountdown_ -= h;
    if (startCountdown_ <= 0.0f) {
      engineSpeed_ = idleSpeed_;
      startCountdown_ = starterTiming_;
    }
  }
  for (int w = 0; w < kWheels; ++w) {
    const int axle = w / 2;
    wheels_[w].brakeTorque = brakeCoefficient_[axle] * brake_ + brakeConstant_[axle];
  }
  if (fuel_ <= 0.0f) throttle_ = 0.0f;
  LookupTorque(engineSpeed_, &torqueInterp_[0], &torqueInterp_[1]);
  engineTorque_ = torqueInterp_[0] + torqueInterp_[1] * throttle_;
  if (gear_ != 0 && engineSpeed_ > 0.0f) {
    // The engine drives the wheels only towards its own speed, and brakes them only from
    // above it.
    float torque = engineTorque_;
    if (torque > 0.0f && drivenSpeed_ > engineSpeed_) torque = 0.0f;
    if (torque < 0.0f && drivenSpeed_ < engineSpeed_) torque = 0.0f;
    const float drive = -(torque * gearRatio_);
    switch (driveLayout_) {
      case VehicleDescription::kFourDrive:
        for (SimpleWheel& wheel : wheels_) wheel.driveTorque = drive * 0.25f;
        break;
      case VehicleDescription::kFrontDrive:
        wheels_[0].driveTorque = wheels_[1].driveTorque = drive * 0.5f;
        break;
      default:
        wheels_[2].driveTorque = wheels_[3].driveTorque = drive * 0.5f;
        break;
    }
  }
}

// --- Stage 4: wheels and tyres -----------------------------------------------------------

void Vehicle::StepWheelsAndTyres() {
  const Mat3f toBody = orientation_.Transposed();
  for (SimpleWheel& wheel : wheels_) {
    wheel.contact = orientation_ * wheel.attachment + position_;
    wheel.contactVelocity = Cross(angularVelocity_, wheel.attachment) + bodyVelocity_;
  }
  const float steer = steeringLock_ * steering_;
  // The steering stands over a tick's passes: its cosine and sine are worked out when it
  // changes (the same bits give the same values). The rear wheels' angle is 0: cos 1, sin 0.
  if (!steerTurnKnown_ || std::bit_cast<uint32_t>(steer) != std::bit_cast<uint32_t>(steerTurnAngle_)) {
    steerTurnAngle_ = steer;
    steerTurnCos_ = std::cos(steer);
    steerTurnSin_ = std::sin(steer);
    steerTurnKnown_ = true;
  }
  for (int w = 0; w < kWheels; ++w) {
    SimpleWheel& wheel = wheels_[w];
    const bool front = w < 2;
    wheel.steerAngle = front ? steer : 0.0f;
    wheel.steerCos = front ? steerTurnCos_ : 1.0f;
    wheel.steerSin = front ? steerTurnSin_ : 0.0f;
  }

  // Ground under each wheel, queried at double precision.
  const HatTree& ground = GetHatTree();
  const uint32_t precision = SetFpuPrecision(kFpuPrecisionDouble);
  for (SimpleWheel& wheel : wheels_) {
    HatQuery query;
    query.x = wheel.contact.x;
    query.y = wheel.contact.y;
    query.z = wheel.contact.z;
    query.limit = kGroundReach;
    query.bestDistance = 1e37;
    query.polygon = wheel.polygon;
    float n[3] = {0.0f, 1.0f, 0.0f};
    const HatPoly* poly = ground.GetNormal(query, n);
    wheel.polygon = poly;
    if (poly == nullptr) {
      wheel.grounded = 0;
      wheel.normal = Vec3f(0.0f, 1.0f, 0.0f);
      wheel.distance = 1e37f;
    } else {
      wheel.grounded = 1;
      wheel.normal = Vec3f(n[0], n[1], n[2]);
      wheel.distance = static_cast<float>((static_cast<double>(wheel.contact.y) - query.height) * n[1]);
    }
  }
  LoadFpuPrecision(precision);
  KeepWheelsAboveGround();

  for (SimpleWheel& wheel : wheels_) {
    wheel.bodyNormal = toBody * wheel.normal;
    wheel.penetration = wheel.grounded != 0 ? wheel.radius - wheel.distance : -1e37f;
    wheel.load = wheel.normalForce = 0.0f;
    if (wheel.penetration < 0.0f) continue;
    float vn = Dot(wheel.contactVelocity, wheel.bodyNormal);
    const float up = wheel.bodyNormal.y;
    float penetration = wheel.penetration;
    if (up <= kSteepContact) {
      const float limit = wheel.limits[0];
      if (std::fabs(vn) > limit) {
        const float scale = 2.0f * limit / (std::fabs(vn) + limit);
        vn *= scale;
        penetration *= scale;
      }
      wheel.load = wheel.springStiffness * penetration * up;
    } else {
      wheel.load = wheel.springStiffness * penetration;
    }
    wheel.normalForce = wheel.springStiffness * penetration - vn * wheel.damperFactor;
  }

  // Roll coupling of the anti-sway bars, on each axle's deflection difference.
  if (orientation_(1, 1) > 0.7f) {
    const float front = axleStiffness_[0] > 0.0f ? (wheels_[0].load - wheels_[1].load) / axleStiffness_[0] : 0.0f;
    const float rear = axleStiffness_[1] > 0.0f ? (wheels_[2].load - wheels_[3].load) / axleStiffness_[1] : 0.0f;
    const float x = (front + rear) * rollCoupling_;
    wheels_[0].normalForce += x;
    wheels_[2].normalForce += x;
    wheels_[1].normalForce -= x;
    wheels_[3].normalForce -= x;
  }

  // The car stands while none of its wheels turns; only then do its wheels hold it parked.
  // Once a driven wheel spins, a wheel still at rest rolls with the car: held, the undriven
  // pair would pin a car with about as much weight on it as the driven pair carries, its
  // driven wheels spinning on the spot, on any up grade.
  bool standing = true;
  for (const SimpleWheel& wheel : wheels_) standing = standing && wheel.spin == 0.0f;
  for (int w = 0; w < kWheels; ++w) {
    SimpleWheel& wheel = wheels_[w];
    if (wheel.grounded != 0) {
      const float support = wheel.supportConstant * wheel.normal.y;
      if (wheel.penetration >= 0.0f) {
        wheel.normalForce += support;
      } else if (wheel.penetration > -kSupportReach) {
        wheel.normalForce += support * (wheel.penetration + kSupportReach) * 20.0f;
      }
    }
    if (wheel.normalForce < 0.0f) wheel.normalForce *= 0.5f;
    ComputeTyreForce(wheel, standing);
    force_ += wheel.force;
    const Vec3f tyreMoment = Cross(wheel.attachment, wheel.force);
    torque_ += tyreMoment;
    wheel.torqueShare = Length(tyreMoment);
    const Vec3f normal = wheel.bodyNormal * wheel.normalForce;
    force_ += normal;
    torque_ += Cross(wheel.attachment, normal);
  }
}

void Vehicle::KeepWheelsAboveGround() {
  // The springs hold the car up with a finite force. Where the ground rises under the car
  // faster than they can lift it (a level car driven across the turn's banking meets ground
  // rising at a third of its speed), the tyres went on into the surface until the ground lay
  // more than the query's reach above them and was lost: the car fell through the banking
  // and passed under the wall. The surface is a floor: the car is raised until no wheel
  // centre lies below it. Straight up, as the ground is a height over the plane (raised along
  // a sloping ground's normal, a car resting on a wheel centre at the surface crept downhill);
  // and only the position moves: the springs, now fully loaded, give the climb. Taking away
  // the speed into the ground as well threw such a car 20 m/s upwards in one pass, over the
  // wall.
  float rise = 0.0f;
  for (const SimpleWheel& wheel : wheels_) {
    if (wheel.grounded != 0 && wheel.distance < 0.0f && wheel.normal.y > 0.0f)
      rise = std::max(rise, -wheel.distance / wheel.normal.y);
  }
  if (!(rise > 0.0f)) return;
  position_.y += rise;
  for (SimpleWheel& wheel : wheels_) {
    wheel.contact.y += rise;
    if (wheel.grounded != 0) wheel.distance += rise * wheel.normal.y;
  }
}

void Vehicle::ComputeTyreForce(SimpleWheel& wheel, bool carStanding) {
  wheel.force = Vec3f();
  wheel.frictionScale = 1.0f;
  wheel.maxFriction = 0.0f;
  wheel.rollingTorque = 0.0f;
  const float n = wheel.normalForce;
  if (wheel.grounded == 0 || n <= 0.0f) {
    wheel.anchorX = wheel.contact.x;
    wheel.anchorZ = wheel.contact.z;
    return;
  }
  // Contact frame: the wheel's aft direction and its left side in the ground plane.
  const Vec3f heading(-wheel.steerSin, 0.0f, -wheel.steerCos);
  const Vec3f side(wheel.steerCos, 0.0f, -wheel.steerSin);
  const Vec3f& normal = wheel.bodyNormal;
  Vec3f forward, lateral;
  if (normal.y <= kSteepContact) {
    if (std::fabs(normal.x) >= 0.70710677f) {
      lateral = SafeNormalized(Cross(heading, normal), side);
      forward = Cross(normal, lateral);
    } else {
      forward = SafeNormalized(Cross(normal, side), heading);
      lateral = Cross(forward, normal);
    }
  } else {
    forward = SafeNormalized(heading - normal * Dot(heading, normal), heading);
    lateral = SafeNormalized(side - normal * Dot(side, normal), side);
  }
  const Vec3f aft = -forward;
  const float u = Dot(wheel.contactVelocity, aft);
  const float w = Dot(wheel.contactVelocity, lateral);

  wheel.rollingTorque = wheel.rollingFactor * n;
  const float fmax = (std::min(n, wheel.loadLimit) * wheel.loadSensitivity + 1.0f) * wheel.grip * n;
  wheel.maxFriction = fmax;
  if (fmax <= 0.0f) return;

  // A wheel of a standing car holds it like a spring round its parking anchor.
  if (carStanding) {
    const float dx = wheel.anchorX - wheel.contact.x, dz = wheel.anchorZ - wheel.contact.z;
    if (dx * dx + dz * dz < kParkRadiusSquared) {
      const Vec3f offset = orientation_.Transposed() * Vec3f(dx, 0.0f, dz);
      const float fa = kParkStiffness * Dot(offset, aft) - kParkDamping * u;
      const float fl = kParkStiffness * Dot(offset, lateral) - kParkDamping * w;
      if (fa * fa + fl * fl <= fmax * fmax) {
        wheel.force = aft * fa + lateral * fl;
        return;
      }
    }
  }
  wheel.anchorX = wheel.contact.x;
  wheel.anchorZ = wheel.contact.z;

  // Sliding.
  const float slip = u - wheel.radius * wheel.spin;
  const float s = std::max(std::sqrt(w * w + u * u), 1.0f);
  const float k = fmax / s * wheel.gripFactor;
  float fl = -k * w;
  float fa = -k * slip;
  const float magnitude = std::sqrt(fl * fl + fa * fa);
  if (magnitude > fmax) {
    const float factor = fmax / magnitude;
    fl *= factor;
    fa *= factor;
    wheel.frictionScale = factor;
    wheel.rollingTorque *= 0.25f * factor + 0.75f;
  }

  // The force turns the wheel; it may only bring the slip to 0 within the pass, never
  // reverse it.
  const float h = wheel.passLength;
  const float r = wheel.radius;
  const float slipAfterDrive = slip - r * h * wheel.inverseInertia * wheel.driveTorque;
  const float perNewton = 2.0f * h * wheel.inverseInertia * r * r;
  if (fa != 0.0f && perNewton > 0.0f) {
    const float slipAfter = slipAfterDrive + perNewton * fa;
    if (slipAfterDrive == 0.0f) {
      fa = 0.0f;
    } else if ((slipAfter > 0.0f) != (slipAfterDrive > 0.0f)) {
      const float limited = -slipAfterDrive / perNewton;
      fa = (limited > 0.0f) == (fa > 0.0f) ? limited : 0.0f;
    }
  }
  wheel.driveTorque -= fa * r;
  wheel.force = aft * fa + lateral * fl;
}

void Vehicle::StepWheelSpin(SimpleWheel& wheel, float h) {
  const float torque = wheel.driveTorque;
  const float hold = wheel.brakeTorque + wheel.rollingTorque;
  const float inverse = wheel.inverseInertia;
  if (wheel.spin != 0.0f) {
    const float total = wheel.spin > 0.0f ? torque - hold : torque + hold;
    const float change = h * inverse * total;
    if ((wheel.spin + change > 0.0f) != (wheel.spin > 0.0f) || wheel.spin + change == 0.0f) {
      // The spin stops within the pass; only a drive beyond the brakes starts it again.
      const float until = change != 0.0f ? h * (-wheel.spin / change) : 0.0f;
      wheel.spinAngle += 0.5f * wheel.spin * until;
      wheel.spin = 0.0f;
      const float rest = h - until;
      if (std::fabs(torque) > hold) wheel.spin = rest * inverse * (torque - std::copysign(hold, torque));
    } else {
      wheel.spinAngle += h * wheel.spin;
      wheel.spin += change;
    }
  } else if (std::fabs(torque) > hold) {
    wheel.spin = h * inverse * (torque - std::copysign(hold, torque));
  }
  if (std::fabs(wheel.spinAngle) > kSpinAngleLimit) wheel.spinAngle = std::fmod(wheel.spinAngle, kTurn);
}

// --- Stage 5: integration ----------------------------------------------------------------

void Vehicle::IntegrateBody() {
  const float h = passLength_;
  bodyAcceleration_ = force_ * inverseMass_;
  acceleration_ = orientation_ * bodyAcceleration_;
  position_ += velocity_ * h;
  velocity_ += acceleration_ * h;
  // The body turns by h x its body-frame angular velocity.
  MatrixRotateByVector(orientation_, angularVelocity_ * -h);
  eulerStale_ = true;
  for (int axis = 0; axis < 3; ++axis) {
    angularVelocity_[axis] += h * torque_[axis] * inverseInertia_[axis] * rotationScale_[axis];
  }
  bodyVelocity_ = orientation_.Transposed() * velocity_;
  for (SimpleWheel& wheel : wheels_) StepWheelSpin(wheel, h);
  drivenSpeed_ = gear_ == 0 ? 0.0f : DrivenWheelSpin() * -gearRatio_;

  if (fuel_ > 0.0f && engineSpeed_ > 0.0f) {
    if (drivetrainState_ == 0) {
      engineSpeed_ += engineTorque_ * inverseEngineInertia_ * h;
    } else if (drivetrainState_ == 1 && launchFlag_ != 0) {
      engineSpeed_ = std::max(drivenSpeed_, std::min(engineSpeed_, idleSpeed_ + (revLimit_ - idleSpeed_) * throttle_));
    } else {
      engineSpeed_ = drivenSpeed_;
    }
    engineSpeed_ = std::clamp(engineSpeed_, idleSpeed_, std::max(idleSpeed_, revLimit_));
  } else if (engineSpeed_ > 0.0f) {
    engineSpeed_ = std::max(engineSpeed_ + engineTorque_ * inverseEngineInertia_ * h, 0.0f);
  }
  ++passCount_;
}

// --- Tyres, grip, performance and gears ----------------------------------------------------

void Vehicle::SetTire(int wheelIndex, int compound) {
  if (wheelIndex < 0 || wheelIndex >= kWheels) return;
  SimpleWheel& wheel = wheels_[wheelIndex];
  wheel.compound = compound;
  const TireCompound* c = nullptr;
  if (brand_ != nullptr && compound >= 0 && compound < brand_->GetCompoundCount()) {
    c = &brand_->compounds[static_cast<size_t>(compound)];
  }
  if (c == nullptr) return;
  const TireWheelData& data = c->wheels[wheelIndex];
  wheel.wetLook = TireCompoundFromName(c->name.c_str()) == kWetCompoundCode ? 1 : 0;
  constexpr double kSetPressure = 190.0;  // kPa
  wheel.springRate = static_cast<float>(c->GetSpringRate(data, kSetPressure));
  // The loaded radius: the tyre grown to its size at 50 m/s, less 2 % for its load.
  const double grown = data.radius > 0.0 ? data.radius + 50.0 / data.radius * data.radiusRPM : 0.0;
  wheel.radius = static_cast<float>(grown * 0.98);
  wheel.dryGrip = static_cast<float>((data.dryLatGrip + data.dryLongGrip) * 0.5 * data.aiGripMult);
  wheel.wetGrip = static_cast<float>((data.wetLatGrip + data.wetLongGrip) * 0.5 * data.aiGripMult);
  wheel.grip = wheel.dryGrip * performanceScale_;
  wheel.wear = 1.0f;
  wheel.wearRate = static_cast<float>(data.aiWear) * GetSpecialFX().AITireWear;
  wheel.heat = static_cast<float>(data.heating1) * GetSpecialFX().AIDryGrip;
  wheel.relaxationInverse = 1.0f / 17.5f;
  AiTireSensitivity sensitivity;
  sensitivity.Set(static_cast<float>(data.aiSens1), static_cast<float>(data.aiSens2));
  wheel.loadLimit = sensitivity.limit;
  wheel.loadSensitivity = sensitivity.slope;
  wheel.gripFactor = data.aiPeakSlip > 0.0 ? static_cast<float>(1.0 / data.aiPeakSlip) : 0.0f;
  wheel.rollingFactor = wheel.springRate > 0.0f ? static_cast<float>(data.rollingResistance) / wheel.springRate : 0.0f;
}

void Vehicle::SetAllTires(int compound, bool refresh) {
  for (int w = 0; w < kWheels; ++w) SetTire(w, compound);
  if (refresh) RefreshPlanningTables(0);
}

void Vehicle::SetWheelValue(float grip, int wheel) {
  if (wheel < 0) {
    for (SimpleWheel& w : wheels_) w.grip = grip;
  } else if (wheel < kWheels) {
    wheels_[wheel].grip = grip;
  }
}

uint32_t Vehicle::performanceVariation_ = 0;

void Vehicle::SetPerformanceScale(float scale) {
  const float r = performanceScale_ != 0.0f ? scale / performanceScale_ : scale;
  for (SimpleWheel& wheel : wheels_) wheel.grip *= r;
  if ((performanceVariation_ & 1) != 0 && speedPlanning_) {
    const float f = std::pow(r, 0.45f);
    for (int i = 0; i < torquePoints_; ++i) {
      float& x = speedPlanning_[i * 2];
      float& y = speedPlanning_[i * 2 + 1];
      y = (x + y) * f - x;
    }
  }
  if ((performanceVariation_ & 2) != 0) {
    const float f = std::pow(r, 0.27f);
    for (int g = 1; g <= forwardGears_; ++g) gearRatios_[g] /= f;
    previousGear_ = kNoPreviousGear;  // the current ratio follows on the next pass
  }
  if ((performanceVariation_ & 4) != 0) fuelUse_ *= std::pow(r, 0.25f);
  performanceScale_ = scale;
  RefreshPlanningTables(0);
}

void Vehicle::ShiftGear(int gear) {
  shiftDone_ = 0;
  if (gearboxStuck_ != 0) return;
  if (gear == 0) {
    targetGear_ = 0;
    shiftTimer_ = 0.0f;
    gear_ = 0;
    return;
  }
  if (shiftTimer_ > 0.0f) return;
  if (gear_ < gear) {
    sounds_.PlayShiftSound(true);
    shiftTimer_ = upshiftTime_;
    if (gear == 1 && gear_ == 0) {
      targetGear_ = 1;
      shiftDone_ = 1;
      return;
    }
  } else {
    sounds_.PlayShiftSound(false);
    shiftTimer_ = downshiftTime_;
    if (gear > 0 && brake_ > 0.0f && fuel_ > 0.0f && engineSpeed_ > 0.0f && engineSpeed_ > revLimit_ * 0.5f) {
      QueueGearEvent();
    }
  }
  targetGear_ = gear;
  gear_ = 0;
}

void Vehicle::QueueGearEvent() {
  const double now = GetDynMan().GetGameClock();
  if (gearEvents_ > 0 && now - lastGearEvent_ < kGearEventInterval) return;
  lastGearEvent_ = now;
  ++gearEvents_;
  // Class 2, type 0, no payload; the race-event queue's records come with race events.
  LogCall("EventQueue::QueueGearEvent", OwnerId());
}


