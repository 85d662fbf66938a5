// A square icon button's layout and look, independent of any toolkit: how
// much space it takes, which background its state shows, where its icon and
// its keyboard-focus ring go. The caller's toolkit does the painting.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace velko {

struct IconButtonStyle {
  std::optional<std::uint32_t> rest_fill;  // none: no background at rest
  std::uint32_t hover_fill = 0;
  std::uint32_t selected_fill = 0;
  std::uint32_t focus_ring = 0;
  float rounding = 3.0f;
  float focus_width = 1.0f;
};

struct ButtonRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const noexcept { return x1 - x0; }
  float height() const noexcept { return y1 - y0; }
  friend bool operator==(const ButtonRect&, const ButtonRect&) = default;
};

struct IconButton {
  static constexpr float kMaxSize = 4096.0f;

  // A button takes size x size only for a finite size in (0, 4096].
  static bool takes_space(float size) noexcept { return std::isfinite(size) && size > 0 && size <= kMaxSize; }

  // The background of a state: selected before hovered (a pressed button
  // looks hovered) before rest.
  static std::optional<std::uint32_t> fill(const IconButtonStyle& style, bool selected, bool hovered) noexcept {
    if (selected) return style.selected_fill;
    if (hovered) return style.hover_fill;
    return style.rest_fill;
  }

  // The icon's rectangle: the button shrunk by 8 % of its size on each side.
  static ButtonRect icon_rect(const ButtonRect& button) noexcept {
    const float m = button.width() * 0.08f;
    return {button.x0 + m, button.y0 + m, button.x1 - m, button.y1 - m};
  }

  // The focus ring's rectangle (shrunk by 2 on each side), none for a control
  // not wider and taller than 4.
  static std::optional<ButtonRect> focus_rect(const ButtonRect& r) noexcept {
    if (!(r.width() > 4 && r.height() > 4)) return std::nullopt;
    return ButtonRect{r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2};
  }
};

}  // namespace velko
