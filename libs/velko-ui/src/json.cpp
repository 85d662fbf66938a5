// JSON text reader and writer, and the typed-reading helpers with their
// conventional messages.
//
// Index of this file:
// [SECTION] Numbers as text
// [SECTION] Value
// [SECTION] Text reader
// [SECTION] Writer
// [SECTION] Reading helpers
#include "velko/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <system_error>

namespace velko::json {

// -----------------------------------------------------------------------------
// [SECTION] Numbers as text
// -----------------------------------------------------------------------------

namespace {

// The shortest round-trip digits of a finite, non-zero |v| and the decimal
// exponent of the first digit (v = d.ddd x 10^exp10).
struct Digits {
  // Significant digits alone, without sign or point: 1500 is held as "15" with exp10 = 3.
  std::string digits;
  int exp10 = 0;
};

// Prints |v| in scientific form and splits it at the 'e': 220 prints as "2.2e+02", giving digits
// "22" and exp10 2. Callers deal with zero and non-finite values first, since "inf" has no 'e' to
// split at.
Digits shortest_digits(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  Digits d;
  std::size_t e = s.find('e');
  for (std::size_t i = 0; i < e; ++i)
    if (s[i] != '.') d.digits.push_back(s[i]);
  // from_chars accepts a leading minus but not a plus, so the plus has to be stepped over. Leading
  // zeros are fine: "-07" reads as -7.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), d.exp10);
  return d;
}

// Shortest round-trip form with a decimal point or an exponent: "220.0",
// "0.1", "1e20", "1.5e-7".
void append_float(std::string& out, double v) {
  // signbit, unlike v < 0, also catches negative zero, which comes out as "-0.0" and so keeps its
  // sign when read back.
  if (std::signbit(v)) out.push_back('-');
  if (v == 0.0) {
    out += "0.0";
    return;
  }
  Digits d = shortest_digits(v);
  const int n = static_cast<int>(d.digits.size());
  // For 220 the digits are "22", so n = 2, kk = 3 and k = 1: one zero is appended, then ".0". A
  // negative k means that some digits fall after the point.
  const int kk = d.exp10 + 1;  // digits before the point
  const int k = kk - n;
  // Whole numbers of up to 16 digits stay plain: 1e15 has kk = 16 and is written out in full,
  // while 1e16 has kk = 17 and takes the exponent form.
  if (k >= 0 && kk <= 16) {
    out += d.digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // The point falls inside the digits: 12.5 has digits "125" and kk = 2, giving "12", then ".",
    // then "5".
    out.append(d.digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(d.digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // -kk zeros go between the point and the first digit. The smallest plain form has kk = -4:
    // 1e-5 gives "0.00001", while 1e-6 has kk = -5 and goes on to the exponent form.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += d.digits;
  } else {
    // One digit goes before the point, and the point is left out when there is no second digit,
    // hence "1e20". The exponent is kk - 1, which is exp10 again, with no plus sign or padding.
    out.push_back(d.digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(d.digits, 1);
    }
    out.push_back('e');
    out += std::to_string(kk - 1);
  }
}

// Shortest round-trip form without exponent, with ".0" when whole: the form
// messages use for a floating point value.
std::string display_float(double v) {
  // Must come before shortest_digits, which needs a finite value. The writer never prints these
  // words, but a Value built in code can hold such a number and end up in a message.
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v < 0 ? "-inf" : "inf");
  std::string out;
  if (std::signbit(v)) out.push_back('-');
  if (v == 0.0) return out + "0.0";
  Digits d = shortest_digits(v);
  const int n = static_cast<int>(d.digits.size());
  const int kk = d.exp10 + 1;
  if (kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += d.digits;
  } else if (kk >= n) {
    // There is no upper limit on length here, unlike append_float: 1e20 has n = 1 and kk = 21, so
    // twenty zeros follow the "1".
    out += d.digits;
    out.append(static_cast<std::size_t>(kk - n), '0');
    out += ".0";
  } else {
    out.append(d.digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(d.digits, static_cast<std::size_t>(kk));
  }
  return out;
}

// A string as a quoted literal with escapes, the way messages quote it.
std::string quoted(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7f) {
      out += "\\u{";
      if (c >= 0x10) out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
      out.push_back('}');
      continue;
    }
    out.push_back(ch);
  }
  out.push_back('"');
  return out;
}

// Member indices of an object in ascending key order, stable for repeats.
std::vector<std::size_t> sorted_members(const Object& o) {
  // Sorts indices and leaves the object as it is, so callers can walk a const object in key order
  // without copying members. Repeated keys stay in their stored order, which makes comparing,
  // writing and reading deterministic.
  std::vector<std::size_t> idx(o.size());
  std::iota(idx.begin(), idx.end(), std::size_t{0});
  std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return o[a].key < o[b].key; });
  return idx;
}

}  // namespace

