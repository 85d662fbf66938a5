// TRIM and EXTEND of ellipses (whole and elliptical arcs) and splines: where
// the curve crosses the edges, which piece goes or which end grows. Nothing
// here touches the drawing; the callers place what comes back.
#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "commands/modify/trim.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "geom/intersect.hpp"
#include "geom/spline.hpp"

namespace kavrel::commands::curve_edits {

namespace {

using doc::EntityKind;
using geom::Segment;
using geom::Vec2;
using modify::cut_points;
using modify::enclosing;
using modify::kTrimReach;
using modify::kTrimTurn;
using modify::no_crossing;
using modify::no_edge;
using modify::TrimRefusal;
using modify::trim_sweep;
using modify::trim_turn;

// Finds crossings as curve parameters, then builds new curves from parameter ranges. trim_other
// and extend_other choose the ellipse or spline routine by kind, and curve_cuts supplies the
// crossings for both trims and for extending an ellipse. Trimming sorts out which stretch between
// crossings holds the pick and returns what is left. Extending moves the end nearer the pick: an
// ellipse grows along its own curve, while a spline looks for edges along a straight ray from its
// end. Refusals come back as values and no state is shared.
Segment chord_seg(Vec2 a, Vec2 b) { return Segment{geom::Line{a, b}}; }
EngineError curve_msg(std::string_view text) { return EngineError::message(std::string(text)); }


struct EllipseFrame {
  Vec2 c, m, n;  // centre, major semi-axis, minor semi-axis (ratio x perp(major))
  Vec2 at(double t) const { return c + m * std::cos(t) + n * std::sin(t); }
};

EllipseFrame frame_of(const doc::Ellipse& e) {
  const Vec2 m{e.major.x, e.major.y};
  return {{e.center.x, e.center.y}, m, Vec2{-m.y, m.x} * e.ratio};
}

// The sweep is folded into one turn, so equal angles and a full turn both land near zero or near a
// whole turn; both sides are tested because rounding can push it either way. A sweep that is not
// finite also counts as closed.
bool ellipse_closed(const doc::Ellipse& e) {
  const double d = e.end - e.start;
  if (!std::isfinite(d)) return true;
  const double w = trim_turn(d);
  return w <= 1e-9 || w >= kTrimTurn - 1e-9;
}

// The edge's signed distance: from its circle, or from its infinite line.
double edge_side(const Segment& edge, Vec2 p) {
  if (const auto* l = edge.line()) {
    const Vec2 d = l->end - l->start;
    const Vec2 q = p - l->start;
    // Positive lies left of the line's direction and negative right of it, which is the sign
    // change the bisection follows. The tiny floor keeps a line of no length from dividing by
    // zero.
    return (d.x * q.y - d.y * q.x) / std::max(d.length(), 1e-300);
  }
  const auto& a = edge.arc()->arc;
  return p.dist(a.center) - a.radius;
}

// Where a curve crosses the edges: chords of `steps` samples over
// [first, first + span], each crossing refined by bisection on the edge's
// signed distance.
template <class At>
std::vector<double> curve_cuts(const At& at, double first, double span, int steps, std::span<const Segment> edges) {
  // Parameters come out in sample order, not sorted per edge, and a crossing on a shared sample
  // point can be found by both neighbouring chords. Callers that need distinct cuts sort and merge
  // them.
  std::vector<double> out;
  for (int i = 0; i < steps; ++i) {
    const double c0 = first + span * i / steps;
    const double c1 = first + span * (i + 1) / steps;
    const Vec2 p0 = at(c0);
    const Vec2 p1 = at(c1);
    const Segment chord = chord_seg(p0, p1);
    for (const Segment& e : edges) {
      for (Vec2 x : geom::intersect::intersect_segments_ext(chord, e, false)) {
        const Vec2 d = p1 - p0;
        const double l2 = d.length_sq();
        const double u = l2 > 1e-18 ? std::clamp(d.dot(x - p0) / l2, 0.0, 1.0) : 0.0;
        double t = c0 + (c1 - c0) * u;
        double s0 = edge_side(e, p0);
        const double s1 = edge_side(e, p1);
        // A sign change between the samples brackets the true crossing, and sixty halvings keep it
        // between lo and hi. A crossing exactly on the first sample gives s0 = 0, so hi closes in
        // on c0. Without a sign change, as when an edge circle is crossed twice within one chord,
        // the estimate interpolated along the chord stands.
        if (std::isfinite(s0) && std::isfinite(s1) && s0 * s1 <= 0) {
          double lo = c0;
          double hi = c1;
          for (int k = 0; k < 60; ++k) {
            const double mid = (lo + hi) / 2;
            const double sm = edge_side(e, at(mid));
            if (s0 * sm <= 0) {
              hi = mid;
            } else {
              lo = mid;
              s0 = sm;
            }
          }
          t = (lo + hi) / 2;
        }
        out.push_back(t);
      }
    }
  }
  return out;
}

std::vector<double> ellipse_cuts(const EllipseFrame& f, double first, double span, std::span<const Segment> edges) {
  return curve_cuts([&](double t) { return f.at(t); }, first, span, 720, edges);
}

EntityKind ellipse_piece(const doc::Ellipse& e, double start, double end) {
  doc::Ellipse out{{e.center.x, e.center.y, 0}, {e.major.x, e.major.y, 0}, e.ratio, start, end};
  return EntityKind(out);
}

std::expected<std::vector<EntityKind>, TrimRefusal> trim_ellipse_at(const doc::Ellipse& e,
                                                                 std::span<const Segment> edges, Vec2 pick) {
  const EllipseFrame f = frame_of(e);
  const double ml = f.m.length();
  double theta = 0;
  if (ml >= 1e-9) {
    const Vec2 u = f.m / ml;
    const Vec2 d = pick - f.c;
    // Each offset is divided by its own semi-axis, which gives the ellipse parameter rather than
    // the polar angle. With semi-axes 2 and 1, a pick at (1.414, 0.707) from the centre gives
    // pi/4, although its polar angle is about 26.6 degrees.
    theta = trim_turn(std::atan2(d.dot(Vec2{-u.y, u.x}) / std::max(e.ratio * ml, 1e-9), d.dot(u) / ml));
  }
  if (!ellipse_closed(e)) {
    const double s = e.start;
    const double w = trim_sweep(s, e.end);
    std::vector<double> kept;
    for (double t : ellipse_cuts(f, s, w, edges)) {
      // Measuring from the arc's start keeps the order right when the arc passes through angle
      // zero. Cuts on either end are dropped, since they would split off an empty piece.
      const double r = trim_turn(trim_turn(t) - s);
      if (r > 1e-9 && r < w - 1e-9) kept.push_back(r);
    }
    if (kept.empty()) return std::unexpected(no_crossing());
    // A pick whose parameter falls in the arc's gap folds to more than w and is held at w. For an
    // arc from 0 to 3 with cuts at 1 and 2, a pick at 1.5 leaves the pieces 0 to 1 and 2 to 3.
    const auto [lo, hi] = enclosing(std::move(kept), std::min(trim_turn(theta - s), w), 0.0, w);
    if (lo == 0 && hi == w) return std::unexpected(no_crossing());
    std::vector<EntityKind> out;
    if (lo > 0) out.push_back(ellipse_piece(e, s, trim_turn(s + lo)));
    if (hi < w) out.push_back(ellipse_piece(e, trim_turn(s + hi), e.end));
    return out;
  }
  std::vector<double> raw;
  for (double t : ellipse_cuts(f, e.start, kTrimTurn, edges)) raw.push_back(trim_turn(t));
  // strong_order gives every double a place, NaN included, so the sort has a consistent ordering.
  std::ranges::sort(raw, [](double a, double b) { return std::strong_order(a, b) < 0; });
  std::vector<double> cuts;
  for (double t : raw) {
    if (cuts.empty() || t - cuts.back() >= 1e-9) cuts.push_back(t);
  }
  if (cuts.size() < 2) {
    return std::unexpected(TrimRefusal{curve_msg("Ellipse must intersect cutting edges at two or more points."), true});
  }
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    const double c = cuts[k];
    const double n = cuts[(k + 1) % cuts.size()];
    const double span = trim_turn(n - c);
    const double t = trim_turn(theta - c);
    const double limit = span <= 1e-9 ? kTrimTurn + 1e-12 : span + 1e-12;
    // The stretch from c to n holds the pick, so the rest, from n round to c, is kept as one arc.
    // With cuts at 1, 2 and 4 and the pick at 5, the stretch from 4 through zero to 1 goes and the
    // arc from 1 to 4 remains. A pick a rounding error before c counts as on it.
    if (t <= limit || kTrimTurn - t < 1e-12) return std::vector<EntityKind>{ellipse_piece(e, n, c)};
  }
  return std::unexpected(no_crossing());
}

std::expected<EntityKind, EngineError> extend_ellipse_at(const doc::Ellipse& e, std::span<const Segment> edges, Vec2 pick) {
  if (ellipse_closed(e)) return std::unexpected(curve_msg("Cannot extend a closed ellipse."));
  const EllipseFrame f = frame_of(e);
  const double d_end = pick.dist(f.at(e.end));
  const double d_start = pick.dist(f.at(e.start));
  const double w = trim_sweep(e.start, e.end);
  const bool move_start = d_start <= d_end;
  std::optional<double> best;
  double best_key = 0;
  // The whole ellipse is searched because the arc can only grow into its gap; cuts already on the
  // arc are skipped. The key is how far the moving end must travel. For an arc from 0 to 1.57 with
  // cuts at 3 and 5, the end moves to 3, or the start moves back to 5.
  for (double t : ellipse_cuts(f, 0, kTrimTurn, edges)) {
    const double c = trim_turn(t);
    const double into = trim_turn(c - e.start);
    if (into <= w + 1e-12 || kTrimTurn - into < 1e-12) continue;
    double key = move_start ? trim_turn(e.start - c) : trim_turn(c - e.end);
    // A cut that rounds onto the moving end would add no length, so it ranks as a full turn,
    // behind nearer real crossings.
    if (key <= 1e-9) key = kTrimTurn;
    if (!best || key < best_key) {
      best = c;
      best_key = key;
    }
  }
  if (!best) return std::unexpected(no_edge());
  return move_start ? ellipse_piece(e, *best, e.end) : ellipse_piece(e, e.start, *best);
}

}  // namespace

