// POINT, DIVIDE and MEASURE: scripted calls with their refusals, markers as
// points or aligned block references, measuring from the nearer end, typed
// sessions, and the indexed arc-length walk against the plain one.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "base/cow.hpp"
#include "doc/block.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "draw_support.hpp"
#include "engine/curves.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
constexpr double kPi = std::numbers::pi;

// The skip argument counts leading entities of every kind, not points, so a caller passes the
// number of entities its setup already made. Whatever follows that is not a point is passed over
// silently.
std::vector<Vec2> point_positions(const test::DrawSession& d, std::size_t skip) {
  std::vector<Vec2> out;
  const auto es = d.entities();
  for (std::size_t i = skip; i < es.size(); ++i) {
    if (const auto* p = es[i]->kind.get_if<doc::Point>()) out.push_back(p->p.xy());
  }
  return out;
}

// The size check returns from this helper alone when it fails, so the calling test carries on. It
// has to come first, because the loop indexes got by the length of want.
void expect_near(const std::vector<Vec2>& got, std::initializer_list<Vec2> want) {
  ASSERT_EQ(got.size(), want.size());
  std::size_t i = 0;
  for (const Vec2 w : want) {
    EXPECT_NEAR(got[i].x, w.x, 1e-9) << i;
    EXPECT_NEAR(got[i].y, w.y, 1e-9) << i;
    ++i;
  }
}

TEST(DrawPoint, ScriptedCalls) {
  struct Case {
    const char* params;
    std::size_t points;
    const char* error;
  };
  // A bad `at` does no harm while `points` is valid, and an empty list is a success that adds
  // nothing. One bad element in `points` refuses the whole call, so the good point before it is
  // not added either.
  const Case cases[] = {
      {R"({"at": [1, 2]})", 1, ""},
      {R"({"points": []})", 0, ""},
      {R"({"at": "x", "points": [[0,0],[1,1]]})", 2, ""},
      {R"({})", 0, "invalid parameters for `point`: `at` or `points` is required"},
      {R"({"points": [[0,0], "x"]})", 0, "invalid parameters for `point`: `at` or `points` is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    // A new session for each row lets the entity count stand for what this one call added.
    test::DrawSession d;
    auto r = d.call("point", c.params);
    EXPECT_EQ(r ? std::string() : r.error().display(), c.error);
    EXPECT_EQ(d.count(), c.points);
    // Even the call with an empty list has to report a handles array, with size 0.
    if (r) {
      EXPECT_EQ(r->find("handles")->if_array()->size(), c.points);
    }
  }
  test::DrawSession d;
  std::string params = R"({"points": [)";
  // The loop includes both ends, so it writes 20001 points, one more than the limit.
  for (int i = 0; i <= 20000; ++i) params += (i ? ",[" : "[") + std::to_string(i) + ",1]";
  params += "]}";
  // The command is called as point.multiple, yet the refusal text names `point`.
  EXPECT_EQ(d.refusal("point.multiple", params),
            "invalid parameters for `point`: `points` holds more than 20000 points");
}

TEST(DrawPoint, TypedSingleAndMultiple) {
  test::DrawSession d;
  d.type({"point"});
  EXPECT_EQ(d.last_echo(), "Current point modes:  PDMODE=0  PDSIZE=0.0000");
  // The plain form ends by itself after one point, and the typed 2D point gets z = 0.
  d.type({"1,2"});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.last_as<doc::Point>().p, (geom::Vec3{1, 2, 0}));
  // The multiple form stays open after each point until an empty line ends it.
  d.type({"point.multiple", "0,0", "3,3", "5,5"});
  EXPECT_TRUE(d.running());
  d.type({""});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), 4u);
  // One single point plus three from the multiple form make four entities but two undo steps: a
  // whole multiple session is undone at once.
  EXPECT_EQ(d.undo_steps(), 2u);
}

struct MarkCase {
  const char* id;
  const char* params;
  std::initializer_list<Vec2> points;
  const char* error;
};

