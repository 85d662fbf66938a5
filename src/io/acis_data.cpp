// SAT text and SAB bytes of solid-modeler data, translated record by record
// through the layout of each record kind.
#include "io/acis_data.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace kavrel::io::acis {

// ---------------------------------------------------------------- stored lines

std::string decode_line(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  // Printable characters 0x21 to 0x7E are mirrored by 0x9F - c, which is its own inverse: 'A'
  // (0x41) is stored as '^' (0x5E) and '^' as 'A'. Blanks, control characters and bytes from 0x7F
  // up pass through unchanged.
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const auto c = static_cast<unsigned char>(stored[i]);
    // "^ " is the file's escape of a caret, which stands for 'A'.
    if (c == '^' && i + 1 < stored.size() && stored[i + 1] == ' ') ++i;
    out.push_back(c > 0x20 && c < 0x7F ? static_cast<char>(0x9F - c) : static_cast<char>(c));
  }
  return out;
}

std::string encode_line(std::string_view text) {
  std::string out;
  // The 8 spare bytes leave room for a few caret escapes; more of them only make the string grow.
  out.reserve(text.size() + 8);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) {
      out.push_back(ch);
      continue;
    }
    const char e = static_cast<char>(0x9F - c);
    out.push_back(e);
    // A stored caret gets a blank after it, which decode_line swallows again. Without it, "A B"
    // would be stored with one blank and read back as "AB".
    if (e == '^') out.push_back(' ');
  }
  return out;
}

