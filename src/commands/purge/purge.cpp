// PURGE's rules: the type table, the name filter, the candidates of each
// kind, removing one record, degenerate objects, the report and the
// scripted form.
#include "commands/purge/purge.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/layer/layer.hpp"
#include "doc/text.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::purge {

namespace {

// Aliases are compared as they stand with normalized input, so they must be lower case without
// spaces or signs. Slots left over are empty views, which kind_of has to skip.
struct TypeRow {
  std::string_view keyword;
  std::array<std::string_view, 4> aliases;
  PurgeKind kind;
};

// Rows are searched from the top and the first match wins. Kinds marked Other are accepted as
// types but have nothing to purge: purge_kind answers them with a fixed line.
constexpr TypeRow kTypes[] = {
    {"Blocks", {"blocks", "block"}, PurgeKind::Blocks},
    {"DEtailviewstyles", {"detailviewstyles"}, PurgeKind::Other},
    {"Dimstyles", {"dimstyles", "dimstyle"}, PurgeKind::DimStyles},
    {"Groups", {"groups", "group"}, PurgeKind::Groups},
    {"LAyers", {"layers", "layer"}, PurgeKind::Layers},
    {"LTypes", {"ltypes", "linetypes", "linetype"}, PurgeKind::Linetypes},
    {"MAterials", {"materials"}, PurgeKind::Other},
    {"MUltileaderstyles", {"multileaderstyles", "mleaderstyles", "mleaderstyle"}, PurgeKind::MLeaderStyles},
    {"Plotstyles", {"plotstyles"}, PurgeKind::Other},
    {"SHapes", {"shapes"}, PurgeKind::Other},
    {"textSTyles", {"textstyles", "textstyle", "styles", "style"}, PurgeKind::TextStyles},
    {"Mlinestyles", {"mlinestyles"}, PurgeKind::Other},
    {"SEctionviewstyles", {"sectionviewstyles"}, PurgeKind::Other},
    {"Tablestyles", {"tablestyles", "tablestyle"}, PurgeKind::TableStyles},
    {"Visualstyles", {"visualstyles"}, PurgeKind::Other},
    {"Regapps", {"regapps"}, PurgeKind::Other},
    {"Zero-length geometry", {"zerolengthgeometry", "zerolength"}, PurgeKind::ZeroLength},
    {"Empty text objects", {"emptytextobjects", "emptytext"}, PurgeKind::EmptyText},
    {"Orphaned data", {"orphaneddata", "orphaned"}, PurgeKind::Other},
    {"All", {"all"}, PurgeKind::All},
};

// The header's text, else the default.
std::string current_record(const doc::Drawing& d, std::string_view var, std::string_view def) {
  // The default serves both a missing variable and one that holds something other than text.
  const doc::HVal* v = d.header->get(var);
  const std::string* t = v != nullptr ? v->if_str() : nullptr;
  return t != nullptr ? *t : std::string(def);
}

// Blank pieces are dropped: "A*, ,B" gives "A*" and "B", and a blank filter gives no patterns at
// all. Once kMaxPatterns have been gathered the rest of the text is ignored.
std::vector<std::string> name_patterns(std::string_view names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (out.size() < kMaxPatterns) {
    const std::size_t comma = names.find(',', start);
    const std::string_view piece =
        trim_white_space(names.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    // With a trailing comma `start` equals the length, which substr still allows; the last piece
    // is then empty and is skipped.
    start = comma + 1;
  }
  return out;
}

// Records of a table that are neither reserved, current nor used.
template <class Records, class Name>
std::vector<std::string> unused_of(const Records& records, Name&& name_of, std::initializer_list<std::string_view> reserved,
                                   std::string_view current, const FoldedSet& used) {
  std::vector<std::string> out;
  for (const auto& r : records) {
    const std::string& n = name_of(r);
    if (std::ranges::any_of(reserved, [&](std::string_view x) { return ascii_iequals(n, x); })) continue;
    if (ascii_iequals(n, current) || used.contains(n)) continue;
    out.push_back(n);
  }
  return out;
}

// Lists what could be purged without changing anything. A failure in working out the used names is
// handed on, so a failed scan is never mistaken for "nothing is used".
std::expected<std::vector<std::string>, EngineError> candidates(const doc::Drawing& d, PurgeKind kind) {
  const auto by_name = [](const auto& r) -> const std::string& { return r.name; };
  switch (kind) {
    case PurgeKind::Layers: {
      auto used = used_layers(d);
      if (!used) return std::unexpected(used.error());
      return unused_of(*d.layers, by_name, {"0", "Defpoints"}, current_record(d, "CLAYER", "0"), *used);
    }
    case PurgeKind::Linetypes: {
      auto used = used_linetypes(d);
      if (!used) return std::unexpected(used.error());
      return unused_of(*d.linetypes, by_name, {"ByLayer", "ByBlock", "Continuous"},
                       current_record(d, "CELTYPE", "ByLayer"), *used);
    }
    case PurgeKind::DimStyles: {
      auto used = used_dimstyles(d);
      if (!used) return std::unexpected(used.error());
      return unused_of(*d.dim_styles, by_name, {"Standard"}, current_record(d, "DIMSTYLE", "Standard"), *used);
    }
    case PurgeKind::MLeaderStyles: {
      auto used = used_mleaderstyles(d);
      if (!used) return std::unexpected(used.error());
      return unused_of(*d.mleader_styles, by_name, {"Standard"}, current_record(d, "CMLEADERSTYLE", "Standard"),
                       *used);
    }
    case PurgeKind::TableStyles: {
      auto used = used_tablestyles(d);
      if (!used) return std::unexpected(used.error());
      return unused_of(*d.table_styles, by_name, {"Standard"}, current_record(d, "CTABLESTYLE", "Standard"), *used);
    }
    case PurgeKind::TextStyles: {
      auto used = used_textstyles(d);
      if (!used) return std::unexpected(used.error());
      return unused_of(*d.text_styles, by_name, {"Standard"}, current_record(d, "TEXTSTYLE", "Standard"), *used);
    }
    case PurgeKind::Groups: {
      std::vector<std::string> out;
      for (const doc::Group& g : *d.groups) {
        // A group is a candidate when none of its handles finds an object, which includes a group
        // with no members; one living member keeps it.
        if (std::ranges::none_of(g.members, [&](doc::Handle h) { return static_cast<bool>(d.entity(h)); })) {
          out.push_back(g.name);
        }
      }
      return out;
    }
    case PurgeKind::Blocks: {
      auto used = used_blocks(d);
      if (!used) return std::unexpected(used.error());
      std::vector<std::string> out;
      // Blocks have no reserved names and no current record here, so the used set alone decides.
      // The map key is reported, and purge_one looks for the same key.
      for (const auto& [key, block] : *d.blocks) {
        if (!used->contains(key)) out.push_back(key);
      }
      return out;
    }
    // These have no named records to list: the first two are found by degenerate, Other has
    // nothing, and All is split up by purge_kind.
    case PurgeKind::ZeroLength:
    case PurgeKind::EmptyText:
    case PurgeKind::Other:
    case PurgeKind::All: return std::vector<std::string>{};
  }
  std::unreachable();
}

// Comparison is exact, with no tolerance, so a very short line is kept. Kinds not listed are never
// zero-length.
bool zero_length(const doc::Entity& e) {
  switch (e.kind.id()) {
    case doc::KindId::Line: {
      const auto* l = e.kind.get_if<doc::Line>();
      return l->a == l->b;
    }
    case doc::KindId::Circle: return e.kind.get_if<doc::Circle>()->radius == 0.0;
    case doc::KindId::Arc: return e.kind.get_if<doc::Arc>()->radius == 0.0;
    case doc::KindId::LwPolyline: {
      const auto& v = e.kind.get_if<doc::LwPolyline>()->vertices;
      // Only x and y are compared, so bulges play no part. A single vertex counts as zero-length,
      // while a polyline with no vertices does not.
      return !v.empty() && std::ranges::all_of(v, [&](const geom::PolyVertex& p) {
        return p.p.x == v.front().p.x && p.p.y == v.front().p.y;
      });
    }
    case doc::KindId::Polyline3d: {
      const auto& v = e.kind.get_if<doc::Polyline3d>()->points;
      return !v.empty() && std::ranges::all_of(v, [&](const geom::Vec3& p) { return p == v.front(); });
    }
    default: return false;
  }
}

bool empty_text(const doc::Entity& e) {
  if (const auto* t = e.kind.id() == doc::KindId::Text ? e.kind.get_if<doc::Text>() : nullptr) {
    return trim_white_space(t->value).empty();
  }
  // The raw contents are tested, so multiline text that holds nothing but formatting codes is not
  // empty.
  if (const auto* m = e.kind.get_if<doc::MText>()) return trim_white_space(m->contents).empty();
  return false;
}

// Comparing the size before and after tells the caller whether a record was really removed.
template <class Records, class Pred>
bool erase_named(Records& table, Pred&& pred) {
  const std::size_t before = table->size();
  using std::erase_if;  // the tables' own, or a shared list's
  erase_if(table.mut(), pred);
  return table->size() != before;
}

}  // namespace

// These strings are the keys of the report's `purged` map and of its JSON, and run reads three of
// them by name, so changing one here means changing it there.
std::string_view report_key(PurgeKind kind) {
  switch (kind) {
    case PurgeKind::Blocks: return "blocks";
    case PurgeKind::DimStyles: return "dimstyles";
    case PurgeKind::Groups: return "groups";
    case PurgeKind::Layers: return "layers";
    case PurgeKind::Linetypes: return "linetypes";
    case PurgeKind::MLeaderStyles: return "mleaderstyles";
    case PurgeKind::TableStyles: return "tablestyles";
    case PurgeKind::TextStyles: return "textstyles";
    case PurgeKind::ZeroLength: return "zeroLength";
    case PurgeKind::EmptyText: return "emptyText";
    case PurgeKind::Other: return "other";
    case PurgeKind::All: return "";
  }
  std::unreachable();
}

// Report::summary makes the plural by adding "s", so each word must form its plural that way.
std::string_view singular(PurgeKind kind) {
  switch (kind) {
    case PurgeKind::Blocks: return "block";
    case PurgeKind::DimStyles: return "dimension style";
    case PurgeKind::Groups: return "group";
    case PurgeKind::Layers: return "layer";
    case PurgeKind::Linetypes: return "linetype";
    case PurgeKind::MLeaderStyles: return "multileader style";
    case PurgeKind::TableStyles: return "table style";
    case PurgeKind::TextStyles: return "text style";
    case PurgeKind::ZeroLength: return "zero-length object";
    case PurgeKind::EmptyText: return "empty text object";
    case PurgeKind::Other: return "object";
    case PurgeKind::All: return "";
  }
  std::unreachable();
}

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const std::vector<std::string>& type_keywords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    for (const TypeRow& r : kTypes) out.emplace_back(r.keyword);
    return out;
  }();
  return words;
}

