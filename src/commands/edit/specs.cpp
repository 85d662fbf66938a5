// The edit family's registry rows: U, UNDO, REDO and MREDO, then the
// clipboard and selection commands.
#include <vector>

#include "commands/edit/clip.hpp"
#include "commands/rows.hpp"
#include "engine/clipboard/clipboard.hpp"

#include "commands/edit/edit.hpp"
#include "commands/edit/machines.hpp"

namespace kavrel::commands::edit {

namespace {

// The base for every row here, marked as not modifying. For U, UNDO, REDO and MREDO that flag
// stays as it is; clip_row replaces it afterwards.
CommandSpec row(std::optional<std::string_view> shortcut, std::string_view id, std::string_view label,
                std::vector<std::string_view> menu, std::string_view params, CommandSpec::Factory factory,
                CommandSpec::Run run) {
  CommandSpec r = family_row(id, label, std::move(menu), /*aliases=*/{}, params, factory, run, /*modifies=*/false);
  // family_row takes no shortcut, so it is set on the finished row. nullopt means the command has
  // none, as with "undo" and "mredo".
  r.shortcut = shortcut;
  return r;
}

// Adds the two things the undo rows leave alone: a test for when the command is available, and
// whether it modifies the drawing. Cut, the three pastes and Clear pass true; copying and
// selecting pass false.
CommandSpec clip_row(std::optional<std::string_view> shortcut, std::string_view id, std::string_view label,
                     std::vector<std::string_view> menu, std::string_view params, CommandSpec::Factory factory,
                     CommandSpec::Available available, CommandSpec::Run run, bool modifies) {
  CommandSpec r = row(shortcut, id, label, std::move(menu), params, factory, run);
  // Must come after row(), which returns a complete spec; these assignments overwrite whatever it
  // holds in the two fields.
  r.available = available;
  r.modifies = modifies;
  return r;
}

std::vector<CommandSpec> build() {
  // A row with a null factory has no interactive machine, only its scripted run function. "u" and
  // "undo" share a label, but only "u" has a menu path and shortcut, so the menu shows Undo once;
  // "redo" and "mredo" are split the same way. The parameter text describes what the run functions
  // read, so a change to read_mode or control_undo belongs here too.
  return {
      row("Cmd+Z", "u", "Undo", {"Edit", "Undo"}, "{}", nullptr, run_u),
      row(std::nullopt, "undo", "Undo", {},
          "{count?: n} | {mode: mark|begin|end} | {mode: back, confirm?: bool (no mark: undo everything; default "
          "true)} | {mode: auto, on: bool} | {mode: control, control: all|none|one|combine|layer, on?: bool "
          "(combine/layer)}",
          make_undo, run_undo),
      row("Cmd+Shift+Z", "redo", "Redo", {"Edit", "Redo"}, "{count?: n}", nullptr, run_redo),
      row(std::nullopt, "mredo", "Redo", {}, "{count?: n} | {all: true}", make_mredo, run_mredo),
      clip_row("Cmd+X", "cutclip", "Cut", {"Edit", "Cut"}, "{handles?}", make_cutclip, commands::has_doc, run_cut, true),
      clip_row("Cmd+C", "copyclip", "Copy", {"Edit", "Copy"}, "{handles?}", make_copyclip, commands::has_doc,
               run_copyclip, false),
      clip_row("Cmd+Shift+C", "copybase", "Copy with Base Point", {"Edit", "Copy with Base Point"},
               "{handles?, base: [x,y]}", make_copybase, commands::has_doc, run_copybase, false),
      clip_row("Cmd+V", "pasteclip", "Paste", {"Edit", "Paste"},
               "{at?: [x,y]} (where the base point lands; default: the original coordinates)", make_pasteclip,
               clipboard::has_clip, run_paste, true),
      clip_row("Cmd+Shift+V", "pasteblock", "Paste as Block", {"Edit", "Paste as Block"},
               "{at?: [x,y]} (insertion point; default: the original coordinates)", make_pasteblock,
               clipboard::has_clip, run_pasteblock, true),
      clip_row(std::nullopt, "pasteorig", "Paste to Original Coordinates", {"Edit", "Paste to Original Coordinates"},
               "{} (only into a drawing other than the one copied from)", make_pasteorig,
               clipboard::can_paste_orig, run_pasteorig, true),
      clip_row("Delete", "erase.selection", "Clear", {"Edit", "Clear"}, "{}", nullptr, commands::has_selection, run_clear,
               true),
      [] {
        // Built in a lambda because neither helper takes aliases, and this row needs one besides
        // its id.
        CommandSpec r = clip_row("Cmd+A", "selectall", "Select All", {"Edit", "Select All"}, "", nullptr,
                                 commands::has_doc, run_selectall, false);
        r.aliases = {"ai_selall"};
        return r;
      }(),
      clip_row(std::nullopt, "ai_deselect", "Deselect All", {}, "{}", nullptr, commands::has_doc, run_deselect, false),
      clip_row(std::nullopt, "select", "Select", {},
               "{handles: [hex]} | {window: [[x,y],[x,y]], crossing?: bool} | {at: [x,y]} | {clear: true} | {add?: "
               "bool}",
               make_select, commands::has_doc, run_select, false),
  };
}

}  // namespace

std::span<const CommandSpec> rows() {
  // Built on the first call and kept for the life of the program. The span points into this
  // vector, so it must not be changed or rebuilt afterwards. Initialisation of a function-local
  // static also runs once when several threads arrive together.
  static const std::vector<CommandSpec> specs = build();
  return specs;
}

}  // namespace kavrel::commands::edit