// -----------------------------------------------------------------------------
// [SECTION] Value
// -----------------------------------------------------------------------------

std::optional<double> Value::as_double() const {
  // Accepts all three number alternatives. Integers above 2^53 may be rounded in the conversion,
  // so code that needs an exact integer goes through read::index instead.
  if (const auto* d = std::get_if<double>(&data)) return *d;
  if (const auto* u = std::get_if<std::uint64_t>(&data)) return static_cast<double>(*u);
  if (const auto* i = std::get_if<std::int64_t>(&data)) return static_cast<double>(*i);
  return std::nullopt;
}

// Member order does not matter for objects, but repeated keys are compared in their stored order,
// so {"a":1,"a":2} differs from {"a":2,"a":1}. Anything else compares by alternative first, so
// integer 1 and floating point 1.0 are not equal.
bool operator==(const Value& a, const Value& b) {
  const Object* oa = a.as_object();
  const Object* ob = b.as_object();
  if (oa == nullptr || ob == nullptr) return a.data == b.data;
  if (oa->size() != ob->size()) return false;
  // Equal sizes were checked above, so both index lists have the same length and can be walked in
  // step.
  auto ia = sorted_members(*oa);
  auto ib = sorted_members(*ob);
  for (std::size_t i = 0; i < ia.size(); ++i) {
    const Member& ma = (*oa)[ia[i]];
    const Member& mb = (*ob)[ib[i]];
    if (ma.key != mb.key || !(ma.value == mb.value)) return false;
  }
  return true;
}

// -----------------------------------------------------------------------------
// [SECTION] Text reader
// -----------------------------------------------------------------------------

namespace {

// Recursive descent over a borrowed view. pos_ is the only state that changes: each reading method
// starts with it on the first byte of its construct and on success leaves it just past the last
// one. The first error is handed straight up through std::expected, and parsing does not resume
// after it.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  [[nodiscard]] std::expected<Value, std::string> run() {
    skip_ws();
    auto v = value(0);
    if (!v) return v;
    skip_ws();
    if (pos_ < s_.size()) return fail("trailing characters", pos_ + 1);
    return v;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;

