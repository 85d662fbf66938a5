// Pictures the canvas paints without a GPU, compared with the golden
// pictures under tests/data/ui/canvas (one character per pixel).
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "canvas_raster.hpp"
#include "support/paths.hpp"
#include "ui/canvas/highlight.hpp"
#include "ui/canvas/paint.hpp"
#include "support/golden.hpp"

namespace kavrel::ui::canvas {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;
using render::DisplayList;
using render::DPrim;
using render::PrimKind;

constexpr int kW = 40, kH = 24;
const color::Rgb kBack{0x22, 0x28, 0x2f};

void add(DisplayList& l, PrimKind kind, color::Rgb rgb, std::vector<geom::Vec2> pts, float width = 0,
         bool contrast = false) {
  DPrim p;
  p.kind = kind;
  p.rgb = rgb;
  p.width = width;
  p.contrast = contrast;
  auto& arr = render::uses_tri_points(kind) ? l.tri_points : l.points;
  p.start = static_cast<std::uint32_t>(arr.size());
  p.count = static_cast<std::uint32_t>(pts.size());
  arr.insert(arr.end(), pts.begin(), pts.end());
  l.prims.push_back(p);
}

char symbol(std::uint32_t c) {
  const std::uint8_t r = c & 0xff, g = (c >> 8) & 0xff, b = (c >> 16) & 0xff;
  if (r == kBack.r && g == kBack.g && b == kBack.b) return '.';
  if (r == 255 && g == 255 && b == 255) return '#';
  if (r == 255 && g == 0 && b == 0) return 'r';
  if (r == 0 && g == 255 && b == 0) return 'g';
  if (r == 0 && g == 0 && b == 255) return 'b';
  if (r == 255 && g == 255 && b == 0) return 'y';
  return '?';
}

// Runs a painting step on a 40 x 24 toolkit draw list and rasterises it.
test::Picture picture(const std::function<void(ImDrawList&)>& paint_step) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(kW, kH);
  unsigned char* pixels = nullptr;
  int tw = 0, th = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);
  ImGui::NewFrame();
  ImDrawList& dl = *ImGui::GetBackgroundDrawList();
  dl.Flags = ImDrawListFlags_None;
  paint_step(dl);
  test::Picture pic{kW, kH, std::vector<std::uint32_t>(kW * kH, packed(kBack))};
  test::raster(pic, dl);
  ImGui::EndFrame();
  ImGui::DestroyContext(ctx);
  return pic;
}

// A 40 x 24 point view of drawing units 0..20 x 0..12 (2 points per unit),
// shifted by half a point so whole points fall on pixel centres.
std::string paint(const DisplayList& list, Wide wide, ImDrawListFlags flags = ImDrawListFlags_None) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(kW, kH);
  unsigned char* pixels = nullptr;
  int tw = 0, th = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);
  ImGui::NewFrame();
  ImDrawList& dl = *ImGui::GetBackgroundDrawList();
  dl.Flags = flags;  // no antialiasing fringes
  const ScreenView view{{{0.5f, 0.5f}, {kW + 0.5f, kH + 0.5f}}, {10, 6}, 2};
  draw_list(dl, view, list, kBack, wide);
  test::Picture pic{kW, kH, std::vector<std::uint32_t>(kW * kH, packed(kBack))};
  test::raster(pic, dl);
  ImGui::EndFrame();
  ImGui::DestroyContext(ctx);
  std::string out;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) out += symbol(pic.at(x, y));
    out += '\n';
  }
  return out;
}

struct Case {
  const char* name;
  Wide wide;
  std::function<void(DisplayList&)> make;
};

