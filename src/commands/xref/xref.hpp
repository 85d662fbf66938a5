// External references: drawings attached to the host as live reference
// blocks (XATTACH), listed, reloaded, unloaded, detached, re-pathed and bound
// (XREF, -XREF), single dependent symbols bound (XBIND), a reference's file
// opened (XOPEN), and every reference loaded after OPEN.
//
// The loader (load.cpp, import.cpp) reads a referenced file and copies its
// model space into the reference block, its symbols under "{ref}|{name}";
// the binder (bind/) turns those names into ordinary ones. The commands
// decide which references they act on and what they echo.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::xref {

inline constexpr std::string_view kXattachId = "xattach";
inline constexpr std::string_view kDashXrefId = "-xref";
inline constexpr std::string_view kXbindId = "xbind";
inline constexpr std::string_view kXopenId = "xopen";

// The kind of a dependent symbol; renaming is keyed by (kind, name).
enum class Sym : std::uint8_t { Layer, Linetype, TextStyle, DimStyle, Block, MLeaderStyle, TableStyle };

// The result of loading one reference: its stored name (empty for a line
// about a nested reference), the path it was read from or why it was not,
// and the state it was left in.
struct Outcome {
  std::string name;
  std::string detail;
  doc::XrefStatus status = doc::XrefStatus::NotLoaded;
};

// [SECTION] Loader (load.cpp, import.cpp)

namespace load {

inline constexpr std::size_t kMaxDepth = 16;
inline constexpr std::size_t kMaxFiles = 1000;
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{512} << 20;
inline constexpr std::uint64_t kMaxObjects = 4'000'000;

// One walk through a reference and everything it references.
struct LoadWalk {
  std::vector<std::filesystem::path> chain;  // canonical paths being loaded, outermost first
  std::vector<std::string> messages;
  std::uint64_t objects = 0;
  std::size_t files = 0;
};

// A new name for a (kind, name) an entity holds, or none to keep it.
// A held name, so an entity takes it without the text being looked up again.
using Renaming = std::function<std::optional<doc::SharedName>(Sym, const std::string&)>;

// Loads the named reference block of `d` (and what it references in turn),
// finding relative files from the host file's folder; its outcome first,
// then one per nested reference that failed.
std::vector<Outcome> load(doc::Drawing& d, std::string_view name, const std::optional<std::string>& host_path);
// `load` for every reference not unloaded by the user and not itself
// dependent, in name order.
std::vector<Outcome> load_all(doc::Drawing& d, const std::optional<std::string>& host_path);
// Where a saved path leads now: beside the host, else its bare file name in
// the host's folder; regular files only.
std::optional<std::filesystem::path> find(std::string_view saved, const std::optional<std::filesystem::path>& folder);
// The folder relative saved paths of a document are resolved from: the
// parent of its file path ("" for a bare file name); none without a path.
std::optional<std::filesystem::path> host_folder(const std::optional<std::string>& host_path);
std::filesystem::path canonical(const std::filesystem::path& p);
// Takes a reference's contents away: its nested blocks and its entities.
void clear(doc::Drawing& d, std::string_view name);
// Removes the reference, its dependent symbols and blocks and every insert
// of it; the number of inserts erased.
std::uint64_t detach(doc::Drawing& d, std::string_view name);
// Points whatever outside the reference still names one of its removed
// dependent records at a record that exists (layer 0, ByLayer, Standard;
// inserts of a removed block are erased), so no name is left dangling.
void settle(doc::Drawing& d, std::string_view name);

// The read drawing as the contents of the host's reference block `ref`. Its
// entities are taken out of it (each renumbered and renamed in place, not
// copied): the read drawing is left without them.
[[nodiscard]] std::expected<void, std::string> import(doc::Drawing& host, const std::string& ref,
                                                      doc::Drawing& read, LoadWalk& walk);
// Rewrites the symbol names the entity holds through the renaming.
void rename_refs(doc::Entity& e, const Renaming& rename);
// Whether the entity holds a name the renaming would change.
bool renames_any(const doc::Entity& e, const Renaming& rename);

}  // namespace load

