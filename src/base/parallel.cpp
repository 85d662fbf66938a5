#include "base/parallel.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

namespace kavrel {

std::size_t usable_cpus(std::size_t cap) noexcept {
  const std::size_t most = std::max<std::size_t>(cap, 1);
#if defined(__linux__)
  // The affinity is one system call; the processor count glibc gives
  // (hardware_concurrency) opens and reads a file in /sys on every call,
  // which cost readers that ask once per stretch a sixth of their time.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    return std::clamp<std::size_t>(static_cast<std::size_t>(CPU_COUNT(&set)), 1, most);
  }
#endif
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, most);
}

}  // namespace kavrel
