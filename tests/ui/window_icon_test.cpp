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

// The window opens no larger than the screen it opens on: a 1600 x 1000
// window on a 1280 x 800 screen would open with its canvas cut off.
TEST(WindowSize, TheFirstSizeFitsTheScreen) {
  const WindowOptions o;  // 1600 x 1000 wanted
  const struct {
    int sw, sh, w, h;
  } cases[] = {{1280, 800, 1280, 800}, {1920, 1080, 1600, 1000}, {1600, 900, 1600, 900}, {0, 0, 1600, 1000},
               {-1, 700, 1600, 700}};
  for (const auto& c : cases) {
    EXPECT_EQ(first_window_size(o, c.sw, c.sh), (std::pair{c.w, c.h})) << c.sw << " x " << c.sh;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
