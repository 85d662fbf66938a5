// The header variables added to converted DXF text.
#include "dwg/header_patch.hpp"

#include <fmt/core.h>

#include <cmath>

#include "base/number.hpp"
#include "base/utf8.hpp"

namespace kavrel::dwg {

namespace {

constexpr std::string_view kHeaderStart = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n";
// Begins with the CR LF that ends the line before, so a match lies at a line start and its first
// two characters belong to the groups ahead of it.
constexpr std::string_view kEndsec = "\r\n  0\r\nENDSEC\r\n";
static_assert(kHeaderStart.size() == 27);

struct HeaderVar {
  std::string_view name;
  int code;
};

// The order counts twice: header_value_text picks a value by its index in this table, and
// patch_header writes the groups in this order. A row moved or added needs the cases there to
// follow.
constexpr HeaderVar kHeaderVars[] = {
    {"$ANGBASE", 50},  {"$ANGDIR", 70},    {"$FILLETRAD", 40}, {"$CHAMFERA", 40},
    {"$CHAMFERB", 40}, {"$ELEVATION", 40}, {"$THICKNESS", 40},
};

// The value text of variable i, or none when the converter gave no value.
std::optional<std::string> header_value_text(const HeaderValues& v, std::size_t i) {
  const auto real = [](const std::optional<double>& x) -> std::optional<std::string> {
    if (!x) return std::nullopt;
    return fmt_real(*x);
  };
  switch (i) {
    case 0: return real(v.angbase);
    case 1: return v.angdir ? std::optional<std::string>(std::to_string(*v.angdir)) : std::nullopt;
    case 2: return real(v.filletrad);
    case 3: return real(v.chamfera);
    case 4: return real(v.chamferb);
    case 5: return real(v.elevation);
    case 6: return real(v.thickness);
    default: return std::nullopt;
  }
}

}  // namespace

HeaderValues parse_header_values(std::string_view text) {
  HeaderValues out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = trim_white_space(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // The line is trimmed already, so a name without a value has no space left and is passed over.
    const std::size_t sp = line.find(' ');
    if (sp == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, sp);
    const std::string_view value = trim_white_space(line.substr(sp + 1));
    if (name == "ANGDIR") {
      if (const auto n = parse_int<std::int16_t>(value)) out.angdir = *n;
      continue;
    }
    const std::optional<double> x = parse_real(value);
    if (!x || !std::isfinite(*x)) continue;
    // A name that comes twice keeps its last readable value.
    if (name == "ANGBASE") out.angbase = x;
    if (name == "FILLETRAD") out.filletrad = x;
    if (name == "CHAMFERA") out.chamfera = x;
    if (name == "CHAMFERB") out.chamferb = x;
    if (name == "ELEVATION") out.elevation = x;
    if (name == "THICKNESS") out.thickness = x;
  }
  return out;
}

std::string patch_header(std::string text, const HeaderValues& values) {
  if (text.size() < kHeaderStart.size() || std::string_view(text).substr(0, kHeaderStart.size()) != kHeaderStart) {
    return text;
  }
  // The search starts at the line end that closes "HEADER", so a section
  // with no variables at all still finds its ENDSEC.
  const std::size_t end = text.find(kEndsec, kHeaderStart.size() - 2);
  if (end == std::string::npos) return text;
  // Steps past the CR LF that kEndsec begins with. For a header without variables the search
  // starts at 25, matches there and gives 27, right after the opening.
  const std::size_t insert_at = end + 2;
  // A view into text, valid only until the insert below; the new groups gather in their own string
  // until then.
  const std::string_view header = std::string_view(text).substr(0, insert_at);
  std::string groups;
  for (std::size_t i = 0; i < std::size(kHeaderVars); ++i) {
    const HeaderVar& var = kHeaderVars[i];
    // The CR LF keeps a longer name that begins the same from passing for this one.
    if (header.find(fmt::format("{}\r\n", var.name)) != std::string_view::npos) continue;
    const std::optional<std::string> value = header_value_text(values, i);
    if (!value) continue;
    // A value that did not come through parse_header_values may be infinite or not a number; it is
    // not written.
    const std::optional<double> reads = parse_real(*value);
    if (!reads || !std::isfinite(*reads)) continue;
    // An angdir of 1 gives the lines "  9", "$ANGDIR", " 70" and "1".
    groups += fmt::format("  9\r\n{}\r\n{:>3}\r\n{}\r\n", var.name, var.code, *value);
  }
  text.insert(insert_at, groups);
  return text;
}

}  // namespace kavrel::dwg
