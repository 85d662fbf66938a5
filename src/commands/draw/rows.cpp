// The drawing commands' registry rows, in registry order.
#include <vector>

#include "commands/draw/draw.hpp"
#include "commands/rows.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::draw {

namespace {

// Builds the table that ties each drawing command's id to its label, menu path, aliases, parameter
// text, interactive maker and JSON runner. build_rows fills the vector in registry order and rows
// hands out a view of the one copy, made on the first call. Several ids share a runner, which
// tells the cases apart by the JSON keys it receives and not by the row it was reached through. A
// new variant therefore needs its own maker, but often no new runner.
std::vector<CommandSpec> build_rows() {
  std::vector<CommandSpec> r;
  // Equals the number of rows pushed below. It only avoids reallocation, so a table that outgrows
  // it is still built correctly.
  r.reserve(46);
  // [SECTION] draw
  r.push_back(family_row("line", "Line", {"Draw", "Line"}, {"l"},
                         "{points: [[x,y],...], closed?: bool}", make_line,
                         run_line));
  // Neighbouring string literals are joined without a separator, so each broken line of a
  // parameter text has to carry its own trailing space, as after "startWidth," here.
  r.push_back(family_row("pline", "Polyline", {"Draw", "Polyline"}, {"pl"},
                         "{vertices: [[x,y] | {p:[x,y], bulge, startWidth, "
                         "endWidth}], closed?, width?}",
                         make_pline, run_pline));
  // This general row has its own runner; the circle.* rows below go through run_circle_variant or
  // the two tangent runners.
  r.push_back(family_row(
      "circle", "Circle", {"Draw", "Circle", "Center, Radius"}, {"c"},
      "{center, radius} | {center, diameter} | {p1, p2} | {p1, p2, p3}",
      make_circle, run_circle));
  // In this text start and end are either points or angles in degrees. run_arc tells them apart by
  // whether all of start, center and end read as points.
  r.push_back(family_row("arc", "Arc", {"Draw", "Arc", "3 Points"}, {"a"},
                         "{p1, p2, p3} | {center, radius, start, end "
                         "(degrees)} | {start, center, end}",
                         make_arc, run_arc));
  r.push_back(family_row(
      "rectang", "Rectangle", {"Draw", "Rectangle"}, {"rec", "rectangle"},
      "{p1, p2 | dimensions: [l, w] (p2 picks the quadrant) | area + "
      "length|breadth, rotation? (deg), "
      "fillet?, chamfer?: [d1, d2], width?, elevation?, thickness?}",
      make_rectang, run_rectang2));
  r.push_back(family_row(
      "polygon", "Polygon", {"Draw", "Polygon"}, {"pol"},
      "{sides, center, radius, inscribed?: bool, angle?: deg to a vertex "
      "(inscribed) or edge midpoint "
      "(default: bottom edge horizontal)} | {sides, edge: [[x,y],[x,y]]}",
      make_polygon, run_polygon));
  // Shares make_ellipse with ellipse.axis further down; the two rows differ in their runners and
  // so in the JSON they describe.
  r.push_back(family_row("ellipse", "Ellipse", {"Draw", "Ellipse", "Center"},
                         {"el"},
                         "{center, major: [dx,dy], ratio, start?, end? "
                         "(degrees)} | {isocircle: {center, radius | "
                         "diameter, plane?}}",
                         make_ellipse, run_ellipse));
  r.push_back(family_row("point", "Point", {"Draw", "Point", "Single Point"},
                         {"po"}, "{at: [x,y]} | {points: [...]}", make_point,
                         run_point));
  // Has its own maker but shares run_point with the row above, so the JSON side is the same for
  // both ids.
  r.push_back(family_row("point.multiple", "Multiple Point",
                         {"Draw", "Point", "Multiple Point"}, {},
                         "{points: [...]}", make_point_multiple, run_point));
  r.push_back(family_row(
      "xline", "Construction Line", {"Draw", "Construction Line"}, {"xl"},
      "{base, through} | {base, angle (degrees)} | {base, hor|ver: true} | "
      "{vertex, start, end} "
      "(bisect) | {handle, distance, side} | {handle, through} (offset)",
      make_xline, run_xline2));
  r.push_back(family_row("ray", "Ray", {"Draw", "Ray"}, {}, "{base, through}",
                         make_ray, run_ray));
  r.push_back(
      family_row("spline", "Spline", {"Draw", "Spline", "Fit Points"}, {"spl"},
                 "{fit: [[x,y],...], closed?, knots?: chord|sqrt|uniform, "
                 "startTangent?, endTangent? ([dx,dy]), "
                 "tolerance?} | {control: [...], degree?} | {object: "
                 "handle|true, handles?} (polyline to spline)",
                 make_spline, run_spline));
  r.push_back(family_row("donut", "Donut", {"Draw", "Donut"},
                         {"do", "doughnut"}, "{center, inside, outside}",
                         make_donut, run_donut));
  r.push_back(family_row("text", "Single Line Text",
                         {"Draw", "Text", "Single Line Text"}, {"dt", "dtext"},
                         "{at, text, height?, rotation? (degrees), justify?: "
                         "L|C|R|M|TL|TC|TR|ML|MC|MR|BL|BC|BR}",
                         make_text, run_text));
  r.push_back(family_row("mtext", "Multiline Text",
                         {"Draw", "Text", "Multiline Text..."}, {"t", "mt"},
                         "{at, text, height?, width?, attach?: 1..9 | "
                         "justify?: TL..BR, rotation?, style?, lineSpacing?, "
                         "lineSpacingExact?, list?: bullet|number|lower|upper, "
                         "indent?, firstIndent?, rightIndent?, tabs?: "
                         "[..], align?: left|center|right|justify|distributed, "
                         "columns?: {type: static|dynamic, count?, "
                         "gutter?, height, heights?, reversed?}} (indents and "
                         "tabs in text heights; width = one column)",
                         make_mtext, run_mtext));
  // [SECTION] draw2
  r.push_back(family_row(
      "arc.sce", "Start, Center, End", {"Draw", "Arc", "Start, Center, End"},
      {}, "{start, center, end}", make_arc_sce, run_arc_variant));
  // run_arc_variant tries end before angle, so a request that also carries an end point gets the
  // start, center, end arc even under this id.
  r.push_back(family_row("arc.sca", "Start, Center, Angle",
                         {"Draw", "Arc", "Start, Center, Angle"}, {},
                         "{start, center, angle (degrees, + = CCW)}",
                         make_arc_sca, run_arc_variant));
  // The sign of length is passed on unchanged to the arc construction, which is how a negative
  // chord can ask for the major arc.
  r.push_back(
      family_row("arc.scl", "Start, Center, Length",
                 {"Draw", "Arc", "Start, Center, Length"}, {},
                 "{start, center, length (chord; negative = major arc)}",
                 make_arc_scl, run_arc_variant));
  // With start and end but no center, angle is tried first, then direction, then radius.
  r.push_back(family_row(
      "arc.sea", "Start, End, Angle", {"Draw", "Arc", "Start, End, Angle"}, {},
      "{start, end, angle (degrees, + = CCW)}", make_arc_sea, run_arc_variant));
  // The direction may be a number or a vector: 90 and [0, 2] mean the same tangent, since only the
  // vector's angle is used.
  r.push_back(family_row("arc.sed", "Start, End, Direction",
                         {"Draw", "Arc", "Start, End, Direction"}, {},
                         "{start, end, direction (degrees | [dx,dy])}",
                         make_arc_sed, run_arc_variant));
  // radius is used only when neither a usable angle nor a usable direction is given.
  r.push_back(family_row("arc.ser", "Start, End, Radius",
                         {"Draw", "Arc", "Start, End, Radius"}, {},
                         "{start, end, radius (negative = major arc)}",
                         make_arc_ser, run_arc_variant));
  // For JSON this equals arc.sce, as keys have no order. The separate maker matters interactively,
  // where the center is asked for first.
  r.push_back(family_row(
      "arc.cse", "Center, Start, End", {"Draw", "Arc", "Center, Start, End"},
      {}, "{center, start, end}", make_arc_cse, run_arc_variant));
  // Same JSON keys as arc.sca; only the order of the interactive prompts differs.
  r.push_back(family_row("arc.csa", "Center, Start, Angle",
                         {"Draw", "Arc", "Center, Start, Angle"}, {},
                         "{center, start, angle (degrees)}", make_arc_csa,
                         run_arc_variant));
  // The last of the nine rows that share run_arc_variant. The continuation below needs a runner of
  // its own because it can start from an existing curve.
  r.push_back(family_row("arc.csl", "Center, Start, Length",
                         {"Draw", "Arc", "Center, Start, Length"}, {},
                         "{center, start, length (chord)}", make_arc_csl,
                         run_arc_variant));
  // The second form needs both start and direction; with only one of them the runner goes back to
  // the last line or arc.
  r.push_back(family_row(
      "arc.continue", "Continue", {"Draw", "Arc", "Continue"}, {},
      "{end} (tangent from the last line/arc) | {start, direction, end}",
      make_arc_continue, run_arc_continue));
  // run_circle_variant looks for center with diameter first and for p1 with p2 second, whichever
  // of the three circle rows called it.
  r.push_back(family_row(
      "circle.cd", "Center, Diameter", {"Draw", "Circle", "Center, Diameter"},
      {}, "{center, diameter}", make_circle_cd, run_circle_variant));
  r.push_back(family_row("circle.2p", "2 Points",
                         {"Draw", "Circle", "2 Points"}, {}, "{p1, p2}",
                         make_circle_2p, run_circle_variant));
  // Unlike circle.2p, the maker collects three points; on the JSON side both ids reach
  // circle_through with the same parameters.
  r.push_back(family_row("circle.3p", "3 Points",
                         {"Draw", "Circle", "3 Points"}, {}, "{p1, p2, p3}",
                         make_circle_3p, run_circle_variant));
  r.push_back(family_row("circle.ttr", "Tan, Tan, Radius",
                         {"Draw", "Circle", "Tan, Tan, Radius"}, {},
                         "{h1, p1, h2, p2, radius} (lines, circles, arcs, "
                         "polyline segments; nearest solution to the picks)",
                         make_circle_ttr, run_circle_ttr));
  r.push_back(family_row(
      "circle.ttt", "Tan, Tan, Tan", {"Draw", "Circle", "Tan, Tan, Tan"}, {},
      "{h1, p1, h2, p2, h3, p3}", make_circle_ttt, run_circle_ttt));
  r.push_back(family_row("ellipse.axis", "Axis, End",
                         {"Draw", "Ellipse", "Axis, End"}, {},
                         "{p1, p2, distance} | {p1, p2, p3} (axis endpoints, "
                         "then half the other axis)",
                         make_ellipse, run_ellipse_axis));
  r.push_back(family_row("ellipse.arc", "Elliptical Arc",
                         {"Draw", "Ellipse", "Arc"}, {},
                         "{center, major: [dx,dy], ratio, start, end "
                         "(degrees)} | {p1, p2, distance, start, end}",
                         make_ellipse_arc, run_ellipse_arc));
  r.push_back(family_row("divide", "Divide", {"Draw", "Point", "Divide"},
                         {"div"}, "{handle, segments, block?, align?: bool}",
                         make_divide, run_divide));
  r.push_back(family_row(
      "measure", "Measure", {"Draw", "Point", "Measure"}, {"me"},
      "{handle, length, block?, align?: bool, from?: [x,y] (end to start at)}",
      make_measure, run_measure));
  // The label is the shape, because the menu path already names the family. The runner accepts all
  // the forms listed here and takes the first usable one in the order corners, points, freehand,
  // handle.
  r.push_back(family_row("revcloud", "Rectangular",
                         {"Draw", "Revision Cloud", "Rectangular"}, {},
                         "{p1, p2} | {points: [...]} | {freehand: [...]} | "
                         "{handle}, arcLength?, style?: "
                         "normal|calligraphy, reverse?",
                         make_revcloud, run_revcloud));
  // The text lists only the form that suits this entry, but the runner is the general one and also
  // accepts style, reverse and the other boundaries. Points given here keep every corner.
  r.push_back(family_row("revcloud.polygonal", "Polygonal",
                         {"Draw", "Revision Cloud", "Polygonal"}, {},
                         "{points: [[x,y],...], arcLength?}",
                         make_revcloud_polygonal, run_revcloud));
  // A freehand path is divided evenly along its whole length, so the same coordinates give a
  // different cloud under `freehand` than under `points`.
  r.push_back(family_row("revcloud.freehand", "Freehand",
                         {"Draw", "Revision Cloud", "Freehand"}, {},
                         "{freehand: [[x,y],...], arcLength?}",
                         make_revcloud_freehand, run_revcloud));
  r.push_back(family_row("wipeout", "Wipeout", {"Draw", "Wipeout"}, {},
                         "{points: [[x,y],...]} | {handle (closed polyline), "
                         "erase?: bool} | {frames: on|off|display}",
                         make_wipeout, run_wipeout));
  r.push_back(family_row("3dpoly", "3D Polyline", {"Draw", "3D Polyline"},
                         {"3p"}, "{points: [[x,y,z?],...], closed?}",
                         make_3dpoly, run_3dpoly));
  // The escape in this text and in the multiline rows is a right arrow, separating the parameters
  // from the result.
  r.push_back(family_row("helix", "Helix", {"Draw", "Helix"}, {},
                         "{center, baseRadius, topRadius?, height?, turns?, "
                         "ccw?, startAngle? (degrees)} \u2192 {handle}",
                         make_helix, run_helix));
  // Has a maker and a runner separate from the spline row, although that row's text lists a
  // control form as well.
  r.push_back(family_row(
      "spline.cv", "Control Vertices", {"Draw", "Spline", "Control Vertices"},
      {}, "{control: [[x,y],...], degree?: 1..10 (default 3), closed?}",
      make_spline_cv, run_spline_cv));
  r.push_back(family_row(
      "centermark", "Center Mark", {"Draw", "Center Mark"}, {},
      "{handle | handles} (circles/arcs; lines on the CENTER linetype)",
      make_centermark, run_centermark));
  r.push_back(family_row("centerline", "Center Line", {"Draw", "Center Line"},
                         {}, "{h1, h2} (two lines)", make_centerline,
                         run_centerline));
  // [SECTION] draw2::mline
  r.push_back(family_row("mline", "Multiline", {"Draw", "Multiline"}, {"ml"},
                         "{points, scale?, justification?: top|zero|bottom, "
                         "style?, closed?} \u2192 {handle}",
                         make_mline, run_mline));
  // The only row with nullptr in place of a maker: it has no interactive machine, so code that
  // uses the maker has to allow for null.
  r.push_back(family_row("mlstyle", "Multiline Style...",
                         {"Format", "Multiline Style..."}, {},
                         "{} \u2192 styles | {name, description?, elements?: "
                         "[{offset, color?, linetype?}], fill?: "
                         "color|false, joints?, startCaps?/endCaps?: {line?, "
                         "outerArc?, innerArcs?, angle? (degrees)}, "
                         "copyFrom?, current? (default true)} | {delete: name} "
                         "| {name, rename: newName}",
                         nullptr, run_mlstyle));
  // Sits under the Modify menu and its alias begins with a hyphen; the place in this table does
  // not depend on the menu.
  r.push_back(family_row("mledit", "Multiline...",
                         {"Modify", "Object", "Multiline..."}, {"-mledit"},
                         "{tool: cc|oc|mc|ct|ot|cj, first, p1, second, p2} | "
                         "{tool: av|dv, handle, point} | {tool: "
                         "cs|ca|wa, handle, p1, p2} (handles of multilines; "
                         "points pick segments and sides)",
                         make_mledit, run_mledit));
  return r;
}

} // namespace

// The view stays valid until the program ends, because the vector behind it is static, const and
// never rebuilt.
std::span<const CommandSpec> rows() {
  // Initialised on the first call, exactly once even when threads call together; later calls only
  // return the view.
  static const std::vector<CommandSpec> specs = build_rows();
  return specs;
}

} // namespace kavrel::commands::draw
