// EXPLODE: the pieces of each kind, references with their layer and colour
// rules, unexplodable and external blocks left alone, pieces in the
// current space, locked objects skipped, one undo step and nothing half-done.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>
#include <string>

#include "commands/modify/modify.hpp"
#include "commands/tolerance/tolerance.hpp"
#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/helix.hpp"
#include "doc/region.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "draw_support.hpp"
#include "io/plot/raster.hpp"
#include "render/space.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

// Keeps the order of the list, which matters because several tests find their pieces by position
// in the answer.
std::string hs(std::initializer_list<Handle> list) {
  std::string out = "{\"handles\": [";
  bool first = true;
  for (const Handle h : list) {
    out += (first ? "\"" : ", \"") + h.hex() + "\"";
    first = false;
  }
  return out + "]}";
}

// Turns the command's answer into handles. A refusal is recorded as a failure and yields an empty
// list, so callers check the size with ASSERT before indexing. EXPECT is used here because gtest's
// fatal ASSERT macros need a function returning void.
std::vector<Handle> made_of(const std::expected<JsonValue, EngineError>& r) {
  std::vector<Handle> out;
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
  if (!r) return out;
  for (const auto& v : *r->find("handles")->if_array()) out.push_back(*Handle::parse_hex(*v.if_string()));
  return out;
}

// A block "B" holding a line from (0, 0) to (1, 0) on layer "0", colour
// ByBlock, and a circle on layer "Keep".
void add_block(doc::Drawing& d, std::string name = "B") {
  doc::Block b = doc::Block::named(name);
  doc::Common c0;
  c0.color = color::Color::by_block();
  // These handles are fixed and repeat in each block the helper makes. Tests therefore look pieces
  // up by the handles the command returns, not by these.
  b.entities.push(doc::Entity{doc::Line{{0, 0, 0}, {1, 0, 0}}, c0, Handle{0x10}});
  doc::Common keep;
  keep.layer = "Keep";
  b.entities.push(doc::Entity{doc::Circle{{2, 0, 0}, 0.5}, keep, Handle{0x11}});
  d.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(b)));
}

// Places a reference in model space on layer "A" with colour index 1, values that differ from
// those of the block's own objects, so a test can tell an inherited property from a kept one. The
// single attribute is there to show whether attributes leak into the pieces.
Handle add_ref(test::DrawSession& f, std::string block, Vec2 at, double rotation) {
  doc::Insert ins;
  ins.block = std::move(block);
  ins.insert = {at.x, at.y, 0};
  ins.rotation = rotation;
  ins.attribs.push_back(doc::Attrib{});
  doc::Common c;
  c.layer = "A";
  c.color = color::Color::from_index(1);
  return *(*f.s.doc_mut())->add(doc::Space::model(), c, ins);
}

TEST(ModifyExplode, ReferenceTakesLayerAndColourAndDropsAttributes) {
  test::DrawSession f;
  add_block(**f.s.doc_mut());
  // A quarter turn about the insertion point sends the block's line from (0, 0)-(1, 0) to (10,
  // 0)-(10, 1), so both the rotation and the offset are tested.
  const Handle ref = add_ref(f, "B", {10, 0}, std::numbers::pi / 2);
  const auto steps = f.undo_steps();
  const auto made = made_of(f.call("explode", hs({ref})));
  ASSERT_EQ(made.size(), 2u);
  EXPECT_FALSE(f.drawing().entity(ref));
  const doc::Entity& line = *f.drawing().entity(made[0]);
  const auto& l = *line.kind.get_if<doc::Line>();
  EXPECT_NEAR(l.a.x, 10, 1e-12);
  EXPECT_NEAR(l.a.y, 0, 1e-12);
  EXPECT_NEAR(l.b.x, 10, 1e-12);
  EXPECT_NEAR(l.b.y, 1, 1e-12);
  // Layer "0" and colour ByBlock are the two values that take on the reference's own; the circle's
  // explicit layer "Keep" must survive.
  EXPECT_EQ(line.common.layer, "A");
  EXPECT_EQ(line.common.color, color::Color::from_index(1));
  const doc::Entity& circle = *f.drawing().entity(made[1]);
  EXPECT_EQ(circle.common.layer, "Keep");
  EXPECT_EQ(f.count(), 2u);  // no attribute comes out
  EXPECT_EQ(f.undo_steps(), steps + 1);
  // One undo has to bring the reference back, which shows that removing it and adding its pieces
  // form a single step.
  ASSERT_TRUE(f.s.undo().has_value());
  EXPECT_TRUE(f.drawing().entity(ref));
}

