// Pointer input on the canvas besides moving the view: the cursor of the
// frame with object snaps, tracking and the typed constraints, snap-candidate
// cycling, and clicks, press-drags and right clicks turned into input for the
// editing session; also the object under the cursor while picking.
#pragma once

#include <optional>
#include <span>

#include "ui/canvas/canvas_state.hpp"
#include "ui/platform/input.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::canvas {

// The pointer as the canvas sees it in one frame.
struct PointerFrame {
  std::optional<ScreenPt> mouse;  // known pointer position
  bool hovered = false;           // the canvas widget has the pointer
  bool over = false;              // hovered and inside the active view
  bool shift = false;
  bool ctrl = false;
  bool middle_down = false;
  bool primary_click = false;  // released without dragging, pressed on the canvas
  bool secondary_click = false;
  bool drag_started = false;
  bool drag_stopped = false;
  ScreenPt press_origin;
};

// Keeps where the frame's pointer events left the pointer, unrounded.
void note_pointer_events(CanvasState& state, std::span<const InputEvent> events);
// Reads the frame's pointer and keeps the press-and-drag bookkeeping.
PointerFrame read_pointer(CanvasState& state, bool hovered, const ScreenRect& active);
// A prompt that wants a point: it takes points, not objects, and does not
// begin with "Select".
bool prompt_wants_point(const CadApp& app);
// The cursor, snap and tracking of the frame.
void compute_cursor(CadApp& app, const PointerFrame& in);
// Clicks, the press-drag window and the right click; true when the grip menu
// was asked for in this frame.
bool handle_clicks(CadApp& app, const PointerFrame& in, const ScreenRect& active);
// The object under the cursor while objects are being picked.
void update_hover_pick(CadApp& app, const PointerFrame& in);

}  // namespace kavrel::ui::canvas
