// TRIM and EXTEND: pieces of lines, arcs, circles and polylines against a
// table of edges, quick-mode erasure decided by the geometry's verdict,
// refusals that change nothing, locked objects and pieces kept in the
// source's own space.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "commands/modify/trim.hpp"
#include "doc/entity_json.hpp"
#include "doc/shapes.hpp"
#include "ezdxf_support.hpp"
#include "geom/spline.hpp"
#include "geom/spline.hpp"
#include "io/io.hpp"
#include "modify_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;
using test::handles_of;

constexpr double kPi = std::numbers::pi;

struct Fixture : test::PieceSession {
  Handle add(doc::EntityKind k) { return *s.add_entity(std::move(k)); }
};

doc::Line ln(double x0, double y0, double x1, double y1) { return doc::Line{{x0, y0, 0}, {x1, y1, 0}}; }

TEST(TrimGeometry, LinesArcsCirclesAgainstEdges) {
  Fixture f;
  // Two vertical cutters at x = 3 and x = 7, from y = -20 to 20.
  f.add(ln(3, -20, 3, 20));
  f.add(ln(7, -20, 7, 20));
  // A line picked between the crossings leaves two lines; outside them, one.
  const Handle mid = f.add(ln(0, 0, 10, 0));
  auto made = handles_of(f.call("trim", Fixture::with(mid, R"(, "pick": [5, 0])")));
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(f.as<doc::Line>(made[0]), ln(0, 0, 3, 0));
  EXPECT_EQ(f.as<doc::Line>(made[1]), ln(7, 0, 10, 0));
  EXPECT_FALSE(f.drawing().entity(mid));
  const Handle out = f.add(doc::Line{{0, 1, 5}, {10, 1, 5}});
  made = handles_of(f.call("trim", Fixture::with(out, R"(, "pick": [1, 1])")));
  ASSERT_EQ(made.size(), 1u);
  // The elevation does not survive: pieces lie at z = 0.
  EXPECT_EQ(f.as<doc::Line>(made[0]), ln(3, 1, 10, 1));

  // A circle of radius 5 about (5, 0) crossed at x = 3 and x = 7 (four
  // points): picked at its right, the arc between the right crossings goes.
  const Handle circle = f.add(doc::Circle{{5, 10, 0}, 5});
  made = handles_of(f.call("trim", Fixture::with(circle, R"(, "pick": [10, 10])")));
  ASSERT_EQ(made.size(), 1u);
  const auto& kept = f.as<doc::Arc>(made[0]);
  const double a = std::acos(2.0 / 5.0);  // crossing angle at x = 7
  EXPECT_NEAR(kept.start, a, 1e-9);
  EXPECT_NEAR(kept.end, 2 * kPi - a, 1e-9);

  // An arc 0..180 about (5, -10), radius 5, picked outside its sweep: the
  // pick counts as at its end, so the piece from the last crossing goes.
  const Handle arc = f.add(doc::Arc{{5, -10, 0}, 5, 0, kPi});
  made = handles_of(f.call("trim", Fixture::with(arc, R"(, "pick": [9, -11])")));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NEAR(f.as<doc::Arc>(made[0]).start, 0, 1e-12);
  EXPECT_NEAR(f.as<doc::Arc>(made[0]).end, kPi - a, 1e-9);
}

// Slanted lines and an arc off the origin against a slanted edge and a
// circle: each cut end lies on its edge, the pieces stay on the source and
// keep its far ends, and the picked part is gone.
TEST(TrimGeometry, SlantedAndRoundAgainstSlantedAndRoundEdges) {
  Fixture f;
  const doc::Line slant = ln(-2, 10, 10, -2);  // x + y = 8
  const Vec2 hub{12, 4.5};                     // the round edge, radius 2
  f.add(slant);
  f.add(doc::Circle{{hub.x, hub.y, 0}, 2});
  const auto on_slant = [](Vec2 p) { return std::fabs(p.x + p.y - 8) / std::sqrt(2.0); };
  const auto on_hub = [&](Vec2 p) { return std::fabs(p.dist(hub) - 2); };

  // From the origin towards (16, 6), picked between the slanted edge and
  // the circle: the part between them goes.
  const Handle line = f.add(ln(0, 0, 16, 6));
  auto made = handles_of(f.call("trim", Fixture::with(line, R"(, "pick": [8, 3])")));
  ASSERT_EQ(made.size(), 2u);
  const auto& first = f.as<doc::Line>(made[0]);
  const auto& second = f.as<doc::Line>(made[1]);
  EXPECT_EQ(first.a.xy(), (Vec2{0, 0})) << "the kept start";
  EXPECT_EQ(second.b.xy(), (Vec2{16, 6})) << "the kept end";
  EXPECT_NEAR(on_slant(first.b.xy()), 0, 1e-9) << "the first piece ends on the slanted edge";
  EXPECT_NEAR(on_hub(second.a.xy()), 0, 1e-9) << "the second piece starts on the circle";
  EXPECT_LT(second.a.xy().dist({0, 0}), 12) << "at the circle's near crossing";
  for (const doc::Line* piece : {&first, &second}) {
    for (const Vec2 q : {piece->a.xy(), piece->b.xy()}) {
      EXPECT_NEAR(Vec2(16, 6).cross(q), 0, 1e-9) << "a piece leaves the source's line";
    }
  }
  const double t1 = first.b.x / 16, t2 = second.a.x / 16, pick = 0.5;
  EXPECT_LT(t1, pick) << "the picked part is gone";
  EXPECT_GT(t2, pick) << "the picked part is gone";

  // An upper half circle about (20, 0), radius 4, crossed once by the line
  // y = x - 18 and picked near its start: the part up to the crossing goes.
  f.add(ln(17, -1, 23, 5));
  const Handle arc = f.add(doc::Arc{{20, 0, 0}, 4, 0, kPi});
  made = handles_of(f.call("trim", Fixture::with(arc, R"(, "pick": [23.9, 0.5])")));
  ASSERT_EQ(made.size(), 1u);
  const auto& kept = f.as<doc::Arc>(made[0]);
  EXPECT_EQ(kept.center, (geom::Vec3{20, 0, 0}));
  EXPECT_NEAR(kept.radius, 4, 1e-12);
  EXPECT_NEAR(kept.end, kPi, 1e-12) << "the kept end";
  const Vec2 cut = Vec2{20, 0} + Vec2::polar(kept.start) * 4;
  EXPECT_NEAR(cut.y - (cut.x - 18), 0, 1e-9) << "the arc's cut end lies on the slanted edge";
  EXPECT_GT(kept.start, 0.1) << "the picked part is gone";
}

