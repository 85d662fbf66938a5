// The page setup rows, the Plot dialog and the Page Setup Manager: the ratio
// reader and change rule as tables, and the windows pressed through the
// headless frame, down to a PDF checked by an independent reader.
#include "ui/managers/plot_dialog.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "doc/layout.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "plot_harness.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/managers/lists.hpp"
#include "ui/managers/managers.hpp"
#include "ui/managers/page_rows.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;
using plot_test::Driver;

// Both `1:50` and `1/50` read as the quotient, 1 / 50 = 0.02, so `50:1` gives 50. Spaces around
// the parts are accepted and so are trailing x's right after the number, but `2 x` is refused. A
// zero, negative or infinite part and a third part give no value at all, not a substitute.
TEST(PageRows, ParseRatio) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"1:50", 0.02},        {"1/50", 0.02},        {"50:1", 50.0},        {" 1 : 100 ", 0.01},
      {"2x", 2.0},           {"2X", 2.0},           {"2xx", 2.0},          {"2 x", std::nullopt},
      {"0:5", std::nullopt}, {"1:0", std::nullopt}, {"-2", std::nullopt}, {"1:2:3", std::nullopt},
      {"", std::nullopt},    {"1:inf", std::nullopt}, {"abc", std::nullopt}, {"0.5", 0.5},
  };
  for (const auto& [text, want] : cases) {
    const std::optional<double> got = managers::parse_ratio(text);
    // The presence check comes first and ends the test on a mismatch, so `*got` below is read only
    // when it holds a value.
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (want) {
      EXPECT_NEAR(*got, *want, 1e-12) << text;
    }
  }
}

