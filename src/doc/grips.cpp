/*
 * Reduces an entity to plan points by switching on its kind and filling one output vector, which
 * is returned by value. Small helpers hold the parts that several kinds share: the middle of an
 * arc, the anchor of a text, and the projection of a point list. A point's place in the vector
 * follows from the order of the pushes or of the initialiser list, so moving one renumbers those
 * after it. Kinds with a fixed shape give a fixed count, while vertex-based kinds give as many as
 * their data holds.
 */
#include "doc/grips.hpp"

#include <cmath>

#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/helix_ops.hpp"
#include "doc/mline.hpp"
#include "doc/prims.hpp"
#include "doc/region_ops.hpp"
#include "doc/table_geom.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "geom/spline.hpp"

namespace kavrel::doc {

using geom::Vec2;

namespace {

// The middle of the counter-clockwise arc from start to end; a sweep of
// 1e-9 or less is a whole circle, whose middle is opposite the start.
Vec2 arc_middle(Vec2 center, double radius, double start, double end) {
  const double r = std::abs(radius);
  const double a0 = geom::norm_angle(start);
  const double a1 = geom::norm_angle(end);
  // Normalising the difference makes arcs across angle 0 work: from 350 to 10 degrees the sweep is
  // 20 and the middle lies at 360, where a plain average would give 180, the opposite side.
  const double sweep = geom::norm_angle(a1 - a0);
  const double m = sweep > geom::kLenTol ? a0 + sweep / 2 : a0 + geom::kPi;
  return center + Vec2{std::cos(m), std::sin(m)} * r;
}

// Justified text is gripped at its alignment point, when it has one.
Vec2 text_grip(const Text& t) {
  // Aligned and Fit text stays gripped at the insert even when align_pt is set, and so does plain
  // left baseline text.
  const bool at_insert = (t.halign == HAlign::Left && t.valign == VAlign::Baseline) || t.halign == HAlign::Aligned ||
                         t.halign == HAlign::Fit;
  if (at_insert || !t.align_pt) return t.insert.xy();
  return t.align_pt->xy();
}

// Vertices interleaved with the middles of the segments that start there.
void polyline_grips(std::vector<Vec2>& out, const LwPolyline& p) {
  const std::vector<geom::Segment> segs = geom::Polyline{p.vertices, p.closed}.segments();
  for (std::size_t k = 0; k < p.vertices.size(); ++k) {
    out.push_back(p.vertices[k].p);
    // Segment k belongs to vertex k. Three vertices with two segments give v0, m0, v1, m1, v2; a
    // third, closing segment adds m2 after v2.
    if (k >= segs.size()) continue;
    if (const auto* l = segs[k].line()) {
      out.push_back(l->start + (l->end - l->start) * 0.5);
    } else {
      const geom::Arc& a = segs[k].arc()->arc;
      out.push_back(arc_middle(a.center, a.radius, a.start, a.end));
    }
  }
}

template <class Points>
void add_points(std::vector<Vec2>& out, const Points& pts) {
  for (const auto& p : pts) out.push_back(p.xy());
}

Vec2 helix_plan_point(const Helix& h, double t) { return helix_point(h, t).xy(); }

}  // namespace

std::vector<Vec2> grips(const EntityKind& kind) {
  std::vector<Vec2> out;
  // The cases dereference get_if without a test, relying on id() to name the alternative that is
  // held.
  switch (kind.id()) {
    case KindId::Line: {
      const auto& l = *kind.get_if<Line>();
      const Vec2 a = l.a.xy();
      const Vec2 b = l.b.xy();
      out = {a, a + (b - a) * 0.5, b};
      break;
    }
    case KindId::Point:
      out = {kind.get_if<Point>()->p.xy()};
      break;
    case KindId::Circle: {
      const auto& c = *kind.get_if<Circle>();
      const Vec2 o = c.center.xy();
      const double r = c.radius;
      // The centre comes first, then right, top, left and bottom: centre (1,2) with radius 3 gives
      // (1,2), (4,2), (1,5), (-2,2), (1,-1).
      out = {o, o + Vec2{r, 0}, o + Vec2{0, r}, o - Vec2{r, 0}, o - Vec2{0, r}};
      break;
    }
    case KindId::Arc: {
      const auto& a = *kind.get_if<Arc>();
      const Vec2 o = a.center.xy();
      const double r = std::abs(a.radius);
      // Here the centre comes last, after start, middle and end, unlike the circle, where it has
      // index 0.
      out = {o + Vec2::polar(geom::norm_angle(a.start)) * r, arc_middle(o, a.radius, a.start, a.end),
             o + Vec2::polar(geom::norm_angle(a.end)) * r, o};
      break;
    }
    case KindId::Ellipse: {
      const auto& e = *kind.get_if<Ellipse>();
      const Vec2 o = e.center.xy();
      const Vec2 major = e.major.xy();
      // The major axis turned a quarter counter-clockwise and scaled: major (4,0) with ratio 0.5
      // gives minor (0,2).
      const Vec2 minor = Vec2{-major.y, major.x} * e.ratio;
      out = {o, o + major, o + minor, o - major, o - minor};
      break;
    }
    case KindId::LwPolyline:
      polyline_grips(out, *kind.get_if<LwPolyline>());
      break;
    case KindId::Polyline3d:
      add_points(out, kind.get_if<Polyline3d>()->points);
      break;
    case KindId::Spline: {
      const auto& s = *kind.get_if<geom::Spline>();
      // Fit points replace the control points entirely when there are some; the two are never
      // mixed.
      out = s.fit.empty() ? s.control : s.fit;
      break;
    }
    case KindId::Helix: {
      const auto& h = *kind.get_if<Helix>();
      out = {h.center.xy(), helix_plan_point(h, 0), helix_plan_point(h, 1)};
      break;
    }
    case KindId::Ray: {
      const auto& r = *kind.get_if<Ray>();
      // The direction is not normalised, so the second grip lies one plan length of dir away from
      // the base.
      out = {r.base.xy(), r.base.xy() + r.dir.xy()};
      break;
    }
    case KindId::XLine: {
      const auto& r = *kind.get_if<XLine>();
      out = {r.base.xy(), r.base.xy() + r.dir.xy()};
      break;
    }
    case KindId::Text:
      out = {text_grip(*kind.get_if<Text>())};
      break;
    case KindId::MText:
      out = {kind.get_if<MText>()->insert.xy()};
      break;
    case KindId::AttDef:
      // An attribute definition is held as an Attrib, so that is the type to ask for.
      out = {text_grip(kind.get_if<Attrib>()->text)};
      break;
    case KindId::Insert: {
      const auto& ins = *kind.get_if<Insert>();
      out.push_back(ins.insert.xy());
      // The insertion point is grip 0, so attribute k has grip k + 1.
      for (const Attrib& a : ins.attribs) out.push_back(text_grip(a.text));
      break;
    }
    case KindId::Dimension: {
      const auto& d = *kind.get_if<Dimension>();
      out = {d.p13.xy(), d.p14.xy(), d.defpt.xy(), d.text_mid.xy()};
      break;
    }
    case KindId::MLine:
      for (const MLineVertex& v : kind.get_if<MLine>()->vertices) out.push_back(v.p.xy());
      break;
    case KindId::Leader:
      add_points(out, kind.get_if<Leader>()->vertices);
      break;
    case KindId::MLeader: {
      const auto& ml = *kind.get_if<MLeader>();
      // The leaders are laid end to end, so the landing's index is the total of their vertices.
      for (const auto& leader : ml.leaders) add_points(out, leader);
      out.push_back(ml.landing.xy());
      break;
    }
    case KindId::Hatch: {
      geom::Bounds2 box;
      for (const HatchLoop& loop : kind.get_if<Hatch>()->loops) {
        // Only vertices are measured, not how far a bulged segment reaches beyond them. Vertices
        // (0,0), (10,0) and (10,4) give the single grip (5,2).
        for (const geom::PolyVertex& v : loop.vertices) box.extend(v.p);
      }
      out = {box.center()};
      break;
    }
    case KindId::Solid:
      add_points(out, kind.get_if<Solid>()->corners);
      break;
    case KindId::Trace:
      add_points(out, kind.get_if<Trace>()->corners);
      break;
    case KindId::Face3d:
      add_points(out, kind.get_if<Face3d>()->corners);
      break;
    case KindId::Region:
      out = {bounds(*kind.get_if<Region>()).center()};
      break;
    case KindId::Viewport: {
      const auto c = viewport_corners(*kind.get_if<Viewport>());
      out.assign(c.begin(), c.end());
      break;
    }
    case KindId::Image:
      out = {kind.get_if<Image>()->insert.xy()};
      break;
    case KindId::Wipeout:
      out = kind.get_if<Wipeout>()->boundary;
      break;
    case KindId::Table:
      out = grip_points(*kind.get_if<Table>());
      break;
    case KindId::Tolerance:
      out = {kind.get_if<Tolerance>()->insert.xy()};
      break;
    // Listed rather than left to a default label, so that a compiler that warns about unhandled
    // enumerators can point out a newly added kind.
    case KindId::Unknown:
      break;
  }
  return out;
}

}  // namespace kavrel::doc
