// The palettes' row widgets.
#include "ui/palettes/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons/icons.hpp"
#include "ui/managers/temp.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::palettes {

namespace {

constexpr float kValueFont = 12.5f;
// Fits the label limit in prop_row: a label of 106 px and the 6 px gap to its right leave 118 -
// 112 = 6 px on the left.
constexpr float kLabelColumn = 118.0f;

ImU32 rgba(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

void paint(ImDrawList* dl, float size, ImVec2 at, ImU32 color, std::string_view text) {
  dl->AddText(ImGui::GetFont(), size, at, color, text.data(), text.data() + text.size());
}

ImVec2 measure(float size, std::string_view text) {
  return ImGui::GetFont()->CalcTextSizeA(size, 1e9f, 0.0f, text.data(), text.data() + text.size());
}

// A value text; a leading colour square ("■ ") is painted as a square, so it
// shows whatever glyphs the interface font holds.
void paint_value(ImDrawList* dl, ImVec2 at, std::string_view text) {
  // Taken from the style, so the text and the square fade together inside a disabled block.
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  constexpr std::string_view kSquare = "\xE2\x96\xA0 ";
  if (text.starts_with(kSquare)) {
    // With a 13 px font the side is round(7.8) = 8 and the square starts round(2.5) = 3 px down;
    // whole pixels keep its edges sharp.
    const float side = std::round(ImGui::GetFontSize() * 0.6f);
    const float top = at.y + std::round((ImGui::GetFontSize() - side) / 2);
    dl->AddRectFilled(ImVec2(at.x, top), ImVec2(at.x + side, top + side), colour);
    // The square and one space stand in for the prefix, which is then cut off so that it is not
    // painted twice.
    at.x += side + ImGui::CalcTextSize(" ").x;
    text.remove_prefix(kSquare.size());
  }
  dl->AddText(at, colour, text.data(), text.data() + text.size());
}

// The text kept by an edit field and the frame that last stored it.
struct KeptText {
  std::string text;
  int frame = 0;
};

}  // namespace

// The selection summary compares linetype scales through this text, so the number of decimals here
// also decides which scales count as equal there.
std::string fmt4(double v) { return fmt_fixed(v, 4); }

// Gives a finite number or none: infinities and NaN are turned away even if the parser takes them.
std::optional<double> parse_number(std::string_view text) {
  const std::optional<double> v = parse_real(trim_white_space(text));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// For display only. Just these two exact words are translated; any other value, such as a layer's
// name, is shown as it is.
std::string by_text(std::string_view value) {
  if (value == "ByLayer" || value == "ByBlock") return std::string(i18n::t(value));
  return std::string(value);
}

// Returns the header's rectangle in screen coordinates, so a caller can place more on the same
// strip. The 14 px title sits (26 - 14) / 2 = 6 px from the top.
chrome::Rect section_header(std::string_view title) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::Dummy(ImVec2(width, 26));
  const chrome::Rect r{at.x, at.y, at.x + width, at.y + 26};
  const std::string_view shown = i18n::t(title);
  const float h = measure(14, shown).y;
  paint(ImGui::GetWindowDrawList(), 14, ImVec2(r.x0 + 10, r.y0 + (26 - h) / 2), rgba(Tokens::get().text), shown);
  return r;
}

void group_heading(std::string_view title) {
  const Tokens tokens = Tokens::get();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::Dummy(ImVec2(width, 20));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The band leaves 1 px free above and below within the 20 px row, so headings in sequence do not
  // touch.
  dl->AddRectFilled(ImVec2(at.x + 6, at.y + 1), ImVec2(at.x + width - 6, at.y + 19), rgba(tokens.surface_alt), 2);
  const std::string_view shown = i18n::t(title);
  const float h = measure(11.5f, shown).y;
  paint(dl, 11.5f, ImVec2(at.x + 12, at.y + (20 - h) / 2), rgba(tokens.text_secondary), shown);
  control::record_detail(shown, "label");
}

// Paints `text` as given, so translating it is up to the caller. The ID comes from `id` alone: two
// boxes with the same one need different scopes around them.
bool value_box(std::string_view text, bool chevron, bool active, std::string_view id) {
  const Tokens tokens = Tokens::get();
  const float width = std::max(ImGui::GetContentRegionAvail().x - 10, 1.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushID(id.data(), id.data() + id.size());
  const bool clicked = ImGui::InvisibleButton("##box", ImVec2(width, 20));
  ImGui::PopID();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 end(at.x + width, at.y + 20);
  dl->AddRectFilled(at, end, rgba(active ? tokens.control : tokens.surface_raised), 2);
  // Only an inactive box gets an outline; an active one is filled with that same colour instead.
  if (!active) dl->AddRect(ImVec2(at.x + 0.5f, at.y + 0.5f), ImVec2(end.x - 0.5f, end.y - 0.5f), rgba(tokens.control), 2);
  const float h = measure(kValueFont, text).y;
  paint(dl, kValueFont, ImVec2(at.x + 6, at.y + (20 - h) / 2), rgba(active ? tokens.text : tokens.text_muted), text);
  if (chevron) {
    if (const auto icon = icons::icon(108)) {
      const float cx = end.x - 10, cy = at.y + 10;
      icons::paint(*dl, {cx - 5.5f, cy - 5.5f, cx + 5.5f, cy + 5.5f}, *icon, /*disabled=*/false);
    }
  }
  control::record_widget(text, "button", active);
  return clicked;
}

namespace {

void hover_box(std::string_view text, std::string_view hover, std::string_view id) {
  (void)value_box(i18n::t(text), /*chevron=*/false, /*active=*/false, id);
  dialogs::tooltip(i18n::t(hover));
}

}  // namespace

// The ID is the same for every read-only box. prop_row makes it unique by pushing the row's label;
// the same goes for `unavailable`.
void read_only(std::string_view text) { hover_box(text, "Read-only", "ro"); }
void unavailable(std::string_view text) { hover_box(text, "Not available yet", "na"); }

// Returns the new text once, in the frame the field is left, and nothing while typing goes on.
// With "10" as `current`, typing "12" in frame 50 stores {"12", 50}; frame 51 finds 50 == 51 - 1
// and goes on with "12"; on leaving, the entry is removed and "12" returned. `key` serves as both
// store key and ImGui ID, so it must be unique to the field.
std::optional<std::string> edit_field(managers::TempStore& store, std::string_view key, std::string_view current) {
  const int frame = ImGui::GetFrameCount();
  std::string text(current);
  if (const std::optional<KeptText> kept = store.get<KeptText>(key)) {
    // Kept by the frame before: an edit in progress. Older: the field was
    // away (another selection or view), and its text belongs to nothing.
    if (kept->frame == frame - 1) text = kept->text;
    else store.remove(key);
  }
  ImGui::PushID(key.data(), key.data() + key.size());
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 10, 1.0f));
  ImGui::InputText("##te", &text);
  control::record_detail(text, "field");
  // Both questions are about ImGui's last item, so no other item may be added between the input
  // field and here.
  const bool active = ImGui::IsItemActive();
  const bool left = ImGui::IsItemDeactivated();
  ImGui::PopID();
  if (active) {
    // Stored again in every active frame, even without a change, since an older frame number would
    // make the next frame drop the edit.
    store.set(key, KeptText{text, frame});
  } else {
    store.remove(key);
  }
  // A field entered and left without a change reports nothing, so the caller has no empty edit to
  // apply.
  if (left && text != current) return text;
  return std::nullopt;
}

