// The full car model's controls: the driver's inputs each tick (the input layer's, or the
// scripted ones of tests and the harness), gear requests, clutch, steering targets and brake
// torques, and the engine's controls (shift sequence, limiters, idle, stall, starter,
// misfire, fuel delivery).
#include <algorithm>
#include <cmath>
#include <strings.h>

#include "dynamics/hdvehicle.h"
#include "ai/ai_db.h"
#include "ai/waypoint.h"
#include "shell/game_database.h"
#include "vehicles/vehicle_slot.h"
#include "race/vehicle_status.h"
#include "race/steward.h"
#include "shell/controls.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/random.h"
#include "player/plrfile.h"
#include "vehicles/vehicle.h"

#ifdef __FAST_MATH__
#error "The full car model relies on IEEE arithmetic: build it without -ffast-math."
#endif

namespace {

constexpr int kLaunchSound = 42;
// The help aids keep every brake below this (K).
constexpr double kHelpBrakeTemperature = 1148.16;

// The pedal's dead zones: the first and last tenth of the travel.
double ClutchPedal(double c) {
  if (c < 0.1) return 0.0;
  if (c > 0.9) return 1.0;
  return (c - 0.1) * 1.25;
}

// The input layer flags a sequential gearbox when no direct gear selection is bound, and
// the automatic restart when the starter is not bound.
bool ControlBound(int control) {
  const ControlBinding& b = GetHWInput().GetBinding(control);
  return b.kind != kBindingKey || b.scanCode != kScanNoKey;
}

bool SequentialShiftConfiguration() {
  for (int c = kControlReverseGear; c <= kControlSeventhGear; ++c) {
    if (ControlBound(c)) return false;
  }
  return true;
}

}  // namespace

void HDVehicle::ShiftTo(int gear, int reason) {
  Powertrain& p = power_;
  if (gear == p.targetGear) return;
  if (gear < 0) {
    p.shiftDirection = 1;
  } else if (gear == 0) {
    p.shiftDirection = 0;
  } else {
    p.shiftDirection = gear > p.gear ? 1 : -1;
  }
  p.targetGear = gear;
  p.gear = 0;
  p.shiftActive = true;
  const bool up = p.shiftDirection == 1;
  p.shiftTimer = up ? p.upshiftTime : p.downshiftTime;
  if (owner_ != nullptr) {
    if (up) {
      owner_->GetSounds().TriggerShiftUp(0.5f, 0.5f);
    } else {
      owner_->GetSounds().TriggerShiftDown(0.5f);
    }
  }
  if (reason == 0) lastShiftKind_ = up ? 3 : 2;
  if (reason == 4) lastShiftKind_ = up ? 6 : 5;
  lastShiftTime_ = time_;
}

bool HDVehicle::ShiftAllowed(double threshold) const {
  int first = 0, count = 0;
  DrivenWheels(&first, &count);
  for (int c = first; c < first + count; ++c) {
    if (!(wheels_[c].slipValue < threshold)) return false;
  }
  return true;
}

double HDVehicle::GetSlideAngle() const {
  if (chassis_ == nullptr) return 0.0;
  const Vec3d v = TransposedTimes(chassis_->orientation, chassis_->velocity);
  return std::atan2(-v.x, -v.z);
}

double HDVehicle::LaunchThrottleFactor() const {
  const double lower = power_.launchSpeeds[0], upper = power_.launchSpeeds[1];
  if (!(upper > lower)) return engineSpeed_ < upper ? 1.0 : 0.0;
  return std::clamp((upper - engineSpeed_) / (upper - lower), 0.0, 1.0);
}

