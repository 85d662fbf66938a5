// Managing the references of the active drawing: XREF's listing and -XREF's
// options (list, reload, unload, detach, bind, path, type, attach,
// overlay) over the references that typed comma-separated wildcard patterns
// or exact names give.
// References brought in by other references ("outer|inner") are never
// listed or acted on.
#include <fmt/format.h>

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

using Run = std::expected<JsonValue, EngineError>;

// Carries out one reference option on the active drawing and returns a JSON result. run_dash_xref
// is the centre: it normalises the option word, hands listing and attaching to helpers, and for
// the rest resolves the target names through named before it asks for the drawing to change. A
// typed pattern is resolved by matching and an exact name by reference_named, and both give back
// names as the drawing stores them. Reload and path share reload_names, which loads each reference
// and echoes the outcomes. run_option wraps this for the typed commands, and list prints the
// listing result as a table.
std::string text_or_empty(const JsonValue* v) {
  if (v == nullptr || v->if_string() == nullptr) return {};
  return *v->if_string();
}

JsonValue names_json(const std::vector<std::string>& names) {
  JsonArray a;
  for (const std::string& n : names) a.emplace_back(n);
  return JsonValue(std::move(a));
}

// A pattern that matches nothing gives an empty "xrefs" array, not an error as in named.
Run list_option(Session& s, const JsonValue& params) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const auto pattern = str_param(params, "names");
  JsonArray records;
  for (const std::string& name : matching(*d, pattern ? *pattern : "*")) {
    // block(name) is dereferenced without a check because matching has just taken the name from
    // the same drawing.
    records.push_back(describe(*d, *d->block(name), s.state()->path));
  }
  JsonObject o;
  o.set("xrefs", JsonValue(std::move(records)));
  return JsonValue(std::move(o));
}

// One load can report several outcomes, so they are gathered over the whole run, echoed together
// and then turned into records. The result may therefore have more rows than names.
Run reload_names(Session& s, const std::vector<std::string>& names, const std::optional<std::string>& host) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  std::vector<Outcome> all;
  for (const std::string& name : names) {
    auto part = load::load(**d, name, host);
    all.insert(all.end(), part.begin(), part.end());
  }
  echo_all(s, all);
  JsonArray out;
  for (const Outcome& o : all) {
    // An outcome without a name has been echoed above but gets no record.
    if (o.name.empty()) continue;
    JsonObject r;
    r.set("detail", JsonValue(o.detail));
    r.set("name", JsonValue(o.name));
    r.set("status", JsonValue(std::string(doc::xref_status_text(o.status, true))));
    out.push_back(JsonValue(std::move(r)));
  }
  return JsonValue(std::move(out));
}

// The option word decides the kind. The caller's parameters are copied and "overlay" is
// overwritten, so option "attach" with "overlay": true still attaches. Parameters that are not an
// object are replaced by one that holds just this flag.
Run attach_option(Session& s, const JsonValue& params, bool overlay) {
  JsonValue copy = params;
  if (JsonObject* o = copy.if_object()) o->set("overlay", JsonValue(overlay));
  else copy = JsonValue(JsonObject{{"overlay", JsonValue(overlay)}});
  return run_xattach(s, copy);
}

}  // namespace

std::vector<std::string> matching(const doc::Drawing& d, std::string_view pattern) {
  const std::vector<std::string> pieces = comma_pieces(pattern);
  std::vector<std::string> out;
  for (const auto& [name, block] : *d.blocks) {
    if (!block->xref_path || name.find('|') != std::string::npos) continue;
    for (const std::string& p : pieces) {
      if (layer::wildcard(p, name)) {
        out.push_back(name);
        // Stops at the first piece that fits, so a name is added once: "A*,AB" gives AB a single
        // time.
        break;
      }
    }
  }
  return out;
}

// Tries the exact key first, then a scan that ignores ASCII case, and returns the stored spelling.
// If the exact key belongs to an ordinary block, the answer is nullopt and the scan is not tried.
std::optional<std::string> reference_named(const doc::Drawing& d, std::string_view name) {
  const auto is_reference = [](const std::string& key, const doc::Block& b) {
    return b.xref_path.has_value() && key.find('|') == std::string::npos;
  };
  if (const auto it = d.blocks->find(name); it != d.blocks->end()) {
    if (is_reference(it->first, *it->second)) return it->first;
    return std::nullopt;
  }
  for (const auto& [key, block] : *d.blocks) {
    if (ascii_iequals(key, name)) return is_reference(key, *block) ? std::optional<std::string>(key) : std::nullopt;
  }
  return std::nullopt;
}

