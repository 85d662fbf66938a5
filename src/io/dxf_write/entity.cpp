// The entity writer for the common groups and the plain geometric kinds:
// lines, points, circles, arcs, ellipses, polylines, splines, rays and
// construction lines, solids, traces, 3D faces, and the records kept verbatim.
#include "io/dxf_write/entity.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "dxf/codepage.hpp"
#include "io/dxf_write/parts.hpp"
#include "geom/mat.hpp"
#include "geom/spline.hpp"

namespace kavrel::io::dxf_write {

// Gives the extrusion as it may go into the file: a zero vector, or one with a NaN or infinite
// component, becomes +Z. Any other vector comes back unchanged and is not normalised, so its
// length survives.
geom::Vec3 written_extrusion(geom::Vec3 n) noexcept {
  const bool finite = std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z);
  if (!finite || (n.x == 0 && n.y == 0 && n.z == 0)) return {0, 0, 1};
  return n;
}

// The comparison is exact and made after the fallback. A zero or NaN extrusion therefore counts as
// default, while (0, 0, 2) does not, although it points the same way. Both to_ocs and the 210
// group rely on this test, so the coordinates and the written extrusion agree on which system is
// in use.
bool default_extrusion(geom::Vec3 n) noexcept {
  const geom::Vec3 m = written_extrusion(n);
  return m.x == 0 && m.y == 0 && m.z == 1;
}

// The arbitrary-axis matrix is a rotation, so its transpose undoes it.
geom::Vec3 to_ocs(geom::Vec3 n, geom::Vec3 p) noexcept {
  if (default_extrusion(n)) return p;
  const geom::Mat4 m = geom::Mat4::ocs(n);
  return {m.at(0, 0) * p.x + m.at(1, 0) * p.y + m.at(2, 0) * p.z,
          m.at(0, 1) * p.x + m.at(1, 1) * p.y + m.at(2, 1) * p.z,
          m.at(0, 2) * p.x + m.at(1, 2) * p.y + m.at(2, 2) * p.z};
}

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTau = 6.283185307179586;

// Brings an angle into [0, 2π). fmod keeps the sign of its argument, so a negative remainder gets
// one turn added. For a tiny negative such as -1e-20 that sum rounds to exactly 2π, which the last
// test turns into 0. A non-finite angle gives 0.
double norm_angle(double a) noexcept {
  if (!std::isfinite(a)) return 0;
  double r = std::fmod(a, kTau);
  if (r < 0) r += kTau;
  return r < kTau ? r : 0;
}

// Group 210 is left out for the default direction, which readers assume when it is missing. The
// raw vector can be written here because the test has already ruled out zero and non-finite ones.
void extrusion(W& w, const doc::Common& c) {
  if (!default_extrusion(c.extrusion())) w.p(210, c.extrusion());
}

void thickness(W& w, const doc::Common& c) {
  if (c.thickness() != 0) w.f(39, c.thickness());
}

void line(W& w, const doc::Entity& e, const doc::Line& l) {
  w.s(100, "AcDbLine");
  thickness(w, e.common);
  w.p(10, l.a);
  w.p(11, l.b);
  extrusion(w, e.common);
}

void point(W& w, const doc::Entity& e, const doc::Point& p) {
  w.s(100, "AcDbPoint");
  thickness(w, e.common);
  w.p(10, p.p);
  extrusion(w, e.common);
  if (p.angle != 0) w.f(50, degrees(p.angle));
}

// The centre is stored in world coordinates but the format wants it in the object system, hence
// to_ocs; lines and points are written in world coordinates as they stand. A negative radius loses
// its sign and a non-finite one becomes 1. The arc writer calls this first and then adds its own
// subclass.
void circle(W& w, const doc::Entity& e, geom::Vec3 center, double radius) {
  w.s(100, "AcDbCircle");
  thickness(w, e.common);
  w.p(10, to_ocs(e.common.extrusion(), center));
  w.f(40, std::isfinite(radius) ? std::abs(radius) : 1.0);
  extrusion(w, e.common);
}

