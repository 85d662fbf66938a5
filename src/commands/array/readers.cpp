// The answer readers the array machines share: counts bounded by MAXARRAY,
// angles in the drawing's units, yes or no, and the associativity prompt.
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/array/array.hpp"

namespace kavrel::commands::array {

// Turns a single Input into a value for the array prompts. The count, angle and yes/no readers
// take Enter as the caller's default and return an empty optional for input they cannot use, while
// count and angle report text that fails their checks as an error built here. The callers
// therefore have three outcomes to tell apart: a value, no value, and an error.
EngineError other(std::string_view message) { return EngineError::message(std::string(message)); }

std::expected<std::optional<std::uint64_t>, EngineError> count(const Input& in, std::uint64_t def,
                                                               std::uint64_t largest) {
  if (in.is<Input::Enter>()) return std::optional<std::uint64_t>(def);
  const auto* t = in.as<Input::Text>();
  if (t == nullptr) return std::optional<std::uint64_t>();
  const auto v = parse_real(trim_white_space(t->text));
  // The checks run on the double, before the cast: "2.5" fails the floor test, and "0" or a
  // non-finite value never reaches the unsigned conversion.
  if (!v || !std::isfinite(*v) || *v != std::floor(*v) || *v < 1 || *v > static_cast<double>(largest)) {
    return std::unexpected(other("Requires an integer between 1 and " + std::to_string(largest) +
                                 " (MAXARRAY limits the size of the array)."));
  }
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(*v));
}

std::expected<std::optional<double>, EngineError> angle(const Input& in, const AngleSettings& a, double def) {
  if (in.is<Input::Enter>()) return std::optional<double>(def);
  const auto* t = in.as<Input::Text>();
  if (t == nullptr) return std::optional<double>();
  const units::ParsedAngle parsed = units::parse_units(trim_white_space(t->text), a.aunits);
  if (parsed.kind == units::ParsedAngle::Kind::None || !std::isfinite(parsed.radians)) {
    return std::unexpected(other("Requires a valid angle in degrees."));
  }
  // Radians become degrees here, so π/2 returns 90. The default is returned unconverted and must
  // already be in degrees.
  return std::optional<double>(parsed.radians * 57.29577951308232);
}

std::optional<bool> yes_no(const Input& in, bool def) {
  if (in.is<Input::Enter>()) return def;
  std::string_view text;
  if (const auto* k = in.as<Input::Keyword>()) text = k->word;
  if (const auto* t = in.as<Input::Text>()) text = t->text;
  text = trim_white_space(text);
  if (text.empty()) return std::nullopt;
  // Only the first letter decides, in either case, so "Yes" and "y" are both true.
  const char c = ascii_lower(text.front());
  if (c == 'y') return true;
  if (c == 'n') return false;
  return std::nullopt;
}

Prompt assoc_prompt(bool current) {
  Accept a;
  a.enter = true;
  return Prompt::ask("Create associative array", a).kw({"Yes", "No"}).with_default(current ? "Yes" : "No");
}

std::string fixed4(double v) { return fmt::format("{:.4f}", v); }

// Divides the budget among the source objects and the other counts: 100000 with 4 objects and 10
// others leaves 2500. Zeros count as 1, which avoids dividing by zero, and the result never drops
// below 1 even when the budget is exceeded.
std::uint64_t count_limit(std::uint64_t maxarray, std::uint64_t objects, std::uint64_t others) {
  const std::uint64_t div = mul_sat(std::max<std::uint64_t>(objects, 1), std::max<std::uint64_t>(others, 1));
  return std::max<std::uint64_t>(maxarray / div, 1);
}

}  // namespace kavrel::commands::array
