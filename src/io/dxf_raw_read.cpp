// Keeping what the model does not understand: which objects hang below
// something foreign, what extra data records carry, and by which names the
// kept data's handle references can be found again.
#include <algorithm>
#include <array>
#include <iterator>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "io/acis_records.hpp"
#include "io/dxf_raw.hpp"

namespace kavrel::io::dxf_raw {

namespace {

constexpr std::size_t kMaxObjects = 1000000;
constexpr std::size_t kMaxClasses = 1000000;
constexpr std::size_t kMaxXdataGroups = 16384;
constexpr std::size_t kMaxOwnerWalk = 64;

std::string upper_trimmed(std::string_view s) { return ascii_uppercase(trim_white_space(s)); }

std::int32_t code_of(const dxf::Tag& t) { return t.code; }
std::int32_t code_of(const doc::RawTag& t) { return t.code; }
std::string text_of(const dxf::Tag& t) { return t.str(); }
const std::string& text_of(const doc::RawTag& t) { return t.value; }

template <class T>
Head head_of(std::span<const T> tags) {
  Head h;
  std::optional<std::string> group;
  bool xdict_taken = false;
  for (const T& t : tags) {
    const std::int32_t c = code_of(t);
    if (c > 999) break;
    if (c == 102) {
      const std::string v(trim_white_space(text_of(t)));
      if (!v.empty() && v.front() == '{') {
        group = v.substr(1);
        if (*group == "ACAD_REACTORS") h.has_reactors = true;
      } else {
        group.reset();
      }
      continue;
    }
    if (!group) {
      if ((c == 5 || c == 105) && !h.handle) h.handle = norm(text_of(t));
      if (c == 330 && !h.owner) h.owner = norm(text_of(t));
    } else if (*group == "ACAD_REACTORS") {
      h.reactors.push_back(norm(text_of(t)));
    } else if (*group == "ACAD_XDICTIONARY" && !xdict_taken) {
      xdict_taken = true;
      h.xdict = norm(text_of(t));
    }
  }
  return h;
}

bool names_handle(std::int32_t c) {
  return (c >= 320 && c <= 369) || (c >= 390 && c <= 399) || c == 480 || c == 481 || c == 1005;
}

bool is_dictionary_type(std::string_view type) { return type == "DICTIONARY" || type == "ACDBDICTIONARYWDFLT"; }

// Entries of an extension dictionary the model handles itself.
bool model_entry(std::string_view name) {
  const std::string n = upper_trimmed(name);
  // A layer's per-viewport colours are read into the viewports and written
  // from them.
  return n == "ACAD_DIMASSOC" || n == "ACAD_SORTENTS" || n == "ACDBCONTEXTDATAMANAGER" ||
         n == "ADSK_XREC_LAYER_COLOR_OVR";
}

// Named-object-dictionary entries the writer writes itself.
bool writer_root_entry(std::string_view name) {
  // The multiline styles and the scale list are read into the model and
  // written from it on every save: a kept copy would never be written back,
  // yet would turn every save of a file just read onto the slow path.
  static constexpr std::array<std::string_view, 9> kOwn = {
      "ACAD_GROUP",        "ACAD_LAYOUT",     "ACAD_TABLESTYLE", "ACAD_IMAGE_DICT",   "ACAD_IMAGE_VARS",
      "ACAD_MLEADERSTYLE", "ACAD_MLINESTYLE", "ACAD_SCALELIST",  "ACAD_PLOTSTYLENAME"};
  const std::string n = upper_trimmed(name);
  return std::find(kOwn.begin(), kOwn.end(), n) != kOwn.end() || n.starts_with("KAVREL");
}

// The first code-2 value before the extended data, trimmed and upper-cased.
std::string first_name_of(std::span<const dxf::Tag> tags) {
  for (const dxf::Tag& t : tags) {
    if (t.code >= 1000) break;
    if (t.code == 2) return upper_trimmed(t.str());
  }
  return {};
}

std::span<const dxf::Tag> section_named(std::span<const dxf::Section> sections, std::string_view name) {
  for (const dxf::Section& s : sections) {
    if (s.name == name) return s.tags;
  }
  return {};
}

// Application blocks of extended data the model handles itself or that are
// malformed are left out; the record's budget bounds what is taken.
void take_xdata(std::string_view type, std::span<const dxf::Tag> groups, std::vector<doc::RawTag>& out) {
  std::size_t i = 0;
  while (i < groups.size() && groups[i].code != 1001) ++i;
  while (i < groups.size()) {
    std::size_t j = i + 1;
    while (j < groups.size() && groups[j].code != 1001) ++j;
    const std::string name = upper_trimmed(groups[i].str());
    // ACAD data of MTEXT is its columns, which the model keeps (and which
    // would name the linked column records the reader took in).
    bool ok = !name.empty() && name != "KAVREL" && name != "ACADANNOTATIVE" && name != "ACCMTRANSPARENCY" &&
              name != "ACAECLAYERSTANDARD" &&
              !(name == "ACAD" && (type == "DIMSTYLE" || type == "DIMENSION" || type == "MTEXT"));
    std::size_t depth = 0;
    for (std::size_t k = i + 1; ok && k < j; ++k) {
      if (groups[k].code < 1000) {
        ok = false;
      } else if (groups[k].code == 1002) {
        const std::string b(trim_white_space(groups[k].str()));
        if (b == "{") {
          ++depth;
        } else if (b == "}") {
          if (depth == 0) ok = false;
          else --depth;
        }
      }
    }
    ok = ok && depth == 0 && out.size() + (j - i) <= kMaxXdataGroups;
    if (ok) {
      for (std::size_t k = i; k < j; ++k) out.push_back(raw(groups[k]));
    }
    i = j;
  }
}

// The drawing's entity handles and which of them are of unknown kind, by
// value: a handle text names the entity whose handle it parses to (the
// normalized text of a handle is that handle's own hexadecimal form).
class EntityKinds {
 public:
  void reserve(std::size_t n) { entries_.reserve(entries_.size() + n); }
  void add(doc::Handle h, bool unknown) {
    if (h.value == 0) {
      if (!zero_) zero_ = unknown;
      return;
    }
    if (!entries_.empty() && entries_.back().first > h.value) {
      sorted_ = false;
      runs_.push_back(entries_.size());
    }
    entries_.emplace_back(h.value, unknown);
  }
  // Called once all are added. Entities come in file order, whose handles
  // mostly rise: most files need no sort at all, and most others are a few
  // rising runs (a large model space, then the blocks), merged in turn.
  void seal() {
    if (sorted_) return;
    // Stable, so the first entity of a handle stays first and decides.
    const auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
    constexpr std::size_t kMostRuns = 64;
    if (runs_.size() > kMostRuns) {
      std::stable_sort(entries_.begin(), entries_.end(), less);
    } else {
      for (std::size_t k = 0; k < runs_.size(); ++k) {
        const std::size_t end = k + 1 < runs_.size() ? runs_[k + 1] : entries_.size();
        const auto first = entries_.begin();
        std::inplace_merge(first, first + static_cast<std::ptrdiff_t>(runs_[k]),
                           first + static_cast<std::ptrdiff_t>(end), less);
      }
    }
    sorted_ = true;
    runs_.clear();
  }
  // Whether the entity the text names is of unknown kind; none when no
  // entity has that handle.
  std::optional<bool> find(std::string_view text) const {
    const auto h = doc::Handle::parse_hex(text);
    if (!h) return std::nullopt;
    if (h->value == 0) return zero_;
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), h->value,
                                     [](const auto& e, std::uint64_t v) { return e.first < v; });
    if (it == entries_.end() || it->first != h->value) return std::nullopt;
    return it->second;
  }
  bool contains(std::string_view text) const { return find(text).has_value(); }

