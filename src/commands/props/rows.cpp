// The registry rows of the properties and named-styles family, in registry
// order.
#include <vector>

#include "commands/hatch/hatch.hpp"
#include "commands/props/linfile/linfile.hpp"
#include "commands/props/matchprop/matchprop.hpp"
#include "commands/props/props.hpp"
#include "commands/props/rename/rename.hpp"
#include "commands/rows.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::props {

namespace {

// Builds the list that ties the command ids of this family, with their menu places, aliases and
// parameter texts, to the functions that carry them out. props_row hands its arguments to the
// shared family_row and then sets the modifies flag; specs calls it for its rows, except the hatch
// pattern row, which comes ready made from patterns_row. A row takes a run function for the call
// with parameters and, for a few commands, a factory for the prompted form. No state is kept: a
// call to specs builds a fresh vector, and the order of its push_back calls is the registry order.
CommandSpec props_row(std::string_view id, std::string_view label, std::vector<std::string_view> menu,
                      std::vector<std::string_view> aliases, std::string_view params, CommandSpec::Factory factory,
                      CommandSpec::Run run, bool modifies = true) {
  CommandSpec r = commands::family_row(id, label, std::move(menu), std::move(aliases), params, factory, run);
  // Set after family_row returns, so the argument decides the flag whatever the shared helper put
  // there. It defaults to true: a new command that just reads has to pass false itself.
  r.modifies = modifies;
  return r;
}

}  // namespace