// Keeps ASCII letters, lowered, and digits, and drops the rest: "Zero-length geometry" becomes
// "zerolengthgeometry". Letters outside ASCII vanish too.
std::string norm(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
    else if (c >= 'A' && c <= 'Z') out.push_back(ascii_lower(c));
  }
  return out;
}

// The keyword is normalized like the input, so its capitals and spaces do not matter. Empty
// aliases are skipped because input such as "--" normalizes to an empty text and would match the
// first unused slot. The returned view points into the static table.
std::optional<std::pair<std::string_view, PurgeKind>> kind_of(std::string_view text) {
  const std::string n = norm(text);
  for (const TypeRow& r : kTypes) {
    if (norm(r.keyword) == n || std::ranges::any_of(r.aliases, [&](std::string_view a) { return !a.empty() && a == n; })) {
      return std::pair{r.keyword, r.kind};
    }
  }
  return std::nullopt;
}

// Keeps the message line and the list of names in step. For objects without a name the caller
// passes the handle in hexadecimal.
void Report::add(PurgeKind kind, std::string_view name) {
  lines.push_back("Deleting " + std::string(singular(kind)) + " \"" + std::string(name) + "\".");
  const std::string_view key = report_key(kind);
  auto it = purged.find(key);
  if (it == purged.end()) it = purged.emplace(std::string(key), std::vector<std::string>{}).first;
  it->second.emplace_back(name);
}

