// The application object's frame: its per-frame logic, the control
// channel's side and the drawing step.
#include "ui/app/cad_app.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/ascii.hpp"
#include "base/heap_room.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "engine/select/spatial.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/chrome/file_tabs.hpp"
#include "ui/chrome/start_page.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/chrome/title_toolbar.hpp"
#include "ui/control/control.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/layers/manager.hpp"
#include "ui/managers/parameters.hpp"
#include "ui/menus/menu_ui.hpp"
#include "ui/menus/shortcuts.hpp"
#include "ui/palettes/summary.hpp"
#include "ui/theme/theme.hpp"
#include "ui/platform/window_shell.hpp"

namespace kavrel::ui {

std::int64_t now_ms() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : ms;
}

CadApp::CadApp(engine::Session s, FileDialogProviders providers)
    : session(std::move(s)), dialogs_(std::move(providers)) {}

std::vector<InputEvent> take_synthetic_batch(std::deque<InputEvent>& queue) {
  std::vector<InputEvent> out;
  if (queue.empty()) return out;
  const InputEvent& first = queue.front();
  if (first.kind == InputEvent::Kind::PointerMove || first.kind == InputEvent::Kind::PointerButton) {
    out.push_back(InputEvent::pointer_move(first.x, first.y));
    out.push_back(InputEvent::modifiers(first.kind == InputEvent::Kind::PointerButton ? first.mods : Modifiers{}));
    out.push_back(std::move(queue.front()));
    queue.pop_front();
    return out;
  }
  while (!queue.empty()) {
    const bool release = queue.front().kind == InputEvent::Kind::Key && !queue.front().pressed;
    out.push_back(std::move(queue.front()));
    queue.pop_front();
    if (release) break;
  }
  return out;
}

void CadApp::raw_input_hook(std::vector<InputEvent>& events) {
  if (frame_cap) frame_cap->wait();
  std::vector<InputEvent> batch = take_synthetic_batch(synthetic_);
  for (InputEvent& e : batch) events.push_back(std::move(e));
  if (!events.empty()) last_input_at = std::chrono::steady_clock::now();
}

bool CadApp::start_dialog(DialogPurpose purpose, std::string_view suggested) {
  if (!dialogs_.dialog) return false;
  DialogRequest request;
  if (purpose == DialogPurpose::Open || purpose == DialogPurpose::Template) {
    if (!dialogs_.open) return false;
    request = dialogs_.open();
    if (purpose == DialogPurpose::Template) {
      request.title = "Select Template";
      request.filters = {{"Drawing templates (DWT, DXF)", {"dwt", "dxf"}}};
    }
  } else {
    if (!dialogs_.save) return false;
    request = dialogs_.save(suggested);
  }
  if (!dialogs_.dialog->start(request)) return false;
  dialog_purpose_ = purpose;
  return true;
}

bool CadApp::browse_template() { return start_dialog(DialogPurpose::Template, {}); }

bool CadApp::ask_path(DialogRequest::Kind kind, std::string_view suggested, std::vector<DialogFilter> filters,
                      PathChosen done, std::string_view title) {
  if (!dialogs_.dialog || dialogs_.dialog->is_open()) return false;
  const bool save = kind == DialogRequest::Kind::Save;
  if (save ? !dialogs_.save : !dialogs_.open) return false;
  DialogRequest request = save ? dialogs_.save(suggested) : dialogs_.open();
  if (!filters.empty()) request.filters = std::move(filters);
  if (!title.empty()) request.title = std::string(title);
  if (!dialogs_.dialog->start(request)) return false;
  dialog_purpose_ = DialogPurpose::Asked;
  path_chosen_ = std::move(done);
  return true;
}

void CadApp::poll_dialog(ShellControl& shell) {
  if (!dialogs_.dialog) return;
  if (auto outcome = dialogs_.dialog->poll()) {
    switch (dialog_purpose_) {
      case DialogPurpose::Open:
        if (*outcome) {
          open_path(**outcome);
        } else {
          i18n::LanguageScope scope(language());
          set_status(std::string(i18n::t("Open cancelled")));
        }
        break;
      case DialogPurpose::SaveAs:
        if (*outcome) {
          (void)run("saveas", JsonObject{{"format", std::string(save_format_name(ui_state.save_format))},
                                         {"path", **outcome},
                                         {"version", ui_state.save_version}});
        }
        break;
      case DialogPurpose::CloseSave:
        save_chosen(std::move(*outcome));
        break;
      case DialogPurpose::Template:
        if (*outcome) (void)run("new", JsonObject{{"template", **outcome}});
        break;
      case DialogPurpose::Asked:
        if (PathChosen done = std::exchange(path_chosen_, nullptr)) done(*this, std::move(*outcome));
        break;
    }
  }
  if (dialogs_.dialog->is_open() && dialogs_.dialog->ends_elsewhere()) {
    shell.repaint_after(std::chrono::milliseconds(100));
  }
}

