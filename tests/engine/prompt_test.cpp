// Prompts on the command line, keyword abbreviations and matching, typed
// points, input equality and the JSON form of what a prompt accepts.
#include "engine/prompt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Covers the command line's side of a command: the prompt that is shown and the answers typed to
// it. Most tests are tables of input and expected result, so a new rule usually means a new row.
// Keywords are written with capitals that mark their abbreviation, and the same spelling drives
// both the display and the matching. Points are parsed against a last point and the drawing's
// angle settings, and refused input gives an empty optional. The last tests fix when two inputs
// are equal and the exact JSON of what a prompt accepts.
TEST(Prompt, DisplayTable) {
  struct Case {
    Prompt prompt;
    const char* want;
  };
  const Case cases[] = {
      {Prompt::ask("Specify next point").kw({"Close", "Undo"}), "Specify next point or [Close/Undo]:"},
      {Prompt::ask("Delete them?").kw({"Yes", "No"}).with_default("No"), "Delete them? [Yes/No] <No>:"},
      {Prompt::ask("Specify radius").with_default("5"), "Specify radius <5>:"},
      {Prompt{}.kw({"A", "B"}), "[A/B]:"},
      {Prompt::ask("Continue?"), "Continue?:"},  // no keywords, no brackets
      {Prompt::ask("Enter name").kw({"eXit"}).with_default(""), "Enter name or [eXit] <>:"},
      {Prompt{}, ":"},
      // A text that ends in the word "or" gets no second one; "color" is not that word.
      {Prompt::ask("Specify rotation angle or").kw({"Pick points"}), "Specify rotation angle or [Pick points]:"},
      {Prompt::ask("Pick a color").kw({"ByLayer"}), "Pick a color or [ByLayer]:"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.prompt.display(), c.want);
}

TEST(Prompt, BuildersReplaceAndCopy) {
  const Prompt base = Prompt::ask("Specify point").kw({"Undo"});
  const std::string words[] = {"Close", "Undo"};
  // A second `kw` replaces the list instead of adding to it, and it works on a copy, so one prompt
  // can serve as the base for several.
  const Prompt p = base.kw(words).with_default("1");
  EXPECT_EQ(p.keywords, (std::vector<std::string>{"Close", "Undo"}));
  EXPECT_EQ(p.default_value, "1");
  EXPECT_EQ(base.keywords, std::vector<std::string>{"Undo"});  // the original is untouched
  EXPECT_FALSE(base.default_value.has_value());
}

TEST(Prompt, KeywordAbbreviations) {
  EXPECT_EQ(prompt::keyword_abbreviation("eXit"), "x");
  EXPECT_EQ(prompt::keyword_abbreviation("Undo"), "u");
  // Every capital counts, not just the leading run: C, O, U and S. A keyword without capitals
  // falls back to its first character, and a digit counts like a capital.
  EXPECT_EQ(prompt::keyword_abbreviation("COUntSpacing"), "cous");
  EXPECT_EQ(prompt::keyword_abbreviation("layer"), "l");
  EXPECT_EQ(prompt::keyword_abbreviation("2Points"), "2p");
  // The first character takes two bytes in UTF-8, and cutting after one would leave broken text.
  EXPECT_EQ(prompt::keyword_abbreviation("\xC3\xA9tat"), "\xC3\xA9");  // a whole first character
  EXPECT_EQ(prompt::keyword_abbreviation(""), "");
}

// Typed text is trimmed and compared without regard to case. It matches when it equals the
// abbreviation or is a prefix of the keyword at least as long as the abbreviation. The first rule
// is needed for "x", which is no prefix of "eXit", and for "cous", since the keyword itself begins
// with "coun".
TEST(Prompt, MatchKeywordTable) {
  struct Case {
    std::vector<std::string> keywords;
    const char* typed;
    std::optional<std::string> want;
  };
  const std::vector<std::string> close_undo = {"Close", "Undo"};
  // Both abbreviate to "x", so the order of the list decides between them.
  const std::vector<std::string> exits = {"eXit", "eXplode"};
  const Case cases[] = {
      {close_undo, "u", "Undo"},
      {close_undo, "U", "Undo"},
      {close_undo, "un", "Undo"},
      {close_undo, "UNDO", "Undo"},
      {close_undo, " undo\t", "Undo"},
      {close_undo, "clo", "Close"},
      {close_undo, "cx", std::nullopt},
      {close_undo, "undone", std::nullopt},
      {close_undo, "   ", std::nullopt},
      {close_undo, "", std::nullopt},
      {exits, "x", "eXit"},  // first declared wins
      {exits, "expl", "eXplode"},
      {exits, "e", "eXit"},  // prefix at least as long as the abbreviation
      {exits, "EXPLODE", "eXplode"},
      {{"COUntSpacing", "Count"}, "c", "Count"},
      {{"COUntSpacing", "Count"}, "cou", "Count"},  // shorter than "cous", so the second
      {{"COUntSpacing"}, "cou", std::nullopt},              // shorter than its abbreviation
      {{"COUntSpacing"}, "cous", "COUntSpacing"},
      {{"layer", "ltype"}, "l", "layer"},
      {{"layer", "ltype"}, "lt", "ltype"},
      {{}, "u", std::nullopt},
      {{"\xC3\x89tat"}, "\xC3\x89t", "\xC3\x89tat"},  // non-ASCII letters compare as typed
      {{"\xC3\x89tat"}, "\xC3\xA9t", std::nullopt},
  };
  for (const auto& c : cases) {
    Prompt p;
    p.keywords = c.keywords;
    EXPECT_EQ(p.match_keyword(c.typed), c.want) << '"' << c.typed << '"';
  }
}

TEST(Prompt, ParsePointTable) {
  const AngleSettings deg{};
  // Both coordinates differ from zero and from each other, so a relative point cannot be mistaken
  // for an absolute one: "@1,1" gives (3, 4) and "#1,1" gives (1, 1).
  const geom::Vec2 last{2, 3};
  struct Case {
    const char* text;
    std::optional<geom::Vec2> want;
  };
  // A third coordinate is checked and then dropped, so "1,2,3" passes and "1,2,x" does not. In
  // feet and inches, 1'6 is 12 + 6 = 18.
  const Case cases[] = {
      {"1,2", geom::Vec2{1, 2}},
      {" 1 , 2 ", geom::Vec2{1, 2}},
      {"1,2,3", geom::Vec2{1, 2}},
      {"1,2,x", std::nullopt},
      {"1,2,3,4", std::nullopt},
      {"5", std::nullopt},
      {"1,", std::nullopt},
      {"@1,1", geom::Vec2{3, 4}},
      {"@ 1,1", geom::Vec2{3, 4}},
      {"@*1,1", geom::Vec2{3, 4}},
      {"*@1,1", geom::Vec2{3, 4}},
      {"#1,1", geom::Vec2{1, 1}},
      {"*#1,1", geom::Vec2{1, 1}},
      {"#@1,1", std::nullopt},  // prefixes are recognised once, in this order
      {"@#1,1", std::nullopt},
      {"@", last},
      {"@*", last},
      {" @ ", last},
      {"*", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
      {"1'6,2", geom::Vec2{18, 2}},  // coordinates read as distances
      {"1/2,-3/4", geom::Vec2{0.5, -0.75}},
      {"10<0", geom::Vec2{10, 0}},
      {"x<0", std::nullopt},
      {"10<x", std::nullopt},
      {"1e308,1e308", geom::Vec2{1e308, 1e308}},
      {"nan,1", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = prompt::parse_point_with(c.text, deg, last);
    if (c.want) {
      // Ends the test on an empty result, because the next lines read through it.
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_DOUBLE_EQ(got->x, c.want->x) << c.text;
      EXPECT_DOUBLE_EQ(got->y, c.want->y) << c.text;
    } else {
      // The message is built only if the check fails, and then `got` holds a value, so reading it
      // here is valid.
      EXPECT_FALSE(got.has_value()) << c.text << " gave " << got->x << "," << got->y;
    }
  }
  // Overflow to infinity once the last point is added.
  EXPECT_FALSE(prompt::parse_point_with("@1.7e308,0", deg, {1.7e308, 0}).has_value());
  // "@" alone returns the last point, which must itself be finite.
  EXPECT_FALSE(prompt::parse_point_with("@", deg, {std::nan(""), 0}).has_value());
}

TEST(Prompt, ParsePolarPoints) {
  const AngleSettings deg{};
  const auto p = prompt::parse_point_with("@10<90", deg, {1, 1});
  ASSERT_TRUE(p.has_value());
  // The offset is 10 · cos 90° and 10 · sin 90° from (1, 1). In floating point that cosine is not
  // quite 0, hence the tolerance.
  EXPECT_NEAR(p->x, 1, 1e-12);
  EXPECT_NEAR(p->y, 11, 1e-12);

  // The angle is a direction by the drawing's base and direction; the << and
  // <<< forms bypass them.
  const AngleSettings cw{.aunits = kAunitsDegrees, .angbase = 90 * kRadiansPerDegree, .clockwise = true};
  // The assertion returns from this lambda only, so a failed row does not stop the rows after it.
  const auto near = [](std::optional<geom::Vec2> got, geom::Vec2 want) {
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(got->x, want.x, 1e-12);
    EXPECT_NEAR(got->y, want.y, 1e-12);
  };
  // 90° turned clockwise from a base of 90° is 90 - 90 = 0.
  near(prompt::parse_point_with("2<90", cw, {}), {2, 0});     // 90° clockwise from north: east
  near(prompt::parse_point_with("2<<90", cw, {}), {0, 2});    // plain degrees
  near(prompt::parse_point_with("2<<<N0dE", cw, {}), {0, 2}); // a bearing in the drawing's form
  // The distance accepts feet here too: 1' is 12, and 180° points it to the left.
  near(prompt::parse_point_with("1'<<180", cw, {}), {-12, 0});
}

TEST(Input, Equality) {
  const SnapHit end{{1, 2}, kSnapEndpoint, snap_label(kSnapEndpoint), std::nullopt, std::nullopt};
  SnapHit mid = end;
  mid.kind = kSnapMidpoint;
  mid.label = snap_label(kSnapMidpoint);

  EXPECT_EQ(Input::point({1, 2}), Input::point({1, 2}));
  // NaN equals nothing, itself included, so such a point is not even equal to its own copy.
  EXPECT_NE(Input::point({std::nan(""), 2}), Input::point({std::nan(""), 2}));
  EXPECT_EQ(Input::picked(end), Input::picked(end));
  EXPECT_NE(Input::picked(end), Input::picked(mid));         // same place, other kind
  EXPECT_NE(Input::point({1, 2}), Input::picked(end));        // same place, other variant
  EXPECT_NE(Input::keyword("Undo"), Input::keyword("undo"));  // case matters
  EXPECT_NE(Input::keyword("Undo"), Input::text("Undo"));
  EXPECT_EQ(Input::selection({doc::Handle(1), doc::Handle(2)}), Input::selection({doc::Handle(1), doc::Handle(2)}));
  // Selections compare as ordered lists: the same handles in another order are a different input.
  EXPECT_NE(Input::selection({doc::Handle(1), doc::Handle(2)}), Input::selection({doc::Handle(2), doc::Handle(1)}));
  EXPECT_NE(Input::selection({doc::Handle(1)}), Input::selection({doc::Handle(1), doc::Handle(2)}));
  EXPECT_EQ(Input::enter(), Input::enter());
  EXPECT_EQ(Input::cancel(), Input::cancel());
  EXPECT_NE(Input::enter(), Input::cancel());
}

TEST(Accept, JsonForm) {
  const Accept a{.point = true, .number = false, .text = true, .select = false, .enter = true};
  // Compares the written text, so the order of the keys is part of what is fixed here, and fields
  // that are false are written out too.
  EXPECT_EQ(to_json(a.to_json()), R"({"point":true,"number":false,"text":true,"select":false,"enter":true})");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
