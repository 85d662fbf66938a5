// The command alias file reader, the alias store and REINIT and ALIASEDIT.
//
// Call flow: REINIT/ALIASEDIT ─► support text ─► parse (no lock) ─► load
// (store replaced under the lock) ─► listing.
#include "commands/file/pgp.hpp"

#include <map>
#include <mutex>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "engine/construct.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::file::pgp {

namespace {

// Keeps one process-wide table of user aliases and fills it from alias text or from JSON edits.
// parse turns text into pairs and warnings, load swaps them into the store, user_alias looks one
// up, and listing reports the state for both commands. Every access to the map or the source holds
// this lock. The mutex is not recursive, so code holding it must not call load, listing or
// user_alias.
struct Store {
  std::mutex lock;
  // The path a REINIT without parameters reads again; loading inline text leaves it as it was.
  std::optional<std::string> source;
  // Keys are trimmed, lower-cased aliases; values are registry ids, not the words the user wrote.
  std::map<std::string, std::string> map;
};

Store& store() {
  static Store s;
  return s;
}

struct Parsed {
  std::vector<std::pair<std::string, std::string>> aliases;  // in line order
  std::vector<std::string> warnings;
};

// Warnings past kMaxWarnings are dropped without a sign, so a full list may not be the whole
// story.
void warn(Parsed& p, std::size_t line, std::string text) {
  if (p.warnings.size() >= kMaxWarnings) return;
  p.warnings.push_back("line " + std::to_string(line) + ": " + text);
}

bool bad_alias_char(char32_t c) {
  return is_white_space(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == U'\'' || c == U'{';
}

// Leading asterisks, blanks, underscores and full stops dropped, lower-cased.
std::string command_word(std::string_view text) {
  // The order matters: asterisks go first, then blanks, then underscores and full stops. "*
  // _.LINE" gives "line", while "_*LINE" keeps its asterisk.
  std::string_view t = trim_white_space(text);
  while (!t.empty() && t.front() == '*') t.remove_prefix(1);
  t = trim_white_space(t);
  while (!t.empty() && (t.front() == '_' || t.front() == '.')) t.remove_prefix(1);
  return ascii_lowercase(t);
}

Parsed parse(std::string_view text) {
  Parsed out;
  // Byte-order marks at the very start.
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Lets a repeated alias overwrite its first entry without a search through the list.
  std::map<std::string, std::size_t> index;  // alias → position in out.aliases
  std::size_t line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a line break leaves nothing behind, which ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Comments are cut first, so a line holding only a comment becomes empty, and a long comment
    // does not count towards kMaxLineChars.
    line = line.substr(0, line.find(';'));
    line = trim_white_space(line);
    if (line.empty()) continue;
    if (utf8_length(line) > kMaxLineChars) {
      warn(out, line_no, "line too long; skipped");
      continue;
    }
    // The first comma splits the line: "L, *LINE" becomes "L" and " *LINE".
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
      warn(out, line_no, "`" + std::string(line) + "` is not ALIAS, *COMMAND; skipped");
      continue;
    }
    const std::string_view alias_part = line.substr(0, comma);
    const std::string_view command_part = line.substr(comma + 1);
    // The asterisk marks a registry command. Without one, as in "ED, EDIT", the line names an
    // outside program and gets only a warning.
    if (!trim_white_space_start(command_part).starts_with('*')) {
      warn(out, line_no,
           std::string(trim_white_space(alias_part)) +
               " is an external command; Kavrel doesn't run programs from alias files");
      continue;
    }
    auto alias = alias_name(alias_part);
    if (!alias) {
      warn(out, line_no, alias.error() + "; skipped");
      continue;
    }
    const std::string_view as_written = trim_white_space(alias_part);
    // A command's own name wins over an alias, so a file cannot redirect an existing command.
    if (find_command(*alias) != nullptr) {
      warn(out, line_no, std::string(as_written) + " is a command name; it stays the command; skipped");
      continue;
    }
    auto id = command_id(command_part);
    if (!id) {
      warn(out, line_no,
           std::string(as_written) + ": unknown command " + std::string(trim_white_space(command_part)) + "; skipped");
      continue;
    }
    // The later line wins but keeps the earlier position. This comes before the limit check, so
    // redefining an alias does not count as a new one.
    if (const auto it = index.find(*alias); it != index.end()) {
      out.aliases[it->second].second = std::move(*id);
      continue;
    }
    // Stops reading instead of skipping, so the limit gives one warning, not one for each
    // remaining line.
    if (out.aliases.size() >= kMaxAliases) {
      warn(out, line_no, "more than " + std::to_string(kMaxAliases) + " aliases; the rest are skipped");
      break;
    }
    // Must come before the append: size() is still the new entry's position, and the next line
    // moves the alias away.
    index.emplace(*alias, out.aliases.size());
    out.aliases.emplace_back(std::move(*alias), std::move(*id));
  }
  return out;
}

