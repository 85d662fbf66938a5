// The colour button and palette.
#include "ui/layers/color.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/managers/temp.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::layers {

namespace {

// Builds a colour button and its palette in Dear ImGui's immediate mode: a call draws one frame
// and returns the colour picked in that frame, or nothing. color_button opens the popup,
// color_popup fills it through color_palette, and that shows either the index grid or the true
// colour mixer below two tab toggles. What must outlast a frame sits in the TempStore under keys
// made from the caller's id, so palettes with the same id share their tab and mix. The button's
// own press memory lives in the window's ImGui storage instead.
ImU32 to_u32(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImU32 opaque(color::Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

// ByLayer and ByBlock show as index colour 7.
color::Rgb swatch_rgb(const color::Color& c) {
  const color::Color white = color::Color::from_index(7);
  return c.resolve(white, white);
}

// Joins the parts with a slash: the id "a" gives "a/mode" for the tab and "a/pending" for the mix.
std::string key_of(std::string_view id, std::string_view what) { return std::string(id) + "/" + std::string(what); }

// A button showing a translated constant text, marked while `selected`.
bool toggle(std::string_view text, bool selected, const char* id) {
  // This push and the pop further down test the same unchanged parameter, which keeps the style
  // stack balanced.
  if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
  ImGui::PushID(id);
  // The text is measured and painted by hand, without cutting it at "##", and the button itself is
  // labelled only "##t". Its identity therefore comes from `id` and not from the translated text.
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
  // Taken before the button is placed, because placing it moves the cursor; the text goes over the
  // button's face from this corner.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool clicked = ImGui::Button("##t", ImVec2(size.x + style.FramePadding.x * 2, size.y + style.FramePadding.y * 2));
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y),
                                      ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
  ImGui::PopID();
  if (selected) ImGui::PopStyleColor();
  control::record_widget(text, "button", selected);
  return clicked;
}

// One swatch; true when clicked.
bool swatch(int index, float side, const color::Color& current) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // All swatches share the label "##sw", so the index tells them apart. Each index occurs once in
  // the tab: 10 to 249 in the grid, 1 to 9 and 250 to 255 below it.
  ImGui::PushID(index);
  const bool clicked = ImGui::InvisibleButton("##sw", ImVec2(side, side));
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const color::Rgb rgb = color::palette()[static_cast<std::size_t>(index)];
  // The half point left out on each side makes a gap of one point between neighbours that touch: a
  // swatch of side 11 is filled 10 wide.
  dl->AddRectFilled(ImVec2(at.x + 0.5f, at.y + 0.5f), ImVec2(at.x + side - 0.5f, at.y + side - 0.5f), opaque(rgb));
  // The kind is tested first, so a true colour or ByLayer marks no swatch.
  const bool is_current = current.kind() == color::Color::Kind::Index && current.index() == index;
  if (is_current) {
    dl->AddRect(at, ImVec2(at.x + side, at.y + side), IM_COL32_WHITE, 0, 0, 2);
  } else if (hovered) {
    dl->AddRect(at, ImVec2(at.x + side, at.y + side), IM_COL32_WHITE, 0, 0, 1);
  }
  const std::string hover = i18n::format("Index color: {index}", {{"index", std::to_string(index)}});
  dialogs::tooltip(hover);
  control::record_widget(hover, "button", is_current);
  return clicked;
}

std::optional<color::Color> index_tab(std::string_view id, const color::Color& current, bool allow_by) {
  (void)id;
  std::optional<color::Color> chosen;
  auto pick = [&](int index) { chosen = color::Color::from_index(static_cast<std::uint8_t>(index)); };
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  for (int row = 0; row < 10; ++row) {
    for (int hue = 0; hue < 24; ++hue) {
      if (hue > 0) ImGui::SameLine(0, 0);
      // Column 0, row 5 gives 10 * 1 + 1 = 11, and column 23, row 9 gives 249, so the grid's
      // numbers fit the byte that pick() casts to.
      if (swatch(grid_index(hue, row), 11, current)) pick(grid_index(hue, row));
    }
  }
  ImGui::Dummy(ImVec2(0, 6));
  for (int i = 1; i <= 9; ++i) {
    if (i > 1) ImGui::SameLine(0, 2);
    if (swatch(i, 18, current)) pick(i);
  }
  for (int i = 250; i <= 255; ++i) {
    // These six continue the line of 1 to 9; the first stands 12 points away to set the two groups
    // apart.
    ImGui::SameLine(0, i == 250 ? 2 + 10 : 2);
    if (swatch(i, 18, current)) pick(i);
  }
  ImGui::PopStyleVar();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
  ImGui::Dummy(ImVec2(0, 6));
  if (allow_by) {
    // Both toggles are drawn unmarked whatever the current colour is; the "Current" line below
    // names it.
    if (toggle(i18n::t("ByLayer"), false, "bylayer")) chosen = color::Color::by_layer();
    ImGui::SameLine();
    if (toggle(i18n::t("ByBlock"), false, "byblock")) chosen = color::Color::by_block();
  }
  const std::string line = i18n::format("Current: {color}", {{"color", i18n::t(current.name())}});
  dialogs::colored_text(to_u32(Tokens::get().text_secondary), line);
  ImGui::PopStyleVar();
  return chosen;
}

std::optional<color::Color> true_tab(managers::TempStore& store, std::string_view id, const color::Color& current) {
  const std::string key = key_of(id, "pending");
  // A stored mix wins over `current`, so work not yet applied survives a change of tab. Without
  // one, the mixer starts from the colour the swatch shows.
  color::Rgb pending = store.get<color::Rgb>(key).value_or(swatch_rgb(current));
  float mix[3] = {pending.r / 255.0f, pending.g / 255.0f, pending.b / 255.0f};
  if (ImGui::ColorPicker3("##picker", mix, ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoSidePreview)) {
    // Rounds to the nearest byte: 0.5 * 255 = 127.5 becomes 128.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    pending = {byte(mix[0]), byte(mix[1]), byte(mix[2])};
  }
  // Read after the picker has written `pending`, so the three fields show this frame's mix and a
  // drag in them works on top of it.
  int channels[3] = {pending.r, pending.g, pending.b};
  const char* names[3] = {"R", "G", "B"};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ImGui::SameLine();
    ImGui::TextUnformatted(names[i]);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(60);
    ImGui::PushID(i);
    ImGui::DragInt("##c", &channels[i], 1.0f, 0, 255, "%d", ImGuiSliderFlags_AlwaysClamp);
    control::record_detail(std::to_string(channels[i]), "field");
    ImGui::PopID();
  }
  // The clamp comes before the narrowing because a byte wraps: 256 would turn into 0.
  pending = {static_cast<std::uint8_t>(std::clamp(channels[0], 0, 255)),
             static_cast<std::uint8_t>(std::clamp(channels[1], 0, 255)),
             static_cast<std::uint8_t>(std::clamp(channels[2], 0, 255))};
  // Saved on each frame and before Apply, which removes the key again; saving afterwards would
  // bring the applied mix back.
  store.set(key, pending);
  if (toggle(i18n::t("Apply true color"), false, "apply")) {
    store.remove(key);
    return color::Color::from_rgb(pending);
  }
  return std::nullopt;
}

}  // namespace

