// BREAK and BREAKATPOINT: the pieces of lines, arcs, circles and open
// polylines, each refusal's message with nothing changed, locked objects,
// pieces kept in the source's own space, and the typed machine.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "commands/modify/modify.hpp"
#include "doc/shapes.hpp"
#include "modify_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;
using test::handles_of;

constexpr double kPi = std::numbers::pi;

struct Fixture : test::PieceSession {
  Handle line, circle, arc, open, closed, ellipse;
  Fixture() {
    line = *s.add_entity(doc::Line{{0, 0, 0}, {10, 0, 0}});
    circle = *s.add_entity(doc::Circle{{0, 20, 0}, 5});
    arc = *s.add_entity(doc::Arc{{0, 40, 0}, 5, 0, kPi / 2});
    doc::LwPolyline pl;
    pl.const_width = 2;
    pl.vertices = {{{0, 60}, 0, 0, 0}, {{10, 60}, 0, 0, 0}, {{10, 70}, 0, 0, 0}};
    open = *s.add_entity(pl);
    pl.closed = true;
    closed = *s.add_entity(pl);
    ellipse = *s.add_entity(doc::Ellipse{});
  }
};

TEST(ModifyBreak, RefusalsChangeNothing) {
  struct Case {
    const char* id;
    const char* handle;  // "line", "circle", ... or a literal
    const char* rest;
    const char* error;
  };
  const Case cases[] = {
      {"break", "FFFF", R"(, "p1": [1, 0])", "no such object"},
      {"break", "", R"("p1": [1, 0])", "invalid parameters for `break`: `handle` is required"},
      {"breakatpoint", "", R"("at": [1, 0])", "invalid parameters for `breakatpoint`: `handle` is required"},
      {"break", "line", "", "invalid parameters for `break`: `p1` ([x, y]) is required"},
      {"breakatpoint", "line", "", "invalid parameters for `breakatpoint`: `at` ([x, y]) is required"},
      {"break", "closed", R"(, "p1": [5, 60], "p2": [10, 65])", "Cannot break that object."},
      {"break", "ellipse", R"(, "p1": [1, 0], "p2": [0, 0.5])", "Cannot break that object."},
      {"breakatpoint", "circle", R"(, "at": [5, 20])", "Arc cannot be full 360 degrees."},
      // Two points on one ray from the centre leave no gap either.
      {"break", "circle", R"(, "p1": [5, 20], "p2": [9, 20])", "Arc cannot be full 360 degrees."},
      {"break", "locked", R"(, "p1": [2, 0], "p2": [3, 0])", "The object is on a locked layer."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.id) + " " + k.handle + k.rest);
    Fixture f;
    const std::string name = k.handle;
    if (name == "locked") f.lock(f.line);
    std::string params;
    if (name.empty()) {
      params = std::string("{") + k.rest + "}";
    } else {
      const Handle h = name == "line" || name == "locked" ? f.line
                       : name == "circle"                  ? f.circle
                       : name == "closed"                  ? f.closed
                       : name == "ellipse"                 ? f.ellipse
                                                           : *Handle::parse_hex(name);
      params = f.with(h, k.rest);
    }
    const auto before = f.s.state()->drawing;
    const auto steps = f.undo_steps();
    EXPECT_EQ(f.refusal(k.id, params), k.error);
    EXPECT_EQ(f.s.state()->drawing, before);
    EXPECT_EQ(f.undo_steps(), steps);
  }
}

