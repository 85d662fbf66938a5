// TABLESTYLE and MLEADERSTYLE: create or change a table or multileader
// style, make it current, and report them all.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/finite_number.hpp"
#include "commands/props/props.hpp"
#include "commands/props/rename/rename.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::props {

namespace {

// Only a JSON boolean counts. For a missing key, a number or a text such as "true" the caller's
// value stays, so settings the call does not mention survive an edit.
void style_flag(const JsonValue& p, std::string_view key, bool& out) {
  if (const JsonValue* v = p.find(key); v != nullptr && v->is_bool()) out = *v->if_bool();
}

// The trimmed "name" when it is a non-blank text.
std::optional<std::string> style_target(const JsonValue& p) {
  const auto raw = commands::str_param(p, "name");
  if (!raw) return std::nullopt;
  std::string name(trim_white_space(*raw));
  if (name.empty()) return std::nullopt;
  return name;
}

// Making the style current is the default: only a literal false turns it off, so a missing key,
// null or 0 still answers true.
bool makes_current(const JsonValue& p) {
  const JsonValue* c = p.find("current");
  return !(c != nullptr && c->is_bool() && !*c->if_bool());
}

// A header without CTABLESTYLE is reported as having "Standard" current; nothing is written to the
// drawing for that.
JsonValue table_styles_json(const doc::Drawing& d) {
  JsonArray list;
  for (const doc::TableStyle& st : *d.table_styles) list.push_back(doc::to_json_value(st));
  return JsonValue(
      JsonObject{{"current", d.header->str("CTABLESTYLE", "Standard")}, {"styles", JsonValue(std::move(list))}});
}

JsonValue mleader_styles_json(const doc::Drawing& d) {
  JsonArray list;
  for (const doc::MLeaderStyle& st : *d.mleader_styles) list.push_back(doc::to_json_value(st));
  return JsonValue(
      JsonObject{{"current", d.header->str("CMLEADERSTYLE", "Standard")}, {"styles", JsonValue(std::move(list))}});
}

// One custom cell style of a table style, read as its record.
std::expected<void, EngineError> define_cell(doc::TableStyle& st, const JsonValue& cell) {
  constexpr std::string_view id = "tablestyle";
  const auto name = commands::str_param(cell, "name");
  if (!name || trim_white_space(*name).empty()) return std::unexpected(commands::bad(id, "`cellStyle.name` is required"));
  JsonValueReader reader(cell);
  auto read = doc::read_cell_style(reader);
  if (!read) return std::unexpected(commands::bad(id, "bad cell style: " + read.error().what()));
  // The size limit guards growth only. A name that matches an existing cell style, ignoring ASCII
  // case, is let through when the list is full; a new name is refused.
  const bool known = std::ranges::any_of(st.cell_styles, [&](const doc::CellStyle& c) {
    return ascii_iequals(c.name, trim_white_space(*name));
  });
  if (!known && st.cell_styles.size() >= doc::kMaxCellStyles) {
    return std::unexpected(commands::bad(id, "a table style holds at most 64 cell styles"));
  }
  st.set_cell_style(*read);
  return {};
}

}  // namespace

// The work is done on copies: `st` is the edited style and `next` the edited drawing, and nothing
// is handed to the session before commit. A call without a usable name is a plain query.
std::expected<JsonValue, EngineError> run_tablestyle(Session& s, const JsonValue& p) {
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  const auto name = style_target(p);
  if (!name) return table_styles_json(drawing);
  const doc::TableStyle* found = drawing.table_style(*name);
  // The name rule is for new styles; one that is already in the drawing can be edited whatever its
  // name looks like.
  if (found == nullptr && !rename::valid_name(*name)) return refuse("tablestyle", "bad style name");
  doc::TableStyle st;
  st.name = *name;
  // The copy brings the stored name along, so an edit typed in another case does not respell the
  // record.
  if (found != nullptr) st = *found;
  // Numbers out of range are ignored, not reported: textHeight 0 leaves the old height, while
  // margin 0 is accepted and stored.
  if (const auto v = finite_number(p, "textHeight"); v && *v > 0) st.text_height = *v;
  if (const auto v = finite_number(p, "margin"); v && *v >= 0) st.margin = *v;
  style_flag(p, "title", st.title);
  style_flag(p, "header", st.header);
  if (const JsonValue* cell = p.find("cellStyle"); cell != nullptr && cell->is_object()) {
    if (auto ok = define_cell(st, *cell); !ok) return std::unexpected(ok.error());
  }
  doc::Drawing next = drawing;
  // The null test has to come first, as the comparison reads through `found`.
  bool changed = found == nullptr || !(st == *found);
  if (found == nullptr) {
    next.table_styles.mut().push_back(st);
  } else if (changed) {
    for (doc::TableStyle& t : next.table_styles.mut()) {
      if (ascii_iequals(t.name, *name)) {
        t = st;
        break;
      }
    }
  }
  // The fallback here is "" and not "Standard", so a header that lacks the variable gets it
  // written even when the name is "Standard". The comparison minds case.
  if (makes_current(p) && next.header->str("CTABLESTYLE", "") != *name) {
    next.header.mut().set_str("CTABLESTYLE", *name);
    changed = true;
  }
  // Asking for what is already there commits nothing, yet the full list is still the answer.
  if (changed) {
    if (auto ok = commit(s, next); !ok) return std::unexpected(ok.error());
  }
  return table_styles_json(next);
}

std::expected<JsonValue, EngineError> run_mleaderstyle(Session& s, const JsonValue& p) {
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  const auto name = style_target(p);
  if (!name) return mleader_styles_json(drawing);
  // An index, not a pointer, so the same value finds the record both in `drawing` and in its copy
  // `next`.
  const auto at = drawing.mleader_styles.position(*name);
  if (!at && !rename::valid_name(*name)) return refuse("mleaderstyle", "bad style name");
  doc::MLeaderStyle st;
  st.name = *name;
  if (at) st = (*drawing.mleader_styles)[*at];
  // Arrow size, landing gap and dogleg may be 0, but a text height must be above 0; a value that
  // fails its test leaves the style's own.
  if (const auto v = finite_number(p, "arrowSize"); v && *v >= 0) st.arrow_size = *v;
  if (const auto v = finite_number(p, "textHeight"); v && *v > 0) st.text_height = *v;
  if (const auto v = finite_number(p, "landingGap"); v && *v >= 0) st.landing_gap = *v;
  if (const auto v = finite_number(p, "dogleg"); v && *v >= 0) st.dogleg = *v;
  if (const auto t = commands::str_param(p, "textStyle")) st.text_style = std::string(*t);
  style_flag(p, "annotative", st.annotative);
  doc::Drawing next = drawing;
  bool changed = !at || !(st == (*drawing.mleader_styles)[*at]);
  if (!at) {
    next.mleader_styles.push_back(st);
  } else if (changed) {
    next.mleader_styles.mut()[*at] = st;
  }
  if (makes_current(p) && next.header->str("CMLEADERSTYLE", "") != *name) {
    next.header.mut().set_str("CMLEADERSTYLE", *name);
    changed = true;
  }
  if (changed) {
    if (auto ok = commit(s, next); !ok) return std::unexpected(ok.error());
  }
  return mleader_styles_json(next);
}

}  // namespace kavrel::commands::props
