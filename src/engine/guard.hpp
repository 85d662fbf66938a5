// The command guard: a fault inside a command machine ends that command with
// an internal error, never the program.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prompt.hpp"

namespace kavrel::engine::guard {

// The text of a caught fault: the message of a Fault or any standard
// exception, or a thrown text (a string literal or std::string); "panic" for
// anything else.
std::string message(std::exception_ptr fault);

// The wrapper around every running machine. A fault in begin or input
// becomes an internal error of the command; a fault in prompt or preview is
// remembered, the prompt then asks for Enter and the next input ends the
// command with the internal error.
class Guarded final : public Interactive {
 public:
  explicit Guarded(std::unique_ptr<Interactive> inner) : inner_(std::move(inner)) {}

  std::string name() const override;
  Prompt prompt(const Session& session) const override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override;
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& session) override;
  std::vector<doc::EntityKind> preview(const Session& session, geom::Vec2 cursor) const override;

  // "panic in prompt" or "panic in preview" once a fault was seen there.
  const std::optional<std::string_view>& fault() const noexcept { return fault_; }
  const Interactive& inner() const noexcept { return *inner_; }

 private:
  EngineError internal(std::string_view message) const;

  std::unique_ptr<Interactive> inner_;
  mutable std::optional<std::string_view> fault_;
};

// The prompt shown after a fault in a machine's prompt or preview.
Prompt fault_prompt();

}  // namespace kavrel::engine::guard
