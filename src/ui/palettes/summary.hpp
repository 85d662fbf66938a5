// What the palettes show of a selection: its kind groups, the objects found,
// the common values of the shared properties and the handle texts. Built
// once per (document, drawing write, selection) and kept in the window's
// state store, so a frame with a large selection costs a comparison only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "doc/store.hpp"
#include "engine/doc_state.hpp"

namespace kavrel::ui::managers {
class TempStore;
}

namespace kavrel::ui::palettes {

inline constexpr std::string_view kVaries = "*VARIES*";

// How many of the found objects are of one kind (their handles are
// gathered only when asked for: `group_handles`).
struct KindGroup {
  doc::KindId kind{};
  std::size_t count = 0;
};

struct SelectionSummary {
  // The key: the document, the drawing it held and its write count, and the
  // selection (copied).
  std::uint64_t uid = 0;
  engine::SharedDrawing drawing;
  std::uint64_t generation = 0;
  std::vector<doc::Handle> selection;

  // A hash of the selection in order: ids of per-selection fields.
  std::uint64_t selection_hash = 0;
  std::vector<KindGroup> groups;  // in order of first occurrence
  std::size_t found = 0;
  // The object of the first selected handle (null when it is found nowhere),
  // and the only object found when exactly one is.
  doc::EntityRef first;
  doc::EntityRef single;
  // Common display texts; "*VARIES*" where the objects differ or none is found.
  std::string color, layer, linetype, ltscale, lineweight, transparency;
  // The common colour as a value; none when the colours differ or none is found.
  std::optional<doc::Color> common_color;
};

// Built from scratch (the benchmarks time this).
std::shared_ptr<const SelectionSummary> build_summary(std::uint64_t uid, const engine::SharedDrawing& drawing,
                                                      std::uint64_t generation, std::span<const doc::Handle> selection);
// The active document's summary, rebuilt only when its key changed; null
// without an active document.
std::shared_ptr<const SelectionSummary> summary(managers::TempStore& store, const engine::DocState* state);
// Forgets the kept summary, and with it the drawing it holds (for when no
// drawing is open).
void drop_summary(managers::TempStore& store);

// The found objects of one kind, in selection order.
std::vector<doc::Handle> group_handles(const SelectionSummary& s, doc::KindId kind);
// "handles": the texts of every selected handle, found or not.
JsonArray handle_texts(std::span<const doc::Handle> selection);
// "{} ({})" with the translated kind name or "All", or the kind name alone,
// or "No selection".
std::string summary_text(const SelectionSummary& s);
// A field id unique to a key and this selection.
std::string field_id(std::string_view key, const SelectionSummary& s);

}  // namespace kavrel::ui::palettes
