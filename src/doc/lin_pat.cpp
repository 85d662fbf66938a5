// .lin and .pat readers: line splitting shared by both, then one state
// machine per file kind. Every refusal becomes a numbered warning.
#include "doc/lin_pat.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"

namespace kavrel::doc::files {

namespace {

constexpr std::size_t kMaxTopLevelCommas = 512;
constexpr std::size_t kMaxElements = 256;
constexpr std::size_t kMaxTextChars = 255;
constexpr std::size_t kMaxFamilies = 1024;
constexpr std::size_t kMaxDashes = 256;
constexpr double kMaxAngle = 100'000.0;

using NameSet = std::unordered_set<std::string, AsciiIHash, AsciiIEqual>;

constexpr bool is_control(char32_t c) noexcept { return c <= 31 || (c >= 127 && c <= 159); }

// Definition files are nearly all ASCII: a byte below 0x80 is a whole
// character, decoded without the general decoder.
constexpr bool is_ascii(char c) noexcept { return static_cast<unsigned char>(c) < 0x80; }

bool has_control(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (is_ascii(s[pos])) {
      if (is_control(static_cast<unsigned char>(s[pos++]))) return true;
      continue;
    }
    // Input was repaired to valid UTF-8 before reading.
    const auto c = utf8_next(s, pos);
    if (!c || is_control(*c)) return true;
  }
  return false;
}

// Texts are scanned eight bytes at a time: definition files run to
// megabytes and are nearly always plain ASCII.
constexpr std::uint64_t kLowBits = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

std::uint64_t word_at(const char* p) noexcept {
  std::uint64_t w = 0;
  std::memcpy(&w, p, sizeof w);
  return w;
}

bool all_ascii(std::string_view s) noexcept {
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= s.size(); i += 8) high |= word_at(s.data() + i);
  for (; i < s.size(); ++i) high |= static_cast<unsigned char>(s[i]);
  return (high & kHighBits) == 0;
}

// How many times byte `c` occurs in `s`.
std::size_t count_byte(std::string_view s, char c) noexcept {
  const std::uint64_t pattern = kLowBits * static_cast<unsigned char>(c);
  constexpr std::uint64_t kLow7 = ~kHighBits;
  std::size_t n = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const std::uint64_t x = word_at(s.data() + i) ^ pattern;
    // One in the low bit of each byte of `x` that is zero, exactly (no
    // carries between bytes); the product sums them in its top byte.
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7) >> 7;
    n += static_cast<std::size_t>((zero * kLowBits) >> 56);
  }
  for (; i < s.size(); ++i) n += s[i] == c;
  return n;
}

// Where byte `c` first stands in `s` at or after `from`, or npos. Fields are a
// few bytes long: a plain loop beats a library search's call.
[[gnu::always_inline]] inline std::size_t find_byte(std::string_view s, char c, std::size_t from = 0) noexcept {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == c) return i;
  }
  return std::string_view::npos;
}

[[gnu::noinline]] std::string_view trim_slow(std::string_view s) noexcept { return trim_white_space(s); }

// Unicode white space trimmed from both ends. A field that begins and ends
// with a visible ASCII byte, as nearly all do, has none to trim: that test is
// inlined, the rare rest is a call.
[[gnu::always_inline]] inline std::string_view trim(std::string_view s) noexcept {
  const auto visible = [](char c) { return c > ' ' && c < 0x7F; };
  if (!s.empty() && visible(s.front()) && visible(s.back())) return s;
  return trim_slow(s);
}

