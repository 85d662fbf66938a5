// Paper table, paper-name matching and layout sheets.
#include "render/paper.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/drawing.hpp"

namespace kavrel::render::paper {
namespace {

using namespace std::string_view_literals;

// Matches loosely typed paper names against a fixed table of standard papers and works out a
// layout's sheet in paper units. A lookup reduces the asked name and the table's names to the same
// kind of key and takes the first row that agrees. The sheet path does not use the table: it reads
// the layout's stored page setup in millimetres, replaces unusable values, applies the orientation
// and divides by the drawing's paper unit. The table is constant and nothing is kept between
// calls.
constexpr std::array kA0 = {"A0"sv, "ISO A0"sv};
constexpr std::array kA1 = {"A1"sv, "ISO A1"sv};
constexpr std::array kA2 = {"A2"sv, "ISO A2"sv};
constexpr std::array kA3 = {"A3"sv, "ISO A3"sv};
constexpr std::array kA4 = {"A4"sv, "ISO A4"sv};
constexpr std::array kA5 = {"A5"sv, "ISO A5"sv};
constexpr std::array kA6 = {"A6"sv, "ISO A6"sv};
constexpr std::array kB0 = {"B0"sv, "ISO B0"sv};
constexpr std::array kB1 = {"B1"sv, "ISO B1"sv};
constexpr std::array kB2 = {"B2"sv, "ISO B2"sv};
constexpr std::array kB3 = {"B3"sv, "ISO B3"sv};
constexpr std::array kB4 = {"B4"sv, "ISO B4"sv};
constexpr std::array kB5 = {"B5"sv, "ISO B5"sv};
constexpr std::array kAnsiA = {"ANSI A"sv, "Letter"sv, "A-size"sv};
constexpr std::array kLegal = {"Legal"sv};
constexpr std::array kAnsiB = {"ANSI B"sv, "Tabloid"sv, "Ledger"sv, "B-size"sv};
constexpr std::array kAnsiC = {"ANSI C"sv, "C-size"sv};
constexpr std::array kAnsiD = {"ANSI D"sv, "D-size"sv};
constexpr std::array kAnsiE = {"ANSI E"sv, "E-size"sv};
constexpr std::array kArchA = {"ARCH A"sv};
constexpr std::array kArchB = {"ARCH B"sv};
constexpr std::array kArchC = {"ARCH C"sv};
constexpr std::array kArchD = {"ARCH D"sv};
constexpr std::array kArchE1 = {"ARCH E1"sv};
constexpr std::array kArchE = {"ARCH E"sv};

// Inch sizes are converted in double precision, so 8.5 in is 215.89999999999998 mm.
constexpr double kIn = 25.4;

// Row order is search order, and each row's aliases view one of the static arrays above, so a
// copied PaperSize stays usable. Rows are portrait and in millimetres; the last field marks sizes
// given in inches.
const std::array<PaperSize, 25> kSizes = {{
    {"ISO A0 (841.00 x 1189.00 MM)", kA0, 841, 1189, false},
    {"ISO A1 (594.00 x 841.00 MM)", kA1, 594, 841, false},
    {"ISO A2 (420.00 x 594.00 MM)", kA2, 420, 594, false},
    {"ISO A3 (297.00 x 420.00 MM)", kA3, 297, 420, false},
    {"ISO A4 (210.00 x 297.00 MM)", kA4, 210, 297, false},
    {"ISO A5 (148.00 x 210.00 MM)", kA5, 148, 210, false},
    {"ISO A6 (105.00 x 148.00 MM)", kA6, 105, 148, false},
    {"ISO B0 (1000.00 x 1414.00 MM)", kB0, 1000, 1414, false},
    {"ISO B1 (707.00 x 1000.00 MM)", kB1, 707, 1000, false},
    {"ISO B2 (500.00 x 707.00 MM)", kB2, 500, 707, false},
    {"ISO B3 (353.00 x 500.00 MM)", kB3, 353, 500, false},
    {"ISO B4 (250.00 x 353.00 MM)", kB4, 250, 353, false},
    {"ISO B5 (176.00 x 250.00 MM)", kB5, 176, 250, false},
    {"ANSI A (8.50 x 11.00 Inches)", kAnsiA, 8.5 * kIn, 11 * kIn, true},
    {"Legal (8.50 x 14.00 Inches)", kLegal, 8.5 * kIn, 14 * kIn, true},
    {"ANSI B (11.00 x 17.00 Inches)", kAnsiB, 11 * kIn, 17 * kIn, true},
    {"ANSI C (17.00 x 22.00 Inches)", kAnsiC, 17 * kIn, 22 * kIn, true},
    {"ANSI D (22.00 x 34.00 Inches)", kAnsiD, 22 * kIn, 34 * kIn, true},
    {"ANSI E (34.00 x 44.00 Inches)", kAnsiE, 34 * kIn, 44 * kIn, true},
    {"ARCH A (9.00 x 12.00 Inches)", kArchA, 9 * kIn, 12 * kIn, true},
    {"ARCH B (12.00 x 18.00 Inches)", kArchB, 12 * kIn, 18 * kIn, true},
    {"ARCH C (18.00 x 24.00 Inches)", kArchC, 18 * kIn, 24 * kIn, true},
    {"ARCH D (24.00 x 36.00 Inches)", kArchD, 24 * kIn, 36 * kIn, true},
    {"ARCH E1 (30.00 x 42.00 Inches)", kArchE1, 30 * kIn, 42 * kIn, true},
    {"ARCH E (36.00 x 48.00 Inches)", kArchE, 36 * kIn, 48 * kIn, true},
}};

// The Unicode White_Space set.
bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Reduces a name to its comparison key: "ISO_A4", "iso-a4" and "Iso A4" all give "isoa4". Other
// punctuation stays, so a full table name keeps its brackets and dots.
std::string name_key(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t at = pos;
    const auto c = utf8_next(s, pos);
    // An undecodable sequence yields no character, so it falls through to the byte copy instead of
    // being skipped.
    if (c && (is_white_space(*c) || *c == U'-' || *c == U'_')) continue;
    // Other characters, invalid bytes included, are kept as they are.
    for (std::size_t i = at; i < pos; ++i) out.push_back(ascii_lower(s[i]));
  }
  return out;
}

double positive_or(double v, double def) noexcept { return std::isfinite(v) && v > 0 ? v : def; }
// Unlike a paper side, a margin may be zero; negative, infinite and NaN values become zero.
double margin(double v) noexcept { return std::isfinite(v) && v >= 0 ? v : 0.0; }

}  // namespace

