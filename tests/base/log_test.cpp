// The logging facade: filter language and matching, lazy formatting, the
// process logger and its use from many threads.
#include "base/log.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

// Entries are trimmed, and level names are accepted in upper, lower or mixed case. Without a valid
// bare level the default stays Error, so an empty text still lets errors through.
TEST(LogFilter, Parse) {
  using F = LogLevelFilter;
  struct Case {
    const char* text;
    LogFilter want;
  } cases[] = {
      {"warn,kavrel*=info", {F::Warn, {{"kavrel*", F::Info}}}},
      {"", {F::Error, {}}},
      {" , ,", {F::Error, {}}},
      {"INFO", {F::Info, {}}},
      {"debug,warn", {F::Warn, {}}},  // the last bare level wins
      {" a::b = Trace , c=off", {F::Error, {{"a::b", F::Trace}, {"c", F::Off}}}},
      {"mymod", {F::Error, {{"mymod", F::Trace}}}},  // a bare target: everything
      {"=info,x=loud,y=", {F::Error, {}}},           // empty target or unknown level: skipped
      {"a=b=info", {F::Error, {}}},                  // level text "b=info" is not a level
  };
  for (const auto& c : cases) EXPECT_EQ(LogFilter::parse(c.text), c.want) << c.text;
}

TEST(LogFilter, Matching) {
  const LogFilter def = LogFilter::parse(kDefaultLogFilter);
  EXPECT_EQ(def.level_for("kavrel"), LogLevelFilter::Info);
  EXPECT_EQ(def.level_for("kavrel_ui"), LogLevelFilter::Info);  // star: plain prefix
  EXPECT_EQ(def.level_for("kavrel::geom"), LogLevelFilter::Info);
  EXPECT_EQ(def.level_for("wgpu"), LogLevelFilter::Warn);
  EXPECT_TRUE(def.enabled(LogLevel::Info, "kavrel::io"));
  EXPECT_FALSE(def.enabled(LogLevel::Debug, "kavrel::io"));
  EXPECT_FALSE(def.enabled(LogLevel::Info, "other"));
  EXPECT_EQ(def.max_level(), LogLevelFilter::Info);

  // For "kav::io" four directives match: kav, both kav::io and k*. Length decides first, so
  // k*=trace loses although it comes last and lets the most through; between the two equal targets
  // the later one, error, replaces off.
  const LogFilter f = LogFilter::parse("info,kav=debug,kav::io=off,kav::io=error,k*=trace");
  EXPECT_EQ(f.level_for("kav"), LogLevelFilter::Debug);
  EXPECT_EQ(f.level_for("kav::geom"), LogLevelFilter::Debug);
  EXPECT_EQ(f.level_for("kav::"), LogLevelFilter::Debug);
  EXPECT_EQ(f.level_for("kavx"), LogLevelFilter::Trace);          // not "kav::...": only the star matches
  EXPECT_EQ(f.level_for("kav::io"), LogLevelFilter::Error);      // longest, later of equals
  EXPECT_EQ(f.level_for("kav::io::x"), LogLevelFilter::Error);
  EXPECT_EQ(f.level_for("z"), LogLevelFilter::Info);
  // Trace comes from k* alone: the maximum counts a directive even where longer targets override
  // it.
  EXPECT_EQ(f.max_level(), LogLevelFilter::Trace);
  // Off passes nothing.
  EXPECT_FALSE(LogFilter::parse("off").enabled(LogLevel::Error, "a"));
}

// Keeps passed records as text lines for later comparison. The mutex guards lines_ only; filter_
// is not changed after construction, so enabled() reads it without locking.
class CaptureLogger final : public Logger {
 public:
  explicit CaptureLogger(LogFilter filter) : filter_(std::move(filter)) {}
  bool enabled(LogLevel level, std::string_view target) const override { return filter_.enabled(level, target); }
  void log(const LogRecord& r) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(log_level_name(r.level)) + " " + std::string(r.target) + ": " +
                     std::string(r.message));
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  LogFilter filter_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Installs a capturing logger for one test and restores the previous state.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = exchange_logger_for_testing(&capture_);
    previous_max_ = max_log_level();
    set_max_log_level(LogLevelFilter::Info);
  }
  // Runs before capture_ is destroyed with the fixture, so the process logger is not left pointing
  // at a dead object.
  void TearDown() override {
    exchange_logger_for_testing(previous_);
    set_max_log_level(previous_max_);
  }
  CaptureLogger capture_{LogFilter::parse("warn,kavrel*=info")};
  Logger* previous_ = nullptr;
  LogLevelFilter previous_max_ = LogLevelFilter::Warn;
};

