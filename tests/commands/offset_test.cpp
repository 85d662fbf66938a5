// OFFSET: the copy of each kind against a table of sides and distances, the
// scripted form's refusals and options, copies kept in the source's own
// space, the machine's distance, Through, Erase, Layer, Multiple and Undo,
// and copies and settings through a save.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>

#include "commands/modify/offset.hpp"
#include "doc/header.hpp"
#include "doc/shapes.hpp"
#include "ezdxf_support.hpp"
#include "geom/spline.hpp"
#include "io/io.hpp"
#include "modify_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using commands::modify::offset_kind;
using doc::Handle;
using geom::Vec2;

constexpr double kPi = std::numbers::pi;

struct Fixture : test::PieceSession {
  Handle add(doc::EntityKind k) { return *s.add_entity(std::move(k)); }
  double header_real(std::string_view name) const { return drawing().header->f64(name, -99); }
  std::int64_t header_int(std::string_view name) const { return drawing().header->i64(name, -99); }
};

doc::Line ln(double x0, double y0, double x1, double y1) { return doc::Line{{x0, y0, 0}, {x1, y1, 0}}; }

doc::LwPolyline poly(std::initializer_list<geom::PolyVertex> vs, bool closed) {
  doc::LwPolyline pl;
  pl.vertices = vs;
  pl.closed = closed;
  return pl;
}

std::vector<Vec2> points_of(const doc::LwPolyline& pl) {
  std::vector<Vec2> out;
  for (const auto& v : pl.vertices) out.push_back(v.p);
  return out;
}

void expect_points(const std::vector<Vec2>& got, const std::vector<Vec2>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << i;
  }
}

TEST(OffsetGeometry, LinesRaysCirclesAndArcs) {
  struct Case {
    doc::EntityKind source;
    double d;
    Vec2 side;
    std::optional<doc::EntityKind> want;
  };
  doc::Ray ray;
  ray.base = {1, 1, 4};
  ray.dir = {0, 1, 0.5};
  doc::Ray ray_moved = ray;
  ray_moved.base = {-1, 1, 0};  // left of +y is -x
  doc::XLine xl;
  xl.base = {0, 0, 0};
  xl.dir = {1, 0, 0};
  doc::XLine xl_moved = xl;
  xl_moved.base = {0, -2, 0};
  const Case cases[] = {
      // The side point on the line counts as left of its direction.
      {ln(0, 0, 10, 0), 2, {5, 0}, ln(0, 2, 10, 2)},
      {ln(0, 0, 10, 0), 2, {5, -7}, ln(0, -2, 10, -2)},
      {doc::Line{{0, 0, 3}, {0, 10, 3}}, 1, {5, 5}, ln(1, 0, 1, 10)},
      // A line of no length gives a copy in its own place.
      {ln(4, 4, 4, 4), 3, {0, 0}, ln(4, 4, 4, 4)},
      {ray, 2, {-5, 0}, ray_moved},
      {xl, 2, {0, -1}, xl_moved},
      {doc::Circle{{0, 0, 2}, 5}, 2, {1, 0}, doc::Circle{{0, 0, 0}, 3}},
      // On the circle: larger; the whole radius inward: nothing.
      {doc::Circle{{0, 0, 0}, 5}, 2, {5, 0}, doc::Circle{{0, 0, 0}, 7}},
      {doc::Circle{{0, 0, 0}, 5}, 5, {1, 0}, std::nullopt},
      {doc::Arc{{0, 0, 0}, 5, -kPi / 2, kPi / 2}, 1, {9, 0}, doc::Arc{{0, 0, 0}, 6, 3 * kPi / 2, kPi / 2}},
      {doc::Arc{{0, 0, 0}, 5, 0, kPi}, 5, {0, 1}, std::nullopt},
      {doc::Point{{0, 0, 0}}, 1, {1, 1}, std::nullopt},
      {doc::Polyline3d{}, 1, {1, 1}, std::nullopt},
      // Slanted, off the origin, at radii other than 1: the 3-4-5 line
      // moves 2 along its normal (1.6, 1.2) to the side picked; arcs and
      // circles keep their centre.
      {ln(1, 1, 4, 5), 2, {0, 5}, ln(-0.6, 2.2, 2.4, 6.2)},
      {ln(1, 1, 4, 5), 2, {5, 1}, ln(2.6, -0.2, 5.6, 3.8)},
      {doc::Circle{{3, -2, 0}, 4}, 1.5, {9, -2}, doc::Circle{{3, -2, 0}, 5.5}},
      {doc::Arc{{3, -2, 0}, 4, kPi / 6, 2 * kPi / 3}, 1.5, {3.5, -1}, doc::Arc{{3, -2, 0}, 2.5, kPi / 6, 2 * kPi / 3}},
      {doc::Arc{{3, -2, 0}, 4, kPi / 6, 2 * kPi / 3}, 1.5, {3, 5}, doc::Arc{{3, -2, 0}, 5.5, kPi / 6, 2 * kPi / 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source.type_name()) + " " + std::to_string(c.side.x) + "," + std::to_string(c.side.y));
    const auto got = offset_kind(c.source, c.d, c.side);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    // Slanted copies are compared to within rounding.
    const auto* gl = got->get_if<doc::Line>();
    const auto* wl = c.want->get_if<doc::Line>();
    const auto* ga = got->get_if<doc::Arc>();
    const auto* wa = c.want->get_if<doc::Arc>();
    if (gl != nullptr && wl != nullptr) {
      expect_points({gl->a.xy(), gl->b.xy()}, {wl->a.xy(), wl->b.xy()});
      EXPECT_EQ(gl->a.z, wl->a.z);
    } else if (ga != nullptr && wa != nullptr) {
      EXPECT_EQ(ga->center, wa->center);
      EXPECT_NEAR(ga->radius, wa->radius, 1e-12);
      EXPECT_NEAR(ga->start, wa->start, 1e-12);
      EXPECT_NEAR(ga->end, wa->end, 1e-12);
    } else {
      EXPECT_EQ(*got, *c.want);
    }
  }
}

