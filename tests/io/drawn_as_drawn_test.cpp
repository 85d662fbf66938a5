// Files of another program drawn as that program drew them: a polyline
// with widths on some spans draws every span (on the canvas, in SVG and in
// PNG), a dimension whose group 12 moves its picture stands where the
// picture is inserted, and a release 12 dimension that names no style takes
// the header's dimension variables, before and after a save. The
// independent reader (python3-ezdxf) says where the pictures lie. Fixtures:
// tests/data/io/make_drawn_as_drawn_fixtures.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "doc/dimension.hpp"
#include "doc/styles.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "io/plot/raster.hpp"
#include "io/plot/svg.hpp"
#include "render/dim_arrow.hpp"
#include "render/space.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using render::Arrowhead;

const std::filesystem::path kData = std::filesystem::path(KAVREL_TEST_DATA_DIR) / "io";

render::DisplayList model_list(const doc::Drawing& d) {
  render::DisplayList l;
  render::build_space(l, d, doc::Space::model(), render::BuildOptions{}, /*plot=*/false);
  return l;
}

std::size_t occurrences(std::string_view s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Every span's middle is drawn: the two spans without width beside the wide
// one, and the whole polyline whose only widths sit on its last vertex.
constexpr Vec2 kSpanMiddles[] = {{5, 0}, {10, 2.5}, {5, 5}, {25, 0}, {30, 2.5}};

TEST(DrawnAsDrawn, PolylineWithWidthsOnSomeSpansIsDrawnWholeInSvgAndPng) {
  const doc::Drawing d = test::open(test::file_bytes(kData / "pline_some_widths_2018.dxf"));
  const render::DisplayList list = model_list(d);

  // The spans without width are lines: the mixed polyline's two runs and
  // the other polyline whole.
  const auto svg = svg::export_window(d, doc::Space::model(), std::nullopt);
  ASSERT_TRUE(svg) << svg.error().display();
  EXPECT_EQ(occurrences(*svg, "<polyline "), 3u) << *svg;

  const raster::View view = raster::View::fit(list.extents, 400, 200, 0.05);
  const auto image = raster::render(list, view, raster::RasterOptions{});
  ASSERT_TRUE(image);
  const auto dark_near = [&](Vec2 p) {
    const double px = (p.x - view.cx) * view.scale + view.width / 2.0;
    const double py = view.height / 2.0 - (p.y - view.cy) * view.scale;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const long x = std::lround(px) + dx, y = std::lround(py) + dy;
        if (x < 0 || y < 0 || x >= static_cast<long>(image->width) || y >= static_cast<long>(image->height)) continue;
        const std::size_t i = (static_cast<std::size_t>(y) * image->width + static_cast<std::size_t>(x)) * 4;
        if (image->rgba[i] < 128 && image->rgba[i + 1] < 128 && image->rgba[i + 2] < 128) return true;
      }
    }
    return false;
  };
  for (const Vec2 p : kSpanMiddles) EXPECT_TRUE(dark_near(p)) << "(" << p.x << ", " << p.y << ")";
}

struct Segment {
  Vec2 a, b;
};

// The LINEs of the first dimension's picture as the reader inserts it:
// "x1 y1 x2 y2" a line.
constexpr const char* kPictureLines =
    "e = d.modelspace().query('DIMENSION')[0]\n"
    "for v in e.virtual_entities():\n"
    "  if v.dxftype() == 'LINE':\n"
    "    print('%.6f %.6f %.6f %.6f' % (v.dxf.start.x, v.dxf.start.y, v.dxf.end.x, v.dxf.end.y))\n";

std::vector<Segment> reader_lines(const std::string& bytes, const std::string& stem) {
  std::istringstream in(test::ezdxf_script(bytes, stem, kPictureLines));
  std::vector<Segment> out;
  Segment s;
  while (in >> s.a.x >> s.a.y >> s.b.x >> s.b.y) out.push_back(s);
  return out;
}

double to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const double len2 = d.dot(d);
  const double t = len2 > 0 ? std::clamp((p - a).dot(d) / len2, 0.0, 1.0) : 0.0;
  return p.dist(a + d * t);
}

// The lines and the box of what the drawing's one dimension draws.
struct DimDrawn {
  std::vector<std::vector<Vec2>> lines;
  geom::Bounds2 box;
  bool passes(Vec2 p, double tol = 1e-6) const {
    for (const auto& l : lines) {
      for (std::size_t i = 0; i + 1 < l.size(); ++i) {
        if (to_segment(p, l[i], l[i + 1]) < tol) return true;
      }
    }
    return false;
  }
};

DimDrawn dim_drawn(const doc::Drawing& d) {
  std::uint64_t owner = 0;
  for (const doc::EntityRef& e : d.model->iter()) {
    if (e->kind.get_if<doc::Dimension>()) owner = e->handle.value;
  }
  DimDrawn out;
  const render::DisplayList list = model_list(d);
  std::vector<Vec2> scratch;
  for (const render::DPrim& p : list.prims) {
    if (p.owner != owner) continue;
    const auto v = list.corners(p, scratch);
    for (const Vec2 q : v) out.box.extend(q);
    if (p.kind == render::PrimKind::Polyline) out.lines.emplace_back(v.begin(), v.end());
  }
  return out;
}

// What a save writes, opened again.
doc::Drawing saved_and_opened(const doc::Drawing& d, dxf::Version version, std::string& bytes) {
  bytes = dxf_write::bytes(d, version, /*binary=*/false);
  return test::open(bytes);
}

