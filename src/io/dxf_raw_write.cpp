// Writing kept records back: the writer's output is read as records, the
// kept objects that still hang below something written get new handles, and
// the list is rebuilt once with classes, objects, extra data and unknown
// entities woven in; APPID records and $HANDSEED follow.
#include <algorithm>
#include <limits>

#include "base/ascii.hpp"
#include "base/log.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "io/acis_records.hpp"
#include "io/dxf_raw.hpp"
#include "dxf/version.hpp"

namespace kavrel::io::dxf_raw {

namespace {

// Upper bound on the owner chain finish() follows for one kept object. A walk that has collected
// this many undecided objects ends with the answer "not written" for all of them.
constexpr std::size_t kMaxWalk = 64;

// Makes the key under which names are compared. Only ASCII letters change case, so two names that
// differ in the case of other letters stay different.
std::string upper_trim(std::string_view s) { return ascii_uppercase(trim_white_space(s)); }

// Codes whose value refers to some other object. A record's own handle (5 or 105) is not among
// them, so callers that must translate or skip it test for it separately.
bool is_handle_code(std::int32_t c) {
  return (c >= 320 && c <= 369) || (c >= 390 && c <= 399) || c == 480 || c == 481 || c == 1005;
}

bool is_dictionary(std::string_view type) { return type == "DICTIONARY" || type == "ACDBDICTIONARYWDFLT"; }

dxf::Tag make(std::int32_t code, dxf::Value v) {
  dxf::Tag t;
  t.code = code;
  t.value = std::move(v);
  return t;
}
dxf::Tag text(std::int32_t code, std::string s) { return make(code, dxf::Value::make_text(std::move(s))); }

// Sums that would overflow stay at the largest value. Handles are handed out by adding 1, and a
// wrap to 0 would turn the next one into the null handle.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A handle group's value as Handle::parse_hex reads it, without its look
// for blanks at the ends when the text starts and ends with a digit, as
// every handle the writer makes does: every streamed record passes here.
std::optional<std::uint64_t> handle_value(const dxf::Value& v) {
  const auto s = v.text_if();
  // Sixteen hex digits fill exactly 64 bits, so within this limit the shifts below lose nothing.
  if (s && !s->empty() && s->size() <= 16 && hex_digit(s->front()) >= 0 && hex_digit(s->back()) >= 0) {
    std::uint64_t x = 0;
    for (const char c : *s) {
      const int d = hex_digit(c);
      // A bad character between two good end digits settles the matter: the text is no handle, and
      // the slower parser is not asked.
      if (d < 0) return std::nullopt;
      // "1F" gives 1 after the first digit, then 1 * 16 + 15 = 31.
      x = (x << 4) | static_cast<std::uint64_t>(d);
    }
    return x;
  }
  const auto h = doc::Handle::parse_hex(v.as_str());
  if (!h) return std::nullopt;
  return h->value;
}

// The result is already trimmed and upper-cased, ready for lookups by identity or name. The search
// ends at the extended data, and a record without a code-2 group gives an empty name.
std::string first_name(std::span<const dxf::Tag> tags) {
  for (const dxf::Tag& t : tags) {
    if (t.code >= 1000) break;
    if (t.code == 2) return upper_trim(t.str());
  }
  return {};
}

// The view leaves out the code-0 group: a record with start 10 and end 14 gives groups 11 to 13.
// It points into the list the record was found in, so that list must not change while the view is
// in use.
std::span<const dxf::Tag> body(std::span<const dxf::Tag> tags, const Written& w) {
  return tags.subspan(w.start + 1, w.end - w.start - 1);
}

// Every entity of the drawing: model space, the layouts in list order, then
// the blocks in name order.
template <class F>
void all_entities(const doc::Drawing& d, F&& f) {
  for (const doc::EntityRef& e : d.model->iter()) f(*e);
  for (const doc::Layout& l : *d.layouts) {
    for (const doc::EntityRef& e : l.entities.iter()) f(*e);
  }
  for (const auto& [name, b] : *d.blocks) {
    for (const doc::EntityRef& e : b->entities.iter()) f(*e);
  }
}

// The pointer leads into the store's own map. A handle text that is out of range and a handle with
// nothing kept both give null.
const doc::ForeignExtra* entity_extra(const doc::Foreign& store, std::string_view handle) {
  const auto h = in_range(handle);
  if (!h) return nullptr;
  const auto it = store.entity_extras.find(*h);
  return it == store.entity_extras.end() ? nullptr : &it->second;
}

const doc::ForeignExtra* extra_for(const doc::Foreign& store, const Written& w, std::span<const dxf::Tag> groups,
                                   const std::string& block) {
  // Entities are matched by handle, while blocks and table records are matched by kind and name,
  // since their handles may differ in the new output. For a BLOCK record the caller must already
  // have set `block` to that record's own name.
  if (w.section == "ENTITIES") {
    const Head h = head(groups);
    return h.handle ? entity_extra(store, *h.handle) : nullptr;
  }
  if (w.section == "BLOCKS") {
    if (w.type == "ENDBLK") return nullptr;
    if (w.type == "BLOCK") {
      const auto it = store.record_extras.find(Identity("BLOCK", block));
      return it == store.record_extras.end() ? nullptr : &it->second;
    }
    const Head h = head(groups);
    return h.handle ? entity_extra(store, *h.handle) : nullptr;
  }
  if (w.section == "TABLES") {
    const auto it = store.record_extras.find(Identity(w.type, first_name(groups)));
    return it == store.record_extras.end() ? nullptr : &it->second;
  }
  return nullptr;
}

void xdata(const Map& map, std::span<const doc::RawTag> kept, const std::unordered_set<std::string>& leave_out,
           std::vector<dxf::Tag>& out) {
  bool skip = false;
  for (const doc::RawTag& t : kept) {
    // A 1001 group starts the data of one application, so the decision made here holds until the
    // next 1001. With ACAD in leave_out, the groups 1001 ACAD, 1070 1, 1001 FOO, 1000 x shrink to
    // the last two.
    if (t.code == 1001) skip = leave_out.contains(upper_trim(t.value));
    if (!skip) out.push_back(map.group(t));
  }
}

std::vector<std::string> hex_list(std::span<const doc::Handle> hs) {
  std::vector<std::string> out;
  out.reserve(hs.size());
  for (const doc::Handle h : hs) out.push_back(h.hex());
  return out;
}

// One record's groups after its code-0 group, with the kept data woven in.
void record(const Map& map, const Written& w, std::span<const dxf::Tag> groups, const doc::ForeignExtra* x,
            bool unknown, bool root, std::vector<dxf::Tag>& out) {
  const std::size_t n = groups.size();
  // Index of the first extended-data group, or n when there is none. Kept extended data goes in
  // here, ahead of the record's own.
  std::size_t xd = 0;
  while (xd < n && groups[xd].code != 1001) ++xd;
  // Where the kept plain groups go: by default right before the extended data, and for entities at
  // the end of the part they have in common.
  std::size_t p = xd;
  const bool entity = (w.section == "BLOCKS" || w.section == "ENTITIES") && w.type != "BLOCK";
  if (entity) {
    std::size_t i = 0;
    while (i < xd && !(groups[i].code == 100 && trim_white_space(groups[i].str()) == "AcDbEntity")) ++i;
    if (i < xd) {
      // The next subclass marker ends the common part. For 5, 330, 100 AcDbEntity, 8, 100
      // AcDbLine, 10 the marker is at 2 and p becomes 4, so kept groups are not mistaken for data
      // of the line.
      std::size_t j = i + 1;
      while (j < xd && groups[j].code != 100) ++j;
      p = j;
    }
  }
  std::unordered_set<std::string> own_apps;
  bool own_reactors = false;
  bool own_xdict = false;
  bool has_430 = false;
  std::optional<std::size_t> first_handle;
  const dxf::Tag* c420 = nullptr;
  // Learns first what the record already holds, so that the weaving below does not add a second
  // reactor group, extension dictionary, book color or set of data for one application.
  for (std::size_t i = 0; i < n; ++i) {
    const dxf::Tag& t = groups[i];
    if (t.code == 1001) own_apps.insert(upper_trim(t.str()));
    // Groups in the extended data contribute nothing but their application names; the codes tested
    // below count in the record's own part alone.
    if (i >= xd) continue;
    if (t.code == 102) {
      const std::string v(trim_white_space(t.str()));
      own_reactors |= v == "{ACAD_REACTORS";
      own_xdict |= v == "{ACAD_XDICTIONARY";
    }
    if ((t.code == 5 || t.code == 105) && !first_handle) first_handle = i;
    if (t.code == 420 && !c420) c420 = &t;
    has_430 |= t.code == 430;
  }
  const auto at_p = [&] {
    if (!x) return;
    // The color book name belongs to one true color. It returns only if the record still has that
    // same 420 value, because after a change of color the name would describe the old one.
    if (x->book_color && c420 && !has_430 && c420->str() == x->book_color->first) {
      out.push_back(text(430, x->book_color->second));
    }
    for (const doc::RawTag& g : x->groups) out.push_back(map.group(g));
  };
  const auto at_x = [&] {
    if (x) xdata(map, x->xdata, own_apps, out);
  };
  bool first_330 = true;
  // The loop runs one step past the last group so that insertions due at the very end still
  // happen. When p and xd are equal, the plain groups come out before the extended data, which has
  // to stay last.
  for (std::size_t i = 0; i <= n; ++i) {
    if (i == p) at_p();
    if (i == xd) at_x();
    if (i == n) break;
    const dxf::Tag& t = groups[i];
    // The first 330 of an unknown entity is its owner, already set by unknown_groups to a handle
    // from the new output; translating it again could turn it into "0". Later handle groups still
    // carry the values as read and are translated here.
    if (unknown && i < xd && is_handle_code(t.code) && !(t.code == 330 && first_330)) {
      // A reference with no target is written as "0" instead of being dropped, so the number and
      // order of the groups stay as the type expects.
      out.push_back(text(t.code, map.get(t.str()).value_or("0")));
    } else {
      out.push_back(t);
    }
    if (t.code == 330) first_330 = false;
    // Reactors and the extension dictionary belong right behind the record's own handle, ahead of
    // the owner.
    if (x && first_handle && i == *first_handle) {
      if (!own_reactors) map.handle_group(out, "ACAD_REACTORS", 330, hex_list(x->reactors));
      if (x->xdict && !own_xdict) {
        const std::string one[] = {x->xdict->hex()};
        map.handle_group(out, "ACAD_XDICTIONARY", 360, one);
      }
    }
  }
  // Only the named object dictionary goes on from here, to gain entries for the kept objects that
  // were in it.
  if (!root) return;
  std::unordered_set<std::string> names;
  for (const dxf::Tag& t : groups) {
    if (t.code == 3) names.insert(upper_trim(t.str()));
  }
  for (const auto& [name, h] : map.store->root_entries) {
    const auto it = map.remap.find(h.hex());
    // An object without a new handle is not written, and a name the writer already uses keeps the
    // writer's entry. Both tests agree with the choice finish() made for such objects.
    if (it == map.remap.end() || names.contains(upper_trim(name))) continue;
    out.push_back(text(3, name));
    out.push_back(text(350, it->second));
  }
}

// Writes one kept object with its references translated. It must run after map.remap is filled:
// until then each reference to a kept object, the object's own handle included, would resolve to
// nothing.
void object(const Map& map, const doc::ForeignObject& o, std::vector<dxf::Tag>& out) {
  out.push_back(text(0, o.dxf_type));
  const std::vector<doc::RawTag>& g = o.tags;
  const bool dict = is_dictionary(o.dxf_type);
  for (std::size_t i = 0; i < g.size(); ++i) {
    const doc::RawTag& t = g[i];
    if (t.code == 102) {
      const std::string_view v = trim_white_space(t.value);
      if (!v.empty() && v.front() == '{') {
        std::string_view name = v;
        while (!name.empty() && name.front() == '{') name.remove_prefix(1);
        // With the brace removed, the name tells the two kinds of group apart. Those starting with
        // ACAD_ are taken as plain lists of handles, and others may hold values of any sort.
        if (!name.starts_with("ACAD_")) {
          // Another application's group inside the object's data (an
          // XRECORD's): its groups as they are, handles followed.
          out.push_back(text(102, std::string(v)));
          std::size_t j = i + 1;
          for (; j < g.size() && !(g[j].code == 102 && trim_white_space(g[j].value) == "}"); ++j) {
            out.push_back(map.group(g[j]));
          }
          // The closing group is written even if the kept data ended without one, so the group is
          // closed in the output.
          out.push_back(text(102, "}"));
          // Leaves i on the closing group, or on the last group if there was none; the loop's own
          // step then moves past it.
          i = j < g.size() ? j : g.size() - 1;
          continue;
        }
        std::vector<std::string> handles;
        std::int32_t code = 330;
        std::size_t j = i + 1;
        for (; j < g.size() && g[j].code != 102; ++j) {
          // The code of the first handle is used for the whole list; 330 stands in while the list
          // is empty.
          if (handles.empty()) code = g[j].code;
          handles.push_back(g[j].value);
        }
        // Only a closing brace is consumed. Another 102 that ends the list stays where it is and
        // is handled by the next round as the start of its own group.
        if (j < g.size() && trim_white_space(g[j].value) == "}") ++j;
        map.handle_group(out, name, code, handles);
        // The loop adds one, so j - 1 makes it go on at j.
        i = j - 1;
        continue;
      }
    }
    // A dictionary entry is a name and a handle, kept or dropped as a pair. If the object under
    // name A is not written, neither its 3 nor its 350 group appears, so no name stands without a
    // handle.
    if (dict && t.code == 3 && i + 1 < g.size() && (g[i + 1].code == 350 || g[i + 1].code == 360)) {
      const auto h = map.get(g[i + 1].value);
      if (h && *h != "0") {
        out.push_back(map.group(t));
        out.push_back(text(g[i + 1].code, *h));
      }
      // Steps over the handle group, which has been dealt with together with its name.
      ++i;
      continue;
    }
    // Code 5 is not in is_handle_code, so Map::group would copy the old handle unchanged. The new
    // one has to be looked up here.
    if (t.code == 5) {
      out.push_back(text(5, map.get(t.value).value_or("0")));
      continue;
    }
    out.push_back(map.group(t));
  }
}

}  // namespace

// ---------------------------------------------------------------- small steps

dxf::Tag tag(const doc::RawTag& t) {
  // Numbers are parsed from the trimmed text, but plain text goes out with its blanks, since they
  // may be part of the value.
  const std::string_view s = trim_white_space(t.value);
  switch (dxf::kind_of(t.code)) {
    case dxf::ValueKind::Text:
      break;
    case dxf::ValueKind::Real:
      // A value that does not parse or is not finite falls through to the text form below, so the
      // group is written as it was read instead of being lost.
      if (const auto v = parse_real(s); v && std::isfinite(*v)) return make(t.code, dxf::Value::make_real(*v));
      break;
    case dxf::ValueKind::Int16:
    case dxf::ValueKind::Int32:
    case dxf::ValueKind::Int64:
      if (const auto v = parse_int<std::int64_t>(s)) return make(t.code, dxf::Value::make_int(*v));
      break;
    case dxf::ValueKind::Bool:
      if (const auto v = parse_int<std::int64_t>(s)) return make(t.code, dxf::Value::make_bool(*v != 0));
      break;
    case dxf::ValueKind::Binary:
      return make(t.code, dxf::Value::make_binary(std::string(s)));
  }
  return text(t.code, t.value);
}

// Translates an old handle into the one to write. "0" means the reference was null from the start,
// and nothing means its target is not in the output; callers either write "0" for that or drop the
// group.
std::optional<std::string> Map::get(std::string_view h) const {
  const std::string n = norm(h);
  if (n.empty() || n == "0") return std::string("0");
  // Kept objects come first because they get fresh handles: their old number may by now belong to
  // something else in the output. Before finish() fills remap, each of them gives nothing here.
  if (kept.contains(n)) {
    const auto it = remap.find(n);
    if (it == remap.end()) return std::nullopt;
    return it->second;
  }
  const auto hv = in_range(h);
  if (!hv) return std::nullopt;
  // Records known by kind and name are followed by that identity. If old handle 1A was a layer
  // named WALLS, the result is whatever handle the WALLS layer has in the new output.
  if (const auto it = store->named_refs.find(*hv); it != store->named_refs.end()) {
    const auto id = new_ids.find(it->second);
    if (id == new_ids.end()) return std::nullopt;
    return id->second;
  }
  // What remains can only be an entity of the drawing, and these keep their handles, so the value
  // is returned in its normalized form.
  if (present(hv->value)) return n;
  return std::nullopt;
}

void Map::set_written(std::vector<std::uint64_t> handles) {
  written_ = std::move(handles);
  written_sorted_ = false;
  // The cached entity list was filtered with the previous set and has to be built again. Assigning
  // `drawing` does not reset it, so that must be done before the first lookup.
  present_.reset();
}

bool Map::is_written(std::uint64_t handle) const {
  // Sorting waits for the first question and happens once. This changes cached state inside a
  // const method, so one Map must not be queried from several threads at a time.
  if (!written_sorted_) {
    std::sort(written_.begin(), written_.end());
    written_sorted_ = true;
  }
  return std::binary_search(written_.begin(), written_.end(), handle);
}

// Stricter than is_written: the handle must belong to an entity of the drawing as well. The handle
// of a written table record or dictionary does not pass, since the same number could have meant
// something else in the file read.
bool Map::present(std::uint64_t handle) const {
  // weave_entity uses a Map without a drawing; no entity can be confirmed then.
  if (!drawing) return false;
  if (!present_) {
    std::vector<std::uint64_t>& p = present_.emplace();
    all_entities(*drawing, [&](const doc::Entity& e) {
      if (is_written(e.handle.value)) p.push_back(e.handle.value);
    });
    std::sort(p.begin(), p.end());
  }
  return std::binary_search(present_->begin(), present_->end(), handle);
}

dxf::Tag Map::group(const doc::RawTag& t) const {
  if (is_handle_code(t.code)) return text(t.code, get(t.value).value_or("0"));
  return tag(t);
}

// Drops null and unresolved handles and writes the group only if one is left, so no empty pair of
// braces appears. Of the reactors 2A and 3B with only 2A written, the result is the opening 102,
// one 330 and the closing 102.
void Map::handle_group(std::vector<dxf::Tag>& out, std::string_view name, std::int32_t code,
                       std::span<const std::string> handles) const {
  std::vector<std::string> kept_handles;
  for (const std::string& h : handles) {
    auto v = get(h);
    if (v && *v != "0") kept_handles.push_back(std::move(*v));
  }
  if (kept_handles.empty()) return;
  out.push_back(text(102, "{" + std::string(name)));
  for (std::string& h : kept_handles) out.push_back(text(code, std::move(h)));
  out.push_back(text(102, "}"));
}

// A record runs from one code-0 group up to the next, and its positions are indexes into `tags`.
// Any insertion or removal in that list makes the result stale.
std::vector<Written> written_records(std::span<const dxf::Tag> tags) {
  std::vector<Written> out;
  std::string section;
  std::size_t i = 0;
  while (i < tags.size() && tags[i].code != 0) ++i;
  while (i < tags.size()) {
    std::size_t j = i + 1;
    while (j < tags.size() && tags[j].code != 0) ++j;
    // The section name is copied before ENDSEC clears it below. An ENDSEC record therefore still
    // tells which section it closes, which plan_unknown and finish() use to insert at a section's
    // end.
    Written w{section, tags[i].str(), i, j};
    if (w.type == "SECTION") {
      section = first_name(tags.subspan(i + 1, j - i - 1));
      // The name as written, not upper-cased: section names are exact.
      for (std::size_t k = i + 1; k < j; ++k) {
        if (tags[k].code == 2) {
          section = tags[k].str();
          break;
        }
      }
      // The SECTION record itself counts as part of the section it opens.
      w.section = section;
    } else if (w.type == "ENDSEC") {
      section.clear();
    }
    out.push_back(std::move(w));
    i = j;
  }
  return out;
}

// Returns the position of the value, not of the variable's name, and only when the value follows
// the name directly.
std::optional<std::size_t> seed_index(std::span<const dxf::Tag> tags) {
  for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
    if (tags[i].code == 9 && tags[i].value.str_equals("$HANDSEED") && tags[i + 1].code == 5) return i + 1;
  }
  return std::nullopt;
}

