// OVERKILL: exact duplicates, collinear lines, arcs and circles on one
// circle, polyline vertices, the options, the parameter errors, the report
// and the interactive form; one undo step per run.
#include <gtest/gtest.h>

#include <numbers>

#include "base/json.hpp"
#include "commands/overkill/overkill.hpp"
#include "doc/dimension.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
constexpr double kPi = std::numbers::pi;

// A fresh session for each case, so entities and undo steps can't leak from one run into the next.
// Commands go through run, which takes the parameters as JSON text; results are read back by
// handle.
struct Fixture {
  Session s;
  Fixture() { (void)s.new_drawing(false); }
  // A refused add is recorded as a test failure and yields a default handle, so the test body goes
  // on instead of dereferencing an empty result.
  Handle add(doc::EntityKind k) {
    auto h = s.add_entity(std::move(k));
    EXPECT_TRUE(h);
    return h ? *h : Handle{};
  }
  // Bad JSON is a mistake in the test and is reported with its text, while an error from the
  // command itself goes back to the caller, which may expect it.
  std::expected<JsonValue, EngineError> run(const char* params) {
    auto p = parse_json(params);
    EXPECT_TRUE(p) << params;
    return s.execute("overkill", *p);
  }
  doc::EntityRef get(Handle h) { return s.drawing()->entity(h); }
  std::uint64_t count() { return s.drawing()->model->size(); }
};

doc::Line line(double x1, double y1, double x2, double y2) { return doc::Line{{x1, y1, 0}, {x2, y2, 0}}; }

TEST(Overkill, ExactDuplicatesKeepTheFirst) {
  Fixture f;
  const Handle a = f.add(line(0, 0, 10, 0));
  const Handle b = f.add(line(0, 0, 10, 0));
  // Taken after both adds, so the later comparisons measure the command runs alone.
  const std::size_t steps = f.s.state()->undo.size();
  auto r = f.run("{}");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("duplicates")->as_u64(), 1u);
  EXPECT_EQ(*r->find("deleted")->as_u64(), 1u);
  EXPECT_TRUE(f.get(a));
  EXPECT_FALSE(f.get(b));
  EXPECT_EQ(f.s.state()->undo.size(), steps + 1);
  // Nothing left to do: no second undo step.
  ASSERT_TRUE(f.run("{}"));
  EXPECT_EQ(f.s.state()->undo.size(), steps + 1);
}

TEST(Overkill, AssociatedCopiesSurvive) {
  for (const bool assoc_on : {true, false}) {
    Fixture f;
    const Handle a = f.add(line(0, 0, 10, 0));
    const Handle b = f.add(line(0, 0, 10, 0));
    doc::Dimension dim;
    // The dimension refers to b, the later copy, which keep-the-first would delete. With
    // associativity on, b must therefore survive and a goes; with it off, the first one stays as
    // usual.
    dim.assoc.push_back(doc::DimAssoc{"defpt", b, {}});
    (void)f.add(doc::EntityKind(dim));
    ASSERT_TRUE(f.run(assoc_on ? "{}" : R"({"associativity": false})"));
    EXPECT_EQ(bool(f.get(a)), !assoc_on);
    EXPECT_EQ(bool(f.get(b)), assoc_on);
  }
}

TEST(Overkill, LargeToleranceRoundsRealsButNeverCodesOrFlags) {
  Fixture f;
  // Lines 0.4 apart are equal at tolerance 1 ...
  const Handle a = f.add(line(0, 0, 10, 0));
  const Handle b = f.add(line(0, 0.4, 10, 0.4));
  // ... but column counts 2 and 3 (integers) stay apart whatever the
  // tolerance: rounding 2/1000 and 3/1000 would make them one.
  doc::Insert two;
  // At tolerance 1000 the counts would become 0.002 and 0.003 and both round to 0, so the two
  // inserts differ only as long as integers skip the rounding.
  two.block = "B";
  two.cols = 2;
  doc::Insert three = two;
  three.cols = 3;
  const Handle i2 = f.add(doc::EntityKind(two));
  const Handle i3 = f.add(doc::EntityKind(three));
  auto r = f.run(R"({"tolerance": 1000})");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(f.get(a));
  EXPECT_FALSE(f.get(b));
  EXPECT_TRUE(f.get(i2));
  EXPECT_TRUE(f.get(i3));
  // The one duplicate is the pair of lines. Merged inserts would raise this to 2 even if the
  // handle checks above were changed.
  EXPECT_EQ(*r->find("duplicates")->as_u64(), 1u);
}

