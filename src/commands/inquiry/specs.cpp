// The inquiry family's registry rows, in their fixed order: the inquiry
// commands, then the region commands.
#include <vector>

#include "commands/inquiry/inquiry.hpp"
#include "commands/rows.hpp"

namespace kavrel::commands::inquiry {

namespace {

// A null factory marks a row that has no interactive form and is reached through its run function
// alone, as with time, status and the query rows. Empty braces stand for no menu path or no
// aliases. The last argument says whether the command modifies the drawing: it is true for
// counttable, union, subtract and intersect, and false for the rest.
std::vector<CommandSpec> build() {
  using V = std::vector<std::string_view>;
  // The order matters beyond display, because the lines after the list address rows by position. A
  // new row belongs after the first two, or those indexes have to move with it. The params text is
  // a description for the reader of the row; the run function does its own reading of the
  // parameters, so the two must be kept in step by hand.
  std::vector<CommandSpec> rows{
      family_row("dist", "Distance", V{"Tools", "Inquiry", "Distance"}, V{"di"}, "{p1, p2}", make_dist, run_dist,
                 false),
      family_row("id", "ID Point", V{"Tools", "Inquiry", "ID Point"}, {}, "{at}", make_id, run_id, false),
      family_row("list", "List", V{"Tools", "Inquiry", "List"}, V{"li", "ls"}, "{handles?}", make_list, run_list,
                 false),
      family_row("area", "Area", V{"Tools", "Inquiry", "Area"}, V{"aa"}, "{points: [[x,y],...]} | {handle}",
                 make_area, run_area, false),
      family_row("time", "Time", V{"Tools", "Inquiry", "Time"}, {}, "", nullptr, run_time, false),
      family_row("status", "Status", V{"Tools", "Inquiry", "Status"}, {}, "", nullptr, run_status, false),
      family_row("drawing.inspect", "Inspect Drawing", {}, {}, "{entities?: bool, limit?: n}", nullptr, run_inspect,
                 false),
      family_row("entities", "Query Entities", {}, {},
                 "{type?, layer?, window?: [[x,y],[x,y]], crossing?: bool (default true; false = entirely inside), "
                 "limit?, offset?} \u2192 {count (all matches), returned, offset, entities}",
                 nullptr, run_entities, false),
      family_row("countlist", "Count List", {}, {},
                 "{space?: all (default)|current|model|<layout>, nested?: bool} \u2192 per-block counts, as COUNT",
                 nullptr, run_countlist, false),
      family_row("counttable", "Count Table", {}, {},
                 "{at: [x,y], space?: current (default)|model|all|<layout>, nested?: bool} \u2192 {handle}: a table "
                 "of the block counts",
                 make_counttable, run_counttable, true),
      family_row("count", "Count", V{"Tools", "Count"}, {},
                 "{block?, object?: handle (count objects like this one), space?: current|model|all|<layout> "
                 "(default current), handles?: [...] (count in these objects), nested?: bool (default true), "
                 "highlight?: bool} \u2192 {blocks: {name: n}, nested: {name: n}, spaces: {space: {name: n}}, total} "
                 "| {block, count, nested, handles}, plus `message`",
                 make_count, run_count, false),
      family_row("union", "Union", V{"Modify", "Solid Editing", "Union"}, V{"uni"}, "{handles?} (regions)",
                 regions::make_union, regions::run_union, true),
      family_row("subtract", "Subtract", V{"Modify", "Solid Editing", "Subtract"}, V{"su"},
                 "{from: [handles], remove: [handles]} (regions)", regions::make_subtract, regions::run_subtract,
                 true),
      family_row("intersect", "Intersect", V{"Modify", "Solid Editing", "Intersect"}, V{"in"},
                 "{handles?} (regions)", regions::make_intersect, regions::run_intersect, true),
      family_row("massprop", "Region/Mass Properties", V{"Tools", "Inquiry", "Region/Mass Properties"}, {},
                 "{handles?} (regions) \u2192 properties of each", regions::make_massprop, regions::run_massprop,
                 false),
  };
  // DIST and ID may run inside another command.
  rows[0].transparent = true;
  // Index 1 is "id" only while "dist" and "id" stay the first two entries of the list above.
  rows[1].transparent = true;
  return rows;
}

}  // namespace

std::span<const CommandSpec> specs() {
  // The rows are built on the first call and kept until the program ends, so the returned span
  // stays valid for its callers. Initialisation of a local static is guarded by the language, so
  // first calls from several threads still build it once. The vector is const, so nothing can
  // reallocate it under a span already given out.
  static const std::vector<CommandSpec> rows = build();
  return rows;
}

}  // namespace kavrel::commands::inquiry
