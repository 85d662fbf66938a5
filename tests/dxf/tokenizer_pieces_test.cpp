// Reading in pieces on several threads gives exactly what reading in one
// piece gives: the same tags, the same error with the same details, the same
// warnings, wherever the cuts fall.
#include "dxf/tokenizer_pieces.hpp"

#include <gtest/gtest.h>

#include "corpus.hpp"
#include "print.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "base/utf8.hpp"
#include "dxf/codepage.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tokenizer.hpp"
#include "support/paths.hpp"

namespace kavrel::dxf {
namespace {
namespace KAVREL_UNITY_ID {

using namespace std::string_literals;
using Result = std::expected<std::vector<Tag>, DxfError>;
using Cuts = std::vector<std::size_t>;

constexpr std::uint64_t kNoLimit = UINT64_MAX;

std::string describe(const Result& r) {
  if (!r) return "error: " + r.error().display();
  std::string s = std::to_string(r->size()) + " tags";
  if (!r->empty()) s += ", last " + std::to_string(r->back().code) + " `" + r->back().str() + "`";
  return s;
}

// Equal results, or where they part.
::testing::AssertionResult same(const Result& want, const Result& got) {
  if (want.has_value() != got.has_value() || (!want && want.error() != got.error())) {
    return ::testing::AssertionFailure() << "want " << describe(want) << ", got " << describe(got);
  }
  if (!want) return ::testing::AssertionSuccess();
  for (std::size_t i = 0; i < std::min(want->size(), got->size()); ++i) {
    if ((*want)[i] != (*got)[i]) {
      return ::testing::AssertionFailure() << "tag " << i << ": want " << (*want)[i].code << " `" << (*want)[i].str()
                                           << "`, got " << (*got)[i].code << " `" << (*got)[i].str() << "`";
    }
  }
  if (want->size() != got->size()) return ::testing::AssertionFailure() << "want " << describe(want) << ", got " << describe(got);
  return ::testing::AssertionSuccess();
}

std::string cuts_text(const Cuts& cuts) {
  std::string s = "cuts";
  for (const std::size_t c : cuts) s += " " + std::to_string(c);
  return s;
}

Result ascii_cut(std::string_view text, std::uint64_t limit, const Cuts& cuts) {
  return detail::parse_ascii_split(text, limit, detail::split_lines(text, cuts));
}

struct BinaryRead {
  Result tags;
  std::vector<std::string> warnings;
};

BinaryRead binary_cut(std::string_view body, std::uint64_t limit, const Cuts& cuts) {
  BinaryRead r;
  r.tags = detail::parse_binary_cut(body, limit, r.warnings, cuts);
  return r;
}

// Cut sets for an input of n bytes: single cuts (every byte by default),
// pairs and triples on a coarser grid, and the even splits into 2 to 9 pieces.
std::vector<Cuts> cut_sets(std::size_t n, std::size_t single_step, std::size_t pair_step) {
  std::vector<Cuts> sets;
  for (std::size_t c = 0; c <= n; c += single_step) sets.push_back({c});
  for (std::size_t a = 1; a < n; a += pair_step) {
    for (std::size_t b = a + 1; b < n; b += pair_step) sets.push_back({a, b});
  }
  for (std::size_t a = 3; a < n; a += 5 * pair_step) {
    for (std::size_t b = a + 7; b < n; b += 5 * pair_step) {
      for (std::size_t c = b + 11; c < n; c += 5 * pair_step) sets.push_back({a, b, c});
    }
  }
  for (std::size_t pieces = 2; pieces <= 9; ++pieces) {
    Cuts even;
    for (std::size_t k = 1; k < pieces; ++k) even.push_back(n * k / pieces);
    sets.push_back(even);
  }
  return sets;
}

// [SECTION] ASCII

// A small drawing with the spots a cut can land awkwardly on: CR LF and LF
// line ends, a code line padded with blanks, a text longer than the quick
// line scan, integers, reals and a binary chunk.
std::string small_ascii() {
  return "  0\r\nSECTION\r\n  2\nENTITIES\n  0\nLINE\n  8\r\nwalls\r\n 10\n1.5\n 20\n-2\n"
         "  1\n" + std::string(70, 'x') + "\n 70\n   12  \n310\n0A1B\n  0\nTEXT\n  1\n\\U+00E9t\r\n"
         "  0\nENDSEC\n";
}

TEST(PiecesAscii, EveryCutOfSmallFilesReadsAsOnePiece) {
  const std::string body = small_ascii();
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"whole", body + "  0\nEOF\n"},
      {"after EOF junk that is no group", body + "  0\nEOF\nnot a code\n\xFF\n\n  0\n"},
      {"no final line feed", body + "  0\nEOF"},
      {"no EOF group", body},
      {"one blank code line", "  0\nSECTION\n\n  2\nENTITIES\n" + body + "  0\nEOF\n"},
      {"two blank code lines", body + "\n \n  0\nLINE\n  0\nEOF\n"},
      {"blank lines at the end", body + "\n\n\r\n"},
      {"bad code late", body + "  0\nLINE\n 1O\nx\n  0\nEOF\n"},
      {"code without value", body + "  0\nLINE\n  8"},
      {"code without value, final line feed", body + "  0\nLINE\n  8\n"},
      {"carriage returns only", "  0\rSECTION\r" + body},
      {"only blank lines", "\n\n \n\t\r\n\n"},
  };
  for (const Case& c : cases) {
    for (const std::uint64_t limit : {kNoLimit, std::uint64_t{9}, std::uint64_t{1}}) {
      const Result want = ascii_cut(c.text, limit, {});
      for (const Cuts& cuts : cut_sets(c.text.size(), 1, 11)) {
        ASSERT_TRUE(same(want, ascii_cut(c.text, limit, cuts))) << c.name << ", limit " << limit << ", " << cuts_text(cuts);
      }
    }
  }
}

// The one-piece results of the cases above are the tokenizer's, not new ones.
TEST(PiecesAscii, OnePieceIsTheTokenizer) {
  const std::string text = small_ascii() + "  0\nLINE\n 1O\nx\n";
  EXPECT_TRUE(same(parse_ascii_with_limit(text, kNoLimit), ascii_cut(text, kNoLimit, {})));
  const auto line = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) - 1;
  EXPECT_TRUE(same(std::unexpected(DxfError{DxfError::BadCode{"1O", line}}), ascii_cut(text, kNoLimit, {})));
}

