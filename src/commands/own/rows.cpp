// The rows the registry adds itself between the families, in registry order
// within each group. Quick select, duplicate removal, draw order and options are built
// (their rows come from their modules); the others carry the unbuilt machine or JSON
// form and say they are unavailable, after their own check ("no drawing
// open" for the rows that need a drawing).
#include "commands/own/own.hpp"

#include <string_view>
#include <vector>

#include "commands/draworder/draworder.hpp"
#include "commands/later.hpp"
#include "commands/overkill/overkill.hpp"
#include "commands/qselect/qselect.hpp"
#include "commands/settings/options.hpp"
#include "commands/tolerance/tolerance.hpp"

namespace kavrel::engine::cmd::own {

namespace {

enum class HasMachine : bool { No, Yes };
enum class Check : bool { Always, Doc };
enum class Modifies : bool { No, Yes };

CommandSpec row(std::string_view id, std::string_view label, std::vector<std::string_view> menu,
                std::vector<std::string_view> aliases, std::string_view params, HasMachine machine, Check check,
                Modifies modifies) {
  CommandSpec r;
  r.id = id;
  r.label = label;
  r.menu = std::move(menu);
  r.aliases = std::move(aliases);
  r.params = params;
  r.factory = machine == HasMachine::Yes ? later_machine : nullptr;
  r.available = check == Check::Doc ? not_built : not_built_always;
  r.run = later_run;
  r.modifies = modifies == Modifies::Yes;
  r.transparent = false;
  return r;
}

}  // namespace

std::span<const CommandSpec> quick_select() { return cmd::qselect::specs(); }

std::span<const CommandSpec> overkill() {
  static const std::vector<CommandSpec> specs = [] {
    CommandSpec r =
        row("overkill", "Delete Duplicate Objects", {"Modify", "Delete Duplicate Objects"}, {"-overkill"},
            "{handles? (default: the whole current space), tolerance? (0..1e6, default 1e-6), ignore?: "
            "[color|layer|linetype|ltscale|lineweight|thickness|transparency|plotStyle], plines?: bool "
            "(default true), partialOverlap?: bool (default true), endToEnd?: bool (default false), "
            "associativity?: bool (keep associated objects, default true)} \u2192 {deleted, "
            "duplicates, overlapping, segments}",
            HasMachine::Yes, Check::Doc, Modifies::Yes);
    r.factory = cmd::overkill::make_overkill;
    r.run = cmd::overkill::run_overkill;
    r.available = has_doc;
    return std::vector<CommandSpec>{r};
  }();
  return specs;
}

std::span<const CommandSpec> draw_order() { return cmd::draworder::rows(); }

std::span<const CommandSpec> options() { return cmd::options::specs(); }

std::span<const CommandSpec> tolerance() { return cmd::tolerance::specs(); }

}  // namespace kavrel::engine::cmd::own
