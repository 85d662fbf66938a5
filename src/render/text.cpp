// Text styles, font resolution and the placement of text entities.
#include "render/text.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <span>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/memory.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "doc/drawing.hpp"
#include "fonts/mtext.hpp"
#include "fonts/place.hpp"
#include "fonts/ttf.hpp"
#include "geom/region.hpp"
#include "render/builder.hpp"
#include "render/fill.hpp"
#include "render/lookups.hpp"

namespace kavrel::render {
namespace {

constexpr std::string_view kStrokeName = "Kavrel Stroke";

// Text lower than this many flattening tolerances is drawn as its box
// outside plots. The canvas flattens to a quarter to half a pixel, so that is
// text under two to four pixels: specks that would cost hundreds of triangle
// corners each, and that CAD users expect to see simplified.
constexpr double kTinyTextTolerances = 8;

fonts::HAlign halign_of(doc::HAlign a) {
  switch (a) {
    case doc::HAlign::Left: return fonts::HAlign::Left;
    case doc::HAlign::Center: return fonts::HAlign::Center;
    case doc::HAlign::Right: return fonts::HAlign::Right;
    case doc::HAlign::Aligned: return fonts::HAlign::Aligned;
    case doc::HAlign::Middle: return fonts::HAlign::Middle;
    case doc::HAlign::Fit: return fonts::HAlign::Fit;
  }
  return fonts::HAlign::Left;  // a value outside the enumeration
}

fonts::VAlign valign_of(doc::VAlign a) {
  switch (a) {
    case doc::VAlign::Baseline: return fonts::VAlign::Baseline;
    case doc::VAlign::Bottom: return fonts::VAlign::Bottom;
    case doc::VAlign::Middle: return fonts::VAlign::Middle;
    case doc::VAlign::Top: return fonts::VAlign::Top;
  }
  return fonts::VAlign::Baseline;  // a value outside the enumeration
}

fonts::TextPlacement placement(const doc::Text& t, const doc::TextStyle& style) {
  fonts::TextPlacement p;
  if (t.align_pt) p.align = t.align_pt->xy();
  p.insert = t.insert.xy();
  p.height = t.height;
  p.rotation = t.rotation;
  p.width_factor = t.width_factor;
  p.oblique = t.oblique;
  // The text's own generation flags, else the style's.
  p.backward = t.backward || style.backwards;
  p.upside_down = t.upside_down || style.upside_down;
  p.valign = valign_of(t.valign);
  p.halign = halign_of(t.halign);
  return p;
}

std::string_view trim(std::string_view s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Skips a code's argument up to and including its ';'.
std::size_t skip_arg(std::string_view s, std::size_t i) {
  const std::size_t semi = s.find(';', i);
  return semi == std::string_view::npos ? s.size() : semi + 1;
}

}  // namespace

doc::TextStyle text_style(const doc::Drawing& drawing, std::string_view name) {
  if (const doc::TextStyle* s = drawing.text_style(name)) return *s;
  return doc::TextStyle{};
}

fonts::TextFont resolve_font(const doc::Drawing& drawing, std::string_view name) {
  fonts::TextFont f = fonts::TextFont::resolve(name);
  if (!f.is_stroke()) return f;
  const std::string_view t = trim(name);
  if (t.empty() || ascii_iequals(t, kStrokeName)) return f;
  // The drawing's own FONTALT stands in last, before the stroke font.
  const std::string alt = drawing.header->str("FONTALT", "");
  if (alt.empty() || ascii_iequals(trim(alt), kStrokeName)) return f;
  return fonts::ttf::find(alt);
}

std::string_view shown_text(std::string_view value, std::string& cut) {
  // Bytes are at least as many as characters: most texts end the test here.
  if (value.size() <= kMaxTextChars) return value;
  // The cut form is kMaxTextChars characters with its "...": cut again, it
  // stays as it is.
  constexpr std::string_view kEllipsis = "...";
  constexpr std::size_t kKept = kMaxTextChars - kEllipsis.size();
  std::size_t chars = 0;
  std::size_t kept_end = 0;
  for (std::size_t at = 0; at < value.size(); ++at) {
    if ((static_cast<unsigned char>(value[at]) & 0xC0) == 0x80) continue;
    if (chars == kKept) kept_end = at;
    if (chars == kMaxTextChars) {
      cut.assign(value.substr(0, kept_end));
      cut += kEllipsis;
      return cut;
    }
    ++chars;
  }
  return value;
}

std::pair<fonts::Shaped, geom::Bounds2> place_text_entity(const doc::Drawing& drawing, const doc::Text& text,
                                                          std::string_view value) {
  const doc::TextStyle style = text_style(drawing, text.style);
  std::string cut;
  return fonts::place(resolve_font(drawing, style.font), shown_text(value, cut), placement(text, style));
}

std::optional<geom::Bounds2> text_entity_bounds(const doc::Drawing& drawing, const doc::Text& text,
                                                std::string_view value) {
  const doc::TextStyle style = text_style(drawing, text.style);
  std::string cut;
  return fonts::placed_bounds(resolve_font(drawing, style.font), shown_text(value, cut), placement(text, style));
}

std::optional<geom::Bounds2> text_entity_bounds(const fonts::TextFont& font, const doc::TextStyle& style,
                                                const doc::Text& text, std::string_view value) {
  std::string cut;
  return fonts::placed_bounds(font, shown_text(value, cut), placement(text, style));
}

fonts::MTextParams mtext_params(const doc::MText& t, const doc::TextStyle& style, fonts::TextFont font) {
  fonts::MTextParams p;
  if (t.columns) {
    fonts::ColumnParams c;
    if (!t.columns->auto_height) c.heights = t.columns->heights;
    c.count = std::max<std::uint32_t>(t.columns->count, 1);
    c.gutter = t.columns->gutter;
    c.height = t.columns->height;
    c.dynamic = t.columns->type == doc::MTextColumnType::Dynamic ? 1 : 0;
    c.flow_reversed = t.columns->flow_reversed;
    p.columns = std::move(c);
  }
  p.insertion = t.insert.xy();
  p.height = t.height;
  p.width = t.width;
  p.rotation = t.rotation;
  p.line_spacing = t.line_spacing;
  p.font = std::move(font);
  p.width_factor = style.width_factor;
  p.oblique = style.oblique;
  p.attach = t.attach;
  return p;
}

fonts::MTextLayout layout_mtext_entity(const doc::Drawing& drawing, const doc::MText& t) {
  const doc::TextStyle style = text_style(drawing, t.style);
  return fonts::mtext::layout_mtext_with(t.contents, mtext_params(t, style, resolve_font(drawing, style.font)));
}

namespace {

const doc::TextStyle& style_of(const Builder& b, const doc::Text& text) {
  const doc::TextStyle* s = b.lookups().text_style(text.style);
  static const doc::TextStyle kDefault{};
  return s ? *s : kDefault;
}

bool tiny_box(Builder& b, const Ctx& ctx, const Ink& ink, Vec2 d, Vec2 lo, Vec2 hi, float width);
bool by_records(const Builder& b, const fonts::TextFont& font);
bool boxes_by_frames(const Builder& b, const Ctx& ctx, const fonts::TextFont& font);
bool draw_from_frames(Builder& b, const Ctx& ctx, const Ink& ink, const fonts::TextFont& font, std::string_view value,
                      const fonts::TextPlacement& spec);
bool draw_from_records(Builder& b, const Ctx& ctx, const Ink& ink, const fonts::TextFont& font, std::string_view value,
                       const fonts::TextPlacement& spec, float width);

}  // namespace

fonts::Shaped place_text(Builder& b, const doc::Text& text, std::string_view value) {
  const doc::TextStyle& style = style_of(b, text);
  std::string cut;
  return fonts::place(b.lookups_mut().font(style.font), shown_text(value, cut), placement(text, style)).first;
}

void draw_text(Builder& b, const Ctx& ctx, const Ink& ink, const doc::Text& text, std::string_view whole,
               float width) {
  std::string cut;
  const std::string_view value = shown_text(whole, cut);
  if (value.size() != whole.size() || value.data() != whole.data()) {
    b.list.cut_texts = saturating_add(b.list.cut_texts, std::uint64_t{1});
  }
  const doc::TextStyle& style = style_of(b, text);
  const fonts::TextFont& font = b.lookups_mut().font(style.font);
  const fonts::TextPlacement spec = placement(text, style);
  // A line whose first glyph alone is higher than a speck needs no speck
  // test: it cannot be boxed. Such lines are looked for first where the
  // text's height says they are likely (nearly every line in a view that
  // shows its glyphs); a view of specks tests for them first.
  const bool records = by_records(b, font);
  const bool boxes = boxes_by_frames(b, ctx, font);
  const double tall = 2 * kTinyTextTolerances * b.options.tolerance;
  const bool likely = (records || boxes) && std::fabs(spec.height) * ctx.scale() >= tall;
  if (likely && draw_from_frames(b, ctx, ink, font, value, spec)) return;
  // A line that is a speck on the screen is boxed as draw_shaped boxes it,
  // from its points measured without shaping it: the whole drawing's view
  // shows most texts so. Readable text is told from its first glyphs' boxes:
  // it is not measured before it is shaped.
  if (!b.plot) {
    const double low = kTinyTextTolerances * b.options.tolerance / ctx.scale() * (1 + 1e-9);
    if (font.is_stroke()) {
      // Boxed along the drawing's x axis, as a run without glyph records.
      // Most lines are told readable from their first glyph, unmeasured;
      // a line lower than the limit is not asked (its glyph seldom tells).
      const bool readable = std::fabs(spec.height) >= low && fonts::stroke_first_glyph_spans(value, spec, low);
      if (const std::optional<Bounds2> box =
              readable ? std::nullopt : fonts::stroke_points_bounds(value, spec, low)) {
        if (!box->is_valid()) return;  // nothing drawn
        if (tiny_box(b, ctx, ink, {1, 0}, box->min, box->max, width)) return;
      } else if (!readable) {
        // A line with characters from a fallback face, boxed along its first
        // glyph record as tiny_text() boxes the run it is shaped to.
        if (const std::optional<fonts::AxisBox> fb = fonts::stroke_fallback_box(value, spec, low)) {
          if (tiny_box(b, ctx, ink, fb->axis, fb->lo, fb->hi, width)) return;
        }
      }
    } else if (const std::optional<fonts::AxisBox> box = fonts::outline_points_box(font, value, spec, low)) {
      if (tiny_box(b, ctx, ink, box->axis, box->lo, box->hi, width)) return;
    }
  }
  if (records && !likely && draw_from_frames(b, ctx, ink, font, value, spec)) return;
  if (records && draw_from_records(b, ctx, ink, font, value, spec, width)) return;
  if (boxes && !likely && draw_from_frames(b, ctx, ink, font, value, spec)) return;
  draw_placed(b, ctx, ink, font, value, spec, width);
}

namespace {

// Whether a glyph of a line is drawn as its kept mesh's ink box wherever
// it is placed, at every level: cached_mesh() finds the mesh (its first
// point is the outline's first, and the first contour starts there, so the
// two placed agree but for rounding far under the slack allowed) and
// cached_glyph() its box (some loop of the outline holds three steps, so
// every level's flattening gives it three points at least); the glyph has a
// record (the frame of one). Its box is that of its outline's points: the
// flattened curves of any level, and the contours, lie inside their control
// points' hull.
const Lookups::GlyphReach& glyph_reach(Lookups& lk, const fonts::ttf::LineGlyphs& line,
                                       const fonts::ttf::GlyphOutline& o) {
  // Most lines are a few letters of one font: found by address first.
  const Lookups::GlyphReach*& recent =
      lk.recent_glyph_reaches[(std::bit_cast<std::uintptr_t>(&o) >> 6) % lk.recent_glyph_reaches.size()];
  if (recent != nullptr && recent->outline.get() == &o) return *recent;
  if (const auto it = lk.glyph_reaches.find(&o); it != lk.glyph_reaches.end()) {
    recent = &it->second;
    return it->second;
  }
  Lookups::GlyphReach r;
  for (const fonts::ttf::OutlineRef& held : line.held) {
    if (held.get() == &o) r.outline = held;
  }
  const fonts::ttf::OutlinePath& path = o.path;
  bool finite = true;
  for (const Vec2 p : path.points) {
    finite = finite && p.is_finite();
    r.box.extend(p);
  }
  std::size_t longest = 0;
  std::size_t run = 0;
  std::size_t at = 0;
  for (const fonts::ttf::OutlinePath::Step step : path.steps) {
    const std::size_t need = fonts::ttf::OutlinePath::points_of(step);
    if (at + need > path.points.size()) break;
    at += need;
    run = step == fonts::ttf::OutlinePath::Step::Move ? 1 : run + 1;
    longest = std::max(longest, run);
  }
  r.boxed = r.outline != nullptr && finite && longest >= 3 && o.glyph < 65536 && o.found && o.face &&
            o.face->data != nullptr && !o.contours.empty() && !o.contours.front().empty() &&
            !path.points.empty() && path.points.front() == o.contours.front().front();
  if (r.outline == nullptr) {
    static const Lookups::GlyphReach kNone;
    return kNone;
  }
  recent = &lk.glyph_reaches.emplace(&o, std::move(r)).first->second;
  return *recent;
}

// The reach of a line in an outline font (see text_reach()).
std::optional<TextReach> outline_reach(Builder& b, const fonts::TextFont& font, std::string_view value,
                                       const fonts::TextPlacement& spec) {
  thread_local fonts::ttf::LineGlyphs line;
  fonts::LineMap map;
  if (!fonts::outline_line(font, value, spec, line, map)) return std::nullopt;
  // Placed points far from the line's own scale could round past the
  // slack cached_mesh() allows: such lines are drawn to tell.
  const double h = line.height, w = line.width_factor, shear = line.shear;
  if (!(std::fabs(line.advance) <= 1e6 * h)) return std::nullopt;
  Lookups& lk = b.lookups_mut();
  Bounds2 local;
  for (const fonts::ttf::LineGlyph& g : line.glyphs) {
    const fonts::ttf::GlyphOutline& o = *g.outline;
    const Lookups::GlyphReach& r = glyph_reach(lk, line, o);
    if (!r.boxed || !std::isfinite(h * 1000.0 / o.ref_height)) return std::nullopt;
    const double k = h / o.ref_height;
    const Bounds2& q = r.box;
    for (const Vec2 c : {q.min, Vec2{q.max.x, q.min.y}, q.max, Vec2{q.min.x, q.max.y}}) {
      const Vec2 p = fonts::ttf::placed_point(c, g.pen, k, w, shear);
      if (!p.is_finite()) return std::nullopt;
      local.min.x = p.x < local.min.x ? p.x : local.min.x;
      local.min.y = p.y < local.min.y ? p.y : local.min.y;
      local.max.x = p.x > local.max.x ? p.x : local.max.x;
      local.max.y = p.y > local.max.y ? p.y : local.max.y;
    }
  }
  TextReach out;
  out.vertices = 6 * std::uint64_t{line.glyphs.size()};
  out.glyph_records = !line.glyphs.empty();
  if (!local.is_valid()) return line.glyphs.empty() ? std::optional<TextReach>(out) : std::nullopt;
  // The map is affine, and turns and mirrors only: a box along the line
  // placed holds every point placed, and every box along the line's own
  // direction around them (a speck's). Rounding, of the placement and of
  // the outline's flattening, is far under the slack.
  double mag = std::fabs(map.base.x) + std::fabs(map.base.y) + std::fabs(map.dx) + std::fabs(map.dy);
  for (const Vec2 c : {local.min, local.max}) mag += std::fabs(c.x) + std::fabs(c.y);
  for (const Vec2 c : {local.min, Vec2{local.max.x, local.min.y}, local.max, Vec2{local.min.x, local.max.y}}) {
    const Vec2 p = map(c);
    if (!p.is_finite()) return std::nullopt;
    out.box.extend_finite(p);
  }
  const double slack = 1e-9 * mag;
  if (!std::isfinite(slack)) return std::nullopt;
  out.box = out.box.grown(slack);
  return out;
}

}  // namespace

std::optional<TextReach> text_reach(Builder& b, const Ctx& ctx, const doc::Text& text, std::string_view whole) {
  std::string cut;
  const std::string_view value = shown_text(whole, cut);
  const doc::TextStyle& style = style_of(b, text);
  const fonts::TextFont& font = b.lookups_mut().font(style.font);
  if (!font.is_stroke()) {
    // Each glyph its ink box's two triangles, or the line a speck's box.
    if (!boxes_by_frames(b, ctx, font)) return std::nullopt;
    return outline_reach(b, font, value, placement(text, style));
  }
  const std::optional<fonts::StrokeReach> r = fonts::stroke_reach(value, placement(text, style));
  if (!r) return std::nullopt;
  // A line shown as a speck is its box: five vertices, inside the points'
  // box, however few points the line has.
  return TextReach{r->box, r->points == 0 ? 0 : std::max<std::uint64_t>(r->points, 5), false};
}

std::vector<std::string> mtext_paragraphs(std::string_view s) {
  std::vector<std::string> out(1);
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '{' || c == '}') {
      ++i;
      continue;
    }
    if (c != '\\' || i + 1 >= s.size()) {
      out.back().push_back(c);
      ++i;
      continue;
    }
    const char code = s[i + 1];
    i += 2;
    switch (code) {
      case 'P':
        out.emplace_back();
        break;
      case '~':
        out.back().push_back(' ');
        break;
      case '\\':
      case '{':
      case '}':
        out.back().push_back(code);
        break;
      case 'S': {
        const std::size_t end = skip_arg(s, i);
        std::string_view stack = s.substr(i, end - i);
        if (!stack.empty() && stack.back() == ';') stack.remove_suffix(1);
        for (char k : stack) out.back().push_back(k == '^' || k == '#' ? '/' : k);
        i = end;
        break;
      }
      case 'U': {
        // \U+XXXX: exactly four hexadecimal digits.
        std::uint32_t cp = 0;
        bool ok = i + 5 <= s.size() && s[i] == '+';
        for (std::size_t k = 1; ok && k <= 4; ++k) {
          const char h = s[i + k];
          if (!std::isxdigit(static_cast<unsigned char>(h))) {
            ok = false;
            break;
          }
          cp = cp * 16 + static_cast<std::uint32_t>(h <= '9' ? h - '0' : (ascii_lower(h) - 'a' + 10));
        }
        if (!ok) {
          out.back() += "\\U";
          break;
        }
        i += 5;
        if (cp >= 0xD800 && cp <= 0xDFFF) break;  // no character: dropped
        utf8_append(out.back(), static_cast<char32_t>(cp));
        break;
      }
      case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': case 'N':
        break;
      case 'A': case 'C': case 'c': case 'F': case 'f': case 'H': case 'Q': case 'T': case 'W': case 'p':
        i = skip_arg(s, i);
        break;
      default:
        out.back().push_back('\\');
        out.back().push_back(code);
        break;
    }
  }
  return out;
}

