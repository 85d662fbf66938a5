// A run killed with SIGKILL in the middle of an autosave leaves a recovery
// list from which the drawing reopens with its last autosaved change.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "../../commands/file_support.hpp"
#include "autosave_support.hpp"
#include "commands/audit/audit.hpp"
#include "engine/autosave/autosaver.hpp"
#include "engine/autosave/names.hpp"
#include "engine/process_settings.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::autosave {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

int g_ready_fd = -1;
std::atomic<bool> g_stop_next{false};

// In the child: the write in progress when the parent kills it.
std::expected<void, std::string> stop_here(native::Stage stage, const fs::path&) {
  if (stage == native::Stage::Serialised && g_stop_next) {
    const char ready = 'k';
    (void)!::write(g_ready_fd, &ready, 1);
    for (;;) ::pause();
  }
  return {};
}

[[noreturn]] void child(const std::string& folder) {
  constexpr native::FileOps ops{test::FaultyOps::write, stop_here};
  (void)native::set_ops_for_tests(&ops);
  Session s;
  Autosaver a(make_session_tag());
  s.new_drawing(false);
  const auto add = [&](int n) {
    for (int i = 0; i < n; ++i) (void)s.add_entity(doc::Line{{0, 0, 0}, {1, static_cast<double>(i + 1), 0}});
  };
  add(3);
  a.perform(a.plan(s, 1, folder, 0));
  a.perform(a.plan(s, 1, folder, 60));
  a.wait_idle();
  add(2);  // five lines: the last change that reaches the disk
  a.perform(a.plan(s, 1, folder, 61));
  a.perform(a.plan(s, 1, folder, 121));
  a.wait_idle();
  add(4);
  g_stop_next = true;
  a.perform(a.plan(s, 1, folder, 122));
  a.perform(a.plan(s, 1, folder, 182));
  a.wait_idle();
  ::_exit(3);  // not reached: the parent kills this process first
}

TEST(AutosaveCrash, AKilledRunLeavesItsLastAutosaveForRecovery) {
  const test::PrefsScope prefs;
  const engine::test::FakeHooks hooks;
  test::Scratch scratch;
  const std::string folder = (scratch.dir / "as").string();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    g_ready_fd = fds[1];
    child(folder);
  }
  ::close(fds[1]);
  char ready = 0;
  ASSERT_EQ(::read(fds[0], &ready, 1), 1);
  ::close(fds[0]);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));

  set_savefilepath(folder);
  Session s;
  // The dead run's lock is fresh until it ages past the limit.
  auto listed = commands::audit::run_drawingrecovery(s, JsonValue(nullptr));
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->find("files")->if_array()->empty());
  const std::string tag = fmt::format("{}-", pid);
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".lock") test::age(e.path(), 301);
  }
  listed = commands::audit::run_drawingrecovery(s, JsonValue(nullptr));
  ASSERT_TRUE(listed.has_value());
  const JsonArray& files = *listed->find("files")->if_array();
  ASSERT_EQ(files.size(), 1u);
  const std::string path(*files[0].find("path")->as_string());
  EXPECT_TRUE(fs::path(path).filename().string().starts_with("Drawing1_" + tag)) << path;

  JsonObject open;
  open.set("action", JsonValue("open"));
  open.set("path", JsonValue(path));
  auto opened = commands::audit::run_drawingrecovery(s, JsonValue(std::move(open)));
  ASSERT_TRUE(opened.has_value()) << opened.error().display();
  ASSERT_EQ(s.documents.size(), 1u);
  const DocState& d = s.documents[0];
  EXPECT_EQ(d.drawing->model->size(), 5u);
  EXPECT_EQ(d.title, "Drawing1");
  EXPECT_FALSE(d.path.has_value());
  EXPECT_TRUE(d.modified());

  // This run takes the file over; it leaves the list of every other run.
  Autosaver a(make_session_tag());
  a.adopt(s, d.uid, path);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(native::recoverable(folder, "").empty());
  a.shutdown(s);  // still unsaved: kept for the next run
  EXPECT_EQ(native::recoverable(folder, "").size(), 1u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine::autosave
