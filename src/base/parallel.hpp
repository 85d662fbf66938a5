// Work cut into numbered parts and run on several threads at once: reading,
// tokenizing and decoding a large file, measuring a large space, building
// its display list and mesh.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace kavrel {

// The processors this process may run on (its affinity, so a process pinned
// to one core works on one thread), at least 1 and at most `cap`.
std::size_t usable_cpus(std::size_t cap = 8) noexcept;

// Calls part(k) once for every k below `parts`, on up to `threads` threads
// with the calling one among them (each takes the next part not yet taken;
// with no thread to be had the caller runs them all), and returns when all
// have ended, rethrowing the failure of the lowest-numbered part that failed.
template <class Part>
void run_parts(std::size_t parts, Part&& part, std::size_t threads) {
  if (parts == 0) return;
  threads = std::clamp<std::size_t>(threads, 1, parts);
  if (threads == 1) {
    for (std::size_t k = 0; k < parts; ++k) part(k);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> failed(parts);
  const auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < parts;) {
      try {
        part(k);
      } catch (...) {
        failed[k] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> workers;
  try {
    workers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
  } catch (const std::exception&) {
    // No thread to spare: the parts left are run here.
  }
  work();
  for (std::thread& t : workers) t.join();
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
}

// As above, on as many threads as there are parts.
template <class Part>
void run_parts(std::size_t parts, Part&& part) {
  run_parts(parts, part, parts);
}

}  // namespace kavrel
