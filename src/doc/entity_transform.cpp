// EntityKind::transform: one plane affine map applied to the kind-specific
// data. Only x and y of stored points change; common properties are never
// touched. Every stored angle comes out through norm_angle.
#include <cmath>

#include "doc/dimension.hpp"
#include "doc/entity.hpp"
#include "doc/hatch.hpp"
#include "doc/mline.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "geom/spline.hpp"

namespace kavrel::doc {

namespace {

using geom::kTau;
using geom::Mat3;
using geom::norm_angle;

// Applies one matrix to the payload that std::visit passes in. The constructor derives what the
// overloads share: the length factor s_, the mirror flag and the turn theta_. Positions go through
// map, directions and offsets through linear or apply_vec, which leave out the translation, and
// lengths are multiplied by s_. A matrix stretching x by 4 and leaving y has determinant 4, so s_
// is 2 and a circle of radius 3 becomes one of radius 6.
class Transformer {
 public:
  explicit Transformer(const Mat3& m)
      : m_(m),
        s_(std::sqrt(std::fabs(m.det()))),
        mirror_(m.det() < 0),
        theta_(norm_angle(std::atan2(m.b, m.a))) {}

  // Unwraps a boxed payload and calls the overload for its type; an empty box is left alone.
  template <class T>
  void operator()(Box<T>& boxed) {
    if (boxed.get() != nullptr) (*this)(*boxed);
  }

  void operator()(Line& l) {
    map(l.a);
    map(l.b);
  }
  void operator()(Point& p) { map(p.p); }
  void operator()(Circle& c) {
    map(c.center);
    c.radius *= s_;
  }

  // The end points are mapped before the centre and radius change, then their angles are read from
  // the new centre. A mirror reverses the sense of travel, so the ends swap: 0 to 90 degrees about
  // the origin, with x negated, gives points at 180 and 90 and is stored as 90 to 180.
  void operator()(Arc& a) {
    const Vec2 c = a.center.xy();
    const Vec2 p0 = m_.apply(c + Vec2::polar(a.start) * a.radius);
    const Vec2 p1 = m_.apply(c + Vec2::polar(a.end) * a.radius);
    map(a.center);
    a.radius *= s_;
    const Vec2 nc = a.center.xy();
    const double s = norm_angle((p0 - nc).angle());
    const double e = norm_angle((p1 - nc).angle());
    a.start = mirror_ ? e : s;
    a.end = mirror_ ? s : e;
  }

  void operator()(Ellipse& el) {
    const Vec2 old_center = el.center.xy();
    const Vec2 old_major = el.major.xy();
    // Captures copies of the old centre and axis but reads the ratio from the entity, which this
    // overload leaves unchanged.
    const auto old_point = [&](double t) {
      return old_center + old_major * std::cos(t) + old_major.perp() * (el.ratio * std::sin(t));
    };
    const Vec2 p_start = m_.apply(old_point(el.start));
    const Vec2 p_end = m_.apply(old_point(el.end));
    map(el.center);
    el.major = linear(el.major);
    double w = el.end - el.start;
    if (!std::isfinite(w)) return;
    w = std::fmod(w, kTau);
    if (w < 0) w += kTau;
    // A full ellipse keeps its parameters. Its two ends are the same point, so recomputing them
    // would leave the sweep to rounding. The first test also catches a tiny negative sweep that
    // rounds up to a whole turn above.
    if (w >= kTau || w <= geom::kLenTol || std::fabs(w - kTau) <= geom::kLenTol) return;  // a full ellipse
    const geom::Ellipse mapped{el.center.xy(), el.major.xy(), el.ratio, 0, kTau};
    const double s = mapped.param_of(p_start);
    const double e = mapped.param_of(p_end);
    el.start = mirror_ ? e : s;
    el.end = mirror_ ? s : e;
  }

  void operator()(LwPolyline& pl) {
    for (auto& v : pl.vertices) {
      v.p = m_.apply(v.p);
      v.start_width *= s_;
      v.end_width *= s_;
      // The sign of a bulge is its turning direction, which a mirror reverses; its size is a ratio
      // and needs no scaling.
      if (mirror_) v.bulge = -v.bulge;
    }
    pl.const_width *= s_;
  }

