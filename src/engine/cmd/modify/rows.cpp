// The registry rows of both modify modules, in registry order. Rows whose
// commands are not built yet are registered all the same (their names, menus
// and aliases resolve) but refuse to run as unavailable.
#include <vector>

#include "engine/cmd/later.hpp"
#include "engine/cmd/modify/modify.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::cmd {

namespace {

// Lists the rows of the two modify modules and joins them into one table that is built once. Each
// specs function returns a fresh vector, and modify::rows appends the modify2 rows to those of
// modify, giving one span over both. Rows with their own factory and run function work
// interactively and from JSON; the rest share later_machine and later_run, which refuse. The
// shorthand here lets both namespaces call family_row under one short name.
constexpr auto row = &family_row;

}  // namespace

namespace modify {

// Arguments run in the order id, label, menu path, aliases, parameter text, factory, run function.
// The factory starts the prompts and the run function takes the JSON form. Both must be swapped
// when a placeholder row gets its command, or one of the two ways in keeps refusing.
std::vector<CommandSpec> specs() {
  // auto turns these functions into plain pointers, the same kind of value as make_erase or
  // run_erase in the rows below.
  const auto later = later_machine;
  const auto lrun = later_run;
  std::vector<CommandSpec> r;
  // Matches the 16 rows below, so the vector does not reallocate while it fills; a wrong number
  // would cost only time.
  r.reserve(16);
  // The rows from here to `mirror` have commands of their own.
  r.push_back(row("erase", "Erase", {"Modify", "Erase"}, {"e", "delete"}, "{handles?: [hex]} (default: selection)",
                  make_erase, run_erase));
  r.push_back(row("move", "Move", {"Modify", "Move"}, {"m"}, "{handles?, from?: [x,y], to?: [x,y] | delta: [dx,dy]}",
                  make_move, run_move));
  r.push_back(row("copy", "Copy", {"Modify", "Copy"}, {"co", "cp"}, "{handles?, delta: [dx,dy] | from,to, count?: n}",
                  make_copy, run_copy));
  r.push_back(row("rotate", "Rotate", {"Modify", "Rotate"}, {"ro"},
                  "{handles?, base: [x,y], angle (degrees), copy?: bool}", make_rotate, run_rotate));
  r.push_back(row("scale", "Scale", {"Modify", "Scale"}, {"sc"}, "{handles?, base: [x,y], factor, copy?: bool}",
                  make_scale, run_scale));
  r.push_back(row("mirror", "Mirror", {"Modify", "Mirror"}, {"mi"}, "{handles?, p1, p2, erase?: bool}", make_mirror,
                  run_mirror));
  // From this row to the end of the module the run function is lrun, which ignores its parameters.
  // The parameter text therefore describes a form that nothing here checks yet.
  r.push_back(row("stretch", "Stretch", {"Modify", "Stretch"}, {"s"}, "{window: [[x,y],[x,y]], delta: [dx,dy]}",
                  later, lrun));
  r.push_back(row("offset", "Offset", {"Modify", "Offset"}, {"o"},
                  "{handle, distance, side: [x,y], erase?: bool, layer?: \"source\"|\"current\"}", later, lrun));
  r.push_back(row("trim", "Trim", {"Modify", "Trim"}, {"tr"},
                  "{handle, pick: [x,y] | fence: [[x,y],...] | crossing: [[x,y],[x,y]], edges?: [hex], edgeMode?: "
                  "\"extend\"|\"none\", mode?: \"quick\"|\"standard\"}",
                  later, lrun));
  r.push_back(row("extend", "Extend", {"Modify", "Extend"}, {"ex"},
                  "{handle, pick: [x,y] | fence: [[x,y],...] | crossing: [[x,y],[x,y]], edges?: [hex], edgeMode?: "
                  "\"extend\"|\"none\"}",
                  later, lrun));
  r.push_back(row("fillet", "Fillet", {"Modify", "Fillet"}, {"f"},
                  "{h1, p1, h2, p2, radius?, trim?: bool} (lines, arcs, circles) | {handle, polyline: true, radius?}",
                  later, lrun));
  r.push_back(row("chamfer", "Chamfer", {"Modify", "Chamfer"}, {"cha"},
                  "{h1, p1, h2, p2, d1?, d2? | length, angle (degrees), trim?: bool} | {handle, polyline: true, d1?, "
                  "d2? | length, angle}",
                  later, lrun));
  r.push_back(row("explode", "Explode", {"Modify", "Explode"}, {"x"}, "{handles?}", later, lrun));
  r.push_back(row("break", "Break", {"Modify", "Break"}, {"br"}, "{handle, p1, p2}", later, lrun));
  // Scripted form only: no machine.
  r.push_back(row("breakatpoint", "Break At Point", {"Modify", "Break At Point"}, {}, "{handle, at}", nullptr, lrun));
  r.push_back(row("join", "Join", {"Modify", "Join"}, {"j"}, "{handles?}", later, lrun));
  return r;
}

// Returns the 16 modify rows followed by the 11 of modify2. The push order in the two specs
// functions is the registry order, so moving a line there moves the row.
std::span<const CommandSpec> rows() {
  // Filled once, on the first call, and const afterwards. The returned span points into this
  // vector, which lives until the program ends.
  static const std::vector<CommandSpec> all = [] {
    // Unqualified, this finds the specs of the enclosing modify namespace; the second module's
    // function of the same name needs its prefix.
    std::vector<CommandSpec> r = specs();
    std::vector<CommandSpec> second = modify2::specs();
    r.insert(r.end(), second.begin(), second.end());
    return r;
  }();
  return all;
}

}  // namespace modify

