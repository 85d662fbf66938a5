// Rows registered before their commands are built.
#include "commands/later.hpp"

#include "engine/session.hpp"

namespace kavrel::engine::cmd {

std::expected<void, std::string> not_built(const Session& s) {
  // With no drawing open, the reason from has_doc is returned unchanged, so the user hears of that
  // first.
  if (auto ok = has_doc(s); !ok) return ok;
  return std::unexpected(std::string(kNotBuilt));
}

std::expected<void, std::string> not_built_always(const Session& /*s*/) {
  return std::unexpected(std::string(kNotBuilt));
}

std::expected<std::unique_ptr<Interactive>, EngineError> later_machine(const Session& /*s*/) {
  // The fixed text is a string_view, so it is copied into a string for the error to own.
  return std::unexpected(EngineError::message(std::string(kNotBuilt)));
}

std::expected<JsonValue, EngineError> later_run(Session& /*s*/, const JsonValue& /*params*/) {
  return std::unexpected(EngineError::message(std::string(kNotBuilt)));
}

CommandSpec family_row(std::string_view id, std::string_view label, std::vector<std::string_view> menu,
                       std::vector<std::string_view> aliases, std::string_view params, CommandSpec::Factory factory,
                       CommandSpec::Run run, bool modifies) {
  CommandSpec r;
  r.id = id;
  r.label = label;
  r.menu = std::move(menu);
  r.aliases = std::move(aliases);
  r.params = params;
  r.factory = factory;
  // Either stub is enough to make the whole row unavailable. A null factory is not a stub: a row
  // with only a working run function still gets has_doc.
  r.available = factory == later_machine || run == later_run ? not_built : has_doc;
  r.run = run;
  r.modifies = modifies;
  r.transparent = false;
  return r;
}

}  // namespace kavrel::engine::cmd
