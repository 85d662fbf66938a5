// QSAVE and SAVEAS keep what guards the file they replace and refuse, with
// true messages, what they must not write through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "file_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::FileSession;
using test::obj;

constexpr uid_t kOtherUser = 54321;

class SaveGuard : public ::testing::Test, public FileSession {
 protected:
  SaveGuard() { use_fake_hooks(); }
};

std::string attribute(const std::string& p, const char* name) {
  std::array<char, 256> value{};
  const ssize_t n = ::getxattr(p.c_str(), name, value.data(), value.size());
  return n < 0 ? std::string("<none>") : std::string(value.data(), static_cast<std::size_t>(n));
}

TEST_F(SaveGuard, QuickSaveKeepsTheAccessList) {
  const std::string p = path("plan.dxf");
  ASSERT_TRUE(call("new", obj({})));
  ASSERT_TRUE(call("saveas", obj({{"path", p}})));
  // Must come before the list is set: on a file with a mask entry, chmod rewrites the mask.
  ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
  // user::rw-, user:54321:rw-, group::---, mask::rw-, other::---
  std::string acl("\x02\0\0\0", 4);
  for (const auto& [tag, perm, id] : std::initializer_list<std::array<std::uint32_t, 3>>{
           {1, 6, 0xFFFFFFFF}, {2, 6, kOtherUser}, {4, 0, 0xFFFFFFFF}, {0x10, 6, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}}) {
    // Tag and permissions take two bytes each, low byte first, and the id four, so 54321 becomes
    // 31 D4 00 00.
    for (const std::uint32_t v : {tag, perm}) acl.append({static_cast<char>(v), static_cast<char>(v >> 8)});
    for (int i = 0; i < 4; ++i) acl.push_back(static_cast<char>(id >> (8 * i)));
  }
  if (::setxattr(p.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "the test folder's file system takes no access lists: " << std::strerror(errno);
  }
  add_lines(3);
  auto r = call("qsave", obj({}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(contents(p), "LLL|w dxf AC1032");
  EXPECT_EQ(attribute(p, "system.posix_acl_access"), acl);
}

TEST_F(SaveGuard, SaveAsRefusesALinkAnotherUserPlanted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  const std::string ours = path("ours.dxf"), shared = path("shared"), link = shared + "/plan.dxf";
  write(ours, "ours");
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::symlink(ours.c_str(), link.c_str()), 0);
  // lchown changes the link itself; chown would follow it and give away ours.dxf.
  ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_TRUE(call("new", obj({})));
  EXPECT_EQ(refusal("saveas", obj({{"path", link}})),
            "invalid parameters for `save`: " + link + ": the link belongs to another user");
  EXPECT_EQ(contents(ours), "ours");
}

// A path of nearly the system's limit saves, and saves again over itself.
TEST_F(SaveGuard, APathOfNearlyTheSystemsLimitSaves) {
  std::string folder = dir.string();
  // Stops with the folder at 3848 to 4048 bytes, which leaves a file name of 41 to 241 bytes,
  // within the usual limit of 255. A folder of 4000 gets 85 letters: 4000 + 1 + 85 + 4 = 4090.
  // Adding ".kavrel-tmp" to that whole path would make 4101, past Linux's 4096.
  while (folder.size() + 1 + 200 + 1 + 40 < 4090) {
    folder += "/" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
  }
  const std::string p = folder + "/" + std::string(4090 - folder.size() - 1 - 4, 'n') + ".dxf";
  ASSERT_EQ(p.size(), 4090u);
  ASSERT_TRUE(call("new", obj({})));
  auto r = call("saveas", obj({{"path", p}}));
  ASSERT_TRUE(r) << r.error().display();
  add_lines(2);
  r = call("qsave", obj({}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(contents(p), "LL|w dxf AC1032");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
