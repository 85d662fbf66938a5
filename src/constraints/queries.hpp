// Adding one constraint the way a constraint tool should (id, name, value,
// trial solve, refusal of conflicting and redundant ones), and the checks
// and queries around it: validation, purging, satisfaction, residuals and
// measured values.
//
// Call flow of add: validate → name and value → build the copy → Comp::run
// of the new constraint's component → Comp::conflicts on failure → rank
// → collapse test (a solution that shrinks an object to nothing) → rank
// tests (equations or lock) → redundant_with on failure → write-back.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "constraints/solve.hpp"

namespace kavrel::constraints {

// Appends c (its id replaced) and solves its component on success.
[[nodiscard]] std::expected<std::uint32_t, SolveError> add(doc::Drawing& d, doc::Constraint c,
                                                           const SolveOptions& opts);

// Nothing when c can be interpreted, else why not.
[[nodiscard]] std::optional<std::string> validate(const doc::Drawing& d, const doc::Constraint& c);

// Removes the constraints that no longer validate; their ids in former order.
std::vector<std::uint32_t> purge_invalid(doc::Drawing& d);

// Per constraint of the first 5000, the largest absolute residual, or none
// when it cannot be evaluated.
[[nodiscard]] std::vector<std::pair<std::uint32_t, std::optional<double>>> residuals(const doc::Drawing& d);

// Per constraint of the first 5000, the residual below which it counts as
// satisfied: ten times the solver's tolerance for the component it belongs
// to, so it follows the size of the objects it constrains rather than the
// largest coordinate anywhere in the drawing.
[[nodiscard]] std::vector<double> satisfaction_tolerances(const doc::Drawing& d);

// False when a constraint is violated or cannot be evaluated.
[[nodiscard]] bool all_satisfied(const doc::Drawing& d);

// The current value of a constraint of that kind on those references
// (drawing units, degrees for angles).
[[nodiscard]] std::expected<double, std::string> measure(const doc::Drawing& d, doc::ConstraintKind kind,
                                                         std::span<const GeomRef> refs);

// The constraints among list (the new one last) that the new one repeats.
[[nodiscard]] std::vector<std::uint32_t> redundant_with(std::span<const Built* const> list,
                                                        std::span<const double> jac, std::size_t k);

}  // namespace kavrel::constraints
