// The command registry: lookups, alias resolution, command descriptions and
// the JSON parameter helpers.
#include "engine/registry.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Matches the signature that CommandSpec::run needs and succeeds with JSON null without touching
// the session, so the rows below are complete though no test here runs a command.
std::expected<JsonValue, EngineError> nothing(Session&, const JsonValue&) { return JsonValue(nullptr); }

// The order matters, because the tests below take line as rows()[0] and pline as rows()[1]. The
// table is built once on the first call and lives until the program ends, so the returned
// reference stays valid.
const std::vector<CommandSpec>& rows() {
  static const std::vector<CommandSpec> r = {
      CommandSpec{.shortcut = {}, .id = "line", .label = "Line", .menu = {"Draw", "Line"}, .aliases = {"l"},
                  .params = "{points}", .factory = nullptr, .available = commands::has_doc, .run = nothing,
                  .modifies = true, .transparent = false},
      CommandSpec{.shortcut = "Ctrl+P", .id = "pline", .label = "Polyline", .menu = {}, .aliases = {"pl"},
                  .params = "{}", .factory = nullptr, .available = commands::always, .run = nothing,
                  .modifies = true, .transparent = false},
      CommandSpec{.shortcut = {}, .id = "draworder", .label = "Draw Order", .menu = {}, .aliases = {"dr"},
                  .params = "{}", .factory = nullptr, .available = commands::has_selection, .run = nothing,
                  .modifies = true, .transparent = false},
  };
  return r;
}

// Compares with lower-case words only, so "L" resolving to pline shows that the registry
// lower-cases a word before asking this hook. The "line" entry is a trap: circle would come back
// if the hook were allowed to redirect a command id.
std::optional<std::string> user_l(std::string_view word) {
  if (word == "l") return std::string("pline");
  if (word == "line") return std::string("circle");
  return std::nullopt;
}

TEST(Registry, FindIsExactAfterLowerCasing) {
  const commands::Registry reg{rows()};
  for (const char* t : {"LINE", "Line", "line"}) {
    // Stops the test on a null result, which the next line would dereference.
    ASSERT_NE(reg.find(t), nullptr) << t;
    EXPECT_EQ(reg.find(t)->id, "line");
  }
  // Only case is forgiven: a leading space is not trimmed, and an alias such as "l" is found by
  // resolve_alias, not by find.
  EXPECT_EQ(reg.find(" line"), nullptr);
  EXPECT_EQ(reg.find("l"), nullptr);
}

TEST(Registry, ResolveAlias) {
  commands::Registry reg{rows()};
  EXPECT_EQ(reg.resolve_alias("DR"), "draworder");
  // A word that is neither an alias nor an id comes back instead of an error, so a later find has
  // to catch it.
  EXPECT_EQ(reg.resolve_alias("zzz"), "zzz");
  EXPECT_EQ(reg.resolve_alias("L"), "line");
  reg.user_alias = user_l;
  EXPECT_EQ(reg.resolve_alias("L"), "pline");      // a user alias shadows a built-in one
  EXPECT_EQ(reg.resolve_alias("LINE"), "line");    // never a command id
}

TEST(Registry, InfoAndAvailability) {
  Session s(commands::Registry{rows()});
  const JsonValue off = rows()[0].info(s);
  // Comparing the serialized text pins the order of the keys as well as their values.
  EXPECT_EQ(to_json(off),
            R"({"id":"line","label":"Line","menu":["Draw","Line"],"shortcut":null,"aliases":["l"],)"
            R"("params":"{points}","interactive":false,"enabled":false,"disabledReason":"no drawing open"})");
  s.new_drawing(false);
  const JsonValue on = rows()[0].info(s);
  // A null pointer means the key is absent altogether, unlike shortcut, which is written as null
  // when the row has none.
  EXPECT_EQ(on.find("disabledReason"), nullptr);
  EXPECT_EQ(*on.find("enabled"), JsonValue(true));
  EXPECT_EQ(*rows()[1].info(s).find("shortcut"), JsonValue("Ctrl+P"));
  EXPECT_EQ(commands::has_selection(s).error(), "nothing selected");
  s.documents[0].selection = {doc::Handle(0x100)};
  EXPECT_TRUE(commands::has_selection(s));
}

JsonValue parse(std::string_view text) { return parse_json(text).value(); }

