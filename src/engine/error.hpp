// The single error type of every command and engine operation, with the fixed
// texts the command line, dialogs and the control channel show.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace kavrel::engine {

// What an internal error says of a command that ran short of memory (the
// runner has put the drawing back as it was).
inline constexpr std::string_view kNotEnoughMemory = "not enough memory";

struct EngineError {
  // "unknown command `{id}`"
  struct UnknownCommand {
    std::string id;
    bool operator==(const UnknownCommand&) const = default;
  };
  // "command `{id}` is not available right now: {reason}"
  struct Unavailable {
    std::string id;
    std::string reason;
    bool operator==(const Unavailable&) const = default;
  };
  // "invalid parameters for `{id}`: {message}"
  struct InvalidParams {
    std::string id;
    std::string message;
    bool operator==(const InvalidParams&) const = default;
  };
  // "no active document"
  struct NoDocument {
    bool operator==(const NoDocument&) const = default;
  };
  // The text itself.
  struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
  };
  // "internal error in `{id}` (the drawing was kept as it was): {message}"
  struct Internal {
    std::string id;
    std::string message;
    bool operator==(const Internal&) const = default;
  };

  std::variant<UnknownCommand, Unavailable, InvalidParams, NoDocument, Message, Internal> error;

  EngineError() = default;
  template <class Alt>
    requires std::is_constructible_v<decltype(error), Alt&&> &&
             (!std::is_same_v<std::remove_cvref_t<Alt>, EngineError>)
  EngineError(Alt&& alt) : error(std::forward<Alt>(alt)) {}
  // Out of line: copying or moving the variant visits its alternatives, and
  // every function returning an error would otherwise compile that visit.
  EngineError(const EngineError&);
  EngineError(EngineError&&) noexcept;
  EngineError& operator=(const EngineError&);
  EngineError& operator=(EngineError&&) noexcept;
  ~EngineError();

  static EngineError unknown_command(std::string id) { return {UnknownCommand{std::move(id)}}; }
  static EngineError unavailable(std::string id, std::string reason) {
    return {Unavailable{std::move(id), std::move(reason)}};
  }
  static EngineError invalid_params(std::string id, std::string message) {
    return {InvalidParams{std::move(id), std::move(message)}};
  }
  static EngineError no_document() { return {NoDocument{}}; }
  static EngineError message(std::string text) { return {Message{std::move(text)}}; }
  static EngineError internal(std::string id, std::string message) {
    return {Internal{std::move(id), std::move(message)}};
  }

  // The variant's payload, or null when the error is of another variant.
  template <class T>
  const T* as() const noexcept {
    return std::get_if<T>(&error);
  }

  // The text shown to the user.
  std::string display() const;

  bool operator==(const EngineError&) const = default;
};

}  // namespace kavrel::engine

// The command families (kavrel::commands, above the engine) name the engine's
// types and functions unqualified, as they did while they were part of it;
// every engine header a family includes brings this one.
namespace kavrel::commands {
using namespace engine;
}  // namespace kavrel::commands
