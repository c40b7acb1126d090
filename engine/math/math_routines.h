// Orientation conversions (Euler angles, 3x3 rotation matrices, unit quaternions, rotation
// vectors, direction vectors), in-place rotations of a matrix about its own axes, quaternion
// interpolation, the emulated x87 precision switch and a small Gauss-Jordan solver.
//
// These matrices act on column vectors (v' = M v); the 4x4 transforms of the 3D engine use
// the transpose (see math_types.h and docs/math-conventions.md). Everything is single
// precision except the solver.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

// The matrix of Euler angles (x, y, z), with sx = sin x and so on:
//   row 0: sy sx sz + cz cy,  sy sx cz - sz cy,  sy cx
//   row 1: sz cx,             cz cx,             -sx
//   row 2: sz cy sx - cz sy,  sz sy + cz cy sx,  cy cx
void EulerToMatrix(const EulerAngles& angles, Mat3f& out);

// Inverse of EulerToMatrix: x = -asin(m5) with m5 clamped to [-1, 1]; y = atan2(m2, m8),
// z = atan2(m3, m4). At gimbal lock (x = +-pi/2: |m5| >= 1, or |cos x| = |(m3, m4)| below
// kGimbalCosine) y and z turn about the same axis, so z is 0 and y = atan2(-m6, m0). x
// comes back in [-pi/2, pi/2], y and z in [-pi, pi].
inline constexpr float kGimbalCosine = 1.9073486e-6f;
void MatrixToEuler(const Mat3f& m, EulerAngles& out);

// m0 = 1 - 2(y^2 + z^2), m1 = 2xy - 2wz, m2 = 2xz + 2wy, m3 = 2xy + 2wz, ... (column vectors).
void QuaternionToMatrix(const Quaternion& q, Mat3f& out);
// A quaternion of the same rotation; the branch is chosen on the diagonal so that
// half-turns (trace + 1 small) stay accurate. The overall sign may differ between branches.
void MatrixToQuaternion(const Mat3f& m, Quaternion& out);
void QuaternionToEuler(const Quaternion& q, EulerAngles& out);
void EulerToQuaternion(const EulerAngles& angles, Quaternion& out);
// The rotation axis scaled by the angle; the zero vector when 1 - w^2 is not above 0.
void QuaternionToRotationVector(const Quaternion& q, Vec3f& out);

// Direction vectors of an orientation: forward = -(m2, m5, m8), up = (m1, m4, m7),
// right = -(m0, m3, m6) of the Euler matrix. Each output may be null. Always true.
bool EulerToVectors(const EulerAngles& angles, Vec3f* forward, Vec3f* up, Vec3f* right);
// Inverse of EulerToVectors. False (out untouched) for a null output, a zero forward or up
// vector, vectors that are exactly parallel after normalising, or any pair whose cross
// product has zero length (nearly parallel vectors, which would give NaN angles).
bool VectorsToEuler(const Vec3f& forward, const Vec3f& up, EulerAngles* out);

// m0 = cos b cos a, m1 = -sin b cos a, m2 = sin a, m3 = sin b, m4 = cos b, m5 = 0,
// m6 = -cos b sin a, m7 = sin b sin a, m8 = cos a.
void TwoAngleMatrix(Mat3f& out, float a, float b);

// M = M x EulerToMatrix(a, 0, 0) (resp. (0, a, 0), (0, 0, a)), in place; `out` receives the
// Euler angles of the new matrix.
void MatrixRotateX(Mat3f& m, float a, EulerAngles& out);
// The same turn without the Euler angles.
void MatrixRotateX(Mat3f& m, float a);
void MatrixRotateY(Mat3f& m, float a, EulerAngles& out);
void MatrixRotateZ(Mat3f& m, float a, EulerAngles& out);
// M = M x R, R the rotation by |v| about the axis -v/|v| (column-vector form); for a matrix
// whose rows are body axes this turns the body by |v| about v. A zero v leaves M as it is.
// `out` receives the Euler angles of the result.
void MatrixRotateByVector(Mat3f& m, const Vec3f& v, EulerAngles& out);
// The same turn without the Euler angles.
void MatrixRotateByVector(Mat3f& m, const Vec3f& v);

// Shorter-arc interpolation from q1 (t = 0) to q2 (t = 1); the result is not normalised.
// Returns 0 when the spherical weights were used, 1 for the linear fall-back that nearly
// equal quaternions (1 - dot <= 0.02) take.
int QuaternionSlerp(Quaternion& out, const Quaternion& q1, const Quaternion& q2, float t);

// The 3D engine's quaternion routines, on quaternions stored x, y, z, w. The matrix is for
// row vectors (p' = p M), the transpose of QuaternionToMatrix, so it drops straight into
// the rotation rows of a 4x4 transform.
void QuaternionXyzwToMatrix(const QuaternionXyzw& q, Mat3f& out);
// The same interpolation as QuaternionSlerp (shorter arc, linear weights when nearly equal).
void QuaternionXyzwSlerp(QuaternionXyzw& out, const QuaternionXyzw& q1, const QuaternionXyzw& q2,
                         float t);

// Emulated x87 precision control. The engine computes with SSE, whose precision follows the
// type (float or double) and not a control word, so these keep a per-thread copy of the
// control word for callers that switch and restore precision; they never touch the real
// floating-point state. Field values (mask 0x300): 0x000 single, 0x200 double, 0x300
// extended. The emulated word starts as 0x027F: double precision, all exceptions masked.
inline constexpr uint32_t kFpuPrecisionMask = 0x300;
inline constexpr uint32_t kFpuPrecisionSingle = 0x000;
inline constexpr uint32_t kFpuPrecisionDouble = 0x200;
inline constexpr uint32_t kFpuPrecisionExtended = 0x300;
inline constexpr uint32_t kFpuExceptionMask = 0x3F;  // the six exception mask bits
inline constexpr uint32_t kFpuDefaultControlWord = 0x027F;

// Sets the precision field when it differs from `bits`; returns the previous field.
uint32_t SetFpuPrecision(uint32_t bits);
// Writes the precision field unconditionally.
void LoadFpuPrecision(uint32_t bits);
// Precision flag 0x1 selects 24-bit precision, else flag 0x2 53-bit; exception flag 0x4
// masks all six exceptions, else flag 0x8 unmasks them. Other bits change nothing.
inline constexpr unsigned kFpuControlSingle = 0x1;
inline constexpr unsigned kFpuControlDouble = 0x2;
inline constexpr unsigned kFpuControlMaskAll = 0x4;
inline constexpr unsigned kFpuControlUnmaskAll = 0x8;
void SetFpuControl(unsigned precision, unsigned exceptions);
// The emulated control word of this thread.
uint32_t FpuControlWord();
void SetFpuControlWord(uint32_t word);

// Gauss-Jordan elimination of n rows of n + 1 doubles (the augmented matrix, one pointer per
// row), in place. A pivot that is exactly 0 is swapped with the first later row that has a
// non-zero entry in that column. On success column n holds the solution; the other columns
// are left partly reduced.
//
// The two entry points differ only in their result codes:
//   SolveLinearSystem: 1 when solved, 0 when singular.
//   GaussJordanSolve:  0 when solved, -1 when singular.
[[nodiscard]] int SolveLinearSystem(double* const* rows, int n);
[[nodiscard]] int GaussJordanSolve(double* const* rows, int n);
