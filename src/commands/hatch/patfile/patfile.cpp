// The user hatch pattern list: patterns read from .pat text join one
// process-wide list (at most 4096, behind its mutex) beside the built-in
// patterns, are looked up by name and listed by "hatch.patterns".
#include <mutex>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/hatch/hatch.hpp"
#include "doc/library.hpp"
#include "engine/construct.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::hatch::patfile {

namespace {

// Keeps hatch patterns read from text in one list shared by the whole process, and answers lookups
// and listings from it. Text goes through load, which parses it and merges the result; the HATCH
// parameters, a typed file name and the patterns command all end there. Every access to the list
// holds the mutex, which is not recursive, so no function here may call another that locks while
// it holds it. Readers get copies and never references into the list.
struct Store {
  std::mutex mutex;
  std::vector<doc::UserPattern> list;
};

// A function-local static is built on first use, and the language makes that construction
// thread-safe.
Store& store() {
  static Store s;
  return s;
}

std::string joined(std::span<const std::string> parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

// Merges the parsed patterns one by one; added names those stored or replaced, warnings tells why
// others were left out. The lookup comes before the size limit, so a full list still accepts a new
// definition of a name it already holds.
Loaded load(std::string_view text) {
  doc::files::Parsed<doc::UserPattern> parsed = doc::files::parse_pat(text);
  Loaded out;
  out.warnings = std::move(parsed.warnings);
  Store& st = store();
  // Parsing is finished by now, so the lock covers only the merge.
  const std::lock_guard lock(st.mutex);
  for (doc::UserPattern& p : parsed.items) {
    if (doc::library::pattern(p.name) != nullptr) {
      out.warnings.push_back(p.name + " is a built-in pattern; the built-in definition is kept");
      continue;
    }
    auto it = std::find_if(st.list.begin(), st.list.end(),
                           [&](const doc::UserPattern& u) { return ascii_iequals(u.name, p.name); });
    if (it != st.list.end()) {
      // The name is copied out first, since the move that follows may leave p.name empty. The
      // replaced pattern keeps its position in the list.
      out.added.push_back(p.name);
      *it = std::move(p);
      continue;
    }
    if (st.list.size() >= kMaxUser) {
      out.warnings.push_back("more than " + std::to_string(kMaxUser) + " user patterns; " + p.name + " not loaded");
      continue;
    }
    out.added.push_back(p.name);
    st.list.push_back(std::move(p));
  }
  return out;
}

// Compares names without regard to ASCII case and returns a copy, which stays valid after the lock
// is released and the list changes.
std::optional<doc::UserPattern> user_pattern(std::string_view name) {
  Store& st = store();
  const std::lock_guard lock(st.mutex);
  for (const doc::UserPattern& u : st.list) {
    if (ascii_iequals(u.name, name)) return u;
  }
  return std::nullopt;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const doc::HatchPattern& p : doc::library::standard_patterns()) out.emplace_back(p.name);
  Store& st = store();
  const std::lock_guard lock(st.mutex);
  for (const doc::UserPattern& u : st.list) out.push_back(u.name);
  return out;
}

// An empty result means either a built-in pattern or an unknown name; callers can't tell the two
// apart from it.
std::vector<doc::PatternLine> lines_for(std::string_view name) {
  if (doc::library::pattern(name) != nullptr) return {};
  // u is this call's own copy, so moving its lines out leaves the shared list intact.
  if (auto u = user_pattern(name)) return std::move(u->lines);
  return {};
}

void clear() {
  Store& st = store();
  const std::lock_guard lock(st.mutex);
  st.list.clear();
}

// Having neither parameter is a success. It fails only if nothing at all was added: a text that
// holds just built-in names is refused, with the warnings as the reason, while one usable pattern
// among several is enough to go on.
std::expected<void, EngineError> load_param(const JsonValue& params) {
  auto text = helpers::support_text(kHatchId, params, "patternFile", "patternText");
  if (!text) return std::unexpected(text.error());
  if (!*text) return {};
  const Loaded loaded = load((*text)->text);
  if (loaded.added.empty()) {
    return std::unexpected(commands::bad(kHatchId, "no hatch pattern could be read from " + (*text)->source + ": " +
                                                  joined(loaded.warnings, "; ")));
  }
  return {};
}

// The result has three meanings: nullopt when the text is no .pat name, an empty string when it is
// one but gave no pattern, otherwise the name of the pattern to use.
std::optional<std::string> typed_file(Session& s, std::string_view typed) {
  const std::string lower = ascii_lowercase(typed);
  // The length test keeps size() - 4 from wrapping around, which would make substr throw.
  if (lower.size() < 4 || lower.substr(lower.size() - 4) != ".pat") return std::nullopt;
  JsonObject params;
  // Wrapping the typed name as a parameter object lets it take the same reading route as the JSON
  // commands.
  params.set("file", JsonValue(std::string(typed)));
  auto text = helpers::support_text(kHatchId, JsonValue(std::move(params)), "file", "text");
  if (!text || !*text) {
    if (!text) s.echo(text.error().display());
    return std::string();
  }
  const Loaded loaded = load((*text)->text);
  for (const std::string& w : loaded.warnings) s.echo(w);
  s.echo(std::to_string(loaded.added.size()) + " pattern(s) loaded from " + std::string(typed) + ": " +
         joined(loaded.added, ", "));
  const std::size_t slash = typed.find_last_of("/\\");
  std::string_view stem = slash == std::string_view::npos ? typed : typed.substr(slash + 1);
  stem = stem.substr(0, stem.size() >= 4 ? stem.size() - 4 : 0);
  // Prefers the pattern named like the file: "lib/Brick.pat" has the stem "Brick" and picks a
  // loaded "BRICK". Without such a match the first loaded pattern is taken.
  for (const std::string& n : loaded.added) {
    if (ascii_iequals(n, stem)) return n;
  }
  return loaded.added.empty() ? std::string() : loaded.added.front();
}

std::expected<JsonValue, EngineError> run_patterns(Session& /*s*/, const JsonValue& params) {
  constexpr std::string_view id = "hatch.patterns";
  if (params.is_object()) {
    // Clearing comes before loading, so clear together with a file leaves just that file's
    // patterns in the list.
    if (const JsonValue* c = params.find("clear"); c != nullptr && c->is_bool() && *c->if_bool()) clear();
  }
  auto text = helpers::support_text(id, params, "file", "text");
  if (!text) return std::unexpected(text.error());
  Loaded loaded;
  if (*text) loaded = load((*text)->text);
  JsonArray standard;
  for (const doc::HatchPattern& p : doc::library::standard_patterns()) standard.push_back(JsonValue(p.name));
  JsonArray user;
  {
    Store& st = store();
    // Taken only after load has returned, as load locks the same mutex; the enclosing block
    // releases it before the answer is put together.
    const std::lock_guard lock(st.mutex);
    for (const doc::UserPattern& u : st.list) {
      JsonObject o;
      o.set("name", JsonValue(u.name));
      o.set("description", JsonValue(u.description));
      o.set("families", JsonValue(u.lines.size()));
      user.push_back(JsonValue(std::move(o)));
    }
  }
  JsonArray added;
  for (std::string& n : loaded.added) added.push_back(JsonValue(std::move(n)));
  JsonArray warnings;
  for (std::string& w : loaded.warnings) warnings.push_back(JsonValue(std::move(w)));
  JsonObject out;
  out.set("added", JsonValue(std::move(added)));
  out.set("standard", JsonValue(std::move(standard)));
  out.set("user", JsonValue(std::move(user)));
  out.set("warnings", JsonValue(std::move(warnings)));
  return JsonValue(std::move(out));
}

CommandSpec patterns_row() {
  CommandSpec r;
  r.id = "hatch.patterns";
  r.label = "Hatch Patterns";
  r.params =
      "{file?: path to a .pat file | text?: its contents, clear?: bool} \u2192 {standard, user, added, warnings} "
      "(HATCH also takes patternFile | patternText)";
  r.available = commands::always;
  r.run = run_patterns;
  r.modifies = false;
  r.transparent = false;
  return r;
}

}  // namespace kavrel::commands::hatch::patfile
