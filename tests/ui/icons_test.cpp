// The icon set: stroke widths, dimming, every icon drawing something, the
// icon button's size rules, and a contact sheet of every icon written as a
// PNG for a person to look at.
#include "ui/icons/icons.hpp"

#include <imgui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "draw_raster.hpp"
#include "headless_app.hpp"
#include "io/plot/raster.hpp"
#include "ui/theme/theme.hpp"
#include "velko/icon_button.hpp"
#include "support/paths.hpp"

namespace kavrel::ui::icons {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

// Checks the icon set by reading back the geometry and colours that painting leaves in a toolkit
// draw list. Frame supplies that draw list without a renderer, and the tests note the vertex count
// before a paint call to tell one icon's output from what is already there. The icon button is
// tested first through its pure size and fill rules, then inside the headless application with a
// widget list attached. The contact sheet paints the whole set in both themes, rasterises it in
// software and writes pictures only when a folder is given.
TEST(Icons, StrokeWidth) {
  struct Case {
    float width, want;
  };
  // The values fit a sixteenth of the icon's width, held between 1 and 1.6: 24 gives 1.5, 10 is
  // raised to 1, and 32 would give 2 but stops at 1.6.
  for (const Case c : {Case{16, 1}, Case{32, 1.6f}, Case{10, 1}, Case{24, 1.5f}, Case{40, 1.6f}}) {
    EXPECT_FLOAT_EQ(stroke_width(c.width), c.want) << c.width;
  }
}

TEST(Icons, Dimming) {
  EXPECT_EQ(dim(0xFFFFFFFFu), 0x66666666u);  // 255 x 0.4 = 102, alpha included
  EXPECT_EQ(dim(0x00000000u), 0u);
  // Rounded to the nearest step: 207 x 0.4 = 82.8 gives 83, and 219 x 0.4 = 87.6 gives 88.
  EXPECT_EQ(dim(IM_COL32(0xcf, 0xd4, 0xdb, 0xff)), IM_COL32(83, 85, 88, 102));
  // Past the last icon the result is empty. The loops below dereference it unchecked and rely on
  // staying under kIconCount.
  EXPECT_FALSE(icon(135));
  EXPECT_TRUE(icon(134));
}

// A toolkit frame with one window whose draw list the icons go into.
struct Frame {
  Frame() {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1400, 1400);
    io.DeltaTime = 1.0f / 60;
    // NewFrame needs a built font atlas, and there is no backend here to build it. The pixels
    // belong to the atlas, so they last only as long as the context.
    io.Fonts->GetTexDataAsRGBA32(&atlas, &atlas_w, &atlas_h);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("sheet", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    dl = ImGui::GetWindowDrawList();
  }
  // The draw list is read directly, so the frame is ended without rendering. The context goes
  // last, because it owns the window and its draw list.
  ~Frame() {
    ImGui::End();
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx);
  }
  ImGuiContext* ctx;
  ImDrawList* dl = nullptr;
  unsigned char* atlas = nullptr;
  int atlas_w = 0, atlas_h = 0;
};

