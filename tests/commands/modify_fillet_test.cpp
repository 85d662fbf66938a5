// FILLET and CHAMFER: corners of two lines, lines with arcs and circles,
// ellipses and splines, polyline segments and whole polylines; the scripted
// refusals that change nothing, the machine's options, in-command undo and
// single undo step, and filleted geometry surviving a save.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>

#include "commands/modify/fillet.hpp"
#include "doc/shapes.hpp"
#include "ezdxf_support.hpp"
#include "geom/spline.hpp"
#include "io/io.hpp"
#include "io/plot/plotter.hpp"
#include "modify_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

constexpr double kPi = std::numbers::pi;
const double kQuarterBulge = std::tan(kPi / 8);

struct Fixture : test::PieceSession {
  Handle add(doc::EntityKind k) { return *s.add_entity(std::move(k)); }
  // {"h1": .., "p1": .., "h2": .., "p2": ..<rest>}
  static std::string pair(Handle a, Vec2 pa, Handle b, Vec2 pb, std::string_view rest = "") {
    const auto pt = [](Vec2 p) { return "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]"; };
    return "{\"h1\": \"" + a.hex() + "\", \"p1\": " + pt(pa) + ", \"h2\": \"" + b.hex() + "\", \"p2\": " + pt(pb) +
           std::string(rest) + "}";
  }
  const doc::Entity& at(Handle h) const { return *drawing().entity(h); }
  void set(std::string_view name, doc::HVal v) { (*s.doc_mut())->header.mut().set(name, std::move(v)); }
};

doc::Line ln(double x0, double y0, double x1, double y1) { return doc::Line{{x0, y0, 0}, {x1, y1, 0}}; }

doc::LwPolyline poly(std::initializer_list<Vec2> pts, bool closed = false) {
  doc::LwPolyline pl;
  pl.closed = closed;
  for (const Vec2 p : pts) pl.vertices.push_back({p, 0, 0, 0});
  return pl;
}

void expect_line(const doc::Line& got, Vec2 a, Vec2 b) {
  EXPECT_NEAR(got.a.x, a.x, 1e-9);
  EXPECT_NEAR(got.a.y, a.y, 1e-9);
  EXPECT_NEAR(got.b.x, b.x, 1e-9);
  EXPECT_NEAR(got.b.y, b.y, 1e-9);
}

void expect_vertices(const doc::LwPolyline& pl, std::initializer_list<geom::PolyVertex> want) {
  ASSERT_EQ(pl.vertices.size(), want.size());
  std::size_t i = 0;
  for (const auto& w : want) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(pl.vertices[i].p.x, w.p.x, 1e-9);
    EXPECT_NEAR(pl.vertices[i].p.y, w.p.y, 1e-9);
    EXPECT_NEAR(pl.vertices[i].bulge, w.bulge, 1e-9);
    ++i;
  }
}

// The corner rules stated as geometry, so that a wrong formula cannot agree
// with them at a right angle.
Vec2 foot_on(Vec2 p, const doc::Line& l) {
  const Vec2 a = l.a.xy();
  const Vec2 u = (l.b.xy() - a).unit();
  return a + u * (p - a).dot(u);
}

std::optional<Vec2> corner_of(const doc::Line& l1, const doc::Line& l2) {
  const Vec2 a = l1.a.xy(), u = l1.b.xy() - a, b = l2.a.xy(), v = l2.b.xy() - b;
  const double den = u.cross(v);
  if (std::fabs(den) < 1e-12) return std::nullopt;
  return a + u * ((b - a).cross(v) / den);
}

// A fillet arc of radius r is tangent to both lines: its centre lies r from
// each, the trimmed ends are the centre's feet on them (the tangent points),
// and the arc joins those ends the short way round.
void expect_tangent_fillet(const doc::Arc& arc, double r, const doc::Line& l1, const doc::Line& l2, Vec2 end1,
                           Vec2 end2) {
  const Vec2 c = arc.center.xy();
  EXPECT_NEAR(arc.radius, r, 1e-9) << "fillet radius";
  for (const auto& [line, end] : {std::pair{l1, end1}, std::pair{l2, end2}}) {
    const Vec2 t = foot_on(c, line);
    EXPECT_NEAR(c.dist(t), r, 1e-9) << "distance from the arc centre to a filleted line";
    EXPECT_NEAR(t.dist(end), 0, 1e-9) << "trimmed end at the tangent point (" << t.x << ", " << t.y << "), not ("
                                      << end.x << ", " << end.y << ")";
  }
  const Vec2 s = c + Vec2::polar(arc.start) * arc.radius;
  const Vec2 e = c + Vec2::polar(arc.end) * arc.radius;
  const bool forward = s.dist(end1) < 1e-9 && e.dist(end2) < 1e-9;
  const bool backward = s.dist(end2) < 1e-9 && e.dist(end1) < 1e-9;
  EXPECT_TRUE(forward || backward) << "arc ends (" << s.x << ", " << s.y << ") and (" << e.x << ", " << e.y
                                   << ") are not the trimmed ends";
  double sweep = std::fmod(arc.end - arc.start, 2 * kPi);
  if (sweep < 0) sweep += 2 * kPi;
  EXPECT_LT(sweep, kPi) << "the fillet is the minor arc";
}

// The angle at `at` between the directions to p and q, in degrees.
double angle_at(Vec2 at, Vec2 p, Vec2 q) {
  const Vec2 u = (p - at).unit(), v = (q - at).unit();
  return std::atan2(std::fabs(u.cross(v)), u.dot(v)) * 180 / kPi;
}

// [SECTION] Two lines

