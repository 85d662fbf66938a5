// The typed -LAYER machine: its stages, the pending property change, and the
// helpers it shares with tests (name-list matching, lineweight snapping).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::commands::layer {

// A property change waiting for its layer names.
struct Change {
  enum class Kind : std::uint8_t {
    On,
    Off,
    Freeze,
    Thaw,
    Lock,
    Unlock,
    Color,
    Ltype,
    Lweight,
    Transparency,
    Plot,
    Description,
  };
  Change() = default;
  explicit Change(Kind k, std::string t = {}) : kind(k), text(std::move(t)) {}

  Kind kind = Kind::On;
  std::string text;           // Color ("1", "r,g,b"), Ltype, Description
  double mm = 0;              // Lweight
  std::uint32_t percent = 0;  // Transparency
  bool flag = true;           // Plot

  // The name-list prompt, and whether it offers the current layer.
  std::pair<std::string, bool> prompt() const;
  // The `layer.set` member and its value.
  std::string_view member() const;
  JsonValue member_value() const;
};

// CLAYER as text, "0" when missing, not a text, or without a drawing.
std::string current_layer(const Session& session);
// The row's scripted form, found in the session's registry.
[[nodiscard]] std::expected<JsonValue, EngineError> call(Session& session, std::string_view id,
                                                         const JsonValue& params);
// What -LAYER echoes for a failed call: a parameter error's message alone.
std::string message(const EngineError& error);
// Layer names that a comma list of wildcard patterns selects, each once, in
// first-match order; a pattern that selects nothing is reported after all.
std::vector<std::string> matching(Session& session, std::string_view text);
// The nearest standard lineweight in millimetres (a tie keeps the thinner).
double snap_lineweight(double mm);

class LayerM final : public Interactive {
 public:
  enum class Stage : std::uint8_t {
    Option,
    List,
    Make,
    Set,
    New,
    Rename,
    RenameTo,
    Color,
    Truecolor,
    Ltype,
    Lweight,
    Transparency,
    Plot,
    Description,
    Change,
    ConfirmOff,
  };

  std::string name() const override { return "-LAYER"; }
  Prompt prompt(const Session& session) const override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override;
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& session) override;

 private:
  [[nodiscard]] std::expected<Step, EngineError> sub(Stage pending, Session& session, const Input& in);
  [[nodiscard]] std::expected<Step, EngineError> value_then_names(Change change);
  static void apply(Session& session, const Change& change, const std::vector<std::string>& names);
  static void list(Session& session, std::string_view patterns);

  Stage stage_ = Stage::Option;
  Change change_;
  std::string old_name_;            // RenameTo
  std::vector<std::string> confirm_;  // ConfirmOff
};

}  // namespace kavrel::commands::layer
