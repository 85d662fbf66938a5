// Tiled viewports of the Model tab: splitting, joining, resetting, saving,
// restoring, deleting and listing tile layouts (-VPORTS), making a tile
// current, and the entry MVIEW uses to tile the Model tab. The live layout
// is the drawing's "*Active" configuration with the views the document
// remembers for its tiles (engine/view.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/view.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"
#include "engine/view.hpp"

namespace kavrel::commands::view::vports {

// Tiles narrower or lower than this cannot come out of a divide.
inline constexpr double kMinTileSide = 0.015624;

// One rectangle in canvas units (the Model tab is the unit square).
struct TileBox {
  geom::Vec2 lower_left;
  geom::Vec2 upper_right;
  bool operator==(const TileBox&) const = default;
};

// The rows `-vports` and `vports.activate`.
std::span<const CommandSpec> specs();

[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> vports_factory(const Session& session);
[[nodiscard]] std::expected<JsonValue, EngineError> run_vports(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_activate(Session& session, const JsonValue& params);
// MVIEW in the Model tab: `option` becomes the count ("single" for 1 or less).
[[nodiscard]] std::expected<JsonValue, EngineError> tile_model(Session& session, const JsonValue& params,
                                                             std::uint64_t count);

// The live layout for a view of w × h pixels.
tiles::Live live(const DocState& doc, std::uint32_t width_px, std::uint32_t height_px);
const doc::VportConfig* active_config(const doc::Drawing& drawing);
// Makes the tiles the live layout with the tile at `current` first and current.
[[nodiscard]] std::expected<void, EngineError> apply(Session& session, std::vector<doc::VportTile> tiles,
                                                     std::size_t current);
// The rectangles a divide makes, in tile order; none for an unknown
// arrangement or count.
std::optional<std::vector<TileBox>> split(const TileBox& base, std::size_t count, std::string_view arrangement);
// Two tiles sharing a whole edge make one; none otherwise.
std::optional<TileBox> joined(const TileBox& a, const TileBox& b);
// {"tiles": [{center, current, height, index, max, min}]}.
[[nodiscard]] std::expected<JsonValue, EngineError> summary(const Session& session);
// The name patterns of `names`, else `name` (trimmed, no empty ones, at most 1000).
std::vector<std::string> names(const JsonValue& params);
bool valid_name(std::string_view name);
// The tile number under `key` (from 1) as an index; none when absent or null.
[[nodiscard]] std::expected<std::optional<std::size_t>, EngineError> tile_param(const JsonValue& params,
                                                                              std::string_view key, std::size_t n,
                                                                              std::string_view id);
// Refuses a layout tab.
[[nodiscard]] std::expected<void, EngineError> model_only(const Session& session);

// The typed -VPORTS.
class VportsM final : public Interactive {
 public:
  enum class State : std::uint8_t {
    Option,
    Arrangement,
    SaveName,
    RestoreName,
    DeleteNames,
    ListNames,
    Dominant,
    JoinSecond
  };

  explicit VportsM(std::optional<std::uint32_t> preset = std::nullopt) : preset_(preset) {}

  std::string name() const override { return "VPORTS"; }
  Prompt prompt(const Session& session) const override;
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& session) override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override;

  [[nodiscard]] std::expected<Step, EngineError> count(Session& session, std::uint32_t n);
  [[nodiscard]] std::expected<Step, EngineError> run(Session& session, const JsonValue& params);
  [[nodiscard]] std::expected<std::size_t, EngineError> tile(const Session& session, const Input& in) const;

  State state() const { return state_; }

 private:
  std::optional<std::uint32_t> preset_;
  State state_ = State::Option;
  std::uint32_t arrangement_count_ = 0;
  std::size_t dominant_ = 0;
};

}  // namespace kavrel::commands::view::vports
