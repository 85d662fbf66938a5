// The HATCH reader. Boundary paths are read by position (edge data has no
// codes of its own worth trusting), every count is limited before it drives
// any work, and curved edges are flattened within one vertex budget per
// hatch so that a hostile record cannot make the reader tessellate without
// end.
#include "io/dxf_read/hatch.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "doc/library.hpp"
#include "geom/curve.hpp"
#include "geom/spline.hpp"
#include "io/dxf_ext.hpp"
#include "io/dxf_read/common.hpp"
#include "io/dxf_read/cursor.hpp"

namespace kavrel::io::dxf_read {

namespace {

constexpr std::int64_t kMaxPaths = 100000;
constexpr std::int64_t kMaxEdges = 1000000;
constexpr std::int64_t kMaxPolyVertices = 1000000;
constexpr std::int64_t kMaxSplineCount = 100000;
// Evaluation of a spline costs the square of its degree per point; a degree
// beyond what the SPLINE reader keeps only serves to stall the reader.
constexpr std::int64_t kMaxSplineDegree = 10;
constexpr std::int64_t kMaxSources = 4096;
constexpr std::size_t kMaxPatternLines = 1024;
constexpr std::size_t kMaxDashes = 256;
// Flattened curve points one hatch may add; once they are spent a curved
// edge is not flattened at all and adds its end point only (a chord), so the
// work stays linear in the record's size.
constexpr std::size_t kVertexBudget = 4000000;

std::int64_t limit(std::int64_t n, std::int64_t max) noexcept { return n < 0 ? 0 : (n > max ? max : n); }

// Reads groups by position: a position past the end reads as 0.
struct Groups {
  std::span<const dxf::Tag> tags;

  double f(std::size_t i) const noexcept { return i < tags.size() ? tags[i].f64() : 0.0; }
  geom::Vec2 v(std::size_t i) const noexcept { return {f(i), f(i + 1)}; }
  std::optional<std::size_t> next(std::size_t from, std::int32_t code) const noexcept {
    for (std::size_t i = from; i < tags.size(); ++i) {
      if (tags[i].code == code) return i;
    }
    return std::nullopt;
  }
  bool is(std::size_t i, std::int32_t code) const noexcept { return i < tags.size() && tags[i].code == code; }
};

struct Loop {
  std::vector<geom::PolyVertex> v;
  std::size_t* budget;

