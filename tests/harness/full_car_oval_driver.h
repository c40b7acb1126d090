// A scripted driver for the full car model on the demo oval: pure pursuit on the track's
// parametric centre line and one speed plan (the banked-turn limit at 90 % for a given tyre
// friction, full throttle on the straights, braking at a given limit between them) followed
// by a PI controller on throttle and brake. Gears are the car's own automatic shifting.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "dynamics/hdvehicle.h"
#include "tools/lib/track_description.h"

namespace harness {

// The oval's speed plan, tabled every metre of lap distance.
class OvalSpeedPlan {
 public:
  static constexpr double kShare = 0.9;
  // Higher than the car reaches on a straight: full throttle.
  static constexpr double kUnlimited = 150.0;

  // `friction`: the tyres' friction coefficient the turns are planned with.
  OvalSpeedPlan(const track::TrackDescription& track, double braking, double friction)
      : track_(track), friction_(friction) {
    const int n = static_cast<int>(std::ceil(track.Length()));
    // Each turn is driven at one speed, the lowest its banked-turn limit takes along it
    // (where the bank runs down at its ends): no braking inside a turn.
    std::vector<double> limit(n);
    double turn = kUnlimited;
    for (int i = 0; i < n; ++i) turn = std::min(turn, TurnLimit(i));
    for (int i = 0; i < n; ++i) limit[i] = track.Curvature(i) != 0.0 ? turn : kUnlimited;
    speeds_.assign(n, kUnlimited);
    // Every point no faster than a stop at `braking` to any turn point up to 400 m ahead.
    for (int i = 0; i < n; ++i) {
      double v = limit[i];
      for (int d = 1; d <= 400; ++d) v = std::min(v, std::sqrt(limit[(i + d) % n] * limit[(i + d) % n] + 2.0 * braking * d));
      speeds_[i] = v;
    }
  }
  // The banked-turn limit at 90 %, or kUnlimited where the track runs straight.
  double TurnLimit(double s) const {
    const double k = track_.Curvature(track_.Wrap(s));
    if (k == 0.0) return kUnlimited;
    const double bank = track_.Banking(track_.Wrap(s));
    const double v2 = 9.81 / k * (std::sin(bank) + friction_ * std::cos(bank)) /
                      (std::cos(bank) - friction_ * std::sin(bank));
    return kShare * std::sqrt(v2);
  }
  double Speed(double s) const {
    const double x = track_.Wrap(s);
    const int n = static_cast<int>(speeds_.size());
    const int i = std::min(static_cast<int>(x), n - 1);
    const double f = x - i;
    return speeds_[i] * (1.0 - f) + speeds_[(i + 1) % n] * f;
  }
  // The lap time the plan predicts for a car accelerating at `accel(v)`: each metre at the
  // lower of the plan and the speed the car reaches from the metre before, starting from the
  // plan's speed at the slowest point and running two laps so the start is forgotten.
  template <class Accel>
  double PredictLapTime(Accel accel) const {
    const int n = static_cast<int>(speeds_.size());
    const double step = track_.Length() / n;
    int slowest = 0;
    for (int i = 1; i < n; ++i) {
      if (speeds_[i] < speeds_[slowest]) slowest = i;
    }
    double v = speeds_[slowest], time = 0.0;
    for (int k = 0; k < 2 * n; ++k) {
      const int i = (slowest + k) % n;
      const double next = std::min(speeds_[(i + 1) % n], std::sqrt(v * v + 2.0 * accel(v) * step));
      if (k >= n) time += 2.0 * step / (v + next);
      v = next;
    }
    return time;
  }

