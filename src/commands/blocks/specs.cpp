// The registry rows of blocks, attributes and references, in their fixed
// order: the blocks module's 15 rows, then the 5 external-reference rows.
#include <vector>

#include "commands/blocks/blocks.hpp"

#include "commands/attedit/attedit.hpp"
#include "commands/battman/battman.hpp"
#include "commands/blocks/attribs.hpp"
#include "commands/extract/extract.hpp"
#include "commands/purge/purge.hpp"
#include "commands/rows.hpp"
#include "commands/xref/xref.hpp"

namespace kavrel::commands::blocks {

namespace {

using V = std::vector<std::string_view>;

// Takes the row by value, so it can wrap a family_row call directly. It clears `modifies` for the
// rows that only report or open something: blocks.list, xref and xopen.
CommandSpec reading_row(CommandSpec r) {
  r.modifies = false;
  return r;
}

// Builds the rows by hand in registry order, so a new row goes where it should be listed. Each
// call gives the id, label, menu path, aliases, parameter help, the factory of the interactive
// machine and the function that runs with ready parameters. Where there is a menu path, its last
// element repeats the label.
std::vector<CommandSpec> build() {
  std::vector<CommandSpec> r;
  // 15 block rows and 5 external-reference rows. A wrong number here costs only a reallocation,
  // not a row.
  r.reserve(20);
  r.push_back(family_row("block", "Make...", V{"Draw", "Block", "Make..."}, V{"b", "bmake"},
                         "{name, base: [x,y], handles?, keep?: \"convert\"|\"retain\"|\"delete\" (default "
                         "\"convert\"), description?, annotative?}",
                         make_block_machine, run_block));
  // A command of its own, not an alias of `block`: the help gives `keep` the default "delete"
  // where `block` has "convert", and it has a separate machine and run function to match. The
  // empty menu path keeps it to typed use.
  r.push_back(family_row("-block", "Create Block", {}, V{"-b"},
                         "{name, base: [x,y], handles?, keep?: \"delete\"|\"retain\"|\"convert\" (default "
                         "\"delete\"), description?}",
                         make_dash_block_machine, run_dash_block));
  // The dashed and the dialog spelling are aliases here, so all of them share one machine and one
  // run function, unlike block and -block.
  r.push_back(family_row("insert", "Block...", V{"Insert", "Block..."}, V{"i", "-insert", "ddinsert"},
                         "{name (\"*NAME\": exploded), file?: DXF/DWG path (defines or redefines block `name`, "
                         "default the file name, from its model space; base point $INSBASE), at: [x,y], scale?: "
                         "number | [x, y], rotation? (degrees), basePoint?: [x,y] (block coordinates), attribs?: "
                         "{TAG: value}, explode?: bool}",
                         make_insert_machine, run_insert));
  r.push_back(family_row("attdef", "Define Attributes...", V{"Draw", "Block", "Define Attributes..."},
                         V{"att", "-attdef"}, "{tag, prompt?, default?, at, height?, invisible?}", make_attdef_machine,
                         run_attdef));
  // Edits one reference, named by its handle. The handlers are qualified because they live in the
  // attedit namespace, not in this one.
  r.push_back(family_row("attedit", "Single...", V{"Modify", "Object", "Attribute", "Single..."}, V{"ate", "eattedit"},
                         "{handle, values: {TAG: value} (tags in any case)} \u2192 {changed, unknownTags?}",
                         attedit::make_attedit_machine, attedit::run));
  // Works over many references, so it runs run_global and not attedit::run. The aliases are easy
  // to mix up: "ate" belongs to attedit, "-ate" and "atte" to this row.
  r.push_back(family_row("-attedit", "Global", V{"Modify", "Object", "Attribute", "Global"}, V{"-ate", "atte"},
                         "{find, replace?, block?, tag?, value? (wildcard specifications, default *), handles? "
                         "(default: every block reference in the current space)} \u2192 {changed}",
                         attedit::make_dash_attedit_machine, attedit::run_global));
  // A null factory means there is no interactive machine, so the row works only from its
  // parameters. base, blocks.list and xref are set up the same way.
  r.push_back(family_row("wblock", "Write Block", {}, V{"w"}, "{path, name? | handles?, base?}", nullptr, run_wblock));
  r.push_back(family_row("base", "Base", V{"Draw", "Block", "Base"}, {}, "{at: [x,y]}", nullptr, run_base));
  r.push_back(family_row("purge", "Purge", {}, V{"pu", "-purge"},
                         "{type?: all|blocks|dimstyles|groups|layers|linetypes|mleaderstyles|tablestyles|textstyles|"
                         "zerolength|emptytext (default all: every named type), names?: \"A*,B\" (default *)} "
                         "\u2192 purged",
                         purge::make_purge_machine, purge::run));
  // Lists only, hence reading_row. With no menu path, alias or parameters it can be reached by its
  // id alone.
  r.push_back(reading_row(family_row("blocks.list", "List Blocks", {}, {}, "", nullptr, run_list)));
  r.push_back(family_row(
      "battman", "Block Attribute Manager...", V{"Modify", "Object", "Attribute", "Block Attribute Manager..."}, {},
      "{name, action?: \"list\" (default) | \"edit\" | \"remove\" | \"up\" | \"down\" | \"order\" | \"sync\", tag? "
      "(the definition to edit, remove or move; any case), newTag?, prompt?, default?, invisible?, constant?, "
      "height?, layer?, order?: [every tag, in the new order], sync?: bool (default true: existing references "
      "follow, as with ATTSYNC)} \u2192 {block, attributes: [{tag, prompt, default, invisible, constant, height, "
      "layer}], references, synced?}",
      battman::make_battman_machine, battman::run));
  // The help pairs each word with its ATTMODE value: normal is 1, on is 2, off is 0. Keep it in
  // step with attribs::run_attdisp.
  r.push_back(family_row("attdisp", "Attribute Display", {}, {},
                         "{mode: \"normal\" | \"on\" | \"off\"} (sets ATTMODE to 1 / 2 / 0) \u2192 {attmode}",
                         attribs::make_attdisp_machine, attribs::run_attdisp));
  r.push_back(family_row("attsync", "Synchronize Attributes",
                         V{"Modify", "Object", "Attribute", "Synchronize Attributes"}, {},
                         "{name} or {handle} (a reference of the block) \u2192 {block, references}",
                         attribs::make_attsync_machine, attribs::run_attsync));
  // Shared by the next two rows so that their help can't drift apart. The view points at a string
  // literal, which lives as long as the program, so it stays valid after build() returns.
  const std::string_view extraction =
      "{blocks?: \"A*,B\" (block names, wildcards, default *), tags?: attribute tags to include (wildcards, default "
      "*), handles? (default: the block references in model space and every layout), combine?: bool (default true: "
      "identical rows once, with a Count column; false: one row per reference with handle, layer, position and "
      "rotation), file?: path (.csv; .txt is tab-separated), at?: [x,y] (insert a table there), title?: table "
      "title} \u2192 {columns, rows, file?, table?}";
  // Holds the menu entry and the "dx" alias for both extraction commands.
  r.push_back(family_row("dataextraction", "Data Extraction...", V{"Tools", "Data Extraction..."}, V{"dx"},
                         extraction, extract::make_extract_machine, extract::run));
  // The same label, machine and run function as dataextraction under a second id. The menu path is
  // left empty so that the entry doesn't show twice.
  r.push_back(family_row("eattext", "Data Extraction...", {}, {}, extraction, extract::make_extract_machine,
                         extract::run));

  // The external-reference commands follow the blocks module's rows.
  r.push_back(family_row("xattach", "DWG Reference...", V{"Insert", "DWG Reference..."}, V{"xa"},
                         "{path: DWG/DXF file (saved as given; a relative path is relative to this drawing's "
                         "folder), name? (default: the file name), overlay?: bool, at?: [x,y] (default 0,0), scale?: "
                         "number | [x, y], rotation? (degrees)} \u2192 {name, handle, file}",
                         xref::make_xattach_machine, xref::run_xattach));
  // Reports the references and changes nothing, so it is a reading row. The changes are made
  // through -xref below.
  r.push_back(reading_row(family_row(
      "xref", "Reference Manager", V{"Window", "Reference Manager"}, V{"xr", "externalreferences"},
      "{} \u2192 {xrefs: [{name, path, foundAt, type: Attach|Overlay, status: Loaded|Unloaded|Not Found|Unresolved|"
      "Unreferenced|Not loaded, references, objects}]} (the app opens the External References palette instead)",
      nullptr, xref::run_xref)));
  // Not wrapped in reading_row, unlike xref, because options such as bind, detach and path alter
  // the drawing. One run function serves all the options, chosen by `option`.
  r.push_back(family_row("-xref", "External References", {}, V{"-xr"},
                         "{option: \"?\"|bind|detach|path|unload|reload|overlay|attach|type, names?: \"A,B*\" "
                         "(default *), path? (path, attach, overlay), insert?: bool (bind: Insert type), overlay?: "
                         "bool (type), at?, scale?, rotation? (attach)}",
                         xref::make_dash_xref_machine, xref::run_dash_xref));
  r.push_back(family_row("xbind", "Bind...", V{"Modify", "Object", "External Reference", "Bind..."},
                         V{"-xbind", "xb", "-xb"},
                         "{type: block|dimstyle|layer|linetype|style, names: \"XREF|NAME,\u2026\" (wildcards) | "
                         "[names]} \u2192 {bound: [names]}",
                         xref::make_xbind_machine, xref::run_xbind));
  // A reading row that still has a machine: `modifies` and the factory are independent of each
  // other.
  r.push_back(reading_row(family_row("xopen", "Open Xref", V{"Tools", "Open Xref"}, {},
                                     "{name} | {handles: [xref reference]}", xref::make_xopen_machine,
                                     xref::run_xopen)));
  return r;
}

}  // namespace

// The rows are built on the first call and never changed afterwards, so the returned span stays
// valid for later callers. Initialising a local static is thread-safe in C++.
std::span<const CommandSpec> specs() {
  static const std::vector<CommandSpec> rows = build();
  return rows;
}

}  // namespace kavrel::commands::blocks
