// The quick calculator panel: expression line, pick buttons, history, units
// conversion and variables over the state kept in the toolkit's memory.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/app/dock_workspace.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/palettes/quickcalc/state.hpp"
#include "ui/platform/input.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::palettes::quickcalc {

namespace {

// Draws the quick calculator with ImGui over one State value, and opens its panel in the dock.
// Each frame show takes a copy of the State from the toolkit store, lets a finished pick into it,
// passes it by reference through the four sections and writes it back last, so a section sees what
// the ones above it changed. Evaluation, conversion and new variables go through State's methods,
// while picks and pasting go to the application's command line. Opening works apart from that
// State: it talks to the docking code and computes a floating rectangle only for a panel that has
// no place yet.
constexpr std::size_t kHistoryRows = 20;
constexpr std::string_view kPickWords[] = {"Point", "Distance", "Angle", "Intersection"};

ImU32 qc_colour(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Looks at the events of this frame, so the answer holds for one frame only; the keypad key counts
// like the main one.
bool enter_pressed(std::span<const InputEvent> events) {
  return std::any_of(events.begin(), events.end(), [](const InputEvent& e) {
    return e.kind == InputEvent::Kind::Key && e.pressed && (e.key == Key::Enter || e.key == Key::KeypadEnter);
  });
}

// Text painted at a size and colour; never parsed.
void sized_text(std::string_view text, float size, ImU32 colour) {
  // The position is read before Dummy moves the cursor. Dummy reserves the room in the layout,
  // because text added straight to the draw list takes none and the next widget would land on top
  // of it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 extent =
      ImGui::GetFont()->CalcTextSizeA(size, 1e9f, 0.0f, text.data(), text.data() + text.size());
  ImGui::Dummy(ImVec2(std::max(extent.x, 1.0f), extent.y));
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), size, at, colour, text.data(), text.data() + text.size());
  control::record_detail(text, "label");
}

// A text that acts as a button; recorded under the text it shows.
bool clickable_text(std::string_view text, ImU32 colour, int id) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 extent = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  // Every such button has the same "##text" label, so the pushed id is what tells apart two of
  // them in one scope. Callers in a loop push the row number as well.
  ImGui::PushID(id);
  const bool clicked = ImGui::InvisibleButton("##text", ImVec2(std::max(extent.x, 4.0f), extent.y));
  ImGui::PopID();
  if (ImGui::IsItemHovered()) {
    // The hover fill goes into the draw list before the text; in the other order it would cover
    // the letters.
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + extent.x, at.y + extent.y),
                                              ImGui::GetColorU32(ImGuiCol_HeaderHovered), 2);
  }
  ImGui::GetWindowDrawList()->AddText(at, colour, text.data(), text.data() + text.size());
  control::record_widget(text, "button");
  return clicked;
}

// Rows that wrap: the next item goes on this line when it fits.
struct Flow {
  // A screen x coordinate, not a width, since next compares it with the cursor's screen position.
  float right;
  bool first = true;
  void next(float width) {
    if (first) {
      first = false;
      return;
    }
    // SameLine comes first so that the cursor shows where the item would start. With right at 274,
    // an item 80 wide starting at 200 would end at 280, so NewLine undoes the join and the item
    // opens the next row.
    ImGui::SameLine();
    if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
  }
};

float button_width(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + ImGui::GetStyle().FramePadding.x * 2;
}

// A combo box whose face and entries are shown literally; the chosen index.
std::optional<std::size_t> literal_combo(const char* id, std::string_view face, std::span<const std::string> entries,
                                         std::size_t current, float width) {
  std::optional<std::size_t> chosen;
  ImGui::SetNextItemWidth(width);
  // Taken before BeginCombo moves the cursor, because the face is painted over the combo
  // afterwards. The combo gets an empty preview, and its id stays fixed whatever text is on show.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (ImGui::BeginCombo(id, "", ImGuiComboFlags_None)) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (dialogs::literal_selectable(entries[i], i == current, static_cast<int>(i))) chosen = i;
    }
    ImGui::EndCombo();
  }
  // By now EndCombo has closed any open list, so the current draw list is again that of the window
  // holding the combo, and the face lands there and not in the popup.
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + pad.x, at.y + pad.y), ImGui::GetColorU32(ImGuiCol_Text),
                                      face.data(), face.data() + face.size());
  control::record_detail(face, "combo");
  return chosen;
}