// The readers below refuse every value that is not finite, so within this
// file a NaN stands for "no value": a double stays in a register, where GCC
// moves an optional<double> through memory in pieces that the load after
// them has to wait for.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// A real of the files' usual form: an optional sign and at most fifteen
// digits with an optional point. Its digits as an integer and the power of
// ten below it are both exact doubles, so their quotient is the correctly
// rounded value, as the general reader would give; any other form is left
// to that reader (NaN here).
[[gnu::always_inline]] inline double plain_real(std::string_view s) noexcept {
  static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = !s.empty() && s.front() == '-';
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  std::uint64_t digits = 0;
  std::size_t count = 0;
  std::size_t after_point = 0;
  bool point = false;
  for (const char c : s) {
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++count;
      after_point += point;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return kNoValue;
    }
  }
  if (count == 0 || count > 15) return kNoValue;
  const double v = static_cast<double>(digits) / kTens[after_point];
  return negative ? -v : v;
}

[[gnu::noinline]] double general_real(std::string_view s) noexcept {
  const auto v = parse_real(s);
  return v ? *v : kNoValue;
}

// The real `s` reads as, or NaN.
[[gnu::always_inline]] inline double real(std::string_view s) noexcept {
  const double v = plain_real(s);
  return std::isnan(v) ? general_real(s) : v;
}

// What `number` reads, or NaN.
[[gnu::always_inline]] inline double number_value(std::string_view field) noexcept {
  const double v = real(trim(field));
  if (!std::isfinite(v) || std::abs(v) > kMaxMagnitude) return kNoValue;
  return v;
}

// What `angle` reads, or NaN.
double angle_value(std::string_view field) noexcept {
  std::string_view s = trim(field);
  char unit = 'd';
  if (!s.empty()) {
    // The unit letter in either case; the number's own letters (an
    // exponent, "inf") are read in either case too.
    const char last = ascii_lower(s.back());
    if (last == 'd' || last == 'g' || last == 'r') {
      unit = last;
      s.remove_suffix(1);
    }
  }
  const double v = real(trim(s));
  if (!std::isfinite(v) || std::abs(v) > kMaxAngle) return kNoValue;
  if (unit == 'd') return v * (std::numbers::pi / 180.0);
  if (unit == 'g') return v * (std::numbers::pi / 200.0);
  return v;
}

// At most `limit` characters: bytes are never fewer than characters.
bool longer_than(std::string_view s, std::size_t limit) { return s.size() > limit && utf8_length(s) > limit; }

// Control characters dropped, cut to its first 255 characters.
std::string clean_description(std::string_view s) {
  // Nearly every description is a short run of printable ASCII, kept whole.
  if (s.size() <= kMaxNameChars &&
      std::all_of(s.begin(), s.end(), [](char c) { return c >= ' ' && c < 0x7F; })) {
    return std::string(s);
  }
  std::string out;
  out.reserve(s.size() < 1024 ? s.size() : 1024);
  std::size_t pos = 0;
  std::size_t kept = 0;
  while (pos < s.size() && kept < kMaxNameChars) {
    if (is_ascii(s[pos])) {
      if (!is_control(static_cast<unsigned char>(s[pos]))) {
        out.push_back(s[pos]);
        ++kept;
      }
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const auto c = utf8_next(s, pos);
    if (!c || is_control(*c)) continue;
    out.append(s.substr(start, pos - start));
    ++kept;
  }
  return out;
}

// A definition file's text as valid UTF-8: the caller's bytes, or a repaired
// copy held here. The lines `for_each_line` hands out are views into it, so a
// reader makes one at its start and keeps it to its end: a definition still
// waiting for its pattern line when the walk is over is named out of it.
class FileText {
 public:
  explicit FileText(std::string_view text) : view_(text) {
    if (all_ascii(text) || is_valid_utf8(text)) return;
    repaired_ = utf8_lossy(text);
    view_ = repaired_;
  }
  // A moved or copied short string would leave the views at the old bytes.
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;

  std::string_view view() const noexcept { return view_; }

 private:
  std::string repaired_;
  std::string_view view_;
};

// Calls `on_line(number, trimmed text)` for every line worth looking at;
// stops when it returns false. Too long lines are reported here.
template <class T, class F>
void for_each_line(const FileText& file, bool pat, Parsed<T>& out, F&& on_line) {
  std::string_view text = file.view();
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  while (text.starts_with(bom)) text.remove_prefix(bom.size());
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (pat) line = line.substr(0, line.find(';'));
    line = trim(line);
    if (line.empty()) continue;
    if (!pat && line.front() == ';') continue;
    if (longer_than(line, kMaxLineChars)) {
      out.warn(number, "line too long; skipped");
      continue;
    }
    if (!on_line(number, line)) return;
  }
}