// A scale that is not a positive finite number, or whose text would not read
// back, shows "?" (a stored 1e300 would otherwise fill the field with digits).
TEST(PageRows, ScaleTextOfBadScalesIsAQuestionMark) {
  // 1e-9 is positive and finite, so it is here for the read-back rule, while 0, -1, infinity and
  // NaN are here for the sign and finiteness rule.
  const std::pair<double, const char*> cases[] = {
      {1, "1"},     {0.02, "0.02"}, {48, "48"},
      {0, "?"},     {-1, "?"},      {std::numeric_limits<double>::infinity(), "?"},
      {std::nan(""), "?"},          {1e300, "?"},     {1e-9, "?"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(managers::scale_text(value), text) << value;
}

TEST(PageRows, ApplyPageChange) {
  // One page goes through the whole test, so each check rests on the changes before it.
  doc::PageSetup page;
  managers::apply_page_change(page, "paper", JsonValue("A3"));
  EXPECT_EQ(page.paper, "ISO A3 (297.00 x 420.00 MM)");
  EXPECT_EQ(page.width_mm, 297);
  EXPECT_EQ(page.height_mm, 420);
  // An unknown paper name changes nothing: the page keeps the A3 chosen above.
  managers::apply_page_change(page, "paper", JsonValue("no such paper"));
  EXPECT_EQ(page.paper, "ISO A3 (297.00 x 420.00 MM)");
  // 0.5 is stored, then a negative number and a number sent as a string are both ignored, so 0.5
  // is still there. The 4 that follows is valid and replaces it.
  managers::apply_page_change(page, "scale", JsonValue(0.5));
  managers::apply_page_change(page, "scale", JsonValue(-2));
  managers::apply_page_change(page, "scale", JsonValue("3"));
  EXPECT_EQ(page.scale, 0.5);
  managers::apply_page_change(page, "scale", JsonValue(4));
  EXPECT_EQ(page.scale, 4);
  managers::apply_page_change(page, "plotArea", JsonValue("window"));
  EXPECT_EQ(page.plot_area, "window");
  // A value of the wrong type does not keep the old plot area as it keeps the old scale: it falls
  // back to "extents".
  managers::apply_page_change(page, "plotArea", JsonValue(3));
  EXPECT_EQ(page.plot_area, "extents");
  // Set to true first, so that false afterwards shows that a value which is not a boolean is
  // stored as false and not skipped.
  page.landscape = true;
  managers::apply_page_change(page, "landscape", JsonValue("yes"));
  EXPECT_FALSE(page.landscape);
  managers::apply_page_change(page, "center", JsonValue(true));
  EXPECT_TRUE(page.center);
  // The whole page is compared with this copy, so an unknown key may not touch a single field.
  const doc::PageSetup before = page;
  managers::apply_page_change(page, "device", JsonValue("x"));
  EXPECT_EQ(page, before);
}

// The page offered for a plot depends on the drawing and the target: model space starts with fit
// to paper and the extents, a layout found by name starts with its "layout" area, and a name that
// is not found is treated like model space.
TEST(PageRows, PlotPageAndSheetSize) {
  const doc::Drawing metric = doc::Drawing::new_metric();
  const doc::PageSetup m = managers::plot_page(metric, "Model");
  EXPECT_EQ(m.paper, "ISO A4 (210.00 x 297.00 MM)");
  EXPECT_EQ(m.plot_area, "extents");
  EXPECT_TRUE(m.scale_to_fit);
  const doc::PageSetup i = managers::plot_page(doc::Drawing::new_imperial(), "Model");
  // Compared with a default-built page, so the default paper can change without an edit here.
  EXPECT_EQ(i.paper, doc::PageSetup{}.paper);
  EXPECT_TRUE(i.scale_to_fit);
  const doc::PageSetup l = managers::plot_page(metric, "Layout1");
  EXPECT_EQ(l.plot_area, "layout");
  // Exact names only: another case is a layout that no longer exists.
  EXPECT_EQ(managers::plot_page(metric, "LAYOUT1").plot_area, "extents");

  // Width and height are stored upright; landscape swaps them only in the text. 210 by 297 with
  // the flag set therefore reads 297.0 by 210.0, and the two escaped bytes are the UTF-8
  // multiplication sign.
  doc::PageSetup a4;
  a4.width_mm = 210;
  a4.height_mm = 297;
  a4.landscape = true;
  EXPECT_EQ(managers::sheet_size_text(a4), "297.0 \xC3\x97 210.0 mm");
  // Both the number of papers and the first one are fixed here, so a change to the list has to be
  // made in this test too.
  EXPECT_EQ(managers::paper_names().size(), 25u);
  EXPECT_EQ(managers::paper_names().front(), "ISO A0 (841.00 x 1189.00 MM)");
}

// The name is the title without its folders and last extension, a dash, then the layout. Only the
// last extension goes, so `site.v2.dxf` keeps `site.v2`. Slashes, backslashes and control
// characters in the layout become underscores while dots stay, and an empty title becomes
// "Drawing".
TEST(PlotDialog, FileNameIsOneSafeName) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"house.dwg", "Layout1", "house-Layout1.pdf"},
      {"Drawing1", "Model", "Drawing1-Model.pdf"},
      {"", "Model", "Drawing-Model.pdf"},
      {"/plans/site.v2.dxf", "A/B", "site.v2-A_B.pdf"},
      {"x.dxf", "a\\b\nc\x7f", "x-a_b_c_.pdf"},
      {"x.dxf", "../../etc", "x-.._.._etc.pdf"},
  };
  for (const auto& [title, layout, want] : cases) EXPECT_EQ(managers::plot_file_name(title, layout), want) << title;
}

