// Parametric records a drawing keeps: constraints tied to parts of entities,
// named parameters and the inference and display settings, with their JSON
// forms (compact text in declaration order for the file, value trees with
// sorted keys for command results) and their strict readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/handle.hpp"

namespace kavrel::doc {

// The measuring direction of a distance constraint.
enum class DistAxis : std::uint8_t { Aligned, Horizontal, Vertical };

class ConstraintKind {
 public:
  // Geometric kinds first, then the dimensional ones; Distance carries an axis.
  enum class Tag : std::uint8_t {
    Coincident,
    Collinear,
    Concentric,
    Fix,
    Parallel,
    Perpendicular,
    Horizontal,
    Vertical,
    Tangent,
    Smooth,
    Symmetric,
    Equal,
    Distance,
    Angular,
    Radius,
    Diameter,
  };

  constexpr ConstraintKind() noexcept = default;
  // Any tag but Distance (use distance()).
  constexpr ConstraintKind(Tag t) noexcept : tag_(t == Tag::Distance ? Tag::Coincident : t) {}  // NOLINT
  static constexpr ConstraintKind distance(DistAxis a) noexcept {
    ConstraintKind k;
    k.tag_ = Tag::Distance;
    k.axis_ = a;
    return k;
  }

  constexpr Tag tag() const noexcept { return tag_; }
  // The axis of a distance constraint (Aligned for every other kind).
  constexpr DistAxis axis() const noexcept { return axis_; }
  constexpr bool is_dimensional() const noexcept { return tag_ >= Tag::Distance; }

  // "Coincident", ..., "Aligned", "HorizontalDistance", "VerticalDistance",
  // "Angular", "Radius", "Diameter".
  std::string_view name() const noexcept;

  constexpr bool operator==(const ConstraintKind&) const noexcept = default;

 private:
  Tag tag_ = Tag::Coincident;
  DistAxis axis_ = DistAxis::Aligned;  // Aligned unless tag_ is Distance
};

// Which part of an entity a reference means.
class Sub {
 public:
  enum class Kind : std::uint8_t { Whole, Start, End, Mid, Center, Vertex, Segment };

  constexpr Sub() noexcept = default;
  // One of the five plain parts (Vertex and Segment take vertex()/segment()).
  constexpr Sub(Kind k) noexcept : kind_(k >= Kind::Vertex ? Kind::Whole : k) {}  // NOLINT
  static constexpr Sub vertex(std::uint32_t i) noexcept { return Sub(Kind::Vertex, i); }
  static constexpr Sub segment(std::uint32_t i) noexcept { return Sub(Kind::Segment, i); }

  constexpr Kind kind() const noexcept { return kind_; }
  // The vertex or segment number (0 for the plain parts).
  constexpr std::uint32_t index() const noexcept { return index_; }
  constexpr bool has_index() const noexcept { return kind_ >= Kind::Vertex; }

  // "whole", "start", "end", "mid", "center", "v7", "seg3".
  std::string label() const;
  // Forgiving reverse of label(): blanks and letter case ignored, long and
  // short words ("centre", "c", "vertex 12", "SEG 3", "v+7"); empty is whole.
  static std::optional<Sub> parse(std::string_view text);

  constexpr bool operator==(const Sub&) const noexcept = default;

 private:
  constexpr Sub(Kind k, std::uint32_t i) noexcept : kind_(k), index_(i) {}
  Kind kind_ = Kind::Whole;
  std::uint32_t index_ = 0;  // 0 unless kind_ has an index
};

struct GeomRef {
  Handle handle;
  Sub sub;
  bool operator==(const GeomRef&) const = default;
};

struct Constraint {
  std::uint32_t id = 0;
  ConstraintKind kind;
  std::vector<GeomRef> refs;
  std::string name;  // empty: none
  std::string expr;  // empty: none
  bool operator==(const Constraint&) const = default;
};

struct Parameter {
  std::string name;
  std::string expr;
  std::string description;
  bool operator==(const Parameter&) const = default;
};

// Default construction gives the defaults.
struct ParametricSettings {
  bool infer = false;
  double distance_tolerance = 0.05;  // drawing units
  double angle_tolerance = 1.0;      // degrees
  // Kinds inference may create, by ConstraintKind::name.
  std::vector<std::string> auto_types{"Coincident", "Collinear", "Parallel", "Perpendicular", "Horizontal",
                                      "Vertical",   "Tangent",   "Concentric", "Equal"};
  bool bars_visible = true;
  std::vector<Handle> bar_exceptions;
  bool dims_visible = true;
  std::vector<Handle> dim_exceptions;
  std::uint8_t bar_transparency = 50;
  bool operator==(const ParametricSettings&) const = default;
};

struct Parametric {
  std::vector<Parameter> parameters;
  ParametricSettings settings;
  bool operator==(const Parametric&) const = default;
};

// [Writing] Compact text, every key in declaration order.
void write_json(JsonWriter& w, DistAxis a);
void write_json(JsonWriter& w, ConstraintKind k);
void write_json(JsonWriter& w, Sub s);
void write_json(JsonWriter& w, const GeomRef& g);
void write_json(JsonWriter& w, const Constraint& c);
void write_json(JsonWriter& w, const std::vector<Constraint>& list);
void write_json(JsonWriter& w, const Parameter& p);
void write_json(JsonWriter& w, const ParametricSettings& s);
void write_json(JsonWriter& w, const Parametric& p);
// The compact text of one record.
std::string to_json_text(ConstraintKind k);
std::string to_json_text(Sub s);
std::string to_json_text(const GeomRef& g);
std::string to_json_text(const Constraint& c);
std::string to_json_text(const std::vector<Constraint>& list);
std::string to_json_text(const Parameter& p);
std::string to_json_text(const ParametricSettings& s);
std::string to_json_text(const Parametric& p);

// [Writing] Value trees, keys in ascending byte order.
JsonValue to_json_value(DistAxis a);
JsonValue to_json_value(ConstraintKind k);
JsonValue to_json_value(Sub s);
JsonValue to_json_value(const GeomRef& g);
JsonValue to_json_value(const Constraint& c);
JsonValue to_json_value(const std::vector<Constraint>& list);
JsonValue to_json_value(const Parameter& p);
JsonValue to_json_value(const ParametricSettings& s);
JsonValue to_json_value(const Parametric& p);

// [Reading] Keys in any order, unknown keys skipped, a repeated key refused;
// also the array form in key order. Run them with read_json_text (positions)
// or read_json_value.
[[nodiscard]] JsonResult<DistAxis> read_dist_axis(JsonReader& r);
[[nodiscard]] JsonResult<ConstraintKind> read_constraint_kind(JsonReader& r);
[[nodiscard]] JsonResult<Sub> read_sub(JsonReader& r);
[[nodiscard]] JsonResult<GeomRef> read_geom_ref(JsonReader& r);
[[nodiscard]] JsonResult<Constraint> read_constraint(JsonReader& r);
[[nodiscard]] JsonResult<std::vector<Constraint>> read_constraints(JsonReader& r);
[[nodiscard]] JsonResult<Parameter> read_parameter(JsonReader& r);
[[nodiscard]] JsonResult<ParametricSettings> read_parametric_settings(JsonReader& r);
[[nodiscard]] JsonResult<Parametric> read_parametric(JsonReader& r);

}  // namespace kavrel::doc
