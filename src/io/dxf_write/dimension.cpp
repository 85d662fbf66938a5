// Dimensions: their records with the style overrides and the program's own
// data, the pictures the file draws them with, the blocks of the built-in
// arrowheads, and the DIMSTYLE table in full.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "color/color_json.hpp"
#include "doc/dimension.hpp"
#include "doc/layout.hpp"
#include "doc/styles.hpp"
#include "doc/text.hpp"
#include "io/dxf_ext.hpp"
#include "io/dxf_raw.hpp"
#include "io/dxf_read/dimstyle.hpp"
#include "io/dxf_write/assoc.hpp"
#include "io/dxf_write/parts.hpp"
#include "io/dxf_write/xref.hpp"
#include "render/dim.hpp"
#include "render/dim_arrow.hpp"

namespace kavrel::io::dxf_write {

namespace {

using Kind = dxf_read::DimValueKind;

// The group codes of the dimension-variable table in its order; the field
// and value kind of each come from the table the reader uses.
constexpr std::array<std::int32_t, 67> kCodes = {
    3,   4,   40,  41,  42,  43,  44,  45,  46,  47,  48,  140, 141, 142, 143, 144, 146,
    147, 148, 71,  72,  73,  74,  75,  76,  77,  78,  170, 171, 176, 177, 178, 179, 271,
    272, 273, 275, 276, 277, 278, 280, 284, 285, 340, 342, 343, 344, 49,  50,  79,  90,
    145, 172, 174, 175, 279, 281, 282, 283, 289, 290, 341, 345, 346, 347, 371, 372};

// The codes dimstyle_table puts into the KAVREL data instead of the record's ordinary groups. A
// code added here must also stand in kCodes, since the table is written by walking that list.
bool private_code(std::int32_t c) {
  return c == 49 || c == 50 || c == 90 || c == 290 || c == 345 || c == 346 || c == 347;
}

// Walks kCodes and asks the reader's table for the field of each code, so writing and reading
// agree on the pairing. The first code in list order wins. A field with no code gives none, and
// dimension() then leaves that override out.
std::optional<std::int32_t> code_of(std::string_view field) {
  for (const std::int32_t c : kCodes) {
    if (const auto row = dxf_read::dim_row(c); row && row->field == field) return c;
  }
  return std::nullopt;
}

// One encoded value. The flag tells a handle from plain text, which decides the extended-data code
// (1005 or 1000) and what counts as empty in dimval.
struct DimOut {
  std::variant<double, std::int64_t, std::string> v;
  bool handle = false;
};

// Turns a style field's JSON value into what the file holds. None means the value does not suit
// the kind or names a record that is not there, and the callers then leave the variable out. Names
// become handles through ctx, so the maps of ctx must be filled before this is called.
std::optional<DimOut> encode(Kind kind, const JsonValue& value, const Ctx& ctx) {
  const JsonNumber* n = value.if_number();
  const std::string* t = value.if_string();
  switch (kind) {
    case Kind::Real:
    case Kind::Angle: {
      if (!n) return std::nullopt;
      double x = n->as_f64();
      // The field is in degrees and the file value in radians: 90 becomes about 1.5708.
      if (kind == Kind::Angle) x *= 0.017453292519943295;
      if (!std::isfinite(x)) return std::nullopt;
      return DimOut{x};
    }
    case Kind::Integer: {
      if (const bool* b = value.if_bool()) return DimOut{std::int64_t{*b ? 1 : 0}};
      if (!n || !n->is_integer()) return std::nullopt;
      const auto i = n->as_i64();
      if (!i) return std::nullopt;
      return DimOut{*i};
    }
    case Kind::Flag: {
      if (const bool* b = value.if_bool()) return DimOut{std::int64_t{*b ? 1 : 0}};
      if (n && n->is_integer() && n->as_i64()) return DimOut{std::int64_t{*n->as_i64() != 0 ? 1 : 0}};
      return std::nullopt;
    }
    case Kind::Text:
      if (!t) return std::nullopt;
      return DimOut{guarded(*t)};
    case Kind::Colour: {
      if (n) {
        const auto i = n->as_i64();
        if (!n->is_integer() || !i) return std::nullopt;
        // 0 stays by-block and 1 to 255 stay themselves. Whatever is outside that range becomes
        // 256, by-layer, so both 300 and -3 are written as 256.
        return DimOut{std::int64_t{*i == 0 ? 0 : (*i >= 1 && *i <= 255 ? *i : 256)}};
      }
      std::optional<doc::Color> c;
      if (t) {
        c = doc::Color::parse(*t);
      } else if (value.is_object() || value.is_array()) {
        auto r = read_json_value(value, color::read_color);
        if (r) c = *r;
      }
      if (!c) return std::nullopt;
      return DimOut{std::int64_t{c->to_aci()}};
    }
    case Kind::Character: {
      if (!t) return std::nullopt;
      std::size_t pos = 0;
      const auto c = utf8_next(*t, pos);
      // The variable is the code point of the text's first character: a comma gives 44. Empty or
      // undecodable text gives 46, the full stop.
      return DimOut{std::int64_t{t->empty() || !c ? 46 : static_cast<std::int64_t>(*c)}};
    }
    case Kind::TextStyle: {
      if (!t) return std::nullopt;
      std::string h = Ctx::find(ctx.text_styles, trim_white_space(*t));
      if (h.empty()) return std::nullopt;
      return DimOut{std::move(h), true};
    }
    case Kind::Block: {
      if (!t) return std::nullopt;
      const std::string_view name = trim_white_space(*t);
      // An empty name is a value of its own here, the handle "0". In an override it is written and
      // so can replace the style's arrow block, while dimval leaves it out of a plain style
      // record.
      if (name.empty()) return DimOut{std::string("0"), true};
      std::string h = Ctx::find(ctx.block_records, name);
      if (h.empty()) return std::nullopt;
      return DimOut{std::move(h), true};
    }
    case Kind::Linetype: {
      if (!t) return std::nullopt;
      const std::string_view name = trim_white_space(*t);
      if (name.empty()) return std::nullopt;
      std::string h = Ctx::find(ctx.linetypes, name);
      if (h.empty()) return std::nullopt;
      return DimOut{std::move(h), true};
    }
  }
  return std::nullopt;
}

// Integers go into extended data as group 1070, which holds 16 bits. 40000 fails and its variable
// is left out, not cut down to another number. Reals, texts and handles pass.
bool fits16(const DimOut& o) {
  const auto* i = std::get_if<std::int64_t>(&o.v);
  return !i || (*i >= -32768 && *i <= 32767);
}

// Writes the value alone. In extended data the caller must first write the variable's code as a
// 1070 group, because the value's own group (1040, 1070, 1000 or 1005) tells only its type. As a
// plain group, empty text and the handle "0" are not written.
void dimval(W& w, std::int32_t code, const DimOut& o, bool xdata) {
  if (const auto* r = std::get_if<double>(&o.v)) {
    w.f(xdata ? 1040 : code, *r);
  } else if (const auto* i = std::get_if<std::int64_t>(&o.v)) {
    w.i(xdata ? 1070 : code, *i);
  } else {
    const std::string& s = std::get<std::string>(o.v);
    if (xdata) {
      w.s(o.handle ? 1005 : 1000, s);
    } else if (o.handle ? s != "0" : !s.empty()) {
      w.s(code, s);
    }
  }
}

// The first style with the name, whatever its case. The pointer is into the drawing's own list, so
// it must not outlive a change to that list.
const doc::DimStyle* find_style(const doc::Drawing& d, std::string_view name) {
  for (const doc::DimStyle& s : *d.dim_styles) {
    if (ascii_iequals(s.name, name)) return &s;
  }
  return nullptr;
}

// The kind part of group 70, to which dimension() adds its flags. An ordinate along x is 6 + 64 =
// 70. An arc length shares 1 with the aligned kind, the form it has where no arc record can be
// written.
std::int64_t dim_type(const doc::DimKind& k) {
  struct V {
    std::int64_t operator()(const doc::DimKind::Linear&) const { return 0; }
    std::int64_t operator()(const doc::DimKind::Aligned&) const { return 1; }
    std::int64_t operator()(const doc::DimKind::Angular&) const { return 2; }
    std::int64_t operator()(const doc::DimKind::Diameter&) const { return 3; }
    std::int64_t operator()(const doc::DimKind::Radius&) const { return 4; }
    std::int64_t operator()(const doc::DimKind::Angular3P&) const { return 5; }
    std::int64_t operator()(const doc::DimKind::Ordinate& o) const { return o.x_type ? 70 : 6; }
    std::int64_t operator()(const doc::DimKind::ArcLength&) const { return 1; }
  };
  return std::visit(V{}, k.v);
}

// Brings an angle into 0 up to, but not including, a full turn: -90 degrees becomes 270. The last
// test is for a tiny negative remainder, where adding kTau can round to kTau itself. NaN and
// infinity give 0.
double reduce_2pi(double a) {
  constexpr double kTau = 6.283185307179586;
  if (!std::isfinite(a)) return 0;
  double r = std::fmod(a, kTau);
  if (r < 0) r += kTau;
  return r < kTau ? r : 0;
}

// The extension-line angle relative to the measuring direction, in degrees,
// when the dimension has one.
void oblique_52(W& w, const doc::DimMarks& m, double reference) {
  if (!m.oblique || !std::isfinite(*m.oblique)) return;
  // With the lines at 75 degrees and the measuring direction at 30, group 52 is 45; with the lines
  // at 10 it is 340. The conversion can round an angle just short of a full turn up to 360, which
  // the next line turns into 0.
  double deg = reduce_2pi(*m.oblique - reference) * kRadToDeg;
  if (deg >= 360) deg = 0;
  w.f(52, deg);
}

// The upper-cased names every insert and multileader names, and every
// dimension inside a block definition.
void referenced(const doc::EntityStore& s, bool in_block, std::set<std::string>& out) {
  for (const doc::EntityRef& e : s.iter()) {
    if (const auto* i = e->kind.get_if<doc::Insert>()) {
      out.insert(ascii_uppercase(i->block));
    } else if (const auto* m = e->kind.get_if<doc::MLeader>()) {
      if (m->block) out.insert(ascii_uppercase(m->block->block));
    } else if (const auto* d = e->kind.get_if<doc::Dimension>(); d && in_block && d->block) {
      // Dimensions outside blocks are not counted, because plan_generated draws them a new picture
      // and their old block is then free to be dropped. One inside a block gets no new picture and
      // still needs the block it names.
      out.insert(ascii_uppercase(*d->block));
    } else if (const auto* u = e->kind.get_if<doc::Unknown>()) {
      // Other programs' audits delete a kept dimension whose block is missing.
      if (std::string b = doc::kept_dimension_block(*u); !b.empty()) out.insert(ascii_uppercase(b));
    }
  }
}

// Calls f for the dimensions of model space, then of the layouts in order, and not for those
// inside blocks. Both planning passes use it, and its order settles which dimension claims a
// shared block name and which number a new picture gets.
template <class F>
void each_top_dimension(const doc::Drawing& d, F&& f) {
  const auto walk = [&](const doc::EntityStore& s) {
    for (const doc::EntityRef& e : s.iter()) {
      if (const auto* dim = e->kind.get_if<doc::Dimension>()) f(*e, *dim);
    }
  };
  walk(*d.model);
  for (const doc::Layout& l : *d.layouts) walk(l.entities);
}

// An entity of a generated block. Its by-block colour makes it take the colour of whatever shows
// the block. No handle is set here; plan_generated passes on old ones where it can.
doc::Entity generated(const std::string& layer, doc::EntityKind kind) {
  doc::Entity e;
  e.common.layer = layer;
  e.common.color = doc::Color::by_block();
  e.kind = std::move(kind);
  return e;
}

// Joins neighbouring points, so three points give two lines, and a single point or an empty list
// gives none.
void add_strokes(std::vector<doc::Entity>& out, const std::string& layer, const std::vector<geom::Vec2>& pts) {
  for (std::size_t i = 1; i < pts.size(); ++i) {
    out.push_back(generated(layer, doc::Line{{pts[i - 1].x, pts[i - 1].y, 0}, {pts[i].x, pts[i].y, 0}}));
  }
}

void add_triangle(std::vector<doc::Entity>& out, const std::string& layer, geom::Vec2 a, geom::Vec2 b, geom::Vec2 c) {
  // A solid has four corners; repeating the third makes it a triangle.
  out.push_back(generated(layer, doc::Solid{{{{a.x, a.y, 0}, {b.x, b.y, 0}, {c.x, c.y, 0}, {c.x, c.y, 0}}}}));
}

// The built-in arrowhead a name stands for, with the block name files give
// it; none for a name that is no arrowhead's.
std::optional<render::Arrowhead> arrowhead_of(std::string_view name) {
  // The key is the name's ASCII letters and digits in lower case, so "_Closed Filled" gives
  // "closedfilled". A name with neither has an empty key and is no arrowhead. A parse result of
  // ClosedFilled counts only when the key spells it out; otherwise a user's block name that parses
  // to that kind would be given the built-in arrow.
  std::string key;
  for (const char c : name) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) key.push_back(c);
    if (c >= 'A' && c <= 'Z') key.push_back(static_cast<char>(c - 'A' + 'a'));
  }
  if (key.empty()) return std::nullopt;
  const render::Arrowhead a = render::Arrowhead::parse(name);
  if (a.kind == render::Arrowhead::Kind::ClosedFilled && key != "closedfilled") return std::nullopt;
  return a;
}

}  // namespace

