// Widget observation: what a frame records, the "ui.elements" filters and
// the "ui.inspect" object.
#include "ui/control/widgets.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "headless_app.hpp"
#include "ui/control/control.hpp"

namespace kavrel::ui::control {
namespace {
namespace KAVREL_UNITY_ID {

JsonValue call(HeadlessApp& h, std::string_view method, JsonValue params = JsonObject{}) {
  auto r = handle(h.app, h.shell, method, params);
  return std::get<JsonValue>(r);
}

std::vector<std::string> labels(const JsonValue& reply) {
  std::vector<std::string> out;
  for (const JsonValue& w : *reply.find("result")->if_array()) out.emplace_back(*w.find("label")->as_string());
  return out;
}

Widget widget(std::string label, std::uint64_t id) {
  Widget w;
  w.label = std::move(label);
  w.id = id;
  w.role = "button";
  return w;
}

TEST(Widgets, ListKeepsOneEntryPerIdUpToTheCap) {
  WidgetList list;
  list.record(widget("a", 1));
  list.record(widget("b", 2));
  list.record(widget("a2", 1));  // same id: replaced in place
  ASSERT_EQ(list.widgets().size(), 2u);
  EXPECT_EQ(list.widgets()[0].label, "a2");
  for (std::uint64_t id = 3; id < 3000; ++id) list.record(widget("x", id));
  EXPECT_EQ(list.widgets().size(), kMaxWidgets);
  EXPECT_EQ(list.widgets().back().id, kMaxWidgets);
}

TEST(Widgets, RecordedFromTheFrame) {
  HeadlessApp h;
  // Without the window's bars only the dialog's controls are recorded.
  h.app.own_title_bar = false;
  h.app.ui_state.show_toolbar = h.app.ui_state.show_status_bar = h.app.ui_state.show_file_tabs = false;
  h.app.ui_state.in_window_menu = false;
  h.app.ui_state.show_toolsets = h.app.ui_state.show_palettes = false;  // no dock tabs or handles
  EXPECT_EQ(call(h, "ui.elements"), ok(JsonArray{}));  // before any frame
  h.frames(2);
  h.type_line("open");  // the in-window dialog with its two buttons
  h.frames(3);
  EXPECT_EQ(labels(call(h, "ui.elements", JsonObject{{"role", "button"}})), (std::vector<std::string>{"Open", "Cancel"}));
  EXPECT_EQ(labels(call(h, "ui.elements", JsonObject{{"label", "Cancel"}})), std::vector<std::string>{"Cancel"});
  EXPECT_EQ(labels(call(h, "ui.elements", JsonObject{{"label", 5}})).size(), 2u);  // not a text: no filter
  EXPECT_TRUE(labels(call(h, "ui.elements", JsonObject{{"focused", true}})).empty());  // the path field has it
  EXPECT_EQ(labels(call(h, "ui.elements", JsonObject{{"focused", false}, {"role", "button"}})).size(), 2u);
  EXPECT_TRUE(labels(call(h, "ui.elements", JsonObject{{"role", "tab"}})).empty());

  const JsonValue one = (*call(h, "ui.elements", JsonObject{{"label", "Open"}}).find("result")->if_array())[0];
  EXPECT_EQ(one.find("id")->as_string()->size(), 16u);
  EXPECT_EQ(*one.find("enabled"), JsonValue(true));
  EXPECT_EQ(*one.find("visible"), JsonValue(true));
  EXPECT_EQ(*one.find("selected"), JsonValue(nullptr));
  EXPECT_EQ(one.find("rect")->if_array()->size(), 4u);
  EXPECT_GT(*(*one.find("rect")->if_array())[2].as_f64(), 0.0);

  const JsonValue inspected = *call(h, "ui.inspect").find("result");
  EXPECT_EQ(*inspected.find("focus")->find("keyboardInput"), JsonValue(true));
  EXPECT_EQ(*inspected.find("window"), JsonValue(JsonArray{1000.0, 700.0}));
  EXPECT_EQ(*inspected.find("session"), h.app.session.summary());
  EXPECT_EQ(*inspected.find("ui"), ui_state_json(h.app.ui_state));
}

TEST(Widgets, LongLabelsAndEmptyRectangles) {
  HeadlessApp h;
  h.frames(1);
  ImGui::NewFrame();
  attach_widget_list(nullptr);
  WidgetList list;
  attach_widget_list(&list);
  ImGui::Begin("w");
  ImGui::Button(std::string(600, 'x').c_str());
  record_widget(std::string(300, 'x') + std::string(300, '\xc3') , "button");  // cut by characters
  ImGui::Dummy(ImVec2(0, 0));
  record_widget("empty", "button");
  ImGui::End();
  ImGui::Render();
  ASSERT_EQ(list.widgets().size(), 1u);
  EXPECT_EQ(list.widgets()[0].label.size(), 300u + 212u);
  attach_widget_list(nullptr);
}

TEST(Widgets, InspectWithoutADrawing) {
  HeadlessApp h;
  h.app.session.documents.clear();
  h.frames(1);
  const JsonValue r = *call(h, "ui.inspect").find("result");
  EXPECT_EQ(*r.find("view"), JsonValue(nullptr));
  EXPECT_EQ(*r.find("session")->find("documents"), JsonValue(JsonArray{}));
  EXPECT_EQ(*r.find("theme"), JsonValue("dark"));
  EXPECT_TRUE(r.find("perf")->find("frameMs")->is_number());
}

// The perf block reports what the canvas measured: its list's build and
// size, its painting, and the renderer (none installed headless).
TEST(Widgets, InspectReportsTheCanvasTimings) {
  HeadlessApp h;
  h.frames(1);
  const JsonValue before = *call(h, "ui.inspect").find("result")->find("perf");
  ASSERT_TRUE(h.app.run("line", *parse_json(R"({"points": [[0, 0], [10, 0]]})")));
  h.frames(2);
  const JsonValue perf = *call(h, "ui.inspect").find("result")->find("perf");
  ASSERT_TRUE(h.app.canvas.list.has_value());
  EXPECT_EQ(*perf.find("prims"), JsonValue(static_cast<double>(h.app.canvas.list->prims.size()))) << to_json(perf);
  EXPECT_GT(*perf.find("prims")->as_f64(), 0.0);
  EXPECT_GT(*perf.find("buildMs")->as_f64(), 0.0);
  EXPECT_GT(*perf.find("drawMs")->as_f64(), 0.0);
  EXPECT_EQ(*perf.find("meshMs"), JsonValue(0.0));  // no GPU mesh without the renderer
  EXPECT_EQ(*perf.find("renderer"), JsonValue("cpu"));
  EXPECT_TRUE(before.find("frameMs")->is_number());
}

TEST(Widgets, PointerWithoutACanvasUsesDrawingCoordinates) {
  HeadlessApp h;
  EXPECT_EQ(to_json(call(h, "ui.pointer", JsonObject{{"x", 3}, {"y", 4.5}, {"space", "screen"}, {"action", "move"}})),
            R"({"ok":true,"result":{"world":[3.0,4.5]}})");
  EXPECT_EQ(h.app.session.cursor.x, 3);
  EXPECT_EQ(*call(h, "ui.pointer", JsonObject{{"x", 3}}).find("error"), JsonValue("missing x/y"));
  const JsonValue click = call(h, "ui.pointer", JsonObject{{"x", 1}, {"y", 2}});
  EXPECT_EQ(*click.find("ok"), JsonValue(true));
  EXPECT_EQ(*click.find("result")->find("state")->find("prompt"), JsonValue("Command:"));
}

// A drawing without a stored view (a template whose limits are reversed
// stores none) reports the view it is shown with, not null.
TEST(Widgets, InspectReportsTheDefaultViewWhenNoneIsStored) {
  HeadlessApp h;
  engine::DocState& doc = h.app.session.documents[0];
  doc.views.clear();
  h.frames(1);
  const JsonValue r = *call(h, "ui.inspect").find("result");
  const engine::View v = doc.view();
  ASSERT_TRUE(r.find("view")->is_object()) << to_json(r);
  EXPECT_EQ(*r.find("view")->find("height"), JsonValue(v.height));
  EXPECT_EQ(*r.find("view")->find("center"), JsonValue(JsonArray{v.center.x, v.center.y}));
}

// With no command running, two clicks around an object select it by an
// implied window; window coordinates go through the canvas's view.
TEST(Widgets, PointerClicksSelectByAnImpliedWindow) {
  for (const char* space : {"world", "window"}) {
    SCOPED_TRACE(space);
    HeadlessApp h;
    ASSERT_TRUE(h.app.run("line", *parse_json(R"({"points": [[0, 0], [10, 0]]})")));
    ASSERT_TRUE(h.app.session.selection().empty());
    // 10 points per unit, drawing (5, 0) at the centre of a 200 x 100 canvas.
    h.app.canvas.view = canvas::ScreenView{{{0, 0}, {200, 100}}, {5, 0}, 10};
    const bool window = std::string_view(space) == "window";
    const auto click = [&](double wx, double wy, double sx, double sy) {
      const JsonValue r = call(h, "ui.pointer", window ? JsonObject{{"x", sx}, {"y", sy}, {"space", "window"}}
                                                       : JsonObject{{"x", wx}, {"y", wy}});
      ASSERT_EQ(*r.find("ok"), JsonValue(true)) << to_json(r);
      EXPECT_EQ(*r.find("result")->find("world"), JsonValue(JsonArray{wx, wy}));
    };
    click(-1, -1, 40, 60);
    EXPECT_TRUE(h.app.session.implied_window.has_value());
    click(11, 1, 160, 40);
    EXPECT_EQ(h.app.session.selection().size(), 1u);
    EXPECT_FALSE(h.app.session.implied_window.has_value());
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::control
