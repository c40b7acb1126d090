// Orientation conversions, matrix rotations, slerp, the emulated precision switch and the
// Gauss-Jordan solver.
#include "engine/math/math_routines.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Euler angles of a column-vector rotation matrix. The sine argument is clamped because a
// product of rounded rotations can leave |m5| a little above 1, where asin gives NaN. At
// x = +-pi/2 only y + z (or y - z) is defined, so z is taken as 0 and y carries the turn.
// That branch is taken from |m5| = 1 on, and also while |cos x| (the length of (m3, m4)) is
// below kGimbalCosine: there m2 and m8, the other measure of y, are rounding noise and
// atan2 of them would give an arbitrary y and z.
EulerAngles EulerOfMatrix(const Mat3f& m) {
  const float s = std::clamp(m[5], -1.0f, 1.0f);
  EulerAngles a;
  a.x = -std::asin(s);
  if (std::fabs(s) < 1.0f && std::hypot(m[3], m[4]) >= kGimbalCosine) {
    a.y = std::atan2(m[2], m[8]);
    a.z = std::atan2(m[3], m[4]);
  } else {
    a.y = std::atan2(-m[6], m[0]);
    a.z = 0.0f;
  }
  return a;
}

// Rotates column pair (j, k) of every row: (pj, pk) becomes (pj c + pk s, pk c - pj s).
// This is M x EulerToMatrix of one angle about the third axis.
void RotateColumns(Mat3f& m, int j, int k, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  for (int r = 0; r < 3; ++r) {
    const float pj = m(r, j);
    const float pk = m(r, k);
    m(r, j) = pj * c + pk * s;
    m(r, k) = pk * c - pj * s;
  }
}

// Shared elimination of the two solvers: true when every column found a non-zero pivot.
bool EliminateGaussJordan(double* const* rows, int n) {
  for (int c = 0; c < n; ++c) {
    double* pivotRow = rows[c];
    if (pivotRow[c] == 0.0) {
      int swap = c + 1;
      while (swap < n && rows[swap][c] == 0.0) ++swap;
      if (swap == n) return false;
      // Only columns c..n matter from here on; the earlier ones are not read again.
      for (int j = c; j <= n; ++j) std::swap(pivotRow[j], rows[swap][j]);
    }
    const double pivot = pivotRow[c];
    if (pivot != 1.0) {
      const double inv = 1.0 / pivot;
      for (int j = c + 1; j <= n; ++j) pivotRow[j] *= inv;
    }
    for (int i = 0; i < n; ++i) {
      if (i == c) continue;
      double* row = rows[i];
      const double f = row[c];
      if (f == 0.0) continue;
      for (int j = c + 1; j <= n; ++j) {
        if (pivotRow[j] != 0.0) row[j] -= f * pivotRow[j];
      }
    }
  }
  return true;
}

thread_local uint32_t t_fpuControlWord = kFpuDefaultControlWord;

}  // namespace

void EulerToMatrix(const EulerAngles& a, Mat3f& out) {
  const float sx = std::sin(a.x), cx = std::cos(a.x);
  const float sy = std::sin(a.y), cy = std::cos(a.y);
  const float sz = std::sin(a.z), cz = std::cos(a.z);
  out[0] = sy * sx * sz + cz * cy;
  out[1] = sy * sx * cz - sz * cy;
  out[2] = sy * cx;
  out[3] = sz * cx;
  out[4] = cz * cx;
  out[5] = -sx;
  out[6] = sz * cy * sx - cz * sy;
  out[7] = sz * sy + cz * cy * sx;
  out[8] = cy * cx;
}

void MatrixToEuler(const Mat3f& m, EulerAngles& out) { out = EulerOfMatrix(m); }

void QuaternionToMatrix(const Quaternion& q, Mat3f& out) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  out[0] = 1.0f - 2.0f * (y * y + z * z);
  out[1] = 2.0f * x * y - 2.0f * w * z;
  out[2] = 2.0f * x * z + 2.0f * w * y;
  out[3] = 2.0f * x * y + 2.0f * w * z;
  out[4] = 1.0f - 2.0f * (x * x + z * z);
  out[5] = 2.0f * y * z - 2.0f * w * x;
  out[6] = 2.0f * x * z - 2.0f * w * y;
  out[7] = 2.0f * y * z + 2.0f * w * x;
  out[8] = 1.0f - 2.0f * (x * x + y * y);
}

