// The Text Editor for multiline text.
#include "ui/dialogs/mtext_editor.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/managers/temp.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::dialogs {

namespace {

// One toolbar button with a text face. `code` is what a click adds to the end of the buffer, and
// `translate_face` tells whether the face is looked up in the translations or shown as it stands,
// as for the symbols.
struct Code {
  std::string_view face;
  bool translate_face;
  std::string_view hover;
  std::string_view code;
};

// Faces the interface font has glyphs for; the others are drawn (Glyph).
constexpr Code kCodes[] = {
    {"B", true, "Bold", "{\\fArial|b1;}"},
    {"\xC2\xB0", false, "Degree", "%%d"},
    {"\xC2\xB1", false, "Plus/minus", "%%p"},
};

// Each value needs its own case in draw_glyph(), which treats anything else as unreachable.
enum class Glyph : std::uint8_t { Stack, Diameter, Tab, Bullets, Numbers };

struct DrawnCode {
  Glyph glyph;
  std::string_view name;  // what the control channel and the tooltip call it
  std::string_view hover;
};

// These describe only the look and the names of the buttons; what a click does to the buffer is
// decided in mtext_editor().
constexpr DrawnCode kStack{Glyph::Stack, "Stack", "Stack (type 1/2 then select)"};
constexpr DrawnCode kDiameter{Glyph::Diameter, "Diameter symbol", "Diameter"};
constexpr DrawnCode kTab{Glyph::Tab, "Insert tab", "Insert tab"};
constexpr DrawnCode kBullets{Glyph::Bullets, "Bulleted list", "Bulleted list"};
constexpr DrawnCode kNumbers{Glyph::Numbers, "Numbered list", "Numbered list"};

// Lines of text in a list face: a mark at `x0`, a rule from `x1` to `x2`.
void list_rows(ImDrawList& dl, ImVec2 lo, ImVec2 hi, ImU32 ink, bool numbered) {
  const float h = hi.y - lo.y;
  const float small = ImGui::GetFontSize() * 0.45f;
  for (int row = 0; row < 3; ++row) {
    // The rows sit at 0.2, 0.5 and 0.8 of the box height.
    const float y = lo.y + h * (0.2f + 0.3f * static_cast<float>(row));
    if (numbered) {
      // The second character ends the string: row 0 gives "1", row 2 gives "3".
      const char digit[2] = {static_cast<char>('1' + row), 0};
      dl.AddText(ImGui::GetFont(), small, ImVec2(lo.x, y - small * 0.55f), ink, digit);
    } else {
      dl.AddCircleFilled(ImVec2(lo.x + h * 0.08f, y), h * 0.07f, ink, 8);
    }
    dl.AddLine(ImVec2(lo.x + h * 0.3f, y), ImVec2(hi.x, y), ink, 1.0f);
  }
}

// Draws a face inside the box lo..hi in the text colour.
void draw_glyph(Glyph glyph, ImVec2 lo, ImVec2 hi) {
  // Drawing goes into the current window's list, so this has to run between Begin and End, and
  // after the button whose face it covers.
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
  const float w = hi.x - lo.x;
  const float h = hi.y - lo.y;
  const ImVec2 mid((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
  switch (glyph) {
    case Glyph::Stack: {
      // A fraction: "1" over a bar over "2".
      const float small = ImGui::GetFontSize() * 0.55f;
      // Only "1" is measured; its width places both digits, so they share a left edge. The huge
      // limit and the zero switch off clipping and wrapping.
      const ImVec2 one = ImGui::GetFont()->CalcTextSizeA(small, 1e9f, 0, "1");
      dl.AddText(ImGui::GetFont(), small, ImVec2(mid.x - one.x / 2, lo.y - h * 0.08f), ink, "1");
      dl.AddLine(ImVec2(lo.x + w * 0.15f, mid.y), ImVec2(hi.x - w * 0.15f, mid.y), ink, 1.0f);
      dl.AddText(ImGui::GetFont(), small, ImVec2(mid.x - one.x / 2, mid.y + h * 0.02f), ink, "2");
      return;
    }
    case Glyph::Diameter: {
      const float r = std::min(w, h) * 0.36f;
      dl.AddCircle(mid, r, ink, 20, 1.2f);
      // The slash reaches 1.25 r along both axes, about 1.77 r from the centre, so it sticks out
      // of the circle at both ends.
      dl.AddLine(ImVec2(mid.x - r * 1.25f, mid.y + r * 1.25f), ImVec2(mid.x + r * 1.25f, mid.y - r * 1.25f), ink, 1.2f);
      return;
    }
    case Glyph::Tab: {
      // An arrow to a stop.
      const float x1 = hi.x - w * 0.12f;
      dl.AddLine(ImVec2(lo.x + w * 0.08f, mid.y), ImVec2(x1 - 1.0f, mid.y), ink, 1.2f);
      // The arrow's tip ends 1.5 pixels left of the stop's line, which keeps the two apart.
      dl.AddTriangleFilled(ImVec2(x1 - 1.0f, mid.y), ImVec2(x1 - h * 0.3f, mid.y - h * 0.22f),
                           ImVec2(x1 - h * 0.3f, mid.y + h * 0.22f), ink);
      dl.AddLine(ImVec2(x1 + 0.5f, mid.y - h * 0.3f), ImVec2(x1 + 0.5f, mid.y + h * 0.3f), ink, 1.4f);
      return;
    }
    case Glyph::Bullets:
      list_rows(dl, lo, hi, ink, /*numbered=*/false);
      return;
    case Glyph::Numbers:
      list_rows(dl, lo, hi, ink, /*numbered=*/true);
      return;
  }
  std::unreachable();
}

// A toolbar button with a drawn face; true when clicked.
bool drawn_tool(const DrawnCode& c, int id) {
  const float side = ImGui::GetFrameHeight();
  // Every drawn button has the same label, "##drawn", so the pushed number is what tells them
  // apart.
  ImGui::PushID(id);
  const bool clicked = ImGui::Button("##drawn", ImVec2(side, side));
  ImGui::PopID();
  // The rectangle is that of the last item, so it is read before another item is submitted.
  // draw_glyph() only adds shapes to the draw list, which leaves the button as the last item for
  // the calls below.
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  // A fifth is taken off each side: a 20 pixel button leaves a 12 pixel box for the drawing.
  const float inset = side * 0.2f;
  draw_glyph(c.glyph, ImVec2(lo.x + inset, lo.y + inset), ImVec2(hi.x - inset, hi.y - inset));
  control::record_widget(i18n::t(c.name), "button");
  tooltip(i18n::t(c.hover));
  return clicked;
}

// A SameLine on both sides keeps the bar, and what follows it, in the toolbar's row.
void separator_bar() {
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
}

// A toolbar button that shows its face literally; true when clicked.
bool tool(std::string_view face, std::string_view hover, int id) {
  const bool clicked = literal_button(face, id);
  tooltip(i18n::t(hover));
  return clicked;
}

// The newest line MTEXT echoed since `mark`: why it refused to end.
std::string echoed_since(const engine::Session& session, std::size_t mark) {
  // A history no longer than `mark` means nothing was echoed, and the general message stands in.
  if (session.history.size() > mark && !session.history.empty()) return session.history.back();
  return std::string(i18n::t("The text was not accepted."));
}

}  // namespace

// The paragraph code is written once at the front, then each line gets its mark and a tab.
// Numbered, the lines "a" and "b" become "\pxi-3,l3,t3;1.", tab, "a", newline, "2.", tab, "b". An
// empty text still yields one item, ready to be typed into.
std::string as_list(std::string_view text, ListForm form) {
  std::string out = "\\pxi-3,l3,t3;";
  std::size_t number = 1;
  for (;;) {
    const std::size_t nl = text.find('\n');
    if (number > 1) out += '\n';
    out += form == ListForm::Bulleted ? std::string("\xE2\x80\xA2") : std::to_string(number) + ".";
    out += '\t';
    // On the last line `nl` is npos and substr takes all that remains. A text ending in a newline
    // therefore gets a final item with nothing after its mark.
    out += text.substr(0, nl);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
    ++number;
  }
  return out;
}

// TEXTSIZE may be held as an integer, a real or a string, and each form is tried. A missing,
// unreadable or non-finite value gives 0.2; any finite number is returned unchanged, without a
// range check.
double editor_text_height(const doc::Drawing* drawing) {
  constexpr double kFallback = 0.2;
  if (drawing == nullptr) return kFallback;
  const doc::HVal* v = drawing->header->get("TEXTSIZE");
  if (v == nullptr) return kFallback;
  std::optional<double> h;
  if (const std::int64_t* i = v->if_int()) h = static_cast<double>(*i);
  if (const double* r = v->if_real()) h = *r;
  if (const std::string* s = v->if_str()) h = parse_real(trim_white_space(*s));
  if (!h || !std::isfinite(*h)) return kFallback;
  return *h;
}

// Newlines become MTEXT's paragraph code, so "a", newline, "b" is sent as "a\Pb". Everything else
// passes through unchanged, which lets codes typed by hand or added by the toolbar reach the
// command.
std::string finished_text(std::string_view buffer) {
  std::string out;
  out.reserve(buffer.size());
  for (const char c : buffer) {
    if (c == '\n') {
      out += "\\P";
    } else {
      out += c;
    }
  }
  return out;
}

// The three entries go together. A leftover sent text would make the same text in a later MTEXT
// look already delivered, and it would not be fed.
void forget_text_editor(managers::TempStore& store) {
  store.remove(kTextEditorBuffer);
  store.remove(kTextEditorError);
  store.remove(kTextEditorSent);
}

// Each frame loads the buffer, draws the window, stores the buffer and only then talks to the
// session, so input that ends the command runs after the window is complete.
void mtext_editor(CadApp& app) {
  managers::TempStore& store = app.temp_store;
  std::string buffer = store.get<std::string>(kTextEditorBuffer).value_or(std::string());
  // Read before this frame's attempt, so a refusal stored further down first shows on the next
  // frame.
  const std::optional<std::string> refusal = store.get<std::string>(kTextEditorError);
  bool finish = false;
  bool cancel = false;

  // ImGui takes the window's identity from "###" onward, so its position and size survive a change
  // of language.
  const std::string title = std::string(i18n::t("Text Editor")) + "###Text Editor";
  ImGui::SetNextWindowSize(ImVec2(460, 220), ImGuiCond_FirstUseEver);
  // Each time it appears: centred over the canvas (the window's work area
  // before the canvas is laid out), never over the menu bar.
  ImVec2 centre = ImGui::GetMainViewport()->GetWorkCenter();
  if (const auto& canvas = app.canvas.canvas_rect; canvas && canvas->width() > 0 && canvas->height() > 0) {
    centre = ImVec2(canvas->center().x, canvas->center().y);
  }
  ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoCollapse)) {
    control::record_window(i18n::t("Text Editor"));
    // The toolbar is tighter than the rest so it fits the default width.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, ImGui::GetStyle().ItemSpacing.y));
    ImGui::AlignTextToFramePadding();
    const std::string_view style = i18n::t("Style: Standard");
    ImGui::TextUnformatted(style.data(), style.data() + style.size());
    separator_bar();
    const std::string height = i18n::format(
        "Height: {height}", {{"height", fmt_fixed(editor_text_height(app.session.drawing()), 4)}});
    ImGui::TextUnformatted(height.data(), height.data() + height.size());
    control::record_detail(height, "label");
    separator_bar();
    // The toolbar's buttons take 0 to 7 in drawing order; OK and Cancel use 100 and 101 to stay
    // clear of them.
    int id = 0;
    // Bold is drawn ahead of Stack and the loop below starts at the second entry, so bold has to
    // stay first in kCodes.
    const Code& bold = kCodes[0];
    // Toolbar edits come before the field is submitted, so the field receives the changed text in
    // the same frame.
    if (tool(i18n::t(bold.face), bold.hover, id++)) buffer += bold.code;
    ImGui::SameLine();
    if (drawn_tool(kStack, id++)) buffer += "\\S1/2;";
    for (const Code& c : std::span(kCodes).subspan(1)) {
      ImGui::SameLine();
      if (tool(c.translate_face ? i18n::t(c.face) : c.face, c.hover, id++)) buffer += c.code;
    }
    ImGui::SameLine();
    if (drawn_tool(kDiameter, id++)) buffer += "%%c";
    separator_bar();
    if (drawn_tool(kTab, id++)) buffer += '\t';
    ImGui::SameLine();
    // The list buttons rewrite the whole buffer, where the others append to it.
    if (drawn_tool(kBullets, id++)) buffer = as_list(buffer, ListForm::Bulleted);
    ImGui::SameLine();
    if (drawn_tool(kNumbers, id++)) buffer = as_list(buffer, ListForm::Numbered);
    ImGui::PopStyleVar();

    // Has to be computed with the same label and ID stack as the field itself, or the comparison
    // below would never match.
    const ImGuiID field_id = ImGui::GetID("##mtext_field");
    // Applies to the next item, so nothing may come between this and the field. It is asked only
    // while the text is empty and the field is not already active.
    if (buffer.empty() && ImGui::GetActiveID() != field_id) ImGui::SetKeyboardFocusHere();
    const float rows = ImGui::GetTextLineHeight() * 6 + ImGui::GetStyle().FramePadding.y * 2;
    // Taken before the field moves the cursor on; the hint is drawn over the field from this
    // corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InputTextMultiline("##mtext_field", &buffer, ImVec2(-1, rows));
    // Ctrl+Enter makes ImGui's multiline field end its own editing, so in that very frame the
    // field may already be inactive. Counting the deactivation keeps the shortcut from being
    // missed.
    const bool had_focus = ImGui::IsItemActive() || ImGui::IsItemDeactivated();
    control::record_detail(buffer, "field");
    if (buffer.empty()) {
      const std::string_view hint = i18n::t("Type text; Enter starts a new paragraph");
      const ImVec2 pad = ImGui::GetStyle().FramePadding;
      ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + pad.x, at.y + pad.y), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                                          hint.data(), hint.data() + hint.size());
    }
    const ImGuiIO& io = ImGui::GetIO();
    const bool command_key = io.ConfigMacOSXBehaviors ? io.KeySuper : io.KeyCtrl;
    // The false turns off key repeat, so holding the keys finishes only once.
    if (had_focus && command_key && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) finish = true;

    // A refusal stays in view, with the text, until the next try.
    if (refusal) {
      const theme::Rgba e = Tokens::get().error;
      ImGui::PushTextWrapPos(0);
      colored_text(IM_COL32(e.r, e.g, e.b, e.a), *refusal);
      ImGui::PopTextWrapPos();
      control::record_detail(*refusal, "label");
    }
    if (literal_button(i18n::t("OK"), 100)) finish = true;
    ImGui::SameLine();
    if (literal_button(i18n::t("Cancel"), 101)) cancel = true;
    ImGui::SameLine();
    const std::string_view hint = io.ConfigMacOSXBehaviors ? i18n::t("\xE2\x8C\x98\xE2\x86\xA9 to finish")
                                                           : i18n::t("Ctrl+Enter to finish");
    // The "%s" keeps a percent sign in a translation from being read as a format, and the copy
    // supplies the closing null.
    ImGui::TextDisabled("%s", std::string(hint).c_str());
  }
  ImGui::End();
  // Stored ahead of the session calls, so every early return below leaves the text in place for
  // another try.
  store.set(kTextEditorBuffer, buffer);

  engine::Session& session = app.session;
  if (finish) {
    const std::string text = finished_text(buffer);
    // Taken before any input, so a message echoed by either step counts as the reason.
    const std::size_t mark = session.history.size();
    // After a refused end MTEXT already holds this text: only end again.
    const bool held = store.get<std::string>(kTextEditorSent) == text;
    // An empty text is never fed; MTEXT then gets only the Enter.
    if (!text.empty() && !held) {
      if (auto fed = session.input(engine::Input::text(text)); !fed) {
        store.set(kTextEditorError, fed.error().display());
        return;
      }
    }
    // Feeding the text may have ended the command, and the Enter is meant for MTEXT alone.
    if (session.running && session.running->id == "mtext") {
      if (auto ended = session.input(engine::Input::enter()); !ended) {
        store.set(kTextEditorError, ended.error().display());
        return;
      }
    }
    if (text_editor_wanted(session)) {
      // MTEXT refused to make the object and still asks: keep the text.
      store.set(kTextEditorError, echoed_since(session, mark));
      // With this remembered, pressing OK again on the same text sends only the Enter, while an
      // edited text differs and is fed.
      if (!text.empty()) store.set(kTextEditorSent, text);
      return;
    }
    forget_text_editor(store);
    return;
  }
  // A finish in the same frame takes precedence, since its branch has returned by now.
  if (cancel) {
    forget_text_editor(store);
    session.cancel();
  }
}

}  // namespace kavrel::ui::dialogs
