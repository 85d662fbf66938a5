// SPLINEDIT: the control-frame operations, the scripted options with their
// refusals (nothing changed, no undo step), and typed sessions through the
// fit data and vertex menus with the in-command Undo.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "commands/reshape/reshape.hpp"
#include "commands/reshape/splinedit/splinedit.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Spline;
using geom::Vec2;
namespace spe = commands::splinedit;

// `rest` is pasted in just before the closing brace, so it must be empty or start with a comma and
// be valid JSON by itself; no escaping happens here. With `, "option": "open"` the result is
// `{"handle": "<hex>", "option": "open"}`, and with an empty string only the handle is sent.
std::string scall(Handle h, std::string_view rest) {
  return "{\"handle\": \"" + h.hex() + "\"" + std::string(rest) + "}";
}

// The result carries fit points as well as a control frame. Splines made with
// `Spline::from_control` have no fit points, which is what the "has no fit data" refusals below
// rely on.
Spline fitted(std::vector<Vec2> pts, bool closed = false) { return Spline::fit_with(pts, closed, geom::FitOptions{}); }

// A closed periodic cubic: 7 control points, the last 3 repeating the first.
Spline periodic7() {
  Spline sp;
  sp.degree = 3;
  sp.control = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}};
  // The knot count has to be control points + degree + 1, here 7 + 3 + 1 = 11, so the loop runs
  // through 10 inclusive. The even spacing without repeated end knots is what lets the curve run
  // on across the seam.
  for (int i = 0; i <= 10; ++i) sp.knots.push_back(i);
  sp.closed = true;
  return sp;
}

// Returns a reference into the stored entity, so a test that compares across an edit copies the
// value first, as `kinked` and `before_join` do. A wrong handle or another kind of entity records
// a failure and yields an empty spline instead of dereferencing null.
const Spline& sp_of(const test::DrawSession& f, Handle h) {
  static const Spline none;
  const auto e = f.drawing().entity(h);
  const auto* p = e ? e->kind.get_if<Spline>() : nullptr;
  EXPECT_NE(p, nullptr) << h.hex();
  return p != nullptr ? *p : none;
}

// Success becomes an empty string, so comparing with an expected refusal also fails when the
// operation wrongly went through. The text is the one `display()` gives, including the "invalid
// parameters" prefix where the error has one.
std::string msg(const std::expected<Spline, EngineError>& r) { return r ? std::string() : r.error().display(); }

