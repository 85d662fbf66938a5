// Feature control frames: the TOLERANCE command (its machine, its scripted
// form and the readers of its parameters) and the frames turned into plain
// objects, shared by EXPLODE and the tolerance command.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/gdt.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
class Interactive;
}  // namespace kavrel::engine

namespace kavrel::commands::tolerance {

// The one row "tolerance".
std::span<const CommandSpec> specs();

[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_tolerance(const Session& s);
[[nodiscard]] std::expected<JsonValue, EngineError> run_tolerance(Session& s, const JsonValue& params);

// DIMSTYLE when it holds text, else "Standard".
std::string current_dimstyle(const Session& s);

// One row of a frame from a JSON object (anything else: an empty row).
[[nodiscard]] std::expected<doc::GdtLine, EngineError> line_value(const JsonValue& v);
std::optional<doc::GdtTol> tol_value(const JsonValue* v);
std::vector<doc::GdtDatum> datums_value(const JsonValue* v);
// "%%c0.1(M)" and the like; every text gives a value.
doc::GdtTol parse_tol(std::string_view text);
doc::GdtDatum parse_datum(std::string_view text);
// The text without a trailing "(M)", "(L)" or "(S)" (any case) and the
// letter in capitals.
std::pair<std::string, std::optional<std::string>> split_material(std::string_view text);
// Some run of the frame text is a symbol or a text that is not blank.
bool frame_has_content(std::string_view text);

// The frame's lines, polylines, circles, arcs, filled triangles (as solids)
// and texts, each with the frame's common properties and no handle yet. A
// kind other than a tolerance gives nothing.
std::vector<doc::Entity> explode(const doc::Drawing& drawing, const doc::Entity& frame);

}  // namespace kavrel::commands::tolerance
