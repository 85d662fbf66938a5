// WIPEOUT: scripted calls with their refusals, wipeouts from polylines (not
// erased on locked layers), the frame mode, and typed sessions in which a
// refused polyline goes back to the pick instead of repeating the question.
#include <gtest/gtest.h>

#include <string>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

// Exercises the wipeout command with point lists, with polylines named by handle or picked on
// their outline, and with frame modes. The polyline tests first create a source object with
// rectang, pline or circle, then look at whether it survived, at the new boundary and at the undo
// count. Where a call uses the literal handle "100", it means the first entity of a fresh drawing,
// so the source object must be created before anything else.
TEST(DrawWipeout, ScriptedCalls) {
  struct Case {
    const char* params;
    std::size_t points;
    const char* error;
  };
  // Three points on one line enclose nothing and get the same error as two points. One bad element
  // spoils the whole list, which then counts as not given. A frames value that is not a string is
  // passed over in the same way, while the string "yes" is read as a mode and refused.
  const Case cases[] = {
      {R"({"points": [[0,0],[10,0],[10,5]]})", 3, ""},
      {R"({"points": [[0,0],[1,0]]})", 0, "invalid parameters for `wipeout`: need 3+ points enclosing an area"},
      {R"({"points": [[0,0],[5,0],[10,0]]})", 0, "invalid parameters for `wipeout`: need 3+ points enclosing an area"},
      {R"({"points": [[0,0],"x",[1,1]]})", 0,
       "invalid parameters for `wipeout`: `points` (3 or more) or `handle` is required"},
      {R"({"frames": 1})", 0, "invalid parameters for `wipeout`: `points` (3 or more) or `handle` is required"},
      {R"({"frames": "yes"})", 0, "Frames mode must be ON, OFF or Display."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    EXPECT_EQ(d.refusal("wipeout", c.params), c.error);
    // The points column also marks success: 0 means that the call is refused and must leave no
    // entity and no undo step.
    EXPECT_EQ(d.count(), c.points > 0 ? 1u : 0u);
    EXPECT_EQ(d.undo_steps(), c.points > 0 ? 1u : 0u);
    if (c.points > 0) {
      EXPECT_EQ(d.last_as<doc::Wipeout>().boundary.size(), c.points);
    }
  }
  test::DrawSession d;
  std::string params = R"({"points": [)";
  // Makes 20001 points, i from 0 to 20000, in a zigzag between y = 0 and y = 1. They do enclose an
  // area, so it is their number that gets them refused, though the message is the one for missing
  // area.
  for (int i = 0; i <= 20000; ++i) params += (i ? ",[" : "[") + std::to_string(i) + "," + std::to_string(i % 2) + "]";
  params += "]}";
  EXPECT_EQ(d.refusal("wipeout", params), "invalid parameters for `wipeout`: need 3+ points enclosing an area");
}

TEST(DrawWipeout, FramesModes) {
  // Each mode has several spellings: words in either case, a trailing space, the letter d or the
  // digit itself. They map to 0 for off, 1 for on and 2 for display.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"OFF", 0}, {"off ", 0}, {"0", 0}, {"Display but not plot", 2}, {"display", 2}, {"d", 2}, {"2", 2}, {"on", 1}};
  for (const auto& [text, mode] : cases) {
    test::DrawSession d;
    auto r = d.call("wipeout", std::string(R"({"frames": ")") + text + "\"}");
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(to_json(*r), "{\"WIPEOUTFRAME\":" + std::to_string(mode) + "}");
    // The fallback -1 is no valid mode, so a variable that was never written fails the comparison.
    EXPECT_EQ(d.drawing().header->i64("WIPEOUTFRAME", -1), mode);
  }
  test::DrawSession d;
  // Enter at the frames prompt takes the offered default, which leaves the variable at 1 here.
  d.type({"wipeout", "f", ""});
  EXPECT_EQ(d.drawing().header->i64("WIPEOUTFRAME", -1), 1);
  // The refused word keeps the command at the frames prompt, so the "d" below answers the same
  // question.
  d.type({"wipeout", "f", "yes"});
  EXPECT_EQ(d.last_echo(), "Frames mode must be ON, OFF or Display.");
  d.type({"d"});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.drawing().header->i64("WIPEOUTFRAME", -1), 2);
}

TEST(DrawWipeout, FromPolylines) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("rectang", R"({"p1": [0,0], "p2": [10,5]})"));
  const doc::Handle rect = d.last().handle;
  // With erase set, the wipeout replaces the rectangle: the count stays at 1 but the handle is a
  // new one. The boundary takes over the four corners in their order, starting at p1.
  const auto r = d.call("wipeout", "{\"handle\": \"" + rect.hex() + "\", \"erase\": true}");
  EXPECT_NE(d.handle_of(r), rect);
  ASSERT_EQ(d.count(), 1u);
  EXPECT_EQ(d.last_as<doc::Wipeout>().boundary, (std::vector<Vec2>{{0, 0}, {10, 0}, {10, 5}, {0, 5}}));
  // One step for the rectangle and one for the wipeout, which covers the erasing too.
  EXPECT_EQ(d.undo_steps(), 2u);

  struct Case {
    const char* make;
    const char* error;
  };
  const Case cases[] = {
      {R"({"p1": [0,0], "p2": [10,5], "fillet": 1})", "Polylines with arc segments cannot be used for wipeouts."},
      {R"({"vertices": [[0,0],[1,0],[1,1]]})", "The polyline must be closed with at least three vertices."},
      {R"({"center": [0,0], "radius": 1})", "Select a closed polyline."},
  };
  for (const Case& c : cases) {
    test::DrawSession e;
    // The JSON keys tell which command can build the object: "center" means circle, "vertices"
    // means pline, and the remaining row is a rectangle.
    const char* id = std::string_view(c.make).find("center") != std::string_view::npos     ? "circle"
                     : std::string_view(c.make).find("vertices") != std::string_view::npos ? "pline"
                                                                                           : "rectang";
    ASSERT_TRUE(e.call(id, c.make));
    EXPECT_EQ(e.refusal("wipeout", R"({"handle": "100"})"), c.error);
    EXPECT_EQ(e.count(), 1u);
  }
}