TEST(Overkill, QuantizeLeavesIntegersAlone) {
  // quantize works in place and walks into nested arrays. With step 1, 2.4 goes to 2.0 and 7.6 to
  // 8.0, while 2, -3, 5 and the string keep their values.
  JsonValue v = *parse_json(R"({"a": 2, "b": -3, "c": 2.4, "d": [7.6, 5], "e": "x"})");
  commands::overkill::quantize(v, 1);
  EXPECT_EQ(to_json(v), to_json(*parse_json(R"({"a": 2, "b": -3, "c": 2.0, "d": [8.0, 5], "e": "x"})")));
}

TEST(Overkill, ColourCountsUnlessIgnored) {
  // The second run also mixes the case of the property names: "COLOR" and "layer" both have to be
  // understood.
  for (const char* params : {"{}", R"({"ignore": ["COLOR", "layer"]})"}) {
    Fixture f;
    (void)f.add(line(0, 0, 10, 0));
    const Handle b = f.add(line(0, 0, 10, 0));
    // add takes just the geometry, so the colour is set on the stored entity afterwards. From here
    // on the two lines differ in nothing else.
    ASSERT_TRUE(f.s.doc_mut().value()->modify_entity(b, [](doc::Entity& e) {
      e.common.color = doc::Color::from_index(1);
    }));
    ASSERT_TRUE(f.run(params));
    EXPECT_EQ(bool(f.get(b)), std::string(params) == "{}") << params;
  }
}

// One row is two lines, added in the order a, b, with the parameters and the expected outcome. As
// a comes first, it is the one to keep, and the merged geometry is looked for under its handle.
struct LineCase {
  const char* name;
  doc::Line a;
  doc::Line b;
  const char* params;
  bool a_stays;
  bool b_stays;
  // Compared exactly, start and end included, so a merge that turned the keeper round would fail.
  // An empty value skips the check.
  std::optional<doc::Line> a_after;
};

TEST(Overkill, CollinearLines) {
  // Two rows are easy to misread. "inside" is deleted although partialOverlap is false, because 2
  // to 5 lies wholly within 0 to 10. In "reversed keeper" a runs from 10 to 0 and b reaches 15, so
  // the union 0 to 15 is written from 15 back to 0, in a's own direction.
  const LineCase cases[] = {
      {"reverse", line(0, 0, 10, 0), line(10, 0, 0, 0), "{}", true, false, line(0, 0, 10, 0)},
      {"partial", line(0, 0, 10, 0), line(5, 0, 15, 0), "{}", true, false, line(0, 0, 15, 0)},
      {"partial off", line(0, 0, 10, 0), line(5, 0, 15, 0), R"({"partialOverlap": false})", true, true,
       line(0, 0, 10, 0)},
      {"end to end off", line(0, 0, 10, 0), line(10, 0, 20, 0), "{}", true, true, line(0, 0, 10, 0)},
      {"end to end on", line(0, 0, 10, 0), line(10, 0, 20, 0), R"({"endToEnd": true})", true, false,
       line(0, 0, 20, 0)},
      {"inside", line(0, 0, 10, 0), line(2, 0, 5, 0), R"({"partialOverlap": false})", true, false, line(0, 0, 10, 0)},
      {"reversed keeper keeps its sense", line(10, 0, 0, 0), line(5, 0, 15, 0), "{}", true, false,
       line(15, 0, 0, 0)},
      {"gap", line(0, 0, 10, 0), line(11, 0, 20, 0), R"({"endToEnd": true})", true, true, line(0, 0, 10, 0)},
      {"parallel apart", line(0, 0, 10, 0), line(0, 1, 10, 1), "{}", true, true, line(0, 0, 10, 0)},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const Handle a = f.add(c.a);
    const Handle b = f.add(c.b);
    ASSERT_TRUE(f.run(c.params));
    // Fatal, unlike the check of b, because a is dereferenced below.
    ASSERT_EQ(bool(f.get(a)), c.a_stays);
    EXPECT_EQ(bool(f.get(b)), c.b_stays);
    if (c.a_after) {
      EXPECT_EQ(*f.get(a)->kind.get_if<doc::Line>(), *c.a_after);
    }
  }
}

