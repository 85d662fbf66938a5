// PEDIT's option engine: the fit and spline geometry, the scripted options
// with their refusals (nothing changed, no undo step), the all-handles-first
// check of the JSON form and Join with its locked-layer and space rules.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::PolyVertex;
using geom::Vec2;

doc::Line seg(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

// Builds straight spans with zero widths; a test that needs a bulge or a width sets it on the
// vertex afterwards.
doc::LwPolyline poly(std::initializer_list<Vec2> pts, bool closed = false) {
  doc::LwPolyline pl;
  for (const Vec2 p : pts) pl.vertices.push_back({p, 0, 0, 0});
  pl.closed = closed;
  return pl;
}

// rest is either empty or begins with its own comma, so that the result is valid JSON in both
// cases.
std::string with(Handle h, std::string_view rest) { return "{\"handle\": \"" + h.hex() + "\"" + std::string(rest) + "}"; }

// A missing entity or one of another kind is recorded as a failure and an empty polyline is
// returned, so the caller can go on without a null check. The result shows the entity as it stood
// at the call; ask again after an edit.
const doc::LwPolyline& pl_of(const test::DrawSession& f, Handle h) {
  static const doc::LwPolyline none;
  const auto e = f.drawing().entity(h);
  const auto* p = e ? e->kind.get_if<doc::LwPolyline>() : nullptr;
  EXPECT_NE(p, nullptr);
  return p != nullptr ? *p : none;
}

TEST(ModifyPedit, FitGeometry) {
  using commands::reshape::fit_vertices;
  // One slot for each vertex; an empty slot leaves the tangent there to be worked out from the
  // points.
  const std::vector<std::optional<Vec2>> none(3);
  // Two vertices are only straightened.
  auto two = poly({{0, 0}, {5, 0}}).vertices;
  // A curved span goes in, so the 0 below shows that the old bulge is dropped and not merely left
  // alone.
  two[0].bulge = 0.7;
  EXPECT_EQ(fit_vertices(two, false, none)[0].bulge, 0);
  // Fitting puts one new vertex into each span. Closed, three vertices have three spans and give
  // 6; open, as in the next call, they have two spans and give 2 * 2 + 1 = 5.
  EXPECT_EQ(fit_vertices(poly({{0, 0}, {4, 0}, {2, 3}}).vertices, true, none).size(), 6u);
  const auto open = fit_vertices(poly({{0, 0}, {4, 0}, {6, 3}}).vertices, false, none);
  ASSERT_EQ(open.size(), 5u);
  EXPECT_EQ(open.front().p, (Vec2{0, 0}));
  EXPECT_EQ(open.back().p, (Vec2{6, 3}));
  // Old vertices keep their exact place at the even indices, and the odd ones are the new joints.
  EXPECT_EQ(open[2].p, (Vec2{4, 0}));
  // The open ends bend the same way as the middle: all left turns here.
  for (std::size_t i = 0; i + 1 < open.size(); ++i) EXPECT_GT(open[i].bulge, 0) << i;
  // Collinear points: straight halves joined at the span middles.
  const auto line = fit_vertices(poly({{0, 0}, {2, 0}, {6, 0}}).vertices, false, none);
  ASSERT_EQ(line.size(), 5u);
  for (const auto& v : line) EXPECT_NEAR(v.bulge, 0, 1e-12);
  // The spans run from 0 to 2 and from 2 to 6, so their middles are at 1 and 4.
  EXPECT_NEAR(line[1].p.x, 1, 1e-12);
  EXPECT_NEAR(line[3].p.x, 4, 1e-12);
  // A given tangent is used as it is: straight up at a collinear middle.
  std::vector<std::optional<Vec2>> up(3);
  up[1] = Vec2{0, 1};
  // Without the given tangent these points would fit to straight halves, as above. The bulge read
  // here is that of the second half of the first span, the one that arrives at the vertex with the
  // tangent.
  EXPECT_GT(std::fabs(fit_vertices(poly({{0, 0}, {2, 0}, {4, 0}}).vertices, false, up)[1].bulge), 0.01);
}

TEST(ModifyPedit, SplineGeometryAndItsBound) {
  using commands::reshape::spline_vertices;
  const auto square = poly({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true).vertices;
  // A closed outline has as many spans as vertices: 4 * 8 = 32. The sample count is held between 1
  // and 64, so 0 and -3 give 4 vertices and 1000 gives 256.
  EXPECT_EQ(spline_vertices(square, true, 8).size(), 32u);
  EXPECT_EQ(spline_vertices(square, true, 0).size(), 4u);
  EXPECT_EQ(spline_vertices(square, true, -3).size(), 4u);
  EXPECT_EQ(spline_vertices(square, true, 1000).size(), 4u * 64);
  // The same corners taken as open lose the closing span and gain an end point: 3 * 8 + 1 = 25.
  // The curve then starts and ends on the outer corners.
  const auto open = spline_vertices(square, false, 8);
  ASSERT_EQ(open.size(), 25u);
  EXPECT_NEAR(open.front().p.dist({0, 0}), 0, 1e-12);
  EXPECT_NEAR(open.back().p.dist({0, 4}), 0, 1e-12);
  // Every sample lies on the kernel's spline through those control points.
  const auto sp = geom::Spline::from_control({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 3);
  // Samples are evenly spaced in the parameter, not in length, so number i of 24 is compared at i
  // / 24.
  for (std::size_t i = 0; i < open.size(); ++i) EXPECT_NEAR(open[i].p.dist(sp.eval(i / 24.0)), 0, 1e-12) << i;
  // Three points are too few for a cubic curve. The samples must still agree with what the kernel
  // makes of the same points, here 2 * 4 + 1 = 9 of them.
  const auto three = spline_vertices(poly({{0, 0}, {4, 0}, {4, 4}}).vertices, false, 4);
  const auto quad = geom::Spline::from_control({{0, 0}, {4, 0}, {4, 4}}, 3);
  ASSERT_EQ(three.size(), 9u);
  for (std::size_t i = 0; i < three.size(); ++i) EXPECT_NEAR(three[i].p.dist(quad.eval(i / 8.0)), 0, 1e-12) << i;
  // However many samples are asked for, the output stays near the cap.
  std::vector<PolyVertex> many;
  for (int i = 0; i < 10000; ++i) many.push_back({{static_cast<double>(i), static_cast<double>(i % 7)}, 0, 0, 0});
  // 64 samples for 10000 spans would be 640000 vertices. The count is cut to 2 for each span,
  // which gives 20000 closed and 2 * 9999 + 1 = 19999 open.
  EXPECT_EQ(spline_vertices(many, true, 64).size(), 20000u);
  EXPECT_EQ(spline_vertices(many, false, 64).size(), 2u * 9999 + 1);
  many.resize(30000, many.back());
  // With 30000 spans the cut stops at one sample for each, since going lower would lose spans.
  EXPECT_EQ(spline_vertices(many, true, 64).size(), 30000u);
}

TEST(ModifyPedit, ScriptedRefusalsChangeNothing) {
  test::DrawSession f;
  const Handle pl = *f.s.add_entity(poly({{0, 0}, {10, 0}, {10, 5}}));
  const Handle line = *f.s.add_entity(seg({0, 20}, {5, 20}));
  const Handle circle = *f.s.add_entity(doc::Circle{{0, 0, 0}, 3});
  const Handle closed = *f.s.add_entity(poly({{0, 30}, {3, 30}, {3, 33}}, true));
  doc::LwPolyline bent = poly({{0, 40}, {4, 40}});
  // The bulge gives Decurve something to change, so the refusal for this polyline is due to its
  // locked layer and not to a lack of work.
  bent.vertices[0].bulge = 0.5;
  const Handle fixed = *f.s.add_entity(bent);
  f.lock(fixed);
  // The valid handle comes first on purpose: had the command edited while it checked, the polyline
  // would already be closed when the circle is refused.
  const std::string two = R"({"handles": [")" + pl.hex() + R"(", ")" + circle.hex() + R"("], "option": "close"})";
  struct Case {
    std::string params;
    const char* error;
  };
  // The texts are complete messages. Errors in the parameters carry the command's prefix, while
  // refusals about the object itself don't. Index 3 in the last tangent row is one past the end of
  // the three-vertex polyline.
  const Case cases[] = {
      {R"({"option": "close"})", "invalid parameters for `pedit`: `handle` is required"},
      {with(pl, ""), "invalid parameters for `pedit`: `option` is required"},
      {with(pl, R"(, "option": "x")"), "invalid parameters for `pedit`: unknown option"},
      {with(pl, R"(, "option": "ltype gen")"), "invalid parameters for `pedit`: unknown option"},
      {with(pl, R"(, "option": "width", "width": -0.5)"), "invalid parameters for `pedit`: width must be non-negative"},
      {with(circle, R"(, "option": "close")"), "Object selected is not a polyline."},
      {with(line, R"(, "option": "close", "convert": false)"), "Object selected is not a polyline."},
      {with(fixed, R"(, "option": "decurve")"), "The object is on a locked layer."},
      {with(fixed, R"(, "option": "join", "handles2": [")" + line.hex() + "\"]"), "The object is on a locked layer."},
      {with(closed, R"(, "option": "join", "handles2": [")" + line.hex() + "\"]"),
       "Cannot join to a closed polyline."},
      {with(pl, R"(, "option": "fit", "tangents": 3)"),
       "invalid parameters for `pedit`: `tangents` must be an array of {index, angle | direction}"},
      {with(pl, R"(, "option": "fit", "tangents": [{"angle": 3}])"),
       "invalid parameters for `pedit`: each tangent needs an `index`"},
      {with(pl, R"(, "option": "fit", "tangents": [{"index": 0}])"),
       "invalid parameters for `pedit`: each tangent needs an `angle` (degrees) or a `direction`"},
      {with(pl, R"(, "option": "fit", "tangents": [{"index": 0, "direction": [0, 0]}])"),
       "invalid parameters for `pedit`: a tangent direction can't be zero"},
      {with(pl, R"(, "option": "fit", "tangents": [{"index": 3, "angle": 0}])"),
       "invalid parameters for `pedit`: tangent vertex index out of range"},
      // The first handle is fine, the second is not: neither changes.
      {two, "Object selected is not a polyline."},
      {R"({"handles": [")" + pl.hex() + R"(", "FFFF"], "option": "reverse"})", "no such object"},
      {R"({"handles": [")" + pl.hex() + R"(", ")" + fixed.hex() + R"("], "option": "width", "width": 2})",
       "The object is on a locked layer."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.params);
    // All rows share one session, so the state is taken again before each call and a change is
    // pinned to the row that made it.
    const auto before = f.s.state()->drawing;
    EXPECT_EQ(f.refusal("pedit", k.params), k.error);
    EXPECT_EQ(f.s.state()->drawing, before);
    // Adding the entities left no undo step, so the count has to stay at 0 through all the rows.
    EXPECT_EQ(f.undo_steps(), 0u);
  }
}

TEST(ModifyPedit, ScriptedOptions) {
  test::DrawSession f;
  doc::LwPolyline wide = poly({{0, 0}, {10, 0}, {10, 5}});
  // Bulge 0.3, start width 1 and end width 2 on the middle vertex: three different values, so that
  // a reversal that forgets or swaps one is noticed.
  wide.vertices[1] = {{10, 0}, 0.3, 1, 2};
  const Handle pl = *f.s.add_entity(wide);
  const Handle dot = *f.s.add_entity(poly({{7, 7}}));
  const Handle other = *f.s.add_entity(poly({{0, 9}, {4, 9}}));
  auto ok = [&](std::string_view params) {
    auto r = f.call("pedit", params);
    ASSERT_TRUE(r.has_value()) << params << ": " << r.error().display();
  };
  ok(with(dot, R"(, "option": "C")"));
  EXPECT_FALSE(pl_of(f, dot).closed);  // one vertex cannot close
  ok(with(pl, R"(, "option": "Close")"));
  EXPECT_TRUE(pl_of(f, pl).closed);
  ok(with(pl, R"(, "option": "o")"));
  EXPECT_FALSE(pl_of(f, pl).closed);
  ok(with(pl, R"(, "option": "reverse")"));
  EXPECT_EQ(pl_of(f, pl).vertices.front().p, (Vec2{10, 5}));
  // The curved span is now walked from (10,5) to (10,0), so its bulge moves to the first vertex
  // and changes sign.
  EXPECT_DOUBLE_EQ(pl_of(f, pl).vertices[0].bulge, -0.3);
  ok(with(pl, R"(, "option": "r")"));
  // Reversing twice must restore the complete polyline, both widths and the open state included.
  EXPECT_EQ(pl_of(f, pl), wide);
  ok(with(pl, R"(, "option": "decurve")"));
  EXPECT_EQ(pl_of(f, pl).vertices[1].bulge, 0);
  // Width 0 is a valid value and has to replace the widths stored at the vertices, not just the
  // constant one.
  ok(with(pl, R"(, "option": "width", "width": 0)"));
  EXPECT_EQ(pl_of(f, pl).vertices[1].end_width, 0);
  EXPECT_EQ(pl_of(f, pl).const_width, 0);
  // Without "on" the option toggles. With "on" it sets the value, so the second call leaves the
  // flag true and the third, a toggle again, clears it.
  ok(with(pl, R"(, "option": "ltypegen")"));
  EXPECT_TRUE(pl_of(f, pl).plinegen);
  ok(with(pl, R"(, "option": "l", "on": true)"));
  EXPECT_TRUE(pl_of(f, pl).plinegen);
  ok(with(pl, R"(, "option": "ltypegen")"));
  EXPECT_FALSE(pl_of(f, pl).plinegen);
  // Fit and Spline, with the sample count from the header.
  ok(with(pl, R"(, "option": "fit", "tangents": [{"index": 0, "angle": 90}])"));
  // Two open spans fit to 2 * 2 + 1 = 5 vertices, which are then the control points of the spline
  // below. The blanks around the header value there must not stop it from being read as 2.
  EXPECT_EQ(pl_of(f, pl).vertices.size(), 5u);
  (*f.s.doc_mut())->header.mut().set_str("SPLINESEGS", " 2 ");
  ok(with(pl, R"(, "option": "spline")"));
  EXPECT_EQ(pl_of(f, pl).vertices.size(), 9u);  // 2 per span of 5 control points, plus the end
  // Several handles: one result each, in order.
  auto r = f.call("pedit", R"({"handles": [")" + pl.hex() + R"(", ")" + other.hex() + R"("], "option": "W", "width": 1.5})");
  ASSERT_TRUE(r.has_value()) << r.error().display();
  const auto* list = r->find("results")->if_array();
  ASSERT_EQ(list->size(), 2u);
  // The second result belongs to the second handle, so results can be matched to handles by
  // position.
  EXPECT_EQ(*(*list)[1].find("handle"), JsonValue(other.hex()));
  EXPECT_EQ(pl_of(f, other).const_width, 1.5);
  EXPECT_EQ(pl_of(f, pl).const_width, 1.5);
}

TEST(ModifyPedit, LinesAndArcsBecomePolylinesInTheirOwnSpace) {
  test::DrawSession f;
  doc::Common common;
  common.layer = "0";
  // The line is put into a paper layout directly, since a conversion that wrote its result to
  // model space would go unnoticed with a model entity.
  const Handle line =
      *commands::reshape::push_entity(f.s, doc::Space::paper("Layout1"), common, seg({0, 0}, {3, 4}));
  const Handle arc = *f.s.add_entity(doc::Arc{{0, 0, 0}, 2, 0, std::numbers::pi / 2});
  auto r = f.call("pedit", with(line, R"(, "option": "width", "width": 0.25)"));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  // The converted polyline is found under the line's handle, so references to the old entity keep
  // working.
  EXPECT_EQ(pl_of(f, line).vertices.size(), 2u);
  EXPECT_EQ(pl_of(f, line).const_width, 0.25);
  EXPECT_EQ(f.drawing().space_of(line), doc::Space::paper("Layout1"));
  // Open has nothing to do on an arc that has just been converted; the call is there to trigger
  // the conversion alone.
  ASSERT_TRUE(f.call("pedit", with(arc, R"(, "option": "open")")).has_value());
  ASSERT_EQ(pl_of(f, arc).vertices.size(), 2u);
  // A bulge is the tangent of a quarter of the sweep. The arc sweeps 90 degrees, a quarter is 22.5
  // degrees or pi / 8, and the bulge about 0.414.
  EXPECT_NEAR(pl_of(f, arc).vertices[0].bulge, std::tan(std::numbers::pi / 8), 1e-12);
  EXPECT_EQ(pl_of(f, arc).vertices[1].p.dist({0, 2}) < 1e-12, true);
}

TEST(ModifyPedit, Join) {
  using commands::reshape::pedit_join;
  test::DrawSession f;
  const Handle pl = *f.s.add_entity(poly({{0, 0}, {10, 0}}));
  // Listed in the "wrong" order: the second touches only after the first.
  const Handle far = *f.s.add_entity(seg({10, 5}, {10, 10}));
  const Handle near = *f.s.add_entity(seg({10, 5}, {10, 0}));  // reversed onto the end
  const Handle before = *f.s.add_entity(seg({0, 0}, {-3, 0}));  // its start meets the start
  const Handle gap = *f.s.add_entity(seg({10.4, 10}, {20, 10}));
  const Handle circle = *f.s.add_entity(doc::Circle{{0, 0, 0}, 3});
  // It begins at (-3,0), which is the polyline's start once the line before it has been joined. It
  // would fit, so its locked layer alone keeps it out.
  const Handle locked = *f.s.add_entity(seg({-3, 0}, {-3, -4}));
  f.lock(locked);
  // The list also holds a handle that doesn't exist and the target itself. Both are passed over
  // without an error.
  const std::vector<Handle> list{far, near, before, gap, circle, locked, Handle{0xFFFF}, pl};
  auto n = pedit_join(f.s, pl, list, 0);
  ASSERT_TRUE(n.has_value()) << n.error().display();
  // near is turned round and leads from (10,0) to (10,5), far goes on to (10,10), and before
  // extends the start to (-3,0). That makes five vertices; gap begins 0.4 away from the end and is
  // left out at fuzz 0.
  EXPECT_EQ(*n, 3u);
  const auto& out = pl_of(f, pl);
  ASSERT_EQ(out.vertices.size(), 5u);
  EXPECT_EQ(out.vertices.front().p, (Vec2{-3, 0}));
  EXPECT_EQ(out.vertices.back().p, (Vec2{10, 10}));
  EXPECT_FALSE((f.drawing().entity(near) != nullptr));
  // The circle and the line on the locked layer are neither used nor erased.
  EXPECT_TRUE((f.drawing().entity(circle) != nullptr));
  EXPECT_TRUE((f.drawing().entity(locked) != nullptr));
  // Fuzz: the 0.4 gap is bridged by stretching the last span.
  n = pedit_join(f.s, pl, std::vector<Handle>{gap}, 0.5);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 1u);
  // The old end (10,10) moves to the start of the joined line, so the two meet in one vertex and
  // no short extra span appears.
  EXPECT_EQ(pl_of(f, pl).vertices[4].p, (Vec2{10.4, 10}));
  // Nothing usable: 0 and the drawing untouched.
  const auto snap = f.s.state()->drawing;
  // The locked line still touches the start at (-3,0) here, so the 0 is not for want of a match.
  EXPECT_EQ(*pedit_join(f.s, pl, std::vector<Handle>{circle, locked}, 0), 0u);
  EXPECT_EQ(f.s.state()->drawing, snap);
}