// "names" is used before "name", and a "names" value that is neither text nor array counts as
// absent. With neither given the pattern is "*", so the option applies to each reference matching
// finds.
std::expected<std::vector<std::string>, EngineError> named(const Session& s, const JsonValue& params) {
  // A "names" text is what a user typed: wildcard patterns. A reference
  // chosen from a list or given by a program ("name", the elements of a
  // "names" array) is one exact name, so a name holding "*", "?", "#" or ","
  // never reaches other references.
  std::optional<std::string> pattern;
  std::vector<std::string> exact;
  std::string shown;
  if (const JsonValue* v = params.find("names"); v != nullptr && (v->is_string() || v->is_array())) {
    if (v->is_string()) {
      pattern = *v->if_string();
    } else {
      for (const JsonValue& e : *v->if_array()) {
        if (e.if_string() == nullptr) continue;
        if (!exact.empty()) shown += ",";
        shown += *e.if_string();
        exact.push_back(*e.if_string());
      }
    }
  } else if (const auto n = str_param(params, "name")) {
    exact.emplace_back(*n);
    shown = std::string(*n);
  } else {
    pattern = "*";
  }
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  if (pattern) {
    auto out = matching(*d, *pattern);
    if (out.empty()) return std::unexpected(bad(kDashXrefId, "no xref matches \"" + *pattern + "\""));
    return out;
  }
  std::vector<std::string> out;
  for (const std::string& name : exact) {
    const auto found = reference_named(*d, name);
    // One unknown name fails the whole request, and callers resolve names before editing, so the
    // others are left unchanged as well.
    if (!found) return std::unexpected(bad(kDashXrefId, "no xref matches \"" + name + "\""));
    // "Plan" and "PLAN" can resolve to the same stored key; without this test a detach or bind
    // would run twice on one reference.
    if (std::ranges::find(out, *found) == out.end()) out.push_back(*found);
  }
  // Reached when the array held no text, such as [] or [3]. It is an error and does not fall back
  // to "*".
  if (out.empty()) return std::unexpected(bad(kDashXrefId, "no xref matches \"" + shown + "\""));
  return out;
}

