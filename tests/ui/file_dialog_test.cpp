// The desktop file dialog run as a separate program: its argument vector
// (no shell ever sees the names), its answers, and a dialog that never
// blocks the caller.
#include "ui/platform/file_dialog.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

// Each test gets its own directory, named from the process id and the test's name, so test
// processes running side by side don't share files. current_test_info() is null outside a running
// test, so construct this only inside a test body.
struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("kavrel-dlg-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left behind if it ended before the
    // destructor ran.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// A stand-in for zenity: writes its arguments one per line to args.txt and
// answers as the script body says.
fs::path fake_dialog(const fs::path& dir, const std::string& body) {
  const fs::path p = dir / "zenity";
  // The quoted "$@" keeps an argument with spaces on one line, and the redirect truncates args.txt
  // on each run. The stream is a temporary, closed at the end of this statement: a script still
  // open for writing could not be executed.
  std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / "args.txt").string()
                   << "'\n" << body << "\n";
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

// The outer optional is empty when no answer came in about 10 seconds (1000 polls, 10 ms apart).
// The inner one is empty when the dialog ended without a path, so a cancel still stops the wait.
std::optional<std::optional<std::string>> wait_answer(FileDialog& d) {
  for (int i = 0; i < 1000; ++i) {
    if (auto a = d.poll()) return a;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(FileDialog, ArgumentsAreOneVectorEntryEach) {
  // A shell would split this name at the space and semicolon and run the $(x) part; here it must
  // come through unchanged as part of one entry.
  DialogRequest save{DialogRequest::Kind::Save, {{"Drawing (DXF)", {"dxf"}}, {"All files", {"*"}}}, "a b;$(x).dxf", {}};
  EXPECT_EQ(zenity_arguments(save),
            (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--filename=a b;$(x).dxf",
                                      "--file-filter=Drawing (DXF) | *.dxf", "--file-filter=All files | *"}));
  // An Open request has no save flags, and an empty suggested name yields no --filename entry at
  // all.
  DialogRequest open{DialogRequest::Kind::Open, {{"Drawings (DWG, DXF)", {"dwg", "dxf", "dwt"}}}, {}, {}};
  EXPECT_EQ(zenity_arguments(open), (std::vector<std::string>{
                                        "--file-selection", "--file-filter=Drawings (DWG, DXF) | *.dwg *.dxf *.dwt"}));
  DialogRequest plot{DialogRequest::Kind::Save, {{"PDF", {"pdf"}}}, "a.pdf", "Save Plot As PDF"};
  EXPECT_EQ(zenity_arguments(plot),
            (std::vector<std::string>{"--file-selection", "--title=Save Plot As PDF", "--save", "--confirm-overwrite",
                                      "--filename=a.pdf", "--file-filter=PDF | *.pdf"}));
}

TEST(FileDialog, ChosenPathCancelAndFailure) {
  TempDir dir;
  struct Case {
    std::string body;
    std::optional<std::string> want;
  } cases[] = {
      {"printf '/tmp/x y/plan.dxf\\n'; exit 0", "/tmp/x y/plan.dxf"},
      {"exit 1", std::nullopt},                       // cancelled
      {"printf 'junk'; exit 5", std::nullopt},        // failed: no path
      {"printf '/a/caf\\351.dxf\\n'", "/a/caf\xef\xbf\xbd.dxf"},  // repaired to UTF-8
  };
  for (const Case& c : cases) {
    auto d = make_zenity_dialog(fake_dialog(dir.path, c.body));
    ASSERT_TRUE(d->start({DialogRequest::Kind::Save, {}, "$(touch pwned).dxf", {}}));
    EXPECT_TRUE(d->is_open());
    // The script may already have exited by now, yet the dialog counts as open until poll() hands
    // over its answer.
    EXPECT_FALSE(d->start({}));  // one at a time
    auto answer = wait_answer(*d);
    ASSERT_TRUE(answer) << c.body;
    // Compares the inner optional. In the last case octal 351 is the byte E9, which is not valid
    // UTF-8 before a dot, so U+FFFD (EF BF BD) takes its place.
    EXPECT_EQ(*answer, c.want) << c.body;
    EXPECT_FALSE(d->is_open());
    EXPECT_FALSE(d->poll());  // answered once
  }
  EXPECT_NE(slurp(dir.path / "args.txt").find("--filename=$(touch pwned).dxf\n"), std::string::npos);
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST(FileDialog, ADialogNeverBlocksAndIsEndedWithItsOwner) {
  TempDir dir;
  // Sleeps well past the 10 second limit below, so a reset() that waited for the script to finish
  // by itself would fail the test.
  auto d = make_zenity_dialog(fake_dialog(dir.path, "sleep 30"));
  ASSERT_TRUE(d->start({}));
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(d->poll());
  d.reset();  // ends the child and reaps it
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

TEST(FileDialog, MissingProgramFailsToStart) {
  auto d = make_zenity_dialog("/nonexistent/zenity");
  EXPECT_FALSE(d->start({}));
  EXPECT_FALSE(d->is_open());
}

TEST(FileDialog, EnvironmentChoosesTheInWindowDialog) {
  ::setenv("KAVREL_NO_FILE_DIALOG", "1", 1);
  // The variable is set only around this call, so the choice has to be made here and not in
  // start().
  auto d = make_file_dialog();
  ::unsetenv("KAVREL_NO_FILE_DIALOG");
  ASSERT_TRUE(d->start({DialogRequest::Kind::Open, {}, {}, {}}));
  EXPECT_TRUE(d->is_open());
  EXPECT_FALSE(d->poll());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
