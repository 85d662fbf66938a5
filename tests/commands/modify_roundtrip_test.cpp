// The modify commands' results through a save and a reopen with our DXF
// reader, and through the independent reader: its audit is clean and it sees
// the exploded kinds and the joined polyline's vertices and bulges.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <string>

#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "draw_support.hpp"
#include "io/io.hpp"
#include "ezdxf_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

// Looks at model space alone, where the tests below put their entities.
std::map<std::string, int> kinds_of(const doc::Drawing& d) {
  std::map<std::string, int> out;
  for (const auto& e : d.model->iter()) ++out[std::string(e->kind.type_name())];
  return out;
}

// What the independent reader makes of a file: "audit ok" or the errors,
// then the model space's kinds and each polyline's x, y and bulge.
std::string independent_view(const std::string& path) {
  // Kinds are printed sorted as NAME=count, which lets the tests search for pieces such as ARC=1.
  // Coordinates are rounded to nine places, and adding 0.0 removes a negative zero, so the
  // polyline line can be matched as exact text.
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit ok' if not a.has_errors else 'audit errors %d' % len(a.errors))\n"
      "counts = {}\n"
      "for e in d.modelspace():\n"
      "    counts[e.dxftype()] = counts.get(e.dxftype(), 0) + 1\n"
      "print(' '.join('%s=%d' % kv for kv in sorted(counts.items())))\n"
      "for p in d.modelspace().query('LWPOLYLINE'):\n"
      "    print('closed' if p.closed else 'open', ' '.join('%g,%g,%g' % tuple(round(v, 9) + 0.0 for v in q) for q in p.get_points('xyb')))\n";
  const std::string out = test::run_ezdxf(script, path);
  return out;
}

// The scratch directory lives as long as the fixture, so one test can save several files into it.
// The destructor uses the error-code overload because an exception must not leave a destructor.
struct RoundTrip : test::DrawSession {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("kavrel-modify-rt-" + std::to_string(::getpid()));
  RoundTrip() { std::filesystem::create_directories(dir); }
  ~RoundTrip() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Saves, reopens through our reader (same kinds) and returns the
  // independent reader's view.
  std::string save(const std::string& name) {
    const std::string p = (dir / name).string();
    auto bytes = io::write_with(drawing(), p, io::SaveAs{});
    // EXPECT is used because googletest's ASSERT macros need a function returning void. On a
    // failed write the empty string goes back, and the caller's search for "audit ok" then fails
    // too.
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().display());
    if (!bytes) return {};
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the Python script opens it.
    std::ofstream(p, std::ios::binary) << *bytes;
    auto back = io::read(*bytes, p);
    EXPECT_TRUE(back.has_value()) << (back ? "" : back.error().display());
    if (back) {
      EXPECT_EQ(kinds_of(*back), kinds_of(drawing())) << name;
    }
    return independent_view(p);
  }
};

