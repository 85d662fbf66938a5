// Painting helpers the window chrome shares: colour tokens as toolkit
// colours, scaled colours, text measured and placed at a point size, and
// interactive regions at a fixed place. Included by chrome sources only.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "ui/theme/theme.hpp"

namespace kavrel::ui::chrome {

inline ImVec2 im(float x, float y) { return {x, y}; }

inline ImU32 col(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Every premultiplied channel times f, rounded, at most 255.
inline theme::Rgba scaled(theme::Rgba c, float f) {
  const auto s = [f](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(static_cast<float>(v) * f), 0L, 255L));
  };
  return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

inline ImVec2 text_size(float size, std::string_view text) {
  return ImGui::GetFont()->CalcTextSizeA(size, 1e9f, 0.0f, text.data(), text.data() + text.size());
}

// Draws text left-aligned at x with its centre line at cy; returns its width.
inline float text_at(ImDrawList& dl, float size, float x, float cy, theme::Rgba c, std::string_view text) {
  const ImVec2 s = text_size(size, text);
  dl.AddText(ImGui::GetFont(), size, ImVec2(x, cy - s.y / 2), col(c), text.data(), text.data() + text.size());
  return s.x;
}

// Text cut at any character to fit `width`, ending with an ellipsis.
inline std::string fitted(std::string_view text, float size, float width) {
  if (text_size(size, text).x <= width) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    std::string trial = out + std::string(text.substr(pos, next - pos)) + "\u2026";
    if (text_size(size, trial).x > width) break;
    out.append(text.substr(pos, next - pos));
    pos = next;
  }
  return out + "\u2026";
}

// An invisible button over a rectangle; true when clicked with the primary
// button. The cursor is put back where it was.
inline bool region(const char* id, ImVec2 min, ImVec2 max, ImGuiButtonFlags flags = ImGuiButtonFlags_MouseButtonLeft) {
  const ImVec2 saved = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(min);
  const ImVec2 size(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f));
  const bool clicked = ImGui::InvisibleButton(id, size, flags);
  ImGui::SetCursorScreenPos(saved);
  return clicked;
}

}  // namespace kavrel::ui::chrome
