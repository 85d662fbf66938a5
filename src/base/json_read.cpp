// JSON text scanning and the readers: the syntax checks, messages and
// line/column rules of the parser, the value-tree parser, the pull reader over
// text (JsonTextReader) and over a value tree (JsonValueReader), and the
// field-table struct reader.
//
// Index: [SECTION] Scanner  [SECTION] Value parser  [SECTION] Text reader
//        [SECTION] Value reader  [SECTION] Shared reader helpers  [SECTION] Struct reader
#include "base/json.hpp"

#include "base/json_bytes.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace kavrel {

namespace {

// [SECTION] Scanner

constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr const char* kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kNumberOutOfRange = "number out of range";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kControlChar = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kEndOfHexEscape = "unexpected end of hex escape";
constexpr const char* kRecursionLimit = "recursion limit exceeded";

// Lies outside 0 to 255, the range in which peek() and next() return bytes, so a NUL byte in the
// text is never taken for the end.
constexpr int kEof = -1;
// Nesting allowed for arrays and objects: the 128th open bracket is refused.
constexpr int kMaxDepth = 128;

// Takes an int so that kEof can be passed straight in: -1 is below '0' and gives false, which
// spares the callers a separate test for the end.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Both letter cases count, 'b' and 'B' giving 11. A byte that is no hex digit gives -1, which
// hex4() must test before it uses the result.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Powers of ten a double holds exactly.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

// Outside the file's private namespace: the text reader's state, a class
// known beyond this file, holds a scanner.
namespace json_text {

// A cursor over the text with the position rules of the messages: a line is
// counted from 1, a column is the number of bytes consumed on the current
// line; a failure found by looking at the next byte counts that byte.
class Scanner {
 public:
  // The scanner keeps a view and copies nothing, so the text must outlive it and every reader
  // built on it.
  explicit Scanner(std::string_view text) : s_(text) {}

  std::size_t index() const { return i_; }

  JsonError error_at(std::size_t i, std::string message) const {
    const std::size_t start = s_.rfind('\n', i == 0 ? std::string_view::npos : i - 1);
    const std::size_t line_start = (i == 0 || start == std::string_view::npos) ? 0 : start + 1;
    const auto lines = static_cast<std::size_t>(std::count(s_.begin(), s_.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
    return JsonError{std::move(message), lines + 1, i - line_start};
  }
  JsonError error(std::string message) const { return error_at(i_, std::move(message)); }
  // The clamp matters at the end of the text, where there is no next byte to count: for "[" alone
  // the column is 1, not 2.
  JsonError peek_error(std::string message) const { return error_at(std::min(s_.size(), i_ + 1), std::move(message)); }

  // The cast through unsigned char keeps bytes from 0x80 up positive. A plain signed char 0xFF
  // would become -1 and look like kEof.
  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : kEof; }
  // Gives 0 at the end, the same as for a NUL byte. Number scanning can live with that, since
  // neither is a digit, a point, an exponent letter or a sign.
  int peek_or_null() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : 0; }
  // Does no bounds check: call it after peek() or skip_ws() has shown that a byte is there, or the
  // index runs past the end of the text.
  void eat() { ++i_; }
  // Does not move at the end, so the index never passes the size and repeated calls keep returning
  // kEof.
  int next() { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : kEof; }

  // Skips JSON white space and returns the next byte (not consumed). Compact
  // text has none: that case is decided inline.
  [[gnu::always_inline]] int skip_ws() {
    // All four JSON white space bytes are at or below ' ', so one comparison settles the common
    // case. Other control bytes and the end also take the slow path, which sorts them out.
    if (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) > ' ') return static_cast<unsigned char>(s_[i_]);
    return skip_ws_slow();
  }