TEST(ModifySplinedit, ControlFrame) {
  const Spline per = periodic7();
  // Of the 7 stored points the last 3 (the degree) are repeats, which leaves 7 - 3 = 4 distinct
  // ones. Point 0 is therefore stored again at 0 + 4.
  EXPECT_EQ(spe::distinct(per), 4u);
  EXPECT_EQ(spe::copies(per, 0), (std::vector<std::size_t>{0, 4}));
  // A move must write both copies of the point. With only entry 0 changed, the start and the
  // repeated tail would disagree and the curve would no longer close smoothly.
  const auto moved = spe::move_control(per, 0, {1, 1});
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->control[0], (Vec2{1, 1}));
  EXPECT_EQ(moved->control[4], (Vec2{1, 1}));
  // Indices count distinct points, 0 to 3. Entry 4 exists in `control`, but it is the copy of
  // point 0 and is refused as an index of its own.
  EXPECT_EQ(msg(spe::move_control(per, 4, {1, 1})),
            "invalid parameters for `splinedit`: control point index out of range");
  EXPECT_EQ(msg(spe::delete_control(per, 1)), "A closed spline of degree 3 needs more than 4 control points.");
  // Deleting from a periodic cubic with 5 distinct points keeps it closed
  // and periodic, 4 distinct points left.
  Spline per8 = per;
  // Five distinct points plus 3 repeats make 8 entries, which need 8 + 3 + 1 = 12 knots. That is
  // why one more knot, 11, is appended to the eleven copied from `per`.
  per8.control = {{0, 0}, {4, 0}, {6, 2}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {6, 2}};
  per8.knots.push_back(11);
  // Point 2 is (6, 2), stored again at entry 7. Dropping just those two entries would leave 6, but
  // 4 distinct points need 4 + 3 = 7, so the repeated tail has to be built again, now ending in
  // (4, 4).
  const auto less = spe::delete_control(per8, 2);
  ASSERT_TRUE(less.has_value()) << msg(less);
  EXPECT_EQ(spe::distinct(*less), 4u);
  EXPECT_EQ(less->control.size(), 7u);
  EXPECT_EQ(less->control[4], less->control[0]);
  EXPECT_TRUE(less->is_valid());

  const Spline four = Spline::from_control({{0, 0}, {1, 2}, {3, 2}, {4, 0}}, 3);
  // An open spline needs degree + 1 control points. Four is that minimum for a cubic, so not even
  // an inner point can go.
  EXPECT_EQ(msg(spe::delete_control(four, 1)), "A spline of degree 3 needs at least 4 control points.");
  Spline six = Spline::from_control({{0, 0}, {1, 2}, {3, 2}, {4, 0}, {5, 1}, {6, 0}}, 3);
  // Six control points of degree 3 take 10 knots: four equal ones at each end and two inner ones,
  // 0.3 and 0.6. The uneven inner values show which knot a deletion removes.
  six.knots = {0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1};
  const auto cut = spe::delete_control(six, 2);
  ASSERT_TRUE(cut.has_value()) << msg(cut);
  // One knot leaves with the control point, giving 5 + 3 + 1 = 9. For point 2 it is the inner knot
  // 0.3; the fourfold knots at both ends stay, so the curve still starts and ends on its outer
  // control points.
  EXPECT_EQ(cut->knots, (std::vector<double>{0, 0, 0, 0, 0.6, 1, 1, 1, 1}));
  EXPECT_EQ(cut->control[2], (Vec2{4, 0}));

  // Weights: a fresh list of 1s when it does not match; all 1s go away.
  Spline w3 = four;
  w3.weights = {2, 2, 2};
  const auto w = spe::set_weight(w3, 1, 3);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->weights, (std::vector<double>{1, 3, 1, 1}));
  EXPECT_TRUE(spe::set_weight(*w, 1, 1)->weights.empty());
  // Zero and negative values are not enough to test. NaN compares false with everything, so a
  // check for `weight <= 0` alone would let it in, and infinity is positive, so it has to be
  // caught by a separate condition.
  for (const double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), HUGE_VAL}) {
    EXPECT_EQ(msg(spe::set_weight(four, 1, bad)), "Requires a positive weight.") << bad;
  }

  // Order: the current order changes nothing (fit data kept), out of range
  // is refused, a higher one keeps the shape.
  const Spline fit = fitted({{0, 0}, {2, 3}, {5, 1}, {7, 4}});
  // The order is the degree plus one, so 4 is what a cubic already has. The lower bound in the
  // messages is this current order: raising is possible, lowering is not.
  EXPECT_EQ(*spe::elevate(fit, 4), fit);
  EXPECT_EQ(msg(spe::elevate(fit, 3)), "Requires an order between 4 and 26.");
  EXPECT_EQ(msg(spe::elevate(fit, 27)), "Requires an order between 4 and 26.");
  const auto up = spe::elevate(fit, 6);
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(up->degree, 5u);
  // A real change of order drops the fit points, unlike the call with the current order above,
  // which returns the spline with its fit data.
  EXPECT_TRUE(up->fit.empty());
  // Both curves are evaluated at the same parameter, so this checks that the parametrization is
  // kept and not only the outline. The step 0.125 is exact in binary, so the loop also reaches t =
  // 1.
  for (double t = 0; t <= 1; t += 0.125) EXPECT_NEAR(up->eval(t).dist(fit.eval(t)), 0, 1e-9) << t;

  // Adding a control point keeps the shape, also on a periodic spline.
  for (const Spline& s : {fit, per}) {
    const auto more = spe::add_control(s, {2, 0.5});
    ASSERT_TRUE(more.has_value());
    EXPECT_EQ(more->control.size(), s.control.size() + 1);
    EXPECT_EQ(more->closed, s.closed);
    // The samples are taken on the old curve and looked up on the new one through their own
    // parameter there. The check thus measures distance between the curves and does not depend on
    // equal parameters.
    for (const Vec2 q : s.tessellate(0.01)) {
      EXPECT_NEAR(more->eval(curves::spline_param_of(*more, q)).dist(q), 0, 1e-6);
    }
  }
}

