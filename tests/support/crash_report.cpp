// Names the test a crash ends. CTest runs each test executable whole, with
// GoogleTest's brief output (only failures are printed), so without this a
// fault or an abort would end the run without a word on which test was
// running. Linked into every test executable beside its tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[std::size(kSignals)];
char g_line[512];
std::size_t g_length = 0;  // 0 between tests

void on_signal(int signal, siginfo_t* info, void*) {
  if (g_length > 0) (void)!::write(STDERR_FILENO, g_line, g_length);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] == signal) ::sigaction(signal, &g_previous[i], nullptr);
  }
  // A fault happens again on return and meets the previous handler (the
  // sanitizers' report, or the default end); a signal that was sent (an
  // abort) is sent again.
  if (info->si_code <= 0) ::raise(signal);
}

class CrashReport : public ::testing::EmptyTestEventListener {
  // At the start of the run rather than at load: the sanitizers install
  // their handlers first, and ours hands on to them.
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    struct sigaction action {};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &g_previous[i]);
  }
  void OnTestStart(const ::testing::TestInfo& test) override {
    const int n = std::snprintf(g_line, sizeof g_line, "[  CRASHED ] %s.%s\n", test.test_suite_name(), test.name());
    g_length = n > 0 ? std::min(static_cast<std::size_t>(n), sizeof g_line - 1) : 0;
  }
  void OnTestEnd(const ::testing::TestInfo&) override { g_length = 0; }
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  }
};

// Before main: GoogleTest's main starts the run.
const bool g_registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CrashReport);
  return true;
}();

}  // namespace
