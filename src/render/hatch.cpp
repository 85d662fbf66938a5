// Hatch drawing: boundary flattening with island styles, solid and gradient
// fills, and pattern families cut against the boundary line by line.
#include "render/hatch.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/ascii.hpp"
#include "base/saturate.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/hatch.hpp"
#include "doc/library.hpp"
#include "render/dispatch.hpp"
#include "render/fill.hpp"

namespace kavrel::render::hatch {
namespace {

// The test point of a loop: the midpoint of its first usable edge.
std::optional<Vec2> test_point(const std::vector<Vec2>& loop) {
  const std::size_t n = loop.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The first edge tried is the closing one, from the last point to the first. Where a loop
    // repeats its first point that edge has no length and is passed over: the closed square (0,0),
    // (4,0), (4,4), (0,4), (0,0) yields (2,0).
    const Vec2 a = i == 0 ? loop[n - 1] : loop[i - 1];
    const Vec2 b = loop[i];
    const Vec2 m = (a + b) * 0.5;
    if (a.dist(b) > 1e-12 && m.is_finite()) return m;
  }
  return std::nullopt;
}

// Counts the edges crossed by a ray from `t` towards +x; an odd count means inside. For a square
// from 0 to 4 and the point (2,1), only the side at x = 4 lies to the right, so the point is in.
bool contains(const std::vector<Vec2>& loop, Vec2 t) {
  bool in = false;
  const std::size_t n = loop.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vec2 a = loop[j], b = loop[i];
    // One end counts as above only when strictly so. A vertex level with `t` is therefore not
    // counted twice, and a horizontal edge never reaches the division below.
    if ((a.y > t.y) != (b.y > t.y)) {
      const double x = a.x + (t.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x > t.x) in = !in;
    }
  }
  return in;
}

// Rotates by the angle whose cosine and sine are given; passing -s turns the point back.
Vec2 rot(Vec2 p, double c, double s) { return {c * p.x - s * p.y, s * p.x + c * p.y}; }

std::uint8_t channel(double a, double b, double f) {
  // Rounded and clamped before the narrowing cast, which is undefined for values out of range.
  // Halfway from 0 to 255 is 127.5 and gives 128.
  const double v = std::round(a + (b - a) * f);
  return static_cast<std::uint8_t>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 255.0));
}

// A blend has no index colour of its own, so the caller chooses `aci`. It follows the background's
// contrast only if both ends do.
Ink mix(const Ink& i1, const Ink& i2, double f, std::uint8_t aci) {
  Ink k;
  k.rgb = Rgb{channel(i1.rgb.r, i2.rgb.r, f), channel(i1.rgb.g, i2.rgb.g, f), channel(i1.rgb.b, i2.rgb.b, f)};
  k.aci = aci;
  k.contrast = i1.contrast && i2.contrast;
  return k;
}

// The loops (closed implicitly) cut to the side of an axis-parallel line in
// (u, v): `axis` 0 is u, 1 is v; `keep_low` keeps the side below `at`. A
// loop that leaves and re-enters runs along the line, which the even-odd
// sweep cancels.
std::vector<std::vector<Vec2>> cut_loops(const std::vector<std::vector<Vec2>>& loops, int axis, double at,
                                         bool keep_low) {
  std::vector<std::vector<Vec2>> out;
  const auto coord = [axis](Vec2 p) { return axis == 0 ? p.x : p.y; };
  // A point on the line is inside for both sides, so the two halves share their border.
  const auto inside = [&](Vec2 p) { return keep_low ? coord(p) <= at : coord(p) >= at; };
  for (const std::vector<Vec2>& loop : loops) {
    std::vector<Vec2> kept;
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = loop[i == 0 ? n - 1 : i - 1];
      const Vec2 b = loop[i];
      const bool ia = inside(a), ib = inside(b);
      if (ia != ib) {
        // The ends lie on different sides, so their coordinates differ and the divisor is not
        // zero.
        const double f = (at - coord(a)) / (coord(b) - coord(a));
        // The cut coordinate is then set to `at` itself, so rounding cannot open a gap between the
        // halves. Cutting the square from 0 to 4 at u = 1 and keeping the low side gives (0,0),
        // (1,0), (1,4), (0,4).
        Vec2 m = a + (b - a) * f;
        (axis == 0 ? m.x : m.y) = at;
        kept.push_back(m);
      }
      if (ib) kept.push_back(b);
    }
    if (kept.size() >= 3) out.push_back(std::move(kept));
  }
  return out;
}

