// Arrays in drawing files: created and edited arrays saved as DXF, reopened
// with their record and items, read by the independent reader with the right
// number of item references and audited clean; and a picture of a polar
// array (written beside the test's temporary files for a look).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "doc/block.hpp"
#include "doc/shapes.hpp"
#include "io/io.hpp"
#include "io/plot/plotter.hpp"
#include "array_support.hpp"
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
  auto png = io::png_framed(f.drawing(), doc::Space::model(), 400, 400, std::nullopt);
  ASSERT_TRUE(png.has_value()) << png.error().display();
  EXPECT_EQ(png->substr(1, 3), "PNG");
  if (const char* out = std::getenv("KAVREL_ARRAY_PNG")) std::ofstream(out, std::ios::binary) << *png;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
