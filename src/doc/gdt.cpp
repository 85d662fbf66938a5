// [SECTION] Symbols        names, letters, parsing of names
// [SECTION] Text size      height and gap from the styles and DIMSCALE
// [SECTION] Frame text     parse_frame, escape, compose_frame
// [SECTION] Symbol strokes symbol_prims, map_prim
// [SECTION] Layout         layout_frame
#include "doc/gdt.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"

namespace kavrel::doc {

using geom::Vec2;

// [SECTION] Symbols

namespace {

// One row ties a symbol to the letter that draws it in the gdt font and to the names parse_symbol
// accepts for it.
struct SymbolInfo {
  GdtSymbol symbol;
  char letter;
  std::string_view name;
  std::array<std::string_view, 4> more;  // further names, empty at the end
};

// Rows must stand in the order of the enumerators' values, because info() indexes by value. Names
// must be lower case with no spaces, hyphens or underscores, since parse_symbol reduces its input
// to that form before comparing. Letters must differ from each other, or symbol_from_code would
// find only the first.
constexpr SymbolInfo kSymbols[kGdtSymbolCount] = {
    {GdtSymbol::Position, 'j', "position", {"pos", "trueposition"}},
    {GdtSymbol::Concentricity, 'r', "concentricity", {"coaxiality"}},
    {GdtSymbol::Symmetry, 'i', "symmetry", {}},
    {GdtSymbol::Parallelism, 'f', "parallelism", {}},
    {GdtSymbol::Perpendicularity, 'b', "perpendicularity", {}},
    {GdtSymbol::Angularity, 'a', "angularity", {}},
    {GdtSymbol::Cylindricity, 'g', "cylindricity", {}},
    {GdtSymbol::Flatness, 'c', "flatness", {}},
    {GdtSymbol::Circularity, 'e', "circularity", {"roundness"}},
    {GdtSymbol::Straightness, 'u', "straightness", {}},
    {GdtSymbol::SurfaceProfile, 'd', "surfaceprofile", {"profile", "surface", "profileofasurface"}},
    {GdtSymbol::LineProfile, 'k', "lineprofile", {"line", "profileofaline"}},
    {GdtSymbol::CircularRunout, 'h', "circularrunout", {"runout"}},
    {GdtSymbol::TotalRunout, 't', "totalrunout", {"total"}},
    {GdtSymbol::Diameter, 'n', "diameter", {"dia", "%%c", "\u00f8", "\u2300"}},
    {GdtSymbol::Mmc, 'm', "mmc", {"m"}},
    {GdtSymbol::Lmc, 'l', "lmc", {"l"}},
    {GdtSymbol::Rfs, 's', "rfs", {"s"}},
    {GdtSymbol::Projected, 'p', "projected", {}},
};

const SymbolInfo& info(GdtSymbol s) noexcept { return kSymbols[static_cast<std::size_t>(s)]; }

// Lower case for matching symbol names. The names hold only ASCII letters,
// '%', U+00F8 and U+2300, and the only characters whose full lower case
// falls among those are the ASCII capitals and U+00D8, so folding ASCII and
// the Latin-1 capitals matches exactly what full lower-casing would.
char32_t fold(char32_t c) noexcept {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // U+00D8 becomes U+00F8, so a capital slashed O matches Diameter. U+00D7 is the multiplication
  // sign, which sits among the capitals but has no lower case; adding 32 would turn it into the
  // division sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

bool is_capital_ascii(char32_t c) noexcept { return c >= 'A' && c <= 'Z'; }

}  // namespace

namespace gdt {

// Reduces the name to a folded key without separators, then looks for an exact match: "True
// Position" becomes "trueposition" and gives Position. A malformed byte sequence becomes the
// replacement character, which is in no name, so the lookup fails.
std::optional<GdtSymbol> parse_symbol(std::string_view name) {
  std::string key;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const char32_t c = utf8_next(name, pos).value_or(kReplacementChar);
    if (c == ' ' || c == '-' || c == '_') continue;
    utf8_append(key, fold(c));
  }
  for (const SymbolInfo& s : kSymbols) {
    if (key == s.name) return s.symbol;
    for (std::string_view m : s.more) {
      // Unused slots are empty strings. Without the emptiness test, an empty name or one made only
      // of separators would match the first row's spare slot and come back as Position.
      if (!m.empty() && key == m) return s.symbol;
    }
  }
  return std::nullopt;
}

// The match is case-sensitive: 'j' gives Position, 'J' gives nothing, and parse_frame then keeps
// the character as text.
std::optional<GdtSymbol> symbol_from_code(char32_t c) noexcept {
  for (const SymbolInfo& s : kSymbols) {
    if (static_cast<char32_t>(s.letter) == c) return s.symbol;
  }
  return std::nullopt;
}

char symbol_letter(GdtSymbol s) noexcept { return info(s).letter; }
std::string_view symbol_name(GdtSymbol s) noexcept { return info(s).name; }

}  // namespace gdt

// [SECTION] Text size

namespace {

// Accepts the variable as an integer, a real or a string, and falls back to 1 when it is absent or
// unusable.
double dimscale(const Header* header) {
  if (header == nullptr) return 1;
  const HVal* v = header->get("DIMSCALE");
  if (v == nullptr) return 1;
  double s = 1;
  if (const auto* i = v->if_int()) {
    s = static_cast<double>(*i);
  } else if (const auto* r = v->if_real()) {
    s = *r;
  } else if (const auto* t = v->if_str()) {
    s = parse_real(trim_white_space(*t)).value_or(1.0);
  }
  // Zero, negative and non-finite scales count as 1, so the result can be multiplied into a height
  // without cancelling it.
  return std::isfinite(s) && s > 0 ? s : 1.0;
}

}  // namespace

std::pair<double, double> text_size(const Tolerance& tol, const StyleView& drawing) {
  // When no dimension style has the tolerance's style name, the default-constructed one supplies
  // the height, gap and text style name.
  DimStyle ds;
  const auto found = std::find_if(drawing.dim_styles.begin(), drawing.dim_styles.end(),
                                  [&](const DimStyle& d) { return ascii_iequals(d.name, tol.style); });
  if (found != drawing.dim_styles.end()) ds = *found;
  // A positive scale in the style wins over the drawing-wide DIMSCALE.
  const double scale = std::isfinite(ds.scale) && ds.scale > 0 ? ds.scale : dimscale(drawing.header);

  double height = scale * ds.text_height;
  const auto ts = std::find_if(drawing.text_styles.begin(), drawing.text_styles.end(),
                               [&](const TextStyle& t) { return ascii_iequals(t.name, ds.text_style); });
  // A fixed text style height replaces the product above and is not scaled.
  if (ts != drawing.text_styles.end() && std::isfinite(ts->height) && ts->height > 0) height = ts->height;
  // The condition is negated as a whole so that NaN, which fails every comparison, also takes the
  // fallback.
  if (!(std::isfinite(height) && height > 0)) height = 0.18;
  // The gap goes out unchecked and may be negative or non-finite; layout_frame takes its magnitude
  // and clamps it.
  return {height, scale * ds.text_gap};
}

// [SECTION] Frame text

namespace gdt {
namespace {

// The character limits count decoded code points, not bytes; text past them is ignored.
constexpr std::size_t kParseChars = 4096;
constexpr std::size_t kEscapeChars = 256;
constexpr std::size_t kMaxRows = 8;
constexpr std::size_t kMaxCells = 12;
constexpr std::size_t kMaxSaved = 64;

std::vector<char32_t> decode(std::string_view text, std::size_t limit) {
  std::vector<char32_t> out;
  std::size_t pos = 0;
  while (pos < text.size() && out.size() < limit) out.push_back(utf8_next(text, pos).value_or(kReplacementChar));
  return out;
}

// Collects runs into cells and cells into rows. There is always at least one row and each row has
// at least one cell, which is what makes back().back() valid in text() and symbol().
class FrameBuilder {
 public:
  FrameBuilder() : rows_{GdtRow{GdtCell{}}} {}

