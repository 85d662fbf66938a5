/*
 * Feeds bytes in legacy encodings to the DXF text decoders and compares the result with UTF-8
 * text. Page names go through codepage::decoder, whose result, or nullopt, steers
 * codepage::decode; decode_ascii_file finds the page in a file's header by itself, and BinaryText
 * gathers it from the values passed to it one by one, so there the order of calls matters. The
 * escape tests cover the other way of carrying such characters, as ASCII sequences inside a text.
 * Last, whole fixture files run through the tokenizer, which joins these steps.
 */
#include "dxf/codepage.hpp"

#include <gtest/gtest.h>

#include "print.hpp"

#include <fstream>
#include <sstream>

#include "dxf/tokenizer.hpp"
#include "support/paths.hpp"

namespace kavrel::dxf {
namespace {
namespace KAVREL_UNITY_ID {

using namespace std::string_literals;

// Letter case, spaces, hyphens and underscores do not count in a name, but the rest must match in
// full: "ANSI 1252" is found, "ANSI_1252x" is not. Several names may share one decoder, as
// ISO-8859-1 and ascii do with Windows-1252.
TEST(CodePage, DecoderNormalisesNames) {
  struct Case {
    const char* name;
    std::optional<CodePage> want;
  };
  const Case cases[] = {
      {"ansi_1252", CodePage::of(Encoding::Windows1252)},
      {"ANSI 1252", CodePage::of(Encoding::Windows1252)},
      {" ISO-8859-1 ", CodePage::of(Encoding::Windows1252)},
      {"ascii", CodePage::of(Encoding::Windows1252)},
      {"Shift-JIS", CodePage::of(Encoding::ShiftJis)},
      {"dos932", CodePage::of(Encoding::ShiftJis)},
      {"utf-8", CodePage::utf8()},
      {"UNICODE", CodePage::utf8()},
      {"ANSI_1251", CodePage::of(Encoding::Windows1251)},
      {"iso8859-9", CodePage::of(Encoding::Windows1254)},
      {"ANSI_874", CodePage::of(Encoding::Windows874)},
      {"ISO_8859_8", CodePage::of(Encoding::Iso8859_8)},
      {"gb2312", CodePage::of(Encoding::Gbk)},
      {"KSC5601", CodePage::of(Encoding::EucKr)},
      {"big5", CodePage::of(Encoding::Big5)},
      {"DOS866", CodePage::of(Encoding::Ibm866)},
      {"mac-roman", CodePage::of(Encoding::Macintosh)},
      {"dos850", CodePage::of(DosTable::Cp850)},
      {"foo", std::nullopt},
      {"ANSI_1252x", std::nullopt},
      {"", std::nullopt},
      {"ISO8859_10", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(codepage::decoder(c.name), c.want) << c.name;
}

// One byte string per encoding the code-page table names, with its text by
// the web's encoding standard (U+FFFD for bytes it does not map).
TEST(CodePage, LegacyBytesDecodeAsTheStandardSays) {
  struct Case {
    Encoding e;
    std::string bytes;
    std::string want;
  };
  // The number of U+FFFD follows from how many bytes a bad sequence uses up. In EUC-KR, 80 C9 A1
  // FF gives three: one for 80, one for the well-formed but unassigned pair C9 A1, one for FF.
  // With C9 41 the second byte is ASCII, so it survives as "A" after the mark. One pair can also
  // give two code points, as 88 62 does in Big5.
  const Case cases[] = {
      {Encoding::Windows874, "a\x80\xA1\xDB\x81"s, "a\u20AC\u0E01\uFFFD\u0081"},
      {Encoding::Windows1250, "\x8A\xB9\x81"s, "\u0160\u0105\u0081"},
      {Encoding::Windows1251, "\xE9\xC0\x98"s, "\u0439\u0410\u0098"},
      {Encoding::Windows1252, "\xE9\x80\x81\x9D\x9F"s, "\u00E9\u20AC\u0081\u009D\u0178"},
      {Encoding::Windows1253, "\xE1\xAA\x81"s, "\u03B1\uFFFD\u0081"},
      {Encoding::Windows1254, "\xD0\xFD"s, "\u011E\u0131"},
      {Encoding::Windows1255, "\xE0\xCA\xD9"s, "\u05D0\u05BA\uFFFD"},
      {Encoding::Windows1256, "\xC7\x81"s, "\u0627\u067E"},
      {Encoding::Windows1257, "\xE0\xA1\x83"s, "\u0105\uFFFD\u0083"},
      {Encoding::Windows1258, "\xD2\xFE"s, "\u0309\u20AB"},
      {Encoding::Iso8859_2, "\xB1\x80"s, "\u0105\u0080"},
      {Encoding::Iso8859_3, "\xA1\xA5"s, "\u0126\uFFFD"},
      {Encoding::Iso8859_4, "\xA1"s, "\u0104"},
      {Encoding::Iso8859_5, "\xB0\xF0"s, "\u0410\u2116"},
      {Encoding::Iso8859_6, "\xC7\xA1"s, "\u0627\uFFFD"},
      {Encoding::Iso8859_7, "\xE1\xA4"s, "\u03B1\u20AC"},
      {Encoding::Iso8859_8, "\xE0\xFD\xBF"s, "\u05D0\u200E\uFFFD"},
      {Encoding::Ibm866, "\x80\xFF"s, "\u0410\u00A0"},
      {Encoding::Macintosh, "\x8E\xDB\xF0"s, "\u00E9\u20AC\uF8FF"},
      {Encoding::ShiftJis, "\x82\xA0\x81\x40\xB1\x80\xA0\x5C"s, "\u3042\u3000\uFF71\u0080\uFFFD\\"},
      {Encoding::ShiftJis, "\x81\x5F\x87\x40\xF0\x40"s, "\uFF3C\u2460\uE000"},
      {Encoding::ShiftJis, "\x81\x20x"s, "\uFFFD x"},  // a bad trail byte that is ASCII is read again
      {Encoding::Gbk, "\xD6\xD0\x80\xA2\xE3\xFF"s, "\u4E2D\u20AC\u20AC\uFFFD"},
      {Encoding::Gbk, "\x81\x30\x81\x30"s, "\u0080"},
      {Encoding::Big5, "\xA4\x40\xA1\x40\x80"s, "\u4E00\u3000\uFFFD"},
      {Encoding::Big5, "\x88\x62\xF9\xFE\xC6\xA1"s, "\u00CA\u0304\uFFED\u2460"},
      // A well-formed pair with no character: U+FFFD, then the ASCII second byte.
      {Encoding::Big5, "\x81\x40"s, "\uFFFD@"},
      {Encoding::ShiftJis, "\x85\x40z"s, "\uFFFD@z"},
      {Encoding::EucKr, "\xC9\x41"s, "\uFFFDA"},
      // ASCII controls are themselves in Shift_JIS.
      {Encoding::ShiftJis, "\x1A\x1C\x7F\x82\xA0\x1A"s, "\x1A\x1C\x7F\u3042\x1A"},
      // The 2022 revision's two-byte corrections (all 18); four-byte forms are unchanged.
      {Encoding::Gbk, "\xA6\xD9\xA6\xDA\xA6\xDB\xA6\xDC\xA6\xDD\xA6\xDE\xA6\xDF\xA6\xEC\xA6\xED\xA6\xF3"s,
       "\uFE10\uFE12\uFE11\uFE13\uFE14\uFE15\uFE16\uFE17\uFE18\uFE19"},
      {Encoding::Gbk, "\xFE\x59\xFE\x61\xFE\x66\xFE\x67\xFE\x6D\xFE\x7E\xFE\x90\xFE\xA0"s,
       "\u9FB4\u9FB5\u9FB6\u9FB7\u9FB8\u9FB9\u9FBA\u9FBB"},
      {Encoding::Gbk, "\x84\x31\x82\x36\xFE\x58"s, "\uFE10\u2E8B"},
      {Encoding::EucKr, "\xB0\xA1\x81\x41\xA2\xE6"s, "\uAC00\uAC02\u20AC"},
      {Encoding::EucKr, "\x80\xC9\xA1\xFF"s, "\uFFFD\uFFFD\uFFFD"},
      {Encoding::EucKr, "\xB0"s, "\uFFFD"},  // cut off
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_legacy(c.bytes, c.e), c.want) << static_cast<int>(c.e) << " " << c.want;
  }
}

// The strict form returns nullopt for the whole string where decode_legacy would put U+FFFD. A0 in
// Shift_JIS, C9 A1 in EUC-KR and AA in Windows-1253 each appear in the table above with that mark.
TEST(CodePage, StrictDecodingRefusesBadSequences) {
  EXPECT_EQ(decode_legacy_strict("\x81\x40"s, Encoding::ShiftJis), "\u3000");
  EXPECT_EQ(decode_legacy_strict("\xA0"s, Encoding::ShiftJis), std::nullopt);
  EXPECT_EQ(decode_legacy_strict("\xC9\xA1"s, Encoding::EucKr), std::nullopt);
  EXPECT_EQ(decode_legacy_strict("\xAA"s, Encoding::Windows1253), std::nullopt);
  EXPECT_EQ(decode_legacy_strict("\xE9"s, Encoding::Windows1251), "\u0439");
}

TEST(CodePage, DosTables) {
  EXPECT_EQ(codepage::decode("\x82\x80"s, CodePage::of(DosTable::Cp850)).text(), "\u00E9\u00C7");
  EXPECT_EQ(codepage::decode("\xB0\xE1"s, CodePage::of(DosTable::Cp437)).text(), "\u2591\u00DF");
  EXPECT_EQ(codepage::decode("\xA5"s, CodePage::of(DosTable::Cp852)).text(), "\u0105");
  // Valid UTF-8 with high bytes is still read byte by byte.
  EXPECT_EQ(codepage::decode("\xC3\xA9"s, CodePage::of(DosTable::Cp437)).text(), "\u251C\u2310");
  // The table starts at byte 0x80, so a byte's index is its value less 0x80: 0x82 is entry 2.
  EXPECT_EQ(dos_table(DosTable::Cp437)[0x82 - 0x80], U'\u00E9');
}

TEST(CodePage, DecodeBorrowsWhenNothingChanges) {
  const std::string ascii = "plain";
  const auto a = codepage::decode(ascii, CodePage::of(Encoding::Windows1251));
  EXPECT_TRUE(a.is_borrowed());
  // Equal pointers show that nothing was copied. A borrowed result points into the caller's
  // string, which therefore has to outlive it; that is why the inputs here are named variables.
  EXPECT_EQ(a.text().data(), ascii.data());
  const std::string utf8 = "caf\u00E9";
  EXPECT_TRUE(codepage::decode(utf8, std::nullopt).is_borrowed());
  // With no page given, text that is not valid UTF-8 is read as Windows-1252, so E9 becomes
  // U+00E9. The changed text is owned by the result, which is why a temporary will do as input.
  const auto latin = codepage::decode("caf\xE9"s, std::nullopt);
  EXPECT_FALSE(latin.is_borrowed());
  EXPECT_EQ(latin.text(), "caf\u00E9");
}

// Builds the start of a file as pairs of lines, a group code and then its value. No ENDSEC is
// written, so the tail still lies in the HEADER section, directly after the page name.
std::string header_with_page(const std::string& page, const std::string& tail) {
  return "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$DWGCODEPAGE\r\n  3\r\n" + page + "\r\n" + tail;
}

TEST(CodePage, AsciiFileFollowsTheHeader) {
  // Valid UTF-8 is read as UTF-8 whatever the header says.
  const std::string utf8 = header_with_page("ANSI_1251", "  1\r\n\u00E9\r\n");
  const auto u = codepage::decode_ascii_file(utf8);
  EXPECT_TRUE(u.text.is_borrowed());
  EXPECT_FALSE(u.warning);

  const auto none = codepage::decode_ascii_file("  1\r\n\xE9\r\n"s);
  EXPECT_EQ(none.text.text(), "  1\r\n\u00E9\r\n");

  const auto cyr = codepage::decode_ascii_file(header_with_page("ANSI_1251", "  1\r\n\xE9\r\n"));
  EXPECT_NE(cyr.text.text().find("\u0439"), std::string_view::npos);
  EXPECT_FALSE(cyr.warning);

  // Byte 82 is U+00E9 in code page 850 but a low quotation mark in Windows-1252, so finding U+00E9
  // proves that the DOS table was used.
  const auto dos = codepage::decode_ascii_file(header_with_page("dos850", "  1\r\n\x82\r\n"));
  EXPECT_NE(dos.text.text().find("\u00E9"), std::string_view::npos);

  const auto foo = codepage::decode_ascii_file(header_with_page("foo", "  1\r\n\xE9\r\n"));
  EXPECT_NE(foo.text.text().find("\u00E9"), std::string_view::npos);
  EXPECT_EQ(foo.warning, "DXF: unknown code page `foo`; reading the text as ANSI_1252");
  // The name is the file's: a short excerpt of it, its control characters
  // escaped (an invalid byte was already replaced when the header was read).
  const auto hostile = codepage::decode_ascii_file(header_with_page("\x1b]0;x\x07\xFF" + std::string(100, 'z'), ""));
  // The excerpt holds 40 characters, counted before escaping: ESC, "]0;x", BEL and U+FFFD make 7,
  // which leaves room for 33 of the 100 z's.
  EXPECT_EQ(hostile.warning,
            "DXF: unknown code page `\\x1B]0;x\\x07\uFFFD" + std::string(33, 'z') + "`; reading the text as ANSI_1252");

  // Only the first section is searched.
  const std::string late =
      "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1251\r\n  1\r\n\xE9\r\n"s;
  // ENDSEC comes before the variable, so the page is not seen and E9 falls back to U+00E9; had
  // ANSI_1251 applied, it would be U+0439.
  EXPECT_NE(codepage::decode_ascii_file(late).text.text().find("\u00E9"), std::string_view::npos);

  // From 2007 on the text is UTF-8: one invalid byte becomes U+FFFD and
  // every other character stays, whatever the code page says.
  const std::string v2007 = "  9\r\n$ACADVER\r\n  1\r\nAC1021\r\n"s +
                            header_with_page("ANSI_1251", "  1\r\n\u0439\xE9\u00E9\r\n");
  const auto lossy = codepage::decode_ascii_file(v2007);
  // The lone E9 stands between two valid two-byte characters. A fallback to a single-byte page
  // would have turned those into two characters each.
  EXPECT_NE(lossy.text.text().find("\u0439\uFFFD\u00E9"), std::string_view::npos) << lossy.text.text();
  EXPECT_FALSE(lossy.warning);
  // An older release keeps the code page.
  const std::string v2004 = "  9\r\n$ACADVER\r\n  1\r\nAC1018\r\n"s + header_with_page("ANSI_1251", "  1\r\n\xE9\r\n");
  EXPECT_NE(codepage::decode_ascii_file(v2004).text.text().find("\u0439"), std::string_view::npos);

  // The group-code line must be 3.
  const std::string wrong = "  9\r\n$dwgcodepage\r\n  1\r\nANSI_1251\r\n  1\r\n\xE9\r\n"s;
  EXPECT_NE(codepage::decode_ascii_file(wrong).text.text().find("\u00E9"), std::string_view::npos);
}

// A BinaryText remembers the last variable name given with code 9 and takes the next value as its
// setting if the code fits. Each object below starts afresh, because the page and the UTF-8 flag
// stay in force for later strings.
TEST(CodePage, BinaryTextFollowsHeaderValues) {
  BinaryText t;
  EXPECT_EQ(t.string(1, "\xE9"s), "\u00E9");  // before any page: UTF-8, else 1252
  t.string(9, "$DWGCODEPAGE");
  t.string(3, "ANSI_1251");
  EXPECT_EQ(t.string(1, "\xE9"s), "\u0439");

  BinaryText v;
  v.string(9, "$ACADVER");
  v.string(1, "AC1032");
  EXPECT_TRUE(v.utf8);
  v.string(9, "$DWGCODEPAGE");
  v.string(3, "ANSI_1251");
  EXPECT_EQ(v.string(1, "\xD0\xB9"s), "\u0439");  // UTF-8 despite the page
  // Once the version has switched the text to UTF-8, the fallback for invalid bytes is
  // Windows-1252 and not the page named in the header, which would give U+0439.
  EXPECT_EQ(v.string(1, "\xE9"s), "\u00E9");      // invalid UTF-8: 1252

  BinaryText old;
  old.string(9, "$ACADVER");
  old.string(1, "AC1018");
  EXPECT_FALSE(old.utf8);
  old.string(9, "$ACADVER");
  old.string(1, "AC+1021");
  // A later version replaces the earlier verdict, and a plus sign before the number is accepted,
  // so this reads as 1021.
  EXPECT_TRUE(old.utf8);

  BinaryText unknown;
  unknown.string(9, "$DWGCODEPAGE");
  unknown.string(3, " foo ");
  EXPECT_EQ(unknown.decoder, std::nullopt);
  // ASSERT rather than EXPECT, since the next check indexes the list and must not run when it is
  // empty.
  ASSERT_EQ(unknown.warnings.size(), 1u);
  EXPECT_EQ(unknown.warnings[0], "DXF: unknown code page `foo`; reading the text as ANSI_1252");

  // Only the very next text value counts, and only on the right code.
  BinaryText gap;
  gap.string(9, "$DWGCODEPAGE");
  // This value uses up the pending variable name, so the code 3 value after it is plain text and
  // sets no page.
  gap.string(70, "x");
  gap.string(3, "ANSI_1251");
  EXPECT_EQ(gap.decoder, std::nullopt);
}

TEST(Escapes, Unescape) {
  struct Case {
    const char* in;
    const char* want;
  };
  // An escape needs a capital U and four hex digits of either case; anything else stays as
  // written. A high surrogate directly followed by a low one is joined: D83D and DE00 give 0x10000
  // + 0x3D * 0x400 + 0x200 = 0x1F600. In the M form the first digit picks the encoding: 1
  // Shift_JIS, 2 Big5, 3 EUC-KR, 5 GBK. A doubled backslash protects nothing: the first is copied
  // and the second starts the escape.
  const Case cases[] = {
      {"\\U+00E9", "\u00E9"},
      {"\\u+00e9", "\\u+00e9"},
      {"\\U+00e9", "\u00E9"},
      {"x\\U+D83D\\U+DE00y", "x\U0001F600y"},
      {"\\U+D83D", "\\U+D83D"},
      {"\\U+DE00\\U+D83D", "\\U+DE00\\U+D83D"},
      {"\\U+D83Dz\\U+DE00", "\\U+D83Dz\\U+DE00"},
      {"\\U+00E", "\\U+00E"},
      {"\\U+00G9", "\\U+00G9"},
      {"\\M+18140", "\u3000"},
      {"\\M+48140", "\\M+48140"},
      {"\\M+28140", "\\M+28140"},  // not a Big5 character
      {"\\M+2A440", "\u4E00"},
      {"\\M+3B0A1", "\uAC00"},
      {"\\M+5D6D0", "\u4E2D"},
      {"\\\\U+0041", "\\A"},
      {"no escapes \\P", "no escapes \\P"},
  };
  for (const Case& c : cases) EXPECT_EQ(unescape_unicode(c.in), c.want) << c.in;
  EXPECT_EQ(escape_at("\\U+00E9", 0), 0xE9u);
  // The offset must be that of the backslash; the function does not search ahead.
  EXPECT_EQ(escape_at("a\\U+00E9", 0), std::nullopt);
  EXPECT_EQ(mif_escape_at("\\M+18140", 0), U'\u3000');
}

TEST(Escapes, Escape) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"\u00E9", "\\U+00E9"},
      {"\U0001F600", "\\U+D83D\\U+DE00"},
      {"a\r\nb", "a  b"},
      {"plain ASCII", "plain ASCII"},
      {"\u65E5", "\\U+65E5"},
  };
  for (const Case& c : cases) {
    // The starting "<" must survive, which shows that escape_unicode appends to the string and
    // does not replace it.
    std::string out = "<";
    escape_unicode(c.in, out);
    EXPECT_EQ(out, std::string("<") + c.want);
  }
}

// Binary mode keeps CR LF and the legacy bytes as they are on disk. A file that cannot be opened
// gives an empty string, which the caller has to check for.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Files written in legacy code pages by another program read back as the
// text that was saved.
TEST(CodePage, FixturesWrittenByAnotherProgram) {
  struct Case {
    const char* file;
    const char* text;
  };
  const Case cases[] = {
      {"cp_ansi_1251.dxf", "Привет, мир й"}, {"cp_ansi_1252.dxf", "Café – 25 €"},
      {"cp_ansi_1253.dxf", "Καλημέρα"},      {"cp_ansi_932.dxf", "日本語のテキスト"},
      {"cp_ansi_936.dxf", "中文文本"},       {"cp_ansi_949.dxf", "한국어 텍스트"},
      {"cp_ansi_950.dxf", "繁體中文"},
  };
  for (const Case& c : cases) {
    const std::string bytes = read_file(std::string(KAVREL_TEST_DATA_DIR) + "/dxf/" + c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    std::vector<std::string> warnings;
    const auto tags = parse_with_limit(bytes, kMaxGroups, warnings);
    ASSERT_TRUE(tags.has_value()) << c.file << ": " << tags.error().display();
    EXPECT_TRUE(warnings.empty()) << c.file;
    bool in_text = false;
    bool found = false;
    for (const Tag& t : *tags) {
      // Code 0 starts a new item, so the flag turns on at TEXT and off at the next item. Code 1
      // values elsewhere, such as header settings, are thus not compared.
      if (t.code == 0) in_text = t.str() == "TEXT";
      if (in_text && t.code == 1) {
        EXPECT_EQ(t.str(), c.text) << c.file;
        found = true;
      }
    }
    // Without this, a file in which no TEXT was found would pass with nothing compared.
    EXPECT_TRUE(found) << c.file;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dxf
