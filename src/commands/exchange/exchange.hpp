// Plot preview and batch publish: a sheet drawn as a PNG picture of the paper,
// and a set of sheets plotted one file each through the plot command.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::exchange {

// The rows of "preview" and "publish"; the exchange commands list them
// after "export".
std::span<const CommandSpec> specs();

// A PNG of one sheet as it comes out on paper, `width` pixels wide.
[[nodiscard]] std::expected<JsonValue, EngineError> run_preview(Session& session, const JsonValue& params);
// One plot per sheet with its own page setup, written beside `path` or
// returned as base64.
[[nodiscard]] std::expected<JsonValue, EngineError> run_publish(Session& session, const JsonValue& params);

// A sheet name as a part of a file name: Unicode letters and digits, blanks,
// "-", "." and "_" kept, every other character "_".
std::string file_part(std::string_view sheet);
// The file extension a plot's output kind gets: "pdf", "png" or "svg".
std::string output_extension(std::string_view output);

}  // namespace kavrel::commands::exchange