TEST(ModifyPedit, JoinClosesAndKeepsTheTargetsSpace) {
  test::DrawSession f;
  doc::Common common;
  common.layer = "0";
  const auto paper = doc::Space::paper("Layout1");
  doc::LwPolyline start = poly({{0, 0}, {4, 0}});
  // A width on one vertex, to show below that joining clears it.
  start.vertices[0].start_width = 1;
  const Handle pl = *commands::reshape::push_entity(f.s, paper, common, start);
  const Handle a = *f.s.add_entity(seg({4, 0}, {4, 3}));
  const Handle b = *f.s.add_entity(seg({4, 3}, {0, 3}));
  // Fourth side of a rectangle, drawn against the running direction. The sides come from model and
  // paper space, and the result has to stay in the target's space.
  const Handle c = *commands::reshape::push_entity(f.s, paper, common, seg({0, 0}, {0, 3}));
  // The sides are listed against the order in which they connect. "zz" and 7 are no handles and
  // are ignored, not refused.
  const std::string params = with(pl, R"(, "option": "j", "handles2": [")" + c.hex() + R"(", ")" + b.hex() +
                                          R"(", ")" + a.hex() + R"(", "zz", 7])");
  auto r = f.call("pedit", params);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(*r->find("joined"), JsonValue(3.0));
  const auto& out = pl_of(f, pl);
  EXPECT_TRUE(out.closed);
  // Four corners plus the first one repeated at the end: the closing vertex is kept along with the
  // closed flag.
  ASSERT_EQ(out.vertices.size(), 5u);
  EXPECT_EQ(out.vertices.back().p, out.vertices.front().p);
  EXPECT_EQ(out.vertices[0].start_width, 0);  // per-vertex widths are dropped
  EXPECT_EQ(f.drawing().space_of(pl), paper);
  // The conversion, the three erased lines and the new shape make up a single step.
  EXPECT_EQ(f.undo_steps(), 1u);
  // A closed result takes no more.
  const Handle d = *f.s.add_entity(seg({0, 0}, {-1, 0}));
  // The new line touches the corner at (0,0), so the closed state is the reason for the refusal.
  EXPECT_EQ(f.refusal("pedit", with(pl, R"(, "option": "join", "handles2": [")" + d.hex() + "\"]")),
            "Cannot join to a closed polyline.");
}

