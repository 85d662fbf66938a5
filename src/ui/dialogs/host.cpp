// The dialog host.
#include "ui/dialogs/host.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/credits/credits.hpp"
#include "ui/dialogs/about.hpp"
#include "ui/dialogs/drafting_settings.hpp"
#include "ui/dialogs/drawing_units.hpp"
#include "ui/dialogs/mtext_editor.hpp"
#include "ui/dialogs/pickers.hpp"
#include "ui/exchange/exchange.hpp"
#include "ui/layers/manager.hpp"
#include "ui/managers/managers.hpp"
#include "ui/managers/parameters.hpp"
#include "ui/options/dialog.hpp"
#include "ui/plotstyles/plotstyles.hpp"
#include "ui/quick/qselect.hpp"
#include "ui/quick/quick.hpp"

namespace kavrel::ui::dialogs {

bool text_editor_wanted(const engine::Session& session) {
  if (!session.running || session.running->id != "mtext") return false;
  const std::optional<engine::Prompt> prompt = session.current_prompt();
  return prompt && prompt->accept.text && !prompt->accept.point;
}

namespace {

// Dialogs keep this far from the window's edges.
constexpr float kEdgeMargin = 8.0f;
// A dialog that has just appeared is placed in its first two frames (the
// first one of a window that sizes itself to its content is laid out
// unseen, so its size is known from the second on), and again while its
// size still settles in the few frames after, until the pointer presses:
// a window never moves under a click.
constexpr int kPlacedFrames = 2;
constexpr int kSettlingFrames = 8;
// Places `window` of `size`: centred over the canvas (the window's work
// area when there is none), wholly inside the window.
void centre_over_canvas(ImGuiWindow& window, ImVec2 size, const std::optional<canvas::ScreenRect>& canvas) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 lo(vp->WorkPos.x + kEdgeMargin, vp->WorkPos.y + kEdgeMargin);
  const ImVec2 hi(vp->WorkPos.x + vp->WorkSize.x - kEdgeMargin, vp->WorkPos.y + vp->WorkSize.y - kEdgeMargin);
  ImVec2 centre = vp->GetWorkCenter();
  if (canvas && canvas->width() > 0 && canvas->height() > 0) {
    centre = ImVec2((canvas->min.x + canvas->max.x) * 0.5f, (canvas->min.y + canvas->max.y) * 0.5f);
  }
  ImVec2 pos(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f);
  pos.x = std::max(lo.x, std::min(pos.x, hi.x - size.x));
  pos.y = std::max(lo.y, std::min(pos.y, hi.y - size.y));
  ImGui::SetWindowPos(&window, ImFloor(pos), ImGuiCond_Always);
}

constexpr std::string_view kPlacedWindowsKey = "dialog_windows";

// Placement state kept in each dialog window's own storage.
struct PlaceKeys {
  ImGuiID frames = ImHashStr("kavrel-dialog-frames");
  ImGuiID pos_x = ImHashStr("kavrel-dialog-x");
  ImGuiID pos_y = ImHashStr("kavrel-dialog-y");
  ImGuiID width = ImHashStr("kavrel-dialog-w");
  ImGuiID height = ImHashStr("kavrel-dialog-h");
};

// `predict`: a window that sizes itself is placed at the size it will take
// when it is begun next (its own size limits, set later, can still change
// that: the frames after place it again at the size it really took).
void place(ImGuiWindow& window, const std::optional<canvas::ScreenRect>& canvas, const PlaceKeys& keys, bool predict) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 room(vp->WorkSize.x - 2 * kEdgeMargin, vp->WorkSize.y - 2 * kEdgeMargin);
  const bool sizes_itself = window.Flags & ImGuiWindowFlags_AlwaysAutoResize;
  if (!sizes_itself && (window.SizeFull.x > room.x || window.SizeFull.y > room.y)) {
    ImGui::SetWindowSize(&window, ImVec2(std::min(window.SizeFull.x, room.x), std::min(window.SizeFull.y, room.y)),
                         ImGuiCond_Always);
  }
  const ImVec2 size = sizes_itself && predict ? ImGui::CalcWindowNextAutoFitSize(&window) : window.SizeFull;
  centre_over_canvas(window, size, canvas);
  ImGuiStorage& store = window.StateStorage;
  store.SetFloat(keys.pos_x, window.Pos.x);
  store.SetFloat(keys.pos_y, window.Pos.y);
  store.SetFloat(keys.width, size.x);
  store.SetFloat(keys.height, size.y);
}

// Before the dialog is drawn: the windows it showed last frame that are
// still being placed move now, so this frame is laid out where they show.
void place_before(CadApp& app) {
  const std::optional<std::vector<ImGuiID>> ids = app.temp_store.get<std::vector<ImGuiID>>(kPlacedWindowsKey);
  if (!ids) return;
  const PlaceKeys keys;
  const ImGuiIO& io = ImGui::GetIO();
  const bool pressed = std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool down) { return down; });
  for (const ImGuiID id : *ids) {
    ImGuiWindow* window = ImGui::FindWindowByID(id);
    if (!window) continue;
    ImGuiStorage& store = window->StateStorage;
    const int frames = store.GetInt(keys.frames, kSettlingFrames);
    if (frames >= kSettlingFrames) continue;
    store.SetInt(keys.frames, pressed ? kSettlingFrames : frames + 1);
    if (pressed) continue;
    const bool unmoved = store.GetFloat(keys.pos_x) == window->Pos.x && store.GetFloat(keys.pos_y) == window->Pos.y;
    const bool resized = store.GetFloat(keys.width) != window->SizeFull.x || store.GetFloat(keys.height) != window->SizeFull.y;
    if (frames < kPlacedFrames) {
      place(*window, app.canvas.canvas_rect, keys, /*predict=*/true);
    } else if (unmoved && resized) {
      place(*window, app.canvas.canvas_rect, keys, /*predict=*/false);
    }
  }
}

