// The full car model's controls: the driver's inputs each tick (the input layer's, or the
// scripted ones of tests and the harness), gear requests, clutch, steering targets and brake
// torques, and the engine's controls (shift sequence, limiters, idle, stall, starter,
// misfire, fuel delivery).
#include <algorithm>
#include <cmath>

#include "dynamics/hdvehicle.h"
#include "race/steward.h"
#include "shell/controls.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "vehicles/vehicle.h"

#ifdef __FAST_MATH__
#error "The full car model relies on IEEE arithmetic: build it without -ffast-math."
#endif

namespace {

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

void HDVehicle::ReadControls() {
  Powertrain& p = power_;
  const double h0 = tickLength_;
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
  int request = in.shiftUp && !in.shiftDown ? 1 : in.shiftDown && !in.shiftUp ? -1 : 0;
  // 2. One shift per press; the neutral button on its press.
  const int previousRequest = lastShiftRequest_;
  lastShiftRequest_ = request;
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
  // 5. The steering ratio: both ratios are lock / maximum, so the current lock is the
  // setup's lock at every speed.
  const double currentLock = steering_.lock;
  std::fill(std::begin(aidForce_), std::end(aidForce_), 0.0);
  // 12. Manual gears.
  if (in.gear != -2 && in.gear != lastGearSelection_ && in.gear >= -1 && in.gear <= p.forwardGears) {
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
  // 15. The clutch: "Auto Clutch", then the pedal's dead zones.
  double clutch = std::clamp(in.clutch, 0.0, 1.0);
  if (aids_[kAutoClutch]) {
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
  // 16. Hold.
  if (holdState_ == 1 && p.gear != 0) {
    holdState_ = 0;
  } else if (holdState_ != 0) {
    c.brake = 1.0;
    if (holdState_ == 2) c.clutch = 1.0;
  }
  controls_ = c;
  // 17. Brakes: pressures by bias, the handbrake on the rear, none on an axle without both
  // wheels attached; torque = pressure x gain + offset.
  for (int w = 0; w < kWheels; ++w) {
    HDWheel& wheel = wheels_[w];
    const bool rear = w >= 2;
    double pressure = c.brake * brakePressure_ * (rear ? rearBrakeBias_ : 1.0 - rearBrakeBias_);
    if (rear) pressure += c.handbrake * handbrakePressure_;
    const HDWheel& mate = wheels_[w ^ 1];
    if (wheel.detached || mate.detached || wheel.wheelBody == nullptr || mate.wheelBody == nullptr) pressure = 0.0;
    wheel.brakeTorque = pressure * wheel.brakeTorqueGain * wheel.brakeEffectiveness + wheel.brakeTorqueOffset;
  }
  // 18. The engine's controls.
  ApplyEngineControls(aids_[kShiftMode], aids_[kAutoClutch]);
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