// A generated file of many records with the cuts placed on its awkward spots
// (found by their text), each spot checked against the result it must give.
std::string generated_ascii(std::size_t records) {
  std::string s = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1032\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
  for (std::size_t i = 0; i < records; ++i) {
    s += "  0\r\nLINE\r\n  5\n" + std::to_string(0x100 + i) + "\n  8\nlayer " + std::to_string(i % 7) + "\n";
    s += " 10\n" + std::to_string(i) + ".25\n 20\n-" + std::to_string(i) + "\n 70\n" + std::to_string(i % 100) + "\n";
    if (i % 50 == 0) s += "  1\n" + std::string(200 + i % 300, 'L') + "\n";
  }
  return s + "  0\nENDSEC\n";
}

std::size_t line_of(const std::string& text, std::size_t pos) {
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n')) + 1;
}

TEST(PiecesAscii, CutsOnTheAwkwardSpotsOfAGeneratedFile) {
  const std::string base = generated_ascii(3000);
  const std::string clean = base + "  0\nEOF\n";
  const Result want_clean = ascii_cut(clean, kNoLimit, {});
  ASSERT_TRUE(want_clean.has_value());
  const std::size_t groups = want_clean->size();

  // A blank code line a third in, a bad code two thirds in.
  const std::size_t third = base.find("  0\r\nLINE", base.size() / 3);
  const std::size_t two_thirds = base.find("  0\r\nLINE", base.size() * 2 / 3);
  std::string blank = base;
  blank.insert(third, "\n");
  blank += "  0\nEOF\n";
  std::string bad = base;
  bad.insert(two_thirds, " 7x\nv\n");
  bad += "  0\nEOF\n";
  const std::size_t eof_end = clean.size();
  const std::string junk_after = clean + " x\nnot read\n";

  const std::size_t cr = clean.find('\r', clean.size() / 2);
  const std::size_t long_line = clean.find(std::string(100, 'L'), clean.size() / 4);
  struct Case {
    const char* name;
    const std::string& text;
    std::uint64_t limit;
    Cuts cuts;
    Result want;
  };
  const std::size_t n = clean.size();
  const Case cases[] = {
      {"at a carriage return", clean, kNoLimit, {cr, n / 2 + 1000}, want_clean},
      {"after a carriage return", clean, kNoLimit, {n / 4, cr + 1}, want_clean},
      {"inside a long text line", clean, kNoLimit, {long_line + 50, n / 2, n * 3 / 4}, want_clean},
      {"at the blank code line", blank, kNoLimit, {third, third + 1, n * 3 / 4}, ascii_cut(blank, kNoLimit, {})},
      {"before the blank code line", blank, kNoLimit, {third / 2, third - 3, third + 400}, ascii_cut(blank, kNoLimit, {})},
      {"bad code in the third piece", bad, kNoLimit, {n / 5, n / 2, n * 4 / 5},
       std::unexpected(DxfError{DxfError::BadCode{"7x", line_of(bad, two_thirds)}})},
      {"bad code in the second piece", bad, kNoLimit, {n / 3, n * 9 / 10},
       std::unexpected(DxfError{DxfError::BadCode{"7x", line_of(bad, two_thirds)}})},
      {"right after the EOF group", junk_after, kNoLimit, {n / 2, eof_end}, want_clean},
      {"just before the EOF group", junk_after, kNoLimit, {eof_end - 8, eof_end - 4}, want_clean},
      {"limit in a later piece", clean, groups / 2 + 3, {n / 4, n / 2, n * 3 / 4},
       std::unexpected(DxfError{DxfError::TooLarge{groups / 2 + 4, groups / 2 + 3}})},
      {"limit at the last group", clean, groups - 1, {n / 3, n * 2 / 3},
       std::unexpected(DxfError{DxfError::TooLarge{groups, groups - 1}})},
      {"limit exactly met", clean, groups, {n / 3, n * 2 / 3}, want_clean},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same(c.want, ascii_cut(c.text, c.limit, {}))) << c.name << " (one piece)";
    EXPECT_TRUE(same(c.want, ascii_cut(c.text, c.limit, c.cuts))) << c.name << ", " << cuts_text(c.cuts);
  }
}

