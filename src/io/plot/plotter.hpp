// The plot hook and framed export: a drawing saved under a picture name
// (PNG, SVG, PDF of model space, optionally a window of it) or plotted
// through a JSON object of plot options to PDF, PNG or SVG.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/layout.hpp"
#include "geom/bounds.hpp"
#include "io/io.hpp"
#include "io/plot/raster.hpp"
#include "io/plot/svg.hpp"
#include "render/display_list.hpp"
#include "render/paper.hpp"

namespace kavrel::io {

struct PdfOptions;

inline constexpr std::uint32_t kFramedPngWidth = 2400;
inline constexpr std::uint32_t kFramedPngHeight = 1600;

// A window of the drawing: finite, within ±1e12, with a positive width and
// height.
[[nodiscard]] std::expected<void, IoError> check_window(const geom::Bounds2& window);

// The bytes of the drawing saved under `path`: DXF and DWG through the file
// writer, PNG, SVG and PDF as pictures of model space.
[[nodiscard]] std::expected<std::string, IoError> write_framed(const doc::Drawing& drawing, std::string_view path,
                                                               const std::optional<geom::Bounds2>& window);

// The same bytes handed to the sink piece by piece (an SVG as it is written,
// other kinds whole); the count of bytes. An error too when the sink
// refused a piece.
[[nodiscard]] std::expected<std::uint64_t, IoError> write_framed(const doc::Drawing& drawing, std::string_view path,
                                                                 const std::optional<geom::Bounds2>& window,
                                                                 const svg::Sink& sink);

// A PNG picture of the space on the screen's dark background.
[[nodiscard]] std::expected<std::string, IoError> png_framed(const doc::Drawing& drawing, const doc::Space& space,
                                                             std::uint32_t width, std::uint32_t height,
                                                             const std::optional<geom::Bounds2>& window);
// The same picture with the view given.
[[nodiscard]] std::expected<std::string, IoError> png_at(const doc::Drawing& drawing, const doc::Space& space,
                                                         const raster::View& view);

namespace plotter {

// Refuses a plot whose list a limit cut short (the vertex budget, the
// expansion limit, an array budget): a plot never leaves part of a drawing
// out silently.
[[nodiscard]] std::expected<void, IoError> whole(const render::DisplayList& list);

// The middle of a box; (0, 0) for an invalid one.
geom::Vec2 box_mid(const geom::Bounds2& b);
// The largest scale at which `region` fits in `area`; 1 when there is none
// (an invalid region, or a scale that is not finite and above 0).
double fit_scale(const geom::Bounds2& region, const geom::Bounds2& area);

// The plot margins (left, bottom, right, top, mm) of the options: "margins"
// holding exactly four numbers (other elements ignored), each finite, not
// negative and at most 1,000; otherwise none.
std::optional<std::array<double, 4>> margins(const JsonValue& options);

// The bytes of one plot: "output" picks "pdf" (the default), "png" or "svg".
[[nodiscard]] std::expected<std::string, IoError> plot(const doc::Drawing& drawing, const doc::Space& space,
                                                       const JsonValue& options);
[[nodiscard]] std::expected<std::string, IoError> svg(const doc::Drawing& drawing, const doc::Space& space,
                                                      const JsonValue& options);
// The same bytes handed to the sink as write_framed's sink form does.
[[nodiscard]] std::expected<std::uint64_t, IoError> plot(const doc::Drawing& drawing, const doc::Space& space,
                                                         const JsonValue& options, const svg::Sink& sink);
[[nodiscard]] std::expected<std::uint64_t, IoError> svg(const doc::Drawing& drawing, const doc::Space& space,
                                                        const JsonValue& options, const svg::Sink& sink);
struct SheetAndPage {
  render::Sheet sheet;
  doc::PageSetup page;
};
[[nodiscard]] std::expected<SheetAndPage, IoError> sheet(const doc::Drawing& drawing, const doc::Space& space,
                                                         const PdfOptions& options,
                                                         const std::optional<std::array<double, 4>>& margins);

}  // namespace plotter

}  // namespace kavrel::io
