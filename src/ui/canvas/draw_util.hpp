// Small painting helpers shared by the canvas overlays: theme colours as the
// toolkit's packed words, text measured at the overlays' 11.5 points, and
// the painter's shapes taken only once they are finite and on the canvas
// (see screen_box.hpp).
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string_view>

#include "geom/vec.hpp"
#include "ui/canvas/canvas_state.hpp"
#include "ui/canvas/screen_box.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::canvas {

inline constexpr float kOverlayFont = 11.5f;

inline ImVec2 im(ScreenPt p) noexcept { return {p.x, p.y}; }
inline geom::Vec2 dv(ImVec2 p) noexcept { return {p.x, p.y}; }

inline std::uint32_t col(const theme::Rgba& c) { return IM_COL32(c.r, c.g, c.b, c.a); }
inline std::uint32_t col(const theme::Rgba& c, std::uint8_t alpha) { return IM_COL32(c.r, c.g, c.b, alpha); }
inline std::uint32_t rgb(std::uint32_t hex, std::uint8_t alpha = 255) {
  return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, alpha);
}

inline ImVec2 text_size(std::string_view text) {
  return ImGui::GetFont()->CalcTextSizeA(kOverlayFont, 1e30f, 0.0f, text.data(), text.data() + text.size());
}

// The rectangle the painter draws into now.
inline ScreenRect clip_of(const ImDrawList& painter) {
  const ImVec2 a = painter.GetClipRectMin(), b = painter.GetClipRectMax();
  return {{a.x, a.y}, {b.x, b.y}};
}

// Text whose box starts at `at`, left out when none of it is on the canvas.
inline void text_at(ImDrawList& painter, geom::Vec2 at, std::uint32_t colour, std::string_view text) {
  const ImVec2 ts = text_size(text);
  if (!at.is_finite() || !clip_box(at, {at.x + ts.x, at.y + ts.y}, clip_of(painter), 0)) return;
  painter.AddText(ImGui::GetFont(), kOverlayFont, {static_cast<float>(at.x), static_cast<float>(at.y)}, colour,
                  text.data(), text.data() + text.size());
}

// A box's outline and a filled box between two corners in either order.
inline void box_outline(ImDrawList& painter, geom::Vec2 a, geom::Vec2 b, std::uint32_t colour, float rounding,
                        float thickness) {
  const auto r = clip_box(a, b, clip_of(painter), 2.0 + rounding + thickness);
  if (r) painter.AddRect(im(r->min), im(r->max), colour, rounding, 0, thickness);
}
inline void box_filled(ImDrawList& painter, geom::Vec2 a, geom::Vec2 b, std::uint32_t colour, float rounding = 0) {
  const auto r = clip_box(a, b, clip_of(painter), 2.0 + rounding);
  if (r) painter.AddRectFilled(im(r->min), im(r->max), colour, rounding);
}

// Circles of a marker's size (at most a canvas across) around a point.
inline constexpr double kMostMarkerRadius = 10'000;
inline void ring(ImDrawList& painter, geom::Vec2 c, double radius, std::uint32_t colour, int segments,
                 float thickness) {
  const auto r = clip_radius(radius, kMostMarkerRadius);
  const auto p = r ? clip_point(c, clip_of(painter), *r + thickness + 2) : std::nullopt;
  if (p) painter.AddCircle(im(*p), *r, colour, segments, thickness);
}
inline void disc(ImDrawList& painter, geom::Vec2 c, double radius, std::uint32_t colour, int segments = 0) {
  const auto r = clip_radius(radius, kMostMarkerRadius);
  const auto p = r ? clip_point(c, clip_of(painter), *r + 2) : std::nullopt;
  if (p) painter.AddCircleFilled(im(*p), *r, colour, segments);
}

// A straight segment, cut to the canvas.
inline void segment(ImDrawList& painter, geom::Vec2 a, geom::Vec2 b, std::uint32_t colour, float thickness) {
  const auto s = clip_line(a, b, clip_of(painter), 2.0 + thickness);
  if (s) painter.AddLine(im(s->first), im(s->second), colour, thickness);
}

}  // namespace kavrel::ui::canvas
