// The command families in registry order.
#include "commands/families.hpp"

#include <span>

#include "commands/annoscale/annoscale.hpp"
#include "commands/annotate/annotate.hpp"
#include "commands/array/array.hpp"
#include "commands/audit/audit.hpp"
#include "commands/blocks/blocks.hpp"
#include "commands/compare/compare.hpp"
#include "commands/constraints/constraints.hpp"
#include "commands/draw/draw.hpp"
#include "commands/draworder/draworder.hpp"
#include "commands/edit/edit.hpp"
#include "commands/file/file.hpp"
#include "commands/grips/gripcmds.hpp"
#include "commands/groups/groups.hpp"
#include "commands/hatch/hatch.hpp"
#include "commands/inquiry/inquiry.hpp"
#include "commands/layer/layer.hpp"
#include "commands/layout/layout.hpp"
#include "commands/modify/modify.hpp"
#include "commands/overkill/overkill.hpp"
#include "commands/props/props.hpp"
#include "commands/qselect/qselect.hpp"
#include "commands/selecttools/selecttools.hpp"
#include "commands/settings/options.hpp"
#include "commands/settings/settings.hpp"
#include "commands/table/table.hpp"
#include "commands/tolerance/tolerance.hpp"
#include "commands/utility/utility.hpp"
#include "commands/view/view.hpp"

namespace kavrel::commands {

namespace {

// Copies the rows, so `family` may view a static table or a temporary that lives until the end of
// the call. It must not view `rows` itself: the insert can reallocate that vector and leave the
// span dangling. An empty family adds nothing.
void append(std::vector<CommandSpec>& rows, std::span<const CommandSpec> family) {
  rows.insert(rows.end(), family.begin(), family.end());
}

}  // namespace

// Builds the whole list afresh on each call and returns it by value, so the caller owns its copy.
// Nothing is sorted and no duplicate id is dropped: the order of the lines below is the order of
// the result, and for an id held by two families it decides which row a first-match lookup finds.
// Moving a line can therefore change which command runs.
std::vector<CommandSpec> family_rows() {
  std::vector<CommandSpec> rows;
  // One line per family, e.g. append(rows, draw::rows());
  append(rows, file::rows());
  append(rows, audit::specs());
  append(rows, compare::specs());
  append(rows, edit::rows());
  append(rows, qselect::specs());
  append(rows, selecttools::specs());
  append(rows, view::specs());
  append(rows, draw::rows());
  append(rows, annotate::specs());
  append(rows, annoscale::specs());
  append(rows, overkill::specs());
  append(rows, blocks::specs());
  append(rows, modify::specs());
  append(rows, draworder::rows());
  append(rows, reshape::specs());
  append(rows, gripcmds::specs());
  append(rows, layer::specs());
  append(rows, layout::specs());
  append(rows, groups::specs());
  append(rows, settings::specs());
  append(rows, options::specs());
  append(rows, tolerance::specs());
  append(rows, array::specs());
  append(rows, hatch::specs());
  append(rows, inquiry::specs());
  // After the inquiry rows: a lookup by id finds inquiry's "massprop" first.
  append(rows, utility::specs());
  append(rows, props::specs());
  append(rows, table::specs());
  append(rows, constraints::specs());
  // Each family's rows are contiguous here, in the order that family gave them.
  return rows;
}

}  // namespace kavrel::commands
