// Cyclic Jacobi eigen-solver for symmetric 3x3 matrices.
#include "engine/math/eigen.h"

#include <cmath>

namespace {

constexpr int kMaxSweeps = 50;
// During the first sweeps small elements are skipped so that the big ones go first.
constexpr int kThresholdSweeps = 4;
constexpr double kThresholdFactor = 0.2 / 9.0;  // 0.2 x sum / n^2
// From this sweep on an element that no longer changes either diagonal element is zeroed.
constexpr int kUnderflowSweep = 4;

// Applies the rotation (s, tau) to the pair (g, h) = (x[i][j], x[k][l]).
inline void Rotate(Mat3d& x, int i, int j, int k, int l, double s, double tau) {
  const double g = x(i, j);
  const double h = x(k, l);
  x(i, j) = g - s * (h + g * tau);
  x(k, l) = h + s * (g - h * tau);
}

}  // namespace

int JacobiEigenSymmetric3(const Mat3d& input, Vec3d& values, Mat3d& vectors) {
  constexpr int n = 3;
  Mat3d a = input;
  vectors = Mat3d::Identity();
  double b[n], d[n], z[n];
  for (int p = 0; p < n; ++p) {
    b[p] = d[p] = a(p, p);
    z[p] = 0.0;
  }
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    double sum = 0.0;
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q) sum += std::fabs(a(p, q));
    if (sum == 0.0) {
      values = Vec3d(d[0], d[1], d[2]);
      return sweep;
    }
    const double threshold = sweep < kThresholdSweeps ? kThresholdFactor * sum : 0.0;
    for (int p = 0; p < n - 1; ++p) {
      for (int q = p + 1; q < n; ++q) {
        const double g = 100.0 * std::fabs(a(p, q));
        if (sweep > kUnderflowSweep && std::fabs(d[p]) + g == std::fabs(d[p]) &&
            std::fabs(d[q]) + g == std::fabs(d[q])) {
          a(p, q) = 0.0;
        } else if (std::fabs(a(p, q)) > threshold) {
          double h = d[q] - d[p];
          double t;
          if (std::fabs(h) + g == std::fabs(h)) {
            t = a(p, q) / h;
          } else {
            const double theta = 0.5 * h / a(p, q);
            t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
            if (theta < 0.0) t = -t;
          }
          const double c = 1.0 / std::sqrt(1.0 + t * t);
          const double s = t * c;
          const double tau = s / (1.0 + c);
          h = t * a(p, q);
          z[p] -= h;
          z[q] += h;
          d[p] -= h;
          d[q] += h;
          a(p, q) = 0.0;
          for (int j = 0; j < p; ++j) Rotate(a, j, p, j, q, s, tau);
          for (int j = p + 1; j < q; ++j) Rotate(a, p, j, j, q, s, tau);
          for (int j = q + 1; j < n; ++j) Rotate(a, p, j, q, j, s, tau);
          for (int j = 0; j < n; ++j) Rotate(vectors, j, p, j, q, s, tau);
        }
      }
    }
    for (int p = 0; p < n; ++p) {
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0;
    }
  }
  values = Vec3d(d[0], d[1], d[2]);
  return -1;
}