  // "{msg} at line L column C"; `end` is the count of bytes read, the
  // offending one included.
  [[nodiscard]] std::unexpected<std::string> fail(std::string_view msg, std::size_t end) const {
    // The clamp lets callers pass pos_ + 1 even at the end of the text. Columns count bytes, not
    // characters: for "[1 x" the x is at offset 3, end is 4, and the message says column 4.
    end = std::min(end, s_.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < end; ++i) {
      if (s_[i] == '\n') {
        ++line;
        // If the last counted byte is itself a newline, line_start equals end, and the position is
        // column 0 of the next line.
        line_start = i + 1;
      }
    }
    return std::unexpected(std::string(msg) + " at line " + std::to_string(line) + " column " +
                           std::to_string(end - line_start));
  }
  [[nodiscard]] std::unexpected<std::string> fail_here(std::string_view msg) const { return fail(msg, pos_ + 1); }

  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }

  // Picks the reader from the first byte; callers have already skipped whitespace. depth is the
  // number of containers around this value, and array and object receive it plus one so that they
  // count themselves.
  [[nodiscard]] std::expected<Value, std::string> value(std::size_t depth) {
    if (pos_ >= s_.size()) return fail("EOF while parsing a value", pos_);
    switch (s_[pos_]) {
      case 'n': return literal("null", Value());
      case 't': return literal("true", Value(true));
      case 'f': return literal("false", Value(false));
      case '"': {
        auto str = string();
        if (!str) return std::unexpected(std::move(str.error()));
        return Value(std::move(*str));
      }
      case '[': return array(depth + 1);
      case '{': return object(depth + 1);
      default: break;
    }
    if (s_[pos_] == '-' || (s_[pos_] >= '0' && s_[pos_] <= '9')) return number();
    return fail_here("expected value");
  }

  // pos_ moves only after the whole word has matched. "nulx" fails at column 4, while "nullx"
  // matches here and the leftover x is refused by whichever caller looks at the next byte.
  [[nodiscard]] std::expected<Value, std::string> literal(std::string_view word, Value v) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (pos_ + i >= s_.size()) return fail("EOF while parsing a value", s_.size());
      if (s_[pos_ + i] != word[i]) return fail("expected ident", pos_ + i + 1);
    }
    pos_ += word.size();
    return v;
  }

  // Checks the grammar first and converts afterwards. Without a fraction or exponent, a
  // non-negative number becomes uint64 and a negative one int64; whatever does not fit, or is
  // written as a fraction or with an exponent, becomes a double.
  [[nodiscard]] std::expected<Value, std::string> number() {
    const std::size_t start = pos_;
    auto digit = [&](std::size_t i) { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; };
    const bool negative = s_[pos_] == '-';
    if (negative) ++pos_;
    if (!digit(pos_)) return pos_ >= s_.size() ? fail("EOF while parsing a value", pos_) : fail_here("invalid number");
    // A leading zero must stand alone: "0" and "0.5" pass, "01" is refused at its second digit.
    if (s_[pos_] == '0') {
      ++pos_;
      if (digit(pos_)) return fail_here("invalid number");
    } else {
      while (digit(pos_)) ++pos_;
    }
    // Marks the end of the integer digits. Both the integer conversion and the range check further
    // down need it after pos_ has moved on.
    const std::size_t int_end = pos_;
    bool is_float = false;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digit(pos_)) return pos_ >= s_.size() ? fail("EOF while parsing a value", pos_) : fail_here("invalid number");
      while (digit(pos_)) ++pos_;
      is_float = true;
    }
    long long exp_value = 0;
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      bool exp_negative = false;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) exp_negative = s_[pos_++] == '-';
      if (!digit(pos_)) return pos_ >= s_.size() ? fail("EOF while parsing a value", pos_) : fail_here("invalid number");
      while (digit(pos_)) {
        // Stops accumulating once the value reaches 100000, so it can be at most 999999 and a very
        // long exponent cannot overflow. The remaining digits are still consumed, and the
        // conversion itself uses the full text.
        if (exp_value < 100000) exp_value = exp_value * 10 + (s_[pos_] - '0');
        ++pos_;
      }
      if (exp_negative) exp_value = -exp_value;
      is_float = true;
    }
    const std::string_view text = s_.substr(start, pos_ - start);
    if (!is_float) {
      const std::string_view digits = s_.substr(start + (negative ? 1 : 0), int_end - start - (negative ? 1 : 0));
      // The magnitude is read unsigned and negated afterwards. For "-5", u is 5 and 0 - u wraps to
      // the bit pattern of -5. The limit of 2^63 lets the smallest int64 through, which could not
      // be formed by negating a positive int64.
      std::uint64_t u = 0;
      auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u);
      // An integer too large for 64 bits fails here and falls through to the double conversion, so
      // 18446744073709551616 is read as a rounded floating point value.
      if (ec == std::errc() && p == digits.data() + digits.size()) {
        if (!negative) return Value(u);
        // -0 reads as a float, as does anything below the smallest integer.
        if (u != 0 && u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
          return Value(static_cast<std::int64_t>(0 - u));
      }
    }
    // The grammar check has already passed, so words such as "inf" or "nan", which from_chars
    // would accept, cannot get this far.
    double d = 0.0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec == std::errc::result_out_of_range) {
      // Underflow reads as zero; overflow is refused. The magnitude's decimal
      // exponent decides which one this is.
      std::size_t lead = start + (negative ? 1 : 0);
      // Works out where the leading non-zero digit sits relative to the point. "1e400" gives 1 +
      // 400 = 401 and is refused; "1e-400" gives 1 - 400 = -399 and becomes zero.
      long long int_digits = 0;
      bool seen_nonzero = false;
      long long first_frac_nonzero = 0;
      for (std::size_t i = lead; i < int_end; ++i) {
        if (s_[i] != '0') seen_nonzero = true;
        if (seen_nonzero) ++int_digits;
      }
      // Fraction digits matter only when the integer part is all zeros. Each one counts down until
      // the first non-zero digit, so "0.001" gives -3.
      if (!seen_nonzero && int_end < s_.size() && s_[int_end] == '.') {
        for (std::size_t i = int_end + 1; digit(i); ++i) {
          --first_frac_nonzero;
          if (s_[i] != '0') break;
        }
      }
      const long long magnitude = (seen_nonzero ? int_digits : first_frac_nonzero) + exp_value;
      // The sign survives underflow: "-1e-400" is read as -0.0.
      if (magnitude <= 0) return Value(negative ? -0.0 : 0.0);
      return fail("number out of range", pos_);
    }
    if (ec != std::errc()) return fail("invalid number", pos_);
    return Value(d);
  }

  // Lead byte first, then six bits per following byte: U+00E9 becomes C3 A9. Surrogates do not
  // reach this point, because string() joins pairs and refuses single halves before calling it.
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  [[nodiscard]] std::expected<std::uint32_t, std::string> hex4() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= s_.size()) return fail("EOF while parsing a string", pos_);
      char c = s_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return fail("invalid escape", pos_);
    }
    return v;
  }

  // Length of a valid UTF-8 sequence starting at i, or 0.
  std::size_t utf8_len(std::size_t i) const {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s_[k]); };
    auto cont = [&](std::size_t k) { return k < s_.size() && (b(k) & 0xC0) == 0x80; };
    unsigned char c = b(i);
    // Lead bytes start at C2 because C0 and C1 could only encode ASCII in an overlong form. ASCII
    // itself also returns 0 here; string() handles it separately.
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      // cont checks the bounds, so this line must come before the direct b(i + 1) reads below.
      if (!cont(i + 1) || !cont(i + 2)) return 0;
      // After E0 a second byte below A0 would be an overlong form of a shorter sequence; after ED,
      // one above 9F would encode a surrogate.
      if (c == 0xE0 && b(i + 1) < 0xA0) return 0;
      if (c == 0xED && b(i + 1) > 0x9F) return 0;
      return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
      // After F0 a second byte below 90 would be overlong; after F4, one above 8F would pass
      // U+10FFFF, the last code point.
      if (c == 0xF0 && b(i + 1) < 0x90) return 0;
      if (c == 0xF4 && b(i + 1) > 0x8F) return 0;
      return 4;
    }
    return 0;
  }

  [[nodiscard]] std::expected<std::string, std::string> string() {
    ++pos_;  // opening quote
    std::string out;
    while (true) {
      if (pos_ >= s_.size()) return fail("EOF while parsing a string", pos_);
      auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (c >= 0x80) {
        std::size_t n = utf8_len(pos_);
        if (n == 0) return fail_here("invalid unicode code point");
        out.append(s_.substr(pos_, n));
        pos_ += n;
        continue;
      }
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      ++pos_;
      if (pos_ >= s_.size()) return fail("EOF while parsing a string", pos_);
      // Steps past the escape letter before looking at it, so the default case can report the
      // position with that letter included.
      char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto cp = hex4();
          if (!cp) return std::unexpected(std::move(cp.error()));
          // A low surrogate is valid only as the second half of a pair, so meeting one first is an
          // error.
          if (*cp >= 0xDC00 && *cp <= 0xDFFF) return fail("lone leading surrogate in hex escape", pos_);
          if (*cp >= 0xD800 && *cp <= 0xDBFF) {
            if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u')
              return fail("unexpected end of hex escape", pos_ + 1);
            pos_ += 2;
            auto lo = hex4();
            if (!lo) return std::unexpected(std::move(lo.error()));
            if (*lo < 0xDC00 || *lo > 0xDFFF) return fail("lone leading surrogate in hex escape", pos_);
            *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*lo - 0xDC00);
          }
          append_utf8(out, *cp);
          break;
        }
        default: return fail("invalid escape", pos_);
      }
    }
  }

  [[nodiscard]] std::expected<Value, std::string> array(std::size_t depth) {
    // depth counts this array too, so kMaxNesting levels are accepted and the next one is refused.
    // This bounds the recursion through value(), and with it the stack that input text can use up.
    if (depth > kMaxNesting) return fail_here("recursion limit exceeded");
    ++pos_;
    Array out;
    skip_ws();
    // The empty array is settled before the loop, so a ']' seen after a comma inside the loop must
    // be a trailing comma.
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return Value(std::move(out));
    }
    while (true) {
      skip_ws();
      // Catches input that ends after a comma, so that "[1," is reported as an unfinished list and
      // not as a missing value.
      if (pos_ >= s_.size()) return fail("EOF while parsing a list", pos_);
      auto v = value(depth);
      if (!v) return v;
      out.push_back(std::move(*v));
      skip_ws();
      if (pos_ >= s_.size()) return fail("EOF while parsing a list", pos_);
      if (s_[pos_] == ']') {
        ++pos_;
        return Value(std::move(out));
      }
      if (s_[pos_] != ',') return fail_here("expected `,` or `]`");
      ++pos_;
      skip_ws();
      // Checked here because value() would otherwise report "expected value"; "[1,]" now points at
      // the bracket, column 4.
      if (pos_ < s_.size() && s_[pos_] == ']') return fail_here("trailing comma");
    }
  }

  // Follows the same scheme as array, with a key and a colon before each value. Input that ends
  // after the colon is reported by value().
  [[nodiscard]] std::expected<Value, std::string> object(std::size_t depth) {
    if (depth > kMaxNesting) return fail_here("recursion limit exceeded");
    ++pos_;
    Object out;
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return Value(std::move(out));
    }
    while (true) {
      skip_ws();
      if (pos_ >= s_.size()) return fail("EOF while parsing an object", pos_);
      if (s_[pos_] != '"') return fail_here("key must be a string");
      auto key = string();
      if (!key) return std::unexpected(std::move(key.error()));
      skip_ws();
      if (pos_ >= s_.size()) return fail("EOF while parsing an object", pos_);
      if (s_[pos_] != ':') return fail_here("expected `:`");
      ++pos_;
      skip_ws();
      auto v = value(depth);
      if (!v) return v;
      // Members are kept in text order and repeated keys are all stored; read::record is where a
      // repeated known field gets refused.
      out.push_back(Member{std::move(*key), std::move(*v)});
      skip_ws();
      if (pos_ >= s_.size()) return fail("EOF while parsing an object", pos_);
      if (s_[pos_] == '}') {
        ++pos_;
        return Value(std::move(out));
      }
      if (s_[pos_] != ',') return fail_here("expected `,` or `}`");
      ++pos_;
      skip_ws();
      if (pos_ < s_.size() && s_[pos_] == '}') return fail_here("trailing comma");
    }
  }
};

}  // namespace

