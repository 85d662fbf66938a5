// Jogs, breaks and inspection marks on dimensions: the scripted forms with
// their refusals, the crossing search, and the typed sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "commands/annotate/dimedit/dimedit.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/prims.hpp"
#include "draw_support.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

// Looks a dimension up by handle in the current drawing. A miss records a failure but still
// returns a default-constructed dimension, so the caller's later checks fail instead of
// dereferencing null. The result is a reference, so the tests look the dimension up again after a
// command rather than keep an old one.
const doc::Dimension& mark_dim(const test::DrawSession& d, doc::Handle h) {
  const doc::Dimension* p = commands::dimedit::find_dim(d.drawing(), h);
  EXPECT_NE(p, nullptr) << h.hex();
  static const doc::Dimension none{};
  return p != nullptr ? *p : none;
}

// Gives an empty string when no prompt is open, so a comparison with an expected prompt fails
// plainly instead of reading an absent value.
std::string prompt_of(const test::DrawSession& d) {
  const auto p = d.s.current_prompt();
  return p ? p->display() : std::string();
}

// The quotes are part of the result, so it can be spliced into JSON as a value, as a list element,
// or into an expected reply.
std::string quoted(doc::Handle h) { return "\"" + h.hex() + "\""; }

// A line's handle (its command answers with a list).
doc::Handle add_line(test::DrawSession& d, std::string_view points) {
  // EXPECT is used because the function returns a value, and the ASSERT macros only work in
  // functions returning void. The points are passed as ready-made JSON text.
  EXPECT_TRUE(d.call("line", std::string("{\"points\": ") + std::string(points) + "}"));
  return d.last().handle;
}

TEST(AnnotateDimmarks, RefusalsTable) {
  test::DrawSession d;
  // One object of each kind the rows need: a line that no command here accepts, a circle, a linear
  // dimension, and a radius dimension that takes no jog line.
  const auto line = add_line(d, "[[0,0],[10,0]]");
  const auto circle = d.handle_of(d.call("circle", R"({"center": [30,0], "radius": 10})"));
  const auto lin = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,2]})"));
  const auto rad = d.handle_of(d.call("dimradius", "{\"handle\": " + quoted(circle) + ", \"at\": [45,0]}"));
  struct Case {
    const char* id;
    std::string params;
    std::string message;
  };
  // An empty `handles` list counts as no handle. The centre row is refused because (30,0) is the
  // circle's own centre, although the override is (0,0). With the radius dimension listed before
  // the linear one, dimjogline refuses instead of moving on to the second. Unknown modes and
  // shapes are echoed in lower case: `Cut` comes back as `cut`.
  const Case cases[] = {
      {"dimjogged", "{\"handles\": []}", "invalid parameters for `dimjogged`: `handle` of an arc or circle is required"},
      {"dimjogged", "{\"handle\": " + quoted(line) + ", \"centerOverride\": [0,0], \"at\": [1,1]}",
       "invalid parameters for `dimjogged`: object is not a circle or arc"},
      {"dimjogged", "{\"handle\": " + quoted(circle) + ", \"centerOverride\": [0,0], \"at\": [30,0]}",
       "invalid parameters for `dimjogged`: `at` must differ from the centre"},
      {"dimjogline", "{\"handle\": " + quoted(line) + "}",
       "invalid parameters for `dimjogline`: `handle` of a linear or aligned dimension is required"},
      {"dimjogline", "{\"handles\": [" + quoted(rad) + "," + quoted(lin) + "]}",
       "invalid parameters for `dimjogline`: only linear and aligned dimensions take a jog"},
      {"dimbreak", "{\"handle\": " + quoted(line) + "}", "invalid parameters for `dimbreak`: select dimensions"},
      {"dimbreak", "{\"handle\": " + quoted(lin) + ", \"mode\": \"Cut\"}",
       "invalid parameters for `dimbreak`: unknown mode `cut` (auto, manual, remove)"},
      {"dimbreak", "{\"handle\": " + quoted(lin) + ", \"mode\": \"manual\", \"first\": [1,1], \"second\": [1,1]}",
       "invalid parameters for `dimbreak`: `first` and `second` must differ"},
      {"dimbreak", "{\"handle\": " + quoted(lin) + ", \"size\": 0}",
       "invalid parameters for `dimbreak`: `size` must be positive"},
      {"diminspect", "{\"handle\": " + quoted(line) + "}", "invalid parameters for `diminspect`: select dimensions"},
      {"diminspect", "{\"handle\": " + quoted(lin) + ", \"shape\": \"Oval\"}",
       "invalid parameters for `diminspect`: unknown shape `oval` (round, angular, none)"},
  };
  const auto before = d.s.state()->drawing;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(d.refusal(c.id, c.params), c.message);
  }
  // Checked once after all rows, so a refused command that still altered the drawing fails here
  // without naming its row.
  EXPECT_EQ(d.s.state()->drawing, before);
}

