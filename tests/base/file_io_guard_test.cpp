// A save keeps what guards the file it replaces: its access list and other
// extended attributes; it refuses a link another user planted in a shared
// folder; any path the system allows can be saved; a kill while a
// hard-linked file is written in place never loses the complete drawing;
// its refusals say what is wrong.
#include "base/file_io.hpp"
#include "support/file_bytes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

// A uid that no account on a test machine uses.
constexpr uid_t kOtherUser = 54321;

class FileGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kavrel-fileguard-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  static std::string slurp(const fs::path& p) { return kavrel::test::file_bytes(p); }

  fs::path dir_;
};

std::string attribute(const fs::path& p, const char* name) {
  char value[256];
  const ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(n));
}

// An access list in the kernel's form: a version word, then (tag, perm, id).
std::string access_list(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  std::string out;
  const auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  const auto put16 = [&](std::uint32_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  put32(2);
  for (const auto& [tag, perm, id] : entries) {
    put16(tag);
    put16(perm);
    put32(id);
  }
  return out;
}

// A 0600 file that one other user may read and write by its access list,
// which also denies the owning group, keeps that list and its attribute
// through a save: the other user keeps access, the group gains none.
TEST_F(FileGuard, ASaveKeepsTheAccessListAndAttributes) {
  const fs::path target = put(dir_ / "plan.dxf", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
  const std::string acl = access_list({{0x01, 6, kUndefined},
                                       {0x02, 6, kOtherUser},
                                       {0x04, 0, kUndefined},
                                       {0x10, 6, kUndefined},
                                       {0x20, 0, kUndefined}});
  if (::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "the test folder's file system takes no access lists: " << std::strerror(errno);
  }
  if (::setxattr(target.c_str(), "user.kavrel-test", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "the test folder's file system takes no user attributes: " << std::strerror(errno);
  }
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  for (int round = 0; round < 2; ++round) {
    auto saved = write_file_noting(target, std::span<const std::uint8_t>(
                                               reinterpret_cast<const std::uint8_t*>("new"), 3));
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_TRUE(saved->empty()) << saved->front();
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(attribute(target, "system.posix_acl_access"), acl);
    EXPECT_EQ(attribute(target, "user.kavrel-test"), "kept");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  }
}

// Where the list cannot be copied, the save still replaces the file, says
// so, and the group gets what the list gave it, never the list's mask.
TEST_F(FileGuard, AnAccessListThatCannotBeKeptNeverWidensTheGroup) {
  const fs::path target = put(dir_ / "plan.dxf", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
  const std::string acl = access_list({{0x01, 6, kUndefined},
                                       {0x02, 6, kOtherUser},
                                       {0x04, 4, kUndefined},
                                       {0x10, 6, kUndefined},
                                       {0x20, 0, kUndefined}});
  if (::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "the test folder's file system takes no access lists: " << std::strerror(errno);
  }
  const auto previous = set_write_fault_for_tests({WriteStep::Attributes, ENOTSUP});
  auto saved = write_file_noting(target, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("new"), 3));
  set_write_fault_for_tests(previous);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, std::vector<std::string>{"cannot keep the access list of " + target.string() + ": " +
                                             std::strerror(ENOTSUP)});
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(attribute(target, "system.posix_acl_access"), "<none>");
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0640u) << "the group reads, as its entry said; the mask's rw- is not its own";
}

// A link in a sticky folder anyone may write is followed only when we or
// the folder's owner own it, as the kernel's rule for such folders says;
// elsewhere a link is followed whoever owns it.
TEST_F(FileGuard, ALinkPlantedByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  const fs::path ours = put(dir_ / "ours.dxf", "ours");
  const struct {
    const char* name;
    mode_t folder_mode;
    uid_t folder_owner, link_owner;
    bool refused;
  } cases[] = {
      {"another user's link in a shared folder", 01777, 0, kOtherUser, true},
      {"our link in a shared folder", 01777, 0, 0, false},
      {"the folder owner's link", 01777, kOtherUser, kOtherUser, false},
      {"another user's link in a folder that is not sticky", 0777, 0, kOtherUser, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path shared = dir_ / ("shared" + std::to_string(n++));
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, 0), 0);
    const fs::path link = shared / "plan.dxf";
    ASSERT_EQ(::symlink(ours.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, 0), 0);
    put(ours, "ours");
    const auto got = write_file_atomic(link, std::string_view("theirs"));
    if (c.refused) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), "cannot write " + link.string() + ": the link belongs to another user");
      EXPECT_EQ(slurp(ours), "ours");
      EXPECT_FALSE(check_write_target(link).has_value());
    } else {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(slurp(ours), "theirs");
      EXPECT_TRUE(fs::is_symlink(link));
    }
  }
}

