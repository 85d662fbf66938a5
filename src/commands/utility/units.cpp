// The calculator's unit tables (length, area, volume, angle) and conversion
// between two units of one table, rounded to 14 significant digits.
#include <array>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/utility/calc.hpp"

namespace kavrel::commands::utility::calc {

namespace {

// Converts a value between units of the same kind and lists the known units as JSON. Each factor
// is the size of the unit in its table's base unit, the row with factor 1.0, so a conversion
// multiplies by the source factor and divides by the target factor. With a kind given only that
// table is searched; without one, the first table that holds both units is used.
struct UnitRow {
  std::string_view id;
  std::string_view symbol;
  double factor;
};

// The base is the metre: a new row needs its length in metres as the factor.
constexpr UnitRow kLength[] = {
    {"um", "\u00b5m", 1e-06},  {"mm", "mm", 0.001}, {"cm", "cm", 0.01},       {"dm", "dm", 0.1},
    {"m", "m", 1.0},           {"km", "km", 1000.0}, {"in", "in", 0.0254},    {"ft", "ft", 0.3048},
    {"yd", "yd", 0.9144},      {"mi", "mi", 1609.344}, {"nmi", "nmi", 1852.0},
};
constexpr UnitRow kArea[] = {
    {"mm2", "mm\u00b2", 1e-06},         {"cm2", "cm\u00b2", 0.0001},      {"m2", "m\u00b2", 1.0},
    {"ha", "ha", 10000.0},              {"km2", "km\u00b2", 1000000.0},   {"in2", "in\u00b2", 0.00064516},
    {"ft2", "ft\u00b2", 0.09290304},    {"yd2", "yd\u00b2", 0.83612736}, {"acre", "acre", 4046.8564224},
    {"mi2", "mi\u00b2", 2589988.110336},
};
constexpr UnitRow kVolume[] = {
    {"mm3", "mm\u00b3", 1e-09},           {"cm3", "cm\u00b3", 1e-06},          {"ml", "ml", 1e-06},
    {"l", "l", 0.001},                    {"m3", "m\u00b3", 1.0},              {"in3", "in\u00b3", 1.6387064e-05},
    {"ft3", "ft\u00b3", 0.028316846592}, {"yd3", "yd\u00b3", 0.764554857984}, {"galus", "gal (US)", 0.003785411784},
    {"galuk", "gal (UK)", 0.00454609},
};
// The base is the radian, so a degree is π/180.
constexpr UnitRow kAngle[] = {
    {"deg", "\u00b0", 0.017453292519943295},
    {"rad", "rad", 1.0},
    {"grad", "grad", 0.015707963267948967},
    {"rev", "rev", 6.283185307179586},
};

struct UnitTable {
  std::string_view kind;
  std::span<const UnitRow> rows;
};

constexpr std::array<UnitTable, 4> kTables = {
    UnitTable{"length", kLength}, UnitTable{"area", kArea}, UnitTable{"volume", kVolume},
    UnitTable{"angle", kAngle}};

std::optional<double> factor_in(std::span<const UnitRow> rows, std::string_view unit) {
  const std::string_view t = trim_white_space(unit);
  for (const UnitRow& r : rows) {
    // Ids ignore ASCII case but symbols must match byte for byte: "MM2" finds mm2 by its id, while
    // "MM²" finds nothing.
    if (ascii_iequals(t, r.id) || t == r.symbol) return r.factor;
  }
  return std::nullopt;
}

// 10 to an integer power by repeated multiplication.
double power_of_ten(int n) {
  double r = 1;
  for (int i = 0; i < (n < 0 ? -n : n); ++i) r *= 10;
  // A negative power is one division at the end, so the rounding errors of repeated division by
  // ten do not build up.
  return n < 0 ? 1 / r : r;
}

}  // namespace

std::expected<double, std::string> convert(std::optional<std::string_view> kind, std::string_view from,
                                           std::string_view to, double value) {
  const auto cannot = [&] {
    return std::unexpected("can't convert `" + std::string(from) + "` to `" + std::string(to) + "`");
  };
  // Stays empty unless both units come from one table, which is how a length to area request is
  // refused.
  std::optional<std::pair<double, double>> factors;
  if (kind) {
    const UnitTable* table = nullptr;
    for (const UnitTable& t : kTables) {
      if (ascii_iequals(*kind, t.kind)) table = &t;
    }
    if (table == nullptr) {
      return std::unexpected("unit type must be length, area, volume or angle, got `" + std::string(*kind) + "`");
    }
    const auto f = factor_in(table->rows, from);
    const auto g = factor_in(table->rows, to);
    if (f && g) factors = {*f, *g};
  } else {
    for (const UnitTable& t : kTables) {
      const auto f = factor_in(t.rows, from);
      const auto g = factor_in(t.rows, to);
      if (f && g) {
        factors = {*f, *g};
        break;
      }
    }
  }
  if (!factors) return cannot();
  double r = value * factors->first / factors->second;
  // Zero is left out because log10(0) is minus infinity, which cannot be cast to int.
  if (std::isfinite(r) && r != 0) {
    // k is the decimal exponent of the leading digit, so scaling by 10^(13-k) puts 14 digits
    // before the point. For 30.48, k is 1 and the scale is 1e12.
    const int k = static_cast<int>(std::floor(std::log10(std::abs(r))));
    // Keeps 13-k between -300 and 300, where power_of_ten() neither overflows nor reaches zero.
    // Results outside these bounds are returned unrounded.
    if (k >= -287 && k <= 313) {
      const double s = power_of_ten(13 - k);
      const double rounded = std::round(r * s) / s;
      if (std::isfinite(rounded)) r = rounded;
    }
  }
  // Catches a non-finite input value as well as a product that overflowed.
  if (!std::isfinite(r)) return std::unexpected("result is not a finite number");
  return r;
}

JsonValue units_json() {
  JsonObject out;
  for (const UnitTable& t : kTables) {
    JsonArray list;
    for (const UnitRow& r : t.rows) list.emplace_back(JsonObject{{"id", r.id}, {"symbol", r.symbol}});
    out.set(std::string(t.kind), JsonValue(std::move(list)));
  }
  return JsonValue(std::move(out));
}

}  // namespace kavrel::commands::utility::calc
