// Helper programs run for tests, with their result kept apart from whatever
// else they print.
#include "support/helper_program.hpp"
#include "support/file_bytes.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

extern char** environ;

namespace kavrel::test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) { return file_bytes(p); }

// A new path in the temporary folder, apart between processes and threads.
fs::path scratch(std::string_view what) {
  static std::atomic<unsigned> counter{0};
  return fs::temp_directory_path() / fmt::format("kavrel_helper_{}_{}_{}", ::getpid(), counter++, what);
}

// Runs argv with standard output and error into the two files.
int spawn(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
  if (argv.empty()) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Sends the script's print() to the result file named by the first
// argument; the script sees its own arguments from sys.argv[1] on.
constexpr std::string_view kPrelude =
    "import sys, builtins, functools\n"
    "_kavrel_result = open(sys.argv.pop(1), 'w', buffering=1)\n"
    "print = functools.partial(builtins.print, file=_kavrel_result)\n";

}  // namespace

ProgramRun run_program(const std::vector<std::string>& argv) {
  const fs::path out = scratch("out");
  const fs::path err = scratch("err");
  ProgramRun r;
  r.status = spawn(argv, out, err);
  r.result = slurp(out);
  r.output = slurp(err);
  std::error_code ec;
  fs::remove(out, ec);
  fs::remove(err, ec);
  return r;
}

ProgramRun run_python(std::string_view script, const std::vector<std::string>& args) {
  const fs::path result = scratch("result");
  std::vector<std::string> argv{"/usr/bin/python3", "-c", std::string(kPrelude) + std::string(script),
                                result.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramRun run = run_program(argv);
  // Standard output is the libraries' now: it joins standard error.
  run.output = run.result + run.output;
  run.result = slurp(result);
  std::error_code ec;
  fs::remove(result, ec);
  return run;
}

std::string python_result(std::string_view script, const std::vector<std::string>& args) {
  const ProgramRun run = run_python(script, args);
  return run.status == 0 ? run.result : run.result + describe(run);
}

std::string python_file_result(const fs::path& script, const std::vector<std::string>& args) {
  return python_result(slurp(script), args);
}

std::string describe(const ProgramRun& run) {
  return fmt::format("status {}\nresult:\n{}\nother output:\n{}", run.status, run.result, run.output);
}

bool have_python_module(std::string_view module) {
  return run_python(fmt::format("import {}\n", module)).status == 0;
}

}  // namespace kavrel::test
