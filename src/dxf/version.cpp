// Version names, years and $ACADVER recognition.
#include "dxf/version.hpp"

#include <array>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"

namespace kavrel::dxf::version {

namespace {

struct Row {
  Version version;
  std::string_view year;
  std::string_view acadver;
};

// Rows stand in the order of the Version enumerators, because year() and acadver() use the
// enumerator's value as the index here.
constexpr std::array<Row, 6> kRows{{
    {Version::R2000, "2000", "AC1015"},
    {Version::R2004, "2004", "AC1018"},
    {Version::R2007, "2007", "AC1021"},
    {Version::R2010, "2010", "AC1024"},
    {Version::R2013, "2013", "AC1027"},
    {Version::R2018, "2018", "AC1032"},
}};

std::optional<Version> by_acadver(std::string_view t) {
  for (const Row& r : kRows) {
    if (ascii_iequals(t, r.acadver)) return r.version;
  }
  return std::nullopt;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<Version> parse(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (t.empty()) return std::nullopt;
  // A year form has at most five characters ("R2018"), so six can only match a version string.
  if (t.size() == 6) return by_acadver(t);
  if (t.front() == 'R' || t.front() == 'r') t.remove_prefix(1);
  if (t.size() != 4) return std::nullopt;
  for (const Row& r : kRows) {
    if (t == r.year) return r.version;
  }
  return std::nullopt;
}

std::optional<Version> for_acadver(std::string_view text) {
  std::string_view t = trim_white_space(text);
  // An unlisted six-character value such as "AC1020" falls through to the ranges below.
  if (t.size() == 6) {
    if (const auto v = by_acadver(t)) return v;
  }
  if (t.size() < 2 || !ascii_iequals(t.substr(0, 2), "AC")) return std::nullopt;
  t.remove_prefix(2);
  // Also refuses a bare "AC", which leaves nothing after the prefix.
  if (!all_digits(t)) return std::nullopt;
  const auto n = parse_int<std::uint32_t>(t);
  if (!n) return std::nullopt;
  // Each bound is one below the next row's number, so a number between two rows takes the earlier
  // release: 1020 gives R2004, 1021 gives R2007.
  if (*n <= 1017) return Version::R2000;
  if (*n <= 1020) return Version::R2004;
  if (*n <= 1023) return Version::R2007;
  if (*n <= 1026) return Version::R2010;
  if (*n <= 1031) return Version::R2013;
  return Version::R2018;
}

// The index is unchecked, so v must be a declared enumerator; the view refers to a literal and
// never dangles.
std::string_view year(Version v) noexcept { return kRows[static_cast<std::size_t>(v)].year; }
std::string_view acadver(Version v) noexcept { return kRows[static_cast<std::size_t>(v)].acadver; }

}  // namespace kavrel::dxf::version
