// Tracking paths, the tracked point, polar snapping, and acquisition.
//
// [SECTION] Path shapes
// [SECTION] Configuration and polar angles
// [SECTION] Paths and tracking
// [SECTION] Acquisition
#include "engine/snap/tracking.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/saturate.hpp"
#include "engine/select/spatial.hpp"
#include "engine/snap/curves.hpp"
#include "engine/snap/geometry.hpp"
#include "geom/intersect.hpp"

namespace kavrel::engine::snap::tracking {

using geom::Vec2;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Brings an angle into the range from 0 up to but not including 2 pi: -pi/2 becomes 3 pi/2. A tiny
// negative angle can round to exactly 2 pi after the addition, which the last line turns into 0.
double reduce(double a) noexcept {
  double r = std::fmod(a, kTwoPi);
  if (r < 0) r += kTwoPi;
  return r >= kTwoPi ? 0 : r;
}

// The zero vector is refused as well, since a path needs a direction.
bool finite_dir(Vec2 d) { return d.is_finite() && (d.x != 0 || d.y != 0); }

Vec2 minor_of(const PathShape::Ellipse& e) { return e.major.perp() * e.ratio; }

// The parameter angle of q, which is not its polar angle. Each dot product is divided by the axis
// length once to get a coordinate and once more to scale the ellipse to a unit circle, so a point
// one minor axis away from the center gives pi/2. The floor on the minor length prevents a
// division by zero.
double ellipse_param(const PathShape::Ellipse& e, Vec2 q) {
  const Vec2 m = e.major, n = minor_of(e);
  const double lm = m.length(), ln = std::max(n.length(), 1e-9);
  const Vec2 r = q - e.center;
  return reduce(std::atan2(r.dot(n) / (n.length() > 0 ? n.length() : 1) / ln, r.dot(m) / lm / lm));
}

// The distance from p to the piece itself (not its extension).
double piece_distance(const geom::Segment& s, Vec2 p) {
  if (const auto* l = s.line()) return l->dist(p);
  return (s.arc()->arc.closest(p) - p).length();
}

// The tolerance grows with the coordinates to cover rounding: near (1000,0) it is about 1e-6.
bool near_piece(const geom::Segment& s, Vec2 p) { return piece_distance(s, p) <= (std::fabs(p.x) + std::fabs(p.y) + 1) * 1e-9; }

}  // namespace

// [SECTION] Path shapes

bool PathShape::is_finite() const {
  // Stricter than its name: zero directions, tiny radii and extreme ratios fail too.
  // Tracker::paths() uses it to drop such shapes before any geometry is computed. The comparisons
  // are written so that NaN fails them.
  return std::visit(
      [](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Ray>) {
          return s.origin.is_finite() && finite_dir(s.dir);
        } else if constexpr (std::is_same_v<T, Line>) {
          return s.point.is_finite() && finite_dir(s.dir);
        } else if constexpr (std::is_same_v<T, Circle>) {
          return s.center.is_finite() && std::isfinite(s.radius) && s.radius > 1e-9;
        } else {
          return s.center.is_finite() && s.major.is_finite() && s.major.length() > 1e-9 && s.ratio > 1e-9 &&
                 s.ratio <= 1e9;
        }
      },
      v);
}

// Tells whether a point already known to lie on the carrier curve belongs to the path; it does not
// measure the distance to the curve, and a line accepts everything. For an arc the path is the
// extension, so the test is inverted: with a drawn sweep from 0 to pi/2, the angle pi is on the
// path and pi/4 is not.
bool PathShape::contains(Vec2 q) const {
  return std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Ray>) {
          // The small allowance keeps a point at the origin from being lost to rounding.
          return (q - s.origin).dot(s.dir) >= -1e-9;
        } else if constexpr (std::is_same_v<T, Line>) {
          return true;
        } else if constexpr (std::is_same_v<T, Circle>) {
          if (!s.arc) return true;
          return !curves::on_sweep(reduce((q - s.center).angle()), s.start, s.end);
        } else {
          if (!s.arc) return true;
          return !curves::on_sweep(ellipse_param(s, q), s.start, s.end);
        }
      },
      v);
}

