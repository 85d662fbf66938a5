// Canvas grips: the squares at the grip points of selected objects while no
// command runs, the grip under the pointer, hot grips and the start of the
// hot-grip edit, and the grip menu (a right click on a grip offering the
// grip's special actions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/grips/grips.hpp"
#include "ui/canvas/canvas_state.hpp"

struct ImDrawList;

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::canvas {

// Objects considered for grips at most (in selection order).
inline constexpr std::size_t kMaxGripObjects = 200;

std::optional<GripKey> grip_at(const CadApp& app, const ScreenView& view, std::optional<ScreenPt> pointer);
void click_grip(CadApp& app, doc::Handle handle, std::size_t grip, bool shift);
// Frame step of the grips: clears stale hot grips and paints the squares.
void paint_grips(CadApp& app, ImDrawList& painter, const ScreenView& view, std::optional<ScreenPt> pointer);

// One entry of the grip menu.
struct GripMenuEntry {
  std::string label;      // untranslated
  std::uint8_t answer = kGripMenuStretch;  // kGripMenuStretch or the action's value
  bool operator==(const GripMenuEntry&) const = default;
};
// The menu's entries for a grip with these actions: the stretch entry, then one per action.
std::vector<GripMenuEntry> grip_menu_entries(const std::vector<engine::grips::GripAction>& actions);
// The actions the grip's object offers; none when it is gone.
std::vector<engine::grips::GripAction> grip_actions_of(const CadApp& app, GripKey grip);
// Shows the grip menu while one is asked for; `open_now` opens it this frame.
void grip_menu(CadApp& app, bool open_now);
// The menu's answer: the hot-grip edit on that grip, then the action's keyword.
void answer_grip_menu(CadApp& app, GripKey grip, std::uint8_t answer);

}  // namespace kavrel::ui::canvas
