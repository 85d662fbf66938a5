// Renaming a record of one of the drawing's style tables, the one way the
// text and dimension style commands share: "Standard" keeps its name, the new
// name passes the name rule and is free (a change of case alone is allowed),
// the header variable naming the current style follows, and every reference
// is moved before the change is committed.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/props/props.hpp"
#include "commands/props/rename/rename.hpp"
#include "doc/drawing.hpp"
#include "engine/registry.hpp"

namespace kavrel::commands::props {

// What a rename says and writes that differs between the tables.
struct StyleRenameWords {
  std::string_view id;          // the command, for refusals
  std::string_view kind;        // "dimension style", "text style"
  std::string_view missing;     // the refusal when `from` names no style
  std::string_view header_var;  // the header variable naming the current style
};

// {from, to}: renames the style of `table`, calls `repoint(next, from, to)`
// on the copy to move the references and answers `listed` of the drawing
// (unchanged when the name is already `to`).
template <class Style, class Repoint, class Listed>
[[nodiscard]] std::expected<JsonValue, EngineError> rename_style(Session& s, const JsonValue& p,
                                                                 const StyleRenameWords& w,
                                                                 doc::NamedTable<Style> doc::Drawing::*table,
                                                                 Repoint repoint, Listed listed) {
  const auto from_raw = commands::str_param(p, "from");
  if (!from_raw) return refuse(w.id, "`from` is required");
  const std::string from(*from_raw);
  const auto to_raw = commands::str_param(p, "to");
  const std::string to = to_raw ? std::string(trim_white_space(*to_raw)) : std::string();
  if (to.empty()) return refuse(w.id, "`to` is required");
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  const doc::NamedTable<Style>& styles = drawing.*table;
  if (ascii_iequals(from, "Standard")) return refuse(w.id, "the Standard style cannot be renamed");
  if (!rename::valid_name(to)) return refuse(w.id, "bad style name");
  if (!ascii_iequals(to, from) && styles.position(to)) {
    return refuse(w.id, "a " + std::string(w.kind) + " " + quoted(to) + " already exists");
  }
  const auto at = styles.position(from);
  if (!at) return refuse(w.id, std::string(w.missing));
  if ((*styles)[*at].name == to) return listed(drawing);
  doc::Drawing next = drawing;
  (next.*table).mut()[*at].name = to;
  if (ascii_iequals(next.header->str(w.header_var, "Standard"), from)) next.header.mut().set_str(w.header_var, to);
  repoint(next, from, to);
  if (auto ok = commit(s, next); !ok) return std::unexpected(ok.error());
  return listed(next);
}

}  // namespace kavrel::commands::props
