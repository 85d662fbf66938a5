// Colour values, the index palette and their text forms.
#include "color/color.hpp"

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"

namespace kavrel::color {

namespace {

// Rounds down, so level 255 at part 0.5 gives 127.
std::uint8_t shade_byte(double level, double part) noexcept {
  return static_cast<std::uint8_t>(std::clamp(saturating_cast<int>(std::floor(level * part)), 0, 255));
}

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Entries 10 to 249 are six hue sectors of four steps of ten shades, and the index is split back
// into these. Index 30 has k = 20, so sector 0, step 2, shade 0: a is 0.5, the hue is (1, 0.5, 0)
// and at level 255 the entry is 255,127,0.
Palette build_palette() noexcept {
  Palette p{};
  static constexpr Rgb kFixed[10] = {{0, 0, 0},       {255, 0, 0},   {255, 255, 0},   {0, 255, 0},
                                     {0, 255, 255},   {0, 0, 255},   {255, 0, 255},   {255, 255, 255},
                                     {128, 128, 128}, {192, 192, 192}};
  std::copy(std::begin(kFixed), std::end(kFixed), p.begin());
  // Each level serves two neighbouring shades, the even one pure and the odd one blended: 10 is
  // 255,0,0, 11 is 255,127,127 and 12 drops to 165,0,0.
  static constexpr double kLevel[5] = {255, 165, 127, 76, 38};
  for (int i = 10; i < 250; ++i) {
    const int k = i - 10;
    const int sector = k / 40;
    const int step = k % 40 / 10;
    const int shade = k % 10;
    const double a = step / 4.0;
    double rgb[3] = {};
    // In each sector one component moves while the other two stay at 0 or 1. Since a stops at
    // 0.75, the full value is first reached by step 0 of the next sector, and no hue appears
    // twice.
    switch (sector) {
      case 0: rgb[0] = 1, rgb[1] = a, rgb[2] = 0; break;
      case 1: rgb[0] = 1 - a, rgb[1] = 1, rgb[2] = 0; break;
      case 2: rgb[0] = 0, rgb[1] = 1, rgb[2] = a; break;
      case 3: rgb[0] = 0, rgb[1] = 1 - a, rgb[2] = 1; break;
      case 4: rgb[0] = a, rgb[1] = 0, rgb[2] = 1; break;
      default: rgb[0] = 1, rgb[1] = 0, rgb[2] = 1 - a; break;
    }
    // Odd shades are blended half-way towards white first.
    if (shade % 2 == 1) {
      for (double& c : rgb) c = c * 0.5 + 0.5;
    }
    const double level = kLevel[shade / 2];
    p[static_cast<std::size_t>(i)] = {shade_byte(level, rgb[0]), shade_byte(level, rgb[1]), shade_byte(level, rgb[2])};
  }
  static constexpr std::uint8_t kGreys[6] = {51, 91, 132, 173, 214, 255};
  for (int i = 0; i < 6; ++i) p[static_cast<std::size_t>(250 + i)] = {kGreys[i], kGreys[i], kGreys[i]};
  return p;
}

const Palette& palette() noexcept {
  static const Palette table = build_palette();
  return table;
}

std::uint8_t nearest_aci(Rgb c) noexcept {
  const Palette& p = palette();
  int best = 1;
  long best_d = -1;
  // Entry 0 is passed over because to_aci uses 0 for ByBlock. Black therefore gives 18, which is
  // 38,0,0 and the lowest of the entries at that distance.
  for (int i = 1; i <= 255; ++i) {
    const Rgb q = p[static_cast<std::size_t>(i)];
    const long dr = long{c.r} - q.r;
    const long dg = long{c.g} - q.g;
    const long db = long{c.b} - q.b;
    const long d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the first of equal distances; a negative best_d means nothing
    // has been compared yet.
    if (best_d < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return static_cast<std::uint8_t>(best);
}

std::optional<Rgb> Rgb::parse_hex(std::string_view text) noexcept {
  std::string_view s = trim_white_space(text);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  // The length is checked before a '+' is dropped, so "+12345" passes and is read as 012345, while
  // the short form "#FFF" is refused.
  if (s.size() != 6) return std::nullopt;
  // The six bytes are read as one number, so a leading '+' may stand in for
  // the first digit.
  if (s.front() == '+') s.remove_prefix(1);
  std::uint32_t v = 0;
  for (const char ch : s) {
    const int d = hex_digit(ch);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  // Shifts bind tighter than &, so each part is shifted first and masked after: FF8000 gives 255,
  // 128, 0.
  return Rgb{static_cast<std::uint8_t>(v >> 16 & 0xFF), static_cast<std::uint8_t>(v >> 8 & 0xFF),
             static_cast<std::uint8_t>(v & 0xFF)};
}

std::string Color::name() const {
  switch (kind_) {
    case Kind::ByLayer:
      return "ByLayer";
    case Kind::ByBlock:
      return "ByBlock";
    case Kind::Index: {
      static constexpr const char* kNames[8] = {nullptr, "Red", "Yellow", "Green", "Cyan", "Blue", "Magenta", "White"};
      // The range test also keeps the null entry at 0 from being returned; index 0 is named "Color
      // 0".
      if (index_ >= 1 && index_ <= 7) return kNames[index_];
      return "Color " + std::to_string(index_);
    }
    case Kind::True:
      return std::to_string(rgb_.r) + "," + std::to_string(rgb_.g) + "," + std::to_string(rgb_.b);
  }
  // Reaching this point is undefined behaviour, so a new Kind needs its own case in each switch
  // that ends this way.
  std::unreachable();
}

// Tries names, then "color N", a bare number, '#' and last a comma list. Once the prefix, number
// or '#' form matches, its failure is final and later forms are not tried.
std::optional<Color> Color::parse(std::string_view text) {
  const std::string s = ascii_lowercase(trim_white_space(text));
  struct Named {
    std::string_view name;
    Color color;
  };
  // The names must be lower case, because they are compared with the lower-cased input. "black"
  // shares index 7 with "white", so name() gives it back as "White".
  static constexpr Named kNamed[] = {
      {"red", from_index(1)},   {"yellow", from_index(2)},  {"green", from_index(3)},
      {"cyan", from_index(4)},  {"blue", from_index(5)},    {"magenta", from_index(6)},
      {"white", from_index(7)}, {"black", from_index(7)},   {"bylayer", by_layer()},
      {"byblock", by_block()},
  };
  for (const Named& n : kNamed) {
    if (s == n.name) return n.color;
  }
  constexpr std::string_view kPrefix = "color ";
  if (s.starts_with(kPrefix)) {
    const auto n = parse_int<std::uint8_t>(trim_white_space(std::string_view(s).substr(kPrefix.size())));
    // Zero is refused after the "color" prefix, although a bare 0 means ByBlock.
    if (!n || *n == 0) return std::nullopt;
    return from_index(*n);
  }
  // Read as 16 bits because 256, which stands for ByLayer, does not fit in a byte.
  if (const auto n = parse_int<std::uint16_t>(s)) {
    if (*n == 0) return by_block();
    if (*n <= 255) return from_index(static_cast<std::uint8_t>(*n));
    if (*n == 256) return by_layer();
    return std::nullopt;
  }
  if (!s.empty() && s.front() == '#') {
    if (const auto rgb = Rgb::parse_hex(s)) return from_rgb(*rgb);
    return std::nullopt;
  }
  std::uint8_t parts[3] = {};
  std::size_t count = 0;
  std::string_view rest = s;
  while (true) {
    const std::size_t comma = rest.find(',');
    // Checked before the store, so a fourth part ends the parse and does not write past parts.
    if (count == 3) return std::nullopt;
    const auto n = parse_int<std::uint8_t>(trim_white_space(rest.substr(0, comma)));
    if (!n) return std::nullopt;
    parts[count++] = *n;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // Fewer than three parts, as in "1,2", leave the loop normally and are refused here.
  if (count != 3) return std::nullopt;
  return from_rgb({parts[0], parts[1], parts[2]});
}

std::uint16_t Color::to_aci() const noexcept {
  switch (kind_) {
    case Kind::ByLayer:
      return 256;
    case Kind::ByBlock:
      return 0;
    case Kind::Index:
      return index_;
    case Kind::True:
      return nearest_aci(rgb_);
  }
  std::unreachable();
}

namespace {

// One level of indirection only: a by-layer or by-block colour found there
// draws with palette entry 7.
Rgb resolve_direct(const Color& c) noexcept {
  switch (c.kind()) {
    case Color::Kind::True:
      return c.rgb();
    case Color::Kind::Index:
      // The index is a byte and the palette has 256 entries, so no range check is needed.
      return palette()[c.index()];
    case Color::Kind::ByLayer:
    case Color::Kind::ByBlock:
      return palette()[7];
  }
  std::unreachable();
}

}  // namespace

// A layer colour that is itself ByBlock gives entry 7; the block argument is not consulted for it.
Rgb Color::resolve(const Color& layer, const Color& block) const noexcept {
  switch (kind_) {
    case Kind::ByLayer:
      return resolve_direct(layer);
    case Kind::ByBlock:
      return resolve_direct(block);
    case Kind::Index:
    case Kind::True:
      return resolve_direct(*this);
  }
  std::unreachable();
}

}  // namespace kavrel::color
