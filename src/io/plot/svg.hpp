// SVG export: one space of a drawing as a standalone SVG document of plain
// geometry (texts arrive as filled glyph triangles) on a white page.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "doc/drawing.hpp"
#include "geom/bounds.hpp"
#include "io/io.hpp"
#include "render/display_list.hpp"

namespace kavrel::io::svg {

// Where a document goes, piece by piece and in order: a file as it is
// written, or a string. A piece refused (false) ends the writing.
using Sink = std::function<bool(std::string_view)>;

// The document of the space, framed by the window when it is given and not
// inverted, else by the drawn extents with a 2 % pad, handed to the sink as
// it is written; the bytes written. Refused, before any piece, when a limit
// cut the list short; an error too when the sink refused a piece.
[[nodiscard]] std::expected<std::uint64_t, IoError> export_window(const doc::Drawing& drawing, const doc::Space& space,
                                                                  const std::optional<geom::Bounds2>& window,
                                                                  const Sink& sink);
// The same document as one string.
[[nodiscard]] std::expected<std::string, IoError> export_window(const doc::Drawing& drawing, const doc::Space& space,
                                                                const std::optional<geom::Bounds2>& window);

// The document of a finished display list, framed the same way, handed to
// the sink; false when the sink refused a piece. Primitives with a
// coordinate that is not finite are left out.
bool write_list(const render::DisplayList& list, const std::optional<geom::Bounds2>& window, const Sink& sink);
std::string write_list(const render::DisplayList& list, const std::optional<geom::Bounds2>& window);

}  // namespace kavrel::io::svg
