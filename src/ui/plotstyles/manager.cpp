// The plot style manager window: table row, layout row, the grid and the
// "New style" row of named tables.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/drawing.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/managers/lists.hpp"
#include "ui/managers/page_rows.hpp"
#include "ui/plotstyles/plotstyles.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::plotstyles {

namespace {

// Draws one frame of the plot style manager window and turns clicks and edits into at most one
// command. The tables and the current layout are read from the drawing again in each frame, and
// the controls write to one shared pending request, where a later control overwrites an earlier
// one. That request runs only after the window has ended and nothing read from the drawing is
// needed any more. The picked table name and the half-typed style name survive between frames in
// the app's temp_store. The window is opened by setting the dialog name in the UI state.
constexpr std::string_view kPstyleSelKey = "pstyle_sel";
constexpr std::string_view kPstyleNewKey = "pstyle_new";

ImU32 ps_color(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

bool ps_button(std::string_view label) {
  const std::string text(label);
  const bool clicked = ImGui::Button(text.c_str());
  control::record_widget(label, "button");
  return clicked;
}

// Gives nothing in model space or when no layout has the session's name, which hides the layout
// row and removes the layout fallback in selected_table. The returned name keeps the session's
// spelling, not the layout record's, since the match ignores ASCII case.
std::optional<LayoutAssignment> pstyle_assignment(const engine::Session& session, const doc::Drawing& d) {
  const doc::Space space = session.space();
  if (space.is_model()) return std::nullopt;
  for (const doc::Layout& l : d.layouts.get()) {
    if (!ascii_iequals(l.name, space.layout())) continue;
    return LayoutAssignment{space.layout(), l.page_setup.plot_style_table, l.page_setup.show_plot_styles};
  }
  return std::nullopt;
}

bool pstyle_listed(std::span<const std::string> names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [name](const std::string& n) { return ascii_iequals(n, name); });
}

}  // namespace

// A stale pick, such as a table deleted since, fails the listing check and falls through. With
// names {"a.ctb", "b.ctb"}, pick "old.ctb" and layout table "B.CTB" the result is "B.CTB": the
// caller's spelling, not the list's. No names at all gives an empty string.
std::string selected_table(std::span<const std::string> names, const std::optional<std::string>& picked,
                           const std::optional<LayoutAssignment>& layout) {
  if (picked && pstyle_listed(names, *picked)) return *picked;
  if (layout && pstyle_listed(names, layout->table)) return layout->table;
  return names.empty() ? std::string() : names.front();
}

