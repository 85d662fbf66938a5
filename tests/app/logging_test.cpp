// The program's logger: line format, the early buffer and its overflow note,
// rotation over three runs, the size limit and the standard-error echo.
#include "logging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kavrel::app::logging {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

// Reads the file byte for byte. A path that cannot be opened gives an empty string, just as an
// empty file does.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The line ends are dropped, and a final newline adds no empty element: "a\nb\n" gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The process id and the test name keep tests that run side by side out of each other's folder.
// The constructor clears leftovers but does not create the folder, so attach_dir has to make it.
// Declare it before the logger, so that the folder is removed after the logger is gone.
struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("kavrel-log-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

void info(AppLogger& logger, std::string_view target, std::string_view message) {
  logger.log({LogLevel::Info, target, message});
}

TEST(AppLogger, LineFormat) {
  // The last three digits of the time are the milliseconds, and the level is padded to five
  // characters. A message that already ends in a newline gets no second one, while a newline
  // inside it stays.
  EXPECT_EQ(format_line(1'700'000'000'123, LogLevel::Warn, "main", "kavrel", "hello\n"),
            "2023-11-14T22:13:20.123Z WARN  [main] kavrel: hello\n");
  EXPECT_EQ(format_line(5, LogLevel::Error, "?", "x", "two\nlines"), "1970-01-01T00:00:00.005Z ERROR [?] x: two\nlines\n");
  // A time before 1970, here by one day, is shown as the epoch itself.
  EXPECT_EQ(format_line(-86'400'000, LogLevel::Trace, "w", "t", ""), "1970-01-01T00:00:00.000Z TRACE [w] t: \n");
}

TEST(AppLogger, FilterDecidesBeforeAnythingIsWritten) {
  TempDir dir;
  // The kavrel rule also covers kavrel::ui but not kavrel_engine, so a plain shared prefix is not
  // enough. The bare word debug is the level for all other targets, which lets info through and
  // holds trace back.
  AppLogger logger(LogFilter::parse("kavrel=off,debug"), /*echo_fd=*/-1);
  ASSERT_TRUE(logger.attach_dir(dir.path).has_value());
  info(logger, "kavrel", "hidden");
  info(logger, "kavrel::ui", "hidden too");
  info(logger, "kavrel_engine", "shown");
  logger.log({LogLevel::Trace, "other", "above debug"});
  // The logger is still alive here, so a line must be readable in the file as soon as log has
  // returned.
  const auto lines = lines_of(slurp(dir.path / "kavrel.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" INFO  [main] kavrel_engine: shown")) << lines[0];
}

TEST(AppLogger, EarlyLinesAreKeptUpTo512ThenCounted) {
  TempDir dir;
  AppLogger logger(LogFilter::parse("info"), -1);
  // Nothing is attached yet, so these go to the buffer. It keeps the oldest: 0 to 511 stay and 512
  // to 599, 88 lines, are only counted.
  for (int i = 0; i < 600; ++i) info(logger, "kavrel", std::to_string(i));
  auto path = logger.attach_dir(dir.path / "logs");
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_EQ(*path, dir.path / "logs" / "kavrel.log");
  info(logger, "kavrel", "after");
  const auto lines = lines_of(slurp(*path));
  // 512 buffered lines, the note about the dropped ones, and the line logged after attaching.
  ASSERT_EQ(lines.size(), 514u);
  EXPECT_TRUE(lines[0].ends_with("kavrel: 0"));
  EXPECT_TRUE(lines[511].ends_with("kavrel: 511"));
  EXPECT_EQ(lines[512], "88 earlier log lines were dropped before the log file was opened");
  EXPECT_TRUE(lines[513].ends_with("kavrel: after"));
  // Private folder and file.
  EXPECT_EQ(fs::status(dir.path / "logs").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(*path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(AppLogger, ThreeRunsRotate) {
  TempDir dir;
  // Each pass is one run with its own logger. Attaching moves kavrel.log to kavrel.1.log and that
  // one to kavrel.2.log, so after three runs the oldest text has the highest number.
  for (const char* run : {"first", "second", "third"}) {
    AppLogger logger(LogFilter::parse("info"), -1);
    ASSERT_TRUE(logger.attach_dir(dir.path).has_value());
    info(logger, "kavrel", run);
  }
  EXPECT_TRUE(slurp(dir.path / "kavrel.2.log").ends_with("kavrel: first\n"));
  EXPECT_TRUE(slurp(dir.path / "kavrel.1.log").ends_with("kavrel: second\n"));
  EXPECT_TRUE(slurp(dir.path / "kavrel.log").ends_with("kavrel: third\n"));
}

TEST(AppLogger, LimitEndsTheFileWithANoteWhileTheEchoGoesOn) {
  TempDir dir;
  int fds[2];
  // The pipe takes the place of standard error, so the echo can be read back. Four short lines fit
  // in its buffer, and writing them needs no reader.
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  // Used only for its length. The timestamp has a fixed width, so a line formatted at time 0 is as
  // long as the ones logged below.
  const std::string one = format_line(0, LogLevel::Info, "main", "kavrel", "0123456789");
  {
    // Room for two lines and five bytes: the third line does not fit and the note takes its place.
    // The note is written although it goes past the limit itself.
    AppLogger logger(LogFilter::parse("info"), fds[1], /*limit=*/one.size() * 2 + 5);
    ASSERT_TRUE(logger.attach_dir(dir.path).has_value());
    for (int i = 0; i < 4; ++i) info(logger, "kavrel", "0123456789");
  }
  ::close(fds[1]);
  const auto lines = lines_of(slurp(dir.path / "kavrel.log"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "log file reached " + std::to_string(one.size() * 2 + 5) +
                          " bytes; later records go to standard error only");
  std::string echoed(4096, '\0');
  const ssize_t n = ::read(fds[0], echoed.data(), echoed.size());
  ::close(fds[0]);
  ASSERT_GT(n, 0);
  echoed.resize(static_cast<std::size_t>(n));
  // All four records reach the echo, including the two that the file no longer took.
  EXPECT_EQ(lines_of(echoed).size(), 4u);
}

TEST(AppLogger, FailuresFallBackToStandardErrorOnly) {
  TempDir dir;
  fs::create_directories(dir.path);
  // A regular file where a parent folder is needed makes creating the folder fail whatever the
  // user's rights are.
  std::ofstream(dir.path / "file") << "x";
  AppLogger logger(LogFilter::parse("info"), -1);
  info(logger, "kavrel", "early");
  auto r = logger.attach_dir(dir.path / "file" / "logs");
  ASSERT_FALSE(r.has_value());
  // The error starts with the folder that was asked for, not with the log file's name.
  EXPECT_TRUE(r.error().starts_with((dir.path / "file" / "logs").string() + ": ")) << r.error();
  // Stopped: a later attach finds no buffered lines.
  ASSERT_TRUE(logger.attach_dir(dir.path / "logs").has_value());
  EXPECT_EQ(slurp(dir.path / "logs" / "kavrel.log"), "");

  AppLogger other(LogFilter::parse("info"), -1);
  info(other, "kavrel", "dropped");
  // Choosing standard error only is not final: a later attach still succeeds, and records logged
  // after it reach the file.
  other.stderr_only();
  ASSERT_TRUE(other.attach_dir(dir.path / "logs2").has_value());
  info(other, "kavrel", "kept");
  EXPECT_TRUE(slurp(dir.path / "logs2" / "kavrel.log").ends_with("kavrel: kept\n"));
}

TEST(AppLogger, ThreadNames) {
  TempDir dir;
  AppLogger logger(LogFilter::parse("info"), -1);
  ASSERT_TRUE(logger.attach_dir(dir.path).has_value());
  // Each thread is joined before the next one starts, which fixes the order of the three lines.
  std::thread([&] { info(logger, "kavrel", "unnamed"); }).join();
  std::thread([&] {
    // At 21 characters this is longer than the 15 that Linux keeps for a thread's name, yet the
    // log must show it whole.
    set_thread_name("control-conn-12345678");
    info(logger, "kavrel", "named");
  }).join();
  info(logger, "kavrel", "main");
  const auto lines = lines_of(slurp(dir.path / "kavrel.log"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(" [?] kavrel: unnamed"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" [control-conn-12345678] kavrel: named"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" [main] kavrel: main"), std::string::npos) << lines[2];
}

TEST(AppLogger, FilterFromTheEnvironment) {
  ::unsetenv(kFilterVariable);
  EXPECT_EQ(filter_from_env(), LogFilter::parse("warn,kavrel*=info"));
  ::setenv(kFilterVariable, "  ", 1);
  // A value of blanks only counts as unset and gives the default filter.
  EXPECT_EQ(filter_from_env(), LogFilter::parse("warn,kavrel*=info"));
  ::setenv(kFilterVariable, "a*=info,ab*=trace", 1);
  const LogFilter f = filter_from_env();
  // Both patterns match abc, and the longer one, ab*, decides; ax matches a* alone.
  EXPECT_EQ(f.level_for("abc"), LogLevelFilter::Trace);
  EXPECT_EQ(f.level_for("ax"), LogLevelFilter::Info);
  ::unsetenv(kFilterVariable);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::app::logging
