// The pass after commands: constraints of erased objects are dropped with the
// echo, a MOVE, STRETCH or grip edit of a constrained object re-solves only
// its component with that object held, an edit of unconstrained objects leaves
// the constraints alone, inference after drawing with CONSTRAINTINFER on, and
// constrained drawings surviving a DXF save and reopen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "base/json.hpp"
#include "commands/constraints/constraints.hpp"
#include "constraints_support.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using test::ConstraintSession;

class ConstraintPass : public ::testing::Test, public ConstraintSession {
 protected:
  double dot(Handle a, Handle b) {
    const auto& p = line_of(a);
    const auto& r = line_of(b);
    return (p.b.x - p.a.x) * (r.b.x - r.a.x) + (p.b.y - p.a.y) * (r.b.y - r.a.y);
  }
};

TEST_F(ConstraintPass, ErasingDropsConstraintsWithOneUndoStep) {
  const Handle a = line(0, 0, 10, 0);
  const Handle b = line(10, 0, 10, 10);
  const Handle c = line(20, 0, 30, 0);
  ok("gcperpendicular", "{\"h1\": " + q(a) + ", \"h2\": " + q(b) + "}");
  ok("gccoincident", "{\"h1\": " + q(a) + ", \"h2\": " + q(b) + "}");
  ok("gchorizontal", "{\"h1\": " + q(c) + "}");
  const std::size_t steps = doc().undo.size();
  ok("erase", "{\"handles\": [" + q(b) + "]}");
  EXPECT_EQ(last_echo(), "2 constraint(s) removed with their objects.");
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0].id, 3u);
  EXPECT_EQ(doc().undo.size(), steps + 1);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(list().size(), 3u);
  EXPECT_TRUE(drawing().entity(b));
}

TEST_F(ConstraintPass, MovingAConstrainedEndResolvesWithTheMovedLineHeld) {
  const Handle a = line(0, 0, 10, 0);
  const Handle b = line(10, 0, 10, 10);
  ok("gcperpendicular", "{\"h1\": " + q(a) + ", \"h2\": " + q(b) + "}");
  const std::size_t steps = doc().undo.size();
  // Drag the end of line a upwards: a keeps its new place, b turns to stay perpendicular.
  ok("grip.move", "{\"handle\": " + q(a) + ", \"index\": 2, \"to\": [10, 5]}");
  // Held by weight, the moved line gives way only a little.
  EXPECT_NEAR(line_of(a).b.y, 5, 1e-3);
  EXPECT_NEAR(line_of(a).b.x, 10, 1e-3);
  EXPECT_NEAR(dot(a, b), 0, 1e-6);
  EXPECT_EQ(doc().undo.size(), steps + 1);
  EXPECT_FALSE(echoed("Constraints could not be satisfied: "));
  ASSERT_TRUE(s.undo());
  EXPECT_NEAR(line_of(a).b.y, 0, 1e-12);
  EXPECT_NEAR(line_of(b).b.x, 10, 1e-12);
}

TEST_F(ConstraintPass, MoveAndStretchKeepConstraints) {
  const Handle a = line(0, 0, 10, 0);
  const Handle b = line(10, 0, 10, 10);
  ok("gccoincident", "{\"h1\": " + q(a) + ", \"h2\": " + q(b) + "}");
  ok("gcvertical", "{\"h1\": " + q(b) + "}");
  ok("move", "{\"handles\": [" + q(a) + "], \"delta\": [3, 2]}");
  EXPECT_NEAR(line_of(b).a.x, 13, 1e-3);
  EXPECT_NEAR(line_of(b).a.y, 2, 1e-3);
  EXPECT_NEAR(line_of(b).b.x, line_of(b).a.x, 1e-7);
  ok("stretch", R"({"window": [[12, 1], [14, 3]], "delta": [1, 0]})");
  const auto& la = line_of(a);
  const auto& lb = line_of(b);
  EXPECT_NEAR(la.b.x, lb.a.x, 1e-7);
  EXPECT_NEAR(la.b.y, lb.a.y, 1e-7);
  EXPECT_NEAR(lb.b.x, lb.a.x, 1e-7);
}

// MOVE puts the moved object exactly where the user said; its neighbours
// follow. A constraint that contradicts the others is refused by the
// command with the conflict and the drawing left as it was.
TEST_F(ConstraintPass, AMoveLandsExactlyAndAContradictionIsRefused) {
  const Handle a = line(0, 0, 10, 0);
  const Handle b = line(10, 0, 10, 10);
  ok("gchorizontal", "{\"h1\": " + q(a) + "}");
  ok("gcvertical", "{\"h1\": " + q(b) + "}");
  ok("gccoincident", "{\"h1\": " + q(a) + ", \"h2\": " + q(b) + "}");
  ok("move", "{\"handles\": [" + q(a) + "], \"delta\": [100, 0]}");
  const doc::Line la = line_of(a);
  EXPECT_NEAR(la.a.x, 100, 1e-9 * 110);
  EXPECT_NEAR(la.b.x, 110, 1e-9 * 110);
  EXPECT_NEAR(std::hypot(la.b.x - la.a.x, la.b.y - la.a.y), 10, 1e-9 * 10);
  EXPECT_NEAR(line_of(b).a.x, 110, 1e-9 * 110);
  EXPECT_FALSE(echoed("Constraints could not be satisfied: "));

  EXPECT_EQ(refusal("gcvertical", "{\"h1\": " + q(a) + "}"), "constraints conflict: #4, #1");
  EXPECT_EQ(list().size(), 3u);
}

