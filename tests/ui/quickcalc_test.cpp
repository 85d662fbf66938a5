// The quick calculator through the application's headless frame, against a
// stand-in `cal` request and pick command with the replies the engine gives:
// evaluation and history, points kept as points, units, variables with their
// limit, pasting to the command line and values picked in the drawing.
#include "ui/palettes/quickcalc/state.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/number.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

using palettes::quickcalc::State;

// Every `cal` request the stand-in received.
std::vector<JsonValue>& cal_calls() {
  static std::vector<JsonValue> calls;
  return calls;
}

JsonValue unit(std::string_view id, std::string_view symbol) { return JsonObject{{"id", id}, {"symbol", symbol}}; }

engine::EngineError cal_error(std::string_view message) { return commands::bad("cal", message); }

// A small calculator: numbers, [x,y] points, variables by name and a few
// fixed expressions, with the reply members the engine's `cal` has.
std::expected<JsonValue, engine::EngineError> fake_cal(engine::Session&, const JsonValue& params) {
  cal_calls().push_back(params);
  if (params.find("units")) {
    return JsonObject{{"units", JsonObject{{"length", JsonArray{unit("um", "\xC2\xB5m"), unit("mm", "mm"), unit("in", "in")}},
                                           {"area", JsonArray{unit("m2", "m\xC2\xB2"), unit("ft2", "ft\xC2\xB2"), 7}},
                                           {"volume", JsonArray{unit("l", "l"), unit("galus", "gal (US)")}},
                                           {"angle", "none"}}}};
  }
  if (const JsonValue* c = params.find("convert")) {
    const auto v = parse_real(c->find("value")->as_string().value_or(""));
    if (!v) return std::unexpected(cal_error("`convert.value` must be a number or an expression"));
    return JsonObject{{"value", *v * 2}, {"message", "converted"}};
  }
  const std::string expr(params.find("expr") ? params.find("expr")->as_string().value_or("") : "");
  if (expr.empty()) return std::unexpected(cal_error("`expr` is required"));
  if (expr == "(3+4)*2^2") return JsonObject{{"value", 28}, {"message", "28"}};
  if (expr == "silent") return JsonObject{{"value", 1}};
  if (expr == "nothing") return JsonObject{{"message", "?"}};
  if (expr.front() == '[') {
    const auto comma = expr.find(',');
    const auto x = parse_real(expr.substr(1, comma - 1));
    const auto y = parse_real(expr.substr(comma + 1, expr.size() - comma - 2));
    if (!x || !y) return std::unexpected(cal_error("bad point"));
    return JsonObject{{"point", JsonArray{*x, *y}}, {"message", fmt_real(*x) + "," + fmt_real(*y)}};
  }
  if (const auto v = parse_real(expr)) return JsonObject{{"value", *v}, {"message", fmt_real(*v)}};
  if (const JsonValue* vars = params.find("vars"); vars && vars->find(expr)) {
    const JsonValue& v = *vars->find(expr);
    if (v.if_array()) return JsonObject{{"point", v}, {"message", "p"}};
    return JsonObject{{"value", v}, {"message", fmt_real(v.as_f64().value_or(0))}};
  }
  return std::unexpected(cal_error("unknown name `" + expr + "`"));
}

// The pick command: a keyword, then one point (Point) or two (Distance).
class FakePick final : public engine::Interactive {
 public:
  std::string name() const override { return "QUICKCALC.PICK"; }
  engine::Prompt prompt(const engine::Session&) const override {
    engine::Accept a;
    if (mode_.empty()) {
      a.enter = true;
      return engine::Prompt::ask("Get from the drawing", a).kw({"Point", "Distance", "Angle", "Intersection"});
    }
    a.point = true;
    return engine::Prompt::ask("Specify point", a);
  }
  std::expected<engine::Step, engine::EngineError> input(engine::Session& s, engine::Input in) override {
    if (const auto* k = in.as<engine::Input::Keyword>()) {
      mode_ = k->word;
      return engine::Step::Continue;
    }
    const auto* p = in.as<engine::Input::Point>();
    if (!p) return engine::Step::Continue;
    points_.push_back(p->p);
    if (mode_ == "Point") {
      s.echo("QuickCalc: " + fmt_real(p->p.x) + "," + fmt_real(p->p.y));
      return engine::Step::Done;
    }
    if (points_.size() < 2) return engine::Step::Continue;
    s.echo("QuickCalc: " + fmt_real(std::hypot(points_[1].x - points_[0].x, points_[1].y - points_[0].y)));
    return engine::Step::Done;
  }