// For a layout no scale or plot area is sent, and a listed paper goes by name. For model space the
// plot area is sent too, and a paper that is not listed goes as its width and height.
TEST(PlotDialog, ArgumentsFollowTheTarget) {
  managers::PlotState paper;
  paper.layout = "Layout1";
  paper.page.paper = "ISO A3 (297.00 x 420.00 MM)";
  paper.page.plot_area = "layout";
  const JsonObject a = managers::plot_args(paper);
  // The whole text is compared, so an extra or missing key fails. The raw string needs the `x`
  // delimiter because the paper name ends in a parenthesis followed by a quote, which would close
  // a plain raw string.
  EXPECT_EQ(to_json(JsonValue(a)),
            R"x({"fit":false,"landscape":true,"layout":"Layout1","lineweights":true,"paper":"ISO A3 (297.00 x 420.00 MM)"})x");

  managers::PlotState model;
  model.page.paper = "Custom 1";
  model.page.width_mm = 100;
  // JSON has no infinity or NaN, so this height and the last window corner come out as null in the
  // text below.
  model.page.height_mm = std::numeric_limits<double>::infinity();
  model.page.plot_area = "window";
  model.page.scale = 0.5;
  model.window = {0, 1, 2, std::nan("")};
  EXPECT_EQ(to_json(JsonValue(managers::plot_args(model))),
            R"({"fit":false,"height":null,"landscape":true,"layout":"Model","lineweights":true,"plotArea":"window",)"
            R"("scale":0.5,"width":100.0,"window":[[0.0,1.0],[2.0,null]]})");
  // Fit makes the scale meaningless and "extents" does the same for the window, so both keys
  // disappear although the state still holds 0.5 and the four corner values.
  model.page.scale_to_fit = true;
  model.page.plot_area = "extents";
  const JsonObject fit = managers::plot_args(model);
  EXPECT_FALSE(fit.contains("scale"));
  EXPECT_FALSE(fit.contains("window"));
}

// A held state is returned untouched only while its generation is the one asked for and its layout
// is in the list. Generation 8 brings the fresh page back, and a missing layout brings a state for
// the session's current one.
TEST(PlotDialog, StateIsKeptUntilAskedAgainOrItsLayoutGoes) {
  engine::Session s;
  s.new_drawing(false);
  const std::vector<std::string> layouts = managers::plot_layouts(*s.drawing());
  const managers::PlotState fresh = managers::plot_state_for(s, std::nullopt, 7, layouts);
  EXPECT_EQ(fresh.layout, "Model");
  EXPECT_EQ(fresh.window, (std::array<double, 4>{0, 0, 12, 9}));  // empty model space
  managers::PlotState edited = fresh;
  // Flipped relative to the fresh page, so the edited state differs from it whatever the default
  // orientation is.
  edited.page.landscape = !fresh.page.landscape;
  EXPECT_EQ(managers::plot_state_for(s, edited, 7, layouts), edited);
  EXPECT_EQ(managers::plot_state_for(s, edited, 8, layouts).page, fresh.page);
  edited.layout = "Gone";
  s.documents[s.active].layout = "Layout1";
  EXPECT_EQ(managers::plot_state_for(s, edited, 7, layouts).layout, "Layout1");
}

