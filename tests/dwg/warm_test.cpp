// The warm converter driven through a stand-in that speaks its frames: one
// server for many conversions, and a conversion that passes its time limit
// or output cap, or whose server dies, ends that server's whole group with
// the outcome a cold converter would have had, a fresh server taking the
// next one. The installed converter kept warm gives the text of a cold run.
#include "dwg/warm.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dwg/bridge.hpp"
#include "support/paths.hpp"
#include "support/file_bytes.hpp"

namespace kavrel::dwg {
namespace {
namespace KAVREL_UNITY_ID {

class DwgWarm : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("kavrel-dwg-warm-test-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "temp");
  }
  void TearDown() override {
    stop_warm();
    // The server's folder goes with it.
    EXPECT_TRUE(std::filesystem::is_empty(root_ / "temp"));
    std::filesystem::remove_all(root_);
  }
  Converter stand_in(const std::string& mode) const {
    const std::string script = std::string(KAVREL_TEST_DATA_DIR) + "/dwg/warm_stand_in.sh";
    Converter c;
    c.argv = {"/bin/false"};
    c.serve_argv = {"/bin/sh", script, mode, (root_ / "starts").string()};
    c.needs = {script};
    c.temp_root = root_ / "temp";
    c.limits.timeout = std::chrono::milliseconds(1500);
    return c;
  }
  // The process ids of the servers started so far.
  std::vector<pid_t> starts() const {
    std::vector<pid_t> out;
    std::ifstream f(root_ / "starts");
    for (long pid = 0; f >> pid;) out.push_back(static_cast<pid_t>(pid));
    return out;
  }
  std::optional<std::expected<ChildOutcome, int>> run(const Converter& c, CappedWriter& out) const {
    return run_warm(c, root_ / "in.dwg", root_ / "header.txt", root_ / "records.txt", out);
  }
  std::filesystem::path root_;
};

TEST_F(DwgWarm, OneServerConvertsOneDrawingAfterAnother) {
  const Converter c = stand_in("serve");
  ASSERT_TRUE(wait_warm(c, std::chrono::seconds(10)));
  for (int i = 0; i < 3; ++i) {
    CappedWriter out{.buf = {}, .limit = 1 << 20, .tripped = false, .bound = nullptr};
    auto r = run(c, out);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->end, ChildOutcome::End::Exited);
    EXPECT_EQ((*r)->status, 0);
    EXPECT_EQ((*r)->stderr_text, "ok\n");
    EXPECT_EQ(out.buf, "hello");
  }
  EXPECT_EQ(starts().size(), 1u);
  // The exit status and the error text come back as a cold converter's.
  CappedWriter out{.buf = {}, .limit = 1 << 20, .tripped = false, .bound = nullptr};
  auto r = run(stand_in("refuse"), out);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->status, 2);
  EXPECT_EQ((*r)->stderr_text, "the file is bad\n\n\n");
}

