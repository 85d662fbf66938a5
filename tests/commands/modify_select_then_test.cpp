// The select-then-act machine, typed as a user would: pre-selection and
// selection by window and crossing, base points and displacement, repeated
// copies, rotation and scale by value, by points and by reference, mirror
// with and without erasing the source, locked layers, prompts, previews and
// one undo step per command.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

doc::Line seg(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

// Three horizontal unit lines at y = 0, 1, 2 from x = 1 to 2.
struct Fixture : test::DrawSession {
  Handle a, b, c;
  Fixture() {
    a = *s.add_entity(seg({1, 0}, {2, 0}));
    b = *s.add_entity(seg({1, 1}, {2, 1}));
    c = *s.add_entity(seg({1, 2}, {2, 2}));
    s.history.clear();
  }
  doc::Line line(Handle h) const {
    const doc::EntityRef e = drawing().entity(h);
    if (!e) return doc::Line{};
    return *e->kind.get_if<doc::Line>();
  }
  bool exists(Handle h) const { return drawing().entity(h) != nullptr; }
};

void expect_line(const doc::Line& l, Vec2 a, Vec2 b) {
  EXPECT_NEAR(l.a.x, a.x, 1e-9);
  EXPECT_NEAR(l.a.y, a.y, 1e-9);
  EXPECT_NEAR(l.b.x, b.x, 1e-9);
  EXPECT_NEAR(l.b.y, b.y, 1e-9);
}

TEST(ModifyMachine, ErasePreselectedAtOnceAndRemembered) {
  Fixture f;
  f.s.set_selection({f.b});
  f.type({"erase"});
  EXPECT_FALSE(f.running());
  EXPECT_FALSE(f.exists(f.b));
  EXPECT_EQ(f.s.state()->previous_selection, std::vector<Handle>{f.b});
  EXPECT_EQ(f.undo_steps(), 1u);
  // "delete" is ERASE too; a window takes only what lies wholly inside.
  f.type({"delete"});
  EXPECT_EQ(f.prompt(), "ERASE Select objects:");
  f.type({"w", "0,-1", "3,0.5"});
  EXPECT_EQ(f.last_echo(), "1 found, 1 total");
  f.type({""});
  EXPECT_FALSE(f.running());
  EXPECT_FALSE(f.exists(f.a));
  EXPECT_TRUE(f.exists(f.c));
  EXPECT_EQ(f.undo_steps(), 2u);
}

TEST(ModifyMachine, EnterWithNothingSelectedChangesNothing) {
  for (const char* cmd : {"erase", "move", "copy", "rotate", "scale", "mirror"}) {
    SCOPED_TRACE(cmd);
    Fixture f;
    const auto before = f.s.state()->drawing;
    f.type({cmd, ""});
    EXPECT_FALSE(f.running());
    EXPECT_EQ(f.s.state()->drawing, before);
    EXPECT_EQ(f.undo_steps(), 0u);
  }
}

TEST(ModifyMachine, MoveByCrossingAndBasePoint) {
  Fixture f;
  f.type({"move", "c", "1.5,-0.5", "1.6,1.5"});
  EXPECT_EQ(f.last_echo(), "2 found, 2 total");
  f.type({""});
  EXPECT_EQ(f.prompt(), "MOVE Specify base point or [Displacement] <Displacement>:");
  f.type({"2,3"});
  EXPECT_EQ(f.prompt(), "MOVE Specify second point or <use first point as displacement>:");
  f.type({"5,3"});
  EXPECT_FALSE(f.running());
  expect_line(f.line(f.a), {4, 0}, {5, 0});
  expect_line(f.line(f.b), {4, 1}, {5, 1});
  expect_line(f.line(f.c), {1, 2}, {2, 2});
  EXPECT_TRUE(f.s.selection().empty());
  EXPECT_EQ(f.undo_steps(), 1u);
  // Enter at the second point: the base point is the displacement.
  f.s.set_selection({f.c});
  f.type({"m", "2,3", ""});
  expect_line(f.line(f.c), {3, 5}, {4, 5});
  EXPECT_EQ(f.undo_steps(), 2u);
}

TEST(ModifyMachine, MoveByDisplacement) {
  Fixture f;
  f.s.set_selection({f.a});
  f.type({"move", ""});
  EXPECT_EQ(f.prompt(), "MOVE Specify displacement <0,0>:");
  f.type({""});  // (0, 0): nothing happens
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.undo_steps(), 0u);
  f.s.set_selection({f.a});
  f.type({"move", "d", "5,-1"});
  EXPECT_FALSE(f.running());
  expect_line(f.line(f.a), {6, -1}, {7, -1});
  EXPECT_EQ(f.undo_steps(), 1u);
  // COPY by displacement: one set of copies.
  f.s.set_selection({f.b});
  f.type({"copy", "d", "0,10"});
  EXPECT_EQ(f.count(), 4u);
  expect_line(f.line(f.b), {1, 1}, {2, 1});
}

