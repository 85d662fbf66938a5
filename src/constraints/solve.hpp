// Build and solve of a drawing's constraints: the constraints split into
// independent components, each becomes a model with its equations, weights
// and tolerance, is solved by the damped least-squares solver, and only when
// every component converged is the geometry written back.
//
// Call flow: solve → build (env, partition, Model::build, constraint_value,
// interpret → Built::make + contact fit) → per component Comp::run_held (the
// held objects exact) else Comp::run (held by weight; lm::solve) →
// Comp::conflicts on failure → Model::write_back on success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "constraints/expr.hpp"
#include "constraints/lm.hpp"
#include "constraints/model.hpp"
#include "constraints/residual.hpp"

namespace kavrel::doc {
class Drawing;
}

namespace kavrel::constraints {

// Limits of one solve.
inline constexpr std::size_t kMaxConstraints = 5000;
inline constexpr std::size_t kMaxUnknowns = 5000;  // slots and extra unknowns together
inline constexpr double kMaxWork = 4e8;            // rows² × free unknowns

struct SolveOptions {
  std::vector<Handle> hold;    // keep their place (weight 10000)
  std::vector<Handle> adjust;  // give way first (weight 0.01); hold wins
};

using Skipped = std::vector<std::pair<std::uint32_t, std::string>>;

struct SolveReport {
  std::vector<Handle> moved;
  Skipped skipped;  // constraints left out, with why
};

class SolveError {
 public:
  enum class Kind : std::uint8_t { Param, Invalid, Conflict, Redundant, TooLarge, Other };

  static SolveError param(std::string name, expr::ExprError e) {
    SolveError s(Kind::Param);
    s.text_ = std::move(name);
    s.expr_ = std::move(e);
    return s;
  }
  static SolveError invalid(std::uint32_t id, std::string message) {
    SolveError s(Kind::Invalid);
    s.ids_ = {id};
    s.text_ = std::move(message);
    return s;
  }
  static SolveError conflict(std::vector<std::uint32_t> ids) {
    SolveError s(Kind::Conflict);
    s.ids_ = std::move(ids);
    return s;
  }
  static SolveError redundant(std::vector<std::uint32_t> ids) {
    SolveError s(Kind::Redundant);
    s.ids_ = std::move(ids);
    return s;
  }
  static SolveError too_large() { return SolveError(Kind::TooLarge); }
  static SolveError other(std::string message) {
    SolveError s(Kind::Other);
    s.text_ = std::move(message);
    return s;
  }

  Kind kind() const noexcept { return kind_; }
  // Conflict and Redundant: the ids blamed; Invalid: the one id.
  const std::vector<std::uint32_t>& ids() const noexcept { return ids_; }
  // Param: the name; Invalid and Other: the message.
  const std::string& text() const noexcept { return text_; }
  const expr::ExprError& expr_error() const noexcept { return expr_; }
  // The message users see.
  std::string display() const;

  bool operator==(const SolveError&) const = default;

 private:
  explicit SolveError(Kind k) : kind_(k) {}
  Kind kind_;
  std::vector<std::uint32_t> ids_;
  std::string text_;
  expr::ExprError expr_;
};

// One connected component of constraints.
struct Comp {
  Model model;
  std::vector<Built> builts;
  std::vector<double> weights;  // one per unknown of model.x
  std::vector<std::size_t> held;  // ascending indices of the unknowns of held objects
  double tol = 1e-9;

  // Solves from the model's current vector, leaving out the built at skip.
  [[nodiscard]] std::expected<lm::SolveResult, SolveError> run(std::optional<std::size_t> skip = std::nullopt) const;
  // Solves with the held objects' unknowns kept exactly as they are; none
  // when nothing is held.
  [[nodiscard]] std::optional<std::expected<lm::SolveResult, SolveError>> run_held() const;
  // Ascending indices of the unknowns no Locked built freezes.
  [[nodiscard]] std::vector<std::size_t> free(std::optional<std::size_t> skip = std::nullopt) const;
  // The ids to blame after a solve that did not converge at x.
  [[nodiscard]] std::vector<std::uint32_t> conflicts(std::span<const double> x) const;
  // The residuals of every built but the one at skip, in built order.
  lm::ResidualFn residual_fn(std::optional<std::size_t> skip = std::nullopt) const;
  std::size_t row_count(std::optional<std::size_t> skip = std::nullopt) const;
};

struct Components {
  std::vector<Comp> comps;
  Skipped skipped;
};

// The constraints' groups of positions that share objects, each in list
// order, groups in order of their first constraint.
[[nodiscard]] std::vector<std::vector<std::size_t>> partition(std::span<const doc::Constraint> list);

[[nodiscard]] std::expected<Components, SolveError> build(const doc::Drawing& d,
                                                                std::span<const doc::Constraint> list,
                                                                const SolveOptions& opts);

// On success the constrained objects hold the solved geometry; on any error
// the drawing is untouched.
[[nodiscard]] std::expected<SolveReport, SolveError> solve(doc::Drawing& d, const SolveOptions& opts);

// Interprets c against m (appending and fitting its extra unknowns).
[[nodiscard]] std::expected<Built, std::string> interpret(const doc::Constraint& c, Model& m, double value);

// User parameters, then named dimensional constraints.
[[nodiscard]] expr::Env env(const doc::Drawing& d);
[[nodiscard]] std::expected<double, SolveError> constraint_value(expr::Env& e, const doc::Constraint& c);

// The first 5000 constraints of a drawing.
std::span<const doc::Constraint> solvable(const doc::Drawing& d);
// Every handle the constraints reference, in order, repeats included.
std::vector<Handle> referenced(std::span<const doc::Constraint> list);

}  // namespace kavrel::constraints
