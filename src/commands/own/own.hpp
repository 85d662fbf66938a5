// The rows the registry adds itself between the families (quick select,
// duplicate removal, draw order, options, tolerance), each group in its own
// place of the registry order. Their commands arrive with their families;
// until then the rows resolve but say they are unavailable.
#pragma once

#include <span>

#include "engine/registry.hpp"

namespace kavrel::engine::cmd::own {

// "qselect", "qselect.info": after the edit commands.
std::span<const CommandSpec> quick_select();
// "overkill": after the hatch commands.
std::span<const CommandSpec> overkill();
// "draworder" … "hatchtoback" (eleven rows): after the modify commands.
std::span<const CommandSpec> draw_order();
// "options": after the settings commands.
std::span<const CommandSpec> options();
// "tolerance": after the table commands.
std::span<const CommandSpec> tolerance();

}  // namespace kavrel::engine::cmd::own
