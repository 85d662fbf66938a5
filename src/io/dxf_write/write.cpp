// The writing driver: handles planned first, then HEADER, CLASSES, TABLES,
// BLOCKS, ENTITIES and OBJECTS in that order, and the handle seed filled in
// last.
#include "io/dxf_write/write.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/header.hpp"
#include "doc/layer.hpp"
#include "doc/layout.hpp"
#include "doc/linetype.hpp"
#include "doc/mleader_style.hpp"
#include "doc/named_records.hpp"
#include "doc/styles.hpp"
#include "dxf/emitter.hpp"
#include "io/codecs/codecs.hpp"
#include "io/dxf_ext.hpp"
#include "io/dxf_payload.hpp"
#include "io/dxf_raw.hpp"
#include "io/dxf_write/assoc.hpp"
#include "io/dxf_write/entity.hpp"
#include "io/dxf_write/header_vars.hpp"
#include "io/dxf_write/parts.hpp"
#include "io/dxf_write/w.hpp"
#include "io/dxf_write/xref.hpp"

namespace kavrel::io::dxf_write {

namespace {


bool ascii_istarts_with(std::string_view s, std::string_view prefix) noexcept {
  return s.size() >= prefix.size() && ascii_iequals(s.substr(0, prefix.size()), prefix);
}

// ---------------------------------------------------------------- header

struct HeaderRow {
  std::string_view name;
  int code;
};

constexpr HeaderRow kHeaderRows[] = {
    {"INSBASE", -3},  {"LIMMIN", -2},     {"LIMMAX", -2},    {"SNAPUNIT", -2},   {"GRIDUNIT", -2},
    {"ORTHOMODE", 70}, {"FILLMODE", 70},  {"MIRRTEXT", 70},  {"LTSCALE", 40},    {"ATTMODE", 70},
    {"TEXTSIZE", 40}, {"TRACEWID", 40},   {"CMLSTYLE", 2},   {"CMLJUST", 70},    {"CMLSCALE", 40},
    {"TEXTSTYLE", 7}, {"CLAYER", 8},      {"CELTYPE", 6},    {"CECOLOR", 62},    {"CELTSCALE", 40},
    {"DIMSCALE", 40}, {"DIMSTYLE", 2},    {"LUNITS", 70},    {"LUPREC", 70},     {"AUNITS", 70},
    {"AUPREC", 70},   {"ELEVATION", 40},  {"THICKNESS", 40}, {"FILLETRAD", 40},  {"CHAMFERA", 40},
    {"CHAMFERB", 40}, {"ANGBASE", 50},    {"ANGDIR", 70},    {"PDMODE", 70},     {"PDSIZE", 40},
    {"PLINEWID", 40}, {"CELWEIGHT", 370}, {"LWDISPLAY", 290}, {"INSUNITS", 70},  {"MEASUREMENT", 70},
    {"PSLTSCALE", 70},
    {"TRIMMODE", 70}, {"EDGEMODE", 70},   {"PROJMODE", 70},  {"TRIMEXTENDMODE", 70},
    {"OFFSETDIST", 40}, {"OFFSETERASE", 70}, {"OFFSETLAYER", 70},
    {"CHAMFERC", 40}, {"CHAMFERD", 40},   {"CHAMMODE", 70},
    {"SPLINESEGS", 70},
};

// A real of the header as written: a value that is no finite number would
// poison every program that reads it, so the variable's default stands in
// (0.0 when there is none).
std::optional<double> header_real(const doc::HVal& v, std::string_view name, const doc::Header& defaults) {
  std::optional<double> x;
  if (const double* r = v.if_real()) x = *r;
  if (const std::int64_t* i = v.if_int()) x = static_cast<double>(*i);
  if (const std::string* s = v.if_str()) x = parse_real(trim_white_space(*s));
  if (!x) return std::nullopt;
  if (!std::isfinite(*x)) {
    const doc::HVal* d = defaults.get(name);
    const double* dr = d ? d->if_real() : nullptr;
    x = dr && std::isfinite(*dr) ? *dr : 0.0;
  }
  return x;
}

// The variables the program itself writes, or owns without writing them:
// what the model keeps (extents, the handle seed, the current layer and
// styles, the fixed list) and what describes the file rather than the
// drawing (its version, code page and the versions its objects need).
bool program_var(std::string_view name) {
  static constexpr std::string_view kOwn[] = {"ACADVER",      "ACADMAINTVER",  "DWGCODEPAGE",   "EXTMIN",
                                              "EXTMAX",       "HANDSEED",      "CMLEADERSTYLE", "CTABLESTYLE",
                                              "KAVREL_LAYERP", "KAVREL_LAYISO", "REQUIREDVERSIONS"};
  if (std::ranges::find(kOwn, name) != std::end(kOwn)) return true;
  return std::ranges::any_of(kHeaderRows, [&](const HeaderRow& r) { return r.name == name; });
}

// Groups naming objects by handle.
bool names_a_record(int code) {
  return code == 5 || code == 105 || (code >= 320 && code <= 369) || (code >= 390 && code <= 399);
}

// One variable the file held, with the model's value, in the form the
// target version writes it; nothing when the value does not fit that form.
void kept_header_var(W& w, std::string_view name, const doc::HVal& v, const HeaderVarForm& form, bool kept_objects) {
  const std::string var = "$" + std::string(name);
  if (form.count > 1) {
    const geom::Vec3* p = v.if_point();
    if (!p || !std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return;
    w.s(9, var);
    w.f(form.codes[0], p->x);
    w.f(form.codes[1], p->y);
    if (form.count > 2) w.f(form.codes[2], p->z);
    return;
  }
  const int code = form.codes[0];
  // An object named by handle (the current material, a visual style) is
  // written with the handle it had in the file, which the write-back of the
  // kept objects translates, or leaves the variable out; without kept
  // objects there is nothing it can name.
  if (names_a_record(code)) {
    const std::string* s = v.if_str();
    if (code == 5 || code == 105 || !kept_objects || !s || s->empty()) return;
    w.s(9, var);
    w.s(code, *s);
    return;
  }
  switch (dxf::kind_of(code)) {
    case dxf::ValueKind::Real: {
      std::optional<double> x = v.if_point() ? std::nullopt : v.as_f64();
      if (!x || !std::isfinite(*x)) return;
      // Read in degrees, written in radians as the file has it.
      if (name == "DIMJOGANG") *x = *x / 57.29577951308232;
      w.s(9, var);
      w.f(code, *x);
      return;
    }
    case dxf::ValueKind::Int16:
    case dxf::ValueKind::Int32:
    case dxf::ValueKind::Int64:
    case dxf::ValueKind::Bool: {
      std::optional<std::int64_t> x;
      // The decimal separator is kept as its character, written as its code.
      if (name == "DIMDSEP") {
        const std::string* s = v.if_str();
        if (!s || s->empty()) return;
        std::size_t at = 0;
        const auto c = utf8_next(*s, at);
        if (!c) return;
        x = static_cast<std::int64_t>(*c);
      } else if (!v.if_point()) {
        x = v.as_i64();
      }
      if (!x) return;
      const dxf::ValueKind k = dxf::kind_of(code);
      // A version that keeps the variable as a flag (a frame shown but not
      // plotted, 2, of later versions) holds whether it is on.
      if (k == dxf::ValueKind::Bool) *x = *x != 0 ? 1 : 0;
      if (k == dxf::ValueKind::Int16 && (*x < INT16_MIN || *x > INT16_MAX)) return;
      if (k == dxf::ValueKind::Int32 && (*x < INT32_MIN || *x > INT32_MAX)) return;
      w.s(9, var);
      w.i(code, *x);
      return;
    }
    case dxf::ValueKind::Text: {
      const std::string* s = v.if_str();
      if (!s) return;
      w.s(9, var);
      w.s(code, *s);
      return;
    }
    case dxf::ValueKind::Binary:
      return;
  }
}

// Every variable the file held that the program does not write itself,
// after the program's own, where the target version has it.
void kept_header(W& w, const doc::Drawing& d, dxf::Version version) {
  for (const std::string& name : d.foreign->header_vars) {
    if (program_var(name)) continue;
    const doc::HVal* v = d.header->get(name);
    if (!v) continue;
    const HeaderVarForm* form = header_var_form(name, version);
    if (form) kept_header_var(w, name, *v, *form, !d.foreign->objects.empty());
  }
}

void header(W& w, const doc::Drawing& d, dxf::Version version, std::size_t& seed_at, const geom::Bounds2& ext) {
  const doc::Header& h = *d.header;
  const doc::Header defaults = doc::Header::imperial();
  w.s(0, "SECTION");
  w.s(2, "HEADER");
  w.s(9, "$ACADVER");
  w.s(1, std::string(dxf::version::acadver(version)));
  w.s(9, "$DWGCODEPAGE");
  w.s(3, "ANSI_1252");
  if (ext.min.x <= ext.max.x && ext.min.y <= ext.max.y) {
    w.s(9, "$EXTMIN");
    w.p(10, {ext.min.x, ext.min.y, 0});
    w.s(9, "$EXTMAX");
    w.p(10, {ext.max.x, ext.max.y, 0});
  }
  for (const HeaderRow& row : kHeaderRows) {
    const doc::HVal* v = h.get(row.name);
    if (!v) continue;
    const std::string var = "$" + std::string(row.name);
    switch (row.code) {
      case -3:
      case -2: {
        const geom::Vec3* p = v->if_point();
        if (!p) break;
        geom::Vec3 q = *p;
        const bool snap = row.name == "SNAPUNIT";
        const bool grid = row.name == "GRIDUNIT";
        const auto ok = [&](double c) { return std::isfinite(c) && (snap ? c > 0 : c >= 0); };
        if ((snap || grid) && !(ok(q.x) && ok(q.y))) q = {0.5, 0.5, 0};
        w.s(9, var);
        w.f(10, q.x);
        w.f(20, q.y);
        if (row.code == -3) w.f(30, q.z);
        break;
      }
      case 40:
      case 50: {
        if (v->if_point()) break;
        const auto x = header_real(*v, row.name, defaults);
        if (!x) break;
        w.s(9, var);
        w.f(row.code, *x);
        break;
      }
      case 62:
      case 70:
      case 290:
      case 370: {
        const auto x = v->as_i64();
        if (!x) break;
        w.s(9, var);
        w.i(row.code, *x);
        break;
      }
      default: {
        const std::string* s = v->if_str();
        if (!s) break;
        w.s(9, var);
        w.s(row.code, *s);
        break;
      }
    }
  }
  if (const doc::HVal* v = h.get("CMLEADERSTYLE"); v && v->if_str()) {
    w.s(9, "$CMLEADERSTYLE");
    w.s(2, *v->if_str());
  }
  if (const doc::HVal* v = h.get("CTABLESTYLE"); v && v->if_str()) {
    w.s(9, "$CTABLESTYLE");
    w.s(2, *v->if_str());
  }
  // Layer-previous and isolation snapshots (JSON) survive a save; a JSON
  // backslash is written as its \u005c escape so that no reader takes it
  // for the start of a "\U+" escape.
  for (const std::string_view name : {"KAVREL_LAYERP", "KAVREL_LAYISO"}) {
    const doc::HVal* v = h.get(name);
    if (!v || !v->if_str()) continue;
    w.s(9, "$" + std::string(name));
    w.s(1, dxf_ext::json_safe(*v->if_str()));
  }
  kept_header(w, d, version);
  w.s(9, "$HANDSEED");
  seed_at = w.out.size();
  w.s(5, "0");
  w.s(0, "ENDSEC");
}

// ---------------------------------------------------------------- classes

struct ClassUse {
  bool table = false;
  bool helix = false;
  bool mleader = false;
  bool wipeout = false;
  bool image = false;
  bool dimassoc = false;
  bool arc_dimension = false;
};

void classes(W& w, const ClassUse& use) {
  struct Row {
    std::string_view record, cls;
    int flags, entity;
    bool on;
  };
  const Row rows[] = {
      {"TABLESTYLE", "AcDbTableStyle", 4095, 0, true},
      {"MLEADERSTYLE", "AcDbMLeaderStyle", 4095, 0, true},
      {"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", 0, 0, true},
      {"ACDBPLACEHOLDER", "AcDbPlaceHolder", 0, 0, true},
      {"ACAD_TABLE", "AcDbTable", 1025, 1, use.table},
      {"HELIX", "AcDbHelix", 4095, 1, use.helix},
      {"DIMASSOC", "AcDbDimAssoc", 0, 0, use.dimassoc},
      {"ARC_DIMENSION", "AcDbArcDimension", 1025, 1, use.arc_dimension},
      {"MULTILEADER", "AcDbMLeader", 1025, 1, use.mleader},
      {"WIPEOUT", "AcDbWipeout", 127, 1, use.wipeout},
      {"IMAGE", "AcDbRasterImage", 127, 1, use.image},
      {"IMAGEDEF", "AcDbRasterImageDef", 0, 0, use.image},
      {"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", 1, 0, use.image},
      {"RASTERVARIABLES", "AcDbRasterVariables", 0, 0, use.image},
      {"SCALE", "AcDbScale", 0, 0, true},
  };
  w.s(0, "SECTION");
  w.s(2, "CLASSES");
  for (const Row& r : rows) {
    if (!r.on) continue;
    w.s(0, "CLASS");
    w.s(1, std::string(r.record));
    w.s(2, std::string(r.cls));
    w.s(3, "ObjectDBX Classes");
    w.i(90, r.flags);
    w.i(280, 0);
    w.i(281, r.entity);
  }
  w.s(0, "ENDSEC");
}

// ---------------------------------------------------------------- plan

struct BlockOut {
  std::string name;
  std::string record;  // BLOCK_RECORD handle
  const doc::EntityStore* entities = nullptr;
  const doc::Block* block = nullptr;  // null for the space blocks
  bool paper = false;
  GenBlock* generated = nullptr;  // a block the writer makes itself
};

struct Plan {
  std::vector<BlockOut> blocks;  // model, paper spaces, then drawing blocks
  std::vector<std::pair<std::string, std::uint32_t>> layouts;  // name, tab order, in tab order
  std::vector<doc::Layer> extra_layers;       // referenced, not in the table
  std::vector<std::string> extra_linetypes;   // referenced, not in the table
  std::vector<doc::TextStyle> extra_text_styles;  // referenced, not in the table
  std::vector<doc::DimStyle> extra_dim_styles;    // referenced, not in the table
  GenPlan gen;
  std::vector<const doc::Layout*> layout_refs;  // in tab order
  std::string plot_style_dict;
  std::vector<std::pair<std::string, std::string>> plot_styles;  // name, handle
  LayerColorPlan layer_colors;
};

// The named plot styles the layers and entities use, "Normal" first; each
// becomes a placeholder object the records refer to by handle.
void collect_plot_styles(W& w, const doc::Drawing& d, Plan& plan) {
  std::vector<std::string> names{"Normal"};
  std::set<std::string> seen{"NORMAL"};
  const auto add = [&](const std::string& raw) {
    if (raw == "ByLayer" || raw.empty()) return;
    const std::string_view n = trim_white_space(raw);
    if (n.empty() || ascii_iequals(n, "ByLayer") || ascii_iequals(n, "ByBlock") || names.size() >= 100000) return;
    if (seen.insert(ascii_uppercase(n)).second) names.emplace_back(n);
  };
  for (const doc::Layer& l : *d.layers) add(l.plot_style);
  for (const BlockOut& b : plan.blocks) {
    if (b.generated) continue;
    for (const doc::EntityRef& e : b.entities->iter()) add(e->common.plot_style());
  }
  for (std::string& n : names) {
    std::string h = w.take();
    w.plot_styles.emplace(ascii_uppercase(n), h);
    plan.plot_styles.emplace_back(std::move(n), std::move(h));
  }
}

bool is_builtin_linetype(std::string_view n) {
  return ascii_iequals(n, "ByLayer") || ascii_iequals(n, "ByBlock") || ascii_iequals(n, "Continuous");
}

// Entities naming a layer or linetype that the tables lack would make the
// file inconsistent: those records are added with their defaults.
void complete_tables(const doc::Drawing& d, Plan& plan) {
  // Names compared ignoring ASCII case, looked up without a copy: every
  // entity passes here.
  using Names = std::unordered_set<std::string, AsciiIHash, AsciiIEqual>;
  const auto added = [](Names& names, std::string_view n) {
    if (names.contains(n)) return false;
    names.emplace(n);
    return true;
  };
  Names layers;
  for (const doc::Layer& l : *d.layers) layers.emplace(l.name);
  Names ltypes;
  for (const doc::Linetype& lt : *d.linetypes) ltypes.emplace(lt.name);
  const auto need_ltype = [&](const std::string& n) {
    if (n.empty() || is_builtin_linetype(n)) return;
    if (added(ltypes, n)) plan.extra_linetypes.push_back(n);
  };
  if (!layers.contains(std::string_view("0"))) {
    layers.emplace("0");
    plan.extra_layers.push_back(doc::Layer{});
  }
  for (const doc::Layer& l : *d.layers) need_ltype(l.linetype);
  Names tstyles;
  for (const doc::TextStyle& t : *d.text_styles) tstyles.emplace(t.name);
  tstyles.emplace("STANDARD");
  Names dstyles;
  for (const doc::DimStyle& t : *d.dim_styles) dstyles.emplace(t.name);
  dstyles.emplace("STANDARD");
  // Nearly every text names the style the one before it named.
  std::string last_tstyle;
  const auto need_tstyle = [&](const std::string& n) {
    if (n == last_tstyle) return;
    last_tstyle = n;
    if (!n.empty() && added(tstyles, n)) {
      doc::TextStyle t;
      t.name = n;
      plan.extra_text_styles.push_back(std::move(t));
    }
  };
  for (const doc::DimStyle& s : *d.dim_styles) need_tstyle(s.text_style);
  // Entities share their layer's and linetype's held text, and a drawing
  // names few of them: a text held by an entity checked before is not
  // looked up again (the entities, and so the texts, live through the save).
  // A direct-mapped table of the texts checked last, by address.
  constexpr std::size_t kSeen = 64;
  std::array<const std::string*, kSeen> seen_layers{};
  std::array<const std::string*, kSeen> seen_ltypes{};
  const auto seen = [](std::array<const std::string*, kSeen>& table, const std::string& text) {
    const auto slot = (std::bit_cast<std::uintptr_t>(&text) >> 4) % kSeen;
    if (table[slot] == &text) return true;
    table[slot] = &text;
    return false;
  };
  const auto check = [&](const doc::Entity& e) {
    const doc::Common& c = e.common;
    if (!seen(seen_layers, c.layer.str())) {
      const std::string_view name = c.layer.empty() ? std::string_view("0") : std::string_view(c.layer);
      if (added(layers, name)) {
        doc::Layer l;
        l.name = std::string(name);
        plan.extra_layers.push_back(std::move(l));
      }
    }
    if (!seen(seen_ltypes, c.linetype.str())) need_ltype(c.linetype);
    switch (e.kind.id()) {
      case doc::KindId::Text:
        need_tstyle(e.kind.get_if<doc::Text>()->style);
        break;
      case doc::KindId::MText:
        need_tstyle(e.kind.get_if<doc::MText>()->style);
        break;
      case doc::KindId::AttDef:
        need_tstyle(e.kind.get_if<doc::Attrib>()->text.style);
        break;
      case doc::KindId::Insert:
        for (const doc::Attrib& a : e.kind.get_if<doc::Insert>()->attribs) need_tstyle(a.text.style);
        break;
      case doc::KindId::Dimension: {
        const std::string& n = e.kind.get_if<doc::Dimension>()->style;
        if (!n.empty() && added(dstyles, n)) {
          doc::DimStyle ds;
          ds.name = n;
          plan.extra_dim_styles.push_back(std::move(ds));
        }
        break;
      }
      default:
        break;
    }
  };
  for (const BlockOut& b : plan.blocks) {
    if (b.generated) {
      for (const doc::Entity& e : b.generated->entities) check(e);
    } else {
      for (const doc::EntityRef& e : b.entities->iter()) check(*e);
    }
  }
}

// ---------------------------------------------------------------- tables

struct Tables {
  std::string ltype_bylayer, ltype_byblock, ltype_continuous;
};

std::string table_open(W& w, std::string_view name, std::int64_t count) {
  const std::string h = w.take();
  w.s(0, "TABLE");
  w.s(2, std::string(name));
  w.s(5, h);
  w.s(330, "0");
  w.s(100, "AcDbSymbolTable");
  w.i(70, count);
  return h;
}

std::string record_open(W& w, std::string_view type, std::string_view sub, const std::string& table) {
  std::string h = w.take();
  w.s(0, std::string(type));
  w.s(5, h);
  w.s(330, table);
  w.s(100, "AcDbSymbolTableRecord");
  w.s(100, std::string(sub));
  return h;
}

// A text or shape element's style, resolved once the STYLE table is out:
// the name (possibly absent) and where its 340 group stands.
struct StyleRef {
  std::optional<std::string> style;
  std::size_t at = 0;
  bool shape = false;
};

void ltype_record(W& w, Ctx& ctx, const std::string& table, const std::string& name, const std::string& desc,
                  const std::vector<doc::DashElement>& elements, std::vector<StyleRef>& refs) {
  ctx.linetypes.emplace(ascii_uppercase(name), record_open(w, "LTYPE", "AcDbLinetypeTableRecord", table));
  w.s(2, name);
  w.i(70, dxf_xref::dep_flags(name));
  w.s(3, desc);
  w.i(72, 65);
  w.i(73, static_cast<std::int64_t>(elements.size()));
  double total = 0;
  for (const doc::DashElement& e : elements) total += std::isfinite(e.length) ? std::abs(e.length) : 0.0;
  w.f(40, total);
  for (const doc::DashElement& e : elements) {
    w.f(49, e.length);
    const bool text = e.text.has_value();
    if (!text && !e.shape) {
      w.i(74, 0);
      continue;
    }
    w.i(74, (text ? 2 : 4) | (e.absolute ? 1 : 0));
    w.i(75, text ? 0 : *e.shape);
    // The style's handle is known only after the STYLE table.
    refs.push_back({e.style, w.out.size(), !text});
    w.s(340, "0");
    w.f(46, e.scale);
    w.f(50, degrees(e.rotation));
    w.f(44, e.x_offset);
    w.f(45, e.y_offset);
    if (text) w.s(9, *e.text);
  }
}

std::int64_t layer_lineweight(const doc::Lineweight& lw) {
  switch (lw.kind()) {
    case doc::Lineweight::Kind::ByLayer:
      return -1;
    case doc::Lineweight::Kind::ByBlock:
      return -2;
    case doc::Lineweight::Kind::Default:
      return -3;
    case doc::Lineweight::Kind::Mm100:
      return lw.width();
  }
  return -3;
}

std::string layer_record(W& w, const std::string& table, const doc::Layer& l) {
  std::string handle = record_open(w, "LAYER", "AcDbLayerTableRecord", table);
  w.s(2, l.name);
  w.i(70, (l.frozen ? 1 : 0) | (l.vp_freeze_new ? 2 : 0) | (l.locked ? 4 : 0) | dxf_xref::dep_flags(l.name));
  // By block (0) becomes 1 and by layer (256) 255: a layer has no parent
  // to take its colour from.
  const std::int64_t aci = std::clamp<std::int64_t>(l.color.to_aci(), 1, 255);
  w.i(62, l.on ? aci : -aci);
  if (l.color.kind() == doc::Color::Kind::True) {
    const auto rgb = l.color.rgb();
    w.i(420, (std::int64_t{rgb.r} << 16) | (std::int64_t{rgb.g} << 8) | std::int64_t{rgb.b});
  }
  w.s(6, l.linetype.empty() ? std::string("Continuous") : l.linetype);
  if (!l.plot) w.i(290, 0);
  const std::int64_t lw = layer_lineweight(l.lineweight);
  w.i(370, lw > 211 ? 211 : lw);
  auto it = w.plot_styles.find(ascii_uppercase(trim_white_space(l.plot_style)));
  if (it == w.plot_styles.end()) it = w.plot_styles.find("NORMAL");
  if (it != w.plot_styles.end()) w.s(390, it->second);
  if (l.transparency != 0) {
    w.s(1001, "AcCmTransparency");
    w.i(1071, 0x02000000 + (100 - std::min<int>(l.transparency, 90)) * 255 / 100);
  }
  if (!l.description.empty()) {
    w.s(1001, "AcAecLayerStandard");
    w.s(1000, "");
    w.s(1000, cut_255(l.description));
  }
  return handle;
}

// The shown view when the drawing keeps no tiled arrangement: the whole
// canvas on the model extents.
doc::VportTile default_tile(const geom::Bounds2& ext) {
  doc::VportTile t;
  t.lower_left = {0, 0};
  t.upper_right = {1, 1};
  t.aspect = 1.6;
  if (ext.min.x <= ext.max.x && ext.min.y <= ext.max.y) {
    // Halves of opposite signs cannot overflow; a difference of equal signs
    // cannot either.
    const auto mid = [](double a, double b) {
      return std::signbit(a) != std::signbit(b) ? a * 0.5 + b * 0.5 : a + (b - a) * 0.5;
    };
    t.view_center = {mid(ext.min.x, ext.max.x), mid(ext.min.y, ext.max.y)};
    t.view_height = std::max(1.1 * (ext.max.y - ext.min.y), 1e-6);
  } else {
    t.view_center = {6, 4.5};
    t.view_height = 9;
  }
  return t;
}

}  // namespace

std::vector<std::pair<std::string, doc::VportTile>> vport_table(const doc::Drawing& d, const geom::Bounds2& ext) {
  std::vector<std::pair<std::string, doc::VportTile>> out;
  const auto& configs = *d.vport_configs;
  const auto active = std::ranges::find_if(configs, [](const doc::VportConfig& c) {
    return ascii_iequals(c.name, "*Active") && c.tiles.size() >= 2;
  });
  if (active != configs.end()) {
    for (const doc::VportTile& t : active->tiles) out.emplace_back("*Active", t);
  } else {
    out.emplace_back("*Active", default_tile(ext));
  }
  for (const doc::VportConfig& c : configs) {
    if (c.name.empty() || ascii_iequals(c.name, "*Active")) continue;
    for (const doc::VportTile& t : c.tiles) out.emplace_back(c.name, t);
  }
  return out;
}

namespace {

void vport_table_out(W& w, const doc::Drawing& d, const geom::Bounds2& ext) {
  const auto entries = vport_table(d, ext);
  const doc::Header& h = *d.header;
  const auto header_pair = [&](std::string_view name, auto ok, geom::Vec2 fallback) {
    const doc::HVal* v = h.get(name);
    const geom::Vec3* p = v ? v->if_point() : nullptr;
    if (!p || !ok(p->x) || !ok(p->y)) return fallback;
    return geom::Vec2{p->x, p->y};
  };
  const auto finite = [](double c) { return std::isfinite(c); };
  const geom::Vec2 snap_base = header_pair("SNAPBASE", finite, {0, 0});
  const geom::Vec2 snap_unit = header_pair("SNAPUNIT", [](double c) { return std::isfinite(c) && c > 0; }, {0.5, 0.5});
  const geom::Vec2 grid_unit = header_pair("GRIDUNIT", [](double c) { return std::isfinite(c) && c >= 0; }, {0.5, 0.5});
  double snap_angle = 0;
  if (const doc::HVal* v = h.get("SNAPANG")) {
    if (const auto a = v->as_f64(); a && std::isfinite(*a)) snap_angle = *a;
  }
  // Both coordinates of a pair are replaced together.
  const auto pair = [&](std::int32_t code, geom::Vec2 p, geom::Vec2 fallback) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) p = fallback;
    w.p2(code, p.x, p.y);
  };
  const auto positive = [](double x, double fallback) { return std::isfinite(x) && x > 0 ? x : fallback; };
  const std::string t = table_open(w, "VPORT", static_cast<std::int64_t>(entries.size()));
  for (const auto& [name, tile] : entries) {
    record_open(w, "VPORT", "AcDbViewportTableRecord", t);
    w.s(2, name);
    w.i(70, 0);
    pair(10, tile.lower_left, {0, 0});
    pair(11, tile.upper_right, {1, 1});
    pair(12, tile.view_center, {0, 0});
    w.p2(13, snap_base.x, snap_base.y);
    w.p2(14, snap_unit.x, snap_unit.y);
    w.p2(15, grid_unit.x, grid_unit.y);
    w.p(16, {0, 0, 1});
    w.p(17, {0, 0, 0});
    w.f(40, positive(tile.view_height, 1.0));
    w.f(41, positive(tile.aspect, 1.0));
    w.f(42, 50);
    w.f(50, snap_angle);
  }
  w.s(0, "ENDTAB");
}

void tables(W& w, const doc::Drawing& d, const Plan& plan, Ctx& ctx, const geom::Bounds2& ext) {
  w.s(0, "SECTION");
  w.s(2, "TABLES");

  vport_table_out(w, d, ext);

  std::vector<StyleRef> style_refs;

  {
    std::vector<const doc::Linetype*> own;
    for (const doc::Linetype& lt : *d.linetypes) {
      if (!is_builtin_linetype(lt.name) && !lt.name.empty()) own.push_back(&lt);
    }
    const std::string t =
        table_open(w, "LTYPE", static_cast<std::int64_t>(3 + own.size() + plan.extra_linetypes.size()));
    ltype_record(w, ctx, t, "ByBlock", "", {}, style_refs);
    ltype_record(w, ctx, t, "ByLayer", "", {}, style_refs);
    ltype_record(w, ctx, t, "Continuous", "Solid line", {}, style_refs);
    for (const doc::Linetype* lt : own) ltype_record(w, ctx, t, lt->name, lt->description, lt->elements, style_refs);
    for (const std::string& n : plan.extra_linetypes) ltype_record(w, ctx, t, n, "", {}, style_refs);
    w.s(0, "ENDTAB");
  }

  {
    std::vector<const doc::Layer*> layers;
    for (const doc::Layer& l : *d.layers) {
      if (!l.name.empty()) layers.push_back(&l);
    }
    for (const doc::Layer& l : plan.extra_layers) layers.push_back(&l);
    const std::string t = table_open(w, "LAYER", static_cast<std::int64_t>(layers.size()));
    for (const doc::Layer* l : layers) {
      const std::size_t start = w.out.size();
      std::string handle = layer_record(w, t, *l);
      layer_color_xdict(w, start, plan.layer_colors, l->name);
      ctx.layers.try_emplace(ascii_uppercase(l->name), std::move(handle));
    }
    w.s(0, "ENDTAB");
  }

  {
    std::vector<doc::TextStyle> styles(d.text_styles->begin(), d.text_styles->end());
    const bool has_standard = std::ranges::any_of(styles, [](const doc::TextStyle& s) {
      return ascii_iequals(s.name, "Standard");
    });
    if (!has_standard) styles.insert(styles.begin(), doc::TextStyle{});
    styles.insert(styles.end(), plan.extra_text_styles.begin(), plan.extra_text_styles.end());
    // Shapes of linetypes name their shape file, which gets a nameless
    // record of its own unless a text style of that name exists.
    std::vector<std::string> shape_files;
    for (const StyleRef& r : style_refs) {
      if (!r.shape || !r.style) continue;
      const std::string_view n = trim_white_space(*r.style);
      if (n.empty()) continue;
      const auto same = [n](std::string_view o) { return ascii_iequals(o, n); };
      if (std::ranges::any_of(styles, [&](const doc::TextStyle& st) { return same(st.name); })) continue;
      if (std::ranges::any_of(shape_files, same)) continue;
      shape_files.emplace_back(n);
    }
    const std::string t =
        table_open(w, "STYLE", static_cast<std::int64_t>(styles.size() + shape_files.size()));
    for (const doc::TextStyle& s : styles) {
      ctx.text_styles.emplace(ascii_uppercase(s.name), record_open(w, "STYLE", "AcDbTextStyleTableRecord", t));
      w.s(2, s.name);
      w.i(70, (s.vertical ? 4 : 0) | dxf_xref::dep_flags(s.name));
      w.f(40, s.height);
      w.f(41, std::isfinite(s.width_factor) && s.width_factor > 0 ? s.width_factor : 1.0);
      w.f(50, degrees(s.oblique));
      w.i(71, (s.backwards ? 2 : 0) | (s.upside_down ? 4 : 0));
      w.f(42, 0.2);
      // Other programs know the built-in stroke font by the name of theirs.
      const bool stroke = s.font == "Kavrel Stroke";
      w.s(3, stroke ? std::string("txt") : s.font);
      w.s(4, s.big_font);
      if (s.annotative) annotative_xdata(w);
      if (stroke) {
        w.s(1001, "KAVREL");
        w.s(1000, "FONT");
        w.s(1000, cut_255(s.font));
      }
    }
    std::unordered_map<std::string, std::string> shape_records;
    for (const std::string& n : shape_files) {
      shape_records.emplace(ascii_uppercase(n), record_open(w, "STYLE", "AcDbTextStyleTableRecord", t));
      w.s(2, "");
      w.i(70, 1);
      w.f(40, 0);
      w.f(41, 1);
      w.f(50, 0);
      w.i(71, 0);
      w.f(42, 0.2);
      w.s(3, n);
      w.s(4, "");
    }
    w.s(0, "ENDTAB");

    std::string fallback = Ctx::find(ctx.text_styles, "Standard");
    if (fallback.empty() && !styles.empty()) fallback = Ctx::find(ctx.text_styles, styles.front().name);
    if (fallback.empty()) fallback = "0";
    for (const StyleRef& r : style_refs) {
      const std::string_view n = r.style ? trim_white_space(*r.style) : std::string_view();
      std::string h;
      if (r.shape) {
        if (const auto it = shape_records.find(ascii_uppercase(n)); it != shape_records.end()) h = it->second;
      }
      if (h.empty()) h = Ctx::find(ctx.text_styles, n);
      if (h.empty()) h = fallback;
      if (r.at < w.out.size()) w.out[r.at].value = dxf::Value::make_text(std::move(h));
    }
  }

  {
    const std::string t = table_open(w, "VIEW", static_cast<std::int64_t>(d.named_views->size()));
    for (const doc::NamedView& v : *d.named_views) {
      record_open(w, "VIEW", "AcDbViewTableRecord", t);
      w.s(2, v.name);
      w.i(70, v.space ? 1 : 0);
      w.f(40, v.height);
      w.p2(10, v.center_x, v.center_y);
      w.f(41, v.width);
      w.p(11, {0, 0, 1});
      w.p(12, {0, 0, 0});
      w.f(42, 50);
      w.f(43, 0);
      w.f(44, 0);
      w.f(50, degrees(v.twist));
      w.i(71, 0);
      w.i(281, 0);
      w.i(72, 0);
      const bool layout = v.space && !v.space->empty();
      if (v.layer_snapshot || layout) w.s(1001, "KAVREL");
      if (v.layer_snapshot) {
        w.s(1000, "LAYERSTATE");
        w.s(1000, cut_255(*v.layer_snapshot));
      }
      if (layout) {
        w.s(1000, "LAYOUT");
        w.s(1000, cut_255(*v.space));
      }
    }
    w.s(0, "ENDTAB");
  }
  {
    const std::string t = table_open(w, "UCS", static_cast<std::int64_t>(d.ucs_list->size()));
    for (const doc::Ucs& u : *d.ucs_list) {
      record_open(w, "UCS", "AcDbUCSTableRecord", t);
      w.s(2, u.name);
      w.i(70, 0);
      w.p(10, u.origin);
      w.p(11, u.x_axis);
      w.p(12, u.y_axis);
      w.i(79, 0);
      w.f(146, 0);
    }
    w.s(0, "ENDTAB");
  }

  {
    const std::string t = table_open(w, "APPID", 5);
    for (const char* app : {"ACAD", "KAVREL", "AcadAnnotative", "AcCmTransparency", "AcAecLayerStandard"}) {
      record_open(w, "APPID", "AcDbRegAppTableRecord", t);
      w.s(2, app);
      w.i(70, 0);
    }
    w.s(0, "ENDTAB");
  }

  dimstyle_table(w, d, plan.extra_dim_styles, ctx);

  {
    const std::string t = table_open(w, "BLOCK_RECORD", static_cast<std::int64_t>(plan.blocks.size()));
    for (const BlockOut& b : plan.blocks) {
      w.s(0, "BLOCK_RECORD");
      w.s(5, b.record);
      w.s(330, t);
      w.s(100, "AcDbSymbolTableRecord");
      w.s(100, "AcDbBlockTableRecord");
      w.s(2, b.name);
      w.i(70, b.block ? b.block->units : 0);
      w.i(280, b.block && !b.block->explodable ? 0 : 1);
      w.i(281, 0);
      std::vector<dxf::Tag> list;
      if (b.block && b.block->array) list = dxf_ext::array_xdata(*b.block->array);
      // No group of the format says that a reference is unloaded; without
      // this mark the next open would load what the user chose to unload.
      if (b.block && b.block->xref_path && b.block->xref_status == doc::XrefStatus::Unloaded) {
        for (dxf::Tag& t : dxf_ext::unloaded_xdata()) list.push_back(std::move(t));
      }
      if (!list.empty()) {
        w.s(1001, "KAVREL");
        for (dxf::Tag& t : list) w.out.push_back(std::move(t));
      }
    }
    w.s(0, "ENDTAB");
  }

  w.s(0, "ENDSEC");
}

// ---------------------------------------------------------------- blocks

// Entity records turned into bytes as soon as each is complete, so that the
// group list stays small however large the drawing: `cut` is where in the
// list the streamed records belong.
struct Stream {
  std::string bytes;
  bool binary = false;
  dxf::TextEncoding enc = dxf::TextEncoding::Utf8;
  std::size_t cut = 0;
  // Records kept from a read file: each entity record's kept data is woven
  // in as it streams, and what the write-back needs of the streamed records
  // is noted. A record whose kept data names handles, and an entity of
  // unknown type, is held back: `held_at` is where in `bytes` each held
  // record of `streamed` goes once the write-back has written it.
  const doc::Foreign* kept = nullptr;
  dxf_raw::Streamed* streamed = nullptr;
  std::vector<std::size_t> held_at;