// The point of the path closest to q on its carrier, or nothing if that falls outside the path.
// The straight shapes use the dot product as a length without dividing, so dir must be a unit
// vector: a ray from (0,0) along (1,0) takes (3,0.2) to (3,0).
std::optional<Vec2> PathShape::foot(Vec2 q) const {
  std::optional<Vec2> f = std::visit(
      [&](const auto& s) -> std::optional<Vec2> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Ray>) {
          const double t = (q - s.origin).dot(s.dir);
          // Written as a negation so that NaN is refused along with points behind the origin.
          if (!(t > 0)) return std::nullopt;
          return s.origin + s.dir * t;
        } else if constexpr (std::is_same_v<T, Line>) {
          return s.point + s.dir * (q - s.point).dot(s.dir);
        } else if constexpr (std::is_same_v<T, Circle>) {
          const Vec2 d = q - s.center;
          const double l = d.length();
          // At the center every point of the circle is equally near, so there is no foot.
          if (!(l > 1e-9)) return std::nullopt;
          return s.center + d * (s.radius / l);
        } else {
          const geom::Ellipse e{s.center, s.major, s.ratio, 0, kTwoPi};
          // Refines the parameter from closest() by Newton steps. The root sought is where the
          // vector from q to the curve is perpendicular to the tangent.
          double t = e.param_of(e.closest(q));
          for (int i = 0; i < 8; ++i) {
            const Vec2 p = e.point(t), d1 = e.derivative(t);
            // On an ellipse the second derivative by the parameter is the vector from the point
            // back to the center.
            const Vec2 d2 = (p - e.center) * -1.0;
            const double g = (p - q).dot(d1);
            const double gp = d1.dot(d1) + (p - q).dot(d2);
            // Stops before a division by a vanishing slope or once the parameter is no longer
            // finite.
            if (!std::isfinite(t) || std::fabs(gp) < 1e-300) break;
            t -= g / gp;
          }
          if (!std::isfinite(t)) return std::nullopt;
          return e.point(t);
        }
      },
      v);
  // For an arc's extension this drops a foot that lands on the drawn arc itself.
  if (!f || !f->is_finite() || !contains(*f)) return std::nullopt;
  return f;
}

// Pieces meant for intersect_segments_ext() with extension on, so a straight path needs just one
// segment of any length to fix its line. The result covers more than the path, for instance the
// part behind a ray's origin, and callers must filter the crossings with contains().
std::vector<geom::Segment> PathShape::segments() const {
  std::vector<geom::Segment> out;
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Ray>) {
          out.push_back(geom::Segment{geom::Line{s.origin, s.origin + s.dir}});
        } else if constexpr (std::is_same_v<T, Line>) {
          out.push_back(geom::Segment{geom::Line{s.point, s.point + s.dir}});
        } else if constexpr (std::is_same_v<T, Circle>) {
          // Equal start and end angles stand for the whole circle.
          out.push_back(geom::Segment{geom::DirectedArc{geom::Arc{s.center, s.radius, 0, 0}, true}});
        } else {
          // The whole ellipse: an extension lies outside the arc, and
          // contains() keeps only that part.
          const geom::Ellipse e{s.center, s.major, s.ratio, 0, kTwoPi};
          std::vector<Vec2> pts;
          // The chord tolerance follows the size of the ellipse: a major axis of 50 gives 0.05.
          e.tessellate(pts, s.major.length() * 0.001);
          for (std::size_t i = 1; i < pts.size(); ++i) out.push_back(geom::Segment{geom::Line{pts[i - 1], pts[i]}});
        }
      },
      v);
  return out;
}

// [SECTION] Configuration and polar angles

std::vector<double> polar_angles(std::span<const double> additional, double a, double b) {
  if (!std::isfinite(b)) b = 0;
  std::vector<double> out;
  // Adds a direction once, silently ignoring further ones when the list is full.
  const auto push = [&](double ang) {
    if (out.size() >= kMaxPolarAngles) return;
    const double r = reduce(ang);
    for (const double o : out) {
      // Compares around the circle, so 0 and a value just below 2 pi count as equal. The added
      // turns keep the argument of fmod positive, whatever the order of the two angles.
      if (std::fabs(std::fmod(r - o + std::numbers::pi + 2 * kTwoPi, kTwoPi) - std::numbers::pi) < 1e-9) return;
    }
    out.push_back(r);
  };
  // An unusable increment leaves just the base direction. For pi/2 the count is 4; the 1e-9 taken
  // off before ceil keeps a quotient slightly above 4 from adding a fifth ray.
  if (a > 1e-6 && std::isfinite(a)) {
    const std::size_t n =
        std::min<std::size_t>(std::max<std::size_t>(1, saturating_cast<std::size_t>(std::ceil(kTwoPi / a - 1e-9))), kMaxPolarAngles);
    for (std::size_t j = 0; j < n; ++j) push(b + a * static_cast<double>(j));
  } else {
    push(b);
  }
  // Additional angles are single directions offset from the base, not increments that repeat.
  for (const double h : additional) {
    if (std::isfinite(h)) push(b + h);
  }
  return out;
}

