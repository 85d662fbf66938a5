// Wide polyline bands and the horizontal band sweep that fills loops.
#include "render/fill.hpp"

#include <algorithm>
#include <cmath>

#include "doc/shapes.hpp"
#include "geom/curve.hpp"

namespace kavrel::render::fill {
namespace {

// [SECTION] Wide polylines

void band_of(const std::vector<Vec2>& p, double sw, double ew, std::vector<Vec2>& out) {
  const std::size_t m = p.size();
  // Every inner point uses the chord that leaves it for both neighbouring
  // quads, so the band has no gaps along an arc.
  auto side = [&](std::size_t k, double sign) {
    const Vec2 d = (k + 1 < m ? p[k + 1] - p[k] : p[m - 1] - p[m - 2]).unit();
    const double h = (sw + (ew - sw) * static_cast<double>(k) / static_cast<double>(m - 1)) / 2;
    return p[k] + d.perp() * (h * sign);
  };
  Vec2 l0 = side(0, 1), r0 = side(0, -1);
  for (std::size_t k = 0; k + 1 < m; ++k) {
    const Vec2 l1 = side(k + 1, 1), r1 = side(k + 1, -1);
    out.insert(out.end(), {l0, r0, r1, l0, r1, l1});
    l0 = l1;
    r0 = r1;
  }
}

// [SECTION] Even-odd and non-zero sweep

struct Edge {
  Vec2 lo;
  Vec2 hi;
  int wind = 0;  // +1 when the loop runs upwards along it
};

struct Crossing {
  double xm = 0;
  double x0 = 0;
  double x1 = 0;
  int wind = 0;
};

double x_at(const Edge& e, double y) noexcept {
  return e.lo.x + (y - e.lo.y) * (e.hi.x - e.lo.x) / (e.hi.y - e.lo.y);
}

// Sub-bands split at crossings stop here (floating point can keep finding
// hair-thin inversions); the band is then filled as it is.
constexpr int kMaxSplitDepth = 24;
// Edge visits after which bands are no longer split: a loop built to cross
// itself everywhere (one long edge across a comb) cannot make the sweep
// quadratic in time.
constexpr std::size_t kMaxSplitWork = 20'000'000;

class Sweep {
 public:
  Sweep(const std::vector<Edge>& edges, FillRule rule, std::vector<Vec2>& out)
      : edges_(edges), rule_(rule), out_(out) {}

  void band(const std::vector<std::uint32_t>& active, double y0, double y1, int depth) {
    if (out_.size() > kMaxPoints) return;
    work_ += active.size();
    const double ym = (y0 + y1) / 2;
    std::vector<Crossing>& xs = scratch(depth);
    xs.clear();
    for (std::uint32_t i : active) {
      const Edge& e = edges_[i];
      xs.push_back({x_at(e, ym), x_at(e, y0), x_at(e, y1), e.wind});
    }
    std::stable_sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.xm < b.xm; });
    if (depth < kMaxSplitDepth && work_ < kMaxSplitWork && split(xs, active, y0, ym, y1, depth)) return;
    emit(xs, y0, y1);
  }

 private:
  // Neighbours (in the order at mid-band) that swap at either end cross
  // inside the band: fill the pieces between the crossings separately, so
  // no trapezoid is ever twisted. Edges are straight, so order kept at the
  // two ends and the middle means no crossing at all.
  bool split(const std::vector<Crossing>& xs, const std::vector<std::uint32_t>& active, double y0, double ym,
             double y1, int depth) {
    std::vector<double> cuts;
    const double min_h = 1e-12 * std::max({1.0, std::fabs(y0), std::fabs(y1)});
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      const Crossing& a = xs[i];
      const Crossing& b = xs[i + 1];
      const double dm = a.xm - b.xm;  // <= 0 by the sort
      const double tol0 = 1e-12 * (1.0 + std::fabs(a.x0) + std::fabs(b.x0));
      const double tol1 = 1e-12 * (1.0 + std::fabs(a.x1) + std::fabs(b.x1));
      const double d0 = a.x0 - b.x0;
      const double d1 = a.x1 - b.x1;
      if (d0 > tol0) cuts.push_back(y0 + d0 / (d0 - dm) * (ym - y0));
      if (d1 > tol1) cuts.push_back(ym + dm / (dm - d1) * (y1 - ym));
    }
    if (cuts.empty()) return false;
    std::sort(cuts.begin(), cuts.end());
    double prev = y0;
    bool any = false;
    std::vector<double> kept;
    for (double c : cuts) {
      if (!(c > prev + min_h) || !(c < y1 - min_h)) continue;
      kept.push_back(c);
      prev = c;
      any = true;
    }
    if (!any) return false;
    prev = y0;
    for (double c : kept) {
      band(active, prev, c, depth + 1);
      prev = c;
    }
    band(active, prev, y1, depth + 1);
    return true;
  }

  void emit(const std::vector<Crossing>& xs, double y0, double y1) {
    int w = 0;
    std::size_t left = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const bool was_in = w != 0;
      w = rule_ == FillRule::EvenOdd ? (w ^ 1) : w + xs[i].wind;
      const bool now_in = w != 0;
      if (!was_in && now_in) {
        left = i;
      } else if (was_in && !now_in) {
        const Crossing& l = xs[left];
        const Crossing& r = xs[i];
        const Vec2 l0{l.x0, y0}, r0{r.x0, y0}, r1{r.x1, y1}, l1{l.x1, y1};
        out_.insert(out_.end(), {l0, r0, r1, l0, r1, l1});
      }
    }
  }

  std::vector<Crossing>& scratch(int depth) {
    if (scratch_.size() <= static_cast<std::size_t>(depth)) scratch_.resize(static_cast<std::size_t>(depth) + 1);
    return scratch_[static_cast<std::size_t>(depth)];
  }

  const std::vector<Edge>& edges_;
  FillRule rule_;
  std::vector<Vec2>& out_;
  std::vector<std::vector<Crossing>> scratch_;
  std::size_t work_ = 0;  // edge visits so far, all bands together
};

}  // namespace

