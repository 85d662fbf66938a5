#include "base/parallel.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

namespace kavrel {

std::size_t usable_cpus(std::size_t cap) noexcept {
  std::size_t n = std::max(1u, std::thread::hardware_concurrency());
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) n = static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
#endif
  return std::clamp<std::size_t>(n, 1, std::max<std::size_t>(cap, 1));
}

}  // namespace kavrel
