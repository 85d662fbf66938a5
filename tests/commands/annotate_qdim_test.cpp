// QDIM: the six arrangements, the vertical choice, datum, point edits with
// their tolerance, refusals, association, and the typed machine.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "commands/annotate/qdim/qdim.hpp"
#include "doc/dimension.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// The prompt as the command line shows it, without the command's name.
std::string shown(const test::DrawSession& d) {
  // Falling back to an empty string when no prompt is open makes a comparison fail with readable
  // text instead of dereferencing nothing.
  const auto p = d.s.current_prompt();
  return p ? p->display() : std::string();
}

using doc::Vec3;
using geom::Vec2;

// Copies the dimensions out in drawing order, so `ds[i]` follows creation order, `back()` is the
// newest, and the result stays valid after later commands change the drawing.
std::vector<doc::Dimension> dims_of(const test::DrawSession& d) {
  std::vector<doc::Dimension> out;
  for (const auto& e : d.entities()) {
    if (const auto* dm = e->kind.get_if<doc::Dimension>()) out.push_back(*dm);
  }
  return out;
}

// Point objects at (0,0), (10,0), (20,0), ...
void row_of_points(test::DrawSession& d, int n) {
  for (int i = 0; i < n; ++i) {
    const std::string x = std::to_string(i * 10);
    // Each point is a command of its own and so an undo step of its own. A failed ASSERT here
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(d.call("point", "{\"at\": [" + x + ",0]}"));
  }
}

std::string all_handles(const test::DrawSession& d) {
  std::string out = "[";
  // The opening bracket makes the length 1, so only later handles get a comma. An empty drawing
  // gives `[]`.
  for (const auto& e : d.entities()) out += (out.size() > 1 ? ",\"" : "\"") + e->handle.hex() + "\"";
  return out + "]";
}

TEST(AnnotateQdim, ArrangementsOfARow) {
  struct Case {
    const char* mode;
    std::vector<std::pair<double, double>> spans;  // p13.x, p14.x
    std::vector<double> defpt_y;
  };
  // Five points at 0 to 40. Staggered pairs from the inside out, 10 to 30 and then 0 to 40, while
  // baseline keeps 0 as the first end throughout. Stacked lines rise by 0.38 from the picked
  // height: 8, 8.38, 8.76, 9.14. The mode strings also cover an abbreviation, letter case and
  // surrounding spaces.
  const Case cases[] = {
      {"continuous", {{0, 10}, {10, 20}, {20, 30}, {30, 40}}, {8, 8, 8, 8}},
      {"S", {{10, 30}, {0, 40}}, {8, 8.38}},
      {" Baseline ", {{0, 10}, {0, 20}, {0, 30}, {0, 40}}, {8, 8.38, 8.76, 9.14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    test::DrawSession d;
    row_of_points(d, 5);
    const std::size_t n0 = d.count();
    auto r = d.call("qdim", "{\"handles\": " + all_handles(d) + ", \"at\": [15,8], \"mode\": \"" + c.mode + "\"}");
    ASSERT_TRUE(r) << r.error().display();
    const auto ds = dims_of(d);
    ASSERT_EQ(ds.size(), c.spans.size());
    EXPECT_EQ(d.count(), n0 + c.spans.size());
    for (std::size_t i = 0; i < ds.size(); ++i) {
      EXPECT_NEAR(ds[i].p13.x, c.spans[i].first, 1e-9) << i;
      EXPECT_NEAR(ds[i].p14.x, c.spans[i].second, 1e-9) << i;
      EXPECT_NEAR(ds[i].defpt.y, c.defpt_y[i], 1e-9) << i;
      EXPECT_EQ(ds[i].kind, (doc::DimKind{doc::DimKind::Linear{0}}));
      // One association for each end, since both ends lie on point objects.
      EXPECT_EQ(ds[i].assoc.size(), 2u);
    }
    EXPECT_EQ(d.s.last_dimension, d.last().handle);
    // The points took `n0` steps; the whole set of dimensions adds one, however many were made.
    EXPECT_EQ(d.undo_steps(), n0 + 1);
  }
}

TEST(AnnotateQdim, VerticalDatumOrdinateAndCircles) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[0,10]]})"));
  ASSERT_TRUE(d.call("line", R"({"points": [[0,10],[0,20]]})"));  // shares (0,10)
  const std::string hs = all_handles(d);
  ASSERT_TRUE(d.call("qdim", "{\"handles\": " + hs + ", \"at\": [5,5]}"));
  auto ds = dims_of(d);
  // Two lines have four ends, but the shared (0,10) counts once: three distinct points, hence two
  // dimensions.
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_EQ(ds[0].kind, (doc::DimKind{doc::DimKind::Linear{1.5707963267948966}}));
  EXPECT_NEAR(ds[1].p14.y, 20, 1e-12);
  // Forced horizontal, every point has x = 0: one distinct point only.
  EXPECT_EQ(d.refusal("qdim", "{\"handles\": " + hs + ", \"at\": [5,5], \"vertical\": false}"),
            "invalid parameters for `qdim`: select objects with at least two distinct points");
  // The datum (0,19) is not itself a point; the nearest one, (0,20), becomes the common first end,
  // so the last dimension runs from 20 down to 0.
  ASSERT_TRUE(d.call("qdim", "{\"handles\": " + hs + ", \"at\": [5,5], \"mode\": \"baseline\", \"datum\": [0,19]}"));
  ds = dims_of(d);
  EXPECT_NEAR(ds.back().p13.y, 20, 1e-12);
  EXPECT_NEAR(ds.back().p14.y, 0, 1e-12);
  const std::size_t before = ds.size();
  ASSERT_TRUE(d.call("qdim", "{\"handles\": " + hs + ", \"at\": [5,5], \"mode\": \"o\"}"));
  ds = dims_of(d);
  // Ordinate makes one dimension per distinct point, not one per gap, so three points give three.
  ASSERT_EQ(ds.size(), before + 3);
  EXPECT_FALSE(std::get<doc::DimKind::Ordinate>(ds.back().kind.v).x_type);
  EXPECT_EQ(ds.back().defpt, (Vec3{0, 0, 0}));
  // The leader ends at the picked x, 5, but keeps the point's own y, 20, so it stays horizontal.
  EXPECT_EQ(ds.back().p14, (Vec3{5, 20, 0}));

  ASSERT_TRUE(d.call("circle", R"({"center": [50,50], "radius": 2})"));
  const std::string circle = "[\"" + d.last().handle.hex() + "\"]";
  // The pick is the circle's centre, which gives no direction; the dimension then falls back to 45
  // degrees.
  ASSERT_TRUE(d.call("qdim", "{\"handles\": " + circle + ", \"at\": [50,50], \"mode\": \"D\"}"));
  EXPECT_EQ(dims_of(d).back().p15, (Vec3{50 + 2 * 0.7071067811865476, 50 + 2 * 0.7071067811865475, 0}));
  // A pick straight to the right puts the arrow point at 50 + 2 = 52 on the same y.
  ASSERT_TRUE(d.call("qdim", "{\"handles\": " + circle + ", \"at\": [60,50], \"mode\": \"radius\"}"));
  EXPECT_EQ(dims_of(d).back().defpt, (Vec3{50, 50, 0}));
  EXPECT_EQ(dims_of(d).back().p15, (Vec3{52, 50, 0}));
}