// The tokenizer's own entry reads a large file in pieces by itself.
TEST(PiecesAscii, LargeFileByTheTokenizer) {
  std::string text = generated_ascii(70000);
  ASSERT_GT(text.size(), detail::kPiecesFromBytes);
  text.insert(text.find("  0\r\nLINE", text.size() * 3 / 4), "\n");  // every piece after it is read again
  text += "  0\nEOF\n";
  const Result want = ascii_cut(text, kNoLimit, {});
  ASSERT_TRUE(want.has_value());
  EXPECT_TRUE(same(want, parse_with_limit(text, kNoLimit)));
  EXPECT_TRUE(same(want, parse_ascii_with_limit(text, kNoLimit)));
  // Checked for UTF-8 in its pieces: a non-ASCII character anywhere, a byte
  // that is no UTF-8 in the first or the last piece (then decoded as
  // windows-1252 and counted again).
  std::string utf8 = text;
  utf8.insert(utf8.rfind("layer 3"), "\xC3\xA9");
  std::string latin1_first = utf8;
  latin1_first.insert(latin1_first.find("layer 3"), "\xE9");
  std::string latin1_last = utf8;
  latin1_last.insert(latin1_last.rfind("layer 5"), "\xE9");
  for (const std::string* file : {&utf8, &latin1_first, &latin1_last}) {
    const DecodedFile decoded = codepage::decode_ascii_file(*file);
    EXPECT_EQ(decoded.text.is_borrowed(), file == &utf8);
    EXPECT_TRUE(same(ascii_cut(decoded.text.text(), kNoLimit, {}), parse_with_limit(*file, kNoLimit)));
  }
}

// [SECTION] Binary

std::string code_bytes(int code, bool escaped) {
  std::string s;
  if (escaped) s += "\xFF\x00"s;
  s.push_back(static_cast<char>(code & 0xFF));
  s.push_back(static_cast<char>((code >> 8) & 0xFF));
  return s;
}
std::string btext(int code, std::string_view t, bool escaped = false) {
  return code_bytes(code, escaped) + std::string(t) + '\0';
}
template <class T>
std::string bnum(int code, T v) {
  std::string s(sizeof(T), '\0');
  std::memcpy(s.data(), &v, sizeof(T));
  return code_bytes(code, false) + s;
}
std::string bchunk(int code, std::size_t n) {
  std::string s = code_bytes(code, false);
  s.push_back(static_cast<char>(n));
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 7));
  return s;
}

