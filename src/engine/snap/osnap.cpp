// The object snap engine: gathering, pairwise intersections, snaps from the
// last point, ranking, deferred snaps and the nearest point.
//
// Call flow: osnap ─► osnap_in ─► gather_in ─► intersections ─► from_last
//                              ─► rank ─► (deferred) ─► (nearest)
#include "engine/snap/osnap.hpp"

#include <bit>
#include <cmath>
#include <compare>
#include <algorithm>

#include "engine/snap/curves.hpp"
#include "engine/grid_snap.hpp"
#include "geom/intersect.hpp"

namespace kavrel::engine::snap {

using geom::Vec2;

namespace {

// Stopping just short of a full turn keeps start and end apart as angles even after reduction
// modulo 2π. The gap left open is tiny: at radius 1000 it is about 1e-9 units long.
constexpr double kFullTurn = 6.283185307178586;  // 2π less 1e-12

// With no filter every point passes. With one, the edges count as inside, and a NaN coordinate
// fails because its comparisons are false.
bool in_filter(const std::optional<Rect>& f, Vec2 p) {
  return !f || (f->x0 <= p.x && p.x <= f->x1 && f->y0 <= p.y && p.y <= f->y1);
}

// An arc whose ends coincide is the whole circle.
geom::Segment widened(geom::Segment s) {
  // Works on the by-value copy, so the caller's segment stays as it was. An arc from 1.2 to 1.2
  // becomes 0 to kFullTurn with its centre and radius kept; lines pass through untouched.
  if (auto* a = std::get_if<geom::DirectedArc>(&s.shape); a != nullptr && std::fabs(a->arc.start - a->arc.end) < 1e-15) {
    a->arc.start = 0;
    a->arc.end = kFullTurn;
  }
  return s;
}

// The kinds that take part in the extended pass of intersections(). Other kinds, such as ellipses
// and splines, are only intersected as they are drawn.
bool curve_like(const doc::Prim& p) {
  return std::holds_alternative<doc::Prim::Seg>(p.v) || std::holds_alternative<doc::Prim::Circle>(p.v) ||
         std::holds_alternative<doc::Prim::Infinite>(p.v);
}

// Whether any point of the segment can lie within the aperture of the
// cursor (as a piece, or extended to a whole line or circle): pairs where
// one side cannot are skipped, which changes no answer. The slack keeps
// points on the aperture's edge.
bool reaches(const geom::Segment& s, Vec2 cursor, double aperture, bool extend) {
  // The slack only lets extra pairs through; intersections() still tests each resulting point
  // against the plain aperture.
  const double reach = aperture * (1 + 1e-9) + 1e-12;
  if (const auto* l = s.line()) {
    const Vec2 d = l->end - l->start;
    const double len2 = d.length_sq();
    // A line no longer than 1e-9 is treated as a point, even when extended, since the division by
    // len2 below would be meaningless.
    if (len2 <= 1e-18) return (l->start - cursor).length() <= reach;
    // u is the cursor's foot along the line, 0 at the start and 1 at the end. For a line (0,0) to
    // (10,0), cursor (14,3) and aperture 4, u is 1.4: clamped, the distance to (10,0) is 5 and the
    // piece is out of reach; extended, the distance is 3 and it is kept.
    double u = (cursor - l->start).dot(d) / len2;
    if (!extend) u = std::clamp(u, 0.0, 1.0);
    const double dist = (l->start + d * u - cursor).length();
    return !(dist > reach);  // NaN cannot be ruled out
  }
  const geom::Arc& a = s.arc()->arc;
  // Distance from the cursor to the whole circle. An arc is part of that circle, so being too far
  // here rules out both the piece and its extension.
  const double ring = std::fabs((a.center - cursor).length() - std::fabs(a.radius));
  if (ring > reach) return false;
  if (extend || a.span() >= 6.283185307179586) return true;
  // On the piece: the part of the arc within reach of the cursor.
  const geom::Bounds2 b = a.bounds();
  // Compares boxes only, so an arc that bulges past the cursor may be kept although it does not
  // come close. That costs a wasted pair but never loses a snap.
  return !(b.min.x > cursor.x + reach || b.max.x < cursor.x - reach || b.min.y > cursor.y + reach ||
           b.max.y < cursor.y - reach);
}

// The segments of one primitive with their reach flags. The three vectors run in parallel, one
// entry per segment, and the two booleans are the OR of their vector, so a whole primitive can be
// skipped with one test.
struct Pieces {
  std::vector<geom::Segment> segs;
  std::vector<char> near;      // as pieces
  std::vector<char> near_ext;  // extended
  bool any_near = false, any_near_ext = false;
};

void intersections(const std::vector<doc::Prim>& prims, std::uint32_t k, Vec2 cursor, double aperture,
                   std::vector<Candidate>& out) {
  // Primitives past the cap are ignored here, in gathering order, which bounds the quadratic pair
  // loop below. They still count for the other snaps.
  const std::size_t n = std::min(prims.size(), kMaxIntersectPrims);
  // Real crossings carry the intersection kind when it is enabled and the apparent kind otherwise.
  // The caller makes sure at least one of the two bits is set.
  const std::uint32_t kind = (k & kSnapIntersection) != 0 ? kSnapIntersection : kSnapApparentIntersection;
  const bool apparent = (k & kSnapApparentIntersection) != 0;
  // Splitting and reach tests are done once per primitive, so the pair loop only reads flags.
  std::vector<Pieces> pieces(n);
  for (std::size_t i = 0; i < n; ++i) {
    Pieces& p = pieces[i];
    for (const geom::Segment& s : prim_segments(prims[i])) {
      p.segs.push_back(widened(s));
      const bool on = reaches(p.segs.back(), cursor, aperture, /*extend=*/false);
      const bool ext = apparent && curve_like(prims[i]) && reaches(p.segs.back(), cursor, aperture, /*extend=*/true);
      p.near.push_back(on ? 1 : 0);
      p.near_ext.push_back(ext ? 1 : 0);
      p.any_near |= on;
      p.any_near_ext |= ext;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    // Starting at i + 1 visits each pair once and never pairs a primitive with itself.
    for (std::size_t j = i + 1; j < n; ++j) {
      const Pieces& a = pieces[i];
      const Pieces& b = pieces[j];
      if (a.any_near && b.any_near) {
        for (std::size_t x = 0; x < a.segs.size(); ++x) {
          if (!a.near[x]) continue;
          for (std::size_t y = 0; y < b.segs.size(); ++y) {
            if (!b.near[y]) continue;
            for (const Vec2 p : geom::intersect::intersect_segments_ext(a.segs[x], b.segs[y], /*extend=*/false)) {
              if ((p - cursor).length() <= aperture) out.push_back({kind, p});
            }
          }
        }
      }
      // The extended pass may find a real crossing again and add it as apparent too. With both
      // kinds enabled the ranking prefers the intersection: at distance 4 and aperture 10 it
      // scores 2.5 against 4.
      if (!apparent || !curve_like(prims[i]) || !curve_like(prims[j]) || !a.any_near_ext || !b.any_near_ext) continue;
      for (std::size_t x = 0; x < a.segs.size(); ++x) {
        if (!a.near_ext[x]) continue;
        for (std::size_t y = 0; y < b.segs.size(); ++y) {
          if (!b.near_ext[y]) continue;
          for (const Vec2 p : geom::intersect::intersect_segments_ext(a.segs[x], b.segs[y], /*extend=*/true)) {
            if (p.is_finite() && (p - cursor).length() <= aperture) out.push_back({kSnapApparentIntersection, p});
          }
        }
      }
    }
  }
}

// The point of the circle nearest to towards. For centre (0,0), radius 5 and towards (6,8) the
// factor is 5/10, giving (3,4). From the centre itself all points are equally near, so the one at
// angle 0 is taken.
Vec2 radial(Vec2 center, double radius, Vec2 towards) {
  const Vec2 d = towards - center;
  const double r = std::fabs(radius);
  if (d.length() <= 1e-9) return center + Vec2{r, 0};
  return center + d * (r / d.length());
}

// Points beyond the aperture box of the cursor are not kept: the ranking
// would never take them.
void from_last(const std::vector<doc::Prim>& prims, std::uint32_t k, Vec2 last, Vec2 cursor, double aperture,
               std::vector<Candidate>& out) {
  // NaN coordinates fail these comparisons and are dropped as well.
  const auto add = [&](std::uint32_t bit, Vec2 p) {
    if (std::fabs(p.x - cursor.x) <= aperture && std::fabs(p.y - cursor.y) <= aperture) out.push_back({bit, p});
  };
  for (const doc::Prim& prim : prims) {
    // A circle's or arc's feet and tangent points lie on its circle.
    if (const auto* c = std::get_if<doc::Prim::Circle>(&prim.v);
        c != nullptr && ring_beyond(c->center, c->radius, cursor, aperture)) {
      continue;
    }
    if (const auto* s = std::get_if<doc::Prim::Seg>(&prim.v)) {
      if (const auto* a = s->seg.arc(); a != nullptr && ring_beyond(a->arc.center, a->arc.radius, cursor, aperture)) {
        continue;
      }
    }
    if ((k & kSnapPerpendicular) != 0) {
      std::visit(
          [&](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, doc::Prim::Seg>) {
              if (const auto* l = p.seg.line()) {
                const Vec2 d = l->end - l->start;
                const double len2 = d.length_sq();
                // The parameter is not clamped, so the foot may lie on the line's extension: for
                // (0,0) to (10,0) and last (12,5) it is (12,0).
                add(kSnapPerpendicular, len2 <= 1e-18 ? l->start : l->start + d * ((last - l->start).dot(d) / len2));
              } else {
                const geom::Arc& a = p.seg.arc()->arc;
                // The foot is taken on the full circle, whatever the arc's sweep, and only the one
                // on the side of last is offered.
                add(kSnapPerpendicular, radial(a.center, a.radius, last));
              }
            } else if constexpr (std::is_same_v<T, doc::Prim::Circle>) {
              add(kSnapPerpendicular, radial(p.center, p.radius, last));
            } else if constexpr (std::is_same_v<T, doc::Prim::Ellipse>) {
              for (const Vec2 q : curves::ellipse_perpendiculars(p.ellipse, last)) add(kSnapPerpendicular, q);
            } else if constexpr (std::is_same_v<T, doc::Prim::Spline>) {
              for (const Vec2 q : curves::spline_perpendiculars(p.spline, last)) add(kSnapPerpendicular, q);
            } else if constexpr (std::is_same_v<T, doc::Prim::Infinite>) {
              // Relies on p.dir having unit length, as there is no division by its squared length.
              add(kSnapPerpendicular, p.base + p.dir * (last - p.base).dot(p.dir));
            }
          },
          prim.v);
    }
    if ((k & kSnapTangent) != 0) {
      std::visit(
          [&](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, doc::Prim::Seg>) {
              if (const auto* a = p.seg.arc()) {
                // Only centre and radius are passed on, so tangent points may fall outside the
                // arc's sweep.
                for (const Vec2 q : geom::Circle{a->arc.center, std::fabs(a->arc.radius)}.tangent_points(last)) {
                  add(kSnapTangent, q);
                }
              }
            } else if constexpr (std::is_same_v<T, doc::Prim::Circle>) {
              for (const Vec2 q : geom::Circle{p.center, std::fabs(p.radius)}.tangent_points(last)) add(kSnapTangent, q);
            } else if constexpr (std::is_same_v<T, doc::Prim::Ellipse>) {
              for (const Vec2 q : curves::ellipse_tangents(p.ellipse, last)) add(kSnapTangent, q);
            } else if constexpr (std::is_same_v<T, doc::Prim::Spline>) {
              for (const Vec2 q : curves::spline_tangents(p.spline, last)) add(kSnapTangent, q);
            }
          },
          prim.v);
    }
  }
}

bool qualifies(Vec2 p, Vec2 cursor, double aperture, const std::optional<Rect>& filter) {
  // The box test rejects most candidates before the distance is taken.
  if (!(std::fabs(p.x - cursor.x) <= aperture) || !(std::fabs(p.y - cursor.y) <= aperture)) return false;
  return p.is_finite() && in_filter(filter, p) && (p - cursor).length() <= aperture;
}

SnapHit hit_of(std::uint32_t kind, Vec2 p) {
  SnapHit h;
  h.point = p;
  h.kind = kind;
  h.label = snap_label(kind);
  return h;
}

// Without a last point, a tangent or perpendicular foot cannot be computed yet. This picks the
// object nearest to the cursor and returns its geometry in the hit, so that the point can be
// settled later.
std::optional<SnapHit> deferred_hit(const std::vector<doc::Prim>& prims, std::uint32_t k, Vec2 cursor, double aperture,
                                    const std::optional<Rect>& filter) {
  const bool tan = (k & kSnapTangent) != 0, perp = (k & kSnapPerpendicular) != 0;
  if (!tan && !perp) return std::nullopt;
  std::optional<SnapHit> best;
  double best_d = 0;
  const auto offer = [&](Vec2 p, std::uint32_t kind, DeferredGeom geom) {
    if (!qualifies(p, cursor, aperture, filter)) return;
    const double d = (p - cursor).length();
    // On equal distances the earlier primitive stays.
    if (best && !(d < best_d)) return;
    SnapHit h;
    h.point = p;
    h.kind = kind;
    h.label = kind == kSnapTangent ? kDeferredTangentLabel : kDeferredPerpendicularLabel;
    h.deferred = DeferredSnap{std::move(geom), p, kind};
    best = std::move(h);
    best_d = d;
  };
  const auto circle = [&](Vec2 c, double r) {
    // When both kinds are enabled, circles and arcs are offered as tangent; lines can only be
    // perpendicular.
    offer(radial(c, r, cursor), tan ? kSnapTangent : kSnapPerpendicular, DeferredGeom{DeferredGeom::Circle{c, std::fabs(r)}});
  };
  for (const doc::Prim& prim : prims) {
    std::visit(
        [&](const auto& p) {
          using T = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<T, doc::Prim::Seg>) {
            if (const auto* l = p.seg.line()) {
              if (!perp) return;
              const Vec2 d = l->end - l->start;
              const double len2 = d.length_sq();
              // Clamped so that the cursor has to be near the drawn piece.
              const double u = len2 <= 1e-18 ? 0 : std::clamp((cursor - l->start).dot(d) / len2, 0.0, 1.0);
              offer(l->start + d * u, kSnapPerpendicular, DeferredGeom{DeferredGeom::Line{l->start, l->end}});
            } else {
              circle(p.seg.arc()->arc.center, p.seg.arc()->arc.radius);
            }
          } else if constexpr (std::is_same_v<T, doc::Prim::Circle>) {
            circle(p.center, p.radius);
          } else if constexpr (std::is_same_v<T, doc::Prim::Infinite>) {
            if (!perp) return;
            // Two points one direction apart describe the infinite line in the same form as a
            // finite one.
            offer(p.base + p.dir * (cursor - p.base).dot(p.dir), kSnapPerpendicular,
                  DeferredGeom{DeferredGeom::Line{p.base, p.base + p.dir}});
          }
        },
        prim.v);
  }
  return best;
}