  // Stops at control bytes that are not JSON white space and returns them, so it is the caller
  // that refuses them as an unexpected byte.
  int skip_ws_slow() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++i_;
    }
    return peek();
  }

  // Matches the rest of a literal whose first letter the caller has eaten. The mismatching byte is
  // consumed before the error is built, so "nulx" fails at column 4. What follows the literal is
  // not looked at: in "nullx" the x is left for whoever reads next.
  [[nodiscard]] JsonResult<void> ident(std::string_view rest) {
    for (char want : rest) {
      const int c = next();
      if (c == kEof) return std::unexpected(error(kEofValue));
      if (c != static_cast<unsigned char>(want)) return std::unexpected(error(kExpectedIdent));
    }
    return {};
  }

  // A number whose first byte (after a '-' already eaten when !positive) is next.
  [[nodiscard]] JsonResult<JsonNumber> number(bool positive) {
    // Steps back over the '-' that was already eaten, because the full conversion at the end needs
    // the sign as part of the literal.
    const std::size_t start = positive ? i_ : i_ - 1;
    const char* const text = s_.data();
    const std::size_t size = s_.size();
    // The digit at k, or 10 or more for any other byte and past the end.
    const auto digit = [&](std::size_t k) -> unsigned {
      // The subtraction is unsigned, so bytes below '0' wrap round to huge values ('/' gives
      // 4294967295) and a single "less than 10" test recognises a digit.
      return k < size ? static_cast<unsigned>(static_cast<unsigned char>(text[k])) - '0' : 10u;
    };
    // Scanning runs on this local index. The errors take their position from i_, so a failure
    // further on copies i into i_ first.
    std::size_t i = i_;
    // Arises for a lone "-" at the end of the text: for a positive number the callers have already
    // seen a digit.
    if (i == size) return std::unexpected(error(kEofValue));
    const unsigned first = digit(i++);
    std::uint64_t sig = 0;
    bool overflow = false;
    // A leading zero must stand alone before the point or exponent. "01" is refused with the
    // column on the second digit.
    if (first == 0) {
      if (digit(i) < 10) {
        i_ = i;
        return std::unexpected(peek_error(kInvalidNumber));
      }
    } else if (first < 10) {
      sig = first;
      // Nineteen digits always fit in 64 bits: only longer ones are checked.
      unsigned d = 0;
      for (const std::size_t sure = i + 18; i < sure && (d = digit(i)) < 10; ++i) sig = sig * 10 + d;
      for (; (d = digit(i)) < 10; ++i) {
        // Tests whether sig * 10 + d would pass UINT64_MAX without computing it. With sig
        // 1844674407370955161, a next digit 5 still fits (18446744073709551615) and a 6 does not.
        // After an overflow the loop goes on only to find the end of the digits, and sig is no
        // longer used as a value.
        if (!overflow && sig > (UINT64_MAX - d) / 10) overflow = true;
        if (!overflow) sig = sig * 10 + d;
      }
    } else {
      i_ = i;
      return std::unexpected(error(kInvalidNumber));
    }
    // An integer too long for 64 bits is not an error: it is treated as a float and converted from
    // its text.
    bool is_float = overflow;
    // A plain decimal whose digits fit in 53 bits, scaled by a power of ten
    // a double holds exactly, converts with one correctly rounded operation:
    // the value the full conversion gives, without a second pass.
    constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;
    bool exact = !overflow;
    int frac_digits = 0;
    if (i < size && text[i] == '.') {
      ++i;
      // JSON wants a digit after the point. "1." at the end of the text is reported as a premature
      // end, "1.x" as an invalid number.
      if (digit(i) >= 10) {
        i_ = i;
        return std::unexpected(i == size ? peek_error(kEofValue) : peek_error(kInvalidNumber));
      }
      for (unsigned d = 0; (d = digit(i)) < 10; ++i) {
        // Digits are taken while sig is at most 2^53, so the multiplication stays far below 64
        // bits. Once sig is larger, a further digit cannot be kept and the short conversion is
        // given up. For 1.25 the loop ends with sig 125 and frac_digits 2.
        if (sig <= kExactLimit) {
          sig = sig * 10 + d;
          ++frac_digits;
        } else {
          exact = false;
        }
      }
      is_float = true;
    }
    int exp = 0;
    if (i < size && (text[i] == 'e' || text[i] == 'E')) {
      ++i;
      bool neg_exp = false;
      // The sign is stepped over whether it is '+' or '-'; the comparison just records which one
      // it was.
      if (i < size && (text[i] == '+' || text[i] == '-')) neg_exp = text[i++] == '-';
      if (i == size) {
        i_ = i;
        return std::unexpected(error(kEofValue));
      }
      const unsigned d0 = digit(i++);
      if (d0 >= 10) {
        i_ = i;
        return std::unexpected(error(kInvalidNumber));
      }
      exp = static_cast<int>(d0);
      for (unsigned d = 0; (d = digit(i)) < 10; ++i) {
        // Stops accumulating once exp has reached 10000, so a long exponent cannot overflow the
        // int: 123456 stays at 12345. The remaining digits are still consumed as part of the
        // number.
        if (exp < 10000) exp = exp * 10 + static_cast<int>(d);
      }
      if (neg_exp) exp = -exp;
      is_float = true;
    }
    // From here on the number is consumed, so a range error raised below is placed just after its
    // last byte.
    i_ = i;
    if (!is_float) {
      if (positive) return JsonNumber::from_u64(sig);
      // No integer can hold a negative zero, so "-0" becomes the double -0.0 and keeps its sign.
      if (sig == 0) return *JsonNumber::from_f64(-0.0);
      // The limit is 2^63, the magnitude of INT64_MIN. The unsigned 0 - sig wraps, and the cast
      // turns it into the negative value, which works for 9223372036854775808 too, where negating
      // a signed value would overflow. A larger magnitude falls through and becomes a double.
      if (sig <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
        return JsonNumber::from_i64(static_cast<std::int64_t>(0 - sig));
      }
    }
    // Moves the decimal point out of sig: 12.5e3 has sig 125, one fraction digit and exponent 3,
    // so scale is 2 and the value is 125 * 100.
    const int scale = exp - frac_digits;
    if (exact && sig <= kExactLimit && scale >= -22 && scale <= 22) {
      const double m = static_cast<double>(sig);
      // A negative scale divides by an exact power instead of multiplying by an inexact one: 0.1
      // is 1 / 10, rounded once. Both operands must be exact for that, hence the limits of 2^53
      // and 22 in the condition.
      const double v = scale < 0 ? m / kExactPow10[-scale] : m * kExactPow10[scale];
      // The result is dereferenced unchecked because v is finite: it is at most 2^53 * 10^22,
      // about 9e37.
      return *JsonNumber::from_f64(positive ? v : -v);
    }
    // Reached by floats with too many digits or too large a scale, and by integers outside the
    // 64-bit ranges.
    return float_literal(s_.substr(start, i_ - start));
  }

  // A string whose opening quote has been eaten.
  [[nodiscard]] JsonResult<void> string(std::string& out) {
    out.clear();
    // Remembers malformed UTF-8 until the closing quote, so that a bad escape, a control character
    // or a missing end is reported in its place if there is one.
    bool bad = false;
    // Start of the plain bytes not yet copied. They are appended in one piece when something ends
    // the run: for a\nb the 'a' is appended, the escape adds a newline, and the run starts again
    // at 'b'.
    std::size_t run = i_;
    for (;;) {
      plain_run(bad);
      if (i_ == s_.size()) return std::unexpected(error(kEofString));
      const char c = s_[i_];
      out.append(s_.data() + run, i_ - run);
      if (c == '"') {
        // The quote is consumed before `bad` is examined, so the column of that error includes it.
        ++i_;
        if (bad) return std::unexpected(error(kInvalidCodePoint));
        return {};
      }
      if (c == '\\') {
        ++i_;
        if (auto e = escape(out); !e) return e;
        // The run must restart behind the escape, or the escape's source text would be copied as
        // well as its meaning.
        run = i_;
        continue;
      }
      // Consumes the control character so that error() counts it in the column.
      ++i_;
      return std::unexpected(error(kControlChar));
    }
  }

  [[nodiscard]] JsonResult<void> ignore_string() {
    bool bad = false;
    for (;;) {
      plain_run(bad);
      if (i_ == s_.size()) return std::unexpected(error(kEofString));
      const char c = s_[i_];
      if (c == '"') {
        // Skipped text is held to the same rule as read text.
        ++i_;
        if (bad) return std::unexpected(error(kInvalidCodePoint));
        return {};
      }
      if (c == '\\') {
        ++i_;
        // Consuming the byte after the backslash here is what keeps an escaped quote from being
        // taken for the end of the string.
        const int e = next();
        if (e == kEof) return std::unexpected(error(kEofString));
        if (e == 'u') {
          if (auto h = hex4(); !h) return std::unexpected(h.error());
        } else if (!std::strchr("\"\\/bfnrt", e) || e == 0) {
          // strchr also finds the NUL that ends its list, so a zero byte after the backslash needs
          // the separate test to be refused.
          return std::unexpected(error(kInvalidEscape));
        }
        continue;
      }
      return std::unexpected(error(kControlChar));
    }
  }

  // Skips one value without building it, iteratively (no depth limit).
  [[nodiscard]] JsonResult<void> ignore_value() {
    // Holds one '[' or '{' for each container still open; the last one decides which closing
    // bracket fits. The nesting of skipped text thus costs heap memory and no call stack.
    std::string stack;  // open brackets
    for (;;) {
      int c = skip_ws();
      if (c == kEof) return std::unexpected(peek_error(kEofValue));
      // Tells the closing loop whether a container has just been opened, in which case a comma may
      // not come next but a closing bracket may.
      bool opened = false;
      switch (c) {
        case 'n':
          eat();
          if (auto r = ident("ull"); !r) return r;
          break;
        case 't':
          eat();
          if (auto r = ident("rue"); !r) return r;
          break;
        case 'f':
          eat();
          if (auto r = ident("alse"); !r) return r;
          break;
        case '-':
          eat();
          if (auto r = ignore_number(); !r) return r;
          break;
        case '"':
          eat();
          if (auto r = ignore_string(); !r) return r;
          break;
        case '[':
        case '{':
          eat();
          stack.push_back(static_cast<char>(c));
          opened = true;
          break;
        default:
          if (is_digit(c)) {
            if (auto r = ignore_number(); !r) return r;
            break;
          }
          return std::unexpected(peek_error(kExpectedValue));
      }
      // With nothing open, the value just consumed was the whole value to skip.
      if (stack.empty()) return {};
      // After a complete value (or a fresh bracket): close what ends here.
      bool accept_comma = !opened;
      // Consumes closing brackets until a comma or a first element shows that another value
      // follows. In [[1],2] the inner ']' is popped after the 1, then the comma leaves the loop
      // and the 2 is read by the switch above.
      for (;;) {
        const char frame = stack.back();
        c = skip_ws();
        if (c == ',' && accept_comma) {
          eat();
          break;
        }
        // Covers empty containers as well, since it is tried right after an opening bracket. After
        // a comma this loop has already been left, so the ']' in "[1,]" reaches the value switch
        // and is refused there.
        if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
          eat();
          stack.pop_back();
          if (stack.empty()) return {};
          // The container just closed is a complete value of the one around it, so a comma may now
          // follow.
          accept_comma = true;
          continue;
        }
        if (c == kEof) return std::unexpected(peek_error(frame == '[' ? kEofList : kEofObject));
        if (accept_comma) {
          return std::unexpected(peek_error(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd));
        }
        // Reached straight after an opening bracket: the next byte begins the first element or key
        // and is judged by the code that reads it.
        break;
      }
      // In an object the key and its colon are consumed here, so the top of the outer loop has
      // nothing but a value to expect. `stack` is not empty at this point, as popping the last
      // bracket returns.
      if (stack.back() == '{') {
        c = skip_ws();
        if (c == kEof) return std::unexpected(peek_error(kEofObject));
        if (c != '"') return std::unexpected(peek_error(kKeyMustBeString));
        eat();
        if (auto r = ignore_string(); !r) return r;
        c = skip_ws();
        if (c == kEof) return std::unexpected(peek_error(kEofObject));
        if (c != ':') return std::unexpected(peek_error(kExpectedColon));
        eat();
      }
    }
  }

  // ':' between a key and its value.
  [[nodiscard]] [[gnu::always_inline]] JsonResult<void> colon() {
    // Compact text has the colon directly after the key. With white space between them, or with
    // something else there, the slow version decides.
    if (i_ < s_.size() && s_[i_] == ':') {
      ++i_;
      return {};
    }
    return colon_slow();
  }

  [[nodiscard]] JsonResult<void> colon_slow() {
    const int c = skip_ws();
    if (c == ':') {
      eat();
      return {};
    }
    // The end of the text here means the object is unfinished, so the message names the object and
    // not the colon.
    if (c == kEof) return std::unexpected(peek_error(kEofObject));
    return std::unexpected(peek_error(kExpectedColon));
  }

 private:
  // Steps over the bytes of a string literal that stand for themselves, up
  // to a quote, a backslash, a control character or the end. A sequence that
  // is not UTF-8 sets `bad`: the literal is refused at its closing quote,
  // after any other fault it has, as a check of the whole text would.
  [[gnu::always_inline]] void plain_run(bool& bad) {
    while (i_ < s_.size()) {
      const std::uint8_t kind = json_bytes::kClass[static_cast<unsigned char>(s_[i_])];
      if (kind == 0) {
        ++i_;
        continue;
      }
      if (kind == 1) return;
      const std::size_t len = json_bytes::sequence_length(s_, i_);
      // Sticky: a good sequence later in the string must not clear an earlier fault.
      bad = bad || len == 0;
      // A malformed byte advances by one, so the scan makes progress and still sees what follows.
      // In the bytes C3 22 the first has no continuation, and the quote after it ends the string
      // as usual.
      i_ += len == 0 ? 1 : len;
    }
  }

  [[nodiscard]] JsonResult<JsonNumber> float_literal(std::string_view lit) {
    double v = 0;
    // The literal has already passed the JSON grammar, so a range failure is the one result to
    // test and the end pointer is not needed. from_chars accepts a leading '-' but not a '+', and
    // a JSON number never starts with '+'.
    const auto res = std::from_chars(lit.data(), lit.data() + lit.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
      // from_chars gives the same code for too large and too small and leaves v untouched, so the
      // size is worked out from the text: 1e400 gives 401 and fails, 1e-400 gives -399 and becomes
      // zero with the literal's sign.
      if (decimal_magnitude(lit) > 0) return std::unexpected(error(kNumberOutOfRange));
      v = lit.front() == '-' ? -0.0 : 0.0;
    }
    return *JsonNumber::from_f64(v);
  }

  // The power of ten just above the literal's first significant digit (the
  // literal is not zero): "1e400" -> 401, "0.001e-400" -> -402.
  static long long decimal_magnitude(std::string_view lit) {
    // The sign plays no part in the magnitude.
    std::size_t i = lit.front() == '-' ? 1 : 0;
    long long int_digits = 0;
    long long leading_frac_zeros = 0;
    bool seen_nonzero = false;
    for (; i < lit.size() && is_digit(lit[i]); ++i) {
      if (lit[i] != '0') seen_nonzero = true;
      // Counts from the first nonzero digit on, so a lone 0 before the point adds nothing and the
      // fraction decides.
      if (seen_nonzero) ++int_digits;
    }
    if (i < lit.size() && lit[i] == '.') {
      for (++i; i < lit.size() && is_digit(lit[i]); ++i) {
        // Zeros count only while no nonzero digit has been seen, in the integer part either. If
        // int_digits is above 0, this stays 0.
        if (!seen_nonzero && lit[i] == '0') ++leading_frac_zeros;
        if (lit[i] != '0') seen_nonzero = true;
      }
    }
    long long exp = 0;
    if (i < lit.size() && (lit[i] == 'e' || lit[i] == 'E')) {
      ++i;
      bool neg = false;
      // Reading lit[i] is within bounds: number() has already required a digit after the exponent
      // letter and its sign.
      if (lit[i] == '+' || lit[i] == '-') neg = lit[i++] == '-';
      for (; i < lit.size(); ++i) {
        // The cap keeps an exponent of arbitrary length from overflowing: the value stays below
        // 10^13, far inside long long.
        if (exp < 1'000'000'000'000LL) exp = exp * 10 + (lit[i] - '0');
      }
      if (neg) exp = -exp;
    }
    // With integer digits their count is the magnitude; without them the zeros after the point
    // lower it. 0.001e-400 gives -2 - 400 = -402.
    return (int_digits > 0 ? int_digits : -leading_frac_zeros) + exp;
  }

  // Follows the grammar of number() without computing a value, so nothing here is tested for
  // range. A '-' must already have been eaten; the first digit has not.
  [[nodiscard]] JsonResult<void> ignore_number() {
    const int first = next();
    if (first == '0') {
      if (is_digit(peek_or_null())) return std::unexpected(peek_error(kInvalidNumber));
    } else if (first >= '1' && first <= '9') {
      while (is_digit(peek_or_null())) eat();
    } else {
      return std::unexpected(error(kInvalidNumber));
    }
    if (peek_or_null() == '.') {
      eat();
      if (!is_digit(peek_or_null())) return std::unexpected(peek_error(kInvalidNumber));
      while (is_digit(peek_or_null())) eat();
    }
    if (peek_or_null() == 'e' || peek_or_null() == 'E') {
      eat();
      if (peek_or_null() == '+' || peek_or_null() == '-') eat();
      if (!is_digit(next())) return std::unexpected(error(kInvalidNumber));
      while (is_digit(peek_or_null())) eat();
    }
    return {};
  }

  // Four hex digits of a \u escape.
  [[nodiscard]] JsonResult<std::uint16_t> hex4() {
    // i_ never exceeds the size here, so the unsigned subtraction cannot wrap. With fewer than
    // four bytes left the index goes to the end, which places the error there.
    if (s_.size() - i_ < 4) {
      i_ = s_.size();
      return std::unexpected(error(kEofString));
    }
    int v = 0;
    // All four bytes are consumed before a bad one is reported, so the column lies behind the
    // whole group wherever in it the fault is.
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
      const int h = hex_value(s_[i_ + static_cast<std::size_t>(k)]);
      if (h < 0) ok = false;
      v = v * 16 + (h < 0 ? 0 : h);
    }
    i_ += 4;
    if (!ok) return std::unexpected(error(kInvalidEscape));
    return static_cast<std::uint16_t>(v);
  }

  // The escape after a backslash, appended to out.
  [[nodiscard]] JsonResult<void> escape(std::string& out) {
    // The backslash is already eaten. On a failure `out` may hold the part of the string read so
    // far, so callers must not use it.
    const int c = next();
    switch (c) {
      case kEof:
        return std::unexpected(error(kEofString));
      case '"':
        out.push_back('"');
        return {};
      case '\\':
        out.push_back('\\');
        return {};
      case '/':
        out.push_back('/');
        return {};
      case 'b':
        out.push_back('\b');
        return {};
      case 'f':
        out.push_back('\f');
        return {};
      case 'n':
        out.push_back('\n');
        return {};
      case 'r':
        out.push_back('\r');
        return {};
      case 't':
        out.push_back('\t');
        return {};
      case 'u':
        break;
      default:
        return std::unexpected(error(kInvalidEscape));
    }
    auto n = hex4();
    if (!n) return std::unexpected(n.error());
    // A trailing surrogate, DC00 to DFFF, has no meaning without a leading one before it, so it is
    // refused when it comes first.
    if (*n >= 0xDC00 && *n <= 0xDFFF) return std::unexpected(error(kLoneSurrogate));
    // Outside the surrogate range the four digits are the code point itself and no second escape
    // is needed.
    if (*n < 0xD800 || *n > 0xDBFF) {
      utf8_append(out, *n);
      return {};
    }
    // A leading surrogate must be followed by \u and a trailing one.
    for (const char want : {'\\', 'u'}) {
      const int p = peek();
      if (p == kEof) return std::unexpected(error(kEofString));
      // Eaten before the comparison so that an unexpected byte is counted in the error's column;
      // at the end of the text there is nothing to eat.
      eat();
      if (p != want) return std::unexpected(error(kEndOfHexEscape));
    }
    auto n2 = hex4();
    if (!n2) return std::unexpected(n2.error());
    if (*n2 < 0xDC00 || *n2 > 0xDFFF) return std::unexpected(error(kLoneSurrogate));
    utf8_append(out, static_cast<char32_t>((((*n - 0xD800u) << 10) | (*n2 - 0xDC00u)) + 0x10000u));
    return {};
  }

  std::string_view s_;
  // Index of the next unread byte, and so also the number of bytes consumed, which is what the
  // error positions are computed from.
  std::size_t i_ = 0;
};

}  // namespace json_text

