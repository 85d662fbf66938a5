// Linetype loading: LINETYPE's scripted call (the built-in library, .lin
// files and texts, the current linetype), the reading and storing steps it
// shares with the -LINETYPE prompt machine, and that machine.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/linetype.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::props::linfile {

// What one load from .lin text did.
struct Loaded {
  std::vector<std::string> added;
  std::vector<std::string> reloaded;
  std::vector<std::string> already;
  std::vector<std::string> warnings;
};

[[nodiscard]] std::expected<JsonValue, EngineError> run_linetype(Session& s, const JsonValue& params);
// The .lin branch of run_linetype.
[[nodiscard]] std::expected<JsonValue, EngineError> run(Session& s, const JsonValue& params);
// The definitions of the text that the comma-separated wildcard patterns
// select, in file order, without reserved or badly named ones (each said in
// a warning).
std::vector<doc::Linetype> read(std::string_view text, std::string_view patterns, Loaded& loaded);
// Stores one linetype: appended when new, replaced with `reload`, else left.
void put(doc::Drawing& drawing, const doc::Linetype& linetype, bool reload, Loaded& loaded);

[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_dash_linetype(const Session& s);

}  // namespace kavrel::commands::props::linfile
