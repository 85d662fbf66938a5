// The scripted ARRAYEDIT: parameters read into the record (and the ones
// refused), regeneration under a new block with the old one dropped unless
// something else uses it, MAXARRAY checked first, replaced and restored
// items, rebasing, and refusals that leave the array and the undo history as
// they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "array_support.hpp"
#include "base/json.hpp"
#include "commands/array/edit/edit.hpp"
#include "doc/block.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;
namespace edit = commands::array::edit;

// Runs scripted `arrayedit` calls against arrays made by the scripted create commands, then reads
// the result back from the drawing. A successful regeneration shows as a new block name on the
// insert, so the tests note the name and the undo count before a call and compare them after it.
// The number of anonymous blocks shows whether a replaced block was left behind: a fresh array
// accounts for two, its source and the block holding its items. The two builders fix the geometry
// on which the expected numbers rest.
struct Arrays : test::ArraySession {
  Handle rect_array() {
    const Handle l = line({0, 0}, {2, 0});
    return handle_of(call("arrayrect", objects({l}, R"(, "cols": 3, "rows": 2, "colSpacing": 10, "rowSpacing": 5, "base": [0, 0])")));
  }
  // `rest` is spliced in after the last key, so it has to start with a comma. The base (10, 0) is
  // the line's start, which puts the insert at x = 10 and the centre at (-10, 0) relative to it.
  Handle polar_array(std::string_view rest = "") {
    const Handle l = line({10, 0}, {11, 0});
    return handle_of(call("arraypolar", objects({l}, R"(, "center": [0, 0], "count": 12, "base": [10, 0])" + std::string(rest))));
  }
  std::vector<Handle> items(Handle arr) const {
    std::vector<Handle> out;
    for (const auto& e : holder(arr).entities.iter()) out.push_back(e->handle);
    return out;
  }
};

TEST(ArrayEdit, OnlyTheHandleChangesNothing) {
  Arrays f;
  const Handle arr = f.rect_array();
  // The name is copied out as a string, since it has to outlive the insert's change to another
  // block.
  const std::string block = f.insert_of(arr).block;
  const std::size_t steps = f.undo_steps();
  auto r = f.call("arrayedit", Arrays::array(arr));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), "{\"handle\":\"" + arr.hex() + "\"}");
  // Keys of the other kind are ignored without regeneration.
  ASSERT_TRUE(f.call("arrayedit", Arrays::array(arr, R"(, "items": 5, "angle": 90)")));
  EXPECT_EQ(f.insert_of(arr).block, block);
  EXPECT_EQ(f.undo_steps(), steps);
  // `cols` belongs to rectangular arrays, so on a polar one it is the ignored key.
  const Handle pol = f.polar_array();
  ASSERT_TRUE(f.call("arrayedit", Arrays::array(pol, R"(, "cols": 5)")));
  EXPECT_EQ(f.undo_steps(), steps + 1);  // only the polar array's creation
}

