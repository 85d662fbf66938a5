// The Linetype Manager and the text, table and multileader style managers
// run through the application's headless frame; the pattern preview checked
// on a bare painter.
#include "ui/managers/linetype_manager.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "doc/library.hpp"
#include "doc/mleader_style.hpp"
#include "doc/styles.hpp"
#include "doc/table_style.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/managers/style_manager.hpp"
#include "ui/platform/file_dialog.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Opens one manager window by running its command, then drives it as a user would. Queries look
// widgets up in the list control::widgets() gives for the frames drawn so far, and the input
// helpers push events and run frames, so a check made after a helper reads the state the input
// left. The helpers return false for a missing widget, which lets a test stop at the step that
// failed.
struct Window {
  HeadlessApp h;

  explicit Window(std::string_view command) {
    // Needs an ImGui context, which is there because the member h is built before this body runs.
    // The size is set before the frames below so that the window is laid out in it.
    ImGui::GetIO().DisplaySize = ImVec2(1200, 900);
    EXPECT_TRUE(h.app.run(command, JsonValue(nullptr)));
    h.frames(2);
  }
  // Asked of the session at each call rather than kept, so a check after a command reads the
  // session's present drawing.
  const doc::Drawing& drawing() { return *h.app.session.drawing(); }
  // A variable that is missing or holds no string gives "", so comparing it with a style name
  // fails the expectation instead of dereferencing null.
  std::string header(std::string_view name) {
    const doc::HVal* v = drawing().header->get(name);
    return v && v->if_str() ? *v->if_str() : std::string();
  }
  // Integers are widened to double. Missing and non-numeric variables both give -1, so a test
  // can't tell those from a stored -1.
  double real(std::string_view name) {
    const doc::HVal* v = drawing().header->get(name);
    if (!v) return -1;
    if (const double* r = v->if_real()) return *r;
    if (const std::int64_t* i = v->if_int()) return static_cast<double>(*i);
    return -1;
  }
  // Tests compare this with an earlier reading: an accepted edit adds one undo step, a refused one
  // adds none.
  std::size_t depth() { return h.app.session.state()->undo.size(); }
  // The last match: the windows are drawn after the docked panels, which
  // show some of the same texts.
  std::optional<control::Widget> find(std::string_view label, std::string_view role = "button") {
    std::optional<control::Widget> out;
    for (const control::Widget& w : control::widgets()) {
      if (w.label == label && w.role == role) out = w;
    }
    return out;
  }
  void click(const control::Widget& w, int times = 1) {
    // Aims at the middle of a narrow widget but at most 20 in from the left edge of a wide one: a
    // width of 30 is hit at x + 15, a width of 300 at x + 20.
    const float x = std::round(w.x + std::min(w.width / 2, 20.0f)), y = std::round(w.y + w.height / 2);
    // The move gets a frame of its own, so the widget is already hovered when the button goes
    // down.
    h.layer.push(InputEvent::pointer_move(x, y));
    h.frames(1);
    for (int i = 0; i < times; ++i) {
      // Press and release fall in separate frames, since ImGui buttons react to the release by
      // default. With times = 2 the pairs follow each other at the same spot and make a
      // double-click.
      h.layer.push(InputEvent::pointer_button(0, true, x, y));
      h.frames(1);
      h.layer.push(InputEvent::pointer_button(0, false, x, y));
      h.frames(1);
    }
    h.frames(1);
  }
  // True means only that the widget was found and clicked. A disabled button is clicked too, so
  // use enabled() to check that state.
  bool press(std::string_view label, std::string_view role = "button", int times = 1) {
    const std::optional<control::Widget> w = find(label, role);
    if (!w) return false;
    click(*w, times);
    return true;
  }
  void key(Key k, Modifiers m = {}) {
    h.layer.push(InputEvent::key_event(k, true, m));
    h.frames(1);
    // The release carries no modifiers, so the Ctrl of a Ctrl+A is not passed on with it to the
    // text that follows in type_into.
    h.layer.push(InputEvent::key_event(k, false, {}));
    h.frames(2);
  }
  // Clicks the field, replaces its text and presses Enter.
  bool type_into(std::string_view shown, const std::string& text) {
    // A field is found by the text it shows at the moment, so once a value is accepted the next
    // call must name the new one. True does not mean that the value was accepted.
    const std::optional<control::Widget> w = find(shown, "field");
    if (!w) return false;
    click(*w);
    // Selects the old content so that the typed text replaces it rather than being inserted into
    // it.
    key(Key::A, Modifiers{.ctrl = true});
    h.layer.push(InputEvent::text_event(text));
    h.frames(1);
    key(Key::Enter);
    return true;
  }
  // False for a missing button as well as a disabled one, so a negative check should be paired
  // with one that shows the button is there.
  bool enabled(std::string_view label) {
    const auto w = find(label);
    return w && w->enabled;
  }
};

