// The application object's side of crash recovery: the run's autosave
// service, the list of autosave files earlier runs left behind, and opening
// or discarding one of them.
#include "ui/app/cad_app.hpp"

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "engine/autosave/names.hpp"
#include "engine/autosave/native.hpp"
#include "engine/process_settings.hpp"

namespace kavrel::ui {

void CadApp::enable_autosave(const std::filesystem::path& folder) {
  // A folder the user configured stays; the default only fills a gap.
  if (engine::autosave::savefilepath().empty()) {
    engine::autosave::set_savefilepath(utf8_lossy(folder.native()));
  }
  std::string tag = engine::autosave::make_session_tag();
  auto service = std::make_unique<engine::autosave::Autosaver>(tag);
  const std::string effective = engine::autosave::savefilepath();
  if (!effective.empty()) {
    engine::autosave::native::prune_locks(effective);
    recovery = engine::autosave::native::recoverable(effective, tag);
  } else {
    recovery.clear();
  }
  autosaver = std::move(service);
}

std::expected<void, std::string> CadApp::recover_item(std::size_t index) {
  if (index >= recovery.size()) {
    i18n::LanguageScope scope(language());
    return std::unexpected(std::string(i18n::t("no such recovery file")));
  }
  const engine::autosave::native::Recoverable entry = recovery[index];
  auto result = run("recover", JsonObject{{"copy", true}, {"path", entry.path}, {"title", entry.drawing}});
  if (!result) return std::unexpected(std::move(result.error()));
  recovery.erase(recovery.begin() + static_cast<std::ptrdiff_t>(index));
  const JsonValue* uid = result->find("uid");
  if (const auto id = uid ? uid->as_u64() : std::nullopt; id && autosaver) {
    // Later autosaves of the drawing go to this file, which then goes with
    // the drawing once it is saved or closed.
    autosaver->adopt(session, *id, entry.path);
  }
  ui_state.start_tab = false;
  canvas.zoom_extents_next = true;
  return {};
}

void CadApp::discard_item(std::size_t index) {
  if (index >= recovery.size()) return;
  const std::string path = recovery[index].path;
  recovery.erase(recovery.begin() + static_cast<std::ptrdiff_t>(index));
  engine::autosave::native::discard(path);
}

void CadApp::shutdown_autosave() {
  if (autosaver) autosaver->shutdown(session);
}

}  // namespace kavrel::ui
