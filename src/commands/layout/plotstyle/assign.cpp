// PLOTSTYLE: the plot style of objects, or of new objects (CPLOTSTYLE), and
// the report of the current style with the style names of the named tables in
// use. Any non-blank name is stored; plotting resolves it against the tables.
#include <algorithm>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/layout/plotstyle/plotstyle.hpp"
#include "doc/plot_style.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layout::plotstyle {

namespace {

constexpr std::string_view kAssignId = "plotstyle";
// Counted in characters, not bytes.
constexpr std::size_t kMaxStyleName = 255;

// A header without CPLOTSTYLE, or with a value that is not a string, reads as ByLayer.
std::string current_style(const doc::Drawing& d) {
  const doc::HVal* v = d.header->get("CPLOTSTYLE");
  if (v != nullptr && v->if_str() != nullptr) return *v->if_str();
  return "ByLayer";
}

// The named tables the layouts plot with, else every named table offered.
std::vector<doc::PlotStyleTable> named_tables(const doc::Drawing& d) {
  // Layouts whose table is missing or colour-dependent add nothing. Two layouts with the same
  // table add it twice, which report evens out by dropping repeated style names.
  std::vector<doc::PlotStyleTable> out;
  for (const doc::Layout& l : *d.layouts) {
    auto t = doc::plotstyle::plot_style_table(*d.plot_style_tables, l.page_setup.plot_style_table);
    if (t && t->kind == doc::PlotStyleKind::Named) out.push_back(std::move(*t));
  }
  if (!out.empty()) return out;
  for (const std::string& name : doc::plotstyle::plot_style_table_names(*d.plot_style_tables)) {
    auto t = doc::plotstyle::plot_style_table(*d.plot_style_tables, name);
    if (t && t->kind == doc::PlotStyleKind::Named) out.push_back(std::move(*t));
  }
  return out;
}

// Style names are listed in table order. Names differing only in ASCII case count as one, and the
// first spelling met is the one shown: `Thin` followed by `THIN` gives `Thin`.
JsonValue report(const doc::Drawing& d) {
  JsonArray styles;
  std::unordered_set<std::string> seen;
  for (const doc::PlotStyleTable& t : named_tables(d)) {
    for (const doc::PlotStyle& s : t.styles) {
      if (seen.insert(ascii_lowercase(s.name)).second) styles.emplace_back(s.name);
    }
  }
  JsonObject o;
  o.set("current", JsonValue(current_style(d)));
  o.set("styles", JsonValue(std::move(styles)));
  return JsonValue(std::move(o));
}

// The two special names get one fixed spelling whatever case was typed. Other names keep their
// case and are cut after 255 whole characters.
std::string stored_style_name(std::string_view trimmed) {
  if (ascii_iequals(trimmed, "bylayer")) return "ByLayer";
  if (ascii_iequals(trimmed, "byblock")) return "ByBlock";
  std::size_t pos = 0;
  for (std::size_t i = 0; i < kMaxStyleName && pos < trimmed.size(); ++i) {
    if (!utf8_next(trimmed, pos)) break;
  }
  return std::string(trimmed.substr(0, pos));
}

}  // namespace

// Without `name` this reports. With a name and no target objects it sets the style for new
// objects, and with targets it changes those that are not locked.
std::expected<JsonValue, EngineError> run_plotstyle(Session& session, const JsonValue& params) {
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const JsonValue* n = params.if_object() != nullptr ? params.find("name") : nullptr;
  if (n == nullptr) return report(*d);
  // A `name` of null also ends here, since the key is present but holds no string.
  if (n->if_string() == nullptr) return std::unexpected(commands::bad(kAssignId, "`name` must be a plot style name"));
  const std::string_view trimmed = trim_white_space(*n->if_string());
  if (trimmed.empty()) return std::unexpected(commands::bad(kAssignId, "the plot style name is empty"));
  const std::string name = stored_style_name(trimmed);
  auto targets = commands::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) {
    auto m = session.doc_mut();
    if (!m) return std::unexpected(m.error());
    (*m)->header.mut().set_str("CPLOTSTYLE", name);
    JsonObject o;
    o.set("current", JsonValue(name));
    return JsonValue(std::move(o));
  }
  // Every target is checked before any is changed, so a bad handle leaves
  // the drawing as it was.
  std::vector<doc::Handle> change;
  for (const doc::Handle h : *targets) {
    // Locked objects are passed over without an error and are not in the `changed` count.
    if (curves::is_locked(session, h)) continue;
    if (!d->space_of(h)) return std::unexpected(commands::bad(kAssignId, "no object " + h.hex()));
    change.push_back(h);
  }
  std::uint64_t changed = 0;
  // If every target was locked, the drawing is not touched and the answer reports 0 changed.
  if (!change.empty()) {
    // The edits go to a copy that replaces the drawing in one step, so an error from modify_entity
    // halfway through leaves no object restyled. doc_mut is asked for only once all of them have
    // worked.
    doc::Drawing next = *d;
    for (const doc::Handle h : change) {
      auto ok = next.modify_entity(h, [&](doc::Entity& e) { e.common.set_plot_style(name); });
      if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
      ++changed;
    }
    auto m = session.doc_mut();
    if (!m) return std::unexpected(m.error());
    **m = std::move(next);
  }
  JsonObject o;
  o.set("changed", JsonValue(changed));
  o.set("plotStyle", JsonValue(name));
  return JsonValue(std::move(o));
}

}  // namespace kavrel::commands::layout::plotstyle
