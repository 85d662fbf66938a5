// LEADER and MLEADER: scripted calls with their refusals, the multileader's
// shape from its style, the content (text, block, none), and the typed
// machine with its orders, options and remembered answers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "commands/annotate/annotate.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/mleader_style.hpp"
#include "doc/text.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

std::string shown(const test::DrawSession& d) {
  const auto p = d.s.current_prompt();
  return p ? p->display() : std::string();
}

// A block "PIN": a circle of radius 1 about (5, 5), base point at the origin.
void define_pin(test::DrawSession& d) {
  ASSERT_TRUE(d.call("circle", R"({"center": [5,5], "radius": 1})"));
  const std::string h = d.last().handle.hex();
  ASSERT_TRUE(d.call("block", R"({"name": "PIN", "base": [0,0], "handles": [")" + h + R"("]})"))
      << d.refusal("block", R"({"name": "PIN", "base": [0,0], "handles": [")" + h + R"("]})");
}

const doc::MLeader& last_ml(const test::DrawSession& d) { return d.last_as<doc::MLeader>(); }

TEST(Leader, ScriptedCallsAndRefusals) {
  struct Case {
    const char* params;
    const char* refusal;
  };
  const Case cases[] = {
      {R"({})", "invalid parameters for `leader`: `points` is required"},
      {R"([1,2])", "invalid parameters for `leader`: `points` is required"},
      {R"({"points": [[0,0],"abc"]})", "invalid parameters for `leader`: `points` is required"},
      {R"({"points": [[0,0]]})", "invalid parameters for `leader`: need 2+ points"},
      {R"({"points": [[1,1],[1,1],[1,1]]})", "invalid parameters for `leader`: need 2+ points"},
  };
  for (const Case& c : cases) {
    test::DrawSession d;
    SCOPED_TRACE(c.params);
    EXPECT_EQ(d.refusal("leader", c.params), c.refusal);
    EXPECT_EQ(d.count(), 0u);
    EXPECT_EQ(d.undo_steps(), 0u);
  }
  // Typed, the scripted form runs without parameters and is refused.
  test::DrawSession d;
  (void)d.s.cmdline("leader");
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), 0u);
}

TEST(Leader, WithAndWithoutText) {
  test::DrawSession d;
  auto r = d.call("leader", R"({"points": [[0,0],[4,3]], "text": 5})");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->find("handles")->if_array()->size(), 1u);
  const auto& l = d.last_as<doc::Leader>();
  EXPECT_EQ(l.vertices.size(), 2u);
  EXPECT_TRUE(l.arrow);
  EXPECT_EQ(l.style, "Standard");
  // A style that is missing still names the leader; its text is 0.18 high.
  (*d.s.doc_mut())->header.mut().set_str("DIMSTYLE", "Gone");
  r = d.call("leader", R"({"points": [[0,0],[4,3],[10,5]], "text": "A\nB"})");
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->find("handles")->if_array()->size(), 2u);
  const auto es = d.entities();
  EXPECT_EQ(es[es.size() - 2]->kind.get_if<doc::Leader>()->style, "Gone");
  const auto& t = d.last_as<doc::MText>();
  EXPECT_EQ(t.contents, "A\nB");
  EXPECT_DOUBLE_EQ(t.height, 0.18);
  EXPECT_EQ(t.attach, 4);
  // With a text height of 0.25 the text sits half a height up and right,
  // whatever DIMSCALE says.
  {
    doc::Drawing& dr = **d.s.doc_mut();
    dr.header.mut().set_str("DIMSTYLE", "Standard");
    dr.header.mut().set("DIMSCALE", doc::HVal::from_real(4));
    dr.dim_styles.mut()[0].text_height = 0.25;
  }
  ASSERT_TRUE(d.call("leader", R"({"points": [[0,0],[10,5]], "text": ""})"));
  EXPECT_EQ(d.last_as<doc::MText>().insert, (doc::Vec3{10.125, 5.125, 0}));
  EXPECT_DOUBLE_EQ(d.last_as<doc::MText>().height, 0.25);
  EXPECT_EQ(d.last_as<doc::MText>().contents, "");
}

