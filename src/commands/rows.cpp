// The row every command family builds its registry rows with.
#include "commands/rows.hpp"

namespace kavrel::commands {

// Fills a registry row from the arguments and gives each row the same has_doc availability test
// and a non-transparent setting. Fields not assigned here, such as a shortcut, keep the defaults
// of CommandSpec.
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
  r.available = has_doc;
  r.run = run;
  r.modifies = modifies;
  r.transparent = false;
  return r;
}

}  // namespace kavrel::commands
