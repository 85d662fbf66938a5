// Hatching: boundary detection around picked points (islands, gaps, the
// culled search in large drawings), scripted HATCH and GRADIENT with each
// refusal, the HATCH and BOUNDARY machines, REGION, associative upkeep after
// moves, stretches and erasures, and the user pattern list.
#include "commands/hatch/hatch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "base/json.hpp"
#include "doc/library.hpp"
#include "doc/region.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "geom/mat.hpp"
#include "geom/region.hpp"
#include "io/io.hpp"
#include "io/plot/plotter.hpp"
#include "render/space.hpp"
#include "ezdxf_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace h = commands::hatch;
using doc::Handle;
using geom::PolyVertex;
using geom::Vec2;

// Unwraps the parse result without a check, so it suits only literals and strings built in the
// tests that are known to be valid JSON.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

// Gives each test its own Session with one empty metric drawing. Geometry is put in directly
// through add(), then commands run either scripted, through run(), ok() and refusal(), or typed,
// through type() and at(). Results are read back from the drawing, the undo list and the echoed
// history.
class HatchTest : public ::testing::Test {
 protected:
  // The undo list is emptied after the drawing is made so that tests can count steps from zero.
  // The user pattern list is reached through free functions and not through the session, so
  // patterns loaded by an earlier test in the same process would otherwise still be there.
  HatchTest() {
    s.new_drawing(/*metric=*/true);
    doc().undo.clear();
    h::patfile::clear();
  }
  // Looks up the active document on each call, so it stays right after a test calls new_drawing()
  // again.
  DocState& doc() { return s.documents[s.active]; }
  // Reads the drawing that is current at the time of the call. Fetch it again after a command
  // instead of holding on to an earlier reference.
  const doc::Drawing& dr() { return *s.drawing(); }
  // Adds through the session and not through a command, which records no undo step. That is why a
  // test can draw its boundary first and still expect exactly one step after the hatch.
  Handle add(doc::EntityKind k) { return *s.add_entity(std::move(k)); }
  Handle line(double x1, double y1, double x2, double y2) { return add(doc::Line{{x1, y1, 0}, {x2, y2, 0}}); }
  // Four lines, counter-clockwise from the lower left.
  std::vector<Handle> rect(double x1, double y1, double x2, double y2) {
    // A braced list is evaluated left to right, so the handles come back in the order the lines
    // were made. Four separate lines, unlike one closed polyline, give a loop four sources.
    return {line(x1, y1, x2, y1), line(x2, y1, x2, y2), line(x2, y2, x1, y2), line(x1, y2, x1, y1)};
  }
  // The centre lies in the z = 0 plane, as with the other helpers here.
  Handle circle(double x, double y, double r) { return add(doc::Circle{{x, y, 0}, r}); }
  Handle pline(std::vector<Vec2> pts, bool closed) {
    doc::LwPolyline p;
    // The second member is the bulge; zero makes each segment straight.
    for (Vec2 v : pts) p.vertices.push_back({v, 0, 0, 0});
    p.closed = closed;
    return add(p);
  }
  // Writes the variable straight into the drawing, past any command and its checks, so tests can
  // store values that are out of range or of an unexpected type.
  void set_header(std::string_view name, doc::HVal v) { (*s.doc_mut())->header.mut().set(name, std::move(v)); }
  // Returns the handle as a quoted JSON string, ready to be spliced into a parameter text.
  std::string hex(Handle x) { return "\"" + x.hex() + "\""; }
  std::expected<JsonValue, EngineError> run(std::string_view id, const std::string& params) {
    return s.execute(id, json(params));
  }
  // Runs a command that is expected to succeed. A failure is recorded with the id, the parameters
  // and the error text, and an empty value is returned, so the test carries on from there.
  JsonValue ok(std::string_view id, const std::string& params) {
    auto r = run(id, params);
    EXPECT_TRUE(r) << id << " " << params << ": " << (r ? "" : r.error().display());
    return r ? *r : JsonValue();
  }
  // The refusal's text; the drawing and the undo list must be untouched.
  std::string refusal(std::string_view id, const std::string& params) {
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = run(id, params);
    EXPECT_EQ(doc().drawing, before) << params;
    EXPECT_EQ(doc().undo.size(), steps) << params;
    // A command that wrongly succeeds yields "accepted: " and its JSON. This cannot equal the
    // expected error text, so the comparison in the test fails and shows what was returned.
    return r ? "accepted: " + to_json(*r) : r.error().display();
  }
  // The handle must name an existing hatch: neither the lookup nor the kind is checked here.
  const doc::Hatch& hatch(Handle x) { return *dr().entity(x)->kind.get_if<doc::Hatch>(); }
  // Reads the single "handle" of a result. Where a call makes several hatches, tests go through
  // the "handles" array instead.
  Handle handle_of(const JsonValue& v) { return *Handle::parse_hex(*v.find("handle")->as_string()); }
  // Lists model space from the first drawn to the last. New hatches go to the front, so tests of
  // the typed commands, which get no JSON result, find theirs at index 0.
  std::vector<Handle> model_order() {
    std::vector<Handle> out;
    for (const doc::EntityRef& e : dr().model->iter()) out.push_back(e->handle);
    return out;
  }
  // An ASSERT in a helper leaves only the helper, so a refused line is reported but the calling
  // test goes on.
  void type(std::string_view line) { ASSERT_TRUE(s.cmdline(line)) << line; }
  void at(double x, double y) { ASSERT_TRUE(s.input(Input::point({x, y}))); }
  // Looks for an exact line anywhere in the session's history, so a line echoed earlier in the
  // same test also satisfies it.
  bool echoed(std::string_view line) { return std::ranges::find(s.history, line) != s.history.end(); }
  std::size_t count_kind(doc::KindId k) {
    std::size_t n = 0;
    for (const doc::EntityRef& e : dr().model->iter()) n += e->kind.id() == k;
    // The comparison adds 1 or 0 to the count.
    return n;
  }

  Session s;
};

// Drops the bulges and keeps the corner points. An area taken from the result is right only for a
// loop whose curves have been flattened into many short segments.
std::vector<Vec2> points_of(const doc::HatchLoop& l) {
  std::vector<Vec2> out;
  for (const PolyVertex& v : l.vertices) out.push_back(v.p);
  return out;
}

// Covers the vertices and not the arcs between them. A circle held as two half-circle arcs, with
// vertices (7,10) and (13,10), gets the right x range but a box of zero height.
geom::Bounds2 box_of(const doc::HatchLoop& l) { return geom::Bounds2::from_points(points_of(l)); }

TEST_F(HatchTest, RowsInOrder) {
  const auto rows = h::specs();
  // The order matters as well as the names, since the test below addresses region by its index.
  const std::string_view ids[] = {"hatch", "gradient", "boundary", "region", "hatchedit"};
  ASSERT_EQ(rows.size(), std::size(ids));
  // A session in which no drawing was opened; every row's check must turn it down with the same
  // words.
  Session none;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_TRUE(rows[i].modifies);
    EXPECT_EQ(rows[i].check(none).error(), "no drawing open");
  }
  // Row 3 is region, as the loop has just confirmed. It carries no factory, so this test pins it
  // as null.
  EXPECT_EQ(rows[3].factory, nullptr);
  EXPECT_EQ(commands::resolve_alias("bh"), "hatch");
  EXPECT_EQ(commands::resolve_alias("bpoly"), "boundary");
  EXPECT_EQ(commands::resolve_alias("reg"), "region");
}

// [SECTION] Boundary detection

TEST_F(HatchTest, RectangleOfLinesGivesOneOuterLoopWithSortedSources) {
  auto r = rect(0, 0, 10, 5);
  auto loops = h::loops_at(s, {3, 2});
  ASSERT_TRUE(loops);
  ASSERT_EQ(loops->size(), 1u);
  EXPECT_TRUE((*loops)[0].outer);
  // Sources are reported in ascending handle order, whatever order the boundary is walked in, so
  // the expected list is sorted the same way.
  std::sort(r.begin(), r.end(), [](Handle a, Handle b) { return a.value < b.value; });
  EXPECT_EQ((*loops)[0].sources, r);
  const auto b = box_of((*loops)[0]);
  // Compared exactly: corners where the lines meet end to end must keep their coordinates to the
  // last bit.
  EXPECT_EQ(b.min, (Vec2{0, 0}));
  EXPECT_EQ(b.max, (Vec2{10, 5}));
}