// After the dialog is drawn: every top-level window begun since `mark` is
// remembered for the next frame, and one that has just appeared is placed
// at once.
void place_after(CadApp& app, int mark) {
  ImGuiContext& g = *GImGui;
  const PlaceKeys keys;
  std::vector<ImGuiID> ids;
  for (ImGuiWindow* window : g.Windows) {
    if (window->LastFrameActive != g.FrameCount || window->BeginOrderWithinContext < mark) continue;
    if (window->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) continue;
    ids.push_back(window->ID);
    if (!window->Appearing) continue;
    window->StateStorage.SetInt(keys.frames, 1);
    place(*window, app.canvas.canvas_rect, keys, /*predict=*/true);
  }
  app.temp_store.set(kPlacedWindowsKey, std::move(ids));
}

}  // namespace

EscapeTaker route_escape(const CadApp& app, bool file_dialog_open) {
  if (!ImGui::GetCurrentContext() || !ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), /*repeat=*/false)) {
    return EscapeTaker::None;
  }
  const ImGuiContext& g = *GImGui;
  const bool modal_open = std::any_of(g.OpenPopupStack.begin(), g.OpenPopupStack.end(), [](const ImGuiPopupData& p) {
    return p.Window && (p.Window->Flags & ImGuiWindowFlags_Modal);
  });
  if (modal_open || file_dialog_open || app.close_flow) return EscapeTaker::Modal;
  if (!g.OpenPopupStack.empty()) {
    ImGui::ClosePopupToLevel(0, /*restore_focus_to_window_under_popup=*/true);
    return EscapeTaker::Popup;
  }
  if (ImGui::GetIO().WantTextInput) return EscapeTaker::TextField;
  if (app.ui_state.dialog) return EscapeTaker::Dialog;
  return EscapeTaker::None;
}

HostKind host_kind(std::string_view name) {
  if (name == "units") return HostKind::Units;
  if (name == "dsettings") return HostKind::DraftingSettings;
  if (name == "commands") return HostKind::Commands;
  if (name == "blocks") return HostKind::Blocks;
  if (name == "language") return HostKind::Language;
  if (name == "about") return HostKind::About;
  if (name == "qselect") return HostKind::QuickSelect;
  if (name == "preview") return HostKind::Preview;
  if (name == "options" || name.starts_with("options:")) return HostKind::Options;
  if (name == "layers") return HostKind::Layers;
  if (name == "parameters") return HostKind::Parameters;
  if (name == "stylesmanager") return HostKind::PlotStyles;
  if (name == "newtemplate") return HostKind::Templates;
  return HostKind::Manager;
}

void show(CadApp& app) {
  // The Text Editor follows MTEXT's prompt, not the `dialog` field; while it
  // is not wanted its buffer is dropped so it starts empty next time.
  if (text_editor_wanted(app.session)) {
    mtext_editor(app);
  } else {
    forget_text_editor(app.temp_store);
  }
  quick::quick_properties(app);
  if (!app.ui_state.dialog) return;
  const std::string name = *app.ui_state.dialog;
  // Escape closes the dialog the way its close button does: the dialog sees
  // itself closed this frame and drops what it was editing. Plot Preview
  // keeps its own reading of the key.
  bool open = !(app.escape == EscapeTaker::Dialog && host_kind(name) != HostKind::Preview);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(vp->WorkSize.x - 2 * kEdgeMargin,
                                                            vp->WorkSize.y - 2 * kEdgeMargin));
  place_before(app);
  const int mark = GImGui->WindowsActiveCount;
  switch (host_kind(name)) {
    case HostKind::Commands:
      commands(app, open);
      break;
    case HostKind::Blocks:
      blocks(app, open);
      break;
    case HostKind::Language:
      language(app, open);
      break;
    case HostKind::About: {
      credits::Gui gui{app.temp_store, app.link_opener};
      about(gui, app.build_id, open);
      break;
    }
    case HostKind::Manager:
      managers::dialog(app, name, open);
      break;
    case HostKind::Preview:
      exchange::dialog(app, open);
      break;
    case HostKind::PlotStyles:
      plotstyles::dialog(app, open);
      break;
    case HostKind::Parameters:
      parametric::parameters_dialog(app, open);
      break;
    case HostKind::Options:
      options::dialog::dialog(app, name, open);
      break;
    case HostKind::Units:
      units(app, open);
      break;
    case HostKind::DraftingSettings:
      dsettings(app, open);
      break;
    case HostKind::Layers:
      layers::dialog(app, open);
      break;
    case HostKind::QuickSelect:
      quick::qselect_dialog(app, open);
      break;
    case HostKind::Templates:
      templates(app, open);
      break;
  }
  place_after(app, mark);
  // Only the dialog drawn this frame is closed: a dialog that replaced or
  // cleared the field itself keeps what it did.
  if (!open && app.ui_state.dialog == name) app.ui_state.dialog.reset();
}

}  // namespace kavrel::ui::dialogs