  void operator()(Polyline3d& pl) {
    for (auto& p : pl.points) map(p);
  }

  void operator()(Spline& sp) { sp.transform(m_); }

  void operator()(Helix& h) {
    // The start point in the general form, so non-finite fields spread as
    // they would anywhere else along the helix.
    const double turn = h.ccw ? kTau * h.turns : -(kTau * h.turns);
    // Multiplying by 0.0 is deliberate: a finite turn adds nothing, while an infinite or NaN one
    // makes the angle NaN.
    const double angle = h.start_angle + turn * 0.0;
    const double radius = h.base_radius + (h.top_radius - h.base_radius) * 0.0;
    const Vec2 start = m_.apply(h.center.xy() + Vec2::polar(angle) * radius);
    map(h.center);
    h.base_radius *= s_;
    h.top_radius *= s_;
    h.height *= s_;
    h.start_angle = norm_angle((start - h.center.xy()).angle());
    if (mirror_) h.ccw = !h.ccw;
  }

  void operator()(RayLine& r) {
    map(r.base);
    const Vec2 d = m_.apply_vec(r.dir.xy()).unit();
    r.dir = Vec3{d.x, d.y, 0};
  }

  // Texts keep reading left to right under a mirror.
  void operator()(Text& t) {
    map(t.insert);
    if (t.align_pt) map(*t.align_pt);
    t.height *= s_;
    t.rotation = mirror_ ? norm_angle(t.rotation) : norm_angle(theta_ + t.rotation);
  }
  // A standalone attribute follows the Text rule, unlike those held by an Insert, which are
  // handled there.
  void operator()(Attrib& a) { (*this)(a.text); }

  void operator()(MText& t) {
    map(t.insert);
    t.height *= s_;
    t.width *= s_;
    if (t.columns) {
      t.columns->gutter *= s_;
      t.columns->height *= s_;
      for (double& h : t.columns->heights) h *= s_;
    }
    t.rotation = norm_angle(theta_ + t.rotation);
  }

  void operator()(Insert& ins) {
    map(ins.insert);
    ins.scale = ins.scale * s_;
    const double k = norm_angle(theta_ + ins.rotation);
    // A mirrored reference is a turn plus a flip of its own y axis. Negating x gives theta_ 180
    // degrees, so a rotation of 30 makes k 210 and the result 360 - 210 = 150.
    if (mirror_) {
      ins.scale.y = -ins.scale.y;
      ins.rotation = norm_angle(2 * theta_ - k);
    } else {
      ins.rotation = k;
    }
    // Attributes have no mirror rule: they turn with the reference.
    for (Attrib& a : ins.attribs) {
      map(a.text.insert);
      if (a.text.align_pt) map(*a.text.align_pt);
      a.text.height *= s_;
      a.text.rotation = norm_angle(theta_ + a.text.rotation);
    }
    ins.col_spacing *= s_;
    ins.row_spacing *= s_;
  }

  void operator()(Dimension& d) {
    for (Vec3* p : {&d.defpt, &d.text_mid, &d.p13, &d.p14, &d.p15, &d.p16}) map(*p);
    // A mirror reflects the measuring direction as it reflects every other
    // angle; adding θ would measure along the wrong line.
    if (auto* lin = std::get_if<DimKind::Linear>(&d.kind.v)) lin->rotation = reflect_or_turn(lin->rotation);
    if (d.marks.oblique) d.marks.oblique = reflect_or_turn(*d.marks.oblique);
    if (d.marks.jog_line) map(*d.marks.jog_line);
    if (d.marks.jogged) {
      map(d.marks.jogged->center);
      map(d.marks.jogged->jog);
    }
    for (DimBreak& b : d.marks.breaks) {
      map(b.at);
      b.size *= s_;
    }
    // The named block still holds the picture at its old coordinates, and dimension_box would
    // merge that into the extents.
    d.block.reset();
  }

  void operator()(MLine& ml) {
    for (MLineVertex& v : ml.vertices) {
      map(v.p);
      for (MLineCut& c : v.cuts) {
        c.start *= s_;
        c.end *= s_;
      }
    }
    // The sign of the scale carries the mirror, so mirroring twice restores it.
    ml.scale *= mirror_ ? -s_ : s_;
  }