// Gives 0 for a missing or unreadable seed, which is harmless to callers because they take the
// larger of this and the highest handle plus one.
std::uint64_t seed(std::span<const dxf::Tag> tags) {
  const auto i = seed_index(tags);
  if (!i) return 0;
  const auto h = doc::Handle::parse_hex(tags[*i].str());
  return h ? h->value : 0;
}

std::uint64_t max_handle(std::span<const dxf::Tag> tags) {
  // The $HANDSEED value is a code-5 group too, but no record's handle: a
  // seed above every handle must stay as it is.
  const std::optional<std::size_t> at_seed = seed_index(tags);
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const dxf::Tag& t = tags[i];
    // An empty at_seed equals no index, so without a $HANDSEED every handle is counted.
    if ((t.code != 5 && t.code != 105) || i == at_seed) continue;
    if (const auto h = doc::Handle::parse_hex(t.str())) m = std::max(m, h->value);
  }
  return m;
}

std::vector<doc::Handle> unknown_handles(const doc::Drawing& d) {
  std::vector<doc::Handle> out;
  all_entities(d, [&](const doc::Entity& e) {
    if (e.kind.get_if<doc::Unknown>()) out.push_back(e.handle);
  });
  return out;
}

// ---------------------------------------------------------------- unknown entities

