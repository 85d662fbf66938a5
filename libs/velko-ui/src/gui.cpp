// The toolkit adapter on Dear ImGui: the only file of the library that sees it.
#include "velko/gui.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace velko::gui {

namespace {

// What the library keeps per toolkit context; freed when the context shuts down.
struct ContextData {
  // The shared_ptr remembers how to destroy what it was given, so values of different types can
  // share this map.
  std::unordered_map<Id, std::shared_ptr<void>> memory;
  // Borrowed from the caller, and null while nothing records.
  std::vector<Shape>* recorder = nullptr;
  bool focused = true;
  Id drag_reported = 0;  // the active widget whose drag start was already reported
  std::function<void(const Description&)> describer;
};

void shutdown_hook(ImGuiContext*, ImGuiContextHook* hook) {
  delete static_cast<ContextData*>(hook->UserData);
  hook->UserData = nullptr;
}

// Finds this library's data by its callback address in the current context's hooks, and adds it on
// first use. A current ImGui context is required. The data lives on the heap, so the reference
// survives growth of the hook list.
ContextData& data() {
  ImGuiContext& g = *GImGui;
  for (ImGuiContextHook& h : g.Hooks)
    if (h.Callback == &shutdown_hook && h.UserData != nullptr) return *static_cast<ContextData*>(h.UserData);
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_Shutdown;
  hook.Callback = &shutdown_hook;
  auto* d = new ContextData();
  hook.UserData = d;
  ImGui::AddContextHook(&g, &hook);
  return *d;
}

ImVec2 im(Vec2 v) { return {v.x, v.y}; }
ImRect im(const Bounds& b) { return {b.x0, b.y0, b.x1, b.y1}; }
Bounds ours(const ImRect& r) { return {r.Min.x, r.Min.y, r.Max.x, r.Max.y}; }
ImU32 im(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }

void record(Shape s) {
  if (std::vector<Shape>* r = data().recorder) r->push_back(std::move(s));
}

// Any non-empty layer name draws to the same foreground list; the name itself is kept only in the
// recorded shape.
ImDrawList* list(std::string_view layer) {
  return layer.empty() ? ImGui::GetWindowDrawList() : ImGui::GetForegroundDrawList();
}

ImFont* font_for(const Font&) { return ImGui::GetFont(); }

// begin_area, bring_to_front and area_order must all build the name here, since windows are found
// by it. Id 0x1f gives "##velko-area-0000001f".
std::string area_name(Id id) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "##velko-area-%08x", static_cast<unsigned>(id));
  return buf;
}

}  // namespace

