// The logging facade's process-wide state, the default standard-error logger
// and the filter language.
#include "base/log.hpp"

#include "base/ascii.hpp"
#include "base/utf8.hpp"

#include <atomic>
#include <cstdio>

namespace kavrel {

namespace {

// Before the application installs its logger, warnings and errors still reach
// the user on standard error.
class StderrLogger final : public Logger {
 public:
  bool enabled(LogLevel level, std::string_view) const override {
    // The threshold is fixed, so raising the maximum level does not make this logger more
    // talkative: after set_max_log_level(Debug) an Info record passes the first check and is still
    // stopped here.
    return log_level_passes(level, LogLevelFilter::Warn);
  }
  void log(const LogRecord& record) override {
    std::string line;
    // The 10 covers the fixed parts at their longest: 5 for a name like "ERROR", 1 space, 2 for ":
    // " and 1 newline make 9, so the appends below need no reallocation.
    line.reserve(record.target.size() + record.message.size() + 10);
    line += log_level_name(record.level);
    line.push_back(' ');
    line += record.target;
    line += ": ";
    line += record.message;
    line.push_back('\n');
    // One write per line so lines from different threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

// Built on first use, so logging from another file's static initializer already finds a
// constructed logger.
StderrLogger& default_logger() noexcept {
  static StderrLogger logger;
  return logger;
}

// Not owned. Null stands for the default logger, which is never stored here by this file.
std::atomic<Logger*> g_logger{nullptr};
std::atomic<std::uint8_t> g_max_level{static_cast<std::uint8_t>(LogLevelFilter::Warn)};

}  // namespace

std::string_view log_level_name(LogLevel level) noexcept {
  switch (level) {
    case LogLevel::Error:
      return "ERROR";
    case LogLevel::Warn:
      return "WARN";
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Debug:
      return "DEBUG";
    case LogLevel::Trace:
      return "TRACE";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "?";
}

std::optional<LogLevelFilter> parse_log_level_filter(std::string_view name) noexcept {
  static constexpr std::pair<std::string_view, LogLevelFilter> kNames[] = {
      {"off", LogLevelFilter::Off},     {"error", LogLevelFilter::Error}, {"warn", LogLevelFilter::Warn},
      {"info", LogLevelFilter::Info},   {"debug", LogLevelFilter::Debug}, {"trace", LogLevelFilter::Trace},
  };
  for (const auto& [text, level] : kNames) {
    if (ascii_iequals(name, text)) return level;
  }
  return std::nullopt;
}

bool set_logger(Logger& logger) noexcept {
  Logger* expected = nullptr;
  // The swap succeeds only while the pointer is null. Its release half pairs with the acquire load
  // in current_logger(), so a thread that sees the pointer also sees the logger's finished
  // construction.
  return g_logger.compare_exchange_strong(expected, &logger, std::memory_order_acq_rel);
}

Logger& current_logger() noexcept {
  Logger* l = g_logger.load(std::memory_order_acquire);
  return l ? *l : default_logger();
}

Logger* exchange_logger_for_testing(Logger* logger) noexcept {
  return g_logger.exchange(logger, std::memory_order_acq_rel);
}

void set_max_log_level(LogLevelFilter level) noexcept {
  // Relaxed is enough because the level guards no other data; another thread may go on using the
  // old level for a moment.
  g_max_level.store(static_cast<std::uint8_t>(level), std::memory_order_relaxed);
}

LogLevelFilter max_log_level() noexcept {
  return static_cast<LogLevelFilter>(g_max_level.load(std::memory_order_relaxed));
}

bool log_enabled(LogLevel level, std::string_view target) noexcept {
  // The maximum caps whatever the logger would accept: at Warn, an Info record is dropped here
  // without the virtual call.
  if (!log_level_passes(level, max_log_level())) return false;
  return current_logger().enabled(level, target);
}

namespace detail {

// Does not check the level again; log_at() has already done so.
void log_formatted(LogLevel level, std::string_view target, fmt::string_view format, fmt::format_args args) noexcept {
  try {
    fmt::memory_buffer buf;
    fmt::vformat_to(std::back_inserter(buf), format, args);
    // The message points into buf, so it is valid only during this call; a logger that queues
    // records must copy the text.
    current_logger().log(LogRecord{level, target, std::string_view(buf.data(), buf.size())});
  } catch (...) {
    // Logging never throws into the caller: a failed format (or an
    // allocation failure) loses that one record.
  }
}

}  // namespace detail

// [SECTION] Filter

LogFilter LogFilter::parse(std::string_view text) {
  LogFilter filter;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = trim_white_space(text.substr(0, comma));
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      // The split is at the first '=', so "a=b=info" has the level text "b=info", which is
      // unknown, and the piece is dropped.
      if (eq != std::string_view::npos) {
        const std::string_view target = trim_white_space(piece.substr(0, eq));
        const auto level = parse_log_level_filter(trim_white_space(piece.substr(eq + 1)));
        if (!target.empty() && level) filter.directives.push_back(LogDirective{std::string(target), *level});
      } else if (const auto level = parse_log_level_filter(piece)) {
        filter.default_level = *level;
      } else {
        filter.directives.push_back(LogDirective{std::string(piece), LogLevelFilter::Trace});
      }
    }
    // Must come before the advance: npos + 1 wraps to 0, which would remove nothing and parse the
    // last piece forever.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return filter;
}

LogLevelFilter LogFilter::level_for(std::string_view target) const noexcept {
  const LogDirective* best = nullptr;
  for (const LogDirective& d : directives) {
    const std::string_view pattern = d.target;
    bool matches = false;
    if (!pattern.empty() && pattern.back() == '*') {
      // A lone "*" leaves an empty prefix and so matches every target.
      matches = target.starts_with(pattern.substr(0, pattern.size() - 1));
    } else {
      // Requiring "::" after the pattern keeps "kavrel::io" from matching "kavrel::iostream".
      matches = target == pattern ||
                (target.size() >= pattern.size() + 2 && target.starts_with(pattern) &&
                 target.substr(pattern.size(), 2) == "::");
    }
    // The length includes the '*', so for target "kavrel" the pattern "kavrel*" (7) beats "kavrel"
    // (6) in either order.
    if (matches && (!best || pattern.size() >= best->target.size())) best = &d;
  }
  return best ? best->level : default_level;
}

LogLevelFilter LogFilter::max_level() const noexcept {
  LogLevelFilter most = default_level;
  for (const LogDirective& d : directives) {
    // Overridden directives count too, making this an upper bound: "a=trace,a=warn" yields Trace
    // although level_for("a") is Warn.
    if (static_cast<std::uint8_t>(d.level) > static_cast<std::uint8_t>(most)) most = d.level;
  }
  return most;
}

}  // namespace kavrel