TEST(ModifyPedit, TypedConvertOptionsAndUndo) {
  test::DrawSession f;
  const Handle line = *f.s.add_entity(seg({0, 0}, {10, 0}));
  const Handle circle = *f.s.add_entity(doc::Circle{{0, 30, 0}, 3});
  // (3,30) lies on the circle. After the refusal the command still waits for an object, so the
  // next point is taken as a new pick and not as a command.
  f.type({"pedit", "3,30"});
  EXPECT_EQ(f.last_echo(), "Object selected is not a polyline.");
  f.type({"5,0"});
  EXPECT_NE(f.prompt().find("Do you want to turn it into one?"), std::string::npos) << f.prompt();
  f.type({"NO"});
  EXPECT_FALSE(f.running());
  // Typed text with blanks around reaches the question trimmed. (On the
  // command line a blank is an Enter, which answers the question first.)
  f.type({"pedit", "5,0"});
  ASSERT_TRUE(f.s.input(Input::text("  no  ")).has_value());
  EXPECT_FALSE(f.running());
  EXPECT_NE(f.drawing().entity(line)->kind.get_if<doc::Line>(), nullptr);
  f.type({"pedit", "5,0", ""});  // Enter converts
  EXPECT_EQ(pl_of(f, line).vertices.size(), 2u);
  // Two vertices are enough for Close, unlike the single one in the scripted test. The prompt then
  // offers Open in its place.
  f.type({"C"});
  EXPECT_TRUE(pl_of(f, line).closed);
  EXPECT_NE(f.prompt().find("[Open/Join"), std::string::npos) << f.prompt();
  // The width question stays open after a bad answer, so the 0.5 typed later is still taken as the
  // width and the x after it as an option.
  f.type({"o", "W", "-1"});
  EXPECT_EQ(f.last_echo(), "Requires a non-negative width.");
  f.type({"abc"});
  EXPECT_EQ(f.last_echo(), "Requires a non-negative width.");
  f.type({"0.5", "x"});
  EXPECT_EQ(f.last_echo(), "Invalid option keyword.");
  EXPECT_EQ(pl_of(f, line).const_width, 0.5);
  f.type({"U"});
  EXPECT_EQ(pl_of(f, line).const_width, 0);
  f.type({"U", "U"});  // before Open, then before Close; the conversion stays
  EXPECT_FALSE(pl_of(f, line).closed);
  // Undo within the command stops at the converted polyline; a further U must not bring the line
  // back.
  f.type({"U"});
  EXPECT_EQ(pl_of(f, line).vertices.size(), 2u);
  f.type({""});
  EXPECT_FALSE(f.running());
  // Everything typed between start and Enter is one step for the drawing. The two runs answered
  // with no have left none.
  EXPECT_EQ(f.undo_steps(), 1u);
  // Multiple is refused with a hint and the command keeps waiting for a pick, so the Enter below
  // is needed to end it.
  f.type({"pedit", "M"});
  EXPECT_EQ(f.last_echo(), "Select one polyline (Multiple is available through the JSON form).");
  f.type({""});
  EXPECT_FALSE(f.running());
  EXPECT_TRUE((f.drawing().entity(circle) != nullptr));
}