std::uint64_t Report::count(std::string_view key) const {
  const auto it = purged.find(key);
  return it == purged.end() ? 0 : it->second.size();
}

// The number is the total for this kind in the whole report, so it belongs after the last add of
// the kind. Three blocks give "3 blocks deleted.", one gives "1 block deleted."
void Report::summary(PurgeKind kind) {
  const std::uint64_t n = count(report_key(kind));
  const std::string one(singular(kind));
  if (n == 0) lines.push_back("No unreferenced " + one + "s found.");
  else if (n == 1) lines.push_back("1 " + one + " deleted.");
  else lines.push_back(std::to_string(n) + " " + one + "s deleted.");
}

JsonValue Report::purged_json() const {
  JsonObject o;
  for (const auto& [key, names] : purged) {
    JsonArray list;
    for (const std::string& n : names) list.emplace_back(n);
    o.set(key, JsonValue(std::move(list)));
  }
  return JsonValue(std::move(o));
}

// A name stays when at least one pattern matches it. With no patterns none can match, so a blank
// filter yields an empty list, not all names.
std::expected<std::vector<std::string>, EngineError> matching(const doc::Drawing& d, PurgeKind kind,
                                                              std::string_view names) {
  auto all = candidates(d, kind);
  if (!all) return std::unexpected(all.error());
  const std::vector<std::string> patterns = name_patterns(names);
  std::erase_if(*all, [&](const std::string& n) {
    return std::ranges::none_of(patterns, [&](const std::string& p) { return layer::wildcard(p, n); });
  });
  return all;
}