void arc(W& w, const doc::Entity& e, const doc::Arc& a) {
  circle(w, e, a.center, a.radius);
  w.s(100, "AcDbArc");
  double s = a.start;
  double t = a.end;
  // A mirrored object system runs angles the other way round.
  if (e.common.extrusion().z < 0) {
    // Seen from the mirrored side, angle a becomes π - a, and start and end swap so that the arc
    // still runs counterclockwise over the same piece. An arc from 0 to 90 degrees goes out as 90
    // to 180.
    s = norm_angle(kPi - a.end);
    t = norm_angle(kPi - a.start);
  }
  w.f(50, degrees(s));
  w.f(51, degrees(t));
}

void ellipse(W& w, const doc::Entity& e, const doc::Ellipse& el) {
  w.s(100, "AcDbEllipse");
  w.p(10, el.center);
  // A zero major axis or a ratio out of (0, 1] is refused by other readers.
  geom::Vec3 major = el.major;
  // The negated comparison also catches a NaN length, which a plain "== 0" would let through.
  if (!(std::hypot(major.x, major.y, major.z) > 0)) major = {1, 0, 0};
  w.p(11, major);
  extrusion(w, e.common);
  // A finite ratio is clamped to [1e-6, 1]: 0 or a negative one gives 1e-6 and 2.5 gives 1. A
  // non-finite ratio falls back to 1, a circle.
  const double ratio = std::isfinite(el.ratio) ? (el.ratio < 1e-6 ? 1e-6 : (el.ratio > 1 ? 1.0 : el.ratio)) : 1.0;
  w.f(40, ratio);
  double s = el.start;
  double t = el.end;
  if (e.common.extrusion().z < 0 && std::isfinite(t - s)) {
    // A full ellipse has a span of 0 or about 2π after normalising and keeps its parameters, since
    // swapping them would only move the seam. A partial one is negated and swapped: 1 to 2 becomes
    // about 4.283 to 5.283. These are parameters in radians, so they are written without the
    // conversion to degrees that arcs need.
    const double span = norm_angle(t - s);
    if (span > 1e-9 && std::abs(span - kTau) > 1e-9) {
      s = norm_angle(-el.end);
      t = norm_angle(-el.start);
    }
  }
  w.f(41, s);
  w.f(42, t);
}

void lwpolyline(W& w, const doc::Entity& e, const doc::LwPolyline& pl) {
  w.s(100, "AcDbPolyline");
  w.i(90, static_cast<std::int64_t>(pl.vertices.size()));
  w.i(70, (pl.closed ? 1 : 0) | (pl.plinegen ? 128 : 0));
  if (pl.const_width > 0) w.f(43, pl.const_width);
  if (pl.elevation != 0) w.f(38, pl.elevation);
  thickness(w, e.common);
  const bool mirror = e.common.extrusion().z < 0;
  // Once one vertex has a width every vertex carries its two: other
  // programs' files do, and some readers refuse a polyline otherwise.
  const bool widths = std::ranges::any_of(
      pl.vertices, [](const geom::PolyVertex& v) { return v.start_width != 0 || v.end_width != 0; });
  for (const geom::PolyVertex& v : pl.vertices) {
    // With the extrusion pointing down, the object system's x axis runs the other way, so x
    // changes sign. That reverses the turning direction, so the bulge must change sign with it:
    // (3, 1) with bulge 1 goes out as (-3, 1) with bulge -1.
    w.p2(10, mirror ? -v.p.x : v.p.x, v.p.y);
    if (widths) {
      w.f(40, v.start_width);
      w.f(41, v.end_width);
    }
    const double b = mirror ? -v.bulge : v.bulge;
    if (b != 0) w.f(42, b);
  }
  extrusion(w, e.common);
}

