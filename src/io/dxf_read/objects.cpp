// The OBJECTS section: plot style names before the walk, then dictionaries,
// XRECORDs, scales, layouts with their page setups and the objects the late
// passes apply, gathered as views into the tag list.
#include "io/dxf_read/objects.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/layout.hpp"
#include "io/dxf_ext.hpp"
#include "io/dxf_read/common.hpp"
#include "io/dxf_read/cursor.hpp"

namespace kavrel::io::dxf_read {

namespace {

constexpr std::size_t kMaxScales = 1'000;
constexpr std::size_t kMaxPlotStyles = 100'000;
// The limit is tested before each append, so a text can pass it by the length of the group that
// crosses it.
constexpr std::size_t kMaxXrecordText = 67'108'864;

// Records without a code 5 group get the empty key, so several of them in a map keyed this way
// share one slot.
std::string key_of(const T& r) {
  const dxf::Tag* h = r.first(5);
  return h ? dxf_ext::handle_key(h->str()) : std::string();
}

}  // namespace

// A second code 3 replaces a name still waiting, and a handle with no name waiting is skipped.
// Groups 3 A, 3 B, 350 1F, 360 20 give the single pair (B, 1F). Order and duplicates are kept for
// the callers to settle.
std::vector<std::pair<std::string, std::string>> dictionary_entries(std::span<const dxf::Tag> tags) {
  std::vector<std::pair<std::string, std::string>> out;
  std::optional<std::string> pending;
  for (const dxf::Tag& t : tags) {
    if (t.code == 3) {
      pending = t.str();
    } else if ((t.code == 350 || t.code == 360) && pending) {
      out.emplace_back(std::move(*pending), dxf_ext::handle_key(t.str()));
      // Moving the string out leaves the optional engaged, so without the reset the next handle
      // would be paired with a moved-from name.
      pending.reset();
    }
  }
  return out;
}

// Works in two steps: the first DICTIONARY record is taken as the root and gives the handle of the
// plot style dictionary, then the records are searched for that handle. A missing root, entry or
// dictionary leaves `rx` as it was.
void plot_style_names(std::span<const dxf::Tag> section, Rx& rx) {
  const std::vector<dxf::Section> records = dxf::records(section);
  const auto root = std::find_if(records.begin(), records.end(), [](const dxf::Section& r) { return r.name == "DICTIONARY"; });
  if (root == records.end()) return;
  std::string target;
  for (auto& [name, key] : dictionary_entries(root->tags)) {
    if (ascii_iequals(name, "ACAD_PLOTSTYLENAME")) {
      target = key;
      break;
    }
  }
  if (target.empty()) return;
  for (const dxf::Section& rec : records) {
    // Either kind of dictionary may hold the styles. The first one with the wanted handle ends the
    // search, even when it has no entries.
    if (rec.name != "ACDBDICTIONARYWDFLT" && rec.name != "DICTIONARY") continue;
    const dxf::Tag* h = T(rec.tags).first(5);
    if (!h || !ascii_iequals(trim_white_space(h->str()), target)) continue;
    std::size_t examined = 0;
    for (auto& [name, key] : dictionary_entries(rec.tags)) {
      // Counts blank names too, so the cap bounds the entries looked at and not just those stored.
      if (examined++ >= kMaxPlotStyles) break;
      if (trim_white_space(name).empty()) continue;
      // The first 255 characters (not bytes).
      std::size_t pos = 0;
      // `pos` moves by whole characters, so the cut cannot split one: a name of 300 two-byte
      // characters is cut at byte 510. At a sequence that does not decode, the part before it is
      // kept.
      for (int n = 0; n < 255 && pos < name.size(); ++n) {
        if (!utf8_next(name, pos)) break;
      }
      rx.plot_style_handles.insert_or_assign(std::move(key), name.substr(0, pos));
    }
    return;
  }
}

// Must run before the entities are read, since their polyline vertices are matched against this
// set. Each code 0 group switches `inside`, so a 331 in another kind of object is ignored. Handles
// go in as numbers, which makes 1f and 1F the same.
void assoc_named_handles(std::span<const dxf::Tag> section, Rx& rx) {
  bool inside = false;
  for (const dxf::Tag& t : section) {
    if (t.code == 0) {
      inside = text_of(t) == "DIMASSOC";
    } else if (inside && t.code == 331) {
      if (rx.assoc_named.size() >= kObjectCap) return;
      if (const auto h = Handle::parse_hex(trim_white_space(t.str()))) rx.assoc_named.insert(h->value);
    }
  }
}

std::optional<doc::AnnoScale> read_scale(std::span<const dxf::Tag> tags) {
  const T r(tags);
  const std::string name(trim_white_space(r.str(300)));
  if (name.empty()) return std::nullopt;
  const double paper = r.f64(140);
  const double drawing = r.f64(141);
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(paper > 0) || !(drawing > 0)) return std::nullopt;
  const double q = drawing / paper;
  // Two positive units can still divide to infinity or underflow to zero, as 1e308 / 1e-10 and
  // 1e-320 / 1e10 do.
  if (!std::isfinite(q) || !(q > 0)) return std::nullopt;
  return doc::AnnoScale(name, paper, drawing);
}

