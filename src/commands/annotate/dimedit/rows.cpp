// Gives the annotation table's dimension-edit rows their machines and
// scripted forms; the rows themselves (names, menus, aliases) stay where
// the table lists them.
#include <span>
#include <string_view>

#include "commands/annotate/annotate.hpp"
#include "commands/annotate/dimedit/dimedit.hpp"
#include "engine/registry.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::dimedit {

namespace {

// The five wrappers each fix one action word, because a row's run function receives only the
// session and the parameters.
Run tedit_home(Session& s, const JsonValue& p) { return annotate::run_tedit(s, p, "home"); }
Run tedit_angle(Session& s, const JsonValue& p) { return annotate::run_tedit(s, p, "angle"); }
Run tedit_left(Session& s, const JsonValue& p) { return annotate::run_tedit(s, p, "left"); }
Run tedit_center(Session& s, const JsonValue& p) { return annotate::run_tedit(s, p, "center"); }
Run tedit_right(Session& s, const JsonValue& p) { return annotate::run_tedit(s, p, "right"); }

// `id` is the key that ties an entry to its row in the annotation table; a null `factory` means
// that the entry brings no machine, only a scripted form.
struct Wiring {
  std::string_view id;
  CommandSpec::Factory factory;
  CommandSpec::Run run;
};

// Ids are compared whole, so "dimtedit" does not also catch "dimtedit.home". Each id must stay
// unique here, since install_edits does not stop at the first match and a later duplicate would
// overwrite it.
constexpr Wiring kWiring[] = {
    {"dimstyle.update", make_update, annotate::run_update},
    {"dimoverride", make_override, annotate::run_override},
    {"dimreassociate", make_reassociate, annotate::run_reassociate},
    {"dimdisassociate", make_disassociate, annotate::run_disassociate},
    {"dimtedit.home", nullptr, tedit_home},
    {"dimtedit.angle", make_tedit_angle, tedit_angle},
    {"dimtedit.left", nullptr, tedit_left},
    {"dimtedit.center", nullptr, tedit_center},
    {"dimtedit.right", nullptr, tedit_right},
    {"dimtedit", make_tedit, annotate::run_dimtedit},
    {"dimspace", make_dimspace, annotate::run_dimspace},
    {"dimedit", make_dimedit, run_dimedit},
    {"dimedit.oblique", make_dimedit_oblique, run_dimedit_oblique},
    {"dimjogged", make_jogged, run_jogged},
    {"dimjogline", make_jogline, run_jogline},
    {"dimbreak", make_dimbreak, run_dimbreak},
    {"diminspect", make_diminspect, run_diminspect},
};

}  // namespace

// This factory and the next two build the shared SelectRun and differ only in their strings, the
// first of which repeats the id used in `kWiring`.
MachinePtr make_update(const Session&) { return std::make_unique<SelectRun>("dimstyle.update", "DIMSTYLE"); }
MachinePtr make_reassociate(const Session&) {
  return std::make_unique<SelectRun>("dimreassociate", "DIMREASSOCIATE");
}
MachinePtr make_disassociate(const Session&) {
  return std::make_unique<SelectRun>("dimdisassociate", "DIMDISASSOCIATE");
}

}  // namespace kavrel::commands::dimedit

namespace kavrel::commands::annotate {

// Fills in rows that already exist and adds none: a wiring without a matching row has no effect,
// and rows with other ids keep their settings. For a matched row a null factory is copied as well,
// replacing whatever the row held.
void install_edits(std::vector<CommandSpec>& rows) {
  for (CommandSpec& r : rows) {
    for (const auto& w : dimedit::kWiring) {
      if (r.id != w.id) continue;
      r.factory = w.factory;
      r.run = w.run;
      r.available = has_doc;
    }
  }
}

}  // namespace kavrel::commands::annotate
