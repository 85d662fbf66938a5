// NCOPY: nested objects copied where their references show them, through
// rotated, scaled and doubly nested references; the scripted refusals; the
// bound on the references one pick may visit; typed picks with a
// displacement.
#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "base/cow.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/block.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

void put_block(doc::Drawing& d, const std::string& name, geom::Vec3 base, std::vector<doc::Entity> items) {
  doc::Block b = doc::Block::named(name);
  b.base = base;
  for (auto& e : items) b.entities.push(std::move(e));
  d.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(b)));
}

doc::Insert ref(std::string block, Vec2 at, double rotation = 0, Vec2 scale = {1, 1}) {
  doc::Insert ins;
  ins.block = std::move(block);
  ins.insert = {at.x, at.y, 0};
  ins.rotation = rotation;
  ins.scale = {scale.x, scale.y, 1};
  return ins;
}

struct Nested : test::DrawSession {
  Nested() {
    doc::Drawing& d = **s.doc_mut();
    doc::Common by_block;
    by_block.color = color::Color::by_block();
    doc::Common keep;
    keep.layer = "Keep";
    doc::Attrib tag;
    tag.tag = "T";
    put_block(d, "Inner", {1, 0, 0},
              {doc::Entity{doc::Line{{1, 0, 0}, {2, 0, 0}}, by_block, Handle{0x20}},
               doc::Entity{doc::Circle{{1, 5, 0}, 1}, keep, Handle{0x21}}});
    put_block(d, "Outer", {0, 0, 0}, {doc::Entity{ref("Inner", {10, 0}), doc::Common{}, Handle{0x22}}});
    put_block(d, "Tags", {0, 0, 0}, {doc::Entity{tag, doc::Common{}, Handle{0x23}}});
    d.ensure_layer("Keep");
  }
  Handle add(doc::Insert ins) { return *s.add_entity(std::move(ins)); }
  std::string with(Handle h, std::string rest) { return "{\"handle\": \"" + h.hex() + "\"" + rest + "}"; }
};

TEST(ModifyNcopy, ScriptedCopiesWhereShown) {
  Nested f;
  const Handle turned = f.add(ref("Inner", {10, 10}, std::numbers::pi / 2, {2, 3}));
  auto r = f.call("ncopy", f.with(turned, R"(, "pick": [10, 11])"));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  const auto& l = f.last_as<doc::Line>();
  EXPECT_NEAR(l.a.x, 10, 1e-9);
  EXPECT_NEAR(l.a.y, 10, 1e-9);
  EXPECT_NEAR(l.b.x, 10, 1e-9);
  EXPECT_NEAR(l.b.y, 12, 1e-9);
  // The copy keeps the block's own properties: layer "0", colour by block.
  EXPECT_EQ(f.last().common.layer, "0");
  EXPECT_EQ(f.last().common.color, color::Color::by_block());
  EXPECT_EQ(f.undo_steps(), 1u);
  // Two levels: Inner's base (1, 0) sits at (10, 0) in Outer, Outer at
  // (100, 0); all leaves are copied, moved by from → to.
  const Handle outer = f.add(ref("Outer", {100, 0}));
  r = f.call("ncopy", f.with(outer, R"(, "from": [0, 0], "to": [0, 1])"));
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->find("handles")->if_array()->size(), 2u);
  const auto& c = f.last_as<doc::Circle>();
  EXPECT_NEAR(c.center.x, 110, 1e-9);
  EXPECT_NEAR(c.center.y, 6, 1e-9);
  EXPECT_EQ(f.last().common.layer, "Keep");
  EXPECT_EQ(f.undo_steps(), 2u);
}

TEST(ModifyNcopy, RefusalsAndTheVisitBound) {
  Nested f;
  const Handle tags = f.add(ref("Tags", {0, 0}));
  const Handle line = *f.s.add_entity(doc::Line{{0, 0, 0}, {1, 1, 0}});
  // Three references a level, 18 levels, the only leaf at the bottom: the
  // depth limit finds no leaf, and without a bound the walk would visit
  // 3^15 references first.
  {
    doc::Drawing& d = **f.s.doc_mut();
    put_block(d, "N18", {0, 0, 0}, {doc::Entity{doc::Line{{0, 0, 0}, {1, 0, 0}}, doc::Common{}, Handle{0x30}}});
    for (int i = 17; i >= 0; --i) {
      std::vector<doc::Entity> refs;
      for (int k = 0; k < 3; ++k) {
        refs.push_back(doc::Entity{ref("N" + std::to_string(i + 1), {double(k), 0}), doc::Common{},
                                   Handle{0x1000 + static_cast<std::uint64_t>(i * 4 + k)}});
      }
      put_block(d, "N" + std::to_string(i), {0, 0, 0}, std::move(refs));
    }
  }
  const Handle deep = f.add(ref("N0", {0, 0}));
  f.s.documents[f.s.active].undo.clear();
  struct Case {
    std::string params;
    std::string error;
  };
  const Case cases[] = {
      {"{}", "invalid parameters for `ncopy`: `handle` (block reference) is required"},
      {f.with(line, ""), "Select a block reference."},
      {f.with(tags, ""), "The block reference has no nested objects."},
      {f.with(deep, ""),
       "The block reference nests more than 1000000 block references; nothing was copied."},
  };
  const std::size_t before = f.count();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.params);
    EXPECT_EQ(f.refusal("ncopy", k.params), k.error);
    EXPECT_EQ(f.count(), before);
    EXPECT_EQ(f.undo_steps(), 0u);
  }
}

TEST(ModifyNcopy, TypedPicksAndDisplacement) {
  Nested f;
  // A reference is picked at its insertion point; the leaf nearest there is
  // taken: the line of Inner, the ring of Ring (which passes through it).
  put_block(**f.s.doc_mut(), "Ring", {0, 0, 0},
            {doc::Entity{doc::Circle{{1, 0, 0}, 1}, doc::Common{}, Handle{0x50}},
             doc::Entity{doc::Line{{5, 5, 0}, {6, 6, 0}}, doc::Common{}, Handle{0x51}}});
  f.add(ref("Inner", {0, 0}));  // line (0, 0)-(1, 0)
  f.add(ref("Ring", {0, 20}));  // circle about (1, 20)
  f.add(ref("Tags", {50, 50}));
  f.s.documents[f.s.active].undo.clear();
  const std::size_t before = f.count();
  f.type({"ncopy", "0,0"});
  EXPECT_EQ(f.last_echo(), "Nested object: Line");
  f.type({"0,20"});
  EXPECT_EQ(f.last_echo(), "Nested object: Circle");
  // A reference that draws nothing is not picked at its insertion point.
  f.type({"50,50"});
  EXPECT_EQ(f.last_echo(), "*Invalid selection*");
  f.type({"S"});
  EXPECT_EQ(f.last_echo(), "Insert mode: Copy (nested objects are copied as independent objects).");
  f.type({"", "0,0", "3,4"});
  EXPECT_FALSE(f.running());
  ASSERT_EQ(f.count(), before + 2);
  EXPECT_NEAR(f.last_as<doc::Circle>().center.x, 4, 1e-9);
  EXPECT_NEAR(f.last_as<doc::Circle>().center.y, 24, 1e-9);
  EXPECT_EQ(f.undo_steps(), 1u);
  // Enter at the base point copies in place; nothing picked cancels.
  f.type({"ncopy", "0,0", "", ""});
  EXPECT_EQ(f.last_as<doc::Line>().b.x, 1);
  f.type({"ncopy", ""});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.undo_steps(), 2u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