// Extended data has to come after a record's ordinary groups, so call this once those are written.
void annotative_xdata(W& w) {
  w.s(1001, "AcadAnnotative");
  w.s(1000, "AnnotativeData");
  w.s(1002, "{");
  w.i(1070, 1);
  w.i(1070, 1);
  w.s(1002, "}");
}

// Only the name asked for is upper-cased here, so the maps must be filled with upper-cased keys or
// the look-up fails.
std::string Ctx::find(const std::unordered_map<std::string, std::string>& map, std::string_view name) {
  const auto it = map.find(ascii_uppercase(name));
  return it == map.end() ? std::string() : it->second;
}

// Decides which *D blocks of the drawing are dropped and which dimensions take over a dropped
// name. If a dimension in model space names *D3 and nothing else does, *D3 is dropped and the new
// picture is again called *D3. If an insert names it too, the block stays and the dimension gets a
// new number. The plan keeps pointers to blocks of the drawing, which must stay unchanged while it
// is used.
GenPlan dim_block_plan(const doc::Drawing& d, const KindsHeld& kinds) {
  GenPlan plan;
  std::set<std::string> refs;
  using K = doc::KindId;
  // A drawing with none of these kinds can hold no reference, so the walk is skipped and refs is
  // rightly empty.
  if (kinds.has(K::Insert) || kinds.has(K::MLeader) || kinds.has(K::Dimension) || kinds.has(K::Unknown)) {
    referenced(*d.model, false, refs);
    for (const doc::Layout& l : *d.layouts) referenced(l.entities, false, refs);
    for (const auto& [key, b] : *d.blocks) referenced(b->entities, true, refs);
  }
  for (const auto& [key, b] : *d.blocks) {
    const std::string up = ascii_uppercase(b->name.empty() ? key : b->name);
    if (up.starts_with("*D") && !refs.contains(up)) plan.dropped.insert(up);
  }
  if (!kinds.has(K::Dimension)) return plan;
  std::set<std::string> claimed;
  each_top_dimension(d, [&](const doc::Entity& e, const doc::Dimension& dim) {
    if (!dim.block) return;
    const std::string up = ascii_uppercase(*dim.block);
    // When two dimensions name the same dropped block, the first takes the name and the second
    // gets a new one, as a block name may stand only once in the file.
    if (!up.starts_with("*D") || !plan.dropped.contains(up) || claimed.contains(up)) return;
    const auto& b = d.block(*dim.block);
    if (!b) return;
    claimed.insert(up);
    plan.reuse.emplace(e.handle.value, &*b);
  });
  return plan;
}

