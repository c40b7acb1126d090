// The transform object that instances, particles and overlays carry: a position, three
// rotation angles and a scale with the 4x4 row-vector matrix they make (rows 0 to 2 the
// axes, row 3 the position).
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

class Transform {
 public:
  static constexpr uint32_t kMatrixValid = 0x1;
  static constexpr uint32_t kScalePending = 0x2;  // scale set but not yet in the matrix

  Transform() = default;

  // Each output may be null.
  void GetPosition(Vec3f* out) const;
  void GetRotation(EulerAngles* out) const;
  void GetScale(Vec3f* out) const;

  // Stores the position and writes it into row 3 with w = 1.
  void SetPosition(const Vec3f& p);
  // Stores the angles reduced modulo 2 pi (ReduceAngle) and rebuilds rows 0 to 2 from them:
  //   row 0 = (cy cz + sx sy sz, cx sz, cy sz sx - cz sy)
  //   row 1 = (sx sy cz - cy sz, cx cz, cy cz sx + sy sz)
  //   row 2 = (sy cx, -sx, cy cx)
  // the transpose of EulerToMatrix. The rows come out unscaled, so a scale other than 1 is
  // marked to be applied again (otherwise a later ApplyScale would silently skip it).
  void SetRotation(const EulerAngles& a);
  // Stores the scale and marks it to be applied.
  void SetScale(const Vec3f& s);
  // When a scale is marked: rows 0, 1 and 2 are multiplied by the x, y and z scale and the
  // mark is cleared.
  void ApplyScale();
  // The matrix becomes the identity (position, angles and scale stay stored).
  void ResetMatrix();
  bool IsValid() const { return (flags_ & kMatrixValid) != 0; }
  // Replaces the whole matrix (a view or parent matrix computed elsewhere).
  void SetMatrix(const Mat4f& m);

  // The angles of the matrix's rotation rows, the inverse of SetRotation: MatrixToEuler of
  // their transpose, so x = asin(-m21), y = atan2(m20, m22), z = atan2(m01, m11), and at
  // gimbal lock (|cos x| = |(m01, m11)| below 1.9073486e-6) z = 0, y = atan2(-m02, m00).
  // Angles come back in [-pi, pi], not reduced into the stored form.
  EulerAngles MatrixToAngles() const;

  const Mat4f& Matrix() const { return matrix_; }
  uint32_t Flags() const { return flags_; }

 private:
  uint32_t flags_ = kMatrixValid;
  Vec3f position_;
  EulerAngles rotation_;
  Vec3f scale_{1.0f, 1.0f, 1.0f};
  Mat4f matrix_;
};
