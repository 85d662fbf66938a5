// The drawing's header variables: typed values stored by normalised name
// (leading '$' removed, ASCII upper case).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "geom/vec.hpp"

namespace kavrel::doc {

// One header value: an integer, a real, a text or a point, in that order.
struct HVal {
  enum class Kind : std::uint8_t { Int, Real, Str, Point };

  std::variant<std::int64_t, double, std::string, geom::Vec3> v;

  static HVal from_int(std::int64_t i) { return HVal{i}; }
  static HVal from_real(double r) { return HVal{r}; }
  static HVal from_str(std::string s) { return HVal{std::move(s)}; }
  static HVal from_point(geom::Vec3 p) { return HVal{p}; }

  Kind kind() const noexcept { return static_cast<Kind>(v.index()); }
  const std::int64_t* if_int() const noexcept { return std::get_if<std::int64_t>(&v); }
  const double* if_real() const noexcept { return std::get_if<double>(&v); }
  const std::string* if_str() const noexcept { return std::get_if<std::string>(&v); }
  const geom::Vec3* if_point() const noexcept { return std::get_if<geom::Vec3>(&v); }

  bool operator==(const HVal&) const = default;
};

class Header {
 public:
  // The name without its leading '$' characters, ASCII letters upper-cased.
  static std::string normalize(std::string_view name);

  // The stored value of the variable, or null.
  const HVal* get(std::string_view name) const;
  // Stores the value, replacing any earlier value of that name.
  void set(std::string_view name, HVal value);

  // Variables in byte order of their normalised names.
  const std::map<std::string, HVal, std::less<>>& vars() const noexcept { return vars_; }

  bool operator==(const Header&) const = default;

 private:
  std::map<std::string, HVal, std::less<>> vars_;
};

}  // namespace kavrel::doc
