// The warm converter: its process, the request line of a conversion and the
// frames its answer comes back in.
#include "dwg/warm.hpp"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/log.hpp"

namespace kavrel::dwg {

namespace {

constexpr std::string_view kWarmLog = "kavrel::dwg";
// What is kept of the server's own standard error, for the log.
constexpr std::size_t kServerErrBytes = 16 * 1024;
// A frame is a kind byte and a 32-bit length; the server sends at most 16 MiB
// in one.
constexpr std::size_t kFrameHead = 5;
constexpr std::uint32_t kMaxFrame = 16u << 20;
constexpr int kIdleNice = 19;

// When run_warm last took a conversion, in steady-clock ticks; 0 for never.
std::atomic<std::chrono::steady_clock::rep> last_used_ticks{0};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

class WarmServer {
 public:
  bool running() const { return pid_ > 0; }
  bool serves(const Converter& c) const {
    return argv_ == c.serve_argv && root_ == c.temp_root && memory_ == c.limits.memory_bytes;
  }
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_.load(); }

  bool start(const Converter& c, WarmPriority priority) {
    stop();
    std::filesystem::path base = c.temp_root;
    if (base.empty()) {
      const char* env = std::getenv("TMPDIR");
      base = env != nullptr && env[0] == '/' ? env : "/tmp";
    }
    std::string pattern = (base / "kavrel-dwg-warm-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      log_warn(kWarmLog, "no folder for the warm DWG converter: {}", std::strerror(errno));
      return false;
    }
    dir_ = pattern;
    const std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C", "HOME=" + dir_.string(),
                                          "TMPDIR=" + dir_.string()};
    auto spawned = spawn_grouped(c.serve_argv, env, dir_, c.limits.memory_bytes, /*with_input=*/true);
    if (!spawned) {
      log_warn(kWarmLog, "the warm DWG converter could not be started: {}", std::strerror(spawned.error()));
      remove_dir();
      return false;
    }
    pid_ = spawned->pid;
    // The whole group, the threads it has started already among it; those
    // it starts later take their starter's priority.
    niced_ = priority == WarmPriority::Idle && ::setpriority(PRIO_PGRP, static_cast<id_t>(spawned->pid), kIdleNice) == 0;
    in_ = spawned->in;
    out_ = spawned->out;
    err_ = spawned->err;
    argv_ = c.serve_argv;
    root_ = c.temp_root;
    memory_ = c.limits.memory_bytes;
    ready_ = false;
    buf_.clear();
    server_err_.clear();
    return true;
  }

  // Back to the program's own priority for a conversion the user waits
  // for. An unprivileged process may not raise a priority it lowered
  // (RLIMIT_NICE): false then, and the caller starts a converter afresh
  // rather than make the user wait on one at idle priority.
  bool raise() {
    if (!niced_ || pid_ <= 0) return true;
    niced_ = false;
    if (::setpriority(PRIO_PGRP, static_cast<id_t>(pid_.load()), 0) != 0) {
      log_debug(kWarmLog, "the warm DWG converter cannot leave idle priority: {}", std::strerror(errno));
      return false;
    }
    return true;
  }

  // Ends the whole group, however far it got, and forgets it.
  void stop() {
    if (pid_ > 0) kill_and_reap(pid_);
    pid_ = -1;
    niced_ = false;
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
    ready_ = false;
    buf_.clear();
    remove_dir();
  }

