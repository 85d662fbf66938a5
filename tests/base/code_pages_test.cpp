// The code mapped ahead at start-up: which loaded objects, that their bytes
// stay what they were, and that a kernel refusing the advice leaves the
// process as it was.
#include "base/code_pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

#if defined(__linux__)
#include <link.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#endif

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

TEST(CodePages, WhatStartUpMapsAheadOfEachLoadedObject) {
  struct Case {
    std::string_view path;
    CodeAhead ahead;
  };
  for (const Case c : {
           Case{"", CodeAhead::kMapped},
           Case{"/lib/x86_64-linux-gnu/libc.so.6", CodeAhead::kMapped},
           Case{"/lib/x86_64-linux-gnu/libgcc_s.so.1", CodeAhead::kMapped},
           Case{"/lib/x86_64-linux-gnu/libm.so.6", CodeAhead::kTouched},
           Case{"libstdc++.so.6", CodeAhead::kTouched},
           // Names that begin like those of the hot libraries.
           Case{"/usr/lib/x86_64-linux-gnu/libcairo.so.2", CodeAhead::kNone},
           Case{"/usr/lib/x86_64-linux-gnu/libmpg123.so.0", CodeAhead::kNone},
           Case{"/usr/lib/x86_64-linux-gnu/libc++.so.1", CodeAhead::kNone},
           // A folder named like one: only the file's own name counts.
           Case{"/opt/libm.so.6/libGLX_mesa.so.0", CodeAhead::kNone},
           Case{"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", CodeAhead::kNone},
       }) {
    EXPECT_EQ(code_ahead_of(c.path), c.ahead) << c.path;
  }
}

#if defined(__linux__) && defined(MADV_POPULATE_READ)

// The executable's read-only segments: their whole pages' size, and a sum
// over their bytes.
struct ReadOnly {
  std::size_t bytes = 0;
  std::uint64_t sum = 0;
};

// Every byte is read, red zones of the address sanitizer included.
__attribute__((no_sanitize("address"))) int add_executable(dl_phdr_info* info, std::size_t, void* data) {
  auto& ro = *static_cast<ReadOnly*>(data);
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& seg = info->dlpi_phdr[i];
    if (seg.p_type != PT_LOAD || (seg.p_flags & PF_W) != 0 || seg.p_filesz == 0) continue;
    const std::uintptr_t start = info->dlpi_addr + seg.p_vaddr;
    ro.bytes += ((start + seg.p_filesz + page - 1) & ~(page - 1)) - (start & ~(page - 1));
    const auto* p = reinterpret_cast<const unsigned char*>(start);
    for (std::size_t k = 0; k < seg.p_filesz; ++k) ro.sum = ro.sum * 31 + p[k];
  }
  return 1;
}

ReadOnly executable_read_only() {
  ReadOnly out;
  dl_iterate_phdr(add_executable, &out);
  return out;
}

TEST(CodePages, MappingAndTouchingLeaveTheCodeAsItWas) {
  const ReadOnly before = executable_read_only();
  ASSERT_GT(before.bytes, 0u);
  // The executable and at least the C library.
  EXPECT_GT(map_code_ahead(), before.bytes);
  EXPECT_EQ(touch_executable_code(), before.bytes);
  // Twice is as harmless as once.
  EXPECT_GT(map_code_ahead(), before.bytes);
  const ReadOnly after = executable_read_only();
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.sum, before.sum);
}

// In a child: a kernel that refuses the advice (as one before 5.14 does),
// then the mapping; exits 0 when nothing was counted as mapped and the
// process went on.
[[noreturn]] void map_where_the_advice_is_refused() {
  sock_filter refuse_madvise[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_madvise, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(refuse_madvise)), refuse_madvise};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) std::_Exit(2);
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) std::_Exit(3);
  const std::size_t mapped = map_code_ahead();
  const ReadOnly code = executable_read_only();
  std::_Exit(mapped == 0 && code.bytes > 0 ? 0 : 1);
}

TEST(CodePages, AKernelRefusingTheAdviceLeavesEveryPageToItsFirstCall) {
  EXPECT_EXIT(map_where_the_advice_is_refused(), ::testing::ExitedWithCode(0), "");
}

#endif

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
