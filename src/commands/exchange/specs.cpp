// The exchange family's registry rows: plot preview and batch publish.
#include <vector>

#include "commands/exchange/exchange.hpp"
#include "commands/rows.hpp"

namespace kavrel::commands::exchange {

namespace {

// Builds the command rows of this family and hands out a view of them. The rows go through one
// helper that gives them no factory and marks them as not modifying, so a command that changes the
// drawing would need a different row.
CommandSpec exchange_row(std::string_view id, std::string_view label, std::vector<std::string_view> menu,
                         std::vector<std::string_view> aliases, std::string_view params, CommandSpec::Run run) {
  return family_row(id, label, std::move(menu), std::move(aliases), params, /*factory=*/nullptr, run,
                    /*modifies=*/false);
}

}  // namespace

std::span<const CommandSpec> specs() {
  using V = std::vector<std::string_view>;
  // The returned span only points at this vector, so it is static; a local one would be gone
  // before the caller read the rows. It is built once, on the first call.
  static const std::vector<CommandSpec> rows{
      exchange_row("preview", "Plot Preview", V{"File", "Plot Preview"}, V{"pre"},
                   "{layout?: current|\"Model\", paper?, landscape?, fit?, scale?, lineweights?, width?: pixels "
                   "(default 1200)} → {data: base64 PNG, width, height, layout, paper}",
                   run_preview),
      exchange_row("publish", "Batch Publish...", V{"File", "Batch Publish..."}, {},
                   "{path?: \"NAME.pdf\" (writes NAME-<sheet>.pdf per sheet; else returns base64 `data` per sheet), "
                   "layouts?: [name | \"Model\"] (default: Model if it has objects, then every layout in tab "
                   "order)} → {sheets: [{layout, bytes, path? | data}]}",
                   run_publish),
  };
  return rows;
}

}  // namespace kavrel::commands::exchange