  // Sends one request line; false when the server is gone.
  bool send_line(const std::string& line) {
    std::string_view rest = line;
    while (!rest.empty()) {
      const ssize_t n = ::send(in_, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads frames until `done` says so, the deadline passes, `cancel` is
  // set, or the server ends. `take` gets each frame; it returns false to
  // stop reading at once.
  enum class Read : std::uint8_t { Done, TimedOut, Cancelled, Ended, Stopped };
  template <typename Take>
  Read read_frames(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* cancel, Take take) {
    std::string chunk(64 * 1024, '\0');
    for (;;) {
      // Whole frames first.
      while (buf_.size() >= kFrameHead) {
        std::uint32_t n = 0;
        for (int i = 4; i >= 1; --i) n = (n << 8) | static_cast<unsigned char>(buf_[static_cast<std::size_t>(i)]);
        if (n > kMaxFrame) return Read::Ended;  // not the server's framing
        if (buf_.size() < kFrameHead + n) break;
        const char kind = buf_[0];
        const std::string payload = buf_.substr(kFrameHead, n);
        buf_.erase(0, kFrameHead + n);
        if (kind == 'R') {
          ready_ = true;
          if (take('R', std::string_view())) continue;
          return Read::Done;
        }
        if (!take(kind, std::string_view(payload))) return kind == 'X' ? Read::Done : Read::Stopped;
      }
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return Read::Cancelled;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Read::TimedOut;
      int wait = static_cast<int>(std::min<long long>(left.count(), 1'000'000));
      if (cancel != nullptr) wait = std::min(wait, 50);
      pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      const int got = ::poll(p, err_ >= 0 ? 2 : 1, wait);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Read::Ended;
      if (err_ >= 0 && p[1].revents != 0) {
        const ssize_t n = ::read(err_, chunk.data(), chunk.size());
        if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN))) {
          close_fd(err_);
        } else if (n > 0 && server_err_.size() < kServerErrBytes) {
          server_err_.append(chunk.data(), std::min<std::size_t>(static_cast<std::size_t>(n), kServerErrBytes - server_err_.size()));
        }
      }
      if (p[0].revents != 0) {
        const ssize_t n = ::read(out_, chunk.data(), chunk.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Read::Ended;
        buf_.append(chunk.data(), static_cast<std::size_t>(n));
      }
    }
  }

  // The end of a server that stopped of itself: its wait status.
  std::optional<int> reap() {
    const std::optional<int> status = pid_ > 0 ? kill_and_reap(pid_) : std::nullopt;
    pid_ = -1;
    if (!server_err_.empty()) log_warn(kWarmLog, "the warm DWG converter ended: {}", server_err_.substr(0, 4096));
    stop();
    return status;
  }

 private:
  void remove_dir() {
    if (dir_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }

  std::atomic<pid_t> pid_{-1};
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::vector<std::string> argv_;
  std::filesystem::path root_;
  std::uint64_t memory_ = 0;
  std::filesystem::path dir_;
  bool ready_ = false;
  bool niced_ = false;
  std::string buf_;
  std::string server_err_;
};

std::mutex& server_mutex() {
  static std::mutex m;
  return m;
}

// Never destroyed: a conversion on another thread may still use it while
// the program exits. The server ends when the program does, as its input
// closes; the exit handler ends it at once and removes its folder.
WarmServer& server() {
  static WarmServer* s = new WarmServer;
  return *s;
}

void end_at_exit() {
  std::unique_lock lock(server_mutex(), std::try_to_lock);
  if (lock.owns_lock()) {
    server().stop();
  } else if (const pid_t pid = server().pid(); pid > 0) {
    ::kill(-pid, SIGKILL);
  }
}

// Starts the server of `c` when it is not the one running; the lock held.
// One already running keeps its priority.
bool ensure_started(const Converter& c, WarmPriority priority = WarmPriority::Normal) {
  WarmServer& s = server();
  if (s.running() && s.serves(c)) return true;
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(end_at_exit); });
  return s.start(c, priority);
}

bool usable(const Converter& c) {
  if (c.serve_argv.empty() || ::access(c.serve_argv.front().c_str(), X_OK) != 0) return false;
  return c.present();
}

}  // namespace