// [SECTION] Binder (bind/bind.cpp)

namespace bind {

// Binds a whole loaded reference: its block becomes an ordinary block, its
// dependent symbols ordinary ones ("{ref}${n}${name}", or "{name}" with
// `insert`). Changes nothing on failure.
[[nodiscard]] std::expected<void, std::string> bind(doc::Drawing& d, std::string_view name, bool insert);
// Adds an ordinary copy "{ref}$0${name}" of one dependent symbol and of the
// dependent symbols it needs; the bound name.
[[nodiscard]] std::expected<std::string, std::string> xbind_in(doc::Drawing& d, Sym kind, std::string_view name,
                                                               std::size_t depth);
bool taken(const doc::Drawing& d, Sym kind, std::string_view name);
std::vector<std::string> names(const doc::Drawing& d, Sym kind);

}  // namespace bind

// [SECTION] Attaching (attach.cpp)

// Defines and loads a reference in the active drawing; the name of the block
// to insert (an existing reference to the same file is reused).
[[nodiscard]] std::expected<std::string, EngineError> attach(Session& s, std::string_view name, std::string_view path,
                                                             bool overlay);
[[nodiscard]] std::expected<JsonValue, EngineError> run_xattach(Session& s, const JsonValue& params);
// The reference record of one reference block.
JsonValue describe(const doc::Drawing& d, const doc::Block& block, const std::optional<std::string>& host_path);
// One command-line line per outcome.
void echo_all(Session& s, const std::vector<Outcome>& outcomes);
// Loads every reference of an opened document, keeps the result as its
// unchanged state, shows all of model space and echoes one line per outcome.
void after_open(Session& s, std::size_t index);
bool valid_xref_name(std::string_view name);

// [SECTION] Managing (manage.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_xref(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_dash_xref(Session& s, const JsonValue& params);
// The references an option acts on: a "names" text as wildcard patterns, a
// "names" array or a "name" text as exact names (each must name a reference).
[[nodiscard]] std::expected<std::vector<std::string>, EngineError> named(const Session& s, const JsonValue& params);
std::vector<std::string> matching(const doc::Drawing& d, std::string_view pattern);
// The reference block `name` names (exact, then ASCII case-insensitive);
// none for an ordinary block or a reference brought in by another one.
std::optional<std::string> reference_named(const doc::Drawing& d, std::string_view name);
// Echoes the reference table of a listing result.
void list(Session& s, const JsonValue* result);
// -XREF for the interactive machine: invalid parameters are echoed and give
// no result.
[[nodiscard]] std::expected<std::optional<JsonValue>, EngineError> run_option(Session& s, const JsonValue& params);

// [SECTION] Binding symbols and opening (symbols.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_xbind(Session& s, const JsonValue& params);
std::vector<std::string> dependents(const doc::Drawing& d, Sym kind, std::string_view pattern);
// The dependent symbols of that table named exactly (ASCII case ignored) by
// one of the names, in table order.
std::vector<std::string> dependents_named(const doc::Drawing& d, Sym kind, std::span<const std::string> names);
[[nodiscard]] std::expected<JsonValue, EngineError> run_xopen(Session& s, const JsonValue& params);

// [SECTION] Machines (machines.cpp)

std::expected<std::unique_ptr<Interactive>, EngineError> make_xattach_machine(const Session& s);
std::expected<std::unique_ptr<Interactive>, EngineError> make_dash_xref_machine(const Session& s);
std::expected<std::unique_ptr<Interactive>, EngineError> make_xbind_machine(const Session& s);
std::expected<std::unique_ptr<Interactive>, EngineError> make_xopen_machine(const Session& s);

}  // namespace kavrel::commands::xref
