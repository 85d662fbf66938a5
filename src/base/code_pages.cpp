// Mapping and touching the pages of the executable's and the hot libraries'
// code at start-up.
#include "base/code_pages.hpp"

#if defined(__linux__)
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdint>

namespace kavrel {

CodeAhead code_ahead_of(std::string_view path) noexcept {
  if (path.empty()) return CodeAhead::kMapped;
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const std::string_view lib : {"libm.so.", "libstdc++.so."}) {
    if (name.starts_with(lib)) return CodeAhead::kTouched;
  }
  for (const std::string_view lib : {"libc.so.", "libgcc_s.so."}) {
    if (name.starts_with(lib)) return CodeAhead::kMapped;
  }
  return CodeAhead::kNone;
}

#if defined(__linux__) && defined(MADV_POPULATE_READ)

namespace {

volatile unsigned char g_seen;

// Calls `visit(from, to)` with the whole pages of each read-only loaded
// segment of `info`. A writable one is left out: mapped ahead it would be
// copied page by page for this process, where most of it is never written.
template <class Visit>
void each_read_only_segment(const dl_phdr_info& info, Visit visit) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& seg = info.dlpi_phdr[i];
    if (seg.p_type != PT_LOAD || (seg.p_flags & PF_W) != 0 || seg.p_filesz == 0) continue;
    const std::uintptr_t start = info.dlpi_addr + seg.p_vaddr;
    visit(start & ~(page - 1), (start + seg.p_filesz + page - 1) & ~(page - 1), page);
  }
}

// Reads bytes of the read-only segments that no object owns (padding, the
// sanitizers' red zones around constants): the address sanitizer would take
// them for overflows.
__attribute__((no_sanitize("address"))) void touch(std::uintptr_t from, std::uintptr_t to,
                                                   std::uintptr_t page) noexcept {
  unsigned char seen = 0;
  for (std::uintptr_t at = from; at < to; at += page) seen ^= *reinterpret_cast<const volatile unsigned char*>(at);
  g_seen = seen;
}

std::string_view name_of(const dl_phdr_info& info) noexcept {
  return info.dlpi_name == nullptr ? std::string_view{} : std::string_view{info.dlpi_name};
}

int map_object(dl_phdr_info* info, std::size_t, void* data) {
  const CodeAhead ahead = code_ahead_of(name_of(*info));
  if (ahead == CodeAhead::kNone) return 0;
  auto& mapped = *static_cast<std::size_t*>(data);
  each_read_only_segment(*info, [&](std::uintptr_t from, std::uintptr_t to, std::uintptr_t page) {
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ) != 0) return;
    mapped += to - from;
    if (ahead == CodeAhead::kTouched) touch(from, to, page);
  });
  return 0;
}

// The executable's read-only segments, as whole pages.
struct Ranges {
  static constexpr int kMost = 8;
  std::array<std::uintptr_t, kMost> from{};
  std::array<std::uintptr_t, kMost> to{};
  int count = 0;
  std::uintptr_t page = 0;
};

int find_executable(dl_phdr_info* info, std::size_t, void* data) {
  // The executable comes first.
  if (!name_of(*info).empty()) return 1;
  auto& ranges = *static_cast<Ranges*>(data);
  each_read_only_segment(*info, [&](std::uintptr_t from, std::uintptr_t to, std::uintptr_t page) {
    if (ranges.count == Ranges::kMost) return;
    ranges.from[ranges.count] = from;
    ranges.to[ranges.count] = to;
    ++ranges.count;
    ranges.page = page;
  });
  return 1;
}

}  // namespace

std::size_t map_code_ahead() noexcept {
  std::size_t mapped = 0;
  dl_iterate_phdr(map_object, &mapped);
  return mapped;
}

std::size_t touch_executable_code() noexcept {
  // Touched after the walk over the loaded objects, which holds the dynamic
  // linker's lock: a library opened meanwhile, or an exception thrown (its
  // unwinding walks them too), would wait for every page.
  Ranges ranges;
  dl_iterate_phdr(find_executable, &ranges);
  std::size_t touched = 0;
  for (int i = 0; i < ranges.count; ++i) {
    touch(ranges.from[i], ranges.to[i], ranges.page);
    touched += ranges.to[i] - ranges.from[i];
  }
  return touched;
}

#else

std::size_t map_code_ahead() noexcept { return 0; }
std::size_t touch_executable_code() noexcept { return 0; }

#endif

}  // namespace kavrel
