// The workspace file: first start, round trip and key order, refusals that
// leave the file alone, the size limit, the dock layout fallback, and save
// failures reported once.
#include "workspace.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_io.hpp"

namespace kavrel::app::workspace {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string rather than an error, so comparing with the
// expected text also catches a missing file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Process id and test name keep parallel runs apart, but two instances alive in one test would
// share one path, so loops create theirs inside the body and let each go before the next.
struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("kavrel-ws-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    fs::permissions(path, fs::perms::owner_all);
    fs::remove_all(path);
  }
  void write(const std::string& text) const { std::ofstream(path / "workspace.json", std::ios::binary) << text; }
  fs::path file() const { return path / "workspace.json"; }
  fs::path path;
};

TEST(Workspace, FirstStartWritesOnlyOnChange) {
  TempDir dir;
  // With no file, load returns neither state nor message; a refused file gives a message without a
  // state, so callers can tell the two apart.
  Loaded l = Workspace::load(dir.path);
  EXPECT_FALSE(l.state);
  EXPECT_FALSE(l.message);
  ui::UiState s = ui::UiState::defaults();
  EXPECT_EQ(l.store.save_if_changed(s), std::nullopt);
  EXPECT_FALSE(fs::exists(dir.file()));
  // A key outside the file's fifteen does not count as a change.
  s.theme = ui::ThemePref::Light;
  EXPECT_EQ(l.store.save_if_changed(s), std::nullopt);
  EXPECT_FALSE(fs::exists(dir.file()));

  s.show_toolbar = false;
  s.collapsed_groups = {"Draw"};
  EXPECT_EQ(l.store.save_if_changed(s), std::nullopt);
  const std::string text = slurp(dir.file());
  // The 40 characters end just after the first key's opening quote (2 + 16 + 17 + 5), which fixes
  // the indentation and the version-first order without naming that key.
  EXPECT_EQ(text.substr(0, 40), "{\n  \"version\": 1,\n  \"workspace\": {\n    \"");
  EXPECT_LT(text.find("\"collapsedGroups\""), text.find("\"docking\""));
  EXPECT_LT(text.find("\"showViewcube\""), text.find("\"toolsetTab\""));
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(fs::status(dir.file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // What was written reads back as the same state.
  Loaded again = Workspace::load(dir.path);
  ASSERT_TRUE(again.state);
  EXPECT_FALSE(again.message);
  EXPECT_FALSE(again.state->show_toolbar);
  EXPECT_EQ(again.state->collapsed_groups, std::vector<std::string>{"Draw"});
  // Built from the defaults and not from s, since s still carries the light theme, which the file
  // does not store.
  ui::UiState expect = ui::UiState::defaults();
  expect.show_toolbar = false;
  expect.collapsed_groups = {"Draw"};
  EXPECT_EQ(*again.state, expect);
  EXPECT_EQ(again.store.save_if_changed(*again.state), std::nullopt);
}

TEST(Workspace, DamagedFilesAreRefusedAndLeftUnchanged) {
  const std::string ok_body = R"("workspace": {"showToolbar": false})";
  // The detail is matched as a prefix, so entries ending in ": " leave the rest of the message
  // open. A historyLines of 13 gets the range message, whereas -1 is refused as an invalid
  // workspace; version 1.0 is refused although it equals 1 in value.
  struct Case {
    std::string text;
    std::string detail;  // after "<path>: "
  } cases[] = {
      {R"({"version": 2, )" + ok_body + "}", "unsupported workspace version"},
      {R"({"version": 1.0, )" + ok_body + "}", "unsupported workspace version"},
      {R"({"version": "1", )" + ok_body + "}", "unsupported workspace version"},
      {R"([1])", "unsupported workspace version"},
      {R"({"version": 1})", "missing workspace object"},
      {R"({"version": 1, "workspace": []})", "missing workspace object"},
      {R"({"version": 1, "workspace": {"historyLines": 13}})", "historyLines must be between 0 and 12"},
      {R"({"version": 1, "workspace": {"toolsetTab": "drafting"}})", "toolsetTab must be Drafting or Modeling"},
      {R"({"version": 1, "workspace": {"showToolbar": 1}})", "invalid workspace: "},
      {R"({"version": 1, "workspace": {"historyLines": -1}})", "invalid workspace: "},
      {R"({"version": 1, "workspace": {)", "invalid workspace JSON: "},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write(c.text);
    Loaded l = Workspace::load(dir.path);
    EXPECT_FALSE(l.state) << c.text;
    ASSERT_TRUE(l.message) << c.text;
    const std::string prefix = "Workspace could not be restored; its file was left unchanged. " +
                               dir.file().string() + ": " + c.detail;
    EXPECT_TRUE(l.message->starts_with(prefix)) << *l.message;
    // Nothing is written during the run, whatever changes.
    ui::UiState s = ui::UiState::defaults();
    s.show_palettes = false;
    EXPECT_EQ(l.store.save_if_changed(s), std::nullopt);
    // Dropping the snapshot is what forces a retry after a failed write; here it must not, so the
    // block on writing cannot rest on the snapshot alone.
    l.store.last_snapshot.reset();
    EXPECT_EQ(l.store.save_if_changed(s), std::nullopt);
    EXPECT_EQ(slurp(dir.file()), c.text);
  }
}

TEST(Workspace, SizeLimit) {
  for (const std::size_t size : {std::size_t{65536}, std::size_t{65537}}) {
    TempDir dir;
    std::string text = R"({"version": 1, "workspace": {}})";
    // Trailing spaces are valid JSON whitespace, so only the size varies: the 31-character text
    // gets 65505 spaces to reach 65536, which is 64 * 1024 and still accepted; one more byte is
    // refused.
    text.append(size - text.size(), ' ');
    dir.write(text);
    Loaded l = Workspace::load(dir.path);
    if (size == 65536) {
      EXPECT_TRUE(l.state);
      EXPECT_FALSE(l.message);
    } else {
      ASSERT_TRUE(l.message);
      EXPECT_TRUE(l.message->ends_with(": workspace file exceeds 64 KiB")) << *l.message;
    }
  }
}

TEST(Workspace, DockLayoutFallsBackAndDialogIsNotReopened) {
  TempDir dir;
  // A docking value of the wrong type costs only the layout, while a showToolbar of the wrong type
  // in the refusal cases costs the whole file. The unknown key is ignored without a message.
  dir.write(R"({"version": 1, "workspace": {"docking": 5, "showStatusBar": false,
               "dialog": "layers", "startTab": true, "unknown": [1, 2]}})");
  Loaded l = Workspace::load(dir.path);
  ASSERT_TRUE(l.state);
  EXPECT_FALSE(l.message);
  EXPECT_FALSE(l.state->show_status_bar);
  EXPECT_EQ(l.state->docking, ui::docking::Workspace::default_workspace());
  EXPECT_EQ(l.state->dialog, std::nullopt);
  EXPECT_FALSE(l.state->start_tab);
  // The next change writes a valid layout.
  l.state->show_status_bar = true;
  l.state->show_toolsets = false;
  EXPECT_EQ(l.store.save_if_changed(*l.state), std::nullopt);
  Loaded again = Workspace::load(dir.path);
  ASSERT_TRUE(again.state);
  EXPECT_FALSE(again.state->show_toolsets);
}