  // Room for the records still to come, judged from those written so far
  // (`done` records in the bytes from `from`). Growing by doubling would copy
  // the file's bytes into fresh memory at each step, and first touching fresh
  // memory is what a large file costs most. A record counts at most 4 KiB,
  // so that a few large ones first do not ask for an unlikely amount.
  void room_for_rest(std::size_t from, std::size_t done, std::size_t left) {
    constexpr std::size_t kMaxGuess = 4096;
    if (done == 0 || left == 0) return;
    const std::size_t each = std::min((bytes.size() - from) / done + 1, kMaxGuess);
    const std::size_t rest = each * left;
    if (bytes.capacity() - bytes.size() >= rest) return;
    // An eighth more, and at least half again the room held, so that a guess
    // that creeps up still grows the buffer geometrically.
    const std::size_t grown = bytes.capacity() + bytes.capacity() / 2 - bytes.size();
    // Only a guess: where the system will not give that much at once (a few
    // large records first, on a small machine), the buffer grows as it
    // fills instead, and the save goes on.
    try {
      dxf::reserve_output(bytes, std::max(rest + rest / 8, grown));
    } catch (const std::bad_alloc&) {
    }
  }

  void flush(W& w) {
    if (w.out.size() <= cut) return;
    const std::span<const dxf::Tag> done(w.out.data() + cut, w.out.size() - cut);
    if (w.keep_streamed_handles) {
      for (const dxf::Tag& t : done) {
        if (t.code != 5) continue;
        if (const auto h = doc::Handle::parse_hex(t.value.as_str())) w.streamed_handles.push_back(h->value);
      }
    }
    if (kept) {
      woven(done);
    } else {
      emit(done);
    }
    w.out.resize(cut);
  }

