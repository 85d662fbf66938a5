/*
 * Repairs multiline styles, builds multilines and computes the geometry they are drawn with.
 * Segment directions give one miter vector per vertex, and the style's elements give one offset
 * each; element e then passes vertex v at p + miter[v] * offset[e]. The geometry step joins these
 * points into cut lines, caps, joints and fills, and a last step flattens all but the fills into
 * segments. Construction and geometry do not call the style repair, so the geometry steps carry
 * their own guards against non-finite numbers and unsorted elements.
 */
#include "doc/mline_ops.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "base/number.hpp"

namespace kavrel::doc {

using geom::Vec2;

namespace {

constexpr double kMinCapAngle = 0.17453292519943295;  // 10°
constexpr double kMaxCapAngle = 2.9670597283903604;   // 170°
constexpr std::size_t kMaxElements = 16;

double sanitize_cap_angle(double a) noexcept {
  // Tested before the clamp, because clamping NaN would return NaN.
  if (!std::isfinite(a)) return geom::kPi / 2;
  return std::clamp(a, kMinCapAngle, kMaxCapAngle);
}

bool is_zero(Vec2 v) noexcept { return v.x == 0 && v.y == 0; }

// First non-zero direction at d[start], d[start + step], ... cyclically.
Vec2 first_non_zero(const std::vector<Vec2>& d, std::size_t start, bool forward) noexcept {
  const std::size_t k = d.size();
  for (std::size_t s = 0; s < k; ++s) {
    // Adding k before subtracting s keeps the unsigned index from wrapping below zero; start must
    // be less than k.
    const std::size_t i = forward ? (start + s) % k : (start + k - s) % k;
    if (!is_zero(d[i])) return d[i];
  }
  // Reached when every segment is degenerate or the list is empty, so callers still get a unit
  // vector.
  return {1, 0};
}

// An end vertex: d turned by the cap angle and divided by its sine.
Vec2 end_miter(Vec2 d, double a) noexcept {
  // Dividing by the sine makes the part perpendicular to d exactly 1, so a slanted cut does not
  // change element spacing. With d = (1, 0), 90° gives (0, 1) and 45° gives (1, 1).
  const double s = std::sin(a);
  const double c = std::cos(a);
  // An unrepaired style may hold an angle near 0 or π, where the division would blow up; the end
  // is then cut square.
  if (std::abs(s) < 1e-6) return d.perp();
  return {(d.x * c - d.y * s) / s, (d.x * s + d.y * c) / s};
}

// The visible stretches [s, t] of an element of length len on the segment
// that leaves vertex v.
std::vector<std::pair<double, double>> pieces(const MLineVertex& v, std::uint64_t element, double len) {
  // Cuts may come in either order, overlap or run past the segment, so each is ordered and clipped
  // to [0, len] first. For len 10, cuts 4 to 2 and 3 to 6 become gaps [2, 4] and [3, 6], leaving
  // [0, 2] and [6, 10].
  std::vector<std::pair<double, double>> gaps;
  for (const MLineCut& c : v.cuts) {
    if (c.element != element || !std::isfinite(c.start) || !std::isfinite(c.end)) continue;
    const double lo = std::max(std::min(c.start, c.end), 0.0);
    const double hi = std::min(std::max(c.start, c.end), len);
    if (lo < hi) gaps.emplace_back(lo, hi);
  }
  std::stable_sort(gaps.begin(), gaps.end(), [](const auto& a, const auto& b) { return total_less(a.first, b.first); });
  std::vector<std::pair<double, double>> out;
  double pos = 0;
  for (const auto& [lo, hi] : gaps) {
    if (pos + 1e-12 < lo) out.emplace_back(pos, lo);
    // The maximum keeps a gap nested in an earlier one from moving the position back and showing a
    // hidden stretch.
    pos = std::max(pos, hi);
  }
  if (pos + 1e-12 < len) out.emplace_back(pos, len);
  return out;
}

geom::Segment line_seg(Vec2 a, Vec2 b) { return geom::Segment{geom::Line{a, b}}; }

}  // namespace

MLineStyle sanitized(MLineStyle style) {
  auto& el = style.elements;
  // Runs before the size limit, so unusable elements do not use up any of the 16 places.
  std::erase_if(el, [](const MLineElement& e) { return !std::isfinite(e.offset) || std::abs(e.offset) >= 1e12; });
  if (el.size() > kMaxElements) el.resize(kMaxElements);
  if (el.empty()) el.push_back(MLineElement{0.0, color::Color{}, "ByLayer"});
  // The swapped arguments sort in descending order; elements of equal offset keep their order.
  std::stable_sort(el.begin(), el.end(),
                   [](const MLineElement& a, const MLineElement& b) { return total_less(b.offset, a.offset); });
  style.start_caps.angle = sanitize_cap_angle(style.start_caps.angle);
  style.end_caps.angle = sanitize_cap_angle(style.end_caps.angle);
  return style;
}

MLine new_mline(const MLineStyle& style, std::span<const Vec2> points, bool closed, MLineJust justification,
                double scale) {
  MLine ml;
  ml.style = style.name;
  ml.def = style;
  ml.scale = scale;
  ml.justification = justification;
  ml.closed = closed;
  ml.vertices.reserve(points.size());
  for (Vec2 p : points) ml.vertices.push_back(MLineVertex{{p.x, p.y, 0}, {}});
  return ml;
}

std::vector<Vec2> directions(const MLine& ml) {
  const std::size_t n = ml.vertices.size();
  // A closed multiline has one more segment, from the last vertex back to the first; the modulo
  // below supplies that wrap.
  const std::size_t k = n < 2 ? 0 : (ml.closed ? n : n - 1);
  std::vector<Vec2> out;
  out.reserve(k);
  for (std::size_t i = 0; i < k; ++i) {
    const Vec2 d = ml.vertices[(i + 1) % n].p.xy() - ml.vertices[i].p.xy();
    const double len = d.length();
    // A NaN length also fails this test and gives (0, 0), which the miter search skips.
    out.push_back(len > geom::kLenTol ? d / len : Vec2{0, 0});
  }
  return out;
}

std::vector<Vec2> miters(const MLine& ml) {
  const std::vector<Vec2> d = directions(ml);
  const std::size_t n = ml.vertices.size();
  const std::size_t k = d.size();
  std::vector<Vec2> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (k == 0) {
      out.push_back({0, 1});
      continue;
    }
    if (!ml.closed && i == 0) {
      out.push_back(end_miter(first_non_zero(d, 0, /*forward=*/true), ml.def.start_caps.angle));
      continue;
    }
    if (!ml.closed && i == n - 1) {
      // Measuring from π mirrors the end cut against the start cut: for travel along +x, 45° leans
      // the start to (1, 1) and the end to (-1, 1).
      out.push_back(end_miter(first_non_zero(d, (i + k - 1) % k, /*forward=*/false), geom::kPi - ml.def.end_caps.angle));
      continue;
    }
    // Looking past zero directions lets repeated vertices take the miter of their nearest real
    // segments. For vertex 0 of a closed multiline the index wraps to the last segment.
    const Vec2 d_in = first_non_zero(d, (i + k - 1) % k, /*forward=*/false);
    const Vec2 d_out = first_non_zero(d, i % k, /*forward=*/true);
    const Vec2 s = d_in + d_out;
    const Vec2 v{-s.y, s.x};
    const double len = v.length();
    // The path doubles back on itself here, so the directions cancel and no bisector exists.
    if (!(len > geom::kLenTol)) {
      out.push_back(d_in.perp());
      continue;
    }
    const Vec2 u = v / len;
    // The cross product is the cosine of half the turn, and dividing by it restores the
    // perpendicular distance. Turning from (1, 0) to (0, 1) gives t = 0.707 and the miter (-1, 1).
    // The floor 0.05 sets the limit of 20 times.
    const double t = std::max(d_in.x * u.y - d_in.y * u.x, 0.05);
    out.push_back(u / t);
  }
  return out;
}

