// Hostile values in every entity kind: non-finite and huge coordinates,
// sizes and scales never reach the list as non-finite vertices, and
// building never fails.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "render/space.hpp"
#include "scene.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

bool all_finite(const DisplayList& l) {
  for (const Vec2 p : l.points) {
    if (!p.is_finite()) return false;
  }
  for (const Vec2 p : l.tri_points) {
    if (!p.is_finite()) return false;
  }
  return true;
}

bool runs_valid(const DisplayList& l) {
  for (const DPrim& p : l.prims) {
    const auto& arr = uses_tri_points(p.kind) ? l.tri_points : l.points;
    if (std::uint64_t{p.start} + p.count > arr.size()) return false;
  }
  return true;
}

TEST(Hostile, NonFiniteAndHugeValuesInEveryKind) {
  const char* bad[] = {"nan", "1e308", "-1e308", "1e-320"};
  for (const char* v : bad) {
    const std::string x = v;
    const std::string text =
        "block B base=" + x + ",0\nline 0,0 " + x + ",1\ncircle 0,0 " + x + "\nend\n"
        "line 0,0 " + x + ",1\npoint " + x + ",0\ncircle 0,0 " + x + "\narc 0,0 " + x + " 0 " + x + "\n"
        "ellipse 0,0 " + x + ",0 " + x + "\nlwpoly 0,0," + x + ",1," + x + " " + x + ",1\n"
        "lwpoly 0,0,0,1,1 1,1 cw=" + x + "\npoly3d 0,0 " + x + ",1 2,2\nspline 0,0 " + x + ",1 2,0 3,3\n"
        "helix 0,0 " + x + " 2 1\nray 0,0 " + x + ",1\nxline " + x + ",0 1,1\ntext " + x + ",0 1 \"T\"\n"
        "text 0,0 " + x + " \"T\"\nmtext 0,0 " + x + " \"a\\\\Pb\"\nattdef 0,0 1 " + x + "\n"
        "insert B " + x + ",0 scale=" + x + "," + x + " rot=" + x + " cols=3 rows=3 dx=" + x + " dy=1\n"
        "insert B 0,0 scale=" + x + ",1\nmline 0,0 " + x + ",1\nleader 0,0 " + x + ",1\n"
        "mleader 0,0 " + x + ",1 landing=" + x + ",0 dogleg=" + x + " arrow=" + x + " text=\"m\"\n"
        "hatch solid 0,0 " + x + ",0 1,1\nsolid 0,0 " + x + ",0 0,1 1,1\nface3d 0,0 " + x + ",0 1,1 0,1\n"
        "region 0,0 " + x + ",0 1,1\nviewport 0,0 " + x + ",1 0,0 1\nimage 0,0 " + x + ",0 0,1 4,4\n"
        "wipeout 0,0 " + x + ",0 1,1\n"
        "layout L\nviewport 5,5 10,10 0,0 " + x + "\nviewport 5,5 10,10 " + x + ",0 10\nend\n";
    const auto s = test::parse_scene(text);
    ASSERT_TRUE(s) << s.error();
    for (const bool plot : {false, true}) {
      for (const doc::Space& space : {doc::Space::model(), doc::Space::paper("L")}) {
        DisplayList l;
        build_space(l, s->drawing, space, BuildOptions{}, plot);
        EXPECT_TRUE(all_finite(l)) << v;
        EXPECT_TRUE(runs_valid(l)) << v;
        if (plot) {
          EXPECT_EQ(l.layer_ids.size(), l.prims.size()) << v;
        }
      }
    }
  }
}

// A huge array of block copies is drawn within its budget, whatever its
// row and column counts, and the list counts the copies it left out; a
// plotting budget may draw them all.
TEST(Hostile, ArraysOfCopiesAreDrawnWithinTheirBudget) {
  const auto s = test::parse_scene(
      "block B\nline 0,0 1,0\nline 0,0 0,1\nend\n"
      "insert B 0,0 cols=32767 rows=32767 dx=2 dy=2\ninsert B 0,-5 cols=3 rows=2 dx=2 dy=2\n");
  ASSERT_TRUE(s) << s.error();
  struct Case {
    std::uint64_t budget;
    std::uint64_t drawn;    // copies of the big array
    std::uint64_t omitted;
  } const cases[] = {
      {kArrayBudget, kArrayBudget / 2, 10'000ull * 10'000 - kArrayBudget / 2},  // axes capped at 10,000
      {10, 5, 10'000ull * 10'000 - 5},
      {1, 1, 10'000ull * 10'000 - 1},  // at least one copy
  };
  for (const Case& c : cases) {
    BuildOptions o;
    o.array_budget = c.budget;
    DisplayList l;
    build_space(l, s->drawing, doc::Space::model(), o, /*plot=*/false);
    // Two lines per copy; the small array (6 copies) is drawn whole when
    // the budget allows it.
    const std::uint64_t small = std::min<std::uint64_t>(6, std::max<std::uint64_t>(c.budget / 2, 1));
    EXPECT_EQ(l.prims.size(), 2 * (c.drawn + small)) << c.budget;
    EXPECT_EQ(l.omitted_copies, c.omitted + (6 - small)) << c.budget;
    EXPECT_FALSE(l.truncated) << c.budget;
  }
}

// Running past the expansion limit marks the list: the picture is cut. (The
// block holds only an attribute definition: each copy counts, none draws.)
TEST(Hostile, TheExpansionLimitMarksTheListTruncated) {
  const auto s = test::parse_scene(
      "block B\nattdef 0,0 1 T\nend\ninsert B 0,0 cols=2000 rows=1000\ninsert B 0,0 cols=2 rows=1\n");
  ASSERT_TRUE(s) << s.error();
  BuildOptions o;
  o.array_budget = kExpandLimit;
  DisplayList l;
  build_space(l, s->drawing, doc::Space::model(), o, /*plot=*/false);
  EXPECT_TRUE(l.truncated);
  EXPECT_EQ(l.omitted_copies, 0u);
  EXPECT_GT(l.expanded, kExpandLimit);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