namespace {

// Types that give the file its structure or belong inside another record. Written as an entity, a
// kept ENDSEC would end the section for any reader. Empty types and types with blanks at the ends
// are refused too.
bool never_placed(std::string_view type) {
  static constexpr std::string_view kTypes[] = {"ENDSEC", "ENDTAB", "ENDBLK", "SEQEND", "VERTEX", "ATTRIB",
                                                "SECTION", "EOF",    "TABLE",  "BLOCK",  "CLASS"};
  if (type.empty() || trim_white_space(type).size() != type.size()) return true;
  const std::string u = ascii_uppercase(type);
  return std::find(std::begin(kTypes), std::end(kTypes), u) != std::end(kTypes);
}

// The layout the kept objects of a type have in the files of a version, for
// the types whose groups changed from one version to another (a visual
// style's properties gained markers in 2010 and a count in 2013); nothing
// for every other type, which is written as it was kept.
std::optional<int> kept_layout(std::string_view type, dxf::Version v) {
  if (ascii_iequals(trim_white_space(type), "VISUALSTYLE")) {
    // The numbers mean nothing beyond equal or different: finish() compares the one for the source
    // version with the one for the target.
    if (v >= dxf::Version::R2013) return 2;
    return v >= dxf::Version::R2010 ? 1 : 0;
  }
  return std::nullopt;
}

// The version the writer's list is written in, from its $ACADVER.
std::optional<dxf::Version> written_version(std::span<const dxf::Tag> tags) {
  // The variable is looked for among the first 64 groups only. Without it the version is unknown,
  // and finish() then skips its comparison of layouts.
  for (std::size_t i = 0; i + 1 < tags.size() && i < 64; ++i) {
    if (tags[i].code == 9 && tags[i].value.str_equals("$ACADVER")) return dxf::version::for_acadver(tags[i + 1].str());
  }
  return std::nullopt;
}

// The HEADER section's groups with the handles its variables name (the
// current material, visual styles) translated to the objects written; a
// variable whose object is not written is left out.
void header_section(const Map& map, std::span<const dxf::Tag> groups, std::vector<dxf::Tag>& out) {
  std::size_t i = 0;
  while (i < groups.size()) {
    // A variable is its code-9 group and all that follows up to the next 9. The section's name
    // group ahead of the first variable forms a run of its own and is copied as it is.
    std::size_t end = i + 1;
    while (end < groups.size() && groups[end].code != 9) ++end;
    const std::span<const dxf::Tag> var = groups.subspan(i, end - i);
    // $HANDSEED holds its value under code 5, so it does not count as a reference and passes
    // through; finish() adjusts it at the end.
    const bool names = groups[i].code == 9 && std::ranges::any_of(var.subspan(1), [](const dxf::Tag& t) {
      return t.code != 5 && t.code != 105 && is_handle_code(t.code);
    });
    if (!names) {
      out.insert(out.end(), var.begin(), var.end());
      i = end;
      continue;
    }
    std::vector<dxf::Tag> written(var.begin(), var.end());
    bool found = true;
    for (dxf::Tag& t : written) {
      if (t.code == 9 || !is_handle_code(t.code)) continue;
      const std::optional<std::string> h = map.get(t.str());
      // One null or unresolved handle rejects the whole variable, so a half-translated one is
      // never written.
      found = found && h && *h != "0";
      if (found) t = text(t.code, *h);
    }
    if (found) out.insert(out.end(), written.begin(), written.end());
    i = end;
  }
}

// Rebuilds an unknown entity from its kept groups with a current handle, owner, layer and space.
// Old application groups and extended data are left out here; record() weaves in what is kept for
// the entity's handle. References still have their old values until record() translates them.
std::vector<dxf::Tag> unknown_groups(const doc::Entity& e, const doc::Unknown& u, const std::string& owner,
                                     bool paper) {
  std::vector<dxf::Tag> out;
  out.reserve(u.tags.size() + 5);
  out.push_back(text(0, u.dxf_type));
  out.push_back(text(5, e.handle.hex()));
  out.push_back(text(330, owner));
  // The layer comes from the entity, not from the kept group, so a change made in the drawing
  // reaches the file.
  const std::string layer = e.common.layer.empty() ? std::string("0") : e.common.layer;
  bool in_group = false;
  bool first_330 = true;
  bool had_8 = false;
  bool added_67 = false;
  bool entity_part = false;
  // Bytes of a proxy picture still to leave out.
  std::uint64_t proxy_bytes = 0;
  for (std::size_t i = 0; i < u.tags.size(); ++i) {
    const doc::RawTag& t = u.tags[i];
    if (t.code >= 1000) break;
    if (t.code == 100) entity_part = trim_white_space(t.value) == "AcDbEntity";
    // The record is written as itself, so the picture kept for readers
    // that do not know its type goes: its byte count (92, or 160 from 2010
    // on, so the wrong code in most other versions) and its bytes in the
    // 310 groups that follow. Any 310 groups after those are the solid
    // data the reader put there.
    if (entity_part && (t.code == 92 || t.code == 160) && i + 1 < u.tags.size() && u.tags[i + 1].code == 310) {
      proxy_bytes = parse_int<std::uint64_t>(trim_white_space(t.value)).value_or(0);
      continue;
    }
    if (t.code == 310 && proxy_bytes > 0) {
      // Two hex digits make one byte. With a count of 300, groups of 254, 254 and 92 digits take
      // off 127, 127 and 46 bytes; the count is then 0 and the next 310 group is kept.
      const std::uint64_t n = t.value.size() / 2;
      proxy_bytes = n >= proxy_bytes ? 0 : proxy_bytes - n;
      continue;
    }
    // Any other group ends the picture, even if its count was not used up, so 310 groups further
    // on are not swallowed.
    proxy_bytes = 0;
    if (t.code == 102) {
      const std::string_view v = trim_white_space(t.value);
      // Inside a group the next 102 closes it, whatever its text; outside, only a text with an
      // opening brace starts one.
      in_group = !in_group && !v.empty() && v.front() == '{';
      continue;
    }
    // The handle was written above, and 67 is set from the space the entity is in now.
    if (in_group || t.code == 5 || t.code == 67) continue;
    // The first 330 outside application groups is the old owner, replaced by the one written
    // above. Later ones are data of the type and stay.
    if (t.code == 330 && first_330) {
      first_330 = false;
      continue;
    }
    if (t.code == 8) {
      had_8 = true;
      out.push_back(text(8, layer));
      continue;
    }
    out.push_back(tag(t));
    if (paper && !added_67 && t.code == 100 && trim_white_space(t.value) == "AcDbEntity") {
      out.push_back(make(67, dxf::Value::make_int(1)));
      added_67 = true;
    }
  }
  std::vector<dxf::Tag> front;
  if (paper && !added_67) front.push_back(make(67, dxf::Value::make_int(1)));
  if (!had_8) front.push_back(text(8, layer));
  // The first three groups are the type, the handle and the owner. Anything that found no place
  // further on goes right behind them, 67 before the layer.
  out.insert(out.begin() + 3, front.begin(), front.end());
  return out;
}

}  // namespace

