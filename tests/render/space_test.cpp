// Entity properties, dispatch, block references, viewports and the limits
// that keep hostile drawings from exhausting time or memory.
#include "render/space.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "doc/extents.hpp"
#include "doc/text.hpp"
#include "render/blocks.hpp"
#include "render/dispatch.hpp"
#include "render/dump.hpp"
#include "render/text.hpp"
#include "base/file_io.hpp"

#include <filesystem>
#include <thread>
#include "scene.hpp"
#include "support/paths.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

test::Scene scene(std::string_view text) {
  auto s = test::parse_scene(text);
  EXPECT_TRUE(s) << s.error();
  return s ? std::move(*s) : test::Scene{};
}

DisplayList build(const test::Scene& s, const BuildOptions& o = {}, bool plot = false,
                  const doc::Space& space = doc::Space::model()) {
  DisplayList l;
  build_space(l, s.drawing, space, o, plot);
  return l;
}

BuildOptions with_lineweights() {
  BuildOptions o;
  o.lineweights = true;
  return o;
}

TEST(Properties, LwdefaultTable) {
  struct Case {
    const char* header;  // empty: no LWDEFAULT
    float width;
  };
  const Case cases[] = {{"", 0.25f}, {"header LWDEFAULT int 300", 0.25f}, {"header LWDEFAULT int -3", 0.25f},
                        {"header LWDEFAULT int 0", 0.0f}, {"header LWDEFAULT int 211", 2.11f},
                        {"header LWDEFAULT str abc", 0.25f}};
  for (const Case& c : cases) {
    const auto s = scene(std::string(c.header) + "\nline 0,0 1,0 layer=Nowhere\n");
    const auto l = build(s, with_lineweights());
    ASSERT_EQ(l.prims.size(), 1u) << c.header;
    EXPECT_FLOAT_EQ(l.prims[0].width, c.width) << c.header;
    EXPECT_TRUE(l.prims[0].contrast) << "a missing layer draws in colour 7";
  }
  // Without the lineweights option every width is 0, but a wide polyline
  // keeps its full band.
  const auto s = scene("line 0,0 1,0 lw=100\nlwpoly 0,5,0,2,2 10,5\n");
  const auto l = build(s);
  EXPECT_EQ(l.prims[0].width, 0.0f);
  EXPECT_EQ(l.prims[1].kind, PrimKind::Triangles);
  EXPECT_EQ(l.extents.max.y, 6.0);
}