  // An entity of unknown type at this point of the records.
  void unknown(W& w, const doc::Entity& e, const std::string& owner, bool paper) {
    flush(w);
    if (dxf_raw::hold_unknown(e, owner, paper, *streamed)) held_at.push_back(bytes.size());
  }

 private:
  void emit(std::span<const dxf::Tag> tags) {
    if (binary) {
      dxf::append_binary(bytes, tags, enc);
    } else {
      dxf::append_ascii(bytes, tags, enc);
    }
    if (streamed) streamed->note(tags);
  }
  // Runs of records without kept data go out as they are; a record with
  // some goes out woven, or is held back.
  void woven(std::span<const dxf::Tag> done) {
    std::size_t from = 0;
    std::size_t i = 0;
    while (i < done.size()) {
      std::size_t j = i + 1;
      while (j < done.size() && done[j].code != 0) ++j;
      record_.clear();
      switch (dxf_raw::weave_entity(*kept, done.subspan(i, j - i), record_, *streamed)) {
        case dxf_raw::Weave::Plain:
          break;
        case dxf_raw::Weave::Woven:
          emit(done.subspan(from, i - from));
          emit(record_);
          from = j;
          break;
        case dxf_raw::Weave::Held:
          emit(done.subspan(from, i - from));
          held_at.push_back(bytes.size());
          from = j;
          break;
      }
      i = j;
    }
    emit(done.subspan(from));
  }
  std::vector<dxf::Tag> record_;
};

void write_entities(W& w, const doc::EntityStore& store, const std::string& owner, bool paper, const Ctx& ctx,
                    Stream* stream) {
  const std::size_t from = stream ? stream->bytes.size() : 0;
  const std::size_t count = static_cast<std::size_t>(store.size());
  std::size_t done = 0;
  for (const doc::EntityRef& e : store.iter()) {
    if (e->handle.value == 0) {
      // A record without a handle cannot be referenced or read back as one.
      doc::Entity copy = *e;
      copy.handle = doc::Handle(w.take_value());
      (void)entity(w, copy, owner, paper, ctx);
    } else if (stream && stream->streamed && e->kind.id() == doc::KindId::Unknown) {
      stream->unknown(w, *e, owner, paper);
    } else {
      (void)entity(w, *e, owner, paper, ctx);
    }
    ++done;
    if (stream && w.out.size() - stream->cut >= 4096) {
      stream->flush(w);
      stream->room_for_rest(from, done, count - std::min(done, count));
    }
  }
  if (stream) stream->flush(w);
}

void blocks(W& w, Plan& plan, const doc::Layout* first_layout, const Ctx& ctx) {
  w.s(0, "SECTION");
  w.s(2, "BLOCKS");
  bool handed = false;
  for (const BlockOut& b : plan.blocks) {
    if (b.generated && !handed) {
      // The pictures' entities without a handle of their own take theirs
      // now, in the order of the blocks: first from the free room between
      // the drawing's seed and the writer's own records, so that a picture
      // that grows on a save raises the seed by its few new entities only.
      handed = true;
      const std::uint64_t seed = ctx.drawing && ctx.drawing->handseed >= 256 ? ctx.drawing->handseed : 256;
      std::uint64_t low = seed;
      const std::uint64_t low_end = seed > UINT64_MAX - 4096 ? seed : seed + 4096;
      for (std::vector<GenBlock>* list : {&plan.gen.dims, &plan.gen.arrows, &plan.gen.tables}) {
        for (GenBlock& g : *list) {
          for (doc::Entity& e : g.entities) {
            if (e.handle.value == 0) e.handle = doc::Handle(low < low_end ? low++ : w.take_value());
          }
        }
      }
    }
    w.s(0, "BLOCK");
    w.s(5, w.take());
    w.s(330, b.record);
    w.s(100, "AcDbEntity");
    if (b.paper) w.i(67, 1);
    w.s(8, "0");
    w.s(100, "AcDbBlockBegin");
    w.s(2, b.name);
    int flags = 0;
    if (b.generated) flags = b.generated->flags;
    if (b.block) {
      if (b.block->anonymous || b.name.starts_with('*')) flags |= 1;
      if (b.block->xref_path) flags |= b.block->overlay ? 12 : 4;
    }
    w.i(70, flags);
    w.p(10, b.block ? b.block->base : geom::Vec3{});
    w.s(3, b.name);
    w.s(1, b.block && b.block->xref_path ? *b.block->xref_path : std::string());
    if (b.block && !b.block->description.empty()) w.s(4, b.block->description);
    // Model space and the first layout go to ENTITIES; an external
    // reference's body is loaded from its own file.
    if (b.generated) {
      for (const doc::Entity& e : b.generated->entities) (void)entity(w, e, b.record, false, ctx);
    } else {
      const bool body = b.block ? !b.block->xref_path : (b.paper && b.entities != &first_layout->entities);
      if (body) write_entities(w, *b.entities, b.record, b.paper, ctx, nullptr);
    }
    w.s(0, "ENDBLK");
    w.s(5, w.take());
    w.s(330, b.record);
    w.s(100, "AcDbEntity");
    if (b.paper) w.i(67, 1);
    w.s(8, "0");
    w.s(100, "AcDbBlockEnd");
  }
  w.s(0, "ENDSEC");
}

// ---------------------------------------------------------------- objects

void dictionary(W& w, const std::string& handle, const std::string& owner,
                const std::vector<std::pair<std::string, std::string>>& entries) {
  w.s(0, "DICTIONARY");
  w.s(5, handle);
  w.s(330, owner);
  w.s(100, "AcDbDictionary");
  w.i(281, 1);
  for (const auto& [name, h] : entries) {
    w.s(3, name);
    w.s(350, h);
  }
}

// One space as a LAYOUT object: its page setup as the plot settings, then
// the layout proper, and the saved paper view as the program's own data.
void layout_object(W& w, const std::string& handle, const std::string& dict, const std::string& name,
                   std::int64_t tab, const std::string& record, const doc::PageSetup& ps,
                   const std::optional<doc::PaperView>& view) {
  const double scale = std::isfinite(ps.scale) && ps.scale > 0 ? ps.scale : 1.0;
  const bool standard = ps.scale_to_fit || scale == 1.0;
  std::int64_t plot_type = 5;
  if (ps.plot_area == "display") plot_type = 0;
  if (ps.plot_area == "extents") plot_type = 1;
  if (ps.plot_area == "limits") plot_type = 2;
  if (ps.plot_area == "window") plot_type = 4;
  std::string device(trim_white_space(ps.device));
  if (device.empty() || ascii_iequals(device, "none")) device = "none_device";
  std::string paper = ps.paper;
  std::ranges::replace(paper, ' ', '_');
  w.s(0, "LAYOUT");
  w.s(5, handle);
  w.s(330, dict);
  w.s(100, "AcDbPlotSettings");
  w.s(1, "");
  w.s(2, device);
  w.s(4, paper);
  w.s(6, "");
  for (std::size_t i = 0; i < 4; ++i) w.f(40 + static_cast<std::int32_t>(i), ps.margins_mm[i]);
  w.f(44, ps.width_mm);
  w.f(45, ps.height_mm);
  for (const std::int32_t c : {46, 47, 48, 49, 140, 141}) w.f(c, 0);
  w.f(142, scale);
  w.f(143, 1);
  w.i(70, 32 + 512 + (standard ? 16 : 0) + (ps.lineweights ? 128 : 0) + (ps.center ? 4 : 0) +
              (ps.show_plot_styles ? 2 : 0));
  w.i(72, 0);
  w.i(73, ps.landscape ? 1 : 0);
  w.i(74, plot_type);
  w.s(7, ps.plot_style_table);
  w.i(75, ps.scale_to_fit ? 0 : 16);
  w.f(147, scale);
  w.f(148, 0);
  w.f(149, 0);
  w.s(100, "AcDbLayout");
  w.s(1, name);
  w.i(70, 1);
  w.i(71, tab);
  w.p2(10, 0, 0);
  w.p2(11, 12, 9);
  w.p(12, {0, 0, 0});
  w.p(14, {0, 0, 0});
  w.p(15, {0, 0, 0});
  w.f(146, 0);
  w.p(13, {0, 0, 0});
  w.p(16, {1, 0, 0});
  w.p(17, {0, 1, 0});
  w.i(76, 0);
  w.s(330, record);
  if (view && std::isfinite(view->center_x) && std::isfinite(view->center_y) && std::isfinite(view->height)) {
    w.s(1001, "KAVREL");
    w.s(1000, "PSVIEW");
    w.s(1002, "{");
    w.p(1010, {view->center_x, view->center_y, 0});
    w.f(1040, view->height);
    w.s(1002, "}");
  }
}

// The reactor and owner groups of an object inside a dictionary.
void owned_by(W& w, const std::string& dict) {
  w.group("ACAD_REACTORS", 330, dict);
  w.s(330, dict);
}

// A multileader style: the program's five sizes and text style inside the
// settings every multileader style record carries.
void mleader_style(W& w, const doc::MLeaderStyle& st, const std::string& handle, const std::string& dict,
                   const std::string& byblock, const Ctx& ctx) {
  constexpr std::int64_t kByBlock = -1056964608;  // the colour pattern C1000000
  w.s(0, "MLEADERSTYLE");
  w.s(5, handle);
  owned_by(w, dict);
  w.s(100, "AcDbMLeaderStyle");
  w.i(179, 2);
  w.i(170, 2);
  w.i(171, 1);
  w.i(172, 0);
  w.i(90, 2);
  w.f(40, 0);
  w.f(41, 0);
  w.i(173, 1);
  w.i(91, kByBlock);
  if (!byblock.empty()) w.s(340, byblock);
  w.i(92, -2);
  w.i(290, 1);
  w.f(42, st.landing_gap);
  w.i(291, 1);
  w.f(43, st.dogleg);
  w.s(3, "");
  w.f(44, st.arrow_size);
  w.s(300, "");
  if (const std::string ts = Ctx::find(ctx.text_styles, st.text_style); !ts.empty()) w.s(342, ts);
  w.i(174, 1);
  w.i(178, 1);
  w.i(175, 1);
  w.i(176, 0);
  w.i(93, kByBlock);
  w.f(45, st.text_height);
  w.i(292, 0);
  w.i(297, 0);
  w.f(46, 4);
  w.i(94, kByBlock);
  w.f(47, 1);
  w.f(49, 1);
  w.f(140, 1);
  w.i(293, 1);
  w.f(141, 0);
  w.i(294, 1);
  w.i(177, 0);
  w.f(142, 1);
  w.i(295, 0);
  w.i(296, st.annotative ? 1 : 0);
  w.f(143, 0.125);
  w.i(271, 0);
  w.i(272, 9);
  w.i(273, 9);
}

void objects(W& w, const doc::Drawing& d, const Plan& plan, const Ctx& ctx, const dxf_mline::Plan& mlines,
             const dxf_image::Plan& images, const std::string& table_style_dict) {
  const std::string root = w.take();
  const std::string groups = w.take();
  const std::string layouts = w.take();
  const std::string seed = w.take();
  const std::string scales = w.take();
  std::vector<const doc::AnnoScale*> kept_scales;
  std::vector<std::string> scale_handles;
  for (const doc::AnnoScale& sc : *d.anno_scales) {
    const double q = sc.drawing_units / sc.paper_units;
    const bool usable = std::isfinite(sc.paper_units) && sc.paper_units > 0 && std::isfinite(sc.drawing_units) &&
                        sc.drawing_units > 0 && std::isfinite(q) && q > 0;
    if (!usable) continue;
    kept_scales.push_back(&sc);
    scale_handles.push_back(w.take());
  }
  std::vector<std::string> layout_handles;
  for (std::size_t i = 0; i <= plan.layouts.size(); ++i) layout_handles.push_back(w.take());
  // Groups take their handles last; their members must be records of this
  // file.
  std::vector<std::pair<const doc::Group*, std::string>> written_groups;
  for (const doc::Group& g : *d.groups) {
    if (!g.name.empty()) written_groups.emplace_back(&g, w.take());
  }
  const std::string mleader_dict = w.take();
  std::vector<std::string> mleader_handles;
  for (const auto& [name, h] : ctx.mleader_styles) mleader_handles.push_back(h);
  std::set<std::uint64_t> written;
  if (!written_groups.empty()) {
    for (const dxf::Tag& t : w.out) {
      if (t.code != 5) continue;
      if (const auto h = doc::Handle::parse_hex(t.value.as_str())) written.insert(h->value);
    }
    written.insert(w.streamed_handles.begin(), w.streamed_handles.end());
    // Entities of unknown type are woven in by the kept-record write-back.
    for (const BlockOut& b : plan.blocks) {
      if (!b.entities) continue;
      for (const doc::EntityRef& e : b.entities->iter()) {
        if (dxf_raw::placed(*e)) written.insert(e->handle.value);
      }
    }
  }

  // The program's own documents, each an XRECORD when it has anything to say.
  std::vector<std::pair<std::string, std::vector<std::string>>> payloads;
  {
    const auto add = [&](std::string name, std::optional<std::vector<std::string>> pieces) {
      if (pieces && !pieces->empty()) payloads.emplace_back(std::move(name), std::move(*pieces));
    };
    add("KAVREL_CONSTRAINTS", dxf_ext::constraint_chunks(*d.constraints, *d.parametric));
    add("KAVREL_LAYERSTATES", dxf_ext::layer_state_chunks(*d.layer_states));
    add("KAVREL_PLOTSTYLES", dxf_ext::plot_style_chunks(*d.plot_style_tables));
    add("KAVREL_ANNOTATION", dxf_ext::anno_chunks(d));
  }
  std::vector<std::string> payload_handles;
  for (std::size_t i = 0; i < payloads.size(); ++i) payload_handles.push_back(w.take());

  w.s(0, "SECTION");
  w.s(2, "OBJECTS");
  std::vector<std::pair<std::string, std::string>> root_entries{{"ACAD_GROUP", groups}};
  if (images.has_defs()) {
    root_entries.emplace_back("ACAD_IMAGE_DICT", images.dict_handle);
    root_entries.emplace_back("ACAD_IMAGE_VARS", images.vars_handle);
  }
  root_entries.insert(root_entries.end(), {{"ACAD_LAYOUT", layouts},
                                           {"ACAD_MLEADERSTYLE", mleader_dict},
                                           {"ACAD_MLINESTYLE", mlines.dict_handle},
                                           {"ACAD_PLOTSTYLENAME", plan.plot_style_dict},
                                           {"ACAD_TABLESTYLE", table_style_dict},
                                           {"KAVREL_HANDSEED", seed}});
  for (std::size_t i = 0; i < payloads.size(); ++i) root_entries.emplace_back(payloads[i].first, payload_handles[i]);
  root_entries.emplace_back("ACAD_SCALELIST", scales);
  dictionary(w, root, "0", root_entries);
  layer_color_objects(w, plan.layer_colors, ctx);
  std::vector<std::pair<std::string, std::string>> group_entries;
  for (const auto& [g, h] : written_groups) group_entries.emplace_back(g->name, h);
  dictionary(w, groups, root, group_entries);
  for (const auto& [g, h] : written_groups) {
    w.s(0, "GROUP");
    w.s(5, h);
    owned_by(w, groups);
    w.s(100, "AcDbGroup");
    w.s(300, g->description);
    w.i(70, g->name.starts_with('*') ? 1 : 0);
    w.i(71, g->selectable ? 1 : 0);
    for (const doc::Handle& m : g->members) {
      if (written.contains(m.value)) w.s(340, m.hex());
    }
  }

  std::vector<std::pair<std::string, std::string>> mleader_entries;
  for (std::size_t i = 0; i < d.mleader_styles->size(); ++i) {
    mleader_entries.emplace_back((*d.mleader_styles)[i].name, mleader_handles[i]);
  }
  dictionary(w, mleader_dict, root, mleader_entries);
  const std::string byblock = Ctx::find(ctx.linetypes, "BYBLOCK");
  for (std::size_t i = 0; i < d.mleader_styles->size(); ++i) {
    mleader_style(w, (*d.mleader_styles)[i], mleader_handles[i], mleader_dict, byblock, ctx);
  }
  w.append(dxf_mline::objects(mlines, root));
  table_styles(w, d, table_style_dict, root, ctx);

  w.s(0, "ACDBDICTIONARYWDFLT");
  w.s(5, plan.plot_style_dict);
  owned_by(w, root);
  w.s(100, "AcDbDictionary");
  w.i(281, 1);
  for (const auto& [name, h] : plan.plot_styles) {
    w.s(3, name);
    w.s(350, h);
  }
  w.s(100, "AcDbDictionaryWithDefault");
  w.s(340, plan.plot_styles.front().second);
  for (const auto& [name, h] : plan.plot_styles) {
    w.s(0, "ACDBPLACEHOLDER");
    w.s(5, h);
    owned_by(w, plan.plot_style_dict);
  }

  // The drawing's own handle seed, which the file's seed lies above.
  w.s(0, "XRECORD");
  w.s(5, seed);
  owned_by(w, root);
  w.s(100, "AcDbXrecord");
  w.i(280, 1);
  w.s(1, W::hex(d.handseed));
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    w.s(0, "XRECORD");
    w.s(5, payload_handles[i]);
    owned_by(w, root);
    w.s(100, "AcDbXrecord");
    w.i(280, 1);
    for (std::string& piece : payloads[i].second) w.s(1, std::move(piece));
  }