TEST(ModifyExplode, AssociativeArrayGivesTheSourceObjectsOfEveryItem) {
  test::DrawSession f;
  doc::Drawing& d = **f.s.doc_mut();
  add_block(d);
  doc::ArrayParams params;
  params.source = "B";
  // Three columns 5 apart in one row put the items at x = 0, 5 and 10 inside the array block,
  // hence 100, 105 and 110 once the reference at (100, 0) is applied.
  params.kind = doc::RectArray{.cols = 3, .rows = 1, .col_spacing = 5};
  std::uint64_t seed = 0x1000;
  doc::Block holder = doc::Block::named("*U1");
  auto items = params.item_entities(seed);
  ASSERT_TRUE(items);
  // The array block holds the item entities, not the line and circle themselves. Exploding the
  // outer reference must therefore go through two levels to reach the source objects.
  for (auto& item : *items) holder.entities.push(std::move(item));
  holder.array = params;
  d.blocks.mut().insert_or_assign("*U1", make_cow<doc::Block>(std::move(holder)));
  const Handle ref = add_ref(f, "*U1", {100, 0}, 0);
  // The source block's objects at each item, placed through both references:
  // layer "0" and ByBlock colour come from the array.
  const auto made = made_of(f.call("explode", hs({ref})));
  // Three items of two objects each. The pieces come item by item in the source block's order, so
  // the line of item i is at 2i and its circle at 2i + 1.
  ASSERT_EQ(made.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    const doc::Entity& l = *f.drawing().entity(made[2 * i]);
    const auto* line = l.kind.get_if<doc::Line>();
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->a.x, 100 + 5.0 * static_cast<double>(i), 1e-9);
    EXPECT_EQ(l.common.layer, "A");
    const doc::Entity& c = *f.drawing().entity(made[2 * i + 1]);
    ASSERT_NE(c.kind.get_if<doc::Circle>(), nullptr);
    EXPECT_EQ(c.common.layer, "Keep");
  }
}

TEST(ModifyExplode, UnexplodableExternalMissingAndEmptyBlocks) {
  test::DrawSession f;
  doc::Drawing& d = **f.s.doc_mut();
  add_block(d, "Fixed");
  // Three reasons to leave a reference alone are set up here: a block marked as not explodable, a
  // block with an external path, and further down a name with no block behind it. The empty block
  // is the contrast, as it explodes into nothing.
  d.block_mut("Fixed")->explodable = false;
  add_block(d, "Xref");
  d.block_mut("Xref")->xref_path = "other.dxf";
  d.blocks.mut().insert_or_assign("Empty", make_cow<doc::Block>(doc::Block::named("Empty")));
  const Handle fixed = add_ref(f, "Fixed", {0, 0}, 0);
  const Handle xref = add_ref(f, "Xref", {0, 0}, 0);
  const Handle missing = add_ref(f, "Nowhere", {0, 0}, 0);
  const Handle empty = add_ref(f, "Empty", {0, 0}, 0);
  // The call succeeds although no piece results; objects that cannot be exploded are passed over
  // and do not cause a refusal.
  const auto made = made_of(f.call("explode", hs({fixed, xref, missing, empty})));
  EXPECT_TRUE(made.empty());
  EXPECT_TRUE(f.drawing().entity(fixed));
  EXPECT_TRUE(f.drawing().entity(xref));
  EXPECT_TRUE(f.drawing().entity(missing));
  EXPECT_FALSE(f.drawing().entity(empty));  // an empty block's reference goes away
}

