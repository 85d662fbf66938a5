// Hostile values in every entity kind: non-finite and huge coordinates,
// sizes and scales never reach the list as non-finite vertices, and
// building never fails.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
