// The transform object: position, angles and scale and the row-vector matrix they make.
#include "engine/math/transform.h"

#include <cmath>

#include "engine/math/math_routines.h"

// Keeps position, angles and scale beside the matrix built from them, and the two sides are
// updated at different times. Position and rotation go into the matrix at once, while a scale is
// only stored and flagged. Callers therefore run ApplyScale after SetScale or SetRotation and
// before using a scaled matrix.
void Transform::GetPosition(Vec3f* out) const {
  if (out) *out = position_;
}

void Transform::GetRotation(EulerAngles* out) const {
  if (out) *out = rotation_;
}

void Transform::GetScale(Vec3f* out) const {
  if (out) *out = scale_;
}

void Transform::SetPosition(const Vec3f& p) {
  position_ = p;
  matrix_.SetTranslation(p);
  matrix_[15] = 1.0f;
}

void Transform::SetRotation(const EulerAngles& a) {
  rotation_ = EulerAngles(ReduceAngle(a.x), ReduceAngle(a.y), ReduceAngle(a.z));
  const float sx = std::sin(rotation_.x), cx = std::cos(rotation_.x);
  const float sy = std::sin(rotation_.y), cy = std::cos(rotation_.y);
  const float sz = std::sin(rotation_.z), cz = std::cos(rotation_.z);
  // Row 3 is left alone, so the position survives a new rotation. With only y = pi/2, row 0
  // becomes about (0, 0, -1) and row 2 about (1, 0, 0).
  matrix_.SetRow3(0, Vec3f(cy * cz + sx * sy * sz, cx * sz, cy * sz * sx - cz * sy));
  matrix_.SetRow3(1, Vec3f(sx * sy * cz - cy * sz, cx * cz, cy * cz * sx + sy * sz));
  matrix_.SetRow3(2, Vec3f(sy * cx, -sx, cy * cx));
  if (scale_ != Vec3f(1.0f, 1.0f, 1.0f)) flags_ |= kScalePending;
}

void Transform::SetScale(const Vec3f& s) {
  scale_ = s;
  flags_ |= kScalePending;
}

void Transform::ApplyScale() {
  // The rows are scaled in place, so without this return a second call would turn a row of length
  // 2 into one of length 4.
  if (!(flags_ & kScalePending)) return;
  matrix_.SetRow3(0, matrix_.Row3(0) * scale_.x);
  matrix_.SetRow3(1, matrix_.Row3(1) * scale_.y);
  matrix_.SetRow3(2, matrix_.Row3(2) * scale_.z);
  flags_ &= ~kScalePending;
}

void Transform::ResetMatrix() {
  matrix_ = Mat4f::Identity();
  flags_ |= kMatrixValid;
}

void Transform::SetMatrix(const Mat4f& m) {
  matrix_ = m;
  flags_ |= kMatrixValid;
}

EulerAngles Transform::MatrixToAngles() const {
  // The rotation rows are the transpose of the Euler matrix, so the same rule applies.
  EulerAngles a;
  MatrixToEuler(matrix_.Rotation().Transposed(), a);
  return a;
}