std::optional<SnapHit> nearest_hit(const std::vector<doc::Prim>& prims, Vec2 cursor, double aperture,
                                   const std::optional<Rect>& filter) {
  std::optional<Vec2> best;
  double best_d = 0;
  const auto offer = [&](Vec2 p) {
    if (!qualifies(p, cursor, aperture, filter)) return;
    const double d = (p - cursor).length();
    if (!best || d < best_d) {
      best = p;
      best_d = d;
    }
  };
  for (const doc::Prim& prim : prims) {
    for (const geom::Segment& s0 : prim_segments(prim)) {
      const geom::Segment s = widened(s0);
      if (const auto* l = s.line()) {
        const Vec2 d = l->end - l->start;
        const double len2 = d.length_sq();
        offer(len2 <= 1e-18 ? l->start : l->start + d * std::clamp((cursor - l->start).dot(d) / len2, 0.0, 1.0));
      } else {
        offer(s.arc()->arc.closest(cursor));
      }
    }
    // Circles are also tried by their exact formula; the closer of this point and those from the
    // segments wins.
    if (const auto* c = std::get_if<doc::Prim::Circle>(&prim.v)) offer(radial(c->center, c->radius, cursor));
  }
  if (!best) return std::nullopt;
  return hit_of(kSnapNearest, *best);
}

}  // namespace