// The one test for whether an unknown entity can be written, shared by plan_unknown and
// hold_unknown so that both ways of writing agree. A null handle is refused because nothing could
// refer to the record.
bool placed(const doc::Entity& e) {
  const auto* u = e.kind.get_if<doc::Unknown>();
  return u && !never_placed(u->dxf_type) && e.handle.value != 0;
}

// Decides in front of which written record each unknown entity goes, so that it keeps its place in
// the drawing order. Keys of `before` are start positions in `tags`; finish() inserts the batches
// when its rebuild reaches those records.
UnknownPlan plan_unknown(std::span<const Written> recs, std::span<const dxf::Tag> tags,
                         const std::map<Identity, std::string>& new_ids, const doc::Drawing& d,
                         bool spaces_streamed) {
  UnknownPlan plan;
  std::unordered_map<std::string, std::size_t> written;  // entity handle -> record start
  std::optional<std::size_t> endsec;
  for (const Written& w : recs) {
    if (w.section == "ENTITIES" && w.type == "ENDSEC" && !endsec) endsec = w.start;
    if ((w.section != "BLOCKS" && w.section != "ENTITIES") || w.type == "BLOCK" || w.type == "ENDBLK") continue;
    if (w.type == "SECTION" || w.type == "ENDSEC") continue;
    // If two records have the same handle, the first one is the anchor.
    if (auto h = head(body(tags, w)).handle) written.try_emplace(std::move(*h), w.start);
  }
  const auto owner_of = [&](std::string_view name) -> std::optional<std::string> {
    const auto it = new_ids.find(Identity("BLOCK_RECORD", upper_trim(name)));
    if (it == new_ids.end()) return std::nullopt;
    return it->second;
  };
  // Each block name's first BLOCK record and the ENDBLK after it, found in
  // one pass.
  std::unordered_map<std::string, std::size_t> block_end;
  {
    std::vector<std::string> open;  // names waiting for their ENDBLK
    for (const Written& w : recs) {
      if (w.section != "BLOCKS") continue;
      if (w.type == "BLOCK") {
        std::string name = first_name(body(tags, w));
        // A name that already has its end is not opened again, so a later block of the same name
        // does not move it.
        if (!block_end.contains(name)) open.push_back(std::move(name));
      } else if (w.type == "ENDBLK") {
        for (std::string& name : open) block_end.try_emplace(std::move(name), w.start);
        open.clear();
      }
    }
  }
  const auto end_of = [&](std::string_view name) -> std::optional<std::size_t> {
    const auto it = block_end.find(upper_trim(name));
    if (it == block_end.end()) return std::nullopt;
    return it->second;
  };
  const auto written_start = [&](const doc::Entity& e) -> std::optional<std::size_t> {
    const auto it = written.find(e.handle.hex());
    if (it == written.end()) return std::nullopt;
    return it->second;
  };

  // One space or block to be filled. `position` is where unknown entities go when no written
  // entity follows them, and `section` is the name record() gets to know that it deals with an
  // entity.
  struct Placement {
    std::optional<std::size_t> position;
    std::optional<std::string> owner;
    const doc::EntityStore* store;
    bool paper;
    std::string section;
  };
  std::vector<const doc::Layout*> layouts;
  for (const doc::Layout& l : *d.layouts) layouts.push_back(&l);
  // The layout with the lowest tab order is the one treated as lying in ENTITIES; the others are
  // looked up among the blocks. Layouts with equal tab order keep their order in the list.
  std::stable_sort(layouts.begin(), layouts.end(),
                   [](const doc::Layout* a, const doc::Layout* b) { return a->tab_order < b->tab_order; });
  std::vector<Placement> places;
  {
    std::optional<std::size_t> pos;
    if (!layouts.empty()) {
      // Model space and the first layout share the ENTITIES section. Model-space entities without
      // a follower therefore go in front of the layout's first written entity, or before ENDSEC if
      // there is none.
      for (const doc::EntityRef& e : layouts.front()->entities.iter()) {
        if ((pos = written_start(*e))) break;
      }
    }
    if (!pos) pos = endsec;
    // When the two spaces are streamed, their unknown entities travel as held records; planning
    // them here as well would write them twice.
    if (!spaces_streamed) places.push_back({pos, owner_of("*Model_Space"), &*d.model, false, "ENTITIES"});
  }
  if (!layouts.empty() && !spaces_streamed) {
    places.push_back({endsec, owner_of("*Paper_Space"), &layouts.front()->entities, true, "ENTITIES"});
  }
  for (std::size_t k = 1; k < layouts.size(); ++k) {
    // Numbering starts at 0 for the second layout: k = 1 gives *Paper_Space0.
    const std::string name = "*Paper_Space" + std::to_string(k - 1);
    places.push_back({end_of(name), owner_of(name), &layouts[k]->entities, true, "BLOCKS"});
  }
  for (const auto& [key, b] : *d.blocks) {
    const std::string& name = b->name.empty() ? key : b->name;
    places.push_back({end_of(name), owner_of(name), &b->entities, false, "BLOCKS"});
  }

  for (const Placement& pl : places) {
    // Without a place or an owner in the output, the unknown entities here are not planned. They
    // stay out of plan.placed too, so nothing treats them as written.
    if (!pl.position || !pl.owner) continue;
    Batch pending;
    // Unknown entities wait until the next entity that was written and then go in front of its
    // record. For A, U1, U2, B both land before B; if B was not written they wait further, in the
    // end for the position of the space.
    for (const doc::EntityRef& e : pl.store->iter()) {
      if (const auto* u = e->kind.get_if<doc::Unknown>()) {
        if (!placed(*e)) continue;
        pending.emplace_back(pl.section, unknown_groups(*e, *u, *pl.owner, pl.paper));
        plan.placed.push_back(e->handle);
        continue;
      }
      const auto at = written_start(*e);
      if (!at || pending.empty()) continue;
      Batch& b = plan.before[*at];
      for (auto& item : pending) b.push_back(std::move(item));
      pending.clear();
    }
    if (pending.empty()) continue;
    // Several spaces can end at the same record, such as model space and an empty first layout at
    // ENDSEC. Batches are appended in the order of `places`, so model space comes first.
    Batch& b = plan.before[*pl.position];
    for (auto& item : pending) b.push_back(std::move(item));
  }
  return plan;
}