namespace {

using json_text::Scanner;

// [SECTION] Value parser

// Builds values from text; `depth` is the number of brackets that may still
// open (shared with the text reader that calls it).
//
// Each value is made once, in its place: as the next entry on the stack of
// the container being read, of its own kind from the start (a string is read
// into it, a container gets its entries when it closes), not built apart and
// then moved into its parent. A failure is kept in `error_` and the parse
// unwinds with `false`.
class ValueParser {
 public:
  // Holds both by reference: the scanner goes on from where the caller stood, and the caller sees
  // the position and depth left behind.
  ValueParser(Scanner& sc, int& depth) : sc_(sc), depth_(depth) {}

  [[nodiscard]] JsonResult<JsonValue> value() {
    // The value's own slot on the stack. Entries of nested containers pile up above it and are
    // taken off as those containers close, so on success it is the last entry again and pop_back()
    // removes just that.
    const std::size_t at = items_.size();
    if (!put(sc_.skip_ws(), Items{items_})) return std::unexpected(std::move(error_));
    JsonResult<JsonValue> out(std::in_place, std::move(items_[at]));
    items_.pop_back();
    return out;
  }

 private:
  // Where a value goes: a new element of the open array...
  struct Items {
    std::vector<JsonValue>& stack;
    template <class A>
    JsonValue& add(A&& a) {
      return stack.emplace_back(std::forward<A>(a));
    }
    // Index that the next add() will fill. It must be taken before add() and stays valid when the
    // vector reallocates, unlike a reference.
    std::size_t next() const { return stack.size(); }
    JsonValue& at(std::size_t i) { return stack[i]; }
  };
  // ... or a new member of the open object, under the key just read.
  struct Members {
    std::vector<JsonMember>& stack;
    std::string& key;
    template <class A>
    JsonValue& add(A&& a) {
      // Moves the key out, which leaves the shared key string free for the keys of a nested object
      // read afterwards.
      return stack.emplace_back(std::move(key), std::forward<A>(a)).value;
    }
    std::size_t next() const { return stack.size(); }
    JsonValue& at(std::size_t i) { return stack[i].value; }
  };

