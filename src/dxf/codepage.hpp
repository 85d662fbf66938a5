// Text of DXF files: code pages named by $DWGCODEPAGE, the UTF-8 rule of
// newer files, and the "\U+" / "\M+" escapes for characters a code page
// cannot hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::dxf {

// The legacy encodings a code-page name can select, decoded with the
// behaviour of the web's encoding standard (bad bytes become U+FFFD).
enum class Encoding : std::uint8_t {
  Windows874,
  Windows1250,
  Windows1251,
  Windows1252,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Ibm866,
  Macintosh,
  ShiftJis,
  Gbk,
  Big5,
  EucKr,
};

// The DOS code pages the program carries as its own tables.
enum class DosTable : std::uint8_t { Cp437, Cp850, Cp852 };

// What a code-page name resolves to.
struct CodePage {
  enum class Kind : std::uint8_t { Utf8, Legacy, Table };
  Kind kind = Kind::Utf8;
  Encoding legacy = Encoding::Windows1252;  // for Legacy
  DosTable table = DosTable::Cp437;         // for Table

  static constexpr CodePage utf8() { return {}; }
  static constexpr CodePage of(Encoding e) { return {Kind::Legacy, e, DosTable::Cp437}; }
  static constexpr CodePage of(DosTable t) { return {Kind::Table, Encoding::Windows1252, t}; }
  friend bool operator==(const CodePage&, const CodePage&) = default;
};

// The code points of the bytes 0x80..0xFF of a DOS table.
const char32_t* dos_table(DosTable t) noexcept;

// Text that is either the input itself (no conversion was needed) or a new
// string. Borrowed text points into the caller's bytes.
class DecodedText {
 public:
  static DecodedText borrowed(std::string_view s) { return DecodedText(s, {}, true); }
  static DecodedText owned(std::string s) { return DecodedText({}, std::move(s), false); }
  std::string_view text() const noexcept { return is_borrowed_ ? view_ : std::string_view(owned_); }
  bool is_borrowed() const noexcept { return is_borrowed_; }
  std::string into_string() && { return is_borrowed_ ? std::string(view_) : std::move(owned_); }

 private:
  DecodedText(std::string_view v, std::string o, bool b) : view_(v), owned_(std::move(o)), is_borrowed_(b) {}
  std::string_view view_;
  std::string owned_;
  bool is_borrowed_ = true;
};

// The text of a whole ASCII DXF file, and the warning to log when its header
// names a code page we do not know.
struct DecodedFile {
  DecodedText text;
  std::optional<std::string> warning;
};

// Decodes one encoding, malformed sequences becoming U+FFFD.
std::string decode_legacy(std::string_view bytes, Encoding e);
// Decodes one encoding without replacement: nothing on any malformed or
// unmapped sequence.
std::optional<std::string> decode_legacy_strict(std::string_view bytes, Encoding e);

namespace codepage {

// Resolves a $DWGCODEPAGE value ("ANSI_1251", "ansi 1251", "Shift-JIS"...).
std::optional<CodePage> decoder(std::string_view name);

// Decodes bytes; no page behaves as Utf8 (valid UTF-8 as it is, anything else
// as windows-1252).
DecodedText decode(std::string_view bytes, std::optional<CodePage> page);

// UTF-8 when valid, else the code page the header names (windows-1252 when
// it names none or one we do not know).
DecodedFile decode_ascii_file(std::string_view bytes);

// Whether the bytes are valid UTF-8 (ASCII is checked sixteen bytes a step).
bool is_utf8(std::string_view s) noexcept;

// The warning text for an unknown code-page name.
std::string unknown_page_warning(std::string_view name);

}  // namespace codepage

// The text decoder of one binary DXF file: follows $DWGCODEPAGE and $ACADVER
// as their values pass by.
struct BinaryText {
  enum class Pending : std::uint8_t { None, AcadVer, DwgCodePage };

  std::optional<CodePage> decoder;
  bool utf8 = false;
  Pending pending = Pending::None;
  std::vector<std::string> warnings;  // unknown code pages seen

  // The text of one text-valued group, in file order.
  std::string string(std::int32_t code, std::string_view bytes);
  // The header-following step of string() alone, for a value already
  // decoded (pure ASCII reads alike under every page).
  void observe(std::int32_t code, std::string_view text);
};

// Resolves "\U+XXXX" (surrogate pairs combined) and "\M+NXXXX" escapes;
// malformed escapes stay literal.
std::string unescape_unicode(std::string_view text);
// True when text holds an escape introducer, i.e. unescape_unicode may change it.
bool has_escape_introducer(std::string_view text) noexcept;
// Appends text with line breaks as blanks and every non-ASCII character as
// "\U+XXXX" per UTF-16 code unit (for files older than 2007).
void escape_unicode(std::string_view text, std::string& out);
// The UTF-16 code unit of a "\U+" escape at byte i, if one starts there.
std::optional<std::uint32_t> escape_at(std::string_view text, std::size_t i) noexcept;
// The character of a "\M+" escape at byte i, if one starts there and decodes
// to exactly one character.
std::optional<char32_t> mif_escape_at(std::string_view text, std::size_t i);

}  // namespace kavrel::dxf
