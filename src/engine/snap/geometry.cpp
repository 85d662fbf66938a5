// Snap points and near primitives of entities, block walks and primitive
// transforms.
//
// [SECTION] Primitives: nearness, segments, transforms
// [SECTION] Candidates of one entity
// [SECTION] Block walks and gathering
#include "engine/snap/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <array>
#include <functional>

#include "base/ascii.hpp"
#include "doc/dimension.hpp"
#include "doc/extents.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "engine/select/select.hpp"
#include "engine/snap/curves.hpp"
#include "engine/snap_hit.hpp"
#include "render/dim.hpp"

namespace kavrel::engine::snap {

using geom::Bounds2;
using geom::Mat3;
using geom::Vec2;

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Used as world angles for circles and arcs, but as ellipse parameters for ellipses, where they
// mark the ends of the axes.
constexpr double kQuarter[] = {0, 1.5707963267948966, 3.141592653589793, 4.71238898038469};

// (cos, sin) of the quarter angles, computed once with the same calls a
// per-point evaluation would make.
const std::array<Vec2, 4>& quarter_dirs() {
  static const std::array<Vec2, 4> dirs = {Vec2::polar(kQuarter[0]), Vec2::polar(kQuarter[1]),
                                           Vec2::polar(kQuarter[2]), Vec2::polar(kQuarter[3])};
  return dirs;
}

// Touching edges count as overlap, and a NaN coordinate makes the result false.
bool overlaps(const Bounds2& b, const Rect& r) {
  return b.min.x <= r.x1 && r.x0 <= b.max.x && b.min.y <= r.y1 && r.y0 <= b.max.y;
}

}  // namespace

// [SECTION] Primitives: nearness, segments, transforms

bool ring_beyond(Vec2 c, double radius, Vec2 at, double reach) noexcept {
  // Rounding is monotonic: a coordinate c + v with |v| <= r' lies between
  // the rounded c - r' and c + r', and so does its difference from `at`.
  const double r = std::fabs(radius) * (1 + 1e-9);
  // Compares the circle's enlarged box with the cursor: a radius of 5 at the origin, seen from (7,
  // 0) with a reach of 1, gives 5 - 7 = -2, below -1, so it is beyond. A NaN answers false, which
  // leaves the decision to the test of each point.
  return (c.x + r) - at.x < -reach || (c.x - r) - at.x > reach || (c.y + r) - at.y < -reach ||
         (c.y - r) - at.y > reach;
}

// A box test, so it may let through a primitive whose curve stays clear of the rectangle. The
// aperture is added to the box on top of the one already in the caller's rectangle: a gap of up to
// two apertures passes.
bool prim_near(const doc::Prim& prim, const Rect& rect, double aperture) {
  Bounds2 b;
  bool always = false;
  std::optional<bool> known;
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, doc::Prim::Seg>) {
          if (const auto* l = p.seg.line()) {
            b.extend(l->start);
            b.extend(l->end);
          } else {
            // An arc's box (its ends and quadrant points, each centre +
            // radius x (cos, sin)) lies in its circle's box: when that box
            // grown by the aperture misses the rectangle, or lies within the
            // rectangle grown by the aperture, the answer is known without
            // the arc's own box.
            const geom::Arc& a = p.seg.arc()->arc;
            const double r = std::fabs(a.radius);
            const Bounds2 ring{{a.center.x - r, a.center.y - r}, {a.center.x + r, a.center.y + r}};
            if (ring.is_valid() && std::isfinite(a.start) && std::isfinite(a.end)) {
              if (!overlaps(ring.grown(aperture), rect)) {
                known = false;
              } else if (ring.max.x - aperture <= rect.x1 && rect.x0 <= ring.min.x + aperture &&
                         ring.max.y - aperture <= rect.y1 && rect.y0 <= ring.min.y + aperture) {
                known = true;
              }
            }
            // This asks whether known is still unset, not whether it is false; the arc's own box
            // is worked out only when the circle's box could not settle the matter.
            if (!known) b = a.bounds();
          }
        } else if constexpr (std::is_same_v<T, doc::Prim::Circle>) {
          const double r = std::fabs(p.radius);
          b.extend(p.center - Vec2{r, r});
          b.extend(p.center + Vec2{r, r});
        } else if constexpr (std::is_same_v<T, doc::Prim::Ellipse>) {
          b = p.ellipse.bounds();
        } else if constexpr (std::is_same_v<T, doc::Prim::Spline>) {
          // The control points' box encloses a B-spline with non-negative weights and costs no
          // evaluation of the curve.
          b = Bounds2::from_points(p.spline.control);
        } else if constexpr (std::is_same_v<T, doc::Prim::Point>) {
          b.extend(p.p);
        } else if constexpr (std::is_same_v<T, doc::Prim::Infinite>) {
          always = true;
        } else {
          b = Bounds2::from_points(p.points);
        }
      },
      prim.v);
  if (always) return true;
  if (known) return *known;
  // Without points the box stays invalid, and the primitive is not near.
  if (!b.is_valid()) return false;
  return overlaps(b.grown(aperture), rect);
}

