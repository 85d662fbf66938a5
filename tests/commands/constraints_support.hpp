// Test support for the constraint commands: a session with one drawing, lines
// and other objects added directly, scripted calls from JSON text with the
// refusal check (drawing and undo list untouched), typed lines and clicks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "commands/constraints/constraints.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::test {

// Wraps one Session with an open drawing so that a test can set up objects, run commands and read
// the results back in short lines. Scripted work goes through call, which parses JSON text and
// passes it to Session::execute; ok and refusal build on it and differ in which outcome they
// expect. Typed lines, clicks and Enter go to the same session, so scripted and interactive steps
// can be mixed and share its undo list and history. Problems are reported as gtest failures inside
// the helpers.
struct ConstraintSession {
  Session s;

  ConstraintSession() { (void)s.new_drawing(/*metric=*/false); }

  DocState& doc() { return s.documents[s.active]; }
  const doc::Drawing& drawing() const { return *s.drawing(); }
  const std::vector<doc::Constraint>& list() const { return *drawing().constraints; }

  // Empties the whole undo list after adding, so steps counted later come only from what runs
  // after the last add. Adding an object midway through a test drops the steps before it too.
  doc::Handle add(doc::EntityKind kind) {
    auto h = s.add_entity(std::move(kind));
    EXPECT_TRUE(h.has_value());
    doc().undo.clear();
    return h.value_or(doc::Handle{});
  }
  doc::Handle line(double x1, double y1, double x2, double y2) { return add(doc::Line{{x1, y1, 0}, {x2, y2, 0}}); }
  // An unknown handle or an object of another kind gives a default line, so the caller's
  // comparison fails instead of a null pointer being followed.
  const doc::Line& line_of(doc::Handle h) const {
    static const doc::Line none{};
    const doc::EntityRef e = drawing().entity(h);
    const doc::Line* l = e ? e->kind.get_if<doc::Line>() : nullptr;
    return l != nullptr ? *l : none;
  }

  std::expected<JsonValue, EngineError> call(std::string_view id, const std::string& params) {
    auto v = parse_json(params);
    EXPECT_TRUE(v.has_value()) << params;
    // Text that does not parse is recorded as a failure and the command still runs, with null
    // parameters.
    return s.execute(id, v ? *v : JsonValue(nullptr));
  }
  std::string ok(std::string_view id, const std::string& params) {
    auto r = call(id, params);
    EXPECT_TRUE(r.has_value()) << id << " " << params << ": " << (r ? "" : r.error().display());
    return r ? to_json(*r) : "";
  }
  // The refusal's text; the drawing and the undo list must be untouched.
  std::string refusal(std::string_view id, const std::string& params) {
    // Kept from before the call for the comparison below. A command that is accepted and edits the
    // drawing therefore fails here, besides returning text that begins with "accepted: ".
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = call(id, params);
    EXPECT_EQ(doc().drawing, before) << id << " " << params;
    EXPECT_EQ(doc().undo.size(), steps) << id << " " << params;
    return r ? "accepted: " + to_json(*r) : r.error().display();
  }
  void type(std::string_view line) {
    auto r = s.cmdline(line);
    // ASSERT_TRUE leaves only this helper; the calling test goes on to its next line.
    ASSERT_TRUE(r.has_value()) << line << ": " << r.error().display();
  }
  void click(double x, double y) {
    auto r = s.input(Input::point({x, y}));
    ASSERT_TRUE(r.has_value()) << r.error().display();
  }
  void enter() {
    auto r = s.input(Input::enter());
    ASSERT_TRUE(r.has_value()) << r.error().display();
  }
  std::string last_echo() const { return s.history.empty() ? "" : s.history.back(); }
  bool echoed(std::string_view line) const { return std::ranges::find(s.history, line) != s.history.end(); }
  std::string prompt() const { return s.current_prompt() ? s.current_prompt()->text : "(none)"; }
  static std::string q(doc::Handle h) { return "\"" + h.hex() + "\""; }
};

}  // namespace kavrel::engine::test