TEST(ModifySplinedit, ScriptedRefusalsChangeNothing) {
  test::DrawSession f;
  // Entities are added directly, not through a command, and leave the undo count at 0. A step
  // counted in the loop below could therefore come only from a command that should have been
  // refused.
  const Handle open = *f.s.add_entity(fitted({{0, 0}, {3, 2}, {6, 0}}));
  const Handle bare = *f.s.add_entity(Spline::from_control({{0, 10}, {2, 12}, {4, 10}, {6, 12}}, 3));
  // Three points are the minimum for a closed fit, as two are for the open one below. Each spline
  // sits exactly at its limit, so deleting a single fit point must be refused.
  const Handle loop = *f.s.add_entity(fitted({{0, 20}, {4, 20}, {4, 24}}, true));
  const Handle two = *f.s.add_entity(fitted({{0, 50}, {3, 52}}));
  const Handle line = *f.s.add_entity(doc::Line{{0, 30, 0}, {5, 30, 0}});
  const Handle fixed = *f.s.add_entity(fitted({{0, 40}, {3, 42}, {6, 40}}));
  f.lock(fixed);
  struct Case {
    std::string params;
    const char* error;
  };
  const std::string bad = "invalid parameters for `splinedit`: ";
  // The cases also fix how values are read. A missing handle is reported before a missing option,
  // a zero vector is no direction, one refit point gets the same message as none, and an order of
  // 2.5 counts as not given because it is not a whole number.
  const Case cases[] = {
      {R"({"option": "close"})", "invalid parameters for `splinedit`: `handle` is required"},
      {scall(open, ""), "invalid parameters for `splinedit`: `option` is required"},
      {scall(open, R"(, "option": "bend")"), "invalid parameters for `splinedit`: unknown option"},
      {scall(line, R"(, "option": "close")"), "Object selected is not a spline."},
      {scall(fixed, R"(, "option": "reverse")"), "The object is on a locked layer."},
      {scall(fixed, R"(, "option": "weight", "index": 0, "weight": 2)"), "The object is on a locked layer."},
      {scall(bare, R"(, "option": "fitmove", "index": 0, "to": [1, 1])"), "The spline has no fit data."},
      {scall(bare, R"(, "option": "kink", "at": [1, 1])"), "The spline has no fit data."},
      {scall(bare, R"(, "option": "refit")"), "The spline has no fit data; give `fit` points."},
      {scall(open, R"(, "option": "refit", "fit": [[1, 1]])"), "The spline has no fit data; give `fit` points."},
      {scall(open, R"(, "option": "fitmove", "index": 3, "to": [1, 1])"),
       "invalid parameters for `splinedit`: fit point index out of range"},
      {scall(open, R"(, "option": "fitadd", "to": [1, 1])"), "invalid parameters for `splinedit`: `index` is required"},
      {scall(open, R"(, "option": "fitadd", "index": 0)"), "invalid parameters for `splinedit`: `to` ([x, y]) is required"},
      {scall(two, R"(, "option": "fitdelete", "index": 1)"), "A spline needs at least 2 fit points."},
      {scall(loop, R"(, "option": "fitdelete", "index": 0)"), "A spline needs at least 3 fit points."},
      {scall(loop, R"(, "option": "tangents")"), "A closed spline has no end tangents."},
      {scall(open, R"(, "option": "tangents", "start": [0, 0])"),
       "invalid parameters for `splinedit`: `start` must be a direction [dx, dy]"},
      {scall(open, R"(, "option": "tolerance", "tolerance": -1)"), "Requires a non-negative fit tolerance."},
      {scall(open, R"(, "option": "tolerance")"), "invalid parameters for `splinedit`: `tolerance` (number) is required"},
      {scall(bare, R"(, "option": "weight", "index": 0, "weight": 0)"), "Requires a positive weight."},
      {scall(bare, R"(, "option": "weight", "index": 9, "weight": 2)"),
       "invalid parameters for `splinedit`: control point index out of range"},
      {scall(bare, R"(, "option": "vertexdelete", "index": 0)"), "A spline of degree 3 needs at least 4 control points."},
      {scall(bare, R"(, "option": "elevate")"), "invalid parameters for `splinedit`: `order` is required"},
      {scall(bare, R"(, "option": "elevate", "order": 2.5)"), "invalid parameters for `splinedit`: `order` is required"},
      {scall(bare, R"(, "option": "elevate", "order": 30)"), "Requires an order between 4 and 26."},
      {scall(loop, R"(, "option": "join", "handles2": [")" + line.hex() + "\"]"), "Cannot join to a closed spline."},
      {scall(open, R"(, "option": "join")"), "Select objects to join to the spline."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.params);
    // Taken anew for each case, so a change shows up at the case that made it and not at a later
    // one.
    const auto before = f.s.state()->drawing;
    EXPECT_EQ(f.refusal("splinedit", k.params), k.error);
    EXPECT_EQ(f.s.state()->drawing, before);
    EXPECT_EQ(f.undo_steps(), 0u);
  }
}