Ink piece_ink(const std::optional<fonts::TextColor>& c, const Ink& entity) {
  if (!c) return entity;
  Ink k;
  switch (c->kind) {
    case fonts::TextColor::Kind::Rgb:
      k.rgb = Rgb{static_cast<std::uint8_t>(c->value & 0xFF), static_cast<std::uint8_t>((c->value >> 8) & 0xFF),
                  static_cast<std::uint8_t>((c->value >> 16) & 0xFF)};
      k.contrast = false;
      k.aci = 0;
      return k;
    case fonts::TextColor::Kind::Aci:
      if (c->value < 1 || c->value > 255) return entity;
      k.rgb = Color::from_index(static_cast<std::uint8_t>(c->value)).resolve(Color::from_index(7), Color::from_index(7));
      k.contrast = c->value == 7;
      k.aci = static_cast<std::uint8_t>(c->value);
      return k;
  }
  return entity;
}

// [SECTION] Glyphs at the detail a view needs

namespace {

// A glyph no larger than this many tolerances is drawn as its box: its shape
// cannot be made out, and a box is two triangles. From kBoxGlyphTolerance
// (outline units) on, a glyph whose simplified contours enclose nothing is
// drawn as its box too rather than vanishing.
constexpr double kBoxGlyphTolerances = 4;
constexpr double kBoxGlyphTolerance = 32;
// Segments one curve is flattened into at most.
constexpr double kMaxCurveSegments = 64;
// Corners of a glyph's loops beyond which it is swept rather than cut into
// ears.
constexpr std::size_t kMaxEarCorners = 400;

using fonts::ttf::OutlinePath;

double segments_for(double second_difference, double tol) {
  const double n = std::ceil(std::sqrt(second_difference / tol));
  return std::isfinite(n) ? std::clamp(n, 1.0, kMaxCurveSegments) : kMaxCurveSegments;
}

// The outline's loops flattened within `tol`: a quadratic's chord error is a
// quarter of its second difference over n², a cubic's three quarters of the
// larger one.
std::vector<std::vector<Vec2>> flatten_path(const OutlinePath& path, double tol) {
  std::vector<std::vector<Vec2>> loops;
  std::size_t at = 0;
  Vec2 last;
  for (const OutlinePath::Step step : path.steps) {
    const std::size_t need = OutlinePath::points_of(step);
    if (at + need > path.points.size()) break;
    const Vec2* q = path.points.data() + at;
    at += need;
    if (step == OutlinePath::Step::Move || loops.empty()) loops.emplace_back();
    std::vector<Vec2>& loop = loops.back();
    switch (step) {
      case OutlinePath::Step::Move:
      case OutlinePath::Step::Line:
        loop.push_back(q[0]);
        break;
      case OutlinePath::Step::Quad: {
        const Vec2 p0 = last, c = q[0], p1 = q[1];
        const double n = segments_for((p0 - c * 2.0 + p1).length() / 4, tol);
        for (double i = 1; i <= n; ++i) {
          const double t = i / n, u = 1 - t;
          loop.push_back(p0 * (u * u) + c * (2 * t * u) + p1 * (t * t));
        }
        break;
      }
      case OutlinePath::Step::Cubic: {
        const Vec2 p0 = last, c1 = q[0], c2 = q[1], p1 = q[2];
        const double d = std::max((p0 - c1 * 2.0 + c2).length(), (c1 - c2 * 2.0 + p1).length());
        const double n = segments_for(0.75 * d, tol);
        for (double i = 1; i <= n; ++i) {
          const double t = i / n, u = 1 - t;
          loop.push_back(p0 * (u * u * u) + c1 * (3 * t * u * u) + c2 * (3 * t * t * u) + p1 * (t * t * t));
        }
        break;
      }
    }
    last = q[need - 1];
  }
  return loops;
}

double seg_distance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const double len2 = ab.dot(ab);
  const double t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0, 1.0) : 0.0;
  return (p - (a + ab * t)).length();
}