TEST(Properties, InkDecidingColour) {
  struct Case {
    Color own, layer, block;
    Ink expected;
  };
  const Case cases[] = {
      {Color::from_index(1), Color::from_index(3), Color::from_index(5), {false, {255, 0, 0}, 1}},
      {Color::by_layer(), Color::from_index(7), Color::from_index(5), {true, {255, 255, 255}, 7}},
      {Color::by_block(), Color::from_index(3), Color::from_index(5), {false, {0, 0, 255}, 5}},
      {Color::from_rgb({1, 2, 3}), Color::from_index(3), Color::from_index(5), {false, {1, 2, 3}, 0}},
      {Color::by_block(), Color::from_index(3), Color::by_block(), {true, {255, 255, 255}, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(ink(c.own, c.layer, c.block), c.expected);
}

// Entities that take their layers in turn, with and without a colour of
// their own: each is drawn in its own layer's colour or its own, however
// the properties resolved for earlier entities are kept.
TEST(Properties, LayersTakenInTurnKeepTheirOwnColours) {
  std::string text;
  for (int k = 1; k <= 20; ++k) text += "layer L" + std::to_string(k) + " color=" + std::to_string(k) + "\n";
  struct Expected {
    int layer;
    int own;  // 0: by layer
  };
  std::vector<Expected> expected;
  for (int i = 0; i < 400; ++i) {
    const Expected e{1 + (i * 7) % 20, i % 5 == 0 ? 1 + (i / 5) % 9 : 0};
    expected.push_back(e);
    text += "line " + std::to_string(i) + ",0 " + std::to_string(i) + ",1 layer=L" + std::to_string(e.layer);
    if (e.own != 0) text += " color=" + std::to_string(e.own);
    text += "\n";
  }
  const auto l = build(scene(text));
  ASSERT_EQ(l.prims.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const int index = expected[i].own != 0 ? expected[i].own : expected[i].layer;
    EXPECT_EQ(l.prims[i].rgb, color::palette()[static_cast<std::size_t>(index)]) << "line " << i;
  }
}

TEST(Dispatch, CircleSegmentCounts) {
  struct Case {
    double radius, tol;
    std::size_t points;
  };
  const Case cases[] = {{5, 0.01, 51}, {5, 1e-12, 2223}, {0, 0.01, 2}};
  for (const Case& c : cases) {
    doc::Drawing d = doc::Drawing::bare();
    BuildOptions o;
    o.tolerance = c.tol;
    const auto l = build_entity(d, doc::Entity{doc::Circle{{1, 2, 0}, c.radius}, {}, doc::Handle{1}}, o);
    ASSERT_EQ(l.prims.size(), 1u);
    EXPECT_EQ(l.prims[0].count, c.points) << c.radius << " " << c.tol;
  }
}

TEST(Dispatch, TextOptionAndAttributeDefinitions) {
  const auto s = scene("text 0,0 1 \"T\"\nattdef 0,5 1 TAG\n");
  BuildOptions o;
  o.text = false;
  const auto l = build(s, o);
  ASSERT_FALSE(l.prims.empty());
  for (const DPrim& p : l.prims) EXPECT_EQ(p.owner, 0x101u) << "only the ATTDEF draws";
}

TEST(Dispatch, WipeoutFrameOnScreenAndInPlots) {
  const char* base = "wipeout 0,0 4,0 4,4\n";
  struct Case {
    const char* header;
    bool plot;
    std::size_t prims;
  };
  const Case cases[] = {{"", false, 2}, {"header WIPEOUTFRAME int 0", false, 1},
                        {"header WIPEOUTFRAME int 2", false, 2}, {"header WIPEOUTFRAME int 2", true, 1}};
  for (const Case& c : cases) {
    const auto l = build(scene(std::string(c.header) + "\n" + base), {}, c.plot);
    ASSERT_EQ(l.prims.size(), c.prims) << c.header << c.plot;
    EXPECT_EQ(l.prims[0].kind, PrimKind::Mask);
  }
}

// A multileader's text frame (group 292) is a closed box around the text,
// one landing gap of the style (0.09) away from its outline.
TEST(Dispatch, MultileaderTextFrame) {
  const char* line = "mleader 0,0 2,2 landing=2,2 dogleg=1 text=ABC h=1";
  const auto plain = build(scene(line));
  const auto framed = build(scene(std::string(line) + " frame"));
  ASSERT_EQ(framed.prims.size(), plain.prims.size() + 1);
  const DPrim& f = framed.prims.back();
  ASSERT_EQ(f.kind, PrimKind::Polyline);
  ASSERT_EQ(f.count, 5u);
  const std::span<const Vec2> box(framed.points.data() + f.start, f.count);
  EXPECT_EQ(box.front(), box.back());
  geom::Bounds2 frame, text;
  for (const Vec2 v : box) frame.extend(v);
  // The text's own strokes: what is drawn after the leader, its arrowhead
  // and the landing line.
  for (std::size_t i = 3; i + 1 < framed.prims.size(); ++i) {
    const DPrim& q = framed.prims[i];
    if (q.kind != PrimKind::Polyline) continue;
    for (std::uint32_t k = 0; k < q.count; ++k) text.extend(framed.points[q.start + k]);
  }
  ASSERT_TRUE(text.is_valid());
  EXPECT_GT(text.min.x - frame.min.x, 0.09 - 1e-9);
  EXPECT_GT(frame.max.x - text.max.x, 0.09 - 1e-9);
  EXPECT_GT(text.min.y - frame.min.y, 0.09 - 1e-9);
  EXPECT_GT(frame.max.y - text.max.y, 0.09 - 1e-9);
  EXPECT_LT(frame.max.x - frame.min.x, text.max.x - text.min.x + 1.5);
}

// The frame encloses every stroke point of its text, level and turned, left
// and right attached, with the gap the multileader gives (else its style's)
// between the text and each side: measured along the text's own axes.
TEST(Dispatch, MultileaderTextFrameEnclosesItsStrokesByTheGap) {
  struct Case {
    const char* options;
    double angle, gap;
  };
  const Case cases[] = {{"", 0, 0.09},
                        {" gap=2", 0, 2},
                        {" gap=2 attach=3 text=MULTILEADER\\PTEST\\P123 h=4", 0, 2},
                        {" gap=10 attach=3 rot=15 text=MULTILEADER\\PTEST\\P123 h=4", 15, 10},
                        {" rot=-40 attach=7", -40, 0.09}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string line = std::string("mleader 0,0 2,2 landing=2,2 dogleg=1 text=ABC h=1 frame") + c.options;
    const auto l = build(scene(line));
    const DPrim& f = l.prims.back();
    ASSERT_EQ(f.kind, PrimKind::Polyline);
    ASSERT_EQ(f.count, 5u);
    const double a = c.angle * 3.141592653589793 / 180;
    const Vec2 x{std::cos(a), std::sin(a)}, y = x.perp();
    geom::Bounds2 frame, text;
    for (std::uint32_t k = 0; k < f.count; ++k) {
      const Vec2 v = l.points[f.start + k];
      frame.extend({v.dot(x), v.dot(y)});
    }
    // The text's strokes come after the leader, its arrowhead and the landing.
    for (std::size_t i = 3; i + 1 < l.prims.size(); ++i) {
      const DPrim& q = l.prims[i];
      if (q.kind != PrimKind::Polyline) continue;
      for (std::uint32_t k = 0; k < q.count; ++k) {
        const Vec2 v = l.points[q.start + k];
        text.extend({v.dot(x), v.dot(y)});
      }
    }
    ASSERT_TRUE(text.is_valid());
    EXPECT_NEAR(text.min.x - frame.min.x, c.gap, 1e-6);
    EXPECT_NEAR(frame.max.x - text.max.x, c.gap, 1e-6);
    EXPECT_NEAR(text.min.y - frame.min.y, c.gap, 1e-6);
    EXPECT_NEAR(frame.max.y - text.max.y, c.gap, 1e-6);
  }
}

TEST(Dispatch, FillmodeZeroOutlinesSolids) {
  const auto l = build(scene("header FILLMODE int 0\nsolid 0,0 2,0 0,2 2,2\n"));
  ASSERT_EQ(l.prims.size(), 1u);
  EXPECT_EQ(l.prims[0].kind, PrimKind::Polyline);
  EXPECT_EQ(l.prims[0].count, 5u);
}

TEST(Blocks, ArraysAreCappedPerAxisAndRotatedSpacingIsUnscaled) {
  auto s = scene("block B\npoint 0,0\nend\ninsert B 0,0 cols=20000 rows=1 dx=1\n"
                 "insert B 100,0 rot=90 cols=2 dx=10 scale=3,3\n");
  const auto l = build(s);
  std::size_t first = 0, second = 0;
  for (const DPrim& p : l.prims) (p.owner == 0x101 ? first : second) += 1;
  EXPECT_EQ(first, 10'000u);
  ASSERT_EQ(second, 2u);
  EXPECT_EQ(l.vertices(l.prims.back())[0].x, 100.0);
  EXPECT_NEAR(l.vertices(l.prims.back())[0].y, 10.0, 1e-12);  // spacing along rotated x, not scaled
  // 0 columns and rows draw one copy.
  doc::Insert ins;
  ins.cols = 0;
  ins.rows = 0;
  s = scene("block B\npoint 0,0\nend\ninsert B 0,0 cols=0 rows=0\n");
  EXPECT_EQ(build(s).prims.size(), 1u);
}

TEST(Blocks, KeptDimensionKindsDrawAndMeasureTheirPictureBlock) {
  struct Case {
    const char* line;
    std::size_t prims;
  };
  const Case cases[] = {{"unknown ARC_DIMENSION block=*D1", 1},
                        {"unknown LARGE_RADIAL_DIMENSION block=*D1", 1},
                        {"unknown ARC_DIMENSION block=*D9", 0},  // its block is missing
                        {"unknown ACAD_PROXY_ENTITY block=*D1", 0}};
  for (const Case& c : cases) {
    const auto s = scene(std::string("block *D1\nline 3,4 8,4\nend\n") + c.line + "\n");
    const auto l = build(s);
    EXPECT_EQ(l.prims.size(), c.prims) << c.line;
    const doc::EntityRef& e = *s.drawing.model->iter().begin();
    const geom::Bounds2 b = doc::extents::entity_bounds(s.drawing, *e, 0);
    EXPECT_EQ(b.is_valid(), c.prims > 0) << c.line;
    if (c.prims > 0) {
      EXPECT_EQ(b.min, (geom::Vec2{3, 4})) << c.line;
      EXPECT_EQ(b.max, (geom::Vec2{8, 4})) << c.line;
    }
  }
}

TEST(Blocks, PlottingTagsBlockContentWithTheReferenceLayer) {
  const auto s = scene("layer Walls color=1\nlayer Other\nblock B\nline 0,0 1,0\nline 0,1 1,1 layer=Other\nend\n"
                       "insert B 0,0 layer=Walls\n");
  const auto l = build(s, {}, /*plot=*/true);
  ASSERT_EQ(l.layer_ids.size(), 2u);
  EXPECT_EQ(l.layer_ids[0], 2u);  // layer 0 inside the block: the reference's layer
  EXPECT_EQ(l.layer_ids[1], 3u);
  EXPECT_EQ(l.prims[0].rgb, (Rgb{255, 0, 0}));
}

TEST(Blocks, AttributeModes) {
  const char* body = "block B\nattdef 0,0 1 TAG\nend\ninsert B 0,0\nattrib TAG 0,0 1 \"V\"\n"
                     "attrib TAG 0,5 1 \"W\" invisible\n";
  struct Case {
    const char* header;
    std::size_t attribs;
  };
  const Case cases[] = {{"", 1}, {"header ATTMODE int 0", 0}, {"header ATTMODE int 2", 2},
                        {"header ATTMODE str x", 1}};
  for (const Case& c : cases) {
    const auto l = build(scene(std::string(c.header) + "\n" + body));
    double top = -1;
    for (const Vec2 p : l.points) top = std::max(top, p.y);
    const std::size_t drawn = l.prims.empty() ? 0 : (top > 5 ? 2 : 1);
    EXPECT_EQ(drawn, c.attribs) << c.header;
  }
}

// A 10,000 × 10,000 array of a block holding a long polyline asks for 2e11
// vertices: the expansion limit and the vertex budget stop it.
TEST(Limits, HugeArrayOfABigBlockStopsAtTheBudget) {
  std::string text = "block Big\nlwpoly";
  for (int i = 0; i < 2000; ++i) text += " " + std::to_string(i) + "," + std::to_string(i % 2);
  text += "\nend\ninsert Big 0,0 cols=10000 rows=10000 dx=1 dy=1\nline 0,0 5,5\n";
  BuildOptions o;
  o.vertex_budget = 1'000'000;
  const auto l = build(scene(text), o);
  EXPECT_TRUE(l.truncated);
  EXPECT_LE(l.points.size() + l.tri_points.size(), o.vertex_budget);
  EXPECT_LE(l.expanded, kExpandLimit + 1);
}

// Ten references per level, fifteen levels deep: 1e15 entities unless the
// expansion limit holds.
TEST(Limits, DeepFanOutStopsAtTheExpansionLimit) {
  std::string text = "block L0\nline 0,0 1,0\nend\n";
  for (int level = 1; level <= 15; ++level) {
    text += "block L" + std::to_string(level) + "\n";
    for (int k = 0; k < 10; ++k) text += "insert L" + std::to_string(level - 1) + " " + std::to_string(k) + ",0\n";
    text += "end\n";
  }
  text += "insert L15 0,0\nline 0,0 9,9\n";
  const auto l = build(scene(text));
  EXPECT_GE(l.expanded, kExpandLimit);
  EXPECT_LE(l.expanded, kExpandLimit + 16);  // each level raises it once more on its way out
  // Ordinary entities after the exhausted budget are still drawn.
  EXPECT_EQ(l.prims.back().owner, 0x198u);  // after 1 + 150 block members and the reference
}

TEST(PointView, ReferenceHeight) {
  struct Case {
    const char* scene;
    double option;
    double expected;
  };
  const Case cases[] = {
      {"header PDMODE int 3", 0, 0},                                     // empty space
      {"header PDSIZE str 2.5\nheader PDMODE int 3\nline 0,0 10,4", 0, 0},  // absolute size
      {"header PDMODE int 33\nline 0,0 10,4", 7, 7},                     // already set
      {"header PDMODE int 3\nline 0,0 10,4", 0, 4},
      {"header PDMODE int 0\nline 0,0 10,4", 0, 0},                      // a dot needs none
      {"header PDMODE int 66\nline 0,0 10000,4", 0, 10},                 // 0.001 × width wins
  };
  for (const Case& c : cases) {
    const auto s = scene(c.scene);
    BuildOptions o;
    o.point_height = c.option;
    EXPECT_DOUBLE_EQ(with_point_view(s.drawing, doc::Space::model(), o).point_height, c.expected) << c.scene;
  }
}

TEST(Viewports, FrozenLayersColoursAndAnnotationScales) {
  const auto s = scene(
      "header MEASUREMENT int 1\nlayer Notes color=2\n"
      "text 0,0 1 \"A\" layer=Notes anno=1,50\n"
      "text 0,10 1 \"B\" anno=1\n"
      "layout L paper=297,210\n"
      "viewport 100,100 100,100 0,0 5000 frozen=NOTES\n"
      "viewport 100,100 100,100 0,0 5000\n"
      "end\n"
      "header ANNOALLVISIBLE int 0\n");
  const auto l = build(s, {}, false, doc::Space::paper("L"));
  // Frames of both viewports (4 sides each); the first viewport hides the
  // frozen layer's text; the second draws "A" at 1:50 (factor 50, so one
  // paper unit high) and leaves "B" out (no 1:50 scale, ANNOALLVISIBLE 0).
  std::size_t contents = 0;
  Bounds2 box;
  for (const DPrim& p : l.prims) {
    if (p.owner != 0) continue;
    ++contents;
    for (const Vec2 v : l.vertices(p)) box.extend(v);
    EXPECT_EQ(p.rgb, (Rgb{255, 255, 0}));
  }
  EXPECT_GT(contents, 0u);
  EXPECT_NEAR(box.height(), 1.0, 1e-9);
}

// A layout whose page setup displays plot styles is drawn with its table
// (monochrome.ctb: a red circle shows black); without the flag, or with no
// such table, in its own colours.
TEST(Viewports, PageSetupThatDisplaysPlotStylesDrawsWithItsTable) {
  struct Case {
    bool show;
    const char* table;
    Rgb ink;
  };
  const Case cases[] = {{true, "monochrome.ctb", Rgb{0, 0, 0}},
                        {false, "monochrome.ctb", Rgb{255, 0, 0}},
                        {true, "", Rgb{255, 0, 0}},
                        {true, "nosuch.ctb", Rgb{255, 0, 0}}};
  for (const Case& c : cases) {
    auto s = scene("layout L paper=297,210\ncircle 50,50 10 color=1\nend\n");
    for (doc::Layout& l : s.drawing.layouts.mut()) {
      l.page_setup.show_plot_styles = c.show;
      l.page_setup.plot_style_table = c.table;
    }
    const auto l = build(s, {}, false, doc::Space::paper("L"));
    std::size_t circles = 0;
    for (const DPrim& p : l.prims) {
      if (p.owner == 0) continue;
      ++circles;
      EXPECT_EQ(p.rgb, c.ink) << c.show << " " << c.table;
    }
    EXPECT_GT(circles, 0u) << c.show << " " << c.table;
  }
}

TEST(Viewports, LayerOffStillShowsModelSpaceFrozenShowsNothing) {
  struct Case {
    const char* viewport;
    std::size_t frame, contents;
  };
  const Case cases[] = {
      {"viewport 10,10 4,4 0,0 10 layer=Dark", 0, 1},   // its layer is off: no frame, contents drawn
      {"viewport 10,10 4,4 0,0 10 layer=Ice", 0, 0},    // frozen layer
      {"viewport 10,10 4,4 0,0 10 invisible", 0, 0},
      {"viewport 10,10 4,4 0,0 10 hidden", 0, 0},
      {"viewport 10,10 4,4 0,0 10 id=1", 0, 0},         // the layout's own paper viewport
      {"viewport 10,10 4,4 0,0 10 off", 4, 0},          // switched off: frame only
      {"viewport 10,10 4,4 0,0 0", 4, 0},               // no view height: frame only
  };
  for (const Case& c : cases) {
    const auto s = scene(std::string("layer Dark off\nlayer Ice frozen\nline -5,0 5,0\nlayout L\n") + c.viewport +
                         "\nend\n");
    const auto l = build(s, {}, false, doc::Space::paper("L"));
    std::size_t frame = 0, contents = 0;
    for (const DPrim& p : l.prims) (p.owner == 0 ? contents : frame) += 1;
    EXPECT_EQ(frame, c.frame) << c.viewport;
    EXPECT_EQ(contents, c.contents) << c.viewport;
  }
}

TEST(Viewports, LimitsAndSkips) {
  std::string text = "line -5,0 5,0\nlayout L\n";
  for (int i = 0; i < 300; ++i) text += "viewport 10,10 4,4 0,0 10\n";
  text += "end\n";
  const auto l = build(scene(text), {}, false, doc::Space::paper("L"));
  std::size_t frames = 0, contents = 0;
  for (const DPrim& p : l.prims) (p.owner == 0 ? contents : frames) += 1;
  EXPECT_EQ(frames, 256u * 4);
  EXPECT_EQ(contents, 256u);
}

// Outline text plotted through a viewport keeps its glyph records: an
// untouched glyph points at its triangles, one cut by the viewport edge at
// its clipped triangles with the viewport's outline as its clip. Needs DejaVu
// Sans (fonts-dejavu-core, installed by setup).
TEST(Viewports, PlotTextLinksSurviveOrMarkClipping) {
  const auto s = scene(
      "header MEASUREMENT int 1\n"
      "style Sans font=DejaVuSans\n"
      "text 0,0 10 \"HH\" style=Sans\n"
      "layout L paper=297,210\n"
      "viewport 100,100 16,40 5,5 40\n"
      "end\n");
  ASSERT_FALSE(resolve_font(s.drawing, "DejaVuSans").is_stroke()) << "DejaVu Sans is not installed";
  const auto l = build(s, {}, /*plot=*/true, doc::Space::paper("L"));
  ASSERT_EQ(l.texts.size(), 2u);
  ASSERT_EQ(l.layer_ids.size(), l.prims.size());
  const PlotText& whole = l.texts[0];
  ASSERT_LT(whole.prim, l.prims.size());
  EXPECT_EQ(l.prims[whole.prim].kind, PrimKind::Triangles);
  EXPECT_EQ(l.prims[whole.prim].count, whole.count);
  EXPECT_EQ(whole.clip, nullptr);
  const PlotText& cut = l.texts[1];
  ASSERT_LT(cut.prim, l.prims.size()) << dump(l);
  EXPECT_EQ(l.prims[cut.prim].kind, PrimKind::Triangles);
  ASSERT_NE(cut.clip, nullptr);
  // The viewport's sheet rectangle, 92..108 by 80..120.
  EXPECT_EQ(*cut.clip, (std::vector<Vec2>{{92, 80}, {108, 80}, {108, 120}, {92, 120}}));
  for (const DPrim& p : l.prims) EXPECT_EQ(p.owner >> 32, 0u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

// Drawing repeated references from the per-build block lists gives exactly
// the list that walking every reference gives.
TEST(BlockCache, SameListAsWalkingEveryReference) {
  std::vector<std::string> texts;
  for (const char* name : {"every_kind", "nested_blocks", "paper_viewports", "wide_polylines"}) {
    const auto t = read_text_file_limited(std::filesystem::path(KAVREL_TEST_DATA_DIR) / "render" / name / "scene.txt", 1 << 20);
    ASSERT_TRUE(t) << name;
    texts.push_back(*t);
  }
  texts.push_back(
      "layer A color=2\nblock Leaf\narc 0,0 3 10 200 color=byblock\ncircle 1,1 0.5\ntext 0,0 1 \"x\"\n"
      "wipeout 0,0 1,0 1,1\nray 0,0 1,1\nend\n"
      "block Mid\ninsert Leaf 0,0 scale=2,2 rot=30\ninsert Leaf 5,5 color=byblock\nline 0,0 1,1 layer=A\nend\n"
      "insert Mid 0,0 color=1 cols=3 rows=2 dx=20 dy=20\ninsert Mid 100,0 color=3 scale=0.001,0.001\n"
      "insert Mid 200,0 layer=A rot=45 scale=50,50\ninsert Mid 300,0 layer=A rot=45 scale=50,50\n"
      "insert Leaf 400,0 scale=-1,1\n"
      "layout L\nviewport 50,50 80,80 100,0 400 vpcolor=A:5\nend\n"
      "build model\nbuild L\n");
  for (const std::string& text : texts) {
    const auto s = scene(text);
    for (const test::BuildRequest& r : s.builds) {
      BuildOptions walk = r.options;
      walk.block_cache = false;
      BuildOptions cached = r.options;
      cached.block_cache = true;
      DisplayList a, b;
      build_space(a, s.drawing, r.space, walk, r.plot);
      build_space(b, s.drawing, r.space, cached, r.plot);
      EXPECT_EQ(dump(a, 6), dump(b, 6)) << r.label;
    }
  }
}

// Near the expansion limit replaying stops where the walk stops.
TEST(BlockCache, ExpansionLimitIsExactWithTheCache) {
  // Three expansions per cell: the 666,667th cell stops after its first line.
  const auto s = scene("block B\nline 0,0 1,0\nline 0,1 1,1\nend\ninsert B 0,0 cols=10000 rows=10000\n");
  for (const bool cache : {false, true}) {
    BuildOptions o;
    o.block_cache = cache;
    o.array_budget = kExpandLimit;  // the array's own budget would stop it first
    const auto l = build(s, o);
    EXPECT_EQ(l.expanded, kExpandLimit + 1) << cache;
    EXPECT_EQ(l.prims.size(), 1'333'333u) << cache;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

// Builds run on their callers' threads at the same time (the canvas and
// autosave or export workers): the same drawing built on several threads at
// once gives the list a single build gives.
TEST(Concurrency, SimultaneousBuildsAgree) {
  const auto t = read_text_file_limited(std::filesystem::path(KAVREL_TEST_DATA_DIR) / "render/every_kind/scene.txt", 1 << 20);
  ASSERT_TRUE(t);
  auto s = scene(*t + "\nstyle Sans font=DejaVuSans\ntext 0,90 2 \"Font\" style=Sans\n");
  DisplayList one;
  build_space(one, s.drawing, doc::Space::model(), {}, /*plot=*/true);
  const std::string expected = dump(one);
  std::vector<std::string> got(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] {
      DisplayList l;
      build_space(l, s.drawing, doc::Space::model(), {}, /*plot=*/true);
      got[i] = dump(l);
    });
  }
  for (std::thread& th : threads) th.join();
  for (const std::string& g : got) EXPECT_EQ(g, expected);
}

// A part of model space (what the canvas draws of a large drawing near its
// view) draws each given entity as the whole-space build does, in the order
// given: all entities give the whole list, every other one the same list as
// building just those.
TEST(Part, DrawsTheGivenEntitiesAsTheWholeSpaceDoes) {
  const auto t = read_text_file_limited(std::filesystem::path(KAVREL_TEST_DATA_DIR) / "render/every_kind/scene.txt", 1 << 20);
  ASSERT_TRUE(t);
  const auto s = scene(*t);
  std::vector<const doc::Entity*> all, odd;
  std::vector<doc::EntityRef> odd_refs;
  for (const doc::EntityRef& e : s.drawing.model->iter()) {
    if (all.size() % 2 == 1) {
      odd.push_back(e.get());
      odd_refs.push_back(e);
    }
    all.push_back(e.get());
  }
  ASSERT_GT(all.size(), 10u);
  BuildOptions o;
  o.tolerance = 0.01;
  DisplayList whole;
  build_space(whole, s.drawing, doc::Space::model(), o, /*plot=*/false);
  DisplayList part;
  build_model_part(part, s.drawing, all, o);
  EXPECT_EQ(dump(part), dump(whole));
  build_model_part(part, s.drawing, odd, o);
  EXPECT_EQ(dump(part), dump(build_entities(s.drawing, odd_refs, o)));
  EXPECT_LT(part.prims.size(), whole.prims.size());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
