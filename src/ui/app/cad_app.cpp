// The application object's requests and its one-window frame.
#include "ui/app/cad_app.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>

#include "base/ascii.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/control/control.hpp"
#include "ui/platform/window_shell.hpp"

namespace kavrel::ui {

namespace {

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void echo_lines(engine::Session& session, std::string_view text) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    session.echo(std::string(text.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace

CadApp::CadApp(engine::Session s, FileDialogProviders providers)
    : session(std::move(s)), dialogs_(std::move(providers)) {}

std::expected<JsonValue, std::string> CadApp::run(std::string_view name, const JsonValue& params) {
  auto reply = session.execute(name, params);
  if (!reply) {
    std::string text = reply.error().display();
    session.echo(text);
    return std::unexpected(std::move(text));
  }
  if (const JsonValue* m = reply->find("message"); m && m->is_string()) echo_lines(session, *m->as_string());
  return std::move(*reply);
}

std::optional<std::string> CadApp::cmdline(std::string_view text) {
  // "open" alone asks for the file; with parameters it is the engine's.
  const std::string_view word = trim_white_space(text);
  if (dialogs_.dialog && dialogs_.open && ascii_lowercase(word) == "open" && !session.running) {
    session.echo("Command: " + std::string(word));
    if (!dialogs_.dialog->start(dialogs_.open())) set_status("A file dialog is already open");
    return std::nullopt;
  }
  if (auto ok = session.cmdline(text); !ok) {
    std::string shown = ok.error().display();
    session.echo(shown);
    return shown;
  }
  return std::nullopt;
}

void CadApp::open_path(std::string_view path) {
  auto r = run("open", JsonObject{{"path", std::string(path)}});
  if (!r) set_status(r.error());
}

void CadApp::set_status(std::string text) { status = {std::move(text), now_ms()}; }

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
}

void CadApp::logic(ShellControl& shell) {
  // Until drawings can be saved there is nothing to ask before closing.
  if (shell.close_requested()) quit_request = true;
  for (const std::string& path : shell.take_dropped_files()) open_path(path);
  if (dialogs_.dialog) {
    if (auto outcome = dialogs_.dialog->poll()) {
      if (*outcome) {
        open_path(**outcome);
      } else {
        set_status("Open cancelled");
      }
    }
    if (dialogs_.dialog->is_open()) shell.repaint_after(std::chrono::milliseconds(100));
  }
  drain_requests(shell);
  collect_screenshots(shell);
  issue_screenshots(shell);
  if (!synthetic_.empty()) shell.repaint_after(std::chrono::milliseconds(0));
  if (!screenshot_schedule.empty() || !pending_screenshots.empty()) {
    shell.repaint_after(std::chrono::milliseconds(16));
  }
}

void CadApp::drain_requests(ShellControl& shell) {
  if (!requests) return;
  while (auto request = requests->try_pop()) {
    if (!request->take()) continue;  // its connection gave up first
    control::HandlerResult result = control::handle(*this, shell, request->method(), request->params());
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
    it->request.reply(control::save_screenshot(picture, it->path));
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
  const auto started = std::chrono::steady_clock::now();
  control::attach_widget_list(&widgets_);
  control::begin_frame();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("Kavrel###kavrel-main", nullptr, flags);
  if (own_title_bar) {
    const engine::DocState* doc = session.state();
    const std::string title = doc ? "Kavrel - " + doc->title : std::string("Kavrel");
    ImGui::TextUnformatted(title.c_str());
    ImGui::Separator();
  }
  // A few history lines on top; the canvas fills the space down to the command line.
  const float line = ImGui::GetFrameHeightWithSpacing();
  ImGui::BeginChild("history", ImVec2(0, line * 4), /*border=*/true);
  for (const std::string& h : session.history) ImGui::TextUnformatted(h.c_str());
  if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
  ImGui::EndChild();
  ImGui::BeginChild("canvas-area", ImVec2(0, -(line * 2.2f)), /*border=*/false);
  canvas::show(session, canvas);
  ImGui::EndChild();

  const std::string prompt = session.prompt_text();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(prompt.c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  // The command line keeps the keyboard unless a dialog or another field has it.
  const bool dialog_open = dialogs_.dialog && dialogs_.dialog->is_open();
  if (focus_input_ && !dialog_open && !ImGui::IsAnyItemActive()) {
    ImGui::SetKeyboardFocusHere();
    focus_input_ = false;
  }
  if (ImGui::InputText("##cmdline", &input_, ImGuiInputTextFlags_EnterReturnsTrue)) {
    const std::string line_text = std::move(input_);
    input_.clear();
    (void)cmdline(line_text);
    focus_input_ = true;
  }
  if (!ImGui::IsAnyItemActive() && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) focus_input_ = true;
  ImGui::TextDisabled("%s", status.text.c_str());
  ImGui::End();
  if (dialogs_.dialog) dialogs_.dialog->draw();
  last_frame_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace kavrel::ui
