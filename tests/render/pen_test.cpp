// Plot styles: style choice, colours, widths and linetype overrides; pens:
// strokes with ends and joins, round fans and fill patterns.
#include "render/pen.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/table.hpp"
#include "doc/plot_style.hpp"
#include "render/builder.hpp"
#include "render/plotstyle.hpp"
#include "render/space.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

using plotstyle::Styler;

// Starts from a colour-dependent table of plain styles and lets the caller change some of them in
// place. The vector counts from 0 and the colours from 1, so s[0] is the style of colour 1 and
// s[6] that of colour 7.
std::shared_ptr<const doc::PlotStyleTable> ctb(const std::function<void(std::vector<doc::PlotStyle>&)>& edit) {
  doc::PlotStyleTable t = doc::PlotStyleTable::color_dependent("t.ctb", "", [](doc::PlotStyle&) {});
  edit(t.styles);
  return std::make_shared<const doc::PlotStyleTable>(std::move(t));
}

// An ink as an entity of indexed colour has it: the index is kept beside the resolved rgb, because
// a style is chosen by the index when there is one. Index 7 alone is marked contrast.
Ink index_ink(std::uint8_t i) {
  Ink k;
  k.aci = i;
  k.rgb = Color::from_index(i).resolve(Color::from_index(7), Color::from_index(7));
  k.contrast = i == 7;
  return k;
}

// One table carries a different change on each of its first styles, so the result of apply tells
// which style was taken as well as what the style did.
TEST(Styler, ColoursWidthsAndStyleChoice) {
  const doc::Drawing d = doc::Drawing::bare();
  const auto table = ctb([](std::vector<doc::PlotStyle>& s) {
    s[0].color = Rgb{0, 0, 255};  // Color_1
    s[0].lineweight = 250;
    s[6].screening = 50;  // Color_7
    s[1].grayscale = true;  // Color_2
    s[2].color = Rgb{10, 20, 30};  // Color_3
    s[2].screening = 0;
  });
  const Styler st(d, table);
  EXPECT_EQ(st.apply(index_ink(1), std::nullopt, false, 0.3f).first.rgb, (Rgb{0, 0, 255}));
  // The flag before the width decides who sets it. With true the style's 250 counts, which would
  // be 2.5 mm but comes out as 2.11, the widest allowed; with false the entity's own 0.3 passes
  // through.
  EXPECT_FLOAT_EQ(st.apply(index_ink(1), std::nullopt, true, 0.3f).second, 2.11f);
  EXPECT_FLOAT_EQ(st.apply(index_ink(1), std::nullopt, false, 0.3f).second, 0.3f);
  Ink red;  // a true colour takes the style of the nearest index
  red.rgb = Rgb{255, 0, 0};
  EXPECT_EQ(st.apply(red, std::nullopt, false, 0).first.rgb, (Rgb{0, 0, 255}));
  const Ink screened = st.apply(index_ink(7), std::nullopt, false, 0).first;
  // Half screening lands midway between black and white, 127.5 rounded up to 128. The ink is then
  // a fixed grey, so contrast is dropped while the index stays.
  EXPECT_EQ(screened.rgb, (Rgb{128, 128, 128}));
  EXPECT_FALSE(screened.contrast);
  EXPECT_EQ(screened.aci, 7);
  // The rgb is that of index 1 but the index says 2. A grey result shows that the index wins over
  // the nearest colour, since style 1 would have given blue. The grey is the luminance of red,
  // about 0.21 of 255.
  Ink pure_red = index_ink(2);
  pure_red.rgb = Rgb{255, 0, 0};
  EXPECT_EQ(st.apply(pure_red, std::nullopt, false, 0).first.rgb, (Rgb{54, 54, 54}));
  // Zero screening leaves no ink at all, so the style's own colour 10,20,30 gives way to white.
  EXPECT_EQ(st.apply(index_ink(3), std::nullopt, false, 0).first.rgb, (Rgb{255, 255, 255}));
}