TEST_F(DwgWarm, AConversionOutOfBoundsEndsItsServerAndTheNextGetsAFreshOne) {
  const struct {
    const char* mode;
    ChildOutcome::End end;
    int status;
  } cases[] = {
      {"hang", ChildOutcome::End::TimedOut, 0},
      {"flood", ChildOutcome::End::OutputCapped, 0},
      {"die", ChildOutcome::End::Exited, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    std::filesystem::remove(root_ / "starts");
    const Converter c = stand_in(k.mode);
    ASSERT_TRUE(wait_warm(c, std::chrono::seconds(10)));
    CappedWriter out{.buf = {}, .limit = 100, .tripped = false, .bound = nullptr};
    const auto began = std::chrono::steady_clock::now();
    auto r = run(c, out);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->end, k.end);
    if (k.end == ChildOutcome::End::Exited) {
      EXPECT_EQ((*r)->status, k.status);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    const std::vector<pid_t> pids = starts();
    ASSERT_FALSE(pids.empty());
    // The server that took it is gone, with its group (whose other members
    // the system reaps a moment later).
    EXPECT_NE(::kill(pids.front(), 0), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::kill(-pids.front(), 0) == 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(::kill(-pids.front(), 0), 0);
    // Nothing of it is left; the next open starts a fresh one.
    EXPECT_TRUE(std::filesystem::is_empty(root_ / "temp"));
    ASSERT_TRUE(wait_warm(c, std::chrono::seconds(10)));
    EXPECT_EQ(starts().size(), 2u);
  }
}

TEST_F(DwgWarm, CancelEndsTheConversionAtOnce) {
  const Converter c = stand_in("hang");
  ASSERT_TRUE(wait_warm(c, std::chrono::seconds(10)));
  std::atomic<bool> cancel{true};
  CappedWriter out{.buf = {}, .limit = 100, .tripped = false, .bound = nullptr};
  auto r = run_warm(c, root_ / "in.dwg", root_ / "header.txt", root_ / "records.txt", out, &cancel);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->end, ChildOutcome::End::Cancelled);
}

// Warmed at idle, the server and every thread of it run at the lowest
// priority until the program asks for it at its own; released, it is gone.
TEST_F(DwgWarm, AnIdleWarmUpRunsAtTheLowestPriorityUntilAConversion) {
  const Converter c = stand_in("serve");
  warm_up(c, WarmPriority::Idle);
  ASSERT_TRUE(wait_warm(c, std::chrono::seconds(10)));
  const std::vector<pid_t> pids = starts();
  ASSERT_EQ(pids.size(), 1u);
  errno = 0;
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pids.front())), 19);
  // Asked again at the program's own priority: the same server raised, or,
  // where the system will not raise it (an unprivileged user), one started
  // afresh, so a conversion the user waits for never runs at idle priority.
  warm_up(c, WarmPriority::Normal);
  ASSERT_TRUE(wait_warm(c, std::chrono::seconds(10)));
  const std::vector<pid_t> now = starts();
  EXPECT_EQ(now.size(), ::geteuid() == 0 ? 1u : 2u);
  ASSERT_FALSE(now.empty());
  errno = 0;
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(now.back())), 0);
  CappedWriter out{.buf = {}, .limit = 1 << 20, .tripped = false, .bound = nullptr};
  const auto before = std::chrono::steady_clock::now();
  auto r = run(c, out);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(out.buf, "hello");
  ASSERT_TRUE(warm_last_used());
  EXPECT_GE(*warm_last_used(), before);
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(now.back())), 0);
  EXPECT_TRUE(release_warm());
  EXPECT_NE(::kill(now.back(), 0), 0);
  EXPECT_TRUE(std::filesystem::is_empty(root_ / "temp"));
}

// The plan on a clock of its own: what each step in time answers.
TEST(DwgWarmPlan, StartsAtIdleAfterTheFirstFramesAndEndsAfterAWhileWithoutADwg) {
  using namespace std::chrono_literals;
  using Act = WarmPlan::Act;
  const WarmPlan::Clock::time_point t0 = WarmPlan::Clock::time_point(1000s);
  enum class Ev { Frame, BusyFrame, Dialog, Used };
  struct Step {
    std::chrono::milliseconds at;
    Ev ev;
    Act expect;
  };
  const auto play = [&](const char* name, std::initializer_list<Step> steps) {
    SCOPED_TRACE(name);
    WarmPlan plan;
    for (const Step& s : steps) {
      SCOPED_TRACE(s.at.count());
      const auto now = t0 + s.at;
      Act got = Act::None;
      switch (s.ev) {
        case Ev::Frame: got = plan.frame(now, false); break;
        case Ev::BusyFrame: got = plan.frame(now, true); break;
        case Ev::Dialog: got = plan.dialog(now); break;
        case Ev::Used: plan.used(now); break;
      }
      EXPECT_EQ(got, s.expect);
    }
  };
  const auto q = std::chrono::duration_cast<std::chrono::milliseconds>(WarmPlan::kQuiet);
  const auto rel = std::chrono::duration_cast<std::chrono::milliseconds>(WarmPlan::kRelease);
  // Not at the first frames: only once nothing has been in hand for kQuiet.
  play("idle start", {{0ms, Ev::Frame, Act::None}, {q - 1ms, Ev::Frame, Act::None}, {q, Ev::Frame, Act::Start},
                      {q + 10ms, Ev::Frame, Act::None}});
  // A list building (the first frame's drawing) puts it off.
  play("busy first", {{0ms, Ev::BusyFrame, Act::None}, {q, Ev::BusyFrame, Act::None}, {q + 5ms, Ev::Frame, Act::None},
                      {2 * q, Ev::Frame, Act::None}, {2 * q + 5ms, Ev::Frame, Act::Start}});
  // Given back after kRelease without a DWG, and not started at idle again.
  play("release", {{0ms, Ev::Frame, Act::None}, {q, Ev::Frame, Act::Start}, {q + rel - 1ms, Ev::Frame, Act::None},
                   {q + rel, Ev::Frame, Act::Release}, {q + rel + q * 3, Ev::Frame, Act::None},
                   {q + 3 * rel, Ev::Frame, Act::None}});
  // A conversion keeps it: the time runs from the last one.
  play("used", {{0ms, Ev::Frame, Act::None}, {q, Ev::Frame, Act::Start}, {q + rel / 2, Ev::Used, Act::None},
                {q + rel, Ev::Frame, Act::None}, {q + rel / 2 + rel, Ev::Frame, Act::Release}});
  // Never released while busy.
  play("busy release", {{0ms, Ev::Frame, Act::None}, {q, Ev::Frame, Act::Start}, {q + rel, Ev::BusyFrame, Act::None},
                        {q + rel + 1ms, Ev::Frame, Act::Release}});
  // A file dialog starts it at once, before any quiet; a DWG open makes it
  // warm without the plan's start; after a release the dialog starts it
  // again.
  play("dialog", {{0ms, Ev::Dialog, Act::Start}, {1ms, Ev::Dialog, Act::None}, {q, Ev::Frame, Act::None},
                  {rel, Ev::Frame, Act::None}, {rel + 1ms, Ev::Frame, Act::Release}, {rel + 2ms, Ev::Dialog, Act::Start}});
  play("dwg open", {{0ms, Ev::BusyFrame, Act::None}, {1ms, Ev::Used, Act::None}, {q * 2, Ev::Frame, Act::None},
                    {rel + 1ms, Ev::Frame, Act::Release}, {rel + 2ms, Ev::Used, Act::None},
                    {rel + 1ms + rel, Ev::Frame, Act::None}, {rel + 2ms + rel, Ev::Frame, Act::Release}});
  // A conversion told again after the release is no news.
  play("stale use", {{0ms, Ev::Used, Act::None}, {rel, Ev::Frame, Act::Release}, {rel + 1ms, Ev::Used, Act::None},
                     {rel + 2ms, Ev::Frame, Act::None}});
}