// The process id in the folder name keeps test programs running at the same time apart. Tests
// within one process share the folder, and it is made again on each call, so a caller may remove
// it whole when done.
fs::path scratch(std::string_view name) {
  const fs::path dir = fs::temp_directory_path() / ("kavrel-plotdlg-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir / std::string(name);
}

// The command goes through the shell, so callers quote their paths. A zero result is success; a
// tool that is not installed gives a nonzero one and fails the check.
int run_tool(const std::string& command) { return std::system(command.c_str()); }

// PLOT opens the dialog; paper, orientation, fit, scale and lineweights are
// changed; OK asks the save dialog and writes a PDF an independent reader
// accepts; the drawing is not changed.
TEST(PlotDialog, OkWritesAPdfThroughTheSaveDialog) {
  const plot_test::Hooks hooks;
  Driver d;
  ASSERT_TRUE(d.h.app.run("line", JsonObject{{"points", JsonArray{JsonArray{0, 0}, JsonArray{100, 50}}}}));
  ASSERT_TRUE(d.h.app.run("circle", JsonObject{{"center", JsonArray{50, 25}}, {"radius", 20}}));
  // Counted after the two shapes are drawn, so the equal count at the end shows that plotting adds
  // no undo step.
  const std::size_t undo_before = d.h.app.session.state()->undo.size();
  d.h.type_line("PLOT");
  d.h.frames(3);
  ASSERT_EQ(d.h.app.ui_state.dialog, "plot");
  ASSERT_TRUE(Driver::find("Plot", "window"));
  // A combo is found by the text it shows at the moment, so the first argument has to be the
  // current paper, not a label.
  ASSERT_TRUE(d.pick(doc::PageSetup{}.paper, "ISO A4 (210.00 x 297.00 MM)"));
  ASSERT_TRUE(d.press("Landscape", "checkbox"));
  ASSERT_TRUE(d.press("Fit to paper", "checkbox"));
  // The scale field is also found by its shown text, "1" for the default scale. Typing `1:10`
  // stores 1 / 10 = 0.1.
  ASSERT_TRUE(d.type_into("1", "1:10"));
  ASSERT_TRUE(d.press("Plot object lineweights", "checkbox"));
  // The dialog keeps its edits in the temp store under this key, and the checks below read them
  // there instead of from the drawn widgets.
  const std::optional<managers::PlotState> state = d.h.app.temp_store.get<managers::PlotState>("plot_state");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->page.paper, "ISO A4 (210.00 x 297.00 MM)");
  EXPECT_TRUE(state->page.landscape);
  EXPECT_FALSE(state->page.scale_to_fit);
  EXPECT_NEAR(state->page.scale, 0.1, 1e-12);
  EXPECT_FALSE(state->page.lineweights);
  ASSERT_TRUE(Driver::find("297.0 \xC3\x97 210.0 mm", "label"));

  const fs::path pdf = scratch("model.pdf");
  // A file left by an earlier run would make the later existence check pass by itself.
  fs::remove(pdf);
  ASSERT_TRUE(d.press("OK", "button"));
  EXPECT_EQ(d.h.app.ui_state.dialog, "plot");  // open while the path is asked for
  EXPECT_TRUE(Driver::find("Save Plot As PDF", "window")) << "the file prompt names what it saves";
  EXPECT_FALSE(Driver::find("Save Drawing As", "window"));
  // The line typed here answers the file prompt, and the frames after it give the plot time to
  // finish and the dialog time to close.
  d.h.type_line(pdf.string());
  d.h.frames(4);
  EXPECT_EQ(d.last_line(), "Plotted Model to " + pdf.string());
  EXPECT_FALSE(d.h.app.ui_state.dialog);
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(d.h.app.session.state()->undo.size(), undo_before);
  // The file is checked three ways: its structure, whether it can be drawn, and below its page
  // size.
  EXPECT_EQ(run_tool("qpdf --check '" + pdf.string() + "' >/dev/null"), 0);
  EXPECT_EQ(run_tool("pdftoppm -png -r 40 -singlefile '" + pdf.string() + "' '" + scratch("model").string() + "'"), 0);
  // A landscape A4 page.
  EXPECT_EQ(run_tool("pdfinfo '" + pdf.string() + "' | grep -q '841.89 x 595.276'"), 0);
  // The PDF and the picture made from it share the folder, so removing the folder clears both.
  fs::remove_all(pdf.parent_path());
}

// Plot area "Window" shows the corner fields; a typed corner is sent as the
// plot window.
TEST(PlotDialog, WindowAreaTakesTypedCorners) {
  Driver d;
  ASSERT_TRUE(d.h.app.run("plot", nullptr));
  d.h.frames(2);
  // The corner fields are absent under "Extents", so finding "12" after the pick proves that the
  // pick brought them in.
  EXPECT_FALSE(Driver::find("12", "field"));
  ASSERT_TRUE(d.pick("Extents", "Window"));
  ASSERT_TRUE(Driver::find("12", "field"));  // empty model space: (0, 0) to (12, 9)
  ASSERT_TRUE(d.type_into("12", "20.5"));
  const auto state = d.h.app.temp_store.get<managers::PlotState>("plot_state");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->page.plot_area, "window");
  // The four values are the x and y of one corner, then of the other. Replacing 12 changes only
  // the third, and the arguments group them in pairs: (0, 0) and (20.5, 9).
  EXPECT_EQ(state->window, (std::array<double, 4>{0, 0, 20.5, 9}));
  const JsonObject args = managers::plot_args(*state);
  ASSERT_TRUE(args.find("window"));
  EXPECT_EQ(to_json(*args.find("window")), "[[0.0,0.0],[20.5,9.0]]");
}