// ---------------------------------------------------------------- APPIDs

void add_appids(std::vector<dxf::Tag>& tags, Streamed* streamed) {
  // The key is the upper-cased name, so two spellings make one record, and the map's order makes
  // the order of the added records the same on each save.
  std::map<std::string, std::string> apps;  // key -> name
  // In file order, so that the last spelling of a name wins wherever it is.
  const std::size_t cut = streamed ? std::min(streamed->cut, tags.size()) : tags.size();
  const auto take = [&apps](std::span<const dxf::Tag> part) {
    for (const dxf::Tag& t : part) {
      if (t.code != 1001) continue;
      const std::string name(trim_white_space(t.str()));
      apps.insert_or_assign(ascii_uppercase(name), name);
    }
  };
  take(std::span<const dxf::Tag>(tags).first(cut));
  if (streamed) {
    for (const auto& [key, name] : streamed->apps) apps.insert_or_assign(key, name);
  }
  take(std::span<const dxf::Tag>(tags).subspan(cut));
  if (apps.empty()) return;
  const std::vector<Written> recs = written_records(tags);
  std::optional<std::size_t> table;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (recs[i].section == "TABLES" && recs[i].type == "TABLE" && first_name(body(tags, recs[i])) == "APPID") {
      table = i;
      break;
    }
  }
  if (!table) return;
  std::optional<std::size_t> endtab;
  std::unordered_set<std::string> existing;
  for (std::size_t i = *table + 1; i < recs.size(); ++i) {
    if (recs[i].type == "ENDTAB") {
      endtab = i;
      break;
    }
    if (recs[i].type == "APPID") existing.insert(first_name(body(tags, recs[i])));
  }
  // Without a complete table there is no sure place to insert, so the list is left as it is.
  if (!endtab) return;
  const std::string owner = head(body(tags, recs[*table])).handle.value_or("0");
  // Streamed records are not in the list, so their highest handle has to be counted separately or
  // a new record could get one already in use.
  const std::uint64_t top = std::max(max_handle(tags), streamed ? streamed->max_handle : 0);
  std::uint64_t next = std::max(seed(tags), add_sat(top, 1));
  std::vector<dxf::Tag> added;
  std::int64_t count = 0;
  for (const auto& [key, name] : apps) {
    if (existing.contains(key)) continue;
    added.push_back(text(0, "APPID"));
    // Handles used here can lie at or above $HANDSEED; finish() raises the seed after this call.
    added.push_back(text(5, doc::Handle(next).hex()));
    next = add_sat(next, 1);
    added.push_back(text(330, owner));
    added.push_back(text(100, "AcDbSymbolTableRecord"));
    added.push_back(text(100, "AcDbRegAppTableRecord"));
    added.push_back(text(2, name));
    added.push_back(make(70, dxf::Value::make_int(0)));
    ++count;
  }
  if (count == 0) return;
  const Written& t = recs[*table];
  // The first 70 group of the TABLE record holds its entry count: 2 with three records added
  // becomes 5. Changing it in place moves no positions, so `recs` is still valid for the insertion
  // below.
  for (std::size_t i = t.start + 1; i < t.end; ++i) {
    if (tags[i].code != 70) continue;
    const std::int64_t v = tags[i].value.as_i64();
    const std::int64_t sum = v > std::numeric_limits<std::int64_t>::max() - count ? std::numeric_limits<std::int64_t>::max() : v + count;
    tags[i].value = dxf::Value::make_int(sum);
    break;
  }
  const std::size_t at = recs[*endtab].start;
  tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  // An insertion at or before the cut pushes it back. Each new record has seven groups, so two of
  // them at 200 move a cut of 500 to 514.
  if (streamed && at <= streamed->cut) streamed->cut += added.size();
}

