// One open drawing inside the session: its current and last-saved drawing,
// title and path, selection, undo and redo history with the UNDO command's
// marks, group and control mode, the layout tab shown and the stored views.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/handle.hpp"
#include "doc/hatch.hpp"
#include "geom/vec.hpp"

namespace kavrel::commands::layer {
struct UsedLayerScan;
}

namespace kavrel::engine {

// A drawing as the session shares it: undo steps, the saved state and a
// running command's starting point hold the same object; a write makes the
// document's handle unique first (Session::doc_mut).
using SharedDrawing = std::shared_ptr<const doc::Drawing>;

// A view: centre and height in drawing units.
struct View {
  geom::Vec2 center;
  double height = 0;
  bool operator==(const View&) const = default;
};

// The view a space shows until one is stored for it.
inline constexpr View kDefaultView{{6, 4.5}, 10};

// One tile rectangle in canvas units from 0 to 1.
struct TileRect {
  geom::Vec2 lower_left;
  geom::Vec2 upper_right;
  bool operator==(const TileRect&) const = default;
};

// The views of the tiled model viewports as last applied or activated; the
// live tiles are computed from it and the drawing's "*Active" configuration.
struct ModelTiles {
  std::vector<TileRect> tile_rects;
  std::vector<View> tile_views;  // one per rectangle
  std::size_t active_tile = 0;
  bool operator==(const ModelTiles&) const = default;
};

// The paper-space viewport through which model space is edited.
struct ActiveViewport {
  doc::Handle handle;
  doc::Viewport viewport;
};

enum class UndoControl : std::uint8_t {
  All,   // every step kept
  None,  // undo off
  One,   // only the last step kept
};

// The UNDO command's state of one document.
struct UndoCtl {
  std::optional<std::uint32_t> group;  // undo depth when the open group began
  std::vector<std::uint32_t> marks;    // undo depths, ascending
  bool auto_ = true;
  bool combine = true;
  bool layer = true;
  UndoControl control = UndoControl::All;

  // The UNDOCTL value: 1 undo on, 2 one step only, 4 auto, 8 group open,
  // 16 combine, 32 layer.
  std::int64_t bits() const noexcept;
};

// One undo or redo step: the drawing before the command (shared, never
// copied), the selection then and the command's label.
struct Snapshot {
  std::string label;
  std::vector<doc::Handle> selection;
  SharedDrawing drawing;
};

class DocState {
 public:
  static constexpr std::size_t kMaxUndo = 2000;
  static constexpr std::size_t kMaxMarks = 1000;

  UndoCtl undo_ctl;
  std::optional<doc::Handle> active_vp;
  std::vector<Snapshot> undo;  // oldest first
  std::vector<Snapshot> redo;  // the next one to redo last
  std::vector<doc::Handle> selection;
  std::vector<doc::Handle> previous_selection;
  std::string title;
  ModelTiles tiles;
  std::vector<std::pair<doc::Space, View>> views;
  std::vector<View> zoom_history;
  std::optional<std::string> path;
  std::optional<std::string> layout;  // none: the Model tab
  SharedDrawing drawing;
  SharedDrawing saved;
  // Drawings other than `saved` that differ from it only in state never
  // written (see note_unwritten_change); valid while `saved` is `alike_of`.
  SharedDrawing alike_of;
  std::vector<SharedDrawing> saved_alike;
  std::uint64_t revision = 1;
  std::uint64_t generation = 0;  // rises on every write access to `drawing` (autosave sees in-place edits)
  std::uint64_t uid = 0;
  bool binary = false;
  // The layers objects use, from one complete scan of the drawing version it
  // holds (commands/layer/used.hpp); a cache, never saved or undone.
  mutable std::shared_ptr<const commands::layer::UsedLayerScan> used_layers;

  // A new document whose drawing and saved state are one new shared handle;
  // it takes the next process-wide document number.
  DocState(doc::Drawing drawing, std::string title, std::optional<std::string> path);

  // Neither the saved handle nor one of the drawings that write the same file
  // (identity, not content).
  bool modified() const noexcept;
  // After a change of state that is never written to the file (the hidden
  // objects): when the drawing before it, `before`, wrote the saved file, the
  // current drawing does too, so undo and redo between them stay unmodified.
  void note_unwritten_change(const SharedDrawing& before);
  // The undo depth.
  std::uint32_t depth() const noexcept { return static_cast<std::uint32_t>(undo.size()); }

  // Records one step as the control mode says; always empties the redo list.
  void push_undo(Snapshot snapshot);
  // Places a mark at the current undo depth.
  void undo_mark();
  // Closes an open group into one step labelled "Group"; false when none
  // was open.
  bool end_undo_group();
  // Sets the control mode; None and One also drop the group, the marks, the
  // redo list and all but (One) the newest step.
  void set_undo_control(UndoControl mode);

  // The stored view of a space, replacing an earlier one.
  void store_view(const doc::Space& space, View view);
  const View* stored_view(const doc::Space& space) const;

  // [SECTION] Views and zoom (view.cpp)
  static constexpr std::size_t kMaxZoomHistory = 50;

  // The viewport `active_vp` names in the shown layout's store, when it is a
  // viewport whose sheet height and view height are above 1e-12.
  std::optional<ActiveViewport> active_viewport() const;
  // The shown layout's name while model space is edited through a viewport.
  std::optional<std::string> edit_space() const;
  // The current view of the current space (through the active viewport).
  View view() const;
  // Makes the view current without history; through an unlocked viewport it
  // rewrites the viewport entity (the drawing changes and the revision rises).
  void store_view(View v);
  // store_view after recording the current view in the zoom history; views
  // that are not finite or not above 1e-12 high are ignored.
  void set_view(View v);
  // store_view for a valid view only.
  void set_view_quiet(View v);
  // The stored view of the shown space (model space or the shown layout).
  void put_paper_view(View v);
  // The view zoom operations change: an unlocked viewport's own view, else view().
  View zoom_frame() const;
  void set_zoom_frame(View v);
  double zoom_aspect(double fallback) const;
  std::optional<ActiveViewport> zoom_viewport() const;

  // After undo or redo replaced a drawing with `replaced`'s layouts: keeps
  // the shown layout when it still exists, follows a rename, else shows the
  // Model tab.
  void follow_layout(const doc::Drawing& replaced);
};

}  // namespace kavrel::engine