TEST(OffsetGeometry, PolylinesSpanBySpan) {
  // A closed rectangle: outward keeps four corners of the larger one; inward
  // by more than half its height still gives four, reversed, and no error.
  const auto rect = poly({{{0, 0}, 0, 0, 0}, {{10, 0}, 0, 0, 0}, {{10, 4}, 0, 0, 0}, {{0, 4}, 0, 0, 0}}, true);
  auto out = commands::modify::offset_polyline(rect, 1, {20, 2});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->closed);
  expect_points(points_of(*out), {{-1, -1}, {11, -1}, {11, 5}, {-1, 5}});
  out = commands::modify::offset_polyline(rect, 3, {5, 2});
  ASSERT_TRUE(out);
  expect_points(points_of(*out), {{3, 3}, {7, 3}, {7, 1}, {3, 1}});

  // An arc span keeps its bulge from the offset arc; widths and elevation go.
  auto bay = poly({{{0, 0}, 0, 1, 1}, {{10, 0}, 1, 0, 0}, {{10, 2}, 0, 0, 0}, {{0, 2}, 0, 0, 0}}, false);
  bay.const_width = 0.25;
  bay.elevation = 7;
  bay.plinegen = true;
  out = commands::modify::offset_polyline(bay, 0.5, {5, -1});
  ASSERT_TRUE(out);
  expect_points(points_of(*out), {{0, -0.5}, {10, -0.5}, {10, 2.5}, {0, 2.5}});
  EXPECT_NEAR(out->vertices[1].bulge, 1, 1e-12);
  EXPECT_EQ(out->vertices[0].start_width, 0);
  EXPECT_EQ(out->const_width, 0.25);
  EXPECT_EQ(out->elevation, 0);
  EXPECT_FALSE(out->plinegen);
  // Inward the arc collapses and is dropped: its neighbours, parallel here,
  // meet at the start of the later one.
  out = commands::modify::offset_polyline(bay, 1.5, {5, 1});
  ASSERT_TRUE(out);
  expect_points(points_of(*out), {{0, 1.5}, {10, 0.5}, {0, 0.5}});
  // A dropped arc between lines that cross: they meet at their crossing.
  const auto kink = poly({{{0, 0}, 0, 0, 0}, {{10, 0}, 1, 0, 0}, {{10, 2}, 0, 0, 0}, {{0, 12}, 0, 0, 0}}, false);
  out = commands::modify::offset_polyline(kink, 1.5, {5, 1});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->vertices.size(), 3u);
  const Vec2 meet = out->vertices[1].p;
  EXPECT_NEAR(meet.y, 1.5, 1e-9);
  // On the offset of the slanted span x + y = 12 - 1.5·√2.
  EXPECT_NEAR(meet.x + meet.y, 12 - 1.5 * std::sqrt(2.0), 1e-9);

  // A triangle of 60 degree corners, slanted and off the origin: outward
  // and inward each span of the copy lies the distance from its source
  // span's line, on the side asked for (corners at d / sin 30° from the
  // source's, not d·√2 as at a right angle).
  const double r3 = std::sqrt(3.0);
  const auto tri = poly({{{2, 1}, 0, 0, 0}, {{8, 1}, 0, 0, 0}, {{5, 1 + 3 * r3}, 0, 0, 0}}, true);
  for (const auto& [d, side, outward] : {std::tuple{1.0, Vec2{5, -3}, true}, std::tuple{0.5, Vec2{5, 2}, false}}) {
    SCOPED_TRACE(outward ? "triangle outward" : "triangle inward");
    out = commands::modify::offset_polyline(tri, d, side);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->vertices.size(), 3u);
    const Vec2 mid{5, 1 + r3};  // the triangle's centre
    for (std::size_t i = 0; i < 3; ++i) {
      const Vec2 a = tri.vertices[i].p, b = tri.vertices[(i + 1) % 3].p;
      const Vec2 u = (b - a).unit();
      for (const Vec2 q : {out->vertices[i].p, out->vertices[(i + 1) % 3].p}) {
        EXPECT_NEAR(std::fabs(u.cross(q - a)), d, 1e-9) << "span " << i << ": distance from its source";
      }
      EXPECT_NEAR(out->vertices[i].p.dist(a), d / 0.5, 1e-9) << "corner " << i;
      EXPECT_EQ(out->vertices[i].p.dist(mid) > a.dist(mid), outward) << "corner " << i << ": the side";
    }
  }

  // Collinear spans meet at the start of the later one: n + 1 vertices.
  const auto straight = poly({{{0, 0}, 0, 0, 0}, {{5, 0}, 0, 0, 0}, {{10, 0}, 0, 0, 0}}, false);
  out = commands::modify::offset_polyline(straight, 1, {3, 3});
  ASSERT_TRUE(out);
  expect_points(points_of(*out), {{0, 1}, {5, 1}, {10, 1}});
  EXPECT_FALSE(commands::modify::offset_polyline(poly({{{1, 1}, 0, 0, 0}}, false), 1, {0, 0}));
}

