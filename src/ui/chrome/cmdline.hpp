// The command line: its state (what is typed, the submitted lines, browsing),
// its geometry over the canvas, the key handler that reads the frame's raw
// key and text events, submission, and the command suggestions above it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/handle.hpp"
#include "ui/chrome/rect.hpp"
#include "ui/platform/input.hpp"

namespace kavrel::commands {
struct Registry;
}

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::cmdline {

inline constexpr std::size_t kMaxHistory = 200;
inline constexpr std::size_t kMaxSuggestions = 8;
inline constexpr std::uint32_t kMaxHistoryLines = 12;

using Rect = chrome::Rect;

struct Resize {
  float start_y = 0;
  std::uint32_t start_lines = 0;
};

}  // namespace kavrel::ui::cmdline

namespace kavrel::ui {

// The command line's state, held by the application object.
struct CmdLine {
  std::string input;
  std::vector<std::string> history;  // idle submissions, oldest first
  std::optional<std::size_t> browse;
  std::vector<doc::Handle> seen_selection;
  bool typed = false;
  std::optional<cmdline::Resize> resize;
  bool history_expanded = false;
};

}  // namespace kavrel::ui

namespace kavrel::ui::cmdline {

struct Zones {
  bool strip_shown = false;
  Rect strip;
  bool window_shown = false;
  Rect window;
  Rect toggle;
  Rect grip;
  Rect area;
  friend bool operator==(const Zones&, const Zones&) = default;
};

struct Suggestion {
  std::string name;        // the id in upper case
  std::string_view label;  // borrowed from the registry
  friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

// The bar: centred near the canvas's bottom edge, 24 high.
Rect bar(const Rect& canvas);
// The history strip or window, the grip, the toggle and the whole area.
Zones zones(const CadApp& app, const Rect& bar, float canvas_top, float canvas_bottom);
// The matching commands for a typed name: shortest ids first, at most 8.
std::vector<Suggestion> suggestions(const commands::Registry& registry, std::string_view typed);

// Registers the command line's regions over the canvas and acts on the
// pointer. Called before the canvas registers its own region, so the
// command line, its keywords and suggestions win the pointer over it.
void interact(CadApp& app, const Rect& canvas);
// Paints the command line over the canvas (after the canvas painted).
void paint(CadApp& app, const Rect& canvas);
// Both, for a command line without a canvas under it.
void show(CadApp& app, const Rect& canvas);

// Turns the frame's key and text events into edits and submissions; nothing
// while a text field has the keyboard.
void keyboard(CadApp& app, std::span<const InputEvent> events, bool text_field_focused);
// Tab: completes the typed name to the first suggestion.
void tab(CadApp& app);
// Enter (or Space): hands the typed line to the application.
void submit(CadApp& app);
// Closes the options menu, clears the typed text and gives the keyword to
// the engine; its error is echoed.
void pick_option(CadApp& app, std::string keyword);
// Adds a submitted line, dropping the oldest beyond the limit.
void add_history(CmdLine& line, std::string text);

}  // namespace kavrel::ui::cmdline
