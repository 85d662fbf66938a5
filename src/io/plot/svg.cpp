// SVG export: the display list written element by element into one buffer.
#include "io/plot/svg.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "base/memory.hpp"
#include "base/number.hpp"
#include "fonts/ttf.hpp"
#include "io/plot/plotter.hpp"
#include "render/builder.hpp"
#include "render/space.hpp"

namespace kavrel::io::svg {

namespace {

using geom::Vec2;
using render::PrimKind;

struct Frame {
  double left = 0;
  double top = 1;
  double W = 1.04;
  double H = 1.04;
  double line_w = 0;
  bool windowed = false;
  Vec2 centre;
};

Frame frame_of(const render::DisplayList& list, const std::optional<geom::Bounds2>& window) {
  Frame f;
  const bool use_window = window && window->min.x <= window->max.x && window->min.y <= window->max.y;
  const geom::Bounds2 b = use_window ? *window : list.extents;
  if (!use_window && !(b.min.x <= b.max.x && b.min.y <= b.max.y)) {
    f.line_w = std::max(f.W, f.H) / 1500;
    return f;
  }
  const double dx = std::max(b.max.x - b.min.x, 1e-9);
  const double dy = std::max(b.max.y - b.min.y, 1e-9);
  const double pad = use_window ? 0.0 : 0.02 * std::max(dx, dy);
  // Extents wider than a double can span would put inf into the document:
  // frame such a list as an empty one instead.
  if (!std::isfinite(dx + dy + 2 * pad + b.max.y) || !std::isfinite(b.min.x - pad)) {
    f.line_w = std::max(f.W, f.H) / 1500;
    return f;
  }
  f.W = dx + 2 * pad;
  f.H = dy + 2 * pad;
  f.left = b.min.x - pad;
  f.top = b.max.y + pad;
  f.line_w = std::max(f.W, f.H) / 1500;
  f.windowed = use_window;
  if (use_window) f.centre = {b.min.x + (b.max.x - b.min.x) / 2, b.min.y + (b.max.y - b.min.y) / 2};
  return f;
}

// Finite in the document too: a huge coordinate minus the frame's corner can
// still overflow.
bool all_finite(const Frame& f, std::span<const Vec2> pts) {
  return std::all_of(pts.begin(), pts.end(), [&f](const Vec2& v) {
    return v.is_finite() && std::isfinite(v.x - f.left) && std::isfinite(f.top - v.y);
  });
}

constexpr double kLongFixed = 1e17;

class Writer {
 public:
  Writer(std::string& out, const Frame& f) : out_(out), f_(f) {}

  // Six decimals, correctly rounded. Below a million the product with 1e6
  // is within a ten-thousandth of exact, so it rounds like the exact value
  // unless it lies next to a tie; ties and large values take {fmt}'s path.
  // From 1e17 on a double holds no fraction at all, and its fixed form runs
  // to hundreds of digits: it is written in its shortest exact form with an
  // exponent ("1e300"), which SVG numbers allow.
  void num(double v) {
    if (!(std::abs(v) < kLongFixed)) {
      append_real_debug(v);
      return;
    }
    const double scaled = std::abs(v) * 1e6;
    const double rounded = std::nearbyint(scaled);
    if (!(std::abs(v) < 1e6) || std::abs(std::abs(scaled - rounded) - 0.5) < 1e-3) {
      fmt::format_to(std::back_inserter(out_), "{:.6f}", v);
      return;
    }
    const auto units = static_cast<std::uint64_t>(rounded);
    char buf[32];
    char* p = buf;
    if (std::signbit(v)) *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, units / 1'000'000).ptr;
    *p++ = '.';
    std::uint64_t frac = units % 1'000'000;
    for (int i = 5; i >= 0; --i) {
      p[i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    out_.append(buf, static_cast<std::size_t>(p + 6 - buf));
  }
  void append_real_debug(double v) { out_.append(fmt_real_debug(v)); }
  void x(double v) { num(v - f_.left); }
  void y(double v) { num(f_.top - v); }
  void colour(color::Rgb c) { fmt::format_to(std::back_inserter(out_), "#{:02x}{:02x}{:02x}", c.r, c.g, c.b); }
  void text(std::string_view s) { out_.append(s); }

 private:
  std::string& out_;
  const Frame& f_;
};

// Each glyph's outline is written once, in outline units, and every use of
// it is a <use> with the matrix of its frame: a few dozen bytes a glyph.
class GlyphDefs {
 public:
  // Writes a use of the glyph (its definition first, at its first use);
  // false, having written nothing, when the outline is missing or the frame
  // has no finite form.
  bool use(Writer& w, const Frame& f, const render::PlotText& t, color::Rgb c) {
    const double m[6] = {t.x_axis.x * 1e-3,  -t.x_axis.y * 1e-3, t.y_axis.x * 1e-3,
                         -t.y_axis.y * 1e-3, t.origin.x - f.left, f.top - t.origin.y};
    if (!std::all_of(std::begin(m), std::end(m), [](double v) { return std::isfinite(v); })) return false;
    const Key key{t.font.get(), t.face, t.glyph};
    auto it = ids_.find(key);
    if (it == ids_.end()) {
      const fonts::ttf::OutlineRef o =
          fonts::ttf::outline(fonts::ttf::Face{t.font, t.face}, fonts::ttf::GlyphKey::glyph(t.glyph));
      if (o->path.steps.empty()) return false;
      it = ids_.emplace(key, ids_.size()).first;
      held_.push_back(t.font);  // the key's address stays this font's
      define(w, o->path, it->second);
    }
    w.text(R"(<use xlink:href="#g)");
    w.text(std::to_string(it->second));
    w.text(R"(" fill=")");
    w.colour(c);
    w.text(R"(" transform="matrix()");
    for (int i = 0; i < 6; ++i) {
      if (i > 0) w.text(" ");
      w.append_real_debug(m[i]);
    }
    w.text(")\"/>");
    return true;
  }

 private:
  struct Key {
    const void* font = nullptr;
    std::uint32_t face = 0;
    std::uint16_t glyph = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<const void*>{}(k.font) ^ (std::size_t{k.face} << 20) ^ k.glyph;
    }
  };

