// The Quick Select dialog.
#include "ui/quick/qselect.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cmath>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/drawing.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::quick {

namespace {

// Runs the Quick Select dialog one frame at a time on a local copy of the state kept in the app's
// temp_store. A frame first renews the engine's cached list of types and properties if the
// document, scope or type it was fetched for has changed, then lets the widgets edit the copy, and
// finally stores it back. OK turns the state into parameters for the "qselect" command, which runs
// after the window has ended. The helpers read the engine's reply leniently, so a failed request
// leaves empty lists and the dialog still draws.
struct QsOperator {
  std::string_view value;
  std::string_view label;
};
// The value is kept in the state and sent to the engine; the label is only shown, after
// translation. The first entry doubles as the fallback for an unknown operator.
constexpr QsOperator kOperators[] = {
    {"=", "= Equals"},           {"!=", "<> Not Equal"},          {">", "> Greater than"},
    {"<", "< Less than"},        {"*", "* Wildcard Match"},
};

// These English names are what gets stored and sent; translation touches only the text shown.
constexpr std::string_view kColorSuggestions[] = {"ByLayer", "ByBlock", "Red",     "Yellow", "Green",
                                                  "Cyan",    "Blue",    "Magenta", "White"};

// An unknown operator shows the first label, matching the dialog's default index of 0. The stored
// operator is not changed.
std::string_view operator_label(std::string_view op) {
  for (const QsOperator& o : kOperators) {
    if (o.value == op) return o.label;
  }
  return kOperators[0].label;
}

std::string scope_text(bool selection) { return selection ? "selection" : "drawing"; }

QsInfoKey info_key(const CadApp& app, const QsState& state) {
  QsInfoKey key;
  // Without an open document the field stays empty, which is itself a comparable key. A new
  // revision makes the key differ, so the lists are fetched again after an edit.
  if (const engine::DocState* d = app.session.state()) key.document = std::pair{d->uid, d->revision};
  key.apply_to_selection = state.apply_to_selection;
  // The info of a selection is only good for that selection.
  if (state.apply_to_selection) key.selection = app.session.selection();
  key.object_type = state.object_type;
  return key;
}

// A value choice: (value kept and sent, text shown).
using Suggestion = std::pair<std::string, std::string>;

// An empty result means the property has no fixed choices; the dialog then shows a plain, wider
// text field without the popup button. Layer and linetype names are shown untranslated because
// they are the drawing's own data.
std::vector<Suggestion> suggestions(const CadApp& app, const QsState& state, const std::vector<QsType>& types) {
  std::vector<Suggestion> out;
  if (state.property == "type") {
    for (const QsType& t : types) out.emplace_back(t.type, std::string(i18n::t(t.type)));
  } else if (state.property == "color") {
    for (std::string_view c : kColorSuggestions) out.emplace_back(std::string(c), std::string(i18n::t(c)));
  } else if (state.property == "layer" || state.property == "linetype") {
    const doc::Drawing* d = app.session.drawing();
    if (d == nullptr) return out;
    if (state.property == "layer") {
      for (const doc::Layer& l : d->layers.get()) out.emplace_back(l.name, l.name);
    } else {
      for (const doc::Linetype& l : d->linetypes.get()) out.emplace_back(l.name, l.name);
    }
  }
  return out;
}

// Starts a row and leaves the cursor in its second column, so the next widget drawn becomes the
// value cell. Needs an open two-column table.
void label_cell(std::string_view text) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  control::record_detail(text, "label");
  ImGui::TableNextColumn();
}

