// Changing an existing associative array: finding it and regenerating its
// block (regen.cpp), the scripted ARRAYEDIT and the operations it shares with
// its machine (ops.cpp), opening and closing the in-place edit of the source
// objects with ARRAYCLOSE (source.cpp), and the ARRAYEDIT machine
// (machine.cpp).
//
// Each operation comes in two forms: one on a working copy of the drawing,
// which callers throw away on any error, and one on the session that builds
// on a copy and commits it whole. So a refused change leaves neither a new
// block nor an undo step.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/cow.hpp"
#include "base/json_fwd.hpp"
#include "commands/array/array.hpp"
#include "doc/array_records.hpp"
#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "geom/mat.hpp"
#include "geom/vec.hpp"

namespace kavrel::commands::array::edit {

using Item = std::array<std::uint32_t, 3>;  // column or item, row, level

inline constexpr std::string_view kEditing = "An array's source objects are being edited; enter ARRAYCLOSE first.";
inline constexpr std::string_view kScaleZero = "The array's scale is zero.";
inline constexpr std::string_view kSourceMissing = "The array's source block is missing.";
inline constexpr std::string_view kNoSuchItem = "The array has no such item.";
inline constexpr std::string_view kNotArray = "The object is not an associative array.";

// [SECTION] Finding and regenerating (regen.cpp)

struct ArrayOf {
  doc::Entity entity;  // the array's reference as it is now
  doc::Insert insert;
  Cow<doc::Block> block;  // the array block
  doc::ArrayParams record;

  // Block to world: the insert's placement of the array block's base point.
  geom::Mat3 placement() const;
};

[[nodiscard]] std::expected<ArrayOf, EngineError> array_of(const doc::Drawing& d, doc::Handle h);
// The whole array block made anew from the record under a new name and the
// array pointed at it; the blocks it no longer needs are dropped.
[[nodiscard]] std::expected<void, EngineError> rebuild(doc::Drawing& w, std::uint64_t maxarray, doc::Handle h,
                                                       doc::ArrayParams record, std::optional<geom::Vec2> insert);
[[nodiscard]] std::expected<void, EngineError> rebuild(Session& s, doc::Handle h, doc::ArrayParams record,
                                                       std::optional<geom::Vec2> insert);
// Removes the anonymous candidates that nothing refers to any more.
void drop_unused(doc::Drawing& d, std::span<const std::string> candidates);
// Builds on a copy of the active drawing and commits it when `change`
// succeeds; nothing is taken when it fails.
[[nodiscard]] std::expected<void, EngineError> on_copy(
    Session& s, const std::function<std::expected<void, EngineError>(doc::Drawing&)>& change);

// [SECTION] Edit operations (ops.cpp)

[[nodiscard]] Run run_arrayedit(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<void, EngineError> apply_params(doc::ArrayParams& record, const JsonValue& p,
                                                            const geom::Mat3& inverse);
[[nodiscard]] std::expected<std::optional<double>, EngineError> num_param(const JsonValue& p, std::string_view key);
std::optional<Item> item_param(const JsonValue& v);
[[nodiscard]] std::expected<double, EngineError> fill_angle(double degrees);
[[nodiscard]] std::expected<double, EngineError> fill_from_between(std::uint64_t items, double between);
// Moves the array's base point to p, every item staying where it is.
[[nodiscard]] std::expected<void, EngineError> rebase(doc::Drawing& w, std::uint64_t maxarray, doc::Handle h,
                                                      geom::Vec2 p);
// A new anonymous block of the objects in the array's own coordinates,
// based at `base`; its name.
[[nodiscard]] std::expected<std::string, EngineError> block_from(doc::Drawing& w, doc::Handle h,
                                                                 std::span<const doc::Handle> objects, geom::Vec2 base);
std::optional<Item> item_at(const doc::Drawing& d, doc::Handle h, geom::Vec2 p, double tolerance);
geom::Vec2 centroid(const doc::Drawing& d, std::span<const doc::Handle> handles);
// The inverse placement; "The array's scale is zero." when there is none.
[[nodiscard]] std::expected<geom::Mat3, EngineError> inverse_placement(const ArrayOf& a);

// [SECTION] Source editing (source.cpp)

struct OpenEdit {
  std::string block;  // the array block carrying the edit
  doc::SourceEdit edit;
};

std::optional<OpenEdit> open_edit(const doc::Drawing& d);
[[nodiscard]] std::expected<void, EngineError> refuse_while_editing(const Session& s);
// The copies placed on a working copy (no selection, no echo).
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> open_source_in(doc::Drawing& w, doc::Handle h,
                                                                                  Item item);
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> open_source(Session& s, doc::Handle h, Item item);
[[nodiscard]] Run close_source(Session& s, bool save);
[[nodiscard]] Run run_arrayclose(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<geom::Mat3, EngineError> item_place(const doc::ArrayParams& record, Item item);
// The entity is a block reference that reaches one of the named blocks.
bool refers_to(const doc::Drawing& d, const doc::Entity& e, std::span<const std::string> names);

// [SECTION] Machines (machine.cpp, source.cpp)

[[nodiscard]] MachinePtr make_edit(const Session& s);
[[nodiscard]] MachinePtr make_close(const Session& s);

// Makes the working copy the drawing (one write).
[[nodiscard]] std::expected<void, EngineError> commit_copy(Session& s, doc::Drawing&& w);

}  // namespace kavrel::commands::array::edit
