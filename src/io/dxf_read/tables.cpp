// The TABLES section: the handle maps the other sections resolve references
// through, then layers, linetypes, text styles, named views and UCSs.
#include "io/dxf_read/tables.hpp"

#include <cmath>
#include <string>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/layer.hpp"
#include "doc/linetype.hpp"
#include "doc/styles.hpp"
#include "doc/view.hpp"
#include "io/dxf_ext.hpp"
#include "io/dxf_read/common.hpp"
#include "io/dxf_read/cursor.hpp"
#include "io/dxf_read/dimstyle.hpp"

namespace kavrel::io::dxf_read {

namespace {

// Bounds the UCS and named view lists. The loop in tables tests the size before put, so once a
// list is full even a record that would only replace an existing name is skipped.
constexpr std::size_t kMaxNamedRecords = 1'000'000;

// The 1000 text right after the 1000 tag equal to `key` in the KAVREL
// extended data; none when that tag is followed by anything else.
std::optional<std::string> kavrel_pair(std::span<const dxf::Tag> tags, std::string_view key) {
  // The first 1000 tag equal to the key decides. If something other than a 1000 tag follows it,
  // the search ends there and a later pair with the same key is not considered.
  const auto x = dxf_ext::xdata(tags, "KAVREL");
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].code != 1000 || text_of(x[i]) != key) continue;
    if (i + 1 < x.size() && x[i + 1].code == 1000) return x[i + 1].str();
    return std::nullopt;
  }
  return std::nullopt;
}

// Pass 1: handles to names, and the block records' flags.
void fill_maps(const std::vector<dxf::Section>& records, Rx& rx) {
  // Runs over every record before any layer or dimension style is read, so a reference resolves
  // whatever order the tables have in the file. A record lacking its handle (5) or its name (2)
  // enters no map.
  for (const dxf::Section& rec : records) {
    const T r(rec.tags);
    const dxf::Tag* h = r.first(5);
    const dxf::Tag* n = r.first(2);
    if (!h || !n) continue;
    if (rec.name == "BLOCK_RECORD") {
      const std::string name = n->str();
      const std::int64_t units = r.i64(70, 0);
      const bool explodable = !r.has(280) || r.i64(280) != 0;
      // Maps keyed by block name use the uppercased name, so lookups must uppercase too. The maps
      // keyed by handle go through handle_key and keep the name as the file spells it.
      if (auto array = dxf_ext::read_array(rec.tags)) rx.block_arrays.insert_or_assign(ascii_uppercase(name), std::move(*array));
      if (dxf_ext::read_unloaded(rec.tags)) rx.unloaded_xrefs.insert(ascii_uppercase(name));
      // Units outside 0 to 255 become 0 instead of wrapping in the narrowing cast. A record
      // without group 280 counts as explodable.
      rx.block_record_flags.insert_or_assign(ascii_uppercase(name),
                                             std::pair{static_cast<std::uint8_t>(units >= 0 && units <= 255 ? units : 0),
                                                       explodable});
      rx.block_record_handles.insert_or_assign(dxf_ext::handle_key(h->str()), name);
    } else if (rec.name == "STYLE") {
      rx.style_handles.insert_or_assign(dxf_ext::handle_key(h->str()), n->str());
    } else if (rec.name == "LTYPE") {
      rx.linetype_handles.insert_or_assign(dxf_ext::handle_key(h->str()), n->str());
    } else if (rec.name == "LAYER") {
      rx.layer_handles.insert_or_assign(dxf_ext::handle_key(h->str()), n->str());
    }
  }
}

