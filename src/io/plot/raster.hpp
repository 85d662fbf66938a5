// The raster renderer: paints a finished display list into an RGBA image of a
// given pixel size and encodes it as PNG, for framed PNG export and plotting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "color/color.hpp"
#include "geom/bounds.hpp"
#include "render/display_list.hpp"

namespace kavrel::raster {

// What part of the drawing the image shows.
struct View {
  double cx = 0;     // drawing point at the image centre
  double cy = 0;
  double scale = 1;  // pixels per drawing unit
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // A view showing the bounds with `margin` (a fraction) left free.
  static View fit(const geom::Bounds2& bounds, std::uint32_t width, std::uint32_t height, double margin);
};

struct RasterOptions {
  float min_width = 1;   // thinnest stroke, pixels
  float px_per_mm = 0;   // pixels per millimetre of line width; <= 0 ignores widths
  color::Rgb background{255, 255, 255};
  bool anti_alias = true;
};

// Straight (not premultiplied) RGBA, rows top to bottom.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

inline constexpr std::uint32_t kMaxSide = 16'384;

// None when a side is outside 1 .. kMaxSide.
std::optional<Image> render(const render::DisplayList& list, const View& view, const RasterOptions& options);
// PNG file bytes (8-bit RGBA); none when rendering or encoding fails.
std::optional<std::string> render_png(const render::DisplayList& list, const View& view,
                                      const RasterOptions& options);
// PNG bytes of an image; none when the encoder fails.
std::optional<std::string> encode_png(const Image& image);

}  // namespace kavrel::raster