// Plot settings and layout data share one record and reuse group codes with different meanings, so
// each is searched only on its own side of the AcDbLayout marker.
LayoutEntry read_layout(std::span<const dxf::Tag> tags, Objects& objects) {
  std::size_t split = tags.size();
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i].code == 100 && text_of(tags[i]) == "AcDbLayout") {
      split = i;
      break;
    }
  }
  // Without the marker the plot view is empty and the page setup keeps its defaults, while the
  // layout's own fields are looked for in the whole record.
  const T plot(split == tags.size() ? tags.subspan(0, 0) : tags.subspan(0, split));
  const T layout(split == tags.size() ? tags : tags.subspan(split));

  LayoutEntry e;
  e.name = layout.str(1);
  // Keeps the low 32 bits, so a negative order wraps: -1 becomes 4294967295.
  e.tab_order = static_cast<std::uint32_t>(static_cast<std::uint64_t>(layout.i64(71)) & 0xFFFFFFFFu);
  // There is no break, so the last 330 wins. Earlier ones in the record can name its owner or
  // reactors instead of the block record.
  for (const dxf::Tag& t : tags) {
    if (t.code == 330) e.block_record = ascii_uppercase(t.str());
  }

  doc::PageSetup& ps = e.page_setup;
  if (const dxf::Tag* t = plot.first(2)) {
    const std::string device(trim_white_space(t->str()));
    ps.device = device.empty() || ascii_iequals(device, "none_device") ? "None" : device;
  }
  if (const dxf::Tag* t = plot.first(4); t && !t->str().empty()) {
    ps.paper = t->str();
    std::replace(ps.paper.begin(), ps.paper.end(), '_', ' ');
  }
  ps.plot_style_table = plot.str(7);
  for (int i = 0; i < 4; ++i) {
    if (const dxf::Tag* t = plot.first(40 + i)) {
      const double v = t->f64();
      // A margin out of range, or NaN, leaves the default for that side alone. Codes 40 to 43 fill
      // indexes 0 to 3.
      if (v >= 0 && v <= 100'000) ps.margins_mm[static_cast<std::size_t>(i)] = v;
    }
  }
  double w = 0;
  if (const dxf::Tag* t = plot.first(44)) {
    const double v = t->f64();
    w = v >= 0 && v <= 100'000 ? v : 0;
  }
  bool size_set = false;
  double h = 0;
  if (const dxf::Tag* t = plot.first(45)) {
    h = t->f64();
    if (h > 0 && h <= 100'000 && w > 0) {
      // The size is stored upright, short side as width. The orientation lost here is recovered
      // below from `w > h` and the rotation, so both raw values must stay unchanged until then.
      ps.width_mm = std::min(w, h);
      ps.height_mm = std::max(w, h);
      size_set = true;
    }
  }
  const dxf::Tag* rot = plot.first(73);
  // Values 1 and 3 are quarter turns, which swap the sides of the sheet; 0 and 2 leave its
  // orientation alone.
  const bool rotated = rot != nullptr && (rot->value.as_i64() == 1 || rot->value.as_i64() == 3);
  if (const dxf::Tag* t = plot.first(70)) {
    const std::int64_t f = t->value.as_i64();
    ps.show_plot_styles = (f & 2) != 0;
    ps.center = (f & 4) != 0;
    ps.lineweights = (f & 128) != 0;
    // Fitting needs the standard-scale bit and an explicit 75 of 0; a record that lacks group 75
    // does not count as fitted.
    ps.scale_to_fit = (f & 16) != 0 && plot.has(75) && plot.i64(75) == 0;
  }
  const dxf::Tag* num = plot.first(142);
  const dxf::Tag* den = plot.first(143);
  bool scaled = false;
  if (num && den && num->f64() > 0 && den->f64() > 0) {
    // Paper units over drawing units: 142 = 1 and 143 = 50 give 0.02. Group 147 is consulted only
    // when this pair is missing or unusable.
    const double q = num->f64() / den->f64();
    if (q > 0 && std::isfinite(q)) {
      ps.scale = q;
      scaled = true;
    }
  }
  if (!scaled) {
    if (const dxf::Tag* t = plot.first(147); t && t->f64() > 0) ps.scale = t->f64();
  }
  static constexpr std::string_view kAreas[] = {"display", "extents", "limits", "layout", "window"};
  // The default of -1 sends a missing group the same way as an unknown value, to "layout".
  const std::int64_t area = plot.i64(74, -1);
  ps.plot_area = std::string(area >= 0 && area <= 4 ? kAreas[area] : "layout");
  if (size_set) {
    // A quarter turn flips the orientation of the sheet. A 297 by 210 sheet is landscape unrotated
    // (false != true) and portrait with rotation 1 (true != true).
    ps.landscape = rotated != (w > h);
  } else if (rot) {
    ps.landscape = rotated;
  }

  // The program's own saved paper view.
  const T view(dxf_ext::xdata_list(dxf_ext::xdata(tags, "KAVREL"), "PSVIEW"));
  const dxf::Tag* vx = view.first(1010);
  const dxf::Tag* vy = view.first(1020);
  const dxf::Tag* vh = view.first(1040);
  // The view is later matched to its layout by name, so one without a name is dropped, as is one
  // missing any of its three groups.
  if (vx && vy && vh && !e.name.empty() && objects.paper_views.size() < kObjectCap) {
    objects.paper_views.push_back({e.name, doc::PaperView{vx->f64(), vy->f64(), vh->f64()}});
  }
  return e;
}