std::optional<SnapHit> osnap_in(const doc::Drawing& drawing, const doc::Space& space,
                                const spatial::SpatialIndex* index, std::uint32_t mode, std::optional<Vec2> last,
                                bool deferred, std::span<const std::string> excl, Vec2 cursor, double aperture,
                                std::optional<Rect> filter) {
  // Lists reused from call to call: a snap runs on every cursor move, and
  // fresh lists of a few thousand entries cost more than the search.
  thread_local Gathered scratch;
  Gathered& gathered = scratch;
  // Culling to the aperture here drops only candidates that qualifies() would reject anyway.
  if (!gather_into(gathered, drawing, space, index, mode, excl, cursor, aperture, /*only_within_aperture=*/true)) {
    return std::nullopt;
  }
  const std::uint32_t k = snap_mode_kinds(mode);
  std::vector<Candidate>& cands = gathered.candidates;
  if ((k & (kSnapIntersection | kSnapApparentIntersection)) != 0) {
    // Appends to the candidate list while reading the separate primitive list, so growth does not
    // disturb the loop.
    intersections(gathered.prims, k, cursor, aperture, cands);
  }
  if (last) from_last(gathered.prims, k, *last, cursor, aperture, cands);

  std::optional<Candidate> win;
  double win_score = 0;
  for (const Candidate& c : cands) {
    if (!qualifies(c.point, cursor, aperture, filter)) continue;
    double score = (c.point - cursor).length();
    // Endpoints and intersections get a head start: at aperture 10 an endpoint 5 away scores 3.5
    // and beats a midpoint 4 away.
    if (c.kind == kSnapEndpoint || c.kind == kSnapIntersection) score -= 0.15 * aperture;
    // Strictly less, so on a tie the candidate gathered first wins.
    if (!win || std::strong_order(score, win_score) < 0) {
      win = c;
      win_score = score;
    }
  }
  // The order of these fallbacks matters: a nearest point is usually closer than any other snap
  // and would hide them if it were ranked alongside.
  if (win) return hit_of(win->kind, win->point);
  if (!last && deferred) {
    if (auto h = deferred_hit(gathered.prims, k, cursor, aperture, filter)) return h;
  }
  if ((k & kSnapNearest) != 0) return nearest_hit(gathered.prims, cursor, aperture, filter);
  return std::nullopt;
}

