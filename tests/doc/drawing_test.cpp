// The drawing record: constructors, copies, handles, entity operations and
// lookups.
#include "doc/drawing.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "doc/anno.hpp"
#include "doc/text.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

// These tests exercise a drawing as a value: tables and entity stores are shared between copies
// until one side writes, and handles come from one counter, handseed. Entities go in through add,
// which takes a handle and creates a missing layer, and are then found, changed or removed by
// handle in model space or a layout. Name lookups mostly ignore case, while space names and block
// writes need the exact spelling. Each test starts from a fresh bare, metric or imperial drawing.
Line line(double x) { return Line{{x, 0, 0}, {x + 1, 0, 0}}; }

// The layer need not exist in the drawing, which lets tests watch add create it.
Common on_layer(std::string layer) {
  Common c;
  c.layer = std::move(layer);
  return c;
}

TEST(Drawing, BareHasDefaultTablesAndEmptyHeader) {
  const Drawing d = Drawing::bare();
  EXPECT_EQ(d.header->size(), 0u);
  // With an empty header each getter hands back the caller's fallback, so 7 and "x" here are the
  // arguments, not stored defaults.
  EXPECT_EQ(d.header->f64("DIMSCALE", 7), 7.0);
  EXPECT_EQ(d.header->i64("LUNITS", 7), 7);
  EXPECT_EQ(d.header->str("CLAYER", "x"), "x");
  ASSERT_EQ(d.layers->size(), 2u);
  EXPECT_EQ((*d.layers)[0].name, "0");
  EXPECT_TRUE((*d.layers)[0].plot);
  EXPECT_EQ((*d.layers)[1].name, "Defpoints");
  EXPECT_FALSE((*d.layers)[1].plot);
  ASSERT_EQ(d.linetypes->size(), 3u);
  EXPECT_EQ((*d.linetypes)[2].description, "Solid line");
  ASSERT_EQ(d.layouts->size(), 2u);
  EXPECT_EQ((*d.layouts)[0].name, "Layout1");
  EXPECT_EQ((*d.layouts)[0].tab_order, 1u);
  EXPECT_EQ((*d.layouts)[1].name, "Layout2");
  EXPECT_EQ((*d.layouts)[1].tab_order, 2u);
  EXPECT_EQ(d.handseed, 0x100u);
  EXPECT_EQ(d.parametric.get(), Parametric{});
  EXPECT_TRUE(d.blocks->empty());
}

TEST(Drawing, MetricAndImperial) {
  const Drawing m = Drawing::new_metric();
  ASSERT_EQ(m.dim_styles->size(), 2u);
  EXPECT_EQ((*m.dim_styles)[0].name, "Standard");
  EXPECT_EQ((*m.dim_styles)[1].name, "ISO-25");
  EXPECT_EQ(m.header->str("DIMSTYLE", ""), "ISO-25");
  EXPECT_EQ(m.header->i64("MEASUREMENT", -1), 1);
  EXPECT_EQ(m.header->i64("INSUNITS", -1), 4);
  EXPECT_EQ(m.anno_scales->size(), 17u);
  // This pins the exact number of header variables, so adding or dropping a default one means
  // changing the count.
  EXPECT_EQ(m.header->size(), 40u);

  const Drawing i = Drawing::new_imperial();
  ASSERT_EQ(i.dim_styles->size(), 1u);
  EXPECT_EQ(i.header->str("DIMSTYLE", ""), "Standard");
  EXPECT_EQ(i.anno_scales.get(), anno::imperial_scales());
  EXPECT_GT(i.anno_scales->size(), 17u);
}

TEST(Drawing, FirstHandlesAre100And101) {
  // The loop variable is a copy, which makes each drawing writable although the list's elements
  // are const.
  for (Drawing d : {Drawing::new_metric(), Drawing::new_imperial(), Drawing::bare()}) {
    auto a = d.add(Space::model(), Common{}, line(0));
    auto b = d.add(Space::paper("Layout2"), Common{}, line(1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->hex(), "100");
    // 257 is 0x101: both spaces draw from the same counter, so handles do not restart per layout.
    EXPECT_EQ(b->value, 257u);
  }
}

TEST(Drawing, ExhaustedSeedRefusesAndNeverRepeats) {
  Drawing d = Drawing::bare();
  // One handle is left: add hands out max - 1 and moves the seed to max, where the next add is
  // refused.
  d.handseed = std::numeric_limits<std::uint64_t>::max() - 1;
  auto last = d.add(Space::model(), on_layer("New"), line(0));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->value, std::numeric_limits<std::uint64_t>::max() - 1);
  // The refusal comes before the layer step, so "Other" must not appear in the table.
  auto none = d.add(Space::model(), on_layer("Other"), line(0));
  ASSERT_FALSE(none);
  EXPECT_EQ(d.model->size(), 1u);
  EXPECT_EQ(d.layer("Other"), nullptr);  // nothing changed
  d.handseed = 0;                          // handle 0 is never handed out
  EXPECT_EQ(d.take_handle(), Handle(1));
}

