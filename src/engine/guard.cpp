// Texts of faults caught at the command guard, and the guard itself.
#include "engine/guard.hpp"

#include <new>

#include "base/ascii.hpp"

namespace kavrel::engine::guard {

// Forwards calls to the wrapped machine and turns what it throws into a normal return value. begin
// and input can return an error, so they report a fault at once through internal and this
// function. prompt and preview have no error to return, so they set fault_, and from then on the
// machine's prompt, preview and input are no longer called.
std::string message(std::exception_ptr fault) {
  if (!fault) return "panic";
  try {
    std::rethrow_exception(fault);
  } catch (const std::bad_alloc&) {
    // Must stand before the std::exception handler, which would otherwise catch its derived
    // bad_alloc.
    return std::string(kNotEnoughMemory);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s != nullptr ? std::string(s) : std::string("panic");
  } catch (...) {
    return "panic";
  }
}

Prompt fault_prompt() {
  Accept accept;
  accept.text = true;
  accept.enter = true;
  return Prompt::ask("Internal error; press Enter to end the command", accept);
}

std::string Guarded::name() const {
  try {
    return inner_->name();
  } catch (...) {
    // internal calls this while reporting a fault, so a second throw must not escape.
    return "COMMAND";
  }
}

EngineError Guarded::internal(std::string_view text) const {
  return EngineError::internal(ascii_lowercase(name()), std::string(text));
}

std::expected<Step, EngineError> Guarded::begin(Session& session) {
  try {
    return inner_->begin(session);
  } catch (...) {
    return std::unexpected(internal(message(std::current_exception())));
  }
}

std::expected<Step, EngineError> Guarded::input(Session& session, Input in) {
  // The input is dropped whatever it holds; fault_ is never reset, so later inputs fail alike.
  if (fault_) return std::unexpected(internal(*fault_));
  try {
    return inner_->input(session, std::move(in));
  } catch (...) {
    return std::unexpected(internal(message(std::current_exception())));
  }
}

Prompt Guarded::prompt(const Session& session) const {
  if (fault_) return fault_prompt();
  try {
    return inner_->prompt(session);
  } catch (...) {
    // fault_ is only a view, so it needs text that outlives this call, as a literal does.
    fault_ = "panic in prompt";
    return fault_prompt();
  }
}

std::vector<doc::EntityKind> Guarded::preview(const Session& session, geom::Vec2 cursor) const {
  if (fault_) return {};
  try {
    return inner_->preview(session, cursor);
  } catch (...) {
    fault_ = "panic in preview";
    return {};
  }
}

}  // namespace kavrel::engine::guard
