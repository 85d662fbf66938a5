// ELLIPSE: the three scripted forms with their refusals, typed sessions (axis,
// centre, rotation, elliptical arc in angle and parameter mode), and one undo
// step per command.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec3;
constexpr double kPi = std::numbers::pi;

// Start and end are ellipse parameters in radians, while the scripted and typed input is in
// degrees. They equal the true angles only on the axes or when the ratio is 1.
struct EllWant {
  Vec3 center;
  Vec3 major;
  double ratio, start, end;
};

// The z coordinates are not compared.
void expect_ellipse(const doc::Ellipse& e, const EllWant& w) {
  EXPECT_NEAR(e.center.x, w.center.x, 1e-9);
  EXPECT_NEAR(e.center.y, w.center.y, 1e-9);
  EXPECT_NEAR(e.major.x, w.major.x, 1e-9);
  EXPECT_NEAR(e.major.y, w.major.y, 1e-9);
  EXPECT_NEAR(e.ratio, w.ratio, 1e-12);
  EXPECT_NEAR(e.start, w.start, 1e-9);
  EXPECT_NEAR(e.end, w.end, 1e-9);
}

TEST(DrawEllipse, ScriptedCalls) {
  struct Case {
    const char* id;
    const char* params;
    EllWant want;
    const char* error;
  };
  // In the axis form p1 and p2 span a full axis, so 0 to 10 gives the centre (5, 0) and a half
  // axis of 5; a distance of 3 makes the ratio 0.6. A p3 that is 8 from the centre exceeds 5, so
  // that direction becomes the major axis and the ratio is 5 / 8. The arc starting at 45 degrees
  // on half axes 10 and 5 has the parameter atan2(sin 45 / 5, cos 45 / 10), where the equal sine
  // and cosine cancel out. An end of 0 stays 0 and is not raised to 2π.
  const Case cases[] = {
      {"ellipse",
       R"({"center": [0,0], "major": [10,0], "ratio": 0.5, "start": 90, "end": 180})",
       {{0, 0, 0}, {10, 0, 0}, 0.5, kPi / 2, kPi},
       ""},
      {"ellipse", R"({"center": [1,1], "major": [0,4], "ratio": 1})", {{1, 1, 0}, {0, 4, 0}, 1, 0, 2 * kPi}, ""},
      {"ellipse",
       R"({"center": [0,0], "major": [10,0], "ratio": 0})",
       {},
       "invalid parameters for `ellipse`: ratio must be in (0, 1] and major non-zero"},
      {"ellipse",
       R"({"center": [0,0], "major": [0,0], "ratio": 0.5})",
       {},
       "invalid parameters for `ellipse`: ratio must be in (0, 1] and major non-zero"},
      {"ellipse",
       R"({"center": [0,0], "major": [1,0]})",
       {},
       "invalid parameters for `ellipse`: `ratio` (number) is required"},
      {"ellipse.axis", R"({"p1": [0,0], "p2": [10,0], "distance": 3})", {{5, 0, 0}, {5, 0, 0}, 0.6, 0, 2 * kPi}, ""},
      {"ellipse.axis", R"({"p1": [0,0], "p2": [10,0], "p3": [5,8]})", {{5, 0, 0}, {0, 8, 0}, 5.0 / 8, 0, 2 * kPi}, ""},
      {"ellipse.axis",
       R"({"p1": [0,0], "p2": [10,0], "distance": 0})",
       {},
       "invalid parameters for `ellipse.axis`: degenerate ellipse"},
      {"ellipse.axis",
       R"({"p1": [0,0], "p2": [10,0]})",
       {},
       "invalid parameters for `ellipse.axis`: `distance` (number) is required"},
      {"ellipse.arc",
       R"({"center": [0,0], "major": [10,0], "ratio": 0.5, "start": 90, "end": 180})",
       {{0, 0, 0}, {10, 0, 0}, 0.5, kPi / 2, kPi},
       ""},
      {"ellipse.arc",
       R"({"p1": [-10,0], "p2": [10,0], "distance": 5, "start": 45, "end": 0})",
       {{0, 0, 0}, {10, 0, 0}, 0.5, std::atan2(1 / 5.0, 1 / 10.0), 0},
       ""},
      {"ellipse.arc",
       R"({"center": [0,0], "major": [10,0], "ratio": 0.5, "start": 90})",
       {},
       "invalid parameters for `ellipse.arc`: `end` (number) is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.params);
    test::DrawSession d;
    // The refusal is an empty string when the call succeeds, so this one check serves both kinds
    // of row.
    EXPECT_EQ(d.refusal(c.id, c.params), c.error);
    if (*c.error != '\0') {
      EXPECT_EQ(d.count(), 0u);
      EXPECT_EQ(d.undo_steps(), 0u);
      continue;
    }
    ASSERT_EQ(d.count(), 1u);
    expect_ellipse(d.last_as<doc::Ellipse>(), c.want);
    EXPECT_EQ(d.undo_steps(), 1u);
  }
}

TEST(DrawEllipse, TypedSessions) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    EllWant want;
  };
  // Each row types a whole session on one line, with spaces separating the answers. Rotation 60
  // gives the ratio cos 60 = 0.5. After p, 45 is taken directly as the parameter π/4, without the
  // conversion made for true angles. The last row gives the arc's angles by points: (0, 5) lies at
  // 90 degrees from the centre and (-1, 0) at 180.
  const Case cases[] = {
      {{"ellipse 0,0 10,0 5,3"}, {{5, 0, 0}, {5, 0, 0}, 0.6, 0, 2 * kPi}},
      {{"el 0,0 10,0 5,8"}, {{5, 0, 0}, {0, 8, 0}, 5.0 / 8, 0, 2 * kPi}},
      {{"ellipse c 0,0 4,0 4"}, {{0, 0, 0}, {4, 0, 0}, 1, 0, 2 * kPi}},
      {{"ellipse 0,0 10,0 r 60"}, {{5, 0, 0}, {5, 0, 0}, 0.5, 0, 2 * kPi}},
      {{"ellipse.axis 0,0 10,0 2"}, {{5, 0, 0}, {5, 0, 0}, 0.4, 0, 2 * kPi}},
      {{"ellipse a c 0,0 10,0 5 90 180"}, {{0, 0, 0}, {10, 0, 0}, 0.5, kPi / 2, kPi}},
      {{"ellipse.arc c 0,0 10,0 5 p 45 90"}, {{0, 0, 0}, {10, 0, 0}, 0.5, kPi / 4, kPi / 2}},
      {{"ellipse.arc c 0,0 10,0 5 0,5 -1,0"}, {{0, 0, 0}, {10, 0, 0}, 0.5, kPi / 2, kPi}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.lines.begin());
    test::DrawSession d;
    d.type(c.lines);
    // A wrong answer would leave the command waiting, so the prompt is printed to show where it
    // stopped.
    EXPECT_FALSE(d.running()) << d.prompt();
    ASSERT_EQ(d.count(), 1u);
    expect_ellipse(d.last_as<doc::Ellipse>(), c.want);
    EXPECT_EQ(d.undo_steps(), 1u);
  }
}