// The longest paths the system makes can be saved (the temporary's longer
// name is reached from the opened folder), new and over an existing file.
TEST_F(FileGuard, APathOfNearlyTheSystemsLimitSaves) {
  for (const std::size_t length : {std::size_t{4090}, std::size_t{4095}}) {
    SCOPED_TRACE(length);
    fs::path folder = dir_ / std::to_string(length);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    while (folder.native().size() + 1 + 200 + 1 + 40 < length) {
      folder /= std::string(200, 'd');
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
    }
    const std::size_t name = length - folder.native().size() - 1;
    ASSERT_LE(name, 255u);
    const fs::path target = folder / (std::string(name - 4, 'n') + ".dxf");
    ASSERT_EQ(target.native().size(), length);
    for (const std::string_view text : {std::string_view("first"), std::string_view("second")}) {
      const auto got = write_file_atomic(target, text);
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(slurp(target), text);
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1u);
  }
}

// The refusals say what stands in the way.
TEST_F(FileGuard, RefusalsSayWhatIsWrong) {
  const fs::path target = put(dir_ / "t.dxf", "old");
  ASSERT_EQ(::mkdir(temporary_path(target).c_str(), 0700), 0);
  const auto got = write_file_atomic(target, std::string_view("new"));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "cannot write " + target.string() + ": a folder is in the way of its temporary file " +
                             temporary_path(target).string());
  EXPECT_EQ(slurp(target), "old");
  EXPECT_TRUE(fs::is_directory(temporary_path(target)));

  // Another user's file that others may not write is a permission problem;
  // a file nobody may write is read-only.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  const fs::path theirs = put(dir_ / "theirs.dxf", "x"), locked = put(dir_ / "locked.dxf", "x");
  ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    std::string said;
    if (::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0) {
      for (const fs::path& p : {theirs, locked}) {
        const auto checked = check_write_target(p);
        said += (checked ? std::string("ok") : checked.error()) + "\n";
      }
    }
    (void)!::write(fds[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(said, "cannot write " + theirs.string() + ": Permission denied\ncannot write " + locked.string() +
                      ": the file is read-only\n");
}

// A file with two names is written in place. Killed at any point of a large
// save, both names hold the whole old or the whole new contents, or else
// the whole new contents wait in the temporary beside them.
TEST_F(FileGuard, AKillDuringAnInPlaceSaveNeverLosesTheNewContents) {
  const std::size_t size = std::size_t{48} << 20;
  std::string old_text(size, 'o'), new_text(size, 'n');
  for (std::size_t i = 0; i < size; i += 4096) new_text[i] = static_cast<char>('A' + (i / 4096) % 26);
  const fs::path a = dir_ / "a.dxf", b = dir_ / "b.dxf";
  int damaged = 0;
  for (const int delay_ms : {0, 5, 15, 30, 60, 120, 250}) {
    SCOPED_TRACE(delay_ms);
    fs::remove(a);
    fs::remove(b);
    fs::remove(temporary_path(a));
    put(a, old_text);
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)write_file_atomic(a, std::string_view(new_text));
      for (;;) ::pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string got_a = slurp(a), got_b = slurp(b);
    EXPECT_EQ(got_a, got_b) << "two names of one file";
    if (got_a == old_text || got_a == new_text) continue;
    ++damaged;
    ASSERT_TRUE(fs::exists(temporary_path(a))) << "a damaged file and no complete copy";
    EXPECT_EQ(slurp(temporary_path(a)), new_text) << "the copy kept is not the whole new contents";
  }
  // The test's timing, not its verdict: how often a kill fell into the copy.
  RecordProperty("damaged", damaged);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