// A binary body: a header naming a code page, records holding texts in it,
// codes given with the 255 escape, the longest binary chunks, and every
// value kind.
std::string binary_records(std::size_t records, std::size_t first) {
  std::string s;
  for (std::size_t i = first; i < first + records; ++i) {
    s += btext(0, i % 3 == 0 ? "TEXT" : "LINE", /*escaped=*/i % 2 == 0);
    s += btext(5, std::to_string(0x100 + i));
    s += btext(1, "na\xE9ve " + std::to_string(i));
    s += bchunk(310, i % 4 == 0 ? 255 : i % 40);
    s += bnum<double>(40, 0.5 * static_cast<double>(i));
    s += bnum<std::int16_t>(70, static_cast<std::int16_t>(i));
    s += bnum<std::int32_t>(90, static_cast<std::int32_t>(i * 1000));
    s += bnum<std::int64_t>(160, static_cast<std::int64_t>(i) << 40);
    s += bnum<std::uint8_t>(290, static_cast<std::uint8_t>(i % 2));
    s += btext(1000 + static_cast<int>(i % 3), "\\U+00E9", /*escaped=*/true);
  }
  return s;
}

std::string binary_header(std::string_view page) {
  return btext(0, "SECTION") + btext(2, "HEADER") + btext(9, "$ACADVER") + btext(1, "AC1015") +
         btext(9, "$DWGCODEPAGE") + bnum<double>(40, 1.0) + btext(3, page) + btext(0, "ENDSEC") +
         btext(0, "SECTION") + btext(2, "ENTITIES");
}

const std::string kBinaryEnd = btext(0, "ENDSEC") + btext(0, "EOF") + "trailing junk"s;

TEST(PiecesBinary, EveryCutOfSmallBodiesReadsAsOnePiece) {
  const std::string head = binary_header("ANSI_1251");
  const std::string recs = binary_records(6, 0);
  const std::string more = binary_records(3, 6);
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"whole", head + recs + kBinaryEnd},
      {"utf-8 release", btext(9, "$ACADVER") + btext(1, "AC1032") + recs + kBinaryEnd},
      {"no header", recs + kBinaryEnd},
      {"code page changed midway", head + recs + btext(9, "$DWGCODEPAGE") + btext(3, "ANSI_1253") + more + kBinaryEnd},
      {"unknown code page midway", head + recs + btext(9, "$DWGCODEPAGE") + btext(3, "foo") + more + kBinaryEnd},
      {"variable name last", head + recs + btext(9, "$DWGCODEPAGE")},
      {"escaped EOF midway", head + recs + btext(0, "\\U+0045OF") + more + kBinaryEnd},
      {"ends after a whole group", head + recs},
      {"ends one byte after a group", head + recs + "\x01"s},
      {"ends inside a chunk", head + recs + bchunk(310, 200).substr(0, 100)},
      {"ends inside a text", head + recs + btext(1, "cut here").substr(0, 6)},
  };
  for (const Case& c : cases) {
    for (const std::uint64_t limit : {kNoLimit, std::uint64_t{40}, std::uint64_t{3}}) {
      const BinaryRead want = binary_cut(c.body, limit, {});
      for (const Cuts& cuts : cut_sets(c.body.size(), limit == kNoLimit ? 1 : 3, 97)) {
        const BinaryRead got = binary_cut(c.body, limit, cuts);
        ASSERT_TRUE(same(want.tags, got.tags)) << c.name << ", limit " << limit << ", " << cuts_text(cuts);
        ASSERT_EQ(want.warnings, got.warnings) << c.name << ", limit " << limit << ", " << cuts_text(cuts);
      }
    }
  }
}

