// Drives a dialog of the headless application like a user: finds controls in
// the recorded element list, clicks them, drags them over several frames and
// types into fields.
#pragma once

#include <imgui.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "headless_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/platform/input.hpp"

namespace kavrel::ui {

struct WindowDriver {
  HeadlessApp h;

  // Tall enough for the longest dialog without scrolling.
  WindowDriver() {
    ImGui::GetIO().DisplaySize = ImVec2(1280, 1024);
    h.frames(2);
  }

  // The n-th (from 0) recorded control with this label and role.
  std::optional<control::Widget> find(std::string_view label, std::string_view role, int nth = 0) {
    for (const control::Widget& w : control::widgets()) {
      if (w.label == label && w.role == role && nth-- == 0) return w;
    }
    return std::nullopt;
  }
  static std::pair<float, float> centre(const control::Widget& w) {
    return {std::round(w.x + w.width / 2), std::round(w.y + w.height / 2)};
  }
  void click_at(float x, float y) {
    h.click(x, y);
  }
  void click(const control::Widget& w) {
    const auto [x, y] = centre(w);
    click_at(x, y);
  }
  bool press(std::string_view label, std::string_view role, int nth = 0) {
    const std::optional<control::Widget> w = find(label, role, nth);
    if (!w) return false;
    click(*w);
    return true;
  }
  // Presses at the control's centre, moves `dx` points in `steps` frames and
  // holds; release() ends the drag.
  void drag_by(const control::Widget& w, float dx, int steps) {
    const auto [x, y] = centre(w);
    h.layer.push(InputEvent::pointer_move(x, y));
    h.frames(1);
    h.layer.push(InputEvent::pointer_button(0, true, x, y));
    h.frames(1);
    for (int i = 1; i <= steps; ++i) {
      h.layer.push(InputEvent::pointer_move(x + dx * static_cast<float>(i) / static_cast<float>(steps), y));
      h.frames(1);
    }
    drag_end_x = x + dx;
    drag_y = y;
  }
  void release() {
    h.layer.push(InputEvent::pointer_button(0, false, drag_end_x, drag_y));
    h.frames(2);
  }
  // Clicks into a field, selects its text, types `text` and leaves with Enter.
  void type_into(const control::Widget& w, const std::string& text) {
    click(w);
    h.layer.push(InputEvent::modifiers(Modifiers{.ctrl = true}));
    h.layer.push(InputEvent::key_event(Key::A, true, Modifiers{.ctrl = true}));
    h.frames(1);
    h.layer.push(InputEvent::key_event(Key::A, false, Modifiers{.ctrl = true}));
    h.layer.push(InputEvent::modifiers(Modifiers{}));
    h.frames(1);
    h.layer.push(InputEvent::text_event(text));
    h.frames(1);
    h.layer.push(InputEvent::key_event(Key::Enter, true));
    h.layer.push(InputEvent::key_event(Key::Enter, false));
    h.frames(2);
  }
  // A new dialog is placed over the canvas in its first few frames.
  void open(std::string_view name) {
    h.app.ui_state.dialog = std::string(name);
    h.frames(6);
  }

  float drag_end_x = 0, drag_y = 0;
};

}  // namespace kavrel::ui
