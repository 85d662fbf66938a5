// The per-frame input layer. The GUI toolkit here keeps only the current
// state of keys and buttons, so events are queued (from the window system
// and injected by the program) and handed over one frame's worth at a time:
// a frame stops before an event that would undo a change made earlier in the
// same frame, so a press and its release never cancel out unseen.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <span>
#include <string>
#include <vector>

struct ImGuiIO;

namespace kavrel::ui {

// The keys the program tells apart: the toolkit's named keys, letters,
// digits and function keys. Any other key is None and only its text counts.
enum class Key : std::uint8_t {
  None, Tab, Left, Right, Up, Down, PageUp, PageDown, Home, End, Insert, Delete, Backspace, Space, Enter,
  Escape, KeypadEnter,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};

// The key's name ("Enter", "ArrowLeft", "A", "0", "F5"), and back.
std::string_view key_name(Key key);
std::optional<Key> key_from_name(std::string_view name);

struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct InputEvent {
  enum class Kind : std::uint8_t { Key, Text, PointerMove, PointerButton, Wheel, ModifiersChanged, Focus };
  Kind kind = Kind::Text;
  Key key = Key::None;
  bool pressed = false;  // Key, PointerButton; Focus: gained
  Modifiers mods;        // Key, PointerButton, ModifiersChanged
  std::string text;      // Text (UTF-8)
  float x = 0, y = 0;    // pointer position in points; Wheel: the scroll amounts
  int button = 0;        // 0 left, 1 right, 2 middle

  static InputEvent key_event(Key k, bool down, Modifiers m = {}) {
    return {Kind::Key, k, down, m, {}, 0, 0, 0};
  }
  static InputEvent text_event(std::string t) { return {Kind::Text, Key::None, false, {}, std::move(t), 0, 0, 0}; }
  static InputEvent pointer_move(float px, float py) { return {Kind::PointerMove, Key::None, false, {}, {}, px, py, 0}; }
  static InputEvent pointer_button(int b, bool down, float px, float py, Modifiers m = {}) {
    return {Kind::PointerButton, Key::None, down, m, {}, px, py, b};
  }
  static InputEvent wheel(float dx, float dy) { return {Kind::Wheel, Key::None, false, {}, {}, dx, dy, 0}; }
  static InputEvent modifiers(Modifiers m) { return {Kind::ModifiersChanged, Key::None, false, m, {}, 0, 0, 0}; }
  static InputEvent focus(bool gained) { return {Kind::Focus, Key::None, gained, {}, {}, 0, 0, 0}; }
};

class InputLayer {
 public:
  void push(InputEvent e) { queue_.push_back(std::move(e)); }
  bool has_pending() const noexcept { return !queue_.empty(); }
  // The events of the next frame, taken from the front of the queue.
  std::vector<InputEvent> take_frame();
  // Cuts a frame's events (after other events joined them) before the first
  // one that would undo a change made earlier in the frame; the rest goes
  // back to the front of the queue, in order.
  void defer_undos(std::vector<InputEvent>& events);

 private:
  std::deque<InputEvent> queue_;
};

// Sets the toolkit's key map to our Key values (once per context).
void install_key_map(ImGuiIO& io);
// Applies a frame's events to the toolkit's input state, in order.
void apply_events(ImGuiIO& io, std::span<const InputEvent> events);

// While no text field has the keyboard, Tab belongs to the command line: each
// Tab press becomes a tab character and Tab releases go; other events keep
// their order.
void capture_tab(std::vector<InputEvent>& events, bool text_field_focused);

}  // namespace kavrel::ui