  static void define(Writer& w, const fonts::ttf::OutlinePath& path, std::size_t id) {
    w.text(R"(<defs><path id="g)");
    w.text(std::to_string(id));
    w.text(R"(" d=")");
    using Step = fonts::ttf::OutlinePath::Step;
    std::size_t at = 0;
    bool open = false;
    for (const Step step : path.steps) {
      const std::size_t need = fonts::ttf::OutlinePath::points_of(step);
      if (at + need > path.points.size()) break;
      if (step == Step::Move && open) w.text("Z");
      w.text(step == Step::Move ? "M" : step == Step::Line ? "L" : step == Step::Quad ? "Q" : "C");
      for (std::size_t k = 0; k < need; ++k) {
        if (k > 0) w.text(" ");
        w.num(path.points[at + k].x);
        w.text(" ");
        w.num(path.points[at + k].y);
      }
      open = true;
      at += need;
    }
    if (open) w.text("Z");
    w.text(R"("/></defs>)");
  }

  std::unordered_map<Key, std::size_t, KeyHash> ids_;
  std::vector<fonts::FontBytes> held_;
};

// The viewport outlines that clip glyphs cut by a viewport edge: each is
// defined once, and a run of glyphs behind one outline shares one group.
class ClipGroups {
 public:
  // Makes the outline (null: none) the clip of what follows; false, having
  // written nothing, when the outline has no finite form.
  bool enter(Writer& w, const Frame& f, const std::vector<Vec2>* outline) {
    if (outline == open_) return true;
    if (outline != nullptr && (outline->size() < 3 || !all_finite(f, *outline))) return false;
    if (open_ != nullptr) w.text("</g>");
    open_ = outline;
    if (outline == nullptr) return true;
    auto it = ids_.find(outline);
    if (it == ids_.end()) {
      it = ids_.emplace(outline, ids_.size()).first;
      w.text(R"(<defs><clipPath id="v)");
      w.text(std::to_string(it->second));
      w.text(R"("><path clip-rule="evenodd" d=")");
      for (std::size_t k = 0; k < outline->size(); ++k) {
        w.text(k == 0 ? "M" : "L");
        w.x((*outline)[k].x);
        w.text(" ");
        w.y((*outline)[k].y);
      }
      w.text(R"(Z"/></clipPath></defs>)");
    }
    w.text(R"(<g clip-path="url(#v)");
    w.text(std::to_string(it->second));
    w.text(")\">");
    return true;
  }

 private:
  // The records of the list hold the outlines while it is written.
  std::unordered_map<const std::vector<Vec2>*, std::size_t> ids_;
  const std::vector<Vec2>* open_ = nullptr;
};

}  // namespace

std::string write_list(const render::DisplayList& list, const std::optional<geom::Bounds2>& window) {
  const Frame f = frame_of(list, window);
  std::string out;
  out.reserve(256 + list.prims.size() * 96 + (list.points.size() + list.tri_points.size()) * 24);
  advise_huge_pages(out.data(), out.capacity());
  Writer w(out, f);
  w.text(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 )");
  w.num(f.W);
  w.text(" ");
  w.num(f.H);
  w.text(R"(" width="1600" height=")");
  w.text(fmt_real(1600 * f.H / f.W));
  // Glyphs with a record are drawn as their outlines (a later record of a
  // primitive replaces an earlier).
  std::unordered_map<std::uint32_t, const render::PlotText*> glyphs;
  for (const render::PlotText& t : list.texts) {
    if (t.prim < list.prims.size() && t.font != nullptr) glyphs[t.prim] = &t;
  }
  if (!glyphs.empty()) w.text(R"(" xmlns:xlink="http://www.w3.org/1999/xlink)");
  w.text(R"("><rect width="100%" height="100%" fill="white"/>)");
  GlyphDefs defs;
  ClipGroups clips;
  for (std::size_t i = 0; i < list.prims.size(); ++i) {
    const render::DPrim& p = list.prims[i];
    // A glyph cut by a viewport edge is drawn whole inside the viewport's
    // clip; when the clip has no form its clipped triangles stand.
    auto g = glyphs.end();
    if (p.kind == PrimKind::Triangles && !glyphs.empty()) g = glyphs.find(static_cast<std::uint32_t>(i));
    if (!clips.enter(w, f, g != glyphs.end() ? g->second->clip.get() : nullptr)) {
      clips.enter(w, f, nullptr);
      g = glyphs.end();
    }
    const color::Rgb c = p.contrast ? color::Rgb{0, 0, 0} : p.rgb;
    const std::span<const Vec2> v = list.vertices(p);
    // A coordinate that is not finite has no SVG form: the element would be
    // malformed, so the primitive is left out.
    switch (p.kind) {
      case PrimKind::Polyline:
        if (!all_finite(f, v)) break;
        w.text(R"(<polyline fill="none" stroke=")");
        w.colour(c);
        w.text(R"(" stroke-width=")");
        w.num(f.line_w);
        w.text(R"(" stroke-linecap="round" stroke-linejoin="round" points=")");
        for (const Vec2& q : v) {
          w.x(q.x);
          w.text(",");
          w.y(q.y);
          w.text(" ");
        }
        w.text(R"("/>)");
        break;
      case PrimKind::Triangles:
      case PrimKind::Mask: {
        if (g != glyphs.end() && defs.use(w, f, *g->second, c)) break;
        const std::size_t n = v.size() / 3 * 3;
        if (!all_finite(f, v.first(n))) break;
        w.text(R"(<path fill=")");
        w.colour(p.kind == PrimKind::Mask ? color::Rgb{255, 255, 255} : c);
        w.text(R"(" d=")");
        for (std::size_t i = 0; i < n; i += 3) {
          for (std::size_t k = 0; k < 3; ++k) {
            w.text(k == 0 ? "M" : "L");
            w.x(v[i + k].x);
            w.text(" ");
            w.y(v[i + k].y);
          }
          w.text("Z");
        }
        w.text(R"("/>)");
        break;
      }
      case PrimKind::Point:
        if (v.empty() || !all_finite(f, v.first(1))) break;
        w.text(R"(<circle cx=")");
        w.x(v[0].x);
        w.text(R"(" cy=")");
        w.y(v[0].y);
        w.text(R"(" r=")");
        w.num(f.line_w);
        w.text(R"(" fill=")");
        w.colour(c);
        w.text(R"("/>)");
        break;
      case PrimKind::XLine:
      case PrimKind::Ray: {
        if (v.size() < 2 || !all_finite(f, v.first(2))) break;
        const Vec2 base = v[0];
        const Vec2 d = v[1];
        double L = 2 * (f.W + f.H);
        if (f.windowed) L += (base - f.centre).length();
        const Vec2 a = p.kind == PrimKind::XLine ? base - d * L : base;
        const Vec2 b = base + d * L;
        if (!all_finite(f, std::array<Vec2, 2>{a, b})) break;
        w.text(R"(<line x1=")");
        w.x(a.x);
        w.text(R"(" y1=")");
        w.y(a.y);
        w.text(R"(" x2=")");
        w.x(b.x);
        w.text(R"(" y2=")");
        w.y(b.y);
        w.text(R"(" stroke=")");
        w.colour(c);
        w.text(R"(" stroke-width=")");
        w.num(f.line_w);
        w.text(R"("/>)");
        break;
      }
    }
  }
  clips.enter(w, f, nullptr);
  w.text("</svg>");
  return out;
}

std::expected<std::string, IoError> export_window(const doc::Drawing& drawing, const doc::Space& space,
                                                 const std::optional<geom::Bounds2>& window) {
  render::BuildOptions o;
  o.array_budget = render::kExpandLimit;
  o.tolerance = 0.001;
  o.min_pattern = 0;
  o.point_height = 0;
  o.text = true;
  o.fill = true;
  o.lineweights = false;
  // Glyphs are written as outline paths, never as triangles.
  o.glyph_records = true;
  render::DisplayList list;
  render::build_space(list, drawing, space, o, /*plot=*/false);
  if (auto ok = plotter::whole(list); !ok) return std::unexpected(ok.error());
  return write_list(list, window);
}

}  // namespace kavrel::io::svg
