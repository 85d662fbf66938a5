// The application's dock workspace: its six panels, their permissions and
// size limits, the default arrangement, and the closed panels kept with the
// place they had, so that opening one again puts it back there.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "velko/docking/model.hpp"

namespace kavrel::ui {

enum class Panel : std::uint8_t { Canvas, ToolSets, QuickCalc, Layers, Properties, ExternalReferences };

// "canvas", "toolSets", "quickCalc", "layers", "properties", "externalReferences".
std::string_view panel_json_name(Panel panel);
// The English title shown on tabs and headers (translated where drawn).
std::string_view panel_title(Panel panel);
// Exact, case-sensitive; "Unknown panel: {}" otherwise.
[[nodiscard]] std::expected<Panel, std::string> parse_panel(std::string_view text);

}  // namespace kavrel::ui

template <>
struct std::hash<kavrel::ui::Panel> {
  std::size_t operator()(kavrel::ui::Panel p) const noexcept { return static_cast<std::size_t>(p); }
};

// A panel in the docking library's JSON: its JSON name.
namespace velko::json {
struct Value;
template <class T>
struct Json;
}  // namespace velko::json
template <>
struct velko::json::Json<kavrel::ui::Panel> {
  static Value write(kavrel::ui::Panel p);
  [[nodiscard]] static std::expected<kavrel::ui::Panel, std::string> read(const Value& v);
};

// The layout's members are compiled once, in dock_workspace.cpp, rather than
// in every file that shows or changes the workspace.
extern template class velko::Layout<kavrel::ui::Panel>;

namespace kavrel::ui::docking {

using Layout = velko::Layout<Panel>;
using Location = velko::Location<Panel>;
using Action = velko::Action<Panel>;
using Hidden = std::pair<Panel, Location>;

// The default shares of the right-hand stack's height (the dock area's
// default share is its minimum panel size, 96).
inline constexpr float kLayersShare = 160.0f;
inline constexpr float kPropertiesShare = 452.0f;
inline constexpr float kDefaultShare = 96.0f;

velko::Permissions permissions(const Panel& panel);
velko::SizeLimits panel_limits(const Panel& panel);

struct Workspace {
  Layout layout;
  std::vector<Hidden> hidden;  // in the order the panels were closed

  static Workspace default_workspace();

  // The first rule the workspace breaks.
  [[nodiscard]] std::expected<void, std::string> validate() const;
  // Applies one docking action with the panels' permissions, keeping the
  // hidden list in step; all or nothing.
  [[nodiscard]] std::expected<void, std::string> apply(const Action& action);
  // Shows (at its saved place, else beside the document view) or hides a panel.
  [[nodiscard]] std::expected<void, std::string> set_visible(Panel panel, bool visible);
  // Shows a panel and makes it the active one of its group.
  [[nodiscard]] std::expected<void, std::string> reveal_panel(Panel panel);

  // {"hidden": [[panel, location], ...], "layout": ...}.
  JsonValue to_json() const;
  // Reads the JSON form (object or [layout, hidden], missing parts
  // defaulted); checks the shape only, the caller validates.
  [[nodiscard]] static std::expected<Workspace, std::string> from_json(const JsonValue& value);

  friend bool operator==(const Workspace&, const Workspace&) = default;
};

// Brings the workspace in line with the Tool Sets and palettes wishes; each
// step is kept as it succeeds, stopping at the first error.
[[nodiscard]] std::expected<void, std::string> sync(Workspace& workspace, bool show_toolsets, bool show_palettes);

}  // namespace kavrel::ui::docking

namespace kavrel::ui {
struct UiState;
}

namespace kavrel::ui::docking {

// The one door through which requests change the dock workspace: "ui.dock"
// (reset off) with {"action": ...} or {"operation": ...}, and "ui.dock.reset"
// (reset on). Works on a copy; on success stores it with the Tool Sets and
// palette flags derived from it and replies {"docking": workspace}.
[[nodiscard]] std::expected<JsonValue, std::string> command(UiState& state, bool reset, const JsonValue& args);

}  // namespace kavrel::ui::docking

namespace kavrel::ui {
class CadApp;
namespace chrome {
struct Rect;
}
}  // namespace kavrel::ui

namespace kavrel::ui::docking {

// The translated title shown on a panel's tab.
std::string title(Panel panel);

// Draws the window's central dock area over `area` for one frame: repairs and
// synchronises the stored workspace, draws the panels (the document view
// through `document_view`), and sends the user's docking actions through
// `command`.
void show(CadApp& app, const chrome::Rect& area, const std::function<void(const chrome::Rect&)>& document_view);

// True when a panel's own background of `colour` (packed as the toolkit
// packs it) would be the very pixels the dock area lays under every panel's
// body already: its opaque body colour, the host's ground or a floating
// group's fill.
bool on_panel_ground(std::uint32_t colour);

// The window flags of a panel body's own child for the toolkit's current
// child background: no background of its own where it is the panel's
// ground again.
int panel_body_flags();

}  // namespace kavrel::ui::docking