  // Returns false so that a failing step can store its error and unwind in one return statement.
  bool fail(JsonError e) {
    error_ = std::move(e);
    return false;
  }

  // The value whose first byte `c` is next (white space skipped), added at `place`.
  template <class Place>
  [[nodiscard]] bool put(int c, Place place) {
    switch (c) {
      case kEof:
        return fail(sc_.peek_error(kEofValue));
      case 'n':
        sc_.eat();
        if (auto r = sc_.ident("ull"); !r) return fail(std::move(r.error()));
        place.add(nullptr);
        return true;
      case 't':
        sc_.eat();
        if (auto r = sc_.ident("rue"); !r) return fail(std::move(r.error()));
        place.add(true);
        return true;
      case 'f':
        sc_.eat();
        if (auto r = sc_.ident("alse"); !r) return fail(std::move(r.error()));
        place.add(false);
        return true;
      case '-':
        sc_.eat();
        return number(place, /*positive=*/false);
      case '"': {
        sc_.eat();
        // This reference into the stack stays valid because reading the string adds no entries.
        // Containers do add some, which is why they go back to their place by index.
        std::string& s = *place.add(std::string()).if_string();
        if (auto r = sc_.string(s); !r) return fail(std::move(r.error()));
        return true;
      }
      case '[': {
        // The entries stack up above the array's own place, which may
        // move meanwhile: it is found again by index.
        const std::size_t at = place.next();
        place.add(JsonArray());
        JsonArray a;
        if (!array(a)) return false;
        *place.at(at).if_array() = std::move(a);
        return true;
      }
      case '{': {
        const std::size_t at = place.next();
        // The empty object must be added before its contents are read: for a member this moves the
        // outer key out of key_, which the inner object's keys will overwrite.
        place.add(JsonObject());
        JsonObject o;
        if (!object(o)) return false;
        *place.at(at).if_object() = std::move(o);
        return true;
      }
      default:
        break;
    }
    // The digit is not eaten, as number() in the scanner reads the first digit itself; for '-' the
    // sign was eaten above.
    if (is_digit(c)) return number(place, /*positive=*/true);
    return fail(sc_.peek_error(kExpectedValue));
  }

  template <class Place>
  [[nodiscard]] bool number(Place place, bool positive) {
    auto n = sc_.number(positive);
    if (!n) return fail(std::move(n.error()));
    place.add(*n);
    return true;
  }

  [[nodiscard]] bool array(JsonArray& out) {
    // Arrays and objects recurse through put(), so this count bounds the call stack. It is given
    // back when the closing bracket is read; after a failure it stays as it is, because the parse
    // is over.
    if (--depth_ == 0) return fail(sc_.peek_error(kRecursionLimit));
    sc_.eat();
    // This array's elements start here, above those of the arrays around it. In [1,[2,3]] the
    // outer array owns slot 0 and has base 1, the inner one owns slot 2 and has base 3, and
    // closing the inner one leaves slots 1 and 2 for the outer.
    const std::size_t base = items_.size();
    for (bool first = true;; first = false) {
      int c = sc_.skip_ws();
      // Before the first element or a comma the missing end belongs to the list; after a comma a
      // value was due, so the message further down differs.
      if (c == kEof) return fail(sc_.peek_error(kEofList));
      if (c == ']') break;
      if (!first) {
        if (c != ',') return fail(sc_.peek_error(kExpectedListCommaOrEnd));
        sc_.eat();
        c = sc_.skip_ws();
        // A ']' is legal before the first element but not after a comma, so "[]" passes and "[1,]"
        // stops here.
        if (c == ']') return fail(sc_.peek_error(kTrailingComma));
        if (c == kEof) return fail(sc_.peek_error(kEofValue));
      }
      if (!put(c, Items{items_})) return false;
    }
    sc_.eat();
    ++depth_;
    // Moves this array's elements out and shortens the stack to `base`, so the enclosing array
    // finds its own elements on top again.
    out = take(items_, base);
    return true;
  }

  [[nodiscard]] bool object(JsonObject& out) {
    if (--depth_ == 0) return fail(sc_.peek_error(kRecursionLimit));
    sc_.eat();
    // Members have a stack of their own, so an object inside an array leaves just its own slot
    // among the elements while its members collect here.
    const std::size_t base = members_.size();
    for (bool first = true;; first = false) {
      int c = sc_.skip_ws();
      if (c == '}') break;
      if (c == kEof) return fail(sc_.peek_error(kEofObject));
      if (!first) {
        if (c != ',') return fail(sc_.peek_error(kExpectedObjectCommaOrEnd));
        sc_.eat();
        c = sc_.skip_ws();
      }
      // Can be true only after a comma, since a '}' in the first position or right after a member
      // has already left the loop.
      if (c == '}') return fail(sc_.peek_error(kTrailingComma));
      if (c == kEof) return fail(sc_.peek_error(kEofValue));
      if (c != '"') return fail(sc_.peek_error(kKeyMustBeString));
      sc_.eat();
      // The scanner clears key_ before filling it, so it does not matter what the last move left
      // in it.
      if (auto r = sc_.string(key_); !r) return fail(std::move(r.error()));
      if (auto r = sc_.colon(); !r) return fail(std::move(r.error()));
      if (!put(sc_.skip_ws(), Members{members_, key_})) return false;
    }
    sc_.eat();
    ++depth_;
    // A value-tree object is a map sorted by key; of repeated keys the last
    // one stays (a stable order keeps input order among equal keys).
    const std::size_t count = members_.size() - base;
    if (count > kByIndex) {
      out = JsonObject::from_members(sorted_large(base));
      return true;
    }
    // Records of a few members (nearly every object of a file) are put in
    // order through their indices, so that each member moves once, into the
    // object's own block.
    std::array<std::uint8_t, kByIndex> order{};
    // Insertion sort on indices; the members stay where they are. The comparison is strict, so
    // equal keys keep their input order: keys b, a, b give the order 1, 0, 2.
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& key = members_[base + i].key;
      std::size_t j = i;
      for (; j > 0 && key_less(key, members_[base + order[j - 1]].key); --j) order[j] = order[j - 1];
      order[j] = static_cast<std::uint8_t>(i);
    }
    // True for an entry whose successor in sorted order has the same key, which leaves the last of
    // each run. With keys b, a, b the first b is dropped and the later one kept.
    const auto repeated = [&](std::size_t k) {
      return k + 1 < count && members_[base + order[k + 1]].key == members_[base + order[k]].key;
    };
    // Counted beforehand so that the vector is reserved at its final size, without room for
    // dropped repeats.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k) kept += repeated(k) ? 0 : 1;
    std::vector<JsonMember> sorted;
    sorted.reserve(kept);
    for (std::size_t k = 0; k < count; ++k) {
      if (!repeated(k)) sorted.push_back(std::move(members_[base + order[k]]));
    }
    // Clears the moved-from and the dropped members together. It has to wait until the moves are
    // done, because `order` refers to slots from `base` on.
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(base), members_.end());
    out = JsonObject::from_members(std::move(sorted));
    return true;
  }

  // Largest member count sorted through indices. Insertion sort takes quadratic time, so the bound
  // should stay small, and the indices must fit in a std::uint8_t.
  static constexpr std::size_t kByIndex = 24;

  // Byte order of keys (as std::string compares them), told apart by their
  // first bytes without a call where those differ.
  static bool key_less(const std::string& a, const std::string& b) noexcept {
    // std::string orders its chars as unsigned bytes, so the shortcut must cast in the same way or
    // keys with bytes from 0x80 up would sort differently on the two paths.
    if (!a.empty() && !b.empty() && a[0] != b[0]) {
      return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    }
    return a < b;
  }

  // The members of a larger object from `base` on, sorted, of repeated
  // keys the last, taken off the stack.
  std::vector<JsonMember> sorted_large(std::size_t base) {
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(base);
    const auto by_key = [](const JsonMember& a, const JsonMember& b) { return key_less(a.key, b.key); };
    // Input already in order skips the sort. It has to be a stable sort, since the loop below
    // keeps the last of equal keys and that must be the last one in the text.
    if (!std::is_sorted(first, members_.end(), by_key)) std::stable_sort(first, members_.end(), by_key);
    std::size_t kept = base;
    // Packs the survivors towards `base`: for a, b, b the first b is passed over and the second
    // moves into its slot. `kept` never passes i, so no unread member is overwritten.
    for (std::size_t i = base; i < members_.size(); ++i) {
      if (i + 1 < members_.size() && members_[i + 1].key == members_[i].key) continue;
      // Without a gap so far both indices are equal, and the test avoids moving a member onto
      // itself.
      if (kept != i) members_[kept] = std::move(members_[i]);
      ++kept;
    }
    // Cuts off what is left behind the packed members, so that take() finds only the survivors
    // from `base` on.
    members_.resize(kept);
    return take(members_, base);
  }

  // The entries of `stack` from `base` on, moved into a vector of their
  // exact size and taken off the stack.
  template <class T>
  static std::vector<T> take(std::vector<T>& stack, std::size_t base) {
    const auto first = stack.begin() + static_cast<std::ptrdiff_t>(base);
    // A vector built from random access iterators allocates once for the exact count. The elements
    // left behind are moved-from shells, which the erase removes.
    std::vector<T> out(std::make_move_iterator(first), std::make_move_iterator(stack.end()));
    stack.erase(first, stack.end());
    return out;
  }

  Scanner& sc_;
  // Brackets that may still open. It belongs to the caller, so containers that a text reader has
  // open already count against the same limit.
  int& depth_;
  // The elements and members of every open container, innermost last: a
  // container gets one allocation of its final size, not a vector grown
  // element by element (most of a tree is small objects).
  std::vector<JsonValue> items_;
  std::vector<JsonMember> members_;
  std::string key_;  // the key just read, until its value takes it
  // Set by fail() and valid once a step has returned false; value() moves it into its result.
  JsonError error_;
};

}  // namespace