TEST(ModifySplinedit, ScriptedOptions) {
  test::DrawSession f;
  const Spline bare0 = Spline::from_control({{0, 0}, {2, 3}, {4, 0}}, 2);
  const Handle bare = *f.s.add_entity(bare0);
  // Hands the reply back so that a test can read fields from it. A refusal is recorded together
  // with the parameters sent, and the test carries on.
  auto ok = [&](const std::string& params) {
    auto r = f.call("splinedit", params);
    EXPECT_TRUE(r.has_value()) << params << ": " << (r ? "" : r.error().display());
    return r;
  };
  // Close without fit data appends the first control point; Open drops it.
  ok(scall(bare, R"(, "option": "Close")"));
  // The option was sent as "Close" here and as "close" below; option names are matched without
  // regard to case.
  EXPECT_TRUE(sp_of(f, bare).closed);
  EXPECT_EQ(sp_of(f, bare).control.size(), 4u);
  ok(scall(bare, R"(, "option": "close")"));  // already closed: unchanged
  EXPECT_EQ(sp_of(f, bare).control.size(), 4u);
  ok(scall(bare, R"(, "option": "open")"));
  EXPECT_FALSE(sp_of(f, bare).closed);
  EXPECT_EQ(sp_of(f, bare).control, bare0.control);
  // Conversion: 3 control points at precision 10 give 31 vertices.
  struct Prec {
    const char* given;
    std::size_t vertices;
  };
  // The vertex count is control points times precision, plus 1 for the end. With 3 control points,
  // 10 gives 31; 0 is raised to 1 and gives 4; 500 is cut to 99 and gives 298; 2.5 is not a whole
  // number and falls back to 10, giving 31 again.
  for (const Prec& p : {Prec{"10", 31}, Prec{"0", 4}, Prec{"500", 99 * 3 + 1}, Prec{"2.5", 31}}) {
    // Each case needs a spline of its own, because the conversion turns the entity into a polyline
    // under the same handle.
    const Handle h = *f.s.add_entity(bare0);
    ok(scall(h, std::string(R"(, "option": "polyline", "precision": )") + p.given));
    const auto* pl = f.drawing().entity(h)->kind.get_if<doc::LwPolyline>();
    ASSERT_NE(pl, nullptr);
    EXPECT_EQ(pl->vertices.size(), p.vertices) << p.given;
  }
  Spline closed3 = bare0;
  // Only the flag is set, without the appended point that the Close option adds, so the spline
  // still counts 3 control points.
  closed3.closed = true;
  const Handle c3 = *f.s.add_entity(closed3);
  ok(scall(c3, R"(, "option": "polyline")"));
  // Without a `precision` the default 10 applies: 3 * 10 = 30. The extra end vertex is left out
  // because the closed flag already joins the last vertex to the first.
  EXPECT_EQ(f.drawing().entity(c3)->kind.get_if<doc::LwPolyline>()->vertices.size(), 30u);
  EXPECT_TRUE(f.drawing().entity(c3)->kind.get_if<doc::LwPolyline>()->closed);

  // Fit data: add, move, kink, delete a doubled point, tangents, tolerance.
  const Handle fs = *f.s.add_entity(fitted({{0, 0}, {4, 3}, {8, 0}}));
  // By default the new point goes after the given index, so (6, 3) lands behind (4, 3). The next
  // call puts its point in front of index 0 with `before`.
  ok(scall(fs, R"(, "option": "fitadd", "index": 1, "to": [6, 3])"));
  EXPECT_EQ(sp_of(f, fs).fit, (std::vector<Vec2>{{0, 0}, {4, 3}, {6, 3}, {8, 0}}));
  ok(scall(fs, R"(, "option": "fitadd", "index": 0, "to": [-1, -1], "before": true)"));
  EXPECT_EQ(sp_of(f, fs).fit.front(), (Vec2{-1, -1}));
  ok(scall(fs, R"(, "option": "move", "index": 0, "to": [0, -1])"));  // fit points: a fit move
  EXPECT_EQ(sp_of(f, fs).fit.front(), (Vec2{0, -1}));
  ok(scall(fs, R"(, "option": "kink", "at": [4, 3])"));  // on a fit point: doubled
  // The list had 5 points, and doubling (4, 3) makes 6. A repeated fit point is how a kink is
  // stored, which is why the second request at the same place must not add a third copy.
  EXPECT_EQ(sp_of(f, fs).fit.size(), 6u);
  const auto kinked = sp_of(f, fs).fit;
  ok(scall(fs, R"(, "option": "kink", "at": [4, 3])"));  // already a kink
  EXPECT_EQ(sp_of(f, fs).fit, kinked);
  ok(scall(fs, R"(, "option": "kink", "at": [-5, -5])"));  // the start: the first point doubled
  // (-5, -5) lies off the curve, and the nearest place on it is the start (0, -1). The kink is
  // therefore made there, and entries 0 and 1 are now equal.
  EXPECT_EQ(sp_of(f, fs).fit[1], (Vec2{0, -1}));
  EXPECT_EQ(sp_of(f, fs).fit.size(), 7u);
  // The list is now (0, -1), (0, -1), (0, 0), (4, 3), (4, 3), (6, 3), (8, 0). Index 3 names the
  // first copy of (4, 3), and deleting it removes the second one too, so 7 points become 5.
  ok(scall(fs, R"(, "option": "fitdelete", "index": 3)"));  // both copies of (4, 3)
  EXPECT_EQ(sp_of(f, fs).fit.size(), 5u);
  ok(scall(fs, R"(, "option": "tangents", "start": [0, 1], "end": null)"));
  EXPECT_EQ(sp_of(f, fs).fit_opts.start_tangent, (Vec2{0, 1}));
  EXPECT_FALSE(sp_of(f, fs).fit_opts.end_tangent.has_value());
  // The stored option alone would not prove that the curve was fitted again. A start tangent of
  // (0, 1) means that the curve itself leaves its first point with no x component.
  EXPECT_NEAR(sp_of(f, fs).unit_tangent(sp_of(f, fs).domain().first).x, 0, 1e-9);
  ok(scall(fs, R"(, "option": "tolerance", "tolerance": 0.25)"));
  EXPECT_EQ(sp_of(f, fs).fit_opts.tolerance, 0.25);
  ok(scall(fs, R"(, "option": "refit", "fit": [[0, 0], [5, 5], [10, 0]])"));
  EXPECT_EQ(sp_of(f, fs).fit.size(), 3u);
  ok(scall(fs, R"(, "option": "purge")"));
  EXPECT_TRUE(sp_of(f, fs).fit.empty());
  // Copied before the reversal, since the front of the list is another point afterwards.
  const Vec2 first = sp_of(f, fs).control.front();
  auto r = ok(scall(fs, R"(, "option": "reverse")"));
  EXPECT_EQ(*r->find("handle"), JsonValue(fs.hex()));
  EXPECT_EQ(sp_of(f, fs).control.back(), first);
}

