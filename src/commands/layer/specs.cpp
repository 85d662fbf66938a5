// The layer family's registry rows: listing (typed: the -LAYER machine),
// creating, changing, making current and deleting layers, the layer tools,
// the layer states, and layer merge and delete. Rows whose commands are not
// built yet are registered all the same (their names, menus and aliases
// resolve) but refuse to run as unavailable.
#include <memory>
#include <vector>

#include "commands/layer/layer.hpp"
#include "commands/layer/merge/merge.hpp"
#include "commands/layer/prompts.hpp"
#include "commands/rows.hpp"
#include "engine/registry.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layer {

namespace {

using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;
using Run = std::expected<JsonValue, EngineError>;

// Builds one table of command rows and hands it out as a read-only view. Each row ties an id to a
// run function, which takes parameters as JSON, and in some rows to a factory that makes the
// machine for typed prompts. The factories come first, then row() with the family's defaults, then
// build() with the rows themselves, and specs() keeps the result. Each factory ignores the session
// it is given and returns a new machine, so no state passes from one use of a command to the next
// through this code.
MachinePtr make_laymrg(const Session& /*session*/) { return std::make_unique<LayerRemove>(RemoveMode::Merge); }
// Shares its machine class with laymrg; only the mode differs, so a change to LayerRemove reaches
// both commands.
MachinePtr make_laydel(const Session& /*session*/) { return std::make_unique<LayerRemove>(RemoveMode::Delete); }

// A new LayerM starts at Stage::Option with a default Change and empty name lists, so an abandoned
// -LAYER leaves nothing pending for the next one.
MachinePtr make_layer_m(const Session& /*session*/) { return std::make_unique<LayerM>(); }

// The first string repeats the id of the row that uses this factory in build(); keep the two in
// step. No prompt text is passed here, unlike the four factories below, so SelectRun falls back on
// its own default.
MachinePtr make_laycur(const Session& /*session*/) { return std::make_unique<SelectRun>("laycur", "LAYCUR"); }
MachinePtr make_layfrz(const Session& /*session*/) {
  return std::make_unique<SelectRun>("layfrz", "LAYFRZ", "Select an object on the layer to be frozen");
}
MachinePtr make_layoff(const Session& /*session*/) {
  return std::make_unique<SelectRun>("layoff", "LAYOFF", "Select an object on the layer to be turned off");
}
MachinePtr make_laylck(const Session& /*session*/) {
  return std::make_unique<SelectRun>("laylck", "LAYLCK", "Select an object on the layer to be locked");
}
MachinePtr make_layulk(const Session& /*session*/) {
  return std::make_unique<SelectRun>("layulk", "LAYULK", "Select an object on the layer to be unlocked");
}

// Rows count as modifying unless they say otherwise, so a new read-only command has to pass false
// itself, as layerstate.list does. The id, label and params arrive as views; the callers pass
// literals, which live as long as the program. Text built at run time would need an owner that
// lasts as long.
CommandSpec row(std::string_view id, std::string_view label, std::vector<std::string_view> menu,
                std::vector<std::string_view> aliases, std::string_view params, CommandSpec::Factory factory,
                CommandSpec::Run run, bool modifies = true) {
  return family_row(id, label, std::move(menu), std::move(aliases), params, factory, run, modifies);
}

// An empty menu or alias list means the row has none, and a null factory means it brings no typed
// machine, only its run function.
std::vector<CommandSpec> build() {
  using V = std::vector<std::string_view>;
  // The constant is local, but it views a literal, so rows may go on using it after build()
  // returns.
  constexpr std::string_view kHandles = "{handles?}";
  // The braces form an initializer list, whose elements are copied into the vector, so CommandSpec
  // must stay copyable: a move-only member would stop this from compiling. Rows keep the order
  // written here.
  return {
      row("layer", "Layers", V{"Format", "Layers"}, V{"la", "layers", "-layer"},
          "{} → layers, states (typed -LAYER: option prompts)", make_layer_m, run_list),
      row("layer.new", "New Layer", {}, {}, "{name, color?, linetype?, lineweight? (mm), current?: bool}", nullptr,
          run_new),
      row("layer.set", "Set Layer Properties", {}, {},
          "{name, on?, frozen?, locked?, plot?, color?, linetype?, "
          "lineweight?, transparency?, description?, "
          "newVpFreeze?, plotStyle? (named plot style), newName?}",
          nullptr, run_set),
      row("layer.current", "Make Current", V{"Format", "Layer Tools", "Make Current"}, V{"clayer"}, "{name}", nullptr,
          run_current),
      row("layer.delete", "Delete Layer", {}, {}, "{name}", nullptr, run_delete),
      // [SECTION] layer tools
      row("laymcur", "Make Object's Layer Current", {}, {}, kHandles, nullptr, run_laymcur),
      row("laymch", "Layer Match", V{"Format", "Layer Tools", "Layer Match"}, {}, "{handles?, layer}", nullptr,
          run_laymch),
      row("laycur", "Change to Current Layer", V{"Format", "Layer Tools", "Change to Current Layer"}, {}, kHandles,
          make_laycur, run_laycur),
      row("layiso", "Isolate Layer", V{"Format", "Layer Tools", "Isolate Layer"}, {}, kHandles, nullptr, run_layiso),
      row("layuniso", "Unisolate Layer", V{"Format", "Layer Tools", "Unisolate Layer"}, {}, "", nullptr, run_layuniso),
      row("layfrz", "Freeze Layer", V{"Format", "Layer Tools", "Freeze Layer"}, {}, kHandles, make_layfrz, run_layfrz),
      row("layoff", "Layer Off", V{"Format", "Layer Tools", "Layer Off"}, {}, kHandles, make_layoff, run_layoff),
      row("laylck", "Lock Layer", V{"Format", "Layer Tools", "Lock Layer"}, {}, kHandles, make_laylck, run_laylck),
      row("layulk", "Unlock Layer", V{"Format", "Layer Tools", "Unlock Layer"}, {}, kHandles, make_layulk, run_layulk),
      row("layon", "Turn All Layers On", {}, {}, "", nullptr, run_layon),
      row("laythw", "Thaw All Layers", {}, {}, "", nullptr, run_laythw),
      row("layerp", "Previous Layer", V{"Format", "Layer Tools", "Previous Layer"}, {}, "", nullptr, run_layerp),
      // [SECTION] layer states
      row("layerstate.save", "Save Layer State", V{"Format", "Layer States Manager..."}, {}, "{name}", nullptr, run_state_save),
      row("layerstate.restore", "Restore Layer State", {}, {}, "{name}", nullptr, run_state_restore),
      row("layerstate.list", "List Layer States", {}, {}, "{} → states", nullptr, run_state_list, /*modifies=*/false),
      row("layerstate.delete", "Delete Layer State", {}, {}, "{name}", nullptr, run_state_delete),
      row("layerstate.rename", "Rename Layer State", {}, {}, "{from, to}", nullptr, run_state_rename),
      // [SECTION] merge and delete
      row("laymrg", "Layer Merge", V{"Format", "Layer Tools", "Layer Merge"}, {},
          "{from: [names], to} (the from layers' objects move to `to`, then "
          "the from layers are deleted)",
          make_laymrg, run_laymrg),
      row("laydel", "Layer Delete", V{"Format", "Layer Tools", "Layer Delete"}, {},
          "{names: [...]} (deletes the layers and every object on them)", make_laydel,
          run_laydel),
  };
}

}  // namespace

// The span does not own the rows. It stays valid because they sit in a static vector that is const
// and so never grows or reallocates; a span over a local result of build() would dangle on return.
std::span<const CommandSpec> specs() {
  // Built on the first call and reused afterwards; the language makes this initialization run once
  // even if several threads arrive together.
  static const std::vector<CommandSpec> rows = build();
  return rows;
}

}  // namespace kavrel::commands::layer
