// The scripted grip commands: single and multi-grip stretches, moves about
// a grip, rotate, scale, mirror and the multifunction options.
#include "commands/grips/gripcmds.hpp"

#include <gtest/gtest.h>

#include <string>

#include "commands/grips/griphot.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using test::DrawSession;

// Both points get z 0, so the tests can compare whole Vec3 values exactly.
doc::Line seg(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

// Each test runs on its own DrawSession. Objects added through add() leave no undo step: one add
// and two moves count 2 steps in the first test, and one add with only refusals counts 0 in the
// second.
struct GripCmds : ::testing::Test {
  DrawSession t;
  doc::Handle add(doc::EntityKind k) { return *t.s.add_entity(std::move(k)); }
  // The handle must name a line, since get_if finds nothing for another kind. Look the line up
  // again after each command instead of keeping the reference, because it points into the drawing
  // as it was then.
  const doc::Line& line(doc::Handle h) { return *t.drawing().entity(h)->kind.get_if<doc::Line>(); }
  // The quotes are part of the result, so it can be spliced into raw JSON as a string value.
  std::string ref(doc::Handle h) { return "\"" + h.hex() + "\""; }
};

TEST_F(GripCmds, MoveStretchesOrMovesAboutTheGrip) {
  const doc::Handle h = add(seg({1, 1}, {10, 1}));
  // Grip 0 is the start point. With no mode given only that end moves, so b keeps (10,1).
  ASSERT_TRUE(t.call("grip.move", R"({"handle":)" + ref(h) + R"(,"index":0,"to":[0,0]})"));
  EXPECT_EQ(line(h).a, (doc::Vec3{0, 0, 0}));
  EXPECT_EQ(line(h).b, (doc::Vec3{10, 1, 0}));
  // MOVE shifts the whole line by target minus grip, here (2,0) - (0,0), which takes b from (10,1)
  // to (12,1).
  ASSERT_TRUE(t.call("grip.move", R"({"handle":)" + ref(h) + R"(,"index":0,"to":[2,0],"mode":"MOVE"})"));
  EXPECT_EQ(line(h).a, (doc::Vec3{2, 0, 0}));
  EXPECT_EQ(line(h).b, (doc::Vec3{12, 1, 0}));
  EXPECT_EQ(t.undo_steps(), 2u);
}

TEST_F(GripCmds, RefusalsNameTheirCause) {
  const doc::Handle h = add(seg({0, 0}, {10, 0}));
  // The table lives inside the test because its parameters need the handle of the line just added.
  struct Case {
    std::string id, params, message;
  } cases[] = {
      {"grip.move", R"({"to":[1,1]})", "`handle` is required"},
      {"grip.scale", R"({"handles":[)" + ref(h) + R"(],"base":[0,0],"factor":0})", "factor must be positive"},
      {"grip.mirror", R"({"handles":[)" + ref(h) + R"(],"base":[0,0],"to":[0,0]})",
       "the mirror line needs two distinct points"},
      {"grip.option", R"({"handle":)" + ref(h) + R"(,"index":1,"option":"lengthen","value":2})",
       "that option doesn't apply to this grip, or the result would be degenerate"},
      {"grip.option", R"({"handle":)" + ref(h) + R"(,"index":0,"option":"stretch"})",
       "`option` must be addVertex, removeVertex, toArc, toLine, lengthen or radius"},
      {"grip.stretch", R"({"grips":[]})", "`grips` is empty"},
      {"grip.stretch", R"({"grips":[[)" + ref(h) + R"(]]})", "`grips`: [\"" + h.hex() + "\"] is not a [handle, index] pair"},
      {"grip", "{}", "GRIP is interactive; use grip.stretch, grip.move, grip.rotate, grip.scale or grip.mirror"},
  };
  // The message is searched for inside the refusal, so text around it doesn't matter.
  for (const Case& c : cases) {
    const std::string got = t.refusal(c.id, c.params);
    EXPECT_NE(got.find(c.message), std::string::npos) << c.id << " " << c.params << ": " << got;
  }
  // The selection now stands in for the missing handle, so the refusals move on to the next
  // parameter that is lacking.
  t.s.set_selection({h});
  EXPECT_NE(t.refusal("grip.move", R"({"to":[1,1]})").find("`index` (grip number) is required"), std::string::npos);
  EXPECT_NE(t.refusal("grip.scale", R"({"base":[0,0],"factor":"2"})").find("`to`"), std::string::npos);
  EXPECT_EQ(t.undo_steps(), 0u);  // refusals leave no step
}

// The three steps build on each other: the line (1,0)-(2,0) is turned to (0,1)-(0,2), then scaled,
// then mirrored, so their order can't change without new numbers.
TEST_F(GripCmds, RotateScaleMirrorAboutTheBase) {
  const doc::Handle h = add(seg({1, 0}, {2, 0}));
  ASSERT_TRUE(t.call("grip.rotate", R"({"handles":[)" + ref(h) + R"(],"base":[0,0],"angle":90})"));
  // A quarter turn computed in floating point may miss 0 by a rounding error, hence the tolerance.
  EXPECT_NEAR(line(h).a.x, 0, 1e-12);
  EXPECT_NEAR(line(h).a.y, 1, 1e-12);
  // The base may be a grip instead of a point: baseHandle with index 0 gives the start of the
  // line, (0,1).
  ASSERT_TRUE(t.call("grip.scale", R"({"handles":[)" + ref(h) + R"(],"baseHandle":)" + ref(h) +
                                       R"(,"index":0,"factor":3})"));
  EXPECT_NEAR(line(h).b.y, 4, 1e-12);  // from (0,1): (0,2) scaled by 3 about (0,1)
  // The mirror line is the x axis, so the copy's start (0,1) lands on (0,-1).
  auto r = t.call("grip.mirror", R"({"handles":[)" + ref(h) + R"(],"base":[0,0],"to":[1,0],"copy":true})");
  ASSERT_TRUE(r);
  const auto* hs = r->find("handles")->if_array();
  ASSERT_EQ(hs->size(), 1u);
  // The answer names objects by hex text, which has to be parsed back into a handle for a lookup.
  const doc::Handle copy = *doc::Handle::parse_hex(*(*hs)[0].if_string());
  EXPECT_NE(copy, h);
  EXPECT_NEAR(line(copy).a.y, -1, 1e-12);
  EXPECT_NEAR(line(h).a.y, 1, 1e-12);  // the source stays
}

TEST_F(GripCmds, StretchCarriesCoincidentEnds) {
  const doc::Handle a = add(seg({0, 0}, {10, 0}));
  const doc::Handle b = add(seg({10, 0}, {10, 10}));
  // Grip 2 of a is its end (10,0), where b starts. Listing both under handles lets b's start go
  // along to (12,3).
  auto r = t.call("grip.stretch",
                  R"({"handle":)" + ref(a) + R"(,"handles":[)" + ref(a) + "," + ref(b) + R"(],"index":2,"to":[12,3]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(line(a).b, (doc::Vec3{12, 3, 0}));
  EXPECT_EQ(line(b).a, (doc::Vec3{12, 3, 0}));
  EXPECT_EQ(r->find("handles")->if_array()->size(), 2u);
}

TEST_F(GripCmds, SeveralHotGripsAndCopies) {
  const doc::Handle a = add(seg({0, 0}, {10, 0}));
  const doc::Handle b = add(seg({0, 5}, {10, 5}));
  auto r = t.call("grip.stretch", R"({"grips":[[)" + ref(a) + R"(,2],[)" + ref(b) + R"(,2]],"delta":[1,1],"copy":true,"handles":[]})");
  ASSERT_TRUE(r);
  const auto* hs = r->find("handles")->if_array();
  ASSERT_EQ(hs->size(), 2u);
  EXPECT_EQ(line(a).b, (doc::Vec3{10, 0, 0}));
  // The answer follows the order of grips, so its second entry is the copy of b: (10,5) + (1,1) =
  // (11,6).
  EXPECT_EQ(line(*doc::Handle::parse_hex(*(*hs)[1].if_string())).b, (doc::Vec3{11, 6, 0}));
  EXPECT_EQ(t.count(), 4u);
  // Only the first 1000 pairs are read: a bad 1001st pair goes unnoticed.
  std::string many = R"({"grips":[)";
  // All 1000 pairs name the same grip. It is still shifted only once, to (0,1) and not (0,1000).
  for (int i = 0; i < 1000; ++i) many += "[" + ref(a) + ",0],";
  many += R"("junk"],"delta":[0,1]})";
  // The streamed refusal runs only if the call has failed, so a passing test doesn't stretch the
  // line twice.
  EXPECT_TRUE(t.call("grip.stretch", many)) << t.refusal("grip.stretch", many);
  EXPECT_EQ(line(a).a, (doc::Vec3{0, 1, 0}));
}

TEST_F(GripCmds, DimensionLineFollowsTextMovedByTheScriptedStretchOnly) {
  // Two equal dimensions, each with its text at (5,5) and its line at y = 5, are edited at the
  // same grip in two ways.
  doc::Dimension d;
  d.kind.v = doc::DimKind::Linear{};
  d.p13 = {0, 0, 0};
  d.p14 = {10, 0, 0};
  d.defpt = {0, 5, 0};
  d.text_mid = {5, 5, 0};
  const doc::Handle a = add(d);
  const doc::Handle b = add(d);
  // The lambda returns a copy, so its result stays valid whatever the next command does.
  const auto dim = [&](doc::Handle h) { return *t.drawing().entity(h)->kind.get_if<doc::Dimension>(); };
  ASSERT_TRUE(t.call("grip.stretch", R"({"handle":)" + ref(a) + R"(,"index":3,"to":[5,20]})"));
  EXPECT_GT(dim(a).defpt.y, 15);  // the dimension line went with the text
  // The interactive edit of the same grip moves only the text and leaves defpt at (0,5).
  ASSERT_TRUE(commands::griphot::start_grip_edit(t.s, std::vector<commands::gripcmds::GripRef>{{b, 3}}));
  ASSERT_TRUE(t.s.input(Input::point({5, 20})));
  EXPECT_EQ(dim(b).text_mid, (doc::Vec3{5, 20, 0}));
  EXPECT_EQ(dim(b).defpt, (doc::Vec3{0, 5, 0}));
}

TEST_F(GripCmds, OptionAndLockedLayers) {
  doc::LwPolyline pl;
  pl.vertices = {{{0, 0}, 0, 0, 0}, {{10, 0}, 0, 0, 0}, {{10, 10}, 0, 0, 0}};
  const doc::Handle p = add(pl);
  // Grip 2 of this polyline is vertex 1, the corner at (10,0).
  auto r = t.call("grip.option", R"({"handle":)" + ref(p) + R"(,"index":2,"option":"removeVertex"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(t.drawing().entity(p)->kind.get_if<doc::LwPolyline>()->vertices.size(), 2u);
  const doc::Handle l = add(seg({0, 0}, {10, 0}));
  // Locking comes after the add. Both commands must then refuse with the same sentence.
  t.lock(l);
  EXPECT_NE(t.refusal("grip.option", R"({"handle":)" + ref(l) + R"(,"index":2,"option":"lengthen","value":1})")
                .find("The object is on a locked layer."),
            std::string::npos);
  EXPECT_NE(t.refusal("grip.stretch", R"({"handle":)" + ref(l) + R"(,"index":2,"to":[1,1]})")
                .find("The object is on a locked layer."),
            std::string::npos);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
