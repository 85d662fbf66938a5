// The start page, painted directly over the central area; at most one action
// runs per frame.
#include "ui/chrome/start_page.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/app/cad_app.hpp"
#include "ui/chrome/draw.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui::chrome {

namespace {

// Paints a left panel with a column of buttons built from kActions and, to its right, a heading
// with a centred note. start_page remembers the key of a clicked button while drawing, then maps
// it to an app command once the ID and clip stacks are restored. The same key also forms the
// button's ImGui ID, so keys must differ from one another.
struct Action {
  std::string_view label;
  std::string_view key;
};
// A new row also needs its own branch at the end of start_page, since a key not named there runs
// the sample command.
constexpr Action kActions[] = {
    {"Open...", "open"}, {"New", "new"}, {"New (metric)", "new.metric"}, {"Open sample drawing", "sample"}};

}  // namespace

void start_page(CadApp& app, const Rect& a) {
  const Tokens tokens = Tokens::get();
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.PushClipRect(im(a.x0, a.y0), im(a.x1, a.y1), true);
  dl.AddRectFilled(im(a.x0, a.y0), im(std::min(a.x0 + 300, a.x1), a.y1), col(tokens.surface_alt));
  // An area of 300 points or less is filled by the left panel alone.
  if (a.x1 > a.x0 + 300) dl.AddRectFilled(im(a.x0 + 300, a.y0), im(a.x1, a.y1), col(tokens.surface));
  text_at(dl, 28, a.x0 + 34, a.y0 + 70, tokens.text, i18n::t("Kavrel"));
  const std::string version = i18n::format("Version {version}", {{"version", "0.5.0"}});
  text_at(dl, 11.5f, a.x0 + 34, a.y0 + 98, tokens.text_muted, version);

  ImGui::PushID("start_page");
  std::optional<std::string_view> chosen;
  for (std::size_t i = 0; i < std::size(kActions); ++i) {
    // Buttons are 34 high at a pitch of 44, so they start 140, 184, 228 and 272 points below the
    // top.
    const float y = a.y0 + 140 + 44 * static_cast<float>(i);
    const float right = std::min(a.x0 + 254, a.x1);
    const std::string id = "start" + std::string(kActions[i].key);
    // In an area 20 points wide `right` falls left of the button's start. The region is then kept
    // 1 point wide, and the outline below is skipped.
    const bool clicked = region(id.c_str(), im(a.x0 + 34, y), im(std::max(right, a.x0 + 35), y + 34));
    const bool hovered = ImGui::IsItemHovered();
    const std::string_view label = i18n::t(kActions[i].label);
    control::record_widget(label, "button");
    if (clicked) chosen = kActions[i].key;
    if (right > a.x0 + 34) {
      dl.AddRect(im(a.x0 + 34, y), im(right, y + 34), col(hovered ? tokens.text : tokens.text_secondary), 2, 0, 1);
    }
    text_at(dl, 12.5f, a.x0 + 50, y + 17, tokens.text, label);
  }
  ImGui::PopID();
  text_at(dl, 22, a.x0 + 336, a.y0 + 40, tokens.text, i18n::t("Recent"));
  const float cx = (a.x0 + 336 + a.x1) / 2;
  const float cy = (a.y0 + 40 + a.y1) / 2;
  const std::string_view note = i18n::t("There is nothing here yet.");
  const std::string_view hint = i18n::t("To get started, create or open a drawing.");
  // text_at places text by its left edge, so half the measured width is taken off to centre it.
  text_at(dl, 18, cx - text_size(18, note).x / 2, cy, tokens.text, note);
  text_at(dl, 12.5f, cx - text_size(12.5f, hint).x / 2, cy + 26, tokens.text_secondary, hint);
  dl.PopClipRect();

  if (!chosen) return;
  if (*chosen == "open") {
    app.start("ui.open");
  } else if (*chosen == "new") {
    app.start("new");
    // Leaves the start page for the new drawing. The open and sample branches do not touch the
    // flag here.
    app.ui_state.start_tab = false;
  } else if (*chosen == "new.metric") {
    (void)app.run("new", JsonObject{{"metric", true}});
    app.ui_state.start_tab = false;
  } else {
    app.start("ui.sample");
  }
}

}  // namespace kavrel::ui::chrome