namespace modify2 {

// Every row here uses the placeholder pair, so a call gets the not-built error whatever its
// parameters are.
std::vector<CommandSpec> specs() {
  const auto later = later_machine;
  const auto lrun = later_run;
  std::vector<CommandSpec> r;
  // One slot for each of the 11 rows below.
  r.reserve(11);
  // One row covers all the polyline edits: `option` selects the edit, and the names in brackets
  // after a parameter tell which option or action it belongs to. `splinedit` is described in the
  // same way.
  r.push_back(row("pedit", "Polyline", {"Modify", "Object", "Polyline"}, {"pe"},
                  "{handle | handles, option: close|open|join|width|fit|spline|decurve|reverse|ltypegen|vertex, "
                  "width?, handles2? (join), fuzz?, action?: move|insert|straighten|break|width|regen, index?, index2? "
                  "(straighten, break), to?, startWidth?, endWidth?, tangents?: [{index, angle (deg) | direction}] "
                  "(fit), convert?: bool}",
                  later, lrun));
  r.push_back(row("splinedit", "Spline", {"Modify", "Object", "Spline"}, {"spe"},
                  "{handle, option: "
                  "close|open|join|reverse|refit|purge|polyline|move|fitmove|fitadd|fitdelete|kink|tangents|tolerance|"
                  "vertexadd|vertexmove|vertexdelete|weight|elevate, handles2? (join), fit?, index?, to?, before?: bool "
                  "(fitadd), at? (kink, vertexadd), start?, end? (tangent directions; null = default), tolerance?, "
                  "weight?, order? (elevate), precision?}",
                  later, lrun));
  // The alternatives between bars are different ways to give the new length; a handle alone is
  // described as a measurement.
  r.push_back(row("lengthen", "Lengthen", {"Modify", "Lengthen"}, {"len"},
                  "{handle, pick?: [x,y] (end), delta? | deltaAngle? (deg) | percent? | total? | totalAngle? (deg) | "
                  "to?: [x,y]} ({handle} alone measures)",
                  later, lrun));
  r.push_back(row("align", "Align", {"Modify", "3D Operations", "Align"}, {"al"},
                  "{handles?, s1, d1, s2?, d2?, scale?: bool}", later, lrun));
  r.push_back(row("blend", "Blend", {"Modify", "Blend"}, {"blendcurves"},
                  "{h1, p1, h2, p2, continuity?: tangent|smooth}", later, lrun));
  // Empty menu and alias lists: this row is known by its id only.
  r.push_back(row("reverse", "Reverse", {}, {}, "{handles?} (lines, polylines, 3D polylines, splines)", later, lrun));
  r.push_back(row("ncopy", "Copy Nested Objects", {"Modify", "Copy Nested Objects"}, {},
                  "{handle (block reference), pick?: [x,y] (nearest nested object; default all), delta? | from,to}",
                  later, lrun));
  r.push_back(row("chspace", "Change Space", {"Modify", "Change Space"}, {},
                  "{handles?, to?: \"model\" | layout name, viewport?: handle}", later, lrun));
  r.push_back(row("flatten", "Flatten Objects", {"Modify", "Flatten Objects"}, {},
                  "{handles?} (z = 0, 3D polylines become polylines)", later, lrun));
  r.push_back(row("arraypath", "Path Array", {"Modify", "Array", "Path Array"}, {},
                  "{handles?, path (handle), count? (default 6) | spacing?, align?: bool (default true)}", later, lrun));
  r.push_back(row("textedit", "Edit Text...", {"Modify", "Object", "Edit Text..."}, {"ed", "ddedit"},
                  "{handle, text} (text, mtext, attribute definitions, dimension text override)", later, lrun));
  return r;
}

}  // namespace modify2

}  // namespace kavrel::engine::cmd
