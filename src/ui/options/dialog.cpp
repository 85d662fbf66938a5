// The Options dialog's window, pages and small helpers.
#include "ui/options/dialog.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/options/drag_field.hpp"
#include "ui/options/options.hpp"

namespace kavrel::ui::options::dialog {

namespace {

using i18n::t;

// `key` identifies a page in dialog names and in the tab's ImGui ID, so it must stay fixed; `tab`
// is catalogue text, translated when the tab is drawn.
struct PageRow {
  std::string_view key;
  std::string_view tab;
  std::string_view grid;  // empty: no grid
};

// The order here is the order of the tabs. A new page also needs a branch in dialog(), where a key
// that matches no earlier branch draws the profiles page.
constexpr std::array<PageRow, 6> kPages = {{
    {"display", "Display", "options_display"},
    {"files", "Open and Save", "options_files"},
    {"drafting", "Drafting", "options_drafting"},
    {"selection", "Selection", "options_selection"},
    {"preferences", "User Preferences", "options_preferences"},
    {"profiles", "Profiles", ""},
}};

// What one frame of the dialog collected.
struct Frame {
  // The page functions record wishes here instead of acting on them. dialog() carries them out
  // after ImGui::End, so settings do not change while a page is half drawn.
  CadApp& app;
  JsonObject changes;
  std::optional<std::string_view> new_page;
  std::optional<std::string_view> command;
  bool close = false;
};

// Packs a theme colour into the 32-bit form that ImGui's draw lists and style colours take.
ImU32 im_col(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Catalog texts are slices, not terminated strings.
void text_line(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

// The previews use the dark table under either theme, so the marker colours keep their contrast
// with the dark model background behind them.
const Tokens& fixed_tokens() { return Tokens::table(Theme::Dark); }

// Clamps before scaling, so a channel outside 0 to 1 cannot wrap round in the byte: 1.2 gives 255
// and 0.5 gives 127.5, rounded to 128. Alpha is fixed at opaque.
theme::Rgba rgba_of(const float c[3]) {
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return theme::Rgba{byte(c[0]), byte(c[1]), byte(c[2]), 255};
}

// A two-column grid of labelled controls; false when the toolkit skips it.
bool begin_grid(std::string_view id) {
  // The padding must be set before BeginTable. When the table is skipped it is popped right here,
  // so end_grid may be called just after a true result; calling it after false would unbalance
  // ImGui's stacks.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 4));
  const std::string table_id(id);
  if (ImGui::BeginTable(table_id.c_str(), 2, ImGuiTableFlags_SizingFixedFit)) return true;
  ImGui::PopStyleVar();
  return false;
}

// Undoes begin_grid in reverse order: the table first, then the padding pushed before it.
void end_grid() {
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

// Starts a grid row: the label in the first column, the cursor in the second.
void row_label(std::string_view label) {
  // Must run inside an open grid. The label is lowered by the frame padding so that its text lines
  // up with the framed control beside it.
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::TableSetColumnIndex(1);
}

// ImGui flips `value` in place, so the state recorded afterwards is the one after the click. The
// label also serves as the ImGui ID, so two checkboxes in one window need different texts.
bool checkbox(std::string_view label, bool& value) {
  const std::string text(label);
  const bool changed = ImGui::Checkbox(text.c_str(), &value);
  control::record_detail(label, "checkbox", value);
  return changed;
}

// A combo box over (label, value) entries; the chosen value when it differs.
template <std::size_t N>
std::optional<std::string_view> combo(const char* id, const std::array<std::pair<std::string, std::string_view>, N>& entries,
                                      std::string_view current) {
  // Stays empty when `current` matches no entry, in which case the box shows no text rather than a
  // wrong choice.
  std::string shown;
  for (const auto& [label, value] : entries) {
    if (value == current) shown = label;
  }
  std::optional<std::string_view> chosen;
  ImGui::SetNextItemWidth(240);
  const bool opened = ImGui::BeginCombo(id, shown.c_str());
  control::record_detail(shown, "combo");
  // EndCombo may be called just when BeginCombo returned true, hence the early return. The closed
  // box has already been recorded by then.
  if (!opened) return chosen;
  int n = 0;
  for (const auto& [label, value] : entries) {
    // The index goes into the ID, so two entries with the same translated label would still be
    // separate items.
    ImGui::PushID(n++);
    const bool selected = value == current;
    // Clicking the entry that is already selected closes the list and returns nothing, so no
    // request goes out for an unchanged setting.
    if (ImGui::Selectable(label.c_str(), selected) && !selected) chosen = value;
    control::record_detail(label, "selectable", selected);
    ImGui::PopID();
  }
  ImGui::EndCombo();
  return chosen;
}

// A whole-number slider row sending `key` as a number with a fraction part.
void slider_row(Frame& f, std::string_view label, std::string_view key, double value, int min, int max,
                const char* format) {
  row_label(label);
  ImGui::SetNextItemWidth(240);
  // A non-finite value becomes the minimum, and clamping comes before rounding so the conversion
  // to int cannot overflow. With a range of 1 to 100, 12.6 shows as 13 and 250 as 100.
  const int shown = static_cast<int>(std::lround(std::clamp(std::isfinite(value) ? value : min, double(min), double(max))));
  // slider_int yields a value just in the frame the edit ends, so a drag from 5 to 40 sends one
  // change. `key` names both the setting and the value held during the drag.
  if (auto v = slider_int(f.app.temp_store, key, shown, min, max, format)) f.changes.set(std::string(key), double(*v));
  control::record_detail(label, "field");
}

// The controls below the grid are drawn even when ImGui skips the table, which is why they stand
// outside the block.
void display(Frame& f) {
  const engine::Settings& s = f.app.session.settings;
  if (begin_grid("options_display")) {
    row_label(t("Interface theme"));
    const std::array<std::pair<std::string, std::string_view>, 3> themes = {{
        {std::string(t("Use System Setting")), "system"},
        {std::string(t("Light")), "light"},
        {std::string(t("Dark")), "dark"},
    }};
    const std::string_view current = f.app.ui_state.theme == ThemePref::System  ? "system"
                                     : f.app.ui_state.theme == ThemePref::Light ? "light"
                                                                                : "dark";
    if (auto v = combo("##options_theme", themes, current)) f.changes.set("theme", std::string(*v));
    row_label(t("Model background"));
    // The literal colour is what the row shows while there is no override; it is not stored by
    // being shown.
    color_row(f.app.canvas_settings.model_background, theme::Rgba{0x22, 0x28, 0x2f, 255}, "modelBackground", f.changes);
    row_label(t("Layout paper"));
    color_row(f.app.canvas_settings.paper_background, theme::Rgba{0xff, 0xff, 0xff, 255}, "paperBackground", f.changes);
    slider_row(f, t("Crosshair size"), "CURSORSIZE", s.cursorsize, 1, 100, "%d %%");
    row_label(t("Command line history"));
    ImGui::SetNextItemWidth(240);
    // The speed is in units per pixel, so a drag of about ten pixels moves the value by one line.
    if (auto v = drag_int(f.app.temp_store, "historyLines", f.app.ui_state.history_lines, 0.1f, 0, 12, "%lld")) {
      f.changes.set("historyLines", *v);
    }
    control::record_detail(t("Command line history"), "field");
    end_grid();
  }
  ImGui::Dummy(ImVec2(0, 6));
  // The checkbox edits a copy. The real flag changes when the collected request runs, so the
  // "options" command stays the one path by which this page alters it.
  bool cursor = f.app.ui_state.system_cursor;
  if (checkbox(t("Keep the system cursor visible over the drawing area"), cursor)) f.changes.set("systemCursor", cursor);
  hint(t("Screen magnifiers, screen readers and recorders follow the system cursor."));
}

void files(Frame& f) {
  if (begin_grid("options_files")) {
    row_label(t("Save new drawings as"));
    const SaveFormat current = f.app.ui_state.save_format;
    // RadioButton reports a click on the button that is already active too, so the second test
    // keeps an unchanged format out of the request.
    if (ImGui::RadioButton("DXF", current == SaveFormat::Dxf) && current != SaveFormat::Dxf) {
      f.changes.set("saveFormat", "dxf");
    }
    control::record_detail("DXF", "checkbox", current == SaveFormat::Dxf);
    ImGui::SameLine();
    if (ImGui::RadioButton("DWG", current == SaveFormat::Dwg) && current != SaveFormat::Dwg) {
      f.changes.set("saveFormat", "dwg");
    }
    control::record_detail("DWG", "checkbox", current == SaveFormat::Dwg);
    end_grid();
  }
  hint(t("A drawing opened from a file keeps that file's format."));
}

void drafting(Frame& f) {
  const engine::Settings& s = f.app.session.settings;
  const Tokens& tokens = fixed_tokens();
  if (begin_grid("options_drafting")) {
    const float marker = f.app.canvas_settings.snap_marker_size;
    slider_row(f, t("Object snap marker size"), "snapMarkerSize", marker, 5, 31, "%d");
    ImGui::SameLine();
    // The square follows the stored size, not the slider under the mouse, so it changes once the
    // drag has ended and the request has been applied.
    preview_square(std::isfinite(marker) ? std::round(marker) : 11.0f, tokens.success);
    slider_row(f, t("Object snap aperture"), "APERTURE", s.aperture, 1, 50, "%d px");
    ImGui::SameLine();
    preview_square(static_cast<float>(std::round(s.aperture)), tokens.cursor);
    end_grid();
  }
  hint(t("The aperture is how near the cursor must come to a point for an object snap to find it."));
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::AlignTextToFramePadding();
  text_line(t("Snap, grid, polar tracking and Dynamic Input:"));
  ImGui::SameLine();
  // The part from "###" on is the whole ImGui ID, so the button keeps its identity when the
  // translated text before it changes.
  const std::string button = std::string(t("Drafting Settings...")) + "###options_dsettings";
  // Only noted here; dialog() starts the command after the window has ended. It is one of the
  // names dialog_front_end turns into an interface dialog.
  if (ImGui::Button(button.c_str())) f.command = "dsettings";
  control::record_widget(t("Drafting Settings..."), "button");
}

void selection(Frame& f) {
  const engine::Settings& s = f.app.session.settings;
  const Tokens& tokens = fixed_tokens();
  if (begin_grid("options_selection")) {
    slider_row(f, t("Pickbox size"), "PICKBOX", s.pickbox, 0, 50, "%d px");
    ImGui::SameLine();
    // Drawn at three times the setting: a pickbox of 3 gives a side of 9, and from 11 upward the
    // clamp in preview_square holds it at 32.
    preview_square(static_cast<float>(std::round(s.pickbox) * 3), tokens.cursor);
    slider_row(f, t("Grip size"), "GRIPSIZE", s.gripsize, 1, 20, "%d px");
    ImGui::SameLine();
    // Drawn at twice the setting, so a grip size of 5 gives a side of 10, and sizes above 16 look
    // alike at 32.
    preview_square(static_cast<float>(std::round(s.gripsize) * 2), tokens.highlight_strong);
    end_grid();
  }
  ImGui::Dummy(ImVec2(0, 6));
  bool pickfirst = s.pickfirst;
  if (checkbox(t("Select objects first, then choose a command"), pickfirst)) f.changes.set("PICKFIRST", pickfirst ? 1 : 0);
  // The checkbox says the opposite of the variable: PICKADD 0 shows as checked, and checking the
  // box sends 0. Both this line and the one that sends the value must keep the inversion.
  bool shift_adds = !s.pickadd;
  if (checkbox(t("Hold Shift to add to the selection"), shift_adds)) f.changes.set("PICKADD", shift_adds ? 0 : 1);
  bool qp = s.qpmode;
  if (checkbox(t("Show Quick Properties for selected objects"), qp)) f.changes.set("QPMODE", qp ? 1 : 0);
}

void preferences(Frame& f) {
  const engine::Settings& s = f.app.session.settings;
  if (begin_grid("options_preferences")) {
    row_label(t("Interface language"));
    // The language names stay untranslated, so a reader can find their own language whatever the
    // interface is set to. The second member must match the stored preference's code, or the box
    // shows no text.
    const std::array<std::pair<std::string, std::string_view>, 6> languages = {{
        {std::string(t("Auto (system language)")), "auto"},
        {"English", "en"},
        {"Українська", "uk"},
        {"Português (Brasil)", "pt-BR"},
        {"Deutsch", "de"},
        {"Español", "es"},
    }};
    if (auto v = combo("##options_language", languages, f.app.ui_state.interface_language.code)) {
      f.changes.set("interfaceLanguage", std::string(*v));
    }
    row_label(t("Largest array"));
    ImGui::SetNextItemWidth(240);
    // The translated word is display text, not part of the format.
    std::string format = "%lld ";
    for (char ch : t("objects")) {
      // A percent sign in the translation is doubled so that printf formatting prints it and does
      // not look for another argument. Going byte by byte is sound for UTF-8, where no byte of a
      // longer character equals '%'.
      format += ch;
      if (ch == '%') format += '%';
    }
    // Capped while still unsigned: a huge stored limit becomes 10,000,000 here, where casting it
    // first could turn it negative.
    const std::int64_t current = static_cast<std::int64_t>(std::min<std::uint64_t>(s.maxarray, 10'000'000));
    // A stored limit below 100 is shown as 100. Showing it sends nothing, because the field
    // compares the edited value with this raised one.
    if (auto v = drag_int(f.app.temp_store, "MAXARRAY", std::max<std::int64_t>(current, 100), 1000.0f, 100, 10'000'000,
                          format.c_str())) {
      f.changes.set("MAXARRAY", *v);
    }
    control::record_detail(t("Largest array"), "field");
    end_grid();
  }
  hint(t("An array that would create more objects than this is refused."));
}

void profiles(Frame& f) {
  // Wraps the text 560 units from the cursor. The window sizes itself to its contents, so an
  // unwrapped paragraph would stretch it.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 560);
  text_line(
      t("Kavrel keeps these preferences, object snap modes and drafting toggles for your user account and restores "
        "them when it starts."));
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 8));
  const std::string reset = std::string(t("Reset to Defaults")) + "###options_reset";
  // The reset travels in the same "options" request as other changes, so this page needs to know
  // nothing of what gets reset.
  if (ImGui::Button(reset.c_str())) f.changes.set("reset", true);
  control::record_widget(t("Reset to Defaults"), "button");
  ImGui::SameLine();
  const std::string copy = std::string(t("Copy as JSON")) + "###options_copy";
  if (ImGui::Button(copy.c_str())) {
    // Taken from the current state at the click. The pages hold their edits back until the end of
    // the frame, so the copy shows the settings already in force.
    const std::string text = to_json_pretty(report(f.app));
    ImGui::SetClipboardText(text.c_str());
  }
  control::record_widget(t("Copy as JSON"), "button");
  hint(t("Reset keeps the interface language."));
}

}  // namespace

// Returns the key stored in the table, not the slice of the argument, so the result stays valid
// when the dialog name is overwritten. "options:files" gives "files"; "options" and
// "options:unknown" give "display".
std::string_view page_of(std::string_view dialog_name) {
  if (!dialog_name.starts_with("options:")) return "display";
  const std::string_view key = dialog_name.substr(8);
  for (const PageRow& p : kPages) {
    if (p.key == key) return p.key;
  }
  return "display";
}

void color_row(const std::optional<theme::Rgba>& current, theme::Rgba fallback, std::string_view key,
               JsonObject& changes) {
  const theme::Rgba shown = current.value_or(fallback);
  float rgb[3] = {shown.r / 255.0f, shown.g / 255.0f, shown.b / 255.0f};
  const std::string id(key);
  // The display page draws two of these rows with the same inner IDs, "##color" and "###default".
  // The pushed key keeps them apart.
  ImGui::PushID(id.c_str());
  if (ImGui::ColorEdit3("##color", rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                            ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_Uint8)) {
    const theme::Rgba picked = rgba_of(rgb);
    // Without an override, an edit is sent even if it lands on the fallback colour, which then
    // becomes an explicit choice. ColorEdit3 reports changes while the picker is being dragged, so
    // unlike the sliders this sends requests during the drag.
    if (picked != shown || !current) changes.set(id, color_json(picked));
  }
  const std::string text(*color_json(shown).as_string());
  control::record_widget(text, "button");
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.c_str());
  ImGui::SameLine();
  ImGui::BeginDisabled(!current);
  const std::string label = std::string(t("Default")) + "###default";
  // Sends null instead of the fallback colour, so the request asks for no override and does not
  // store a copy of today's default.
  if (ImGui::Button(label.c_str())) changes.set(id, nullptr);
  control::record_widget(t("Default"), "button");
  ImGui::EndDisabled();
  ImGui::PopID();
}

void preview_square(float size, theme::Rgba color) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The position is saved before Dummy moves the cursor. Dummy reserves the cell in the layout;
  // the shapes go straight to the draw list and take up no room themselves.
  ImGui::Dummy(ImVec2(36, 36));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(at, ImVec2(at.x + 36, at.y + 36), im_col(fixed_tokens().model_background), 3.0f);
  // A non-finite size becomes 1, and the limit of 32 leaves 2 units free on each side of the
  // 36-unit cell. A size of 15 is drawn from 10.5 to 25.5 within the cell.
  const float side = std::clamp(std::isfinite(size) ? size : 1.0f, 1.0f, 32.0f);
  const ImVec2 c(at.x + 18, at.y + 18);
  dl->AddRect(ImVec2(c.x - side / 2, c.y - side / 2), ImVec2(c.x + side / 2, c.y + side / 2), im_col(color), 0.0f,
              0, 2.0f);
}

