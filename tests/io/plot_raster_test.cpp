// The raster renderer: size limits, the exact pixel conversion, culling,
// refused paths, widths, points, infinite lines and geometry far outside
// the image.
#include "io/plot/raster.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plot_test_util.hpp"

namespace kavrel::raster {
namespace {
namespace KAVREL_UNITY_ID {

using io::test_plot::add;
using render::DisplayList;
using render::PrimKind;
using geom::Vec2;

using Px = std::array<std::uint8_t, 4>;

Px at(const Image& img, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (static_cast<std::size_t>(y) * img.width + x) * 4;
  return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], img.rgba[i + 3]};
}

// A 100 x 100 view of the drawing square (0, 0)-(100, 100).
View square_view() { return View{50, 50, 1, 100, 100}; }

RasterOptions dark() { return RasterOptions{1, 0, {33, 40, 48}, true}; }

int painted_in_column(const Image& img, std::uint32_t x, Px bg) {
  int n = 0;
  for (std::uint32_t y = 0; y < img.height; ++y) n += at(img, x, y) != bg;
  return n;
}

TEST(RasterRender, SizeLimits) {
  const DisplayList empty;
  const struct {
    std::uint32_t w, h;
    bool ok;
  } cases[] = {{0, 100, false}, {100, 0, false}, {16385, 10, false}, {16384, 1, true}, {1, 16384, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(render(empty, View{0, 0, 1, c.w, c.h}, dark()).has_value(), c.ok) << c.w << " x " << c.h;
  }
}

TEST(RasterRender, EmptyListIsExactlyTheOpaqueBackground) {
  const auto img = render(DisplayList{}, square_view(), dark());
  ASSERT_TRUE(img);
  for (std::size_t i = 0; i < img->rgba.size(); i += 4) {
    ASSERT_EQ((Px{img->rgba[i], img->rgba[i + 1], img->rgba[i + 2], img->rgba[i + 3]}), (Px{33, 40, 48, 255}));
  }
}

TEST(RasterRender, FilledColourComesOutExactlyInRgbaOrder) {
  DisplayList l;
  add(l, PrimKind::Triangles, {{10, 10}, {90, 10}, {50, 90}}, {200, 100, 50});
  add(l, PrimKind::Mask, {{45, 20}, {55, 20}, {50, 30}}, {0, 0, 0});
  const auto img = render(l, square_view(), dark());
  ASSERT_TRUE(img);
  // Drawing y is up, image rows run down: (50, 40) is row 60.
  EXPECT_EQ(at(*img, 50, 60), (Px{200, 100, 50, 255}));
  // A mask paints the background colour, whatever its own colour.
  EXPECT_EQ(at(*img, 50, 75), (Px{33, 40, 48, 255}));
  EXPECT_EQ(at(*img, 2, 2), (Px{33, 40, 48, 255}));
}

TEST(RasterRender, ContrastColourFollowsTheBackground) {
  for (const auto& [bg, want] : {std::pair{color::Rgb{33, 40, 48}, Px{255, 255, 255, 255}},
                                 std::pair{color::Rgb{255, 255, 255}, Px{0, 0, 0, 255}}}) {
    DisplayList l;
    add(l, PrimKind::Polyline, {{0, 50.5}, {100, 50.5}}, {10, 200, 10}, 0, /*contrast=*/true);
    RasterOptions o{3, 0, bg, false};
    const auto img = render(l, square_view(), o);
    ASSERT_TRUE(img);
    EXPECT_EQ(at(*img, 50, 49), want);
  }
}

TEST(RasterRender, CulledRefusedAndDegeneratePolylinesDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::vector<Vec2> pts;
    float width;
  } cases[] = {
      {"wholly outside, very wide", {{200, 0}, {300, 100}}, 50.0f},
      {"one vertex not finite", {{0, 50}, {50, nan}, {100, 50}}, 0.0f},
      {"a single vertex", {{50, 50}}, 0.0f},
  };
  for (const auto& c : cases) {
    DisplayList l;
    add(l, PrimKind::Polyline, c.pts, {255, 255, 255}, c.width);
    const auto img = render(l, square_view(), RasterOptions{1, 10, {0, 0, 0}, true});
    ASSERT_TRUE(img);
    const bool blank = std::all_of(img->rgba.begin(), img->rgba.end(), [&, i = 0](std::uint8_t b) mutable {
      return (i++ % 4 == 3) ? b == 255 : b == 0;
    });
    EXPECT_TRUE(blank) << c.what;
  }
  // Crossing a corner of the view counts.
  DisplayList l;
  add(l, PrimKind::Polyline, {{-10, 90}, {10, 110}}, {255, 255, 255});
  const auto img = render(l, square_view(), RasterOptions{3, 0, {0, 0, 0}, false});
  EXPECT_NE(at(*img, 0, 0), (Px{0, 0, 0, 255}));
}

TEST(RasterRender, LineWidthsFollowPixelsPerMillimetre) {
  const struct {
    float px_per_mm;
    float width_mm;
    int lo, hi;
  } cases[] = {{0, 0.5f, 1, 2}, {11.81f, 0.5f, 5, 7}, {11.81f, 0.01f, 1, 2}};
  for (const auto& c : cases) {
    DisplayList l;
    add(l, PrimKind::Polyline, {{0, 50}, {100, 50}}, {255, 255, 255}, c.width_mm);
    const auto img = render(l, square_view(), RasterOptions{1, c.px_per_mm, {0, 0, 0}, true});
    const int n = painted_in_column(*img, 50, {0, 0, 0, 255});
    EXPECT_GE(n, c.lo) << c.px_per_mm << " " << c.width_mm;
    EXPECT_LE(n, c.hi) << c.px_per_mm << " " << c.width_mm;
  }
}

TEST(RasterRender, PointIsASmallSquareWhateverItsWidth) {
  DisplayList l;
  add(l, PrimKind::Point, {{50, 50}}, {255, 255, 255}, 5.0f);
  const auto img = render(l, square_view(), RasterOptions{1, 100, {0, 0, 0}, false});
  int n = 0;
  for (std::size_t i = 0; i < img->rgba.size(); i += 4) n += img->rgba[i] != 0;
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 4);
}

