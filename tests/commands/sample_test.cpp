// The sample drawing: its tables, styles and entities, and opening it as a
// document.
#include "commands/file/sample.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <numbers>
#include <string>

#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"
#include "base/json.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Copies the references in draw order, so an index into the result is an object's place in the
// drawing. The tests below address objects by that index, and inserting an object in the sample
// shifts every later one.
std::vector<doc::EntityRef> model_entities(const doc::Drawing& d) {
  std::vector<doc::EntityRef> out;
  for (const auto& e : d.model->iter()) out.push_back(e);
  return out;
}

TEST(Sample, LayersLinetypesHeaderAndStyle) {
  const doc::Drawing d = commands::file::sample::bracket();
  struct Row {
    const char* name;
    int color;
    const char* linetype;
    int weight;
  };
  // The table gives the sample's own layers in their stored order; weights are in hundredths of a
  // millimetre, so 50 is 0.50 mm.
  const Row rows[] = {{"Outline", 7, "Continuous", 50}, {"Center", 1, "CENTER", 18},
                      {"Hidden", 2, "HIDDEN", 25},      {"Dimensions", 4, "Continuous", 18},
                      {"Hatch", 8, "Continuous", 13},   {"Notes", 3, "Continuous", 18},
                      {"Title", 7, "Continuous", 35}};
  // Nine is the two built-in layers checked next plus the seven rows. It must hold before the
  // loop, which reads up to index 8.
  ASSERT_EQ(d.layers->size(), 9u);
  EXPECT_EQ((*d.layers)[0].name, "0");
  EXPECT_EQ((*d.layers)[1].name, "Defpoints");
  for (std::size_t i = 0; i < 7; ++i) {
    // Skips layers 0 and Defpoints, which come first.
    const doc::Layer& l = (*d.layers)[i + 2];
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(l.name, rows[i].name);
    EXPECT_EQ(l.color, doc::Color::from_index(static_cast<std::uint8_t>(rows[i].color)));
    EXPECT_EQ(l.linetype, rows[i].linetype);
    EXPECT_EQ(l.lineweight, doc::Lineweight::mm100(static_cast<std::uint16_t>(rows[i].weight)));
    // Everything else as a default layer has it.
    doc::Layer expect = doc::Layer::named(rows[i].name);
    // The three values already checked against the row are copied over, so the whole-layer
    // comparison fails only if some other field differs from a default layer.
    expect.color = l.color;
    expect.linetype = l.linetype;
    expect.lineweight = l.lineweight;
    EXPECT_EQ(l, expect);
  }
  EXPECT_EQ(d.linetypes->size(), 22u);
  ASSERT_NE(d.linetype("CENTER"), nullptr);
  ASSERT_NE(d.linetype("HIDDEN"), nullptr);
  EXPECT_EQ(*d.header->get("LTSCALE"), doc::HVal::from_real(0.5));
  EXPECT_EQ(*d.header->get("CLAYER"), doc::HVal::from_str("Outline"));

  const doc::DimStyle& s = d.dim_styles->front();
  EXPECT_EQ(s.name, "Standard");
  // Starts from the style of a plain imperial drawing and changes just the seven fields the sample
  // sets. Comparing whole styles then also catches a change to any other field.
  doc::DimStyle expect = doc::Drawing::new_imperial().dim_styles->front();
  EXPECT_NE(expect.decimals, 2);  // a plain drawing keeps the built-in values
  expect.arrow_size = 0.12;
  expect.ext_offset = 0.06;
  expect.ext_extend = 0.1;
  expect.text_height = 0.14;
  expect.text_gap = 0.05;
  expect.decimals = 2;
  expect.text_above = 1;
  EXPECT_EQ(s, expect);
  EXPECT_TRUE(d.blocks->empty());
  EXPECT_EQ(d.layouts->size(), 2u);
}

