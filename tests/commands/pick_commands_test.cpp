// Commands that pick one object take it where a typed point at "Select
// objects" takes it: NCOPY on a block reference's line, TEXTEDIT inside a
// text, DIMEDIT, DIMTEDIT and ERASE on a dimension made in this session (on
// its dimension line, extension line and text, never in the empty middle of
// its box), HATCHEDIT on a pattern line.
#include <gtest/gtest.h>

#include <string>

#include "base/cow.hpp"
#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "draw_support.hpp"
#include "engine/select/select.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

std::optional<Handle> picked(const test::DrawSession& f, Vec2 p) {
  return select::pick(f.drawing(), doc::Space::model(), p.x, p.y, f.s.pick_tolerance());
}

// A typed line that may be refused: its error text, "" when taken.
std::string typed(test::DrawSession& f, std::string_view line) {
  auto r = f.s.cmdline(line);
  return r ? std::string() : r.error().display();
}

TEST(PickCommands, NcopyTakesABlockReferenceOnItsLineWhereErasePicksIt) {
  test::DrawSession f;
  doc::Block b = doc::Block::named("L");
  b.entities.push(doc::Entity{doc::Line{{0, 0, 0}, {10, 0, 0}}, doc::Common{}, Handle{0x40}});
  (**f.s.doc_mut()).blocks.mut().insert_or_assign("L", make_cow<doc::Block>(std::move(b)));
  doc::Insert ins;
  ins.block = "L";
  ins.insert = {100, 0, 0};
  const Handle ref = *f.s.add_entity(ins);
  ASSERT_EQ(picked(f, {105, 0}), ref);
  const std::size_t before = f.count();
  f.type({"ncopy"});
  EXPECT_EQ(typed(f, "105,0"), "");
  EXPECT_EQ(f.last_echo(), "Nested object: Line");
  f.type({"", ""});
  ASSERT_EQ(f.count(), before + 1);
  EXPECT_EQ(f.last_as<doc::Line>().a, (doc::Vec3{100, 0, 0}));
}

TEST(PickCommands, TexteditTakesATextAnywhereInItsBox) {
  test::DrawSession f;
  doc::Text t;
  t.insert = {0, 0, 0};
  t.height = 1;
  t.value = "Hello";
  const Handle text = *f.s.add_entity(t);
  ASSERT_EQ(picked(f, {2, 0.5}), text);
  f.type({"textedit"});
  EXPECT_EQ(typed(f, "2,0.5"), "");
  EXPECT_NE(f.prompt().find("<Hello>"), std::string::npos) << f.prompt();
}

// A linear dimension made here: dimension line along y = 4 from x = 0 to 10,
// extension lines up x = 0 and x = 10, the text "10.0000" in a gap of the
// line from x = 4.39 to 5.61.
struct NewDimension : test::DrawSession {
  Handle dim;
  NewDimension() {
    type({"dimlinear", "0,0", "10,0", "5,4"});
    dim = last().handle;
  }
  const doc::Dimension& get() const { return *drawing().entity(dim)->kind.get_if<doc::Dimension>(); }
};

TEST(PickCommands, ANewDimensionIsPickedOnWhatIsDrawnForIt) {
  NewDimension f;
  ASSERT_FALSE(f.get().block.has_value() && f.drawing().block(*f.get().block));
  struct Case {
    const char* what;
    Vec2 at;
    bool hit;
  };
  const Case cases[] = {
      {"on the dimension line", {2, 4}, true},
      {"on an extension line", {0, 2}, true},
      {"on the arrowhead's side", {0.12, 4.02}, true},
      {"on the text, in the dimension line's gap", {4.53, 4.0}, true},
      {"in the empty middle of its box", {5, 2}, false},
      {"just outside its box", {5, 4.45}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picked(f, c.at), c.hit ? std::optional(f.dim) : std::nullopt) << c.what;
  }
}

TEST(PickCommands, DimeditDimteditAndEraseTakeANewDimensionByATypedPoint) {
  NewDimension f;
  f.type({"dimtedit"});
  EXPECT_EQ(typed(f, "2,4"), "");
  EXPECT_NE(f.prompt().find("Specify new location for dimension text"), std::string::npos) << f.prompt();
  f.type({"5,6"});
  EXPECT_FALSE(f.running());
  EXPECT_TRUE(f.get().user_text_pos);
  EXPECT_EQ(f.get().text_mid, (doc::Vec3{5, 6, 0}));
  // The dimension line moved with its text.
  EXPECT_EQ(picked(f, {2, 6}), f.dim);
  EXPECT_EQ(picked(f, {2, 4}), std::nullopt);

  f.type({"dimedit", "N", "<> mm"});
  EXPECT_EQ(typed(f, "0,2"), "");
  f.type({""});
  EXPECT_EQ(f.get().text, "<> mm");

  const std::size_t before = f.count();
  // The text moved the dimension line to y = 6; the extension lines stay.
  f.type({"erase", "0,3", ""});
  EXPECT_EQ(f.count(), before - 1);
}

TEST(PickCommands, HatcheditTakesAPatternHatchOnAPatternLine) {
  test::DrawSession f;
  doc::Hatch h;
  h.pattern = "ANSI31";
  h.scale = 20;
  h.loops.push_back(doc::HatchLoop{
      {{{0, 0}, 0, 0, 0}, {{20, 0}, 0, 0, 0}, {{20, 20}, 0, 0, 0}, {{0, 20}, 0, 0, 0}}, true, {}});
  const Handle hatch = *f.s.add_entity(h);
  // ANSI31 at scale 20 runs at 45 degrees through the origin, 2.5 apart:
  // (10, 10) lies on a line, (10, 11.1) between two.
  EXPECT_EQ(picked(f, {10, 10}), hatch);
  EXPECT_EQ(picked(f, {10, 11.1}), std::nullopt);
  f.type({"hatchedit", "10,10"});
  EXPECT_NE(f.prompt().find("Enter a hatch option"), std::string::npos) << f.prompt();
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