// Both paths (a few handles one by one, many store by store) take out what
// is named, in whichever space, and nothing else.
TEST(Drawing, RemoveEntitiesAcrossSpaces) {
  for (const std::size_t model_count : {std::size_t{10}, std::size_t{300}}) {
    SCOPED_TRACE(model_count);
    Drawing d = Drawing::new_imperial();
    const Space paper = Space::paper("Layout1");
    std::vector<Handle> model_handles;
    std::vector<Handle> paper_handles;
    for (std::size_t i = 0; i < model_count; ++i) model_handles.push_back(*d.add(Space::model(), {}, line(1.0 * i)));
    for (int i = 0; i < 20; ++i) paper_handles.push_back(*d.add(paper, {}, line(i)));
    std::vector<Handle> gone;
    for (std::size_t i = 0; i < model_handles.size(); i += 2) gone.push_back(model_handles[i]);
    gone.push_back(paper_handles[3]);
    gone.push_back(paper_handles[3]);  // named twice, taken once
    gone.push_back(Handle(0xFFFFFF));  // no such entity
    const Drawing before = d;
    // For 10 lines, indexes 0, 2, 4, 6 and 8 go, plus one paper line: (10 + 1) / 2 + 1 = 6. The
    // repeated and the unknown handle add nothing to the count.
    EXPECT_EQ(d.remove_entities(gone), (model_count + 1) / 2 + 1);
    EXPECT_EQ(d.space(Space::model())->size(), model_count / 2);
    EXPECT_EQ(d.space(paper)->size(), 19u);
    EXPECT_FALSE(d.entity(model_handles[0]));
    EXPECT_TRUE(d.entity(model_handles[1]));
    EXPECT_FALSE(d.entity(paper_handles[3]));
    EXPECT_TRUE(before.entity(model_handles[0]));  // a copy taken before is whole
  }
}

TEST(Drawing, CloneSharesUntilWritten) {
  Drawing src = Drawing::new_metric();
  const Handle h = *src.add(Space::model(), Common{}, line(0));
  const Handle p = *src.add(Space::paper("Layout1"), Common{}, line(5));
  src.blocks.mut().emplace("B", make_cow<Block>(Block::named("B")));

  Drawing copy = src;
  // Equal pointers show that the assignment copied no store. The writes below have to detach only
  // what they touch.
  EXPECT_EQ(copy.model.ptr(), src.model.ptr());
  EXPECT_EQ(copy.layers.ptr(), src.layers.ptr());
  EXPECT_EQ(copy.blocks.ptr(), src.blocks.ptr());

  ASSERT_TRUE(copy.modify_entity(h, [](Entity& e) { e.kind = line(9); }));
  copy.layer_mut("0")->on = false;
  // Both the block map and the block itself are shared at this point, so the write must detach
  // each before changing the base.
  copy.block_mut("B")->base = {1, 2, 3};
  copy.header.mut().set("LUNITS", HVal::from_int(4));

  EXPECT_EQ(src.entity(h)->kind, EntityKind(line(0)));
  EXPECT_EQ(copy.entity(h)->kind, EntityKind(line(9)));
  EXPECT_TRUE(src.layer("0")->on);
  EXPECT_EQ(src.block("B")->base, (geom::Vec3{}));
  EXPECT_EQ(src.header->i64("LUNITS", 0), 2);
  // Untouched parts stay the very same objects.
  EXPECT_EQ(copy.layouts.ptr(), src.layouts.ptr());
  // Only the model store was written, so the paper entity is still one object held by both
  // drawings.
  EXPECT_EQ(copy.entity(p).get(), src.entity(p).get());
  EXPECT_EQ(copy.dim_styles.ptr(), src.dim_styles.ptr());
  EXPECT_NE(copy.model.ptr(), src.model.ptr());

  // And the reverse direction.
  src.remove_entity(p);
  EXPECT_NE(copy.entity(p), nullptr);
}