TrackConfig TrackConfig::relative_to(const PolarSettings& st, std::optional<double> last_angle, double base) {
  TrackConfig c;
  const std::span<const double> extra =
      (st.polarmode & 4) != 0 ? std::span<const double>(st.polaraddang) : std::span<const double>();
  const std::vector<double> absolute = tracking::polar_angles(extra, st.polarang, base);
  std::vector<double> polar = absolute;
  // Only the polar rays turn with the last segment. The tracking angles below are taken from the
  // absolute list, so both lists are needed.
  if ((st.polarmode & 1) != 0 && last_angle && std::isfinite(*last_angle)) {
    polar = tracking::polar_angles(extra, st.polarang, *last_angle);
  }
  c.track_angles = (st.polarmode & 2) != 0 ? absolute
                                           : std::vector<double>{0, std::numbers::pi / 2, std::numbers::pi,
                                                                 3 * std::numbers::pi / 2};
  // Under ortho the list stays empty, and Tracker::paths() then yields no polar rays.
  if (st.polar_on && !st.ortho) c.polar_angles = std::move(polar);
  c.osmode = st.osmode;
  c.otrack = st.otrack;
  c.shift_acquire = (st.polarmode & 8) != 0;
  return c;
}

// The anchor and the unit direction from it to the tracked point, available only when a single
// straight path holds the point. From anchor (1,1) to (4,5) the direction is (0.6,0.8). A label
// marks a crossing, where the position is already fixed.
std::optional<std::pair<Vec2, Vec2>> Track::along() const {
  if (paths.size() != 1 || label) return std::nullopt;
  const auto& s = paths[0].shape.v;
  if (!std::holds_alternative<PathShape::Ray>(s) && !std::holds_alternative<PathShape::Line>(s)) return std::nullopt;
  const Vec2 d = point - paths[0].anchor;
  const double l = d.length();
  // At the anchor itself there is no direction to give.
  if (!(l > 1e-9) || !std::isfinite(l)) return std::nullopt;
  return std::pair{paths[0].anchor, d * (1 / l)};
}

// Rounds the distance from the anchor to a multiple of the increment, for one unlabeled straight
// path: with 0.5, a distance of 1.7 becomes 1.5. Crossings are refused because moving along one
// path would leave the other.
std::optional<Track> polar_snap(const Track& track, double increment) {
  if (track.paths.size() != 1 || track.label || track.paths[0].kind == Path::Apparent) return std::nullopt;
  if (!(increment > 1e-9) || !std::isfinite(increment)) return std::nullopt;
  const Path& path = track.paths[0];
  Vec2 dir;
  bool ray = false;
  if (const auto* r = std::get_if<PathShape::Ray>(&path.shape.v)) {
    dir = r->dir;
    ray = true;
  } else if (const auto* l = std::get_if<PathShape::Line>(&path.shape.v)) {
    dir = l->dir;
  } else {
    return std::nullopt;
  }
  double steps = std::round((track.point - path.anchor).dot(dir) / increment);
  // A ray never snaps back to its anchor: with an increment of 0.5, a distance of 0.1 gives 0.5.
  // An endless line may take zero or negative steps.
  if (ray && steps < 1) steps = 1;
  const Vec2 p = path.anchor + dir * (increment * steps);
  if (!p.is_finite()) return std::nullopt;
  Track out = track;
  out.point = p;
  out.label.reset();
  return out;
}

// [SECTION] Paths and tracking

namespace {

// The off bit overrides every mode bit, so this must be used instead of testing osmode directly.
bool has(std::uint32_t osmode, std::uint32_t bit) { return (osmode & kSnapModeOff) == 0 && (osmode & bit) != 0; }

}  // namespace