void CadApp::apply_theme(ShellControl& shell) {
  const bool follow = ui_state.theme == ThemePref::System;
  Theme effective = Theme::Dark;
  switch (ui_state.theme) {
    case ThemePref::System:
      effective = shell.system_dark().value_or(true) ? Theme::Dark : Theme::Light;
      break;
    case ThemePref::Light:
      effective = Theme::Light;
      break;
    case ThemePref::Dark:
      effective = Theme::Dark;
      break;
  }
  theme::set_active(effective);
  theme::set_canvas(canvas_settings);
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (ctx && (applied_theme != effective || applied_follow_system != follow)) {
    theme::apply(*ctx, effective, follow);
    applied_theme = effective;
    applied_follow_system = follow;
  }
}

void CadApp::logic(ShellControl& shell) {
  // A close of the window that meets unsaved work turns into a closing flow
  // with quit; the close itself is not passed on.
  if (shell.close_requested() && !allow_close && session.has_document()) {
    const bool any_modified =
        std::any_of(session.documents.begin(), session.documents.end(), [](const engine::DocState& d) { return d.modified(); });
    if (any_modified) {
      if (!close_flow) request_quit();
    } else {
      quit_request = true;
    }
  } else if (shell.close_requested()) {
    quit_request = true;
  }
  apply_theme(shell);
  blink_carets(shell);
  menus::shortcuts(*this, ImGui::GetIO().WantTextInput);
  drain_requests(shell);
  if (!synthetic_.empty()) shell.repaint_after(std::chrono::milliseconds(0));
  collect_screenshots(shell);
  issue_screenshots(shell);
  if (!screenshot_schedule.empty() || !pending_screenshots.empty()) {
    shell.repaint_after(std::chrono::milliseconds(16));
  }
  // Autosave: due saves start on their own threads; the frame after the
  // next one falls due is asked for, so an idle window still autosaves.
  if (autosaver) {
    if (auto delay = autosaver->tick(session)) shell.repaint_after(*delay);
    // A save on its thread is collected by a later tick.
    if (autosaver->in_flight() > 0) shell.repaint_after(std::chrono::milliseconds(100));
    // Told once, until an autosave succeeds again: a full disk would
    // otherwise say it every few minutes, or (as before) only in the log.
    if (auto failure = autosaver->take_failure()) {
      const std::string text = "Autosave failed: " + *failure;
      session.echo(text);
      set_status(text);
    }
  }
  for (const std::string& path : shell.take_dropped_files()) {
    if (!path.empty()) open_path(utf8_lossy(path));
  }
  // A DWG file converting: the status line counts the seconds, and the
  // frame after it ends takes the drawing.
  if (poll_dwg_open()) shell.repaint_after(std::chrono::milliseconds(100));
  poll_dialog(shell);
  tend_warm_converter(shell);
}

void CadApp::blink_carets(ShellControl& shell) {
  // The toolkit's own fields blink on its clock with no frame asked for:
  // while carets blink they get a frame at a fifth of a second (the
  // toolkit shows its caret for 0.8 s of every 1.2 s), afterwards their
  // caret stays lit.
  ImGuiIO& io = ImGui::GetIO();
  const bool blink = carets_blink();
  io.ConfigInputTextCursorBlink = blink;
  if (!blink) return;
  if (io.WantTextInput) shell.repaint_after(std::chrono::milliseconds(200));
  // The command line's caret changes at every half second of the toolkit's clock.
  if (ui_state.show_command_line) {
    const double half_seconds = ImGui::GetTime() * 2;
    const double to_change_ms = (std::floor(half_seconds) + 1 - half_seconds) * 500;
    shell.repaint_after(std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(to_change_ms))));
  }
  // The frame that lights the carets for good.
  const auto left = kCaretBlinkFor - (std::chrono::steady_clock::now() - last_input_at);
  shell.repaint_after(std::chrono::ceil<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1));
}

