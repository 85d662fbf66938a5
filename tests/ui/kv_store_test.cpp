// The key-value storage file: round trip, private and atomic writes, and a
// damaged file left alone.
#include "ui/platform/kv_store.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("kavrel-kv-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(KeyValueStore, RoundTrip) {
  TempDir dir;
  const fs::path file = dir.path / "cfg" / "settings.json";
  KeyValueStore kv = KeyValueStore::open(file);
  EXPECT_EQ(kv.get("kavrel.prefs"), std::nullopt);
  ASSERT_TRUE(kv.flush());
  EXPECT_FALSE(fs::exists(file));  // nothing to write yet
  kv.set("kavrel.prefs", "{\"theme\":\"dark\"}\n\"quoted\"");
  kv.set("kavrel.autosave", "");
  ASSERT_TRUE(kv.flush());
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

  KeyValueStore again = KeyValueStore::open(file);
  EXPECT_EQ(again.get("kavrel.prefs"), "{\"theme\":\"dark\"}\n\"quoted\"");
  EXPECT_EQ(again.get("kavrel.autosave"), "");
}

// A damaged file is kept aside byte for byte, told by name, and the run's
// own settings are saved in its place; a file that cannot be read at all
// is not written over.
TEST(KeyValueStore, DamagedFileIsKeptAsideNotOverwritten) {
  TempDir dir;
  fs::create_directories(dir.path);
  const fs::path file = dir.path / "settings.json";
  const fs::path aside = dir.path / "settings.json.damaged";
  for (const std::string& text : {std::string("{\"a\": "), std::string("[1,2]"), std::string(2 << 20, ' ')}) {
    std::ofstream(file) << text;
    KeyValueStore kv = KeyValueStore::open(file);
    EXPECT_FALSE(kv.blocked());
    ASSERT_EQ(kv.problems().size(), 1u);
    EXPECT_NE(kv.problems()[0].find(file.string() + ": "), std::string::npos) << kv.problems()[0];
    EXPECT_NE(kv.problems()[0].find("kept as settings.json.damaged"), std::string::npos) << kv.problems()[0];
    EXPECT_EQ(slurp(aside), text);
    EXPECT_FALSE(fs::exists(file));
    kv.set("k", "v");
    ASSERT_TRUE(kv.flush());
    EXPECT_EQ(KeyValueStore::open(file).get("k"), "v");
    EXPECT_TRUE(KeyValueStore::open(file).problems().empty());
  }
  // A folder where the file should be: told, and left alone.
  fs::remove(file);
  fs::create_directory(file);
  KeyValueStore kv = KeyValueStore::open(file);
  EXPECT_TRUE(kv.blocked());
  ASSERT_EQ(kv.problems().size(), 1u);
  EXPECT_NE(kv.problems()[0].find("not a regular file"), std::string::npos) << kv.problems()[0];
  kv.set("k", "v");
  ASSERT_TRUE(kv.flush());
  EXPECT_TRUE(fs::is_directory(file));
}

// Damage that still leaves a file to read is told too: entries that are not
// text (dropped at the next save), a settings folder that is a file, one that
// cannot be written (told at the start, not only by a failing save).
TEST(KeyValueStore, DamageThatLeavesAFileIsTold) {
  TempDir dir;
  fs::create_directories(dir.path);
  const fs::path file = dir.path / "settings.json";
  std::ofstream(file) << R"({"kavrel.prefs": 5, "kavrel.profile": "{}", "kavrel.autosave": null})";
  KeyValueStore kv = KeyValueStore::open(file);
  ASSERT_EQ(kv.problems().size(), 1u);
  EXPECT_EQ(kv.problems()[0], "Settings: \"kavrel.autosave\", \"kavrel.prefs\" are not text and were left out; the "
                              "defaults apply. " + file.string());
  EXPECT_EQ(kv.get("kavrel.profile"), "{}");
  EXPECT_FALSE(kv.blocked());

  const fs::path not_a_folder = dir.path / "cfg";
  std::ofstream(not_a_folder) << "x";
  KeyValueStore under_file = KeyValueStore::open(not_a_folder / "settings.json");
  EXPECT_TRUE(under_file.blocked());
  ASSERT_EQ(under_file.problems().size(), 1u);
  EXPECT_EQ(under_file.problems()[0], "Settings are not saved this run: the settings folder " + not_a_folder.string() +
                                          " is not a folder.");

  // Write permission means nothing to root; a folder of this user's without
  // it shows the case everywhere else.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: every folder can be written";
  const fs::path locked = dir.path / "locked";
  fs::create_directory(locked);
  std::ofstream(locked / "settings.json") << R"({"k": "v"})";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  KeyValueStore read_only = KeyValueStore::open(locked / "settings.json");
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_TRUE(read_only.blocked());
  EXPECT_EQ(read_only.get("k"), "v");
  ASSERT_EQ(read_only.problems().size(), 1u);
  EXPECT_NE(read_only.problems()[0].find("the settings folder " + locked.string() + " cannot be written"),
            std::string::npos)
      << read_only.problems()[0];
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