TEST(ModifyBreak, LinesArcsCirclesPolylines) {
  Fixture f;
  // Either order of the points; the pieces keep the source's properties.
  auto made = handles_of(f.call("break", f.with(f.line, R"(, "p1": [7, -1], "p2": [3, 1])")));
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(f.as<doc::Line>(made[0]), (doc::Line{{0, 0, 0}, {3, 0, 0}}));
  EXPECT_EQ(f.as<doc::Line>(made[1]), (doc::Line{{7, 0, 0}, {10, 0, 0}}));
  EXPECT_FALSE(f.drawing().entity(f.line));
  // At both ends: the line is gone and nothing replaces it.
  made = handles_of(f.call("break", f.with(made[0], R"(, "p1": [0, 0], "p2": [3, 0])")));
  EXPECT_TRUE(made.empty());
  // A circle picked at 0 and broken at 90 degrees keeps 90..360.
  made = handles_of(f.call("break", f.with(f.circle, R"(, "p1": [5, 20], "p2": [0, 25])")));
  ASSERT_EQ(made.size(), 1u);
  const auto& kept = f.as<doc::Arc>(made[0]);
  EXPECT_NEAR(kept.start, kPi / 2, 1e-12);
  EXPECT_NEAR(kept.end, 0, 1e-12);
  // An arc 0..90 broken at 30 and at a point outside it keeps 0..30.
  made = handles_of(f.call("break", f.with(f.arc, R"(, "p1": [4.330127018922193, 42.5], "p2": [-5, 38])")));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NEAR(f.as<doc::Arc>(made[0]).start, 0, 1e-12);
  EXPECT_NEAR(f.as<doc::Arc>(made[0]).end, kPi / 6, 1e-9);
  // A wide polyline broken at a point: two polylines of width 0.
  made = handles_of(f.call("breakatpoint", f.with(f.open, R"(, "at": [10, 60])")));
  ASSERT_EQ(made.size(), 2u);
  const auto& first = f.as<doc::LwPolyline>(made[0]);
  const auto& second = f.as<doc::LwPolyline>(made[1]);
  EXPECT_EQ(first.const_width, 0);
  ASSERT_EQ(first.vertices.size(), 2u);
  EXPECT_EQ(first.vertices.back().p, (Vec2{10, 60}));
  ASSERT_EQ(second.vertices.size(), 2u);
  EXPECT_EQ(second.vertices.front().p, (Vec2{10, 60}));
  EXPECT_EQ(second.vertices.back().p, (Vec2{10, 70}));
  EXPECT_EQ(f.undo_steps(), 5u);
}

TEST(ModifyBreak, PiecesStayInTheLayoutOfTheSource) {
  Fixture f;
  const Handle paper = *(*f.s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::Line{{0, 0, 0}, {4, 0, 0}});
  const auto steps = f.undo_steps();
  const auto made = handles_of(f.call("breakatpoint", f.with(paper, R"(, "at": [2, 0])")));
  ASSERT_EQ(made.size(), 2u);
  for (const Handle h : made) EXPECT_EQ(*f.drawing().space_of(h), doc::Space::paper("Layout1"));
  EXPECT_EQ(f.undo_steps(), steps + 1);
}

TEST(ModifyBreak, TypedWithFirstPointRepick) {
  Fixture f;
  f.type({"break", "5,0"});
  EXPECT_NE(f.prompt().find("Specify second break point"), std::string::npos) << f.prompt();
  f.type({"F"});
  EXPECT_NE(f.prompt().find("Specify first break point"), std::string::npos) << f.prompt();
  f.type({"2,0", "4,0"});
  EXPECT_FALSE(f.running());
  EXPECT_FALSE(f.drawing().entity(f.line));
  const auto es = f.entities();
  const auto& a = *es[es.size() - 2]->kind.get_if<doc::Line>();
  const auto& b = *es.back()->kind.get_if<doc::Line>();
  EXPECT_EQ(a, (doc::Line{{0, 0, 0}, {2, 0, 0}}));
  EXPECT_EQ(b, (doc::Line{{4, 0, 0}, {10, 0, 0}}));
  // Enter at the second point leaves the object whole.
  f.type({"break", "2,20", ""});
  EXPECT_FALSE(f.running());
  EXPECT_TRUE(f.drawing().entity(f.circle));
  // A refusal is echoed and the machine waits.
  f.type({"break", "5,20", "5,20"});
  EXPECT_EQ(f.last_echo(), "Arc cannot be full 360 degrees.");
  EXPECT_TRUE(f.running());
  EXPECT_TRUE(f.drawing().entity(f.circle));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