TEST(OffsetGeometry, EllipsesAndSplinesThroughSamples) {
  // A full ellipse: a closed polyline of straight spans, inward toward a
  // point inside.
  const doc::Ellipse full{{0, 0, 0}, {4, 0, 0}, 0.5, 0, 2 * kPi};
  auto got = offset_kind(full, 0.5, {0, 0});
  ASSERT_TRUE(got);
  const auto* pl = got->get_if<doc::LwPolyline>();
  ASSERT_NE(pl, nullptr);
  EXPECT_TRUE(pl->closed);
  EXPECT_NEAR(pl->vertices.front().p.x, 3.5, 1e-6);
  EXPECT_NEAR(pl->vertices.front().p.y, 0, 1e-6);
  EXPECT_LT(pl->vertices.front().p.dist(pl->vertices.back().p), 1e-9);
  EXPECT_TRUE(std::ranges::all_of(pl->vertices, [](const auto& v) { return v.bulge == 0; }));
  got = offset_kind(full, 0.5, {10, 0});
  EXPECT_NEAR(got->get_if<doc::LwPolyline>()->vertices.front().p.x, 4.5, 1e-6);
  // An elliptical arc: open, and its inside is the region against its chord.
  const doc::Ellipse upper{{0, 0, 0}, {4, 0, 0}, 0.5, 0, kPi};
  got = offset_kind(upper, 0.5, {0, 0.5});
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->get_if<doc::LwPolyline>()->closed);
  // The open end's direction comes from its first chord, so only near.
  EXPECT_NEAR(got->get_if<doc::LwPolyline>()->vertices.front().p.x, 3.5, 0.02);
  got = offset_kind(upper, 0.5, {0, 5});
  EXPECT_NEAR(got->get_if<doc::LwPolyline>()->vertices.front().p.x, 4.5, 0.02);

  // A spline sampled into many points is refitted through 41, each the
  // distance away from the source.
  geom::Spline hump;
  hump.degree = 2;
  hump.knots = {0, 0, 0, 1, 1, 1};
  hump.control = {{0, 0}, {5, 4}, {10, 0}};
  got = offset_kind(hump, 1, {5, 10});
  ASSERT_TRUE(got);
  const auto* sp = got->get_if<geom::Spline>();
  ASSERT_NE(sp, nullptr);
  ASSERT_EQ(sp->fit.size(), 41u);
  const auto source = hump.tessellate(0.0001);
  for (Vec2 f : sp->fit) {
    double best = std::numeric_limits<double>::infinity();
    for (Vec2 q : source) best = std::min(best, f.dist(q));
    EXPECT_NEAR(best, 1, 2e-3);
  }
  EXPECT_GT(sp->eval(0.5 * (sp->domain().first + sp->domain().second)).y, hump.eval(0.5).y);
  hump.closed = true;
  got = offset_kind(hump, 1, {5, 10});
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->get_if<geom::Spline>()->closed);

  // The point list rules on their own.
  EXPECT_TRUE(commands::modify::offset_points({}, false, 1).empty());
  const Vec2 one[] = {{2, 3}};
  EXPECT_EQ(commands::modify::offset_points(one, false, 1).front(), (Vec2{2, 4}));
  EXPECT_EQ(commands::modify::offset_points(one, true, 1).front(), (Vec2{2, 3}));
  std::vector<Vec2> many;
  for (int i = 0; i < 100; ++i) many.push_back({static_cast<double>(i), 0});
  const auto thin = commands::modify::decimate(many);
  ASSERT_EQ(thin.size(), 41u);
  EXPECT_EQ(thin[1], (Vec2{2, 0}));  // floor(1 × 100 / 40)
  EXPECT_EQ(thin[39], (Vec2{97, 0}));
  EXPECT_EQ(thin.back(), (Vec2{99, 0}));
}

