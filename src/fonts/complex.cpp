// Complex-script shaping. Until the OpenType run shaper is in place every
// line is left to the callers, which shape it character by character.
#include "fonts/complex.hpp"

namespace kavrel::fonts::complex {

std::optional<Shaped> shape(const std::optional<ttf::Face>& /*font*/, std::string_view /*text*/,
                            double /*height*/, double /*width_factor*/, double /*oblique*/) {
  return std::nullopt;
}

}  // namespace kavrel::fonts::complex