// Most lists store spans of the section's groups and not copies, so the tag list behind `section`
// must outlive `objects`.
void collect_objects(std::span<const dxf::Tag> section, Objects& objects, std::vector<LayoutEntry>& layouts) {
  for (const dxf::Section& rec : dxf::records(section)) {
    const std::string_view type = rec.name;
    const T r(rec.tags);
    if (type == "DICTIONARY") {
      for (auto& [name, key] : dictionary_entries(rec.tags)) {
        // At the cap new handles are refused, but one already listed still takes its latest name.
        if (objects.names.size() >= kObjectCap && !objects.names.contains(key)) continue;
        objects.names.insert_or_assign(std::move(key), std::move(name));
      }
    } else if (type == "XRECORD") {
      std::string key = key_of(r);
      if (objects.xrecords.size() >= kObjectCap && !objects.xrecords.contains(key)) continue;
      objects.xrecords.insert_or_assign(std::move(key), rec.tags);
    } else if (type == "MLEADERSTYLE") {
      if (objects.mleader_styles.size() < kObjectCap) objects.mleader_styles.emplace_back(key_of(r), rec.tags);
    } else if (type == "TABLESTYLE") {
      if (objects.table_styles.size() < kObjectCap) objects.table_styles.emplace_back(key_of(r), rec.tags);
    } else if (type == "GROUP") {
      if (objects.groups.size() < kObjectCap) objects.groups.emplace_back(key_of(r), rec.tags);
    } else if (type == "DIMASSOC") {
      if (objects.dim_assocs.size() < kObjectCap) objects.dim_assocs.push_back(rec.tags);
    } else if (type == "SORTENTSTABLE") {
      // Read when applied: its owner is the first 330 after its marker.
      if (objects.sort_tables.size() < kObjectCap) objects.sort_tables.emplace_back(std::string(), rec.tags);
    } else if (type == "SCALE") {
      if (objects.scales.size() >= kMaxScales) continue;
      auto s = read_scale(rec.tags);
      if (!s) continue;
      // The first scale of a name wins.
      const bool known = std::any_of(objects.scales.begin(), objects.scales.end(),
                                     [&s](const doc::AnnoScale& o) { return ascii_iequals(o.name, s->name); });
      if (!known) objects.scales.push_back(std::move(*s));
    } else if (type == "LAYOUT") {
      layouts.push_back(read_layout(rec.tags, objects));
    }
  }
}