  w.s(0, "DICTIONARY");
  w.s(5, scales);
  w.group("ACAD_REACTORS", 330, root);
  w.s(330, root);
  w.s(100, "AcDbDictionary");
  w.i(281, 1);
  for (std::size_t i = 0; i < kept_scales.size(); ++i) {
    w.s(3, "S" + std::to_string(i));
    w.s(350, scale_handles[i]);
  }
  for (std::size_t i = 0; i < kept_scales.size(); ++i) {
    const doc::AnnoScale& sc = *kept_scales[i];
    const double f = sc.drawing_units / sc.paper_units;
    w.s(0, "SCALE");
    w.s(5, scale_handles[i]);
    owned_by(w, scales);
    w.s(100, "AcDbScale");
    w.i(70, 0);
    w.s(300, cut_255(sc.name));
    w.f(140, sc.paper_units);
    w.f(141, sc.drawing_units);
    w.i(290, std::abs(f - 1) <= 1e-9 * std::max(f, 1.0) ? 1 : 0);
  }
  if (ctx.assoc) assoc_objects(w, *ctx.assoc);


  std::vector<std::pair<std::string, std::string>> entries{{"Model", layout_handles[0]}};
  for (std::size_t i = 0; i < plan.layouts.size(); ++i) entries.emplace_back(plan.layouts[i].first, layout_handles[i + 1]);
  dictionary(w, layouts, root, entries);
  layout_object(w, layout_handles[0], layouts, "Model", 0, plan.blocks[0].record, doc::PageSetup{}, std::nullopt);
  for (std::size_t i = 0; i < plan.layouts.size(); ++i) {
    const doc::Layout& l = *plan.layout_refs[i];
    layout_object(w, layout_handles[i + 1], layouts, l.name, l.tab_order == 0 ? 1 : l.tab_order,
                  plan.blocks[i + 1].record, l.page_setup, l.paper_view);
  }
  // The image objects are the last records of the section.
  w.append(dxf_image::objects(images, root));
  w.s(0, "ENDSEC");
}

}  // namespace

