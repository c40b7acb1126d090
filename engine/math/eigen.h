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
