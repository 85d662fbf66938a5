// Named views: saving the current view or a window of model space or of a
// layout's paper space under a name (with a snapshot of the layer table kept
// as the layer state "*VIEW name"), restoring one (switching tab and
// layers), deleting and listing them, and the typed VIEW.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/named_records.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"
#include "geom/bounds.hpp"

namespace kavrel::commands::view::named_views {

// The row `view`.
std::span<const CommandSpec> specs();

[[nodiscard]] std::expected<JsonValue, EngineError> run_view(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> save(Session& session, std::string_view name,
                                                         std::optional<geom::Bounds2> window, bool snapshot);
[[nodiscard]] std::expected<JsonValue, EngineError> restore(Session& session, std::string_view name);
[[nodiscard]] std::expected<JsonValue, EngineError> remove(Session& session, std::span<const std::string> patterns);
[[nodiscard]] std::expected<JsonValue, EngineError> list(const Session& session,
                                                         std::span<const std::string> patterns);

// The patterns of `names`, else `name` (trimmed, no empty ones, at most
// 1000); "*" when none is left.
std::vector<std::string> name_patterns(const JsonValue& params);
bool valid_name(std::string_view name);
// "Model", "Paper space" (a paper view of no named layout) or the layout.
std::string space_label(const doc::NamedView& view);

// The typed VIEW.
class ViewM final : public Interactive {
 public:
  enum class State : std::uint8_t {
    Option,
    ListNames,
    DeleteNames,
    RestoreName,
    SaveName,
    WindowName,
    FirstCorner,
    OppositeCorner,
    Settings,
    SnapshotChoice
  };

  std::string name() const override { return "VIEW"; }
  Prompt prompt(const Session& session) const override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override;
  std::vector<doc::EntityKind> preview(const Session& session, geom::Vec2 cursor) const override;

  State state() const { return state_; }

 private:
  State state_ = State::Option;
  geom::Vec2 first_{};
  std::string pending_;
};

}  // namespace kavrel::commands::view::named_views