KindsHeld KindsHeld::of(const doc::Drawing& d) {
  KindsHeld k;
  const auto note = [&k](const doc::EntityStore& s) {
    for (const doc::EntityRef& e : s.iter()) k.bits_ |= std::uint64_t{1} << static_cast<unsigned>(e->kind.id());
  };
  note(*d.model);
  for (const doc::Layout& l : *d.layouts) note(l.entities);
  for (const auto& [key, b] : *d.blocks) {
    if (b) note(b->entities);
  }
  return k;
}

namespace {

// The model's extents as the saved file shows them: each dimension by the
// picture this save draws for it, not by the picture it was read with (an
// old picture another program drew, or none), or the file read back would
// measure other extents and the next save would write another header and
// active view.
geom::Bounds2 saved_extents(const doc::Drawing& d, const Ctx& ctx, const GenPlan& gen) {
  if (gen.dims.empty()) return d.extents(doc::Space::model());
  doc::Drawing view = d;
  for (const GenBlock& g : gen.dims) {
    doc::Block b = doc::Block::named(g.name);
    std::uint64_t next = 1;
    for (const doc::Entity& e : g.entities) {
      doc::Entity copy = e;
      // Unique within the picture only: the view is measured, never kept.
      copy.handle = doc::Handle(next++);
      b.entities.push(std::move(copy));
    }
    view.blocks.insert_or_assign(g.name, make_cow<doc::Block>(std::move(b)));
  }
  std::vector<std::pair<doc::Handle, std::string>> renamed;
  for (const doc::EntityRef& e : d.model->iter()) {
    const auto* dim = e->kind.get_if<doc::Dimension>();
    if (!dim) continue;
    const auto it = ctx.dim_blocks.find(e->handle.value);
    if (it == ctx.dim_blocks.end() || (dim->block && *dim->block == it->second)) continue;
    renamed.emplace_back(e->handle, it->second);
  }
  if (!renamed.empty()) {
    auto& model = view.model.mut();
    for (const auto& [h, name] : renamed) {
      model.modify(h, [&name](doc::Entity& e) { e.kind.get_if<doc::Dimension>()->block = name; });
    }
  }
  return view.extents(doc::Space::model());
}

W start(const doc::Drawing& d) {
  const std::uint64_t seed = d.handseed < 256 ? 256 : d.handseed;
  return W(seed > UINT64_MAX - 4096 ? UINT64_MAX : seed + 4096);
}

// Every group of the file into `w`; with a stream, the entity records of
// the ENTITIES section go there instead.
void build(const doc::Drawing& d, const KindsHeld& kinds, dxf::Version version, W& w, Stream* stream) {

  std::vector<const doc::Layout*> layouts;
  for (const doc::Layout& l : *d.layouts) layouts.push_back(&l);
  std::stable_sort(layouts.begin(), layouts.end(),
                   [](const doc::Layout* a, const doc::Layout* b) { return a->tab_order < b->tab_order; });

  Plan plan;
  plan.blocks.push_back({"*Model_Space", w.take(), &*d.model, nullptr, false});
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    std::string name = i == 0 ? std::string("*Paper_Space") : "*Paper_Space" + std::to_string(i - 1);
    plan.blocks.push_back({std::move(name), w.take(), &layouts[i]->entities, nullptr, true});
    plan.layouts.emplace_back(layouts[i]->name, layouts[i]->tab_order);
    plan.layout_refs.push_back(layouts[i]);
  }
  ClassUse use;
  Ctx ctx;
  ctx.drawing = &d;
  ctx.kinds = kinds;
  ctx.version = version;
  plan.gen = dim_block_plan(d, kinds);
  for (const auto& [key, block] : *d.blocks) {
    // Space blocks of a read file live on as the spaces themselves.
    if (ascii_istarts_with(key, "*Model_Space") || ascii_istarts_with(key, "*Paper_Space")) continue;
    std::string name = block->name.empty() ? key : block->name;
    // Old dimension pictures are drawn anew or left out.
    if (plan.gen.dropped.contains(ascii_uppercase(name))) continue;
    plan.blocks.push_back({std::move(name), w.take(), &block->entities, &*block, false});
    ctx.block_records.emplace(ascii_uppercase(plan.blocks.back().name), plan.blocks.back().record);
  }
  plan_generated(w, d, ctx, plan.gen);
  plan_tables(w, d, ctx, plan.gen.tables);
  use.table = !ctx.tables.empty();
  plan_viewports(d, ctx);
  const std::string table_style_dict = w.take();
  for (const doc::TableStyle& st : *d.table_styles) ctx.table_styles.emplace_back(st.name, w.take());
  for (const doc::MLeaderStyle& st : *d.mleader_styles) ctx.mleader_styles.emplace_back(st.name, w.take());
  for (std::vector<GenBlock>* list : {&plan.gen.dims, &plan.gen.arrows, &plan.gen.tables}) {
    for (GenBlock& g : *list) plan.blocks.push_back({g.name, g.record, nullptr, nullptr, false, &g});
  }
  // Every entity to be written, spaces first, then the blocks by name, for
  // the codecs that plan objects the entities refer to.
  std::vector<const doc::Entity*> all;
  for (const BlockOut& b : plan.blocks) {
    if (!b.entities) continue;
    for (const doc::EntityRef& e : b.entities->iter()) {
      all.push_back(&*e);
      use.helix |= e->kind.id() == doc::KindId::Helix;
      use.mleader |= e->kind.id() == doc::KindId::MLeader;
      use.wipeout |= e->kind.id() == doc::KindId::Wipeout;
      use.arc_dimension |= arc_dimension_record(*e, version);
    }
  }
  const dxf_mline::Plan mlines = dxf_mline::plan(d, all, w);
  const dxf_image::Plan images = dxf_image::plan(all, w);
  ctx.mlines = &mlines;
  ctx.images = &images;
  const AssocPlan assoc = plan_assoc(w, d, kinds);
  ctx.assoc = &assoc;
  use.image = images.has_defs();
  use.dimassoc = !assoc.empty();
  complete_tables(d, plan);
  plan.plot_style_dict = w.take();
  collect_plot_styles(w, d, plan);
  plan.layer_colors = plan_layer_colors(w, d);

