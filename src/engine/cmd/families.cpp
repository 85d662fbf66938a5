// The command families in registry order.
#include "engine/cmd/families.hpp"

#include <span>

#include "engine/cmd/annoscale/annoscale.hpp"
#include "engine/cmd/annotate/annotate.hpp"
#include "engine/cmd/array/array.hpp"
#include "engine/cmd/audit/audit.hpp"
#include "engine/cmd/blocks/blocks.hpp"
#include "engine/cmd/compare/compare.hpp"
#include "engine/cmd/constraints/constraints.hpp"
#include "engine/cmd/draw/draw.hpp"
#include "engine/cmd/edit/edit.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/groups/groups.hpp"
#include "engine/cmd/hatch/hatch.hpp"
#include "engine/cmd/inquiry/inquiry.hpp"
#include "engine/cmd/layer/layer.hpp"
#include "engine/cmd/layout/layout.hpp"
#include "engine/cmd/modify/modify.hpp"
#include "engine/cmd/own/own.hpp"
#include "engine/cmd/props/props.hpp"
#include "engine/cmd/selecttools/selecttools.hpp"
#include "engine/cmd/settings/settings.hpp"
#include "engine/cmd/table/table.hpp"
#include "engine/cmd/utility/utility.hpp"
#include "engine/cmd/view/view.hpp"
#include "engine/grips/gripcmds.hpp"

namespace kavrel::engine::cmd {

namespace {

// Joins the rows of the command families into one list, copying them family by family through a
// small append helper. The sequence of calls is the registry order, and it carries meaning where
// two families use the same id, since a lookup takes the earlier row. A family that needs its
// commands in several places offers them as separate spans.
void append(std::vector<CommandSpec>& rows, std::span<const CommandSpec> family) {
  // The rows are copied, so the result does not depend on the family's storage afterwards.
  // `family` must not view `rows` itself, as the insertion can reallocate it.
  rows.insert(rows.end(), family.begin(), family.end());
}

}  // namespace

std::vector<CommandSpec> family_rows() {
  std::vector<CommandSpec> rows;
  // One line per family, e.g. append(rows, draw::rows());
  append(rows, file::rows());
  append(rows, audit::specs());
  append(rows, compare::specs());
  append(rows, edit::rows());
  // The own family is added in five pieces, here and further down, so that its commands sit beside
  // related ones instead of in one block.
  append(rows, own::quick_select());
  append(rows, selecttools::specs());
  append(rows, view::specs());
  append(rows, draw::rows());
  append(rows, annotate::specs());
  append(rows, annoscale::specs());
  append(rows, own::overkill());
  append(rows, blocks::specs());
  append(rows, modify::specs());
  append(rows, own::draw_order());
  append(rows, modify2::specs());
  append(rows, gripcmds::specs());
  append(rows, layer::specs());
  append(rows, layout::specs());
  append(rows, groups::specs());
  append(rows, settings::specs());
  append(rows, own::options());
  append(rows, own::tolerance());
  append(rows, array::specs());
  append(rows, hatch::specs());
  append(rows, inquiry::specs());
  // After the inquiry rows: a lookup by id finds inquiry's "massprop" first.
  append(rows, utility::specs());
  append(rows, props::specs());
  append(rows, table::specs());
  append(rows, constraints::specs());
  // Rows with equal ids are kept, not merged; their order alone decides which one a lookup meets
  // first.
  return rows;
}

}  // namespace kavrel::engine::cmd