// [SECTION] Splines

namespace {

TrimRefusal spline_refusal(std::string_view text) { return TrimRefusal{curve_msg(text), false}; }

}  // namespace

// The cuts must be in ascending order and g is the pick's parameter. A pick outside the first and
// last cut removes the stretch across the seam, leaving one piece between them. Otherwise the kept
// part itself crosses the seam: with domain 0 to 10, cuts 2, 5 and 8 and g = 6, the piece 8 to 10
// is joined to 0 to 5.
std::expected<std::vector<EntityKind>, TrimRefusal> trim_closed_spline(const geom::Spline& sp,
                                                                       std::span<const double> cuts, double g) {
  if (cuts.size() < 2) {
    return std::unexpected(TrimRefusal{curve_msg("Spline must intersect cutting edges at two or more points."), true});
  }
  const auto [t0, t1] = sp.domain();
  const double a = cuts.front();
  const double b = cuts.back();
  std::optional<geom::Spline> out;
  if (!(a < g && g < b)) {
    out = sp.sub_between(a, b);
  } else {
    double lo = a;
    double hi = b;
    for (double c : cuts) {
      // There is no early exit: the last cut below g wins here, and the reversed loop likewise
      // ends on the smallest cut above g.
      if (c < g) lo = c;
    }
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
      if (*it > g) hi = *it;
    }
    const auto clamped = sp.clamped();
    std::optional<geom::Spline> head = clamped ? clamped->sub_between(hi, t1) : std::nullopt;
    std::optional<geom::Spline> tail = clamped ? clamped->sub_between(t0, lo) : std::nullopt;
    if (head && tail) out = head->joined(*tail);
  }
  if (!out) return std::unexpected(spline_refusal("Cannot trim that spline."));
  out->closed = false;
  return std::vector<EntityKind>{EntityKind(std::move(*out))};
}

