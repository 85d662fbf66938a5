// Internal to the spline code: the elimination behind spline::solve on rows
// that store only their non-zero entries. Fitting matrices are banded (plus a
// few tangent or wrap-around entries), so the work and the storage stay
// linear in the number of rows instead of cubic and quadratic.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace kavrel::geom::spline::detail {

// Non-zero entries of one matrix row, in ascending column order.
struct SparseRow {
  std::vector<std::size_t> cols;
  std::vector<double> vals;

  // Adds v to the entry at col (keeps the order; a new entry starts from 0).
  void add(std::size_t col, double v);
};

// Solves A·x = b for each right-hand side in rhs (each as long as rows) by
// Gaussian elimination with partial pivoting: the pivot is the largest
// magnitude in the column (the later row on a tie), below 1e-14 means no
// solution; rows whose factor is 0 are left alone; back substitution from the
// last row. Only stored entries are visited; the results equal those of the
// same elimination over the full matrix. No value when singular or when the
// sizes do not match.
std::optional<std::vector<std::vector<double>>> solve_rows(std::vector<SparseRow> rows,
                                                           std::vector<std::vector<double>> rhs);

}  // namespace kavrel::geom::spline::detail
