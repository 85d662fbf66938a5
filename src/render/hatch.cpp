// Hatch drawing: boundary flattening with island styles, solid and gradient
// fills, and pattern families cut against the boundary line by line.
#include "render/hatch.hpp"

#include <algorithm>
#include <cmath>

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
    const Vec2 a = i == 0 ? loop[n - 1] : loop[i - 1];
    const Vec2 b = loop[i];
    const Vec2 m = (a + b) * 0.5;
    if (a.dist(b) > 1e-12 && m.is_finite()) return m;
  }
  return std::nullopt;
}

bool contains(const std::vector<Vec2>& loop, Vec2 t) {
  bool in = false;
  const std::size_t n = loop.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vec2 a = loop[j], b = loop[i];
    if ((a.y > t.y) != (b.y > t.y)) {
      const double x = a.x + (t.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x > t.x) in = !in;
    }
  }
  return in;
}

Vec2 rot(Vec2 p, double c, double s) { return {c * p.x - s * p.y, s * p.x + c * p.y}; }

std::uint8_t channel(double a, double b, double f) {
  const double v = std::round(a + (b - a) * f);
  return static_cast<std::uint8_t>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 255.0));
}

Ink mix(const Ink& i1, const Ink& i2, double f, std::uint8_t aci) {
  Ink k;
  k.rgb = Rgb{channel(i1.rgb.r, i2.rgb.r, f), channel(i1.rgb.g, i2.rgb.g, f), channel(i1.rgb.b, i2.rgb.b, f)};
  k.aci = aci;
  k.contrast = i1.contrast && i2.contrast;
  return k;
}

