// Attribute display and synchronisation: ATTDISP (the ATTMODE header
// variable) and ATTSYNC, which rebuilds the attributes of every reference of
// a block from the block's current definitions, with the services the block
// attribute manager calls after each change (sync, tag renames, reference
// counts, the blocks that carry attributes).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/text.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::attribs {

using Run = std::expected<JsonValue, EngineError>;
using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;

// [SECTION] Synchronisation (attsync.cpp)

// The block's definitions that references carry (not constant), in store order.
std::vector<const doc::Attrib*> synced_defs(const doc::Block& block);
// The reference's new attribute list: one attribute per definition, placed
// through the reference's transform, keeping the value it had by tag.
std::vector<doc::Attrib> synced(const doc::Block& block, std::span<const doc::Attrib* const> defs,
                                const doc::Insert& ins);
// Rebuilds every reference of the block (model space, layouts, then the other
// block definitions) in the drawing; the block's stored name and the count.
// The drawing must hold the block.
std::pair<std::string, std::uint64_t> sync_in(doc::Drawing& d, const doc::Block& block);
// Gives the references' attributes tagged `old` (ASCII case ignored) the new
// tag; the number of references visited.
std::uint64_t rename_tag_in(doc::Drawing& d, std::string_view block, std::string_view old_tag,
                            std::string_view new_tag);

[[nodiscard]] std::expected<std::pair<std::string, std::uint64_t>, EngineError> sync(Session& s,
                                                                                   std::string_view name);
[[nodiscard]] std::expected<std::uint64_t, EngineError> rename_tag(Session& s, std::string_view block,
                                                                   std::string_view old_tag,
                                                                   std::string_view new_tag);
bool has_attdefs(const Session& s, std::string_view name);
// Non-anonymous blocks whose name a comma piece matches and that have a
// synchronised definition, in name order.
std::vector<std::string> blocks_with_attdefs(const Session& s, std::string_view patterns);
std::uint64_t reference_count(const doc::Drawing& d, std::string_view name);
[[nodiscard]] Run run_attsync(Session& s, const JsonValue& params);
MachinePtr make_attsync_machine(const Session& s);
// Comma-separated name patterns, each trimmed; at most the first 1000 (each
// is tried on every reference).
std::vector<std::string> pattern_pieces(std::string_view patterns);
// "ATTSYNC block {}: {} reference{} synchronized."
std::string synced_line(std::string_view block, std::uint64_t count);

// [SECTION] Display mode (attdisp.cpp)

// "n"/"normal" 1, "on" 2, "off" 0 (trimmed, any case); none otherwise.
std::optional<std::int64_t> attmode(std::string_view text);
// ATTMODE as 0, 1 or 2; anything else (absent, unreadable, other numbers) 1.
std::int64_t attmode_of(const doc::Drawing& d);
[[nodiscard]] Run set_attmode(Session& s, std::int64_t mode);
[[nodiscard]] Run run_attdisp(Session& s, const JsonValue& params);
MachinePtr make_attdisp_machine(const Session& s);

}  // namespace kavrel::commands::attribs