std::vector<geom::Segment> prim_segments(const doc::Prim& prim) {
  std::vector<geom::Segment> out;
  const auto lines = [&](const std::vector<Vec2>& pts) {
    // Starting at 1 leaves a list of no or one point without segments and avoids subtracting from
    // an unsigned zero.
    for (std::size_t i = 1; i < pts.size(); ++i) out.push_back(geom::Segment{geom::Line{pts[i - 1], pts[i]}});
  };
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, doc::Prim::Seg>) {
          out.push_back(p.seg);
        } else if constexpr (std::is_same_v<T, doc::Prim::Circle>) {
          // Equal start and end angles stand for the full circle, in line with the rule that a
          // zero sweep is a whole turn.
          out.push_back(geom::Segment{geom::DirectedArc{geom::Arc{p.center, p.radius, 0, 0}, true}});
        } else if constexpr (std::is_same_v<T, doc::Prim::Ellipse>) {
          std::vector<Vec2> pts;
          // The tolerance follows the size of the ellipse: a half axis of 50 gives 0.05.
          p.ellipse.tessellate(pts, p.ellipse.major.length() * 0.001);
          lines(pts);
        } else if constexpr (std::is_same_v<T, doc::Prim::Spline>) {
          lines(p.spline.tessellate(0.001));
        } else if constexpr (std::is_same_v<T, doc::Prim::Point>) {
        } else if constexpr (std::is_same_v<T, doc::Prim::Infinite>) {
          // An unbounded line is cut to 1e7 times its direction on either side of its base, so
          // that it can be treated as an ordinary segment.
          out.push_back(geom::Segment{geom::Line{p.base - p.dir * 1e7, p.base + p.dir * 1e7}});
        } else {
          const auto& pts = p.points;
          for (std::size_t i = 0; i < pts.size(); ++i) {
            // The remainder joins the last point to the first, so these outlines are closed; an
            // empty list never reaches it.
            out.push_back(geom::Segment{geom::Line{pts[i], pts[(i + 1) % pts.size()]}});
          }
        }
      },
      prim.v);
  return out;
}