TEST(MLeader, ScriptedRefusals) {
  struct Case {
    const char* params;
    const char* refusal;
  };
  const Case cases[] = {
      {R"({})", "invalid parameters for `mleader`: `points` (arrow \u2026 landing) is required"},
      {R"({"points": [[0,0],[1,"x"]]})", "invalid parameters for `mleader`: `points` (arrow \u2026 landing) is required"},
      {R"({"points": [[0,0]]})", "invalid parameters for `mleader`: need an arrowhead and a landing point"},
      {R"({"points": [[2,2],[2,2]], "text": "A"})",
       "invalid parameters for `mleader`: need an arrowhead and a landing point"},
      {R"({"points": [[0,0],[2,2]], "leaderType": "curly"})",
       "invalid parameters for `mleader`: `leaderType` must be \"straight\", \"spline\" or \"none\""},
      {R"({"points": [[0,0],[2,2]], "block": "PIN", "blockAttach": "top"})",
       "invalid parameters for `mleader`: `blockAttach` must be \"center\" or \"insertion\""},
      {R"({"points": [[0,0],[2,2]], "block": "NOPE"})", "invalid parameters for `mleader`: Block \"NOPE\" not found."},
      {R"({"points": [[0,0],[2,2]], "block": "*Model_Space"})",
       "invalid parameters for `mleader`: Block \"*Model_Space\" not found."},
  };
  for (const Case& c : cases) {
    test::DrawSession d;
    define_pin(d);
    const std::size_t before = d.count();
    const std::size_t steps = d.undo_steps();
    SCOPED_TRACE(c.params);
    EXPECT_EQ(d.refusal("mleader", c.params), c.refusal);
    EXPECT_EQ(d.count(), before);
    EXPECT_EQ(d.undo_steps(), steps);
  }
}

TEST(MLeader, ShapeFromTheStyleAndDimscale) {
  test::DrawSession d;
  auto r = d.call("mleader", R"({"points": [[0,0],[3,1],[5,2]], "text": "TWO\nLINES"})");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(d.handle_of(r), d.last().handle);
  const doc::MLeader m = last_ml(d);
  ASSERT_EQ(m.leaders.size(), 1u);
  EXPECT_EQ(m.leaders[0], (std::vector<doc::Vec3>{{0, 0, 0}, {3, 1, 0}}));
  EXPECT_EQ(m.landing, (doc::Vec3{5, 2, 0}));
  EXPECT_DOUBLE_EQ(m.dogleg, 0.36);
  EXPECT_DOUBLE_EQ(m.arrow_size, 0.18);
  ASSERT_TRUE(m.text);
  EXPECT_EQ(m.text->contents, "TWO\\PLINES");
  EXPECT_DOUBLE_EQ(m.text->insert.x, 5 + 0.36 + 0.09);
  EXPECT_EQ(m.text->attach, 4);
  EXPECT_FALSE(m.spline);
  EXPECT_FALSE(m.block);
  // Landing left of the arrowhead: text on the left, attached middle right.
  ASSERT_TRUE(d.call("mleader", R"({"points": [[10,0],[6,2]], "text": "L", "leaderType": "SPLINE"})"));
  EXPECT_DOUBLE_EQ(last_ml(d).text->insert.x, 6 - 0.45);
  EXPECT_EQ(last_ml(d).text->attach, 6);
  EXPECT_TRUE(last_ml(d).spline);
  // DIMSCALE 2 doubles the sizes of a plain style, not of an annotative one.
  (*d.s.doc_mut())->header.mut().set("DIMSCALE", doc::HVal::from_str(" 2 "));
  ASSERT_TRUE(d.call("mleader", R"({"points": [[0,0],[2,2]], "text": "X"})"));
  EXPECT_DOUBLE_EQ(last_ml(d).arrow_size, 0.36);
  EXPECT_DOUBLE_EQ(last_ml(d).dogleg, 0.72);
  EXPECT_DOUBLE_EQ(last_ml(d).text->height, 0.36);
  {
    doc::Drawing& dr = **d.s.doc_mut();
    if (dr.mleader_styles->empty()) dr.mleader_styles.mut().push_back(doc::MLeaderStyle{});
    dr.mleader_styles.mut()[0].annotative = true;
  }
  ASSERT_TRUE(d.call("mleader", R"({"points": [[0,0],[2,2]], "text": "X"})"));
  EXPECT_DOUBLE_EQ(last_ml(d).arrow_size, 0.18);
  // An annotative style makes the new multileader annotative.
  EXPECT_EQ(d.last().common.anno_scales().size(), 1u);
}

