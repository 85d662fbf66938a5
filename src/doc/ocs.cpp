// What each kind stores under a leaning extrusion decides the map: the reader
// brings mirrored (-Z) objects to world coordinates by negating x (polylines,
// hatches) or by moving the anchor to world coordinates (circles, arcs, text),
// and keeps everything else in the object's own plane.
#include "doc/ocs.hpp"

#include <cmath>
#include <numbers>

#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"

namespace kavrel::doc::ocs {
namespace {

using geom::Mat3;
using geom::Vec2;
using geom::Vec3;

struct Plane {
  Mat3 linear;  // object x, y to world x, y (no translation)
  Vec2 normal;  // world x, y of the unit normal: where the elevation moves to
};

Plane plane_of(Vec3 n) {
  const geom::Mat4 m = geom::Mat4::ocs(n);
  return {Mat3{m.at(0, 0), m.at(1, 0), m.at(0, 1), m.at(1, 1), 0, 0}, Vec2{m.at(0, 2), m.at(1, 2)}};
}

// The reader's mirroring of -Z objects: x negated.
Mat3 unmirror(Vec3 n) { return n.z < 0 ? Mat3{-1, 0, 0, 1, 0, 0} : Mat3::identity(); }

// Object coordinates at elevation z (already mirrored by the reader when the
// extrusion points down) to world.
Mat3 from_object(const Plane& p, Vec3 n, double z) {
  Mat3 m = p.linear.then_before(unmirror(n));
  m.tx = p.normal.x * z;
  m.ty = p.normal.y * z;
  return m;
}

// A shape drawn flat about a world anchor, tilted about it.
Mat3 about(Vec2 anchor, const Mat3& linear) {
  return Mat3::translate(anchor).then_before(linear).then_before(Mat3::translate(-anchor.x, -anchor.y));
}

// An ellipse keeps its world centre and major axis; its minor axis follows
// the extrusion (reversed with the reader's parameter swap under -Z).
std::optional<Mat3> ellipse_map(const doc::Ellipse& e, Vec3 n) {
  const Vec2 major = e.major.xy();
  const double len = n.length();
  if (!(major.length() > 1e-12) || !(len > 1e-300)) return std::nullopt;
  const Vec3 u{n.x / len, n.y / len, n.z / len};
  const Vec3 w = u.cross(e.major);
  const double sign = n.z < 0 ? -1.0 : 1.0;
  const Vec2 minor{sign * w.x, sign * w.y};
  // Flat drawing: major, perp(major); wanted: major, minor.
  const Mat3 flat{major.x, major.y, -major.y, major.x, 0, 0};
  const auto inv = flat.inverse();
  if (!inv) return std::nullopt;
  const Mat3 want{major.x, major.y, minor.x, minor.y, 0, 0};
  return about(e.center.xy(), want.then_before(*inv));
}

// MTEXT keeps a world insertion point and stores the angle of its text
// direction as seen from above; the direction itself lies in the plane, so
// it is rebuilt from that angle (text leaning down is drawn as written, see
// as_written).
std::optional<Mat3> mtext_map(const doc::MText& m, Vec3 n) {
  const double len = n.length();
  if (!(len > 1e-300) || !(std::abs(n.z) > 1e-9 * len)) return std::nullopt;
  const Vec3 u{n.x / len, n.y / len, n.z / len};
  const double angle = n.z < 0 ? m.rotation - std::numbers::pi : m.rotation;
  const Vec2 d{std::cos(angle), std::sin(angle)};
  const Vec3 x = mtext_direction(m.rotation, n);
  const Vec3 y = u.cross(x);
  const Mat3 flat{d.x, d.y, -d.y, d.x, 0, 0};
  const auto inv = flat.inverse();
  if (!inv) return std::nullopt;
  const Mat3 want{x.x, x.y, y.x, y.y, 0, 0};
  return about(m.insert.xy(), want.then_before(*inv));
}

bool leaning(Vec3 n) { return !(std::abs(n.x) < 1e-12 && std::abs(n.y) < 1e-12); }

bool near_down(Vec3 n) { return n.z < 0 && std::hypot(n.x, n.y) <= 0.001 * std::abs(n.z); }

}  // namespace

std::optional<doc::MText> as_written(const doc::MText& m, Vec3 extrusion) {
  if (!(extrusion.z < 0) || !leaning(extrusion)) return std::nullopt;
  doc::MText out = m;
  out.rotation = m.rotation - std::numbers::pi;
  const int col = (m.attach - 1) % 3;
  if (col == 0) out.attach = static_cast<std::uint8_t>(m.attach + 2);
  if (col == 2) out.attach = static_cast<std::uint8_t>(m.attach - 2);
  return out;
}

Vec3 mtext_direction(double rotation, Vec3 extrusion) {
  const double angle = extrusion.z < 0 ? rotation - std::numbers::pi : rotation;
  const Vec3 d{std::cos(angle), std::sin(angle), 0};
  const double len = extrusion.length();
  if (!(len > 1e-300) || !std::isfinite(len)) return d;
  const Vec3 u{extrusion.x / len, extrusion.y / len, extrusion.z / len};
  // The one direction of the plane whose plan has the stored angle: the
  // plan kept, the height made to lie in the plane.
  if (std::abs(u.z) > 1e-9) return Vec3{d.x, d.y, -(d.x * u.x + d.y * u.y) / u.z}.unit();
  const Vec3 in_plane{d.x - d.dot(u) * u.x, d.y - d.dot(u) * u.y, -d.dot(u) * u.z};
  return in_plane.length() > 1e-12 ? in_plane.unit() : d;
}

double mtext_rotation(Vec3 dir, Vec3 extrusion) {
  if (!(std::hypot(dir.x, dir.y) > 1e-12) || !std::isfinite(dir.x) || !std::isfinite(dir.y)) return 0;
  double a = std::atan2(dir.y, dir.x);
  if (extrusion.z < 0) a += std::numbers::pi;
  return geom::norm_angle(a);
}

std::optional<Mat3> plan_map(const doc::Entity& e) {
  const Vec3 n = e.common.extrusion();
  if (!leaning(n)) return std::nullopt;
  if (!(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z))) return std::nullopt;
  const Plane p = plane_of(n);
  const doc::EntityKind& k = e.kind;
  switch (k.id()) {
    case doc::KindId::LwPolyline:
      return from_object(p, n, k.get_if<doc::LwPolyline>()->elevation);
    case doc::KindId::Hatch:
      return from_object(p, n, k.get_if<doc::Hatch>()->elevation);
    case doc::KindId::Circle:
      return about(k.get_if<doc::Circle>()->center.xy(), p.linear);
    case doc::KindId::Arc:
      return about(k.get_if<doc::Arc>()->center.xy(), p.linear.then_before(unmirror(n)));
    case doc::KindId::Ellipse:
      return ellipse_map(*k.get_if<doc::Ellipse>(), n);
    case doc::KindId::Text:
    case doc::KindId::AttDef: {
      const doc::Text& t = k.id() == doc::KindId::Text ? *k.get_if<doc::Text>() : k.get_if<doc::Attrib>()->text;
      if (n.z < 0) return about(t.insert.xy(), p.linear.then_before(unmirror(n)));
      return from_object(p, n, t.insert.z);
    }
    case doc::KindId::Insert: {
      // Inserts close to -Z were brought to world coordinates when read.
      if (near_down(n)) return std::nullopt;
      return from_object(p, Vec3{0, 0, 1}, k.get_if<doc::Insert>()->insert.z);
    }
    case doc::KindId::MText:
      return mtext_map(*k.get_if<doc::MText>(), n);
    case doc::KindId::Table:
      // A table is a block reference: its corner and cells are read as
      // stored, in its own plane, whichever way the plane faces.
      return from_object(p, Vec3{0, 0, 1}, k.get_if<doc::Table>()->insert.z);
    case doc::KindId::Line:
    case doc::KindId::Point:
    case doc::KindId::Polyline3d:
    case doc::KindId::Spline:
    case doc::KindId::Helix:
    case doc::KindId::Ray:
    case doc::KindId::XLine:
    case doc::KindId::Dimension:
    case doc::KindId::MLine:
    case doc::KindId::Leader:
    case doc::KindId::MLeader:
    case doc::KindId::Solid:
    case doc::KindId::Trace:
    case doc::KindId::Face3d:
    case doc::KindId::Region:
    case doc::KindId::Viewport:
    case doc::KindId::Image:
    case doc::KindId::Wipeout:
    case doc::KindId::Tolerance:
    case doc::KindId::Unknown:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kavrel::doc::ocs