void prop_row(std::string_view label, const std::function<void()>& editor) {
  const Tokens tokens = Tokens::get();
  const std::string_view full = i18n::t(label);
  std::string shown(full);
  // One line of at most 106 px: a longer label is cut and ends in "…".
  if (measure(kValueFont, shown).x > 106) {
    const std::string ellipsis = "\xE2\x80\xA6";
    while (!shown.empty() && measure(kValueFont, shown + ellipsis).x > 106) {
      shown.pop_back();
      while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
    }
    shown += ellipsis;
  }
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = measure(kValueFont, shown);
  const float height = std::max(22.0f, size.y);
  ImGui::Dummy(ImVec2(kLabelColumn, height));
  // Records the whole label, even when the painted one is cut.
  control::record_detail(full, "label");
  // Aligned to the right: a label 50 px wide starts at 118 - 6 - 50 = 62 px.
  paint(ImGui::GetWindowDrawList(), kValueFont, ImVec2(at.x + kLabelColumn - 6 - size.x, at.y + (height - size.y) / 2),
        rgba(tokens.text_secondary), shown);
  ImGui::SameLine(0, 0);
  // Centres an editor 20 px high, the height of value_box, in the row: 1 px down in a row of 22.
  ImGui::SetCursorScreenPos(ImVec2(at.x + kLabelColumn, at.y + (height - 20) / 2));
  ImGui::PushID(label.data(), label.data() + label.size());
  editor();
  ImGui::PopID();
  // The row is at least as tall as its label column.
  const float bottom = std::max(ImGui::GetCursorScreenPos().y, at.y + height + ImGui::GetStyle().ItemSpacing.y);
  ImGui::SetCursorScreenPos(ImVec2(at.x, bottom));
  // An empty item after the moved cursor, since ImGui extends a window's content by items and not
  // by cursor moves.
  ImGui::Dummy(ImVec2(0, 0));
}