TEST(TrimGeometry, PolylinesOpenAndClosed) {
  Fixture f;
  f.add(ln(5, -100, 5, 100));
  doc::LwPolyline pl;
  pl.const_width = 2;
  pl.elevation = 3;
  pl.vertices = {{{0, 0}, 0, 0, 0}, {{10, 0}, 0, 0, 0}, {{10, 4}, 0, 0, 0}, {{0, 4}, 0, 0, 0}};
  const Handle open = f.add(pl);
  auto made = handles_of(f.call("trim", Fixture::with(open, R"(, "pick": [1, 0])")));
  ASSERT_EQ(made.size(), 1u);
  const auto& piece = f.as<doc::LwPolyline>(made[0]);
  EXPECT_EQ(piece.const_width, 0);
  EXPECT_EQ(piece.elevation, 0);
  ASSERT_EQ(piece.vertices.size(), 4u);
  EXPECT_EQ(piece.vertices.front().p, (Vec2{5, 0}));
  EXPECT_EQ(piece.vertices.back().p, (Vec2{0, 4}));

  // A closed rectangle crossed through two sides keeps one open piece that
  // starts at the crossing following the pick; picked after the last
  // crossing, that is the first one, and the piece ends at the last (never
  // running round past itself).
  pl.closed = true;
  pl.vertices = {{{0, 10}, 0, 0, 0}, {{10, 10}, 0, 0, 0}, {{10, 14}, 0, 0, 0}, {{0, 14}, 0, 0, 0}};
  const Handle closed = f.add(pl);
  made = handles_of(f.call("trim", Fixture::with(closed, R"(, "pick": [0, 12])")));
  ASSERT_EQ(made.size(), 1u);
  const auto& loop = f.as<doc::LwPolyline>(made[0]);
  EXPECT_FALSE(loop.closed);
  ASSERT_EQ(loop.vertices.size(), 4u);
  EXPECT_EQ(loop.vertices.front().p, (Vec2{5, 10}));
  EXPECT_EQ(loop.vertices[1].p, (Vec2{10, 10}));
  EXPECT_EQ(loop.vertices.back().p, (Vec2{5, 14}));
  // Picked between the crossings, the piece runs on across the seam.
  (*f.s.doc_mut())->remove_entity(made[0]);
  const Handle again = f.add(pl);
  made = handles_of(f.call("trim", Fixture::with(again, R"(, "pick": [10, 12])")));
  ASSERT_EQ(made.size(), 1u);
  const auto& round = f.as<doc::LwPolyline>(made[0]);
  ASSERT_EQ(round.vertices.size(), 4u);
  EXPECT_EQ(round.vertices.front().p, (Vec2{5, 14}));
  EXPECT_EQ(round.vertices[1].p, (Vec2{0, 14}));
  EXPECT_EQ(round.vertices[2].p, (Vec2{0, 10}));
  EXPECT_EQ(round.vertices.back().p, (Vec2{5, 10}));

  // An arc span cut by the edge keeps its curve on the kept part.
  doc::LwPolyline bow;
  bow.vertices = {{{0, 30}, 1, 0, 0}, {{10, 30}, 0, 0, 0}};  // half circle below, centre (5, 30)
  const Handle curved = f.add(bow);
  made = handles_of(f.call("trim", Fixture::with(curved, R"(, "pick": [9, 28])")));
  ASSERT_EQ(made.size(), 1u);
  const auto& half = f.as<doc::LwPolyline>(made[0]);
  ASSERT_EQ(half.vertices.size(), 2u);
  EXPECT_NEAR(half.vertices[0].bulge, std::tan(kPi / 8), 1e-9);
  EXPECT_NEAR(half.vertices[1].p.x, 5, 1e-9);
  EXPECT_NEAR(half.vertices[1].p.y, 25, 1e-9);
}

TEST(TrimGeometry, ExtendToTheNearestEdgeAhead) {
  Fixture f;
  f.add(ln(10, -100, 10, 100));
  f.add(ln(20, -100, 20, 100));
  // The edge already touching the moving end does not count.
  const Handle line = f.add(ln(0, 0, 10, 0));
  EXPECT_TRUE(f.call("extend", Fixture::with(line, R"(, "pick": [9, 0])"))->is_null());
  EXPECT_EQ(f.as<doc::Line>(line), ln(0, 0, 20, 0));
  // An arc never shortens: it grows to x = 10 from its end at 90 degrees.
  const Handle arc = f.add(doc::Arc{{5, 30, 0}, 6, 0, kPi / 2});
  EXPECT_TRUE(f.call("extend", Fixture::with(arc, R"(, "pick": [11, 30.5])")));
  EXPECT_NEAR(f.as<doc::Arc>(arc).start, 2 * kPi - std::acos(5.0 / 6.0), 1e-9);
  EXPECT_NEAR(f.as<doc::Arc>(arc).end, kPi / 2, 1e-12);
  // A polyline ending in an arc span moves along the chord, keeping the bulge.
  doc::LwPolyline pl;
  pl.vertices = {{{0, 50}, 0, 0, 0}, {{4, 50}, 0.5, 0, 0}, {{8, 50}, 0, 0, 0}};
  const Handle poly = f.add(pl);
  EXPECT_TRUE(f.call("extend", Fixture::with(poly, R"(, "pick": [8, 50])")));
  const auto& grown = f.as<doc::LwPolyline>(poly);
  EXPECT_EQ(grown.vertices.back().p, (Vec2{10, 50}));
  EXPECT_EQ(grown.vertices[1].bulge, 0.5);
}

TEST(TrimGeometry, ImpliedEdgeExtensionAndEdgeLists) {
  Fixture f;
  const Handle shortie = f.add(ln(5, 2, 5, 4));  // does not reach y = 0
  const Handle target = f.add(ln(0, 0, 10, 0));
  EXPECT_EQ(f.refusal("trim", Fixture::with(target, R"(, "pick": [8, 0])")),
            "Object does not intersect a cutting edge.");
  EXPECT_EQ(f.refusal("trim", Fixture::with(target, R"(, "pick": [8, 0], "edgeMode": " No_Extend ")")),
            "Object does not intersect a cutting edge.");
  const auto made = handles_of(f.call("trim", Fixture::with(target, R"(, "pick": [8, 0], "edgeMode": "Extend")")));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(f.as<doc::Line>(made[0]), ln(0, 0, 5, 0));
  // An empty edge list means no edges at all, even a crossing one.
  const Handle cutter = f.add(ln(2, -5, 2, 5));
  EXPECT_EQ(f.refusal("trim", Fixture::with(made[0], R"(, "pick": [1, 0], "edges": [])")),
            "Object does not intersect a cutting edge.");
  // Only the listed edge cuts; other entries are skipped.
  const std::string edges = R"(, "pick": [1, 0], "edges": [")" + cutter.hex() + R"(", 7, "zz", ")" +
                            shortie.hex() + R"(x"])";
  const auto left = handles_of(f.call("trim", Fixture::with(made[0], edges)));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(f.as<doc::Line>(left[0]), ln(2, 0, 5, 0));
}