// A cancelled save dialog keeps the dialog open with its edits.
TEST(PlotDialog, CancelledPathKeepsTheDialog) {
  const plot_test::Hooks hooks;
  Driver d;
  ASSERT_TRUE(d.h.app.run("plot", nullptr));
  d.h.frames(2);
  // The second press is tried only when the first one fails, so the orientation is pressed once at
  // most.
  ASSERT_TRUE(d.press("Landscape", "checkbox") || d.press("Portrait", "checkbox"));
  // Read after the edit and before OK, so equality later shows that cancelling the path lost no
  // setting.
  const auto before = d.h.app.temp_store.get<managers::PlotState>("plot_state");
  ASSERT_TRUE(d.press("OK", "button"));
  // The press and the release are both sent, so Escape does not stay down for the Cancel press
  // that follows.
  d.h.layer.push(InputEvent::key_event(Key::Escape, true));
  d.h.layer.push(InputEvent::key_event(Key::Escape, false));
  d.h.frames(3);
  EXPECT_EQ(d.h.app.ui_state.dialog, "plot");
  EXPECT_EQ(d.h.app.temp_store.get<managers::PlotState>("plot_state"), before);
  ASSERT_TRUE(d.press("Cancel", "button"));
  EXPECT_FALSE(d.h.app.ui_state.dialog);
}

// The front-most window of the frame (children, popups and tooltips aside).
std::string front_window() {
  const ImGuiContext& g = *GImGui;
  // ImGui keeps its windows in display order from back to front, so the first match from the end
  // is the one on top.
  for (int i = g.Windows.Size - 1; i >= 0; --i) {
    const ImGuiWindow* w = g.Windows[i];
    // Windows that are no longer submitted stay in ImGui's list, so one that is not active in this
    // frame has to be passed over.
    if (!w->Active || (w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip))) {
      continue;
    }
    return w->Name;
  }
  // With no window to name, the empty string makes a later `find` return `npos`, so the caller's
  // check fails as it should.
  return {};
}

