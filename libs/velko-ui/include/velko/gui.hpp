// The small adapter through which the dock area draws: ids, interactive
// rectangles, painting, child regions, floating areas, popups, input and
// per-context memory. Its implementation is the only place that sees the
// immediate-mode toolkit, so this header stays light.
//
// Everything here acts on the toolkit's current context and current window.
// Tests can record every painted shape (record_shapes) and read them back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velko/bounds.hpp"

namespace velko::gui {

using Id = std::uint32_t;

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Color&, const Color&) = default;
};
// Every channel, alpha included, times f; each product plus 0.5 truncated, at most 255.
Color scaled(Color c, float f);

struct Stroke {
  float width = 1.0f;
  Color color;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

struct Font {
  enum class Family : std::uint8_t { Proportional, Monospace };
  Family family = Family::Proportional;
  float size = 12.0f;
  friend bool operator==(const Font&, const Font&) = default;
};

// The toolkit style's colours that the dock style derives from.
struct ToolkitStyle {
  Color panel_fill;       // panels and windows
  Color extreme_fill;     // the darkest (or lightest) background
  Color active_fill;      // an active (pressed) widget
  Color text;             // text override, else non-interactive foreground
  Color weak_text;        // text scaled by the weak-text factor
  Color selection;        // the selection stroke
  Stroke noninteractive;  // outline of non-interactive widgets
};
ToolkitStyle toolkit_style();

// [SECTION] Ids
// The id of a name (and a value) under a seed.
Id id(Id seed, std::string_view name);
Id id(Id seed, std::string_view name, std::uint64_t value);

// [SECTION] Interactive rectangles
struct Sense {
  bool click = false;
  bool drag = false;
  bool focus = false;
};
struct Response {
  bool hovered = false;
  bool clicked = false;            // primary click, not turned into a drag
  bool secondary_clicked = false;
  bool drag_started = false;       // the pointer moved past the drag threshold this frame
  bool dragged = false;            // held and past the drag threshold
  bool held = false;               // the primary button went down on it and is still down
  bool has_focus = false;          // keyboard focus
  Vec2 drag_delta;                 // pointer movement this frame while dragged
  Bounds rect;                     // the registered (clipped) rectangle
};
// Registers a widget over `rect` cut to the current clip; an item without
// any sense, or over an empty rectangle, is inert.
Response item(Id id, const Bounds& rect, Sense sense);
void give_focus(Id id);
// Reserves a rectangle in the current window's layout (hover only).
void reserve(const Bounds& rect);

// Accessibility: what the widget just registered is, reported to whoever
// listens (nobody by default). Roles are static texts: "tab", "button",
// "toggle", "slider".
struct Description {
  std::string_view role;
  std::string_view label;
  bool enabled = true;
  std::optional<bool> selected;
};
void set_describer(std::function<void(const Description&)> describer);
void describe(const Description& d);

// [SECTION] Input
enum class Key : std::uint8_t { Left, Right, Up, Down, Escape };
// Pressed this frame (repeats included); Escape only without modifiers.
bool key_pressed(Key key);
std::optional<Vec2> pointer();
bool primary_down();
bool primary_pressed();   // went down this frame
bool primary_released();  // went up this frame
// The window has the system's focus (kept per context; see set_window_focused).
bool window_focused();
void set_window_focused(bool focused);

// [SECTION] Regions
// The rectangle the current window still has for its contents.
Bounds available();
// The screen's content rectangle.
Bounds screen();
Bounds clip();
void push_clip(const Bounds& rect);
void pop_clip();
// A child region over `rect` (clipped to the parent's clip): always pair with end_child.
void begin_child(Id id, const Bounds& rect);
void end_child();
// Whether the pointer is over `rect` in the current window's layer.
bool pointer_over(const Bounds& rect);
// A free-floating area with its own back-to-front place.
void begin_area(Id id, Vec2 pos, Vec2 size);
void end_area();
void bring_to_front(Id area);
// The area's position in the back-to-front list; none when it does not exist.
std::optional<std::size_t> area_order(Id area);

// [SECTION] Painting
// Layer "" is the current window; any other name paints over everything.
void fill(const Bounds& rect, Color color, std::string_view layer = {});
// Outlines drawn inside the rectangle.
void outline(const Bounds& rect, Stroke stroke, std::string_view layer = {});
void line(Vec2 a, Vec2 b, Stroke stroke);
Vec2 text_size(std::string_view text, Font font);
void text(Vec2 top_left, std::string_view text, Font font, Color color);
// `text` when the font has all its glyphs, else `fallback`.
std::string_view text_or(std::string_view text, std::string_view fallback, Font font);

enum class Cursor : std::uint8_t { Grab, ResizeHorizontal, ResizeVertical, ResizeDiagonal };
void set_cursor(Cursor cursor);

// [SECTION] Popups and menus
void open_popup(Id id);
bool begin_popup(Id id);  // pair with end_popup only when true
void end_popup();
void close_popup();
bool menu_button(std::string_view text, Id id);
bool begin_submenu(std::string_view text, Id id);  // pair with end_submenu only when true
void end_submenu();
// A vertically scrolling list at most `max_height` tall.
void begin_scroll(Id id, float max_height, std::size_t rows);
void end_scroll();

// [SECTION] Drags and memory
// Stops the toolkit's drag when the dragged widget is one of `ids`.
void stop_drag_if_owned(std::span<const Id> ids);
// Temporary storage of the current context, freed with it.
std::shared_ptr<void>& memory(Id key);

// [SECTION] Recording
struct Shape {
  enum class Kind : std::uint8_t { Fill, Outline, Line, Text, MenuEntry };
  Kind kind = Kind::Fill;
  std::string layer;
  Bounds rect;  // Line: from (x0, y0) to (x1, y1); Text: its laid-out box; MenuEntry: the entry
  Color color;
  float width = 0.0f;
  std::string text;
};
// Every later painted shape is appended to `out` (null stops recording).
void record_shapes(std::vector<Shape>* out);

}  // namespace velko::gui
