// The file hook slots: the "not available" answers while empty, one
// installation only, errors passed through unchanged, and the tests' way of
// swapping hooks for one test.
#include "engine/file_hooks.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/file_hooks_scope.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

std::expected<doc::Drawing, std::string> read_fails(std::span<const std::uint8_t>, std::string_view name) {
  return std::unexpected("unknown file type: " + std::string(name));
}
std::expected<doc::Drawing, std::string> read_other(std::span<const std::uint8_t>, std::string_view) {
  return std::unexpected(std::string("second"));
}
std::expected<Bytes, std::string> write_size(const doc::Drawing&, std::string_view name) {
  return Bytes(name.size(), 0);
}
std::expected<Bytes, std::string> write_as_version(const doc::Drawing&, std::string_view, SaveAs options) {
  return Bytes(options.version.begin(), options.version.end());
}

TEST(FileHooks, EmptySlotsSayNotAvailable) {
  const ::kavrel::test::FileHooksScope none;
  const doc::Drawing d = doc::Drawing::new_imperial();
  EXPECT_FALSE(io_hooks_installed());
  EXPECT_EQ(read_drawing({}, "a.dxf").error(), "file formats are not available in this build");
  EXPECT_EQ(write_drawing(d, "a.dxf").error(), "file formats are not available in this build");
  EXPECT_EQ(write_drawing_as(d, "a.dxf", {"2018", false}).error(), "file formats are not available in this build");
  EXPECT_EQ(plot_drawing(d, doc::Space::model(), nullptr).error(), "plotting is not available in this build");

  // A table with only some hooks: the missing ones still say so.
  ASSERT_TRUE(install_io_hooks({.read = read_fails}));
  EXPECT_EQ(write_drawing(d, "a.dxf").error(), "file formats are not available in this build");
  EXPECT_EQ(plot_drawing(d, doc::Space::model(), nullptr).error(), "plotting is not available in this build");
}

TEST(FileHooks, FirstInstallationStaysAndErrorsPassUnchanged) {
  const ::kavrel::test::FileHooksScope none;
  const doc::Drawing d = doc::Drawing::new_imperial();
  ASSERT_TRUE(install_io_hooks({.read = read_fails, .write = write_size}));
  EXPECT_FALSE(install_io_hooks({.read = read_other}));
  EXPECT_EQ(read_drawing({}, "x.abc").error(), "unknown file type: x.abc");
  EXPECT_EQ(write_drawing(d, "abcd.dxf").value().size(), 8u);
  // Without a hook that writes to a sink the bytes are made whole and handed
  // on in one piece; without a hook at all nothing reaches the sink.
  std::vector<std::size_t> pieces;
  const ByteSink sink = [&](std::string_view piece) {
    pieces.push_back(piece.size());
    return true;
  };
  EXPECT_EQ(write_drawing_to(d, "abcd.dxf", sink).value(), 8u);
  EXPECT_EQ(pieces, std::vector<std::size_t>{8});
  EXPECT_EQ(plot_drawing_to(d, doc::Space::model(), nullptr, sink).error(), "plotting is not available in this build");
  EXPECT_EQ(pieces.size(), 1u);
  EXPECT_FALSE(write_drawing_to(d, "abcd.dxf", [](std::string_view) { return false; }).has_value());

  ASSERT_TRUE(install_write_as_hook(write_as_version));
  EXPECT_FALSE(install_write_as_hook(nullptr));
  const Bytes got = write_drawing_as(d, "a.dxf", {"2013", true}).value();
  EXPECT_EQ(std::string(got.begin(), got.end()), "2013");
}

// A test's own hooks are put back as the slots held them when it ends, empty
// or filled, so the tests of one executable run in any order.
TEST(FileHooks, AScopePutsBackWhatTheSlotsHeld) {
  const ::kavrel::test::FileHooksScope none;
  const doc::Drawing d = doc::Drawing::new_imperial();
  {
    const ::kavrel::test::FileHooksScope own({.read = read_other}, write_as_version);
    EXPECT_EQ(read_drawing({}, "a.dxf").error(), "second");
    EXPECT_FALSE(install_io_hooks({.read = read_fails}));
    {
      const ::kavrel::test::FileHooksScope inner;
      EXPECT_FALSE(io_hooks_installed());
      EXPECT_FALSE(write_as_hook_installed());
    }
    EXPECT_EQ(read_drawing({}, "a.dxf").error(), "second");
    EXPECT_EQ(write_drawing_as(d, "a.dxf", {"2010", false}).value().size(), 4u);
  }
  EXPECT_FALSE(io_hooks_installed());
  EXPECT_FALSE(write_as_hook_installed());
  EXPECT_TRUE(install_io_hooks({.read = read_fails}));
  EXPECT_TRUE(install_write_as_hook(write_as_version));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