TEST(PiecesBinary, OnePieceIsTheTokenizer) {
  const std::string body = binary_header("ANSI_1251") + binary_records(4, 0) + btext(9, "$DWGCODEPAGE") +
                           btext(3, "foo") + kBinaryEnd;
  std::vector<std::string> warnings;
  const Result tokenizer = parse_binary_with_limit(body, kNoLimit, warnings);
  const BinaryRead one = binary_cut(body, kNoLimit, {});
  EXPECT_TRUE(same(tokenizer, one.tags));
  EXPECT_EQ(warnings, one.warnings);
  ASSERT_TRUE(one.tags.has_value());
  EXPECT_EQ((*one.tags)[12], (Tag{1, Value::make_text("na\u0439ve 0")}));  // the header's page
  EXPECT_EQ(one.warnings, std::vector<std::string>{"DXF: unknown code page `foo`; reading the text as ANSI_1252"});
}

// Eight pieces of a larger body, with a code page named again late (the
// pieces then start after it) and a limit in a later piece.
TEST(PiecesBinary, LargeBodyInEightPieces) {
  const auto eighths = [](std::size_t n) {
    Cuts cuts;
    for (std::size_t k = 1; k < 8; ++k) cuts.push_back(n * k / 8);
    return cuts;
  };
  std::string body = binary_header("ANSI_1251") + binary_records(2500, 0);
  body += btext(9, "$DWGCODEPAGE") + btext(3, "foo") + binary_records(500, 2500) + kBinaryEnd;
  const BinaryRead want = binary_cut(body, kNoLimit, {});
  ASSERT_TRUE(want.tags.has_value());
  const BinaryRead late = binary_cut(body, kNoLimit, eighths(body.size()));
  EXPECT_TRUE(same(want.tags, late.tags));
  EXPECT_EQ(want.warnings, late.warnings);
  const std::string plain = binary_header("ANSI_1251") + binary_records(3000, 0) + kBinaryEnd;
  EXPECT_TRUE(same(parse_with_limit(std::string(kBinarySentinel) + plain, kNoLimit),
                   binary_cut(plain, kNoLimit, eighths(plain.size())).tags));
  const std::uint64_t limit = binary_cut(plain, kNoLimit, {}).tags->size() * 2 / 3;
  EXPECT_TRUE(same(std::unexpected(DxfError{DxfError::TooLarge{limit + 1, limit}}),
                   binary_cut(plain, limit, eighths(plain.size())).tags));
}

// One long section of a binary body read as its head, its groups stretch by
// stretch and its tail: the groups the whole reading gives, or a refusal
// (nothing) at some step, never other groups; and the section's end where
// its end group stands.
TEST(PiecesBinary, OneSectionInStretchesIsTheWholeReadingOrRefused) {
  const std::string objects = btext(0, "SECTION") + btext(2, "OBJECTS") + btext(0, "DICTIONARY") + btext(5, "C") +
                              btext(0, "ENDSEC") + btext(0, "EOF");
  const std::string head = binary_header("ANSI_1251");
  const std::string recs = binary_records(40, 0);
  // The end group's bytes inside a value: a binary chunk, and a zero
  // integer followed by a code whose two bytes are the text's first.
  std::string marker_in_chunk = code_bytes(310, false) + "\x09"s + std::string("\0\0ENDSEC\0", 9);
  const std::string zero_then_code = bnum<std::int16_t>(70, 0) + "EN"s + "DSEC"s + '\0';
  struct Case {
    const char* name;
    std::string body;
    bool must_read;  // else it may also be refused
  };
  const Case cases[] = {
      {"plain", head + recs + btext(0, "ENDSEC") + objects, true},
      {"an entity's text is the end word", head + recs + btext(1, "ENDSEC") + recs + btext(0, "ENDSEC") + objects,
       true},
      {"the end marker's bytes in a chunk", head + recs + marker_in_chunk + recs + btext(0, "ENDSEC") + objects, false},
      {"the end marker's bytes across two groups", head + recs + zero_then_code + recs + btext(0, "ENDSEC") + objects,
       false},
      {"an escaped end group", head + recs + btext(0, "ENDSEC", /*escaped=*/true) + objects, false},
  };
  for (const Case& c : cases) {
    const Result want = parse_binary_with_limit(c.body, kNoLimit);
    ASSERT_TRUE(want.has_value()) << c.name;
    for (const std::size_t step : {std::size_t{1}, std::size_t{50}, SIZE_MAX}) {
      std::optional<BinarySections> s = BinarySections::find(c.body, "ENTITIES");
      ASSERT_TRUE(s.has_value()) << c.name;
      EXPECT_EQ(s->from(), head.size()) << c.name;
      std::optional<std::vector<Tag>> got = s->head();
      ASSERT_TRUE(got.has_value()) << c.name;
      bool refused = false;
      for (std::size_t at = s->from(); at < s->to();) {
        const std::optional<std::size_t> next = s->append(at, step == SIZE_MAX ? SIZE_MAX : at + step, *got);
        if (!next) {
          refused = true;
          break;
        }
        ASSERT_GT(*next, at) << c.name;
        at = *next;
      }
      std::optional<std::vector<Tag>> tail = refused ? std::nullopt : s->tail();
      if (!tail) {
        EXPECT_FALSE(c.must_read) << c.name << ", step " << step;
        continue;
      }
      got->insert(got->end(), tail->begin(), tail->end());
      EXPECT_TRUE(same(want, Result(std::move(*got)))) << c.name << ", step " << step;
      const std::string_view end = std::string_view(c.body).substr(s->to());
      EXPECT_TRUE(end.starts_with(btext(0, "ENDSEC")) || end.starts_with(btext(0, "ENDSEC", /*escaped=*/true)))
          << c.name;
    }
  }
}

