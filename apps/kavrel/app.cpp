// The window-shell application and the creation step.
#include "app.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "file_hooks.hpp"
#include "startup.hpp"

namespace kavrel::app {

namespace {

constexpr const char* kProfileKey = "kavrel.profile";
constexpr const char* kPrefsKey = "kavrel.prefs";

std::string language_tag(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale == "C" || locale == "POSIX") return {};
  std::string tag(locale);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

}  // namespace

std::vector<std::string> system_languages() {
  if (auto forced = env("KAVREL_LOCALE"); forced && is_valid_utf8(*forced)) return {*forced};
  std::vector<std::string> out;
  if (auto list = env("LANGUAGE")) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      if (std::string tag = language_tag(rest.substr(0, colon)); !tag.empty()) out.push_back(std::move(tag));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto v = env(name);
    if (!v || v->empty()) continue;
    if (std::string tag = language_tag(*v); !tag.empty()) out.push_back(std::move(tag));
    break;
  }
  return out;
}

App::App(ui::CadApp cad, workspace::Workspace s, std::optional<std::string> load_message)
    : app(std::move(cad)), store(std::move(s)), last_reported(std::move(load_message)) {}

void App::raw_input_hook(std::vector<ui::InputEvent>& events, bool text_field_focused) {
  app.raw_input_hook(events);
  ui::capture_tab(events, text_field_focused);
}

void App::logic(ui::ShellControl& shell) {
  // Tried every frame until it is there, unless switched off.
  if (!native_menu && !env("KAVREL_NO_NATIVE_MENU")) native_menu = NativeMenu::install();
  if (native_menu) native_menu->poll();
  app.logic(shell);
  persist_workspace(/*retry=*/false);
  if (app.take_close_request()) shell.close();
}

void App::ui(ui::ShellControl& shell) {
  app.ui();
  app.after_draw(shell);
  persist_workspace(/*retry=*/false);
}

void App::save(ui::KeyValueStore& storage) {
  storage.set(kProfileKey, app.profile_json());
  storage.set(kPrefsKey, app.prefs_json());
  storage.set(std::string(ui::autosave::kStorageKey), ui::autosave::prefs_json());
}

void App::on_exit() {
  persist_workspace(/*retry=*/true);
  // Connections waiting for a screenshot are answered first, so every
  // thread of the channel can end and be joined.
  app.drop_pending_control();
  if (control) control->stop();
  // Autosaves of drawings left unsaved stay for the next run; the rest and
  // the run's lock go.
  app.shutdown_autosave();
}

void App::persist_workspace(bool retry) {
  if (retry && store.last_error) store.last_snapshot.reset();
  std::optional<std::string> text = store.save_if_changed(app.ui_state);
  if (!text) {
    last_reported.reset();
    return;
  }
  if (text == last_reported) return;
  std::fprintf(stderr, "Kavrel workspace: %s\n", text->c_str());
  app.set_status("Workspace could not be saved: " + *text);
  last_reported = std::move(text);
}

std::unique_ptr<App> create(ui::CreationContext& ctx, const CreationPayload& payload) {
  ui::CadApp cad(engine::Session(payload.registry), services());
  cad.build_id = std::string(build_id());

  workspace::Loaded loaded = workspace::Workspace::load(payload.config_dir);
  if (loaded.state) cad.ui_state = std::move(*loaded.state);
  // Settings that were not read are told in the window as the workspace's
  // are: the run starts from (some of) the defaults, which is worth knowing.
  // Each goes to the command line's history whole; the status line shows
  // one alone, or how many there are (two in one line would be cut off).
  std::vector<std::string> told;
  if (loaded.message) {
    std::fprintf(stderr, "Kavrel workspace: %s\n", loaded.message->c_str());
    told.push_back(*loaded.message);
  }
  const auto tell_settings = [&](std::string text) {
    std::fprintf(stderr, "Kavrel settings: %s\n", text.c_str());
    told.push_back(std::move(text));
  };
  if (ctx.storage) {
    for (const std::string& problem : ctx.storage->problems()) tell_settings(problem);
  }
  cad.system_languages = system_languages();

  // The profile, the preferences, then the autosave preferences; autosave
  // starts after them, so a stored autosave folder wins over the default.
  if (ctx.storage) {
    const auto left_out = [&](const std::vector<std::string>& notes) {
      for (const std::string& note : notes) tell_settings("Settings: " + note + ".");
    };
    if (auto v = ctx.storage->get(kProfileKey)) left_out(cad.load_profile(*v));
    if (auto v = ctx.storage->get(kPrefsKey)) left_out(cad.load_prefs(*v));
    if (auto v = ctx.storage->get(std::string(ui::autosave::kStorageKey))) ui::autosave::load_prefs(*v);
  }
  for (const std::string& text : told) cad.session.echo("Warning: " + text);
  if (!told.empty()) {
    cad.set_status(told.size() == 1
                       ? told.front()
                       : fmt::format("Settings could not all be read: {} warnings in the command line.", told.size()));
  }
  cad.enable_autosave(payload.config_dir ? *payload.config_dir / "autosave" : std::filesystem::path());
  cad.settings_dir = payload.config_dir;
  cad.own_title_bar = true;
  // The DWG converter is started once the window has settled, at idle
  // priority (or by a file dialog or a DWG open), never ahead of the
  // first frame: on one processor it would take the start-up's.
  cad.keep_dwg_converter_warm = true;
  cad.system_clipboard = ui::clipboard::sdl_clipboard();
  if (payload.present_mode == PresentMode::AutoNoVsync) cad.frame_cap = ui::FrameCap{};
  std::unique_ptr<ControlServer> control;
  if (payload.control_port) {
    control = ControlServer::start(*payload.control_port, ui::wake_window);
    cad.requests = control->queue();
  }
  // The interface's own request, as the Help menu runs it: the canvas fits
  // the sample to its own size on its first frame.
  if (payload.sample) (void)cad.run("ui.sample", nullptr);
  for (const std::string& path : payload.paths) cad.open_path(path);
  // A DWG file still converting is the drawing the window opens with; only
  // when it fails does a new drawing take its place.
  if (!cad.session.has_document() && cad.dwg_opening) cad.dwg_opening->new_drawing_if_failed = true;
  if (!cad.session.has_document() && !cad.dwg_opening) cad.session.new_drawing(/*metric=*/false);

  auto app = std::make_unique<App>(std::move(cad), std::move(loaded.store), std::move(loaded.message));
  app->control = std::move(control);
  return app;
}

}  // namespace kavrel::app
