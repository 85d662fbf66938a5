// The viewport properties request: targeting (handles, selection, the
// viewport edited through, never a sheet's own viewport), scale and view
// changes, the display lock (refusing the whole call), per-viewport layer
// overrides, its readers, and one undo step per call.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "commands/layout/layout.hpp"
#include "doc/hatch.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

// A metric drawing whose Layout1 holds an ordinary viewport, the sheet's own viewport and a line,
// so a test can aim at a valid target or at either kind of wrong one.
struct Sheet {
  Session s;
  Handle vp;     // 100 high showing 5000: 1:50
  Handle sheet;  // the layout's own viewport (id 1)
  Handle line;
  Sheet() {
    (void)s.new_drawing(true);
    vp = add(2, 5000, false);
    sheet = add(1, 10, false);
    line = *(*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::EntityKind(doc::Line{}));
    DocState& d = s.documents[s.active];
    // The prepared state becomes the saved one, the layout is shown by setting the field directly,
    // and the undo list is emptied, so the tests count the steps of `viewport.set` alone.
    d.saved = d.drawing;
    d.layout = "Layout1";
    d.undo.clear();
  }
  // Adds to the drawing directly. Each viewport is 200 by 100, so its scale is 100 divided by
  // `view_height`.
  Handle add(std::uint32_t id, double view_height, bool locked) {
    doc::Viewport v;
    v.center = {150, 100, 0};
    v.width = 200;
    v.height = 100;
    v.view_center = {10, 20};
    v.view_height = view_height;
    v.id = id;
    v.locked = locked;
    return *(*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::EntityKind(v));
  }
  // Does not check its argument: the handle must be that of a viewport in the current drawing.
  const doc::Viewport& get(Handle h) const { return *s.drawing()->entity(h)->kind.get_if<doc::Viewport>(); }
  std::expected<JsonValue, EngineError> run(JsonObject o) { return s.execute("viewport.set", JsonValue(std::move(o))); }
};

TEST(ViewportSet, ScaleSetsTheViewHeightAsOneUndoStep) {
  struct Case {
    JsonValue scale;
    double view_height;
  };
  // A scale is paper units per drawing unit, and the view height is the viewport's height divided
  // by it: 100 / 0.01 = 10000, and "2/1" gives 100 / 2 = 50. Numbers, ratios with a colon or
  // slash, and a trailing x are all accepted.
  for (const Case& c : {Case{0.01, 10000}, Case{"1:50", 5000}, Case{"1 : 100", 10000}, Case{"2/1", 50},
                        Case{"0.5x", 200}, Case{4, 25}}) {
    Sheet f;
    auto reply = f.run({{"handle", f.vp.hex()}, {"scale", c.scale}});
    ASSERT_TRUE(reply) << to_json(c.scale) << ": " << reply.error().display();
    EXPECT_NEAR(f.get(f.vp).view_height, c.view_height, 1e-9) << to_json(c.scale);
    ASSERT_TRUE(reply->is_array());
    const JsonValue& row = (*reply->if_array())[0];
    EXPECT_EQ(*row.find("handle")->as_string(), f.vp.hex());
    // The reply works the scale out from the view height, so "1:50" comes back as 100 / 5000 =
    // 0.02.
    EXPECT_NEAR(*row.find("scale")->as_f64(), 100 / c.view_height, 1e-12);
    EXPECT_EQ(f.s.state()->depth(), 1u);
    ASSERT_TRUE(f.s.undo());
    EXPECT_EQ(f.get(f.vp).view_height, 5000) << "one step restores the view";
  }
}

TEST(ViewportSet, ViewHeightWinsOverScaleAndCenterMoves) {
  Sheet f;
  // Scale 1 alone would set a view height of 100. The given 42 wins, and the centre moves in the
  // same call.
  ASSERT_TRUE(f.run({{"handle", f.vp.hex()}, {"scale", 1}, {"viewHeight", 42}, {"center", JsonArray{3, 4}}}));
  EXPECT_EQ(f.get(f.vp).view_height, 42);
  EXPECT_EQ(f.get(f.vp).view_center.x, 3);
  EXPECT_EQ(f.get(f.vp).view_center.y, 4);
}

