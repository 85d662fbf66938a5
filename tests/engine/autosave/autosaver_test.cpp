// The autosave service: what a tick plans and writes, and the faults that
// would lose work: in-place edits never noticed, failed writes counted as
// done, a lock that goes stale while the program idles or appears after the
// first file, adopted files under a dead run's name, and exits that delete
// unsaved work.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "autosave_support.hpp"
#include "engine/autosave/autosaver.hpp"
#include "engine/autosave/names.hpp"
#include "engine/process_settings.hpp"
#include "engine/session.hpp"
#include "../../commands/file_support.hpp"

namespace kavrel::engine::autosave {
namespace {
namespace KAVREL_UNITY_ID {

using test::Scratch;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTag = "4821-18c9";

struct AutosaveTest : ::testing::Test {
  const test::PrefsScope prefs;
  const engine::test::FakeHooks hooks;
  Scratch scratch;
  std::string folder = (scratch.dir / "as").string();
  Session s;

  AutosaveTest() {
    set_savefilepath(folder);
    set_savetime(1);
  }
  DocState& doc(std::size_t i = 0) { return s.documents[i]; }
  void change(std::size_t i = 0) {
    s.active = i;
    ASSERT_TRUE(s.add_entity(doc::Line{{0, 0, 0}, {1, 1, 0}}).has_value());
  }
  static std::size_t saves(const std::vector<Job>& jobs) {
    return static_cast<std::size_t>(
        std::count_if(jobs.begin(), jobs.end(), [](const Job& j) { return j.kind == Job::Kind::Save; }));
  }
  static std::size_t deletes(const std::vector<Job>& jobs) { return jobs.size() - saves(jobs); }
  std::string file_of(std::size_t i = 0) { return (fs::path(folder) / file_name(doc(i).title, kTag, doc(i).uid)).string(); }
  std::string contents(const std::string& path) {
    auto t = read_text_file_limited(path, 1 << 20);
    return t ? *t : std::string("<none>");
  }
  // Plans at `now` and writes what is due, waiting for the writers.
  std::vector<Job> run(Autosaver& a, double now) {
    std::vector<Job> jobs = a.plan(s, savetime(), folder, now);
    std::vector<Job> copy = jobs;
    a.perform(std::move(copy));
    a.wait_idle();
    return jobs;
  }
};

TEST_F(AutosaveTest, WritesAChangeOnceAfterTheInterval) {
  Autosaver a(kTag);
  s.new_drawing(false);
  EXPECT_TRUE(run(a, 0).empty());  // unchanged: nothing to do
  change();
  EXPECT_EQ(saves(run(a, 5)), 0u);  // noticed at 5
  EXPECT_EQ(saves(run(a, 64)), 0u);
  EXPECT_EQ(saves(run(a, 65)), 1u);
  EXPECT_EQ(contents(file_of()), "L|w dxf AC1032");
  EXPECT_EQ(saves(run(a, 500)), 0u);  // not again until it changes
  // The lock holds the process id and nothing else.
  EXPECT_EQ(contents((fs::path(folder) / "4821-18c9.lock").string()), std::to_string(::getpid()));
}

TEST_F(AutosaveTest, NothingIsWrittenWhenOffOrWithoutAFolder) {
  s.new_drawing(false);
  change();
  {
    Autosaver a(kTag);
    EXPECT_TRUE(a.plan(s, 0, folder, 1000).empty());
    EXPECT_TRUE(a.plan(s, 1, "  ", 2000).empty());
  }
  Autosaver a(kTag);
  set_savetime(0);
  EXPECT_FALSE(a.tick(s).has_value());
  set_savetime(1);
  set_savefilepath("");
  EXPECT_FALSE(fs::exists(folder));
  const auto delay = a.tick(s);  // the change is pending, so the delay still shows
  ASSERT_TRUE(delay.has_value());
  EXPECT_LE(*delay, 60000ms);
}

TEST_F(AutosaveTest, AChangeMadeInPlaceIsWrittenAgain) {
  Autosaver a(kTag);
  s.new_drawing(false);
  change();
  (void)run(a, 0);
  ASSERT_EQ(saves(run(a, 60)), 1u);
  // Nothing else holds the drawing now, so this edit writes it in place:
  // the same shared handle, different contents.
  const doc::Drawing* before = doc().drawing.get();
  change();
  ASSERT_EQ(doc().drawing.get(), before);
  EXPECT_EQ(saves(run(a, 61)), 0u);
  EXPECT_EQ(saves(run(a, 121)), 1u);
  EXPECT_EQ(contents(file_of()), "LL|w dxf AC1032");
}

TEST_F(AutosaveTest, AFailedWriteIsRetriedAndKeepsThePreviousFile) {
  Autosaver a(kTag);
  s.new_drawing(false);
  change();
  (void)run(a, 0);
  ASSERT_EQ(saves(run(a, 60)), 1u);
  test::OpsScope scope(&test::FaultyOps::table);
  test::FaultyOps::fail_step = static_cast<int>(WriteStep::Write);
  test::FaultyOps::fail_errno = ENOSPC;
  change();
  (void)run(a, 61);
  EXPECT_EQ(a.take_failure(), std::nullopt);
  ASSERT_EQ(saves(run(a, 121)), 1u);
  EXPECT_EQ(contents(file_of()), "L|w dxf AC1032");  // the disk was full: the old autosave stands
  // Told once, naming the file, however often the retries fail after.
  const auto told = a.take_failure();
  ASSERT_TRUE(told.has_value());
  EXPECT_NE(told->find(file_of()), std::string::npos) << *told;
  EXPECT_NE(told->find(std::strerror(ENOSPC)), std::string::npos) << *told;
  EXPECT_EQ(a.take_failure(), std::nullopt);
  // Tried again after a pause, not at every tick: each try would fail the
  // same way, and an idle window would spin on them.
  EXPECT_EQ(saves(run(a, 121.5)), 0u);
  EXPECT_EQ(saves(run(a, 150)), 0u);
  EXPECT_EQ(saves(run(a, 181.5)), 1u);
  EXPECT_EQ(contents(file_of()), "L|w dxf AC1032");
  EXPECT_EQ(saves(run(a, 182)), 0u);
  EXPECT_EQ(a.take_failure(), std::nullopt);
  test::FaultyOps::fail_step = 0;
  test::FaultyOps::fail_errno = 0;
  EXPECT_EQ(saves(run(a, 241)), 0u);
  EXPECT_EQ(saves(run(a, 242)), 1u);
  EXPECT_EQ(contents(file_of()), "LL|w dxf AC1032");
  EXPECT_EQ(saves(run(a, 243)), 0u);
  EXPECT_EQ(a.take_failure(), std::nullopt);
  // Once an autosave has succeeded, the next failure is told again.
  test::FaultyOps::fail_step = static_cast<int>(WriteStep::Write);
  test::FaultyOps::fail_errno = EIO;
  change();
  (void)run(a, 244);
  ASSERT_EQ(saves(run(a, 304)), 1u);
  test::FaultyOps::fail_step = 0;
  test::FaultyOps::fail_errno = 0;
  const auto again = a.take_failure();
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(again->find(std::strerror(EIO)), std::string::npos) << *again;
}

std::atomic<int> g_lock_seen{-1};
std::expected<void, std::string> check_lock(native::Stage stage, const fs::path& path) {
  if (stage == native::Stage::Serialised) {
    g_lock_seen = fs::exists(native::lock_path(path.parent_path(), kTag)) ? 1 : 0;
  }
  return {};
}

TEST_F(AutosaveTest, TheLockExistsBeforeTheFirstAutosave) {
  constexpr native::FileOps ops{test::FaultyOps::write, check_lock};
  test::OpsScope scope(&ops);
  Autosaver a(kTag);
  s.new_drawing(false);
  change();
  (void)run(a, 0);
  ASSERT_EQ(saves(run(a, 60)), 1u);
  EXPECT_EQ(g_lock_seen.load(), 1);
}

TEST_F(AutosaveTest, TheLockStaysFreshWhileTheProgramIdles) {
  Autosaver a(kTag, 20ms);
  s.new_drawing(false);
  change();
  (void)run(a, 0);
  ASSERT_EQ(saves(run(a, 60)), 1u);
  const fs::path lock = native::lock_path(folder, kTag);
  test::age(lock, 301);
  // No tick for a while: another run must still see this one as alive.
  std::this_thread::sleep_for(200ms);
  const auto age = native::lock_age(folder, kTag);
  ASSERT_TRUE(age.has_value());
  EXPECT_LT(*age, 10s);
  EXPECT_TRUE(native::recoverable(folder, "").empty());
}

TEST_F(AutosaveTest, SavedAndClosedDocumentsLoseTheirFiles) {
  Autosaver a(kTag);
  s.new_drawing(false);
  s.new_drawing(false);
  change(0);
  change(1);
  (void)run(a, 0);
  ASSERT_EQ(saves(run(a, 60)), 2u);
  EXPECT_NE(file_of(0), file_of(1));
  // Back at the saved state (an undo or a save): the file goes.
  doc(0).saved = doc(0).drawing;
  EXPECT_EQ(deletes(run(a, 61)), 1u);
  EXPECT_FALSE(fs::exists(file_of(0)));
  const std::string second = file_of(1);
  s.documents.erase(s.documents.begin() + 1);
  EXPECT_EQ(deletes(run(a, 62)), 1u);
  EXPECT_FALSE(fs::exists(second));
}

std::atomic<bool> g_hold{false};
std::atomic<bool> g_held{false};
std::expected<void, std::string> hold_after_write(native::Stage stage, const fs::path&) {
  if (stage != native::Stage::Written) return {};
  g_held = true;
  while (g_hold) std::this_thread::sleep_for(1ms);
  return {};
}

TEST_F(AutosaveTest, ClosingWhileAWriterRunsDeletesTheFileAfterwards) {
  constexpr native::FileOps ops{test::FaultyOps::write, hold_after_write};
  test::OpsScope scope(&ops);
  Autosaver a(kTag);
  s.new_drawing(false);
  change();
  (void)run(a, 0);
  g_hold = true;
  a.perform(a.plan(s, 1, folder, 60));
  while (!g_held) std::this_thread::sleep_for(1ms);
  const std::string path = file_of();
  s.documents.clear();
  EXPECT_TRUE(a.plan(s, 1, folder, 61).empty());  // the writer still runs
  EXPECT_TRUE(fs::exists(path));
  g_hold = false;
  a.wait_idle();
  std::vector<Job> jobs = a.plan(s, 1, folder, 62);
  ASSERT_EQ(deletes(jobs), 1u);
  a.perform(std::move(jobs));
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(AutosaveTest, ShutdownKeepsTheFilesOfUnsavedDrawings) {
  Autosaver a(kTag);
  s.new_drawing(false);
  s.new_drawing(false);
  change(0);
  change(1);
  (void)run(a, 0);
  ASSERT_EQ(saves(run(a, 60)), 2u);
  const std::string kept = file_of(0);
  const std::string gone = file_of(1);
  s.documents.erase(s.documents.begin() + 1);  // closed, not yet ticked
  a.shutdown(s);
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(native::lock_path(folder, kTag)));
  // The next run offers it at once.
  const auto list = native::recoverable(folder, "77-b");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, kept);
}

TEST_F(AutosaveTest, AnAdoptedFileTakesThisRunsName) {
  fs::create_directories(folder);
  const std::string old = (fs::path(folder) / "plan_99-dead_5.sv$").string();
  ASSERT_TRUE(write_file_atomic(old, "LLL|w dxf AC1032"));
  Autosaver a(kTag);
  s.new_drawing(false);
  change();
  a.adopt(s, doc().uid, old);
  EXPECT_FALSE(fs::exists(old));
  ASSERT_EQ(a.files().size(), 1u);
  EXPECT_EQ(a.files()[0], file_of());
  EXPECT_EQ(contents(file_of()), "LLL|w dxf AC1032");
  // This run is alive, so no other run offers (or deletes) the file.
  EXPECT_TRUE(native::recoverable(folder, "77-b").empty());
  // Not written again until it changes.
  EXPECT_EQ(saves(run(a, 1000)), 0u);
  change();
  (void)run(a, 1001);
  EXPECT_EQ(saves(run(a, 1061)), 1u);
  EXPECT_EQ(contents(file_of()), "LL|w dxf AC1032");
}

TEST_F(AutosaveTest, AdoptingForADocumentThatIsNotOpenKeepsTheFile) {
  fs::create_directories(folder);
  const std::string old = (fs::path(folder) / "plan_99-dead_5.sv$").string();
  ASSERT_TRUE(write_file_atomic(old, "L"));
  Autosaver a(kTag);
  a.adopt(s, 424242, old);
  (void)run(a, 10);
  EXPECT_TRUE(fs::exists(old));
  EXPECT_TRUE(a.files().empty());
}

TEST_F(AutosaveTest, TickReportsWhenTheNextDocumentIsDue) {
  Autosaver a(kTag);
  s.new_drawing(false);
  EXPECT_FALSE(a.tick(s).has_value());
  change();
  const auto delay = a.tick(s);
  ASSERT_TRUE(delay.has_value());
  EXPECT_GT(*delay, 59000ms);
  EXPECT_LE(*delay, 60000ms);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine::autosave