// [SECTION] A list reused stretch after stretch

// Groups a reused list holds from before: long texts (held apart), reals,
// integers and a binary chunk, each to be read over.
std::vector<Tag> used_list(std::size_t n) {
  std::vector<Tag> tags;
  for (std::size_t i = 0; i < n; ++i) {
    switch (i % 4) {
      case 0: tags.push_back(Tag{1, Value::make_text(std::string(40 + i % 7, 'j'))}); break;
      case 1: tags.push_back(Tag{10, Value::make_real(-1.5)}); break;
      case 2: tags.push_back(Tag{70, Value::make_int(7)}); break;
      default: tags.push_back(Tag{310, Value::make_binary("0A0B")}); break;
    }
  }
  return tags;
}

// The stretches a reading tells of, with the groups they held when told.
struct Told final : StretchRead {
  const std::vector<Tag>* list = nullptr;
  std::mutex mutex;
  std::vector<std::pair<std::size_t, std::size_t>> stretches;
  std::vector<Tag> seen;  // by slot, as told
  void read(std::size_t begin, std::size_t end) override {
    const std::lock_guard lock(mutex);
    stretches.emplace_back(begin, end);
    if (seen.size() < end) seen.resize(end);
    for (std::size_t i = begin; i < end; ++i) seen[i] = (*list)[i];
  }
  // The stretches tile [first, end) and held then what the list holds now.
  ::testing::AssertionResult tile(std::size_t first, std::size_t end) {
    std::ranges::sort(stretches);
    std::size_t at = first;
    for (const auto& [b, e] : stretches) {
      if (b != at || e <= b) return ::testing::AssertionFailure() << "a stretch [" << b << ", " << e << ") at " << at;
      at = e;
    }
    if (at != end) return ::testing::AssertionFailure() << "told up to " << at << " of " << end;
    for (std::size_t i = first; i < end; ++i) {
      if (seen[i] != (*list)[i]) return ::testing::AssertionFailure() << "slot " << i << " told before it was read";
    }
    stretches.clear();
    return ::testing::AssertionSuccess();
  }
};