bool span_is_wide(const doc::LwPolyline& polyline, std::size_t from) noexcept {
  if (polyline.const_width > 0) return true;
  const geom::PolyVertex& v = polyline.vertices[from];
  return v.start_width > 0 || v.end_width > 0;
}

WideBand wide_polyline(const doc::LwPolyline& polyline, double tolerance) {
  WideBand out;
  // Polyline::segments drops zero-length spans, so pair each segment with the
  // vertex it starts from by walking the spans the same way.
  const auto& v = polyline.vertices;
  const std::size_t n = v.size();
  const std::size_t spans = polyline.closed ? n : (n == 0 ? 0 : n - 1);
  std::vector<Vec2> pts;
  std::vector<Vec2> line;  // the run of spans without width being walked
  bool first_is_line = false;  // the run that holds the first span
  const auto end_line = [&] {
    if (line.size() >= 2) out.lines.push_back(std::move(line));
    line.clear();
  };
  for (std::size_t i = 0; i < spans; ++i) {
    const geom::PolyVertex& a = v[i];
    const geom::PolyVertex& b = v[(i + 1) % n];
    geom::Polyline one;
    one.vertices = {a, b};
    const auto segs = one.segments();
    if (segs.empty()) continue;
    pts.clear();
    segs.front().tessellate(pts, tolerance);
    if (pts.size() < 2) continue;
    if (!span_is_wide(polyline, i)) {
      if (out.lines.empty() && line.empty() && out.tris.empty()) first_is_line = true;
      line.insert(line.end(), line.empty() ? pts.begin() : pts.begin() + 1, pts.end());
      continue;
    }
    end_line();
    double sw = a.start_width;
    double ew = a.end_width;
    if (polyline.const_width > 0) sw = ew = polyline.const_width;
    band_of(pts, sw, ew, out.tris);
  }
  // A closed polyline's last run goes on into its first, as one line.
  if (polyline.closed && first_is_line && !line.empty() && !out.lines.empty()) {
    std::vector<Vec2>& first = out.lines.front();
    line.insert(line.end(), first.begin() + 1, first.end());
    first = std::move(line);
    line.clear();
  }
  end_line();
  return out;
}

std::vector<Vec2> triangulate(std::span<const std::vector<Vec2>> loops, FillRule rule) {
  std::vector<Edge> edges;
  for (const auto& loop : loops) {
    const std::size_t count = loop.size();
    if (count <= 2) continue;
    for (std::size_t i = 0; i < count; ++i) {
      const Vec2 a = loop[i];
      const Vec2 b = loop[(i + 1) % count];
      if (!a.is_finite() || !b.is_finite()) continue;
      if (std::fabs(a.y - b.y) <= 1e-15) continue;
      if (a.y < b.y) {
        edges.push_back({a, b, +1});
      } else {
        edges.push_back({b, a, -1});
      }
      if (edges.size() > kMaxEdges) return {};
    }
  }
  if (edges.empty()) return {};

  std::vector<double> ys;
  ys.reserve(edges.size() * 2);
  for (const Edge& e : edges) {
    ys.push_back(e.lo.y);
    ys.push_back(e.hi.y);
  }
  std::sort(ys.begin(), ys.end());
  std::vector<double> bounds;
  for (double y : ys) {
    if (bounds.empty() || !(y - bounds.back() < 1e-12)) bounds.push_back(y);
  }
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.lo.y < b.lo.y; });

  std::vector<Vec2> out;
  Sweep sweep(edges, rule, out);
  std::vector<std::uint32_t> active;
  std::size_t next = 0;
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    const double y0 = bounds[k];
    const double y1 = bounds[k + 1];
    const double ym = (y0 + y1) / 2;
    while (next < edges.size() && edges[next].lo.y <= ym) active.push_back(static_cast<std::uint32_t>(next++));
    std::erase_if(active, [&](std::uint32_t i) { return edges[i].hi.y <= ym; });
    if (active.empty()) continue;
    sweep.band(active, y0, y1, 0);
    if (out.size() > kMaxPoints) break;
  }
  return out;
}

}  // namespace kavrel::render::fill
