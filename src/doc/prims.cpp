/*
 * Flattens a drawing entity of any kind into a list of 2D primitives, dropping z from 3D
 * coordinates. prims picks a branch by the entity's kind, and each branch appends its result
 * through small helpers for points, lines, segment lists and point chains. Circles, ellipses,
 * splines and endless lines keep primitives of their own, while texts, inserts, images and tables
 * are reduced to one reference point. Viewports get their outline from viewport_corners.
 */
#include "doc/prims.hpp"

#include <cmath>
#include <utility>

#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/helix_ops.hpp"
#include "doc/mline_ops.hpp"
#include "doc/region_ops.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"

namespace kavrel::doc {

using geom::Vec2;

namespace {

Prim seg(geom::Segment s) { return Prim{Prim::Seg{std::move(s)}}; }
Prim line(Vec2 a, Vec2 b) { return seg(geom::Segment{geom::Line{a, b}}); }
Prim point(Vec3 p) { return Prim{Prim::Point{p.xy()}}; }

void add_segments(std::vector<Prim>& out, std::vector<geom::Segment> segs) {
  out.reserve(out.size() + segs.size());
  for (geom::Segment& s : segs) out.push_back(seg(std::move(s)));
}

// Consecutive pairs of the points; closing back to the first when asked.
template <class Points>
void add_chain(std::vector<Prim>& out, const Points& pts, bool closed) {
  // Starting at 1 makes an empty or single-point chain add no lines here.
  for (std::size_t i = 1; i < pts.size(); ++i) out.push_back(line(pts[i - 1].xy(), pts[i].xy()));
  // The empty test guards back() and front(). A closed chain of one point adds a line of zero
  // length.
  if (closed && !pts.empty()) out.push_back(line(pts.back().xy(), pts.front().xy()));
}

Prim infinite(const RayLine& r, bool ray) {
  const Vec2 d = r.dir.xy();
  const double len = d.length();
  // A direction parallel to z has no length in the plane, so it becomes the zero vector instead of
  // being divided by almost nothing. A direction of (3, 4, 12) has length 5 in the plane and gives
  // (0.6, 0.8).
  const Vec2 unit = len > geom::kLenTol ? d / len : Vec2{0, 0};
  return Prim{Prim::Infinite{r.base.xy(), unit, ray}};
}

}  // namespace

std::vector<Prim> prims(const EntityKind& kind) {
  std::vector<Prim> out;
  // Each case must ask get_if for the type that belongs to its id, since the result is
  // dereferenced unchecked. With no default branch, a compiler can warn about an enumerator that
  // has no case.
  switch (kind.id()) {
    case KindId::Line: {
      const auto& l = *kind.get_if<Line>();
      out.push_back(line(l.a.xy(), l.b.xy()));
      break;
    }
    case KindId::Point:
      out.push_back(point(kind.get_if<Point>()->p));
      break;
    case KindId::Circle: {
      const auto& c = *kind.get_if<Circle>();
      // A negative radius counts by its size, so -5 gives a circle of radius 5; arcs are treated
      // alike.
      out.push_back(Prim{Prim::Circle{c.center.xy(), std::abs(c.radius)}});
      break;
    }
    case KindId::Arc: {
      const auto& a = *kind.get_if<Arc>();
      const geom::Arc arc{a.center.xy(), std::abs(a.radius), geom::norm_angle(a.start), geom::norm_angle(a.end)};
      out.push_back(seg(geom::Segment{geom::DirectedArc{arc, true}}));
      break;
    }
    case KindId::Ellipse: {
      const auto& e = *kind.get_if<Ellipse>();
      out.push_back(Prim{Prim::Ellipse{geom::Ellipse{e.center.xy(), e.major.xy(), e.ratio, e.start, e.end}}});
      break;
    }
    case KindId::LwPolyline: {
      const auto& p = *kind.get_if<LwPolyline>();
      add_segments(out, geom::Polyline{p.vertices, p.closed}.segments());
      break;
    }
    case KindId::Polyline3d: {
      const auto& p = *kind.get_if<Polyline3d>();
      add_chain(out, p.points, p.closed);
      break;
    }
    case KindId::Spline:
      out.push_back(Prim{Prim::Spline{*kind.get_if<geom::Spline>()}});
      break;
    case KindId::Helix:
      // The result of spline3_cached is dereferenced without a test, so it must not be null.
      out.push_back(Prim{Prim::Spline{spline3_cached(*kind.get_if<Helix>())->spline}});
      break;
    case KindId::Ray:
      out.push_back(infinite(*kind.get_if<Ray>(), /*ray=*/true));
      break;
    case KindId::XLine:
      out.push_back(infinite(*kind.get_if<XLine>(), /*ray=*/false));
      break;
    case KindId::Text:
      out.push_back(point(kind.get_if<Text>()->insert));
      break;
    case KindId::MText:
      out.push_back(point(kind.get_if<MText>()->insert));
      break;
    case KindId::AttDef:
      // An attribute definition is held as an Attrib, and its point is that of the text inside it.
      out.push_back(point(kind.get_if<Attrib>()->text.insert));
      break;
    case KindId::Insert:
      out.push_back(point(kind.get_if<Insert>()->insert));
      break;
    case KindId::Dimension:
      out.push_back(point(kind.get_if<Dimension>()->defpt));
      break;
    case KindId::MLine:
      add_segments(out, segments(*kind.get_if<MLine>()));
      break;
    case KindId::Leader:
      add_chain(out, kind.get_if<Leader>()->vertices, /*closed=*/false);
      break;
    case KindId::MLeader: {
      const auto& ml = *kind.get_if<MLeader>();
      // Each leader is a chain of its own, so no line joins the end of one to the start of the
      // next.
      for (const auto& leader : ml.leaders) add_chain(out, leader, /*closed=*/false);
      if (ml.block) out.push_back(point(ml.block->insert));
      break;
    }
    case KindId::Hatch:
      for (const HatchLoop& loop : kind.get_if<Hatch>()->loops) {
        // Every loop is closed here whatever its vertices say; only the boundary is given, not the
        // fill.
        add_segments(out, geom::Polyline{loop.vertices, /*closed=*/true}.segments());
      }
      break;
    case KindId::Solid:
    case KindId::Trace: {
      const auto& c = kind.id() == KindId::Solid ? kind.get_if<Solid>()->corners : kind.get_if<Trace>()->corners;
      // Corners are stored in zigzag order, so the last two are exchanged to go round the outline.
      // Corners (0,0), (1,0), (0,1), (1,1) become (0,0), (1,0), (1,1), (0,1); in stored order the
      // edges would cross.
      out.push_back(Prim{Prim::Polygon{{c[0].xy(), c[1].xy(), c[3].xy(), c[2].xy()}}});
      break;
    }
    case KindId::Face3d: {
      const auto& c = kind.get_if<Face3d>()->corners;
      // Unlike a solid's, these corners are joined in stored order.
      add_chain(out, c, /*closed=*/true);
      break;
    }
    case KindId::Region:
      add_segments(out, segments(*kind.get_if<Region>()));
      break;
    case KindId::Viewport: {
      const auto c = viewport_corners(*kind.get_if<Viewport>());
      for (std::size_t i = 0; i < 4; ++i) out.push_back(line(c[i], c[(i + 1) % 4]));
      break;
    }
    case KindId::Image:
      out.push_back(point(kind.get_if<Image>()->insert));
      break;
    case KindId::Wipeout: {
      const auto& b = kind.get_if<Wipeout>()->boundary;
      // The remainder leads the last point back to the first. An empty boundary never enters the
      // loop, so there is no division by zero.
      for (std::size_t i = 0; i < b.size(); ++i) out.push_back(line(b[i], b[(i + 1) % b.size()]));
      break;
    }
    case KindId::Table:
      out.push_back(point(kind.get_if<Table>()->insert));
      break;
    case KindId::Tolerance:
      out.push_back(point(kind.get_if<Tolerance>()->insert));
      break;
    case KindId::Unknown:
      break;
  }
  return out;
}

// Lower-left, lower-right, upper-right, upper-left of the viewport on the
// sheet, ordered per axis so a negative size still gives a proper rectangle;
// where one bound is NaN the other is taken.
std::array<Vec2, 4> viewport_corners(const Viewport& vp) {
  const double cx = vp.center.x;
  const double cy = vp.center.y;
  const double hw = vp.width / 2;
  const double hh = vp.height / 2;
  // With centre x 10 and width -4, hw is -2 and the candidates are 12 and 8, so lo.x is 8 and hi.x
  // is 12.
  const Vec2 lo{std::fmin(cx - hw, cx + hw), std::fmin(cy - hh, cy + hh)};
  const Vec2 hi{std::fmax(cx - hw, cx + hw), std::fmax(cy - hh, cy + hh)};
  // Neighbouring corners share one coordinate, so prims can join them in turn without drawing a
  // diagonal.
  return {lo, Vec2{hi.x, lo.y}, hi, Vec2{lo.x, hi.y}};
}

}  // namespace kavrel::doc
