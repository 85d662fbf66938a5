// The six drawing-file versions the program writes, and the two ways text
// becomes one: what a user types, and a drawing's $ACADVER.
#pragma once

#include <fmt/core.h>

#include <optional>
#include <string_view>

namespace kavrel::dxf {

// In release order; comparisons follow it (>= R2007 means UTF-8 text).
enum class Version : unsigned char { R2000, R2004, R2007, R2010, R2013, R2018 };

namespace version {

// "2018", "R2018", "r2004", "AC1027" (blanks around allowed).
std::optional<Version> parse(std::string_view text);
// An $ACADVER value: the six version strings, or "AC" and a release number
// mapped to the release in force (older releases to R2000, newer to R2018).
std::optional<Version> for_acadver(std::string_view text);
// The year shown: "2000" ... "2018".
std::string_view year(Version v) noexcept;
// The DXF/DWG version string: "AC1015" ... "AC1032".
std::string_view acadver(Version v) noexcept;

}  // namespace version

// Text of the year, as the version is shown.
inline std::string_view to_string(Version v) noexcept { return version::year(v); }

}  // namespace kavrel::dxf

// Formats a version as its year; a width or fill in the format spec is
// ignored (the version is never widened).
template <>
struct fmt::formatter<kavrel::dxf::Version> {
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    while (it != ctx.end() && *it != '}') ++it;
    return it;
  }
  template <class FormatContext>
  auto format(kavrel::dxf::Version v, FormatContext& ctx) const {
    const std::string_view y = kavrel::dxf::version::year(v);
    auto out = ctx.out();
    for (const char c : y) *out++ = c;
    return out;
  }
};