  bool near_last(geom::Vec2 p) const noexcept { return !v.empty() && v.back().p.dist(p) <= 1e-9; }
  bool spent() const noexcept { return *budget == 0; }
  void add(geom::Vec2 p, double bulge = 0) { v.push_back({p, bulge, 0, 0}); }
  // Flattened points of a curved edge, within the hatch's budget.
  void add_curve(const std::vector<geom::Vec2>& pts, bool skip_first_near) {
    std::size_t first = 0;
    if (skip_first_near && !pts.empty() && near_last(pts.front())) first = 1;
    if (first >= pts.size()) return;
    const std::size_t n = pts.size() - first;
    if (n > *budget) {
      *budget = 0;
      add(pts.back());
      return;
    }
    *budget -= n;
    for (std::size_t i = first; i < pts.size(); ++i) add(pts[i]);
  }
};

void line_edge(const Groups& g, std::size_t at, Loop& loop) {
  const geom::Vec2 a = g.v(at);
  const geom::Vec2 b = g.v(at + 2);
  if (!loop.near_last(a)) loop.add(a);
  loop.add(b);
}

void arc_edge(const Groups& g, std::size_t at, Loop& loop) {
  const geom::Vec2 c = g.v(at);
  const double r = g.f(at + 2);
  const double a0 = g.f(at + 3) * kDegToRad;
  const double a1 = g.f(at + 4) * kDegToRad;
  const bool ccw = at + 5 >= g.tags.size() || g.tags[at + 5].value.as_i64() != 0;
  const double diff = normalize_angle(a1 - a0);
  const bool whole = !(diff > 1e-9) || !std::isfinite(a1 - a0);
  double start = a0;
  double end = a1;
  double sweep = whole ? kTau : diff;
  if (!ccw) {
    start = -a0;
    end = -a1;
    sweep = -sweep;
  }
  const geom::Vec2 sp = c + geom::Vec2::polar(start) * r;
  const geom::Vec2 ep = c + geom::Vec2::polar(end) * r;
  if (!loop.near_last(sp)) loop.add(sp);
  if (std::abs(std::abs(sweep) - kTau) <= 1e-9) {
    const double b = std::tan(sweep / 8);
    loop.v.back().bulge = b;
    loop.add(c + geom::Vec2::polar(start + sweep / 2) * r, b);
  } else {
    loop.v.back().bulge = std::tan(sweep / 4);
  }
  loop.add(ep);
}

// A hatch's elliptic edge stores the angles of its ends seen from the
// centre, not the ellipse parameters: the parameter of the same point, kept
// on the same turn so that the sweep is unchanged.
double param_of_angle(double angle, double ratio) {
  if (!(ratio > 1e-12) || !std::isfinite(angle)) return angle;
  const double turn = angle - std::atan2(std::sin(angle), std::cos(angle));
  return turn + std::atan2(std::sin(angle) / ratio, std::cos(angle));
}

// An elliptic edge as a counter-clockwise ellipse, and whether the edge runs
// it the other way (from its end to its start).
struct EllipseEdge {
  geom::Ellipse e;
  bool cw = false;
};

EllipseEdge ellipse_of(const Groups& g, std::size_t at) {
  geom::Ellipse e;
  e.center = g.v(at);
  e.major = g.v(at + 2);
  e.ratio = g.f(at + 4);
  double s = param_of_angle(g.f(at + 5) * kDegToRad, e.ratio);
  double t = param_of_angle(g.f(at + 6) * kDegToRad, e.ratio);
  const bool cw = g.is(at + 7, 73) && g.tags[at + 7].value.as_i64() == 0;
  if (cw) {
    const double s0 = s;
    s = -t;
    t = -s0;
  }
  e.start = s;
  e.end = t;
  return {e, cw};
}

void ellipse_edge(const Groups& g, std::size_t at, Loop& loop) {
  const auto [e, cw] = ellipse_of(g, at);
  if (loop.spent()) {
    loop.add(e.point(cw ? e.start : e.end));
    return;
  }
  std::vector<geom::Vec2> pts;
  e.tessellate(pts, 0.001 * e.major.length());
  if (cw) std::reverse(pts.begin(), pts.end());
  loop.add_curve(pts, /*skip_first_near=*/false);
}

// Returns the position after the spline's data.
std::size_t spline_edge(const Groups& g, std::size_t at, Loop& loop) {
  std::int64_t degree = 3;
  std::int64_t nknots = 0;
  std::int64_t ncontrol = 0;
  std::size_t i = at;
  for (; i < g.tags.size(); ++i) {
    const dxf::Tag& t = g.tags[i];
    if (t.code == 94) {
      degree = t.value.as_i64();
    } else if (t.code == 95) {
      nknots = t.value.as_i64();
    } else if (t.code == 96) {
      ncontrol = t.value.as_i64();
    } else if (t.code != 73 && t.code != 74) {
      break;
    }
  }
  degree = limit(degree, kMaxSplineCount);
  nknots = limit(nknots, kMaxSplineCount);
  ncontrol = limit(ncontrol, kMaxSplineCount);

  std::vector<double> knots;
  while (static_cast<std::int64_t>(knots.size()) < nknots && g.is(i, 40)) knots.push_back(g.tags[i++].f64());
  std::vector<geom::Vec2> control;
  std::vector<double> weights;
  while (static_cast<std::int64_t>(control.size()) < ncontrol && g.is(i, 10)) {
    control.push_back(g.v(i));
    i += 2;
    if (g.is(i, 42)) weights.push_back(g.tags[i++].f64());
  }
  std::vector<geom::Vec2> fit;
  if (g.is(i, 97)) {
    const std::int64_t nfit = limit(g.tags[i++].value.as_i64(), kMaxSplineCount);
    while (static_cast<std::int64_t>(fit.size()) < nfit && g.is(i, 11)) {
      fit.push_back(g.v(i));
      i += 2;
    }
  }

  const auto p = static_cast<std::uint64_t>(degree > kMaxSplineDegree ? kMaxSplineDegree : degree);
  geom::Spline s;
  s.degree = p;
  s.knots = std::move(knots);
  s.control = control;
  if (weights.size() == control.size()) s.weights = std::move(weights);
  if (degree > kMaxSplineDegree || !s.is_valid()) {
    if (control.empty() && fit.size() >= 2) {
      s = geom::Spline::fit_with(fit, /*closed=*/false, geom::FitOptions{});
    } else {
      s = geom::Spline::from_control(std::move(control), p);
    }
  }
  if (loop.spent()) {
    loop.add(s.eval(s.domain().second));
  } else {
    loop.add_curve(s.tessellate(0.001), /*skip_first_near=*/true);
  }
  return i;
}

// Where a line, arc or elliptic edge starts; none for other edges, which
// are taken as following on from the edge before.
std::optional<geom::Vec2> edge_start(const Groups& g, std::int64_t type, std::size_t at) {
  switch (type) {
    case 1:
      return g.v(at);
    case 2: {
      const bool ccw = at + 5 >= g.tags.size() || g.tags[at + 5].value.as_i64() != 0;
      const double a0 = g.f(at + 3) * kDegToRad;
      return g.v(at) + geom::Vec2::polar(ccw ? a0 : -a0) * g.f(at + 2);
    }
    case 3: {
      const auto [e, cw] = ellipse_of(g, at);
      return e.point(cw ? e.end : e.start);
    }
    default:
      return std::nullopt;
  }
}

// The source objects' handles, scanned from `pos` up to the next 75 or 92.
void read_sources(const Groups& g, std::size_t& pos, doc::HatchLoop& out) {
  for (std::size_t i = pos; i < g.tags.size(); ++i) {
    const std::int32_t code = g.tags[i].code;
    if (code == 75 || code == 92) return;
    if (code != 97) continue;
    const bool at_end = i + 1 >= g.tags.size();
    if (!at_end && !g.is(i + 1, 330) && !g.is(i + 1, 75) && !g.is(i + 1, 92)) continue;
    const std::int64_t n = limit(g.tags[i].value.as_i64(), kMaxSources);
    std::size_t j = i + 1;
    while (static_cast<std::int64_t>(out.sources.size()) < n && g.is(j, 330)) {
      if (auto h = doc::Handle::parse_hex(g.tags[j].str())) out.sources.push_back(*h);
      ++j;
    }
    pos = j;
    return;
  }
}

// One boundary path from `pos`, appended to `out` as one loop per closed
// figure its edges make (a path may hold a plate and its holes); false when
// the record gives no hatch.
bool read_path(const Groups& g, std::size_t& pos, std::size_t& budget, std::vector<doc::HatchLoop>& out) {
  const auto at92 = g.next(pos, 92);
  if (!at92) return false;
  const std::int64_t flags = g.tags[*at92].value.as_i64();
  pos = *at92 + 1;
  Loop loop{{}, &budget};
  std::vector<std::vector<geom::PolyVertex>> figures;
  if ((flags & 2) == 0) {
    const auto at93 = g.next(pos, 93);
    if (!at93) return false;
    const std::int64_t n = limit(g.tags[*at93].value.as_i64(), kMaxEdges);
    pos = *at93 + 1;
    for (std::int64_t k = 0; k < n; ++k) {
      const auto at72 = g.next(pos, 72);
      if (!at72) return false;
      const std::size_t next = *at72 + 1;
      const std::int64_t type = g.tags[*at72].value.as_i64();
      // An edge that starts away from a figure closed already begins the
      // next figure.
      if (const auto start = edge_start(g, type, next);
          start && loop.v.size() >= 3 && !loop.near_last(*start) && loop.v.back().p.dist(loop.v.front().p) <= 1e-9) {
        figures.push_back(std::move(loop.v));
        loop.v.clear();
      }
      switch (type) {
        case 1:
          line_edge(g, next, loop);
          pos = next + 4;
          break;
        case 2:
          arc_edge(g, next, loop);
          pos = next + 6;
          break;
        case 3:
          ellipse_edge(g, next, loop);
          pos = next + 8;
          break;
        case 4:
          pos = spline_edge(g, next, loop);
          break;
        default:
          pos = next;
          break;
      }
    }
  } else {
    bool bulges = false;
    if (g.is(pos, 72)) bulges = g.tags[pos].value.as_i64() != 0;
    const auto at93 = g.next(pos, 93);
    if (!at93) return false;
    const std::int64_t n = limit(g.tags[*at93].value.as_i64(), kMaxPolyVertices);
    pos = *at93 + 1;
    // Every vertex needs two groups: the record bounds what is reserved.
    loop.v.reserve(static_cast<std::size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(g.tags.size() / 2))));
    for (std::int64_t k = 0; k < n; ++k) {
      if (!g.is(pos, 10) || !g.is(pos + 1, 20)) return false;
      const geom::Vec2 p = g.v(pos);
      pos += 2;
      double bulge = 0;
      if (bulges && g.is(pos, 42)) bulge = g.tags[pos++].f64();
      loop.add(p, bulge);
    }
  }
  figures.push_back(std::move(loop.v));
  pos = std::min(pos, g.tags.size());
  const std::size_t first = out.size();
  for (std::vector<geom::PolyVertex>& f : figures) {
    if (f.size() >= 2 && f.back().p.dist(f.front().p) <= 1e-9) f.pop_back();
    doc::HatchLoop l;
    l.vertices = std::move(f);
    l.outer = (flags & 1) != 0;
    out.push_back(std::move(l));
  }
  // The path's boundary objects stay with its first figure.
  read_sources(g, pos, out[first]);
  return true;
}

