// DIMREASSOCIATE and DIMDISASSOCIATE: attach the definition points of
// existing dimensions to the geometry under them, or detach them.
#include "base/json.hpp"
#include "commands/annotate/dimedit/dimedit.hpp"
#include "doc/drawing.hpp"
#include "engine/assoc.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::annotate {

// Works out which geometry the definition points of the chosen dimensions attach to, or drops
// those links. Both commands resolve their targets, filter them to distinct dimensions with
// dims_of() and hand a callback to dimedit::edit_dims(), which commits once. Reassociation first
// computes a list per dimension from the unchanged drawing, then stores the lists in the same
// order.
Run run_reassociate(Session& s, const JsonValue& params) {
  auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  const doc::Drawing* drawing = s.drawing();
  if (drawing == nullptr) return std::unexpected(EngineError::no_document());
  const std::vector<doc::Handle> dims = dims_of(*drawing, *targets);
  const doc::Space space = s.space();
  // Every list is worked out against the drawing as it was before.
  std::vector<std::vector<doc::DimAssoc>> lists;
  lists.reserve(dims.size());
  std::uint64_t associated = 0;
  std::uint64_t points = 0;
  for (const doc::Handle h : dims) {
    lists.push_back(assoc::reassociate(*drawing, space, *dimedit::find_dim(*drawing, h)));
    if (!lists.back().empty()) ++associated;
    points += lists.back().size();
  }
  std::size_t i = 0;
  auto n = dimedit::edit_dims(s, dims, [&](doc::Dimension& d) {
    // Equal lists report no change, so edit_dims() neither counts that dimension nor clears its
    // block. The comparison must come before the move below, which empties lists[i].
    const bool differs = d.assoc != lists[i];
    // The index stays in step because dims_of() left distinct, existing dimensions, so edit_dims()
    // calls this once per handle, in order.
    d.assoc = std::move(lists[i++]);
    return differs;
  });
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"dimensions", dims.size()},
                              {"associated", associated},
                              {"points", points},
                              {"message", std::to_string(associated) + " of " + std::to_string(dims.size()) +
                                              " dimension(s) associated."}});
}

Run run_disassociate(Session& s, const JsonValue& params) {
  auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
  const std::vector<doc::Handle> dims = dims_of(s, *targets);
  auto n = dimedit::edit_dims(s, dims, [](doc::Dimension& d) {
    // A dimension with no links is left out of the `disassociated` count.
    if (d.assoc.empty()) return false;
    d.assoc.clear();
    return true;
  });
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"disassociated", *n}, {"message", std::to_string(*n) + " disassociated."}});
}

}  // namespace kavrel::commands::annotate
