// The Tool Sets palette: two tabs of collapsible tool groups whose icon
// buttons start drafting and modelling commands with one click. The tab and
// the collapsed groups live in the persisted interface state.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::engine {
class Session;
}

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::palettes {

struct ToolEntry {
  std::string_view command;  // started as typed; also the availability key
  unsigned icon = 0;
  std::string_view label;  // English; translated when shown
};

struct ToolGroup {
  std::string_view name;  // English; the key kept in `collapsedGroups`
  std::span<const ToolEntry> primary;    // 40 px buttons, one row
  std::span<const ToolEntry> secondary;  // 23 px buttons, rows of 8
};

std::span<const ToolGroup> drafting_groups();
std::span<const ToolGroup> modeling_groups();
// The Drafting table only for exactly "Drafting"; any other text (an edited
// workspace file included) shows the Modeling table.
std::span<const ToolGroup> toolset_groups(std::string_view tab);

// A tool is enabled when its command exists, as a registry row or as an
// interface command; whether it could run right now is the command's say.
bool tool_available(const engine::Session& session, std::string_view command);

// What one frame of the group list asks for; applied after drawing.
struct ToolsetClicks {
  std::optional<std::string> toggle;  // English group name
  std::optional<std::string> start;   // command id
};

// The first equal entry removed, else the name appended.
void toggle_group(std::vector<std::string>& collapsed, std::string_view name);

// The scrollable group list of the current tab.
void toolset_group_list(const engine::Session& session, std::string_view tab,
                        std::span<const std::string> collapsed, ToolsetClicks& clicks);

// The whole palette body: tab bar, collapse button, group list; applies
// the clicks of the frame.
void toolsets(CadApp& app);

}  // namespace kavrel::ui::palettes
