// The hatch family's registry rows, in their fixed order.
#include "commands/hatch/hatch.hpp"
#include "commands/rows.hpp"

namespace kavrel::commands::hatch {

// Builds the rows that register the hatch family's five commands. Each row ties an id, label, menu
// path, aliases and parameter help to a factory for the interactive machine and to the function
// that runs the command from JSON. Region passes nullptr as its factory and so has only the JSON
// runner.
std::vector<CommandSpec> specs() {
  using V = std::vector<std::string_view>;
  // The parameter help is plain text that nothing checks against the code: a key added to
  // HatchSettings::from, for example, has to be written in here by hand. Adjacent literals are
  // joined as they stand, so the space at the end of a piece is what separates its last word from
  // the next piece.
  return {
      family_row(
          kHatchId, "Hatch...", V{"Draw", "Hatch..."}, V{"h", "bh", "-hatch"},
          "{points?: [[x,y]] (internal points) | handles?: [hex] (closed "
          "objects), pattern?: \"ANSI31\", scale?, "
          "angle? (degrees), associative? (HPASSOC), separate? (HPSEPARATE: a "
          "hatch per point/object), origin?: "
          "[x,y] (HPORIGIN) | originMode?: "
          "\"current\"|\"bottomLeft\"|\"bottomRight\"|\"topLeft\"|\"topRight\"|"
          "\"center\" (HPORIGINMODE), style?: \"normal\"|\"outer\"|\"ignore\" "
          "(HPISLANDDETECTION)} \u2014 gaps up "
          "to HPGAPTOL close",
          make_hatch_machine, run_hatch),
      family_row(kGradientId, "Gradient...", V{"Draw", "Gradient..."}, V{"gd"},
                 "{points? | handles?, color1?, color2?, angle?}",
                 make_gradient_machine, run_gradient),
      family_row(kBoundaryId, "Boundary...", V{"Draw", "Boundary..."},
                 V{"bo", "bpoly"}, "{points: [[x,y]]}", make_boundary_machine,
                 run_boundary),
      family_row(kRegionId, "Region", V{"Draw", "Region"}, V{"reg"},
                 "{handles?}", nullptr, run_region),
      family_row(kHatchEditId, "Hatch Edit", V{"Modify", "Object", "Hatch..."},
                 V{"he", "-hatchedit"},
                 "{handles?, pattern?, scale?, angle?, associative?: bool "
                 "(false unlinks; true links each loop to a closed "
                 "object of the same shape, or to `boundary` objects), "
                 "boundary?: [hex], style?, origin? | originMode?, "
                 "separate?: true, recreate?: \"polyline\"|\"region\", "
                 "associate?: bool (link to the recreated boundary)}",
                 edit::make_machine, edit::run_hatchedit),
  };
}

} // namespace kavrel::commands::hatch