// Handles are gathered first and removed by the caller afterwards, so no store changes while it is
// being walked. Model space and the layouts are searched, but not the objects inside blocks. A
// kind other than ZeroLength is treated as EmptyText.
std::vector<doc::Handle> degenerate(const doc::Drawing& d, PurgeKind kind) {
  std::vector<doc::Handle> out;
  const auto scan = [&](const doc::EntityStore& store) {
    for (const doc::EntityRef& e : store.iter()) {
      if (kind == PurgeKind::ZeroLength ? zero_length(*e) : empty_text(*e)) out.push_back(e->handle);
    }
  };
  scan(*d.model);
  for (const doc::Layout& l : *d.layouts) scan(l.entities);
  return out;
}

// Removes one record by name, ignoring case, and tells whether it went. It does not ask whether
// the record is in use for the tables erased directly, so callers must pass names that matching
// has found.
std::expected<bool, EngineError> purge_one(Session& s, PurgeKind kind, std::string_view name) {
  auto w = s.doc_mut();
  if (!w) return std::unexpected(w.error());
  doc::Drawing& d = **w;
  const auto named = [&](const auto& r) { return ascii_iequals(r.name, name); };
  // Runs another command by its id, with that command's own checks. An unknown command or a
  // refusal becomes false, so the record is left out of the report and the purge goes on.
  const auto nested = [&](std::string_view id) {
    const CommandSpec* row = find_command(id);
    if (row == nullptr || row->run == nullptr) return false;
    return row->run(s, JsonValue(JsonObject{{"name", JsonValue(name)}})).has_value();
  };
  switch (kind) {
    case PurgeKind::Blocks:
      for (const auto& [key, block] : *d.blocks) {
        if (!ascii_iequals(key, name)) continue;
        // The key is copied because it lives in the entry being erased, and the function returns
        // at once because the loop cannot go on over a changed map.
        d.blocks.mut().erase(std::string(key));
        return true;
      }
      return false;
    case PurgeKind::DimStyles: return erase_named(d.dim_styles, named);
    case PurgeKind::Groups: return erase_named(d.groups, named);
    case PurgeKind::Linetypes: return erase_named(d.linetypes, named);
    case PurgeKind::MLeaderStyles: return erase_named(d.mleader_styles, named);
    case PurgeKind::TableStyles: return erase_named(d.table_styles, named);
    case PurgeKind::Layers: return nested("layer.delete");
    case PurgeKind::TextStyles: return nested("style.delete");
    case PurgeKind::ZeroLength:
    case PurgeKind::EmptyText:
    case PurgeKind::Other:
    case PurgeKind::All: return false;
  }
  std::unreachable();
}