void HDVehicle::ReadControls() {
  Powertrain& p = power_;
  const double h0 = tickLength_;
  const auto& profileAids = GetPlayerFile().drivingAids;
  const double speed = chassis_ != nullptr ? Length(chassis_->velocity) : 0.0;
  // 1. The inputs: scripted, the input layer's, or released.
  DriverInputs in;
  if (!inputEnabled_) {
    in.brake = 1.0;
  } else if (scripted_) {
    in = scriptedInputs_;
  } else {
    HWInput& input = GetHWInput();
    const DrivingInputs d = input.GetDrivingControls(h0);
    in.steering = -d.steering;  // the input layer's right is the model's negative
    in.throttle = d.throttle, in.brake = d.brake, in.clutch = d.clutch, in.handbrake = d.handbrake;
    in.gear = d.gear;
    in.shiftUp = input.IsControlPressed(kControlShiftUp);
    in.shiftDown = input.IsControlPressed(kControlShiftDown);
    in.neutral = input.IsControlPressed(kControlNeutral);
    in.launch = input.IsControlPressed(kControlLaunchControl);
    in.tractionOverride = input.IsControlPressed(kControlTractionControlOverride);
  }
  const bool autoReverse = profileAids.autoReverse.Get() != 0;
  if (autoReverse && aids_[kShiftMode] == 3 && p.gear < 0) std::swap(in.throttle, in.brake);
  int request = in.shiftUp && !in.shiftDown ? 1 : in.shiftDown && !in.shiftUp ? -1 : 0;
  // 2. Requests against the last automatic shift inside the override time, and those the
  // shift mode leaves to the car; then one shift per press and the neutral button on its
  // press.
  const int previousRequest = lastShiftRequest_;
  lastShiftRequest_ = request;
  if (request != 0 && lastShiftKind_ == (request > 0 ? 6 : 5) &&
      time_ - lastShiftTime_ < static_cast<double>(profileAids.autoShiftOverrideTime.Get())) {
    request = 0;
  }
  if (!aidTuning_.manualAllowed) {
    const int mode = aids_[kShiftMode];
    if ((request > 0 && (mode == 1 || mode == 3)) || (request < 0 && (mode == 2 || mode == 3))) request = 0;
  }
  if (request == previousRequest) request = 0;
  const bool neutralPressed = in.neutral && !lastNeutral_;
  lastNeutral_ = in.neutral;
  // 3. The raw values, the throttle blend.
  raw_ = in;
  ControlInputs c;
  c.steering = std::clamp(in.steering, -1.0, 1.0);
  c.throttle = std::clamp(in.throttle, 0.0, 1.0);
  c.brake = std::clamp(in.brake, 0.0, 1.0);
  c.handbrake = std::clamp(in.handbrake, 0.0, 1.0);
  const double blend = p.throttleBlend * engineSpeed_;
  if (blend > 0.0) c.throttle = (blend + c.throttle) / (blend + 1.0);
  // 4. Launch control: armed in neutral at rest with the button held, launching when it is
  // released, off again when the throttle is lifted.
  if (launchState_ == 0) {
    if (in.launch && p.launchAvailable > 0.0 && p.gear == 0 && p.targetGear == 0 && holdState_ != 2 && speed < 2.0) {
      launchState_ = 1;
      holdState_ = 1;
      LaunchSound();
    }
  } else if (launchState_ == 1) {
    request = 0;
    if (!in.launch) {
      launchState_ = 2;
      LaunchSound();
    }
  } else if (c.throttle < 0.8) {
    launchState_ = 0;
  }
  int shiftMode = aids_[kShiftMode];
  int tractionLevel = aids_[kThrottleControl];
  if (launchState_ != 0) {
    if (shiftMode == 0) shiftMode = 1;
    if (shiftMode == 2) shiftMode = 3;
    tractionLevel = 2;
  }
  // 5. The steering ratio over "Steer Ratio Speed": both ratios are lock / maximum, so the
  // current lock is the setup's lock at every speed.
  const double ratioStill = steering_.maximum > 0.0 ? steering_.lock / steering_.maximum : 0.0;
  const double ratioFast = ratioStill;
  const double ratioSpeed = static_cast<double>(profileAids.steerRatioSpeed.Get());
  const double ratio = speed < ratioSpeed
                           ? (ratioStill - ratioFast) * (std::cos(M_PI * speed / ratioSpeed) + 1.0) * 0.5 + ratioFast
                           : ratioFast;
  const double currentLock = steering_.maximum > 0.0 ? ratio * steering_.maximum : steering_.lock;
  // 6. Less steering with speed.
  double factor = 1.0;
  const double k = speedSensitiveFactor_;
  if (k > 0.0) factor = speed < 64.0 ? 1.0 - (1.0 - std::cos(speed * M_PI / 64.0)) * k * 0.5 : 1.0 - k;
  c.steering *= factor;
  // 7. Opposite lock: a slide the driver steers into gets the lock it needs.
  if (aids_[kOppositeLock] != 0 && chassis_ != nullptr && ratio > 0.0) {
    const Vec3d forwardAxis = chassis_->orientation.Column(2) * -1.0;
    const Vec3d flat{forwardAxis.x, 0.0, forwardAxis.z};
    const double flatLength = Length(flat);
    const double forward = flatLength > 0.0 ? Dot(chassis_->velocity, flat) / flatLength : 0.0;
    if (forward > 3.0) {
      const double angle = GetSlideAngle() / ratio;
      const double raw = std::clamp(in.steering, -1.0, 1.0);
      if (angle * raw > 0.0 && std::fabs(angle) > factor) c.steering = raw * std::min(std::fabs(angle), 1.0);
    }
  }
  // 8. The grip bonus of the help aids starts from the base grip every tick.
  if ((profileAids.steeringHelpFunctionality.Get() & 1) != 0) {
    for (HDWheel& w : wheels_) {
      w.dryLatGrip = w.dryLatGripCopy;
      w.dryLongGrip = w.dryLongGripCopy;
      w.gripOffset = 0.0;
    }
  }
  // 9. Brake help and steering help.
  if (aids_[kBrakeHelp] != 0 || aids_[kSteeringHelp] != 0) HelpAids(c, in, ratio, factor, speed);
  // 10. The external aid forces; spin recovery.
  std::fill(std::begin(aidForce_), std::end(aidForce_), 0.0);
  if (aids_[kSpinRecovery] != 0) SpinRecovery(c);
  // 11. Automatic shifts, unless the driver asks for one or shifted by hand a moment ago.
  const bool directGear = in.gear != -2 && in.gear != lastGearSelection_ && in.gear >= -1 && in.gear <= p.forwardGears;
  const bool lastAutomatic = lastShiftKind_ == 5 || lastShiftKind_ == 6;
  if (shiftMode != 0 && request == 0 && !directGear && !neutralPressed &&
      (lastAutomatic || time_ - lastShiftTime_ > static_cast<double>(profileAids.manualShiftOverrideTime.Get()))) {
    AutomaticShift(shiftMode, in, speed);
  }
  // 12. Manual gears.
  if (directGear) {
    ShiftTo(in.gear, 1);
  } else if (request != 0) {
    const bool sequential = SequentialShiftConfiguration();
    const int target = p.targetGear;
    if (request > 0 && target < p.forwardGears && !(sequential && target < 0)) {
      ShiftTo(target + 1, 0);
    } else if (request < 0 && target >= 0 && !(sequential && target == 1)) {
      ShiftTo(target - 1, 0);
    }
  }
  lastGearSelection_ = in.gear;
  if (neutralPressed) ShiftTo(0, 1);
  // 13. The front steering joints' targets (gain 1, offset 0).
  for (int side = 0; side < 2; ++side) steeringTarget_[side] = currentLock * c.steering;
  throttleReduction_ = 0.0;
  // 14. Traction control on the driven wheels' grip, unless overridden.
  if ((tractionLevel == 1 || tractionLevel == 2) && !in.tractionOverride) {
    int first = 0, count = 0;
    DrivenWheels(&first, &count);
    double grip = 0.0;
    for (int w = first; w < first + count; ++w) grip += GripOfSlip(wheels_[w].slipValue) / count;
    const double f = std::clamp(grip * aidTuning_.tractionGrip[0] + aidTuning_.tractionGrip[1], 0.0, 1.0);
    const double before = c.throttle;
    c.throttle *= (f - 1.0) * aidTuning_.tractionLevel[tractionLevel - 1] + 1.0;
    throttleReduction_ = before - c.throttle;
  }
  // 15. The clutch: launch control's, or "Auto Clutch", then the pedal's dead zones.
  double clutch = std::clamp(in.clutch, 0.0, 1.0);
  if (launchState_ == 0 || launchState_ == 2) {
    if (aids_[kAutoClutch] || launchState_ == 2) {
      double automatic;
      if (engineSpeed_ < p.stallSpeed) {
        automatic = 1.0;
      } else if (engineSpeed_ > p.engagedSpeed) {
        automatic = 0.0;
      } else {
        const double band = p.engagedSpeed - p.stallSpeed;
        automatic = std::max(1.0 - in.throttle, band > 0.0 ? (p.engagedSpeed - engineSpeed_) / band : 1.0);
      }
      clutch = std::max(clutch, automatic);
    }
    c.clutch = ClutchPedal(clutch);
    if (launchState_ == 2) c.throttle *= LaunchThrottleFactor();
  } else {
    c.clutch = 1.0;
    c.throttle *= LaunchThrottleFactor();
  }
  // 16. Hold.
  if (holdState_ == 1 && p.gear != 0 && launchState_ != 1) {
    holdState_ = 0;
  } else if (holdState_ != 0) {
    c.brake = 1.0;
    if (holdState_ == 2) c.clutch = 1.0;
  }
  controls_ = c;
  // 17. Brakes: pressures by bias, the stability control, the handbrake on the rear, the
  // antilock, none on an axle without both wheels attached; torque = pressure x gain +
  // offset.
  double pressures[kWheels];
  for (int w = 0; w < kWheels; ++w) {
    const bool rear = w >= 2;
    pressures[w] = c.brake * brakePressure_ * (rear ? rearBrakeBias_ : 1.0 - rearBrakeBias_);
  }
  if (aids_[kStabilityControl] == 1 || aids_[kStabilityControl] == 2) StabilityControl(pressures, aids_[kStabilityControl]);
  for (int w = 2; w < kWheels; ++w) pressures[w] += controls_.handbrake * handbrakePressure_;
  if (aids_[kAntilockBrakes] == 1 || aids_[kAntilockBrakes] == 2) Antilock(pressures, aids_[kAntilockBrakes]);
  for (int w = 0; w < kWheels; ++w) {
    HDWheel& wheel = wheels_[w];
    const HDWheel& mate = wheels_[w ^ 1];
    if (wheel.detached || mate.detached || wheel.wheelBody == nullptr || mate.wheelBody == nullptr) pressures[w] = 0.0;
    wheel.brakeTorque = pressures[w] * wheel.brakeTorqueGain * wheel.brakeEffectiveness + wheel.brakeTorqueOffset;
  }
  // 18. The engine's controls.
  ApplyEngineControls(shiftMode, aids_[kAutoClutch] || launchState_ != 0);
}

