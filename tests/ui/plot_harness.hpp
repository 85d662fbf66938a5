// A headless application with the dialogs pressed like a user would: widgets
// found by their recorded label and role, clicked, typed into; and the real
// drawing-file and plot hooks installed for the plot tests.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "engine/file_hooks.hpp"
#include "headless_app.hpp"
#include "io/io.hpp"
#include "io/plot/plotter.hpp"
#include "support/file_hooks_scope.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui::plot_test {

inline std::expected<engine::Bytes, std::string> plot_hook(const doc::Drawing& drawing, const doc::Space& space,
                                                           const JsonValue& options) {
  auto bytes = io::plotter::plot(drawing, space, options);
  if (!bytes) return std::unexpected(bytes.error().display());
  return engine::Bytes(bytes->begin(), bytes->end());
}

inline std::expected<engine::Bytes, std::string> write_hook(const doc::Drawing& drawing, std::string_view name) {
  auto text = io::write_framed(drawing, name, std::nullopt);
  if (!text) return std::unexpected(text.error().display());
  return engine::Bytes(text->begin(), text->end());
}

inline std::expected<doc::Drawing, std::string> read_hook(std::span<const std::uint8_t> bytes, std::string_view name) {
  auto drawing = io::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
  if (!drawing) return std::unexpected(drawing.error().display());
  return std::move(*drawing);
}

// The real hooks for as long as the object lives.
struct Hooks : ::kavrel::test::FileHooksScope {
  Hooks() : FileHooksScope({.read = read_hook, .write = write_hook, .plot = plot_hook}) {}
};

struct Driver {
  HeadlessApp h;

  Driver() : Driver(engine::Session()) {}
  explicit Driver(engine::Session s) : h(std::move(s)) {
    // The Tool Sets' buttons share names with the windows' controls
    // ("Copy"); collapsed, the palette shows only its group headers.
    h.app.ui_state.collapsed_groups = {"Draw", "Hatch", "Block",  "Modify",    "Text",
                                       "Dimension", "Leader", "Table", "Parametric"};
    h.frames(2);
  }

  static std::optional<control::Widget> find(std::string_view label, std::string_view role) {
    for (const control::Widget& w : control::widgets()) {
      if (w.label == label && w.role == role) return w;
    }
    return std::nullopt;
  }
  void click(const control::Widget& w) {
    const float x = std::round(w.x + std::min(w.width / 2, 8.0f));
    const float y = std::round(w.y + w.height / 2);
    h.click(x, y);
  }
  // One frame first: auto-fitted columns settle a frame after their content
  // changes, and the click must land where the control is now.
  bool press(std::string_view label, std::string_view role) {
    h.frames(1);
    const std::optional<control::Widget> w = find(label, role);
    if (!w) return false;
    click(*w);
    return true;
  }
  // Clicks the field, replaces its text and commits it with Enter.
  bool type_into(std::string_view shown, const std::string& text) {
    const std::optional<control::Widget> w = find(shown, "field");
    if (!w) return false;
    click(*w);
    const auto tap = [this](Key k) {
      h.layer.push(InputEvent::key_event(k, true));
      h.layer.push(InputEvent::key_event(k, false));
      h.frames(1);
    };
    tap(Key::End);
    for (std::size_t i = 0; i < shown.size() + 1; ++i) tap(Key::Backspace);
    h.type_line(text);
    h.frames(3);
    return true;
  }
  // Opens a combo showing `shown` and picks the entry `entry`.
  bool pick(std::string_view shown, std::string_view entry) {
    if (!press(shown, "combo")) return false;
    return press(entry, "selectable");
  }
  std::string last_line() const {
    const auto& hist = h.app.session.history;
    return hist.empty() ? std::string() : hist.back();
  }
};

}  // namespace kavrel::ui::plot_test