// ---------------------------------------------------------------- streamed records

namespace {

// Whether a 102 group opens an application group; numbers never do.
bool opens_group(const dxf::Tag& t) {
  const auto text = t.value.text_if();
  const std::string_view v = text ? trim_white_space(*text) : std::string_view();
  return !v.empty() && v.front() == '{';
}

// The record's own handle as head() finds it (the first 5 or 105 outside
// application groups, before the extended data), by value.
std::optional<std::uint64_t> own_handle(std::span<const dxf::Tag> groups) {
  // The first matching group decides. If its value does not read as a handle the result is empty,
  // and no later group is tried.
  bool in_group = false;
  for (const dxf::Tag& t : groups) {
    if (t.code > 999) break;
    if (t.code == 102) {
      in_group = opens_group(t);
      continue;
    }
    if (!in_group && (t.code == 5 || t.code == 105)) return handle_value(t.value);
  }
  return std::nullopt;
}

bool names_handles(std::span<const doc::RawTag> tags) {
  return std::any_of(tags.begin(), tags.end(), [](const doc::RawTag& t) { return is_handle_code(t.code); });
}

}  // namespace

// Each record's own handle as own_handle finds it, the highest of every
// handle group and the applications, in one pass over the groups: every
// streamed group passes here, and each handle is read once.
void Streamed::note(std::span<const dxf::Tag> records) {
  // The state lives for one call, so `records` has to hold whole records, each beginning with its
  // code-0 group. A record split between two calls would lose its own handle or its application
  // groups.
  bool seeking = false;  // the current record's own handle not yet met
  bool in_group = false;
  for (const dxf::Tag& t : records) {
    if (t.code == 0) {
      seeking = true;
      in_group = false;
    } else if (t.code == 5 || t.code == 105) {
      const auto h = handle_value(t.value);
      // Every 5 or 105 raises the maximum, even inside an application group, since new handles
      // must stay above them all. Only the record's own one enters `handles`.
      if (h) max_handle = std::max(max_handle, *h);
      if (seeking && !in_group) {
        if (h) handles.push_back(*h);
        seeking = false;
      }
    } else if (t.code > 999) {
      // The own handle stands before the extended data, so the search for it ends here.
      seeking = false;
      if (t.code == 1001) {
        const std::string name(trim_white_space(t.str()));
        apps.insert_or_assign(ascii_uppercase(name), name);
      }
    } else if (t.code == 102 && seeking) {
      in_group = opens_group(t);
    }
  }
}

namespace {

// True if weaving this data in would need a translated handle, which is not possible until
// finish() has assigned the new ones.
bool names_handles(const doc::ForeignExtra& x) {
  return x.xdict || !x.reactors.empty() || names_handles(x.xdata) || names_handles(x.groups);
}

// Raises the highest handle and notes the applications of a held record as
// written.
void note_written(Streamed& streamed, std::span<const dxf::Tag> record, bool apps) {
  // Pass false for `apps` when weave_entity has already noted the record's applications. The
  // record's handle is not added to `handles`, as that happened when it was held.
  for (const dxf::Tag& t : record) {
    if (t.code == 5 || t.code == 105) {
      if (const auto h = handle_value(t.value)) streamed.max_handle = std::max(streamed.max_handle, *h);
    } else if (t.code == 1001 && apps) {
      const std::string name(trim_white_space(t.str()));
      streamed.apps.insert_or_assign(ascii_uppercase(name), name);
    }
  }
}

}  // namespace

// Plain leaves `out` untouched, so the record is still the caller's to write. Woven means the
// complete record is in `out`. Held means a copy waits in `streamed` until finish(), again with
// nothing in `out`. Only the held case notes the record in `streamed` here.
Weave weave_entity(const doc::Foreign& store, std::span<const dxf::Tag> rec, std::vector<dxf::Tag>& out,
                   Streamed& streamed) {
  if (rec.empty() || rec.front().code != 0 || store.entity_extras.empty()) return Weave::Plain;
  const std::span<const dxf::Tag> groups = rec.subspan(1);
  const auto h = own_handle(groups);
  if (!h || *h == 0 || *h > kMaxHandle) return Weave::Plain;
  const auto it = store.entity_extras.find(doc::Handle(*h));
  if (it == store.entity_extras.end()) return Weave::Plain;
  const doc::ForeignExtra& x = it->second;
  if (names_handles(x)) {
    // As the whole list would see it before the write-back: the record's
    // own groups; the kept applications follow in file order.
    streamed.note(rec);
    std::unordered_set<std::string> own;
    for (const dxf::Tag& t : groups) {
      if (t.code == 1001) own.insert(upper_trim(t.str()));
    }
    for (const doc::RawTag& t : x.xdata) {
      // record() leaves out kept data of applications the record already has, so only the others
      // count as used.
      if (t.code != 1001 || own.contains(upper_trim(t.value))) continue;
      const std::string name(trim_white_space(t.value));
      streamed.apps.insert_or_assign(ascii_uppercase(name), name);
    }
    streamed.held.push_back(Streamed::Held{std::vector<dxf::Tag>(rec.begin(), rec.end()), false, {}});
    return Weave::Held;
  }
  // Kept data that names no handle: the map has nothing to translate.
  Map map;
  map.store = &store;
  out.push_back(rec.front());
  // record() reads just the section and type of this, so the positions can be 0. ENTITIES makes it
  // treat the record as an entity.
  const Written w{"ENTITIES", rec.front().str(), 0, 0};
  record(map, w, groups, &x, false, false, out);
  return Weave::Woven;
}

// False means nothing was held and no handle was counted. True means the entity will be written by
// finish(), so the caller must not write it itself.
bool hold_unknown(const doc::Entity& e, const std::string& owner, bool paper, Streamed& streamed) {
  const auto* u = e.kind.get_if<doc::Unknown>();
  if (!u || !placed(e)) return false;
  // Its handle counts among the written ones at once; the rest of what it
  // holds is noted once it is written, as the whole list first saw it.
  streamed.handles.push_back(e.handle.value);
  streamed.held.push_back(Streamed::Held{unknown_groups(e, *u, owner, paper), true, {}});
  return true;
}

// ---------------------------------------------------------------- finish