TEST(TrimGeometry, Ellipses) {
  Fixture f;
  f.add(ln(5, -100, 5, 100));
  // A full ellipse crossed twice keeps the part away from the pick.
  const Handle full = f.add(doc::Ellipse{{5, 0, 0}, {4, 0, 0}, 0.5, 0, 2 * kPi});
  auto made = handles_of(f.call("trim", Fixture::with(full, R"(, "pick": [9, 0])")));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NEAR(f.as<doc::Ellipse>(made[0]).start, kPi / 2, 1e-9);
  EXPECT_NEAR(f.as<doc::Ellipse>(made[0]).end, 3 * kPi / 2, 1e-9);
  // An elliptical arc keeps the piece beyond the crossing.
  const Handle upper = f.add(doc::Ellipse{{5, 10, 0}, {4, 0, 0}, 0.5, 0, kPi});
  made = handles_of(f.call("trim", Fixture::with(upper, R"(, "pick": [8.5, 11])")));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NEAR(f.as<doc::Ellipse>(made[0]).start, kPi / 2, 1e-9);
  EXPECT_NEAR(f.as<doc::Ellipse>(made[0]).end, kPi, 1e-12);
  // Extending an elliptical arc moves its end to the nearest crossing ahead.
  const Handle arc = f.add(doc::Ellipse{{3, 30, 0}, {4, 0, 0}, 0.5, 0, kPi / 4});
  EXPECT_TRUE(f.call("extend", Fixture::with(arc, R"(, "pick": [5.8, 31.4])")));
  EXPECT_NEAR(f.as<doc::Ellipse>(arc).start, 0, 1e-12);
  EXPECT_NEAR(f.as<doc::Ellipse>(arc).end, kPi / 3, 1e-9);
}

TEST(TrimGeometry, Splines) {
  Fixture f;
  f.add(ln(5, -100, 5, 100));
  geom::Spline hump;
  hump.degree = 2;
  hump.knots = {0, 0, 0, 1, 1, 1};
  hump.control = {{0, 0}, {5, 4}, {10, 0}};
  const Handle sp = f.add(hump);
  auto made = handles_of(f.call("trim", Fixture::with(sp, R"(, "pick": [9, 0.7])")));
  ASSERT_EQ(made.size(), 1u);
  const auto& kept = f.as<geom::Spline>(made[0]);
  const auto [t0, t1] = kept.domain();
  EXPECT_NEAR(kept.eval(t0).dist({0, 0}), 0, 1e-9);
  EXPECT_NEAR(kept.eval(t1).dist({5, 2}), 0, 1e-9);
  // Extended along its end tangent to the edge.
  geom::Spline bend = hump;
  bend.control = {{0, 20}, {2, 22}, {4, 20}};
  const Handle grow = f.add(bend);
  ASSERT_TRUE(f.call("extend", Fixture::with(grow, R"(, "pick": [3.9, 20.1])")));
  const auto& grown = f.as<geom::Spline>(grow);
  EXPECT_NEAR(grown.eval(grown.domain().second).x, 5, 1e-6);
  bend.closed = true;
  const Handle loop = f.add(bend);
  EXPECT_EQ(f.refusal("extend", Fixture::with(loop, R"(, "pick": [3.9, 20.1])")), "Cannot extend a closed spline.");
}

TEST(TrimCommand, RefusalsChangeNothing) {
  struct Case {
    const char* id;
    const char* target;  // "line", "locked", "ellipse", "closedEllipse", "pline1", "none"
    const char* rest;
    const char* error;
  };
  const Case cases[] = {
      {"trim", "line", R"(, "pick": [9, 30])", "Object does not intersect a cutting edge."},
      {"trim", "circle", R"(, "pick": [-20, 50])", "Circle must intersect cutting edges at two or more points."},
      {"trim", "locked", R"(, "pick": [1, 0], "mode": "quick")", "The object is on a locked layer."},
      {"trim", "point", R"(, "pick": [1, 0], "mode": "quick")", "Cannot trim that object."},
      {"trim", "ellipse", R"(, "pick": [1, 0])", "Ellipse must intersect cutting edges at two or more points."},
      {"extend", "ellipse", R"(, "pick": [1, 0])", "Cannot extend a closed ellipse."},
      {"extend", "circle", R"(, "pick": [1, 0])", "Cannot extend that object."},
      {"extend", "line", R"(, "pick": [-1, 30])", "Object does not intersect an edge."},
      // One cut cannot open a loop: it stays, even in quick mode.
      {"trim", "loop", R"(, "pick": [6, 0], "mode": "quick")", "Object does not intersect a cutting edge."},
      {"trim", "none", R"("pick": [1, 0])", "invalid parameters for `trim`: `handle` is required"},
      {"trim", "line", "", "invalid parameters for `trim`: `pick` ([x, y]) is required"},
      {"trim", "line", R"(, "pick": [1, 0], "mode": "fast")",
       "invalid parameters for `trim`: `mode` must be \"quick\" or \"standard\""},
      {"extend", "line", R"(, "pick": [1, 0], "edgeMode": "yes")",
       "invalid parameters for `extend`: `edgeMode` must be \"extend\" or \"none\""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.id) + " " + k.target + k.rest);
    Fixture f;
    f.add(ln(5, -100, 5, 100));
    const Handle line = f.add(ln(0, 30, 4, 30));
    f.add(ln(-20, 45, 0, 45));
    const Handle circle = f.add(doc::Circle{{-20, 45, 0}, 5});  // crossed once, at (-15, 45)
    const Handle ellipse = f.add(doc::Ellipse{});
    const Handle point = f.add(doc::Point{{1, 0, 0}});
    doc::LwPolyline pl;
    pl.closed = true;
    // Touches the edge at one vertex only, away from its first vertex.
    pl.vertices = {{{8, -3}, 0, 0, 0}, {{11, 0}, 0, 0, 0}, {{8, 3}, 0, 0, 0}, {{5, 0}, 0, 0, 0}};
    const Handle loop = f.add(pl);
    const Handle locked = f.add(ln(0, 0, 10, 0));
    f.lock(locked);
    const std::string t = k.target;
    std::string params;
    if (t == "none") {
      params = std::string("{") + k.rest + "}";
    } else {
      const Handle h = t == "line" ? line : t == "circle" ? circle : t == "ellipse" ? ellipse : t == "point" ? point : t == "loop" ? loop : locked;
      params = Fixture::with(h, k.rest);
    }
    const auto before = f.s.state()->drawing;
    const auto steps = f.undo_steps();
    EXPECT_EQ(f.refusal(k.id, params), k.error);
    EXPECT_EQ(f.s.state()->drawing, before);
    EXPECT_EQ(f.undo_steps(), steps);
  }
}