TEST(ModifyExplode, PolylinesAndMText) {
  test::DrawSession f;
  doc::LwPolyline square;
  square.closed = true;
  square.const_width = 2;
  for (const Vec2 p : {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}}) square.vertices.push_back({p, 0, 0, 0});
  const Handle sq = *f.s.add_entity(square);
  doc::LwPolyline half;  // a clockwise half circle: bulge -1
  // The half circle runs from (2, 0) to (0, 0) about (1, 0) with radius 1, passing below the axis
  // through (1, -1).
  half.vertices = {{{2, 0}, -1, 0, 0}, {{0, 0}, 0, 0, 0}};
  const Handle arc = *f.s.add_entity(half);
  doc::Polyline3d one;
  one.points = {{1, 1, 1}};
  const Handle single = *f.s.add_entity(one);
  doc::MText m;
  m.insert = {0, 10, 0};
  m.height = 2;
  m.contents = "A\\Pb";
  const Handle mt = *f.s.add_entity(m);
  const Handle text = *f.s.add_entity(doc::Text{});
  const auto made = made_of(f.call("explode", hs({sq, arc, single, mt, text})));
  // Four sides, one arc and two lines of text; the single-point polyline and the text contribute
  // nothing. Pieces follow the order of the handles passed, which fixes the indexes used below: 0
  // to 3, then 4, then 5 and 6.
  ASSERT_EQ(made.size(), 4u + 1u + 2u);
  // The closing side is a line from the last vertex back to the first.
  const auto& last_side = *f.drawing().entity(made[3])->kind.get_if<doc::Line>();
  EXPECT_EQ(last_side.a, (geom::Vec3{0, 1, 0}));
  EXPECT_EQ(last_side.b, (geom::Vec3{0, 0, 0}));
  // The arc is stored counter-clockwise, whichever way the polyline ran.
  const auto& a = *f.drawing().entity(made[4])->kind.get_if<doc::Arc>();
  EXPECT_NEAR(a.radius, 1, 1e-12);
  // The stored end angle may be numerically below the start, for example 0 against pi, so the
  // sweep is normalised before it is compared.
  EXPECT_NEAR(geom::norm_angle(a.end - a.start), std::numbers::pi, 1e-9);
  EXPECT_NEAR(a.center.x, 1, 1e-12);
  const auto& t0 = *f.drawing().entity(made[5])->kind.get_if<doc::Text>();
  const auto& t1 = *f.drawing().entity(made[6])->kind.get_if<doc::Text>();
  EXPECT_EQ(t0.value, "A");
  EXPECT_EQ(t1.value, "b");
  // The MTEXT hangs from y = 10 with height 2, so the first baseline is at 8. The next is 5/3 of
  // the height lower, about 3.33, which gives roughly 4.67.
  EXPECT_NEAR(t0.insert.y, 8, 1e-9);
  EXPECT_NEAR(t1.insert.y, 10 - (1 + 5.0 / 3.0) * 2, 1e-9);
  EXPECT_DOUBLE_EQ(t1.height, 2);
  EXPECT_FALSE(f.drawing().entity(single));  // one vertex: removed, nothing in its place
  EXPECT_TRUE(f.drawing().entity(text));     // a text does not explode
}

