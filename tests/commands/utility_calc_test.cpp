// The calculator: operators, functions, points, variables, every error text,
// the limits (length, nesting, a long chain of signs), number text, unit
// conversion and the scripted `cal`, `quickcalc.pick`, CAL and QUICKCALC.
#include "commands/utility/calc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json.hpp"
#include "commands/utility/utility.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace c = commands::utility::calc;

// value() is called unchecked, so every literal handed to this helper must be valid JSON.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

// The value's text, or "error: <message>".
std::string eval(std::string_view expr, std::string_view vars = "{}") {
  // Success and failure both come back as one string, so a table row needs no more than an
  // expression and its expected text. The prefix keeps an error message from passing as a value.
  const auto v = c::eval_val(expr, json(vars));
  return v ? v->text() : "error: " + v.error();
}

TEST(Calc, ValuesTable) {
  // Power binds tighter than a leading minus and groups from the right: -2^2 is -(2^2) = -4, and
  // 2^3^2 is 2^9 = 512. Angles are in degrees, and ang runs counterclockwise from the first arm to
  // the second, so swapping the arms turns 90 into 270. atan takes y before x, hence 135 for
  // (1,-1). sqr(3)+exp10(2)+log(100) is 9+100+2, so log has base 10. A third coordinate is
  // accepted but not printed.
  const std::pair<const char*, const char*> cases[] = {
      {"(3+4)*2^2", "28"}, {"-2^2", "-4"}, {"2^3^2", "512"}, {"2^-2", "0.25"}, {"+-+3", "-3"},
      {"dist([0,0],[3,4])", "5"}, {"[3,4]*[1,2]", "11"}, {"[1,0]&[0,1]", "1"}, {"[1,2,3]", "1,2"},
      {"2e+1", "20"}, {"SIN(90)", "1"}, {"PI", "3.1415926536"}, {"1/3", "0.3333333333"}, {"2^0.5", "1.4142135624"},
      {"0.1+0.2", "0.3"}, {"0.000001", "0.000001"}, {"1e15", "1e15"}, {"-1e-7", "-1e-7"}, {"-0*1", "0"},
      {"1.5e300*1", "1.5e300"}, {"ang([0,0],[1,0],[0,1])", "90"}, {"ang([0,0],[0,1],[1,0])", "270"},
      {"ang([0,-1])", "270"}, {"ill([0,0],[1,1],[0,1],[1,0])", "0.5,0.5"}, {"atan(1,-1)", "135"}, {"min(3,1,2)", "1"}, {"max(1,5)", "5"}, {"round(-2.5)", "-3"}, {"trunc(-2.7)", "-2"},
      {"abs([3,4])", "5"}, {"plt([0,0],[2,2],0.5)", "1,1"}, {"pld([0,0],[0,10],2)", "0,2"}, {"vec([1,1],[4,5])", "3,4"},
      {"vec1([0,0],[0,5])", "0,1"}, {"[2,4]/2", "1,2"}, {"-[1,2]", "-1,-2"}, {"sqr(3)+exp10(2)+log(100)", "111"},
      {" ( 1 + 2 ) ", "3"}, {"[2<0]", "2,0"},
  };
  // Comparing text fixes the number format as well: 0.1+0.2 is 0.30000000000000004 as a double yet
  // must print 0.3, and -0*1 must print 0 without a sign.
  for (const auto& [expr, want] : cases) EXPECT_EQ(eval(expr), want) << expr;
  // [2<90]: x is 2·cos 90° (tiny, not 0), y 2.
  const auto polar = c::eval_val("[2<90]", json("{}"));
  // An assertion rather than an expectation, because the lines below dereference the result.
  ASSERT_TRUE(polar && polar->is_point());
  // The remainder, about 1.2e-16, must survive in the value itself: the arithmetic does not snap
  // to zero, and rounding is left to the text form.
  EXPECT_NE(polar->pt().x, 0);
  EXPECT_NEAR(polar->pt().x, 0, 1e-15);
  EXPECT_EQ(polar->pt().y, 2);
  // A quarter turn about the origin takes (1,0) to (0,1), again with a tiny cosine remainder, so
  // the check needs a tolerance.
  const auto turned = c::eval_val("rot([1,0],[0,0],90)", json("{}"));
  ASSERT_TRUE(turned && turned->is_point());
  EXPECT_NEAR(turned->pt().x, 0, 1e-15);
  EXPECT_NEAR(turned->pt().y, 1, 1e-15);
}