TEST(AnnotateQdim, PointEditsAndTheirTolerance) {
  test::DrawSession d;
  // With this spacing (5,0) is exactly 5 from both (0,0) and (10,0), so the later removal with
  // tolerance 5 takes both only because the limit is inclusive.
  row_of_points(d, 3);  // 0, 10, 20
  const std::string hs = all_handles(d);
  auto r = d.call("qdim", "{\"handles\": " + hs +
                              ", \"at\": [5,8], \"add\": [[30,0]], \"remove\": [[9.5,0]], \"tolerance\": 0.6}");
  ASSERT_TRUE(r);
  auto ds = dims_of(d);
  // (9.5,0) is 0.5 from (10,0), within 0.6, so that point goes. With (30,0) added, 0, 20 and 30
  // remain.
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_NEAR(ds[0].p14.x, 20, 1e-12);
  EXPECT_NEAR(ds[1].p14.x, 30, 1e-12);
  // One removal point close to two gathered points takes both.
  EXPECT_EQ(d.refusal("qdim", "{\"handles\": " + hs + ", \"at\": [5,8], \"remove\": [[5,0], [20,0]], \"tolerance\": 5}"),
            "invalid parameters for `qdim`: select objects with at least two distinct points");
  // A malformed edit list is ignored as a whole.
  ASSERT_TRUE(d.call("qdim", "{\"handles\": " + hs + ", \"at\": [5,8], \"remove\": [[10,0], \"x\"]}"));
  // Two from the first call, none from the refused one, and two more because (10,0) was kept.
  EXPECT_EQ(dims_of(d).size(), 4u);
}

