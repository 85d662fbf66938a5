// Code-page names, file and value decoding, and the Unicode escapes.
#include "dxf/codepage.hpp"

#include <cstring>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "dxf/cjk.hpp"
#include "dxf/codepage_tables.hpp"
#include "dxf/detail.hpp"
#include "dxf/tokenizer_pieces.hpp"

namespace kavrel::dxf {

namespace {

// Picks the upper-half table of a single-byte page, or nullptr for the four double-byte pages,
// which decode_legacy and its strict twin take as the sign to go through ICU. A new Encoding needs
// a case here: a value that matches none reaches std::unreachable(), which is undefined behaviour.
const char32_t* single_byte_table(Encoding e) noexcept {
  switch (e) {
    case Encoding::Windows874:
      return detail::kWindows874;
    case Encoding::Windows1250:
      return detail::kWindows1250;
    case Encoding::Windows1251:
      return detail::kWindows1251;
    case Encoding::Windows1252:
      return detail::kWindows1252;
    case Encoding::Windows1253:
      return detail::kWindows1253;
    case Encoding::Windows1254:
      return detail::kWindows1254;
    case Encoding::Windows1255:
      return detail::kWindows1255;
    case Encoding::Windows1256:
      return detail::kWindows1256;
    case Encoding::Windows1257:
      return detail::kWindows1257;
    case Encoding::Windows1258:
      return detail::kWindows1258;
    case Encoding::Iso8859_2:
      return detail::kIso8859_2;
    case Encoding::Iso8859_3:
      return detail::kIso8859_3;
    case Encoding::Iso8859_4:
      return detail::kIso8859_4;
    case Encoding::Iso8859_5:
      return detail::kIso8859_5;
    case Encoding::Iso8859_6:
      return detail::kIso8859_6;
    case Encoding::Iso8859_7:
      return detail::kIso8859_7;
    case Encoding::Iso8859_8:
      return detail::kIso8859_8;
    case Encoding::Ibm866:
      return detail::kIbm866;
    case Encoding::Macintosh:
      return detail::kMacintosh;
    case Encoding::ShiftJis:
    case Encoding::Gbk:
    case Encoding::Big5:
    case Encoding::EucKr:
      return nullptr;
  }
  std::unreachable();
}

// True when every byte is below 0x80, eight bytes at a time.
bool is_ascii(std::string_view s) noexcept {
  const char* p = s.data();
  std::size_t n = s.size();
  std::uint64_t acc = 0;
  while (n >= 8) {
    std::uint64_t w;
    // memcpy because the text may start at any address; a cast pointer would break alignment and
    // aliasing rules.
    std::memcpy(&w, p, 8);
    acc |= w;
    p += 8;
    n -= 8;
  }
  while (n > 0) {
    // The last one to seven bytes all go into the lowest byte of acc, whose top bit is in the mask
    // too.
    acc |= static_cast<unsigned char>(*p++);
    --n;
  }
  return (acc & 0x8080808080808080ULL) == 0;
}

}  // namespace

// Steps over ASCII 16 bytes at a time and hands only bytes from 0x80 up to utf8_next, which moves
// pos past the character. A block holding one such byte is walked singly up to it; the wide step
// is tried again after each character, at whatever offset pos then has.
bool codepage::is_utf8(std::string_view s) noexcept {
  std::size_t pos = 0;
  const std::size_t n = s.size();
  while (pos < n) {
    if (n - pos >= 16) {
      std::uint64_t w[2];
      std::memcpy(w, s.data() + pos, 16);
      if (((w[0] | w[1]) & 0x8080808080808080ULL) == 0) {
        pos += 16;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (!utf8_next(s, pos)) return false;
  }
  return true;
}

namespace {

// The table covers only 0x80 to 0xFF, so it needs 128 entries: byte 0x80 reads entry 0 and 0xFF
// entry 127. Bytes below 0x80 are copied as they are, which is what lets decode() skip this work
// for pure ASCII.
std::string decode_with_table(std::string_view bytes, const char32_t* table) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      utf8_append(out, table[b - 0x80]);
    }
  }
  return out;
}

}  // namespace

const char32_t* dos_table(DosTable t) noexcept {
  switch (t) {
    case DosTable::Cp437:
      return detail::kCp437;
    case DosTable::Cp850:
      return detail::kCp850;
    case DosTable::Cp852:
      return detail::kCp852;
  }
  std::unreachable();
}