Waypoint* HDVehicle::NearestWaypoint(WaypointCache& cache, bool racingLine) {
  AIDatabase& db = GetAIDatabase();
  if (db.GetWaypointCount() <= 0 || chassis_ == nullptr) {
    cache.index = -1;
    return nullptr;
  }
  // The cache keeps an index, so a database read again since cannot leave it dangling.
  Waypoint* cached = cache.index >= 0 && cache.index < db.GetWaypointCount() ? db.GetWaypoint(cache.index) : nullptr;
  const Vec3d at = chassis_->position;
  if (cached == nullptr || Length(at - cache.foundAt) > 0.1) {
    const Vec3f p(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z));
    cached = racingLine ? db.TrackWaypointOnBranch(p, 0, cached) : db.FindNearestWaypoint(p, cached);
    cache.index = cached != nullptr ? db.IndexOf(cached) : -1;
    cache.foundAt = at;
  }
  return cached;
}

namespace {

Vec3d D(const Vec3f& v) { return Vec3d{v.x, v.y, v.z}; }

// The signed horizontal angle from `from` to `to` (positive turning left, y up; x is the
// car's left when its nose points along -z).
double HorizontalAngle(const Vec3d& from, const Vec3d& to) {
  const double cross = from.x * to.z - from.z * to.x;
  const double dot = from.x * to.x + from.z * to.z;
  return std::atan2(cross, dot);
}

bool OnSuperspeedway() {
  char type[64] = {};
  return GameDatabase::GetSeasonRaceValue(type, sizeof(type), "Track Type") == 0 &&
         strcasecmp(type, "Superspeedway") == 0;
}

}  // namespace

