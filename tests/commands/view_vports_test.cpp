// Tiled viewports of the Model tab: divides with their arrangements, join,
// single, save, restore, delete and list, tile activation by number and by
// click, the hand-over to MVIEW, every refusal's text with nothing changed,
// one undo step per change, and the typed -VPORTS.
#include "commands/view/vports/vports.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/view.hpp"
#include "engine/session.hpp"
#include "engine/view.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using commands::view::vports::TileBox;

JsonValue json(std::string_view text) { return parse_json(text).value(); }

// The tests compare tiles by position in the list, because that position is the number a user
// types: the entry at index 0 is tile 1.
class VportsTest : public ::testing::Test {
 protected:
  VportsTest() { s.new_drawing(/*metric=*/false); }

  DocState& doc() { return s.documents[s.active]; }
  const doc::Drawing& drawing() { return *s.drawing(); }

  std::string ok(std::string_view params) {
    auto r = s.execute("-vports", json(params));
    EXPECT_TRUE(r) << params << ": " << (r ? "" : r.error().display());
    return r ? to_json(*r) : std::string();
  }
  // The refusal's text; the drawing, the live tiles and the undo list are
  // as they were.
  std::string refusal(std::string_view id, std::string_view params) {
    const SharedDrawing before = doc().drawing;
    // A full copy, since the live tiles are kept beside the drawing and an unchanged drawing would
    // not prove them unchanged.
    const ModelTiles tiles = doc().tiles;
    const std::size_t steps = doc().undo.size();
    auto r = s.execute(id, json(params));
    EXPECT_EQ(doc().drawing, before) << params;
    EXPECT_EQ(doc().tiles, tiles) << params;
    EXPECT_EQ(doc().undo.size(), steps) << params;
    // None of the expected messages reads "accepted", so a command that goes through fails the
    // caller's comparison.
    return r ? std::string("accepted") : r.error().display();
  }

  // Keeps the order of the live tiles and drops their views. The result is empty when the Model
  // tab is not tiled.
  std::vector<TileBox> boxes() {
    std::vector<TileBox> out;
    for (const ModelTile& t : s.model_tiles()) out.push_back(TileBox{t.rect.lower_left, t.rect.upper_right});
    return out;
  }
  // Counts from 0, while the commands count from 1. The 99 for "none" is beyond the limit of 64
  // tiles, so it cannot be mistaken for a real one.
  std::size_t current() {
    const auto tiles = s.model_tiles();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      if (tiles[i].active) return i;
    }
    return 99;
  }
  // The "*Active" configuration set directly, with the live views following it.
  void set_active(std::vector<TileBox> rects) {
    std::vector<doc::VportTile> tiles;
    // Only the rectangles differ; the view values are the same for each tile because the callers
    // look at sizes and counts.
    for (const TileBox& b : rects) tiles.push_back(doc::VportTile{b.lower_left, b.upper_right, {6, 4.5}, 10, 1});
    ASSERT_TRUE(commands::view::vports::apply(s, tiles, 0));
  }

  Session s;
};

// Corners are fractions of the view area, lower left first, with y going up, so the top half is
// box(0, 0.5, 1, 1).
TileBox box(double ax, double ay, double bx, double by) { return TileBox{{ax, ay}, {bx, by}}; }

