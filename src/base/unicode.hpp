// Unicode properties and case mapping that do not depend on the process
// locale (ICU's root locale).
#pragma once

#include <string>
#include <string_view>

namespace kavrel {

// Full lower-case mapping (expanding mappings and final sigma included).
// Invalid UTF-8 is repaired with U+FFFD first.
std::string unicode_lowercase(std::string_view s);

// Alphabetic, or a number of category Nd, Nl or No.
bool is_alphanumeric(char32_t c) noexcept;

}  // namespace kavrel