 private:
  const track::TrackDescription& track_;
  double friction_;
  std::vector<double> speeds_;
};

// The plan's speed through a PI controller onto throttle and brake, as both oval drivers
// (the full and the light car's) follow it.
class OvalPedals {
 public:
  // The controller's demand for the next `dt` seconds at `speed` against the plan's `planned`
  // speed: positive for throttle, negative for brake. The integral grows only while the
  // pedals are not saturated.
  double Demand(double planned, double speed, double dt) {
    const double error = planned - speed;
    const double u = kP * error + kI * integral_;
    if ((u > -1.0 && u < 1.0) || (u >= 1.0 && error < 0.0) || (u <= -1.0 && error > 0.0)) {
      integral_ = std::clamp(integral_ + error * dt, -kIntegralLimit, kIntegralLimit);
    }
    return u;
  }
  // Moves the pedals toward `throttle` and `brake` (each held to 0..1) at most kPedalRate
  // per second, as a driver's feet do.
  void Move(double throttle, double brake, double dt) {
    const double step = kPedalRate * dt;
    throttle_ = std::clamp(std::clamp(throttle, 0.0, 1.0), throttle_ - step, throttle_ + step);
    brake_ = std::clamp(std::clamp(brake, 0.0, 1.0), brake_ - step, brake_ + step);
  }
  double Throttle() const { return throttle_; }
  double Brake() const { return brake_; }

 private:
  static constexpr double kPedalRate = 2.0;
  static constexpr double kP = 0.3;
  static constexpr double kI = 0.2;
  static constexpr double kIntegralLimit = 5.0;
  double integral_ = 0.0;
  double throttle_ = 0.0, brake_ = 0.0;
};

class OvalDriver {
 public:
  OvalDriver(const track::TrackDescription& track, const OvalSpeedPlan& plan, double lane = 0.0)
      : track_(track), plan_(plan), lane_(lane) {}

  // The car's lap distance and lateral offset on the racing surface.
  void Where(const HDVehicle& car, double* s, double* t) const {
    track_.Project(car.GetReferencePosition(), s, t);
  }
  static double HorizontalSpeed(const HDVehicle& car) {
    const Vec3d v = car.GetChassis()->velocity;
    return std::sqrt(v.x * v.x + v.z * v.z);
  }

  // The inputs for the next `dt` seconds, handed to the car.
  void Drive(HDVehicle& car, double dt) {
    double s = 0.0, t = 0.0;
    Where(car, &s, &t);
    const double speed = HorizontalSpeed(car);
    const PhysicsBody& chassis = *car.GetChassis();
    const double look = std::max(15.0, 0.7 * speed);
    const Vec3d target = track_.SurfacePoint(track_.Wrap(s + look), lane_);
    const Vec3d local = HDVehicle::TransposedTimes(chassis.orientation, target - car.GetReferencePosition());
    // Car frame: x to the left, the nose along -z; positive steering turns to the left.
    const double alpha = std::atan2(local.x, -local.z);
    const double curvature = 2.0 * std::sin(alpha) / look;
    // Yaw about the world's vertical, positive to the left (a positive rate about +y turns
    // the nose toward -x, the right), damped toward the path's rate.
    const double yawLeft = -chassis.angularVelocity.y;
    const double angle = std::atan(kWheelbase * curvature) - kYawDamping * (yawLeft - speed * curvature);
    HDVehicle::DriverInputs in;
    in.steering = std::clamp(angle / car.GetSteeringLock(), -1.0, 1.0);
    const double u = pedals_.Demand(plan_.Speed(s), speed, dt);
    // The throttle eased while a driven (rear) tyre slides past its peak, as a driver feels
    // the back end go.
    const double rearSlip = std::max(std::fabs(car.GetWheel(2).slipValue), std::fabs(car.GetWheel(3).slipValue));
    const double traction = std::clamp(1.0 - 2.0 * (rearSlip - kRearSlip), 0.0, 1.0);
    // The brake eased the same way while any tyre slides past its peak (threshold braking).
    double slip = 0.0;
    for (int c = 0; c < HDVehicle::kWheels; ++c) slip = std::max(slip, std::fabs(car.GetWheel(c).slipValue));
    const double grip = std::clamp(1.0 - 2.0 * (slip - kRearSlip), 0.0, 1.0);
    pedals_.Move(std::min(u, traction), std::min(-u, grip), dt);
    in.throttle = pedals_.Throttle();
    in.brake = pedals_.Brake();
    car.SetDriverInputs(in);
  }

 private:
  static constexpr double kWheelbase = 2.8;
  static constexpr double kYawDamping = 0.3;
  static constexpr double kRearSlip = 0.8;
  const track::TrackDescription& track_;
  const OvalSpeedPlan& plan_;
  double lane_;
  OvalPedals pedals_;
};

}  // namespace harness