TEST(ModifyMachine, CopyToSeveralPointsIsOneStep) {
  Fixture f;
  f.s.set_selection({f.a, f.b});
  f.type({"co", "0,0", "10,0"});
  EXPECT_EQ(f.prompt(), "COPY Specify second point or [Array/Exit/Undo]:");
  f.type({"20,0", "a", "u"});
  EXPECT_EQ(f.prompt(), "COPY Specify second point or [Array/Exit/Undo]:");
  f.type({"0,30", ""});
  EXPECT_FALSE(f.running());
  ASSERT_EQ(f.count(), 9u);
  // All offset from the same base point, set by set.
  const auto es = f.entities();
  expect_line(*es[3]->kind.get_if<doc::Line>(), {11, 0}, {12, 0});
  expect_line(*es[6]->kind.get_if<doc::Line>(), {21, 1}, {22, 1});
  expect_line(*es[8]->kind.get_if<doc::Line>(), {1, 31}, {2, 31});
  EXPECT_TRUE(f.exists(f.a));
  EXPECT_TRUE(f.s.selection().empty());
  EXPECT_EQ(f.undo_steps(), 1u);
  ASSERT_TRUE(f.s.undo().has_value());
  EXPECT_EQ(f.count(), 3u);
  // Exit ends as Enter does; a copy with no point given records nothing.
  f.s.set_selection({f.a});
  f.type({"copy", "0,0", "e"});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.undo_steps(), 0u);
}

TEST(ModifyMachine, RotateByValueDefaultsAndDirection) {
  Fixture f;
  f.s.set_selection({f.a});
  f.type({"rotate"});
  EXPECT_EQ(f.prompt(), "ROTATE Specify base point:");
  f.type({"0,0"});
  EXPECT_EQ(f.prompt(), "ROTATE Specify rotation angle or [Copy/Reference] <0>:");
  f.type({"abc"});
  EXPECT_EQ(f.last_echo(), "Requires an angle or point.");
  EXPECT_TRUE(f.running());
  f.type({""});  // the last rotation: 0 when the session starts
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.undo_steps(), 0u);
  // A clockwise drawing: typed 90 turns clockwise, and the default shows 90.
  (*f.s.doc_mut())->header.mut().set("ANGDIR", doc::HVal::from_int(1));
  f.s.set_selection({f.a});
  f.type({"ro", "0,0", "90"});
  expect_line(f.line(f.a), {0, -1}, {0, -2});
  f.s.set_selection({f.a});
  f.type({"rotate", "0,0"});
  EXPECT_EQ(f.prompt(), "ROTATE Specify rotation angle or [Copy/Reference] <90>:");
  f.type({""});
  expect_line(f.line(f.a), {-1, 0}, {-2, 0});
  // A point gives the angle of the direction from the base.
  f.s.set_selection({f.b});
  f.type({"rotate", "1,1", "1,5"});
  expect_line(f.line(f.b), {1, 1}, {1, 2});
}

TEST(ModifyMachine, RotateCopyAndReference) {
  Fixture f;
  f.s.set_selection({f.a});
  f.type({"rotate", "0,0", "c"});
  EXPECT_EQ(f.last_echo(), "Rotating/scaling a copy of the selected objects.");
  f.type({"90"});
  ASSERT_EQ(f.count(), 4u);
  expect_line(f.line(f.a), {1, 0}, {2, 0});
  expect_line(*f.last().kind.get_if<doc::Line>(), {0, 1}, {0, 2});
  EXPECT_EQ(f.undo_steps(), 1u);
  // Reference by two points 45° apart, then a new angle of 90: 45° in all.
  f.s.set_selection({f.a});
  f.type({"rotate", "0,0", "r"});
  EXPECT_EQ(f.prompt(), "ROTATE Specify the reference angle <0>:");
  f.type({"3,3"});
  EXPECT_EQ(f.prompt(), "ROTATE Specify second point:");
  f.type({"3,3"});
  EXPECT_EQ(f.last_echo(), "The two points must differ.");
  f.type({"4,4"});
  EXPECT_EQ(f.prompt(), "ROTATE Specify the new angle or [Points] <0>:");
  f.type({"90"});
  const double h = std::numbers::sqrt2 / 2;
  expect_line(f.line(f.a), {h, h}, {2 * h, 2 * h});
  // The reference rotation does not become the default.
  f.s.set_selection({f.b});
  f.type({"rotate", "0,0"});
  EXPECT_EQ(f.prompt(), "ROTATE Specify rotation angle or [Copy/Reference] <90>:");
  // Reference typed, new angle by two points.
  f.type({"r", "90", "p"});
  EXPECT_EQ(f.prompt(), "ROTATE Specify first point:");
  f.type({"5,5", "5,4"});  // straight down: 270° − 90° = 180°
  expect_line(f.line(f.b), {-1, -1}, {-2, -1});
}

