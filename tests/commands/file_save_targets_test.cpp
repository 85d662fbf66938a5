// What a save does to the file it replaces, through the save commands: the
// target's permissions and owner stay, a read-only file, a folder or no name
// at all is refused before anything is written, a link is written through,
// every hard link sees the new drawing, and what a killed save left behind
// is replaced rather than piled up.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include "file_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;
using test::FileSession;
using test::obj;

class FileSaveTargets : public ::testing::Test, public FileSession {
 protected:
  FileSaveTargets() { use_fake_hooks(); }

  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }
  static struct stat lstat_of(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
  }
};

constexpr std::string_view kOld = "old drawing";
constexpr std::string_view kNew = "LL|w dxf AC1032";  // what the stand-in writer makes of two lines

// One target each: how it is made, where the save goes, and what must hold
// after it (the refusal's text after the command's prefix, or the check).
struct Target {
  const char* name;
  std::function<std::string(FileSaveTargets&)> make;  // the path to save to
  const char* refusal;                                // "" when the save must succeed
  std::function<void(FileSaveTargets&, const std::string&)> check;
  std::set<std::string> files;  // what the folder holds afterwards
};

std::string with_mode(FileSaveTargets& t, const char* name, mode_t mode) {
  const std::string p = t.path(name);
  FileSession::write(p, kOld);
  EXPECT_EQ(::chmod(p.c_str(), mode), 0);
  return p;
}

const std::string kLongName = std::string(251, 'n') + ".dxf";

TEST_F(FileSaveTargets, EachKindOfTarget) {
  const Target targets[] = {
      {"private file keeps 0600", [](auto& t) { return with_mode(t, "a.dxf", 0600); }, "",
       [](auto&, const std::string& p) { EXPECT_EQ(lstat_of(p).st_mode & 07777, 0600u); }, {"a.dxf"}},
      {"group-writable file keeps 0664", [](auto& t) { return with_mode(t, "a.dxf", 0664); }, "",
       [](auto&, const std::string& p) { EXPECT_EQ(lstat_of(p).st_mode & 07777, 0664u); }, {"a.dxf"}},
      {"read-only file is refused", [](auto& t) { return with_mode(t, "a.dxf", 0444); }, "{p}: the file is read-only",
       [](auto&, const std::string& p) { EXPECT_EQ(lstat_of(p).st_mode & 07777, 0444u); }, {"a.dxf"}},
      {"symbolic link is written through",
       [](auto& t) {
         FileSession::write(t.path("real.dxf"), kOld);
         EXPECT_EQ(::chmod(t.path("real.dxf").c_str(), 0640), 0);
         EXPECT_EQ(::symlink("real.dxf", t.path("link.dxf").c_str()), 0);
         return t.path("link.dxf");
       },
       "",
       [](auto& t, const std::string& p) {
         EXPECT_TRUE(S_ISLNK(lstat_of(p).st_mode));
         EXPECT_EQ(FileSession::contents(t.path("real.dxf")), kNew);
         EXPECT_EQ(lstat_of(t.path("real.dxf")).st_mode & 07777, 0640u);
       },
       {"link.dxf", "real.dxf"}},
      {"hard link: every name sees the new drawing",
       [](auto& t) {
         FileSession::write(t.path("a.dxf"), kOld);
         EXPECT_EQ(::link(t.path("a.dxf").c_str(), t.path("b.dxf").c_str()), 0);
         return t.path("a.dxf");
       },
       "",
       [](auto& t, const std::string& p) {
         EXPECT_EQ(FileSession::contents(t.path("b.dxf")), kNew);
         EXPECT_EQ(lstat_of(p).st_ino, lstat_of(t.path("b.dxf")).st_ino);
         EXPECT_EQ(lstat_of(p).st_nlink, 2u);
       },
       {"a.dxf", "b.dxf"}},
      {"name of 255 bytes", [](auto& t) { return with_mode(t, kLongName.c_str(), 0644); }, "", nullptr, {kLongName}},
      {"folder",
       [](auto& t) {
         fs::create_directory(t.dir / "sub");
         return t.path("sub");
       },
       "{p}: Is a directory", nullptr, {"sub"}},
      {"folder with a slash",
       [](auto& t) {
         fs::create_directory(t.dir / "sub");
         return t.path("sub") + "/";
       },
       "{p}: Is a directory", nullptr, {"sub"}},
      {"missing folder with a slash", [](auto& t) { return t.path("new") + "/"; }, "{p}: Is a directory", nullptr,
       {}},
  };
  for (const Target& c : targets) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(call("new", "{}"));
    add_lines(2);
    const std::string p = c.make(*this);
    const std::string real = fs::is_symlink(p) ? path("real.dxf") : p;
    const auto before = fs::exists(real) ? FileSession::contents(real) : std::string();
    auto r = call("saveas", obj({{"path", p}}));
    if (*c.refusal == '\0') {
      ASSERT_TRUE(r.has_value()) << r.error().display();
      EXPECT_EQ(FileSession::contents(p), kNew);
      EXPECT_FALSE(doc().modified());
    } else {
      ASSERT_FALSE(r.has_value());
      std::string want = c.refusal;
      want.replace(want.find("{p}"), 3, p);
      EXPECT_EQ(r.error().display(), "invalid parameters for `save`: " + want);
      if (fs::is_regular_file(real)) {
        EXPECT_EQ(FileSession::contents(real), before);
      }
      EXPECT_TRUE(doc().modified());
    }
    if (c.check) c.check(*this, p);
    EXPECT_EQ(names(), c.files);
    ASSERT_TRUE(call("close", obj({{"discard", true}})));
  }
  // No name at all is refused before anything else.
  ASSERT_TRUE(call("new", "{}"));
  EXPECT_EQ(refusal("saveas", obj({{"path", ""}})), "invalid parameters for `saveas`: no file name was given");
}

