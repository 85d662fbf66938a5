// One constraint read against a model: the form its references take, how
// many equations it adds and their residuals under any candidate vector, its
// current measured value, and the contact search for tangent curves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "constraints/model.hpp"
#include "doc/constraint_records.hpp"

namespace kavrel::constraints {

using doc::Constraint;
using doc::ConstraintKind;

enum class FormTag : std::uint8_t {
  PointPair,
  PointLine,
  PointCircle,
  LineSpan,
  PointSpan,
  LinePair,
  CirclePair,
  LineCircle,
  MirrorLines,
  CircleSize,
  ArcSweep,
  FixedPoint,
  Locked,
  PointEllipse,
  LineEllipse,
  Contact,
  SplineEnd,
  Junction,
};

// How a constraint's references are read; the payload fields a tag does not
// use stay at their defaults, so plain equality compares tag and payload.
struct Form {
  FormTag tag = FormTag::PointPair;
  bool swapped = false;    // PointLine, PointCircle, PointEllipse, LineCircle, LineEllipse
  bool crossed = false;    // MirrorLines: a1 pairs with b2 and b1 with a2
  Vec2 fixed;              // FixedPoint
  bool at_end = false;     // SplineEnd
  std::uint8_t spline = 0; // SplineEnd: which reference is the spline
  bool end_a = false;      // Junction
  bool end_b = false;
  bool curvature = false;

  bool operator==(const Form&) const = default;
};

// Largest number of equations one constraint contributes.
inline constexpr std::size_t kMaxRows = 4;

struct Built {
  std::vector<GeomRef> refs;
  std::vector<double> extra;  // initial values of the unknowns this constraint adds
  Form form;
  double target = 0;  // internal units (radians for angles); ±1 for circle-circle tangency
  double scale = 1;   // orientation sign
  std::size_t rows = 0;
  std::size_t extra_at = 0;  // index of the first extra unknown once appended
  std::uint32_t id = 0;
  ConstraintKind kind;

  // Interprets c against the model under x. value: drawing units, degrees
  // for angles; geometric kinds keep it without reading it.
  [[nodiscard]] static std::expected<Built, std::string> make(const Constraint& c, const Model& m,
                                                              std::span<const double> x, double value);

  // Appends exactly `rows` residuals (zeros for equations whose references
  // cannot be read under x).
  void eval(const Model& m, std::span<const double> x, std::vector<double>& out) const;
  // The current value (degrees for angles), as a magnitude.
  double measure(const Model& m, std::span<const double> x) const;
  // Parameters on the two curves where they come nearest (5° samples).
  [[nodiscard]] std::optional<std::pair<double, double>> contact_guess(const Model& m, std::span<const double> x) const;
  // Point and derivative at parameter t of the circle, arc or ellipse of
  // reference `which` (over the whole curve).
  [[nodiscard]] static std::optional<std::pair<Vec2, Vec2>> curve_at(std::span<const GeomRef> refs, const Model& m,
                                                                     std::span<const double> x, std::size_t which,
                                                                     double t);
};

}  // namespace kavrel::constraints
