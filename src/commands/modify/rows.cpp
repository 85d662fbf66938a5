// The registry rows of both modify modules, in registry order.
#include <vector>

#include "commands/modify/fillet.hpp"
#include "commands/modify/modify.hpp"
#include "commands/modify/offset.hpp"
#include "commands/rows.hpp"
#include "commands/trimextend/trimextend.hpp"
#include "engine/session.hpp"

namespace kavrel::commands {

namespace modify {

// Rows are pushed in registry order, so moving one changes that order. The last two arguments of a
// row are the maker of the interactive machine and the function that runs the scripted form; the
// text before them describes the scripted parameters and should be kept in step with that
// function.
std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> r;
  // Matches the sixteen rows below. It only avoids reallocation, so a row too many is harmless.
  r.reserve(16);
  // The makers of erase, move, copy, rotate, scale, mirror, explode and join all build the same
  // select-then-act machine, each with its own mode.
  r.push_back(family_row("erase", "Erase", {"Modify", "Erase"}, {"e", "delete"},
                         "{handles?: [hex]} (default: selection)", make_erase,
                         run_erase));
  r.push_back(
      family_row("move", "Move", {"Modify", "Move"}, {"m"},
                 "{handles?, from?: [x,y], to?: [x,y] | delta: [dx,dy]}",
                 make_move, run_move));
  r.push_back(family_row("copy", "Copy", {"Modify", "Copy"}, {"co", "cp"},
                         "{handles?, delta: [dx,dy] | from,to, count?: n}",
                         make_copy, run_copy));
  r.push_back(
      family_row("rotate", "Rotate", {"Modify", "Rotate"}, {"ro"},
                 "{handles?, base: [x,y], angle (degrees), copy?: bool}",
                 make_rotate, run_rotate));
  r.push_back(family_row("scale", "Scale", {"Modify", "Scale"}, {"sc"},
                         "{handles?, base: [x,y], factor, copy?: bool}",
                         make_scale, run_scale));
  r.push_back(family_row("mirror", "Mirror", {"Modify", "Mirror"}, {"mi"},
                         "{handles?, p1, p2, erase?: bool}", make_mirror,
                         run_mirror));
  // The scripted form names a window instead of handles, unlike the rows around it.
  r.push_back(family_row("stretch", "Stretch", {"Modify", "Stretch"}, {"s"},
                         "{window: [[x,y],[x,y]], delta: [dx,dy]}",
                         make_stretch, run_stretch));
  r.push_back(family_row("offset", "Offset", {"Modify", "Offset"}, {"o"},
                         "{handle, distance, side: [x,y], erase?: bool, "
                         "layer?: \"source\"|\"current\"}",
                         make_offset, run_offset));
  // Trim and extend live in their own sibling namespace but are listed here, to keep their place
  // among the modify commands.
  r.push_back(family_row("trim", "Trim", {"Modify", "Trim"}, {"tr"},
                         "{handle, pick: [x,y] | fence: [[x,y],...] | "
                         "crossing: [[x,y],[x,y]], edges?: [hex], edgeMode?: "
                         "\"extend\"|\"none\", mode?: \"quick\"|\"standard\"}",
                         trimextend::make_trim, trimextend::run_trim));
  r.push_back(family_row("extend", "Extend", {"Modify", "Extend"}, {"ex"},
                         "{handle, pick: [x,y] | fence: [[x,y],...] | "
                         "crossing: [[x,y],[x,y]], edges?: [hex], edgeMode?: "
                         "\"extend\"|\"none\"}",
                         trimextend::make_extend, trimextend::run_extend));
  // Two parameter shapes share this row: a pair of objects with a pick point on each, or one
  // polyline handle. Chamfer below follows the same pattern.
  r.push_back(family_row("fillet", "Fillet", {"Modify", "Fillet"}, {"f"},
                         "{h1, p1, h2, p2, radius?, trim?: bool} (lines, arcs, "
                         "circles) | {handle, polyline: true, radius?}",
                         make_fillet, run_fillet));
  r.push_back(family_row("chamfer", "Chamfer", {"Modify", "Chamfer"}, {"cha"},
                         "{h1, p1, h2, p2, d1?, d2? | length, angle (degrees), "
                         "trim?: bool} | {handle, polyline: true, d1?, "
                         "d2? | length, angle}",
                         make_chamfer, run_chamfer));
  r.push_back(family_row("explode", "Explode", {"Modify", "Explode"}, {"x"},
                         "{handles?}", make_explode, run_explode));
  r.push_back(family_row("break", "Break", {"Modify", "Break"}, {"br"},
                         "{handle, p1, p2}", make_break, run_break));
  // Scripted form only: no machine.
  r.push_back(family_row("breakatpoint", "Break At Point",
                         {"Modify", "Break At Point"}, {}, "{handle, at}",
                         nullptr, run_breakat));
  r.push_back(family_row("join", "Join", {"Modify", "Join"}, {"j"},
                         "{handles?}", make_join, run_join));
  return r;
}

// The list is built once, on the first call, and never changed afterwards, so the returned span
// stays valid for the rest of the program. Returning a span over a local vector instead would
// leave it dangling.
std::span<const CommandSpec> rows() {
  static const std::vector<CommandSpec> all = [] {
    std::vector<CommandSpec> r = specs();
    std::vector<CommandSpec> second = reshape::specs();
    // The reshape rows go after all of the modify rows; this order is what the registry sees.
    r.insert(r.end(), second.begin(), second.end());
    return r;
  }();
  return all;
}

} // namespace modify

} // namespace kavrel::commands