TEST_F(HatchTest, CircleInsideRectangleIsAnIslandWithItsExactLoop) {
  rect(0, 0, 20, 20);
  const Handle c = circle(10, 10, 3);
  // The pick is about 11.3 from the circle's centre and so outside its radius of 3. The rectangle
  // becomes the outer loop and the circle a hole in it.
  auto loops = h::loops_at(s, {2, 2});
  ASSERT_TRUE(loops);
  ASSERT_EQ(loops->size(), 2u);
  const doc::HatchLoop& island = (*loops)[1];
  EXPECT_FALSE(island.outer);
  EXPECT_EQ(island.sources, std::vector<Handle>{c});
  // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle. The two
  // vertices sit at 10 - 3 and 10 + 3 on the horizontal diameter, which describes the circle
  // exactly, with no flattening.
  EXPECT_EQ(island.vertices, (std::vector<PolyVertex>{{{7, 10}, 1, 0, 0}, {{13, 10}, 1, 0, 0}}));
  // Picked inside the circle, the circle is the outer loop and nothing else.
  auto inner = h::loops_at(s, {10, 10});
  ASSERT_TRUE(inner);
  ASSERT_EQ(inner->size(), 1u);
  EXPECT_EQ((*inner)[0].sources, std::vector<Handle>{c});
}

// The polyline is both the ring around the pick and a closed object in the drawing that could be
// taken for an island. It must be counted once.
TEST_F(HatchTest, ClosedPolylineBoundaryIsNotItsOwnIsland) {
  pline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  auto loops = h::loops_at(s, {5, 5});
  ASSERT_TRUE(loops);
  EXPECT_EQ(loops->size(), 1u);
}

TEST_F(HatchTest, GapsCloseUpToTheClampedTolerance) {
  // The top edge stops 0.5 short of the upper-left corner.
  line(0, 0, 10, 0);
  // Together with the next two lines this leaves one opening, from (0.5,10) to (0,10).
  line(10, 0, 10, 10);
  line(10, 10, 0.5, 10);
  line(0, 10, 0, 0);
  struct Case {
    doc::HVal gap;
    bool found;
  };
  // The opening is 0.5 wide, so a tolerance of 1 closes it while 0 does not. 9000 is cut down to
  // the upper limit and still closes it, and -1 closes nothing. The last case stores the number as
  // text with spaces around it, which must be read as 1.
  for (const Case& c : {Case{doc::HVal::from_int(1), true}, Case{doc::HVal::from_int(0), false},
                        Case{doc::HVal::from_real(9000), true}, Case{doc::HVal::from_real(-1), false},
                        Case{doc::HVal::from_str(" 1 "), true}}) {
    set_header("HPGAPTOL", c.gap);
    auto loops = h::loops_at(s, {5, 5});
    EXPECT_EQ(loops.has_value(), c.found);
    if (!loops) {
      EXPECT_EQ(loops.error().display(), "Valid hatch boundary not found.");
    }
  }
  set_header("HPGAPTOL", doc::HVal::from_real(9000));
  // The limit itself: a stored 9000 is read as 5000.
  EXPECT_EQ(h::gap_tolerance(dr()), 5000);
}

TEST_F(HatchTest, TextHatchesAndHiddenLayersTakeNoPart) {
  rect(0, 0, 10, 10);
  // The text lies inside the rectangle near the pick, so it would show up as an extra loop if its
  // outline took part.
  doc::Text t;
  t.value = "label";
  t.insert = {4, 4, 0};
  t.height = 1;
  add(t);
  // A square on a frozen layer around the pick would otherwise be the boundary.
  {
    // The block ends the life of the mutable drawing before the search reads it.
    auto d = *s.doc_mut();
    // The layer has to exist before layer_mut() is dereferenced on the next line.
    d->ensure_layer("Frozen");
    d->layer_mut("Frozen")->frozen = true;
    // A copy of the current properties with another layer name, so the session's own current layer
    // stays as it was.
    doc::Common c = s.current_common();
    c.layer = "Frozen";
    doc::LwPolyline p;
    for (Vec2 v : {Vec2{2, 2}, Vec2{8, 2}, Vec2{8, 8}, Vec2{2, 8}}) p.vertices.push_back({v, 0, 0, 0});
    p.closed = true;
    ASSERT_TRUE(d->add(doc::Space::model(), c, p));
  }
  auto loops = h::loops_at(s, {5, 5});
  ASSERT_TRUE(loops);
  ASSERT_EQ(loops->size(), 1u);
  // A corner at (10,10) and not (8,8) shows that the frozen square was not used as the boundary.
  // The single loop checked above shows that it was not taken as an island either.
  EXPECT_EQ(box_of((*loops)[0]).max, (Vec2{10, 10}));
}

// Decides which kinds can bound a hatch by themselves. A polyline counts as closed when its ends
// coincide, even though its closed flag is not set.
TEST_F(HatchTest, ClosedLoopByKind) {
  auto closed = [](doc::EntityKind k) { return h::closed_loop(k).has_value(); };
  doc::LwPolyline ends_meet;
  for (Vec2 v : {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 0}}) ends_meet.vertices.push_back({v, 0, 0, 0});
  EXPECT_EQ(h::closed_loop(ends_meet)->size(), 4u);  // the repeated end point stays
  doc::LwPolyline ends_apart = ends_meet;
  // An end only 0.01 from the start already leaves the polyline open; HPGAPTOL has no say here,
  // since closed_loop() is given no drawing.
  ends_apart.vertices.back().p = {0.01, 0};
  EXPECT_FALSE(closed(ends_apart));
  EXPECT_FALSE(closed(doc::LwPolyline{}));
  // The last two values are the start and end parameters: 0 to 1 is a piece of the ellipse, while
  // 0 to a full turn, as below, closes it.
  doc::Ellipse arc{{0, 0, 0}, {2, 0, 0}, 0.5, 0, 1};
  EXPECT_FALSE(closed(arc));
  doc::Ellipse full{{0, 0, 0}, {2, 0, 0}, 0.5, 0, geom::kTau};
  const auto loop = h::closed_loop(full);
  ASSERT_TRUE(loop);
  EXPECT_GT(loop->size(), 8u);
  // For the ellipse the first point is not repeated at the end, unlike the polyline above, whose
  // own repeated point is kept.
  EXPECT_NE(loop->front().p, loop->back().p);
  // An ellipse cannot be written with circular bulges, so it is turned into straight segments.
  EXPECT_TRUE(std::all_of(loop->begin(), loop->end(), [](const PolyVertex& v) { return v.bulge == 0; }));
  EXPECT_FALSE(closed(doc::Line{}));
  EXPECT_FALSE(closed(doc::Arc{{0, 0, 0}, 1, 0, 3}));
}

TEST_F(HatchTest, LoopsFromHandlesTakeOnlyClosedObjects) {
  const Handle a = line(0, 0, 1, 1);
  const Handle c = circle(5, 5, 1);
  const Handle b = line(2, 2, 3, 3);
  // The circle stands between two open lines. The lines are skipped without an error, which comes
  // only when nothing closed is left.
  const Handle ids[] = {a, c, b};
  auto loops = h::loops_from_handles(s, ids);
  ASSERT_TRUE(loops);
  ASSERT_EQ(loops->size(), 1u);
  EXPECT_TRUE((*loops)[0].outer);
  const Handle none[] = {a};
  EXPECT_EQ(h::loops_from_handles(s, none).error().display(), "No closed boundary objects selected.");
}

TEST_F(HatchTest, ConstructionLineSplitsTheRectangle) {
  rect(0, 0, 10, 10);
  // The base point (5,-3) and the direction (0,1) make an endless vertical line at x = 5, which
  // cuts the rectangle in two. The pick at x = 2 must get the left half.
  add(doc::XLine{{{5, -3, 0}, {0, 1, 0}}});
  auto loops = h::loops_at(s, {2, 5});
  ASSERT_TRUE(loops);
  const auto b = box_of((*loops)[0]);
  // Compared with a tolerance because this edge comes from a computed intersection and not from a
  // drawn end point.
  EXPECT_NEAR(b.max.x, 5, 1e-9);
  EXPECT_NEAR(b.min.x, 0, 1e-9);
}

