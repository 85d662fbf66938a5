// The optional numbers of the scripted forms.
#include "commands/finite_number.hpp"

#include <cmath>

#include "base/json.hpp"

namespace kavrel::commands {

std::optional<double> finite_number(const JsonValue& params, std::string_view key) {
  const JsonValue* v = params.find(key);
  const std::optional<double> x = v != nullptr ? v->as_f64() : std::nullopt;
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

}  // namespace kavrel::commands
