// The built-in linetypes and hatch patterns, and their unit conversion.
#include "doc/library.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "doc/header.hpp"

namespace kavrel::doc {

namespace library {
namespace {

// A positive length is a dash, a negative one a gap and zero a dot, so DASHDOT {0.5, -0.25, 0,
// -0.25} repeats every 1.0 inch. The span views the initializer_list's array, which lives until
// the calling expression ends.
Linetype lt(std::string_view name, std::string_view description, std::initializer_list<double> lengths) {
  return Linetype::simple(std::string(name), std::string(description),
                          std::span<const double>(lengths.begin(), lengths.size()));
}

// All lengths, offsets and text scales here are inches; to_millimetres derives the metric table
// from them, so a new entry must be given in inches too.
std::vector<Linetype> build_inch_linetypes() {
  std::vector<Linetype> out;
  out.reserve(19);
  out.push_back(lt("BORDER", "Border __ __ . __ __ . __ __ .", {0.5, -0.25, 0.5, -0.25, 0, -0.25}));
  out.push_back(lt("CENTER", "Center ____ _ ____ _ ____", {1.25, -0.25, 0.25, -0.25}));
  out.push_back(lt("CENTER2", "Center (.5x) ___ _ ___ _", {0.75, -0.125, 0.125, -0.125}));
  out.push_back(lt("CENTERX2", "Center (2x) ________  __  ________", {2.5, -0.5, 0.5, -0.5}));
  out.push_back(lt("DASHDOT", "Dash dot __ . __ . __ .", {0.5, -0.25, 0, -0.25}));
  out.push_back(lt("DASHDOT2", "Dash dot (.5x) _._._._.", {0.25, -0.125, 0, -0.125}));
  out.push_back(lt("DASHED", "Dashed __ __ __ __", {0.5, -0.25}));
  out.push_back(lt("DASHED2", "Dashed (.5x) _ _ _ _ _", {0.25, -0.125}));
  out.push_back(lt("DASHEDX2", "Dashed (2x) ____  ____  ____", {1, -0.5}));
  out.push_back(lt("DIVIDE", "Divide ____ . . ____ . .", {0.5, -0.25, 0, -0.25, 0, -0.25}));
  out.push_back(lt("DOT", "Dot . . . . . . . .", {0, -0.25}));
  out.push_back(lt("DOT2", "Dot (.5x) ........", {0, -0.125}));
  out.push_back(lt("HIDDEN", "Hidden __ __ __ __", {0.25, -0.125}));
  out.push_back(lt("HIDDEN2", "Hidden (.5x) _ _ _ _ _", {0.125, -0.0625}));
  out.push_back(lt("HIDDENX2", "Hidden (2x) ____ ____ ____", {0.5, -0.25}));
  out.push_back(lt("PHANTOM", "Phantom ______  __  __  ______", {1.25, -0.25, 0.25, -0.25, 0.25, -0.25}));
  out.push_back(lt("PHANTOM2", "Phantom (.5x) ___ _ _ ___", {0.625, -0.125, 0.125, -0.125, 0.125, -0.125}));
  Linetype fence = lt("FENCELINE1", "Fenceline circle ----0-----0----", {0.25, -0.1, -0.1, 0.5});
  // Element 1 is the first -0.1 gap; the letter sits in the break of the line. Changing the
  // lengths above means checking this index.
  DashElement& circle = fence.elements[1];
  // Count, then character: builds the one-letter text "o".
  circle.text.emplace(1, 'o');
  circle.style.emplace("Standard");
  circle.scale = 0.1;
  circle.x_offset = -0.035;
  circle.y_offset = -0.035;
  out.push_back(std::move(fence));
  out.push_back(lt("ZIGZAG", "Zig zag /\\/\\/\\/\\/", {0.0001, -0.2, 0.0001, -0.2}));
  return out;
}

// Takes the list by value and scales that copy. DASHED {0.5, -0.25} becomes {12.7, -6.35}; gaps
// keep their sign. Running it on its own result would scale twice.
std::vector<Linetype> to_millimetres(std::vector<Linetype> list) {
  for (auto& t : list) {
    for (auto& e : t.elements) {
      e.length *= 25.4;
      e.x_offset *= 25.4;
      e.y_offset *= 25.4;
      // The scale is a size only where the element carries a text or shape: the fence letter's 0.1
      // becomes 2.54. On a plain dash it is left as it was.
      if (e.text || e.shape) e.scale *= 25.4;
    }
  }
  return list;
}

// One family: angle, origin, delta, dashes.
PatternLine pl(double angle, double ox, double oy, double dx, double dy, std::initializer_list<double> dashes = {}) {
  return PatternLine{angle, geom::Vec2{ox, oy}, geom::Vec2{dx, dy}, std::vector<double>(dashes)};
}

// Dimensions are inches, and dashes follow the linetype rule: positive drawn, negative gap, zero
// dot.
std::vector<HatchPattern> build_patterns() {
  std::vector<HatchPattern> p;
  p.reserve(23);
  // No line families at all, so the unit conversion leaves this entry unchanged.
  p.push_back({"SOLID", "Solid fill", {}});
  p.push_back({"ANSI31", "Iron, brick, stone masonry", {pl(45, 0, 0, 0, 0.125)}});
  // An origin moved 0.176777 along x lies 0.176777 × sin 45° = 0.125 across the lines, so with a
  // spacing of 0.375 the gaps alternate between 0.125 and 0.25.
  p.push_back({"ANSI32", "Steel", {pl(45, 0, 0, 0, 0.375), pl(45, 0.176777, 0, 0, 0.375)}});
  p.push_back({"ANSI33",
               "Bronze, brass, copper",
               {pl(45, 0, 0, 0, 0.25), pl(45, 0.176777, 0, 0, 0.25, {0.125, -0.0625})}});
  // Each origin step of 0.0883885 is 0.0625 across the lines: four lines close together, then a
  // gap of 0.5625 before the next group.
  p.push_back({"ANSI34",
               "Plastic, rubber",
               {pl(45, 0, 0, 0, 0.75), pl(45, 0.0883885, 0, 0, 0.75), pl(45, 0.176777, 0, 0, 0.75),
                pl(45, 0.2651655, 0, 0, 0.75)}});
  p.push_back({"ANSI35",
               "Fire brick, refractory",
               {pl(45, 0, 0, 0, 0.25), pl(45, 0.176777, 0, 0, 0.25, {0.3125, -0.0625, 0, -0.0625})}});
  // The dashes repeat every 0.4375 and the shift of 0.21875 is half of that, which staggers
  // neighbouring lines.
  p.push_back({"ANSI36", "Marble, slate, glass", {pl(45, 0, 0, 0.21875, 0.125, {0.3125, -0.0625, 0, -0.0625})}});
  p.push_back({"ANSI37", "Lead, zinc, magnesium", {pl(45, 0, 0, 0, 0.125), pl(135, 0, 0, 0, 0.125)}});
  p.push_back({"ANSI38", "Aluminum", {pl(45, 0, 0, 0, 0.125), pl(135, 0, 0, 0.25, 0.125, {0.3125, -0.1875})}});
  p.push_back({"LINE", "Parallel horizontal lines", {pl(0, 0, 0, 0, 0.125)}});
  p.push_back({"NET", "Horizontal / vertical grid", {pl(0, 0, 0, 0, 0.125), pl(90, 0, 0, 0, 0.125)}});
  p.push_back({"NET3",
               "Network pattern 0-60-120",
               {pl(0, 0, 0, 0, 0.125), pl(60, 0, 0, 0, 0.125), pl(120, 0, 0, 0, 0.125)}});
  p.push_back({"DOTS", "A series of dots", {pl(0, 0, 0, 0.03125, 0.0625, {0, -0.0625})}});
  p.push_back({"DASH", "Dashed lines", {pl(0, 0, 0, 0.125, 0.125, {0.125, -0.125})}});
  // The upright joints are 0.25 long with 0.25 gaps and shift by 0.25 from one line to the next,
  // so they alternate between courses.
  p.push_back({"BRICK",
               "Brick or masonry-type surface",
               {pl(0, 0, 0, 0, 0.25), pl(90, 0, 0, 0.25, 0.25, {0.25, -0.25}),
                pl(90, 0.25, 0, 0.25, 0.25, {-0.25, 0.25})}});
  p.push_back({"SQUARE",
               "Small aligned squares",
               {pl(0, 0, 0, 0, 0.125, {0.125, -0.125}), pl(90, 0, 0, 0, 0.125, {0.125, -0.125})}});
  // The horizontal stroke runs from x = 0 to 0.125 and the vertical one stands at x = 0.0625 from
  // y = -0.0625 to 0.0625, so they cross at their midpoints.
  p.push_back({"CROSS",
               "A series of crosses",
               {pl(0, 0, 0, 0.25, 0.25, {0.125, -0.375}), pl(90, 0.0625, -0.0625, 0.25, 0.25, {0.125, -0.375})}});
  p.push_back({"EARTH",
               "Earth or ground (subterranean)",
               {pl(0, 0, 0, 0.25, 0.25, {0.25, -0.25}), pl(0, 0, 0.09375, 0.25, 0.25, {0.25, -0.25}),
                pl(0, 0, 0.1875, 0.25, 0.25, {0.25, -0.25}), pl(90, 0.03125, 0.21875, 0.25, 0.25, {0.25, -0.25}),
                pl(90, 0.125, 0.21875, 0.25, 0.25, {0.25, -0.25}),
                pl(90, 0.21875, 0.21875, 0.25, 0.25, {0.25, -0.25})}});
  // Three strokes leave the origin at 45, 90 and 135 degrees. The 0.7071 shifts put the next
  // vertical stroke where the two diagonal families start theirs again.
  p.push_back({"GRASS",
               "Grass area",
               {pl(90, 0, 0, 0.7071067811865476, 0.7071067811865476, {0.1875, -1.226}),
                pl(45, 0, 0, 0, 1, {0.1875, -0.8125}), pl(135, 0, 0, 0, 1, {0.1875, -0.8125})}});
  // For hexagons of side 0.125, the spacing 0.108253 is 0.125 × sin 60° and the shift 0.1875 is
  // one and a half sides; changing one number alone breaks the cells apart.
  p.push_back({"HONEY",
               "Honeycomb pattern",
               {pl(0, 0, 0, 0.1875, 0.108253, {0.125, -0.25}), pl(120, 0, 0, 0.1875, 0.108253, {0.125, -0.25}),
                pl(60, 0.125, 0, 0.1875, 0.108253, {0.125, -0.25})}});
  p.push_back({"ZIGZAG",
               "Staircase effect",
               {pl(0, 0, 0, 0.125, 0.125, {0.125, -0.125}), pl(90, 0.125, 0, 0.125, 0.125, {0.125, -0.125})}});
  p.push_back({"AR-CONC",
               "Random dot and stone pattern",
               {pl(50, 0, 0, 0.4, 0.25, {0.15, -0.6}), pl(355, 0, 0, 0.27, 0.3, {0.12, -0.5}),
                pl(100, 0.12, 0.05, 0.35, 0.33, {0.1, -0.55}), pl(0, 0.07, 0.02, 0.21, 0.17, {0, -0.4})}});
  p.push_back({"AR-SAND",
               "Random dot pattern",
               {pl(37.5, 0, 0, 0.112, 0.0912, {0, -0.22, 0, -0.14}), pl(7.5, 0, 0, 0.157, 0.0724, {0, -0.19, 0, -0.31}),
                pl(-32.5, 0, 0, 0.091, 0.1312, {0, -0.27, 0, -0.11})}});
  return p;
}

// Built on the first call, which C++ makes thread-safe for a local static, and not changed
// afterwards, so pointers handed out by pattern stay valid until the program's statics are
// destroyed.
const std::vector<HatchPattern>& pattern_table() {
  static const std::vector<HatchPattern> table = build_patterns();
  return table;
}

// Angles are left alone, since equal scaling in x and y keeps directions. ANSI31's spacing of
// 0.125 becomes 3.175.
std::vector<HatchPattern> patterns_in_millimetres(std::vector<HatchPattern> list) {
  for (HatchPattern& p : list) {
    for (PatternLine& l : p.lines) {
      l.origin = l.origin * 25.4;
      l.delta = l.delta * 25.4;
      for (double& d : l.dashes) d *= 25.4;
    }
  }
  return list;
}

const std::vector<HatchPattern>& metric_pattern_table() {
  static const std::vector<HatchPattern> table = patterns_in_millimetres(build_patterns());
  return table;
}

// The result points into table, so the table must outlive it. "ansi31" finds ANSI31; an unknown
// name gives null.
const HatchPattern* find_pattern(std::span<const HatchPattern> table, std::string_view name) {
  for (const auto& p : table) {
    if (ascii_iequals(p.name, name)) return &p;
  }
  return nullptr;
}

}  // namespace

bool is_metric(const Header& header) {
  const HVal* m = header.get("MEASUREMENT");
  // The integer view decides, so a text "1" or a real 1.2 also counts as metric. A missing
  // variable, a point or unreadable text counts as inches, because an empty optional never equals
  // 1.
  return m && m->as_i64() == 1;
}

const std::vector<Linetype>& standard_linetypes() {
  static const std::vector<Linetype> table = build_inch_linetypes();
  return table;
}

const std::vector<Linetype>& standard_linetypes_metric() {
  static const std::vector<Linetype> table = to_millimetres(build_inch_linetypes());
  return table;
}

// Chooses by the header as it stands at the call; the reference does not follow a later change of
// MEASUREMENT, so ask again after one.
const std::vector<Linetype>& standard_linetypes_for(const Header& header) {
  return is_metric(header) ? standard_linetypes_metric() : standard_linetypes();
}

std::span<const HatchPattern> standard_patterns() { return pattern_table(); }

const HatchPattern* pattern(std::string_view name) { return find_pattern(pattern_table(), name); }

std::span<const HatchPattern> standard_patterns_metric() { return metric_pattern_table(); }

// No header is consulted here: the caller picks between this and pattern, for instance with
// is_metric.
const HatchPattern* pattern_metric(std::string_view name) { return find_pattern(metric_pattern_table(), name); }

}  // namespace library
}  // namespace kavrel::doc
