// The hot-grip machine driven through the session, and the grip dimensions
// it offers while one grip is stretched.
#include "commands/grips/griphot.hpp"

#include <gtest/gtest.h>

#include <string>

#include "draw_support.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "engine/grips/grip_dims.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using commands::griphot::GripEdit;
using geom::Vec2;
using grip_dims::GripDim;
using grip_dims::GripDimKind;
using test::DrawSession;

// Lines lie in the plane z = 0, which the exact comparisons of end points count on.
doc::Line seg(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

// The tests feed inputs one at a time and read the prompt, the last echoed line and the drawing in
// between, as a user at the command line would see them.
struct HotGrips : ::testing::Test {
  DrawSession t;
  doc::Handle add(doc::EntityKind k) { return *t.s.add_entity(std::move(k)); }
  const doc::Line& line(doc::Handle h) { return *t.drawing().entity(h)->kind.get_if<doc::Line>(); }
  // Besides starting the edit this checks that the command is left waiting for input. Each later
  // in() relies on that.
  void start(std::vector<commands::gripcmds::GripRef> grips) {
    ASSERT_TRUE(commands::griphot::start_grip_edit(t.s, grips));
    ASSERT_TRUE(t.running());
  }
  // Only input the session fails on counts as an error. An answer turned down with a message, such
  // as scale factor 0, still passes here and is checked through last_echo().
  void in(Input i) { ASSERT_TRUE(t.s.input(std::move(i))); }
};

TEST_F(HotGrips, EnterCyclesTheModes) {
  const doc::Handle h = add(seg({0, 0}, {10, 0}));
  // Grip 2 is the line's end, and as the only hot grip it brings Lengthen into the prompt.
  start({{h, 2}});
  EXPECT_EQ(t.prompt(), "GRIP ** STRETCH ** Specify stretch point or [Base point/Copy/Undo/Lengthen/eXit]:");
  // Four Enters reach MIRROR and the fifth comes back to STRETCH, so the point given afterwards
  // stretches.
  for (std::string_view banner : {"** MOVE **", "** ROTATE **", "** SCALE **", "** MIRROR **", "** STRETCH **"}) {
    in(Input::enter());
    EXPECT_EQ(t.last_echo(), banner);
  }
  in(Input::point({12, 2}));  // stretch ends the command
  EXPECT_FALSE(t.running());
  EXPECT_EQ(line(h).b, (doc::Vec3{12, 2, 0}));
  EXPECT_EQ(t.undo_steps(), 1u);
}

TEST_F(HotGrips, CopiesAndTheirUndo) {
  const doc::Handle h = add(seg({0, 0}, {10, 0}));
  start({{h, 0}});
  // One Enter steps from STRETCH to MOVE.
  in(Input::enter());  // move
  in(Input::keyword("Copy"));
  // In copy mode each point adds a moved copy and the command goes on: one source and three copies
  // make 4 objects.
  for (double y : {1.0, 2.0, 3.0}) in(Input::point({0, y}));
  EXPECT_EQ(t.count(), 4u);
  EXPECT_EQ(line(h).a, (doc::Vec3{0, 0, 0}));
  // Undo inside the command takes back the latest copy alone, 4 to 3.
  in(Input::keyword("Undo"));
  EXPECT_EQ(t.count(), 3u);
  in(Input::keyword("Undo"));
  in(Input::keyword("Undo"));
  // The fourth Undo finds none of the three copies left, so it only says so and the edit goes on.
  in(Input::keyword("Undo"));
  EXPECT_EQ(t.last_echo(), "Nothing to undo.");
  in(Input::point({0, 7}));
  in(Input::enter());  // after a copy Enter ends the command
  EXPECT_FALSE(t.running());
  EXPECT_EQ(t.count(), 2u);
  // All the copying and undoing inside one edit ends up as a single undo step.
  EXPECT_EQ(t.undo_steps(), 1u);
}

TEST_F(HotGrips, ReferenceRotateAndScale) {
  const doc::Handle h = add(seg({0, 0}, {10, 0}));
  start({{h, 0}});
  in(Input::enter());
  in(Input::enter());  // rotate
  in(Input::keyword("Reference"));
  EXPECT_EQ(t.prompt(), "GRIP Specify reference angle <0>:");
  // Enter accepts the reference angle 0, so the typed 90 turns the line by 90 - 0 degrees and b
  // goes from (10,0) to (0,10).
  in(Input::enter());
  in(Input::text("90"));
  EXPECT_FALSE(t.running());
  EXPECT_NEAR(line(h).b.x, 0, 1e-9);
  EXPECT_NEAR(line(h).b.y, 10, 1e-9);
  // This second edit works on the turned line, whose end is at (0,10).
  start({{h, 0}});
  for (int i = 0; i < 3; ++i) in(Input::enter());  // scale
  // Zero is turned down and SCALE stays active, so Reference can still be chosen.
  in(Input::text("0"));
  EXPECT_EQ(t.last_echo(), "Requires a positive number.");
  in(Input::keyword("Reference"));
  // The reference length can be given by two points. A second point equal to the first is refused,
  // and only the second is asked again.
  in(Input::point({1, 1}));
  in(Input::point({1, 1}));
  EXPECT_EQ(t.last_echo(), "The two points must differ.");
  in(Input::point({1, 3}));  // reference length 2
  // The new length 4 over the reference 2 gives factor 2, taking the end from y = 10 to 20.
  in(Input::text("4"));      // factor 2
  EXPECT_NEAR(line(h).b.y, 20, 1e-9);
}

TEST_F(HotGrips, ActionsOfASingleGrip) {
  doc::LwPolyline pl;
  pl.vertices = {{{0, 0}, 0, 0, 0}, {{10, 0}, 0, 0, 0}, {{10, 10}, 0, 0, 0}};
  const doc::Handle p = add(pl);
  start({{p, 2}});  // vertex 1
  EXPECT_EQ(t.prompt(),
            "GRIP ** STRETCH ** Specify stretch point or [Base point/Copy/Undo/Add vertex/Remove vertex/eXit]:");
  // Adding a vertex has a mode of its own with a shorter prompt. The next point places the vertex
  // and ends the command.
  in(Input::keyword("Add vertex"));
  EXPECT_EQ(t.last_echo(), "** ADD VERTEX **");
  EXPECT_EQ(t.prompt(), "GRIP ** ADD VERTEX ** Specify new vertex point or [eXit]:");
  in(Input::point({12, 5}));
  EXPECT_FALSE(t.running());
  EXPECT_EQ(t.drawing().entity(p)->kind.get_if<doc::LwPolyline>()->vertices.size(), 4u);
  start({{p, 2}});
  // Removing needs no point, so the keyword alone ends the command, and 4 vertices become 3.
  in(Input::keyword("Remove vertex"));
  EXPECT_FALSE(t.running());
  EXPECT_EQ(t.drawing().entity(p)->kind.get_if<doc::LwPolyline>()->vertices.size(), 3u);
  // Two hot grips: no action keywords.
  const doc::Handle l = add(seg({0, 0}, {1, 1}));
  start({{p, 0}, {l, 0}});
  EXPECT_EQ(t.prompt(), "GRIP ** STRETCH ** Specify stretch point or [Base point/Copy/Undo/eXit]:");
}

TEST_F(HotGrips, SelectingGrips) {
  const doc::Handle h = add(seg({0, 0}, {10, 0}));
  // GRIP looks for grips on selected objects only, so the selection has to come first.
  t.s.set_selection({h});
  ASSERT_TRUE(t.s.cmdline("grip"));
  EXPECT_EQ(t.prompt(), "GRIP Select grip:");
  in(Input::point({50, 50}));
  EXPECT_EQ(t.last_echo(), "No grip of a selected object there.");
  // The point hits the line's end and makes it hot. From then on the prompt offers Enter to begin
  // the edit.
  in(Input::point({10, 0}));
  EXPECT_EQ(t.prompt(), "GRIP Select grip or <edit the hot grips>:");
  in(Input::enter());
  EXPECT_EQ(t.last_echo(), "** STRETCH **");
  in(Input::point({10, 4}));
  EXPECT_EQ(line(h).b, (doc::Vec3{10, 4, 0}));
}

TEST_F(HotGrips, DegenerateStretchStaysInTheMode) {
  const doc::Handle c = add(doc::Circle{{0, 0, 0}, 5});
  // Grip 1 lies on the circle. Dragging it onto the centre (0,0) would give radius 0.
  start({{c, 1}});
  in(Input::point({0, 0}));
  EXPECT_EQ(t.last_echo(), "The objects can't be edited that way (locked, or the result would be degenerate).");
  EXPECT_TRUE(t.running());
}

// A stretch refused because the object's layer is locked changes nothing, so
// ending the edit leaves no undo step.
TEST_F(HotGrips, RefusedStretchOnALockedLayerLeavesNoStep) {
  const doc::Handle h = add(seg({0, 0}, {10, 0}));
  {
    doc::Drawing& d = **t.s.doc_mut();
    ASSERT_TRUE(d.ensure_layer("Fixed"));
    d.layer_mut("Fixed")->locked = true;
    ASSERT_TRUE(d.modify_entity(h, [](doc::Entity& e) { e.common.layer = "Fixed"; }));
  }
  // Setting up the layer must not count, as the test ends by expecting 0 steps.
  t.s.state_mut().value()->undo.clear();
  const SharedDrawing before = t.s.state()->drawing;
  // A grip on a locked layer can be made hot; it is the stretch that is refused.
  start({{h, 2}});
  in(Input::point({12, 2}));
  EXPECT_EQ(t.last_echo(), "The objects can't be edited that way (locked, or the result would be degenerate).");
  EXPECT_TRUE(t.running());
  ASSERT_TRUE(t.s.input(Input::cancel()));
  EXPECT_FALSE(t.running());
  EXPECT_EQ(t.s.state()->drawing, before);
  EXPECT_EQ(t.undo_steps(), 0u);
}

TEST_F(HotGrips, StartingCancelsARunningCommand) {
  const doc::Handle h = add(seg({0, 0}, {10, 0}));
  // LINE is left waiting for its second point, so a command is in progress when the edit is asked
  // for.
  t.type({"line", "0,0"});
  ASSERT_TRUE(t.running());
  EXPECT_FALSE(commands::griphot::start_grip_edit(t.s, {}));  // "no grip"
  // The edit takes the place of LINE, and cancelling it in turn leaves only the added line.
  start({{h, 0}});
  EXPECT_EQ(t.last_echo(), "** STRETCH **");
  EXPECT_EQ(t.s.running->id, "grip");
  ASSERT_TRUE(t.s.input(Input::cancel()));  // cancelling leaves the drawing as it was
  EXPECT_EQ(t.count(), 1u);
  EXPECT_EQ(t.undo_steps(), 0u);
}

TEST_F(HotGrips, AssociativeDimensionFollowsAnInteractiveStretch) {
  const doc::Handle h = add(seg({0, 0}, {10, 0}));
  doc::Dimension d;
  d.p13 = {0, 0, 0};
  d.p14 = {10, 0, 0};
  d.defpt = {0, 5, 0};
  // This ties the dimension's p14 to the end point of line h, so moving that end has to move p14.
  d.assoc = {{"p14", h, doc::AssocSnap{doc::AssocSnap::End{}}}};
  const doc::Handle dim = add(d);
  start({{h, 2}});
  // The rubber band: the stretched line, then the line from the base point.
  const auto band = t.s.preview({11, 1});
  ASSERT_EQ(band.size(), 2u);
  // The preview shows the result for cursor (11,1) without changing the drawing.
  EXPECT_EQ(band[0].kind.get_if<doc::Line>()->b, (doc::Vec3{11, 1, 0}));
  in(Input::point({11, 1}));
  EXPECT_EQ(t.drawing().entity(dim)->kind.get_if<doc::Dimension>()->p14, (doc::Vec3{11, 1, 0}));
  // One undo has to restore both objects, or the dimension would no longer match its line.
  ASSERT_TRUE(t.s.undo());  // line and dimension in one step
  EXPECT_EQ(t.drawing().entity(dim)->kind.get_if<doc::Dimension>()->p14, (doc::Vec3{10, 0, 0}));
  EXPECT_EQ(line(h).b, (doc::Vec3{10, 0, 0}));
}

TEST_F(HotGrips, AtMostAThousandHotGrips) {
  std::vector<commands::gripcmds::GripRef> pairs;
  // Every point object offers one pair, so 1001 different pairs go in and the one past the limit
  // is dropped.
  for (int i = 0; i < 1001; ++i) pairs.emplace_back(add(doc::Point{{double(i), 0, 0}, 0}), 0);
  pairs.emplace_back(pairs.front());  // a pair already hot is ignored too
  // The machine is built directly and not started, so its lists can be read.
  auto m = GripEdit::make(t.s, pairs);
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)->hot_grips.size(), 1000u);
  // With one grip per object both lists stop at the same length.
  EXPECT_EQ((*m)->objects.size(), 1000u);
}