// Finds the candidates once, removes them, and writes a line for each and then the summary. A
// record that becomes unused only through these removals is not picked up until the kind is purged
// again.
std::expected<void, EngineError> purge_kind(Session& s, PurgeKind kind, std::string_view names, Report& report) {
  switch (kind) {
    case PurgeKind::Other: report.lines.emplace_back("No unreferenced objects of this type found."); return {};
    case PurgeKind::All:
      // kAllOrder must not contain All, or this would call itself without end. The first error
      // stops the rest, and nothing here undoes the kinds already purged.
      for (const PurgeKind k : kAllOrder) {
        if (auto ok = purge_kind(s, k, names, report); !ok) return ok;
      }
      return {};
    case PurgeKind::ZeroLength:
    case PurgeKind::EmptyText: {
      auto w = s.doc_mut();
      if (!w) return std::unexpected(w.error());
      // The name filter is not applied to objects, as they have no names. Only a handle that was
      // really removed is reported.
      for (const doc::Handle h : degenerate(**w, kind)) {
        if ((*w)->remove_entity(h)) report.add(kind, h.hex());
      }
      report.summary(kind);
      return {};
    }
    default: break;
  }
  // This pointer is used just for the search; the removals below get the drawing again for
  // writing.
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  auto list = matching(*d, kind, names);
  if (!list) return std::unexpected(list.error());
  if (kind == PurgeKind::Layers) {
    // One scan found them all unused: they go in one edit, not one layer
    // deletion (and one look at every object) each.
    if (!list->empty()) {
      std::unordered_set<std::string> lower;
      // The names go in as ASCII lower case, the form handed to drop_layer_records for its
      // matching.
      for (const std::string& name : *list) lower.insert(ascii_lowercase(name));
      auto w = s.doc_mut();
      if (!w) return std::unexpected(w.error());
      layer::drop_layer_records(**w, lower);
    }
    for (const std::string& name : *list) report.add(kind, name);
    report.summary(kind);
    return {};
  }
  // The list owns its strings, so a name remains good for the report after its record has been
  // erased.
  for (const std::string& name : *list) {
    auto removed = purge_one(s, kind, name);
    if (!removed) return std::unexpected(removed.error());
    if (*removed) report.add(kind, name);
  }
  report.summary(kind);
  return {};
}

// Without parameters it purges all types with the pattern "*". If a kind fails, the error is
// returned and the lines gathered so far are dropped.
Run run(Session& s, const JsonValue& params) {
  const std::string type(str_param(params, "type").value_or("all"));
  const auto kind = kind_of(type);
  if (!kind) return std::unexpected(bad("purge", "unknown type `" + type + "`"));
  const std::string names(str_param(params, "names").value_or("*"));
  Report report;
  if (auto ok = purge_kind(s, kind->second, names, report); !ok) return std::unexpected(ok.error());
  // The selection is emptied because it could still hold objects that have just been removed.
  s.set_selection({});
  std::string message;
  for (std::size_t i = 0; i < report.lines.size(); ++i) message += (i > 0 ? "\n" : "") + report.lines[i];
  JsonObject o;
  // These three counts are present even when they are 0, whereas `purged` has a key only for kinds
  // that lost something.
  o.set("blocks", JsonValue(report.count("blocks")));
  o.set("layers", JsonValue(report.count("layers")));
  o.set("linetypes", JsonValue(report.count("linetypes")));
  o.set("message", JsonValue(std::move(message)));
  o.set("purged", report.purged_json());
  return JsonValue(std::move(o));
}

}  // namespace kavrel::commands::purge
