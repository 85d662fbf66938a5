// File tabs: switching drawings, closing one through the closing flow, and
// the new-drawing button.
#include "ui/chrome/file_tabs.hpp"

#include <imgui.h>

#include "ui/app/cad_app.hpp"
#include "ui/chrome/draw.hpp"
#include "ui/control/widgets.hpp"
#include "ui/icons/icons.hpp"
#include "ui/menus/shortcut_menus.hpp"

namespace kavrel::ui::chrome {

namespace {

// Each frame, file_tabs paints the strip from left to right and turns clicks into requests to the
// app. It takes a fresh list from file_tab_list, then draw_tab paints one tab at a time,
// shortening the name through tab_caption and reporting clicks in a TabResult. Clicks on tabs and
// buttons are gathered while drawing and acted on after the ID and clip stacks are restored, so a
// command that opens or closes drawings runs outside the loop over the tabs.
struct TabResult {
  bool clicked = false;
  bool close = false;
};

void paint_icon(ImDrawList& dl, unsigned number, const Rect& r) { icons::paint(dl, r, *icons::icon(number), false); }

// `document`: the open drawing the tab stands for (its right-click menu).
TabResult draw_tab(CadApp& app, ImDrawList& dl, const char* id, const Rect& r, std::string_view label, bool active,
                   std::optional<std::size_t> document, const Tokens& tokens) {
  const bool closable = document.has_value();
  TabResult out;
  ImGui::PushID(id);
  out.clicked = region("tab", im(r.x0, r.y0), im(r.x1, r.y1));
  const bool hovered = ImGui::IsItemHovered();
  dl.AddRectFilled(im(r.x0, r.y0), im(r.x1, r.y1),
                   col(active ? tokens.surface_highlight : hovered ? tokens.surface : tokens.surface_alt));
  // A long name ends in an ellipsis before the close cross; the whole name
  // is in the tooltip.
  const std::string caption = tab_caption(label, r.x1 - r.x0, closable);
  text_at(dl, kTabTextSize, r.x0 + 8, (r.y0 + r.y1) / 2, active ? tokens.text : tokens.text_secondary, caption);
  // The caption equals the label when it fits, so the tooltip appears for shortened names. The
  // length is passed because a string_view need not end in a null.
  if (hovered && caption != label) ImGui::SetTooltip("%.*s", static_cast<int>(label.size()), label.data());
  control::record_widget(label, "tab", active);
  if (document) {
    // Copied so that the menu callback holds its own index and not a reference to a parameter of
    // this call.
    const std::size_t index = *document;
    menus::shortcut_menus::attach(
        app, [index](const CadApp& a) { return menus::shortcut_menus::drawing_tab_entries(a, index); });
  }
  // The cross can take the hover from the tab beneath it, which makes `hovered` false. The plain
  // rectangle test keeps the cross on an inactive tab from vanishing just as the pointer reaches
  // it.
  if (closable && (active || hovered || ImGui::IsMouseHoveringRect(im(r.x0, r.y0), im(r.x1, r.y1)))) {
    const float cx = r.x1 - 11, cy = (r.y0 + r.y1) / 2;
    const Rect x{cx - 6, cy - 6, cx + 6, cy + 6};
    // Registered after the tab: it takes the pointer over the tab.
    ImGui::SetItemAllowOverlap();
    if (region("x", im(x.x0, x.y0), im(x.x1, x.y1))) out.close = true;
    std::string described(i18n::t("Close {}"));
    // A translation without the placeholder is recorded as it stands, without the name.
    if (const std::size_t at = described.find("{}"); at != std::string::npos) described.replace(at, 2, label);
    control::record_widget(described, "button");
    paint_icon(dl, 114, x);
  }
  dl.AddLine(im(r.x1 - 0.5f, r.y0), im(r.x1 - 0.5f, r.y1), col(tokens.border), 1);
  ImGui::PopID();
  // Closing wins over switching, so a click on the cross of a background tab does not also bring
  // that drawing to the front.
  if (out.close) out.clicked = false;
  return out;
}

}  // namespace

std::string tab_caption(std::string_view label, float tab_width, bool closable) {
  // Text starts 8 points in; the close cross is 12 wide, 5 from the edge.
  const float room = tab_width - 8 - (closable ? 11 + 6 + 4 : 8);
  // A closable tab 170 wide leaves 170 - 8 - 21 = 141 points for text. A tab narrower than its
  // margins gives 0, not a negative width.
  return fitted(label, kTabTextSize, std::max(room, 0.0f));
}

// Each index is a position in session.documents, so it holds until a drawing is opened or closed.
std::vector<FileTab> file_tab_list(const CadApp& app) {
  std::vector<FileTab> out;
  for (std::size_t i = 0; i < app.session.documents.size(); ++i) {
    const engine::DocState& d = app.session.documents[i];
    out.push_back({i, d.title + (d.modified() ? "*" : ""), i == app.session.active});
  }
  return out;
}

void file_tabs(CadApp& app, const Rect& area) {
  const Tokens tokens = Tokens::get();
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRectFilled(im(area.x0, area.y0), im(area.x1, area.y1), col(tokens.surface_alt));
  dl.PushClipRect(im(area.x0, area.y0), im(area.x1, area.y1), true);
  ImGui::PushID("qz_file_tabs");
  const float x0 = area.x0 + 4, y0 = area.y0 + 4;
  paint_icon(dl, 113, {x0 + 1, y0 + 1, x0 + 17, y0 + 17});
  const Rect plus{x0 + 24, y0, x0 + 42, y0 + 18};
  const bool new_clicked = region("tab+", im(plus.x0, plus.y0), im(plus.x1, plus.y1));
  const std::string_view new_label = i18n::t("New Drawing");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", static_cast<int>(new_label.size()), new_label.data());
  control::record_widget(new_label, "button");
  paint_icon(dl, 112, {plus.x0 + 2, plus.y0 + 2, plus.x1 - 2, plus.y1 - 2});

  const std::vector<FileTab> tabs = file_tab_list(app);
  float x = x0 + 48;
  // With no drawing open, Start shows as active even when start_tab is false.
  const bool start_active = app.ui_state.start_tab || tabs.empty();
  const TabResult start = draw_tab(app, dl, "tab_start", {x, area.y0, x + 110, area.y1}, i18n::t("Start"),
                                   start_active, std::nullopt, tokens);
  x += 110;
  std::optional<std::size_t> clicked;
  std::optional<std::size_t> close;
  for (const FileTab& tab : tabs) {
    const std::string id = "tab" + std::to_string(tab.index);
    // The session keeps its active drawing while the start page is up, so start_tab must also be
    // false for a drawing's tab to be highlighted.
    const TabResult r = draw_tab(app, dl, id.c_str(), {x, area.y0, x + 170, area.y1}, tab.label,
                                 tab.active && !app.ui_state.start_tab, tab.index, tokens);
    if (r.clicked) clicked = tab.index;
    if (r.close) close = tab.index;
    x += 170;
  }
  ImGui::PopID();
  dl.PopClipRect();

  if (new_clicked) {
    app.start("new");
    app.ui_state.start_tab = false;
  }
  if (start.clicked) app.ui_state.start_tab = true;
  if (clicked) {
    (void)app.run("document.switch", JsonObject{{"index", static_cast<std::uint64_t>(*clicked)}});
    app.ui_state.start_tab = false;
  }
  if (close) {
    // The index was taken before the requests above ran, and they may have changed the list, so
    // its range is tested here. A close flow already under way is left alone.
    if (*close >= app.session.documents.size()) {
      app.session.echo(std::string(i18n::t("Close: no drawing to close")));
    } else if (!app.close_flow) {
      app.request_close(*close);
    }
  }
}

}  // namespace kavrel::ui::chrome