// The pattern lines of a record, in the model's frame and, one for one, as
// the file gave them (a line whose numbers cannot be taken is in neither).
struct ReadLines {
  std::vector<doc::PatternLine> model;
  std::vector<doc::PatternLine> file;
};

ReadLines pattern_lines(const Groups& g, const doc::Hatch& h) {
  ReadLines out;
  const auto at78 = g.next(0, 78);
  if (!at78 || !g.is(*at78 + 1, 53)) return out;
  std::vector<FilePatternLine> raw;
  for (std::size_t i = *at78 + 1; i < g.tags.size(); ++i) {
    const dxf::Tag& t = g.tags[i];
    const double x = t.f64();
    if (t.code == 53) {
      if (raw.size() >= kMaxPatternLines) break;
      raw.push_back({x, {}, {}, {}});
    } else if (t.code == 43) {
      raw.back().base.x = x;
    } else if (t.code == 44) {
      raw.back().base.y = x;
    } else if (t.code == 45) {
      raw.back().offset.x = x;
    } else if (t.code == 46) {
      raw.back().offset.y = x;
    } else if (t.code == 49) {
      if (raw.back().dashes.size() < kMaxDashes) raw.back().dashes.push_back(x);
    } else if (t.code != 79) {
      break;
    }
  }
  for (FilePatternLine& r : raw) {
    auto l = pattern_line_in(r, h);
    if (!l) continue;
    out.model.push_back(std::move(*l));
    out.file.push_back(doc::PatternLine{r.angle, r.base, r.offset, std::move(r.dashes)});
  }
  return out;
}