TEST_F(ConstraintPass, EditsOfUnconstrainedObjectsLeaveConstraintsAlone) {
  const Handle a = line(0, 0, 10, 0);
  const Handle free_line = line(0, 5, 10, 5);
  ok("gchorizontal", "{\"h1\": " + q(a) + "}");
  // A constraint the solver would move if it looked at it: the pass must not.
  {
    auto m = s.doc_mut();
    ASSERT_TRUE(m);
    ASSERT_TRUE((*m)->modify_entity(a, [](doc::Entity& e) { e.kind.get_if<doc::Line>()->b.y = 1; }));
  }
  const auto list_before = drawing().constraints.ptr();
  ok("move", "{\"handles\": [" + q(free_line) + "], \"delta\": [1, 1]}");
  EXPECT_EQ(drawing().constraints.ptr(), list_before);
  EXPECT_EQ(line_of(a).b.y, 1);
  // Moving the constrained line re-solves its component.
  ok("move", "{\"handles\": [" + q(a) + "], \"delta\": [0, 1]}");
  EXPECT_NEAR(line_of(a).a.y, line_of(a).b.y, 1e-9);
}

TEST_F(ConstraintPass, FailedResolveKeepsGeometryAndEchoes) {
  const Handle a = line(0, 0, 10, 0);
  const Handle c = line(20, 0, 30, 0);
  ok("gchorizontal", "{\"h1\": " + q(c) + "}");
  ok("erase", "{\"handles\": [" + q(c) + "]}");
  EXPECT_EQ(last_echo(), "1 constraint(s) removed with their objects.");
  {
    // As a file may hold them: a fixed line whose length should be 20.
    auto m = s.doc_mut();
    ASSERT_TRUE(m);
    auto& list = (*m)->constraints.mut();
    list.push_back({7, doc::ConstraintKind(doc::ConstraintKind::Tag::Fix), {{a, doc::Sub()}}, {}, {}});
    list.push_back({8, doc::ConstraintKind::distance(doc::DistAxis::Aligned), {{a, doc::Sub()}}, "len", "20"});
  }
  ok("move", "{\"handles\": [" + q(a) + "], \"delta\": [0, 1]}");
  EXPECT_TRUE(last_echo().starts_with("Constraints could not be satisfied: ")) << last_echo();
  EXPECT_EQ(line_of(a).a.y, 1);
  EXPECT_EQ(line_of(a).b.x, 10);
  EXPECT_EQ(list().size(), 2u);
}

TEST_F(ConstraintPass, InferAfterDrawing) {
  line(0, 0, 10, 0);
  ok("constraintinfer", R"({"value": 1})");
  ok("line", R"({"points": [[10, 0], [10, 7]]})");
  ASSERT_FALSE(list().empty());
  bool coincident = false;
  for (const doc::Constraint& c : list()) {
    if (c.kind.name() == "Coincident") coincident = true;
  }
  EXPECT_TRUE(coincident);
  const std::size_t n = list().size();
  // A command that itself adds a constraint infers nothing more.
  const Handle c = line(50, 0, 60, 1);
  ok("gchorizontal", "{\"h1\": " + q(c) + "}");
  EXPECT_EQ(list().size(), n + 1);
  // No inferable kind allowed: nothing inferred.
  ok("constraintsettings", R"({"autoTypes": ["Equal"]})");
  ok("line", R"({"points": [[30, 0], [30, 7]]})");
  ok("line", R"({"points": [[30, 7], [40, 7]]})");
  EXPECT_EQ(list().size(), n + 1);
}

TEST_F(ConstraintPass, NothingHappensWithoutConstraints) {
  const Handle a = line(0, 0, 10, 0);
  const std::size_t lines = s.history.size();
  ok("move", "{\"handles\": [" + q(a) + "], \"delta\": [1, 1]}");
  EXPECT_EQ(s.history.size(), lines);
  EXPECT_TRUE(list().empty());
}

TEST_F(ConstraintPass, ConstraintsSurviveSaveAndReopen) {
  const Handle a = line(0, 0, 10, 0);
  const Handle b = line(10, 0, 10, 10);
  ok("gcperpendicular", "{\"h1\": " + q(a) + ", \"h2\": " + q(b) + "}");
  ok("dcaligned", "{\"h1\": " + q(a) + ", \"name\": \"width\", \"value\": 12}");
  ok("parameters", R"({"name": "h", "expr": "width/2", "description": "half"})");
  ok("constraintbar", "{\"mode\": \"hide\", \"handles\": [" + q(b) + "]}");
  const std::string ascii = io::dxf_write::bytes(drawing(), dxf::Version::R2018, false);
  const std::string binary = io::dxf_write::bytes(drawing(), dxf::Version::R2013, true);
  for (const std::string* saved : {&ascii, &binary}) {
    auto back = io::read(*saved, "constrained.dxf");
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back->constraints, list());
    EXPECT_EQ(*back->parametric, *drawing().parametric);
  }
  const auto path =
      std::filesystem::temp_directory_path() / ("kavrel_constraints_" + std::to_string(::getpid()) + ".dxf");
  {
    std::ofstream f(path, std::ios::binary);
    f << ascii;
  }
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  const std::string check =
      "/usr/bin/python3 -c \"import sys, ezdxf; d = ezdxf.readfile(sys.argv[1]); a = d.audit(); "
      "sys.exit(1 if a.has_errors else 0)\" '" +
      path.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
  std::filesystem::remove(path);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
