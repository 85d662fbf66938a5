// VPLAYER: layer visibility and colour per paper-space viewport. Every
// change is a call of the viewport properties request (or of the layer
// commands for the default visibility of new viewports), so their rules and
// messages apply unchanged; their failures are echoed and the command goes
// on at its option prompt.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.hpp"
#include "color/color.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "geom/vec.hpp"

namespace kavrel::commands::layout {

namespace vplayer {

// A colour as the properties request reads it: an index as the number, a
// true colour as "r,g,b", ByLayer and ByBlock as null.
JsonValue color_value(const color::Color& c);
// The viewport under a point of the current layout; a model point while
// model space is edited through a viewport is carried to the sheet first.
std::optional<doc::Handle> viewport_at(const Session& session, geom::Vec2 p);

}  // namespace vplayer

class VplayerM final : public Interactive {
 public:
  enum class Stage : std::uint8_t {
    Options,
    ListPick,
    ColorName,
    TrueColor,
    LayerNames,
    ViewportScope,
    PickViewports,
    NewFrozen,
    DefaultNames,
    DefaultOption,
  };
  enum class Action : std::uint8_t { Freeze, Thaw, Reset, Color };

  std::string name() const override { return "VPLAYER"; }
  Prompt prompt(const Session& session) const override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override;
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& session) override;

  Stage stage() const noexcept { return stage_; }

 private:
  [[nodiscard]] std::expected<Step, EngineError> scope(Session& session, const Input& in);
  [[nodiscard]] std::expected<Step, EngineError> color_text(const Input& in);
  void apply(Session& session, const std::vector<doc::Handle>& viewports) const;
  static void list(Session& session, doc::Handle viewport);

  Stage stage_ = Stage::Options;
  Action action_ = Action::Freeze;
  color::Color color_;
  std::vector<std::string> names_;
  std::vector<doc::Handle> chosen_;
};

}  // namespace kavrel::commands::layout
