// Header variable lookup by normalised name, the typed views and the presets.
#include "doc/header.hpp"

#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "geom/vec_json.hpp"

namespace kavrel::doc {

// Infinities and NaN held as a Real pass through here; Header::f64 is where they are turned into
// the default.
std::optional<double> HVal::as_f64() const noexcept {
  switch (kind()) {
    case Kind::Int:
      return static_cast<double>(*if_int());
    case Kind::Real:
      return *if_real();
    case Kind::Str:
      return parse_real(trim_white_space(*if_str()));
    case Kind::Point:
      return std::nullopt;
  }
  // Each Kind returns above. A new Kind needs a case in all three of these switches, since
  // reaching this point is undefined behaviour.
  std::unreachable();
}

std::optional<std::int64_t> HVal::as_i64() const noexcept {
  switch (kind()) {
    case Kind::Int:
      return *if_int();
    case Kind::Real: {
      const double r = *if_real();
      if (!std::isfinite(r)) return std::nullopt;
      // Rounds and clamps to the 64-bit range, so 1e300 becomes the largest integer instead of an
      // undefined conversion. Clamping has no answer for NaN, and infinities are turned away with
      // it by the test above.
      return saturating_round<std::int64_t>(r);
    }
    case Kind::Str:
      return parse_int<std::int64_t>(trim_white_space(*if_str()));
    case Kind::Point:
      return std::nullopt;
  }
  std::unreachable();
}

JsonValue HVal::serialize() const {
  switch (kind()) {
    case Kind::Int:
      return JsonValue(*if_int());
    case Kind::Real:
      return JsonValue(*if_real());  // null when not finite
    case Kind::Str:
      return JsonValue(*if_str());
    case Kind::Point:
      return geom::to_json_value(*if_point());
  }
  std::unreachable();
}

// Lookup, set and remove all pass names through here, so "$ltscale", "LTSCALE" and "$$LtScale"
// reach the same variable. A key stored without this step could not be found.
std::string Header::normalize(std::string_view name) {
  while (!name.empty() && name.front() == '$') name.remove_prefix(1);
  return ascii_uppercase(name);
}

// The pointer refers into the header's own storage, so it must not be used after the variable is
// removed or the header is gone.
const HVal* Header::get(std::string_view name) const {
  const auto it = vars_.find(normalize(name));
  return it == vars_.end() ? nullptr : &it->second;
}

void Header::set(std::string_view name, HVal value) { vars_.insert_or_assign(normalize(name), std::move(value)); }

bool Header::remove(std::string_view name) { return vars_.erase(normalize(name)) != 0; }

// The default covers three cases: a missing variable, a value with no numeric reading such as a
// point, and a number that is not finite.
double Header::f64(std::string_view name, double def) const {
  const HVal* v = get(name);
  if (v == nullptr) return def;
  const auto r = v->as_f64();
  return r && std::isfinite(*r) ? *r : def;
}

// A Real too large for 64 bits gives the clamped limit, not the default; only a missing or
// unconvertible value gives the default.
std::int64_t Header::i64(std::string_view name, std::int64_t def) const {
  const HVal* v = get(name);
  if (v == nullptr) return def;
  return v->as_i64().value_or(def);
}

// Numbers are not formatted as text: asking for LUNITS, which common() stores as an integer, gives
// the default.
std::string Header::str(std::string_view name, std::string_view def) const {
  const HVal* v = get(name);
  if (v != nullptr) {
    if (const std::string* s = v->if_str()) return *s;
  }
  return std::string(def);
}

// The base both presets start from. The kind chosen for each value matters: serialize writes it as
// that kind, and str() answers only for text.
Header Header::common() {
  Header h;
  h.set_str("ACADVER", "AC1032");
  h.set_str("CLAYER", "0");
  h.set("CECOLOR", HVal::from_int(256));  // by layer
  h.set_str("CELTYPE", "ByLayer");
  h.set("CELWEIGHT", HVal::from_int(-1));  // by layer
  h.set("CELTSCALE", HVal::from_real(1.0));
  h.set("LTSCALE", HVal::from_real(1.0));
  h.set("PSLTSCALE", HVal::from_int(1));
  h.set_str("TEXTSTYLE", "Standard");
  h.set_str("DIMSTYLE", "Standard");
  h.set_str("CMLEADERSTYLE", "Standard");
  h.set_str("CTABLESTYLE", "Standard");
  h.set("LUNITS", HVal::from_int(2));
  h.set("LUPREC", HVal::from_int(4));
  h.set("AUNITS", HVal::from_int(0));
  h.set("AUPREC", HVal::from_int(0));
  h.set("ANGBASE", HVal::from_real(0.0));
  h.set("ANGDIR", HVal::from_int(0));
  h.set("PDMODE", HVal::from_int(0));
  h.set("PDSIZE", HVal::from_real(0.0));
  h.set("FILLMODE", HVal::from_int(1));
  h.set("MIRRTEXT", HVal::from_int(0));
  h.set("ATTMODE", HVal::from_int(1));
  h.set("THICKNESS", HVal::from_real(0.0));
  h.set("ELEVATION", HVal::from_real(0.0));
  h.set("LWDISPLAY", HVal::from_int(0));
  h.set("INSBASE", HVal::from_point({0, 0, 0}));
  h.set("SNAPBASE", HVal::from_point({0, 0, 0}));
  h.set("SNAPANG", HVal::from_real(0.0));
  h.set("SNAPUNIT", HVal::from_point({0.5, 0.5, 0}));
  h.set("GRIDUNIT", HVal::from_point({0.5, 0.5, 0}));
  h.set_str("CANNOSCALE", "1:1");
  h.set("ANNOALLVISIBLE", HVal::from_int(1));
  return h;
}

// Adds what depends on the unit system. As set() overwrites, a value put here would also win over
// one from common(). CHAMFERA and CHAMFERB are not set, so reading them gives the caller's default
// until something stores them.
Header Header::metric() {
  Header h = common();
  h.set("MEASUREMENT", HVal::from_int(1));
  h.set("INSUNITS", HVal::from_int(4));  // millimetres
  h.set("TEXTSIZE", HVal::from_real(2.5));
  h.set("DIMSCALE", HVal::from_real(1.0));
  h.set("FILLETRAD", HVal::from_real(0.0));
  h.set("LIMMIN", HVal::from_point({0, 0, 0}));
  h.set("LIMMAX", HVal::from_point({420, 297, 0}));
  return h;
}

// Mirrors metric() with inch values, and also stores both chamfer distances as 0.
Header Header::imperial() {
  Header h = common();
  h.set("MEASUREMENT", HVal::from_int(0));
  h.set("INSUNITS", HVal::from_int(1));  // inches
  h.set("TEXTSIZE", HVal::from_real(0.2));
  h.set("DIMSCALE", HVal::from_real(1.0));
  h.set("FILLETRAD", HVal::from_real(0.0));
  h.set("CHAMFERA", HVal::from_real(0.0));
  h.set("CHAMFERB", HVal::from_real(0.0));
  h.set("LIMMIN", HVal::from_point({0, 0, 0}));
  h.set("LIMMAX", HVal::from_point({12, 9, 0}));
  return h;
}

}  // namespace kavrel::doc