TEST(ArrayEdit, ParametersTakenAndRefused) {
  struct Case {
    bool polar;
    // Appended to the handle in the parameters, hence the leading comma in each row.
    const char* rest;
    const char* error;  // "" when taken
  };
  const Case cases[] = {
      {false, R"(, "levels": 0)", "invalid parameters for `arrayedit`: `levels` must be a whole number of at least 1"},
      {false, R"(, "levels": -1)", "invalid parameters for `arrayedit`: `levels` must be a whole number of at least 1"},
      {false, R"(, "levels": 2.0)", "invalid parameters for `arrayedit`: `levels` must be a whole number of at least 1"},
      {false, R"(, "cols": "3")", "invalid parameters for `arrayedit`: `cols` must be a whole number of at least 1"},
      {false, R"(, "colSpacing": "x")", "invalid parameters for `arrayedit`: `colSpacing` must be a number"},
      // A refusal late in the call undoes the steps before it.
      {false, R"(, "reset": true, "base": [5, 5], "levels": 0)",
       "invalid parameters for `arrayedit`: `levels` must be a whole number of at least 1"},
      {true, R"(, "angle": 0)", "Requires a fill angle between -360 and 360 degrees (not 0)."},
      {true, R"(, "angle": 400)", "Requires a fill angle between -360 and 360 degrees (not 0)."},
      {true, R"(, "angleBetween": 0)", "Requires a nonzero angle."},
      {true, R"(, "items": 10, "angleBetween": 45)",
       "The items would span more than 360 degrees; enter a smaller angle or fewer items."},
      {false, R"(, "handle": "zz")", "invalid parameters for `arrayedit`: `handle` (the array) is required"},
  };
  // A fresh session for each row, so that the block and undo counts start alike and one row cannot
  // hide what another left behind.
  for (const Case& c : cases) {
    Arrays f;
    const Handle arr = c.polar ? f.polar_array() : f.rect_array();
    const std::string block = f.insert_of(arr).block;
    const std::size_t steps = f.undo_steps();
    std::string params = Arrays::array(arr, c.rest);
    // The helper writes a valid handle itself, so the row that tests a bad one builds its
    // parameters alone: skipping two characters drops the comma and space, giving {"handle":
    // "zz"}.
    if (std::string_view(c.rest).starts_with(R"(, "handle")")) params = std::string("{") + (c.rest + 2) + "}";
    EXPECT_EQ(f.refusal("arrayedit", params), c.error) << c.rest;
    EXPECT_EQ(f.insert_of(arr).block, block) << c.rest;
    // This is what catches a rebase that was not rolled back: in the row with "base": [5, 5] the
    // insert would stand at x = 5 instead of 0.
    EXPECT_EQ(f.insert_of(arr).insert.x, c.polar ? 10.0 : 0.0) << c.rest;
    EXPECT_EQ(f.anonymous().size(), 2u) << c.rest;
    EXPECT_EQ(f.undo_steps(), steps) << c.rest;
  }
  Arrays f;
  const Handle rect = f.rect_array();
  ASSERT_TRUE(f.call("arrayedit", Arrays::array(rect, R"(, "levels": 2, "axisAngle": 90, "cols": 4)")));
  EXPECT_EQ(f.record(rect).levels, 2u);
  // The angle is given in degrees and recorded in radians, so 90 is stored as half of pi.
  EXPECT_EQ(std::get<doc::RectArray>(f.record(rect).kind).axis_angle, 1.5707963267948966);
  // 4 columns × 2 rows × 2 levels make 16 item references; the row count was not given and stays
  // 2.
  EXPECT_EQ(f.holder(rect).entities.size(), 16u);
  struct Fill {
    const char* rest;
    double fill;
  };
  // A hair over 360 is taken as a full turn. With an angle between items the fill follows from the
  // gaps: 4 items have 3 gaps, 3 × 30 = 90. Twelve items at 30 degrees close the circle, and the
  // fill is then 360, not 11 × 30 = 330.
  const Fill fills[] = {{R"(, "angle": 360.0000000005)", 360},
                        {R"(, "angle": -90)", -90},
                        {R"(, "angleBetween": 30)", 360},
                        {R"(, "items": 4, "angleBetween": 30)", 90}};
  for (const Fill& c : fills) {
    Arrays g;
    const Handle pol = g.polar_array();
    ASSERT_TRUE(g.call("arrayedit", Arrays::array(pol, c.rest))) << c.rest;
    EXPECT_EQ(std::get<doc::PolarArray>(g.record(pol).kind).fill, c.fill) << c.rest;
  }
}

TEST(ArrayEdit, RegenerationReplacesTheBlockAndDropsTheOldOne) {
  Arrays f;
  const Handle arr = f.rect_array();
  const std::string old_block = f.insert_of(arr).block;
  const auto old_items = f.items(arr);
  // A copy of the array keeps the old block alive.
  const Handle copy = *f.s.add_entity(test::ArraySession::ref(old_block));
  ASSERT_TRUE(f.call("arrayedit", Arrays::array(arr, R"(, "reset": true)")));
  EXPECT_NE(f.insert_of(arr).block, old_block);
  EXPECT_TRUE(f.drawing().block(old_block));
  // Regeneration makes new item references, so a handle to an item taken before an edit finds
  // nothing in the new block.
  for (const Handle h : f.items(arr)) EXPECT_EQ(std::find(old_items.begin(), old_items.end(), h), old_items.end());
  // The block made by the reset has no other user, so this second edit drops it, while the first
  // block stays for the copy.
  ASSERT_TRUE(f.call("arrayedit", Arrays::array(arr, R"(, "rows": 3)")));
  EXPECT_EQ(f.anonymous().size(), 3u);  // the source, the copy's and the array's block
  EXPECT_TRUE(f.drawing().entity(copy));
  // The array's own handle survives its edits; only the block it refers to changes.
  EXPECT_EQ(f.drawing().entity(arr)->handle, arr);
  // A named source block is never dropped.
  doc::Block named = doc::Block::named("Bolt");
  named.entities.push(doc::Entity{doc::Circle{{0, 0, 0}, 1}, doc::Common{}, Handle{0x9000}});
  f.put_block(std::move(named));
  doc::ArrayParams rec = f.record(arr);
  rec.source = "Bolt";
  // Points the record at the named block directly, so that the next call has a named source to
  // replace.
  ASSERT_TRUE(edit::rebuild(f.s, arr, rec, std::nullopt));
  ASSERT_TRUE(f.call("arrayedit", Arrays::array(arr, R"(, "replace": {"handles": [")" +
                                                          f.line({0, 0}, {1, 1}).hex() + R"("], "items": "source"})")));
  EXPECT_TRUE(f.drawing().block("Bolt"));
}

