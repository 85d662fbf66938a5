// Work of one reading run done in several runs at once: the processors at
// hand, and running numbered parts on threads with the first failure passed
// on to the caller once all have ended.
#pragma once

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace kavrel::io::dxf_read {

// The processors this process may run on (at least 1).
std::size_t usable_cpus() noexcept;

// Calls `part(k)` for each k below `parts`, part 0 on the calling thread and
// the others on threads of their own (or here, when no thread is to be had);
// returns when all have ended, rethrowing the first part's failure.
template <class Part>
void run_parts(std::size_t parts, Part&& part) {
  if (parts <= 1) {
    if (parts == 1) part(std::size_t{0});
    return;
  }
  std::vector<std::exception_ptr> failed(parts);
  const auto guarded = [&](std::size_t k) {
    try {
      part(k);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  try {
    workers.reserve(parts - 1);
    for (std::size_t k = 1; k < parts; ++k) workers.emplace_back(guarded, k);
  } catch (...) {
    // No thread to spare: the parts without one run here below.
  }
  guarded(0);
  for (std::size_t k = workers.size() + 1; k < parts; ++k) guarded(k);
  for (std::thread& t : workers) t.join();
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace kavrel::io::dxf_read