// Gradient fills are drawn as colour bands over a grid fitted to the
// boundary: a region of the (u, v) box whose colour band is the same all
// over is filled whole; any other is halved (across the axis for the axis
// kinds, along its longer side for the round ones) down to cells of E/64
// (E/24 round), each filled in the band of its middle. The work follows the
// bands, not the boundary's triangles, so a small file cannot ask for
// hundreds of thousands of triangles.
void gradient(Builder& b, const Ctx& ctx, const doc::Gradient& g, const std::vector<std::vector<Vec2>>& loops,
              const std::vector<Vec2>& tri, const Ink& i1, const Ink& i2) {
  // The whole area is first filled in the middle colour. It shows through any hairline seam
  // between the cells drawn later, and it is the entire result if the extent checked below is
  // unusable.
  b.tris(ctx, mix(i1, i2, 0.5, i2.aci), tri);
  std::string name(g.name);
  const auto first = name.find_first_not_of(" \t\r\n");
  const auto last = name.find_last_not_of(" \t\r\n");
  name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
  for (char& c : name) c = ascii_upper(c);
  bool inverted = false;
  // The prefix reverses the colours and the rest names the kind: "INVCYLINDER" is an inverted
  // cylinder. Any unknown name is drawn as linear.
  if (name.starts_with("INV")) {
    inverted = true;
    name.erase(0, 3);
  }
  enum class Kind { Linear, Cylinder, Curved, Spherical, Hemispherical };
  const Kind kind = name == "CYLINDER"        ? Kind::Cylinder
                    : name == "CURVED"        ? Kind::Curved
                    : name == "SPHERICAL"     ? Kind::Spherical
                    : name == "HEMISPHERICAL" ? Kind::Hemispherical
                                              : Kind::Linear;
  const bool round = kind == Kind::Spherical || kind == Kind::Hemispherical;
  const double a = std::isfinite(g.angle) ? g.angle : 0.0;
  const double ca = std::cos(a), sa = std::sin(a);
  // Turns a point by -a, so that u runs along the gradient; xy() is the exact reverse and brings
  // finished triangles back.
  auto uv = [&](Vec2 p) { return Vec2{p.x * ca + p.y * sa, p.y * ca - p.x * sa}; };
  auto xy = [&](Vec2 q) { return Vec2{q.x * ca - q.y * sa, q.x * sa + q.y * ca}; };
  double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
  for (const Vec2 p : tri) {
    if (!p.is_finite()) continue;
    const Vec2 q = uv(p);
    umin = std::min(umin, q.x);
    umax = std::max(umax, q.x);
    vmin = std::min(vmin, q.y);
    vmax = std::max(vmax, q.y);
  }
  const double e = std::max(umax - umin, vmax - vmin);
  // With no finite point the extent is minus infinity, which fails the same test as a boundary too
  // small to divide.
  if (tri.size() < 3 || !(e > 1e-12) || !std::isfinite(e)) return;
  // An uncentred gradient has its centre at 0.3 along u and 0.7 up v: over u from 0 to 10, uc is
  // 3.
  const double fu = g.centered ? 0.5 : 0.3, fv = g.centered ? 0.5 : 0.7;
  const double uc = umin + (umax - umin) * fu;
  const double vc = kind == Kind::Hemispherical ? vmin : vmin + (vmax - vmin) * fv;
  // Distance to the farthest side, not the farthest corner, so `t` can fall below 0 near corners
  // and is clamped in band_of(). The floor of 1e-12, here and below, prevents division by zero.
  const double r = std::max({uc - umin, umax - uc, vc - vmin, vmax - vc, 1e-12});
  const double left = std::max(uc - umin, 1e-12), right = std::max(umax - uc, 1e-12);

  // Two straight pieces that meet at 0.5 on the centre. With u from 0 to 10 and uc = 3, u = 1.5
  // gives 0.25 and u = 6.5 gives 0.75.
  const auto linear = [&](double u) { return u < uc ? (u - umin) * 0.5 / left : (u - uc) * 0.5 / right + 0.5; };
  // t before clamping and inverting, at a point of the (u, v) plane.
  const auto raw_t = [&](double u, double v) {
    // The cylinder peaks at the centre, where linear() is 0.5, and falls to 0 at both ends. The
    // round kinds are 1 at the centre and 0 at distance r.
    switch (kind) {
      case Kind::Linear:
        return linear(u);
      case Kind::Cylinder:
        return 1 - 2 * std::fabs(linear(u) - 0.5);
      case Kind::Curved: {
        const double l = std::clamp(linear(u), 0.0, 1.0);
        return 1 - (1 - l) * (1 - l);
      }
      case Kind::Spherical:
      case Kind::Hemispherical:
        return 1 - std::hypot(u - uc, v - vc) / r;
    }
    // The switch must handle every Kind: reaching this line is undefined behaviour.
    std::unreachable();
  };
  const auto band_of = [&](double t) {
    t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    if (inverted) t = 1 - t;
    // 64 bands, 0 to 63: t = 0.25 gives 15.75 and so band 16, or band 47 when inverted.
    return std::min<std::size_t>(saturating_cast<std::size_t>(std::round(63 * t)), 63);
  };
  // A box in the (u, v) plane with the part of the boundary that lies in it.
  struct Region {
    double u0, u1, v0, v1;
    std::vector<std::vector<Vec2>> loops;
  };
  // The bands a region's t runs over (t is monotonic in u on either side of
  // the centre, and in the distance from the centre).
  const auto band_range = [&](const Region& q) {
    double lo = INFINITY, hi = -INFINITY;
    const auto take = [&](double t) {
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    };
    if (round) {
      // Nearest and farthest distance from the centre to the box; the nearest is 0 when the box
      // holds the centre. They give the highest and the lowest t.
      const double du = std::max({q.u0 - uc, 0.0, uc - q.u1});
      const double dv = std::max({q.v0 - vc, 0.0, vc - q.v1});
      const double fu2 = std::max(std::fabs(q.u0 - uc), std::fabs(q.u1 - uc));
      const double fv2 = std::max(std::fabs(q.v0 - vc), std::fabs(q.v1 - vc));
      take(1 - std::hypot(du, dv) / r);
      take(1 - std::hypot(fu2, fv2) / r);
    } else {
      // These kinds ignore v, so any value serves.
      take(raw_t(q.u0, 0));
      take(raw_t(q.u1, 0));
      // Both ends of a cylinder have t = 0 while its centre has 1; without this the whole box
      // would pass for a single band.
      if (q.u0 < uc && uc < q.u1) take(raw_t(uc, 0));
    }
    // Inverting swaps the order of the two bands, hence the min and max.
    const std::size_t b1 = band_of(lo), b2 = band_of(hi);
    return std::pair{std::min(b1, b2), std::max(b1, b2)};
  };

  // Regions stop being halved once the triangles made and the regions still
  // waiting (a few triangles each) reach the budget.
  constexpr std::size_t kMaxTriangles = 4000;
  const double cell = round ? e / 24 : e / 64;
  // Triangles are gathered by band, so each colour goes out in one call at the end.
  std::array<std::vector<Vec2>, 64> bands;
  std::vector<Region> pending;
  {
    Region all{umin, umax, vmin, vmax, {}};
    for (const std::vector<Vec2>& loop : loops) {
      std::vector<Vec2> q;
      q.reserve(loop.size());
      for (const Vec2 p : loop) {
        if (p.is_finite()) q.push_back(uv(p));
      }
      if (q.size() >= 3) all.loops.push_back(std::move(q));
    }
    pending.push_back(std::move(all));
  }
  std::size_t made = 0;  // triangles
  while (!pending.empty()) {
    Region q = std::move(pending.back());
    pending.pop_back();
    const auto [lo, hi] = band_range(q);
    // Only the round kinds change along v; for the others, halving v would never narrow the range
    // of bands.
    const bool split_v = round && q.v1 - q.v0 > q.u1 - q.u0;
    const double side = split_v ? q.v1 - q.v0 : q.u1 - q.u0;
    // The 2 stands for the halves about to be queued. With 3900 triangles made and 23 regions
    // waiting, 3900 + 4 * 25 = 4000 still splits; one more region waiting stops it, and the region
    // is filled whole.
    if (lo != hi && side > cell && made + 4 * (pending.size() + 2) <= kMaxTriangles) {
      const int axis = split_v ? 1 : 0;
      const double mid = split_v ? (q.v0 + q.v1) / 2 : (q.u0 + q.u1) / 2;
      Region low{q.u0, q.u1, q.v0, q.v1, {}};
      Region high = low;
      (split_v ? low.v1 : low.u1) = mid;
      (split_v ? high.v0 : high.u0) = mid;
      low.loops = cut_loops(q.loops, axis, mid, /*keep_low=*/true);
      high.loops = cut_loops(q.loops, axis, mid, /*keep_low=*/false);
      if (!high.loops.empty()) pending.push_back(std::move(high));
      if (!low.loops.empty()) pending.push_back(std::move(low));
      continue;
    }
    // A region that still spans several bands takes the band of its middle.
    const std::size_t band = lo == hi ? lo : band_of(raw_t((q.u0 + q.u1) / 2, (q.v0 + q.v1) / 2));
    const std::vector<Vec2> pieces = fill::triangulate_evenodd(q.loops);
    made += pieces.size() / 3;
    std::vector<Vec2>& out = bands[band];
    for (const Vec2 p : pieces) out.push_back(xy(p));
  }
  for (std::size_t i = 0; i < 64; ++i) {
    // Band 0 is exactly the first colour and band 63 exactly the second; bands 0 to 31 carry the
    // first one's index and the rest the second's.
    const double f = static_cast<double>(i) / 63;
    b.tris(ctx, mix(i1, i2, f, f < 0.5 ? i1.aci : i2.aci), bands[i]);
  }
}

}  // namespace