void warm_up(const Converter& converter, WarmPriority priority) {
  if (!usable(converter)) return;
  std::unique_lock lock(server_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return;  // a conversion holds it: it is warm already
  if (ensure_started(converter, priority) && priority == WarmPriority::Normal && !server().raise()) {
    (void)server().start(converter, WarmPriority::Normal);
  }
}

bool wait_warm(const Converter& converter, std::chrono::milliseconds timeout) {
  if (!usable(converter)) return false;
  const std::lock_guard lock(server_mutex());
  if (!ensure_started(converter)) return false;
  WarmServer& s = server();
  if (s.ready()) return true;
  const auto r = s.read_frames(std::chrono::steady_clock::now() + timeout, nullptr,
                               [](char kind, std::string_view) { return kind != 'R'; });
  if (r == WarmServer::Read::Ended) s.reap();
  return s.ready();
}

std::optional<std::expected<ChildOutcome, int>> run_warm(const Converter& converter,
                                                         const std::filesystem::path& input,
                                                         const std::filesystem::path& header,
                                                         const std::filesystem::path& records, CappedWriter& out,
                                                         const std::atomic<bool>* cancel) {
  if (!usable(converter)) return std::nullopt;
  std::unique_lock lock(server_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  WarmServer& s = server();
  std::string line = "{\"input\":";
  append_json_string(line, input.string());
  line += ",\"header\":";
  append_json_string(line, header.string());
  line += ",\"records\":";
  append_json_string(line, records.string());
  line += "}\n";
  last_used_ticks.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  // A server that went away since the last conversion is started afresh.
  if (!ensure_started(converter)) return std::nullopt;
  if (!s.raise() && !s.start(converter, WarmPriority::Normal)) return std::nullopt;
  if (!s.send_line(line)) {
    s.reap();
    if (!ensure_started(converter) || !s.send_line(line)) {
      s.stop();
      return std::nullopt;
    }
  }
  const ChildLimits& limits = converter.limits;
  ChildOutcome outcome;
  bool capped = false;
  const auto take = [&](char kind, std::string_view payload) {
    switch (kind) {
      case 'O':
        if (!out.take(payload)) {
          capped = true;
          return false;
        }
        return true;
      case 'E':
        if (outcome.stderr_text.size() < limits.stderr_bytes) {
          outcome.stderr_text.append(payload.substr(0, limits.stderr_bytes - outcome.stderr_text.size()));
        }
        return true;
      case 'X': {
        std::uint32_t word = 0;
        for (std::size_t i = std::min<std::size_t>(payload.size(), 4); i-- > 0;) {
          word = (word << 8) | static_cast<unsigned char>(payload[i]);
        }
        outcome.end = ChildOutcome::End::Exited;
        outcome.status = static_cast<int>(word);
        return false;
      }
      default:
        return true;
    }
  };
  const auto r = s.read_frames(std::chrono::steady_clock::now() + limits.timeout, cancel, take);
  switch (r) {
    case WarmServer::Read::Done:
      return outcome;
    case WarmServer::Read::Stopped:
      // Only a tripped output cap stops the reading early.
      outcome.end = capped ? ChildOutcome::End::OutputCapped : ChildOutcome::End::Signalled;
      break;
    case WarmServer::Read::TimedOut:
      outcome.end = ChildOutcome::End::TimedOut;
      break;
    case WarmServer::Read::Cancelled:
      outcome.end = ChildOutcome::End::Cancelled;
      break;
    case WarmServer::Read::Ended: {
      // The server itself ended mid-conversion: as a cold converter that
      // ended so.
      const std::optional<int> status = s.reap();
      if (!status) return std::unexpected(ECHILD);
      if (WIFSIGNALED(*status)) {
        outcome.end = ChildOutcome::End::Signalled;
        outcome.status = WTERMSIG(*status);
      } else {
        outcome.end = ChildOutcome::End::Exited;
        outcome.status = WEXITSTATUS(*status) == 0 ? 1 : WEXITSTATUS(*status);
      }
      return outcome;
    }
  }
  // Whatever it was doing ends with its group, and nothing of it is left;
  // the next open starts a new one.
  s.stop();
  return outcome;
}

void stop_warm() {
  const std::lock_guard lock(server_mutex());
  server().stop();
}

bool release_warm() {
  std::unique_lock lock(server_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return false;
  server().stop();
  return true;
}

std::optional<std::chrono::steady_clock::time_point> warm_last_used() {
  const auto ticks = last_used_ticks.load(std::memory_order_relaxed);
  if (ticks == 0) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
}

// [SECTION] The plan

WarmPlan::Act WarmPlan::frame(Clock::time_point now, bool busy) {
  if (busy) {
    quiet_since_.reset();
  } else if (!quiet_since_) {
    quiet_since_ = now;
  }
  if (!warm_ && !idle_done_ && quiet_since_ && now - *quiet_since_ >= kQuiet) {
    idle_done_ = true;
    warm_ = true;
    last_use_ = now;
    return Act::Start;
  }
  if (warm_ && !busy && now - last_use_ >= kRelease) {
    warm_ = false;
    return Act::Release;
  }
  return Act::None;
}

WarmPlan::Act WarmPlan::dialog(Clock::time_point now) {
  idle_done_ = true;
  last_use_ = std::max(last_use_, now);
  if (warm_) return Act::None;
  warm_ = true;
  return Act::Start;
}

void WarmPlan::used(Clock::time_point at) {
  // A conversion from before the last release (or already told) is no news.
  if (at <= last_use_) return;
  idle_done_ = true;
  warm_ = true;
  last_use_ = at;
}

std::optional<WarmPlan::Clock::duration> WarmPlan::due_in(Clock::time_point now) const {
  const auto left = [now](Clock::time_point at) { return std::max(at - now, Clock::duration::zero()); };
  if (warm_) return left(last_use_ + kRelease);
  if (!idle_done_ && quiet_since_) return left(*quiet_since_ + kQuiet);
  return std::nullopt;
}

}  // namespace kavrel::dwg
