// MLEDIT: every tool on crossing and tee joints between two multilines,
// vertices added and deleted, cuts made and welded, refusals that leave the
// drawing and the undo list untouched, and a typed session.
#include <gtest/gtest.h>

#include "doc/mline_ops.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::MLineCut;
using geom::Vec2;

// A horizontal multiline A from (-10, 0) to (10, 0) and a vertical one B from
// (0, -10) to (0, 10), both STANDARD (elements at ±0.5) with zero
// justification, crossing at the origin.
struct Cross {
  test::DrawSession d;
  doc::Handle a;
  doc::Handle b;

  explicit Cross(std::string_view b_params = R"({"points": [[0,-10],[0,10]], "justification": "zero"})") {
    a = d.handle_of(d.call("mline", R"({"points": [[-10,0],[10,0]], "justification": "zero"})"));
    b = d.handle_of(d.call("mline", b_params));
  }
  doc::MLine get(doc::Handle h) const {
    const auto e = d.drawing().entity(h);
    EXPECT_NE(e, nullptr);
    return e != nullptr && e->kind.get_if<doc::MLine>() != nullptr ? *e->kind.get_if<doc::MLine>() : doc::MLine{};
  }
  std::string pair(std::string_view tool, Vec2 p1, Vec2 p2) {
    return d.refusal("mledit", fmt_pair(tool, a, p1, b, p2));
  }
  static std::string fmt_pair(std::string_view tool, doc::Handle h1, Vec2 p1, doc::Handle h2, Vec2 p2) {
    return "{\"tool\": \"" + std::string(tool) + "\", \"first\": \"" + h1.hex() + "\", \"p1\": [" + num(p1.x) + "," +
           num(p1.y) + "], \"second\": \"" + h2.hex() + "\", \"p2\": [" + num(p2.x) + "," + num(p2.y) + "]}";
  }
  static std::string num(double v) { return std::to_string(v); }
  std::string one(std::string_view tool, doc::Handle h, std::string_view rest) {
    return d.refusal("mledit", "{\"tool\": \"" + std::string(tool) + "\", \"handle\": \"" + h.hex() + "\", " +
                                   std::string(rest) + "}");
  }
};

std::vector<Vec2> points_of(const doc::MLine& ml) {
  std::vector<Vec2> out;
  for (const auto& v : ml.vertices) out.push_back({v.p.x, v.p.y});
  return out;
}