  // False when the row limit is reached and parsing must stop.
  bool new_row() {
    if (rows_.size() >= kMaxRows) return false;
    rows_.push_back(GdtRow{GdtCell{}});
    return true;
  }
  void new_cell() {
    // Once a row is full the break is ignored, so whatever follows joins the last cell.
    if (rows_.back().size() < kMaxCells) rows_.back().emplace_back();
  }
  // Adjacent text is merged into one run, so layout_frame measures it as one string and puts no
  // space inside it. A symbol ends the run: "a", "b", a symbol, "c" make the three runs "ab",
  // symbol, "c".
  void text(std::string_view s) {
    GdtCell& cell = rows_.back().back();
    if (!cell.empty()) {
      if (auto* t = std::get_if<std::string>(&cell.back().v)) {
        t->append(s);
        return;
      }
    }
    cell.emplace_back();
    cell.back().v = std::string(s);
  }
  void text(char32_t c) {
    std::string s;
    utf8_append(s, c);
    text(s);
  }
  void symbol(GdtSymbol s) {
    GdtCell& cell = rows_.back().back();
    cell.emplace_back();
    cell.back().v = s;
  }
  // Moves the rows out, after which the builder no longer has a current cell and must not be
  // written to.
  std::vector<GdtRow> take() { return std::move(rows_); }

