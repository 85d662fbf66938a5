// Polylines with widths on some spans: every span is drawn, a wide one as a
// band of triangles, one without width as a line of the entity's
// lineweight, whichever of its spans carry the widths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/space.hpp"
#include "scene.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

double area(Vec2 a, Vec2 b, Vec2 c) { return std::fabs((b - a).cross(c - a)) / 2; }

bool in_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  const double d1 = (b - a).cross(p - a), d2 = (c - b).cross(p - b), d3 = (a - c).cross(p - c);
  const bool neg = d1 < -1e-12 || d2 < -1e-12 || d3 < -1e-12;
  const bool pos = d1 > 1e-12 || d2 > 1e-12 || d3 > 1e-12;
  return !(neg && pos);
}

double to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const double len2 = d.dot(d);
  const double t = len2 > 0 ? std::clamp((p - a).dot(d) / len2, 0.0, 1.0) : 0.0;
  return p.dist(a + d * t);
}

// How the list draws the point: under a triangle of some area, or on a line
// (with the line's width).
struct Drawn {
  bool band = false;
  bool line = false;
  float line_width = -1;
};

Drawn drawn_at(const DisplayList& l, Vec2 p) {
  Drawn out;
  std::vector<Vec2> scratch;
  for (const DPrim& pr : l.prims) {
    const auto v = l.corners(pr, scratch);
    if (pr.kind == PrimKind::Triangles) {
      for (std::size_t i = 0; i + 3 <= v.size(); i += 3) {
        if (area(v[i], v[i + 1], v[i + 2]) > 1e-9 && in_triangle(p, v[i], v[i + 1], v[i + 2])) out.band = true;
      }
    } else if (pr.kind == PrimKind::Polyline) {
      for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        // Arcs are flattened within the build's tolerance.
        if (to_segment(p, v[i], v[i + 1]) < 0.02) {
          out.line = true;
          out.line_width = pr.width;
        }
      }
    }
  }
  return out;
}

std::size_t zero_area_triangles(const DisplayList& l) {
  std::size_t n = 0;
  std::vector<Vec2> scratch;
  for (const DPrim& pr : l.prims) {
    if (pr.kind != PrimKind::Triangles) continue;
    const auto v = l.corners(pr, scratch);
    for (std::size_t i = 0; i + 3 <= v.size(); i += 3) n += area(v[i], v[i + 1], v[i + 2]) <= 1e-9 ? 1 : 0;
  }
  return n;
}

std::size_t count(const DisplayList& l, PrimKind k) {
  std::size_t n = 0;
  for (const DPrim& pr : l.prims) n += pr.kind == k ? 1 : 0;
  return n;
}

enum class As : char { Band = 'B', Line = 'L' };

struct Span {
  Vec2 mid;  // a point of the span's centre line, clear of its ends
  As as;
};

struct Case {
  const char* what;
  const char* scene;  // lines before the polyline (linetypes, header)
  const char* poly;   // "lwpoly ..." with lw=50 (0.5 mm) for its lines
  std::vector<Span> spans;
  std::size_t lines;  // polylines in the list: runs of spans without width joined
  // A band narrowed to nothing ends in a triangle of no area, as does the
  // join of a band and a line along a linetype generated over the whole.
  bool degenerate = false;
};