doc::Layer read_layer(const T& r, const std::string& name, const Rx& rx) {
  doc::Layer l = doc::Layer::named(name);
  if (const dxf::Tag* c = r.first(62)) {
    const std::int64_t v = c->value.as_i64();
    // The sign of group 62 is the on/off state and its magnitude the colour: -7 gives colour 7 on
    // a layer that is off. Negating in unsigned arithmetic keeps the most negative 64-bit value
    // from overflowing. A magnitude of 0 becomes 1, and 300 becomes 255.
    const std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    l.color = doc::Color::from_index(static_cast<std::uint8_t>(m == 0 ? 1 : (m > 255 ? 255 : m)));
    l.on = v >= 0;
  }
  // Read after group 62 so that a true colour replaces the indexed one, while the on/off state
  // from 62 stands. 0xFF8000 gives 255, 128, 0.
  if (const dxf::Tag* c = r.first(420)) {
    const auto u = static_cast<std::uint64_t>(c->value.as_i64());
    l.color = doc::Color::from_rgb({static_cast<std::uint8_t>((u >> 16) & 0xFF), static_cast<std::uint8_t>((u >> 8) & 0xFF),
                                    static_cast<std::uint8_t>(u & 0xFF)});
  }
  const std::int64_t flags = r.i64(70, 0);
  l.frozen = (flags & 1) != 0;
  l.vp_freeze_new = (flags & 2) != 0;
  l.locked = (flags & 4) != 0;
  l.linetype = r.str(6, "Continuous");
  if (const dxf::Tag* w = r.first(370)) {
    // Masking to 16 bits makes the signed and unsigned spellings of the special weights meet: -3
    // and 65533 both mean the default, -2 and 65534 both mean by block. -1 becomes 65535, which
    // falls through to by layer, as does any other value above 211.
    const std::uint64_t m = static_cast<std::uint64_t>(w->value.as_i64()) & 0xFFFFu;
    if (m == 65533) {
      l.lineweight = doc::Lineweight::default_weight();
    } else if (m == 65534) {
      l.lineweight = doc::Lineweight::by_block();
    } else if (m <= 211) {
      l.lineweight = doc::Lineweight::mm100(static_cast<std::uint16_t>(m));
    } else {
      l.lineweight = doc::Lineweight::by_layer();
    }
  }
  l.plot = !(r.has(290) && r.i64(290) == 0);
  if (const dxf::Tag* ps = r.first(390); ps && !rx.plot_style_handles.empty()) {
    // fill_maps does not fill this map. A handle it does not hold leaves the layer's own default
    // plot style.
    const auto it = rx.plot_style_handles.find(dxf_ext::handle_key(ps->str()));
    if (it != rx.plot_style_handles.end()) l.plot_style = it->second;
  }
  for (const dxf::Tag& t : dxf_ext::xdata(r.tags(), "AcCmTransparency")) {
    if (t.code != 1071) continue;
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(t.value.as_i64()) & 0xFFFFFFFFu);
    if ((low >> 24) == 2) {
      // The low byte is opacity, turned into a rounded percentage of transparency: 255 gives 0,
      // 127 gives 50, and 0 gives 100, which is then capped at 90. A top byte other than 2 leaves
      // the default. Only the first 1071 value is looked at.
      const std::uint32_t p = 100 - ((low & 0xFFu) * 100 + 127) / 255;
      l.transparency = static_cast<std::uint8_t>(p > 90 ? 90 : p);
    }
    break;
  }
  int texts = 0;
  for (const dxf::Tag& t : dxf_ext::xdata(r.tags(), "AcAecLayerStandard")) {
    // The first 1000 string is skipped and the second is the description.
    if (t.code == 1000 && ++texts == 2) {
      l.description = t.str();
      break;
    }
  }
  return l;
}

// False for a value that is a number but not a finite one (an infinity in
// a binary file, "nan" as text): such a value leaves the default standing.
bool finite_number(const dxf::Tag& t) {
  if (t.value.kind() == dxf::Value::Kind::Real) return std::isfinite(t.value.real());
  if (const auto s = t.value.text_if()) {
    const auto r = parse_real(trim_white_space(*s));
    // Text that does not parse as a number passes here, leaving the tag's own f64 to decide its
    // value; only text that parses to a non-finite number is refused.
    return !r || std::isfinite(*r);
  }
  return true;
}

