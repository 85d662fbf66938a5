// Bidirectional runs and levels on ICU's implementation of the algorithm.
#include "fonts/bidi.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "base/utf8.hpp"
#include "fonts/chars.hpp"

namespace kavrel::fonts::bidi {

namespace {

// The text in UTF-16 with, for every code unit, the index of its character.
struct Utf16 {
  std::vector<UChar> units;
  std::vector<std::size_t> char_of;
};

// Lines up to this many code units keep the room made for them on their
// thread; a longer line's room is given back.
constexpr std::size_t kKeptUnits = 4096;

// Fills the calling thread's room, kept from line to line.
const Utf16& to_utf16(std::span<const char32_t> chars) {
  thread_local Utf16 t;
  if (t.units.capacity() > kKeptUnits) t = Utf16{};
  t.units.clear();
  t.char_of.clear();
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

UBiDiLevel para_level(std::optional<Dir> dir) noexcept {
  if (!dir) return UBIDI_DEFAULT_LTR;
  return *dir == Dir::Rtl ? 1 : 0;
}

// The calling thread's analyser, opened once: ICU keeps its arrays for
// levels and runs from one paragraph to the next, where an analyser opened
// for every line allocated and freed them each time. Null when ICU could
// not open one.
UBiDi* thread_bidi() {
  struct Held {
    UBiDi* bidi = ubidi_open();
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
      if (bidi) ubidi_close(bidi);
    }
  };
  thread_local Held held;
  return held.bidi;
}

struct BidiCloser {
  bool owned = true;  // the thread's own analyser stays open
  void operator()(UBiDi* b) const noexcept {
    if (owned) ubidi_close(b);
  }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiCloser>;

// Paragraph analysis of the whole text: by the thread's analyser (valid
// until its next use) for a line of usual length, by one of its own for a
// longer line, so that no thread keeps arrays for it. Null when ICU refuses
// it (a text too long for its 32-bit lengths, or no memory).
BidiPtr analyse(const std::vector<UChar>& units, std::optional<Dir> dir) {
  if (units.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  BidiPtr b = units.size() <= kKeptUnits ? BidiPtr(thread_bidi(), BidiCloser{/*owned=*/false})
                                         : BidiPtr(ubidi_open());
  if (!b) return nullptr;
  UErrorCode err = U_ZERO_ERROR;
  ubidi_setPara(b.get(), units.data(), static_cast<int32_t>(units.size()), para_level(dir), nullptr, &err);
  if (U_FAILURE(err)) return nullptr;
  return b;
}

// Whether every character of the line resolves to level 1, as the
// algorithm resolves it: a right-to-left paragraph (given, or told by its
// first strong character) whose only strong characters are R and AL, with
// no numbers, explicit or isolating formats, boundary neutrals or
// paragraph ends. Its marks, separators and neutrals then all resolve to R
// or to the paragraph's level. Most lines of Arabic or Hebrew text are such
// lines; they need no paragraph analysis, whose code a user's first
// shaping of a line met cold.
bool all_right_to_left(std::span<const char32_t> chars, std::optional<Dir> dir) {
  if (dir == Dir::Ltr) return false;
  bool strong = dir == Dir::Rtl;
  for (char32_t c : chars) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;  // as to_utf16() reads it
    switch (u_charDirection(static_cast<UChar32>(c))) {
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
        strong = true;
        break;
      case U_DIR_NON_SPACING_MARK:
      case U_WHITE_SPACE_NEUTRAL:
      case U_OTHER_NEUTRAL:
      case U_SEGMENT_SEPARATOR:
      case U_COMMON_NUMBER_SEPARATOR:
      case U_EUROPEAN_NUMBER_SEPARATOR:
      case U_EUROPEAN_NUMBER_TERMINATOR:
        break;
      default:
        return false;
    }
  }
  return strong;
}

}  // namespace

std::vector<VisualRun> visual_runs(std::span<const char32_t> chars, std::optional<Dir> dir) {
  std::vector<VisualRun> runs;
  if (chars.empty()) return runs;
  if (all_right_to_left(chars, dir)) {
    runs.push_back({0, chars.size(), true});
    return runs;
  }
  const Utf16& t = to_utf16(chars);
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
  const Utf16& t = to_utf16(chars);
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

namespace {

// Below U+0100 the only strong characters are the left-to-right letters:
// answered here, a line of Latin text (a dimension's measurement, a label)
// never wakes the character database, whose first look-up in a process
// reads its code and tables cold.
constexpr bool is_latin1_letter(char32_t c) noexcept {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

}  // namespace

std::optional<Dir> first_strong(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_char(text, pos);
    if (c < 0x100) {
      if (is_latin1_letter(c)) return Dir::Ltr;
      continue;
    }
    switch (u_charDirection(static_cast<UChar32>(c))) {
      case U_LEFT_TO_RIGHT:
        return Dir::Ltr;
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
        return Dir::Rtl;
      default:
        break;
    }
  }
  return std::nullopt;
}

// [SECTION] Arabic joining

namespace {

struct Range {
  char32_t lo;
  char32_t hi;
};

constexpr Range kDual[] = {
    {0x0620, 0x0620}, {0x0626, 0x0626}, {0x0628, 0x0628}, {0x062A, 0x062E}, {0x0633, 0x063F},
    {0x0641, 0x0647}, {0x0649, 0x064A}, {0x066E, 0x066F}, {0x0678, 0x0687}, {0x069A, 0x06BF},
    {0x06C1, 0x06C2}, {0x06CC, 0x06CC}, {0x06CE, 0x06CE}, {0x06D0, 0x06D1}, {0x06FA, 0x06FC},
    {0x06FF, 0x06FF}, {0x0750, 0x0758}, {0x075C, 0x076A}, {0x076D, 0x0770}, {0x0772, 0x0772},
    {0x0775, 0x0777}, {0x077A, 0x077F},
};

constexpr Range kRight[] = {
    {0x0622, 0x0625}, {0x0627, 0x0627}, {0x0629, 0x0629}, {0x062F, 0x0632}, {0x0648, 0x0648},
    {0x0671, 0x0673}, {0x0675, 0x0677}, {0x0688, 0x0699}, {0x06C0, 0x06C0}, {0x06C3, 0x06CB},
    {0x06CD, 0x06CD}, {0x06CF, 0x06CF}, {0x06D2, 0x06D3}, {0x06D5, 0x06D5}, {0x06EE, 0x06EF},
    {0x0759, 0x075B}, {0x076B, 0x076C}, {0x0771, 0x0771}, {0x0773, 0x0774}, {0x0778, 0x0779},
};

template <std::size_t N>
bool in_ranges(const Range (&ranges)[N], char32_t c) noexcept {
  for (const Range& r : ranges)
    if (c >= r.lo && c <= r.hi) return true;
  return false;
}

// Letter, first presentation form (isolated), number of forms.
struct FormEntry {
  char32_t letter;
  char32_t first;
  std::uint8_t count;
};

constexpr FormEntry kForms[] = {
    {0x0621, 0xFE80, 1}, {0x0622, 0xFE81, 2}, {0x0623, 0xFE83, 2}, {0x0624, 0xFE85, 2},
    {0x0625, 0xFE87, 2}, {0x0626, 0xFE89, 4}, {0x0627, 0xFE8D, 2}, {0x0628, 0xFE8F, 4},
    {0x0629, 0xFE93, 2}, {0x062A, 0xFE95, 4}, {0x062B, 0xFE99, 4}, {0x062C, 0xFE9D, 4},
    {0x062D, 0xFEA1, 4}, {0x062E, 0xFEA5, 4}, {0x062F, 0xFEA9, 2}, {0x0630, 0xFEAB, 2},
    {0x0631, 0xFEAD, 2}, {0x0632, 0xFEAF, 2}, {0x0633, 0xFEB1, 4}, {0x0634, 0xFEB5, 4},
    {0x0635, 0xFEB9, 4}, {0x0636, 0xFEBD, 4}, {0x0637, 0xFEC1, 4}, {0x0638, 0xFEC5, 4},
    {0x0639, 0xFEC9, 4}, {0x063A, 0xFECD, 4}, {0x0641, 0xFED1, 4}, {0x0642, 0xFED5, 4},
    {0x0643, 0xFED9, 4}, {0x0644, 0xFEDD, 4}, {0x0645, 0xFEE1, 4}, {0x0646, 0xFEE5, 4},
    {0x0647, 0xFEE9, 4}, {0x0648, 0xFEED, 2}, {0x0649, 0xFEEF, 2}, {0x064A, 0xFEF1, 4},
    {0x0671, 0xFB50, 2}, {0x0679, 0xFB66, 4}, {0x067E, 0xFB56, 4}, {0x0686, 0xFB7A, 4},
    {0x0688, 0xFB88, 2}, {0x0691, 0xFB8C, 2}, {0x0698, 0xFB8A, 2}, {0x06A9, 0xFB8E, 4},
    {0x06AF, 0xFB92, 4}, {0x06BA, 0xFB9E, 2}, {0x06BE, 0xFBAA, 4}, {0x06C0, 0xFBA4, 2},
    {0x06C1, 0xFBA6, 4}, {0x06CC, 0xFBFC, 4}, {0x06D2, 0xFBAE, 2},
};

}  // namespace

Jt joining_type(char32_t c) noexcept {
  if (c == 0x0640 || c == 0x200D) return Jt::C;
  if (in_ranges(kDual, c)) return Jt::D;
  if (in_ranges(kRight, c)) return Jt::R;
  if (c <= 0x10FFFF && u_charDirection(static_cast<UChar32>(c)) == U_DIR_NON_SPACING_MARK) return Jt::T;
  return Jt::U;
}

std::vector<std::optional<std::uint8_t>> joining_forms(std::span<const char32_t> chars) {
  const std::size_t n = chars.size();
  std::vector<Jt> types(n);
  for (std::size_t i = 0; i < n; ++i) types[i] = joining_type(chars[i]);
  // The nearest non-transparent neighbour on each side, found in two linear
  // passes so that long runs of marks stay cheap.
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> prev(n, kNone);
  std::vector<std::size_t> next(n, kNone);
  for (std::size_t i = 0, last = kNone; i < n; ++i) {
    prev[i] = last;
    if (types[i] != Jt::T) last = i;
  }
  for (std::size_t i = n, last = kNone; i-- > 0;) {
    next[i] = last;
    if (types[i] != Jt::T) last = i;
  }
  std::vector<std::optional<std::uint8_t>> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Jt t = types[i];
    if (t != Jt::R && t != Jt::D) continue;
    const bool joins_prev = prev[i] != kNone && (types[prev[i]] == Jt::D || types[prev[i]] == Jt::C);
    const bool joins_next = t == Jt::D && next[i] != kNone && types[next[i]] != Jt::U;
    out[i] = static_cast<std::uint8_t>((joins_prev ? kFinal : 0) | (joins_next ? kInitial : 0));
  }
  return out;
}

std::optional<char32_t> presentation_form(char32_t c, std::uint8_t form) noexcept {
  const auto* it = std::find_if(std::begin(kForms), std::end(kForms),
                                [c](const FormEntry& e) { return e.letter == c; });
  if (it == std::end(kForms)) return std::nullopt;
  const std::uint8_t f = form < it->count ? form : static_cast<std::uint8_t>(form & 1);
  if (f >= it->count) return std::nullopt;
  return it->first + f;
}

}  // namespace kavrel::fonts::bidi
