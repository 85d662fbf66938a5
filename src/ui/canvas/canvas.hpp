// The drawing canvas: one widget per frame that lays out the model tiles,
// moves the view with the wheel and the middle button, keeps the display
// list of the current space up to date and paints it under its grid.
#pragma once

#include <optional>
#include <string>

#include "engine/session.hpp"
#include "ui/canvas/canvas_state.hpp"
#include "render/builder.hpp"

namespace kavrel::ui::canvas {

// Draws the canvas over the whole available region of the current window:
// the view, the drawing and its overlays, without pointer input.
void show(engine::Session& session, CanvasState& state);
// The same for the application's canvas, with pointer input, snapping, grips,
// dynamic input and the overlays at the cursor.
void show(CadApp& app);

// Lets go of everything kept for a drawing (the list, the drawing it was
// built from, the mesh here and on the GPU, the spatial indexes): for when
// no drawing is open.
void let_go(CanvasState& state);

// The space the canvas shows: the layout on a layout tab, also while model
// space is edited through one of its viewports.
doc::Space display_space(const engine::Session& session);

// The options the canvas builds a list with at the given view scale.
render::BuildOptions list_options(const engine::Session& session, double scale);

// The stamp of the list the canvas wants for the session's current state.
ListStamp current_stamp(const engine::Session& session, double scale);

// What the status bar says about a list that a limit cut short (the vertex
// budget, the expansion limit, array copies left out); none when the whole
// drawing is drawn.
std::optional<std::string> limit_notice(const render::DisplayList& list);

// Model spaces of at least this many entities are drawn in part: the
// entities near what the canvas shows, found by the spatial index. A view
// into a drawing of ten thousand entities, where texts are read, would
// otherwise lay out every text of the drawing for its first frame.
inline constexpr std::uint64_t kPartFrom = 4'096;
// How far a part reaches beyond the box that is shown, in that box's width
// and height on each side: pans of half a view and one zoom step out keep it.
inline constexpr double kPartMargin = 0.5;

// Rebuilds the cached list when its stamp changed (for the zoom level: when
// the list's level no longer serves); true when it did. The list holds the
// whole space.
bool refresh_list(const engine::Session& session, CanvasState& state, double scale);
// The same for a canvas showing `shown` (model-space units; all its tiles):
// a large model space is drawn in part, rebuilt when `shown` leaves it.
bool refresh_list(const engine::Session& session, CanvasState& state, double scale, const geom::Bounds2& shown);

}  // namespace kavrel::ui::canvas
