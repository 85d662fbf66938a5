// JOIN: lines, arcs and open polylines chained into one polyline; splines,
// ellipse arcs and what meets them into one spline; arcs of one ellipse
// merged; each refusal's message with nothing changed; locked sources; the
// typed report.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "commands/modify/modify.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

constexpr double kPi = std::numbers::pi;

std::string hs(std::initializer_list<Handle> list) {
  std::string out = "{\"handles\": [";
  bool first = true;
  for (const Handle h : list) {
    out += (first ? "\"" : ", \"") + h.hex() + "\"";
    first = false;
  }
  return out + "]}";
}

doc::Line seg(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

TEST(ModifyJoin, RefusalsChangeNothing) {
  test::DrawSession f;
  const Handle a = *f.s.add_entity(seg({0, 0}, {1, 0}));
  const Handle b = *f.s.add_entity(seg({5, 5}, {6, 5}));
  const Handle c = *f.s.add_entity(doc::Circle{{0, 0, 0}, 1});
  const Handle sp = *f.s.add_entity(geom::Spline::from_line(1, {20, 0}, {21, 0}));
  doc::Ellipse full;
  const Handle el = *f.s.add_entity(full);
  // A polyline that a line meets at an inner vertex.
  doc::LwPolyline pl;
  pl.vertices = {{{0, 10}, 0, 0, 0}, {{1, 10}, 0, 0, 0}, {{2, 10}, 0, 0, 0}};
  const Handle poly = *f.s.add_entity(pl);
  const Handle branch = *f.s.add_entity(seg({1, 10}, {1, 11}));
  struct Case {
    std::string params;
    const char* error;
  };
  const Case cases[] = {
      {hs({a}), "Select at least two objects to join."},
      {hs({a, c}), "Select at least two objects to join."},
      {hs({a, b}), "Objects are not connected."},
      {hs({branch, poly}), "Only part of a polyline connects; join it whole or explode it first."},
      {hs({sp}), "Objects are not connected end to end."},
      {hs({el}), "Select at least two objects to join."},
      {hs({sp, b}), "Objects are not connected end to end."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.params);
    const auto before = f.s.state()->drawing;
    const auto steps = f.undo_steps();
    EXPECT_EQ(f.refusal("join", k.params), k.error);
    EXPECT_EQ(f.s.state()->drawing, before);
    EXPECT_EQ(f.undo_steps(), steps);
  }
}

TEST(ModifyJoin, LinesAndArcsBecomeOnePolyline) {
  test::DrawSession f;
  doc::Common red;
  red.color = color::Color::from_index(1);
  const Handle c = *(*f.s.doc_mut())->add(doc::Space::model(), red, doc::Circle{{50, 50, 0}, 1});
  const Handle a = *f.s.add_entity(seg({0, 0}, {10, 0}));
  // An arc whose end meets the line's end: appended reversed.
  const Handle arc = *f.s.add_entity(doc::Arc{{15, 0, 0}, 5, 0, kPi});
  const Handle far = *f.s.add_entity(seg({100, 100}, {101, 100}));
  const auto steps = f.undo_steps();
  const Handle h = f.handle_of(f.call("join", hs({c, a, arc, far, a})));
  const doc::Entity& e = *f.drawing().entity(h);
  EXPECT_EQ(e.common.color, color::Color::from_index(1));  // the first object's properties
  const auto& pl = *e.kind.get_if<doc::LwPolyline>();
  ASSERT_EQ(pl.vertices.size(), 3u);
  EXPECT_FALSE(pl.closed);
  EXPECT_EQ(pl.vertices[0].p, (Vec2{0, 0}));
  EXPECT_EQ(pl.vertices[0].bulge, 0);
  EXPECT_NEAR(pl.vertices[1].bulge, -1, 1e-12);  // travelled clockwise
  EXPECT_NEAR(pl.vertices[2].p.x, 20, 1e-12);
  EXPECT_FALSE(f.drawing().entity(a));
  EXPECT_FALSE(f.drawing().entity(arc));
  EXPECT_TRUE(f.drawing().entity(c));
  EXPECT_TRUE(f.drawing().entity(far));
  EXPECT_EQ(f.undo_steps(), steps + 1);
}

TEST(ModifyJoin, RectangleClosesAndLockedSourcesStay) {
  test::DrawSession f;
  const Handle s1 = *f.s.add_entity(seg({0, 0}, {4, 0}));
  const Handle s2 = *f.s.add_entity(seg({4, 3}, {4, 0}));
  const Handle s3 = *f.s.add_entity(seg({4, 3}, {0, 3}));
  const Handle s4 = *f.s.add_entity(seg({0, 3}, {0, 0}));
  const Handle locked = *f.s.add_entity(seg({0, 0}, {-1, 0}));
  f.lock(locked);
  const Handle h = f.handle_of(f.call("join", hs({s1, s2, s3, s4, locked})));
  const auto& pl = *f.drawing().entity(h)->kind.get_if<doc::LwPolyline>();
  EXPECT_TRUE(pl.closed);
  ASSERT_EQ(pl.vertices.size(), 4u);
  EXPECT_TRUE(f.drawing().entity(locked));  // never erased, never joined
  EXPECT_EQ(f.count(), 2u);
  // One open polyline whose ends meet is enough.
  doc::LwPolyline u;
  u.vertices = {{{0, 10}, 0, 0, 0}, {{1, 10}, 0, 0, 0}, {{1, 11}, 0, 0, 0}, {{0, 10}, 0, 0, 0}};
  const Handle one = *f.s.add_entity(u);
  const Handle closed = f.handle_of(f.call("join", hs({one})));
  EXPECT_NE(closed, one);
  EXPECT_TRUE(f.drawing().entity(closed)->kind.get_if<doc::LwPolyline>()->closed);
}

TEST(ModifyJoin, SplinesAndEllipseArcsBecomeOneSpline) {
  test::DrawSession f;
  // An elliptical arc from (2, 0) round to (0, 1), a line on from there and
  // a spline before its start.
  doc::Ellipse quarter;
  quarter.major = {2, 0, 0};
  quarter.ratio = 0.5;
  quarter.start = 0;
  quarter.end = kPi / 2;
  const Handle el = *f.s.add_entity(quarter);
  const Handle ln = *f.s.add_entity(seg({0, 1}, {-3, 1}));
  const Handle sp = *f.s.add_entity(geom::Spline::from_line(3, {5, -2}, {2, 0}));
  const Handle h = f.handle_of(f.call("join", hs({el, ln, sp})));
  EXPECT_EQ(h, el);  // the object of the first piece keeps its handle
  const auto* joined = f.drawing().entity(h)->kind.get_if<geom::Spline>();
  ASSERT_NE(joined, nullptr);
  EXPECT_FALSE(joined->closed);
  const auto [t0, t1] = joined->domain();
  EXPECT_NEAR(joined->eval(t0).dist({5, -2}), 0, 1e-6);
  EXPECT_NEAR(joined->eval(t1).dist({-3, 1}), 0, 1e-6);
  EXPECT_FALSE(f.drawing().entity(ln));
  EXPECT_FALSE(f.drawing().entity(sp));
  EXPECT_EQ(f.count(), 1u);
}

TEST(ModifyJoin, ArcsOfOneEllipseMerge) {
  test::DrawSession f;
  doc::Ellipse a;
  a.major = {2, 0, 0};
  a.ratio = 0.5;
  a.start = 0;
  a.end = 1;
  doc::Ellipse b = a;  // the same ellipse stored with the opposite axis
  b.major = {-2, 0, 0};
  b.start = 2 - kPi;
  b.end = 3 - kPi;
  const Handle ha = *f.s.add_entity(a);
  const Handle hb = *f.s.add_entity(b);
  const Handle h = f.handle_of(f.call("join", hs({ha, hb})));
  EXPECT_EQ(h, ha);
  const auto& m = *f.drawing().entity(h)->kind.get_if<doc::Ellipse>();
  // The smaller gap (1..2) is bridged: 0..3.
  EXPECT_NEAR(m.start, 0, 1e-9);
  EXPECT_NEAR(m.end, 3, 1e-9);
  EXPECT_FALSE(f.drawing().entity(hb));
  // A locked object among curves refuses the curve join.
  const Handle c = *f.s.add_entity(a);
  const Handle d = *f.s.add_entity(seg({2, 0}, {3, 0}));
  f.lock(d);
  EXPECT_EQ(f.refusal("join", hs({c, d})), "An object is on a locked layer.");
}

TEST(ModifyJoin, TypedReportsCountAndKind) {
  test::DrawSession f;
  const Handle a = *f.s.add_entity(seg({0, 0}, {1, 0}));
  const Handle b = *f.s.add_entity(seg({1, 0}, {1, 1}));
  const Handle lone = *f.s.add_entity(seg({7, 7}, {8, 8}));
  f.s.set_selection({a, b});
  f.type({"join"});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.last_echo(), "2 objects joined into 1 polyline");
  // A refusal is echoed by the machine, which ends.
  f.s.set_selection({lone});
  f.type({"join"});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.last_echo(), "Select at least two objects to join.");
  // A spline and an elliptical arc that meet it.
  const Handle sp = *f.s.add_entity(geom::Spline::from_line(3, {20, 0}, {22, 0}));
  doc::Ellipse arc;
  arc.center = {20, 0, 0};
  arc.major = {2, 0, 0};
  arc.ratio = 0.5;
  arc.end = kPi;
  const Handle el = *f.s.add_entity(arc);
  f.s.set_selection({sp, el});
  f.type({"join"});
  EXPECT_EQ(f.last_echo(), "2 objects joined into 1 spline");
  EXPECT_FALSE(f.drawing().entity(el));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
