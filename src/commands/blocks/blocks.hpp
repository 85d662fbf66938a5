// Blocks and attributes: block definition (BLOCK, -BLOCK), placing block
// references with their attributes (INSERT, scripted and typed), attribute
// definitions (ATTDEF), drawing files as blocks, write-block and base point
// (WBLOCK, BASE), the block listing and the family's command rows.
//
// Every road that defines a block ends in make_block; every road that places
// a reference ends in insert_with, so scripted and typed commands change the
// drawing the same way.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"
#include "geom/mat.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::blocks {

using Run = std::expected<JsonValue, EngineError>;
using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;

// [SECTION] Rows (specs.cpp)

// The family's rows, then the external-reference rows: 20 in all.
std::span<const CommandSpec> specs();

// [SECTION] Names and look-ups (block.cpp)

inline constexpr std::string_view kBlockId = "block";
inline constexpr std::string_view kInsertId = "insert";
inline constexpr std::string_view kAttdefId = "attdef";
inline constexpr std::string_view kWblockId = "wblock";
inline constexpr std::string_view kBaseId = "base";
inline constexpr std::string_view kNoHandleLeft = "no handle left: the drawing's handle seed is used up";

// At most 255 bytes, not blank, no leading "*", none of < > / \ " : ; ? * | , = `.
bool valid_block_name(std::string_view name);
// The key of the block the drawing's own look-up finds (the exact key, else
// the first key equal ignoring ASCII case); none when there is none.
std::optional<std::string> stored_key(const doc::Drawing& d, std::string_view name);
// Whether any of the entities leads, directly or through nested
// definitions, to a block named `name` (ASCII case ignored).
bool references_block(const doc::Drawing& d, std::span<const doc::Entity> entities, std::string_view name);
bool references_block(const doc::Drawing& d, std::span<const doc::EntityRef> entities, std::string_view name);
// Whether any of the named blocks is `name` or leads to it through nested
// definitions (ASCII case ignored).
bool leads_to_block(const doc::Drawing& d, std::vector<std::string> blocks, std::string_view name);
// The names of the blocks that are not anonymous, in name order.
std::vector<std::string> named_blocks(const doc::Drawing& d);
// The block-to-world matrix of a reference of a block with that base point.
geom::Mat3 block_transform(geom::Vec2 insert, geom::Vec2 base, double sx, double sy, double rotation);

// [SECTION] Block definition (block.cpp)

// Defines (or redefines) the block from the objects; keep is "retain",
// "convert" or anything else for delete. The reference made by "convert".
[[nodiscard]] std::expected<std::optional<doc::Handle>, EngineError> make_block(
    Session& s, std::string_view name, std::span<const doc::Handle> handles, std::string_view keep, double base_x,
    double base_y, std::string_view description);
[[nodiscard]] Run run_block(Session& s, const JsonValue& params);
[[nodiscard]] Run run_dash_block(Session& s, const JsonValue& params);
[[nodiscard]] Run run_list(Session& s, const JsonValue& params);
MachinePtr make_block_machine(const Session& s);
MachinePtr make_dash_block_machine(const Session& s);

// [SECTION] Placing references (place.cpp)

// The reference record without attributes; an override is the block point
// that lands on the insertion point.
doc::Insert insert_entity(const doc::Block& block, std::optional<geom::Vec2> base_override, double x, double y,
                          double sx, double sy, double rotation);
// Adds a reference of the block to the current space with one attribute per
// non-constant definition, valued from the map.
[[nodiscard]] std::expected<doc::Handle, EngineError> insert_with(Session& s, std::string_view name,
                                                                  std::optional<geom::Vec2> base_override,
                                                                  const JsonValue& values, double x, double y,
                                                                  double sx, double sy, double rotation);

// [SECTION] INSERT (insert.cpp, insert_machine.cpp)

[[nodiscard]] Run run_insert(Session& s, const JsonValue& params);
MachinePtr make_insert_machine(const Session& s);
// The INSERT machine at "Specify insertion point" for the named block, with
// no attribute questions (external references).
std::unique_ptr<Interactive> make_reference_insert_machine(std::string block);

// [SECTION] ATTDEF (attdef.cpp)

// TEXTSIZE when it reads as a finite number, else 0.2.
double default_text_height(const doc::Drawing& d);
doc::EntityKind attdef_kind(const Session& s, std::string_view tag, std::string_view prompt,
                            std::string_view default_value, double x, double y, double height, bool invisible);
[[nodiscard]] Run run_attdef(Session& s, const JsonValue& params);
MachinePtr make_attdef_machine(const Session& s);

// [SECTION] WBLOCK and BASE (wblock.cpp)

[[nodiscard]] Run run_wblock(Session& s, const JsonValue& params);
[[nodiscard]] Run run_base(Session& s, const JsonValue& params);

}  // namespace kavrel::commands::blocks

namespace kavrel::commands::attedit {

// The value given for the tag: the exact key, else the first key (byte
// order) equal ignoring ASCII case; text as it is, numbers as their JSON
// text, booleans as "true"/"false"; none otherwise.
std::optional<std::string> value_for(const JsonValue& values, std::string_view tag);
// The result with "unknownTags": the keys that match no attribute of the
// reference, when there is one.
JsonValue with_unknown_tags(const Session& s, doc::Handle handle, const JsonValue& values, JsonValue result);

}  // namespace kavrel::commands::attedit

namespace kavrel::commands::insert_file {

// The file bytes read for one candidate at most.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

// One file answer at the block-name question or in a scripted call.
struct FileRef {
  std::string name;
  std::string path;
  bool confirmed = false;

  // Not confirmed and a block of that name exists.
  bool ask_redefine(const Session& s) const;
  // Defines or redefines the block from the file's model space; the stored
  // name. The active drawing is replaced only when every step succeeded.
  [[nodiscard]] std::expected<std::string, EngineError> define(Session& s) const;
};

// The block name a file gives: its last component without the extension.
std::string stem(std::string_view path);
// A read hook's message without the spans it quotes in backquotes: a reader
// may quote what it failed on, and nothing of a file's bytes is repeated.
std::string without_quoted(std::string_view message);
// Whether the answer names a file (name=path, a folder separator, or a
// .dwg/.dxf ending) rather than an existing block.
std::optional<FileRef> file_ref(const Session& s, std::string_view text);
// The scripted INSERT's first pass: name trimmed, "*" turned into explode,
// `file` defined as a block.
[[nodiscard]] std::expected<JsonValue, EngineError> json_params(Session& s, const JsonValue& params);
// Replaces the reference by its pieces in the current space.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> explode_insert(Session& s, doc::Handle handle);
// The drawing's block names in ASCII upper case.
std::set<std::string> block_names(const doc::Drawing& d);

}  // namespace kavrel::commands::insert_file
