// The Tool Sets palette.
#include "ui/palettes/toolsets.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/app/dock_workspace.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons/icons.hpp"
#include "ui/menus/menu_tree.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::palettes {

namespace {

// [SECTION] Tables

constexpr ToolEntry kDrawLarge[] = {
    {"line", 22, "Line"}, {"pline", 23, "Polyline"}, {"circle", 24, "Circle"}, {"rectang", 26, "Rectangle"}};
// Eleven tools, so with eight to a row the group shows rows of 8 and 3.
constexpr ToolEntry kDrawSmall[] = {
    {"arc", 25, "Arc"},           {"spline", 29, "Spline"},           {"xline", 31, "Construction Line"},
    {"ray", 32, "Ray"},           {"ellipse", 28, "Ellipse"},         {"polygon", 27, "Polygon"},
    {"point.multiple", 30, "Multiple Point"}, {"donut", 33, "Donut"}, {"revcloud", 34, "Revision Cloud"},
    {"region", 38, "Region"},     {"wipeout", 39, "Wipeout"}};
constexpr ToolEntry kHatchLarge[] = {{"hatch", 35, "Hatch"}, {"gradient", 36, "Gradient"}, {"boundary", 37, "Boundary"}};
constexpr ToolEntry kBlockLarge[] = {{"block", 76, "Create Block"},
                                     {"insert", 77, "Insert Block"},
                                     {"bedit", 78, "Block Editor"},
                                     {"attdef", 79, "Define Attributes"}};
constexpr ToolEntry kModifyLarge[] = {{"move", 43, "Move"}};
// Eighteen tools make small rows of 8, 8 and 2, in this order.
constexpr ToolEntry kModifySmall[] = {
    {"copy", 44, "Copy"},          {"rotate", 45, "Rotate"},          {"trim", 49, "Trim"},
    {"fillet", 51, "Fillet"},      {"arrayrect", 56, "Rectangular Array"}, {"mirror", 47, "Mirror"},
    {"scale", 46, "Scale"},        {"extend", 50, "Extend"},          {"offset", 48, "Offset"},
    {"arraypolar", 57, "Polar Array"}, {"stretch", 55, "Stretch"},    {"chamfer", 52, "Chamfer"},
    {"explode", 53, "Explode"},    {"break", 58, "Break"},            {"join", 59, "Join"},
    {"erase", 54, "Erase"},        {"lengthen", 60, "Lengthen"},      {"matchprop", 61, "Match Properties"}};
constexpr ToolEntry kTextLarge[] = {{"text", 41, "Single Line Text"}, {"mtext", 42, "Multiline Text"}};
constexpr ToolEntry kTextSmall[] = {{"table", 40, "Table"}, {"find", 115, "Find and Replace"}};
constexpr ToolEntry kDimLarge[] = {{"dimlinear", 62, "Linear"}, {"dimaligned", 63, "Aligned"}};
constexpr ToolEntry kDimSmall[] = {
    {"dimradius", 64, "Radius"},       {"dimdiameter", 65, "Diameter"}, {"dimangular", 66, "Angular"},
    {"dimarc", 67, "Arc Length"},      {"dimordinate", 68, "Ordinate"}, {"dimbaseline", 69, "Baseline"},
    {"dimcontinue", 70, "Continue"},   {"qdim", 71, "Quick Dimension"}};
constexpr ToolEntry kLeaderLarge[] = {{"mleader", 72, "Multileader"}};
constexpr ToolEntry kLeaderSmall[] = {
    {"mleaderedit", 73, "Add Leader"}, {"mleaderedit.remove", 74, "Remove Leader"}, {"mleaderalign", 75, "Align"}};
// The command `table` stands in the Text group as well. The two buttons stay distinct because
// toolset_group_list wraps each group in an ID made of its name.
constexpr ToolEntry kTableLarge[] = {{"table", 40, "Table"}};
constexpr ToolEntry kParamLarge[] = {{"autoconstrain", 117, "Auto Constrain"}};
constexpr ToolEntry kParamSmall[] = {
    {"gccoincident", 118, "Coincident"},     {"gcparallel", 119, "Parallel"}, {"gcperpendicular", 120, "Perpendicular"},
    {"gchorizontal", 121, "Horizontal"},     {"gcvertical", 122, "Vertical"}, {"gctangent", 123, "Tangent"},
    {"gcconcentric", 124, "Concentric"},     {"gcequal", 125, "Equal"}};

// Icon numbers are not unique to a command: the cylinder has the circle's 24 and the pyramid the
// polygon's 27. A tool is therefore told apart by its command, never by its icon.
constexpr ToolEntry kPrimLarge[] = {{"box", 19, "Box"}, {"cylinder", 24, "Cylinder"}, {"pyramid", 27, "Pyramid"}};
constexpr ToolEntry kPrimSmall[] = {{"sphere", 28, "Sphere"}, {"torus", 33, "Torus"}, {"cone", 25, "Cone"}};
constexpr ToolEntry kSolidLarge[] = {{"extrude", 50, "Extrude"}, {"revolve", 45, "Revolve"}};
constexpr ToolEntry kSolidSmall[] = {{"sweep", 29, "Sweep"}, {"loft", 48, "Loft"}};
constexpr ToolEntry kBoolLarge[] = {{"union", 59, "Union"}, {"subtract", 49, "Subtract"}, {"intersect", 38, "Intersect"}};
constexpr ToolEntry kViewLarge[] = {{"3dorbit", 16, "Orbit"}, {"zoom.extents", 17, "Zoom Extents"}};

// The groups hold spans into the tables above, which live as long as the program, so a ToolGroup
// can be copied freely. The array's size has to follow the number of rows: a smaller one does not
// compile, and a larger one adds groups with an empty name at the end.
const std::array<ToolGroup, 9> kDrafting = {{
    {"Draw", kDrawLarge, kDrawSmall},
    {"Hatch", kHatchLarge, {}},
    {"Block", kBlockLarge, {}},
    {"Modify", kModifyLarge, kModifySmall},
    {"Text", kTextLarge, kTextSmall},
    {"Dimension", kDimLarge, kDimSmall},
    {"Leader", kLeaderLarge, kLeaderSmall},
    {"Table", kTableLarge, {}},
    {"Parametric", kParamLarge, kParamSmall},
}};
const std::array<ToolGroup, 4> kModeling = {{
    {"Primitives", kPrimLarge, kPrimSmall},
    {"Solid", kSolidLarge, kSolidSmall},
    {"Boolean", kBoolLarge, {}},
    {"View", kViewLarge, {}},
}};

// Shared by the tab's button, its fill and the bar's ground, which starts at 2 * 92 = 184 px,
// right after the two tabs.
constexpr float kTabWidth = 92;
constexpr float kBarHeight = 28;
constexpr float kHeaderHeight = 22;
// Tied to the palette's width: an 8 px margin, eight buttons of 23 px and seven gaps of 2 px come
// to 8 + 184 + 14 = 206 px.
constexpr std::size_t kSmallPerRow = 8;

// [SECTION] Drawing

ImU32 token_colour(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Centred on (cx, cy), unlike paint_text, which takes the top left corner. A number that has no
// icon paints nothing.
void paint_icon(ImDrawList& dl, float cx, float cy, float side, unsigned number) {
  if (const auto icon = icons::icon(number)) {
    icons::paint(dl, {cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2}, *icon, /*disabled=*/false);
  }
}

// Both ends of the text are passed, since a string_view need not end in a null character.
void paint_text(ImDrawList& dl, float size, ImVec2 at, ImU32 colour, std::string_view text) {
  dl.AddText(ImGui::GetFont(), size, at, colour, text.data(), text.data() + text.size());
}

// The huge maximum width and the wrap width of 0 keep the text on one line, so this is the full
// width that paint_text covers.
ImVec2 text_size(float size, std::string_view text) {
  return ImGui::GetFont()->CalcTextSizeA(size, 1e9f, 0.0f, text.data(), text.data() + text.size());
}

// One row of tool buttons after an 8 px margin.
void tool_row(const engine::Session& session, std::span<const ToolEntry> tools, float side, float gap,
              ToolsetClicks& clicks) {
  // The empty item opens the line and gives it the row's height; the buttons then join it with
  // SameLine. With a side of 23 and a gap of 2, the third button is placed at 8 + 2 * 25 = 58 px.
  ImGui::Dummy(ImVec2(8, side));
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const ToolEntry& tool = tools[i];
    ImGui::SameLine(0, i == 0 ? 0 : gap);
    const bool enabled = tool_available(session, tool.command);
    // Begun for enabled tools too, so that the EndDisabled below always has its partner.
    ImGui::BeginDisabled(!enabled);
    // The group's position keeps two tools of the same command apart.
    ImGui::PushID(static_cast<int>(i));
    const auto icon = icons::icon(tool.icon);
    // A disabled tool is still drawn, only greyed, and the last condition keeps it from being
    // started. Without an icon there is no button at all.
    if (icon && icons::button(*icon, tool.label, /*selected=*/false, side) && enabled) {
      // Only noted here; toolsets starts the command once the whole palette is drawn.
      clicks.start = std::string(tool.command);
    }
    ImGui::PopID();
    ImGui::EndDisabled();
  }
}

// The clickable header of one group.
void group_header(const ToolGroup& group, bool collapsed, const Tokens& tokens, ToolsetClicks& clicks) {
  // Taken before the button moves the cursor, as everything painted below is placed from this
  // corner.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // At least 1 px, because ImGui does not accept an invisible button of zero width.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The ID comes from the English name, not the translated one, so it stays the same when the
  // language changes.
  ImGui::PushID(group.name.data(), group.name.data() + group.name.size());
  const bool clicked = ImGui::InvisibleButton("##group", ImVec2(width, kHeaderHeight));
  ImGui::PopID();
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const float cy = at.y + kHeaderHeight / 2;
  paint_icon(dl, at.x + 11, cy, 11, collapsed ? 111 : 108);
  const std::string_view shown = i18n::t(group.name);
  paint_text(dl, 12.5f, ImVec2(at.x + 22, cy - text_size(12.5f, shown).y / 2), token_colour(tokens.text), shown);
  paint_icon(dl, at.x + width - 12, cy, 11, 105);
  icons::describe_control(group.name, !collapsed, /*is_tab=*/false);
  // The English name again: it is what the collapsed list holds and what toggle_group compares.
  if (clicked) clicks.toggle = std::string(group.name);
}

// Takes 1 px of height in the layout, while the line itself stops 6 px short of either side.
void divider(const Tokens& tokens) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::Dummy(ImVec2(width, 1));
  ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + 6, at.y + 0.5f), ImVec2(at.x + width - 6, at.y + 0.5f),
                                      token_colour(tokens.border), 1.0f);
}

