// Arrays in drawing files: created and edited arrays saved as DXF, reopened
// with their record and items, read by the independent reader with the right
// number of item references and audited clean; and a picture of a polar
// array checked for where its items are drawn.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <variant>

#include "doc/block.hpp"
#include "doc/shapes.hpp"
#include "io/io.hpp"
#include "io/plot/plotter.hpp"
#include "array_support.hpp"
#include "picture_support.hpp"
#include "support/helper_program.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

// The independent reader's view: "audit ok" or the errors, then for every
// model-space reference to an anonymous block the number of references in
// that block and what they point at.
std::string reader_view(const std::string& path) {
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit ok' if not a.has_errors else 'audit errors %s' % [str(e.message) for e in a.errors])\n"
      "for e in d.modelspace().query('INSERT'):\n"
      "    b = d.blocks.get(e.dxf.name)\n"
      "    inner = [i for i in b if i.dxftype() == 'INSERT']\n"
      "    names = sorted(set(i.dxf.name for i in inner))\n"
      "    print(len(inner), ' '.join('%s:%d' % (n, len(d.blocks.get(n))) for n in names))\n";
  return kavrel::test::python_result(script, {path});
}

struct Files : test::ArraySession {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kavrel-array-" + std::to_string(::getpid()));
  Files() { std::filesystem::create_directories(dir); }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Saves, reopens through our reader and returns the independent view.
  std::string save(const std::string& name, doc::Drawing* back_out = nullptr) {
    const std::string p = (dir / name).string();
    auto bytes = io::write_with(drawing(), p, io::SaveAs{});
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().display());
    if (!bytes) return {};
    std::ofstream(p, std::ios::binary) << *bytes;
    auto back = io::read(*bytes, p);
    EXPECT_TRUE(back.has_value()) << (back ? "" : back.error().display());
    if (back && back_out != nullptr) *back_out = std::move(*back);
    return reader_view(p);
  }
};

TEST(ArrayFile, CreatedAndEditedArraysRoundTrip) {
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  Files f;
  const Handle l = f.line({0, 0}, {2, 0});
  const Handle c = f.circle({1, 1}, 0.5);
  const Handle rect = f.handle_of(f.call("arrayrect", f.objects({l, c}, R"(, "cols": 4, "rows": 3, "colSpacing": 5, "rowSpacing": 5)")));
  const Handle dot = f.circle({10, 30}, 1);
  const Handle polar = f.handle_of(f.call("arraypolar", f.objects({dot}, R"(, "center": [0, 30], "count": 8, "rows": 2, "rowSpacing": 3)")));
  doc::Drawing back;
  std::string view = f.save("made.dxf", &back);
  EXPECT_NE(view.find("audit ok"), std::string::npos) << view;
  EXPECT_NE(view.find("12 *U1:2"), std::string::npos) << view;
  EXPECT_NE(view.find("16 *U3:1"), std::string::npos) << view;
  // Our reader gets the records back, so the arrays stay editable.
  for (const Handle h : {rect, polar}) {
    const doc::EntityRef e = back.entity(h);
    ASSERT_TRUE(e);
    const auto rec = back.array_params(*e);
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->kind, f.record(h).kind);
    EXPECT_EQ(rec->source, f.record(h).source);
  }
  // Edited: more columns, an item replaced, a new base point.
  const Handle sq = f.line({40, 40}, {41, 41});
  ASSERT_TRUE(f.call("arrayedit", f.array(rect, R"(, "cols": 5, "base": [1, 1], "replace": {"handles": [")" +
                                                      sq.hex() + R"("], "items": [[1, 1, 0]]})")));
  view = f.save("edited.dxf", &back);
  EXPECT_NE(view.find("audit ok"), std::string::npos) << view;
  const auto rec = back.array_params(*back.entity(rect));
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(std::get<doc::RectArray>(rec->kind).cols, 5u);
  ASSERT_EQ(rec->replaced.size(), 1u);
  EXPECT_EQ(rec->replaced[0].block, f.record(rect).replaced[0].block);
  EXPECT_NE(view.find("15 "), std::string::npos) << view;
  // The reopened drawing takes a further edit.
  test::ArraySession g;
  (void)g.s.open_drawing(back, "edited", std::nullopt);
  EXPECT_EQ(g.refusal("arrayedit", g.array(rect, R"(, "rows": 2)")), "");
  EXPECT_EQ(g.holder(rect).entities.size(), 10u);
}

TEST(ArrayFile, PolarArrayPicture) {
  Files f;
  doc::LwPolyline p;
  for (const geom::Vec2 v : {geom::Vec2{8, -1}, geom::Vec2{12, -1}, geom::Vec2{12, 1}, geom::Vec2{8, 1}}) {
    p.vertices.push_back({v, 0, 0, 0});
  }
  p.closed = true;
  const Handle box = *f.s.add_entity(p);
  const Handle arr = f.handle_of(f.call("arraypolar", f.objects({box}, R"(, "center": [0, 0], "count": 12, "rows": 2, "rowSpacing": 4)")));
  ASSERT_NE(arr, Handle{});
  // The window from (-20, -20) to (20, 20): 10 pixels a unit.
  const test::WindowPixels px{{-20, -20}, {20, 20}, 400};
  auto png = io::png_framed(f.drawing(), doc::Space::model(), 400, 400, geom::Bounds2{px.lo, px.hi});
  ASSERT_TRUE(png.has_value()) << png.error().display();
  EXPECT_EQ(png->substr(1, 3), "PNG");
  if (const char* out = std::getenv("KAVREL_ARRAY_PNG")) std::ofstream(out, std::ios::binary) << *png;
  // What the picture shows: 12 boxes every 30 degrees on each of two rings
  // (centres 10 and 14 from the centre, 4 long and 2 wide, turned with the
  // array), their outer and inner edges drawn, nothing between them or at
  // the centre, the ink reaching 16 units out.
  const auto pic = test::Picture::of(*png);
  ASSERT_TRUE(pic) << "the picture decodes";
  const auto ink = [&](double radius, double degrees) {
    const geom::Vec2 p = px.at(geom::Vec2::polar(degrees * std::numbers::pi / 180) * radius);
    return pic->ink_near_pixel(p.x, p.y);
  };
  for (int k = 0; k < 12; ++k) {
    const double a = 30.0 * k;
    for (const double ring : {10.0, 14.0}) {
      EXPECT_TRUE(ink(ring + 2, a)) << "the outer edge of the item at " << a << " degrees on the ring " << ring;
      EXPECT_TRUE(ink(ring - 2, a)) << "the inner edge of the item at " << a << " degrees on the ring " << ring;
      EXPECT_FALSE(ink(ring + 1, a)) << "inside the item's outline at " << a << " degrees on the ring " << ring;
      EXPECT_FALSE(ink(ring, a + 15)) << "between the items at " << a << " and " << a + 30 << " degrees";
    }
  }
  EXPECT_FALSE(ink(0, 0)) << "the array's centre";
  const geom::Bounds2 inked = pic->ink_box();
  const geom::Vec2 lo = px.at({-16, 16}), hi = px.at({16, -16});
  EXPECT_NEAR(inked.min.x, lo.x, 2) << "the ink's left edge";
  EXPECT_NEAR(inked.min.y, lo.y, 2) << "the ink's top edge";
  EXPECT_NEAR(inked.max.x, hi.x, 2) << "the ink's right edge";
  EXPECT_NEAR(inked.max.y, hi.y, 2) << "the ink's bottom edge";
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
