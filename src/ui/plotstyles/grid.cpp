// The plot style editor grid: one row per style of the shown table, each
// edit one "set" request naming the table and the style.
//
// The colour picker and the screening drag keep their working value while
// the user holds them and send once when they let go, so one edit is one
// request and one undo step rather than one per frame of dragging.
#include <imgui.h>

#include <array>
#include <cmath>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/managers/page_rows.hpp"
#include "ui/plotstyles/plotstyles.hpp"

namespace kavrel::ui::plotstyles {

namespace {

// Millimetres. The lineweight combo offers these and lineweight_choices() hands out the same list,
// so the two cannot differ. A style whose weight is not among them still shows it as the combo's
// text, with no row marked.
constexpr std::array<double, 12> kLineweights = {0.00, 0.09, 0.13, 0.18, 0.25, 0.30,
                                                 0.35, 0.50, 0.70, 1.00, 1.40, 2.11};

std::string pstyle_mm_text(double mm) { return fmt_fixed(mm, 2) + " mm"; }

// Only the one property named by `key` goes into the nested style object. A null value is how the
// grid asks for "use the object's own" colour, linetype or lineweight.
StyleRequest pstyle_set_request(const doc::PlotStyleTable& table, const std::string& style, std::string_view key,
                         JsonValue value) {
  JsonObject s{{"name", style}};
  s.set(std::string(key), std::move(value));
  return StyleRequest{"stylesmanager",
                      JsonObject{{"action", "set"}, {"name", table.name}, {"style", JsonValue(std::move(s))}}};
}

// Rounds to the nearest byte, so a colour that went from byte to float and back gives the same
// text: 128 / 255 is about 0.50196, and times 255 it rounds to 128 again. The grid relies on this
// to see that a picked colour is no change.
std::string pstyle_hex(const std::array<float, 3>& c) {
  const auto byte = [](float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(static_cast<double>(v) * 255.0), 0L, 255L));
  };
  return doc::rgb_hex::serialize(color::Rgb{byte(c[0]), byte(c[1]), byte(c[2])});
}

void pstyle_header(std::string_view text) {
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

}  // namespace

std::span<const double> lineweight_choices() { return kLineweights; }

// Rounding matters because the product can fall just short of a whole number: 0.29 * 100 is
// 28.999999999999996, which a plain cast would cut to 28. The test is written as !(h > 0) so that
// NaN gives 0 too, as do zero and negatives; larger results stop at 65535.
std::uint32_t lineweight_hundredths(double mm) {
  const double h = std::round(mm * 100);
  if (!(h > 0)) return 0;
  return h > 65535 ? 65535u : static_cast<std::uint32_t>(h);
}