TEST_F(HatchTest, ArcsEllipsesAndSplinesCloseRegions) {
  // A half disc: an arc over a line.
  line(-5, 0, 5, 0);
  // The angles run from 0 to half a turn, so the arc's ends meet the line at (5,0) and (-5,0).
  add(doc::Arc{{0, 0, 0}, 5, 0, geom::kTau / 2});
  auto loops = h::loops_at(s, {0, 2});
  ASSERT_TRUE(loops);
  // Half of pi times 5 squared is about 39.27. The absolute value makes the check independent of
  // the direction the loop is walked in, and the tolerance limits what flattening the arc may
  // lose.
  EXPECT_NEAR(std::abs(h::area_of(points_of((*loops)[0]))), 0.5 * M_PI * 25, 0.05);
  // A full ellipse far away.
  add(doc::Ellipse{{100, 0, 0}, {4, 0, 0}, 0.5, 0, geom::kTau});
  auto e = h::loops_at(s, {100, 0});
  ASSERT_TRUE(e);
  // The half axes are 4 and 4 x 0.5 = 2, which gives an area of 8 pi, about 25.13.
  EXPECT_NEAR(std::abs(h::area_of(points_of((*e)[0]))), M_PI * 4 * 2, 0.05);
}

// A pick in a drawing of more pieces than the region graph takes at once
// still finds its cell: the search starts near the pick.
TEST_F(HatchTest, PickInALargeDrawingSearchesNearThePick) {
  {
    auto d = *s.doc_mut();
    const doc::Common c = s.current_common();
    // Builds a grid of 200 by 200 cells from separate lines of length 10: 201 rows of 200
    // horizontal pieces and as many vertical ones, 80,400 in all. Each cell edge is an object of
    // its own.
    for (int i = 0; i <= 200; ++i) {
      for (int j = 0; j < 200; ++j) {
        ASSERT_TRUE(d->add(doc::Space::model(), c, doc::Line{{j * 10.0, i * 10.0, 0}, {j * 10.0 + 10, i * 10.0, 0}}));
        ASSERT_TRUE(d->add(doc::Space::model(), c, doc::Line{{i * 10.0, j * 10.0, 0}, {i * 10.0, j * 10.0 + 10, 0}}));
      }
    }
  }
  // Keeps the test meaningful. If kMaxPieces grew past this count, the whole drawing would fit
  // into the graph and the search near the pick would no longer be exercised.
  ASSERT_GT(dr().model->size(), geom::region::kMaxPieces);
  // The pick is the centre of the cell from (800,790) to (810,800).
  auto loops = h::loops_at(s, {805, 795});
  ASSERT_TRUE(loops) << loops.error().display();
  const auto b = box_of((*loops)[0]);
  EXPECT_EQ(b.min, (Vec2{800, 790}));
  EXPECT_EQ(b.max, (Vec2{810, 800}));
  // Four sources are the cell's own edges. Lines that merely touch its corners must not be listed.
  EXPECT_EQ((*loops)[0].sources.size(), 4u);
}

// A small circle in a large drawing is flattened by its own size, so it stays
// round and its hatch keeps its link to it.
TEST_F(HatchTest, SmallCircleInALargeDrawingStaysRound) {
  // This line stretches the drawing to 50000 units, 2500 times the circle's diameter. A flattening
  // step derived from the drawing's extents would turn the circle into a coarse polygon.
  line(0, -100, 50000, -100);
  const Handle c = circle(100, 100, 10);
  auto loops = h::loops_at(s, {100, 100});
  ASSERT_TRUE(loops);
  // The exact area is about 314.16. A regular polygon inscribed in the circle loses about 2067 /
  // n² for n sides, so staying within 0.5 takes some 65 of them.
  EXPECT_NEAR(std::abs(h::area_of(points_of((*loops)[0]))), M_PI * 100, 0.5);
  const Handle made = handle_of(ok("hatch", "{\"points\": [[100, 100]]}"));
  EXPECT_TRUE(hatch(made).associative);
  // The move makes the upkeep match the hatch against its source again. With too coarse a loop the
  // two would not be recognised as the same shape and the link would be dropped.
  ASSERT_TRUE(run("move", "{\"handles\": [" + hex(c) + "], \"delta\": [5, 0]}"));
  EXPECT_TRUE(hatch(made).associative);
  // The left end was at 100 - 10 = 90 and has moved by 5 with the circle.
  EXPECT_EQ(box_of(hatch(made).loops[0]).min.x, 95);
}

// A pick keeps its link to every boundary it found, whatever the boundary's
// size beside the rest of the drawing: a small circle next to a larger one.
TEST_F(HatchTest, PickedCircleOfAnySizeStaysAssociative) {
  // The radii span more than four orders of magnitude against a fixed neighbour of radius 5. Even
  // the largest circle reaches only to x = 210, well short of the neighbour at 995, so the two
  // never overlap.
  for (const double r : {0.01, 0.1, 1.0, 5.0, 200.0}) {
    // Starts each radius in a fresh drawing, so circles from earlier rounds cannot become islands
    // or boundaries.
    s.new_drawing(/*metric=*/true);
    const Handle c = circle(10, 0, r);
    circle(1000, 0, 5);
    const Handle made = handle_of(ok("hatch", "{\"points\": [[10, 0]]}"));
    ASSERT_TRUE(dr().entity(made)) << r;
    EXPECT_TRUE(hatch(made).associative) << r;
    ASSERT_EQ(hatch(made).loops.size(), 1u) << r;
    EXPECT_EQ(hatch(made).loops[0].sources, std::vector<Handle>{c}) << r;
  }
}

// [SECTION] Scripted HATCH and GRADIENT

TEST_F(HatchTest, ScriptedHatchSettingsAndRefusals) {
  rect(0, 0, 10, 10);
  struct Case {
    std::string params;
    std::string error;
  };
  for (const Case& c :
       {Case{R"({"points": [[5,5]], "scale": 0})", "invalid parameters for `hatch`: `scale` must be positive"},
        Case{R"({"points": [[5,5]], "scale": -2})", "invalid parameters for `hatch`: `scale` must be positive"},
        Case{R"({"points": [[5,5]], "style": "holes"})",
             "invalid parameters for `hatch`: `style` is \"normal\", \"outer\" or \"ignore\""},
        Case{R"({"points": [[5,5]], "originMode": "middle"})", "invalid parameters for `hatch`: unknown `originMode`"},
        Case{R"({"points": []})", "invalid parameters for `hatch`: give internal `points` or boundary `handles`"},
        Case{R"({"handles": []})", "No closed boundary objects selected."},
        Case{R"({"points": [[50,50]]})", "Valid hatch boundary not found."}}) {
    // An empty `points` array is a parameter error, while an empty `handles` array is accepted as
    // a choice of objects and then fails for want of a closed one. The last case has valid
    // parameters and fails in the search itself.
    EXPECT_EQ(refusal("hatch", c.params), c.error) << c.params;
  }
  // Exercises the lenient side of the parameters: the pattern name in lower case, the style as a
  // single letter, the origin mode in mixed case, and a null scale, which counts as not given.
  const Handle a = handle_of(ok("hatch", R"({"points": [[5,5]], "pattern": "ansi37", "angle": 90, "style": "I",
                                           "originMode": "Top-Right", "scale": null})"));
  const doc::Hatch& x = hatch(a);
  EXPECT_EQ(x.pattern, "ANSI37");
  EXPECT_FALSE(x.solid);
  // Angles are given in degrees and stored in radians, so 90 becomes half of pi.
  EXPECT_EQ(x.angle, 1.5707963267948966);
  EXPECT_EQ(x.style, 2);
  // "Top-Right" places the origin at that corner of the boundary's box.
  EXPECT_EQ(x.origin, (Vec2{10, 10}));
  EXPECT_EQ(x.scale, 1);
  EXPECT_TRUE(x.associative);
  // One step in total: the refused calls before it must have left none.
  EXPECT_EQ(doc().undo.size(), 1u);
  // A given origin wins over the mode.
  const Handle b = handle_of(ok("hatch", R"({"points": [[5,5]], "origin": [2,3], "originMode": "center"})"));
  EXPECT_EQ(hatch(b).origin, (Vec2{2, 3}));
}