TEST(TrimCommand, QuickModeErasesOnlyUncrossedObjects) {
  Fixture f;
  f.add(ln(5, -100, 5, 100));
  const Handle lone = f.add(ln(0, 30, 4, 30));
  const auto steps = f.undo_steps();
  EXPECT_TRUE(handles_of(f.call("trim", Fixture::with(lone, R"(, "pick": [1, 30], "mode": " Quick ")"))).empty());
  EXPECT_FALSE(f.drawing().entity(lone));
  EXPECT_EQ(f.undo_steps(), steps + 1);
  // A crossed object in quick mode is trimmed as usual.
  const Handle crossed = f.add(ln(0, 0, 10, 0));
  EXPECT_EQ(handles_of(f.call("trim", Fixture::with(crossed, R"(, "pick": [1, 0], "mode": "quick")"))).size(), 1u);
}

TEST(TrimCommand, PiecesStayInTheLayoutOfTheSource) {
  Fixture f;
  doc::Drawing& d = **f.s.doc_mut();
  const auto paper = doc::Space::paper("Layout1");
  (void)*d.add(paper, doc::Common{}, ln(2, -5, 2, 5));
  const Handle h = *d.add(paper, doc::Common{}, ln(0, 0, 4, 0));
  // A model-space object at the same place is no edge for a paper object.
  f.add(ln(3, -5, 3, 5));
  const auto made = handles_of(f.call("trim", Fixture::with(h, R"(, "pick": [3.5, 0])")));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(*f.drawing().space_of(made[0]), paper);
  EXPECT_EQ(f.as<doc::Line>(made[0]), ln(0, 0, 2, 0));
}

TEST(TrimCommand, TrimModeReadsTolerantly) {
  Fixture f;
  EXPECT_TRUE(commands::modify::trim_mode(f.s));
  (*f.s.doc_mut())->header.mut().set("TRIMMODE", doc::HVal::from_int(0));
  EXPECT_FALSE(commands::modify::trim_mode(f.s));
  (*f.s.doc_mut())->header.mut().set("TRIMMODE", doc::HVal::from_str("junk"));
  EXPECT_TRUE(commands::modify::trim_mode(f.s));
}

TEST(TrimMachine, QuickPicksUndoEraseAndOneStep) {
  Fixture f;
  f.add(ln(5, -10, 5, 10));
  const Handle line = f.add(ln(0, 0, 10, 0));
  const Handle lone = f.add(ln(0, 30, 4, 30));
  const Handle fixed = f.add(ln(0, 5, 10, 5));
  f.lock(fixed);
  const auto steps = f.undo_steps();
  f.type({"trim"});
  EXPECT_NE(std::ranges::find(f.s.history, "Current settings: Projection=UCS, Edge=None, Mode=Quick"),
            f.s.history.end());
  EXPECT_NE(f.prompt().find("Select object to trim or shift-select to extend"), std::string::npos) << f.prompt();
  EXPECT_EQ(f.prompt().find("Edge/"), std::string::npos) << f.prompt();
  f.type({"8,0"});
  EXPECT_FALSE(f.drawing().entity(line));
  EXPECT_EQ(f.last_as<doc::Line>(), ln(0, 0, 5, 0));
  // Undo brings the line back and the command goes on.
  f.type({"U"});
  EXPECT_TRUE(f.drawing().entity(line));
  EXPECT_TRUE(f.running());
  f.type({"U"});
  EXPECT_EQ(f.last_echo(), "Nothing to undo.");
  // A locked object is refused; an uncrossed one goes in quick mode.
  f.type({"8,5"});
  EXPECT_EQ(f.last_echo(), "The object is on a locked layer.");
  EXPECT_TRUE(f.drawing().entity(fixed));
  f.type({"1,30"});
  EXPECT_FALSE(f.drawing().entity(lone));
  f.type({"8,0", ""});
  EXPECT_FALSE(f.running());
  EXPECT_FALSE(f.drawing().entity(line));
  EXPECT_EQ(f.undo_steps(), steps + 1);
}

TEST(TrimMachine, ShiftPickDoesTheOtherOperation) {
  struct Case {
    const char* command;
    doc::Line before, after;
  };
  // An edge at x = 5; a short line reaching towards it and one crossing it.
  const Case cases[] = {{"trim", ln(0, 0, 3, 0), ln(0, 0, 5, 0)}, {"extend", ln(0, 0, 10, 0), ln(0, 0, 5, 0)}};
  for (const Case& c : cases) {
    Fixture f;
    f.add(ln(5, -10, 5, 10));
    const Handle h = f.add(c.before);
    f.type({c.command});
    ASSERT_TRUE(f.s.input(engine::Input::point({c.before.b.x - 1, 0}).with_shift(true)).has_value());
    f.type({""});
    // Extending keeps the object; trimming puts its piece in its place.
    EXPECT_EQ(static_cast<bool>(f.drawing().entity(h)), c.command == std::string("trim")) << c.command;
    EXPECT_EQ(f.last_as<doc::Line>(), c.after) << c.command;
  }
}

TEST(TrimMachine, ModeAndEdgeOptionsGoToTheHeader) {
  Fixture f;
  const Handle line = f.add(ln(0, 0, 10, 0));
  f.add(ln(5, 2, 5, 4));
  f.type({"trim", "O", "S"});
  EXPECT_EQ(f.drawing().header->get("TRIMEXTENDMODE")->as_i64(), 0);
  EXPECT_EQ(f.last_echo(), "Select cutting edges ...");
  f.type({""});
  EXPECT_NE(f.prompt().find("Edge/"), std::string::npos) << f.prompt();
  // Standard mode refuses an uncrossed pick instead of erasing.
  f.type({"8,0"});
  EXPECT_EQ(f.last_echo(), "Object does not intersect a cutting edge.");
  EXPECT_TRUE(f.drawing().entity(line));
  f.type({"E", "E", "8,0"});
  EXPECT_EQ(f.drawing().header->get("EDGEMODE")->as_i64(), 1);
  EXPECT_FALSE(f.drawing().entity(line));
  EXPECT_EQ(f.last_as<doc::Line>(), ln(0, 0, 5, 0));
  f.type({""});
  f.type({"extend"});
  EXPECT_EQ(f.prompt().find("eRase"), std::string::npos) << f.prompt();
}