// Scales alpha along with the colour channels and rounds to nearest: 200 at 0.6 becomes 120.
Color scaled(Color c, float f) {
  auto ch = [f](std::uint8_t v) {
    const float p = static_cast<float>(v) * f + 0.5f;
    // The negated test also catches NaN, whose conversion to an integer would be undefined.
    if (!(p > 0.0f)) return std::uint8_t{0};
    return static_cast<std::uint8_t>(std::min(p, 255.0f));
  };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

ToolkitStyle toolkit_style() {
  const ImGuiStyle& st = ImGui::GetStyle();
  // Unpacks with ImGui's own shift constants because the channel order of a packed colour is a
  // build option.
  auto col = [&](ImGuiCol c) {
    const ImU32 v = ImGui::ColorConvertFloat4ToU32(st.Colors[c]);
    return Color{static_cast<std::uint8_t>(v >> IM_COL32_R_SHIFT), static_cast<std::uint8_t>(v >> IM_COL32_G_SHIFT),
                 static_cast<std::uint8_t>(v >> IM_COL32_B_SHIFT), static_cast<std::uint8_t>(v >> IM_COL32_A_SHIFT)};
  };
  ToolkitStyle out;
  out.panel_fill = col(ImGuiCol_WindowBg);
  out.extreme_fill = col(ImGuiCol_TitleBg);
  out.active_fill = col(ImGuiCol_ButtonActive);
  out.text = col(ImGuiCol_Text);
  out.weak_text = scaled(out.text, 0.6f);
  out.selection = col(ImGuiCol_NavHighlight);
  out.noninteractive = Stroke{1.0f, col(ImGuiCol_Border)};
  return out;
}

Id id(Id seed, std::string_view name) { return ImHashData(name.data(), name.size(), seed); }

// Hashes the value's bytes on top of the named id, so rows sharing one name get separate ids.
Id id(Id seed, std::string_view name, std::uint64_t value) {
  return ImHashData(&value, sizeof value, id(seed, name));
}

// Registers the widget with ImGui, then derives clicks, drags and focus from its button logic.
// Call it once per frame for each widget, inside the window that owns it.
Response item(Id wid, const Bounds& rect, Sense sense) {
  Response r;
  const bool sensitive = sense.click || sense.drag || sense.focus;
  if (!sensitive || !rect.usable()) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // An empty item with id 0 replaces ImGui's last-item data, so later queries do not see the
    // previous widget.
    ImGui::ItemAdd(ImRect(at, at), 0);
    return r;
  }
  ImGuiContext& g = *GImGui;
  const ImRect bb = im(rect);
  r.rect = ours(bb);
  // Comes before the clipping test because ImGui releases an active widget whose id is not seen
  // during a frame.
  ImGui::KeepAliveID(wid);
  if (!ImGui::ItemAdd(bb, wid)) {
    // Clipped away: still keeps a drag it holds going.
    if (g.ActiveId != wid) return r;
  }
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(bb, wid, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
  r.hovered = hovered;
  const float thr = g.IO.MouseDragThreshold;
  // ImGui keeps the largest squared distance since the press, so a drag stays a drag when the
  // pointer returns. With threshold 6, a move of (4, 5) counts: 41 >= 36.
  const bool past = g.IO.MouseDragMaxDistanceSqr[0] >= thr * thr;
  // Letting go after a drag is not a click for a widget that senses drags; other widgets still
  // report it.
  r.clicked = pressed && !(sense.drag && past);
  r.secondary_clicked = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  ContextData& d = data();
  r.held = held;
  // This frame's movement only, filled from the press on, even before the threshold is passed.
  // Callers add it up themselves.
  if (held) r.drag_delta = {g.IO.MouseDelta.x, g.IO.MouseDelta.y};
  if (sense.drag && held && past) {
    r.dragged = true;
    // Remembering the id makes drag_started true for a single frame of each drag.
    if (d.drag_reported != wid) {
      d.drag_reported = wid;
      r.drag_started = true;
    }
  } else if (d.drag_reported == wid && !held) {
    d.drag_reported = 0;
  }
  // Runs before has_focus is computed, so a widget gains focus in the same frame its drag starts.
  if (sense.focus && r.drag_started) ImGui::SetFocusID(wid, g.CurrentWindow);
  r.has_focus = sense.focus && g.NavId == wid && g.NavWindow == g.CurrentWindow;
  return r;
}

void set_describer(std::function<void(const Description&)> describer) { data().describer = std::move(describer); }

void describe(const Description& d) {
  if (const auto& f = data().describer) f(d);
}

// Must be called in the window that holds the widget, because item() also compares the focused
// window.
void give_focus(Id wid) {
  ImGuiContext& g = *GImGui;
  ImGui::SetFocusID(wid, g.CurrentWindow);
}

// The cursor moves first, since ItemSize advances the layout from wherever it stands.
void reserve(const Bounds& rect) {
  const ImRect bb = im(rect);
  ImGui::SetCursorScreenPos(bb.Min);
  ImGui::ItemSize(bb);
  ImGui::ItemAdd(bb, 0);
}

bool key_pressed(Key key) {
  ImGuiKey k = ImGuiKey_Escape;
  switch (key) {
    case Key::Left:
      k = ImGuiKey_LeftArrow;
      break;
    case Key::Right:
      k = ImGuiKey_RightArrow;
      break;
    case Key::Up:
      k = ImGuiKey_UpArrow;
      break;
    case Key::Down:
      k = ImGuiKey_DownArrow;
      break;
    case Key::Escape:
      k = ImGuiKey_Escape;
      break;
  }
  const int index = ImGui::GetKeyIndex(k);
  // A negative index means the platform backend has not mapped this key.
  if (index < 0) return false;
  // Escape counts only without modifiers; the arrow keys accept them.
  if (key == Key::Escape && ImGui::GetIO().KeyMods != ImGuiKeyModFlags_None) return false;
  // Key repeat is on, so holding an arrow keeps reporting presses.
  return ImGui::IsKeyPressed(index, true);
}

std::optional<Vec2> pointer() {
  if (!ImGui::IsMousePosValid()) return std::nullopt;
  const ImVec2 p = ImGui::GetIO().MousePos;
  return Vec2{p.x, p.y};
}

bool primary_down() { return ImGui::IsMouseDown(ImGuiMouseButton_Left); }
bool primary_pressed() { return ImGui::IsMouseClicked(ImGuiMouseButton_Left); }
bool primary_released() { return ImGui::IsMouseReleased(ImGuiMouseButton_Left); }
bool window_focused() { return data().focused; }
void set_window_focused(bool focused) { data().focused = focused; }

Bounds available() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  return {at.x, at.y, at.x + avail.x, at.y + avail.y};
}