// Each layout shows the bracket through one viewport at a standard scale:
// Layout1 the whole drawing, Layout2 the front view.
TEST(Sample, EachLayoutHasAViewportOntoTheBracketAtAStandardScale) {
  const doc::Drawing d = commands::file::sample::bracket();
  const geom::Bounds2 model = d.extents(doc::Space::model());
  ASSERT_EQ(d.layouts->size(), 2u);
  for (const doc::Layout& l : *d.layouts) {
    // Exactly one object per layout is required, so the pointer found by the loop below describes
    // that object and stays null if it is not a viewport.
    ASSERT_EQ(l.entities.size(), 1u) << l.name;
    const doc::Viewport* vp = nullptr;
    for (const doc::EntityRef& e : l.entities.iter()) vp = e->kind.get_if<doc::Viewport>();
    ASSERT_NE(vp, nullptr) << l.name;
    EXPECT_TRUE(vp->on);
    // Paper height over the model height shown: a viewport 4 high that shows 8 model units is at
    // 0.5.
    const double scale = vp->height / vp->view_height;
    constexpr double kStandard[] = {1.0, 0.5, 0.25, 0.125};
    const bool standard =
        std::any_of(std::begin(kStandard), std::end(kStandard), [&](double s) { return std::abs(scale - s) < 1e-12; });
    EXPECT_TRUE(standard) << l.name << " at " << scale;
    // What it shows: the front view's outline (1..9 by 1..6) and, on
    // Layout1, the whole drawing.
    const double half_w = vp->width / scale / 2, half_h = vp->view_height / 2;
    const geom::Bounds2 seen{{vp->view_center.x - half_w, vp->view_center.y - half_h},
                             {vp->view_center.x + half_w, vp->view_center.y + half_h}};
    const geom::Bounds2 want = l.name == "Layout1" ? model : geom::Bounds2{{1, 1}, {9, 6}};
    // Tests containment, not equality: the viewport may show more than the wanted area but must
    // not cut any of it off.
    EXPECT_LE(seen.min.x, want.min.x) << l.name;
    EXPECT_LE(seen.min.y, want.min.y) << l.name;
    EXPECT_GE(seen.max.x, want.max.x) << l.name;
    EXPECT_GE(seen.max.y, want.max.y) << l.name;
  }
  // Model space can be entered on a layout.
  Session s;
  (void)commands::file::sample::open(s);
  // The layout has to be current before model space can be entered through its viewport.
  ASSERT_TRUE(s.execute("layout.set", JsonObject{{"name", "Layout1"}}));
  const auto entered = s.execute("mspace", JsonObject{});
  EXPECT_TRUE(entered) << (entered ? "" : entered.error().display());
}

TEST(Sample, EntitiesInDrawOrder) {
  const doc::Drawing d = commands::file::sample::bracket();
  const auto es = model_entities(d);
  // Guards the loop below, which indexes both the objects and the table up to 45.
  ASSERT_EQ(es.size(), 46u);
  // Layer and kind of every place, in draw order.
  const char* expected[46][2] = {{"Outline", "Polyline"},     {"Outline", "Circle"},       {"Center", "Line"},
                                 {"Center", "Line"},          {"Outline", "Circle"},       {"Center", "Line"},
                                 {"Center", "Line"},          {"Outline", "Circle"},       {"Center", "Line"},
                                 {"Center", "Line"},          {"Outline", "Circle"},       {"Center", "Line"},
                                 {"Center", "Line"},          {"Outline", "Circle"},       {"Outline", "Circle"},
                                 {"Hidden", "Circle"},        {"Center", "Line"},          {"Center", "Line"},
                                 {"Outline", "Polyline"},     {"Outline", "Polyline"},     {"Outline", "Polyline"},
                                 {"Outline", "Line"},         {"Outline", "Line"},         {"Center", "Line"},
                                 {"Hatch", "Hatch"},          {"Hatch", "Hatch"},          {"Hatch", "Hatch"},
                                 {"Hatch", "Hatch"},          {"Dimensions", "Dimension"}, {"Dimensions", "Dimension"},
                                 {"Dimensions", "Dimension"}, {"Dimensions", "Dimension"}, {"Dimensions", "Dimension"},
                                 {"Dimensions", "Dimension"}, {"Notes", "Text"},           {"Notes", "Text"},
                                 {"Notes", "MText"},          {"Title", "Polyline"},       {"Title", "Line"},
                                 {"Title", "Line"},           {"Title", "Line"},           {"Title", "Text"},
                                 {"Title", "Text"},           {"Title", "Text"},           {"Title", "Text"},
                                 {"Title", "Polyline"}};
  std::uint64_t prev = 0;
  for (std::size_t i = 0; i < 46; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(es[i]->common.layer, expected[i][0]);
    EXPECT_EQ(es[i]->kind.type_name(), expected[i][1]);
    // Only the layer is taken over, so equality means that colour, linetype and the other common
    // properties are left at their defaults on each object.
    doc::Common plain;
    plain.layer = es[i]->common.layer;
    EXPECT_EQ(es[i]->common, plain);
    // Handles must rise strictly in draw order; as the comparison starts from 0, the first handle
    // cannot be zero.
    EXPECT_GT(es[i]->handle.value, prev);
    prev = es[i]->handle.value;
  }
}