// OK hands over to the save window in order: it comes up on top with the
// keys while Plot waits unseen; Cancel there brings Plot back and plots
// nothing; a Plot dialog closed meanwhile plots nothing either; Save plots.
TEST(PlotDialog, OkHandsOverToTheSaveWindowInOrder) {
  const plot_test::Hooks hooks;
  enum class Path { CancelSave, EscapeSave, ClosePlot, Save };
  // Each path gets its own driver and so its own drawing and dialog; nothing from one way of
  // leaving reaches the next.
  for (const Path path : {Path::CancelSave, Path::EscapeSave, Path::ClosePlot, Path::Save}) {
    // The number follows the enum order, so "path 2" in a failure message is `ClosePlot`.
    const std::string what = "path " + std::to_string(static_cast<int>(path));
    Driver d;
    ASSERT_TRUE(d.h.app.run("line", JsonObject{{"points", JsonArray{JsonArray{0, 0}, JsonArray{100, 50}}}}));
    ASSERT_TRUE(d.h.app.run("plot", nullptr));
    d.h.frames(6);  // placed and settled
    ASSERT_TRUE(Driver::find("Plot", "window")) << what;
    const fs::path pdf = scratch("handover.pdf");
    fs::remove(pdf);
    ASSERT_TRUE(d.press("OK", "button")) << what;
    d.h.frames(2);
    // The dialog state still says "plot" although its window is not drawn: waiting hides the
    // window without closing the dialog.
    EXPECT_EQ(d.h.app.ui_state.dialog, "plot") << what;
    EXPECT_TRUE(Driver::find("Save Plot As PDF", "window")) << what;
    EXPECT_FALSE(Driver::find("Plot", "window")) << what << ": Plot waits under the save window";
    EXPECT_NE(front_window().find("kavrel-file-dialog"), std::string::npos) << what << ": " << front_window();
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << what << ": the file field has the keys";
    switch (path) {
      case Path::CancelSave:
        ASSERT_TRUE(d.press("Cancel", "button")) << what;
        break;
      case Path::EscapeSave:
        d.h.layer.push(InputEvent::key_event(Key::Escape, true));
        d.h.layer.push(InputEvent::key_event(Key::Escape, false));
        break;
      case Path::ClosePlot:
        ASSERT_TRUE(d.h.app.run("ui.dialog.close", nullptr)) << what;
        // Plot is closed while the save window is still open, and only then is a path given. The
        // path is answered, but no dialog is left to plot for.
        d.h.frames(2);
        d.h.type_line(pdf.string());
        break;
      case Path::Save:
        d.h.type_line(pdf.string());
        break;
    }
    d.h.frames(4);
    EXPECT_FALSE(Driver::find("Save Plot As PDF", "window")) << what;
    // One check serves all four paths: the file exists after `Save` and after none of the others.
    EXPECT_EQ(fs::exists(pdf), path == Path::Save) << what;
    if (path == Path::CancelSave || path == Path::EscapeSave) {
      EXPECT_EQ(d.h.app.ui_state.dialog, "plot") << what;
      EXPECT_TRUE(Driver::find("Plot", "window")) << what << ": Plot is back";
      // Its own Cancel then closes it, and nothing is plotted.
      ASSERT_TRUE(d.press("Cancel", "button")) << what;
      d.h.frames(2);
      EXPECT_FALSE(fs::exists(pdf)) << what;
    }
    // All four paths end without a dialog: the first two through the Cancel just pressed,
    // `ClosePlot` through the close command and `Save` through the finished plot.
    EXPECT_EQ(d.h.app.ui_state.dialog.has_value(), false) << what;
    if (path == Path::Save) {
      EXPECT_EQ(d.last_line(), "Plotted Model to " + pdf.string());
    }
    // The folder can go in each round, since `scratch` makes it again in the next.
    fs::remove_all(pdf.parent_path());
  }
}

// Without a save dialog the plot runs without a path and says how big it was.
TEST(PlotDialog, WithoutAFileDialogTheByteCountIsEchoed) {
  const plot_test::Hooks hooks;
  // The app is built directly with empty providers, so there is no file dialog to ask for a path.
  HeadlessApp bare(engine::Session(), FileDialogProviders{});
  CadApp& app = bare.app;
  ASSERT_TRUE(app.run("print", nullptr));
  bare.frames(6);
  std::optional<control::Widget> ok = Driver::find("OK", "button");
  ASSERT_TRUE(ok);
  // The click lands 8 pixels in from the left edge at mid-height, rounded to whole pixels.
  const float x = std::round(ok->x + 8), y = std::round(ok->y + ok->height / 2);
  bare.click(x, y);
  // Calling `back()` on an empty history would be undefined, so an empty line stands in and fails
  // the checks below.
  const std::string line = app.session.history.empty() ? std::string() : app.session.history.back();
  // Only the start and the end of the line are fixed; the byte count between them may vary.
  EXPECT_TRUE(line.starts_with("Plotted Model (")) << line;
  EXPECT_TRUE(line.ends_with(" bytes of PDF; there is no file dialog here)")) << line;
  EXPECT_FALSE(app.ui_state.dialog);
}