void MatrixToQuaternion(const Mat3f& m, Quaternion& out) {
  // Below this, sqrt(trace + 1) loses too much precision and the largest diagonal element
  // picks the component to start from.
  constexpr float kTraceThreshold = 0.0625f;
  const float t = m[0] + m[4] + m[8] + 1.0f;
  if (t > kTraceThreshold) {
    const float s = std::sqrt(t);
    const float f = 0.5f / s;
    out.w = s * 0.5f;
    out.x = (m[7] - m[5]) * f;
    out.y = (m[2] - m[6]) * f;
    out.z = (m[3] - m[1]) * f;
  } else if (m[0] > m[4] && m[0] > m[8]) {
    const float s = std::sqrt(1.0f + m[0] - m[4] - m[8]);
    const float f = 0.5f / s;
    out.x = s * 0.5f;
    out.w = (m[7] - m[5]) * f;
    out.y = (m[1] + m[3]) * f;
    out.z = (m[2] + m[6]) * f;
  } else if (m[4] > m[8]) {
    const float s = std::sqrt(1.0f + m[4] - m[0] - m[8]);
    const float f = 0.5f / s;
    out.y = s * 0.5f;
    out.w = (m[2] - m[6]) * f;
    out.x = (m[1] + m[3]) * f;
    out.z = (m[5] + m[7]) * f;
  } else {
    const float s = std::sqrt(1.0f + m[8] - m[0] - m[4]);
    const float f = 0.5f / s;
    out.z = s * 0.5f;
    out.w = (m[3] - m[1]) * f;
    out.x = (m[2] + m[6]) * f;
    out.y = (m[5] + m[7]) * f;
  }
}

void QuaternionToEuler(const Quaternion& q, EulerAngles& out) {
  Mat3f m;
  QuaternionToMatrix(q, m);
  out = EulerOfMatrix(m);
}

void EulerToQuaternion(const EulerAngles& a, Quaternion& out) {
  const float shx = std::sin(a.x * 0.5f), chx = std::cos(a.x * 0.5f);
  const float shy = std::sin(a.y * 0.5f), chy = std::cos(a.y * 0.5f);
  const float shz = std::sin(a.z * 0.5f), chz = std::cos(a.z * 0.5f);
  out.w = shz * shy * shx + chz * chy * chx;
  out.x = chz * chy * shx + shz * shy * chx;
  out.y = chz * shy * chx - chy * shz * shx;
  out.z = chy * shz * chx - chz * shy * shx;
}

void QuaternionToRotationVector(const Quaternion& q, Vec3f& out) {
  const float s2 = 1.0f - q.w * q.w;
  if (!(s2 > 0.0f)) {
    out = Vec3f();
    return;
  }
  // |w| <= 1 whenever s2 > 0, so acos is defined.
  const float f = 2.0f * std::acos(q.w) / std::sqrt(s2);
  out = Vec3f(q.x * f, q.y * f, q.z * f);
}

bool EulerToVectors(const EulerAngles& angles, Vec3f* forward, Vec3f* up, Vec3f* right) {
  Mat3f m;
  EulerToMatrix(angles, m);
  if (forward) *forward = Vec3f(-m[2], -m[5], -m[8]);
  if (up) *up = Vec3f(m[1], m[4], m[7]);
  if (right) *right = Vec3f(-m[0], -m[3], -m[6]);
  return true;
}

bool VectorsToEuler(const Vec3f& forward, const Vec3f& up, EulerAngles* out) {
  if (!out) return false;
  const Vec3f zero;
  if (forward == zero || up == zero) return false;
  const Vec3f back = Normalized(-forward);
  const Vec3f u = Normalized(up);
  if (u == back || u == -back) return false;
  const Vec3f r = Cross(u, back);
  const float rLen = Length(r);
  // Nearly parallel vectors can differ in the last bit yet have a cross product that
  // underflows or rounds to zero; normalising it would spread NaN into every angle.
  if (!(rLen > 0.0f)) return false;
  const Vec3f rn = r * (1.0f / rLen);
  const Vec3f third = Cross(rn, u);
  // The columns of the Euler matrix: column 0 = -right, column 1 = up, column 2 = -forward.
  Mat3f m;
  m.SetColumn(0, rn);
  m.SetColumn(1, u);
  m.SetColumn(2, third);
  *out = EulerOfMatrix(m);
  return true;
}

void TwoAngleMatrix(Mat3f& out, float a, float b) {
  const float sa = std::sin(a), ca = std::cos(a);
  const float sb = std::sin(b), cb = std::cos(b);
  out[0] = cb * ca;
  out[1] = -sb * ca;
  out[2] = sa;
  out[3] = sb;
  out[4] = cb;
  out[5] = 0.0f;
  out[6] = -cb * sa;
  out[7] = sb * sa;
  out[8] = ca;
}

// The column pairs follow the cyclic order (1, 2), (2, 0), (0, 1) of the axes x, y, z.
void MatrixRotateX(Mat3f& m, float a, EulerAngles& out) {
  RotateColumns(m, 1, 2, a);
  out = EulerOfMatrix(m);
}