// Stretch by stretch into one list, each stretch read over the groups the
// one before left in it (fewer, as many or more than it brings; the large
// stretches on several threads), gives what a fresh list is given; the
// list grows only past its size, and the groups read are told of, each
// once, after they were read.
TEST(ReusedList, StretchesReadOverEarlierGroupsAsIntoAFreshList) {
  const std::string text = generated_ascii(60000);
  const std::size_t from = text.find("ENTITIES\n") + 9;
  const std::size_t until = text.rfind("  0\nENDSEC");
  std::vector<Tag> want;
  ASSERT_EQ(append_plain_groups(text, from, until, want), std::optional<std::size_t>(until));
  for (const std::size_t stretch : {std::size_t{1000}, std::size_t{1} << 20, detail::kPiecesFromBytes + 12345}) {
    for (const std::size_t before : {std::size_t{0}, std::size_t{100}, want.size() + 5}) {
      std::vector<Tag> got = used_list(before);
      std::size_t used = 0;
      std::vector<Tag> all;
      Told told;
      told.list = &got;
      for (std::size_t at = from; at < until;) {
        const std::optional<std::size_t> next =
            put_plain_groups(text, at, std::min(until, at + stretch), got, used, &told);
        ASSERT_TRUE(next.has_value()) << stretch;
        ASSERT_LE(used, got.size());
        ASSERT_TRUE(told.tile(0, used)) << stretch;
        all.insert(all.end(), got.begin(), got.begin() + static_cast<std::ptrdiff_t>(used));
        at = *next;
        used = 0;  // the next stretch read over this one's groups
      }
      EXPECT_EQ(got.size(), std::max(before, got.size()));
      EXPECT_TRUE(same(Result(want), Result(std::move(all)))) << "stretches of " << stretch << ", " << before;
    }
  }
  // Kept groups stay before the stretch that follows them.
  std::vector<Tag> got = used_list(50);
  std::size_t used = 0;
  const std::size_t half = text.find("  0\r\nLINE", (from + until) / 2);
  ASSERT_EQ(put_plain_groups(text, from, half, got, used), std::optional<std::size_t>(half));
  ASSERT_EQ(put_plain_groups(text, half, until, got, used), std::optional<std::size_t>(until));
  got.resize(used);
  EXPECT_TRUE(same(Result(want), Result(std::move(got))));

  // A binary body's section, the same way.
  const std::string body = binary_header("ANSI_1251") + binary_records(3000, 0) + kBinaryEnd;
  std::optional<BinarySections> s = BinarySections::find(body, "ENTITIES");
  ASSERT_TRUE(s.has_value() && s->head().has_value());
  std::vector<Tag> whole;
  ASSERT_EQ(s->append(s->from(), SIZE_MAX, whole), std::optional<std::size_t>(s->to()));
  for (const std::size_t stretch : {std::size_t{7}, std::size_t{5000}}) {
    std::vector<Tag> reused = used_list(200);
    std::vector<Tag> all;
    for (std::size_t at = s->from(); at < s->to();) {
      std::size_t from_slot = 0;
      Told told;
      told.list = &reused;
      const std::optional<std::size_t> next = s->put(at, at + stretch, reused, from_slot, &told);
      ASSERT_TRUE(next.has_value());
      ASSERT_TRUE(told.tile(0, from_slot));
      all.insert(all.end(), reused.begin(), reused.begin() + static_cast<std::ptrdiff_t>(from_slot));
      at = *next;
    }
    EXPECT_TRUE(same(Result(whole), Result(std::move(all)))) << "binary stretches of " << stretch;
  }
}

// [SECTION] The passes over a whole file before its groups are read

// Every cut set (single cuts at every byte, pairs, triples, even splits)
// gives the one-piece answer: UTF-8 validity, where a section ends, the line
// feeds. The texts hold what a cut can split: multi-byte characters, broken
// and overlong sequences, stray continuation bytes, ENDSEC lines that do not
// end a section (a non-zero or blank code before them, a longer word, a value
// line) and CR LF line ends.
TEST(PiecesWholeFile, EveryCutGivesTheOnePieceAnswer) {
  const std::string body = small_ascii();
  const std::string texts[] = {
      "",
      "\n",
      "plain ASCII\n",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\nend",
      "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
      "cut short \xE2\x82",
      "\xE2\x82 cut short inside",
      "stray \x80\x80\x80\x80\x80 bytes",
      "\x80\x80\x80\x80\x80\x80\x80\x80\x80",
      "overlong \xC0\xAF and surrogate \xED\xA0\x80",
      "\xFF\xFE",
      body + "  0\nEOF\n",
      "  0\nSECTION\n  2\nENTITIES\n  1\nENDSEC\n  0\nENDSECX\n\nENDSEC\n  0\r\nENDSEC\r\n  0\nEOF\n",
      "  0\nSECTION\n  2\nENTITIES\n  8\nENDSEC\n 1 \nENDSEC\n  0\nLINE\n  0\nENDSEC",
      "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  0\nENDSEC \n  0\nENDSEC\n",
      "  1\n\xE2\x82\xAC\n  0\nENDSEC\n  0\nENDSEC\n",
  };
  for (const std::string& text : texts) {
    const bool utf8 = codepage::is_utf8(text);
    const auto feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    for (const Cuts& cuts : cut_sets(text.size(), 1, 5)) {
      ASSERT_EQ(utf8, detail::is_utf8_cut(text, cuts)) << printable_excerpt(text, 200) << ", " << cuts_text(cuts);
      ASSERT_EQ(feeds, detail::count_line_feeds_cut(text, cuts)) << printable_excerpt(text, 200) << ", " << cuts_text(cuts);
    }
    // From each line start (where the reader looks from) and one byte into it.
    std::vector<std::size_t> froms{0, 1};
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') froms.insert(froms.end(), {i + 1, i + 2});
    }
    for (const std::size_t from : froms) {
      if (from > text.size()) continue;
      const std::optional<std::size_t> want = find_section_end(text, from);
      for (const Cuts& cuts : cut_sets(text.size(), 1, 17)) {
        Cuts past;
        for (const std::size_t c : cuts) {
          if (c > from) past.push_back(c);
        }
        ASSERT_EQ(want, detail::find_section_end_cut(text, from, past))
            << printable_excerpt(text, 200) << ", from " << from << ", " << cuts_text(past);
      }
    }
  }
}