TEST_F(HatchTest, HeaderVariablesAreTheDefaults) {
  rect(0, 0, 10, 10);
  // A zero scale is refused as a parameter, but one found in the header is raised to 1e-9, so a
  // hatch can still be made.
  set_header("HPSCALE", doc::HVal::from_real(0));
  // The stored mode 9, like the number 3 given as `originMode` below, must not move the origin: it
  // stays at (0,0).
  set_header("HPORIGINMODE", doc::HVal::from_int(9));
  // Out-of-range styles are brought to the nearest valid one: 7 becomes 2 here, and -1 becomes 0
  // at the end of the test.
  set_header("HPISLANDDETECTION", doc::HVal::from_int(7));
  set_header("HPASSOC", doc::HVal::from_int(0));
  // Pattern names compare upper-cased: a stored "solid" is the solid fill.
  set_header("HPNAME", doc::HVal::from_str("solid"));
  const Handle a = handle_of(ok("hatch", R"({"points": [[5,5]], "originMode": 3})"));
  const doc::Hatch& x = hatch(a);
  EXPECT_EQ(x.scale, 1e-9);
  EXPECT_EQ(x.origin, (Vec2{0, 0}));
  EXPECT_EQ(x.style, 2);
  EXPECT_FALSE(x.associative);
  // A hatch made without association stores no source handles, so nothing ties it to the lines.
  EXPECT_TRUE(x.loops[0].sources.empty());
  EXPECT_EQ(x.pattern, "SOLID");
  EXPECT_TRUE(x.solid);
  set_header("HPISLANDDETECTION", doc::HVal::from_int(-1));
  // The settings are built from null parameters, so the header alone decides.
  EXPECT_EQ(h::HatchSettings::from(s, JsonValue(nullptr), false).style, 0);
}

TEST_F(HatchTest, PointsAndObjectsGroupByTheSeparateFlag) {
  rect(0, 0, 10, 10);
  rect(20, 0, 30, 10);
  auto one = ok("hatch", R"({"points": [[5,5], [25,5]]})");
  EXPECT_EQ(one.find("handles")->if_array()->size(), 1u);
  // Both picks go into one hatch, which then carries one loop for each rectangle.
  EXPECT_EQ(hatch(handle_of(one)).loops.size(), 2u);
  auto two = ok("hatch", R"({"points": [[5,5], [25,5]], "separate": true})");
  EXPECT_EQ(two.find("handles")->if_array()->size(), 2u);

  const Handle c1 = circle(100, 0, 1), c2 = circle(110, 0, 1), c3 = circle(120, 0, 1);
  const std::string hs = "[" + hex(c1) + "," + hex(c2) + "," + hex(c3) + "]";
  auto three = ok("hatch", "{\"handles\": " + hs + ", \"separate\": true}");
  ASSERT_EQ(three.find("handles")->if_array()->size(), 3u);
  for (const JsonValue& v : *three.find("handles")->if_array()) {
    const doc::Hatch& x = hatch(*Handle::parse_hex(*v.as_string()));
    ASSERT_EQ(x.loops.size(), 1u);
    // Split up, each circle is the outer loop of its own hatch.
    EXPECT_TRUE(x.loops[0].outer);
  }
  const doc::Hatch& joined = hatch(handle_of(ok("hatch", "{\"handles\": " + hs + "}")));
  ASSERT_EQ(joined.loops.size(), 3u);
  // In one hatch the first loop carries the outer flag and the second does not, although the
  // circles lie apart and none contains another.
  EXPECT_TRUE(joined.loops[0].outer);
  EXPECT_FALSE(joined.loops[1].outer);
}

// Hatches go to the front of the model order, so that the boundary lines are drawn over the fill.
// With two made in one call, the later one ends up before the earlier.
TEST_F(HatchTest, NewHatchesGoFirstInDrawOrder) {
  rect(0, 0, 10, 10);
  rect(20, 0, 30, 10);
  auto r = ok("hatch", R"({"points": [[5,5], [25,5]], "separate": true})");
  const auto& hs = *r.find("handles")->if_array();
  const auto order = model_order();
  EXPECT_EQ(order[0].hex(), *hs[1].as_string());  // the last one made is drawn first
  EXPECT_EQ(order[1].hex(), *hs[0].as_string());
}

TEST_F(HatchTest, GradientDefaults) {
  rect(0, 0, 10, 10);
  const doc::Hatch& g = hatch(handle_of(ok("gradient", R"({"points": [[5,5]]})")));
  // A gradient is stored as a solid fill with gradient data beside it, and not as a pattern of its
  // own.
  EXPECT_EQ(g.pattern, "SOLID");
  EXPECT_TRUE(g.solid);
  ASSERT_TRUE(g.gradient);
  EXPECT_EQ(g.gradient->name, "LINEAR");
  EXPECT_EQ(g.gradient->color1, color::Color::from_index(5));
  EXPECT_EQ(g.gradient->color2, color::Color::from_index(7));
  EXPECT_TRUE(g.gradient->centered);
  const doc::Hatch& r = hatch(handle_of(ok("gradient", R"({"points": [[5,5]], "color1": "red", "angle": 45})")));
  // Colour names are accepted as well: "red" becomes index 1.
  EXPECT_EQ(r.gradient->color1, color::Color::from_index(1));
  EXPECT_NEAR(r.gradient->angle, M_PI / 4, 1e-15);
}

// [SECTION] BOUNDARY and REGION

TEST_F(HatchTest, BoundaryMakesClosedPolylines) {
  rect(0, 0, 20, 20);
  circle(10, 10, 3);
  // The pick lies outside the circle, so the rectangle and the island give one polyline each. The
  // lines and the circle that bound the area are not polylines and do not disturb the count.
  auto r = ok("boundary", R"({"points": [[2,2]]})");
  EXPECT_EQ(*r.find("message")->as_string(), "BOUNDARY created 2 polyline(s)");
  EXPECT_EQ(count_kind(doc::KindId::LwPolyline), 2u);
  EXPECT_EQ(refusal("boundary", "{}"), "invalid parameters for `boundary`: `points` is required");
  rect(100, 0, 110, 10);
  type("boundary");
  // The typed command makes its polyline at the pick itself; the message is there before Enter is
  // given.
  at(105, 5);
  EXPECT_TRUE(echoed("BOUNDARY created 1 polyline(s)"));
  // A pick that finds nothing is reported and leaves the command running, so Enter is still needed
  // to end it.
  at(50, 50);
  EXPECT_TRUE(echoed("Valid hatch boundary not found."));
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_EQ(count_kind(doc::KindId::LwPolyline), 3u);
}

// Regions replace their objects under the same handles, which is why the original handles are
// looked up afterwards. The open line is passed over and stays a line.
TEST_F(HatchTest, RegionTurnsClosedObjectsIntoRegionsInPlace) {
  const Handle c = circle(0, 0, 1);
  const Handle l = line(0, 0, 1, 1);
  const Handle p = pline({{0, 0}, {1, 0}, {1, 1}}, true);
  auto r = ok("region", "{\"handles\": [" + hex(c) + "," + hex(l) + "," + hex(p) + "]}");
  EXPECT_EQ(*r.find("message")->as_string(), "2 Region(s) created.");
  const doc::Region* rc = dr().entity(c)->kind.get_if<doc::Region>();
  ASSERT_NE(rc, nullptr);
  ASSERT_EQ(rc->loops.size(), 1u);
  EXPECT_TRUE(rc->loops[0].outer);
  // The circle keeps its exact half-circle arcs inside the region.
  EXPECT_EQ(rc->loops[0].vertices[0].bulge, 1);
  EXPECT_NE(dr().entity(p)->kind.get_if<doc::Region>(), nullptr);
  EXPECT_EQ(dr().entity(l)->kind.id(), doc::KindId::Line);
  // An empty selection is no error here, unlike HATCH with empty `handles`: the answer is a count
  // of zero.
  EXPECT_EQ(*ok("region", R"({"handles": []})").find("message")->as_string(), "0 Region(s) created.");
}

// [SECTION] The HATCH machine

TEST_F(HatchTest, TypedHatchPicksAndEnter) {
  rect(0, 0, 10, 10);
  rect(20, 0, 30, 10);
  type("hatch");
  EXPECT_TRUE(echoed("Current pattern: ANSI31  Scale: 1.0000  Angle: 0"));
  // The capital letter in each option is the key that picks it, as in sCale for "c" and sEparate
  // for "e"; the tests below type those keys.
  EXPECT_EQ(s.current_prompt()->display(),
            "Pick internal point or [Select objects/Undo/seTtings/Pattern/sCale/Angle/Origin/sEparate]:");
  at(5, 5);
  EXPECT_TRUE(echoed("Analyzing the selected data... 1 loop(s)"));
  at(25, 5);
  // A miss between good picks must not throw away the two loops already gathered, as the count
  // after Enter shows.
  at(50, 50);
  EXPECT_TRUE(echoed("Valid hatch boundary not found."));
  EXPECT_EQ(s.preview({0, 0}).size(), 1u);
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_FALSE(s.running);
  EXPECT_EQ(count_kind(doc::KindId::Hatch), 1u);
  // Without the separate option both picks end up in one hatch.
  EXPECT_EQ(hatch(model_order()[0]).loops.size(), 2u);
  // The whole command, however many picks it took, is one undo step.
  EXPECT_EQ(doc().undo.size(), 1u);
}