 private:
  std::string mode_;
  std::vector<geom::Vec2> points_;
};
std::expected<std::unique_ptr<engine::Interactive>, engine::EngineError> make_pick(const engine::Session&) {
  return std::make_unique<FakePick>();
}

const std::vector<engine::CommandSpec>& calc_rows() {
  static const std::vector<engine::CommandSpec> rows = [] {
    std::vector<engine::CommandSpec> out(2);
    out[0].id = "cal";
    out[0].label = "Cal";
    out[0].run = fake_cal;
    out[1].id = "quickcalc.pick";
    out[1].label = "QuickCalc pick";
    out[1].factory = make_pick;
    return out;
  }();
  return rows;
}

struct Calc {
  HeadlessApp h{engine::Session(commands::Registry{calc_rows(), nullptr})};

  Calc() {
    cal_calls().clear();
    // Tall enough that the floating panel shows its sections without scrolling.
    ImGui::GetIO().DisplaySize = ImVec2(1200, 1000);
    // The palettes beside the floating panel would share its column.
    h.app.ui_state.show_palettes = false;
    h.frames(1);
  }
  void open() {
    ASSERT_TRUE(h.app.run("ui.panel.quickcalc", nullptr));
    h.frames(3);
  }
  State state() { return h.app.temp_store.get<State>(palettes::quickcalc::kMemoryKey).value_or(State{}); }
  void set(State s) {
    h.app.temp_store.set(palettes::quickcalc::kMemoryKey, std::move(s));
    h.frames(2);
  }
  // Widgets inside the floating panel, in drawing order.
  std::vector<control::Widget> in_panel(std::string_view role) {
    std::vector<control::Widget> out;
    for (const control::Widget& w : control::widgets()) {
      if (w.role == role && w.x >= 1200 - 316 && w.visible) out.push_back(w);
    }
    return out;
  }
  std::optional<control::Widget> find(std::string_view label, std::string_view role = "button") {
    for (const control::Widget& w : in_panel(role)) {
      if (w.label == label) return w;
    }
    return std::nullopt;
  }
  void click(const control::Widget& w) {
    const float x = std::round(w.x + w.width / 2), y = std::round(w.y + w.height / 2);
    h.click(x, y);
  }
  bool press(std::string_view label) {
    const auto w = find(label);
    if (!w) return false;
    click(*w);
    return true;
  }
  void key(Key k, Modifiers m = {}) {
    h.layer.push(InputEvent::key_event(k, true, m));
    h.frames(1);
    h.layer.push(InputEvent::key_event(k, false, {}));
    h.frames(2);
  }
  // Clicks into the n-th field of the panel and replaces its text.
  void type_into(std::size_t n, const std::string& text, bool enter) {
    const auto fields = in_panel("field");
    ASSERT_GT(fields.size(), n);
    click(fields[n]);
    key(Key::A, Modifiers{.ctrl = true});
    h.layer.push(InputEvent::text_event(text));
    h.frames(1);
    if (enter) {
      key(Key::Enter);
    } else {
      key(Key::Tab);
    }
  }
};

TEST(QuickCalc, OpensFloatingBesideTheWindowTheFirstTime) {
  Calc c;
  c.open();
  ASSERT_TRUE(c.h.app.ui_state.docking.layout.contains(Panel::QuickCalc));
  const auto& floating = c.h.app.ui_state.docking.layout.floating;
  ASSERT_EQ(floating.size(), 1u);
  EXPECT_TRUE(c.find("=")) << "the panel body is drawn";
  // Closed and opened again: it comes back where it was, without a new place.
  ASSERT_TRUE(c.h.app.run("ui.dock", JsonObject{{"operation", "close"}, {"panel", "quickCalc"}}));
  c.h.frames(2);
  EXPECT_FALSE(c.h.app.ui_state.docking.layout.contains(Panel::QuickCalc));
  c.open();
  EXPECT_TRUE(c.h.app.ui_state.docking.layout.contains(Panel::QuickCalc));
  EXPECT_EQ(c.h.app.ui_state.docking.layout.floating.size(), 1u);
}

