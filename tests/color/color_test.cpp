/*
 * Tests the Color value type and the indexed palette behind it. The palette tests pin chosen
 * entries and the sharing of one table between threads, and the nearest-index test searches that
 * table for RGB colours. Parsing and naming are checked against each other by a round trip over
 * the indices. The last tests cover equality, conversion to an index, and the resolving of
 * by-layer and by-block colours to RGB.
 */
#include "color/color.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavrel::color {
namespace {
namespace KAVREL_UNITY_ID {


// Some colours occur twice, such as red at 1 and 10 and white at 7 and 255. The nearest-index test
// below depends on these duplicates for its ties.
TEST(Palette, FixedAndRuleEntries) {
  const Palette& p = palette();
  struct Case {
    int index;
    Rgb rgb;
  } cases[] = {
      {0, {0, 0, 0}},         {1, {255, 0, 0}},     {2, {255, 255, 0}},   {3, {0, 255, 0}},
      {4, {0, 255, 255}},     {5, {0, 0, 255}},     {6, {255, 0, 255}},   {7, {255, 255, 255}},
      {8, {128, 128, 128}},   {9, {192, 192, 192}}, {10, {255, 0, 0}},    {11, {255, 127, 127}},
      {12, {165, 0, 0}},      {13, {165, 82, 82}},  {19, {38, 19, 19}},   {20, {255, 63, 0}},
      {21, {255, 159, 127}},  {249, {38, 19, 23}},  {250, {51, 51, 51}},  {251, {91, 91, 91}},
      {254, {214, 214, 214}}, {255, {255, 255, 255}},
  };
  for (const auto& c : cases) EXPECT_EQ(p[static_cast<std::size_t>(c.index)], c.rgb) << c.index;
  // A freshly built table has to equal the shared one, entry for entry.
  EXPECT_EQ(build_palette(), p);
}

TEST(Palette, SharedAcrossThreads) {
  // The vector gets its full size before any thread starts, so each thread writes its own element
  // and nothing is reallocated. No lock is needed, and the joins come before the elements are
  // read.
  std::vector<const Palette*> seen(8);
  std::vector<std::thread> threads;
  // `i` is captured by value because the loop goes on changing it while earlier threads may still
  // be running.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &palette(); });
  for (auto& t : threads) t.join();
  for (const Palette* p : seen) EXPECT_EQ(p, &palette());
}

// Distances are squared sums over the channels. For black, a lone channel of 38 gives 38 * 38 =
// 1444, while entry 19, {38, 19, 19}, gives 1444 + 361 + 361 = 2166. Entry 0 would match exactly
// but is left out of the search.
TEST(NearestAci, Cases) {
  struct Case {
    Rgb rgb;
    int want;
  } cases[] = {
      {{255, 255, 255}, 7},  // not 255: ties go to the lower index
      {{128, 128, 128}, 8},
      {{0, 0, 0}, 18},       // never 0; the first at distance 1444
      {{255, 128, 0}, 30},
      {{255, 0, 0}, 1},      // not 10
      {{51, 51, 51}, 250},
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_aci(c.rgb), c.want);
}

// A bare number covers 0 to 256, where 0 means by-block and 256 by-layer. After the word `color`
// and a blank, both ends are refused and 12 is an index. Hex needs a leading `#` here, unlike in
// Rgb::parse_hex.
TEST(ColorParse, Cases) {
  struct Case {
    std::string text;
    std::optional<Color> want;
  } cases[] = {
      {"  BYLAYER\t", Color::by_layer()},
      {"ByBlock", Color::by_block()},
      {"Black", Color::from_index(7)},
      {"white", Color::from_index(7)},
      {"\u00a0magenta\u3000", Color::from_index(6)},  // Unicode blanks are trimmed
      {"0", Color::by_block()},
      {"256", Color::by_layer()},
      {"+7", Color::from_index(7)},
      {"255", Color::from_index(255)},
      {"257", std::nullopt},
      {"-1", std::nullopt},
      {"70000", std::nullopt},
      {"color 0", std::nullopt},
      {"Color  12", Color::from_index(12)},
      {"color +12", Color::from_index(12)},
      {"color12", std::nullopt},
      {"color 256", std::nullopt},
      {"color red", std::nullopt},
      {"#FF8000", Color::from_rgb({255, 128, 0})},
      {"##ff8000", Color::from_rgb({255, 128, 0})},
      {"#ff80", std::nullopt},
      {"#ff8000x", std::nullopt},
      {"255, 128 ,0", Color::from_rgb({255, 128, 0})},
      {"+1,2,3", Color::from_rgb({1, 2, 3})},
      {"1,2", std::nullopt},
      {"1,2,3,4", std::nullopt},
      {"1,,3", std::nullopt},
      {"1,2,256", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"ff8000", std::nullopt},
  };
  // The quotes in the failure message make leading and trailing blanks of the input visible.
  for (const auto& c : cases) EXPECT_EQ(Color::parse(c.text), c.want) << '"' << c.text << '"';
}

TEST(RgbParseHex, Cases) {
  EXPECT_EQ(Rgb::parse_hex(" #0a0B0c "), (Rgb{10, 11, 12}));
  EXPECT_EQ(Rgb::parse_hex("ff8000"), (Rgb{255, 128, 0}));
  // The digits are read in pairs: `+f` gives 15, `80` gives 128 and `00` gives 0. A minus in the
  // same place is refused.
  EXPECT_EQ(Rgb::parse_hex("+f8000"), (Rgb{15, 128, 0}));  // a sign standing for a digit
  EXPECT_FALSE(Rgb::parse_hex("-f8000"));
  EXPECT_FALSE(Rgb::parse_hex("ff80 0"));
  EXPECT_FALSE(Rgb::parse_hex("\xc3\xa9\x66\x66\x66\x66"));  // six bytes, not all ASCII
  EXPECT_FALSE(Rgb::parse_hex("#"));
}

TEST(ColorName, NamesAndRoundTrip) {
  EXPECT_EQ(Color::by_layer().name(), "ByLayer");
  EXPECT_EQ(Color::by_block().name(), "ByBlock");
  EXPECT_EQ(Color::from_index(1).name(), "Red");
  EXPECT_EQ(Color::from_index(7).name(), "White");
  EXPECT_EQ(Color::from_index(0).name(), "Color 0");
  EXPECT_EQ(Color::from_index(8).name(), "Color 8");
  EXPECT_EQ(Color::from_rgb({255, 128, 0}).name(), "255,128,0");
  // Every name reads back as its colour, except index 0's.
  for (int i = 1; i <= 255; ++i) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    const Color c = Color::from_index(static_cast<std::uint8_t>(i));
    EXPECT_EQ(Color::parse(c.name()), c) << i;
  }
  for (const Color c : {Color::by_layer(), Color::by_block(), Color::from_rgb({0, 0, 0}), Color::from_rgb({1, 2, 3})}) {
    EXPECT_EQ(Color::parse(c.name()), c) << c.name();
  }
  // The name is `Color 0`, and the parser refuses 0 after the word `color`, so this index has no
  // way back from its name.
  EXPECT_FALSE(Color::parse(Color::from_index(0).name()));
}

// Colours that look alike or share an index still differ: index 0 and by-block both convert to 0,
// and index 1 shows the same red as {255, 0, 0}.
TEST(Color, EqualityIsStructural) {
  EXPECT_EQ(Color(), Color::by_layer());
  EXPECT_NE(Color::by_layer(), Color::by_block());
  EXPECT_NE(Color::from_index(0), Color::by_block());
  EXPECT_NE(Color::from_index(1), Color::from_rgb({255, 0, 0}));
  EXPECT_NE(Color::from_rgb({1, 2, 3}), Color::from_rgb({1, 2, 4}));
}

TEST(Color, ToAciAndResolve) {
  EXPECT_EQ(Color::by_layer().to_aci(), 256);
  EXPECT_EQ(Color::by_block().to_aci(), 0);
  EXPECT_EQ(Color::from_index(0).to_aci(), 0);
  EXPECT_EQ(Color::from_index(42).to_aci(), 42);
  // An RGB colour converts through the nearest palette entry, so black becomes 18 here, not 0.
  EXPECT_EQ(Color::from_rgb({255, 0, 0}).to_aci(), 1);
  EXPECT_EQ(Color::from_rgb({0, 0, 0}).to_aci(), 18);

  const Color idx3 = Color::from_index(3);
  // The first argument stands in for by-layer and the second for by-block. A layer colour that is
  // itself by-block gives white; it does not go on to the second argument, which would give green.
  EXPECT_EQ(Color::by_layer().resolve(Color::by_block(), idx3), (Rgb{255, 255, 255}));
  EXPECT_EQ(Color::by_block().resolve(Color::by_layer(), idx3), (Rgb{0, 255, 0}));
  EXPECT_EQ(Color::by_layer().resolve(Color::from_rgb({1, 2, 3}), idx3), (Rgb{1, 2, 3}));
  // An explicit index 0 is looked up in the palette and gives black, although by-block has the
  // same number.
  EXPECT_EQ(Color::from_index(0).resolve(idx3, idx3), (Rgb{0, 0, 0}));
  EXPECT_EQ(Color::from_rgb({9, 8, 7}).resolve(idx3, idx3), (Rgb{9, 8, 7}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::color