  std::size_t seed_at = 0;
  // One pass over model space serves the header's extents and the default
  // viewport tile.
  const geom::Bounds2 ext = saved_extents(d, ctx, plan.gen);
  header(w, d, version, seed_at, ext);
  classes(w, use);
  tables(w, d, plan, ctx, ext);
  blocks(w, plan, layouts.empty() ? nullptr : layouts.front(), ctx);

  w.s(0, "SECTION");
  w.s(2, "ENTITIES");
  if (stream) stream->cut = w.out.size();
  w.keep_streamed_handles = stream && !d.groups->empty();
  write_entities(w, *d.model, plan.blocks[0].record, false, ctx, stream);
  if (!layouts.empty()) write_entities(w, layouts.front()->entities, plan.blocks[1].record, true, ctx, stream);
  w.s(0, "ENDSEC");

  objects(w, d, plan, ctx, mlines, images, table_style_dict);
  w.s(0, "EOF");

  if (seed_at < w.out.size()) w.out[seed_at].value = dxf::Value::make_text(W::hex(w.next()));
}

}  // namespace

const HeaderVarForm* header_var_form(std::string_view name, dxf::Version version) noexcept {
  const std::span<const HeaderVarForm> forms = header_var_forms();
  const unsigned bit = 1u << static_cast<unsigned>(version);
  auto it = std::lower_bound(forms.begin(), forms.end(), name,
                             [](const HeaderVarForm& f, std::string_view n) { return f.name < n; });
  for (; it != forms.end() && it->name == name; ++it) {
    if (it->versions & bit) return &*it;
  }
  return nullptr;
}