std::optional<SnapHit> osnap(const doc::Drawing& drawing, const doc::Space& space, std::uint32_t mode,
                             std::optional<Vec2> last, bool deferred, Vec2 cursor, double aperture) {
  if (mode == 0 || (mode & kSnapModeOff) != 0) return std::nullopt;
  // The reference is held for the whole call because osnap_in only receives the raw pointer.
  const spatial::IndexRef index = spatial::index(drawing, space);
  if (!cursor.is_finite() || !std::isfinite(aperture) || !(aperture > 0)) return std::nullopt;
  std::optional<SnapHit> best = osnap_in(drawing, space, index.get(), mode, last, deferred, {}, cursor, aperture, std::nullopt);
  const std::vector<viewport::Projection> views = viewport::near(drawing, space, cursor, aperture);
  if (views.empty()) return best;
  const spatial::IndexRef model_index = spatial::index(drawing, doc::Space::model());
  // Same scoring as in osnap_in, measured in the units of the space the cursor is in, so hits from
  // different views compare fairly.
  const auto score = [&](const SnapHit& h) {
    double s = (h.point - cursor).length();
    if (h.kind == kSnapEndpoint || h.kind == kSnapIntersection) s -= 0.15 * aperture;
    return s;
  };
  for (const viewport::Projection& v : views) {
    const Vec2 model_cursor = v.to_model(cursor);
    // The aperture is rescaled to model units: 10 at scale 0.5 becomes 20. A zero, negative or NaN
    // scale fails the check below and the view is skipped.
    const double model_aperture = aperture / v.scale;
    std::optional<Vec2> model_last;
    if (last) model_last = v.to_model(*last);
    if (!std::isfinite(model_aperture) || !(model_aperture > 0) || !model_cursor.is_finite() ||
        (model_last && !model_last->is_finite())) {
      continue;
    }
    const Rect shown{v.model[0], v.model[1], v.model[2], v.model[3]};
    // Limits the search to what this view displays: its frozen layers are excluded and points
    // outside its model rectangle are filtered out.
    const auto found = osnap_in(drawing, doc::Space::model(), model_index.get(), mode, model_last, deferred,
                                v.viewport.frozen_layers, model_cursor, model_aperture, shown);
    if (!found) continue;
    auto seen = v.hit(*found);
    if (!seen) continue;
    // Here only the score decides, whatever the kind, and a tie keeps the earlier hit, starting
    // with the one found directly in the space.
    if (!best || std::strong_order(score(*seen), score(*best)) < 0) best = std::move(seen);
  }
  return best;
}

}  // namespace kavrel::engine::snap
