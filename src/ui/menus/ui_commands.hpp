// The interface's own commands ("ui." ids) and the dialog front-ends of a few
// engine commands given without arguments. The application offers every named
// request here first and hands it to the engine only when it is not handled.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.hpp"
#include "ui/app/ui_state.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::menus {

using UiReply = std::expected<JsonValue, std::string>;

// None: not handled. Runs the state commands (toggles, theme, language, save
// defaults, dialogs) and the front-ends that need no file dialog; the
// application itself runs the ones that do.
[[nodiscard]] std::optional<UiReply> run_ui_command_inner(CadApp& app, std::string_view name, const JsonValue& args);

// {"shown": "light"|"dark", "theme": choice}.
JsonValue theme_json(ThemePref choice, bool system_light);
// Stores the format, says so in the history; {"saveFormat": "dxf"|"dwg"}.
JsonValue set_save_format(CadApp& app, SaveFormat format);
// {"path"} plus "version" for a drawing never saved yet.
JsonValue saveas_params(std::string_view save_version, const engine::Session& session, std::string_view path);

// "no file given": for a "ui." name, unless the arguments are an object with
// "path" or carry "data"; for any other name, exactly when they are null.
bool no_file_given(std::string_view name, const JsonValue& args);

}  // namespace kavrel::ui::menus