// On a layout: the plot area is "Layout" and disabled, there is no Scale row,
// and "Apply to Layout" stores the settings as one undo step.
TEST(PlotDialog, ApplyToLayoutStoresTheSettings) {
  const plot_test::Hooks hooks;
  Driver d;
  // The current layout is set before the dialog opens, because the dialog takes its target from
  // it.
  d.h.app.session.documents[d.h.app.session.active].layout = "Layout1";
  ASSERT_TRUE(d.h.app.run("plot", nullptr));
  d.h.frames(2);
  const std::optional<control::Widget> area = Driver::find("Layout", "combo");
  ASSERT_TRUE(area);
  EXPECT_FALSE(area->enabled);
  EXPECT_FALSE(Driver::find("1", "field"));
  ASSERT_TRUE(d.pick(doc::PageSetup{}.paper, "ISO A3 (297.00 x 420.00 MM)"));
  ASSERT_TRUE(d.press("Portrait", "checkbox"));
  // Counted after the paper and orientation edits, so the one step added below belongs to the
  // Apply press alone.
  const std::size_t undo_before = d.h.app.session.state()->undo.size();
  ASSERT_TRUE(d.press("Apply to Layout", "button"));
  EXPECT_EQ(d.h.app.session.state()->undo.size(), undo_before + 1);
  const doc::PageSetup& stored = d.h.app.session.drawing()->layouts->front().page_setup;
  EXPECT_EQ(stored.paper, "ISO A3 (297.00 x 420.00 MM)");
  EXPECT_FALSE(stored.landscape);
  // Applying stores the settings but does not close the dialog.
  EXPECT_EQ(d.h.app.ui_state.dialog, "plot");
}

// The thumbnail beside the rows is the sheet as it will plot: drawn, of the
// sheet's shape, and drawn again when the drawing or the settings change.
TEST(PlotDialog, ThumbnailShowsTheSheetsPicture) {
  Driver d;
  ASSERT_TRUE(d.h.app.run("line", JsonObject{{"points", JsonArray{JsonArray{0, 0}, JsonArray{100, 50}}}}));
  ASSERT_TRUE(d.h.app.run("plot", nullptr));
  d.h.frames(2);
  const auto first = d.h.app.temp_store.get<managers::PlotThumbnail>(managers::kPlotThumbnailKey);
  ASSERT_TRUE(first) << "the dialog made no thumbnail";
  EXPECT_GT(first->inked, 0u) << "the thumbnail is blank";
  EXPECT_TRUE(Driver::find("plot-thumbnail", "image"));
  const auto state = d.h.app.temp_store.get<managers::PlotState>("plot_state");
  ASSERT_TRUE(state);
  const std::string size = managers::sheet_size_text(state->page);  // "W × H mm"
  // `stod` stops at the first character that is not part of a number, so the width is read from
  // the start of the text. The sign takes two bytes in UTF-8, hence the 2, and `stod` skips the
  // space before the height.
  const double w = std::stod(size), h = std::stod(size.substr(size.find("\xC3\x97") + 2));
  // The tolerance leaves room for a picture whose sides do not match the sheet's ratio exactly.
  EXPECT_NEAR(static_cast<double>(first->height) / first->width, h / w, 0.02) << size;

  // The circle spans 30 to 70 by 5 to 45, inside the line's 0 to 100 by 0 to 50. The extents stay
  // the same, so the extra ink comes from the circle and not from a new scale.
  ASSERT_TRUE(d.h.app.run("circle", JsonObject{{"center", JsonArray{50, 25}}, {"radius", 20}}));
  d.h.frames(1);
  const auto second = d.h.app.temp_store.get<managers::PlotThumbnail>(managers::kPlotThumbnailKey);
  ASSERT_TRUE(second);
  EXPECT_NE(second->key, first->key);
  EXPECT_GT(second->inked, first->inked) << "the circle is in the picture";
  // The orientation that the sheet does not have is pressed, so the press has to turn it whatever
  // the default is.
  ASSERT_TRUE(d.press(second->width > second->height ? "Portrait" : "Landscape", "checkbox"));
  const auto turned = d.h.app.temp_store.get<managers::PlotThumbnail>(managers::kPlotThumbnailKey);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->width > turned->height, second->width < second->height) << "the sheet turned";
}

