// Edited dimensions through a DXF file: overrides, oblique angles, moved and
// rotated texts, jogs, breaks and inspection marks come back; the
// independent reader sees the overrides and audits the file clean; and the
// edited dimensions as a picture (set KAVREL_ANNOTATE_PICTURES to a folder to
// keep it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "draw_support.hpp"
#include "ezdxf_support.hpp"
#include "io/io.hpp"
#include "io/plot/plotter.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Returns copies in model order. The test relies on that order to compare the dimensions before
// and after the file by index, and copies do not depend on the drawing they came from.
std::vector<doc::Dimension> edited_dims(const doc::Drawing& d) {
  std::vector<doc::Dimension> out;
  for (const auto& e : d.model->iter()) {
    if (const auto* dm = e->kind.get_if<doc::Dimension>()) out.push_back(*dm);
  }
  return out;
}

// Wraps the hexadecimal handle in quotes, ready to be pasted into JSON parameters: handle 0x100
// becomes "100".
std::string q(doc::Handle h) { return "\"" + h.hex() + "\""; }

// A plate with edited dimensions of every sort.
void edit_a_plate(test::DrawSession& d) {
  ASSERT_TRUE(d.call("rectang", R"({"p1": [0,0], "p2": [20,10]})"));
  // This line rises through x = 14 up to y = 14 and so crosses the first dimension's line at y =
  // 12. The break made further down needs such a crossing object.
  ASSERT_TRUE(d.call("line", R"({"points": [[14,-1],[14,14]]})"));
  const auto circle = d.handle_of(d.call("circle", R"({"center": [6,5], "radius": 2})"));
  const auto a = d.handle_of(d.call("dimlinear", R"({"p1": [0,10], "p2": [20,10], "at": [10,12]})"));
  const auto b = d.handle_of(d.call("dimlinear", R"({"p1": [20,0], "p2": [20,10], "at": [23,5]})"));
  const auto c = d.handle_of(d.call("dimaligned", R"({"p1": [0,0], "p2": [20,0], "at": [10,-3]})"));
  // The first dimension in the drawing gets the overrides, the break and the inspection mark. The
  // checks further down find it at index 0, so it has to stay the first one created.
  ASSERT_TRUE(d.call("dimoverride", "{\"handle\": " + q(a) + ", \"dimtxt\": 0.35, \"dimclrd\": 1}"));
  ASSERT_TRUE(d.call("dimbreak", "{\"handle\": " + q(a) + "}"));
  ASSERT_TRUE(d.call("diminspect", "{\"handle\": " + q(a) + ", \"shape\": \"angular\", \"label\": \"A\", \"rate\": \"25%\"}"));
  // The second dimension gets a text that is both turned and moved by hand.
  ASSERT_TRUE(d.call("dimedit", "{\"handle\": " + q(b) + ", \"mode\": \"rotate\", \"angle\": 90}"));
  ASSERT_TRUE(d.call("dimtedit", "{\"handle\": " + q(b) + ", \"at\": [24,7]}"));
  // The third dimension carries an oblique angle, given in degrees, together with a jog in its
  // line.
  ASSERT_TRUE(d.call("dimedit.oblique", "{\"handle\": " + q(c) + ", \"angle\": 60}"));
  ASSERT_TRUE(d.call("dimjogline", "{\"handle\": " + q(c) + "}"));
  // This call creates a dimension and does not edit one, which makes four in all.
  ASSERT_TRUE(d.call("dimjogged", "{\"handle\": " + q(circle) + ", \"centerOverride\": [2,8], \"at\": [9,8]}"));
}

TEST(AnnotateDimeditFile, SaveAndReopenKeepsTheEdits) {
  test::DrawSession d;
  edit_a_plate(d);
  const auto before = edited_dims(d.drawing());
  ASSERT_EQ(before.size(), 4u);
  // Without a real break the later comparison would match two empty lists and prove nothing.
  ASSERT_FALSE(before[0].marks.breaks.empty());
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("kavrel-dimedit-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string p = (dir / "edited.dxf").string();
  auto bytes = io::write_with(d.drawing(), p, io::SaveAs{});
  ASSERT_TRUE(bytes.has_value()) << bytes.error().display();
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before another program opens it. The reading below works from the same bytes in memory.
  std::ofstream(p, std::ios::binary) << *bytes;
  auto back = io::read(*bytes, p);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  const auto after = edited_dims(*back);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after[i].overrides, before[i].overrides);
    EXPECT_EQ(after[i].marks.breaks, before[i].marks.breaks);
    EXPECT_EQ(after[i].marks.inspect, before[i].marks.inspect);
    EXPECT_EQ(after[i].marks.jog_line, before[i].marks.jog_line);
    EXPECT_EQ(after[i].marks.jogged, before[i].marks.jogged);
    EXPECT_EQ(after[i].marks.oblique.has_value(), before[i].marks.oblique.has_value());
    if (before[i].marks.oblique) {
      // Angles and positions are compared with a tolerance, as they may be rounded on the way
      // through the file; the overrides and the other marks must match exactly.
      EXPECT_NEAR(*after[i].marks.oblique, *before[i].marks.oblique, 1e-9);
    }
    EXPECT_NEAR(after[i].text_rotation, before[i].text_rotation, 1e-9);
    EXPECT_EQ(after[i].user_text_pos, before[i].user_text_pos);
    // The text position matters only where the user placed the text.
    if (before[i].user_text_pos) {
      EXPECT_NEAR(after[i].text_mid.x, before[i].text_mid.x, 1e-9);
      EXPECT_NEAR(after[i].text_mid.y, before[i].text_mid.y, 1e-9);
    }
  }
  // The DIMTXT given as `dimtxt` is kept under the property name textHeight.
  EXPECT_EQ(after[0].overrides.at("textHeight"), JsonValue(0.35));

  // The independent reader is optional. By now the comparisons within the process are done, so a
  // machine without it loses just the second half of the test.
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
    // The skip below leaves the test at once, so the folder has to be removed here as well.
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "python3-ezdxf is not installed";
  }
  // The script prints two fixed lines: the audit result, then two overridden values of the first
  // dimension as the reader resolves them.
  const std::string view = test::run_ezdxf(
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit ok' if not a.has_errors else 'audit errors %d' % len(a.errors))\n"
      "e = d.modelspace().query('DIMENSION')[0]\n"
      "o = e.override()\n"
      "print('dimtxt', o.get('dimtxt'), 'dimclrd', o.get('dimclrd'))\n",
      p);
  // Removed before the check, so a mismatch leaves no folder behind.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(view, "audit ok\ndimtxt 0.35 dimclrd 1\n");
}

TEST(AnnotateDimeditFile, EditedDimensionsPicture) {
  test::DrawSession d;
  edit_a_plate(d);
  // The window reaches beyond the 20 by 10 plate on all sides, because the dimensions lie outside
  // it, for instance at y = -3 and x = 24.
  const JsonValue options = *parse_json(R"({"output": "png", "window": [[-3, -6], [28, 16]]})");
  auto png = io::plotter::plot(d.drawing(), doc::Space::model(), options);
  ASSERT_TRUE(png) << png.error().display();
  // A rough lower bound that rules out an empty result; the content of the picture is not
  // compared.
  EXPECT_GT(png->size(), 1000u);
  // Without the variable the picture is drawn and checked but not kept.
  if (const char* dir = std::getenv("KAVREL_ANNOTATE_PICTURES"); dir != nullptr) {
    std::ofstream(std::filesystem::path(dir) / "edited_dims.png", std::ios::binary) << *png;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
