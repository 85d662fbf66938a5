// The array family's registry rows, in their fixed order.
#include "commands/array/array.hpp"
#include "commands/array/edit/edit.hpp"
#include "commands/rows.hpp"

namespace kavrel::commands::array {

// Builds the table that connects the array commands to their code. A row joins a command id and
// title with its menu path, aliases, a text describing its parameters, and a make_ and run_
// function pair. The rectangular, polar and path forms sit behind the general array row, while
// editing and closing take their functions from the edit namespace. The vector is built anew on
// every call.
std::vector<CommandSpec> specs() {
  using V = std::vector<std::string_view>;
  // The parameter descriptions are plain text that the compiler does not check against the run_
  // functions, so a changed parameter or default has to be changed here by hand as well. Adjacent
  // literals are joined with nothing between them, which is why a piece that ends between words
  // carries its own trailing space. An empty V{} means the row gives no entries for that list, as
  // with the menu path of "array".
  return {
      family_row("array", "Array", V{}, V{"ar"},
                 "{type?: \"rectangular\" (default) | \"polar\" | \"path\", "
                 "...the parameters of arrayrect, arraypolar or "
                 "arraypath}",
                 make_array, run_array),
      family_row("arrayrect", "Rectangular Array",
                 V{"Modify", "Array", "Rectangular Array"}, V{},
                 "{handles?, rows, cols, rowSpacing, colSpacing, levels? (1), "
                 "levelSpacing?, rowElevation?, axisAngle? "
                 "(degrees), base? ([x, y], default the objects' centre), "
                 "associative?: bool (default ARRAYASSOCIATIVITY, "
                 "on)} \u2192 {handle (the array, when associative), created "
                 "(copies)}",
                 make_rect, run_arrayrect),
      family_row("arraypolar", "Polar Array",
                 V{"Modify", "Array", "Polar Array"}, V{},
                 "{handles?, center, count, angle? (degrees, default 360), "
                 "rotate?: bool, rows? (1), rowSpacing?, "
                 "rowElevation?, levels? (1), levelSpacing?, base? ([x, y], "
                 "default the first object's centre), "
                 "associative?: bool (default ARRAYASSOCIATIVITY, on)} \u2192 "
                 "{handle (the array, when associative), "
                 "created (copies)}",
                 make_polar, run_arraypolar),
      family_row(
          "arrayedit", "Edit Array", V{"Modify", "Object", "Array"}, V{},
          "{handle, cols?, rows?, colSpacing?, rowSpacing?, axisAngle? "
          "(degrees), rowElevation?, levels?, "
          "levelSpacing?, items?, angle? (fill, degrees), angleBetween?, "
          "rotate?: bool, center? ([x, y]), base? "
          "([x, y], the new base point), reset?: bool, replace?: {handles, "
          "base? ([x, y], default the objects' "
          "centre), items: [[i, j, level]\u2026] | \"source\"}, source?: "
          "{item? ([i, j, level], default [0, 0, "
          "0])} (places the source objects for editing; ARRAYCLOSE ends)}",
          edit::make_edit, edit::run_arrayedit),
      family_row("arrayclose", "Close Array Editing", V{}, V{},
                 "{save?: bool (default true)}", edit::make_close,
                 edit::run_arrayclose),
  };
}

} // namespace kavrel::commands::array
