// Decoding the window icon: a PNG gives its pixels, anything else the
// decoder's message (the program then starts without an icon).
#include <stb_image_write.h>

#include <gtest/gtest.h>

#include "ui/platform/window_shell.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

TEST(WindowIcon, DecodesPngAndReportsBadBytes) {
  const std::uint8_t rgba[2 * 3 * 4] = {255, 0, 0, 255, 0, 255, 0, 128};
  std::vector<std::uint8_t> png;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(ctx);
        out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &png, 2, 3, 4, rgba, 8);
  auto icon = decode_icon(png);
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 2);
  EXPECT_EQ(icon->height, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(icon->rgba.begin(), icon->rgba.begin() + 8),
            std::vector<std::uint8_t>(rgba, rgba + 8));

  png.resize(png.size() / 2);
  EXPECT_FALSE(decode_icon(png));
  const std::uint8_t junk[] = {1, 2, 3};
  auto bad = decode_icon(junk);
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