void expression_rows(CadApp& app, State& st, const Tokens& tokens, float width) {
  ImGui::SetNextItemWidth(std::max(width - 12, 1.0f));
  const std::string hint(i18n::t("Expression"));
  ImGui::InputTextWithHint("##qc-input", hint.c_str(), &st.input);
  control::record_detail(st.input, "field");
  // Deactivation alone also happens on a click elsewhere or on Tab; asking for Enter in the same
  // frame keeps those from evaluating. The focus call with -1 means the widget just submitted, so
  // it has to run before any other widget is drawn, and it lets the user type on without clicking.
  if (ImGui::IsItemDeactivated() && enter_pressed(app.frame_events)) {
    st.evaluate(app);
    ImGui::SetKeyboardFocusHere(-1);
  }
  if (st.error) {
    ImGui::PushTextWrapPos(0);
    sized_text(*st.error, 11.5f, qc_colour(tokens.text_muted));
    ImGui::PopTextWrapPos();
  }

  // The cursor already includes the indent set by show; both button rows below wrap at this same
  // edge.
  const float right = ImGui::GetCursorScreenPos().x + width - 6;
  Flow flow{right};
  flow.next(button_width("="));
  if (dialogs::literal_button("=", 1)) st.evaluate(app);
  dialogs::tooltip(i18n::t("Evaluate"));
  const std::string_view clear = i18n::t("Clear");
  flow.next(button_width(clear));
  if (dialogs::literal_button(clear, 2)) {
    st.input.clear();
    st.error.reset();
  }
  const std::string_view paste = i18n::t("Paste to Command Line");
  flow.next(button_width(paste));
  ImGui::BeginDisabled(trim_white_space(st.input).empty());
  if (dialogs::literal_button(paste, 3)) (void)app.cmdline(paste_text(st.input));
  ImGui::EndDisabled();

  sized_text(i18n::t("Get from the Drawing"), ImGui::GetFontSize(), qc_colour(tokens.text_muted));
  Flow picks{right};
  int id = 10;
  for (const std::string_view word : kPickWords) {
    const std::string_view shown = i18n::t(word);
    picks.next(button_width(shown));
    // One pick at a time: the buttons stay disabled until import_pick clears the mark, which it
    // does once no command is active.
    ImGui::BeginDisabled(st.pick_mark.has_value());
    if (dialogs::literal_button(shown, id++) && !st.pick_mark) {
      // The mark is the history length before the command starts, so whatever the pick echoes lies
      // at or after it. With 12 lines present the mark is 12, and import_pick later searches from
      // index 12. Taken after the start, it could skip lines the command had already written.
      st.pick_mark = app.session.history.size();
      app.start("quickcalc.pick");
      // The English keyword, whatever the interface language.
      (void)app.cmdline(word);
    }
    ImGui::EndDisabled();
  }
}

void history_section(State& st, const Tokens& tokens) {
  // ImGui builds the id from the "###" part alone, so the header keeps its open or closed state
  // when the translated title changes.
  const std::string title = std::string(i18n::t("History")) + "###qc-history";
  if (!ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
  const std::size_t n = st.history.size();
  std::optional<std::string> take;
  for (std::size_t k = 0; k < std::min(n, kHistoryRows); ++k) {
    // Newest first, as the list is stored oldest first: with 25 entries, k = 0 shows index 24 and
    // k = 19, the last row, shows index 5.
    const auto& [expr, result] = st.history[n - 1 - k];
    ImGui::PushID(static_cast<int>(k));
    if (clickable_text(expr, ImGui::GetColorU32(ImGuiCol_Text), 1)) take = expr;
    ImGui::SameLine();
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(qc_colour(tokens.text_muted)), "=");
    ImGui::SameLine();
    if (clickable_text(result, qc_colour(tokens.highlight), 2)) take = bracketed(result);
    ImGui::PopID();
  }
  // The choice was copied out of the row, so it stays valid when the button below empties the
  // history in the same frame. It replaces the whole expression line.
  if (take) st.input = *take;
  if (n != 0) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 0));
    if (dialogs::literal_button(i18n::t("Clear History"), 40)) st.history.clear();
    ImGui::PopStyleVar();
  }
}