// Draws the blocks that the file needs beyond the drawing's own and records their names and
// handles in ctx. It must run after dim_block_plan, whose reuse list it reads, and before the
// dimension records and the style table, which look up pictures and arrow blocks in ctx.
void plan_generated(W& w, const doc::Drawing& d, Ctx& ctx, GenPlan& plan) {
  // Dimension pictures, for the dimensions of model space and the layouts.
  std::uint64_t counter = 1;
  if (ctx.kinds.has(doc::KindId::Dimension)) each_top_dimension(d, [&](const doc::Entity& e, const doc::Dimension& dim) {
    const doc::DimStyle* found = find_style(d, dim.style);
    // A dimension whose style is not in the drawing is drawn with the default style, and its
    // overrides apply on top of either.
    const doc::DimStyle style = (found ? *found : doc::DimStyle{}).with_overrides(dim.overrides);
    const render::DimGeometry g = render::dimension_in(d, dim);
    GenBlock b;
    b.flags = 1;
    const std::string& layer = e.common.layer;
    for (const auto& line : g.lines) add_strokes(b.entities, layer, line);
    for (const auto& fill : g.fills) {
      if (fill.size() == 3) add_triangle(b.entities, layer, fill[0], fill[1], fill[2]);
    }
    if (!g.text.empty()) {
      doc::MText m;
      m.insert = {g.text_pos.x, g.text_pos.y, 0};
      m.height = g.text_height;
      m.rotation = g.text_rotation;
      m.width = 0;
      // Attachment 5 is middle centre, because text_pos is the middle of the text.
      m.attach = 5;
      m.line_spacing = 1;
      m.style = style.text_style;
      m.contents = g.text;
      b.entities.push_back(generated(layer, std::move(m)));
    }
    // Other programs' pictures mark the definition points on Defpoints.
    const doc::Layer* defpoints = d.layer("Defpoints");
    // Without a Defpoints layer in the drawing the points go on the dimension's own layer.
    const std::string& point_layer = defpoints ? defpoints->name : layer;
    for (const geom::Vec2 p : render::dim::defpoints(dim)) {
      b.entities.push_back(generated(point_layer, doc::Point{{p.x, p.y, 0}}));
    }
    if (const auto it = plan.reuse.find(e.handle.value); it != plan.reuse.end()) {
      b.name = it->second->name;
      // The picture keeps the handles its entities had in the file read,
      // but for those of a record no reader knows: the write-back puts that
      // record into the picture under its own handle, which would then
      // stand twice in the file (and be renumbered on every open).
      std::set<std::uint64_t> taken;
      // Old handles are passed on by position until either list ends: five usable ones for seven
      // new entities leave the last two without. A zero or repeated handle is skipped and uses up
      // no new entity.
      std::size_t next = 0;
      for (const doc::EntityRef& old : it->second->entities.iter()) {
        if (next >= b.entities.size()) break;
        if (dxf_raw::placed(*old)) continue;
        if (old->handle.value == 0 || !taken.insert(old->handle.value).second) continue;
        b.entities[next++].handle = old->handle;
      }
    } else {
      // The counter runs on across all dimensions, so no number is given twice, and names the
      // drawing already has are passed over: with *D1 and *D2 present the first new picture is
      // *D3.
      do {
        b.name = "*D" + std::to_string(counter++);
      } while (d.block(b.name));
    }
    b.record = w.take();
    ctx.dim_blocks.emplace(e.handle.value, b.name);
    ctx.dim_text_pos.emplace(e.handle.value, g.text_pos);
    plan.dims.push_back(std::move(b));
  });
  for (const GenBlock& b : plan.dims) ctx.block_records.emplace(ascii_uppercase(b.name), b.record);

  // Arrow blocks for the arrowheads that styles and overrides name.
  std::vector<std::string> names;
  for (const doc::DimStyle& s : *d.dim_styles) {
    for (const std::string* n : {&s.arrow_block, &s.arrow_block1, &s.arrow_block2, &s.leader_arrow_block}) {
      names.push_back(*n);
    }
  }
  const auto overrides = [&](const doc::EntityStore& s) {
    for (const doc::EntityRef& e : s.iter()) {
      const auto* dim = e->kind.get_if<doc::Dimension>();
      if (!dim) continue;
      for (const auto& [key, value] : dim->overrides) {
        const auto field = doc::DimStyle::field_name(key);
        if (!field || !(field->starts_with("arrowBlock") || *field == "leaderArrowBlock")) continue;
        if (const std::string* t = value.if_string()) names.push_back(*t);
      }
    }
  };
  overrides(*d.model);
  for (const doc::Layout& l : *d.layouts) overrides(l.entities);
  // Dimensions inside blocks get no new picture, but their overrides still name arrowheads by
  // handle, and an override whose block has no record would be left out.
  for (const auto& [key, b] : *d.blocks) overrides(b->entities);
  for (const std::string& raw : names) {
    const std::string_view name = trim_white_space(raw);
    if (name.empty()) continue;
    const std::string key = ascii_uppercase(name);
    // A block already recorded under the name wins over the built-in arrowhead. Failing that, a
    // name whose arrowhead already has a block becomes a second key to it, so two spellings share
    // one block. A block is drawn only when neither holds.
    if (ctx.block_records.contains(key)) continue;
    const auto arrow = arrowhead_of(name);
    if (!arrow) continue;
    const std::string block_key = ascii_uppercase(arrow->block_name());
    if (const auto it = ctx.block_records.find(block_key); it != ctx.block_records.end()) {
      ctx.block_records.emplace(key, it->second);
      continue;
    }
    GenBlock b;
    b.name = std::string(arrow->block_name());
    b.record = w.take();
    // Drawn at the origin along +X at size 1, so that the arrow size can serve as the scale of the
    // block. Layer "0" and the by-block colour let it take on the look of what inserts it.
    const render::dim::ArrowGeom g = render::dim::arrowhead(*arrow, {0, 0}, {1, 0}, 1.0);
    for (const auto& stroke : g.strokes) add_strokes(b.entities, "0", stroke);
    // The fill is a flat list of corners, three to a triangle; the bound keeps an incomplete last
    // group from being read.
    for (std::size_t i = 0; i + 2 < g.fill.size(); i += 3) add_triangle(b.entities, "0", g.fill[i], g.fill[i + 1], g.fill[i + 2]);
    ctx.block_records.emplace(block_key, b.record);
    ctx.block_records.emplace(key, b.record);
    plan.arrows.push_back(std::move(b));
  }
}

