// The Point Style window and the point figures.
#include "ui/managers/point_style.hpp"

#include <imgui.h>

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "base/json.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/managers/managers.hpp"

namespace kavrel::ui::managers {

namespace {

// Shows point figures in a clickable grid, with a size field and two radio buttons below, and
// turns a changed choice into a request value that goes back to the caller instead of being sent
// here. The window keeps no copy of the settings: it draws from the values passed in each frame,
// and each request repeats the setting the user did not touch from those same values.
ImU32 point_col(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// One cell of the figure grid; true when clicked.
bool point_cell(std::int64_t mode, bool current, const Tokens& tokens) {
  // The cells share the button name "cell", so the mode on the ID stack is what keeps their clicks
  // apart.
  ImGui::PushID(static_cast<int>(mode));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("cell", ImVec2(44, 36));
  const bool hovered = ImGui::IsItemHovered();
  control::record_widget(fmt::format("PDMODE {}", mode), "button", current);
  const theme::Rgba fill = current ? tokens.accent : hovered ? tokens.control_hover : tokens.control;
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRectFilled(at, ImVec2(at.x + 44, at.y + 36), point_col(fill), 3.0f);
  draw_point(dl, mode, 1.5f, tokens.text, ImVec2(at.x + 22, at.y + 18), 9.0f);
  if (hovered) dialogs::tooltip(fmt::format("PDMODE {}", mode));
  ImGui::PopID();
  return clicked;
}

}  // namespace

// The mode is a base figure plus two flags. For example 98 = 64 + 32 + 2 draws the plus of case 2
// inside both a circle and a square.
void draw_point(ImDrawList& dl, std::int64_t mode, float width, theme::Rgba stroke, const ImVec2& c, float r) {
  const ImU32 col = point_col(stroke);
  const float x = c.x, y = c.y;
  // In C++ the remainder keeps the sign of the mode, so -1 gives -1; adding 8 and reducing again
  // gives 7, which stays within 0 to 7.
  switch (((mode % 8) + 8) % 8) {
    case 0:
      dl.AddCircleFilled(c, width, col);
      break;
    case 2:
      dl.AddLine(ImVec2(x - r, y), ImVec2(x + r, y), col, width);
      dl.AddLine(ImVec2(x, y - r), ImVec2(x, y + r), col, width);
      break;
    case 3:
      dl.AddLine(ImVec2(x - r, y - r), ImVec2(x + r, y + r), col, width);
      dl.AddLine(ImVec2(x - r, y + r), ImVec2(x + r, y - r), col, width);
      break;
    case 4:
      dl.AddLine(ImVec2(x, y), ImVec2(x, y - r), col, width);
      break;
    default:
      break;  // 1 and 5 to 7 draw nothing
  }
  if ((mode & 32) != 0) dl.AddCircle(c, 0.7f * r, col, 0, width);
  if ((mode & 64) != 0) {
    const float h = 0.7f * r;
    dl.AddRect(ImVec2(x - h, y - h), ImVec2(x + h, y + h), col, 0.0f, 0, width);
  }
}

// The sign alone carries the size mode: 5 becomes -5 when relative and stays 5 when absolute, so
// callers pass a positive size.
JsonValue point_style_request(std::int64_t mode, double size, bool relative) {
  const double pdsize = relative ? -size : size;
  return JsonObject{{"pdmode", mode}, {"pdsize", std::isfinite(pdsize) ? JsonValue(pdsize) : JsonValue(nullptr)}};
}

std::optional<JsonValue> point_style(const PointStyleValues& v, TempStore& store, bool& open) {
  std::optional<JsonValue> pending;
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
  const bool shown = ImGui::Begin("Point Style", &open, flags);
  control::record_window("Point Style");
  if (shown) {
    const Tokens tokens = Tokens::get();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
    ImGui::PushID("ptype_grid");
    for (std::size_t i = 0; i < kPointModes.size(); ++i) {
      if (i % 5 != 0) ImGui::SameLine();
      const std::int64_t mode = kPointModes[i];
      if (point_cell(mode, mode == v.mode, tokens) && mode != v.mode) {
        pending = point_style_request(mode, v.size, v.relative);
      }
    }
    ImGui::PopID();
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Point Size");
    ImGui::SameLine();
    // Zero and negative entries are dropped, because a negative number would be read as the other
    // size mode.
    if (const std::optional<double> size = num_field(store, "ptype_size", v.size); size && *size > 0) {
      pending = point_style_request(v.mode, *size, v.relative);
    }
    ImGui::SameLine();
    ImGui::TextUnformatted(v.relative ? "%" : "units");
    // Switching mode keeps the number and converts nothing: 5 % becomes 5 units. Clicking the
    // button that is already active sends nothing.
    if (ImGui::RadioButton("Set Size Relative to Screen", v.relative) && !v.relative) {
      pending = point_style_request(v.mode, v.size, /*relative=*/true);
    }
    control::record_detail("Set Size Relative to Screen", "checkbox", v.relative);
    if (ImGui::RadioButton("Set Size in Absolute Units", !v.relative) && v.relative) {
      pending = point_style_request(v.mode, v.size, /*relative=*/false);
    }
    control::record_detail("Set Size in Absolute Units", "checkbox", !v.relative);
  }
  // ImGui needs End even when Begin returned false.
  ImGui::End();
  return pending;
}

}  // namespace kavrel::ui::managers
