// Double-precision rotation helpers of the multibody library.
#include "dynamics/body_math.h"

#include <algorithm>
#include <cmath>

namespace body_math {

// The product is Ry(b) Rx(a) Rz(c): a local vector is turned about z first, then x, then y.
void AnglesToMatrix(const Vec3d& angles, Mat3d& m) {
  const double sa = std::sin(angles.x), ca = std::cos(angles.x);
  const double sb = std::sin(angles.y), cb = std::cos(angles.y);
  const double sc = std::sin(angles.z), cc = std::cos(angles.z);
  m[0] = cb * cc + sb * sa * sc;
  m[1] = sb * sa * cc - cb * sc;
  m[2] = sb * ca;
  m[3] = sc * ca;
  m[4] = cc * ca;
  m[5] = -sa;
  m[6] = cb * sa * sc - sb * cc;
  m[7] = sb * sc + cb * sa * cc;
  m[8] = cb * ca;
}

void MatrixToAngles(const Mat3d& m, Vec3d& angles) {
  // Rounding can put |m12| a little above 1, where asin has no value.
  const double m12 = std::clamp(m(1, 2), -1.0, 1.0);
  angles.x = -std::asin(m12);
  // Here cos a is 0, so the four elements used below vanish and only a combination of b and c
  // remains. It all goes to b: a = 90, b = 30, c = 10 degrees reads back as b = 20, c = 0.
  if (std::fabs(m12) == 1.0) {
    angles.y = std::atan2(-m(2, 0), m(0, 0));
    angles.z = 0.0;
  } else {
    angles.y = std::atan2(m(0, 2), m(2, 2));
    angles.z = std::atan2(m(1, 0), m(1, 1));
  }
}

namespace {

// R(n, theta) = cos theta I + sin theta [n]x + (1 - cos theta) n n^T; false for q = 0.
bool RodriguesMatrix(const Vec3d& q, Mat3d& r) {
  const double theta = Length(q);
  // Stops before the division by theta; callers then skip the product and keep their matrix.
  if (theta == 0.0) return false;
  const Vec3d n = q / theta;
  const double c = std::cos(theta), s = std::sin(theta), t = 1.0 - c;
  r[0] = c + t * n.x * n.x;
  r[1] = t * n.x * n.y - s * n.z;
  r[2] = t * n.x * n.z + s * n.y;
  r[3] = t * n.y * n.x + s * n.z;
  r[4] = c + t * n.y * n.y;
  r[5] = t * n.y * n.z - s * n.x;
  r[6] = t * n.z * n.x - s * n.y;
  r[7] = t * n.z * n.y + s * n.x;
  r[8] = c + t * n.z * n.z;
  return true;
}

}  // namespace

void RotateByWorldVector(Mat3d& m, const Vec3d& q) {
  Mat3d r;
  // The turn stands on the left because its axis is in world coordinates; RotateByBodyVector puts
  // it on the right.
  if (RodriguesMatrix(q, r)) Multiply(r, m, m);
}

void RotateByBodyVector(Mat3d& m, const Vec3d& q, Vec3d* angles) {
  Mat3d r;
  if (RodriguesMatrix(q, r)) Multiply(m, r, m);
  // Runs for a zero q too, so the caller's angles always match m.
  if (angles != nullptr) MatrixToAngles(m, *angles);
}

void RotateAboutFirstAxis(Mat3d& m, double t, Vec3d* angles) {
  const double s = std::sin(t), c = std::cos(t);
  for (int row = 0; row < 3; ++row) {
    // Both old values are saved first, since each new column needs both. Column 0 is the axis
    // itself and stays.
    const double c1 = m(row, 1), c2 = m(row, 2);
    m(row, 1) = c2 * s + c1 * c;
    m(row, 2) = c2 * c - c1 * s;
  }
  if (angles != nullptr) MatrixToAngles(m, *angles);
}

void Multiply(const Mat3d& a, const Mat3d& b, Mat3d& c) {
  // Built in a local so that c can share storage with a or b, as the rotation functions above rely
  // on.
  Mat3d r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
  c = r;
}

// Order matters: swapping p0 and p2 flips the normal.
int TriangleNormal(const Vec3d& p0, const Vec3d& p1, const Vec3d& p2, Vec3d& normal) {
  const Vec3d c = Cross(p0 - p1, p2 - p1);
  const double len = Length(c);
  if (len == 0.0) {
    normal = {0.0, 1.0, 0.0};
    return -1;
  }
  normal = c / len;
  return 0;
}

// For x = (1, 0, 0) and y = (0, 1, 0) the cross product is (0, 0, 1) and the angle pi / 2, giving
// (0, 0, pi / 2), a form RotateByWorldVector accepts.
Vec3d RotationVectorBetween(const Vec3d& x, const Vec3d& y) {
  const Vec3d c = Cross(x, y);
  const double len = Length(c);
  if (len == 0.0) return {};
  // Held within [-1, 1]: rounding can push the dot product of unit vectors past either end.
  return c * (std::acos(std::clamp(Dot(x, y), -1.0, 1.0)) / len);
}

}  // namespace body_math
