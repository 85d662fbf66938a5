// The layer row's context menu and property pickers.
#include "ui/layers/pickers.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "doc/layer.hpp"
#include "doc/linetype.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/layers/sample.hpp"
#include "ui/palettes/properties.hpp"
#include "ui/palettes/widgets.hpp"

namespace kavrel::ui::layers {

namespace {

// Draws the clickable lists behind a layer's linetype and lineweight cells and its context menu,
// and turns clicks into queued requests. Both pickers build an entry the same way: strip submits
// an invisible button, paints the highlight and hands back its corner, then the sample and the
// text are painted on top. No layer is changed here; the pickers read the layer to mark its
// current entry and append requests, whose order matters when a linetype has to be loaded first.
// The lineweight table is built once and shared by the picker and lineweight_entries.
std::array<LineweightEntry, 25> make_entries() {
  std::array<LineweightEntry, 25> out{};
  out[0] = {std::nullopt, 1};
  for (std::size_t i = 0; i < palettes::kLineweights.size(); ++i) {
    const std::uint16_t w = palettes::kLineweights[i];
    // Widths are in hundredths of a millimetre: 50 gives 1.5 px, 25 gives 0.75 and is raised to 1,
    // and 300 would give 9 and is cut to 7.
    out[i + 1] = {w, std::clamp(static_cast<float>(w) / 100.0f * 3.0f, 1.0f, 7.0f)};
  }
  return out;
}
const std::array<LineweightEntry, 25> kEntries = make_entries();

// Each channel times `factor`, rounded, at most 255.
ImU32 scaled(std::uint32_t c, float factor) {
  // Alpha is scaled like the other channels, so a factor below 1 also makes the colour more
  // transparent: 200 at 0.6 becomes 120.
  auto ch = [&](int shift) {
    const long v = std::lround(static_cast<float>((c >> shift) & 0xFF) * factor);
    return static_cast<ImU32>(std::min(v, 255L)) << shift;
  };
  return ch(IM_COL32_R_SHIFT) | ch(IM_COL32_G_SHIFT) | ch(IM_COL32_B_SHIFT) | ch(IM_COL32_A_SHIFT);
}

// A clickable strip with the hover and current highlight; true when clicked.
bool strip(int index, float width, bool current, std::uint32_t highlight, ImVec2& at) {
  // Taken before the button, which moves the cursor on; the caller paints the entry's sample and
  // text from this corner.
  at = ImGui::GetCursorScreenPos();
  // Every strip uses the same label, so the index is what keeps their ids apart within one list.
  ImGui::PushID(index);
  const bool clicked = ImGui::InvisibleButton("##strip", ImVec2(width, 20));
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  if (hovered || current) {
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + width, at.y + 20),
                                              scaled(highlight, hovered ? 0.6f : 0.3f), 2);
  }
  return clicked;
}

// Centres the text in the 20 px strip. It goes straight to the draw list, so "##" or "%" in a name
// is shown as written.
void strip_text(ImVec2 at, float dx, std::uint32_t colour, std::string_view text) {
  const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(12.5f, 1e9f, 0, text.data(), text.data() + text.size());
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), 12.5f, ImVec2(at.x + dx, at.y + 10 - size.y / 2), colour,
                                      text.data(), text.data() + text.size());
}

bool is_by(std::string_view name) { return ascii_iequals(name, "ByLayer") || ascii_iequals(name, "ByBlock"); }

}  // namespace

std::span<const LineweightEntry> lineweight_entries() { return kEntries; }

void row_menu(RequestQueue& queue, std::string_view layer, Renaming& renaming) {
  const std::string name(layer);
  if (palettes::menu_entry(i18n::t("Set Current"), 0)) queue.emplace_back("layer.current", JsonObject{{"name", name}});
  // Only the edit state is set here; row_name finds it on the next frame and shows the field in
  // place of the name.
  if (palettes::menu_entry(i18n::t("Rename Layer"), 1)) renaming.emplace(name, name);
  if (palettes::menu_entry(i18n::t("Delete Layer"), 2)) queue.emplace_back("layer.delete", JsonObject{{"name", name}});
}

