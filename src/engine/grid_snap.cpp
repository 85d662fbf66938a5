// The snap and grid frame, the isometric lattice, ortho and grid lines, and
// the projection of model-space snap hits onto a layout sheet.
#include "engine/grid_snap.hpp"

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "doc/drawing.hpp"
#include "engine/drafting.hpp"

namespace kavrel::engine {

namespace {

// Turns a cursor position into a drafted point and carries model-space snap hits over to a sheet.
// grid_frame reads the base and the angle from the drawing header; lattice_snap and grid_lines
// take such values as arguments and share one spacing rule, so lattice points fall on line
// crossings. constrain picks its axis from the same plane table that axes_degrees gives. For
// sheets, near builds a Projection per candidate viewport through Projection::make, and that
// object then maps points and hits. Unusable numbers give back the input point, an empty list or
// nullopt, and no state is kept between calls.
constexpr double kDegree = 0.017453292519943295;

bool finite(geom::Vec2 p) noexcept { return std::isfinite(p.x) && std::isfinite(p.y); }

// Whether `text` is a non-empty prefix of `word` no longer than `max_len`.
bool prefix_of(std::string_view text, std::string_view word, std::size_t max_len) {
  // The empty check is needed because starts_with is true for an empty text, which would otherwise
  // match the first name tested.
  return !text.empty() && text.size() <= max_len && word.starts_with(text);
}

}  // namespace

std::string_view iso_plane_name(IsoPlane plane) noexcept {
  switch (plane) {
    case IsoPlane::Left:
      return "left";
    case IsoPlane::Top:
      return "top";
    case IsoPlane::Right:
      return "right";
  }
  // The switch covers all three planes. Any other value, such as one cast from an unchecked
  // integer, is undefined behaviour here, so it has to be rejected before the call.
  std::unreachable();
}

std::optional<IsoPlane> parse_iso_plane(std::string_view text) {
  // The three names differ in their first letter, so one letter is enough and the order of the
  // tests does not matter. " T " becomes "t" and gives Top, while "lefty" matches none.
  const std::string t = ascii_lowercase(trim_white_space(text));
  if (prefix_of(t, "left", 4)) return IsoPlane::Left;
  if (prefix_of(t, "top", 3)) return IsoPlane::Top;
  if (prefix_of(t, "right", 5)) return IsoPlane::Right;
  return std::nullopt;
}

namespace snap {

GridFrame grid_frame(const doc::Drawing& drawing) {
  GridFrame f;
  const doc::Header& h = *drawing.header;
  if (const doc::HVal* b = h.get("SNAPBASE"); b != nullptr && b->if_point() != nullptr) {
    const geom::Vec3 p = *b->if_point();
    // A z that is not finite rejects the whole point, although z is then dropped; the base stays
    // at the origin.
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) f.base = {p.x, p.y};
  }
  if (const doc::HVal* a = h.get("SNAPANG"); a != nullptr) {
    std::optional<double> deg;
    if (const auto* i = a->if_int()) deg = static_cast<double>(*i);
    if (const auto* r = a->if_real()) deg = *r;
    if (const auto* s = a->if_str()) deg = parse_real(trim_white_space(*s));
    // The two variables fail separately: a bad angle leaves rotation at 0 but keeps the base read
    // above. An angle of 30 is stored as about 0.5236.
    if (deg && std::isfinite(*deg)) f.rotation = *deg * kDegree;
  }
  return f;
}

namespace iso {

// Each pair leaves out one of the three grid directions: Left has no 30, Top no 90 and Right no
// 150. constrain relies on the order only to break ties.
std::array<double, 2> axes_degrees(IsoPlane plane) noexcept {
  switch (plane) {
    case IsoPlane::Left:
      return {150, 90};
    case IsoPlane::Top:
      return {150, 30};
    case IsoPlane::Right:
      return {90, 30};
  }
  std::unreachable();
}

geom::Vec2 lattice_snap(geom::Vec2 p, double c, geom::Vec2 base, double r) {
  if (!std::isfinite(c) || c <= 1e-12) return p;
  if (!std::isfinite(r)) r = 0;
  const double cs = std::cos(r);
  const double sn = std::sin(r);
  const double dx = p.x - base.x;
  const double dy = p.y - base.y;
  // Turns the offset back by r about the base, so that the lattice columns stand upright in u and
  // v.
  const double u = dx * cs + dy * sn;
  const double v = -dx * sn + dy * cs;
  // Columns are m apart and each one sits half a spacing higher than the one before. With c = 10,
  // column 0 has points at v = 0 and 10, column 1 at u = 8.66 with v = 5 and 15.
  const double m = c * kColumnFactor;
  const double h = c / 2;
  const double col = u / m;
  // Taking off col * h undoes that half-step climb, so col and row are fractional coordinates
  // along the two slanted lattice axes.
  const double row = (v - col * h) / c;
  if (!std::isfinite(col) || !std::isfinite(row)) return p;
  const double i = std::floor(col);
  const double j = std::floor(row);
  // Rounding col and row separately would be wrong because the axes are 60 degrees apart. At col =
  // row = 0.4 it would choose (0, 0), at a squared distance of 0.48 c², while (1, 0) is at 0.28
  // c². The nearest point is one of the four corners of the cell, so all four are measured.
  const std::array<std::array<double, 2>, 4> cands = {{{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}}};
  double best_x = 0;
  double best_y = 0;
  double best = std::numeric_limits<double>::infinity();
  for (const auto& [ci, cj] : cands) {
    const double x = m * ci;
    const double y = h * ci + c * cj;
    const double d2 = (x - u) * (x - u) + (y - v) * (y - v);
    // On an exact tie the earlier candidate stays, which keeps the result repeatable.
    if (d2 < best) {
      best = d2;
      best_x = x;
      best_y = y;
    }
  }
  const geom::Vec2 out{base.x + (cs * best_x - sn * best_y), base.y + (sn * best_x + cs * best_y)};
  return finite(out) ? out : p;
}

geom::Vec2 constrain(const Settings& settings, geom::Vec2 from, geom::Vec2 to) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  if (!settings.isodraft) {
    // Plain ortho follows the x and y axes and takes no account of the grid rotation. Equal
    // offsets go horizontal: from (0, 0), the point (5, -5) becomes (5, 0).
    if (std::fabs(dx) >= std::fabs(dy)) return {to.x, from.y};
    return {from.x, to.y};
  }
  const auto [first, second] = axes_degrees(settings.isoplane);
  const geom::Vec2 e1{std::cos(first * kDegree), std::sin(first * kDegree)};
  const geom::Vec2 e2{std::cos(second * kDegree), std::sin(second * kDegree)};
  const double p1 = dx * e1.x + dy * e1.y;
  const double p2 = dx * e2.x + dy * e2.y;
  // The axis with the longer projection is the one nearer in direction; a tie goes to the second.
  // In the Right plane, a move of (10, 2) projects to 2 on the 90 degree axis and 9.66 on the 30
  // degree one, so it ends at about (8.37, 4.83).
  const bool use_first = std::fabs(p1) > std::fabs(p2);
  const geom::Vec2 e = use_first ? e1 : e2;
  // The sign is kept, so a drag against the axis direction goes backwards along it.
  const double t = use_first ? p1 : p2;
  const geom::Vec2 out{from.x + e.x * t, from.y + e.y * t};
  return finite(out) ? out : to;
}

namespace {

// One set of parallel lines: e is their unit direction, q the unit normal, and line k lies at
// base_q + k * step along q. The index range includes both ends.
struct Family {
  geom::Vec2 e;
  geom::Vec2 q;
  double base_q = 0;
  std::int64_t kmin = 0;
  std::int64_t kmax = 0;
};

// The parameter interval of the line p + t·e inside [lo, hi] on one axis;
// false when the line misses the slab.
bool clip_axis(double p, double e, double lo, double hi, double& t0, double& t1) {
  const double a = std::min(lo, hi);
  const double b = std::max(lo, hi);
  // A line almost parallel to this slab is not divided by e. It is either inside for its whole
  // length, leaving t0 and t1 as they were, or misses.
  if (std::fabs(e) < 1e-15) return p >= a && p <= b;
  const double ta = (a - p) / e;
  const double tb = (b - p) / e;
  // The interval is only ever narrowed, so calling this for x and then y with the same t0 and t1
  // leaves the part inside the rectangle. True does not yet mean a hit: the caller still has to
  // test that t1 is above t0.
  t0 = std::max(t0, std::min(ta, tb));
  t1 = std::min(t1, std::max(ta, tb));
  return true;
}

}  // namespace

std::vector<GridLine> grid_lines(const std::array<double, 4>& rect, std::uint32_t major_every, double c,
                                 geom::Vec2 base, double r) {
  std::vector<GridLine> out;
  if (!std::isfinite(c) || c <= 1e-12 || !finite(base)) return out;
  if (!std::ranges::all_of(rect, [](double v) { return std::isfinite(v); })) return out;
  if (!std::isfinite(r)) r = 0;
  // Both 0 and 1 give n = 1, which makes every line major.
  const std::int64_t n = major_every < 2 ? 1 : major_every;
  const double step = c * kColumnFactor;
  const std::array<geom::Vec2, 4> corners = {
      {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}}};