namespace {

std::expected<std::vector<EntityKind>, TrimRefusal> trim_spline_at(const geom::Spline& sp, std::span<const Segment> edges,
                                                                Vec2 pick) {
  if (!sp.is_valid()) return std::unexpected(spline_refusal("Invalid spline."));
  const auto [t0, t1] = sp.domain();
  const double margin = 1e-9 * (t1 - t0);
  std::vector<double> raw;
  for (double t : curve_cuts([&](double u) { return sp.eval(u); }, t0, t1 - t0, 512, edges)) {
    // The margin scales with the domain, so a crossing at either end does not count as a cut,
    // whatever the knot range.
    if (t > t0 + margin && t < t1 - margin) raw.push_back(t);
  }
  std::ranges::sort(raw, [](double a, double b) { return std::strong_order(a, b) < 0; });
  std::vector<double> cuts;
  for (double t : raw) {
    if (cuts.empty() || std::fabs(t - cuts.back()) > 1e-9) cuts.push_back(t);
  }
  const double g = curves::spline_param_of(sp, pick);
  if (sp.closed) return trim_closed_spline(sp, cuts, g);
  const auto [lo, hi] = enclosing(std::move(cuts), g, t0, t1);
  if (lo == t0 && hi == t1) return std::unexpected(no_crossing());
  std::vector<EntityKind> out;
  if (t0 < lo) {
    if (auto piece = sp.sub_between(t0, lo)) out.emplace_back(std::move(*piece));
  }
  if (hi < t1) {
    if (auto piece = sp.sub_between(hi, t1)) out.emplace_back(std::move(*piece));
  }
  return out;
}

}  // namespace