std::vector<std::vector<Vec2>> fill_loops(const doc::Hatch& h, double tolerance) {
  std::vector<std::vector<Vec2>> loops;
  loops.reserve(h.loops.size());
  std::size_t total = 0;
  for (const doc::HatchLoop& loop : h.loops) {
    // Flattening is bounded before it runs: a span with a bulge gives at
    // most 4097 points, a straight one 1.
    std::size_t worst = 1;
    // Counts the worst case, starting at 1 for the repeated closing point: three vertices, one
    // with a bulge, count 1 + 4097 + 1 + 1 = 4100.
    for (const geom::PolyVertex& v : loop.vertices) worst = saturating_add<std::size_t>(worst, v.bulge != 0 ? 4097 : 1);
    if (saturating_add(total, worst) > kMaxBoundaryPoints) {
      const std::size_t plain = loop.vertices.size();
      // Even the bare vertices no longer fit, so this loop and all after it are left out.
      if (saturating_add(total, plain) > kMaxBoundaryPoints) break;
      // Too many arcs: keep the loop as straight spans between its vertices.
      std::vector<Vec2> pts;
      pts.reserve(plain + 1);
      for (const geom::PolyVertex& v : loop.vertices) pts.push_back(v.p);
      if (!pts.empty()) pts.push_back(pts.front());
      total += pts.size();
      loops.push_back(std::move(pts));
      continue;
    }
    loops.push_back(geom::Polyline{loop.vertices, true}.tessellate(tolerance));
    total += loops.back().size();
  }
  const std::uint8_t style = h.style;
  // Styles 1 and 2 drop loops by nesting depth; any other keeps them all, and the even-odd rule
  // alternates the fill.
  if (style != 1 && style != 2) return loops;
  // The test below checks each loop against the points of the others, so its cost grows with this
  // product. Above the limit the loops are returned unfiltered.
  if (static_cast<double>(loops.size()) * static_cast<double>(total) > 20'000'000.0) return loops;
  std::vector<std::vector<Vec2>> kept;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const auto t = test_point(loops[i]);
    if (!t) {
      kept.push_back(loops[i]);
      continue;
    }
    std::size_t depth = 0;
    for (std::size_t j = 0; j < loops.size(); ++j) {
      if (j != i && loops[j].size() > 2 && contains(loops[j], *t)) ++depth;
    }
    // Of three nested squares, style 1 keeps the outer two, which leaves the middle one as a hole;
    // style 2 keeps only the outermost and fills it all.
    if (depth <= (style == 1 ? 1u : 0u)) kept.push_back(loops[i]);
  }
  return kept;
}