// A combo box with a literal face; the chosen entry's index.
template <class Entries>
std::optional<std::size_t> combo(const char* id, std::string_view face, const Entries& entries, std::size_t current,
                                 const std::vector<bool>& enabled = {}) {
  std::optional<std::size_t> chosen;
  ImGui::SetNextItemWidth(220);
  // Taken before BeginCombo, which moves the cursor on. The face text is painted at this spot
  // afterwards.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* parent = ImGui::GetWindowDrawList();
  if (ImGui::BeginCombo(id, "", ImGuiComboFlags_None)) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // An empty vector enables every entry; otherwise it must hold one flag per entry, because it
      // is indexed without a check.
      const bool on = enabled.empty() || enabled[i];
      ImGui::BeginDisabled(!on);
      if (dialogs::literal_selectable(entries[i], i == current, static_cast<int>(i)) && on) chosen = i;
      ImGui::EndDisabled();
    }
    ImGui::EndCombo();
  }
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  // BeginCombo got an empty preview, so the face is drawn by hand, inset by the frame padding.
  // Passing both ends of the text means the view needs no terminating zero.
  parent->AddText(ImVec2(at.x + pad.x, at.y + pad.y), ImGui::GetColorU32(ImGuiCol_Text), face.data(),
                  face.data() + face.size());
  control::record_detail(face, "combo");
  return chosen;
}

}  // namespace

std::vector<QsType> info_types(const JsonValue& reply) {
  std::vector<QsType> out;
  const JsonValue* types = reply.is_object() ? reply.find("types") : nullptr;
  const JsonArray* items = types ? types->if_array() : nullptr;
  if (!items) return out;
  for (const JsonValue& item : *items) {
    const JsonValue* type = item.is_object() ? item.find("type") : nullptr;
    if (!type || !type->if_string()) continue;
    const JsonValue* count = item.find("count");
    // A count that is missing or does not convert becomes 0, so the type is still offered.
    const std::optional<std::uint64_t> n = count && count->if_number() ? count->if_number()->as_u64() : std::nullopt;
    out.push_back({*type->if_string(), n.value_or(0)});
  }
  return out;
}

std::vector<std::string> info_properties(const JsonValue& reply) {
  std::vector<std::string> out;
  const JsonValue* props = reply.is_object() ? reply.find("properties") : nullptr;
  const JsonArray* items = props ? props->if_array() : nullptr;
  if (!items) return out;
  for (const JsonValue& item : *items) {
    if (const std::string* s = item.if_string()) out.push_back(*s);
  }
  return out;
}

// Works by code point: "lineTypeScale" becomes "Line Type Scale", while adjoining capitals are
// split too, so "ID" becomes "I D". The loop relies on utf8_next moving pos forward even on
// ill-formed input.
std::string pretty(std::string_view key) {
  std::string out;
  std::size_t pos = 0;
  bool first = true;
  while (pos < key.size()) {
    const std::size_t start = pos;
    const std::optional<char32_t> c = utf8_next(key, pos);
    if (!c) {
      // Ill-formed bytes are copied unchanged. At the start they count as the first character, so
      // the letter after them is not upper-cased.
      out.append(key.substr(start, pos - start));
      first = false;
      continue;
    }
    if (first) {
      // Full upper-casing: one character may become several.
      UChar src[2];
      int32_t n = 0;
      UBool error = false;
      U16_APPEND(src, n, 2, static_cast<UChar32>(*c), error);
      UChar upper[8];
      UErrorCode status = U_ZERO_ERROR;
      // The empty locale is ICU's root locale, so "i" becomes "I" whatever the user's language.
      // The result can be longer than the input: "ß" gives "SS".
      const int32_t len = u_strToUpper(upper, 8, src, n, "", &status);
      if (U_FAILURE(status) || error) {
        utf8_append(out, *c);
      } else {
        // U16_NEXT advances i itself, by one or two units, hence no increment in the loop header.
        for (int32_t i = 0; i < len;) {
          UChar32 u = 0;
          U16_NEXT(upper, i, len, u);
          utf8_append(out, static_cast<char32_t>(u));
        }
      }
      first = false;
      continue;
    }
    if (u_isUUppercase(static_cast<UChar32>(*c))) out += ' ';
    out.append(key.substr(start, pos - start));
  }
  return out;
}

// "Multiple" is the dialog's word for no type filter. It goes out as an explicit null here, while
// qselect_params leaves the key out.
JsonValue info_params(const QsState& state) {
  return JsonObject{{"applyTo", scope_text(state.apply_to_selection)},
                    {"type", state.object_type == "Multiple" ? JsonValue(nullptr) : JsonValue(state.object_type)}};
}

