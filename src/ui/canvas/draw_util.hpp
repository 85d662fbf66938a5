// Small painting helpers shared by the canvas overlays: theme colours as the
// toolkit's packed words and text measured at the overlays' 11.5 points.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string_view>

#include "ui/canvas/canvas_state.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::canvas {

inline constexpr float kOverlayFont = 11.5f;

inline ImVec2 im(ScreenPt p) noexcept { return {p.x, p.y}; }

inline std::uint32_t col(const theme::Rgba& c) { return IM_COL32(c.r, c.g, c.b, c.a); }
inline std::uint32_t col(const theme::Rgba& c, std::uint8_t alpha) { return IM_COL32(c.r, c.g, c.b, alpha); }
inline std::uint32_t rgb(std::uint32_t hex, std::uint8_t alpha = 255) {
  return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, alpha);
}

inline ImVec2 text_size(std::string_view text) {
  return ImGui::GetFont()->CalcTextSizeA(kOverlayFont, 1e30f, 0.0f, text.data(), text.data() + text.size());
}
inline void text_at(ImDrawList& painter, ImVec2 at, std::uint32_t colour, std::string_view text) {
  painter.AddText(ImGui::GetFont(), kOverlayFont, at, colour, text.data(), text.data() + text.size());
}

}  // namespace kavrel::ui::canvas
