// Double-precision rotation helpers of the multibody library. Matrices are row-major 3x3
// from body to world axes (world = M local); their columns are the body axes in world
// coordinates. These are the library's own: the engine's single-precision routines compose
// rotation vectors differently (docs/multibody.md).
#pragma once

#include "engine/math/math_types.h"

namespace body_math {

// The orientation of three angles (a, b, c), sa = sin a and so on:
//   row 0: cb cc + sb sa sc,  sb sa cc - cb sc,  sb ca
//   row 1: sc ca,             cc ca,             -sa
//   row 2: cb sa sc - sb cc,  sb sc + cb sa cc,  cb ca
void AnglesToMatrix(const Vec3d& angles, Mat3d& m);
// a = -asin(m12) with m12 held within [-1, 1]; when the held |m12| is exactly 1,
// b = atan2(-m20, m00) and c = 0, else b = atan2(m02, m22) and c = atan2(m10, m11).
void MatrixToAngles(const Mat3d& m, Vec3d& angles);

// M becomes R(n, theta) M with theta = |q|, n = q / theta (Rodrigues form); a zero vector
// leaves M unchanged.
void RotateByWorldVector(Mat3d& m, const Vec3d& q);
// M becomes M R(n, theta): a rotation given in body axes. Optionally returns the angles.
void RotateByBodyVector(Mat3d& m, const Vec3d& q, Vec3d* angles = nullptr);
// Rotation about the first body axis by t: column 1 becomes col2 sin t + col1 cos t and
// column 2 becomes col2 cos t - col1 sin t. Optionally returns the angles.
void RotateAboutFirstAxis(Mat3d& m, double t, Vec3d* angles = nullptr);

// C = A B (C may be A or B).
void Multiply(const Mat3d& a, const Mat3d& b, Mat3d& c);
// Unit normal of (p0 - p1) x (p2 - p1); (0, 1, 0) and -1 for a zero cross product, else 0.
int TriangleNormal(const Vec3d& p0, const Vec3d& p1, const Vec3d& p2, Vec3d& normal);
// The rotation vector that turns unit vector x onto unit vector y: zero when x x y is zero,
// else (x x y) acos(x . y held within [-1, 1]) / |x x y|.
Vec3d RotationVectorBetween(const Vec3d& x, const Vec3d& y);

// Small vector helpers used throughout the library.
inline Vec3d MulVec(const Mat3d& m, const Vec3d& v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}
// M^T v.
inline Vec3d MulTransposed(const Mat3d& m, const Vec3d& v) {
  return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
          m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

}  // namespace body_math