std::expected<Value, std::string> parse(std::string_view text) { return Parser(text).run(); }

// -----------------------------------------------------------------------------
// [SECTION] Writer
// -----------------------------------------------------------------------------

namespace {

void write_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// Iterative, so that a value built in code of any depth prints safely.
void write_value(std::string& out, const Value& root, Style style) {
  const std::string_view comma = style == Style::Spaced ? ", " : ",";
  const std::string_view colon = style == Style::Spaced ? ": " : ":";
  // One open container and the position of its next child. Frames point into the tree under root,
  // which must stay unchanged while writing.
  struct Frame {
    const Value* v;
    std::vector<std::size_t> order;  // objects: members in key order
    std::size_t next = 0;
  };
  // Writes a value that has no children and returns true; for an array or object it writes nothing
  // and returns false.
  auto scalar = [&](const Value& v) -> bool {
    if (v.is_null()) out += "null";
    else if (const auto* b = std::get_if<bool>(&v.data)) out += *b ? "true" : "false";
    else if (const auto* i = std::get_if<std::int64_t>(&v.data)) out += std::to_string(*i);
    else if (const auto* u = std::get_if<std::uint64_t>(&v.data)) out += std::to_string(*u);
    else if (const auto* d = std::get_if<double>(&v.data)) {
      // JSON has no notation for infinities or NaN, so they are written as null.
      if (std::isfinite(*d)) append_float(out, *d);
      else out += "null";
    } else if (const auto* s = v.as_string()) write_string(out, *s);
    else return false;
    return true;
  };
  std::vector<Frame> stack;
  // Either writes a scalar completely or writes the opening bracket and pushes a frame. The loop
  // below prints the children and the closing bracket.
  auto open = [&](const Value& v) {
    if (scalar(v)) return;
    if (const Object* o = v.as_object()) {
      out.push_back('{');
      // Printing in key order makes the text independent of the order in which members were added.
      stack.push_back(Frame{&v, sorted_members(*o)});
    } else {
      out.push_back('[');
      stack.push_back(Frame{&v, {}});
    }
  };
  open(root);
  // Each pass closes the top container or starts its next child. For [1,{"a":2}] the passes write
  // 1, then the comma and "{", then "a":2, then "}", then "]".
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (const Object* o = f.v->as_object()) {
      if (f.next == o->size()) {
        out.push_back('}');
        stack.pop_back();
        continue;
      }
      if (f.next > 0) out += comma;
      // next is advanced before open is called, because open may push a frame and reallocate the
      // stack, leaving f dangling.
      const Member& m = (*o)[f.order[f.next++]];
      write_string(out, m.key);
      out += colon;
      open(m.value);  // may invalidate f
      continue;
    }
    const Array& a = *f.v->as_array();
    if (f.next == a.size()) {
      out.push_back(']');
      stack.pop_back();
      continue;
    }
    if (f.next > 0) out += comma;
    open(a[f.next++]);
  }
}

}  // namespace