// The images p and q of the half axes are generally no longer at right angles. Turning the
// parameter by w makes them so, with the longer one as major. For p = (1, 0) and q = (1, 1), w is
// about 1.017 and the half axes come out as 1.618 and 0.618.
geom::Ellipse xform_ellipse(const geom::Ellipse& e, const Mat3& m) {
  const Vec2 p = m.apply_vec(e.major);
  const Vec2 q = m.apply_vec(e.major.perp() * e.ratio);
  const double w = 0.5 * std::atan2(2 * p.dot(q), p.length_sq() - q.length_sq());
  const Vec2 major = p * std::cos(w) + q * std::sin(w);
  const Vec2 minor = q * std::cos(w) - p * std::sin(w);
  geom::Ellipse out;
  out.center = m.apply(e.center);
  out.major = major;
  const double lm = major.length();
  // Rounding can push the ratio of a circle just above 1, hence the cap. An ellipse collapsed to a
  // point gets 1, avoiding a division by zero.
  out.ratio = lm > 0 ? std::min(minor.length() / lm, 1.0) : 1.0;
  // A full ellipse gets the exact range 0 to 2π; reducing its two ends separately would turn both
  // into about the same angle.
  if (curves::is_full_sweep(e.start, e.end)) {
    out.start = 0;
    out.end = kTwoPi;
    return out;
  }
  const auto reduce = [](double a) {
    double r = std::fmod(a, kTwoPi);
    if (r < 0) r += kTwoPi;
    return r >= kTwoPi ? 0.0 : r;
  };
  // The result's minor axis is taken as the major turned left. If the map mirrors, the true one
  // lies on the right and the parameter runs backwards, so the ends change places: with w = 0, an
  // arc from 1 to 2 becomes 4.283 to 5.283.
  if (major.cross(minor) < 0) {
    out.start = reduce(w - e.end);
    out.end = reduce(w - e.start);
  } else {
    out.start = reduce(e.start - w);
    out.end = reduce(e.end - w);
  }
  return out;
}

namespace {

// The scale of a similarity, or none.
std::optional<double> similarity(const Mat3& m) {
  // The images of the unit axes must be equally long and at right angles, within 1e-9 of their
  // size. Mirrored maps pass too, so callers check the determinant themselves. A collapsed or NaN
  // matrix gives none.
  const Vec2 ex = m.apply_vec({1, 0}), ey = m.apply_vec({0, 1});
  const double lx = ex.length(), ly = ey.length();
  const double big = std::max(lx, ly);
  if (!(std::fabs(lx - ly) <= 1e-9 * big) || !(lx != 0) || !(std::fabs(ex.dot(ey)) <= 1e-9 * big * big)) {
    return std::nullopt;
  }
  return lx;
}

}  // namespace

// Transforms a copy and may change its type: a circle or arc stays one only under a similarity,
// otherwise it becomes an ellipse.
doc::Prim xform_prim(const doc::Prim& prim, const Mat3& m) {
  doc::Prim out = prim;
  std::visit(
      [&](auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, doc::Prim::Seg>) {
          if (auto* l = std::get_if<geom::Line>(&p.seg.shape)) {
            l->start = m.apply(l->start);
            l->end = m.apply(l->end);
            return;
          }
          const geom::DirectedArc da = *p.seg.arc();
          if (const auto s = similarity(m)) {
            geom::DirectedArc n = da;
            n.arc.center = m.apply(da.arc.center);
            n.arc.radius = da.arc.radius * *s;
            // The angles are read back from the moved end points, which covers rotation and
            // mirroring alike without taking the matrix apart.
            n.arc.start = (m.apply(da.arc.start_point()) - n.arc.center).angle();
            n.arc.end = (m.apply(da.arc.end_point()) - n.arc.center).angle();
            // An arc runs counterclockwise from start to end. Mirroring 0° to 90° in the X axis
            // moves the ends to 0° and -90°, so they are swapped to keep the same quarter;
            // flipping ccw keeps the direction of travel.
            if (m.det() < 0) {
              std::swap(n.arc.start, n.arc.end);
              n.ccw = !n.ccw;
            }
            p.seg.shape = n;
            return;
          }
          const geom::Ellipse e{da.arc.center, {da.arc.radius, 0}, 1, da.arc.start, da.arc.end};
          // Assigning to out.v destroys the alternative p refers to, so e is built beforehand and
          // p must not be touched after this.
          out.v = doc::Prim::Ellipse{xform_ellipse(e, m)};
        } else if constexpr (std::is_same_v<T, doc::Prim::Circle>) {
          if (const auto s = similarity(m)) {
            p.center = m.apply(p.center);
            p.radius *= *s;
            return;
          }
          const geom::Ellipse e{p.center, {p.radius, 0}, 1, 0, kTwoPi};
          out.v = doc::Prim::Ellipse{xform_ellipse(e, m)};
        } else if constexpr (std::is_same_v<T, doc::Prim::Ellipse>) {
          p.ellipse = xform_ellipse(p.ellipse, m);
        } else if constexpr (std::is_same_v<T, doc::Prim::Spline>) {
          // A spline follows its control points under an affine map, so degree and knots stay as
          // they are.
          for (Vec2& c : p.spline.control) c = m.apply(c);
          for (Vec2& f : p.spline.fit) f = m.apply(f);
        } else if constexpr (std::is_same_v<T, doc::Prim::Point>) {
          p.p = m.apply(p.p);
        } else if constexpr (std::is_same_v<T, doc::Prim::Infinite>) {
          p.base = m.apply(p.base);
          // The direction is brought back to length 1, as prim_segments uses it as a unit when it
          // cuts the line.
          p.dir = m.apply_vec(p.dir).unit();
        } else {
          for (Vec2& q : p.points) q = m.apply(q);
        }
      },
      out.v);
  return out;
}