TEST(FilletLines, CornersByRadiusAndChamferSettings) {
  struct Case {
    const char* name;
    const char* command;
    doc::Line l1, l2;
    Vec2 p1, p2;
    const char* rest;
    Vec2 a1, b1, a2, b2;  // the lines afterwards
    bool added;
    double meets = 0;  // a chamfer line's angle with the first line, degrees (0: not checked)
  };
  // Corners of 60 and 120 degrees, and the 60 degree one turned 25 degrees
  // about the origin and moved off it: right angles and axis-aligned lines
  // through the origin make wrong corner formulas agree.
  const double r3 = std::sqrt(3.0);
  const auto turn = [](Vec2 p) {
    const double c = std::cos(25 * kPi / 180), s = std::sin(25 * kPi / 180);
    return Vec2{3 + c * p.x - s * p.y, -2 + s * p.x + c * p.y};
  };
  const auto tln = [&](Vec2 a, Vec2 b) {
    const Vec2 p = turn(a), q = turn(b);
    return ln(p.x, p.y, q.x, q.y);
  };
  // The second cut of the length-and-angle chamfers below, by the sine rule
  // on the corner's triangle (checked again as the angle the line makes).
  const double cut_120_20 = 1.0641777724759118;  // 2·sin 20° / sin 140°
  const double cut_60_50 = 1.6304149381918092;   // 2·sin 50° / sin 110°
  const Case cases[] = {
      // Short of the corner: both lengthened to the tangent points.
      {"right angle r2", "fillet", ln(1, 0, 10, 0), ln(0, 1, 0, 10), {5, 0}, {0, 5}, R"(, "radius": 2)",
       {10, 0}, {2, 0}, {0, 10}, {0, 2}, true},
      {"crossing r0", "fillet", ln(-5, 0, 10, 0), ln(0, -5, 0, 10), {5, 0}, {0, 5}, R"(, "radius": 0)",
       {10, 0}, {0, 0}, {0, 10}, {0, 0}, false},
      {"far side kept", "fillet", ln(-5, 0, 10, 0), ln(0, -5, 0, 10), {-3, 0}, {0, 5}, R"(, "radius": 0)",
       {-5, 0}, {0, 0}, {0, 10}, {0, 0}, false},
      // A pick on the crossing itself keeps the start point.
      {"tie keeps start", "fillet", ln(-5, 0, 10, 0), ln(0, -5, 0, 10), {0, 0}, {0, 5}, R"(, "radius": 0)",
       {-5, 0}, {0, 0}, {0, 10}, {0, 0}, false},
      {"short lines r0", "fillet", ln(3, 0, 10, 0), ln(0, 4, 0, 10), {5, 0}, {0, 5}, "",
       {10, 0}, {0, 0}, {0, 10}, {0, 0}, false},
      {"distances", "chamfer", ln(1, 0, 10, 0), ln(0, 1, 0, 10), {5, 0}, {0, 5}, R"(, "d1": 2, "d2": 3)",
       {10, 0}, {2, 0}, {0, 10}, {0, 3}, true},
      {"d1 only", "chamfer", ln(1, 0, 10, 0), ln(0, 1, 0, 10), {5, 0}, {0, 5}, R"(, "d1": 2)",
       {10, 0}, {2, 0}, {0, 10}, {0, 2}, true},
      {"zero distances", "chamfer", ln(1, 0, 10, 0), ln(0, 1, 0, 10), {5, 0}, {0, 5}, R"(, "d1": 0, "d2": 0)",
       {10, 0}, {0, 0}, {0, 10}, {0, 0}, false},
      // 45 degrees off a right angle: both cuts equal the length.
      {"length and angle", "chamfer", ln(1, 0, 10, 0), ln(0, 1, 0, 10), {5, 0}, {0, 5},
       R"(, "length": 2, "angle": 45)", {10, 0}, {2, 0}, {0, 10}, {0, 2}, true},
      {"angle 0", "chamfer", ln(1, 0, 10, 0), ln(0, 1, 0, 10), {5, 0}, {0, 5}, R"(, "length": 2, "angle": 0)",
       {10, 0}, {2, 0}, {0, 10}, {0, 0}, true},
      // Acute and obtuse corners: the tangent points lie r / tan(θ/2) from
      // the corner, 2√3 at 60 degrees and 2/√3 at 120.
      {"acute 60 r2", "fillet", ln(10, 0, 1, 0), ln(5, 5 * r3, 0.5, 0.5 * r3), {5, 0}, {2.5, 2.5 * r3},
       R"(, "radius": 2)", {10, 0}, {2 * r3, 0}, {5, 5 * r3}, {r3, 3}, true},
      {"obtuse 120 r2", "fillet", ln(1, 0, 10, 0), ln(-0.5, 0.5 * r3, -5, 5 * r3), {5, 0}, {-2.5, 2.5 * r3},
       R"(, "radius": 2)", {10, 0}, {2 / r3, 0}, {-5, 5 * r3}, {-1 / r3, 1}, true},
      {"acute 60 turned and moved r2", "fillet", tln({10, 0}, {1, 0}), tln({5, 5 * r3}, {0.5, 0.5 * r3}),
       turn({5, 0}), turn({2.5, 2.5 * r3}), R"(, "radius": 2)", turn({10, 0}), turn({2 * r3, 0}),
       turn({5, 5 * r3}), turn({r3, 3}), true},
      {"acute 60 r0", "fillet", ln(10, 0, 1, 0), ln(5, 5 * r3, 0.5, 0.5 * r3), {5, 0}, {2.5, 2.5 * r3},
       R"(, "radius": 0)", {10, 0}, {0, 0}, {5, 5 * r3}, {0, 0}, false},
      {"distances at 60", "chamfer", ln(10, 0, 1, 0), ln(5, 5 * r3, 0.5, 0.5 * r3), {5, 0}, {2.5, 2.5 * r3},
       R"(, "d1": 2, "d2": 3)", {10, 0}, {2, 0}, {5, 5 * r3}, {1.5, 1.5 * r3}, true},
      {"length and angle at 120", "chamfer", ln(1, 0, 10, 0), ln(-0.5, 0.5 * r3, -5, 5 * r3), {5, 0},
       {-2.5, 2.5 * r3}, R"(, "length": 2, "angle": 20)", {10, 0}, {2, 0}, {-5, 5 * r3},
       {-0.5 * cut_120_20, 0.5 * r3 * cut_120_20}, true, 20},
      {"length and angle at 60 turned", "chamfer", tln({10, 0}, {1, 0}), tln({5, 5 * r3}, {0.5, 0.5 * r3}),
       turn({5, 0}), turn({2.5, 2.5 * r3}), R"(, "length": 2, "angle": 50)", turn({10, 0}), turn({2, 0}),
       turn({5, 5 * r3}), turn({0.5 * cut_60_50, 0.5 * r3 * cut_60_50}), true, 50},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Fixture f;
    const Handle a = f.add(k.l1);
    const Handle b = f.add(k.l2);
    const auto r = f.call(k.command, Fixture::pair(a, k.p1, b, k.p2, k.rest));
    ASSERT_TRUE(r) << r.error().display();
    expect_line(f.as<doc::Line>(a), k.a1, k.b1);
    expect_line(f.as<doc::Line>(b), k.a2, k.b2);
    const JsonValue* made = r->find(std::string(k.command) == "fillet" ? "arc" : "line");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->if_string() != nullptr, k.added);
    EXPECT_EQ(f.count(), k.added ? 3u : 2u);
    if (!k.added) continue;
    EXPECT_EQ(*made->if_string(), f.last().handle.hex());
    if (std::string(k.command) == "chamfer") {
      expect_line(f.last_as<doc::Line>(), k.b1, k.b2);
      if (k.meets > 0) {
        const auto x = corner_of(k.l1, k.l2);
        ASSERT_TRUE(x);
        EXPECT_NEAR(angle_at(k.b1, *x, k.b2), k.meets, 1e-9) << "the chamfer line's angle with the first line";
      }
    } else {
      // Every fillet row that adds an arc uses radius 2; the ends checked
      // are the ones the lines got.
      expect_tangent_fillet(f.last_as<doc::Arc>(), 2, k.l1, k.l2, f.as<doc::Line>(a).b.xy(),
                            f.as<doc::Line>(b).b.xy());
    }
  }
}