// One tab of the bar; true when clicked.
bool tab(std::string_view name, bool selected, ImVec2 at, const Tokens& tokens) {
  // Tabs are placed by position and not by the layout, so the caller has to set the cursor again
  // for whatever follows the bar.
  ImGui::SetCursorScreenPos(at);
  ImGui::PushID("ts");
  ImGui::PushID(name.data(), name.data() + name.size());
  const bool clicked = ImGui::InvisibleButton("##tab", ImVec2(kTabWidth, kBarHeight));
  ImGui::PopID();
  ImGui::PopID();
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  // The invisible button draws nothing, so the fill and the label are painted here. They show the
  // tab that was current before this click, because the caller stores the new one only after the
  // return.
  dl.AddRectFilled(at, ImVec2(at.x + kTabWidth, at.y + kBarHeight),
                   token_colour(selected ? tokens.surface_highlight : tokens.surface));
  const std::string_view shown = i18n::t(name);
  const ImVec2 size = text_size(13.5f, shown);
  // Centred in both directions: a label 50 px wide starts (92 - 50) / 2 = 21 px into the tab.
  paint_text(dl, 13.5f, ImVec2(at.x + (kTabWidth - size.x) / 2, at.y + (kBarHeight - size.y) / 2),
             token_colour(selected ? tokens.text : tokens.text_secondary), shown);
  icons::describe_control(name, selected, /*is_tab=*/true);
  return clicked;
}

}  // namespace