TEST(DrawEllipse, TypedRefusals) {
  test::DrawSession d;
  // The value is just above the limit of 89.4; text that is no number gets the same message, and
  // the question stays open both times.
  d.type({"ellipse 0,0 10,0 r 89.5"});
  EXPECT_EQ(d.last_echo(), "Requires an angle between 0 and 89.4 degrees.");
  d.type({"abc"});
  EXPECT_EQ(d.last_echo(), "Requires an angle between 0 and 89.4 degrees.");
  d.type({""});
  EXPECT_EQ(d.last_echo(), "*Cancel*");
  d.type({"ellipse 0,0 10,0 xyz"});
  EXPECT_EQ(d.last_echo(), "Requires a distance.");
  d.type({"0"});  // degenerate: ignored, the question stays
  EXPECT_EQ(d.prompt(), "ELLIPSE Specify distance to other axis or [Rotation]:");
  // Cancels the session that the ignored 0 left open, so the next line starts a new command.
  d.type({""});
  d.type({"ellipse", ""});
  EXPECT_EQ(d.last_echo(), "*Cancel*");
  // The answers up to 5 complete the full ellipse, so the bad text reaches the start angle
  // question.
  d.type({"ellipse.arc c 0,0 10,0 5 xyz"});
  EXPECT_EQ(d.last_echo(), "Requires an angle.");
  d.type({""});  // ignored in the arc stage
  EXPECT_EQ(d.prompt(), "ELLIPSE.ARC Specify start angle or [Parameter]:");
  // By now the arc session has a complete ellipse, but nothing is added to the drawing before its
  // angles are known.
  EXPECT_EQ(d.count(), 0u);
  EXPECT_EQ(d.undo_steps(), 0u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