// No spacing between the lines of any family: the lines draw nothing.
bool draws_nothing(std::span<const doc::PatternLine> a) {
  return std::none_of(a.begin(), a.end(), [](const doc::PatternLine& l) { return std::abs(l.delta.y) > 1e-12; });
}

// Equal within the rounding of numbers written as text. Stored lines that
// draw nothing (no spacing between the lines of any family) count as the
// built-in ones.
bool same_lines(std::span<const doc::PatternLine> a, std::span<const doc::PatternLine> b) {
  if (draws_nothing(a)) return true;
  if (a.size() != b.size()) return false;
  const auto near = [](double x, double y) { return std::abs(x - y) <= 1e-6 * std::max({1.0, std::abs(x), std::abs(y)}); };
  for (std::size_t i = 0; i < a.size(); ++i) {
    const doc::PatternLine& x = a[i];
    const doc::PatternLine& y = b[i];
    if (!near(x.angle, y.angle) || !near(x.origin.x, y.origin.x) || !near(x.origin.y, y.origin.y) ||
        !near(x.delta.x, y.delta.x) || !near(x.delta.y, y.delta.y) || x.dashes.size() != y.dashes.size()) {
      return false;
    }
    for (std::size_t k = 0; k < x.dashes.size(); ++k) {
      if (!near(x.dashes[k], y.dashes[k])) return false;
    }
  }
  return true;
}