TEST(CanvasPaint, PicturesMatchTheGoldens) {
  const color::Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
  const Case cases[] = {
      {"polylines_and_points", Wide::Off,
       [&](DisplayList& l) {
         add(l, PrimKind::Polyline, red, {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}});
         add(l, PrimKind::Polyline, green, {{10, 1}, {19, 10}});
         add(l, PrimKind::Point, yellow, {{15, 3}, {0, 0}});           // only the first point
         add(l, PrimKind::Polyline, blue, {{4.1, 5}, {4.2, 5.1}});      // below a pixel: a dot
         add(l, PrimKind::Polyline, red, {{100, 100}, {101, 101}});     // outside the view
         add(l, PrimKind::Polyline, green, {{1, 11}});                  // one point, a dot
       }},
      {"fills_masks_contrast", Wide::Off,
       [&](DisplayList& l) {
         add(l, PrimKind::Triangles, red, {{1, 1}, {12, 1}, {6, 11}, {14, 1}, {19, 1}, {19, 6}, {0, 0}});
         add(l, PrimKind::Mask, blue, {{4, 2}, {8, 2}, {6, 6}});  // painted in the background
         add(l, PrimKind::Polyline, blue, {{1, 9}, {19, 9}}, 0, /*contrast=*/true);
       }},
      {"rays_and_xlines", Wide::Off,
       [&](DisplayList& l) {
         add(l, PrimKind::XLine, green, {{10, 4}, {1, 0}});
         add(l, PrimKind::Ray, yellow, {{10, 6}, {0.6, 0.8}});
         add(l, PrimKind::Ray, red, {{4, 10}, {0, 1}});  // starts at its base, runs out of the top
       }},
      {"lineweights", Wide::On,
       [&](DisplayList& l) {
         add(l, PrimKind::Polyline, red, {{2, 3}, {18, 3}}, 1.0f);    // 3.78 points
         add(l, PrimKind::Polyline, green, {{2, 7}, {18, 7}}, 0.25f);  // below 1 point: 1 point
         add(l, PrimKind::Polyline, yellow, {{2, 10}, {18, 10}}, 0);   // default width
       }},
  };
  const fs::path root = fs::path(KAVREL_TEST_DATA_DIR) / "ui" / "canvas";
  for (const Case& c : cases) {
    DisplayList list;
    c.make(list);
    const std::string got = paint(list, c.wide);
    const fs::path dir = root / c.name;
    EXPECT_TRUE(kavrel::test::matches_golden(dir, got));
  }
}