TEST(ModifyExplode, DimensionGivesLinesSolidsAndOneMiddleCentredText) {
  test::DrawSession f;
  doc::Dimension dim;
  // An aligned dimension over the 10 units from (0, 0) to (10, 0), with its dimension line at y =
  // 5. Its text is expected to contain the measured value "10".
  dim.kind.v = doc::DimKind::Aligned{};
  dim.p13 = {0, 0, 0};
  dim.p14 = {10, 0, 0};
  dim.defpt = {10, 5, 0};
  dim.text_mid = {5, 5, 0};
  const Handle h = *f.s.add_entity(dim);
  const auto made = made_of(f.call("explode", hs({h})));
  ASSERT_FALSE(made.empty());
  std::size_t lines = 0, solids = 0, texts = 0;
  for (const Handle m : made) {
    const auto& k = f.drawing().entity(m)->kind;
    // Either a line or a polyline is accepted as a stroke, so the count below does not depend on
    // which of the two the explosion picks.
    if (k.get_if<doc::Line>() || k.get_if<doc::LwPolyline>()) ++lines;
    if (k.get_if<doc::Solid>()) ++solids;
    if (const auto* t = k.get_if<doc::MText>()) {
      ++texts;
      EXPECT_EQ(t->attach, 5);
      EXPECT_NE(t->contents.find("10"), std::string::npos) << t->contents;
    }
  }
  EXPECT_GE(lines, 3u);  // the dimension line and two extension lines
  EXPECT_EQ(solids, 2u);  // two filled arrowheads
  EXPECT_EQ(texts, 1u);
  // The pieces draw where the dimension drew.
  ASSERT_TRUE(f.s.undo().has_value());
  // The undo restores the dimension so that it can be drawn whole; the redo then brings the pieces
  // back under the same handles, which lets the list in made be used again. Both displays must be
  // built in this order.
  const render::DisplayList whole = render::build_entity(f.drawing(), *f.drawing().entity(h), {});
  ASSERT_TRUE(f.s.redo().has_value());
  std::vector<doc::EntityRef> refs;
  for (const Handle m : made) refs.push_back(f.drawing().entity(m));
  const render::DisplayList parts = render::build_entities(f.drawing(), refs, {});
  // Comparing the extents catches pieces that are misplaced or wrongly sized, without tying the
  // test to how many primitives either display contains.
  EXPECT_NEAR(parts.extents.min.x, whole.extents.min.x, 1e-6);
  EXPECT_NEAR(parts.extents.min.y, whole.extents.min.y, 1e-6);
  EXPECT_NEAR(parts.extents.max.x, whole.extents.max.x, 1e-6);
  EXPECT_NEAR(parts.extents.max.y, whole.extents.max.y, 1e-6);
  // Writes pictures for a person to compare when the variable is set and checks nothing. Both use
  // the view fitted to the whole dimension, so any shift between them shows.
  if (const char* dir = std::getenv("KAVREL_PICTURE_DIR")) {
    const auto view = raster::View::fit(whole.extents, 600, 400, 0.1);
    const raster::RasterOptions dark{.background = {0, 0, 0}};
    for (const auto& [name, list] : {std::pair{"dim_whole.png", &whole}, std::pair{"dim_exploded.png", &parts}}) {
      if (const auto png = raster::render_png(*list, view, dark)) {
        std::ofstream(std::string(dir) + "/" + name, std::ios::binary) << *png;
      }
    }
  }
}

TEST(ModifyExplode, ToleranceFrameBecomesPlainObjects) {
  test::DrawSession f;
  doc::Tolerance t;
  t.text = "{\\Fgdt;j}%%v0.1%%vA";
  doc::Common c;
  c.layer = "G";
  const Handle h = *(*f.s.doc_mut())->add(doc::Space::model(), c, t);
  // A copy, not a reference, because the command further down removes the frame from the drawing.
  const doc::Entity frame = *f.drawing().entity(h);
  // Called directly, the function returns the pieces and leaves the frame in the drawing, so the
  // command can still explode the same handle afterwards. Its piece count must then agree.
  const auto pieces = commands::tolerance::explode(f.drawing(), frame);
  ASSERT_FALSE(pieces.empty());
  std::size_t texts = 0;
  for (const auto& p : pieces) {
    EXPECT_EQ(p.common.layer, "G");
    if (const auto* tx = p.kind.get_if<doc::Text>()) {
      ++texts;
      EXPECT_EQ(tx->style, "Standard");
    }
  }
  // A lower bound, because the symbol cell may add a text of its own.
  EXPECT_GE(texts, 2u);  // "0.1" and "A"
  const auto made = made_of(f.call("explode", hs({h})));
  EXPECT_EQ(made.size(), pieces.size());
}