 private:
  std::vector<std::pair<std::uint64_t, bool>> entries_;
  bool sorted_ = true;
  std::vector<std::size_t> runs_;  // where each rising run after the first begins
  std::optional<bool> zero_;
};

// True when a group of the code stands before the extended data.
bool has_code_before_xdata(std::span<const dxf::Tag> tags, std::int32_t code) {
  for (const dxf::Tag& t : tags) {
    if (t.code >= 1000) return false;
    if (t.code == code) return true;
  }
  return false;
}

// The records of `tags` whose groups pass `keep`, appended to `out`; the
// others cost no list entry.
template <class Keep>
void split_into(std::span<const dxf::Tag> tags, Keep&& keep, std::vector<Rec>& out) {
  std::size_t i = 0;
  while (i < tags.size() && tags[i].code != 0) ++i;
  while (i < tags.size()) {
    std::size_t j = i + 1;
    while (j < tags.size() && tags[j].code != 0) ++j;
    const std::span<const dxf::Tag> body = tags.subspan(i + 1, j - i - 1);
    if (keep(body)) out.push_back(Rec{tags[i].str(), i, body});
    i = j;
  }
}

}  // namespace

doc::RawTag raw(const dxf::Tag& t) { return doc::RawTag{t.code, t.str()}; }

