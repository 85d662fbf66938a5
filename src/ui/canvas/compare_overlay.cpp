// The comparison overlay: dimming, outlines from two cached display lists,
// the change-area frames and the bar.
#include "ui/canvas/compare_overlay.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/session.hpp"
#include "render/builder.hpp"
#include "render/space.hpp"
#include "ui/canvas/draw_util.hpp"
#include "ui/canvas/highlight.hpp"
#include "ui/i18n/i18n.hpp"

namespace kavrel::ui::canvas::compare_overlay {

namespace {

constexpr color::Rgb kHere{0x4c, 0xd9, 0x7b};
constexpr color::Rgb kThere{0xff, 0x5c, 0x5c};
constexpr color::Rgb kArea{0xff, 0xb4, 0x3c};

ImU32 packed(color::Rgb c, std::uint8_t alpha = 255) { return IM_COL32(c.r, c.g, c.b, alpha); }

// Three quarters of the value; the added 0.5 makes the truncating cast round to the nearest whole
// number, so 100 gives 75 and 255 gives 191.
std::uint8_t dim(std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0, v * 0.75 + 0.5)); }

// Both lists, rebuilt when any part of the key changes.
struct Cache {
  std::uint64_t doc_uid = 0;
  std::uint64_t revision = 0;
  // The address of the comparison's other drawing, used only to compare and never followed.
  const void* other_identity = nullptr;
  // Added, removed and changed entities together; the handles themselves are not part of the key.
  std::size_t difference_count = 0;
  // The rounded zoom, so that small zoom changes go on using the same lists.
  int zoom_step = 0;
  // Null until the first build, which is how `paint` knows that the cache is still empty.
  std::shared_ptr<const render::DisplayList> here;
  // Null also after a build when the comparison has no other drawing.
  std::shared_ptr<const render::DisplayList> there;
};

// One cache per GUI context (the program has one; tests make their own).
Cache& cache_of_context() {
  static std::unordered_map<const ImGuiContext*, Cache> caches;
  // The first call for a context inserts an empty cache. The reference stays good when another
  // context adds its own, because an unordered_map does not move its elements when it grows.
  return caches[ImGui::GetCurrentContext()];
}

std::shared_ptr<const render::DisplayList> build(const doc::Drawing& d, const std::vector<doc::Handle>& handles,
                                                 double scale) {
  std::vector<doc::EntityRef> found;
  for (const doc::Handle h : handles) {
    // A handle the drawing no longer resolves is passed over, so the list may cover fewer entities
    // than were asked for.
    if (auto e = d.entity(h)) found.push_back(std::move(e));
  }
  render::BuildOptions o;
  // Half a screen point in drawing units: 0.125 at a scale of 4. One zoom step spans a factor of
  // two in scale, so a list kept for the whole step is off by at most about one point.
  o.tolerance = 0.5 / std::max(scale, 1e-12);
  o.min_pattern = 0;
  o.text = true;
  o.fill = true;
  o.lineweights = false;
  return std::make_shared<const render::DisplayList>(render::build_entities(d, found, o));
}

// Every primitive index in order, 0 to size - 1, so that the highlight covers the whole list
// instead of a selection from it.
std::vector<std::uint32_t> all(const render::DisplayList& list) {
  std::vector<std::uint32_t> out(list.prims.size());
  for (std::uint32_t i = 0; i < out.size(); ++i) out[i] = i;
  return out;
}

}  // namespace

bool visible(const engine::Session& s) {
  const engine::DocState* doc = s.state();
  if (doc == nullptr || !s.comparison || s.comparison->doc_uid != doc->uid) return false;
  // With a viewport active the canvas still shows the sheet, so outlines in model-space
  // coordinates would land in the wrong place.
  if (doc->layout && doc->active_vp) return false;
  return doc->layout == s.comparison->space;
}

// A scale of 3 has the logarithm 1.58 and gives step 2, while 2.8 gives 1.49 and step 1. The floor
// keeps a zero scale from reaching the logarithm, whose infinity could not be cast to int.
int zoom_step(double scale) { return static_cast<int>(std::round(std::log2(std::max(scale, 1e-300)))); }

std::optional<std::string> counter(const engine::Session& s) {
  if (!s.comparison || s.comparison->regions.empty()) return std::nullopt;
  const auto& c = *s.comparison;
  // The cursor counts from zero, so the first area reads as 1.
  const std::string current = c.cursor ? std::to_string(*c.cursor + 1) : std::string("\u2013");
  return current + "/" + std::to_string(c.regions.size());
}

// Screen y runs against drawing y, so the area's lower corner has the larger screen y. The minimum
// and maximum put the corners back in order before the margin is added.
ScreenRect area_rect(const ScreenView& view, const geom::Bounds2& area) {
  const ScreenPt a = view.to_screen(area.min);
  const ScreenPt b = view.to_screen(area.max);
  return ScreenRect{{std::min(a.x, b.x) - 6, std::min(a.y, b.y) - 6}, {std::max(a.x, b.x) + 6, std::max(a.y, b.y) + 6}};
}