void linetype_picker(std::uint32_t text, std::uint32_t heading, std::uint32_t highlight,
                     std::span<const doc::Linetype> linetypes, const doc::Layer& layer, RequestQueue& queue,
                     std::string_view layer_name, std::span<const std::string> not_loaded) {
  dialogs::colored_text(heading, i18n::t("Loaded linetypes"));
  int index = 0;
  for (const doc::Linetype& lt : linetypes) {
    // A layer is what ByLayer refers to, so neither of these two names can serve as its own
    // linetype.
    if (is_by(lt.name)) continue;
    ImVec2 at;
    const bool clicked = strip(index++, 230, ascii_iequals(lt.name, layer.linetype), highlight, at);
    dialogs::tooltip(lt.description);
    control::record_widget(lt.name, "button");
    lt_sample(*ImGui::GetWindowDrawList(), {at.x + 4, at.y, at.x + 54, at.y + 20}, &lt, text);
    strip_text(at, 62, text, lt.name);
    if (clicked) {
      queue.emplace_back("layer.set", JsonObject{{"name", std::string(layer_name)}, {"linetype", lt.name}});
      ImGui::CloseCurrentPopup();
    }
  }
  if (not_loaded.empty()) return;
  ImGui::Separator();
  // "Load..." is shown in English in every language.
  if (ImGui::BeginMenu("Load...")) {
    linetype_load_menu(not_loaded, queue, layer_name);
    ImGui::EndMenu();
  }
}

void linetype_load_menu(std::span<const std::string> not_loaded, RequestQueue& queue, std::string_view layer_name) {
  // Three names need 4 + 63 = 67 px; 14 names still fit with 298, and from 15 on the list stays at
  // 300 and scrolls.
  ImGui::BeginChild("lt_library", ImVec2(200, std::min(300.0f, 4 + 21.0f * static_cast<float>(not_loaded.size()))));
  int index = 0;
  for (const std::string& name : not_loaded) {
    if (palettes::menu_entry(name, index++)) {
      // The load must be queued before layer.set, because the drawing does not hold this linetype
      // until the load has run.
      queue.emplace_back("linetype", JsonObject{{"load", name}});
      queue.emplace_back("layer.set", JsonObject{{"name", std::string(layer_name)}, {"linetype", name}});
      // Entries inside the scroll area do not close the submenu themselves.
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndChild();
  ImGui::Separator();
  // Loads every linetype but assigns none to the layer. After the loop, index is one past the last
  // name's number.
  if (palettes::menu_entry(i18n::t("Load all"), index)) queue.emplace_back("linetype", JsonObject{{"load", "*"}});
}

void lineweight_picker(const doc::Layer& layer, std::uint32_t text, std::uint32_t highlight, RequestQueue& queue,
                       std::string_view layer_name) {
  ImGui::BeginChild("lw_list", ImVec2(164, std::min(320.0f, 25 * 20.0f)));
  int index = 0;
  for (const LineweightEntry& e : kEntries) {
    // A lineweight that is neither Default nor one of the listed widths leaves no entry marked.
    const bool current = e.mm100 ? layer.lineweight == doc::Lineweight::mm100(*e.mm100)
                                 : layer.lineweight.kind() == doc::Lineweight::Kind::Default;
    ImVec2 at;
    const bool clicked = strip(index++, 160, current, highlight, at);
    const std::string label = e.mm100 ? fmt_fixed(*e.mm100 / 100.0, 2) + " mm" : std::string(i18n::t("Default"));
    control::record_widget(label, "button", current);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + 4, at.y + 10), ImVec2(at.x + 44, at.y + 10), text, e.line);
    strip_text(at, 52, text, label);
    if (clicked) {
      // The request carries millimetres as a number, 0.25 for an entry of 25, or the untranslated
      // word "Default", whatever language the label is in.
      JsonValue value = e.mm100 ? JsonValue(*e.mm100 / 100.0) : JsonValue("Default");
      queue.emplace_back("layer.set", JsonObject{{"name", std::string(layer_name)}, {"lineweight", std::move(value)}});
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndChild();
}

}  // namespace kavrel::ui::layers
