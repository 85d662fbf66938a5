// The routing of bare export, import, publish and preview requests.
#include <filesystem>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/exchange/exchange.hpp"
#include "ui/managers/plot_dialog.hpp"

namespace kavrel::ui::exchange {

// Turns a bare interface name into an action and either opens the Plot Preview dialog or asks for
// a file path. For a path, the engine request runs later, from the callback that receives the
// user's choice. Where no suitable file dialog exists, the user gets a text with an example of the
// parameters instead. This counter is shared with the preview dialog, which compares it with the
// number of its stored picture.
std::atomic<std::uint32_t> PREVIEW_GEN{0};

namespace {

struct NoDialogText {
  std::string_view word;
  std::string_view example;
};

NoDialogText no_dialog_text(Action a) {
  switch (a) {
    case Action::Import:
      return {"IMPORT", R"(import {"path": "parts.dxf"})"};
    case Action::Publish:
      return {"PUBLISH", "publish {}"};
    case Action::Export:
    // route() returns for Preview before either of these lookups; the label keeps the switch
    // covering the whole enumeration.
    case Action::Preview:
      return {"EXPORT", R"(export {"format": "svg"})"};
  }
  std::unreachable();
}

std::string_view request_of(Action a) {
  switch (a) {
    case Action::Import:
      return "import";
    case Action::Publish:
      return "publish";
    case Action::Export:
    case Action::Preview:
      return "export";
  }
  std::unreachable();
}

}  // namespace

Action action_of(std::string_view name) {
  if (name == "preview" || name == "pre") return Action::Preview;
  if (name == "import" || name == "imp") return Action::Import;
  if (name == "publish") return Action::Publish;
  return Action::Export;
}

bool is_exchange_name(std::string_view name) {
  // Keep this in step with action_of(), where an unlisted name would silently count as an export.
  return name == "preview" || name == "pre" || name == "import" || name == "imp" || name == "publish" ||
         name == "export" || name == "exp";
}

std::string suggested_base(const CadApp& app) {
  const engine::DocState* doc = app.session.state();
  if (doc == nullptr || !doc->path) return "Drawing";
  const std::filesystem::path p{*doc->path};
  if (!p.has_filename()) return "Drawing";
  // For "plans/house.dxf" this gives "house"; the extension is added by route().
  std::string stem = utf8_lossy(p.stem().string());
  return stem.empty() ? std::string("Drawing") : stem;
}

std::expected<JsonValue, std::string> route(CadApp& app, std::string_view name) {
  const Action action = action_of(name);
  if (action == Action::Preview) {
    // Makes a dialog that is already open render again on its next frame.
    PREVIEW_GEN.fetch_add(1, std::memory_order_relaxed);
    app.ui_state.dialog = "preview";
    return JsonValue(nullptr);
  }
  const bool import = action == Action::Import;
  // Import reads a file and needs the open dialog; export and publish write one and need the save
  // dialog.
  if (import ? !app.has_open_dialog() : !app.has_save_dialog()) {
    const NoDialogText t = no_dialog_text(action);
    std::string text = std::string(t.word) + ": there is no file dialog here; run it with parameters, e.g. " +
                       std::string(t.example);
    app.session.echo(text);
    return std::unexpected(std::move(text));
  }
  // The drawing's own name goes to the dialog as one argument of its own,
  // made a plain file name.
  const std::string suggested =
      import ? std::string()
             : managers::safe_file_name(suggested_base(app) + (action == Action::Publish ? ".pdf" : ".svg"));
  // An owned string, because the callback keeps its own copy until a later frame.
  const std::string request(request_of(action));
  const bool asked = app.ask_path(import ? DialogRequest::Kind::Open : DialogRequest::Kind::Save, suggested, {},
                                  [request](CadApp& a, std::optional<std::string> path) {
                                    // No path means nothing was chosen, and then no request runs.
                                    if (path) (void)a.run(request, JsonObject{{"path", *path}});
                                  });
  if (!asked) return std::unexpected(std::string("A file dialog is already open"));
  return JsonValue(nullptr);
}

}  // namespace kavrel::ui::exchange
