// The family's registry rows: the layout commands, the viewport commands,
// the viewport properties and layers, page setup and plotting, MSPACE and
// PSPACE, and the plot style and plotter commands. In the Model tab the
// viewport rows hand over to the view commands' tiled viewports.
#include <memory>
#include <vector>

#include "base/json.hpp"
#include "commands/layout/layout.hpp"
#include "commands/layout/plotstyle/plotstyle.hpp"
#include "commands/layout/prompts/prompts.hpp"
#include "commands/layout/viewports/machines.hpp"
#include "commands/layout/viewports/viewports.hpp"
#include "commands/layout/vplayer/vplayer.hpp"
#include "commands/plotters/plotters.hpp"
#include "commands/rows.hpp"
#include "commands/view/vports/vports.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layout {

namespace {

using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;

// Builds the table that ties each command id of the family to its menu path, parameter help,
// prompt machine and run function. A row can be entered in two ways: the factory makes a fresh
// machine for typed input, while the run function takes JSON parameters directly; a null factory
// means the row brings no machine. `build` passes the entries through `layout_row`, which applies
// the family's common settings and the row's flags. `specs` then builds the table once and hands
// out a view of it.
MachinePtr make_layout_m(const Session& /*session*/) { return std::make_unique<LayoutM>(); }
MachinePtr make_new_layout_m(const Session& /*session*/) { return std::make_unique<NewLayoutM>(); }
// One viewport with the option keywords on, the same arguments that `make_vports_m<0>` passes in a
// layout.
MachinePtr make_mview_m(const Session& /*session*/) { return std::make_unique<MviewM>(1, true); }
// Differs from `make_mview_m` only in the third argument, which is set for the polygonal row
// alone.
MachinePtr make_mview_polygon_m(const Session& /*session*/) { return std::make_unique<MviewM>(1, true, true); }
MachinePtr make_vpclip_m(const Session& /*session*/) { return std::make_unique<VpclipM>(); }
// Serves typed VPLAYER only. The row's JSON form is `run_viewport_set`, shared with
// `viewport.set`, so a change to that function affects both commands.
MachinePtr make_vplayer_m(const Session& /*session*/) { return std::make_unique<VplayerM>(); }

// In a layout MVIEW for `Count` viewports (with the option keywords when
// none is preset); in the Model tab the tiled viewports' machine.
template <std::uint64_t Count>
MachinePtr make_vports_m(const Session& session) {
  // The tab is looked up each time a machine is made, so the choice follows the tab that is
  // current when the command starts. A session without a document state takes the tiled branch
  // too.
  const DocState* doc = session.state();
  if (doc == nullptr || !doc->layout) {
    // A `Count` of 0 means that no number is preset and becomes an empty optional; 3 is passed on
    // as 3.
    return std::make_unique<view::vports::VportsM>(Count == 0 ? std::nullopt : std::optional<std::uint32_t>(Count));
  }
  // Without a preset the machine starts at one viewport and offers the keywords: 0 gives (1,
  // true), while 3 gives (3, false).
  return std::make_unique<MviewM>(Count == 0 ? 1 : Count, Count == 0);
}

// The count is a template argument because a row holds a plain run function with no room for extra
// data; each count thus gets a function of its own. The `vports` row does not use this template,
// as its count comes in the parameters that `run_mview` reads.
template <std::uint64_t Count>
RunResult run_vports_n(Session& session, const JsonValue& params) {
  return mview(session, params, Count, "vports");
}

RunResult run_mview_polygonal(Session& session, const JsonValue& params) {
  if (const JsonObject* o = params.if_object()) {
    // `params` is constant and belongs to the caller, so the option is added to a copy.
    JsonObject copy = *o;
    copy.set("option", "polygonal");
    return run_mview(session, JsonValue(std::move(copy)));
  }
  // Parameters that are not an object cannot carry an option; they go on unchanged, and
  // `run_mview` decides what to do with them.
  return run_mview(session, params);
}

// Named fields let a row state just the flag that departs from the default, as in `{.modifies =
// false}`. A row given no flags counts as modifying the drawing, so a new command that only reads
// has to say so.
struct RowFlags {
  bool modifies = true;
  bool always = false;  // available without a drawing
};

// Texts arrive as views, and `specs` keeps the finished rows in a static table. Pass string
// literals, as the rows below do: they live for the whole program, whereas a view of a temporary
// string could be left dangling.
CommandSpec layout_row(std::string_view id, std::string_view label, std::vector<std::string_view> menu,
                       std::vector<std::string_view> aliases, std::string_view params, CommandSpec::Factory factory,
                       CommandSpec::Run run, RowFlags flags = {}, std::optional<std::string_view> shortcut = {}) {
  CommandSpec r = family_row(id, label, std::move(menu), std::move(aliases), params, factory, run, flags.modifies);
  // Replaces the availability that `family_row` set, and only for rows flagged `always`; the
  // others keep the family's rule.
  if (flags.always) r.available = commands::always;
  // Empty unless the row passes a shortcut, which among these rows only `plot` does.
  r.shortcut = shortcut;
  return r;
}

// In each row the first list is the menu path from the top menu down to the entry, so {"File",
// "Print..."} places Print under File; an empty one gives no path. The second list holds aliases,
// such as "lo" for `layout`. The text after them documents the JSON parameters and has to be kept
// in step with what the run function reads.
std::vector<CommandSpec> build() {
  using V = std::vector<std::string_view>;
  // For rows that leave the drawing unchanged. `mspace` and `pspace` belong here although they
  // change session state, because the flag is about the drawing. `always` stays false, so these
  // rows keep the family's availability rule.
  constexpr RowFlags kReads{.modifies = false};
  // Shared by the rows for one and four viewports, whose help lists no arrangement; the rows for
  // two and three spell out their own choices.
  constexpr std::string_view kVportsParams = "{p1?, p2?, layout?}";
  // Returning a braced list copies each row into the vector, so `CommandSpec` has to stay
  // copyable. The cost is paid once, since `specs` calls this function a single time.
  return {
      layout_row("layout", "Layout", {}, V{"lo"},
                 "{option: new|copy|delete|rename|set|list, name?, to?} (typed LAYOUT / -LAYOUT: option prompts)",
                 make_layout_m, run_layout),
      layout_row("layout.new", "New Layout", V{"Insert", "Layout", "New Layout"}, {},
                 "{name?, viewport?: bool (default true)} → {name, viewport}", make_new_layout_m, run_new),
      layout_row("layout.delete", "Delete Layout", {}, {}, "{name}", nullptr, run_delete),
      layout_row("layout.rename", "Rename Layout", {}, {}, "{from?: current layout, to}", nullptr, run_rename),
      layout_row("layout.copy", "Copy Layout", {}, {}, "{from, to?}", nullptr, run_copy),
      layout_row("layout.list", "List Layouts", {}, {}, "→ [{name, tabOrder, page, viewports}]", nullptr, run_list,
                 kReads),
      layout_row("mview", "Viewports", {}, V{"mv"},
                 "{option?: fit|polygonal|object|on|off|lock|restore, p1?, p2? (default: printable area), count?: "
                 "1-4, arrangement?: vertical|horizontal|left|right|above|below, points?: [[x,y]…] + bulges? "
                 "(polygonal), object? (closed object to clip by), handles? + locked? (on/off/lock), layout?}",
                 make_mview_m, run_mview),
      layout_row("mview.polygonal", "Polygonal Viewport", V{"View", "Viewports", "Polygonal Viewport"}, {},
                 "{points: [[x,y]…] (at least three), bulges?, layout?}", make_mview_polygon_m, run_mview_polygonal),
      layout_row("vpclip", "Clip Viewport", V{"Modify", "Clip", "Viewport"}, {},
                 "{handle?: viewport (default: selected or active), object?: closed object | points?: [[x,y]…] + "
                 "bulges?, delete?: bool, layout?}",
                 make_vpclip_m, run_vpclip),
      layout_row("vports", "New Viewports...", V{"View", "Viewports", "New Viewports..."}, {},
                 "{count?: 1-4, arrangement?, p1?, p2?, layout?} (typed in the Model tab: tiled viewports; their "
                 "JSON form is -vports)",
                 make_vports_m<0>, run_mview),
      layout_row("vports.1", "1 Viewport", V{"View", "Viewports", "1 Viewport"}, {}, kVportsParams,
                 make_vports_m<1>, run_vports_n<1>),
      layout_row("vports.2", "2 Viewports", V{"View", "Viewports", "2 Viewports"}, {},
                 "{p1?, p2?, arrangement?: vertical|horizontal, layout?}", make_vports_m<2>, run_vports_n<2>),
      layout_row("vports.3", "3 Viewports", V{"View", "Viewports", "3 Viewports"}, {},
                 "{p1?, p2?, arrangement?: right|left|above|below|vertical|horizontal, layout?}", make_vports_m<3>,
                 run_vports_n<3>),
      layout_row("vports.4", "4 Viewports", V{"View", "Viewports", "4 Viewports"}, {}, kVportsParams,
                 make_vports_m<4>, run_vports_n<4>),
      layout_row("viewport.set", "Viewport Properties", {}, {},
                 "{handle? (default: selected viewports), scale?: paper units per model unit | \"1:50\", "
                 "viewHeight?, center?: [x,y], locked?, freeze?: [layer], thaw?: [layer], colors?: "
                 "{layer: color | null}}",
                 nullptr, run_viewport_set),
      layout_row("vplayer", "Viewport Layer Freeze", {}, {},
                 "{handle?, freeze?: [layer], thaw?: [layer], colors?: {layer: color (\"red\" | 1..255 | "
                 "\"r,g,b\") | null to clear}} (typed: option prompts)",
                 make_vplayer_m, run_viewport_set),
      layout_row("pagesetup", "Page Setup Manager...", V{"File", "Page Setup Manager..."}, {},
                 "{layout?: current, device?: plotter name (PLOTTERMANAGER) | \"None\", paper?: the device's paper "
                 "| \"A4\"|\"A3\"|\"Letter\"|\"ANSI B\"|…, width?, height? (mm), landscape?, margins?: [l,b,r,t] "
                 "mm, lineweights?, plotArea?, scale?, scaleToFit?, center?, plotStyleTable?: "
                 "\"monochrome.ctb\"|\"grayscale.ctb\"|\"default.ctb\"|\"None\"|…, displayPlotStyles?: bool}",
                 nullptr, run_pagesetup),
      layout_row("plot", "Print...", V{"File", "Print..."}, V{"print"},
                 "{path? (else returns base64 `data`), layout?: current|\"Model\", paper?, landscape?, fit?: bool, "
                 "scale?: number | \"1:50\", lineweights?: bool, plotArea?: extents|display|limits|window (Model) | "
                 "layout, window?: [[x1,y1],[x2,y2]]} (typed or from the menu: the Plot dialog)",
                 nullptr, run_plot_row, kReads, "Cmd+P"),
      layout_row("exportpdf", "Export to PDF...", V{"File", "Export to PDF..."}, {},
                 "{path? (else returns base64 `data`), layout?, paper?, landscape?, fit?, scale?, lineweights?, "
                 "plotArea?, window?} (as PLOT)",
                 nullptr, run_exportpdf, kReads),
      layout_row("mspace", "Model Space (in viewport)", {}, V{"ms"},
                 "{handle?: viewport, at?: [x,y] paper point inside a viewport} (default: the last active or first "
                 "viewport)",
                 nullptr, run_mspace, kReads),
      layout_row("pspace", "Paper Space", {}, V{"ps"}, "", nullptr, run_pspace, kReads),
      layout_row("plotstyle", "Plot Style...", V{"Format", "Plot Style..."}, {},
                 "{name?: \"ByLayer\"|\"ByBlock\"|style name, handles?|handle? (default: the selection; nothing "
                 "selected sets the current plot style for new objects, CPLOTSTYLE)} (no name: reports the current "
                 "style and the named styles)",
                 nullptr, plotstyle::run_plotstyle),
      layout_row("stylesmanager", "Plot Style Manager...", V{"File", "Plot Styles..."}, {},
                 "{action?: list (default)|get|new|set|delete|load|save, name?: table (\"x.ctb\"/\"x.stb\"), kind?: "
                 "colorDependent|named (new), from?: table to copy (new), description?, style?: {name, color?: "
                 "\"#rrggbb\"|null, grayscale?, screening?: 0-100, linetype?: name|null, lineweight?: mm|null, "
                 "end?, join?, fill?, description?} (set), removeStyle?: name (set, named tables), path? "
                 "(load/save; save without one returns `text`), text? (load)}",
                 nullptr, plotstyle::run_stylesmanager),
      layout_row("plottermanager", "Plotter Manager...", V{"File", "Plotter Manager..."}, {},
                 "{action?: list (default)|get|new|set|delete|load|save, name?: device, from?: device to copy "
                 "(new), output?: pdf|png|svg, description?, resolution?: dpi, orientation?: portrait|landscape, "
                 "defaultPaper?, paper?: {name, width, height (mm), margins?: [l,b,r,t] mm} (set: add or replace), "
                 "removePaper?: name (set), text? (load), path? (save: native only; without it returns `text`)} "
                 "(typed: option prompts)",
                 plotters::make_plottermanager_m, plotters::run_plottermanager, {.modifies = false, .always = true}),
      layout_row("-plottermanager", "Plotter Manager", {}, {}, "as PLOTTERMANAGER (typed: option prompts)",
                 plotters::make_plottermanager_m, plotters::run_plottermanager, {.modifies = false, .always = true}),
  };
}

}  // namespace

std::span<const CommandSpec> specs() {
  // A function-local static is built on the first call, and the language makes that initialization
  // safe when threads race to it. The vector is constant and lives until the program ends, so the
  // returned span and pointers to its rows stay valid for callers that keep them.
  static const std::vector<CommandSpec> rows = build();
  return rows;
}

}  // namespace kavrel::commands::layout
