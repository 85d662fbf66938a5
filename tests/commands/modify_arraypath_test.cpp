// ARRAYPATH: items by count and by spacing on open and closed paths, the
// turn with the path, the MAXARRAY bound checked before anything is made,
// the refusals that leave no step, and the typed machine with its count.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "commands/reshape/arraypath.hpp"
#include "doc/shapes.hpp"
#include "modify_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

struct Paths : test::PieceSession {
  Handle dot = *s.add_entity(doc::Point{{0, 1, 0}, 0});
  Handle open = *s.add_entity(doc::Line{{0, 0, 0}, {10, 0, 0}});
  Handle round = *s.add_entity(doc::Circle{{0, 0, 0}, 6 / std::numbers::pi});  // circumference 12
  std::string params(Handle path, std::string rest) {
    return "{\"handles\": [\"" + dot.hex() + "\", \"" + path.hex() + "\"], \"path\": \"" + path.hex() + "\"" +
           rest + "}";
  }
  std::vector<double> xs(const std::vector<Handle>& hs) const {
    std::vector<double> out;
    for (const Handle h : hs) out.push_back(std::round(as<doc::Point>(h).p.x * 1e9) / 1e9);
    return out;
  }
};

TEST(ModifyArraypath, CountSpacingAndAlign) {
  Paths f;
  // The path among the objects is not copied; the object is the first item.
  auto hs = test::handles_of(f.call("arraypath", f.params(f.open, "")));
  EXPECT_EQ(f.xs(hs), (std::vector<double>{2, 4, 6, 8, 10}));
  hs = test::handles_of(f.call("arraypath", f.params(f.open, R"(, "spacing": 3, "count": 9)")));
  EXPECT_EQ(f.xs(hs), (std::vector<double>{3, 6, 9}));
  hs = test::handles_of(f.call("arraypath", f.params(f.open, R"(, "count": 1)")));
  EXPECT_TRUE(hs.empty());
  // A closed path of length 12: items at 0, 2, ..., 10, each turned with
  // the circle, so the point keeps its offset from the path.
  hs = test::handles_of(f.call("arraypath", f.params(f.round, "")));
  ASSERT_EQ(hs.size(), 5u);
  const double r = 6 / std::numbers::pi;
  const double a = 2 * std::numbers::pi / 6 * 3;  // the third copy: half way round
  const auto& p = f.as<doc::Point>(hs[2]);
  const Vec2 start{r, 0};
  const Vec2 off = Vec2{0, 1} - start;
  EXPECT_NEAR(p.p.x, -r + (std::cos(a) * off.x - std::sin(a) * off.y), 1e-9);
  EXPECT_NEAR(p.p.y, 0 + (std::sin(a) * off.x + std::cos(a) * off.y), 1e-9);
  hs = test::handles_of(f.call("arraypath", f.params(f.round, R"(, "align": false, "count": 2)")));
  ASSERT_EQ(hs.size(), 1u);
  EXPECT_NEAR(f.as<doc::Point>(hs[0]).p.x, -2 * r, 1e-9);
  EXPECT_NEAR(f.as<doc::Point>(hs[0]).p.y, 1, 1e-9);
  // Four steps: a count of 1 makes nothing and records none.
  EXPECT_EQ(f.undo_steps(), 4u);
}

TEST(ModifyArraypath, RefusalsLeaveNothing) {
  Paths f;
  const Handle text = *f.s.add_entity(doc::Text{});
  const Handle zero = *f.s.add_entity(doc::Line{{3, 3, 0}, {3, 3, 0}});
  f.s.settings.maxarray = 100;
  const std::string thirty = [&] {
    std::string out = "{\"path\": \"" + f.open.hex() + "\", \"handles\": [";
    for (int i = 0; i < 30; ++i) out += (i ? ", \"" : "\"") + f.dot.hex() + "\"";
    return out + "], \"count\": ";
  }();
  struct Case {
    std::string params;
    const char* error;
  };
  const Case cases[] = {
      {"{}", "invalid parameters for `arraypath`: `path` (handle) is required"},
      {f.params(text, ""), "Select a line, arc, circle, polyline, ellipse or spline as the path."},
      {f.params(zero, ""), "The path has no length."},
      {"{\"handles\": [\"" + f.open.hex() + "\"], \"path\": \"" + f.open.hex() + "\"}", "Select objects to array."},
      {thirty + "4}",
       "The array would create 120 objects; the limit is 100 (MAXARRAY). Use fewer items or select fewer objects."},
  };
  const std::size_t before = f.count();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.params);
    EXPECT_EQ(f.refusal("arraypath", k.params), k.error);
    EXPECT_EQ(f.count(), before);
    EXPECT_EQ(f.undo_steps(), 0u);
  }
  EXPECT_EQ(test::handles_of(f.call("arraypath", thirty + "3}")).size(), 60u);
}

TEST(ModifyArraypath, TypedCountAndWithObjects) {
  Paths f;
  const std::size_t before = f.count();
  f.type({"arraypath", "0,1", "", "5,0"});
  EXPECT_NE(f.prompt().find("Enter number of items along path"), std::string::npos);
  f.type({"0"});
  EXPECT_EQ(f.last_echo(), "Requires a count of 1 or more.");
  f.type({"abc"});
  EXPECT_EQ(f.last_echo(), "Requires a count of 1 or more.");
  f.type({"3.9"});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.last_echo(), "Type = Path  Associative = No (3 items)");
  EXPECT_EQ(f.count(), before + 2);
  EXPECT_EQ(f.undo_steps(), 1u);
  // Over MAXARRAY: refused at the count, which may then be typed again.
  f.s.settings.maxarray = 100;
  f.type({"arraypath", "0,1", "", "5,0", "101"});
  EXPECT_EQ(f.last_echo(),
            "The array would create 101 objects; the limit is 100 (MAXARRAY). Use fewer items or select fewer objects.");
  EXPECT_TRUE(f.running());
  f.type({"2"});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.count(), before + 3);
  EXPECT_EQ(f.undo_steps(), 2u);
  // Objects chosen beforehand (the ARRAY command's path option): the path
  // is asked first; Enter takes 6 items.
  auto m = commands::reshape::PathArrayM::with_objects({f.dot});
  EXPECT_EQ(m->prompt(f.s).text, "Select path curve");
  ASSERT_TRUE(m->input(f.s, Input::point({5, 0})).has_value());
  auto step = m->input(f.s, Input::enter());
  ASSERT_TRUE(step.has_value());
  EXPECT_EQ(*step, Step::Done);
  EXPECT_EQ(f.count(), before + 8);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
