// Bidirectional runs and levels on ICU's implementation of the algorithm.
#include "fonts/bidi.hpp"

#include <limits>
#include <memory>

#include <unicode/ubidi.h>
#include <unicode/utf16.h>

#include "base/utf8.hpp"

namespace kavrel::fonts::bidi {

namespace {

// The text in UTF-16 with, for every code unit, the index of its character.
struct Utf16 {
  std::vector<UChar> units;
  std::vector<std::size_t> char_of;
};

Utf16 to_utf16(std::span<const char32_t> chars) {
  Utf16 t;
  t.units.reserve(chars.size());
  t.char_of.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
    if (c >= 0x10000) {
      t.units.push_back(static_cast<UChar>(U16_LEAD(c)));
      t.units.push_back(static_cast<UChar>(U16_TRAIL(c)));
      t.char_of.push_back(i);
      t.char_of.push_back(i);
    } else {
      t.units.push_back(static_cast<UChar>(c));
      t.char_of.push_back(i);
    }
  }
  return t;
}

struct BidiCloser {
  void operator()(UBiDi* b) const noexcept { ubidi_close(b); }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiCloser>;

UBiDiLevel para_level(std::optional<Dir> dir) noexcept {
  if (!dir) return UBIDI_DEFAULT_LTR;
  return *dir == Dir::Rtl ? 1 : 0;
}

// Paragraph analysis of the whole text; null when ICU refuses it (a text too
// long for its 32-bit lengths, or no memory).
BidiPtr analyse(const std::vector<UChar>& units, std::optional<Dir> dir) {
  if (units.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  UErrorCode err = U_ZERO_ERROR;
  BidiPtr b(ubidi_open());
  if (!b) return nullptr;
  ubidi_setPara(b.get(), units.data(), static_cast<int32_t>(units.size()), para_level(dir), nullptr,
                &err);
  if (U_FAILURE(err)) return nullptr;
  return b;
}

}  // namespace

std::vector<VisualRun> visual_runs(std::span<const char32_t> chars, std::optional<Dir> dir) {
  std::vector<VisualRun> runs;
  if (chars.empty()) return runs;
  const Utf16 t = to_utf16(chars);
  const BidiPtr b = analyse(t.units, dir);
  if (!b) {
    runs.push_back({0, chars.size(), dir == Dir::Rtl});
    return runs;
  }
  UErrorCode err = U_ZERO_ERROR;
  const UBiDiLevel* levels = ubidi_getLevels(b.get(), &err);
  const int32_t count = ubidi_countRuns(b.get(), &err);
  if (U_FAILURE(err) || !levels) {
    runs.push_back({0, chars.size(), dir == Dir::Rtl});
    return runs;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t start = 0;
    int32_t len = 0;
    ubidi_getVisualRun(b.get(), i, &start, &len);
    if (len <= 0) continue;
    const auto s = static_cast<std::size_t>(start);
    const auto e = static_cast<std::size_t>(start + len);
    const std::size_t cs = t.char_of[s];
    const std::size_t ce = t.char_of[e - 1] + 1;
    if (cs >= ce) continue;
    runs.push_back({cs, ce, (levels[s] & 1) != 0});
  }
  return runs;
}

std::vector<std::uint8_t> char_levels(std::string_view text, std::optional<Dir> dir) {
  std::vector<char32_t> chars;
  chars.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();)
    chars.push_back(utf8_next(text, pos).value_or(kReplacementChar));
  std::vector<std::uint8_t> out;
  if (chars.empty()) return out;
  const Utf16 t = to_utf16(chars);
  const BidiPtr b = analyse(t.units, dir);
  UErrorCode err = U_ZERO_ERROR;
  const UBiDiLevel* levels = b ? ubidi_getLevels(b.get(), &err) : nullptr;
  if (!levels || U_FAILURE(err)) {
    out.assign(chars.size(), dir == Dir::Rtl ? 1 : 0);
    return out;
  }
  out.resize(chars.size());
  // The level of a character is the level of its first code unit.
  for (std::size_t u = t.units.size(); u-- > 0;) out[t.char_of[u]] = levels[u];
  return out;
}

}  // namespace kavrel::fonts::bidi
