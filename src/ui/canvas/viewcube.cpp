// The view cube and the UCS icon over the canvas.
#include "ui/canvas/viewcube.hpp"

#include <imgui.h>

#include <cmath>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::viewcube {

namespace {

// Draws the view cube and the UCS icon anew each frame and answers the pointer in the same pass.
// Layout functions derive the hit rectangles from the canvas rectangle alone, and both the drawing
// code and ornament_at use them, so a change there moves the picture's hit areas and the canvas's
// idea of them together. Clicks become commands run through the app, or popups whose open state
// ImGui holds between frames. The UCS icon and the cube's label open different popups but fill
// them with the same ucs_menu.
constexpr const char* kCubeMenu = "##viewcube_menu";
constexpr const char* kUcsMenu = "##ucs_menu";
constexpr const char* kWcsMenu = "##viewcube_wcs_menu";
constexpr const char* kRotation =
    "ViewCube: rotating the view needs a view twist, which the 2D plan view doesn't support yet.";

// Takes 0xRRGGBB and makes it opaque: 0x48505c is red 0x48, green 0x50, blue 0x5c.
std::uint32_t hex(std::uint32_t v) { return IM_COL32((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 255); }
std::uint32_t tok(const theme::Rgba& c) { return IM_COL32(c.r, c.g, c.b, c.a); }

bool in(const ScreenRect& r, ScreenPt p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

ScreenRect square(ScreenPt c, float half) { return {{c.x - half, c.y - half}, {c.x + half, c.y + half}}; }

// Empty unless the canvas is hovered, so every hit test below fails while something else has the
// pointer.
std::optional<ScreenPt> pointer(bool hovered) {
  if (!hovered || !ImGui::IsMousePosValid()) return std::nullopt;
  return ScreenPt{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
}

// Passes the end of the text explicitly, since a string_view need not be terminated. The huge
// width limit and the zero wrap width keep the text on one line.
void centred_text(ImDrawList& p, float size, ScreenPt at, std::uint32_t colour, std::string_view text) {
  const ImVec2 ts = ImGui::GetFont()->CalcTextSizeA(size, 1e30f, 0, text.data(), text.data() + text.size());
  p.AddText(ImGui::GetFont(), size, {at.x - ts.x / 2, at.y - ts.y / 2}, colour, text.data(), text.data() + text.size());
}

void hover_text(const char* text) {
  ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text);
  ImGui::EndTooltip();
}

void zoom_extents(CadApp& app) { (void)app.run("zoom.extents", JsonValue(JsonObject{})); }

struct UcsAreas {
  ScreenRect x, y;
};

// Two strips 16 wide along the axes, overlapping at the origin. They reach past the 60-long lines
// to take in the letters, which start about 70 from the origin.
UcsAreas ucs_areas(ScreenPt o) {
  return {{{o.x - 8, o.y - 8}, {o.x + 80, o.y + 8}}, {{o.x - 8, o.y - 82}, {o.x + 8, o.y + 8}}};
}

}  // namespace

// All offsets hang on the centre. In a canvas from (0, 0) to (800, 600) the centre is (708, 82),
// the area spans x 640 to 776 and y 14 to 150, and the label spans x 680 to 736 and y 158 to 174,
// leaving a gap of 8 below the area.
CubeLayout cube_layout(const ScreenRect& canvas) {
  CubeLayout c;
  c.centre = {canvas.max.x - 92, canvas.min.y + 82};
  c.radius = 58;
  c.face = square(c.centre, 22);
  c.home = square({c.centre.x - 56, c.centre.y - 56}, 10);
  c.label = {{c.centre.x - 28, c.centre.y + 76}, {c.centre.x + 28, c.centre.y + 92}};
  c.area = square(c.centre, 68);
  return c;
}

CubePart part_at(const CubeLayout& cube, ScreenPt p) {
  // Home must be tested before the compass: its inner corner is 46 off the centre both ways, about
  // 65 away, which is inside the ring's band of 48 to 68.
  if (in(cube.home, p)) return CubePart::Home;
  if (in(cube.face, p)) return CubePart::Face;
  const float d = std::hypot(p.x - cube.centre.x, p.y - cube.centre.y);
  if (d >= cube.radius - 10 && d <= cube.radius + 10) return CubePart::Compass;
  return CubePart::None;
}

ScreenPt ucs_origin(const ScreenRect& canvas) { return {canvas.min.x + 36, canvas.max.y - 34}; }

// Tests the whole cube area, so the gap between face and ring counts as the ornament even though
// part_at gives None there. The cube is left out on a sheet.
bool ornament_at(const CadApp& app, const ScreenRect& canvas, bool sheet, ScreenPt p) {
  if (app.ui_state.show_ucs_icon) {
    const UcsAreas u = ucs_areas(ucs_origin(canvas));
    if (in(u.x, p) || in(u.y, p)) return true;
  }
  if (app.ui_state.show_viewcube && !sheet) {
    const CubeLayout c = cube_layout(canvas);
    if (in(c.area, p) || in(c.label, p)) return true;
  }
  return false;
}

// Must run between BeginPopup and EndPopup, because the hide button closes whichever popup is
// current.
void ucs_menu(CadApp& app) {
  // The button is drawn as chosen and its result is ignored, as there is only one coordinate
  // system to pick.
  ImGui::RadioButton("World (WCS)", true);
  control::record_detail("World (WCS)", "checkbox", true);
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(
        "Kavrel draws in the World Coordinate System; user coordinate systems aren't available yet.");
    ImGui::EndTooltip();
  }
  ImGui::Separator();
  const bool hide = ImGui::Button("Hide UCS Icon");
  control::record_widget("Hide UCS Icon", "button");
  if (hide) {
    ImGui::CloseCurrentPopup();
    (void)app.run("ui.toggle.ucsicon", JsonValue(JsonObject{{"on", false}}));
  }
}

void ucs_icon(CadApp& app, ImDrawList& painter, const ScreenRect& canvas, bool hovered) {
  const ScreenPt o = ucs_origin(canvas);
  const std::uint32_t ink = tok(Tokens::get().canvas_ink);
  painter.AddLine({o.x, o.y}, {o.x + 60, o.y}, ink, 1.0f);
  painter.AddLine({o.x, o.y}, {o.x, o.y - 60}, ink, 1.0f);
  painter.AddRect({o.x - 4.5f, o.y - 4.5f}, {o.x + 4.5f, o.y + 4.5f}, ink, 0, 0, 1.0f);
  const std::string_view x = i18n::t("X"), y = i18n::t("Y");
  const ImVec2 xs = ImGui::GetFont()->CalcTextSizeA(13, 1e30f, 0, x.data(), x.data() + x.size());
  painter.AddText(ImGui::GetFont(), 13, {o.x + 70, o.y - xs.y / 2}, ink, x.data(), x.data() + x.size());
  // Y sits with its lower edge 70 above the origin and is centred on the axis; X starts 70 to the
  // right.
  const ImVec2 ys = ImGui::GetFont()->CalcTextSizeA(13, 1e30f, 0, y.data(), y.data() + y.size());
  painter.AddText(ImGui::GetFont(), 13, {o.x - ys.x / 2, o.y - 70 - ys.y}, ink, y.data(), y.data() + y.size());

  const UcsAreas areas = ucs_areas(o);
  const std::optional<ScreenPt> mouse = pointer(hovered);
  const bool over = mouse && (in(areas.x, *mouse) || in(areas.y, *mouse));
  if (over) {
    hover_text("UCS icon: World Coordinate System");
    const std::uint32_t hi = tok(Tokens::get().highlight_soft);
    // The highlight goes over the axes already drawn, twice as thick, so it covers them.
    painter.AddLine({o.x, o.y}, {o.x + 60, o.y}, hi, 2.0f);
    painter.AddLine({o.x, o.y}, {o.x, o.y - 60}, hi, 2.0f);
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
      ImGui::OpenPopup(kUcsMenu);
    }
  }
  // Stands outside the hover test: the popup has to be submitted every frame while open, also
  // after the pointer has moved off the icon onto the menu.
  if (ImGui::BeginPopup(kUcsMenu)) {
    ucs_menu(app);
    ImGui::EndPopup();
  }
}

