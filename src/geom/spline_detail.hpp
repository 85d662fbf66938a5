// Internal to the spline code: evaluation of records already known to be
// valid (so loops over many parameters check validity once) and the scratch
// space of the basis recurrence, on the stack for every practical degree.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "geom/spline.hpp"

namespace kavrel::geom::spline::detail {

// Room for basis values and the recurrence's left/right differences.
class BasisScratch {
 public:
  explicit BasisScratch(std::size_t degree) {
    if (degree + 1 > kInline) heap_.resize(3 * (degree + 1));
    base_ = heap_.empty() ? inline_.data() : heap_.data();
    count_ = degree + 1;
  }
  BasisScratch(const BasisScratch&) = delete;
  BasisScratch& operator=(const BasisScratch&) = delete;

  double* values() noexcept { return base_; }
  double* left() noexcept { return base_ + count_; }
  double* right() noexcept { return base_ + 2 * count_; }

 private:
  static constexpr std::size_t kInline = 32;
  std::array<double, 3 * kInline> inline_;
  std::vector<double> heap_;
  double* base_ = nullptr;
  std::size_t count_ = 0;
};

// Cox–de Boor: writes degree + 1 values into out. The caller guarantees
// degree <= span + 1 and span + degree < knots.size(); scratch holds at least
// degree + 1 entries in left and right.
// When lower is given, it receives the degree - 1 values at the same span on
// the way (the recurrence passes through them).
void basis_into(std::size_t span, std::size_t degree, std::span<const double> knots, double t, double* out,
                double* left, double* right, double* lower = nullptr) noexcept;

// The same operations as the members, for a record known to be valid.
Vec2 eval_valid(const Spline& s, double t);
// hint, when given, is a span to try before searching (the span is unique in
// a valid record, so the result is the same) and receives the span used.
Vec2 derivative_valid(const Spline& s, double t, std::size_t* hint = nullptr);
// Both of the above at once, equal to them, for about the cost of one.
struct PointDerivative {
  Vec2 point;
  Vec2 derivative;
};
PointDerivative point_derivative_valid(const Spline& s, double t, std::size_t* hint = nullptr);
Vec2 unit_tangent_valid(const Spline& s, double t);
// hint as for derivative_valid: consecutive intervals of one walk along the
// curve mostly share a span.
double gauss_valid(const Spline& s, double a, double b, std::size_t* hint = nullptr);

// Control-polygon length: the sum of distances between consecutive points.
double polygon_length(std::span<const Vec2> points) noexcept;

}  // namespace kavrel::geom::spline::detail