TEST(QuickCalc, EnterEvaluatesAndKeepsTheHistory) {
  Calc c;
  c.open();
  c.type_into(0, "(3+4)*2^2", /*enter=*/true);
  State s = c.state();
  ASSERT_EQ(s.history.size(), 1u);
  EXPECT_EQ(s.history[0], (std::pair<std::string, std::string>{"(3+4)*2^2", "28"}));
  EXPECT_EQ(s.ans, JsonValue(28));
  EXPECT_EQ(s.input, "28");
  EXPECT_FALSE(s.error);
  // The field keeps the focus for the next expression.
  EXPECT_TRUE(control::focused_id());
  // An unknown name is the engine's error; the line and history stay.
  c.type_into(0, "wat", /*enter=*/true);
  s = c.state();
  EXPECT_EQ(s.history.size(), 1u);
  EXPECT_EQ(s.input, "wat");
  ASSERT_TRUE(s.error);
  EXPECT_EQ(*s.error, "invalid parameters for `cal`: unknown name `wat`");
  EXPECT_TRUE(c.find(*s.error, "label"));
  // Clear empties the line and the error only.
  ASSERT_TRUE(c.press("Clear"));
  s = c.state();
  EXPECT_EQ(s.input, "");
  EXPECT_FALSE(s.error);
  EXPECT_EQ(s.history.size(), 1u);
}

TEST(QuickCalc, APointResultStaysOnePoint) {
  Calc c;
  State s;
  s.input = " [3,4] ";
  s.evaluate(c.h.app);
  // Kept and shown as a point, so evaluating or pasting it again reads one point.
  EXPECT_EQ(s.input, "[3,4]");
  EXPECT_EQ(s.history.back().second, "[3,4]");
  EXPECT_EQ(s.ans, JsonValue(JsonArray{3.0, 4.0}));
  s.evaluate(c.h.app);
  EXPECT_EQ(s.ans, JsonValue(JsonArray{3.0, 4.0}));
  EXPECT_EQ(s.history.size(), 2u);
  EXPECT_EQ(palettes::quickcalc::paste_text(s.input), "3,4");
  // A variable holding the point.
  s.new_name = "P";
  s.new_expr = "[1.5,2]";
  s.add_var(c.h.app);
  ASSERT_EQ(s.vars.size(), 1u);
  EXPECT_EQ(palettes::quickcalc::var_text(s.vars[0].second), "[1.5,2]");
}

TEST(QuickCalc, EvaluationEdges) {
  Calc c;
  State s;
  s.input = "   ";
  s.error = "kept";
  s.evaluate(c.h.app);
  EXPECT_TRUE(cal_calls().empty());
  EXPECT_EQ(s.error, "kept");
  // A reply without a message leaves an empty line and an empty result.
  s.input = "silent";
  s.evaluate(c.h.app);
  EXPECT_EQ(s.input, "");
  EXPECT_EQ(s.history.back().second, "");
  EXPECT_EQ(s.ans, JsonValue(1));
  // A reply without a value clears the answer.
  s.input = "nothing";
  s.evaluate(c.h.app);
  EXPECT_FALSE(s.ans);
  // The 101st evaluation drops the oldest entry.
  s.history.clear();
  for (int i = 0; i < 101; ++i) {
    s.input = std::to_string(i);
    s.evaluate(c.h.app);
  }
  ASSERT_EQ(s.history.size(), 100u);
  EXPECT_EQ(s.history.front().first, "1");
  EXPECT_EQ(s.history.back().first, "100");
}

TEST(QuickCalc, VariablesObjectCarriesTheAnswer) {
  State s;
  s.vars = {{"x", JsonValue(1)}};
  EXPECT_EQ(s.vars_json(), JsonValue(JsonObject{{"x", 1}}));
  s.ans = JsonValue(28);
  EXPECT_EQ(s.vars_json(), JsonValue(JsonObject{{"ans", 28}, {"x", 1}}));
  s.vars.emplace_back("ans", JsonValue(5));
  EXPECT_EQ(s.vars_json(), JsonValue(JsonObject{{"ans", 5}, {"x", 1}}));
}

