// ALIGN: the matrix for one and two point pairs with and without scaling,
// the scripted form's optional pair and flag, and typed sessions with the
// third-pair echo and the scale question.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

void expect_near(Vec2 a, Vec2 b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

Vec2 start_of(const test::DrawSession& f, Handle h) {
  const auto* l = f.drawing().entity(h)->kind.get_if<doc::Line>();
  return {l->a.x, l->a.y};
}
Vec2 end_of(const test::DrawSession& f, Handle h) {
  const auto* l = f.drawing().entity(h)->kind.get_if<doc::Line>();
  return {l->b.x, l->b.y};
}

TEST(ModifyAlign, Matrix) {
  using commands::reshape::align_matrix;
  // One pair: a translation; coincident second sources also.
  EXPECT_EQ(align_matrix({1, 1}, {4, 5}, std::nullopt, true), geom::Mat3::translate(3, 4));
  EXPECT_EQ(align_matrix({1, 1}, {4, 5}, std::pair{Vec2{1, 1}, Vec2{9, 9}}, true), geom::Mat3::translate(3, 4));
  // Quarter turn about d1, then doubled.
  const auto m = align_matrix({0, 0}, {10, 0}, std::pair{Vec2{1, 0}, Vec2{10, 2}}, false);
  expect_near(m.apply({0, 0}), {10, 0});
  expect_near(m.apply({1, 0}), {10, 1});
  const auto k = align_matrix({0, 0}, {10, 0}, std::pair{Vec2{1, 0}, Vec2{10, 2}}, true);
  expect_near(k.apply({1, 0}), {10, 2});
  expect_near(k.apply({0, 1}), {8, 0});
}

TEST(ModifyAlign, ScriptedPairsAndRefusals) {
  test::DrawSession f;
  const Handle line = *f.s.add_entity(doc::Line{{0, 0, 0}, {1, 0, 0}});
  const std::string h = "\"handle\": \"" + line.hex() + "\"";
  EXPECT_EQ(f.refusal("align", "{" + h + ", \"d1\": [1, 1]}"), "invalid parameters for `align`: `s1` ([x, y]) is required");
  EXPECT_EQ(f.undo_steps(), 0u);
  // s2 without d2 drops the pair; "scale" as text means no scaling.
  auto r = f.call("align", "{" + h + R"(, "s1": [0, 0], "d1": [5, 5], "s2": [1, 0], "scale": "yes"})");
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(*r->find("handles"), JsonValue(JsonArray{JsonValue(line.hex())}));
  expect_near(end_of(f, line), {6, 5});
  r = f.call("align", "{" + h + R"(, "s1": [5, 5], "d1": [0, 0], "s2": [6, 5], "d2": [0, 3], "scale": true})");
  ASSERT_TRUE(r.has_value());
  expect_near(start_of(f, line), {0, 0});
  expect_near(end_of(f, line), {0, 3});
  EXPECT_EQ(f.undo_steps(), 2u);
}

TEST(ModifyAlign, TypedOneAndTwoPairs) {
  test::DrawSession f;
  const Handle line = *f.s.add_entity(doc::Line{{0, 0, 0}, {2, 0, 0}});
  // One pair: Enter after the second source point drops it.
  f.type({"align", "1,0", "", "0,0", "10,10", "3,3", ""});
  EXPECT_FALSE(f.running());
  expect_near(start_of(f, line), {10, 10});
  EXPECT_EQ(f.undo_steps(), 1u);
  // Two pairs, a third source point echoed and ignored, then "Yes".
  f.type({"align", "11,10", "", "10,10", "0,0", "12,10", "0,4"});
  EXPECT_NE(f.prompt().find("Specify third source point or <continue>"), std::string::npos);
  f.type({"7,7"});
  EXPECT_EQ(f.last_echo(), "Third pair ignored (2D align).");
  EXPECT_NE(f.prompt().find("Scale objects based on alignment points?"), std::string::npos);
  f.type({"Y"});
  EXPECT_FALSE(f.running());
  expect_near(start_of(f, line), {0, 0});
  expect_near(end_of(f, line), {0, 4});
  // Without scaling (Enter at the question) the length stays.
  f.type({"align", "0,2", "", "0,0", "0,0", "0,4", "4,0", ""});
  f.type({""});
  expect_near(end_of(f, line), {4, 0});
  EXPECT_EQ(f.undo_steps(), 3u);
  // Fewer than two points: cancelled, nothing moved.
  f.type({"align", "1,0", "", "0,0", ""});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.undo_steps(), 3u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