// The reply to a control request that started a DWG conversion waits for
// its end: the request is held by the opening, not answered now.
bool CadApp::held_for_dwg_open(const control::HandlerResult& result, control::ControlRequest& request) {
  const JsonValue* reply = std::get_if<JsonValue>(&result);
  if (reply == nullptr || !dwg_opening || dwg_opening->waiting) return false;
  const JsonValue* value = reply->find("result");
  const JsonValue* converting = value != nullptr ? value->find("converting") : nullptr;
  if (converting == nullptr || converting->if_bool() == nullptr || !*converting->if_bool()) return false;
  dwg_opening->waiting.emplace(std::move(request));
  return true;
}

void CadApp::drain_requests(ShellControl& shell) {
  if (!requests) return;
  while (auto request = requests->try_pop()) {
    if (!request->take()) continue;  // its connection gave up first
    control::HandlerResult result = control::handle(*this, shell, request->method(), request->params());
    if (held_for_dwg_open(result, *request)) {
      shell.repaint_after(std::chrono::milliseconds(0));
      continue;
    }
    if (auto* shot = std::get_if<control::DeferredScreenshot>(&result)) {
      const std::int64_t now = now_ms();
      const std::uint64_t number = ++screenshot_counter;
      screenshot_schedule.push_back({number, now + 120, 0});
      pending_screenshots.push_back({std::move(*request), std::move(shot->path), number, now + 8000});
    } else {
      request->reply(std::move(std::get<JsonValue>(result)));
    }
    shell.repaint_after(std::chrono::milliseconds(0));
  }
}

void CadApp::collect_screenshots(ShellControl& shell) {
  for (Capture& picture : shell.take_captures()) {
    auto it = std::find_if(pending_screenshots.begin(), pending_screenshots.end(),
                           [&](const PendingShot& p) { return p.number == picture.number; });
    if (it == pending_screenshots.end()) continue;
    it->request.reply(
        control::save_screenshot(picture, it->path, control::picture_folder(std::getenv("XDG_RUNTIME_DIR"), settings_dir)));
    pending_screenshots.erase(it);
  }
  const std::int64_t now = now_ms();
  std::erase_if(pending_screenshots, [now](PendingShot& p) {
    if (p.deadline_ms > now) return false;
    p.request.reply(JsonObject{{"error", "no frame was presented (screen locked or window hidden); use ui.render"},
                               {"ok", false}});
    return true;
  });
}

void CadApp::issue_screenshots(ShellControl& shell) {
  const std::int64_t now = now_ms();
  std::erase_if(screenshot_schedule, [&](ScheduledShot& s) {
    const std::uint32_t before = s.frames++;
    if (before < 2 || s.due_ms > now) return false;
    shell.capture_next_frame(s.number);
    return true;
  });
}

void CadApp::ui() {
  i18n::LanguageScope scope(language());
  draw();
}

void CadApp::draw() {
  const auto started = std::chrono::steady_clock::now();
  control::attach_widget_list(&widgets_);
  control::begin_frame();
  escape = dialogs::route_escape(*this, dialogs_.dialog && dialogs_.dialog->is_open());
  // Escape taken by a dropdown, a dialog or a modal window neither cancels
  // the command nor clears the selection.
  if (escape != dialogs::EscapeTaker::None) {
    std::erase_if(frame_events, [](const InputEvent& e) { return e.kind == InputEvent::Kind::Key && e.key == Key::Escape; });
  }
  const Tokens tokens = Tokens::get();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  // An opaque background is the shell's clear colour instead of a quad
  // over the whole window: the same pixels, at a fraction of a software
  // GPU's time per frame.
  const theme::Rgba bg = tokens.model_background;
  clear_color = bg.a == 255 ? std::optional<theme::Rgba>(bg) : std::nullopt;
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                 ImGuiWindowFlags_NoScrollWithMouse |
                                 (clear_color ? ImGuiWindowFlags_NoBackground : ImGuiWindowFlags_None);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(bg.r, bg.g, bg.b, bg.a));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("Kavrel###kavrel-main", nullptr, flags);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  // The chrome takes its strips in this order: title bar and toolbar, status
  // bar, file tabs; the central area gets the rest.
  chrome::Rect rest{vp->WorkPos.x, vp->WorkPos.y, vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y};
  const float top = chrome::title_toolbar_height(*this);
  chrome::title_and_toolbar(*this, {rest.x0, rest.y0, rest.x1, rest.y0 + top});
  rest.y0 += top;
  if (ui_state.in_window_menu) {
    menus::menu_bar(*this, {rest.x0, rest.y0, rest.x1, rest.y0 + menus::kMenuBarHeight});
    rest.y0 += menus::kMenuBarHeight;
  }
  if (ui_state.show_status_bar) {
    chrome::status_bar(*this, {rest.x0, rest.y1 - chrome::kStatusBarHeight, rest.x1, rest.y1});
    rest.y1 -= chrome::kStatusBarHeight;
  }
  if (ui_state.show_file_tabs) {
    chrome::file_tabs(*this, {rest.x0, rest.y0, rest.x1, rest.y0 + chrome::kFileTabsHeight});
    rest.y0 += chrome::kFileTabsHeight;
  }
  rest.y1 = std::max(rest.y1, rest.y0);
  draw_central_area(rest);
  ImGui::End();
  dialogs::show(*this);
  if (dialogs_.dialog) dialogs_.dialog->draw();
  std::optional<CloseAnswer> close_answer;
  draw_closing_prompt(close_answer);
  autosave::show(*this);
  draw_unfinished_save();
  modals.draw();
  if (close_answer) {
    answer_close(*close_answer);
    repaint_request_ms = 0;
  }
  last_frame_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  ++frames_drawn;
}

