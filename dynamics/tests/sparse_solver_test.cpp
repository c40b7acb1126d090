// The sparse LDL^T solver against dense elimination on the demo car's pattern: solutions,
// removed rows (by the caller or by a bad pivot) and the fill of the symbolic analysis.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dynamics/multi_body.h"
#include "dynamics/sparse_solver.h"
#include "dynamics/tests/multibody_test_support.h"
#include "tools/lib/demo_car_model.h"

namespace {

using Dense = std::vector<std::vector<double>>;

// The structural pattern of the demo car's system after ordering (symmetric).
std::vector<std::vector<bool>> DemoPattern() {
  // Declared before the model, so it is destroyed after it, and the previous user data folder
  // comes back only once the model is gone.
  mbtest::ModelFolder folder;
  MultiBody model;
  EXPECT_EQ(model.Load(folder.Write("car.pm", demo_car::StockCarModelText()).c_str()), 0);
  const int n = model.GetSize();
  std::vector<double> storage(n * n, 0.0);
  std::vector<double*> rows(n);
  // The matrix is one n*n block and rows[i] points at element i * n, so with n = 34 row 2 starts
  // at element 68.
  for (int i = 0; i < n; ++i) rows[i] = storage.data() + i * n;
  model.FlagPattern(rows.data());
  std::vector<std::vector<bool>> p(n, std::vector<bool>(n, false));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) p[i][j] = rows[i][j] != 0.0;
  return p;
}

// Random symmetric values on the pattern, diagonally dominant (so positive definite).
Dense RandomSystem(const std::vector<std::vector<bool>>& p, std::mt19937_64& rng) {
  const int n = static_cast<int>(p.size());
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Dense a(n, std::vector<double>(n, 0.0));
  // Each value is drawn once below the diagonal and mirrored, which makes the matrix exactly
  // symmetric.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j)
      if (p[i][j]) a[i][j] = a[j][i] = u(rng);
  for (int i = 0; i < n; ++i) {
    // The diagonal is still 0 here, so the sum is 1 plus the off-diagonal magnitudes: 0.5 and
    // -0.25 give 1.75. Every row therefore dominates by a margin of 1.
    double sum = 1.0;
    for (int j = 0; j < n; ++j) sum += std::fabs(a[i][j]);
    a[i][i] = sum;
  }
  return a;
}

// Gaussian elimination with partial pivoting of the full matrix.
std::vector<double> DenseSolve(Dense a, std::vector<double> b) {
  const int n = static_cast<int>(b.size());
  for (int k = 0; k < n; ++k) {
    int best = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(a[i][k]) > std::fabs(a[best][k])) best = i;
    std::swap(a[k], a[best]);
    std::swap(b[k], b[best]);
    for (int i = k + 1; i < n; ++i) {
      // The pivot is not checked for zero, so the matrix must be non-singular. f is taken before
      // the loop below overwrites a[i][k].
      const double f = a[i][k] / a[k][k];
      for (int j = k; j < n; ++j) a[i][j] -= f * a[k][j];
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(n);
  for (int i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (int j = i + 1; j < n; ++j) s -= a[i][j] * x[j];
    x[i] = s / a[i][i];
  }
  return x;
}

// The sparse solver on the lower triangle of `a`, analysed on `pattern`.
std::vector<double> SparseSolve(const std::vector<std::vector<bool>>& pattern, const Dense& a,
                                std::vector<double> b, int* removed = nullptr) {
  const int n = static_cast<int>(b.size());
  std::vector<double> storage(n * n, 0.0);
  std::vector<double*> rows(n);
  for (int i = 0; i < n; ++i) rows[i] = storage.data() + i * n;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) rows[i][j] = pattern[i][j] ? 1.0 : 0.0;
  SparseSolver solver;
  EXPECT_TRUE(solver.Analyse(rows.data(), n));
  // Analyse writes into these rows, so its pattern marks must go before the values are filled in.
  // The upper triangle then stays zero, and the result can't depend on values there.
  std::fill(storage.begin(), storage.end(), 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) rows[i][j] = a[i][j];
  const int r = solver.FactorAndSolve(rows.data(), b.data());
  if (removed != nullptr) *removed = r;
  return b;
}

// The largest absolute difference divided by the largest magnitude in y, the reference: {1, 2.02}
// against {1, 2} gives 0.02 / 2 = 0.01. One common scale keeps tiny components from dominating; y
// must not be all zero.
double MaxRelativeError(const std::vector<double>& x, const std::vector<double>& y) {
  double scale = 0.0, err = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    scale = std::max(scale, std::fabs(y[i]));
    err = std::max(err, std::fabs(x[i] - y[i]));
  }
  return err / scale;
}

