// Styles, linetypes, overrides and current settings made by the properties
// commands survive saving and reopening, and the independent reader sees
// the same styles and dimension variables with a clean audit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "doc/dimension.hpp"
#include "io/io.hpp"
#include "io/plot/plotter.hpp"
#include "props_support.hpp"
#include "support/helper_program.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::PropsSession;

// A drawing whose styles and settings all come from the commands.
struct Styled : PropsSession {
  // The dimension is added first because the last two commands address it by handle. The commands
  // then run in order of need: Notes exists before Big, Callout and GASLINE name it, and Big
  // exists before the dimension takes it. The override comes after the style so that it is laid
  // over Big's arrow size of 0.5.
  Styled() {
    doc::Dimension dim;
    dim.kind.v = doc::dimkind::Linear{};
    dim.defpt = {0, 1, 0};
    dim.p13 = {0, 0, 0};
    dim.p14 = {2, 0, 0};
    dim.text_mid = {1, 1, 0};
    // The measurement matches the points: from x = 0 to x = 2.
    dim.measurement = 2;
    dimension = add(dim);
    settle();
    for (const auto& [id, params] : std::vector<std::pair<std::string, std::string>>{
             {"style", R"({"name": "Notes", "height": 2.5, "oblique": 15, "widthFactor": 0.8})"},
             {"dimstyle", R"({"name": "Big", "DIMASZ": 0.5, "DIMTXT": 0.25, "DIMTAD": 1, "DIMTXSTY": "Notes"})"},
             {"tablestyle", R"({"name": "Schedule", "textHeight": 0.3, "margin": 0.1})"},
             {"mleaderstyle", R"({"name": "Callout", "arrowSize": 0.25, "textStyle": "Notes"})"},
             {"linetype", R"({"text": "*GASLINE,Gas ---GAS---\nA,.5,-.2,[\"GAS\",Notes,S=.1,X=-.1,Y=-.05],-.25\n"})"},
             {"linetype", R"({"load": "DASHED", "current": "DASHED"})"},
             {"color", R"({"color": 3})"},
             {"lweight", R"({"lineweight": 0.35})"},
             {"ltscale", R"({"scale": 2})"},
             {"units", R"({"lunits": 4, "luprec": 3})"},
             {"ddptype", R"({"pdmode": 35, "pdsize": 0.5})"},
             {"limits", R"({"min": [0, 0], "max": [420, 297]})"},
             {"properties.set", R"({"handle": ")" + dimension.hex() + R"(", "dimStyle": "big"})"},
             {"dimstyle.override", R"({"handle": ")" + dimension.hex() + R"(", "DIMASZ": 0.75})"},
         }) {
      // A failure is reported with EXPECT because the fatal ASSERT macros return from the function
      // and cannot be used in a constructor. The error text is read only when the run failed,
      // since a successful result has none.
      auto r = run(id, params);
      EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().display());
    }
  }
  // Kept so that a test can find the same dimension again in a drawing read back from a file.
  doc::Handle dimension;
};

// Writes the drawing to DXF in memory, reads it back and compares the two drawings item by item.
// Each lookup is asserted before it is dereferenced, so a lost style ends the test with a message
// instead of a crash.
TEST(PropsFile, SaveAndReopenKeepsStylesAndSettings) {
  Styled f;
  const doc::Drawing& before = f.drawing();
  auto bytes = io::write_with(before, "styles.dxf", io::SaveAs{});
  ASSERT_TRUE(bytes) << bytes.error().display();
  auto after = io::read(*bytes, "styles.dxf");
  ASSERT_TRUE(after) << after.error().display();
  const doc::Drawing& a = *after;
  ASSERT_NE(a.text_style("Notes"), nullptr);
  EXPECT_EQ(*a.text_style("Notes"), *before.text_style("Notes"));
  ASSERT_NE(a.dim_style("Big"), nullptr);
  EXPECT_EQ(*a.dim_style("Big"), *before.dim_style("Big"));
  ASSERT_NE(a.table_style("Schedule"), nullptr);
  EXPECT_EQ(*a.table_style("Schedule"), *before.table_style("Schedule"));
  ASSERT_NE(a.mleader_style("Callout"), nullptr);
  EXPECT_EQ(*a.mleader_style("Callout"), *before.mleader_style("Callout"));
  ASSERT_NE(a.linetype("GASLINE"), nullptr);
  // Equal sizes are asserted before indexing. Element 0 is the .5 dash, and element 1 is the -.2
  // gap that carries the GAS text.
  ASSERT_EQ(a.linetype("GASLINE")->elements.size(), before.linetype("GASLINE")->elements.size());
  EXPECT_EQ(a.linetype("GASLINE")->elements[1].text, std::optional<std::string>("GAS"));
  // The style name is compared without regard to case, so only the reference itself has to
  // survive.
  EXPECT_TRUE(ascii_iequals(*a.linetype("GASLINE")->elements[1].style, "Notes"));
  ASSERT_NE(a.linetype("DASHED"), nullptr);
  for (const char* var : {"TEXTSTYLE", "DIMSTYLE", "CMLEADERSTYLE", "CTABLESTYLE", "CELTYPE", "CECOLOR", "CELWEIGHT",
                          "LTSCALE", "LUNITS", "LUPREC", "PDMODE", "PDSIZE", "LIMMAX"}) {
    const doc::HVal* w = before.header->get(var);
    const doc::HVal* g = a.header->get(var);
    ASSERT_NE(w, nullptr) << var;
    ASSERT_NE(g, nullptr) << var;
    // Numbers are compared by value, so a variable that comes back as a real instead of an integer
    // still matches. Names and points have no single number and are compared whole.
    if (w->as_f64() && g->as_f64()) {
      EXPECT_EQ(*g->as_f64(), *w->as_f64()) << var;
    } else {
      EXPECT_EQ(*g, *w) << var;
    }
  }
  // The lookup uses the handle from before saving, so this also checks that handles survive the
  // round trip.
  const doc::EntityRef dim = a.entity(f.dimension);
  ASSERT_TRUE(static_cast<bool>(dim));
  const auto* d = dim->kind.get_if<doc::Dimension>();
  ASSERT_NE(d, nullptr);
  // The command was given "big", but the dimension holds the name as the style spells it.
  EXPECT_EQ(d->style, "Big");
  ASSERT_TRUE(d->overrides.contains("arrowSize"));
  // DIMASZ is held under the key arrowSize. The value 0.75 is the dimension's own and differs from
  // Big's 0.5, so a lost override cannot pass unseen.
  EXPECT_EQ(*d->overrides.at("arrowSize").as_f64(), 0.75);
}

