// The drawing's header variables: typed values stored by normalised name
// (leading '$' removed, ASCII upper case), the views that read them as the
// kind a caller wants, and the presets new drawings start from.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json_fwd.hpp"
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

  // The real view: an integer converted, a real as it is (also when not
  // finite), a text trimmed and parsed as a decimal real ("inf" and "nan"
  // included); nothing for a point or unparsable text.
  std::optional<double> as_f64() const noexcept;
  // The integer view: an integer as it is, a finite real rounded half away
  // from zero and clamped to 64 bits, a text trimmed and parsed as a signed
  // decimal integer in range; nothing otherwise.
  std::optional<std::int64_t> as_i64() const noexcept;
  // Untagged JSON: integer, number (null when not finite), string, or
  // {"x","y","z"}.
  JsonValue serialize() const;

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
  void set_str(std::string_view name, std::string_view text) { set(name, HVal::from_str(std::string(text))); }
  // Removes the variable; false when there was none.
  bool remove(std::string_view name);

  // The real view of the variable when it exists, converts and is finite;
  // else `def`.
  double f64(std::string_view name, double def) const;
  // The integer view of the variable when it exists and converts; else `def`.
  std::int64_t i64(std::string_view name, std::int64_t def) const;
  // The text of a text variable; else `def` (numbers are not turned into text).
  std::string str(std::string_view name, std::string_view def) const;

  // Variables in byte order of their normalised names.
  const std::map<std::string, HVal, std::less<>>& vars() const noexcept { return vars_; }
  std::size_t size() const noexcept { return vars_.size(); }

  // The 33 variables every new drawing has.
  static Header common();
  // common() and the metric (millimetre, A3 limits) settings: 40 variables.
  static Header metric();
  // common() and the imperial (inch) settings: 42 variables.
  static Header imperial();

  bool operator==(const Header&) const = default;

 private:
  std::map<std::string, HVal, std::less<>> vars_;
};

}  // namespace kavrel::doc
