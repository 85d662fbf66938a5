// SPLINEDIT's fit-data edits: move, add and delete fit points, kinks, end
// tangents and the fit tolerance, each fitted again with the spline's own
// options; and the conversion to a polyline.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "commands/reshape/reshape.hpp"
#include "commands/reshape/splinedit/splinedit.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/registry.hpp"

namespace kavrel::commands::splinedit {

namespace {

using geom::Spline;
using geom::Vec2;

// Fit point counts: Add refuses at this many, Kink (which adds two) above
// two fewer.
constexpr std::size_t kFitCap = 20000;
// The most vertices a conversion to a polyline makes.
constexpr std::size_t kPolyCap = 20000;

EngineError no_fit_data() { return reshape::other("The spline has no fit data."); }
EngineError fit_out_of_range() { return bad("splinedit", "fit point index out of range"); }

// Recomputes the whole curve from the points, keeping the closed flag and the stored tolerance and
// end tangents.
Spline refit_through(const Spline& sp, std::span<const Vec2> pts) { return Spline::fit_with(pts, sp.closed, sp.fit_opts); }

// The index just past fit point i and the copies directly after it.
std::size_t past_copies(std::span<const Vec2> fit, std::size_t i) {
  // A kink is stored as a repeated fit point. In A B B C, index 1 gives 3. The search only looks
  // forward, so index 2 also gives 3.
  std::size_t k = i + 1;
  while (k < fit.size() && fit[k].dist(fit[i]) <= 1e-12) ++k;
  return k;
}

}  // namespace

// Moves the point together with the copies that directly follow it, so a kink addressed by its
// first copy stays a kink.
std::expected<Spline, EngineError> move_fit(const Spline& sp, std::size_t i, Vec2 to) {
  if (sp.fit.empty()) return std::unexpected(no_fit_data());
  if (i >= sp.fit.size()) return std::unexpected(fit_out_of_range());
  std::vector<Vec2> pts = sp.fit;
  const std::size_t end = past_copies(pts, i);
  for (std::size_t k = i; k < end; ++k) pts[k] = to;
  return refit_through(sp, pts);
}

std::expected<Spline, EngineError> add_fit(const Spline& sp, std::size_t i, bool before, Vec2 to) {
  if (sp.fit.empty()) return std::unexpected(no_fit_data());
  if (i >= sp.fit.size()) return std::unexpected(fit_out_of_range());
  if (sp.fit.size() >= kFitCap) return std::unexpected(reshape::other("Too many fit points."));
  std::vector<Vec2> pts = sp.fit;
  // Inserting after a point means after its copies, so a kink is not split: in A B B C with i = 1
  // the new point goes to index 3, or to index 1 when `before` is set.
  const std::size_t at = before ? i : past_copies(pts, i);
  pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(at), to);
  return refit_through(sp, pts);
}

// Deletes by position rather than by index: every fit point within 1e-12 of the chosen one goes,
// adjacent or not. Deleting the first point of A B C A leaves B C.
std::expected<Spline, EngineError> delete_fit(const Spline& sp, std::size_t i) {
  if (sp.fit.empty()) return std::unexpected(no_fit_data());
  if (i >= sp.fit.size()) return std::unexpected(fit_out_of_range());
  const Vec2 gone = sp.fit[i];
  std::vector<Vec2> pts;
  for (const Vec2 q : sp.fit) {
    if (q.dist(gone) > 1e-12) pts.push_back(q);
  }
  // Checked on what remains, so removing a doubled point counts as two.
  const std::size_t least = sp.closed ? 3 : 2;
  if (pts.size() < least) {
    return std::unexpected(reshape::other(fmt::format("A spline needs at least {} fit points.", least)));
  }
  return refit_through(sp, pts);
}

// Makes a corner by storing one position twice in a row. The position is taken from the curve at
// the parameter found for `at`, not from `at` itself.
std::expected<Spline, EngineError> kink(const Spline& sp, Vec2 at) {
  if (sp.fit.empty()) return std::unexpected(no_fit_data());
  if (sp.fit.size() > kFitCap - 2) return std::unexpected(reshape::other("Too many fit points."));
  const double t = curves::spline_param_of(sp, at);
  const Vec2 p = sp.eval(t);
  std::vector<Vec2> pts = sp.fit;
  const auto on = std::ranges::find_if(pts, [&](Vec2 q) { return q.dist(p) <= 1e-9; });
  if (on != pts.end()) {
    const auto next = on + 1;
    // An existing fit point needs just one more copy, and none if it is already doubled, so
    // repeating the edit does not pile up points.
    if (next == pts.end() || next->dist(*on) > 1e-12) pts.insert(next, *on);
    return refit_through(sp, pts);
  }
  // The list cannot be empty here, because a spline without fit points was refused above.
  std::size_t k = *nearest(pts, p);
  // Comparing parameters decides the side: the pair goes after the nearest fit point, past its
  // copies, if it lies further along the curve, otherwise before it.
  if (t > curves::spline_param_of(sp, pts[k])) k = past_copies(pts, k);
  // On an open spline the pair has to stay between the end points: with 4 fit points, k = 4
  // becomes 3 and k = 0 becomes 1. A closed one may take it at either end of the list.
  k = sp.closed ? std::min(k, pts.size()) : std::clamp<std::size_t>(k, 1, pts.size() - 1);
  pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(k), 2, p);
  return refit_through(sp, pts);
}

// Both tangents are overwritten on each call, so passing only one resets the other to its default.
// The remaining fit options are kept.
std::expected<Spline, EngineError> tangents(const Spline& sp, std::optional<Vec2> start, std::optional<Vec2> end) {
  if (sp.fit.empty()) return std::unexpected(no_fit_data());
  if (sp.closed) return std::unexpected(reshape::other("A closed spline has no end tangents."));
  geom::FitOptions o = sp.fit_opts;
  o.start_tangent = start;
  o.end_tangent = end;
  return Spline::fit_with(sp.fit, /*closed=*/false, o);
}

std::expected<Spline, EngineError> tolerance(const Spline& sp, double value) {
  if (sp.fit.empty()) return std::unexpected(no_fit_data());
  // The negated form also refuses NaN; zero is accepted.
  if (!(std::isfinite(value) && value >= 0)) {
    return std::unexpected(reshape::other("Requires a non-negative fit tolerance."));
  }
  geom::FitOptions o = sp.fit_opts;
  o.tolerance = value;
  return Spline::fit_with(sp.fit, sp.closed, o);
}

doc::LwPolyline spline_to_poly(const Spline& sp, std::size_t precision) {
  const std::size_t n = sp.control.size();
  // Samples in proportion to the control points: precision 10 with 8 points gives 80 spans. A
  // precision of 0 counts as 1, and the cap bounds the result.
  const std::size_t count = std::clamp<std::size_t>(std::max<std::size_t>(precision, 1) * std::max<std::size_t>(n, 2), 1, kPolyCap);
  doc::LwPolyline out;
  out.vertices.reserve(count + 1);
  for (const Vec2 q : sp.eval_uniform(count)) out.vertices.push_back({q, 0, 0, 0});
  // On a closed spline the last sample falls on the first, and the closed flag already supplies
  // the span back to the start.
  if (sp.closed && out.vertices.size() >= 3) out.vertices.pop_back();
  out.closed = sp.closed;
  return out;
}

}  // namespace kavrel::commands::splinedit
