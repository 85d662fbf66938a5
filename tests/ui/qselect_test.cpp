// The Quick Select dialog through the application's headless frame, against
// stand-in `qselect.info` and `qselect` requests: the filter it sends for
// new, appended and excluding selections, its lists from the info reply, and
// the info asked again only when the document, its revision or the filter's
// scope or type changes.
#include "ui/quick/qselect.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Two function-local static logs keep the params of each fake request, so tests can count the
// requests and compare them with what the dialog should send. The Qs fixture builds a headless app
// on a registry of the two fakes, opens the dialog, finds widgets by label and role, and clicks
// their centres. Because the logs outlive a single test, its constructor clears both before
// drawing a frame. Tests that need no window call the quick:: helpers directly, and the last one
// runs the dialog on a registry without rows.
std::vector<JsonValue>& info_calls() {
  static std::vector<JsonValue> calls;
  return calls;
}
std::vector<JsonValue>& select_calls() {
  static std::vector<JsonValue> calls;
  return calls;
}

// `length` is offered only for the type "Line", so a test can tell that picking a type refreshed
// the property list. The types also hold a negative count, a bare string and an object without a
// type, so the dialog is drawn with ill-formed entries too.
std::expected<JsonValue, engine::EngineError> fake_info(engine::Session&, const JsonValue& params) {
  info_calls().push_back(params);
  JsonArray props{"color", "layer", "linetype", "plotStyle"};
  // Presence alone says nothing: with no type chosen the key is sent with null, which does not
  // equal "Line".
  if (params.find("type") && *params.find("type") == JsonValue("Line")) props.push_back("length");
  return JsonObject{{"properties", std::move(props)},
                    {"types", JsonArray{JsonObject{{"type", "Line"}, {"count", 2}},
                                        JsonObject{{"type", "Circle"}, {"count", -1}}, "junk",
                                        JsonObject{{"count", 3}}}}};
}

std::expected<JsonValue, engine::EngineError> fake_select(engine::Session&, const JsonValue& params) {
  select_calls().push_back(params);
  return JsonObject{{"message", "2 objects selected"}};
}

// Built once in a static, so the rows stay valid for the whole run whichever app's registry is
// made from them.
const std::vector<engine::CommandSpec>& qs_rows() {
  static const std::vector<engine::CommandSpec> rows = [] {
    std::vector<engine::CommandSpec> out(2);
    out[0].id = "qselect.info";
    out[0].label = "Quick select info";
    out[0].run = fake_info;
    out[1].id = "qselect";
    out[1].label = "Quick select";
    out[1].run = fake_select;
    return out;
  }();
  return rows;
}

struct Qs {
  HeadlessApp h{engine::Session(commands::Registry{qs_rows(), nullptr})};

  // The member `h` is already built when this body runs, which ImGui::GetIO() relies on, since it
  // needs a current context.
  Qs() {
    info_calls().clear();
    select_calls().clear();
    ImGui::GetIO().DisplaySize = ImVec2(1200, 900);
    h.app.ui_state.show_palettes = false;
    {
      // The inner block ends the life of the doc_mut() result before a frame is drawn. The check
      // is an EXPECT because gtest's ASSERT macros cannot be used in a constructor.
      auto d = h.app.session.doc_mut();
      EXPECT_TRUE(d);
      (*d)->ensure_layer("Walls");
    }
    h.frames(1);
  }
  // A new dialog is placed over the canvas in its first few frames.
  void open() {
    // Setting the name is all it takes to open the dialog. OK and Cancel empty it again, while the
    // QsState in temp_store stays, which is why a reopened dialog shows the earlier choices.
    h.app.ui_state.dialog = "qselect";
    h.frames(6);
  }
  // The label must match exactly, blanks included, and the first match wins. The role separates
  // widgets that share a label, such as a combo's face and the entry of the same name.
  std::optional<control::Widget> find(std::string_view label, std::string_view role = "button") {
    for (const control::Widget& w : control::widgets()) {
      if (w.label == label && w.role == role) return w;
    }
    return std::nullopt;
  }
  void click(const control::Widget& w) {
    const float x = std::round(w.x + w.width / 2), y = std::round(w.y + w.height / 2);
    h.click(x, y);
  }
  // False means only that no such widget was found; a disabled one is clicked all the same and
  // gives true. Tests that care must look at `enabled` themselves.
  bool press(std::string_view label, std::string_view role = "button") {
    const auto w = find(label, role);
    if (!w) return false;
    click(*w);
    return true;
  }
  // Opens a combo box by its face and picks an entry.
  bool choose(std::string_view face, std::string_view entry) {
    // The face is the combo's current text, so it changes with the choice: "Multiple" before a
    // type is picked, "Line" after. The entry can be looked up only once this click has opened the
    // list.
    if (!press(face, "combo")) return false;
    return press(entry, "selectable");
  }
  quick::QsState state() { return h.app.temp_store.get<quick::QsState>(quick::kQsStateKey).value_or(quick::QsState{}); }
};

