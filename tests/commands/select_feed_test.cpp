// The "Select objects" phase inside command machines, as each command answers
// it: Enter with nothing picked ends every one (as done or as cancelled, by
// the command's own answer) with no undo step; the dimension edits also with
// only other objects picked and with a dimension picked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/drawing.hpp"
#include "draw_support.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

std::string prompt_text(const test::DrawSession& d) {
  const auto p = d.s.current_prompt();
  return p ? p->display() : std::string();
}

// A line and a horizontal linear dimension of it, nothing selected.
struct Picks {
  test::DrawSession d;
  doc::Handle line, dim;

  Picks() {
    EXPECT_TRUE(d.call("line", R"({"points": [[0,0],[10,0]]})"));
    line = d.last().handle;
    dim = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,2]})"));
    d.s.set_selection({});
  }
};

TEST(SelectFeed, NothingPickedEndsEachCommand) {
  struct Case {
    std::vector<std::string_view> typed;  // up to the selection prompt
    bool cancelled;                       // "*Cancel*" echoed at the end
  };
  const Case cases[] = {
      {{"copybase", "0,0"}, false},
      {{"draworder"}, false},
      {{"qdim"}, false},
      {{"autoconstrain"}, false},
      {{"delconstraint"}, false},
      {{"subtract"}, false},
      {{"list"}, false},
      {{"reverse"}, true},
      {{"arraypath"}, true},
      {{"align"}, true},
      {{"overkill"}, false},
      {{"attsync", "S"}, false},
      {{"block", "B1", "0,0"}, true},
      {{"objectscale"}, false},
      {{"move"}, false},
      {{"rotate"}, false},
      {{"scale"}, false},
      {{"datalinkupdate"}, false},
      {{"selectsimilar"}, false},
      {{"group"}, false},
      {{"arrayrect"}, false},
      {{"arraypolar"}, false},
      {{"array"}, false},
      {{"dimbreak", "M"}, false},
      {{"dimedit", ""}, false},
      {{"diminspect"}, false},
      {{"dimoverride", "dimtxt", "1", ""}, false},
      {{"dimspace"}, false},
  };
  for (const Case& c : cases) {
    Picks f;
    const std::string name(c.typed.front());
    for (const std::string_view line : c.typed) f.d.type({line});
    ASSERT_TRUE(f.d.running()) << name;
    EXPECT_NE(prompt_text(f.d).find("elect"), std::string::npos) << name << ": " << prompt_text(f.d);
    const std::size_t steps = f.d.undo_steps();
    ASSERT_TRUE(f.d.s.input(Input::enter())) << name;
    EXPECT_FALSE(f.d.running()) << name << ": " << prompt_text(f.d);
    EXPECT_EQ(f.d.last_echo() == "*Cancel*", c.cancelled) << name << ": " << f.d.last_echo();
    EXPECT_EQ(f.d.undo_steps(), steps) << name;
  }
}

TEST(SelectFeed, DimensionEditsTable) {
  enum class Pick { Nothing, Line, Dim };
  struct Case {
    std::vector<std::string_view> typed;  // up to the selection prompt
    Pick pick;
    bool single;          // the pick ends the phase without Enter
    bool running;         // after the pick
    std::string after;    // the prompt when running, else the last echo
    std::size_t changed;  // undo steps added
  };
  const Case cases[] = {
      {{"dimbreak", "M"}, Pick::Nothing, false, false, "", 0},
      {{"dimbreak", "M"}, Pick::Line, false, false, "", 0},
      {{"dimbreak", "M"}, Pick::Dim, false, true, "Select object to break dimension or [Auto/Manual/Remove] <Auto>:", 0},
      {{"dimedit", "N", "<> mm"}, Pick::Nothing, false, false, "", 0},
      {{"dimedit", "N", "<> mm"}, Pick::Line, false, false, "No dimensions selected.", 0},
      {{"dimedit", "N", "<> mm"}, Pick::Dim, false, false, "1 dimension(s) changed.", 1},
      {{"diminspect"}, Pick::Nothing, false, false, "", 0},
      {{"diminspect"}, Pick::Line, false, false, "No dimensions selected.", 0},
      {{"diminspect"}, Pick::Dim, false, true, "Enter inspection shape or [Round/Angular/None/Remove] <Round>:", 0},
      {{"dimoverride", "dimtxt", "1", ""}, Pick::Nothing, false, false, "", 0},
      {{"dimoverride", "dimtxt", "1", ""}, Pick::Line, false, false, "0 dimension(s) changed.", 0},
      {{"dimoverride", "dimtxt", "1", ""}, Pick::Dim, false, false, "1 dimension(s) changed.", 1},
      {{"dimspace"}, Pick::Nothing, true, false, "", 0},
      {{"dimspace"}, Pick::Line, true, true, "Select base dimension:", 0},
      {{"dimspace"}, Pick::Dim, true, true, "Select dimensions to space:", 0},
  };
  for (const Case& c : cases) {
    Picks f;
    const std::string name = std::string(c.typed.front()) + " pick " + std::to_string(static_cast<int>(c.pick));
    for (const std::string_view line : c.typed) f.d.type({line});
    ASSERT_TRUE(f.d.running()) << name;
    const std::size_t steps = f.d.undo_steps();
    const std::size_t echoes = f.d.s.history.size();
    if (c.pick != Pick::Nothing) {
      ASSERT_TRUE(f.d.s.input(Input::selection({c.pick == Pick::Dim ? f.dim : f.line}))) << name;
    }
    if (c.pick == Pick::Nothing || !c.single) {
      ASSERT_TRUE(f.d.s.input(Input::enter())) << name;
    }
    EXPECT_EQ(f.d.running(), c.running) << name;
    if (c.running) {
      EXPECT_EQ(prompt_text(f.d), c.after) << name;
    } else if (c.after.empty()) {
      // Ended as done, quietly: no "*Cancel*" and no message of its own.
      EXPECT_NE(f.d.last_echo(), "*Cancel*") << name;
      for (std::size_t i = echoes; i < f.d.s.history.size(); ++i) {
        EXPECT_EQ(f.d.s.history[i].find("dimension"), std::string::npos) << name << ": " << f.d.s.history[i];
      }
    } else {
      EXPECT_EQ(f.d.last_echo(), c.after) << name;
    }
    EXPECT_EQ(f.d.undo_steps(), steps + c.changed) << name;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