void CadApp::after_draw(ShellControl& shell) {
  if (auto ms = std::exchange(repaint_request_ms, std::nullopt)) {
    shell.repaint_after(std::chrono::milliseconds(std::max<std::int64_t>(*ms, 0)));
  }
  if (std::exchange(toggle_maximize, false)) shell.set_maximized(!shell.maximized().value_or(false));
  if (clear_color) shell.set_clear_color(clear_color->r, clear_color->g, clear_color->b);
  // The canvas's callback is the window's only one.
  if (std::exchange(canvas.image_put_back, false)) shell.paint_callbacks_unchanged();
}

void CadApp::draw_central_area(const chrome::Rect& area) {
  // The dock area hosts the document view (and the palettes once they
  // exist); the start page stands in while no drawing shows.
  forget_closed();
  if (session.has_document()) {
    had_document = true;
  } else if (std::exchange(had_document, false)) {
    // Nothing may keep a closed drawing alive.
    palettes::drop_summary(temp_store);
    layers::drop_list(temp_store);
    parametric::drop_rows(temp_store);
    canvas::let_go(canvas);
    // The drawing's memory went just now: given back at once, and what the
    // frames after free once more later.
    trim_heaps();
    closed_at = std::chrono::steady_clock::now();
  }
  if (closed_at) trim_after_close();
  if (ui_state.start_tab || !session.has_document()) {
    chrome::start_page(*this, area);
    return;
  }
  docking::show(*this, area, [this](const chrome::Rect& body) { draw_document_view(body); });
}

void CadApp::forget_closed() {
  std::vector<std::uint64_t> uids;
  uids.reserve(session.documents.size());
  for (const engine::DocState& doc : session.documents) uids.push_back(doc.uid);
  std::sort(uids.begin(), uids.end());
  const auto open = [&uids](std::uint64_t uid) { return std::binary_search(uids.begin(), uids.end(), uid); };
  const bool closed = !std::all_of(open_uids.begin(), open_uids.end(), open);
  // A large drawing just read leaves the reader's scratch (the file's bytes,
  // its groups, the workers' heaps) free but held: given back a moment later.
  constexpr std::size_t kTrimAfterOpenFrom = 50'000;
  for (const engine::DocState& doc : session.documents) {
    if (std::binary_search(open_uids.begin(), open_uids.end(), doc.uid)) continue;
    if (doc.drawing && doc.drawing->model->size() >= kTrimAfterOpenFrom) closed_at = std::chrono::steady_clock::now();
  }
  open_uids = std::move(uids);
  // The last drawing's closing lets go of everything below.
  if (!closed || !session.has_document()) return;
  // Nothing may keep a closed drawing alive, whatever else stays open: what
  // the panels and the canvas hold is built again for the drawing shown.
  palettes::drop_summary(temp_store);
  layers::drop_list(temp_store);
  parametric::drop_rows(temp_store);
  const canvas::CanvasState& c = canvas;
  const bool canvas_held = (c.list_stamp && !open(c.list_stamp->doc_uid)) ||
                           (c.pending && !open(c.pending->stamp.doc_uid)) ||
                           (c.index_warmup_uid != 0 && !open(c.index_warmup_uid));
  if (canvas_held) canvas::let_go(canvas);
  std::vector<const doc::Drawing*> drawings;
  for (const engine::DocState& doc : session.documents) {
    if (doc.drawing) drawings.push_back(doc.drawing.get());
  }
  engine::spatial::keep_only(drawings);
  trim_heaps();
  closed_at = std::chrono::steady_clock::now();
}