TEST(ModifyExplode, AnnotativeTextExplodesAsDrawnAtItsScale) {
  test::DrawSession f;
  doc::MText m;
  m.height = 1;
  m.contents = "x";
  doc::Common c;
  // At 1:2 one paper unit stands for two drawing units, so the text of height 1 is drawn, and must
  // come out, with height 2.
  c.set_anno_scales({doc::AnnoScale("1:2", 1, 2)});
  const Handle h = *(*f.s.doc_mut())->add(doc::Space::model(), c, m);
  const Handle t = *(*f.s.doc_mut())->add(doc::Space::model(), c, doc::Text{});
  const auto made = made_of(f.call("explode", hs({h, t})));
  ASSERT_EQ(made.size(), 1u);
  const doc::Entity& piece = *f.drawing().entity(made[0]);
  EXPECT_DOUBLE_EQ(piece.kind.get_if<doc::Text>()->height, 2);
  // The scale is already worked into the piece's height; keeping it in the list as well would
  // enlarge the text a second time.
  EXPECT_TRUE(piece.common.anno_scales().empty());
  EXPECT_TRUE(f.drawing().entity(t));  // an annotative text still does not explode
}

TEST(ModifyExplode, RegionGivesItsLoopsAsLinesAndArcs) {
  test::DrawSession f;
  doc::Region r;
  doc::HatchLoop loop;
  loop.outer = true;
  // The bulge of 1 on the second vertex makes the side from (4, 0) to (4, 2) a half circle of
  // radius 1 about (4, 1). The other three sides are straight, including the closing one from (0,
  // 2) back to (0, 0), so piece 1 is the arc.
  loop.vertices = {{{0, 0}, 0, 0, 0}, {{4, 0}, 1, 0, 0}, {{4, 2}, 0, 0, 0}, {{0, 2}, 0, 0, 0}};
  r.loops.push_back(loop);
  const Handle h = *f.s.add_entity(r);
  const auto made = made_of(f.call("explode", hs({h})));
  ASSERT_EQ(made.size(), 4u);
  EXPECT_NE(f.drawing().entity(made[1])->kind.get_if<doc::Arc>(), nullptr);
  for (const std::size_t i : {0u, 2u, 3u}) EXPECT_NE(f.drawing().entity(made[i])->kind.get_if<doc::Line>(), nullptr) << i;
}

// The pieces land in the current space whichever space the source was in,
// the scripted call included: a layout's polyline exploded from model space,
// a model-space reference exploded from the layout.
TEST(ModifyExplode, PiecesLandInTheCurrentSpaceAndLockedObjectsStay) {
  test::DrawSession f;
  doc::LwPolyline pl;
  pl.vertices = {{{0, 0}, 0, 0, 0}, {{1, 0}, 0, 0, 0}, {{1, 1}, 0, 0, 0}};
  // Added with an explicit space, because the point is to have a source that is not in the current
  // one.
  const Handle paper = *(*f.s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, pl);
  const Handle locked = *f.s.add_entity(pl);
  f.lock(locked);
  // Working in model space, exploding the layout's polyline.
  const auto made = made_of(f.call("explode", hs({paper, locked, paper})));
  ASSERT_EQ(made.size(), 2u);  // the repeated handle is taken once
  for (const Handle m : made) EXPECT_EQ(*f.drawing().space_of(m), doc::Space::model());
  EXPECT_TRUE(f.drawing().entity(locked));
  EXPECT_FALSE(f.drawing().entity(paper));
  // The locked polyline and the two new lines. The count would differ if the pieces had stayed in
  // the layout.
  EXPECT_EQ(f.count(), 3u);

  add_block(**f.s.doc_mut());
  const Handle ref = add_ref(f, "B", {10, 0}, 0);
  // Makes the layout current, which reverses the situation: the source is now in model space and
  // its pieces must go to paper.
  ASSERT_TRUE(f.call("layout.set", R"({"name": "Layout1"})"));
  const auto pieces = made_of(f.call("explode", hs({ref})));
  ASSERT_EQ(pieces.size(), 2u);
  for (const Handle m : pieces) EXPECT_EQ(*f.drawing().space_of(m), doc::Space::paper("Layout1")) << m.hex();
  EXPECT_FALSE(f.drawing().entity(ref));
}