void hint(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, im_col(Tokens::get().text_secondary));
  // A wrap position of zero means the right edge of the content area, so the line follows the
  // window's width.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void dialog(CadApp& app, std::string_view dialog_name, bool& open) {
  // Settled once per frame, so a click on another tab changes the page from the next frame on and
  // the current one is finished consistently.
  const std::string_view page = page_of(dialog_name);
  Frame f{app, {}, {}, {}, false};
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Centred just when the window appears; after that the user can move it. The pivot of one half
  // puts the window's middle, not its corner, on that point.
  ImGui::SetNextWindowPos(vp->GetWorkCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // The fixed ID after "###" lets the window keep its position and state when the title changes
  // with the language.
  const std::string title = std::string(t("Options")) + "###qz_options";
  const bool shown = ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize);
  control::record_window(t("Options"));
  if (shown) {
    // An invisible strip that gives the self-sizing window a minimum width, so it does not shrink
    // on narrow pages.
    ImGui::Dummy(ImVec2(580, 0));
    const ImGuiStyle& style = ImGui::GetStyle();
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    for (std::size_t i = 0; i < kPages.size(); ++i) {
      const PageRow& p = kPages[i];
      const std::string label = std::string(t(p.tab)) + "###tab_" + std::string(p.key);
      const bool selected = p.key == page;
      if (selected) {
        ImGui::PushStyleColor(ImGuiCol_Button, im_col(Tokens::get().accent));
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
      }
      if (ImGui::Button(label.c_str())) f.new_page = p.key;
      control::record_widget(t(p.tab), "tab", selected);
      // The two colours pushed for the selected tab come off before the next tab is measured or
      // drawn.
      if (selected) ImGui::PopStyleColor(2);
      // The next tab goes on this row when it fits, else the row wraps.
      if (i + 1 == kPages.size()) break;
      const std::string_view next_tab = t(kPages[i + 1].tab);
      const float next_width =
          ImGui::CalcTextSize(next_tab.data(), next_tab.data() + next_tab.size()).x + style.FramePadding.x * 2;
      // The test uses the next tab's width before it is drawn, since SameLine must come before the
      // item it places. If this tab ends at 300, with a spacing of 8 and a next width of 90, the
      // tab stays on the row when the right edge is at 398 or beyond.
      if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + next_width <= right) ImGui::SameLine();
    }
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0, 4));
    const float top = ImGui::GetCursorPosY();
    if (page == "display") display(f);
    else if (page == "files") files(f);
    else if (page == "drafting") drafting(f);
    else if (page == "selection") selection(f);
    else if (page == "preferences") preferences(f);
    else profiles(f);
    const float used = ImGui::GetCursorPosY() - top;
    // Fills shorter pages up to 200 units so the Close button does not jump between tabs: a page
    // 150 high gets 50, one taller than 192 gets the minimum of 8. Rounding to 1/32 turns 49.7
    // into 49.6875.
    ImGui::Dummy(ImVec2(0, std::round(std::max(200.0f - used, 8.0f) * 32.0f) / 32.0f));
    ImGui::Separator();
    const std::string close = std::string(t("Close")) + "###options_close";
    if (ImGui::Button(close.c_str())) f.close = true;
    control::record_widget(t("Close"), "button");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, im_col(Tokens::get().text_muted));
    text_line(t("Changes apply at once and are kept for next time."));
    ImGui::PopStyleColor();
  }
  // ImGui requires End after Begin even when Begin returned false, so this stands outside the
  // block.
  ImGui::End();
  if (f.close) open = false;
  // Overwrites the string that names the open dialog, so `dialog_name` must not be read from here
  // on if it is a view of that string.
  if (f.new_page) app.ui_state.dialog = "options:" + std::string(*f.new_page);
  // Runs when at least one control recorded a change, so an idle frame sends no request. The reply
  // is dropped; the controls read their values afresh in the next frame.
  if (!f.changes.empty()) (void)app.run("options", JsonValue(std::move(f.changes)));
  // Comes last so that a dialog opened by the command is not overwritten by the page change above.
  if (f.command) app.start(*f.command);
}

}  // namespace kavrel::ui::options::dialog