// Lists all paths currently on offer, without regard to the cursor. Polar and parallel paths start
// at the last point and are missing without one; the others start at what was acquired. The order
// matters in track(), where the list of near paths is capped and ties go to the earlier entry.
std::vector<Path> Tracker::paths(const TrackConfig& config, std::optional<Vec2> last) const {
  std::vector<Path> out;
  const bool last_ok = last && last->is_finite();
  if (last_ok) {
    for (const double th : config.polar_angles) out.push_back({{PathShape::Ray{*last, Vec2::polar(th)}}, "Polar", *last, Path::Polar});
  }
  for (const Acquired& a : acquired) {
    std::visit(
        [&](const auto& acq) {
          using T = std::decay_t<decltype(acq)>;
          if constexpr (std::is_same_v<T, Acquired::Temporary>) {
            // Temporary points were asked for explicitly, so they track even with otrack off.
            for (const double th : config.track_angles) {
              out.push_back({{PathShape::Ray{acq.p, Vec2::polar(th)}}, "Temporary track point", acq.p, Path::Tracking});
            }
          } else if constexpr (std::is_same_v<T, Acquired::Shape>) {
            if (has(config.osmode, kSnapApparentIntersection)) out.push_back({acq.shape, "Apparent Intersection", acq.p, Path::Apparent});
          } else if constexpr (std::is_same_v<T, Acquired::Parallel>) {
            if (last_ok && has(config.osmode, kSnapParallel)) {
              // A ray runs one way, so a parallel needs one for each direction.
              out.push_back({{PathShape::Ray{*last, acq.dir}}, "Parallel", *last, Path::Parallel});
              out.push_back({{PathShape::Ray{*last, acq.dir * -1.0}}, "Parallel", *last, Path::Parallel});
            }
          } else {
            if (config.otrack) {
              for (const double th : config.track_angles) {
                out.push_back({{PathShape::Ray{acq.p, Vec2::polar(th)}}, acq.label, acq.p, Path::Tracking});
              }
            }
            if (has(config.osmode, kSnapExtension) && acq.extension) {
              out.push_back({*acq.extension, "Extension", acq.p, Path::Extension});
            }
          }
        },
        a.v);
  }
  // Removes degenerate shapes and anchors here, so that the foot and crossing code downstream need
  // not check for them.
  std::erase_if(out, [](const Path& p) { return !p.shape.is_finite() || !p.anchor.is_finite(); });
  return out;
}

namespace {

// Points into the path list built in track(), which must not change while these entries are in
// use.
struct Near {
  const Path* path;
  Vec2 foot;
  double dist;
};

// On the shape, and for ellipses on the tessellated piece it came from.
bool on_path(const Path& p, const geom::Segment& piece, Vec2 x) {
  if (!p.shape.contains(x)) return false;
  // The pieces of an ellipse are chords, and their extended lines also meet other paths far from
  // the curve; such points are rejected by requiring x to lie on the chord.
  return !std::holds_alternative<PathShape::Ellipse>(p.shape.v) || near_piece(piece, x);
}

}  // namespace