// The file or text of the parameters; `from_file` says which was read.
struct Source {
  std::string text;
  std::optional<std::string> path;
};

// Three outcomes: an error, an empty optional when the parameters name no source, or the text that
// was read.
std::expected<std::optional<Source>, EngineError> read_source(std::string_view id, const JsonValue& params) {
  auto t = helpers::support_text(id, params, "file", "text");
  if (!t) return std::unexpected(t.error());
  if (!*t) return std::optional<Source>{};
  const JsonValue* text = params.find("text");
  const bool from_text = text != nullptr && text->is_string();
  Source s{std::move((*t)->text), std::nullopt};
  // Inline text carries no path, so load will keep the source it remembers.
  if (!from_text) s.path = std::move((*t)->source);
  return std::optional<Source>{std::move(s)};
}

}  // namespace

// Replaces rather than merges: aliases added earlier through `set` are gone afterwards, and empty
// text leaves an empty store. Parsing and building the map happen before the lock is taken, so
// lookups wait only for the swap.
Loaded load(std::string_view text, std::optional<std::string> source) {
  Parsed parsed = parse(text);
  std::map<std::string, std::string> map;
  for (auto& [alias, id] : parsed.aliases) map[std::move(alias)] = std::move(id);
  Store& s = store();
  std::lock_guard lock(s.lock);
  s.map = std::move(map);
  if (source) s.source = std::move(source);
  return Loaded{s.map.size(), std::move(parsed.warnings)};
}

// The length limit counts characters, not bytes, and malformed UTF-8 is refused. Only ASCII
// letters are lower-cased. The error is a bare message to which callers add the line number or
// command name.
std::expected<std::string, std::string> alias_name(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  const auto refused = [t] { return std::unexpected("`" + std::string(t) + "` can't be an alias"); };
  const std::size_t chars = utf8_length(t);
  if (chars == 0 || chars > kMaxAliasChars) return refused();
  std::size_t pos = 0;
  while (pos < t.size()) {
    const auto c = utf8_next(t, pos);
    if (!c || bad_alias_char(*c)) return refused();
  }
  return ascii_lowercase(t);
}

// Returns the id of the row found, which may differ from the word given when find_command matches
// by another name.
std::optional<std::string> command_id(std::string_view text) {
  const std::string word = command_word(text);
  if (word.empty()) return std::nullopt;
  const CommandSpec* row = find_command(word);
  if (row == nullptr) return std::nullopt;
  return std::string(row->id);
}

// The name is compared as given, so callers lower-case it first. The id is returned as a copy,
// which stays valid once the lock is released.
std::optional<std::string> user_alias(std::string_view name) {
  Store& s = store();
  std::lock_guard lock(s.lock);
  const auto it = s.map.find(std::string(name));
  if (it == s.map.end()) return std::nullopt;
  return it->second;
}

// `loaded` is the caller's count and need not equal the number of aliases listed, which is read
// from the store at this moment.
JsonValue listing(const std::vector<std::string>& warnings, std::size_t loaded) {
  JsonObject aliases;
  JsonValue file(nullptr);
  {
    Store& s = store();
    std::lock_guard lock(s.lock);
    for (const auto& [alias, id] : s.map) aliases.set(alias, JsonValue(id));
    if (s.source) file = JsonValue(*s.source);
  }
  JsonArray w;
  for (const auto& text : warnings) w.emplace_back(text);
  JsonObject o;
  o.set("aliases", JsonValue(std::move(aliases)));
  o.set("file", std::move(file));
  o.set("loaded", JsonValue(static_cast<std::uint64_t>(loaded)));
  o.set("warnings", JsonValue(std::move(w)));
  return JsonValue(std::move(o));
}

std::expected<JsonValue, EngineError> run_reinit(Session& session, const JsonValue& params) {
  auto src = read_source("reinit", params);
  if (!src) return std::unexpected(src.error());
  if (*src) {
    Loaded l = load((*src)->text, (*src)->path);
    session.echo(std::to_string(l.count) + " command alias(es) loaded.");
    return listing(l.warnings, l.count);
  }
  // The path is copied and the lock released before load runs, because load takes the same lock.
  std::optional<std::string> source;
  {
    Store& s = store();
    std::lock_guard lock(s.lock);
    source = s.source;
  }
  // Not an error: aliases set by hand stay and are listed, with 0 loaded.
  if (!source) {
    session.echo("No command alias file is loaded; ALIASEDIT {file} loads one.");
    return listing({}, 0);
  }
  // A file that cannot be read returns here, before load, so the current aliases survive.
  auto again = read_source("reinit", JsonValue(JsonObject{{"file", *source}}));
  if (!again) return std::unexpected(again.error());
  if (!*again) return std::unexpected(bad("reinit", "no alias file"));
  Loaded l = load((*again)->text, *source);
  session.echo(std::to_string(l.count) + " command alias(es) loaded from " + *source + ".");
  return listing(l.warnings, l.count);
}

