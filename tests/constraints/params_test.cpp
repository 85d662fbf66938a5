// The parameter table, parameter changes with their re-solve and refusals,
// and the constraint glyphs.
#include "constraints/params.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/json.hpp"
#include "fixture.hpp"

namespace kavrel::constraints {
namespace {
namespace KAVREL_UNITY_ID {

using namespace testing;

TEST(ParameterTable, RowsAndErrors) {
  Fixture f;
  EXPECT_TRUE(parameter_table(f.d).empty());
  EXPECT_TRUE(glyphs(f.d).empty());
  const Handle l = f.line(0, 0, 4, 0);
  const Handle c = f.circle(0, 5, 1);
  // w evaluates to 3, so the dimension w + 1 below gives 4, the present length of the line. z
  // fails on its own without spoiling the other rows.
  f.d.parametric.mut().parameters = {{"w", "3", "width"}, {"z", "w / 0", ""}};
  f.put(Tag::Horizontal, {whole(l)});
  f.put(dist(), {whole(l)}, "d1", "w + 1");
  // With no name to quote, the error text falls back to the constraint id, here #3.
  f.put(Tag::Radius, {whole(c)}, "", "nobody");
  const auto rows = parameter_table(f.d);
  // Two dimensional constraints come first, then the two user parameters. The Horizontal
  // constraint carries no value and gets no row.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(to_json(to_json_value(rows[0])),
            R"({"constraint":2,"description":"Aligned","error":null,"expr":"w + 1","kind":"dimensional","name":"d1","value":4.0})");
  EXPECT_EQ(*rows[1].error, "parameter `#3`: unknown parameter `nobody`");
  EXPECT_EQ(rows[1].description, "Radius");
  EXPECT_EQ(to_json(to_json_value(rows[2])),
            R"({"constraint":null,"description":"width","error":null,"expr":"3","kind":"user","name":"w","value":3.0})");
  EXPECT_FALSE(rows[3].value);
  EXPECT_EQ(*rows[3].error, "division by zero");
}

TEST(SetParameter, ChangesAndResolves) {
  Fixture f;
  const Handle l = f.line(0, 0, 4, 0);
  // A parameter may already share its name with a constraint in the data; its expression 100 shows
  // whether a change went to the wrong one.
  f.d.parametric.mut().parameters = {{"d1", "100", "same name as the constraint"}};
  f.put(Tag::Horizontal, {whole(l)});
  f.put(dist(), {whole(l)}, "d1", "4");
  // The named constraint wins over the parameter of the same name.
  const auto r = set_parameter(f.d, "d1", "  w * 2 ", {});
  ASSERT_FALSE(r);  // w does not exist yet
  EXPECT_EQ(r.error().display(), "parameter `d1`: unknown parameter `w`");
  // An unknown name creates a parameter: it is appended with the text trimmed and the description
  // empty.
  ASSERT_TRUE(set_parameter(f.d, "w", " 4 ", {}));
  EXPECT_EQ(f.d.parametric->parameters.back().expr, "4");
  EXPECT_EQ(f.d.parametric->parameters.back().description, "");
  // With w at 4 the expression gives 8, so the solve stretches the line from 4 to 8.
  ASSERT_TRUE(set_parameter(f.d, "d1", "  w * 2 ", {}));
  EXPECT_EQ((*f.d.constraints)[1].expr, "w * 2");
  EXPECT_EQ(f.d.parametric->parameters[0].expr, "100");
  EXPECT_NEAR(f.line_of(l).b.x - f.line_of(l).a.x, 8, 1e-8);
  // Only w changes, yet the length follows to 10 because d1 is evaluated again through it.
  ASSERT_TRUE(set_parameter(f.d, "w", "5", {}));
  EXPECT_NEAR(f.line_of(l).b.x - f.line_of(l).a.x, 10, 1e-8);
}

TEST(SetParameter, RefusalsLeaveTheDrawing) {
  Fixture f;
  const Handle l = f.line(0, 0, 4, 0);
  f.put(dist(), {whole(l)}, "d1", "4");
  f.d.parametric.mut().parameters = {{"bad", "1 / 0", ""}};
  // The copy shares its tables with f.d, so equal pointers later prove that a refused change did
  // not even swap in a table with the same content.
  const doc::Drawing before = f.d;
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"2x", "1", "invalid parameter name `2x`"},
      {"pi", "1", "invalid parameter name `pi`"},
      {"w", "1 +", "parameter `w`: syntax error: unexpected end"},
      {"w", "2", "parameter `bad`: division by zero"},
  };
  // The last case has a valid name and text: w is refused because the table already holds a
  // parameter that fails. The drawing stays as it was, so the cases do not affect each other.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = set_parameter(f.d, c.name, c.text, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), c.error);
    EXPECT_EQ(f.d.parametric.ptr(), before.parametric.ptr());
    EXPECT_EQ(f.d.constraints.ptr(), before.constraints.ptr());
  }
  // Mending the failing parameter is accepted.
  EXPECT_TRUE(set_parameter(f.d, "bad", "1", {}));
}

TEST(SetParameter, NewlySkippedConstraintRefuses) {
  Fixture f;
  const Handle l = f.line(0, 0, 4, 0);
  const Handle m = f.line(0, 1, 3, 2);
  f.put(Tag::Angular, {whole(l), whole(m)}, "a1", "w");
  f.d.parametric.mut().parameters = {{"w", "10", ""}};
  // The expression itself evaluates well; it is the angle of 400 that makes a1 unusable. The
  // change is refused instead of leaving a1 skipped, and w keeps its old text.
  const auto r = set_parameter(f.d, "w", "400", {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "constraint 1: angle out of range");
  EXPECT_EQ(f.d.parametric->parameters[0].expr, "10");
}

TEST(Glyphs, AnchorsValuesAndSatisfaction) {
  Fixture f;
  const Handle p = f.point(2, 1);
  // The midpoint of this line is (2, 1), the same place as the point, so the two anchors of the
  // Coincident glyph are equal.
  const Handle l = f.line(0, 0, 4, 2);
  const Handle c = f.circle(5, 5, 2);
  const Handle e = f.ellipse(0, 0, 2, 0, 0.5);
  f.put(Tag::Coincident, {whole(p), whole(l)});
  f.put(Tag::Radius, {whole(c)}, "r1", "2");
  f.put(Tag::Horizontal, {whole(e)});
  // This one has both an unknown name and a line where a circle or arc is needed, so it shows no
  // value and counts as unsatisfied, but still gets a glyph.
  f.put(Tag::Radius, {whole(l)}, "r2", "oops");
  const auto g = glyphs(f.d);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(to_json(to_json_value(g[0])),
            "{\"anchors\":[{\"x\":2.0,\"y\":1.0},{\"x\":2.0,\"y\":1.0}],\"dimensional\":false,\"expr\":\"\",\"handles\":[\"" +
                p.hex() + "\",\"" + l.hex() + "\"],\"id\":1,\"kind\":\"Coincident\",\"name\":\"\",\"satisfied\":true,"
                "\"value\":null}");
  ASSERT_EQ(g[1].anchors.size(), 1u);
  EXPECT_EQ(g[1].anchors[0].y, 7);  // the top of the circle
  EXPECT_EQ(g[1].value, 2.0);
  EXPECT_TRUE(g[1].satisfied);
  EXPECT_EQ(g[2].anchors[0].y, 1);  // the end of the minor axis
  EXPECT_TRUE(g[2].satisfied);
  EXPECT_FALSE(g[3].value);
  EXPECT_FALSE(g[3].satisfied);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::constraints