TEST(TrimCommand, FenceAndCrossingBatches) {
  Fixture f;
  f.add(ln(3, -5, 3, 0.5));
  f.add(ln(7, -5, 7, 0.5));
  const Handle line = f.add(ln(0, 0, 10, 0));
  // One fence crossing the line twice trims both stretches, the second pick
  // finding the piece the first one left.
  const auto steps = f.undo_steps();
  auto r = f.call("trim", R"({"fence": [[1, -1], [1, 1], [9, 1], [9, -1]]})");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->find("trimmed")->as_f64(), 2);
  EXPECT_FALSE(f.drawing().entity(line));
  EXPECT_EQ(f.last_as<doc::Line>(), ln(3, 0, 7, 0));
  EXPECT_EQ(f.undo_steps(), steps + 1);
  EXPECT_EQ(f.refusal("trim", R"({"fence": [[20, 20], [30, 30]]})"), "No objects found.");
  EXPECT_EQ(f.refusal("trim", R"({"fence": [[20, 20]]})"),
            "invalid parameters for `trim`: `fence` needs two or more points [[x,y], ...]");
  EXPECT_EQ(f.refusal("extend", R"({"crossing": [[1, 1], [2, 2], [3, 3]]})"),
            "invalid parameters for `extend`: `crossing` needs two corners [[x,y], [x,y]]");
  // A crossing window picks each object at its point nearest the first corner.
  const Handle second = f.add(ln(0, -3, 10, -3));
  r = f.call("trim", R"({"crossing": [[9.5, -2.5], [8, -3.5]]})");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->find("trimmed")->as_f64(), 1);
  EXPECT_FALSE(f.drawing().entity(second));
  EXPECT_EQ(f.last_as<doc::Line>(), ln(0, -3, 7, -3));
}

TEST(TrimMachine, FenceAndImpliedCrossing) {
  Fixture f;
  f.add(ln(3, -5, 3, 0.5));
  f.add(ln(7, -5, 7, 0.5));
  const Handle line = f.add(ln(0, 0, 10, 0));
  const Handle lower = f.add(ln(0, -3, 10, -3));
  const auto steps = f.undo_steps();
  f.type({"trim", "F", "1,-1", "1,1", "9,1"});
  EXPECT_NE(f.prompt().find("Specify next fence point"), std::string::npos) << f.prompt();
  EXPECT_EQ(f.s.preview({9, -1}).size(), 3u);
  f.type({"U", "9,1", "9,-1", ""});
  EXPECT_FALSE(f.drawing().entity(line));
  EXPECT_EQ(f.last_as<doc::Line>(), ln(3, 0, 7, 0));
  // A pick in empty space is the first corner of a crossing window.
  f.type({"9.5,-2.5"});
  EXPECT_NE(f.prompt().find("Specify opposite corner"), std::string::npos) << f.prompt();
  f.type({"8,-3.5"});
  EXPECT_FALSE(f.drawing().entity(lower));
  EXPECT_EQ(f.last_as<doc::Line>(), ln(0, -3, 7, -3));
  // Undo takes back the window's step only.
  f.type({"U"});
  EXPECT_TRUE(f.drawing().entity(lower));
  EXPECT_FALSE(f.drawing().entity(line));
  f.type({""});
  EXPECT_EQ(f.undo_steps(), steps + 1);
}

TEST(TrimCommand, PiecesThatCannotBePlacedChangeNothing) {
  Fixture f;
  f.add(ln(5, -10, 5, 10));
  const Handle line = f.add(ln(0, 0, 10, 0));
  (*f.s.doc_mut())->handseed = UINT64_MAX;
  const auto before = f.s.state()->drawing;
  const auto steps = f.undo_steps();
  const std::string why = f.refusal("trim", Fixture::with(line, R"(, "pick": [8, 0])"));
  EXPECT_NE(why.find("no handle left"), std::string::npos) << why;
  EXPECT_EQ(f.s.state()->drawing, before);
  EXPECT_EQ(f.undo_steps(), steps);
}

