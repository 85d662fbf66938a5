// Grip dimension input: while a single hot grip is dragged, the lengths and
// angles the engine offers for it, each with a value field. The command
// line's text goes into the current field; Tab fixes it and moves on; Enter
// moves the grip to the point the values designate.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/grips/grip_dims.hpp"
#include "geom/vec.hpp"

struct ImDrawList;

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::grip_dyn {

using engine::grip_dims::GripDim;

// The dimensions to show now; keeps the typing state in step with the prompt.
std::vector<GripDim> dims(CadApp& app);
// The (field index, value) pairs that count now.
std::vector<std::pair<std::size_t, double>> values(CadApp& app, const std::vector<GripDim>& dims);
// A text read for one field, by its kind; none when it does not read.
std::optional<double> read(const CadApp& app, const GripDim& dim, std::string_view text);
bool tab(CadApp& app);
bool submit(CadApp& app);
std::optional<geom::Vec2> constrain(CadApp& app, geom::Vec2 cursor);
bool draw(CadApp& app, ImDrawList& painter);

}  // namespace kavrel::ui::grip_dyn
