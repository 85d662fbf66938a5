// The annotation family's registry rows: the dimension creation commands,
// quick dimension, and the leader, style, association, text-edit and
// dimension-edit rows whose commands arrive later (they resolve and say they
// are unavailable until then).
#include <string_view>
#include <vector>

#include "commands/annotate/annotate.hpp"
#include "commands/annotate/qdim/qdim.hpp"
#include "commands/rows.hpp"

namespace kavrel::commands::annotate {

namespace {

using V = std::vector<std::string_view>;

// A row whose machine and JSON form `install_edits` and `wire_leader_rows`
// fill in below.
CommandSpec to_wire(std::string_view id, std::string_view label, V menu, V aliases, std::string_view params) {
  // Both function slots start null, so a row made here can do nothing until a later pass over the
  // list fills them. The lists are taken by value and moved on, which spares a second copy.
  return family_row(id, label, std::move(menu), std::move(aliases), params, nullptr, nullptr);
}

// Builds the list in two stages: first the rows are appended, then the wiring passes go over the
// finished list. The vector may reallocate as it grows, so a pointer or reference to a row must
// not be kept across a push_back.
std::vector<CommandSpec> build_rows() {
  std::vector<CommandSpec> r;
  // The last text describes the JSON parameters: `?` marks an optional one and `|` separates
  // alternative forms. It is plain text that the compiler cannot check against the run function,
  // so change the two together.
  r.push_back(family_row("dimlinear", "Linear", V{"Dimension", "Linear"}, V{"dli", "dimlin"},
                         "{p1, p2, at, rotation? (degrees; default: horizontal/vertical from `at`), text?} | "
                         "{object: hex, at} (associative)",
                         make_linear, run_linear));
  r.push_back(family_row("dimaligned", "Aligned", V{"Dimension", "Aligned"}, V{"dal", "dimali"},
                         "{p1, p2, at, text?}", make_aligned, run_aligned));
  // This row and the next share radial() in radial.cpp, where {center, point} takes precedence
  // over `handle` and `at` counts in the handle form alone.
  r.push_back(family_row("dimradius", "Radius", V{"Dimension", "Radius"}, V{"dra", "dimrad"},
                         "{handle, at?} | {center, point}", make_radius, run_radius));
  r.push_back(family_row("dimdiameter", "Diameter", V{"Dimension", "Diameter"}, V{"ddi", "dimdia"},
                         "{handle, at?} | {center, point}", make_diameter, run_diameter));
  r.push_back(family_row("dimangular", "Angular", V{"Dimension", "Angular"}, V{"dan", "dimang"},
                         "{vertex, p1, p2, at} | {lines: [hex, hex], at} | {arc: hex, at} (associative)",
                         make_angular, run_angular));
  r.push_back(family_row("dimarc", "Arc Length", V{"Dimension", "Arc Length"}, V{"dar"}, "{handle, at}",
                         make_arclen, run_arclen));
  r.push_back(family_row("dimordinate", "Ordinate", V{"Dimension", "Ordinate"}, V{"dor", "dimord"},
                         "{feature, leader, xtype?: bool}", make_ordinate, run_ordinate));
  r.push_back(family_row("dimcontinue", "Continue", V{"Dimension", "Continue"}, V{"dco", "dimcont"},
                         "{points: [[x,y]...]} (continues the last linear dimension)", make_continue, run_continue));
  r.push_back(family_row("dimbaseline", "Baseline", V{"Dimension", "Baseline"}, V{"dba", "dimbase"},
                         "{points: [[x,y]...]} (baseline from the last linear dimension)", make_baseline,
                         run_baseline));
  // The machine and the run function come from the nested qdim namespace. The mode words listed
  // here mirror the Mode enum in qdim.hpp, so a new mode has to be added in both places. The empty
  // braces mean that the row has no aliases.
  r.push_back(family_row(
      "qdim", "Quick Dimension", V{"Dimension", "Quick Dimension"}, {},
      "{handles?, at: [x,y] (dimension line position), mode?: "
      "continuous|staggered|baseline|ordinate|radius|diameter (default continuous), vertical?: bool (default: from "
      "`at`), datum?: [x,y] (baseline and ordinate; default the first point, or the origin for ordinate), add?: "
      "[[x,y]], remove?: [[x,y]] (dimension points; removes those within `tolerance`)}",
      qdim::make_qdim, qdim::run));
  // Runs the same machine and JSON function as dimlinear under a second id, so a change to
  // make_linear or run_linear changes both commands.
  r.push_back(family_row("dim", "Dimension", V{"Dimension", "Dimension"}, {}, "{p1, p2, at}", make_linear,
                         run_linear));
  // From here on the rows go through to_wire and carry no functions yet; their id, label, menu
  // path, aliases and parameter text are already final at this point.
  r.push_back(to_wire("mleader", "Multileader", V{"Dimension", "Multileader"}, V{"mld"},
                      "{points: [[arrow], ..., [landing]] ([location] with leaderType none), text?, leaderType?: "
                      "straight|spline|none, block?: name, blockAttach?: center|insertion}"));
  // An empty menu list gives the row no menu path; the command is still known by its id and its
  // alias.
  r.push_back(to_wire("leader", "Leader", {}, V{"lead"}, "{points: [[x,y]...], text?}"));
  r.push_back(to_wire("dimstyle.update", "Update", V{"Dimension", "Update"}, {}, "{handles?}"));
  r.push_back(to_wire("dimoverride", "Override", V{"Dimension", "Override"}, V{"dov", "dimover"},
                      "{handles?, <DimStyle fields or DIM* variables: values>, clear?: bool, text?: override text}"));
  r.push_back(to_wire("dimreassociate", "Reassociate Dimensions", V{"Dimension", "Reassociate Dimensions"}, V{"dre"},
                      "{handles?} (dimensions; attaches their definition points to the objects under them)"));
  r.push_back(to_wire("dimdisassociate", "Disassociate Dimensions", {}, V{"dda"}, "{handles?}"));
  // The dotted ids give each text position its own menu entry under Align Text, while the plain
  // dimtedit row below has no menu path and takes the position as `mode` instead.
  r.push_back(to_wire("dimtedit.home", "Home", V{"Dimension", "Align Text", "Home"}, {}, "{handles?}"));
  // Unlike its neighbours, this entry needs a value besides the handles: `angle` is listed without
  // a question mark.
  r.push_back(to_wire("dimtedit.angle", "Angle", V{"Dimension", "Align Text", "Angle"}, {},
                      "{handles?, angle: degrees}"));
  r.push_back(to_wire("dimtedit.left", "Left", V{"Dimension", "Align Text", "Left"}, {}, "{handles?}"));
  r.push_back(to_wire("dimtedit.center", "Center", V{"Dimension", "Align Text", "Center"}, {}, "{handles?}"));
  r.push_back(to_wire("dimtedit.right", "Right", V{"Dimension", "Align Text", "Right"}, {}, "{handles?}"));
  r.push_back(to_wire("dimtedit", "Dimension Text Edit", {}, V{"dimted"},
                      "{handles?, at?: [x,y], mode?: home|angle|left|center|right, angle?}"));
  r.push_back(to_wire("dimspace", "Dimension Space", V{"Dimension", "Dimension Space"}, {},
                      "{base: hex, handles: [hex], spacing?: number (default DIMDLI)}"));
  r.push_back(to_wire("dimedit", "Dimension Edit", {}, V{"ded", "dimed"},
                      "{handles?, mode?: home|new|rotate|oblique (default home), text? (new: \"\" or \"<>\" = the "
                      "measurement), angle?: degrees (rotate: text angle; oblique: extension line angle, absent = "
                      "none)}"));
  r.push_back(to_wire("dimedit.oblique", "Oblique", V{"Dimension", "Oblique"}, {}, "{handles?, angle?: degrees}"));
  // The jog point and the text are optional here; the handle, the substitute centre and the line
  // location are not.
  r.push_back(to_wire("dimjogged", "Jogged", V{"Dimension", "Jogged"}, V{"djo", "jog"},
                      "{handle (arc or circle), centerOverride: [x,y], at: [x,y] (dimension line location), jog?: "
                      "[x,y], text?}"));
  r.push_back(to_wire("dimjogline", "Jogged Linear", V{"Dimension", "Jogged Linear"}, V{"djl"},
                      "{handle (linear or aligned dimension), at?: [x,y] (jog location; default between the text and "
                      "the first extension line), remove?: bool}"));
  // The text holds a multiplication sign outside ASCII in an ordinary string literal, so the
  // file's encoding has to be kept when it is edited.
  r.push_back(to_wire("dimbreak", "Dimension Break", V{"Dimension", "Dimension Break"}, {},
                      "{handles?, mode?: auto|manual|remove (default auto), objects?: [hex] (auto: the objects that "
                      "break; default all crossing objects), first?/second?: [x,y] (manual), size?: number (default "
                      "0.125 × DIMSCALE)}"));
  r.push_back(to_wire("diminspect", "Inspection", V{"Dimension", "Inspection"}, {},
                      "{handles?, shape?: round|angular|none (default round), label?: string, rate?: string (default "
                      "\"100%\"), remove?: bool}"));
  // The two wiring calls come after the last push_back because they work on the rows already in
  // the list. A to_wire row appended below them would keep its null functions.
  install_edits(r);
  wire_leader_rows(r);
  return r;
}

}  // namespace

// Hands out a view, not a copy. The span stays valid because the vector behind it is static, const
// and never resized once built; callers may keep pointers to rows while the program runs.
std::span<const CommandSpec> specs() {
  // Built on the first call and reused afterwards. The language makes this initialisation happen
  // once even when several threads arrive together, and building on demand avoids depending on the
  // order in which static objects of other source files are constructed.
  static const std::vector<CommandSpec> rows = build_rows();
  return rows;
}

}  // namespace kavrel::commands::annotate