  void operator()(Leader& l) {
    for (Vec3& p : l.vertices) map(p);
    if (!l.link) return;
    LeaderLink& k = l.link.value();
    k.text_height *= s_;
    k.text_width *= s_;
    // These are offsets, not positions, so the translation must not be added to them.
    for (std::optional<Vec3>* v : {&k.horizontal, &k.block_offset, &k.annotation_offset}) {
      if (*v) **v = linear(**v);
    }
  }

  void operator()(MLeader& ml) {
    for (auto& leader : ml.leaders) {
      for (Vec3& p : leader) map(p);
    }
    map(ml.landing);
    if (ml.text) {
      map(ml.text->insert);
      ml.text->height *= s_;
    }
    if (ml.block) (*this)(*ml.block);
  }

  void operator()(Hatch& h) {
    loops(h.loops);
    h.scale *= s_;
    h.angle = norm_angle(theta_ + h.angle);
    h.origin = m_.apply(h.origin);
  }

  void operator()(Solid& s) {
    for (Vec3& p : s.corners) map(p);
  }
  void operator()(Face3d& f) {
    for (Vec3& p : f.corners) map(p);
  }
  void operator()(Region& r) { loops(r.loops); }

  void operator()(Viewport& v) {
    map(v.center);
    v.width *= s_;
    v.height *= s_;
  }

  void operator()(Image& im) {
    map(im.insert);
    // The pixel size stays as it is: image_box multiplies u and v by it, so these two vectors
    // carry the scale and turn.
    im.u = linear(im.u);
    im.v = linear(im.v);
  }

  void operator()(Wipeout& w) {
    for (Vec2& p : w.boundary) p = m_.apply(p);
  }

  void operator()(Table& t) {
    map(t.insert);
    for (double& w : t.col_widths) w *= s_;
    for (double& h : t.row_heights) h *= s_;
    t.text_height *= s_;
    for (auto& row : t.cells) {
      for (TableCell& c : row) {
        if (c.text_height) *c.text_height *= s_;
      }
    }
    if (t.breaks) {
      t.breaks->height *= s_;
      t.breaks->spacing *= s_;
      for (double& h : t.breaks->heights) h *= s_;
      // Break offsets are displacements, so moving the table must not change them.
      for (Vec2& o : t.breaks->offsets) o = m_.apply_vec(o);
    }
  }

  // A frame keeps reading left to right under a mirror.
  void operator()(Tolerance& t) {
    map(t.insert);
    const Vec2 d = t.dir.xy();
    // A direction that is not finite or is shorter than 1e-12 counts as angle 0, as in
    // tolerance_box; a zero direction turned by 90 degrees therefore comes out as (0, 1).
    const double alpha = d.is_finite() && d.length() > 1e-12 ? norm_angle(d.angle()) : 0.0;
    const double a = mirror_ ? norm_angle(alpha) : norm_angle(theta_ + alpha);
    t.dir = Vec3{std::cos(a), std::sin(a), 0};
  }

  void operator()(Unknown&) {}

 private:
  // Keeps z, while linear below sets it to 0.
  void map(Vec3& p) const noexcept {
    const Vec2 q = m_.apply(p.xy());
    p.x = q.x;
    p.y = q.y;
  }
  Vec3 linear(const Vec3& v) const noexcept {
    const Vec2 q = m_.apply_vec(v.xy());
    return {q.x, q.y, 0};
  }
  // Under a mirror a direction's angle is subtracted from theta_: with x negated, 30 degrees
  // becomes 180 - 30 = 150.
  double reflect_or_turn(double angle) const noexcept {
    return mirror_ ? norm_angle(theta_ - angle) : norm_angle(theta_ + angle);
  }
  void loops(std::vector<HatchLoop>& list) const {
    for (HatchLoop& loop : list) {
      for (auto& v : loop.vertices) {
        v.p = m_.apply(v.p);
        if (mirror_) v.bulge = -v.bulge;
      }
    }
  }

  Mat3 m_;
  double s_;
  bool mirror_;
  double theta_;
};

}  // namespace

void EntityKind::transform(const geom::Mat3& m) { std::visit(Transformer(m), variant()); }

}  // namespace kavrel::doc
