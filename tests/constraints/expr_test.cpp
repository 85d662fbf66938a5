/*
 * Checks how constraint expressions are parsed and evaluated, from single literals up to
 * definitions that name each other. The first tests evaluate against an Env without definitions,
 * so a name other than pi is an error there. The middle ones call parse, names and eval_with
 * directly, with the test itself as resolver. The Env tests insert definitions and then ask for
 * values; results are cached between calls, so the order of those calls is part of what is tested.
 */
#include "constraints/expr.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace kavrel::constraints::expr {
namespace {
namespace KAVREL_UNITY_ID {

using Kind = ExprError::Kind;

std::expected<double, ExprError> eval_text(std::string_view text) {
  Env env;
  return env.eval(text);
}

// Turns a success into "value N", so a text that unexpectedly evaluates shows its result in the
// failed comparison.
std::string error_text(std::string_view text) {
  const auto v = eval_text(text);
  if (v) return "value " + std::to_string(*v);
  return to_string(v.error());
}

// Subtraction and division group from the left: 10-4-3 is 3, not 9, and 8/2/2 is 2, not 8. A
// literal too small for a double, such as 1e-400, reads as 0 and is no error.
TEST(Expr, Values) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"2E-3", 0.002},       {".5", 0.5},         {"5.", 5.0},
      {"PI / 2", std::numbers::pi / 2}, {"-(-3)", 3.0}, {"+3", 3.0},
      {"2--3", 5.0},         {"8/2/2", 2.0},      {"2+3*4", 14.0},
      {"10-4-3", 3.0},       {"-2*-3", 6.0},      {" \t\n\f\r1 + 2 ", 3.0},
      {"1e+2", 100.0},       {"-+-+1", 1.0},      {"2*(3+4)", 14.0},
      {"-0", 0.0},           {"1e-400", 0.0},     {"0e99999999999999999999", 0.0},
      {"007.50", 7.5},
  };
  for (const auto& c : cases) {
    const auto v = eval_text(c.text);
    // The streamed message is evaluated only when the assertion fails, so v.error() is never read
    // while v holds a value.
    ASSERT_TRUE(v.has_value()) << c.text << ": " << to_string(v.error());
    EXPECT_EQ(*v, c.want) << c.text;
  }
}

// Operands are evaluated from the left and the first error wins: "1/0 + nope" reports the
// division, "nope / 0" the name. An unexpected token is quoted with the rest of the text, less its
// trailing spaces. A vertical tab is dropped when it stands alone but rejected between tokens.
TEST(Expr, ErrorTexts) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"", "syntax error: empty expression"},
      {"   ", "syntax error: empty expression"},
      {"2 +", "syntax error: unexpected end"},
      {"-", "syntax error: unexpected end"},
      {"(1 + 2", "syntax error: missing `)`"},
      {"2 3", "syntax error: unexpected `3`"},
      {"2 3 4  ", "syntax error: unexpected `3 4`"},
      {"$", "syntax error: unexpected `$`"},
      {"1 + \xC3\xA9", "syntax error: unexpected `\xC3\xA9`"},
      {"1 + \xFF", "syntax error: unexpected `\xEF\xBF\xBD`"},
      {"\v", "syntax error: empty expression"},
      {"1 +\v2", "syntax error: unexpected `\v`"},
      {"1.2.3", "syntax error: bad number `1.2.3`"},
      {".", "syntax error: bad number `.`"},
      {".e5", "syntax error: bad number `.e5`"},
      {"1e", "syntax error: unexpected `e`"},
      {"1e+", "syntax error: unexpected `e+`"},
      {"2 )", "syntax error: unexpected `)`"},
      {"1/0", "division by zero"},
      {"1/(2-2)", "division by zero"},
      {"1/-0", "division by zero"},
      {"1e308*10", "result is not a finite number"},
      {"1e400", "result is not a finite number"},
      {"1e99999999999999999999", "result is not a finite number"},
      {"1..2", "syntax error: bad number `1..2`"},
      {"0*1e400", "result is not a finite number"},
      {"nope + 1", "unknown parameter `nope`"},
      {"1/0 + nope", "division by zero"},
      {"nope / 0", "unknown parameter `nope`"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(c.text), c.want) << c.text;
}

TEST(Expr, LengthAndNestingLimits) {
  auto nested = [](int pairs) { return std::string(pairs, '(') + "7" + std::string(pairs, ')'); };
  // 63 levels are the most allowed; the fallback 0 differs from 7, so an error fails here too.
  EXPECT_EQ(eval_text(nested(63)).value_or(0), 7.0);
  EXPECT_EQ(eval_text(nested(64)).error(), ExprError::too_complex());

  // Signs count like parentheses, and a long run is read without recursion.
  EXPECT_EQ(eval_text(std::string(63, '-') + "1").value_or(0), -1.0);
  EXPECT_EQ(eval_text(std::string(64, '-') + "1").error(), ExprError::too_complex());
  EXPECT_EQ(eval_text(std::string(64, '+') + "1").error(), ExprError::too_complex());
  EXPECT_EQ(eval_text(std::string(1000, '-') + "1").error(), ExprError::too_complex());
  // Parentheses and signs share one count: one "(" and 63 signs make 64 levels.
  EXPECT_EQ(eval_text("(" + std::string(63, '-') + "1)").error(), ExprError::too_complex());

  // 1024 bytes: a sum of 512 ones, the longest chain of operators allowed.
  std::string sum = "1";
  while (sum.size() < 1023) sum += "+1";
  // The loop stops at 1023 bytes, a 1 and 511 times "+1"; the space fills the last byte and shows
  // that blanks count towards the length.
  sum += " ";
  ASSERT_EQ(sum.size(), 1024u);
  EXPECT_EQ(eval_text(sum).value_or(0), 512.0);
  EXPECT_EQ(eval_text(sum + " ").error(), ExprError::too_complex());
  // Blank text this long is too complex, not empty: the length is judged first.
  EXPECT_EQ(eval_text(std::string(1025, ' ')).error(), ExprError::too_complex());
}

