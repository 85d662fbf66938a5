// The typed LAYOUT command (an option, then the names it needs) and the
// new-layout prompt behind the menu entry. Both carry their operations out
// through the scripted layout commands and the tab switch, so every check
// and message of those applies unchanged (shown without the command id).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::commands::layout {

class LayoutM final : public Interactive {
 public:
  enum class Stage : std::uint8_t {
    Option,
    CopySource,
    CopyTarget,
    Delete,
    New,
    RenameSource,
    RenameTarget,
    Set,
    List,
  };

  std::string name() const override { return "LAYOUT"; }
  Prompt prompt(const Session& session) const override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override;

  Stage stage() const noexcept { return stage_; }

 private:
  [[nodiscard]] std::expected<Step, EngineError> option(Session& session, const std::string& keyword);
  [[nodiscard]] std::expected<Step, EngineError> list(Session& session, const std::optional<std::string>& typed);

  Stage stage_ = Stage::Option;
  std::string carried_;  // the source of a copy or a rename
};

class NewLayoutM final : public Interactive {
 public:
  std::string name() const override { return "LAYOUT"; }
  Prompt prompt(const Session& session) const override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override;
};

}  // namespace kavrel::commands::layout