TEST(Overkill, ArcsAndCircles) {
  {
    Fixture f;
    // The full circle absorbs both later entities but they are counted apart: c2 is an exact
    // duplicate, while the arc from 0 to 1 radian merely lies on the same circle and counts as
    // overlapping.
    const Handle c = f.add(doc::Circle{{1, 1, 0}, 5});
    const Handle a = f.add(doc::Arc{{1, 1, 0}, 5, 0, 1});
    const Handle c2 = f.add(doc::Circle{{1, 1, 0}, 5});
    auto r = f.run("{}");
    ASSERT_TRUE(r);
    EXPECT_TRUE(f.get(c));
    EXPECT_FALSE(f.get(a));
    EXPECT_FALSE(f.get(c2));
    EXPECT_EQ(*r->find("duplicates")->as_u64(), 1u);
    EXPECT_EQ(*r->find("overlapping")->as_u64(), 1u);
  }
  {
    Fixture f;
    const Handle a = f.add(doc::Arc{{0, 0, 0}, 5, 0, kPi / 2});
    // This arc runs from 80 to 180 degrees and shares 10 degrees with the first, 0 to 90. The
    // union is 0 to 180 degrees, stored in the first arc.
    const Handle b = f.add(doc::Arc{{0, 0, 0}, 5, 80 * kPi / 180, kPi});
    ASSERT_TRUE(f.run("{}"));
    ASSERT_TRUE(f.get(a));
    EXPECT_FALSE(f.get(b));
    const auto* arc = f.get(a)->kind.get_if<doc::Arc>();
    EXPECT_NEAR(arc->start, 0, 1e-12);
    EXPECT_NEAR(arc->end, kPi, 1e-12);
  }
  for (const bool end_to_end : {false, true}) {
    Fixture f;
    // The arcs run from 270 degrees to 0 and from 0 to 90, so they merely touch, and they do so
    // where the angle wraps. Without endToEnd both stay; with it the result starts at 270 and ends
    // at 90, with start greater than end.
    const Handle a = f.add(doc::Arc{{0, 0, 0}, 5, 3 * kPi / 2, 0});
    const Handle b = f.add(doc::Arc{{0, 0, 0}, 5, 0, kPi / 2});
    ASSERT_TRUE(f.run(end_to_end ? R"({"endToEnd": true})" : "{}"));
    EXPECT_EQ(f.count(), end_to_end ? 1u : 2u);
    if (end_to_end) {
      // Either arc may be the survivor here; the test fixes the merged angles, not the handle.
      const auto* arc = f.get(a) ? f.get(a)->kind.get_if<doc::Arc>() : f.get(b)->kind.get_if<doc::Arc>();
      ASSERT_NE(arc, nullptr);
      EXPECT_NEAR(arc->start, 3 * kPi / 2, 1e-12);
      EXPECT_NEAR(arc->end, kPi / 2, 1e-12);
    }
  }
  {
    // Arcs covering the whole turn become the keeper's circle.
    Fixture f;
    // 0 to 180 degrees together with 90 to 360 leaves no gap, and a full turn can't be told from
    // an empty arc by its end angles, hence the change of kind.
    const Handle a = f.add(doc::Arc{{0, 0, 0}, 5, 0, kPi});
    (void)f.add(doc::Arc{{0, 0, 0}, 5, kPi / 2, 2 * kPi});
    ASSERT_TRUE(f.run("{}"));
    ASSERT_TRUE(f.get(a));
    EXPECT_NE(f.get(a)->kind.get_if<doc::Circle>(), nullptr);
  }
}

TEST(Overkill, PolylineVertices) {
  Fixture f;
  doc::LwPolyline open;
  // Two of the five vertices are superfluous: (5,0) lies on the straight run to (10,0), and (10,0)
  // is repeated. The corner points (0,0), (10,0) and (10,5) remain.
  open.vertices = {{{0, 0}}, {{5, 0}}, {{10, 0}}, {{10, 0}}, {{10, 5}}};
  const Handle p = f.add(doc::EntityKind(open));
  doc::LwPolyline closed;
  closed.closed = true;
  // The repeated (0,0) stays: without it this closed polyline would drop to two vertices. It adds
  // nothing to the segment count, so the 2 below comes from the open one alone.
  closed.vertices = {{{0, 0}}, {{0, 0}}, {{5, 5}}};
  const Handle q = f.add(doc::EntityKind(closed));
  auto r = f.run("{}");
  ASSERT_TRUE(r);
  EXPECT_EQ(f.get(p)->kind.get_if<doc::LwPolyline>()->vertices.size(), 3u);
  EXPECT_EQ(f.get(q)->kind.get_if<doc::LwPolyline>()->vertices.size(), 3u);
  EXPECT_EQ(*r->find("segments")->as_u64(), 2u);
  EXPECT_EQ(*r->find("message")->as_string(),
            "0 duplicate(s) deleted\n2 overlapping object(s) or segment(s) deleted (2 polyline segment(s))");
}