void CadApp::trim_after_close() {
  // Again a moment later: the driver's buffers and the last frame's
  // scratch are freed in the frames after the closing, scattered through
  // the heap.
  constexpr auto kDelay = std::chrono::milliseconds(500);
  const auto waited = std::chrono::steady_clock::now() - *closed_at;
  if (waited < kDelay) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kDelay - waited).count() + 1;
    repaint_request_ms = std::min<std::int64_t>(repaint_request_ms.value_or(left), left);
    return;
  }
  closed_at.reset();
  trim_heaps();
}

void CadApp::draw_document_view(const chrome::Rect& area) {
  // In the canvas's own area: the command line reads the keys first, then its
  // regions are registered before the canvas's, so they take the pointer
  // over it; it is painted over the canvas afterwards.
  // The canvas paints its whole area itself: a background of the child's own
  // under it would only cost a software GPU another area-sized fill.
  ImGui::SetCursorScreenPos(ImVec2(area.x0, area.y0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("canvas-area", ImVec2(std::max(area.width(), 1.0f), std::max(area.height(), 1.0f)), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                        ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  const bool modal = (dialogs_.dialog && dialogs_.dialog->is_open()) || close_flow;
  cmdline::keyboard(*this, frame_events, ImGui::GetIO().WantTextInput || modal);
  if (ui_state.show_command_line) cmdline::interact(*this, area);
  ImGui::SetCursorScreenPos(ImVec2(area.x0, area.y0));
  canvas::show(*this);
  if (ui_state.show_command_line) cmdline::paint(*this, area);
  ImGui::EndChild();
}

void CadApp::draw_closing_prompt(std::optional<CloseAnswer>& answer) {
  if (!close_flow) return;
  if (close_flow->step == CloseFlow::Step::Advancing) {
    advance_close();
    return;
  }
  if (close_flow->step != CloseFlow::Step::Asking) return;
  const engine::DocState* doc = asked_document();
  if (!doc) {
    advance_close();
    return;
  }
  // The question's texts are fixed English in every interface language.
  const std::string question = "Save changes to " + doc->title + "?";
  const auto before = [] { ImGui::SetNextWindowSizeConstraints(ImVec2(360, 0), ImVec2(FLT_MAX, FLT_MAX)); };
  const auto body = [question, &answer] {
    const Tokens tokens = Tokens::get();
    const auto rgba = [](theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); };
    ImGui::SetWindowFontScale(1.15f);
    ImGui::TextUnformatted("Kavrel");
    ImGui::SetWindowFontScale(1.0f);
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::TextUnformatted(question.c_str());
    const std::string_view lost = "Your changes will be lost if you don't save them.";
    ImGui::PushStyleColor(ImGuiCol_Text, rgba(tokens.text_secondary));
    ImGui::TextUnformatted(lost.data(), lost.data() + lost.size());
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 10));
    const std::pair<const char*, CloseAnswer> buttons[] = {
        {"Save", CloseAnswer::Save}, {"Cancel", CloseAnswer::Cancel}, {"Don't Save", CloseAnswer::DontSave}};
    for (const auto& [label, value] : buttons) {
      const std::string_view shown = label;
      const std::string text = std::string(shown) + "###close-" + label;
      const bool filled = value == CloseAnswer::Save;
      if (filled) {
        ImGui::PushStyleColor(ImGuiCol_Button, rgba(tokens.accent));
        ImGui::PushStyleColor(ImGuiCol_Text, rgba(tokens.text));
      }
      const ImVec2 size(std::max(84.0f, ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x + 16), 22);
      if (ImGui::Button(text.c_str(), size)) answer = value;
      if (filled) ImGui::PopStyleColor(2);
      control::record_widget(shown, "button");
      ImGui::SameLine();
    }
    ImGui::NewLine();
    // Escape is read after the buttons, so it wins over a click.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) answer = CloseAnswer::Cancel;
    if (answer) ImGui::CloseCurrentPopup();
  };
  modals.want("qz_close_prompt", ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar, before, body);
}

}  // namespace kavrel::ui