Bounds screen() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  return {vp->WorkPos.x, vp->WorkPos.y, vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y};
}

Bounds clip() { return ours(ImRect(GImGui->CurrentWindow->ClipRect)); }
// Intersects with the clip already in force, so nesting can only shrink it. Pair each call with
// pop_clip.
void push_clip(const Bounds& rect) { ImGui::PushClipRect(im(rect.min()), im(rect.max()), true); }
void pop_clip() { ImGui::PopClipRect(); }

// Opens a transparent, unpadded child over the visible part of rect. The clip is read first, while
// the parent is still the current window. end_child must follow every call.
void begin_child(Id wid, const Bounds& rect) {
  const Bounds r = rect.clipped(clip());
  ImGui::SetCursorScreenPos(im(r.min()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  // At least 1 on each axis, because BeginChild reads 0 as "take the remaining space".
  ImGui::BeginChild(wid, ImVec2(std::max(r.width(), 1.0f), std::max(r.height(), 1.0f)), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  // Popped at once so that the child's contents see the usual style again.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

void end_child() { ImGui::EndChild(); }

bool pointer_over(const Bounds& rect) {
  // The active-item flag keeps this true while another widget is being dragged over the rectangle,
  // as a drop target needs.
  return ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
         ImGui::IsMouseHoveringRect(im(rect.min()), im(rect.max()), true);
}

void begin_area(Id wid, Vec2 pos, Vec2 size) {
  ImGui::SetNextWindowPos(im(pos));
  ImGui::SetNextWindowSize(im(size));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  // Lowers ImGui's minimum window size so that small areas keep the size they were given.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::Begin(area_name(wid).c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar(3);
}

void end_area() { ImGui::End(); }

void bring_to_front(Id area) {
  if (ImGuiWindow* w = ImGui::FindWindowByName(area_name(area).c_str())) ImGui::FocusWindow(w);
}

// ImGui stores windows back to front, so a larger result lies nearer the front. None until the
// area has been begun once.
std::optional<std::size_t> area_order(Id area) {
  ImGuiWindow* w = ImGui::FindWindowByName(area_name(area).c_str());
  if (w == nullptr) return std::nullopt;
  ImGuiContext& g = *GImGui;
  for (int i = 0; i < g.Windows.Size; ++i)
    if (g.Windows[i] == w) return static_cast<std::size_t>(i);
  return std::nullopt;
}

void fill(const Bounds& rect, Color color, std::string_view layer) {
  list(layer)->AddRectFilled(im(rect.min()), im(rect.max()), im(color));
  record({Shape::Kind::Fill, std::string(layer), rect, color, 0.0f, {}});
}

void outline(const Bounds& rect, Stroke stroke, std::string_view layer) {
  if (!(stroke.width > 0.0f)) return;
  // A stroke is centred on its path, so the path moves inward by half the width: 0 to 100 with
  // width 2 is drawn along 1 to 99. The recorded shape keeps the full rectangle.
  const float h = stroke.width * 0.5f;
  list(layer)->AddRect(ImVec2(rect.x0 + h, rect.y0 + h), ImVec2(rect.x1 - h, rect.y1 - h), im(stroke.color), 0.0f, 0,
                       stroke.width);
  record({Shape::Kind::Outline, std::string(layer), rect, stroke.color, stroke.width, {}});
}

void line(Vec2 a, Vec2 b, Stroke stroke) {
  ImGui::GetWindowDrawList()->AddLine(im(a), im(b), im(stroke.color), stroke.width);
  // The bounds hold the two end points as given, so x0 may exceed x1.
  record({Shape::Kind::Line, {}, {a.x, a.y, b.x, b.y}, stroke.color, stroke.width, {}});
}

Vec2 text_size(std::string_view text, Font font) {
  const ImVec2 s = font_for(font)->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  return {s.x, s.y};
}

void text(Vec2 at, std::string_view text, Font font, Color color) {
  if (text.empty()) return;
  ImGui::GetWindowDrawList()->AddText(font_for(font), font.size, im(at), im(color), text.data(),
                                      text.data() + text.size());
  const Vec2 s = text_size(text, font);
  record({Shape::Kind::Text, {}, {at.x, at.y, at.x + s.x, at.y + s.y}, color, 0.0f, std::string(text)});
}

// Decides for the whole text: one character without a glyph in the current font selects the
// fallback, which is not checked itself.
std::string_view text_or(std::string_view text, std::string_view fallback, Font font) {
  const ImFont* f = font_for(font);
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, at, end);
    if (n <= 0 || f->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) return fallback;
    at += n;
  }
  return text;
}

// ImGui resets the cursor shape each frame, so call this in every frame that wants it.
void set_cursor(Cursor cursor) {
  switch (cursor) {
    case Cursor::Grab:
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      return;
    case Cursor::ResizeHorizontal:
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
      return;
    case Cursor::ResizeVertical:
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
      return;
    case Cursor::ResizeDiagonal:
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);
      return;
  }
}

void open_popup(Id wid) { ImGui::OpenPopupEx(wid); }

// Takes the same id as open_popup. Call end_popup only when this returns true.
bool begin_popup(Id wid) {
  return ImGui::BeginPopupEx(wid, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                      ImGuiWindowFlags_NoSavedSettings);
}

void end_popup() { ImGui::EndPopup(); }
void close_popup() { ImGui::CloseCurrentPopup(); }

// The entry's text as shown, with the id after "##" so equal texts stay apart.
static std::string entry_label(std::string_view text, Id wid) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "##%08x", static_cast<unsigned>(wid));
  return std::string(text) + suffix;
}

