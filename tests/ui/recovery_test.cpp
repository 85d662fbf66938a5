// Crash recovery on the interface side: the recovery window's Open, Discard
// and Later on autosave files a dead run left, the autosave service the
// application starts with, its per-frame step, and the stored autosave
// preferences.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../engine/autosave/autosave_support.hpp"
#include "../commands/file_support.hpp"
#include "engine/autosave/names.hpp"
#include "engine/process_settings.hpp"
#include "headless_app.hpp"
#include "ui/app/autosave.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;
namespace as = engine::autosave;

// The process-wide autosave settings, put back after each test.
struct SettingsScope {
  std::string folder = as::savefilepath();
  std::uint32_t minutes = as::savetime();
  ~SettingsScope() {
    as::set_savefilepath(folder);
    as::set_savetime(minutes);
  }
};

// A scratch autosave folder holding the files of a run that died ("1-a",
// which has no lock), oldest first in the order given.
struct DeadRun {
  as::test::Scratch scratch;
  fs::path folder = scratch.dir / "autosave";
  std::vector<std::string> paths;
  explicit DeadRun(std::initializer_list<std::pair<const char*, const char*>> files) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    std::uint64_t id = 7;
    long age = 1000;
    for (const auto& [title, text] : files) {
      const fs::path p = folder / as::file_name(title, "1-a", id++);
      EXPECT_TRUE(write_file_atomic(p, text));
      as::test::age(p, age);
      age -= 100;
      paths.push_back(p.string());
    }
  }
};

std::vector<control::Widget> buttons(std::string_view label) {
  std::vector<control::Widget> out;
  for (const control::Widget& w : control::widgets()) {
    if (w.role == "button" && w.label == label) out.push_back(w);
  }
  return out;
}

// Clicks the `index`-th button with that label, once the window (which
// sizes itself to its rows) has settled.
void click(HeadlessApp& h, std::string_view label, std::size_t index) {
  h.frames(3);
  const std::vector<control::Widget> found = buttons(label);
  ASSERT_LT(index, found.size()) << label;
  const float x = found[index].x + found[index].width / 2;
  const float y = found[index].y + found[index].height / 2;
  h.click(x, y);
}

bool exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

TEST(RecoveryWindow, OpenDiscardAndLater) {
  const engine::test::FakeHooks hooks;
  SettingsScope settings;
  DeadRun run({{"Plan", "LLL|w dxf none"}, {"Broken", "FAIL"}, {"Site", "LL|w dxf none"}});
  as::set_savefilepath(run.folder.string());
  HeadlessApp h;
  h.app.enable_autosave(run.scratch.dir / "unused");
  ASSERT_NE(h.app.autosaver, nullptr);
  ASSERT_EQ(h.app.recovery.size(), 3u);
  EXPECT_EQ(h.app.recovery[0].drawing, "Plan");
  EXPECT_EQ(h.app.recovery[1].drawing, "Broken");
  EXPECT_EQ(h.app.recovery[2].drawing, "Site");
  h.frames(2);
  ASSERT_EQ(buttons("Open").size(), 3u);
  ASSERT_EQ(buttons("Discard").size(), 3u);
  ASSERT_EQ(buttons("Later").size(), 1u);

  // A file that does not read stays offered; the reason is the status.
  click(h, "Open", 1);
  EXPECT_EQ(h.app.recovery.size(), 3u);
  EXPECT_NE(h.app.status.text.find("can't be read"), std::string::npos) << h.app.status.text;
  EXPECT_EQ(h.app.session.documents.size(), 1u);

  // Open: an unsaved copy under the drawing's title, bound to its file.
  h.app.ui_state.start_tab = true;
  click(h, "Open", 0);
  ASSERT_EQ(h.app.recovery.size(), 2u);
  ASSERT_EQ(h.app.session.documents.size(), 2u);
  const engine::DocState& d = *h.app.session.state();
  EXPECT_EQ(d.title, "Plan");
  EXPECT_EQ(d.drawing->model->size(), 3u);
  EXPECT_FALSE(d.path.has_value());
  EXPECT_TRUE(d.modified());
  EXPECT_FALSE(h.app.ui_state.start_tab);
  EXPECT_FALSE(exists(run.paths[0]));  // renamed to this run's tag
  const std::vector<std::string> adopted = h.app.autosaver->files();
  ASSERT_EQ(adopted.size(), 1u);
  EXPECT_TRUE(exists(adopted[0]));
  EXPECT_NE(adopted[0].find("_" + h.app.autosaver->tag() + "_"), std::string::npos) << adopted[0];

  // Discard deletes the file; Later keeps the rest on disk.
  ASSERT_EQ(h.app.recovery[0].drawing, "Broken");
  click(h, "Discard", 0);
  EXPECT_FALSE(exists(run.paths[1]));
  ASSERT_EQ(h.app.recovery.size(), 1u);
  click(h, "Later", 0);
  EXPECT_TRUE(h.app.recovery.empty());
  EXPECT_TRUE(exists(run.paths[2]));
  h.frames(2);
  EXPECT_TRUE(buttons("Later").empty());
  EXPECT_TRUE(buttons("Open").empty());

  // The window is gone and no longer blocks the interface.
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));

  // An orderly exit keeps the recovered drawing's autosave: it is unsaved.
  h.app.shutdown_autosave();
  EXPECT_TRUE(exists(adopted[0]));
}

