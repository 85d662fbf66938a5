// The entity dispatch and the readers of the plain geometric kinds: lines,
// points, circles, arcs, ellipses, lightweight polylines, splines, rays and
// construction lines, solids, traces and 3D faces.
#include "io/dxf_read/entity.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geom/spline.hpp"
#include "io/codecs/codecs.hpp"
#include "io/dxf_read/common.hpp"
#include "io/dxf_read/cursor.hpp"
#include "io/dxf_read/hatch.hpp"
#include "io/dxf_read/helix.hpp"
#include "io/dxf_read/insert.hpp"
#include "io/dxf_read/mtext_dxf.hpp"
#include "io/dxf_read/table.hpp"
#include "io/dxf_read/text.hpp"
#include "io/dxf_read/viewport.hpp"

namespace kavrel::io::dxf_read {

namespace {


// Only the sign of z counts. With an extrusion of (0, 0, -1) the entity's own x axis points along
// world -x while y keeps its direction, so the readers below flip x and the sense of rotation.
bool mirrored(const doc::Common& c) noexcept { return c.extrusion().z < 0; }

// The ends are world coordinates in DXF, so the extrusion plays no part here, unlike for circles,
// arcs and solids.
doc::EntityKind read_line(const T& r) { return doc::Line{r.p(10), r.p(11)}; }

doc::EntityKind read_point(const T& r) { return doc::Point{r.p(10), r.f64(50) * kDegToRad}; }

doc::EntityKind read_circle(const T& r, const doc::Common& c) {
  // A negative radius is read as its size: -5 gives 5.
  return doc::Circle{ocs_n(c.extrusion(), r.p(10)), std::abs(r.f64(40, 1.0))};
}

doc::EntityKind read_arc(const T& r, const doc::Common& c) {
  doc::Arc a;
  a.center = ocs_n(c.extrusion(), r.p(10));
  a.radius = std::abs(r.f64(40, 1.0));
  a.start = r.f64(50, 0.0) * kDegToRad;
  a.end = r.f64(51, 360.0) * kDegToRad;
  // Flipping x takes an angle a to 180 - a and turns the sweep round, so the two ends also trade
  // places: 0 to 60 degrees becomes 120 to 180.
  if (mirrored(c)) {
    // Kept because `a.start` is overwritten before the new end is worked out from it.
    const double s = a.start;
    a.start = normalize_angle(kPi - a.end);
    a.end = normalize_angle(kPi - s);
  }
  return a;
}

// Centre and major axis are in world coordinates already and are not converted. The extrusion
// matters only for the direction in which the parameter runs.
doc::EntityKind read_ellipse(const T& r, const doc::Common& c) {
  doc::Ellipse e;
  e.center = r.p(10);
  e.major = r.p(11);
  const double ratio = r.f64(40, 1.0);
  // Held within 1e-9 to 1, so the minor axis neither vanishes nor outgrows the major one: 0 gives
  // 1e-9 and 2 gives 1.
  e.ratio = ratio < 1e-9 ? 1e-9 : (ratio > 1 ? 1 : ratio);
  e.start = r.f64(41, 0.0);
  e.end = r.f64(42, kTau);
  if (mirrored(c)) {
    const double d = e.end - e.start;
    if (std::isfinite(d)) {
      const double span = normalize_angle(d);
      // A full ellipse keeps its ends. Negated and normalized, 0 and a full turn would both land
      // on the same angle and the curve would lose its span.
      if (span > 1e-9 && std::abs(span - kTau) > 1e-9) {
        const double s = e.start;
        // The parameter runs the other way, so the ends are negated and swapped: 30 to 90 degrees
        // becomes 270 to 330.
        e.start = normalize_angle(-e.end);
        e.end = normalize_angle(-s);
      }
    }
  }
  return e;
}

std::optional<doc::EntityKind> read_lwpolyline(const T& r, const doc::Common& c, dxf_region::Run* regions) {
  doc::LwPolyline pl;
  // Sized once: grown vertex by vertex, a list of five would hold room for
  // eight for as long as the drawing is open.
  pl.vertices.reserve(static_cast<std::size_t>(
      std::count_if(r.tags().begin(), r.tags().end(), [](const dxf::Tag& t) { return t.code == 10; })));
  std::optional<geom::PolyVertex> cur;
  // Groups are taken in file order, since the same codes repeat for each vertex: a 10 opens a
  // vertex, and the 20, 40, 41 and 42 after it belong to that vertex until the next 10. Any that
  // come before the first 10 are dropped.
  for (const dxf::Tag& t : r.tags()) {
    switch (t.code) {
      case 10:
        if (cur) pl.vertices.push_back(*cur);
        cur = geom::PolyVertex{{t.f64(), 0.0}, 0.0, 0.0, 0.0};
        break;
      case 20:
        if (cur) cur->p.y = t.f64();
        break;
      case 40:
        if (cur) cur->start_width = t.f64();
        break;
      case 41:
        if (cur) cur->end_width = t.f64();
        break;
      case 42:
        if (cur) cur->bulge = t.f64();
        break;
      default:
        break;
    }
  }
  // No further 10 follows the last vertex to push it.
  if (cur) pl.vertices.push_back(*cur);
  const std::int64_t flags = r.i64(70);
  pl.closed = (flags & 1) != 0;
  pl.plinegen = (flags & 128) != 0;
  pl.const_width = r.f64(43);
  pl.elevation = r.f64(38);
  if (mirrored(c)) {
    // Flipping x reverses the turn of an arc segment, so the bulge changes sign with it: (3, 2)
    // with bulge 1 becomes (-3, 2) with bulge -1.
    for (auto& v : pl.vertices) {
      v.p.x = -v.p.x;
      v.bulge = -v.bulge;
    }
  }
  if (regions) return dxf_region::from_polyline(r.tags(), std::move(pl), *regions);
  return dxf_region::from_polyline(r.tags(), std::move(pl));
}

// The y value sits ten codes above the x: 12 with 22, 13 with 23. A missing tangent stays empty
// rather than becoming a zero vector.
std::optional<geom::Vec2> tangent(const T& r, std::int32_t code) {
  if (!r.has(code)) return std::nullopt;
  return geom::Vec2{r.f64(code), r.f64(code + 10)};
}

doc::EntityKind read_spline(const T& r) {
  geom::Spline s;
  const std::int64_t degree = r.i64(71, 3);
  // Clamped while still signed: cast first, a degree of -2 would become a huge unsigned number.
  s.degree = static_cast<std::uint64_t>(degree < 1 ? 1 : (degree > 10 ? 10 : degree));
  s.knots = r.all_f(40);
  s.control = r.pts(10);
  s.weights = r.all_f(41);
  s.fit = r.pts(11);
  geom::FitOptions opts;
  opts.start_tangent = tangent(r, 12);
  opts.end_tangent = tangent(r, 13);
  opts.tolerance = r.f64(44, 0.0);
  opts.knots = geom::KnotParam::Chord;
  s.fit_opts = opts.sanitized();
  s.closed = (r.i64(70) & 1) != 0;

  // A spline valid as read keeps its own knots, control points and weights. Otherwise it is
  // rebuilt, from the fit points if there are two, else from the control points.
  if (s.is_valid()) {
    if (s.fit.size() > 2) s.fit_opts.knots = s.infer_knot_param();
    return doc::EntityKind(std::move(s));
  }
  if (s.fit.size() >= 2) return doc::EntityKind(geom::Spline::fit_with(s.fit, s.closed, s.fit_opts));
  // Only the points and the degree go into this rebuild; the knots and weights read are not used.
  if (s.control.size() >= 2) return doc::EntityKind(geom::Spline::from_control(std::move(s.control), s.degree));
  return doc::EntityKind(std::move(s));
}

template <class K>
K read_ray_line(const T& r) {
  K k;
  k.base = r.p(10);
  k.dir = r.p(11);
  return k;
}

template <class K>
K read_solid(const T& r, const doc::Common& c) {
  K k;
  k.corners[0] = r.p(10);
  k.corners[1] = r.p(11);
  k.corners[2] = r.p(12);
  // A three-cornered solid repeats its third corner.
  k.corners[3] = r.has(13) ? r.p(13) : k.corners[2];
  // Converted after the fourth corner is filled in, so a repeated corner is converted once like
  // the rest.
  for (auto& p : k.corners) p = ocs_n(c.extrusion(), p);
  return k;
}

doc::EntityKind read_face(const T& r) {
  doc::Face3d f;
  f.corners = {r.p(10), r.p(11), r.p(12), r.p(13)};
  f.hidden_edges = static_cast<std::uint8_t>(static_cast<std::uint64_t>(r.i64(70)) & 0xFFu);
  return f;
}

}  // namespace

doc::Unknown unknown(std::string_view type, std::span<const dxf::Tag> tags) {
  doc::Unknown u;
  u.dxf_type = std::string(type);
  u.tags.reserve(tags.size());
  for (const dxf::Tag& t : tags) u.tags.push_back({t.code, t.str()});
  return u;
}

bool entity_into(std::string_view type, std::span<const dxf::Tag> tags, doc::Entity& out, dxf_region::Run* regions,
                 CommonWalk* walk) {
  const T r(tags);
  // Tested before anything is written: `out` is still untouched here, whereas the later false
  // returns leave its common properties filled.
  if (type_is(type, "VIEWPORT") && is_paper_view(tags)) return false;
  out.common = common(tags, walk);
  // A reference into `out`, so the readers below see the extrusion that `common` has just stored.
  const doc::Common& c = out.common;
  doc::EntityKind& k = out.kind;

  // The obsolete 3DLINE is a line with z values.
  if (type_is(type, "LINE") || type_is(type, "3DLINE")) {
    k = read_line(r);
  } else if (type_is(type, "POINT")) {
    k = read_point(r);
  } else if (type_is(type, "CIRCLE")) {
    k = read_circle(r, c);
  } else if (type_is(type, "ARC")) {
    k = read_arc(r, c);
  } else if (type_is(type, "ELLIPSE")) {
    k = read_ellipse(r, c);
  } else if (type_is(type, "LWPOLYLINE")) {
    auto pl = read_lwpolyline(r, c, regions);
    if (!pl) return false;
    k = std::move(*pl);
  } else if (type_is(type, "SPLINE")) {
    k = read_spline(r);
  } else if (type_is(type, "RAY")) {
    k = read_ray_line<doc::Ray>(r);
  } else if (type_is(type, "XLINE")) {
    k = read_ray_line<doc::XLine>(r);
  } else if (type_is(type, "SOLID")) {
    k = read_solid<doc::Solid>(r, c);
  } else if (type_is(type, "TRACE")) {
    k = read_solid<doc::Trace>(r, c);
  } else if (type_is(type, "3DFACE")) {
    k = read_face(r);
  } else if (type_is(type, "HATCH")) {
    auto h = hatch(tags);
    if (!h) return false;
    // `hatch` is given only the groups, not the common properties, so the mirroring is applied to
    // its result.
    if (mirrored(c)) mirror_hatch(*h);
    k = std::move(*h);
  } else if (type_is(type, "HELIX")) {
    k = helix(tags);
  } else if (type_is(type, "TEXT")) {
    k = text_from(tags);
  } else if (type_is(type, "ATTDEF")) {
    k = attdef(tags);
  } else if (type_is(type, "MTEXT")) {
    k = mtext(tags, c);
  } else if (type_is(type, "INSERT")) {
    k = insert(tags, c);
  } else if (type_is(type, "DIMENSION")) {
    k = dimension(tags, c);
  } else if (type_is(type, "TOLERANCE")) {
    k = tolerance(tags);
  } else if (type_is(type, "LEADER")) {
    k = leader(tags);
  } else if (type_is(type, "ACAD_TABLE")) {
    // A damaged table is kept as it came: laid out, its sizes would make
    // a grid no memory holds, and a save would write it back changed.
    if (table_fault(tags)) {
      k = unknown(type, tags);
    } else {
      k = table(tags);
    }
  } else if (type_is(type, "VIEWPORT")) {
    k = viewport(tags);
  } else if (type_is(type, "WIPEOUT")) {
    k = wipeout(tags);
  } else if (type_is(type, "IMAGE")) {
    k = dxf_image::read_entity(tags);
  } else if (type_is(type, "MLINE")) {
    k = dxf_mline::read_entity(tags);
  } else if (type_is(type, "MULTILEADER") || type_is(type, "MLEADER")) {
    k = dxf_mleader::read(tags);
  } else {
    k = unknown(type, tags);
  }
  return true;
}

std::optional<ReadEntity> entity(std::string_view type, std::span<const dxf::Tag> tags) {
  doc::Entity e;
  // Called with no region run and no walk, so each record is read on its own.
  if (!entity_into(type, tags, e)) return std::nullopt;
  return ReadEntity{std::move(e.common), std::move(e.kind)};
}

}  // namespace kavrel::io::dxf_read