TEST(ModifyRoundTrip, ExplodedKindsAndJoinedPolylineSurviveSaving) {
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  RoundTrip f;
  {
    doc::Drawing& d = **f.s.doc_mut();
    doc::Block b = doc::Block::named("B");
    // An Attrib inside a block is the definition of an attribute, while one in an insert's attribs
    // is its value. Both carry the tag T here, which ties them together.
    b.entities.push(doc::Entity{doc::Line{{0, 0, 0}, {1, 0, 0}}, doc::Common{}, Handle{0x50}});
    doc::Attrib def;
    def.tag = "T";
    def.text.height = 0.2;
    b.entities.push(doc::Entity{def, doc::Common{}, Handle{0x51}});
    d.blocks.mut().insert_or_assign("B", make_cow<doc::Block>(std::move(b)));
  }
  doc::Insert ins;
  ins.block = "B";
  ins.insert = {10, 0, 0};
  doc::Attrib value;
  value.tag = "T";
  value.text.value = "v";
  value.text.height = 0.2;
  ins.attribs.push_back(value);
  const Handle ref = *f.s.add_entity(ins);
  doc::Dimension dim;
  dim.kind.v = doc::DimKind::Aligned{};
  dim.p13 = {0, 0, 0};
  dim.p14 = {10, 0, 0};
  dim.defpt = {10, 5, 0};
  dim.text_mid = {5, 5, 0};
  const Handle dh = *f.s.add_entity(dim);
  // The second segment has bulge 1, a half circle from (5, 20) to (5, 25). Exploding must turn it
  // into an arc of radius 2.5 and drop the width.
  doc::LwPolyline wide;
  wide.const_width = 1;
  wide.vertices = {{{0, 20}, 0, 0, 0}, {{5, 20}, 1, 0, 0}, {{5, 25}, 0, 0, 0}};
  const Handle wh = *f.s.add_entity(wide);
  doc::MText m;
  m.insert = {0, 40, 0};
  m.height = 1;
  // \P is MTEXT's paragraph break, so this one object holds two lines of text.
  m.contents = "one\\Ptwo";
  const Handle mh = *f.s.add_entity(m);
  // Saved once before anything is exploded, so that an audit error found later can be put down to
  // the exploding.
  EXPECT_NE(f.save("before.dxf").find("audit ok"), std::string::npos);

  for (const Handle h : {ref, dh, wh, mh}) {
    ASSERT_TRUE(f.call("explode", "{\"handle\": \"" + h.hex() + "\"}").has_value()) << h.hex();
  }
  const std::string exploded = f.save("exploded.dxf");
  EXPECT_NE(exploded.find("audit ok"), std::string::npos) << exploded;
  // Exploding the reference gives back the attribute's definition, not the value "v".
  EXPECT_NE(exploded.find("ATTDEF=1"), std::string::npos) << exploded;
  EXPECT_NE(exploded.find("ARC=1"), std::string::npos) << exploded;
  // The two solids are the dimension's arrowheads and the one MTEXT below is its measurement; the
  // two TEXT objects are the lines of the exploded MTEXT.
  EXPECT_NE(exploded.find("SOLID=2"), std::string::npos) << exploded;
  EXPECT_NE(exploded.find("MTEXT=1"), std::string::npos) << exploded;
  EXPECT_NE(exploded.find("TEXT=2"), std::string::npos) << exploded;
  EXPECT_EQ(exploded.find("INSERT"), std::string::npos) << exploded;
  EXPECT_EQ(exploded.find("DIMENSION"), std::string::npos) << exploded;

  // Two lines and an arc joined: the arc runs clockwise, bulge -1.
  const Handle a = *f.s.add_entity(doc::Line{{100, 0, 0}, {110, 0, 0}});
  // Running counterclockwise from 0 to π, the arc starts at (120, 0) and ends at (110, 0), against
  // the direction of the chain. A half circle has bulge tan(π/4) = 1, negated because it is
  // followed backwards.
  const Handle arc = *f.s.add_entity(doc::Arc{{115, 0, 0}, 5, 0, std::numbers::pi});
  const Handle b = *f.s.add_entity(doc::Line{{120, 0, 0}, {120, -5, 0}});
  ASSERT_TRUE(f.call("join", "{\"handles\": [\"" + a.hex() + "\", \"" + arc.hex() + "\", \"" + b.hex() + "\"]}"));
  const std::string joined = f.save("joined.dxf");
  EXPECT_NE(joined.find("audit ok"), std::string::npos) << joined;
  EXPECT_NE(joined.find("open 100,0,0 110,0,-1 120,0,0 120,-5,0"), std::string::npos) << joined;

  // An elliptical arc and a line joined into a spline, then break, lengthen
  // and stretch, each saved.
  doc::Ellipse quarter;
  quarter.center = {200, 0, 0};
  quarter.major = {2, 0, 0};
  quarter.ratio = 0.5;
  // The minor axis is 2 × 0.5 = 1, so at parameter π/2 the arc ends at (200, 1), exactly where the
  // next line starts.
  quarter.end = std::numbers::pi / 2;
  const Handle el = *f.s.add_entity(quarter);
  const Handle ln = *f.s.add_entity(doc::Line{{200, 1, 0}, {195, 1, 0}});
  const Handle cut = *f.s.add_entity(doc::Line{{300, 0, 0}, {310, 0, 0}});
  // The steps run in order on one drawing. Lengthen names the ellipse's handle again, so the
  // spline made by join must have kept the handle of the first object. The stretch window holds
  // just the end (300, 0) of the cut line, which moves to (300, 3) while (305, 0) stays.
  const std::string steps[][2] = {
      {"join", "{\"handles\": [\"" + el.hex() + "\", \"" + ln.hex() + "\"]}"},
      {"breakatpoint", "{\"handle\": \"" + cut.hex() + "\", \"at\": [305, 0]}"},
      {"lengthen", "{\"handle\": \"" + el.hex() + "\", \"delta\": 1}"},
      {"stretch", R"({"window": [[299, -1], [302, 1]], "delta": [0, 3]})"},
  };
  for (const auto& [id, params] : steps) {
    ASSERT_TRUE(f.call(id, params).has_value()) << id;
    const std::string view = f.save(id + ".dxf");
    EXPECT_NE(view.find("audit ok"), std::string::npos) << id << ": " << view;
    // Each save still holds the results of the earlier steps, so the joined spline must be there
    // once after every one of them.
    EXPECT_NE(view.find("SPLINE=1"), std::string::npos) << id << ": " << view;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
