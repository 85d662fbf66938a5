// Sliders and drag values that hand back their value once, when the drag (or
// the typed edit) ends: the value being dragged is held in the window store
// meanwhile, so one drag is one request and, where the drawing changes, one
// undo step.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/managers/temp.hpp"

namespace kavrel::ui::options {

// A whole-number slider from `min` to `max` showing `value` (or the held
// value while dragged); the new value in the frame the edit ends, when it
// differs from `value`. `format` is the toolkit's display format.
std::optional<int> slider_int(managers::TempStore& store, std::string_view id, int value, int min, int max,
                              const char* format);
// The same as a drag value moving `speed` per point dragged.
std::optional<std::int64_t> drag_int(managers::TempStore& store, std::string_view id, std::int64_t value,
                                     float speed, std::int64_t min, std::int64_t max, const char* format);
// A real-number drag value clamped to `min` … `max`.
std::optional<double> drag_real(managers::TempStore& store, std::string_view id, double value, float speed,
                                double min, double max, const char* format);

}  // namespace kavrel::ui::options
