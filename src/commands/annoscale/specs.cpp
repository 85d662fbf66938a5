// The rows of the annotation-scale commands, in registry order.
#include <memory>
#include <string_view>
#include <vector>

#include "commands/annoscale/annoscale.hpp"
#include "commands/rows.hpp"
#include "engine/select/select_phase.hpp"

namespace kavrel::commands::annoscale {

namespace {

using V = std::vector<std::string_view>;

// Builds the table of annotation-scale commands once and hands out a view of it. Each row ties a
// command id to its help text, a function that creates the interactive dialogue and a function
// that runs the scripted form. Four rows share the SelectRun dialogue through this template, which
// carries both strings as template arguments, so that each instantiation is an ordinary function
// taking only a session. The visibility rows have no dialogue and go straight to small wrappers
// around set_all_visible.
template <const char* Command, const char* Name>
MachinePtr select_run(const Session&) {
  return std::make_unique<SelectRun>(Command, Name);
}

// These are named arrays because a string literal cannot itself be a template argument, while the
// address of an array with static storage can. The ids are spelled again as literals in the rows
// below, so a rename has to change both places.
constexpr char kAddId[] = "aiobjectscaleadd";
constexpr char kAddName[] = "AIOBJECTSCALEADD";
constexpr char kRemoveId[] = "aiobjectscaleremove";
constexpr char kRemoveName[] = "AIOBJECTSCALEREMOVE";
constexpr char kResetId[] = "annoreset";
constexpr char kResetName[] = "ANNORESET";
constexpr char kUpdateId[] = "annoupdate";
constexpr char kUpdateName[] = "ANNOUPDATE";

// Each wrapper fixes one Visibility value and ignores the JSON parameters, which gives the three
// rows a run function of the common signature.
Run visible_current(Session& s, const JsonValue&) { return set_all_visible(s, Visibility::CurrentOnly); }
Run visible_all(Session& s, const JsonValue&) { return set_all_visible(s, Visibility::All); }
Run visible_toggle(Session& s, const JsonValue&) { return set_all_visible(s, Visibility::Toggle); }

std::vector<CommandSpec> scale_rows() {
  // The view refers to a string literal, which lives as long as the program, so a row that keeps
  // the view stays valid after this function returns. A view of a local std::string would dangle.
  constexpr std::string_view kObjScale = "Annotative Object Scale";
  std::vector<CommandSpec> r;
  r.push_back(family_row("scalelistedit", "Scale List...", V{"Format", "Scale List..."}, V{"-scalelistedit"},
                         "{add?: {name, ratio: \"paper:drawing\" (e.g. \"1:50\") | paperUnits + drawingUnits}, "
                         "delete?: name | [names], reset?: true | \"metric\" | \"imperial\"} \u2192 scales, current "
                         "(no parameters: list only)",
                         make_scalelistedit, run_scalelistedit));
  r.push_back(family_row("objectscale", "Add/Delete Scales...", V{"Modify", kObjScale, "Add/Delete Scales..."},
                         V{"-objectscale"},
                         "{handles?, add?: name | [names], delete?: name | [names]} (scales of the drawing's list; an "
                         "object keeps at least one) \u2192 changed, objects",
                         make_objectscale, run_objectscale));
  r.push_back(family_row("aiobjectscaleadd", "Add Current Scale", V{"Modify", kObjScale, "Add Current Scale"}, V{},
                         "{handles?} (adds the current annotation scale to the annotative objects)",
                         select_run<kAddId, kAddName>, run_add_current));
  r.push_back(family_row("aiobjectscaleremove", "Delete Current Scale", V{"Modify", kObjScale, "Delete Current Scale"},
                         V{},
                         "{handles?} (removes the current annotation scale from the annotative objects; an object "
                         "keeps at least one)",
                         select_run<kRemoveId, kRemoveName>, run_remove_current));
  r.push_back(family_row("annoreset", "Synchronize Multiple-scale Positions",
                         V{"Modify", kObjScale, "Synchronize Multiple-scale Positions"}, V{},
                         "{handles?} (every scale of an annotative object shares one position)",
                         select_run<kResetId, kResetName>, run_annoreset));
  r.push_back(family_row("annoupdate", "Annotative Update", V{}, V{},
                         "{handles?} (makes text, dimensions, multileaders and block references annotative or not as "
                         "their style or block is)",
                         select_run<kUpdateId, kUpdateName>, run_annoupdate));
  // The null in the machine position means that this row supplies no dialogue. The three
  // annovisible rows differ only in the suffix of their id and in the wrapper they name.
  r.push_back(family_row("annovisible.current", "Current Scale Only",
                         V{"View", "Show Annotative Objects", "Current Scale Only"}, V{},
                         "{} (ANNOALLVISIBLE 0: annotative objects show only at scales they support)", nullptr,
                         visible_current));
  r.push_back(family_row("annovisible.all", "All Scales", V{"View", "Show Annotative Objects", "All Scales"}, V{},
                         "{} (ANNOALLVISIBLE 1: every annotative object shows)", nullptr, visible_all));
  r.push_back(family_row("annovisible.toggle", "Annotation Visibility", V{}, V{}, "{} (toggles ANNOALLVISIBLE)",
                         nullptr, visible_toggle));
  return r;
}

}  // namespace

std::span<const CommandSpec> specs() {
  // The rows are built on the first call, and the language makes that initialisation safe between
  // threads. The vector is const and lives until exit, so the returned span stays valid.
  static const std::vector<CommandSpec> rows = scale_rows();
  return rows;
}

}  // namespace kavrel::commands::annoscale
