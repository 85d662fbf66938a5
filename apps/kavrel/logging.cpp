// The program's logger and its log file.
#include "logging.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "startup.hpp"

namespace kavrel::app::logging {

namespace {

thread_local std::string t_thread_name;

std::string current_thread_name() {
  if (!t_thread_name.empty()) return t_thread_name;
  if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid()) return "main";
  return "?";
}

// Writes everything, retrying after interruptions; false on failure or when
// nothing could be written.
bool write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::int64_t now_unix_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string format_line(std::int64_t unix_ms, LogLevel level, std::string_view thread, std::string_view target,
                        std::string_view message) {
  if (unix_ms < 0) unix_ms = 0;
  const std::time_t secs = static_cast<std::time_t>(unix_ms / 1000);
  std::tm tm{};
  ::gmtime_r(&secs, &tm);
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {:<5} [{}] {}: {}\n", tm.tm_year + 1900,
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, unix_ms % 1000,
                     log_level_name(level), thread, target, message);
}

void Sink::append(std::string_view line) {
  if (stopped || fd < 0) return;
  std::string note;
  if (written + line.size() > limit) {
    stopped = true;
    note = fmt::format("log file reached {} bytes; later records go to standard error only\n", limit);
    line = note;
  } else {
    written += line.size();
  }
  if (!write_all(fd, line)) {
    close_file();
    stopped = true;
  }
}

void Sink::close_file() noexcept {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

AppLogger::AppLogger(LogFilter filter, int echo_fd, std::uint64_t limit)
    : filter_(std::move(filter)), echo_fd_(echo_fd) {
  sink_.limit = limit;
}

AppLogger::~AppLogger() { sink_.close_file(); }

bool AppLogger::enabled(LogLevel level, std::string_view target) const { return filter_.enabled(level, target); }

void AppLogger::log(const LogRecord& record) {
  if (!enabled(record.level, record.target)) return;
  const std::string line =
      format_line(now_unix_ms(), record.level, current_thread_name(), record.target, record.message);
  // The echo comes before the lock: a slow terminal never holds up the file.
  if (echo_fd_ >= 0) (void)write_all(echo_fd_, line);
  std::lock_guard lock(mutex_);
  if (sink_.fd >= 0) {
    sink_.append(line);
  } else if (!sink_.stopped) {
    if (sink_.pending.size() < kMaxPending) {
      sink_.pending.push_back(line);
    } else if (sink_.dropped != UINT64_MAX) {
      ++sink_.dropped;
    }
  }
}

std::expected<std::filesystem::path, std::string> AppLogger::attach_dir(const std::filesystem::path& dir) {
  auto fail = [&](const std::string& why) -> std::expected<std::filesystem::path, std::string> {
    stderr_only();
    return std::unexpected(fmt::format("{}: {}", dir.string(), why));
  };
  if (auto made = ensure_private_dir(dir); !made) return fail(made.error());
  const auto rotate = [&](const char* from, const char* to) -> std::optional<std::string> {
    if (::rename((dir / from).c_str(), (dir / to).c_str()) == 0 || errno == ENOENT) return std::nullopt;
    return std::string(std::strerror(errno));
  };
  if (auto err = rotate("kavrel.1.log", "kavrel.2.log")) return fail(*err);
  if (auto err = rotate("kavrel.log", "kavrel.1.log")) return fail(*err);
  const std::filesystem::path path = dir / "kavrel.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::strerror(errno));

  std::lock_guard lock(mutex_);
  sink_.close_file();
  sink_.fd = fd;
  sink_.stopped = false;
  for (const std::string& line : sink_.pending) sink_.append(line);
  sink_.pending.clear();
  if (sink_.dropped != 0) {
    sink_.append(fmt::format("{} earlier log lines were dropped before the log file was opened\n", sink_.dropped));
    sink_.dropped = 0;
  }
  return path;
}

void AppLogger::stderr_only() {
  std::lock_guard lock(mutex_);
  sink_.close_file();
  sink_.pending.clear();
  sink_.stopped = true;
}

LogFilter filter_from_env() {
  if (auto text = env(kFilterVariable); text && is_valid_utf8(*text) && !trim_white_space(*text).empty()) {
    return LogFilter::parse(*text);
  }
  return LogFilter::parse(kDefaultLogFilter);
}

AppLogger* install() {
  // Created once and never freed: threads may log until the very end.
  static AppLogger* const logger = new AppLogger(filter_from_env());
  if (!set_logger(*logger)) return nullptr;
  set_max_log_level(logger->filter().max_level());
  return logger;
}

void set_thread_name(std::string_view name) {
  t_thread_name = std::string(name);
  // The kernel keeps at most 15 bytes; the log line keeps the whole name.
  const std::string short_name(name.substr(0, 15));
  (void)::pthread_setname_np(::pthread_self(), short_name.c_str());
}

}  // namespace kavrel::app::logging