TEST(PageSetupManager, NoLayoutsSaysSo) {
  Driver d;
  {
    // The block ends the writer's life before the command runs and frames are drawn.
    auto w = d.h.app.session.doc_mut();
    ASSERT_TRUE(w);
    (*w)->layouts.mut().clear();
  }
  ASSERT_TRUE(d.h.app.run("pagesetup", nullptr));
  d.h.frames(2);
  ASSERT_TRUE(Driver::find("Page Setup Manager", "window"));
  EXPECT_FALSE(Driver::find("Fit to paper", "checkbox"));
}

// The current layout is selected; a change is sent at once and shown from
// the stored page setup; a pick is kept until its layout goes.
TEST(PageSetupManager, EditsTheSelectedLayoutInPlace) {
  Driver d;
  ASSERT_TRUE(d.h.app.run("layout", JsonObject{{"option", "new"}, {"name", "Sheet B"}}));
  // The new layout is made current, so the selection checked below shows that the window follows
  // the current layout.
  d.h.app.session.documents[d.h.app.session.active].layout = "Sheet B";
  ASSERT_TRUE(d.h.app.run("pagesetup", nullptr));
  d.h.frames(2);
  EXPECT_EQ(d.h.app.temp_store.get<std::string>("pagesetup_sel"), "Sheet B");
  const std::optional<control::Widget> sel = Driver::find("Sheet B", "selectable");
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->selected, true);
  ASSERT_TRUE(Driver::find("Center the plot", "checkbox"));
  ASSERT_TRUE(Driver::find("Layout", "combo"));
  EXPECT_FALSE(Driver::find("Layout", "combo")->enabled);

  // From here the pick and the current layout differ: the edits go to Layout1 while Sheet B stays
  // current.
  ASSERT_TRUE(d.press("Layout1", "selectable"));
  EXPECT_EQ(d.h.app.temp_store.get<std::string>("pagesetup_sel"), "Layout1");
  const std::size_t undo_before = d.h.app.session.state()->undo.size();
  ASSERT_TRUE(d.pick(doc::PageSetup{}.paper, "ISO A3 (297.00 x 420.00 MM)"));
  EXPECT_EQ(d.h.app.session.state()->undo.size(), undo_before + 1);
  const auto& layouts = d.h.app.session.drawing()->layouts.get();
  const auto l1 = std::find_if(layouts.begin(), layouts.end(), [](const doc::Layout& l) { return l.name == "Layout1"; });
  ASSERT_NE(l1, layouts.end());
  EXPECT_EQ(l1->page_setup.paper, "ISO A3 (297.00 x 420.00 MM)");
  d.h.frames(1);
  EXPECT_TRUE(Driver::find(l1->page_setup.landscape ? "420.0 \xC3\x97 297.0 mm" : "297.0 \xC3\x97 420.0 mm", "label"));

  // Scale typed as a ratio, with fit off.
  const doc::PageSetup page = l1->page_setup;
  // The press toggles the box, so it is done only when fit is on.
  if (page.scale_to_fit) {
    ASSERT_TRUE(d.press("Fit to paper", "checkbox"));
  }
  ASSERT_TRUE(d.type_into(managers::scale_text(page.scale), "1:50"));
  // The layouts are fetched and searched again, since an iterator taken before the edit need not
  // show the new value.
  const auto& after = d.h.app.session.drawing()->layouts.get();
  const auto l1b = std::find_if(after.begin(), after.end(), [](const doc::Layout& l) { return l.name == "Layout1"; });
  EXPECT_NEAR(l1b->page_setup.scale, 0.02, 1e-12);

  // The pick falls back once its layout is gone.
  ASSERT_TRUE(d.h.app.run("layout", JsonObject{{"option", "delete"}, {"name", "Layout1"}}));
  d.h.frames(2);
  // Sheet B is the current layout, so the fallback follows the same rule as the first selection.
  EXPECT_EQ(d.h.app.temp_store.get<std::string>("pagesetup_sel"), "Sheet B");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