bool menu_button(std::string_view text, Id wid) {
  const std::string label = entry_label(text, wid);
  const bool clicked = ImGui::MenuItem(label.c_str(), nullptr, false, true);
  // Reads the last item's rectangle, so it must directly follow MenuItem.
  record({Shape::Kind::MenuEntry, {}, ours(GImGui->LastItemData.Rect), {}, 0.0f, std::string(text)});
  describe({"button", text, true, std::nullopt});
  return clicked;
}

bool begin_submenu(std::string_view text, Id wid) {
  const std::string label = entry_label(text, wid);
  // An open menu begins its own window, which replaces the last item's data.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Measures without the hidden "##" suffix.
  const ImVec2 size = ImGui::CalcTextSize(label.c_str(), nullptr, true);
  const bool open = ImGui::BeginMenu(label.c_str());
  record({Shape::Kind::MenuEntry, {}, {at.x, at.y, at.x + size.x, at.y + size.y}, {}, 0.0f, std::string(text)});
  return open;
}

void end_submenu() { ImGui::EndMenu(); }

void begin_scroll(Id wid, float max_height, std::size_t rows) {
  const float row = ImGui::GetFrameHeightWithSpacing();
  // Counting at least one row avoids a zero height, which BeginChild would stretch. With rows of
  // 23, four need 92, and a max_height of 60 makes them scroll.
  const float h = std::min(max_height, row * static_cast<float>(std::max<std::size_t>(rows, 1)));
  ImGui::BeginChild(wid, ImVec2(0, h), false, 0);
}

void end_scroll() { ImGui::EndChild(); }

// Cancels the active widget if it is listed. Its next item() call then sees it no longer held and
// resets drag_reported.
void stop_drag_if_owned(std::span<const Id> ids) {
  ImGuiContext& g = *GImGui;
  if (g.ActiveId == 0) return;
  if (std::find(ids.begin(), ids.end(), g.ActiveId) != ids.end()) ImGui::ClearActiveID();
}

// First use of a key creates an empty pointer for the caller to fill. The reference stays valid
// while other keys are added.
std::shared_ptr<void>& memory(Id key) { return data().memory[key]; }

// Shapes are appended to out, which must outlive the recording; passing null ends it.
void record_shapes(std::vector<Shape>* out) { data().recorder = out; }

}  // namespace velko::gui