// Each side has its own limit and takes the changed entities last, so they are the first to be
// left out. With 19,999 added and 5 changed entities only one changed entity is outlined here,
// though its counterparts may all be outlined on the other side.
std::pair<std::vector<doc::Handle>, std::vector<doc::Handle>> outlined(const engine::Session& s) {
  std::vector<doc::Handle> here;
  std::vector<doc::Handle> there;
  if (!s.comparison) return {here, there};
  const auto& c = *s.comparison;
  for (const doc::Handle h : c.added) {
    if (here.size() < kMaxOutlined) here.push_back(h);
  }
  for (const auto& [mine, theirs] : c.changed) {
    if (here.size() < kMaxOutlined) here.push_back(mine);
  }
  for (const doc::Handle h : c.removed) {
    if (there.size() < kMaxOutlined) there.push_back(h);
  }
  for (const auto& [mine, theirs] : c.changed) {
    if (there.size() < kMaxOutlined) there.push_back(theirs);
  }
  return {here, there};
}

std::optional<std::string> paint(const engine::Session& s, ImDrawList& painter, const ScreenView& view,
                                 ScreenRect canvas, color::Rgb background) {
  if (!visible(s)) return std::nullopt;
  const engine::DocState& doc = *s.state();
  const auto& c = *s.comparison;
  // The alpha is dimmed as well, to 191, so this layer is translucent and the drawing below shows
  // through faintly. It has to be painted before the outlines, or it would cover them too.
  painter.AddRectFilled(ImVec2(canvas.min.x, canvas.min.y), ImVec2(canvas.max.x, canvas.max.y),
                        IM_COL32(dim(background.r), dim(background.g), dim(background.b), dim(255)));

  Cache& cache = cache_of_context();
  const std::size_t differences = c.added.size() + c.removed.size() + c.changed.size();
  const int step = zoom_step(view.scale);
  // The lists hold drawing units, so panning needs no rebuild; only another document, revision,
  // other drawing, difference count or zoom step does.
  if (!cache.here || cache.doc_uid != doc.uid || cache.revision != doc.revision ||
      cache.other_identity != c.drawing.get() || cache.difference_count != differences || cache.zoom_step != step) {
    const auto [here, there] = outlined(s);
    cache = Cache{doc.uid, doc.revision, c.drawing.get(), differences, step, build(*doc.drawing, here, view.scale),
                  c.drawing ? build(*c.drawing, there, view.scale) : nullptr};
  }
  // Red goes first, so where a changed entity's two versions coincide the green of this drawing
  // lies on top.
  if (cache.there) draw_highlight(painter, view, *cache.there, all(*cache.there), 2.0f, kThere, Dashed::No);
  draw_highlight(painter, view, *cache.here, all(*cache.here), 2.0f, kHere, Dashed::No);

  for (std::size_t i = 0; i < c.regions.size(); ++i) {
    // In double: the area's box far out is cut to the canvas, not to float's range.
    const geom::Vec2 a = view.to_screen_exact(c.regions[i].min), b = view.to_screen_exact(c.regions[i].max);
    // Without a current area the optional equals no index, and all frames stay thin.
    const bool current = c.cursor == i;
    box_outline(painter, {std::min(a.x, b.x) - 6, std::min(a.y, b.y) - 6}, {std::max(a.x, b.x) + 6, std::max(a.y, b.y) + 6},
                packed(kArea), 4.0f, current ? 2.5f : 1.0f);
  }

  // The bar.
  std::optional<std::string> request;
  // A fixed 200 points left of the canvas centre; the bar sizes itself to its text, so it is
  // centred only when it is 400 points wide.
  const float left = (canvas.min.x + canvas.max.x) / 2 - 200;
  ImGui::SetNextWindowPos(ImVec2(left, canvas.min.y + 8));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing;
  if (ImGui::Begin("##kavrel-compare-overlaybar", nullptr, flags)) {
    const auto label = [](const std::string& text) { ImGui::TextUnformatted(text.c_str()); };
    const auto swatch = [](color::Rgb col) {
      ImGui::PushStyleColor(ImGuiCol_Text, packed(col));
      ImGui::TextUnformatted("\u25a0");
      ImGui::PopStyleColor();
    };
    swatch(kHere);
    ImGui::SameLine();
    label(i18n::format("Only in this drawing: {n}", {{"n", std::to_string(c.added.size())}}));
    ImGui::SameLine();
    swatch(kThere);
    ImGui::SameLine();
    label(i18n::format("Only in {name}: {n}", {{"name", c.other}, {"n", std::to_string(c.removed.size())}}));
    ImGui::SameLine();
    label(i18n::format("Changed: {n}", {{"n", std::to_string(c.changed.size())}}));
    ImGui::SameLine();
    ImGui::TextUnformatted("|");
    if (const auto count = counter(s)) {
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
      label(*count);
      ImGui::PopStyleColor();
    }
    const std::pair<const char*, const char*> buttons[] = {{"\u25c0", "compare.previous"},
                                                           {"\u25b6", "compare.next"},
                                                           {"\u00d7", "compareclose"}};
    const char* tips[] = {"Previous Change", "Next Change", "Close Comparison"};
    for (std::size_t i = 0; i < 3; ++i) {
      ImGui::SameLine();
      ImGui::PushID(static_cast<int>(i));
      // Only the command is handed back; the caller has to run it.
      if (ImGui::SmallButton(buttons[i].first) && !request) request = buttons[i].second;
      // The text goes through "%s" so that a percent sign in a translation is not read as a
      // format.
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(i18n::t(tips[i])).c_str());
      ImGui::PopID();
    }
  }
  // ImGui wants End even when Begin returned false, and the count of 3 below must match the style
  // variables pushed above.
  ImGui::End();
  ImGui::PopStyleVar(3);
  return request;
}

}  // namespace kavrel::ui::canvas::compare_overlay