void finish(std::vector<dxf::Tag>& tags, const doc::Drawing& d, Streamed* streamed) {
  const doc::Foreign& store = *d.foreign;
  const std::vector<doc::Handle> unknowns = unknown_handles(d);
  // With nothing to bring back, the list and the streamed state stay exactly as they are.
  if (store.empty() && unknowns.empty()) return;

  // 2. The output as records, its identities and its named object dictionary.
  const std::vector<Written> recs = written_records(tags);
  std::vector<Rec> tables, blocks, objects;
  // Handles of the records written, by value: a handle text that does not
  // parse can name no entity.
  std::vector<std::uint64_t> present_handles;
  if (streamed) present_handles = streamed->handles;
  std::optional<std::size_t> nod;  // index into recs
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const Written& w = recs[i];
    const std::span<const dxf::Tag> b = body(tags, w);
    if (auto h = head(b).handle) {
      if (const auto v = doc::Handle::parse_hex(*h)) present_handles.push_back(v->value);
    }
    if (w.type == "SECTION" || w.type == "ENDSEC") continue;
    Rec r{w.type, w.start, b};
    if (w.section == "TABLES") tables.push_back(r);
    if (w.section == "BLOCKS") blocks.push_back(r);
    if (w.section == "OBJECTS") {
      // The named object dictionary is the first record of OBJECTS. If that is no dictionary,
      // `nod` stays empty and kept objects that hung directly below the old one are not written.
      if (objects.empty() && is_dictionary(w.type)) nod = i;
      objects.push_back(r);
    }
  }
  Map map;
  map.store = &store;
  // Two records of one kind and name: the lower handle is taken, whatever
  // order the map gives them in.
  for (auto& [h, id] : identities(tables, blocks, objects)) {
    auto [it, fresh] = map.new_ids.try_emplace(id, h);
    if (fresh) continue;
    const auto a = doc::Handle::parse_hex(h);
    const auto b = doc::Handle::parse_hex(it->second);
    if (a && (!b || a->value < b->value)) it->second = h;
  }
  std::unordered_set<std::string> root_names;
  if (nod) {
    for (const auto& [name, h] : entries(body(tags, recs[*nod]))) root_names.insert(upper_trim(name));
  }

  // 3. Unknown entities.
  UnknownPlan plan = plan_unknown(recs, tags, map.new_ids, d, /*spaces_streamed=*/streamed != nullptr);
  // Planned entities will be in the output, so references to them are valid even though `recs`
  // does not contain them.
  for (const doc::Handle h : plan.placed) present_handles.push_back(h.value);
  map.set_written(std::move(present_handles));
  map.drawing = &d;
  // Needed before the first Map::get: a kept handle missing here would be taken for an entity or a
  // named record.
  for (const doc::ForeignObject& o : store.objects) map.kept.insert(o.handle.hex());

  // 4. Extension dictionaries that come back with their records.
  std::unordered_set<std::string> attached;
  {
    std::string block;
    for (const Written& w : recs) {
      const std::span<const dxf::Tag> b = body(tags, w);
      if (w.type == "BLOCK") block = first_name(b);
      const doc::ForeignExtra* x = extra_for(store, w, b, block);
      // Same condition as in record(): if the record already has an extension dictionary, the kept
      // one is not attached and so does not bring its objects back.
      if (x && x->xdict && !head(b).xdict) attached.insert(x->xdict->hex());
    }
    for (const doc::Handle h : plan.placed) {
      const auto it = store.entity_extras.find(h);
      if (it != store.entity_extras.end() && it->second.xdict) attached.insert(it->second.xdict->hex());
    }
    if (streamed) {
      for (const Streamed::Held& held : streamed->held) {
        // The view skips the code-0 group, as body() does for records in the list.
        const Head hd = head(std::span<const dxf::Tag>(held.groups).subspan(1));
        const doc::ForeignExtra* x = hd.handle ? entity_extra(store, *hd.handle) : nullptr;
        if (x && x->xdict && !hd.xdict) attached.insert(x->xdict->hex());
      }
    }
  }

  // 5. Which kept objects are written.
  std::unordered_map<std::string, std::size_t> by_handle;
  std::vector<std::optional<std::string>> owners;
  owners.reserve(store.objects.size());
  for (std::size_t i = 0; i < store.objects.size(); ++i) {
    // `owners` runs parallel to store.objects. If a handle occurs twice, lookups lead to the first
    // object.
    by_handle.try_emplace(store.objects[i].handle.hex(), i);
    owners.push_back(head(std::span<const doc::RawTag>(store.objects[i].tags)).owner);
  }
  std::unordered_map<std::string, std::string> root_name_of;  // last entry naming each object
  for (const auto& [name, h] : store.root_entries) root_name_of.insert_or_assign(h.hex(), name);
  const std::unordered_set<doc::Handle> unknown_set(unknowns.begin(), unknowns.end());
  // -1 is undecided, 0 left out, 1 written.
  std::vector<std::int8_t> decided(store.objects.size(), -1);
  // Kept objects whose layout the version written does not share are left
  // out, with what they own, and the save's log says so: written as they
  // are they would be invalid there, and nothing translates them.
  // The layout is that of the file they were read from, never that of the
  // version the drawing was last saved in: a save in between changes neither
  // the records nor their groups.
  const std::optional<dxf::Version> target = written_version(tags);
  const std::optional<dxf::Version> source = dxf::version::for_acadver(store.acadver);
  if (target && source && *target != *source) {
    std::map<std::string, std::size_t> left_out;
    for (std::size_t i = 0; i < store.objects.size(); ++i) {
      const std::string_view type = store.objects[i].dxf_type;
      const std::optional<int> from = kept_layout(type, *source);
      // A VISUALSTYLE read from a 2010 file has layout 1 and a 2013 file needs 2, so it is left
      // out. Types without a listed layout are not affected.
      if (!from || from == kept_layout(type, *target)) continue;
      // Deciding before the walks is what takes the owned objects along: a walk that reaches this
      // one stops with "not written" for its whole path.
      decided[i] = 0;
      ++left_out[ascii_uppercase(trim_white_space(type))];
    }
    for (const auto& [type, n] : left_out) {
      log_warn("kavrel::io", "{} {} record(s) of the {} file left out of the {} save: their layout differs there", n,
               type, dxf::version::year(*source), dxf::version::year(*target));
    }
  }
  std::vector<std::size_t> walk;
  // Follows owners upward until something settles the question, then gives the answer to the whole
  // path. If C belongs to B, B to A, and A returns to the root dictionary, one walk marks all
  // three as written and later walks stop at them at once.
  for (std::size_t start = 0; start < store.objects.size(); ++start) {
    walk.clear();
    std::size_t cur = start;
    bool answer = false;
    for (;;) {
      if (decided[cur] >= 0) {
        answer = decided[cur] == 1;
        break;
      }
      // Objects that own each other in a circle hang below nothing written, so they are left out.
      if (std::find(walk.begin(), walk.end(), cur) != walk.end() || walk.size() >= kMaxWalk) break;
      walk.push_back(cur);
      const std::optional<std::string>& owner = owners[cur];
      if (!owner) break;
      if (const auto it = by_handle.find(*owner); it != by_handle.end()) {
        cur = it->second;
        continue;
      }
      const auto ov = in_range(*owner);
      const auto ref = ov ? store.named_refs.find(*ov) : store.named_refs.end();
      const std::string self = store.objects[cur].handle.hex();
      // Directly below the old root dictionary: the object comes back if the output has such a
      // dictionary, the object had a name there and the writer has not used that name itself.
      if (ref != store.named_refs.end() && ref->second == Identity("NOD", "")) {
        const auto name = root_name_of.find(self);
        answer = nod && name != root_name_of.end() && !root_names.contains(upper_trim(name->second));
        break;
      }
      if (attached.contains(self)) {
        answer = true;
        break;
      }
      // The last way in is an owner that is an unknown entity, provided that entity is really
      // written this time.
      answer = ov && unknown_set.contains(*ov) && map.is_written(ov->value);
      break;
    }
    for (const std::size_t w : walk) decided[w] = answer ? 1 : 0;
  }

  // 6. New handles for the written objects.
  const std::uint64_t streamed_top = streamed ? streamed->max_handle : 0;
  // With a seed of 50 and a highest handle of 60, both hex, numbering starts at 61. Streamed
  // handles count too, because they are not in the list.
  std::uint64_t next = std::max(seed(tags), add_sat(std::max(max_handle(tags), streamed_top), 1));
  for (std::size_t i = 0; i < store.objects.size(); ++i) {
    if (decided[i] != 1) continue;
    // From here on Map::get can resolve kept objects; record() and object() are called below for
    // that reason.
    map.remap.emplace(store.objects[i].handle.hex(), doc::Handle(next).hex());
    next = add_sat(next, 1);
  }

  // The held records, now that every handle they name is known.
  if (streamed) {
    for (Streamed::Held& held : streamed->held) {
      held.out.clear();
      held.out.reserve(held.groups.size() + 8);
      held.out.push_back(held.groups.front());
      const std::span<const dxf::Tag> rest = std::span<const dxf::Tag>(held.groups).subspan(1);
      const Written w{"ENTITIES", held.groups.front().str(), 0, 0};
      const doc::ForeignExtra* x = nullptr;
      if (auto h = head(rest).handle) x = entity_extra(store, *h);
      record(map, w, rest, x, held.unknown, false, held.out);
      // Known entities had their applications noted by weave_entity in file order. Unknown ones
      // were held without that, so theirs are taken now.
      note_written(*streamed, held.out, /*apps=*/held.unknown);
    }
  }

  // 7. The list rebuilt.
  std::size_t extra_groups = 0;
  for (const doc::ForeignObject& o : store.objects) extra_groups += o.tags.size() + 1;
  std::vector<dxf::Tag> out;
  out.reserve(tags.size() + extra_groups);
  // A kept class counts the records of its type this save writes, and is
  // left out when it writes none: a reader takes the count as given, and a
  // class with nothing of its type is not kept when the save is read back.
  std::unordered_map<std::string, std::uint64_t> instances;
  for (const Written& w : recs) {
    if (w.type != "CLASS") ++instances[upper_trim(w.type)];
  }
  for (std::size_t k = 0; k < store.objects.size(); ++k) {
    if (decided[k] == 1) ++instances[upper_trim(store.objects[k].dxf_type)];
  }
  for (const auto& [start, batch] : plan.before) {
    for (const auto& [section, groups] : batch) ++instances[upper_trim(groups.front().str())];
  }
  if (streamed) {
    for (const Streamed::Held& held : streamed->held) ++instances[upper_trim(held.groups.front().str())];
  }
  std::unordered_set<std::string> written_classes;
  // Classes the writer defines itself take precedence over kept ones of the same name.
  for (const Written& w : recs) {
    if (w.type != "CLASS") continue;
    for (const dxf::Tag& t : body(tags, w)) {
      if (t.code == 1) {
        written_classes.insert(upper_trim(t.str()));
        break;
      }
    }
  }
  std::string block;
  std::optional<std::size_t> new_cut;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const Written& w = recs[i];
    const std::span<const dxf::Tag> b = body(tags, w);
    // The streamed records stand right before the record they were cut in
    // front of.
    if (streamed && !new_cut && w.start >= streamed->cut) new_cut = out.size();
    if (w.type == "BLOCK") block = first_name(b);
    if (w.type == "ENDSEC" && w.section == "CLASSES") {
      for (const std::vector<doc::RawTag>& c : store.classes) {
        std::string name;
        for (const doc::RawTag& t : c) {
          if (t.code >= 1000) break;
          if (t.code == 1) {
            name = upper_trim(t.value);
            break;
          }
        }
        if (written_classes.contains(name)) continue;
        const auto n = instances.find(name);
        if (n == instances.end() || n->second == 0) continue;
        out.push_back(text(0, "CLASS"));
        bool counted = false;
        for (const doc::RawTag& t : c) {
          // Only the first 91 is the instance count; the other groups are copied. A class kept
          // without that group gets none.
          if (t.code == 91 && !counted) {
            counted = true;
            out.push_back(make(91, dxf::Value::make_int(static_cast<std::int64_t>(n->second))));
            continue;
          }
          out.push_back(tag(t));
        }
      }
    }
    // Kept objects go right before the end of their section, after everything the writer put
    // there, so its root dictionary stays first.
    if (w.type == "ENDSEC" && w.section == "OBJECTS") {
      for (std::size_t k = 0; k < store.objects.size(); ++k) {
        if (decided[k] == 1) object(map, store.objects[k], out);
      }
    }
    // The batch must precede the record it was planned for, so this comes before the record's own
    // code-0 group is copied.
    if (const auto it = plan.before.find(w.start); it != plan.before.end()) {
      for (const auto& [section, groups] : it->second) {
        out.push_back(groups.front());
        const std::span<const dxf::Tag> rest = std::span<const dxf::Tag>(groups).subspan(1);
        const Written uw{section, groups.front().str(), 0, 0};
        const doc::ForeignExtra* x = nullptr;
        if (auto h = head(rest).handle) x = entity_extra(store, *h);
        record(map, uw, rest, x, true, false, out);
      }
    }
    out.push_back(tags[w.start]);
    const bool is_root = nod && *nod == i;
    // `block` was updated above if this is a BLOCK record, as extra_for needs.
    const doc::ForeignExtra* x = extra_for(store, w, b, block);
    if (w.type == "SECTION" && !b.empty() && b[0].code == 2 && b[0].value.str_equals("HEADER")) {
      header_section(map, b, out);
    } else if (x || is_root) {
      record(map, w, b, x, false, is_root, out);
    } else {
      out.insert(out.end(), b.begin(), b.end());
    }
  }
  // If no record starts at or after the old cut, the streamed records belong at the end.
  if (streamed) streamed->cut = new_cut.value_or(out.size());
  // Groups before the first record (none in the writer's output) stay first.
  if (!recs.empty() && recs.front().start > 0) {
    out.insert(out.begin(), tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(recs.front().start));
    if (streamed) streamed->cut += recs.front().start;
  }

  // 8. APPIDs. 9. $HANDSEED above every handle.
  add_appids(out, streamed);
  const std::uint64_t top = add_sat(std::max(max_handle(out), streamed ? streamed->max_handle : 0), 1);
  if (const auto si = seed_index(out)) {
    const auto h = doc::Handle::parse_hex(out[*si].str());
    // The seed is only ever raised: one that is already high enough stays, and an unreadable one
    // is replaced.
    if (!h || h->value < top) out[*si] = text(5, doc::Handle(top).hex());
  }
  // `recs` and the views into the old list are invalid after this.
  tags = std::move(out);

  // 10. Solid-modeler data in the form of the version written.
  std::vector<std::vector<dxf::Tag>*> held_out;
  if (streamed) {
    // These point into streamed->held, which must not grow or shrink until the call below is done.
    for (Streamed::Held& held : streamed->held) held_out.push_back(&held.out);
  }
  acis_dxf::write_for_version(tags, held_out, streamed ? &streamed->cut : nullptr);
}

}  // namespace kavrel::io::dxf_raw
