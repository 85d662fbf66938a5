// MATCHPROP: copies chosen properties of a source object onto destination
// objects. Fifteen switches say what is copied; the interactive switches live
// in the session and persist between commands, the scripted call takes its
// own.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::props::matchprop {

inline constexpr std::size_t kSwitches = 15;

// The switches in order: color, layer, linetype, ltscale, lineweight,
// transparency, thickness, plotStyle, dimension, text, hatch, polyline,
// viewport, table, multileader. All on by default.
struct MatchProps {
  std::array<bool, kSwitches> on{true, true, true, true, true, true, true, true,
                                 true, true, true, true, true, true, true};

  // The switch whose JSON key, else keyword label, equals the name (ASCII
  // case ignored, whole word); false when none does.
  bool set(std::string_view name, bool value);
  // The `properties` parameter: [names] or {name: bool}.
  [[nodiscard]] static std::expected<MatchProps, EngineError> from_json(const JsonValue& value);
  // The session's switches and back.
  static MatchProps of_session(const Session& s);
  void store(Session& s) const;

  bool operator==(const MatchProps&) const = default;
};

// The display label of a JSON key ("Multileader" for unknown keys).
std::string_view label(std::string_view key);

// Copies the switched-on properties of `source` onto `target`.
void copy_props(const doc::Entity& source, doc::Entity& target, const MatchProps& props);
// Copies onto every eligible target (not the source, found in model space or
// a layout, not on a locked layer); the number changed.
[[nodiscard]] std::expected<std::uint64_t, EngineError> match_onto(Session& s, doc::Handle source,
                                                                   const std::vector<doc::Handle>& targets,
                                                                   const MatchProps& props);
[[nodiscard]] std::expected<JsonValue, EngineError> run_matchprop(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_matchprop(const Session& s);

}  // namespace kavrel::commands::props::matchprop