TEST(DrawMledit, Crossings) {
  struct Case {
    const char* tool;
    std::vector<MLineCut> a_cuts;
    std::vector<MLineCut> b_cuts;
  };
  // Along A's element lines (from x = -10) B's outer lines lie at 9.5 and
  // 10.5; along B's (from y = -10) A's lie at the same distances.
  const Case cases[] = {
      {"cc", {{0, 9.5, 10.5}, {1, 9.5, 10.5}}, {}},
      {" Oc ", {{0, 9.5, 10.5}, {1, 9.5, 10.5}}, {{0, 9.5, 10.5}, {1, 9.5, 10.5}}},
      {"MC", {{0, 9.5, 10.5}, {1, 9.5, 10.5}}, {{0, 9.5, 10.5}, {1, 9.5, 10.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    Cross x;
    const doc::MLine b0 = x.get(x.b);
    ASSERT_EQ(x.pair(c.tool, {-5, 0}, {0, 5}), "");
    EXPECT_EQ(x.get(x.a).vertices[0].cuts, c.a_cuts);
    EXPECT_EQ(x.get(x.b).vertices[0].cuts, c.b_cuts);
    EXPECT_EQ(points_of(x.get(x.b)), points_of(b0));
    EXPECT_EQ(x.d.undo_steps(), 3u);
  }
}

TEST(DrawMledit, MergedCrossingOfOneElementStylesChangesNothing) {
  Cross x;
  ASSERT_EQ(x.d.refusal("mlstyle", R"({"name": "ONE", "elements": [{"offset": 0}]})"), "");
  const doc::Handle a = x.d.handle_of(x.d.call("mline", R"({"points": [[-10,3],[10,3]]})"));
  const doc::Handle b = x.d.handle_of(x.d.call("mline", R"({"points": [[3,-10],[3,10]]})"));
  const auto steps = x.d.undo_steps();
  ASSERT_EQ(x.d.refusal("mledit", Cross::fmt_pair("mc", a, {0, 3}, b, {3, 0})), "");
  EXPECT_TRUE(x.get(a).vertices[0].cuts.empty());
  EXPECT_TRUE(x.get(b).vertices[0].cuts.empty());
  EXPECT_EQ(x.d.undo_steps(), steps);
}

TEST(DrawMledit, Tees) {
  // Picked on its start side, A keeps its start and ends at B's nearer outer
  // element, without end caps there.
  {
    Cross x;
    ASSERT_EQ(x.pair("ct", {-5, 0}, {0, 5}), "");
    const doc::MLine a = x.get(x.a);
    EXPECT_EQ(points_of(a), (std::vector<Vec2>{{-10, 0}, {-0.5, 0}}));
    EXPECT_TRUE(a.no_end_caps);
    EXPECT_FALSE(a.no_start_caps);
    EXPECT_TRUE(x.get(x.b).vertices[0].cuts.empty());
  }
  {
    Cross x;
    ASSERT_EQ(x.pair("CT", {5, 0}, {0, 5}), "");
    const doc::MLine a = x.get(x.a);
    EXPECT_EQ(points_of(a), (std::vector<Vec2>{{0.5, 0}, {10, 0}}));
    EXPECT_TRUE(a.no_start_caps);
  }
  // OT also opens B's near outer element where A meets it.
  {
    Cross x;
    ASSERT_EQ(x.pair("ot", {-5, 0}, {0, 5}), "");
    EXPECT_EQ(points_of(x.get(x.a)), (std::vector<Vec2>{{-10, 0}, {-0.5, 0}}));
    EXPECT_EQ(x.get(x.b).vertices[0].cuts, (std::vector<MLineCut>{{0, 9.5, 10.5}}));
  }
  {
    Cross x;
    ASSERT_EQ(x.pair("ot", {5, 0}, {0, 5}), "");
    EXPECT_EQ(x.get(x.b).vertices[0].cuts, (std::vector<MLineCut>{{1, 9.5, 10.5}}));
  }
}

TEST(DrawMledit, CornerJoints) {
  // One keeps its start, the other its end: joined under the first handle.
  {
    Cross x;
    ASSERT_EQ(x.pair("cj", {-5, 0}, {0, 5}), "");
    EXPECT_EQ(points_of(x.get(x.a)), (std::vector<Vec2>{{-10, 0}, {0, 0}, {0, 10}}));
    EXPECT_EQ(x.d.drawing().entity(x.b), nullptr);
    EXPECT_EQ(x.d.count(), 1u);
    EXPECT_EQ(x.d.undo_steps(), 3u);
  }
  // B first when A keeps its end and B its start.
  {
    Cross x;
    ASSERT_EQ(x.pair("cj", {5, 0}, {0, -5}), "");
    EXPECT_EQ(points_of(x.get(x.a)), (std::vector<Vec2>{{0, -10}, {0, 0}, {10, 0}}));
    EXPECT_EQ(x.d.count(), 1u);
  }
  // Both keep their starts: trimmed, still two.
  {
    Cross x;
    ASSERT_EQ(x.pair("cj", {-5, 0}, {0, -5}), "");
    EXPECT_EQ(points_of(x.get(x.a)), (std::vector<Vec2>{{-10, 0}, {0, 0}}));
    EXPECT_EQ(points_of(x.get(x.b)), (std::vector<Vec2>{{0, -10}, {0, 0}}));
    EXPECT_TRUE(x.get(x.a).no_end_caps);
    EXPECT_TRUE(x.get(x.b).no_end_caps);
  }
  // Different scales never join.
  {
    Cross x(R"({"points": [[0,-10],[0,10]], "justification": "zero", "scale": 2})");
    ASSERT_EQ(x.pair("cj", {-5, 0}, {0, 5}), "");
    EXPECT_EQ(x.d.count(), 2u);
    EXPECT_EQ(points_of(x.get(x.b)), (std::vector<Vec2>{{0, 0}, {0, 10}}));
  }
}

TEST(DrawMledit, PairRefusalsLeaveNoTrace) {
  struct Case {
    const char* tool;
    const char* b_params;
    Vec2 p1;
    Vec2 p2;
    const char* error;
  };
  const Case cases[] = {
      {"ct", R"({"points": [[-10,5],[10,5]]})", {-5, 0}, {0, 5}, "The multilines are parallel."},
      {"cj", R"({"points": [[-10,5],[10,5]]})", {-5, 0}, {0, 5}, "The multilines are parallel."},
      {"cj", R"({"points": [[0,-10],[0,10],[5,10]], "closed": true})", {-5, 0}, {0, 5},
       "Corner joints need open multilines."},
      {"mt", R"({"points": [[0,-10],[0,10]]})", {-5, 0}, {0, 5}, "Merged tee is not available yet."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Cross x(c.b_params);
    const doc::MLine a0 = x.get(x.a);
    const doc::MLine b0 = x.get(x.b);
    EXPECT_EQ(x.pair(c.tool, c.p1, c.p2), c.error);
    EXPECT_EQ(x.get(x.a), a0);
    EXPECT_EQ(x.get(x.b), b0);
    EXPECT_EQ(x.d.undo_steps(), 2u);
  }
  Cross x;
  EXPECT_EQ(x.d.refusal("mledit", Cross::fmt_pair("cc", x.a, {0, 0}, x.a, {1, 0})),
            "Select two different multilines.");
  ASSERT_EQ(x.d.refusal("line", R"({"points": [[0,0],[1,1]]})"), "");
  const doc::Handle line = x.d.last().handle;
  EXPECT_EQ(x.d.refusal("mledit", Cross::fmt_pair("cc", x.a, {0, 0}, line, {1, 0})), "Select a multiline.");
  EXPECT_EQ(x.d.refusal("mledit", Cross::fmt_pair("cc", x.a, {0, 0}, doc::Handle(0xFFFF), {1, 0})),
            "no such object");
}

TEST(DrawMledit, LockedLayersAreRespected) {
  for (const char* tool : {"cc", "ct", "cj"}) {
    SCOPED_TRACE(tool);
    Cross x;
    x.d.lock(x.b);
    const auto steps = x.d.undo_steps();
    const doc::MLine a0 = x.get(x.a);
    EXPECT_EQ(x.pair(tool, {-5, 0}, {0, 5}), "The object is on a locked layer.");
    EXPECT_EQ(x.get(x.a), a0);
    EXPECT_EQ(x.d.count(), 2u);
    EXPECT_EQ(x.d.undo_steps(), steps);
  }
  Cross x;
  x.d.lock(x.a);
  EXPECT_EQ(x.one("av", x.a, R"("point": [5, 0])"), "The object is on a locked layer.");
  EXPECT_EQ(x.one("ca", x.a, R"("p1": [-5, 0], "p2": [5, 0])"), "The object is on a locked layer.");
  EXPECT_EQ(x.get(x.a).vertices.size(), 2u);
}

TEST(DrawMledit, Vertices) {
  Cross x;
  // A cut beyond the new vertex moves to it, shortened by the split distance.
  ASSERT_EQ(x.pair("cc", {-5, 0}, {0, 5}), "");
  ASSERT_EQ(x.one("AV", x.a, R"("point": [-5, 3])"), "");
  doc::MLine a = x.get(x.a);
  EXPECT_EQ(points_of(a), (std::vector<Vec2>{{-10, 0}, {-5, 0}, {10, 0}}));
  EXPECT_TRUE(a.vertices[0].cuts.empty());
  EXPECT_EQ(a.vertices[1].cuts, (std::vector<MLineCut>{{0, 4.5, 5.5}, {1, 4.5, 5.5}}));
  EXPECT_EQ(x.one("av", x.a, R"("point": [-10, 1])"), "A vertex is already there.");
  // DV on the middle vertex takes it and clears the cuts of the one before.
  ASSERT_EQ(x.one("dv", x.a, R"("point": [-4, 0])"), "");
  a = x.get(x.a);
  EXPECT_EQ(points_of(a), (std::vector<Vec2>{{-10, 0}, {10, 0}}));
  EXPECT_TRUE(a.vertices[0].cuts.empty());
  EXPECT_EQ(x.one("dv", x.a, R"("point": [-4, 0])"), "The multiline has too few vertices to delete one.");
  const doc::Handle tri =
      x.d.handle_of(x.d.call("mline", R"({"points": [[20,0],[30,0],[30,10]], "closed": true})"));
  EXPECT_EQ(x.one("dv", tri, R"("point": [20, 0])"), "The multiline has too few vertices to delete one.");
  EXPECT_EQ(x.d.refusal("mledit", R"({"tool": "av", "handle": "1F", "point": [5, 0]})"), "no such object");
}

TEST(DrawMledit, CutsAndWelds) {
  Cross x;
  // CS cuts the element nearest the first point (element 0 at y = 0.5).
  ASSERT_EQ(x.one("cs", x.a, R"("p1": [-5, 0.4], "p2": [5, 0.4])"), "");
  EXPECT_EQ(x.get(x.a).vertices[0].cuts, (std::vector<MLineCut>{{0, 5, 15}}));
  // Both points beyond the end clamp to it: nothing is cut and nothing recorded.
  const auto steps = x.d.undo_steps();
  ASSERT_EQ(x.one("cs", x.a, R"("p1": [11, 0.5], "p2": [12, 0.5])"), "");
  EXPECT_EQ(x.get(x.a).vertices[0].cuts.size(), 1u);
  EXPECT_EQ(x.d.undo_steps(), steps);
  // CA cuts every element.
  ASSERT_EQ(x.one("ca", x.a, R"("p1": [-8, 0], "p2": [-7, 0])"), "");
  EXPECT_EQ(x.get(x.a).vertices[0].cuts,
            (std::vector<MLineCut>{{0, 5, 15}, {0, 2, 3}, {1, 2, 3}}));
  // WA over the middle of a cut leaves its two ends.
  ASSERT_EQ(x.one("wa", x.a, R"("p1": [-1, 0], "p2": [1, 0])"), "");
  EXPECT_EQ(x.get(x.a).vertices[0].cuts,
            (std::vector<MLineCut>{{0, 5, 9}, {0, 11, 15}, {0, 2, 3}, {1, 2, 3}}));
  // WA over the whole segment removes them all.
  ASSERT_EQ(x.one("wa", x.a, R"("p1": [-20, 0], "p2": [20, 0])"), "");
  EXPECT_TRUE(x.get(x.a).vertices[0].cuts.empty());
}

TEST(DrawMledit, ScriptedParameters) {
  Cross x;
  EXPECT_EQ(x.d.refusal("mledit", R"({"tool": "zz"})"),
            "invalid parameters for `mledit`: `tool` must be one of CC OC MC CT OT MT CJ AV DV CS CA WA");
  EXPECT_EQ(x.d.refusal("mledit", R"({"tool": "cc", "p1": [0,0]})"),
            "invalid parameters for `mledit`: `first` (multiline handle) is required");
  EXPECT_EQ(x.d.refusal("mledit", "{\"tool\": \"av\", \"handle\": \"" + x.a.hex() + "\"}"),
            "invalid parameters for `mledit`: `point` ([x, y]) is required");
  auto r = x.d.call("mledit", "{\"tool\": \"av\", \"handle\": " + std::to_string(x.a.value) + ", \"point\": [5, 0]}");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(x.get(x.a).vertices.size(), 3u);
}

TEST(DrawMledit, TypedSession) {
  Cross x;
  x.d.type({"mledit"});
  EXPECT_EQ(x.d.prompt(), "MLEDIT Enter mline editing option or [CC/OC/MC/CT/OT/MT/CJ/AV/DV/CS/CA/WA]:");
  x.d.type({"XX"});
  EXPECT_EQ(x.d.last_echo(), "Enter one of CC OC MC CT OT MT CJ AV DV CS CA WA.");
  x.d.type({"cc"});
  EXPECT_EQ(x.d.prompt(), "MLEDIT Select first mline:");
  x.d.type({"30,30"});
  EXPECT_EQ(x.d.last_echo(), "Select a multiline.");
  x.d.type({"-5,0.5"});
  EXPECT_EQ(x.d.prompt(), "MLEDIT Select second mline or [Undo]:");
  x.d.type({"u", "-5,0.5", "0.5,5", ""});
  EXPECT_FALSE(x.d.running());
  EXPECT_EQ(x.get(x.a).vertices[0].cuts, (std::vector<MLineCut>{{0, 9.5, 10.5}, {1, 9.5, 10.5}}));
  EXPECT_EQ(x.d.undo_steps(), 3u);

  // The cut tools take a second point anywhere.
  x.d.type({"mledit", "ca", "-8,0.5"});
  EXPECT_EQ(x.d.prompt(), "MLEDIT Select second point or [Undo]:");
  x.d.type({"-7,30", ""});
  EXPECT_EQ(x.get(x.a).vertices[0].cuts.size(), 4u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