 private:
  std::vector<GdtRow> rows_;
};

// Returns cs.size() when there is no semicolon; parse_frame takes that as an unterminated code and
// stops.
std::size_t find_semicolon(const std::vector<char32_t>& cs, std::size_t from) {
  for (std::size_t k = from; k < cs.size(); ++k) {
    if (cs[k] == ';') return k;
  }
  return cs.size();
}

// Codes whose argument runs to the next semicolon. They are dropped together with it, so "\H2.5;"
// leaves nothing behind.
bool is_format_code(char32_t c) noexcept {
  switch (c) {
    case 'A': case 'C': case 'H': case 'Q': case 'S': case 'T': case 'W': case 'c':
      return true;
    default:
      return false;
  }
}

// Switches without an argument: only the backslash and the letter are dropped.
bool is_line_switch(char32_t c) noexcept {
  switch (c) {
    case 'K': case 'L': case 'O': case 'k': case 'l': case 'o':
      return true;
    default:
      return false;
  }
}

}  // namespace

// Reads the text in one pass, turning codes into rows, cells, symbols and text.
// "{\Fgdt;j}%%v{\Fgdt;n}0.5{\Fgdt;m}%%vA" gives one row of three cells: Position; Diameter, "0.5",
// Mmc; and "A". Where parsing stops early, what was collected so far is still returned.
std::vector<GdtRow> parse_frame(std::string_view text) {
  const std::vector<char32_t> cs = decode(text, kParseChars);
  const std::size_t n = cs.size();
  FrameBuilder out;
  bool gdt_font = false;
  // The font state at each open brace, restored at the matching close brace.
  std::vector<bool> saved;
  std::size_t i = 0;
  // Reads 0 past the end, so the look-ahead tests below need no bounds check.
  auto at = [&](std::size_t k) -> char32_t { return k < n ? cs[k] : 0; };
  while (i < n) {
    const char32_t c = cs[i];
    // Dropping the carriage return makes a CR LF pair count as one row break.
    if (c == '\r') {
      ++i;
      continue;
    }
    // This test must come before the general backslash branch, which would otherwise write "\P"
    // out as text. Only the newline is a single character; the other spellings take two.
    if (c == '\n' || (c == '^' && (at(i + 1) == 'J' || at(i + 1) == 'j')) || (c == '\\' && at(i + 1) == 'P')) {
      if (!out.new_row()) break;
      i += c == '\n' ? 1 : 2;
      continue;
    }
    if (c == '%' && at(i + 1) == '%') {
      if (i + 2 >= n) break;
      const char32_t code = cs[i + 2];
      i += 3;
      switch (code) {
        case 'v': case 'V': out.new_cell(); break;
        case 'c': case 'C': out.symbol(GdtSymbol::Diameter); break;
        case 'd': case 'D': out.text("\u00b0"); break;
        case 'p': case 'P': out.text("\u00b1"); break;
        case '%': out.text("%"); break;
        default:
          // An unknown code stays visible as text with its letter in lower case: "%%U" becomes
          // "%%u".
          out.text("%%");
          out.text(is_capital_ascii(code) ? code + 32 : code);
          break;
      }
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= n) break;
      const char32_t code = cs[i + 1];
      if (code == 'F' || code == 'f') {
        const std::size_t semi = find_semicolon(cs, i + 2);
        if (semi == n) break;
        std::string name;
        // Only the part before the first '|' is the font's name; the rest up to the semicolon is
        // skipped.
        for (std::size_t k = i + 2; k < semi && cs[k] != '|'; ++k) utf8_append(name, cs[k]);
        // A prefix test, so "GDT" and "gdt.shx" both switch symbols on, and any other font
        // switches them off.
        gdt_font = ascii_lowercase(trim_white_space(name)).starts_with("gdt");
        i = semi + 1;
        continue;
      }
      if (is_format_code(code)) {
        const std::size_t semi = find_semicolon(cs, i + 2);
        if (semi == n) break;
        i = semi + 1;
        continue;
      }
      if (is_line_switch(code)) {
        i += 2;
        continue;
      }
      // The escaped character is written as text before the font is looked at, so it never becomes
      // a symbol.
      if (code == '\\' || code == '{' || code == '}') {
        out.text(code);
        i += 2;
        continue;
      }
      if (code == '~') {
        out.text(" ");
        i += 2;
        continue;
      }
      // For an unrecognised code only the backslash is consumed; the next character is then read
      // in its own right.
      out.text("\\");
      ++i;
      continue;
    }
    if (c == '{') {
      if (saved.size() < kMaxSaved) saved.push_back(gdt_font);
      ++i;
      continue;
    }
    if (c == '}') {
      // A close brace with no saved state returns to the ordinary font.
      if (saved.empty()) {
        gdt_font = false;
      } else {
        gdt_font = saved.back();
        saved.pop_back();
      }
      ++i;
      continue;
    }
    // Characters without a symbol, such as digits, fall through and stay text even in the gdt
    // font.
    if (gdt_font) {
      if (const auto s = symbol_from_code(c)) {
        out.symbol(*s);
        ++i;
        continue;
      }
    }
    out.text(c);
    ++i;
  }
  return out.take();
}

// Makes plain text that parse_frame reads back as the same characters: "5%" becomes "5%%%", which
// parses to "5%". A "%%v" inside a value therefore cannot split a cell.
std::string escape(std::string_view text) {
  std::string out;
  for (char32_t c : decode(text, kEscapeChars)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '{': out += "\\{"; break;
      case '}': out += "\\}"; break;
      case '%': out += "%%%"; break;
      // A caret could form the row break "^J" with the letter after it, so it becomes a space, as
      // line ends do.
      case '^': case '\n': case '\r': out += ' '; break;
      default: utf8_append(out, c); break;
    }
  }
  return out;
}

