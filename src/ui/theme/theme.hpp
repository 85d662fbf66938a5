// The light and dark themes: the user's choice, the 45 named colours every
// own-drawn part of the window takes its colours from, the canvas colour
// settings that replace the backgrounds, and the toolkit style adjustments.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

struct ImDrawData;
struct ImFont;
struct ImGuiContext;

namespace kavrel::ui {

enum class ThemePref : std::uint8_t { System, Light, Dark };
enum class Theme : std::uint8_t { Dark, Light };

// The names settings files and the profile keep, by ThemePref.
inline constexpr std::array<std::string_view, 3> kThemeNames{"system", "light", "dark"};

// Trimmed, ASCII case ignored: "system", "light" or "dark".
std::optional<ThemePref> parse_theme_pref(std::string_view text);

namespace theme {

// Red, green, blue, alpha; alpha premultiplied as the toolkit takes it.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Canvas {
  std::optional<Rgba> model_background;
  std::optional<Rgba> paper_background;
  float snap_marker_size = 11.0f;
  friend bool operator==(const Canvas&, const Canvas&) = default;
};

// The interface thread's theme and canvas settings, set by the frame logic.
Theme active();
void set_active(Theme theme);
const Canvas& canvas();
void set_canvas(const Canvas& settings);

}  // namespace theme

struct Tokens {
  using Rgba = theme::Rgba;
  Rgba surface, surface_alt, surface_raised, surface_highlight, control, control_hover, border, model_background,
      grid_minor, grid_major, axis_x, axis_y, text, text_secondary, text_muted, icon, icon_accent, icon_warm, accent,
      highlight, highlight_soft, highlight_strong, error, success, diff_added, diff_removed, orange, blue_fill,
      green_fill, blue_line, green_line, overlay, accent_alt, field_background, selection, canvas_ink, overlay_dim,
      overlay_line, blue_text, blue_muted, surface_deep, surface_mid, amber_text, cursor, paper_background;

  static constexpr std::size_t kCount = 45;

  // The fixed table of a theme.
  static const Tokens& table(Theme theme);
  // The active theme's table with the canvas settings' backgrounds applied.
  static Tokens get();
  // The model-space tokens recomputed for a background colour.
  static Tokens with_model_background(Tokens tokens, Rgba background);

  friend bool operator==(const Tokens&, const Tokens&) = default;
};

namespace theme {

// The toolkit has no text styles: each is a font of its own in the atlas.
enum class TextStyle : std::uint8_t { Body, Button, Small, Monospace };
inline constexpr float kBodySize = 12.5f;
inline constexpr float kSmallSize = 11.5f;
inline constexpr float kMonospaceSize = 12.0f;
// The height of every framed widget (buttons, fields, combos); the toolkit
// derives it from the font and the frame padding.
inline constexpr float kWidgetHeight = 20.0f;

// Installs the interface fonts: the body face (a system sans-serif with Latin
// and Cyrillic glyphs) at the body size first, so it is the toolkit's default
// font, then the small size and a monospace face; the toolkit's default font
// wherever a face cannot be read. The toolkit locks its fonts during a frame,
// so the window shell calls this once before its first frame. False when
// only the default font was installed.
bool install_fonts(ImGuiContext& ctx);

// The current context's font for a text style: the default font when that
// style's face was not installed.
ImFont* font(TextStyle style);

// Sets the active theme and the toolkit's style colours and metrics.
// `follow_system` is what the toolkit is told to follow.
void apply(ImGuiContext& ctx, Theme theme, bool follow_system);

// The toolkit draws no shadows: after the frame is rendered, `add` puts a
// soft shadow (offset 0, 4, blur 12, black at the active theme's alpha) just
// below each open popup, menu and tooltip in the draw order. The lists it
// adds live until the next call, so the draw data must be drawn before then.
class PopupShadows {
 public:
  PopupShadows();
  ~PopupShadows();
  PopupShadows(const PopupShadows&) = delete;
  PopupShadows& operator=(const PopupShadows&) = delete;
  void add(ImDrawData& data);

 private:
  struct Lists;
  std::unique_ptr<Lists> lists_;
};

}  // namespace theme

}  // namespace kavrel::ui
