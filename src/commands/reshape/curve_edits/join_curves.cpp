// The curve half of JOIN: arcs of one ellipse merged into one elliptical arc,
// or every object turned into spline pieces that are chained end to end and
// joined into one spline; and the chain growth both halves share.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_set>

#include "commands/modify/work.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::curve_edits {

namespace {

using doc::Handle;
using geom::Spline;
using geom::Vec2;

constexpr double kTurn = 2 * std::numbers::pi;
// Ends no farther apart than this count as meeting when a chain is grown.
constexpr double kMeet = 1e-6;

// A non-finite angle becomes 0, so no NaN reaches the sort in `merged`, where it would break the
// ordering.
double turn_norm(double a) { return std::isfinite(a) ? geom::norm_angle(a) : 0.0; }

// Equal start and end angles mean a full turn, not an empty arc, so a sweep stored as 0 to 2π
// counts as 2π.
double sweep_or_turn(double start, double end) {
  const double w = turn_norm(end - start);
  return w > 1e-9 ? w : kTurn;
}

Vec2 perp(Vec2 v) { return {-v.y, v.x}; }

bool is_elliptical_arc(const doc::Ellipse& e) {
  const double w = turn_norm(e.end - e.start);
  return std::isfinite(e.end - e.start) && w > 1e-9 && w < kTurn && std::fabs(w - kTurn) > 1e-9;
}

EngineError msg(std::string_view m) { return reshape::other(m); }

// The merged arc of ellipses that are all one ellipse; none when they are not.
std::optional<doc::Ellipse> merged(std::span<const doc::Ellipse> es) {
  // The first ellipse is the frame for all the others: every span below is measured from its start
  // parameter. The list must not be empty; the caller passes at least two.
  const doc::Ellipse& f = es.front();
  std::vector<std::pair<double, double>> spans;
  for (const auto& e : es) {
    const auto o = same_ellipse(f, e);
    if (!o) return std::nullopt;
    // The offset carries this arc's parameter over to the first ellipse. An arc whose major axis
    // points the opposite way gets half a turn added.
    const double s = e.start + *o;
    spans.emplace_back(turn_norm(s - f.start), sweep_or_turn(e.start, e.end));
  }
  // Sorted by start, the spans can be walked once, with `covered` holding the farthest end reached
  // so far. The first ellipse's own span starts at 0, so no gap can lie before it.
  std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<double, double>> gaps;
  double covered = -std::numeric_limits<double>::infinity();
  for (const auto& [r, w] : spans) {
    if (std::isfinite(covered) && r > covered + 1e-9) gaps.emplace_back(covered, r);
    covered = std::max(covered, r + w);
  }
  if (covered < kTurn - 1e-9) gaps.emplace_back(covered, kTurn);
  if (covered > kTurn) {
    std::vector<std::pair<double, double>> kept;
    for (auto [a, b] : gaps) {
      // A span that runs past a full turn also covers the beginning. If `covered` is 7, everything
      // up to about 0.717 is taken, so a gap that opens at 0.5 now opens there, and one that ends
      // earlier disappears.
      a = std::max(a, covered - kTurn);
      if (b - a > 1e-9) kept.emplace_back(a, b);
    }
    gaps = std::move(kept);
  }
  doc::Ellipse out = f;
  out.center.z = 0;
  out.major.z = 0;
  if (gaps.empty()) {
    out.start = 0;
    out.end = kTurn;
    return out;
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < gaps.size(); ++i) {
    // The widest gap stays open and the others are bridged; on equal widths the later gap wins.
    // Spans 0 to 1 and 2 to 3 leave gaps 1 to 2 and 3 to 2π. The second is wider, so the result
    // runs from 0 to 3.
    if (gaps[i].second - gaps[i].first >= gaps[best].second - gaps[best].first) best = i;
  }
  // The arc begins where the open gap ends and ends where the gap begins. Adding the first start
  // undoes the shift made when the spans were measured.
  out.start = turn_norm(gaps[best].second + f.start);
  out.end = turn_norm(gaps[best].first + f.start);
  return out;
}

}  // namespace