TEST(OffsetCommand, RefusalsChangeNothing) {
  struct Case {
    const char* params;  // "$L" stands for the line, "$P" for the point
    const char* error;
  };
  const Case cases[] = {
      {R"({"distance": 1, "side": [0, 1]})", "invalid parameters for `offset`: `handle` is required"},
      {R"({"handle": "$L", "side": [0, 1]})", "invalid parameters for `offset`: `distance` (number) is required"},
      {R"({"handle": "$L", "distance": 1})", "invalid parameters for `offset`: `side` ([x, y]) is required"},
      {R"({"handle": "FFFF0", "distance": 1, "side": [0, 1]})", "invalid parameters for `offset`: no such object"},
      {R"({"handle": "$P", "distance": 1, "side": [0, 1]})",
       "invalid parameters for `offset`: cannot offset that object"},
      {R"({"handle": "$L", "distance": 1, "side": [0, 1], "layer": "other"})",
       "invalid parameters for `offset`: `layer` is \"source\" or \"current\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    Fixture f;
    const Handle line = f.add(ln(0, 0, 10, 0));
    const Handle point = f.add(doc::Point{{1, 1, 0}});
    std::string params = c.params;
    if (const auto at = params.find("$L"); at != std::string::npos) params.replace(at, 2, line.hex());
    if (const auto at = params.find("$P"); at != std::string::npos) params.replace(at, 2, point.hex());
    const auto before = f.s.state()->drawing;
    const auto steps = f.undo_steps();
    EXPECT_EQ(f.refusal("offset", params), c.error);
    EXPECT_EQ(f.s.state()->drawing, before);
    EXPECT_EQ(f.undo_steps(), steps);
  }
}

TEST(OffsetCommand, ScriptedOptionsAndSpaces) {
  Fixture f;
  const Handle line = f.add(ln(0, 0, 10, 0));
  const Handle other = f.add(ln(0, 50, 10, 50));
  // A negative distance counts by its size; only the first handle is used.
  const auto steps = f.undo_steps();
  Handle h = f.handle_of(f.call(
      "offset", R"({"handles": [")" + line.hex() + R"(", ")" + other.hex() + R"("], "distance": -2, "side": [3, -1]})"));
  EXPECT_EQ(f.as<doc::Line>(h), ln(0, -2, 10, -2));
  EXPECT_EQ(f.count(), 3u);
  EXPECT_EQ(f.undo_steps(), steps + 1);
  // "CURRENT" puts the copy on CLAYER; erase removes the source.
  {
    doc::Drawing& d = **f.s.doc_mut();
    d.ensure_layer("Walls");
    d.header.mut().set("CLAYER", doc::HVal::from_str("Walls"));
  }
  h = f.handle_of(f.call("offset", Fixture::with(line, R"(, "distance": 1, "side": [0, 5], "layer": "CURRENT", "erase": true)")));
  EXPECT_EQ(f.drawing().entity(h)->common.layer, "Walls");
  EXPECT_EQ(f.as<doc::Line>(h), ln(0, 1, 10, 1));
  EXPECT_FALSE(f.drawing().entity(line));
  // A locked source is copied but stays.
  f.lock(other);
  h = f.handle_of(f.call("offset", Fixture::with(other, R"(, "distance": 1, "side": [0, 55], "erase": true)")));
  EXPECT_EQ(f.as<doc::Line>(h), ln(0, 51, 10, 51));
  EXPECT_EQ(f.drawing().entity(h)->common.layer, "Fixed");
  EXPECT_TRUE(f.drawing().entity(other));
  // A source in a layout gets its copy there, even with model space current.
  doc::Drawing& d = **f.s.doc_mut();
  const auto paper = doc::Space::paper("Layout1");
  const Handle sheet = *d.add(paper, doc::Common{}, doc::Circle{{5, 5, 0}, 2});
  h = f.handle_of(f.call("offset", Fixture::with(sheet, R"(, "distance": 1, "side": [50, 50])")));
  EXPECT_EQ(*f.drawing().space_of(h), paper);
  EXPECT_EQ(f.as<doc::Circle>(h).radius, 3);
}

TEST(OffsetMachine, DistanceOptionsAndOneStep) {
  Fixture f;
  const Handle line = f.add(ln(0, 0, 10, 0));
  const auto steps = f.undo_steps();
  f.type({"offset"});
  EXPECT_EQ(f.last_echo(), "Current settings: Erase source=No  Layer=Source  OFFSETGAPTYPE=0");
  EXPECT_EQ(f.prompt(), std::string("OFFSET ") + "Specify offset distance or [Through/Erase/Layer] <Through>:");
  // Two coinciding points ask again for the second.
  f.type({"1,1", "1,1"});
  EXPECT_EQ(f.last_echo(), "Requires a positive distance.");
  EXPECT_EQ(f.prompt(), std::string("OFFSET ") + "Specify second point:");
  f.type({"1,3"});
  EXPECT_EQ(f.header_real("OFFSETDIST"), 2);
  EXPECT_EQ(f.prompt(), std::string("OFFSET ") + "Select object to offset or [Exit/Undo] <Exit>:");
  f.type({"5,0"});
  EXPECT_EQ(f.s.selection(), std::vector<Handle>{line});
  EXPECT_EQ(f.prompt(), std::string("OFFSET ") + "Specify point on side to offset or [Exit/Multiple/Undo] <Exit>:");
  f.type({"5,-4"});
  EXPECT_EQ(f.last_as<doc::Line>(), ln(0, -2, 10, -2));
  EXPECT_TRUE(f.s.selection().empty());
  f.type({"40,40"});
  EXPECT_EQ(f.last_echo(), "*Invalid selection*");
  f.type({""});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.undo_steps(), steps + 1);

  // Zero and negative distances are refused; a typed one is kept for the
  // next run.
  f.type({"offset", "0"});
  EXPECT_EQ(f.last_echo(), "Requires a positive distance.");
  f.type({"-3"});
  EXPECT_EQ(f.last_echo(), "Requires a positive distance.");
  f.type({"2.5", "E"});
  EXPECT_EQ(f.header_real("OFFSETDIST"), 2.5);
  f.type({"offset"});
  EXPECT_EQ(f.prompt(), std::string("OFFSET ") + "Specify offset distance or [Through/Erase/Layer] <2.5>:");
  // The erase question: a bad answer keeps it; "yes" sets OFFSETERASE.
  f.type({"E"});
  EXPECT_EQ(f.prompt(), std::string("OFFSET ") + "Erase source object after offsetting? [Yes/No] <No>:");
  f.type({"maybe"});
  EXPECT_EQ(f.last_echo(), "Invalid option keyword.");
  f.type({"yes", "L", "c"});
  EXPECT_EQ(f.header_int("OFFSETERASE"), 1);
  EXPECT_EQ(f.header_int("OFFSETLAYER"), 1);
  f.type({"", "5,-2", "5,-9", ""});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.last_as<doc::Line>(), ln(0, -4.5, 10, -4.5));
  EXPECT_EQ(f.count(), 2u);  // the picked copy was erased
  f.type({"offset"});
  EXPECT_EQ(f.last_echo(), "Current settings: Erase source=Yes  Layer=Current  OFFSETGAPTYPE=0");
  f.type({"E"});
}