void polyline3d(W& w, const doc::Entity& e, const doc::Polyline3d& pl, std::string_view owner, bool paper) {
  w.s(100, "AcDb3dPolyline");
  // Group 66 announces that vertex records follow, the point in group 10 is only a placeholder,
  // and bit 8 of group 70 marks the polyline as 3D.
  w.i(66, 1);
  w.p(10, {0, 0, 0});
  w.i(70, 8 | (pl.closed ? 1 : 0));
  // Vertices and the closing record are records of their own with handles
  // from the writer's counter; the polyline is their owner.
  doc::Entity part;
  part.common = e.common;
  const std::string me = e.handle.hex();
  // Vertex handles are recorded only for polylines listed in vertices_named, in the order of the
  // points. The list is cleared first so that handles from an earlier write of the same polyline
  // don't stay in front of the new ones.
  std::vector<std::string>* named =
      w.vertices_named.contains(e.handle.value) ? &w.vertex_handles[e.handle.value] : nullptr;
  if (named) named->clear();
  for (const geom::Vec3& p : pl.points) {
    w.s(0, "VERTEX");
    const std::string h = w.take();
    w.s(5, h);
    if (named) named->push_back(h);
    w.s(330, me);
    w.s(100, "AcDbEntity");
    if (paper) w.i(67, 1);
    w.s(8, e.common.layer.empty() ? std::string("0") : e.common.layer);
    w.s(100, "AcDbVertex");
    w.s(100, "AcDb3dPolylineVertex");
    w.p(10, p);
    w.i(70, 32);
  }
  // SEQEND closes the vertex run and is needed even when there are no points, because group 66 has
  // promised a sequence.
  w.s(0, "SEQEND");
  w.s(5, w.take());
  w.s(330, me);
  w.s(100, "AcDbEntity");
  if (paper) w.i(67, 1);
  w.s(8, e.common.layer.empty() ? std::string("0") : e.common.layer);
  (void)owner;
}

// A spline other readers accept: the stored one when it is valid, else the
// curve rebuilt from its fit points or its control points; nothing when
// neither gives a curve.
std::optional<geom::Spline> sound_spline(const geom::Spline& s) {
  if (s.is_valid()) return s;
  if (s.fit.size() >= 2) {
    auto fitted = geom::Spline::fit_with(s.fit, s.closed, s.fit_opts.sanitized());
    if (fitted.is_valid()) return fitted;
  }
  if (s.control.size() >= 2) {
    // The degree is forced into 1 to count - 1, as a curve needs more control points than its
    // degree: with 3 points, degree 5 becomes 2 and degree 0 becomes 1. Only the points and this
    // degree are passed on, not the stored knots or weights.
    const std::uint64_t deg = s.degree < 1 ? 1 : (s.degree >= s.control.size() ? s.control.size() - 1 : s.degree);
    auto rebuilt = geom::Spline::from_control(s.control, deg);
    if (rebuilt.is_valid()) return rebuilt;
  }
  return std::nullopt;
}

void spline(W& w, const doc::Entity& e, const geom::Spline& s) {
  w.s(100, "AcDbSpline");
  extrusion(w, e.common);
  const bool rational = !s.weights.empty();
  // Bit 8 means planar, 4 rational, 1 closed and 2 periodic.
  int flags = 8 | (rational ? 4 : 0);
  if (s.closed) {
    flags |= 1;
    const std::size_t deg = static_cast<std::size_t>(s.degree);
    // A closed spline counts as periodic when its first knot is not repeated up to index degree.
    // For degree 3, knots starting 0, 0, 0, 0 are clamped and get only the closed bit, while 0, 1,
    // 2, 3 also set the periodic one. The size test keeps the index within the knot list.
    if (!s.knots.empty() && (deg >= s.knots.size() || s.knots[0] != s.knots[deg])) flags |= 2;
  }
  w.i(70, flags);
  w.i(71, static_cast<std::int64_t>(s.degree));
  w.i(72, static_cast<std::int64_t>(s.knots.size()));
  w.i(73, static_cast<std::int64_t>(s.control.size()));
  w.i(74, static_cast<std::int64_t>(s.fit.size()));
  w.f(42, 1e-10);
  w.f(43, 1e-10);
  if (!s.fit.empty()) {
    w.f(44, s.fit_opts.tolerance);
    if (s.fit_opts.start_tangent) w.p(12, {s.fit_opts.start_tangent->x, s.fit_opts.start_tangent->y, 0});
    if (s.fit_opts.end_tangent) w.p(13, {s.fit_opts.end_tangent->x, s.fit_opts.end_tangent->y, 0});
  }
  for (const double k : s.knots) w.f(40, k);
  // A weight must directly follow its own control point; the bound covers a weight list shorter
  // than the point list.
  for (std::size_t i = 0; i < s.control.size(); ++i) {
    w.p(10, {s.control[i].x, s.control[i].y, 0});
    if (i < s.weights.size()) w.f(41, s.weights[i]);
  }
  for (const geom::Vec2& p : s.fit) w.p(11, {p.x, p.y, 0});
}