doc::Color index_color(std::int64_t v) {
  if (v == 0) return doc::Color::by_block();
  if (v >= 1 && v <= 255) return doc::Color::from_index(static_cast<std::uint8_t>(v));
  return doc::Color::by_layer();
}

std::optional<doc::Gradient> dxf_gradient(const Groups& g) {
  const auto at450 = g.next(0, 450);
  if (!at450 || g.tags[*at450].value.as_i64() != 1) return std::nullopt;
  doc::Gradient gr;
  gr.name = "LINEAR";
  gr.centered = true;
  std::optional<doc::Color> slot_index[2];
  std::optional<doc::Color> slot_true[2];
  int open = -1;
  int opened = 0;
  for (std::size_t i = *at450 + 1; i < g.tags.size(); ++i) {
    const dxf::Tag& t = g.tags[i];
    if (t.code == 1001) break;
    switch (t.code) {
      case 460: gr.angle = t.f64(); break;
      case 461: gr.centered = std::abs(t.f64()) < 1e-9; break;
      case 470: gr.name = t.str(); break;
      case 463:
        open = opened < 2 ? opened : -1;
        ++opened;
        break;
      case 63:
        if (open >= 0) slot_index[open] = index_color(t.value.as_i64());
        break;
      case 421:
        if (open >= 0) {
          const auto u = static_cast<std::uint64_t>(t.value.as_i64());
          slot_true[open] = doc::Color::from_rgb({static_cast<std::uint8_t>((u >> 16) & 0xFF),
                                                  static_cast<std::uint8_t>((u >> 8) & 0xFF),
                                                  static_cast<std::uint8_t>(u & 0xFF)});
        }
        break;
      default: break;
    }
  }
  const auto pick = [&](int k, std::uint8_t def) {
    if (slot_true[k]) return *slot_true[k];
    if (slot_index[k]) return *slot_index[k];
    return doc::Color::from_index(def);
  };
  gr.color1 = pick(0, 5);
  gr.color2 = pick(1, 7);
  return gr;
}

std::optional<doc::Gradient> private_gradient(std::span<const dxf::Tag> x) {
  std::size_t i = 0;
  while (i < x.size() && !(x[i].code == 1000 && text_of(x[i]) == "GRADIENT")) ++i;
  if (i == x.size()) return std::nullopt;
  std::vector<std::string> texts;
  std::optional<double> angle;
  std::optional<bool> centered;
  for (std::size_t j = i + 1; j < x.size(); ++j) {
    if (x[j].code == 1000 && texts.size() < 3) texts.push_back(x[j].str());
    if (x[j].code == 1040 && !angle) angle = x[j].f64();
    if (x[j].code == 1070 && !centered) centered = x[j].value.as_i64() != 0;
  }
  doc::Gradient g;
  g.name = texts.size() > 0 ? texts[0] : "LINEAR";
  const auto color = [&](std::size_t k, std::uint8_t def) {
    if (texts.size() > k) {
      if (auto c = doc::Color::parse(texts[k])) return *c;
    }
    return doc::Color::from_index(def);
  };
  g.color1 = color(1, 5);
  g.color2 = color(2, 7);
  g.angle = angle ? *angle : 0.0;
  g.centered = centered.value_or(true);
  return g;
}

void origin_and_background(std::span<const dxf::Tag> x, doc::Hatch& h) {
  if (x.size() < 2) return;
  for (std::size_t i = 0; i + 1 < x.size(); ++i) {
    if (x[i].code != 1000 || text_of(x[i]) != "HATCH" || x[i + 1].code != 1011) continue;
    h.origin.x = x[i + 1].f64();
    if (i + 2 < x.size() && x[i + 2].code == 1021) h.origin.y = x[i + 2].f64();
    if (i + 4 < x.size() && x[i + 4].code == 1000) h.background = doc::Color::parse(x[i + 4].str());
    return;
  }
}

// [SECTION] Pattern lines between the file's frame and the model's. The
// model holds a line in the pattern's own frame, the file in the drawing's;
// turning one into the other and back is not exact in floating point. So
// the reader takes, of the numbers within a few units in the last place of
// the direct transform, those the writer's direct transform turns back into
// exactly the file's numbers; where there are none, the file's numbers are
// kept with the hatch. A value read is written back as it was, and saving
// an unchanged drawing gives the same bytes every time.