TEST(OffsetMachine, ThroughMultipleAndUndo) {
  Fixture f;
  const Handle circle = f.add(doc::Circle{{0, 0, 0}, 5});
  const Handle point = f.add(doc::Point{{30, 30, 0}});
  const auto steps = f.undo_steps();
  // Enter in a new drawing chooses Through.
  f.type({"offset", ""});
  EXPECT_EQ(f.prompt(), std::string("OFFSET ") + "Select object to offset or [Exit/Undo] <Exit>:");
  f.type({"5,0"});
  EXPECT_EQ(f.prompt(), std::string("OFFSET ") + "Specify through point or [Exit/Multiple/Undo] <Exit>:");
  // The preview follows the cursor.
  const auto shown = f.s.preview({8, 0});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NEAR(shown[0].kind.get_if<doc::Circle>()->radius, 8, 1e-3);
  f.type({"M"});
  EXPECT_EQ(f.prompt(), std::string("OFFSET ") + "Specify through point or [Exit/Undo] <next object>:");
  // Each copy is offset from the one before.
  f.type({"0,7", "0,8", "0,10"});
  EXPECT_NEAR(f.last_as<doc::Circle>().radius, 10, 1e-3);
  EXPECT_EQ(f.count(), 5u);
  // Undo removes the last copy and offsets from its source again, while the
  // drawing's settings stay as they are now.
  (*f.s.doc_mut())->header.mut().set("OFFSETERASE", doc::HVal::from_int(0));
  f.type({"U"});
  EXPECT_EQ(f.count(), 4u);
  EXPECT_NEAR(f.last_as<doc::Circle>().radius, 8, 1e-3);
  EXPECT_EQ(f.header_int("OFFSETERASE"), 0);
  f.type({"0,9"});
  EXPECT_NEAR(f.last_as<doc::Circle>().radius, 9, 1e-3);
  // Enter leaves Multiple and asks for the next object; a point cannot be
  // offset.
  f.type({""});
  EXPECT_EQ(f.prompt(), std::string("OFFSET ") + "Select object to offset or [Exit/Undo] <Exit>:");
  f.type({"30,30", "31,31"});
  EXPECT_EQ(f.last_echo(), "Cannot offset that object.");
  EXPECT_EQ(f.prompt(), std::string("OFFSET ") + "Select object to offset or [Exit/Undo] <Exit>:");
  f.type({"U", "U", "U", "U"});
  EXPECT_EQ(f.count(), 2u);
  EXPECT_EQ(f.last_echo(), "Nothing to undo.");
  f.type({"5,0", "0,6", "exit"});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.count(), 3u);
  EXPECT_TRUE(f.drawing().entity(circle));
  EXPECT_TRUE(f.drawing().entity(point));
  EXPECT_EQ(f.undo_steps(), steps + 1);
}