TEST_F(VportsTest, DividesSplitTheCurrentTileAndKeepItsView) {
  doc().store_view(doc::Space::model(), View{{50, 60}, 20});
  const std::size_t steps = doc().undo.size();
  ok(R"({"option": "2"})");
  EXPECT_EQ(doc().undo.size(), steps + 1);
  // With no arrangement given, two tiles stand side by side. The kept tile is the left one and
  // stays first.
  EXPECT_EQ(boxes(), (std::vector<TileBox>{box(0, 0, 0.5, 1), box(0.5, 0, 1, 1)}));
  EXPECT_EQ(current(), 0u);
  // Both halves start with the view of the tile they were cut from.
  for (const ModelTile& t : s.model_tiles()) {
    EXPECT_EQ(t.center, (geom::Vec2{50, 60}));
    EXPECT_EQ(t.height, 20);
  }
  ASSERT_FALSE(drawing().vport_configs->empty());
  // The live tiling is stored in the drawing under this name, ahead of the saved configurations.
  EXPECT_EQ(drawing().vport_configs->front().name, "*Active");

  // The right half (tile 2) made current and split in three: the kept tile
  // comes first, the large new tile on the right is current.
  ASSERT_TRUE(s.execute("vports.activate", json(R"({"index": 2})")));
  ok(R"({"option": "3"})");
  // The default for three is a large tile on the right. The tile from x 0.5 to 1 becomes a right
  // half from 0.75 to 1 and a left half cut into an upper and a lower tile. The untouched left
  // tile stands second, and the extra tiles are added at the end.
  EXPECT_EQ(boxes(), (std::vector<TileBox>{box(0.75, 0, 1, 1), box(0, 0, 0.5, 1), box(0.5, 0.5, 0.75, 1),
                                           box(0.5, 0, 0.75, 0.5)}));
  EXPECT_EQ(current(), 0u);

  // "display" replaces every tile; 4 takes any arrangement text.
  ok(R"({"option": 3, "arrangement": "Above", "applyTo": "Display"})");
  // The option may be a whole number as well as a string, and the words are read without regard to
  // case.
  EXPECT_EQ(boxes(), (std::vector<TileBox>{box(0, 0.5, 1, 1), box(0, 0, 0.5, 0.5), box(0.5, 0, 1, 0.5)}));
  ok(R"({"option": "4", "arrangement": "nonsense", "applyTo": "display"})");
  // Four tiles run from top left to top right, then bottom left to bottom right.
  EXPECT_EQ(boxes(), (std::vector<TileBox>{box(0, 0.5, 0.5, 1), box(0.5, 0.5, 1, 1), box(0, 0, 0.5, 0.5),
                                           box(0.5, 0, 1, 0.5)}));
}

TEST_F(VportsTest, SplitGeometryForEveryArrangement) {
  const TileBox unit = box(0, 0, 1, 1);
  struct Case {
    std::size_t n;
    const char* arrangement;
    std::vector<TileBox> expected;
  };
  // The boxes are compared for equality with no tolerance, so split() has to reach these same
  // doubles; writing 0.333 here would fail.
  const double third = 1.0 / 3;
  const double two_thirds = 2.0 / 3;
  // The first box is the one that keeps the divided tile's place. With "above", "below", "left" or
  // "right" it is the large tile, on the side the word names; an empty word for three means right.
  // Equal strips run from the top down or from left to right.
  for (const Case& c : {
           Case{2, "h", {box(0, 0.5, 1, 1), box(0, 0, 1, 0.5)}},
           Case{2, " Vertical ", {box(0, 0, 0.5, 1), box(0.5, 0, 1, 1)}},
           Case{3, "below", {box(0, 0, 1, 0.5), box(0, 0.5, 0.5, 1), box(0.5, 0.5, 1, 1)}},
           Case{3, "L", {box(0, 0, 0.5, 1), box(0.5, 0.5, 1, 1), box(0.5, 0, 1, 0.5)}},
           Case{3, "", {box(0.5, 0, 1, 1), box(0, 0.5, 0.5, 1), box(0, 0, 0.5, 0.5)}},
           Case{3, "horizontal", {box(0, two_thirds, 1, 1), box(0, third, 1, two_thirds), box(0, 0, 1, third)}},
           Case{3, "v", {box(0, 0, third, 1), box(third, 0, two_thirds, 1), box(two_thirds, 0, 1, 1)}},
       }) {
    EXPECT_EQ(commands::view::vports::split(unit, c.n, c.arrangement), c.expected) << c.n << c.arrangement;
  }
  // "above" needs a large tile beside two small ones, so it has no meaning for two.
  EXPECT_FALSE(commands::view::vports::split(unit, 2, "above"));
  EXPECT_FALSE(commands::view::vports::split(unit, 5, ""));
  // Whole shared edges join, partial ones do not.
  EXPECT_EQ(commands::view::vports::joined(box(0, 0.5, 1, 1), box(0, 0, 1, 0.5)), box(0, 0, 1, 1));
  // The lower tile is twice as wide as the upper one, so together they would make an L and not a
  // rectangle.
  EXPECT_FALSE(commands::view::vports::joined(box(0, 0.5, 0.5, 1), box(0, 0, 1, 0.5)));
}