TEST(MLeader, ContentKinds) {
  test::DrawSession d;
  define_pin(d);
  // One point is enough with no leader line: the text sits at the point.
  ASSERT_TRUE(d.call("mleader", R"({"points": [[4,4]], "leaderType": "None", "text": "ALONE"})"));
  EXPECT_TRUE(last_ml(d).leaders.empty());
  EXPECT_EQ(last_ml(d).dogleg, 0);
  EXPECT_EQ(last_ml(d).text->insert, (doc::Vec3{4, 4, 0}));
  EXPECT_EQ(last_ml(d).text->attach, 1);
  // Block and text together: the block wins. Centred: the block's extents
  // (the circle about (5, 5)) centre on the landing end.
  ASSERT_TRUE(d.call("mleader", R"({"points": [[0,0],[10,0]], "block": " pin ", "text": "ignored"})"));
  const doc::MLeader c = last_ml(d);
  ASSERT_TRUE(c.block);
  EXPECT_FALSE(c.text);
  EXPECT_EQ(c.block->block, "PIN");
  EXPECT_NEAR(c.block->insert.x, 10.36 - 5, 1e-9);
  EXPECT_NEAR(c.block->insert.y, -5, 1e-9);
  ASSERT_TRUE(d.call("mleader", R"({"points": [[0,0],[10,0]], "block": "PIN", "blockAttach": "Insertion"})"));
  EXPECT_NEAR(last_ml(d).block->insert.x, 10.36, 1e-12);
  EXPECT_NEAR(last_ml(d).block->insert.y, 0, 1e-12);
  // No text, no block: a bare leader with its landing.
  ASSERT_TRUE(d.call("mleader", R"({"points": [[0,0],[1,1]]})"));
  EXPECT_FALSE(last_ml(d).text);
  EXPECT_FALSE(last_ml(d).block);
}

TEST(MLeader, TypedArrowheadFirstWithText) {
  test::DrawSession d;
  d.type({"mleader"});
  EXPECT_EQ(shown(d), "Specify leader arrowhead location or [leader Landing first/Content first/Options] <Options>:");
  d.type({"1,1"});
  EXPECT_EQ(shown(d), "Specify leader landing location:");
  d.type({"4,2"});
  EXPECT_EQ(shown(d), "Enter leader text:");
  d.type({"HOLE"});
  EXPECT_FALSE(d.running());
  const doc::MLeader m = last_ml(d);
  EXPECT_EQ(m.leaders[0], (std::vector<doc::Vec3>{{1, 1, 0}}));
  EXPECT_EQ(m.landing, (doc::Vec3{4, 2, 0}));
  EXPECT_EQ(m.text->contents, "HOLE");
  EXPECT_EQ(d.undo_steps(), 1u);
}

TEST(MLeader, TypedOrdersGiveTheSameEntity) {
  test::DrawSession a;
  a.type({"mleader", "2,2", "7,3", "T"});
  test::DrawSession b;
  b.type({"mleader", "l"});
  EXPECT_EQ(shown(b), "Specify leader landing location or [leader arrowHead first/Content first/Options] <Options>:");
  b.type({"7,3"});
  EXPECT_EQ(shown(b), "Specify leader arrowhead location:");
  b.type({"2,2", "T"});
  EXPECT_EQ(last_ml(a), last_ml(b));
  // The order is remembered for the next run.
  b.type({"mleader"});
  EXPECT_EQ(shown(b), "Specify leader landing location or [leader arrowHead first/Content first/Options] <Options>:");
  b.type({"c"});
  EXPECT_EQ(shown(b), "Specify location of the text or [leader arrowHead first/leader Landing first/Options] <Options>:");
  b.type({"7,3"});
  EXPECT_EQ(shown(b), "Enter leader text:");
  b.type({"T"});
  EXPECT_EQ(shown(b), "Specify leader arrowhead location:");
  b.type({"2,2"});
  EXPECT_FALSE(b.running());
  EXPECT_EQ(last_ml(a), last_ml(b));
}

TEST(MLeader, TypedEnterAndCancel) {
  test::DrawSession d;
  // Enter after one point cancels; nothing is drawn.
  d.type({"mleader", "1,1", ""});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), 0u);
  // Max points 4, Enter after the second point ends the line.
  d.type({"mleader", "o", "m", "4", "x", "0,0", "1,1"});
  EXPECT_EQ(shown(d), "Specify next point:");
  d.type({"", "NOTE"});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(last_ml(d).landing, (doc::Vec3{1, 1, 0}));
  EXPECT_EQ(d.s.mleader_options.max_points, 4u);
  // A click on the point just placed is no new point.
  d.type({"mleader", "0,0", "0,0"});
  EXPECT_EQ(shown(d), "Specify next point:");
  ASSERT_TRUE(d.s.input(Input::cancel()));
  EXPECT_FALSE(d.running());
}