TEST(DwgWarmPlan, AsksForTheFrameItsNextStepIsDueIn) {
  using namespace std::chrono_literals;
  const WarmPlan::Clock::time_point t0 = WarmPlan::Clock::time_point(1000s);
  WarmPlan plan;
  EXPECT_FALSE(plan.due_in(t0));
  (void)plan.frame(t0, true);
  EXPECT_FALSE(plan.due_in(t0));  // busy frames ask for their own
  (void)plan.frame(t0 + 1s, false);
  EXPECT_EQ(plan.due_in(t0 + 2s), WarmPlan::kQuiet - 1s);
  EXPECT_EQ(plan.frame(t0 + 1s + WarmPlan::kQuiet, false), WarmPlan::Act::Start);
  EXPECT_EQ(plan.due_in(t0 + 1s + WarmPlan::kQuiet), WarmPlan::kRelease);
  EXPECT_EQ(plan.frame(t0 + 1s + WarmPlan::kQuiet + WarmPlan::kRelease, false), WarmPlan::Act::Release);
  EXPECT_FALSE(plan.due_in(t0 + 1s + WarmPlan::kQuiet + WarmPlan::kRelease));
}

// Every fixture of the corpus gives the same text, the same record lines and
// the same notes kept warm as converted by a converter of its own.
TEST_F(DwgWarm, TheInstalledConverterKeptWarmGivesTheTextOfAColdRun) {
  Converter warm = Converter::installed();
  if (!warm.present()) GTEST_SKIP() << "the DWG converter is not installed (tools/setup installs it)";
  const char* env = std::getenv("KAVREL_CORPUS_DIR");
  const std::filesystem::path dir =
      env != nullptr && *env != '\0' ? std::filesystem::path(env) / "dwg"
                                     : std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dwg";
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".dwg") files.push_back(e.path());
  }
  if (files.empty()) GTEST_SKIP() << "no DWG corpus in " << dir;
  std::sort(files.begin(), files.end());
  warm.temp_root = root_ / "temp";
  Converter cold = warm;
  cold.serve_argv.clear();
  ASSERT_TRUE(wait_warm(warm, std::chrono::seconds(60)));
  {
    // The warm converter takes a conversion when none other holds it.
    std::filesystem::copy_file(files.front(), root_ / "in.dwg");
    CappedWriter out{.buf = {}, .limit = 1u << 30, .tripped = false, .bound = nullptr};
    auto r = run(warm, out);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->status, 0);
    EXPECT_FALSE(out.buf.empty());
  }
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::string bytes = kavrel::test::file_bytes(path);
    auto a = convert_dwg(bytes, 1u << 30, 1u << 30, warm);
    auto b = convert_dwg(bytes, 1u << 30, 1u << 30, cold);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->text == b->text);
    EXPECT_EQ(a->notes, b->notes);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dwg
