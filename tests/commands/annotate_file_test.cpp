// Dimensions made by the annotation commands through a DXF file: kinds,
// points, text overrides and associations come back; the independent reader
// finds each dimension's type and measurement and audits the file clean; and
// the dimensioned sample bracket as a picture (set KAVREL_ANNOTATE_PICTURES
// to a folder to keep it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "commands/file/sample.hpp"
#include "doc/dimension.hpp"
#include "draw_support.hpp"
#include "io/io.hpp"
#include "io/plot/plotter.hpp"
#include "support/helper_program.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

std::vector<doc::Dimension> file_dims(const doc::Drawing& d) {
  std::vector<doc::Dimension> out;
  for (const auto& e : d.model->iter()) {
    if (const auto* dm = e->kind.get_if<doc::Dimension>()) out.push_back(*dm);
  }
  return out;
}

std::string run_python(const std::string& script, const std::string& path) {
  return kavrel::test::python_result(script, {path});
}

// One dimension of each kind, measured on a small part.
void dimension_a_part(test::DrawSession& d) {
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[10,0]]})"));                                // 100
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[0,6]]})"));                                 // 101
  ASSERT_TRUE(d.call("circle", R"({"center": [5,3], "radius": 1.5})"));                        // 102
  ASSERT_TRUE(d.call("arc", R"({"center": [10,3], "radius": 3, "start": -90, "end": 90})"));   // 103
  ASSERT_TRUE(d.call("dimlinear", R"({"object": "100", "at": [5,-2], "text": "<> TYP"})"));
  ASSERT_TRUE(d.call("dimaligned", R"({"p1": [0,6], "p2": [10,0], "at": [7,5]})"));
  ASSERT_TRUE(d.call("dimradius", R"({"handle": "103", "at": [14,3]})"));
  ASSERT_TRUE(d.call("dimdiameter", R"({"handle": "102", "at": [7,5]})"));
  ASSERT_TRUE(d.call("dimangular", R"({"lines": ["100", "101"], "at": [2,2]})"));
  ASSERT_TRUE(d.call("dimarc", R"({"handle": "103", "at": [14,5]})"));
  ASSERT_TRUE(d.call("dimordinate", R"({"feature": [5,3], "leader": [5,8]})"));
  ASSERT_TRUE(d.call("dimlinear", R"({"p1": [0,0], "p2": [0,6], "at": [-2,3]})"));
  ASSERT_TRUE(d.call("dimbaseline", R"({"points": [[0,-1]]})"));
}

TEST(AnnotateFile, SaveAndReadBackKeepsTheDimensions) {
  test::DrawSession d;
  dimension_a_part(d);
  const auto dir = std::filesystem::temp_directory_path() / ("kavrel-annotate-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string p = (dir / "dims.dxf").string();
  auto bytes = io::write_with(d.drawing(), p, io::SaveAs{});
  ASSERT_TRUE(bytes.has_value()) << bytes.error().display();
  std::ofstream(p, std::ios::binary) << *bytes;
  auto back = io::read(*bytes, p);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  const auto before = file_dims(d.drawing());
  const auto after = file_dims(*back);
  ASSERT_EQ(after.size(), before.size());
  ASSERT_EQ(before.size(), 9u);
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after[i].kind, before[i].kind);
    EXPECT_EQ(after[i].defpt, before[i].defpt);
    EXPECT_EQ(after[i].p13, before[i].p13);
    EXPECT_EQ(after[i].p14, before[i].p14);
    EXPECT_EQ(after[i].p15, before[i].p15);
    EXPECT_EQ(after[i].text, before[i].text);
    EXPECT_EQ(after[i].assoc, before[i].assoc);
  }
  EXPECT_EQ(after[0].text, "<> TYP");
  // The arc-length dimension still names the arc it measures.
  for (const doc::Dimension& dm : after) {
    if (!std::holds_alternative<doc::DimKind::ArcLength>(dm.kind.v)) continue;
    ASSERT_TRUE(dm.overrides.contains("handle"));
    EXPECT_EQ(dm.overrides.at("handle"), JsonValue("103"));
  }
  EXPECT_EQ(after[0].assoc.size(), 2u);

  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "python3-ezdxf is not installed";
  }
  const std::string view = run_python(
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit ok' if not a.has_errors else 'audit errors %d' % len(a.errors))\n"
      "import math\n"
      "for e in d.modelspace().query('DIMENSION ARC_DIMENSION'):\n"
      "    if e.dxftype() == 'ARC_DIMENSION':\n"
      "        r = e.dxf.defpoint4.distance(e.dxf.defpoint2)\n"
      "        sweep = (e.dxf.end_angle - e.dxf.start_angle) % (2 * math.pi)\n"
      "        print('arc', '%.4f' % (r * sweep), e.dxf.get('text', ''))\n"
      "        continue\n"
      "    if e.dimtype == 1:\n"
      "        m = e.dxf.defpoint2.distance(e.dxf.defpoint3)\n"
      "    else:\n"
      "        m = e.get_measurement()\n"
      "    m = m if isinstance(m, float) else m.x\n"
      "    print(e.dimtype, '%.4f' % m, e.dxf.get('text', ''))\n",
      p);
  std::filesystem::remove_all(dir);
  // Aligned dimensions are measured between their origins (the reader's own
  // measurement projects them on the rotation, which they do not carry); the
  // arc length goes out as an arc dimension, measured along its arc.
  EXPECT_EQ(view,
            "audit ok\n"
            "0 10.0000 <> TYP\n"
            "1 11.6619 \n"
            "4 3.0000 \n"
            "3 3.0000 \n"
            "5 90.0000 \n"
            "arc 9.4248 \n"
            "6 5.0000 \n"
            "0 6.0000 \n"
            "0 1.0000 \n");
}

TEST(AnnotateFile, TheSampleBracketDimensioned) {
  test::DrawSession d;
  d.s.documents.clear();
  (void)commands::file::sample::open(d.s);
  // The hole at (2, 5) and the boss, the section's steps, ordinates of the
  // holes and a baseline chain along the bottom edge.
  d.type({"dimradius", "2.2209709,5.2209709", "2.8,5.6"});
  d.type({"dimordinate", "2,2", "2,-0.6"});
  d.type({"dimordinate", "8,2", "8,-0.6"});
  d.type({"dimangular"});
  ASSERT_TRUE(d.s.cmdline(""));
  d.type({"5,3.5", "6.5,3.5", "5,5", "6.2,4.7"});
  ASSERT_TRUE(d.call("dimlinear", R"({"p1": [11,2], "p2": [11,5], "at": [10.4,3.5]})"));
  ASSERT_TRUE(d.call("dimcontinue", R"({"points": [[11,6]]})"));
  ASSERT_TRUE(d.call("qdim", R"({"handles": [], "at": [12.2,-0.4], "add": [[11,1],[11.5,1],[13,2]]})"));
  EXPECT_FALSE(d.running());
  const auto dims = file_dims(d.drawing());
  EXPECT_EQ(dims.size(), 6u + 8u);
  const JsonValue options = *parse_json(R"({"output": "png", "window": [[-0.5, -1.5], [14.5, 7.5]]})");
  auto png = io::plotter::plot(d.drawing(), doc::Space::model(), options);
  ASSERT_TRUE(png) << png.error().display();
  EXPECT_GT(png->size(), 1000u);
  if (const char* dir = std::getenv("KAVREL_ANNOTATE_PICTURES"); dir != nullptr) {
    std::ofstream(std::filesystem::path(dir) / "bracket_dims.png", std::ios::binary) << *png;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