TEST(TrimCommand, TrimmedAndExtendedObjectsSurviveSaving) {
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  Fixture f;
  f.add(ln(5, -100, 5, 100));
  doc::LwPolyline pl;
  pl.vertices = {{{0, 0}, 0.5, 0, 0}, {{10, 0}, 0, 0, 0}, {{10, 4}, 0, 0, 0}};
  const Handle poly = f.add(pl);
  const Handle circle = f.add(doc::Circle{{5, 20, 0}, 3});
  const Handle ellipse = f.add(doc::Ellipse{{5, 40, 0}, {4, 0, 0}, 0.5, 0, 2 * kPi});
  const Handle line = f.add(ln(0, 60, 3, 60));
  for (const auto& [h, pick] : {std::pair{poly, "[9, 0]"}, std::pair{circle, "[8, 20]"}, std::pair{ellipse, "[9, 40]"}}) {
    ASSERT_TRUE(f.call("trim", Fixture::with(h, std::string(R"(, "pick": )") + pick))) << h.hex();
  }
  ASSERT_TRUE(f.call("extend", Fixture::with(line, R"(, "pick": [3, 60])")));
  const auto dir = std::filesystem::temp_directory_path() / ("kavrel-trim-rt-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "trimmed.dxf").string();
  auto bytes = io::write_with(f.drawing(), path, io::SaveAs{});
  ASSERT_TRUE(bytes.has_value()) << bytes.error().display();
  std::ofstream(path, std::ios::binary) << *bytes;
  auto back = io::read(*bytes, path);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(back->model->size(), f.drawing().model->size());
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit ok' if not a.has_errors else 'audit errors')\n"
      "print(' '.join(sorted(e.dxftype() for e in d.modelspace())))\n";
  const std::string out = test::run_ezdxf(script, path);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  EXPECT_EQ(out, "audit ok\nARC ELLIPSE LINE LINE LWPOLYLINE\n");
}

TEST(TrimCommand, EdgesOfALargeDrawingComeFromItsIndex) {
  Fixture f;
  // Enough objects for the space to be indexed, all far from the target.
  for (int i = 0; i < 400; ++i) f.add(ln(100 + i, 100, 101 + i, 101));
  f.add(ln(4, -5, 4, 5));
  const Handle shortie = f.add(ln(6, 1, 6, 3));
  const Handle target = f.add(ln(0, 0, 10, 0));
  auto made = handles_of(f.call("trim", Fixture::with(target, R"(, "pick": [8, 0])")));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(f.as<doc::Line>(made[0]), ln(0, 0, 4, 0));
  // An implied extension reaches beyond the object's box.
  const Handle again = f.add(ln(0, 0, 10, 0));
  made = handles_of(f.call("trim", Fixture::with(again, R"(, "pick": [8, 0], "edgeMode": "extend", "edges": [")" +
                                                              shortie.hex() + R"("])")));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(f.as<doc::Line>(made[0]), ln(0, 0, 6, 0));
}

TEST(TrimCommand, FenceInALargeDrawingSeesThePiecesOfEarlierPicks) {
  Fixture f;
  for (int i = 0; i < 400; ++i) f.add(ln(100 + i, 100, 101 + i, 101));
  f.add(ln(3, -5, 3, 0.5));
  f.add(ln(7, -5, 7, 0.5));
  const Handle line = f.add(ln(0, 0, 10, 0));
  // Both stretches go, the second pick landing on the first one's piece.
  const auto r = f.call("trim", R"({"fence": [[1, -1], [1, 1], [9, 1], [9, -1]]})");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->find("trimmed")->as_f64(), 2);
  EXPECT_FALSE(f.drawing().entity(line));
  EXPECT_EQ(f.last_as<doc::Line>(), ln(3, 0, 7, 0));
  // The piece left is an edge in the next batch; the part trimmed away is not.
  const Handle cross = f.add(ln(5, -2, 5, 2));
  const Handle gone = f.add(ln(1, -2, 1, 2));
  EXPECT_EQ(handles_of(f.call("trim", Fixture::with(cross, R"(, "pick": [5, 1])"))).size(), 1u);
  EXPECT_EQ(f.refusal("trim", Fixture::with(gone, R"(, "pick": [1, 1])")), "Object does not intersect a cutting edge.");
}