TEST(FilletLines, TrimOffAddsOnlyTheArc) {
  Fixture f;
  const Handle a = f.add(ln(1, 0, 10, 0));
  const Handle b = f.add(ln(0, 1, 0, 10));
  auto r = f.call("fillet", Fixture::pair(a, {5, 0}, b, {0, 5}, R"(, "radius": 2, "trim": false)"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(f.as<doc::Line>(a), ln(1, 0, 10, 0));
  EXPECT_EQ(f.as<doc::Line>(b), ln(0, 1, 0, 10));
  EXPECT_NEAR(f.last_as<doc::Arc>().radius, 2, 1e-12);
  r = f.call("chamfer", Fixture::pair(a, {5, 0}, b, {0, 5}, R"(, "d1": 1, "trim": false)"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(f.as<doc::Line>(a), ln(1, 0, 10, 0));
  expect_line(f.last_as<doc::Line>(), {1, 0}, {0, 1});
}

// The arc goes with the lines, not into the current space; its properties
// are the first line's.
TEST(FilletLines, ArcJoinsTheLinesInTheirLayout) {
  Fixture f;
  doc::Drawing& d = **f.s.doc_mut();
  const auto paper = doc::Space::paper("Layout1");
  doc::Common c;
  c.layer = "Edges";
  const Handle a = *d.add(paper, c, ln(1, 0, 10, 0));
  const Handle b = *d.add(paper, doc::Common{}, ln(0, 1, 0, 10));
  const auto r = f.call("fillet", Fixture::pair(a, {5, 0}, b, {0, 5}, R"(, "radius": 1)"));
  ASSERT_TRUE(r) << r.error().display();
  const Handle arc = *doc::Handle::parse_hex(*r->find("arc")->if_string());
  EXPECT_EQ(*f.drawing().space_of(arc), paper);
  EXPECT_EQ(f.at(arc).common.layer, "Edges");
  EXPECT_EQ(f.count(), 0u);
}

// [SECTION] Refusals

TEST(FilletCommand, RefusalsChangeNothing) {
  struct Case {
    const char* command;
    const char* params;  // $L1 $L2 $ARC $LOCK $PL $CIRCLE stand for handles
    const char* error;
  };
  const Case cases[] = {
      {"fillet", R"({"h1": "$L1", "p1": [5, 0], "h2": "$PAR", "p2": [5, 3], "radius": 1})", "Lines are parallel."},
      {"chamfer", R"({"h1": "$L1", "p1": [5, 0], "h2": "$PAR", "p2": [5, 3]})", "Lines are parallel."},
      {"fillet", R"({"h1": "$L1", "p1": [5, 0], "h2": "$L1", "p2": [6, 0]})", "Lines are parallel."},
      {"fillet", R"({"p1": [5, 0], "h2": "$L2", "p2": [0, 5]})", "invalid parameters for `fillet`: `h1` is required"},
      {"fillet", R"({"h1": "$L1", "p1": [5, 0], "p2": [0, 5]})", "invalid parameters for `fillet`: `h2` is required"},
      {"fillet", R"({"h1": "$L1", "h2": "$L2", "p2": [0, 5]})", "invalid parameters for `fillet`: `p1` is required"},
      {"chamfer", R"({"h1": "$L1", "p1": [5, 0], "h2": "$L2"})", "invalid parameters for `chamfer`: `p2` is required"},
      {"fillet", "[1]", "invalid parameters for `fillet`: `h1` is required"},
      {"fillet", R"({"polyline": true, "radius": 1})",
       "invalid parameters for `fillet`: `handle` (polyline) is required"},
      {"chamfer", R"({"h1": "$L1", "p1": [5, 0], "h2": "$L2", "p2": [0, 5], "length": 2})",
       "invalid parameters for `chamfer`: `length` (>= 0) and `angle` (degrees, 0 to 180) go together"},
      {"chamfer", R"({"h1": "$L1", "p1": [5, 0], "h2": "$L2", "p2": [0, 5], "length": 2, "angle": 180})",
       "invalid parameters for `chamfer`: `length` (>= 0) and `angle` (degrees, 0 to 180) go together"},
      {"chamfer", R"({"h1": "$L1", "p1": [5, 0], "h2": "$L2", "p2": [0, 5], "length": 2, "angle": 90})",
       "The chamfer angle does not fit this corner."},
      {"fillet", R"({"h1": "$L1", "p1": [5, 0], "h2": "$LOCK", "p2": [20, 5], "radius": 1})",
       "The object is on a locked layer."},
      {"chamfer", R"({"h1": "$LOCK", "p1": [20, 5], "h2": "$L1", "p2": [5, 0]})", "The object is on a locked layer."},
      {"fillet", R"({"h1": "$PL", "p1": [30, 5], "h2": "$LOCK", "p2": [20, 5]})", "The object is on a locked layer."},
      {"fillet", R"({"handle": "$LOCKPL", "polyline": true})", "The object is on a locked layer."},
      {"chamfer", R"({"handle": "$LOCKPL", "polyline": true})", "The object is on a locked layer."},
      {"chamfer", R"({"h1": "$L1", "p1": [5, 0], "h2": "$ARC", "p2": [0, -50]})",
       "CHAMFER works on lines (and polylines with the Polyline option); it cannot chamfer arcs, circles, ellipses "
       "or splines."},
      {"fillet", R"({"h1": "$PL", "p1": [30, 5], "h2": "$PL", "p2": [35, 10], "radius": 50})",
       "Radius is too large."},
      {"chamfer", R"({"h1": "$PL", "p1": [30, 5], "h2": "$PL", "p2": [35, 10], "d1": 50})",
       "The chamfer distances are too large."},
      {"fillet", R"({"h1": "$PL", "p1": [30, 5], "h2": "$CIRCLE", "p2": [0, 47]})",
       "A polyline fillets or chamfers with a line, or with another segment of itself."},
      {"fillet", R"({"h1": "$L1", "p1": [5, 0], "h2": "$CIRCLE", "p2": [0, 47], "radius": 0})",
       "The objects do not intersect."},
      {"fillet", R"({"h1": "$CIRCLE", "p1": [0, 47], "h2": "$CIRCLE", "p2": [0, 43]})",
       "Cannot fillet an object to itself."},
      {"fillet", R"({"h1": "$L1", "p1": [5, 0], "h2": "FFFFF", "p2": [0, 5]})", "no such object"},
      {"fillet", R"({"h1": "$L1", "p1": [5, 0], "h2": "$PT", "p2": [70, 0]})",
       "Fillet works on lines, arcs, circles, elliptical arcs and splines (and polylines with the Polyline option)."},
      {"fillet", R"({"h1": "$L1", "p1": [5, 0], "h2": "$HALF", "p2": [0, -100], "radius": -1})",
       "The fillet radius must be zero or more."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.command) + " " + k.params);
    Fixture f;
    std::string params = k.params;
    const auto put = [&](std::string_view key, Handle h) {
      for (std::size_t at; (at = params.find(key)) != std::string::npos;) params.replace(at, key.size(), h.hex());
    };
    // Longer keys first, so that $LOCKPL is not read as $LOCK.
    const Handle lock_pl = f.add(poly({{40, 0}, {50, 0}, {50, 10}}));
    f.lock(lock_pl);
    put("$LOCKPL", lock_pl);
    const Handle locked = f.add(ln(20, 0, 20, 10));
    f.lock(locked);
    put("$LOCK", locked);
    put("$L1", f.add(ln(1, 0, 10, 0)));
    put("$L2", f.add(ln(0, 1, 0, 10)));
    put("$PAR", f.add(ln(0, 3, 10, 3)));
    put("$ARC", f.add(doc::Arc{{0, -50, 0}, 5, 0, kPi}));
    put("$CIRCLE", f.add(doc::Circle{{0, 45, 0}, 2}));
    put("$PL", f.add(poly({{30, 0}, {30, 10}, {40, 10}})));
    put("$PT", f.add(doc::Point{{70, 0, 0}}));
    put("$HALF", f.add(doc::Ellipse{{0, -100, 0}, {10, 0, 0}, 0.5, 0, kPi}));
    const auto before = f.s.state()->drawing;
    const auto steps = f.undo_steps();
    EXPECT_EQ(f.refusal(k.command, params), k.error);
    EXPECT_EQ(f.s.state()->drawing, before);
    EXPECT_EQ(f.undo_steps(), steps);
  }
}

TEST(FilletCommand, SettingsComeFromTheHeaderReadTolerantly) {
  Fixture f;
  f.set("FILLETRAD", doc::HVal::from_str(" 2 "));
  f.set("CHAMFERA", doc::HVal::from_int(1));
  f.set("CHAMFERB", doc::HVal::from_str("junk"));
  const Handle a = f.add(ln(1, 0, 10, 0));
  const Handle b = f.add(ln(0, 1, 0, 10));
  ASSERT_TRUE(f.call("fillet", Fixture::pair(a, {5, 0}, b, {0, 5})));
  EXPECT_NEAR(f.last_as<doc::Arc>().radius, 2, 1e-12);
  // The scripted chamfer's second distance follows the first, not CHAMFERB.
  ASSERT_TRUE(f.call("chamfer", Fixture::pair(a, {5, 0}, b, {0, 5})));
  expect_line(f.last_as<doc::Line>(), {1, 0}, {0, 1});
  f.set("CHAMMODE", doc::HVal::from_real(1.0));
  f.set("CHAMFERC", doc::HVal::from_real(3));
  f.set("CHAMFERD", doc::HVal::from_str("0.7853981633974483"));
  const auto cut = commands::modify::chamfer_cut(f.s);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->form, commands::modify::ChamferCut::Form::LengthAngle);
  const auto d = cut->distances({1, 0}, {0, 1});
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->first, 3, 1e-12);
  EXPECT_NEAR(d->second, 3, 1e-9);
}

// [SECTION] Arcs, circles, ellipses, splines

TEST(FilletCurves, LinesArcsAndCircles) {
  {
    // A line ending short of a circle: lengthened to its touch point.
    Fixture f;
    const Handle line = f.add(ln(-10, 4, 0, 4));
    const Handle circle = f.add(doc::Circle{{10, 0, 0}, 3});
    const auto r = f.call("fillet", Fixture::pair(line, {-5, 4}, circle, {10, 3}, R"(, "radius": 1)"));
    ASSERT_TRUE(r) << r.error().display();
    const double cx = 10 - std::sqrt(7.0);
    expect_line(f.as<doc::Line>(line), {-10, 4}, {cx, 4});
    EXPECT_EQ(f.as<doc::Circle>(circle), (doc::Circle{{10, 0, 0}, 3}));
    const auto& arc = f.last_as<doc::Arc>();
    EXPECT_NEAR(arc.center.x, cx, 1e-9);
    EXPECT_NEAR(arc.center.y, 3, 1e-9);
    // It runs from the touch point on the circle round to the line's.
    EXPECT_NEAR(arc.start, std::atan2(-0.75, std::sqrt(7.0) / 4) + 2 * kPi, 1e-9);
    EXPECT_NEAR(arc.end, kPi / 2, 1e-9);
  }
  {
    // A slanted line short of a circle off the origin: the arc is tangent
    // to both (r from the line, R + r from the circle's centre), the line
    // ends at its tangent point and the arc runs between the touch points.
    Fixture f;
    const doc::Line source = ln(-6, -4, 2, 2);
    const Vec2 hub{10, 2};
    const Handle line = f.add(source);
    const Handle circle = f.add(doc::Circle{{hub.x, hub.y, 0}, 3});
    const auto r = f.call("fillet", Fixture::pair(line, {-2, -1}, circle, {7.2, 3}, R"(, "radius": 1.5)"));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(f.as<doc::Circle>(circle), (doc::Circle{{hub.x, hub.y, 0}, 3}));
    const auto& arc = f.last_as<doc::Arc>();
    const Vec2 c = arc.center.xy();
    EXPECT_NEAR(arc.radius, 1.5, 1e-12);
    EXPECT_NEAR(c.dist(foot_on(c, source)), 1.5, 1e-9) << "distance from the arc centre to the line";
    EXPECT_NEAR(c.dist(hub), 3 + 1.5, 1e-9) << "distance from the arc centre to the circle's";
    const doc::Line& got = f.as<doc::Line>(line);
    EXPECT_EQ(got.a.xy(), (Vec2{-6, -4})) << "the kept end";
    EXPECT_NEAR(got.b.xy().dist(foot_on(c, source)), 0, 1e-9) << "the line ends at its tangent point";
    const Vec2 on_circle = hub + (c - hub).unit() * 3;
    const geom::Arc g{c, arc.radius, arc.start, arc.end};
    const bool joins = (g.start_point().dist(on_circle) < 1e-9 && g.end_point().dist(got.b.xy()) < 1e-9) ||
                       (g.start_point().dist(got.b.xy()) < 1e-9 && g.end_point().dist(on_circle) < 1e-9);
    EXPECT_TRUE(joins) << "the arc runs from the line's tangent point to the circle's";
    EXPECT_LT(g.sweep(), kPi);
  }
  {
    // Two circles: both stay, the arc lies on the side of the picks.
    Fixture f;
    const Handle c1 = f.add(doc::Circle{{0, 0, 0}, 2});
    const Handle c2 = f.add(doc::Circle{{10, 0, 0}, 2});
    ASSERT_TRUE(f.call("fillet", Fixture::pair(c1, {0, 2}, c2, {10, 2}, R"(, "radius": 4)")));
    EXPECT_EQ(f.count(), 3u);
    const auto& arc = f.last_as<doc::Arc>();
    EXPECT_NEAR(arc.center.x, 5, 1e-9);
    EXPECT_NEAR(arc.center.y, std::sqrt(11.0), 1e-9);
    // The minor arc between the touch points, below the centre.
    const geom::Arc g{arc.center.xy(), arc.radius, arc.start, arc.end};
    EXPECT_NEAR(g.start_point().dist({5.0 / 3, std::sqrt(11.0) / 3}), 0, 1e-9);
    EXPECT_LT(g.sweep(), kPi);
  }
  {
    // Two crossing arcs, radius 0: both end at the crossing nearer the picks.
    Fixture f;
    const Handle a1 = f.add(doc::Arc{{0, 0, 0}, 5, 0, kPi / 2});
    const Handle a2 = f.add(doc::Arc{{6, 0, 0}, 5, kPi / 2, kPi});
    const auto r = f.call("fillet", Fixture::pair(a1, {4.330127, 2.5}, a2, {1.669873, 2.5}, R"(, "radius": 0)"));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r->find("arc"), JsonValue(nullptr));
    EXPECT_NEAR(f.as<doc::Arc>(a1).start, 0, 1e-12);
    EXPECT_NEAR(f.as<doc::Arc>(a1).end, std::atan2(4.0, 3.0), 1e-9);
    EXPECT_NEAR(f.as<doc::Arc>(a2).start, std::atan2(4.0, -3.0), 1e-9);
    EXPECT_NEAR(f.as<doc::Arc>(a2).end, kPi, 1e-12);
  }
  {
    // An arc whose touch point lies past its end is lengthened there.
    Fixture f;
    const Handle arc = f.add(doc::Arc{{0, 0, 0}, 5, 0, kPi / 4});
    const Handle line = f.add(ln(-10, 4, 1, 4));
    ASSERT_TRUE(f.call("fillet", Fixture::pair(arc, {4.6, 1.9}, line, {0, 4}, R"(, "radius": 0)")));
    // The line y = 4 crosses the circle at (3, 4), past the arc's end.
    EXPECT_NEAR(f.as<doc::Arc>(arc).start, 0, 1e-12);
    EXPECT_NEAR(f.as<doc::Arc>(arc).end, std::atan2(4.0, 3.0), 1e-9);
    expect_line(f.as<doc::Line>(line), {-10, 4}, {3, 4});
  }
}

