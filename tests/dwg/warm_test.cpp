// The warm converter driven through a stand-in that speaks its frames: one
// server for many conversions, and a conversion that passes its time limit
// or output cap, or whose server dies, ends that server's whole group with
// the outcome a cold converter would have had, a fresh server taking the
// next one. The installed converter kept warm gives the text of a cold run.
#include "dwg/warm.hpp"

#include <gtest/gtest.h>
#include <signal.h>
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