std::span<const ToolGroup> drafting_groups() { return kDrafting; }
std::span<const ToolGroup> modeling_groups() { return kModeling; }

std::span<const ToolGroup> toolset_groups(std::string_view tab_name) {
  return tab_name == "Drafting" ? drafting_groups() : modeling_groups();
}

// Asked for each tool drawn, in every frame, so both look-ups have to stay cheap. The interface
// commands are searched only when the registry has no such row.
bool tool_available(const engine::Session& session, std::string_view command) {
  if (session.registry.find(command) != nullptr) return true;
  return menus::find_ui_command(command) != nullptr;
}

// A name listed twice loses one entry per call, so its group stays collapsed until the second
// toggle. The other entries keep their order.
void toggle_group(std::vector<std::string>& collapsed, std::string_view name) {
  const auto it = std::find(collapsed.begin(), collapsed.end(), name);
  if (it != collapsed.end()) {
    collapsed.erase(it);
    return;
  }
  collapsed.emplace_back(name);
}

// Draws from `collapsed` and only records what was clicked. The caller must leave the list alone
// until this returns, since the span looks straight into it.
void toolset_group_list(const engine::Session& session, std::string_view tab_name,
                        std::span<const std::string> collapsed, ToolsetClicks& clicks) {
  const Tokens tokens = Tokens::get();
  // With no spacing between items, the vertical distances come from the empty items below alone.
  // It also reaches tool_row, whose gaps are given explicitly.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  for (const ToolGroup& group : toolset_groups(tab_name)) {
    const bool is_collapsed = std::find(collapsed.begin(), collapsed.end(), group.name) != collapsed.end();
    // tool_row numbers its buttons from 0 in every row, so without this scope the first tools of
    // two groups would share that number.
    ImGui::PushID(group.name.data(), group.name.data() + group.name.size());
    group_header(group, is_collapsed, tokens, clicks);
    if (!is_collapsed) {
      ImGui::Dummy(ImVec2(0, 4));
      if (!group.primary.empty()) tool_row(session, group.primary, 40, 8, clicks);
      for (std::size_t first = 0; first < group.secondary.size(); first += kSmallPerRow) {
        ImGui::Dummy(ImVec2(0, 2));
        // A scope for each small row, 1000, 1008, 1016 and so on, clear of the plain indices the
        // large row uses directly under the group.
        ImGui::PushID(static_cast<int>(first) + 1000);
        // The last row takes what is left: of 18 tools the third row starts at 16 and gets min(8,
        // 2) = 2. A subspan reaching past the end would be undefined.
        tool_row(session, group.secondary.subspan(first, std::min(kSmallPerRow, group.secondary.size() - first)), 23,
                 2, clicks);
        ImGui::PopID();
      }
      ImGui::Dummy(ImVec2(0, 6));
    }
    // Drawn under collapsed groups as well, so neighbouring headers stay separated.
    divider(tokens);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

void toolsets(CadApp& app) {
  const Tokens tokens = Tokens::get();
  UiState& state = app.ui_state;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, token_colour(tokens.surface_raised));
  // Its own ground, though the panel's is the same colour: it covers the
  // group's outline along the panel's edges, which the other panels show.
  ImGui::BeginChild("dock-toolsets", ImVec2(0, 0), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  // The child took both settings in when it began. Popping them here keeps them from the list's
  // own child below.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The right edge of the bar, from which the collapse button is placed, so the button follows the
  // palette's width.
  const float x1 = origin.x + std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRectFilled(ImVec2(origin.x + 2 * kTabWidth, origin.y), ImVec2(x1, origin.y + kBarHeight),
                   token_colour(tokens.surface));
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string_view name = i == 0 ? "Drafting" : "Modeling";
    const ImVec2 at(origin.x + kTabWidth * static_cast<float>(i), origin.y);
    // The list below follows a new tab in the same frame.
    if (tab(name, state.toolset_tab == name, at, tokens)) state.toolset_tab = std::string(name);
  }
  // The 14 px square spans x1 - 21 to x1 - 7 and 7 to 21 px down the 28 px bar, so its centre is
  // the point (x1 - 14, 14) where the icon is painted.
  ImGui::SetCursorScreenPos(ImVec2(x1 - 21, origin.y + 7));
  const bool collapse = ImGui::InvisibleButton("ts_collapse", ImVec2(14, 14));
  paint_icon(dl, x1 - 14, origin.y + 14, 14, 110);
  icons::describe_control("Collapse Tool Sets", std::nullopt, /*is_tab=*/false);
  dialogs::tooltip(i18n::t("Collapse Tool Sets"));

  // The bar's items were placed by position, so the cursor is set back to the left edge under the
  // bar before the list begins.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + kBarHeight));
  ToolsetClicks clicks;
  // A thin scroll bar, so a full row of small tools (206 px) fits the
  // palette's default width beside it.
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 8);
  // On the panel's ground of the same opaque colour, a background of its
  // own is the same pixels again: a software GPU's pass over the list.
  ImGui::BeginChild("ts_groups", ImVec2(0, 0), false, docking::panel_body_flags());
  toolset_group_list(app.session, state.toolset_tab, state.collapsed_groups, clicks);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  // ImGui wants EndChild for each BeginChild whatever that returned, which is why neither result
  // is tested.
  ImGui::EndChild();

  // The clicks take effect only now, with both children closed, so the frame is drawn from one
  // unchanged state of groups and visibility.
  if (collapse) state.show_toolsets = false;
  if (clicks.toggle) toggle_group(state.collapsed_groups, *clicks.toggle);
  if (clicks.start) {
    // The input is emptied first, so the command does not begin with half-typed text in the line.
    // `clicks` owns its strings, so what the command does to the interface state cannot invalidate
    // the name.
    app.command_line.input.clear();
    app.start(*clicks.start);
  }
}

}  // namespace kavrel::ui::palettes