TEST(ModifyPedit, TypedFitDecurveAndJoin) {
  test::DrawSession f;
  const Handle pl = *f.s.add_entity(poly({{0, 0}, {10, 0}, {10, 10}}));
  const Handle a = *f.s.add_entity(seg({10, 10}, {20, 10}));
  // Touches the polyline's start at (0,0), so it would be joined if its layer weren't locked.
  const Handle fixed = *f.s.add_entity(seg({0, 0}, {0, -10}));
  f.lock(fixed);
  f.type({"pedit", "5,0", "F"});
  EXPECT_EQ(pl_of(f, pl).vertices.size(), 5u);
  f.type({"S"});
  // Spline works on the five fitted vertices, not on the three picked ones: four spans at 8
  // samples, the count used while the header sets none, plus the end point.
  EXPECT_EQ(pl_of(f, pl).vertices.size(), 8u * 4 + 1);
  f.type({"D"});  // back to the picked vertex list, straightened
  EXPECT_EQ(pl_of(f, pl), poly({{0, 0}, {10, 0}, {10, 10}}));
  // The first pick is the middle of the free line, the second that of the locked one. Only one of
  // them is added, which gives 3 + 1 = 4 vertices.
  f.type({"J", "15,10", "0,-5", ""});
  EXPECT_EQ(f.last_echo(), "1 segments added to polyline");
  EXPECT_EQ(pl_of(f, pl).vertices.size(), 4u);
  EXPECT_FALSE((f.drawing().entity(a) != nullptr));
  EXPECT_TRUE((f.drawing().entity(fixed) != nullptr));  // locked: left out
  f.type({"J", ""});  // nothing selected: back to the options, no echo
  EXPECT_EQ(f.last_echo(), "1 segments added to polyline");
  f.type({"U"});  // the shape comes back; the erased line stays erased
  EXPECT_EQ(pl_of(f, pl).vertices.size(), 3u);
  f.type({""});
  EXPECT_EQ(f.undo_steps(), 1u);
  // A locked polyline: every option is refused and nothing changes.
  f.lock(pl);
  const auto before = f.s.state()->drawing;
  // A refused option doesn't end the command, so F can follow D directly and an Enter is needed to
  // leave.
  f.type({"pedit", "5,0", "D"});
  EXPECT_EQ(f.last_echo(), "The object is on a locked layer.");
  f.type({"F"});
  EXPECT_EQ(f.last_echo(), "The object is on a locked layer.");
  f.type({""});
  // Leaving after nothing but refusals must not change the drawing.
  EXPECT_EQ(f.s.state()->drawing, before);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
