// The registry rows of select similar and the isolation commands.
#include <memory>
#include <vector>

#include "commands/rows.hpp"
#include "commands/selecttools/selecttools.hpp"
#include "engine/select/select_phase.hpp"

namespace kavrel::commands::selecttools {

namespace {

// Builds the four command rows that select similar objects, isolate or hide objects and end the
// isolation. Each row pairs a run function that takes JSON parameters with an optional factory for
// the prompted form. The two factories here ignore the session and differ only in the id and name
// they give SelectRun; the id is that of the factory's own row.
std::expected<std::unique_ptr<Interactive>, EngineError> make_isolate(const Session& /*s*/) {
  return std::make_unique<SelectRun>("isolateobjects", "ISOLATEOBJECTS");
}
std::expected<std::unique_ptr<Interactive>, EngineError> make_hide(const Session& /*s*/) {
  return std::make_unique<SelectRun>("hideobjects", "HIDEOBJECTS");
}

}  // namespace

std::span<const CommandSpec> specs() {
  // Built on the first call and kept for the life of the program, so the returned span stays
  // valid. The default mode 130 is 2 + 128, layer and name. The row that ends isolation has a null
  // factory and an empty parameter list.
  static const std::vector<CommandSpec> rows{
      family_row("selectsimilar", "Select Similar", {}, {},
                 "{handles? (default the selection), mode?: SELECTSIMILARMODE bits (1 colour, 2 layer, 4 linetype, 8 "
                 "linetype scale, 16 lineweight, 32 plot style, 64 object style, 128 name; default the variable, 130)} "
                 "\u2192 selects every visible object in the current space of the same type with those properties: "
                 "{selected, handles}",
                 make_selectsimilar, run_selectsimilar, false),
      family_row("isolateobjects", "Isolate Objects", {"Tools", "Isolate", "Isolate Objects"}, {},
                 "{handles? (default the selection)} \u2192 hides every other object of the current space for this "
                 "session: {hidden}",
                 make_isolate, run_isolate, true),
      family_row("hideobjects", "Hide Objects", {"Tools", "Isolate", "Hide Objects"}, {},
                 "{handles? (default the selection)} \u2192 hides these objects for this session: {hidden}", make_hide,
                 run_hide, true),
      family_row("unisolateobjects", "End Object Isolation", {"Tools", "Isolate", "End Object Isolation"}, {},
                 "{} \u2192 shows every object ISOLATEOBJECTS or HIDEOBJECTS hid: {shown}", nullptr, run_unisolate,
                 true),
  };
  return rows;
}

}  // namespace kavrel::commands::selecttools