// In a named table the style is found by name, from the entity first and then from its layer.
// Position 0 is Normal, the fallback that the missing name and ByBlock at top level both end in.
TEST(Styler, NamedStylesAndLinetypeOverrides) {
  doc::Drawing d = doc::Drawing::bare();
  doc::Layer layer = doc::Layer::named("L");
  layer.plot_style = "Missing";
  d.layers.mut().push_back(layer);
  doc::PlotStyleTable t;
  t.kind = doc::PlotStyleKind::Named;
  t.styles = {doc::PlotStyle::object("Normal"), doc::PlotStyle::object("Solid"), doc::PlotStyle::object("Gone")};
  t.styles[1].linetype = "Continuous";
  t.styles[2].linetype = "NoSuchLinetypeAnywhere";
  const Styler st(d, std::make_shared<const doc::PlotStyleTable>(t));
  Builder b(d, BuildOptions{}, false);
  const Ctx ctx = Ctx::top(d, 1);
  doc::Common c;
  c.layer = "L";
  EXPECT_EQ(st.named_index(b, ctx, c), 0u);  // the layer's style is missing: Normal
  // The blanks and the small letter are deliberate: the name still has to match Solid at position
  // 1.
  c.set_plot_style(" solid ");
  EXPECT_EQ(st.named_index(b, ctx, c), 1u);
  c.set_plot_style("ByBlock");
  EXPECT_EQ(st.named_index(b, ctx, c), 0u);  // top level: Normal
  EXPECT_EQ(st.linetype(Ink{}, 1).kind, plotstyle::LinetypeOverride::Kind::Continuous);
  // A style naming a linetype that cannot be found keeps the entity's own linetype, just as having
  // no style does.
  EXPECT_EQ(st.linetype(Ink{}, 2).kind, plotstyle::LinetypeOverride::Kind::Keep);
  EXPECT_EQ(st.linetype(Ink{}, std::nullopt).kind, plotstyle::LinetypeOverride::Kind::Keep);
}

// With opposite vectors the cross product is zero and gives no turning direction, so the side
// argument has to decide it. The 36 corners are 12 triangles, and the small tolerance admits
// points on the dividing line x = 0.
TEST(Pen, RoundFanSweepsThroughTheGivenSide) {
  // Opposite vectors: a half turn either way. Both sweep signs must end up
  // on the side asked for.
  for (const Vec2 f : {Vec2{0, 1}, Vec2{0, -1}}) {
    for (const double side : {1.0, -1.0}) {
      std::vector<Vec2> out;
      pen::round_fan(out, {0, 0}, 1, f, f * -1.0, {side, 0});
      ASSERT_EQ(out.size(), 36u);
      for (const Vec2 p : out) EXPECT_GE(p.x * side, -1e-9) << f.y << " " << side;
    }
  }
}

TEST(Pen, RoundEndsLieOutsideWhateverTheDirection) {
  for (const bool reversed : {false, true}) {
    std::vector<Vec2> line{{0, 0}, {10, 0}};
    if (reversed) std::swap(line[0], line[1]);
    const auto tris = pen::stroke(line, 3, 0, 0.5);
    // Two triangles make the body of the one segment and 12 more make each round end. The last
    // argument is half the width, so the stroke reaches from -0.5 to 10.5.
    EXPECT_EQ(tris.size(), (2 + 12 + 12) * 3u);
    double lo = 1e9, hi = -1e9;
    for (const Vec2 p : tris) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
    EXPECT_NEAR(lo, -0.5, 1e-9) << reversed;
    EXPECT_NEAR(hi, 10.5, 1e-9) << reversed;
  }
}

// Repeated points leave no direction to stroke along, so what is drawn comes from the end style
// alone: two round halves of 12 triangles, a four-triangle shape as wide as the pen, or nothing.
TEST(Pen, EndsOfASinglePoint) {
  const std::vector<Vec2> dot{{1, 1}, {1, 1}, {1, 1}};
  EXPECT_EQ(pen::stroke(dot, 3, 0, 0.5).size(), 24u * 3);  // a disc
  const auto square = pen::stroke(dot, 2, 0, 0.5);
  EXPECT_EQ(square.size(), 4u * 3);
  double lo = 1e9, hi = -1e9;
  for (const Vec2 p : square) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
  EXPECT_NEAR(hi - lo, 1, 1e-12);
  EXPECT_TRUE(pen::stroke(dot, 1, 0, 0.5).empty());
  EXPECT_TRUE(pen::stroke(dot, 3, 0, 0).empty());
}

TEST(Pen, MiterWithinTheLimitElseBevel) {
  const std::vector<Vec2> right{{0, 0}, {10, 0}, {10, 10}};
  const auto m = pen::stroke(right, 1, 1, 1);
  // The miter tip is the outer corner of the square corner.
  bool tip = false;
  for (const Vec2 p : m) tip |= std::fabs(p.x - 11) < 1e-9 && std::fabs(p.y + 1) < 1e-9;
  EXPECT_TRUE(tip);
  // The second leg turns back by 170 degrees, leaving 10 degrees between the legs. A miter would
  // reach 1 / sin(5°), about 11.5 half widths, from the corner, while a bevel stays within one
  // half width, x = 11.
  const double a = 170 * 3.141592653589793 / 180;
  const std::vector<Vec2> hairpin{{0, 0}, {10, 0}, {10 + 10 * std::cos(a), 10 * std::sin(a)}};
  const auto h = pen::stroke(hairpin, 1, 1, 1);
  double far = 0;
  for (const Vec2 p : h) far = std::max(far, p.x);
  EXPECT_LT(far, 11.01);  // beveled: nothing reaches the 11.5-wide miter
}