// The strings are copied into the tree, so `text` is needed only during the call. Exactly one
// value is accepted with white space around it: "1 2" fails at the 2.
JsonResult<JsonValue> parse_json(std::string_view text) {
  Scanner sc(text);
  int depth = kMaxDepth;
  ValueParser parser(sc, depth);
  auto v = parser.value();
  if (!v) return v;
  if (sc.skip_ws() != kEof) return std::unexpected(sc.peek_error(kTrailingCharacters));
  return v;
}

// [SECTION] Text reader

namespace {

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  std::string m = "invalid type: ";
  m += found;
  m += ", expected ";
  m += expected;
  return m;
}

}  // namespace

// Reading state: the scanner plus one frame per open container. The frames stand in for a call
// stack, because the caller drives the reading one step at a time.
struct JsonTextReader::Impl {
  // Enum marks the braces around a variant written as {"Name": value}. It is kept apart from
  // Object so that next_key() refuses it and error() can look past it.
  enum class FrameKind : std::uint8_t { Object, Array, Enum };
  struct Frame {
    FrameKind kind;
    // Until the first key or element has been announced no comma is expected; afterwards one is
    // required.
    bool first = true;
    bool colon_pending = false;  // a key was read, its ':' not yet
    bool value_pending = false;  // a member or element value is due
  };

  explicit Impl(std::string_view text) : sc(text) {}

  Scanner sc;
  int depth = kMaxDepth;
  std::vector<Frame> frames;
  // Buffer for a string that is read just to be quoted in an error message.
  std::string scratch;

  // Reader calls that need an open container of a kind fail plainly when
  // misused instead of touching a missing frame.
  bool in(FrameKind kind) const { return !frames.empty() && frames.back().kind == kind; }
  // Leaves line and column at 0: the fault lies in the order of the calls, not at a place in the
  // text.
  static JsonError misuse(const char* what) { return JsonError{std::string("JSON reader misuse: ") + what}; }

  // Before reading a value: the pending ':' of a member, then white space.
  // Returns the next byte.
  [[nodiscard]] JsonResult<int> start_value() {
    if (!frames.empty()) {
      Frame& f = frames.back();
      // The colon is consumed late, when the value is asked for. peek() may have done it already
      // and cleared the flag, so it is never expected twice.
      if (f.colon_pending) {
        if (auto r = sc.colon(); !r) return std::unexpected(r.error());
        f.colon_pending = false;
      }
      // Marks the value as taken before it is read, so the next next_key() or next_element() will
      // not try to skip it.
      f.value_pending = false;
    }
    return sc.skip_ws();
  }

  [[nodiscard]] JsonResult<void> open(FrameKind kind) {
    // The caller has seen the bracket but not eaten it, so a refusal for depth is placed on that
    // bracket.
    if (--depth == 0) return std::unexpected(sc.peek_error(kRecursionLimit));
    sc.eat();
    frames.push_back(Frame{kind});
    return {};
  }

  void close() {
    // Call after the closing bracket has been eaten; it undoes the push and the depth count of
    // open().
    frames.pop_back();
    ++depth;
  }

  // The value at byte c, consumed and described, placed after a scalar and
  // before a bracket.
  JsonError invalid_type_at(int c, std::string_view expected) {
    std::string found;
    switch (c) {
      case kEof:
        return sc.peek_error(kEofValue);
      case 'n':
        sc.eat();
        if (auto r = sc.ident("ull"); !r) return r.error();
        found = "null";
        break;
      case 't':
        sc.eat();
        if (auto r = sc.ident("rue"); !r) return r.error();
        found = "boolean `true`";
        break;
      case 'f':
        sc.eat();
        if (auto r = sc.ident("alse"); !r) return r.error();
        found = "boolean `false`";
        break;
      case '"':
        sc.eat();
        // A damaged scalar reports its own syntax error in place of the type error, here and in
        // the other scalar cases.
        if (auto r = sc.string(scratch); !r) return r.error();
        found = "string " + json_debug_quote(scratch);
        break;
      case '[':
        found = "sequence";
        break;
      case '{':
        found = "map";
        break;
      default:
        if (c == '-' || is_digit(c)) {
          // number() wants the sign gone and the first digit still there, so just the '-' is eaten
          // here.
          if (c == '-') sc.eat();
          auto n = sc.number(c != '-');
          if (!n) return n.error();
          found = json_unexpected(*n);
          break;
        }
        return sc.peek_error(kExpectedValue);
    }
    return sc.error(invalid_type_message(found, expected));
  }
};

// The scanner keeps the view, so the text must stay alive as long as the reader. Impl is owned
// through a plain pointer and freed in the destructor.
JsonTextReader::JsonTextReader(std::string_view text) : impl_(new Impl(text)) {}
JsonTextReader::~JsonTextReader() { delete impl_; }

// Meant for after the outermost value: skips white space and fails if anything else follows. It
// does not look at the frames, so closing the containers is up to the caller.
JsonResult<void> JsonTextReader::finish() {
  if (impl_->sc.skip_ws() != kEof) return std::unexpected(impl_->sc.peek_error(kTrailingCharacters));
  return {};
}

JsonResult<JsonKind> JsonTextReader::peek() {
  auto& m = *impl_;
  // Takes the colon so that the value's first byte can be seen, but leaves value_pending set: a
  // value that was peeked at and not read is still skipped by the next next_key().
  if (!m.frames.empty() && m.frames.back().colon_pending) {
    if (auto r = m.sc.colon(); !r) return std::unexpected(r.error());
    m.frames.back().colon_pending = false;
  }
  const int c = m.sc.skip_ws();
  switch (c) {
    case kEof:
      return std::unexpected(m.sc.peek_error(kEofValue));
    case 'n':
      return JsonKind::Null;
    case 't':
    // The kind is judged from the first byte alone, so a misspelt literal such as "tru" shows up
    // only when it is read.
    case 'f':
      return JsonKind::Bool;
    case '"':
      return JsonKind::String;
    case '[':
      return JsonKind::Array;
    case '{':
      return JsonKind::Object;
    default:
      if (c == '-' || is_digit(c)) return JsonKind::Number;
      return std::unexpected(m.sc.peek_error(kExpectedValue));
  }
}