namespace {

// ---------------------------------------------------------------- layouts

// What each position of a record holds after its kind's name:
//   p pointer, i integer, d real, L position, D direction, s string,
//   I interval bound ("I" unbounded, or "F" and a real),
//   c an integer that SAB holds and SAT does not,
//   v the vertex's end on its edge (0 start, 1 end, 2 both: a closed edge),
//     written in SAT from 21200,
//   a logical word (true form first): R reversed/forward, S double/single,
//   C in/out (only after "double"), V reverse_v/forward_v, T rotate/no_rotate,
//   F reflect/no_reflect, H shear/no_shear.
struct Layout {
  std::string_view kind;
  std::string_view fields;
};
constexpr Layout kLayouts[] = {
    {"asmheader", "pis"},
    {"body", "pipppp"},
    {"lump", "pipppp"},
    {"shell", "pipppppp"},
    {"face", "pippppppRSC"},
    {"loop", "pipppp"},
    {"coedge", "pipppppRpcp"},
    {"edge", "pippdpdppRs"},
    {"vertex", "pippvp"},
    {"point", "pipL"},
    {"straight-curve", "pipLDII"},
    {"ellipse-curve", "pipLDDdII"},
    {"plane-surface", "pipLDDVIIII"},
    {"transform", "piDDDDdTFH"},
    {"persubent-acadSolidHistory-attrib", "pipppiiii"},
    {"color-adesk-attrib", "pipppi"},
};

// A kind missing from the table gives null, which both translators turn into an error that names
// the kind.
const Layout* layout_of(std::string_view kind) {
  for (const Layout& l : kLayouts) {
    if (l.kind == kind) return &l;
  }
  return nullptr;
}

// Has a value just for the logical letters, so callers also use it to tell those letters from the
// others. The first word of the pair goes with kTrue, the second with kFalse.
std::optional<std::pair<std::string_view, std::string_view>> words(char f) {
  switch (f) {
    case 'R': return std::pair{std::string_view("reversed"), std::string_view("forward")};
    case 'S': return std::pair{std::string_view("double"), std::string_view("single")};
    case 'C': return std::pair{std::string_view("in"), std::string_view("out")};
    case 'V': return std::pair{std::string_view("reverse_v"), std::string_view("forward_v")};
    case 'T': return std::pair{std::string_view("rotate"), std::string_view("no_rotate")};
    case 'F': return std::pair{std::string_view("reflect"), std::string_view("no_reflect")};
    case 'H': return std::pair{std::string_view("shear"), std::string_view("no_shear")};
    default: return std::nullopt;
  }
}

constexpr std::string_view kEndAcis = "End-of-ACIS-data";
constexpr std::string_view kEndAsm = "End-of-ASM-data";
constexpr std::string_view kDamaged = "damaged data";
// Record layouts are known for these versions only.
constexpr std::int64_t kMinVersion = 700;
constexpr std::int64_t kMaxVersion = 22300;
// Vertices carry their end on the edge in SAT from this version.
constexpr std::int64_t kVertexEndVersion = 21200;

// The tag byte ahead of each SAB value fixes how many bytes follow: four for kInt and kPtr, eight
// for kDouble, 24 for kLoc and kDir, none for kTrue, kFalse and kRecordEnd. kStr, kName and
// kNamePart have a one-byte length before their text, kLiteral a four-byte one.
enum : std::uint8_t {
  kInt = 0x04,
  kDouble = 0x06,
  kStr = 0x07,
  kTrue = 0x0A,
  kFalse = 0x0B,
  kPtr = 0x0C,
  kName = 0x0D,
  kNamePart = 0x0E,
  kRecordEnd = 0x11,
  kLiteral = 0x12,
  kLoc = 0x13,
  kDir = 0x14,
};

// Integers of both forms are 32-bit.
std::optional<std::int64_t> parse_int(std::string_view s) {
  std::int32_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole word must be used up, so "12x", an empty word and 2147483648, which does not fit 32
  // bits, all give nullopt.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> parse_real(std::string_view s) {
  double v = 0;
  // from_chars does not look at the locale, so the decimal point is '.' on every system.
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// 17 significant digits are enough to bring a double back exactly, so 19 lose nothing. 0.5 stays
// "0.5", while 0.1 becomes "0.1000000000000000056".
std::string real_text(double v) { return fmt::format("{:.19g}", v); }

// ---------------------------------------------------------------- SAB bytes

struct Writer {
  std::string out;
  void byte(std::uint8_t b) { out.push_back(static_cast<char>(b)); }
  // Lowest byte first, whatever the byte order of the machine: 258 gives 02 01 00 00 and -1 gives
  // FF FF FF FF. The value must fit 32 bits, as those from parse_int do.
  void i32(std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    for (int k = 0; k < 4; ++k) byte(static_cast<std::uint8_t>(u >> (8 * k)));
  }
  void f64(double v) {
    std::uint64_t u = 0;
    // The bits are copied, not converted, so the value survives exactly; the shifts then put the
    // lowest byte first.
    std::memcpy(&u, &v, sizeof u);
    for (int k = 0; k < 8; ++k) byte(static_cast<std::uint8_t>(u >> (8 * k)));
  }
  // The length has one byte, so a text over 255 bytes is refused before anything is written.
  // Callers must test the result unless they know the text is short enough.
  bool str(std::uint8_t tag, std::string_view s) {
    if (s.size() > 255) return false;
    byte(tag);
    byte(static_cast<std::uint8_t>(s.size()));
    out.append(s);
    return true;
  }
  // Splits a kind at its dashes: "persubent-acadSolidHistory-attrib" becomes two kNamePart values
  // and then "attrib" as kName, which marks the last part. sab_to_sat joins them again.
  void name(std::string_view n) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t dash = n.find('-', start);
      if (dash == std::string_view::npos) break;
      str(kNamePart, n.substr(start, dash - start));
      start = dash + 1;
    }
    str(kName, n.substr(start));
  }
};

