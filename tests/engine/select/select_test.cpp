// Object selection tables: pick, window and crossing over lines, circles,
// arcs, splines, texts, block references, hatches and construction lines;
// fences and polygons (also self-intersecting and very large ones); groups;
// the selection-mode words, prompts and corner rules. Every table runs on a
// scanned space and on one big enough to be searched through the index.
#include "engine/select/select.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "doc/block.hpp"
#include "doc/hatch.hpp"
#include "doc/shapes.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "geom/spline.hpp"

namespace kavrel::engine::select {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Drawing;
using doc::Entity;
using doc::Handle;
using geom::Bounds2;
using geom::Vec2;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

doc::Line seg(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

std::vector<geom::PolyVertex> square(Vec2 lo, Vec2 hi) {
  return {{lo, 0, 0, 0}, {{hi.x, lo.y}, 0, 0, 0}, {hi, 0, 0, 0}, {{lo.x, hi.y}, 0, 0, 0}};
}

doc::Hatch hatch(Vec2 lo, Vec2 hi, bool solid) {
  doc::Hatch h;
  h.solid = solid;
  h.pattern = solid ? "SOLID" : "ANSI31";
  h.scale = solid ? 1 : 40;  // pattern lines 5 apart
  h.loops.push_back(doc::HatchLoop{square(lo, hi), true, {}});
  return h;
}

// One drawing of every kind the tables use; `indexed` adds 300 far-away
// lines first so the space is searched through the spatial index.
struct Scene {
  Drawing d = Drawing::bare();
  Handle line, circle, arc, spline, text, insert, solid_hatch, pattern_hatch, xline, polyline, kept_dim;

  Handle add(doc::EntityKind k) { return *d.add(doc::Space::model(), doc::Common{}, std::move(k)); }

  explicit Scene(bool indexed) {
    if (indexed) {
      for (int i = 0; i < 300; ++i) add(seg({static_cast<double>(i), 1e5}, {static_cast<double>(i), 1e5 + 1}));
    }
    line = add(seg({0, 0}, {10, 0}));
    circle = add(doc::Circle{{50, 50, 0}, 10});
    arc = add(doc::Arc{{100, 0, 0}, 10, 0, std::numbers::pi / 2});
    spline = add(geom::Spline::from_control({{150, 0}, {155, 20}, {160, -20}, {165, 0}}, 3));
    doc::Text t;
    t.insert = {200, 0, 0};
    t.height = 10;
    t.value = "ABC";
    text = add(t);
    doc::Block b = doc::Block::named("B");
    b.entities.push(Entity{seg({0, 0}, {10, 10}), doc::Common{}, *d.take_handle()});
    d.blocks.mut()["B"] = make_cow<doc::Block>(std::move(b));
    doc::Insert ins;
    ins.block = "B";
    ins.insert = {300, 0, 0};
    insert = add(ins);
    solid_hatch = add(hatch({400, 0}, {410, 10}, true));
    pattern_hatch = add(hatch({420, 0}, {430, 10}, false));
    xline = add(doc::XLine{{{0, -50, 0}, {1, 0, 0}}});
    doc::LwPolyline pl;
    pl.vertices = {{{500, 0}, 0, 0, 0}, {{510, 0}, 0, 0, 0}, {{510, 10}, 0, 0, 0}};
    polyline = add(pl);
    // A dimension kind kept as a record: only its picture block draws it.
    doc::Block pic = doc::Block::named("*D1");
    pic.entities.push(Entity{seg({600, 0}, {610, 0}), doc::Common{}, *d.take_handle()});
    d.blocks.mut()["*D1"] = make_cow<doc::Block>(std::move(pic));
    kept_dim = add(doc::Unknown{"ARC_DIMENSION", {{2, "*D1"}}});
  }
};

class SelectTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { spatial::clear_cache(); }
  void TearDown() override { spatial::clear_cache(); }
};

INSTANTIATE_TEST_SUITE_P(ScanAndIndex, SelectTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Indexed" : "Scanned"; });

TEST_P(SelectTest, WindowAndCrossingTable) {
  Scene s(GetParam());
  struct Case {
    const char* what;
    Bounds2 w;
    bool crossing;
    std::vector<Handle> expected;
  };
  const Case cases[] = {
      {"window equal to a line's box", {{0, 0}, {10, 0}}, false, {s.line}},
      {"window 1e-9 short of it", {{0, 0}, {10 - 1e-9, 0}}, false, {}},
      {"crossing inside a circle", {{45, 45}, {55, 55}}, true, {}},
      {"crossing through a circle", {{55, 45}, {65, 55}}, true, {s.circle}},
      {"window around the circle", {{39, 39}, {61, 61}}, false, {s.circle}},
      {"crossing over the arc's middle", {{105, 5}, {120, 20}}, true, {s.arc}},
      {"crossing where the arc is not", {{91, 1}, {98, 8}}, true, {}},
      {"crossing over the spline", {{150, -1}, {151, 3}}, true, {s.spline}},
      {"window around the spline's control points", {{149, -21}, {166, 21}}, false, {s.spline}},
      {"crossing inside a text box", {{205, 2}, {206, 3}}, true, {s.text}},
      {"window inside a text box", {{205, 2}, {206, 3}}, false, {}},
      {"window around a block reference", {{290, -10}, {320, 20}}, false, {s.insert}},
      {"crossing inside a reference's box off its geometry", {{308, 1}, {309, 2}}, true, {s.insert}},
      {"crossing inside a solid hatch", {{402, 2}, {403, 3}}, true, {}},
      {"crossing over a pattern hatch's edge", {{425, 9}, {426, 11}}, true, {s.pattern_hatch}},
      {"crossing through an xline", {{-10, -60}, {10, -40}}, true, {s.xline}},
      {"window around part of an xline", {{-10, -60}, {10, -40}}, false, {}},
      {"crossing over two objects in draw order", {{-1, -1}, {111, 1}}, true, {s.line, s.arc}},
      {"window around a kept dimension's picture", {{599, -1}, {611, 1}}, false, {s.kept_dim}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(select_window(s.d, doc::Space::model(), c.w, c.crossing), c.expected) << c.what;
  }
}

TEST_P(SelectTest, PickTable) {
  Scene s(GetParam());
  struct Case {
    const char* what;
    Vec2 at;
    double tolerance;
    std::optional<Handle> expected;
  };
  const Case cases[] = {
      {"on a line", {5, 0.5}, 1, s.line},
      {"beyond the tolerance", {5, 1.5}, 1, std::nullopt},
      {"on a circle", {60.5, 50}, 1, s.circle},
      {"inside a circle", {50, 50}, 1, std::nullopt},
      {"inside a text box", {210, 5}, 1, s.text},
      {"inside a solid hatch", {405, 5}, 1, s.solid_hatch},
      {"inside a pattern hatch, off its lines", {425, 5}, 1, std::nullopt},
      {"on a pattern line", {422.19, 5}, 1, s.pattern_hatch},
      {"near a pattern hatch's edge", {425, 10.5}, 1, s.pattern_hatch},
      {"inside a reference's box off its geometry", {308, 2}, 1, std::nullopt},
      {"on a reference's box outline, off its geometry", {308, 0.5}, 1, std::nullopt},
      {"near a reference's geometry", {305, 5.5}, 1, s.insert},
      {"on an xline far away", {1e6, -50}, 1, s.xline},
      {"on a kept dimension's picture", {605, 0.5}, 1, s.kept_dim},
      {"a NaN tolerance", {5, 0}, kNan, std::nullopt},
      {"a negative tolerance", {5, 0}, -1, std::nullopt},
      {"a NaN point", {kNan, 0}, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick(s.d, doc::Space::model(), c.at.x, c.at.y, c.tolerance), c.expected) << c.what;
  }
}

// Objects in a plane turned 60 degrees about the world Y axis: their own x
// axis is the world Y axis and their own y axis is seen from above at half
// length along -X. Each is hit and windowed where it is drawn, not at its
// stored coordinates.
TEST_P(SelectTest, TiltedObjectsAreHitWhereTheyAreDrawn) {
  Scene s(GetParam());
  doc::Common tilted;
  tilted.set_extrusion({std::sin(std::numbers::pi / 3), 0, std::cos(std::numbers::pi / 3)});
  const auto add = [&](doc::EntityKind k) { return *s.d.add(doc::Space::model(), tilted, std::move(k)); };
  // Centre in world coordinates: drawn as an ellipse 10 along Y, 5 along X.
  const Handle circle = add(doc::Circle{{1000, 0, 0}, 10});
  // Written along the plane's x axis (world Y), hanging from its corner:
  // 10 high in its plane, 5 wide as seen from above.
  doc::MText m;
  m.insert = {2000, 0, 0};
  m.height = 10;
  m.rotation = std::numbers::pi / 2;
  m.contents = "ABCDEF";
  const Handle mtext = add(m);
  // Corner (3000, 0) of the plane: seen from above at (0, 3000), its 20 wide
  // and 8 high frame running up Y and out to X = 4.
  doc::Table t;
  t.insert = {3000, 0, 0};
  t.col_widths = {20};
  t.row_heights = {8};
  t.cells.assign(1, std::vector<doc::TableCell>(1));
  const Handle table = add(t);

  struct Case {
    const char* what;
    Vec2 at;
    std::optional<Handle> expected;
  };
  const Case cases[] = {
      {"on the drawn circle", {1005, 0}, circle},
      {"on the circle as stored", {1010, 0}, std::nullopt},
      {"inside the drawn text", {2002, 10}, mtext},
      {"inside the text as stored", {2013, 10}, std::nullopt},
      {"on the drawn table's edge", {2, 3010}, table},
      {"on the table as stored", {3010, -4}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick(s.d, doc::Space::model(), c.at.x, c.at.y, 1), c.expected) << c.what;
  }
  EXPECT_EQ(select_window(s.d, doc::Space::model(), {{994, -11}, {1006, 11}}, false), std::vector<Handle>{circle});
  EXPECT_EQ(select_window(s.d, doc::Space::model(), {{-1, 2999}, {5, 3021}}, false), std::vector<Handle>{table});
}

// A window holding a text as it is drawn selects it, though the estimate
// from its characters runs far past (a fitted text spans its two points).
TEST_P(SelectTest, WindowsHoldTextsAsDrawn) {
  Scene s(GetParam());
  doc::Text fitted;
  fitted.insert = {0, 1000, 0};
  fitted.align_pt = doc::Vec3{10, 1000, 0};
  fitted.height = 1;
  fitted.value = std::string(60, 'W');
  fitted.halign = doc::HAlign::Fit;
  const Handle h = s.add(fitted);
  const Bounds2 window{{-1, 998}, {11, 1002}};
  EXPECT_EQ(select_window(s.d, doc::Space::model(), window, false), std::vector<Handle>{h});
  const std::vector<Vec2> polygon{window.min, {window.max.x, window.min.y}, window.max, {window.min.x, window.max.y}};
  EXPECT_EQ(select_polygon(s.d, doc::Space::model(), polygon, false), std::vector<Handle>{h});
  // Not a window that holds only its start.
  EXPECT_TRUE(select_window(s.d, doc::Space::model(), {{-1, 998}, {5, 1002}}, false).empty());
}

// Each kind is hit on what the display draws for it, within the pick box,
// and not where nothing of it is drawn.
TEST_P(SelectTest, KindsAreHitWhereTheyAreDrawn) {
  Scene s(GetParam());
  s.d.header.mut().set("PDMODE", doc::HVal::from_int(3));  // points drawn as an X
  s.d.header.mut().set("PDSIZE", doc::HVal::from_real(2));
  doc::LwPolyline band;
  band.vertices = {{{5000, 0}, 0, 0, 0}, {{5010, 0}, 0, 0, 0}};
  band.const_width = 2;
  const Handle wide = s.add(band);
  const Handle point = s.add(doc::Point{{5020, 0, 0}});
  doc::Image im;
  im.insert = {5030, 0, 0};
  im.u = {1, 0, 0};
  im.v = {0, 1, 0};
  im.size = {10, 10};
  const Handle image = s.add(im);
  doc::Face3d face;
  face.corners = {{{5050, 0, 0}, {5060, 0, 0}, {5060, 10, 0}, {5050, 10, 0}}};
  face.hidden_edges = 1;  // the bottom edge is not drawn
  const Handle face3d = s.add(face);
  // A reference whose attribute is written well clear of its block's line.
  doc::Block b = doc::Block::named("T");
  b.entities.push(Entity{seg({0, 0}, {1, 0}), doc::Common{}, *s.d.take_handle()});
  s.d.blocks.mut()["T"] = make_cow<doc::Block>(std::move(b));
  doc::Insert ins;
  ins.block = "T";
  ins.insert = {5070, 0, 0};
  doc::Attrib tag;
  tag.tag = "N";
  tag.text.insert = {5070, 10, 0};
  tag.text.height = 4;
  tag.text.value = "WWWWWW";
  ins.attribs.push_back(tag);
  const Handle tagged = s.add(ins);
  struct Case {
    const char* what;
    Vec2 at;
    std::optional<Handle> expected;
  };
  const Case cases[] = {
      {"inside a wide polyline's band, off its centre line", {5005, 0.8}, wide},
      {"beyond the band", {5005, 1.5}, std::nullopt},
      {"on an arm of a point's figure", {5020.7, 0.7}, point},
      {"on an image's drawn diagonal", {5035, 5}, image},
      {"on a 3D face's hidden edge", {5055, 0}, std::nullopt},
      {"on a 3D face's drawn edge", {5060, 5}, face3d},
      {"inside a reference's attribute text", {5075, 12}, tagged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick(s.d, doc::Space::model(), c.at.x, c.at.y, 0.3), c.expected) << c.what;
  }
  // Larger figures are found at their new size, the index measured afresh.
  EXPECT_EQ(pick(s.d, doc::Space::model(), 5022.1, 2.1, 0.3), std::nullopt);
  s.d.header.mut().set("PDSIZE", doc::HVal::from_real(6));
  EXPECT_EQ(pick(s.d, doc::Space::model(), 5022.1, 2.1, 0.3), point);
}

// A table style's margin and text height place the cell text: once the
// style changes, the text is found where it is now drawn (the index is
// measured afresh).
TEST_P(SelectTest, TableTextIsFoundWhereItsStyleNowPlacesIt) {
  struct Case {
    const char* what;
    double margin_before, margin, text_height;  // the style's, after the change
  };
  const Case cases[] = {
      {"a wider margin", 0, 20, 1},
      {"a smaller style text height (the margin scales with it)", 2, 2, 0.1},
  };
  for (const Case& c : cases) {
    Scene s(GetParam());
    doc::TableStyle& st = s.d.table_styles.mut().front();
    st.text_height = 1;
    st.margin = c.margin_before;
    // One cell 2 wide and 2 high, its text 1 high written from the left.
    doc::Table t;
    t.insert = {7000, 0, 0};
    t.col_widths = {2};
    t.row_heights = {2};
    t.text_height = 1;
    t.cells.assign(1, std::vector<doc::TableCell>(1));
    t.cells[0][0].text = "WW";
    const Handle table = s.add(t);
    EXPECT_EQ(pick(s.d, doc::Space::model(), 7021, -1, 0.3), std::nullopt) << c.what;
    doc::TableStyle& now = s.d.table_styles.mut().front();
    now.margin = c.margin;
    now.text_height = c.text_height;
    // The text now starts 20 from the cell's left edge.
    EXPECT_EQ(pick(s.d, doc::Space::model(), 7021, -1, 0.3), table) << c.what;
  }
}

// Attributes are found on their text only while ATTMODE draws them: 0 none,
// 1 the visible ones, 2 all (the index measured afresh as it changes).
TEST_P(SelectTest, AttributesAreFoundOnlyWhileDrawn) {
  Scene s(GetParam());
  doc::Block b = doc::Block::named("I");
  b.entities.push(Entity{seg({0, 0}, {1, 0}), doc::Common{}, *s.d.take_handle()});
  s.d.blocks.mut()["I"] = make_cow<doc::Block>(std::move(b));
  // Two references, each with one attribute written well clear of its line.
  const auto tagged = [&](double x, bool invisible) {
    doc::Insert ins;
    ins.block = "I";
    ins.insert = {x, 0, 0};
    doc::Attrib tag;
    tag.tag = "N";
    tag.invisible = invisible;
    tag.text.insert = {x, 20, 0};
    tag.text.height = 4;
    tag.text.value = "WWWWWW";
    ins.attribs.push_back(tag);
    return s.add(ins);
  };
  const Handle shown = tagged(8000, false);
  const Handle hidden = tagged(9000, true);
  struct Case {
    std::int64_t attmode;
    std::optional<Handle> at_shown, at_hidden;
  };
  const Case cases[] = {{1, shown, std::nullopt}, {2, shown, hidden}, {0, std::nullopt, std::nullopt}, {1, shown, std::nullopt}};
  for (const Case& c : cases) {
    s.d.header.mut().set("ATTMODE", doc::HVal::from_int(c.attmode));
    EXPECT_EQ(pick(s.d, doc::Space::model(), 8005, 22, 0.3), c.at_shown) << "ATTMODE " << c.attmode;
    EXPECT_EQ(pick(s.d, doc::Space::model(), 9005, 22, 0.3), c.at_hidden) << "ATTMODE " << c.attmode;
  }
}

// Where filled objects lie over each other the one drawn on top is picked.
TEST_P(SelectTest, PickTakesTheTopmostOfOverlappingFills) {
  Scene s(GetParam());
  doc::Text t;
  t.insert = {6000, 0, 0};
  t.height = 10;
  t.value = "MMMMMM";
  const Handle under = s.add(hatch({5990, -10}, {6100, 20}, true));
  const Handle text = s.add(t);
  EXPECT_EQ(pick(s.d, doc::Space::model(), 6010, 5, 1), text);
  EXPECT_EQ(pick(s.d, doc::Space::model(), 5995, 15, 1), under);
  s.add(hatch({5990, -10}, {6100, 20}, true));
  EXPECT_NE(pick(s.d, doc::Space::model(), 6010, 5, 1), text);
}

TEST_P(SelectTest, PickPrefersTheTopmostOfEquallyNearObjects) {
  Scene s(GetParam());
  const Handle a = s.add(seg({1000, -10}, {1000, 10}));
  const Handle b = s.add(seg({990, 0}, {1010, 0}));
  EXPECT_EQ(pick(s.d, doc::Space::model(), 1000, 0, 1), b);
  // 0.5 and 0.5 + 1e-13 away: the topmost wins though it is farther.
  const Handle lower = s.add(seg({2000, 0.5}, {2010, 0.5}));
  const Handle upper = s.add(seg({2000, -0.5 - 1e-13}, {2010, -0.5 - 1e-13}));
  EXPECT_EQ(pick(s.d, doc::Space::model(), 2005, 0, 1), upper);
  (void)a;
  (void)lower;
}

TEST_P(SelectTest, HiddenObjectsAreNeverSelected) {
  Scene s(GetParam());
  s.d.ensure_layer("Off");
  s.d.layer_mut("Off")->on = false;
  ASSERT_TRUE(s.d.modify_entity(s.line, [](Entity& e) { e.common.layer = "Off"; }));
  EXPECT_EQ(pick(s.d, doc::Space::model(), 5, 0, 1), std::nullopt);
  EXPECT_EQ(select_window(s.d, doc::Space::model(), Bounds2{{-1, -1}, {11, 1}}, false), std::vector<Handle>{});
  s.d.hidden_objects.mut().insert(s.circle);
  EXPECT_EQ(select_window(s.d, doc::Space::model(), Bounds2{{39, 39}, {61, 61}}, false), std::vector<Handle>{});
  EXPECT_EQ(pick(s.d, doc::Space::model(), 60, 50, 1), std::nullopt);
  doc::Common invisible;
  invisible.visible = false;
  const Handle h = *s.d.add(doc::Space::model(), invisible, seg({-500, -500}, {-490, -490}));
  EXPECT_EQ(select_window(s.d, doc::Space::model(), Bounds2{{-501, -501}, {-480, -480}}, true), std::vector<Handle>{});
  s.d.layer_mut("Off")->on = true;
  ASSERT_TRUE(s.d.modify_entity(h, [](Entity& e) { e.common.visible = true; }));
  EXPECT_EQ(select_window(s.d, doc::Space::model(), Bounds2{{-501, -501}, {-480, -480}}, true), std::vector<Handle>{h});
  EXPECT_EQ(pick(s.d, doc::Space::model(), 5, 0, 1), s.line);
}

// Frozen and off layers hide their objects from every way of selecting, on
// the scanned and the indexed path alike; a locked layer's objects are
// selected (commands refuse them later). Layer names match ignoring case.
TEST_P(SelectTest, LayerStatesOnEveryWayOfSelecting) {
  Scene s(GetParam());
  const doc::Space m = doc::Space::model();
  struct Case {
    const char* layer;        // the layer record
    const char* named;        // the layer name the object carries
    bool on, frozen, locked;
    bool selected;
  };
  const Case cases[] = {
      {"Plain", "Plain", true, false, false, true},
      {"Frozen", "Frozen", true, true, false, false},
      {"Off", "Off", false, false, false, false},
      {"Locked", "Locked", true, false, true, true},
      {"FrozenLocked", "FrozenLocked", true, true, true, false},
      {"OffFrozen", "OffFrozen", false, true, false, false},
      {"Cased", "cASED", true, true, false, false},
  };
  std::vector<Handle> lines;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    s.d.ensure_layer(c.layer);
    doc::Layer& l = *s.d.layer_mut(c.layer);
    l.on = c.on;
    l.frozen = c.frozen;
    l.locked = c.locked;
    doc::Common common;
    common.layer = c.named;
    const double y = 2000 + 10.0 * static_cast<double>(i);
    lines.push_back(*s.d.add(m, common, seg({2000, y}, {2010, y})));
  }
  // Every way of selecting the row's line, each alone on its row.
  const auto ways = [&](std::size_t i) {
    const double y = 2000 + 10.0 * static_cast<double>(i);
    const std::vector<Vec2> around{{1999, y - 1}, {2011, y - 1}, {2011, y + 1}, {1999, y + 1}};
    const std::vector<Vec2> across{{2004, y - 1}, {2006, y - 1}, {2006, y + 1}, {2004, y + 1}};
    const auto one = [](std::optional<Handle> h) { return h ? std::vector<Handle>{*h} : std::vector<Handle>{}; };
    return std::vector<std::pair<const char*, std::vector<Handle>>>{
        {"pick", one(pick(s.d, m, 2005, y, 1))},
        {"window", select_window(s.d, m, Bounds2{{1999, y - 1}, {2011, y + 1}}, false)},
        {"crossing", select_window(s.d, m, Bounds2{{2004, y - 1}, {2006, y + 1}}, true)},
        {"fence", select_fence(s.d, m, std::vector<Vec2>{{2005, y - 1}, {2005, y + 1}})},
        {"window polygon", select_polygon(s.d, m, around, false)},
        {"crossing polygon", select_polygon(s.d, m, across, true)},
    };
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::vector<Handle> want = cases[i].selected ? std::vector<Handle>{lines[i]} : std::vector<Handle>{};
    for (const auto& [way, got] : ways(i)) {
      EXPECT_EQ(got, want) << "a " << way << " over an object on layer " << cases[i].layer
                           << (cases[i].selected ? " misses it" : " selects it");
    }
  }
  // Thawed and frozen again after a selection (the index of the space
  // already built): each answer follows the layer as it is now.
  s.d.layer_mut("Frozen")->frozen = false;
  for (const auto& [way, got] : ways(1)) EXPECT_EQ(got, std::vector<Handle>{lines[1]}) << way << " after a thaw";
  s.d.layer_mut("Frozen")->frozen = true;
  for (const auto& [way, got] : ways(1)) EXPECT_EQ(got, std::vector<Handle>{}) << way << " after freezing again";
}

TEST_P(SelectTest, FencesAndPolygons) {
  Scene s(GetParam());
  const doc::Space m = doc::Space::model();
  EXPECT_EQ(select_fence(s.d, m, std::vector<Vec2>{{-5, -100}, {-5, -10}}), (std::vector<Handle>{s.xline}));
  EXPECT_EQ(select_fence(s.d, m, std::vector<Vec2>{{5, -1}, {5, 1}, {55, 65}}), (std::vector<Handle>{s.line, s.circle}));
  EXPECT_EQ(select_fence(s.d, m, std::vector<Vec2>{{5, 0}}), std::vector<Handle>{});
  // All three vertices of the polyline lie inside this concave polygon, but
  // its notch cuts the last segment: a window polygon rejects it.
  const std::vector<Vec2> notched{{495, -5}, {515, -5}, {515, 15}, {512, 15}, {512, 5}, {508, 5}, {508, 15}, {495, 15}};
  EXPECT_EQ(select_polygon(s.d, m, notched, false), std::vector<Handle>{});
  EXPECT_EQ(select_polygon(s.d, m, notched, true), std::vector<Handle>{s.polyline});
  const std::vector<Vec2> around{{495, -5}, {515, -5}, {515, 15}, {495, 15}};
  EXPECT_EQ(select_polygon(s.d, m, around, false), std::vector<Handle>{s.polyline});
  EXPECT_EQ(select_polygon(s.d, m, std::vector<Vec2>{{495, -5}, {515, -5}}, true), std::vector<Handle>{});
}

TEST_P(SelectTest, SelfIntersectingPolygonsFollowTheEvenOddRule) {
  Scene s(GetParam());
  const Handle left = s.add(doc::Circle{{1002, 1005, 0}, 0.5});   // in the bow tie's left lobe
  const Handle below = s.add(doc::Circle{{1005, 1002, 0}, 0.5});  // between the lobes, outside
  (void)below;
  const std::vector<Vec2> bowtie{{1000, 1000}, {1010, 1010}, {1010, 1000}, {1000, 1010}};
  EXPECT_EQ(select_polygon(s.d, doc::Space::model(), bowtie, false), std::vector<Handle>{left});
  EXPECT_EQ(select_polygon(s.d, doc::Space::model(), bowtie, true), std::vector<Handle>{left});
}

// Coordinates single precision cannot hold (the index keeps its boxes so)
// and ones past its range: every answer is the exact one, scanned or
// searched through the index. The nearest float lies inside the line's box
// at both ends, so boxes rounded to nearest would miss or take wrongly.
TEST_P(SelectTest, AnswersAreExactWhereSinglePrecisionRounds) {
  Scene s(GetParam());
  double lo = 5000.1234, hi = 6000.5678;
  while (static_cast<double>(static_cast<float>(lo)) <= lo) lo += 1e-4;
  while (static_cast<double>(static_cast<float>(hi)) >= hi) hi += 1e-4;
  const Handle line = s.add(seg({lo, lo}, {hi, hi}));
  const Handle far = s.add(seg({1e39, -1}, {2e39, 1}));
  const auto before = [](double v) { return std::nextafter(v, -1e300); };
  const auto after = [](double v) { return std::nextafter(v, 1e300); };
  const doc::Space m = doc::Space::model();
  struct Case {
    const char* what;
    Bounds2 w;
    bool crossing;
    std::vector<Handle> expected;
  };
  const Case cases[] = {
      {"window equal to the line's box", {{lo, lo}, {hi, hi}}, false, {line}},
      {"window a step short of its end", {{lo, lo}, {before(hi), hi}}, false, {}},
      {"window a step short of its start", {{after(lo), lo}, {hi, hi}}, false, {}},
      {"crossing that touches only its end", {{hi, hi}, {hi + 1, hi + 1}}, true, {line}},
      {"crossing that touches only its start", {{lo - 1, lo - 1}, {lo, lo}}, true, {line}},
      {"crossing a step past its end", {{after(hi), hi}, {hi + 1, hi + 1}}, true, {}},
      {"window around a line past the float range", {{9e38, -2}, {3e39, 2}}, false, {far}},
      {"window short of a line past the float range", {{9e38, -2}, {1.9e39, 2}}, false, {}},
      {"crossing through a line past the float range", {{1.5e39, -2}, {1.6e39, 2}}, true, {far}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(select_window(s.d, m, c.w, c.crossing), c.expected) << c.what;
  }
  EXPECT_EQ(pick(s.d, m, hi, hi, 1e-9), line);
  EXPECT_EQ(pick(s.d, m, lo, lo, 1e-9), line);
  // A crossing polygon a step around the line.
  const double a = before(lo), b = after(hi);
  const std::vector<Vec2> around{{a, a}, {b, a}, {b, b}, {a, b}};
  EXPECT_EQ(select_polygon(s.d, m, around, true), std::vector<Handle>{line});
}

TEST(SelectLimits, HugePolygonsAndFencesStayBounded) {
  spatial::clear_cache();
  Drawing d = Drawing::bare();
  std::vector<Handle> inside;
  for (int i = 0; i < 2000; ++i) {
    const double a = i * 0.01;
    const Vec2 c{std::cos(a) * 50, std::sin(a) * 50};
    inside.push_back(*d.add(doc::Space::model(), doc::Common{}, doc::Circle{{c.x, c.y, 0}, 1}));
  }
  // A 50,000-point outline: the first 10,000 points (a full circle of
  // radius 100 with a zigzag that crosses itself) are what counts.
  std::vector<Vec2> ring;
  for (int i = 0; i < 50'000; ++i) {
    const double a = 2 * std::numbers::pi * (i % 10'000) / 10'000.0;
    const double r = 100 + ((i % 2) != 0 ? 0.5 : -0.5);
    ring.push_back({std::cos(a) * r, std::sin(a) * r});
  }
  EXPECT_EQ(select_polygon(d, doc::Space::model(), ring, false), inside);
  EXPECT_EQ(select_fence(d, doc::Space::model(), ring), std::vector<Handle>{});
  spatial::clear_cache();
}

// An indexed space whose boxes reach past the double range's square (the
// chunk's area is infinite): windows over part of it answer in full.
TEST(SelectLimits, WindowsOverBoxesOfUnboundedAreaAnswerInFull) {
  spatial::clear_cache();
  Drawing d = Drawing::bare();
  const doc::Space m = doc::Space::model();
  std::vector<Handle> below;
  for (int i = 0; i < 300; ++i) {
    below.push_back(*d.add(m, doc::Common{}, doc::Circle{{static_cast<double>(i), -10, 0}, 1}));
  }
  const Handle diagonal = *d.add(m, doc::Common{}, seg({-1e300, -1e300}, {1e300, 1e300}));
  ASSERT_TRUE(spatial::index(d, m));
  EXPECT_EQ(select_window(d, m, Bounds2{{-1e308, -1e308}, {1e308, 0}}, false), below);
  std::vector<Handle> crossed = below;
  crossed.push_back(diagonal);
  EXPECT_EQ(select_window(d, m, Bounds2{{-1e308, -1e308}, {1e308, 0}}, true), crossed);
  spatial::clear_cache();
}

// A build told to stop (a closing drawing's warm-up) gives no index and
// leaves none in the cache: the next look builds the whole index.
TEST(SelectLimits, AStoppedIndexBuildGivesNoneAndCachesNone) {
  spatial::clear_cache();
  Drawing d = Drawing::bare();
  const doc::Space m = doc::Space::model();
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(d.add(m, doc::Common{}, doc::Circle{{static_cast<double>(i), 0, 0}, 1}));
  const std::atomic<bool> stop{true};
  EXPECT_FALSE(spatial::index(d, m, stop));
  const spatial::IndexRef built = spatial::index(d, m);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->measured_chunks, d.model->chunks().size()) << "nothing was kept from the stopped build";
  const std::atomic<bool> go{false};
  EXPECT_EQ(spatial::index(d, m, go), built) << "a build not stopped finds the cached index";
  spatial::clear_cache();
}

TEST(SelectLimits, NonFiniteShapesSelectNothingAndNeverFail) {
  Drawing d = Drawing::bare();
  (void)d.add(doc::Space::model(), doc::Common{}, seg({0, 0}, {1, 1}));
  (void)d.add(doc::Space::model(), doc::Common{}, doc::XLine{{{0, 0, 0}, {1, 0, 0}}});
  const double inf = std::numeric_limits<double>::infinity();
  const doc::Space m = doc::Space::model();
  EXPECT_EQ(select_polygon(d, m, std::vector<Vec2>{{kNan, 0}, {kNan, 1}, {kNan, 2}}, false), std::vector<Handle>{});
  EXPECT_EQ(select_fence(d, m, std::vector<Vec2>{{kNan, kNan}, {inf, -inf}}), std::vector<Handle>{});
  EXPECT_EQ(select_window(d, m, Bounds2{{kNan, 0}, {1, 1}}, false), std::vector<Handle>{});
  EXPECT_EQ(select_window(d, m, Bounds2{{-1e308, -1e308}, {1e308, 1e308}}, false).size(), 1u);
  EXPECT_EQ(pick(d, m, inf, 0, 1), std::nullopt);
  // A polygon with one far-off point still selects by the even-odd rule.
  EXPECT_EQ(select_polygon(d, m, std::vector<Vec2>{{-1, -1}, {2, -1}, {2, 2}, {1e300, 1e300}, {-1, 2}}, false).size(),
            1u);
}

TEST(SelectGroups, MembersOutsideTheSpaceOrHiddenAreLeftOut) {
  Drawing d = Drawing::bare();
  const Handle a = *d.add(doc::Space::model(), doc::Common{}, seg({0, 0}, {1, 1}));
  const Handle b = *d.add(doc::Space::paper("Layout1"), doc::Common{}, seg({0, 0}, {1, 1}));
  doc::Common hidden;
  hidden.visible = false;
  const Handle c = *d.add(doc::Space::model(), hidden, seg({0, 0}, {1, 1}));
  d.groups.mut().push_back(doc::Group{"Parts", {b, a, c}});
  EXPECT_EQ(select_group(d, doc::Space::model(), "  parts "), std::vector<Handle>{a});
  EXPECT_EQ(select_group(d, doc::Space::paper("Layout1"), "PARTS"), std::vector<Handle>{b});
  EXPECT_EQ(select_group(d, doc::Space::model(), "Other"), std::nullopt);
  EXPECT_EQ(select_group(d, doc::Space::paper("layout1"), "Parts"), std::nullopt);  // layouts match exactly
}

TEST(SelectModes, WordsPromptsAndCorners) {
  using K = SelectMode::Kind;
  const std::pair<const char*, std::optional<K>> words[] = {
      {"w", K::Window},     {"WINDOW", K::Window},    {"c", K::Crossing}, {"crossing", K::Crossing},
      {"f", K::Fence},      {"fence", K::Fence},      {"wp", K::WPolygon}, {"wpolygon", K::WPolygon},
      {"cp", K::CPolygon},  {"CPolygon", K::CPolygon}, {"box", K::Box},     {"  GROUP ", K::Group},
      {"g", K::Group},      {"wpoly", std::nullopt},  {"", std::nullopt},  {"b", std::nullopt},
  };
  for (const auto& [word, kind] : words) {
    const auto mode = SelectMode::from_keyword(word);
    EXPECT_EQ(mode ? std::optional<K>(mode->kind) : std::nullopt, kind) << word;
  }

  SelectMode fence{{}, K::Fence};
  EXPECT_EQ(fence.prompt().display(), "Specify first fence point:");
  fence.points = {{1, 2}};
  EXPECT_EQ(fence.prompt().display(), "Specify next fence point or [Undo]:");
  EXPECT_EQ(fence.prompt().base, (Vec2{1, 2}));
  SelectMode poly{{{0, 0}}, K::WPolygon};
  EXPECT_EQ(poly.prompt().display(), "Specify endpoint of line or [Undo]:");
  SelectMode box{{{0, 0}}, K::Box};
  EXPECT_EQ(box.prompt().display(), "Specify opposite corner:");
  SelectMode group{{}, K::Group};
  EXPECT_TRUE(group.prompt().accept.text);
  EXPECT_FALSE(group.prompt().accept.point);

  Drawing d = Drawing::bare();
  const Handle inside = *d.add(doc::Space::model(), doc::Common{}, seg({2, 2}, {3, 3}));
  const Handle across = *d.add(doc::Space::model(), doc::Common{}, seg({4, 4}, {20, 20}));
  const doc::Space m = doc::Space::model();
  EXPECT_EQ((SelectMode{{{0, 0}}, K::Window}).select(d, m), std::nullopt);
  EXPECT_EQ((SelectMode{{{0, 0}, {10, 10}}, K::WPolygon}).select(d, m), std::nullopt);
  EXPECT_EQ((SelectMode{{{0, 0}, {10, 10}}, K::Group}).select(d, m), std::nullopt);
  EXPECT_EQ((SelectMode{{{0, 0}, {10, 10}}, K::Box}).select(d, m), std::vector<Handle>{inside});
  EXPECT_EQ((SelectMode{{{10, 10}, {0, 0}}, K::Box}).select(d, m), (std::vector<Handle>{inside, across}));
  EXPECT_EQ((SelectMode{{{10, 10}, {0, 0}}, K::Window}).select(d, m), std::vector<Handle>{inside});
  EXPECT_EQ((SelectMode{{{10, 10}, {0, 0}, {kNan, 1}}, K::Crossing}).select(d, m),
            (std::vector<Handle>{inside, across}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine::select
