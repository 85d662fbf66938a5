// The status bar along the window's bottom edge: layout tabs, the status
// message or the cursor coordinates, the annotation scale or the model/paper
// switch with the viewport scale, and the drafting toggles. It keeps no state
// between frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/chrome/rect.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::chrome {

inline constexpr float kStatusBarHeight = 26.0f;
inline constexpr std::int64_t kStatusShownMs = 5000;

struct StatusToggle {
  std::string_view id;     // the command a click starts
  std::string_view label;  // English; translated for the hover text
  std::uint32_t icon = 0;
};

// The 14 drafting toggles, left to right.
extern const std::array<StatusToggle, 14> kStatusToggles;

// Whether toggle `index` shows as on for the application's session.
bool toggle_on(const CadApp& app, std::size_t index);

// The cursor readout: x, y and 0 in the drawing's linear units.
std::string coordinates_text(const CadApp& app, double x, double y);

void status_bar(CadApp& app, const Rect& area);

namespace annoscale {
// Draws the annotation-scale control right-aligned at x_r; the new right
// bound (x_r when nothing was drawn).
float status(CadApp& app, float x_r, float cy);
}  // namespace annoscale

}  // namespace kavrel::ui::chrome