TEST_F(VportsTest, JoinTakesTheDominantViewAndBecomesTileOne) {
  ok(R"({"option": "2", "arrangement": "horizontal"})");  // top (current), bottom
  ok(R"({"option": "2"})");  // the top split: top left (current), bottom, top right
  // The second divide cut the top tile only: its left half keeps first place, the bottom tile
  // stays second and the new right half goes to the end.
  ASSERT_EQ(boxes(), (std::vector<TileBox>{box(0, 0.5, 0.5, 1), box(0, 0, 1, 0.5), box(0.5, 0.5, 1, 1)}));
  // Tile 1 shows another view before the join; tile 3 is current.
  doc().store_view(doc::Space::model(), View{{1, 2}, 3});
  // The view had to be stored before this line, while tile 1 was still current, or it would have
  // gone to tile 3.
  ASSERT_TRUE(s.execute("vports.activate", json(R"({"index": 3})")));
  // The bottom tile spans the full width but tile 1 only half of it.
  EXPECT_EQ(refusal("-vports", R"({"option": "join", "dominant": 1, "join": 2})"),
            "The selected viewports do not form a rectangle.");
  ok(R"({"option": "j", "dominant": 1, "join": "3"})");
  EXPECT_EQ(boxes(), (std::vector<TileBox>{box(0, 0.5, 1, 1), box(0, 0, 1, 0.5)}));
  // The joined tile becomes current although tile 3 was current before.
  EXPECT_EQ(current(), 0u);
  // The view comes from the dominant tile 1, not from tile 3, which was current.
  EXPECT_EQ(s.model_tiles()[0].center, (geom::Vec2{1, 2}));
  // The last join leaves one tile: "*Active" goes.
  ok(R"({"option": "join", "join": 2})");
  // `dominant` was left out of the last join, so the current tile took that part.
  EXPECT_TRUE(s.model_tiles().empty());
  EXPECT_TRUE(drawing().vport_configs->empty());
}

TEST_F(VportsTest, RefusalsChangeNothing) {
  // Two tiles, which is where the "from 1 to 2" in the messages comes from.
  ok(R"({"option": "2"})");
  struct Case {
    const char* id;
    const char* params;
    const char* message;
  };
  // The option 2.0 is refused because a number has to be whole in its JSON form, while 2 is
  // accepted elsewhere. A tile number that is zero, negative or not a number gets the same range
  // message. "*Active" exists here but cannot be restored by name, and a save with no name is
  // treated as a save with an empty one.
  for (const Case& c : {
           Case{"-vports", R"({"option": "5"})",
                "invalid parameters for `-vports`: option must be single, 2, 3, 4, join, save, restore, delete or list"},
           Case{"-vports", R"({"option": 2.0})",
                "invalid parameters for `-vports`: option must be single, 2, 3, 4, join, save, restore, delete or list"},
           Case{"-vports", R"({"option": "2", "arrangement": "above"})",
                "invalid parameters for `-vports`: unknown arrangement `above` for 2 viewports"},
           Case{"-vports", R"({"option": "join"})",
                "invalid parameters for `-vports`: `join` (the viewport to join) is required"},
           Case{"-vports", R"({"option": "join", "dominant": 2, "join": 2})", "Select a different viewport to join."},
           Case{"-vports", R"({"option": "join", "join": 0})",
                "invalid parameters for `-vports`: `join` must be a viewport number from 1 to 2"},
           Case{"-vports", R"({"option": "join", "join": "abc"})",
                "invalid parameters for `-vports`: `join` must be a viewport number from 1 to 2"},
           Case{"-vports", R"({"option": "join", "join": -1})",
                "invalid parameters for `-vports`: `join` must be a viewport number from 1 to 2"},
           Case{"-vports", R"({"option": "save", "name": "*x"})",
                "\"*x\" is not a valid viewport configuration name."},
           Case{"-vports", R"({"option": "save", "name": "a,b"})",
                "\"a,b\" is not a valid viewport configuration name."},
           Case{"-vports", R"({"option": "save"})", "\"\" is not a valid viewport configuration name."},
           Case{"-vports", R"({"option": "restore", "name": "*Active"})",
                "Could not find viewport configuration \"*Active\"."},
           Case{"-vports", R"({"option": "delete"})", "invalid parameters for `-vports`: `names` is required"},
           Case{"-vports", R"({"option": "delete", "names": "nothing*"})", "No matching viewport configurations found."},
           Case{"vports.activate", "{}", "invalid parameters for `vports.activate`: `index` is required"},
           Case{"vports.activate", R"({"index": 3})",
                "invalid parameters for `vports.activate`: `index` must be a viewport number from 1 to 2"},
       }) {
    EXPECT_EQ(refusal(c.id, c.params), c.message) << c.params;
  }
  const std::string long_name(256, 'n');
  EXPECT_EQ(refusal("-vports", R"({"option": "save", "name": ")" + long_name + "\"}"),
            "\"" + long_name + "\" is not a valid viewport configuration name.");

  // A tile 0.03 wide cannot be halved; 0.04 can.
  set_active({box(0, 0, 0.03, 1), box(0.03, 0, 1, 1)});
  // Half of 0.03 is 0.015, which is too narrow. The next case halves 0.04 to 0.02, which is still
  // allowed.
  EXPECT_EQ(refusal("-vports", R"({"option": "2"})"), "The current viewport is too small to divide.");
  set_active({box(0, 0, 0.04, 1), box(0.04, 0, 1, 1)});
  ok(R"({"option": "2"})");

  // 61 tiles take a divide into 4; 62 do not.
  std::vector<TileBox> wide(61, box(0, 0, 0.5, 0.5));
  // These tiles overlap, which does not matter here since only their number is tested.
  wide[0] = box(0, 0, 1, 1);
  set_active(wide);
  ok(R"({"option": "4"})");
  // The divided tile is replaced by four: 61 - 1 + 4 = 64, exactly the limit.
  EXPECT_EQ(boxes().size(), 64u);
  wide.push_back(box(0, 0, 0.5, 0.5));
  set_active(wide);
  // One tile more would give 62 - 1 + 4 = 65.
  EXPECT_EQ(refusal("-vports", R"({"option": "4"})"), "At most 64 viewports can be shown.");
}