// Reading past the end clears `ok` and yields zeros or an empty view instead of stopping. `ok` is
// not set again, so a caller may read several values and test it once, before using them.
struct Reader {
  std::string_view in;
  std::size_t pos = 0;
  bool ok = true;
  bool at_end() const { return pos >= in.size(); }
  std::uint8_t byte() {
    if (pos >= in.size()) {
      ok = false;
      return 0;
    }
    return static_cast<std::uint8_t>(in[pos++]);
  }
  std::int64_t i32() {
    std::uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u |= static_cast<std::uint32_t>(byte()) << (8 * k);
    // The step through int32_t restores the sign: FF FF FF FF reads as -1, not 4294967295.
    return static_cast<std::int32_t>(u);
  }
  double f64() {
    std::uint64_t u = 0;
    for (int k = 0; k < 8; ++k) u |= static_cast<std::uint64_t>(byte()) << (8 * k);
    double v = 0;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }
  std::string_view bytes(std::size_t n) {
    // Compared with what is left, not as pos + n, which could wrap around for a huge n.
    if (n > in.size() - std::min(pos, in.size())) {
      ok = false;
      pos = in.size();
      return {};
    }
    // The result is a view into the input, so the SAB bytes must outlive the values read from
    // them.
    const std::string_view s = in.substr(pos, n);
    pos += n;
    return s;
  }
};

// One SAB value of a record.
struct Value {
  std::uint8_t tag = 0;
  // Which member counts depends on `tag`: `i` for kInt and kPtr, v[0] for kDouble, all of `v` for
  // kLoc and kDir, `s` for kStr and kLiteral. For kTrue and kFalse the tag alone is the value.
  std::int64_t i = 0;
  std::array<double, 3> v{};
  std::string_view s;
};

// ---------------------------------------------------------------- SAT text

// A token of SAT text: a word, or the text of a counted string.
struct Word {
  std::string_view text;
  // Keeps a string's text from being taken for syntax: "@1 #" is a string holding '#', while a
  // bare # ends the record.
  bool counted = false;
};

struct Lexer {
  std::string_view in;
  std::size_t pos = 0;
  void blanks() {
    while (pos < in.size() && (in[pos] == ' ' || in[pos] == '\n' || in[pos] == '\r' || in[pos] == '\t')) ++pos;
  }
  // A counted string: "@n text" (or "n text" where `bare`).
  std::optional<std::string_view> counted(bool bare) {
    blanks();
    std::size_t p = pos;
    if (p < in.size() && in[p] == '@') ++p;
    else if (!bare) return std::nullopt;
    std::size_t q = p;
    while (q < in.size() && in[q] >= '0' && in[q] <= '9') ++q;
    // The length counts bytes, and the text may hold blanks: "@5 a b c" gives "a b c". With no
    // digits parse_int fails, and so does the string.
    const auto n = parse_int(in.substr(p, q - p));
    if (!n || *n < 0) return std::nullopt;
    // An empty string needs no blank after its length; one that is there is skipped before the
    // next token.
    if (*n == 0) {
      pos = q;
      return in.substr(q, 0);
    }
    if (q >= in.size() || in[q] != ' ') return std::nullopt;
    ++q;
    // The length is checked against the text that is left, so a string that claims more than there
    // is gives nullopt.
    if (static_cast<std::size_t>(*n) > in.size() - q) return std::nullopt;
    pos = q + static_cast<std::size_t>(*n);
    return in.substr(q, static_cast<std::size_t>(*n));
  }
  std::optional<Word> next() {
    blanks();
    if (pos >= in.size()) return std::nullopt;
    if (in[pos] == '@') {
      if (auto s = counted(false)) return Word{*s, true};
      return std::nullopt;
    }
    const std::size_t start = pos;
    while (pos < in.size() && in[pos] != ' ' && in[pos] != '\n' && in[pos] != '\r' && in[pos] != '\t') ++pos;
    return Word{in.substr(start, pos - start), false};
  }
};

// "$12" gives 12 and "$-1" gives -1. A lone "$" or a word without the sign is no pointer.
std::optional<std::int64_t> pointer(std::string_view w) {
  if (w.size() < 2 || w.front() != '$') return std::nullopt;
  return parse_int(w.substr(1));
}

// One SAT record: its kind and the words after it.
struct SatRecord {
  std::string_view kind;
  std::vector<Word> words;
};

}  // namespace

// ---------------------------------------------------------------- SAT to SAB