// [SECTION] Linetype pattern lines

// The bytes that split a pattern line or change how it is split.
constexpr std::array<bool, 256> kSplitBytes = [] {
  std::array<bool, 256> t{};
  t['"'] = t['['] = t[']'] = t[','] = true;
  return t;
}();

// Splits at commas outside quotes and brackets; each field trimmed.
std::expected<void, std::string> split_pattern_line(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  bool quoted = false;
  std::size_t depth = 0;
  std::size_t start = 0;
  const std::size_t n = line.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Most bytes are none of the four: passed over in a tight loop.
    while (i < n && !kSplitBytes[static_cast<unsigned char>(line[i])]) ++i;
    if (i == n) break;
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (depth == 0) return std::unexpected("a ] without its [");
      --depth;
    } else if (c == ',' && depth == 0) {
      if (fields.size() >= kMaxTopLevelCommas) return std::unexpected("more than 256 elements");
      fields.push_back(trim(line.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (quoted || depth != 0) return std::unexpected("an unclosed [ or \"");
  fields.push_back(trim(line.substr(start)));
  return {};
}

std::string quoted_msg(std::string_view head, std::string_view value, std::string_view tail) {
  std::string m(head);
  m += '`';
  m += printable_excerpt(value, 40);
  m += '`';
  m += tail;
  return m;
}

struct LinReader {
  Parsed<Linetype>& out;
  const std::string& name;
  std::size_t line_no;
  std::vector<std::string_view>& fields;

  // A text element "[\"text\",style,options...]" attached to the elements.
  std::expected<void, std::string> text_element(std::string_view inner, std::vector<DashElement>& elements) {
    const std::size_t close = find_byte(inner, '"', 1);
    if (close == std::string_view::npos) return std::unexpected("unclosed text quote");
    const std::string_view text = inner.substr(1, close - 1);
    if (longer_than(text, kMaxTextChars) || has_control(text)) {
      return std::unexpected("embedded text that is too long or has control characters");
    }
    std::string_view rest = trim_white_space_start(inner.substr(close + 1));
    if (!rest.empty() && rest.front() != ',') return std::unexpected("text element: expected a comma after the text");
    if (!rest.empty()) rest.remove_prefix(1);

    // Written straight into the element the text goes with: the last one
    // while it has no text, else a new one of length 0. A refused element
    // refuses its whole line, so a half-written one is never kept.
    const bool attach = !elements.empty() && !elements.back().text;
    DashElement& e = attach ? elements.back() : elements.emplace_back();
    e.text.emplace(text);
    // The style is the first comma-separated part, the options the others.
    std::size_t comma = find_byte(rest, ',');
    const std::string_view style = trim(rest.substr(0, comma));
    if (style.empty() || find_byte(style, '=') != std::string_view::npos) {
      return std::unexpected("text element: the text style is missing");
    }
    e.style.emplace(style);
    e.scale = 1.0;
    e.rotation = 0;
    e.absolute = false;
    e.x_offset = 0;
    e.y_offset = 0;
    while (comma != std::string_view::npos) {
      rest.remove_prefix(comma + 1);
      comma = find_byte(rest, ',');
      const std::string_view option = trim(rest.substr(0, comma));
      if (option.empty()) continue;
      const std::size_t eq = find_byte(option, '=');
      if (eq == std::string_view::npos) return std::unexpected(quoted_msg("text element: ", option, " is not key=value"));
      const std::string_view name = trim(option.substr(0, eq));
      const char key = name.size() == 1 ? ascii_upper(name.front()) : '\0';
      const std::string_view value = option.substr(eq + 1);
      if (key == 'S') {
        const double s = number_value(value);
        if (!(s > 0)) return std::unexpected(quoted_msg("text element: bad scale ", value, ""));
        e.scale = s;
      } else if (key == 'R' || key == 'U' || key == 'A') {
        const double a = angle_value(value);
        if (std::isnan(a)) return std::unexpected(quoted_msg("text element: bad rotation ", value, ""));
        e.rotation = a;
        e.absolute = key == 'A';
      } else if (key == 'X') {
        const double x = number_value(value);
        if (std::isnan(x)) return std::unexpected(quoted_msg("text element: bad X offset ", value, ""));
        e.x_offset = x;
      } else if (key == 'Y') {
        const double y = number_value(value);
        if (std::isnan(y)) return std::unexpected(quoted_msg("text element: bad Y offset ", value, ""));
        e.y_offset = y;
      } else {
        return std::unexpected(quoted_msg("text element: unknown option ", ascii_uppercase(name), ""));
      }
    }
    return {};
  }

  std::expected<void, std::string> field(std::string_view f, std::vector<DashElement>& elements) {
    if (!f.starts_with('[')) {
      const double len = number_value(f);
      if (std::isnan(len)) return std::unexpected(quoted_msg("", f, " is not a dash length"));
      elements.emplace_back().length = len;
      return {};
    }
    if (f.size() < 2 || !f.ends_with(']')) return std::unexpected(quoted_msg("", f, " is not a complete [ ] element"));
    const std::string_view inner = trim(f.substr(1, f.size() - 2));
    if (inner.empty() || inner.front() != '"') {
      const std::string_view shape = trim(inner.substr(0, find_byte(inner, ',')));
      std::string m = "linetype " + name + ": shape ";
      m += shape;
      m += " needs an SHX shape file, which Kavrel can't read; left out";
      out.warn(line_no, m);
      return {};
    }
    return text_element(inner, elements);
  }

  std::expected<std::vector<DashElement>, std::string> pattern_line(std::string_view line) {
    if (auto split = split_pattern_line(line, fields); !split) return std::unexpected(std::move(split.error()));
    std::size_t first = 0;
    const std::string_view align = fields[0];
    if (align == "A" || align == "a") {
      first = 1;
    } else if (std::isnan(number_value(align)) && !align.starts_with('[')) {
      return std::unexpected(quoted_msg("unknown alignment ", align, " (expected A)"));
    }
    // The definition gets exactly the room its elements take, made once.
    std::vector<DashElement> elements;
    elements.reserve(std::min(element_count(first), kMaxElements + 1));
    for (std::size_t i = first; i < fields.size(); ++i) {
      const std::string_view f = fields[i];
      if (f.empty()) continue;
      if (elements.size() >= kMaxElements) return std::unexpected("more than 256 elements");
      if (auto ok = field(f, elements); !ok) return std::unexpected(std::move(ok.error()));
    }
    if (elements.empty()) return std::unexpected("no dashes");
    bool all_zero = true;
    for (const auto& e : elements) {
      if (e.length != 0 || e.text) all_zero = false;
    }
    if (all_zero) return std::unexpected("every element has zero length");
    return elements;
  }

  // How many elements the fields from `first` make when the line is taken:
  // a length makes one, a text makes one unless it goes with the element
  // before it, a shape none (it is left out).
  std::size_t element_count(std::size_t first) const noexcept {
    std::size_t count = 0;
    bool last_has_text = false;
    for (std::size_t i = first; i < fields.size(); ++i) {
      const std::string_view f = fields[i];
      if (f.empty()) continue;
      if (!f.starts_with('[')) {
        ++count;
        last_has_text = false;
        continue;
      }
      if (f.size() < 2) continue;
      const std::string_view inner = trim(f.substr(1, f.size() - 2));
      if (inner.empty() || inner.front() != '"') continue;
      if (count == 0 || last_has_text) ++count;
      last_has_text = true;
    }
    return count;
  }
};

// [SECTION] Pattern line families

std::expected<PatternLine, std::string> family(std::string_view line) {
  std::vector<double> nums;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    if (nums.size() >= 5 + kMaxDashes) return std::unexpected("more than 256 dashes in a line family");
    const std::string_view f = trim(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (!f.empty() || nums.size() < 5) {
      const double v = number_value(f);
      if (std::isnan(v)) return std::unexpected(quoted_msg("", f, " is not a number"));
      nums.push_back(v);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (nums.size() < 5) return std::unexpected("a line family needs angle, x, y, delta-x and delta-y");
  if (std::abs(nums[4]) < 1e-9) return std::unexpected("a line family with zero spacing (delta-y)");
  return PatternLine{nums[0], geom::Vec2{nums[1], nums[2]}, geom::Vec2{nums[3], nums[4]},
                     std::vector<double>(nums.begin() + 5, nums.end())};
}

}  // namespace

// [SECTION] Shared field readers

namespace {

// What `header` reads, as views into the line: the name, and the trimmed
// description before it is cleaned.
std::expected<std::pair<std::string_view, std::string_view>, std::string> header_views(std::string_view text) {
  const std::size_t comma = find_byte(text, ',');
  const std::string_view name = trim(text.substr(0, comma));
  const std::string_view desc = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  if (name.empty()) return std::unexpected("a definition without a name");
  if (longer_than(name, kMaxNameChars) || has_control(name)) {
    return std::unexpected("a definition name that is too long or has control characters");
  }
  return std::pair{name, trim(desc)};
}

}  // namespace

std::expected<std::pair<std::string, std::string>, std::string> header(std::string_view text) {
  auto h = header_views(text);
  if (!h) return std::unexpected(std::move(h.error()));
  return std::pair{std::string(h->first), clean_description(h->second)};
}

std::optional<double> number(std::string_view field) {
  const double v = number_value(field);
  if (std::isnan(v)) return std::nullopt;
  return v;
}

std::optional<double> angle(std::string_view field) {
  const double v = angle_value(field);
  if (std::isnan(v)) return std::nullopt;
  return v;
}

// [SECTION] Readers

namespace {

// Names already defined, as they stand in the reader's text (which outlives
// the walk over it), compared without regard to ASCII case: open addressing in one
// block, no allocation per name. A name is looked up before its pattern line
// is read and put in only once the line is taken.
class NameTable {
 public:
  // Room for `most` names at most half full.
  explicit NameTable(std::size_t most)
      : shift_(64 - std::countr_zero(std::bit_ceil(std::max<std::size_t>(2 * most, 16)))),
        slots_(std::size_t{1} << (64 - shift_)) {}

  // The slot that holds `name`, or the free slot where it would go.
  std::size_t find(std::string_view name) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    // The hash's bits mixed into the top ones the table uses.
    std::size_t i = (ascii_ihash(name) * 0x9E3779B97F4A7C15u) >> shift_;
    while (!slots_[i].empty() && !ascii_iequals(slots_[i], name)) i = (i + 1) & mask;
    return i;
  }
  bool holds(std::size_t slot) const noexcept { return !slots_[slot].empty(); }
  // Names are never empty, so an empty view marks a free slot.
  void put(std::size_t slot, std::string_view name) noexcept { slots_[slot] = name; }

 private:
  int shift_;
  std::vector<std::string_view> slots_;
};

}  // namespace

Parsed<Linetype> parse_lin(std::string_view bytes) {
  const FileText text(bytes);
  Parsed<Linetype> out;
  // Every definition starts with a '*': room for as many as the text could
  // hold is made once.
  const std::size_t most = std::min(count_byte(text.view(), '*'), kMaxDefinitions);
  NameTable seen(most);
  out.items.reserve(most);
  // A definition line waiting for its pattern line, as views into `text`
  // (which outlives it): its strings are made once the definition is taken.
  struct Open {
    std::string_view name;
    std::string_view description;
    std::size_t line = 0;
  };
  std::optional<Open> open;
  std::vector<std::string_view> fields;
  const auto no_pattern = [&](const Open& o) {
    std::string m = "linetype ";
    m += o.name;
    m += " has no pattern line; skipped";
    out.warn(o.line, m);
  };
  for_each_line(text, /*pat=*/false, out, [&](std::size_t n, std::string_view line) {
    if (line.front() == '*') {
      if (open) no_pattern(*open);
      open.reset();
      const auto h = header_views(line.substr(1));
      if (!h) {
        out.warn(n, h.error() + "; skipped");
        return true;
      }
      open = Open{h->first, h->second, n};
      return true;
    }
    if (!open) {
      out.warn(n, "pattern line without a *NAME line before it; skipped");
      return true;
    }
    if (out.items.size() >= kMaxDefinitions) {
      out.warn(n, "more than " + std::to_string(kMaxDefinitions) + " linetypes; the rest are skipped");
      open.reset();
      return false;
    }
    const Open def = *open;
    open.reset();
    std::string name(def.name);
    // The name is hashed once: its slot stays free until the line is taken.
    const std::size_t slot = seen.find(def.name);
    if (seen.holds(slot)) {
      out.warn(n, "linetype " + name + " is defined twice; the first definition is kept");
      return true;
    }
    LinReader reader{out, name, n, fields};
    auto elements = reader.pattern_line(line);
    if (!elements) {
      out.warn(n, "linetype " + name + ": " + elements.error() + "; skipped");
      return true;
    }
    seen.put(slot, def.name);
    out.items.emplace_back(std::move(name), clean_description(def.description), std::move(*elements));
    return true;
  });
  if (open) no_pattern(*open);
  return out;
}

Parsed<UserPattern> parse_pat(std::string_view bytes) {
  const FileText text(bytes);
  Parsed<UserPattern> out;
  NameSet seen;
  struct Open {
    UserPattern pattern;
    std::size_t line = 0;
    bool bad = false;
  };
  std::optional<Open> open;
  auto finish = [&]() {
    if (!open) return;
    Open def = std::move(*open);
    open.reset();
    if (def.bad) return;
    const std::string& name = def.pattern.name;
    if (def.pattern.lines.empty()) {
      out.warn(def.line, "pattern " + name + " has no line families; skipped");
    } else if (out.items.size() >= kMaxDefinitions) {
      out.warn(def.line, "more than " + std::to_string(kMaxDefinitions) + " patterns; " + name + " skipped");
    } else if (seen.contains(name)) {
      out.warn(def.line, "pattern " + name + " is defined twice; the first definition is kept");
    } else {
      seen.insert(name);
      out.items.push_back(std::move(def.pattern));
    }
  };
  for_each_line(text, /*pat=*/true, out, [&](std::size_t n, std::string_view line) {
    if (line.front() == '*') {
      finish();
      auto h = header(line.substr(1));
      if (!h) {
        out.warn(n, h.error() + "; skipped");
        return true;
      }
      open = Open{UserPattern{ascii_uppercase(h->first), std::move(h->second), {}}, n, false};
      return true;
    }
    if (!open) {
      out.warn(n, "line family without a *NAME line before it; skipped");
      return true;
    }
    if (open->bad) return true;
    const std::string& name = open->pattern.name;
    if (open->pattern.lines.size() >= kMaxFamilies) {
      out.warn(n, "pattern " + name + ": more than " + std::to_string(kMaxFamilies) + " line families; skipped");
      open->bad = true;
      return true;
    }
    auto f = family(line);
    if (!f) {
      out.warn(n, "pattern " + name + ": " + f.error() + "; skipped");
      open->bad = true;
      return true;
    }
    open->pattern.lines.push_back(std::move(*f));
    return true;
  });
  finish();
  return out;
}

}  // namespace kavrel::doc::files
