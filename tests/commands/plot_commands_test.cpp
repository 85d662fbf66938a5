// PLOT, EXPORTPDF and PAGESETUP through the real plot hook: model space and
// layouts to PDF, PNG and SVG checked by the independent readers, the
// refusals with their exact messages, files written whole or not at all, and
// page setups that survive a save and reopen (read back by ezdxf as well).
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "commands/plotters/plotters.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "layout_support.hpp"
#include "plot_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::LayoutSession;
using test::PlotFolder;
using test::run_tool;

// Both bases lend their members to the test bodies unqualified: the output folder with its paths,
// and the session with its run and refusal helpers. GoogleTest builds a new object for each
// TEST_F, so drawing edits and undo steps do not carry over from one test to the next.
class PlotCommands : public ::testing::Test, public PlotFolder, public LayoutSession {
 protected:
  // Puts known content in model space and a circle on Layout1, so both kinds of sheet have
  // something to plot. After settle() the undo depth counts from zero: later tests expect depth()
  // to be 0 after plotting and 1 after a single page setup.
  PlotCommands() : LayoutSession(/*metric=*/true) {
    line(doc::Space::model(), {0, 0}, {100, 50});
    circle(doc::Space::model(), {50, 25}, 20);
    add(doc::Space::model(), doc::EntityKind(doc::Text{{10, 60, 0}, std::nullopt, 5, "Kavrel plot"}));
    circle(doc::Space::paper("Layout1"), {100, 100}, 40);
    settle();
  }
  // Uses EXPECT, not ASSERT, because GoogleTest's ASSERT macros need a function returning void. A
  // failed command records its error text and gives back a JSON null.
  JsonValue plotted(JsonObject params, std::string_view id = "plot") {
    auto r = run(id, std::move(params));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
    return r ? *r : JsonValue(nullptr);
  }
  // Single quotes keep the shell from splitting or expanding the path; the path itself must not
  // contain a single quote.
  static std::string shell_quote(const std::string& s) { return "'" + s + "'"; }
};

TEST_F(PlotCommands, ModelToPdfWithADeviceIsAValidPdf) {
  // A missing tool fails the test instead of skipping it, so a machine without the readers cannot
  // pass unnoticed.
  ASSERT_TRUE(test::has_tool("qpdf") && test::has_tool("pdffonts") && test::has_tool("pdftotext"))
      << "qpdf and poppler-utils are needed: run tools/setup";
  const std::string out = path("model.pdf");
  const JsonValue r = plotted({{"layout", "Model"}, {"device", "Kavrel PDF"}, {"paper", "A3"}, {"path", out}});
  EXPECT_EQ(*r.find("layout")->if_string(), "Model");
  EXPECT_EQ(r.find("pages")->as_u64(), 1u);
  // The size the command reports must be the size on disk, which ties the result to the finished
  // file.
  EXPECT_EQ(r.find("bytes")->as_u64(), std::filesystem::file_size(out));
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"model.pdf"}));  // no temporary left behind
  // qpdf exits with 0 only when it finds neither errors nor warnings; warnings alone give another
  // status.
  const auto check = run_tool("qpdf --check " + shell_quote(out));
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(run_tool("pdffonts " + shell_quote(out)).status, 0);
  EXPECT_EQ(run_tool("pdftotext " + shell_quote(out) + " -").status, 0);
  // A3 landscape: 420 x 297 mm is 1190.55 x 841.89 points.
  const auto info = run_tool("pdfinfo " + shell_quote(out));
  // A point is 1/72 inch: 420 / 25.4 * 72 = 1190.55 and 297 / 25.4 * 72 = 841.89. The longer side
  // coming first is what shows the sheet to be landscape.
  EXPECT_NE(info.out.find("1190.55 x 841.89"), std::string::npos) << info.out;
  EXPECT_EQ(depth(), 0u);  // plotting records no undo step
}

