// The numerical core of the constraint solver: a weighted, damped least-squares
// solver, a finite-difference Jacobian, and the rank and null-space tools that
// tell redundant constraints and remaining freedoms apart.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace kavrel::constraints::lm {

// Appends the residuals of a system at the unknown vector x to out. The solver
// empties out before every call.
using ResidualFn = std::function<void(std::span<const double> x, std::vector<double>& out)>;

// A list of rows; rows may differ in length (missing entries count as zero).
using Rows = std::vector<std::vector<double>>;

// Largest number of residuals the solver takes on; larger systems come back
// unconverged and untouched.
inline constexpr std::size_t kMaxResiduals = 800;

struct SolveResult {
  std::vector<double> x;  // always as long as the start vector
  bool converged = false;
};

// Moves the unknowns named in free (indices into start; an index past the end
// is tolerated and never moved) until every residual is within tol, taking at
// most max_iterations damped minimum-norm steps. weights are indexed by
// unknown; a heavier unknown resists moving (missing weights are 1, weights
// below 1e-12 count as 1e-12).
[[nodiscard]] SolveResult solve(const ResidualFn& residuals, std::span<const double> start,
                                std::span<const std::size_t> free, std::span<const double> weights,
                                double tol, unsigned max_iterations);

// Central-difference Jacobian of the first m residuals over the free unknowns:
// m x free.size() values, row-major. Non-finite entries are stored as 0.
[[nodiscard]] std::vector<double> jacobian(const ResidualFn& residuals, std::span<const double> x,
                                           std::span<const std::size_t> free, std::size_t m);

// The m x k Jacobian as m rows, each scaled to unit norm, then every column
// scaled to unit norm; rows and columns too small to scale are zeroed.
[[nodiscard]] Rows balanced_rows(std::span<const double> jac, std::size_t m, std::size_t k);

struct QrResult {
  std::size_t rank = 0;
  Rows reflectors;  // one Householder vector per accepted pivot step
};

// Row-pivoted Householder triangularisation of rows (consumed). A pivot whose
// tail norm is at most abs (first step) or max(rel x first pivot, abs) ends
// the factorisation.
[[nodiscard]] QrResult qr(Rows rows, double rel, double abs);

// Rank of the balanced m x k Jacobian (tolerances 1e-7 relative, 1e-12
// absolute); 0 when it has no rows or no columns.
[[nodiscard]] std::size_t rank_qr(std::span<const double> jac, std::size_t m, std::size_t k);

struct NullSpace {
  std::size_t rank = 0;
  Rows basis;  // k - rank vectors of length k
};

// An orthonormal basis of the null space of the balanced m x k Jacobian.
[[nodiscard]] NullSpace null_space(std::span<const double> jac, std::size_t m, std::size_t k);

// The run of unknowns one modelled object owns.
struct SlotRange {
  std::size_t offset = 0;
  std::size_t len = 0;
};

// Per object, the number of independent directions of the null space that
// move it: one count per slot, in slot order.
[[nodiscard]] std::vector<std::size_t> slot_freedom(std::span<const SlotRange> slots,
                                                    std::span<const std::size_t> free,
                                                    const Rows& basis);

}  // namespace kavrel::constraints::lm
