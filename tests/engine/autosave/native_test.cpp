// The autosave folder's files: liveness by lock age, the recovery list,
// pruning stale locks, refusing to delete files that are not autosaves, and
// writes that leave the previous file intact when they fail.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cerrno>
#include <fstream>

#include <fcntl.h>

#include "autosave_support.hpp"
#include "engine/autosave/native.hpp"
#include "../../commands/file_support.hpp"

namespace kavrel::engine::autosave {
namespace {
namespace KAVREL_UNITY_ID {

using test::age;
using test::Scratch;
namespace fs = std::filesystem;

constexpr std::string_view kFile = "plan_10-a_1.sv$";
constexpr std::string_view kLock = "10-a.lock";

std::vector<std::string> listed_names(const Scratch& s, std::string_view own) {
  std::vector<std::string> out;
  for (const auto& r : native::recoverable(s.dir, own)) out.push_back(fs::path(r.path).filename().string());
  return out;
}

TEST(AutosaveNative, LockAgeDecidesWhatIsListed) {
  struct Case {
    const char* what;
    std::optional<long> lock_age;  // none: no lock file
    bool listed;
  };
  const Case cases[] = {
      {"fresh lock", 10, false},
      {"lock 299 s old", 299, false},
      {"stale lock", 301, true},
      {"no lock", std::nullopt, true},
      {"lock in the future", -3600, false},
  };
  for (const Case& c : cases) {
    Scratch s;
    s.put(kFile, "x");
    if (c.lock_age) {
      s.put(kLock, "10");
      age(s.dir / kLock, *c.lock_age);
    }
    EXPECT_EQ(listed_names(s, "").size(), c.listed ? 1u : 0u) << c.what;
    // The caller's own files are never listed, whatever their lock.
    EXPECT_TRUE(listed_names(s, "10-a").empty()) << c.what;
  }
}

TEST(AutosaveNative, ListsRegularFilesOldestFirst) {
  Scratch s;
  s.put("b_1-a_1.sv$", "bb");
  s.put("a_1-a_2.sv$", "a");
  s.put("c_1-a_3.sv$", "c");
  s.put("plan.dxf", "not listed");
  age(s.dir / "b_1-a_1.sv$", 100);
  age(s.dir / "a_1-a_2.sv$", 100);
  age(s.dir / "c_1-a_3.sv$", 200);
  fs::create_symlink(s.dir / "plan.dxf", s.dir / "link_1-a_4.sv$");
  const auto list = native::recoverable(s.dir, "");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(fs::path(list[0].path).filename(), "c_1-a_3.sv$");
  EXPECT_EQ(fs::path(list[1].path).filename(), "a_1-a_2.sv$");  // same time: path order
  EXPECT_EQ(fs::path(list[2].path).filename(), "b_1-a_1.sv$");
  EXPECT_EQ(list[2].drawing, "b");
  EXPECT_EQ(list[2].bytes, 2u);
  EXPECT_EQ(to_json(list[2].to_json()),
            fmt::format("{{\"path\":\"{}\",\"drawing\":\"b\",\"modified\":{},\"bytes\":2}}", list[2].path,
                        list[2].modified));
  EXPECT_TRUE(native::recoverable(s.dir / "missing", "").empty());
}

TEST(AutosaveNative, DiscardDeletesOnlyAutosaveFiles) {
  Scratch s;
  s.put("plan.dxf", "keep me");
  native::discard(s.path("plan.dxf"));
  EXPECT_TRUE(s.has("plan.dxf"));

  // A stale lock stays while its run has a file, and goes with the last one.
  s.put(kFile, "x");
  s.put(kLock, "10");
  age(s.dir / kLock, 400);
  native::prune_locks(s.dir);
  EXPECT_TRUE(s.has(kLock));
  native::discard(s.path(kFile));
  EXPECT_FALSE(s.has(kFile));
  EXPECT_FALSE(s.has(kLock));

  // A missing file is no error and still prunes.
  s.put("20-b.lock", "20");
  age(s.dir / "20-b.lock", 400);
  s.put("30-c.lock", "30");  // fresh: stays
  native::discard(s.path("gone_20-b_1.sv$"));
  EXPECT_FALSE(s.has("20-b.lock"));
  EXPECT_TRUE(s.has("30-c.lock"));
}

TEST(AutosaveNative, ScansAtMostTenThousandEntries) {
  Scratch s;
  for (int i = 0; i < 10050; ++i) {
    const std::string name = fmt::format("f{}_1-a_{}.sv$", i, i);
    const int fd = ::open((s.dir / name).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  EXPECT_EQ(native::recoverable(s.dir, "").size(), native::kMaxScan);
}

TEST(AutosaveNative, WritesPrivateFilesAndKeepsThePreviousOneOnFailure) {
  const engine::test::FakeHooks hooks;
  Scratch s;
  const fs::path folder = s.dir / "autosave";
  const std::string target = (folder / kFile).string();
  doc::Drawing d = doc::Drawing::new_imperial();
  (void)d.add(doc::Space::model(), {}, doc::Line{{0, 0, 0}, {1, 1, 0}});
  ASSERT_TRUE(native::write_file(d, target).has_value());
  EXPECT_EQ(test::mode_of(folder), 0700u);
  EXPECT_EQ(test::mode_of(target), 0600u);
  const std::string first = s.read("autosave/" + std::string(kFile));
  EXPECT_EQ(first, "L|w dxf AC1032");

  (void)d.add(doc::Space::model(), {}, doc::Line{{0, 0, 0}, {2, 1, 0}});
  test::OpsScope scope(&test::FaultyOps::table);
  for (const WriteStep step : {WriteStep::Open, WriteStep::Write, WriteStep::Sync, WriteStep::Close,
                               WriteStep::Rename}) {
    for (const int err : {ENOSPC, EIO, EROFS}) {
      test::FaultyOps::fail_step = static_cast<int>(step);
      test::FaultyOps::fail_errno = err;
      const auto r = native::write_file(d, target);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(s.read("autosave/" + std::string(kFile)), first);
      // No temporary file is left behind to be mistaken for anything.
      EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
  }
  test::FaultyOps::fail_step = 0;
  test::FaultyOps::fail_errno = 0;
  // What a killed writer left under the one temporary name ("{path}.tmp")
  // is replaced by the next write, not piled up beside it.
  { std::ofstream(target + ".tmp") << "half"; }
  ASSERT_TRUE(native::write_file(d, target).has_value());
  EXPECT_EQ(s.read("autosave/" + std::string(kFile)), "LL|w dxf AC1032");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  const std::string lock = native::lock_path(folder, "55-f").string();
  ASSERT_TRUE(native::write_lock(folder, "55-f").has_value());
  EXPECT_EQ(s.read("autosave/55-f.lock"), std::to_string(::getpid()));
  EXPECT_EQ(test::mode_of(lock), 0600u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine::autosave
