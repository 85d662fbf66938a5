// The asking machine: started by a bare name it asks for the parameters of a
// row that runs only from them and runs the row with the answers; rows with
// machines, unknown names and registries of a test's own are left to
// Session::start; the engine's own command line still runs the row at once.
#include "commands/ask.hpp"

#include <gtest/gtest.h>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

TEST(Ask, ABareNameAsksThenRunsTheRowWithTheAnswers) {
  test::DrawSession d;
  const auto started = commands::ask::start(d.s, " LIMITS ");
  ASSERT_TRUE(started);
  ASSERT_TRUE(*started);
  ASSERT_TRUE(d.s.running);
  EXPECT_EQ(d.s.history.back(), "Command: LIMITS");
  EXPECT_EQ(d.s.current_prompt()->display(), "Specify lower left corner:");
  ASSERT_TRUE(d.s.cmdline("-5,-5"));
  EXPECT_EQ(d.s.current_prompt()->display(), "Specify upper right corner:");
  ASSERT_TRUE(d.s.cmdline("40,30"));
  EXPECT_FALSE(d.s.running);
  const auto limits = d.s.execute("getvar", JsonValue(JsonObject{{"name", "limmax"}}));
  ASSERT_TRUE(limits);
  EXPECT_EQ(to_json(*limits->find("value")), R"({"x":40.0,"y":30.0,"z":0.0})");
  // One undo step, as the scripted call makes.
  ASSERT_TRUE(d.s.undo());
  EXPECT_EQ(to_json(*d.s.execute("getvar", JsonValue(JsonObject{{"name", "limmax"}}))->find("value")), R"({"x":12.0,"y":9.0,"z":0.0})");
}

TEST(Ask, AnswersTheRowRefusesAreSaidInItsWordsAndEndTheCommand) {
  test::DrawSession d;
  ASSERT_TRUE(commands::ask::start(d.s, "dimstyle"));
  ASSERT_TRUE(d.s.cmdline("a<b"));
  EXPECT_FALSE(d.s.running);
  EXPECT_EQ(d.s.history.back(), "bad style name");
}

TEST(Ask, OtherNamesAndRegistriesAreLeftToTheSession) {
  test::DrawSession d;
  for (const char* name : {"line", "nosuch", "ui.open", "zoom"}) {
    EXPECT_FALSE(commands::ask::start(d.s, name)) << name;
  }
  EXPECT_FALSE(d.s.running);
  static const std::vector<CommandSpec> own = commands::command_specs();
  Session mine(commands::Registry{own, nullptr});
  (void)mine.new_drawing(/*metric=*/false);
  EXPECT_FALSE(commands::ask::start(mine, "dimstyle"));
  // The engine's own command line runs the row at once, as before.
  const auto typed = d.s.cmdline("dimstyle");
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error().display(), "invalid parameters for `dimstyle`: `name` is required");
}

// A started command is echoed by its id in upper case, dotted ids whole;
// only a dotted form reached from a second menu is echoed as the command it
// stands for. Recent Commands lists what was echoed.
TEST(Ask, StartedDottedIdsEchoTheirOwnName) {
  const std::pair<const char*, const char*> cases[] = {
      {"arc.sce", "Command: ARC.SCE"},          {"circle.ttr", "Command: CIRCLE.TTR"},
      {"spline.cv", "Command: SPLINE.CV"},      {"point.multiple", "Command: POINT.MULTIPLE"},
      {"ellipse.arc", "Command: ELLIPSE.ARC"},  {"revcloud.freehand", "Command: REVCLOUD.FREEHAND"},
      {"zoom.window", "Command: ZOOM.WINDOW"},  {"line", "Command: LINE"},
      {"dimstyle.dimension", "Command: DIMSTYLE"},
  };
  for (const auto& [id, echo] : cases) {
    test::DrawSession d;
    const std::size_t before = d.s.history.size();
    std::optional<Result> started = commands::ask::start(d.s, id);
    if (!started) started = d.s.start(id);
    ASSERT_TRUE(*started) << id << ": " << started->error().display();
    ASSERT_GT(d.s.history.size(), before) << id;
    EXPECT_EQ(d.s.history[before], echo) << id;
    EXPECT_TRUE(d.s.running) << id;
    const std::vector<std::string> recent = d.s.recent_commands(1);
    ASSERT_EQ(recent.size(), 1u) << id;
    EXPECT_EQ("Command: " + ascii_uppercase(recent[0]), std::string(echo)) << id;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
