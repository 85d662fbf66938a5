// The Point Style window: the twenty PDMODE figures and the PDSIZE size in
// its relative and absolute modes; each choice is one "ddptype" request.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/json_fwd.hpp"
#include "ui/managers/temp.hpp"
#include "ui/theme/theme.hpp"

struct ImDrawList;
struct ImVec2;

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::managers {

struct PointStyleValues;

// The PDMODE values offered, five per row.
inline constexpr std::array<std::int64_t, 20> kPointModes = {0,  1,  2,  3,  4,  32, 33, 34, 35, 36,
                                                             64, 65, 66, 67, 68, 96, 97, 98, 99, 100};

// Draws the figure of a PDMODE value centred on `centre` with size `r`.
void draw_point(ImDrawList& painter, std::int64_t mode, float stroke_width, theme::Rgba stroke, const ImVec2& centre,
                float r);

// {"pdmode", "pdsize"}: the size negated in relative mode, null when not
// finite.
JsonValue point_style_request(std::int64_t mode, double size, bool relative);

// The window's body for the header's values; the request it produced, if
// any.
std::optional<JsonValue> point_style(const PointStyleValues& values, TempStore& store, bool& open);

}  // namespace kavrel::ui::managers