namespace {

// The braces confine the font change to this one letter; text after them is read in the font that
// was active before.
std::string symbol_text(GdtSymbol s) { return std::string("{\\Fgdt;") + symbol_letter(s) + "}"; }

// The symbol text of a material modifier, or nothing for any other name.
std::string modifier_text(const std::optional<std::string>& material) {
  if (!material) return {};
  const auto s = parse_symbol(*material);
  // parse_symbol knows every symbol, so a name such as "position" has to be rejected here.
  if (!s || !(*s == GdtSymbol::Mmc || *s == GdtSymbol::Lmc || *s == GdtSymbol::Rfs)) return {};
  return symbol_text(*s);
}

std::string trimmed_escape(std::string_view s) { return escape(trim_white_space(s)); }

}  // namespace

// Writes the text form that parse_frame reads. Position, a diameter tolerance of 0.5 with material
// "M", no second tolerance and datum "A" give "{\Fgdt;j}%%v{\Fgdt;n}0.5{\Fgdt;m}%%v%%vA".
std::string compose_frame(const GdtFrame& frame) {
  std::vector<std::string> rows;
  for (std::size_t l = 0; l < std::min(frame.lines.size(), kMaxRows); ++l) {
    const GdtLine& line = frame.lines[l];
    std::vector<std::string> cells;
    cells.push_back(line.symbol ? symbol_text(*line.symbol) : std::string());
    for (const auto* tol : {&line.tol1, &line.tol2}) {
      std::string cell;
      if (*tol) {
        if ((*tol)->diameter) cell += symbol_text(GdtSymbol::Diameter);
        cell += trimmed_escape((*tol)->value);
        cell += modifier_text((*tol)->material);
      }
      // An absent tolerance still adds an empty cell, so the datums keep their position in the
      // row; only empty cells at the end are removed.
      cells.push_back(std::move(cell));
    }
    for (std::size_t d = 0; d < std::min<std::size_t>(line.datums.size(), 3); ++d) {
      cells.push_back(trimmed_escape(line.datums[d].letter) + modifier_text(line.datums[d].material));
    }
    while (!cells.empty() && cells.back().empty()) cells.pop_back();
    // A line with nothing in it adds no row, rather than a blank one.
    if (cells.empty()) continue;
    std::string row = cells[0];
    for (std::size_t k = 1; k < cells.size(); ++k) row += "%%v" + cells[k];
    rows.push_back(std::move(row));
  }
  const std::string_view height = trim_white_space(frame.height);
  if (!height.empty() || frame.projected) {
    rows.push_back(escape(height) + (frame.projected ? symbol_text(GdtSymbol::Projected) : std::string()));
  }
  const std::string_view datum_id = trim_white_space(frame.datum_id);
  if (!datum_id.empty()) rows.push_back(escape(datum_id));

  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // These are the only row breaks in the result, because escape() leaves no caret or line end in
    // the values.
    if (r > 0) out += "^J";
    out += rows[r];
  }
  return out;
}