// Only the last dot counts: "a.b.ctb" gives "a.b", a name without a dot comes back whole, and
// ".ctb" gives an empty stem.
std::string copy_stem(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// Claims only the call without arguments. The requests built in dialog use the same command name
// but carry an object, so they do not match here.
std::optional<JsonValue> route(CadApp& app, std::string_view name, const JsonValue& args) {
  if (name != "stylesmanager" || !args.is_null()) return std::nullopt;
  app.ui_state.dialog = "stylesmanager";
  return JsonValue(nullptr);
}

void dialog(CadApp& app, bool& open) {
  const std::string title(i18n::t("Plot Style Manager"));
  // ImGui takes the window's identity from the part after "###", so position and size are kept
  // when the translated title changes.
  const std::string window_id = title + "###Plot Style Manager";
  const doc::Drawing* d = app.session.drawing();
  // Returns before temp_store is touched, so the stored pick and typed name outlast a time without
  // a drawing. End is called even when Begin returns false, as ImGui requires.
  if (d == nullptr) {
    if (ImGui::Begin(window_id.c_str(), &open, ImGuiWindowFlags_AlwaysAutoResize)) {
      control::record_window(title);
      const std::string_view text = i18n::t("Open a drawing first.");
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
    }
    ImGui::End();
    return;
  }
  const Tokens tokens = Tokens::get();
  const std::vector<doc::PlotStyleTable>& own_tables = d->plot_style_tables.get();
  const std::vector<std::string> names = doc::plotstyle::plot_style_table_names(own_tables);
  const std::optional<LayoutAssignment> layout = pstyle_assignment(app.session, *d);
  std::string selected = selected_table(names, app.temp_store.get<std::string>(kPstyleSelKey), layout);
  const std::optional<doc::PlotStyleTable> table = doc::plotstyle::plot_style_table(own_tables, selected);
  // True when the drawing itself stores the selected table. It enables Delete and suppresses the
  // note about built-in tables.
  const bool own = std::any_of(own_tables.begin(), own_tables.end(),
                               [&](const doc::PlotStyleTable& t) { return ascii_iequals(t.name, selected); });
  const std::vector<std::string> linetypes = managers::plot_style_linetype_names(*d);
  std::string new_style = app.temp_store.get<std::string>(kPstyleNewKey).value_or(std::string());
  std::optional<StyleRequest> pending;

  ImGui::SetNextWindowSize(ImVec2(760, 460), ImGuiCond_FirstUseEver);
  if (ImGui::Begin(window_id.c_str(), &open)) {
    control::record_window(title);
    // Table row.
    ImGui::AlignTextToFramePadding();
    const std::string_view table_label = i18n::t("Plot style table");
    ImGui::TextUnformatted(table_label.data(), table_label.data() + table_label.size());
    ImGui::SameLine();
    if (managers::begin_literal_combo("##pstyle_table", selected, 200)) {
      int index = 0;
      for (const std::string& n : names) {
        // table and own were worked out before this point, so the grid follows the new pick on the
        // next frame, once the name has been stored.
        if (dialogs::literal_selectable(n, ascii_iequals(n, selected), index++)) selected = n;
      }
      ImGui::EndCombo();
    }
    ImGui::SameLine();
    if (ps_button(i18n::t("Copy"))) {
      // For "monochrome.ctb" this asks for "monochrome-copy" made from "monochrome.ctb"; the new
      // name is sent without an extension.
      pending = StyleRequest{"stylesmanager", JsonObject{{"action", "new"},
                                                         {"name", copy_stem(selected) + "-copy"},
                                                         {"from", selected}}};
    }
    dialogs::tooltip(i18n::t("Keep an editable copy of this table in the drawing"));
    ImGui::SameLine();
    if (ps_button(i18n::t("New CTB"))) {
      pending = StyleRequest{"stylesmanager", JsonObject{{"action", "new"}, {"name", "new.ctb"}}};
    }
    ImGui::SameLine();
    if (ps_button(i18n::t("New STB"))) {
      pending = StyleRequest{"stylesmanager", JsonObject{{"action", "new"}, {"name", "new.stb"}}};
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!own);
    if (ps_button(i18n::t("Delete"))) {
      pending = StyleRequest{"stylesmanager", JsonObject{{"action", "delete"}, {"name", selected}}};
    }
    ImGui::EndDisabled();

    // Layout row.
    if (layout) {
      // "None" is only for display; the button and the checkbox below never send it.
      const std::string shown_table = layout->table.empty() ? std::string("None") : layout->table;
      const std::string text = i18n::format("Layout {name}: {table}", {{"name", layout->layout}, {"table", shown_table}});
      ImGui::AlignTextToFramePadding();
      dialogs::colored_text(ps_color(tokens.text_secondary), text);
      control::record_detail(text, "label");
      ImGui::SameLine();
      ImGui::BeginDisabled(ascii_iequals(selected, layout->table));
      if (ps_button(i18n::t("Use for this layout"))) {
        pending = StyleRequest{"pagesetup", JsonObject{{"layout", layout->layout}, {"plotStyleTable", selected}}};
      }
      ImGui::EndDisabled();
      ImGui::SameLine();
      // The checkbox flips this local copy. The drawing changes only through the pagesetup
      // request, which carries the value after the click.
      bool show = layout->show_plot_styles;
      const std::string check(i18n::t("Display plot styles"));
      if (ImGui::Checkbox(check.c_str(), &show)) {
        pending = StyleRequest{"pagesetup", JsonObject{{"layout", layout->layout}, {"displayPlotStyles", show}}};
      }
      control::record_detail(check, "checkbox", show);
    }
    ImGui::Separator();

    if (!table) {
      const std::string_view none = i18n::t("No plot style tables.");
      ImGui::TextUnformatted(none.data(), none.data() + none.size());
    } else {
      dialogs::colored_text(ps_color(tokens.text_secondary), table->description);
      if (!own) {
        dialogs::colored_text(ps_color(tokens.text_muted),
                              i18n::t("A built-in table: editing it keeps an edited copy in the drawing."));
      }
      const float row_h = ImGui::GetFrameHeight() + 4;
      // Room for one row more than there are styles, plus 8 pixels. With a frame height of 19 a
      // row is 23, so 5 styles need 6 * 23 + 8 = 146, while 13 need 330 and are capped at 300,
      // leaving the child to scroll.
      const float needed = row_h * static_cast<float>(table->styles.size() + 1) + 8;
      if (ImGui::BeginChild("pstyle_rows", ImVec2(0, std::min(300.0f, needed)))) {
        style_grid(*table, linetypes, pending, app);
      }
      ImGui::EndChild();
      if (table->kind == doc::PlotStyleKind::Named) {
        ImGui::Separator();
        ImGui::AlignTextToFramePadding();
        const std::string_view label = i18n::t("New style");
        ImGui::TextUnformatted(label.data(), label.data() + label.size());
        ImGui::SameLine();
        ImGui::SetNextItemWidth(160);
        ImGui::InputText("##pstyle_new", &new_style);
        control::record_detail(new_style, "field");
        ImGui::SameLine();
        // The same trimmed text decides whether Add is enabled and is what gets sent: "  Bold "
        // adds "Bold", and blanks alone keep the button disabled.
        const std::string trimmed(trim_white_space(new_style));
        ImGui::BeginDisabled(trimmed.empty());
        if (ps_button(i18n::t("Add"))) {
          pending = StyleRequest{"stylesmanager", JsonObject{{"action", "set"},
                                                             {"name", table->name},
                                                             {"style", JsonObject{{"name", trimmed}}}}};
          new_style.clear();
        }
        ImGui::EndDisabled();
      }
    }
  }
  ImGui::End();

  // Stores the resolved name, so a fallback to the layout's table becomes the pick and stays while
  // that table is listed, even if the current layout changes.
  app.temp_store.set(kPstyleSelKey, selected);
  app.temp_store.set(kPstyleNewKey, new_style);
  // Must stay last: the command may change the drawing that d and own_tables were read from. Its
  // result is discarded.
  if (pending) (void)app.run(pending->name, pending->args);
}

}  // namespace kavrel::ui::plotstyles