// `names` runs from handle to name, so the lookup walks it backwards. A matching name whose handle
// is not an XRECORD is passed over. A record found without text gives an empty string, while
// nothing means no such record.
std::optional<std::string> Objects::xrecord_text(std::string_view name) const {
  for (const auto& [key, entry] : names) {
    if (entry != name) continue;
    const auto it = xrecords.find(key);
    if (it == xrecords.end()) continue;
    std::string out;
    for (const dxf::Tag& t : it->second) {
      if (t.code != 1 && t.code != 3) continue;
      if (out.size() > kMaxXrecordText) break;
      out += t.str();
    }
    return out;
  }
  return std::nullopt;
}

namespace {

// A point reference (from its code 1 group to the next) that names a vertex
// of a 2D polyline becomes one to the same vertex of the lightweight
// polyline the drawing holds, in the form files give for those: the segment
// by its subentity marker (group 91, the first segment 1), the start
// (72 = 13, parameter 0) or end (72 = 1, parameter 1) of it. A vertex is the
// end of the segment before it; the first one the start of the first.
// One naming a vertex of a 3D polyline names the polyline, and the vertex's
// place is returned with that of the reference's entity group.
std::optional<doc::FileAssocVertex> follow_vertex(std::vector<doc::RawTag>& ref, const doc::Drawing& d,
                                                   const Rx& rx) {
  const auto named = std::find_if(ref.begin(), ref.end(), [](const doc::RawTag& t) { return t.code == 331; });
  if (named == ref.end()) return std::nullopt;
  const auto h = Handle::parse_hex(trim_white_space(named->value));
  // A damaged file's vertex may repeat an entity's handle: the entity keeps
  // what names it.
  if (!h || d.entity(*h)) return std::nullopt;
  const auto it = rx.assoc_vertices.find(h->value);
  if (it == rx.assoc_vertices.end()) return std::nullopt;
  const doc::Entity& polyline = *it->second.polyline;
  const std::size_t index = it->second.index;
  // Kept as an index because `set` may insert into `ref`, after which `named` is no longer valid.
  const std::size_t at = static_cast<std::size_t>(named - ref.begin());
  if (const auto* p3 = polyline.kind.get_if<doc::Polyline3d>()) {
    if (index >= p3->points.size()) return std::nullopt;
    named->value = polyline.handle.hex();
    return doc::FileAssocVertex{at, index};
  }
  const auto* pl = polyline.kind.get_if<doc::LwPolyline>();
  // A polyline of fewer than two vertices has no segment to refer to, and the index is checked
  // against the vertices the drawing really holds.
  if (!pl || pl->vertices.size() < 2 || index >= pl->vertices.size()) return std::nullopt;
  const bool start = index == 0;
  named->value = polyline.handle.hex();
  // Overwrites the first group of the code, or adds one right behind the 331 when the reference
  // has none.
  const auto set = [&ref, at](int code, std::string value) {
    const auto g = std::find_if(ref.begin(), ref.end(), [code](const doc::RawTag& t) { return t.code == code; });
    if (g != ref.end()) {
      g->value = std::move(value);
    } else {
      ref.insert(ref.begin() + static_cast<std::ptrdiff_t>(at + 1), doc::RawTag{code, std::move(value)});
    }
  };
  // The other kinds of point (a centre, a node) are kept as given.
  for (doc::RawTag& t : ref) {
    if (t.code != 72) continue;
    const auto snap = parse_int<std::int64_t>(trim_white_space(t.value));
    if (snap && (*snap == 1 || *snap == 13)) t.value = start ? "13" : "1";
  }
  // Inserted after the reference's entity in reverse, each before the last.
  set(40, start ? "0.0" : "1.0");
  set(91, std::to_string(start ? 1 : index));
  set(73, "2");
  // The segment and parameter groups already identify the vertex, so no place needs returning as
  // it does for a 3D polyline.
  return std::nullopt;
}

}  // namespace