TEST(FilletCurves, EllipsesAndSplines) {
  {
    // An elliptical arc below a line: both meet a tangent arc of radius 1.
    Fixture f;
    const doc::Ellipse half{{0, 0, 0}, {10, 0, 0}, 0.5, 0, kPi};
    const Handle el = f.add(half);
    const Handle line = f.add(ln(-20, 6, 20, 6));
    const auto r = f.call("fillet", Fixture::pair(el, {5, 4.330127}, line, {5, 6}, R"(, "radius": 1)"));
    ASSERT_TRUE(r) << r.error().display();
    const auto& arc = f.last_as<doc::Arc>();
    EXPECT_NEAR(arc.radius, 1, 1e-12);
    EXPECT_NEAR(arc.center.y, 5, 1e-6);
    // The touch point lies right of the pick: the line keeps its left part.
    const auto& l = f.as<doc::Line>(line);
    EXPECT_NEAR(l.a.x, -20, 1e-9);
    EXPECT_NEAR(l.b.x, arc.center.x, 1e-6);
    // The ellipse keeps the part with its pick, from the touch point on.
    const auto& e = f.as<doc::Ellipse>(el);
    EXPECT_GT(e.start, 0.5);
    EXPECT_EQ(e.end, kPi);
    const geom::Ellipse g{e.center.xy(), e.major.xy(), e.ratio, e.start, e.end};
    EXPECT_NEAR(g.point(e.start).dist(arc.center.xy()), 1, 1e-6);
  }
  {
    // An open spline and a crossing line, radius 0: a sharp corner.
    Fixture f;
    const auto sp = geom::Spline::from_control({{0, 0}, {5, 10}, {10, 0}}, 2);
    const Handle spline = f.add(sp);
    const Handle line = f.add(ln(-5, 3, 4, 3));
    const auto r = f.call("fillet", Fixture::pair(spline, {1, 1.8}, line, {-2, 3}, R"(, "radius": 0)"));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r->find("arc"), JsonValue(nullptr));
    const auto& cut = f.as<geom::Spline>(spline);
    const Vec2 end = cut.eval(cut.domain().second);
    EXPECT_NEAR(end.y, 3, 1e-6);
    EXPECT_NEAR(cut.eval(cut.domain().first).dist({0, 0}), 0, 1e-9);
    EXPECT_NEAR(f.as<doc::Line>(line).b.x, end.x, 1e-6);
    // With a radius, a tangent arc joins them.
    const Handle other = f.add(ln(20, 3, 30, 3));
    const Handle sp2 = f.add(geom::Spline::from_control({{10, 0}, {15, 10}, {20, 0}}, 2));
    ASSERT_TRUE(f.call("fillet", Fixture::pair(sp2, {19, 1.8}, other, {25, 3}, R"(, "radius": 0.5)")));
    EXPECT_NEAR(f.last_as<doc::Arc>().radius, 0.5, 1e-12);
  }
}

