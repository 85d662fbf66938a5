// Locale-independent case mapping and character properties on ICU.
#include "base/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

#include "base/utf8.hpp"

namespace kavrel {

// Converts to UTF-16, lower-cases there and converts back, because u_strToLower works on UTF-16.
// If an ICU step fails, the repaired but unmapped text is returned, so a caller cannot tell a
// failure from text without capitals.
std::string unicode_lowercase(std::string_view s) {
  const std::string text = utf8_lossy(s);
  if (text.empty()) return text;
  UErrorCode status = U_ZERO_ERROR;
  int32_t len16 = 0;
  u_strFromUTF8(nullptr, 0, &len16, text.data(), static_cast<int32_t>(text.size()), &status);
  // Measuring with no buffer normally ends in U_BUFFER_OVERFLOW_ERROR with the length in len16, so
  // that code is let through. The status is reset before each later call because ICU functions do
  // nothing when handed a failure code.
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return text;
  std::vector<UChar> src(static_cast<std::size_t>(len16));
  status = U_ZERO_ERROR;
  u_strFromUTF8(src.data(), len16, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return text;
  // Lower-casing grows a string by at most a factor of three.
  std::vector<UChar> low(static_cast<std::size_t>(len16) * 3 + 1);
  status = U_ZERO_ERROR;
  const int32_t low_len =
      u_strToLower(low.data(), static_cast<int32_t>(low.size()), src.data(), len16, "", &status);
  if (U_FAILURE(status)) return text;
  std::string out;
  int32_t out_len = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &out_len, low.data(), low_len, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return text;
  out.resize(static_cast<std::size_t>(out_len));
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), out_len, nullptr, low.data(), low_len, &status);
  if (U_FAILURE(status)) return text;
  return out;
}

bool is_alphanumeric(char32_t c) noexcept {
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(cp);
  // A digit such as '5' is not alphabetic and passes only through this category test.
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace kavrel
