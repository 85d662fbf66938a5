// The registry rows of the utility commands, in registry order.
#include <vector>

#include "commands/utility/utility.hpp"

namespace kavrel::commands::utility {

namespace {

// Builds the table of this command family once and hands out a view of it. The helper fills the
// fields that the rows share and gives each the has_doc availability test. Rows that need more are
// built as locals and adjusted before they go into the vector, whose order is the order callers
// see.
CommandSpec utility_row(std::string_view id, std::string_view label, std::vector<std::string_view> menu,
                        std::string_view params, CommandSpec::Run run) {
  CommandSpec r;
  r.id = id;
  r.label = label;
  r.menu = std::move(menu);
  r.params = params;
  r.available = has_doc;
  r.run = run;
  return r;
}

}  // namespace

std::span<const CommandSpec> specs() {
  // The returned span points into this vector, which is static so that the span stays valid after
  // the call. The lambda runs on the first call only.
  static const std::vector<CommandSpec> rows = [] {
    CommandSpec cal = utility_row(
        "cal", "QuickCalc", {"Tools", "Inquiry", "Quick"},
        "{expr: \"(3+4)*2^2\" | \"dist([0,0],[3,4])\", vars?: {x: 1, p: [x, y]}} \u2192 {value} | {point} | "
        "{convert: {type?: length|area|volume|angle, from, to, value}} \u2192 {value} | {units: true} \u2192 unit "
        "lists | {pick: point|distance|angle|intersection, points}",
        run_cal);
    cal.aliases = {"quickcalc", "qc"};
    cal.factory = make_cal;
    // Replaces the has_doc test set by utility_row(); the other rows keep it.
    cal.available = always;
    cal.transparent = true;
    CommandSpec pick = utility_row("quickcalc.pick", "QuickCalc Pick", {},
                                   "{mode: point|distance|angle|intersection, points: [[x,y],...]} \u2192 {value} | "
                                   "{point}",
                                   run_quickcalc_pick);
    pick.factory = make_pick;
    CommandSpec find = utility_row("find", "Find...", {"Edit", "Find..."},
                                   "{find, replace?, matchCase?: bool, wholeWord?: bool}", run_find);
    // Must be set by hand, because utility_row() leaves the flag at its default.
    find.modifies = true;
    return std::vector<CommandSpec>{
        cal,
        pick,
        find,
        utility_row("measuregeom", "Measure Geometry", {}, "{mode: distance|radius|angle|area, ...}", run_measuregeom),
        utility_row("radius.measure", "Radius", {"Tools", "Inquiry", "Radius"}, "{handle}", run_radius),
        utility_row("angle.measure", "Angle", {"Tools", "Inquiry", "Angle"}, "{vertex, p1, p2} | {h1, h2}", run_angle),
    };
  }();
  return rows;
}

}  // namespace kavrel::commands::utility