std::span<const PaperSize> sizes() noexcept { return kSizes; }

std::optional<PaperSize> paper_size(std::string_view name) {
  const std::string k = name_key(name);
  // A name of only spaces, '-' or '_' ends here.
  if (k.empty()) return std::nullopt;
  for (const PaperSize& p : kSizes) {
    // Whole keys are compared, never prefixes, so "arche" passes over ARCH E1 and finds ARCH E.
    if (name_key(p.name) == k) return p;
    for (std::string_view alias : p.aliases) {
      if (name_key(alias) == k) return p;
    }
  }
  return std::nullopt;
}

double paper_unit_mm(const doc::Drawing& drawing) {
  const doc::HVal* v = drawing.header->get("MEASUREMENT");
  if (v == nullptr) return 25.4;
  const auto i = v->as_i64();
  // A value that does not read as an integer counts as inches, like a missing one.
  return i && *i == 1 ? 1.0 : 25.4;
}

std::optional<Sheet> sheet(const doc::Drawing& drawing, std::string_view layout) {
  const auto& layouts = *drawing.layouts;
  // The exact pass runs over the whole list first, so a layout differing only in case cannot win
  // by standing earlier.
  auto it = std::find_if(layouts.begin(), layouts.end(), [&](const doc::Layout& l) { return l.name == layout; });
  if (it == layouts.end()) {
    it = std::find_if(layouts.begin(), layouts.end(),
                      [&](const doc::Layout& l) { return ascii_iequals(l.name, layout); });
  }
  if (it == layouts.end()) return std::nullopt;
  const doc::PageSetup& ps = it->page_setup;
  const double u = paper_unit_mm(drawing);
  // The default is applied before the cap, so an infinite width becomes 215.9 and not 100000.
  const double w = std::min(positive_or(ps.width_mm, 215.9), 100000.0);
  const double h = std::min(positive_or(ps.height_mm, 279.4), 100000.0);
  Sheet s;
  // The flag alone decides which side is the width, whatever order the sides are stored in: 297 x
  // 210 without landscape gives 210 wide and 297 high.
  s.width = (ps.landscape ? std::max(w, h) : std::min(w, h)) / u;
  s.height = (ps.landscape ? std::min(w, h) : std::max(w, h)) / u;
  // Margins are stored left, bottom, right, top and are not turned with the orientation.
  const double left = margin(ps.margins_mm[0]) / u;
  const double bottom = margin(ps.margins_mm[1]) / u;
  const double right = margin(ps.margins_mm[2]) / u;
  const double top = margin(ps.margins_mm[3]) / u;
  // With unit 1, a 210 x 297 sheet and margins of 10 give (10, 10) to (200, 287). If the margins
  // use up either direction, all four are dropped and the whole sheet is printable.
  if (s.width > left + right && s.height > bottom + top) {
    s.printable = {{left, bottom}, {s.width - right, s.height - top}};
  } else {
    s.printable = {{0, 0}, {s.width, s.height}};
  }
  s.unit_mm = u;
  return s;
}

}  // namespace kavrel::render::paper