TEST(QuickSelect, FilterParameters) {
  using quick::QsState;
  struct Case {
    const char* name;
    QsState state;
    JsonValue want;
  };
  // Applies an edit to a default state, so each row names only what differs from the defaults:
  // whole drawing, new selection, property `color`, operator "=".
  auto with = [](auto edit) {
    QsState s;
    edit(s);
    return s;
  };
  // A blank value drops property, operator and value together, unless the operator is "*", which
  // keeps them and sends "". Text that reads as a number is sent as one, so " 12.5 " becomes 12.5
  // and "1e3" becomes 1000; infinity has no JSON form and becomes null. An empty property drops
  // the value even when one is typed.
  const Case cases[] = {
      {"property without value", with([](QsState& s) { s.value = "  "; }),
       JsonObject{{"applyTo", "drawing"}, {"mode", "new"}}},
      {"wildcard with empty value", with([](QsState& s) { s.op = "*"; }),
       JsonObject{{"applyTo", "drawing"}, {"mode", "new"}, {"operator", "*"}, {"property", "color"}, {"value", ""}}},
      {"number with blanks", with([](QsState& s) { s.value = " 12.5 "; s.op = ">"; }),
       JsonObject{{"applyTo", "drawing"}, {"mode", "new"}, {"operator", ">"}, {"property", "color"}, {"value", 12.5}}},
      {"exponent", with([](QsState& s) { s.value = "1e3"; }),
       JsonObject{{"applyTo", "drawing"}, {"mode", "new"}, {"operator", "="}, {"property", "color"}, {"value", 1000.0}}},
      {"text", with([](QsState& s) { s.value = "abc"; }),
       JsonObject{{"applyTo", "drawing"}, {"mode", "new"}, {"operator", "="}, {"property", "color"}, {"value", "abc"}}},
      {"infinity", with([](QsState& s) { s.value = "inf"; }),
       JsonObject{{"applyTo", "drawing"}, {"mode", "new"}, {"operator", "="}, {"property", "color"}, {"value", nullptr}}},
      {"exclude beats append", with([](QsState& s) { s.exclude = s.append = true; s.apply_to_selection = true; }),
       JsonObject{{"applyTo", "selection"}, {"mode", "exclude"}}},
      {"append with a type", with([](QsState& s) { s.append = true; s.object_type = "Line"; s.property.clear(); s.value = "x"; }),
       JsonObject{{"applyTo", "drawing"}, {"mode", "append"}, {"type", "Line"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(quick::qselect_params(c.state), c.want) << c.name;
  // With no type chosen the info request carries an explicit null, whereas the select request
  // leaves the key out.
  EXPECT_EQ(quick::info_params(QsState{}), JsonValue(JsonObject{{"applyTo", "drawing"}, {"type", nullptr}}));
}

TEST(QuickSelect, PrettyKeys) {
  // A space goes before an inner capital and the first letter is raised, beyond ASCII too, where
  // one letter may become two, as in "SSa". The literals are split because a hex escape would
  // otherwise swallow a following hex digit such as `a`.
  const std::pair<const char*, const char*> cases[] = {
      {"color", "Color"},   {"ltscale", "Ltscale"},         {"plotStyle", "Plot Style"}, {"", ""},
      {"lineWeightX", "Line Weight X"}, {"\xC3\x9F" "a", "SSa"}, {"\xC3\xA9" "\xC3\x89", "\xC3\x89 \xC3\x89"},
  };
  for (const auto& [key, want] : cases) EXPECT_EQ(quick::pretty(key), want) << key;
}

TEST(QuickSelect, InfoListsSkipIllFormedEntries) {
  const JsonValue reply = JsonObject{
      {"types", JsonArray{JsonObject{{"type", "Line"}, {"count", 2}}, JsonObject{{"type", "Arc"}, {"count", 1.5}},
                          JsonObject{{"type", "Text"}}, JsonObject{{"count", 1}}, 5}},
      {"properties", JsonArray{"color", 3, "layer"}}};
  const auto types = quick::info_types(reply);
  // Five entries give three: the object without a type and the bare 5 are dropped. A missing or
  // fractional count does not drop its entry but reads as 0, as for Text and Arc.
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0].count, 2u);
  EXPECT_EQ(types[1].count, 0u);
  EXPECT_EQ(types[2].count, 0u);
  EXPECT_EQ(quick::info_properties(reply), (std::vector<std::string>{"color", "layer"}));
  EXPECT_TRUE(quick::info_types(JsonValue(nullptr)).empty());
  EXPECT_TRUE(quick::info_properties(JsonObject{{"properties", "color"}}).empty());
}

TEST(QuickSelect, BuildsANewSelectionByTypePropertyOperatorAndValue) {
  Qs q;
  q.open();
  ASSERT_TRUE(q.find("Quick Select", "window"));
  // Six frames have been drawn by now, yet the info was asked once.
  ASSERT_EQ(info_calls().size(), 1u);
  EXPECT_EQ(info_calls()[0], JsonValue(JsonObject{{"applyTo", "drawing"}, {"type", nullptr}}));
  // "Current selection" cannot be chosen with nothing selected.
  ASSERT_TRUE(q.press("Entire drawing", "combo"));
  const auto current = q.find("Current selection", "selectable");
  ASSERT_TRUE(current);
  EXPECT_FALSE(current->enabled);
  ASSERT_TRUE(q.press("Entire drawing", "selectable"));
  EXPECT_FALSE(q.state().apply_to_selection);

  ASSERT_TRUE(q.choose("Multiple", "Line (2)"));
  EXPECT_EQ(q.state().object_type, "Line");
  ASSERT_EQ(info_calls().size(), 2u);
  EXPECT_EQ(*info_calls()[1].find("type"), JsonValue("Line"));
  // `length` is only in the reply for "Line", so finding this row shows that the second reply
  // replaced the first. Each of the three presses moves the choice, and the state holds the key
  // "layer", not the label "Layer".
  ASSERT_TRUE(q.press("Length", "selectable"));
  ASSERT_TRUE(q.press("Plot Style", "selectable"));
  ASSERT_TRUE(q.press("Layer", "selectable"));
  EXPECT_EQ(q.state().property, "layer");
  ASSERT_TRUE(q.choose("= Equals", "<> Not Equal"));
  // The suggestions of a layer: the drawing's layer names.
  ASSERT_TRUE(q.press("\xE2\x96\xBC"));
  ASSERT_TRUE(q.press("Walls", "selectable"));
  EXPECT_EQ(q.state().value, "Walls");
  ASSERT_TRUE(q.press("  OK  "));
  ASSERT_EQ(select_calls().size(), 1u);
  EXPECT_EQ(select_calls()[0], JsonValue(JsonObject{{"applyTo", "drawing"},
                                                    {"mode", "new"},
                                                    {"operator", "!="},
                                                    {"property", "layer"},
                                                    {"type", "Line"},
                                                    {"value", "Walls"}}));
  EXPECT_FALSE(q.h.app.ui_state.dialog);
  EXPECT_EQ(q.h.app.session.history.back(), "2 objects selected");

  // Reopened: the choices stay; append, then exclude.
  q.open();
  EXPECT_TRUE(q.find("Line", "combo"));
  ASSERT_TRUE(q.press("Append to current selection set", "checkbox"));
  ASSERT_TRUE(q.press("  OK  "));
  EXPECT_EQ(*select_calls().back().find("mode"), JsonValue("append"));
  q.open();
  // Append is still ticked from the round before and nothing here unticks it, so this also covers
  // exclude winning over append.
  ASSERT_TRUE(q.press("Exclude from new selection set", "checkbox"));
  ASSERT_TRUE(q.press("  OK  "));
  EXPECT_EQ(*select_calls().back().find("mode"), JsonValue("exclude"));
  // Cancel sends nothing.
  q.open();
  ASSERT_TRUE(q.press("Cancel"));
  EXPECT_EQ(select_calls().size(), 3u);
  EXPECT_FALSE(q.h.app.ui_state.dialog);
}

TEST(QuickSelect, ColourSuggestionsStoreTheEnglishName) {
  Qs q;
  // Set before the dialog opens, so its labels are drawn in German. The default property is
  // `color`, which makes the suggestions colour names, and the stored value must not depend on the
  // language.
  q.h.app.ui_state.interface_language = i18n::Preference{"de"};
  q.open();
  ASSERT_TRUE(q.press("\xE2\x96\xBC"));
  const std::string red(i18n::tr("de", "Red"));
  ASSERT_TRUE(q.press(red, "selectable"));
  EXPECT_EQ(q.state().value, "Red");
}

TEST(QuickSelect, InfoIsAskedAgainOnlyWhenItsKeyChanges) {
  Qs q;
  q.open();
  q.h.frames(3);
  EXPECT_EQ(info_calls().size(), 1u);
  // An edit of the drawing raises its revision.
  q.h.app.session.touch();
  q.h.frames(1);
  EXPECT_EQ(info_calls().size(), 2u);
  // Another document, even one that reuses the memory of the last.
  q.h.app.session.new_drawing(false);
  q.h.frames(1);
  EXPECT_EQ(info_calls().size(), 3u);
  q.h.frames(3);
  EXPECT_EQ(info_calls().size(), 3u);
  // Applied to the selection, the info follows the selection.
  std::vector<doc::Handle> lines;
  for (int i = 0; i < 2; ++i) {
    auto d = q.h.app.session.doc_mut();
    ASSERT_TRUE(d);
    auto h = (*d)->add(doc::Space::model(), {}, doc::Line{{0, 0, 0}, {1, double(i), 0}});
    ASSERT_TRUE(h);
    lines.push_back(*h);
  }
  q.h.app.session.set_selection({lines[0]});
  q.h.frames(1);
  // Adding the lines changed the drawing, so a frame is drawn first to let that request go out.
  // Counted earlier, it would be mixed up with the one caused by the change of scope.
  const std::size_t before = info_calls().size();
  ASSERT_TRUE(q.press("Entire drawing", "combo"));
  ASSERT_TRUE(q.press("Current selection", "selectable"));
  EXPECT_EQ(info_calls().size(), before + 1);
  EXPECT_EQ(*info_calls().back().find("applyTo"), JsonValue("selection"));
  // Again exactly one object is selected, so the new request shows that the cache key follows
  // which handles are selected, not how many.
  q.h.app.session.set_selection({lines[1]});
  q.h.frames(2);
  EXPECT_EQ(info_calls().size(), before + 2);
  // Chosen, it stays chosen when the selection empties.
  q.h.app.session.set_selection({});
  q.h.frames(2);
  EXPECT_TRUE(q.state().apply_to_selection);
}

TEST(QuickSelect, AFailedInfoLeavesEmptyLists) {
  // Without the info request (the global registry of this build may lack it).
  HeadlessApp h{engine::Session(commands::Registry{std::span<const engine::CommandSpec>(), nullptr})};
  ImGui::GetIO().DisplaySize = ImVec2(1200, 900);
  h.app.ui_state.dialog = "qselect";
  h.frames(3);
  const auto s = h.app.temp_store.get<quick::QsState>(quick::kQsStateKey);
  // A failed request still fills the cache, with a null reply, which info_types turns into an
  // empty list. The dialog stays open.
  ASSERT_TRUE(s && s->info_cache);
  EXPECT_TRUE(s->info_cache->reply.is_null());
  EXPECT_TRUE(h.app.ui_state.dialog);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