TEST(OffsetCommand, CopiesAndSettingsSurviveSaving) {
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  Fixture f;
  const Handle pl = f.add(poly({{{0, 0}, 0.5, 0, 0}, {{10, 0}, 0, 0, 0}, {{10, 4}, 0, 0, 0}}, false));
  const Handle el = f.add(doc::Ellipse{{5, 40, 0}, {4, 0, 0}, 0.5, 0, 2 * kPi});
  geom::Spline hump;
  hump.degree = 2;
  hump.knots = {0, 0, 0, 1, 1, 1};
  hump.control = {{0, 60}, {5, 64}, {10, 60}};
  const Handle sp = f.add(hump);
  for (const Handle h : {pl, el, sp}) {
    ASSERT_TRUE(f.call("offset", Fixture::with(h, R"(, "distance": 1, "side": [5, 100])"))) << h.hex();
  }
  {
    doc::Header& hd = (*f.s.doc_mut())->header.mut();
    hd.set("OFFSETDIST", doc::HVal::from_real(2.5));
    hd.set("OFFSETERASE", doc::HVal::from_int(1));
    hd.set("OFFSETLAYER", doc::HVal::from_int(1));
    hd.set("TRIMMODE", doc::HVal::from_int(0));
    hd.set("EDGEMODE", doc::HVal::from_int(1));
    hd.set("PROJMODE", doc::HVal::from_int(2));
    hd.set("TRIMEXTENDMODE", doc::HVal::from_int(0));
  }
  const auto dir = std::filesystem::temp_directory_path() / ("kavrel-offset-rt-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "offset.dxf").string();
  auto bytes = io::write_with(f.drawing(), path, io::SaveAs{});
  ASSERT_TRUE(bytes.has_value()) << bytes.error().display();
  std::ofstream(path, std::ios::binary) << *bytes;
  auto back = io::read(*bytes, path);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(back->model->size(), 6u);
  EXPECT_EQ(back->header->f64("OFFSETDIST", 0), 2.5);
  for (const char* name : {"OFFSETERASE", "OFFSETLAYER", "TRIMMODE", "EDGEMODE", "PROJMODE", "TRIMEXTENDMODE"}) {
    EXPECT_EQ(back->header->i64(name, -1), f.drawing().header->i64(name, -2)) << name;
  }
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit ok' if not a.has_errors else 'audit errors')\n"
      "print(' '.join(sorted(e.dxftype() for e in d.modelspace())))\n"
      "print(d.header.get('$OFFSETDIST'), d.header.get('$PROJMODE'))\n";
  const std::string out = test::run_ezdxf(script, path);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  EXPECT_EQ(out, "audit ok\nELLIPSE LWPOLYLINE LWPOLYLINE LWPOLYLINE SPLINE SPLINE\n2.5 2\n");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
