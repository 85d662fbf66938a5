// Distances and angles as text: every length or angle the user types, and every
// one the program shows, is read and written here, in the drawing's unit forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel::doc {
class Header;
}

namespace kavrel::engine {

// Linear unit forms (the LUNITS header variable). Any other value is decimal.
inline constexpr int kLunitsScientific = 1;
inline constexpr int kLunitsDecimal = 2;
inline constexpr int kLunitsEngineering = 3;
inline constexpr int kLunitsArchitectural = 4;
inline constexpr int kLunitsFractional = 5;

// Angular unit forms (the AUNITS header variable). Any other value is decimal
// degrees.
inline constexpr int kAunitsDegrees = 0;
inline constexpr int kAunitsDms = 1;
inline constexpr int kAunitsGrads = 2;
inline constexpr int kAunitsRadians = 3;
inline constexpr int kAunitsSurveyor = 4;

inline constexpr double kRadiansPerDegree = 0.017453292519943295;
inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kFullTurn = 6.283185307179586;

// The drawing's angle form, base and direction, with which every typed or
// shown angle is read and written.
struct AngleSettings {
  int aunits = kAunitsDegrees;  // AUNITS
  double angbase = 0;           // ANGBASE, radians
  bool clockwise = false;       // ANGDIR != 0

  // AUNITS, ANGBASE and ANGDIR of a drawing header; missing or unreadable
  // values keep the defaults above.
  static AngleSettings from_header(const doc::Header& header);

  // A typed angle as a direction in radians: "<<<" bypasses base and
  // direction in the drawing's form, "<<" bypasses them in decimal degrees,
  // anything else is measured from the base in the drawing's direction (a
  // surveyor's bearing is already a direction).
  std::optional<double> direction(std::string_view text) const;

  bool operator==(const AngleSettings&) const = default;
};

namespace units {

// An angle read from text.
struct ParsedAngle {
  enum class Kind : std::uint8_t {
    Relative,  // to be measured from the angle base in the angle direction
    Absolute,  // a bearing: already a direction
    None,      // the text is not an angle
  };
  Kind kind = Kind::None;
  double radians = 0;

  static constexpr ParsedAngle relative(double r) noexcept { return {Kind::Relative, r}; }
  static constexpr ParsedAngle absolute(double r) noexcept { return {Kind::Absolute, r}; }
  static constexpr ParsedAngle none() noexcept { return {}; }
  bool operator==(const ParsedAngle&) const = default;
};

// An angle in any notation: "100g", "1.5r", bearings such as "N45d30'E", a
// plain number in the given AUNITS form, or degrees-minutes-seconds.
ParsedAngle parse_units(std::string_view text, int aunits);

// Degrees-minutes-seconds such as 45d30'15" (the "d" in lower case only), or
// plain degrees; gives degrees.
std::optional<double> parse_dms(std::string_view text);

// A distance in drawing units: a plain number, a fraction, or feet and inches
// such as 5'-6 1/2". A drawing unit is an inch where feet are given.
std::optional<double> parse_distance(std::string_view text);

// One token as a plain number or a fraction "a/b" (b not 0).
std::optional<double> parse_mixed(std::string_view token);

// A distance in a LUNITS form with a precision (decimals, or for
// architectural and fractional forms the power of two of the smallest
// fraction), clamped to 0 ... 8. Values that are not finite give "0".
std::string format_distance(int lunits, int precision, double value);

// An angle (radians) in an AUNITS form, brought into [0, 2π) first.
std::string format_angle(int aunits, int precision, double radians);

}  // namespace units
}  // namespace kavrel::engine
