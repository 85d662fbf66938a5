// Automatic constraint inference: candidates from geometry, their order,
// the relations of newly placed objects, and adding them through add().
#include "constraints/infer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "constraints/queries.hpp"
#include "fixture.hpp"
#include "geom/tol.hpp"

namespace kavrel::constraints::inference {
namespace {
namespace KAVREL_UNITY_ID {

using namespace testing;
using geom::kPi;

// "Kind(a.start,b)" with objects named by their position in `names`.
std::string text(const std::vector<Constraint>& cs, const std::vector<Handle>& names) {
  std::string out;
  // The list's order is kept, so the expected strings check the order of the candidates as well as
  // their presence.
  for (const auto& c : cs) {
    if (!out.empty()) out += " ";
    out += std::string(c.kind.name()) + "(";
    for (std::size_t i = 0; i < c.refs.size(); ++i) {
      if (i > 0) out += ",";
      // The position in `names` becomes the letter: 0 is a, 1 is b. A handle that is not listed
      // gets the letter after the last one, so with two names it shows up as c.
      const auto it = std::find(names.begin(), names.end(), c.refs[i].handle);
      out += static_cast<char>('a' + (it - names.begin()));
      if (c.refs[i].sub.kind() != SK::Whole) out += "." + c.refs[i].sub.label();
    }
    out += ")";
  }
  return out;
}

// An empty type list lets all kinds through; given names match regardless of case, as "HORIZONTAL"
// shows.
TEST(Infer, CandidateTables) {
  struct Case {
    const char* what;
    std::vector<Handle> (*setup)(Fixture&);
    std::vector<std::string> types;
    const char* want;
  };
  // Some cases sit near a limit. A rise of 1.5 over 100 is about 0.86 degrees, inside the one
  // degree allowed. Circles b and c have centres about 5 apart and radii 3 and 2, so they touch.
  // The arc's circle meets y = 0 at its lowest point, outside the sweep, yet the tangency counts.
  // Lines on one carrier are collinear only if they overlap, and then Parallel is left out.
  const Case cases[] = {
      {"corner", [](Fixture& f) { return std::vector{f.line(0, 0, 4, 0), f.line(4, 0, 4, 3)}; }, {},
       "Coincident(a.end,b.start) Horizontal(a) Vertical(b) Perpendicular(a,b)"},
      {"corner, horizontal only", [](Fixture& f) { return std::vector{f.line(0, 0, 4, 0), f.line(4, 0, 4, 3)}; },
       {"HORIZONTAL"}, "Horizontal(a)"},
      {"equal parallel slanted", [](Fixture& f) { return std::vector{f.line(0, 0, 3, 4), f.line(5, 0, 8, 4)}; }, {},
       "Parallel(a,b) Equal(a,b)"},
      {"equal parallel horizontal", [](Fixture& f) { return std::vector{f.line(0, 0, 4, 0), f.line(0, 2, 4, 2)}; }, {},
       "Horizontal(a) Horizontal(b) Parallel(a,b) Equal(a,b)"},
      {"apart on one line", [](Fixture& f) { return std::vector{f.line(0, 0, 1, 1), f.line(3, 3, 5, 5)}; }, {},
       "Parallel(a,b)"},
      {"overlapping on one line", [](Fixture& f) { return std::vector{f.line(0, 0, 3, 3), f.line(1, 1, 2, 2)}; }, {},
       "Collinear(a,b)"},
      {"nearly horizontal within a degree", [](Fixture& f) { return std::vector{f.line(0, 0, 100, 1.5)}; }, {},
       "Horizontal(a)"},
      {"circles", [](Fixture& f) { return std::vector{f.circle(0, 0, 2), f.circle(0, 0.01, 3), f.circle(5, 0, 2)}; },
       {}, "Concentric(a,b) Tangent(b,c) Equal(a,c)"},
      {"arc touching a line beyond its sweep",
       [](Fixture& f) { return std::vector{f.arc(0, 2, 2, 0, kPi / 2), f.line(-5, 0, 5, 0)}; }, {},
       "Tangent(b,a) Horizontal(b)"},
      {"polyline segments",
       [](Fixture& f) { return std::vector{f.poly({{0, 0}, {4, 0}, {4, 4}})}; }, {},
       "Horizontal(a.seg0) Vertical(a.seg1) Perpendicular(a.seg0,a.seg1) Equal(a.seg0,a.seg1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    const auto hs = c.setup(f);
    InferOptions o;
    o.auto_types = c.types;
    // The same handles serve as input and as names, so a is the first object the setup returns.
    EXPECT_EQ(text(infer(f.d, hs, o), hs), c.want);
  }
}

TEST(Infer, OnlyTheFirst200Objects) {
  Fixture f;
  std::vector<Handle> hs;
  // The points lie 10 apart, too far to meet; the 201st lands at x = 2000.
  for (int i = 0; i < 201; ++i) hs.push_back(f.point(10.0 * i, 0));
  hs.push_back(f.point(2000, 0.01));  // would meet the 201st point
  // The only close pair is the 201st and 202nd point, both past the limit, so nothing may be
  // found.
  EXPECT_TRUE(infer(f.d, hs, {}).empty());
  EXPECT_EQ(collect(f.d, hs).points.size(), 200u);
}

TEST(Autoconstrain, AddRefusesWhatEarlierCandidatesImply) {
  Fixture f;
  const Handle a = f.line(0, 0, 4, 0);
  const Handle b = f.line(4, 0, 4, 3);
  const Handle hs[] = {a, b};
  // The corner has four candidates, but Horizontal and Vertical already make the lines
  // perpendicular, so the fourth is refused.
  EXPECT_EQ(autoconstrain(f.d, hs, {}), (std::vector<std::uint32_t>{1, 2, 3}));
  ASSERT_EQ(f.d.constraints->size(), 3u);
  EXPECT_EQ((*f.d.constraints)[2].kind, ConstraintKind(Tag::Vertical));
  Fixture g;
  const Handle c = g.line(0, 0, 4, 0.01);
  const Handle d = g.line(0, 2, 4, 2);
  const Handle gs[] = {c, d};
  // Horizontal, Horizontal, then Parallel is implied; Equal is new.
  EXPECT_EQ(autoconstrain(g.d, gs, {}), (std::vector<std::uint32_t>{1, 2, 3}));
  // The refused Parallel uses up no id: Equal is stored third, with id 3.
  EXPECT_EQ((*g.d.constraints)[2].kind, ConstraintKind(Tag::Equal));
  // Adding also solves: the line that rose by 0.01 has been made level.
  EXPECT_NEAR(g.line_of(c).b.y, g.line_of(c).a.y, 1e-9);
}

// Only relations involving a fresh object are reported: in the T junction the base is horizontal
// too, but no Horizontal(b) appears. The tight tolerances leave just what holds almost exactly.
TEST(InferPlaced, NewObjectsMeetTheirNeighbours) {
  InferOptions exact;
  exact.auto_types = {"Coincident", "Tangent", "Perpendicular", "Parallel", "Horizontal", "Vertical"};
  exact.distance_tolerance = 1e-9;
  exact.angle_tolerance = 1e-7;
  struct Case {
    const char* what;
    // The setup returns the fresh objects first and their existing neighbours second.
    std::pair<std::vector<Handle>, std::vector<Handle>> (*setup)(Fixture&);
    const char* want;
  };
  const Case cases[] = {
      {"point at a line's middle",
       [](Fixture& f) {
         // (2,2) is the midpoint, and the reference to it takes the place of the plain
         // point-on-line relation.
         const Handle l = f.line(0, 1, 4, 3);
         return std::pair{std::vector{f.point(2, 2)}, std::vector{l}};
       },
       "Coincident(a,b.mid)"},
      {"point on a line",
       [](Fixture& f) {
         const Handle l = f.line(0, 1, 4, 3);
         return std::pair{std::vector{f.point(1, 1.5)}, std::vector{l}};
       },
       "Coincident(a,b)"},
      {"point at a centre and on a circle",
       [](Fixture& f) {
         // (3,4) is exactly 5 from the centre, so it lies on the circle.
         const Handle c = f.circle(0, 0, 5);
         return std::pair{std::vector{f.point(0, 0), f.point(3, 4)}, std::vector{c}};
       },
       "Coincident(a,c.center) Coincident(b,c)"},
      {"point on an arc's circle outside its sweep",
       [](Fixture& f) {
         // (-3,-4) is also 5 from the centre but outside the quarter sweep; unlike the tangency
         // above, a point must lie on the arc itself.
         const Handle c = f.arc(0, 0, 5, 0, kPi / 2);
         return std::pair{std::vector{f.point(-3, -4)}, std::vector{c}};
       },
       ""},
      {"T junction",
       [](Fixture& f) {
         // The start touches the base between its ends, so the relation refers to the whole line
         // and comes last, whereas a join of two ends comes first.
         const Handle base = f.line(0, 0, 10, 0);
         return std::pair{std::vector{f.line(4, 0, 4, 5)}, std::vector{base}};
       },
       "Vertical(a) Perpendicular(a,b) Coincident(a.start,b)"},
      {"corner joins end to end",
       [](Fixture& f) {
         const Handle base = f.line(0, 0, 10, 0);
         return std::pair{std::vector{f.line(10, 0, 10, 5)}, std::vector{base}};
       },
       "Coincident(a.start,b.end) Vertical(a) Perpendicular(a,b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    const auto [fresh, near] = c.setup(f);
    // Fresh objects take the first letters and neighbours the ones after, whatever order the setup
    // created them in.
    std::vector<Handle> names = fresh;
    names.insert(names.end(), near.begin(), near.end());
    EXPECT_EQ(text(infer_placed(f.d, fresh, near, exact), names), c.want);
  }
}

// This is the midpoint case from above, which gives a Coincident once that type is allowed.
TEST(InferPlaced, WithoutCoincidentNoPointRelations) {
  Fixture f;
  const Handle l = f.line(0, 1, 4, 3);
  const Handle p = f.point(2, 2);
  InferOptions o;
  o.auto_types = {"Horizontal"};
  const Handle fresh[] = {p};
  const Handle near[] = {l};
  EXPECT_TRUE(infer_placed(f.d, fresh, near, o).empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::constraints::inference
