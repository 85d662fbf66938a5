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
    ASSERT_TRUE(kv.problem().has_value());
    EXPECT_NE(kv.problem()->find(file.string() + ": "), std::string::npos) << *kv.problem();
    EXPECT_NE(kv.problem()->find("kept as settings.json.damaged"), std::string::npos) << *kv.problem();
    EXPECT_EQ(slurp(aside), text);
    EXPECT_FALSE(fs::exists(file));
    kv.set("k", "v");
    ASSERT_TRUE(kv.flush());
    EXPECT_EQ(KeyValueStore::open(file).get("k"), "v");
    EXPECT_FALSE(KeyValueStore::open(file).problem().has_value());
  }
  // A folder where the file should be: told, and left alone.
  fs::remove(file);
  fs::create_directory(file);
  KeyValueStore kv = KeyValueStore::open(file);
  EXPECT_TRUE(kv.blocked());
  ASSERT_TRUE(kv.problem().has_value());
  EXPECT_NE(kv.problem()->find("not a regular file"), std::string::npos) << *kv.problem();
  kv.set("k", "v");
  ASSERT_TRUE(kv.flush());
  EXPECT_TRUE(fs::is_directory(file));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