TEST(DrawDivide, ScriptedCallsOnALineAndACircle) {
  const MarkCase cases[] = {
      {"divide", R"({"handle": "100", "segments": 4})", {{2.5, 0}, {5, 0}, {7.5, 0}}, ""},
      {"divide", R"({"handle": "101", "segments": 4})", {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, ""},
      {"measure", R"({"handle": "100", "length": 2.5})", {{2.5, 0}, {5, 0}, {7.5, 0}}, ""},
      {"measure", R"({"handle": "100", "length": 10})", {}, ""},
      {"measure", R"({"handle": "100", "length": 2.5, "from": [9, 1]})", {{7.5, 0}, {5, 0}, {2.5, 0}}, ""},
      {"measure", R"({"handle": "100", "length": 4, "from": [5, 1]})", {{4, 0}, {8, 0}}, ""},
      {"divide",
       R"({"handle": "100", "segments": 1})",
       {},
       "invalid parameters for `divide`: segments must be 2..32767"},
      {"divide",
       R"({"handle": "100", "segments": 4.0})",
       {},
       "invalid parameters for `divide`: `segments` (2..32767) is required"},
      {"divide",
       R"({"handle": "100", "segments": -3})",
       {},
       "invalid parameters for `divide`: `segments` (2..32767) is required"},
      {"divide",
       R"({"handle": "100", "segments": "4"})",
       {},
       "invalid parameters for `divide`: `segments` (2..32767) is required"},
      {"divide", R"({"segments": 4})", {}, "invalid parameters for `divide`: `handle` is required"},
      {"divide", R"({"handle": "100", "segments": 4, "block": "nope"})", {}, "Block \"nope\" not found."},
      {"divide", R"({"handle": "ABC", "segments": 4})", {}, "no such object"},
      {"divide", R"({"handle": "102", "segments": 4})", {}, "Cannot divide/measure that object."},
      {"measure",
       R"({"handle": "100", "length": 0})",
       {},
       "invalid parameters for `measure`: length must be positive (and not tiny)"},
      {"measure",
       R"({"handle": "100", "length": -1})",
       {},
       "invalid parameters for `measure`: length must be positive (and not tiny)"},
      {"measure",
       R"({"handle": "100", "length": 0.0001})",
       {},
       "invalid parameters for `measure`: length must be positive (and not tiny)"},
      {"measure", R"({"handle": "100"})", {}, "invalid parameters for `measure`: `length` (number) is required"},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[10,0]]})"));
    ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 1})"));
    ASSERT_TRUE(d.call("point", R"({"at": [50,50]})"));
    // The three setup calls take undo steps of their own, so the check below compares with the
    // count taken here.
    const std::size_t steps = d.undo_steps();
    auto r = d.call(c.id, c.params);
    EXPECT_EQ(r ? std::string() : r.error().display(), c.error);
    // Skipping 3 drops the line, the circle and the setup point, which would otherwise be counted
    // as a mark.
    expect_near(point_positions(d, 3), c.points);
    // A call that succeeds without placing a mark must not add an undo step; measure with length
    // 10 is that case.
    EXPECT_EQ(d.undo_steps(), steps + (*c.error == '\0' && c.points.size() > 0 ? 1 : 0));
  }
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[10,0]]})"));
  // This is the largest accepted segment count: 32766 marks plus the line itself give 32767
  // entities.
  EXPECT_EQ(d.refusal("divide", R"({"handle": "100", "segments": 32767})"), "");
  EXPECT_EQ(d.count(), 32767u);
}

