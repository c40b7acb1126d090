// SparseSolver: the LDL^T factorisation without pivoting, in Crout order, of a symmetric
// constraint system whose sparsity pattern is fixed for the model's life. The pattern is
// analysed once; each evaluation then factors and solves touching only its entries.
//
// Matrix convention: the caller writes the lower triangle (row >= column) and the
// right-hand side. The factorisation leaves the unscaled factor entries L_ij d_j below the
// diagonal, the scaled L_ij at (j, i) above it and d_j on the diagonal; the solution
// overwrites the right-hand side. Indices are stored in single bytes: at most 256 rows.
#pragma once

#include <cstdint>
#include <vector>

class SparseSolver {
 public:
  static constexpr int kMaxRows = 256;

  // Symbolic analysis of the pattern in `a` (n row pointers; non-zero = structural entry).
  // The pattern is set to 1.0 and made symmetric, the fill of elimination in natural order
  // is counted (entries below the diagonal) and the index lists are built; the fill flags
  // are cleared again. False when n is out of range.
  bool Analyse(double** a, int n);
  void Clear();

  // Factors and solves in place. A pivot that is not positive and finite, or not above
  // `minPivot[j]` when that table is given, removes its row for this solve: the row and
  // column are dropped, its multiplier is 0, and the other rows solve the reduced system.
  // Returns the number of rows so removed; `firstRemoved` receives the first such row.
  int FactorAndSolve(double** a, double* b, const double* minPivot = nullptr, int* firstRemoved = nullptr) const;

  int GetSize() const { return n_; }
  int GetFillCount() const { return fill_; }

 private:
  struct Span {
    int start = 0, count = 0;
  };
  int n_ = 0;
  int fill_ = 0;
  // Per column j: the k < j with (j, k) structural (diagonal update and forward substitution).
  std::vector<Span> diag_;
  // Per column j: entries (row i > j, count, k...) for the column update.
  std::vector<Span> column_;
  // Per row i: the columns k > i for the back substitution.
  std::vector<Span> back_;
  std::vector<uint8_t> pool_;
};
