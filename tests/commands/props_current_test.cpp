// The current-setting commands (COLOR, LWEIGHT, LTSCALE, UNITS, LIMITS,
// DDPTYPE): the header variables they write, their refusals with nothing
// changed, and no undo step when a value stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "props_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::PropsSession;

// Runs the commands that set a drawing's current properties through a PropsSession and reads the
// outcome back from the drawing's header. Each test keeps one session for all its commands, so
// later expectations build on values written earlier and the order of the calls matters. Values
// out of range are either clamped or refused, depending on the command, and the tests pin which.
// The reader returns nothing both for an absent variable and for one that holds no integer, so a
// comparison with a number fails in either case.
std::optional<std::int64_t> ivar(const PropsSession& f, std::string_view name) {
  const doc::HVal* v = f.drawing().header->get(name);
  if (v == nullptr || v->if_int() == nullptr) return std::nullopt;
  return *v->if_int();
}

TEST(PropsCurrent, ColourAndLineweight) {
  PropsSession f;
  f.step("color", R"({"color": "#FF0000"})");
  EXPECT_EQ(ivar(f, "CECOLOR"), 1);
  // 16711680 is 0xFF0000, or 255 * 65536: the true colour is kept beside the index, which is 1 for
  // pure red.
  EXPECT_EQ(ivar(f, "CECOLOR_RGB"), 16711680);
  f.step("color", R"({"color": "blue"})");
  EXPECT_EQ(ivar(f, "CECOLOR"), 5);
  // Choosing an indexed colour must also drop the RGB variable, or the old red would stay beside
  // index 5.
  EXPECT_EQ(ivar(f, "CECOLOR_RGB"), std::nullopt);
  f.same("color", R"({"color": 5})");
  // A negative index is not refused: it ends as 256, the index for ByLayer.
  f.step("color", R"({"color": -5})");
  EXPECT_EQ(ivar(f, "CECOLOR"), 256);
  struct Case {
    std::string params;
    std::int64_t weight;
  };
  // Weights are stored in hundredths of a millimetre: 0.25 gives 25, 0.005 gives 0.5 and rounds up
  // to 1, and 5 gives 500 but is capped at 211. A negative number becomes 0, while the names map
  // to negative codes and ignore case.
  for (const Case& c : {Case{R"({"lineweight": 0.25})", 25}, Case{R"({"lineweight": 0.005})", 1},
                        Case{R"({"lineweight": 5})", 211}, Case{R"({"lineweight": -1})", 0},
                        Case{R"({"lineweight": "ByBlock"})", -2}, Case{R"({"lineweight": "DEFAULT"})", -3}}) {
    ASSERT_TRUE(f.run("lweight", c.params)) << c.params;
    EXPECT_EQ(ivar(f, "CELWEIGHT"), c.weight) << c.params;
  }
  const std::string lw = "invalid parameters for `lweight`: ";
  // A real number is refused even when it is whole, with the same message as a missing value.
  EXPECT_EQ(f.refusal("color", R"({"color": 1.0})"), "invalid parameters for `color`: `color` is required");
  EXPECT_EQ(f.refusal("color", R"({"color": 70000})"), "invalid parameters for `color`: `color` is required");
  EXPECT_EQ(f.refusal("lweight", R"({})"), lw + "`lineweight` is required");
  // Names are not trimmed, and a number inside a string is not read as a weight.
  EXPECT_EQ(f.refusal("lweight", R"({"lineweight": " bylayer"})"), lw + "bad lineweight");
  EXPECT_EQ(f.refusal("lweight", R"({"lineweight": "0.25"})"), lw + "bad lineweight");
  EXPECT_EQ(f.refusal("lweight", R"({"lineweight": "thin"})"), lw + "bad lineweight");
}

TEST(PropsCurrent, LinetypeScaleUnitsLimitsPointStyle) {
  PropsSession f;
  EXPECT_EQ(f.refusal("ltscale", R"({"scale": 0})"), "invalid parameters for `ltscale`: scale must be positive");
  EXPECT_EQ(f.step("ltscale", R"({"scale": 0.5})"), JsonValue(JsonObject{{"message", "Regenerating model."}}));
  EXPECT_EQ(f.drawing().header->f64("LTSCALE", 0), 0.5);
  f.same("ltscale", R"({"scale": 0.5})");

  const JsonValue now = f.same("units", "{}");
  EXPECT_EQ(now, PropsSession::json(R"({"lunits": 2, "luprec": 4, "aunits": 0, "auprec": 0, "insunits": 1})"));
  struct Case {
    std::string params, var;
    std::int64_t value;
  };
  // Integers out of range are clamped to the nearest bound, such as 12 to 8 for LUPREC. The last
  // case relies on the order: 3.0 is no integer and is ignored, so LUNITS keeps the 1 left by the
  // -3 case.
  for (const Case& c : {Case{R"({"lunits": 9})", "LUNITS", 5}, Case{R"({"lunits": -3})", "LUNITS", 1},
                        Case{R"({"luprec": 12})", "LUPREC", 8}, Case{R"({"auprec": -1})", "AUPREC", 0},
                        Case{R"({"insunits": 30})", "INSUNITS", 24}, Case{R"({"lunits": 3.0})", "LUNITS", 1}}) {
    ASSERT_TRUE(f.run("units", c.params)) << c.params;
    EXPECT_EQ(ivar(f, c.var), c.value) << c.params;
  }

  // The corners are stored as given, without swapping, even though the minimum lies beyond the
  // maximum.
  f.step("limits", R"({"min": [5, 5], "max": [1, 1]})");
  EXPECT_EQ(f.drawing().header->get("LIMMIN")->if_point()->x, 5);
  EXPECT_EQ(f.refusal("limits", R"({"min": [0, 0]})").rfind("invalid parameters for `limits`: `max`", 0), 0u);

  f.step("ddptype", R"({"pdmode": 35})");
  EXPECT_EQ(ivar(f, "PDMODE"), 35);
  const std::string bad = "invalid parameters for `ddptype`: `pdmode` must be 0..4, plus 32 and/or 64";
  // After taking off 32 and 64 the rest must be 0 to 4: 35 passes as 3 + 32, while 37 is 5 + 32
  // and 101 is 5 + 32 + 64.
  for (const char* p : {R"({"pdmode": 5})", R"({"pdmode": 37})", R"({"pdmode": 101})", R"({"pdmode": 3.0})",
                        R"({"pdmode": -1})"}) {
    EXPECT_EQ(f.refusal("ddptype", p), bad) << p;
  }
  // A null counts as not given, so PDMODE stays 35, and a negative size is accepted as it is.
  f.step("ddptype", R"({"pdmode": null, "pdsize": -5})");
  EXPECT_EQ(ivar(f, "PDMODE"), 35);
  EXPECT_EQ(f.drawing().header->f64("PDSIZE", 0), -5.0);
}

TEST(PropsCurrent, RowsTakeTheFamilyNames) {
  PropsSession f;
  const commands::Registry reg = commands::Registry::global();
  for (const auto& [typed, id] : std::vector<std::pair<std::string, std::string>>{
           {"colour", "color"}, {"col", "color"}, {"ch", "properties"}, {"props", "properties"},
           {"-rename", "rename"}, {"lt", "linetype"}, {"ddim", "dimstyle"}, {"painter", "matchprop"},
           {"mls", "mleaderstyle"}, {"lw", "lweight"}}) {
    EXPECT_EQ(reg.resolve_alias(typed), id) << typed;
  }
  // Reading rows never record an undo step; hatch.patterns needs no drawing.
  for (const char* id : {"properties", "style.list", "dimstyle.list", "hatch.patterns"}) {
    const CommandSpec* row = reg.find(id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_FALSE(row->modifies) << id;
  }
  const CommandSpec* patterns = reg.find("hatch.patterns");
  ASSERT_NE(patterns, nullptr);
  EXPECT_TRUE(patterns->check(f.s).has_value());
  // A session without a drawing separates the rows that need one from those that do not.
  Session empty;
  EXPECT_EQ(reg.find("units")->check(empty).error(), "no drawing open");
  EXPECT_TRUE(patterns->check(empty).has_value());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