std::vector<dxf::Tag> tags(const doc::Drawing& drawing, dxf::Version version) {
  // External references' content and dependent symbols stay out of the file.
  const std::optional<doc::Drawing> view = dxf_xref::saved_view(drawing);
  const doc::Drawing& d = view ? *view : drawing;
  W w = start(d);
  w.out.reserve(256 + d.model->size() * 32);
  build(d, KindsHeld::of(d), version, w, nullptr);
  dxf_raw::finish(w.out, d);
  return std::move(w.out);
}

std::string bytes(const doc::Drawing& drawing, dxf::Version version, bool binary) {
  const std::optional<doc::Drawing> view = dxf_xref::saved_view(drawing);
  const doc::Drawing& d = view ? *view : drawing;
  const auto enc = version >= dxf::Version::R2007 ? dxf::TextEncoding::Utf8 : dxf::TextEncoding::Escaped;
  // Records kept from a read file are fitted in over the group list; the
  // kept data of the entity records is woven in as they stream, and those
  // whose kept data names handles (with the entities of unknown type) are
  // held back until the write-back knows the handles.
  const KindsHeld kinds = KindsHeld::of(d);
  const bool kept = !d.foreign->empty() || (kinds.has(doc::KindId::Unknown) && !dxf_raw::unknown_handles(d).empty());
  W w = start(d);
  w.out.reserve(8192);
  // The entity records are written straight into the file's buffer; the
  // groups before them (whose handle seed is known only at the end) are put
  // in front once everything is written.
  Stream stream;
  stream.binary = binary;
  stream.enc = enc;
  dxf_raw::Streamed streamed;
  if (kept) {
    stream.kept = &*d.foreign;
    stream.streamed = &streamed;
  }
  dxf::reserve_output(stream.bytes, (1u << 20) + d.model->size() * (binary ? 160 : 260));
  build(d, kinds, version, w, &stream);
  if (kept) {
    streamed.cut = stream.cut;
    dxf_raw::finish(w.out, d, &streamed);
    stream.cut = streamed.cut;
  }
  const std::span<const dxf::Tag> all(w.out);
  if (binary) {
    dxf::append_binary(stream.bytes, all.subspan(stream.cut), enc);
  } else {
    dxf::append_ascii(stream.bytes, all.subspan(stream.cut), enc);
  }
  const std::string head =
      binary ? dxf::write_binary(all.first(stream.cut), enc) : dxf::write_ascii_as(all.first(stream.cut), enc);
  if (stream.held_at.empty()) {
    std::string out = std::move(stream.bytes);
    out.insert(0, head);
    return out;
  }
  // The held records go where they were held back. They are fitted in
  // within the buffer the records streamed into, moving its pieces up from
  // the last one down: a second buffer of the file's size would be fresh
  // memory, whose first touch costs more than the move.
  std::string held;
  std::vector<std::size_t> held_end;
  held_end.reserve(streamed.held.size());
  for (const dxf_raw::Streamed::Held& h : streamed.held) {
    if (binary) {
      dxf::append_binary(held, h.out, enc);
    } else {
      dxf::append_ascii(held, h.out, enc);
    }
    held_end.push_back(held.size());
  }
  const std::size_t pieces = std::min(stream.held_at.size(), held_end.size());
  std::string out = std::move(stream.bytes);
  const std::size_t body = out.size();
  const std::size_t added = head.size() + (pieces > 0 ? held_end[pieces - 1] : 0);
  dxf::reserve_output(out, added);
  out.resize(body + added);
  char* const p = out.data();
  std::size_t end = body;  // end of the piece in the streamed bytes
  for (std::size_t k = pieces + 1; k-- > 0;) {
    const std::size_t start = k == 0 ? 0 : stream.held_at[k - 1];
    const std::size_t held_before = k == 0 ? 0 : held_end[k - 1];
    const std::size_t to = start + head.size() + held_before;
    std::memmove(p + to, p + start, end - start);
    if (k > 0) {
      const std::size_t held_from = k == 1 ? 0 : held_end[k - 2];
      std::memcpy(p + to - (held_before - held_from), held.data() + held_from, held_before - held_from);
    }
    end = start;
  }
  std::memcpy(p, head.data(), head.size());
  return out;
}

std::string write(const doc::Drawing& drawing) {
  const std::vector<dxf::Tag> t = tags(drawing, dxf::Version::R2000);
  return dxf::write_ascii_as(t, dxf::TextEncoding::Escaped);
}

}  // namespace kavrel::io::dxf_write
