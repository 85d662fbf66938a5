// The font database: file keys, the folder scan and its caps, reading font
// files within their limits, the faces of a file and name normalisation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "fonts/ttf.hpp"
#include "test_fonts.hpp"
#include "temp_dir.hpp"
#include "tiny_font.hpp"

namespace kavrel::fonts {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

using test::TempDir;

std::set<std::string> keys(const std::unordered_map<std::string, ttf::Source>& m) {
  std::set<std::string> out;
  for (const auto& [k, v] : m) out.insert(k);
  return out;
}

TEST(FileKey, Cases) {
  EXPECT_EQ(ttf::file_key("/x/Arial Bold.ttf"), "arial bold");
  EXPECT_EQ(ttf::file_key("NotoSansCJK-Regular.ttc"), "notosanscjk-regular");
  EXPECT_EQ(ttf::file_key("A.B.OTF"), "a.b");
  EXPECT_EQ(ttf::file_key("\xC3\x89T\xFF.ttf"), "\xC3\x89t\xEF\xBF\xBD");  // only A-Z change
}

TEST(Norm, Cases) {
  EXPECT_EQ(ttf::norm("Segoe UI"), "segoeui");
  EXPECT_EQ(ttf::norm("DejaVu_Sans-Bold"), "dejavusansbold");
  EXPECT_EQ(ttf::norm("Noto Sans-CJK_SC"), "notosanscjksc");
  EXPECT_EQ(ttf::norm("Font 1.5"), "font1.5");
  EXPECT_EQ(ttf::norm("\u0130"), "i\u0307");  // full lower case: two characters
  EXPECT_EQ(ttf::norm("\u00C9COLE"), "\u00E9cole");
}

TEST(Scan, FontFileNamesAndKeys) {
  TempDir dir;
  for (const char* name : {"A.TTF", "b.Otc", "c.ttc", "d.otf", "e.ttf.bak", "f.pfb", ".ttf",
                           "sub/deeper/G.ttf", "sub/notes.txt"})
    dir.file(name);
  fs::create_directories(dir.path() / "h.ttf");  // a folder is never a font
  const fs::path roots[] = {dir.path()};
  EXPECT_EQ(keys(ttf::scan_folders(roots, 20'000)),
            (std::set<std::string>{"a", "b", "c", "d", "g"}));
}

TEST(Scan, TheLastRootWinsAsItIsScannedFirst) {
  TempDir sys;
  TempDir home;
  sys.file("Foo.ttf");
  sys.file("only-system.ttf");
  home.file("sub/foo.ttf");
  const fs::path roots[] = {sys.path(), home.path()};
  const auto found = ttf::scan_folders(roots, 20'000);
  EXPECT_EQ(found.at("foo").path, home.path() / "sub/foo.ttf");
  EXPECT_EQ(found.count("only-system"), 1u);
}

TEST(Scan, StopsAtTheEntryLimit) {
  TempDir dir;
  for (int i = 0; i < 30; ++i) dir.file("f" + std::to_string(i) + ".ttf");
  const fs::path roots[] = {dir.path()};
  EXPECT_EQ(ttf::scan_folders(roots, 12).size(), 12u);
  EXPECT_EQ(ttf::scan_folders(roots, 30).size(), 30u);
  // Folders count as entries too.
  TempDir nested;
  nested.file("a/b/c/x.ttf");
  const fs::path nroots[] = {nested.path()};
  EXPECT_TRUE(ttf::scan_folders(nroots, 3).empty());
  EXPECT_EQ(ttf::scan_folders(nroots, 4).size(), 1u);
}

TEST(Scan, DefaultLimitOverALargeTree) {
  TempDir dir;
  for (int d = 0; d < 21; ++d) {
    const fs::path sub = dir.path() / ("d" + std::to_string(d));
    fs::create_directories(sub);
    for (int i = 0; i < 1000; ++i) {
      const fs::path p = sub / (std::to_string(d) + "-" + std::to_string(i) + ".ttf");
      const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
  }
  const fs::path roots[] = {dir.path()};
  // 21 folders, then 1,000 files in each: entry 20,001 is the 980th file of
  // the 20th folder, where the scan stops.
  const auto found = ttf::scan_folders(roots, ttf::DbLimits{}.max_entries);
  EXPECT_EQ(found.size(), 19u * 1000u + 979u);
}

TEST(Scan, SymbolicLinksAreFollowedAndLoopsEnd) {
  TempDir dir;
  TempDir other;
  other.file("linked.ttf");
  fs::create_directory_symlink(other.path(), dir.path() / "link");
  fs::create_directory_symlink(dir.path(), dir.path() / "loop");
  const fs::path roots[] = {dir.path()};
  const auto found = ttf::scan_folders(roots, 500);
  EXPECT_EQ(found.count("linked"), 1u);
}

TEST(Scan, MissingFoldersAreSkipped) {
  const fs::path roots[] = {"/nonexistent/kavrel/fonts", "/proc/self/fdinfo"};
  EXPECT_TRUE(ttf::scan_folders(roots, 100).empty());
}

TEST(Scan, DefaultRoots) {
  const auto none = ttf::default_font_roots(nullptr);
  EXPECT_EQ(none, (std::vector<fs::path>{"/usr/share/fonts", "/usr/local/share/fonts"}));
  EXPECT_EQ(ttf::default_font_roots(""), none);
  const auto home = ttf::default_font_roots("/home/u");
  ASSERT_EQ(home.size(), 4u);
  EXPECT_EQ(home.back(), fs::path("/home/u/.local/share/fonts"));  // scanned first
}

// [SECTION] Reading files

ttf::Db db_over(const fs::path& root) {
  ttf::Db db;
  db.roots = {root};
  db.ensure_scanned();
  return db;
}

TEST(DbFile, ReadsOnceAndShares) {
  TempDir dir;
  const std::vector<std::uint8_t> font = test::build_font({});
  dir.file("Tiny.ttf", std::string(font.begin(), font.end()));
  ttf::Db db = db_over(dir.path());
  const FontBytes a = db.file("tiny");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(std::ranges::equal(*a, font));
  EXPECT_EQ(db.file("tiny").get(), a.get());
  EXPECT_EQ(db.loaded_bytes, font.size());
  EXPECT_EQ(db.file("Tiny"), nullptr);  // keys are lower case
  EXPECT_EQ(db.file("missing"), nullptr);
  // Still served after the file is gone: files are read at most once.
  fs::remove(dir.path() / "Tiny.ttf");
  EXPECT_EQ(db.file("tiny").get(), a.get());
}

// A font file's bytes are its pages mapped read-only, not a copy: a file
// replaced by another under its name (as installers do) leaves the bytes
// already in use as they were.
TEST(DbFile, MapsTheFileAndKeepsItsBytesWhenReplaced) {
  TempDir dir;
  const std::vector<std::uint8_t> font = test::build_font({});
  const fs::path p = dir.file("Tiny.ttf", std::string(font.begin(), font.end()));
  ttf::Db db = db_over(dir.path());
  const FontBytes a = db.file("tiny");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->mapped());
  const fs::path other = dir.file("other.bin", std::string(font.size(), 'x'));
  fs::rename(other, p);
  EXPECT_TRUE(std::ranges::equal(*a, font));
}

TEST(FontFileMap, RegularFilesWithinTheLimit) {
  TempDir dir;
  const fs::path ten = dir.file("ten.ttf", "0123456789");
  const fs::path empty = dir.file("empty.ttf", "");
  fs::create_directories(dir.path() / "folder.ttf");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.ttf").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::uint64_t limit;
    std::optional<std::string> bytes;  // none: refused
  };
  const Case cases[] = {
      {ten, 10, "0123456789"},
      {ten, 9, std::nullopt},
      {empty, 0, ""},
      {dir.path() / "folder.ttf", 100, std::nullopt},
      {dir.path() / "pipe.ttf", 100, std::nullopt},
      {dir.path() / "missing.ttf", 100, std::nullopt},
  };
  for (const Case& c : cases) {
    const FontBytes f = FontFile::map(c.path.c_str(), c.limit);
    ASSERT_EQ(f != nullptr, c.bytes.has_value()) << c.path << " limit " << c.limit;
    if (!f) continue;
    EXPECT_EQ(std::string(f->begin(), f->end()), *c.bytes) << c.path;
    EXPECT_EQ(f->mapped(), !c.bytes->empty()) << c.path;
  }
}

TEST(DbFile, SizeLimits) {
  TempDir dir;
  // A sparse 97 MiB file: refused every time, without being read.
  {
    std::ofstream big(dir.path() / "big.ttf");
  }
  fs::resize_file(dir.path() / "big.ttf", 97ull << 20);
  dir.file("a.ttf", std::string(100, 'a'));
  dir.file("b.ttf", std::string(100, 'b'));
  ttf::Db db = db_over(dir.path());
  EXPECT_EQ(db.file("big"), nullptr);
  EXPECT_EQ(db.file("big"), nullptr);
  EXPECT_EQ(db.loaded_bytes, 0u);

  // Once the total reaches the limit no further file is read.
  db.limits.max_loaded_bytes = 100;
  EXPECT_NE(db.file("a"), nullptr);
  EXPECT_EQ(db.file("b"), nullptr);
  EXPECT_NE(db.file("a"), nullptr);  // what is loaded stays available
}

TEST(DbFile, FailuresAreNotRemembered) {
  TempDir dir;
  const fs::path p = dir.file("late.ttf", "1234");
  ttf::Db db = db_over(dir.path());
  ::chmod(p.c_str(), 0);
  const bool root = ::geteuid() == 0;
  if (!root) {
    EXPECT_EQ(db.file("late"), nullptr);
  }
  ::chmod(p.c_str(), 0644);
  EXPECT_NE(db.file("late"), nullptr);
}

TEST(DbFile, OnlyRegularFilesAreRead) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.ttf").c_str(), 0600), 0);
  ttf::Db db = db_over(dir.path());
  ASSERT_EQ(db.sources.count("pipe"), 1u);
  EXPECT_EQ(db.file("pipe"), nullptr);  // returns at once: never blocks on a FIFO
}

TEST(DbFile, NothingScannedNothingRead) {
  ttf::Db db;
  db.ensure_scanned();
  EXPECT_TRUE(db.scanned);
  EXPECT_EQ(db.file("dejavusans"), nullptr);
}

TEST(Db, ProcessWideDatabaseFindsTheSystemFonts) {
  FontBytes bytes;
  {
    ttf::DbGuard db = ttf::lock();
    EXPECT_TRUE(db->scanned);
    bytes = db->file("dejavusans");
  }
  ASSERT_NE(bytes, nullptr) << "fonts-dejavu-core is not installed";
  EXPECT_EQ(ttf::lock()->file("dejavusans").get(), bytes.get());
}

// [SECTION] Faces of a file

TEST(Faces, SingleFontsAndCollections) {
  test::TinyFont tf;
  tf.family = "My_Tiny-Font";
  const std::vector<std::uint8_t> font = test::build_font(tf);
  const std::vector<ttf::Face> one = ttf::faces(test::share(font));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].face_index, 0u);
  EXPECT_EQ(one[0].names(), (std::vector<std::string>{"mytinyfont"}));

