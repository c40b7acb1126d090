// SparseSolver: symbolic analysis, numeric factorisation and substitution.
#include "dynamics/sparse_solver.h"

#include <cmath>

// Solves a sparse symmetric system in place, with the index work done once. Analyse simulates the
// elimination on the pattern and packs the positions it touches into a byte pool; FactorAndSolve
// walks those lists column by column, reducing the right-hand side as it goes, then substitutes
// backwards. Analyse overwrites the matrix, so values are filled in after it, and only within the
// analysed pattern.
void SparseSolver::Clear() {
  n_ = 0;
  fill_ = 0;
  diag_.clear();
  column_.clear();
  back_.clear();
  pool_.clear();
}

bool SparseSolver::Analyse(double** a, int n) {
  Clear();
  if (n < 0 || n > kMaxRows) return false;
  n_ = n;
  // 1. The pattern as 1.0, symmetric.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (a[i][j] != 0.0 || a[j][i] != 0.0) a[i][j] = a[j][i] = 1.0;
  // 2. Fill of elimination in natural order, flagged 2.0.
  for (int k = 0; k < n; ++k)
    for (int i = k + 1; i < n; ++i) {
      if (a[i][k] == 0.0) continue;
      // Eliminating k couples all rows that touch it: entries (1,0) and (2,0) create (2,1). The
      // flag is non-zero, so this fill spreads in later steps.
      for (int j = k + 1; j < i; ++j) {
        if (a[k][j] == 0.0 || a[i][j] != 0.0) continue;
        a[i][j] = a[j][i] = 2.0;
        ++fill_;
      }
    }
  // The index lists of the filled pattern.
  diag_.resize(n);
  column_.resize(n);
  back_.resize(n);
  for (int j = 0; j < n; ++j) {
    diag_[j].start = static_cast<int>(pool_.size());
    for (int k = 0; k < j; ++k)
      if (a[j][k] != 0.0) pool_.push_back(static_cast<uint8_t>(k));
    diag_[j].count = static_cast<int>(pool_.size()) - diag_[j].start;

    column_[j].start = static_cast<int>(pool_.size());
    for (int i = j + 1; i < n; ++i) {
      if (a[i][j] == 0.0) continue;
      ++column_[j].count;
      pool_.push_back(static_cast<uint8_t>(i));
      // An index, not a pointer, since later push_backs may move the pool.
      const size_t countAt = pool_.size();
      pool_.push_back(0);
      int count = 0;
      for (int k = 0; k < j; ++k)
        if (a[i][k] != 0.0 && a[k][j] != 0.0) {
          pool_.push_back(static_cast<uint8_t>(k));
          ++count;
        }
      pool_[countAt] = static_cast<uint8_t>(count);  // count < j < 256
    }

    back_[j].start = static_cast<int>(pool_.size());
    for (int k = j + 1; k < n; ++k)
      if (a[j][k] != 0.0) pool_.push_back(static_cast<uint8_t>(k));
    back_[j].count = static_cast<int>(pool_.size()) - back_[j].start;
  }
  // 3. The fill flags cleared again.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (a[i][j] == 2.0) a[i][j] = 0.0;
  // Fill positions now survive only in the index lists. Factoring writes to them, so they must be
  // zeroed again before each new matrix is added up.
  return true;
}

int SparseSolver::FactorAndSolve(double** a, double* b, const double* minPivot, int* firstRemoved) const {
  int removed = 0;
  const uint8_t* pool = pool_.data();
  for (int j = 0; j < n_; ++j) {
    const uint8_t* dk = pool + diag_[j].start;
    const int dn = diag_[j].count;
    double d = a[j][j];
    // One factor is scaled, the other not, so no division by d is needed. For rows (4,2) and
    // (2,3), the second pivot is 3 - 0.5 * 2 = 2.
    for (int t = 0; t < dn; ++t) d -= a[dk[t]][j] * a[j][dk[t]];
    // The negated comparison also rejects NaN.
    const bool bad = !(d > 0.0) || !std::isfinite(d) || (minPivot != nullptr && !(d > minPivot[j]));
    const uint8_t* p = pool + column_[j].start;
    if (bad) {
      // Remove row j: a unit pivot with no coupling and a zero multiplier, which is the
      // factorisation of the system without that row.
      if (removed++ == 0 && firstRemoved != nullptr) *firstRemoved = j;
      a[j][j] = 1.0;
      for (int t = 0; t < dn; ++t) a[j][dk[t]] = a[dk[t]][j] = 0.0;
      for (int c = 0; c < column_[j].count; ++c) {
        const int i = p[0], kn = p[1];
        a[i][j] = a[j][i] = 0.0;
        p += 2 + kn;
      }
      b[j] = 0.0;
      continue;
    }
    a[j][j] = d;
    for (int c = 0; c < column_[j].count; ++c) {
      const int i = p[0], kn = p[1];
      const uint8_t* ks = p + 2;
      double v = a[i][j];
      for (int t = 0; t < kn; ++t) v -= a[ks[t]][j] * a[i][ks[t]];
      a[i][j] = v;
      // Overwrites the upper entry before anything reads it, so the caller need not fill that
      // half.
      a[j][i] = v / d;
      p += 2 + kn;
    }
    double x = b[j];
    // b[k] is already divided by its pivot, which cancels the one in the unscaled a[j][k].
    for (int t = 0; t < dn; ++t) x -= a[j][dk[t]] * b[dk[t]];
    b[j] = x / d;
  }
  for (int i = n_ - 2; i >= 0; --i) {
    const uint8_t* ks = pool + back_[i].start;
    double x = b[i];
    for (int t = 0; t < back_[i].count; ++t) x -= a[i][ks[t]] * b[ks[t]];
    b[i] = x;
  }
  return removed;
}