TEST_F(HatchTest, TypedHatchOptionsWriteTheHeader) {
  rect(0, 0, 10, 10);
  type("hatch");
  type("p");
  type("ansi32");
  // The option is written to the header at once, before any pick and in upper case, so the next
  // hatch starts from it too.
  EXPECT_EQ(*dr().header->get("HPNAME")->if_str(), "ANSI32");
  type("p");
  type("nosuch");
  // rfind() with position 0 tests whether the line starts with this text, so the rest of the
  // pattern list may change freely. After the refusal the command is back at its main prompt,
  // where the next "c" is read as an option.
  EXPECT_EQ(s.history.back().rfind("Unknown pattern NOSUCH. Available: SOLID, ANSI31, ", 0), 0u)
      << testing::PrintToString(s.history);
  type("c");
  type("0");
  // A scale of 0 is turned down and leaves the variable unset, so get() returns null.
  EXPECT_EQ(dr().header->get("HPSCALE"), nullptr);
  type("c");
  type("2.5");
  EXPECT_EQ(*dr().header->get("HPSCALE")->if_real(), 2.5);
  type("o");
  type("c");
  // "c" at the origin prompt means the centre, which is stored as mode 5.
  EXPECT_EQ(*dr().header->get("HPORIGINMODE")->if_int(), 5);
  type("o");
  at(3, 4);
  // A picked origin sets the mode back to 0 and stores the point in HPORIGIN. If the mode stayed
  // at 5, the centre would still be in force.
  EXPECT_EQ(*dr().header->get("HPORIGINMODE")->if_int(), 0);
  EXPECT_EQ(*dr().header->get("HPORIGIN")->if_point(), (geom::Vec3{3, 4, 0}));
  type("e");
  EXPECT_TRUE(echoed("Separate hatches: on"));
  at(5, 5);
  ASSERT_TRUE(s.input(Input::enter()));
  const doc::Hatch& x = hatch(model_order()[0]);
  EXPECT_EQ(x.pattern, "ANSI32");
  EXPECT_EQ(x.scale, 2.5);
  EXPECT_EQ(x.origin, (Vec2{3, 4}));
}

TEST_F(HatchTest, UndoAndCancelAddNothing) {
  rect(0, 0, 10, 10);
  type("hatch");
  at(5, 5);
  // Undo inside the command removes the last pick. Enter then finds no loops, so the command adds
  // neither a hatch nor an undo step.
  type("u");
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_EQ(count_kind(doc::KindId::Hatch), 0u);
  EXPECT_TRUE(doc().undo.empty());
  type("hatch");
  at(5, 5);
  s.cancel();
  EXPECT_FALSE(s.running);
  EXPECT_EQ(count_kind(doc::KindId::Hatch), 0u);
  EXPECT_TRUE(doc().undo.empty());
}

TEST_F(HatchTest, TypedHatchInObjectsMode) {
  const Handle c1 = circle(0, 0, 1), c2 = circle(5, 0, 1), c3 = circle(10, 0, 1);
  type("hatch");
  // Separate is switched on before the switch to object selection and must survive it; the three
  // hatches at the end depend on that.
  type("e");
  type("s");
  EXPECT_EQ(s.current_prompt()->text, "Select objects");
  ASSERT_TRUE(s.input(Input::selection({c1, c2, c3})));
  EXPECT_TRUE(echoed("3 found"));
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_EQ(count_kind(doc::KindId::Hatch), 3u);
  // The next HATCH and GRADIENT start in the mode the last one ended in,
  // cancelled or not, until "picK internal point" changes it back.
  type("gradient");
  EXPECT_EQ(s.current_prompt()->text, "Select objects");
  // Goes back to picking points and then cancels. The change of mode must be remembered all the
  // same.
  type("k");
  s.cancel();
  type("hatch");
  EXPECT_EQ(s.current_prompt()->text, "Pick internal point");
}

TEST_F(HatchTest, GradientMachineKeepsItsHatchesSolid) {
  rect(0, 0, 10, 10);
  type("gradient");
  type("p");
  type("ANSI32");
  // The pattern prompt still writes the header variable inside GRADIENT, but the hatch made below
  // stays SOLID.
  EXPECT_EQ(*dr().header->get("HPNAME")->if_str(), "ANSI32");
  at(5, 5);
  ASSERT_TRUE(s.input(Input::enter()));
  const doc::Hatch& x = hatch(model_order()[0]);
  EXPECT_EQ(x.pattern, "SOLID");
  EXPECT_TRUE(x.gradient);
}

// [SECTION] Associative upkeep

TEST_F(HatchTest, MovingOneLineReshapesTheHatch) {
  auto r = rect(0, 0, 10, 10);
  const Handle a = handle_of(ok("hatch", R"({"points": [[5,5]]})"));
  // Copied before the stretch, to be compared with the list the hatch has afterwards.
  const auto sources = hatch(a).loops[0].sources;
  const std::size_t steps = doc().undo.size();
  // The window from x = 9 to 11 holds the whole right edge and the right ends of the top and
  // bottom lines. All of these move by 5, so the rectangle stays closed and its right side goes
  // from 10 to 15.
  ASSERT_TRUE(run("stretch", R"({"window": [[9,-1],[11,11]], "delta": [5,0]})"));
  // The reshaped hatch belongs to the same step as the stretch, which is what lets a single undo
  // restore both.
  EXPECT_EQ(doc().undo.size(), steps + 1);
  const doc::Hatch& x = hatch(a);
  EXPECT_TRUE(x.associative);
  EXPECT_EQ(x.loops[0].sources, sources);
  EXPECT_EQ(box_of(x.loops[0]).max, (Vec2{15, 10}));
  // Undo takes the hatch back with its boundary.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(box_of(hatch(a).loops[0]).max, (Vec2{10, 10}));
}

TEST_F(HatchTest, StretchedPolylineKeepsItsBulges) {
  doc::LwPolyline p;
  // The second vertex carries a bulge of 0.5, so the right-hand side is an arc and not a straight
  // edge.
  p.vertices = {{{0, 0}, 0, 0, 0}, {{10, 0}, 0.5, 0, 0}, {{10, 10}, 0, 0, 0}, {{0, 10}, 0, 0, 0}};
  p.closed = true;
  const Handle b = add(p);
  const Handle a = handle_of(ok("hatch", "{\"handles\": [" + hex(b) + "]}"));
  ASSERT_TRUE(run("move", "{\"handles\": [" + hex(b) + "], \"delta\": [1, 2]}"));
  const doc::Hatch& x = hatch(a);
  EXPECT_TRUE(x.associative);
  // Vertex for vertex the same as the polyline: the loop is taken over from the object again, not
  // rebuilt from flattened pieces.
  EXPECT_EQ(x.loops[0].vertices, dr().entity(b)->kind.get_if<doc::LwPolyline>()->vertices);
  EXPECT_EQ(x.loops[0].vertices[1].bulge, 0.5);
}

TEST_F(HatchTest, ErasingTheBoundaryOrAnIsland) {
  const Handle outer = circle(0, 0, 10);
  const Handle a = handle_of(ok("hatch", "{\"handles\": [" + hex(outer) + "]}"));
  ASSERT_TRUE(run("erase", "{\"handles\": [" + hex(outer) + "]}"));
  // With its one boundary gone the hatch itself remains with its last shape, loses its sources,
  // and the user is told.
  EXPECT_FALSE(hatch(a).associative);
  EXPECT_TRUE(hatch(a).loops[0].sources.empty());
  EXPECT_TRUE(echoed("Hatch " + a.hex() + ": its boundary was erased; the hatch is no longer associative."));

  // Placed far from the circle-shaped hatch left over from the first half.
  rect(100, 0, 120, 20);
  const Handle island = circle(110, 10, 3);
  const Handle b = handle_of(ok("hatch", R"({"points": [[101,1]]})"));
  ASSERT_EQ(hatch(b).loops.size(), 2u);
  ASSERT_TRUE(run("erase", "{\"handles\": [" + hex(island) + "]}"));
  // Losing an island drops only that loop; the outer boundary still holds, so the hatch fills the
  // hole and stays linked.
  EXPECT_TRUE(hatch(b).associative);
  EXPECT_EQ(hatch(b).loops.size(), 1u);
}

