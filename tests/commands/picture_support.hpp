// Test support for pictures the commands write: the decoded PNG and what it
// shows, as ink (pixels unlike the background) at drawing points and the box
// the ink fills.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "geom/bounds.hpp"
#include "io/plot_test_util.hpp"

namespace kavrel::engine::test {

struct Picture {
  io::test_plot::Decoded image;
  std::array<std::uint8_t, 4> background{};

  static std::optional<Picture> of(const std::string& png) {
    auto d = io::test_plot::decode_png(png);
    if (!d || d->width == 0 || d->height == 0) return std::nullopt;
    Picture p{std::move(*d), {}};
    p.background = p.image.at(0, 0);
    return p;
  }
  bool ink_at_pixel(std::int64_t x, std::int64_t y) const {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
    const auto c = image.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    int diff = 0;
    for (int k = 0; k < 3; ++k) diff += std::abs(int{c[k]} - int{background[k]});
    return diff > 90;
  }
  // Ink within a pixel of the picture point (anti-aliased lines spread).
  bool ink_near_pixel(double px, double py) const {
    const auto x = static_cast<std::int64_t>(std::floor(px)), y = static_cast<std::int64_t>(std::floor(py));
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        if (ink_at_pixel(x + dx, y + dy)) return true;
      }
    }
    return false;
  }
  std::size_t ink_count() const {
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) n += ink_at_pixel(x, y);
    }
    return n;
  }
  // The pixel box of the ink (min and max pixel columns and rows).
  geom::Bounds2 ink_box() const {
    geom::Bounds2 b = geom::Bounds2::empty();
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        if (ink_at_pixel(x, y)) b.extend({static_cast<double>(x), static_cast<double>(y)});
      }
    }
    return b;
  }
  // Pixels that differ between two pictures of one size.
  std::size_t differing(const Picture& o) const {
    if (o.image.width != image.width || o.image.height != image.height) return image.rgba.size();
    std::size_t n = 0;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
      n += !std::equal(image.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                       image.rgba.begin() + static_cast<std::ptrdiff_t>(i + 4),
                       o.image.rgba.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return n;
  }
};

// A picture of the window from `lo` to `hi`, square and `side` pixels wide,
// centred: where a drawing point lands.
struct WindowPixels {
  geom::Vec2 lo, hi;
  double side;
  geom::Vec2 at(geom::Vec2 p) const {
    const double s = side / (hi.x - lo.x);
    return {side / 2 + (p.x - (lo.x + hi.x) / 2) * s, side / 2 - (p.y - (lo.y + hi.y) / 2) * s};
  }
};

}  // namespace kavrel::engine::test