bool may_hold_extra(std::span<const dxf::Tag> tags) {
  return std::ranges::any_of(tags, [](const dxf::Tag& t) { return may_hold_extra_code(t.code); });
}

std::vector<Rec> split(std::span<const dxf::Tag> tags) {
  std::vector<Rec> out;
  split_into(tags, [](std::span<const dxf::Tag>) { return true; }, out);
  return out;
}

Head head(std::span<const dxf::Tag> tags) { return head_of(tags); }
Head head(std::span<const doc::RawTag> tags) { return head_of(tags); }

std::vector<std::pair<std::string, std::string>> entries(std::span<const dxf::Tag> tags) {
  std::vector<std::pair<std::string, std::string>> out;
  std::optional<std::string> pending;
  for (const dxf::Tag& t : tags) {
    if (t.code >= 1000) break;
    if (t.code == 3) {
      pending = t.str();
    } else if ((t.code == 350 || t.code == 360) && pending) {
      out.emplace_back(std::move(*pending), norm(t.str()));
      pending.reset();
    }
  }
  return out;
}

std::string norm(std::string_view text) {
  if (const auto h = doc::Handle::parse_hex(text)) return h->hex();
  return upper_trimmed(text);
}

std::optional<doc::Handle> in_range(std::string_view text) {
  const auto h = doc::Handle::parse_hex(text);
  if (!h || h->value == 0 || h->value > kMaxHandle) return std::nullopt;
  return h;
}

std::unordered_map<std::string, Identity> identities(std::span<const Rec> tables, std::span<const Rec> blocks,
                                                     std::span<const Rec> objects) {
  std::unordered_map<std::string, Identity> ids;
  for (const Rec& r : tables) {
    const std::string name = first_name_of(r.tags);
    if (name.empty() && r.name != "TABLE") continue;
    if (auto h = head(r.tags).handle) ids.try_emplace(std::move(*h), r.name, name);
  }
  std::string block;
  for (const Rec& r : blocks) {
    if (r.name == "BLOCK") {
      block = first_name_of(r.tags);
      if (auto h = head(r.tags).handle) ids.try_emplace(std::move(*h), "BLOCK", block);
    } else if (r.name == "ENDBLK") {
      if (auto h = head(r.tags).handle) ids.try_emplace(std::move(*h), "ENDBLK", block);
    }
  }
  if (objects.empty() || !is_dictionary_type(objects.front().name)) return ids;
  std::unordered_map<std::string, std::size_t> first_by_handle;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (auto h = head(objects[i].tags).handle) first_by_handle.try_emplace(std::move(*h), i);
  }
  const Rec& nod = objects.front();
  if (auto h = head(nod.tags).handle) ids.try_emplace(std::move(*h), "NOD", "");
  for (const auto& [name, target] : entries(nod.tags)) {
    const std::string outer = upper_trimmed(name);
    ids.try_emplace(target, "NOD", outer);
    const auto it = first_by_handle.find(target);
    if (it == first_by_handle.end() || !is_dictionary_type(objects[it->second].name)) continue;
    for (const auto& [inner, inner_target] : entries(objects[it->second].tags)) {
      ids.try_emplace(inner_target, "NOD/" + outer, upper_trimmed(inner));
    }
  }
  return ids;
}

