// The layer pieces shared by the palettes and the layer manager: the name
// match, the linetype sample, the colour button and palette, the row menu and
// the linetype and lineweight pickers, drawn in a bare toolkit window and
// pressed through the recorded element list.
#include "ui/layers/color.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "headless_app.hpp"
#include "doc/layer.hpp"
#include "doc/linetype.hpp"
#include "ui/control/widgets.hpp"
#include "ui/layers/pickers.hpp"
#include "ui/layers/sample.hpp"
#include "ui/managers/temp.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// A toolkit context with one window; each frame runs the body inside it.
struct Bare {
  Bare() {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // With no ini file the toolkit neither reads nor writes window state, so one run cannot shift
    // the layout of the next.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 800);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // The toolkit needs a built font atlas before its first frame. Asking for the pixels builds
    // it, and the pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    control::attach_widget_list(&list);
  }
  ~Bare() {
    // The list is a member and dies after this body, so it is detached first and no pointer to it
    // is left behind.
    control::attach_widget_list(nullptr);
    ImGui::DestroyContext(ctx);
  }
  void frame(const std::function<void()>& body) {
    ImGui::NewFrame();
    control::begin_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 700));
    ImGui::Begin("bare", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    ImGui::Render();
  }
  // Returns a copy of the first widget with that label, or nothing. The copy keeps its values when
  // later frames record again.
  std::optional<control::Widget> find(std::string_view label) {
    for (const control::Widget& w : control::widgets()) {
      if (w.label == label) return w;
    }
    return std::nullopt;
  }
  // Moves there, presses and releases, a frame each, then one more frame.
  bool press(std::string_view label, const std::function<void()>& body) {
    // Draws once so the widget is recorded and its place known. If it is not found, press returns
    // false before it touches the mouse.
    frame(body);
    const std::optional<control::Widget> w = find(label);
    if (!w) return false;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(w->x + w->width / 2, w->y + w->height / 2);
    // A frame with the button still up lets the toolkit see the widget as hovered before the press
    // arrives.
    frame(body);
    io.MouseDown[0] = true;
    frame(body);
    io.MouseDown[0] = false;
    frame(body);
    // The release takes effect during the frame before this one. The extra frame records the
    // result, so a popup that has just opened can be searched and one that has just closed is gone
    // from the list.
    frame(body);
    return true;
  }
  ImGuiContext* ctx;
  control::WidgetList list;
};

TEST(CrateWild, PlainTextsAndWildcards) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"", "", true},        {"", "walls", true},    {"ab", "ab", true},     {"ab", "cab", true},
      {"ab", "abc", true},   {"abc", "ab", false},   {"ab?", "abc", true},   {"ab?", "cabc", false},
      {"*ab*", "cabc", true}, {"a*c", "ac", true},   {"a*c", "abbc", true},  {"a*c", "acb", false},
      {"*", "", true},       {"**", "", true},       {"?", "", false},       {"#[~", "x#[~y", true},
      {"a*b*c", "aXbYbZc", true}, {"??", "\xc3\xa9", true}, {"?", "\xc3\xa9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(layers::crate_wild(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

// Builds a linetype from bare lengths: a positive one is a dash, a negative one a gap and zero a
// dot.
doc::Linetype pattern(std::vector<double> lengths) {
  doc::Linetype lt;
  lt.name = "T";
  for (double l : lengths) lt.elements.push_back(doc::DashElement::plain(l));
  return lt;
}

TEST(LinetypeSample, DashesRepeatAcrossTheRect) {
  const doc::Linetype lt = pattern({0.5, -0.25});
  const auto marks = layers::sample_marks({0, 0, 100, 20}, &lt);
  // The pattern is 0.75 long and one pass fills 50 points, so a dash of 0.5 takes 33.333 and the
  // gap 16.667. Two passes fit in 100 points, and gaps leave no mark of their own.
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_NEAR(marks[0].x0, 0, 1e-3);
  EXPECT_NEAR(marks[0].x1, 33.333, 1e-3);
  EXPECT_NEAR(marks[1].x0, 50, 1e-3);
  EXPECT_NEAR(marks[1].x1, 83.333, 1e-3);
}

TEST(LinetypeSample, DotsContinuousAndEmptyRects) {
  const doc::Linetype dots = pattern({0, -0.25});
  const auto d = layers::sample_marks({10, 0, 110, 20}, &dots);
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[0].kind, layers::SampleMark::Kind::Dot);
  EXPECT_EQ(d[0].x0, 10);
  // A single dot, and no linetype at all: the continuous stroke.
  const doc::Linetype dot = pattern({0});
  // The cast gives both items of the braced list one type; a bare nullptr would stop the loop's
  // type from being deduced.
  for (const doc::Linetype* lt : {&dot, static_cast<const doc::Linetype*>(nullptr)}) {
    const auto m = layers::sample_marks({0, 0, 50, 20}, lt);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].kind, layers::SampleMark::Kind::Stroke);
    EXPECT_EQ(m[0].x1, 50);
  }
  const doc::Linetype dashes = pattern({0.5, -0.25});
  // A rect without width yields no marks for a dashed pattern, yet the continuous stroke is still
  // returned as one mark.
  EXPECT_TRUE(layers::sample_marks({5, 0, 5, 20}, &dashes).empty());
  ASSERT_EQ(layers::sample_marks({5, 0, 5, 20}, nullptr).size(), 1u);
}