// Works in three stages, each tried only if the earlier ones found nothing: crossings of two near
// paths, crossings of a near path with drawn geometry, and the closest single path. Crossings may
// lie up to the aperture from the cursor, a single path only up to tol. The outcome is also kept
// in current.
std::optional<Track> Tracker::track(const doc::Drawing& drawing, const doc::Space& space, const TrackConfig& config,
                                    std::optional<Vec2> last, Vec2 cursor, double aperture, double tol) {
  // Cleared before the argument check, so that a refused call does not leave an old track behind.
  current.reset();
  if (!cursor.is_finite() || !(aperture > 0) || !std::isfinite(aperture) || !(tol > 0) || !std::isfinite(tol)) {
    return std::nullopt;
  }
  const std::vector<Path> all = paths(config, last);
  std::vector<Near> near;
  const double reach = std::max(aperture, tol);
  for (const Path& p : all) {
    if (near.size() >= kMaxNearPaths) break;
    const auto f = p.shape.foot(cursor);
    if (!f) continue;
    const double d = (*f - cursor).length();
    // A foot close to its own anchor is ignored; otherwise the cursor resting on an acquired point
    // would be near all of its rays at once.
    if (d <= reach && (*f - p.anchor).length() > tol) near.push_back({&p, *f, d});
  }
  // Crossings of two paths.
  std::optional<Track> best;
  double best_d = 0;
  for (std::size_t i = 0; i < near.size(); ++i) {
    for (std::size_t j = i + 1; j < near.size(); ++j) {
      const Path& a = *near[i].path;
      const Path& b = *near[j].path;
      // Rays that share an anchor meet right there, and the anchor is not a useful crossing.
      if (!((a.anchor - b.anchor).length() > 1e-9)) continue;
      const auto sa = a.shape.segments(), sb = b.shape.segments();
      for (const geom::Segment& x : sa) {
        for (const geom::Segment& y : sb) {
          for (const Vec2 p : geom::intersect::intersect_segments_ext(x, y, /*extend=*/true)) {
            const double d = (p - cursor).length();
            if (!(d <= aperture) || !on_path(a, x, p) || !on_path(b, y, p)) continue;
            // Only a strictly nearer crossing replaces the current one, so a tie keeps the first
            // found.
            if (best && !(d < best_d)) continue;
            Track t{{a, b}, p, std::nullopt};
            // Other crossings of two paths carry no label; a label here sets them apart for
            // callers only when both paths are apparent ones.
            if (a.kind == Path::Apparent && b.kind == Path::Apparent) t.label = "Apparent Intersection";
            best = std::move(t);
            best_d = d;
          }
        }
      }
    }
  }
  if (!best && !near.empty() && (has(config.osmode, kSnapIntersection) || has(config.osmode, kSnapApparentIntersection))) {
    const spatial::IndexRef index = spatial::index(drawing, space);
    if (auto g = gather_in(drawing, space, index.get(), kSnapNearest, {}, cursor, aperture)) {
      // Bounds the work, since each primitive is tested against every piece of every near path.
      const std::size_t n = std::min<std::size_t>(g->prims.size(), 200);
      for (const Near& nr : near) {
        const Path& path = *nr.path;
        for (const geom::Segment& ps : path.shape.segments()) {
          for (std::size_t k = 0; k < n; ++k) {
            const doc::Prim& prim = g->prims[k];
            // Only these kinds may be met on their extension; anything else counts just where it
            // is drawn.
            const bool curve = std::holds_alternative<doc::Prim::Seg>(prim.v) ||
                               std::holds_alternative<doc::Prim::Circle>(prim.v) ||
                               std::holds_alternative<doc::Prim::Infinite>(prim.v);
            for (geom::Segment gs : prim_segments(prim)) {
              // Coinciding angles mark a full circle. They are spread to just under a full turn so
              // that start and end stay distinct in the tests that follow.
              if (auto* arc = std::get_if<geom::DirectedArc>(&gs.shape); arc && std::fabs(arc->arc.start - arc->arc.end) < 1e-15) {
                arc->arc.start = 0;
                arc->arc.end = 6.283185307178586;
              }
              for (const Vec2 p : geom::intersect::intersect_segments_ext(ps, gs, /*extend=*/true)) {
                const double d = (p - cursor).length();
                if (!(d <= aperture) || !on_path(path, ps, p) || !((p - path.anchor).length() > tol)) continue;
                std::uint32_t kind;
                // A crossing off the drawn piece lies on its extension and is therefore apparent.
                // One on the piece is a true intersection, unless the path itself is an apparent
                // one.
                if (!near_piece(gs, p)) {
                  if (!has(config.osmode, kSnapApparentIntersection) || !curve) continue;
                  kind = kSnapApparentIntersection;
                } else {
                  kind = path.kind == Path::Apparent ? kSnapApparentIntersection : kSnapIntersection;
                }
                // Checked after classification, because the gathering above runs if either of the
                // two modes is on.
                if (!has(config.osmode, kind)) continue;
                if (best && !(d < best_d)) continue;
                best = Track{{path}, p, kind == kSnapIntersection ? "Intersection" : "Apparent Intersection"};
                best_d = d;
              }
            }
          }
        }
      }
    }
  }
  if (!best) {
    const Near* pick = nullptr;
    for (const Near& nr : near) {
      // An apparent path has no use alone, as it only serves to be crossed by something else.
      if (nr.path->kind == Path::Apparent || !(nr.dist <= tol)) continue;
      if (pick == nullptr || nr.dist < pick->dist) pick = &nr;
    }
    if (pick != nullptr) best = Track{{*pick->path}, pick->foot, std::nullopt};
  }
  current = best;
  return best;
}

// [SECTION] Acquisition