TEST(QuickCalc, VariableNamesAndTheListLimit) {
  Calc c;
  const std::string message = "A variable name starts with a letter and has only letters, digits and _";
  for (const char* bad : {"2x", "a-b", "pi", "PI", "e", "ans", "", "  "}) {
    State s;
    s.new_name = bad;
    s.new_expr = "1";
    s.add_var(c.h.app);
    EXPECT_EQ(s.error, message) << bad;
    EXPECT_TRUE(s.vars.empty());
    EXPECT_EQ(s.new_name, bad);
  }
  EXPECT_TRUE(cal_calls().empty()) << "a bad name sends nothing";

  State s;
  s.new_name = " Width ";
  s.new_expr = "2";
  s.add_var(c.h.app);
  ASSERT_EQ(s.vars.size(), 1u);
  EXPECT_EQ(s.vars[0], (std::pair<std::string, JsonValue>{"width", JsonValue(2.0)}));
  EXPECT_EQ(s.new_name, "");
  EXPECT_EQ(s.new_expr, "");
  // Redefined: the new value moves to the end.
  s.new_name = "h";
  s.new_expr = "3";
  s.add_var(c.h.app);
  s.new_name = "width";
  s.new_expr = "5";
  s.add_var(c.h.app);
  ASSERT_EQ(s.vars.size(), 2u);
  EXPECT_EQ(s.vars[1], (std::pair<std::string, JsonValue>{"width", JsonValue(5.0)}));
  // An engine error keeps the fields.
  s.new_name = "q";
  s.new_expr = "";
  s.add_var(c.h.app);
  EXPECT_EQ(s.error, "invalid parameters for `cal`: `expr` is required");
  EXPECT_EQ(s.new_name, "q");

  // Fifty variables: a new name is refused with a word and its fields stay;
  // an existing one may still be redefined.
  s.vars.clear();
  for (int i = 0; i < 50; ++i) s.vars.emplace_back("v" + std::to_string(i), JsonValue(i));
  const std::size_t sent = cal_calls().size();
  s.new_name = "extra";
  s.new_expr = "1";
  s.add_var(c.h.app);
  EXPECT_EQ(s.vars.size(), 50u);
  EXPECT_EQ(s.error, "The variable list is full (at most 50)");
  EXPECT_EQ(s.new_name, "extra");
  EXPECT_EQ(s.new_expr, "1");
  EXPECT_EQ(cal_calls().size(), sent);
  s.new_name = "v3";
  s.new_expr = "9";
  s.add_var(c.h.app);
  EXPECT_EQ(s.vars.size(), 50u);
  EXPECT_EQ(s.vars.back(), (std::pair<std::string, JsonValue>{"v3", JsonValue(9.0)}));
  EXPECT_FALSE(s.error);
}

TEST(QuickCalc, PanelAddsUsesAndRemovesVariables) {
  Calc c;
  c.open();
  // Fields: the expression line, the value to convert, the name, the expression.
  c.type_into(2, "a", false);
  c.type_into(3, "1", false);
  ASSERT_TRUE(c.press("Add"));
  c.type_into(2, "b", false);
  c.type_into(3, "2", false);
  ASSERT_TRUE(c.press("Add"));
  c.type_into(2, "cc", false);
  c.type_into(3, "3", false);
  ASSERT_TRUE(c.press("Add"));
  ASSERT_EQ(c.state().vars.size(), 3u);
  // Clicking a name appends it to the line.
  c.type_into(0, "2*", false);
  ASSERT_TRUE(c.press("cc"));
  EXPECT_EQ(c.state().input, "2*cc");
  // "×" on the second removes only it.
  const auto crosses = c.in_panel("button");
  std::vector<control::Widget> x;
  for (const auto& w : crosses) {
    if (w.label == "\xC3\x97") x.push_back(w);
  }
  ASSERT_EQ(x.size(), 3u);
  c.click(x[1]);
  const State s = c.state();
  ASSERT_EQ(s.vars.size(), 2u);
  EXPECT_EQ(s.vars[0].first, "a");
  EXPECT_EQ(s.vars[1].first, "cc");
}

TEST(QuickCalc, HistoryRowsAndClearHistory) {
  Calc c;
  State s;
  for (int i = 0; i < 30; ++i) s.history.emplace_back("e" + std::to_string(i), std::to_string(i));
  s.history.emplace_back("p", "3,4");
  s.input = "2*";
  c.open();
  c.set(s);
  EXPECT_FALSE(c.find("e10"));
  EXPECT_TRUE(c.find("e11"));
  EXPECT_TRUE(c.find("e29"));
  ASSERT_TRUE(c.press("3,4"));
  EXPECT_EQ(c.state().input, "[3,4]");
  ASSERT_TRUE(c.press("e29"));
  EXPECT_EQ(c.state().input, "e29");
  ASSERT_TRUE(c.press("29"));
  EXPECT_EQ(c.state().input, "29");
  ASSERT_TRUE(c.press("Clear History"));
  EXPECT_TRUE(c.state().history.empty());
  EXPECT_FALSE(c.find("Clear History"));
}