TEST(ModifyExplode, HandleSeedRunningOutChangesNothing) {
  test::DrawSession f;
  doc::LwPolyline pl;
  pl.vertices = {{{0, 0}, 0, 0, 0}, {{1, 0}, 0, 0, 0}, {{1, 1}, 0, 0, 0}};
  const Handle a = *f.s.add_entity(pl);
  (*f.s.doc_mut())->handseed = UINT64_MAX - 1;  // one handle left, two pieces
  const auto steps = f.undo_steps();
  // Compared after the refusal to show that neither the first piece, for which a handle was still
  // left, nor the removal of the source got through.
  const auto before = f.s.state()->drawing;
  EXPECT_EQ(f.refusal("explode", hs({a})), "no handle left: the drawing's handle seed is used up");
  EXPECT_EQ(f.s.state()->drawing, before);
  EXPECT_EQ(f.undo_steps(), steps);
}

TEST(ModifyExplode, TypedOnAReferenceADimensionAWidePolylineAndAnMText) {
  test::DrawSession f;
  add_block(**f.s.doc_mut());
  (void)add_ref(f, "B", {0, 0}, 0);  // carries an attribute value
  doc::Dimension dim;
  dim.kind.v = doc::DimKind::Aligned{};
  // p13 is left at its default, and the other points match those of the dimension test above.
  dim.p14 = {10, 0, 0};
  dim.defpt = {10, 5, 0};
  dim.text_mid = {5, 5, 0};
  ASSERT_TRUE(f.s.add_entity(dim).has_value());
  doc::LwPolyline wide;
  wide.const_width = 1;
  // The first side is straight; the second, with bulge 1, is a half circle from (5, 20) to (5,
  // 25). This supplies one line and the one arc counted below.
  wide.vertices = {{{0, 20}, 0, 0, 0}, {{5, 20}, 1, 0, 0}, {{5, 25}, 0, 0, 0}};
  ASSERT_TRUE(f.s.add_entity(wide).has_value());
  doc::MText m;
  m.height = 1;
  m.contents = "one\\Ptwo";
  ASSERT_TRUE(f.s.add_entity(m).has_value());
  doc::Helix helix;
  ASSERT_TRUE(f.s.add_entity(helix).has_value());
  const auto steps = f.undo_steps();
  f.type({"explode", "all", ""});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.undo_steps(), steps + 1);
  std::map<std::string, int> kinds;
  for (const auto& e : f.entities()) ++kinds[std::string(e->kind.type_name())];
  // count() looks a kind up without inserting it, whereas the indexing used below yields 0 for a
  // kind that is absent.
  for (const char* gone : {"Block Reference", "Dimension", "Polyline", "Helix"}) EXPECT_EQ(kinds.count(gone), 0u) << gone;
  EXPECT_EQ(kinds["MText"], 1);  // the dimension's text; the MTEXT became two texts
  EXPECT_EQ(kinds["Arc"], 1);
  EXPECT_EQ(kinds["Text"], 2);
  EXPECT_EQ(kinds["Spline"], 1);
  EXPECT_EQ(kinds["Circle"], 1);
  // One line from the block, at least three from the dimension and one from the polyline. The
  // block also gives the circle, and the helix gives the spline.
  EXPECT_GE(kinds["Line"], 5);
  ASSERT_TRUE(f.s.undo().has_value());
  // A single undo brings back all five sources and removes their pieces.
  EXPECT_EQ(f.count(), 5u);
}

TEST(ModifyExplode, TypedWithPickfirstAndSelection) {
  test::DrawSession f;
  add_block(**f.s.doc_mut());
  const Handle ref = add_ref(f, "B", {0, 0}, 0);
  f.s.set_selection({ref});
  // With a selection already made, the command finishes on its name alone and asks for no objects.
  f.type({"explode"});
  EXPECT_FALSE(f.running());
  EXPECT_FALSE(f.drawing().entity(ref));
  EXPECT_EQ(f.count(), 2u);
  // The selected reference no longer exists, so its handle must not linger in the selection.
  EXPECT_TRUE(f.s.selection().empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