// [SECTION] Polyline segments

TEST(FilletPolyline, SegmentsOfOnePolyline) {
  {
    Fixture f;
    const Handle pl = f.add(poly({{0, 0}, {10, 0}, {10, 10}, {20, 10}}));
    const auto r = f.call("fillet", Fixture::pair(pl, {5, 0}, pl, {10, 5}, R"(, "radius": 1)"));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r->find("arc")->if_string(), pl.hex());
    expect_vertices(f.as<doc::LwPolyline>(pl),
                    {{{0, 0}, 0}, {{9, 0}, kQuarterBulge}, {{10, 1}, 0}, {{10, 10}, 0}, {{20, 10}, 0}});
  }
  {
    // One apart: the middle segment goes and the corner is sharp.
    Fixture f;
    const Handle pl = f.add(poly({{0, 0}, {10, 0}, {12, 5}, {12, 20}}));
    ASSERT_TRUE(f.call("fillet", Fixture::pair(pl, {5, 0}, pl, {12, 10}, R"(, "radius": 0)")));
    expect_vertices(f.as<doc::LwPolyline>(pl), {{{0, 0}, 0}, {{12, 0}, 0}, {{12, 20}, 0}});
  }
  {
    // Closed: the last and the first segment are neighbours; the first pick
    // on the later one still runs the arc from the earlier.
    Fixture f;
    const Handle pl = f.add(poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, /*closed=*/true));
    ASSERT_TRUE(f.call("fillet", Fixture::pair(pl, {5, 0}, pl, {0, 5}, R"(, "radius": 2)")));
    expect_vertices(f.as<doc::LwPolyline>(pl),
                    {{{0, 10}, 0}, {{0, 2}, kQuarterBulge}, {{2, 0}, 0}, {{10, 0}, 0}, {{10, 10}, 0}});
    EXPECT_TRUE(f.as<doc::LwPolyline>(pl).closed);
    // A chamfer's first distance goes to the first-picked segment.
    const Handle sq = f.add(poly({{20, 0}, {30, 0}, {30, 10}, {20, 10}}, /*closed=*/true));
    ASSERT_TRUE(f.call("chamfer", Fixture::pair(sq, {30, 5}, sq, {25, 0}, R"(, "d1": 1, "d2": 3)")));
    expect_vertices(f.as<doc::LwPolyline>(sq), {{{20, 0}, 0}, {{27, 0}, 0}, {{30, 1}, 0}, {{30, 10}, 0}, {{20, 10}, 0}});
  }
  struct Refused {
    doc::LwPolyline pl;
    Vec2 p1, p2;
    const char* error;
  };
  const Refused refused[] = {
      {poly({{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 0}}), {5, 0}, {20, 5},
       "The segments must be adjacent or separated by one segment."},
      {poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {5, 0}, {5, 10}, "The segments are parallel."},
      {poly({{0, 0}, {5, 0}, {10, 0}, {10, 5}}), {2, 0}, {7, 0}, "The segments are parallel or in line."},
      {poly({{0, 0}, {10, 0}, {10, 10}}), {5, 0}, {5, 0}, "Select two different segments of the polyline."},
  };
  for (const auto& k : refused) {
    SCOPED_TRACE(k.error);
    Fixture f;
    const Handle h = f.add(k.pl);
    EXPECT_EQ(f.refusal("fillet", Fixture::pair(h, k.p1, h, k.p2, R"(, "radius": 1)")), k.error);
    EXPECT_EQ(f.as<doc::LwPolyline>(h), k.pl);
  }
}

