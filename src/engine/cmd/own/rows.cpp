// The rows the registry adds itself between the families, in registry order
// within each group. None of their commands is built yet: every row carries
// the unbuilt machine or JSON form and says it is unavailable, after its own
// check ("no drawing open" for the rows that need a drawing).
#include "engine/cmd/own/own.hpp"

#include <string_view>
#include <vector>

#include "engine/cmd/later.hpp"

namespace kavrel::engine::cmd::own {

namespace {

// Three separate enum types instead of three bools: swapping two of these arguments in a call to
// `row` does not compile, and each table row can be read without looking up the parameter order.
enum class HasMachine : bool { No, Yes };
enum class Check : bool { Always, Doc };
enum class Modifies : bool { No, Yes };

// Turns the arguments of one table row into a CommandSpec, so that the choice of functions is made
// in one place. A row states what the command needs, and the factory and the availability check
// follow from it.
CommandSpec row(std::string_view id, std::string_view label, std::vector<std::string_view> menu,
                std::vector<std::string_view> aliases, std::string_view params, HasMachine machine, Check check,
                Modifies modifies) {
  CommandSpec r;
  r.id = id;
  r.label = label;
  // The two lists are taken by value and moved, so a row's braces build each of them once before
  // it is handed over.
  r.menu = std::move(menu);
  r.aliases = std::move(aliases);
  r.params = params;
  // A null factory marks a command without an interactive machine. For example, "qselect" passes
  // No and gets nullptr, while "overkill" passes Yes and gets `later_machine`.
  r.factory = machine == HasMachine::Yes ? later_machine : nullptr;
  // Doc selects the check that asks for an open drawing first; Always selects the one for commands
  // that do not depend on a drawing.
  r.available = check == Check::Doc ? not_built : not_built_always;
  r.run = later_run;
  r.modifies = modifies == Modifies::Yes;
  // The same for each row built here, so it is no parameter.
  r.transparent = false;
  return r;
}

}  // namespace

// Both rows only read the drawing or select in it, hence Modifies::No, and neither has a machine.
std::span<const CommandSpec> quick_select() {
  // The table is static because the returned span only points into it: a local vector would be
  // gone when the function returns. It is built on the first call and not changed afterwards, so
  // the span stays valid; the other groups below work the same way.
  static const std::vector<CommandSpec> specs{
      row("qselect", "Quick Select...", {"Edit", "Quick Select..."}, {"qs"},
          "{type?: \"Line\"|\"Circle\"|..., property?, operator?: \"=\"|\"!=\"|\">\"|\"<\"|\"*\" "
          "(wildcard), value?, mode?: new|append|exclude, applyTo?: drawing|selection, layer?, "
          "color?} \u2192 selected handles",
          HasMachine::No, Check::Doc, Modifies::No),
      row("qselect.info", "Quick Select Properties", {}, {},
          "{applyTo?: drawing|selection, type?} \u2192 object types with counts and the properties "
          "available for `type`",
          HasMachine::No, Check::Doc, Modifies::No),
  };
  return specs;
}

// A group of one row is still returned as a span, so the registry can treat it like the longer
// groups.
std::span<const CommandSpec> overkill() {
  static const std::vector<CommandSpec> specs{
      row("overkill", "Delete Duplicate Objects", {"Modify", "Delete Duplicate Objects"}, {"-overkill"},
          "{handles? (default: the whole current space), tolerance? (0..1e6, default 1e-6), ignore?: "
          "[color|layer|linetype|ltscale|lineweight|thickness|transparency|plotStyle], plines?: bool "
          "(default true), partialOverlap?: bool (default true), endToEnd?: bool (default false), "
          "associativity?: bool (keep associated objects, default true)} \u2192 {deleted, "
          "duplicates, overlapping, segments}",
          HasMachine::Yes, Check::Doc, Modifies::Yes),
  };
  return specs;
}

// The general command comes first and its fixed variants follow under dotted ids. The five
// `draworder` rows and plain `texttofront` have a machine; the `texttofront.*` variants and
// `hatchtoback` take no parameters and have none. Each row needs a drawing and modifies it.
std::span<const CommandSpec> draw_order() {
  // An empty menu path, as in `draworder` and `texttofront`, means that the row names no menu
  // entry; their variants carry the paths. Keep the order of the rows, since it is the registry
  // order.
  static const std::vector<CommandSpec> specs{
      row("draworder", "Draw Order", {}, {"dr"},
          "{handles?, order?: \"front\"|\"back\"|\"above\"|\"under\" (default back), reference?: "
          "[hex] (above/under)} \u2192 {moved}",
          HasMachine::Yes, Check::Doc, Modifies::Yes),
      row("draworder.front", "Bring to Front", {"Tools", "Draw Order", "Bring to Front"}, {},
          "{handles?}",
          HasMachine::Yes, Check::Doc, Modifies::Yes),
      row("draworder.back", "Send to Back", {"Tools", "Draw Order", "Send to Back"}, {},
          "{handles?}",
          HasMachine::Yes, Check::Doc, Modifies::Yes),
      row("draworder.above", "Bring Above Objects", {"Tools", "Draw Order", "Bring Above Objects"}, {},
          "{handles?, reference: [hex]}",
          HasMachine::Yes, Check::Doc, Modifies::Yes),
      row("draworder.under", "Send Under Objects", {"Tools", "Draw Order", "Send Under Objects"}, {},
          "{handles?, reference: [hex]}",
          HasMachine::Yes, Check::Doc, Modifies::Yes),
      row("texttofront", "Bring Annotations to Front", {}, {},
          "{objects?: \"text\"|\"dimensions\"|\"leaders\"|\"all\" (default all)} \u2192 {moved}",
          HasMachine::Yes, Check::Doc, Modifies::Yes),
      row("texttofront.text", "Text Objects Only", {"Tools", "Draw Order", "Bring Annotations to Front", "Text Objects Only"}, {},
          "{} \u2192 {moved}",
          HasMachine::No, Check::Doc, Modifies::Yes),
      row("texttofront.dimensions", "Dimension Objects Only", {"Tools", "Draw Order", "Bring Annotations to Front", "Dimension Objects Only"}, {},
          "{} \u2192 {moved}",
          HasMachine::No, Check::Doc, Modifies::Yes),
      row("texttofront.leaders", "Leaders Only", {"Tools", "Draw Order", "Bring Annotations to Front", "Leaders Only"}, {},
          "{} \u2192 {moved}",
          HasMachine::No, Check::Doc, Modifies::Yes),
      row("texttofront.all", "All Annotation Objects", {"Tools", "Draw Order", "Bring Annotations to Front", "All Annotation Objects"}, {},
          "{} \u2192 {moved}",
          HasMachine::No, Check::Doc, Modifies::Yes),
      row("hatchtoback", "Send Hatches to Back", {"Tools", "Draw Order", "Send Hatches to Back"}, {},
          "{} \u2192 {moved}",
          HasMachine::No, Check::Doc, Modifies::Yes),
  };
  return specs;
}

// The one group here with Check::Always, as the settings it lists belong to the profile and not to
// a drawing. For the same reason it is marked as not modifying.
std::span<const CommandSpec> options() {
  static const std::vector<CommandSpec> specs{
      row("options", "Options...", {"Tools", "Options..."}, {"op", "preferences"},
          "{reset?: bool, OSMODE?, PICKBOX?, APERTURE?, GRIPSIZE?, CURSORSIZE?, PICKFIRST?, "
          "PICKADD?, \u2026: any profile variable}",
          HasMachine::No, Check::Always, Modifies::No),
  };
  return specs;
}

std::span<const CommandSpec> tolerance() {
  // The parameter text is a run of adjacent literals that the compiler joins without a separator.
  // A word may be split between them, as "flatne" and "ss" are, so a space at a break has to be
  // written inside the quotes.
  static const std::vector<CommandSpec> specs{
      row("tolerance", "Tolerance...", {"Dimension", "Tolerance..."}, {"tol"},
          "{at: [x,y], symbol?: "
          "position|concentricity|symmetry|parallelism|perpendicularity|angularity|cylindricity|flatne"
          "ss|circularity|straightness|surfaceprofile|lineprofile|circularrunout|totalrunout, tol1?: "
          "\"%%c0.1(M)\" | {value, diameter?, material?: M|L|S}, tol2?, datums?: [\"A(M)\", \"B\", "
          "{letter, material?}] (up to 3), line2?: {symbol?, tol1?, tol2?, datums?}, height? "
          "(projected zone), projected?, datumId?, rotation? (degrees), style? (dimension style; "
          "default DIMSTYLE), text? (the frame string as in DXF, instead of the fields)}",
          HasMachine::Yes, Check::Doc, Modifies::Yes),
  };
  return specs;
}

}  // namespace kavrel::engine::cmd::own