// The counter is held by pointer, so copies of the argument count in the same place and a const
// formatter can still increment it.
struct Counted {
  int* formats;
};

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel

// A specialization of fmt's template cannot be declared inside kavrel, so the namespaces are
// closed here and reopened below. It must come before the first call that formats a Counted. The
// base class supplies parse().
template <>
struct fmt::formatter<kavrel::KAVREL_UNITY_ID::Counted> : fmt::formatter<std::string_view> {
  auto format(const kavrel::KAVREL_UNITY_ID::Counted& c, fmt::format_context& ctx) const {
    ++*c.formats;
    return fmt::formatter<std::string_view>::format("counted", ctx);
  }
};

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

// Only the first call reaches the formatter, hence a count of 1. The info record for "other" is
// within the maximum but stopped by the filter, where that target has only Warn.
TEST_F(LogTest, FormatsOnlyWhatPasses) {
  int formats = 0;
  log_warn("kavrel::geom", "{} and {}", 3, Counted{&formats});
  log_info("other", "{}", Counted{&formats});        // below the target's level
  log_debug("kavrel::geom", "{}", Counted{&formats});  // below the maximum level
  log_error("other", "plain");
  EXPECT_EQ(formats, 1);
  EXPECT_EQ(capture_.lines(), (std::vector<std::string>{"WARN kavrel::geom: 3 and counted", "ERROR other: plain"}));
}

// Unlike a function call, the macro leaves the argument expression itself unevaluated when the
// level is cut off. The text "n=1" also shows that a passing call evaluates it once.
TEST_F(LogTest, MacrosSkipArgumentsAboveMaximum) {
  int evaluated = 0;
  auto arg = [&] { return ++evaluated; };
  KLOG_DEBUG("kavrel", "{}", arg());
  EXPECT_EQ(evaluated, 0);
  KLOG_INFO("kavrel", "n={}", arg());
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(capture_.lines(), (std::vector<std::string>{"INFO kavrel: n=1"}));
}

// The braces in name must come out verbatim. Read as a format, the second pair would ask for
// padding to 99999999 characters.
TEST_F(LogTest, UserTextIsNeverAFormatString) {
  const std::string name = "layer {0} {:>99999999}";
  log_warn("kavrel::doc", "bad name {}", name);
  EXPECT_EQ(capture_.lines(), (std::vector<std::string>{"WARN kavrel::doc: bad name layer {0} {:>99999999}"}));
}

// 8 threads times 200 records give 1600 lines. Only the number is checked, since the order between
// threads is not fixed.
TEST_F(LogTest, ManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) log_info("kavrel::t", "{} {}", t, i);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(capture_.lines().size(), 1600u);
}

// Exchanging in nullptr empties the slot so that the first set_logger can succeed. Both loggers
// are locals, so the previous one must be put back before they go out of scope; EXPECT rather than
// ASSERT lets a failing test still get there.
TEST(Log, SetLoggerOnlyOnce) {
  CaptureLogger a{LogFilter{}};
  CaptureLogger b{LogFilter{}};
  Logger* before = exchange_logger_for_testing(nullptr);
  EXPECT_TRUE(set_logger(a));
  EXPECT_FALSE(set_logger(b));
  EXPECT_EQ(&current_logger(), &a);
  exchange_logger_for_testing(before);
}

// With no logger installed, current_logger() still returns a usable one, which writes warnings to
// stderr.
TEST(Log, DefaultLoggerPassesWarnings) {
  Logger* before = exchange_logger_for_testing(nullptr);
  EXPECT_TRUE(current_logger().enabled(LogLevel::Warn, "x"));
  EXPECT_FALSE(current_logger().enabled(LogLevel::Info, "kavrel"));
  testing::internal::CaptureStderr();
  log_warn("kavrel::io", "cannot open {}", "a.dxf");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARN kavrel::io: cannot open a.dxf\n");
  exchange_logger_for_testing(before);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