// [SECTION] Candidates of one entity

namespace {

// Area centroid by the cross products of neighbouring points. For the square (0, 0) to (2, 2) the
// products are 0, 4, 4, 0 with sum 8, and acc = (24, 24), divided by 3 x 8, gives (1, 1). The sign
// of the winding cancels out.
std::optional<Vec2> centroid(const std::vector<Vec2>& pts) {
  if (pts.size() < 3) return std::nullopt;
  double sum = 0;
  Vec2 acc{0, 0};
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
    const double c = a.cross(b);
    sum += c;
    acc += (a + b) * c;
  }
  // Refuses outlines without area, such as collinear points or a figure of eight whose halves
  // cancel, and a NaN sum.
  if (!(std::fabs(sum) >= 1e-12)) return std::nullopt;
  return acc * (1 / (3 * sum));
}

}  // namespace

// Adds the snap points and near primitives of one entity, moved by xf when it stands in a block.
// Primitives are collected whatever point modes are on; the bits in k decide only about the
// candidates.
void Sink::object(const doc::EntityKind& kind, const std::optional<Mat3>& xf) {
  const std::uint32_t k = flags & kSnapModeOsmodeMask;
  const auto add = [&](std::uint32_t bit, Vec2 p) {
    if ((k & bit) == 0) return;
    // The kept region is a square around the cursor, not a circle. The negated form also drops
    // points with a NaN coordinate while culling is on.
    if (cull && !(std::fabs(p.x - cull->x) <= aperture && std::fabs(p.y - cull->y) <= aperture)) return;
    candidates.push_back({bit, p});
  };
  const doc::KindId id = kind.id();
  if (id == doc::KindId::Hatch && !snap_mode_hatch(flags)) return;
  if (id == doc::KindId::Solid || id == doc::KindId::Trace) {
    const doc::Solid* s = id == doc::KindId::Solid ? kind.get_if<doc::Solid>() : kind.get_if<doc::Trace>();
    // The corners are offered here because the visitor below has no branch that makes points from
    // a filled outline.
    for (const auto& c : s->corners) add(kSnapEndpoint, xf ? xf->apply(c.xy()) : c.xy());
  }
  std::vector<doc::Prim> own = doc::prims(kind);
  for (doc::Prim& prim : own) {
    if (xf) prim = xform_prim(prim, *xf);
    if (!prim_near(prim, rect, aperture)) continue;
    if (cull) {
      // Circles and arcs wholly beyond the aperture offer no kept point.
      const auto* c = std::get_if<doc::Prim::Circle>(&prim.v);
      const auto* s = std::get_if<doc::Prim::Seg>(&prim.v);
      const geom::DirectedArc* a = s != nullptr ? s->seg.arc() : nullptr;
      // prim_near allows a gap of two apertures but a kept point only one, so the curve can pass
      // while its points cannot. The primitive is still stored; only the work on its points is
      // saved.
      if ((c != nullptr && ring_beyond(c->center, c->radius, *cull, aperture)) ||
          (a != nullptr && ring_beyond(a->arc.center, a->arc.radius, *cull, aperture))) {
        prims.push_back(std::move(prim));
        continue;
      }
    }
    std::visit(
        [&](const auto& p) {
          using T = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<T, doc::Prim::Seg>) {
            // add() checks the bit as well; testing it first spares the evaluation of points that
            // would be thrown away. The same holds for the checks further down.
            if ((k & kSnapEndpoint) != 0) {
              add(kSnapEndpoint, p.seg.start());
              add(kSnapEndpoint, p.seg.end());
            }
            if (const auto* l = p.seg.line()) {
              add(kSnapMidpoint, (l->start + l->end) * 0.5);
              return;
            }
            const geom::Arc& a = p.seg.arc()->arc;
            if ((k & kSnapMidpoint) != 0) add(kSnapMidpoint, a.mid_point());
            add(kSnapCenter, a.center);
            if ((k & kSnapQuadrant) == 0) return;
            for (std::size_t i = 0; i < 4; ++i) {
              // An arc offers only the quadrant points that lie on it: one from 10° to 100° has
              // just the one at 90°.
              if (curves::on_sweep(kQuarter[i], a.start, a.end)) add(kSnapQuadrant, a.center + quarter_dirs()[i] * a.radius);
            }
          } else if constexpr (std::is_same_v<T, doc::Prim::Circle>) {
            add(kSnapCenter, p.center);
            if ((k & kSnapQuadrant) == 0) return;
            for (const Vec2 dir : quarter_dirs()) add(kSnapQuadrant, p.center + dir * p.radius);
          } else if constexpr (std::is_same_v<T, doc::Prim::Ellipse>) {
            const geom::Ellipse& e = p.ellipse;
            add(kSnapCenter, e.center);
            for (const double q : kQuarter) {
              if (curves::on_sweep(q, e.start, e.end)) add(kSnapQuadrant, e.point(q));
            }
            if (!curves::is_full_sweep(e.start, e.end)) {
              add(kSnapEndpoint, e.point(e.start));
              add(kSnapEndpoint, e.point(e.end));
              if ((k & kSnapMidpoint) != 0) {
                if (const auto m = curves::ellipse_mid(e)) add(kSnapMidpoint, *m);
              }
            }
          } else if constexpr (std::is_same_v<T, doc::Prim::Spline>) {
            const geom::Spline& s = p.spline;
            if (!s.closed && (k & kSnapEndpoint) != 0) {
              // An open spline starts at the knot numbered by its degree and ends at the one
              // numbered by its count of control points. The bounds checks fall back to 0 and 1
              // when the knot list is too short.
              const double t0 = s.degree < s.knots.size() ? s.knots[s.degree] : 0.0;
              const double t1 = s.control.size() < s.knots.size() ? s.knots[s.control.size()] : 1.0;
              add(kSnapEndpoint, s.eval(t0));
              add(kSnapEndpoint, s.eval(t1));
            }
            if ((k & kSnapMidpoint) != 0) {
              if (const auto m = curves::spline_mid(s)) add(kSnapMidpoint, *m);
            }
          } else if constexpr (std::is_same_v<T, doc::Prim::Point>) {
            // Other kinds may also produce point primitives; a node is offered only for a point
            // entity itself.
            if (id == doc::KindId::Point) add(kSnapNode, p.p);
          } else if constexpr (std::is_same_v<T, doc::Prim::Infinite>) {
            // A ray has a starting point to snap to, while a line unbounded both ways has none.
            if (p.ray) add(kSnapEndpoint, p.base);
          }
        },
        prim.v);
    prims.push_back(std::move(prim));
  }
  if ((k & kSnapGeometricCenter) == 0) return;
  std::vector<Vec2> outline;
  if (const auto* pl = kind.get_if<doc::LwPolyline>(); pl != nullptr && pl->closed) {
    outline = geom::Polyline{pl->vertices, true}.tessellate(aperture / 10);
  } else if (const auto* sp = kind.get_if<geom::Spline>(); sp != nullptr && sp->closed) {
    outline = sp->tessellate(0.001);
  }
  // The centroid is taken in the entity's own coordinates and moved afterwards, which gives the
  // same point as transforming the outline first, since an affine map keeps centroids.
  if (const auto c = centroid(outline)) add(kSnapGeometricCenter, xf ? xf->apply(*c) : *c);
}

