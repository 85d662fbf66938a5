// Themes: the token tables, backgrounds that recompute the canvas tokens, the
// theme choice and the frame logic that applies it only when it changes.
#include "ui/theme/theme.hpp"

#include <imgui.h>

#include <gtest/gtest.h>

#include "headless_app.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

using theme::Rgba;

TEST(Theme, TablesDifferWhereTheyShould) {
  const Tokens& dark = Tokens::table(Theme::Dark);
  const Tokens& light = Tokens::table(Theme::Light);
  EXPECT_EQ(dark.surface, (Rgba{59, 68, 83, 255}));
  EXPECT_EQ(light.surface, (Rgba{228, 231, 235, 255}));
  EXPECT_EQ(dark.overlay, (Rgba{52, 60, 74, 240}));
  EXPECT_EQ(light.overlay_dim, (Rgba{207, 209, 211, 220}));
  EXPECT_EQ(light.amber_text, (Rgba{138, 83, 0, 255}));
  EXPECT_EQ(dark.paper_background, (Rgba{255, 255, 255, 255}));
  // The model-space and canvas tokens are shared by both themes.
  EXPECT_EQ(dark.model_background, light.model_background);
  EXPECT_EQ(dark.axis_y, light.axis_y);
  EXPECT_EQ(dark.canvas_ink, light.canvas_ink);
  EXPECT_EQ(dark.cursor, light.cursor);
  EXPECT_EQ(dark.blue_fill, (Rgba{24, 48, 96, 80}));
}

TEST(Theme, ModelBackgroundRecomputesCanvasTokens) {
  struct Case {
    Rgba bg;
    Rgba grid_minor, grid_major, axis_x, axis_y, cursor, ink;
  };
  const Case cases[] = {
      {{255, 255, 255, 255}, {242, 242, 242, 255}, {227, 227, 227, 255}, {241, 193, 193, 255}, {193, 231, 198, 255},
       {32, 32, 32, 255}, {71, 80, 92, 255}},
      {{0, 0, 0, 255}, {13, 13, 13, 255}, {28, 28, 28, 255}, {62, 14, 14, 255}, {14, 53, 19, 255},
       {232, 232, 232, 255}, {163, 170, 180, 255}},
  };
  for (const Case& c : cases) {
    const Tokens t = Tokens::with_model_background(Tokens::table(Theme::Dark), c.bg);
    EXPECT_EQ(t.model_background, c.bg);
    EXPECT_EQ(t.grid_minor, c.grid_minor);
    EXPECT_EQ(t.grid_major, c.grid_major);
    EXPECT_EQ(t.axis_x, c.axis_x);
    EXPECT_EQ(t.axis_y, c.axis_y);
    EXPECT_EQ(t.cursor, c.cursor);
    EXPECT_EQ(t.canvas_ink, c.ink);
    EXPECT_EQ(t.surface, Tokens::table(Theme::Dark).surface);
  }
  EXPECT_EQ(Tokens::with_model_background(Tokens::table(Theme::Dark), {128, 128, 128, 255}).cursor, (Rgba{32, 32, 32, 255}));
  EXPECT_EQ(Tokens::with_model_background(Tokens::table(Theme::Dark), {127, 127, 127, 255}).cursor,
            (Rgba{232, 232, 232, 255}));
}

TEST(Theme, GetAppliesCanvasSettings) {
  theme::set_active(Theme::Light);
  theme::set_canvas(theme::Canvas{std::nullopt, Rgba{1, 2, 3, 255}, 11.0f});
  Tokens want = Tokens::table(Theme::Light);
  want.paper_background = Rgba{1, 2, 3, 255};
  EXPECT_EQ(Tokens::get(), want);
  theme::set_canvas({});
  theme::set_active(Theme::Dark);
  EXPECT_EQ(Tokens::get(), Tokens::table(Theme::Dark));
}

TEST(Theme, ParseChoice) {
  EXPECT_EQ(parse_theme_pref(" LiGhT "), ThemePref::Light);
  EXPECT_EQ(parse_theme_pref("System"), ThemePref::System);
  EXPECT_EQ(parse_theme_pref("darker"), std::nullopt);
  EXPECT_EQ(parse_theme_pref(""), std::nullopt);
}

// The frame applies the theme to the toolkit only when the choice changes,
// and follows the desktop's theme under "system" (dark when it says nothing).
TEST(ThemeFrame, AppliedOnlyOnChange) {
  HeadlessApp h;
  auto window_fill = [] { return ImGui::GetStyle().Colors[ImGuiCol_WindowBg]; };
  h.app.ui_state.theme = ThemePref::System;
  h.frames(1);
  EXPECT_EQ(h.app.applied_theme, Theme::Dark);
  EXPECT_TRUE(h.app.applied_follow_system);
  EXPECT_NEAR(window_fill().x, 59 / 255.0f, 1e-6);
  h.shell.dark = false;
  h.frames(1);
  EXPECT_EQ(h.app.applied_theme, Theme::Light);
  EXPECT_NEAR(window_fill().x, 228 / 255.0f, 1e-6);
  ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x = 0.5f;  // not re-applied while nothing changes
  h.frames(1);
  EXPECT_EQ(window_fill().x, 0.5f);
  h.app.ui_state.theme = ThemePref::Light;  // same theme, follow flag changed
  h.frames(1);
  EXPECT_FALSE(h.app.applied_follow_system);
  EXPECT_NEAR(window_fill().x, 228 / 255.0f, 1e-6);
  EXPECT_EQ(theme::active(), Theme::Light);
  theme::set_active(Theme::Dark);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// The interface font carries the Cyrillic letters the Ukrainian catalog needs.
TEST(Theme, InstalledFontHasCyrillicGlyphs) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ASSERT_TRUE(theme::install_fonts(*ctx));
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ASSERT_FALSE(io.Fonts->Fonts.empty());
  const ImFont* font = io.Fonts->Fonts[0];
  EXPECT_STREQ(font->GetDebugName(), "system-ui");
  for (ImWchar c : {ImWchar(0x0416), ImWchar(0x0456), ImWchar(0x00C4)}) EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << c;
  ImGui::DestroyContext(ctx);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