// [SECTION] Pattern preview

// The x extents of the quads and discs a pattern paints, in order.
std::vector<std::pair<float, float>> painted(float width, std::vector<double> pattern) {
  // CreateContext makes the new context current only if none is, so this helper must run while no
  // other ImGui context is current.
  ImGuiContext* ctx = ImGui::CreateContext();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Called for its side effect of building the font atlas, which the draw list's shared data
  // depends on. The pixels and sizes are not used.
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ImDrawList dl(ImGui::GetDrawListSharedData());
  // No ImGui frame is begun here, so the list is reset and given a clip rectangle by hand before
  // anything is painted.
  dl._ResetForNewFrame();
  dl.PushClipRectFullScreen();
  dl.Flags = ImDrawListFlags_None;  // plain quads: four vertices a line
  managers::draw_pattern(dl, {0, 0, width, 14}, pattern, managers::Stroke{1.5f, 0xFFFFFFFF});
  std::vector<std::pair<float, float>> out;
  for (int i = 0; i + 3 < dl.VtxBuffer.Size; i += 4) {
    // Takes the smallest and largest x of the four corners, so the result does not depend on the
    // order in which they were emitted.
    float lo = dl.VtxBuffer[i].pos.x, hi = lo;
    for (int k = 1; k < 4; ++k) {
      lo = std::min(lo, dl.VtxBuffer[i + k].pos.x);
      hi = std::max(hi, dl.VtxBuffer[i + k].pos.x);
    }
    out.emplace_back(lo, hi);
  }
  ImGui::DestroyContext(ctx);
  return out;
}

TEST(LinetypePattern, DashesFitTwiceAndSolidFallbacks) {
  // One repeat is 0.5 + 0.25 = 0.75 long and two must fill 120, so a unit is 80 wide: dashes of 40
  // and gaps of 20, starting at 0 and 60.
  const auto dashes = painted(120, {0.5, -0.25});
  ASSERT_EQ(dashes.size(), 2u);
  // The painter moves lines half a point onto the pixel centres.
  EXPECT_NEAR(dashes[0].first, 0.5, 1e-3);
  EXPECT_NEAR(dashes[0].second, 40.5, 1e-3);
  EXPECT_NEAR(dashes[1].first, 60.5, 1e-3);
  EXPECT_NEAR(dashes[1].second, 100.5, 1e-3);
  // An empty pattern, one of zero length and one with a NaN give no length to scale by, so each is
  // drawn as one line across the full width.
  for (const std::vector<double>& solid : {std::vector<double>{}, std::vector<double>{0, 0},
                                           std::vector<double>{1, std::nan("")}}) {
    const auto line = painted(120, solid);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_NEAR(line[0].second - line[0].first, 120, 1e-3);
  }
  // A long pattern on a wide rectangle stops after 400 elements.
  EXPECT_EQ(painted(10000, std::vector<double>(1000, 1.0)).size(), 400u);
}

// [SECTION] Linetype Manager