MenuForm menu_form() {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Inside a menu bar the value opens its own list like any menu button.
  if (window && window->DC.NavLayerCurrent == ImGuiNavLayer_Menu) return MenuForm::Button;
  // Climbs through child regions to the window that holds them: a scrolling child inside a popup
  // still yields Submenu. The first window that is not a child ends the search.
  for (const ImGuiWindow* w = window; w; w = w->ParentWindow) {
    if (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)) return MenuForm::Submenu;
    if (!(w->Flags & ImGuiWindowFlags_ChildWindow)) break;
  }
  return MenuForm::Button;
}

// On true the list is open, and the caller must add its entries and call end_menu with the same
// `form`. On false everything is already closed and end_menu must not be called.
bool begin_menu(std::string_view shown, std::string_view id, MenuForm& form) {
  form = menu_form();
  ImGui::PushID(id.data(), id.data() + id.size());
  if (form == MenuForm::Submenu) {
    // The entry's label is painted over an unlabelled submenu entry, so a
    // name never reaches the toolkit's label parser.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Painted into the enclosing window, which the open submenu replaces as
    // the current one.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const bool open = ImGui::BeginMenu("##sub");
    paint_value(dl, at, shown);
    control::record_widget(shown, "button");
    // The id stays pushed on the enclosing window while the list is open;
    // end_menu pops it.
    if (!open) ImGui::PopID();
    return open;
  }
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImGuiStyle& style = ImGui::GetStyle();
  // The `false` keeps "##" and what follows in the measure, as paint_value shows the text in full.
  const ImVec2 text = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size(), false);
  const float width = std::max(ImGui::GetContentRegionAvail().x - 10, text.x + style.FramePadding.x * 2);
  const bool clicked = ImGui::Button("##menu", ImVec2(width, 20));
  paint_value(ImGui::GetWindowDrawList(), ImVec2(at.x + style.FramePadding.x, at.y + (20 - text.y) / 2), shown);
  control::record_widget(shown, "button");
  // The popup's ID depends on the ID stack, so it has to be opened and begun within the same
  // pushed `id`.
  if (clicked) ImGui::OpenPopup("##list");
  // The list opens at the button's lower left corner, 20 px being the button's height.
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y + 20));
  const bool open = ImGui::BeginPopup("##list");
  if (!open) ImGui::PopID();
  return open;
}

// `form` must be the one begin_menu gave. Calling menu_form here would see the open list itself,
// which is a popup, and answer Submenu even for a button.
void end_menu(MenuForm form) {
  if (form == MenuForm::Submenu) {
    ImGui::EndMenu();
  } else {
    ImGui::EndPopup();
  }
  // Last, because each window has its own ID stack, and the one that holds this ID is current
  // again only after the list has ended.
  ImGui::PopID();
}

bool menu_entry(std::string_view text, int index) {
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushID(index);
  // The ID is the index, so entries with equal texts stay apart. The click also closes the list,
  // as is usual for a selectable in a popup.
  const bool clicked = ImGui::Selectable("##entry", false, 0, ImVec2(std::max(size.x, 40.0f), size.y));
  ImGui::PopID();
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
  control::record_widget(text, "button");
  return clicked;
}

// Entries are shown through by_text but returned as they stand in `items`, so a translated word
// never reaches the caller. The result may equal `current`.
std::optional<std::string> pick_menu(std::string_view id, std::string_view current,
                                     std::span<const std::string> items) {
  std::optional<std::string> picked;
  MenuForm form{};
  if (!begin_menu(by_text(current), id, form)) return picked;
  int index = 0;
  for (const std::string& item : items) {
    // menu_entry comes first in the condition, so the entries after a picked one are still drawn
    // in that frame.
    if (menu_entry(by_text(item), index++) && !picked) picked = item;
  }
  end_menu(form);
  return picked;
}

}  // namespace kavrel::ui::palettes