TEST(LinetypeSample, BadNumbersAndTinyElementsStayBounded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A length that is not a number draws the continuous line.
  for (double bad : {nan, inf}) {
    const doc::Linetype lt = pattern({1, bad, -1});
    const auto m = layers::sample_marks({0, 0, 100, 20}, &lt);
    ASSERT_EQ(m.size(), 1u);
    // One bad length among good ones discards the whole pattern, and the single stroke runs the
    // full width.
    EXPECT_EQ(m[0].x1, 100);
  }
  // Elements far shorter than a point advance one point each and stop at a
  // pass end once the count is reached.
  const doc::Linetype tiny = pattern({1e-6, -1e-6, 1e-6});
  const auto m = layers::sample_marks({0, 0, 1e6f, 20}, &tiny);
  EXPECT_LE(m.size(), static_cast<std::size_t>(layers::kSampleElements));
  // No advance ever reaches an infinite right edge, so only the limit on the count can end this
  // walk.
  const auto endless = layers::sample_marks({0, 0, std::numeric_limits<float>::infinity(), 20}, &tiny);
  EXPECT_LE(endless.size(), static_cast<std::size_t>(layers::kSampleElements));
}

TEST(ColorPalette, GridOrderShowsEvenShadesFirst) {
  // Each column adds ten and the row picks the shade: row 1 adds 2, row 5 starts the odd shades
  // with 1, and row 9 adds 9. The last cell is therefore 10 + 23 * 10 + 9 = 249.
  EXPECT_EQ(layers::grid_index(0, 0), 10);
  EXPECT_EQ(layers::grid_index(23, 0), 240);
  EXPECT_EQ(layers::grid_index(0, 1), 12);
  EXPECT_EQ(layers::grid_index(23, 1), 242);
  EXPECT_EQ(layers::grid_index(0, 5), 11);
  EXPECT_EQ(layers::grid_index(23, 9), 249);
}

TEST(ColorButton, PicksIndexByLayerByBlockAndTrueColours) {
  Bare b;
  managers::TempStore store;
  color::Color shown = color::Color::from_index(3);
  std::optional<color::Color> got;
  auto body = [&] {
    // One press draws several frames and a pick is returned in just one of them, so it is kept
    // here and not overwritten by the empty results that follow.
    if (auto c = layers::color_button(store, "qp_color", shown, /*allow_by=*/true, 150)) got = c;
  };
  // The button is labelled with the colour it shows, here index 3. The body never writes the pick
  // back to shown, so the same label opens the palette again further down.
  ASSERT_TRUE(b.press("Green", body));
  ASSERT_TRUE(b.find("Index color: 12"));
  EXPECT_TRUE(b.find("Index color: 3")->selected.value_or(false));
  ASSERT_TRUE(b.press("Index color: 12", body));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, color::Color::from_index(12));
  EXPECT_FALSE(b.find("Index color: 12"));  // the pick closed the popup

  for (const auto& [label, want] : {std::pair{"ByLayer", color::Color::by_layer()},
                                    std::pair{"ByBlock", color::Color::by_block()}}) {
    // Cleared so that the pick from the previous round cannot satisfy this one.
    got.reset();
    ASSERT_TRUE(b.press("Green", body));
    ASSERT_TRUE(b.press(label, body)) << label;
    ASSERT_TRUE(got) << label;
    EXPECT_EQ(*got, want) << label;
  }

  // A palette never opened before shows the True Color tab for a true
  // colour; applying gives the colour back.
  store = managers::TempStore{};
  got.reset();
  shown = color::Color::from_rgb({10, 20, 30});
  ASSERT_TRUE(b.press("10,20,30", body));
  ASSERT_TRUE(b.find("True Color"));
  EXPECT_TRUE(b.find("True Color")->selected.value_or(false));
  ASSERT_TRUE(b.press("Apply true color", body));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, color::Color::from_rgb({10, 20, 30}));
}