TEST(Sample, Geometry) {
  const doc::Drawing d = commands::file::sample::bracket();
  const auto es = model_entities(d);
  ASSERT_EQ(es.size(), 46u);
  // A bulge is the tangent of a quarter of the arc's angle. A rounded corner turns 90 degrees,
  // which gives tan(22.5°), about 0.414.
  const double q = std::tan(std::numbers::pi / 8);
  // The plate: 8 × 5 with corners rounded to 0.5.
  const auto* plate = es[0]->kind.get_if<doc::LwPolyline>();
  ASSERT_NE(plate, nullptr);
  EXPECT_TRUE(plate->closed);
  ASSERT_EQ(plate->vertices.size(), 8u);
  // The plate spans 1 to 9 by 1 to 6. The corner at (9,1) is rounded by 0.5, so its arc starts at
  // x 8.5 and carries the bulge; vertex 7 is where the left side meets the last arc, 0.5 above the
  // corner at (1,1).
  EXPECT_EQ(plate->vertices[1].p, (geom::Vec2{8.5, 1}));
  EXPECT_NEAR(plate->vertices[1].bulge, q, 1e-15);
  EXPECT_EQ(plate->vertices[7].p, (geom::Vec2{1, 1.5}));
  // Holes in the order (2,2), (8,2), (2,5), (8,5), each with centre lines 0.55 past the centre.
  const geom::Vec2 holes[] = {{2, 2}, {8, 2}, {2, 5}, {8, 5}};
  // Each hole takes three places: circle, horizontal line, vertical line. Hole 2, for example, is
  // at 7, 8 and 9.
  for (std::size_t h = 0; h < 4; ++h) {
    const auto* c = es[1 + 3 * h]->kind.get_if<doc::Circle>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->center, (geom::Vec3{holes[h].x, holes[h].y, 0}));
    EXPECT_EQ(c->radius, 0.3125);
    const auto* hl = es[2 + 3 * h]->kind.get_if<doc::Line>();
    const auto* vl = es[3 + 3 * h]->kind.get_if<doc::Line>();
    ASSERT_TRUE(hl && vl);
    // The line reaches 0.55 to both sides of the centre, 1.1 in all; the tolerance absorbs the
    // rounding of the sums.
    EXPECT_NEAR(hl->b.x - hl->a.x, 1.1, 1e-12);
    EXPECT_EQ(hl->a.y, holes[h].y);
    EXPECT_NEAR(vl->b.y - vl->a.y, 1.1, 1e-12);
  }
  // Slot with half-circle ends.
  const auto* slot = es[18]->kind.get_if<doc::LwPolyline>();
  ASSERT_NE(slot, nullptr);
  // A half circle turns 180 degrees, so its bulge is tan(45°), exactly 1.
  EXPECT_EQ(slot->vertices[1].bulge, 1);
  EXPECT_EQ(slot->vertices[3].bulge, 1);
  // Hatches: ANSI31, one outer loop of four corners.
  const auto* h = es[24]->kind.get_if<doc::Box<doc::Hatch>>();
  ASSERT_NE(h, nullptr);
  const doc::Hatch& hatch = **h;
  EXPECT_EQ(hatch.pattern, "ANSI31");
  EXPECT_FALSE(hatch.solid);
  ASSERT_EQ(hatch.loops.size(), 1u);
  EXPECT_TRUE(hatch.loops[0].outer);
  // The loop carries its own vertices and refers to no boundary objects.
  EXPECT_TRUE(hatch.loops[0].sources.empty());
  ASSERT_EQ(hatch.loops[0].vertices.size(), 4u);
  // Opposite corners, which make the hatched strip 0.5 wide and 1.625 high.
  EXPECT_EQ(hatch.loops[0].vertices[0].p, (geom::Vec2{11, 4.375}));
  EXPECT_EQ(hatch.loops[0].vertices[2].p, (geom::Vec2{11.5, 6}));
  // Dimensions: the measured points lie where they should.
  auto dim = [&](std::size_t i) -> const doc::Dimension& { return **es[i]->kind.get_if<doc::Box<doc::Dimension>>(); };
  const doc::Dimension& width = dim(28);
  ASSERT_TRUE(std::holds_alternative<doc::DimKind::Linear>(width.kind.v));
  // Measures the full width of the plate, from x 1 to x 9.
  EXPECT_EQ(width.p14.x - width.p13.x, 8);
  EXPECT_EQ(std::get<doc::DimKind::Linear>(dim(29).kind.v).rotation, std::numbers::pi / 2);
  const doc::Dimension& dia = dim(32);
  ASSERT_TRUE(std::holds_alternative<doc::DimKind::Diameter>(dia.kind.v));
  // The two points sit at opposite ends of a diameter through (5,3.5) with radius 1.5, in the
  // direction of 0.8 radians. The offsets are therefore added here and subtracted for the other
  // point.
  EXPECT_NEAR(dia.defpt.x, 5 + 1.5 * std::cos(0.8), 1e-12);
  EXPECT_NEAR(dia.defpt.y, 3.5 + 1.5 * std::sin(0.8), 1e-12);
  EXPECT_NEAR(dia.p15.x, 5 - 1.5 * std::cos(0.8), 1e-12);
  EXPECT_NEAR(dia.p15.y, 3.5 - 1.5 * std::sin(0.8), 1e-12);
  const doc::Dimension& rad = dim(33);
  ASSERT_TRUE(std::holds_alternative<doc::DimKind::Radius>(rad.kind.v));
  // The definition point is the centre of the hole at (8,2), and the other point lies on its edge,
  // 0.3125 away in the direction of -0.7 radians.
  EXPECT_EQ(rad.defpt, (geom::Vec3{8, 2, 0}));
  EXPECT_NEAR(rad.p15.x, 8 + 0.3125 * std::cos(-0.7), 1e-12);
  EXPECT_NEAR(rad.p15.y, 2 + 0.3125 * std::sin(-0.7), 1e-12);
  // The <> is replaced by the measured value when the dimension is shown, so the prefix leaves the
  // measurement live.
  EXPECT_EQ(rad.text, "4X <>");
  for (std::size_t i = 28; i < 34; ++i) {
    EXPECT_EQ(dim(i).style, "Standard");
    EXPECT_FALSE(dim(i).block.has_value());
    EXPECT_TRUE(dim(i).assoc.empty());
    // Place 33 is the radius dimension, the only one with a text of its own.
    if (i != 33) {
      EXPECT_EQ(dim(i).text, "");
    }
  }
  // Notes and title texts.
  const doc::MText& notes = **es[36]->kind.get_if<doc::Box<doc::MText>>();
  // In the contents \P starts a new paragraph and %%c is the diameter sign, so this is one object
  // with five paragraphs.
  EXPECT_EQ(notes.contents,
            "NOTES:\\P1. MATERIAL: 6061-T6 ALUMINUM.\\P2. BREAK ALL SHARP EDGES 0.02 MAX.\\P3. BORE %%c1.750 THRU, "
            "H7.\\P4. FINISH: CLEAR ANODIZE.");
  EXPECT_EQ(notes.insert, (geom::Vec3{14.2, 6.2, 0}));
  EXPECT_EQ(notes.width, 3.4);
  EXPECT_EQ(notes.attach, 1);
  const doc::Text& dwg = **es[42]->kind.get_if<doc::Box<doc::Text>>();
  EXPECT_EQ(dwg.value, "KAVREL SAMPLE  DWG NO. QZ-0001");
  EXPECT_EQ(dwg.height, 0.12);
  // Left-aligned text is placed by its insertion point alone, so no second point is stored.
  EXPECT_FALSE(dwg.align_pt.has_value());
  EXPECT_EQ(dwg.halign, doc::HAlign::Left);
  // Everything within the sheet border.
  const auto* border = es[45]->kind.get_if<doc::LwPolyline>();
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->vertices[2].p, (geom::Vec2{18, 7.5}));
  // The limits are those of the border, so anything sticking out of the sheet widens the extents
  // and fails here.
  const geom::Bounds2 box = d.extents(doc::Space::model());
  EXPECT_GE(box.min.x, -0.5);
  EXPECT_GE(box.min.y, -0.5);
  EXPECT_LE(box.max.x, 18);
  EXPECT_LE(box.max.y, 7.5);
}