TEST(AnnotateDimmarks, JoggedRadius) {
  test::DrawSession d;
  const auto circle = d.handle_of(d.call("circle", R"({"center": [0,0], "radius": 10})"));
  auto h = d.handle_of(d.call("dimjogged", "{\"handle\": " + quoted(circle) + ", \"at\": [20,0], \"centerOverride\": [15,15]}"));
  const doc::Dimension& dm = mark_dim(d, h);
  ASSERT_TRUE(dm.marks.jogged.has_value());
  EXPECT_EQ(dm.marks.jogged->center, (doc::Vec3{15, 15, 0}));
  // With no jog point given, the jog falls halfway between the arrow point and the override:
  // (10,0) and (15,15) give (12.5,7.5).
  EXPECT_EQ(dm.marks.jogged->jog, (doc::Vec3{12.5, 7.5, 0}));
  // The arrow point lies on the circle in the direction of `at`: from the centre (0,0) toward
  // (20,0) at radius 10.
  EXPECT_EQ(dm.p15, (doc::Vec3{10, 0, 0}));
  EXPECT_EQ(dm.text_mid, (doc::Vec3{20, 0, 0}));
  EXPECT_TRUE(dm.user_text_pos);
  h = d.handle_of(d.call("dimjogged", "{\"handle\": " + quoted(circle) + ", \"at\": [5,0], \"centerOverride\": [15,15]}"));
  // The same call with `at` inside the circle, 5 from the centre against a radius of 10, does not
  // mark the text as placed by the user.
  EXPECT_FALSE(mark_dim(d, h).user_text_pos);

  // Typed: circle, centre override, location, jog.
  d.type({"dimjogged", "50,50"});
  // Nothing suitable lies at (50,50). The command reports it and stays open, so the next point
  // answers the same question.
  EXPECT_EQ(d.last_echo(), "Object selected is not a circle or arc.");
  // On the circle away from the arrowheads the dimensions above draw at (10, 0).
  d.type({"0,-10"});
  EXPECT_EQ(prompt_of(d), "Specify center location override:");
  d.type({"15,15", "20,0"});
  EXPECT_EQ(prompt_of(d), "Specify jog location:");
  d.type({"13,8"});
  EXPECT_FALSE(d.running());
  // The typed point is kept as given; the computed halfway point would have been (12.5,7.5).
  EXPECT_EQ(d.last_as<doc::Dimension>().marks.jogged->jog, (doc::Vec3{13, 8, 0}));
}