// Runs once the entities are placed, since each dimension is looked for by handle in model space,
// then the layouts, then the blocks. An object whose dimension is in none of them is dropped.
void apply_dim_assocs(doc::Drawing& d, const Objects& objects, const Rx& rx) {
  // The block each entity of a block is in, made once when first needed.
  std::optional<std::unordered_map<std::uint64_t, std::string>> in_block;
  for (const Objects::Tags tags : objects.dim_assocs) {
    // The dimension is the first 330 after the subclass marker; what follows
    // it is kept as the file gives it, up to any extended data.
    std::size_t i = 0;
    while (i < tags.size() && !(tags[i].code == 100 && text_of(tags[i]) == "AcDbDimAssoc")) ++i;
    while (i < tags.size() && tags[i].code != 330) ++i;
    if (i >= tags.size()) continue;
    const auto h = Handle::parse_hex(tags[i].str());
    if (!h) continue;
    std::vector<doc::RawTag> kept;
    for (const dxf::Tag& t : tags.subspan(i + 1)) {
      if (t.code >= 1000) break;
      kept.push_back({t.code, t.str()});
    }
    std::vector<doc::FileAssocVertex> vertices;
    if (!rx.assoc_vertices.empty()) {
      std::vector<doc::RawTag> with;
      with.reserve(kept.size() + 3);
      std::size_t from = 0;
      while (from < kept.size() && kept[from].code != 1) ++from;
      with.assign(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(from));
      while (from < kept.size()) {
        std::size_t to = from + 1;
        while (to < kept.size() && kept[to].code != 1) ++to;
        // Each reference is worked on as a copy because `follow_vertex` can lengthen it, which
        // would shift the positions of those still to come in `kept`.
        std::vector<doc::RawTag> ref(kept.begin() + static_cast<std::ptrdiff_t>(from),
                                     kept.begin() + static_cast<std::ptrdiff_t>(to));
        if (auto v = follow_vertex(ref, d, rx)) {
          // Turns a place within the reference into one in the whole list, so it must come before
          // the reference is appended. With 5 groups already in `with`, place 2 becomes 7.
          v->at += with.size();
          vertices.push_back(*v);
        }
        with.insert(with.end(), std::make_move_iterator(ref.begin()), std::make_move_iterator(ref.end()));
        from = to;
      }
      kept = std::move(with);
    }
    const auto keep = [&kept, &vertices](doc::Entity& e) {
      auto* dim = e.kind.get_if<doc::Dimension>();
      // The first object to reach a dimension wins, and later ones for the same handle change
      // nothing. Entities of other kinds are left alone.
      if (dim && dim->assoc.empty() && dim->file_assoc.empty()) {
        dim->file_assoc = kept;
        dim->file_assoc_vertices = vertices;
      }
    };
    if (d.model->get(*h)) {
      d.model.mut().modify(*h, keep);
      continue;
    }
    const auto layout = std::find_if(d.layouts->begin(), d.layouts->end(),
                                     [&h](const doc::Layout& l) { return l.entities.get(*h) != nullptr; });
    if (layout != d.layouts->end()) {
      // The iterator came from the read-only list, so its position is carried over to the writable
      // one as an index.
      d.layouts.mut()[static_cast<std::size_t>(layout - d.layouts->begin())].entities.modify(*h, keep);
      continue;
    }
    if (!in_block) {
      in_block.emplace();
      for (const auto& [name, b] : *d.blocks) {
        for (const doc::EntityRef& e : b->entities.iter()) {
          // Only dimensions are indexed, and the first block met with a given handle keeps it.
          if (e->kind.get_if<doc::Dimension>()) in_block->try_emplace(e->handle.value, name);
        }
      }
    }
    if (const auto it = in_block->find(h->value); it != in_block->end()) {
      if (doc::Block* b = d.block_mut(it->second)) b->entities.modify(*h, keep);
    }
  }
}

}  // namespace kavrel::io::dxf_read