// Far more vertices than 16 bits index: one path of 40,000 points (to and
// fro along the bottom edge, then along the top) and 30,000 separate lines
// paint as their few-point equivalents, with the vertex offsets the
// window's renderer takes.
TEST(CanvasPaint, NoVertexLimitInOnePathOrInTheList) {
  const color::Rgb red{255, 0, 0}, green{0, 255, 0};
  std::vector<geom::Vec2> to_and_fro;
  for (int k = 0; k < 20'000; ++k) to_and_fro.push_back(k % 2 == 0 ? geom::Vec2{2, 2} : geom::Vec2{18, 2});
  for (int k = 0; k < 20'000; ++k) to_and_fro.push_back(k % 2 == 0 ? geom::Vec2{18, 10} : geom::Vec2{2, 10});
  DisplayList long_path;
  add(long_path, PrimKind::Polyline, red, to_and_fro);
  DisplayList short_path;
  add(short_path, PrimKind::Polyline, red, {{2, 2}, {18, 2}, {18, 10}, {2, 10}});
  EXPECT_EQ(paint(long_path, Wide::Off, ImDrawListFlags_AllowVtxOffset),
            paint(short_path, Wide::Off, ImDrawListFlags_AllowVtxOffset));

  DisplayList many;
  for (int i = 0; i < 30'000; ++i) add(many, PrimKind::Polyline, red, {{3, 4}, {17, 4}});
  add(many, PrimKind::Polyline, green, {{3, 8}, {17, 8}});
  DisplayList two;
  add(two, PrimKind::Polyline, red, {{3, 4}, {17, 4}});
  add(two, PrimKind::Polyline, green, {{3, 8}, {17, 8}});
  EXPECT_EQ(paint(many, Wide::Off, ImDrawListFlags_AllowVtxOffset), paint(two, Wide::Off, ImDrawListFlags_AllowVtxOffset));
}

TEST(CanvasPaint, UnboundedLinesCrossTheWholeViewAtAnyZoom) {
  for (double scale : {1e-6, 0.01, 1.0, 1e6}) {
    const ScreenView v{{{0, 0}, {300, 200}}, {5, 5}, scale};
    const auto [a, b] = clip_infinite({5, 5}, {1, 0}, v, /*ray=*/false);
    EXPECT_LE(std::min(a.x, b.x), 0) << scale;
    EXPECT_GE(std::max(a.x, b.x), 300) << scale;
    EXPECT_FLOAT_EQ(a.y, 100);
    const auto [ra, rb] = clip_infinite({5, 5}, {0, 1}, v, /*ray=*/true);
    EXPECT_EQ(ra, (ScreenPt{150, 100})) << "a ray starts at its base";
    EXPECT_LE(rb.y, 0) << scale;
  }
}

TEST(CanvasHighlight, IndexFindsEachObjectsPrimitivesAndFollowsTheGeneration) {
  std::vector<DPrim> prims(6);
  const std::uint64_t owners[] = {7, 3, 7, 9, 3, 7};
  for (std::size_t i = 0; i < prims.size(); ++i) prims[i].owner = owners[i];
  PrimIndex index;
  struct Case {
    std::vector<std::uint64_t> handles;
    std::vector<std::uint32_t> want;
  } const cases[] = {{{7}, {0, 2, 5}}, {{3, 7, 3}, {0, 1, 2, 4, 5}}, {{4}, {}}, {{}, {}}, {{9, 1}, {3}}};
  for (const Case& c : cases) EXPECT_EQ(index.prims(1, prims, c.handles), c.want);
  EXPECT_EQ(prims_of(prims, std::vector<std::uint64_t>{3}), (std::vector<std::uint32_t>{1, 4}));
  prims[0].owner = 3;  // a new list of the next generation
  EXPECT_EQ(index.prims(1, prims, std::vector<std::uint64_t>{3}), (std::vector<std::uint32_t>{1, 4})) << "cached";
  EXPECT_EQ(index.prims(2, prims, std::vector<std::uint64_t>{3}), (std::vector<std::uint32_t>{0, 1, 4}));
  // A list already in handle order (a drawing as read) is indexed as it is.
  const std::uint64_t in_order[] = {1, 1, 2, 5, 5, 5};
  for (std::size_t i = 0; i < prims.size(); ++i) prims[i].owner = in_order[i];
  EXPECT_EQ(index.prims(3, prims, std::vector<std::uint64_t>{5, 1}), (std::vector<std::uint32_t>{0, 1, 3, 4, 5}));
  EXPECT_EQ(index.prims(3, prims, std::vector<std::uint64_t>{2, 3}), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(index.prims(3, prims, std::vector<std::uint64_t>{0, 6}), (std::vector<std::uint32_t>{}));
  // ... without a copy of the owners beside it: the list is searched itself.
  EXPECT_EQ(index.pairs.capacity(), 0u);
  prims[5].owner = 4;  // out of order again: the next generation is copied and sorted
  EXPECT_EQ(index.prims(4, prims, std::vector<std::uint64_t>{5, 4}), (std::vector<std::uint32_t>{3, 4, 5}));
  EXPECT_EQ(index.pairs.size(), prims.size());
}

// The selection's primitives are looked up again only when the selection
// or the list changes, and what is made from them learns so by the version.
TEST(CanvasHighlight, SelectionPrimsChangeOnlyWithTheSelectionOrTheList) {
  std::vector<DPrim> prims(4);
  const std::uint64_t owners[] = {7, 3, 7, 9};
  for (std::size_t i = 0; i < prims.size(); ++i) prims[i].owner = owners[i];
  PrimIndex index;
  SelectionPrims sel;
  const auto handles = [](std::initializer_list<std::uint64_t> v) {
    std::vector<doc::Handle> out;
    for (const std::uint64_t h : v) out.emplace_back(h);
    return out;
  };
  EXPECT_FALSE(sel.update(index, 1, prims, handles({}))) << "nothing selected, nothing to show";
  EXPECT_TRUE(sel.update(index, 1, prims, handles({7})));
  EXPECT_EQ(sel.prims, (std::vector<std::uint32_t>{0, 2}));
  const std::uint64_t version = sel.version;
  EXPECT_FALSE(sel.update(index, 1, prims, handles({7}))) << "the same selection";
  EXPECT_EQ(sel.version, version);
  EXPECT_TRUE(sel.update(index, 1, prims, handles({7, 9})));
  EXPECT_EQ(sel.prims, (std::vector<std::uint32_t>{0, 2, 3}));
  prims[1].owner = 9;  // an edit: the next list
  EXPECT_TRUE(sel.update(index, 2, prims, handles({7, 9})));
  EXPECT_EQ(sel.prims, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(sel.update(index, 2, prims, handles({})));
  EXPECT_TRUE(sel.prims.empty());
  EXPECT_GT(sel.version, version);
}

TEST(CanvasHighlight, SelectionIsDashedSixOnFourOff) {
  DisplayList list;
  add(list, PrimKind::Polyline, {255, 255, 255}, {{0, 6}, {20, 6}});
  // Pixel edges at whole points across, pixel centres at whole points down.
  const ScreenView view{{{0, 0.5f}, {kW, kH + 0.5f}}, {10, 6}, 2};
  const std::uint32_t index = 0;
  const test::Picture pic = picture([&](ImDrawList& dl) {
    draw_highlight(dl, view, list, std::span(&index, 1), 1.0f, {0, 0, 255}, Dashed::Yes);
  });
  std::string row;
  for (int x = 0; x < kW; ++x) row += symbol(pic.at(x, 12));
  EXPECT_EQ(row, "bbbbbb....bbbbbb....bbbbbb....bbbbbb....");
}

// A selected line far longer than the screen (a drawing imported at a huge
// scale) is dashed only where it shows: the draw list stays the size of the
// canvas, and the dashes on screen keep the phase of the whole line. So far
// along a line that a dash's few points no longer change the distance in a
// double (4e17 points from its start), the dashes still advance: the walk
// runs from where the line enters the canvas.
TEST(CanvasHighlight, DashesAreMadeOnlyInsideTheCanvas) {
  struct Case {
    double reach;      // drawing units either side of the view
    bool phase_exact;  // whether the whole line's phase is still exact there
  } const cases[] = {{2e10, true}, {2e17, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reach);
    DisplayList list;
    add(list, PrimKind::Polyline, {255, 255, 255}, {{-c.reach, 6}, {c.reach + 20, 6}});
    const ScreenView view{{{0, 0.5f}, {kW, kH + 0.5f}}, {10, 6}, 2};
    const std::uint32_t index = 0;
    std::size_t vertices = 0;
    const test::Picture pic = picture([&](ImDrawList& dl) {
      dl.PushClipRect({0, 0}, {kW, kH});
      draw_highlight(dl, view, list, std::span(&index, 1), 1.0f, {0, 0, 255}, Dashed::Yes);
      dl.PopClipRect();
      vertices = static_cast<std::size_t>(dl.VtxBuffer.Size);
    });
    EXPECT_LT(vertices, 200u);
    std::string row;
    for (int x = 0; x < kW; ++x) row += symbol(pic.at(x, 12));
    if (c.phase_exact) {
      EXPECT_EQ(std::count(row.begin(), row.end(), 'b'), 24) << row;
    } else {
      EXPECT_NE(row.find("bbbbb"), std::string::npos) << row;
      EXPECT_NE(row.find("..."), std::string::npos) << row;
    }
  }
}

TEST(CanvasPaint, ContrastInkFollowsTheBackground) {
  DPrim p;
  p.rgb = {10, 20, 30};
  EXPECT_EQ(prim_color(p, {0, 0, 0}), (color::Rgb{10, 20, 30}));
  p.contrast = true;
  EXPECT_EQ(prim_color(p, {0x22, 0x28, 0x2f}), (color::Rgb{255, 255, 255}));
  EXPECT_EQ(prim_color(p, {255, 255, 255}), (color::Rgb{0, 0, 0}));
  EXPECT_EQ(stroke_points(0.25f), 1.0f);
  EXPECT_EQ(stroke_points(5.0f), 12.0f);
  EXPECT_FLOAT_EQ(stroke_points(1.0f), 3.78f);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::canvas