// Has ezdxf load the saved file and print what it found, then compares the whole output. A machine
// without the Python module skips the test instead of failing it.
TEST(PropsFile, TheIndependentReaderAgrees) {
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3-ezdxf is not installed";
  }
  Styled f;
  auto bytes = io::write_with(f.drawing(), "styles.dxf", io::SaveAs{});
  ASSERT_TRUE(bytes);
  // The process number in the name keeps test processes running at the same time from writing to
  // one file.
  const auto path =
      std::filesystem::temp_directory_path() / ("kavrel_props_file_" + std::to_string(::getpid()) + ".dxf");
  // The stream is a temporary that closes at the end of this statement, so the file is fully
  // written before Python opens it.
  std::ofstream(path, std::ios::binary) << *bytes;
  // Audit errors are printed first under their own prefix, so they stand out from the values. The
  // oblique angle is rounded to six places so that tiny floating point differences do not change
  // the text, and the linetype names are sorted to make their order fixed.
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "for e in a.errors: print('AUDIT', e.message)\n"
      "s = d.styles.get('Notes')\n"
      "print('STYLE', s.dxf.name, s.dxf.height, s.dxf.width, round(s.dxf.oblique, 6))\n"
      "b = d.dimstyles.get('Big')\n"
      "print('DIM', b.dxf.name, b.dxf.dimasz, b.dxf.dimtxt, b.dxf.dimtad, d.header['$DIMSTYLE'])\n"
      "print('LT', sorted(l.dxf.name for l in d.linetypes if l.dxf.name.upper() in ('GASLINE', 'DASHED')))\n"
      "print('HDR', d.header['$CELTYPE'], d.header['$CECOLOR'], d.header['$CELWEIGHT'], d.header['$LTSCALE'],\n"
      "      d.header['$LUNITS'], d.header['$PDMODE'], d.header['$TEXTSTYLE'])\n";
  const std::string out = kavrel::test::python_result(script, {path.string()});
  // Removed before the comparisons, so a mismatch does not leave the file behind.
  std::filesystem::remove(path);
  EXPECT_EQ(out.find("AUDIT"), std::string::npos) << out;
  // The values trace back to the commands in Styled: the lineweight 0.35 appears as 35, the scale
  // 2 as 2.0, and the current linetype is DASHED.
  EXPECT_EQ(out,
            "STYLE Notes 2.5 0.8 15.0\n"
            "DIM Big 0.5 0.25 1 Big\n"
            "LT ['DASHED', 'GASLINE']\n"
            "HDR DASHED 3 35 2.0 4 35 Notes\n");
}

// A dimension drawn before and after its style's arrows grow: the pictures
// differ (set KAVREL_PROPS_PICTURES to a folder to keep them for a look).
TEST(PropsFile, ADimensionRedrawsAfterItsStyleChanges) {
  PropsSession f;
  doc::Dimension dim;
  dim.kind.v = doc::dimkind::Linear{};
  dim.defpt = {0, 1, 0};
  dim.p13 = {0, 0, 0};
  dim.p14 = {4, 0, 0};
  dim.text_mid = {2, 1, 0};
  dim.measurement = 4;
  dim.block = "*D9";  // a stale picture name, as a file may carry
  const doc::Handle h = f.add(dim);
  f.settle();
  // The window leaves one unit around the dimension, which spans x from 0 to 4 and y from 0 to 1.
  // Both plots use the same options, so a difference can come only from the drawing.
  const JsonValue options = PropsSession::json(R"({"output": "png", "window": [[-1, -1], [5, 2]]})");
  auto before = io::plotter::plot(f.drawing(), doc::Space::model(), options);
  ASSERT_TRUE(before) << before.error().display();
  f.step("dimstyle", R"({"name": "Standard", "DIMASZ": 0.6})");
  // Changing the style must clear the stored picture name of the dimensions that use it, or they
  // would still point at a picture with the old arrows.
  EXPECT_FALSE(f.kind<doc::Dimension>(h).block.has_value());
  auto after = io::plotter::plot(f.drawing(), doc::Space::model(), options);
  ASSERT_TRUE(after) << after.error().display();
  EXPECT_NE(*before, *after);
  if (const char* dir = std::getenv("KAVREL_PROPS_PICTURES"); dir != nullptr) {
    std::ofstream(std::filesystem::path(dir) / "dim_before.png", std::ios::binary) << *before;
    std::ofstream(std::filesystem::path(dir) / "dim_after.png", std::ios::binary) << *after;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
