// The drawing comparison over the canvas: the drawing dimmed, what is only
// here or changed here outlined in green, what is only in the other drawing
// or changed there in red, amber frames round the change areas, and a bar
// with the counts and previous, next and close.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/handle.hpp"
#include "geom/bounds.hpp"
#include "render/display_list.hpp"
#include "ui/canvas/canvas_state.hpp"

struct ImDrawList;

namespace kavrel::engine {
class Session;
}

namespace kavrel::ui::canvas::compare_overlay {

// Entities outlined per drawing at most.
inline constexpr std::size_t kMaxOutlined = 20'000;

// Whether the comparison is shown now: it belongs to the active document
// and its space is the one shown (model space not through a viewport).
bool visible(const engine::Session& session);

// The rounded binary logarithm of the view scale (ties away from zero).
int zoom_step(double scale);

// "3/12", or "–/12" with no current area; none without areas.
std::optional<std::string> counter(const engine::Session& session);

// A change area on screen, grown by 6 points on every side.
ScreenRect area_rect(const ScreenView& view, const geom::Bounds2& area);

// The handles outlined in this drawing (first) and the other one (second).
std::pair<std::vector<doc::Handle>, std::vector<doc::Handle>> outlined(const engine::Session& session);

// Paints the overlay when it is visible; the command a bar button asks
// for ("compare.previous", "compare.next" or "compareclose").
std::optional<std::string> paint(const engine::Session& session, ImDrawList& painter, const ScreenView& view,
                                 ScreenRect canvas, color::Rgb background);

}  // namespace kavrel::ui::canvas::compare_overlay
