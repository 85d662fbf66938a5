// The program's logger: the filter from KAVREL_LOG (default
// "warn,kavrel*=info"), one line per record echoed to standard error and
// appended to logs/kavrel.log in the settings directory, with two rotated
// copies, a per-run size limit and a bounded buffer for the lines logged
// before the file is open.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.hpp"

namespace kavrel::app::logging {

inline constexpr std::size_t kMaxPending = 512;
inline constexpr std::uint64_t kFileLimit = 16 * 1024 * 1024;
inline constexpr const char* kFilterVariable = "KAVREL_LOG";

// Where lines go once formatted; guarded by the logger's mutex.
struct Sink {
  std::vector<std::string> pending;
  std::uint64_t dropped = 0;
  std::uint64_t written = 0;
  std::uint64_t limit = kFileLimit;
  int fd = -1;  // the open log file, or -1
  bool stopped = false;

  // Writes the line, or the limit note that ends the file.
  void append(std::string_view line);
  void close_file() noexcept;
};

class AppLogger final : public Logger {
 public:
  // `echo_fd` receives every line (standard error; tests pass their own).
  explicit AppLogger(LogFilter filter, int echo_fd = 2, std::uint64_t limit = kFileLimit);
  ~AppLogger() override;
  AppLogger(const AppLogger&) = delete;
  AppLogger& operator=(const AppLogger&) = delete;

  bool enabled(LogLevel level, std::string_view target) const override;
  void log(const LogRecord& record) override;

  // Rotates kavrel.log to kavrel.1.log to kavrel.2.log in `dir` (created
  // private), opens a new kavrel.log and writes the buffered lines into it.
  // On failure switches to standard error only and answers "{dir}: {error}".
  [[nodiscard]] std::expected<std::filesystem::path, std::string> attach_dir(const std::filesystem::path& dir);
  // From now on lines go to standard error only.
  void stderr_only();

  const LogFilter& filter() const noexcept { return filter_; }

 private:
  const LogFilter filter_;
  const int echo_fd_;
  std::mutex mutex_;
  Sink sink_;
};

// The filter text from the environment, or the default.
LogFilter filter_from_env();

// Creates the process logger once and registers it with the facade. Null when
// the facade already had a logger.
AppLogger* install();

// Names the calling thread in log lines ("?" for unnamed threads; the main
// thread is "main").
void set_thread_name(std::string_view name);

// "2026-12-14T10:02:58.123Z WARN  [main] kavrel: text" plus a line break,
// for a time in milliseconds since the epoch (earlier times count as the epoch).
std::string format_line(std::int64_t unix_ms, LogLevel level, std::string_view thread, std::string_view target,
                        std::string_view message);

}  // namespace kavrel::app::logging
