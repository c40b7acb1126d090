// The full model's wheels relative to the chassis: as the car's graphics draw them (matrices)
// and as the network state carries them (angles). Both forms come from one reading of the
// wheel's carrier (spindle, or the rear axle of a live axle) and the wheel body.
#include "dynamics/body_math.h"
#include "dynamics/hdvehicle.h"

namespace {

float F(double v) { return static_cast<float>(v); }

Vec3f ToFloat3(const Vec3d& v) { return Vec3f(F(v.x), F(v.y), F(v.z)); }

Mat3f ToFloat3x3(const Mat3d& m) {
  Mat3f out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out(r, c) = F(m(r, c));
  return out;
}

void AnglesOf(const Mat3d& m, float out[3]) {
  Vec3d a;
  body_math::MatrixToAngles(m, a);
  out[0] = F(a.x), out[1] = F(a.y), out[2] = F(a.z);
}

}  // namespace

bool HDVehicle::ReadWheelFrames(int corner, WheelFrames* out) const {
  if (!IsBuilt() || chassis_ == nullptr || corner < 0 || corner >= kWheels) return false;
  const HDWheel& w = wheels_[corner];
  // A wheel on a live rear axle has no spindle: the axle carries it.
  const PhysicsBody* carrier = w.spindleBody != nullptr ? w.spindleBody : rearAxle_;
  if (carrier == nullptr || w.wheelBody == nullptr) return false;
  const Vec3d reference = GetReferencePosition();
  out->hasSpindle = w.spindleBody != nullptr;
  out->carrierAt = TransposedTimes(chassis_->orientation, carrier->position - reference);
  out->wheelAt = TransposedTimes(chassis_->orientation, w.wheelBody->position - reference);
  out->carrier = chassis_->orientation.Transposed() * carrier->orientation;
  out->wheel = chassis_->orientation.Transposed() * w.wheelBody->orientation;
  return true;
}

bool HDVehicle::GetWheelPose(int corner, Vec3f* centre, Mat3f* tire, Mat3f* spindle) const {
  WheelFrames f;
  if (!ReadWheelFrames(corner, &f)) return false;
  if (centre != nullptr) *centre = ToFloat3(f.wheelAt);
  if (tire != nullptr) *tire = ToFloat3x3(f.wheel);
  if (spindle != nullptr) *spindle = ToFloat3x3(f.carrier);
  return true;
}

void HDVehicle::GetWheelPose(int wheel, float position[3], float spindleAngles[3], float wheelAngles[3]) const {
  WheelFrames f;
  if (!ReadWheelFrames(wheel, &f)) return;
  // The spindle's centre, or for an axle wheel its own centre, stands for the wheel's place.
  const Vec3d at = f.hasSpindle ? f.carrierAt : f.wheelAt;
  position[0] = F(at.x), position[1] = F(at.y), position[2] = F(at.z);
  AnglesOf(f.carrier, spindleAngles);
  AnglesOf(f.carrier.Transposed() * f.wheel, wheelAngles);
}
