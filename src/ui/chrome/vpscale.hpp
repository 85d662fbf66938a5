// The viewport-scale control of the status bar: while a layout is shown and
// one of its viewports is active or alone selected, the viewport's scale as
// a named ratio with a drop-down of standard scales, and its lock button.
// It keeps no state of its own.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "doc/handle.hpp"
#include "doc/hatch.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::chrome::vpscale {

// A standard scale: its name and paper units per model unit.
struct Entry {
  std::string_view name;
  double ratio = 0;
};

// The metric scales alone, or (imperial drawings) followed by the imperial
// ones: metric names match first either way.
std::span<const Entry> entries(bool metric);

struct Target {
  doc::Handle handle;
  doc::Viewport viewport;
};

// The viewport model space is edited through, else the one viewport selected
// in the shown layout (never the layout's own sheet viewport); none in the
// Model tab.
std::optional<Target> target(const CadApp& app);

// The drawing's MEASUREMENT reads as 1.
bool metric(const CadApp& app);

// height / viewHeight, or 0 when the view height is not positive.
double scale_of(const doc::Viewport& viewport);

// The name of the first matching standard scale, else "1:r" or "r:1" with r
// rounded to three decimals; "?" for a scale that is not positive and finite.
std::string label(bool metric, double scale);

// Draws the control right-aligned at x_r about cy; its left edge, or x_r
// unchanged when there is no target viewport.
float status(CadApp& app, float x_r, float cy);

}  // namespace kavrel::ui::chrome::vpscale