  const std::vector<ttf::Face> two = ttf::faces(test::share(test::build_collection(font, 2, 2)));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].face_index, 1u);
  EXPECT_EQ(two[0].data.get(), two[1].data.get());
  EXPECT_FALSE(two[0] == two[1]);
  EXPECT_TRUE(ttf::outline(two[1], ttf::GlyphKey::glyph(0))->face.has_value());

  // 40 claimed faces that all fit: at most 32 are taken.
  EXPECT_EQ(ttf::faces(test::share(test::build_collection(font, 40, 40, 1000))).size(), 32u);
  // 1000 claimed in a file far too short for their offsets: none.
  std::vector<std::uint8_t> liar = test::build_collection(font, 1000, 1);
  liar.resize(100);
  EXPECT_TRUE(ttf::faces(test::share(liar)).empty());
  EXPECT_TRUE(ttf::faces(test::share({'t', 't', 'c', 'f'})).empty());
  EXPECT_TRUE(ttf::faces(nullptr).empty());
}

TEST(Faces, DejaVuNames) {
  const std::vector<ttf::Face> f = ttf::faces(test::dejavu_sans());
  ASSERT_EQ(f.size(), 1u);
  const std::vector<std::string> names = f[0].names();
  ASSERT_FALSE(names.empty());
  for (const std::string& n : names) EXPECT_EQ(n, "dejavusans");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::fonts
