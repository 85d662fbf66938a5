// The file family's registry rows (drawing files and documents).
#pragma once

#include <span>

#include "engine/registry.hpp"

namespace kavrel::engine::cmd::file {

std::span<const CommandSpec> rows();

}  // namespace kavrel::engine::cmd::file