void gradient(Builder& b, const Ctx& ctx, const doc::Gradient& g, const std::vector<Vec2>& tri, const Ink& i1,
              const Ink& i2) {
  b.tris(ctx, mix(i1, i2, 0.5, i2.aci), tri);
  std::string name(g.name);
  const auto first = name.find_first_not_of(" \t\r\n");
  const auto last = name.find_last_not_of(" \t\r\n");
  name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
  for (char& c : name) c = ascii_upper(c);
  bool inverted = false;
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
  const double a = std::isfinite(g.angle) ? g.angle : 0.0;
  const double ca = std::cos(a), sa = std::sin(a);
  auto uv = [&](Vec2 p) { return Vec2{p.x * ca + p.y * sa, p.y * ca - p.x * sa}; };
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
  if (tri.size() < 3 || !(e > 1e-12) || !std::isfinite(e)) return;
  const double fu = g.centered ? 0.5 : 0.3, fv = g.centered ? 0.5 : 0.7;
  const double uc = umin + (umax - umin) * fu;
  const double vc = kind == Kind::Hemispherical ? vmin : vmin + (vmax - vmin) * fv;
  const double r = std::max({uc - umin, umax - uc, vc - vmin, vmax - vc, 1e-12});
  const double left = std::max(uc - umin, 1e-12), right = std::max(umax - uc, 1e-12);

  // Split at the longest edge until small enough or the triangle budget is spent.
  constexpr std::size_t kMaxTris = 200'000;
  const double limit = e / 64;
  std::vector<std::array<Vec2, 3>> pending, done;
  for (std::size_t i = 0; i + 2 < tri.size(); i += 3) pending.push_back({tri[i], tri[i + 1], tri[i + 2]});
  while (!pending.empty()) {
    auto t = pending.back();
    pending.pop_back();
    std::size_t k = 0;
    double longest = -1;
    for (std::size_t j = 0; j < 3; ++j) {
      const double l = t[j].dist(t[(j + 1) % 3]);
      if (l > longest) {
        longest = l;
        k = j;
      }
    }
    if (!(longest > limit) || done.size() + pending.size() + 1 > kMaxTris) {
      done.push_back(t);
      continue;
    }
    const Vec2 m = (t[k] + t[(k + 1) % 3]) * 0.5;
    const Vec2 o = t[(k + 2) % 3];
    pending.push_back({t[k], m, o});
    pending.push_back({m, t[(k + 1) % 3], o});
  }
  std::array<std::vector<Vec2>, 64> bands;
  for (const auto& t : done) {
    const Vec2 c = uv((t[0] + t[1] + t[2]) * (1.0 / 3));
    double f = 0;
    auto linear = [&] { return c.x < uc ? (c.x - umin) * 0.5 / left : (c.x - uc) * 0.5 / right + 0.5; };
    switch (kind) {
      case Kind::Linear:
        f = linear();
        break;
      case Kind::Cylinder:
        f = 1 - 2 * std::fabs(linear() - 0.5);
        break;
      case Kind::Curved: {
        const double l = std::clamp(linear(), 0.0, 1.0);
        f = 1 - (1 - l) * (1 - l);
        break;
      }
      case Kind::Spherical:
      case Kind::Hemispherical:
        f = 1 - std::hypot(c.x - uc, c.y - vc) / r;
        break;
    }
    f = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
    if (inverted) f = 1 - f;
    const std::size_t band = std::min<std::size_t>(saturating_cast<std::size_t>(std::round(63 * f)), 63);
    bands[band].insert(bands[band].end(), t.begin(), t.end());
  }
  for (std::size_t i = 0; i < 64; ++i) {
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
    for (const geom::PolyVertex& v : loop.vertices) worst = saturating_add<std::size_t>(worst, v.bulge != 0 ? 4097 : 1);
    if (saturating_add(total, worst) > kMaxBoundaryPoints) {
      const std::size_t plain = loop.vertices.size();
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
  if (style != 1 && style != 2) return loops;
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
    if (depth <= (style == 1 ? 1u : 0u)) kept.push_back(loops[i]);
  }
  return kept;
}

void family(std::span<const std::vector<Vec2>> loops, const doc::PatternLine& line, double hatch_angle,
            Vec2 hatch_origin, double s, std::vector<std::vector<Vec2>>& pieces, std::size_t& budget,
            std::uint64_t& walk) {
  const double theta = hatch_angle + line.angle * M_PI / 180;
  const double spacing = std::fabs(s * line.delta.y);
  if (!(spacing >= 1e-9) || !std::isfinite(spacing)) return;
  std::vector<double> dashes;
  double period = 0;
  for (double d : line.dashes) {
    dashes.push_back(d * s);
    period += std::fabs(d * s);
  }
  const double hc = std::cos(hatch_angle), hs = std::sin(hatch_angle);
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
      if (!a.is_finite() || !b.is_finite() || a.y == b.y) continue;
      edges.push_back({a, b, std::min(a.y, b.y), std::max(a.y, b.y)});
    }
  }
  if (!(ymin <= ymax)) return;
  const double kmin = std::floor(ymin / spacing), kmax = std::ceil(ymax / spacing);
  if (!(kmax - kmin <= kMaxLines)) return;
  // Edges by their lowest y; a sweep keeps those that may cross the line.
  std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.ylo < y.ylo; });
  std::vector<const Edge*> active;
  std::vector<double> xs;
  std::size_t next = 0;
  const double shift = s * line.delta.x;
  const bool dashed = !dashes.empty() && period >= 1e-12;
  auto emit = [&](double x0, double x1, double y) {
    const Vec2 p0 = origin + rot({x0, y}, c, sn);
    pieces.push_back({p0, origin + rot({x1, y}, c, sn)});
    --budget;
  };
  auto dot = [&](double x, double y) {
    pieces.push_back({origin + rot({x, y}, c, sn)});
    --budget;
  };
  const auto k0 = saturating_cast<std::int64_t>(kmin), k1 = saturating_cast<std::int64_t>(kmax);
  for (std::int64_t k = k0; k <= k1; ++k) {
    const double y = static_cast<double>(k) * spacing;
    while (next < edges.size() && edges[next].ylo <= y) active.push_back(&edges[next++]);
    std::erase_if(active, [&](const Edge* e) { return e->yhi < y; });
    xs.clear();
    for (const Edge* e : active) {
      const Vec2 a = e->a, b = e->b;
      if ((a.y > y) != (b.y > y)) xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end(), [](double l, double r) { return std::strong_order(l, r) < 0; });
    const double phase = static_cast<double>(k) * shift;
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      if (budget == 0) return;
      const double xa = xs[i], xb = xs[i + 1];
      if (!dashed) {
        emit(xa, xb, y);
        continue;
      }
      double x0 = phase + period * std::floor((xa - phase) / period);
      if (!std::isfinite(x0)) continue;
      for (std::size_t n = 0, el = 0; x0 < xb && n < 100'000; ++n, el = (el + 1) % dashes.size()) {
        if (walk == 0 || budget == 0) return;
        --walk;
        const double len = dashes[el];
        if (len > 0) {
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
    gradient(b, ctx, *h.gradient, tri, render::ink(h.gradient->color1, lc, ctx.block_color),
             render::ink(h.gradient->color2, lc, ctx.block_color));
    return;
  }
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