std::string write(const Value& value, Style style) {
  std::string out;
  write_value(out, value, style);
  return out;
}

Value Json<float>::write(float f) {
  if (!std::isfinite(f)) return Value();
  // Widening is exact, but the writer then prints the shortest digits of the double, so 0.1f
  // appears as 0.10000000149011612.
  return Value(static_cast<double>(f));
}

Value Json<std::array<float, 4>>::write(const std::array<float, 4>& r) {
  Array a;
  for (float f : r) a.push_back(Json<float>::write(f));
  return Value(std::move(a));
}

// Needs exactly four numbers. The first bad element's message is returned as it is, without its
// position.
std::expected<std::array<float, 4>, std::string> Json<std::array<float, 4>>::read(const Value& v) {
  auto t = read::tuple(v, 4, "an array of length 4");
  if (!t) return std::unexpected(std::move(t.error()));
  std::array<float, 4> r{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto f = read::f32((*t)[i]);
    if (!f) return std::unexpected(std::move(f.error()));
    r[i] = *f;
  }
  return r;
}

// -----------------------------------------------------------------------------
// [SECTION] Reading helpers
// -----------------------------------------------------------------------------

namespace read {

// Describes what was found, as the first half of a type error. Scalars show their value,
// containers just their kind, and both integer alternatives read the same.
std::string unexpected(const Value& v) {
  if (v.is_null()) return "null";
  if (const auto* b = std::get_if<bool>(&v.data)) return std::string("boolean `") + (*b ? "true" : "false") + "`";
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) return "integer `" + std::to_string(*i) + "`";
  if (const auto* u = std::get_if<std::uint64_t>(&v.data)) return "integer `" + std::to_string(*u) + "`";
  if (const auto* d = std::get_if<double>(&v.data)) return "floating point `" + display_float(*d) + "`";
  if (const auto* s = v.as_string()) return "string " + quoted(*s);
  if (v.as_array() != nullptr) return "sequence";
  return "map";
}