// Walks the tags in file order. Each 49 opens a dash element and the groups after it belong to
// that element until the next 49, so the tags cannot be looked up by code as in the other readers.
// Groups before the first 49 describe no element and are passed over, and extended data ends the
// walk.
doc::Linetype read_linetype(const T& r, const std::string& name,
                            const std::unordered_map<std::string, std::string>& style_names) {
  doc::Linetype lt;
  lt.name = name;
  lt.description = r.str(3);
  doc::DashElement* last = nullptr;
  for (const dxf::Tag& t : r.tags()) {
    if (t.code >= 1000) break;
    if (t.code == 49) {
      lt.elements.push_back(doc::DashElement::plain(t.f64()));
      // push_back may move the elements, so the pointer is taken again after each one and must not
      // be kept across it.
      last = &lt.elements.back();
      continue;
    }
    if (!last) continue;
    // Group 74 makes an element carry text or a shape, so it has to come before that element's 75,
    // 9, 340 and placement groups; on a plain dash those are ignored.
    const bool carries = last->text.has_value() || last->shape.has_value();
    switch (t.code) {
      case 74: {
        const std::int64_t f = t.value.as_i64();
        last->absolute = (f & 1) != 0;
        // Bit 2 is tested first, so a value with both bits, such as 6, makes a text element. The
        // empty text or shape number 0 set here stands until group 9 or 75 fills it.
        if (f & 2) {
          last->text = std::string();
        } else if (f & 4) {
          last->shape = std::uint16_t{0};
        }
        break;
      }
      case 75:
        if (last->shape) {
          const std::int64_t v = t.value.as_i64();
          last->shape = static_cast<std::uint16_t>(v >= 0 && v <= 65535 ? v : 0);
        }
        break;
      case 9:
        if (last->text) last->text = t.str();
        break;
      case 340:
        if (carries) {
          const auto it = style_names.find(dxf_ext::handle_key(t.str()));
          // An unknown handle or a blank name clears the style, so an earlier 340 of the same
          // element does not linger.
          if (it != style_names.end() && !trim_white_space(it->second).empty()) {
            last->style = it->second;
          } else {
            last->style.reset();
          }
        }
        break;
      case 46:
      case 50:
      case 44:
      case 45: {
        if (!carries || !finite_number(t)) break;
        const double v = t.f64();
        if (t.code == 46) last->scale = v;
        if (t.code == 50) last->rotation = v * kDegToRad;  // the model keeps radians
        if (t.code == 44) last->x_offset = v;
        if (t.code == 45) last->y_offset = v;
        break;
      }
      default:
        break;
    }
  }
  return lt;
}

doc::NamedView read_view(const T& r, const std::string& name) {
  doc::NamedView v;
  v.name = name;
  v.height = r.f64(40);
  v.width = r.f64(41);
  v.center_x = r.f64(10);
  v.center_y = r.f64(20);
  // fmod keeps the sign of its input, so a turn is added to negatives: -90 becomes 270, and -450
  // becomes -90 and then 270. The twist ends up within one turn before it is converted to radians.
  double twist = std::fmod(r.f64(50), 360.0);
  if (twist < 0) twist += 360.0;
  v.twist = twist * kDegToRad;
  // A paper-space view without its layout's name still belongs to paper space.
  if ((r.i64(70) & 1) != 0) v.space = kavrel_pair(r.tags(), "LAYOUT").value_or(std::string());
  v.layer_snapshot = kavrel_pair(r.tags(), "LAYERSTATE");
  return v;
}

doc::TextStyle read_style(const T& r, const std::string& name) {
  doc::TextStyle s;
  s.name = name;
  s.font = r.str(3);
  if (auto font = kavrel_pair(r.tags(), "FONT"); font && !trim_white_space(*font).empty()) {
    // The private font name counts only while group 3 still holds the plain txt font. When group 3
    // names another font, that one is kept.
    const std::string file = ascii_lowercase(trim_white_space(s.font));
    if (file == "txt.shx" || file == "txt") s.font = *font;
  }
  s.big_font = r.str(4);
  s.height = r.f64(40, 0);
  s.width_factor = r.f64(41, 1.0);
  s.oblique = r.f64(50, 0) * kDegToRad;
  const std::int64_t gen = r.i64(71, 0);
  s.backwards = (gen & 2) != 0;
  s.upside_down = (gen & 4) != 0;
  s.vertical = (r.i64(70, 0) & 4) != 0;
  const auto x = dxf_ext::xdata(r.tags(), "AcadAnnotative");
  int ints = 0;
  bool in_list = false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].code == 1000 && ascii_iequals(text_of(x[i]), "AnnotativeData")) in_list = true;
    // Integers are counted only after the AnnotativeData string. The first is passed over and the
    // second is the flag.
    if (in_list && x[i].code == 1070 && ++ints == 2) {
      s.annotative = x[i].value.as_i64() != 0;
      break;
    }
  }
  return s;
}