// Writes the added Standard if there is one, the drawing's styles, then the extra ones. Arrow
// blocks, text styles and linetypes are written as handles from ctx, so plan_generated must have
// run.
void dimstyle_table(W& w, const doc::Drawing& d, const std::vector<doc::DimStyle>& extra, const Ctx& ctx) {
  std::vector<doc::DimStyle> styles(d.dim_styles->begin(), d.dim_styles->end());
  const bool has_standard =
      std::ranges::any_of(styles, [](const doc::DimStyle& s) { return ascii_iequals(s.name, "Standard"); });
  if (!has_standard) styles.insert(styles.begin(), doc::DimStyle{});
  styles.insert(styles.end(), extra.begin(), extra.end());
  const std::string t = w.take();
  w.s(0, "TABLE");
  w.s(2, "DIMSTYLE");
  w.s(5, t);
  w.s(330, "0");
  w.s(100, "AcDbSymbolTable");
  // Counted after the additions above, so that it agrees with the records that follow.
  w.i(70, static_cast<std::int64_t>(styles.size()));
  w.s(100, "AcDbDimStyleTable");
  w.i(71, 0);
  const JsonValue defaults = to_json_value(doc::DimStyle{});
  const JsonObject* def = defaults.if_object();
  for (const doc::DimStyle& s : styles) {
    // A dimension style carries its handle in group 105.
    w.s(0, "DIMSTYLE");
    w.s(105, w.take());
    w.s(330, t);
    w.s(100, "AcDbSymbolTableRecord");
    w.s(100, "AcDbDimStyleTableRecord");
    w.s(2, s.name);
    w.i(70, dxf_xref::dep_flags(s.name));
    const JsonValue json = to_json_value(s);
    const JsonObject* obj = json.if_object();
    std::vector<std::pair<std::int32_t, DimOut>> priv;
    for (const std::int32_t code : kCodes) {
      const auto row = dxf_read::dim_row(code);
      if (!row || !obj) continue;
      const JsonValue* v = obj->find(row->field);
      if (!v) continue;
      auto out = encode(row->kind, *v, ctx);
      if (!out || !fits16(*out)) continue;
      if (private_code(code)) {
        const JsonValue* dv = def ? def->find(row->field) : nullptr;
        // A private variable is kept only where it differs from a default style's, so a style
        // without such differences carries no KAVREL data.
        if (!dv || !(*dv == *v)) priv.emplace_back(code, std::move(*out));
        continue;
      }
      dimval(w, code, *out, false);
    }
    // Group 173 switches on separate arrowheads for the two ends. It is not in kCodes but follows
    // from either name being set, and has to be written before the extended data.
    if (!trim_white_space(s.arrow_block1).empty() || !trim_white_space(s.arrow_block2).empty()) w.i(173, 1);
    if (s.annotative) annotative_xdata(w);
    if (!priv.empty()) {
      w.s(1001, "KAVREL");
      w.s(1000, "DIMVARS");
      w.s(1002, "{");
      for (const auto& [code, out] : priv) {
        w.i(1070, code);
        dimval(w, code, out, true);
      }
      w.s(1002, "}");
    }
  }
  w.s(0, "ENDTAB");
}

