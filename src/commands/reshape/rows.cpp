// The registry rows of the second modify module, in registry order.
#include <vector>

#include "commands/reshape/arraypath.hpp"
#include "commands/reshape/reshape.hpp"
#include "commands/reshape/splinedit/splinedit.hpp"
#include "commands/rows.hpp"
#include "engine/session.hpp"

namespace kavrel::commands {

namespace reshape {

// Each row pairs an interactive factory (make_...), which gets only the session, with a one-shot
// function (run_...) that takes its arguments as JSON. The brace text describes those JSON
// arguments for readers and checks nothing, so it must be changed by hand together with the run
// function. Its pieces are joined by the compiler, so a space missing at the end of a piece fuses
// two words.
std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> r;
  r.reserve(11);
  // The action, index, index2 and to arguments go with the vertex option. Tangent angles are in
  // degrees here, while fit_vertices takes unit directions, one optional entry per vertex.
  r.push_back(family_row(
      "pedit", "Polyline", {"Modify", "Object", "Polyline"}, {"pe"},
      "{handle | handles, option: "
      "close|open|join|width|fit|spline|decurve|reverse|ltypegen|vertex, "
      "width?, handles2? (join), fuzz?, action?: "
      "move|insert|straighten|break|width|regen, index?, index2? "
      "(straighten, break), to?, startWidth?, endWidth?, tangents?: [{index, "
      "angle (deg) | direction}] "
      "(fit), convert?: bool}",
      make_pedit, run_pedit));
  // This pair lives in the nested splinedit namespace and so needs the qualifier. The order that
  // elevate takes is the degree plus one, so a cubic has order 4.
  r.push_back(family_row("splinedit", "Spline", {"Modify", "Object", "Spline"},
                         {"spe"},
                         "{handle, option: "
                         "close|open|join|reverse|refit|purge|polyline|move|"
                         "fitmove|fitadd|fitdelete|kink|tangents|tolerance|"
                         "vertexadd|vertexmove|vertexdelete|weight|elevate, "
                         "handles2? (join), fit?, index?, to?, before?: bool "
                         "(fitadd), at? (kink, vertexadd), start?, end? "
                         "(tangent directions; null = default), tolerance?, "
                         "weight?, order? (elevate), precision?}",
                         splinedit::make_splinedit, splinedit::run_splinedit));
  // Angles are in degrees in this row but in radians inside LengthenMode: a deltaAngle of 90 has
  // to arrive there as about 1.5708.
  r.push_back(family_row("lengthen", "Lengthen", {"Modify", "Lengthen"},
                         {"len"},
                         "{handle, pick?: [x,y] (end), delta? | deltaAngle? "
                         "(deg) | percent? | total? | totalAngle? (deg) | "
                         "to?: [x,y]} ({handle} alone measures)",
                         make_lengthen, run_lengthen));
  // s2 and d2 belong together, since align_matrix takes the second pair as one optional value.
  r.push_back(family_row("align", "Align", {"Modify", "3D Operations", "Align"},
                         {"al"}, "{handles?, s1, d1, s2?, d2?, scale?: bool}",
                         make_align, run_align));
  // p1 and p2 choose which end of each curve is bridged, so they matter even when the handles are
  // known.
  r.push_back(family_row("blend", "Blend", {"Modify", "Blend"}, {"blendcurves"},
                         "{h1, p1, h2, p2, continuity?: tangent|smooth}",
                         make_blend, run_blend));
  // The kinds named here must match reversible() in reverse.cpp, which skips other kinds without
  // an error. Both lists are empty for this row.
  r.push_back(family_row("reverse", "Reverse", {}, {},
                         "{handles?} (lines, polylines, 3D polylines, splines)",
                         make_reverse, run_reverse));
  r.push_back(family_row("ncopy", "Copy Nested Objects",
                         {"Modify", "Copy Nested Objects"}, {},
                         "{handle (block reference), pick?: [x,y] (nearest "
                         "nested object; default all), delta? | from,to}",
                         make_ncopy, run_ncopy));
  // The interactive form passes neither a target nor a viewport to chspace; those two can be named
  // only through the JSON arguments.
  r.push_back(
      family_row("chspace", "Change Space", {"Modify", "Change Space"}, {},
                 "{handles?, to?: \"model\" | layout name, viewport?: handle}",
                 make_chspace, run_chspace));
  r.push_back(family_row("flatten", "Flatten Objects",
                         {"Modify", "Flatten Objects"}, {},
                         "{handles?} (z = 0, 3D polylines become polylines)",
                         make_flatten, run_flatten));
  // The path is a separate argument from the handles that are arrayed, and count and spacing are
  // alternatives.
  r.push_back(family_row("arraypath", "Path Array",
                         {"Modify", "Array", "Path Array"}, {},
                         "{handles?, path (handle), count? (default 6) | "
                         "spacing?, align?: bool (default true)}",
                         make_arraypath, run_arraypath));
  // The kinds listed are those for which text_of returns a text.
  r.push_back(family_row("textedit", "Edit Text...",
                         {"Modify", "Object", "Edit Text..."}, {"ed", "ddedit"},
                         "{handle, text} (text, mtext, attribute definitions, "
                         "dimension text override)",
                         make_textedit, run_textedit));
  return r;
}

} // namespace reshape

} // namespace kavrel::commands