void HDVehicle::HelpAids(ControlInputs& c, const DriverInputs& in, double ratio, double factor, double speed) {
  const int brakeHelp = OnSuperspeedway() ? 0 : aids_[kBrakeHelp];
  const int steeringHelp = aids_[kSteeringHelp];
  for (HDWheel& w : wheels_) w.brakeTemp = std::min(w.brakeTemp, kHelpBrakeTemperature);
  const Waypoint* w = NearestWaypoint(helpCache_, true);
  if (w == nullptr || w->next == nullptr) return;
  // The racing line at the car: between the nearest waypoint and its neighbour on the side
  // the car is on.
  const auto along = [&](const Waypoint* from) {
    const Vec3d segment = D(from->next->racingPoint) - D(from->racingPoint);
    const double length2 = Dot(segment, segment);
    return length2 > 0.0 ? Dot(chassis_->position - D(from->racingPoint), segment) / length2 : 0.0;
  };
  if (along(w) < 0.0 && w->prev != nullptr && w->prev->next == w) w = w->prev;
  const Waypoint* n = w->next;
  const Vec3d a = D(w->racingPoint), b = D(n->racingPoint);
  const Vec3d segment = b - a;
  const double t = std::clamp(along(w), 0.0, 1.0);
  const Vec3d linePoint = a + segment * t;
  Vec3d direction = D(w->direction) + (D(n->direction) - D(w->direction)) * t;
  const double directionLength = Length(direction);
  if (directionLength > 0.0) direction = direction * (1.0 / directionLength);
  double target = w->plannedSpeed + (n->plannedSpeed - w->plannedSpeed) * t;
  // Brake help: toward the line's target speed (lower in the wet as the grip falls).
  if (brakeHelp != 0 && target > 0.0) {
    double wetness = 0.0;
    for (const HDWheel& wheel : wheels_) wetness += wheel.wetness * 0.25;
    const double g = 1.0 + (wetGripReference_ - 1.0) * wetness;
    if (g > 0.0) target *= (std::sqrt(g) + g) * 0.5;
    if (speed > target - 3.0) {
      const double x = speed < target ? 1.0 + (speed - target) / 3.0 : 1.0;
      if (brakeHelp == 1 && x > c.brake) c.brake = (x + c.brake) * 0.5;
      if (brakeHelp == 2) {
        c.brake = std::max(c.brake, x);
        c.throttle = 0.0;
      }
    }
  }
  if (steeringHelp == 0 || !(ratio > 0.0)) return;
  // Steering help: aim at the line a little ahead, farther with speed along the line.
  const Vec3d forward = chassis_->orientation.Column(2) * -1.0;
  double ahead = 3.0 + 0.29 * std::max(0.0, Dot(chassis_->velocity, direction));
  Vec3d aim = linePoint;
  Vec3d from = linePoint;
  const Waypoint* walk = n;
  for (int steps = 0; walk != nullptr && steps < 64; ++steps, walk = walk->next) {
    const Vec3d to = D(walk->racingPoint);
    const double step = Length(to - from);
    if (step >= ahead && step > 0.0) {
      aim = from + (to - from) * (ahead / step);
      break;
    }
    ahead -= step;
    aim = from = to;
  }
  double command = std::clamp(HorizontalAngle(forward, aim - chassis_->position) / ratio, -1.0, 1.0);
  const double alignment = Dot(forward, direction);
  if (alignment > -1.0 && alignment <= 1.0) command *= alignment;
  const double raw = std::clamp(in.steering, -1.0, 1.0);
  if (steeringHelp == 3) {
    c.steering = command;
  } else if (steeringHelp == 1 || steeringHelp == 2) {
    if (GetPlayerFile().drivingAids.steeringHelpFunctionality.Get() < 2) {
      // Blending: the driver's steering, its factor limited, raised to the command when the
      // driver steers its way.
      const double limit = (steeringHelp == 1 ? 9.5 : 6.5) * M_PI / 180.0 / ratio;
      double f = std::min(limit, factor);
      if (raw * command > 0.0 && std::fabs(command) >= f) f = std::fabs(command);
      c.steering = raw * f;
    } else if (steeringHelp == 1) {
      // Following the command, faster when past it.
      const double difference = command - helpSteering_;
      const bool past = helpSteering_ * command > 0.0 && std::fabs(helpSteering_) > std::fabs(command);
      helpSteering_ += difference * std::min(1.0, (past ? 20.0 : 10.0) * tickLength_);
      c.steering = helpSteering_;
    } else {
      c.steering = std::clamp(command + raw * std::max(0.2, 1.0 - std::fabs(command)), -1.0, 1.0);
    }
    if ((GetPlayerFile().drivingAids.steeringHelpFunctionality.Get() & 1) != 0) {
      const bool strong = steeringHelp == 2;
      for (int i = 0; i < kWheels; ++i) {
        HDWheel& wheel = wheels_[i];
        const double bonus = i < 2 ? (strong ? 1.1026 : 1.0513) : (strong ? 1.1264 : 1.0603);
        wheel.dryLatGrip = wheel.dryLatGripCopy * bonus;
        wheel.dryLongGrip = wheel.dryLongGripCopy * bonus;
        wheel.gripOffset = strong ? 1477.0 : 700.0;
      }
    }
  }
}