// Douglas-Peucker on a closed loop (no repeated end point): the points that
// keep it within `tol`, split at the point farthest from the first.
std::vector<Vec2> simplify_loop(const std::vector<Vec2>& loop, double tol) {
  const std::size_t n = loop.size();
  if (n < 4) return loop;
  std::size_t far = 0;
  double best = -1;
  for (std::size_t i = 1; i < n; ++i) {
    const double d = (loop[i] - loop[0]).length();
    if (d > best) {
      best = d;
      far = i;
    }
  }
  std::vector<char> keep(n + 1, 0);
  keep[0] = keep[far] = keep[n] = 1;
  // Ranges over the loop with index n standing for the first point again.
  std::vector<std::pair<std::size_t, std::size_t>> todo{{0, far}, {far, n}};
  const auto at = [&](std::size_t i) { return loop[i == n ? 0 : i]; };
  while (!todo.empty()) {
    const auto [a, b] = todo.back();
    todo.pop_back();
    if (b <= a + 1) continue;
    std::size_t worst = a;
    double d = -1;
    for (std::size_t i = a + 1; i < b; ++i) {
      const double e = seg_distance(loop[i], at(a), at(b));
      if (e > d) {
        d = e;
        worst = i;
      }
    }
    if (d <= tol) continue;
    keep[worst] = 1;
    todo.push_back({a, worst});
    todo.push_back({worst, b});
  }
  std::vector<Vec2> out;
  for (std::size_t i = 0; i < n; ++i) {
    if (keep[i]) out.push_back(loop[i]);
  }
  return out;
}