// Records by name (ASCII case ignored): a later record of a name replaces
// the earlier in place; the index keeps large tables linear.
template <class R>
class NamedList {
 public:
  // Indexes what the drawing already holds, so file records replace those entries too. If the list
  // has duplicate names, the first is the one found. The index stores positions, so nothing else
  // may insert, remove or reorder entries while this object is in use.
  explicit NamedList(std::vector<R>& list) : list_(list) {
    for (std::size_t i = 0; i < list_.size(); ++i) index_.try_emplace(ascii_uppercase(list_[i].name), i);
  }
  // The pointer is good only until a put that appends, which may move the records.
  R* find(std::string_view name) {
    const auto it = index_.find(ascii_uppercase(name));
    return it == index_.end() ? nullptr : &list_[it->second];
  }
  void put(R rec) {
    // A replacement keeps its place and its index key, since both names are equal once uppercased,
    // but takes the spelling of the later record.
    if (R* r = find(rec.name)) {
      *r = std::move(rec);
      return;
    }
    index_.emplace(ascii_uppercase(rec.name), list_.size());
    list_.push_back(std::move(rec));
  }
  std::size_t size() const noexcept { return list_.size(); }

 private:
  std::vector<R>& list_;
  std::unordered_map<std::string, std::size_t> index_;
};

// The viewport configurations by name (ASCII case ignored), for adding
// tiles record by record.
class VportConfigs {
 public:
  explicit VportConfigs(std::vector<doc::VportConfig>& list) : list_(list) {
    for (std::size_t i = 0; i < list_.size(); ++i) index_.try_emplace(ascii_uppercase(list_[i].name), i);
  }

  // Unlike NamedList, a repeated name adds a tile to its configuration instead of replacing it,
  // because each VPORT record describes one tile.
  void add(const T& r) {
    const std::string name = doc::vport_config_name(trim_white_space(r.str(2)));
    doc::VportTile tile;
    tile.lower_left = {r.f64(10), r.f64(20)};
    tile.upper_right = {r.f64(11), r.f64(21)};
    tile.view_center = {r.f64(12), r.f64(22)};
    tile.view_height = r.f64(40);
    const double aspect = r.f64(41);
    tile.aspect = aspect > 0 ? aspect : 0;
    // Judged on the values as read; the corners are limited to the 0 to 1 square only afterwards,
    // so a corner at 1.02 that is accepted here is stored as 1.
    if (!doc::vport_tile_acceptable(name, tile)) return;
    const auto clamp = [](double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); };
    tile.lower_left = {clamp(tile.lower_left.x), clamp(tile.lower_left.y)};
    tile.upper_right = {clamp(tile.upper_right.x), clamp(tile.upper_right.y)};
    const auto it = index_.find(ascii_uppercase(name));
    if (it != index_.end()) {
      auto& tiles = list_[it->second].tiles;
      // Tiles beyond the limit are dropped and the configuration keeps those it has.
      if (tiles.size() < doc::kMaxVportTiles) tiles.push_back(tile);
      return;
    }
    if (list_.size() > 999'999) return;
    index_.emplace(ascii_uppercase(name), list_.size());
    list_.push_back(doc::VportConfig{name, {tile}});
  }

 private:
  std::vector<doc::VportConfig>& list_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Snap and grid settings of the active viewport.
void active_vport_header(const T& r, doc::Drawing& d) {
  const dxf::Tag* x = nullptr;
  const dxf::Tag* y = nullptr;
  // Sets x and y for the condition that calls it. Each condition must call it first, so that the
  // short circuit guards the pointers and no values from the previous pair are read.
  auto pair = [&r, &x, &y](std::int32_t cx, std::int32_t cy) {
    x = r.first(cx);
    y = r.first(cy);
    return x != nullptr && y != nullptr;
  };
  doc::Header& h = d.header.mut();
  // The numeric rule already turns non-finite values into 0.
  if (pair(14, 24) && x->f64() > 0 && y->f64() > 0) h.set("SNAPUNIT", doc::HVal::from_point({x->f64(), y->f64(), 0}));
  // A grid spacing of zero is accepted, whereas the snap spacing above must be positive.
  if (pair(15, 25) && x->f64() >= 0 && y->f64() >= 0) {
    h.set("GRIDUNIT", doc::HVal::from_point({x->f64(), y->f64(), 0}));
  }
  if (pair(13, 23)) h.set("SNAPBASE", doc::HVal::from_point({x->f64(), y->f64(), 0}));
  // Stored as the file gives it, without the conversion to radians that a view's twist gets.
  if (const dxf::Tag* a = r.first(50)) h.set("SNAPANG", doc::HVal::from_real(a->f64()));
}

}  // namespace