// Writes the four corners under groups 10 to 13. Solids and traces pass ocs as true because their
// corners belong to the object system; 3D faces pass false and stay in world coordinates.
void corners(W& w, const doc::Entity& e, const std::array<geom::Vec3, 4>& c, bool ocs) {
  for (int i = 0; i < 4; ++i) {
    const geom::Vec3 p = ocs ? to_ocs(e.common.extrusion(), c[static_cast<std::size_t>(i)]) : c[static_cast<std::size_t>(i)];
    w.p(10 + i, p);
  }
}

}  // namespace

// Degrees that the reader turns back into exactly `rad`: the plain product
// can miss by one unit in the last place, which would change the drawing on
// every save.
double degrees(double rad) noexcept {
  constexpr double kDegToRad = 0.017453292519943295;
  const double d = rad * kRadToDeg;
  if (!std::isfinite(d) || d * kDegToRad == rad) return d;
  double up = d;
  double down = d;
  // Steps outwards one representable value at a time on both sides, so the match closest to the
  // plain product wins. After four steps each way without a match the plain product is used.
  for (int i = 0; i < 4; ++i) {
    up = std::nextafter(up, std::numeric_limits<double>::infinity());
    down = std::nextafter(down, -std::numeric_limits<double>::infinity());
    if (up * kDegToRad == rad) return up;
    if (down * kDegToRad == rad) return down;
  }
  return d;
}

// Without a parent, properties that are ByLayer are simply left out. With one, ByLayer is written
// out wherever the parent has something else, so the difference shows in the file: linetype
// "ByLayer", colour 256, lineweight -1.
void layer_and_props(W& w, const doc::Common& c, const doc::Common* parent) {
  w.s(8, c.layer.empty() ? std::string("0") : c.layer);
  const bool bylayer_lt = c.linetype.empty() || ascii_iequals(c.linetype, "ByLayer");
  if (!bylayer_lt || (parent && !parent->linetype.empty() && !ascii_iequals(parent->linetype, "ByLayer"))) {
    w.s(6, c.linetype.empty() ? std::string("ByLayer") : c.linetype);
  }
  if (c.color.kind() != doc::Color::Kind::ByLayer) {
    // A true colour writes both groups: the index for readers that know only 62, and the exact
    // value packed as 0xRRGGBB in 420. For example, (255, 128, 0) gives 16744448.
    w.i(62, c.color.to_aci());
    if (c.color.kind() == doc::Color::Kind::True) {
      const auto rgb = c.color.rgb();
      w.i(420, (std::int64_t{rgb.r} << 16) | (std::int64_t{rgb.g} << 8) | std::int64_t{rgb.b});
    }
  } else if (parent && parent->color.kind() != doc::Color::Kind::ByLayer) {
    w.i(62, 256);
  }
  switch (c.lineweight.kind()) {
    case doc::Lineweight::Kind::ByLayer:
      if (parent && parent->lineweight.kind() != doc::Lineweight::Kind::ByLayer) w.i(370, -1);
      break;
    case doc::Lineweight::Kind::ByBlock:
      w.i(370, -2);
      break;
    case doc::Lineweight::Kind::Default:
      w.i(370, -3);
      break;
    case doc::Lineweight::Kind::Mm100:
      // Widths are in hundredths of a millimetre and 211 is the largest the format knows, so 250
      // is written as 211.
      w.i(370, c.lineweight.width() > 211 ? 211 : c.lineweight.width());
      break;
  }
}