doc::ForeignExtra extra(std::string_view type, std::span<const dxf::Tag> groups, bool entity, bool unknown,
                        const std::unordered_set<std::string>& kept) {
  doc::ForeignExtra x;
  const Head h = head(groups);
  if (h.xdict && kept.contains(*h.xdict)) x.xdict = in_range(*h.xdict);
  for (const std::string& r : h.reactors) {
    if (!kept.contains(r)) continue;
    if (const auto v = in_range(r)) x.reactors.push_back(*v);
  }
  // The program's own arc-length dimension is read as a dimension, whose
  // style overrides the model holds.
  take_xdata(!unknown && type == "ARC_DIMENSION" ? std::string_view("DIMENSION") : type, groups, x.xdata);
  if (unknown) return x;
  std::span<const dxf::Tag> looked;
  if (entity || type == "BLOCK") {
    std::size_t i = 0;
    while (i < groups.size() && groups[i].code != 1001 &&
           !(groups[i].code == 100 && trim_white_space(groups[i].str()) == "AcDbEntity")) {
      ++i;
    }
    if (i < groups.size() && groups[i].code == 100) {
      std::size_t j = i + 1;
      while (j < groups.size() && groups[j].code != 100 && groups[j].code != 1001) ++j;
      looked = groups.subspan(i + 1, j - i - 1);
    }
  } else if (type == "LAYER") {
    std::size_t j = 0;
    while (j < groups.size() && groups[j].code != 1001) ++j;
    looked = groups.first(j);
  }
  const dxf::Tag* c420 = nullptr;
  const dxf::Tag* c430 = nullptr;
  for (const dxf::Tag& t : looked) {
    if (t.code == 284 || t.code == 347) x.groups.push_back(raw(t));
    if (t.code == 420 && !c420) c420 = &t;
    if (t.code == 430 && !c430) c430 = &t;
  }
  if (c420 && c430 && !trim_white_space(c430->str()).empty()) x.book_color.emplace(c420->str(), c430->str());
  return x;
}

namespace {

// The SAB chunks as 310 groups at the end of the record's AcDbEntity
// subclass, where they stood when kept apart from it, so that saves are
// unchanged.
void put_sab(doc::Unknown& u, std::vector<std::string> chunks) {
  std::vector<doc::RawTag>& tags = u.tags;
  const auto end = std::find_if(tags.begin(), tags.end(), [](const doc::RawTag& t) { return t.code >= 1000; });
  auto at = std::find_if(tags.begin(), end, [](const doc::RawTag& t) {
    return t.code == 100 && trim_white_space(t.value) == "AcDbEntity";
  });
  if (at != end) at = std::find_if(at + 1, end, [](const doc::RawTag& t) { return t.code == 100; });
  std::vector<doc::RawTag> groups;
  groups.reserve(chunks.size());
  for (std::string& c : chunks) groups.push_back(doc::RawTag{310, std::move(c)});
  tags.insert(at, std::make_move_iterator(groups.begin()), std::make_move_iterator(groups.end()));
}

}  // namespace

