// Support texts for commands and the polygon and rectangle vertex lists.
#include "engine/construct.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine::helpers {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// tan(22.5°): the bulge of a quarter circle.
constexpr double kQuarterBulge = 0.4142135623730951;

std::string backticked(std::string_view key) { return "`" + std::string(key) + "`"; }

// The direction of v in [0, 2π); 0 when it is not finite.
double heading(geom::Vec2 v) {
  double a = std::atan2(v.y, v.x);
  if (!std::isfinite(a)) return 0;
  // A tiny negative angle plus a full turn can round to exactly 2π, which the next check folds
  // back to 0.
  if (a < 0) a += kTwoPi;
  if (a >= kTwoPi) a = 0;
  return a;
}

// Clamping comes before the cast, so a negative count becomes 3 and not a huge size; 5000 becomes
// 1024.
std::size_t side_count(std::int64_t sides) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(sides, 3, 1024));
}

geom::PolyVertex vertex(double x, double y, double bulge = 0) { return geom::PolyVertex{{x, y}, bulge, 0, 0}; }

}  // namespace

std::expected<std::optional<SupportText>, EngineError> support_text(std::string_view id, const JsonValue& params,
                                                                    std::string_view file_key,
                                                                    std::string_view text_key) {
  if (!params.is_object()) return std::optional<SupportText>{};
  // A given text wins and the file is then never opened. A value under `text_key` that is not a
  // string is passed over, and the file key decides.
  if (const JsonValue* t = params.find(text_key); t != nullptr && t->is_string()) {
    const std::string& text = *t->if_string();
    // The size counts bytes, and a text of exactly the limit still passes.
    if (text.size() > kSupportTextLimit)
      return std::unexpected(commands::bad(id, backticked(text_key) + " is larger than 8 MB"));
    return std::optional<SupportText>{SupportText{text, "the given text"}};
  }
  const JsonValue* f = params.find(file_key);
  // An explicit null counts as not given, while any other value that is not a string is an error.
  if (f == nullptr || f->is_null()) return std::optional<SupportText>{};
  if (!f->is_string()) return std::unexpected(commands::bad(id, backticked(file_key) + " must be a file path"));
  const std::string& path = *f->if_string();
  auto bytes = read_text_file_limited(path, kSupportTextLimit);
  if (!bytes) {
    if (bytes.error().fault == FileReadFault::TooLarge)
      return std::unexpected(commands::bad(id, path + ": larger than 8 MB"));
    return std::unexpected(commands::bad(id, path + ": " + bytes.error().message(kSupportTextLimit)));
  }
  return std::optional<SupportText>{SupportText{utf8_lossy(*bytes), path}};
}

std::vector<geom::PolyVertex> polygon_vertices(std::int64_t sides, PolygonFit fit, geom::Vec2 c, geom::Vec2 p) {
  const geom::Vec2 d{p.x - c.x, p.y - c.y};
  double r = std::hypot(d.x, d.y);
  double a = heading(d);
  const std::size_t n = side_count(sides);
  const double step = kTwoPi / static_cast<double>(n);
  // Here the distance to `p` reaches only the middle of an edge, so the corners lie further out:
  // for a square at distance 1, 1 / cos 45° is about 1.414. Turning back half a step puts the
  // middle of the first edge on `p`.
  if (fit == PolygonFit::Circumscribed) {
    r /= std::cos(step / 2);
    a -= step / 2;
  }
  std::vector<geom::PolyVertex> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Each angle is worked out from `i`, not added up, so rounding errors don't build up around
    // the polygon.
    const double t = a + static_cast<double>(i) * step;
    out.push_back(vertex(c.x + r * std::cos(t), c.y + r * std::sin(t)));
  }
  return out;
}

// Walks along the outline, turning left by one step before each new edge. For a square on (0,0) →
// (1,0) the headings 90° and 180° add (1,1) and (0,1). The start point is not repeated at the end.
std::vector<geom::PolyVertex> polygon_from_edge(std::int64_t sides, geom::Vec2 p1, geom::Vec2 p2) {
  const std::size_t n = side_count(sides);
  const double step = kTwoPi / static_cast<double>(n);
  const geom::Vec2 d{p2.x - p1.x, p2.y - p1.y};
  const double len = std::hypot(d.x, d.y);
  double h = heading(d);
  std::vector<geom::PolyVertex> out;
  out.reserve(n);
  out.push_back(vertex(p1.x, p1.y));
  out.push_back(vertex(p2.x, p2.y));
  geom::Vec2 prev = p2;
  for (std::size_t i = 2; i < n; ++i) {
    h += step;
    prev = {prev.x + len * std::cos(h), prev.y + len * std::sin(h)};
    out.push_back(vertex(prev.x, prev.y));
  }
  return out;
}

// The corners may come in any order. All three outlines run counter-clockwise from the bottom
// edge.
std::vector<geom::PolyVertex> rect_with_corners(geom::Vec2 p1, geom::Vec2 p2, double f, double d1, double d2) {
  const double x0 = std::min(p1.x, p2.x);
  const double x1 = std::max(p1.x, p2.x);
  const double y0 = std::min(p1.y, p2.y);
  const double y1 = std::max(p1.y, p2.y);
  const double w = x1 - x0;
  const double h = y1 - y0;
  // The small slack lets a radius of exactly half the shorter side through despite rounding. On a
  // 10 × 4 rectangle a radius of 2 fits, while 2.1 moves on to the chamfer test.
  if (f > 0 && 2 * f <= std::min(w, h) + 1e-12) {
    const double b = kQuarterBulge;
    // A bulge belongs to the segment that leaves its vertex, so it sits where each arc begins.
    return {vertex(x0 + f, y0), vertex(x1 - f, y0, b), vertex(x1, y0 + f), vertex(x1, y1 - f, b),
            vertex(x1 - f, y1), vertex(x0 + f, y1, b), vertex(x0, y1 - f), vertex(x0, y0 + f, b)};
  }
  // `d1` is measured along x and `d2` along y at every corner, so each is tested against its own
  // side.
  if (d1 > 0 && d2 > 0 && 2 * d1 <= w + 1e-12 && 2 * d2 <= h + 1e-12) {
    return {vertex(x0 + d1, y0), vertex(x1 - d1, y0), vertex(x1, y0 + d2), vertex(x1, y1 - d2),
            vertex(x1 - d1, y1), vertex(x0 + d1, y1), vertex(x0, y1 - d2), vertex(x0, y0 + d2)};
  }
  return {vertex(x0, y0), vertex(x1, y0), vertex(x1, y1), vertex(x0, y1)};
}

}  // namespace kavrel::engine::helpers