TEST(Icons, EveryIconDrawsAndDisabledIsDimmer) {
  Frame f;
  for (unsigned n = 0; n < kIconCount; ++n) {
    const int before = f.dl->VtxBuffer.Size;
    paint(*f.dl, {0, 0, 24, 24}, *icon(n), /*disabled=*/false);
    EXPECT_GT(f.dl->VtxBuffer.Size, before) << "icon " << n;
  }
  // The same figure twice: the shared pairs draw alike.
  const auto shape = [&](unsigned n) {
    const int before = f.dl->VtxBuffer.Size;
    paint(*f.dl, {0, 0, 24, 24}, *icon(n), false);
    std::vector<float> out;
    for (int i = before; i < f.dl->VtxBuffer.Size; ++i) {
      out.push_back(f.dl->VtxBuffer[i].pos.x);
      out.push_back(f.dl->VtxBuffer[i].pos.y);
    }
    return out;
  };
  EXPECT_EQ(shape(126), shape(117));
  EXPECT_EQ(shape(128), shape(127));
  EXPECT_EQ(shape(134), shape(87));
  // Disabled: the role colours at 40 %; the padlock's fixed colour stays.
  const auto colours = [&](unsigned n, bool disabled) {
    const int before = f.dl->VtxBuffer.Size;
    paint(*f.dl, {0, 0, 24, 24}, *icon(n), disabled);
    std::vector<ImU32> out;
    for (int i = before; i < f.dl->VtxBuffer.Size; ++i) {
      // Anti-aliased edges add vertices with zero alpha; they are skipped so that only visible
      // colours are compared.
      if ((f.dl->VtxBuffer[i].col >> 24) != 0) out.push_back(f.dl->VtxBuffer[i].col);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  const auto on = colours(22, false), off = colours(22, true);
  ASSERT_EQ(on.size(), off.size());
  // Equal counts alone would not show the right shade, so the dimmed form of each enabled colour
  // must appear among the disabled ones.
  for (ImU32 c : on) EXPECT_NE(std::find(off.begin(), off.end(), toolkit_colour(dim(c))), off.end());
  // The renderer blends straight colours: 40 % of the way from the
  // background to the icon colour, not 40 % of 40 %.
  const ImU32 faded = toolkit_colour(dim(IM_COL32(0xcf, 0xd4, 0xdb, 0xff)));
  // Dimming scales colour and alpha alike, and toolkit_colour divides the alpha out again: red
  // goes from 207 to 83, and 83 x 255 / 102 = 207.5, within 1 of the start.
  EXPECT_EQ(faded >> IM_COL32_A_SHIFT, 102u);
  for (const auto& [shift, want] : {std::pair{IM_COL32_R_SHIFT, 0xcf}, {IM_COL32_G_SHIFT, 0xd4}, {IM_COL32_B_SHIFT, 0xdb}}) {
    EXPECT_NEAR(static_cast<int>((faded >> shift) & 0xFFu), want, 1);  // the dimming's rounding
  }
  EXPECT_EQ(toolkit_colour(IM_COL32(10, 20, 30, 255)), IM_COL32(10, 20, 30, 255));
  // Icon 117 has the same colours when disabled, while icon 88 must change.
  EXPECT_EQ(colours(117, false), colours(117, true));
  EXPECT_NE(colours(88, false), colours(88, true));
}

TEST(IconButton, SizeRules) {
  using velko::IconButton;
  for (float s : {0.0f, -3.0f, NAN, INFINITY, 4097.0f}) EXPECT_FALSE(IconButton::takes_space(s)) << s;
  for (float s : {18.0f, 4096.0f}) EXPECT_TRUE(IconButton::takes_space(s));
  // The focus frame sits 2 inside the button, so a side of 4 leaves nothing and a side of 5 leaves
  // 1.
  EXPECT_FALSE(IconButton::focus_rect({0, 0, 4, 4}));
  EXPECT_EQ(*IconButton::focus_rect({0, 0, 5, 5}), (velko::ButtonRect{2, 2, 3, 3}));
  EXPECT_EQ(IconButton::icon_rect({0, 0, 50, 50}), (velko::ButtonRect{4, 4, 46, 46}));
  velko::IconButtonStyle st;
  st.hover_fill = 1;
  st.selected_fill = 2;
  // Being selected outranks being hovered; with neither there is no fill at all.
  EXPECT_EQ(IconButton::fill(st, true, true), 2u);
  EXPECT_EQ(IconButton::fill(st, false, true), 1u);
  EXPECT_FALSE(IconButton::fill(st, false, false));
}

TEST(IconButton, RecordsItsEnglishLabel) {
  HeadlessApp h;
  ImGui::NewFrame();
  ImGui::Begin("b");
  control::WidgetList list;
  control::attach_widget_list(&list);
  EXPECT_FALSE(button(*icon(22), "Line", /*selected=*/true, 26));
  EXPECT_FALSE(button(*icon(22), "Nothing", false, 0));  // no space, nothing drawn
  ImGui::End();
  ImGui::Render();
  // The list is a local variable, so it is detached before it goes out of scope.
  control::attach_widget_list(nullptr);
  ASSERT_EQ(list.widgets().size(), 1u);
  EXPECT_EQ(list.widgets()[0].label, "Line");
  EXPECT_FLOAT_EQ(list.widgets()[0].width, 26);
  EXPECT_EQ(list.widgets()[0].selected, true);
}

// [SECTION] The contact sheet

TEST(Icons, ContactSheet) {
  constexpr int kCols = 15, kCell = 64, kSmall = 24;
  // Rounds up so that a partly filled last row still gets its space: 135 icons in 15 columns make
  // (135 + 14) / 15 = 9 rows.
  const int rows = (static_cast<int>(kIconCount) + kCols - 1) / kCols;
  const int width = kCols * kCell, height = rows * (kCell + kSmall + 6) + 8;
  for (Theme t : {Theme::Dark, Theme::Light}) {
    theme::set_active(t);
    Frame f;
    f.dl->Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill;
    for (unsigned n = 0; n < kIconCount; ++n) {
      const float x = static_cast<float>((n % kCols) * kCell), y = static_cast<float>((n / kCols) * (kCell + kSmall + 6));
      // A cell holds a 48 pixel icon on top and two of 24 pixels below it, the left one enabled
      // and the right one disabled.
      paint(*f.dl, {x + 8, y + 4, x + 56, y + 52}, *icon(n), false);
      paint(*f.dl, {x + 8, y + 58, x + 8 + kSmall, y + 58 + kSmall}, *icon(n), false);
      paint(*f.dl, {x + 36, y + 58, x + 36 + kSmall, y + 58 + kSmall}, *icon(n), /*disabled=*/true);
    }
    const float bg = t == Theme::Dark ? 0.16f : 0.96f;
    test::SoftCanvas c(width, height, bg);
    c.draw(*f.dl, f.atlas, f.atlas_w, f.atlas_h);
    raster::Image img;
    img.width = static_cast<std::uint32_t>(width);
    img.height = static_cast<std::uint32_t>(height);
    img.rgba.reserve(static_cast<std::size_t>(width * height * 4));
    std::size_t ink = 0;
    for (std::size_t i = 0; i < c.rgb.size(); i += 3) {
      // Clamped first, because converting a float outside the byte's range is undefined; adding
      // 0.5 rounds to nearest, so 0.16 becomes 41.
      for (int ch = 0; ch < 3; ++ch) img.rgba.push_back(static_cast<std::uint8_t>(std::clamp(c.rgb[i + ch], 0.0f, 1.0f) * 255 + 0.5f));
      img.rgba.push_back(255);
      // Counts pixels whose red channel differs clearly from the background, so a blank or nearly
      // blank sheet fails.
      if (std::fabs(c.rgb[i] - bg) > 0.2f) ++ink;
    }
    EXPECT_GT(ink, 20000u);
    const std::optional<std::string> png = raster::encode_png(img);
    ASSERT_TRUE(png);
    if (const char* dir = kavrel::test::pictures_dir()) {
      const fs::path out = fs::path(dir) / (t == Theme::Dark ? "kavrel_icons_dark.png" : "kavrel_icons_light.png");
      std::ofstream(out, std::ios::binary) << *png;
      std::cout << "icon sheet: " << out.string() << "\n";
    }
  }
  // The loop ends on the light theme, which would otherwise stay active after this test.
  theme::set_active(Theme::Dark);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::icons
