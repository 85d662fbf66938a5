// Editing an array's source in place: the copies placed where an item shows
// them, the guard while an edit is open, saving what was moved and drawn,
// discarding (only what the edit made goes), the empty source, the array
// gone meanwhile, references to the array kept out, and a rotated, scaled
// array mapped back.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "array_support.hpp"
#include "base/json.hpp"
#include "commands/array/edit/edit.hpp"
#include "doc/block.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "modify_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

struct Editing : test::ArraySession {
  Handle arr;
  Editing() {
    const Handle l = line({0, 0}, {2, 0});
    arr = handle_of(call("arrayrect", objects({l}, R"(, "cols": 3, "rows": 1, "colSpacing": 10, "base": [0, 0])")));
  }
  std::vector<Handle> open(std::string_view item = "[2, 0, 0]") {
    auto r = call("arrayedit", array(arr, R"(, "source": {"item": )" + std::string(item) + "}"));
    EXPECT_TRUE(r) << (r ? "" : r.error().display());
    std::vector<Handle> out;
    if (!r) return out;
    for (const auto& v : *r->find("source")->if_array()) out.push_back(*Handle::parse_hex(*v.if_string()));
    return out;
  }
  const doc::Line& source_line(std::size_t k = 0) const {
    auto it = source(arr).entities.iter().begin();
    for (std::size_t i = 0; i < k; ++i) ++it;
    return *it->get()->kind.get_if<doc::Line>();
  }
};

TEST(ArraySource, OpenPlacesTheItemsCopiesAndGuards) {
  Editing f;
  const auto placed = f.open();
  ASSERT_EQ(placed.size(), 1u);
  const auto& l = *f.drawing().entity(placed[0])->kind.get_if<doc::Line>();
  EXPECT_EQ(l.a, (geom::Vec3{20, 0, 0}));
  EXPECT_EQ(f.s.selection(), placed);
  EXPECT_EQ(f.last_echo(), "Edit the source objects, then enter ARRAYCLOSE to save or discard the changes.");
  const std::string editing = "An array's source objects are being edited; enter ARRAYCLOSE first.";
  EXPECT_EQ(f.refusal("arrayedit", Editing::array(f.arr, R"(, "rows": 2)")), editing);
  EXPECT_EQ(f.refusal("arrayedit", Editing::array(f.arr, R"(, "source": {})")), editing);
  EXPECT_EQ(f.refusal("arrayedit", Editing::array(f.arr, R"(, "source": {"item": [-1]})")), editing);
  // Undo takes the open edit away with the copies.
  ASSERT_TRUE(f.s.undo().has_value());
  EXPECT_FALSE(f.drawing().entity(placed[0]));
  EXPECT_EQ(f.refusal("arrayclose", "{}"), "No array is being edited.");
  EXPECT_EQ(f.refusal("arrayedit", Editing::array(f.arr, R"(, "source": {"item": [-1]})")),
            "invalid parameters for `arrayedit`: `source.item` is [i, j, level]");
  EXPECT_EQ(f.refusal("arrayedit", Editing::array(f.arr, R"(, "source": {"item": [7]})")), "The array has no such item.");
  const std::size_t steps = f.undo_steps();
  const auto r = f.call("arrayedit", Editing::array(f.arr, R"(, "source": {})"));  // item (0, 0, 0)
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->find("source")->if_array()->size(), 1u);
  EXPECT_EQ(f.undo_steps(), steps + 1);
}

TEST(ArraySource, SaveTakesMovedCopiesAndNewObjectsInTheArraysSpace) {
  Editing f;
  const auto placed = f.open();
  ASSERT_TRUE(f.call("move", Editing::objects(placed, R"(, "delta": [0, 3])")));
  const Handle drawn = f.line({20, 0}, {20, 5});
  // Drawn elsewhere: in a layout, and a reference to the array itself.
  const Handle copy = *f.s.add_entity(test::ArraySession::ref(f.insert_of(f.arr).block));
  doc::Drawing& d = **f.s.doc_mut();
  const Handle in_layout = *d.add(doc::Space::paper("Layout1"), doc::Common{}, doc::Circle{{0, 0, 0}, 1});
  const std::size_t steps = f.undo_steps();
  auto r = f.call("arrayclose", "{}");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), "{\"saved\":true}");
  EXPECT_EQ(f.undo_steps(), steps + 1);
  EXPECT_FALSE(f.drawing().entity(placed[0]));
  EXPECT_FALSE(f.drawing().entity(drawn));
  EXPECT_TRUE(f.drawing().entity(copy));
  EXPECT_TRUE(f.drawing().entity(in_layout));
  EXPECT_TRUE(f.s.selection().empty());
  // The new source, in the item's own coordinates.
  ASSERT_EQ(f.source(f.arr).entities.size(), 2u);
  EXPECT_EQ(f.source_line(0).a, (geom::Vec3{0, 3, 0}));
  EXPECT_EQ(f.source_line(1).b, (geom::Vec3{0, 5, 0}));
  EXPECT_FALSE(f.record(f.arr).source_edit);
  // The old source and array blocks went; the copy keeps the old array block.
  EXPECT_EQ(f.anonymous().size(), 4u);
}