std::optional<color::Color> color_palette(managers::TempStore& store, std::string_view id,
                                          const color::Color& current, bool allow_by) {
  const std::string mode_key = key_of(id, "mode");
  // On first use the tab follows the kind of the current colour; from then on the stored choice
  // decides.
  bool true_mode = store.get<bool>(mode_key).value_or(current.kind() == color::Color::Kind::True);
  ImGui::PushID(id.data(), id.data() + id.size());
  if (toggle(i18n::t("Index Color"), !true_mode, "index")) true_mode = false;
  ImGui::SameLine();
  if (toggle(i18n::t("True Color"), true_mode, "true")) true_mode = true;
  store.set(mode_key, true_mode);
  ImGui::Separator();
  // Chosen after both toggles have run, so a click on a tab changes the body in the same frame.
  std::optional<color::Color> chosen = true_mode ? true_tab(store, id, current) : index_tab(id, current, allow_by);
  ImGui::PopID();
  return chosen;
}

void color_popup(managers::TempStore& store, std::optional<color::Color>& result, std::string_view id,
                 const color::Color& current, bool allow_by) {
  result = color_palette(store, id, current, allow_by);
  // CloseCurrentPopup acts on the popup being built, so this function has to be called between
  // BeginPopup and EndPopup.
  if (result) ImGui::CloseCurrentPopup();
}

std::optional<color::Color> color_button(managers::TempStore& store, std::string_view id, const color::Color& colour,
                                         bool allow_by, float width) {
  const Tokens tokens = Tokens::get();
  ImGui::PushID(id.data(), id.data() + id.size());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool was_open = ImGui::IsPopupOpen("colors");
  // InvisibleButton asserts on a width of zero and reads a negative one as a distance from the
  // right edge, hence the minimum of 1.
  const bool clicked = ImGui::InvisibleButton("##color_button", ImVec2(std::max(width, 1.0f), 20));
  // A press while the popup is open closes it (the toolkit does that on the
  // press); the click that follows must not open it again.
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID closing = ImGui::GetID("closing");
  // A click is reported on release, often frames after the press, so the popup's state at the
  // press has to be stored and not held in a local.
  if (ImGui::IsItemActivated()) memory->SetBool(closing, was_open);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (ImGui::IsItemHovered()) {
    const theme::Rgba h = tokens.control_hover;
    auto half = [](std::uint8_t v) { return static_cast<int>(std::lround(v * 0.5)); };
    dl->AddRectFilled(at, ImVec2(at.x + width, at.y + 20), IM_COL32(half(h.r), half(h.g), half(h.b), half(h.a)), 2);
  }
  // A 12-point swatch in a 20-point button leaves 4 points above and below.
  const ImVec2 sw(at.x + 3, at.y + 4);
  dl->AddRectFilled(sw, ImVec2(sw.x + 12, sw.y + 12), opaque(swatch_rgb(colour)), 1);
  dl->AddRect(sw, ImVec2(sw.x + 12, sw.y + 12), IM_COL32(25, 25, 25, 255), 1);
  // The colour's own name is kept while it is shown: with no translation,
  // t() gives back a view of it.
  const std::string own_name = colour.name();
  const std::string_view name = i18n::t(own_name);
  const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(12.5f, 1e9f, 0, name.data(), name.data() + name.size());
  dl->AddText(ImGui::GetFont(), 12.5f, ImVec2(at.x + 20, at.y + 10 - size.y / 2), to_u32(tokens.text), name.data(),
              name.data() + name.size());
  control::record_widget(name, "button");
  if (clicked) {
    if (!memory->GetBool(closing, false)) ImGui::OpenPopup("colors");
    // Cleared after each click, so the next one can open the popup again.
    memory->SetBool(closing, false);
  }
  std::optional<color::Color> result;
  // Placed under the button only when it appears; the height of 0 in the next call lets it fit its
  // content.
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y + 20), ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(300, 0));
  if (ImGui::BeginPopup("colors")) {
    color_popup(store, result, id, colour, allow_by);
    ImGui::EndPopup();
  }
  ImGui::PopID();
  return result;
}

}  // namespace kavrel::ui::layers
