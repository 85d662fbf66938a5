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

TEST(KeyValueStore, DamagedFileIsNotOverwritten) {
  TempDir dir;
  fs::create_directories(dir.path);
  for (const std::string& text : {std::string("{\"a\": "), std::string("[1,2]")}) {
    const fs::path file = dir.path / "settings.json";
    std::ofstream(file) << text;
    KeyValueStore kv = KeyValueStore::open(file);
    EXPECT_TRUE(kv.blocked());
    kv.set("k", "v");
    ASSERT_TRUE(kv.flush());
    EXPECT_EQ(slurp(file), text);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
