// Sparse-row Gaussian elimination for the fitting systems.
#include "geom/spline_solve.hpp"

#include <algorithm>
#include <cmath>

namespace kavrel::geom::spline::detail {

// Solves sparse linear systems by forward elimination and back substitution. solve_rows checks the
// shapes, then walks the columns, taking candidate rows from buckets keyed by first stored column;
// eliminate or drop_first strips that entry and the row moves on to the bucket of its next one.
// Rows are never moved: pos and at hold the permutation, while right-hand sides stay indexed by
// row id. All of it relies on cols and vals running in parallel with cols strictly ascending.
void SparseRow::add(std::size_t col, double v) {
  const auto it = std::lower_bound(cols.begin(), cols.end(), col);
  const auto i = static_cast<std::size_t>(it - cols.begin());
  if (it != cols.end() && *it == col) {
    vals[i] += v;
    return;
  }
  cols.insert(it, col);
  // Adding to 0.0 turns a -0.0 into +0.0, as summing into a zeroed full matrix would.
  vals.insert(vals.begin() + static_cast<std::ptrdiff_t>(i), 0.0 + v);
}

namespace {

// row -= f · pivot over the columns after the pivot column; entries of row at
// or before that column are dropped (they are never read again).
void eliminate(SparseRow& row, const SparseRow& pivot, double f, SparseRow& scratch) {
  scratch.cols.clear();
  scratch.vals.clear();
  // Both start at 1 because entry 0 is the pivot column, which cancels. With f = 2, row {2:4, 3:1}
  // minus pivot {2:2, 4:3} becomes {3:1, 4:-6}.
  std::size_t i = 1;
  std::size_t j = 1;
  const std::size_t ni = row.cols.size();
  const std::size_t nj = pivot.cols.size();
  while (i < ni || j < nj) {
    if (j >= nj || (i < ni && row.cols[i] < pivot.cols[j])) {
      scratch.cols.push_back(row.cols[i]);
      scratch.vals.push_back(row.vals[i]);
      ++i;
    } else if (i >= ni || pivot.cols[j] < row.cols[i]) {
      scratch.cols.push_back(pivot.cols[j]);
      scratch.vals.push_back(0.0 - f * pivot.vals[j]);
      ++j;
    } else {
      scratch.cols.push_back(row.cols[i]);
      scratch.vals.push_back(row.vals[i] - f * pivot.vals[j]);
      ++i;
      ++j;
    }
  }
  std::swap(row.cols, scratch.cols);
  std::swap(row.vals, scratch.vals);
}

void drop_first(SparseRow& row) {
  row.cols.erase(row.cols.begin());
  row.vals.erase(row.vals.begin());
}

}  // namespace

std::optional<std::vector<std::vector<double>>> solve_rows(std::vector<SparseRow> rows,
                                                           std::vector<std::vector<double>> rhs) {
  const std::size_t n = rows.size();
  for (const auto& b : rhs) {
    if (b.size() != n) return std::nullopt;
  }
  for (const SparseRow& r : rows) {
    if (r.cols.size() != r.vals.size()) return std::nullopt;
    for (std::size_t k = 0; k < r.cols.size(); ++k) {
      if (r.cols[k] >= n || (k > 0 && r.cols[k] <= r.cols[k - 1])) return std::nullopt;
    }
  }
  // pos: where each row currently sits in the matrix; at: the row at a place.
  std::vector<std::size_t> pos(n);
  std::vector<std::size_t> at(n);
  // Rows by the column of their first stored entry; a row is only ever a
  // candidate in the column its first entry is in.
  std::vector<std::vector<std::size_t>> by_first(n);
  for (std::size_t id = 0; id < n; ++id) {
    pos[id] = id;
    at[id] = id;
    if (!rows[id].cols.empty()) by_first[rows[id].cols.front()].push_back(id);
  }
  SparseRow scratch;
  for (std::size_t a = 0; a < n; ++a) {
    // The bucket is complete here: rows are only refiled under columns after the one being
    // eliminated.
    std::vector<std::size_t> cand = std::move(by_first[a]);
    std::size_t best = n;
    double best_mag = -1.0;
    for (std::size_t id : cand) {
      const double mag = std::fabs(rows[id].vals.front());
      // Magnitudes are never -1, so the tie test cannot read pos[best] while best is still n.
      if (mag > best_mag || (mag == best_mag && pos[id] > pos[best])) {
        best = id;
        best_mag = mag;
      }
    }
    if (best == n || !(best_mag >= 1e-14)) return std::nullopt;
    const std::size_t r = pos[best];
    const std::size_t displaced = at[a];
    at[a] = best;
    at[r] = displaced;
    pos[best] = a;
    pos[displaced] = r;

    const SparseRow& pivot = rows[best];
    const double pv = pivot.vals.front();
    for (std::size_t id : cand) {
      if (id == best) continue;
      SparseRow& row = rows[id];
      const double f = row.vals.front() / pv;
      if (f != 0) {
        eliminate(row, pivot, f, scratch);
        for (auto& b : rhs) b[id] -= f * b[best];
      } else {
        drop_first(row);
      }
      if (!row.cols.empty()) by_first[row.cols.front()].push_back(id);
    }
  }
  std::vector<std::vector<double>> out(rhs.size(), std::vector<double>(n));
  // Row at[i] holds only columns from i up, so each out value it reads is already computed; its
  // first entry is the pivot that passed the 1e-14 test.
  for (std::size_t i = n; i-- > 0;) {
    const SparseRow& row = rows[at[i]];
    for (std::size_t s = 0; s < rhs.size(); ++s) {
      double acc = 0.0;
      for (std::size_t k = 1; k < row.cols.size(); ++k) acc += row.vals[k] * out[s][row.cols[k]];
      out[s][i] = (rhs[s][at[i]] - acc) / row.vals.front();
    }
  }
  return out;
}

}  // namespace kavrel::geom::spline::detail