TEST(ModifySplinedit, ScriptedJoin) {
  test::DrawSession f;
  const Handle sp = *f.s.add_entity(fitted({{0, 0}, {3, 2}, {6, 0}}));
  const Handle line = *f.s.add_entity(doc::Line{{6, 0, 0}, {9, 0, 0}});
  // Touches neither end of the spline. Such an object is passed over and stays in the drawing; it
  // does not make the whole join fail, so the reply counts 1 of the 2 handles given.
  const Handle far = *f.s.add_entity(doc::Line{{20, 20, 0}, {30, 20, 0}});
  auto r = f.call("splinedit", scall(sp, R"(, "option": "join", "handles2": [")" + line.hex() + R"(", ")" +
                                             far.hex() + R"("])"));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(*r->find("joined"), JsonValue(1u));
  EXPECT_EQ(f.drawing().entity(line), nullptr);
  EXPECT_NE(f.drawing().entity(far), nullptr);
  EXPECT_NEAR(sp_of(f, sp).eval(sp_of(f, sp).domain().second).dist({9, 0}), 0, 1e-9);
}

TEST(ModifySplinedit, TypedFitDataSession) {
  test::DrawSession f;
  const Handle line = *f.s.add_entity(doc::Line{{0, -10, 0}, {10, -10, 0}});
  const Handle sp = *f.s.add_entity(fitted({{0, 0}, {5, 5}, {10, 0}}));
  (void)line;
  // Nothing lies at (50, 50). A failed pick keeps the command at its first prompt, so the next two
  // inputs can simply try again, first on the line and then on the spline's start.
  f.type({"splinedit", "50,50"});
  EXPECT_EQ(f.last_echo(), "*Invalid selection*");
  f.type({"5,-10"});
  EXPECT_EQ(f.last_echo(), "Object selected is not a spline.");
  f.type({"0,0"});
  EXPECT_EQ(f.prompt(),
            "SPLINEDIT Enter an option or [Close/Join/Fit data/Edit vertex/convert to Polyline/Reverse/Undo/eXit] <eXit>:");
  f.type({"F", "A", "5,5"});
  EXPECT_EQ(f.prompt(), "SPLINEDIT Specify new fit point <exit> or [After/Before]:");
  // The marker and the rubber band start at the fit point picked, not at a
  // control point.
  const auto marker = f.s.running->machine->preview(f.s, {9, 9});
  // The third shape is the rubber band from the marked fit point to the cursor. The weight prompt
  // in the vertex session has no new position to show and gives only two shapes.
  ASSERT_EQ(marker.size(), 3u);
  EXPECT_EQ(marker[2].get_if<doc::Line>()->a, (geom::Vec3{5, 5, 0}));
  f.type({"B", "2,4"});  // before (5, 5); the mark follows the new point
  EXPECT_EQ(sp_of(f, sp).fit, (std::vector<Vec2>{{0, 0}, {2, 4}, {5, 5}, {10, 0}}));
  // Before holds for a single point. Without the return to After, (3, 5) would end up in front of
  // (2, 4).
  f.type({"3,5"});  // after the new point again, not before
  EXPECT_EQ(sp_of(f, sp).fit, (std::vector<Vec2>{{0, 0}, {2, 4}, {3, 5}, {5, 5}, {10, 0}}));
  f.type({"", ""});  // back to the pick, then to the menu
  f.type({"D", "3,5", ""});
  EXPECT_EQ(sp_of(f, sp).fit.size(), 4u);
  // Moving starts at fit point 0, so two times Next reaches index 2, which is (5, 5) once (3, 5)
  // is deleted. The typed point then moves that one.
  f.type({"M", "N", "N", "5,6", "X"});
  EXPECT_EQ(sp_of(f, sp).fit[2], (Vec2{5, 6}));
  f.type({"T", "0,1", ""});  // start tangent along +x from (0, 0)... toward (0, 1)
  EXPECT_EQ(sp_of(f, sp).fit_opts.start_tangent, (Vec2{0, 1}));
  // A refused value leaves the tolerance prompt open, so the following 0.5 is read as a tolerance
  // and not as a menu option.
  f.type({"L", "-1"});
  EXPECT_EQ(f.last_echo(), "Requires a non-negative fit tolerance.");
  f.type({"0.5"});
  EXPECT_EQ(sp_of(f, sp).fit_opts.tolerance, 0.5);
  f.type({"C"});
  EXPECT_TRUE(sp_of(f, sp).closed);
  f.type({"T"});
  EXPECT_EQ(f.last_echo(), "A closed spline has no end tangents.");
  // Undo steps back one edit at a time: open, then the tolerance.
  f.type({"X", "U"});
  EXPECT_FALSE(sp_of(f, sp).closed);
  f.type({"U"});
  EXPECT_EQ(sp_of(f, sp).fit_opts.tolerance, 0);
  f.type({"F", "P"});  // purged: back at the top without fit data
  EXPECT_TRUE(sp_of(f, sp).fit.empty());
  f.type({"F"});
  EXPECT_EQ(f.last_echo(), "The spline has no fit data.");
  f.type({"X"});
  EXPECT_FALSE(f.running());
  // The whole session, with its many edits and its in-command undos, leaves one step in the
  // drawing's undo list.
  EXPECT_EQ(f.undo_steps(), 1u);
  // The spline erased while the command runs: every input is refused and
  // the prompt asks for a spline again.
  f.type({"splinedit", "0,0"});
  // Removes the entity directly in the document, behind the back of the running command, which
  // still holds its handle.
  ASSERT_NE((*f.s.doc_mut())->remove_entity(sp), nullptr);
  f.type({"R"});
  EXPECT_EQ(f.last_echo(), "The spline was erased.");
  EXPECT_EQ(f.prompt(), "SPLINEDIT Select spline:");
}

