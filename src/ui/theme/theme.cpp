// The two token tables, the background-derived canvas tokens and the toolkit
// style adjustments.
#include "ui/theme/theme.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/utf8.hpp"

namespace kavrel::ui {

std::optional<ThemePref> parse_theme_pref(std::string_view text) {
  text = trim_white_space(text);
  for (std::size_t i = 0; i < kThemeNames.size(); ++i) {
    if (ascii_iequals(text, kThemeNames[i])) return static_cast<ThemePref>(i);
  }
  return std::nullopt;
}

namespace theme {
namespace {
thread_local Theme g_active = Theme::Dark;
thread_local Canvas g_canvas;
}  // namespace

Theme active() { return g_active; }
void set_active(Theme t) { g_active = t; }
const Canvas& canvas() { return g_canvas; }
void set_canvas(const Canvas& settings) { g_canvas = settings; }

}  // namespace theme

namespace {

using theme::Rgba;

constexpr Rgba c(int r, int g, int b, int a = 255) {
  return Rgba{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
              static_cast<std::uint8_t>(a)};
}

const Tokens kDark{
    c(59, 68, 83),     c(49, 56, 68),    c(60, 68, 82),     c(78, 90, 110),    c(80, 90, 109),
    c(92, 103, 124),   c(35, 41, 48),    c(34, 40, 47),     c(41, 48, 58),     c(49, 57, 69),
    c(86, 40, 41),     c(40, 74, 46),    c(215, 219, 224),  c(163, 170, 180),  c(135, 141, 150),
    c(207, 212, 219),  c(79, 163, 247),  c(240, 122, 58),   c(61, 139, 253),   c(74, 143, 255),
    c(156, 198, 255),  c(47, 107, 255),  c(255, 59, 59),    c(47, 208, 98),    c(76, 217, 123),
    c(255, 92, 92),    c(255, 180, 60),  c(24, 48, 96, 80), c(24, 72, 24, 80), c(111, 168, 255),
    c(127, 224, 127),  c(52, 60, 74, 240), c(61, 139, 253), c(49, 56, 68),     c(61, 139, 253),
    c(163, 170, 180),  c(28, 32, 39, 170), c(85, 95, 112),  c(143, 193, 255),  c(47, 94, 168),
    c(43, 49, 59),     c(58, 66, 80),    c(255, 208, 128),  c(232, 232, 232),  c(255, 255, 255),
};

const Tokens kLight{
    c(228, 231, 235),  c(213, 217, 223), c(238, 240, 243),  c(200, 211, 226),  c(220, 224, 230),
    c(203, 210, 220),  c(179, 186, 196), c(34, 40, 47),     c(41, 48, 58),     c(49, 57, 69),
    c(86, 40, 41),     c(40, 74, 46),    c(29, 35, 43),     c(71, 80, 92),     c(98, 106, 118),
    c(52, 60, 72),     c(27, 111, 214),  c(211, 90, 28),    c(47, 124, 246),   c(74, 143, 255),
    c(156, 198, 255),  c(47, 107, 255),  c(255, 59, 59),    c(47, 208, 98),    c(76, 217, 123),
    c(255, 92, 92),    c(255, 180, 60),  c(24, 48, 96, 80), c(24, 72, 24, 80), c(111, 168, 255),
    c(127, 224, 127),  c(234, 235, 236, 240), c(47, 124, 246), c(255, 255, 255), c(182, 211, 251),
    c(163, 170, 180),  c(207, 209, 211, 220), c(169, 176, 186), c(21, 89, 192), c(207, 224, 250),
    c(251, 252, 253),  c(227, 232, 239), c(138, 83, 0),     c(232, 232, 232),  c(255, 255, 255),
};

static_assert(sizeof(Tokens) == Tokens::kCount * sizeof(Rgba));

// Each channel moved toward the target by t, halves away from zero.
Rgba mix(Rgba from, Rgba target, float t) {
  auto one = [t](std::uint8_t a, std::uint8_t b) {
    const float v = std::round(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  return Rgba{one(from.r, target.r), one(from.g, target.g), one(from.b, target.b), 255};
}

ImVec4 v4(Rgba x) { return ImVec4(x.r / 255.0f, x.g / 255.0f, x.b / 255.0f, x.a / 255.0f); }

}  // namespace

const Tokens& Tokens::table(Theme t) { return t == Theme::Light ? kLight : kDark; }

Tokens Tokens::with_model_background(Tokens tokens, Rgba bg) {
  const float luma = (0.299f * bg.r + 0.587f * bg.g + 0.114f * bg.b) / 255.0f;
  const bool light = luma > 0.5f;
  const std::uint8_t target = light ? 0 : 255;
  tokens.model_background = bg;
  tokens.grid_minor = mix(bg, c(target, target, target), 0.05f);
  tokens.grid_major = mix(bg, c(target, target, target), 0.11f);
  tokens.axis_x = mix(bg, c(208, 48, 48), 0.30f);
  tokens.axis_y = mix(bg, c(48, 176, 64), 0.30f);
  tokens.canvas_ink = light ? c(71, 80, 92) : c(163, 170, 180);
  tokens.cursor = light ? c(32, 32, 32) : c(232, 232, 232);
  return tokens;
}

Tokens Tokens::get() {
  Tokens out = table(theme::active());
  const theme::Canvas& cv = theme::canvas();
  if (cv.model_background) out = with_model_background(out, *cv.model_background);
  if (cv.paper_background) out.paper_background = *cv.paper_background;
  return out;
}

namespace theme {

namespace {

// Config names that tell the atlas's fonts apart.
constexpr const char* kBodyName = "system-ui";
constexpr const char* kSmallName = "system-ui small";
constexpr const char* kMonospaceName = "monospace";

// The first face of `faces` that reads whole, added at `size` under `name`.
bool add_face(ImFontAtlas& atlas, std::span<const char* const> faces, const char* name, float size) {
  constexpr std::uint64_t kMaxFontBytes = 32u << 20;
  // Latin, Greek and Cyrillic, plus the dashes, minus sign and sort arrows
  // the dialogs show, the function sign and the view cube's chevron.
  static constexpr ImWchar kRanges[] = {0x0020, 0x00FF, 0x0192, 0x0192, 0x0370, 0x03FF, 0x0400, 0x052F,
                                        0x2010, 0x2027, 0x2212, 0x2212, 0x2304, 0x2304, 0x25B2, 0x25BC,
                                        0x2DE0, 0x2DFF, 0xA640, 0xA69F, 0};
  for (const char* face : faces) {
    auto bytes = read_file_limited(face, kMaxFontBytes);
    if (!bytes || bytes->size() > kMaxFontBytes || bytes->empty()) continue;
    // The atlas frees the copy it is given.
    void* data = IM_ALLOC(bytes->size());
    std::memcpy(data, bytes->data(), bytes->size());
    ImFontConfig config;
    std::snprintf(config.Name, sizeof(config.Name), "%s", name);
    if (atlas.AddFontFromMemoryTTF(data, static_cast<int>(bytes->size()), size, &config, kRanges)) return true;
  }
  return false;
}

bool named(const ImFont* font, const char* name) {
  return font->ConfigData && std::strcmp(font->ConfigData->Name, name) == 0;
}

// The size the body font is drawn at, also before the atlas is built.
float body_size() {
  const ImFont* body = font(TextStyle::Body);
  if (!body) return kBodySize;
  if (body->FontSize > 0) return body->FontSize;
  return body->ConfigData ? body->ConfigData->SizePixels : kBodySize;
}

}  // namespace

bool install_fonts(ImGuiContext& ctx) {
  static constexpr const char* kSans[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/dejavu/DejaVuSans.ttf",
  };
  static constexpr const char* kMono[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
      "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
  };
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(&ctx);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  // The body face comes first: the toolkit draws with its first font. The
  // button style has the body's size and family, so it shares that font.
  const bool installed = add_face(*atlas, kSans, kBodyName, kBodySize);
  if (!installed) atlas->AddFontDefault();
  if (installed) (void)add_face(*atlas, kSans, kSmallName, kSmallSize);
  (void)add_face(*atlas, kMono, kMonospaceName, kMonospaceSize);
  ImGui::SetCurrentContext(previous);
  return installed;
}

ImFont* font(TextStyle style) {
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (atlas->Fonts.empty()) return nullptr;
  ImFont* body = ImGui::GetIO().FontDefault ? ImGui::GetIO().FontDefault : atlas->Fonts[0];
  const char* name = nullptr;
  switch (style) {
    case TextStyle::Body:
    case TextStyle::Button:
      return body;
    case TextStyle::Small:
      name = kSmallName;
      break;
    case TextStyle::Monospace:
      name = kMonospaceName;
      break;
  }
  for (ImFont* f : atlas->Fonts) {
    if (named(f, name)) return f;
  }
  return body;
}

void apply(ImGuiContext& ctx, Theme t, bool /*follow_system: the window shell reports the system theme each frame*/) {
  set_active(t);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(&ctx);
  ImGuiStyle style;
  if (t == Theme::Light) {
    ImGui::StyleColorsLight(&style);
  } else {
    ImGui::StyleColorsDark(&style);
  }
  const Tokens& k = Tokens::table(t);
  ImVec4* col = style.Colors;
  col[ImGuiCol_Text] = v4(k.text);
  col[ImGuiCol_Separator] = v4(k.border);
  col[ImGuiCol_Border] = v4(k.border);
  col[ImGuiCol_ChildBg] = v4(k.surface_raised);
  // Text fields, check boxes, sliders and combo faces fill with the extreme
  // background; buttons and headers with the inactive widget fill.
  col[ImGuiCol_FrameBg] = v4(k.field_background);
  col[ImGuiCol_Button] = v4(k.control);
  col[ImGuiCol_Header] = v4(k.control);
  col[ImGuiCol_FrameBgHovered] = v4(k.control_hover);
  col[ImGuiCol_ButtonHovered] = v4(k.control_hover);
  col[ImGuiCol_HeaderHovered] = v4(k.control_hover);
  col[ImGuiCol_FrameBgActive] = v4(k.accent);
  col[ImGuiCol_ButtonActive] = v4(k.accent);
  col[ImGuiCol_HeaderActive] = v4(k.accent);
  col[ImGuiCol_TextSelectedBg] = v4(k.selection);
  col[ImGuiCol_MenuBarBg] = v4(k.surface_alt);
  // Striped rows: the faint background on every other row.
  col[ImGuiCol_TableRowBgAlt] = v4(k.surface_alt);
  col[ImGuiCol_WindowBg] = v4(k.surface);
  col[ImGuiCol_PopupBg] = v4(k.surface_raised);
  style.WindowBorderSize = 1;
  style.WindowRounding = 6;
  style.PopupRounding = 5;
  style.ItemSpacing = ImVec2(6, 4);
  // The toolkit has no minimum widget height: the vertical frame padding
  // makes a framed widget exactly the widget height with the body font, and
  // never less than the button padding of 3.
  style.FramePadding = ImVec2(6, std::max(3.0f, (kWidgetHeight - body_size()) / 2));
  ImGui::GetStyle() = style;
  ImGui::SetCurrentContext(previous);
}

struct PopupShadows::Lists {
  std::vector<std::unique_ptr<ImDrawList>> shadows;  // reused from frame to frame
  ImVector<ImDrawList*> order;                        // the draw data's lists with the shadows among them
};

PopupShadows::PopupShadows() : lists_(std::make_unique<Lists>()) {}
PopupShadows::~PopupShadows() = default;

namespace {

// A rectangle's shadow: opaque `colour` inside the rectangle shrunk by half
// the blur, fading linearly to nothing at the rectangle grown by half of it.
void feathered_rect(ImDrawList& dl, ImVec2 min, ImVec2 max, float blur, ImU32 colour) {
  const float h = blur / 2;
  const ImVec2 in0(std::min(min.x + h, (min.x + max.x) / 2), std::min(min.y + h, (min.y + max.y) / 2));
  const ImVec2 in1(std::max(max.x - h, in0.x), std::max(max.y - h, in0.y));
  const ImVec2 out0(min.x - h, min.y - h), out1(max.x + h, max.y + h);
  const ImU32 clear = colour & ~IM_COL32_A_MASK;
  const ImVec2 uv = dl._Data->TexUvWhitePixel;
  dl.PrimReserve(/*idx_count=*/30, /*vtx_count=*/8);
  const auto base = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
  const ImVec2 inner[4] = {in0, ImVec2(in1.x, in0.y), in1, ImVec2(in0.x, in1.y)};
  const ImVec2 outer[4] = {out0, ImVec2(out1.x, out0.y), out1, ImVec2(out0.x, out1.y)};
  for (const ImVec2& p : inner) dl.PrimWriteVtx(p, uv, colour);
  for (const ImVec2& p : outer) dl.PrimWriteVtx(p, uv, clear);
  // The inner quad, then a band from each inner edge to its outer edge.
  static constexpr int kTriangles[30] = {0, 1, 2, 0, 2, 3, 0, 4, 5, 0, 5, 1, 1, 5, 6,
                                         1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
  for (int i : kTriangles) dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
}

}  // namespace

void PopupShadows::add(ImDrawData& data) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  constexpr float kOffsetY = 4;
  constexpr float kBlur = 12;
  const ImU32 colour = IM_COL32(0, 0, 0, active() == Theme::Light ? 40 : 90);
  // The root windows of open popups, menus and tooltips, by their draw list.
  std::vector<std::pair<const ImDrawList*, ImRect>> casting;
  for (const ImGuiWindow* w : g.Windows) {
    if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_ChildWindow)) continue;
    if (!(w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip))) continue;
    casting.emplace_back(w->DrawList, w->Rect());
  }
  if (casting.empty() || !data.Valid) return;
  Lists& l = *lists_;
  l.order.resize(0);
  std::size_t used = 0;
  for (int i = 0; i < data.CmdListsCount; ++i) {
    ImDrawList* list = data.CmdLists[i];
    for (const auto& [owner, rect] : casting) {
      if (owner != list) continue;
      if (used == l.shadows.size()) l.shadows.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
      ImDrawList& shadow = *l.shadows[used++];
      shadow._ResetForNewFrame();
      shadow.PushClipRect(data.DisplayPos, ImVec2(data.DisplayPos.x + data.DisplaySize.x,
                                                  data.DisplayPos.y + data.DisplaySize.y));
      shadow.PushTextureID(g.IO.Fonts->TexID);
      feathered_rect(shadow, ImVec2(rect.Min.x, rect.Min.y + kOffsetY), ImVec2(rect.Max.x, rect.Max.y + kOffsetY),
                     kBlur, colour);
      data.TotalVtxCount += shadow.VtxBuffer.Size;
      data.TotalIdxCount += shadow.IdxBuffer.Size;
      l.order.push_back(&shadow);
    }
    l.order.push_back(list);
  }
  data.CmdLists = l.order.Data;
  data.CmdListsCount = l.order.Size;
}

}  // namespace theme

}  // namespace kavrel::ui