TEST(ColorButton, TheLastTabIsRememberedAndByChoicesNeedPermission) {
  Bare b;
  managers::TempStore store;
  const color::Color shown = color::Color::from_rgb({1, 2, 3});
  auto body = [&] { (void)layers::color_button(store, "lpm_color/A", shown, /*allow_by=*/false, 96); };
  ASSERT_TRUE(b.press("1,2,3", body));
  // The shown colour is a true colour, so the fresh store opens on the other tab and this press
  // really changes it.
  ASSERT_TRUE(b.press("Index Color", body));
  EXPECT_FALSE(b.find("ByLayer"));
  // Closed by a click outside, then opened again: still the index tab.
  ImGuiIO& io = ImGui::GetIO();
  // This point is inside the bare window but away from the popup, so the click closes the popup
  // without choosing a colour.
  io.MousePos = ImVec2(650, 650);
  b.frame(body);
  io.MouseDown[0] = true;
  b.frame(body);
  io.MouseDown[0] = false;
  b.frame(body);
  EXPECT_FALSE(b.find("Index Color"));
  ASSERT_TRUE(b.press("1,2,3", body));
  ASSERT_TRUE(b.find("Index Color"));
  // The remembered tab wins over the one that the shown true colour would select in an unused
  // store.
  EXPECT_TRUE(b.find("Index Color")->selected.value_or(false));
}

TEST(LayerPickers, RowMenuQueuesAndStartsRenaming) {
  Bare b;
  layers::RequestQueue queue;
  // Starts with another layer half renamed, to show that the menu replaces both the name and the
  // typed text.
  layers::Renaming renaming = std::pair<std::string, std::string>{"Other", "Oth"};
  auto body = [&] { layers::row_menu(queue, "Walls", renaming); };
  ASSERT_TRUE(b.press("Set Current", body));
  ASSERT_TRUE(b.press("Rename Layer", body));
  ASSERT_TRUE(b.press("Delete Layer", body));
  // Three presses leave two requests: renaming queues nothing and only fills the pair with the
  // layer's name and, as the text to edit, the same name.
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].first, "layer.current");
  EXPECT_EQ(queue[0].second, JsonValue(JsonObject{{"name", "Walls"}}));
  EXPECT_EQ(queue[1].first, "layer.delete");
  EXPECT_EQ(renaming, (std::pair<std::string, std::string>{"Walls", "Walls"}));
}

TEST(LayerPickers, LinetypeListHidesTheByNamesAndLoadQueuesTwoRequests) {
  Bare b;
  layers::RequestQueue queue;
  std::vector<doc::Linetype> types(5);
  // The odd spelling "byLAYER" checks that the two reserved names are recognised whatever their
  // case.
  const char* names[] = {"ByLayer", "ByBlock", "Continuous", "byLAYER", "CENTER"};
  for (std::size_t i = 0; i < types.size(); ++i) types[i].name = names[i];
  doc::Layer layer;
  layer.linetype = "center";
  const std::vector<std::string> library{"DASHED"};
  auto body = [&] {
    layers::linetype_picker(0xFFFFFFFF, 0xFFAAAAAA, 0xFF8080FF, types, layer, queue, "Walls", {});
    layers::linetype_load_menu(library, queue, "Walls");
  };
  b.frame(body);
  EXPECT_TRUE(b.find("Continuous"));
  EXPECT_TRUE(b.find("CENTER"));
  EXPECT_FALSE(b.find("byLAYER"));
  EXPECT_FALSE(b.find("ByLayer"));
  EXPECT_FALSE(b.find("Load..."));
  ASSERT_TRUE(b.press("CENTER", body));
  ASSERT_TRUE(b.press("DASHED", body));
  ASSERT_TRUE(b.press("Load all", body));
  // One request comes from CENTER, two from DASHED and one from "Load all". Nothing runs the queue
  // here, so the requests stay in the order of the presses.
  ASSERT_EQ(queue.size(), 4u);
  EXPECT_EQ(queue[0].second, JsonValue(JsonObject{{"linetype", "CENTER"}, {"name", "Walls"}}));
  // The load stands before the set, so the linetype is there by the time the layer is given it.
  EXPECT_EQ(queue[1].first, "linetype");
  EXPECT_EQ(queue[1].second, JsonValue(JsonObject{{"load", "DASHED"}}));
  EXPECT_EQ(queue[2].first, "layer.set");
  EXPECT_EQ(queue[2].second, JsonValue(JsonObject{{"linetype", "DASHED"}, {"name", "Walls"}}));
  // Loading everything sends a "*" and assigns nothing to the layer.
  EXPECT_EQ(queue[3].second, JsonValue(JsonObject{{"load", "*"}}));
}