TEST_F(HatchTest, ChangingTheHatchItself) {
  rect(0, 0, 10, 10);
  const Handle a = handle_of(ok("hatch", R"({"points": [[5,5]]})"));
  const SharedDrawing before = doc().drawing;
  {
    // Works on a copy of the drawing and calls update() directly, comparing before with after, so
    // the rule can be tested without running a command.
    doc::Drawing after = *before;
    // Only its layer and pattern: still associative.
    ASSERT_TRUE(after.modify_entity(a, [](doc::Entity& e) {
      e.common.layer = "Other";
      e.kind.get_if<doc::Hatch>()->pattern = "NET";
    }));
    EXPECT_TRUE(h::assoc::update(*before, after).changed.empty());
    // Shifts the hatch alone by 3. Its loop no longer lies on the unmoved lines, so the link
    // cannot be kept.
    ASSERT_TRUE(after.modify_entity(a, [](doc::Entity& e) { e.kind.transform(geom::Mat3::translate({3, 0})); }));
    const auto u = h::assoc::update(*before, after);
    ASSERT_EQ(u.changed.size(), 1u);
    EXPECT_FALSE(u.changed[0].second.associative);
    EXPECT_TRUE(u.messages.empty());
  }
  // Moved by MOVE: no longer associative, silently.
  const std::size_t lines = s.history.size();
  ASSERT_TRUE(run("move", "{\"handles\": [" + hex(a) + "], \"delta\": [3, 0]}"));
  EXPECT_FALSE(hatch(a).associative);
  // Unlike an erased boundary, moving the hatch away is the user's own doing and prints no notice.
  EXPECT_EQ(s.history.size(), lines);
}

TEST_F(HatchTest, SameShapeTolerance) {
  auto square = [](double dx) {
    return std::vector<PolyVertex>{{{dx, 0}, 0, 0, 0}, {{dx + 1, 0}, 0, 0, 0}, {{dx + 1, 1}, 0, 0, 0},
                                   {{dx, 1}, 0, 0, 0}};
  };
  // The accepted deviation lies between 0.00005 and 0.001: the first shift still counts as the
  // same square, the second does not.
  EXPECT_TRUE(h::assoc::same_shape(square(0), square(0.00005)));
  EXPECT_FALSE(h::assoc::same_shape(square(0), square(0.001)));
  EXPECT_FALSE(h::assoc::same_shape(square(0), {}));
}

// [SECTION] HATCHEDIT

TEST_F(HatchTest, HatchEditRefusalsChangeNothing) {
  const Handle l = line(0, 0, 1, 1);
  rect(0, 0, 10, 10);
  const Handle a = handle_of(ok("hatch", R"({"points": [[5,5]]})"));
  // The opening of a parameter object that selects the hatch; each case adds one bad member and
  // the closing brace.
  const std::string ha = "{\"handles\": [" + hex(a) + "], ";
  struct Case {
    std::string params;
    std::string error;
  };
  for (const Case& c :
       {Case{"{\"handles\": [" + hex(l) + "]}", "invalid parameters for `hatchedit`: select one or more hatches"},
        Case{ha + R"("style": "holes"})",
             "invalid parameters for `hatchedit`: `style` is \"normal\", \"outer\" or \"ignore\""},
        Case{ha + R"("originMode": "middle"})", "invalid parameters for `hatchedit`: unknown `originMode`"},
        Case{ha + R"("recreate": "Region"})",
             "invalid parameters for `hatchedit`: region boundaries are not available yet; use \"polyline\""},
        Case{ha + R"("recreate": 3})", "invalid parameters for `hatchedit`: `recreate` is \"polyline\""},
        Case{ha + R"("pattern": "nosuch"})", "invalid parameters for `hatchedit`: unknown pattern NOSUCH"},
        Case{ha + R"("boundary": "1F"})",
             "invalid parameters for `hatchedit`: `boundary` is an array of object handles"}}) {
    // A string is not accepted in place of the `boundary` array, and `recreate` has one answer for
    // the known word "region" and another for a value of the wrong type.
    EXPECT_EQ(refusal("hatchedit", c.params), c.error) << c.params;
  }
}

TEST_F(HatchTest, HatchEditPropertiesInOneCall) {
  rect(0, 0, 10, 10);
  const Handle a = handle_of(ok("gradient", R"({"points": [[5,5]]})"));
  const std::size_t steps = doc().undo.size();
  // The name is trimmed and upper-cased. The scale of 0 is not refused here, unlike in `hatch`;
  // the hatch simply keeps a scale of 1.
  auto r = ok("hatchedit", "{\"handles\": [" + hex(a) +
                               R"(], "pattern": "  ansi31 ", "scale": 0, "angle": 90, "style": "outer",
                               "originMode": "center"})");
  // `handles` lists newly made objects, and changing properties makes none.
  EXPECT_EQ(to_json(r), R"({"changed":1,"handles":[],"messages":[]})");
  EXPECT_EQ(doc().undo.size(), steps + 1);
  const doc::Hatch& x = hatch(a);
  EXPECT_EQ(x.pattern, "ANSI31");
  EXPECT_FALSE(x.solid);
  // Choosing a line pattern turns the gradient into an ordinary hatch: the gradient data and the
  // solid flag both go.
  EXPECT_FALSE(x.gradient);
  EXPECT_EQ(x.scale, 1);
  EXPECT_EQ(x.angle, 90 * 0.017453292519943295);
  EXPECT_EQ(x.style, 1);
  // The centre of the boundary's box from (0,0) to (10,10).
  EXPECT_EQ(x.origin, (Vec2{5, 5}));
  ok("hatchedit", "{\"handles\": [" + hex(a) + R"(], "origin": [1, 2]})");
  EXPECT_EQ(hatch(a).origin, (Vec2{1, 2}));
  // A name the hatch already carries passes, though it is no known pattern.
  ASSERT_TRUE((*s.doc_mut())->modify_entity(a, [](doc::Entity& e) { e.kind.get_if<doc::Hatch>()->pattern = "FROMFILE"; }));
  ok("hatchedit", "{\"handles\": [" + hex(a) + R"(], "pattern": "fromfile"})");
  h::patfile::load("*MINE\n0, 0,0, 0,1\n");
  ok("hatchedit", "{\"handles\": [" + hex(a) + R"(], "pattern": "mine"})");
  // A user pattern's lines are copied into the hatch, so it no longer depends on the list they
  // came from.
  EXPECT_EQ(hatch(a).pattern_lines.size(), 1u);
}

TEST_F(HatchTest, HatchEditLinksAndUnlinks) {
  const Handle c = circle(0, 0, 5);
  const Handle other = circle(50, 0, 5);
  const Handle a = handle_of(ok("hatch", "{\"handles\": [" + hex(c) + "], \"associative\": false}"));
  EXPECT_FALSE(hatch(a).associative);
  // No boundary is named here, so the link has to be found by shape: the circle matches the loop.
  ok("hatchedit", "{\"handles\": [" + hex(a) + R"(], "associative": true})");
  EXPECT_TRUE(hatch(a).associative);
  EXPECT_EQ(hatch(a).loops[0].sources, std::vector<Handle>{c});
  // A boundary list of objects of another shape: one notice, nothing changes.
  auto r = ok("hatchedit", "{\"handles\": [" + hex(a) + "], \"associative\": true, \"boundary\": [" + hex(other) + "]}");
  const std::string note = "Hatch " + a.hex() + ": no boundary object found for 1 loop(s); it stays non-associative.";
  EXPECT_EQ(*(*r.find("messages")->if_array())[0].as_string(), note);
  EXPECT_TRUE(echoed(note));
  // The failed attempt leaves the existing link to the first circle as it was, although the notice
  // says the hatch stays non-associative.
  EXPECT_EQ(hatch(a).loops[0].sources, std::vector<Handle>{c});
  ok("hatchedit", "{\"handles\": [" + hex(a) + R"(], "associative": false})");
  EXPECT_FALSE(hatch(a).associative);
  EXPECT_TRUE(hatch(a).loops[0].sources.empty());
}