// A missing option means "?". Checks run in a fixed order: option word, open document, new path,
// then names, so the first failure is the one reported and nothing has been edited by then.
Run run_dash_xref(Session& s, const JsonValue& params) {
  std::string option = "?";
  if (const auto o = str_param(params, "option")) option = ascii_lowercase(trim_white_space(*o));
  if (option == "?" || option == "list") return list_option(s, params);
  if (option == "attach" || option == "a") return attach_option(s, params, false);
  if (option == "overlay" || option == "o") return attach_option(s, params, true);
  const bool known = option == "reload" || option == "r" || option == "unload" || option == "u" ||
                     option == "detach" || option == "d" || option == "bind" || option == "b" ||
                     option == "path" || option == "p" || option == "type";
  // The last block of this function has no test of its own and runs for whatever is left, which is
  // "type". A new option needs its word in the list above and its own branch, or it would run as
  // "type".
  if (!known) return std::unexpected(bad(kDashXrefId, "unknown option \"" + option + "\""));
  if (!s.has_document()) return std::unexpected(EngineError::no_document());
  const std::optional<std::string> host = s.state()->path;

  std::string new_path;
  if (option == "path" || option == "p") {
    const auto p = str_param(params, "path");
    // Blank text counts as missing, so a saved path is not overwritten with spaces.
    if (!p || trim_white_space(*p).empty()) return std::unexpected(bad(kDashXrefId, "`path` is required"));
    new_path = std::string(trim_white_space(*p));
  }
  auto names = named(s, params);
  if (!names) return std::unexpected(names.error());
  JsonObject out;

  if (option == "reload" || option == "r") {
    auto xrefs = reload_names(s, *names, host);
    if (!xrefs) return xrefs;
    out.set("xrefs", std::move(*xrefs));
    return JsonValue(std::move(out));
  }
  if (option == "unload" || option == "u") {
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    for (const std::string& name : *names) {
      load::clear(**d, name);
      // The status is set between clear and settle, so settle runs on a block already marked
      // Unloaded.
      if (doc::Block* b = (*d)->block_mut(name)) b->xref_status = doc::XrefStatus::Unloaded;
      load::settle(**d, name);
      s.echo("Xref \"" + name + "\" unloaded.");
    }
    out.set("unloaded", names_json(*names));
    return JsonValue(std::move(out));
  }
  if (option == "detach" || option == "d") {
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    std::uint64_t erased = 0;
    for (const std::string& name : *names) {
      // detach returns a count for each name, and "erased" is their sum: 3 and 2 give 5.
      erased += load::detach(**d, name);
      s.echo("Xref \"" + name + "\" detached.");
    }
    // What detach erased may have been selected, so the selection is emptied.
    s.set_selection({});
    out.set("detached", names_json(*names));
    out.set("erased", JsonValue(erased));
    return JsonValue(std::move(out));
  }
  if (option == "bind" || option == "b") {
    const bool insert = bool_or(params, "insert", false);
    // Binding works on a copy. If A binds and B fails, the return drops the copy and the drawing
    // keeps both as references. Names are bound in turn in the same copy, so later ones see the
    // results of earlier ones.
    doc::Drawing w = *s.drawing();
    for (const std::string& name : *names) {
      if (auto ok = bind::bind(w, name, insert); !ok) return std::unexpected(bad(kDashXrefId, ok.error()));
    }
    // The drawing is replaced, and the messages echoed, only after each name has bound.
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    **d = std::move(w);
    for (const std::string& name : *names) s.echo("Xref \"" + name + "\" bound.");
    out.set("bound", names_json(*names));
    return JsonValue(std::move(out));
  }
  if (option == "path" || option == "p") {
    {
      auto d = s.doc_mut();
      if (!d) return std::unexpected(d.error());
      // All the chosen references get the same new path. It must be stored before reload_names
      // runs, since that is what loads from it.
      for (const std::string& name : *names) {
        if (doc::Block* b = (*d)->block_mut(name)) b->xref_path = new_path;
      }
    }
    auto xrefs = reload_names(s, *names, host);
    if (!xrefs) return xrefs;
    out.set("path", JsonValue(new_path));
    // The result carries plain names here, whereas reload returns records under the same key; the
    // load outcomes are just echoed.
    out.set("xrefs", names_json(*names));
    return JsonValue(std::move(out));
  }
  // type
  const bool overlay = bool_or(params, "overlay", false);
  // Only the flag on the block changes and nothing is reloaded. A missing "overlay" reads as
  // false, so a bare "type" sets Attach.
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  for (const std::string& name : *names) {
    if (doc::Block* b = (*d)->block_mut(name)) b->overlay = overlay;
  }
  out.set("type", JsonValue(overlay ? "Overlay" : "Attach"));
  out.set("xrefs", names_json(*names));
  return JsonValue(std::move(out));
}

// Ignores its parameters and asks for the full list. The message for an empty drawing is extra:
// the result with its empty array is still returned.
Run run_xref(Session& s, const JsonValue& /*params*/) {
  auto r = run_dash_xref(s, JsonValue(JsonObject{{"option", JsonValue("?")}}));
  if (!r) return r;
  if (const JsonValue* x = r->find("xrefs"); x != nullptr && x->if_array() != nullptr && x->if_array()->empty()) {
    s.echo("No xrefs are attached.");
  }
  return r;
}

void list(Session& s, const JsonValue* result) {
  const JsonArray* rows = nullptr;
  if (result != nullptr) {
    if (const JsonValue* x = result->find("xrefs")) rows = x->if_array();
  }
  s.echo(fmt::format("{:<24} {:<8} {:<12} Path", "Xref name", "Type", "Status"));
  std::size_t n = 0;
  if (rows != nullptr) {
    for (const JsonValue& r : *rows) {
      // The widths are minimums, so a name longer than 24 characters is printed whole and pushes
      // the later columns right. Path comes last and needs no width.
      s.echo(fmt::format("{:<24} {:<8} {:<12} {}", text_or_empty(r.find("name")), text_or_empty(r.find("type")),
                         text_or_empty(r.find("status")), text_or_empty(r.find("path"))));
      ++n;
    }
  }
  s.echo("Total xref(s): " + std::to_string(n));
}

// Separates three results: a value on success, an empty optional when the parameters were rejected
// and the message echoed, and an error for anything else. A machine can thus carry on after a
// rejection, as the path prompts do with the next reference.
std::expected<std::optional<JsonValue>, EngineError> run_option(Session& s, const JsonValue& params) {
  auto r = run_dash_xref(s, params);
  if (r) return std::optional<JsonValue>(std::move(*r));
  if (const auto* bad_params = r.error().as<EngineError::InvalidParams>()) {
    s.echo(bad_params->message);
    return std::optional<JsonValue>();
  }
  return std::unexpected(r.error());
}

}  // namespace kavrel::commands::xref