// Never fails: bytes without a character come out as U+FFFD, from the table entry or from
// decode_cjk.
std::string decode_legacy(std::string_view bytes, Encoding e) {
  if (const char32_t* table = single_byte_table(e)) return decode_with_table(bytes, table);
  return detail::decode_cjk(bytes, e);
}

std::optional<std::string> decode_legacy_strict(std::string_view bytes, Encoding e) {
  if (const char32_t* table = single_byte_table(e)) {
    for (const char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      // A table marks a byte without a character by U+FFFD. The whole text is checked before any
      // of it is decoded, so the caller gets all of it or nothing.
      if (b >= 0x80 && table[b - 0x80] == kReplacementChar) return std::nullopt;
    }
    return decode_with_table(bytes, table);
  }
  return detail::decode_cjk_strict(bytes, e);
}

namespace codepage {

std::optional<CodePage> decoder(std::string_view name) {
  // The name is brought to one spelling before the lookup: " ansi-1252 " becomes "ANSI_1252".
  // Names in kRows must therefore be upper case with underscores, or they can never match.
  std::string key(trim_white_space(name));
  for (char& c : key) {
    c = ascii_upper(c);
    if (c == ' ' || c == '-') c = '_';
  }
  struct Row {
    std::string_view name;
    CodePage page;
  };
  static constexpr Row kRows[] = {
      {"UTF8", CodePage::utf8()},
      {"UTF_8", CodePage::utf8()},
      {"UNICODE", CodePage::utf8()},
      {"ANSI_1252", CodePage::of(Encoding::Windows1252)},
      {"ISO8859_1", CodePage::of(Encoding::Windows1252)},
      {"ISO_8859_1", CodePage::of(Encoding::Windows1252)},
      {"ASCII", CodePage::of(Encoding::Windows1252)},
      {"ANSI_1250", CodePage::of(Encoding::Windows1250)},
      {"ANSI_1251", CodePage::of(Encoding::Windows1251)},
      {"ANSI_1253", CodePage::of(Encoding::Windows1253)},
      {"ANSI_1254", CodePage::of(Encoding::Windows1254)},
      {"ISO8859_9", CodePage::of(Encoding::Windows1254)},
      {"ISO_8859_9", CodePage::of(Encoding::Windows1254)},
      {"ANSI_1255", CodePage::of(Encoding::Windows1255)},
      {"ANSI_1256", CodePage::of(Encoding::Windows1256)},
      {"ANSI_1257", CodePage::of(Encoding::Windows1257)},
      {"ANSI_1258", CodePage::of(Encoding::Windows1258)},
      {"ANSI_874", CodePage::of(Encoding::Windows874)},
      {"ISO8859_2", CodePage::of(Encoding::Iso8859_2)},
      {"ISO_8859_2", CodePage::of(Encoding::Iso8859_2)},
      {"ISO8859_3", CodePage::of(Encoding::Iso8859_3)},
      {"ISO_8859_3", CodePage::of(Encoding::Iso8859_3)},
      {"ISO8859_4", CodePage::of(Encoding::Iso8859_4)},
      {"ISO_8859_4", CodePage::of(Encoding::Iso8859_4)},
      {"ISO8859_5", CodePage::of(Encoding::Iso8859_5)},
      {"ISO_8859_5", CodePage::of(Encoding::Iso8859_5)},
      {"ISO8859_6", CodePage::of(Encoding::Iso8859_6)},
      {"ISO_8859_6", CodePage::of(Encoding::Iso8859_6)},
      {"ISO8859_7", CodePage::of(Encoding::Iso8859_7)},
      {"ISO_8859_7", CodePage::of(Encoding::Iso8859_7)},
      {"ISO8859_8", CodePage::of(Encoding::Iso8859_8)},
      {"ISO_8859_8", CodePage::of(Encoding::Iso8859_8)},
      {"ANSI_932", CodePage::of(Encoding::ShiftJis)},
      {"DOS932", CodePage::of(Encoding::ShiftJis)},
      {"SHIFT_JIS", CodePage::of(Encoding::ShiftJis)},
      {"ANSI_936", CodePage::of(Encoding::Gbk)},
      {"GB2312", CodePage::of(Encoding::Gbk)},
      {"GBK", CodePage::of(Encoding::Gbk)},
      {"ANSI_949", CodePage::of(Encoding::EucKr)},
      {"KSC5601", CodePage::of(Encoding::EucKr)},
      {"KOREAN", CodePage::of(Encoding::EucKr)},
      {"ANSI_950", CodePage::of(Encoding::Big5)},
      {"BIG5", CodePage::of(Encoding::Big5)},
      {"DOS866", CodePage::of(Encoding::Ibm866)},
      {"MACINTOSH", CodePage::of(Encoding::Macintosh)},
      {"MAC_ROMAN", CodePage::of(Encoding::Macintosh)},
      {"DOS437", CodePage::of(DosTable::Cp437)},
      {"DOS850", CodePage::of(DosTable::Cp850)},
      {"DOS852", CodePage::of(DosTable::Cp852)},
  };
  // Only a whole name matches, not a prefix. Nothing is returned for an unknown name, so that the
  // caller can tell it from a known page and warn.
  for (const Row& r : kRows) {
    if (r.name == key) return r.page;
  }
  return std::nullopt;
}

DecodedText decode(std::string_view bytes, std::optional<CodePage> page) {
  // No page is treated as UTF-8, whose branch has its own fallback, so an absent or unknown page
  // still gives readable text.
  const CodePage p = page.value_or(CodePage::utf8());
  switch (p.kind) {
    case CodePage::Kind::Utf8:
      if (is_utf8(bytes)) return DecodedText::borrowed(bytes);
      // One invalid sequence makes the whole text Windows-1252, not just the bad bytes. For
      // example the bytes 63 61 66 E9 are not UTF-8, since E9 lacks its continuation bytes, and
      // read as "café".
      return DecodedText::owned(decode_with_table(bytes, detail::kWindows1252));
    case CodePage::Kind::Legacy:
      // Every legacy page keeps ASCII as it is.
      if (is_ascii(bytes)) return DecodedText::borrowed(bytes);
      return DecodedText::owned(decode_legacy(bytes, p.legacy));
    case CodePage::Kind::Table:
      if (is_ascii(bytes)) return DecodedText::borrowed(bytes);
      return DecodedText::owned(decode_with_table(bytes, dos_table(p.table)));
  }
  std::unreachable();
}

// The reading it announces comes from decode(), which is given no page in that case: text that is
// not valid UTF-8 goes through the Windows-1252 table.
std::string unknown_page_warning(std::string_view name) {
  return "DXF: unknown code page `" + printable_excerpt(name, 40) + "`; reading the text as ANSI_1252";
}

namespace {

constexpr bool is_scan_space(unsigned char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Takes off the carriage return that LineReader leaves on lines ending in CR LF, and the padding
// in front of group codes, so "  3\r" compares equal to "3". The result is a view into the same
// bytes.
std::string_view scan_trim(std::string_view s) noexcept {
  while (!s.empty() && is_scan_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_scan_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Line-by-line reader over raw bytes; lines end at line feed.
struct LineReader {
  std::string_view rest;
  bool done = false;
  std::optional<std::string_view> next() {
    if (done) return std::nullopt;
    // A last line without a line feed is still returned, once. Text ending in a line feed gives
    // one more, empty line: "a\n" yields "a", then "", then nothing.
    const std::size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) {
      done = true;
      return rest;
    }
    const std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf + 1);
    return line;
  }
};

// The raw value of a header variable with the given group code, if the first
// section names it; the scan ends at the variable's name.
std::optional<std::string> header_value(std::string_view bytes, std::string_view name, std::string_view code) {
  LineReader lines{bytes};
  while (auto line = lines.next()) {
    const std::string_view t = scan_trim(*line);
    // The end of the first section stops the search, so a header without the variable does not
    // cost a scan of the whole drawing.
    if (t == "ENDSEC") return std::nullopt;
    if (!ascii_iequals(t, name)) continue;
    const auto code_line = lines.next();
    // After the name come the group code and then the value, each on its own line, as in
    // "$ACADVER", "1", "AC1015". Another code, or the end of the bytes, gives nothing; a later
    // mention of the name is not looked for.
    if (!code_line || scan_trim(*code_line) != code) return std::nullopt;
    const auto value = lines.next();
    if (!value) return std::nullopt;
    // The page is not known yet at this point, so the value is read as UTF-8 with replacement;
    // version and code-page names are ASCII and come through unchanged.
    return utf8_lossy(scan_trim(*value));
  }
  return std::nullopt;
}

// True for an $ACADVER of AC1021 (the 2007 release) or later: such files
// store their text as UTF-8 whatever $DWGCODEPAGE says.
bool is_utf8_release(std::string_view acadver) {
  if (!acadver.starts_with("AC")) return false;
  // The number is compared, not the text: AC1015 gives 1015 and false, AC1032 gives 1032 and true.
  // Anything after "AC" that is not a number gives false.
  const auto n = parse_int<std::uint64_t>(acadver.substr(2));
  return n && *n >= 1021;
}

// A large file's bytes are checked in pieces on several threads.
bool is_utf8_file(std::string_view bytes) {
  const std::vector<std::size_t> cuts = detail::even_cuts(bytes.size());
  return cuts.empty() ? is_utf8(bytes) : detail::is_utf8_cut(bytes, cuts);
}

}  // namespace

DecodedFile decode_ascii_file(std::string_view bytes) {
  // The content is judged before the header: bytes that are valid UTF-8, pure ASCII among them,
  // are taken as they are, whatever page the header names and without a warning.
  if (is_utf8_file(bytes)) return DecodedFile{DecodedText::borrowed(bytes), std::nullopt};
  // A file of 2007 or later with a stray invalid byte is still UTF-8: only the
  // invalid sequences become U+FFFD, as binary files of those releases read.
  if (const auto v = header_value(bytes, "$ACADVER", "1"); v && is_utf8_release(*v)) {
    return DecodedFile{DecodedText::owned(utf8_lossy(bytes)), std::nullopt};
  }
  std::optional<CodePage> page;
  std::optional<std::string> warning;
  // Reached only by files that are not valid UTF-8 and are not known to be of 2007 or later. With
  // no $DWGCODEPAGE the page stays empty and decode() ends at Windows-1252, without a warning.
  if (const auto name = header_value(bytes, "$DWGCODEPAGE", "3")) {
    page = decoder(*name);
    if (!page) warning = unknown_page_warning(*name);
  }
  return DecodedFile{decode(bytes, page), std::move(warning)};
}

}  // namespace codepage

std::string BinaryText::string(std::int32_t code, std::string_view bytes) {
  // A release that stores UTF-8 overrides the named page. The text is decoded with the state left
  // by the strings before it and observed afterwards, so a code-page value takes effect from the
  // next string on. Strings must be passed in file order.
  std::string text = utf8 ? codepage::decode(bytes, CodePage::utf8()).into_string()
                          : codepage::decode(bytes, decoder).into_string();
  observe(code, text);
  return text;
}

void BinaryText::observe(std::int32_t code, std::string_view text) {
  // The expectation lasts for one string only: it is cleared here whatever comes, so a code 3 or 1
  // counts only right after its variable's name. Code 9 "$DWGCODEPAGE" followed by code 3
  // "ANSI_1251" sets the decoder; with another string between them, the 3 is ordinary text.
  const Pending previous = std::exchange(pending, Pending::None);
  if (code == 9) {
    const std::string_view t = trim_white_space(text);
    if (t == "$DWGCODEPAGE") pending = Pending::DwgCodePage;
    if (t == "$ACADVER") pending = Pending::AcadVer;
  } else if (code == 3 && previous == Pending::DwgCodePage) {
    decoder = codepage::decoder(text);
    // An unknown name leaves decoder empty, replacing any earlier page, and decode() then falls
    // back as for no page.
    if (!decoder) warnings.push_back(codepage::unknown_page_warning(trim_white_space(text)));
  } else if (code == 1 && previous == Pending::AcadVer) {
    utf8 = codepage::is_utf8_release(trim_white_space(text));
  }
}

// [SECTION] Unicode escapes

namespace {

std::optional<std::uint32_t> hex4(std::string_view s, std::size_t i) noexcept {
  // Exactly four digits are needed; text that ends sooner gives nothing instead of a shorter
  // number.
  if (i + 4 > s.size()) return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int h = detail::hex_value(s[i + k]);
    if (h < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(h);
  }
  return v;
}

constexpr bool is_high_surrogate(std::uint32_t v) noexcept { return v >= 0xD800 && v <= 0xDBFF; }
constexpr bool is_low_surrogate(std::uint32_t v) noexcept { return v >= 0xDC00 && v <= 0xDFFF; }

}  // namespace

// Matches the seven characters of \U+XXXX at i. The value is a UTF-16 unit and may be half of a
// surrogate pair, so the caller must check before writing it out as a character.
std::optional<std::uint32_t> escape_at(std::string_view text, std::size_t i) noexcept {
  if (i + 7 > text.size() || text[i] != '\\' || text[i + 1] != 'U' || text[i + 2] != '+') return std::nullopt;
  return hex4(text, i + 3);
}

// Matches the eight characters of \M+nXXXX at i: n picks the code page and the four hex digits are
// the two bytes of one character. In \M+182A0 the 1 means Shift_JIS, and bytes 82 A0 give U+3042.
std::optional<char32_t> mif_escape_at(std::string_view text, std::size_t i) {
  if (i + 8 > text.size() || text[i] != '\\' || text[i + 1] != 'M' || text[i + 2] != '+') return std::nullopt;
  Encoding e;
  switch (text[i + 3]) {
    case '1':
      e = Encoding::ShiftJis;
      break;
    case '2':
      e = Encoding::Big5;
      break;
    case '3':
      e = Encoding::EucKr;
      break;
    case '5':
      e = Encoding::Gbk;
      break;
    default:
      return std::nullopt;  // 4 (Johab) is not supported
  }
  const auto v = hex4(text, i + 4);
  if (!v) return std::nullopt;
  // The high byte goes first, the order in which a double-byte page stores its lead byte.
  const char pair[2] = {static_cast<char>(*v >> 8), static_cast<char>(*v & 0xFF)};
  const auto decoded = decode_legacy_strict(std::string_view(pair, 2), e);
  if (!decoded || decoded->empty()) return std::nullopt;
  std::size_t pos = 0;
  const auto c = utf8_next(*decoded, pos);
  // The two bytes must make exactly one character. \M+14142 decodes to "AB", leaves pos at 1 of 2,
  // and is refused, so it stays in the text as written.
  if (!c || pos != decoded->size()) return std::nullopt;
  return *c;
}

// A quick test that spares most text the full scan. True means only that \U+ or \M+ occurs; the
// digits after it may still be invalid.
bool has_escape_introducer(std::string_view text) noexcept {
  std::size_t i = 0;
  while (true) {
    const void* hit = std::memchr(text.data() + i, '\\', text.size() - i);
    if (!hit) return false;
    i = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (i + 2 < text.size() && (text[i + 1] == 'U' || text[i + 1] == 'M') && text[i + 2] == '+') return true;
    ++i;
  }
}

std::string unescape_unicode(std::string_view text) {
  if (!has_escape_introducer(text)) return std::string(text);
  std::string out;
  // Enough for the whole result: seven characters become at most three bytes, and a pair of
  // fourteen becomes four.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\\') {
      if (const auto c = mif_escape_at(text, i)) {
        utf8_append(out, *c);
        i += 8;
        continue;
      }
      if (const auto v = escape_at(text, i)) {
        // A lone unit outside the surrogate range is a character by itself.
        if (!is_high_surrogate(*v) && !is_low_surrogate(*v)) {
          utf8_append(out, static_cast<char32_t>(*v));
          i += 7;
          continue;
        }
        if (is_high_surrogate(*v)) {
          const auto low = escape_at(text, i + 7);
          if (low && is_low_surrogate(*low)) {
            // Joins two escapes into one character: \U+D83D\U+DE00 gives 0x10000 + 0x3D * 0x400 +
            // 0x200 = U+1F600.
            utf8_append(out, static_cast<char32_t>(0x10000 + (*v - 0xD800) * 0x400 + (*low - 0xDC00)));
            i += 14;
            continue;
          }
        }
      }
    }
    // Malformed escapes and unpaired surrogates end up here too: the backslash is copied and the
    // scan goes on with the next character, so they stay visible as text. Output is not scanned
    // again, so a decoded character cannot start another escape.
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

// Appends to out and keeps what it holds. The text must not be a view into out, which may move its
// storage as it grows.
void escape_unicode(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto unit = [&out](std::uint32_t u) {
    out += "\\U+";
    out.push_back(kHex[(u >> 12) & 0xF]);
    out.push_back(kHex[(u >> 8) & 0xF]);
    out.push_back(kHex[(u >> 4) & 0xF]);
    out.push_back(kHex[u & 0xF]);
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // A line break inside a value would end its line in the file, so each CR and each LF becomes
      // a space; CR LF gives two.
      out.push_back(b == '\r' || b == '\n' ? ' ' : static_cast<char>(b));
      ++i;
      continue;
    }
    const auto c = utf8_next(text, i);
    // A malformed sequence is written as \U+FFFD. The loop relies on utf8_next moving i forward
    // even when it returns nothing.
    const char32_t cp = c.value_or(kReplacementChar);
    if (cp < 0x10000) {
      unit(cp);
    } else {
      // Characters above U+FFFF do not fit four digits and are written as a surrogate pair, which
      // unescape_unicode joins again: for U+1F600 the rest is 0xF600, giving D800 + 3D = D83D and
      // DC00 + 200 = DE00.
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
}

}  // namespace kavrel::dxf