// Works in passes: the handle maps first, then every record into its list, and last the steps that
// need complete lists. Records are merged into what the drawing already holds.
void tables(std::span<const dxf::Tag> section, doc::Drawing& d, Rx& rx) {
  const std::vector<dxf::Section> records = dxf::records(section);

  // The style lookup of linetype elements: the name, or the font file of a
  // style without one (shape files).
  std::unordered_map<std::string, std::string> style_names;
  // Collected ahead of the main loop because a linetype may stand before the style it refers to.
  for (const dxf::Section& rec : records) {
    if (rec.name != "STYLE") continue;
    const T r(rec.tags);
    const dxf::Tag* h = r.first(5);
    if (!h) continue;
    std::string name = r.str(2);
    if (trim_white_space(name).empty()) name = r.str(3);
    style_names.insert_or_assign(dxf_ext::handle_key(h->str()), std::move(name));
  }
  fill_maps(records, rx);
  // Releases 12 to 14 name a style's arrow blocks; a file without a version
  // is read as a later one, where those groups are no names.
  const std::string ver = ascii_uppercase(d.header->str("ACADVER", ""));
  // With both strings six characters long, plain text order is release order: AC1014 sorts before
  // AC1015. The length test keeps an empty version from comparing as older.
  const bool named_arrows = ver.size() == 6 && ver < "AC1015";

  NamedList<doc::Layer> layers(d.layers.mut());
  NamedList<doc::Linetype> linetypes(d.linetypes.mut());
  NamedList<doc::TextStyle> styles(d.text_styles.mut());
  NamedList<doc::NamedView> views(d.named_views.mut());
  NamedList<doc::Ucs> ucs(d.ucs_list.mut());
  NamedList<doc::DimStyle> dimstyles(d.dim_styles.mut());
  VportConfigs vports(d.vport_configs.mut());
  bool active_seen = false;

  for (const dxf::Section& rec : records) {
    const T r(rec.tags);
    const std::string_view type = rec.name;
    if (type == "LAYER") {
      const std::string name = r.str(2);
      if (name.empty()) continue;
      layers.put(read_layer(r, name, rx));
    } else if (type == "LTYPE") {
      const std::string name = r.str(2);
      // Linetypes already in the drawing count as well, so a file record does not replace them.
      if (name.empty() || linetypes.find(name) != nullptr) continue;  // the first definition wins
      linetypes.put(read_linetype(r, name, style_names));
    } else if (type == "STYLE") {
      const std::string name = r.str(2);
      if (name.empty()) continue;
      styles.put(read_style(r, name));
    } else if (type == "UCS") {
      const std::string name = r.str(2);
      if (name.empty() || ucs.size() >= kMaxNamedRecords) continue;
      ucs.put(doc::Ucs{name, r.p(10), r.p(11), r.p(12)});
    } else if (type == "VIEW") {
      const std::string name = r.str(2);
      if (name.empty() || !(r.f64(40) > 0) || !(r.f64(41) > 0) || views.size() >= kMaxNamedRecords) continue;
      views.put(read_view(r, name));
    } else if (type == "VPORT") {
      vports.add(r);
      // Only the first active record supplies the snap and grid settings, even if add refused its
      // tile. Later ones just contribute tiles.
      if (!active_seen && ascii_iequals(trim_white_space(r.str(2)), "*Active")) {
        active_seen = true;
        active_vport_header(r, d);
      }
    } else if (type == "DIMSTYLE") {
      if (auto ds = read_dimstyle(rec.tags, rx, named_arrows)) {
        if (ascii_iequals(ds->name, "Standard")) rx.standard_dimstyle = true;
        dimstyles.put(std::move(*ds));
      }
    }
  }

  // A dimension style names its text style as the STYLE table spells it: a
  // file of a release without the style's handle leaves it at "Standard",
  // which the writer would save as the handle of "STANDARD", read back in
  // those letters.
  for (doc::DimStyle& ds : d.dim_styles.mut()) {
    // Has to wait until the loop ends, since a STYLE record may follow the DIMSTYLE that uses it.
    // A name that matches no style is left as it is.
    if (const doc::TextStyle* ts = styles.find(ds.text_style)) ds.text_style = ts->name;
  }

  // A single active tile is the plain canvas; empty configurations go.
  auto& configs = d.vport_configs.mut();
  // Erasing shifts the positions held in the index of vports, so no tile may be added after this.
  std::erase_if(configs, [](const doc::VportConfig& c) {
    return ascii_iequals(c.name, "*Active") ? c.tiles.size() < 2 : c.tiles.empty();
  });
}

}  // namespace kavrel::io::dxf_read