TEST(Overkill, LockedLayersAndTargets) {
  Fixture f;
  const Handle a = f.add(line(0, 0, 10, 0));
  const Handle b = f.add(line(0, 0, 10, 0));
  const Handle c = f.add(line(0, 0, 10, 0));
  // b equals the other two but isn't listed, so it must be neither deleted nor used as the keeper.
  JsonValue p(JsonObject{{"handles", JsonArray{a.hex(), c.hex()}}});
  ASSERT_TRUE(f.s.execute("overkill", p));
  EXPECT_TRUE(f.get(b));
  EXPECT_FALSE(f.get(c));
  // An empty list means no targets, unlike a missing one, which takes in the whole drawing. a and
  // b are still equal at this point and must both be left.
  auto empty = f.run(R"({"handles": []})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty->find("deleted")->as_u64(), 0u);
}

TEST(Overkill, ParameterErrors) {
  Fixture f;
  const std::pair<const char*, const char*> cases[] = {
      {R"({"tolerance": -1})", "tolerance must be a number from 0 to 1000000"},
      {R"({"tolerance": 2000000})", "tolerance must be a number from 0 to 1000000"},
      {R"({"tolerance": "1"})", "`tolerance` must be a number"},
      {R"({"ignore": "layer"})", "`ignore` must be a list of property names, got \"layer\""},
      {R"({"ignore": ["weight"]})", "`ignore`: unknown property \"weight\""},
      {R"({"plines": 1})", "`plines` must be true or false"},
  };
  for (const auto& [params, message] : cases) {
    auto r = f.run(params);
    ASSERT_FALSE(r) << params;
    // The whole error value is compared, so the command name has to match as well as the message.
    EXPECT_EQ(r.error(), EngineError::invalid_params("overkill", message));
  }
  // The upper bound itself is allowed, and property names match in any case. The key tolerance
  // appears twice, once as null, and the call has to be accepted all the same.
  EXPECT_TRUE(f.run(R"({"tolerance": 1000000, "ignore": ["Layer", "COLOR"], "tolerance": null})"));
}

TEST(Overkill, ReportMessage) {
  // The three numbers are duplicates, overlaps and polyline segments. The second line adds the
  // last two, 3 + 4 = 7, and names the segments again in brackets; with no segments the brackets
  // are left out, as the next check shows.
  EXPECT_EQ(commands::overkill::report_message({2, 3, 4}),
            "2 duplicate(s) deleted\n7 overlapping object(s) or segment(s) deleted (4 polyline segment(s))");
  EXPECT_EQ(commands::overkill::report_message({}), "0 duplicate(s) deleted\n0 overlapping object(s) or segment(s) deleted");
}

TEST(Overkill, InteractiveWithPreselection) {
  Fixture f;
  const Handle a = f.add(line(0, 0, 10, 0));
  const Handle b = f.add(line(0, 0, 10, 0));
  // With objects already selected the command skips the selection prompt and opens at its options.
  f.s.set_selection({a, b});
  ASSERT_TRUE(f.s.start("overkill"));
  EXPECT_EQ(f.s.current_prompt()->text, "Enter an option to change");
  ASSERT_TRUE(f.s.input(Input::text("ignore")));
  EXPECT_EQ(f.s.current_prompt()->text, "Property to ignore or compare again (ignored: None)");
  ASSERT_TRUE(f.s.input(Input::text("layer")));
  EXPECT_EQ(f.s.current_prompt()->text, "Property to ignore or compare again (ignored: LAyer)");
  // Naming a property a second time takes it off the list again, whatever its case.
  ASSERT_TRUE(f.s.input(Input::text("LAYER")));
  EXPECT_EQ(f.s.current_prompt()->text, "Property to ignore or compare again (ignored: None)");
  // This Enter just leaves the property list; the one after the tolerance runs the command.
  ASSERT_TRUE(f.s.input(Input::enter()));
  ASSERT_TRUE(f.s.input(Input::text("tolerance")));
  // The input call itself succeeds. The refusal shows up in the history and the tolerance prompt
  // stays open, so the "0" that follows is its answer.
  ASSERT_TRUE(f.s.input(Input::text("abc")));
  EXPECT_EQ(f.s.history.back(), "Requires a number.");
  ASSERT_TRUE(f.s.input(Input::text("0")));
  ASSERT_TRUE(f.s.input(Input::enter()));
  EXPECT_FALSE(f.s.running);
  EXPECT_FALSE(f.get(b));
  // The selection held b, which no longer exists.
  EXPECT_TRUE(f.s.selection().empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
