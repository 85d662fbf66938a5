// A build for a view draws a long straight polyline only where it touches
// the view's box, and says so; short ones, dashed ones and builds without a
// box are drawn whole.
#include <gtest/gtest.h>

#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "render/space.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

// A zigzag of `n` points along x, 0.01 apart, 1 high.
doc::Drawing zigzag(std::size_t n) {
  doc::Drawing d = doc::Drawing::bare();
  doc::LwPolyline pl;
  for (std::size_t i = 0; i < n; ++i) {
    pl.vertices.push_back(geom::PolyVertex{{0.01 * static_cast<double>(i), (i % 2 == 0) ? 0.0 : 1.0}});
  }
  EXPECT_TRUE(d.add(doc::Space::model(), doc::Common{}, doc::EntityKind(std::move(pl))));
  return d;
}

TEST(CutRegion, ALongPolylineIsDrawnWhereItMeetsTheView) {
  struct Case {
    const char* what;
    std::size_t points;
    std::optional<geom::Bounds2> box;
    std::size_t most, least;  // vertices in the list
    std::uint64_t cut;
  } const cases[] = {
      {"no box: whole", 100'000, std::nullopt, 100'000, 100'000, 0},
      {"a view of 1 of 1000 units", 100'000, geom::Bounds2{{500, -1}, {501, 2}}, 110, 100, 1},
      {"a view between two vertices", 100'000, geom::Bounds2{{500.001, -1}, {500.002, 2}}, 2, 2, 1},
      {"a view beside it", 100'000, geom::Bounds2{{2000, -1}, {2001, 2}}, 0, 0, 1},
      {"a view holding it all", 100'000, geom::Bounds2{{-1, -1}, {1001, 2}}, 100'000, 100'000, 0},
      {"short: whole", 1'000, geom::Bounds2{{5, -1}, {6, 2}}, 1'000, 1'000, 0},
  };
  for (const Case& c : cases) {
    const doc::Drawing d = zigzag(c.points);
    BuildOptions o;
    o.tolerance = 1e-6;
    o.cut_region = c.box;
    DisplayList l;
    build_space(l, d, doc::Space::model(), o, /*plot=*/false);
    EXPECT_LE(l.vertex_count(), c.most) << c.what;
    EXPECT_GE(l.vertex_count(), c.least) << c.what;
    EXPECT_EQ(l.cut_polylines, c.cut) << c.what;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
