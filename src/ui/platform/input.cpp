// The per-frame input layer: frame batching and feeding the toolkit.
#include "ui/platform/input.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace kavrel::ui {

namespace {

// What an event changes, so a later event in the same frame can be seen to
// undo it. Buttons are keyed after the keys.
constexpr int kButtonBase = static_cast<int>(Key::Count);

// Maps an event to its index in frame_length's table, or -1 if it changes no tracked key or
// button. Keys use their enum value and buttons 0 to 4 follow, so button 1 gets kButtonBase + 1.
int state_slot(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::Key:
      return e.key == Key::None ? -1 : static_cast<int>(e.key);
    case InputEvent::Kind::PointerButton:
      return e.button >= 0 && e.button < 5 ? kButtonBase + e.button : -1;
    case InputEvent::Kind::Text:
    case InputEvent::Kind::PointerMove:
    case InputEvent::Kind::Wheel:
    case InputEvent::Kind::ModifiersChanged:
    case InputEvent::Kind::Focus:
      return -1;
  }
  return -1;
}

// How many events from the front make one frame.
template <class Events>
std::size_t frame_length(const Events& events) {
  // The 5 extra places match the button range state_slot accepts; widening one requires widening
  // the other.
  std::array<bool, kButtonBase + 5> touched{};
  bool button_changed = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const InputEvent& e = events[i];
    const int slot = state_slot(e);
    // Any second event for the same slot ends the frame, a repeated press as well as a release.
    // For press A, text "a", release A the result is 2, and the release opens the next frame.
    // Nothing is touched at index 0, so a non-empty queue always yields at least one event.
    if (slot >= 0 && touched[static_cast<std::size_t>(slot)]) return i;
    // A click is seen where it happened: the pointer stays put for the rest
    // of the frame of a button change.
    if (e.kind == InputEvent::Kind::PointerMove && button_changed) return i;
    if (slot >= 0) touched[static_cast<std::size_t>(slot)] = true;
    if (e.kind == InputEvent::Kind::PointerButton) button_changed = true;
  }
  return events.size();
}

}  // namespace

std::vector<InputEvent> InputLayer::take_frame() {
  // Only the frame's own events are touched: a long queue costs nothing per frame.
  const auto n = static_cast<std::ptrdiff_t>(frame_length(queue_));
  // Moves the events out first, then erases the emptied originals; an empty queue gives an empty
  // frame.
  std::vector<InputEvent> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.begin() + n));
  queue_.erase(queue_.begin(), queue_.begin() + n);
  return out;
}

void InputLayer::defer_undos(std::vector<InputEvent>& events) {
  const std::size_t keep = frame_length(events);
  // The tail goes in front of whatever is already queued, since those events came later. It must
  // be moved out before the resize below drops it.
  queue_.insert(queue_.begin(), std::make_move_iterator(events.begin() + static_cast<std::ptrdiff_t>(keep)),
                std::make_move_iterator(events.end()));
  events.resize(keep);
}

namespace {

// Indexed by the numeric value of Key, so the order here must follow the enum exactly.
constexpr std::string_view kKeyNames[] = {
    "",         "Tab",      "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "PageUp", "PageDown", "Home",
    "End",      "Insert",   "Delete",    "Backspace",  "Space",   "Enter",     "Escape", "KeypadEnter",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "F1", "F2", "F3", "F4", "F5", "F6", "F7",
    "F8", "F9", "F10", "F11", "F12",
};
// Catches a missing or extra name, but not two names in swapped places.
static_assert(std::size(kKeyNames) == static_cast<std::size_t>(Key::Count));

}  // namespace

// Key::None gives an empty name; Key::Count is not a valid argument, as it lies one past the
// table.
std::string_view key_name(Key key) { return kKeyNames[static_cast<std::size_t>(key)]; }

// The match is exact, including case. The search starts at 1 because entry 0 is the empty name of
// None, which never counts as a key.
std::optional<Key> key_from_name(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 1; i < std::size(kKeyNames); ++i) {
    if (kKeyNames[i] == name) return static_cast<Key>(i);
  }
  return std::nullopt;
}

