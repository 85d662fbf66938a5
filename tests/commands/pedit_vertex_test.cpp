// PEDIT's vertex editing: the scripted "vertex" actions with their refusals,
// Break's pieces, and the typed Edit vertex session with its marker,
// tangents for Fit and the in-command Undo of a Break.
#include <gtest/gtest.h>

#include <string>

#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

doc::LwPolyline vpoly(std::initializer_list<Vec2> pts, bool closed = false) {
  doc::LwPolyline pl;
  for (const Vec2 p : pts) pl.vertices.push_back({p, 0, 0, 0});
  pl.closed = closed;
  return pl;
}

std::string vcall(Handle h, std::string_view rest) {
  return "{\"handle\": \"" + h.hex() + "\", \"option\": \"vertex\"" + std::string(rest) + "}";
}

const doc::LwPolyline& vpl(const test::DrawSession& f, Handle h) {
  static const doc::LwPolyline none;
  const auto e = f.drawing().entity(h);
  const auto* p = e ? e->kind.get_if<doc::LwPolyline>() : nullptr;
  EXPECT_NE(p, nullptr) << h.hex();
  return p != nullptr ? *p : none;
}

std::vector<Vec2> points_of(const doc::LwPolyline& pl) {
  std::vector<Vec2> out;
  for (const auto& v : pl.vertices) out.push_back(v.p);
  return out;
}