// Every object a fence crosses, in one batch: the objects left, their
// handles and order, pinned to the bit, and one undo step back to the
// drawing as it was. Lines, a polyline and an arc that also cuts the lines;
// a locked line refuses, a short line no edge crosses goes in quick mode
// only; the zigzag fence crosses each object twice, the second pick landing
// on a piece of the first.
TEST(TrimCommand, FenceAcrossSeveralObjectsLeavesTheSameObjects) {
  struct Case {
    const char* params;
    std::uint64_t trimmed;
    const char* left;  // handle, layer and kind of each model object, in draw order
  };
  const Case cases[] = {
      {R"({"fence": [[5, -0.5], [5, 5.5]]})",
       4,
       "100 0 {\"type\":\"line\",\"a\":{\"x\":3.0,\"y\":-1.0,\"z\":0.0},\"b\":{\"x\":3.0,\"y\":6.0,\"z\":0.0}}\n"
       "101 0 {\"type\":\"line\",\"a\":{\"x\":7.0,\"y\":-1.0,\"z\":0.0},\"b\":{\"x\":7.0,\"y\":6.0,\"z\":0.0}}\n"
       "106 0 {\"type\":\"line\",\"a\":{\"x\":4.0,\"y\":5.0,\"z\":0.0},\"b\":{\"x\":6.0,\"y\":5.0,\"z\":0.0}}\n"
       "107 Fixed {\"type\":\"line\",\"a\":{\"x\":0.0,\"y\":4.8,\"z\":0.0},\"b\":{\"x\":10.0,\"y\":4.8,\"z\":0.0}}\n"
       "108 0 {\"type\":\"line\",\"a\":{\"x\":0.0,\"y\":0.0,\"z\":0.0},\"b\":{\"x\":3.0,\"y\":0.0,\"z\":0.0}}\n"
       "109 0 {\"type\":\"line\",\"a\":{\"x\":7.0,\"y\":0.0,\"z\":0.0},\"b\":{\"x\":10.0,\"y\":0.0,\"z\":0.0}}\n"
       "10A 0 {\"type\":\"line\",\"a\":{\"x\":0.0,\"y\":1.0,\"z\":0.0},\"b\":{\"x\":3.0,\"y\":1.0,\"z\":0.0}}\n"
       "10B 0 {\"type\":\"line\",\"a\":{\"x\":7.0,\"y\":1.0,\"z\":0.0},\"b\":{\"x\":10.0,\"y\":1.0,\"z\":0.0}}\n"
       "10C 0 {\"type\":\"lwPolyline\",\"vertices\":[{\"p\":{\"x\":0.0,\"y\":4.0},\"bulge\":0.0,\"start_width\":0.0,\"end_width\":0.0},{\"p\":{\"x\":3.0,\"y\":4.15},\"bulge\":0.0,\"start_width\":0.0,\"end_width\":0.0}],\"closed\":false,\"const_width\":0.0,\"elevation\":0.0,\"plinegen\":false}\n"
       "10D 0 {\"type\":\"lwPolyline\",\"vertices\":[{\"p\":{\"x\":6.9999999999999964,\"y\":3.544302371778371},\"bulge\":0.14564291729687492,\"start_width\":0.0,\"end_width\":0.0},{\"p\":{\"x\":10.000000000000002,\"y\":4.0},\"bulge\":0.0,\"start_width\":0.0,\"end_width\":0.0}],\"closed\":false,\"const_width\":0.0,\"elevation\":0.0,\"plinegen\":false}\n"
       "10E 0 {\"type\":\"arc\",\"center\":{\"x\":5.0,\"y\":-2.0,\"z\":0.0},\"radius\":4.5,\"start\":0.1,\"end\":1.1102423351135742}\n"
       "10F 0 {\"type\":\"arc\",\"center\":{\"x\":5.0,\"y\":-2.0,\"z\":0.0},\"radius\":4.5,\"start\":2.031350318476219,\"end\":3.041592653589793}\n"},
      {R"({"fence": [[5, -0.5], [5, 5.5]], "mode": "quick"})",
       5,
       "100 0 {\"type\":\"line\",\"a\":{\"x\":3.0,\"y\":-1.0,\"z\":0.0},\"b\":{\"x\":3.0,\"y\":6.0,\"z\":0.0}}\n"
       "101 0 {\"type\":\"line\",\"a\":{\"x\":7.0,\"y\":-1.0,\"z\":0.0},\"b\":{\"x\":7.0,\"y\":6.0,\"z\":0.0}}\n"
       "107 Fixed {\"type\":\"line\",\"a\":{\"x\":0.0,\"y\":4.8,\"z\":0.0},\"b\":{\"x\":10.0,\"y\":4.8,\"z\":0.0}}\n"
       "108 0 {\"type\":\"line\",\"a\":{\"x\":0.0,\"y\":0.0,\"z\":0.0},\"b\":{\"x\":3.0,\"y\":0.0,\"z\":0.0}}\n"
       "109 0 {\"type\":\"line\",\"a\":{\"x\":7.0,\"y\":0.0,\"z\":0.0},\"b\":{\"x\":10.0,\"y\":0.0,\"z\":0.0}}\n"
       "10A 0 {\"type\":\"line\",\"a\":{\"x\":0.0,\"y\":1.0,\"z\":0.0},\"b\":{\"x\":3.0,\"y\":1.0,\"z\":0.0}}\n"
       "10B 0 {\"type\":\"line\",\"a\":{\"x\":7.0,\"y\":1.0,\"z\":0.0},\"b\":{\"x\":10.0,\"y\":1.0,\"z\":0.0}}\n"
       "10C 0 {\"type\":\"lwPolyline\",\"vertices\":[{\"p\":{\"x\":0.0,\"y\":4.0},\"bulge\":0.0,\"start_width\":0.0,\"end_width\":0.0},{\"p\":{\"x\":3.0,\"y\":4.15},\"bulge\":0.0,\"start_width\":0.0,\"end_width\":0.0}],\"closed\":false,\"const_width\":0.0,\"elevation\":0.0,\"plinegen\":false}\n"
       "10D 0 {\"type\":\"lwPolyline\",\"vertices\":[{\"p\":{\"x\":6.9999999999999964,\"y\":3.544302371778371},\"bulge\":0.14564291729687492,\"start_width\":0.0,\"end_width\":0.0},{\"p\":{\"x\":10.000000000000002,\"y\":4.0},\"bulge\":0.0,\"start_width\":0.0,\"end_width\":0.0}],\"closed\":false,\"const_width\":0.0,\"elevation\":0.0,\"plinegen\":false}\n"
       "10E 0 {\"type\":\"arc\",\"center\":{\"x\":5.0,\"y\":-2.0,\"z\":0.0},\"radius\":4.5,\"start\":0.1,\"end\":1.1102423351135742}\n"
       "10F 0 {\"type\":\"arc\",\"center\":{\"x\":5.0,\"y\":-2.0,\"z\":0.0},\"radius\":4.5,\"start\":2.031350318476219,\"end\":3.041592653589793}\n"},
      {R"({"fence": [[1, -0.5], [1, 5.5], [9, 5.5], [9, -0.5]]})",
       10,
       "106 0 {\"type\":\"line\",\"a\":{\"x\":4.0,\"y\":5.0,\"z\":0.0},\"b\":{\"x\":6.0,\"y\":5.0,\"z\":0.0}}\n"
       "107 Fixed {\"type\":\"line\",\"a\":{\"x\":0.0,\"y\":4.8,\"z\":0.0},\"b\":{\"x\":10.0,\"y\":4.8,\"z\":0.0}}\n"
       "108 0 {\"type\":\"line\",\"a\":{\"x\":3.0,\"y\":-1.0,\"z\":0.0},\"b\":{\"x\":3.0,\"y\":4.800000000000001,\"z\":0.0}}\n"
       "109 0 {\"type\":\"line\",\"a\":{\"x\":7.0,\"y\":-1.0,\"z\":0.0},\"b\":{\"x\":7.0,\"y\":4.800000000000001,\"z\":0.0}}\n"
       "10A 0 {\"type\":\"line\",\"a\":{\"x\":0.0,\"y\":0.0,\"z\":0.0},\"b\":{\"x\":0.9688711258507245,\"y\":0.0,\"z\":0.0}}\n"
       "10C 0 {\"type\":\"line\",\"a\":{\"x\":3.0,\"y\":0.0,\"z\":0.0},\"b\":{\"x\":7.0,\"y\":0.0,\"z\":0.0}}\n"
       "10D 0 {\"type\":\"line\",\"a\":{\"x\":9.031128874149275,\"y\":0.0,\"z\":0.0},\"b\":{\"x\":10.0,\"y\":0.0,\"z\":0.0}}\n"
       "10F 0 {\"type\":\"line\",\"a\":{\"x\":1.6458980337503153,\"y\":1.0,\"z\":0.0},\"b\":{\"x\":8.354101966249683,\"y\":1.0,\"z\":0.0}}\n"
       "111 0 {\"type\":\"lwPolyline\",\"vertices\":[{\"p\":{\"x\":3.0,\"y\":4.15},\"bulge\":0.0,\"start_width\":0.0,\"end_width\":0.0},{\"p\":{\"x\":5.0,\"y\":4.25},\"bulge\":0.10069085522799452,\"start_width\":0.0,\"end_width\":0.0},{\"p\":{\"x\":6.9999999999999964,\"y\":3.54430237177837},\"bulge\":0.0,\"start_width\":0.0,\"end_width\":0.0}],\"closed\":false,\"const_width\":0.0,\"elevation\":0.0,\"plinegen\":false}\n"
       "113 0 {\"type\":\"arc\",\"center\":{\"x\":5.0,\"y\":-2.0,\"z\":0.0},\"radius\":4.5,\"start\":2.6810386619084707,\"end\":3.041592653589793}\n"
       "114 0 {\"type\":\"arc\",\"center\":{\"x\":5.0,\"y\":-2.0,\"z\":0.0},\"radius\":4.5,\"start\":0.1,\"end\":0.4605539916813224}\n"
       "115 0 {\"type\":\"arc\",\"center\":{\"x\":5.0,\"y\":-2.0,\"z\":0.0},\"radius\":4.5,\"start\":0.7297276562269663,\"end\":2.411864997362827}\n"},
      {R"({"fence": [[9, -0.5], [9, 5.5], [1, 5.5], [1, -0.5]], "mode": "quick"})",
       10,
       "106 0 {\"type\":\"line\",\"a\":{\"x\":4.0,\"y\":5.0,\"z\":0.0},\"b\":{\"x\":6.0,\"y\":5.0,\"z\":0.0}}\n"
       "107 Fixed {\"type\":\"line\",\"a\":{\"x\":0.0,\"y\":4.8,\"z\":0.0},\"b\":{\"x\":10.0,\"y\":4.8,\"z\":0.0}}\n"
       "108 0 {\"type\":\"line\",\"a\":{\"x\":3.0,\"y\":-1.0,\"z\":0.0},\"b\":{\"x\":3.0,\"y\":4.800000000000001,\"z\":0.0}}\n"
       "109 0 {\"type\":\"line\",\"a\":{\"x\":7.0,\"y\":-1.0,\"z\":0.0},\"b\":{\"x\":7.0,\"y\":4.800000000000001,\"z\":0.0}}\n"
       "10B 0 {\"type\":\"line\",\"a\":{\"x\":9.031128874149275,\"y\":0.0,\"z\":0.0},\"b\":{\"x\":10.0,\"y\":0.0,\"z\":0.0}}\n"
       "10C 0 {\"type\":\"line\",\"a\":{\"x\":0.0,\"y\":0.0,\"z\":0.0},\"b\":{\"x\":0.9688711258507254,\"y\":0.0,\"z\":0.0}}\n"
       "10D 0 {\"type\":\"line\",\"a\":{\"x\":3.0,\"y\":0.0,\"z\":0.0},\"b\":{\"x\":7.0,\"y\":0.0,\"z\":0.0}}\n"
       "10F 0 {\"type\":\"line\",\"a\":{\"x\":1.6458980337503155,\"y\":1.0,\"z\":0.0},\"b\":{\"x\":8.354101966249685,\"y\":1.0,\"z\":0.0}}\n"
       "111 0 {\"type\":\"lwPolyline\",\"vertices\":[{\"p\":{\"x\":3.0,\"y\":4.15},\"bulge\":0.0,\"start_width\":0.0,\"end_width\":0.0},{\"p\":{\"x\":5.0,\"y\":4.25},\"bulge\":0.10069085522799454,\"start_width\":0.0,\"end_width\":0.0},{\"p\":{\"x\":6.9999999999999964,\"y\":3.54430237177837},\"bulge\":0.0,\"start_width\":0.0,\"end_width\":0.0}],\"closed\":false,\"const_width\":0.0,\"elevation\":0.0,\"plinegen\":false}\n"
       "112 0 {\"type\":\"arc\",\"center\":{\"x\":5.0,\"y\":-2.0,\"z\":0.0},\"radius\":4.5,\"start\":0.1,\"end\":0.4605539916813224}\n"
       "114 0 {\"type\":\"arc\",\"center\":{\"x\":5.0,\"y\":-2.0,\"z\":0.0},\"radius\":4.5,\"start\":0.7297276562269663,\"end\":2.411864997362827}\n"
       "115 0 {\"type\":\"arc\",\"center\":{\"x\":5.0,\"y\":-2.0,\"z\":0.0},\"radius\":4.5,\"start\":2.6810386619084707,\"end\":3.041592653589793}\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.params);
    Fixture f;
    f.add(ln(3, -1, 3, 6));
    f.add(ln(7, -1, 7, 6));
    f.add(ln(0, 0, 10, 0));
    f.add(ln(0, 1, 10, 1));
    doc::LwPolyline pl;
    pl.vertices = {{{0, 4}, 0, 0, 0}, {{5, 4.25}, 0.25, 0, 0}, {{10, 4}, 0, 0, 0}};
    f.add(pl);
    f.add(doc::Arc{{5, -2, 0}, 4.5, 0.1, kPi - 0.1});
    f.add(ln(4, 5, 6, 5));
    f.lock(f.add(ln(0, 4.8, 10, 4.8)));
    const auto before = f.s.state()->drawing;
    const auto steps = f.undo_steps();
    const auto r = f.call("trim", k.params);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->find("trimmed")->as_f64(), static_cast<double>(k.trimmed));
    std::string left;
    for (const auto& e : f.entities()) {
      left += e->handle.hex() + " " + e->common.layer + " ";
      doc::serialize(e->kind, left);
      left += "\n";
    }
    EXPECT_EQ(left, k.left);
    ASSERT_EQ(f.undo_steps(), steps + 1);
    EXPECT_EQ(f.s.state()->undo.back().drawing, before);
  }
}