// The table is only read: an edit fills `pending`, and the row goes on showing the table's value
// until the caller passes a changed table. `pending` is untouched when nothing was edited, and a
// later edit in the same frame replaces an earlier one.
void style_grid(const doc::PlotStyleTable& table, std::span<const std::string> linetypes,
                std::optional<StyleRequest>& pending, CadApp& app) {
  const bool named = table.kind == doc::PlotStyleKind::Named;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 2));
  // When BeginTable returns false, EndTable must not be called, but the pushed style variable
  // still has to be popped.
  if (!ImGui::BeginTable("pstyle_grid", named ? 7 : 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
    ImGui::PopStyleVar();
    return;
  }
  ImGui::TableNextRow();
  for (std::string_view h : {"Plot style", "Color", "Grayscale", "Screening", "Linetype", "Lineweight"}) {
    pstyle_header(i18n::t(h));
  }
  if (named) pstyle_header("");

  const std::string object_label(i18n::t("Object"));
  const std::string no_linetype(i18n::t("Use object linetype"));
  const std::string no_lineweight(i18n::t("Use object lineweight"));
  int row = 0;
  for (const doc::PlotStyle& style : table.styles) {
    ImGui::TableNextRow();
    // The widgets below use the same labels in each row; the row number keeps their toolkit IDs
    // apart.
    ImGui::PushID(row++);
    // 1. Name.
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(style.name.data(), style.name.data() + style.name.size());
    control::record_detail(style.name, "label");

    // 2. Colour: "Object" and, with a colour, its picker.
    ImGui::TableNextColumn();
    // Clearing the box sends black as a first colour; the picker appears once the table carries a
    // colour. Ticking it sends null.
    bool object = !style.color.has_value();
    if (ImGui::Checkbox(object_label.c_str(), &object)) {
      pending = pstyle_set_request(table, style.name, "color", object ? JsonValue(nullptr) : JsonValue("#000000"));
    }
    control::record_detail(object_label, "checkbox", object);
    if (style.color) {
      ImGui::SameLine();
      // The separator keeps the name parts apart: without it table "ab" with style "c" and table
      // "a" with style "bc" would share one working value.
      const std::string key = "pstyle_color\x1f" + table.name + "\x1f" + style.name;
      std::array<float, 3> c = app.temp_store.get<std::array<float, 3>>(key).value_or(
          std::array<float, 3>{style.color->r / 255.0f, style.color->g / 255.0f, style.color->b / 255.0f});
      if (ImGui::ColorEdit3("##color", c.data(), ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
        app.temp_store.set(key, c);
      }
      control::record_detail(doc::rgb_hex::serialize(*style.color), "color");
      // ColorEdit3 opens its popup as "picker" under its own label's ID. Pushing the same label
      // here lets IsPopupOpen find it, so the two strings must stay equal.
      ImGui::PushID("##color");
      const bool picking = ImGui::IsPopupOpen("picker");
      ImGui::PopID();
      // A working value with no open popup means the picking has ended. It is removed first, so
      // the request goes out once, and a colour that ended where it began sends nothing.
      if (!picking && app.temp_store.contains(key)) {
        const std::string picked = pstyle_hex(c);
        app.temp_store.remove(key);
        if (picked != doc::rgb_hex::serialize(*style.color)) pending = pstyle_set_request(table, style.name, "color", picked);
      }
    }

    // 3. Grayscale.
    ImGui::TableNextColumn();
    bool gray = style.grayscale;
    if (ImGui::Checkbox("##gray", &gray)) pending = pstyle_set_request(table, style.name, "grayscale", gray);
    control::record_detail("grayscale", "checkbox", gray);

    // 4. Screening, sent when the drag or typed entry ends.
    ImGui::TableNextColumn();
    const std::string skey = "pstyle_screen\x1f" + table.name + "\x1f" + style.name;
    // A stored value above 100 shows as 100. The comparison below applies the same limit, so
    // merely touching such a field does not send a request.
    int screening = app.temp_store.get<int>(skey).value_or(std::min<int>(style.screening, 100));
    ImGui::SetNextItemWidth(80);
    if (ImGui::DragInt("##screen", &screening, 0.5f, 0, 100, "%d %%", ImGuiSliderFlags_AlwaysClamp)) {
      app.temp_store.set(skey, screening);
    }
    control::record_detail(std::to_string(screening) + " %", "field");
    if (ImGui::IsItemDeactivated()) {
      app.temp_store.remove(skey);
      if (screening != std::min<int>(style.screening, 100)) {
        pending = pstyle_set_request(table, style.name, "screening", std::clamp(screening, 0, 100));
      }
    } else if (!ImGui::IsItemActive()) {
      // Drops a working value left by an edit whose end was not seen here; it would otherwise go
      // on hiding the table's value.
      app.temp_store.remove(skey);
    }

    // 5. Linetype.
    ImGui::TableNextColumn();
    ImGui::PushID("pstyle_lt");
    if (managers::begin_literal_combo("##lt", style.linetype ? std::string_view(*style.linetype) : no_linetype, 140)) {
      if (dialogs::literal_selectable(no_linetype, !style.linetype, 0)) {
        pending = pstyle_set_request(table, style.name, "linetype", nullptr);
      }
      int index = 1;
      for (const std::string& lt : linetypes) {
        // Names match without regard to ASCII case, so a style holding "DASHED" marks "Dashed" in
        // the list.
        const bool marked = style.linetype && ascii_iequals(*style.linetype, lt);
        if (dialogs::literal_selectable(lt, marked, index++)) pending = pstyle_set_request(table, style.name, "linetype", lt);
      }
      ImGui::EndCombo();
    }
    ImGui::PopID();

    // 6. Lineweight.
    ImGui::TableNextColumn();
    ImGui::PushID("pstyle_lw");
    const std::string lw_text = style.lineweight ? pstyle_mm_text(*style.lineweight / 100.0) : no_lineweight;
    if (managers::begin_literal_combo("##lw", lw_text, 140)) {
      if (dialogs::literal_selectable(no_lineweight, !style.lineweight, 0)) {
        pending = pstyle_set_request(table, style.name, "lineweight", nullptr);
      }
      int index = 1;
      for (double mm : kLineweights) {
        // Compared as whole hundredths, not as doubles: a stored 35 matches 0.35. The request
        // below carries the millimetres, and 0.00 is a real weight there, distinct from the null
        // of "Use object lineweight".
        const bool marked = style.lineweight && *style.lineweight == lineweight_hundredths(mm);
        if (dialogs::literal_selectable(pstyle_mm_text(mm), marked, index++)) {
          pending = pstyle_set_request(table, style.name, "lineweight", mm);
        }
      }
      ImGui::EndCombo();
    }
    ImGui::PopID();

    // 7. Remove (named tables).
    if (named) {
      ImGui::TableNextColumn();
      // The style "Normal", in any ASCII case, cannot be removed: a disabled button does not
      // report a click, so no request is made.
      ImGui::BeginDisabled(ascii_iequals(style.name, "Normal"));
      const std::string remove(i18n::t("Remove"));
      if (ImGui::Button(remove.c_str())) {
        pending = StyleRequest{"stylesmanager",
                               JsonObject{{"action", "set"}, {"name", table.name}, {"removeStyle", style.name}}};
      }
      control::record_widget(remove, "button");
      ImGui::EndDisabled();
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

}  // namespace kavrel::ui::plotstyles
