// REVERSE and FLATTEN: the per-kind changes, counts that leave out locked
// and unsupported objects, one undo step or none, and the shared
// select-then-operate machine with and without a pre-selection.
#include <gtest/gtest.h>

#include <string>

#include "commands/reshape/reshape.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

// The last character tells whether a comma is due: it is '[' just before the first handle. Handles
// 1A and 1B give {"handles": ["1A", "1B"]}, and an empty list gives an empty array.
std::string list(std::initializer_list<Handle> hs) {
  std::string out = "{\"handles\": [";
  for (const Handle h : hs) out += (out.back() == '[' ? "\"" : ", \"") + h.hex() + "\"";
  return out + "]}";
}

// A bulge and a pair of widths belong to the segment that starts at their vertex, so a reversal
// has to move them to another vertex, swap the widths and negate the bulge. The values differ from
// segment to segment so that a mix-up shows.
doc::LwPolyline wide_bulged() {
  doc::LwPolyline pl;
  pl.vertices = {{{0, 0}, 0.5, 1, 2}, {{10, 0}, 0, 3, 4}, {{10, 10}, -0.25, 0, 0}, {{0, 10}, 0, 0, 0}};
  return pl;
}

TEST(ModifyReverse, KindsCountsAndUndo) {
  test::DrawSession f;
  const Handle line = *f.s.add_entity(doc::Line{{0, 0, 1}, {5, 0, 2}});
  const Handle pl = *f.s.add_entity(wide_bulged());
  const Handle p3 = *f.s.add_entity(doc::Polyline3d{{{0, 0, 0}, {1, 0, 1}, {1, 1, 2}}, true});
  const Handle sp = *f.s.add_entity(geom::Spline::from_control({{0, 0}, {1, 2}, {3, 2}, {4, 0}}, 3));
  const Handle arc = *f.s.add_entity(doc::Arc{{0, 0, 0}, 1, 0, 1});
  const Handle locked = *f.s.add_entity(doc::Line{{0, 5, 0}, {5, 5, 0}});
  f.lock(locked);
  // A copy, not a reference: the checks at the end compare against the state before any reversal.
  const auto before = f.drawing();
  // Arcs and circles are not reversed: nothing changes, no step.
  auto r = f.call("reverse", list({arc, locked}));
  ASSERT_TRUE(r.has_value());
  // A selection with nothing to reverse is still a success with a count of 0, not a refusal.
  EXPECT_EQ(*r->find("reversed"), JsonValue(0));
  EXPECT_EQ(f.undo_steps(), 0u);
  r = f.call("reverse", list({line, pl, p3, sp, arc, locked}));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  // Six handles go in; the arc and the locked line are left out of the count, and the other four
  // share one undo step.
  EXPECT_EQ(*r->find("reversed"), JsonValue(4));
  EXPECT_EQ(f.undo_steps(), 1u);
  const auto& d = f.drawing();
  // The heights travel with their ends: z = 2 now comes first.
  EXPECT_EQ(*d.entity(line)->kind.get_if<doc::Line>(), (doc::Line{{5, 0, 2}, {0, 0, 1}}));
  const auto& p3r = *d.entity(p3)->kind.get_if<doc::Polyline3d>();
  // The point order is simply turned round, so a closed polyline now starts at its former last
  // point; it does not keep its start vertex.
  EXPECT_EQ(p3r.points.front(), (geom::Vec3{1, 1, 2}));
  EXPECT_TRUE(p3r.closed);
  const auto& spr = *d.entity(sp)->kind.get_if<geom::Spline>();
  // The curve is checked by evaluating it at the start of its domain, which must now give the old
  // end, x = 4.
  EXPECT_NEAR(spr.eval(spr.domain().first).x, 4, 1e-12);
  EXPECT_EQ(d.entity(arc)->kind, before.entity(arc)->kind);
  EXPECT_EQ(d.entity(locked)->kind, before.entity(locked)->kind);
  // Twice gives back the same vertices, widths and bulges.
  ASSERT_TRUE(f.call("reverse", list({pl})).has_value());
  EXPECT_EQ(*f.drawing().entity(pl)->kind.get_if<doc::LwPolyline>(), wide_bulged());
}