// The steps run in a fixed order: clear, load, set, remove. So `clear` with `set` starts from an
// empty store, and an alias in both `set` and `remove` ends up absent. An error returns at once
// and leaves the earlier steps in effect.
std::expected<JsonValue, EngineError> run_aliasedit(Session& /*session*/, const JsonValue& params) {
  const JsonValue* clear = params.is_object() ? params.find("clear") : nullptr;
  // Only a JSON true clears. The source is forgotten too, so a plain REINIT has nothing to read
  // again.
  if (clear != nullptr && clear->if_bool() != nullptr && *clear->if_bool()) {
    Store& s = store();
    std::lock_guard lock(s.lock);
    s.map.clear();
    s.source.reset();
  }
  auto src = read_source("aliasedit", params);
  if (!src) return std::unexpected(src.error());
  std::vector<std::string> warnings;
  std::size_t loaded = 0;
  if (*src) {
    Loaded l = load((*src)->text, (*src)->path);
    warnings = std::move(l.warnings);
    loaded = l.count;
  }
  if (const JsonValue* set = params.is_object() ? params.find("set") : nullptr; set != nullptr && !set->is_null()) {
    const JsonObject* entries = set->if_object();
    if (entries == nullptr) return std::unexpected(bad("aliasedit", "`set` is an object {alias: command}"));
    // Counts the entries given, including those that overwrite: three from a file and two here
    // report 5.
    loaded += entries->size();
    for (const auto& [key, value] : *entries) {
      auto alias = alias_name(key);
      if (!alias) return std::unexpected(bad("aliasedit", alias.error()));
      const auto name = value.as_string();
      if (!name) return std::unexpected(bad("aliasedit", key + ": the command must be a name"));
      auto id = command_id(*name);
      if (!id) return std::unexpected(bad("aliasedit", key + ": unknown command " + std::string(*name)));
      Store& s = store();
      std::lock_guard lock(s.lock);
      // The limit applies to new keys only; a full store still lets an existing alias change its
      // command.
      if (!s.map.contains(*alias) && s.map.size() >= kMaxAliases) {
        return std::unexpected(bad("aliasedit", "more than " + std::to_string(kMaxAliases) + " aliases"));
      }
      s.map[*alias] = std::move(*id);
    }
  }
  if (const JsonValue* remove = params.is_object() ? params.find("remove") : nullptr;
      remove != nullptr && !remove->is_null()) {
    const JsonArray* names = remove->if_array();
    if (names == nullptr) return std::unexpected(bad("aliasedit", "`remove` is a list of aliases"));
    Store& s = store();
    std::lock_guard lock(s.lock);
    for (const auto& n : *names) {
      // Lower-cased and trimmed like the stored keys. Unknown aliases and items that are not
      // strings are ignored.
      if (const auto text = n.as_string()) s.map.erase(ascii_lowercase(trim_white_space(*text)));
    }
  }
  // listing locks the store itself, so it must run after the guards above have gone out of scope.
  return listing(warnings, loaded);
}

std::span<const CommandSpec> rows() {
  static const std::vector<CommandSpec> specs{
      CommandSpec{.shortcut = std::nullopt,
                  .id = "aliasedit",
                  .label = "Command Aliases",
                  .menu = {},
                  .aliases = {},
                  .params = "{file?: path to a .pgp alias file | text?: its contents, set?: {alias: command}, "
                            "remove?: [alias], clear?: bool} → {aliases, file, loaded, warnings}",
                  .factory = nullptr,
                  .available = commands::always,
                  .run = run_aliasedit,
                  .modifies = false,
                  .transparent = false},
      CommandSpec{.shortcut = std::nullopt,
                  .id = "reinit",
                  .label = "Reinitialize",
                  .menu = {},
                  .aliases = {},
                  .params = "{file? | text?} (default: the alias file loaded last)",
                  .factory = nullptr,
                  .available = commands::always,
                  .run = run_reinit,
                  .modifies = false,
                  .transparent = false},
  };
  return specs;
}

}  // namespace kavrel::commands::file::pgp