TEST(LinetypeManager, LoadsSetsCurrentAndScale) {
  Window f("lt");
  ASSERT_EQ(f.h.app.ui_state.dialog, "linetype");
  for (const char* name : {"ByLayer", "ByBlock", "Continuous"}) EXPECT_TRUE(f.find(name, "selectable")) << name;
  EXPECT_FALSE(f.enabled("Current")) << "ByLayer is current and selected";
  const std::size_t depth = f.depth();
  ASSERT_TRUE(f.press("Load..."));
  ASSERT_TRUE(f.press("DASHED"));
  EXPECT_TRUE(f.drawing().linetypes.find("DASHED"));
  EXPECT_EQ(f.depth(), depth + 1);
  ASSERT_TRUE(f.press("DASHED", "selectable"));
  ASSERT_TRUE(f.press("Current"));
  EXPECT_EQ(f.header("CELTYPE"), "DASHED");
  // A double-click on a row makes that linetype current without the Current button.
  ASSERT_TRUE(f.press("ByBlock", "selectable", 2));
  EXPECT_EQ(f.header("CELTYPE"), "ByBlock");
  ASSERT_TRUE(f.press("Load..."));
  ASSERT_TRUE(f.press("All"));
  for (const doc::Linetype& lt : doc::library::standard_linetypes()) EXPECT_TRUE(f.drawing().linetypes.find(lt.name));
  ASSERT_TRUE(f.press("Load..."));
  // Either outcome passes: the message is shown, or the All button is gone.
  EXPECT_TRUE(f.find("Every library linetype is loaded.", "label") || !f.find("All"));
  f.key(Key::Escape);
  const std::size_t before_scale = f.depth();
  // The scale field is found by its text "1". The second call finds it again only because the
  // refused 0 was dropped and the field went back to 1.
  ASSERT_TRUE(f.type_into("1", "0"));
  ASSERT_TRUE(f.type_into("1", "-2"));
  EXPECT_EQ(f.depth(), before_scale);
  ASSERT_TRUE(f.type_into("1", "2"));
  EXPECT_EQ(f.real("LTSCALE"), 2);
  EXPECT_EQ(f.depth(), before_scale + 1);
}

// A file dialog that answers at once with a fixed path.
class ChosenPath final : public FileDialog {
 public:
  explicit ChosenPath(std::string path) : path_(std::move(path)) {}
  bool start(const DialogRequest&) override {
    started_ = true;
    return true;
  }
  bool is_open() const override { return started_; }
  // The outer optional tells whether there is an answer, the inner one holds the path. The answer
  // is given once: started_ is cleared first, so the next poll returns nothing until start is
  // called again.
  std::optional<std::optional<std::string>> poll() override {
    if (!started_) return std::nullopt;
    started_ = false;
    return std::optional<std::string>(path_);
  }

 private:
  std::string path_;
  bool started_ = false;
};

TEST(LinetypeManager, LoadsEveryLinetypeOfAChosenFile) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavrel_ltmgr_test";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "own.lin").string();
  {
    // The inner scope closes the stream, so the text is on disk before the manager reads the file.
    std::ofstream out(path);
    out << "*RAIL,Rail __ . __\nA,0.5,-0.2,0,-0.2\n*FENCE,Fence ____\nA,1.0,-0.5\n";
  }
  FileDialogProviders providers = HeadlessApp::providers();
  // The dialog has to be in the providers before the application is constructed from them. Window
  // builds its own HeadlessApp, so this test repeats the clicking in a local lambda.
  providers.dialog = std::make_unique<ChosenPath>(path);
  HeadlessApp h(engine::Session(), std::move(providers));
  ImGui::GetIO().DisplaySize = ImVec2(1200, 900);
  ASSERT_TRUE(h.app.run("linetype", JsonValue(nullptr)));
  h.frames(2);
  auto press = [&](std::string_view label) {
    std::optional<control::Widget> w;
    for (const control::Widget& c : control::widgets()) {
      if (c.label == label && c.role == "button") w = c;
    }
    if (!w) return false;
    const float x = std::round(w->x + std::min(w->width / 2, 20.0f)), y = std::round(w->y + w->height / 2);
    h.layer.push(InputEvent::pointer_move(x, y));
    h.frames(1);
    h.layer.push(InputEvent::pointer_button(0, true, x, y));
    h.frames(1);
    h.layer.push(InputEvent::pointer_button(0, false, x, y));
    h.frames(3);
    return true;
  };
  ASSERT_TRUE(press("Load..."));
  ASSERT_TRUE(press("From File..."));
  const doc::Drawing& d = *h.app.session.drawing();
  EXPECT_TRUE(d.linetypes.find("RAIL"));
  EXPECT_TRUE(d.linetypes.find("FENCE"));
  std::filesystem::remove_all(dir);
}

// [SECTION] Style managers