  std::array<Family, 3> fams;
  const std::array<double, 3> angles = {30, 90, 150};
  for (std::size_t f = 0; f < 3; ++f) {
    const double th = r + angles[f] * kDegree;
    Family& fam = fams[f];
    fam.e = {std::cos(th), std::sin(th)};
    fam.q = {-std::sin(th), std::cos(th)};
    fam.base_q = base.x * fam.q.x + base.y * fam.q.y;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const geom::Vec2& p : corners) {
      // Distance along q is linear, so its extremes over the rectangle lie at corners. Truncation
      // goes towards zero: 2.7 gives 2 and -2.7 gives -2. It may take in a line just outside the
      // view, as 2.3 does at the low end, and the clipping below drops it.
      const double k = std::trunc((p.x * fam.q.x + p.y * fam.q.y - fam.base_q) / step);
      lo = std::min(lo, k);
      hi = std::max(hi, k);
    }
    // A grid this dense is not drawn at all (no family alone).
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi - lo > static_cast<double>(kMaxLineSpan)) return {};
    fam.kmin = saturating_cast<std::int64_t>(lo);
    fam.kmax = saturating_cast<std::int64_t>(hi);
  }
  // Room for every line up front: grown a line at a time, the densest grid
  // copies and touches more than twice the memory it keeps.
  std::size_t most = 0;
  // One more than the difference, since both kmin and kmax are drawn. This is an upper bound, as
  // clipping may drop lines.
  for (const Family& fam : fams) most += static_cast<std::size_t>(fam.kmax - fam.kmin) + 1;
  out.reserve(most);
  for (const Family& fam : fams) {
    // Counted from kmin so that indices saturated at the ends of the range
    // (a view far from the base) cannot overflow.
    for (std::int64_t i = 0; i <= fam.kmax - fam.kmin; ++i) {
      const std::int64_t k = fam.kmin + i;
      const double d = fam.base_q + static_cast<double>(k) * step;
      // The foot of the perpendicular from the origin to the line; t0 and t1 are measured from
      // here along e.
      const geom::Vec2 p{fam.q.x * d, fam.q.y * d};
      double t0 = -std::numeric_limits<double>::infinity();
      double t1 = std::numeric_limits<double>::infinity();
      if (!clip_axis(p.x, fam.e.x, rect[0], rect[2], t0, t1)) continue;
      if (!clip_axis(p.y, fam.e.y, rect[1], rect[3], t0, t1)) continue;
      // Drops a line that merely touches a corner, where t1 equals t0, and one whose interval is
      // empty. Written as a negation so that a NaN is dropped too.
      if (!(t1 > t0)) continue;
      // Brings negative indices into 0 to n - 1: with n = 5, k = -7 gives 3 and k = -10 gives 0, a
      // major line. Because k counts from the base, major lines stay in place when the view moves.
      const std::int64_t rem = ((k % n) + n) % n;
      out.push_back(
          GridLine{{p.x + t0 * fam.e.x, p.y + t0 * fam.e.y}, {p.x + t1 * fam.e.x, p.y + t1 * fam.e.y}, rem == 0});
    }
  }
  return out;
}

}  // namespace iso

