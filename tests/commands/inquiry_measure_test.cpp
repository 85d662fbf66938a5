// DIST, ID and AREA: the typed machines with their echoed reports, typed
// lengths, viewport picks and running totals, and the scripted forms with
// each refusal's message; none of them leaves an undo step.
#include "commands/inquiry/inquiry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/json.hpp"
#include "doc/header.hpp"
#include "doc/hatch.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "inquiry_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::InquirySession;
using V = std::vector<std::string>;
constexpr double kPi = std::numbers::pi;

// The key must exist, since the result of find() is dereferenced at once. A value that is not a
// number becomes NaN, which equals nothing, so the comparison fails instead of matching by chance.
double num(const JsonValue& v, std::string_view key) { return v.find(key)->as_f64().value_or(NAN); }

TEST(InquiryRows, RowsInOrderWithTheirFlags) {
  // The order of the table is part of the contract: the checks below go by position, so a new
  // command has to be added at the same place in `ids`.
  const auto rows = commands::inquiry::specs();
  const char* ids[] = {"dist",      "id",    "list",  "area",     "time",      "status",  "drawing.inspect", "entities",
                       "countlist", "counttable", "count", "union", "subtract", "intersect", "massprop"};
  // ASSERT is needed because the loop indexes `ids` with positions taken from `rows`; a longer
  // table would read past the array.
  ASSERT_EQ(rows.size(), std::size(ids));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_FALSE(rows[i].shortcut.has_value());
    // Four commands change the drawing; the others only read it, MASSPROP included.
    const bool modifies = rows[i].id == "counttable" || rows[i].id == "union" || rows[i].id == "subtract" ||
                          rows[i].id == "intersect";
    EXPECT_EQ(rows[i].modifies, modifies) << rows[i].id;
    // The first two rows, DIST and ID, are the ones that may run inside another command.
    EXPECT_EQ(rows[i].transparent, i < 2) << rows[i].id;
  }
  // This family's MASSPROP is the one an id lookup finds.
  const CommandSpec* mp = commands::find_command("massprop");
  ASSERT_NE(mp, nullptr);
  // Compares the functions themselves, since an equal id would not show which row the lookup
  // returned. MASSPROP is the last row, hence back().
  EXPECT_EQ(mp->run, rows.back().run);
  Session none;
  // Both points are valid, so the refusal can come only from the missing drawing.
  auto r = none.execute("dist", JsonObject{{"p1", JsonArray{0, 0}}, {"p2", JsonArray{1, 1}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "command `dist` is not available right now: no drawing open");
}

TEST(InquiryDist, TypedTwoPointsReportsAndEnds) {
  InquirySession t;
  // The second point completes the measurement without a closing Enter. Deltas 3 and 4 give
  // distance 5 and about 53.13 degrees, shown as 53.
  const V lines = t.type({"dist", "0,0", "3,4"});
  EXPECT_EQ(lines, (V{"Distance = 5.0000,  Angle in XY Plane = 53,  Angle from XY Plane = 0",
                      "Delta X = 3.0000,  Delta Y = 4.0000,   Delta Z = 0.0000"}));
  EXPECT_FALSE(t.running());
  EXPECT_TRUE(t.doc().undo.empty());
}

TEST(InquiryDist, UnitsComeFromTheHeader) {
  InquirySession t;
  doc::Drawing* d = *t.s.doc_mut();
  d->header.mut().set("LUNITS", doc::HVal::from_int(2));
  d->header.mut().set("LUPREC", doc::HVal::from_int(2));
  // AUPREC is stored as a real here and still counts as two decimals: the angle in the plane
  // prints as 45.00. The angle from the plane stays a bare 0 whatever the precision. LUPREC 2
  // turns the square root of 2 into 1.41.
  d->header.mut().set("AUPREC", doc::HVal::from_real(2.0));
  EXPECT_EQ(t.message("dist", R"({"p1": [0, 0], "p2": [1, 1]})"),
            "Distance = 1.41,  Angle in XY Plane = 45.00,  Angle from XY Plane = 0\n"
            "Delta X = 1.00,  Delta Y = 1.00,   Delta Z = 0.00");
}

TEST(InquiryDist, ScriptedValuesAndRefusals) {
  InquirySession t;
  const JsonValue v = t.ok("dist", R"({"p1": [0, 0], "p2": [0, -2]})");
  EXPECT_EQ(num(v, "distance"), 2);
  // Straight down is -90 degrees, reported as its positive equivalent 270.
  EXPECT_EQ(num(v, "angle"), 270);
  EXPECT_EQ(num(v, "dx"), 0);
  EXPECT_EQ(num(v, "dy"), -2);
  EXPECT_EQ(t.refusal("dist", R"({"p2": [0, 0]})"), "invalid parameters for `dist`: `p1` ([x, y]) is required");
  // A point of the wrong type gets the same message as a missing one.
  EXPECT_EQ(t.refusal("dist", R"({"p1": [0, 0], "p2": "x"})"),
            "invalid parameters for `dist`: `p2` ([x, y]) is required");
  // An overflowing distance is null, not an error.
  const JsonValue big = t.ok("dist", R"({"p1": [-1e308, 0], "p2": [1e308, 0]})");
  EXPECT_TRUE(big.find("distance")->is_null());
  EXPECT_TRUE(big.find("dx")->is_null());
}

// Each new point prints the running total: 3 for (3,0), then 3 + 4 = 7 for (3,4). After the undo
// the total is 3 again, which is why the length of 2 gives 5 and not 9.
TEST(InquiryDist, MultiplePointsUndoLengthAndTotal) {
  InquirySession t;
  EXPECT_EQ(t.type({"dist", "0,0", "m", "3,0"}), V{"Distance = 3.0000"});
  EXPECT_EQ(t.type({"3,4"}), V{"Distance = 7.0000"});
  EXPECT_EQ(t.type({"u"}), V{});  // the third point goes
  // The Arc option is recognised and answered with a message, and the command goes on with its
  // points and total intact.
  EXPECT_EQ(t.type({"a"}), V{"Arc: not available yet"});
  // A length runs on along the last segment: (3,0) + 2 along +X.
  EXPECT_EQ(t.type({"l", "2"}), V{"Distance = 5.0000"});
  // Text that is no distance keeps the length prompt.
  EXPECT_EQ(t.type({"l", "abc"}), V{"Requires a distance."});
  // Still the length prompt, so the next input is read as a length and not as a point.
  EXPECT_EQ(t.prompt(), "Specify length of line:");
  // Backwards along the last segment: (5,0) then (4,0).
  EXPECT_EQ(t.type({"-1"}), V{"Distance = 6.0000"});
  // The negative length moved the end point back by 1 but added 1 to the total, 5 + 1 = 6. Enter
  // repeats that total and ends the command.
  EXPECT_EQ(t.type({""}), V{"Distance = 6.0000"});
  EXPECT_FALSE(t.running());
}

TEST(InquiryDist, LengthEdgeCases) {
  using commands::inquiry::length_input;
  const auto text = [](const char* s) { return Input::text(s); };
  const geom::Vec2 one[] = {{1, 1}};
  // The two dereferences unwrap first the error result and then the optional point. With a single
  // point there is no segment to follow, so the length runs along +X: (1,1) becomes (6,1).
  EXPECT_EQ(**length_input(one, text("5")), (geom::Vec2{6, 1}));
  const geom::Vec2 up[] = {{0, 0}, {0, 2}};
  // The last segment points up, so -1 steps back down from (0,2) to (0,1).
  EXPECT_EQ(**length_input(up, text("-1")), (geom::Vec2{0, 1}));
  const geom::Vec2 same[] = {{1, 1}, {1, 1}};
  // Two equal points give no direction; dividing by their zero distance would be meaningless, so
  // +X is used again and the result is (3,1).
  EXPECT_EQ(**length_input(same, text("2")), (geom::Vec2{3, 1}));
  // Input that is not text, or text with no point to start from, yields an empty optional: no
  // length applies, but it is no error. Text that is not a number is the error case.
  EXPECT_FALSE(*length_input(one, Input::point({5, 5})));
  EXPECT_FALSE(*length_input({}, text("2")));
  EXPECT_EQ(length_input(one, text("x")).error().display(), "Requires a distance.");
}

TEST(InquiryDist, MultiplePointsThenEnterAtOnceTotalsZero) {
  InquirySession t;
  // One point makes no segment, so the total is zero, but multiple-point mode still reports it.
  EXPECT_EQ(t.type({"dist", "1,1", "m", ""}), V{"Distance = 0.0000"});
  EXPECT_FALSE(t.running());
  // Enter before a second point ends without a report.
  EXPECT_EQ(t.type({"dist", "1,1", ""}), V{});
  EXPECT_FALSE(t.running());
}

TEST(InquiryDist, PicksThroughOneViewportMeasureModelSpace) {
  InquirySession t;
  // `via` describes the viewport of one pick, so it is set just before the input and cleared right
  // after. Left set, it would also mark later typed points as picked through that viewport.
  const auto pick = [&](geom::Vec2 paper, std::optional<ViewportVia> via) {
    t.s.via = via;
    (void)t.s.input(Input::point(paper));
    t.s.via.reset();
  };
  const doc::Handle vp1{0x500};
  const doc::Handle vp2{0x501};
  // Scale 0.5: 2 paper units are 4 model units.
  std::size_t from = t.s.history.size();
  (void)t.s.cmdline("dist");
  // The pick carries both positions: (0,0) on paper and (10,10) in the model, with the viewport's
  // handle and scale.
  pick({0, 0}, ViewportVia{{10, 10}, vp1, 0.5});
  pick({2, 0}, ViewportVia{{14, 10}, vp1, 0.5});
  // The model points are 14 - 10 = 4 apart. Only the 17 characters of the distance are compared;
  // the angles that follow are not of interest here.
  EXPECT_EQ(t.since(from).front().substr(0, 17), "Distance = 4.0000");
  // Through another viewport, or typed: paper units.
  from = t.s.history.size();
  (void)t.s.cmdline("dist");
  pick({0, 0}, ViewportVia{{10, 10}, vp1, 0.5});
  // The model points are the same as before, but the viewport handle differs, so the paper
  // distance of 2 is used instead.
  pick({2, 0}, ViewportVia{{14, 10}, vp2, 0.5});
  EXPECT_EQ(t.since(from).front().substr(0, 17), "Distance = 2.0000");
  // Multiple points with a typed length: the length is in model units and
  // the appended paper point follows the viewport's scale.
  from = t.s.history.size();
  (void)t.s.cmdline("dist");
  // The picks are 1 paper unit apart, 2 in the model, which gives the first total. The typed 4 is
  // added as model units, making 6, and moves the paper point by 4 * 0.5 = 2.
  pick({0, 0}, ViewportVia{{10, 10}, vp1, 0.5});
  (void)t.s.cmdline("m");
  pick({1, 0}, ViewportVia{{12, 10}, vp1, 0.5});
  (void)t.s.cmdline("l");
  (void)t.s.cmdline("4");
  EXPECT_EQ(t.since(from), (V{"Distance = 2.0000", "Distance = 6.0000"}));
}

TEST(InquiryId, TypedAndScripted) {
  InquirySession t;
  doc::Drawing* d = *t.s.doc_mut();
  d->header.mut().set("LUPREC", doc::HVal::from_int(2));
  EXPECT_EQ(t.type({"id", "12.5,-3"}), V{"X = 12.50     Y = -3.00     Z = 0.00"});
  EXPECT_FALSE(t.running());
  // Enter instead of a point ends the command without a report.
  EXPECT_EQ(t.type({"id", ""}), V{});
  EXPECT_FALSE(t.running());
  const JsonValue v = t.ok("id", R"({"at": [2, 3]})");
  // LUPREC rounds the message text alone; `x` and `y` are returned as plain numbers.
  EXPECT_EQ(to_json(v), R"({"message":"X = 2.00     Y = 3.00     Z = 0.00","x":2.0,"y":3.0})");
  // ID also makes its point the session's last point, a lasting effect even though the drawing
  // does not change.
  EXPECT_EQ(t.s.last_point, (geom::Vec2{2, 3}));
  EXPECT_EQ(t.refusal("id", "{}"), "invalid parameters for `id`: `at` ([x, y]) is required");
}

TEST(InquiryArea, CornersAndEnter) {
  InquirySession t;
  // The last corner is joined to the first without being typed again: the perimeter is 4 + 3 + 5 =
  // 12 and the area 4 * 3 / 2 = 6.
  EXPECT_EQ(t.type({"area", "0,0", "4,0", "4,3", ""}), V{"Area = 6.0000, Perimeter = 12.0000"});
  EXPECT_FALSE(t.running());
  // Clockwise corners give the same positive area.
  EXPECT_EQ(t.type({"area", "0,0", "0,3", "4,3", "4,0", "t"}), V{"Area = 12.0000, Perimeter = 14.0000"});
  // Undo with no corners changes nothing; Enter with two corners ends quietly.
  EXPECT_EQ(t.type({"area"}), V{});
  (void)t.s.input(Input::keyword("Undo"));
  EXPECT_EQ(t.type({"0,0", "1,0", ""}), V{});
  EXPECT_FALSE(t.running());
}

TEST(InquiryArea, AddAndSubtractKeepARunningTotal) {
  InquirySession t;
  V lines = t.type({"area", "a", "0,0", "2,0", "2,2", "0,2", ""});
  EXPECT_EQ(lines, (V{"Area = 4.0000, Perimeter = 8.0000", "Total area = 4.0000"}));
  // In Add mode, Enter finishes one shape and returns to the first-corner prompt, keeping the
  // total. The prompt now offers Subtract but no longer Add.
  EXPECT_EQ(t.prompt(), "Specify first corner point or [Object/Subtract area]:");
  lines = t.type({"s", "0,0"});
  EXPECT_EQ(t.prompt(), "(SUBTRACT mode) Specify next point or [Arc/Length/Undo]:");
  lines = t.type({"1,0", "1,1", "0,1", ""});
  // The first report line gives the shape's own positive area; the sign is applied in the total
  // alone, 4 - 1 = 3.
  EXPECT_EQ(lines, (V{"Area = 1.0000, Perimeter = 4.0000", "Total area = 3.0000"}));
  // Objects are subtracted too: a circle of radius 1.
  const doc::Handle c = t.add(doc::Circle{{10, 10, 0}, 1});
  t.type({"o"});
  EXPECT_EQ(t.prompt(), "(SUBTRACT mode) Select objects:");
  const std::size_t from = t.s.history.size();
  (void)t.s.input(Input::selection({c}));
  // The circle takes pi off the total, 3 - 3.1416 = -0.1416. The total is not held at zero.
  EXPECT_EQ(t.since(from), (V{"Area = 3.1416, Perimeter = 6.2832", "Total area = -0.1416"}));
  // Enter leaves the object selection but not the command, which still waits for a corner; the
  // second Enter ends it.
  EXPECT_EQ(t.type({""}), V{});
  EXPECT_TRUE(t.running());
  EXPECT_EQ(t.type({""}), V{});
  EXPECT_FALSE(t.running());
}

TEST(InquiryArea, ObjectsByDefault) {
  InquirySession t;
  const doc::Handle c = t.add(doc::Circle{{0, 0, 0}, 1});
  const doc::Handle l = t.line(0, 0, 5, 5);
  // Enter at the first prompt, before any corner, takes the default option Object.
  t.type({"area", ""});
  EXPECT_EQ(t.prompt(), "Select objects:");
  std::size_t from = t.s.history.size();
  (void)t.s.input(Input::selection({l}));
  (void)t.s.input(Input::text("x"));
  // Neither a line, which encloses nothing, nor text typed as a selection ends the command; each
  // prints its message and the prompt stays.
  EXPECT_EQ(t.since(from), (V{"The selected object has no area.", "*Invalid selection*"}));
  EXPECT_TRUE(t.running());
  from = t.s.history.size();
  (void)t.s.input(Input::selection({c}));
  // Outside Add and Subtract mode the first object with an area ends the command, and no total
  // line is printed.
  EXPECT_EQ(t.since(from), V{"Area = 3.1416, Perimeter = 6.2832"});
  EXPECT_FALSE(t.running());
}

TEST(InquiryArea, ObjectKinds) {
  InquirySession t;
  doc::Ellipse full;
  full.major = {2, 0, 0};
  // The semi-axes are 2 and 2 * 0.5 = 1, so the area is 2 pi. The expected perimeter is
  // Ramanujan's approximation, pi * (3(a + b) - sqrt((3a + b)(a + 3b))) = pi * (9 - sqrt(7 * 5)),
  // since an ellipse has no simple exact formula.
  full.ratio = 0.5;
  doc::Ellipse part = full;
  // Ending at pi leaves half an ellipse, an open curve that is refused below.
  part.end = kPi;
  doc::LwPolyline open;
  // AREA treats an open polyline as closed by a straight edge, giving 6 and 12, whereas LIST
  // reports its open length of 7.
  open.vertices = {geom::PolyVertex{{0, 0}}, geom::PolyVertex{{3, 0}}, geom::PolyVertex{{3, 4}}};
  doc::Hatch hatch;
  // The inner loop is a hole: its area is subtracted, 16 - 4 = 12, while its boundary adds to the
  // perimeter, 16 + 8 = 24. The region case follows the same rule.
  hatch.loops = {test::square(0, 0, 4), test::square(1, 1, 2, /*outer=*/false)};
  struct Case {
    doc::EntityKind kind;
    double area;
    double perimeter;
  };
  const Case cases[] = {
      {doc::EntityKind(full), 2 * kPi, kPi * (9 - std::sqrt(35.0))},
      {doc::EntityKind(open), 6, 12},
      {doc::EntityKind(hatch), 12, 24},
      {test::region({test::square(0, 0, 4), test::square(1, 1, 2, false)}), 12, 24},
  };
  for (const Case& c : cases) {
    const doc::Handle h = t.add(c.kind);
    const JsonValue v = t.ok("area", "{\"handle\": \"" + h.hex() + "\"}");
    EXPECT_NEAR(num(v, "area"), c.area, 1e-9) << c.kind.type_name();
    EXPECT_NEAR(num(v, "perimeter"), c.perimeter, 1e-9) << c.kind.type_name();
  }
  const doc::Handle arc = t.add(part);
  EXPECT_EQ(t.refusal("area", "{\"handle\": \"" + arc.hex() + "\"}"),
            "invalid parameters for `area`: object has no area");
  EXPECT_EQ(t.refusal("area", R"({"handle": "FFFFF"})"), "invalid parameters for `area`: no such object");
}

TEST(InquiryArea, ScriptedPointsAndTargets) {
  InquirySession t;
  EXPECT_EQ(to_json(t.ok("area", R"({"points": [[0, 0], [2, 0], [2, 2], [0, 2]]})")),
            R"({"area":4.0,"message":"Area = 4.0000, Perimeter = 8.0000","perimeter":8.0})");
  // An empty list is a valid answer with zero area, not a missing parameter.
  EXPECT_EQ(to_json(t.ok("area", R"({"points": []})")),
            R"({"area":0.0,"message":"Area = 0.0000, Perimeter = 0.0000","perimeter":0.0})");
  // Two points enclose nothing, but the closing edge still counts, so the perimeter is 5 out and 5
  // back.
  EXPECT_EQ(num(t.ok("area", R"({"points": [[0, 0], [3, 4]]})"), "perimeter"), 10);
  // One bad point rejects the whole list, and with no handle and no selection there is nothing
  // else to measure.
  EXPECT_EQ(t.refusal("area", R"({"points": [[0, 0], "x"]})"),
            "invalid parameters for `area`: `points` or `handle` is required");
  // A bad point falls back to the selection; only the first handle counts.
  const doc::Handle c = t.add(doc::Circle{{0, 0, 0}, 1});
  const doc::Handle sq = t.add(test::region({test::square(0, 0, 1)}));
  t.s.set_selection({c, sq});
  // The result is pi, the circle's area. The square, second in the selection, would have made it
  // pi + 1 if it counted.
  EXPECT_NEAR(num(t.ok("area", R"({"points": [[0, 0], "x"]})"), "area"), kPi, 1e-12);
  EXPECT_TRUE(t.doc().undo.empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