void HDVehicle::SpinRecovery(ControlInputs& c) {
  if (chassis_ == nullptr) return;
  const Mat3d& o = chassis_->orientation;
  const Vec3d up = o.Column(1);
  if (!(up.y > 0.5) || !(Length(chassis_->velocity) < 2.0)) return;
  VehicleSlot* slot = GetBuiltFor();
  if (slot != nullptr) {
    if (slot->GetStatus().outReason != 0) return;
    Vec3f grid;
    Mat3f gridOrientation;
    GetSteward().GetGridStartPosition(*slot, &grid, &gridOrientation);
    if (Length(chassis_->position - D(grid)) <= 3.0) return;
  }
  Waypoint* w = NearestWaypoint(recoveryCache_, false);
  if (w == nullptr) return;
  // On the track the line's direction, off it the way to the next waypoint.
  const Vec3d position = chassis_->position;
  const double lateral = Dot(position - D(w->position), D(w->perp));
  const bool onTrack = lateral >= -w->widths[0] && lateral <= w->widths[1];
  Vec3d target = D(w->direction);
  if (!onTrack && w->next != nullptr) target = D(w->next->position) - position;
  const Vec3d forward = o.Column(2) * -1.0;
  const double error = HorizontalAngle(forward, target);
  const bool autopitInPits = aids_[kAutopit] != 0 && inPit_;
  if (std::fabs(error) < 0.31415927) {
    if (!onTrack && aids_[kSpinRecovery] == 2 && !autopitInPits) {
      const Vec3d push = forward * 2000.0;
      aidForce_[0] += push.x, aidForce_[1] += push.y, aidForce_[2] += push.z;
    }
    return;
  }
  // A positive rate about the up axis turns the nose to the right: a target to the left
  // (positive error) takes a negative torque.
  const double yawRate = Dot(chassis_->angularVelocity, up);
  const Vec3d torque = up * ((error > 0.0 ? -25000.0 : 25000.0) - 500.0 * yawRate);
  aidForce_[3] += torque.x, aidForce_[4] += torque.y, aidForce_[5] += torque.z;
  if (autopitInPits) {
    c.throttle = 0.0;
    c.brake = 1.0;
  }
}

