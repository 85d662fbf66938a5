// The annotation rows: order and place in the registry, aliases, the rows
// that run now and those still to come, and what every row needs to run.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commands/draw/draw.hpp"
#include "draw_support.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// The prompt as the command line shows it, without the command's name.
std::string shown(const test::DrawSession& d) {
  const auto p = d.s.current_prompt();
  return p ? p->display() : std::string();
}

TEST(AnnotateRows, OrderPlaceAndAvailability) {
  const std::vector<std::string> ids = {
      "dimlinear",      "dimaligned",      "dimradius",     "dimdiameter",   "dimangular",      "dimarc",
      "dimordinate",    "dimcontinue",     "dimbaseline",   "qdim",          "dim",             "mleader",
      "leader",         "dimstyle.update", "dimoverride",   "dimreassociate", "dimdisassociate", "dimtedit.home",
      "dimtedit.angle", "dimtedit.left",   "dimtedit.center", "dimtedit.right", "dimtedit",       "dimspace",
      "dimedit",        "dimedit.oblique", "dimjogged",     "dimjogline",    "dimbreak",        "diminspect"};
  // The rows whose commands run now; the others arrive later.
  const std::set<std::string> built = {"dimlinear",   "dimaligned",  "dimradius", "dimdiameter", "dimangular", "dimarc",
                                       "dimordinate", "dimcontinue", "dimbaseline", "qdim",      "dim",
                                       "mleader",     "leader"};
  const std::set<std::string> edits = {"dimstyle.update", "dimoverride", "dimreassociate", "dimdisassociate", "dimtedit.home", "dimtedit.angle", "dimtedit.left", "dimtedit.center", "dimtedit.right", "dimtedit", "dimspace", "dimedit", "dimedit.oblique", "dimjogged", "dimjogline", "dimbreak", "diminspect"};
  const auto& rows = commands::command_specs();
  std::size_t at = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id == "dimlinear") at = i;
  }
  ASSERT_LT(at + ids.size(), rows.size() + 1);
  ASSERT_GT(at, 0u);
  EXPECT_EQ(rows[at - 1].id, commands::draw::rows().back().id);
  test::DrawSession d;
  Session none;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const CommandSpec& r = rows[at + i];
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(r.id, ids[i]);
    EXPECT_TRUE(r.modifies);
    EXPECT_FALSE(r.transparent);
    EXPECT_FALSE(r.shortcut.has_value());
    EXPECT_EQ(none.execute(r.id, nullptr).error().display(),
              "command `" + ids[i] + "` is not available right now: no drawing open");
    const auto ok = r.check(d.s);
    if (built.contains(ids[i]) || edits.contains(ids[i])) {
      EXPECT_TRUE(ok.has_value());
    } else {
      ASSERT_FALSE(ok.has_value());
      EXPECT_EQ(ok.error(), "not available in this build");
    }
  }
  EXPECT_EQ(commands::resolve_alias("dli"), "dimlinear");
  EXPECT_EQ(commands::resolve_alias("dimcont"), "dimcontinue");
  EXPECT_EQ(commands::resolve_alias("dar"), "dimarc");
  EXPECT_EQ(commands::resolve_alias("jog"), "dimjogged");
  // `dim` is DIMLINEAR under another id.
  d.type({"dim"});
  EXPECT_EQ(shown(d), "Specify first extension line origin <select object>:");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