TEST(Expr, NamesAndPi) {
  // Pi is the constant in whatever case it is written and is not listed, while pi2 is an ordinary
  // name.
  auto tree = parse("a + b * a - pi2 / Pi");
  ASSERT_TRUE(tree.has_value());
  std::vector<std::string> out{"b"};
  // Names are appended in order of first appearance, skipping those already in the list, so the
  // "b" put there beforehand is not repeated.
  names(*tree, out);
  EXPECT_EQ(out, (std::vector<std::string>{"b", "a", "pi2"}));

  std::vector<std::string> fresh;
  names(parse("a + b * a").value(), fresh);
  EXPECT_EQ(fresh, (std::vector<std::string>{"a", "b"}));
}

// The resolver is asked from left to right, and its error comes back unchanged.
TEST(Expr, EvalWithAsksTheResolver) {
  std::vector<std::string> asked;
  const auto v = eval_with(parse("x * 2 + y").value(),
                           [&](const std::string& n) -> std::expected<double, ExprError> {
                             asked.push_back(n);
                             if (n == "x") return 4.0;
                             return std::unexpected(ExprError::unknown_parameter(n));
                           });
  EXPECT_EQ(v.error(), ExprError::unknown_parameter("y"));
  EXPECT_EQ(asked, (std::vector<std::string>{"x", "y"}));
  // An infinite value from the resolver is refused even though no arithmetic touches it.
  const auto inf = eval_with(parse("x").value(), [](const std::string&) -> std::expected<double, ExprError> {
    return INFINITY;
  });
  EXPECT_EQ(inf.error(), ExprError::not_finite());
}

// Names take up to 64 characters, may start with an underscore but not a digit, and may not be pi
// in any case.
TEST(Expr, ValidName) {
  for (const std::string& bad : std::vector<std::string>{"", "1a", "a-b", "Pi", "pi", "PI", "a b", "\xC3\xA9", std::string(65, 'x')}) {
    EXPECT_FALSE(valid_name(bad)) << bad;
  }
  for (const std::string& good : std::vector<std::string>{"_", "d1", "pi2", "Width_3", std::string(64, 'x')}) {
    EXPECT_TRUE(valid_name(good)) << good;
  }
}

TEST(Env, ResolvesThroughDefinitionsAndCaches) {
  Env env;
  env.insert("width", "30");
  env.insert("d1", "width / 3 + 1");
  // d1 is 30 / 3 + 1 = 11, doubled to 22.
  EXPECT_EQ(env.eval("d1 * 2").value_or(0), 22.0);
  EXPECT_EQ(env.value("d1").value_or(0), 11.0);
  // A later definition replaces the earlier text and drops every cached value.
  env.insert("width", "60");
  EXPECT_EQ(env.value("d1").value_or(0), 21.0);
  EXPECT_EQ(env.value("nobody").error(), ExprError::unknown_parameter("nobody"));
  // The bad text is reported when the value is asked for.
  env.insert("broken", "1 +");
  EXPECT_EQ(to_string(env.value("broken").error()), "syntax error: unexpected end");
}

TEST(Env, SelfReferences) {
  Env env;
  env.insert("a", "b + 1");
  env.insert("b", "a");
  EXPECT_EQ(to_string(env.value("a").error()), "parameter `a` refers to itself");
  // The failed lookup of `a` passed through `b`; asking for `b` must still name `b`, so that
  // earlier error may not be kept as its result.
  EXPECT_EQ(to_string(env.value("b").error()), "parameter `b` refers to itself");
  Env direct;
  direct.insert("a", "a");
  EXPECT_EQ(to_string(direct.eval("2 * a").error()), "parameter `a` refers to itself");
  // A name used twice without a cycle is fine.
  Env twice;
  // A cycle check that flagged every name met before, instead of those still being resolved, would
  // reject the second b.
  twice.insert("a", "b + b");
  twice.insert("b", "2");
  EXPECT_EQ(twice.value("a").value_or(0), 4.0);
}

TEST(Env, ChainOfSixtyFourNamesIsTheLimit) {
  // Defines p0 as p1 + 1 and so on down to a last name that is 0, so p0 is worth len - 1.
  auto chain = [](int len) {
    Env env;
    for (int i = 0; i + 1 < len; ++i) env.insert("p" + std::to_string(i), "p" + std::to_string(i + 1) + " + 1");
    env.insert("p" + std::to_string(len - 1), "0");
    return env;
  };
  EXPECT_EQ(chain(64).value("p0").value_or(-1), 63.0);
  EXPECT_EQ(chain(65).value("p0").error(), ExprError::too_complex());
  // Values cached along the way shorten later chains.
  Env env = chain(65);
  // p1 to p64 are 64 names, just within the limit. Once p1 is cached, p0 needs one step more and
  // gives 64; asked for first, it fails as above.
  EXPECT_EQ(env.value("p1").value_or(-1), 63.0);
  EXPECT_EQ(env.value("p0").value_or(-1), 64.0);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::constraints::expr
