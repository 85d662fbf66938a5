// The edit family's registry rows: U, UNDO, REDO and MREDO.
#include <vector>

#include "engine/cmd/edit/edit.hpp"
#include "engine/cmd/edit/machines.hpp"

namespace kavrel::engine::cmd::edit {

namespace {

// Builds the fixed rows for stepping backwards and forwards through changes and hands them out as
// a span. The private helper fills in what the four rows share: no aliases, availability decided
// by cmd::has_doc, and neither the modifying nor the transparent mark. build lists the rows in
// registry order, and rows keeps the finished list for the rest of the run.
CommandSpec row(std::optional<std::string_view> shortcut, std::string_view id, std::string_view label,
                std::vector<std::string_view> menu, std::string_view params, CommandSpec::Factory factory,
                CommandSpec::Run run) {
  return CommandSpec{.shortcut = shortcut,
                     .id = id,
                     .label = label,
                     .menu = std::move(menu),
                     .aliases = {},
                     .params = params,
                     .factory = factory,
                     .available = cmd::has_doc,
                     .run = run,
                     .modifies = false,
                     .transparent = false};
}

std::vector<CommandSpec> build() {
  return {
      row("Cmd+Z", "u", "Undo", {"Edit", "Undo"}, "{}", nullptr, run_u),
      row(std::nullopt, "undo", "Undo", {},
          "{count?: n} | {mode: mark|begin|end} | {mode: back, confirm?: bool (no mark: undo everything; default "
          "true)} | {mode: auto, on: bool} | {mode: control, control: all|none|one|combine|layer, on?: bool "
          "(combine/layer)}",
          make_undo, run_undo),
      row("Cmd+Shift+Z", "redo", "Redo", {"Edit", "Redo"}, "{count?: n}", nullptr, run_redo),
      row(std::nullopt, "mredo", "Redo", {}, "{count?: n} | {all: true}", make_mredo, run_mredo),
  };
}

}  // namespace

std::span<const CommandSpec> rows() {
  // Built on the first call and kept in a static, because the span returned points into this
  // vector and has to outlive the call.
  static const std::vector<CommandSpec> specs = build();
  return specs;
}

}  // namespace kavrel::engine::cmd::edit
