// The drawing commands' registry rows: ids in order, shared columns, aliases,
// availability, and the scripted result form.
#include <gtest/gtest.h>

#include <string>

#include "commands/draw/draw.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Pins down the table of drawing commands that rows() returns and checks that find_command gives
// matching entries for the same ids. Position matters, since later checks address rows by index.
// The remaining tests follow how a command is reached: an alias resolves to an id, a session
// without a drawing refuses it, and a typed command normally starts a machine, with mlstyle as the
// exception. The last test fixes the JSON shape in which new handles are reported.
TEST(DrawRows, IdsInRegistryOrderWithSharedColumns) {
  const char* ids[] = {"line",
                       "pline",
                       "circle",
                       "arc",
                       "rectang",
                       "polygon",
                       "ellipse",
                       "point",
                       "point.multiple",
                       "xline",
                       "ray",
                       "spline",
                       "donut",
                       "text",
                       "mtext",
                       "arc.sce",
                       "arc.sca",
                       "arc.scl",
                       "arc.sea",
                       "arc.sed",
                       "arc.ser",
                       "arc.cse",
                       "arc.csa",
                       "arc.csl",
                       "arc.continue",
                       "circle.cd",
                       "circle.2p",
                       "circle.3p",
                       "circle.ttr",
                       "circle.ttt",
                       "ellipse.axis",
                       "ellipse.arc",
                       "divide",
                       "measure",
                       "revcloud",
                       "revcloud.polygonal",
                       "revcloud.freehand",
                       "wipeout",
                       "3dpoly",
                       "helix",
                       "spline.cv",
                       "centermark",
                       "centerline",
                       "mline",
                       "mlstyle",
                       "mledit"};
  const auto rows = commands::draw::rows();
  // Must stop the test on a mismatch, because the loop reads ids[i] up to rows.size().
  ASSERT_EQ(rows.size(), 46u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_FALSE(rows[i].shortcut.has_value());
    EXPECT_TRUE(rows[i].modifies);
    EXPECT_FALSE(rows[i].transparent);
    EXPECT_NE(rows[i].run, nullptr);
    // True both ways: mlstyle has no machine factory, and every other row must have one.
    EXPECT_EQ(rows[i].factory == nullptr, rows[i].id == "mlstyle");
    // The registry holds the same rows.
    const CommandSpec* found = commands::find_command(ids[i]);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->label, rows[i].label);
  }
  // Variants share one JSON form.
  EXPECT_EQ(rows[15].run, rows[23].run);
  EXPECT_EQ(rows[25].run, rows[27].run);
  // These indices are positions in `ids`, where 34 is revcloud and 2 is circle. Inserting a row
  // ahead of them means moving the numbers here too.
  EXPECT_EQ(rows[34].label, "Rectangular");
  EXPECT_EQ(rows[2].params, "{center, radius} | {center, diameter} | {p1, p2} | {p1, p2, p3}");
}

TEST(DrawRows, AliasesResolve) {
  // Upper and lower case both resolve, and a leading dash is part of the alias.
  const std::pair<const char*, const char*> cases[] = {
      {"L", "line"},      {"pl", "pline"},          {"c", "circle"},    {"a", "arc"},
      {"REC", "rectang"}, {"rectangle", "rectang"}, {"pol", "polygon"}, {"el", "ellipse"},
      {"3p", "3dpoly"},   {"-mledit", "mledit"}};
  for (const auto& [alias, id] : cases) EXPECT_EQ(commands::resolve_alias(alias), id) << alias;
}

TEST(DrawRows, Availability) {
  Session empty;
  for (const char* id : {"line", "text", "mline", "mlstyle", "mledit"}) {
    // Null is no usable parameter set for `line`, yet the error speaks of the drawing:
    // availability is checked before the parameters.
    auto r = empty.execute(id, JsonValue(nullptr));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), "command `" + std::string(id) + "` is not available right now: no drawing open");
  }
}

TEST(DrawRows, TypedMlstyleRunsItsJsonFormAndStartsNoMachine) {
  test::DrawSession d;
  auto typed = d.s.cmdline("mlstyle");
  ASSERT_TRUE(typed.has_value()) << typed.error().display();
  // With no factory, the typed command runs at once and returns, so nothing is left waiting for
  // input.
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), 0u);
  EXPECT_EQ(d.undo_steps(), 0u);
}

TEST(DrawRows, HandlesAreUpperCaseHex) {
  // Digits are neither padded nor prefixed: 255 is FF and 26 is 1A. A single handle is a plain
  // string, while several form an array under another key.
  EXPECT_EQ(to_json(commands::draw::added(doc::Handle(255))), R"({"handle":"FF"})");
  const doc::Handle hs[] = {doc::Handle(26), doc::Handle(255)};
  EXPECT_EQ(to_json(commands::draw::added_all(hs)), R"({"handles":["1A","FF"]})");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