// Starts the record with group 0 and writes what all kinds share. It has to run before the kind's
// own subclass marker, since groups after that marker belong to the subclass.
void common(W& w, std::string_view type, const doc::Entity& e, std::string_view owner, bool paper) {
  const doc::Common& c = e.common;
  w.s(0, std::string(type));
  w.s(5, e.handle.hex());
  w.s(330, std::string(owner));
  w.s(100, "AcDbEntity");
  if (paper) w.i(67, 1);
  layer_and_props(w, c, nullptr);
  // A scale within rounding of 1 is no scale (a NaN one compares false).
  if (std::abs(c.ltscale - 1) > 1e-12) w.f(48, c.ltscale);
  if (!c.visible) w.i(60, 1);
  switch (c.transparency.kind()) {
    case doc::Transparency::Kind::ByLayer:
      break;
    case doc::Transparency::Kind::ByBlock:
      w.i(440, 0x01000000);
      break;
    case doc::Transparency::Kind::Percent: {
      const int p = c.transparency.value() > 90 ? 90 : c.transparency.value();
      // Rounded down, as for layers: 95 % (capped at 90) is 25, not 26.
      const int alpha = (100 - p) * 255 / 100;
      w.i(440, 0x02000000 | alpha);
      break;
    }
  }
  if (!w.plot_styles.empty() && c.plot_style() != "ByLayer") {
    // The lookup uses the trimmed, upper-case name, so the keys of plot_styles must be in upper
    // case. A style without an entry writes no 390 group.
    const auto it = w.plot_styles.find(ascii_uppercase(trim_white_space(c.plot_style())));
    if (it != w.plot_styles.end()) w.s(390, it->second);
  }
}