void HDVehicle::LaunchSound() {
  Random& random = GetSimulationRandom();
  const float u = random.DrawUniform();
  const float b = random.DrawBell();
  if (owner_ != nullptr) owner_->GetSounds().TriggerEvent(kLaunchSound, 2, 1.0f - 0.15f * u, 1.0f + 0.1f * b);
}

void HDVehicle::StabilityControl(double pressures[kWheels], int level) {
  if (chassis_ == nullptr) return;
  const Vec3d v = TransposedTimes(chassis_->orientation, chassis_->velocity);
  if (!(Length(v) > 3.0) || !(-v.z > 0.0)) return;
  static constexpr double kDeadband[2] = {0.08, 0.04}, kGain[2] = {0.45, 0.9}, kLimit[2] = {0.15, 0.3};
  const int i = level - 1;
  // The slide the steering does not ask for: positive when the car yaws too far to the
  // right (its velocity left of its nose beyond what the steering and the turn explain).
  const double yawRate = Dot(chassis_->angularVelocity, chassis_->orientation.Column(1));
  const double lockAngle = -0.5 * steering_.maximum;
  double e = GetSlideAngle() - lockAngle * controls_.steering - 0.1 * yawRate;
  e = e > kDeadband[i] ? e - kDeadband[i] : e < -kDeadband[i] ? e + kDeadband[i] : 0.0;
  const double d = std::clamp(e * kGain[i], -kLimit[i], kLimit[i]);
  // Braking the left side turns the car left.
  for (int w = 0; w < kWheels; ++w) {
    const bool left = w == 0 || w == 2;
    pressures[w] = std::clamp(pressures[w] + (left ? d : -d), 0.0, 1.0);
  }
  controls_.throttle = std::max(controls_.throttle, std::min(1.75 * std::fabs(d), 0.175));
}