TEST(DrawDivide, BlockMarkersTurnAlongTheCurve) {
  test::DrawSession d;
  {
    doc::Drawing& dr = **d.s.doc_mut();
    doc::Block b = doc::Block::named("Tick");
    // The block carries an attribute with the value 7, so the test can see that each marker gets
    // its own copy and that the copy moves with the marker.
    doc::Attrib def;
    def.tag = "N";
    def.text.value = "7";
    def.text.insert = {1, 0, 0};
    b.entities.push(doc::Entity{doc::EntityKind(def), doc::Common{}, doc::Handle(0x50)});
    dr.blocks.mut().emplace("Tick", make_cow<doc::Block>(std::move(b)));
  }
  ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 1})"));
  // The name is given in capitals to show that lookup ignores case; the references below must
  // still carry the stored spelling, Tick.
  ASSERT_TRUE(d.call("divide", R"({"handle": "100", "segments": 4, "block": "TICK"})"));
  const auto es = d.entities();
  ASSERT_EQ(es.size(), 5u);
  // On a counterclockwise circle the tangent is the mark's angle plus π/2. Marks at 0, 90, 180 and
  // 270 degrees therefore turn by 90, 180, 270 and 360 degrees, and the last must come back as 0,
  // not 2π.
  const double want[] = {kPi / 2, kPi, 3 * kPi / 2, 0};
  // Index 0 is the circle, so the markers start at 1.
  for (std::size_t i = 0; i < 4; ++i) {
    const auto* ins = es[i + 1]->kind.get_if<doc::Insert>();
    ASSERT_NE(ins, nullptr);
    EXPECT_EQ(ins->block, "Tick");
    EXPECT_NEAR(ins->rotation, want[i], 1e-9) << i;
    ASSERT_EQ(ins->attribs.size(), 1u);
    EXPECT_EQ(ins->attribs[0].text.value, "7");
  }
  // The attribute follows the reference: (1, 0) in the block, turned π/2 at (1, 0).
  const auto* first = es[1]->kind.get_if<doc::Insert>();
  // Turning (1, 0) by 90 degrees gives (0, 1), and adding the insertion point (1, 0) gives (1, 1).
  EXPECT_NEAR(first->attribs[0].text.insert.x, 1, 1e-9);
  EXPECT_NEAR(first->attribs[0].text.insert.y, 1, 1e-9);
  ASSERT_TRUE(d.call("divide", R"({"handle": "100", "segments": 4, "block": "Tick", "align": false})"));
  // The second call appends its four markers after the first five entities, at indices 5 to 8.
  // Without alignment the rotation is exactly 0, so no tolerance is needed.
  for (std::size_t i = 5; i < 9; ++i) EXPECT_EQ(d.entities()[i]->kind.get_if<doc::Insert>()->rotation, 0);
}

TEST(DrawDivide, TypedSessions) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[10,0]]})"));
  d.type({"divide"});
  EXPECT_EQ(d.prompt(), "DIVIDE Select object to divide:");
  // This point lies 5 units off the line, so it selects nothing and the same question stays open
  // for the next pick.
  d.type({"5,5"});
  EXPECT_EQ(d.last_echo(), "*Invalid selection*");
  d.type({"5,0"});
  EXPECT_EQ(d.prompt(), "DIVIDE Enter the number of segments or [Block]:");
  // A number that is not whole and text that is not a number get different messages, and neither
  // ends the command.
  d.type({"3.5"});
  EXPECT_EQ(d.last_echo(), "Requires an integer between 2 and 32767.");
  d.type({"abc"});
  EXPECT_EQ(d.last_echo(), "Requires a number.");
  // The option b switches to the block name question, where an unknown name is reported and the
  // session stays open until the empty line cancels it.
  d.type({"b", "nope"});
  EXPECT_EQ(d.last_echo(), "Block \"nope\" not found.");
  d.type({""});
  EXPECT_EQ(d.last_echo(), "*Cancel*");
  d.type({"divide", "5,0", "4"});
  EXPECT_FALSE(d.running());
  // Skipping 1 drops just the line, which also shows that the cancelled session left no marks
  // behind.
  expect_near(point_positions(d, 1), {{2.5, 0}, {5, 0}, {7.5, 0}});
  // MEASURE picked near the end measures from there; a second point gives the length.
  d.type({"measure", "9,0", "@0,4"});
  EXPECT_FALSE(d.running());
  // The pick at (9, 0) is nearer to the end (10, 0), and the relative point @0,4 lies 4 away, so
  // the marks fall at 10 - 4 = 6 and 6 - 4 = 2. The 4 skipped entities are the line and the three
  // divide points.
  expect_near(point_positions(d, 4), {{6, 0}, {2, 0}});
  // The line, the finished divide and the measure take one step each; the cancelled divide takes
  // none.
  EXPECT_EQ(d.undo_steps(), 3u);
}