void Sink::drawn_dimension(const doc::Drawing& drawing, const doc::Dimension& dim) {
  const std::uint32_t k = flags & kSnapModeOsmodeMask;
  const auto add = [&](std::uint32_t bit, Vec2 p) {
    if ((k & bit) == 0 || !p.is_finite()) return;
    if (cull && !(std::fabs(p.x - cull->x) <= aperture && std::fabs(p.y - cull->y) <= aperture)) return;
    candidates.push_back({bit, p});
  };
  // The lines the display draws for it, end marks and arcs flattened as drawn.
  for (const std::vector<Vec2>& line : render::dimension_in(drawing, dim).lines) {
    if (line.size() < 2) continue;
    add(kSnapEndpoint, line.front());
    add(kSnapEndpoint, line.back());
    // Only a plain two-point line gets a midpoint; on a flattened arc the joints are an effect of
    // drawing. Its pieces are still added as primitives one by one.
    if (line.size() == 2) add(kSnapMidpoint, (line[0] + line[1]) * 0.5);
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      doc::Prim piece{doc::Prim::Seg{geom::Segment{geom::Line{line[i], line[i + 1]}}}};
      if (prim_near(piece, rect, aperture)) prims.push_back(std::move(piece));
    }
  }
}

void Sink::dimension(const doc::Entity& e) {
  if ((flags & kSnapNode) == 0) return;
  const auto* dim = e.kind.get_if<doc::Dimension>();
  if (dim == nullptr) return;
  const auto add = [&](const geom::Vec3& p) {
    const Vec2 q = p.xy();
    if (!q.is_finite()) return;
    if (cull && !(std::fabs(q.x - cull->x) <= aperture && std::fabs(q.y - cull->y) <= aperture)) return;
    candidates.push_back({kSnapNode, q});
  };
  // The cases follow the position of each type in the variant, so reordering its alternatives
  // changes which points are offered.
  switch (dim->kind.v.index()) {
    case 2:  // angular, two lines
      add(dim->defpt), add(dim->p13), add(dim->p14), add(dim->p15), add(dim->p16);
      break;
    case 3:  // angular, three points
      add(dim->defpt), add(dim->p13), add(dim->p14), add(dim->p15);
      break;
    case 4:  // diameter
    case 5:  // radius
      add(dim->defpt), add(dim->p15);
      break;
    case 6:  // ordinate
      add(dim->p13), add(dim->p14);
      break;
    default:  // linear, aligned, arc length
      add(dim->defpt), add(dim->p13), add(dim->p14);
      break;
  }
}

