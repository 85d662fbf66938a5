// Renaming named objects (RENAME, -RENAME): the scripted call, the name rule
// every created or renamed name passes, the renames of blocks, linetypes and
// the simple tables, and the prompt machine.
#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::props::rename {

// Shorter than 256 bytes, not blank, not starting with "*", and none of
// < > / \ " : ; ? * | , = ` (characters outside ASCII are fine).
bool valid_name(std::string_view name);
// Whether the table holds a record of that name (ASCII case ignored); blocks
// as the drawing's block look-up finds them; any other key answers true.
bool exists(const doc::Drawing& drawing, std::string_view table, std::string_view name);

[[nodiscard]] std::expected<JsonValue, EngineError> run_rename(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_rename(const Session& s);

}  // namespace kavrel::commands::props::rename
