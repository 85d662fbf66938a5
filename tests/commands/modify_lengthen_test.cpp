// LENGTHEN: the geometry of lines, arcs, polylines, elliptical arcs and
// splines at the chosen end, measuring, the scripted refusals, and typed
// sessions by delta, percent, total and dynamic with the measuring echo.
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

using commands::reshape::LengthenMode;
using doc::Handle;
using geom::Vec2;
using Kind = LengthenMode::Kind;

constexpr double kPi = std::numbers::pi;

doc::Line seg(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

std::string with(Handle h, std::string_view rest) { return "{\"handle\": \"" + h.hex() + "\"" + std::string(rest) + "}"; }

TEST(ModifyLengthen, Geometry) {
  using commands::reshape::lengthen_kind;
  // A pick exactly halfway grows the second point.
  auto r = lengthen_kind(seg({0, 0}, {10, 0}), Vec2{5, 0}, {Kind::Delta, 2, {}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r->get_if<doc::Line>(), seg({0, 0}, {12, 0}));
  r = lengthen_kind(seg({0, 0}, {10, 0}), Vec2{1, 0}, {Kind::Percent, 50, {}});
  EXPECT_EQ(*r->get_if<doc::Line>(), seg({5, 0}, {10, 0}));
  EXPECT_EQ(lengthen_kind(seg({0, 0}, {10, 0}), {}, {Kind::Delta, -10, {}}).error().display(),
            "Lengthening would make the object zero length or negative.");
  EXPECT_TRUE(lengthen_kind(seg({0, 0}, {10, 0}), {}, {Kind::Delta, -9.9, {}}).has_value());
  EXPECT_EQ(lengthen_kind(seg({0, 0}, {10, 0}), {}, {Kind::DeltaAngle, 1, {}}).error().display(),
            "Angle options apply to arcs.");
  // Arcs: 350 degrees plus 20 or plus 10 would close the circle.
  const doc::Arc arc{{0, 0, 0}, 1, 0, 350 * kPi / 180};
  EXPECT_EQ(lengthen_kind(arc, {}, {Kind::DeltaAngle, 20 * kPi / 180, {}}).error().display(),
            "The new arc would be zero length or a full circle.");
  EXPECT_FALSE(lengthen_kind(arc, {}, {Kind::DeltaAngle, 10 * kPi / 180, {}}).has_value());
  // A polyline picked near its first vertex changes its first segment.
  doc::LwPolyline pl;
  pl.vertices = {{{0, 0}, 0, 0, 0}, {{10, 0}, 0, 0, 0}, {{10, 10}, 0, 0, 0}};
  r = lengthen_kind(pl, Vec2{1, 0}, {Kind::Total, 25, {}});
  ASSERT_TRUE(r.has_value()) << r.error().display();
  const auto& out = *r->get_if<doc::LwPolyline>();
  EXPECT_EQ(out.vertices.front().p, (Vec2{-5, 0}));
  EXPECT_EQ(out.vertices.back().p, (Vec2{10, 10}));
  pl.vertices[1].bulge = 0.5;
  EXPECT_EQ(lengthen_kind(pl, {}, {Kind::Delta, 1, {}}).error().display(),
            "The end segment is an arc; explode the polyline or use an open line end.");
  // Splines: extended along the end tangent; unchanged at 100 percent.
  const geom::Spline sp = geom::Spline::from_line(3, {0, 0}, {10, 0});
  r = lengthen_kind(sp, {}, {Kind::To, 0, {14, 0}});
  ASSERT_TRUE(r.has_value()) << r.error().display();
  const auto* longer = r->get_if<geom::Spline>();
  EXPECT_NEAR(longer->eval(longer->domain().second).x, 14, 1e-6);
  r = lengthen_kind(sp, {}, {Kind::Percent, 100, {}});
  EXPECT_EQ(*r->get_if<geom::Spline>(), sp);
  geom::Spline closed = sp;
  closed.closed = true;
  EXPECT_EQ(lengthen_kind(closed, {}, {Kind::Delta, 1, {}}).error().display(), "Cannot lengthen a closed spline.");
  // Elliptical arcs: never to the full perimeter; a full ellipse not at all.
  doc::Ellipse half;
  half.major = {2, 0, 0};
  half.ratio = 0.5;
  half.end = kPi;
  EXPECT_EQ(lengthen_kind(half, {}, {Kind::Percent, 200, {}}).error().display(),
            "The new elliptical arc would be a full ellipse or longer.");
  EXPECT_EQ(lengthen_kind(doc::Ellipse{}, {}, {Kind::Delta, 1, {}}).error().display(), "Cannot lengthen a closed ellipse.");
  r = lengthen_kind(half, {}, {Kind::To, 0, {0, -1}});
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR(r->get_if<doc::Ellipse>()->end, 1.5 * kPi, 1e-9);
}

TEST(ModifyLengthen, ScriptedRefusalsMeasuresAndChanges) {
  test::DrawSession f;
  const Handle line = *f.s.add_entity(seg({0, 0}, {10, 0}));
  const Handle arc = *f.s.add_entity(doc::Arc{{0, 0, 0}, 2, 0, kPi / 2});
  const Handle text = *f.s.add_entity(doc::Text{});
  geom::Spline closed = geom::Spline::from_line(3, {0, 0}, {10, 0});
  closed.closed = true;
  const Handle sp = *f.s.add_entity(closed);
  const Handle locked = *f.s.add_entity(seg({0, 5}, {10, 5}));
  f.lock(locked);
  struct Case {
    std::string params;
    const char* error;
  };
  const Case cases[] = {
      {R"({"delta": 1})", "invalid parameters for `lengthen`: `handle` is required"},
      {R"({"handle": "FFFF", "delta": 1})", "no such object"},
      {with(line, R"(, "delta": -10)"), "Lengthening would make the object zero length or negative."},
      {with(sp, R"(, "delta": 1)"), "Cannot lengthen a closed spline."},
      {with(text, ""), "Cannot measure that object."},
      {with(locked, R"(, "delta": 1)"), "The object is on a locked layer."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.params);
    const auto before = f.s.state()->drawing;
    EXPECT_EQ(f.refusal("lengthen", k.params), k.error);
    EXPECT_EQ(f.s.state()->drawing, before);
    EXPECT_EQ(f.undo_steps(), 0u);
  }
  auto m = f.call("lengthen", with(arc, ""));
  ASSERT_TRUE(m.has_value());
  EXPECT_NEAR(*m->find("length")->as_f64(), kPi, 1e-12);
  EXPECT_NEAR(*m->find("angle")->as_f64(), 90, 1e-9);
  // Delta near the arc's start moves the start; a text delta gives way to
  // a numeric total.
  auto r = f.call("lengthen", with(arc, R"(, "delta": 3.141592653589793, "pick": [2, 0])"));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_NEAR(f.drawing().entity(arc)->kind.get_if<doc::Arc>()->start, 1.5 * kPi, 1e-9);
  r = f.call("lengthen", with(line, R"(, "delta": "5", "total": 4)"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r->find("handle"), JsonValue(line.hex()));
  EXPECT_NEAR(*r->find("length")->as_f64(), 4, 1e-12);
  EXPECT_EQ(f.undo_steps(), 2u);
}

TEST(ModifyLengthen, TypedModesAndMeasuringEcho) {
  test::DrawSession f;
  const Handle line = *f.s.add_entity(seg({0, 0}, {10, 0}));
  ASSERT_TRUE(f.s.add_entity(doc::Arc{{0, 20, 0}, 2, 0, kPi / 2}).has_value());
  const auto b = [&] { return f.drawing().entity(line)->kind.get_if<doc::Line>()->b.x; };
  f.type({"lengthen", "5,0"});
  EXPECT_EQ(f.last_echo(), "Current length: 10.0000");
  f.type({"2,20"});
  EXPECT_EQ(f.last_echo(), "Current length: 3.1416, included angle: 90");
  EXPECT_NE(f.prompt().find("Select an object to measure"), std::string::npos);
  f.type({"DE", "2", "9,0", "11,0"});
  EXPECT_DOUBLE_EQ(b(), 14);
  f.type({"U"});
  EXPECT_DOUBLE_EQ(b(), 12);
  f.type({"U", "U"});  // the list runs empty: nothing more
  EXPECT_DOUBLE_EQ(b(), 10);
  f.type({""});
  EXPECT_FALSE(f.running());
  // Refused at the prompt before any pick; Enter does not take the default.
  f.type({"lengthen", "T"});
  f.type({"0"});
  EXPECT_EQ(f.last_echo(), "Requires a positive length.");
  f.type({""});
  EXPECT_EQ(f.last_echo(), "Requires a positive length.");
  f.type({"20", "9,0", ""});
  EXPECT_DOUBLE_EQ(b(), 20);
  f.type({"lengthen", "P", "50", "19,0", ""});
  EXPECT_DOUBLE_EQ(b(), 10);
  // Dynamic: each pick asks for the new end point.
  f.type({"lengthen", "DY", "9,0"});
  EXPECT_NE(f.prompt().find("Specify new end point"), std::string::npos) << f.prompt();
  // The preview is the line taken to the cursor's projection.
  const auto shown = f.s.preview({12, 7});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(*shown[0].kind.get_if<doc::Line>(), seg({0, 0}, {12, 0}));
  f.type({"15,3"});
  EXPECT_NE(f.prompt().find("Select an object to change"), std::string::npos);
  f.type({""});
  EXPECT_DOUBLE_EQ(b(), 15);
  // A picked object on a locked layer is refused.
  f.lock(line);
  f.type({"lengthen", "DE", "1", "14,0"});
  EXPECT_EQ(f.last_echo(), "The object is on a locked layer.");
  EXPECT_DOUBLE_EQ(b(), 15);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
