// Associative arrays: the ARRAY, ARRAYRECT, ARRAYPOLAR, ARRAYEDIT and
// ARRAYCLOSE rows (specs.cpp), making an array as one block reference or as
// plain copies (create.cpp), the answer readers the machines share
// (readers.cpp) and the three creating machines (machines.cpp). Changing an
// existing array (regeneration, edits, source editing, ARRAYEDIT's machine)
// lives in edit/.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/array_records.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/units.hpp"
#include "geom/mat.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::array {

using Run = std::expected<JsonValue, EngineError>;
using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;

// Nesting of arrayed block references: at most this deep (the array adds
// two levels of its own, which the message counts).
inline constexpr unsigned kMaxNesting = 14;
inline constexpr unsigned kNestingShown = 16;
inline constexpr unsigned kDepthCap = 17;
// Shapes drawn by one preview.
inline constexpr std::size_t kMaxPreviewShapes = 2000;

inline constexpr std::string_view kInvalidParams = "The array parameters are not valid.";
inline constexpr std::string_view kInvalidKeyword = "Invalid option keyword.";
inline constexpr std::string_view kNoGrips = "Editing the array with grips is not available yet; choose an option.";
inline constexpr std::string_view kNoKeyPoints = "Key points are not available yet; specify a point.";
inline constexpr std::string_view kYesNo = "Requires Yes or No.";
inline constexpr std::string_view kNonzeroDistance = "Requires a nonzero distance.";
inline constexpr std::string_view kNumber = "Requires a number.";
inline constexpr std::string_view kNonzeroAngle = "Requires a nonzero angle.";
inline constexpr std::string_view kSpan360 =
    "The items would span more than 360 degrees; enter a smaller angle or fewer items.";
inline constexpr std::string_view kFillRange = "Requires a fill angle between -360 and 360 degrees (not 0).";
inline constexpr std::string_view kLevelsEcho = "Levels need an associative array; the copies are made on one level.";
inline constexpr std::string_view kElevationEcho =
    "Row elevations need an associative array; the copies stay at the same elevation.";

// The family's five rows (a new list on every call).
std::vector<CommandSpec> specs();

// [SECTION] Scripted forms (create.cpp)

[[nodiscard]] Run run_array(Session& s, const JsonValue& p);
[[nodiscard]] Run run_arrayrect(Session& s, const JsonValue& p);
[[nodiscard]] Run run_arraypolar(Session& s, const JsonValue& p);

// [SECTION] Making an array (create.cpp)

// "The array would create {total} objects; the limit is {limit} (MAXARRAY)...".
EngineError too_many(std::uint64_t total, std::uint64_t limit);
// Refuses an array of `total` objects past MAXARRAY, or past what the
// memory left to the program holds ("Not enough memory for the array of
// {total} objects..."): measured before anything is built, so the drawing is
// never taken for an array that could not be finished.
// `room`: the bytes the program may still take (memory_room()).
[[nodiscard]] std::expected<void, EngineError> check_array_size(std::uint64_t total, std::uint64_t maxarray,
                                                              std::uint64_t room);
[[nodiscard]] std::expected<void, EngineError> check_array_size(std::uint64_t total, std::uint64_t maxarray);
// What one object of an array costs the program, bytes: its record in the
// drawing and what drawing it takes (an item reference of a line measured
// 430 bytes, display list and GPU mesh included).
inline constexpr std::uint64_t kArrayObjectBytes = 512;
// Bytes the program may still take: the system's available memory, less
// where the address-space limit leaves less.
std::uint64_t memory_room() noexcept;
// Saturating products.
std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) noexcept;
// ARRAYASSOCIATIVITY of the active drawing: off only when it reads as 0.
bool associativity(const Session& s);
// The centre of the union of the objects' world boxes (model space, then
// layouts); the origin when there is none or it is not finite.
geom::Vec2 objects_centre(const doc::Drawing& d, std::span<const doc::Handle> handles);
// Associative: one block reference whose block holds the items; plain:
// transformed copies. Every check runs before the drawing is taken.
[[nodiscard]] Run create(Session& s, std::span<const doc::Handle> handles, doc::ArrayParams record,
                         bool associative, geom::Vec2 base);
// One transform per item on level 0 but the first: a turn about the base by
// the item's rotation, then its offset.
std::vector<geom::Mat3> item_mats(std::span<const doc::ArrayItem> items, geom::Vec2 base);
// The deepest block-reference nesting among the entities (0 to 17); `memory`
// keeps each block's depth by its upper-case name.
unsigned nesting(const doc::Drawing& d, std::span<const doc::Entity> entities,
                 std::unordered_map<std::string, unsigned>& memory, unsigned depth);
// A block member placed into the world through a reference: transformed,
// layer "0" and the ByBlock properties taken from the reference.
doc::Entity placed(const doc::Entity& reference, const doc::Entity& member, const geom::Mat3& m);
// The pieces of an associative array: the source objects at every item,
// replaced items as references of their own block; none for anything else.
std::optional<std::vector<doc::Entity>> explode_array(const doc::Drawing& d, const doc::Entity& e);
// The objects' geometry copied through each transform, at most 2000 shapes.
std::vector<doc::EntityKind> preview_copies(const Session& s, std::span<const doc::Handle> handles,
                                            std::span<const geom::Mat3> mats);

// [SECTION] Answer readers (readers.cpp)

EngineError other(std::string_view message);
// A whole number from 1 to `largest` from text; Enter gives the default;
// other input none.
[[nodiscard]] std::expected<std::optional<std::uint64_t>, EngineError> count(const Input& in, std::uint64_t def,
                                                                             std::uint64_t largest);
// Degrees from text read in the drawing's angle units; Enter the default.
[[nodiscard]] std::expected<std::optional<double>, EngineError> angle(const Input& in, const AngleSettings& a,
                                                                      double def);
// y… or n… from a keyword or text; Enter the default.
std::optional<bool> yes_no(const Input& in, bool def);
Prompt assoc_prompt(bool current);
// Four decimals: 15 shows as "15.0000".
std::string fixed4(double v);
// The count limit of a prompt: MAXARRAY ÷ (objects × the other counts).
std::uint64_t count_limit(std::uint64_t maxarray, std::uint64_t objects, std::uint64_t others);

// [SECTION] Machines (machines.cpp)

[[nodiscard]] MachinePtr make_array(const Session& s);
[[nodiscard]] MachinePtr make_rect(const Session& s);
[[nodiscard]] MachinePtr make_polar(const Session& s);

}  // namespace kavrel::commands::array
