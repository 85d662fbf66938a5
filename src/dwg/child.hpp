// Runs a converter as a child process the one safe way: an argument vector
// (no shell), its own process group, a private working folder, a memory limit,
// a wall-clock limit after which the whole group is killed, standard output
// read into a capped sink and standard error kept up to a cap.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "dwg/capped_writer.hpp"

namespace kavrel::dwg {

struct ChildLimits {
  std::chrono::milliseconds timeout{120'000};
  // The child's writable memory (RLIMIT_DATA). An address-space limit cannot
  // be used: the converter's WebAssembly engine reserves (without using)
  // several times the machine's memory of address space before it starts.
  std::uint64_t memory_bytes = 6ull << 30;
  std::size_t stderr_bytes = 64 * 1024;  // what is kept of standard error
};

struct ChildOutcome {
  enum class End : std::uint8_t {
    Exited,        // status is the exit code
    Signalled,     // status is the signal number
    TimedOut,      // killed at the time limit
    OutputCapped,  // killed when its output tripped the sink
    Cancelled,     // killed when the caller's cancel flag was set
  };
  End end = End::Exited;
  int status = 0;
  std::string stderr_text;  // at most ChildLimits::stderr_bytes
};

// A child started as run_child starts one: its process id (its own process
// group's too) and the read ends of its standard output and error; with
// `with_input`, the write end of its standard input, a socket, so that a
// write after the child has gone fails rather than signalling. The caller
// closes the descriptors and ends the child with kill_and_reap.
struct Spawned {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  int in = -1;
};
[[nodiscard]] std::expected<Spawned, int> spawn_grouped(std::span<const std::string> argv,
                                                        std::span<const std::string> env,
                                                        const std::filesystem::path& cwd, std::uint64_t memory_bytes,
                                                        bool with_input);

// Kills the whole group while its leader is still unreaped (so the group id
// cannot have been reused), then reaps the leader: its wait status, or none
// when it cannot be had (a process that ignores SIGCHLD has its children
// reaped for it).
std::optional<int> kill_and_reap(pid_t pid);

// Runs argv[0] (an absolute path, never looked up, never given to a shell)
// with argv and the environment `env` ("NAME=value" entries) in the folder
// `cwd`, standard input from /dev/null and standard output into `out`. When
// `out` trips, the child's group is killed; so it is within a tenth of a
// second of `cancel` (when given) becoming true. Fails when the child could
// not be started or its exit status could not be collected, with that errno.
[[nodiscard]] std::expected<ChildOutcome, int> run_child(std::span<const std::string> argv,
                                                         std::span<const std::string> env,
                                                         const std::filesystem::path& cwd, CappedWriter& out,
                                                         const ChildLimits& limits,
                                                         const std::atomic<bool>* cancel = nullptr);

}  // namespace kavrel::dwg