// A rearranged dock workspace comes back after a restart; one that breaks the
// workspace rules is replaced by the default while the rest still applies.
TEST(Workspace, DockWorkspaceRestoredAfterRestart) {
  TempDir dir;
  Loaded l = Workspace::load(dir.path);
  ui::UiState s = ui::UiState::defaults();
  // Asserted because a layout left at its default would let the comparison after the restart pass
  // without proving anything.
  ASSERT_TRUE(s.docking.set_visible(ui::Panel::QuickCalc, true));
  ASSERT_TRUE(s.docking.set_visible(ui::Panel::Layers, false));
  s.show_file_tabs = false;
  EXPECT_EQ(l.store.save_if_changed(s), std::nullopt);
  Loaded again = Workspace::load(dir.path);
  ASSERT_TRUE(again.state);
  EXPECT_EQ(again.state->docking, s.docking);

  // Replaces the saved file. This docking value is an object with a layout, unlike the bare 5 in
  // the test above, so the fallback also has to cover a layout that is well-formed but
  // unacceptable.
  dir.write(R"({"version": 1, "workspace": {"showFileTabs": false,
               "docking": {"layout": {"root": {"Tabs": {"panels": ["layers"], "active": 0}}, "floating": []}}}})");
  Loaded broken = Workspace::load(dir.path);
  ASSERT_TRUE(broken.state);
  EXPECT_FALSE(broken.state->show_file_tabs);
  EXPECT_EQ(broken.state->docking, ui::docking::Workspace::default_workspace());
}

TEST(Workspace, ValidationErrorsAreReturnedAndNotWritten) {
  TempDir dir;
  Loaded l = Workspace::load(dir.path);
  ui::UiState s = ui::UiState::defaults();
  // 65 groups are too many, however short their names; below, one name of 257 characters is too
  // long and one of 256 is still accepted.
  s.collapsed_groups.assign(65, "g");
  EXPECT_EQ(l.store.save_if_changed(s), "collapsedGroups exceeds the workspace size limit");
  s.collapsed_groups = {std::string(257, 'g')};
  EXPECT_EQ(l.store.save_if_changed(s), "collapsedGroups exceeds the workspace size limit");
  s.collapsed_groups = {std::string(256, 'g')};
  EXPECT_EQ(l.store.save_if_changed(s), std::nullopt);
  s.history_lines = 13;
  EXPECT_EQ(l.store.save_if_changed(s), "historyLines must be between 0 and 12");
}

TEST(Workspace, WriteFailureIsKeptUntilTheStateChangesOrARetry) {
  TempDir dir;
  Loaded l = Workspace::load(dir.path);
  ui::UiState s = ui::UiState::defaults();
  s.show_viewcube = false;
  // The fault makes the rename step of the write fail with EACCES; the previous setting is kept so
  // it can be put back.
  const auto before = set_write_fault_for_tests({WriteStep::Rename, EACCES});
  const auto first = l.store.save_if_changed(s);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->starts_with(dir.file().string() + ": could not save workspace: ")) << *first;
  // Same state: the same error, without another write.
  EXPECT_EQ(l.store.save_if_changed(s), first);
  set_write_fault_for_tests(before);
  // Writing would succeed now, so the repeated error and the missing file show that the store
  // answered from its snapshot without trying.
  EXPECT_EQ(l.store.save_if_changed(s), first);
  EXPECT_FALSE(fs::exists(dir.file()));
  // The exit's retry forgets the snapshot, so the file is written.
  l.store.last_snapshot.reset();
  EXPECT_EQ(l.store.save_if_changed(s), std::nullopt);
  EXPECT_TRUE(fs::exists(dir.file()));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);  // no temporaries
}

// Without a directory the store has no path, and saving a changed state reports success instead of
// an error.
TEST(Workspace, NoSettingsDirectoryMeansNoFile) {
  Loaded l = Workspace::load(std::nullopt);
  EXPECT_FALSE(l.store.path);
  ui::UiState s = ui::UiState::defaults();
  s.show_toolbar = false;
  EXPECT_EQ(l.store.save_if_changed(s), std::nullopt);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::app::workspace
