// Test support for autosave: a private scratch folder, file ages, and a file
// operations table whose writes fail or stop where a test says.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "engine/autosave/native.hpp"
#include "engine/process_settings.hpp"

namespace kavrel::engine::autosave::test {

namespace fs = std::filesystem;

// The process-wide autosave preferences (folder, minutes), put back as they
// were when the object ends, so that a test's choice stays its own.
struct PrefsScope {
  std::string folder = savefilepath();
  std::uint32_t minutes = savetime();
  PrefsScope() = default;
  PrefsScope(const PrefsScope&) = delete;
  PrefsScope& operator=(const PrefsScope&) = delete;
  ~PrefsScope() {
    set_savefilepath(folder);
    set_savetime(minutes);
  }
};

struct Scratch {
  fs::path dir;
  Scratch() {
    dir = fs::temp_directory_path() / ("kavrel-autosave-test-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
  std::string path(std::string_view name) const { return (dir / name).string(); }
  void put(std::string_view name, std::string_view text) const {
    ASSERT_TRUE(write_file_atomic(dir / name, text));
  }
  std::string read(std::string_view name) const {
    auto t = read_text_file_limited(dir / name, 1 << 20);
    return t ? *t : std::string("<unreadable>");
  }
  bool has(std::string_view name) const { return fs::exists(fs::symlink_status(dir / name)); }
};

// Sets a file's modification time to `seconds` before (negative: after) now.
inline void age(const fs::path& path, long seconds) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

inline unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// A writer that fails with the given errno at the given step of the atomic
// writer (the real one otherwise) and counts its calls.
struct FaultyOps {
  static inline std::atomic<int> fail_errno{0};
  static inline std::atomic<int> fail_step{0};
  static inline std::atomic<int> writes{0};
  static std::expected<void, std::string> write(const fs::path& path, std::span<const std::uint8_t> bytes) {
    ++writes;
    const auto old = set_write_fault_for_tests(
        WriteFaultInjection{static_cast<WriteStep>(fail_step.load()), fail_errno.load()});
    auto r = native::real_ops().write(path, bytes);
    (void)set_write_fault_for_tests(old);
    return r;
  }
  static std::expected<void, std::string> pause(native::Stage, const fs::path&) { return {}; }
  static constexpr native::FileOps table{write, pause};
};

// Installs a table for one test.
struct OpsScope {
  const native::FileOps* old;
  explicit OpsScope(const native::FileOps* ops) : old(native::set_ops_for_tests(ops)) {}
  ~OpsScope() { (void)native::set_ops_for_tests(old); }
};

}  // namespace kavrel::engine::autosave::test