std::vector<CommandSpec> specs() {
  using V = std::vector<std::string_view>;
  // Gives the last argument a readable name at the call. The rows that pass it are properties,
  // style.list and dimstyle.list, which answer with data and change nothing.
  constexpr bool kReads = false;
  std::vector<CommandSpec> r;
  // Matches the 27 push_back calls below. It just avoids regrowing the vector, so a row added
  // without raising it costs a reallocation and nothing else.
  r.reserve(27);
  r.push_back(props_row("properties", "Properties", V{"Modify", "Properties"}, V{"pr", "props", "ch"},
                        "{handles?} → properties of the selection", nullptr, run_get, kReads));
  // The empty braces leave menu and aliases empty, so the row gives the command no menu place and
  // no short name. The field list is abridged: run_set also reads length, angle, diameter, area,
  // closed, pattern, position, dimStyle and textOverride, among others.
  r.push_back(props_row("properties.set", "Set Properties", {}, {},
                        "{handles?, layer?, color?, linetype?, lineweight?, ltscale?, transparency?: \"ByLayer\" | "
                        "\"ByBlock\" | 0..90, visible?, <geometry fields: radius, center, start, end, text, height, "
                        "rotation…>}",
                        nullptr, run_set));
  // One of the rows with both functions: the factory starts the prompts, the run function takes
  // the finished parameters.
  r.push_back(props_row("matchprop", "Match Properties", V{"Modify", "Match Properties"}, V{"ma", "painter"},
                        "{source, targets?: [hex] (default: selection), properties?: [name] | {name: bool} (default: "
                        "all; names: color, layer, linetype, ltscale, lineweight, transparency, thickness, plotStyle, "
                        "dimension, text, hatch, polyline, viewport, table, multileader)} → {changed}",
                        matchprop::make_matchprop, matchprop::run_matchprop));
  r.push_back(props_row("color", "Color...", V{"Format", "Color..."}, V{"col", "colour"},
                        "{color: \"ByLayer\" | \"red\" | 1..255 | \"r,g,b\"}", nullptr, run_color));
  r.push_back(props_row("linetype", "Linetype...", V{"Format", "Linetype..."}, V{"lt", "ltype"},
                        "{current?: name, load?: name | \"*\" (with a file: comma-separated names, wildcards), file?: "
                        "path to a .lin file | text?: its contents, reload?: bool}",
                        nullptr, linfile::run_linetype));
  r.push_back(commands::hatch::patfile::patterns_row());
  // Shares run_linetype with the row for linetype, so both read the same parameters. It is a row
  // of its own, not an alias, because it also has a factory while linetype passes nullptr.
  r.push_back(props_row("-linetype", "Linetype", {}, {}, "{current?, load?, file? | text?, reload?} (as LINETYPE)",
                        linfile::make_dash_linetype, linfile::run_linetype));
  r.push_back(props_row("lweight", "Lineweight...", V{"Format", "Lineweight..."}, V{"lw", "lineweight"},
                        "{lineweight: mm | ByLayer}", nullptr, run_lweight));
  r.push_back(props_row("ltscale", "Linetype Scale", {}, V{"lts"}, "{scale}", nullptr, run_ltscale));
  r.push_back(props_row("units", "Units...", V{"Format", "Units..."}, V{"un"},
                        "{lunits?: 1..5, luprec?: 0..8, aunits?: 0..4, auprec?: 0..8, insunits?}", nullptr,
                        run_units));
  r.push_back(props_row("limits", "Drawing Limits", V{"Format", "Drawing Limits"}, {}, "{min: [x,y], max: [x,y]}",
                        nullptr, run_limits));
  r.push_back(props_row("style", "Text Style...", V{"Format", "Text Style..."}, V{"st"},
                        "{name, font?, bigFont?, height?, widthFactor?, oblique? (degrees), backwards?, upsideDown?, "
                        "vertical?, annotative?, current?} → styles",
                        nullptr, run_style));
  r.push_back(props_row("style.list", "List Text Styles", {}, {}, "{} → text styles", nullptr, run_style_list, kReads));
  r.push_back(props_row("style.rename", "Rename Text Style", {}, {}, "{from, to}", nullptr, run_style_rename));
  r.push_back(props_row("style.delete", "Delete Text Style", {}, {},
                        "{name} (not Standard, the current style or one in use)", nullptr, run_style_delete));
  r.push_back(props_row("style.current", "Set Current Text Style", {}, {}, "{name}", nullptr, run_style_current));
  r.push_back(props_row("dimstyle", "Dimension Style...", V{"Format", "Dimension Style..."}, V{"d", "dst", "ddim"},
                        "{name, current?, <style fields or DIM* variables, e.g. arrowSize / DIMASZ, DIMTSZ, DIMBLK, "
                        "DIMTAD, DIMLUNIT…>} → styles",
                        nullptr, run_dimstyle));
  // Puts the same run function under a second menu, as a row is given a single menu path. The
  // aliases stay with dimstyle alone, so that a short name such as "d" leads to one row.
  r.push_back(props_row("dimstyle.dimension", "Dimension Style...", V{"Dimension", "Dimension Style..."}, {},
                        "same as `dimstyle`", nullptr, run_dimstyle));
  r.push_back(props_row("dimstyle.list", "List Dimension Styles", {}, {},
                        "{name?} → styles (with all variables for `name`)", nullptr, run_dimstyle_list, kReads));
  r.push_back(props_row("dimstyle.rename", "Rename Dimension Style", {}, {}, "{from, to}", nullptr,
                        run_dimstyle_rename));
  r.push_back(props_row("dimstyle.delete", "Delete Dimension Style", {}, {},
                        "{name} (not Standard, the current style or one in use)", nullptr, run_dimstyle_delete));
  r.push_back(props_row("dimstyle.current", "Set Current Dimension Style", {}, {}, "{name}", nullptr,
                        run_dimstyle_current));
  r.push_back(props_row("dimstyle.override", "Dimension Style Override", {}, {},
                        "{handles?, <style fields or DIM* variables: values>, clear?: bool} (per-dimension overrides)",
                        nullptr, dim_override));
  r.push_back(props_row("tablestyle", "Table Style...", V{"Format", "Table Style..."}, V{"ts"},
                        "{name, textHeight?, margin?, title?, header?, current?, cellStyle?: {name, …} (see "
                        "tablestyle.cellstyle)} → styles",
                        nullptr, run_tablestyle));
  r.push_back(props_row("mleaderstyle", "Multileader Style...", V{"Format", "Multileader Style..."}, V{"mls"},
                        "{name, arrowSize?, textHeight?, landingGap?, dogleg?, textStyle?, annotative?, current?} → "
                        "styles",
                        nullptr, run_mleaderstyle));
  r.push_back(props_row("ddptype", "Point Style...", V{"Format", "Point Style..."}, {}, "{pdmode, pdsize}", nullptr,
                        run_ptype));
  // Here the dashed form is an alias, unlike -linetype, since both names use the same factory and
  // run function.
  r.push_back(props_row("rename", "Rename...", V{"Format", "Rename..."}, V{"ren", "-rename"},
                        "{table: layer|linetype|style|dimstyle|block|mleaderstyle|tablestyle|view|ucs, from, to}",
                        rename::make_rename, rename::run_rename));
  return r;
}

}  // namespace kavrel::commands::props