TEST_F(PlotCommands, LayoutWithPageSetupToPngAndSvg) {
  ASSERT_TRUE(test::has_tool("pngcheck") && test::has_tool("xmllint") && test::has_tool("rsvg-convert"))
      << "pngcheck, libxml2-utils and librsvg2-bin are needed: run tools/setup";
  // Stores device, paper and style table on the layout; the first plot below passes none of them
  // and depends on this call.
  ASSERT_TRUE(run("pagesetup", {{"layout", "Layout1"}, {"device", "Kavrel PNG"}, {"paper", "A4"},
                                {"plotStyleTable", "monochrome.ctb"}}));
  // A second PNG plotter at 50 dpi, to show that the pixel size follows the device's resolution.
  ASSERT_TRUE(run("plottermanager", {{"action", "new"}, {"name", "Low PNG"}, {"output", "png"}, {"resolution", 50}}));
  // The layout name matches without regard to case, and the result reports the stored spelling,
  // Layout1.
  JsonValue r = plotted({{"layout", "layout1"}, {"path", path("sheet.png")}});
  EXPECT_EQ(*r.find("layout")->if_string(), "Layout1");
  auto check = run_tool("pngcheck " + shell_quote(path("sheet.png")));
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  // 297 x 210 mm at 300 dpi.
  EXPECT_NE(check.out.find("3507x2480"), std::string::npos) << check.out;
  // A device passed to the plot wins over the one in the page setup, while the A4 paper still
  // comes from the setup.
  r = plotted({{"layout", "Layout1"}, {"device", "low png"}, {"path", path("low.png")}});
  check = run_tool("pngcheck " + shell_quote(path("low.png")));
  // The same A4 sheet at 50 dpi: 297 / 25.4 * 50 = 584.6 becomes 584 and 210 / 25.4 * 50 = 413.4
  // becomes 413.
  EXPECT_NE(check.out.find("584x413"), std::string::npos) << check.out;

  r = plotted({{"layout", "Layout1"}, {"device", "Kavrel SVG"}, {"path", path("sheet.svg")}});
  check = run_tool("xmllint --noout " + shell_quote(path("sheet.svg")));
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  // xmllint without a schema only proves the XML well formed; rendering it shows that an SVG
  // reader accepts it too.
  check = run_tool("rsvg-convert -w 600 -o " + shell_quote(path("sheet-svg.png")) + " " + shell_quote(path("sheet.svg")));
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST_F(PlotCommands, ExportPdfAndSheetSets) {
  // The PNG device is passed on purpose: the output must still be a PDF. The three pages are Model
  // and the two layouts.
  const JsonValue r = plotted({{"device", "Kavrel PNG"}, {"layouts", "ALL"}}, "exportpdf");
  EXPECT_EQ(r.find("pages")->as_u64(), 3u);
  EXPECT_EQ(*r.find("layout")->if_string(), "Model");
  const std::string pdf = test::plot_bytes(r);
  EXPECT_TRUE(pdf.starts_with("%PDF-"));
  // The page tree's count is searched for as plain text, so this check needs that object to be
  // written uncompressed.
  EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
}

// Each refusal with its exact message; none writes a file or changes the
// drawing.
TEST_F(PlotCommands, PlotRefusals) {
  const doc::Drawing before = drawing();
  // A null message marks a case compared by its opening words only, because the real message goes
  // on after them.
  const struct {
    const char* params;
    const char* message;
  } cases[] = {
      {R"({"layouts": []})", "there are no sheets to plot"},
      {R"({"layouts": "Layout1"})", "`layouts` must be a list of layout names or \"all\""},
      {R"({"layouts": ["Model", 3]})", "`layouts` must be a list of layout names or \"all\""},
      {R"({"layouts": ["Sheet9"]})", "no layout `Sheet9`"},
      {R"({"layout": "Sheet9"})", "no layout `Sheet9`"},
      {R"({"scale": 0})", "`scale` must be positive: paper units per drawing unit, or a ratio such as \"1:50\""},
      {R"({"scale": "0:5"})", "`scale` must be positive: paper units per drawing unit, or a ratio such as \"1:50\""},
      {R"({"scale": null})", "`scale` must be positive: paper units per drawing unit, or a ratio such as \"1:50\""},
      {R"({"layout": "Layout1", "plotArea": "extents"})", "a layout plots its whole sheet: `plotArea` must be layout"},
      {R"({"plotArea": "layout"})", "`plotArea` must be extents, display, limits or window (layouts: layout)"},
      {R"({"plotArea": ""})", "`plotArea` must be extents, display, limits or window (layouts: layout)"},
      {R"({"plotArea": "window", "window": [[0, 0]]})", "`plotArea` window needs `window`: [[x1, y1], [x2, y2]]"},
      {R"({"plotArea": "window", "window": [[0, 0], [10, 0]]})", "the plot area is empty"},
      {R"({"device": "Nope"})", "unknown plotter `Nope` (devices: Kavrel PDF, Kavrel PNG, Kavrel SVG)"},
      {R"({"device": "Kavrel PDF", "paper": "Z9"})", nullptr},
  };
  for (const auto& c : cases) {
    const std::string got = refusal("plot", *parse_json(c.params)->if_object());
    if (c.message == nullptr) {
      EXPECT_TRUE(got.starts_with("invalid parameters for `plot`: plotter `Kavrel PDF` has no paper `Z9`")) << got;
    } else {
      EXPECT_EQ(got, "invalid parameters for `plot`: " + std::string(c.message)) << c.params;
    }
  }
  // Limits equal to each other leave no area.
  (*s.doc_mut())->header.mut().set("LIMMAX", doc::HVal::from_point({0, 0, 0}));
  (*s.doc_mut())->header.mut().set("LIMMIN", doc::HVal::from_point({0, 0, 0}));
  // The area name is given with a capital, so this also shows that it is matched without regard to
  // case.
  EXPECT_EQ(refusal("plot", {{"plotArea", "Limits"}}), "invalid parameters for `plot`: the plot area is empty");
  // The folder "none" does not exist. What follows the path in the message is the reason for the
  // failure, so only the part up to it is compared.
  const std::string bad = refusal("plot", {{"path", path("none/x.pdf")}});
  EXPECT_TRUE(bad.starts_with("invalid parameters for `plot`: " + path("none/x.pdf") + ": ")) << bad;
  // Checked once at the end, so it covers every refusal above.
  EXPECT_TRUE(names_in(dir).empty());
}

// An existing file survives a failing write untouched.
TEST_F(PlotCommands, FailedWriteKeepsTheOldFile) {
  write_file_atomic(path("keep.pdf"), std::string_view("old")).value();
  // Armed only after the old file is written, or that write would fail as well. The call hands
  // back the earlier setting, which is put back right after the refusal so that later writes work
  // again.
  const auto before = set_write_fault_for_tests({WriteStep::Write, 28});
  const std::string got = refusal("plot", {{"path", path("keep.pdf")}});
  (void)set_write_fault_for_tests(before);
  EXPECT_NE(got.find(path("keep.pdf") + ": "), std::string::npos) << got;
  // One name in the folder means the failed write left no temporary file beside the old one.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"keep.pdf"}));
  EXPECT_EQ(*read_text_file_limited(path("keep.pdf"), 100), "old");
}

TEST_F(PlotCommands, PlotAreaWindows) {
  // "display" on a stored view, the canvas's proportions giving the width.
  doc().store_view(doc::Space::model(), View{{6, 4.5}, 10});
  // The canvas is twice as wide as it is high, so the stored view of height 10 spans a width of
  // 20.
  s.canvas_width = 1000;
  s.canvas_height = 500;
  // Calls the option parser directly, so a fault in reading the parameters shows apart from one in
  // plotting.
  auto o = commands::plotters::plot_options(s, *parse_json(R"({"plotArea": "display"})"), "plot");
  ASSERT_TRUE(o);
  ASSERT_TRUE(run("plot", {{"plotArea", "display"}}));
  // The corners come upper right first; either order must give the same window.
  ASSERT_TRUE(run("plot", {{"plotArea", "window"}, {"window", *parse_json("[[10, 5], [0, 0]]")}}));
  ASSERT_TRUE(run("plot", {{"plotArea", 5}}));  // not a string: ignored
  ASSERT_TRUE(run("plot", {{"scale", "1:50"}, {"fit", false}}));
}

TEST_F(PlotCommands, PageSetupEditsOneLayoutInOneUndoStep) {
  // The margins list has five items, one of them not a number. It comes back as four tens, so the
  // "x" is dropped before the items are counted.
  auto r = run("pagesetup", {{"layout", "layout1"}, {"device", "Kavrel PDF"}, {"paper", "A3"}, {"landscape", false},
                             {"margins", *parse_json(R"([10, "x", 10, 10, 10])")}, {"scale", "1:2"},
                             {"plotStyleTable", "monochrome.ctb"}, {"displayPlotStyles", true}});
  ASSERT_TRUE(r) << r.error().display();
  // The whole object is compared as text, keys in alphabetical order, so a new field changes this
  // string. The scale 1:2 is stored as 0.5 with scaleToFit off. One piece uses the j delimiter
  // because its paper name ends in a parenthesis and a quote, which would close a plain raw
  // string.
  EXPECT_EQ(to_json(*r->find("page")),
            R"({"center":false,"device":"Kavrel PDF","heightMm":420.0,"landscape":false,"lineweights":true,)"
            R"j("marginsMm":[10.0,10.0,10.0,10.0],"paper":"ISO A3 (297.00 x 420.00 MM)","plotArea":"layout",)j"
            R"("plotStyleTable":"monochrome.ctb","scale":0.5,"scaleToFit":false,"showPlotStyles":true,)"
            R"("widthMm":297.0})");
  EXPECT_EQ(depth(), 1u);
  // A copy, not a reference, so the undo below cannot change what is checked here.
  const doc::PageSetup stored = drawing().layouts->front().page_setup;
  EXPECT_EQ(stored.plot_style_table, "monochrome.ctb");
  ASSERT_TRUE(s.execute("undo", JsonValue(JsonObject{})));
  // Undo returns the layout to a default page setup, so every setting passed above belonged to the
  // one step.
  EXPECT_EQ(drawing().layouts->front().page_setup, doc::PageSetup{});

  r = run("pagesetup", {{"layout", "Layout2"}, {"width", 420}, {"height", 297}});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r->find("page")->find("paper")->if_string(), "User (420.00 x 297.00 MM)");
  // The paper name keeps the sides as passed, yet the reported width is 297, so widthMm must not
  // be taken for the width parameter.
  EXPECT_EQ(r->find("page")->find("widthMm")->as_f64(), 297);

  // A query stores nothing; the overview lists what a dialog offers.
  const std::size_t d = depth();
  // Naming a layout without any setting makes the call a query.
  r = run("pagesetup", {{"layout", "Layout2"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(depth(), d);
  r = run("pagesetup");
  ASSERT_TRUE(r);
  // The same 25 names that the unknown paper message lists: 13 ISO sizes, 6 ANSI and Legal, 6
  // ARCH.
  EXPECT_EQ(r->find("papers")->if_array()->size(), 25u);
  EXPECT_EQ(to_json(*r->find("plotStyleTables")),
            R"(["default.ctb","monochrome.ctb","grayscale.ctb","default.stb","monochrome.stb"])");
  EXPECT_EQ(to_json(*r->find("devices")), R"(["Kavrel PDF","Kavrel PNG","Kavrel SVG"])");
  EXPECT_EQ(r->find("layouts")->if_array()->size(), 2u);
}

TEST_F(PlotCommands, PageSetupRefusals) {
  const struct {
    const char* params;
    const char* message;
  } cases[] = {
      {R"({"layout": "Nope"})", "no layout `Nope`"},
      {R"({"landscape": true})", "pass `layout` (model-space page setups are not stored yet)"},
      {R"({"layout": "Layout1", "paper": 4})", "`paper` must be a paper name"},
      {R"({"layout": "Layout1", "width": 420})", "`width` and `height` (mm, 0-5080) are both required for a custom size"},
      {R"({"layout": "Layout1", "width": 5081, "height": 10})",
       "`width` and `height` (mm, 0-5080) are both required for a custom size"},
      {R"({"layout": "Layout1", "margins": [1, 2, 3]})", "`margins` must be [left, bottom, right, top] in mm"},
      {R"({"layout": "Layout1", "margins": [1, 2, 3, 1001]})", "`margins` must be [left, bottom, right, top] in mm"},
      {R"({"layout": "Layout1", "scale": "abc"})", "`scale` must be positive"},
      {R"({"layout": "Layout1", "plotArea": "sky"})", "`plotArea` must be layout, extents, display, window or limits"},
      {R"({"layout": "Layout1", "plotArea": "window"})",
       "plot area `window` is not available yet; layouts plot the whole sheet (`layout`)"},
      {R"({"layout": "Layout1", "device": 5})", "`device` must be a plotter name"},
  };
  // The size and margin cases sit just past their limits, 5081 against 5080 and 1001 as a margin.
  // The plot area has two refusals: "sky" is no known name, while "window" is known but not
  // accepted for a layout.
  for (const auto& c : cases) {
    EXPECT_EQ(refusal("pagesetup", *parse_json(c.params)->if_object()),
              "invalid parameters for `pagesetup`: " + std::string(c.message))
        << c.params;
  }
  const std::string unknown = refusal("pagesetup", {{"layout", "Layout1"}, {"paper", "Z9"}});
  EXPECT_EQ(unknown,
            "invalid parameters for `pagesetup`: unknown paper size `Z9` (known: A0, A1, A2, A3, A4, A5, A6, B0, B1, "
            "B2, B3, B4, B5, ANSI A, Legal, ANSI B, ANSI C, ANSI D, ANSI E, ARCH A, ARCH B, ARCH C, ARCH D, ARCH E1, "
            "ARCH E)");
  // None of the refused calls above may leave an undo step behind.
  EXPECT_EQ(depth(), 0u);
}

// Page setups, plot style names and tables come back from the file; ezdxf
// reads the layout's paper, plot area and style table name.
TEST_F(PlotCommands, PageSetupSurvivesSaveAndReopen) {
  ASSERT_TRUE(run("pagesetup", {{"layout", "Layout1"}, {"device", "Kavrel PDF"}, {"paper", "A3"},
                                {"plotStyleTable", "monochrome.ctb"}}));
  ASSERT_TRUE(run("stylesmanager", {{"action", "new"}, {"name", "office.stb"}}));
  ASSERT_TRUE(run("stylesmanager", {{"action", "set"}, {"name", "office.stb"},
                                    {"style", *parse_json(R"({"name": "Thick", "lineweight": 0.29})")}}));
  const doc::Handle h = line(doc::Space::model(), {0, 0}, {5, 5});
  // The plotstyle call below names no object; it reaches the line through this selection.
  s.set_selection({h});
  ASSERT_TRUE(run("plotstyle", {{"name", "Thick"}}));
  const std::string file = path("sheets.dxf");
  auto saved = s.execute("saveas", JsonValue(JsonObject{{"path", file}}));
  ASSERT_TRUE(saved) << saved.error().display();
  // A second session has nothing in memory from the first, so whatever it shows must have come
  // from the file.
  Session fresh;
  auto opened = fresh.execute("open", JsonValue(JsonObject{{"path", file}}));
  ASSERT_TRUE(opened) << opened.error().display();
  const doc::Drawing& back = *fresh.drawing();
  const doc::PageSetup& page = back.layouts->front().page_setup;
  EXPECT_EQ(page.device, "Kavrel PDF");
  EXPECT_EQ(page.paper, "ISO A3 (297.00 x 420.00 MM)");
  EXPECT_EQ(page.plot_style_table, "monochrome.ctb");
  // Only the table made in this test is stored in the drawing; monochrome.ctb is kept as a name in
  // the page setup.
  ASSERT_EQ(back.plot_style_tables->size(), 1u);
  // Lineweights are held in hundredths of a millimetre, so 0.29 comes back as 29. The new style is
  // the last in its table.
  EXPECT_EQ(back.plot_style_tables->front().styles.back().lineweight, std::optional<std::uint16_t>(29));
  ASSERT_TRUE(back.entity(h));
  EXPECT_EQ(back.entity(h)->common.plot_style(), "Thick");

  ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3")) << "python3-ezdxf is needed: run tools/setup";
  // The script sits inside shell double quotes, so its Python strings use single quotes only. The
  // file path arrives as sys.argv[1].
  const auto py = run_tool(
      "/usr/bin/python3 -c \"import ezdxf,sys\n"
      "d=ezdxf.readfile(sys.argv[1])\n"
      "l=d.layouts.get('Layout1').dxf_layout.dxf\n"
      "print(l.page_setup_name if l.hasattr('page_setup_name') else '', '|', l.paper_size, '|', l.plot_type, '|', "
      "l.current_style_sheet)\n"
      "a=d.audit()\n"
      "print('errors', len(a.errors))\" " +
      shell_quote(file));
  ASSERT_EQ(py.status, 0) << py.out << py.err;
  // The file stores the paper name with underscores for spaces; opening it above gave the spaces
  // back.
  EXPECT_NE(py.out.find("ISO_A3_(297.00_x_420.00_MM)"), std::string::npos) << py.out;
  EXPECT_NE(py.out.find("monochrome.ctb"), std::string::npos) << py.out;
  EXPECT_NE(py.out.find("| 5 |"), std::string::npos) << py.out;  // plot type 5: layout
  // The audit is ezdxf's own check of the file's structure, independent of the reader used above.
  EXPECT_NE(py.out.find("errors 0"), std::string::npos) << py.out;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