// [SECTION] Block walks and gathering

namespace {

bool excluded(std::span<const std::string> layers, std::string_view name) {
  return std::ranges::any_of(layers, [&](const std::string& l) { return ascii_iequals(l, name); });
}

using Leaf = std::function<void(const doc::Entity&, const Mat3&)>;

// Walks a reference's block entities with their world transforms; false
// once the shared budget is spent.
bool block_leaves(const doc::Drawing& d, const doc::Insert& ins, const Mat3& parent, unsigned depth,
                  std::int64_t& budget, std::span<const std::string> excl, const Leaf& leaf) {
  // References nest through depths 0 to 15, which also ends blocks that contain themselves. It
  // returns true, so the rest of the walk goes on.
  if (depth > 15) return true;
  const Cow<doc::Block>& block = d.block(ins.block);
  if (!block || block->entities.empty()) return true;
  // A count of 0 is read as 1, so a plain reference is an array of one cell; kMaxCells bounds each
  // direction.
  const std::uint32_t cols = std::min(std::max<std::uint32_t>(ins.cols, 1), kMaxCells);
  const std::uint32_t rows = std::min(std::max<std::uint32_t>(ins.rows, 1), kMaxCells);
  const double c = std::cos(ins.rotation), s = std::sin(ins.rotation);
  const Vec2 base = block->base.xy();
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t col = 0; col < cols; ++col) {
      // Each cell costs one unit even if nothing in it is visible, so a big array of hidden
      // entities also uses up the budget.
      if (--budget <= 0) return false;
      const double ox = ins.col_spacing * col, oy = ins.row_spacing * r;
      // The cell offset turns with the reference but is not scaled: with a column spacing of 10
      // and a rotation of 90°, column 1 stands 10 units above column 0.
      const Vec2 at = ins.insert.xy() + Vec2{ox * c - oy * s, ox * s + oy * c};
      const Mat3 local{ins.scale.x * c, ins.scale.x * s, -ins.scale.y * s, ins.scale.y * c, 0, 0};
      // The block's base point is moved to the origin first, then scaled and rotated, then placed,
      // so the base ends up at the cell's insertion point whatever the scale.
      const Mat3 place = Mat3::translate(at).then_before(local).then_before(Mat3::translate(-base.x, -base.y));
      const Mat3 m = parent.then_before(place);
      for (const doc::EntityRef& e : block->entities.iter()) {
        if (--budget <= 0) return false;
        if (!e->common.visible) continue;
        // Entities on layer "0" take on the layer of the reference that holds them, which was
        // checked before the walk got here, so they skip both layer tests.
        if (e->common.layer != "0" && (!d.is_visible(*e) || excluded(excl, e->common.layer))) continue;
        if (e->kind.id() == doc::KindId::AttDef) continue;
        if (const auto* nested = e->kind.get_if<doc::Insert>()) {
          if (!block_leaves(d, *nested, m, depth + 1, budget, excl, leaf)) return false;
          continue;
        }
        leaf(*e, m);
      }
    }
  }
  return true;
}