TEST_F(VportsTest, SaveRestoreDeleteList) {
  ok(R"({"option": "2"})");
  EXPECT_EQ(ok(R"({"option": "save", "name": " Plan "})"),
            R"({"message":"Viewport configuration \"Plan\" saved.","name":"Plan"})");
  ok(R"({"option": "save", "name": "Other"})");
  ok(R"({"option": "save", "name": "PLAN"})");
  // "*Active", "Other" and "PLAN": the last save replaced "Plan", since names match without regard
  // to case, and moved it to the end with the new spelling.
  ASSERT_EQ(drawing().vport_configs->size(), 3u);
  EXPECT_EQ(drawing().vport_configs->back().name, "PLAN");
  EXPECT_EQ(drawing().vport_configs->back().tiles.size(), 2u);

  // Going back to a single view drops the live tiles but not the saved configurations, so the
  // restore after it can work.
  ok(R"({"option": "single"})");
  EXPECT_TRUE(s.model_tiles().empty());
  const std::string restored = ok(R"({"option": "r", "name": "plan"})");
  EXPECT_EQ(boxes(), (std::vector<TileBox>{box(0, 0, 0.5, 1), box(0.5, 0, 1, 1)}));
  // The answer lists the restored tiles by number, so an index of 2 shows that the second one is
  // there.
  EXPECT_NE(restored.find(R"("index":2)"), std::string::npos);

  const auto listed = s.execute("-vports", json(R"({"option": "?", "names": "p*"})"));
  ASSERT_TRUE(listed);
  // The asterisk after the number marks the current tile, and each row gives the lower left and
  // then the upper right corner. The pattern `p*` limits only the saved configurations, so "Other"
  // is left out while the live tiles are still shown.
  EXPECT_EQ(*listed->find("message")->as_string(),
            "Current configuration:\n"
            "  1*  0.0000,0.0000  0.5000,1.0000\n"
            "  2   0.5000,0.0000  1.0000,1.0000\n"
            "Saved configurations:\n"
            "  PLAN: 2 viewport(s)");
  EXPECT_EQ(to_json(*listed->find("configurations")), R"([{"name":"PLAN","viewports":2}])");

  // Each entry of `names` is a pattern of its own, and a configuration goes if one of them
  // matches.
  EXPECT_EQ(ok(R"({"option": "delete", "names": ["o*", "plan"]})"),
            R"({"deleted":["Other","PLAN"],"message":"2 viewport configuration(s) deleted."})");
  // With no option the command lists.
  const auto empty = s.execute("-vports", json("{}"));
  ASSERT_TRUE(empty);
  EXPECT_NE(empty->find("message")->as_string()->find("Saved configurations:\n  (none)"), std::string::npos);
}