// Protects literal text that a reader would otherwise decode as an escape. Only the backslash that
// starts such a sequence is replaced, by its own escape, so a literal \U+00E9 goes out as
// \U+005CU+00E9 and reads back as typed. Other backslashes are copied unchanged.
std::string guarded(std::string_view text) {
  if (!dxf::has_escape_introducer(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && (dxf::escape_at(text, i) || dxf::mif_escape_at(text, i))) {
      out += "\\U+005C";
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The switch has no default, so compilers can warn when a new kind is not listed. True does not
// promise a record: Unknown is listed here, yet the entity writer returns false for it.
bool writes_kind(doc::KindId id) noexcept {
  switch (id) {
    case doc::KindId::Line:
    case doc::KindId::Point:
    case doc::KindId::Circle:
    case doc::KindId::Arc:
    case doc::KindId::Ellipse:
    case doc::KindId::LwPolyline:
    case doc::KindId::Polyline3d:
    case doc::KindId::Spline:
    case doc::KindId::Ray:
    case doc::KindId::XLine:
    case doc::KindId::Solid:
    case doc::KindId::Trace:
    case doc::KindId::Face3d:
    case doc::KindId::Text:
    case doc::KindId::MText:
    case doc::KindId::AttDef:
    case doc::KindId::Insert:
    case doc::KindId::Tolerance:
    case doc::KindId::Leader:
    case doc::KindId::Hatch:
    case doc::KindId::Dimension:
    case doc::KindId::Helix:
    case doc::KindId::Wipeout:
    case doc::KindId::Viewport:
    case doc::KindId::Unknown:
    case doc::KindId::MLine:
    case doc::KindId::Region:
    case doc::KindId::Image:
    case doc::KindId::Table:
    case doc::KindId::MLeader:
      return true;
  }
  return false;
}

// Judges by kind alone. A spline that yields no curve still passes here and is then refused by the
// entity writer, so only that function's result tells whether something was written.
bool writes(const doc::Entity& e) noexcept {
  if (!writes_kind(e.kind.id())) return false;
  return true;
}

bool entity(W& w, const doc::Entity& e, std::string_view owner, bool paper, const Ctx& ctx) {
  const doc::EntityKind& k = e.kind;
  if (!writes_kind(k.id())) return false;
  // Entities of unknown type are placed by the kept-record write-back,
  // which runs over the finished list.
  if (k.get_if<doc::Unknown>()) return false;
  if (const auto* s = k.get_if<geom::Spline>()) {
    // The curve is settled before the common groups go out, because a record already begun could
    // not be taken back. A refused spline thus leaves no output.
    const auto sound = sound_spline(*s);
    if (!sound) return false;
    common(w, "SPLINE", e, owner, paper);
    spline(w, e, *sound);
    return true;
  }
  if (const auto* l = k.get_if<doc::Line>()) {
    common(w, "LINE", e, owner, paper);
    line(w, e, *l);
  } else if (const auto* p = k.get_if<doc::Point>()) {
    common(w, "POINT", e, owner, paper);
    point(w, e, *p);
  } else if (const auto* c = k.get_if<doc::Circle>()) {
    common(w, "CIRCLE", e, owner, paper);
    circle(w, e, c->center, c->radius);
  } else if (const auto* a = k.get_if<doc::Arc>()) {
    common(w, "ARC", e, owner, paper);
    arc(w, e, *a);
  } else if (const auto* el = k.get_if<doc::Ellipse>()) {
    common(w, "ELLIPSE", e, owner, paper);
    ellipse(w, e, *el);
  } else if (const auto* pl = k.get_if<doc::LwPolyline>()) {
    common(w, "LWPOLYLINE", e, owner, paper);
    lwpolyline(w, e, *pl);
  } else if (const auto* p3 = k.get_if<doc::Polyline3d>()) {
    common(w, "POLYLINE", e, owner, paper);
    polyline3d(w, e, *p3, owner, paper);
  } else if (const auto* r = k.get_if<doc::Ray>()) {
    common(w, "RAY", e, owner, paper);
    w.s(100, "AcDbRay");
    w.p(10, r->base);
    w.p(11, r->dir);
  } else if (const auto* x = k.get_if<doc::XLine>()) {
    common(w, "XLINE", e, owner, paper);
    w.s(100, "AcDbXline");
    w.p(10, x->base);
    w.p(11, x->dir);
  } else if (const auto* so = k.get_if<doc::Solid>()) {
    // SOLID and TRACE differ only in the record name; both use the AcDbTrace subclass.
    common(w, "SOLID", e, owner, paper);
    w.s(100, "AcDbTrace");
    corners(w, e, so->corners, true);
    thickness(w, e.common);
    extrusion(w, e.common);
  } else if (const auto* tr = k.get_if<doc::Trace>()) {
    common(w, "TRACE", e, owner, paper);
    w.s(100, "AcDbTrace");
    corners(w, e, tr->corners, true);
    thickness(w, e.common);
    extrusion(w, e.common);
  } else if (const auto* f = k.get_if<doc::Face3d>()) {
    common(w, "3DFACE", e, owner, paper);
    w.s(100, "AcDbFace");
    corners(w, e, f->corners, false);
    // One bit for each of the four edges; the mask drops anything above them.
    w.i(70, f->hidden_edges & 15);
  } else if (const auto* t = k.get_if<doc::Text>()) {
    // From here on the writers receive the owner and paper flag themselves, and the common groups
    // are not written in this function.
    text(w, e, *t, owner, paper);
  } else if (const auto* m = k.get_if<doc::MText>()) {
    mtext(w, e, *m, owner, paper, ctx);
  } else if (const auto* ad = k.get_if<doc::Attrib>()) {
    attdef(w, e, *ad, owner, paper);
  } else if (const auto* ins = k.get_if<doc::Insert>()) {
    insert(w, e, *ins, owner, paper, ctx);
  } else if (const auto* tol = k.get_if<doc::Tolerance>()) {
    tolerance(w, e, *tol, owner, paper);
  } else if (const auto* ld = k.get_if<doc::Leader>()) {
    leader(w, e, *ld, owner, paper, ctx);
  } else if (const auto* h = k.get_if<doc::Hatch>()) {
    hatch(w, e, *h, owner, paper, ctx);
  } else if (const auto* dm = k.get_if<doc::Dimension>()) {
    dimension(w, e, *dm, owner, paper, ctx);
  } else if (const auto* hx = k.get_if<doc::Helix>()) {
    helix(w, e, *hx, owner, paper);
  } else if (const auto* wo = k.get_if<doc::Wipeout>()) {
    wipeout(w, e, *wo, owner, paper);
  } else if (const auto* vp = k.get_if<doc::Viewport>()) {
    viewport(w, e, *vp, owner, paper, ctx);
  } else if (const auto* mo = k.get_if<doc::MLeader>()) {
    mleader(w, e, *mo, owner, paper, ctx);
  } else if (const auto* tb = k.get_if<doc::Table>()) {
    // Tables and images decide for themselves whether they succeed, so their result is passed on
    // instead of the true below.
    return table(w, e, *tb, owner, paper, ctx);
  } else if (const auto* im = k.get_if<doc::Image>()) {
    return image(w, e, *im, owner, paper, ctx);
  } else if (const auto* ml = k.get_if<doc::MLine>()) {
    mline(w, e, *ml, owner, paper, ctx);
  } else if (const auto* rg = k.get_if<doc::Region>()) {
    region(w, e, *rg, owner, paper);
  } else {
    return false;
  }
  return true;
}

}  // namespace kavrel::io::dxf_write
