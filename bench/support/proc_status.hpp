// The process's own memory figures from /proc, for benchmarks that report
// resident and peak sizes beside their targets. Header only: a benchmark with
// its own main compiles alone.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavrel::bench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); 0 when unreadable.
inline long status_kb(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, field, n) == 0) kb = std::strtol(line + n, nullptr, 10);
  }
  std::fclose(f);
  return kb;
}

// Starts a new peak ("VmHWM:") at the present resident size.
inline void reset_peak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

}  // namespace kavrel::bench