TEST(AnnotateDimmarks, JogLine) {
  test::DrawSession d;
  const auto lin = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,2]})"));
  const auto other = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,4]})"));
  // Two dimensions are named but only the first gets a jog. The reply carries that one handle, and
  // the second dimension is checked below to be untouched.
  auto r = d.call("dimjogline", "{\"handles\": [" + quoted(lin) + "," + quoted(other) + "]}");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), "{\"handle\":" + quoted(lin) + "}");
  // Halfway between the first extension line (x 0) and the text (x 5).
  ASSERT_TRUE(mark_dim(d, lin).marks.jog_line.has_value());
  EXPECT_NEAR(mark_dim(d, lin).marks.jog_line->x, 2.5, 1e-9);
  EXPECT_NEAR(mark_dim(d, lin).marks.jog_line->y, 2, 1e-9);
  EXPECT_FALSE(mark_dim(d, other).marks.jog_line.has_value());
  ASSERT_TRUE(d.call("dimjogline", "{\"handle\": " + quoted(lin) + ", \"at\": [7,9]}"));
  // The given point is stored unchanged, not projected: the dimension line runs at y 2 while the
  // jog keeps y 9.
  EXPECT_EQ(*mark_dim(d, lin).marks.jog_line, (doc::Vec3{7, 9, 0}));
  // Remove on one without a jog still succeeds.
  ASSERT_TRUE(d.call("dimjogline", "{\"handle\": " + quoted(other) + ", \"remove\": true}"));

  // Typed: Remove, then a selection holding a radius dimension and the linear one.
  const auto circle = d.handle_of(d.call("circle", R"({"center": [30,0], "radius": 4})"));
  const auto rad = d.handle_of(d.call("dimradius", "{\"handle\": " + quoted(circle) + ", \"at\": [36,0]}"));
  d.type({"dimjogline"});
  EXPECT_EQ(prompt_of(d), "Select dimension to add jog or [Remove]:");
  d.type({"R"});
  EXPECT_EQ(prompt_of(d), "Select jog to remove:");
  // A selection with no linear or aligned dimension is turned down and the command keeps waiting.
  ASSERT_TRUE(d.s.input(Input::selection({rad})));
  EXPECT_EQ(d.last_echo(), "Select a linear or aligned dimension.");
  // Here the radius dimension is skipped and the linear one used, unlike the scripted form, which
  // refuses when the first handle is a radius dimension.
  ASSERT_TRUE(d.s.input(Input::selection({rad, lin})));
  EXPECT_FALSE(d.running());
  EXPECT_FALSE(mark_dim(d, lin).marks.jog_line.has_value());
  d.type({"dimjogline"});
  ASSERT_TRUE(d.s.input(Input::selection({other})));
  EXPECT_EQ(prompt_of(d), "Specify jog location (or press ENTER):");
  d.type({"3,4"});
  EXPECT_EQ(*mark_dim(d, other).marks.jog_line, (doc::Vec3{3, 4, 0}));
}

