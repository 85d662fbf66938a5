// Feature control frames: the GDT symbols with their names and font letters,
// reading frame text into rows of cells of runs, writing a structured frame
// back to text, laying a frame out as lines, symbol strokes and texts, and
// the text height and gap a frame takes from its dimension style.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "doc/header.hpp"
#include "doc/styles.hpp"
#include "doc/tolerance.hpp"
#include "geom/bounds.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

// Characteristics (Position … TotalRunout), the diameter sign, the material
// modifiers and the projected-zone mark, in font-table order.
enum class GdtSymbol : std::uint8_t {
  Position,
  Concentricity,
  Symmetry,
  Parallelism,
  Perpendicularity,
  Angularity,
  Cylindricity,
  Flatness,
  Circularity,
  Straightness,
  SurfaceProfile,
  LineProfile,
  CircularRunout,
  TotalRunout,
  Diameter,
  Mmc,
  Lmc,
  Rfs,
  Projected,
};
inline constexpr std::size_t kGdtSymbolCount = 19;

// One run of a cell: text, or a symbol of the GDT font.
struct GdtRun {
  std::variant<std::string, GdtSymbol> v;

  const std::string* text() const noexcept { return std::get_if<std::string>(&v); }
  const GdtSymbol* symbol() const noexcept { return std::get_if<GdtSymbol>(&v); }
  bool operator==(const GdtRun&) const = default;
};
using GdtCell = std::vector<GdtRun>;
using GdtRow = std::vector<GdtCell>;

struct GdtTol {
  std::string value;
  bool diameter = false;                // the diameter sign precedes the value
  std::optional<std::string> material;  // a name GdtSymbol parsing reads
  bool operator==(const GdtTol&) const = default;
};

struct GdtDatum {
  std::string letter;
  std::optional<std::string> material;
  bool operator==(const GdtDatum&) const = default;
};

struct GdtLine {
  std::optional<GdtSymbol> symbol;
  std::optional<GdtTol> tol1;
  std::optional<GdtTol> tol2;
  std::vector<GdtDatum> datums;  // the first 3 are written
  bool operator==(const GdtLine&) const = default;
};

// A frame as the tolerance command builds it.
struct GdtFrame {
  std::vector<GdtLine> lines;  // the first 8 are written
  std::string height;          // projected zone height, a row of its own
  bool projected = false;
  std::string datum_id;  // a row of its own
  bool operator==(const GdtFrame&) const = default;
};

// One drawing primitive of a laid-out frame or symbol.
struct GdtPrim {
  struct Polyline {
    std::vector<geom::Vec2> points;  // open
    bool operator==(const Polyline&) const = default;
  };
  struct Circle {
    double radius = 0;
    geom::Vec2 center;
    bool operator==(const Circle&) const = default;
  };
  // Counter-clockwise from start to end, through angle 0 when end < start;
  // the angles are not normalised.
  struct Arc {
    double radius = 0;
    double start = 0;
    double end = 0;
    geom::Vec2 center;
    bool operator==(const Arc&) const = default;
  };
  struct Triangle {  // filled
    std::array<geom::Vec2, 3> corners{};
    bool operator==(const Triangle&) const = default;
  };

  std::variant<Polyline, Circle, Arc, Triangle> v;
  bool operator==(const GdtPrim&) const = default;
};

struct GdtText {
  std::string text;
  geom::Vec2 position;  // start of the run, on the bottom line of its row's symbol boxes
  double height = 0;
  double rotation = 0;
  bool operator==(const GdtText&) const = default;
};

struct GdtLayout {
  std::vector<GdtPrim> lines;    // cell separators and row edges, two-point polylines
  std::vector<GdtPrim> symbols;  // strokes of every symbol run
  std::vector<GdtText> texts;
  geom::Bounds2 bounds;  // of every row rectangle
};

// What the text size of a frame reads of its drawing: the dimension and text
// style lists (searched in order, first match wins) and the header.
struct StyleView {
  std::span<const DimStyle> dim_styles;
  std::span<const TextStyle> text_styles;
  const Header* header = nullptr;  // none: no header variables
};

// (text height, gap) from the frame's dimension style, DIMSCALE and a fixed
// text style height; never an unusable height (0.18 instead).
std::pair<double, double> text_size(const Tolerance& tol, const StyleView& drawing);

namespace gdt {

// Ignoring spaces, hyphens, underscores and case: canonical and further
// names ("position", "true position", "MMC", "%%c", "⌀", ...).
std::optional<GdtSymbol> parse_symbol(std::string_view name);
// The symbol of a GDT-font letter (a to u except o and q).
std::optional<GdtSymbol> symbol_from_code(char32_t c) noexcept;
char symbol_letter(GdtSymbol s) noexcept;
std::string_view symbol_name(GdtSymbol s) noexcept;

// Rows of cells of runs; never fails. Reads the first 4,096 characters, at
// most 8 rows of at most 12 cells.
std::vector<GdtRow> parse_frame(std::string_view text);
// User text encoded for a cell (first 256 characters).
std::string escape(std::string_view text);
// The frame text: cells split by "%%v", rows by "^J", symbols as GDT-font
// letters in braces.
std::string compose_frame(const GdtFrame& frame);

// The width a text of a height takes when drawn.
using MeasureText = std::function<double(double height, std::string_view text)>;
GdtLayout layout_frame(std::string_view text, const MeasureText& measure, double x, double y, double rotation,
                       double height, double gap);

// The strokes of a symbol in the unit square, x right, y up.
std::vector<GdtPrim> symbol_prims(GdtSymbol s);
// Points through the mapping, radii times scale, arc angles plus rotation.
GdtPrim map_prim(const GdtPrim& prim, double scale, double rotation,
                 const std::function<geom::Vec2(geom::Vec2)>& map);

}  // namespace gdt
}  // namespace kavrel::doc
