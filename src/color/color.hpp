// The colour of entities, layers and styles (by layer, by block, palette
// index or true colour) and the 256-entry index palette, with the
// conversions between colours, names, user text, index numbers and RGB.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kavrel::color {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  constexpr bool operator==(const Rgb&) const noexcept = default;

  // Six hexadecimal digits after blanks and any number of '#': "#FF8000",
  // "##ff8000". Anything else gives no value.
  static std::optional<Rgb> parse_hex(std::string_view text) noexcept;
};

using Palette = std::array<Rgb, 256>;

// The index palette: 1-9 fixed, 10-249 hue sectors and shades, 250-255 greys;
// entry 0 is black.
Palette build_palette() noexcept;

// The process-wide palette, built once on first use (safe from any thread).
const Palette& palette() noexcept;

// The index in 1..255 whose palette colour is nearest; ties go to the lower
// index, so white gives 7 and red 1.
std::uint8_t nearest_aci(Rgb c) noexcept;

class Color {
 public:
  enum class Kind : std::uint8_t { ByLayer, ByBlock, Index, True };

  // ByLayer.
  constexpr Color() noexcept = default;

  static constexpr Color by_layer() noexcept { return Color(Kind::ByLayer, 0, {}); }
  static constexpr Color by_block() noexcept { return Color(Kind::ByBlock, 0, {}); }
  static constexpr Color from_index(std::uint8_t n) noexcept { return Color(Kind::Index, n, {}); }
  static constexpr Color from_rgb(Rgb c) noexcept { return Color(Kind::True, 0, c); }

  constexpr Kind kind() const noexcept { return kind_; }
  // The palette index of an Index colour (0 for the other kinds).
  constexpr std::uint8_t index() const noexcept { return index_; }
  // The components of a True colour (black for the other kinds).
  constexpr Rgb rgb() const noexcept { return rgb_; }

  // Same kind and, for Index and True, the same payload.
  constexpr bool operator==(const Color&) const noexcept = default;

  // "ByLayer", "ByBlock", "Red" … "White" for 1-7, "Color 8", "255,128,0".
  std::string name() const;
  // User text: colour names, "color N", bare numbers (0 by block, 256 by
  // layer), "#rrggbb" and "r,g,b"; case and surrounding blanks are ignored.
  static std::optional<Color> parse(std::string_view text);
  // 256 for ByLayer, 0 for ByBlock, the index, or the nearest index of a true
  // colour (never 0 or 256).
  std::uint16_t to_aci() const noexcept;
  // The RGB to draw with. ByLayer and ByBlock follow the given colour one
  // level; a colour that is itself ByLayer or ByBlock there draws white.
  Rgb resolve(const Color& layer, const Color& block) const noexcept;

 private:
  constexpr Color(Kind k, std::uint8_t n, Rgb c) noexcept : kind_(k), index_(n), rgb_(c) {}

  // The factories leave the unused payload zero, so defaulted equality
  // compares only what the kind carries.
  Kind kind_ = Kind::ByLayer;
  std::uint8_t index_ = 0;
  Rgb rgb_{};
};

}  // namespace kavrel::color