bool arc_dimension_record(const doc::Entity& e, dxf::Version version) {
  const auto* d = e.kind.get_if<doc::Dimension>();
  return d && version >= dxf::Version::R2004 && std::holds_alternative<doc::DimKind::ArcLength>(d->kind.v);
}

void dimension(W& w, const doc::Entity& e, const doc::Dimension& d, std::string_view owner, bool paper,
               const Ctx& ctx) {
  // An index and not an iterator, since the writes in between can make w.out move its storage.
  const std::size_t start = w.out.size();
  // From 2004 on an arc-length dimension is a record of its own kind, which
  // other programs measure along the arc; 2000 files know no such record,
  // so there it stays an aligned dimension that the program's data marks.
  const bool arc_record = arc_dimension_record(e, ctx.version);
  common(w, arc_record ? "ARC_DIMENSION" : "DIMENSION", e, owner, paper);
  if (ctx.assoc) {
    if (const auto it = ctx.assoc->find(e.handle.value); it != ctx.assoc->end()) {
      // The reactor and the extension dictionary follow the handle (5).
      W groups(0);
      groups.group("ACAD_REACTORS", 330, it->second.dimassoc);
      groups.group("ACAD_XDICTIONARY", 360, it->second.xdict);
      // The two tags skipped are the record type and the handle. This relies on common() writing
      // just those two first; a tag added between them would put the groups in the wrong place.
      w.out.insert(w.out.begin() + static_cast<std::ptrdiff_t>(start + 2), groups.out.begin(), groups.out.end());
    }
  }
  w.s(100, "AcDbDimension");
  std::string block;
  // The generated picture goes before the block the dimension names itself. Dimensions inside
  // blocks have no generated one and keep their own.
  if (const auto it = ctx.dim_blocks.find(e.handle.value); it != ctx.dim_blocks.end()) {
    block = it->second;
  } else if (d.block) {
    block = *d.block;
  }
  w.s(2, block);
  w.p(10, d.defpt);
  // The text's middle is in the dimension's own plane; the reader brought it
  // to the world when that plane faces down.
  const geom::Vec3 n = e.common.extrusion();
  const auto text_at = [&](geom::Vec3 p) { w.p(11, n.z < 0 ? to_ocs(n, p) : p); };
  // A position the user chose comes first, then the one planned with the picture. A dimension
  // without a planned picture has its geometry worked out here, and the stored middle serves when
  // there is no drawing to work from.
  if (d.user_text_pos) {
    text_at(d.text_mid);
  } else if (const auto it = ctx.dim_text_pos.find(e.handle.value); it != ctx.dim_text_pos.end()) {
    text_at({it->second.x, it->second.y, 0});
  } else if (ctx.drawing) {
    const render::DimGeometry g = render::dimension_in(*ctx.drawing, d);
    text_at({g.text_pos.x, g.text_pos.y, 0});
  } else {
    text_at(d.text_mid);
  }
  // The record's own kind carries the arc; its type group is the one other
  // programs write with it.
  w.i(70, (arc_record ? 5 : dim_type(d.kind)) + 32 + (d.user_text_pos ? 128 : 0));
  if (!d.text.empty()) w.s(1, guarded(d.text));
  w.s(3, d.style);
  if (d.text_rotation != 0) w.f(53, degrees(d.text_rotation));
  if (!default_extrusion(n)) w.p(210, n);
  const bool arc_length = std::holds_alternative<doc::DimKind::ArcLength>(d.kind.v);
  if (const auto* lin = std::get_if<doc::DimKind::Linear>(&d.kind.v)) {
    w.s(100, "AcDbAlignedDimension");
    w.p(13, d.p13);
    w.p(14, d.p14);
    w.f(50, degrees(lin->rotation));
    oblique_52(w, d.marks, lin->rotation);
    w.s(100, "AcDbRotatedDimension");
  } else if (arc_record) {
    w.s(100, "AcDbArcDimension");
    w.p(13, d.p13);
    w.p(14, d.p14);
    w.p(15, d.p15);
    w.i(70, 0);  // not a partial arc
    // The directions from the centre p15 to both ends, in radians, unlike the degrees of group 50.
    // With the centre at 0,0 an end at 0,5 gives about 1.5708 and one at -5,0 about 3.1416.
    w.f(40, reduce_2pi(std::atan2(d.p13.y - d.p15.y, d.p13.x - d.p15.x)));
    w.f(41, reduce_2pi(std::atan2(d.p14.y - d.p15.y, d.p14.x - d.p15.x)));
    w.i(71, 0);  // no leader
    w.p(16, {0, 0, 0});
    w.p(17, {0, 0, 0});
  } else if (std::holds_alternative<doc::DimKind::Aligned>(d.kind.v) || arc_length) {
    w.s(100, "AcDbAlignedDimension");
    w.p(13, d.p13);
    w.p(14, d.p14);
    if (!arc_length) {
      // Other readers measure an aligned dimension along its group 50 (0
      // when absent), so it names the direction of the measured points.
      const double along = reduce_2pi(std::atan2(d.p14.y - d.p13.y, d.p14.x - d.p13.x));
      // Points 0,0 and 0,-4 give 270. Two coincident points give 0.
      w.f(50, degrees(along));
      oblique_52(w, d.marks, along);
    }
  } else if (std::holds_alternative<doc::DimKind::Angular>(d.kind.v)) {
    w.s(100, "AcDb2LineAngularDimension");
    w.p(13, d.p13);
    w.p(14, d.p14);
    w.p(15, d.p15);
    w.p(16, d.p16);
  } else if (std::holds_alternative<doc::DimKind::Angular3P>(d.kind.v)) {
    w.s(100, "AcDb3PointAngularDimension");
    w.p(13, d.p13);
    w.p(14, d.p14);
    w.p(15, d.p15);
  } else if (std::holds_alternative<doc::DimKind::Diameter>(d.kind.v)) {
    w.s(100, "AcDbDiametricDimension");
    w.p(15, d.p15);
    w.f(40, 0.0);
  } else if (std::holds_alternative<doc::DimKind::Radius>(d.kind.v)) {
    w.s(100, "AcDbRadialDimension");
    w.p(15, d.p15);
    w.f(40, 0.0);
  } else {
    // Ordinate is reached by elimination, so a new kind needs a branch of its own above or it
    // would be written as an ordinate.
    w.s(100, "AcDbOrdinateDimension");
    w.p(13, d.p13);
    w.p(14, d.p14);
  }

  // Style overrides, in ascending key order.
  std::vector<std::pair<std::int32_t, DimOut>> pairs;
  bool separate_arrows = false;
  for (const auto& [key, value] : d.overrides) {
    const auto field = doc::DimStyle::field_name(key);
    if (!field) continue;
    const auto code = code_of(*field);
    if (!code) continue;
    // The value as the field takes it: coerced through a style.
    doc::DimStyle probe;
    doc::DimOverrides one;
    one.emplace(std::string(*field), value);
    // A value the style refuses comes back as an error, and the override is left out.
    if (!probe.apply_fields(one).empty()) continue;
    const JsonValue json = to_json_value(probe);
    const JsonValue* canon = json.if_object() ? json.if_object()->find(*field) : nullptr;
    if (!canon) continue;
    // The row is there without a test, because code_of returns only codes that have one.
    auto out = encode(dxf_read::dim_row(*code)->kind, *canon, ctx);
    if (!out || !fits16(*out)) continue;
    // Set only once the value is sure to be written, so that the 173 pair below never stands
    // without an arrow of its own.
    separate_arrows |= *code == 343 || *code == 344;
    pairs.emplace_back(*code, std::move(*out));
  }
  if (!pairs.empty()) {
    w.s(1001, "ACAD");
    w.s(1000, "DSTYLE");
    w.s(1002, "{");
    for (const auto& [code, out] : pairs) {
      // Each variable takes two groups, its code and then its value: 140 with 3.5 is written as
      // 1070 140 and 1040 3.5.
      w.i(1070, code);
      dimval(w, code, out, true);
    }
    if (separate_arrows) {
      w.i(1070, 173);
      w.i(1070, 1);
    }
    w.s(1002, "}");
  }
  // The program's own data follows the style overrides as further extended data, so ordinary
  // groups can no longer be added after this point.
  for (dxf::Tag& t : dxf_ext::dimension_xdata(d)) w.out.push_back(std::move(t));
}

}  // namespace kavrel::io::dxf_write