void read(std::span<const dxf::Section> sections, doc::Drawing& d, const std::vector<Rec>* entity_records) {
  const std::vector<Rec> classes = split(section_named(sections, "CLASSES"));
  const std::vector<Rec> tables = split(section_named(sections, "TABLES"));
  const std::vector<Rec> blocks = split(section_named(sections, "BLOCKS"));
  // Every entity section: the reader keeps the entities of each.
  // Only the records that can carry anything kept are looked at again, so
  // they alone are listed.
  std::vector<Rec> every_ent;
  if (!entity_records) {
    for (const dxf::Section& s : sections) {
      if (s.name == "ENTITIES") split_into(s.tags, may_hold_extra, every_ent);
    }
  }
  const std::vector<Rec>& ents = entity_records ? *entity_records : every_ent;
  const std::vector<Rec> objects = split(section_named(sections, "OBJECTS"));

  const auto ids = identities(tables, blocks, objects);

  // Entity handles of the drawing, and whether each is of unknown kind: by
  // value, as every handle text that parses names exactly one handle (a
  // large file passes hundreds of thousands through here).
  EntityKinds entity_unknown;
  std::vector<const doc::Unknown*> unknowns;
  const auto scan = [&](const doc::EntityStore& store) {
    entity_unknown.reserve(static_cast<std::size_t>(store.size()));
    for (const doc::EntityRef& e : store.iter()) {
      const auto* u = e->kind.get_if<doc::Unknown>();
      if (u) unknowns.push_back(u);
      entity_unknown.add(e->handle, u != nullptr);
    }
  };
  scan(*d.model);
  for (const doc::Layout& l : *d.layouts) scan(l.entities);
  for (const auto& [name, b] : *d.blocks) scan(b->entities);
  entity_unknown.seal();

  std::vector<Head> heads;
  heads.reserve(objects.size());
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    heads.push_back(head(objects[i].tags));
    const Head& h = heads.back();
    if (!h.handle || !in_range(*h.handle) || entity_unknown.contains(*h.handle)) continue;
    index.try_emplace(*h.handle, i);
  }

  std::unordered_map<std::string, std::string> xdict_of;
  for (const std::vector<Rec>* list : {&tables, &blocks, &ents}) {
    for (const Rec& r : *list) {
      // An extension dictionary is named inside a 102 group.
      if (r.name == "ENDBLK" || !has_code_before_xdata(r.tags, 102)) continue;
      const Head h = head(r.tags);
      if (h.handle && h.xdict) xdict_of.try_emplace(*h.handle, *h.xdict);
    }
  }

  const bool has_nod = !objects.empty() && is_dictionary_type(objects.front().name);
  const std::optional<std::string> nod_handle = has_nod ? heads.front().handle : std::nullopt;
  std::unordered_map<std::string, std::string> nod_name;  // target -> first entry name
  if (has_nod) {
    for (auto& [name, target] : entries(objects.front().tags)) nod_name.try_emplace(target, name);
  }

  const auto known_xdict = [&](std::size_t i) {
    const Head& h = heads[i];
    if (!h.handle || !h.owner || index.contains(*h.owner)) return false;
    const auto it = xdict_of.find(*h.owner);
    if (it == xdict_of.end() || it->second != *h.handle) return false;
    return entity_unknown.contains(*h.owner) || ids.contains(*h.owner);
  };

  // An extension dictionary some of whose entries the model reads itself:
  // that of a record read into the model. A record kept whole (an entity of
  // unknown kind) keeps all of its dictionary, its association included.
  const auto model_xdict = [&](std::size_t i) {
    return known_xdict(i) && !entity_unknown.find(*heads[i].owner).value_or(false);
  };

  std::vector<std::int8_t> decided(objects.size(), -1);
  std::vector<std::size_t> walk;
  std::unordered_map<std::size_t, std::unordered_set<std::string>> model_targets;
  const auto decide = [&](std::size_t start) {
    walk.clear();
    std::size_t cur = start;
    bool answer = false;
    for (;;) {
      if (decided[cur] >= 0) {
        answer = decided[cur] == 1;
        break;
      }
      if (std::find(walk.begin(), walk.end(), cur) != walk.end() || walk.size() >= kMaxOwnerWalk) break;
      walk.push_back(cur);
      const Head& h = heads[cur];
      if (!h.handle || !h.owner) break;
      const auto self = index.find(*h.handle);
      if (self == index.end() || self->second != cur) break;
      if (nod_handle && *h.owner == *nod_handle) {
        const auto it = nod_name.find(*h.handle);
        answer = it != nod_name.end() && !writer_root_entry(it->second);
        break;
      }
      if (const auto owner = index.find(*h.owner); owner != index.end()) {
        const std::size_t k = owner->second;
        if (model_xdict(k)) {
          // The entries the model handles itself, once per dictionary.
          auto [it, fresh] = model_targets.try_emplace(k);
          if (fresh) {
            for (const auto& [name, target] : entries(objects[k].tags)) {
              if (model_entry(name)) it->second.insert(target);
            }
          }
          if (it->second.contains(*h.handle)) break;
        }
        cur = k;
        continue;
      }
      if (known_xdict(cur)) {
        answer = !model_xdict(cur);
        for (const auto& [name, target] : entries(objects[cur].tags)) answer = answer || !model_entry(name);
      } else {
        answer = entity_unknown.find(*h.owner).value_or(false);
      }
      break;
    }
    for (const std::size_t w : walk) decided[w] = answer ? 1 : 0;
    return answer;
  };

  doc::Foreign store;
  std::unordered_set<std::string> kept;
  for (std::size_t i = 0; i < objects.size() && store.objects.size() < kMaxObjects; ++i) {
    if (!decide(i)) continue;
    const Rec& r = objects[i];
    const Head& h = heads[i];
    doc::ForeignObject o;
    o.dxf_type = r.name;
    o.handle = *in_range(*h.handle);
    const bool strip = model_xdict(i);
    o.tags.reserve(r.tags.size());
    for (std::size_t k = 0; k < r.tags.size(); ++k) {
      const dxf::Tag& t = r.tags[k];
      if (strip && t.code == 3 && model_entry(t.str())) {
        if (k + 1 < r.tags.size() && (r.tags[k + 1].code == 350 || r.tags[k + 1].code == 360)) ++k;
        continue;
      }
      o.tags.push_back(raw(t));
    }
    if (nod_handle && h.owner && *h.owner == *nod_handle) {
      const auto it = nod_name.find(*h.handle);
      if (it != nod_name.end()) store.root_entries.emplace_back(it->second, o.handle);
    }
    kept.insert(o.handle.hex());
    store.objects.push_back(std::move(o));
  }

  for (const std::vector<Rec>* list : {&blocks, &ents}) {
    for (const Rec& r : *list) {
      // The entity records were chosen by may_hold_extra as they were cut.
      if (r.name == "BLOCK" || r.name == "ENDBLK" || (list == &blocks && !may_hold_extra(r.tags))) continue;
      const Head h = head(r.tags);
      if (!h.handle) continue;
      const std::optional<bool> e = entity_unknown.find(*h.handle);
      if (!e) continue;
      const auto hv = in_range(*h.handle);
      if (!hv || store.entity_extras.contains(*hv)) continue;
      doc::ForeignExtra x = extra(r.name, r.tags, true, *e, kept);
      if (!x.empty()) store.entity_extras.emplace(*hv, std::move(x));
    }
  }
  const auto record_extra = [&](const Rec& r, bool entity) {
    const Head h = head(r.tags);
    if (!h.handle) return;
    const auto id = ids.find(*h.handle);
    if (id == ids.end() || store.record_extras.contains(id->second)) return;
    doc::ForeignExtra x = extra(r.name, r.tags, entity, false, kept);
    if (!x.empty()) store.record_extras.emplace(id->second, std::move(x));
  };
  for (const Rec& r : tables) record_extra(r, false);
  for (const Rec& r : blocks) {
    if (r.name == "BLOCK") record_extra(r, true);
  }

  std::unordered_set<std::string> class_names;
  for (const doc::ForeignObject& o : store.objects) class_names.insert(upper_trimmed(o.dxf_type));
  for (const doc::Unknown* u : unknowns) class_names.insert(upper_trimmed(u->dxf_type));
  for (const Rec& r : classes) {
    if (r.name != "CLASS" || store.classes.size() >= kMaxClasses) continue;
    for (const dxf::Tag& t : r.tags) {
      if (t.code >= 1000) break;
      if (t.code != 1) continue;
      if (class_names.contains(upper_trimmed(t.str()))) {
        std::vector<doc::RawTag> groups;
        groups.reserve(r.tags.size());
        for (const dxf::Tag& g : r.tags) groups.push_back(raw(g));
        store.classes.push_back(std::move(groups));
      }
      break;
    }
  }

  const auto refer = [&](const doc::RawTag& t) {
    if (!names_handle(t.code)) return;
    const std::string n = norm(t.value);
    const auto hv = in_range(n);
    if (!hv || kept.contains(n)) return;
    const auto id = ids.find(n);
    if (id != ids.end()) store.named_refs.try_emplace(*hv, id->second);
  };
  for (const doc::ForeignObject& o : store.objects) {
    for (const doc::RawTag& t : o.tags) refer(t);
  }
  for (const auto* extras : {&store.entity_extras}) {
    for (const auto& [h, x] : *extras) {
      for (const doc::RawTag& t : x.xdata) refer(t);
      for (const doc::RawTag& t : x.groups) refer(t);
    }
  }
  for (const auto& [id, x] : store.record_extras) {
    for (const doc::RawTag& t : x.xdata) refer(t);
    for (const doc::RawTag& t : x.groups) refer(t);
  }
  for (const doc::Unknown* u : unknowns) {
    for (const doc::RawTag& t : u->tags) refer(t);
  }

  if (!store.empty()) {
    store.header_vars = d.foreign->header_vars;
    store.acadver = d.header->str("ACADVER", "");
    d.foreign = doc::Shared<doc::Foreign>(std::move(store));
  }

  // The SAB of a 2013+ file's solids goes into the entity's own groups, as
  // a 2010 file's SAT is inline, so that it goes wherever the entity goes
  // (a copy, a block made of it) under whatever handle it has; the writer
  // puts it in the form of the version saved.
  std::unordered_map<std::uint64_t, std::vector<std::string>> sab;
  for (auto& [h, chunks] : acis_dxf::sab_records(section_named(sections, "ACDSDATA"))) {
    const auto hv = in_range(h);
    if (!hv || !entity_unknown.find(h).value_or(false)) continue;
    std::vector<std::string>& to = sab[hv->value];
    for (std::string& c : chunks) to.push_back(std::move(c));
  }
  if (!sab.empty()) {
    const auto found_in = [&sab](const doc::EntityStore& entities) {
      std::vector<doc::Handle> found;
      for (const doc::EntityRef& e : entities.iter()) {
        if (e->kind.get_if<doc::Unknown>() && sab.contains(e->handle.value)) found.push_back(e->handle);
      }
      return found;
    };
    const auto take = [&sab](doc::EntityStore& entities, std::span<const doc::Handle> found) {
      for (const doc::Handle h : found) {
        entities.modify(h, [&](doc::Entity& e) { put_sab(*e.kind.get_if<doc::Unknown>(), std::move(sab[h.value])); });
      }
    };
    if (const auto found = found_in(*d.model); !found.empty()) take(d.model.mut(), found);
    for (std::size_t i = 0; i < d.layouts->size(); ++i) {
      if (const auto found = found_in((*d.layouts)[i].entities); !found.empty()) take(d.layouts.mut()[i].entities, found);
    }
    std::vector<std::pair<std::string, std::vector<doc::Handle>>> in_blocks;
    for (const auto& [name, b] : *d.blocks) {
      if (auto found = found_in(b->entities); !found.empty()) in_blocks.emplace_back(name, std::move(found));
    }
    for (const auto& [name, found] : in_blocks) {
      if (doc::Block* b = d.block_mut(name)) take(b->entities, found);
    }
  }
}

}  // namespace kavrel::io::dxf_raw