// Accepts both brackets because read_struct() takes a record either as an object or as an array of
// its fields in order, and learns from the result which it is.
JsonResult<JsonKind> JsonTextReader::begin_record(std::string_view expected) {
  auto c = impl_->start_value();
  if (!c) return std::unexpected(c.error());
  if (*c == kEof) return std::unexpected(impl_->sc.peek_error(kEofValue));
  if (*c == '{' || *c == '[') {
    const bool obj = *c == '{';
    if (auto r = impl_->open(obj ? Impl::FrameKind::Object : Impl::FrameKind::Array); !r) {
      return std::unexpected(r.error());
    }
    return obj ? JsonKind::Object : JsonKind::Array;
  }
  return std::unexpected(impl_->invalid_type_at(*c, expected));
}

JsonResult<void> JsonTextReader::begin_object(std::string_view expected) {
  auto c = impl_->start_value();
  if (!c) return std::unexpected(c.error());
  if (*c == kEof) return std::unexpected(impl_->sc.peek_error(kEofValue));
  if (*c != '{') return std::unexpected(impl_->invalid_type_at(*c, expected));
  return impl_->open(Impl::FrameKind::Object);
}

JsonResult<std::optional<std::string>> JsonTextReader::next_key() {
  auto& m = *impl_;
  if (!m.in(Impl::FrameKind::Object)) return std::unexpected(Impl::misuse("next_key outside an object"));
  // A member whose value the caller did not read is skipped here, so moving on is always possible.
  // The skipped text still has to be well formed.
  if (m.frames.back().value_pending) {
    if (auto r = skip_value(); !r) return std::unexpected(r.error());
  }
  Impl::Frame& f = m.frames.back();
  int c = m.sc.skip_ws();
  // The brace is left in place for end_object(), so calling next_key() again gives the same
  // answer.
  if (c == '}') return std::nullopt;
  if (c == kEof) return std::unexpected(m.sc.peek_error(kEofObject));
  if (f.first) {
    f.first = false;
  } else {
    if (c != ',') return std::unexpected(m.sc.peek_error(kExpectedObjectCommaOrEnd));
    m.sc.eat();
    c = m.sc.skip_ws();
  }
  if (c == '}') return std::unexpected(m.sc.peek_error(kTrailingComma));
  if (c == kEof) return std::unexpected(m.sc.peek_error(kEofValue));
  if (c != '"') return std::unexpected(m.sc.peek_error(kKeyMustBeString));
  m.sc.eat();
  std::string key;
  if (auto r = m.sc.string(key); !r) return std::unexpected(r.error());
  // The two flags have different lives: the colon is taken by peek() or the value read, while the
  // value stays due until something reads or skips it.
  f.colon_pending = true;
  f.value_pending = true;
  return std::optional<std::string>(std::move(key));
}

// Expects the object to be used up, normally because next_key() returned nothing. Remaining
// members are not skipped: anything but '}' is an error.
JsonResult<void> JsonTextReader::end_object() {
  auto& m = *impl_;
  if (!m.in(Impl::FrameKind::Object)) return std::unexpected(Impl::misuse("end_object outside an object"));
  const int c = m.sc.skip_ws();
  if (c == '}') {
    m.sc.eat();
    m.close();
    return {};
  }
  if (c == ',') return std::unexpected(m.sc.peek_error(kTrailingComma));
  if (c == kEof) return std::unexpected(m.sc.peek_error(kEofObject));
  return std::unexpected(m.sc.peek_error(kTrailingCharacters));
}

JsonResult<void> JsonTextReader::begin_array(std::string_view expected) {
  auto c = impl_->start_value();
  if (!c) return std::unexpected(c.error());
  if (*c == kEof) return std::unexpected(impl_->sc.peek_error(kEofValue));
  if (*c != '[') return std::unexpected(impl_->invalid_type_at(*c, expected));
  return impl_->open(Impl::FrameKind::Array);
}

JsonResult<bool> JsonTextReader::next_element() {
  auto& m = *impl_;
  if (!m.in(Impl::FrameKind::Array)) return std::unexpected(Impl::misuse("next_element outside an array"));
  // Same rule as for members: an element announced and not read is skipped before the next one is
  // looked for.
  if (m.frames.back().value_pending) {
    if (auto r = skip_value(); !r) return std::unexpected(r.error());
  }
  Impl::Frame& f = m.frames.back();
  const int c = m.sc.skip_ws();
  if (c == kEof) return std::unexpected(m.sc.peek_error(kEofList));
  // The ']' stays unread for end_array(), which also removes the frame.
  if (c == ']') return false;
  if (f.first) {
    f.first = false;
  } else {
    if (c != ',') return std::unexpected(m.sc.peek_error(kExpectedListCommaOrEnd));
    m.sc.eat();
    const int d = m.sc.skip_ws();
    if (d == ']') return std::unexpected(m.sc.peek_error(kTrailingComma));
    if (d == kEof) return std::unexpected(m.sc.peek_error(kEofValue));
  }
  // No colon flag here, as an element has no key before it.
  f.value_pending = true;
  return true;
}

JsonResult<void> JsonTextReader::end_array() {
  auto& m = *impl_;
  if (!m.in(Impl::FrameKind::Array)) return std::unexpected(Impl::misuse("end_array outside an array"));
  const int c = m.sc.skip_ws();
  if (c == ']') {
    m.sc.eat();
    m.close();
    return {};
  }
  // Looks behind the comma to tell two faults apart. With one element read, "[1,]" has a trailing
  // comma, while "[1,2]" holds more than the caller took and gives trailing characters.
  if (c == ',') {
    m.sc.eat();
    if (m.sc.skip_ws() == ']') return std::unexpected(m.sc.peek_error(kTrailingComma));
    return std::unexpected(m.sc.peek_error(kTrailingCharacters));
  }
  if (c == kEof) return std::unexpected(m.sc.peek_error(kEofList));
  return std::unexpected(m.sc.peek_error(kTrailingCharacters));
}

JsonResult<JsonNumber> JsonTextReader::read_number(std::string_view expected) {
  auto c = impl_->start_value();
  if (!c) return std::unexpected(c.error());
  if (*c == kEof) return std::unexpected(impl_->sc.peek_error(kEofValue));
  if (*c == '-') {
    // The sign is passed on as the argument `false`, since number() expects to start at the first
    // digit.
    impl_->sc.eat();
    return impl_->sc.number(false);
  }
  if (is_digit(*c)) return impl_->sc.number(true);
  return std::unexpected(impl_->invalid_type_at(*c, expected));
}

JsonResult<bool> JsonTextReader::read_bool(std::string_view expected) {
  auto c = impl_->start_value();
  if (!c) return std::unexpected(c.error());
  if (*c == kEof) return std::unexpected(impl_->sc.peek_error(kEofValue));
  if (*c == 't' || *c == 'f') {
    impl_->sc.eat();
    // The first letter settles the value, but the rest is still checked, so "trux" is an error and
    // not true.
    if (auto r = impl_->sc.ident(*c == 't' ? "rue" : "alse"); !r) return std::unexpected(r.error());
    return *c == 't';
  }
  return std::unexpected(impl_->invalid_type_at(*c, expected));
}

JsonResult<std::string> JsonTextReader::read_string(std::string_view expected) {
  auto c = impl_->start_value();
  if (!c) return std::unexpected(c.error());
  if (*c == kEof) return std::unexpected(impl_->sc.peek_error(kEofValue));
  if (*c != '"') return std::unexpected(impl_->invalid_type_at(*c, expected));
  impl_->sc.eat();
  std::string s;
  if (auto r = impl_->sc.string(s); !r) return std::unexpected(r.error());
  return s;
}

JsonResult<void> JsonTextReader::read_null(std::string_view expected) {
  auto c = impl_->start_value();
  if (!c) return std::unexpected(c.error());
  if (*c == kEof) return std::unexpected(impl_->sc.peek_error(kEofValue));
  if (*c != 'n') return std::unexpected(impl_->invalid_type_at(*c, expected));
  impl_->sc.eat();
  return impl_->sc.ident("ull");
}

// Checks the text as it goes but builds nothing. The depth limit does not apply, as ignore_value()
// does not recurse.
JsonResult<void> JsonTextReader::skip_value() {
  auto c = impl_->start_value();
  if (!c) return std::unexpected(c.error());
  return impl_->sc.ignore_value();
}

JsonResult<JsonValue> JsonTextReader::read_value() {
  auto c = impl_->start_value();
  if (!c) return std::unexpected(c.error());
  // Sharing the reader's depth makes the limit cover the whole text: with 100 containers open in
  // the reader, the value may open 27 more levels and the 28th is refused.
  ValueParser parser(impl_->sc, impl_->depth);
  return parser.value();
}