TEST(ArraySource, DiscardRemovesOnlyWhatTheEditMade) {
  Editing f;
  // An object already in the drawing with a handle far above the seed (a
  // drawing pasted with its own handles) is not part of the edit.
  doc::Drawing& d = **f.s.doc_mut();
  doc::Entity high{doc::Circle{{90, 90, 0}, 1}, doc::Common{}, Handle{d.handseed + 1000}};
  d.model.mut().push(high);
  const auto placed = f.open("[1]");
  const Handle drawn = f.circle({3, 3}, 1);
  const auto r = f.call("arrayclose", R"({"save": false})");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), "{\"saved\":false}");
  EXPECT_EQ(f.last_echo(), "The changes to the array were discarded.");
  EXPECT_FALSE(f.drawing().entity(placed[0]));
  EXPECT_FALSE(f.drawing().entity(drawn));
  EXPECT_TRUE(f.drawing().entity(high.handle));
  EXPECT_EQ(f.source_line().a, (geom::Vec3{0, 0, 0}));
  EXPECT_FALSE(f.record(f.arr).source_edit);
  // New objects still get handles nobody holds.
  const Handle next = f.circle({0, 0}, 2);
  EXPECT_NE(next, high.handle);
}

TEST(ArraySource, EmptySourceAndArrayGone) {
  Editing f;
  const auto placed = f.open();
  ASSERT_TRUE(f.call("erase", Editing::objects(placed)));
  const std::size_t steps = f.undo_steps();
  EXPECT_EQ(f.refusal("arrayclose", "{}"),
            "The source would have no objects; enter ARRAYCLOSE No to discard the changes, or erase the array.");
  EXPECT_EQ(f.undo_steps(), steps);
  ASSERT_TRUE(f.call("arrayclose", R"({"save": false})"));
  EXPECT_EQ(f.source(f.arr).entities.size(), 1u);

  Editing g;
  const auto kept = g.open();
  ASSERT_TRUE(g.call("erase", Editing::objects({g.arr})));
  const auto r = g.call("arrayclose", R"({"save": "no"})");  // only a boolean is read: this saves
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), "{\"saved\":false}");
  EXPECT_EQ(g.last_echo(), "The array no longer exists; the edited objects stay in the drawing.");
  EXPECT_TRUE(g.drawing().entity(kept[0]));
  EXPECT_EQ(g.refusal("arrayclose", "{}"), "No array is being edited.");
}

TEST(ArraySource, RefusedSaveClosesTheEditWithoutANewBlock) {
  Editing f;
  const auto placed = f.open();
  const Handle drawn = f.line({20, 5}, {21, 5});
  // Two source objects in 3 items exceed a limit of 5: the rebuild refuses.
  f.s.settings.maxarray = 5;
  const auto blocks = f.anonymous();
  EXPECT_EQ(f.refusal("arrayclose", "{}"),
            "The array would create 6 objects; the limit is 5 (MAXARRAY). Use fewer items or select fewer objects.");
  EXPECT_EQ(f.anonymous(), blocks);
  EXPECT_EQ(f.source(f.arr).entities.size(), 1u);
  EXPECT_FALSE(f.record(f.arr).source_edit);
  EXPECT_TRUE(f.drawing().entity(placed[0]));
  EXPECT_TRUE(f.drawing().entity(drawn));
}

TEST(ArraySource, RotatedScaledArrayMapsBack) {
  Editing f;
  ASSERT_TRUE(f.s.doc_mut().value()->modify_entity(f.arr, [](doc::Entity& e) {
    auto& ins = *e.kind.get_if<doc::Insert>();
    ins.insert = {100, 0, 0};
    ins.scale = {2, 2, 1};
    ins.rotation = std::numbers::pi / 2;
  }));
  const auto placed = f.open("[1]");
  // Item 1 sits 10 along the array's axis: 20 up after scale and turn.
  const auto& l = *f.drawing().entity(placed[0])->kind.get_if<doc::Line>();
  EXPECT_NEAR(l.a.x, 100, 1e-9);
  EXPECT_NEAR(l.a.y, 20, 1e-9);
  EXPECT_NEAR(l.b.y, 24, 1e-9);
  const Handle drawn = f.line({100, 20}, {96, 20});
  ASSERT_TRUE(f.call("arrayclose", R"({"save": true})"));
  EXPECT_FALSE(f.drawing().entity(drawn));
  ASSERT_EQ(f.source(f.arr).entities.size(), 2u);
  EXPECT_NEAR(f.source_line(1).b.x, 0, 1e-9);
  EXPECT_NEAR(f.source_line(1).b.y, 2, 1e-9);
  EXPECT_EQ(f.source(f.arr).base, (geom::Vec3{0, 0, 0}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