TEST(RasterRender, InfiniteLineFromFarAwayCrossesTheView) {
  DisplayList l;
  // Base point a million units to the left, pointing right through the view.
  add(l, PrimKind::XLine, {{-1e6, 50.5}, {1, 0}}, {255, 255, 255});
  add(l, PrimKind::Ray, {{50.5, 50}, {0, 1}}, {0, 255, 0});
  const auto img = render(l, square_view(), RasterOptions{1, 0, {0, 0, 0}, false});
  EXPECT_EQ(at(*img, 1, 49), (Px{255, 255, 255, 255}));
  EXPECT_EQ(at(*img, 98, 49), (Px{255, 255, 255, 255}));
  // The ray runs upwards only (image rows above its base).
  EXPECT_EQ(at(*img, 50, 5), (Px{0, 255, 0, 255}));
  EXPECT_EQ(at(*img, 50, 95), (Px{0, 0, 0, 255}));
}

// Cairo's fixed-point coordinates overflow near 8 million pixels: geometry
// far beyond that must still draw the visible part in the right place.
TEST(RasterRender, FarOutsideGeometryIsClippedBeforePainting) {
  DisplayList l;
  add(l, PrimKind::Polyline, {{-1e12, 50.5}, {1e12, 50.5}}, {255, 255, 255});
  add(l, PrimKind::Triangles, {{-1e11, -1e11}, {1e11, -1e11}, {50, 40}}, {0, 0, 255});
  const auto img = render(l, square_view(), RasterOptions{1, 0, {0, 0, 0}, false});
  ASSERT_TRUE(img);
  for (const std::uint32_t x : {1u, 50u, 98u}) EXPECT_EQ(at(*img, x, 49), (Px{255, 255, 255, 255})) << x;
  EXPECT_EQ(at(*img, 50, 90), (Px{0, 0, 255, 255}));  // inside the huge triangle
  EXPECT_EQ(at(*img, 2, 55), (Px{0, 0, 0, 255}));      // above its slanted sides
}

// A polyline of many more points than pixels (a zigzag 1 high with 2,000
// points to a pixel, then a span out of the view) paints what the exact path
// paints: the band across the view and nothing beside it, though its points
// within half a pixel of each other are left out and its stroke is made in
// pieces.
TEST(RasterRender, APolylineOfMillionsOfPointsPaintsItsPixels) {
  std::vector<Vec2> pts;
  for (int i = 0; i <= 200'000; ++i) pts.push_back({i * 0.0005, 50.0 + (i % 2)});
  pts.push_back({200, 250});
  DisplayList l;
  add(l, PrimKind::Polyline, pts, {255, 255, 255});
  const auto img = render(l, square_view(), RasterOptions{1, 0, {0, 0, 0}, false});
  ASSERT_TRUE(img);
  const Px black{0, 0, 0, 255};
  for (std::uint32_t x = 1; x < 99; x += 7) {
    EXPECT_NE(at(*img, x, 49), black) << x;  // the band (y 50 to 51 is rows 49 and 50)
    EXPECT_EQ(at(*img, x, 45), black) << x;
    EXPECT_EQ(at(*img, x, 55), black) << x;
  }
  // The last span runs from (100, 51) away from the view.
  EXPECT_EQ(at(*img, 50, 10), black);
  EXPECT_EQ(at(*img, 10, 90), black);
}

TEST(RasterView, Fit) {
  const struct {
    geom::Bounds2 b;
    std::uint32_t w, h;
    double margin, cx, cy, scale;
  } cases[] = {
      {{{0, 0}, {10, 5}}, 200, 100, 0.1, 5, 2.5, 18},
      {{{3, 4}, {3, 4}}, 200, 100, 0.1, 3, 4, 0.9 * 100 / 1e-9},
      {geom::Bounds2::empty(), 200, 100, 0.1, 0, 0, 1},
      {{{0, 0}, {10, 5}}, 200, 100, 1.0, 5, 2.5, 1},
  };
  for (const auto& c : cases) {
    const View v = View::fit(c.b, c.w, c.h, c.margin);
    EXPECT_DOUBLE_EQ(v.cx, c.cx);
    EXPECT_DOUBLE_EQ(v.cy, c.cy);
    EXPECT_DOUBLE_EQ(v.scale, c.scale);
  }
}

TEST(RasterPng, EncodedPixelsReadBackUnchanged) {
  DisplayList l;
  add(l, PrimKind::Triangles, {{0, 0}, {100, 0}, {0, 100}}, {12, 34, 56});
  add(l, PrimKind::Polyline, {{0, 0}, {100, 100}}, {250, 128, 1});
  const auto img = render(l, square_view(), dark());
  const auto png = render_png(l, square_view(), dark());
  ASSERT_TRUE(img && png);
  const auto back = io::test_plot::decode_png(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 100u);
  EXPECT_EQ(back->height, 100u);
  EXPECT_EQ(back->rgba, img->rgba);
  EXPECT_FALSE(render_png(l, View{0, 0, 1, 0, 10}, dark()));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::raster
