// SPLINEDIT's control-frame edits: add a control point by knot insertion,
// move or delete one (with all its copies on a closed spline), change a
// weight and raise the order.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "commands/reshape/reshape.hpp"
#include "commands/reshape/splinedit/splinedit.hpp"
#include "engine/curves.hpp"
#include "engine/registry.hpp"

namespace kavrel::commands::splinedit {

namespace {

using geom::Spline;
using geom::Vec2;

// The highest order the kernel's elevation reaches (degree 25).
constexpr std::size_t kMaxOrder = 26;

// Tells a closed spline with wrapped knots from a closed but clamped one, whose first degree + 1
// knots are equal. For a cubic, knots starting 0 0 0 0 are clamped and -3 -2 -1 0 are periodic.
// The size test comes first so that knots[p] is never read past the end.
bool is_periodic(const Spline& sp) {
  const std::size_t p = static_cast<std::size_t>(sp.degree);
  return sp.closed && !sp.knots.empty() && (p >= sp.knots.size() || sp.knots[0] != sp.knots[p]);
}

// Edits of the frame leave the fit data behind: the fit points no longer
// describe the curve.
Spline without_fit(Spline sp) {
  // With the list empty, the edits in fit.cpp refuse the result with "The spline has no fit data."
  sp.fit.clear();
  sp.fit_opts = geom::FitOptions{};
  return sp;
}

EngineError control_out_of_range() { return bad("splinedit", "control point index out of range"); }

}  // namespace

// Counts the control points a caller may address by index. A periodic spline repeats its first p
// points at the end, so a cubic storing 8 has 5. A closed clamped spline whose last point lies on
// its first counts that point once.
std::size_t distinct(const Spline& sp) {
  const std::size_t n = sp.control.size();
  if (!sp.closed) return n;
  if (is_periodic(sp)) {
    const std::size_t p = static_cast<std::size_t>(sp.degree);
    return n < p ? 0 : n - p;
  }
  return n > 2 && sp.control.back().dist(sp.control.front()) <= 1e-12 ? n - 1 : n;
}

// Stored copies lie b apart: for a periodic cubic with 8 points b is 5, so index 1 gives 1 and 6,
// and index 4 gives only 4. An index out of range gives an empty list, which callers use as their
// range check. That early return also covers b = 0, where the loop would never advance.
std::vector<std::size_t> copies(const Spline& sp, std::size_t i) {
  const std::size_t b = distinct(sp);
  std::vector<std::size_t> out;
  if (i >= b) return out;
  for (std::size_t k = i; k < sp.control.size(); k += b) out.push_back(k);
  return out;
}

// Inserting a knot adds one control point and leaves the curve's shape as it was, so the new point
// generally does not land on `at`; that only selects the parameter.
std::expected<Spline, EngineError> add_control(const Spline& sp, Vec2 at) {
  const EngineError refused = reshape::other("Cannot add a control point to this spline.");
  std::optional<Spline> base = sp;
  // A periodic spline is clamped before the insertion, so it comes back closed but no longer
  // periodic, and distinct() then counts it by its end points.
  if (is_periodic(sp)) base = sp.clamped();
  if (!base) return std::unexpected(refused);
  const double t = curves::spline_param_of(*base, at);
  auto out = base->insert_knot(t);
  if (!out) return std::unexpected(refused);
  out->closed = sp.closed;
  return without_fit(std::move(*out));
}

// Moving the copies together keeps a closed curve closed; moving one alone would pull the seam
// apart.
std::expected<Spline, EngineError> move_control(const Spline& sp, std::size_t i, Vec2 to) {
  const auto all = copies(sp, i);
  if (all.empty()) return std::unexpected(control_out_of_range());
  Spline out = sp;
  for (const std::size_t k : all) out.control[k] = to;
  return without_fit(std::move(out));
}

std::expected<Spline, EngineError> set_weight(const Spline& sp, std::size_t i, double weight) {
  // Written as a negated conjunction so that NaN is refused along with infinities, zero and
  // negatives.
  if (!(std::isfinite(weight) && weight > 0)) return std::unexpected(reshape::other("Requires a positive weight."));
  const auto all = copies(sp, i);
  if (all.empty()) return std::unexpected(control_out_of_range());
  Spline out = sp;
  // A spline without weights has an implied weight of 1 everywhere, so the list is filled in
  // before one entry changes.
  if (out.weights.size() != out.control.size()) out.weights.assign(out.control.size(), 1.0);
  for (const std::size_t k : all) out.weights[k] = weight;
  // A list of nothing but ones is dropped again, which returns the spline to its unweighted form.
  if (std::ranges::all_of(out.weights, [](double w) { return w == 1.0; })) out.weights.clear();
  return without_fit(std::move(out));
}

std::expected<Spline, EngineError> delete_control(const Spline& sp, std::size_t i) {
  const std::size_t d = distinct(sp);
  if (i >= d) return std::unexpected(control_out_of_range());
  // Must pass before the code below indexes the knots by degree and control count.
  if (!sp.is_valid()) return std::unexpected(reshape::other("The spline is invalid."));
  const std::size_t p = static_cast<std::size_t>(sp.degree);
  const std::size_t n = sp.control.size();
  Spline out = sp;
  if (is_periodic(sp)) {
    // At least p + 1 distinct points have to remain, so a periodic cubic needs 5 before one can
    // go. This also guarantees the p points that are copied to the end further down.
    if (d <= p + 1) {
      return std::unexpected(
          reshape::other(fmt::format("A closed spline of degree {} needs more than {} control points.", p, p + 1)));
    }
    // One period of knots with both ends included: d + 1 values.
    std::vector<double> base(sp.knots.begin() + static_cast<std::ptrdiff_t>(p),
                             sp.knots.begin() + static_cast<std::ptrdiff_t>(p + d + 1));
    const double period = sp.knots[p + d] - sp.knots[p];
    std::size_t r = (i + p - p / 2) % d;
    // The first knot of the period anchors the repetition and is never the one removed.
    if (r == 0) r = 1;
    base.erase(base.begin() + static_cast<std::ptrdiff_t>(r));
    const auto m = static_cast<std::ptrdiff_t>(d - 1);
    out.knots.clear();
    // The shortened spline has d - 1 + p control points and therefore d + 2p knots, rebuilt by
    // repeating the period to both sides.
    for (std::size_t k = 0; k < d + 2 * p; ++k) {
      const std::ptrdiff_t off = static_cast<std::ptrdiff_t>(k) - static_cast<std::ptrdiff_t>(p);
      std::ptrdiff_t q = off / m;
      std::ptrdiff_t rem = off % m;
      // C++ division rounds toward zero, but negative offsets need rounding down. With m = 5,
      // offset -3 gives q = 0 and rem = -3, corrected to q = -1 and rem = 2: base[2] one period
      // earlier.
      if (rem < 0) {
        rem += m;
        --q;
      }
      out.knots.push_back(base[static_cast<std::size_t>(rem)] + period * static_cast<double>(q));
    }
    std::vector<Vec2> ctrl;
    std::vector<double> w;
    for (std::size_t k = 0; k < d; ++k) {
      if (k == i) continue;
      ctrl.push_back(sp.control[k]);
      w.push_back(sp.weight(k));
    }
    // Repeats the first p remaining points at the end, as the periodic form requires.
    for (std::size_t k = 0; k < p; ++k) {
      ctrl.push_back(ctrl[k]);
      w.push_back(w[k]);
    }
    out.control = std::move(ctrl);
    out.weights = sp.weights.empty() ? std::vector<double>{} : std::move(w);
  } else {
    if (n <= p + 1) {
      return std::unexpected(
          reshape::other(fmt::format("A spline of degree {} needs at least {} control points.", p, p + 1)));
    }
    // Here the start point is also stored as the last one, and erasing only the first copy would
    // open the curve.
    if (i == 0 && sp.closed && d < n) {
      return std::unexpected(reshape::other("The start point of a closed spline can't be deleted."));
    }
    out.control.erase(out.control.begin() + static_cast<std::ptrdiff_t>(i));
    if (!out.weights.empty()) {
      out.weights.erase(out.weights.begin() + static_cast<std::ptrdiff_t>(std::min(i, out.weights.size() - 1)));
    }
    // Takes the knot at the middle of the point's span, held to the interior knots so both clamped
    // end runs survive. For a cubic with 7 points, i = 0 gives 2, raised to 4, and i = 6 gives 8,
    // lowered to 6. The count check above keeps the lower bound from passing the upper.
    const std::size_t k = std::clamp(i + (p + 1) / 2, p + 1, n - 1);
    out.knots.erase(out.knots.begin() + static_cast<std::ptrdiff_t>(k));
  }
  if (!out.is_valid()) return std::unexpected(reshape::other("Cannot delete that control point."));
  return without_fit(std::move(out));
}

// The order can only rise. Asking for the current order returns the spline untouched, fit data
// included; a real elevation drops the fit data.
std::expected<Spline, EngineError> elevate(const Spline& sp, std::size_t order) {
  const std::size_t current = static_cast<std::size_t>(sp.degree) + 1;
  if (order < current || order > kMaxOrder) {
    return std::unexpected(
        reshape::other(fmt::format("Requires an order between {} and {}.", current, kMaxOrder)));
  }
  if (order == current) return sp;
  auto out = sp.elevated(order - 1);
  if (!out) return std::unexpected(reshape::other("Cannot elevate the order of this spline."));
  out->closed = sp.closed;
  return without_fit(std::move(*out));
}

}  // namespace kavrel::commands::splinedit
