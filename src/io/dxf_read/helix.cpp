// HELIX records: the AcDbHelix subclass gives the axis, start point, radius
// and turns; the AcDbSpline subclass before it only gives the end point,
// from which the top radius and (without a turn height) the height follow.
#include "io/dxf_read/helix.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "doc/helix_ops.hpp"
#include "io/dxf_read/common.hpp"
#include "io/dxf_read/cursor.hpp"

namespace kavrel::io::dxf_read {

namespace {

std::size_t marker(std::span<const dxf::Tag> tags, std::string_view name) {
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i].code != 100) continue;
    const auto s = tags[i].value.text_if();
    if (s && *s == name) return i;
  }
  return tags.size();
}

// The last group of `code` with the first code+10 and code+20 groups after
// it; none without such a group.
std::optional<geom::Vec3> last_point(std::span<const dxf::Tag> tags, std::int32_t code) {
  for (std::size_t i = tags.size(); i-- > 0;) {
    if (tags[i].code != code) continue;
    return T(tags.subspan(i)).p(code);
  }
  return std::nullopt;
}

double axis_distance(geom::Vec3 p, geom::Vec3 b, geom::Vec3 u) {
  const geom::Vec3 d{p.x - b.x, p.y - b.y, p.z - b.z};
  const double along = d.x * u.x + d.y * u.y + d.z * u.z;
  const geom::Vec3 off{d.x - along * u.x, d.y - along * u.y, d.z - along * u.z};
  return std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z);
}

}  // namespace

doc::Helix helix(std::span<const dxf::Tag> tags) {
  const std::size_t h = marker(tags, "AcDbHelix");
  const std::size_t sp = marker(tags, "AcDbSpline");
  const std::span<const dxf::Tag> helix_part = tags.subspan(h);
  std::span<const dxf::Tag> spline_part;
  if (sp < h) {
    spline_part = tags.subspan(sp, h - sp);
  } else if (sp == tags.size()) {
    spline_part = tags.first(h);
  }
  const T r(helix_part);

  const geom::Vec3 b = r.p(10);
  const geom::Vec3 s = r.p(11);
  const geom::Vec3 a = r.p(12);
  const double len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  geom::Vec3 u{0, 0, 0};
  if (len > 1e-9) {
    u = {a.x / len, a.y / len, a.z / len};
  } else if (!(len > 1e-12)) {
    u = {0, 0, 1};
  }

  doc::Helix x;
  x.center = b;
  const double r40 = r.f64(40);
  x.base_radius = r.has(40) && r40 >= 0 ? r40 : axis_distance(s, b, u);
  x.turns = r.f64(41, 1.0);
  std::optional<geom::Vec3> e = last_point(spline_part, 10);
  if (!e) e = last_point(spline_part, 11);
  if (r.has(42)) {
    x.height = x.turns * r.f64(42);
  } else {
    x.height = e ? e->z - b.z : 0.0;
  }
  x.top_radius = e ? axis_distance(*e, b, u) : x.base_radius;
  x.start_angle = normalize_angle(std::atan2(s.y - b.y, s.x - b.x));
  x.ccw = r.i64(290, 1) != 0;
  switch (r.i64(280, 2)) {
    case 0: x.constrain = doc::HelixConstrain::TurnHeight; break;
    case 1: x.constrain = doc::HelixConstrain::Turns; break;
    default: x.constrain = doc::HelixConstrain::Height; break;
  }
  return doc::sanitized(x);
}

}  // namespace kavrel::io::dxf_read