// The slow loop defines the result: take removals in order, drop the nearest point within
// tolerance until none is left, and fill each gap with the last point. The fast version must match
// it in survivors and in their order.
TEST(AnnotateQdim, RemovalMatchesTheLinearSearch) {
  std::vector<Vec2> pts;
  for (int i = 0; i < 400; ++i) pts.push_back({std::fmod(i * 7.3, 50.0), std::fmod(i * 3.1, 20.0)});
  // No distance to a NaN point compares as within the tolerance, so it must survive. The check
  // below needs `isnan` because NaN never equals itself.
  pts.push_back({std::numeric_limits<double>::quiet_NaN(), 1});
  const std::vector<Vec2> removals{{3, 3}, {10, 10}, {49, 19}, {25, 0}, {0, 0}};
  for (const double tol : {0.0, 0.5, 2.0, 7.0}) {
    std::vector<Vec2> fast = pts;
    commands::qdim::remove_points(fast, removals, tol);
    std::vector<Vec2> slow = pts;
    for (const Vec2 r : removals) {
      while (const auto i = commands::qdim::nearest(slow, r, tol)) {
        slow[*i] = slow.back();
        slow.pop_back();
      }
    }
    // Must stop the test on a mismatch, since the loop below indexes `slow` by the size of `fast`.
    ASSERT_EQ(fast.size(), slow.size()) << tol;
    for (std::size_t i = 0; i < fast.size(); ++i) {
      EXPECT_TRUE(fast[i] == slow[i] || (std::isnan(fast[i].x) && std::isnan(slow[i].x))) << tol << " " << i;
    }
  }
}

TEST(AnnotateQdim, Refusals) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[10,0]]})"));
  ASSERT_TRUE(d.call("text", R"({"at": [0,0], "height": 1, "text": "x"})"));
  const std::string line = "[\"100\"]";
  std::string many = "[";
  // One entry past the limit of 100000.
  for (int i = 0; i < 100001; ++i) many += i == 0 ? "1" : ",1";
  many += "]";
  struct Case {
    std::string params;
    const char* error;
  };
  // Text offers no points, and an unknown handle adds none. Ordinate has its own message because a
  // single point is enough for it.
  const Case cases[] = {
      {"{\"handles\": " + many + ", \"at\": [0,0]}", "invalid parameters for `qdim`: at most 100000 objects per call"},
      {"{\"handles\": " + line + "}", "invalid parameters for `qdim`: `at` ([x, y]) is required"},
      {"{\"handles\": " + line + ", \"at\": [0,5], \"mode\": \"dia\"}",
       "invalid parameters for `qdim`: unknown mode `dia` (continuous, staggered, baseline, ordinate, radius, diameter)"},
      {"{\"handles\": " + line + ", \"at\": [0,5], \"mode\": \"radius\"}",
       "invalid parameters for `qdim`: select circles or arcs for radius or diameter dimensions"},
      {"{\"handles\": [\"101\"], \"at\": [0,5]}",
       "invalid parameters for `qdim`: select objects with at least two distinct points"},
      {"{\"handles\": [\"FFFF\"], \"at\": [0,5], \"mode\": \"ordinate\"}",
       "invalid parameters for `qdim`: select objects with points to dimension"},
  };
  for (const Case& c : cases) {
    // Cut short because the first case's parameters run to some 200,000 characters.
    SCOPED_TRACE(c.params.substr(0, 60));
    EXPECT_EQ(d.refusal("qdim", c.params), c.error);
  }
  EXPECT_EQ(d.count(), 2u);
}

TEST(AnnotateQdim, TypedSession) {
  test::DrawSession d;
  row_of_points(d, 3);
  // A selection made beforehand would skip the first prompt, as the end of this test shows.
  d.s.set_selection({});
  d.type({"qdim"});
  EXPECT_EQ(shown(d), "Select geometry to dimension:");
  ASSERT_TRUE(d.s.input(Input::selection({doc::Handle(0x100), doc::Handle(0x101), doc::Handle(0x102)})));
  ASSERT_TRUE(d.s.cmdline(""));
  EXPECT_EQ(shown(d),
            "Specify dimension line position or "
            "[Continuous/Staggered/Baseline/Ordinate/Radius/Diameter/datumPoint/Edit/seTtings] <Continuous>:");
  EXPECT_EQ(d.s.preview({5, 8}).size(), 2u);
  // Edit starts by removing, so `10,0` drops that point; `A` switches to adding. The points become
  // 0, 20 and 30.
  d.type({"E", "10,0", "A", "30,0"});
  EXPECT_EQ(shown(d), "Indicate dimension point to add or [Remove/eXit] <eXit>:");
  // Enter takes the default, eXit, which returns to the position prompt and not out of the
  // command.
  ASSERT_TRUE(d.s.cmdline(""));
  d.type({"B", "5,8"});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.last_echo(), "2 dimension(s) created.");
  const auto ds = dims_of(d);
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_NEAR(ds[1].p14.x, 30, 1e-12);

  // Enter with nothing selected ends quietly; Enter at the position cancels.
  d.type({"qdim"});
  ASSERT_TRUE(d.s.cmdline(""));
  EXPECT_FALSE(d.running());
  d.s.set_selection({doc::Handle(0x100)});
  d.type({"qdim"});
  EXPECT_TRUE(shown(d).starts_with("Specify dimension line position"));
  ASSERT_TRUE(d.s.cmdline(""));
  EXPECT_FALSE(d.running());
  EXPECT_EQ(dims_of(d).size(), 2u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