TEST(ModifyMachine, ScaleByValueAndReference) {
  Fixture f;
  f.s.set_selection({f.a});
  f.type({"scale", "1,0"});
  EXPECT_EQ(f.prompt(), "SCALE Specify scale factor or [Copy/Reference] <1>:");
  f.type({"-2"});
  EXPECT_EQ(f.last_echo(), "Requires a positive number.");
  f.type({"3,0"});
  expect_line(f.line(f.a), {1, 0}, {3, 0});
  f.s.set_selection({f.a});
  f.type({"sc", "1,0"});
  EXPECT_EQ(f.prompt(), "SCALE Specify scale factor or [Copy/Reference] <2>:");
  f.type({"1,0"});  // the base point itself: nothing happens
  EXPECT_FALSE(f.running());
  expect_line(f.line(f.a), {1, 0}, {3, 0});
  EXPECT_EQ(f.undo_steps(), 1u);
  // Reference: Enter takes 1, a new length of 3 scales by 3.
  f.s.set_selection({f.b});
  f.type({"scale", "1,1", "r"});
  EXPECT_EQ(f.prompt(), "SCALE Specify reference length <1>:");
  f.type({""});
  EXPECT_EQ(f.prompt(), "SCALE Specify new length:");
  f.type({"3"});
  expect_line(f.line(f.b), {1, 1}, {4, 1});
  f.s.set_selection({f.b});
  f.type({"scale", "1,1"});
  EXPECT_EQ(f.prompt(), "SCALE Specify scale factor or [Copy/Reference] <3>:");
  // Reference by two points (length 2) and a typed new length of 1, on a copy.
  f.type({"c", "r", "0,0", "0,2", "1"});
  EXPECT_EQ(f.count(), 4u);
  expect_line(*f.last().kind.get_if<doc::Line>(), {1, 1}, {2.5, 1});
  expect_line(f.line(f.b), {1, 1}, {4, 1});
}

TEST(ModifyMachine, MirrorAnswers) {
  struct Case {
    const char* answer;
    bool in_place;
  };
  const Case cases[] = {{"y", true},  {"Yes", true}, {"Y", true}, {"yo", true},
                        {"n", false}, {"", false},   {"maybe", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    Fixture f;
    f.s.set_selection({f.a});
    f.type({"mirror"});
    EXPECT_EQ(f.prompt(), "MIRROR Specify first point of mirror line:");
    f.type({"0,0", "0,0"});
    EXPECT_EQ(f.last_echo(), "Mirror line points must differ.");
    EXPECT_EQ(f.prompt(), "MIRROR Specify second point of mirror line:");
    f.type({"0,1"});
    EXPECT_EQ(f.prompt(), "MIRROR Erase source objects? [Yes/No] <No>:");
    f.type({k.answer});
    EXPECT_FALSE(f.running());
    EXPECT_EQ(f.count(), k.in_place ? 3u : 4u);
    expect_line(k.in_place ? f.line(f.a) : *f.last().kind.get_if<doc::Line>(), {-1, 0}, {-2, 0});
    EXPECT_EQ(f.undo_steps(), 1u);
  }
}

TEST(ModifyMachine, LockedObjectsAreCopiedButNotChanged) {
  Fixture f;
  f.lock(f.a);
  f.s.set_selection({f.a, f.b});
  f.type({"mirror", "0,0", "0,1", "yes"});
  expect_line(f.line(f.a), {1, 0}, {2, 0});
  expect_line(f.line(f.b), {-1, 1}, {-2, 1});
  f.s.set_selection({f.a});
  f.type({"mirror", "0,0", "0,1", "no"});
  EXPECT_EQ(f.count(), 4u);
  EXPECT_EQ(f.last().common.layer, "Fixed");
  // Only locked objects: moving them changes nothing and records no step.
  const std::size_t steps = f.undo_steps();
  f.s.set_selection({f.a});
  f.type({"move", "0,0", "5,5"});
  expect_line(f.line(f.a), {1, 0}, {2, 0});
  EXPECT_EQ(f.undo_steps(), steps);
}

TEST(ModifyMachine, Previews) {
  Fixture f;
  f.s.set_selection({f.a, f.b});
  f.type({"move"});
  EXPECT_TRUE(f.s.preview({5, 5}).empty());  // before the base point
  f.type({"1,0"});
  auto p = f.s.preview({3, 2});
  ASSERT_EQ(p.size(), 3u);
  expect_line(*p[0].kind.get_if<doc::Line>(), {3, 2}, {4, 2});
  expect_line(*p[2].kind.get_if<doc::Line>(), {1, 0}, {3, 2});
  f.s.cancel();
  // Scale by reference: a line from the held point, then the scaled objects.
  f.s.set_selection({f.a});
  f.type({"scale", "1,0", "r"});
  EXPECT_TRUE(f.s.preview({5, 5}).empty());
  f.type({"0,0"});
  p = f.s.preview({0, 2});
  ASSERT_EQ(p.size(), 1u);
  expect_line(*p[0].kind.get_if<doc::Line>(), {0, 0}, {0, 2});
  f.type({"0,2"});
  p = f.s.preview({5, 0});  // factor 4 / 2
  ASSERT_EQ(p.size(), 2u);
  expect_line(*p[0].kind.get_if<doc::Line>(), {1, 0}, {3, 0});
  f.s.cancel();
  // Mirror while asking about the source: nothing.
  f.s.set_selection({f.a});
  f.type({"mirror", "0,0", "0,1"});
  EXPECT_TRUE(f.s.preview({5, 5}).empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
