// The "Select objects" phase that command machines embed (Add, Remove and
// Undo over batches of found objects), and the machine that selects objects
// and then runs a command's scripted form on them.
//
// Call flow of SelectRun:
//   begin ─► (PICKFIRST and a selection) ─► run ─► Done
//         └► Continue ─► { input ─► SelectPhase::feed }* ─► run | Done
#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::engine {

class SelectPhase {
 public:
  static constexpr std::size_t kMaxBatches = 1000;

  struct Batch {
    std::vector<doc::Handle> handles;
    bool removed = false;
    bool operator==(const Batch&) const = default;
  };

  // What one input did to the phase.
  struct Fed {
    enum class Kind : std::uint8_t { Continue, Done, Nothing };
    Kind kind = Kind::Continue;
    std::vector<doc::Handle> handles;  // of Done
  };

  std::vector<doc::Handle> handles;  // collected, no repeats, in order
  std::deque<Batch> batches;          // newest last
  bool done = false;
  bool single = false;
  bool remove = false;

  // "Remove objects", "Select object" (single) or "Select objects"; takes a
  // point, a selection and Enter.
  Prompt prompt() const;
  [[nodiscard]] std::expected<Fed, EngineError> feed(Session& session, const Input& in);

 private:
  void undo(Session& session);
};

class SelectRun : public Interactive {
 public:
  SelectRun(std::string command, std::string name, std::optional<std::string> prompt_text = std::nullopt)
      : command_(std::move(command)), name_(std::move(name)), prompt_text_(std::move(prompt_text)) {}

  std::string name() const override { return name_; }
  Prompt prompt(const Session& session) const override;
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& session) override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override;

  // Runs the command's scripted form with {"handles": [...]} and echoes its
  // "message".
  [[nodiscard]] static std::expected<Step, EngineError> run(std::string_view command, Session& session,
                                                            const std::vector<doc::Handle>& handles);

  const SelectPhase& phase() const noexcept { return phase_; }

 private:
  SelectPhase phase_;
  std::string command_;
  std::string name_;
  std::optional<std::string> prompt_text_;
};

}  // namespace kavrel::engine