TEST_F(HatchTest, HatchEditRecreatesAndSeparates) {
  rect(0, 0, 10, 10);
  circle(5, 5, 2);
  rect(20, 0, 30, 10);
  circle(25, 5, 2);
  // Two picks give two rectangles with a circular island each, four loops in one hatch without
  // sources.
  const Handle a = handle_of(ok("hatch", R"({"points": [[1,1], [21,1]], "associative": false})"));
  ASSERT_EQ(hatch(a).loops.size(), 4u);
  // A polyline is made for each loop, and `associate` then links the hatch to these new objects
  // and not to the original lines and circles.
  auto r = ok("hatchedit", "{\"handles\": [" + hex(a) + R"(], "recreate": "Polyline", "associate": true})");
  EXPECT_EQ(r.find("handles")->if_array()->size(), 4u);
  EXPECT_TRUE(hatch(a).associative);
  EXPECT_EQ(count_kind(doc::KindId::LwPolyline), 4u);
  // The first area stays in the given hatch and the second gets a new one, so a single handle is
  // returned for two areas.
  auto sep = ok("hatchedit", "{\"handles\": [" + hex(a) + R"(], "separate": true})");
  ASSERT_EQ(sep.find("handles")->if_array()->size(), 1u);
  const Handle b = *Handle::parse_hex(*(*sep.find("handles")->if_array())[0].as_string());
  EXPECT_EQ(model_order()[0], b);
  ASSERT_EQ(hatch(a).loops.size(), 2u);
  ASSERT_EQ(hatch(b).loops.size(), 2u);
  EXPECT_TRUE(hatch(a).loops[0].outer);
  EXPECT_FALSE(hatch(a).loops[1].outer);
  // The new hatch took the right-hand rectangle, which starts at x = 20.
  EXPECT_EQ(box_of(hatch(b).loops[0]).min.x, 20);
  // A single outer loop: nothing to separate.
  EXPECT_TRUE(ok("hatchedit", "{\"handles\": [" + hex(b) + R"(], "separate": true})").find("handles")->if_array()->empty());
}

TEST_F(HatchTest, AreasNestLoopsByDepth) {
  auto square = [](double a, double b) {
    doc::HatchLoop l;
    l.vertices = {{{a, a}, 0, 0, 0}, {{b, a}, 0, 0, 0}, {{b, b}, 0, 0, 0}, {{a, b}, 0, 0, 0}};
    return l;
  };
  // Three nested squares at depths 0, 1 and 2. An even depth starts a new filled area and an odd
  // one is a hole in the area around it, so the innermost square becomes an outer loop again.
  const doc::HatchLoop loops[] = {square(0, 10), square(2, 8), square(4, 6)};
  const auto groups = h::edit::areas(loops);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].size(), 2u);  // the outer square with its island
  EXPECT_EQ(groups[1].size(), 1u);  // the loop inside the island stands alone
  EXPECT_TRUE(groups[1][0].outer);
}

TEST_F(HatchTest, HatchEditMachine) {
  rect(0, 0, 10, 10);
  const Handle l = line(50, 50, 60, 60);
  const Handle a = handle_of(ok("hatch", R"({"points": [[5,5]]})"));
  type("hatchedit");
  EXPECT_EQ(s.current_prompt()->text, "Select hatch object");
  // A selection with no hatch in it is answered with a message and the command asks again. In the
  // mixed selection below the line is ignored.
  ASSERT_TRUE(s.input(Input::selection({l})));
  EXPECT_TRUE(echoed("No hatch selected."));
  ASSERT_TRUE(s.input(Input::selection({l, a})));
  EXPECT_EQ(s.current_prompt()->text, "Enter a hatch option");
  type("nonsense");
  EXPECT_TRUE(echoed("Choose one of the options."));
  type("p");
  type("ansi37");
  // A scale of 0 is not taken, and the same prompt comes up again.
  type("0");
  EXPECT_EQ(s.current_prompt()->text, "Specify a scale for the hatch pattern");
  type("2");
  // The next prompt is for the angle and offers 0 as its default.
  EXPECT_EQ(s.current_prompt()->default_value, std::optional<std::string>("0"));
  type("30");
  EXPECT_FALSE(s.running);
  EXPECT_EQ(hatch(a).pattern, "ANSI37");
  EXPECT_EQ(hatch(a).scale, 2);
  EXPECT_NEAR(hatch(a).angle, M_PI / 6, 1e-12);
  // With a hatch already selected the command skips the selection prompt, so "d" is read as an
  // option straight away.
  s.set_selection({a});
  type("hatchedit");
  type("d");
  EXPECT_FALSE(hatch(a).associative);
}

// [SECTION] User patterns

TEST_F(HatchTest, UserPatternsLoadAndStayOutOfTheBuiltIns) {
  // A file cannot redefine a built-in name: that definition is dropped with a warning, while the
  // others in the text are still loaded.
  auto r = h::patfile::load("*ANSI31, mine\n45, 0,0, 0,1\n*Mine, first\n0, 0,0, 0,1\n");
  EXPECT_EQ(r.added, std::vector<std::string>{"MINE"});
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0], "ANSI31 is a built-in pattern; the built-in definition is kept");
  // Answers from the user list only, so a built-in name gives no lines.
  EXPECT_TRUE(h::patfile::lines_for("ansi31").empty());
  EXPECT_EQ(h::patfile::lines_for("mine").size(), 1u);
  // Loading a name again replaces its definition, here one line by two, and reports it as added.
  auto again = h::patfile::load("*MINE, second\n0, 0,0, 0,1\n90, 0,0, 0,1\n");
  EXPECT_EQ(again.added, std::vector<std::string>{"MINE"});
  EXPECT_EQ(h::patfile::user_pattern("mine")->lines.size(), 2u);
  // User patterns are listed after the built-in ones.
  EXPECT_EQ(h::patfile::names().back(), "MINE");

  rect(0, 0, 10, 10);
  const doc::Hatch& x = hatch(handle_of(ok("hatch", R"({"points": [[5,5]], "pattern": "mine"})")));
  EXPECT_EQ(x.pattern, "MINE");
  EXPECT_EQ(x.pattern_lines.size(), 2u);
  EXPECT_EQ(refusal("hatch", R"({"points": [[5,5]], "patternText": "garbage\n"})").rfind(
                "invalid parameters for `hatch`: no hatch pattern could be read from the given text: ", 0),
            0u);
}

TEST_F(HatchTest, UserPatternListIsCapped) {
  std::string text;
  // Runs to kMaxUser inclusive, so the text holds one definition more than the list may take.
  for (std::size_t i = 0; i <= h::patfile::kMaxUser; ++i) text += "*P" + std::to_string(i) + "\n0, 0,0, 0,1\n";
  // The reader keeps 4096 definitions per text; the list cap is checked
  // across two loads.
  auto first = h::patfile::load(text);
  EXPECT_EQ(first.added.size(), h::patfile::kMaxUser);
  // With the list full a new name is turned away, but P0 is already in it and can still be
  // replaced.
  auto more = h::patfile::load("*EXTRA\n0, 0,0, 0,1\n*P0\n45, 0,0, 0,1\n");
  EXPECT_EQ(more.added, std::vector<std::string>{"P0"});
  EXPECT_EQ(more.warnings, std::vector<std::string>{"more than 4096 user patterns; EXTRA not loaded"});
}

// A .pat file typed at the pattern prompt is loaded, and the pattern named
// like the file is chosen; files that cannot be read are refused by name.
TEST_F(HatchTest, PatternFilesFromAPathAreReadDefensively) {
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kavrel-hatch-pat-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The extension in capitals and the mixed-case name check that both are compared without regard
  // to case.
  const std::string file = (dir / "Shapes.PAT").string();
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read. BROKEN's bad line is the eighth of the text, which is the number the warning must give.
  std::ofstream(file) << "*BRICKS\n0, 0,0, 0,1\n*SHAPES, the shapes\n45, 0,0, 0,1\n*TILES\n0, 0,0, 0,1\n*BROKEN\nnot a line\n";
  rect(0, 0, 10, 10);
  type("hatch");
  type("p");
  type(file);
  EXPECT_TRUE(echoed("3 pattern(s) loaded from " + file + ": BRICKS, SHAPES, TILES")) << testing::PrintToString(s.history);
  EXPECT_TRUE(echoed("line 8: pattern BROKEN: `not a line` is not a number; skipped"));
  // SHAPES is the second pattern in the file, so it was chosen by the file's name and not by its
  // position.
  EXPECT_EQ(*dr().header->get("HPNAME")->if_str(), "SHAPES");
  s.cancel();

  const std::string folder = dir.string();
  const std::string missing = (dir / "none.pat").string();
  EXPECT_EQ(refusal("hatch", "{\"points\": [[5,5]], \"patternFile\": \"" + folder + "\"}"),
            "invalid parameters for `hatch`: " + folder + ": not a regular file");
  EXPECT_EQ(refusal("hatch", "{\"points\": [[5,5]], \"patternFile\": \"" + missing + "\"}"),
            "invalid parameters for `hatch`: " + missing + ": not found");
  std::error_code ec;
  // The error_code overload does not throw, so a failed clean-up cannot fail the test.
  std::filesystem::remove_all(dir, ec);
}

