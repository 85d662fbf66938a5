// The viewport-scale control. Changes go out as "viewport.set" through the
// application; the control shows the drawing as it is on the next frame.
#include "ui/chrome/vpscale.hpp"

#include <imgui.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "base/number.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/chrome/bar_widgets.hpp"
#include "ui/chrome/draw.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons/icons.hpp"

namespace kavrel::ui::chrome::vpscale {

namespace {

// Names and changes the scale of one paper-space viewport. Each frame status asks target for the
// viewport, scale_of for its ratio and label for the text to show, so an edit made elsewhere
// appears without any notification. Clicks on the lock or a scale row are gathered into one
// request, sent after the widgets are drawn. A single table serves both unit systems, and its
// order decides which name a ratio gets.
constexpr double kFoot = 12;  // inches

// Metric first, then imperial: an imperial drawing sees both, metric names
// winning where two entries share a ratio.
constexpr std::array<Entry, 36> kScales{{
    {"1:1", 1},
    {"1:2", 0.5},
    {"1:4", 0.25},
    {"1:5", 0.2},
    {"1:8", 0.125},
    {"1:10", 0.1},
    {"1:16", 0.0625},
    {"1:20", 0.05},
    {"1:30", 1.0 / 30},
    {"1:40", 0.025},
    {"1:50", 0.02},
    {"1:100", 0.01},
    {"1:200", 0.005},
    {"1:500", 0.002},
    {"1:1000", 0.001},
    {"2:1", 2},
    {"4:1", 4},
    {"8:1", 8},
    {"10:1", 10},
    {"100:1", 100},
    {"1/128\" = 1'-0\"", 1.0 / 128 / kFoot},
    {"1/64\" = 1'-0\"", 1.0 / 64 / kFoot},
    {"1/32\" = 1'-0\"", 1.0 / 32 / kFoot},
    {"1/16\" = 1'-0\"", 1.0 / 16 / kFoot},
    {"3/32\" = 1'-0\"", 3.0 / 32 / kFoot},
    {"1/8\" = 1'-0\"", 1.0 / 8 / kFoot},
    {"3/16\" = 1'-0\"", 3.0 / 16 / kFoot},
    {"1/4\" = 1'-0\"", 1.0 / 4 / kFoot},
    {"3/8\" = 1'-0\"", 3.0 / 8 / kFoot},
    {"1/2\" = 1'-0\"", 1.0 / 2 / kFoot},
    {"3/4\" = 1'-0\"", 3.0 / 4 / kFoot},
    {"1\" = 1'-0\"", 1.0 / kFoot},
    {"1-1/2\" = 1'-0\"", 1.5 / kFoot},
    {"3\" = 1'-0\"", 3.0 / kFoot},
    {"6\" = 1'-0\"", 6.0 / kFoot},
    {"1'-0\" = 1'-0\"", 1},
}};
// The metric entries are the first 20 of the table, "1:1" to "100:1". A metric entry added or
// removed has to change this count too, or the metric list is cut in the wrong place.
constexpr std::size_t kMetricCount = 20;

// Within a millionth of the scale.
bool matches(double ratio, double scale) { return std::abs(ratio - scale) <= std::abs(scale) * 0.000001; }

}  // namespace

std::span<const Entry> entries(bool metric) {
  // Both spans view the same static table, so they never dangle. In the full list 6/12 equals 0.5,
  // and a search from the front names it "1:2".
  return metric ? std::span<const Entry>(kScales).first(kMetricCount) : std::span<const Entry>(kScales);
}

bool metric(const CadApp& app) {
  const doc::Drawing* drawing = app.session.drawing();
  const doc::HVal* v = drawing != nullptr ? drawing->header->get("MEASUREMENT") : nullptr;
  // No drawing, no such header value and a value that does not read as an integer all give false,
  // which selects the full list.
  return v != nullptr && v->as_i64() == std::optional<std::int64_t>(1);
}

double scale_of(const doc::Viewport& viewport) {
  // A viewport 100 high on paper that shows 5000 model units has the scale 0.02, which label names
  // "1:50". The 0 for an unusable view height becomes "?" there.
  return viewport.view_height > 0 ? viewport.height / viewport.view_height : 0.0;
}

std::optional<Target> target(const CadApp& app) {
  const engine::DocState* doc = app.session.state();
  const doc::Drawing* drawing = app.session.drawing();
  if (doc == nullptr || drawing == nullptr || !doc->layout) return std::nullopt;
  if (const std::optional<engine::ActiveViewport> active = doc->active_viewport()) {
    return Target{active->handle, active->viewport};
  }
  // With several objects selected it would be unclear which one to change, so only a selection of
  // exactly one counts.
  if (doc->selection.size() != 1) return std::nullopt;
  const doc::EntityStore* store = drawing->space(doc::Space::paper(*doc->layout));
  if (store == nullptr) return std::nullopt;
  const doc::EntityRef e = store->get(doc->selection.front());
  const auto* vp = e ? e->kind.get_if<doc::Viewport>() : nullptr;
  // The selected object may be missing from this layout's space or be no viewport at all; id 1 is
  // the sheet's own viewport.
  if (vp == nullptr || vp->id == 1) return std::nullopt;
  return Target{doc->selection.front(), *vp};
}

std::string label(bool metric, double scale) {
  // Has to come before the division 1 / scale further down.
  if (!std::isfinite(scale) || !(scale > 0)) return "?";
  for (const Entry& e : entries(metric)) {
    if (matches(e.ratio, scale)) return std::string(e.name);
  }
  // fmt_real writes a whole number without decimals and others shortest.
  const double r = std::round((scale >= 1 ? scale : 1 / scale) * 1000) / 1000;
  // A scale of 0.03 gives 1 / 0.03, rounded to 33.333, and reads "1:33.333"; 2.5 reads "2.5:1".
  return scale >= 1 ? fmt_real(r) + ":1" : "1:" + fmt_real(r);
}

float status(CadApp& app, float x_r, float cy) {
  const std::optional<Target> t = target(app);
  if (!t) return x_r;
  const Tokens tokens = Tokens::get();
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const bool is_metric = metric(app);
  const double current = scale_of(t->viewport);
  const bool locked = t->viewport.locked;
  std::optional<JsonObject> request;

  // The lock button at the right end.
  if (icon_button(dl, "vp_lock", {x_r - 20, cy - 9, x_r - 2, cy + 9}, locked ? 90 : 91,
                  locked ? "Unlock viewport" : "Lock viewport", tokens)) {
    request = JsonObject{{"handle", t->handle.hex()}, {"locked", !locked}};
  }

  // The scale box; a locked viewport's scale cannot be picked.
  const std::string text = label(is_metric, current);
  const ScaleBox box = scale_box(dl, "vp_scale", x_r - 24, cy, text, std::numeric_limits<float>::infinity(),
                                 locked ? tokens.text_secondary : tokens.text,
                                 i18n::t(locked ? "Viewport is locked" : "Viewport scale"), tokens);
  constexpr const char* kPopup = "vp_scale_popup";
  if (!locked) {
    if (box.clicked) toggle_popup(kPopup);
    // The pivot (0, 1) puts the popup's lower left corner on the box's upper left corner, so the
    // list opens upwards.
    ImGui::SetNextWindowPos(ImVec2(box.min.x, box.min.y), ImGuiCond_Always, ImVec2(0, 1));
    ImGui::SetNextWindowSize(ImVec2(150, 0));
    if (ImGui::BeginPopup(kPopup)) {
      const std::span<const Entry> list = entries(is_metric);
      std::vector<std::string_view> names;
      names.reserve(list.size());
      for (const Entry& e : list) names.push_back(e.name);
      // Rows are marked with the same tolerance label uses, so in the full list two rows with an
      // equal ratio both count as current. The picked index leads back into list, which has the
      // order of names.
      const std::optional<std::size_t> picked =
          scale_rows(names, [&](std::size_t i) { return matches(list[i].ratio, current); });
      if (picked) {
        request = JsonObject{{"handle", t->handle.hex()}, {"scale", list[*picked].ratio}};
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
  }

  if (request) {
    // Sent after EndPopup, so the drawing does not change while the widgets are being built from
    // it.
    auto reply = app.run("viewport.set", JsonValue(std::move(*request)));
    app.canvas.list.reset();
    if (!reply) app.set_status(reply.error());
  }
  // The box's left edge is the right limit for whatever is placed next to it on the left.
  return box.min.x;
}

}  // namespace kavrel::ui::chrome::vpscale