// Turns the boundary into a frame where the family's lines are horizontal, at y = k * spacing,
// then sweeps them upwards and cuts each against the edges. `budget` and `walk` are shared with
// the caller and run down across families.
void family(std::span<const std::vector<Vec2>> loops, const doc::PatternLine& line, double hatch_angle,
            Vec2 hatch_origin, double s, std::vector<std::vector<Vec2>>& pieces, std::size_t& budget,
            std::uint64_t& walk) {
  // The hatch angle is in radians, the line's own in degrees.
  const double theta = hatch_angle + line.angle * M_PI / 180;
  const double spacing = std::fabs(s * line.delta.y);
  // Written so that NaN fails too. A spacing near zero would ask for endless lines and is a
  // divisor below.
  if (!(spacing >= 1e-9) || !std::isfinite(spacing)) return;
  std::vector<double> dashes;
  double period = 0;
  for (double d : line.dashes) {
    dashes.push_back(d * s);
    // Gaps are negative, so lengths are summed by size: 0.5, -0.25, 0, -0.25 has a period of 1.
    period += std::fabs(d * s);
  }
  const double hc = std::cos(hatch_angle), hs = std::sin(hatch_angle);
  // The line's origin turns with the hatch only, not with the line's own angle.
  const Vec2 origin = hatch_origin + rot(line.origin * s, hc, hs);
  const double c = std::cos(theta), sn = std::sin(theta);

  struct Edge {
    Vec2 a, b;
    double ylo, yhi;
  };
  std::vector<Edge> edges;
  double ymin = INFINITY, ymax = -INFINITY;
  for (const auto& loop : loops) {
    const std::size_t n = loop.size();
    if (n == 0) continue;
    std::vector<Vec2> q(n);
    for (std::size_t i = 0; i < n; ++i) {
      q[i] = rot(loop[i] - origin, c, -sn);
      if (q[i].is_finite()) {
        ymin = std::min(ymin, q[i].y);
        ymax = std::max(ymax, q[i].y);
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = q[i], b = q[(i + 1) % n];
      // A horizontal edge cannot cross a horizontal line; this also drops the zero-length edge of
      // a loop that repeats its first point.
      if (!a.is_finite() || !b.is_finite() || a.y == b.y) continue;
      edges.push_back({a, b, std::min(a.y, b.y), std::max(a.y, b.y)});
    }
  }
  if (!(ymin <= ymax)) return;
  // Heights from 0.3 to 2.1 at spacing 0.5 give k from 0 to 5; the outer lines may miss the
  // boundary and then find no crossings.
  const double kmin = std::floor(ymin / spacing), kmax = std::ceil(ymax / spacing);
  if (!(kmax - kmin <= kMaxLines)) return;
  // Edges by their lowest y; a sweep keeps those that may cross the line.
  std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.ylo < y.ylo; });
  // Points into `edges`, which must not grow or be sorted again from here on.
  std::vector<const Edge*> active;
  std::vector<double> xs;
  std::size_t next = 0;
  const double shift = s * line.delta.x;
  const bool dashed = !dashes.empty() && period >= 1e-12;
  // Maps a piece back to the hatch's coordinates. `budget` is unsigned, so callers check that it
  // is not 0 first.
  auto emit = [&](double x0, double x1, double y) {
    const Vec2 p0 = origin + rot({x0, y}, c, sn);
    pieces.push_back({p0, origin + rot({x1, y}, c, sn)});
    --budget;
  };
  // A piece of a single point is how draw() recognises a dot.
  auto dot = [&](double x, double y) {
    pieces.push_back({origin + rot({x, y}, c, sn)});
    --budget;
  };
  const auto k0 = saturating_cast<std::int64_t>(kmin), k1 = saturating_cast<std::int64_t>(kmax);
  for (std::int64_t k = k0; k <= k1; ++k) {
    const double y = static_cast<double>(k) * spacing;
    while (next < edges.size() && edges[next].ylo <= y) active.push_back(&edges[next++]);
    // Lines only go up, so an edge that ends below this one is never needed again.
    std::erase_if(active, [&](const Edge* e) { return e->yhi < y; });
    xs.clear();
    for (const Edge* e : active) {
      const Vec2 a = e->a, b = e->b;
      // The half-open test counts a vertex lying on the line once where the boundary passes
      // through, and twice or not at all at a tip, which keeps the crossings paired.
      if ((a.y > y) != (b.y > y)) xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    // A total order even for NaN, which a plain `<` would not give and the sort requires.
    std::sort(xs.begin(), xs.end(), [](double l, double r) { return std::strong_order(l, r) < 0; });
    const double phase = static_cast<double>(k) * shift;
    // Crossings pair up as entry and exit: 1, 4, 6, 9 gives the spans 1 to 4 and 6 to 9.
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      if (budget == 0) return;
      const double xa = xs[i], xb = xs[i + 1];
      if (!dashed) {
        emit(xa, xb, y);
        continue;
      }
      // Steps back to the last pattern start at or before the span: phase 0.75, period 1 and xa =
      // 3.2 give 2.75. The dashes thus line up across holes.
      double x0 = phase + period * std::floor((xa - phase) / period);
      if (!std::isfinite(x0)) continue;
      // The cap also ends the loop where a dash is too short to move a very large x0.
      for (std::size_t n = 0, el = 0; x0 < xb && n < 100'000; ++n, el = (el + 1) % dashes.size()) {
        if (walk == 0 || budget == 0) return;
        --walk;
        const double len = dashes[el];
        if (len > 0) {
          // The first and last dashes may stick out of the span: one from 2.75 to 3.25 in a span
          // from 3.2 is drawn from 3.2.
          const double lo = std::max(x0, xa), hi = std::min(x0 + len, xb);
          if (lo < hi) emit(lo, hi, y);
        } else if (len == 0 && xa <= x0 && x0 <= xb) {
          dot(x0, y);
        }
        x0 += std::fabs(len);
      }
    }
  }
}