void HDVehicle::Antilock(double pressures[kWheels], int level) const {
  const double gain = aidTuning_.antilockGrip[0], offset = aidTuning_.antilockGrip[1];
  const double strength = aidTuning_.antilockLevel[level - 1];
  if (aidTuning_.antilockPerWheel) {
    for (int w = 0; w < kWheels; ++w) {
      const double f = std::clamp(GripOfSlip(wheels_[w].slipValue) * gain + offset, 0.0, 1.0);
      pressures[w] *= (f - 1.0) * strength + 1.0;
    }
    return;
  }
  double least = 1.0;
  for (const HDWheel& w : wheels_) least = std::min(least, GripOfSlip(w.slipValue));
  const double f = std::clamp(least * gain + offset, 0.0, 1.0);
  for (int w = 0; w < kWheels; ++w) pressures[w] *= (f - 1.0) * strength + 1.0;
}

void HDVehicle::AutomaticShift(int shiftMode, const DriverInputs& in, double speed) {
  Powertrain& p = power_;
  if (p.shiftActive || p.gear != p.targetGear) return;
  const double h0 = tickLength_;
  const bool autoReverse = GetPlayerFile().drivingAids.autoReverse.Get() != 0 && shiftMode == 3;
  const int gear = p.gear;
  if (gear < 0) {
    // Reverse: the throttle held for a second in all leaves it.
    reverseThrottleSum_ = in.throttle > 0.0 ? reverseThrottleSum_ + in.throttle * h0 : 0.0;
    if (autoReverse && reverseThrottleSum_ > 1.0) {
      reverseThrottleSum_ = 0.0;
      ShiftTo(0, 4);
    }
    return;
  }
  if (gear == 0) {
    // Neutral: the brake held at a crawl for a second in all engages reverse.
    reverseBrakeSum_ = in.brake > 0.1 && speed < 1.0 ? reverseBrakeSum_ + in.brake * h0 : 0.0;
    if (autoReverse && reverseBrakeSum_ > 1.0) {
      reverseBrakeSum_ = 0.0;
      ShiftTo(-1, 4);
    } else if (in.throttle >= 0.2 && engineSpeed_ > p.engagedSpeed && shiftMode != 2) {
      ShiftTo(1, 4);
    }
    return;
  }
  const AidTuning& a = aidTuning_;
  if (engineSpeed_ <= a.upshiftSpeed) {
    if (shiftMode == 1) return;
    if (gear == 1) {
      if (in.throttle < 0.2 && engineSpeed_ < p.engagedSpeed) ShiftTo(0, 4);
    } else if (engineSpeed_ < a.downshiftSpeeds[gear] && ShiftAllowed(p.downshiftGrip)) {
      ShiftTo(gear - 1, 4);
    }
  } else if (gear < p.forwardGears && launchState_ != 1 && shiftMode != 2 && ShiftAllowed(p.upshiftGrip)) {
    ShiftTo(gear + 1, 4);
  }
}

