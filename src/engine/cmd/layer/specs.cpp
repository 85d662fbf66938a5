// The layer family's registry rows: listing (typed: the -LAYER machine),
// creating, changing, making current and deleting layers.
#include <memory>
#include <vector>

#include "engine/cmd/layer/layer.hpp"
#include "engine/cmd/layer/prompts.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::layer {

namespace {

// Builds the layer family's registry rows once and hands out a view of them. Only the `layer` row
// has a factory, which starts the LayerM prompts, while its scripted call goes to run_list; the
// other rows are scripted calls with a null factory. The rows all pass through one helper that
// sets the flags they share.
std::expected<std::unique_ptr<Interactive>, EngineError> make_layer_m(const Session& /*session*/) {
  return std::make_unique<LayerM>();
}

// Fills in what the family has in common: a document must be open, and the row counts as
// modifying, the listing row included. Id, label and params are held as views, so pass literals or
// text that lives as long as the rows.
CommandSpec row(std::string_view id, std::string_view label, std::vector<std::string_view> menu,
                std::vector<std::string_view> aliases, std::string_view params, CommandSpec::Factory factory,
                CommandSpec::Run run) {
  return CommandSpec{.shortcut = std::nullopt,
                     .id = id,
                     .label = label,
                     .menu = std::move(menu),
                     .aliases = std::move(aliases),
                     .params = params,
                     .factory = factory,
                     .available = cmd::has_doc,
                     .run = run,
                     .modifies = true,
                     .transparent = false};
}

std::vector<CommandSpec> build() {
  using V = std::vector<std::string_view>;
  return {
      row("layer", "Layers", V{"Format", "Layers"}, V{"la", "layers", "-layer"},
          "{} → layers, states (typed -LAYER: option prompts)", make_layer_m, run_list),
      row("layer.new", "New Layer", {}, {}, "{name, color?, linetype?, lineweight? (mm), current?: bool}", nullptr,
          run_new),
      row("layer.set", "Set Layer Properties", {}, {},
          "{name, on?, frozen?, locked?, plot?, color?, linetype?, lineweight?, transparency?, description?, "
          "newVpFreeze?, plotStyle? (named plot style), newName?}",
          nullptr, run_set),
      row("layer.current", "Make Current", V{"Format", "Layer Tools", "Make Current"}, V{"clayer"}, "{name}",
          nullptr, run_current),
      row("layer.delete", "Delete Layer", {}, {}, "{name}", nullptr, run_delete),
  };
}

}  // namespace

std::span<const CommandSpec> specs() {
  // Built on the first call and kept until the program ends, so the returned span stays valid.
  static const std::vector<CommandSpec> rows = build();
  return rows;
}

}  // namespace kavrel::engine::layer
