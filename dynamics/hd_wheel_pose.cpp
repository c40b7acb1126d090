// The full model's wheels as the car's graphics draw them.
#include "dynamics/hdvehicle.h"

namespace {

Mat3f RelativeOrientation(const Mat3d& chassis, const Mat3d& part) {
  Mat3f out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      double v = 0.0;
      for (int k = 0; k < 3; ++k) v += chassis(k, r) * part(k, c);
      out(r, c) = static_cast<float>(v);
    }
  }
  return out;
}

}  // namespace

bool HDVehicle::GetWheelPose(int corner, Vec3f* centre, Mat3f* tire, Mat3f* spindle) const {
  if (!IsBuilt() || chassis_ == nullptr || corner < 0 || corner >= kWheels) return false;
  const HDWheel& w = wheels_[corner];
  if (w.wheelBody == nullptr) return false;
  const Vec3d offset = TransposedTimes(chassis_->orientation, w.wheelBody->position - GetReferencePosition());
  if (centre != nullptr)
    *centre = Vec3f(static_cast<float>(offset.x), static_cast<float>(offset.y), static_cast<float>(offset.z));
  const Mat3f tireMatrix = RelativeOrientation(chassis_->orientation, w.wheelBody->orientation);
  if (tire != nullptr) *tire = tireMatrix;
  if (spindle != nullptr) {
    *spindle = w.spindleBody != nullptr ? RelativeOrientation(chassis_->orientation, w.spindleBody->orientation)
                                        : tireMatrix;
  }
  return true;
}
