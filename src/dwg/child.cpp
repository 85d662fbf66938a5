// The child-process runner of the DWG converter.
#include "dwg/child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace kavrel::dwg {

namespace {

// Closes the descriptors it holds, whatever way the run ends.
struct ChildFds {
  int fd[4] = {-1, -1, -1, -1};  // stdout read, stdout write, stderr read, stderr write
  ~ChildFds() {
    for (int& f : fd) close_one(f);
  }
  static void close_one(int& f) {
    if (f >= 0) ::close(f);
    f = -1;
  }
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  bool actions_ok = false;
  bool attr_ok = false;
  ~SpawnSetup() {
    if (actions_ok) posix_spawn_file_actions_destroy(&actions);
    if (attr_ok) posix_spawnattr_destroy(&attr);
  }
};

std::vector<char*> c_strings(std::span<const std::string> items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (const std::string& s : items) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::optional<int> kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

std::expected<Spawned, int> spawn_grouped(std::span<const std::string> argv, std::span<const std::string> env,
                                          const std::filesystem::path& cwd, std::uint64_t memory_bytes,
                                          bool with_input) {
  if (argv.empty()) return std::unexpected(ENOENT);
  ChildFds fds;
  if (::pipe2(&fds.fd[0], O_CLOEXEC) != 0) return std::unexpected(errno);
  if (::pipe2(&fds.fd[2], O_CLOEXEC) != 0) return std::unexpected(errno);
  int in[2] = {-1, -1};
  if (with_input && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return std::unexpected(errno);
  struct InFds {
    int* fd;
    ~InFds() {
      for (int i = 0; i < 2; ++i) ChildFds::close_one(fd[i]);
    }
  } in_guard{in};

  SpawnSetup s;
  if (posix_spawn_file_actions_init(&s.actions) != 0) return std::unexpected(ENOMEM);
  s.actions_ok = true;
  if (posix_spawnattr_init(&s.attr) != 0) return std::unexpected(ENOMEM);
  s.attr_ok = true;
  if (with_input) {
    posix_spawn_file_actions_adddup2(&s.actions, in[1], 0);
  } else {
    posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&s.actions, fds.fd[1], 1);
  posix_spawn_file_actions_adddup2(&s.actions, fds.fd[3], 2);
  posix_spawn_file_actions_addchdir_np(&s.actions, cwd.c_str());
  // Descriptors the program opened without close-on-exec (its files, its
  // sockets) must not reach the converter.
  posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
  // Its own process group, so a timeout kills whatever it started too; no
  // blocked signals and default dispositions for those a caller may ignore.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM}) sigaddset(&defaults, sig);
  posix_spawnattr_setpgroup(&s.attr, 0);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &defaults);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args = c_strings(argv);
  std::vector<char*> envp = c_strings(env);
  pid_t pid = -1;
  if (const int rc = ::posix_spawn(&pid, argv[0].c_str(), &s.actions, &s.attr, args.data(), envp.data()); rc != 0) {
    return std::unexpected(rc);
  }
  // The limit applies from here on; the converter has had no time to grow
  // in the moments since it started (posix_spawn returns once it has
  // executed the program).
  const rlimit mem{memory_bytes, memory_bytes};
  ::prlimit(pid, RLIMIT_DATA, &mem, nullptr);
  Spawned out;
  out.pid = pid;
  out.out = std::exchange(fds.fd[0], -1);
  out.err = std::exchange(fds.fd[2], -1);
  out.in = std::exchange(in[0], -1);
  return out;
}

std::expected<ChildOutcome, int> run_child(std::span<const std::string> argv, std::span<const std::string> env,
                                           const std::filesystem::path& cwd, CappedWriter& out,
                                           const ChildLimits& limits, const std::atomic<bool>* cancel) {
  auto spawned = spawn_grouped(argv, env, cwd, limits.memory_bytes, /*with_input=*/false);
  if (!spawned) return std::unexpected(spawned.error());
  const pid_t pid = spawned->pid;
  ChildFds fds;
  fds.fd[0] = spawned->out;
  fds.fd[2] = spawned->err;

  ChildOutcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
  const auto remaining_ms = [&deadline] {
    using std::chrono::duration_cast, std::chrono::milliseconds;
    const auto left = duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1'000'000));
  };
  const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
  // How long one wait may block: short enough to see a cancel at once.
  const auto slice_ms = [&](int wait) { return cancel != nullptr ? std::min(wait, 50) : wait; };
  std::string chunk(64 * 1024, '\0');
  while (fds.fd[0] >= 0 || fds.fd[2] >= 0) {
    pollfd p[2] = {{fds.fd[0], POLLIN, 0}, {fds.fd[2], POLLIN, 0}};
    if (cancelled()) {
      kill_and_reap(pid);
      outcome.end = ChildOutcome::End::Cancelled;
      return outcome;
    }
    const int wait = remaining_ms();
    if (wait == 0) {
      kill_and_reap(pid);
      outcome.end = ChildOutcome::End::TimedOut;
      return outcome;
    }
    const int n = ::poll(p, 2, slice_ms(wait));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || p[i].revents == 0) continue;
      const ssize_t got = ::read(p[i].fd, chunk.data(), chunk.size());
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        ChildFds::close_one(fds.fd[i * 2]);
        continue;
      }
      const std::string_view data(chunk.data(), static_cast<std::size_t>(got));
      if (i == 0) {
        if (!out.take(data)) {
          kill_and_reap(pid);
          outcome.end = ChildOutcome::End::OutputCapped;
          return outcome;
        }
      } else if (outcome.stderr_text.size() < limits.stderr_bytes) {
        // Past the cap standard error is still drained, so the child never
        // blocks on it, but nothing more is kept.
        outcome.stderr_text.append(data.substr(0, limits.stderr_bytes - outcome.stderr_text.size()));
      }
    }
  }
  // Both pipes closed: wait for the exit, still within the time limit.
  siginfo_t info{};
  for (;;) {
    info.si_pid = 0;
    const int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc == 0 && info.si_pid == pid) break;
    if (rc < 0 && errno != EINTR) break;
    if (cancelled()) {
      kill_and_reap(pid);
      outcome.end = ChildOutcome::End::Cancelled;
      return outcome;
    }
    if (remaining_ms() == 0) {
      kill_and_reap(pid);
      outcome.end = ChildOutcome::End::TimedOut;
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Whatever the converter left running in its group ends with it.
  const std::optional<int> reaped = kill_and_reap(pid);
  if (!reaped) return std::unexpected(ECHILD);
  const int status = *reaped;
  if (WIFSIGNALED(status)) {
    outcome.end = ChildOutcome::End::Signalled;
    outcome.status = WTERMSIG(status);
  } else {
    outcome.end = ChildOutcome::End::Exited;
    outcome.status = WEXITSTATUS(status);
  }
  return outcome;
}

}  // namespace kavrel::dwg