// Whether segments ab and cd meet (touching counts).
bool segments_meet(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  const auto side = [](Vec2 p, Vec2 q, Vec2 r) { return (q - p).cross(r - p); };
  const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  const auto on = [](Vec2 p, Vec2 q, Vec2 r) {  // r on segment pq, given collinear
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  return (d1 == 0 && on(c, d, a)) || (d2 == 0 && on(c, d, b)) || (d3 == 0 && on(a, b, c)) || (d4 == 0 && on(a, b, d));
}

// Ear clipping of one counter-clockwise polygon (bridged holes repeat
// vertices); false when no ear is found.
bool clip_ears(std::vector<Vec2> poly, std::vector<Vec2>& out) {
  const auto in_triangle = [](Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    return (b - a).cross(p - a) >= 0 && (c - b).cross(p - b) >= 0 && (a - c).cross(p - c) >= 0;
  };
  std::size_t guard = 0;
  while (poly.size() > 3) {
    const std::size_t n = poly.size();
    bool clipped = false;
    for (std::size_t i = 0; i < n && !clipped; ++i) {
      const Vec2 a = poly[(i + n - 1) % n], b = poly[i], c = poly[(i + 1) % n];
      const double turn = (b - a).cross(c - b);
      if (turn < 0) continue;  // reflex
      if (turn > 0) {
        bool empty = true;
        for (std::size_t k = 0; k < n && empty; ++k) {
          const Vec2 p = poly[k];
          if (p == a || p == b || p == c) continue;
          if (in_triangle(p, a, b, c)) empty = false;
        }
        if (!empty) continue;
        out.insert(out.end(), {a, b, c});
      }
      // A straight corner goes without a triangle.
      poly.erase(poly.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
    }
    if (!clipped || ++guard > 100'000) return false;
  }
  if (poly.size() == 3 && (poly[1] - poly[0]).cross(poly[2] - poly[1]) > 0) out.insert(out.end(), poly.begin(), poly.end());
  return true;
}

// Few triangles for simple loops filled by winding, none crossing another:
// each filled loop with the holes inside it bridged in, cut into ears (n - 2
// triangles for n corners, where the sweep makes two per band). Nothing when
// the loops cross, nest other than alternately, or the triangles do not add
// up to the area: the caller sweeps instead.
std::optional<std::vector<Vec2>> ear_triangles(const std::vector<std::vector<Vec2>>& loops) {
  // The checks cost the square of the corners and clipping up to the cube:
  // a glyph with more (a hostile or very ornate font) is swept.
  std::size_t corners = 0;
  for (const auto& l : loops) corners += l.size();
  if (corners > kMaxEarCorners) return std::nullopt;
  const std::size_t m = loops.size();
  std::vector<double> area(m);
  for (std::size_t i = 0; i < m; ++i) {
    area[i] = geom::region::signed_area(loops[i]);
    if (!(std::abs(area[i]) > 0)) return std::nullopt;
  }
  // No edge meets another except its neighbours in its own loop.
  for (std::size_t i = 0; i < m; ++i) {
    const auto& li = loops[i];
    for (std::size_t a = 0; a < li.size(); ++a) {
      const Vec2 p = li[a], q = li[(a + 1) % li.size()];
      for (std::size_t j = i; j < m; ++j) {
        const auto& lj = loops[j];
        for (std::size_t b = j == i ? a + 1 : 0; b < lj.size(); ++b) {
          if (j == i && (b == a + 1 || (a == 0 && b + 1 == li.size()))) continue;
          if (segments_meet(p, q, lj[b], lj[(b + 1) % lj.size()])) return std::nullopt;
        }
      }
    }
  }
  // The parent of a loop: the smallest loop around it.
  std::vector<std::optional<std::size_t>> parent(m);
  std::vector<int> depth(m, 0);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < m; ++j) {
      if (i == j || std::abs(area[j]) <= std::abs(area[i])) continue;
      if (!geom::region::point_in_polygon(loops[i][0], loops[j])) continue;
      if (!parent[i] || std::abs(area[j]) < std::abs(area[*parent[i]])) parent[i] = j;
    }
  }
  for (std::size_t i = 0; i < m; ++i) {
    for (auto p = parent[i]; p; p = parent[*p]) {
      if (++depth[i] > static_cast<int>(m)) return std::nullopt;
    }
    // Winding must alternate: a hole turns against the loop around it.
    if (parent[i] && (area[i] > 0) == (area[*parent[i]] > 0)) return std::nullopt;
  }
  std::vector<Vec2> out;
  double want = 0;
  for (std::size_t i = 0; i < m; ++i) {
    if (depth[i] % 2 != 0) continue;
    std::vector<Vec2> poly = loops[i];
    if (area[i] < 0) std::reverse(poly.begin(), poly.end());
    want += std::abs(area[i]);
    std::vector<std::vector<Vec2>> holes;
    for (std::size_t j = 0; j < m; ++j) {
      if (parent[j] != i) continue;
      holes.push_back(loops[j]);
      if (area[j] > 0) std::reverse(holes.back().begin(), holes.back().end());
      want -= std::abs(area[j]);
    }
    // Holes from the rightmost in: each joined at its rightmost corner to the
    // nearest corner it sees without crossing an edge.
    const auto right = [](const std::vector<Vec2>& h) {
      return static_cast<std::size_t>(std::max_element(h.begin(), h.end(), [](Vec2 a, Vec2 b) { return a.x < b.x; }) -
                                      h.begin());
    };
    std::sort(holes.begin(), holes.end(),
              [&](const auto& a, const auto& b) { return a[right(a)].x > b[right(b)].x; });
    for (std::size_t h = 0; h < holes.size(); ++h) {
      const std::vector<Vec2>& hole = holes[h];
      const Vec2 mv = hole[right(hole)];
      std::vector<std::size_t> order(poly.size());
      for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
      std::sort(order.begin(), order.end(),
                [&](std::size_t a, std::size_t b) { return (poly[a] - mv).length() < (poly[b] - mv).length(); });
      const auto clear = [&](Vec2 pv) {
        const auto blocked = [&](const std::vector<Vec2>& l) {
          for (std::size_t e = 0; e < l.size(); ++e) {
            const Vec2 a = l[e], b = l[(e + 1) % l.size()];
            if (a == pv || b == pv || a == mv || b == mv) continue;
            if (segments_meet(mv, pv, a, b)) return true;
          }
          return false;
        };
        if (blocked(poly)) return false;
        for (std::size_t o = h; o < holes.size(); ++o) {
          if (blocked(holes[o])) return false;
        }
        // The bridge runs inside the polygon: its midpoint lies within it.
        return geom::region::point_in_polygon((mv + pv) * 0.5, poly);
      };
      std::optional<std::size_t> at;
      for (const std::size_t k : order) {
        if (clear(poly[k])) {
          at = k;
          break;
        }
      }
      if (!at) return std::nullopt;
      std::vector<Vec2> joined(poly.begin(), poly.begin() + static_cast<std::ptrdiff_t>(*at) + 1);
      const std::size_t r = right(hole);
      for (std::size_t k = 0; k <= hole.size(); ++k) joined.push_back(hole[(r + k) % hole.size()]);
      joined.insert(joined.end(), poly.begin() + static_cast<std::ptrdiff_t>(*at), poly.end());
      poly = std::move(joined);
    }
    if (!clip_ears(std::move(poly), out)) return std::nullopt;
  }
  double got = 0;
  for (std::size_t i = 0; i + 2 < out.size(); i += 3) got += (out[i + 1] - out[i]).cross(out[i + 2] - out[i]) / 2;
  if (!(std::abs(got - want) <= 1e-6 * want)) return std::nullopt;
  return out;
}

struct MeshKey {
  std::uintptr_t addr = 0;
  std::size_t len = 0;
  std::uint32_t face = 0;
  std::uint16_t glyph = 0;
  int level = 0;
  bool operator==(const MeshKey&) const = default;
};

struct MeshKeyHash {
  std::size_t operator()(const MeshKey& k) const noexcept {
    std::uint64_t h = k.addr * 0x9E3779B97F4A7C15ull;
    h ^= k.len + 0x7F4A7C15ull + (h << 6) + (h >> 2);
    h ^= (std::uint64_t{k.face} << 40) ^ (std::uint64_t{k.glyph} << 8) ^ static_cast<std::uint64_t>(k.level + 16);
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

struct MeshEntry {
  fonts::FontBytes keep;  // the key's address stays this font's while the entry lives
  std::shared_ptr<const GlyphMesh> mesh;
};

constexpr std::size_t kMeshCacheLimit = 40'000;

struct MeshCache {
  std::mutex mutex;
  std::unordered_map<MeshKey, MeshEntry, MeshKeyHash> map;
};

MeshCache& mesh_cache() {
  static MeshCache* cache = new MeshCache;  // lives to the end of the process
  return *cache;
}

// Draws the box from lo to hi in the frame along unit d (u along d, v along
// its normal) as a closed polyline when it is lower than the tiny text's
// height on the screen; true when it did.
bool tiny_box(Builder& b, const Ctx& ctx, const Ink& ink, Vec2 d, Vec2 lo, Vec2 hi, float width) {
  const Vec2 n{-d.y, d.x};
  const double high = (hi.y - lo.y) * ctx.scale();
  if (!std::isfinite(high) || !std::isfinite(hi.x - lo.x) || high >= kTinyTextTolerances * b.options.tolerance) {
    return false;
  }
  const Vec2 box[] = {d * lo.x + n * lo.y, d * hi.x + n * lo.y, d * hi.x + n * hi.y, d * lo.x + n * hi.y,
                      d * lo.x + n * lo.y};
  b.polyline(ctx, ink, box, width);
  return true;
}

enum class Tiny : std::uint8_t { Drawn, NotTiny, Undecided };

// The points of a run as they are.
struct AsPlaced {
  Vec2 operator()(Vec2 p) const noexcept { return p; }
};

// Draws the text as its box (a closed polyline along its baseline) when it
// is tiny on the screen (Drawn), reading its glyph groups no further than
// the first `groups`: Undecided when those do not tell. `place` gives each
// point of the run where it is drawn.
template <class Place = AsPlaced>
Tiny tiny_text(Builder& b, const Ctx& ctx, const Ink& ink, const fonts::Shaped& text, float width,
               std::size_t groups = SIZE_MAX, Place place = {}) {
  if (b.plot || (text.contours.empty() && text.polylines.empty())) return Tiny::NotTiny;
  // The text's own frame: along its first glyph's baseline, else the x axis.
  const Vec2 d = fonts::box_axis(text);
  if (!d.is_finite()) return Tiny::NotTiny;
  const Vec2 n{-d.y, d.x};
  double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
  const auto take = [&](std::span<const Vec2> run) {
    for (const Vec2 at : run) {
      const Vec2 p = place(at);
      const double u = p.dot(d), v = p.dot(n);
      u0 = std::min(u0, u);
      u1 = std::max(u1, u);
      v0 = std::min(v0, v);
      v1 = std::max(v1, v);
    }
  };
  const double scale = ctx.scale();
  const double tiny = kTinyTextTolerances * b.options.tolerance;
  // The height only grows as runs are taken: text found high enough part of
  // the way (readable text, after a glyph or two) is not looked at further.
  const auto high_enough = [&] { return (v1 - v0) * scale >= tiny; };
  // Strokes are told point by point, reading only the height: readable
  // stroke text is found so within its first stroke or two, and the width
  // matters only for a box.
  const auto height_tells = [&] {
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& pl : text.polylines) {
      for (const Vec2 p : pl) {
        const double v = place(p).dot(n);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if ((hi - lo) * scale >= tiny) return true;
      }
    }
    return false;
  };
  if (height_tells()) return Tiny::NotTiny;
  for (const auto& pl : text.polylines) take(pl);
  if (high_enough()) return Tiny::NotTiny;
  for (std::size_t i = 0; i < text.contours.size(); ++i) {
    if (i >= groups) return Tiny::Undecided;
    for (const auto& contour : text.contours[i]) take(contour);
    if (high_enough()) return Tiny::NotTiny;
  }
  return tiny_box(b, ctx, ink, d, {u0, v0}, {u1, v1}, width) ? Tiny::Drawn : Tiny::NotTiny;
}

// What drawing a glyph from its kept mesh reads of it: the face and glyph,
// and its record's frame (see fonts::TextGlyph) where it is placed.
struct GlyphRef {
  const fonts::FontBytes& font;
  std::uint32_t face_index = 0;
  std::uint16_t glyph_id = 0;
  Vec2 origin;
  Vec2 x_axis;
  Vec2 y_axis;
};

GlyphRef ref_of(const fonts::TextGlyph& g) {
  return GlyphRef{g.font, g.face_index, g.glyph_id, g.origin, g.x_axis, g.y_axis};
}

// The mesh of a glyph at a level: from the builder's recent ones, else from
// the process-wide cache (and then kept among the recent ones).
const std::shared_ptr<const GlyphMesh>& recent_mesh(Builder& b, const GlyphRef& g, int level) {
  constexpr std::size_t kSlots = 512;
  if (b.recent_meshes.empty()) b.recent_meshes.resize(kSlots);
  const auto font = std::bit_cast<std::uintptr_t>(g.font.get());
  const std::size_t at =
      ((font >> 4) * 31 + std::size_t{g.glyph_id} * 7 + static_cast<std::size_t>(level) + g.face_index) % kSlots;
  Builder::RecentMesh& slot = b.recent_meshes[at];
  if (slot.font.get() != g.font.get() || slot.face != g.face_index || slot.glyph != g.glyph_id ||
      slot.level != level) {
    slot.mesh = glyph_mesh(g.font, g.face_index, g.glyph_id, level);
    slot.font = g.font;
    slot.face = g.face_index;
    slot.glyph = g.glyph_id;
    slot.level = level;
  }
  return slot.mesh;
}

// Whether d.length() <= r. The sum of squares here and the square of the
// length hypot() gives are each within a few roundings of the exact square,
// so the sum decides wherever it lies clearly below or above r squared; the
// length decides where it does not, and where a square could leave the
// normal numbers.
bool within(Vec2 d, double r) {
  const double q = d.x * d.x + d.y * d.y;
  if (r > 1e-100 && r < 1e100 && q < 1e250) {
    const double rr = r * r;
    if (q < rr * (1 - 1e-9)) return true;
    if (q > rr * (1 + 1e-9)) return false;
  }
  return d.length() <= r;
}

// The glyph's mesh from the cache at the detail the view needs, when its
// record and its placed first point `want` agree; null to triangulate its
// contours.
const std::shared_ptr<const GlyphMesh>* cached_mesh(Builder& b, const Ctx& ctx, const GlyphRef& g, Vec2 want) {
  if (!g.font) return nullptr;
  const Vec2 ax = g.x_axis * 1e-3, ay = g.y_axis * 1e-3;
  const double lx = ax.length(), ly = ay.length();
  const double unit = std::max(lx, ly) * ctx.scale();
  const auto& mesh = recent_mesh(b, g, glyph_level(unit, b.options.tolerance));
  if (!mesh || !mesh->first) return nullptr;
  const Vec2 start = g.origin + ax * mesh->first->x + ay * mesh->first->y;
  const double slack = 1e-6 * (lx + ly) * 1000 + 1e-9 * std::max(std::abs(want.x), std::abs(want.y));
  if (!within(start - want, slack)) return nullptr;
  return &mesh;
}

const std::shared_ptr<const GlyphMesh>* cached_mesh(Builder& b, const Ctx& ctx, const fonts::TextGlyph& g,
                                                    const fonts::ContourGroups::Group& group) {
  if (group.empty() || group.front().empty()) return nullptr;
  return cached_mesh(b, ctx, ref_of(g), group.front().front());
}

// The triangles of the glyph's cached mesh in entity coordinates; with
// `box`, the two triangles of its ink box instead.
bool cached_glyph(const GlyphRef& g, const GlyphMesh& mesh, bool box, std::vector<Vec2>& out) {
  const Vec2 ax = g.x_axis * 1e-3, ay = g.y_axis * 1e-3;
  const auto place = [&](Vec2 q) { return g.origin + ax * q.x + ay * q.y; };
  out.clear();
  if (box) {
    const Bounds2& k = mesh.ink;
    if (!k.is_valid()) return false;
    const Vec2 p0 = place(k.min), p1 = place({k.max.x, k.min.y}), p2 = place(k.max), p3 = place({k.min.x, k.max.y});
    out.insert(out.end(), {p0, p1, p2, p0, p2, p3});
    return true;
  }
  out.reserve(mesh.triangles.size());
  for (const Vec2 q : mesh.triangles) out.push_back(place(q));
  return true;
}

// Room for one more glyph record, doubling as the vector itself would. A
// plot of many texts grows its records (large ones) into fresh memory
// several times: the new block asks for huge pages, as the vertex arrays do.
void room_for_record(std::vector<PlotText>& texts) {
  if (texts.size() < texts.capacity()) return;
  std::vector<PlotText> fresh;
  fresh.reserve(std::max<std::size_t>(64, 2 * texts.capacity()));
  advise_huge_pages(fresh.data(), fresh.capacity() * sizeof(PlotText));
  std::move(texts.begin(), texts.end(), std::back_inserter(fresh));
  texts.swap(fresh);
}

}  // namespace

int glyph_level(double unit, double tolerance) noexcept {
  const double tol = tolerance / unit;
  if (!(tol > 0) || std::isnan(tol)) return kFinestGlyphLevel;
  if (!std::isfinite(tol)) return kCoarsestGlyphLevel;
  // A normal number m * 2^e (1 <= m < 2) has log2 between e and e + 1, and
  // a logarithm off by far less than its distance from either when m is
  // not within 2^-22 of 1 or 2: its floor is then e, read from the bits.
  const auto bits = std::bit_cast<std::uint64_t>(tol);
  const auto biased = static_cast<int>(bits >> 52);  // the sign is clear
  const std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  constexpr std::uint64_t kMargin = std::uint64_t{1} << 30;
  int k = 0;
  if (biased > 0 && m > kMargin && m < (std::uint64_t{1} << 52) - kMargin) {
    k = biased - 1023;
  } else {
    k = static_cast<int>(std::floor(std::log2(tol)));
  }
  return std::clamp(k, kFinestGlyphLevel, kCoarsestGlyphLevel);
}

GlyphMesh mesh_outline(const OutlinePath& path, double tol) {
  GlyphMesh out;
  if (!path.points.empty()) out.first = path.points.front();
  // Half the tolerance to flattening, half to simplifying.
  const std::vector<std::vector<Vec2>> flat = flatten_path(path, tol / 2);
  std::vector<std::vector<Vec2>> loops;
  Bounds2& ink = out.ink;
  for (const std::vector<Vec2>& loop : flat) {
    if (loop.size() < 3) continue;
    std::vector<Vec2> open = loop;
    if (open.back() == open.front()) open.pop_back();
    for (const Vec2 p : open) ink.extend(p);
    std::vector<Vec2> simple = simplify_loop(open, tol / 2);
    if (simple.size() >= 3) loops.push_back(std::move(simple));
  }
  const bool speck = std::max(ink.width(), ink.height()) <= kBoxGlyphTolerances * tol;
  if (!speck) {
    if (auto ears = ear_triangles(loops)) {
      out.triangles = std::move(*ears);
    } else {
      out.triangles = fill::triangulate(loops, fill::FillRule::NonZero);
    }
  }
  if (out.triangles.empty() && (speck || tol >= kBoxGlyphTolerance) && ink.is_valid() && ink.width() > 0 &&
      ink.height() > 0) {
    const Vec2 a = ink.min, c = ink.max, b{c.x, a.y}, d{a.x, c.y};
    out.triangles = {a, b, c, a, c, d};
  }
  find_rim(out);
  return out;
}

std::shared_ptr<const GlyphMesh> glyph_mesh(const fonts::FontBytes& font, std::uint32_t face, std::uint16_t glyph,
                                            int level) {
  if (!font) return nullptr;
  level = std::clamp(level, kFinestGlyphLevel, kCoarsestGlyphLevel);
  const MeshKey key{reinterpret_cast<std::uintptr_t>(font.get()), font->size(), face, glyph, level};
  MeshCache& cache = mesh_cache();
  {
    std::lock_guard lock(cache.mutex);
    if (const auto it = cache.map.find(key); it != cache.map.end()) return it->second.mesh;
  }
  const fonts::ttf::OutlineRef outline =
      fonts::ttf::outline(fonts::ttf::Face{font, face}, fonts::ttf::GlyphKey::glyph(glyph));
  auto made = std::make_shared<const GlyphMesh>(mesh_outline(outline->path, std::ldexp(1.0, level)));
  std::lock_guard lock(cache.mutex);
  if (cache.map.size() > kMeshCacheLimit) cache.map.clear();
  cache.map.insert_or_assign(key, MeshEntry{font, made});
  return made;
}

namespace {

// Bounds2::from_points() of the corners without its library calls: the
// same comparisons (std::fmin(a, b) is a < b ? a : b but for NaN, and
// std::fmax(a, b) a > b ? a : b; the corners stored are finite), so the
// same zeros.
Bounds2 box_of(std::span<const Vec2> corners) noexcept {
  Bounds2 box;
  for (const Vec2 p : corners) {
    if (!p.is_finite()) continue;
    box.min.x = box.min.x < p.x ? box.min.x : p.x;
    box.min.y = box.min.y < p.y ? box.min.y : p.y;
    box.max.x = box.max.x > p.x ? box.max.x : p.x;
    box.max.y = box.max.y > p.y ? box.max.y : p.y;
  }
  return box;
}

// The record of a filled glyph that added the list's primitives from
// `before` on (the last holds its corners): what a writer needs to draw it
// as text. Only counted when the build asks for no records.
void record_glyph(Builder& b, const Ctx& ctx, const GlyphRef& g, char32_t ch, std::size_t group, std::size_t before) {
  DisplayList& list = b.list;
  if (list.prims.size() <= before || before > 0xFFFFFFFFull) return;
  if (b.options.count_glyph_records) {
    b.glyph_records_seen += g.font != nullptr;
    return;
  }
  const DPrim& prim = list.prims.back();
  PlotText t;
  t.bounds = box_of(list.vertices(prim));
  t.font = g.font;
  t.face = g.face_index;
  t.group = group;
  t.ch = static_cast<std::uint32_t>(ch);
  t.glyph = g.glyph_id;
  t.origin = ctx.transform.apply(g.origin);
  t.x_axis = ctx.transform.apply_vec(g.x_axis);
  t.y_axis = ctx.transform.apply_vec(g.y_axis);
  t.prim = static_cast<std::uint32_t>(before);
  t.count = prim.count;
  room_for_record(list.texts);
  list.texts.push_back(std::move(t));
}

// The filled glyphs of a run, each from its kept mesh where there is one.
// `whole()` gives the run with every glyph's contours, for a glyph drawn
// from its own; `text` needs only each glyph's first point otherwise.
template <class Whole>
void fill_glyphs(Builder& b, const Ctx& ctx, const Ink& ink, const fonts::Shaped& text, Whole&& whole) {
  DisplayList& list = b.list;
  const bool records = b.plot || b.options.glyph_records;
  // Top-level glyphs are never clipped (only viewports clip), so the writer
  // draws every one from its record.
  const bool box = b.options.glyph_records && ctx.owner != 0;
  // The screen's list refers to each glyph's mesh. Plots and builds for
  // writers store plain triangles: their glyph records name the primitive
  // whose corners they stand for, and the writers read the corners stored.
  const bool by_reference = b.options.glyphs_by_reference && !records && !b.styler;
  thread_local std::vector<Vec2> placed;
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < text.contours.size(); ++i) {
    while (cursor < text.glyphs.size() && text.glyphs[cursor].contour < i) ++cursor;
    const fonts::TextGlyph* g =
        cursor < text.glyphs.size() && text.glyphs[cursor].contour == i ? &text.glyphs[cursor++] : nullptr;
    const std::size_t before = list.prims.size();
    const std::shared_ptr<const GlyphMesh>* mesh = g != nullptr ? cached_mesh(b, ctx, *g, text.contours[i]) : nullptr;
    if (mesh != nullptr && by_reference && b.glyph(ctx, ink, *mesh, g->origin, g->x_axis * 1e-3, g->y_axis * 1e-3)) {
      continue;
    }
    if (mesh != nullptr && cached_glyph(ref_of(*g), **mesh, box, placed)) {
      b.tris(ctx, ink, placed);
    } else {
      // Font outlines are filled by winding: overlapping contours of one
      // glyph (common in variable and composite fonts) must not cancel out.
      const fonts::Shaped& run = whole();
      b.tris(ctx, ink, fill::triangulate(run.contours[i].copy(), fill::FillRule::NonZero));
    }
    if (records && g != nullptr) record_glyph(b, ctx, ref_of(*g), g->ch, i, before);
  }
}

// The glyphs of a line placed in full ahead of the rest, which keep only
// their first point: the first mostly tells readable text from a speck.
constexpr std::size_t kWholeGlyphs = 1;

// Whether the screen's glyphs of a line in this font are drawn from their
// records (draw_from_records()).
bool by_records(const Builder& b, const fonts::TextFont& font) {
  const bool by_reference = b.options.glyphs_by_reference && !b.plot && !b.options.glyph_records && !b.styler;
  return by_reference && !font.is_stroke() && b.options.fill && b.lookups().textfill;
}

// Whether a line in this font is drawn for a writer that draws the
// model's glyphs from their records (each glyph's box stands in for it):
// its glyphs then need no contour placed either (draw_from_frames()).
bool boxes_by_frames(const Builder& b, const Ctx& ctx, const fonts::TextFont& font) {
  return b.options.glyph_records && !b.plot && ctx.owner != 0 && !font.is_stroke() && b.options.fill &&
         b.lookups().textfill;
}

// Whether the first glyph's points, placed by its frame, surely span at
// least `tiny` across the line once scaled, as draw_from_frames() measures
// them: told from the extent of its outline's points without placing them.
// Along the normal of the glyph's own direction each placed point stands
// off by its outline y times the line's height over the reference height
// (the turn and mirroring of the frame aside), exactly; the span measured
// is off that by the rounding of the placement, the axis and the products,
// each under 1e-15 of the magnitudes taking part, far under the slack.
bool surely_tall(const fonts::PlacedFrame& first, double height, double scale, double tiny) {
  const fonts::ttf::GlyphOutline& o = *first.outline;
  if (!o.inked || !(first.x_axis.length() > 1e-200)) return false;
  const double reach = std::max({std::fabs(o.ink_min.x), std::fabs(o.ink_min.y), std::fabs(o.ink_max.x),
                                 std::fabs(o.ink_max.y), 1.0});
  const double mag = std::fabs(first.origin.x) + std::fabs(first.origin.y) +
                     (std::fabs(first.x_axis.x) + std::fabs(first.x_axis.y) + std::fabs(first.y_axis.x) +
                      std::fabs(first.y_axis.y)) * 1e-3 * reach;
  const double span = height / o.ref_height * (o.ink_max.y - o.ink_min.y);
  const double least = span * (1 - 1e-9) - 1e-9 * mag;
  return std::isfinite(least) && least * scale * (1 - 1e-9) >= tiny;
}

// The usual line of draw_from_records() drawn without its run: every glyph
// has its record, and the first glyph alone shows the line is no speck (as
// tiny_text() finds it). Each glyph is drawn as fill_glyphs() draws it, from
// its record's frame and first point placed as the run holds them, and for
// a writer's build (boxes_by_frames()) with its box and record. False, with
// nothing drawn, for any other line.
bool draw_from_frames(Builder& b, const Ctx& ctx, const Ink& ink, const fonts::TextFont& font, std::string_view value,
                      const fonts::TextPlacement& spec) {
  thread_local fonts::ttf::LineGlyphs line;
  thread_local std::vector<fonts::PlacedFrame> frames;
  thread_local std::vector<Vec2> first;
  if (!fonts::place_frames(font, value, spec, line, frames, nullptr) || frames.empty()) return false;
  // tiny_text()'s test after the first group, in its terms.
  const Vec2 d = fonts::box_axis_along(frames.front().x_axis);
  if (!d.is_finite()) return false;
  const double tiny = kTinyTextTolerances * b.options.tolerance;
  if (!surely_tall(frames.front(), line.height, ctx.scale(), tiny)) {
    if (!fonts::place_frames(font, value, spec, line, frames, &first) || frames.empty()) return false;
    const Vec2 n{-d.y, d.x};
    double v0 = INFINITY, v1 = -INFINITY;
    for (const Vec2 p : first) {
      const double v = p.dot(n);
      v0 = std::min(v0, v);
      v1 = std::max(v1, v);
    }
    if (!((v1 - v0) * ctx.scale() >= tiny)) return false;
  }
  // The line has no rules (line_glyphs() takes none), so no polylines.
  thread_local std::vector<Vec2> placed;
  std::optional<fonts::Shaped> whole;
  const bool records = b.plot || b.options.glyph_records;
  const bool box = b.options.glyph_records && ctx.owner != 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const fonts::PlacedFrame& p = frames[i];
    const fonts::ttf::GlyphOutline& o = *p.outline;
    const GlyphRef g{o.face->data, o.face->face_index, static_cast<std::uint16_t>(o.glyph), p.origin, p.x_axis,
                     p.y_axis};
    const std::size_t before = b.list.prims.size();
    const std::shared_ptr<const GlyphMesh>* mesh = p.first ? cached_mesh(b, ctx, g, *p.first) : nullptr;
    if (!records && mesh != nullptr && b.glyph(ctx, ink, *mesh, g.origin, g.x_axis * 1e-3, g.y_axis * 1e-3)) continue;
    if (mesh != nullptr && cached_glyph(g, **mesh, box, placed)) {
      b.tris(ctx, ink, placed);
    } else {
      if (!whole) whole = fonts::place(font, value, spec).first;
      b.tris(ctx, ink, fill::triangulate(whole->contours[i].copy(), fill::FillRule::NonZero));
    }
    if (records) record_glyph(b, ctx, g, line.glyphs[i].ch, i, before);
  }
  return true;
}