TEST(QuickCalc, UnitsAreFetchedOnceAndConverted) {
  Calc c;
  c.open();
  // Fetched on first show; malformed entries and lists give nothing.
  State s = c.state();
  ASSERT_TRUE(s.unit_lists);
  const auto& lists = *s.unit_lists;
  ASSERT_EQ(lists.size(), 4u);
  EXPECT_EQ(lists[0].second.size(), 3u);
  EXPECT_EQ(lists[1].second.size(), 2u);
  EXPECT_TRUE(lists[3].second.empty());
  // The default pair: mm to in.
  EXPECT_EQ(s.from_unit, 1u);
  EXPECT_EQ(s.to_unit, 2u);
  // An empty value converts 1.
  ASSERT_TRUE(c.press("Convert"));
  const JsonValue& sent = cal_calls().back();
  ASSERT_TRUE(sent.find("convert"));
  EXPECT_EQ(*sent.find("convert"),
            JsonValue(JsonObject{{"from", "mm"}, {"to", "in"}, {"type", "length"}, {"value", "1"}}));
  EXPECT_EQ(c.state().conv_result, "2");
  // A result appends to the line unchanged.
  c.type_into(0, "2*", false);
  ASSERT_TRUE(c.press("2"));
  EXPECT_EQ(c.state().input, "2*2");
  // Another category: its default pair, the result emptied.
  s = c.state();
  s.kind = 1;
  s.default_pair();
  EXPECT_EQ(s.from_unit, 0u);
  EXPECT_EQ(s.to_unit, 1u);
  s.kind = 3;
  s.default_pair();
  EXPECT_EQ(s.from_unit, 0u);
  s.kind = 0;
  s.default_pair();
  c.set(s);
  std::size_t units_asked = 0;
  for (const JsonValue& call : cal_calls()) units_asked += call.find("units") ? 1 : 0;
  EXPECT_EQ(units_asked, 1u);
  // A value the engine refuses shows its error and keeps the old result.
  c.type_into(1, "abc", false);
  ASSERT_TRUE(c.press("Convert"));
  EXPECT_EQ(c.state().conv_result, "2");
  EXPECT_TRUE(c.state().error);
}

TEST(QuickCalc, PastesToTheCommandLineAndTakesPickedValues) {
  Calc c;
  c.open();
  const auto paste = c.find("Paste to Command Line");
  ASSERT_TRUE(paste);
  EXPECT_FALSE(paste->enabled);

  // A picked point goes after an operator ...
  c.type_into(0, "2*", false);
  ASSERT_TRUE(c.press("Point"));
  State s = c.state();
  ASSERT_TRUE(s.pick_mark);
  EXPECT_FALSE(c.find("Distance")->enabled);
  ASSERT_TRUE(c.h.app.session.running);
  ASSERT_TRUE(c.h.app.session.input(engine::Input::point({12.5, 3})));
  c.h.frames(2);
  s = c.state();
  EXPECT_FALSE(s.pick_mark);
  EXPECT_EQ(s.input, "2*[12.5,3]");
  EXPECT_TRUE(c.find("Distance")->enabled);

  // ... a distance replaces a finished line.
  c.type_into(0, "10", false);
  ASSERT_TRUE(c.press("Distance"));
  ASSERT_TRUE(c.h.app.session.input(engine::Input::point({0, 0})));
  ASSERT_TRUE(c.h.app.session.input(engine::Input::point({3, 4})));
  c.h.frames(2);
  EXPECT_EQ(c.state().input, "5");

  // A cancelled pick leaves the line alone.
  ASSERT_TRUE(c.press("Point"));
  c.h.app.session.cancel();
  c.h.frames(2);
  EXPECT_FALSE(c.state().pick_mark);
  EXPECT_EQ(c.state().input, "5");

  // Paste: a point answers a point prompt as two numbers.
  c.type_into(0, "[7,8]", false);
  (void)c.h.app.cmdline("quickcalc.pick");
  (void)c.h.app.cmdline("Point");
  c.h.frames(2);
  ASSERT_TRUE(c.press("Paste to Command Line"));
  EXPECT_EQ(c.h.app.session.history.back(), "QuickCalc: 7,8");
}