void units_section(CadApp& app, State& st, const Tokens& tokens) {
  const std::string title = std::string(i18n::t("Units Conversion")) + "###qc-units";
  if (!ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
  // The first call fetches the lists and also sets the default From and To units, so it has to
  // come before those indices are read below.
  const UnitLists lists = st.units(app);
  const auto cats = categories();
  const UnitList empty;
  // An index past the lists gives an empty list; the combos then have no entries and a blank face,
  // and nothing is indexed out of range.
  const UnitList& units = st.kind < lists.size() ? lists[st.kind].second : empty;
  std::vector<std::string> symbols;
  for (const auto& u : units) symbols.push_back(u.second);

  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(3, 2));
  if (!ImGui::BeginTable("qc-units-grid", 2, ImGuiTableFlags_SizingFixedFit)) {
    // The style variable is pushed before the table, so this early exit has to pop it too.
    // EndTable may be called only when BeginTable returned true.
    ImGui::PopStyleVar();
    return;
  }
  auto label = [](std::string_view text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    control::record_detail(text, "label");
    ImGui::TableNextColumn();
  };
  label(i18n::t("Type"));
  std::vector<std::string> kinds;
  for (const Category& c : cats) kinds.emplace_back(i18n::t(c.label));
  const std::string kind_face = st.kind < kinds.size() ? kinds[st.kind] : std::string();
  if (const auto k = literal_combo("##qc-kind", kind_face, kinds, st.kind, 120)) {
    // The kind is set first because default_pair reads it to find the new units. The old result
    // belongs to the former kind and is dropped.
    st.kind = *k;
    st.default_pair();
    st.conv_result.clear();
  }
  label(i18n::t("From"));
  const std::string from_face = st.from_unit < symbols.size() ? symbols[st.from_unit] : std::string();
  if (const auto u = literal_combo("##qc-from", from_face, symbols, st.from_unit, 120)) st.from_unit = *u;
  label(i18n::t("To"));
  const std::string to_face = st.to_unit < symbols.size() ? symbols[st.to_unit] : std::string();
  if (const auto u = literal_combo("##qc-to", to_face, symbols, st.to_unit, 120)) st.to_unit = *u;
  label(i18n::t("Value"));
  ImGui::SetNextItemWidth(120);
  ImGui::InputTextWithHint("##qc-value", "1", &st.conv_value);
  control::record_detail(st.conv_value, "field");
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  if (dialogs::literal_button(i18n::t("Convert"), 20)) st.convert(app);
  ImGui::TableNextColumn();
  if (!st.conv_result.empty()) {
    ImGui::AlignTextToFramePadding();
    // Appended as it stands, so a factor can be put into an expression being typed: "5*" with a
    // result of 25.4 becomes "5*25.4".
    if (clickable_text(st.conv_result, qc_colour(tokens.highlight), 21)) st.input += st.conv_result;
  }
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

void variables_section(CadApp& app, State& st, const Tokens& tokens) {
  const std::string title = std::string(i18n::t("Variables")) + "###qc-vars";
  if (!ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
  // Deletion waits until the loop is over, as erasing inside it would shift the entries and leave
  // the name and value references of the row dangling.
  std::optional<std::size_t> remove;
  for (std::size_t i = 0; i < st.vars.size(); ++i) {
    const auto& [name, value] = st.vars[i];
    ImGui::PushID(static_cast<int>(i));
    if (clickable_text(name, ImGui::GetColorU32(ImGuiCol_Text), 1)) st.input += name;
    ImGui::SameLine();
    const std::string shown = "= " + var_text(value);
    dialogs::colored_text(qc_colour(tokens.text_muted), shown);
    ImGui::SameLine();
    if (dialogs::literal_button("\xC3\x97", 2)) remove = i;
    dialogs::tooltip(i18n::t("Delete"));
    ImGui::PopID();
  }
  if (remove) st.vars.erase(st.vars.begin() + static_cast<std::ptrdiff_t>(*remove));

  const std::string name_hint(i18n::t("Name"));
  ImGui::SetNextItemWidth(60);
  ImGui::InputTextWithHint("##qc-new-name", name_hint.c_str(), &st.new_name);
  control::record_detail(st.new_name, "field");
  ImGui::SameLine();
  ImGui::TextUnformatted("=");
  ImGui::SameLine();
  const std::string expr_hint(i18n::t("Expression"));
  ImGui::SetNextItemWidth(110);
  ImGui::InputTextWithHint("##qc-new-expr", expr_hint.c_str(), &st.new_expr);
  control::record_detail(st.new_expr, "field");
  ImGui::SameLine();
  // The two fields are emptied by add_var only when the variable was stored; after a refusal they
  // keep what was typed for correction.
  if (dialogs::literal_button(i18n::t("Add"), 30)) st.add_var(app);
}

}  // namespace

void show(CadApp& app) {
  const Tokens tokens = Tokens::get();
  // A working copy, or a fresh State the first time. Edits last only through the set call at the
  // end, so a return added between the two would lose the frame's changes.
  State st = app.temp_store.get<State>(kMemoryKey).value_or(State{});
  // Done before drawing, so the picked value is in the field this same frame. A suspended command
  // counts as active, which keeps the pick pending until it has ended too.
  import_pick(st, app.session.history, app.session.running.has_value() || app.session.suspended.has_value());

  ImGui::BeginChild("dock-quickcalc", ImVec2(0, 0), false, docking::panel_body_flags());
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Indent(6);
  expression_rows(app, st, tokens, width);
  ImGui::Unindent(6);
  ImGui::Separator();
  history_section(st, tokens);
  units_section(app, st, tokens);
  variables_section(app, st, tokens);
  ImGui::PopStyleVar();
  // ImGui wants EndChild after BeginChild whatever BeginChild returned, which is why that result
  // is not tested.
  ImGui::EndChild();

  app.temp_store.set(kMemoryKey, std::move(st));
}

std::expected<JsonValue, std::string> open(CadApp& app) {
  const docking::Workspace& w = app.ui_state.docking;
  // A panel counts as placed when the layout holds it or it is on the hidden list. Such a panel is
  // only opened and keeps its place; a failed opening is returned before any floating is tried.
  const bool placed = w.layout.contains(Panel::QuickCalc) ||
                      std::any_of(w.hidden.begin(), w.hidden.end(),
                                  [](const docking::Hidden& h) { return h.first == Panel::QuickCalc; });
  auto opened = docking::command(app.ui_state, /*reset=*/false,
                                 JsonObject{{"operation", "open"}, {"panel", "quickCalc"}});
  if (!opened || placed) return opened;
  // Over the canvas's right-hand side, inside it, below the view cube and
  // above the command line: it covers no toolbar, no other palette and no
  // more of the drawing than a calculator needs (a fifth of a 1280 by 800
  // window's canvas; a taller window gives it its sections' rows).
  constexpr double kWidth = 280, kBelowCube = 190, kAboveCommandLine = 100;
  // These values stand when there is neither a large enough canvas nor a usable display size.
  double x = 904, y = 104, height = 380;
  if (const auto& canvas = app.canvas.canvas_rect; canvas && canvas->width() >= 340 && canvas->height() >= 240) {
    x = static_cast<double>(canvas->max.x) - kWidth - 12;
    // The room left between the two margins decides the placement. A canvas 600 high leaves 310,
    // so the panel starts 190 below its top and is 310 high. One 400 high leaves 110, under the
    // 200 minimum, so the margins are given up: it starts 12 below the top and is 376 high.
    const double room = static_cast<double>(canvas->height()) - kBelowCube - kAboveCommandLine;
    y = static_cast<double>(canvas->min.y) + (room >= 200 ? kBelowCube : 12);
    height = std::clamp(room >= 200 ? room : static_cast<double>(canvas->height()) - 24, 200.0, 560.0);
  } else if (ImGui::GetCurrentContext() != nullptr) {
    // Without a canvas the window itself is the measure: 1280 by 800 gives x = 984, y = 24 and a
    // height of 760 cut to 380.
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    if (size.x > 0 && size.y > 0) {
      x = static_cast<double>(size.x) - kWidth - 16;
      y = 24;
      height = std::clamp(static_cast<double>(size.y) - 40, 200.0, 380.0);
    }
  }
  return docking::command(app.ui_state, /*reset=*/false,
                          JsonObject{{"operation", "float"},
                                     {"panel", "quickCalc"},
                                     {"rect", JsonArray{JsonValue(x), JsonValue(y), JsonValue(kWidth), JsonValue(height)}}});
}

}  // namespace kavrel::ui::palettes::quickcalc
