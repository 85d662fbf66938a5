// Single-line texts longer than a frame can lay out (a record of megabytes)
// are drawn, measured and picked as their first characters and "..."
// (kMaxTextChars in all), on the screen and in plots alike, and the list
// counts them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "doc/drawing.hpp"
#include "doc/text.hpp"
#include "render/space.hpp"
#include "render/text.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

std::size_t chars_of(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Words, so that a readable view has strokes to draw: "alpha beta " ...
std::string words(std::size_t chars) {
  std::string out;
  out.reserve(chars);
  static constexpr std::string_view kWords[] = {"alpha ", "beta ", "gamma ", "delta "};
  for (std::size_t i = 0; out.size() < chars; ++i) out += kWords[i % 4];
  out.resize(chars);
  return out;
}

TEST(TextCut, ALongTextIsCutAtACharacterWithAnEllipsis) {
  const std::string e_acute = "\u00e9";
  struct Case {
    const char* what;
    std::string value;
    bool cut;
  } const cases[] = {
      {"short", "Room 12", false},
      {"exactly the most", words(kMaxTextChars), false},
      {"one more", words(kMaxTextChars + 1), true},
      {"two megabytes", words(2'000'000), true},
      // Twice as many bytes as characters: cut by characters, whole ones.
      {"two-byte characters", [&] {
         std::string s;
         for (std::size_t i = 0; i < kMaxTextChars + 5; ++i) s += e_acute;
         return s;
       }(), true},
      {"as many bytes as the most, fewer characters", std::string(kMaxTextChars / 2, 'x') + [&] {
         std::string s;
         for (std::size_t i = 0; i < kMaxTextChars / 4; ++i) s += e_acute;
         return s;
       }(), false},
  };
  for (const Case& c : cases) {
    std::string held;
    const std::string_view shown = shown_text(c.value, held);
    if (!c.cut) {
      EXPECT_EQ(shown.data(), c.value.data()) << c.what;
      EXPECT_EQ(shown.size(), c.value.size()) << c.what;
      continue;
    }
    ASSERT_TRUE(shown.ends_with("...")) << c.what;
    EXPECT_EQ(chars_of(shown), kMaxTextChars) << c.what;
    const std::string_view kept = shown.substr(0, shown.size() - 3);
    EXPECT_TRUE(std::string_view(c.value).starts_with(kept)) << c.what;
    // Cut again, the cut form stays as it is.
    std::string again;
    EXPECT_EQ(shown_text(shown, again).data(), shown.data()) << c.what;
    EXPECT_NE((static_cast<unsigned char>(c.value[kept.size()]) & 0xC0), 0x80) << c.what << ": cut inside a character";
  }
}

// A text of two million characters draws, at a readable size and in a
// plot, what its cut form draws; its picked box is that form's; the list
// counts it once.
TEST(TextCut, AGiantTextDrawsAndMeasuresAsItsCutForm) {
  const std::string giant = words(2'000'000);
  std::string held;
  const std::string cut(shown_text(giant, held));
  const auto drawing = [](std::string value) {
    doc::Drawing d = doc::Drawing::bare();
    doc::Text t;
    t.height = 1;
    t.value = std::move(value);
    EXPECT_TRUE(d.add(doc::Space::model(), doc::Common{}, t));
    return d;
  };
  const doc::Drawing whole = drawing(giant);
  const doc::Drawing shortened = drawing(cut);
  for (const bool plot : {false, true}) {
    BuildOptions o;
    o.tolerance = 0.01;  // readable: glyphs, not the line's box
    DisplayList a, b;
    build_space(a, whole, doc::Space::model(), o, plot);
    build_space(b, shortened, doc::Space::model(), o, plot);
    EXPECT_EQ(a.cut_texts, 1u) << plot;
    EXPECT_EQ(b.cut_texts, 0u) << plot;
    EXPECT_FALSE(a.truncated) << plot;
    EXPECT_GT(a.vertex_count(), 100'000u) << plot;
    EXPECT_EQ(a.vertex_count(), b.vertex_count()) << plot;
    EXPECT_EQ(a.extents, b.extents) << plot;
  }
  doc::Text t;
  t.height = 1;
  EXPECT_EQ(text_entity_bounds(whole, t, giant), text_entity_bounds(whole, t, cut));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