TEST(DrawDivide, TypedBlockAndAlignment) {
  test::DrawSession d;
  (*d.s.doc_mut())->blocks.mut().emplace("Tick", make_cow<doc::Block>(doc::Block::named("Tick")));
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[0,10]]})"));
  d.type({"divide", "0,5", "b"});
  EXPECT_EQ(d.prompt(), "DIVIDE Enter name of block to insert:");
  // Reaching the next prompt shows that spaces around the name and its case do not matter.
  d.type({" tick "});
  EXPECT_EQ(d.prompt(), "DIVIDE Align block with object? [Yes/No] <Y>:");
  d.type({""});
  // Once a block is chosen, the question no longer offers the Block option.
  EXPECT_EQ(d.prompt(), "DIVIDE Enter the number of segments:");
  d.type({"2"});
  EXPECT_FALSE(d.running());
  // The empty answer took the default Yes, so the marker follows the line's upward direction, π/2.
  EXPECT_NEAR(d.last_as<doc::Insert>().rotation, kPi / 2, 1e-12);
  d.type({"measure", "0,1", "b", "Tick", "n", "4"});
  EXPECT_FALSE(d.running());
  // One line, one divide marker and two measure markers make four. The pick at (0, 1) measures
  // from the lower end, so with length 4 the marks are at y = 4 and y = 8.
  ASSERT_EQ(d.count(), 4u);
  EXPECT_EQ(d.last_as<doc::Insert>().rotation, 0);
  EXPECT_EQ(d.last_as<doc::Insert>().insert, (geom::Vec3{0, 8, 0}));
  // A length the run refuses keeps the question open.
  d.type({"measure", "0,1", "0.0001"});
  EXPECT_EQ(d.last_echo(), "invalid parameters for `measure`: length must be positive (and not tiny)");
  // The session has to survive the refusal, so that another length can be typed.
  EXPECT_TRUE(d.running());
}

// The indexed walk gives the plain walk's answers, bit for bit, on a chain
// with arcs, a reversed arc and pieces of no length.
TEST(DrawDivide, IndexedWalkMatchesThePlainWalk) {
  // The second number of each vertex is the bulge of the piece that starts there: 1 makes a half
  // circle from (4, 0) to (8, 0), and -0.5 an arc turning the other way. The repeated vertices (0,
  // 0) and (8, 3) make the pieces of zero length.
  doc::LwPolyline p;
  p.vertices = {{{0, 0}, 0, 0, 0}, {{0, 0}, 0, 0, 0}, {{4, 0}, 1, 0, 0}, {{8, 0}, -0.5, 0, 0},
                {{8, 3}, 0, 0, 0}, {{8, 3}, 0, 0, 0}, {{2, 5}, 0, 0, 0}};
  // Closing the polyline adds a piece from (2, 5) back to (0, 0), so the two rounds walk chains of
  // different length.
  for (const bool closed : {false, true}) {
    p.closed = closed;
    const auto chain = curves::Chain::of(p);
    ASSERT_TRUE(chain);
    const curves::ChainIndex index(*chain);
    const double len = chain->len();
    // The steps run from -1% to 101% of the length, so both walks must also give an answer, and
    // the same one, before the start and past the end.
    for (int i = -10; i <= 1010; ++i) {
      const double s = len * i / 1000;
      const auto a = chain->at_length(s);
      const auto b = index.at_length(s);
      ASSERT_TRUE(a && b);
      // These compare exactly on purpose: a tolerance would let the two walks drift apart by
      // rounding.
      EXPECT_EQ(a->first, b->first) << s;
      EXPECT_EQ(a->second, b->second) << s;
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