std::expected<std::string, std::string> sat_to_sab(std::string_view sat) {
  // Works in three steps: the header, then all records into a list, then their bytes in the same
  // order. The list has to be complete first, because a vertex may need to look at an edge that
  // comes after it. The records hold views into `sat`.
  Lexer lx{sat};
  const auto number = [&]() -> std::optional<std::int64_t> {
    const auto w = lx.next();
    return w && !w->counted ? parse_int(w->text) : std::nullopt;
  };
  const auto version = number();
  const auto n_records = number();
  const auto n_entities = number();
  const auto flags = number();
  if (!version || !n_records || !n_entities || !flags) return std::unexpected(std::string(kDamaged));
  if (*version < kMinVersion || *version > kMaxVersion) return std::unexpected(fmt::format("ACIS version {}", *version));
  std::array<std::string_view, 3> texts;
  for (std::string_view& t : texts) {
    // In the header a length may come with or without '@': "5 hello" and "@5 hello" give the same
    // text. The limit of 255 is checked here, so the results of out.str for these texts need no
    // test below.
    const auto s = lx.counted(/*bare=*/true);
    if (!s || s->size() > 255) return std::unexpected(std::string(kDamaged));
    t = *s;
  }
  std::array<double, 3> scales{};
  for (double& x : scales) {
    const auto w = lx.next();
    const auto v = w ? parse_real(w->text) : std::nullopt;
    if (!v) return std::unexpected(std::string(kDamaged));
    x = *v;
  }

  std::vector<SatRecord> records;
  std::string_view end_marker;
  for (;;) {
    const auto w = lx.next();
    if (!w) break;
    if (!w->counted && (w->text == kEndAcis || w->text == kEndAsm)) {
      end_marker = w->text;
      break;
    }
    if (w->counted) return std::unexpected(std::string(kDamaged));
    SatRecord r{w->text, {}};
    for (;;) {
      const auto x = lx.next();
      // Text that stops before the record's # is damaged; the end of the text is accepted only
      // between records.
      if (!x) return std::unexpected(std::string(kDamaged));
      if (!x->counted && x->text == "#") break;
      r.words.push_back(*x);
    }
    records.push_back(std::move(r));
  }
  bool has_asm = false;
  for (const SatRecord& r : records) has_asm |= r.kind == "asmheader";
  // SAT may end without a marker, but SAB needs one. An asmheader record then decides for the ASM
  // marker, which is also how text from sab_to_sat gets back the marker it drops.
  if (end_marker.empty()) end_marker = has_asm ? kEndAsm : kEndAcis;

  Writer out;
  // The signature follows the version: 21800 still gets "ACIS BinaryFile", 22300 gets "ASM
  // BinaryFile4".
  out.out.append(*version > 21800 ? "ASM BinaryFile4" : "ACIS BinaryFile");
  out.i32(*version);
  // The counts are passed on as the header states them, not taken from records.size().
  out.i32(*n_records);
  out.i32(*n_entities);
  out.i32(*flags);
  out.str(kStr, texts[0]);
  out.str(kStr, texts[1]);
  // Readers take the date as "Www Mmm dd hh:mm:ss yyyy"; SAT may hold none,
  // and a save must not depend on the clock.
  out.str(kStr, texts[2].empty() ? std::string_view("Thu Jan  1 00:00:00 1970") : texts[2]);
  for (const double x : scales) {
    out.byte(kDouble);
    out.f64(x);
  }

  for (std::size_t n = 0; n < records.size(); ++n) {
    const SatRecord& r = records[n];
    const Layout* l = layout_of(r.kind);
    if (!l) return std::unexpected(std::string(r.kind));
    const std::string kind(r.kind);
    // Every mismatch with the layout gives the record's kind as the error. The bytes written so
    // far are dropped with `out`.
    const auto fail = [&] { return std::unexpected(kind); };
    out.name(r.kind);
    std::size_t k = 0;
    // Hands out the record's words in order and null once they run out. `k` counts the words used,
    // and the check after the field loop relies on it.
    const auto word = [&]() -> const Word* { return k < r.words.size() ? &r.words[k++] : nullptr; };
    const auto real = [&]() -> std::optional<double> {
      const Word* w = word();
      return w && !w->counted ? parse_real(w->text) : std::nullopt;
    };
    // Holds the latest logical word, so C has to come right after the S it depends on. A face with
    // "single" has no in/out word and gets no byte for it.
    bool last_bool = false;
    for (const char f : l->fields) {
      if (f == 'c') {
        // SAT has no word for this integer, so 0 is written and no word is used up. On the way
        // back sab_to_sat accepts only 0.
        out.byte(kInt);
        out.i32(0);
        continue;
      }
      if (f == 'C' && !last_bool) continue;
      if (f == 'v') {
        // Absent before 21200: the vertex's end on the edge it names.
        const bool present = k + 1 < r.words.size() && !pointer(r.words[k].text) && pointer(r.words[k + 1].text);
        std::optional<std::int64_t> end;
        // Decided by the shape of the words, not by the version: in "$7 0 $9" a plain integer
        // stands before the next pointer, so the end is given; in "$7 $9" it is missing.
        if (present) {
          end = parse_int(word()->text);
        } else {
          // The layout puts the edge pointer right before v, so it is the word just used and k is
          // at least 1 here.
          const auto edge = pointer(r.words[k - 1].text);
          if (edge && *edge >= 0 && static_cast<std::size_t>(*edge) < records.size() &&
              records[*edge].kind == "edge" && records[*edge].words.size() > 6) {
            // A pointer is the index of a record, counted from 0 in the order of the text, so
            // record 12 is named "$12".
            const std::string self = fmt::format("${}", n);
            // Words 3 and 5 of an edge are its two vertex pointers; each field before them takes
            // exactly one word, so the positions are fixed. For vertex 12, an edge with "$12" and
            // "$13" gives end 0; for vertex 13 it gives 1; with "$12" in both places the end is 2.
            const bool start = records[*edge].words[3].text == self;
            const bool finish = records[*edge].words[5].text == self;
            if (start || finish) end = start && finish ? 2 : start ? 0 : 1;
          }
        }
        // Without an end in the text, or an edge that names this vertex, nothing is assumed and
        // the translation fails.
        if (!end) return fail();
        out.byte(kInt);
        out.i32(*end);
        continue;
      }
      if (const auto ws = words(f)) {
        const Word* w = word();
        if (!w || w->counted || (w->text != ws->first && w->text != ws->second)) return fail();
        last_bool = w->text == ws->first;
        out.byte(last_bool ? kTrue : kFalse);
        continue;
      }
      switch (f) {
        case 'p': {
          const Word* w = word();
          const auto v = w && !w->counted ? pointer(w->text) : std::nullopt;
          if (!v) return fail();
          out.byte(kPtr);
          out.i32(*v);
          break;
        }
        case 'i': {
          const Word* w = word();
          const auto v = w && !w->counted ? parse_int(w->text) : std::nullopt;
          if (!v) return fail();
          out.byte(kInt);
          out.i32(*v);
          break;
        }
        case 'd': {
          const auto v = real();
          if (!v) return fail();
          out.byte(kDouble);
          out.f64(*v);
          break;
        }
        case 'L':
        case 'D': {
          std::array<double, 3> v{};
          for (double& x : v) {
            const auto y = real();
            if (!y) return fail();
            x = *y;
          }
          // Three words become one value: a single tag followed by three doubles.
          out.byte(f == 'L' ? kLoc : kDir);
          for (const double x : v) out.f64(x);
          break;
        }
        case 's': {
          const Word* w = word();
          // A string must have been counted in the text; a plain word in its place does not fit
          // the layout. The same test refuses a text over 255 bytes.
          if (!w || !w->counted || !out.str(kStr, w->text)) return fail();
          break;
        }
        case 'I': {
          const Word* w = word();
          if (!w || w->counted) return fail();
          // "I" becomes kFalse alone. "F 2.5" becomes kTrue, then kDouble with 2.5; a different
          // word fails.
          if (w->text == "I") {
            out.byte(kFalse);
            break;
          }
          const auto v = w->text == "F" ? real() : std::nullopt;
          if (!v) return fail();
          out.byte(kTrue);
          out.byte(kDouble);
          out.f64(*v);
          break;
        }
        default: return fail();
      }
    }
    // Words left over mean that the record does not follow the layout, so it is refused rather
    // than written short.
    if (k != r.words.size()) return fail();
    out.byte(kRecordEnd);
  }
  {
    // The marker is split like a kind but has no kRecordEnd after it: "End-of-ACIS-data" gives the
    // parts End, of and ACIS, then the name data.
    std::size_t start = 0;
    std::string_view m = end_marker;
    for (;;) {
      const std::size_t dash = m.find('-', start);
      if (dash == std::string_view::npos) break;
      out.str(kNamePart, m.substr(start, dash - start));
      start = dash + 1;
    }
    out.str(kName, m.substr(start));
  }
  return std::move(out.out);
}