// [SECTION] Grip dimensions

TEST_F(HotGrips, DimensionsOfTheHotGrip) {
  doc::LwPolyline pl;
  pl.vertices = {{{0, 0}, 0, 0, 0}, {{10, 0}, 0, 0, 0}, {{10, 10}, 0, 0, 0}};
  const doc::Handle p = add(pl);
  start({{p, 2}});  // vertex 1: neighbours (0,0) and (10,10)
  // With dyndivis 2 all six dimensions are shown; the lower values below cut the list to one and
  // two.
  t.s.settings.dyndivis = 2;
  auto dims = grip_dims::grip_dims(t.s);
  ASSERT_EQ(dims.size(), 6u);
  // Vertex 1 at (10,0) is 10 away from each neighbour, and each dimension starts at that
  // neighbour.
  EXPECT_EQ(dims[0], (GripDim{{0, 0}, 10, GripDimKind::LengthDim}));
  EXPECT_EQ(dims[1], (GripDim{{10, 10}, 10, GripDimKind::LengthDim}));
  EXPECT_EQ(dims[2].dim_kind, GripDimKind::LengthChangeDim);
  // The direction from (0,0) to (10,0) is angle 0.
  EXPECT_EQ(dims[4], (GripDim{{0, 0}, 0, GripDimKind::AngleDim}));
  t.s.settings.dyndivis = 0;
  EXPECT_EQ(grip_dims::grip_dims(t.s).size(), 1u);
  t.s.settings.dyndivis = 1;
  EXPECT_EQ(grip_dims::grip_dims(t.s).size(), 2u);
  // With dynmode off nothing is offered, whatever dyndivis says.
  t.s.settings.dynmode = false;
  EXPECT_TRUE(grip_dims::grip_dims(t.s).empty());
  // Circle quadrant: radius, then length change; centre and line middle: none.
  EXPECT_EQ(grip_dims::dims_of(doc::Circle{{1, 1, 0}, 2}, 1).size(), 2u);
  EXPECT_TRUE(grip_dims::dims_of(doc::Circle{{1, 1, 0}, 2}, 0).empty());
  EXPECT_TRUE(grip_dims::dims_of(seg({0, 0}, {1, 0}), 1).empty());
  // An open polyline's first vertex before an arc has no neighbour.
  pl.vertices[0].bulge = 0.5;
  // The bulge makes the only segment at vertex 0 an arc.
  EXPECT_TRUE(grip_dims::dims_of(pl, 0).empty());
}

