// Entity and drawing extents.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "doc/dimension.hpp"
#include "doc/extents.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Bounds2;
constexpr double kInf = std::numeric_limits<double>::infinity();

void expect_box(const Bounds2& b, double x0, double y0, double x1, double y1) {
  ASSERT_TRUE(b.is_valid());
  EXPECT_NEAR(b.min.x, x0, 1e-9);
  EXPECT_NEAR(b.min.y, y0, 1e-9);
  EXPECT_NEAR(b.max.x, x1, 1e-9);
  EXPECT_NEAR(b.max.y, y1, 1e-9);
}

Line line(Vec2 a, Vec2 b) { return Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

Common on_layer(std::string name) {
  Common c;
  c.layer = std::move(name);
  return c;
}

void add_block(Drawing& d, Block b) {
  std::string key = b.name;
  d.blocks.mut().insert_or_assign(std::move(key), make_cow<Block>(std::move(b)));
}

Entity insert_of(std::string block, Vec3 at = {}, Vec3 scale = {1, 1, 1}) {
  Insert ins;
  ins.block = std::move(block);
  ins.insert = at;
  ins.scale = scale;
  return Entity{ins, Common{}, Handle(0x9000)};
}

TEST(Extents, EmptySpacesAndLoneRay) {
  Drawing d = Drawing::new_metric();
  EXPECT_FALSE(d.extents(Space::model()).is_valid());
  EXPECT_FALSE(d.extents(Space::paper("Layout9")).is_valid());
  Ray r;
  r.base = {1, 2, 0};
  ASSERT_TRUE(d.add(Space::model(), Common{}, r));
  EXPECT_FALSE(d.extents(Space::model()).is_valid());
  ASSERT_TRUE(d.add(Space::model(), Common{}, line({0, 0}, {1, 1})));
  expect_box(d.extents(Space::model()), 0, 0, 1, 1);
}

TEST(Extents, InsertWithBasePointAndScale) {
  Drawing d = Drawing::new_metric();
  Block b = Block::named("B");
  b.base = {1, 1, 0};
  b.entities.push(Entity{line({1, 1}, {2, 1}), Common{}, Handle(0x500)});
  add_block(d, std::move(b));
  expect_box(extents::entity_bounds(d, insert_of("B", {10, 0, 0}, {2, 1, 1}), 0), 10, 0, 12, 0);
  EXPECT_FALSE(extents::entity_bounds(d, insert_of("missing"), 0).is_valid());
}

TEST(Extents, ArrayInsertCoversFirstAndLastItem) {
  Drawing d = Drawing::new_metric();
  Block b = Block::named("B");
  b.entities.push(Entity{line({0, 0}, {1, 1}), Common{}, Handle(0x500)});
  add_block(d, std::move(b));
  Entity e = insert_of("B");
  Insert& ins = *e.kind.get_if<Insert>();
  ins.cols = 3;
  ins.rows = 2;
  ins.col_spacing = 10;
  ins.row_spacing = 5;
  expect_box(extents::entity_bounds(d, e, 0), 0, 0, 21, 6);
}

// A count of 0 counts as 1: an array of 0 columns is one column wide, and
// never reaches back by a wrapped (cols - 1).
TEST(Extents, ArrayInsertWithZeroCountCountsAsOne) {
  Drawing d = Drawing::new_metric();
  Block b = Block::named("B");
  b.entities.push(Entity{line({0, 0}, {1, 1}), Common{}, Handle(0x500)});
  add_block(d, std::move(b));
  struct Case {
    std::uint32_t cols, rows;
    double x1, y1;
  };
  for (const Case& c : {Case{0, 3, 1, 11}, Case{3, 0, 21, 1}, Case{0, 0, 1, 1}, Case{0, 1, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows);
    Entity e = insert_of("B");
    Insert& ins = *e.kind.get_if<Insert>();
    ins.cols = c.cols;
    ins.rows = c.rows;
    ins.col_spacing = 10;
    ins.row_spacing = 5;
    expect_box(extents::entity_bounds(d, e, 0), 0, 0, c.x1, c.y1);
    ASSERT_TRUE(d.add(Space::model(), Common{}, e.kind));
  }
  expect_box(d.extents(Space::model()), 0, 0, 21, 11);
}

TEST(Extents, BlockContentFilterAndAttributes) {
  Drawing d = Drawing::new_metric();
  d.layers.mut().push_back(Layer::named("Cold"));
  d.layers.mut().back().frozen = true;
  Block b = Block::named("B");
  b.entities.push(Entity{line({0, 0}, {100, 100}), on_layer("cold"), Handle(0x500)});
  add_block(d, b);
  Entity e = insert_of("B");
  Attrib a;
  a.tag = "T";
  a.text.height = 1;
  a.text.value = "AB";
  a.text.insert = {50, 50, 0};
  e.kind.get_if<Insert>()->attribs.push_back(a);
  Attrib hidden = a;
  hidden.invisible = true;
  hidden.text.insert = {-50, -50, 0};
  e.kind.get_if<Insert>()->attribs.push_back(hidden);
  expect_box(extents::entity_bounds(d, e, 0), 50, 50, 51.8, 51);  // the attribute alone

  // Layer "0" counts inside blocks even when frozen.
  d.layer_mut("0")->frozen = true;
  b.entities.push(Entity{line({0, 0}, {1, 1}), Common{}, Handle(0x501)});
  add_block(d, b);
  e.kind.get_if<Insert>()->attribs.clear();
  expect_box(extents::entity_bounds(d, e, 0), 0, 0, 1, 1);
}

TEST(Extents, NestingDepthIsCapped) {
  // L0 holds a line; Lk holds an insert of Lk-1. Drawing L16 puts the insert
  // of L0 at depth 16, inside 16 levels of blocks: nothing. L15 puts it at
  // depth 15, still expanded.
  Drawing d = Drawing::new_metric();
  Block base = Block::named("L0");
  base.entities.push(Entity{line({0, 0}, {1, 1}), Common{}, Handle(0x500)});
  add_block(d, std::move(base));
  for (int k = 1; k <= 16; ++k) {
    Block b = Block::named("L" + std::to_string(k));
    Entity inner = insert_of("L" + std::to_string(k - 1));
    inner.handle = Handle(0x600 + k);
    b.entities.push(inner);
    add_block(d, std::move(b));
  }
  expect_box(extents::entity_bounds(d, insert_of("L15"), 0), 0, 0, 1, 1);
  EXPECT_FALSE(extents::entity_bounds(d, insert_of("L16"), 0).is_valid());

  // One cache serves a whole space: the boxes L16 left cut short at the cap
  // do not stand in for L15 drawn on its own.
  Entity deep = insert_of("L16");
  Entity shallow = insert_of("L15", {100, 0, 0});
  ASSERT_TRUE(d.add(Space::model(), Common{}, deep.kind));
  ASSERT_TRUE(d.add(Space::model(), Common{}, shallow.kind));
  expect_box(d.extents(Space::model()), 100, 0, 101, 1);

  // A block that inserts itself ends at the cap.
  Block self = Block::named("SELF");
  self.entities.push(Entity{line({0, 0}, {2, 2}), Common{}, Handle(0x700)});
  Entity again = insert_of("SELF", {1, 0, 0});
  again.handle = Handle(0x701);
  self.entities.push(again);
  add_block(d, std::move(self));
  const Bounds2 b = extents::entity_bounds(d, insert_of("SELF"), 0);
  ASSERT_TRUE(b.is_valid());
  EXPECT_EQ(b.min.x, 0);
}

// Dimension picture blocks that name themselves, directly or through one
// another: every block holds five dimensions naming each block in turn, so
// walking them without remembering block boxes grows as 5^15. Each block's
// box is worked out once per call.
TEST(Extents, SelfReferencingDimensionBlocksAreBounded) {
  Drawing d = Drawing::new_metric();
  constexpr int kBlocks = 2;
  constexpr int kDims = 5;
  std::uint64_t h = 0x500;
  for (int k = 0; k < kBlocks; ++k) {
    Block b = Block::named("*D" + std::to_string(k));
    b.entities.push(Entity{line({double(k), 0}, {double(k) + 1, 1}), Common{}, Handle(h++)});
    for (int i = 0; i < kDims; ++i) {
      Dimension dim;
      dim.p13 = {0, 0, 0};
      dim.p14 = {1, 0, 0};
      dim.defpt = {1, 1, 0};
      dim.block = "*D" + std::to_string((k + i) % kBlocks);
      b.entities.push(Entity{dim, Common{}, Handle(h++)});
    }
    add_block(d, std::move(b));
  }
  for (int i = 0; i < kDims; ++i) {
    Dimension dim;
    dim.p13 = {0, 0, 0};
    dim.p14 = {1, 0, 0};
    dim.defpt = {1, 1, 0};
    dim.block = "*D" + std::to_string(i % kBlocks);
    ASSERT_TRUE(d.add(Space::model(), Common{}, dim));
  }
  const Bounds2 b = d.extents(Space::model());
  ASSERT_TRUE(b.is_valid());
  EXPECT_NEAR(b.max.x, 2, 1e-9);  // the line of *D1
  EXPECT_NEAR(b.max.y, 1.45, 1e-9);  // a dimension's point and its margin
}

TEST(Extents, WidePolyline) {
  Drawing d = Drawing::new_metric();
  LwPolyline pl;
  pl.vertices = {{{0, 0}, 0, 0, 0}, {{10, 0}, 0, 0, 0}};
  pl.const_width = 2;
  expect_box(extents::entity_bounds(d, Entity{pl, Common{}, Handle(1)}, 0), 0, -1, 10, 1);
  pl.const_width = 0;
  pl.vertices[0].start_width = 4;  // tapers from 4 to 0
  expect_box(extents::entity_bounds(d, Entity{pl, Common{}, Handle(1)}, 0), 0, -2, 10, 2);
  // A half circle of radius 5 bulging down, width 2: out to radius 6.
  LwPolyline arc;
  arc.vertices = {{{0, 0}, 1, 0, 0}, {{10, 0}, 0, 0, 0}};
  arc.const_width = 2;
  const Bounds2 b = extents::entity_bounds(d, Entity{arc, Common{}, Handle(1)}, 0);
  EXPECT_NEAR(b.min.y, -6, 1e-3);
  EXPECT_NEAR(b.min.x, -1, 1e-3);
  EXPECT_NEAR(b.max.x, 11, 1e-3);
  EXPECT_LE(b.min.y, -6);  // grown by the tessellation tolerance
}

TEST(Extents, DimensionMarginWithoutStyle) {
  Drawing d = Drawing::bare();
  d.header.mut().set("DIMSCALE", HVal::from_real(2));
  Dimension dim;
  dim.style = "none";
  dim.p13 = {0, 0, 0};
  dim.p14 = {10, 0, 0};
  dim.defpt = {10, 5, 0};
  expect_box(extents::entity_bounds(d, Entity{dim, Common{}, Handle(1)}, 0), -0.9, -0.9, 10.9, 5.9);
  dim.style = "standard";  // text height 0.18, scale 1
  expect_box(extents::entity_bounds(d, Entity{dim, Common{}, Handle(1)}, 0), -0.45, -0.45, 10.45, 5.45);
  dim.overrides["scale"] = JsonValue(2.0);
  expect_box(extents::entity_bounds(d, Entity{dim, Common{}, Handle(1)}, 0), -0.9, -0.9, 10.9, 5.9);
}

TEST(Extents, NonFiniteCoordinatesNeverCount) {
  Drawing d = Drawing::new_metric();
  ASSERT_TRUE(d.add(Space::model(), Common{}, line({0, 0}, {kInf, 1})));
  Circle c;
  c.radius = kInf;
  ASSERT_TRUE(d.add(Space::model(), Common{}, c));
  Table t;
  t.insert = {5, 5, 0};
  t.col_widths = {kInf};
  t.row_heights = {1};
  ASSERT_TRUE(d.add(Space::model(), Common{}, t));
  Dimension dim;
  dim.p13 = {3, 3, 0};
  dim.overrides["textHeight"] = JsonValue(1e308);
  dim.overrides["scale"] = JsonValue(1e308);
  ASSERT_TRUE(d.add(Space::model(), Common{}, dim));
  const Bounds2 b = d.extents(Space::model());
  expect_box(b, 0, 0, 3, 3);
}

TEST(Extents, TablesAndTexts) {
  Drawing d = Drawing::new_metric();
  Table t;
  t.insert = {1, 10, 0};
  t.col_widths = {2, 3};
  t.row_heights = {1, 1, 1};
  expect_box(extents::entity_bounds(d, Entity{t, Common{}, Handle(1)}, 0), 1, 7, 6, 10);
  Text blank_text;
  blank_text.height = 1;
  blank_text.value = " \\~ ";
  EXPECT_FALSE(extents::entity_bounds(d, Entity{blank_text, Common{}, Handle(1)}, 0).is_valid());
  // Texts are as wide as their characters, not their bytes.
  Text text;
  text.height = 1;
  for (const auto& [multi_byte, ascii] : {std::pair<std::string, std::string>{"Größe", "Grsse"},
                                          {"\xE2\x82\xAC 5", "E 5"}, {"\xFF\xFE", "ab"}}) {
    text.value = multi_byte;
    const Bounds2 want = extents::entity_bounds(d, Entity{text, Common{}, Handle(1)}, 0);
    text.value = ascii;
    EXPECT_EQ(extents::entity_bounds(d, Entity{text, Common{}, Handle(1)}, 0), want) << ascii;
  }
}

TEST(Extents, AnnotativeTextHiddenAtDepthZeroCountsInBlock) {
  Drawing d = Drawing::new_metric();
  d.header.mut().set("ANNOALLVISIBLE", HVal::from_int(0));
  d.header.mut().set_str("CANNOSCALE", "1:2");
  Text t;
  t.height = 1;
  t.value = "A";
  Common c;
  c.set_anno_scales({AnnoScale("1:1", 1, 1)});
  const Handle h = *d.add(Space::model(), c, t);
  EXPECT_FALSE(extents::entity_bounds(d, *d.entity(h), 0).is_valid());
  EXPECT_TRUE(extents::entity_bounds(d, *d.entity(h), 1).is_valid());
  EXPECT_FALSE(d.extents(Space::model()).is_valid());
  d.header.mut().set_str("CANNOSCALE", "1:1");
  expect_box(d.extents(Space::model()), 0, 0, 0.9, 1);
}

TEST(Extents, HiddenAndInvisibleEntitiesDoNotCount) {
  Drawing d = Drawing::new_metric();
  const Handle a = *d.add(Space::model(), Common{}, line({0, 0}, {1, 1}));
  const Handle b = *d.add(Space::model(), Common{}, line({5, 5}, {6, 6}));
  d.hidden_objects.mut().insert(b);
  expect_box(d.extents(Space::model()), 0, 0, 1, 1);
  ASSERT_TRUE(d.modify_entity(a, [](Entity& e) { e.common.visible = false; }));
  EXPECT_FALSE(d.extents(Space::model()).is_valid());
}

// A large space is measured in runs of chunks on several threads: what
// decides the box may sit in any run, and what does not count (frozen
// layers, hidden and invisible entities, far away) must be left out in each.
// One cache over hundreds of blocks (its table grows several times while
// it fills, or is made for the blocks expected at once and grows past them
// when more come): every block keeps its own box, asked again in any order
// and by its name in another letter case.
TEST(Extents, OneCacheKeepsTheBoxOfEveryBlock) {
  Drawing d = Drawing::new_metric();
  constexpr int kBlocks = 300;
  for (int i = 0; i < kBlocks; ++i) {
    Block b = Block::named("Part" + std::to_string(i));
    b.entities.push(Entity{line({0, 0}, {1, i + 1.0}), Common{}, Handle(0x500 + static_cast<std::uint64_t>(i))});
    add_block(d, std::move(b));
  }
  for (const std::size_t room : {std::size_t{0}, std::size_t{50}, std::size_t{kBlocks}}) {
    SCOPED_TRACE(room);
    extents::BlockCache cache;
    cache.room_for(room);
    for (int round = 0; round < 2; ++round) {
      for (int k = 0; k < kBlocks; ++k) {
        const int i = round == 0 ? k : kBlocks - 1 - k;
        const std::string name = (round == 0 ? "Part" : "PART") + std::to_string(i);
        const Bounds2 b = extents::entity_bounds(d, insert_of(name, {i * 10.0, 0, 0}), 0, cache);
        expect_box(b, i * 10.0, 0, i * 10.0 + 1, i + 1.0);
      }
    }
    EXPECT_FALSE(extents::entity_bounds(d, insert_of("Part300"), 0, cache).is_valid());
  }
}

TEST(Extents, ALargeSpaceIsMeasuredWholeWhateverRunHoldsItsEdges) {
  Drawing d = Drawing::new_metric();
  d.layers.mut().push_back(Layer::named("Cold"));
  d.layers.mut().back().frozen = true;
  Block b = Block::named("B");
  b.entities.push(Entity{line({0, 0}, {3, 7}), Common{}, Handle(0x500)});
  add_block(d, b);
  constexpr int kCount = 70'000;
  for (int i = 0; i < kCount; ++i) {
    const double x = (i * 37) % 1000, y = (i * 53) % 1000;
    if (i == 100) {
      ASSERT_TRUE(d.add(Space::model(), Common{}, line({-400, 5}, {-300, 5})));  // the left edge, first run
    } else if (i == kCount / 2) {
      Insert ins;
      ins.block = "B";
      ins.insert = {500, 1000, 0};
      ASSERT_TRUE(d.add(Space::model(), Common{}, ins));  // the top edge (1007), a middle run, from a block
    } else if (i == kCount - 5) {
      ASSERT_TRUE(d.add(Space::model(), Common{}, line({1200, 0}, {1250, -60})));  // right and bottom, last run
    } else if (i % 9999 == 1) {
      ASSERT_TRUE(d.add(Space::model(), on_layer("cold"), line({-9000, -9000}, {9000, 9000})));
    } else if (i % 9999 == 2) {
      const Handle h = *d.add(Space::model(), Common{}, line({-8000, 0}, {8000, 0}));
      d.hidden_objects.mut().insert(h);
    } else if (i % 9999 == 3) {
      Common c;
      c.visible = false;
      ASSERT_TRUE(d.add(Space::model(), c, line({0, -7000}, {0, 7000})));
    } else {
      ASSERT_TRUE(d.add(Space::model(), Common{}, line({x, y}, {x + 1, y + 1})));
    }
  }
  ASSERT_GT(d.model->chunks().size(), 16u);
  expect_box(d.extents(Space::model()), -400, -60, 1250, 1007);
}

// A walk reads ahead of its references to blocks: over chunk ends, past
// references to missing blocks, empty blocks, blocks named in another case,
// nested blocks and blocks met again, its box is the union of the boxes
// measured one entity at a time, on the first walk and on the next, which
// finds every block's box kept.
TEST(Extents, AFirstWalkOverManyBlocksMeasuresAsOneByOne) {
  Drawing d = Drawing::new_metric();
  constexpr int kBlocks = 700;
  std::uint64_t handle = 0x500;
  for (int i = 0; i < kBlocks; ++i) {
    Block b = Block::named("Part" + std::to_string(i));
    b.base = {i % 3 * 0.5, 0, 0};
    if (i % 7 == 3) {
      Insert inner;  // a block inside a block met earlier
      inner.block = "part" + std::to_string(i / 2);
      inner.insert = {0, -i * 1.0, 0};
      b.entities.push(Entity{inner, Common{}, Handle(handle++)});
    } else if (i % 7 == 6) {  // emptied: its lists keep their room
      b.entities.push(Entity{line({0, 0}, {1e6, 1e6}), Common{}, Handle(handle)});
      ASSERT_TRUE(b.entities.remove(Handle(handle++)));
    } else if (i % 7 != 5) {  // every seventh block stays empty
      b.entities.push(Entity{line({0, 0}, {1, i + 1.0}), Common{}, Handle(handle++)});
      b.entities.push(Entity{line({-i * 0.1, 0}, {0, 2}), Common{}, Handle(handle++)});
    }
    add_block(d, std::move(b));
  }
  Text t;
  t.value = "T";
  t.height = 2;
  for (int k = 0; k < 2600; ++k) {
    const int i = (k * 37) % (kBlocks + 40);  // some names no block has
    if (k % 11 == 4) {
      t.insert = {k * 1.0, -3, 0};
      ASSERT_TRUE(d.add(Space::model(), Common{}, t));
      continue;
    }
    Insert ins;
    ins.block = (k % 2 ? "PART" : "Part") + std::to_string(i);
    ins.insert = {k * 3.0, k % 5 * 1.0, 0};
    ins.rotation = k % 3 == 0 ? 0.5 : 0.0;
    ASSERT_TRUE(d.add(Space::model(), Common{}, ins));
  }
  ASSERT_GT(d.model->chunks().size(), 2u);
  Bounds2 want;
  for (const EntityRef& e : d.model->iter()) {
    const Bounds2 b = extents::entity_bounds(d, *e, 0);
    if (!b.is_valid()) continue;
    want.extend(b.min);
    want.extend(b.max);
  }
  ASSERT_TRUE(want.is_valid());
  EXPECT_EQ(d.extents(Space::model()), want);
  EXPECT_EQ(d.extents(Space::model()), want);
}

// Block boxes one call measured serve later calls only while nothing they
// depend on changed: after each change the extents equal those measured
// afresh, and differ from those before the change.
TEST(Extents, BlockBoxesKeptBetweenCallsFollowEveryChange) {
  const auto make = [] {
    Drawing d = Drawing::bare();
    d.layers.push_back(Layer::named("Warm"));
    Block b = Block::named("B");
    b.entities.push(Entity{line({0, 0}, {1, 30}), on_layer("Later"), Handle(0x500)});
    b.entities.push(Entity{line({0, 0}, {-2, -2}), on_layer("Warm"), Handle(0x501)});
    add_block(d, b);
    Block dims = Block::named("D");
    Dimension dim;
    dim.style = "none";
    dim.p13 = {0, 0, 0};
    dim.p14 = {10, 0, 0};
    dim.defpt = {10, 5, 0};
    dims.entities.push(Entity{dim, Common{}, Handle(0x502)});
    add_block(d, dims);
    // "I" is met only inside "O": its changes reach the drawing through
    // the box of a block that did not change.
    Block inner = Block::named("I");
    inner.entities.push(Entity{line({0, 0}, {3, 3}), Common{}, Handle(0x503)});
    add_block(d, inner);
    Block outer = Block::named("O");
    Insert nested;
    nested.block = "i";
    nested.insert = {0, 5, 0};
    outer.entities.push(Entity{nested, Common{}, Handle(0x504)});
    add_block(d, outer);
    Insert ins;
    ins.block = "B";
    EXPECT_TRUE(d.add(Space::model(), Common{}, ins));
    ins.block = "d";
    ins.insert = {100, 0, 0};
    EXPECT_TRUE(d.add(Space::model(), Common{}, ins));
    ins.block = "O";
    ins.insert = {200, 0, 0};
    EXPECT_TRUE(d.add(Space::model(), Common{}, ins));
    return d;
  };
  const std::vector<std::pair<const char*, void (*)(Drawing&)>> changes = {
      {"a block's content", [](Drawing& d) {
         d.block_mut("B")->entities.push(Entity{line({0, 0}, {5, 90}), Common{}, Handle(0x600)});
       }},
      {"a block's entity erased",
       [](Drawing& d) { EXPECT_TRUE(d.block_mut("B")->entities.remove(Handle(0x500))); }},
      {"a block's entity edited", [](Drawing& d) {
         EXPECT_TRUE(d.block_mut("B")->entities.modify(Handle(0x501), [](Entity& e) {
           e.kind.get_if<Line>()->b = {-9, -9, 0};
         }));
       }},
      {"a nested block's content", [](Drawing& d) {
         d.block_mut("I")->entities.push(Entity{line({0, 0}, {0, -300}), Common{}, Handle(0x602)});
       }},
      {"a nested block replaced", [](Drawing& d) {
         Block b = Block::named("I");
         b.entities.push(Entity{line({-500, 0}, {0, 0}), Common{}, Handle(0x603)});
         add_block(d, std::move(b));
       }},
      {"a nested block erased", [](Drawing& d) { EXPECT_EQ(d.blocks.mut().erase("I"), 1u); }},
      {"a block replaced", [](Drawing& d) {
         Block b = Block::named("B");
         b.entities.push(Entity{line({0, 0}, {-7, 3}), Common{}, Handle(0x601)});
         std::string key = b.name;
         d.blocks.insert_or_assign(std::move(key), make_cow<Block>(std::move(b)));
       }},
      {"a frozen layer appended", [](Drawing& d) {
         Layer l = Layer::named("LATER");
         l.frozen = true;
         d.layers.push_back(std::move(l));
       }},
      {"a layer turned off", [](Drawing& d) { d.layer_mut("warm")->on = false; }},
      {"the header", [](Drawing& d) { d.header.mut().set("DIMSCALE", HVal::from_real(40)); }},
  };
  // Changed in place, and changed while a copy (an undo step) shares the
  // tables, which the change then copies.
  for (const bool copied : {false, true}) {
    for (const auto& [what, change] : changes) {
      SCOPED_TRACE(std::string(what) + (copied ? ", copied" : ", in place"));
      Drawing d = make();
      const Bounds2 before = d.extents(Space::model());
      ASSERT_TRUE(before.is_valid());
      EXPECT_EQ(d.extents(Space::model()), before);  // from the kept boxes
      std::optional<Drawing> untouched;
      if (copied) untouched = d;
      change(d);
      Drawing fresh = d;
      fresh.blocks.mut();  // drops the kept boxes
      const Bounds2 after = fresh.extents(Space::model());
      EXPECT_NE(after, before);
      EXPECT_EQ(d.extents(Space::model()), after);
      EXPECT_EQ(d.extents(Space::model()), after);
      if (untouched) {
        // The two versions share blocks: each finds its own boxes again
        // whichever measured last (an undo and a redo).
        EXPECT_EQ(untouched->extents(Space::model()), before);
        EXPECT_EQ(d.extents(Space::model()), after);
        EXPECT_EQ(untouched->extents(Space::model()), before);
      }
    }
  }
}

// Blocks stored through the table's own write, as a file's reader stores
// them: the small ones whose boxes need nothing but their own entities are
// measured from the notes the table's index keeps of them, the others
// through the blocks; either way every reference measures as it does with
// no notes at all (the index dropped by a write), also after a block is
// changed in place.
TEST(Extents, ReferencesToNotedBlocksMeasureAsTheBlocks) {
  Drawing d = Drawing::new_metric();
  Layer off = Layer::named("Off");
  off.on = false;
  d.layers.push_back(off);
  std::uint64_t handle = 0x500;
  const auto put = [&](std::string name, Vec3 base, std::vector<Entity> content) {
    Block b = Block::named(name);
    b.base = base;
    for (Entity& e : content) {
      e.handle = Handle(handle++);
      b.entities.push(std::move(e));
    }
    d.blocks.insert_or_assign(std::move(name), make_cow<Block>(std::move(b)));
  };
  const auto one = [](EntityKind k, Common c = {}) { return Entity{std::move(k), std::move(c), Handle(0)}; };
  Common leaning;
  leaning.set_extrusion({0.6, 0, 0.8});
  Common hidden;
  hidden.visible = false;
  LwPolyline thin;
  thin.vertices = {{{0, 0}, 0.5, 0, 0}, {{4, 0}, -1, 0, 0}, {{4, 3}, 0, 0, 0}};
  thin.closed = true;
  LwPolyline wide = thin;
  wide.const_width = 0.5;
  Text text;
  text.insert = {1, 1, 0};
  text.height = 2;
  text.value = "Hi";
  Attrib far;
  far.tag = "FAR";
  far.text.insert = {900, 900, 0};
  far.text.height = 1;
  Insert nested;
  nested.block = "LINES";
  nested.insert = {5, 5, 0};
  std::vector<Entity> many;
  for (int i = 0; i < 300; ++i) many.push_back(one(line({i * 1.0, 0}, {i + 0.5, -2})));

  put("Lines", {1, 2, 0}, {one(line({0, 0}, {3, 1})), one(line({-1, 4}, {2, 2}))});
  put("Leaning", {}, {one(Circle{{2, 1, 0}, 1.5}, leaning), one(Arc{{0, 0, 0}, 2, 0.3, 2.0}, leaning)});
  put("Texts", {}, {one(text), one(Text{})});
  put("Thin", {0, 0, 0}, {one(thin)});
  put("Skips", {}, {one(line({0, 0}, {1, 1})), one(line({0, 0}, {1e5, 1e5}), hidden), one(far)});
  put("Empty", {}, {});
  put("Wide", {}, {one(wide)});
  put("OnOff", {}, {one(line({0, 0}, {1, 1})), one(line({0, 0}, {-70, 50}), on_layer("off"))});
  put("Nested", {}, {one(nested)});
  put("Many", {}, many);
  put("A-name-too-long-to-note", {}, {one(line({0, 0}, {7, 7}))});
  put("Pair", {}, {one(line({0, 0}, {1, 9}))});
  put("PAIR", {}, {one(line({0, 0}, {9, 1}))});

  const NamedMap<Cow<Block>>::Finder finder(d.blocks);
  const auto noted = [&](std::string_view name) { return finder.note(name, ascii_ihash(name)) != nullptr; };
  for (const char* name : {"lines", "LEANING", "texts", "Thin", "skips", "EMPTY"}) EXPECT_TRUE(noted(name)) << name;
  for (const char* name : {"Wide", "onoff", "Nested", "many", "a-name-too-long-to-note", "Pair", "pair"}) {
    EXPECT_FALSE(noted(name)) << name;
  }

  Attrib tag;
  tag.tag = "T";
  tag.text.height = 1;
  tag.text.value = "AB";
  double x = 0;
  for (const char* name : {"LINES", "leaning", "Texts", "THIN", "Skips", "empty", "wide", "ONOFF", "nested",
                           "MANY", "a-NAME-too-long-to-note", "Pair", "PAIR", "pAIR", "missing"}) {
    Insert ins;
    ins.block = name;
    ins.insert = {x, 10, 0};
    tag.text.insert = {x, 12, 0};
    ins.attribs = {tag};
    ASSERT_TRUE(d.add(Space::model(), Common{}, ins));
    ins.rotation = 0.7;
    ins.scale = {2, -1, 1};
    ins.attribs.clear();
    ASSERT_TRUE(d.add(Space::model(), Common{}, ins));
    ins.cols = 2;
    ins.rows = 3;
    ins.col_spacing = 20;
    ins.row_spacing = -15;
    ASSERT_TRUE(d.add(Space::model(), Common{}, ins));
    x += 1000;
  }

  // Each version measured against a copy with no notes, before and after a
  // noted block is changed in place.
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed" : "as stored");
    if (changed) d.block_mut("Lines")->entities.push(Entity{line({0, 0}, {-40, 30}), Common{}, Handle(handle++)});
    Drawing plain = d;
    plain.blocks.mut();  // drops the index and its notes
    const Bounds2 want = plain.extents(Space::model());
    ASSERT_TRUE(want.is_valid());
    EXPECT_EQ(d.extents(Space::model()), want);
    EXPECT_EQ(d.extents(Space::model()), want);
    for (const EntityRef& e : d.model->iter()) {
      EXPECT_EQ(extents::entity_bounds(d, *e, 0), extents::entity_bounds(plain, *e, 0))
          << e->kind.get_if<Insert>()->block << " " << e->handle.value;
    }
  }
}

// Two versions of a drawing that share their blocks, measured on two
// threads at once over and over, each always gets its own extents: the
// boxes one keeps in the shared blocks never serve the other.
TEST(Extents, VersionsSharingBlocksMeasuredAtOnceKeepTheirOwnBoxes) {
  Drawing warm = Drawing::bare();
  warm.layers.push_back(Layer::named("Hot"));
  constexpr int kBlocks = 64;
  for (int i = 0; i < kBlocks; ++i) {
    Block b = Block::named("P" + std::to_string(i));
    b.entities.push(Entity{line({0, 0}, {1, 1}), Common{}, Handle(0x500 + 2 * static_cast<std::uint64_t>(i))});
    b.entities.push(Entity{line({0, 0}, {-3.0 * i - 1, 40}), on_layer("Hot"),
                           Handle(0x501 + 2 * static_cast<std::uint64_t>(i))});
    add_block(warm, std::move(b));
    Insert ins;
    ins.block = "P" + std::to_string(i);
    ins.insert = {i * 2.0, 0, 0};
    ASSERT_TRUE(warm.add(Space::model(), Common{}, ins));
  }
  Drawing cold = warm;
  cold.layer_mut("hot")->frozen = true;
  const Bounds2 want_warm = warm.extents(Space::model());
  const Bounds2 want_cold = cold.extents(Space::model());
  expect_box(want_warm, -kBlocks, 0, (kBlocks - 1) * 2.0 + 1, 40);
  expect_box(want_cold, 0, 0, (kBlocks - 1) * 2.0 + 1, 1);
  int wrong_warm = 0, wrong_cold = 0;
  std::thread other([&] {
    for (int k = 0; k < 300; ++k) wrong_cold += cold.extents(Space::model()) != want_cold;
  });
  for (int k = 0; k < 300; ++k) wrong_warm += warm.extents(Space::model()) != want_warm;
  other.join();
  EXPECT_EQ(wrong_warm, 0);
  EXPECT_EQ(wrong_cold, 0);
}

// The boxes of a small mixed drawing, pinned to the bit: a reordering of the
// comparisons or a shortcut in a hot loop must not move a single ulp (or
// the sign of a zero). Wide arc spans cover the inner edge beyond, at and
// short of the centre, a sweep long enough to restart its rotation, and a
// centre at the origin.
TEST(Extents, MixedBoxesToTheBit) {
  Drawing d = Drawing::new_metric();
  Block mark = Block::named("MARK");
  mark.entities.push(Entity{line({-0.2, 0}, {0.2, 0}), Common{}, Handle(0x500)});
  mark.entities.push(Entity{Circle{{0, 0, 0}, 0.1}, Common{}, Handle(0x501)});
  d.blocks.insert_or_assign("MARK", make_cow<Block>(std::move(mark)));  // kept with a note
  Block wide = Block::named("WIDE");
  LwPolyline in_block;
  in_block.vertices = {{{0, 0}, 0.4, 0.3, 0.1}, {{3, 1}, -0.9, 0, 0}, {{4, -2}, 0, 0, 0}};
  wide.entities.push(Entity{in_block, Common{}, Handle(0x502)});
  add_block(d, std::move(wide));  // no note: measured by the walk

  const auto poly = [](std::vector<geom::PolyVertex> v, double width, bool closed = false) {
    LwPolyline pl;
    pl.vertices = std::move(v);
    pl.const_width = width;
    pl.closed = closed;
    return pl;
  };
  const auto reference = [](const char* block, Vec3 at, double rotation, Vec3 scale) {
    Insert ins;
    ins.block = block;
    ins.insert = at;
    ins.rotation = rotation;
    ins.scale = scale;
    return ins;
  };
  Text text;
  text.insert = {-3.5, 8.25, 0};
  text.height = 0.35;
  text.rotation = 0.2;
  text.value = "Mixed 42";
  struct Case {
    const char* what;
    EntityKind kind;
    std::array<double, 4> want;  // min x, min y, max x, max y
  };
  const Case cases[] = {
      {"line", line({1.25, -3}, {7.5, 2.125}), {0x1.4p+0, -0x1.8p+1, 0x1.ep+2, 0x1.1p+1}},
      {"circle", Circle{{0.3, -0.7, 0}, 1.1},
       {-0x1.999999999999ap-1, -0x1.ccccccccccccdp+0, 0x1.6666666666667p+0, 0x1.999999999999cp-2}},
      {"arc", Arc{{2, 3, 0}, 1.7, 0.3, 2.5},
       {0x1.46af41c035facp-1, 0x1.c04e21637adf8p+1, 0x1.cfe197a2d9756p+1, 0x1.2cccccccccccdp+2}},
      {"arc over 0", Arc{{-2, 1, 0}, 0.9, 5.5, 0.8},
       {-0x1.5f7a90f19aeap+0, 0x1.75c6273865c3p-2, -0x1.199999999999ap+0, 0x1.a5476246fff76p+0}},
      {"thin closed polyline", poly({{{0, 0}, 0.5, 0, 0}, {{2, 0.5}, -0.7, 0, 0}, {{1, 2}, 0, 0, 0}}, 0, true),
       {-0x1p-52, -0x1.2764d016fa124p-2, 0x1p+1, 0x1p+1}},
      {"narrow arc span", poly({{{123, 456}, 0, 0, 0}, {{124, 456}, 0.5, 0, 0}, {{124, 457}, 0, 0, 0}}, 0.1),
       {0x1.ecp+6, 0x1.c7f3333333333p+8, 0x1.f13344e50c5ebp+6, 0x1.c90a41dd1a21fp+8}},
      {"inner edge past the centre", poly({{{0.5, 0.25}, 1, 0, 0}, {{10.5, 0.25}, 0, 0, 0}}, 12),
       {-0x1.601205bc01a37p+2, -0x1.580902de00d12p+3, 0x1.0804816f0068ap+4, 0x1.404816f0068d4p+0}},
      {"inner edge at the centre", poly({{{0.5, 0.25}, -1, 0, 0}, {{10.5, 0.25}, 0, 0, 0}}, 10),
       {-0x1.2010624dd2f0bp+2, 0x1.fdf3b645a1cb8p-3, 0x1.f0083126e978dp+3, 0x1.48083126e9784p+3}},
      {"tapered arc spans", poly({{{1, 1}, -0.3, 0.2, 0.6}, {{4, 2}, 0.8, 0.6, 0}, {{6, 0}, 0, 0, 0}}, 0),
       {0x1.d7954e7e8f479p-1, -0x1.2a6eea80d1e08p-2, 0x1.8002ddd287c4bp+2, 0x1.2dbe6475312a8p+1}},
      {"long sweep", poly({{{7, -1}, 3.7, 0, 0}, {{9, -1.5}, 0, 0, 0}}, 0.4),
       {0x1.54cc9bc16be09p+2, -0x1.4d85d763e7773p+2, 0x1.3a2a802069af1p+3, -0x1.9d8e89da4a793p-1}},
      {"centred on the origin", poly({{{-5, 0}, 1, 0, 0}, {{5, 0}, 0, 0, 0}}, 0.5),
       {-0x1.50089a0275254p+2, -0x1.50089a027524bp+2, 0x1.50089a027524cp+2, 0x1.13404ea4a9838p-11}},
      {"text", text, {-0x1.c8e67fb2bc09cp+1, 0x1.08p+3, -0x1.07bd4c8cadaf6p+0, 0x1.22ff5842d5da7p+3}},
      {"noted block in other case", reference("mark", {10, 20, 0}, 0.5, {1, 1, 1}),
       {0x1.38d96c5f5059dp+3, 0x1.3d0fcbf9de131p+4, 0x1.472693a0afa63p+3, 0x1.42f0340621ecfp+4}},
      {"measured block", reference("wide", {-4, 3, 0}, -1.2, {1.5, 0.75, 1}),
       {-0x1.5bb40b48658ffp+2, -0x1.1c0b45cccf1d7p+2, -0x1.3063076a11714p-1, 0x1.af89a3c4a8612p+1}},
      {"ellipse", Ellipse{{1, 2, 0}, {3, 1, 0}, 0.4, 0.5, 4.0},
       {-0x1.0365f6bf92de3p+1, 0x1.c0b5c44396cdcp-2, 0x1.b871f32274416p+1, 0x1.c7f14095294f7p+1}},
  };
  const auto bits = [](const Bounds2& b) {
    return std::array<std::uint64_t, 4>{std::bit_cast<std::uint64_t>(b.min.x), std::bit_cast<std::uint64_t>(b.min.y),
                                        std::bit_cast<std::uint64_t>(b.max.x), std::bit_cast<std::uint64_t>(b.max.y)};
  };
  const auto hex = [](const Bounds2& b) {
    char out[160];
    std::snprintf(out, sizeof out, "{%a, %a, %a, %a}", b.min.x, b.min.y, b.max.x, b.max.y);
    return std::string(out);
  };
  const Bounds2 all{{-0x1.601205bc01a37p+2, -0x1.580902de00d12p+3}, {0x1.f13344e50c5ebp+6, 0x1.c90a41dd1a21fp+8}};
  for (const Case& c : cases) {
    ASSERT_TRUE(d.add(Space::model(), Common{}, c.kind)) << c.what;
    const Bounds2 want{{c.want[0], c.want[1]}, {c.want[2], c.want[3]}};
    const Bounds2 got = extents::entity_bounds(d, Entity{c.kind, Common{}, Handle(0x9000)}, 0);
    EXPECT_EQ(bits(got), bits(want)) << c.what << ": " << hex(got);
  }
  // A first walk keeps block boxes, a second one uses them: both the same.
  EXPECT_EQ(bits(d.extents(Space::model())), bits(all)) << hex(d.extents(Space::model()));
  EXPECT_EQ(bits(d.extents(Space::model())), bits(all));
}

// Arcs are measured by a cheaper path than geom::Arc::bounds; it must give
// the same boxes to the bit, at and a hair around the axis angles, over a
// whole turn, for angles outside one turn and for angles that are not
// finite.
TEST(Extents, ArcBoxesAreArcBoundsToTheBit) {
  const Drawing d = Drawing::new_metric();
  constexpr double kPi = geom::kPi;
  const double angles[] = {0.0,        -0.0,         kPi / 2,     kPi / 2 - 5e-13, kPi / 2 - 2e-12, kPi,
                           kPi + 3e-13, 3 * kPi / 2, -kPi / 2,    geom::kTau - 1e-13, geom::kTau, 7.5,
                           -7.5,        1e6,         1e-10,       0.3,             -1e-17,          kInf,
                           std::nan("")};
  const auto bits = [](const Bounds2& b) {
    return std::array<std::uint64_t, 4>{std::bit_cast<std::uint64_t>(b.min.x), std::bit_cast<std::uint64_t>(b.min.y),
                                        std::bit_cast<std::uint64_t>(b.max.x), std::bit_cast<std::uint64_t>(b.max.y)};
  };
  int checked = 0;
  for (const double radius : {1.7, -0.25}) {
    for (const double start : angles) {
      for (const double end : angles) {
        const Vec3 centre{-3.5, 0.125, 0};
        const geom::Arc arc{centre.xy(), std::fabs(radius), geom::norm_angle(start), geom::norm_angle(end)};
        Bounds2 want = arc.bounds();
        if (!(want.is_valid() && want.min.is_finite() && want.max.is_finite())) want = {};
        const Bounds2 got = extents::entity_bounds(d, Entity{Arc{centre, radius, start, end}, Common{}, Handle(1)}, 0);
        EXPECT_EQ(bits(got), bits(want)) << radius << " " << start << " " << end;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 2 * 19 * 19);
  // The spans of a thin polyline: its vertices and the bounds of its arcs.
  LwPolyline pl;
  Bounds2 want;
  for (const double bulge : {0.01, -0.4, 1.0, -1.0, 2.5, -7.0, 0.9999}) {
    const Vec2 p{pl.vertices.size() * 1.5, pl.vertices.size() % 2 == 0 ? 0.0 : 1.25};
    pl.vertices.push_back({p, bulge, 0, 0});
    want.extend(p);
  }
  for (std::size_t i = 0; i + 1 < pl.vertices.size(); ++i) {
    const auto arc = geom::bulge_to_arc(pl.vertices[i].p, pl.vertices[i + 1].p, pl.vertices[i].bulge);
    ASSERT_TRUE(arc);
    want = Bounds2::union_(want, arc->arc.bounds());
  }
  EXPECT_EQ(bits(extents::entity_bounds(d, Entity{pl, Common{}, Handle(1)}, 0)), bits(want));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