// KeyMap tells ImGui which KeysDown index holds each of its named keys. apply_events writes
// KeysDown by Key value, so both must keep using the same numbering. Keys left out here still get
// their KeysDown state, only without an ImGui name.
void install_key_map(ImGuiIO& io) {
  const std::pair<ImGuiKey, Key> map[] = {
      {ImGuiKey_Tab, Key::Tab},           {ImGuiKey_LeftArrow, Key::Left},  {ImGuiKey_RightArrow, Key::Right},
      {ImGuiKey_UpArrow, Key::Up},        {ImGuiKey_DownArrow, Key::Down},  {ImGuiKey_PageUp, Key::PageUp},
      {ImGuiKey_PageDown, Key::PageDown}, {ImGuiKey_Home, Key::Home},       {ImGuiKey_End, Key::End},
      {ImGuiKey_Insert, Key::Insert},     {ImGuiKey_Delete, Key::Delete},   {ImGuiKey_Backspace, Key::Backspace},
      {ImGuiKey_Space, Key::Space},       {ImGuiKey_Enter, Key::Enter},     {ImGuiKey_Escape, Key::Escape},
      {ImGuiKey_KeyPadEnter, Key::KeypadEnter}, {ImGuiKey_A, Key::A},       {ImGuiKey_C, Key::C},
      {ImGuiKey_V, Key::V},               {ImGuiKey_X, Key::X},             {ImGuiKey_Y, Key::Y},
      {ImGuiKey_Z, Key::Z},
  };
  for (const auto& [imgui_key, key] : map) io.KeyMap[imgui_key] = static_cast<int>(key);
}

// State fields are overwritten, so the last event for a field wins; this is why the events should
// already be cut to one frame, or a press followed by its release would leave no trace.
void apply_events(ImGuiIO& io, std::span<const InputEvent> events) {
  const auto set_mods = [&io](const Modifiers& m) {
    io.KeyCtrl = m.ctrl;
    io.KeyShift = m.shift;
    io.KeyAlt = m.alt;
    io.KeySuper = m.super;
  };
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEvent::Kind::Key:
        // Modifiers are taken even from a key that is None, so they stay current for keys the
        // program does not tell apart.
        set_mods(e.mods);
        if (e.key != Key::None) io.KeysDown[static_cast<int>(e.key)] = e.pressed;
        break;
      case InputEvent::Kind::Text:
        io.AddInputCharactersUTF8(e.text.c_str());
        break;
      case InputEvent::Kind::PointerMove:
        io.MousePos = ImVec2(e.x, e.y);
        break;
      case InputEvent::Kind::PointerButton:
        set_mods(e.mods);
        // A button event carries its own position, so the click lands correctly without a pointer
        // move before it.
        io.MousePos = ImVec2(e.x, e.y);
        if (e.button >= 0 && e.button < 5) io.MouseDown[e.button] = e.pressed;
        break;
      case InputEvent::Kind::Wheel:
        // Added rather than assigned, so several wheel events in one frame sum up: 1 and then 2
        // scroll by 3.
        io.MouseWheelH += e.x;
        io.MouseWheel += e.y;
        break;
      case InputEvent::Kind::ModifiersChanged:
        set_mods(e.mods);
        break;
      case InputEvent::Kind::Focus:
        io.AddFocusEvent(e.pressed);
        break;
    }
  }
}

void capture_tab(std::vector<InputEvent>& events, bool text_field_focused) {
  // With a text field focused the events pass unchanged, and Tab reaches ImGui as an ordinary key.
  if (text_field_focused) return;
  std::vector<InputEvent> out;
  out.reserve(events.size());
  for (InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::Key && e.key == Key::Tab) {
      // The tab character takes the place of the press in the sequence, so text typed before and
      // after it stays in order. KeysDown never sees this Tab, which keeps ImGui from using it to
      // move focus.
      if (e.pressed) out.push_back(InputEvent::text_event("\t"));
      continue;
    }
    out.push_back(std::move(e));
  }
  events = std::move(out);
}

}  // namespace kavrel::ui
