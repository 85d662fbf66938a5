// Dynamic input: the two value fields (X and Y, or distance and angle) that
// follow the cursor while a prompt asks for a point, the prompt readout for
// other prompts, and the keyword popup under the box. The text edited is the
// command line's input; these functions read it, hold the cursor to it and
// turn it into a point text the engine reads like any typed point.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "geom/vec.hpp"
#include "ui/platform/input.hpp"

struct ImDrawList;

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::dyninput {

// What the prompt asks for, as far as the fields care.
struct Frame {
  std::optional<geom::Vec2> base;  // the prompt's rubber-band base point
  bool cartesian = false;          // dynpiCartesian: a single value is X
  bool absolute = false;           // dynpiAbsolute: values are not relative
  bool operator==(const Frame&) const = default;
};

// The typed text split into its two fields (both trimmed).
struct Parsed {
  std::string first;
  std::string second;
  bool polar = false;      // the second value is an angle, the first a distance
  bool separator = false;  // a ',' or '<' has been typed
  bool operator==(const Parsed&) const = default;
};

// The frame while dynamic input is on, no implied window is pending and the
// prompt asks for a point and not for objects; else none.
std::optional<Frame> frame(const CadApp& app);
std::optional<Parsed> parse(std::string_view text, const Frame& frame);
bool can_lock_second(std::string_view text, const Frame& frame);
// The point text for Enter: "@dx,dy", "@d<<deg" or "#x,y"; none when the
// typed text should go to the engine as it is.
std::optional<std::string> complete(const Parsed& input, const Frame& frame, geom::Vec2 cursor, geom::Vec2 last);
// The cursor held to the typed values.
geom::Vec2 constrain(const Parsed& input, const Frame& frame, bool second_locked, geom::Vec2 cursor);
// Whether the typed first value is a distance (the parse holds a usable entry).
bool first_is_distance(const Parsed& input);

// The second field is locked while the input still equals the text Tab locked.
bool second_locked(const CadApp& app);

// The command line's keys offered to the grip fields and dynamic input first
// (the keyword popup has its own keys in the command line); true when the
// event was used up here.
// `space_submits`: a typed space would submit the line (not a free-text prompt).
bool command_line_event(CadApp& app, const InputEvent& event, bool space_submits);

}  // namespace kavrel::ui::dyninput

namespace kavrel::ui::canvas {

// The box at the pointer (screen points) and then the keyword popup.
void dynamic_input(CadApp& app, ImDrawList& painter, float px, float py);
// The open popup under the box; records its rows for clicks.
void options_menu(CadApp& app, ImDrawList& painter, float left, float bottom, float px, float py);

}  // namespace kavrel::ui::canvas