// Building must not depend on earlier calls or on anything that varies between them. Objects are
// compared by value through their references, and an equal handle seed means that the next object
// would get the same handle in both drawings.
TEST(Sample, BuildsTheSameTwice) {
  const doc::Drawing a = commands::file::sample::bracket();
  const doc::Drawing b = commands::file::sample::bracket();
  const auto ea = model_entities(a);
  const auto eb = model_entities(b);
  ASSERT_EQ(ea.size(), eb.size());
  for (std::size_t i = 0; i < ea.size(); ++i) EXPECT_EQ(*ea[i], *eb[i]) << i;
  EXPECT_EQ(*a.layers, *b.layers);
  EXPECT_EQ(*a.linetypes, *b.linetypes);
  EXPECT_EQ(*a.dim_styles, *b.dim_styles);
  EXPECT_EQ(*a.header, *b.header);
  EXPECT_EQ(a.handseed, b.handseed);
}

// A drawing is already open, so the sample must be added as the second document, index 1, and
// become the active one without replacing the first.
TEST(Sample, OpensAsActiveDocument) {
  Session s;
  (void)s.new_drawing(false);
  const std::size_t i = commands::file::sample::open(s);
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(s.active, 1u);
  const DocState& d = s.documents[i];
  EXPECT_EQ(d.title, "Bracket");
  EXPECT_FALSE(d.path.has_value());
  // Opening the sample is not an edit: it starts unmodified with nothing to undo, and with no path
  // because it does not come from a file.
  EXPECT_FALSE(d.modified());
  EXPECT_TRUE(d.undo.empty());
  EXPECT_EQ(d.drawing->model->size(), 46u);
  // A new object lands on the current layer.
  EXPECT_EQ(s.current_common().layer, "Outline");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
