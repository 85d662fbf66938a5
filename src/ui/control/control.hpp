// The control channel's methods: one request, run on the UI thread inside
// a frame, gives a reply object (or a screenshot the frame loop finishes).
#pragma once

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

// Writes a captured frame as an image (PNG for a ".png" path; the system's
// temporary folder's kavrel-shot.png without a path) and gives the reply.
JsonValue save_screenshot(const Capture& picture, const std::optional<std::string>& path);

}  // namespace kavrel::ui::control