bool Acquired::same(const Acquired& a, const Acquired& b) {
  // Different alternatives are never the same, which also makes the std::get calls on b below
  // valid.
  if (a.v.index() != b.v.index()) return false;
  const auto same_point = [](Vec2 p, Vec2 q) {
    return (p - q).length() <= (std::max(p.length(), q.length()) + 1) * 1e-9;
  };
  const auto same_line = [](Vec2 p1, Vec2 d1, Vec2 p2, Vec2 d2) {
    // Compares endless lines: parallel in either sense, and the second point on the first line.
    // This relies on unit directions, and two spots picked on one line count as the same.
    return std::fabs(d1.cross(d2)) < 1e-9 && std::fabs(d1.y * (p1.x - p2.x) - d1.x * (p1.y - p2.y)) < (p1.length() + 1) * 1e-9;
  };
  // Only the position counts, so a point acquired with an extension equals the same point without
  // one.
  if (const auto* p = std::get_if<Acquired::Point>(&a.v)) return same_point(p->p, std::get<Acquired::Point>(b.v).p);
  if (const auto* t = std::get_if<Acquired::Temporary>(&a.v)) return same_point(t->p, std::get<Acquired::Temporary>(b.v).p);
  if (const auto* l = std::get_if<Acquired::Parallel>(&a.v)) {
    const auto& m = std::get<Acquired::Parallel>(b.v);
    return same_line(l->p, l->dir, m.p, m.dir);
  }
  const auto& s1 = std::get<Acquired::Shape>(a.v).shape.v;
  const auto& s2 = std::get<Acquired::Shape>(b.v).shape.v;
  if (const auto* c1 = std::get_if<PathShape::Circle>(&s1)) {
    const auto* c2 = std::get_if<PathShape::Circle>(&s2);
    return c2 != nullptr && (c1->center - c2->center).length() <= (c1->center.length() + 1) * 1e-9 &&
           std::fabs(c1->radius - c2->radius) <= (c1->radius + 1) * 1e-9;
  }
  if (const auto* l1 = std::get_if<PathShape::Line>(&s1)) {
    const auto* l2 = std::get_if<PathShape::Line>(&s2);
    return l2 != nullptr && same_line(l1->point, l1->dir, l2->point, l2->dir);
  }
  // Reached by rays and ellipses, which candidate() does not hand out as shapes.
  return false;
}

// Acquiring the same thing a second time releases it. When the list overflows, the oldest entry
// goes.
void Tracker::toggle(const Acquired& c) {
  const auto it = std::ranges::find_if(acquired, [&](const Acquired& a) { return Acquired::same(a, c); });
  if (it != acquired.end()) {
    acquired.erase(it);
    return;
  }
  acquired.push_back(c);
  if (acquired.size() > kMaxAcquired) acquired.erase(acquired.begin());
}

void Tracker::acquire_temporary(Vec2 p) {
  if (!p.is_finite()) return;
  const Acquired t{Acquired::Temporary{p}};
  // Unlike toggle(), repeating a temporary point keeps it.
  if (std::ranges::any_of(acquired, [&](const Acquired& a) { return Acquired::same(a, t); })) return;
  acquired.push_back(t);
  if (acquired.size() > kMaxAcquired) acquired.erase(acquired.begin());
}

// Turns resting on a candidate into a toggle, and returns true only while a dwell is being timed.
// Resting for kHoverSeconds toggles once; last_toggled then blocks further toggles until the
// cursor moves to another candidate or to none. Without that block, staying put would acquire and
// release by turns.
bool Tracker::hover(const std::optional<Acquired>& c, bool shift_acquire, bool shift_held, double now) {
  if (!c) {
    hovered.reset();
    last_toggled.reset();
    return false;
  }
  if (last_toggled && Acquired::same(*last_toggled, *c)) return false;
  last_toggled.reset();
  // In this mode no time is measured: the candidate toggles at once if Shift is held and otherwise
  // nothing happens.
  if (shift_acquire) {
    hovered.reset();
    if (shift_held) {
      toggle(*c);
      last_toggled = c;
    }
    return false;
  }
  // A new candidate or an unusable clock value restarts the dwell.
  if (!hovered || !Acquired::same(*hovered, *c) || !std::isfinite(now) || !std::isfinite(hover_since)) {
    hovered = c;
    hover_since = now;
    return true;
  }
  if (now - hover_since < kHoverSeconds) return true;
  hovered.reset();
  toggle(*c);
  last_toggled = c;
  return false;
}