// Grows one chain from piece 0, which is never reversed, by adding pieces at either end until none
// fits. `links` holds them in path order, `joined` in the order they were found, and `taken` marks
// them by index. Pieces that do not connect are left out without an error.
ChainGrowth grow_chain(std::span<const std::pair<Vec2, Vec2>> ends) {
  ChainGrowth g;
  g.taken.assign(ends.size(), false);
  if (ends.empty()) return g;
  std::vector<ChainLink> front;  // put in front, nearest first
  std::vector<ChainLink> back{ChainLink{0, false}};
  g.taken[0] = true;
  g.joined.push_back(0);
  Vec2 s = ends[0].first;
  Vec2 e = ends[0].second;
  // Everything before this index is taken, so later passes need not look at it again.
  std::size_t first_free = 1;
  for (;;) {
    while (first_free < ends.size() && g.taken[first_free]) ++first_free;
    bool grown = false;
    for (std::size_t i = first_free; i < ends.size(); ++i) {
      if (g.taken[i]) continue;
      const auto& [a, b] = ends[i];
      // The tail is tried before the head, so a piece that fits both goes to the back. With the
      // tail at (1, 0), a piece from (2, 0) to (1, 0) is added reversed and the tail moves to (2,
      // 0).
      if (a.dist(e) <= kMeet) {
        back.push_back({i, false});
        e = b;
      } else if (b.dist(e) <= kMeet) {
        back.push_back({i, true});
        e = a;
      } else if (b.dist(s) <= kMeet) {
        front.push_back({i, false});
        s = a;
      } else if (a.dist(s) <= kMeet) {
        front.push_back({i, true});
        s = b;
      } else {
        continue;
      }
      g.taken[i] = true;
      g.joined.push_back(i);
      grown = true;
      // The search starts over after each addition, because the new end may fit a piece passed
      // over earlier.
      break;
    }
    if (!grown) break;
  }
  // Head pieces were collected outward from piece 0, so they are reversed to read from the chain's
  // start.
  g.links.assign(front.rbegin(), front.rend());
  g.links.insert(g.links.end(), back.begin(), back.end());
  return g;
}

// Gives the angle to add to a parameter of `b` to get the same point on `a`, or nothing when the
// two differ in shape or place. It can be negative, so callers must reduce the sum.
std::optional<double> same_ellipse(const doc::Ellipse& a, const doc::Ellipse& b) {
  const Vec2 ma{a.major.x, a.major.y};
  const Vec2 mb{b.major.x, b.major.y};
  // The tolerance grows with size but never falls below 1e-6: a major axis of 1000 allows 0.001.
  const double tol = std::max(ma.length(), 1.0) * 1e-6;
  if (!std::isfinite(tol)) return std::nullopt;
  if (Vec2{a.center.x, a.center.y}.dist(Vec2{b.center.x, b.center.y}) > tol) return std::nullopt;
  if (std::fabs(a.ratio - b.ratio) > 1e-9 || std::fabs(ma.length() - mb.length()) > tol) return std::nullopt;
  // Unless the ratio is 1, the major axes must match or point opposite ways. A circle may have its
  // axis anywhere, and the angle between the axes becomes the offset.
  if (std::fabs(a.ratio - 1) > 1e-9) {
    if ((ma - mb).length() <= tol) return 0.0;
    if ((ma + mb).length() <= tol) return std::numbers::pi;
    return std::nullopt;
  }
  return turn_norm(mb.angle()) - turn_norm(ma.angle());
}

// An open polyline gives one piece per segment, the other kinds at most one. Closed shapes,
// zero-length lines and unsupported kinds give none, and `join_curves` then leaves that object
// out.
std::vector<Spline> spline_pieces(const doc::Entity& e) {
  std::vector<Spline> out;
  auto add = [&](std::optional<Spline> sp) {
    if (sp) out.push_back(std::move(*sp));
  };
  if (const auto* l = e.kind.get_if<doc::Line>()) {
    const Vec2 a{l->a.x, l->a.y};
    const Vec2 b{l->b.x, l->b.y};
    if (a.dist(b) > 1e-12) out.push_back(Spline::from_line(1, a, b));
  } else if (const auto* a = e.kind.get_if<doc::Arc>()) {
    const double r = std::fabs(a->radius);
    add(Spline::from_conic_arc({a->center.x, a->center.y}, {r, 0}, {0, r}, turn_norm(a->start),
                               sweep_or_turn(a->start, a->end)));
  } else if (const auto* el = e.kind.get_if<doc::Ellipse>()) {
    if (!is_elliptical_arc(*el)) return out;
    const Vec2 major{el->major.x, el->major.y};
    auto sp = Spline::from_conic_arc({el->center.x, el->center.y}, major, perp(major) * el->ratio, el->start,
                                     turn_norm(el->end - el->start));
    if (sp) sp->closed = false;
    add(std::move(sp));
  } else if (const auto* lw = e.kind.get_if<doc::LwPolyline>(); lw != nullptr && !lw->closed) {
    for (const auto& seg : geom::Polyline{lw->vertices, false}.segments()) {
      if (const auto* ln = seg.line()) {
        if (ln->start.dist(ln->end) > 1e-12) out.push_back(Spline::from_line(1, ln->start, ln->end));
        continue;
      }
      const auto& da = *seg.arc();
      const double r = std::fabs(da.arc.radius);
      const double w = sweep_or_turn(da.arc.start, da.arc.end);
      if (!(r * w > 1e-12)) continue;
      // The stored arc runs counterclockwise, so a clockwise segment starts from its end angle
      // with a negative sweep. The piece then follows the polyline's direction.
      add(da.ccw ? Spline::from_conic_arc(da.arc.center, {r, 0}, {0, r}, da.arc.start, w)
                 : Spline::from_conic_arc(da.arc.center, {r, 0}, {0, r}, da.arc.end, -w));
    }
  } else if (const auto* sp = e.kind.get_if<Spline>(); sp != nullptr && !sp->closed) {
    add(sp->clamped());
  }
  return out;
}