TEST(RecoveryWindow, ShowsTitleTimeAndSizeOfEachFile) {
  EXPECT_EQ(autosave::utc_minutes(0), "1970-01-01 00:00");
  EXPECT_EQ(autosave::utc_minutes(1709629620), "2024-03-05 09:07");
  EXPECT_EQ(autosave::utc_minutes(951782400), "2000-02-29 00:00");
  EXPECT_EQ(autosave::utc_minutes(~std::uint64_t{0}), "9999-12-31 23:59");
  const std::pair<std::uint64_t, std::uint64_t> sizes[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {4096, 4}};
  for (const auto& [bytes, kb] : sizes) EXPECT_EQ(autosave::kilobytes(bytes), kb) << bytes;
}

TEST(RecoveryList, IndexesPastTheEnd) {
  HeadlessApp h;
  h.app.recovery.push_back({"/nowhere/Plan_1-a_7.sv$", "Plan", 0, 0});
  auto r = h.app.recover_item(1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "no such recovery file");
  h.app.discard_item(1);
  EXPECT_EQ(h.app.recovery.size(), 1u);
}

// The default folder fills an empty setting only; stale locks of runs that
// left nothing are pruned there; this run's own files are never offered.
TEST(RecoveryList, EnableAutosaveUsesTheConfiguredFolderFirst) {
  SettingsScope settings;
  as::test::Scratch scratch;
  const fs::path chosen = scratch.dir / "chosen";
  const fs::path fallback = scratch.dir / "fallback";
  fs::create_directories(chosen);
  fs::permissions(chosen, fs::perms::owner_all);
  ASSERT_TRUE(write_file_atomic(chosen / "2-b.lock", "2"));
  as::test::age(chosen / "2-b.lock", 301);
  ASSERT_TRUE(write_file_atomic(chosen / "3-c.lock", "3"));  // a live run

  as::set_savefilepath(chosen.string());
  HeadlessApp h;
  h.app.enable_autosave(fallback);
  EXPECT_EQ(as::savefilepath(), chosen.string());
  EXPECT_FALSE(fs::exists(chosen / "2-b.lock"));
  EXPECT_TRUE(fs::exists(chosen / "3-c.lock"));
  EXPECT_TRUE(h.app.recovery.empty());

  as::set_savefilepath("");
  HeadlessApp other;
  other.app.enable_autosave(fallback);
  EXPECT_EQ(as::savefilepath(), fallback.string());
  EXPECT_TRUE(as::is_session_tag(other.app.autosaver->tag()));
}

// The frame runs the autosave step and asks for the frame when the next
// save falls due, so an idle window still autosaves.
TEST(RecoveryList, TheFrameTicksAutosaveAndAsksForTheDueFrame) {
  SettingsScope settings;
  as::test::Scratch scratch;
  as::set_savefilepath((scratch.dir / "as").string());
  as::set_savetime(1);
  HeadlessApp h;
  h.app.enable_autosave(scratch.dir / "unused");
  h.frames(1);
  h.shell.repaints.clear();
  ASSERT_TRUE(h.app.session.add_entity(doc::Line{{0, 0, 0}, {1, 1, 0}}));
  h.frames(1);
  const auto due = std::max_element(h.shell.repaints.begin(), h.shell.repaints.end());
  ASSERT_NE(due, h.shell.repaints.end());
  EXPECT_GT(due->count(), 59000);
  EXPECT_LE(due->count(), 60000);
}

TEST(AutosavePrefs, ReadMemberByMemberAndWrittenCompact) {
  SettingsScope settings;
  struct Case {
    const char* stored;
    std::uint32_t minutes;
    const char* folder;
  };
  const Case cases[] = {
      {R"({"savetime": 1000})", 600, "/start"},
      {R"({"savetime": 25, "saveFilePath": "/as"})", 25, "/as"},
      {R"({"savetime": -1})", 10, "/start"},
      {R"({"savetime": 7.5})", 10, "/start"},
      {R"({"savetime": "10"})", 10, "/start"},
      {R"({"saveFilePath": ""})", 10, ""},
      {R"({"saveFilePath": 5})", 10, "/start"},
      {"not json", 10, "/start"},
      {"[1]", 10, "/start"},
  };
  for (const Case& c : cases) {
    as::set_savetime(10);
    as::set_savefilepath("/start");
    autosave::load_prefs(c.stored);
    EXPECT_EQ(as::savetime(), c.minutes) << c.stored;
    EXPECT_EQ(as::savefilepath(), c.folder) << c.stored;
  }
  as::set_savetime(10);
  as::set_savefilepath("/home/u/.config/kavrel/autosave");
  EXPECT_EQ(autosave::prefs_json(), R"({"saveFilePath":"/home/u/.config/kavrel/autosave","savetime":10})");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
