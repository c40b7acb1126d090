// Eigen-decomposition of a symmetric 3x3 matrix by cyclic Jacobi rotations, used for the
// oriented bounds of meshes and scenes.
#pragma once

#include "engine/math/math_types.h"

// Diagonalises the symmetric matrix `a` (only its upper triangle is read). `values` receives
// the eigenvalues and the columns of `vectors` the unit eigenvectors, in the order the
// rotations leave them (neither sorted nor re-signed); `vectors` is built up from the
// identity by rotations only, so it stays a rotation (determinant +1). Returns the number
// of sweeps used, or -1 when 50 sweeps did not bring the off-diagonal sum to exactly 0
// (the results then hold the last sweep's state, still close for any sane input).
int JacobiEigenSymmetric3(const Mat3d& a, Vec3d& values, Mat3d& vectors);

// The covariance (divisor N) of a set of points, summed in double precision: what the
// oriented bounds diagonalise.
struct PointCovariance {
  double n = 0, sx = 0, sy = 0, sz = 0, sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;

  void Add(const Vec3f& p) {
    const double x = p.x, y = p.y, z = p.z;
    n += 1.0;
    sx += x;
    sy += y;
    sz += z;
    sxx += x * x;
    syy += y * y;
    szz += z * z;
    sxy += x * y;
    sxz += x * z;
    syz += y * z;
  }
  // The symmetric covariance matrix; only meaningful with at least one point.
  Mat3d Matrix() const {
    const double f = 1.0 / n;
    const double mx = f * sx, my = f * sy, mz = f * sz;
    Mat3d c;
    c(0, 0) = f * sxx - mx * mx;
    c(1, 1) = f * syy - my * my;
    c(2, 2) = f * szz - mz * mz;
    c(0, 1) = c(1, 0) = f * sxy - mx * my;
    c(0, 2) = c(2, 0) = f * sxz - mx * mz;
    c(1, 2) = c(2, 1) = f * syz - my * mz;
    return c;
  }
};
