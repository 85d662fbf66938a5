// Logging facade: levels, per-call targets ("kavrel::geom"), one process-wide
// logger that the application installs, and {fmt} formatting that costs
// nothing when the record is filtered out. Also the filter language
// ("warn,kavrel*=info") that loggers use to decide what passes.
//
//   log_warn("kavrel::io", "cannot read {}: {}", path, reason);   // arguments always evaluated
//   KLOG_DEBUG("kavrel::geom", "{} segments", count_segments());   // arguments skipped when filtered
//
// Format strings are checked at compile time, so text from drawings or users
// (names, paths) can only ever be an argument, never a format string.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// [SECTION] Levels

enum class LogLevel : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };
// A level threshold: Off passes nothing, Trace everything.
enum class LogLevelFilter : std::uint8_t { Off = 0, Error, Warn, Info, Debug, Trace };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view log_level_name(LogLevel level) noexcept;
// "off", "error", "warn", "info", "debug", "trace" in any letter case.
std::optional<LogLevelFilter> parse_log_level_filter(std::string_view name) noexcept;

constexpr bool log_level_passes(LogLevel level, LogLevelFilter filter) noexcept {
  return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

// [SECTION] Logger

struct LogRecord {
  LogLevel level;
  std::string_view target;
  std::string_view message;
};

// What the application installs. Both calls may come from any thread at once.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(LogLevel level, std::string_view target) const = 0;
  // Called only for records that passed enabled().
  virtual void log(const LogRecord& record) = 0;
  virtual void flush() {}
};

// Installs the process logger, which must live until the process ends. Only
// the first installation takes effect: false when a logger was already
// installed. Until then a default logger writes "LEVEL target: message" lines
// to standard error for warnings and errors.
bool set_logger(Logger& logger) noexcept;
// The installed logger, or the default one.
Logger& current_logger() noexcept;
// For tests: replaces the process logger (nullptr: back to the default) and
// returns the previous one, or nullptr when it was the default.
Logger* exchange_logger_for_testing(Logger* logger) noexcept;

// The cheap first check every call makes before asking the logger; the
// installer sets it to the most verbose level its filter can pass. Warn until set.
void set_max_log_level(LogLevelFilter level) noexcept;
LogLevelFilter max_log_level() noexcept;

// True when a record of this level and target would be logged.
bool log_enabled(LogLevel level, std::string_view target) noexcept;

namespace detail {
void log_formatted(LogLevel level, std::string_view target, fmt::string_view format, fmt::format_args args) noexcept;
}  // namespace detail

// [SECTION] Logging calls

template <class... Args>
void log_at(LogLevel level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) noexcept {
  if (!log_enabled(level, target)) return;
  detail::log_formatted(level, target, format, fmt::make_format_args(args...));
}

template <class... Args>
void log_error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) noexcept {
  log_at(LogLevel::Error, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void log_warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) noexcept {
  log_at(LogLevel::Warn, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void log_info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) noexcept {
  log_at(LogLevel::Info, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void log_debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) noexcept {
  log_at(LogLevel::Debug, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void log_trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) noexcept {
  log_at(LogLevel::Trace, target, format, std::forward<Args>(args)...);
}

// Like log_at, but the arguments are not even evaluated when the level is
// above the maximum level.
#define KLOG_AT(level, target, ...)                                                  \
  do {                                                                               \
    if (::kavrel::log_level_passes((level), ::kavrel::max_log_level())) {            \
      ::kavrel::log_at((level), (target), __VA_ARGS__);                              \
    }                                                                                \
  } while (false)
#define KLOG_ERROR(target, ...) KLOG_AT(::kavrel::LogLevel::Error, target, __VA_ARGS__)
#define KLOG_WARN(target, ...) KLOG_AT(::kavrel::LogLevel::Warn, target, __VA_ARGS__)
#define KLOG_INFO(target, ...) KLOG_AT(::kavrel::LogLevel::Info, target, __VA_ARGS__)
#define KLOG_DEBUG(target, ...) KLOG_AT(::kavrel::LogLevel::Debug, target, __VA_ARGS__)
#define KLOG_TRACE(target, ...) KLOG_AT(::kavrel::LogLevel::Trace, target, __VA_ARGS__)

// [SECTION] Filter

inline constexpr std::string_view kDefaultLogFilter = "warn,kavrel*=info";

struct LogDirective {
  std::string target;  // a target, or a prefix ending in '*'
  LogLevelFilter level;
  friend bool operator==(const LogDirective&, const LogDirective&) = default;
};

// A default level plus target directives, read from text such as
// "warn,kavrel*=info,kavrel::io=trace".
struct LogFilter {
  LogLevelFilter default_level = LogLevelFilter::Error;
  std::vector<LogDirective> directives;

  // Pieces separated by ',' (trimmed, empty ones skipped). "target=level"
  // adds a directive (skipped when the target is empty or the level unknown);
  // a bare level name sets the default level (the last one wins); any other
  // bare word is a directive for that target at trace.
  static LogFilter parse(std::string_view text);

  // The level of the matching directive with the longest pattern (the later
  // of equally long ones), else the default level. "abc*" matches targets
  // beginning "abc"; "abc" matches "abc" and "abc::..." only.
  LogLevelFilter level_for(std::string_view target) const noexcept;
  bool enabled(LogLevel level, std::string_view target) const noexcept {
    return log_level_passes(level, level_for(target));
  }
  // The most verbose level any target can get.
  LogLevelFilter max_level() const noexcept;

  friend bool operator==(const LogFilter&, const LogFilter&) = default;
};

}  // namespace kavrel