std::pair<Vec2, Vec2> ends(const Spline& sp) {
  const auto [t0, t1] = sp.domain();
  return {sp.eval(t0), sp.eval(t1)};
}

// Returns the handle that survives, an error, or an empty value when there is no spline or ellipse
// among the objects, which means this kind of join does not apply. Repeated handles and handles
// not in the drawing are skipped.
std::expected<std::optional<Handle>, EngineError> join_curves(Session& s, std::span<const Handle> handles) {
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  std::vector<doc::Entity> found;
  std::unordered_set<Handle> seen;
  bool curved = false;
  for (const Handle h : handles) {
    if (!seen.insert(h).second) continue;
    const doc::EntityRef e = current->entity(h);
    if (!e) continue;
    const auto id = e->kind.id();
    curved = curved || id == doc::KindId::Spline || id == doc::KindId::Ellipse;
    found.push_back(*e);
  }
  if (!curved) return std::optional<Handle>{};
  for (const auto& e : found) {
    if (modify::work::locked(*current, e)) return std::unexpected(msg("An object is on a locked layer."));
  }
  // All edits go to this copy and reach the session only through `commit`, so an error on the way
  // leaves the drawing unchanged.
  doc::Drawing w = *current;
  const bool all_ellipses = std::ranges::all_of(found, [](const doc::Entity& e) { return e.kind.id() == doc::KindId::Ellipse; });
  if (all_ellipses && found.size() >= 2) {
    std::vector<doc::Ellipse> es;
    for (const auto& e : found) es.push_back(*e.kind.get_if<doc::Ellipse>());
    // Ellipses that are not all one ellipse fall through and are chained as splines.
    if (auto m = merged(es)) {
      const Handle keep = found.front().handle;
      auto ok = w.modify_entity(keep, [&](doc::Entity& x) { x.kind = *m; });
      if (!ok) return std::unexpected(msg(ok.error().display()));
      for (std::size_t i = 1; i < found.size(); ++i) w.remove_entity(found[i].handle);
      if (auto c = modify::work::commit(s, std::move(w)); !c) return std::unexpected(c.error());
      s.set_selection({});
      return std::optional<Handle>{keep};
    }
  }
  std::vector<Spline> pool;
  std::vector<Handle> owners;
  for (const auto& e : found) {
    for (auto& sp : spline_pieces(e)) {
      pool.push_back(std::move(sp));
      // `owners` runs parallel to `pool`, so a chain index leads back to the object the piece came
      // from.
      owners.push_back(e.handle);
    }
  }
  if (pool.empty()) return std::unexpected(msg("Select at least two objects to join."));
  std::vector<std::pair<Vec2, Vec2>> pts;
  pts.reserve(pool.size());
  for (const auto& sp : pool) pts.push_back(ends(sp));
  const ChainGrowth g = grow_chain(pts);
  if (g.links.size() < 2) return std::unexpected(msg("Objects are not connected end to end."));
  std::unordered_set<Handle> joined;
  for (const std::size_t i : g.joined) joined.insert(owners[i]);
  for (std::size_t i = 0; i < pool.size(); ++i) {
    // Joining deletes the source object or replaces its shape, so a segment left out of the chain
    // would be lost with it.
    if (!g.taken[i] && joined.contains(owners[i])) {
      return std::unexpected(msg("Only part of a polyline connects; join it whole or explode it first."));
    }
  }
  std::optional<Spline> result;
  for (const auto& link : g.links) {
    Spline piece = link.reversed ? pool[link.index].reversed() : pool[link.index];
    if (!result) {
      result = std::move(piece);
      continue;
    }
    auto next = result->joined(piece);
    if (!next) return std::unexpected(msg("Cannot join these objects into a spline."));
    result = std::move(next);
  }
  if (!result) return std::unexpected(msg("Nothing to join."));
  const auto [a, b] = ends(*result);
  result->closed = a.dist(b) <= 1e-6;
  // Piece 0 is always in the chain, so its owner is sure to be among the joined objects. It need
  // not be the first object given, as that one may have yielded no pieces.
  const Handle keep = owners.front();
  auto ok = w.modify_entity(keep, [&](doc::Entity& x) { x.kind = std::move(*result); });
  if (!ok) return std::unexpected(msg(ok.error().display()));
  for (const Handle h : joined) {
    if (h != keep) w.remove_entity(h);
  }
  if (auto c = modify::work::commit(s, std::move(w)); !c) return std::unexpected(c.error());
  s.set_selection({});
  return std::optional<Handle>{keep};
}

}  // namespace kavrel::commands::curve_edits
