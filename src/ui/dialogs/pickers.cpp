// Command Reference, Blocks and Interface Language.
#include "ui/dialogs/pickers.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <array>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/unicode.hpp"
#include "doc/drawing.hpp"
#include "engine/process_settings.hpp"
#include "engine/registry.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"

namespace kavrel::ui::dialogs {

namespace {

// Draws four pick-one windows a frame at a time, over the command registry, the drawing's block
// table, a short set of starting points and this language table. Each window function only notes a
// click while its widgets are laid out and acts on it after ImGui::End(), once the list it walked
// is no longer in use. The filter and name helpers decide which rows appear and under what text.
// Between frames the command filter lives in the app's temporary store.
constexpr std::array<LanguageChoice, 6> kLanguages = {{
    {"Auto (system language)", "auto"},
    {"English", "en"},
    {"Українська", "uk"},
    {"Português (Brasil)", "pt-BR"},
    {"Deutsch", "de"},
    {"Español", "es"},
}};

// A window title shown in the current language whose identity stays that of
// the English text (or a fixed id).
std::string window_label(std::string_view shown, std::string_view id) {
  // ImGui takes a window's identity from the part starting at ###, so "Blöcke###Blocks" and
  // "Blocks###Blocks" are one window and keep position and size when the language changes.
  return std::string(shown) + "###" + std::string(id);
}

// The aliases besides the name the row is listed under.
std::string join_aliases(const engine::CommandSpec& row, std::string_view listed) {
  std::string out;
  for (std::string_view alias : row.aliases) {
    // Compared before upper-casing, while both names are in the registry's spelling: a row listed
    // as "line" with aliases "l" and "line" gives "L".
    if (alias == listed) continue;
    if (!out.empty()) out += ", ";
    out += ascii_upper(alias);
  }
  return out;
}

}  // namespace

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of a multi-byte UTF-8 character lie outside a to z, so they pass through unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::optional<std::string_view> reference_name(const engine::CommandSpec& row) {
  if (row.id.find('.') == std::string_view::npos) return row.id;
  // Registry order decides which alias wins: a dotted id with aliases "z.e" and "ze" is listed as
  // "ze". The view returned borrows the row's text.
  for (std::string_view alias : row.aliases) {
    if (alias.find('.') == std::string_view::npos) return alias;
  }
  return std::nullopt;
}

bool command_passes(const engine::CommandSpec& row, std::string_view filter) {
  if (filter.empty()) return true;
  const std::string needle = unicode_lowercase(filter);
  // The id is compared as stored and only the filter is folded: "LIN" becomes "lin" and is found
  // in "line".
  if (row.id.find(needle) != std::string_view::npos) return true;
  if (ascii_lowercase(row.label).find(needle) != std::string::npos) return true;
  // Translated labels can hold capitals outside ASCII, such as Cyrillic ones, so this comparison
  // needs the Unicode folding.
  return unicode_lowercase(i18n::t(row.label)).find(needle) != std::string::npos;
}

std::vector<std::string> block_names(const doc::Drawing& drawing) {
  std::vector<std::string> out;
  for (const auto& [name, block] : drawing.blocks.get()) {
    // In DXF a leading asterisk marks layout and anonymous blocks, such as *Model_Space.
    if (!name.starts_with('*')) out.push_back(name);
  }
  return out;
}

std::span<const LanguageChoice> language_choices() { return kLanguages; }

std::string language_text(std::string_view code) {
  // A code outside the table falls through and is shown as itself, so the combo box still has a
  // face: "fr" gives "fr".
  for (const LanguageChoice& c : kLanguages) {
    if (c.code != code) continue;
    return c.code == "auto" ? std::string(i18n::t(c.text)) : std::string(c.text);
  }
  return std::string(code);
}

void commands(CadApp& app, bool& open) {
  std::string filter = app.temp_store.get<std::string>(kCommandFilterKey).value_or(std::string());
  std::optional<std::string> chosen;
  const std::string title(i18n::t("Command Reference"));
  ImGui::SetNextWindowSize(ImVec2(640, 480), ImGuiCond_FirstUseEver);
  if (ImGui::Begin(window_label(title, "Command Reference").c_str(), &open)) {
    control::record_window(title);
    ImGui::TextUnformatted(std::string(i18n::t("Filter")).c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##cmdfilter", &filter);
    control::record_detail(filter, "field");
    ImGui::BeginChild("cmdref_scroll");
    if (ImGui::BeginTable("cmdref", 3, ImGuiTableFlags_RowBg)) {
      int row_id = 0;
      for (const engine::CommandSpec& row : app.session.registry.rows) {
        // Counted before the filter skips a row, so a row keeps its widget id while typing changes
        // which rows are shown.
        ++row_id;
        const std::optional<std::string_view> listed = reference_name(row);
        if (!listed || !command_passes(row, filter)) continue;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // The row's id is what gets started, even where the link shows an alias.
        if (link(ascii_upper(*listed), row_id)) chosen = std::string(row.id);
        ImGui::TableNextColumn();
        const std::string_view label = i18n::t(row.label);
        ImGui::TextUnformatted(label.data(), label.data() + label.size());
        ImGui::TableNextColumn();
        const std::string aliases = join_aliases(row, *listed);
        ImGui::TextUnformatted(aliases.c_str());
      }
      ImGui::EndTable();
    }
    ImGui::EndChild();
  }
  // ImGui wants End() and EndChild() whatever Begin() and BeginChild() returned, but EndTable()
  // only after a BeginTable() that returned true.
  ImGui::End();
  // Also reached with the window collapsed, when the text read above is stored again unchanged.
  // The filter is moved from here, so nothing below may read it.
  app.temp_store.set(kCommandFilterKey, std::move(filter));
  if (!chosen) return;
  // The dialog closes before the command starts, so a command that opens
  // another dialog keeps it.
  app.ui_state.dialog.reset();
  app.start(*chosen);
}

void blocks(CadApp& app, bool& open) {
  std::optional<std::string> chosen;
  const std::string title(i18n::t("Blocks"));
  ImGui::SetNextWindowSize(ImVec2(320, 360), ImGuiCond_FirstUseEver);
  if (ImGui::Begin(window_label(title, "Blocks").c_str(), &open)) {
    control::record_window(title);
    if (const doc::Drawing* drawing = app.session.drawing()) {
      const std::vector<std::string> names = block_names(*drawing);
      if (names.empty()) {
        const std::string none(i18n::t("No blocks defined in this drawing."));
        ImGui::TextUnformatted(none.c_str());
        control::record_detail(none, "label");
      }
      const std::string hover(i18n::t("Insert this block"));
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (literal_button(names[i], static_cast<int>(i))) chosen = names[i];
        tooltip(hover);
      }
    }
  }
  ImGui::End();
  if (!chosen) return;
  app.start("insert");
  // The name is fed only while insert is the running command; otherwise another command would take
  // it as its own input.
  if (!app.session.running || app.session.running->id != "insert") return;
  if (auto fed = app.session.input(engine::Input::text(*chosen)); !fed) app.session.echo(fed.error().display());
}

void templates(CadApp& app, bool& open) {
  const std::string title(i18n::t("New from Template"));
  const std::string preset = engine::templates::qnew_template();
  std::optional<JsonValue> chosen;
  bool browse = false;
  if (ImGui::Begin(window_label(title, "New from Template").c_str(), &open,
                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
    control::record_window(title);
    ImGui::TextUnformatted(std::string(i18n::t("Start the new drawing from:")).c_str());
    if (literal_selectable(i18n::t("Imperial defaults (inches)"), false, 1)) {
      chosen = JsonObject{{"metric", false}};
    }
    if (literal_selectable(i18n::t("Metric defaults (millimetres)"), false, 2)) chosen = JsonObject{{"metric", true}};
    // With no default template set the entry is left out, so a template request from here carries
    // a non-empty path.
    if (!preset.empty()) {
      const std::string line = i18n::format("Default template: {path}", {{"path", preset}});
      if (literal_selectable(line, false, 3)) chosen = JsonObject{{"template", preset}};
    }
    if (literal_selectable(i18n::t("A template file (DWT or DXF)..."), false, 4)) browse = true;
  }
  ImGui::End();
  if (chosen) {
    // The window is closed whether or not the request succeeds; a failure shows as the status
    // text.
    open = false;
    if (auto r = app.run("new", *chosen); !r) app.set_status(r.error());
    return;
  }
  if (!browse) return;
  open = false;
  if (!app.browse_template()) app.set_status(std::string(i18n::t("A file dialog is already open")));
}

void language(CadApp& app, bool& open) {
  const std::string title(i18n::t("Interface Language"));
  std::optional<std::string_view> chosen;
  if (ImGui::Begin(window_label(title, "interface_language").c_str(), &open,
                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize)) {
    control::record_window(title);
    const std::string& current = app.ui_state.interface_language.code;
    const std::string face = language_text(current);
    ImGui::SetNextItemWidth(240);
    if (ImGui::BeginCombo("##interface_language_choice", face.c_str())) {
      int id = 0;
      for (const LanguageChoice& c : kLanguages) {
        const std::string text = language_text(c.code);
        // The view points into the static table, so it stays valid after the loop and the window
        // have ended.
        if (literal_selectable(text, c.code == current, ++id)) chosen = c.code;
      }
      ImGui::EndCombo();
    }
    control::record_detail(face, "combo");
  }
  ImGui::End();
  if (!chosen) return;
  (void)app.run("ui.language", JsonObject{{"lang", std::string(*chosen)}});
  app.repaint_request_ms = 0;
}

}  // namespace kavrel::ui::dialogs