TEST(AnnotateDimmarks, CrossingsOfEachPrimitive) {
  // A single line along y 0 from x 0 to 10; every expected point below lies on it.
  const std::vector<std::vector<Vec2>> lines = {{{0, 0}, {10, 0}}};
  struct Case {
    const char* what;
    doc::Prim prim;
    std::vector<Vec2> points;
  };
  // The short segment would meet the line only if extended, so it gives nothing. The circle of
  // radius 2 about (5,0) gives x 3 and x 7. The two rays share the base (4,1) and differ only in
  // direction, so only the downward one arrives. A point gives no crossing even when it lies on
  // the line.
  const Case cases[] = {
      {"segment", {doc::Prim::Seg{geom::Segment{geom::Line{{3, -1}, {3, 1}}}}}, {{3, 0}}},
      {"segment short of the line", {doc::Prim::Seg{geom::Segment{geom::Line{{3, 1}, {3, 2}}}}}, {}},
      {"circle twice", {doc::Prim::Circle{{5, 0}, 2}}, {{3, 0}, {7, 0}}},
      {"ray away", {doc::Prim::Infinite{{4, 1}, {0, 1}, true}}, {}},
      {"ray toward", {doc::Prim::Infinite{{4, 1}, {0, -1}, true}}, {{4, 0}}},
      {"parallel xline", {doc::Prim::Infinite{{0, 1}, {1, 0}, false}}, {}},
      {"point", {doc::Prim::Point{{5, 0}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<doc::Prim> prims{c.prim};
    const auto got = commands::dimedit::crossings(lines, prims);
    // Must stop on a mismatch, since the loop below indexes the expected points by the result's
    // size. Comparing by index also fixes the order, so the circle must give x 3 before x 7.
    ASSERT_EQ(got.size(), c.points.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_LT(got[i].dist(c.points[i]), 1e-9);
  }
  // Points within 1e-9 of one kept are dropped.
  const std::vector<doc::Prim> twice{cases[0].prim, cases[0].prim};
  // Both copies cross at (3,0), so the second crossing is at distance 0 from the first and is
  // dropped.
  EXPECT_EQ(commands::dimedit::crossings(lines, twice).size(), 1u);
}

TEST(AnnotateDimmarks, BreaksAutoManualRemove) {
  test::DrawSession d;
  const auto dim = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,3]})"));
  ASSERT_TRUE(d.call("line", R"({"points": [[4,1],[4,5]]})"));          // across the dimension line
  ASSERT_TRUE(d.call("line", R"({"points": [[-1,1],[1,1]]})"));         // across the first extension line
  ASSERT_TRUE(d.call("line", R"({"points": [[10,0.5],[10,2.5]]})"));    // along the second one
  // Another dimension whose line crosses this one's breaks it only when named.
  const auto vertical = d.handle_of(d.call("dimlinear", R"({"p1": [6,0.5], "p2": [6,8], "at": [6.5,4], "rotation": 90})"));
  (*d.s.doc_mut())->header.mut().set("DIMSCALE", doc::HVal::from_real(2));
  // The same handle twice counts as one changed dimension.
  auto r = d.call("dimbreak", "{\"handles\": [" + quoted(dim) + "," + quoted(dim) + "]}");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), R"({"changed":1})");
  // This is a copy, so it must be read again after each later command to see new breaks.
  auto breaks = mark_dim(d, dim).marks.breaks;
  ASSERT_EQ(breaks.size(), 2u);
  // The extension lines come before the dimension line.
  EXPECT_EQ(breaks[0].at, (doc::Vec3{0, 1, 0}));
  // The line at x 4 meets the dimension line at y 3. The line lying along the second extension
  // line adds no break, which is why there are two and not three.
  EXPECT_EQ(breaks[1].at, (doc::Vec3{4, 3, 0}));
  // No size was passed, so this is the command's own default while DIMSCALE is 2.
  EXPECT_EQ(breaks[0].size, 0.25);
  EXPECT_TRUE(breaks[0].automatic);
  // A manual break survives a second automatic run, which gives the same breaks.
  ASSERT_TRUE(d.call("dimbreak", "{\"handle\": " + quoted(dim) + ", \"mode\": \"manual\", \"first\": [6,3], \"second\": [8,3], \"size\": 9}"));
  ASSERT_TRUE(d.call("dimbreak", "{\"handle\": " + quoted(dim) + "}"));
  breaks = mark_dim(d, dim).marks.breaks;
  ASSERT_EQ(breaks.size(), 3u);
  // The manual break sits midway between its two points, (6,3) and (8,3). It comes first because
  // the automatic breaks are replaced and listed after those kept.
  EXPECT_EQ(breaks[0].at, (doc::Vec3{7, 3, 0}));
  // The length is the distance between the two points, 8 - 6 = 2; the `size` of 9 passed with them
  // has no effect.
  EXPECT_EQ(breaks[0].size, 2);
  EXPECT_FALSE(breaks[0].automatic);
  // Nothing new: no undo step.
  const std::size_t steps = d.undo_steps();
  ASSERT_TRUE(d.call("dimbreak", "{\"handle\": " + quoted(dim) + "}"));
  // The command still succeeds when the breaks come out the same; only the undo step is left out.
  EXPECT_EQ(d.undo_steps(), steps);
  // Only the named objects break, of any kind.
  ASSERT_TRUE(d.call("dimbreak", "{\"handle\": " + quoted(dim) + ", \"objects\": [" + quoted(vertical) + "], \"size\": 0.5}"));
  breaks = mark_dim(d, dim).marks.breaks;
  // The manual break plus one for the named object. The earlier automatic breaks at (0,1) and
  // (4,3) are gone, because each automatic run replaces the previous set.
  ASSERT_EQ(breaks.size(), 2u);
  EXPECT_EQ(breaks[1].at, (doc::Vec3{6.5, 3, 0}));
  EXPECT_EQ(breaks[1].size, 0.5);
  const auto other = d.handle_of(d.call("dimlinear", R"({"p1": [20,0], "p2": [30,0], "at": [25,3]})"));
  r = d.call("dimbreak", "{\"handles\": [" + quoted(dim) + "," + quoted(other) + "], \"mode\": \"remove\"}");
  // The second dimension had no breaks, so only one counts as changed. Remove clears manual breaks
  // as well as automatic ones.
  EXPECT_EQ(to_json(*r), R"({"changed":1})");
  EXPECT_TRUE(mark_dim(d, dim).marks.breaks.empty());
}