constexpr double kPatternRadToDeg = 57.29577951308232;

double pattern_scale(const doc::Hatch& h) { return std::isfinite(h.scale) && h.scale > 1e-9 ? h.scale : 1.0; }
double pattern_angle(const doc::Hatch& h) { return std::isfinite(h.angle) ? h.angle : 0.0; }

geom::Vec2 pattern_rot(geom::Vec2 p, double ang) {
  const double c = std::cos(ang);
  const double sn = std::sin(ang);
  return geom::Vec2{p.x * c - p.y * sn, p.x * sn + p.y * c};
}

// `x` moved by k units in the last place.
double ulps_away(double x, int k) {
  const double to = k < 0 ? -HUGE_VAL : HUGE_VAL;
  for (int i = 0; i < std::abs(k); ++i) x = std::nextafter(x, to);
  return x;
}

constexpr int kSearchUlps = 3;

// The number nearest `direct` (within a few units in the last place) that
// `writes_back` accepts; `direct` when none does.
template <class F>
double written_back(double direct, F writes_back) {
  if (!std::isfinite(direct)) return direct;
  for (int r = 0; r <= kSearchUlps; ++r) {
    for (const int k : {-r, r}) {
      const double c = ulps_away(direct, k);
      if (writes_back(c)) return c;
      if (r == 0) break;
    }
  }
  return direct;
}

// The same for a pair of numbers written back together, nearest rings first.
template <class F>
geom::Vec2 written_back(geom::Vec2 direct, F writes_back) {
  if (!direct.is_finite()) return direct;
  for (int r = 0; r <= kSearchUlps; ++r) {
    for (int i = -r; i <= r; ++i) {
      for (int j = -r; j <= r; ++j) {
        if (std::max(std::abs(i), std::abs(j)) != r) continue;
        const geom::Vec2 c{ulps_away(direct.x, i), ulps_away(direct.y, j)};
        if (writes_back(c)) return c;
      }
    }
  }
  return direct;
}