void HDVehicle::ApplyEngineControls(int shiftMode, int autoClutch) {
  Powertrain& p = power_;
  ControlInputs& c = controls_;
  const double h0 = tickLength_;
  int first = 0, count = 0;
  DrivenWheels(&first, &count);
  double drivenSpin = 0.0;
  for (int w = first; w < first + count; ++w) drivenSpin += wheels_[w].spin / count;
  // 1. The shift sequence.
  p.shiftClutch = 0.0;
  const bool shifting = p.targetGear != p.gear;
  if (p.shiftActive) {
    const double matching = -drivenSpin * GetGearRatio(p.targetGear);
    const bool down = p.shiftDirection != 1;
    if (shifting) {
      const double before = p.shiftTimer;
      p.shiftTimer -= h0;
      if (p.shiftTimer <= 0.0 || engineSpeed_ == matching) {
        p.gear = p.targetGear;
        if (engineSpeed_ == matching) p.shiftActive = false;
      }
      // An over-rev: a braked down-shift into a forward gear above half the maximum.
      if (before > 0.0 && p.shiftTimer <= 0.0 && down && p.targetGear > 0 && c.brake > 0.0 && fuel_ > 0.0 &&
          matching > 0.5 * maxEngineSpeed_ && owner_ != nullptr) {
        owner_->ReportOverRev();
      }
    } else {
      p.shiftTimer -= h0;
    }
    const bool sequential = p.sequential != 0;
    if (autoClutch || sequential) {
      const bool blip = sequential || shiftMode == 2 || shiftMode == 3 || (shiftAssist_ & kAutoBlip);
      const bool lift = sequential || shiftMode == 1 || shiftMode == 3 || (shiftAssist_ & kAutoLift);
      if (down && blip && engineSpeed_ < matching) c.throttle = std::max(c.throttle, p.blipThrottle);
      if (!down && lift && engineSpeed_ > matching) c.throttle = 0.0;
    }
    const double window = down ? p.downshiftClutch : p.upshiftClutch;
    if (!p.shiftActive) {
      p.shiftTimer = 0.0;
    } else if (p.shiftTimer <= 0.0) {
      if (p.shiftTimer > -window && window > 0.0) {
        const double engage = 1.0 + p.shiftTimer / window;  // 1 at the timer's end, 0 a window later
        if (sequential) {
          p.shiftClutch = std::max(p.shiftClutch, engage);
        } else {
          c.clutch = std::max(c.clutch, engage);
        }
      } else {
        p.shiftTimer = 0.0;
        p.shiftActive = false;
      }
    } else if (sequential) {
      p.shiftClutch = 1.0;
    } else {
      c.clutch = 1.0;
    }
  }
  // 2. The rev limiter.
  if (engineSpeed_ > p.limiterStart && p.limiterEnd > p.limiterStart) {
    c.throttle = std::min(c.throttle, std::max(0.0, (p.limiterEnd - engineSpeed_) / (p.limiterEnd - p.limiterStart)));
  }
  // 3. The pit-road limiter.
  if (switches_.limiter && p.gear != 0) {
    double radius = 0.0;
    for (int w = first; w < first + count; ++w) radius += wheels_[w].radius / count;
    const double road = -drivenSpin * radius;
    const double limit = static_cast<double>(*GetSteward().GetPitRoadSpeedLimit());
    const double before = c.throttle;
    c.throttle = std::min(c.throttle, std::max(0.0, (limit - road) / (p.sharpLimiter ? 0.5 : 1.0)));
    throttleReduction_ = std::max(throttleReduction_, (before - c.throttle) * 0.166);
  }
  // 4. Idle.
  if (engineSpeed_ < p.engagedSpeed) {
    double idle = p.idleThrottle;
    if (engineSpeed_ > p.stallSpeed && p.engagedSpeed > p.stallSpeed) {
      idle *= (p.engagedSpeed - engineSpeed_) / (p.engagedSpeed - p.stallSpeed);
    }
    c.throttle = std::max(c.throttle, idle);
  }
  // 5. Stall: the automatic restart.
  if (engineSpeed_ <= p.stallSpeed / 128.0 && !(p.starterTimer > 0.0) && GetGame().GetModeWord() != 2 &&
      !GetGame().IsPaused() && !ControlBound(kControlStarter) && CanStartEngine()) {
    ShiftTo(0, 4);
    StartEngine(false);
  }
  // 6. The starter.
  if (p.starterTimer > 0.0) {
    p.starterTimer -= h0;
    if (p.starterTimer <= 0.0 && engineSpeed_ < p.stallSpeed) engineSpeed_ = p.stallSpeed;
  }
  // 7. Misfire after a failure.
  if (p.wearRate > 0.0) {
    const double n = GetFuelNoise();
    c.throttle *= 1.0 - n * n * p.wearRate;
  }
  // 8. Fuel delivery.
  c.throttle *= GetFuelDelivery();
}