TEST(Drawing, PaperSpaceNamesAreExact) {
  Drawing d = Drawing::new_metric();
  // Here add takes the handle and creates the layer before it looks for the space, so a failed
  // call still leaves both behind.
  auto bad = d.add(Space::paper("layout1"), on_layer("Fresh"), line(0));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), "no such space Paper(\"layout1\")");
  EXPECT_EQ(d.handseed, 0x101u);           // the handle is used up
  EXPECT_NE(d.layer("Fresh"), nullptr);  // the layer was created
  // Looking up a layout by name ignores case, unlike naming a space, so this finds "Layout1".
  ASSERT_NE(d.layout("layout1"), nullptr);
  EXPECT_EQ(d.layout("layout1")->name, "Layout1");
  // The debug form escapes the quote, the backslash and the newline, so the text stays on one
  // line.
  EXPECT_EQ(Space::paper("a\"b\\c\n").debug(), R"(Paper("a\"b\\c\n"))");
  EXPECT_EQ(Space::model().debug(), "Model");
}

TEST(Drawing, ErrorTexts) {
  EXPECT_EQ(DocError::no_such_layer("L1").display(), "no such layer `L1`");
  EXPECT_EQ(DocError::no_such_block("B").display(), "no such block `B`");
  // Handles appear in decimal in error texts, whereas hex() gives 100 for this same handle.
  EXPECT_EQ(DocError::no_such_entity(Handle(256)).display(), "no such entity Handle(256)");
  EXPECT_EQ(DocError::message("x").display(), "x");
}

TEST(Drawing, EnsureLayerIgnoresCase) {
  Drawing d = Drawing::bare();
  d.layers.mut().push_back(Layer::named("mylayer"));
  ASSERT_TRUE(d.add(Space::model(), on_layer("MyLayer"), line(0)));
  // The two default layers plus "mylayer" make three; adding "MyLayer" as a fourth would create a
  // duplicate differing only in case.
  EXPECT_EQ(d.layers->size(), 3u);
  ASSERT_TRUE(d.add(Space::model(), on_layer("Other"), line(0)));
  ASSERT_EQ(d.layers->size(), 4u);
  EXPECT_EQ(d.layers->back(), Layer::named("Other"));
}

TEST(Drawing, EntityLookupAndRemoval) {
  Drawing d = Drawing::new_metric();
  const Handle m = *d.add(Space::model(), Common{}, line(0));
  const Handle p = *d.add(Space::paper("Layout2"), Common{}, line(1));
  Block b = Block::named("B");
  // This entity goes straight into the block with a chosen handle, so it takes none from the
  // drawing's counter.
  b.entities.push(Entity{line(3), Common{}, Handle(0x999)});
  d.blocks.mut().emplace("B", make_cow<Block>(std::move(b)));

  EXPECT_NE(d.entity(p), nullptr);
  EXPECT_EQ(d.space_of(p), Space::paper("Layout2"));
  EXPECT_EQ(d.space_of(m), Space::model());
  EXPECT_EQ(d.entity(Handle(0x999)), nullptr);  // blocks are not searched
  EXPECT_EQ(d.space_of(Handle(0x999)), std::nullopt);
  auto err = d.modify_entity(Handle(0x999), [](Entity&) {});
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error(), DocError::no_such_entity(Handle(0x999)));

  // Removal returns the entity taken out, and null when the handle is no longer there, so a second
  // call is harmless.
  EXPECT_NE(d.remove_entity(p), nullptr);
  EXPECT_EQ(d.entity(p), nullptr);
  EXPECT_EQ(d.model->size(), 1u);
  EXPECT_EQ(d.remove_entity(p), nullptr);
}

TEST(Drawing, RepeatedLayoutNamesActOnTheHoldingStore) {
  Drawing d = Drawing::bare();
  // The entity sits in the second of two layouts with the same name. Resolving its space by name
  // would reach the first, empty one, so changes and removal must use the store that actually
  // holds the handle.
  d.layouts.mut()[1].name = "Layout1";  // two layouts of one name
  Entity e{line(0), Common{}, Handle(0x500)};
  d.layouts.mut()[1].entities.push(e);
  ASSERT_TRUE(d.modify_entity(Handle(0x500), [](Entity& x) { x.kind = line(4); }));
  EXPECT_EQ(d.entity(Handle(0x500))->kind, EntityKind(line(4)));
  EXPECT_NE(d.remove_entity(Handle(0x500)), nullptr);
  EXPECT_EQ(d.entity(Handle(0x500)), nullptr);
}