// The last argument says whether zero is allowed, and the error wording follows it.
TEST(Params, SizeParam) {
  const JsonValue p = parse(R"({"radius":0,"r2":2.5,"s":"x","n":null})");
  EXPECT_EQ(commands::size_param("circle", p, "radius", false).error().display(),
            "invalid parameters for `circle`: `radius` must be positive");
  EXPECT_EQ(commands::size_param("circle", p, "radius", true).value(), 0.0);
  EXPECT_EQ(commands::size_param("circle", p, "r2", false).value(), 2.5);
  EXPECT_EQ(commands::size_param("circle", p, "s", true).error().display(),
            "invalid parameters for `circle`: `s` must be zero or positive");
  // Null and a missing key both succeed with an empty optional, so a caller must check for an
  // error first and then for a value.
  EXPECT_EQ(commands::size_param("circle", p, "n", false).value(), std::nullopt);
  EXPECT_EQ(commands::size_param("circle", p, "missing", false).value(), std::nullopt);
}

// An empty want means the input must be refused. A third coordinate is dropped, and "@3,4" gives
// (3,4) because no base point is passed.
TEST(Params, PointValue) {
  struct Case {
    const char* json;
    std::optional<geom::Vec2> want;
  };
  for (const auto& c : {Case{"[1,2,3]", geom::Vec2{1, 2}}, Case{"[1]", std::nullopt},
                        Case{R"({"x":1})", std::nullopt}, Case{R"({"x":1,"y":-2})", geom::Vec2{1, -2}},
                        Case{R"("@3,4")", geom::Vec2{3, 4}}, Case{"true", std::nullopt}}) {
    const auto got = commands::point_value(parse(c.json));
    if (!c.want) {
      EXPECT_FALSE(got) << c.json;
      continue;
    }
    ASSERT_TRUE(got) << c.json;
    EXPECT_EQ(*got, *c.want) << c.json;
  }
  const auto polar = commands::point_value(parse(R"("2<90")"));
  ASSERT_TRUE(polar);
  // Distance 2 at 90 degrees is (0, 2), but the cosine of a rounded right angle is not exactly
  // zero, hence the tolerance.
  EXPECT_NEAR(polar->x, 0, 1e-12);
  EXPECT_NEAR(polar->y, 2, 1e-12);
}

TEST(Params, RequiredAndDefaults) {
  const JsonValue p = parse(R"({"a":1,"b":"t","c":true,"pts":[[0,0],[0,0],[1,0]],"bad":[[0,0],1]})");
  EXPECT_EQ(commands::f64_req("x", p, "b").error().display(), "invalid parameters for `x`: `b` (number) is required");
  EXPECT_EQ(commands::point_req("x", p, "a").error().display(), "invalid parameters for `x`: `a` ([x, y]) is required");
  EXPECT_EQ(commands::f64_or(p, "a", 7), 1.0);
  // A value of the wrong type yields the default here, while f64_req reports the same "b" as an
  // error.
  EXPECT_EQ(commands::f64_or(p, "b", 7), 7.0);
  EXPECT_TRUE(commands::bool_or(p, "c", false));
  EXPECT_EQ(commands::str_param(p, "b"), "t");
  const auto pts = commands::points_param(p, "pts");
  ASSERT_TRUE(pts);
  EXPECT_EQ(commands::distinct_points(*pts).size(), 2u);
  // One entry that is not a point fails the whole list rather than being skipped.
  EXPECT_FALSE(commands::points_param(p, "bad"));
}

TEST(Params, Targets) {
  Session s(commands::Registry{rows()});
  s.new_drawing(false);
  // Preset so that a wrong fallback to the selection would show up as 0x2A in the cases below.
  s.documents[0].selection = {doc::Handle(0x2A)};
  // An empty array is an explicit choice of no objects and does not fall back to the selection.
  EXPECT_TRUE(commands::targets(s, parse(R"({"handles":[]})")).value().empty());
  // Strings are read as hex and numbers as they stand: "1A" is 26 and 27 is 0x1B.
  EXPECT_EQ(commands::targets(s, parse(R"({"handles":["1A",27]})")).value(),
            (std::vector<doc::Handle>{doc::Handle(0x1A), doc::Handle(27)}));
  // A null `handles` counts as absent, so `handle` is read next.
  EXPECT_EQ(commands::targets(s, parse(R"({"handles":null,"handle":"FF"})")).value(),
            std::vector<doc::Handle>{doc::Handle(0xFF)});
  EXPECT_EQ(commands::targets(s, parse("{}")).value(), std::vector<doc::Handle>{doc::Handle(0x2A)});
  EXPECT_EQ(commands::targets(s, parse(R"({"handle":-1})")).error(),
            EngineError::message(R"(`handle`: -1 is not an object handle (a hex string such as "1A2"))"));
  // The valid 1 does not rescue the call: a single bad entry fails it, and the message quotes that
  // entry.
  EXPECT_EQ(commands::targets(s, parse(R"({"handles":[1,"zz"]})")).error(),
            EngineError::message(R"(`handles`: "zz" is not an object handle (a hex string such as "1A2"))"));
  EXPECT_EQ(commands::targets(s, parse(R"({"handles":5})")).error(),
            EngineError::message("`handles` must be an array of object handles, got 5"));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