// A screen's line in an outline font drawn as draw_shaped() draws it whole,
// from a run whose glyphs past the first few keep only their first point:
// such glyphs are drawn from their kept meshes through their records, and
// the line is placed in full only for a glyph that is not. False, with
// nothing drawn, for a line this does not serve.
bool draw_from_records(Builder& b, const Ctx& ctx, const Ink& ink, const fonts::TextFont& font, std::string_view value,
                       const fonts::TextPlacement& spec, float width) {
  if (!by_records(b, font)) return false;
  const fonts::Shaped run = fonts::place(font, value, spec, kWholeGlyphs).first;
  switch (tiny_text(b, ctx, ink, run, width, kWholeGlyphs)) {
    case Tiny::Drawn: return true;
    case Tiny::Undecided: return false;
    case Tiny::NotTiny: break;
  }
  for (const auto& pl : run.polylines) b.polyline(ctx, ink, pl, width);
  std::optional<fonts::Shaped> whole;
  fill_glyphs(b, ctx, ink, run, [&]() -> const fonts::Shaped& {
    if (!whole) whole = fonts::place(font, value, spec).first;
    return *whole;
  });
  return true;
}

}  // namespace

void draw_shaped(Builder& b, const Ctx& ctx, const Ink& ink, const fonts::Shaped& text, float width) {
  if (tiny_text(b, ctx, ink, text, width) == Tiny::Drawn) return;
  if (text.polylines.size() == 1) {
    b.polyline(ctx, ink, text.polylines.front(), width);
  } else if (!text.polylines.empty()) {
    b.strokes.assign(text.polylines.begin(), text.polylines.end());
    b.polylines(ctx, ink, b.strokes, width);
  }
  if (text.contours.empty()) return;
  if (!b.options.fill || !b.lookups().textfill) {
    for (const auto& group : text.contours) {
      for (const auto& contour : group) b.polyline(ctx, ink, contour, width);
    }
    return;
  }
  fill_glyphs(b, ctx, ink, text, [&]() -> const fonts::Shaped& { return text; });
}