TEST(ViewportSet, LockRules) {
  struct Case {
    bool locked_before;
    JsonObject extra;
    bool ok;
    double view_height;
    bool locked_after;
  };
  // Whether a view change is refused depends on the lock before the call, unless the same call
  // unlocks. Locking and scaling together works, since the viewport was still open when the call
  // began. Text in place of a boolean does not touch the lock.
  const std::vector<Case> cases{
      {true, {{"scale", 0.01}}, false, 5000, true},
      {true, {{"center", JsonArray{1, 1}}}, false, 5000, true},
      {true, {{"scale", 0.01}, {"locked", false}}, true, 10000, false},
      {false, {{"scale", 0.01}, {"locked", true}}, true, 10000, true},
      {true, {{"locked", false}}, true, 5000, false},
      {true, {}, true, 5000, true},  // only the handle: a read
      {false, {{"locked", "yes"}}, true, 5000, false},  // not a boolean: ignored
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Sheet f;
    (void)(*f.s.doc_mut())->modify_entity(f.vp, [&](doc::Entity& e) { e.kind.get_if<doc::Viewport>()->locked = c.locked_before; });
    JsonObject o = c.extra;
    o.set("handle", f.vp.hex());
    auto reply = f.run(o);
    EXPECT_EQ(reply.has_value(), c.ok) << i;
    if (!reply) {
      EXPECT_EQ(reply.error().display(), "invalid parameters for `viewport.set`: viewport " + f.vp.hex() + " is locked");
    }
    // Checked after refusals as well, where the view height must still be 5000 and the lock still
    // set.
    EXPECT_EQ(f.get(f.vp).view_height, c.view_height) << i;
    EXPECT_EQ(f.get(f.vp).locked, c.locked_after) << i;
  }
}