JsonResult<JsonEnumStart> JsonTextReader::begin_enum() {
  auto& m = *impl_;
  auto c = m.start_value();
  if (!c) return std::unexpected(c.error());
  // A variant without a value is a bare string. No frame is opened for it, so end_enum() must be
  // called only when has_value is set.
  if (*c == '"') {
    m.sc.eat();
    JsonEnumStart start;
    if (auto r = m.sc.string(start.name); !r) return std::unexpected(r.error());
    return start;
  }
  if (*c == kEof) return std::unexpected(m.sc.peek_error(kEofValue));
  if (*c != '{') return std::unexpected(m.sc.peek_error(kExpectedValue));
  if (auto r = m.open(Impl::FrameKind::Enum); !r) return std::unexpected(r.error());
  const int k = m.sc.skip_ws();
  if (k == kEof) return std::unexpected(m.sc.peek_error(kEofValue));
  // The key is the variant's name. A key of another type is described in the error; an empty
  // object fails as well, since '}' starts no value.
  if (k != '"') return std::unexpected(m.invalid_type_at(k, "variant identifier"));
  m.sc.eat();
  JsonEnumStart start;
  start.has_value = true;
  if (auto r = m.sc.string(start.name); !r) return std::unexpected(r.error());
  // Leaves the frame as next_key() would, so the next read takes the colon and then the variant's
  // value.
  m.frames.back().colon_pending = true;
  m.frames.back().value_pending = true;
  return start;
}

// Requires the closing brace right after the value. A comma with a second key is refused here,
// which holds the object to a single variant.
JsonResult<void> JsonTextReader::end_enum() {
  auto& m = *impl_;
  if (!m.in(Impl::FrameKind::Enum)) return std::unexpected(Impl::misuse("end_enum outside an enumeration object"));
  const int c = m.sc.skip_ws();
  if (c == '}') {
    m.sc.eat();
    m.close();
    return {};
  }
  if (c == kEof) return std::unexpected(m.sc.error(kEofObject));
  return std::unexpected(m.sc.error(kExpectedValue));
}

// For a caller that has looked at the next value and rejects its kind: the value is described from
// the text, and a scalar is consumed on the way.
JsonError JsonTextReader::invalid_type(std::string_view expected) {
  auto c = impl_->start_value();
  if (!c) return c.error();
  return impl_->invalid_type_at(*c, expected);
}

JsonError JsonTextReader::error(std::string message) {
  auto& m = *impl_;
  // The enclosing record finishes its brackets before the failure is placed:
  // an object takes its closing brace, an array its closing bracket or a
  // comma; an enumeration's own braces do not count. Outside any record the
  // failure has no place.
  auto it = std::find_if(m.frames.rbegin(), m.frames.rend(),
                         [](const Impl::Frame& f) { return f.kind != Impl::FrameKind::Enum; });
  // Only enumeration frames, or none at all, are open, so the error carries no line or column.
  if (it == m.frames.rend()) return JsonError{std::move(message)};
  // From here the scanner moves on while the frames stay as they are, so the reader should not be
  // used for further reading afterwards.
  const int c = m.sc.skip_ws();
  if (it->kind == Impl::FrameKind::Object) {
    if (c == '}') m.sc.eat();
  } else if (c == ']') {
    m.sc.eat();
  } else if (c == ',') {
    m.sc.eat();
    m.sc.skip_ws();
  }
  return m.sc.error(std::move(message));
}

// Placed directly behind the bytes consumed so far, without looking for a closing bracket. It
// suits a fault in the value just read, where error() is for faults of the record around it.
JsonError JsonTextReader::value_error(std::string message) { return impl_->sc.error(std::move(message)); }

// [SECTION] Value reader

JsonValueReader::JsonValueReader(const JsonValue& root) : next_(&root) {}

// next_ is the single slot for the value due, and taking it empties the slot. A second read
// without a next_key() or next_element() between them therefore fails instead of giving the same
// value twice.
JsonResult<const JsonValue*> JsonValueReader::take(std::string_view expected) {
  const JsonValue* v = next_;
  next_ = nullptr;
  if (!v) return std::unexpected(JsonError{"no value to read, expected " + std::string(expected)});
  return v;
}

// Leaves next_ in place, so the value can still be read afterwards.
JsonResult<JsonKind> JsonValueReader::peek() {
  if (!next_) return std::unexpected(JsonError{"no value to read"});
  return next_->kind();
}

JsonResult<JsonKind> JsonValueReader::begin_record(std::string_view expected) {
  auto v = take(expected);
  if (!v) return std::unexpected(v.error());
  const JsonKind k = (*v)->kind();
  if (k != JsonKind::Object && k != JsonKind::Array) {
    return std::unexpected(JsonError{invalid_type_message(json_unexpected(**v), expected)});
  }
  // The frame points at the container and counts the entries handed out. next_ is empty now, so
  // the first read inside needs next_key() or next_element() first.
  frames_.push_back(Frame{*v});
  return k;
}

JsonResult<void> JsonValueReader::begin_object(std::string_view expected) {
  auto v = take(expected);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_object()) return std::unexpected(JsonError{invalid_type_message(json_unexpected(**v), expected)});
  frames_.push_back(Frame{*v});
  return {};
}

JsonResult<std::optional<std::string>> JsonValueReader::next_key() {
  if (frames_.empty() || !frames_.back().container->is_object()) {
    return std::unexpected(JsonError{"JSON reader misuse: next_key outside an object"});
  }
  Frame& f = frames_.back();
  const JsonObject& o = *f.container->if_object();
  if (f.next >= o.size()) {
    // Empties the slot at the end, so a read after the last member cannot pick up that member's
    // value again.
    next_ = nullptr;
    return std::nullopt;
  }
  const JsonMember& member = *(o.begin() + static_cast<std::ptrdiff_t>(f.next++));
  // Overwrites the slot, so a value the caller did not read is simply passed over; a tree has no
  // text that would need skipping.
  next_ = &member.value;
  return std::optional<std::string>(member.key);
}

JsonResult<void> JsonValueReader::end_object() {
  if (frames_.empty() || !frames_.back().container->is_object()) {
    return std::unexpected(JsonError{"JSON reader misuse: end_object outside an object"});
  }
  // Copied, because pop_back() destroys the frame while its count is still needed below.
  const Frame f = frames_.back();
  frames_.pop_back();
  next_ = nullptr;
  const std::size_t size = f.container->if_object()->size();
  // Tells how many members there are when not all were visited: with three members and two visited
  // the message is "invalid length 3, expected fewer elements in map".
  if (f.next < size) return std::unexpected(invalid_length(size, "fewer elements in map"));
  return {};
}

JsonResult<void> JsonValueReader::begin_array(std::string_view expected) {
  auto v = take(expected);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_array()) return std::unexpected(JsonError{invalid_type_message(json_unexpected(**v), expected)});
  frames_.push_back(Frame{*v});
  return {};
}

JsonResult<bool> JsonValueReader::next_element() {
  if (frames_.empty() || !frames_.back().container->is_array()) {
    return std::unexpected(JsonError{"JSON reader misuse: next_element outside an array"});
  }
  Frame& f = frames_.back();
  const JsonArray& a = *f.container->if_array();
  if (f.next >= a.size()) {
    next_ = nullptr;
    return false;
  }
  // Hands out the element and counts it in one step; end_array() compares that count with the
  // size.
  next_ = &a[f.next++];
  return true;
}

JsonResult<void> JsonValueReader::end_array() {
  if (frames_.empty() || !frames_.back().container->is_array()) {
    return std::unexpected(JsonError{"JSON reader misuse: end_array outside an array"});
  }
  const Frame f = frames_.back();
  frames_.pop_back();
  next_ = nullptr;
  const std::size_t size = f.container->if_array()->size();
  // Elements left over are an error, as they are in the text reader, though the message gives the
  // length because a tree has no position.
  if (f.next < size) return std::unexpected(invalid_length(size, "fewer elements in array"));
  return {};
}

JsonResult<JsonNumber> JsonValueReader::read_number(std::string_view expected) {
  auto v = take(expected);
  if (!v) return std::unexpected(v.error());
  if (const JsonNumber* n = (*v)->if_number()) return *n;
  return std::unexpected(JsonError{invalid_type_message(json_unexpected(**v), expected)});
}

JsonResult<bool> JsonValueReader::read_bool(std::string_view expected) {
  auto v = take(expected);
  if (!v) return std::unexpected(v.error());
  if (const bool* b = (*v)->if_bool()) return *b;
  return std::unexpected(JsonError{invalid_type_message(json_unexpected(**v), expected)});
}

JsonResult<std::string> JsonValueReader::read_string(std::string_view expected) {
  auto v = take(expected);
  if (!v) return std::unexpected(v.error());
  if (const std::string* s = (*v)->if_string()) return *s;
  return std::unexpected(JsonError{invalid_type_message(json_unexpected(**v), expected)});
}