TEST(AnnotateDimmarks, BreaksFoundThroughTheIndexMatchAScan) {
  // Enough objects that the space is indexed.
  test::DrawSession d;
  const auto dim = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [100,0], "at": [50,3]})"));
  // The lines stand at x 0.5 to 299.5 and cross y 3, but only the first 100 fall within the
  // dimension's width.
  for (int i = 0; i < 300; ++i) {
    const double x = 0.5 + i;
    ASSERT_TRUE(d.call("line", "{\"points\": [[" + std::to_string(x) + ",2],[" + std::to_string(x) + ",4]]}"));
  }
  // A ray has no finite extent, so this checks that the indexed search also finds unbounded
  // objects. Its x of 20.25 lies between two lines, so its crossing is not merged with theirs.
  ASSERT_TRUE(d.call("ray", R"({"base": [20.25,10], "through": [20.25,9]})"));
  ASSERT_TRUE(d.call("dimbreak", "{\"handle\": " + quoted(dim) + "}"));
  const auto& breaks = mark_dim(d, dim).marks.breaks;
  // x 0.5 to 99.5 but 49.5 and 50.5 (in the gap for the text), and the ray.
  ASSERT_EQ(breaks.size(), 99u);
  EXPECT_EQ(breaks.front().at, (doc::Vec3{0.5, 3, 0}));
  // The ray was drawn last, yet its break is not at the end of the list.
  EXPECT_EQ(breaks.back().at, (doc::Vec3{99.5, 3, 0}));
  EXPECT_EQ(std::count_if(breaks.begin(), breaks.end(), [](const doc::DimBreak& b) { return b.at.x == 20.25; }), 1);
}

TEST(AnnotateDimmarks, BreakTypedSessions) {
  test::DrawSession d;
  const auto a = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,3]})"));
  const auto b = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,6]})"));
  // Both lines cross the dimension lines of both dimensions, at y 3 and y 6, so the number of
  // breaks shows which objects were used.
  const auto cut = add_line(d, "[[4,1],[4,8]]");
  const auto far = add_line(d, "[[2,1],[2,8]]");
  d.type({"dimbreak"});
  EXPECT_EQ(prompt_of(d), "Select dimension to add/remove break or [Multiple]:");
  ASSERT_TRUE(d.s.input(Input::selection({cut})));
  EXPECT_EQ(d.last_echo(), "Object selected is not a dimension.");
  ASSERT_TRUE(d.s.input(Input::selection({a})));
  EXPECT_EQ(prompt_of(d), "Select object to break dimension or [Auto/Manual/Remove] <Auto>:");
  // Picking an object at the mode prompt starts a pick list without choosing a mode first. The
  // prompt then repeats until Enter closes the list.
  ASSERT_TRUE(d.s.input(Input::selection({cut})));
  EXPECT_EQ(prompt_of(d), "Select object to break dimension:");
  ASSERT_TRUE(d.s.input(Input::enter()));
  EXPECT_EQ(d.last_echo(), "1 dimension(s) changed.");
  ASSERT_EQ(mark_dim(d, a).marks.breaks.size(), 1u);  // the other line was not picked

  d.type({"dimbreak", "M"});
  // The line in the selection is passed over, so two dimensions are reported as changed. With
  // several dimensions the next prompt no longer offers Manual.
  ASSERT_TRUE(d.s.input(Input::selection({a, b, far})));
  ASSERT_TRUE(d.s.input(Input::enter()));
  EXPECT_EQ(prompt_of(d), "Select object to break dimension or [Auto/Remove] <Auto>:");
  d.type({"A"});
  EXPECT_EQ(d.last_echo(), "2 dimension(s) changed.");
  EXPECT_EQ(mark_dim(d, b).marks.breaks.size(), 2u);

  d.type({"dimbreak"});
  // Without Multiple, one selection leads straight to the mode prompt, with no Enter to close it.
  ASSERT_TRUE(d.s.input(Input::selection({b})));
  d.type({"M", "6,6"});
  EXPECT_EQ(prompt_of(d), "Specify second break point:");
  d.type({"8,6"});
  // The new manual break is appended after the two automatic ones, midway between (6,6) and (8,6).
  EXPECT_EQ(mark_dim(d, b).marks.breaks.back().at, (doc::Vec3{7, 6, 0}));
  d.type({"dimbreak"});
  ASSERT_TRUE(d.s.input(Input::selection({b})));
  d.type({"R"});
  EXPECT_TRUE(mark_dim(d, b).marks.breaks.empty());
}

