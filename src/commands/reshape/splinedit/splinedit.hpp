// SPLINEDIT: the scripted form that carries out every spline edit, the fit
// data and control-frame operations behind it, and the interactive machine.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/common.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "geom/spline.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::splinedit {

// [SECTION] Scripted form and whole-spline options (ops.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_splinedit(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_splinedit(const Session& s);

// Joins the objects onto the open spline (which keeps its handle); the
// objects the join used up, with the space each was in.
[[nodiscard]] std::expected<std::vector<std::pair<doc::Space, doc::Entity>>, EngineError> join(
    Session& s, doc::Handle spline, bool closed, std::span<const doc::Handle> handles);
// "index" as an unsigned integer.
[[nodiscard]] std::expected<std::size_t, EngineError> index(const JsonValue& p);
// The first of the points nearest p; none for no points.
std::optional<std::size_t> nearest(std::span<const geom::Vec2> points, geom::Vec2 p);
// An optional unit direction; absent or null gives none.
[[nodiscard]] std::expected<std::optional<geom::Vec2>, EngineError> dir_param(const JsonValue& p,
                                                                             std::string_view key);

// [SECTION] Fit data (fit.cpp)

[[nodiscard]] std::expected<geom::Spline, EngineError> move_fit(const geom::Spline& sp, std::size_t i, geom::Vec2 to);
[[nodiscard]] std::expected<geom::Spline, EngineError> add_fit(const geom::Spline& sp, std::size_t i, bool before,
                                                             geom::Vec2 to);
[[nodiscard]] std::expected<geom::Spline, EngineError> delete_fit(const geom::Spline& sp, std::size_t i);
[[nodiscard]] std::expected<geom::Spline, EngineError> kink(const geom::Spline& sp, geom::Vec2 at);
[[nodiscard]] std::expected<geom::Spline, EngineError> tangents(const geom::Spline& sp,
                                                              std::optional<geom::Vec2> start,
                                                              std::optional<geom::Vec2> end);
[[nodiscard]] std::expected<geom::Spline, EngineError> tolerance(const geom::Spline& sp, double value);
// `precision` samples per control point (at most 20000 spans).
doc::LwPolyline spline_to_poly(const geom::Spline& sp, std::size_t precision);

// [SECTION] Control frame (control.cpp)

// Control points that are not repeats of earlier ones on a closed spline.
std::size_t distinct(const geom::Spline& sp);
// The indices that repeat distinct control point i (i itself first).
std::vector<std::size_t> copies(const geom::Spline& sp, std::size_t i);
[[nodiscard]] std::expected<geom::Spline, EngineError> add_control(const geom::Spline& sp, geom::Vec2 at);
[[nodiscard]] std::expected<geom::Spline, EngineError> move_control(const geom::Spline& sp, std::size_t i,
                                                                  geom::Vec2 to);
[[nodiscard]] std::expected<geom::Spline, EngineError> delete_control(const geom::Spline& sp, std::size_t i);
[[nodiscard]] std::expected<geom::Spline, EngineError> set_weight(const geom::Spline& sp, std::size_t i,
                                                                double weight);
[[nodiscard]] std::expected<geom::Spline, EngineError> elevate(const geom::Spline& sp, std::size_t order);

}  // namespace kavrel::commands::splinedit