namespace {

struct End {
  Vec2 anchor;
  PathShape shape;
};

// Collects the ends from which a primitive can be extended, each with the path leading on from it.
// Primitives without open ends add nothing.
void extension_ends(const doc::Prim& prim, std::vector<End>& out) {
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, doc::Prim::Seg>) {
          if (const auto* l = p.seg.line()) {
            // Each ray points away from the other end: for a line from (0,0) to (3,0) they run
            // along (-1,0) and (1,0).
            out.push_back({l->start, {PathShape::Ray{l->start, (l->start - l->end).unit()}}});
            out.push_back({l->end, {PathShape::Ray{l->end, (l->end - l->start).unit()}}});
          } else {
            const geom::Arc& a = p.seg.arc()->arc;
            // Both ends share one shape, the rest of the circle beyond the sweep, and differ only
            // in their anchor.
            const PathShape s{PathShape::Circle{true, a.start, a.end, a.center, a.radius}};
            out.push_back({a.start_point(), s});
            out.push_back({a.end_point(), s});
          }
        } else if constexpr (std::is_same_v<T, doc::Prim::Ellipse>) {
          const geom::Ellipse& e = p.ellipse;
          if (curves::is_full_sweep(e.start, e.end)) return;
          const PathShape s{PathShape::Ellipse{true, e.start, e.end, e.center, e.major, e.ratio}};
          out.push_back({e.point(e.start), s});
          out.push_back({e.point(e.end), s});
        } else if constexpr (std::is_same_v<T, doc::Prim::Spline>) {
          const geom::Spline& s = p.spline;
          if (s.closed || !s.is_valid()) return;
          const auto [t0, t1] = s.domain();
          const Vec2 a = s.eval(t0), b = s.eval(t1);
          // A spline whose ends meet is closed in effect and has nowhere to extend.
          if (!((a - b).length() > (a.length() + 1) * 1e-9)) return;
          const std::size_t deg = static_cast<std::size_t>(s.degree);
          // When the first degree + 1 knots are equal, the curve starts at its first control point
          // and leaves along the first control leg, which then gives the tangent.
          const auto clamped_start = [&] {
            return std::all_of(s.knots.begin(), s.knots.begin() + static_cast<std::ptrdiff_t>(deg + 1),
                               [&](double k) { return k == s.knots.front(); });
          };
          const auto clamped_end = [&] {
            return std::all_of(s.knots.end() - static_cast<std::ptrdiff_t>(deg + 1), s.knots.end(),
                               [&](double k) { return k == s.knots.back(); });
          };
          const std::size_t nc = s.control.size();
          Vec2 back = s.control[0] - s.control[1];
          // With a free end or coinciding control points the leg tells nothing, so the direction
          // is taken from a chord over a millionth of the domain.
          if (!clamped_start() || !(back.length() > 1e-9)) back = a - s.eval(t0 + (t1 - t0) * 1e-6);
          Vec2 fwd = s.control[nc - 1] - s.control[nc - 2];
          if (!clamped_end() || !(fwd.length() > 1e-9)) fwd = b - s.eval(t1 - (t1 - t0) * 1e-6);
          out.push_back({a, {PathShape::Ray{a, back.unit()}}});
          out.push_back({b, {PathShape::Ray{b, fwd.unit()}}});
        }
      },
      prim.v);
}

}  // namespace