void show(CadApp& app, ImDrawList& base, const CubeLayout& cube, bool hovered) {
  const std::optional<ScreenPt> mouse = pointer(hovered);
  const bool over_area = mouse && in(cube.area, *mouse);
  // Parts are looked up inside the area only, so the highlight, the hover text and the clicks
  // below all follow this one value.
  const CubePart part = over_area ? part_at(cube, *mouse) : CubePart::None;
  const ScreenPt c = cube.centre;
  ImDrawList& p = base;
  // Runs from the area's top down to the label's bottom and is intersected with the clip already
  // set. The PopClipRect below must stay paired with it.
  p.PushClipRect({cube.area.min.x, cube.area.min.y}, {cube.area.max.x, cube.label.max.y}, true);
  p.AddCircle({c.x, c.y}, cube.radius, hex(part == CubePart::Compass ? 0x5c677c : 0x48505c), 64, 9.0f);
  // The ring is 9 thick about its radius, so this thin circle traces its outer edge. The hit band
  // in part_at is wider, 10 to either side of the radius.
  p.AddCircle({c.x, c.y}, cube.radius + 4.5f, hex(0x5c6572), 64, 1.0f);
  const float r1 = cube.radius + 1;
  const std::uint32_t letters = hex(0xc8ccd2);
  centred_text(p, 17, {c.x, c.y - r1}, letters, i18n::t("N"));
  centred_text(p, 17, {c.x, c.y + r1}, letters, i18n::t("S"));
  centred_text(p, 17, {c.x + r1, c.y}, letters, i18n::t("E"));
  centred_text(p, 17, {c.x - r1, c.y}, letters, i18n::t("W"));
  const ImVec2 f0{cube.face.min.x, cube.face.min.y}, f1{cube.face.max.x, cube.face.max.y};
  p.AddRectFilled(f0, f1, hex(part == CubePart::Face ? 0xb8bcc2 : 0x9a9ea4), 2.0f);
  // Half a point inward, so the 1-wide outline stays within the filled face.
  p.AddRect({f0.x + 0.5f, f0.y + 0.5f}, {f1.x - 0.5f, f1.y - 0.5f}, hex(0x6c7076), 2.0f, 0, 1.0f);
  centred_text(p, 13, c, hex(0x50545a), i18n::t("TOP"));
  const Tokens tk = Tokens::get();
  if (part == CubePart::Home) {
    p.AddRectFilled({cube.home.min.x, cube.home.min.y}, {cube.home.max.x, cube.home.max.y}, tok(tk.control_hover), 3.0f);
  }
  const std::uint32_t house = tok(part == CubePart::Home ? tk.text : tk.text_secondary);
  const ScreenPt h = cube.home.center();
  // The little house is drawn in offsets from the home button's centre; negative dy is up.
  const auto at = [&](float dx, float dy) { return ImVec2{h.x + dx, h.y + dy}; };
  const ImVec2 roof[] = {at(-6.5f, 0.5f), at(0, -6), at(6.5f, 0.5f)};
  p.AddPolyline(roof, 3, house, ImDrawFlags_None, 1.3f);
  const ImVec2 walls[] = {at(-4.5f, -1), at(-4.5f, 6), at(4.5f, 6), at(4.5f, -1)};
  p.AddPolyline(walls, 4, house, ImDrawFlags_None, 1.3f);
  p.AddLine(at(-1.2f, 6), at(-1.2f, 2.5f), house, 1.3f);
  p.AddLine(at(1.2f, 6), at(1.2f, 2.5f), house, 1.3f);
  p.AddLine(at(-1.2f, 2.5f), at(1.2f, 2.5f), house, 1.3f);
  p.PopClipRect();

  switch (part) {
    case CubePart::Face:
      hover_text("Top: plan view of the drawing (zoom extents)");
      break;
    case CubePart::Home:
      hover_text("Home: zoom to the drawing extents");
      break;
    case CubePart::Compass:
      hover_text("Compass: view rotation isn't available in the 2D plan view yet");
      break;
    case CubePart::None:
      break;
  }
  // The left button acts on the press, while the cube's menu opens on the release of the right
  // button.
  if (over_area && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    if (part == CubePart::Face || part == CubePart::Home) zoom_extents(app);
    if (part == CubePart::Compass) app.session.echo(kRotation);
  }
  if (over_area && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopup(kCubeMenu);
  // The menu only notes the choice; the commands run after EndPopup, once the popup's window is
  // finished.
  bool hide_cube = false, home = false;
  if (ImGui::BeginPopup(kCubeMenu)) {
    home = ImGui::Selectable("Home");
    control::record_widget("Home", "button");
    hide_cube = ImGui::Selectable("Hide ViewCube");
    control::record_widget("Hide ViewCube", "button");
    ImGui::EndPopup();
  }
  if (home) zoom_extents(app);
  if (hide_cube) (void)app.run("ui.toggle.viewcube", JsonValue(JsonObject{{"on", false}}));

  // The label lies below the area, so a click here can't also have hit a cube part.
  const bool over_label = mouse && in(cube.label, *mouse);
  if (over_label) {
    hover_text("Coordinate system");
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      ImGui::OpenPopup(kWcsMenu);
    }
  }
  // Places the menu right under the label when it appears.
  ImGui::SetNextWindowPos({cube.label.min.x, cube.label.max.y}, ImGuiCond_Appearing);
  if (ImGui::BeginPopup(kWcsMenu)) {
    ucs_menu(app);
    ImGui::EndPopup();
  }
  base.AddRectFilled({cube.label.min.x, cube.label.min.y}, {cube.label.max.x, cube.label.max.y}, hex(0x48505c), 8.0f);
  const std::string_view wcs = i18n::t("WCS \u2304");
  // Draws the text whole when the font has the chevron glyph, or when the translation doesn't end
  // in one and there is nothing to replace.
  if (ImGui::GetFont()->FindGlyphNoFallback(0x2304) != nullptr || !wcs.ends_with("\u2304")) {
    centred_text(base, 11.5f, {c.x, c.y + 84}, hex(0xa3aab4), wcs);
    return;
  }
  // A face without the chevron: the word, then the chevron drawn.
  const std::string_view word = trim_white_space(wcs.substr(0, wcs.size() - std::string_view("\u2304").size()));
  const ImVec2 ws = ImGui::GetFont()->CalcTextSizeA(11.5f, 1e30f, 0, word.data(), word.data() + word.size());
  // The word and the drawn chevron are centred as one: 4 of gap plus 6 of chevron make the 10. A
  // word 24 wide starts 17 left of the centre, and the chevron ends 17 right of it.
  const float left = c.x - (ws.x + 10) / 2;
  base.AddText(ImGui::GetFont(), 11.5f, {left, c.y + 84 - ws.y / 2}, hex(0xa3aab4), word.data(), word.data() + word.size());
  const float vx = left + ws.x + 7;
  base.AddLine({vx - 3, c.y + 82}, {vx, c.y + 85}, hex(0xa3aab4), 1.2f);
  base.AddLine({vx, c.y + 85}, {vx + 3, c.y + 82}, hex(0xa3aab4), 1.2f);
}

}  // namespace kavrel::ui::viewcube