TEST(ModifyPeditVertex, ScriptedRefusalsChangeNothing) {
  test::DrawSession f;
  const Handle five = *f.s.add_entity(vpoly({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  const Handle fixed = *f.s.add_entity(vpoly({{0, 5}, {1, 5}, {2, 5}}));
  f.lock(fixed);
  doc::LwPolyline big;
  for (int i = 0; i < 20000; ++i) big.vertices.push_back({{static_cast<double>(i), 9}, 0, 0, 0});
  const Handle full = *f.s.add_entity(big);
  struct Case {
    std::string params;
    const char* error;
  };
  const Case cases[] = {
      {vcall(five, R"(, "to": [1, 1])"), "invalid parameters for `pedit`: `index` is required"},
      {vcall(five, R"(, "index": -1, "to": [1, 1])"), "invalid parameters for `pedit`: `index` is required"},
      {vcall(five, R"(, "index": 5, "to": [1, 1])"), "invalid parameters for `pedit`: vertex index out of range"},
      {vcall(five, R"(, "index": 1)"), "invalid parameters for `pedit`: `to` ([x, y]) is required"},
      {vcall(five, R"(, "index": 1, "action": "spin")"),
       "invalid parameters for `pedit`: action must be move, insert, straighten, break, width or regen"},
      {vcall(five, R"(, "index": 1, "index2": 7, "action": "straighten")"),
       "invalid parameters for `pedit`: vertex index out of range"},
      {vcall(full, R"(, "index": 1, "action": "insert", "to": [0, 0])"),
       "invalid parameters for `pedit`: too many vertices"},
      {vcall(fixed, R"(, "index": 1, "to": [1, 1])"), "The object is on a locked layer."},
      {vcall(five, R"(, "index": 0, "action": "break")"), "Cannot break a polyline at its end vertex."},
      {vcall(five, R"(, "index": 4, "action": "break")"), "Cannot break a polyline at its end vertex."},
      {vcall(five, R"(, "index": 0, "index2": 4, "action": "break")"),
       "Breaking there would remove the whole polyline."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.params);
    const auto before = f.s.state()->drawing;
    EXPECT_EQ(f.refusal("pedit", k.params), k.error);
    EXPECT_EQ(f.s.state()->drawing, before);
    EXPECT_EQ(f.undo_steps(), 0u);
  }
}

TEST(ModifyPeditVertex, ScriptedActions) {
  test::DrawSession f;
  const Handle six = *f.s.add_entity(vpoly({{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}}));
  auto ok = [&](const std::string& params) {
    auto r = f.call("pedit", params);
    EXPECT_TRUE(r.has_value()) << params << ": " << (r ? "" : r.error().display());
    return r;
  };
  ok(vcall(six, R"(, "index": 2, "to": [2, -3])"));  // "move" by default
  EXPECT_EQ(vpl(f, six).vertices[2].p, (Vec2{2, -3}));
  // Width: a missing end width follows the start; a negative one counts as 0.
  ok(vcall(six, R"(, "index": 1, "action": "width", "startWidth": 2)"));
  EXPECT_EQ(vpl(f, six).vertices[1].start_width, 2);
  EXPECT_EQ(vpl(f, six).vertices[1].end_width, 2);
  ok(vcall(six, R"(, "index": 1, "action": "width", "startWidth": -1, "endWidth": 0.5)"));
  EXPECT_EQ(vpl(f, six).vertices[1].start_width, 0);
  EXPECT_EQ(vpl(f, six).vertices[1].end_width, 0.5);
  // Straighten between 4 and 1: 4 vertices, the span from old 1 to old 4
  // straight.
  doc::LwPolyline bent = vpl(f, six);
  bent.vertices[1].bulge = 0.4;
  ASSERT_TRUE((*f.s.doc_mut())->modify_entity(six, [&](doc::Entity& e) { e.kind = bent; }));
  ok(vcall(six, R"(, "index": 4, "index2": 1, "action": "straighten")"));
  EXPECT_EQ(points_of(vpl(f, six)), (std::vector<Vec2>{{0, 0}, {1, 1}, {4, 0}, {5, 1}}));
  EXPECT_EQ(vpl(f, six).vertices[1].bulge, 0);
  // Insert after the last vertex of a closed polyline: on the closing span.
  const Handle sq = *f.s.add_entity(vpoly({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true));
  ok(vcall(sq, R"(, "index": 3, "action": "insert", "to": "0,2")"));
  EXPECT_EQ(points_of(vpl(f, sq)).back(), (Vec2{0, 2}));
  ok(vcall(sq, R"(, "index": 0, "action": "regen")"));
  EXPECT_EQ(vpl(f, sq).vertices.size(), 5u);
  EXPECT_EQ(f.undo_steps(), 6u);  // the direct edit above is no command
}

TEST(ModifyPeditVertex, BreakPieces) {
  test::DrawSession f;
  doc::Common red;
  red.layer = "Walls";
  red.color = doc::Color::from_index(1);
  doc::LwPolyline five = vpoly({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
  five.const_width = 0.5;
  five.vertices[2].bulge = 0.3;
  const Handle open = *commands::reshape::push_entity(f.s, doc::Space::paper("Layout1"), red, five);
  auto r = f.call("pedit", vcall(open, R"(, "index": 2, "action": "break")"));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  const auto* hs = r->find("handles")->if_array();
  ASSERT_EQ(hs->size(), 2u);
  EXPECT_EQ((*hs)[0], JsonValue(open.hex()));
  const Handle made = *doc::Handle::parse_hex(*(*hs)[1].if_string());
  EXPECT_EQ(points_of(vpl(f, open)), (std::vector<Vec2>{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(vpl(f, open).vertices.back().bulge, 0);
  EXPECT_EQ(points_of(vpl(f, made)), (std::vector<Vec2>{{2, 0}, {3, 0}, {4, 0}}));
  EXPECT_EQ(vpl(f, made).vertices.front().bulge, 0.3);
  EXPECT_EQ(vpl(f, made).const_width, 0.5);
  const auto piece = f.drawing().entity(made);
  EXPECT_EQ(piece->common.layer, "Walls");
  EXPECT_EQ(piece->common.color, red.color);
  EXPECT_EQ(f.drawing().space_of(made), doc::Space::paper("Layout1"));
  // A closed polyline opens into one piece running from the second mark.
  const Handle sq = *f.s.add_entity(vpoly({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true));
  r = f.call("pedit", vcall(sq, R"(, "index": 1, "index2": 2, "action": "break")"));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(r->find("handles")->if_array()->size(), 1u);
  EXPECT_FALSE(vpl(f, sq).closed);
  EXPECT_EQ(points_of(vpl(f, sq)), (std::vector<Vec2>{{4, 4}, {0, 4}, {0, 0}, {4, 0}}));
}

TEST(ModifyPeditVertex, TypedEditVertexSession) {
  test::DrawSession f;
  const Handle pl = *f.s.add_entity(vpoly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  f.type({"pedit", "5,0"});
  EXPECT_NE(f.prompt().find("[Close/Join/Width/Edit vertex/Fit"), std::string::npos) << f.prompt();
  f.type({"E"});
  EXPECT_EQ(f.prompt(),
            "PEDIT Enter a vertex editing option or [Next/Previous/Break/Insert/Move/Regen/Straighten/Tangent/Width/eXit] <N>:");
  // The marker wraps at both ends and is drawn as an X of eight pixels.
  f.type({"P"});
  auto marker = f.s.running->machine->preview(f.s, {50, 50});
  ASSERT_EQ(marker.size(), 2u);
  const auto* stroke = marker[0].get_if<doc::Line>();
  const double m = 8 * f.s.pixel_size();
  EXPECT_NEAR(stroke->a.x, -m, 1e-9);
  EXPECT_NEAR(stroke->b.y, 10 + m, 1e-9);
  f.type({"N", ""});  // back to 0, then Enter steps on to 1
  f.type({"M", "10,-2"});
  EXPECT_EQ(vpl(f, pl).vertices[1].p, (Vec2{10, -2}));
  f.type({"I", "10,5"});  // after vertex 1; the marker moves onto it
  EXPECT_EQ(vpl(f, pl).vertices[2].p, (Vec2{10, 5}));
  f.type({"W", "2"});
  EXPECT_EQ(f.prompt(), "PEDIT Specify ending width for next segment <2.0000>:");
  f.type({"-1"});
  EXPECT_EQ(f.last_echo(), "Requires a non-negative width.");
  f.type({""});
  EXPECT_EQ(vpl(f, pl).vertices[2].start_width, 2);
  EXPECT_EQ(vpl(f, pl).vertices[2].end_width, 2);
  // Tangent at vertex 2: a point on the vertex is refused, 90 is straight up.
  f.type({"T", "10,5"});
  EXPECT_EQ(f.last_echo(), "Specify a point away from the vertex.");
  f.type({"90"});
  // Straighten from 2 over to 4 removes vertex 3.
  f.type({"S", "N", "N", "G"});
  EXPECT_EQ(points_of(vpl(f, pl)), (std::vector<Vec2>{{0, 0}, {10, -2}, {10, 5}, {0, 10}}));
  // Break at vertex 2, leave, then Undo: the piece goes and the polyline is
  // whole again.
  f.type({"B", "G"});
  EXPECT_EQ(f.count(), 2u);
  f.type({"X", "U"});
  EXPECT_EQ(f.count(), 1u);
  EXPECT_EQ(vpl(f, pl).vertices.size(), 4u);
  // Fit uses the recorded tangent: the fitted curve leaves vertex 2 upwards,
  // so the arc after it starts along +y.
  f.type({"F"});
  const auto& fitted = vpl(f, pl);
  ASSERT_EQ(fitted.vertices.size(), 7u);
  const Vec2 chord = fitted.vertices[5].p - fitted.vertices[4].p;
  const double turn = 2 * std::atan(fitted.vertices[4].bulge);
  const Vec2 start_dir{chord.x * std::cos(-turn) - chord.y * std::sin(-turn),
                       chord.x * std::sin(-turn) + chord.y * std::cos(-turn)};
  EXPECT_NEAR(start_dir.x / start_dir.length(), 0, 1e-9);
  EXPECT_GT(start_dir.y, 0);
  f.type({""});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.undo_steps(), 1u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