// [SECTION] Symbol strokes

namespace {

GdtPrim poly(std::initializer_list<Vec2> pts) { return GdtPrim{GdtPrim::Polyline{std::vector<Vec2>(pts)}}; }
GdtPrim circle(double r, Vec2 c) { return GdtPrim{GdtPrim::Circle{r, c}}; }
GdtPrim arc(double r, double start, double end, Vec2 c) { return GdtPrim{GdtPrim::Arc{r, start, end, c}}; }

// A filled arrowhead with its tip at `tip` on the line from `from`.
GdtPrim arrowhead(Vec2 from, Vec2 tip) {
  // The two points must differ to give a direction. From (0, 0) to (1, 0) the corners are (1, 0),
  // (0.7, 0.1) and (0.7, -0.1).
  const Vec2 u = (tip - from).unit();
  const Vec2 v{-u.y, u.x};
  return GdtPrim{GdtPrim::Triangle{{tip, tip - u * 0.3 + v * 0.1, tip - u * 0.3 - v * 0.1}}};
}

}  // namespace

// Strokes are given in a unit square with its origin at the lower left and y upwards; layout_frame
// scales it by the text height and sets it on the baseline. A few strokes, such as the tangents of
// Cylindricity, reach slightly outside the square.
std::vector<GdtPrim> symbol_prims(GdtSymbol s) {
  constexpr double kPi = geom::kPi;
  switch (s) {
    case GdtSymbol::Position:
      return {circle(0.3, {0.5, 0.5}), poly({{0, 0.5}, {1, 0.5}}), poly({{0.5, 0}, {0.5, 1}})};
    case GdtSymbol::Concentricity:
      return {circle(0.45, {0.5, 0.5}), circle(0.25, {0.5, 0.5})};
    case GdtSymbol::Symmetry:
      return {poly({{0, 0.5}, {1, 0.5}}), poly({{0.2, 0.2}, {0.8, 0.2}}), poly({{0.2, 0.8}, {0.8, 0.8}})};
    case GdtSymbol::Parallelism:
      return {poly({{0.1, 0.05}, {0.5, 0.95}}), poly({{0.5, 0.05}, {0.9, 0.95}})};
    case GdtSymbol::Perpendicularity:
      return {poly({{0.05, 0.05}, {0.95, 0.05}}), poly({{0.5, 0.05}, {0.5, 0.95}})};
    case GdtSymbol::Angularity:
      return {poly({{0.95, 0.05}, {0.05, 0.05}, {0.85, 0.75}})};
    case GdtSymbol::Cylindricity:
      // Two tangents of the circle at 65°: centre ± 0.3·normal ∓ 0.5·direction.
      return {circle(0.3, {0.5, 0.5}),
              poly({{0.01679853301865533, 0.17363158500388481}, {0.4394167947593548, 1.0799393720405348}}),
              poly({{0.5605832052406452, -0.0799393720405348}, {0.9832014669813447, 0.8263684149961151}})};
    case GdtSymbol::Flatness:
      // The first point is repeated at the end to close the outline.
      return {poly({{0, 0.25}, {0.7, 0.25}, {1, 0.75}, {0.3, 0.75}, {0, 0.25}})};
    case GdtSymbol::Circularity:
      return {circle(0.45, {0.5, 0.5})};
    case GdtSymbol::Straightness:
      return {poly({{0, 0.5}, {1, 0.5}})};
    case GdtSymbol::SurfaceProfile:
      // The half circle ends at 0.5 ± 0.45, which are the ends of the base line.
      return {arc(0.45, 0, kPi, {0.5, 0.2}), poly({{0.05, 0.2}, {0.95, 0.2}})};
    case GdtSymbol::LineProfile:
      return {arc(0.45, 0, kPi, {0.5, 0.2})};
    case GdtSymbol::CircularRunout:
      return {poly({{0.2, 0.05}, {0.7, 0.95}}), arrowhead({0.2, 0.05}, {0.7, 0.95})};
    case GdtSymbol::TotalRunout:
      return {poly({{0.05, 0.05}, {0.5, 0.05}}), poly({{0.05, 0.05}, {0.45, 0.95}}), poly({{0.5, 0.05}, {0.9, 0.95}}),
              arrowhead({0.05, 0.05}, {0.45, 0.95}), arrowhead({0.5, 0.05}, {0.9, 0.95})};
    case GdtSymbol::Diameter:
      return {circle(0.35, {0.5, 0.5}), poly({{0.1, 0}, {0.9, 1}})};
    case GdtSymbol::Mmc:
      return {circle(0.5, {0.5, 0.5}), poly({{0.3, 0.25}, {0.3, 0.75}, {0.5, 0.45}, {0.7, 0.75}, {0.7, 0.25}})};
    case GdtSymbol::Lmc:
      return {circle(0.5, {0.5, 0.5}), poly({{0.38, 0.75}, {0.38, 0.25}, {0.65, 0.25}})};
    case GdtSymbol::Rfs:
      // The two arcs form an S. The upper runs from 20° to 270° and the lower from 200° through 0°
      // to 90°, so its end angle is below its start; they meet at (0.5, 0.5).
      return {circle(0.5, {0.5, 0.5}), arc(0.125, 0.3490658503988659, 4.71238898038469, {0.5, 0.625}),
              arc(0.125, 3.490658503988659, 1.5707963267948966, {0.5, 0.375})};
    case GdtSymbol::Projected:
      return {circle(0.5, {0.5, 0.5}), poly({{0.5, 0.5}, {0.38, 0.5}, {0.38, 0.75}, {0.5, 0.75}}),
              arc(0.125, -kPi / 2, kPi / 2, {0.5, 0.625}), poly({{0.38, 0.5}, {0.38, 0.25}})};
  }
  // Reaching this is undefined behaviour, so a new symbol needs a case above as well as its row in
  // kSymbols.
  std::unreachable();
}