std::string invalid_type(const Value& v, std::string_view what) {
  return "invalid type: " + unexpected(v) + ", expected " + std::string(what);
}

// For a variant given as a bare name, where there is no content Value to describe.
std::string invalid_type_unit_variant(std::string_view what) {
  return "invalid type: unit variant, expected " + std::string(what);
}

std::string invalid_length(std::size_t n, std::string_view what) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(what);
}

// The wording follows the count: "expected `a`" for one, "expected `a` or `b`" for two, "expected
// one of `a`, `b`, `c`" from three up.
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string out = "unknown variant `";
  out.append(name);
  out += "`, ";
  if (names.empty()) return out + "there are no variants";
  out += "expected ";
  if (names.size() > 2) out += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += names.size() == 2 ? " or " : ", ";
    out.push_back('`');
    out.append(names[i]);
    out.push_back('`');
  }
  return out;
}

std::expected<bool, std::string> boolean(const Value& v) {
  if (const auto* b = std::get_if<bool>(&v.data)) return *b;
  return std::unexpected(invalid_type(v, "a boolean"));
}

std::expected<float, std::string> f32(const Value& v) {
  auto d = v.as_double();
  if (!d) return std::unexpected(invalid_type(v, "f32"));
  // Round to nearest; beyond the largest float plus half a step the value
  // becomes an infinity (a plain cast would be undefined there).
  constexpr double kOverflow = 3.4028235677973366e38;  // FLT_MAX + 2^103
  // The comparison includes the limit itself, since a tie at half a step rounds away to infinity.
  // 1e39 is a valid double and arrives as infinity, not as an error.
  if (*d >= kOverflow) return std::numeric_limits<float>::infinity();
  if (*d <= -kOverflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(*d);
}

// Accepts integers only: 3.0 is refused as a floating point value even though it is whole.
std::expected<std::uint64_t, std::string> index(const Value& v) {
  if (const auto* u = std::get_if<std::uint64_t>(&v.data)) return *u;
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
    // The parser stores non-negative integers as uint64, but a Value built in code may hold one as
    // int64.
    if (*i >= 0) return static_cast<std::uint64_t>(*i);
    return std::unexpected("invalid value: integer `" + std::to_string(*i) + "`, expected usize");
  }
  return std::unexpected(invalid_type(v, "usize"));
}

