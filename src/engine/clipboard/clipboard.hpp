// The session clipboard: copies of objects with their base point and the
// definitions they need, pasted into any drawing of the session as loose
// objects or as one new block reference, and a DXF text form through which
// the interface trades it with the system's clipboard.
//
// Copy:  entities ─► defs_for (layers, linetypes, styles, nested blocks)
//                 ─► set (clip, clip_base, clip_meta.serial + 1)
// Paste: merge defs into the target (existing names win, anonymous blocks
//        renamed) ─► adopt each object (fresh handle, block names mapped)
//        ─► transform ─► ensure layer ─► append ─► select
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "engine/error.hpp"
#include "geom/mat.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::engine::clipboard {

// [SECTION] Definitions: gathering, merging, adoption

// Which definitions objects refer to; every name in ASCII upper case.
struct Used {
  std::unordered_set<std::string> layers;
  std::unordered_set<std::string> linetypes;
  std::unordered_set<std::string> text_styles;
  std::unordered_set<std::string> dim_styles;
  std::unordered_set<std::string> mleader_styles;
  std::unordered_set<std::string> table_styles;
  std::unordered_set<std::string> blocks;

  // Records what the entity uses; returns the block names it references,
  // as spelled in the entity.
  std::vector<std::string> note(const doc::Entity& e);
};

// Block name in the definitions drawing -> its name in the target.
using RenameMap = std::map<std::string, std::string, std::less<>>;

// Block entities noted per gathering, over all nested blocks.
inline constexpr std::uint64_t kMaxNotedBlockEntities = 5'000'000;
// Numbered names tried for a colliding anonymous block.
inline constexpr std::uint32_t kMaxBlockNameTries = 1'000'000;

// A new imperial drawing holding the source's header and exactly the table
// entries and block definitions (shared) the objects use; no layouts.
doc::Drawing defs_for(const doc::Drawing& source, const std::vector<doc::Entity>& objects);
doc::Drawing defs_for(const doc::Drawing& source, const std::vector<doc::Entity>& objects,
                      std::uint64_t block_entity_budget);

// The block names a merge would choose and the handles its block copies
// would take; changes nothing.
struct Plan {
  RenameMap names;
  std::uint64_t handles = 0;
};
Plan plan(const doc::Drawing& target, const doc::Drawing& defs);

inline constexpr std::string_view kNoHandleLeft = "no handle left: the drawing's handle seed is used up";

// Merges the definitions into the target: an entry whose name the target
// has (ignoring ASCII case) stays the target's; blocks the target lacks are
// copied with fresh handles, colliding anonymous ones under the next free
// number of their prefix. Fails, changing nothing, when the target's handle
// seed cannot cover the copied block entities plus `extra_handles`.
[[nodiscard]] std::expected<RenameMap, EngineError> merge(doc::Drawing& target, const doc::Drawing& defs,
                                                          std::uint64_t extra_handles = 0);

// A copy of the entity for the target: the target's next handle, block
// references renamed by the map, dimension associations dropped. None when
// the seed is used up (a handle is never handed out twice).
[[nodiscard]] std::optional<doc::Entity> adopt(doc::Drawing& target, const doc::Entity& e, const RenameMap& names);
// The same, rewriting the entity itself; false (the entity untouched) when
// the seed is used up.
[[nodiscard]] bool adopt_in_place(doc::Drawing& target, doc::Entity& e, const RenameMap& names);

// The drawing's block names in ASCII upper case.
std::set<std::string> block_names(const doc::Drawing& d);

// Whether `count` more handles can be handed out.
bool has_handles(const doc::Drawing& d, std::uint64_t count) noexcept;

// [SECTION] The session clipboard

inline constexpr std::size_t kMaxTextObjects = 50'000;
inline constexpr std::size_t kMaxSystemTextBytes = 268'435'456;
inline constexpr std::uint32_t kMaxPasteBlockNames = 1'000'000;

inline constexpr std::string_view kNoDrawingOpen = "no drawing open";
inline constexpr std::string_view kEmpty = "the clipboard is empty";
inline constexpr std::string_view kSameDrawing =
    "the clipboard holds objects from this drawing; Paste to Original Coordinates pastes into another drawing";

// Stores the objects with the active drawing's definitions.
[[nodiscard]] std::expected<void, EngineError> copy(Session& s, std::vector<doc::Entity> entities, geom::Vec2 base);
void set(Session& s, std::vector<doc::Entity> entities, doc::Drawing defs, std::optional<std::uint64_t> source,
         geom::Vec2 base);

// Availability of pasting; the reason when not available.
[[nodiscard]] std::expected<void, std::string> has_clip(const Session& s);
[[nodiscard]] std::expected<void, std::string> can_paste_orig(const Session& s);

// New copies in the current space under the transform, selected; their
// handles in clipboard order.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> paste(Session& s, const geom::Mat3& m);
// One new block holding copies, referenced at the point and selected.
[[nodiscard]] std::expected<doc::Handle, EngineError> paste_block(Session& s, geom::Vec2 at);
// The name PASTEBLOCK would give: "A$C" and 8 hex digits of seed + k.
std::optional<std::string> paste_block_name(const doc::Drawing& d);

// The clipboard as the DXF text of a small drawing; none when it cannot be
// written that way.
std::optional<std::string> system_text(const Session& s);
// Takes drawing text from the system clipboard as the new contents; false
// (nothing changed) when it is not such text.
bool load_system_text(Session& s, std::string_view text);

}  // namespace kavrel::engine::clipboard
