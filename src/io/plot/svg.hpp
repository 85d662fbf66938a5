// SVG export: one space of a drawing as a standalone SVG document of plain
// geometry (texts arrive as filled glyph triangles) on a white page.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "doc/drawing.hpp"
#include "geom/bounds.hpp"
#include "io/io.hpp"
#include "render/display_list.hpp"

namespace kavrel::io::svg {

// The document of the space, framed by the window when it is given and not
// inverted, else by the drawn extents with a 2 % pad.
// Refused when a limit cut the list short.
[[nodiscard]] std::expected<std::string, IoError> export_window(const doc::Drawing& drawing, const doc::Space& space,
                                                                const std::optional<geom::Bounds2>& window);

// The document of a finished display list, framed the same way. Primitives
// with a coordinate that is not finite are left out.
std::string write_list(const render::DisplayList& list, const std::optional<geom::Bounds2>& window);

}  // namespace kavrel::io::svg
