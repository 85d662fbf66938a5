// Themes: the token tables, backgrounds that recompute the canvas tokens, the
// theme choice and the frame logic that applies it only when it changes.
#include "ui/theme/theme.hpp"

#include <imgui.h>

#include <cmath>

#include <gtest/gtest.h>

#include "draw_raster.hpp"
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

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// A context with the interface fonts, its atlas built.
struct FontContext {
  ImGuiContext* ctx = ImGui::CreateContext();
  FontContext() {
    EXPECT_TRUE(theme::install_fonts(*ctx));
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~FontContext() { ImGui::DestroyContext(ctx); }
};

// Each text style has its own font at its size; the monospace one has one
// advance for every letter.
TEST(ThemeFonts, TextStylesHaveTheirSizesAndFamilies) {
  FontContext fc;
  ImFont* body = theme::font(theme::TextStyle::Body);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body, ImGui::GetIO().Fonts->Fonts[0]);
  EXPECT_EQ(theme::font(theme::TextStyle::Button), body);
  EXPECT_FLOAT_EQ(body->FontSize, 12.5f);
  ImFont* small = theme::font(theme::TextStyle::Small);
  EXPECT_FLOAT_EQ(small->FontSize, 11.5f);
  ImFont* mono = theme::font(theme::TextStyle::Monospace);
  EXPECT_FLOAT_EQ(mono->FontSize, 12.0f);
  EXPECT_EQ(mono->FindGlyph('i')->AdvanceX, mono->FindGlyph('W')->AdvanceX);
  EXPECT_NE(body->FindGlyph('i')->AdvanceX, body->FindGlyph('W')->AdvanceX);
}

// Framed widgets are the widget height; text fields fill with the extreme
// background and striped rows with the faint one, in both themes.
TEST(ThemeFonts, WidgetHeightAndBackgrounds) {
  FontContext fc;
  for (Theme t : {Theme::Dark, Theme::Light}) {
    theme::apply(*fc.ctx, t, /*follow_system=*/false);
    const Tokens& k = Tokens::table(t);
    const ImVec4* col = ImGui::GetStyle().Colors;
    const auto same = [](ImVec4 c, Rgba want) {
      return ImGui::ColorConvertFloat4ToU32(c) == IM_COL32(want.r, want.g, want.b, want.a);
    };
    EXPECT_TRUE(same(col[ImGuiCol_FrameBg], k.field_background));
    EXPECT_TRUE(same(col[ImGuiCol_Button], k.control));
    EXPECT_TRUE(same(col[ImGuiCol_TableRowBgAlt], k.surface_alt));
    ImGui::NewFrame();
    ImGui::Begin("w");
    ImGui::Button("Apply");
    const float button = ImGui::GetItemRectSize().y;
    static char text[16] = "12";
    ImGui::InputText("##field", text, sizeof text);
    const float field = ImGui::GetItemRectSize().y;
    ImGui::End();
    ImGui::Render();
    EXPECT_FLOAT_EQ(button, theme::kWidgetHeight);
    EXPECT_FLOAT_EQ(field, theme::kWidgetHeight);
  }
  theme::set_active(Theme::Dark);
}

// An open popup casts a soft shadow, 4 points down and 12 wide, drawn after
// the window below it and before the popup itself.
TEST(ThemeShadow, OpenPopupCastsAShadowBelowIt) {
  FontContext fc;
  theme::apply(*fc.ctx, Theme::Dark, /*follow_system=*/false);
  theme::PopupShadows shadows;
  ImVec2 min, max;
  for (int frame = 0; frame < 3; ++frame) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("under", nullptr, ImGuiWindowFlags_NoDecoration);
    if (frame == 0) ImGui::OpenPopup("menu");
    ImGui::SetNextWindowPos(ImVec2(200, 100));
    if (ImGui::BeginPopup("menu")) {
      ImGui::TextUnformatted("Open...");
      ImGui::TextUnformatted("Save As...");
      min = ImGui::GetWindowPos();
      max = ImVec2(min.x + ImGui::GetWindowSize().x, min.y + ImGui::GetWindowSize().y);
      ImGui::EndPopup();
    }
    ImGui::End();
    ImGui::Render();
  }
  ImDrawData& data = *ImGui::GetDrawData();
  const int lists = data.CmdListsCount;
  shadows.add(data);
  ASSERT_EQ(data.CmdListsCount, lists + 1);
  unsigned char* atlas = nullptr;
  int aw = 0, ah = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&atlas, &aw, &ah);
  test::SoftCanvas canvas(800, 600, 0.5f);
  for (int i = 0; i < data.CmdListsCount; ++i) canvas.draw(*data.CmdLists[i], atlas, aw, ah);
  const auto red = [&](float x, float y) {
    return canvas.rgb[(static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)) * 3];
  };
  const float window = red(600, 500);  // far from the popup
  const float cx = std::round((min.x + max.x) / 2);
  EXPECT_LT(red(cx, max.y + 2), window - 0.05f);      // dark just below the bottom edge
  EXPECT_LT(red(cx, max.y + 2), red(cx, max.y + 7));  // fading out
  EXPECT_FLOAT_EQ(red(cx, max.y + 12), window);       // gone past the blur
  EXPECT_FLOAT_EQ(red(cx, min.y - 4), window);        // nothing above: the shadow falls down
  EXPECT_LT(red(max.x + 2, (min.y + max.y) / 2), window);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