TEST(AnnotateDimmarks, InspectionMarks) {
  test::DrawSession d;
  const auto a = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,3]})"));
  const auto b = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,6]})"));
  const auto c = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,9]})"));
  // The shape is matched without regard to case. `remove` given as the string "yes" does not count
  // as true, so the mark is added.
  auto r = d.call("diminspect", "{\"handles\": [" + quoted(a) + "," + quoted(a) + "], \"shape\": \"ANGULAR\", \"remove\": \"yes\"}");
  EXPECT_EQ(to_json(*r), R"({"changed":1})");
  EXPECT_EQ(*mark_dim(d, a).marks.inspect, (doc::Inspection{1, "", "100%"}));
  std::string label;
  for (int i = 0; i < 300; ++i) label += "\xC3\xA9";  // é, two bytes each
  ASSERT_TRUE(d.call("diminspect", "{\"handle\": " + quoted(b) + ", \"label\": \"" + label + "\", \"rate\": 7}"));
  // The label is 600 bytes long and is cut to 512, a limit in bytes rather than characters. That
  // leaves 256 whole two-byte characters.
  EXPECT_EQ(mark_dim(d, b).marks.inspect->label.size(), 512u);
  // A rate given as a number rather than a string is ignored and the default is used.
  EXPECT_EQ(mark_dim(d, b).marks.inspect->rate, "100%");
  r = d.call("diminspect", "{\"handles\": [" + quoted(a) + "," + quoted(c) + "], \"remove\": true}");
  // The third dimension had no inspection mark to remove, so it is not counted.
  EXPECT_EQ(to_json(*r), R"({"changed":1})");
  EXPECT_FALSE(mark_dim(d, a).marks.inspect.has_value());

  // Typed: PICKFIRST with only a line ends at once; with a dimension it asks the shape.
  const auto line = add_line(d, "[[0,0],[1,1]]");
  d.s.set_selection({line});
  d.type({"diminspect"});
  EXPECT_FALSE(d.running());
  d.s.set_selection({line, c});
  d.type({"diminspect"});
  EXPECT_EQ(prompt_of(d), "Enter inspection shape or [Round/Angular/None/Remove] <Round>:");
  // Two empty answers accept the default shape, Round, and then an empty label.
  d.type({"", ""});
  EXPECT_EQ(prompt_of(d), "Enter inspection rate <100%>:");
  d.type({""});
  EXPECT_FALSE(d.running());
  // The shape is stored as a number: 0 for Round here, 1 for Angular above and 2 for None below.
  EXPECT_EQ(*mark_dim(d, c).marks.inspect, (doc::Inspection{0, "", "100%"}));
  // Cleared so that the command asks for a selection instead of starting from the preselected
  // objects.
  d.s.set_selection({});
  d.type({"diminspect"});
  // A line alone can be picked here; the complaint comes only when Enter closes the selection.
  ASSERT_TRUE(d.s.input(Input::selection({line})));
  ASSERT_TRUE(d.s.input(Input::enter()));
  EXPECT_EQ(d.last_echo(), "No dimensions selected.");
  d.s.set_selection({});
  d.type({"diminspect"});
  ASSERT_TRUE(d.s.input(Input::selection({c})));
  ASSERT_TRUE(d.s.input(Input::enter()));
  d.type({"N", "LBL", "50%"});
  EXPECT_EQ(*mark_dim(d, c).marks.inspect, (doc::Inspection{2, "LBL", "50%"}));
  d.s.set_selection({});
  d.type({"diminspect"});
  ASSERT_TRUE(d.s.input(Input::selection({c})));
  ASSERT_TRUE(d.s.input(Input::enter()));
  // Remove answers the shape prompt and takes effect at once, with no label or rate asked.
  d.type({"Remove"});
  EXPECT_FALSE(mark_dim(d, c).marks.inspect.has_value());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
