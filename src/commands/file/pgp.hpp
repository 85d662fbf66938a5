// The command alias file (.pgp): its reader, the process-wide store of user
// aliases that command-name resolution consults, and REINIT and ALIASEDIT.
// Alias files are outside input: lines are bounded, every refusal is a
// warning with its line number, and no alias can start another program.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::file::pgp {

inline constexpr std::size_t kMaxAliases = 10000;
inline constexpr std::size_t kMaxWarnings = 100;
inline constexpr std::size_t kMaxLineChars = 4096;
inline constexpr std::size_t kMaxAliasChars = 64;

struct Loaded {
  std::size_t count = 0;  // aliases in the store afterwards
  std::vector<std::string> warnings;
};

// Replaces the store's aliases with those of the text; the source becomes
// `source` when one is given.
Loaded load(std::string_view text, std::optional<std::string> source);
// The trimmed, lower-cased alias, or why it cannot be one.
std::expected<std::string, std::string> alias_name(std::string_view text);
// The registry command the text after the comma names.
std::optional<std::string> command_id(std::string_view text);
// The command id stored for exactly this lower-case name.
std::optional<std::string> user_alias(std::string_view name);
// {"aliases", "file", "loaded", "warnings"}.
JsonValue listing(const std::vector<std::string>& warnings, std::size_t loaded);

[[nodiscard]] std::expected<JsonValue, EngineError> run_reinit(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_aliasedit(Session& session, const JsonValue& params);

std::span<const CommandSpec> rows();

}  // namespace kavrel::commands::file::pgp