TEST(QuickCalc, ImportLooksOnlyAtNewLines) {
  std::vector<std::string> history(1000, "QuickCalc: 1");
  State s;
  s.pick_mark = 1000;
  history.push_back("QuickCalc: 3,4");
  history.push_back("Command: X");
  // Waiting while a command runs.
  palettes::quickcalc::import_pick(s, history, /*command_active=*/true);
  EXPECT_TRUE(s.pick_mark);
  palettes::quickcalc::import_pick(s, history, /*command_active=*/false);
  EXPECT_EQ(s.input, "[3,4]");
  // Old lines dropped meanwhile: only the newest 20 are read.
  std::vector<std::string> dropped(30, "x");
  dropped[5] = "QuickCalc: 9";
  s = State{};
  s.pick_mark = 1000;
  palettes::quickcalc::import_pick(s, dropped, false);
  EXPECT_EQ(s.input, "");
  EXPECT_FALSE(s.pick_mark);
  dropped[15] = "QuickCalc: 7";
  s.pick_mark = 1000;
  palettes::quickcalc::import_pick(s, dropped, false);
  EXPECT_EQ(s.input, "7");
  // A finished value on the line is replaced.
  s.input = "2";
  s.pick_mark = 0;
  palettes::quickcalc::import_pick(s, std::vector<std::string>{"QuickCalc: 3,4"}, false);
  EXPECT_EQ(s.input, "[3,4]");
}

TEST(QuickCalc, WithTheEngineAPointStaysAPoint) {
  HeadlessApp h;
  State s;
  s.input = "(3+4)*2^2";
  s.evaluate(h.app);
  EXPECT_EQ(s.input, "28");
  EXPECT_EQ(s.ans, JsonValue(28.0));
  s.input = "[3,4]";
  s.evaluate(h.app);
  EXPECT_EQ(s.input, "[3,4]");
  s.evaluate(h.app);
  EXPECT_EQ(s.input, "[3,4]");
  EXPECT_EQ(s.history.back().second, "[3,4]");
  const auto lists = s.units(h.app);
  ASSERT_EQ(lists.size(), 4u);
  ASSERT_FALSE(lists[0].second.empty());
  EXPECT_EQ(lists[0].second[s.from_unit].first, "mm");
  EXPECT_EQ(lists[0].second[s.to_unit].first, "in");
  s.conv_value = "25.4";
  s.convert(h.app);
  EXPECT_EQ(s.conv_result, "1");
}

TEST(QuickCalc, NumberTexts) {
  using palettes::quickcalc::var_text;
  EXPECT_EQ(var_text(JsonValue(2)), "2");
  EXPECT_EQ(var_text(JsonValue(0.5)), "0.5");
  EXPECT_EQ(var_text(JsonValue(1e-7)), "0.0000001");
  EXPECT_EQ(var_text(JsonValue(1e21)), "1000000000000000000000");
  EXPECT_EQ(var_text(JsonValue(-0.0)), "-0");
  EXPECT_EQ(var_text(JsonValue(JsonArray{1.5, 2})), "[1.5,2]");
  EXPECT_EQ(var_text(JsonValue(JsonArray{1, "x"})), "[1,]");
  EXPECT_EQ(var_text(JsonValue("t")), "");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// In the default 1280 by 800 window the first floating place is modest: a
// fifth of the canvas or so, inside it, below the view cube and above the
// command line.
TEST(QuickCalc, FirstFloatingPlaceIsModest) {
  HeadlessApp h;
  ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
  h.frames(2);
  ASSERT_TRUE(h.app.run("ui.panel.quickcalc", nullptr));
  h.frames(2);
  const auto& floating = h.app.ui_state.docking.layout.floating;
  ASSERT_EQ(floating.size(), 1u);
  const auto& [x, y, w, height] = floating.front().rect;  // x, y, width, height
  const canvas::ScreenRect canvas = *h.app.canvas.canvas_rect;
  EXPECT_LE(w * height, 0.25f * canvas.width() * canvas.height());
  EXPECT_GE(w, 240);
  EXPECT_GE(height, 200);
  EXPECT_GE(x, canvas.min.x);
  EXPECT_LE(x + w, canvas.max.x);
  EXPECT_GE(y, canvas.min.y + 180) << "below the view cube";
  EXPECT_LE(y + height, canvas.max.y - 90) << "above the command line";
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
