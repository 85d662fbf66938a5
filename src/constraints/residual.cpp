// Interpretation of constraints against the model and their residuals.
#include "constraints/residual.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geom/tol.hpp"

namespace kavrel::constraints {
namespace {

using geom::kPi;
using geom::kTau;
using Tag = ConstraintKind::Tag;
using Kind = Sub::Kind;

constexpr double kDeg = 57.29577951308232;

// Unit direction of a segment. One no longer than 1e-12 is returned undivided, so a collapsed line
// gives a tiny vector instead of a division by zero.
Vec2 dir(const Seg& s) {
  const Vec2 d = s.second - s.first;
  const double l = d.length();
  return l > 1e-12 ? d / l : d;
}

// Fixed-size residual buffer: no allocation per evaluation.
struct Rows {
  double v[kMaxRows] = {};
  std::size_t n = 0;
  void push(double a) {
    if (n < kMaxRows) v[n++] = a;
  }
};

// Reads references by position out of a candidate vector x instead of the model's own values, so
// one constraint can be evaluated at each step of a solve. The index is not checked here; make
// tests the number of references before it reads any.
struct Reader {
  const Model& m;
  std::span<const double> x;
  std::span<const GeomRef> refs;
  std::optional<Vec2> pt(std::size_t i) const { return m.point(x, refs[i]); }
  std::optional<Seg> ln(std::size_t i) const { return m.line(x, refs[i]); }
  std::optional<geom::Circle> ci(std::size_t i) const { return m.circle(x, refs[i]); }
  std::optional<Ell> el(std::size_t i) const { return m.ellipse(x, refs[i]); }
  // The centre of a circle, arc or ellipse, else the reference's point.
  std::optional<Vec2> centre(std::size_t i) const {
    if (auto c = ci(i)) return c->center;
    if (auto e = el(i)) return e->center;
    return pt(i);
  }
};

std::string needs(ConstraintKind k, std::string_view what) {
  return std::string(k.name()) + " needs " + std::string(what);
}

// Residuals of b under x, with target and scale as given.
void compute(const Built& b, const Model& m, std::span<const double> x, Rows& r) {
  const Reader rd{m, x, b.refs};
  const Form& f = b.form;
  const Tag tag = b.kind.tag();
  // Signed distance of a point from the infinite line through a segment, positive to the left of
  // its direction. For the line (0,0) to (10,0) and the point (3,4) the cross product is 1·4 − 0·3
  // = 4.
  auto point_line = [&](std::size_t pi, std::size_t li) -> std::optional<double> {
    const auto p = rd.pt(pi);
    const auto l = rd.ln(li);
    if (!p || !l) return std::nullopt;
    return dir(*l).cross(*p - l->first);
  };
  // The form was settled by make, so a case only reads the references again. It must push no more
  // rows than make recorded, because eval drops any beyond that count.
  switch (f.tag) {
    case FormTag::PointPair: {
      if (tag == Tag::Symmetric) {
        const auto p1 = rd.pt(0), p2 = rd.pt(1);
        const auto ax = rd.ln(2);
        if (!p1 || !p2 || !ax) return;
        const Vec2 u = dir(*ax);
        // Mirrored points need two equations: their midpoint lies on the axis, and the line
        // joining them is perpendicular to it.
        r.push(u.cross((*p1 + *p2) * 0.5 - ax->first));
        r.push((*p2 - *p1).dot(u));
        return;
      }
      const auto p1 = rd.pt(0), p2 = rd.pt(1);
      if (!p1 || !p2) return;
      r.push(p1->x - p2->x);
      r.push(p1->y - p2->y);
      return;
    }
    case FormTag::PointLine: {
      const auto c = f.swapped ? point_line(1, 0) : point_line(0, 1);
      if (!c) return;
      // For a distance, scale makes the signed offset positive on the side where the point was
      // drawn. An offset of −4 with scale −1 and target 5 leaves 4 − 5 = −1. Coincident wants the
      // bare offset to be zero.
      r.push(tag == Tag::Distance ? *c * b.scale - b.target : *c);
      return;
    }
    case FormTag::PointCircle: {
      const auto p = rd.pt(f.swapped ? 1 : 0);
      const auto c = rd.ci(f.swapped ? 0 : 1);
      if (!p || !c) return;
      r.push((*p - c->center).length() - c->radius);
      return;
    }
    case FormTag::PointEllipse: {
      const auto p = rd.pt(f.swapped ? 1 : 0);
      const auto e = rd.el(f.swapped ? 0 : 1);
      if (!p || !e) return;
      r.push(e->on(*p));
      return;
    }
    case FormTag::LineSpan:
    case FormTag::PointSpan: {
      std::optional<Seg> s;
      if (f.tag == FormTag::PointSpan) {
        const auto p1 = rd.pt(0), p2 = rd.pt(1);
        if (p1 && p2) s = Seg{*p1, *p2};
      } else if (auto l = rd.ln(0)) {
        s = l;
      } else if (auto e = rd.el(0)) {
        // An ellipse is represented by its major axis, end to end, so Horizontal and Vertical
        // align that axis.
        s = Seg{e->center - e->major, e->center + e->major};
      }
      if (!s) return;
      const Vec2 a = s->first, bb = s->second;
      if (tag == Tag::Horizontal) {
        r.push(a.y - bb.y);
      } else if (tag == Tag::Vertical) {
        r.push(a.x - bb.x);
      } else {
        double meas = (bb - a).length();
        // Axis distances keep their sign, unlike the aligned length, and scale records which point
        // came first. With x of 10 then 4 the difference is −6, scale −1 makes it 6, and a target
        // of 8 leaves −2.
        if (b.kind.axis() == doc::DistAxis::Horizontal) meas = bb.x - a.x;
        if (b.kind.axis() == doc::DistAxis::Vertical) meas = bb.y - a.y;
        r.push(meas * b.scale - b.target);
      }
      return;
    }
    case FormTag::LinePair: {
      const auto l1 = rd.ln(0), l2 = rd.ln(1);
      if (!l1 || !l2) return;
      const Vec2 u1 = dir(*l1), u2 = dir(*l2);
      switch (tag) {
        case Tag::Collinear:
          r.push(u1.cross(l2->first - l1->first));
          r.push(u1.cross(l2->second - l1->first));
          return;
        case Tag::Perpendicular: r.push(u1.dot(u2)); return;
        case Tag::Equal:
          r.push((l1->second - l1->first).length() - (l2->second - l2->first).length());
          return;
        case Tag::Angular: {
          // The signed turn from the first line to the second, less the target, is wrapped into
          // [−π, π) so that the short way round is taken. At −170° with a goal of 170° the raw
          // difference is −340°, and the wrap gives 20°.
          const double th = std::atan2(u1.cross(u2), u1.dot(u2));
          double v = std::fmod(th - b.scale * b.target + kPi, kTau);
          if (v < 0) v += kTau;
          // Adding kTau to a tiny negative remainder can round to kTau itself; going back to 0
          // keeps the range half open.
          if (!(v < kTau)) v = 0;
          v -= kPi;
          r.push(std::isfinite(v) ? v : 0.0);
          return;
        }
        // The sine of the angle between the lines, so opposite directions count as parallel too.
        default: r.push(u1.cross(u2)); return;  // Parallel, Smooth
      }
    }
    case FormTag::CirclePair: {
      if (tag == Tag::Concentric) {
        const auto c1 = rd.centre(0), c2 = rd.centre(1);
        if (!c1 || !c2) return;
        r.push(c1->x - c2->x);
        r.push(c1->y - c2->y);
        return;
      }
      const auto c1 = rd.ci(0), c2 = rd.ci(1);
      if (!c1 || !c2) return;
      if (tag == Tag::Equal) {
        r.push(c1->radius - c2->radius);
        return;
      }
      if (tag == Tag::Symmetric) {
        const auto ax = rd.ln(2);
        if (!ax) return;
        const Vec2 u = dir(*ax);
        r.push(u.cross((c1->center + c2->center) * 0.5 - ax->first));
        r.push((c2->center - c1->center).dot(u));
        r.push(c1->radius - c2->radius);
        return;
      }
      const double d = (c1->center - c2->center).length();
      // A positive scale means the circles touch from outside, at the sum of the radii; otherwise
      // one lies within the other, at the difference. The target of ±1 only makes that difference
      // positive: radii 2 and 5 with target −1 give 3.
      r.push(b.scale > 0 ? d - (c1->radius + c2->radius) : d - (c1->radius - c2->radius) * b.target);
      return;
    }
    case FormTag::LineCircle: {
      const auto l = rd.ln(f.swapped ? 1 : 0);
      const auto c = rd.ci(f.swapped ? 0 : 1);
      if (!l || !c) return;
      r.push(b.scale * dir(*l).cross(c->center - l->first) - c->radius);
      return;
    }
    case FormTag::LineEllipse: {
      const auto l = rd.ln(f.swapped ? 1 : 0);
      const auto e = rd.el(f.swapped ? 0 : 1);
      if (!l || !e) return;
      const Vec2 u = dir(*l);
      // The root below is half the ellipse's width across the line, which is how far its centre
      // must be from a tangent. A major axis vector (4,0) with ratio 0.5 against a horizontal line
      // gives cm = 0 and dm = 2, so the centre must sit 2 away.
      const double cm = u.cross(e->major);
      const double dm = e->ratio * u.dot(e->major);
      r.push(b.scale * u.cross(e->center - l->first) - std::sqrt(cm * cm + dm * dm));
      return;
    }
    case FormTag::MirrorLines: {
      const auto l1 = rd.ln(0), l2 = rd.ln(1), ax = rd.ln(2);
      if (!l1 || !l2 || !ax) return;
      const Vec2 u = dir(*ax);
      const std::pair<Vec2, Vec2> pairs[2] = {
          {l1->first, f.crossed ? l2->second : l2->first},
          {l1->second, f.crossed ? l2->first : l2->second},
      };
      for (const auto& [p, q] : pairs) {
        r.push(u.cross((p + q) * 0.5 - ax->first));
        r.push((q - p).dot(u));
      }
      return;
    }
    case FormTag::CircleSize: {
      const auto c = rd.ci(0);
      if (!c) return;
      r.push((tag == Tag::Diameter ? 2 * c->radius : c->radius) - b.target);
      return;
    }
    case FormTag::ArcSweep: {
      const auto s = m.arc_sweep(x, b.refs[0]);
      if (!s) return;
      r.push(*s - b.target);
      return;
    }
    case FormTag::FixedPoint: {
      const auto p = rd.pt(0);
      if (!p) return;
      r.push(p->x - f.fixed.x);
      r.push(p->y - f.fixed.y);
      return;
    }
    // A locked object adds no equation; Comp::free takes its unknowns out of the solve instead.
    case FormTag::Locked: return;
    case FormTag::Contact: {
      if (b.extra_at + 1 >= x.size()) return;
      const auto a = Built::curve_at(b.refs, m, x, 0, x[b.extra_at]);
      const auto c = Built::curve_at(b.refs, m, x, 1, x[b.extra_at + 1]);
      if (!a || !c) return;
      r.push(a->first.x - c->first.x);
      r.push(a->first.y - c->first.y);
      // The sine of the angle between the tangents is zero for equal and for opposite directions,
      // so the curves may touch from inside or outside.
      r.push(a->second.unit().cross(c->second.unit()));
      return;
    }
    case FormTag::SplineEnd: {
      const std::size_t other = f.spline == 0 ? 1 : 0;
      const auto fr = m.end_frame(x, b.refs[f.spline], f.at_end);
      if (!fr) return;
      const Vec2 p = fr->point, t = fr->tangent;
      if (const auto l = rd.ln(other)) {
        const Vec2 u = dir(*l);
        r.push(u.cross(p - l->first));
        r.push(t.cross(u));
      } else if (const auto c = rd.ci(other)) {
        const Vec2 d = p - c->center;
        const double len = d.length();
        r.push(len - c->radius);
        // The tangent must be perpendicular to the radius. With the end on the centre itself d is
        // left undivided, which avoids a division by zero.
        r.push(t.dot(len > 1e-12 ? d / len : d));
      } else if (const auto e = rd.el(other)) {
        r.push(e->on(p));
        r.push(t.dot(e->normal(p).first));
      }
      return;
    }
    case FormTag::Junction: {
      const auto f0 = m.end_frame(x, b.refs[0], f.end_a);
      const auto f1 = m.end_frame(x, b.refs[1], f.end_b);
      if (!f0 || !f1) return;
      // Turns both frames to run one way through the joint, into it along the first curve and out
      // along the second. Signed curvature flips with direction, so it is negated with the
      // tangent: two curves that both start at the joint with curvatures −0.5 and 0.5 compare as
      // 0.5 and 0.5.
      const Vec2 t0 = f.end_a ? f0->tangent : -f0->tangent;
      const double k0 = f.end_a ? f0->curvature : -f0->curvature;
      const Vec2 t1 = f.end_b ? -f1->tangent : f1->tangent;
      const double k1 = f.end_b ? -f1->curvature : f1->curvature;
      r.push(f0->point.x - f1->point.x);
      r.push(f0->point.y - f1->point.y);
      r.push(t0.cross(t1));
      if (f.curvature) r.push(k0 - k1);
      return;
    }
  }
}

// The candidate ends of a tangency reference by its part.
std::vector<bool> candidate_ends(const GeomRef& r) {
  // False stands for the start and true for the end. A reference that names neither leaves both
  // open, and tangency takes the nearest.
  if (r.sub.kind() == Kind::Start) return {false};
  if (r.sub.kind() == Kind::End) return {true};
  return {false, true};
}

// Settles the form of Tangent and Smooth from the geometry under x. Without splines it depends on
// the curve types; Tangent with exactly one spline becomes SplineEnd; the rest become Junction.
// Side, end and inside or outside are chosen once here and stay put while the solver moves x. The
// caller must have checked that there are two references.
std::expected<void, std::string> tangency(Built& b, const Model& m, std::span<const double> x) {
  const Reader rd{m, x, b.refs};
  const bool s0 = m.is_spline(b.refs[0]);
  const bool s1 = m.is_spline(b.refs[1]);
  const bool smooth = b.kind.tag() == Tag::Smooth;
  if (!s0 && !s1) {
    const auto l0 = rd.ln(0), l1 = rd.ln(1);
    const auto c0 = rd.ci(0), c1 = rd.ci(1);
    const auto e0 = rd.el(0), e1 = rd.el(1);
    b.rows = 1;
    if (l0 && c1) {
      b.form.tag = FormTag::LineCircle;
    } else if (c0 && l1) {
      b.form = Form{};
      b.form.tag = FormTag::LineCircle;
      b.form.swapped = true;
    } else if (c0 && c1) {
      b.form.tag = FormTag::CirclePair;
      const double d = (c0->center - c1->center).length();
      // Makes the difference of the radii times target non-negative whichever circle comes first,
      // as compute expects.
      b.target = c0->radius < c1->radius ? -1.0 : 1.0;
      // A centre distance below the larger radius is taken as touching from inside. Radii 5 and 2
      // with centres 4 apart are drawn towards 3; at 6 apart they aim for 7.
      b.scale = d < std::max(std::abs(c0->radius), std::abs(c1->radius)) ? -1.0 : 1.0;
      return {};
    } else if (l0 && e1) {
      b.form.tag = FormTag::LineEllipse;
    } else if (e0 && l1) {
      b.form = Form{};
      b.form.tag = FormTag::LineEllipse;
      b.form.swapped = true;
    } else if ((c0 || e0) && (c1 || e1)) {
      // Two circles were handled above, so at least one curve here is an ellipse. Three equations
      // against two added unknowns, one parameter on each curve, take away one degree of freedom
      // on balance.
      b.form.tag = FormTag::Contact;
      b.rows = 3;
      const auto g = b.contact_guess(m, x);
      if (!g) return std::unexpected(std::string(b.kind.name()) + " could not find where the curves touch");
      b.extra = {g->first, g->second};
      return {};
    } else if (l0 && l1 && smooth) {
      b.form.tag = FormTag::LinePair;
      return {};
    } else {
      b.rows = 0;
      return std::unexpected(needs(b.kind, "a line and a circle/arc/ellipse, two curves, or a spline end and a curve"));
    }
    // Line against a curve: the curve stays on the side of the line it was drawn on.
    const auto l = b.form.swapped ? l1 : l0;
    const Vec2 c = b.form.tag == FormTag::LineCircle ? (b.form.swapped ? c0 : c1)->center
                                                     : (b.form.swapped ? e0 : e1)->center;
    b.scale = dir(*l).cross(c - l->first) < 0 ? -1.0 : 1.0;
    return {};
  }
  // Smooth with a single spline passes this branch and goes on to the junction, which also
  // compares curvature.
  if (!smooth && (s0 != s1)) {
    const std::size_t si = s0 ? 0 : 1;
    const std::size_t oi = 1 - si;
    std::optional<std::pair<bool, double>> best;
    for (const bool end : candidate_ends(b.refs[si])) {
      const auto fr = m.end_frame(x, b.refs[si], end);
      if (!fr) continue;
      std::optional<double> dist;
      if (const auto l = rd.ln(oi)) {
        dist = std::abs(dir(*l).cross(fr->point - l->first));
      } else if (const auto c = rd.ci(oi)) {
        dist = std::abs((fr->point - c->center).length() - c->radius);
      } else if (const auto e = rd.el(oi)) {
        dist = std::abs(e->on(fr->point));
      }
      if (!dist || !std::isfinite(*dist)) continue;
      if (!best || *dist < best->second) best = std::pair{end, *dist};
    }
    if (!best) return std::unexpected(std::string("Tangent needs an open spline and a line, circle, arc, ellipse or spline"));
    b.form = Form{};
    b.form.tag = FormTag::SplineEnd;
    b.form.at_end = best->first;
    b.form.spline = static_cast<std::uint8_t>(si);
    b.rows = 2;
    return {};
  }
  // Tries up to four combinations of ends and joins the two that lie closest. A named end narrows
  // the choice, and a tie keeps the pair tried first.
  std::optional<std::pair<std::pair<bool, bool>, double>> best;
  for (const bool ea : candidate_ends(b.refs[0])) {
    for (const bool eb : candidate_ends(b.refs[1])) {
      const auto f0 = m.end_frame(x, b.refs[0], ea);
      const auto f1 = m.end_frame(x, b.refs[1], eb);
      if (!f0 || !f1) continue;
      const double d = (f0->point - f1->point).length();
      if (!std::isfinite(d)) continue;
      if (!best || d < best->second) best = std::pair{std::pair{ea, eb}, d};
    }
  }
  if (!best) {
    return std::unexpected(
        needs(b.kind, "an open spline and a line, arc, elliptical arc, polyline segment or open spline"));
  }
  b.form = Form{};
  b.form.tag = FormTag::Junction;
  b.form.end_a = best->first.first;
  b.form.end_b = best->first.second;
  b.form.curvature = smooth;
  b.rows = smooth ? 4 : 3;
  return {};
}

}  // namespace

// Tries what the references can be read as; in each case the first reading that fits wins, so the
// order of the tests matters. Signs and pairings are taken from x now and are not revised during a
// solve.
std::expected<Built, std::string> Built::make(const Constraint& c, const Model& m, std::span<const double> x,
                                              double value) {
  Built b;
  b.refs = c.refs;
  b.id = c.id;
  b.kind = c.kind;
  b.target = value;
  const Reader rd{m, x, b.refs};
  const std::size_t n = b.refs.size();
  const ConstraintKind k = c.kind;
  auto set = [&](FormTag t, std::size_t rows, bool swapped = false) {
    b.form = Form{};
    b.form.tag = t;
    b.form.swapped = swapped;
    b.rows = rows;
  };
  auto fail = [&](std::string_view what) { return std::unexpected(needs(k, what)); };
  switch (k.tag()) {
    case Tag::Coincident: {
      if (n != 2) return fail("two references");
      const bool p0 = rd.pt(0).has_value(), p1 = rd.pt(1).has_value();
      if (p0 && p1) set(FormTag::PointPair, 2);
      else if (p0 && rd.ln(1)) set(FormTag::PointLine, 1);
      else if (rd.ln(0) && p1) set(FormTag::PointLine, 1, true);
      else if (p0 && rd.ci(1)) set(FormTag::PointCircle, 1);
      else if (rd.ci(0) && p1) set(FormTag::PointCircle, 1, true);
      else if (p0 && rd.el(1)) set(FormTag::PointEllipse, 1);
      else if (rd.el(0) && p1) set(FormTag::PointEllipse, 1, true);
      else return fail("two points, or a point and a line/circle/arc/ellipse");
      return b;
    }
    case Tag::Collinear:
    case Tag::Parallel:
    case Tag::Perpendicular:
      if (n != 2 || !rd.ln(0) || !rd.ln(1)) return fail("two lines");
      set(FormTag::LinePair, k.tag() == Tag::Collinear ? 2 : 1);
      return b;
    case Tag::Concentric: {
      if (n != 2) return fail("two circles, arcs or ellipses");
      auto curve = [&](std::size_t i) { return rd.ci(i).has_value() || rd.el(i).has_value(); };
      // A bare point may stand for one of the two centres, but not for both.
      const bool ok0 = curve(0) || rd.pt(0), ok1 = curve(1) || rd.pt(1);
      if (!ok0 || !ok1 || !(curve(0) || curve(1))) return fail("two circles, arcs or ellipses");
      set(FormTag::CirclePair, 2);
      return b;
    }
    case Tag::Fix: {
      if (n != 1) return fail("one reference");
      // A reference with lock indices is fixed by freezing its unknowns, at no cost in equations;
      // a mere point gets two equations that hold it at its present place.
      if (m.lock_indices(b.refs[0])) {
        set(FormTag::Locked, 0);
        return b;
      }
      if (const auto p = rd.pt(0)) {
        b.form = Form{};
        b.form.tag = FormTag::FixedPoint;
        b.form.fixed = *p;
        b.rows = 2;
        return b;
      }
      return fail("a point or an object");
    }
    case Tag::Horizontal:
    case Tag::Vertical:
      if (n == 1 && (rd.ln(0) || rd.el(0))) set(FormTag::LineSpan, 1);
      else if (n == 2 && rd.pt(0) && rd.pt(1)) set(FormTag::PointSpan, 1);
      else return fail("a line, an ellipse or two points");
      return b;
    case Tag::Tangent:
    case Tag::Smooth: {
      if (n != 2) return fail("two objects");
      if (auto t = tangency(b, m, x); !t) return std::unexpected(std::move(t.error()));
      return b;
    }
    case Tag::Symmetric: {
      if (n != 3 || !rd.ln(2)) return fail("two objects and a symmetry line");
      if (rd.pt(0) && rd.pt(1)) {
        set(FormTag::PointPair, 2);
      } else if (const auto l1 = rd.ln(0), l2 = rd.ln(1); l1 && l2) {
        set(FormTag::MirrorLines, 4);
        const auto ax = *rd.ln(2);
        const Vec2 ma = Vec2::mirror(l1->first, ax.first, ax.second);
        const Vec2 mb = Vec2::mirror(l1->second, ax.first, ax.second);
        // Mirrors the first line and checks which way round its ends fit the second. About the x
        // axis, (0,1) to (4,1) lands on (0,−1) and (4,−1); against a line from (4,−1) to (0,−1)
        // straight is 8 and crossed is 0, so the ends pair crosswise.
        const double straight = (ma - l2->first).length() + (mb - l2->second).length();
        const double crossed = (ma - l2->second).length() + (mb - l2->first).length();
        b.form.crossed = crossed < straight;
      } else if (rd.ci(0) && rd.ci(1)) {
        set(FormTag::CirclePair, 3);
      } else {
        return fail("two points, lines or circles and a symmetry line");
      }
      return b;
    }
    case Tag::Equal:
      if (n != 2) return fail("two objects");
      if (rd.ln(0) && rd.ln(1)) set(FormTag::LinePair, 1);
      else if (rd.ci(0) && rd.ci(1)) set(FormTag::CirclePair, 1);
      else return fail("two lines or two circles/arcs");
      return b;
    case Tag::Distance: {
      const bool aligned = k.axis() == doc::DistAxis::Aligned;
      if (n == 1 && rd.ln(0)) set(FormTag::LineSpan, 1);
      else if (n == 2 && rd.pt(0) && rd.pt(1)) set(FormTag::PointSpan, 1);
      else if (n == 2 && aligned && rd.pt(0) && rd.ln(1)) set(FormTag::PointLine, 1);
      else if (n == 2 && aligned && rd.ln(0) && rd.pt(1)) set(FormTag::PointLine, 1, true);
      else return fail("a line or two points");
      if (!aligned || b.form.tag == FormTag::PointLine) {
        // A copy with target 0 and scale 1 yields the raw signed value, and its sign becomes the
        // scale, so a new value keeps the drawn side. Points at x 10 and 4 give −6, hence −1; zero
        // gives 1. Aligned spans are left out because a length has no sign.
        Built probe = b;
        probe.target = 0;
        probe.scale = 1;
        Rows r;
        compute(probe, m, x, r);
        b.scale = (r.n > 0 && r.v[0] < 0) ? -1.0 : 1.0;
      }
      // Zero is accepted as a distance. Direction is carried by scale, so a negative value is
      // refused.
      if (!std::isfinite(value) || value < 0) return std::unexpected(std::string(k.name()) + " value must be non-negative");
      return b;
    }
    case Tag::Angular: {
      bool arc = false;
      if (n == 1 && m.arc_sweep(x, b.refs[0])) {
        set(FormTag::ArcSweep, 1);
        arc = true;
      } else if (n == 2 && rd.ln(0) && rd.ln(1)) {
        set(FormTag::LinePair, 1);
        const Vec2 u1 = dir(*rd.ln(0)), u2 = dir(*rd.ln(1));
        // Keeps the turning direction as drawn: lines at −30° given a value of 45 aim at −45°.
        b.scale = std::atan2(u1.cross(u2), u1.dot(u2)) < 0 ? -1.0 : 1.0;
      } else {
        return fail("two lines or an arc");
      }
      b.target = value * kPi / 180.0;
      // An arc may span a full turn, two lines only half of one: 200° passes for an arc and is
      // refused for lines.
      if (!std::isfinite(b.target) || std::abs(b.target) > (arc ? kTau : kPi)) {
        return std::unexpected(std::string("angle out of range"));
      }
      return b;
    }
    case Tag::Radius:
    case Tag::Diameter:
      if (n != 1 || !rd.ci(0)) return fail("a circle or arc");
      set(FormTag::CircleSize, 1);
      if (!std::isfinite(value) || !(value > 0)) return std::unexpected(std::string(k.name()) + " value must be positive");
      return b;
  }
  return fail("one reference");
}

// The number appended depends only on rows, not on what could be read, so the rows of later
// constraints keep their place in the solver's vector.
void Built::eval(const Model& m, std::span<const double> x, std::vector<double>& out) const {
  Rows r;
  compute(*this, m, x, r);
  for (std::size_t i = 0; i < rows; ++i) out.push_back(i < r.n ? r.v[i] : 0.0);
}

// For a dimension, target 0 leaves the measured quantity itself as the first residual, up to a
// sign that abs removes. Only that first row counts, and a lock, having none, gives 0.
double Built::measure(const Model& m, std::span<const double> x) const {
  Built probe = *this;
  probe.target = 0;
  Rows r;
  compute(probe, m, x, r);
  if (r.n == 0 || rows == 0) return 0;
  const double v = std::abs(r.v[0]);
  return kind.tag() == Tag::Angular ? v * kDeg : v;
}

// For a circle t is the angle at the centre; for an ellipse it weighs the major and minor axes and
// is not the polar angle. The derivative is not normalised: a circle of radius 2 at t = 0 gives
// the offset (2,0) and the derivative (0,2).
std::optional<std::pair<Vec2, Vec2>> Built::curve_at(std::span<const GeomRef> refs, const Model& m,
                                                     std::span<const double> x, std::size_t which, double t) {
  if (which >= refs.size()) return std::nullopt;
  if (const auto c = m.circle(x, refs[which])) {
    return std::pair{c->center + Vec2{std::cos(t), std::sin(t)} * c->radius,
                     Vec2{-std::sin(t), std::cos(t)} * c->radius};
  }
  if (const auto e = m.ellipse(x, refs[which])) {
    const Vec2 minor = e->major.perp() * e->ratio;
    return std::pair{e->center + e->major * std::cos(t) + minor * std::sin(t),
                     e->major * -std::sin(t) + minor * std::cos(t)};
  }
  return std::nullopt;
}

// Compares 72 samples on one curve with 72 on the other, 5184 pairs, and keeps the nearest. This
// is only a coarse start for the two contact unknowns, which interpret then refines. An unreadable
// curve leaves its list empty, and so the result.
std::optional<std::pair<double, double>> Built::contact_guess(const Model& m, std::span<const double> x) const {
  constexpr std::size_t kSamples = 72;
  constexpr double kStep = 0.08726646259971647;
  std::vector<std::pair<double, Vec2>> a, c;
  for (std::size_t i = 0; i < kSamples; ++i) {
    const double t = kStep * static_cast<double>(i);
    if (const auto p = curve_at(refs, m, x, 0, t)) a.emplace_back(t, p->first);
    if (const auto p = curve_at(refs, m, x, 1, t)) c.emplace_back(t, p->first);
  }
  std::optional<std::pair<double, double>> best;
  double best_d = std::numeric_limits<double>::infinity();
  for (const auto& [ta, pa] : a) {
    for (const auto& [tc, pc] : c) {
      const double d = (pa - pc).length();
      if (std::isfinite(d) && (!best || d < best_d)) {
        best = std::pair{ta, tc};
        best_d = d;
      }
    }
  }
  return best;
}

}  // namespace kavrel::constraints