// Whether the model's values alone give back the file's numbers, so that
// nothing need be kept (the common case: no angle or scale of the hatch's
// own).
bool writes_back_exactly(const doc::HatchFileNumbers& n, const doc::Hatch& h) {
  if (h.angle * kPatternRadToDeg != n.angle_degrees) return false;
  for (std::size_t i = 0; i < n.lines.size(); ++i) {
    const FilePatternLine f = pattern_line_out(n.lines[i], h);
    const doc::PatternLine& want = n.file_lines[i];
    if (f.angle != want.angle || f.base != want.origin || f.offset != want.delta || f.dashes != want.dashes) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<doc::Hatch> hatch(std::span<const dxf::Tag> tags) {
  const T r(tags);
  const Groups g{tags};
  doc::Hatch h;
  const std::span<const dxf::Tag> x = dxf_ext::xdata(tags, "KAVREL");
  origin_and_background(x, h);

  h.pattern = ascii_uppercase(r.str(2, "SOLID"));
  h.solid = r.i64(70) == 1 || ascii_iequals(h.pattern, "SOLID");

  const auto at91 = g.next(0, 91);
  if (!at91) return std::nullopt;
  const std::int64_t paths = limit(g.tags[*at91].value.as_i64(), kMaxPaths);
  std::size_t pos = *at91 + 1;
  std::size_t budget = kVertexBudget;
  for (std::int64_t k = 0; k < paths; ++k) {
    if (!read_path(g, pos, budget, h.loops)) return std::nullopt;
  }

  // A scale of 0 or below would divide the pattern by nothing: it is taken
  // as 1, the same repair the definition lines get below.
  const double scale = r.f64(41, 1.0);
  h.scale = scale > 1e-9 ? scale : 1.0;
  h.angle = hatch_angle_in(r.f64(52));
  h.associative = r.i64(71) != 0;
  h.style = static_cast<std::uint8_t>(static_cast<std::uint64_t>(r.i64(75)) & 0xFFu);
  h.elevation = r.f64(30);

  if (!h.solid) {
    // Lines that differ from the built-in pattern of the same name (a metric
    // drawing's ANSI33, say) are kept: they are what the author drew.
    const doc::HatchPattern* builtin = doc::library::pattern(h.pattern);
    ReadLines lines = pattern_lines(g, h);
    auto kept = std::make_shared<doc::HatchFileNumbers>();
    kept->angle = h.angle;
    kept->angle_degrees = r.f64(52);
    kept->scale = h.scale;
    kept->origin = h.origin;
    if (builtin == nullptr || !same_lines(lines.model, builtin->lines)) {
      h.pattern_lines = lines.model;
      kept->lines = std::move(lines.model);
      kept->file_lines = std::move(lines.file);
      kept->has_lines = true;
    } else if (!draws_nothing(lines.model)) {
      // Within the rounding of the built-in lines, which the model holds:
      // the file's numbers stand for them.
      kept->lines = builtin->lines;
      kept->file_lines = std::move(lines.file);
      kept->has_lines = true;
    }
    if (!writes_back_exactly(*kept, h)) h.file_numbers.numbers = std::move(kept);
  }
  if (r.has(450)) {
    h.gradient = dxf_gradient(g);
  } else {
    h.gradient = private_gradient(x);
  }
  return h;
}

void mirror_hatch(doc::Hatch& h) {
  for (doc::HatchLoop& l : h.loops) {
    for (geom::PolyVertex& v : l.vertices) {
      v.p.x = -v.p.x;
      v.bulge = -v.bulge;
    }
  }
  h.angle = normalize_angle(kPi - h.angle);
  // The file's numbers were in the mirrored frame.
  h.file_numbers = {};
}

std::optional<doc::PatternLine> pattern_line_in(const FilePatternLine& f, const doc::Hatch& h) {
  const double s = pattern_scale(h);
  const double a = pattern_angle(h);
  // Numbers read never come out non-finite, but a product may.
  doc::PatternLine l;
  l.angle = written_back(f.angle - a * kPatternRadToDeg,
                         [&](double c) { return pattern_line_out(doc::PatternLine{c, {}, {}, {}}, h).angle == f.angle; });
  const double b = (l.angle + h.angle * kPatternRadToDeg) * kDegToRad;
  l.origin = written_back(pattern_rot(f.base - h.origin, -a) / s, [&](geom::Vec2 c) {
    return geom::Vec2{h.scale * (c.x * std::cos(h.angle) - c.y * std::sin(h.angle)) + h.origin.x,
                      h.scale * (c.x * std::sin(h.angle) + c.y * std::cos(h.angle)) + h.origin.y} == f.base;
  });
  l.delta = written_back(pattern_rot(f.offset, -f.angle * kDegToRad) / s, [&](geom::Vec2 c) {
    return geom::Vec2{h.scale * (c.x * std::cos(b) - c.y * std::sin(b)),
                      h.scale * (c.x * std::sin(b) + c.y * std::cos(b))} == f.offset;
  });
  for (const double d : f.dashes) l.dashes.push_back(written_back(d / s, [&](double c) { return h.scale * c == d; }));
  bool finite = std::isfinite(l.angle) && l.origin.is_finite() && l.delta.is_finite();
  for (const double d : l.dashes) finite = finite && std::isfinite(d);
  if (!finite) return std::nullopt;
  return l;
}

FilePatternLine pattern_line_out(const doc::PatternLine& l, const doc::Hatch& h) {
  const double s = h.scale;
  const double a = h.angle;
  // Degrees are added as degrees: a file's angle comes back as it was.
  FilePatternLine f;
  f.angle = l.angle + a * kPatternRadToDeg;
  const double b = f.angle * kDegToRad;
  f.base = {s * (l.origin.x * std::cos(a) - l.origin.y * std::sin(a)) + h.origin.x,
            s * (l.origin.x * std::sin(a) + l.origin.y * std::cos(a)) + h.origin.y};
  f.offset = {s * (l.delta.x * std::cos(b) - l.delta.y * std::sin(b)),
              s * (l.delta.x * std::sin(b) + l.delta.y * std::cos(b))};
  for (const double d : l.dashes) f.dashes.push_back(s * d);
  return f;
}

double hatch_angle_in(double degrees) {
  return written_back(degrees * kDegToRad, [&](double c) { return c * kPatternRadToDeg == degrees; });
}

}  // namespace kavrel::io::dxf_read
