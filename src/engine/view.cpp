// Views and zoom: the current view of a space (seen through an active
// paper-space viewport), the zoom history, the session's zoom operations,
// the limits and extents zooms, and the tiled viewports of the Model tab.
#include "engine/view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "base/cow.hpp"
#include "base/json.hpp"
#include "base/parallel.hpp"
#include "doc/extents.hpp"
#include "engine/session.hpp"
#include "engine/select/hit_draw.hpp"
#include "engine/space_extents.hpp"
#include "base/utf8.hpp"
#include "fonts/chars.hpp"
#include "fonts/stroke.hpp"
#include "fonts/ttf.hpp"
#include "render/dim.hpp"

namespace kavrel::engine {

namespace {

constexpr double kTiny = 1e-12;
constexpr std::string_view kRealtimePrompt = "Drag up to zoom in or down to zoom out; press Esc or Enter to exit";

bool finite(geom::Vec2 p) noexcept { return std::isfinite(p.x) && std::isfinite(p.y); }

doc::Space shown_space(const DocState& d) { return d.layout ? doc::Space::paper(*d.layout) : doc::Space::model(); }

View stored_or_default(const DocState& d) {
  const View* v = d.stored_view(shown_space(d));
  return v != nullptr ? *v : kDefaultView;
}

// An unlocked viewport with a width: zooms change its own view.
bool zooms_inside(const std::optional<ActiveViewport>& a) noexcept {
  return a && !a->viewport.locked && a->viewport.width > kTiny;
}

JsonValue number_or_null(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }

}  // namespace

namespace {

// The last extents worked out. The weak reference keeps the drawing's
// control block, so no other drawing can pass for it; an in-place write
// raises the document's generation first. The revision is not part of it:
// REGEN raises it alone, for a drawing whose extents are the same, and the
// canvas's next list would otherwise build the spatial index only to learn
// that its view still holds all of the drawing.
struct ExtentsMemo {
  std::weak_ptr<const doc::Drawing> drawing;
  std::uint64_t uid = 0;
  std::uint64_t generation = 0;
  doc::Space space = doc::Space::model();
  geom::Bounds2 box;
};

std::mutex g_extents_mutex;
ExtentsMemo g_extents;

bool same_drawing(const std::weak_ptr<const doc::Drawing>& a, const SharedDrawing& b) noexcept {
  return !a.expired() && !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

namespace {

void join_finite(geom::Bounds2& out, const geom::Bounds2& b) {
  if (!b.is_valid() || !b.min.is_finite() || !b.max.is_finite()) return;
  out.extend(b.min);
  out.extend(b.max);
}

// What one pass keeps: the boxes of blocks that hold text, with their texts
// laid out, in the block's own coordinates (a block many references show is
// laid out once), and the boxes of the attributes met so far.
// How far one character of a line reaches from its pen, in the text's
// height (before the width factor): its pen step, the largest distance of
// its drawn points from the pen along the line and from the baseline across
// it, and whether it draws any; ok is false for a character that leaves
// its line to the full layout.
struct CharReach {
  double step = 0, over = 0, up = 0;
  bool inked = false, ok = false;
};

struct CharKey {
  const void* face = nullptr;  // the font's bytes; null for the stroke font
  std::uint32_t index = 0;
  char32_t c = 0;
  bool operator==(const CharKey&) const = default;
};

struct CharKeyHash {
  std::size_t operator()(const CharKey& k) const noexcept {
    return std::hash<const void*>{}(k.face) ^ (std::size_t{k.c} * 0x9e3779b97f4a7c15ULL) ^ k.index;
  }
};

struct LaidOut {
  LaidOut(const doc::Drawing& d, const LaidOutPass& pass)
      : attmode(select::detail::attmode(d)), prune(pass.prune), shrink(pass.shrink) {}
  std::unordered_map<const doc::Block*, geom::Bounds2> boxes;
  doc::extents::TextHolders holders;
  select::detail::AttribBoxes attribs;
  select::detail::TextFonts fonts;
  std::int64_t attmode;
  bool prune;
  double shrink;
  // The box gathered so far by the pass over the space (the drawing's other
  // extents and the texts met), which a pruned text must lie inside.
  geom::Bounds2 gathered;
  std::size_t laid_out = 0, pruned = 0;
  // The reach of each character met, for its font: a drawing's texts use a
  // few characters, each looked up once a pass.
  std::unordered_map<CharKey, CharReach, CharKeyHash> reaches;
};

// How far a line of the stroke font reaches from its pen, in the text's
// height, for the characters it draws from its own table alone (no codes,
// no fallback face): the largest pen step of a character, how far a glyph's
// points stand past its pen either way, and the largest height of a point
// above or below the baseline. Each with a unit of the font's grid to spare
// (a one-point stroke is drawn as a short dash).
struct StrokeReach {
  std::array<bool, 128> plain{};
  std::array<bool, 128> inked{};
  std::array<double, 128> steps{};  // each character's own
  double step = 0, over = 0, up = 0;
};

// The same reach of one glyph of the stroke font's table; not ok where its
// terms are not usable numbers.
CharReach stroke_glyph_reach(const fonts::stroke::Glyph& g) {
  namespace st = fonts::stroke;
  if (!std::isfinite(g.step) || !std::isfinite(g.advance)) return {};
  const double x = std::max({std::abs(g.box.x0), std::abs(g.box.x1), static_cast<int>(g.advance) + 1});
  return CharReach{.step = g.step,
                   .over = (x + 1) / st::kUnitsPerHeight,
                   .up = (std::max(std::abs(g.box.y0), std::abs(g.box.y1)) + 1) / st::kUnitsPerHeight,
                   .inked = !g.box.empty && g.polylines > 0,
                   .ok = true};
}

const StrokeReach& stroke_reach() {
  static const StrokeReach reach = [] {
    namespace st = fonts::stroke;
    StrokeReach r;
    for (char32_t c = 0x20; c < 0x7F; ++c) {
      // Codes of the classic text fonts and of carets.
      if (c == '%' || c == '^' || c == '\\') continue;
      const st::Glyph* g = st::glyph(c);
      if (g == nullptr) continue;
      const CharReach one = stroke_glyph_reach(*g);
      if (!one.ok) continue;
      r.plain[c] = true;
      r.inked[c] = one.inked;
      r.steps[c] = one.step;
      r.step = std::max(r.step, one.step);
      r.over = std::max(r.over, one.over);
      r.up = std::max(r.up, one.up);
    }
    return r;
  }();
  return reach;
}

// What spares a glyph of a face its rounding as it is placed, in the text's
// height.
constexpr double kOutlineSpare = 0.02;

// The reach of a glyph of a face as the layout places it: its points at
// the pen plus their own x, and at their own y, over the face's reference
// height, in the text's height. Not ok where the outline's terms are not
// usable numbers.
CharReach outline_reach(const fonts::ttf::GlyphOutline& o) {
  CharReach r;
  const double ref = o.ref_height;
  if (!(ref > 0) || !std::isfinite(ref)) return r;
  r.step = o.advance / ref;
  if (!(r.step >= 0) || !std::isfinite(r.step)) return r;
  r.inked = !o.contours.empty();
  if (r.inked) {
    if (!o.inked || !std::isfinite(o.ink_min.x) || !std::isfinite(o.ink_min.y) || !std::isfinite(o.ink_max.x) ||
        !std::isfinite(o.ink_max.y)) {
      return r;
    }
    r.over = std::max(std::abs(o.ink_min.x), std::abs(o.ink_max.x)) / ref + kOutlineSpare;
    r.up = std::max(std::abs(o.ink_min.y), std::abs(o.ink_max.y)) / ref + kOutlineSpare;
  }
  r.ok = std::isfinite(r.over) && std::isfinite(r.up);
  return r;
}

// The reach of a character of a line in the font, from the very glyph the
// layout draws for it: the stroke font's own, the face's own, the one a
// fallback face gives, or the missing glyph. Codes, controls and characters
// set right to left leave the line to the full layout.
CharReach char_reach(const fonts::TextFont& font, char32_t c, LaidOut& kept) {
  const CharKey key{font.data.get(), font.face_index, c};
  if (const auto it = kept.reaches.find(key); it != kept.reaches.end()) return it->second;
  CharReach r;
  if (c < 0x20 || c == '%' || c == '^' || c == '\\' || (c >= 0x7F && c <= 0x9F) || fonts::is_rtl_char(c)) {
    // Left to the layout.
  } else if (fonts::is_zero_width_format(c)) {
    r.ok = true;  // the layout skips it
  } else if (font.is_stroke()) {
    namespace st = fonts::stroke;
    if (c < 0x80) {
      const StrokeReach& sr = stroke_reach();
      if (sr.plain[c]) r = CharReach{sr.step, sr.over, sr.up, sr.inked[c], true};
    } else if (const st::Glyph* g = st::glyph(st::classic(c)); g != nullptr) {
      r = stroke_glyph_reach(*g);
    } else if (is_white_space(c)) {
      r = CharReach{2.0 / 3.0, 0, 0, false, true};
    } else if (const fonts::ttf::OutlineRef fb = fonts::ttf::fallback_glyph(c)) {
      r = outline_reach(*fb);
    } else {
      // The missing glyph's box: four units wide, the text's height high.
      r = CharReach{14.0 / 15.0, 4.0 / st::kUnitsPerHeight + kOutlineSpare, 1 + kOutlineSpare, true, true};
    }
  } else {
    const fonts::ttf::Face face{font.data, font.face_index};
    const fonts::ttf::OutlineRef o = fonts::ttf::glyph_or_fallback(face, c);
    // An unreadable face draws otherwise.
    if (o != nullptr && o->face) {
      r = outline_reach(*o);
      if (is_white_space(c)) r.inked = false;
    }
  }
  kept.reaches.emplace(key, r);
  return r;
}

// A box that surely holds the laid-out box of a one-line text, from its
// points, height, width factor, oblique, turn and the reach of each of its
// characters (the stroke font's widest glyph for its own characters, the
// very glyph of the face or fallback face that draws any other), a fitted
// or aligned line at most as high and wide as its two points stretch its
// own width; none for any other text (codes, lines set right to left, a
// plane or an annotation scale of its own), which is laid out. Whatever the alignment,
// the line starts within its width of the point it is aligned on, and its
// points stand within a little more than its height of the baseline, either
// way (mirrored lines as well).
std::optional<geom::Bounds2> sure_text_box(const doc::Drawing& d, const doc::Common& common, const doc::Text& t,
                                           std::string_view value, LaidOut& kept) {
  if (!common.anno_scales().empty() || common.extrusion() != doc::Vec3{0, 0, 1}) return std::nullopt;
  // A fitted or aligned line runs from its first point to its second.
  const bool stretched = (t.halign == doc::HAlign::Aligned || t.halign == doc::HAlign::Fit) && t.align_pt;
  // A width factor of nothing lays the line out at its own width.
  const double h = t.height, w = std::abs(t.width_factor) > 1e-6 ? std::abs(t.width_factor) : 1.0;
  if (!(h > 0) || !std::isfinite(h) || !std::isfinite(w) || !std::isfinite(t.rotation) ||
      !(std::abs(t.oblique) < 1.5)) {
    return std::nullopt;
  }
  const geom::Vec2 at = t.insert.xy();
  if (!at.is_finite() || (t.align_pt && !t.align_pt->xy().is_finite())) return std::nullopt;
  const fonts::TextFont& font = *kept.fonts.of(d, t.style).second;
  const StrokeReach& r = stroke_reach();
  // The pen steps at most and exactly (the stroke font's own characters
  // count at the widest), the reach past the pen and off the baseline.
  double steps = 0, exact = 0, over = 0, up = 0;
  bool inked = false;
  for (std::size_t pos = 0; pos < value.size();) {
    const auto b = static_cast<unsigned char>(value[pos]);
    if (b < 0x80 && font.is_stroke()) {
      // The stroke font's own characters, most of a drawing's.
      if (!r.plain[b]) return std::nullopt;
      steps += r.step;
      exact += r.steps[b];
      over = std::max(over, r.over);
      up = std::max(up, r.up);
      inked = inked || r.inked[b];
      ++pos;
      continue;
    }
    const std::optional<char32_t> c = utf8_next(value, pos);
    if (!c) return std::nullopt;
    const CharReach cr = char_reach(font, *c, kept);
    if (!cr.ok) return std::nullopt;
    steps += cr.step;
    exact += cr.step;
    over = std::max(over, cr.over);
    up = std::max(up, cr.up);
    inked = inked || cr.inked;
  }
  // A line that draws nothing counts by its estimate.
  if (!inked) return std::nullopt;
  // The height and width factor the line is laid out at, at most, and the
  // direction it runs in.
  double hb = h, wb = w, turn = t.rotation;
  if (stretched) {
    // Stretched from a mirrored or vanishing width: left to the layout.
    if (!(t.width_factor > 1e-6)) return std::nullopt;
    const geom::Vec2 delta = t.align_pt->xy() - at;
    const double dist = delta.length();
    turn = std::atan2(delta.y, delta.x);
    // The line's own width the layout stretches from (the stroke font's
    // less the spacing after its last character), within its rounding.
    const double trailing = font.is_stroke() ? fonts::stroke::kLetterSpacing / fonts::stroke::kUnitsPerHeight : 0;
    const double natural = h * w * (exact - trailing);
    const double lo = natural * (1 - 1e-9), hi = natural * (1 + 1e-9);
    if (!(lo > 1e-12) || !std::isfinite(hi) || !std::isfinite(dist)) return std::nullopt;
    if (dist > 1e-12) {
      const double most = dist / lo, least = dist / hi;
      if (t.halign == doc::HAlign::Aligned) {
        hb = h * most;
      } else {
        // A width factor stretched to nothing is laid out at 1.
        wb = w * least > 1e-6 ? w * most : std::max(w * most, 1.0);
      }
    }
  }
  // The line's width W and how far a glyph's points stand past its pen
  // steps E: a line aligned on its left starts at the point, one aligned on
  // its right ends there, a centred one has half on either side; a mirrored
  // one (or one of a negative width factor) may run either way.
  const double k = std::abs(std::tan(t.oblique));
  const double width = hb * wb * steps, past = hb * (wb * over + k * (2 * up + 1));
  double u0 = -width - past, u1 = width + past;
  if (!t.backward && t.width_factor > 0 && !kept.fonts.of(d, t.style).first->backwards) {
    if (t.halign == doc::HAlign::Left) u0 = -past;
    if (t.halign == doc::HAlign::Right) u1 = past;
    if (t.halign == doc::HAlign::Center || t.halign == doc::HAlign::Middle) {
      u0 = -width / 2 - past;
      u1 = width / 2 + past;
    }
  }
  u0 += kept.shrink * h;
  u1 -= kept.shrink * h;
  const double across = hb * (2 * up + 1) - kept.shrink * h;
  if (!std::isfinite(u0) || !std::isfinite(u1) || !std::isfinite(across)) return std::nullopt;
  const double c = std::cos(turn), s = std::sin(turn);
  // Only compared with the gathered box, where the sign of a zero corner
  // the plain comparisons may keep makes no difference.
  geom::Bounds2 out;
  const std::array<geom::Vec2, 2> ends{at, t.align_pt ? t.align_pt->xy() : at};
  for (std::size_t k = 0; k < (t.align_pt ? 2u : 1u); ++k) {
    for (const geom::Vec2 q : {geom::Vec2{u0, -across}, geom::Vec2{u1, -across}, geom::Vec2{u1, across},
                               geom::Vec2{u0, across}}) {
      out.extend_finite(ends[k] + geom::Vec2{q.x * c - q.y * s, q.x * s + q.y * c});
    }
  }
  if (!out.min.is_finite() || !out.max.is_finite()) return std::nullopt;
  return out;
}

// Whether the text cannot grow what the pass has gathered: its sure box
// lies inside it. Counts the texts laid out and those ruled out.
bool inside_gathered(const doc::Drawing& d, const doc::Common& common, const doc::Text& t, std::string_view value,
                     LaidOut& kept) {
  if (kept.prune && kept.gathered.is_valid()) {
    if (const auto sure = sure_text_box(d, common, t, value, kept);
        sure && sure->min.x >= kept.gathered.min.x && sure->min.y >= kept.gathered.min.y &&
        sure->max.x <= kept.gathered.max.x && sure->max.y <= kept.gathered.max.y) {
      ++kept.pruned;
      return true;
    }
  }
  ++kept.laid_out;
  return false;
}

geom::Bounds2 laid_out_reference(const doc::Drawing& d, const doc::Entity& e, const doc::Insert& ins, unsigned depth,
                                 doc::extents::ShownText shown, LaidOut& kept);

// A dimension without its picture block is drawn from its own geometry,
// whose text and lines may reach past the definition points and the margin
// the estimates grow them by (a text pushed outside, an aligned dimension's
// line, an angular arc): the box of what is drawn. None for a dimension
// drawn from its picture, which the estimates measure.
geom::Bounds2 drawn_dimension_box(const doc::Drawing& d, const doc::Dimension& dim) {
  geom::Bounds2 out;
  if (d.dimension_picture(dim) != nullptr) return out;
  const render::DimGeometry g = render::dimension_in(d, dim);
  const auto add = [&out](std::span<const geom::Vec2> points) {
    for (const geom::Vec2& p : points) out.extend_finite(p);
  };
  for (const std::vector<geom::Vec2>& line : g.lines) add(line);
  for (const std::vector<geom::Vec2>& tri : g.fills) add(tri);
  add(g.text_lines.points());
  add(g.text_contours.points());
  return out;
}

// A block's content as the reference at `depth` shows it, counted by the
// rule the estimates follow (attribute definitions and hidden members left
// out, layer "0" always shown).
geom::Bounds2 laid_out_block(const doc::Drawing& d, const doc::Block& block, unsigned depth, LaidOut& kept) {
  if (const auto it = kept.boxes.find(&block); it != kept.boxes.end()) return it->second;
  // A block that refers to itself meets an empty box on the way round.
  kept.boxes.emplace(&block, geom::Bounds2{});
  geom::Bounds2 local;
  for (const doc::EntityRef& e : block.entities.iter()) {
    if (e->kind.id() == doc::KindId::AttDef || !e->common.visible) continue;
    if (e->common.layer != "0") {
      const doc::Layer* l = d.layers.find(e->common.layer);
      if (l != nullptr && (!l->on || l->frozen)) continue;
    }
    // A reference inside shows its block's content too, whatever text it shows.
    const doc::Insert* inner = e->kind.get_if<doc::Insert>();
    if (inner != nullptr && kept.holders.shown(d, *e) != doc::extents::ShownText::None) {
      join_finite(local, laid_out_reference(d, *e, *inner, depth + 1, doc::extents::ShownText::Block, kept));
      continue;
    }
    const geom::Bounds2 estimate = doc::extents::entity_bounds(d, *e, depth + 1);
    if (const doc::Dimension* dim = e->kind.get_if<doc::Dimension>()) {
      join_finite(local, estimate);
      join_finite(local, drawn_dimension_box(d, *dim));
    } else if (select::detail::own_text(*e)) {
      join_finite(local, select::detail::laid_out_box(d, *e, estimate, select::detail::MTextBy::Layout, kept.fonts));
    } else {
      join_finite(local, estimate);
    }
  }
  kept.boxes[&block] = local;
  return local;
}

// A reference that shows text, its block's texts and its attributes laid
// out: the block's box placed as the estimates place it (its corners moved,
// scaled and turned), and the attributes' boxes, each repeated over an
// array. Where only the attributes are text, they alone (the estimates
// count the block).
geom::Bounds2 laid_out_reference(const doc::Drawing& d, const doc::Entity& e, const doc::Insert& ins, unsigned depth,
                                 doc::extents::ShownText shown, LaidOut& kept) {
  geom::Bounds2 out;
  if (depth >= doc::extents::kMaxDepth) return out;
  const bool array = ins.cols >= 2 || ins.rows >= 2;
  // Most references are not turned, and where only the attributes are
  // text, the turn places no block.
  const bool turned = ins.rotation != 0 && (array || shown == doc::extents::ShownText::Block);
  const double c = turned ? std::cos(ins.rotation) : 1.0, s = turned ? std::sin(ins.rotation) : 0.0;
  const auto turn = [&](geom::Vec2 p) { return geom::Vec2{p.x * c - p.y * s, p.x * s + p.y * c}; };
  // The last cell of an array, from the first.
  std::optional<geom::Vec2> last_cell;
  if (array) {
    const auto steps = [](std::uint32_t n) { return n > 1 ? static_cast<double>(n - 1) : 0.0; };
    const geom::Vec2 o = turn(geom::Vec2{steps(ins.cols) * ins.col_spacing, steps(ins.rows) * ins.row_spacing});
    if (o.is_finite()) last_cell = o;
  }
  const auto join_cells = [&](const geom::Bounds2& b) {
    if (!b.is_valid()) return;
    join_finite(out, b);
    if (last_cell) join_finite(out, geom::Bounds2{b.min + *last_cell, b.max + *last_cell});
  };
  if (shown == doc::extents::ShownText::Block) {
    const doc::Block* block = d.block(ins.block).get();
    if (block == nullptr) return out;
    const geom::Bounds2 local = laid_out_block(d, *block, depth, kept);
    if (local.is_valid()) {
      const geom::Vec2 base = block->base.xy(), at = ins.insert.xy();
      geom::Bounds2 placed;
      for (const geom::Vec2 p : {local.min, geom::Vec2{local.max.x, local.min.y}, local.max,
                                 geom::Vec2{local.min.x, local.max.y}}) {
        const geom::Vec2 q = at + turn(geom::Vec2{ins.scale.x * (p.x - base.x), ins.scale.y * (p.y - base.y)});
        if (q.is_finite()) placed.extend(q);
      }
      join_cells(placed);
    }
  }
  for (const doc::Attrib& a : ins.attribs) {
    if (!select::detail::attrib_drawn(kept.attmode, a)) continue;
    // The space's own references only: a block's content is laid out once
    // in its own coordinates, where the gathered box means nothing.
    if (depth == 0 && !last_cell && a.extrusion == doc::Vec3{0, 0, 1} &&
        inside_gathered(d, e.common, a.text, a.text.value, kept)) continue;
    join_cells(select::detail::laid_out_attrib_box(d, e, a, kept.attribs, kept.fonts));
  }
  return out;
}

}  // namespace

geom::Bounds2 laid_out_extents(const doc::Drawing& drawing, const doc::Space& space) {
  LaidOutPass pass;
  return laid_out_extents(drawing, space, pass);
}

geom::Bounds2 laid_out_extents(const doc::Drawing& drawing, const doc::Space& space, LaidOutPass& pass) {
  // The space's texts count as the fonts lay them out: the font-free
  // estimates guess a fitted text's length from its characters and know
  // nothing of wrapping, columns or the annotation scale. So do the texts
  // block references show, their blocks' and their attributes.
  geom::Bounds2 box = drawing.extents(space, doc::Drawing::OwnTexts::WithReferences);
  const doc::EntityStore* store = drawing.space(space);
  if (store == nullptr) return box;
  constexpr std::uint32_t kTexts = doc::kind_bit(doc::KindId::Text) | doc::kind_bit(doc::KindId::MText) |
                                   doc::kind_bit(doc::KindId::AttDef) | doc::kind_bit(doc::KindId::Insert) |
                                   doc::kind_bit(doc::KindId::Dimension);
  std::vector<std::span<const doc::EntityRef>> runs;
  std::size_t texts = 0;
  for (const auto& chunk : store->chunks()) {
    if ((chunk->kinds() & kTexts) == 0) continue;
    runs.push_back(chunk->entities());
    texts += chunk->entities().size();
  }
  // The gathered box only grows, so a text whose sure box lies inside it
  // where it is met cannot change the result; the other extents come first.
  const doc::LayerLookup layer_lookup(drawing.layers);
  const auto measure = [&](std::span<const std::span<const doc::EntityRef>> part, LaidOut& kept) {
    geom::Bounds2& out = kept.gathered;
    out = box;
    doc::ShownLayers shown_layers(layer_lookup);
    const bool any_hidden = !drawing.hidden_objects->empty();
    for (const auto& run : part) {
      for (const doc::EntityRef& e : run) {
        const doc::Insert* ins = e->kind.get_if<doc::Insert>();
        const doc::Dimension* dim = e->kind.get_if<doc::Dimension>();
        if (!select::detail::own_text(*e) && ins == nullptr && dim == nullptr) continue;
        if (!e->common.visible) continue;
        if (!shown_layers.shown(e->common.layer) || (any_hidden && drawing.is_hidden_object(e->handle))) continue;
        if (dim != nullptr) {
          join_finite(out, drawn_dimension_box(drawing, *dim));
          continue;
        }
        if (ins != nullptr) {
          // As Drawing::extents left them out.
          if (const auto shown = kept.holders.shown(drawing, *e); shown != doc::extents::ShownText::None) {
            join_finite(out, laid_out_reference(drawing, *e, *ins, 0, shown, kept));
          }
          continue;
        }
        if (const doc::Text* t = e->kind.get_if<doc::Text>(); t != nullptr) {
          if (inside_gathered(drawing, e->common, *t, t->value, kept)) continue;
        } else if (const doc::Attrib* a = e->kind.get_if<doc::Attrib>(); a != nullptr) {
          if (inside_gathered(drawing, e->common, a->text, a->tag, kept)) continue;
        } else {
          ++kept.laid_out;
        }
        const geom::Bounds2 estimate = doc::extents::entity_bounds(drawing, *e, 0);
        // An annotative text the current scale hides counts nowhere.
        if (!estimate.is_valid()) continue;
        const geom::Bounds2 text =
            select::detail::laid_out_box(drawing, *e, estimate, select::detail::MTextBy::Layout, kept.fonts);
        if (!text.is_valid() || !text.min.is_finite() || !text.max.is_finite()) continue;
        out.extend(text.min);
        out.extend(text.max);
      }
    }
  };
  // Laying out is most of the work of a drawing of many texts: a few
  // threads share the chunks that hold any (the drawing is read only).
  constexpr std::size_t kPerThread = 20'000;
  const std::size_t threads = std::clamp<std::size_t>(texts / kPerThread, 1, std::min(usable_cpus(), runs.size()));
  std::vector<std::optional<LaidOut>> parts(threads);
  run_parts(threads, [&](std::size_t k) {
    const std::size_t from = runs.size() * k / threads, to = runs.size() * (k + 1) / threads;
    parts[k].emplace(drawing, pass);
    measure(std::span(runs).subspan(from, to - from), *parts[k]);
  });
  pass.laid_out = pass.pruned = 0;
  for (const std::optional<LaidOut>& part : parts) {
    pass.laid_out += part->laid_out;
    pass.pruned += part->pruned;
    if (!part->gathered.is_valid()) continue;
    box.extend(part->gathered.min);
    box.extend(part->gathered.max);
  }
  return box;
}

std::optional<geom::Bounds2> known_space_extents(const DocState& doc, const doc::Space& space) {
  if (!doc.drawing) return std::nullopt;
  const std::lock_guard lock(g_extents_mutex);
  const ExtentsMemo& m = g_extents;
  if (same_drawing(m.drawing, doc.drawing) && m.uid == doc.uid && m.generation == doc.generation &&
      m.space == space) {
    return m.box;
  }
  return std::nullopt;
}

geom::Bounds2 space_extents(const DocState& doc, const doc::Space& space) {
  if (!doc.drawing) return {};
  if (const auto known = known_space_extents(doc, space)) return *known;
  const geom::Bounds2 box = laid_out_extents(*doc.drawing, space);
  const std::lock_guard lock(g_extents_mutex);
  g_extents = ExtentsMemo{doc.drawing, doc.uid, doc.generation, space, box};
  return box;
}

bool usable_view(const View& v) noexcept { return finite(v.center) && std::isfinite(v.height) && v.height > kTiny; }

JsonValue view_json(const View& v) {
  JsonObject o;
  o.push_back("center", JsonArray{number_or_null(v.center.x), number_or_null(v.center.y)});
  o.push_back("height", number_or_null(v.height));
  return JsonValue(std::move(o));
}

// [SECTION] DocState

std::optional<ActiveViewport> DocState::active_viewport() const {
  if (!active_vp || !drawing) return std::nullopt;
  const doc::EntityStore* store = drawing->space(shown_space(*this));
  if (store == nullptr) return std::nullopt;
  const doc::EntityRef e = store->get(*active_vp);
  if (!e) return std::nullopt;
  const auto* vp = e->kind.get_if<doc::Viewport>();
  if (vp == nullptr || !(vp->height > kTiny) || !(vp->view_height > kTiny)) return std::nullopt;
  return ActiveViewport{*active_vp, *vp};
}

std::optional<std::string> DocState::edit_space() const {
  if (!active_viewport()) return std::nullopt;
  return layout;
}

View DocState::view() const {
  const View stored = stored_or_default(*this);
  const auto a = active_viewport();
  if (!a) return stored;
  const doc::Viewport& vp = a->viewport;
  const double f = vp.view_height / vp.height;
  return View{
      {vp.view_center.x + (stored.center.x - vp.center.x) * f, vp.view_center.y + (stored.center.y - vp.center.y) * f},
      f * stored.height};
}

void DocState::put_paper_view(View v) { store_view(shown_space(*this), v); }

void DocState::store_view(View v) {
  const auto a = active_viewport();
  if (!a) {
    put_paper_view(v);
    return;
  }
  const doc::Viewport& vp = a->viewport;
  View paper = stored_or_default(*this);
  paper.height = std::max(paper.height, kTiny);
  // A locked viewport moves the paper view: only the camera changes.
  if (vp.locked) {
    const double f = vp.view_height / vp.height;
    put_paper_view(
        View{{vp.center.x + (v.center.x - vp.view_center.x) / f, vp.center.y + (v.center.y - vp.view_center.y) / f},
             v.height / f});
    return;
  }
  const double k = v.height / paper.height;
  const double new_height = k * vp.height;
  const geom::Vec2 new_center{v.center.x - (paper.center.x - vp.center.x) * k,
                              v.center.y - (paper.center.y - vp.center.y) * k};
  // An unlocked viewport's own view is part of the drawing: the sheet's
  // picture changes, so lists cached by revision are rebuilt.
  ++revision;
  ++generation;
  doc::Drawing& d = make_mut(drawing);
  if (doc::EntityStore* store = d.space_mut(shown_space(*this))) {
    (void)store->modify(a->handle, [&](doc::Entity& e) {
      if (auto* w = e.kind.get_if<doc::Viewport>()) {
        w->view_center = new_center;
        w->view_height = new_height;
      }
    });
  }
}

void DocState::set_view(View v) {
  if (!usable_view(v)) return;
  const View current = view();
  if (!(v == current)) {
    zoom_history.push_back(current);
    if (zoom_history.size() > kMaxZoomHistory) zoom_history.erase(zoom_history.begin());
  }
  store_view(v);
}

void DocState::set_view_quiet(View v) {
  if (!usable_view(v)) return;
  store_view(v);
}

View DocState::zoom_frame() const {
  const auto a = active_viewport();
  if (zooms_inside(a)) return View{a->viewport.view_center, a->viewport.view_height};
  return view();
}

double DocState::zoom_aspect(double fallback) const {
  const auto a = active_viewport();
  if (zooms_inside(a)) return a->viewport.width / a->viewport.height;
  return fallback;
}

std::optional<ActiveViewport> DocState::zoom_viewport() const {
  auto a = active_viewport();
  if (zooms_inside(a)) return a;
  return std::nullopt;
}

void DocState::set_zoom_frame(View v) {
  const auto a = active_viewport();
  if (!zooms_inside(a)) {
    set_view(v);
    return;
  }
  const doc::Viewport& vp = a->viewport;
  const View paper = stored_or_default(*this);
  const double f = v.height / vp.height;
  set_view(View{{v.center.x + (paper.center.x - vp.center.x) * f, v.center.y + (paper.center.y - vp.center.y) * f},
                paper.height * f});
}

// [SECTION] Tiles

namespace tiles {

const doc::VportConfig* active_config(const doc::Drawing& drawing) {
  for (const doc::VportConfig& c : *drawing.vport_configs) {
    if (ascii_iequals(c.name, "*Active") && c.tiles.size() > 1) return &c;
  }
  return nullptr;
}

Live live(const DocState& d, std::uint32_t width_px, std::uint32_t height_px) {
  const View* stored = d.stored_view(doc::Space::model());
  const View model = stored != nullptr ? *stored : kDefaultView;
  const double w = static_cast<double>(width_px);
  const double h = std::max(static_cast<double>(height_px), 1.0);
  Live out;
  const doc::VportConfig* config = d.drawing ? active_config(*d.drawing) : nullptr;
  if (config == nullptr) {
    out.tiles.push_back(doc::VportTile{{0, 0}, {1, 1}, model.center, model.height, w / h});
    return out;
  }
  out.tiles = config->tiles;
  const ModelTiles& mt = d.tiles;
  const std::size_t n = out.tiles.size();
  const bool same = mt.tile_rects.size() == n && mt.tile_views.size() == n &&
                    std::ranges::equal(mt.tile_rects, out.tiles, [](const TileRect& r, const doc::VportTile& t) {
                      return r.lower_left == t.lower_left && r.upper_right == t.upper_right;
                    });
  if (same) {
    for (std::size_t i = 0; i < n; ++i) {
      out.tiles[i].view_center = mt.tile_views[i].center;
      out.tiles[i].view_height = mt.tile_views[i].height;
    }
    out.current = std::min(n - 1, mt.active_tile);
  }
  doc::VportTile& cur = out.tiles[out.current];
  cur.view_center = model.center;
  cur.view_height = model.height;
  const double full_w = w / std::max(cur.upper_right.x - cur.lower_left.x, 0.000001);
  const double full_h = h / std::max(cur.upper_right.y - cur.lower_left.y, 0.000001);
  for (doc::VportTile& t : out.tiles) {
    const double tw = (t.upper_right.x - t.lower_left.x) * full_w;
    const double th = (t.upper_right.y - t.lower_left.y) * full_h;
    t.aspect = std::max(tw / std::max(th, 0.000001), 0.000001);
  }
  return out;
}

}  // namespace tiles

// [SECTION] Session

namespace {

double clamp_height(double h) noexcept { return std::clamp(h, kMinZoomHeight, kMaxZoomHeight); }

// The sheet of a layout in paper units: the longer side across in landscape,
// millimetres or inches as MEASUREMENT says.
std::optional<geom::Vec2> sheet_size(const doc::Drawing& d, const std::string& name) {
  const doc::Layout* layout = nullptr;
  for (const doc::Layout& l : *d.layouts) {
    if (l.name == name) {
      layout = &l;
      break;
    }
  }
  if (layout == nullptr) layout = d.layout(name);
  if (layout == nullptr) return std::nullopt;
  const doc::PageSetup& p = layout->page_setup;
  const auto side = [](double v, double def) { return std::isfinite(v) && v > 0 ? std::min(v, 100000.0) : def; };
  const double a = side(p.width_mm, 215.9);
  const double b = side(p.height_mm, 279.4);
  const double across = p.landscape ? std::max(a, b) : std::min(a, b);
  const double up = p.landscape ? std::min(a, b) : std::max(a, b);
  const doc::HVal* m = d.header->get("MEASUREMENT");
  const double unit = (m != nullptr && m->if_int() != nullptr && *m->if_int() == 1) ? 1.0 : 25.4;
  return geom::Vec2{across / unit, up / unit};
}

geom::Vec2 header_point(const doc::Header& h, std::string_view name, geom::Vec2 def) {
  const doc::HVal* v = h.get(name);
  if (v == nullptr || v->if_point() == nullptr) return def;
  return {v->if_point()->x, v->if_point()->y};
}

}  // namespace

double Session::pixel_size() const {
  const double h = has_document() ? documents[active].view().height : 10.0;
  return h / std::max(static_cast<double>(canvas_height), 1.0);
}

Result Session::zoom_about(double factor, double x, double y) {
  if (!std::isfinite(factor) || !(factor > 0)) return {};
  auto s = state_mut();
  if (!s) return std::unexpected(s.error());
  DocState& d = **s;
  const View c = d.view();
  const double h = clamp_height(c.height / factor);
  const double k = h / c.height;
  const View next{{x + (c.center.x - x) * k, y + (c.center.y - y) * k}, h};
  if (usable_view(next)) d.store_view(next);
  return {};
}

bool Session::realtime_zoom_active() const {
  if (!running || !running->id.starts_with("zoom")) return false;
  const auto p = current_prompt();
  return p && p->text == kRealtimePrompt;
}

Result Session::realtime_zoom(double dy) {
  if (!std::isfinite(dy) || !realtime_zoom_active()) return {};
  auto s = state_mut();
  if (!s) return std::unexpected(s.error());
  DocState& d = **s;
  const double e = std::clamp(-dy / std::max(static_cast<double>(canvas_height) * 0.5, 1.0), -16.0, 16.0);
  const View c = d.view();
  const View next{c.center, clamp_height(c.height / std::exp2(e))};
  if (usable_view(next)) d.store_view(next);
  return {};
}

std::expected<geom::Bounds2, EngineError> Session::zoom_limits() const {
  const doc::Drawing* d = drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::Space sp = space();
  if (!sp.is_model()) {
    if (const auto sheet = sheet_size(*d, sp.layout())) {
      return geom::Bounds2{{std::min(0.0, sheet->x), std::min(0.0, sheet->y)},
                           {std::max(0.0, sheet->x), std::max(0.0, sheet->y)}};
    }
  }
  const geom::Vec2 a = header_point(*d->header, "LIMMIN", {0, 0});
  const geom::Vec2 b = header_point(*d->header, "LIMMAX", {12, 9});
  return geom::Bounds2{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

Result Session::zoom_extents() {
  if (!has_document()) return std::unexpected(EngineError::no_document());
  DocState& d = documents[active];
  geom::Bounds2 box = space_extents(d, space());
  if (!box.is_valid()) {
    auto limits = zoom_limits();
    if (!limits) return std::unexpected(limits.error());
    box = *limits;
  }
  const double canvas_aspect = static_cast<double>(canvas_width) / std::max(static_cast<double>(canvas_height), 1.0);
  const double aspect = d.zoom_aspect(canvas_aspect);
  const double w = box.max.x - box.min.x;
  const double h = box.max.y - box.min.y;
  const geom::Vec2 centre{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2};
  if (aspect == canvas_aspect) {
    if (const std::optional<View> clear = fit_clear_of_cover(w, h, centre)) {
      d.set_zoom_frame(*clear);
      return {};
    }
  }
  const double height = std::max({h, w / std::max(aspect, 1e-6), 1e-6}) * 1.05;
  d.set_zoom_frame(View{centre, height});
  return {};
}

// The box fitted with its margin into the larger of the canvas's parts the
// interface leaves clear: below the top-right cover or left of it, both above
// the bottom cover. None without a cover or room beside it.
std::optional<View> Session::fit_clear_of_cover(double w, double h, geom::Vec2 centre) const {
  const CanvasCover& c = canvas_cover;
  if (c.top_right_height <= 0 && c.bottom <= 0) return std::nullopt;
  const double cw = canvas_width, ch = canvas_height;
  struct Clear {
    double x0, y0, x1, y1;  // pixels, y down
  };
  const Clear below{0, c.top_right_height, cw, ch - c.bottom};
  const Clear left{0, 0, cw - c.top_right_width, ch - c.bottom};
  std::optional<double> best_scale;  // drawing units per pixel
  Clear best{};
  for (const Clear& r : {below, left}) {
    const double fw = r.x1 - r.x0, fh = r.y1 - r.y0;
    if (fw < cw / 3 || fh < ch / 3) continue;
    const double scale = std::max({h / fh, w / fw, 1e-6 / ch}) * 1.05;
    if (!best_scale || scale < *best_scale) {
      best_scale = scale;
      best = r;
    }
  }
  if (!best_scale) return std::nullopt;
  // The clear part's centre shows the box's centre.
  const double dx = (best.x0 + best.x1) / 2 - cw / 2, dy = (best.y0 + best.y1) / 2 - ch / 2;
  return View{{centre.x - dx * *best_scale, centre.y + dy * *best_scale}, *best_scale * ch};
}

std::vector<ModelTile> Session::model_tiles() const {
  std::vector<ModelTile> out;
  const DocState* d = state();
  if (d == nullptr || d->layout || tiles::active_config(*d->drawing) == nullptr) return out;
  const tiles::Live live = tiles::live(*d, canvas_width, canvas_height);
  for (std::size_t i = 0; i < live.tiles.size(); ++i) {
    const doc::VportTile& t = live.tiles[i];
    out.push_back(ModelTile{{t.lower_left, t.upper_right}, t.view_center, t.view_height, i == live.current});
  }
  return out;
}

Result Session::activate_tile(std::size_t index) {
  auto s = state_mut();
  if (!s) return std::unexpected(s.error());
  DocState& d = **s;
  const tiles::Live live = tiles::live(d, canvas_width, canvas_height);
  if (live.tiles.size() <= 1 || index >= live.tiles.size()) {
    return std::unexpected(EngineError::message("No such viewport."));
  }
  if (index == live.current) return {};
  d.tiles.tile_rects.clear();
  d.tiles.tile_views.clear();
  for (const doc::VportTile& t : live.tiles) {
    d.tiles.tile_rects.push_back(TileRect{t.lower_left, t.upper_right});
    d.tiles.tile_views.push_back(View{t.view_center, t.view_height});
  }
  d.tiles.active_tile = index;
  const View chosen = d.tiles.tile_views[index];
  // The inactive tiles show the same list in their own views: nothing to rebuild.
  if (usable_view(chosen)) d.store_view(chosen);
  return {};
}

Result Session::click_tile(std::size_t index) {
  if (running) {
    const auto p = current_prompt();
    if (p && (p->text == "Select dominant viewport" || p->text == "Select viewport to join")) {
      return input(Input::text(std::to_string(index + 1)));
    }
  }
  return activate_tile(index);
}

}  // namespace kavrel::engine
