// The machines' reading of one input to an embedded "Select objects" phase.
#include "commands/select_feed.hpp"

#include <utility>

#include "engine/select/select_phase.hpp"

namespace kavrel::commands {

Selected feed_select(SelectPhase& phase, Session& session, const Input& in, Step nothing) {
  auto fed = phase.feed(session, in);
  if (!fed) return Selected{std::unexpected(fed.error()), {}};
  switch (fed->kind) {
    case SelectPhase::Fed::Kind::Continue: return Selected{Step::Continue, {}};
    case SelectPhase::Fed::Kind::Nothing: return Selected{nothing, {}};
    case SelectPhase::Fed::Kind::Done: return Selected{std::nullopt, std::move(fed->handles)};
  }
  std::unreachable();
}

}  // namespace kavrel::commands