TEST(LayerPickers, LineweightEntriesSendMillimetresOrDefault) {
  ASSERT_EQ(layers::lineweight_entries().size(), 25u);
  EXPECT_FALSE(layers::lineweight_entries()[0].mm100);
  // The drawn width is three times the millimetres: 0.35 * 3 = 1.05, and 2.11 * 3 = 6.33 for the
  // last entry.
  EXPECT_FLOAT_EQ(layers::lineweight_entries()[10].line, 1.05f);  // 0.35 mm
  EXPECT_FLOAT_EQ(layers::lineweight_entries()[24].line, 6.33f);  // 2.11 mm
  Bare b;
  layers::RequestQueue queue;
  doc::Layer layer;
  // The layer holds hundredths of a millimetre, so 25 is the entry "0.25 mm".
  layer.lineweight = doc::Lineweight::mm100(25);
  auto body = [&] { layers::lineweight_picker(layer, 0xFFFFFFFF, 0xFF8080FF, queue, "Walls"); };
  b.frame(body);
  EXPECT_TRUE(b.find("0.25 mm")->selected.value_or(false));
  // The fallback is true here, so an entry that reports no selected state fails the check instead
  // of passing as unselected.
  EXPECT_FALSE(b.find("Default")->selected.value_or(true));
  ASSERT_TRUE(b.press("0.00 mm", body));
  ASSERT_TRUE(b.press("Default", body));
  ASSERT_EQ(queue.size(), 2u);
  // The request carries millimetres as a number. Zero is a real weight and stays distinct from the
  // text "Default".
  EXPECT_EQ(queue[0].second, JsonValue(JsonObject{{"lineweight", 0.0}, {"name", "Walls"}}));
  EXPECT_EQ(queue[1].second, JsonValue(JsonObject{{"lineweight", "Default"}, {"name", "Walls"}}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Matches the role as well as the label, since the same text can appear on different kinds of
// control.
std::optional<control::Widget> widget_labelled(std::string_view label, std::string_view role) {
  for (const control::Widget& w : control::widgets()) {
    if (w.label == label && w.role == role) return w;
  }
  return std::nullopt;
}

// The palette is sized for the folded list: opening the list in the default
// workspace at 1280 by 800 scrolls it into view above the Properties panel.
TEST(LayersPalette, ShowLayerListOpensTheListInView) {
  HeadlessApp h;
  ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
  for (const char* name : {"Walls", "Doors", "Windows", "Text"}) {
    ASSERT_TRUE(h.app.run("layer.new", JsonObject{{"name", name}})) << name;
  }
  h.frames(3);
  const std::optional<control::Widget> show = widget_labelled("Show Layer List", "button");
  ASSERT_TRUE(show);
  // Clicks 40 points in from the left edge, at half height.
  h.click(show->x + 40, show->y + show->height / 2);
  h.frames(2);
  ASSERT_TRUE(h.app.ui_state.show_layer_list);
  const std::optional<control::Widget> properties = widget_labelled("Properties", "tab");
  ASSERT_TRUE(properties);
  for (const char* name : {"0", "Walls", "Doors"}) {
    const std::optional<control::Widget> row = widget_labelled(name, "selectable");
    ASSERT_TRUE(row) << name;
    EXPECT_TRUE(row->visible) << name;
    // Y grows downwards, so the row's bottom edge must not pass the top of the Properties tab.
    EXPECT_LE(row->y + row->height, properties->y) << name;
  }
}

// A flag icon of the list shows a refusal as its message alone, as the
// row's menu does: freezing the current layer.
TEST(LayersPalette, FlagIconShowsARefusalAsItsMessage) {
  HeadlessApp h;
  ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
  h.frames(3);
  const std::optional<control::Widget> show = widget_labelled("Show Layer List", "button");
  ASSERT_TRUE(show);
  h.click(show->x + 40, show->y + show->height / 2);
  h.frames(2);
  // A new drawing's current layer is "0", and the first matching button is taken, which is the one
  // on its row.
  const std::optional<control::Widget> freeze = widget_labelled("Freeze/Thaw", "button");
  ASSERT_TRUE(freeze);
  h.click(freeze->x + freeze->width / 2, freeze->y + freeze->height / 2);
  h.frames(2);
  // Checked first because back() on an empty history is undefined.
  ASSERT_FALSE(h.app.session.history.empty());
  // Compares the whole entry, so any prefix before the message would fail.
  EXPECT_EQ(h.app.session.history.back(), "cannot freeze the current layer");
  EXPECT_FALSE(h.app.session.drawing()->layer("0")->frozen);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