std::expected<std::string, std::string> string(const Value& v) {
  if (const auto* s = v.as_string()) return *s;
  return std::unexpected(invalid_type(v, "a string"));
}

std::expected<std::span<const Value>, std::string> sequence(const Value& v, std::string_view what) {
  // The span points into v, so v must outlive it and stay unmodified.
  if (const Array* a = v.as_array()) return std::span<const Value>(*a);
  return std::unexpected(invalid_type(v, what));
}

// Requires exactly n elements and returns a view into v. A short array is reported against what; a
// long one, say 5 for n = 4, gives "invalid length 5, expected fewer elements in array".
std::expected<std::span<const Value>, std::string> tuple(const Value& v, std::size_t n, std::string_view what) {
  const Array* a = v.as_array();
  if (a == nullptr) return std::unexpected(invalid_type(v, what));
  if (a->size() < n) return std::unexpected(invalid_length(a->size(), what));
  if (a->size() > n) return std::unexpected(invalid_length(a->size(), "fewer elements in array"));
  return std::span<const Value>(*a);
}

// Accepts "name" or {"name": content} and returns the name's position in names. A null content
// pointer means the bare form, which differs from a pointer to a JSON null. The pointer leads into
// v, so v must outlive the result.
std::expected<Variant, std::string> variant(const Value& v, std::span<const std::string_view> names) {
  auto find = [&](const std::string& name) -> std::expected<std::size_t, std::string> {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
    return std::unexpected(unknown_variant(name, names));
  };
  if (const auto* s = v.as_string()) {
    auto i = find(*s);
    if (!i) return std::unexpected(std::move(i.error()));
    return Variant{*i, nullptr};
  }
  if (const Object* o = v.as_object()) {
    // Checked before the name lookup, so an empty object or one with two keys gets this message
    // even if its keys are unknown.
    if (o->size() != 1) return std::unexpected(std::string("invalid value: map, expected map with a single key"));
    auto i = find((*o)[0].key);
    if (!i) return std::unexpected(std::move(i.error()));
    return Variant{*i, &(*o)[0].value};
  }
  return std::unexpected(invalid_type(v, "string or map"));
}