TEST_F(HatchTest, PatternsRow) {
  h::patfile::load("*MINE\n0, 0,0, 0,1\n");
  // Clearing empties the user list and leaves the standard one in place.
  auto r = h::patfile::run_patterns(s, json(R"({"clear": true})"));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->find("user")->if_array()->empty());
  EXPECT_FALSE(r->find("standard")->if_array()->empty());
  auto missing = h::patfile::run_patterns(s, json(R"({"file": "/nonexistent/x.pat"})"));
  EXPECT_FALSE(missing);
  auto folder = h::patfile::run_patterns(s, json(R"({"file": "/tmp"})"));
  EXPECT_FALSE(folder);
}

// [SECTION] Saving

// What the independent reader makes of a file: "audit ok" or the errors,
// then per hatch its pattern, fill, association, paths and sources.
std::string independent_view(const std::string& path) {
  // Prints one line per hatch in the file's draw order: name, solid flag, associative flag, number
  // of paths, number of source objects over all paths, and whether it has a gradient.
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit ok' if not a.has_errors else 'audit errors %d' % len(a.errors))\n"
      "for h in d.modelspace().query('HATCH'):\n"
      "    print(h.dxf.pattern_name, h.dxf.solid_fill, h.dxf.associative, len(h.paths),\n"
      "          sum(len(p.source_boundary_objects) for p in h.paths), 'gradient' if h.gradient else '-')\n";
  const std::string out = test::run_ezdxf(script, path);
  return out;
}

TEST_F(HatchTest, SavedHatchesReadBackAndAuditClean) {
  // Stops the test as failed, not skipped, when the reader is missing: without it the written file
  // would go unchecked.
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  rect(0, 0, 20, 20);
  circle(10, 10, 4);
  rect(30, 0, 40, 10);
  rect(50, 0, 60, 10);
  ok("hatch", R"({"points": [[1,1]], "pattern": "ansi31"})");
  ok("hatch", R"({"points": [[31,1]], "pattern": "solid", "associative": false})");
  ok("gradient", R"({"points": [[51,1]]})");
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kavrel-hatch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string p = (dir / "hatches.dxf").string();
  auto bytes = io::write_with(dr(), p, io::SaveAs{});
  ASSERT_TRUE(bytes) << bytes.error().display();
  std::ofstream(p, std::ios::binary) << *bytes;
  // Reads the same bytes back with the program's own reader first; the independent reader gets the
  // copy on disk.
  auto back = io::read(*bytes, p);
  ASSERT_TRUE(back) << back.error().display();
  std::vector<doc::Hatch> mine, theirs;
  for (const doc::EntityRef& e : dr().model->iter()) {
    if (const auto* x = e->kind.get_if<doc::Hatch>()) mine.push_back(*x);
  }
  for (const doc::EntityRef& e : back->model->iter()) {
    if (const auto* x = e->kind.get_if<doc::Hatch>()) theirs.push_back(*x);
  }
  ASSERT_EQ(theirs.size(), 3u);
  // Pairs the hatches by position, which also requires the file to keep the draw order.
  for (std::size_t i = 0; i < mine.size(); ++i) {
    EXPECT_EQ(theirs[i].pattern, mine[i].pattern);
    EXPECT_EQ(theirs[i].associative, mine[i].associative);
    ASSERT_EQ(theirs[i].loops.size(), mine[i].loops.size());
    // Sources are compared as handles, so the boundary objects must keep theirs through the file.
    for (std::size_t k = 0; k < mine[i].loops.size(); ++k) EXPECT_EQ(theirs[i].loops[k].sources, mine[i].loops[k].sources);
  }
  // Draw order puts the last hatch first.
  EXPECT_EQ(independent_view(p),
            "audit ok\n"
            "SOLID 1 1 1 4 gradient\n"
            "SOLID 1 0 1 0 -\n"
            "ANSI31 0 1 2 5 -\n");
  if (const char* keep = std::getenv("KAVREL_HATCH_OUT"); keep != nullptr) {
    std::filesystem::copy_file(p, std::filesystem::path(keep) / "hatches.dxf",
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// A metric drawing's new hatches carry the built-in lines in millimetres (an
// inch ANSI31 on a 120 x 80 plate is a thousand lines), and a file keeps them.
TEST_F(HatchTest, MetricDrawingsHatchInMillimetres) {
  struct Case {
    bool metric;
    const char* pattern;
    double delta_y;  // of the first family, as drawn
    std::size_t fewest, most;  // lines over the plate
  };
  // 3.175 is 0.125 inch x 25.4. The plate measures (120 + 80) / √2, about 141.4, across the 45
  // degree lines, which gives some 45 lines at 3.175 and some 1130 at 0.125. ANSI37 has two
  // crossing families and so about twice as many.
  for (const Case& c : {Case{true, "ANSI31", 3.175, 40, 50}, Case{false, "ANSI31", 0.125, 1000, 1200},
                        Case{true, "ansi37", 3.175, 80, 100}, Case{true, "DASH", 3.175, 450, 550}}) {
    s.new_drawing(c.metric);
    rect(0, 0, 120, 80);
    const Handle a = handle_of(ok("hatch", std::string(R"({"points": [[5,5]], "pattern": ")") + c.pattern + "\"}"));
    const doc::Hatch& x = hatch(a);
    // A hatch without lines of its own is drawn from the built-in definition, so that is what must
    // be measured in that case.
    const std::span<const doc::PatternLine> drawn =
        x.pattern_lines.empty() ? std::span(doc::library::pattern(c.pattern)->lines) : std::span(x.pattern_lines);
    ASSERT_FALSE(drawn.empty()) << c.pattern;
    EXPECT_DOUBLE_EQ(drawn[0].delta.y, c.delta_y) << c.pattern;
    // Metric hatches store the converted lines in themselves, while inch hatches leave the list
    // empty and rely on the name.
    EXPECT_EQ(x.pattern_lines.empty(), !c.metric) << c.pattern;
    const std::size_t lines = render::build_entity(dr(), *dr().entity(a), {}).prims.size();
    EXPECT_GE(lines, c.fewest) << c.pattern;
    EXPECT_LE(lines, c.most) << c.pattern;

    auto bytes = io::write_with(dr(), "plate.dxf", io::SaveAs{});
    ASSERT_TRUE(bytes) << bytes.error().display();
    auto back = io::read(*bytes, "plate.dxf");
    ASSERT_TRUE(back) << back.error().display();
    const doc::EntityRef again = back->entity(a);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind.get_if<doc::Hatch>()->pattern_lines.size(), x.pattern_lines.size()) << c.pattern;
    // The count after reading must match exactly; lines scaled a second time on loading would show
    // up here.
    EXPECT_EQ(render::build_entity(*back, *again, {}).prims.size(), lines) << c.pattern;
  }
  // A pattern a file stores keeps its own lines: only new hatches convert.
  EXPECT_DOUBLE_EQ(doc::library::pattern("ANSI31")->lines[0].delta.y, 0.125);
}

// Pictures of the three island styles over a square with a ring and a dot
// inside, written when KAVREL_HATCH_OUT names a folder (to be looked at).
TEST_F(HatchTest, IslandStylePictures) {
  const char* out = std::getenv("KAVREL_HATCH_OUT");
  if (out == nullptr) GTEST_SKIP() << "KAVREL_HATCH_OUT not set";
  rect(0, 0, 30, 30);
  circle(15, 15, 10);
  circle(15, 15, 6);
  circle(15, 15, 2);
  for (int style = 0; style < 3; ++style) {
    // The style is passed as a digit in a string, which is accepted beside the names. The pick at
    // (1,1) lies outside the largest circle, so the three circles are nested islands.
    const Handle a = handle_of(ok("hatch", "{\"points\": [[1,1]], \"style\": \"" + std::to_string(style) + "\"}"));
    auto png = io::png_framed(dr(), doc::Space::model(), 600, 600, std::nullopt);
    ASSERT_TRUE(png);
    std::ofstream(std::string(out) + "/island-style-" + std::to_string(style) + ".png", std::ios::binary) << *png;
    // Removes the hatch so that the next picture shows one style alone.
    ASSERT_TRUE(run("erase", "{\"handles\": [" + hex(a) + "]}"));
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
