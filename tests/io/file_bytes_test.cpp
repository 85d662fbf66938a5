// A drawing file read whole into its own block: the refusals and the cap of
// the base reader, and every byte in its place whichever block it lands in.
#include "io/file_bytes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

class FileBytesRead : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kavrel-filebytes-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path put(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  fs::path dir_;
};

TEST_F(FileBytesRead, RefusesWhatIsNotASmallRegularFile) {
  const fs::path fifo = dir_ / "x.dxf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  put("ten", "0123456789");
  struct Case {
    fs::path path;
    std::uint64_t limit;
    FileReadFault fault;
    std::string message;
  } cases[] = {
      {dir_ / "missing", 100, FileReadFault::NotFound, "not found"},
      {dir_ / "missing" / "deeper", 100, FileReadFault::NotFound, "not found"},
      {dir_, 100, FileReadFault::NotRegular, "not a regular file"},
      {fifo, 100, FileReadFault::NotRegular, "not a regular file"},  // must not block
      {dir_ / "ten", 9, FileReadFault::TooLarge, "larger than 9 bytes"},
  };
  for (const auto& c : cases) {
    const auto got = read_file_bytes(c.path, c.limit);
    ASSERT_FALSE(got.has_value()) << c.path;
    EXPECT_EQ(got.error().fault, c.fault) << c.path;
    EXPECT_EQ(got.error().message(c.limit), c.message) << c.path;
  }
  const auto exact = read_file_bytes(dir_ / "ten", 10);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->text(), "0123456789");
  const auto empty = read_file_bytes(put("empty", ""), 10);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 0u);
}

TEST_F(FileBytesRead, DoesNotTrustAZeroSize) {
  // /proc files report size 0 yet have content; the cap still holds.
  const auto small = read_file_bytes("/proc/self/status", 4);
  ASSERT_FALSE(small.has_value());
  EXPECT_EQ(small.error().fault, FileReadFault::TooLarge);
  const auto whole = read_file_bytes("/proc/self/status", 1 << 20);
  ASSERT_TRUE(whole.has_value());
  EXPECT_NE(whole->text().find("Name:"), std::string::npos);
}

TEST_F(FileBytesRead, LargeFilesAreReadWholeInOrderAndStillLimited) {
  // Sizes around the huge-page block's and the parallel read's thresholds:
  // each byte must land in its place, and the cap must hold as for small
  // files (a block rounded up to whole huge pages never lets more in).
  for (const std::size_t size : {(std::size_t{4} << 20) - 1, std::size_t{4} << 20, (std::size_t{41} << 20) + 12345}) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 2654435761u) >> 13);
    const fs::path big = put("big.dxf", text);
    ASSERT_EQ(fs::file_size(big), size);
    auto whole = read_file_bytes(big, size);
    ASSERT_TRUE(whole.has_value()) << size;
    ASSERT_EQ(whole->size(), size);
    EXPECT_TRUE(whole->text() == text) << size;
    auto moved = std::move(*whole);
    EXPECT_EQ(moved.size(), size);
    const auto capped = read_file_bytes(big, size - 1);
    ASSERT_FALSE(capped.has_value()) << size;
    EXPECT_EQ(capped.error().fault, FileReadFault::TooLarge);
    EXPECT_EQ(capped.error().message(size - 1), "larger than " + std::to_string(size - 1) + " bytes");
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