TEST(PolylineWidths, EverySpanIsDrawnAtItsOwnWidth) {
  const Case cases[] = {
      {"no width", "", "lwpoly 0,0 10,0 10,5 0,5",
       {{{5, 0}, As::Line}, {{10, 2.5}, As::Line}, {{5, 5}, As::Line}}, 1},
      {"width on one span", "", "lwpoly 0,0 10,0,0,1,1 10,5 0,5",
       {{{5, 0}, As::Line}, {{10, 2.5}, As::Band}, {{10.4, 2.5}, As::Band}, {{5, 5}, As::Line}}, 2},
      {"width on the last vertex of an open polyline", "", "lwpoly 0,0 10,0 10,5,0,1,2",
       {{{5, 0}, As::Line}, {{10, 2.5}, As::Line}}, 1},
      {"width on every span", "", "lwpoly 0,0,0,1,1 10,0,0,1,1 10,5,0,2,0 0,5",
       {{{5, 0}, As::Band}, {{10, 2.5}, As::Band}, {{5, 5}, As::Band}}, 0, /*degenerate=*/true},
      {"constant width", "", "lwpoly 0,0 10,0 10,5 cw=0.5",
       {{{5, 0}, As::Band}, {{10, 2.5}, As::Band}}, 0},
      {"closed, width on one span: the others one line round the corner", "",
       "lwpoly 0,0 10,0,0,1,1 10,5 0,5 closed",
       {{{5, 0}, As::Line}, {{10, 2.5}, As::Band}, {{5, 5}, As::Line}, {{0, 2.5}, As::Line}}, 1},
      {"closed, width on the closing span", "", "lwpoly 0,0 10,0 10,5 0,5,0,1,1 closed",
       {{{5, 0}, As::Line}, {{10, 2.5}, As::Line}, {{5, 5}, As::Line}, {{0, 2.5}, As::Band}}, 1},
      {"arc without width beside a wide straight span", "", "lwpoly 0,0,1 10,0,0,1,1 20,0",
       {{{5, -5}, As::Line}, {{15, 0}, As::Band}}, 1},
      {"wide arc beside a straight span without width", "", "lwpoly 0,0 10,0,1,1,1 20,0",
       {{{5, 0}, As::Line}, {{15, -5}, As::Band}, {{15, -5.4}, As::Band}}, 1},
      {"tapered to nothing: still a band", "", "lwpoly 0,0,0,2,0 10,0 20,0",
       {{{5, 0}, As::Band}, {{15, 0}, As::Line}}, 1, /*degenerate=*/true},
      {"with a linetype whose dash spans the polyline", "linetype LONG 100 -1", "lwpoly 0,0 10,0,0,1,1 10,5 0,5 lt=LONG",
       {{{5, 0}, As::Line}, {{10, 2.5}, As::Band}, {{5, 5}, As::Line}}, 2},
      {"with a linetype, generated along the whole polyline", "linetype LONG 100 -1",
       "lwpoly 0,0 10,0,0,1,1 10,5 0,5 lt=LONG plinegen",
       {{{5, 0}, As::Line}, {{10, 2.5}, As::Band}, {{5, 5}, As::Line}}, 2, /*degenerate=*/true},
      {"fill off: centre lines only", "header FILLMODE int 0", "lwpoly 0,0 10,0,0,1,1 10,5 0,5",
       {{{5, 0}, As::Line}, {{10, 2.5}, As::Line}, {{5, 5}, As::Line}}, 1},
  };
  for (const Case& c : cases) {
    const auto s = test::parse_scene(std::string(c.scene) + "\n" + c.poly + " lw=50\n");
    ASSERT_TRUE(s) << c.what << ": " << s.error();
    DisplayList l;
    BuildOptions o;
    o.lineweights = true;
    build_space(l, s->drawing, doc::Space::model(), o, /*plot=*/false);
    for (const Span& sp : c.spans) {
      const Drawn d = drawn_at(l, sp.mid);
      const std::string at = std::string(c.what) + " at (" + std::to_string(sp.mid.x) + ", " +
                             std::to_string(sp.mid.y) + ")";
      if (sp.as == As::Band) {
        EXPECT_TRUE(d.band) << at;
        continue;
      }
      EXPECT_TRUE(d.line) << at;
      EXPECT_FALSE(d.band) << at;
      EXPECT_FLOAT_EQ(d.line_width, 0.5f) << at;
    }
    EXPECT_EQ(count(l, PrimKind::Polyline), c.lines) << c.what;
    if (!c.degenerate) {
      EXPECT_EQ(zero_area_triangles(l), 0u) << c.what;
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