TEST(Pen, FillPatternsAndTheirBudget) {
  const std::vector<Vec2> square{{0, 0}, {10, 0}, {10, 10}, {0, 0}, {10, 10}, {0, 10}};
  std::uint64_t budget = pen::kCellBudget;
  const auto bars = pen::pattern(square, 5, budget, 1);
  ASSERT_TRUE(bars);
  double area = 0;
  for (std::size_t i = 0; i + 2 < bars->size(); i += 3) {
    // The areas are summed with their sign, so a triangle wound the other way would subtract and
    // fail the check. The same holds for the checker below.
    area += ((*bars)[i + 1] - (*bars)[i]).cross((*bars)[i + 2] - (*bars)[i]) / 2;
  }
  EXPECT_NEAR(area, 10 * 10 / 3.0, 10.0 / 3 + 1e-9);  // 10 or 11 bars of 1/3
  std::uint64_t tiny = 3;
  // A budget of 3 cells cannot cover the square and a cell size of 0 cannot be laid out; both are
  // refused with an empty result instead of a partial pattern.
  EXPECT_FALSE(pen::pattern(square, 5, tiny, 1));
  EXPECT_FALSE(pen::pattern(square, 5, budget, 0));
  const auto checker = pen::pattern(square, 2, budget, 1);
  ASSERT_TRUE(checker);
  double checker_area = 0;
  for (std::size_t i = 0; i + 2 < checker->size(); i += 3) {
    checker_area += ((*checker)[i + 1] - (*checker)[i]).cross((*checker)[i + 2] - (*checker)[i]) / 2;
  }
  EXPECT_NEAR(checker_area, 50, 1);
}

TEST(Pen, ApplyStrokesOnlyWidePolylinesAndEmptiesThePens) {
  DisplayList l;
  l.points = {{0, 0}, {10, 0}, {0, 5}, {10, 5}};
  l.prims = {DPrim{1, 1.0f, 0, 2, {}, PrimKind::Polyline, false}, DPrim{1, 0.25f, 2, 2, {}, PrimKind::Polyline, false}};
  // Pens run parallel to the primitives, one for each. The 1.0 line turns into triangles, whose
  // width is 0 because it now lies in their corners; the 0.25 line stays a polyline.
  l.pens = {pen::Pen{3, 3, 0}, pen::Pen{3, 3, 0}};
  pen::apply(l, 1);
  EXPECT_TRUE(l.pens.empty());
  EXPECT_EQ(l.prims[0].kind, PrimKind::Triangles);
  EXPECT_EQ(l.prims[0].width, 0.0f);
  EXPECT_EQ(l.prims[1].kind, PrimKind::Polyline);
}

TEST(Lineweights, NegativeDefaultIsTheDefaultWidth) {
  // The value 300 is here too: a default that is too large falls back to 0.25 as the negative ones
  // do, and is not cut to the largest width.
  for (const std::int64_t lw : {-3, -1, 300}) {
    doc::Drawing d = doc::Drawing::bare();
    d.header.mut().set("LWDEFAULT", doc::HVal::from_int(lw));
    BuildOptions opts;
    opts.lineweights = true;
    doc::Entity e;
    e.handle = doc::Handle{0x10};
    e.common.lineweight = Lineweight::default_weight();
    e.kind = doc::Line{{0, 0, 0}, {1, 0, 0}};
    const DisplayList l = build_entity(d, e, opts);
    ASSERT_EQ(l.prims.size(), 1u);
    EXPECT_EQ(l.prims[0].width, 0.25f) << lw;
    // A table border of Default lineweight takes the same width.
    doc::Table t;
    t.col_widths = {1};
    t.row_heights = {1};
    doc::TableStyle ts;
    ts.name = "Standard";
    doc::CellStyle cs;
    cs.name = "Data";
    cs.borders.top.lineweight = Lineweight::default_weight();
    ts.set_cell_style(cs);
    d.table_styles.mut() = {ts};
    e.kind = t;
    // The entity's 0.50 differs from the default 0.25, so the counts below tell the borders apart.
    // The single cell has four: the top one asks for Default, and the other three take the
    // entity's width.
    e.common.lineweight = Lineweight::mm100(50);
    std::vector<float> widths;
    for (const DPrim& p : build_entity(d, e, opts).prims) widths.push_back(p.width);
    EXPECT_EQ(std::count(widths.begin(), widths.end(), 0.25f), 1) << lw;  // the top border
    EXPECT_EQ(std::count(widths.begin(), widths.end(), 0.5f), 3) << lw;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