// The insertion point of a text by its justification.
Vec2 text_point(const doc::Text& t) {
  const bool plain = t.halign == doc::HAlign::Left && t.valign == doc::VAlign::Baseline;
  if (plain || t.halign == doc::HAlign::Aligned || t.halign == doc::HAlign::Fit || !t.align_pt) return t.insert.xy();
  return t.align_pt->xy();
}

// Called for the entities of the space itself, not for those inside blocks: the block walk reaches
// only Sink::object, so nested texts offer no insertion point.
void insertion_points(const doc::Entity& e, Sink& sink) {
  if ((sink.flags & kSnapInsertion) == 0) return;
  const auto add = [&](Vec2 p) {
    if (sink.cull && !(std::fabs(p.x - sink.cull->x) <= sink.aperture && std::fabs(p.y - sink.cull->y) <= sink.aperture)) {
      return;
    }
    sink.candidates.push_back({kSnapInsertion, p});
  };
  switch (e.kind.id()) {
    case doc::KindId::Text:
      add(text_point(*e.kind.get_if<doc::Text>()));
      return;
    case doc::KindId::AttDef:
      add(text_point(e.kind.get_if<doc::Attrib>()->text));
      return;
    case doc::KindId::MText:
      add(e.kind.get_if<doc::MText>()->insert.xy());
      return;
    case doc::KindId::Insert: {
      const auto& ins = *e.kind.get_if<doc::Insert>();
      add(ins.insert.xy());
      for (const doc::Attrib& a : ins.attribs) {
        if (!a.invisible) add(text_point(a.text));
      }
      return;
    }
    case doc::KindId::MLeader: {
      const auto& ml = *e.kind.get_if<doc::MLeader>();
      if (ml.text) add(ml.text->insert.xy());
      if (ml.block) add(ml.block->insert.xy());
      return;
    }
    case doc::KindId::Tolerance:
      add(e.kind.get_if<doc::Tolerance>()->insert.xy());
      return;
    default:
      return;
  }
}

}  // namespace