void draw_placed(Builder& b, const Ctx& ctx, const Ink& ink, const fonts::TextFont& font, std::string_view text,
                 const fonts::TextPlacement& spec, float width) {
  if (fonts::place_plain_stroke(b.placed, font, text, spec)) {
    b.shaped(ctx, ink, b.placed, width);
    return;
  }
  b.shaped(ctx, ink, fonts::place(font, text, spec).first, width);
}

void draw_shaped_moved(Builder& b, const Ctx& ctx, const Ink& ink, const fonts::Shaped& text, Vec2 at, float width) {
  // As draw_shaped() takes a run of several polylines and nothing else.
  const auto moved = [at](Vec2 p) { return at + p; };
  if (tiny_text(b, ctx, ink, text, width, SIZE_MAX, moved) == Tiny::Drawn) return;
  b.strokes.assign(text.polylines.begin(), text.polylines.end());
  b.polylines_moved(ctx, ink, b.strokes, at, width);
}

void mtext(Builder& b, const Ctx& ctx, const doc::MText& t, const Ink& ink, float width) {
  const doc::Drawing& d = *b.lookups().drawing;
  const doc::TextStyle* s = d.text_style(t.style);
  static const doc::TextStyle kDefault{};
  const doc::TextStyle& style = s ? *s : kDefault;
  const fonts::MTextLayout lay =
      fonts::mtext::layout_mtext_with(t.contents, mtext_params(t, style, b.lookups_mut().font(style.font)));
  for (const fonts::MTextPiece& piece : lay.pieces) b.shaped(ctx, piece_ink(piece.color, ink), piece.shaped, width);
}

}  // namespace kavrel::render