// Picks what hover() may acquire under the cursor, in order of preference: an end that can be
// extended, the snap hit, then the nearest line or circle. Without an enabled mode that could use
// the result, it returns before searching the drawing.
std::optional<Acquired> candidate(const doc::Drawing& drawing, const doc::Space& space, const std::optional<SnapHit>& hit,
                                  const TrackConfig& config, std::optional<Vec2> last, Vec2 cursor, double aperture) {
  const bool wanted = config.otrack || has(config.osmode, kSnapApparentIntersection) ||
                      has(config.osmode, kSnapExtension) || has(config.osmode, kSnapParallel);
  if (!wanted || !cursor.is_finite() || !(aperture > 0) || !std::isfinite(aperture)) return std::nullopt;
  const spatial::IndexRef index = spatial::index(drawing, space);
  auto g = gather_in(drawing, space, index.get(), kSnapNearest, {}, cursor, aperture);
  if (!g) return std::nullopt;
  std::optional<SnapHit> h = hit;
  // Deferred and nearest hits do not mark a fixed point, so the search goes on as if there were
  // none.
  if (h && (h->deferred || h->kind == kSnapNearest || !h->point.is_finite())) h.reset();

  if (has(config.osmode, kSnapExtension)) {
    std::vector<End> ends;
    for (const doc::Prim& p : g->prims) extension_ends(p, ends);
    // Ends are measured from the snapped point if there is one, and otherwise from the cursor.
    const Vec2 from = h ? h->point : cursor;
    const End* chosen = nullptr;
    double chosen_d = 0;
    for (const End& e : ends) {
      if (!e.shape.is_finite() || !e.anchor.is_finite()) continue;
      const double d = (e.anchor - from).length();
      if (!(d <= aperture)) continue;
      if (chosen == nullptr || d < chosen_d) {
        chosen = &e;
        chosen_d = d;
      }
    }
    // With a hit, the end must coincide with it. A midpoint hit close to an end thus stays a
    // midpoint and is handled below.
    if (chosen != nullptr &&
        !(h && (h->point - chosen->anchor).length() > (chosen->anchor.length() + 1) * 1e-9)) {
      return Acquired{Acquired::Point{chosen->shape, h ? h->label : std::string_view("Endpoint"), chosen->anchor}};
    }
  }
  if (h) {
    // A hit settles the matter even with otrack off: the curve under it is then not offered
    // instead.
    if (config.otrack) return Acquired{Acquired::Point{std::nullopt, h->label, h->point}};
    return std::nullopt;
  }
  const doc::Prim* best = nullptr;
  Vec2 best_p;
  double best_d = 0;
  for (const doc::Prim& p : g->prims) {
    const bool curve = std::holds_alternative<doc::Prim::Seg>(p.v) || std::holds_alternative<doc::Prim::Circle>(p.v) ||
                       std::holds_alternative<doc::Prim::Infinite>(p.v);
    if (!curve) continue;
    for (const geom::Segment& s : prim_segments(p)) {
      Vec2 q;
      if (const auto* l = s.line()) {
        const Vec2 d = l->end - l->start;
        const double len2 = d.length_sq();
        // The clamp keeps the point on the segment: from (0,0) to (4,0) with the cursor at (5,1),
        // the fraction 20/16 becomes 1 and gives (4,0). A segment of practically no length skips
        // the division.
        q = len2 <= 1e-18 ? l->start : l->start + d * std::clamp((cursor - l->start).dot(d) / len2, 0.0, 1.0);
      } else {
        geom::Arc a = s.arc()->arc;
        if (std::fabs(a.start - a.end) < 1e-15) a.end = a.start;  // a whole circle
        q = a.closest(cursor);
      }
      const double d = (q - cursor).length();
      if (!(d <= aperture)) continue;
      if (best == nullptr || d < best_d) {
        best = &p;
        best_p = q;
        best_d = d;
      }
    }
  }
  if (best == nullptr) return std::nullopt;
  Vec2 dir{0, 0};
  bool line = false;
  if (const auto* s = std::get_if<doc::Prim::Seg>(&best->v); s != nullptr && s->seg.line() != nullptr) {
    dir = s->seg.line()->dir();
    line = true;
  } else if (const auto* inf = std::get_if<doc::Prim::Infinite>(&best->v)) {
    dir = inf->dir.unit();
    line = true;
  }
  if (line && finite_dir(dir)) {
    // With both modes on, a line is taken as a parallel as soon as there is a last point to draw
    // it through; without one it can still serve as an apparent shape.
    if (has(config.osmode, kSnapParallel) && last) return Acquired{Acquired::Parallel{best_p, dir}};
    if (has(config.osmode, kSnapApparentIntersection)) {
      return Acquired{Acquired::Shape{PathShape{PathShape::Line{best_p, dir}}, best_p}};
    }
    return std::nullopt;
  }
  // A line without a usable direction ends here, which also ensures that what follows is a circle
  // or an arc.
  if (line) return std::nullopt;
  if (!has(config.osmode, kSnapApparentIntersection)) return std::nullopt;
  PathShape shape;
  if (const auto* c = std::get_if<doc::Prim::Circle>(&best->v)) {
    // With the arc flag false, contains() accepts the whole circle, and so an acquired arc also
    // counts in full. The radius is made positive because is_finite() refuses a negative one.
    shape.v = PathShape::Circle{false, 0, 0, c->center, std::fabs(c->radius)};
  } else {
    const geom::Arc& a = std::get<doc::Prim::Seg>(best->v).seg.arc()->arc;
    shape.v = PathShape::Circle{false, 0, 0, a.center, std::fabs(a.radius)};
  }
  if (!shape.is_finite()) return std::nullopt;
  return Acquired{Acquired::Shape{shape, best_p}};
}

}  // namespace kavrel::engine::snap::tracking