JsonResult<void> JsonValueReader::read_null(std::string_view expected) {
  auto v = take(expected);
  if (!v) return std::unexpected(v.error());
  if ((*v)->is_null()) return {};
  return std::unexpected(JsonError{invalid_type_message(json_unexpected(**v), expected)});
}

// Fails when no value is due, so skipping twice in a row is reported.
JsonResult<void> JsonValueReader::skip_value() {
  auto v = take("a value");
  if (!v) return std::unexpected(v.error());
  return {};
}

JsonResult<JsonValue> JsonValueReader::read_value() {
  auto v = take("a value");
  if (!v) return std::unexpected(v.error());
  // Copies the value with everything below it, since the tree is const and belongs to the caller.
  return **v;
}

JsonResult<JsonEnumStart> JsonValueReader::begin_enum() {
  auto v = take("string or map");
  if (!v) return std::unexpected(v.error());
  if (const std::string* s = (*v)->if_string()) return JsonEnumStart{*s, false};
  if (const JsonObject* o = (*v)->if_object()) {
    // The key names the variant, so there must be exactly one. Checking it here leaves end_enum()
    // nothing to verify.
    if (o->size() != 1) return std::unexpected(JsonError{"invalid value: map, expected map with a single key"});
    // The variant's value is offered directly and no frame is pushed for the object around it.
    next_ = &o->begin()->value;
    return JsonEnumStart{o->begin()->key, true};
  }
  return std::unexpected(JsonError{invalid_type_message(json_unexpected(**v), "string or map")});
}

JsonResult<void> JsonValueReader::end_enum() {
  // Drops a variant value that was not read, so that it is not taken for the next value of the
  // enclosing container.
  next_ = nullptr;
  return {};
}

JsonError JsonValueReader::invalid_type(std::string_view expected) {
  auto v = take(expected);
  if (!v) return v.error();
  return JsonError{invalid_type_message(json_unexpected(**v), expected)};
}

// Both kinds of error come without a position here: a tree does not know where in a text its
// values stood.
JsonError JsonValueReader::error(std::string message) { return JsonError{std::move(message)}; }
JsonError JsonValueReader::value_error(std::string message) { return JsonError{std::move(message)}; }

// [SECTION] Shared reader helpers

JsonResult<double> JsonReader::read_f64(std::string_view expected) {
  auto n = read_number(expected);
  if (!n) return std::unexpected(std::move(n.error()));
  return n->as_f64();
}

// Keeps an error that already has a place, and sends one without a place through
// error(std::string), where a text reader can add line and column.
JsonError JsonReader::error(JsonError from_held) {
  if (from_held.has_position()) return from_held;
  return error(std::move(from_held.message));
}

// `head` must end with the opening backquote, which is closed here: "unknown field `" and "id"
// give "unknown field `id`".
std::string JsonReader::fmt_field(std::string_view head, std::string_view name) {
  std::string m(head);
  m += name;
  m.push_back('`');
  return m;
}

JsonError JsonReader::integer_error(const JsonNumber& n, std::string_view expected) {
  // A float where an integer was wanted is a wrong type. An integer that reaches this point has
  // the right type but an unacceptable value, and gets the other message.
  if (n.kind() == JsonNumber::Kind::Float) return value_error(invalid_type_message(json_unexpected(n), expected));
  std::string m = "invalid value: ";
  m += json_unexpected(n);
  m += ", expected ";
  m += expected;
  return value_error(std::move(m));
}

JsonError JsonReader::unknown_field(std::string_view name, std::span<const std::string_view> fields) {
  std::string m = fmt_field("unknown field `", name);
  m += fields.empty() ? ", there are no fields" : ", expected " + json_one_of(fields);
  // Goes through error(), which in the text reader may first take the record's closing bracket. An
  // unknown variant uses value_error() and is placed right behind the name.
  return error(std::move(m));
}

JsonError JsonReader::unknown_variant(std::string_view name, std::span<const std::string_view> variants) {
  std::string m = fmt_field("unknown variant `", name);
  m += variants.empty() ? ", there are no variants" : ", expected " + json_one_of(variants);
  return value_error(std::move(m));
}

JsonError JsonReader::invalid_length(std::size_t len, std::string_view expected) {
  std::string m = "invalid length ";
  m += std::to_string(len);
  m += ", expected ";
  m += expected;
  return error(std::move(m));
}

// [SECTION] Struct reader

JsonResult<void> read_json_into(JsonReader& r, double& out) {
  // `out` is assigned only after a successful read, so a failure leaves its old value. The
  // overloads below do the same.
  auto v = r.read_f64();
  if (!v) return std::unexpected(std::move(v.error()));
  out = *v;
  return {};
}

JsonResult<void> read_json_into(JsonReader& r, bool& out) {
  auto v = r.read_bool();
  if (!v) return std::unexpected(std::move(v.error()));
  out = *v;
  return {};
}

JsonResult<void> read_json_into(JsonReader& r, std::string& out) {
  auto v = r.read_string();
  if (!v) return std::unexpected(std::move(v.error()));
  out = std::move(*v);
  return {};
}

JsonResult<void> read_json_into(JsonReader& r, JsonValue& out) {
  auto v = r.read_value();
  if (!v) return std::unexpected(std::move(v.error()));
  out = std::move(*v);
  return {};
}

// Returns the position of the name in `names`, so that order must match whatever the caller maps
// the index to.
JsonResult<std::size_t> read_unit_variant(JsonReader& r, std::span<const std::string_view> names) {
  auto start = r.begin_enum();
  if (!start) return std::unexpected(std::move(start.error()));
  const auto it = std::find(names.begin(), names.end(), start->name);
  if (it == names.end()) return std::unexpected(r.unknown_variant(start->name, names));
  // A variant without data may also be written {"Name": null}. The null has to be read and the
  // braces closed here, while the bare string opened nothing that needs closing.
  if (start->has_value) {
    if (auto n = r.read_null(); !n) return std::unexpected(std::move(n.error()));
    if (auto e = r.end_enum(); !e) return std::unexpected(std::move(e.error()));
  }
  return static_cast<std::size_t>(it - names.begin());
}

// Reads a record as an object matched by name or an array matched by position. `fields` serves
// both ways, so its order is part of the array format. Earlier fields have already been stored
// when a later one fails.
JsonResult<void> read_struct(JsonReader& r, std::string_view name, std::span<const JsonField> fields,
                             JsonStructOptions options) {
  const std::string expected = "struct " + std::string(name);
  auto shape = r.begin_record(expected);
  if (!shape) return std::unexpected(std::move(shape.error()));
  if (*shape == JsonKind::Array) {
    // Remembers that the array has run out, so next_element() is not asked again while the
    // remaining fields are checked for defaults.
    bool ended = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!ended) {
        auto more = r.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        ended = !*more;
      }
      if (ended) {
        // A short array is accepted if the fields it leaves out have defaults: with three fields,
        // the last one Default, [1,2] passes. Otherwise the error gives i, the number of elements
        // found.
        if (fields[i].presence == JsonPresence::Default) continue;
        return std::unexpected(
            r.invalid_length(i, expected + " with " + std::to_string(fields.size()) + " elements"));
      }
      if (auto ok = fields[i].read(r); !ok) return ok;
    }
    // Refuses an array with more elements than there are fields.
    return r.end_array();
  }
  // One flag per field, in the order of `fields`, used to detect both repeated and missing keys.
  std::vector<bool> seen(fields.size(), false);
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    std::size_t i = 0;
    while (i < fields.size() && fields[i].name != **key) ++i;
    if (i == fields.size()) {
      if (options.deny_unknown_fields) {
        std::vector<std::string_view> names;
        names.reserve(fields.size());
        for (const JsonField& f : fields) names.push_back(f.name);
        return std::unexpected(r.unknown_field(**key, names));
      }
      // Unknown keys are passed over unless the options deny them. The value is still skipped
      // explicitly, so a fault in its text is reported at once.
      if (auto s = r.skip_value(); !s) return s;
      continue;
    }
    // A repeated field is an error here, whereas an object read into a value tree keeps the last
    // of its equal keys.
    if (seen[i]) return std::unexpected(r.duplicate_field(fields[i].name));
    seen[i] = true;
    if (auto ok = fields[i].read(r); !ok) return ok;
  }
  // Must run before end_object(): the record's frame is still open and its brace unread, which
  // error() relies on to place a missing field at the end of this record.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Only Required fields are reported; any other absent field keeps what its target held before
    // the call.
    if (!seen[i] && fields[i].presence == JsonPresence::Required) return std::unexpected(r.missing_field(fields[i].name));
  }
  return r.end_object();
}

}  // namespace kavrel