TEST(FilletPolyline, EndSegmentWithALine) {
  {
    // The line's kept part becomes the polyline's first segment.
    Fixture f;
    const Handle pl = f.add(poly({{0, 5}, {0, 20}, {10, 20}}));
    const Handle line = f.add(ln(5, 0, 20, 0));
    const auto r = f.call("fillet", Fixture::pair(pl, {0, 10}, line, {15, 0}, R"(, "radius": 2)"));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r->find("arc")->if_string(), pl.hex());
    EXPECT_FALSE(f.drawing().entity(line));
    expect_vertices(f.as<doc::LwPolyline>(pl),
                    {{{20, 0}, 0}, {{2, 0}, -kQuarterBulge}, {{0, 2}, 0}, {{0, 20}, 0}, {{10, 20}, 0}});
  }
  {
    // Trim off: a loose arc with the polyline's properties, nothing else.
    Fixture f;
    doc::Drawing& d = **f.s.doc_mut();
    doc::Common c;
    c.layer = "Outline";
    const Handle pl = *d.add(doc::Space::model(), c, poly({{0, 5}, {0, 20}, {10, 20}}));
    const Handle line = f.add(ln(5, 0, 20, 0));
    ASSERT_TRUE(f.call("fillet", Fixture::pair(line, {15, 0}, pl, {0, 10}, R"(, "radius": 2, "trim": false)")));
    EXPECT_EQ(f.count(), 3u);
    EXPECT_EQ(f.last().common.layer, "Outline");
    EXPECT_EQ(f.as<doc::LwPolyline>(pl), poly({{0, 5}, {0, 20}, {10, 20}}));
    EXPECT_EQ(f.as<doc::Line>(line), ln(5, 0, 20, 0));
  }
  Fixture f;
  const Handle open = f.add(poly({{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
  const Handle closed = f.add(poly({{30, 0}, {40, 0}, {40, 10}}, true));
  const Handle line = f.add(ln(-5, -5, 50, -5));
  constexpr const char* kEndOnly = "A line fillets or chamfers with an end segment of an open polyline.";
  EXPECT_EQ(f.refusal("fillet", Fixture::pair(open, {5, 10}, line, {1, -5})), kEndOnly);
  EXPECT_EQ(f.refusal("fillet", Fixture::pair(line, {1, -5}, closed, {35, 0})), kEndOnly);
}

// [SECTION] Whole polylines

TEST(FilletPolyline, EveryCornerOfAPolyline) {
  Fixture f;
  const Handle sq = f.add(poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
  auto r = f.call("fillet", Fixture::with(sq, R"(, "polyline": true, "radius": 2)"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("filleted"), JsonValue(std::int64_t{4}));
  expect_vertices(f.as<doc::LwPolyline>(sq), {{{0, 2}, kQuarterBulge},
                                              {{2, 0}, 0},
                                              {{8, 0}, kQuarterBulge},
                                              {{10, 2}, 0},
                                              {{10, 8}, kQuarterBulge},
                                              {{8, 10}, 0},
                                              {{2, 10}, kQuarterBulge},
                                              {{0, 8}, 0}});
  // Too large on every side: the fit pass resets every corner.
  const Handle big = f.add(poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
  r = f.call("fillet", Fixture::with(big, R"(, "polyline": true, "radius": 6)"));
  EXPECT_EQ(*r->find("filleted"), JsonValue(std::int64_t{0}));
  EXPECT_EQ(f.as<doc::LwPolyline>(big).vertices.size(), 4u);
  // Open: the ends stay; a collinear vertex and a corner by an arc are skipped.
  doc::LwPolyline open = poly({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}});
  open.vertices[3].bulge = 0.5;
  const Handle ho = f.add(open);
  r = f.call("chamfer", Fixture::with(ho, R"(, "polyline": true, "d1": 1, "d2": 2)"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("chamfered"), JsonValue(std::int64_t{1}));
  const auto& out = f.as<doc::LwPolyline>(ho);
  ASSERT_EQ(out.vertices.size(), 7u);
  EXPECT_EQ(out.vertices[2].p, (Vec2{9, 0}));
  EXPECT_EQ(out.vertices[3].p, (Vec2{10, 2}));
  EXPECT_EQ(f.refusal("fillet", Fixture::with(f.add(ln(0, 0, 1, 1)), R"(, "polyline": true)")), "Select a 2D polyline.");
}

// [SECTION] The machine

TEST(FilletMachine, RadiusPicksAndOneUndoStep) {
  Fixture f;
  const Handle a = f.add(ln(1, 0, 10, 0));
  const Handle b = f.add(ln(0, 1, 0, 10));
  const auto steps = f.undo_steps();
  f.type({"fillet"});
  EXPECT_EQ(f.last_echo(), "Current settings: Mode = TRIM, Radius = 0.0000");
  EXPECT_EQ(f.prompt(), "FILLET Select first object or [Undo/Polyline/Radius/Trim/Multiple]:");
  f.type({"R"});
  EXPECT_EQ(f.prompt(), "FILLET Specify fillet radius <0.0000>:");
  f.type({"-1"});
  EXPECT_EQ(f.last_echo(), "Requires a non-negative distance.");
  f.type({"2", "20,20"});
  EXPECT_EQ(f.last_echo(), "*Invalid selection*");
  f.type({"5,0"});
  EXPECT_EQ(f.prompt(), "FILLET Select second object or shift-select to apply corner or [Radius]:");
  f.type({"0,5"});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.drawing().header->get("FILLETRAD")->as_f64(), 2.0);
  expect_line(f.as<doc::Line>(a), {10, 0}, {2, 0});
  EXPECT_NEAR(f.last_as<doc::Arc>().radius, 2, 1e-12);
  EXPECT_EQ(f.undo_steps(), steps + 1);
  // A failed corner is echoed and the first object asked for again.
  const Handle par = f.add(ln(0, 30, 10, 30));
  const Handle par2 = f.add(ln(0, 33, 10, 33));
  f.type({"f", "5,30", "5,33"});
  EXPECT_EQ(f.last_echo(), "Lines are parallel.");
  EXPECT_TRUE(f.running());
  EXPECT_EQ(f.prompt(), "FILLET Select first object or [Undo/Polyline/Radius/Trim/Multiple]:");
  f.type({""});
  (void)par, (void)par2, (void)b;
}

TEST(FilletMachine, ShiftOnTheSecondPickMakesASharpCorner) {
  for (const char* command : {"fillet", "chamfer"}) {
    Fixture f;
    const Handle a = f.add(ln(1, 0, 10, 0));
    const Handle b = f.add(ln(0, 1, 0, 10));
    f.type({command, command == std::string("fillet") ? "R" : "D", "2"});
    if (command == std::string("chamfer")) f.type({"2"});
    f.type({"5,0"});
    ASSERT_TRUE(f.s.input(engine::Input::point({0, 5}).with_shift(true)).has_value());
    EXPECT_FALSE(f.running()) << command;
    EXPECT_EQ(f.count(), 2u) << command << ": no arc or chamfer line";
    expect_line(f.as<doc::Line>(a), {10, 0}, {0, 0});
    expect_line(f.as<doc::Line>(b), {0, 10}, {0, 0});
  }
}

TEST(FilletMachine, MultipleUndoAndTrimOption) {
  Fixture f;
  const Handle a = f.add(ln(1, 0, 10, 0));
  const Handle b = f.add(ln(0, 1, 0, 10));
  const Handle c = f.add(ln(21, 0, 30, 0));
  const Handle d = f.add(ln(20, 1, 20, 10));
  const auto start = f.s.state()->drawing;
  const auto steps = f.undo_steps();
  f.type({"fillet", "R", "1", "M", "5,0", "0,5", "R", "3", "25,0", "20,5"});
  EXPECT_EQ(f.count(), 6u);
  f.type({"U", "U"});
  EXPECT_EQ(f.count(), 4u);
  EXPECT_EQ(f.as<doc::Line>(a), ln(1, 0, 10, 0));
  EXPECT_EQ(f.as<doc::Line>(d), ln(20, 1, 20, 10));
  EXPECT_EQ(f.drawing().header->get("FILLETRAD")->as_f64(), 3.0);
  f.type({"U"});
  EXPECT_EQ(f.last_echo(), "Nothing to undo.");
  // Trim option: an unknown answer is refused, "N" switches trimming off.
  f.type({"T"});
  EXPECT_EQ(f.prompt(), "FILLET Enter Trim mode option or [Trim/No trim] <Trim>:");
  f.type({"x"});
  EXPECT_EQ(f.last_echo(), "Invalid option keyword.");
  EXPECT_EQ(f.prompt(), "FILLET Select first object or [Undo/Polyline/Radius/Trim/Multiple]:");
  f.type({"T", "N", "5,0", "0,5", ""});
  EXPECT_EQ(f.drawing().header->get("TRIMMODE")->as_i64(), 0);
  EXPECT_EQ(f.as<doc::Line>(a), ln(1, 0, 10, 0));
  EXPECT_EQ(f.count(), 5u);
  EXPECT_EQ(f.undo_steps(), steps + 1);
  EXPECT_NE(f.s.state()->drawing, start);
  (void)b, (void)c;
}

TEST(FilletMachine, ChamferDistancesAngleAndPolyline) {
  Fixture f;
  f.type({"chamfer"});
  EXPECT_EQ(f.last_echo(), "(TRIM mode) Current chamfer Dist1 = 0.0000, Dist2 = 0.0000");
  EXPECT_EQ(f.prompt(), "CHAMFER Select first line or [Undo/Polyline/Distance/Angle/Trim/mEthod/Multiple]:");
  f.type({"D", "2", ""});
  EXPECT_EQ(f.drawing().header->get("CHAMFERA")->as_f64(), 2.0);
  EXPECT_EQ(f.drawing().header->get("CHAMFERB")->as_f64(), 2.0);
  f.type({"A", "3"});
  EXPECT_EQ(f.prompt(), "CHAMFER Specify chamfer angle from the first line <0>:");
  f.type({"180"});
  EXPECT_EQ(f.last_echo(), "Requires an angle from 0 to 180 degrees.");
  f.type({"A", "", "179.9"});
  EXPECT_EQ(f.drawing().header->get("CHAMMODE")->as_i64(), 1);
  EXPECT_EQ(f.drawing().header->get("CHAMFERC")->as_f64(), 3.0);
  EXPECT_NEAR(*f.drawing().header->get("CHAMFERD")->as_f64(), 179.9 * kPi / 180, 1e-12);
  f.type({"E", "D"});
  EXPECT_EQ(f.drawing().header->get("CHAMMODE")->as_i64(), 0);
  const Handle sq = f.add(poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
  f.type({"P", "5,0"});
  EXPECT_EQ(f.last_echo(), "4 lines were chamfered");
  EXPECT_EQ(f.as<doc::LwPolyline>(sq).vertices.size(), 8u);
  EXPECT_FALSE(f.running());
}

// Typed picks on curves and polylines reach the same geometry as the
// scripted calls.
TEST(FilletMachine, PicksOnCurvesAndPolylines) {
  Fixture f;
  const Handle line = f.add(ln(-10, 4, 0, 4));
  const Handle circle = f.add(doc::Circle{{10, 0, 0}, 3});
  f.type({"fillet", "R", "1", "-5,4", "10,3"});
  expect_line(f.as<doc::Line>(line), {-10, 4}, {10 - std::sqrt(7.0), 4});
  EXPECT_EQ(f.as<doc::Circle>(circle), (doc::Circle{{10, 0, 0}, 3}));
  EXPECT_NEAR(f.last_as<doc::Arc>().radius, 1, 1e-12);
  // An arc with a circle: the arc keeps its picked side of the touch point.
  const Handle arc = f.add(doc::Arc{{0, 20, 0}, 5, 0, kPi});
  const Handle wheel = f.add(doc::Circle{{12, 20, 0}, 3});
  f.type({"fillet", "R", "3", "0,25", "12,23"});
  const double cx = 43.0 / 6;
  const double cy = std::sqrt(64 - cx * cx);
  EXPECT_NEAR(f.as<doc::Arc>(arc).start, std::atan2(cy, cx), 1e-9);
  EXPECT_NEAR(f.as<doc::Arc>(arc).end, kPi, 1e-12);
  EXPECT_EQ(f.as<doc::Circle>(wheel), (doc::Circle{{12, 20, 0}, 3}));
  EXPECT_NEAR(f.last_as<doc::Arc>().center.x, cx, 1e-9);
  EXPECT_NEAR(f.last_as<doc::Arc>().center.y, 20 + cy, 1e-9);
  // A spline with a line, sharp.
  const Handle sp = f.add(geom::Spline::from_control({{30, 0}, {35, 10}, {40, 0}}, 2));
  const Handle cross = f.add(ln(25, 3, 34, 3));
  f.type({"fillet", "R", "0", "31,1.8", "28,3"});
  const auto& cut = f.as<geom::Spline>(sp);
  EXPECT_NEAR(cut.eval(cut.domain().second).y, 3, 1e-6);
  EXPECT_NEAR(f.as<doc::Line>(cross).b.y, 3, 1e-12);
  // An end segment of a polyline with a line: the line joins the polyline.
  const Handle pl = f.add(poly({{50, 5}, {50, 20}, {60, 20}}));
  const Handle foot = f.add(ln(55, 0, 70, 0));
  f.type({"fillet", "R", "2", "50,10", "65,0"});
  EXPECT_FALSE(f.drawing().entity(foot));
  EXPECT_EQ(f.as<doc::LwPolyline>(pl).vertices.size(), 5u);
  // Two segments of one polyline, chamfered.
  const Handle zig = f.add(poly({{80, 0}, {90, 0}, {90, 10}}));
  f.type({"chamfer", "D", "1", "2", "85,0", "90,5"});
  expect_vertices(f.as<doc::LwPolyline>(zig), {{{80, 0}, 0}, {{89, 0}, 0}, {{90, 2}, 0}, {{90, 10}, 0}});
}

// [SECTION] Saving

TEST(FilletCommand, FilletedGeometryAndSettingsSurviveSaving) {
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  Fixture f;
  const Handle a = f.add(ln(1, 0, 10, 0));
  const Handle b = f.add(ln(0, 1, 0, 10));
  ASSERT_TRUE(f.call("fillet", Fixture::pair(a, {5, 0}, b, {0, 5}, R"(, "radius": 2)")));
  const Handle sq = f.add(poly({{20, 0}, {30, 0}, {30, 10}, {20, 10}}, true));
  ASSERT_TRUE(f.call("fillet", Fixture::with(sq, R"(, "polyline": true, "radius": 2)")));
  f.set("FILLETRAD", doc::HVal::from_real(2));
  f.set("TRIMMODE", doc::HVal::from_int(0));
  f.set("CHAMMODE", doc::HVal::from_int(1));
  f.set("CHAMFERA", doc::HVal::from_real(1.5));
  f.set("CHAMFERB", doc::HVal::from_real(2.5));
  f.set("CHAMFERC", doc::HVal::from_real(3.5));
  f.set("CHAMFERD", doc::HVal::from_real(0.5));
  const auto dir = std::filesystem::temp_directory_path() / ("kavrel-fillet-rt-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "filleted.dxf").string();
  auto bytes = io::write_with(f.drawing(), path, io::SaveAs{});
  ASSERT_TRUE(bytes.has_value()) << bytes.error().display();
  std::ofstream(path, std::ios::binary) << *bytes;
  auto back = io::read(*bytes, path);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(back->entity(sq)->kind, f.at(sq).kind);
  EXPECT_EQ(back->model->size(), 4u);
  for (const auto& [name, value] : {std::pair{"FILLETRAD", 2.0}, std::pair{"TRIMMODE", 0.0}, std::pair{"CHAMMODE", 1.0},
                                    std::pair{"CHAMFERA", 1.5}, std::pair{"CHAMFERB", 2.5},
                                    std::pair{"CHAMFERC", 3.5}, std::pair{"CHAMFERD", 0.5}}) {
    const doc::HVal* v = back->header->get(name);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v->as_f64(), value) << name;
  }
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit ok' if not a.has_errors else 'audit errors')\n"
      "print(' '.join(sorted(e.dxftype() for e in d.modelspace())))\n"
      "p = [e for e in d.modelspace() if e.dxftype() == 'LWPOLYLINE'][0]\n"
      "print(len(p), round(sum(b for *_, b in p.get_points('xyseb')), 6))\n"
      "print(d.header['$FILLETRAD'], d.header['$CHAMFERD'])\n";
  const std::string out = test::run_ezdxf(script, path);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  EXPECT_EQ(out, "audit ok\nARC LINE LINE LWPOLYLINE\n8 1.656854\n2.0 0.5\n");
}

// A bracket outline rounded and bevelled through the machines, pictured
// through the plot path (set KAVREL_KEEP_PLOTS to a folder to keep it).
TEST(FilletCommand, BracketOutlinePlots) {
  ASSERT_EQ(std::system("command -v pngcheck >/dev/null 2>&1"), 0) << "pngcheck is needed to check written PNG files";
  Fixture f;
  const Handle outline = f.add(poly({{0, 0}, {60, 0}, {60, 12}, {14, 12}, {14, 40}, {0, 40}}, true));
  f.type({"fillet", "R", "4", "P", "30,0"});
  EXPECT_EQ(f.last_echo(), "6 lines were filleted");
  // A second bracket of loose lines: one corner chamfered, one filleted.
  f.add(ln(80, 0, 140, 0));
  f.add(ln(140, 0, 140, 12));
  f.add(ln(140, 12, 94, 12));
  f.add(ln(94, 12, 94, 40));
  f.add(ln(94, 40, 80, 40));
  f.add(ln(80, 40, 80, 0));
  f.type({"chamfer", "D", "5", "", "80,20", "100,0"});
  f.type({"fillet", "R", "6", "140,6", "120,12"});
  EXPECT_EQ(f.as<doc::LwPolyline>(outline).vertices.size(), 12u);
  // A third one bevelled all round.
  f.add(poly({{160, 0}, {220, 0}, {220, 12}, {174, 12}, {174, 40}, {160, 40}}, true));
  f.type({"chamfer", "P", "190,0"});
  EXPECT_EQ(f.last_echo(), "6 lines were chamfered");
  auto png = io::png_framed(f.drawing(), doc::Space::model(), 900, 400, std::nullopt);
  ASSERT_TRUE(png.has_value()) << png.error().display();
  const char* keep = std::getenv("KAVREL_KEEP_PLOTS");
  const auto dir = keep != nullptr ? std::filesystem::path(keep)
                                   : std::filesystem::temp_directory_path() /
                                         ("kavrel-fillet-png-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "bracket.png").string();
  std::ofstream(path, std::ios::binary) << *png;
  EXPECT_EQ(std::system(("pngcheck -q '" + path + "' >/dev/null 2>&1").c_str()), 0);
  if (keep == nullptr) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
