// SPLINE and SPLINE CV: scripted fit and control forms with their refusals,
// fit options, SPLKNOTS, typed sessions with every option, the hand-over to
// control vertices, and polylines converted in place (not on locked layers).
#include <gtest/gtest.h>

#include <string>

#include "doc/shapes.hpp"
#include "draw_support.hpp"
#include "geom/spline.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::KnotParam;
using geom::Vec2;

// Creates splines from fit points, control vertices and existing polylines, by JSON call and by
// typed session, and reads the stored geometry back. spline_of expects the last entity of the
// drawing to be a spline, so it belongs after a command that has finished successfully. Several
// tests reuse one session, and there the SPLKNOTS header value and the entity count carry over
// from step to step. The conversion tests look at handles as well, since a converted polyline
// keeps its identity.
const geom::Spline& spline_of(const test::DrawSession& d) { return d.last_as<geom::Spline>(); }

TEST(DrawSpline, ScriptedCalls) {
  struct Case {
    const char* params;
    const char* error;
  };
  // `knots` takes a name in upper or lower case, a short form such as "s", the number 1, or null
  // for the default; 3 is out of range. The tolerance may come as a numeric string. Two equal fit
  // points count as one, so they are too few.
  const Case cases[] = {
      {R"({"fit": [[0,0],[5,5],[10,0]], "knots": "SQRT", "startTangent": [3,4], "tolerance": 0})", ""},
      {R"({"fit": [[0,0],[5,5],[10,0]], "knots": "s"})", ""},
      {R"({"fit": [[0,0],[5,5],[10,0]], "knots": 1, "tolerance": "1"})", ""},
      {R"({"fit": [[0,0],[5,5],[10,0]], "knots": null})", ""},
      {R"({"control": [[0,0],[5,5],[10,0]], "degree": 0})", ""},
      {R"({"fit": [[0,0],[0,0]]})", "invalid parameters for `spline`: need 2+ different fit points"},
      {R"({"fit": [[0,0],[1,1]], "knots": 3})",
       "invalid parameters for `spline`: `knots` must be \"chord\", \"sqrt\" or \"uniform\""},
      {R"({"fit": [[0,0],[1,1]], "knots": "fast"})",
       "invalid parameters for `spline`: `knots` must be \"chord\", \"sqrt\" or \"uniform\""},
      {R"({"fit": [[0,0],[1,1]], "tolerance": -0.1})",
       "invalid parameters for `spline`: `tolerance` must be zero or positive"},
      {R"({"fit": [[0,0],[1,1]], "endTangent": [0,0]})",
       "invalid parameters for `spline`: `endTangent` must be a non-zero direction [dx, dy]"},
      {R"({"fit": [[0,0],[1,1]], "startTangent": true})",
       "invalid parameters for `spline`: `startTangent` must be a non-zero direction [dx, dy]"},
      {R"({"control": [[0,0]]})", "invalid parameters for `spline`: need 2+ control points"},
      {R"({})", "invalid parameters for `spline`: `fit` or `control` points are required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    EXPECT_EQ(d.refusal("spline", c.params), c.error);
    EXPECT_EQ(d.count(), *c.error == '\0' ? 1u : 0u);
  }
  test::DrawSession d;
  ASSERT_TRUE(d.call("spline", R"({"fit": [[0,0],[5,5],[10,0]], "knots": "SQRT", "startTangent": [3,4]})"));
  EXPECT_EQ(spline_of(d).fit_opts.knots, KnotParam::SqrtChord);
  ASSERT_TRUE(spline_of(d).fit_opts.start_tangent);
  // The tangent is stored with unit length: (3,4) has length 5, so x becomes 3 / 5 = 0.6.
  EXPECT_NEAR(spline_of(d).fit_opts.start_tangent->x, 0.6, 1e-12);
  ASSERT_TRUE(d.call("spline", R"({"control": [[0,0],[5,5],[10,0]], "degree": 0})"));
  // A scripted degree is moved into range rather than refused, so 0 becomes 1.
  EXPECT_EQ(spline_of(d).degree, 1u);
  ASSERT_TRUE(d.call(
      "spline",
      R"({"control": [[0,0],[1,5],[2,0],[3,5],[4,0],[5,5],[6,0],[7,5],[8,0],[9,5],[10,0],[11,5]], "degree": 25})"));
  // Twelve control points would allow degree 11, so it is the upper limit of 10 that cuts 25 down
  // here.
  EXPECT_EQ(spline_of(d).degree, 10u);
  (*d.s.doc_mut())->header.mut().set("SPLKNOTS", doc::HVal::from_int(2));
  ASSERT_TRUE(d.call("spline", R"({"fit": [[0,0],[5,5],[10,0]]})"));
  // With no `knots` in the call, the header decides, and SPLKNOTS 2 means uniform.
  EXPECT_EQ(spline_of(d).fit_opts.knots, KnotParam::Uniform);
  std::string params = R"({"fit": [)";
  // Writes 20001 points, one more than the limit named in the refusal.
  for (int i = 0; i <= 20000; ++i) params += (i ? ",[" : "[") + std::to_string(i) + ",1]";
  params += "]}";
  EXPECT_EQ(d.refusal("spline", params), "invalid parameters for `spline`: `fit` holds more than 20000 points");
}

TEST(DrawSpline, ScriptedControlVertices) {
  test::DrawSession d;
  EXPECT_EQ(d.refusal("spline.cv", R"({"control": [[0,0]]})"),
            "invalid parameters for `spline.cv`: need 2+ control points");
  EXPECT_EQ(d.refusal("spline.cv", R"({"control": "x"})"),
            "invalid parameters for `spline.cv`: `control` points are required");
  std::string params = R"({"control": [)";
  for (int i = 0; i <= 20000; ++i) params += (i ? ",[" : "[") + std::to_string(i) + ",1]";
  params += "]}";
  EXPECT_EQ(d.refusal("spline.cv", params), "invalid parameters for `spline.cv`: need 2+ control points");
  ASSERT_TRUE(d.call("spline.cv", R"({"control": [[0,0],[5,5],[10,0]], "closed": true, "degree": 12})"));
  EXPECT_TRUE(spline_of(d).closed);
  // Closing appends the first control vertex again, so three given points are stored as four.
  EXPECT_EQ(spline_of(d).control, (std::vector<Vec2>{{0, 0}, {5, 5}, {10, 0}, {0, 0}}));
  EXPECT_EQ(spline_of(d).degree, 3u);  // 10, then at most the control count − 1
  EXPECT_EQ(d.count(), 1u);
}

TEST(DrawSpline, TypedFitPointsAndOptions) {
  test::DrawSession d;
  (*d.s.doc_mut())->header.mut().set("SPLKNOTS", doc::HVal::from_int(1));
  d.type({"spline"});
  EXPECT_EQ(d.last_echo(), "Current settings: Method=Fit   Knots=Square root");
  EXPECT_EQ(d.prompt(), "SPLINE Specify first point or [Method/Knots/Object]:");
  d.type({"k"});
  EXPECT_EQ(d.prompt(), "SPLINE Enter knot parameterization or [Chord/Square root/Uniform] <Square root>:");
  d.type({"u", "0,0"});
  // The knot choice is written back to the drawing at once, before the spline is finished.
  EXPECT_EQ(d.drawing().header->i64("SPLKNOTS", -1), 2);
  EXPECT_EQ(d.prompt(), "SPLINE Enter next point or [start Tangency/toLerance]:");
  // After one point, `t` asks for the start tangent. Repeating the fit point (0,0) gives no
  // direction, so the question stays open and (0,5) answers it.
  d.type({"t", "0,0"});
  EXPECT_EQ(d.last_echo(), "The tangent point must differ from the fit point.");
  d.type({"0,5", "l", "-1"});
  EXPECT_EQ(d.last_echo(), "Requires a non-negative number.");
  d.type({"0.5", "5,5", "10,0"});
  // The options follow the number of fit points: one offers the start tangent, two add Undo and
  // swap in the end tangent, and three add Close. The two undos below walk back through these
  // states.
  EXPECT_EQ(d.prompt(), "SPLINE Enter next point or [end Tangency/toLerance/Undo/Close]:");
  d.type({"u"});
  EXPECT_EQ(d.prompt(), "SPLINE Enter next point or [end Tangency/toLerance/Undo]:");
  d.type({"u"});
  EXPECT_EQ(d.prompt(), "SPLINE Enter next point or [start Tangency/toLerance]:");
  d.type({"5,5", "10,0", "t", "0"});  // the end tangent finishes the spline
  EXPECT_FALSE(d.running());
  const auto& sp = spline_of(d);
  EXPECT_EQ(sp.fit_opts.knots, KnotParam::Uniform);
  EXPECT_EQ(sp.fit_opts.tolerance, 0.5);
  ASSERT_TRUE(sp.fit_opts.start_tangent && sp.fit_opts.end_tangent);
  // The typed 0 is taken as a direction along +x, not as a point at the last fit point.
  EXPECT_NEAR(sp.fit_opts.end_tangent->x, 1, 1e-12);
  // The points removed by undo are gone; only (0,0) and the two entered again remain.
  EXPECT_EQ(sp.fit.size(), 3u);
  d.type({"spline", "0,0", "abc"});
  EXPECT_EQ(d.last_echo(), "Point or option keyword required.");
  // The refused text leaves the spline at its first point; Close then finishes it with three.
  d.type({"1,1", "2,0", "c"});
  EXPECT_TRUE(spline_of(d).closed);
  d.type({"spline", "0,0", ""});  // fewer than two points: nothing
  EXPECT_EQ(d.count(), 2u);
  EXPECT_EQ(d.undo_steps(), 2u);
}

TEST(DrawSpline, TypedControlVertices) {
  test::DrawSession d;
  d.type({"spline", "m"});
  EXPECT_EQ(d.prompt(), "SPLINE Enter spline creation method or [Fit/CV] <Fit>:");
  // Choosing CV changes the settings and the questions of the running command, so Degree now
  // stands where Knots was.
  d.type({"cv"});
  EXPECT_EQ(d.last_echo(), "Current settings: Method=CV   Degree=3");
  EXPECT_EQ(d.prompt(), "SPLINE Specify first point or [Method/Degree/Object]:");
  d.type({"m"});
  EXPECT_EQ(d.last_echo(), "Method: use SPLINE for fit points.");
  // Typed degrees outside 1..10 are refused and asked for again, unlike scripted ones, which are
  // moved into range.
  d.type({"d", "11"});
  EXPECT_EQ(d.last_echo(), "Degree must be 1..10.");
  d.type({"0"});
  EXPECT_EQ(d.last_echo(), "Degree must be 1..10.");
  // The answer 2.5 is accepted and gives degree 2.
  d.type({"2.5", "0,0", "5,5", "10,0", "c"});
  EXPECT_FALSE(d.running());
  const auto& sp = spline_of(d);
  EXPECT_TRUE(sp.closed);
  EXPECT_EQ(sp.degree, 2u);
  EXPECT_EQ(sp.control, (std::vector<Vec2>{{0, 0}, {5, 5}, {10, 0}, {0, 0}}));
  d.type({"spline.cv", "0,0", "1,1", ""});
  EXPECT_FALSE(spline_of(d).closed);
  EXPECT_EQ(d.count(), 2u);
}

TEST(DrawSpline, ConvertsPolylines) {
  struct Case {
    const char* id;
    const char* make;
    const char* error;
  };
  // A closed polyline may repeat its first point at the end, but two vertices are too few to
  // close. For 3D polylines a height difference of 0.5e-9 still counts as flat and 2e-9 does not.
  const Case cases[] = {
      {"pline", R"({"vertices": [[0,0],[5,5],[10,0]]})", ""},
      {"pline", R"({"vertices": [[0,0],[5,5]]})", ""},
      {"pline", R"({"vertices": [[0,0],[5,5],[10,0],[0,0]], "closed": true})", ""},
      {"pline", R"({"vertices": [[0,0],[5,5]], "closed": true})",
       "Object 100 not converted: it has too few vertices to close."},
      {"pline", R"({"vertices": [{"p": [0,0], "bulge": 1}, [5,5]]})", "Object 100 not converted: it has arc segments."},
      {"3dpoly", R"({"points": [[0,0,0],[5,5,0.5e-9],[10,0,0]]})", ""},
      {"3dpoly", R"({"points": [[0,0,0],[5,5,2e-9],[10,0,0]]})", "Object 100 not converted: it is not planar."},
      {"circle", R"({"center": [0,0], "radius": 1})", "Object 100 not converted: it is not a polyline."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.make);
    test::DrawSession d;
    ASSERT_TRUE(d.call(c.id, c.make));
    auto r = d.call("spline", R"({"object": "100"})");
    EXPECT_EQ(r ? std::string() : r.error().display(), c.error);
    ASSERT_EQ(d.count(), 1u);
    // Holds for converted and refused objects alike: the entity is changed under its old handle,
    // never replaced by a new one, so references to it remain good.
    EXPECT_EQ(d.last().handle, doc::Handle(0x100));
    EXPECT_EQ(d.last().kind.get_if<geom::Spline>() != nullptr, *c.error == '\0');
    if (r) {
      EXPECT_EQ(to_json(*r), R"({"handles":["100"]})");
    }
  }
  test::DrawSession d;
  EXPECT_EQ(d.refusal("spline", R"({"object": false})"),
            "invalid parameters for `spline`: `object` must be a handle or true");
  // `true` means the selected objects, and nothing is selected here.
  EXPECT_EQ(d.refusal("spline", R"({"object": true})"),
            "invalid parameters for `spline`: no polyline to convert: give `object` a handle or select polylines");
  ASSERT_TRUE(d.call("pline", R"({"vertices": [[0,0],[5,5],[10,0]]})"));
  d.lock(d.last().handle);
  // With `object` true, the polylines can also be named in `handles`; the lock is respected on
  // this way in as well.
  EXPECT_EQ(d.refusal("spline", R"({"object": true, "handles": ["100"]})"), "The object is on a locked layer.");
  EXPECT_NE(d.last().kind.get_if<doc::LwPolyline>(), nullptr);
}

TEST(DrawSpline, TypedObjectOption) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 1})"));
  ASSERT_TRUE(d.call("pline", R"({"vertices": [[10,0],[15,5],[20,0]]})"));
  ASSERT_TRUE(d.call("pline", R"({"vertices": [[30,0],[35,5],[40,0]]})"));
  // Handles count up from 0x100 for the circle, so this locks the first of the two polylines.
  d.lock(doc::Handle(0x101));
  d.type({"spline", "o"});
  EXPECT_EQ(d.prompt(), "SPLINE Select spline-fit polylines to convert:");
  // The picks hit the circle, the locked polyline and the free one in turn; Enter then converts
  // what is left.
  d.type({"1,0", "10,0", "30,0", ""});
  EXPECT_FALSE(d.running());
  const auto& h = d.s.history;
  // Guards the subtractions below, which would wrap around on an unsigned size if the history were
  // shorter.
  ASSERT_GE(h.size(), 3u);
  // The wrong kind of object is reported first, then the number on locked layers, and the total
  // comes last.
  EXPECT_EQ(h[h.size() - 3], "Object not converted: it is not a polyline.");
  EXPECT_EQ(h[h.size() - 2], "1 object was on a locked layer.");
  EXPECT_EQ(h[h.size() - 1], "1 object(s) converted to splines");
  EXPECT_NE(d.last().kind.get_if<geom::Spline>(), nullptr);
  // Index 1 is the locked polyline, which must come through unconverted although it was picked.
  EXPECT_EQ(d.entities()[1]->kind.get_if<geom::Spline>(), nullptr);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