std::vector<double> offsets(const MLine& ml) {
  const auto& el = ml.def.elements;
  double shift = 0;
  switch (ml.justification) {
    case MLineJust::Top:
      // The shift brings the largest offset onto the reference line. Elements at 0.5 and -0.5 end
      // up at 0 and -1 for Top, 1 and 0 for Bottom, and stay put for Zero.
      shift = -1e12;
      for (const MLineElement& e : el) {
        if (!std::isnan(e.offset)) shift = std::max(shift, e.offset);
      }
      break;
    case MLineJust::Zero:
      break;
    case MLineJust::Bottom:
      shift = 1e12;
      for (const MLineElement& e : el) {
        if (!std::isnan(e.offset)) shift = std::min(shift, e.offset);
      }
      break;
  }
  const double scale = std::isfinite(ml.scale) ? ml.scale : 1.0;
  std::vector<double> out;
  out.reserve(el.size());
  for (const MLineElement& e : el) out.push_back(scale * (e.offset - shift));
  return out;
}

MLineGeometry geometry(const MLine& ml) {
  MLineGeometry g;
  const std::size_t n = ml.vertices.size();
  if (n < 2) return g;
  for (const MLineVertex& v : ml.vertices) {
    // One non-finite vertex empties the whole result, since its neighbours' miters would depend on
    // it too.
    if (!v.p.xy().is_finite()) return g;
  }
  const std::vector<Vec2> mit = miters(ml);
  const std::vector<double> off = offsets(ml);
  const std::size_t m = off.size();
  auto at = [&](std::size_t v, double o) { return ml.vertices[v].p.xy() + mit[v] * o; };

  const std::size_t segs = ml.closed ? n : n - 1;
  for (std::size_t i = 0; i < segs; ++i) {
    const std::size_t j = (i + 1) % n;
    for (std::size_t e = 0; e < m; ++e) {
      const Vec2 a = at(i, off[e]);
      const Vec2 b = at(j, off[e]);
      const double len = a.dist(b);
      // A non-finite length comes only from a non-finite offset: nothing of
      // that element can be drawn.
      if (!(len > 1e-12) || !std::isfinite(len)) continue;
      const Vec2 w = (b - a) / len;
      // Cuts belong to the vertex the segment leaves and are measured from a, the element's own
      // mitred start, not from the vertex.
      for (const auto& [s, t] : pieces(ml.vertices[i], e, len)) g.lines.push_back({e, a + w * s, a + w * t});
    }
  }
  // Without elements, front() and back() below would read an empty list.
  if (m == 0) return g;

  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts the final offsets rather than trusting the style's order, which a negative scale
  // reverses. F is thus the leftmost element and G the rightmost, as the cap arcs require.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return total_less(off[b], off[a]); });
  const double o_f = off[order.front()];
  const double o_g = off[order.back()];

  if (!ml.closed) {
    auto cap = [&](const MLineCaps& caps, std::size_t v, bool start) {
      if (caps.line && m >= 2) g.caps.push_back(line_seg(at(v, o_f), at(v, o_g)));
      // Pairs elements from the outside inwards: with five, 0 and 4 take the outer arc, 1 and 3 an
      // inner one, and the middle element none.
      for (std::size_t k = 0; k < m / 2; ++k) {
        if (!(k == 0 ? caps.outer_arc : caps.inner_arcs)) continue;
        const Vec2 a = at(v, off[order[k]]);
        const Vec2 b = at(v, off[order[m - 1 - k]]);
        const double r = a.dist(b) * 0.5;
        // Coinciding elements leave no radius and no usable angles for an arc.
        if (!(r > 1e-12)) continue;
        const Vec2 c = (a + b) * 0.5;
        const double ang_a = geom::norm_angle((a - c).angle());
        const double ang_b = geom::norm_angle((b - c).angle());
        // Either way the arc bulges away from the multiline and runs from the
        // F side to the G side.
        if (start) {
          // For travel along +x, F lies at 90° and G at 270° from the centre, so the sweep passes
          // 180°, behind the start.
          g.caps.push_back(geom::Segment{geom::DirectedArc{geom::Arc{c, r, ang_a, ang_b}, true}});
        } else {
          // Swapped angles sweep through 0°, ahead of the end; the false flag keeps the run from F
          // to G.
          g.caps.push_back(geom::Segment{geom::DirectedArc{geom::Arc{c, r, ang_b, ang_a}, false}});
        }
      }
    };
    if (!ml.no_start_caps) cap(ml.def.start_caps, 0, /*start=*/true);
    if (!ml.no_end_caps) cap(ml.def.end_caps, n - 1, /*start=*/false);
  }

  if (ml.def.joints && m >= 2) {
    // The ends of an open multiline are left to the caps, so joints go on interior vertices only;
    // a closed one gets them everywhere.
    const std::size_t first = ml.closed ? 0 : 1;
    const std::size_t last = ml.closed ? n : n - 1;  // exclusive
    for (std::size_t v = first; v < last; ++v) g.caps.push_back(line_seg(at(v, o_f), at(v, o_g)));
  }

  if (ml.def.fill) {
    std::vector<Vec2> pf;
    std::vector<Vec2> pg;
    pf.reserve(n);
    pg.reserve(n);
    for (std::size_t v = 0; v < n; ++v) {
      pf.push_back(at(v, o_f));
      pg.push_back(at(v, o_g));
    }
    // A closed multiline gives two separate outlines, F and G. An open one gives a single polygon
    // that runs out along F and back along G.
    if (ml.closed) {
      g.fills.push_back(std::move(pf));
      g.fills.push_back(std::move(pg));
    } else {
      pf.insert(pf.end(), pg.rbegin(), pg.rend());
      g.fills.push_back(std::move(pf));
    }
  }
  return g;
}

std::vector<geom::Segment> segments(const MLine& ml) {
  MLineGeometry g = geometry(ml);
  std::vector<geom::Segment> out;
  out.reserve(g.lines.size() + g.caps.size());
  for (const MLinePiece& p : g.lines) out.push_back(line_seg(p.start, p.end));
  for (geom::Segment& s : g.caps) out.push_back(std::move(s));
  return out;
}

}  // namespace kavrel::doc
