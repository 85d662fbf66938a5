// STRETCH: what moves of each kind, the scripted window's refusals, locked
// objects counted but left alone, and typed sessions by crossing window,
// pick, displacement and the base point as displacement.
#include <gtest/gtest.h>

#include <string>

#include "commands/modify/modify.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Bounds2;
using geom::Vec2;

doc::Line seg(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

Bounds2 box(Vec2 a, Vec2 b) {
  Bounds2 w;
  w.extend(a);
  w.extend(b);
  return w;
}

TEST(ModifyStretch, WhatMovesOfEachKind) {
  const Bounds2 win[] = {box({5, -1}, {20, 20})};
  doc::EntityKind line = seg({0, 0}, {10, 0});
  commands::modify::stretch_entity(line, win, 1, 2);
  EXPECT_EQ(*line.get_if<doc::Line>(), (doc::Line{{0, 0, 0}, {11, 2, 0}}));
  doc::LwPolyline pl;
  pl.vertices = {{{0, 0}, 0.5, 0, 0}, {{6, 0}, 0.5, 0, 0}, {{7, 0}, 0, 0, 0}, {{0, 5}, 0, 0, 0}};
  doc::EntityKind k = pl;
  commands::modify::stretch_entity(k, win, 1, 0);
  const auto& out = *k.get_if<doc::LwPolyline>();
  EXPECT_EQ(out.vertices[0].p, (Vec2{0, 0}));
  EXPECT_EQ(out.vertices[1].p, (Vec2{7, 0}));
  EXPECT_EQ(out.vertices[1].bulge, 0.5);
  EXPECT_EQ(out.vertices[3].p, (Vec2{0, 5}));
  // Circles move whole by their centre only.
  doc::EntityKind in = doc::Circle{{6, 0, 0}, 3};
  doc::EntityKind out_c = doc::Circle{{4, 0, 0}, 3};
  commands::modify::stretch_entity(in, win, 1, 0);
  commands::modify::stretch_entity(out_c, win, 1, 0);
  EXPECT_EQ(in.get_if<doc::Circle>()->center.x, 7);
  EXPECT_EQ(out_c.get_if<doc::Circle>()->center.x, 4);
  // A dimension loses its picture block even when nothing moved.
  doc::Dimension dim;
  dim.block = "*D1";
  doc::EntityKind dk = dim;
  commands::modify::stretch_entity(dk, win, 1, 0);
  EXPECT_FALSE(dk.get_if<doc::Dimension>()->block);
}

TEST(ModifyStretch, ScriptedRefusalsAndLockedObjects) {
  test::DrawSession f;
  const Handle a = *f.s.add_entity(seg({0, 0}, {10, 0}));
  const Handle b = *f.s.add_entity(seg({0, 1}, {10, 1}));
  f.lock(b);
  struct Case {
    const char* params;
    const char* error;
  };
  const Case cases[] = {
      {R"({"delta": [1, 0]})", "invalid parameters for `stretch`: `window` [[x,y],[x,y]] is required"},
      {R"({"window": [[0, 0], "x"], "delta": [1, 0]})", "invalid parameters for `stretch`: `window` [[x,y],[x,y]] is required"},
      {R"({"window": [[0, 0]], "delta": [1, 0]})", "invalid parameters for `stretch`: window needs 2 corners"},
      {R"({"window": [[0, 0], [1, 1]]})", "invalid parameters for `stretch`: `from` ([x, y]) is required"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.params);
    const auto before = f.s.state()->drawing;
    EXPECT_EQ(f.refusal("stretch", k.params), k.error);
    EXPECT_EQ(f.s.state()->drawing, before);
    EXPECT_EQ(f.undo_steps(), 0u);
  }
  auto r = f.call("stretch", R"({"window": [[8, -1], [12, 2]], "from": [0, 0], "to": [2, 0]})");
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(*r->find("stretched"), JsonValue(std::uint64_t{1}));  // the locked line is not counted
  EXPECT_EQ(*f.drawing().entity(a)->kind.get_if<doc::Line>(), seg({0, 0}, {12, 0}));
  EXPECT_EQ(*f.drawing().entity(b)->kind.get_if<doc::Line>(), seg({0, 1}, {10, 1}));
  EXPECT_EQ(f.undo_steps(), 1u);
}

TEST(ModifyStretch, TypedCrossingWindowAndPick) {
  test::DrawSession f;
  const Handle a = *f.s.add_entity(seg({0, 0}, {10, 0}));
  const Handle c = *f.s.add_entity(doc::Circle{{30, 0, 0}, 1});
  // Right to left: crossing; then the circle picked on its edge moves whole.
  f.type({"stretch", "12,2", "8,-2", "31,0", "", "0,0", "3,4"});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(*f.drawing().entity(a)->kind.get_if<doc::Line>(), seg({0, 0}, {13, 4}));
  EXPECT_EQ(f.drawing().entity(c)->kind.get_if<doc::Circle>()->center, (geom::Vec3{33, 4, 0}));
  EXPECT_EQ(f.undo_steps(), 1u);
  // Displacement typed; Enter at the second point uses the base as the
  // displacement.
  f.type({"stretch", "c", "12,-5", "14,5", "", "d", "1,0"});
  EXPECT_EQ(f.drawing().entity(a)->kind.get_if<doc::Line>()->b.x, 14);
  f.type({"stretch", "c", "13,-5", "15,5", "", "2,0"});
  // The rubber band: the stretched copy and the line from the base point.
  const auto shown = f.s.preview({5, 0});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].kind.get_if<doc::Line>()->b.x, 17);
  EXPECT_EQ(*shown[1].kind.get_if<doc::Line>(), seg({2, 0}, {5, 0}));
  f.type({""});
  EXPECT_EQ(f.drawing().entity(a)->kind.get_if<doc::Line>()->b.x, 16);
  // Enter at "Specify displacement" ends with no change.
  f.type({"stretch", "c", "15,-5", "17,5", "", "d", ""});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.drawing().entity(a)->kind.get_if<doc::Line>()->b.x, 16);
  // Polygon selection is not offered.
  f.type({"stretch", "cp"});
  EXPECT_EQ(f.last_echo(), "Polygon and fence selection are not available yet in STRETCH; use a crossing window.");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
