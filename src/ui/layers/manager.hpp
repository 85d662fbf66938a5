// The Layer Properties Manager: its remembered state, the list of shown
// layers it builds from the drawing (kept while the drawing, its revision and
// the filters stay the same), its toolbar, filter pane, table and status
// line. Every action is a request queued in the order it was made and run
// after the window is drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ui/layers/pickers.hpp"

namespace kavrel::doc {
class Drawing;
struct Layer;
struct Linetype;
struct Viewport;
}  // namespace kavrel::doc

namespace kavrel::engine {
class DocState;
}

namespace kavrel::commands::layer {
struct UsedLayerScan;
}

namespace kavrel::ui {
class CadApp;
namespace managers {
class TempStore;
}
}  // namespace kavrel::ui

namespace kavrel::ui::layers {

// The window's state for the whole run (never saved), under "lpm_state".
struct LpmState {
  std::string search;
  std::string new_state_name;
  std::optional<std::string> selected;
  Renaming rename;  // (layer, text of the rename field)
  std::optional<std::pair<std::string, std::string>> desc_edit;
  std::optional<std::string> chosen_state;
  bool descending = false;
  bool used_only = false;
};
inline constexpr std::string_view kStateKey = "lpm_state";
inline constexpr std::string_view kListKey = "lpm_list";

// The layer's name in full Unicode lower case; keys compare as bytes.
std::string sort_key(std::string_view name);
// The table positions of `layers` sorted by key, stable; reversed as a whole
// when descending.
std::vector<std::uint32_t> sorted_order(std::span<const doc::Layer> layers, bool descending);
// Of `order`, the layers that pass the used filter and the search text.
std::vector<std::uint32_t> shown_layers(std::span<const doc::Layer> layers, std::span<const std::uint32_t> order,
                                        const std::unordered_set<std::string>* used, bool used_only,
                                        std::string_view search);
// "Layer" and the first n from 1 whose name no layer holds (ASCII case ignored).
std::string new_layer_name(const doc::Drawing& drawing);

// The active viewport's handle and per-viewport layer entries.
struct ActiveVp {
  std::uint64_t handle = 0;
  const doc::Viewport* viewport = nullptr;
};

// What the rows read each frame.
struct RowContext {
  std::string_view current;                            // CLAYER
  const std::unordered_set<std::string>* used = nullptr;  // ASCII lower case
  std::optional<ActiveVp> viewport;
  std::span<const doc::Linetype> linetypes;
  std::span<const std::string> library;  // library linetypes not in the drawing
};

// The list the window shows, built from one drawing version under one set of
// filters; rebuilt when any of them changes.
struct ShownList {
  std::uint64_t doc_uid = 0;
  std::uint64_t revision = 0;
  std::shared_ptr<const doc::Drawing> drawing;  // held: the version read, never a reused address
  std::string search;
  bool descending = false;
  bool used_only = false;
  std::shared_ptr<const commands::layer::UsedLayerScan> used;
  std::vector<std::uint32_t> shown;  // positions in the drawing's layer table
  std::vector<std::string> library;
};
// The list for the document, reusing `previous` when it still applies.
std::shared_ptr<const ShownList> shown_list(const engine::DocState& doc, const LpmState& state,
                                            std::shared_ptr<const ShownList> previous);

// One row of the table (its cells, in column order); appends to `queue`.
void row(managers::TempStore& store, const doc::Layer& layer, const RowContext& ctx, LpmState& state,
         RequestQueue& queue);

// The filter pane: "Filters", "All", "All Used Layers", the viewport line.
void filter_pane(std::uint32_t heading, bool& used_only, std::optional<std::uint64_t> viewport);
// The layer-state drop-down's entries.
void state_list(std::span<const std::string> names, std::optional<std::string>& chosen, std::uint32_t heading);
// The search field at the toolbar's right end.
void search_field(std::string& search);
// The layer table: header, then the rows of `shown` (only those on screen
// are laid out).
void layer_table(managers::TempStore& store, const ShownList& list, const RowContext& ctx, LpmState& state,
                 RequestQueue& queue, float height);

// "Layers displayed: {shown} of {total}.   Current layer: {layer}", translated.
std::string status_text(std::size_t shown, std::size_t total, std::string_view current);

// One frame of the window while the `dialog` field names "layers".
void dialog(CadApp& app, bool& open);
// Forgets the shown list and the drawing it holds (the window may be shut
// while its last drawing closes).
void drop_list(managers::TempStore& store);

}  // namespace kavrel::ui::layers
