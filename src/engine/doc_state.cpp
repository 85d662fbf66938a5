// Documents and their undo history: recording, marks, groups, control modes
// and the layout tab that follows an undone or redone change.
#include "engine/doc_state.hpp"

#include <algorithm>
#include <atomic>

namespace kavrel::engine {

namespace {

// Document numbers are never reused within a run.
std::atomic<std::uint64_t> next_uid{1};

// A mark is an undo depth, so one above the current depth points at steps that are gone. A mark
// equal to the depth still holds.
void drop_marks_above(std::vector<std::uint32_t>& marks, std::uint32_t depth) {
  std::erase_if(marks, [depth](std::uint32_t m) { return m > depth; });
}

// Stops at 0, since an unsigned subtraction would wrap to a huge depth.
std::uint32_t floor_sub(std::uint32_t v, std::uint32_t k) noexcept { return v > k ? v - k : 0; }

}  // namespace

// The values add up: full control with only auto_ set gives 1 + 4 = 5, and control One alone gives
// 3.
std::int64_t UndoCtl::bits() const noexcept {
  std::int64_t v = 0;
  if (control != UndoControl::None) v |= 1;
  if (control == UndoControl::One) v |= 2;
  if (auto_) v |= 4;
  if (group) v |= 8;
  if (combine) v |= 16;
  if (layer) v |= 32;
  return v;
}

// `saved` shares the pointer just given to `drawing`, so a new document starts unmodified. That
// needs `drawing` to be initialised first.
DocState::DocState(doc::Drawing d, std::string t, std::optional<std::string> p)
    : title(std::move(t)),
      path(std::move(p)),
      drawing(std::make_shared<doc::Drawing>(std::move(d))),
      saved(drawing),
      uid(next_uid.fetch_add(1, std::memory_order_relaxed)) {}

// Compares pointers, not contents. The saved_alike list counts only while alike_of is still the
// saved drawing; after another save it is stale.
bool DocState::modified() const noexcept {
  if (drawing == saved) return false;
  if (alike_of != saved) return true;
  return std::ranges::find(saved_alike, drawing) == saved_alike.end();
}

// Call this after `drawing` has been replaced, passing the previous one. The new drawing counts as
// saved only if the previous one did, so real unsaved changes stay visible.
void DocState::note_unwritten_change(const SharedDrawing& before) {
  const bool was_saved = before == saved || (alike_of == saved && std::ranges::find(saved_alike, before) !=
                                                                       saved_alike.end());
  if (!was_saved || drawing == saved) return;
  if (alike_of != saved) {
    alike_of = saved;
    saved_alike.clear();
  }
  // A drawing only this list still holds can never come back (no undo or
  // redo step has it), so it is dropped; the list stays as short as the
  // history that can reach it.
  std::erase_if(saved_alike, [](const SharedDrawing& d) { return d.use_count() == 1; });
  if (saved_alike.size() >= kMaxUndo) saved_alike.erase(saved_alike.begin());
  saved_alike.push_back(drawing);
}

void DocState::push_undo(Snapshot snapshot) {
  redo.clear();
  switch (undo_ctl.control) {
    case UndoControl::None:
      undo.clear();
      return;
    case UndoControl::One:
      undo.clear();
      undo.push_back(std::move(snapshot));
      return;
    case UndoControl::All:
      break;
  }
  // Marks and the group start are trimmed before the push; afterwards a stale depth could pass for
  // a valid one.
  const std::uint32_t d = depth();
  drop_marks_above(undo_ctl.marks, d);
  if (undo_ctl.group && *undo_ctl.group > d) undo_ctl.group = d;
  undo.push_back(std::move(snapshot));
  if (undo.size() <= kMaxUndo) return;
  const auto k = static_cast<std::uint32_t>(undo.size() - kMaxUndo);
  undo.erase(undo.begin(), undo.begin() + k);
  // Dropping the k oldest steps shifts the rest down, so recorded depths move with them: for k =
  // 1, 5 becomes 4 and 0 stays 0.
  for (auto& m : undo_ctl.marks) m = floor_sub(m, k);
  if (undo_ctl.group) undo_ctl.group = floor_sub(*undo_ctl.group, k);
}

void DocState::undo_mark() {
  const std::uint32_t d = depth();
  drop_marks_above(undo_ctl.marks, d);
  undo_ctl.marks.push_back(d);
  if (undo_ctl.marks.size() > kMaxMarks) undo_ctl.marks.erase(undo_ctl.marks.begin());
}

bool DocState::end_undo_group() {
  if (!undo_ctl.group) return false;
  const std::uint32_t g = *undo_ctl.group;
  undo_ctl.group.reset();
  if (g < depth()) {
    // Keeps the group's first step, so one undo goes back to before the group. With g = 3 and
    // depth 7, steps 3 to 6 become one and the depth is 4.
    undo.resize(static_cast<std::size_t>(g) + 1);
    undo[g].label = "Group";
  }
  drop_marks_above(undo_ctl.marks, g);
  return true;
}

void DocState::set_undo_control(UndoControl mode) {
  undo_ctl.control = mode;
  if (mode == UndoControl::All) return;
  undo_ctl.group.reset();
  undo_ctl.marks.clear();
  redo.clear();
  if (mode == UndoControl::None || undo.empty()) {
    undo.clear();
    return;
  }
  // Control One keeps just the newest step; the empty case has already returned, so end() - 1 is
  // valid.
  undo.erase(undo.begin(), undo.end() - 1);
}

void DocState::store_view(const doc::Space& space, View view) {
  for (auto& [s, v] : views) {
    if (s == space) {
      v = view;
      return;
    }
  }
  views.emplace_back(space, view);
}

// Null when the space has no stored view. The pointer refers into `views`, so don't hold it across
// a store_view call that adds a space.
const View* DocState::stored_view(const doc::Space& space) const {
  for (const auto& [s, v] : views) {
    if (s == space) return &v;
  }
  return nullptr;
}

void DocState::follow_layout(const doc::Drawing& replaced) {
  if (!layout) return;
  const auto& now = *drawing->layouts;
  const auto same_name = [this](const doc::Layout& l) { return l.name == *layout; };
  if (std::ranges::any_of(now, same_name)) return;
  const auto& before = *replaced.layouts;
  if (const auto old = std::ranges::find_if(before, same_name); old != before.end()) {
    const std::uint32_t tab = old->tab_order;
    const auto renamed = [&](const doc::Layout& l) {
      // A rename shows as a layout at the old tab position whose name didn't exist before; without
      // the name test, a neighbour that moved into that position would be mistaken for it.
      return l.tab_order == tab && std::ranges::none_of(before, [&](const doc::Layout& b) { return b.name == l.name; });
    };
    if (const auto it = std::ranges::find_if(now, renamed); it != now.end()) {
      // Built before `layout` changes, because the views are still filed under the old name.
      const doc::Space old_space = doc::Space::paper(*layout);
      for (auto& [s, v] : views) {
        if (s == old_space) s = doc::Space::paper(it->name);
      }
      layout = it->name;
      return;
    }
  }
  // The layout is gone rather than renamed, so its active viewport is cleared with it.
  layout.reset();
  active_vp.reset();
}

}  // namespace kavrel::engine