void MatrixRotateX(Mat3f& m, float a) { RotateColumns(m, 1, 2, a); }

void MatrixRotateY(Mat3f& m, float a, EulerAngles& out) {
  RotateColumns(m, 2, 0, a);
  out = EulerOfMatrix(m);
}

void MatrixRotateZ(Mat3f& m, float a, EulerAngles& out) {
  RotateColumns(m, 0, 1, a);
  out = EulerOfMatrix(m);
}

void MatrixRotateByVector(Mat3f& m, const Vec3f& v, EulerAngles& out) {
  MatrixRotateByVector(m, v);
  out = EulerOfMatrix(m);
}

void MatrixRotateByVector(Mat3f& m, const Vec3f& v) {
  const float len2 = LengthSquared(v);
  if (len2 > 0.0f) {
    const float angle = std::sqrt(len2);
    const Vec3f k = v * (-1.0f / angle);  // the axis -v/|v|
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    // Rodrigues: R = c I + s [k]x + t k k^T, for column vectors.
    Mat3f r;
    r[0] = c + t * k.x * k.x;
    r[1] = t * k.x * k.y - s * k.z;
    r[2] = t * k.x * k.z + s * k.y;
    r[3] = t * k.x * k.y + s * k.z;
    r[4] = c + t * k.y * k.y;
    r[5] = t * k.y * k.z - s * k.x;
    r[6] = t * k.x * k.z - s * k.y;
    r[7] = t * k.y * k.z + s * k.x;
    r[8] = c + t * k.z * k.z;
    m = m * r;
  }
}

int QuaternionSlerp(Quaternion& out, const Quaternion& q1, const Quaternion& q2, float t) {
  // Below this distance from 1 the spherical weights lose precision (sin theta near 0).
  constexpr float kLinearThreshold = 0.02f;
  float d = q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z;
  Quaternion b = q2;
  if (d < 0.0f) {
    d = -d;
    b = -b;
  }
  float w1, w2;
  int linear;
  if (1.0f - d > kLinearThreshold) {
    const float theta = std::acos(std::min(d, 1.0f));
    const float inv = 1.0f / std::sin(theta);
    w1 = std::sin((1.0f - t) * theta) * inv;
    w2 = std::sin(t * theta) * inv;
    linear = 0;
  } else {
    w1 = 1.0f - t;
    w2 = t;
    linear = 1;
  }
  out = Quaternion(q1.w * w1 + b.w * w2, q1.x * w1 + b.x * w2, q1.y * w1 + b.y * w2,
                   q1.z * w1 + b.z * w2);
  return linear;
}

void QuaternionXyzwToMatrix(const QuaternionXyzw& q, Mat3f& out) {
  Mat3f m;
  QuaternionToMatrix(q.ToWxyz(), m);
  out = m.Transposed();
}

void QuaternionXyzwSlerp(QuaternionXyzw& out, const QuaternionXyzw& q1, const QuaternionXyzw& q2,
                         float t) {
  Quaternion r;
  QuaternionSlerp(r, q1.ToWxyz(), q2.ToWxyz(), t);
  out = QuaternionXyzw(r);
}

uint32_t FpuControlWord() { return t_fpuControlWord; }

void SetFpuControlWord(uint32_t word) { t_fpuControlWord = word; }

uint32_t SetFpuPrecision(uint32_t bits) {
  const uint32_t previous = t_fpuControlWord & kFpuPrecisionMask;
  const uint32_t wanted = bits & kFpuPrecisionMask;
  if (previous != wanted) t_fpuControlWord = (t_fpuControlWord & ~kFpuPrecisionMask) | wanted;
  return previous;
}

void LoadFpuPrecision(uint32_t bits) {
  t_fpuControlWord = (t_fpuControlWord & ~kFpuPrecisionMask) | (bits & kFpuPrecisionMask);
}

void SetFpuControl(unsigned precision, unsigned exceptions) {
  uint32_t w = t_fpuControlWord;
  if (precision & kFpuControlSingle) {
    w = (w & ~kFpuPrecisionMask) | kFpuPrecisionSingle;
  } else if (precision & kFpuControlDouble) {
    w = (w & ~kFpuPrecisionMask) | kFpuPrecisionDouble;
  }
  if (exceptions & kFpuControlMaskAll) {
    w |= kFpuExceptionMask;
  } else if (exceptions & kFpuControlUnmaskAll) {
    w &= ~kFpuExceptionMask;
  }
  t_fpuControlWord = w;
}

int SolveLinearSystem(double* const* rows, int n) { return EliminateGaussJordan(rows, n) ? 1 : 0; }

int GaussJordanSolve(double* const* rows, int n) { return EliminateGaussJordan(rows, n) ? 0 : -1; }