// ---------------------------------------------------------------- SAB to SAT

std::expected<std::string, std::string> sab_to_sat(std::string_view sab) {
  const auto damaged = [] { return std::unexpected(std::string(kDamaged)); };
  Reader in{sab};
  for (const std::string_view sig : {std::string_view("ACIS BinaryFile"), std::string_view("ASM BinaryFile4")}) {
    if (sab.substr(0, sig.size()) == sig) in.pos = sig.size();
  }
  // A position still at 0 means that neither signature matched.
  if (in.pos == 0) return damaged();
  const std::int64_t version = in.i32();
  const std::int64_t n_records = in.i32();
  const std::int64_t n_entities = in.i32();
  const std::int64_t flags = in.i32();
  if (!in.ok) return damaged();
  if (version < kMinVersion || version > kMaxVersion) return std::unexpected(fmt::format("ACIS version {}", version));
  std::string out = fmt::format("{} {} {} {} \n", version, n_records, n_entities, flags);
  for (int k = 0; k < 3; ++k) {
    if (in.byte() != kStr) return damaged();
    // The length byte is read first, as the argument, and the text after it.
    const std::string_view s = in.bytes(in.byte());
    out += fmt::format("@{} {} ", s.size(), s);
  }
  out += '\n';
  for (int k = 0; k < 3; ++k) {
    if (in.byte() != kDouble) return damaged();
    out += real_text(in.f64());
    out += ' ';
  }
  out += '\n';
  // The header values above are not tested one by one; a read past the end in any of them shows up
  // here.
  if (!in.ok) return damaged();

  std::vector<Value> values;
  for (;;) {
    // SAB must close with an end marker, so running out of bytes between records is damage, unlike
    // in SAT.
    if (in.at_end()) return damaged();
    // The record's kind: its parts joined by '-'.
    std::string kind;
    for (;;) {
      const std::uint8_t t = in.byte();
      if (t != kName && t != kNamePart) return damaged();
      if (!kind.empty()) kind += '-';
      kind += in.bytes(in.byte());
      if (!in.ok) return damaged();
      if (t == kName) break;
    }
    // Text with an ASM header ends without a marker in the files of 2010
    // and before, and readers of the text know no other.
    if (kind == kEndAsm) break;
    if (kind == kEndAcis) {
      out += kind;
      out += ' ';
      break;
    }
    // The values are read by their tags alone, before the layout is looked up; the second step
    // below checks them against it.
    values.clear();
    for (;;) {
      Value v;
      v.tag = in.byte();
      if (!in.ok) return damaged();
      if (v.tag == kRecordEnd) break;
      switch (v.tag) {
        case kInt:
        case kPtr: v.i = in.i32(); break;
        case kDouble: v.v[0] = in.f64(); break;
        case kStr: v.s = in.bytes(in.byte()); break;
        // The length goes through uint32_t so that one with the top bit set becomes a large
        // number, which `bytes` refuses, and not a negative one.
        case kLiteral: v.s = in.bytes(static_cast<std::size_t>(static_cast<std::uint32_t>(in.i32()))); break;
        case kTrue:
        case kFalse: break;
        case kLoc:
        case kDir:
          for (double& x : v.v) x = in.f64();
          break;
        // The size of a value with an unknown tag cannot be told, so nothing after it could be
        // found; the error names the kind.
        default: return std::unexpected(kind);
      }
      if (!in.ok) return damaged();
      values.push_back(v);
    }
    const Layout* l = layout_of(kind);
    if (!l) return std::unexpected(kind);
    const auto fail = [&] { return std::unexpected(kind); };
    std::string line = kind;
    std::size_t k = 0;
    const auto take = [&](std::uint8_t tag) -> const Value* {
      if (k >= values.size() || values[k].tag != tag) return nullptr;
      return &values[k++];
    };
    bool last_bool = false;
    for (std::size_t fi = 0; fi < l->fields.size(); ++fi) {
      const char f = l->fields[fi];
      // Some writers keep the transform's numbers and words as SAT text.
      if (kind == "transform" && f == 'D' && k < values.size() && values[k].tag == kLiteral) {
        // The text stands for this field and all later ones, so the loop over the fields ends
        // here. It must be the record's last value, or the count check below fails. Its trailing
        // blanks go because " #" is added next.
        std::string_view literal = values[k++].s;
        while (!literal.empty() && literal.back() == ' ') literal.remove_suffix(1);
        line += ' ';
        line += literal;
        break;
      }
      if (f == 'C' && !last_bool) continue;
      if (f == 'c') {
        const Value* v = take(kInt);
        // SAT has no place for this number, so one other than 0 would be lost; the record is
        // refused instead.
        if (!v || v->i != 0) return fail();
        continue;
      }
      if (f == 'v') {
        const Value* v = take(kInt);
        if (!v) return fail();
        // Below 21200 the number is read but not written; sat_to_sab works it out again from the
        // edge.
        if (version >= kVertexEndVersion) line += fmt::format(" {}", v->i);
        continue;
      }
      if (const auto ws = words(f)) {
        if (k >= values.size() || (values[k].tag != kTrue && values[k].tag != kFalse)) return fail();
        last_bool = values[k++].tag == kTrue;
        line += ' ';
        line += last_bool ? ws->first : ws->second;
        continue;
      }
      switch (f) {
        case 'p': {
          const Value* v = take(kPtr);
          if (!v) return fail();
          line += fmt::format(" ${}", v->i);
          break;
        }
        case 'i': {
          const Value* v = take(kInt);
          if (!v) return fail();
          line += fmt::format(" {}", v->i);
          break;
        }
        case 'd': {
          const Value* v = take(kDouble);
          if (!v) return fail();
          line += ' ' + real_text(v->v[0]);
          break;
        }
        case 'L':
        case 'D': {
          // Either tag is accepted for both letters, since both hold three doubles and look the
          // same in SAT.
          if (k >= values.size() || (values[k].tag != kLoc && values[k].tag != kDir)) return fail();
          const Value& v = values[k++];
          for (const double x : v.v) line += ' ' + real_text(x);
          break;
        }
        case 's': {
          const Value* v = take(kStr);
          if (!v) return fail();
          line += fmt::format(" @{} {}", v->s.size(), v->s);
          break;
        }
        case 'I': {
          if (take(kFalse)) {
            line += " I";
            break;
          }
          const Value* v = take(kTrue) ? take(kDouble) : nullptr;
          if (!v) return fail();
          line += " F " + real_text(v->v[0]);
          break;
        }
        default: return fail();
      }
    }
    // Values beyond the layout would vanish from the text, so they make the record fail.
    if (k != values.size()) return fail();
    out += line;
    out += " #\n";
  }
  return out;
}

}  // namespace kavrel::io::acis