TEST(Drawing, BlockLookupAndAnonymousNames) {
  Drawing d = Drawing::bare();
  d.blocks.mut().emplace("*U1", make_cow<Block>(Block::named("*U1")));
  d.blocks.mut().emplace("*u2", make_cow<Block>(Block::named("*u2")));
  // Names already taken are compared without case, so "*u2" blocks number 2. A prefix not yet in
  // use starts at 1.
  EXPECT_EQ(d.anonymous_block_name("*U"), "*U3");
  EXPECT_EQ(d.anonymous_block_name("*D"), "*D1");
  EXPECT_EQ(d.block("*U2")->name, "*u2");
  d.blocks.mut().emplace("ABC", make_cow<Block>(Block::named("ABC")));
  // Upper case sorts before lower case, so "ABC" comes before "Abc" and wins when no key matches
  // exactly.
  d.blocks.mut().emplace("Abc", make_cow<Block>(Block::named("Abc")));
  EXPECT_EQ(d.block("Abc")->name, "Abc");  // the exact key wins
  EXPECT_EQ(d.block("aBC")->name, "ABC");  // else the first in key order
  EXPECT_FALSE(d.block("nope"));
  EXPECT_EQ(d.block_mut("abc"), nullptr);  // writes take the exact key
}

TEST(Drawing, Visibility) {
  Drawing d = Drawing::bare();
  d.layers.mut().push_back(Layer::named("Frozen"));
  d.layers.mut().back().frozen = true;
  Entity e{line(0), on_layer("Nowhere"), Handle(0x300)};
  // A layer missing from the table does not hide the entity.
  EXPECT_TRUE(d.is_visible(e));
  e.common.layer = "frozen";
  EXPECT_FALSE(d.is_visible(e));
  e.common.layer = "0";
  EXPECT_TRUE(d.is_visible(e));
  d.layer_mut("0")->on = false;
  EXPECT_FALSE(d.is_visible(e));
  d.layer_mut("0")->on = true;
  d.hidden_objects.mut().insert(Handle(0x300));
  EXPECT_TRUE(d.is_hidden_object(Handle(0x300)));
  EXPECT_FALSE(d.is_visible(e));
  // The new handle is not in the hidden set, so the next check depends on the entity's own flag
  // alone.
  e.handle = Handle(0x301);
  e.common.visible = false;
  EXPECT_FALSE(d.is_visible(e));
  // The lookup is built after the last layer change and has to give the same answer as the plain
  // call. Visibility is switched back on so that the frozen layer is the only cause left.
  const LayerLookup lookup(d.layers);
  e.common.visible = true;
  e.common.layer = "FROZEN";
  EXPECT_FALSE(d.is_visible(e, lookup));
}

TEST(Drawing, ArrayParamsBehindAnInsert) {
  Drawing d = Drawing::bare();
  ArrayParams p;
  p.source = "src";
  p.kind = RectArray{2, 1, 5, 0, 0, 0};
  Block arr = Block::named("*U1");
  auto items = p.item_entities(d);
  ASSERT_TRUE(items);
  for (Entity& e : *items) {
    // The items are pointed at "SRC" while the parameters still say "src", which lets the test
    // tell the two sources apart.
    e.kind.get_if<Insert>()->block = "SRC";
    arr.entities.push(std::move(e));
  }
  arr.array = p;
  d.blocks.mut().emplace("*U1", make_cow<Block>(std::move(arr)));
  d.blocks.mut().emplace("PLAIN", make_cow<Block>(Block::named("PLAIN")));
  // The two items of the array each took a handle, moving the seed from 0x100 to 0x102.
  EXPECT_EQ(d.handseed, 0x102u);

  Insert ins;
  ins.block = "*u1";
  const auto got = d.array_params(Entity{ins, Common{}, Handle(1)});
  ASSERT_TRUE(got);
  // The source reported is the block the items really insert, not the name stored in the
  // parameters.
  EXPECT_EQ(got->source, "SRC");
  // A block without array parameters yields nothing, and neither does an entity that is not an
  // insert.
  ins.block = "PLAIN";
  EXPECT_FALSE(d.array_params(Entity{ins, Common{}, Handle(1)}));
  EXPECT_FALSE(d.array_params(Entity{line(0), Common{}, Handle(1)}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