TEST(ModifySplinedit, TypedVertexJoinAndConvertSession) {
  test::DrawSession f;
  const Handle sp = *f.s.add_entity(Spline::from_control({{0, 0}, {2, 4}, {4, 0}, {6, 4}}, 3));
  const Handle line = *f.s.add_entity(doc::Line{{6, 4, 0}, {10, 4, 0}});
  f.type({"splinedit", "0,0", "E", "W"});
  EXPECT_EQ(f.prompt(), "SPLINEDIT Enter new weight (current = 1.0000) or [Next/Previous/Select point/eXit] <N>:");
  f.type({"0"});
  EXPECT_EQ(f.last_echo(), "Requires a positive weight.");
  // The weight prompt starts at control point 0, so Next makes point 1 the one that gets weight 2.
  // The spline had no weights before, and the other points are filled in with 1.
  f.type({"N", "2"});
  EXPECT_EQ(sp_of(f, sp).weights, (std::vector<double>{1, 2, 1, 1}));
  // The marker sits on control point 1.
  auto marker = f.s.running->machine->preview(f.s, {9, 9});
  ASSERT_EQ(marker.size(), 2u);
  // Control point 1 has x = 2. The marker reaches 8 pixels to the left of it, converted by the
  // pixel size, so it keeps its size on screen at any zoom.
  EXPECT_NEAR(marker[0].get_if<doc::Line>()->a.x, 2 - 8 * f.s.pixel_size(), 1e-9);
  // The empty input leaves the weight prompt. The pick at (4, 0.1) is slightly off on purpose: it
  // selects the nearest control point, (4, 0), and the next point is its new place.
  f.type({"", "M", "S", "4,0.1", "4,-1", ""});  // select point 2 and move it
  EXPECT_EQ(sp_of(f, sp).control[2], (Vec2{4, -1}));
  f.type({"A", "3,1", ""});
  EXPECT_EQ(sp_of(f, sp).control.size(), 5u);
  f.type({"D", "0,0"});
  EXPECT_EQ(sp_of(f, sp).control.size(), 4u);
  f.type({"", "E", "2.5"});
  EXPECT_EQ(f.last_echo(), "Requires a whole number.");
  f.type({"3"});
  EXPECT_EQ(f.last_echo(), "Requires an order between 4 and 26.");
  f.type({"5"});
  EXPECT_EQ(sp_of(f, sp).degree, 4u);
  // Join the line at the end, then take it back: the line returns with its
  // handle and the spline its shape.
  const Spline before_join = sp_of(f, sp);
  f.type({"X", "J", "8,4", ""});
  EXPECT_EQ(f.last_echo(), "1 object(s) joined into the spline");
  EXPECT_EQ(f.drawing().entity(line), nullptr);
  f.type({"U"});
  EXPECT_NE(f.drawing().entity(line), nullptr);
  EXPECT_EQ(sp_of(f, sp), before_join);
  // The weight, the move, the added point, the deleted point and the raised order are left, five
  // edits for six inputs. The surplus U changes nothing.
  f.type({"U", "U", "U", "U", "U", "U"});
  EXPECT_EQ(sp_of(f, sp).control, (std::vector<Vec2>{{0, 0}, {2, 4}, {4, 0}, {6, 4}}));
  f.type({"U"});
  EXPECT_EQ(f.last_echo(), "All edits have been undone.");
  f.type({"P", "100"});
  EXPECT_EQ(f.last_echo(), "Requires an integer between 0 and 99.");
  f.type({"2.5"});
  EXPECT_FALSE(f.running());
  const auto* pl = f.drawing().entity(sp)->kind.get_if<doc::LwPolyline>();
  ASSERT_NE(pl, nullptr);
  // A typed 2.5 is rounded to 3, so 4 control points give 4 * 3 + 1 = 13 vertices. The scripted
  // option treats the same number differently and uses 10; likewise a typed 100 is refused where a
  // script value is cut to 99.
  EXPECT_EQ(pl->vertices.size(), 3u * 4 + 1);
  EXPECT_EQ(f.undo_steps(), 1u);
  // A locked spline: the edit is refused and nothing changes.
  const Handle fixed = *f.s.add_entity(Spline::from_control({{0, 20}, {2, 24}, {4, 20}, {6, 24}}, 3));
  f.lock(fixed);
  // Taken after the layer is locked, so that the lock itself does not count as a difference.
  const auto snap = f.s.state()->drawing;
  f.type({"splinedit", "0,20", "R"});
  EXPECT_EQ(f.last_echo(), "The object is on a locked layer.");
  // The refused reversal must not have recorded a step for the in-command Undo, so there is
  // nothing to take back.
  f.type({"U"});
  EXPECT_EQ(f.last_echo(), "All edits have been undone.");
  f.type({""});
  EXPECT_EQ(f.s.state()->drawing, snap);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
