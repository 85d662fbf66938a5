// Block construction and external-reference status texts.
#include "doc/block.hpp"

#include <utility>

namespace kavrel::doc {

std::string_view xref_status_text(XrefStatus status, bool referenced) noexcept {
  switch (status) {
    case XrefStatus::NotLoaded:
      return "Not loaded";
    case XrefStatus::Loaded:
      return referenced ? "Loaded" : "Unreferenced";
    case XrefStatus::Unloaded:
      return "Unloaded";
    case XrefStatus::NotFound:
      return "Not Found";
    case XrefStatus::Unresolved:
      return "Unresolved";
  }
  // A value from a file outside the known states.
  return "Unresolved";
}

Block Block::named(std::string name) {
  Block b;
  b.anonymous = !name.empty() && name.front() == '*';
  b.name = std::move(name);
  return b;
}

}  // namespace kavrel::doc
