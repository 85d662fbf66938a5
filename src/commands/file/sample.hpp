// The built-in sample drawing: an imperial mounting bracket with a front view,
// a section, dimensions, notes and a title block, built in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "doc/drawing.hpp"
#include "doc/hatch.hpp"
#include "doc/layer.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::file::sample {

// The finished drawing; two calls give equal drawings (same handles too).
doc::Drawing bracket();

// The default layer with its name, colour index, linetype and lineweight
// (hundredths of a millimetre) replaced.
doc::Layer layer(std::string name, std::uint8_t color_index, std::string linetype, std::uint16_t lineweight_mm100);

// An ANSI31 hatch of the axis-parallel rectangle from (x0, y0) to (x1, y1).
doc::Hatch rect_hatch(double x0, double y0, double x1, double y1);

// Opens the sample as a new active document titled "Bracket" without a
// path (zoomed to its extents); returns its index. The interface's "Open
// Sample Drawing" request and the --sample start-up option come here.
std::size_t open(engine::Session& session);

}  // namespace kavrel::commands::file::sample