std::expected<EntityKind, EngineError> extend_spline(const geom::Spline& sp, std::span<const Segment> edges, Vec2 pick) {
  if (sp.closed) return std::unexpected(curve_msg("Cannot extend a closed spline."));
  if (!sp.is_valid()) return std::unexpected(curve_msg("Invalid spline."));
  const auto [t0, t1] = sp.domain();
  const double d_end = pick.dist(sp.eval(t1));
  const double d_start = pick.dist(sp.eval(t0));
  const bool at_end = d_end <= d_start;
  const Vec2 base = at_end ? sp.eval(t1) : sp.eval(t0);
  // The tangent follows rising parameters, so it points out of the curve at the end but into it at
  // the start, where it is turned round.
  const Vec2 dir = at_end ? sp.unit_tangent(t1) : sp.unit_tangent(t0) * -1.0;
  if (dir.x == 0 && dir.y == 0) return std::unexpected(curve_msg("The spline has no direction at that end."));
  std::optional<double> best;
  for (Vec2 x : cut_points(chord_seg(base, base + dir * kTrimReach), edges)) {
    const double dist = dir.dot(x - base);
    // Crossings at the end itself are ignored, so a spline already touching one edge grows to the
    // next one. The nearest distance becomes the length to extend by.
    if (dist > 1e-9 && (!best || dist < *best)) best = dist;
  }
  if (!best) return std::unexpected(no_edge());
  auto grown = sp.extended(at_end ? geom::SplineEnd::End : geom::SplineEnd::Start, *best);
  if (!grown) return std::unexpected(curve_msg("Cannot extend that spline."));
  return EntityKind(std::move(*grown));
}

}  // namespace kavrel::commands::curve_edits

namespace kavrel::commands::reshape {

std::expected<std::vector<doc::EntityKind>, modify::TrimRefusal> trim_other(const doc::EntityKind& kind,
                                                                          std::span<const geom::Segment> edges,
                                                                          geom::Vec2 pick) {
  if (const auto* el = kind.get_if<doc::Ellipse>()) return curve_edits::trim_ellipse_at(*el, edges, pick);
  if (const auto* sp = kind.get_if<geom::Spline>()) return curve_edits::trim_spline_at(*sp, edges, pick);
  return std::unexpected(modify::TrimRefusal{curve_edits::curve_msg("Cannot trim that object."), false});
}

std::expected<doc::EntityKind, EngineError> extend_other(const doc::EntityKind& kind,
                                                         std::span<const geom::Segment> edges, geom::Vec2 pick) {
  if (const auto* el = kind.get_if<doc::Ellipse>()) return curve_edits::extend_ellipse_at(*el, edges, pick);
  if (const auto* sp = kind.get_if<geom::Spline>()) return curve_edits::extend_spline(*sp, edges, pick);
  return std::unexpected(curve_edits::curve_msg("Cannot extend that object."));
}

}  // namespace kavrel::commands::reshape