TEST(SparseSolverTest, DemoPatternSolvesLikeDenseElimination) {
  const auto pattern = DemoPattern();
  ASSERT_EQ(pattern.size(), 34u);
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  for (int trial = 0; trial < 20; ++trial) {
    const Dense a = RandomSystem(pattern, rng);
    std::vector<double> b(34);
    for (double& v : b) v = u(rng);
    EXPECT_LT(MaxRelativeError(SparseSolve(pattern, a, b), DenseSolve(a, b)), 1e-10);
  }
}

TEST(SparseSolverTest, RemovedRowsSolveToZeroAndLeaveTheReducedSystem) {
  const auto pattern = DemoPattern();
  const int n = static_cast<int>(pattern.size());
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  struct Case {
    const char* what;
    int row;
    bool badPivot;  // a negative diagonal instead of the caller's removal
  };
  const Case cases[] = {{"first row removed", 0, false},  {"middle row removed", 17, false},
                        {"last row removed", n - 1, false}, {"negative pivot", 21, true},
                        {"negative first pivot", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dense a = RandomSystem(pattern, rng);
    std::vector<double> b(n);
    for (double& v : b) v = u(rng);
    if (c.badPivot) {
      // The couplings of the row stay in place, unlike in the other branch. Elimination with the
      // positive pivots before it can only lower this diagonal further, so the pivot is negative
      // when the solver reaches it.
      a[c.row][c.row] = -1.0;
    } else {
      // This clears the diagonal too, so the 1.0 has to be set afterwards. The row then reads 1 *
      // x = 0 and is decoupled from the rest.
      for (int i = 0; i < n; ++i) a[c.row][i] = a[i][c.row] = 0.0;
      a[c.row][c.row] = 1.0;
      b[c.row] = 0.0;
    }
    int removed = -1;
    const std::vector<double> x = SparseSolve(pattern, a, b, &removed);
    // The count covers only rows the solver dropped itself; a row removed by the caller has a
    // valid pivot of 1 and is not counted.
    EXPECT_EQ(removed, c.badPivot ? 1 : 0);
    EXPECT_EQ(x[c.row], 0.0);
    // The reduced system without that row and column.
    Dense reduced;
    std::vector<double> rb;
    for (int i = 0; i < n; ++i) {
      if (i == c.row) continue;
      std::vector<double> row;
      for (int j = 0; j < n; ++j)
        if (j != c.row) row.push_back(a[i][j]);
      reduced.push_back(row);
      rb.push_back(b[i]);
    }
    const std::vector<double> y = DenseSolve(reduced, rb);
    // Skipping the row keeps the order of the others, so with row 17 removed x[18] is compared
    // with y[17].
    std::vector<double> xr;
    for (int i = 0; i < n; ++i)
      if (i != c.row) xr.push_back(x[i]);
    EXPECT_LT(MaxRelativeError(xr, y), 1e-10);
  }
}

TEST(SparseSolverTest, FillEqualsTheNonZerosOfADenseFactor) {
  const auto pattern = DemoPattern();
  const int n = static_cast<int>(pattern.size());
  std::mt19937_64 rng(9);
  Dense a = RandomSystem(pattern, rng);
  // Dense LDL^T in natural order; entries of L that become non-zero where A had none.
  Dense l = a;
  // Column k keeps its values unscaled, as L times D, which has the same zeros as L because the
  // pivots are non-zero. If rows 1 and 2 both couple to row 0 but not to each other, l[2][1]
  // becomes non-zero and counts as one fill entry.
  for (int k = 0; k < n; ++k)
    for (int i = k + 1; i < n; ++i) {
      const double f = l[i][k] / l[k][k];
      for (int j = k + 1; j <= i; ++j) l[i][j] -= f * l[j][k];
    }
  int fill = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) fill += !pattern[i][j] && l[i][j] != 0.0;

  std::vector<double> storage(n * n, 0.0);
  std::vector<double*> rows(n);
  for (int i = 0; i < n; ++i) rows[i] = storage.data() + i * n;
  // Flagging with 0.5 and leaving the upper triangle empty lets the final check show that the
  // analysis itself mirrors the pattern and writes 1.0.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) rows[i][j] = pattern[i][j] ? 0.5 : 0.0;  // lower triangle only
  SparseSolver solver;
  ASSERT_TRUE(solver.Analyse(rows.data(), n));
  EXPECT_EQ(solver.GetFillCount(), fill);
  // The analysis leaves the symmetric pattern as 1.0 and no fill flags.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) EXPECT_EQ(rows[i][j], pattern[i][j] ? 1.0 : 0.0) << i << "," << j;
  SparseSolver tooBig;
  // The array holds only n row pointers, so this call relies on the size being refused before rows
  // past the end are read.
  EXPECT_FALSE(tooBig.Analyse(rows.data(), SparseSolver::kMaxRows + 1));
}

}  // namespace
