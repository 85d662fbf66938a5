// The credits' figures, date cells, summaries and sort orders, and which
// links the program agrees to open.
#include "ui/credits/credits.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "ui/credits/links.hpp"
#include "ui/managers/temp.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

using credits::Contributor;
using credits::Names;

TEST(Credits, GroupAndSigned) {
  const std::pair<std::uint64_t, const char*> groups[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {18446744073709551615u, "18,446,744,073,709,551,615"}};
  for (const auto& [n, text] : groups) EXPECT_EQ(credits::group(n), text);
  EXPECT_EQ(credits::signed_text(0), "+0");
  EXPECT_EQ(credits::signed_text(-1234), "\u22121,234");
  EXPECT_EQ(credits::signed_text(INT64_MIN), "\u22129,223,372,036,854,775,808");
}

TEST(Credits, DateCells) {
  EXPECT_EQ(credits::date_cell("2024-03-05T10:20:30Z"), "2024-03-05");
  EXPECT_EQ(credits::date_cell("2024-03-05"), "2024-03-05");
  EXPECT_EQ(credits::date_cell(""), "\u2014");
  // The 11th byte inside a character: the text stays whole.
  EXPECT_EQ(credits::date_cell("2024-03-0\xC3\xA9x"), "2024-03-0\xC3\xA9x");
}

TEST(Credits, Summary) {
  Contributor c;
  c.handle = "alice";
  c.merged_prs = 3;
  c.commits = 1200;
  c.lines_added = 1000;
  c.lines_deleted = 2500;
  c.assets_added = 2;
  c.first_commit = "2024-01-02T03:04:05Z";
  EXPECT_EQ(c.summary(),
            "@alice: 3 PRs, 1200 commits, +1,000 / \u22122,500 lines (\u0394 \u22121,500), +2 / \u22120 binary assets, "
            "2024-01-02 \u2013 \u2014");
}

std::vector<std::string> handles(const std::vector<const Contributor*>& order) {
  std::vector<std::string> out;
  for (const Contributor* c : order) out.emplace_back(c->handle);
  return out;
}

TEST(Credits, SortOrders) {
  std::vector<Contributor> people(4);
  people[0].handle = "Zed";
  people[0].merged_prs = 5;
  people[0].first_commit = "2024-02-01T00:00:00Z";
  people[1].handle = "alice";
  people[1].merged_prs = 5;
  people[1].first_commit = "2023-01-01T00:00:00Z";
  people[1].display_name = "Zara";
  people[2].handle = "bob";
  people[2].merged_prs = 9;
  people[3].handle = "@carol";
  people[3].merged_prs = 1;
  people[3].first_commit = "2023-06-01T00:00:00Z";
  struct Case {
    std::size_t key;
    Names names;
    bool ascending;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      // Name ignores leading "@" and case.
      {0, Names::Username, true, {"alice", "bob", "@carol", "Zed"}},
      // With display names, a record without one sorts by "@" and its user name.
      {0, Names::DisplayName, true, {"bob", "@carol", "alice", "Zed"}},
      // Equal figures stay in ascending name order, also when reversed.
      {1, Names::Username, false, {"bob", "alice", "Zed", "@carol"}},
      {1, Names::Username, true, {"@carol", "alice", "Zed", "bob"}},
      // Records without a first commit come last ascending, first descending.
      {8, Names::Username, true, {"alice", "@carol", "Zed", "bob"}},
      {8, Names::Username, false, {"bob", "Zed", "@carol", "alice"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handles(credits::sorted(people, c.names, c.key, c.ascending)), c.order) << c.key;
  }
  EXPECT_FALSE(credits::key_ascending(1));
  for (std::size_t key : {0u, 8u, 9u}) EXPECT_TRUE(credits::key_ascending(key));
}

TEST(Credits, OnlyTheProgramsOwnHttpLinksOpen) {
  // The program has no web site: no address of its own opens.
  for (const char* url : {"https://example.com/", "file:///etc/passwd", "javascript:alert(1)", "--help",
                          "https://kavrel.org/", "https://kavrel.org/contact", "https://kavrel.org/ --x", ""}) {
    EXPECT_FALSE(credits::known_link(url)) << url;
    EXPECT_FALSE(credits::open_in_browser(url)) << url;
  }
  EXPECT_EQ(credits::host_name("https://example.org/a/b"), "example.org");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui

namespace kavrel::ui::credits {
namespace {
namespace KAVREL_UNITY_ID {

// In a tab narrower than its columns the Models table keeps every header
// whole (the tab scrolls sideways) instead of squeezing the columns.
TEST(Credits, ModelsHeadersAreNotCut) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(800, 600);
  io.DeltaTime = 1.0f / 60;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  managers::TempStore temp;
  const LinkOpener open = [](std::string_view) {};
  Gui gui{temp, open};
  const Model model{"Company", "A long model name", "1.0", 10, 2000, 100};
  float table_width = 0;
  for (int frame = 0; frame < 2; ++frame) {
    ImGui::NewFrame();
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("about", nullptr, ImGuiWindowFlags_HorizontalScrollbar);
    models_ui(gui, std::span(&model, 1), {});
    table_width = ImGui::GetItemRectSize().x;
    ImGui::End();
    ImGui::Render();
  }
  float headers = 0;
  for (const char* text : {"Company", "A long model name", "Version", "Commits", "% of all commits", "Lines +/−"}) {
    headers += ImGui::CalcTextSize(text).x;
  }
  EXPECT_GE(table_width, headers);
  ImGui::DestroyContext(ctx);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::credits
