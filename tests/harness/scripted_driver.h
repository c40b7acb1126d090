// The scripted driver of the harness's computer-car scenarios, until the AI drives them.
#pragma once

#include <algorithm>
#include <cmath>

#include "tools/lib/track_description.h"
#include "vehicles/vehicle.h"

namespace harness {

// Gears of a light car at its own shift points, once its engine runs and no shift is under way:
// first from neutral, up at the upshift speed, down below the gear's downshift speed.
inline void ShiftAtShiftPoints(Vehicle& car) {
  if (car.GetEngineSpeed() <= 0.0f || car.GetShiftTimer() > 0.0f) return;
  const int gear = car.GetGear();
  if (gear == 0 && car.GetTargetGear() == 0) {
    car.ShiftGear(1);
  } else if (gear > 0 && gear < car.GetForwardGears() && car.GetEngineSpeed() >= car.GetUpshiftSpeed()) {
    car.ShiftGear(gear + 1);
  } else if (gear > 1 && car.GetEngineSpeed() < car.GetDownshiftSpeed(gear)) {
    car.ShiftGear(gear - 1);
  }
}

// The scripted driver of one light car: steering by pure pursuit on the centre line moved to
// the car's lane, throttle and brake from a PI controller on one speed plan for the oval,
// gears at the car's own upshift and downshift speeds.
class ScriptedDriver {
 public:
  ScriptedDriver(const track::TrackDescription& track, double lane, double pace = 1.0)
      : track_(track), lane_(lane), pace_(pace) {}

  // The speed plan: the corner speed in the turns, and no more than a braking distance of
  // 5 m/s^2 allows before them.
  double PlannedSpeed(double s) const {
    double v = kStraightSpeed;
    for (double d = 0.0; d <= 200.0; d += 5.0) {
      if (track_.Curvature(track_.Wrap(s + d)) != 0.0) v = std::min(v, std::sqrt(kTurnSpeed * kTurnSpeed + 2.0 * 5.0 * d));
    }
    return v * pace_;
  }

  void Drive(Vehicle& car, double dt) {
    const Vec3f p = car.GetPosition();
    double s = 0.0, t = 0.0;
    track_.Project(Vec3d(p.x, p.y, p.z), &s, &t);
    const Vec3f v = car.GetVelocity();
    const double speed = std::sqrt(v.x * v.x + v.z * v.z);
    // Pure pursuit towards a point of the lane ahead.
    const double look = std::max(12.0, 0.6 * speed);
    const Vec3d target = track_.SurfacePoint(track_.Wrap(s + look), lane_);
    const Vec3f local = car.GetOrientation().Transposed() * (Vec3f(float(target.x), float(target.y), float(target.z)) - p);
    const double alpha = std::atan2(-local.x, -local.z);  // positive: the target lies to the right
    // The path's curvature, and a yaw damper on the difference between the car's yaw rate
    // and the rate that curvature asks for (positive yaw turns the car to the right).
    const double curvature = 2.0 * std::sin(alpha) / look;
    const double yawError = car.GetAngularVelocity().y - speed * curvature;
    const double steer = std::atan(kWheelbase * curvature) - kYawDamping * yawError;
    // The speed plan through a PI controller.
    const double error = PlannedSpeed(s) - speed;
    // The integral stops growing while the pedals are already at their stop in the error's
    // direction, so a long run at full throttle does not carry full throttle into the turn.
    const double before = 0.25 * error + 0.1 * integral_;
    if (!(before >= 1.0 && error > 0.0) && !(before <= 0.0 && error < 0.0))
      integral_ = std::clamp(integral_ + error * dt, -20.0, 20.0);
    const double u = 0.25 * error + 0.1 * integral_;
    const double brake = std::clamp(-0.3 * error, 0.0, 1.0);
    // Traction and brake aids: while a tyre slides, the ceiling of the pedal in use falls,
    // and it rises again once all four grip. At full throttle the demo car's rear tyres break
    // loose up to third gear, and a full brake locks its wheels; either in a turn spins it.
    float grip = 1.0f;
    for (int w = 0; w < Vehicle::kWheels; ++w) grip = std::min(grip, car.GetWheel(w).frictionScale);
    const bool sliding = grip < kSlidingScale;
    const bool braking = car.GetBrake() > 0.0f;
    Ceiling(&throttleCeiling_, sliding && !braking, dt);
    Ceiling(&brakeCeiling_, sliding && braking, dt);
    car.SetControls(float(std::clamp(u, 0.0, throttleCeiling_)), float(std::min(brake, brakeCeiling_)),
                    float(std::clamp(steer / kSteeringLock, -1.0, 1.0)));
    ShiftAtShiftPoints(car);
  }

  double Lane() const { return lane_; }
  // The fraction of the speed plan driven (a caution slows the field).
  void SetPace(double pace) { pace_ = pace; }

 private:
  static constexpr double kStraightSpeed = 70.0;
  static constexpr double kTurnSpeed = 44.0;
  static constexpr double kWheelbase = 2.8;
  static constexpr double kSteeringLock = 0.43;
  static constexpr double kYawDamping = 0.12;
  static void Ceiling(double* ceiling, bool lower, double dt) {
    *ceiling = lower ? std::max(*ceiling - kCeilingDrop * dt, kLowestCeiling) : std::min(*ceiling + kCeilingRise * dt, 1.0);
  }

  static constexpr float kSlidingScale = 0.9f;  // a tyre's friction scale below this slides
  static constexpr double kCeilingDrop = 3.0;   // per second while sliding
  static constexpr double kCeilingRise = 1.0;   // per second while gripping
  static constexpr double kLowestCeiling = 0.2;
  const track::TrackDescription& track_;
  double lane_;
  double pace_;
  double integral_ = 0.0;
  double throttleCeiling_ = 1.0, brakeCeiling_ = 1.0;
};

}  // namespace harness
