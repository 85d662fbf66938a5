// The control channel's methods: one request, run on the UI thread inside
// a frame, gives a reply object (or a screenshot the frame loop finishes).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json_fwd.hpp"

namespace kavrel::ui {
class CadApp;
class ShellControl;
struct Capture;
}  // namespace kavrel::ui

namespace kavrel::ui::control {

struct DeferredScreenshot {
  std::optional<std::string> path;
};

using HandlerResult = std::variant<JsonValue, DeferredScreenshot>;

// Matches the method exactly; unknown ones answer "unknown method `{m}`".
HandlerResult handle(CadApp& app, ShellControl& shell, std::string_view method, const JsonValue& params);

// {"ok": true, "result": v} and {"error": text, "ok": false}.
JsonValue ok(JsonValue value);
JsonValue err(std::string_view text);

// The command line as the control channel reports it.
JsonValue cmdline_state(const CadApp& app);
// Every engine command's catalogue entry, in registry order, then the
// interface commands in table order.
JsonValue all_commands(const CadApp& app);

// Where pictures asked for without a path go: "kavrel" in the session's
// runtime folder (when that is an absolute path), else "pictures" in the
// settings folder; none without either. Both are private to the user, unlike
// the shared temporary folder.
std::optional<std::filesystem::path> picture_folder(const char* runtime_dir,
                                                    const std::optional<std::filesystem::path>& settings_dir);

// Writes a captured frame as an image (PNG for a ".png" path) and gives the
// reply. Without a path the picture gets an unpredictable name in `folder`,
// which is made private (0700) first.
JsonValue save_screenshot(const Capture& picture, const std::optional<std::string>& path,
                          const std::optional<std::filesystem::path>& folder);

}  // namespace kavrel::ui::control