TEST(ArrayEdit, MaxarrayIsCheckedBeforeAnythingChanges) {
  Arrays f;
  const Handle arr = f.rect_array();
  f.s.settings.maxarray = 20;
  const std::string block = f.insert_of(arr).block;
  // Taken after the array exists, so the comparison below covers the refused call alone.
  const std::size_t steps = f.undo_steps();
  // 11 columns × 2 rows × 1 source line make 22, just over the limit of 20.
  EXPECT_EQ(f.refusal("arrayedit", Arrays::array(arr, R"(, "cols": 11)")),
            "The array would create 22 objects; the limit is 20 (MAXARRAY). Use fewer items or select fewer objects.");
  EXPECT_EQ(f.insert_of(arr).block, block);
  EXPECT_EQ(f.undo_steps(), steps);
  EXPECT_EQ(f.anonymous().size(), 2u);
}

TEST(ArrayEdit, ReplaceAndRestoreItems) {
  Arrays f;
  const Handle arr = f.rect_array();
  const Handle c = f.circle({50, 50}, 1);
  auto replace = [&](std::string items) {
    return Arrays::array(arr, R"(, "replace": {"handles": [")" + c.hex() + R"("], "items": )" + items + "}");
  };
  // Nothing replaced: the array is regenerated and the unused block dropped.
  ASSERT_TRUE(f.call("arrayedit", replace("[]")));
  EXPECT_EQ(f.anonymous().size(), 2u);
  // A short item number is enough: [2] means column 2, with the row left out counting as 0.
  ASSERT_TRUE(f.call("arrayedit", replace("[[2]]")));
  ASSERT_EQ(f.record(arr).replaced.size(), 1u);
  EXPECT_EQ(f.record(arr).replaced[0].i, 2u);
  EXPECT_EQ(f.record(arr).replaced[0].j, 0u);
  EXPECT_TRUE(f.drawing().entity(c));  // the objects stay
  ASSERT_TRUE(f.call("arrayedit", replace("[[2, 1, 0], [2, 1, 0]]")));
  // One entry from the call before plus two from this one: entries are added to the list, and an
  // item named twice in a call is not merged.
  EXPECT_EQ(f.record(arr).replaced.size(), 3u);
  // The replacement block holds the circle relative to its centre.
  const auto& rep = *f.drawing().block(f.record(arr).replaced[0].block);
  EXPECT_EQ(rep.base, (geom::Vec3{50, 50, 0}));
  const std::size_t steps = f.undo_steps();
  const std::size_t blocks = f.anonymous().size();
  // The first entry is valid and the second is not, so this also shows that a list is refused as a
  // whole.
  EXPECT_EQ(f.refusal("arrayedit", replace("[[1], [-1]]")),
            "invalid parameters for `arrayedit`: `replace.items` holds [i, j, level] item numbers");
  EXPECT_EQ(f.refusal("arrayedit", replace("7")),
            "invalid parameters for `arrayedit`: `replace.items` must be a list of [i, j, level] or \"source\"");
  EXPECT_EQ(f.refusal("arrayedit", Arrays::array(arr, R"(, "replace": {"handles": [")" + arr.hex() + R"("], "items": []})")),
            "Select objects other than the array.");
  EXPECT_EQ(f.anonymous().size(), blocks);  // no replacement block left behind
  EXPECT_EQ(f.undo_steps(), steps);
  ASSERT_TRUE(f.call("arrayedit", Arrays::array(arr, R"(, "reset": true)")));
  EXPECT_TRUE(f.record(arr).replaced.empty());
  // With no item using them, the replacement blocks go too, leaving the source and the array's own
  // block.
  EXPECT_EQ(f.anonymous().size(), 2u);
  // The keyword is accepted in capitals as well. Here the circle becomes the source itself, so the
  // line is gone from it.
  ASSERT_TRUE(f.call("arrayedit", replace("\"SOURCE\"")));
  EXPECT_EQ(f.source(arr).entities.size(), 1u);
  EXPECT_NE(f.source(arr).entities.iter().begin()->get()->kind.get_if<doc::Circle>(), nullptr);
}