std::expected<void, std::string> unit_content(const Variant& v) {
  // Both "a" and {"a": null} count as carrying no content.
  if (v.content == nullptr || v.content->is_null()) return {};
  return std::unexpected(invalid_type(*v.content, "unit"));
}

// Requires content but not its type: even a JSON null is passed on for the caller's own reader to
// judge.
std::expected<const Value*, std::string> newtype_content(const Variant& v) {
  if (v.content == nullptr) return std::unexpected(invalid_type_unit_variant("newtype variant"));
  return v.content;
}

std::expected<const Value*, std::string> struct_content(const Variant& v) {
  if (v.content == nullptr) return std::unexpected(invalid_type_unit_variant("struct variant"));
  // Only the object form is accepted; an array in this place is a type error.
  if (v.content->as_object() == nullptr) return std::unexpected(invalid_type(*v.content, "struct variant"));
  return v.content;
}

std::expected<std::size_t, std::string> unit_enum(const Value& v, std::span<const std::string_view> names) {
  auto var = variant(v, names);
  if (!var) return std::unexpected(std::move(var.error()));
  // Run after the name is resolved, so {"a": 1} with a known name fails with "invalid type:
  // integer `1`, expected unit".
  if (auto u = unit_content(*var); !u) return std::unexpected(std::move(u.error()));
  return var->index;
}

// Reads a record from an object by key or from an array by position, passing each field's index
// and value to read_field. The first error stops the work, but fields read before it have already
// been handed over, so the caller's target may be partly filled on failure.
std::expected<void, std::string> record(
    const Value& v, const Record& rec,
    const std::function<std::expected<void, std::string>(std::size_t, const Value&)>& read_field) {
  const std::size_t n = rec.fields.size();
  if (const Object* o = v.as_object()) {
    std::vector<bool> seen(n, false);
    // Fields are read in key order, not in text or declaration order. With bad values under both
    // "b" and "a", the error for "a" is the one returned.
    for (std::size_t m : sorted_members(*o)) {
      const Member& member = (*o)[m];
      std::size_t f = 0;
      while (f < n && rec.fields[f].key != member.key) ++f;
      // Unknown keys are skipped, even when repeated.
      if (f == n) continue;
      // Tested before read_field, so a repeated field is never read a second time.
      if (seen[f]) return std::unexpected("duplicate field `" + member.key + "`");
      seen[f] = true;
      if (auto r = read_field(f, member.value); !r) return r;
    }
    // Runs after all members are read, so a bad value is reported ahead of a missing field. Of
    // several missing fields, the first in rec.fields is named.
    for (std::size_t f = 0; f < n; ++f)
      if (!seen[f] && !rec.fields[f].optional)
        return std::unexpected("missing field `" + std::string(rec.fields[f].key) + "`");
    return {};
  }
  // An empty name marks a record that takes the object form only.
  if (rec.name.empty()) return std::unexpected(invalid_type(v, "struct variant"));
  const Array* a = v.as_array();
  if (a == nullptr) return std::unexpected(invalid_type(v, rec.name));
  // Zero stands for "all fields required". The array form goes by this length and does not look at
  // the optional flags.
  const std::size_t min_len = rec.min_len == 0 ? n : rec.min_len;
  for (std::size_t f = 0; f < n; ++f) {
    if (f < a->size()) {
      if (auto r = read_field(f, (*a)[f]); !r) return r;
      continue;
    }
    // With n = 4 and min_len = 2, three elements pass and the fourth field is never handed to
    // read_field; one element fails at f = 1 with "invalid length 1".
    if (f >= min_len) break;
    return std::unexpected(invalid_length(a->size(), std::string(rec.name) + " with " + std::to_string(n) +
                                                         " elements"));
  }
  // Comes after the fields are read, so a bad element among the first n is reported before the
  // excess length.
  if (a->size() > n) return std::unexpected(invalid_length(a->size(), "fewer elements in array"));
  return {};
}

}  // namespace read

}  // namespace velko::json