void draw(float width, double tolerance, Builder& b, const Ctx& ctx, const doc::Entity& e, const doc::Hatch& h,
          const Ink& ink) {
  const bool fill = h.solid || h.gradient || ascii_iequals(h.pattern, "SOLID");
  // With fills off a solid or gradient hatch draws nothing, while pattern lines are still drawn.
  if (fill && !b.options.fill) return;
  const auto loops = fill_loops(h, tolerance);

  const std::string_view layer = effective_layer(ctx, e.common);
  const Color lc = layer_color(b, ctx, layer).value_or(Color::from_index(7));
  if (fill) {
    const auto tri = fill::triangulate_evenodd(loops);
    if (!h.gradient) {
      b.tris(ctx, ink, tri);
      return;
    }
    gradient(b, ctx, *h.gradient, loops, tri, render::ink(h.gradient->color1, lc, ctx.block_color),
             render::ink(h.gradient->color2, lc, ctx.block_color));
    return;
  }
  // Goes first, so that the pattern lines lie on top.
  if (h.background && b.options.fill) {
    b.tris(ctx, render::ink(*h.background, lc, ctx.block_color), fill::triangulate_evenodd(loops));
  }
  // The lines the file stored win over the built-in ones of the same name: a
  // metric drawing's pattern is not the inch one.
  std::span<const doc::PatternLine> lines;
  if (!h.pattern_lines.empty()) {
    lines = std::span(h.pattern_lines).first(std::min<std::size_t>(h.pattern_lines.size(), 1024));
  } else if (const doc::HatchPattern* builtin = doc::library::pattern(h.pattern)) {
    lines = builtin->lines;
  } else if (const doc::HatchPattern* fallback = doc::library::pattern("ANSI31")) {
    lines = fallback->lines;
  }
  const double s = std::isfinite(h.scale) && h.scale > 1e-9 ? h.scale : 1.0;
  std::vector<std::vector<Vec2>> pieces;
  std::size_t budget = kMaxPieces;
  std::uint64_t walk = kMaxWalk;
  for (const doc::PatternLine& line : lines) {
    family(loops, line, h.angle, h.origin, s, pieces, budget, walk);
    // Running out of `walk` does not end the loop: later dashed families stop at their first dash,
    // but undashed ones do not use it and are still drawn.
    if (budget == 0) break;
  }
  for (const auto& piece : pieces) {
    if (piece.size() == 1) {
      b.point(ctx, ink, piece[0]);
    } else {
      b.polyline(ctx, ink, piece, width);
    }
  }
}

}  // namespace kavrel::render::hatch