TEST(ArrayEdit, RebaseKeepsEveryItemInPlace) {
  for (const bool polar : {false, true}) {
    Arrays f;
    const Handle arr = polar ? f.polar_array() : f.rect_array();
    // The start points of the exploded lines in world coordinates. Rounding to six decimals
    // absorbs the error of turning polar items, and adding 0.0 turns a negative zero into a plain
    // one.
    auto world = [&] {
      std::vector<Vec2> out;
      auto pieces = commands::array::explode_array(f.drawing(), *f.drawing().entity(arr));
      for (const auto& p : *pieces) {
        const auto& l = *p.kind.get_if<doc::Line>();
        out.push_back({std::round(l.a.x * 1e6) / 1e6 + 0.0, std::round(l.a.y * 1e6) / 1e6 + 0.0});
      }
      return out;
    };
    const auto before = world();
    const doc::ArrayParams rec = f.record(arr);
    ASSERT_TRUE(f.call("arrayedit", Arrays::array(arr, R"(, "base": [3, 4])")));
    EXPECT_EQ(f.insert_of(arr).insert.x, 3.0);
    EXPECT_EQ(f.insert_of(arr).insert.y, 4.0);
    EXPECT_EQ(world(), before) << polar;
    if (polar) {
      // The centre is recorded relative to the insert: the world centre (0, 0) less the new base
      // (3, 4) is (-3, -4).
      EXPECT_NEAR(std::get<doc::PolarArray>(f.record(arr).kind).center.x, -3, 1e-9);
      EXPECT_NEAR(std::get<doc::PolarArray>(f.record(arr).kind).center.y, -4, 1e-9);
    } else {
      // Spacings do not depend on the base point, so moving it leaves the rectangular parameters
      // untouched.
      EXPECT_EQ(f.record(arr).kind, rec.kind);
    }
    EXPECT_EQ(f.anonymous().size(), 2u);
  }
}

TEST(ArrayEdit, FindingArraysAndItems) {
  Arrays f;
  const Handle arr = f.rect_array();
  const Handle plain = f.line({100, 100}, {101, 100});
  doc::Block b = doc::Block::named("B");
  b.entities.push(doc::Entity{doc::Line{{0, 0, 0}, {1, 0, 0}}, doc::Common{}, Handle{0x8000}});
  f.put_block(std::move(b));
  const Handle ref = *f.s.add_entity(test::ArraySession::ref("B"));
  EXPECT_EQ(f.refusal("arrayedit", Arrays::array(plain)), "The object is not an associative array.");
  EXPECT_EQ(f.refusal("arrayedit", Arrays::array(ref)), "The object is not an associative array.");
  // This line exists, but inside block B and not as an object in the model, so it is refused
  // differently from an object that is no array.
  EXPECT_EQ(f.refusal("arrayedit", Arrays::array(Handle{0x8000})), "No such object.");
  // Items are found by their boxes, edges included; (1, 1) is 10 right, 5 up.
  EXPECT_EQ(edit::item_at(f.drawing(), arr, {11, 5}, 0), (edit::Item{1, 1, 0}));
  EXPECT_EQ(edit::item_at(f.drawing(), arr, {12, 5}, 0), (edit::Item{1, 1, 0}));
  EXPECT_EQ(edit::item_at(f.drawing(), arr, {12.5, 5}, 0), std::nullopt);
  // Item (1, 1) is a line from (10, 5) to (12, 5). The point lies 0.5 past its end, so it is
  // missed with no tolerance and found with exactly 0.5.
  EXPECT_EQ(edit::item_at(f.drawing(), arr, {12.5, 5}, 0.5), (edit::Item{1, 1, 0}));
  // A handle that finds no object adds nothing, and an empty set of objects has its centroid at
  // the origin.
  EXPECT_EQ(edit::centroid(f.drawing(), std::vector<Handle>{Handle{0x9999}}), (Vec2{0, 0}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