TEST_F(VportsTest, SingleActivationAndLayouts) {
  // Single on an untiled Model tab changes nothing and records nothing.
  const std::size_t steps = doc().undo.size();
  ok(R"({"option": "single"})");
  EXPECT_EQ(doc().undo.size(), steps);
  EXPECT_TRUE(drawing().vport_configs->empty());
  // Without tiles there is no range of numbers to name, so the text differs from the one for a
  // number that is too high.
  EXPECT_EQ(refusal("vports.activate", R"({"index": 1})"), "No such viewport.");

  // A click on another tile makes it current and shows its own view.
  ok(R"({"option": 2})");
  // click_tile() counts from 0, so this is the second tile, number 2 in the commands.
  ASSERT_TRUE(s.click_tile(1));
  EXPECT_EQ(current(), 1u);

  // In a layout tab save, restore and join are refused; a divide given
  // `layout` in the Model tab goes to MVIEW.
  const auto made = s.execute("-vports", json(R"({"option": "2", "layout": "Layout1"})"));
  ASSERT_TRUE(made) << made.error().display();
  // The two new viewports belong to Layout1, even though the Model tab is current.
  EXPECT_EQ(made->find("viewports")->if_array()->size(), 2u);
  // From here on a layout is current, so the same options that worked in the Model tab are
  // refused.
  ASSERT_TRUE(s.execute("layout.set", json(R"({"name": "Layout1"})")));
  EXPECT_EQ(refusal("-vports", R"({"option": "save", "name": "x"})"),
            "Tiled viewports are for the Model tab; use MVIEW in a layout.");
  EXPECT_EQ(refusal("-vports", R"({"option": "join", "join": 1})"),
            "Tiled viewports are for the Model tab; use MVIEW in a layout.");
}

TEST_F(VportsTest, TypedVports) {
  ASSERT_TRUE(s.cmdline("-VPORTS"));
  ASSERT_TRUE(s.current_prompt());
  EXPECT_EQ(s.current_prompt()->display(), "Enter an option or [Save/Restore/Delete/Join/SIngle/?/2/3/4] <3>:");
  // A wrong keyword leaves the prompt open, so the "2" below still answers it.
  ASSERT_TRUE(s.cmdline("x"));
  EXPECT_EQ(s.history.back(), "Invalid option keyword.");
  ASSERT_TRUE(s.cmdline("2"));
  EXPECT_EQ(s.current_prompt()->text, "Enter a configuration option");
  ASSERT_TRUE(s.cmdline(""));  // Vertical
  EXPECT_FALSE(s.running);
  EXPECT_EQ(boxes(), (std::vector<TileBox>{box(0, 0, 0.5, 1), box(0.5, 0, 1, 1)}));

  // Names with blanks come whole.
  ASSERT_TRUE(s.cmdline("-vports"));
  ASSERT_TRUE(s.cmdline("s"));
  // The line is taken whole as the name; split at its blanks it would give only "Two".
  ASSERT_TRUE(s.cmdline("Two side by side"));
  EXPECT_EQ(s.history.back(), "Viewport configuration \"Two side by side\" saved.");

  // Join by tile numbers; Enter at the first tile prompt is the current tile.
  ASSERT_TRUE(s.cmdline("-vports"));
  ASSERT_TRUE(s.cmdline("j"));
  EXPECT_EQ(s.current_prompt()->text, "Select dominant viewport");
  ASSERT_TRUE(s.cmdline(""));
  // A number out of range is reported and asked for again, so the click below still answers the
  // second prompt.
  ASSERT_TRUE(s.cmdline("7"));
  EXPECT_EQ(s.history.back(), "invalid parameters for `-vports`: `tile` must be a viewport number from 1 to 2");
  // Index 1 is sent as tile number 2. Joined to tile 1 it fills the whole area, so no tiles are
  // left.
  ASSERT_TRUE(s.click_tile(1));  // the canvas answers with the tile's number
  EXPECT_FALSE(s.running);
  EXPECT_TRUE(s.model_tiles().empty());

  // The menu's 4 Viewports in the Model tab tiles it at once.
  ASSERT_TRUE(s.cmdline("vports.4"));
  // The number of tiles is part of the command's name, so no prompt follows.
  EXPECT_FALSE(s.running);
  EXPECT_EQ(boxes().size(), 4u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