TEST(Calc, ErrorsTable) {
  // "2e" reads as 2 followed by a stray e, since no exponent digits follow, whereas "1.2.3" is
  // taken whole as one number and then refused. "2 3" shows that anything left after a complete
  // expression is an error. Unknown names are quoted in lower case, so Foo is reported as foo. A
  // vertical tab does not count as a blank.
  const std::pair<const char*, const char*> cases[] = {
      {"1 + [1,2]", "can't add or subtract a number and a point"},
      {"[1,2]/[1,1]", "/ needs a number, not a point"},
      {"2 & [1,1]", "& needs a point, not a number"},
      {"[1,1] & 2", "& needs a point, not a number"},
      {"[1,1]^2", "^ needs a number, not a point"},
      {"1/0", "division by zero"},
      {"10^400", "result is not a finite number"},
      {"sqrt(-1)", "result is not a finite number"},
      {"2 3", "unexpected `3`"},
      {"2e", "unexpected `e`"},
      {"1.2.3", "bad number `1.2.3`"},
      {".", "bad number `.`"},
      {"", "expected a number"},
      {"(", "expected a number"},
      {"(1", "missing )"},
      {"[1 2]", "missing ,"},
      {"[1,2", "missing ]"},
      {"[[1,2],3]", "a point coordinate needs a number, not a point"},
      {"[1<[1,2]]", "a polar angle needs a number, not a point"},
      {"max(1 2)", "missing ,"},
      {"max(1,2,3,4,5,6,7,8,9)", "too many arguments to `max`"},
      {"sin()", "`sin` takes 1 argument(s)"},
      {"ang()", "`ang` takes 1\u20133 argument(s)"},
      {"atan(1,2,3)", "`atan` takes 1\u20132 argument(s)"},
      {"foo(1)", "unknown function `foo`"},
      {"Foo", "unknown name `foo`"},
      {"sin([1,2])", "sin needs a number, not a point"},
      {"dist(1,[1,2])", "dist needs a point, not a number"},
      {"ill([0,0],[1,0],[0,1],[1,1])", "the lines are parallel"},
      {"pld([0,0],[0,0],1)", "pld of two equal points"},
      {"pld([0,0],[0,0],[1,1])", "pld of two equal points"},
      {"vec1([1,1],[1,1])", "vec1 of two equal points"},
      {"1\v", "unexpected `\v`"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(eval(expr), std::string("error: ") + want) << expr;
}

TEST(Calc, Variables) {
  // The built-in constant wins over a variable of the same name.
  EXPECT_EQ(eval("pi", R"({"PI":3})"), "3.1415926536");
  EXPECT_EQ(eval("x", R"({"X":2})"), "2");
  // An exact spelling beats one that differs in letter case, so x gives 1 although X is there too.
  EXPECT_EQ(eval("x", R"({"x":1,"X":2})"), "1");
  // The whole key has to match: xB and Xa share just the first letter with X, and neither may
  // answer for it.
  EXPECT_EQ(eval("X", R"({"xB":1,"Xa":2,"XA":3})").substr(0, 6), "error:");
  // Neither key is spelt xa exactly, so the order decides: 'X' (0x58) sorts before 'x' (0x78),
  // which puts Xa and its value 2 first.
  EXPECT_EQ(eval("xa", R"({"xA":1,"Xa":2})"), "2");  // the first key in byte order
  EXPECT_EQ(eval("p*2", R"({"p":[1,2,9]})"), "2,4");
  // A string is not turned into a number even when it looks like one, and a list of one number is
  // too short for a point. Both are reported as if the name did not exist.
  EXPECT_EQ(eval("s", R"({"s":"3"})"), "error: unknown name `s`");
  EXPECT_EQ(eval("q", R"({"q":[1]})"), "error: unknown name `q`");
}

TEST(Calc, Limits) {
  // The limit lies between these two: 199 open parentheses still evaluate, 200 are refused.
  std::string nested199 = std::string(199, '(') + "1" + std::string(199, ')');
  std::string nested200 = std::string(200, '(') + "1" + std::string(200, ')');
  EXPECT_EQ(eval(nested199), "1");
  EXPECT_EQ(eval(nested200), "error: expression too deeply nested");
  std::string sum = "1";
  while (sum.size() + 2 <= 10'000) sum += "+1";
  // The loop stops at 9,999 characters, a 1 and 4,999 times "+1", which add up to 5000. One blank
  // then brings the text to exactly the 10,000 allowed.
  sum.resize(10'000, ' ');
  EXPECT_EQ(eval(sum), "5000");
  // Blanks count towards the length, so a trailing one is enough to go over.
  EXPECT_EQ(eval(sum + " "), "error: expression too long");
  // Long chains of signs and powers are read without deep recursion (run this
  // in the sanitizer build too).
  EXPECT_EQ(eval(std::string(9'999, '-') + "1"), "-1");
  // One sign fewer makes the count even, so the minuses cancel. Together with the odd count above
  // this shows that no sign is lost on the way.
  EXPECT_EQ(eval(std::string(9'998, '-') + "1"), "1");
  std::string powers = "1";
  while (powers.size() + 2 <= 10'000) powers += "^1";
  EXPECT_EQ(eval(powers), "1");
  std::string signed_powers = "2";
  while (signed_powers.size() + 3 <= 10'000) signed_powers += "^-1";
  // Checks merely that no error came back. The chain is 1 + 3 * 3,333 = 10,000 characters, right
  // at the length limit.
  EXPECT_EQ(eval(signed_powers).substr(0, 1) != "e", true);
}

TEST(Calc, PickValues) {
  // The count must match exactly: a third point is refused, not ignored.
  EXPECT_EQ(c::pick_value(c::Pick::Distance, std::vector<geom::Vec2>{{0, 0}, {1, 1}, {2, 2}}).error(),
            "2 point(s) are needed");
  // Two points give the direction from the first to the second, from 0 up to 360, so straight down
  // is 270 and not -90.
  EXPECT_EQ(c::pick_value(c::Pick::Angle, std::vector<geom::Vec2>{{0, 0}, {0, -1}})->text(), "270");
  // A point with a NaN coordinate gets the same message as a missing one.
  EXPECT_EQ(c::pick_value(c::Pick::Point, std::vector<geom::Vec2>{{NAN, 0}}).error(), "1 point(s) are needed");
  // Blanks around the word and its letter case do not matter, and Coordinates is another word for
  // Point.
  EXPECT_EQ(c::parse_pick(" Coordinates "), c::Pick::Point);
  EXPECT_EQ(c::parse_pick("I"), c::Pick::Intersection);
  EXPECT_FALSE(c::parse_pick(""));
  // JSON has no infinity, so the value is written as null.
  EXPECT_EQ(to_json(c::Val::number(INFINITY).json()), R"({"value":null})");
}

TEST(CalcUnits, ConversionsTable) {
  // A null kind leaves the kind of unit to be worked out from the two unit names.
  const struct {
    const char* kind;
    const char* from;
    const char* to;
    double value;
    double want;
  } cases[] = {
      {nullptr, "in", "mm", 1, 25.4},         {nullptr, "ft", "in", 1, 12},
      {nullptr, "m", "in", 1, 39.370078740157}, {nullptr, "deg", "rad", 90, 1.5707963267949},
      {nullptr, "rev", "deg", 1, 360},        {nullptr, "galus", "l", 1, 3.785411784},
      {nullptr, "acre", "m2", 1, 4046.8564224}, {nullptr, " MM ", "mm", 3, 3},
      {nullptr, "\u00b5m", "UM", 1, 1},       {nullptr, "M2", "m\u00b2", 1, 1},
      {nullptr, "ml", "l", 1, 0.001},         {nullptr, "gal (UK)", "galus", 1, 1.2009499255049},
      {"LENGTH", "m", "mm", 0, 0},
  };
  for (const auto& t : cases) {
    const auto r = c::convert(t.kind ? std::optional<std::string_view>(t.kind) : std::nullopt, t.from, t.to, t.value);
    ASSERT_TRUE(r) << t.from << " " << t.to << ": " << r.error();
    // Exact equality works because convert returns a rounded result: 1 / 0.0254 is
    // 39.37007874015748 but comes back as 39.370078740157. Dropping that rounding would break
    // several rows.
    EXPECT_EQ(*r, t.want) << t.from << " " << t.to;
  }
  EXPECT_EQ(c::convert(std::nullopt, "m", "m2", 1).error(), "can't convert `m` to `m2`");
  // The message quotes the unit names as they were given, leading blank included.
  EXPECT_EQ(c::convert("Length", "ml", " l", 1).error(), "can't convert `ml` to ` l`");
  EXPECT_EQ(c::convert("len", "m", "mm", 1).error(), "unit type must be length, area, volume or angle, got `len`");
  // Letter case is ignored in the unit type, but blanks are not trimmed from it as they are from
  // the unit names.
  EXPECT_EQ(c::convert(" length", "m", "mm", 1).error(),
            "unit type must be length, area, volume or angle, got ` length`");
  EXPECT_EQ(c::convert(std::nullopt, "M\u00b2", "m2", 1).error(), "can't convert `M\u00b2` to `m2`");
  // The input is finite, but a kilometre is 1e6 mm, so 1e308 overflows to 1e314.
  EXPECT_EQ(c::convert(std::nullopt, "km", "mm", 1e308).error(), "result is not a finite number");
  const JsonValue u = c::units_json();
  EXPECT_EQ(u.find("length")->if_array()->size(), 11u);
  EXPECT_EQ(u.find("area")->if_array()->size(), 10u);
  EXPECT_EQ(u.find("volume")->if_array()->size(), 10u);
  EXPECT_EQ(u.find("angle")->if_array()->size(), 4u);
  EXPECT_EQ(to_json(u.find("angle")->if_array()->front()), "{\"id\":\"deg\",\"symbol\":\"\u00b0\"}");
}

class CalCommand : public ::testing::Test {
 protected:
  // Empty when no prompt is open, so a comparison fails plainly instead of dereferencing nothing.
  std::string prompt() { return s.current_prompt() ? s.current_prompt()->display() : ""; }
  std::string run(std::string_view id, std::string_view params) {
    auto r = s.execute(id, json(params));
    return r ? to_json(*r) : r.error().display();
  }
  // Starts without a drawing, which cal accepts and quickcalc.pick refuses; tests that need one
  // call new_drawing first.
  Session s;
};

TEST_F(CalCommand, ScriptedForms) {
  // A units flag that is true wins over expr, while a false one is ignored. A conversion evaluates
  // its value first, so "2*3" ft is 6 * 0.3048 = 1.8288 m, and vars apply there too.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"expr":"(3+4)*2^2"})", R"({"message":"28","value":28.0})"},
      {R"({"expr":"p*2","vars":{"p":[1,2]}})", R"({"message":"2,4","point":[2.0,4.0]})"},
      {R"({"units":true,"expr":"1"})", nullptr},
      {R"({"units":false,"expr":"1"})", R"({"message":"1","value":1.0})"},
      {R"({"convert":{"value":"2*3","from":"ft","to":"m"}})", R"({"message":"6 ft = 1.8288 m","value":1.8288})"},
      {R"({"convert":{"value":"[1,2]","from":"m","to":"mm"}})",
       "invalid parameters for `cal`: the result is a point, not a number"},
      {R"({"convert":{"from":"m"}})", "invalid parameters for `cal`: `convert.value` is required"},
      {R"({"convert":{"value":1,"to":"mm"}})", "invalid parameters for `cal`: `convert.from` is required"},
      {R"({"convert":{"value":1,"from":"mm"}})", "invalid parameters for `cal`: `convert.to` is required"},
      {R"({"convert":{"value":true,"from":"mm","to":"m"}})",
       "invalid parameters for `cal`: `convert.value` must be a number or an expression"},
      {R"({"convert":{"value":"x","from":"mm","to":"m"},"vars":{"x":1000}})", R"({"message":"1000 mm = 1 m","value":1.0})"},
      {R"({"pick":"d","points":[[0,0],[3,4]]})", R"({"message":"5","value":5.0})"},
      {R"({"pick":"x","points":[]})", "invalid parameters for `cal`: `pick` must be point, distance, angle or intersection"},
      {R"({"pick":"angle"})", "invalid parameters for `cal`: `points` must be a list of [x, y] points"},
      {R"({"pick":"i","points":[[0,0],[1,0],[0,1],[1,1]]})", "invalid parameters for `cal`: the lines are parallel"},
      {R"({})", "invalid parameters for `cal`: `expr` is required"},
      {R"([1])", "invalid parameters for `cal`: `expr` is required"},
      {R"({"expr":"1+"})", "invalid parameters for `cal`: expected a number"},
  };
  for (const auto& [params, want] : cases) {
    const std::string got = run("cal", params);
    // A null expectation marks the unit list, which is long, so its beginning alone is compared.
    if (want == nullptr) {
      EXPECT_TRUE(got.starts_with(R"({"units":{"angle":)")) << got;
      continue;
    }
    EXPECT_EQ(got, want) << params;
  }
  EXPECT_EQ(run("quickcalc.pick", R"({"points":[[1,2]]})"), "command `quickcalc.pick` is not available right now: no drawing open");
  s.new_drawing(false);
  // Without a mode the pick is a point.
  EXPECT_EQ(run("quickcalc.pick", R"({"points":[[1,2]]})"), R"({"message":"1,2","point":[1.0,2.0]})");
  // The refusal names cal although quickcalc.pick was run.
  EXPECT_EQ(run("quickcalc.pick", R"({"mode":"distance","points":[[0,0]]})"),
            "invalid parameters for `cal`: 2 point(s) are needed");
}

TEST_F(CalCommand, TypedCalAndQuickcalc) {
  s.new_drawing(false);
  ASSERT_TRUE(s.cmdline("cal"));
  EXPECT_EQ(prompt(), ">> Expression:");
  ASSERT_TRUE(s.cmdline("1+"));
  // A bad expression ends the command; it does not ask again.
  EXPECT_EQ(s.history.back(), "CAL: expected a number");
  EXPECT_FALSE(s.running);
  ASSERT_TRUE(s.cmdline("cal"));
  const std::size_t before = s.history.size();
  ASSERT_TRUE(s.input(Input::text("   ")));
  EXPECT_FALSE(s.running);
  // A blank answer ends the command quietly, with at most one new history line.
  EXPECT_LE(s.history.size(), before + 1);

  // Transparently inside LINE: the result is echoed, LINE goes on.
  ASSERT_TRUE(s.cmdline("line"));
  ASSERT_TRUE(s.input(Input::point({0, 0})));
  ASSERT_TRUE(s.cmdline("'cal"));
  ASSERT_TRUE(s.cmdline("dist([0,0],[3,4])"));
  // Looks through the whole history, so the check does not depend on LINE writing nothing after
  // the result.
  EXPECT_NE(std::ranges::find(s.history, "5"), s.history.end());
  ASSERT_TRUE(s.running);
  EXPECT_EQ(s.running->id, "line");
  // Ends LINE, so that the commands below start on their own.
  s.cancel();

  ASSERT_TRUE(s.cmdline("quickcalc.pick"));
  EXPECT_EQ(prompt(), "Get from the drawing or [Point/Distance/Angle/Intersection]:");
  // A point given at the first prompt, before any keyword, is taken as the answer itself.
  ASSERT_TRUE(s.input(Input::point({2, 3})));
  EXPECT_EQ(s.history.back(), "QuickCalc: 2,3");
  EXPECT_FALSE(s.running);

  ASSERT_TRUE(s.cmdline("quickcalc.pick"));
  ASSERT_TRUE(s.cmdline("d"));
  EXPECT_EQ(prompt(), "Specify first point:");
  ASSERT_TRUE(s.input(Input::point({0, 0})));
  EXPECT_EQ(prompt(), "Specify second point:");
  // With the first point set, the cursor position yields one preview item.
  EXPECT_EQ(s.preview({1, 0}).size(), 1u);
  ASSERT_TRUE(s.input(Input::point({3, 4})));
  EXPECT_EQ(s.history.back(), "QuickCalc: 5");

  ASSERT_TRUE(s.cmdline("quickcalc.pick"));
  ASSERT_TRUE(s.input(Input::keyword("Intersection")));
  // The four points make the lines y = 0 and y = 1, which do not meet. The error goes to the
  // history and the command still ends.
  for (const geom::Vec2 p : {geom::Vec2{0, 0}, geom::Vec2{1, 0}, geom::Vec2{0, 1}, geom::Vec2{1, 1}}) {
    ASSERT_TRUE(s.input(Input::point(p)));
  }
  EXPECT_EQ(s.history.back(), "QuickCalc: the lines are parallel");
  EXPECT_FALSE(s.running);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