TEST(MLeader, TypedOptionsAreCheckedAndRemembered) {
  test::DrawSession d;
  d.type({"mleader", ""});
  EXPECT_EQ(shown(d),
            "Enter an option or [Leader type/leader lAnding/Content type/Maxpoints/First angle/Second angle/eXit options] "
            "<eXit options>:");
  d.type({"m"});
  for (const char* bad : {"1", "65", "-3", "abc", "+"}) {
    d.type({bad});
    EXPECT_EQ(d.last_echo(), "Requires an integer between 2 and 64.") << bad;
  }
  d.type({"+5"});
  EXPECT_EQ(d.s.mleader_options.max_points, 5u);
  d.type({"f", "-10"});
  EXPECT_EQ(d.last_echo(), "Requires a valid angle.");
  d.type({"15", "wrong"});
  EXPECT_EQ(d.last_echo(), "Invalid option keyword.");
  d.type({"l", "n", "a", "n", "x"});
  EXPECT_NEAR(d.s.mleader_options.first_angle, 15 * 0.017453292519943295, 1e-12);
  EXPECT_EQ(d.s.mleader_options.leader_type, commands::annotate::LeaderType::None);
  EXPECT_FALSE(d.s.mleader_options.landing);
  // Leader type none: one point, then the text at it.
  EXPECT_EQ(shown(d), "Specify location of the text or [Options] <Options>:");
  d.type({"3,3", "FREE"});
  EXPECT_FALSE(d.running());
  EXPECT_TRUE(last_ml(d).leaders.empty());
  EXPECT_EQ(last_ml(d).text->attach, 1);
  // Content none with no leader line: nothing can be drawn.
  const std::size_t n = d.count();
  d.type({"mleader", "o", "c", "n", "x", "3,3"});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), n);
  EXPECT_EQ(d.s.history[d.s.history.size() - 2], "A multileader needs a leader line or content; nothing was drawn.");
}

TEST(MLeader, TypedAngleSteps) {
  struct Case {
    double degrees;
    double snapped;
  };
  for (const Case c : {Case{22, 15}, Case{23, 30}}) {
    test::DrawSession d;
    d.type({"mleader", "o", "f", "15", "x", "0,0"});
    const double a = c.degrees * 0.017453292519943295;
    d.type({std::to_string(10 * std::cos(a)) + "," + std::to_string(10 * std::sin(a)), "X"});
    const doc::Vec3 l = last_ml(d).landing;
    EXPECT_NEAR(std::atan2(l.y, l.x) / 0.017453292519943295, c.snapped, 1e-6);
    EXPECT_NEAR(std::hypot(l.x, l.y), 10, 1e-5);
  }
}

TEST(MLeader, TypedBlockContent) {
  test::DrawSession d;
  define_pin(d);
  d.type({"mleader", "o", "c", "b"});
  EXPECT_EQ(shown(d), "Enter block name:");
  d.type({"NOPE"});
  EXPECT_EQ(d.last_echo(), "Block \"NOPE\" not found.");
  d.type({"pin"});
  EXPECT_EQ(shown(d), "Specify block attachment or [Center extents/Insertion point] <Center extents>:");
  d.type({"i", "x", "0,0", "5,0"});
  EXPECT_FALSE(d.running());
  ASSERT_TRUE(last_ml(d).block);
  EXPECT_EQ(last_ml(d).block->block, "PIN");
  EXPECT_NEAR(last_ml(d).block->insert.x, 5.36, 1e-12);
  // Remembered: the next run draws the block again without asking for text.
  d.type({"mleader", "0,0", "-5,0"});
  EXPECT_FALSE(d.running());
  EXPECT_NEAR(last_ml(d).block->insert.x, -5.36, 1e-12);
  // Once the block is gone the content falls back to text.
  (*d.s.doc_mut())->blocks.mut().erase("PIN");
  d.type({"mleader", "0,0", "5,0"});
  EXPECT_EQ(shown(d), "Enter leader text:");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
