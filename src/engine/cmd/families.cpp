// The command families in registry order.
#include "engine/cmd/families.hpp"

#include <span>

#include "engine/cmd/draw/draw.hpp"
#include "engine/cmd/file/file.hpp"

namespace kavrel::engine::cmd {

namespace {

void append(std::vector<CommandSpec>& rows, std::span<const CommandSpec> family) {
  rows.insert(rows.end(), family.begin(), family.end());
}

}  // namespace

std::vector<CommandSpec> family_rows() {
  std::vector<CommandSpec> rows;
  // One line per family, e.g. append(rows, draw::rows());
  append(rows, draw::rows());
  append(rows, file::rows());
  return rows;
}

}  // namespace kavrel::engine::cmd
