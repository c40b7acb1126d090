// The oval's scripted driver for a light car: the full car's oval plan (OvalSpeedPlan) followed
// the same way, so the two models can be compared under one driver. Pure pursuit on the
// track's parametric centre line, the plan's speed through the same PI controller and pedal
// rate, gears at the car's own upshift and downshift speeds.
#pragma once

#include <algorithm>
#include <cmath>

#include "tests/harness/full_car_oval_driver.h"
#include "tests/harness/scripted_driver.h"
#include "tools/lib/track_description.h"
#include "vehicles/vehicle.h"

namespace harness {

// A pose on the racing surface at lap distance s: level with the bank, heading along the track.
inline Mat3d BankedPose(const track::TrackDescription& track, double s) {
  Mat3d o;
  o.SetColumn(0, track.BankedLeft(s));
  o.SetColumn(1, track.SurfaceNormal(s));
  o.SetColumn(2, track.Heading(s) * -1.0);
  return o;
}

class LightOvalDriver {
 public:
  LightOvalDriver(const track::TrackDescription& track, const OvalSpeedPlan& plan, double lane = 0.0)
      : track_(track), plan_(plan), lane_(lane) {}

  static double HorizontalSpeed(const Vehicle& car) {
    const Vec3f v = car.GetVelocity();
    return std::sqrt(double(v.x) * v.x + double(v.z) * v.z);
  }

  void Drive(Vehicle& car, double dt) {
    const Vec3f p = car.GetPosition();
    double s = 0.0, t = 0.0;
    track_.Project(Vec3d(p.x, p.y, p.z), &s, &t);
    const double speed = HorizontalSpeed(car);
    // Pure pursuit towards a point of the lane ahead (positive: the target lies to the right).
    const double look = std::max(15.0, 0.7 * speed);
    const Vec3d target = track_.SurfacePoint(track_.Wrap(s + look), lane_);
    const Vec3f local =
        car.GetOrientation().Transposed() * (Vec3f(float(target.x), float(target.y), float(target.z)) - p);
    const double alpha = std::atan2(-local.x, -local.z);
    const double curvature = 2.0 * std::sin(alpha) / look;
    const double yawError = car.GetAngularVelocity().y - speed * curvature;
    const double steer = std::atan(kWheelbase * curvature) - kYawDamping * yawError;
    const double u = pedals_.Demand(plan_.Speed(s), speed, dt);
    pedals_.Move(u, -u, dt);
    car.SetControls(float(pedals_.Throttle()), float(pedals_.Brake()),
                    float(std::clamp(steer / kSteeringLock, -1.0, 1.0)));
    ShiftAtShiftPoints(car);
  }

 private:
  static constexpr double kWheelbase = 2.8;
  static constexpr double kSteeringLock = 0.43;
  static constexpr double kYawDamping = 0.12;
  const track::TrackDescription& track_;
  const OvalSpeedPlan& plan_;
  double lane_;
  OvalPedals pedals_;
};

}  // namespace harness
