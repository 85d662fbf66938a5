// File names, extensions and drawing file versions as the file commands
// read them.
#include <array>
#include <filesystem>
#include <string>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "commands/file/file.hpp"

namespace kavrel::commands::file {

namespace {

// Works on the text of paths and versions alone and never looks at the disk. The path helpers all
// rest on last_component, and the two file-type tests on extension. The version functions share
// this year and code table: parse_version accepts exact matches only, version_for_acadver falls
// back to number ranges, and acadver_code goes from year to code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kCodes{
    {{"2000", "AC1015"}, {"2004", "AC1018"}, {"2007", "AC1021"}, {"2010", "AC1024"}, {"2013", "AC1027"},
     {"2018", "AC1032"}}};

// The last normal component ("" for "", "/", "..", "a/..").
std::string last_component(std::string_view path) {
  const std::filesystem::path p{std::string(path)};
  std::string last;
  for (const auto& part : p) {
    const std::string s = part.string();
    // A trailing slash yields an empty part, which must not replace the name: "/a/b.dxf/" gives
    // "b.dxf".
    if (s.empty() || s == "/" || s == ".") continue;
    // ".." clears the name instead of stepping back, so "a/b/.." gives "", not "a".
    last = s == ".." ? std::string() : s;
  }
  return last;
}

}  // namespace

std::string file_name(std::string_view path) {
  const std::string last = last_component(path);
  return utf8_lossy(last.empty() ? path : std::string_view(last));
}

std::string base_name(std::string_view path) { return utf8_lossy(last_component(path)); }

std::string extension(std::string_view path) {
  const std::string last = last_component(path);
  const auto dot = last.rfind('.');
  // A name that starts with its only dot (".dxf") has no extension.
  if (dot == std::string::npos || dot == 0) return {};
  return ascii_lowercase(std::string_view(last).substr(dot + 1));
}

// Since ".dwg" alone has no extension, it counts as DXF, as "plan" and "plan." do.
bool is_dxf(std::string_view path) {
  const std::string e = extension(path);
  return e.empty() || e == "dxf";
}

bool is_drawing_file(std::string_view path) {
  const std::string e = extension(path);
  return e.empty() || e == "dxf" || e == "dwg" || e == "dwt";
}

std::optional<std::string> parse_version(std::string_view text) {
  std::string_view t = trim_white_space(text);
  for (const auto& [year, code] : kCodes) {
    if (ascii_iequals(t, code)) return std::string(year);
  }
  // Only one R goes, and codes are not tried again: "r2010" gives "2010", "RAC1015" nothing.
  if (!t.empty() && (t.front() == 'R' || t.front() == 'r')) t.remove_prefix(1);
  for (const auto& [year, code] : kCodes) {
    if (t == year) return std::string(year);
  }
  return std::nullopt;
}

std::optional<std::string> version_for_acadver(std::string_view text) {
  for (const auto& [year, code] : kCodes) {
    if (ascii_iequals(text, code)) return std::string(year);
  }
  // At least one digit and at most ten, so n cannot overflow.
  if (text.size() < 3 || text.size() > 12 || !ascii_iequals(text.substr(0, 2), "AC")) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text.substr(2)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Unlisted numbers fall into the nearest range: AC1009 gives 2000, AC1019 gives 2004, AC1025
  // gives 2010.
  if (n <= 1017) return "2000";
  if (n <= 1020) return "2004";
  if (n < 1024) return "2007";
  if (n <= 1026) return "2010";
  if (n <= 1031) return "2013";
  return "2018";
}

// An unknown year gets the newest code in the table.
std::string_view acadver_code(std::string_view year) {
  for (const auto& [y, code] : kCodes) {
    if (y == year) return code;
  }
  return "AC1032";
}

}  // namespace kavrel::commands::file