JsonValue qselect_params(const QsState& state) {
  JsonObject p;
  p.set("applyTo", scope_text(state.apply_to_selection));
  // Exclude wins when both boxes are set, so append then has no effect on the mode.
  p.set("mode", state.exclude ? "exclude" : state.append ? "append" : "new");
  if (state.object_type != "Multiple") p.set("type", state.object_type);
  const std::string_view value = trim_white_space(state.value);
  // A blank value drops the property test, leaving scope and type as the filter; only the wildcard
  // operator is sent with a blank value. The default state, color with "=" and no value, therefore
  // sends no property.
  if (!state.property.empty() && (!value.empty() || state.op == "*")) {
    p.set("property", state.property);
    p.set("operator", state.op);
    // Text that parses as a number is sent as one, so "2.50" goes out as 2.5 and "Red" as a
    // string. JSON cannot express infinity or NaN, so those become null.
    if (const std::optional<double> v = parse_real(value)) {
      p.set("value", std::isfinite(*v) ? JsonValue(*v) : JsonValue(nullptr));
    } else {
      p.set("value", std::string(value));
    }
  }
  return JsonValue(std::move(p));
}

void qselect_dialog(CadApp& app, bool& open) {
  const Tokens tokens = Tokens::get();
  QsState st = app.temp_store.get<QsState>(kQsStateKey).value_or(QsState{});
  // Computed before the widgets run, so a scope or type changed in this frame leads to a new
  // request in the next one.
  const QsInfoKey key = info_key(app, st);
  if (!st.info_cache || st.info_cache->key != key) {
    auto reply = app.session.execute("qselect.info", info_params(st));
    // A failure is cached as null under the same key; otherwise the request would be repeated on
    // every frame.
    st.info_cache = QsInfoCache{key, reply ? std::move(*reply) : JsonValue(nullptr)};
  }
  const std::vector<QsType> types = info_types(st.info_cache->reply);
  const std::vector<std::string> properties = info_properties(st.info_cache->reply);
  const bool has_selection = !app.session.selection().empty();

  std::optional<JsonValue> request;
  bool close = false;
  const std::string title = std::string(i18n::t("Quick Select")) + "###Quick Select";
  // 380 wide; the height follows the contents.
  ImGui::SetNextWindowSize(ImVec2(380, 0), ImGuiCond_Always);
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize)) {
    control::record_window(i18n::t("Quick Select"));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 6));
    if (ImGui::BeginTable("qs_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
      label_cell(i18n::t("Apply to:"));
      const std::vector<std::string> scopes{std::string(i18n::t("Entire drawing")),
                                            std::string(i18n::t("Current selection"))};
      // The second scope can be picked only while something is selected.
      if (const auto s = combo("##qs_apply", scopes[st.apply_to_selection ? 1 : 0], scopes,
                               st.apply_to_selection ? 1 : 0, {true, has_selection})) {
        st.apply_to_selection = *s == 1;
      }

      label_cell(i18n::t("Object type:"));
      std::vector<std::string> type_entries{std::string(i18n::t("Multiple"))};
      for (const QsType& t : types) {
        type_entries.push_back(std::string(i18n::t(t.type)) + " (" + std::to_string(t.count) + ")");
      }
      // Entry 0 is "Multiple", so types sit one place higher. With types {LINE, CIRCLE} and CIRCLE
      // kept, i is 1 and the index 2; picking entry 2 reads types[1] again. A kept type that the
      // reply does not list leaves entry 0 marked.
      std::size_t current_type = 0;
      for (std::size_t i = 0; i < types.size(); ++i) {
        if (types[i].type == st.object_type) current_type = i + 1;
      }
      if (const auto t = combo("##qs_type", i18n::t(st.object_type), type_entries, current_type)) {
        st.object_type = *t == 0 ? std::string("Multiple") : types[*t - 1].type;
      }

      label_cell(i18n::t("Properties:"));
      const theme::Rgba fill = tokens.surface_alt;
      ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(fill.r, fill.g, fill.b, fill.a));
      ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 3);
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 4));
      ImGui::BeginChild("qs_props", ImVec2(220, 158), true, 0);
      for (std::size_t i = 0; i < properties.size(); ++i) {
        // Only the label is prettified and translated; the state keeps the raw key, which the
        // engine expects back.
        const std::string shown(i18n::t(pretty(properties[i])));
        if (dialogs::literal_selectable(shown, properties[i] == st.property, static_cast<int>(i))) {
          st.property = properties[i];
        }
      }
      ImGui::EndChild();
      // Must match the two style variables and one colour pushed above, after the child has ended.
      ImGui::PopStyleVar(2);
      ImGui::PopStyleColor();

      label_cell(i18n::t("Operator:"));
      std::vector<std::string> ops;
      std::size_t current_op = 0;
      for (std::size_t i = 0; i < std::size(kOperators); ++i) {
        ops.emplace_back(i18n::t(kOperators[i].label));
        if (kOperators[i].value == st.op) current_op = i;
      }
      if (const auto o = combo("##qs_op", i18n::t(operator_label(st.op)), ops, current_op)) {
        st.op = std::string(kOperators[*o].value);
      }

      label_cell(i18n::t("Value:"));
      // Comes after the property list, so a property clicked in this frame already brings its own
      // suggestions.
      const std::vector<Suggestion> offered = suggestions(app, st, types);
      ImGui::SetNextItemWidth(offered.empty() ? 220 : 190);
      ImGui::InputText("##qs_value", &st.value);
      control::record_detail(st.value, "field");
      if (!offered.empty()) {
        ImGui::SameLine(0, 4);
        if (dialogs::literal_button("\xE2\x96\xBC", 1)) ImGui::OpenPopup("qs_suggest");
        if (ImGui::BeginPopup("qs_suggest")) {
          // One row per suggestion up to 240 pixels: at 23 a row, 9 colours take 207, while 20
          // layers would take 460 and scroll instead.
          const float height = std::min(240.0f, ImGui::GetFrameHeightWithSpacing() * static_cast<float>(offered.size()));
          ImGui::BeginChild("qs_suggest_list", ImVec2(200, height), false, 0);
          for (std::size_t i = 0; i < offered.size(); ++i) {
            if (dialogs::literal_selectable(offered[i].second, false, static_cast<int>(i))) {
              // Keeps the untranslated value, not the text that was clicked.
              st.value = offered[i].first;
              ImGui::CloseCurrentPopup();
            }
          }
          ImGui::EndChild();
          ImGui::EndPopup();
        }
      }
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();

    ImGui::Separator();
    const std::string_view how = i18n::t("How to apply:");
    ImGui::TextUnformatted(how.data(), how.data() + how.size());
    const std::string include(i18n::t("Include in new selection set"));
    // Both radio buttons show the one exclude flag, so exactly one is marked. The "##" suffixes
    // give the widgets IDs without showing in the label.
    if (ImGui::RadioButton((include + "##qs_include").c_str(), !st.exclude)) st.exclude = false;
    control::record_detail(include, "checkbox", !st.exclude);
    const std::string exclude(i18n::t("Exclude from new selection set"));
    if (ImGui::RadioButton((exclude + "##qs_exclude").c_str(), st.exclude)) st.exclude = true;
    control::record_detail(exclude, "checkbox", st.exclude);
    const std::string append(i18n::t("Append to current selection set"));
    ImGui::Checkbox((append + "##qs_append").c_str(), &st.append);
    control::record_detail(append, "checkbox", st.append);
    ImGui::Separator();
    if (dialogs::literal_button(i18n::t("  OK  "), 2)) {
      // Built after the widgets above have run, so edits made in this same frame are included.
      request = qselect_params(st);
      close = true;
    }
    ImGui::SameLine();
    if (dialogs::literal_button(i18n::t("Cancel"), 3)) close = true;
  }
  ImGui::End();

  // Runs on Cancel too, so the choices are there at the next opening. st is moved from here; the
  // request was built earlier and does not depend on it.
  app.temp_store.set(kQsStateKey, std::move(st));
  if (request) (void)app.run("qselect", *request);
  // The dialog closes after OK whatever the command returned, since its result is discarded.
  if (close) open = false;
}

}  // namespace kavrel::ui::quick
