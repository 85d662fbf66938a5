// .lin and .pat texts that are not valid UTF-8: everything a reader hands
// back, warnings included, is read from the repaired text and reads as that
// text reads, whatever the walk over the lines still holds when it ends. The
// sweeps build their inputs from a fixed seed, so every run reads the same.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "doc/lin_pat.hpp"

namespace kavrel::doc::files {
namespace {
namespace KAVREL_UNITY_ID {

using namespace std::string_literals;

// U+FFFD, what a byte that is not UTF-8 is read as.
constexpr std::string_view kBad = "\xEF\xBF\xBD";

TEST(LinPatUtf8, ADefinitionLeftWaitingAtTheEndIsNamedFromTheRepairedText) {
  const std::string long_name(40, 'N');  // longer than a short string holds in place
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> warnings;
  } cases[] = {
      {"the last line", "*A\xFF"s, {"line 1: linetype A" + std::string(kBad) + " has no pattern line; skipped"}},
      {"a definition after one with a description",
       "*A,\xFF desc\n*B,x"s,
       {"line 1: linetype A has no pattern line; skipped", "line 2: linetype B has no pattern line; skipped"}},
      {"a long name", "*" + long_name + "\xFF\r\n", {"line 1: linetype " + long_name + std::string(kBad) +
                                                    " has no pattern line; skipped"}},
      {"after a taken definition and a comment",
       "*A,a\nA,.5,-.25\n; \xC0\n*" + long_name + ",d\n",
       {"line 4: linetype " + long_name + " has no pattern line; skipped"}},
      {"after a refused pattern line",
       "*A\nA,x\xE2\x82\n*B,\xF4\x90\x80\x80\n\n"s,
       {"line 2: linetype A: `x" + std::string(kBad) + "` is not a dash length; skipped",
        "line 3: linetype B has no pattern line; skipped"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Parsed<Linetype> lin = parse_lin(c.text);
    EXPECT_EQ(lin.warnings, c.warnings);
  }
}

TEST(LinPatUtf8, APatternLeftWaitingAtTheEndIsNamedFromTheRepairedText) {
  const Parsed<UserPattern> pat = parse_pat("*P,\xFF\n0,0,0,0,1\n*Q\xFF"s);
  ASSERT_EQ(pat.items.size(), 1u);
  EXPECT_EQ(pat.items[0].description, kBad);
  EXPECT_EQ(pat.warnings,
            std::vector<std::string>{"line 3: pattern Q" + std::string(kBad) + " has no line families; skipped"});
}

// [SECTION] Sweeps

// SplitMix64: the same numbers on every standard library.
class Numbers {
 public:
  explicit Numbers(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

// Bytes that are not UTF-8 on their own: a stray continuation, lead bytes
// cut short, never-used bytes, an overlong form, a surrogate, past U+10FFFF.
const std::string_view kInvalid[] = {"\x80",     "\xBF",     "\xC0",         "\xC1\xBF", "\xE2\x82",
                                     "\xF0\x9F", "\xFE",     "\xFF",         "\xE0\x80\xAF",
                                     "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80"};

// Pieces of definition files of both kinds, so that each sweep reaches every
// state of its reader: definitions waiting, taken, refused and repeated.
const std::string_view kPieces[] = {
    "*", "*", "*", "A", "DASH", "Zz_9", ",", ",", " ", "\t", "desc", "\xC3\xA9", "\n", "\n", "\n", "\r\n", "\r",
    ";", "A,.5,-.25", "A,1,-.5,0,-.5", ",[\"T\",STANDARD,S=.1,X=-.1]", ",[\"\xC3\xA9\",S]", ",[BOX,ltypeshp.shx]",
    "-.125", "0,0,0,0,.125", "45,0,0,0,.25,.5,-.25", "90, 1, 2, 3", "x", "[", "]", "\"", "\xEF\xBB\xBF",
};

std::string generated(Numbers& n) {
  std::string s;
  const std::size_t count = 1 + n.below(24);
  for (std::size_t i = 0; i < count; ++i) {
    if (n.below(4) == 0) {
      s += kInvalid[n.below(std::size(kInvalid))];
    } else {
      s += kPieces[n.below(std::size(kPieces))];
    }
  }
  // Half of them end in the middle of a definition, where a waiting one is
  // named after the walk.
  if (n.below(2) == 0) s += "\n*W" + std::string(n.below(40), 'w') + std::string(kInvalid[n.below(4)]);
  return s;
}

template <class T>
void expect_utf8(const Parsed<T>& parsed, const std::string& text) {
  for (const std::string& w : parsed.warnings) EXPECT_TRUE(is_valid_utf8(w)) << testing::PrintToString(text);
  for (const T& item : parsed.items) {
    EXPECT_TRUE(is_valid_utf8(item.name)) << testing::PrintToString(text);
    EXPECT_TRUE(is_valid_utf8(item.description)) << testing::PrintToString(text);
  }
}

TEST(LinPatUtf8, LinTextsReadAsTheirRepairedText) {
  Numbers n(0x11A5EED);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = generated(n);
    const Parsed<Linetype> lin = parse_lin(text);
    const Parsed<Linetype> repaired = parse_lin(utf8_lossy(text));
    ASSERT_EQ(lin.warnings, repaired.warnings) << testing::PrintToString(text);
    ASSERT_EQ(lin.items, repaired.items) << testing::PrintToString(text);
    expect_utf8(lin, text);
  }
}

TEST(LinPatUtf8, PatTextsReadAsTheirRepairedText) {
  Numbers n(0x9A75EED);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = generated(n);
    const Parsed<UserPattern> pat = parse_pat(text);
    const Parsed<UserPattern> repaired = parse_pat(utf8_lossy(text));
    ASSERT_EQ(pat.warnings, repaired.warnings) << testing::PrintToString(text);
    ASSERT_EQ(pat.items, repaired.items) << testing::PrintToString(text);
    expect_utf8(pat, text);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc::files
