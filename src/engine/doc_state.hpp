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
#include "geom/vec.hpp"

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

// The tiled model viewports of a document; filled by the viewport commands.
struct ModelTiles {
  bool operator==(const ModelTiles&) const = default;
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
  std::uint64_t revision = 1;
  std::uint64_t uid = 0;
  bool binary = false;

  // A new document whose drawing and saved state are one new shared handle;
  // it takes the next process-wide document number.
  DocState(doc::Drawing drawing, std::string title, std::optional<std::string> path);

  // Not the saved handle (identity, not content).
  bool modified() const noexcept { return drawing != saved; }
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

  // After undo or redo replaced a drawing with `replaced`'s layouts: keeps
  // the shown layout when it still exists, follows a rename, else shows the
  // Model tab.
  void follow_layout(const doc::Drawing& replaced);
};

}  // namespace kavrel::engine