// Root passes every permission check: the refusal rests on the mode bits,
// and the file's owner and group are given back to the new file.
TEST_F(FileSaveTargets, OwnerAndGroupStayWhereTheProcessMaySetThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
  ASSERT_TRUE(call("new", "{}"));
  const std::string p = with_mode(*this, "theirs.dxf", 0640);
  ASSERT_EQ(::chown(p.c_str(), 4321, 4322), 0);
  ASSERT_TRUE(call("saveas", obj({{"path", p}})));
  const struct stat st = lstat_of(p);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No write bit for anyone: refused even though root could write it.
  ASSERT_EQ(::chmod(p.c_str(), 0440), 0);
  add_lines(1);
  EXPECT_EQ(refusal("qsave", obj({})), "invalid parameters for `save`: " + p + ": the file is read-only");
  EXPECT_TRUE(doc().modified());
}

// What a killed save left (its temporary, or anything planted at that
// name, a link included) is replaced: the folder ends with the target only,
// and what a planted link pointed to is untouched.
TEST_F(FileSaveTargets, LeftoversOfAKilledSaveAreReplaced) {
  ASSERT_TRUE(call("new", "{}"));
  add_lines(2);
  const std::string p = path("plan.dxf");
  FileSession::write(p, kOld);
  const std::string temp = temporary_path(p).string();
  EXPECT_EQ(temp, p + ".kavrel-tmp");
  FileSession::write(temp, "half a drawi");
  ASSERT_TRUE(call("saveas", obj({{"path", p}})));
  EXPECT_EQ(FileSession::contents(p), kNew);
  EXPECT_EQ(names(), (std::set<std::string>{"plan.dxf"}));

  FileSession::write(path("victim.txt"), "keep me");
  ASSERT_EQ(::symlink("victim.txt", temp.c_str()), 0);
  add_lines(1);
  ASSERT_TRUE(call("qsave", obj({})));
  EXPECT_EQ(FileSession::contents(path("victim.txt")), "keep me");
  EXPECT_EQ(FileSession::contents(p), "LLL|w dxf AC1032");
  EXPECT_EQ(names(), (std::set<std::string>{"plan.dxf", "victim.txt"}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