TEST(TrimMachine, TypedEdgesEraseAndProjection) {
  Fixture f;
  const Handle left = f.add(ln(3, -5, 3, 5));
  f.add(ln(7, -5, 7, 5));
  const Handle line = f.add(ln(0, 0, 10, 0));
  const Handle junk = f.add(ln(0, 20, 10, 20));
  const Handle fixed = f.add(ln(0, 30, 10, 30));
  f.lock(fixed);
  const auto steps = f.undo_steps();
  // Standard mode asks for edges; only the chosen one cuts.
  f.type({"trim", "O", "S"});
  EXPECT_EQ(f.last_echo(), "Select cutting edges ...");
  EXPECT_NE(f.prompt().find("Select objects"), std::string::npos) << f.prompt();
  f.type({"3,1", ""});
  EXPECT_NE(f.prompt().find("Select object to trim"), std::string::npos) << f.prompt();
  f.type({"9,0"});
  EXPECT_FALSE(f.drawing().entity(line));
  EXPECT_EQ(f.last_as<doc::Line>(), ln(0, 0, 3, 0));
  EXPECT_TRUE(f.drawing().entity(left));
  // Projection: a bad answer keeps the question, a letter sets PROJMODE.
  f.type({"P"});
  EXPECT_NE(f.prompt().find("Enter a projection option"), std::string::npos) << f.prompt();
  f.type({"x"});
  EXPECT_EQ(f.last_echo(), "Invalid option keyword.");
  f.type({"n"});
  EXPECT_EQ(f.drawing().header->get("PROJMODE")->as_i64(), 0);
  f.type({"P", "v"});
  EXPECT_EQ(f.drawing().header->get("PROJMODE")->as_i64(), 2);
  // eRase takes picked objects away; a locked one stays, silently.
  f.type({"R"});
  EXPECT_NE(f.prompt().find("Select objects to erase"), std::string::npos) << f.prompt();
  f.type({"5,20", "5,30", ""});
  EXPECT_FALSE(f.drawing().entity(junk));
  EXPECT_TRUE(f.drawing().entity(fixed));
  EXPECT_NE(f.last_echo(), "The object is on a locked layer.");
  // Undo brings the erased object back; the trim stays.
  f.type({"U"});
  EXPECT_TRUE(f.drawing().entity(junk));
  EXPECT_FALSE(f.drawing().entity(line));
  f.type({""});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.undo_steps(), steps + 1);
  f.type({"trim"});
  EXPECT_EQ(f.s.history[f.s.history.size() - 2], "Current settings: Projection=View, Edge=None, Mode=Standard");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