namespace viewport {

namespace {

bool positive_finite(double v) noexcept { return std::isfinite(v) && v > 0; }

// Puts the lower corner first, which inside and the overlap test in near depend on.
std::array<double, 4> normalised(double ax, double ay, double bx, double by) noexcept {
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// Points on the edge count as inside.
bool inside(const std::array<double, 4>& r, geom::Vec2 p) noexcept {
  return p.x >= r[0] && p.x <= r[2] && p.y >= r[1] && p.y <= r[3];
}

}  // namespace

std::optional<Projection> Projection::make(doc::Handle handle, const doc::Viewport& vp) {
  if (vp.id == 1) return std::nullopt;
  if (!std::isfinite(vp.center.x) || !std::isfinite(vp.center.y) || !finite(vp.view_center)) return std::nullopt;
  if (!positive_finite(vp.width) || !positive_finite(vp.height) || !positive_finite(vp.view_height)) {
    return std::nullopt;
  }
  const double scale = vp.height / vp.view_height;
  // Dividing two good numbers can still overflow to infinity or underflow to zero. The inverse is
  // checked as well because to_model and the model rectangle divide by the scale.
  if (!positive_finite(scale) || !std::isfinite(1 / scale)) return std::nullopt;
  Projection p;
  p.viewport = vp;
  p.handle = handle;
  p.scale = scale;
  const double hw = vp.width / 2;
  const double hh = vp.height / 2;
  p.paper = normalised(vp.center.x - hw, vp.center.y - hh, vp.center.x + hw, vp.center.y + hh);
  // Half the sheet size divided by the scale: a viewport 200 wide at scale 2 shows 50 model units
  // either side of view_center.
  p.model = normalised(vp.view_center.x - hw / scale, vp.view_center.y - hh / scale, vp.view_center.x + hw / scale,
                       vp.view_center.y + hh / scale);
  const auto all_finite = [](const std::array<double, 4>& r) {
    return std::ranges::all_of(r, [](double v) { return std::isfinite(v); });
  };
  // Finite centres and sizes can still add up to infinity, so the finished corners are checked
  // again.
  if (!all_finite(p.paper) || !all_finite(p.model)) return std::nullopt;
  return p;
}

// Scales the offset from view_center and applies it at the sheet centre, with no rotation. With
// view_center (10, 0), centre (100, 50) and scale 2, the model point (15, 5) lands at (110, 60).
// to_model is the inverse.
geom::Vec2 Projection::to_paper(geom::Vec2 m) const noexcept {
  return {viewport.center.x + (m.x - viewport.view_center.x) * scale,
          viewport.center.y + (m.y - viewport.view_center.y) * scale};
}

geom::Vec2 Projection::to_model(geom::Vec2 p) const noexcept {
  return {viewport.view_center.x + (p.x - viewport.center.x) / scale,
          viewport.view_center.y + (p.y - viewport.center.y) / scale};
}

std::optional<SnapHit> Projection::hit(const SnapHit& model_hit) const {
  const geom::Vec2 paper_point = to_paper(model_hit.point);
  if (!finite(paper_point) || !inside(paper, paper_point)) return std::nullopt;
  SnapHit out = model_hit;
  // Keeps the model point, since out.point is overwritten with the sheet point next.
  out.via = ViewportVia{model_hit.point, handle, scale};
  out.point = paper_point;
  // A deferred snap carries its own geometry, which has to be in the same space as the point, so
  // it is mapped too.
  if (out.deferred) {
    DeferredSnap& d = *out.deferred;
    if (auto* line = std::get_if<DeferredGeom::Line>(&d.geometry.shape)) {
      line->a = to_paper(line->a);
      line->b = to_paper(line->b);
      if (!finite(line->a) || !finite(line->b)) return std::nullopt;
    } else if (auto* circle = std::get_if<DeferredGeom::Circle>(&d.geometry.shape)) {
      circle->center = to_paper(circle->center);
      // The scale is the same in x and y, so a circle stays a circle. A radius that underflows to
      // zero or overflows voids the hit.
      circle->radius *= scale;
      if (!finite(circle->center) || !positive_finite(circle->radius)) return std::nullopt;
    }
    d.at = paper_point;
  }
  return out;
}

std::vector<Projection> near(const doc::Drawing& drawing, const doc::Space& space, geom::Vec2 cursor, double aperture) {
  std::vector<Projection> out;
  if (space.is_model()) return out;
  const doc::Layout* layout = nullptr;
  for (const doc::Layout& l : *drawing.layouts) {
    if (l.name == space.layout()) {
      layout = &l;
      break;
    }
  }
  if (layout == nullptr) return out;
  const std::array<double, 4> square = {cursor.x - aperture, cursor.y - aperture, cursor.x + aperture,
                                        cursor.y + aperture};
  std::size_t seen = 0;
  for (const doc::EntityRef& ref : layout->entities.iter()) {
    const auto* vp = ref->kind.get_if<doc::Viewport>();
    if (vp == nullptr) continue;
    // Counted before the filters below, so hidden, frozen and degenerate viewports use up the
    // limit as well.
    if (++seen > kMaxViewports) break;
    if (!ref->common.visible) continue;
    // A layer that is not found counts as not frozen.
    if (const doc::Layer* layer = drawing.layer(ref->common.layer); layer != nullptr && layer->frozen) continue;
    auto p = Projection::make(ref->handle, *vp);
    if (!p) continue;
    // Rectangles that just share an edge overlap.
    const bool overlaps =
        p->paper[0] <= square[2] && square[0] <= p->paper[2] && p->paper[1] <= square[3] && square[1] <= p->paper[3];
    if (overlaps) out.push_back(std::move(*p));
  }
  return out;
}

}  // namespace viewport
}  // namespace snap
}  // namespace kavrel::engine