// resolve() gets the dimensions, pairs of an index into them with a typed value, and the cursor,
// and returns the point that meets the typed values.
TEST(GripDimsResolve, TypedValues) {
  const std::vector<GripDim> dims = {{{0, 0}, 5, GripDimKind::LengthDim},
                                     {{10, 0}, 5, GripDimKind::LengthDim},
                                     {{0, 0}, 0, GripDimKind::AngleDim}};
  const Vec2 cursor{3, 4};
  using T = std::vector<std::pair<std::size_t, double>>;
  // A length of 0 gives no circle to stay on, so the cursor comes back unchanged.
  EXPECT_EQ(grip_dims::resolve(dims, T{{0, 0.0}}, cursor), cursor);  // no locus
  // The cursor (3,4) is 5 from the origin. Typing 10 keeps its direction and doubles the distance,
  // giving (6,8).
  const Vec2 on = grip_dims::resolve(dims, T{{0, 10}}, cursor);
  EXPECT_NEAR(on.x, 6, 1e-12);
  EXPECT_NEAR(on.y, 8, 1e-12);
  // Angles are in radians: length 2 at a quarter turn from the origin is (0,2), and the cursor no
  // longer matters.
  const Vec2 exact = grip_dims::resolve(dims, T{{0, 2}, {2, geom::kPi / 2}}, cursor);
  EXPECT_NEAR(exact.x, 0, 1e-12);
  EXPECT_NEAR(exact.y, 2, 1e-12);
  // Radii 1 and 1 can't bridge centres 10 apart. The first typed length wins, with the cursor's
  // direction: (0.6,0.8).
  const Vec2 apart = grip_dims::resolve(dims, T{{0, 1}, {1, 1}}, cursor);  // circles don't meet
  EXPECT_NEAR(apart.x, 0.6, 1e-12);
  EXPECT_NEAR(apart.y, 0.8, 1e-12);
  // Circles of radius 6 about (0,0) and (10,0) cross at x = 5, y = +-sqrt(36 - 25). The crossing
  // above the axis is taken, on the cursor's side.
  const Vec2 both = grip_dims::resolve(dims, T{{0, 6}, {1, 6}}, cursor);
  EXPECT_NEAR(both.x, 5, 1e-12);
  EXPECT_NEAR(both.y, std::sqrt(11.0), 1e-12);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