// Points go through `map`, but radii and angles cannot, so `scale` and `rotation` must describe
// the same transform as `map`, with uniform scaling and no mirroring.
GdtPrim map_prim(const GdtPrim& prim, double scale, double rotation, const std::function<Vec2(Vec2)>& map) {
  return std::visit(
      [&](const auto& p) -> GdtPrim {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, GdtPrim::Polyline>) {
          GdtPrim::Polyline out;
          out.points.reserve(p.points.size());
          for (Vec2 q : p.points) out.points.push_back(map(q));
          return GdtPrim{std::move(out)};
        } else if constexpr (std::is_same_v<T, GdtPrim::Circle>) {
          return GdtPrim{GdtPrim::Circle{p.radius * scale, map(p.center)}};
        } else if constexpr (std::is_same_v<T, GdtPrim::Arc>) {
          return GdtPrim{GdtPrim::Arc{p.radius * scale, p.start + rotation, p.end + rotation, map(p.center)}};
        } else {
          return GdtPrim{GdtPrim::Triangle{{map(p.corners[0]), map(p.corners[1]), map(p.corners[2])}}};
        }
      },
      prim.v);
}

// [SECTION] Layout

namespace {

// A symbol always counts as content; text counts only when something is left after trimming.
bool has_content(const GdtCell& cell) {
  return std::any_of(cell.begin(), cell.end(), [](const GdtRun& r) {
    if (r.symbol()) return true;
    return !trim_white_space(*r.text()).empty();
  });
}

}  // namespace