// Objects are changed store by store: one in paper space turns too, and a
// handle named several times counts each time and turns once per naming.
TEST(ModifyReverse, PaperSpaceAndRepeatedHandles) {
  test::DrawSession f;
  const doc::Line forward{{0, 0, 0}, {5, 0, 0}};
  const doc::Line backward{{5, 0, 0}, {0, 0, 0}};
  const Handle model = *f.s.add_entity(forward);
  const Handle paper = *(*f.s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, forward);
  // The model line turns three times, forward to backward to forward to backward, and the paper
  // line once, so the count is 3 + 1 = 4.
  auto r = f.call("reverse", list({model, model, paper, model}));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(*r->find("reversed"), JsonValue(4));
  EXPECT_EQ(*f.drawing().entity(model)->kind.get_if<doc::Line>(), backward);
  EXPECT_EQ(*f.drawing().entity(paper)->kind.get_if<doc::Line>(), backward);
  // Two turns cancel out: the line stays backward as the call above left it, yet both count.
  r = f.call("reverse", list({paper, paper}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r->find("reversed"), JsonValue(2));
  EXPECT_EQ(*f.drawing().entity(paper)->kind.get_if<doc::Line>(), backward);
}

TEST(ModifyFlatten, PerKindAndCounts) {
  using commands::reshape::flatten_kind;
  doc::EntityKind k = doc::Polyline3d{{{0, 0, 3}, {4, 0, 5}, {4, 4, 7}}, true};
  flatten_kind(k);
  // Flattening replaces the kind held in k, so the pointer is fetched after the call. It must not
  // be used once k is assigned again below.
  const auto* pl = k.get_if<doc::LwPolyline>();
  ASSERT_NE(pl, nullptr);
  EXPECT_TRUE(pl->closed);
  ASSERT_EQ(pl->vertices.size(), 3u);
  EXPECT_EQ(pl->vertices[2], (geom::PolyVertex{{4, 4}, 0, 0, 0}));
  k = doc::Ray{{{1, 2, 3}, {0, 0, 1}}};
  flatten_kind(k);
  // A ray pointing straight up has no direction left in plan. The result is a zero vector, not the
  // NaN that dividing by a zero length would give.
  EXPECT_EQ(k.get_if<doc::Ray>()->dir, (geom::Vec3{0, 0, 0}));
  k = doc::XLine{{{1, 2, 3}, {3, 4, 12}}};
  flatten_kind(k);
  // Dropping z from (3, 4, 12) leaves (3, 4, 0) of length 5, and scaling back to a unit vector
  // gives (0.6, 0.8, 0).
  EXPECT_EQ(*k.get_if<doc::XLine>(), (doc::XLine{{{1, 2, 0}, {0.6, 0.8, 0}}}));
  doc::Dimension dim;
  dim.defpt = {1, 1, 4};
  dim.block = "*D1";
  k = dim;
  flatten_kind(k);
  EXPECT_EQ(k.get_if<doc::Dimension>()->defpt.z, 0);
  // The block holds the dimension's drawn picture, made with the old heights, so flattening must
  // drop the reference to it.
  EXPECT_FALSE(k.get_if<doc::Dimension>()->block.has_value());

  test::DrawSession f;
  const Handle flat = *f.s.add_entity(doc::Line{{0, 0, 0}, {1, 0, 0}});
  const Handle p3 = *f.s.add_entity(doc::Polyline3d{{{0, 0, 3}, {4, 0, 5}}, false});
  const Handle locked = *f.s.add_entity(doc::Line{{0, 0, 2}, {1, 0, 2}});
  f.lock(locked);
  // An object already flat counts but changes nothing: no step.
  auto r = f.call("flatten", list({flat}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r->find("flattened"), JsonValue(1));
  EXPECT_EQ(f.undo_steps(), 0u);
  r = f.call("flatten", list({flat, p3, locked}));
  ASSERT_TRUE(r.has_value());
  // The flat line counts again and the locked one does not; the undo step comes from the 3D
  // polyline, which does change.
  EXPECT_EQ(*r->find("flattened"), JsonValue(2));
  EXPECT_EQ(f.undo_steps(), 1u);
  // The 3D polyline keeps its handle as a lightweight polyline.
  EXPECT_NE(f.drawing().entity(p3)->kind.get_if<doc::LwPolyline>(), nullptr);
  EXPECT_EQ(f.drawing().entity(locked)->kind.get_if<doc::Line>()->a.z, 2);
}

TEST(ModifyReverse, TypedSelectThenOperate) {
  test::DrawSession f;
  const Handle line = *f.s.add_entity(doc::Line{{0, 0, 0}, {10, 0, 0}});
  const Handle p3 = *f.s.add_entity(doc::Polyline3d{{{0, 5, 1}, {10, 5, 1}}, false});
  f.type({"reverse"});
  EXPECT_NE(f.prompt().find("Select objects"), std::string::npos);
  // The point (5, 0) lies on the line and 5 units from the polyline, so one object is picked; the
  // empty entry is Enter, which ends the selection and runs the command.
  f.type({"5,0", ""});
  EXPECT_EQ(f.last_echo(), "1 object(s) direction has been reversed.");
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.drawing().entity(line)->kind.get_if<doc::Line>()->a.x, 10);
  EXPECT_EQ(f.undo_steps(), 1u);
  // Pre-selected under PICKFIRST: no prompt at all.
  f.s.set_selection({line, p3});
  f.type({"flatten"});
  EXPECT_FALSE(f.running());
  // The line has no height to lose but still counts; the polyline at z = 1 is what makes this an
  // undo step.
  EXPECT_EQ(f.last_echo(), "2 object(s) flattened.");
  EXPECT_TRUE(f.s.selection().empty());
  // Enter with nothing selected cancels.
  f.type({"reverse", ""});
  EXPECT_FALSE(f.running());
  // One step from reverse and one from flatten; the cancelled command adds none.
  EXPECT_EQ(f.undo_steps(), 2u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