TEST(DrawWipeout, LockedPolylineIsNotErased) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("rectang", R"({"p1": [0,0], "p2": [10,5]})"));
  // Locking goes directly through the document and adds no undo step, so the count checked below
  // is still the rectangle's 1.
  d.lock(d.last().handle);
  EXPECT_EQ(d.refusal("wipeout", R"({"handle": "100", "erase": true})"), "The object is on a locked layer.");
  EXPECT_EQ(d.count(), 1u);
  EXPECT_EQ(d.undo_steps(), 1u);
  // Without erasing, the polyline is only read.
  EXPECT_EQ(d.refusal("wipeout", R"({"handle": "100"})"), "");
  EXPECT_EQ(d.count(), 2u);
  // Typed: Yes on the locked polyline goes back to the pick, where Enter ends.
  // The wipeout made above shows no frame, so a pick on the outline finds
  // the polyline under it.
  (**d.s.doc_mut()).header.mut().set("WIPEOUTFRAME", doc::HVal::from_int(0));
  // Enter takes the default Polyline option, 5,0 picks the bottom edge, and "y" asks for the
  // erasing that the locked layer forbids.
  d.type({"wipeout", "", "5,0", "y"});
  EXPECT_EQ(d.last_echo(), "The object is on a locked layer.");
  EXPECT_EQ(d.prompt(), "WIPEOUT Select a closed polyline:");
  // The same pick works with "n", which adds a second wipeout beside the first and the polyline.
  d.type({"5,0", "n"});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), 3u);
}

TEST(DrawWipeout, InteractivePointsAreCapped) {
  test::DrawSession d;
  d.type({"wipeout"});
  // Points go in through input() directly. With this one, 20001 are offered; each call must
  // succeed, yet the boundary ends up with 20000.
  ASSERT_TRUE(d.s.input(Input::point({0, -100})));
  for (int i = 1; i <= 20000; ++i) {
    ASSERT_TRUE(d.s.input(Input::point({static_cast<double>(i), static_cast<double>(i % 2)})));
  }
  d.type({""});
  EXPECT_FALSE(d.running());
  ASSERT_EQ(d.count(), 1u);
  EXPECT_EQ(d.last_as<doc::Wipeout>().boundary.size(), 20000u);
}

TEST(DrawWipeout, TypedSessions) {
  test::DrawSession d;
  d.type({"wipeout"});
  EXPECT_EQ(d.prompt(), "WIPEOUT Specify first point or [Frames/Polyline] <Polyline>:");
  // The three points lie on one line, so Enter is refused, but the points are kept and the command
  // asks for more.
  d.type({"0,0", "5,0", "10,0", ""});
  EXPECT_EQ(d.last_echo(), "A wipeout needs three or more points enclosing an area.");
  EXPECT_EQ(d.prompt(), "WIPEOUT Specify next point or [Undo]:");
  // Undo drops only 10,0. With 10,5 in its place the shape has an area and Enter finishes it.
  d.type({"u", "10,5", ""});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.last_as<doc::Wipeout>().boundary, (std::vector<Vec2>{{0, 0}, {5, 0}, {10, 5}}));
  // A filleted rectangle is refused at the pick, not at the question.
  ASSERT_TRUE(d.call("rectang", R"({"p1": [20,0], "p2": [30,5], "fillet": 1})"));
  d.type({"wipeout", "p", "25,0"});
  EXPECT_EQ(d.last_echo(), "Polylines with arc segments cannot be used for wipeouts.");
  EXPECT_EQ(d.prompt(), "WIPEOUT Select a closed polyline:");
  // Nothing lies at this point, so the pick fails and the command goes on waiting; the Enter that
  // follows cancels it.
  d.type({"50,50"});
  EXPECT_EQ(d.last_echo(), "*Invalid selection*");
  d.type({""});
  EXPECT_EQ(d.last_echo(), "*Cancel*");
  ASSERT_TRUE(d.call("rectang", R"({"p1": [40,0], "p2": [50,5]})"));
  // The pick 45,0 is on the bottom edge of the plain rectangle. It passes the polyline checks, so
  // the erase question appears.
  d.type({"wipeout", "", "45,0"});
  EXPECT_EQ(d.prompt(), "WIPEOUT Erase polyline? [Yes/No] <No>:");
  d.type({"y"});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.last_as<doc::Wipeout>().boundary.size(), 4u);
  EXPECT_EQ(d.count(), 3u);  // the first wipeout, the filleted rectangle, the new wipeout
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
