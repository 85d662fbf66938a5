// Isometric drafting: ISODRAFT and ISOPLANE (the two session settings that
// drive the skewed grid and snap) and the isometric circle, the ellipse that
// stands for a circle in the current isometric plane.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <variant>

#include "base/json_fwd.hpp"
#include "commands/settings/settings.hpp"
#include "doc/shapes.hpp"
#include "engine/grid_snap.hpp"

namespace kavrel::commands::settings::iso {

// Absent, orthographic, or a plane.
struct Orthographic {
  bool operator==(const Orthographic&) const = default;
};
using PlaneChoice = std::optional<std::variant<Orthographic, IsoPlane>>;

// The "plane" parameter for the command `id`; a string that names no plane
// fails with "`plane` is left, top, right or orthographic".
[[nodiscard]] std::expected<PlaneChoice, EngineError> plane_param(std::string_view id, const JsonValue& params);
// {"message", "on", "plane", "snapisopair", "snapstyl"}.
JsonValue report(bool isodraft, IsoPlane plane);
// "Left", "Top", "Right".
std::string_view plane_label(IsoPlane plane) noexcept;

[[nodiscard]] Run run_isodraft(Session& s, const JsonValue& params);
[[nodiscard]] Run run_isoplane(Session& s, const JsonValue& params);
// {"isocircle": {"center", "radius" | "diameter", "plane"?}} → {"handle", "plane"}.
[[nodiscard]] Run run_isocircle(Session& s, const JsonValue& params);
MachinePtr make_isodraft(const Session& s);
MachinePtr make_isoplane(const Session& s);

// The isocircle ellipse of radius r about c in a plane.
doc::Ellipse isocircle(geom::Vec2 c, double r, IsoPlane plane);

// The isocircle input inside ELLIPSE: a centre, then a radius or diameter
// typed or measured in the plane.
class IsoCircle {
 public:
  struct Pending {};
  using Outcome = std::variant<Pending, doc::Ellipse>;

  Prompt prompt() const;
  [[nodiscard]] std::expected<Outcome, EngineError> input(const Session& s, const Input& in);
  std::optional<doc::Ellipse> preview(const Session& s, geom::Vec2 cursor) const;

 private:
  // The radius a point gives, measured along the plane's axes.
  std::optional<double> radius_to(IsoPlane plane, geom::Vec2 p) const;

  std::optional<geom::Vec2> center_;
  bool diameter_ = false;
};

}  // namespace kavrel::commands::settings::iso