TEST(DrawnAsDrawn, DimensionMovedByGroup12StandsWhereItsPictureIsInserted) {
  ASSERT_TRUE(test::have_ezdxf()) << "python3-ezdxf is needed (tools/setup installs it)";
  const std::string file = test::file_bytes(kData / "dim_group12_2018.dxf");
  const std::vector<Segment> expected = reader_lines(file, "group12");
  ASSERT_GE(expected.size(), 3u);  // two extension lines and the dimension line

  const doc::Drawing d = test::open(file);
  std::string saved;
  const doc::Drawing reopened = saved_and_opened(d, dxf::Version::R2018, saved);
  const std::vector<Segment> saved_lines = reader_lines(saved, "group12_saved");
  ASSERT_EQ(saved_lines.size(), expected.size());
  for (const auto& [when, drawing] : {std::pair{"as read", &d}, std::pair{"saved and opened", &reopened}}) {
    const DimDrawn drawn = dim_drawn(*drawing);
    for (const Segment& s : expected) {
      EXPECT_TRUE(drawn.passes((s.a + s.b) * 0.5)) << when << ": (" << s.a.x << ", " << s.a.y << ")-(" << s.b.x
                                                   << ", " << s.b.y << ")";
    }
    // Nothing is left where the file keeps the picture, 20 units away.
    EXPECT_LT(drawn.box.max.x, 11) << when;
    EXPECT_LT(drawn.box.max.y, 5) << when;
  }
  // The reader finds the saved picture where it found the file's.
  const DimDrawn drawn = dim_drawn(d);
  for (const Segment& s : saved_lines) EXPECT_TRUE(drawn.passes((s.a + s.b) * 0.5)) << s.a.x << ", " << s.a.y;
}

// The first dimension's style as the reader takes it from the saved file,
// and where its picture puts the text.
constexpr const char* kSavedStyle =
    "e = d.modelspace().query('DIMENSION')[0]\n"
    "s = d.dimstyles.get(e.dxf.dimstyle)\n"
    "print(s.dxf.dimse1, s.dxf.dimse2, s.dxf.dimtad, s.dxf.get('dimblk', ''), round(s.dxf.dimexo, 6))\n"
    "kinds = sorted(set(v.dxftype() for v in e.virtual_entities()))\n"
    "print(' '.join(kinds))\n"
    "texts = [v for v in e.virtual_entities() if v.dxftype() in ('TEXT', 'MTEXT')]\n"
    "print('above' if texts and all(t.dxf.insert.y > 3 for t in texts) else 'not above')\n";

TEST(DrawnAsDrawn, Release12DimensionWithoutStyleTakesTheHeadersVariables) {
  ASSERT_TRUE(test::have_ezdxf()) << "python3-ezdxf is needed (tools/setup installs it)";
  const std::string file = test::file_bytes(kData / "dim_r12_header.dxf");
  const doc::Drawing d = test::open(file);
  const doc::DimStyle* standard = d.dim_style("Standard");
  ASSERT_NE(standard, nullptr);
  EXPECT_TRUE(standard->suppress_ext1);
  EXPECT_TRUE(standard->suppress_ext2);
  EXPECT_EQ(standard->text_above, 1);
  EXPECT_EQ(standard->arrow_block, "ARCHTICK");
  EXPECT_DOUBLE_EQ(standard->ext_offset, 0.5);

  std::string saved;
  const doc::Drawing reopened = saved_and_opened(d, dxf::Version::R2018, saved);
  for (const auto& [when, drawing] : {std::pair{"as read", &d}, std::pair{"saved and opened", &reopened}}) {
    const DimDrawn drawn = dim_drawn(*drawing);
    EXPECT_TRUE(drawn.passes({5, 3})) << when << ": the dimension line";
    // No extension line from either measured point up to the line.
    EXPECT_FALSE(drawn.passes({0, 1.5}, 0.01)) << when;
    EXPECT_FALSE(drawn.passes({10, 1.5}, 0.01)) << when;
  }
  EXPECT_EQ(test::ezdxf_script(saved, "r12_saved", kSavedStyle), "1 1 1 _ARCHTICK 0.5\nLINE MTEXT POINT SOLID\nabove\n");
}

// A release 12 style names its arrow blocks (groups 5-7): the name is kept,
// drawn and saved as the later releases' block handle.
TEST(DrawnAsDrawn, Release12StyleKeepsItsNamedArrowBlock) {
  ASSERT_TRUE(test::have_ezdxf()) << "python3-ezdxf is needed (tools/setup installs it)";
  const doc::Drawing d = test::open(test::file_bytes(kData / "dim_r12_header.dxf"));
  const doc::DimStyle* plan = d.dim_style("PLAN");
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->arrow_block, "ARCHTICK");
  EXPECT_EQ(plan->arrow_block1, "");
  std::string saved;
  const doc::Drawing reopened = saved_and_opened(d, dxf::Version::R2018, saved);
  ASSERT_NE(reopened.dim_style("PLAN"), nullptr);
  EXPECT_EQ(Arrowhead::parse(reopened.dim_style("PLAN")->arrow_block).kind, Arrowhead::Kind::ArchTick);
  EXPECT_EQ(test::ezdxf_script(saved, "r12_plan", "print(d.dimstyles.get('PLAN').dxf.get('dimblk', ''))\n"),
            "_ARCHTICK\n");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