// On a large file the three passes run in pieces (the inputs are above the
// size that cuts them) and still give what one piece gives; the section's end
// found is the first one, though a later piece holds another.
TEST(PiecesWholeFile, LargeFileByTheReader) {
  std::string text = generated_ascii(60000);
  ASSERT_GE(text.size(), detail::kPiecesFromBytes);
  const std::size_t first_end = text.size() - std::string_view("  0\nENDSEC\n").size();
  text += "  0\nSECTION\n  2\nOBJECTS\n  1\nx\xC3\xA9\n" + generated_ascii(60000) + "  0\nEOF\n";
  const auto feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(feeds, count_line_feeds(text));
  const std::size_t from = text.find("ENTITIES\n") + 9;
  EXPECT_EQ(std::optional<std::size_t>(first_end), find_section_end(text, from));
  const std::size_t after = first_end + std::string_view("  0\nENDSEC\n").size();
  EXPECT_EQ(std::optional<std::size_t>(text.find("  0\nENDSEC\n", after)), find_section_end(text, after));
  EXPECT_TRUE(codepage::decode_ascii_file(text).text.text().data() == text.data());
  // A broken sequence deep in a later piece is found there.
  std::string broken = text;
  broken[broken.size() * 7 / 8] = '\xC3';
  broken[broken.size() * 7 / 8 + 1] = 'x';
  EXPECT_FALSE(codepage::decode_ascii_file(broken).text.text().data() == broken.data());
}

// [SECTION] Real files written by other programs

TEST(Corpus, EveryFileReadsAlikeInPieces) {
  const auto dir = test::corpus_dir();
  // CI always has the corpus: a missing one is a broken setup, not a skip.
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    ++files;
    const std::string bytes = test::read_file(entry.path());
    const std::string name = entry.path().filename().string();
    std::vector<Cuts> sets;
    for (std::size_t pieces = 2; pieces <= 8; ++pieces) {
      Cuts even;
      for (std::size_t k = 1; k < pieces; ++k) even.push_back(bytes.size() * k / pieces);
      sets.push_back(even);
    }
    sets.push_back({1, 2, 3, 100, bytes.size() / 2, bytes.size() - 2});
    if (bytes.starts_with(kBinarySentinel)) {
      const std::string_view body = std::string_view(bytes).substr(kBinarySentinel.size());
      const BinaryRead want = binary_cut(body, kNoLimit, {});
      for (const Cuts& cuts : sets) {
        const BinaryRead got = binary_cut(body, kNoLimit, cuts);
        EXPECT_TRUE(same(want.tags, got.tags)) << name << ", " << cuts_text(cuts);
        EXPECT_EQ(want.warnings, got.warnings) << name;
      }
      continue;
    }
    const DecodedFile decoded = codepage::decode_ascii_file(bytes);
    const std::string_view text = decoded.text.text();
    const Result want = ascii_cut(text, kNoLimit, {});
    EXPECT_TRUE(want.has_value()) << name;
    for (const Cuts& cuts : sets) EXPECT_TRUE(same(want, ascii_cut(text, kNoLimit, cuts))) << name << ", " << cuts_text(cuts);
  }
  EXPECT_GT(files, 40);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dxf
