// FILLET and CHAMFER: the chamfer settings and their rule at a corner, the
// operation on two picked objects (lines here; polylines and curves in the
// second modify module), the whole-polyline chamfer, the scripted forms and
// the one machine that serves both commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::modify {

// The chamfer settings: two distances from the corner, or a length along the
// first object with the chamfer line's angle (radians) from it.
struct ChamferCut {
  enum class Form : std::uint8_t { Distances, LengthAngle };
  Form form = Form::Distances;
  double d1 = 0;
  double d2 = 0;
  double length = 0;
  double angle = 0;

  static ChamferCut distances_of(double d1, double d2) { return ChamferCut{Form::Distances, d1, d2, 0, 0}; }
  static ChamferCut length_angle(double length, double angle) {
    return ChamferCut{Form::LengthAngle, 0, 0, length, angle};
  }

  // The cut distances along the first and the second object at a corner
  // whose kept parts leave along the unit directions u1 and u2.
  [[nodiscard]] std::expected<std::pair<double, double>, EngineError> distances(geom::Vec2 u1, geom::Vec2 u2) const;
  // The same for the corner angle theta alone; none when the angle does
  // not fit.
  std::optional<std::pair<double, double>> at_angle(double theta) const;
};

// A header number read tolerantly: an integer, a real or a numeric text;
// 0 when absent, unreadable or not finite.
double header_number(const doc::Drawing& d, std::string_view name);

// The chamfer settings of the active drawing.
[[nodiscard]] std::expected<ChamferCut, EngineError> chamfer_cut(const Session& s);

// One fillet or chamfer of two picked objects.
struct CornerRequest {
  doc::Handle first;
  doc::Handle second;
  std::optional<ChamferCut> chamfer;  // none: a fillet
  bool trim = true;
  geom::Vec2 pick1;
  geom::Vec2 pick2;
  double radius = 0;
};

// Works on a working copy: the new object goes into the first object's
// space (the current space when no space holds it). The new arc's or chamfer
// line's handle, none when nothing was added.
[[nodiscard]] std::expected<std::optional<doc::Handle>, EngineError> fillet_corner_in(doc::Drawing& w,
                                                                                      const doc::Space& current,
                                                                                      const CornerRequest& r);
// The same on the active drawing, committed whole: a refusal changes nothing.
[[nodiscard]] std::expected<std::optional<doc::Handle>, EngineError> fillet_corner(Session& s,
                                                                                   const CornerRequest& r);
// Every fitting straight corner of the polyline cut; the number cut.
[[nodiscard]] std::expected<std::size_t, EngineError> chamfer_polyline(Session& s, doc::Handle h,
                                                                       const ChamferCut& cut);

[[nodiscard]] std::expected<JsonValue, EngineError> run_fillet(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<JsonValue, EngineError> run_chamfer(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_fillet(const Session& s);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_chamfer(const Session& s);

}  // namespace kavrel::commands::modify