TEST(StyleManagerRows, FieldsPerKind) {
  doc::TextStyle t;
  t.height = 2.5;
  t.backwards = true;
  const auto text = managers::text_style(std::span<const doc::TextStyle>(&t, 1));
  ASSERT_EQ(text.size(), 1u);
  ASSERT_EQ(text[0].fields.size(), 4u);
  // std::get throws if the field holds another kind, so these lines check the order and kind of
  // the fields as well as their values.
  EXPECT_EQ(std::get<managers::NumberField>(text[0].fields[0]).value, 2.5);
  EXPECT_EQ(std::get<managers::FlagField>(text[0].fields[2]).key, "backwards");
  EXPECT_TRUE(std::get<managers::FlagField>(text[0].fields[2]).value);
  doc::MLeaderStyle m;
  const std::vector<std::string> names = {"Standard", "Notes"};
  const auto ml = managers::mleader_style(std::span<const doc::MLeaderStyle>(&m, 1), names);
  const auto& choice = std::get<managers::ChoiceField>(ml[0].fields[4]);
  EXPECT_EQ(choice.key, "textStyle");
  EXPECT_EQ(choice.options, names);
  doc::Drawing d = doc::Drawing::new_imperial();
  // With no table styles at all the window still offers a "Standard" row, but one without fields
  // to edit.
  d.table_styles.mut().clear();
  const auto tables = managers::style_window("tablestyle", d);
  ASSERT_TRUE(tables);
  ASSERT_EQ(tables->rows.size(), 1u);
  EXPECT_EQ(tables->rows[0].name, "Standard");
  EXPECT_TRUE(tables->rows[0].fields.empty());
  EXPECT_FALSE(managers::style_window("linetype", d));
}

TEST(StyleManager, NewSetCurrentAndProperties) {
  Window f("style");
  ASSERT_EQ(f.h.app.ui_state.dialog, "textstyle");
  ASSERT_TRUE(f.find("Standard", "selectable"));
  EXPECT_FALSE(f.enabled("New"));
  const std::size_t depth = f.depth();
  // The surrounding spaces are trimmed: the style is stored and found as "Notes".
  ASSERT_TRUE(f.type_into("", "  Notes  "));
  ASSERT_TRUE(f.press("New"));
  ASSERT_TRUE(f.drawing().text_styles.find("Notes"));
  EXPECT_EQ(f.header("TEXTSTYLE"), "Standard");
  EXPECT_EQ(f.depth(), depth + 1);
  // Notes is selected: its properties are shown and edited without making it current.
  ASSERT_TRUE(f.press("Backwards", "checkbox"));
  EXPECT_TRUE(f.drawing().text_styles.find("Notes")->backwards);
  EXPECT_FALSE(f.drawing().text_styles.find("Standard")->backwards);
  EXPECT_EQ(f.header("TEXTSTYLE"), "Standard");
  ASSERT_TRUE(f.type_into("1", "-1"));
  // Two steps so far, New and Backwards; the refused width factor of -1 added none.
  EXPECT_EQ(f.depth(), depth + 2);
  ASSERT_TRUE(f.type_into("1", "0.8"));
  EXPECT_EQ(f.drawing().text_styles.find("Notes")->width_factor, 0.8);
  ASSERT_TRUE(f.press("Set Current"));
  EXPECT_EQ(f.header("TEXTSTYLE"), "Notes");
  // Four steps: New, Backwards, the width factor 0.8 and Set Current.
  EXPECT_EQ(f.depth(), depth + 4);
  // A name already taken (ASCII case ignored) keeps "New" disabled.
  ASSERT_TRUE(f.type_into("", "notes"));
  EXPECT_FALSE(f.enabled("New"));
}

TEST(StyleManager, MultileaderTextStyleChoice) {
  Window f("mls");
  ASSERT_EQ(f.h.app.ui_state.dialog, "mleaderstyle");
  // Both commands pass current = false, so Notes becomes available as a choice without being made
  // the current text style.
  ASSERT_TRUE(f.h.app.run("style", JsonObject{{"name", "Notes"}, {"current", false}}));
  ASSERT_TRUE(f.h.app.run("mleaderstyle", JsonObject{{"name", "Standard"}, {"current", false}}));
  f.h.frames(2);
  const std::string current = f.drawing().mleader_styles.get().front().text_style;
  // The choice appears as a button labelled with its present value; pressing it opens the list
  // from which Notes is picked.
  ASSERT_TRUE(f.press(current));
  ASSERT_TRUE(f.press("Notes", "selectable"));
  EXPECT_EQ(f.drawing().mleader_styles.get().front().text_style, "Notes");
}

TEST(StyleManager, TableStyleWithoutStylesStillCreates) {
  Window f("ts");
  ASSERT_EQ(f.h.app.ui_state.dialog, "tablestyle");
  ASSERT_TRUE(f.find("Standard", "selectable"));
  ASSERT_TRUE(f.type_into("", "Schedule"));
  ASSERT_TRUE(f.press("New"));
  bool found = false;
  for (const doc::TableStyle& s : *f.drawing().table_styles) found = found || s.name == "Schedule";
  EXPECT_TRUE(found);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
