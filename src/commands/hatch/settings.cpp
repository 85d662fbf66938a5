// Hatch settings: the HP* header variables with a command's parameters over
// them, origin modes and island styles, and the hatch entity they build.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "color/color.hpp"
#include "commands/hatch/hatch.hpp"
#include "doc/library.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"
#include "geom/curve.hpp"
#include "geom/region.hpp"

namespace kavrel::commands::hatch {

namespace {

// Resolves the settings of a hatch and builds the entity from them. HatchSettings::from reads the
// header variables first and lays the command's parameters over them, so a parameter of the wrong
// type leaves the header value or the default in force. HatchSettings::hatch then combines the
// settings with a set of loops, computing the origin from those loops and fetching the pattern
// lines. The small polygon helpers at the end keep no state.
std::optional<double> header_number(const doc::Header& h, std::string_view name) {
  const doc::HVal* v = h.get(name);
  if (v == nullptr) return std::nullopt;
  return v->as_f64();
}

std::optional<std::int64_t> header_int(const doc::Header& h, std::string_view name) {
  const doc::HVal* v = h.get(name);
  if (v == nullptr) return std::nullopt;
  return v->as_i64();
}

}  // namespace

// Case, spaces, underscores and hyphens are dropped before comparing, so "Bottom-Left" and
// "bottom_left" both give mode 1. Digits are not accepted, unlike in island_style.
std::optional<OriginMode> OriginMode::parse(std::string_view text) {
  std::string w;
  for (char c : trim_white_space(text)) {
    if (c == ' ' || c == '_' || c == '-') continue;
    w.push_back(ascii_lower(c));
  }
  if (w == "current" || w == "usecurrent") return OriginMode{0};
  if (w == "bottomleft") return OriginMode{1};
  if (w == "bottomright") return OriginMode{2};
  if (w == "topright") return OriginMode{3};
  if (w == "topleft") return OriginMode{4};
  if (w == "center" || w == "centre") return OriginMode{5};
  return std::nullopt;
}

// Modes 1 to 5 pick a point of the box around the loop vertices; mode 0 and any other value keep
// current.
Vec2 OriginMode::origin(std::span<const doc::HatchLoop> loops, Vec2 current) const {
  geom::Bounds2 box;
  for (const doc::HatchLoop& l : loops) {
    for (const geom::PolyVertex& v : l.vertices) box.extend(v.p);
  }
  // Without a single vertex there is no box to take a corner from.
  if (!box.is_valid()) return current;
  // Two forms keep the midpoint from overflowing: with unlike signs the halves are added, -4 and
  // 10 giving -2 + 5 = 3; with like signs half the difference is added, 2 and 10 giving 2 + 4 = 6.
  auto mid = [](double lo, double hi) { return (lo < 0) != (hi < 0) ? lo * 0.5 + hi * 0.5 : lo + (hi - lo) * 0.5; };
  switch (value) {
    case 1:
      return box.min;
    case 2:
      return {box.max.x, box.min.y};
    case 3:
      return box.max;
    case 4:
      return {box.min.x, box.max.y};
    case 5:
      return {mid(box.min.x, box.max.x), mid(box.min.y, box.max.y)};
    default:
      return current;
  }
}

// Takes the word, its first letter or the digit; the result is the same number that
// HPISLANDDETECTION holds.
std::optional<std::uint8_t> island_style(std::string_view text) {
  const std::string w = ascii_lowercase(trim_white_space(text));
  if (w == "normal" || w == "n" || w == "0") return 0;
  if (w == "outer" || w == "o" || w == "1") return 1;
  if (w == "ignore" || w == "i" || w == "2") return 2;
  return std::nullopt;
}

HatchSettings HatchSettings::from(const Session& s, const JsonValue& params, bool gradient) {
  HatchSettings out;
  // Static, so the reference bound to it stays valid when no drawing is open.
  static const doc::Header kEmpty;
  const doc::Header& h = s.drawing() != nullptr ? *s.drawing()->header : kEmpty;
  const bool obj = params.is_object();
  auto key = [&](std::string_view k) -> const JsonValue* { return obj ? params.find(k) : nullptr; };
  out.metric = doc::library::is_metric(h);

  if (const doc::HVal* v = h.get("HPNAME"); v != nullptr && v->if_str() != nullptr) {
    // Names compare upper-cased: a stored "solid" is the solid fill.
    out.pattern = ascii_uppercase(*v->if_str());
  }
  if (const JsonValue* p = key("pattern"); p != nullptr && p->is_string()) out.pattern = ascii_uppercase(*p->if_string());

  if (auto v = header_number(h, "HPSCALE"); v && std::isfinite(*v)) out.scale = *v;
  if (const JsonValue* p = key("scale"); p != nullptr) {
    if (auto v = p->as_f64(); v && std::isfinite(*v)) out.scale = *v;
  }
  // Written as a negation so that NaN would be caught too; zero and negative scales from the
  // header end up at 1e-9.
  if (!(out.scale >= 1e-9)) out.scale = 1e-9;

  if (auto v = header_number(h, "HPANG"); v && std::isfinite(*v)) out.angle = *v;
  const JsonValue* angle = key("angle");
  if (angle != nullptr) {
    // The parameter is in degrees and is converted, 90 becoming about 1.571, while HPANG is taken
    // over unconverted.
    if (auto v = angle->as_f64()) out.angle = *v * kRadiansPerDegree;
  }

  if (gradient) {
    doc::Gradient g;
    g.name = "LINEAR";
    if (const JsonValue* p = key("name"); p != nullptr && p->is_string()) g.name = *p->if_string();
    g.color1 = color::Color::from_index(5);
    g.color2 = color::Color::from_index(7);
    if (const JsonValue* p = key("color1"); p != nullptr && p->is_string()) {
      // A colour that can't be parsed keeps the default set above.
      if (auto c = color::Color::parse(*p->if_string())) g.color1 = *c;
    }
    if (const JsonValue* p = key("color2"); p != nullptr && p->is_string()) {
      if (auto c = color::Color::parse(*p->if_string())) g.color2 = *c;
    }
    // The gradient's own angle follows the parameter alone; HPANG reaches only out.angle.
    if (angle != nullptr) {
      if (auto v = angle->as_f64()) g.angle = *v * kRadiansPerDegree;
    }
    g.centered = true;
    out.gradient = std::move(g);
  }

  if (auto v = header_int(h, "HPASSOC")) out.associative = *v != 0;
  if (const JsonValue* p = key("associative"); p != nullptr && p->is_bool()) out.associative = *p->if_bool();

  if (auto v = header_int(h, "HPSEPARATE")) out.separate = *v != 0;
  if (const JsonValue* p = key("separate"); p != nullptr && p->is_bool()) out.separate = *p->if_bool();

  std::optional<Vec2> given;
  if (const JsonValue* p = key("origin"); p != nullptr) given = commands::point_value(*p);
  if (given) {
    out.origin = *given;
  } else if (const doc::HVal* v = h.get("HPORIGIN"); v != nullptr && v->if_point() != nullptr) {
    const geom::Vec3 p = *v->if_point();
    if (std::isfinite(p.x) && std::isfinite(p.y)) out.origin = {p.x, p.y};
  }

  std::optional<OriginMode> mode;
  // An explicit origin forces mode 0. Otherwise a header mode such as 3 would replace the given
  // point with a corner of the loops' box.
  if (given) {
    mode = OriginMode{0};
  } else if (const JsonValue* p = key("originMode"); p != nullptr && p->is_string()) {
    mode = OriginMode::parse(*p->if_string());
  }
  if (!mode) {
    // A mode outside 0 to 5 falls back to 0, so 9 gives 0; the island style below is clamped
    // instead, and 9 gives 2.
    if (auto v = header_int(h, "HPORIGINMODE")) mode = OriginMode{*v >= 0 && *v <= 5 ? static_cast<std::uint8_t>(*v)
                                                                                        : std::uint8_t{0}};
  }
  out.origin_mode = mode ? mode->value : 0;

  std::optional<std::uint8_t> style;
  if (const JsonValue* p = key("style"); p != nullptr && p->is_string()) style = island_style(*p->if_string());
  if (!style) {
    // Clamping comes before the narrowing cast, since 256 cast straight to eight bits would turn
    // into 0 and not 2.
    if (auto v = header_int(h, "HPISLANDDETECTION")) style = static_cast<std::uint8_t>(std::clamp<std::int64_t>(*v, 0, 2));
  }
  out.style = style.value_or(0);
  return out;
}

doc::Hatch HatchSettings::hatch(Loops loops) const {
  doc::Hatch h;
  // A hatch that is not associative keeps no reference to the objects its loops came from.
  if (!associative) {
    for (doc::HatchLoop& l : loops) l.sources.clear();
  }
  if (gradient) {
    // A gradient is stored as a solid fill with the gradient beside it, whatever pattern was set.
    h.pattern = "SOLID";
    h.solid = true;
  } else {
    h.pattern = pattern;
    h.solid = pattern == "SOLID";
  }
  // Has to run before the loops are moved into h below, as the box is measured from them.
  h.origin = OriginMode{origin_mode}.origin(loops, origin);
  h.pattern_lines = patfile::lines_for(h.pattern);
  // In a metric drawing the library's metric lines take the place of those just looked up. A name
  // without a metric version keeps what lines_for returned, such as a user pattern's lines.
  if (metric && !h.solid) {
    if (const doc::HatchPattern* mm = doc::library::pattern_metric(h.pattern)) h.pattern_lines = mm->lines;
  }
  h.loops = std::move(loops);
  h.scale = scale;
  h.angle = angle;
  h.associative = associative;
  h.style = style;
  h.gradient = gradient;
  h.elevation = 0;
  h.background = std::nullopt;
  return h;
}

// [SECTION] Shared geometry helpers

std::vector<Vec2> flatten(std::span<const geom::PolyVertex> vertices, double tolerance) {
  geom::Polyline p;
  p.vertices.assign(vertices.begin(), vertices.end());
  p.closed = true;
  return p.tessellate(tolerance);
}

double area_of(std::span<const Vec2> points) {
  if (points.size() < 3) return 0;
  return geom::region::signed_area(points);
}

// Casts a ray from p towards +x and flips at each edge it crosses. For the square from (0,0) to
// (4,4) and p = (1,2), only the edge at x = 4 lies to the right: one flip, so inside. With an
// empty polygon n - 1 wraps, but the loop body never runs.
bool inside(Vec2 p, std::span<const Vec2> polygon) {
  bool in = false;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vec2 a = polygon[i];
    const Vec2 b = polygon[j];
    // One strict comparison for both ends makes a vertex at exactly p.y count for one side only,
    // so two edges meeting there are not counted wrongly. It also rules out a.y == b.y, and with
    // it a division by zero.
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
      if (p.x < x) in = !in;
    }
  }
  return in;
}

std::vector<geom::PolyVertex> straight(std::span<const Vec2> points) {
  std::vector<geom::PolyVertex> out;
  out.reserve(points.size());
  for (const Vec2& p : points) out.push_back(geom::PolyVertex{p, 0, 0, 0});
  return out;
}

}  // namespace kavrel::commands::hatch