// Lays the frame out in local coordinates and places each point through place(). The given point
// is the middle of the first row's left edge, and rows are 2h tall: with h = 1 the first spans 1
// to -1 with its baseline at -0.5, the second -1 to -3 with its baseline at -2.5.
GdtLayout layout_frame(std::string_view text, const MeasureText& measure, double x, double y, double rotation,
                       double height, double gap) {
  const double h = std::isfinite(height) && height > 0 ? std::min(height, 1e12) : 0.18;
  // The margin stays between a quarter and twice the text height: for h = 0.2 a gap of 0 becomes
  // 0.05 and a gap of 1 becomes 0.4.
  const double margin = std::isfinite(gap) ? std::clamp(std::abs(gap), 0.25 * h, 2 * h) : 0.5 * h;
  const double a = std::isfinite(rotation) ? rotation : 0.0;
  // One non-finite coordinate discards both.
  const Vec2 origin = std::isfinite(x) && std::isfinite(y) ? Vec2{x, y} : Vec2{0, 0};
  const double ca = std::cos(a);
  const double sa = std::sin(a);
  auto place = [&](Vec2 p) { return origin + Vec2{p.x * ca - p.y * sa, p.x * sa + p.y * ca}; };
  auto edge = [&](Vec2 p, Vec2 q) { return GdtPrim{GdtPrim::Polyline{{place(p), place(q)}}}; };

  std::vector<GdtRow> rows;
  for (GdtRow& row : parse_frame(text)) {
    // Blank cells are removed, so later cells close up to the left; a row left without cells takes
    // no height.
    std::erase_if(row, [](const GdtCell& c) { return !has_content(c); });
    if (!row.empty()) rows.push_back(std::move(row));
  }

  GdtLayout out;
  double prev_width = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const double top = h - 2 * h * static_cast<double>(r);
    const double bottom = top - 2 * h;
    const double baseline = top - 1.5 * h;
    double cx = 0;
    for (const GdtCell& cell : rows[r]) {
      std::vector<double> widths;
      widths.reserve(cell.size());
      double content = 0;
      for (const GdtRun& run : cell) {
        // A symbol is as wide as the text height, matching its unit square.
        double w = h;
        if (const auto* t = run.text()) {
          const double m = measure ? measure(h, *t) : 0.0;
          // A missing measuring function or a non-finite result gives width 0, and the clamp keeps
          // one long run from making the frame unbounded.
          w = std::isfinite(m) ? std::clamp(m, 0.0, 4096 * h) : 0.0;
        }
        widths.push_back(w);
        content += w;
      }
      if (cell.size() > 1) content += 0.25 * h * static_cast<double>(cell.size() - 1);
      // A cell is never narrower than the row is tall. With h = 1 and margin 0.5, a symbol
      // followed by text 3 wide has content 1 + 3 + 0.25 = 4.25 and a cell width of 5.25.
      const double cell_width = std::max(2 * margin + content, 2 * h);
      // Each cell draws only its left side; the line after the loop closes the row on the right,
      // so shared sides are drawn once.
      out.lines.push_back(edge({cx, top}, {cx, bottom}));
      double cursor = cx + (cell_width - content) / 2;
      for (std::size_t k = 0; k < cell.size(); ++k) {
        if (const auto* s = cell[k].symbol()) {
          const double left = cursor;
          const auto to_local = [&](Vec2 uv) { return place({left + h * uv.x, baseline + h * uv.y}); };
          for (const GdtPrim& p : symbol_prims(*s)) out.symbols.push_back(map_prim(p, h, a, to_local));
        } else {
          out.texts.push_back(GdtText{*cell[k].text(), place({cursor, baseline}), h, a});
        }
        cursor += widths[k] + 0.25 * h;
      }
      cx += cell_width;
    }
    out.lines.push_back(edge({cx, top}, {cx, bottom}));
    if (r == 0) {
      out.lines.push_back(edge({0, top}, {cx, top}));
    } else if (cx > prev_width) {
      // The previous row's bottom line already covers the shared part, so only the overhang is
      // drawn: after a row 5 wide, a row 7 wide adds the piece from 5 to 7.
      out.lines.push_back(edge({prev_width, top}, {cx, top}));
    }
    out.lines.push_back(edge({0, bottom}, {cx, bottom}));
    // With rotation any corner can be the extreme one, so all four are placed and added.
    for (Vec2 corner : {Vec2{0, top}, Vec2{cx, top}, Vec2{cx, bottom}, Vec2{0, bottom}}) {
      out.bounds.extend(place(corner));
    }
    prev_width = cx;
  }
  // A frame without content still gets bounds, consisting of the insertion point alone.
  if (rows.empty()) out.bounds.extend(origin);
  return out;
}

}  // namespace gdt
}  // namespace kavrel::doc
