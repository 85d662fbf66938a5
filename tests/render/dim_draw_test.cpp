// A dimension drawn into a list: each of its lines, in order, with the ink
// and lineweight of its role (dimension or extension line).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/styles.hpp"
#include "render/dim.hpp"
#include "render/space.hpp"
#include "scene.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

doc::Dimension of_kind(int kind) {
  doc::Dimension d;
  switch (kind) {
    case 0:
      d.kind.v = doc::DimKind::Linear{0};
      break;
    case 1:
      d.kind.v = doc::DimKind::Radius{};
      break;
    default:
      d.kind.v = doc::DimKind::Angular3P{};
      break;
  }
  d.p13 = {0, 0, 0};
  d.p14 = {5, 1, 0};
  d.p15 = {0, 3, 0};
  d.defpt = {1, 2, 0};
  return d;
}

TEST(DimDraw, EachLineTakesItsRolesInkAndLineweight) {
  struct Case {
    const char* name;
    int dim_color, ext_color;       // index colours
    std::int16_t dim_lw, ext_lw;    // hundredths of a millimetre
    double tick = 0;                // ticks in place of arrowheads
  };
  const Case cases[] = {
      {"one ink, two weights", 1, 1, 35, 70},
      {"two inks, one weight", 1, 3, 50, 50},
      {"one ink and weight", 2, 2, 25, 25},
      {"ticks, two weights", 4, 4, 18, 40, 0.2},
      {"two inks and weights", 5, 6, 9, 100},
  };
  for (const Case& c : cases) {
    doc::Drawing drawing = doc::Drawing::bare();
    doc::DimStyle st;
    st.name = "Lines";
    st.dim_line_color = Color::from_index(c.dim_color);
    st.ext_line_color = Color::from_index(c.ext_color);
    st.dim_lineweight = c.dim_lw;
    st.ext_lineweight = c.ext_lw;
    st.tick_size = c.tick;
    drawing.dim_styles.push_back(st);
    for (int kind = 0; kind < 3; ++kind) {
      const std::string what = std::string(c.name) + " kind " + std::to_string(kind);
      doc::Dimension d = of_kind(kind);
      d.style = "Lines";
      const DimGeometry geo = dimension_in(drawing, d);
      ASSERT_FALSE(geo.lines.empty()) << what;
      doc::Entity e;
      e.handle = doc::Handle{0x10};
      e.kind = d;
      BuildOptions opts;
      opts.lineweights = true;
      const DisplayList l = build_entity(drawing, e, opts);
      ASSERT_GE(l.prims.size(), geo.lines.size()) << what;
      for (std::size_t i = 0; i < geo.lines.size(); ++i) {
        const DPrim& p = l.prims[i];
        const bool is_dim = geo.roles[i] == LineRole::Dim;
        ASSERT_EQ(p.kind, PrimKind::Polyline) << what << " line " << i;
        const auto v = l.vertices(p);
        EXPECT_EQ(std::vector<Vec2>(v.begin(), v.end()), geo.lines[i]) << what << " line " << i;
        EXPECT_EQ(p.width, static_cast<float>((is_dim ? c.dim_lw : c.ext_lw) / 100.0)) << what << " line " << i;
        const Rgb rgb = Color::from_index(is_dim ? c.dim_color : c.ext_color)
                            .resolve(Color::from_index(7), Color::from_index(7));
        EXPECT_EQ(p.rgb, rgb) << what << " line " << i;
      }
    }
  }
}

// Drawn from its own geometry (no picture block), a dimension marks its
// definition points as the pictures of files mark them: a point at each on
// the layer Defpoints in the dimension's colour (ByBlock), shown on screen
// and left out of a plot (the layer does not plot).
TEST(DimDraw, DefinitionPointsShowOnDefpointsAndNeverPlot) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    doc::Drawing drawing = doc::Drawing::bare();
    drawing.layers.mut()[1].color = Color::from_index(3);  // Defpoints
    doc::Entity e;
    e.handle = doc::Handle{0x10};
    e.common.color = Color::from_index(1);
    e.kind = of_kind(kind);
    const std::vector<Vec2> want = dim::defpoints(*e.kind.get_if<doc::Dimension>());
    ASSERT_FALSE(want.empty());
    const DisplayList l = build_entity(drawing, e, BuildOptions{});
    std::vector<Vec2> points;
    for (const DPrim& p : l.prims) {
      if (p.kind != PrimKind::Point) continue;
      points.push_back(l.vertices(p).front());
      EXPECT_EQ(p.rgb, Color::from_index(1).resolve(Color::from_index(7), Color::from_index(7)));
    }
    EXPECT_EQ(points, want);
    drawing.model.mut().push(e);
    DisplayList plotted;
    build_space(plotted, drawing, doc::Space::model(), {}, /*plot=*/true);
    ASSERT_FALSE(plotted.prims.empty());
    for (const DPrim& p : plotted.prims) EXPECT_NE(p.kind, PrimKind::Point);
  }
}

// A dimension's definition points are dots whatever the point style, in a
// picture of the file's and where the dimension is drawn from its own
// geometry; a plain POINT keeps its figure.
TEST(DimDraw, DefinitionPointsAreDotsWhateverThePointStyle) {
  const auto s = test::parse_scene(
      "header PDMODE int 35\n"
      "header PDSIZE real 1\n"
      "layer Defpoints\n"
      "block *D1\n"
      "line 0,3 10,3\n"
      "point 0,0 layer=Defpoints\n"
      "point 10,0 layer=Defpoints\n"
      "end\n"
      "dimension block=*D1 defpt=0,3 p13=0,0 p14=10,0\n"
      "dimension defpt=30,3 p13=30,0 p14=40,0\n"
      "point 20,0\n");
  ASSERT_TRUE(s) << s.error();
  DisplayList l;
  build_space(l, s->drawing, doc::Space::model(), BuildOptions{}, /*plot=*/false);
  std::vector<std::uint64_t> owners;  // the two dimensions, then the point
  for (const doc::EntityRef& e : s->drawing.model->iter()) owners.push_back(e->handle.value);
  ASSERT_EQ(owners.size(), 3u);
  const auto owner_of = [&](std::size_t k) { return owners[k]; };
  std::vector<geom::Vec2> scratch;
  // Per entity: its points, and whether a polyline reaches below the
  // points (at y = 0), as only the point figure's circle does.
  const auto dots_and_figure = [&](std::uint64_t owner, std::vector<double> xs) {
    std::size_t dots = 0;
    bool figure = false;
    for (const DPrim& p : l.prims) {
      if (p.owner != owner) continue;
      const auto v = l.corners(p, scratch);
      if (p.kind == PrimKind::Point) ++dots;
      if (p.kind != PrimKind::Polyline) continue;
      for (const geom::Vec2 q : v) {
        for (const double x : xs) figure = figure || (std::fabs(q.x - x) < 0.6 && q.y < -0.1);
      }
    }
    return std::pair{dots, figure};
  };
  EXPECT_EQ(dots_and_figure(owner_of(0), {0, 10}), std::pair(std::size_t{2}, false)) << "the file's picture";
  const auto [own_dots, own_figure] = dots_and_figure(owner_of(1), {30, 40});
  EXPECT_GE(own_dots, 2u) << "drawn from its own geometry";
  EXPECT_FALSE(own_figure) << "drawn from its own geometry";
  EXPECT_EQ(dots_and_figure(owner_of(2), {20}), std::pair(std::size_t{0}, true)) << "a plain point";
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