TEST(ViewportSet, ALockedViewportRefusesTheWholeCall) {
  Sheet f;
  const Handle locked = f.add(3, 5000, true);
  // Clears the history again after the extra viewport, so the depth checks below start from 0.
  f.s.documents[f.s.active].undo.clear();
  const SharedDrawing before = f.s.state()->drawing;
  // The unlocked viewport comes first in the list, so a call that made changes as it went would
  // already have scaled it before meeting the locked one.
  auto r = f.run({{"handles", JsonArray{f.vp.hex(), locked.hex()}}, {"scale", 0.01}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "invalid parameters for `viewport.set`: viewport " + locked.hex() + " is locked");
  EXPECT_EQ(f.get(f.vp).view_height, 5000) << "the unlocked one is not changed either";
  EXPECT_EQ(f.s.state()->drawing, before);
  EXPECT_EQ(f.s.state()->depth(), 0u);
  // A call that only reads takes no undo step.
  ASSERT_TRUE(f.run({{"handle", locked.hex()}}));
  EXPECT_EQ(f.s.state()->depth(), 0u);
}

TEST(ViewportSet, Targets) {
  const std::string none = "invalid parameters for `viewport.set`: no viewport given (pass `handle` or select a viewport)";
  {
    Sheet f;  // the sheet's own viewport is never a target
    // The sheet's viewport is dropped from the targets instead of getting a message of its own, so
    // the call ends as if nothing had been given.
    auto r = f.run({{"handle", f.sheet.hex()}, {"scale", 1}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), none);
  }
  {
    Sheet f;  // a line is no viewport, even while one is active
    // A handle that was given decides the target even if it is no use. The active viewport does
    // not step in, or the call would change something the caller did not name.
    f.s.documents[f.s.active].active_vp = f.vp;
    auto r = f.run({{"handle", f.line.hex()}, {"scale", 1}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), none);
  }
  {
    Sheet f;  // nothing given: the viewport model space is edited through
    f.s.documents[f.s.active].active_vp = f.vp;
    ASSERT_TRUE(f.run({{"scale", 0.01}}));
    EXPECT_EQ(f.get(f.vp).view_height, 10000);
  }
  {
    Sheet f;  // the selection, the sheet's viewport skipped
    // The selection may mix targets with other viewports. The reply has a row for the one that
    // counts, whose view height becomes 100 / 0.1 = 1000.
    f.s.set_selection({f.sheet, f.vp});
    auto r = f.run({{"scale", 0.1}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->if_array()->size(), 1u);
    EXPECT_EQ(f.get(f.vp).view_height, 1000);
    EXPECT_EQ(f.get(f.sheet).view_height, 10);
  }
  {
    Sheet f;  // nothing at all
    auto r = f.run({{"scale", 1}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), none);
  }
}

TEST(ViewportSet, BadValuesChangeNothing) {
  struct Case {
    JsonObject o;
    std::string message;
  };
  // Colour indexes run from 1 to 255 and must be whole numbers in the JSON too: 5.0 is refused
  // like 0. The text "bylayer" is a known colour but no override, so its message differs from that
  // for an unknown name.
  const std::vector<Case> cases{
      {{{"scale", 0}}, "`scale` must be positive: paper units per drawing unit, or a ratio such as \"1:50\""},
      {{{"scale", "1:0"}}, "`scale` must be positive: paper units per drawing unit, or a ratio such as \"1:50\""},
      {{{"viewHeight", -1}}, "`viewHeight` must be positive"},
      {{{"center", "nowhere"}}, "`center` must be a point [x, y]"},
      {{{"colors", JsonObject{{"Walls", "bylayer"}}}}, "a viewport layer colour must be an index or true colour"},
      {{{"colors", JsonObject{{"Walls", 0}}}}, "colour index 1..255"},
      {{{"colors", JsonObject{{"Walls", 5.0}}}}, "colour index 1..255"},
      {{{"colors", JsonObject{{"Walls", "mauve-ish"}}}}, "bad colour for `Walls`"},
      {{{"colors", JsonObject{{"Walls", true}}}}, "`colors` values are colours or null"},
  };
  for (const Case& c : cases) {
    Sheet f;
    JsonObject o = c.o;
    o.set("handle", f.vp.hex());
    // A valid freeze goes along with each bad value. The list of frozen layers must stay empty,
    // which shows that the whole request is checked before anything is applied.
    o.set("freeze", "Walls");
    auto r = f.run(o);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().display(), "invalid parameters for `viewport.set`: " + c.message);
    EXPECT_TRUE(f.get(f.vp).frozen_layers.empty());
    EXPECT_EQ(f.s.state()->depth(), 0u);
  }
}

TEST(ViewportSet, LayerOverrides) {
  Sheet f;
  // The text is split at commas, trimmed, and empty parts are dropped. "walls" repeats "Walls" in
  // another letter case, so it is not added and the first spelling stays.
  ASSERT_TRUE(f.run({{"handle", f.vp.hex()}, {"freeze", " Walls ,, Doors, walls,"}}));
  EXPECT_EQ(f.get(f.vp).frozen_layers, (std::vector<std::string>{"Walls", "Doors"}));
  ASSERT_TRUE(f.run({{"handle", f.vp.hex()}, {"thaw", JsonArray{"WALLS"}}}));
  EXPECT_EQ(f.get(f.vp).frozen_layers, (std::vector<std::string>{"Doors"}));
  ASSERT_TRUE(f.run({{"handle", f.vp.hex()}, {"colors", JsonObject{{"Doors", 3}, {"Walls", "red"}}}}));
  // Null removes the override, again in any letter case. The colour of Walls from the call before
  // is not mentioned and therefore stays.
  auto r = f.run({{"handle", f.vp.hex()}, {"colors", JsonObject{{"DOORS", nullptr}}}});
  ASSERT_TRUE(r);
  const auto& colors = f.get(f.vp).layer_colors;
  ASSERT_EQ(colors.size(), 1u);
  EXPECT_EQ(colors[0].first, "Walls");
  EXPECT_EQ(colors[0].second, color::Color::from_index(1));
  const JsonValue& row = (*r->if_array())[0];
  // The override is stored as colour index 1, and the reply writes it by its name, "Red".
  EXPECT_EQ(to_json(*row.find("layerColors")), R"([{"layer":"Walls","color":"Red"}])");
}

TEST(ViewportSet, Readers) {
  struct Scale {
    JsonValue in;
    std::optional<double> out;
  };
  // Blanks are allowed around the colon but not before the x. A zero on either side, a negative
  // number, a second colon, plain words, booleans and null give no value rather than an error.
  for (const Scale& c : {Scale{"1:50", 0.02}, Scale{"1 : 100", 0.01}, Scale{"2/1", 2}, Scale{"0.5x", 0.5},
                         Scale{"4XX", 4}, Scale{25, 25}, Scale{"1:0", {}}, Scale{"0", {}}, Scale{"-2", {}},
                         Scale{"abc", {}}, Scale{"1:2:3", {}}, Scale{"2 x", {}}, Scale{true, {}},
                         Scale{nullptr, {}}}) {
    EXPECT_EQ(commands::layout::parse_scale(c.in), c.out) << to_json(c.in);
  }
  EXPECT_EQ(commands::layout::layer_list("Walls, ,Doors,"), (std::vector<std::string>{"Walls", "Doors"}));
  // In an array, entries that are not text or are empty are skipped, and the rest are trimmed. Any
  // other single value, such as 7, gives an empty list.
  EXPECT_EQ(commands::layout::layer_list(JsonArray{" A ", 5, ""}), (std::vector<std::string>{"A"}));
  EXPECT_TRUE(commands::layout::layer_list(7).empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
