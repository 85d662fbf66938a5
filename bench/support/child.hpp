// Runs the benchmark program again as a child process, for measurements that
// need a fresh process (memory an earlier benchmark freed would hide what is
// measured). Header only: a benchmark with its own main compiles alone.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kavrel::bench {

// Runs `argv` (argv[0] the program's path) with `extra_env` added to this
// process's environment and returns what it printed on its standard output;
// nothing when it could not be started or did not exit with status 0.
inline std::optional<std::string> run_capturing(std::vector<std::string> argv,
                                                const std::vector<std::string>& extra_env = {}) {
  if (argv.empty()) return std::nullopt;
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (spawned == 0) {
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// Runs /proc/self/exe with `flag`=1 added to the environment; as run_capturing.
inline std::optional<std::string> run_self_as_child(const char* flag) {
  return run_capturing({"/proc/self/exe"}, {std::string(flag) + "=1"});
}

}  // namespace kavrel::bench