// Collects the points and primitives around the cursor. When it returns false, out holds what was
// found up to then, not a complete set.
bool gather_into(Gathered& out, const doc::Drawing& drawing, const doc::Space& space,
                 const spatial::SpatialIndex* index, std::uint32_t flags, std::span<const std::string> excl,
                 Vec2 cursor, double aperture, bool only_within_aperture) {
  // The lists are filled in place, keeping the caller's capacity.
  Sink sink;
  sink.candidates = std::move(out.candidates);
  sink.prims = std::move(out.prims);
  sink.candidates.clear();
  sink.prims.clear();
  if (only_within_aperture) sink.cull = cursor;
  sink.aperture = aperture;
  sink.flags = flags;
  sink.rect = {cursor.x - aperture, cursor.y - aperture, cursor.x + aperture, cursor.y + aperture};
  // Twice the aperture matches the box test in visit. With an aperture of 3 at x = 100 the
  // rectangle starts at 97; a box ending at 94.5 grows to 97.5 and passes, and a query from 97
  // would have missed it.
  const Bounds2 query{{cursor.x - 2 * aperture, cursor.y - 2 * aperture},
                      {cursor.x + 2 * aperture, cursor.y + 2 * aperture}};
  // One budget serves all references of a gather. Running out ends the block walks but not the
  // gather: the results of block_leaves are ignored and the points found so far are kept.
  std::int64_t budget = kBlockBudget;
  std::size_t taken = 0;
  const Leaf leaf = [&](const doc::Entity& e, const Mat3& m) { sink.object(e.kind, m); };
  auto visit = [&](const select::Candidate& c) {
    const doc::Entity& e = *c.entity;
    const bool shown = c.shown ? (*c.shown && !drawing.is_hidden_object(e.handle)) : drawing.is_visible(e);
    if (!shown || (!excl.empty() && excluded(excl, e.common.layer))) return true;
    const doc::KindId id = e.kind.id();
    // Rays and construction lines have no finite box to test, so prim_near and the snap itself
    // decide about them.
    if (id != doc::KindId::Ray && id != doc::KindId::XLine) {
      const Bounds2 b = c.box ? *c.box : doc::extents::entity_bounds(drawing, e, 0);
      if (!b.is_valid() || !overlaps(b.grown(aperture), sink.rect)) return true;
    }
    // Counted after the visibility and box tests, so hidden or distant entities do not use up the
    // limit.
    if (++taken > kMaxEntities) return false;
    insertion_points(e, sink);
    sink.object(e.kind, std::nullopt);
    if (const auto* ins = e.kind.get_if<doc::Insert>()) {
      block_leaves(drawing, *ins, Mat3::identity(), 0, budget, excl, leaf);
    } else if (const auto* dim = e.kind.get_if<doc::Dimension>()) {
      // The picture block stands where the dimension is drawn; a dimension
      // without one (drawn since the drawing was read) is drawn from its
      // geometry, and offers the lines of that.
      if (drawing.dimension_picture(*dim)) {
        // A made-up reference with scale 1 at the origin sends the picture through the same walk
        // as a real one, with the same budget and layer rules.
        doc::Insert at;
        at.block = *dim->block;
        at.insert = {0, 0, 0};
        at.scale = {1, 1, 1};
        block_leaves(drawing, at, Mat3::identity(), 0, budget, excl, leaf);
      } else {
        sink.drawn_dimension(drawing, *dim);
      }
      // The definition points come from the dimension itself, so they are offered with either kind
      // of drawing.
      sink.dimension(e);
    }
    return true;
  };
  const bool ok =
      select::candidates(drawing, space, index, query, /*with_unbounded=*/true, /*topmost_first=*/false, visit);
  // The lists are handed back even after an early stop, so the caller's buffers are not lost.
  out.candidates = std::move(sink.candidates);
  out.prims = std::move(sink.prims);
  return ok;
}

std::optional<Gathered> gather_in(const doc::Drawing& drawing, const doc::Space& space,
                                  const spatial::SpatialIndex* index, std::uint32_t flags,
                                  std::span<const std::string> excl, Vec2 cursor, double aperture,
                                  bool only_within_aperture) {
  Gathered out;
  if (!gather_into(out, drawing, space, index, flags, excl, cursor, aperture, only_within_aperture)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace kavrel::engine::snap
