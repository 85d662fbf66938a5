// The file family's rows. The sample drawing is opened by the interface's own
// request (sample::open), not through a row of the engine's registry.
#include "commands/file/file.hpp"

#include <vector>

#include "commands/file/exchange.hpp"
#include "commands/file/pgp.hpp"
#include "commands/rows.hpp"

namespace kavrel::commands::file {

namespace {

// Builds the file family's command table once and hands out views of it. Each Row literal in
// build() goes through spec(), which makes a CommandSpec of it; the rows of exchange and pgp are
// copied in after these. rows() keeps the result in a static, so every caller sees the same specs
// in the same order.
struct Row {
  std::string_view id;
  std::string_view label;
  std::vector<std::string_view> menu;
  std::optional<std::string_view> shortcut;
  std::vector<std::string_view> aliases;
  std::string_view params;
  CommandSpec::Available available;
  CommandSpec::Run run;
};

// family_row is given neither shortcut nor availability here, so both are set on its result. Every
// row built this way has a null factory and modifies false. The Row comes by value so that its
// menu and aliases can be moved on.
CommandSpec spec(Row r) {
  CommandSpec c = family_row(r.id, r.label, std::move(r.menu), std::move(r.aliases), r.params, /*factory=*/nullptr,
                             r.run, /*modifies=*/false);
  c.shortcut = r.shortcut;
  c.available = r.available;
  return c;
}

std::vector<CommandSpec> build() {
  using V = std::vector<std::string_view>;
  std::vector<CommandSpec> rows;
  // The temporary vector lives until the loop ends, and the non-const reference lets each row be
  // moved out.
  for (Row& r : std::vector<Row>{
           {"new", "New Drawing...", V{"File", "New Drawing..."}, "Cmd+N", V{"qnew"},
            "{metric?: bool, template?: path to a .dwt/.dxf template (\".\" for none; default QNEWTEMPLATE)}",
            commands::always, run_new},
           {"open", "Open...", V{"File", "Open..."}, "Cmd+O", {}, "{path} | {data: base64, name}", commands::always,
            run_open},
           {"close", "Close", V{"File", "Close"}, "Cmd+W", {}, "{index?, discard?: bool (true closes it with unsaved changes; without it such a drawing is refused)}",
            commands::has_doc, run_close},
           {"closeall", "Close All", V{"File", "Close All"}, std::nullopt, {},
            "{discard?: bool (true closes drawings with unsaved changes; without it the command refuses them)}", commands::always, run_closeall},
           {"qsave", "Save", V{"File", "Save"}, "Cmd+S", V{"save"}, "{path?}", commands::has_doc, run_qsave},
           {"saveas", "Save As...", V{"File", "Save As..."}, "Cmd+Shift+S", {},
            "{path, version?: 2000|2004|2007|2010|2013|2018, binary?: bool}", commands::has_doc, run_saveas},
           {"document.switch", "Switch Drawing", {}, std::nullopt, {}, "{index}", commands::always, run_switch},
           {"document.bytes", "Drawing as bytes", {}, std::nullopt, {},
            "{format?: dxf, version?: 2000…2018, binary?: bool} → {data: base64}", commands::has_doc, run_bytes},
       }) {
    rows.push_back(spec(std::move(r)));
  }
  const auto exchange = exchange::rows();
  rows.insert(rows.end(), exchange.begin(), exchange.end());
  const auto aliases = pgp::rows();
  rows.insert(rows.end(), aliases.begin(), aliases.end());
  return rows;
}

}  // namespace

// Built on the first call and not changed afterwards, so the span stays valid for later callers.
std::span<const CommandSpec> rows() {
  static const std::vector<CommandSpec> specs = build();
  return specs;
}

}  // namespace kavrel::commands::file
