// XBIND: single dependent symbols ("{ref}|{name}") made ordinary symbols of
// the host, all or none; and XOPEN: the file a reference's saved path leads
// to, opened through the ordinary OPEN as a drawing of its own.
#include <algorithm>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/comma_pieces.hpp"
#include "commands/layer/layer.hpp"
#include "commands/xref/xref.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::xref {

namespace {

std::optional<Sym> symbol_type(std::string_view word) {
  const std::string w = ascii_lowercase(trim_white_space(word));
  if (w == "layer" || w == "la") return Sym::Layer;
  if (w == "linetype" || w == "ltype" || w == "lt") return Sym::Linetype;
  if (w == "style" || w == "s") return Sym::TextStyle;
  if (w == "dimstyle" || w == "d") return Sym::DimStyle;
  if (w == "block" || w == "b") return Sym::Block;
  return std::nullopt;
}

// The block name of the first handle that is a reference to an xref.
std::optional<std::string> xref_of_handles(const doc::Drawing& d, const std::vector<doc::Handle>& handles) {
  for (const doc::Handle h : handles) {
    const doc::EntityRef e = d.entity(h);
    if (!e) continue;
    const auto* ins = e->kind.get_if<doc::Insert>();
    if (ins == nullptr) continue;
    if (const auto& b = d.block(ins->block); b && b->xref_path) return ins->block;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> dependents(const doc::Drawing& d, Sym kind, std::string_view pattern) {
  const std::vector<std::string> pieces = comma_pieces(pattern);
  std::vector<std::string> out;
  for (const std::string& name : bind::names(d, kind)) {
    if (name.find('|') == std::string::npos) continue;
    for (const std::string& p : pieces) {
      if (layer::wildcard(p, name)) {
        out.push_back(name);
        break;
      }
    }
  }
  return out;
}

std::vector<std::string> dependents_named(const doc::Drawing& d, Sym kind, std::span<const std::string> names) {
  std::vector<std::string> out;
  for (const std::string& name : bind::names(d, kind)) {
    if (name.find('|') == std::string::npos) continue;
    if (std::ranges::any_of(names, [&](const std::string& n) { return ascii_iequals(n, name); })) out.push_back(name);
  }
  return out;
}

std::expected<JsonValue, EngineError> run_xbind(Session& s, const JsonValue& params) {
  const auto type_word = str_param(params, "type");
  const auto kind = type_word ? symbol_type(*type_word) : std::nullopt;
  if (!kind) return std::unexpected(bad(kXbindId, "`type` must be block, dimstyle, layer, linetype or style"));
  // A "names" text is what a user typed: wildcard patterns. The elements of
  // a "names" array (a list, a program) are exact names, so a name holding
  // "*", "?", "#" or "," never reaches other symbols, as XREF takes them.
  std::string pattern;
  std::optional<std::vector<std::string>> exact;
  const JsonValue* names = params.find("names");
  if (names != nullptr && names->if_string() != nullptr) {
    pattern = *names->if_string();
  } else if (names != nullptr && names->if_array() != nullptr) {
    exact.emplace();
    for (const JsonValue& e : *names->if_array()) {
      if (e.if_string() == nullptr) continue;
      if (!exact->empty()) pattern += ",";
      pattern += *e.if_string();
      exact->push_back(*e.if_string());
    }
  } else {
    return std::unexpected(bad(kXbindId, "`names` is required"));
  }
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  if (exact) {
    for (const std::string& name : *exact) {
      if (dependents_named(*current, *kind, std::span(&name, 1)).empty()) {
        return std::unexpected(bad(kXbindId, "no xref-dependent symbol matches \"" + name + "\""));
      }
    }
  }
  const std::vector<std::string> list =
      exact ? dependents_named(*current, *kind, *exact) : dependents(*current, *kind, pattern);
  if (list.empty()) return std::unexpected(bad(kXbindId, "no xref-dependent symbol matches \"" + pattern + "\""));
  doc::Drawing w = *current;
  JsonArray bound;
  for (const std::string& name : list) {
    auto b = bind::xbind_in(w, *kind, name, 0);
    if (!b) return std::unexpected(bad(kXbindId, b.error()));
    bound.emplace_back(std::move(*b));
  }
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  **d = std::move(w);
  s.echo(std::to_string(bound.size()) + " symbol(s) bound.");
  JsonObject out;
  out.set("bound", JsonValue(std::move(bound)));
  return JsonValue(std::move(out));
}

std::expected<JsonValue, EngineError> run_xopen(Session& s, const JsonValue& params) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::string name;
  if (const auto n = str_param(params, "name")) {
    name = std::string(*n);
  } else {
    auto handles = targets(s, params);
    if (!handles) return std::unexpected(handles.error());
    auto found = xref_of_handles(*d, *handles);
    if (!found) return std::unexpected(bad(kXopenId, "the selected object is not an xref"));
    name = std::move(*found);
  }
  const auto& block = d->block(name);
  if (!block) return std::unexpected(bad(kXopenId, "no xref \"" + name + "\""));
  if (!block->xref_path) return std::unexpected(bad(kXopenId, "\"" + name + "\" is not an xref"));
  // Only the file the saved path resolves to is opened, and only through
  // OPEN's own bounded read; the host drawing is not changed.
  const auto file = load::find(*block->xref_path, load::host_folder(s.state()->path));
  if (!file) return std::unexpected(bad(kXopenId, *block->xref_path + ": file not found"));
  return s.execute("open", JsonValue(JsonObject{{"path", JsonValue(utf8_lossy(file->string()))}}));
}

}  // namespace kavrel::commands::xref
