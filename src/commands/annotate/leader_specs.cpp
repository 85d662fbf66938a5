// The leader rows of the annotation table get their commands: MLEADER with
// its machine and scripted form, LEADER scripted only.
#include <vector>

#include "commands/annotate/annotate.hpp"

namespace kavrel::commands::annotate {

void wire_leader_rows(std::vector<CommandSpec>& rows) {
  for (CommandSpec& r : rows) {
    if (r.id == "mleader") {
      r.factory = make_mleader;
      r.run = run_mleader;
      r.available = has_doc;
    } else if (r.id == "leader") {
      r.factory = nullptr;
      r.run = run_leader;
      r.available = has_doc;
    }
  }
}

}  // namespace kavrel::commands::annotate
