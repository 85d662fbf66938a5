// The shortcut table and its per-frame run.
#include "ui/menus/shortcuts.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/app/cad_app.hpp"
#include "ui/chrome/clipboard.hpp"

namespace kavrel::ui::menus {

namespace {

// Turns the key presses of one frame into commands by trying the rows of a fixed table in order. A
// matching row takes its presses out of the frame's shared event list, so later rows, and whatever
// reads the list afterwards, no longer see them. Row order is therefore part of the behaviour:
// matches() allows extra Shift, so Ctrl+Shift+Z must meet its own row before the plain Ctrl+Z one.
// Commands are collected first and run after the whole table has been tried.
constexpr Shortcut kTable[] = {
    {Key::A, true, true, "pickstyle"},
    {Key::Z, true, true, "redo"},
    {Key::Z, true, false, "u"},
    {Key::Y, true, false, "redo"},
    {Key::N, true, false, "new"},
    {Key::O, true, false, "ui.open"},
    {Key::S, true, true, "ui.saveas"},
    {Key::S, true, false, "qsave"},
    {Key::P, true, false, "plot"},
    {Key::A, true, false, "selectall"},
    {Key::C, true, true, "copybase"},
    {Key::C, true, false, "copyclip"},
    {Key::X, true, false, "cutclip"},
    {Key::V, true, true, "pasteblock"},
    {Key::V, true, false, "pasteclip"},
    {Key::Num1, true, false, "ui.panel.properties"},
    {Key::Num3, true, false, "ui.toggle.toolsets"},
    {Key::Num9, true, false, "ui.toggle.cmdline"},
    {Key::F1, false, false, "ui.dialog.commands"},
    {Key::F2, false, false, "ui.toggle.history"},
    {Key::F3, false, false, "osnap"},
    {Key::F5, false, false, "isoplane"},
    {Key::E, true, false, "isoplane"},
    {Key::F7, false, false, "grid"},
    {Key::F8, false, false, "ortho"},
    {Key::F9, false, false, "snap"},
    {Key::F10, false, false, "polar"},
    {Key::F11, false, false, "otrack"},
    {Key::F12, false, false, "dynmode"},
};
// Adding or removing a row stops the build until this count is changed too.
static_assert(std::size(kTable) == 29);

// Commands run as scripted requests: they leave the typed text alone.
bool scripted(std::string_view name) {
  static constexpr std::string_view kNames[] = {"grid",   "snap",  "osnap",   "ortho",
                                                "polar",  "otrack", "dynmode", "pickstyle"};
  return name.starts_with("ui.") || std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// The clipboard bridge turns Ctrl+C, Ctrl+X and Ctrl+V presses without Alt
// into its own commands before the table runs.
bool taken_by_clipboard(const InputEvent& e) {
  // Ctrl+Shift+C counts as taken as well, since Shift is not looked at; Ctrl+Alt+C does not and is
  // left to the table. Ctrl itself is not tested because the C, X and V rows already demand it.
  return !e.mods.alt && (e.key == Key::C || e.key == Key::X || e.key == Key::V);
}

void echo_message(CadApp& app, const JsonValue& reply) {
  if (const JsonValue* m = reply.find("message"); m && m->is_string()) app.session.echo(std::string(*m->as_string()));
}

void run_one(CadApp& app, std::string_view name) {
  if (scripted(name)) {
    // The session is tried first and its message echoed; if it refuses the name, the application's
    // own run gets it with the same empty arguments.
    auto reply = app.session.execute(name, JsonObject{});
    if (reply) {
      echo_message(app, *reply);
      return;
    }
    (void)app.run(name, JsonObject{});
    return;
  }
  // Leaves the typed text alone like the scripted names, but has no second attempt: a failure
  // passes without a message.
  if (name == "isoplane") {
    if (auto reply = app.session.execute(name, JsonObject{})) echo_message(app, *reply);
    return;
  }
  // Other commands start as if typed, so text already on the command line is dropped first.
  app.clear_input();
  app.start(name);
}

}  // namespace

std::span<const Shortcut> shortcut_table() { return kTable; }

bool matches(const Shortcut& row, const InputEvent& e) {
  if (e.kind != InputEvent::Kind::Key || !e.pressed || e.key != row.key) return false;
  // Shift is only ever demanded, never forbidden: Shift+F3 still matches the F3 row.
  if (row.shift && !e.mods.shift) return false;
  if (row.cmd) return e.mods.ctrl;
  // Rows without the command modifier refuse both Ctrl and Super, so Ctrl+F3 does not match F3.
  return !e.mods.ctrl && !e.mods.super;
}

void shortcuts(CadApp& app, bool text_field_focused) {
  // Mirroring and the platform's copy, cut and paste (which start their
  // commands) come first, whatever else stops this step.
  clipboard::frame_step(app, text_field_focused);
  // Leaving here keeps the remaining events in the list, so a focused text field's key presses are
  // not consumed.
  if (text_field_focused || app.close_flow) return;
  std::vector<std::string_view> listed;
  std::vector<std::string_view> to_run;
  std::vector<InputEvent>& events = app.frame_events;
  for (const Shortcut& row : kTable) {
    bool any = false;
    bool by_clipboard = false;
    // All presses matching the row go at once, so a key repeated within a frame counts as one.
    std::erase_if(events, [&](const InputEvent& e) {
      if (!matches(row, e)) return false;
      any = true;
      by_clipboard = by_clipboard || taken_by_clipboard(e);
      return true;
    });
    // Compared by command, not by key: F5 and Ctrl+E in the same frame run "isoplane" once.
    if (!any || std::find(listed.begin(), listed.end(), row.command) != listed.end()) continue;
    listed.push_back(row.command);
    // A press the clipboard bridge handles is still removed and listed, but not run, or its
    // command would start twice.
    if (!by_clipboard) to_run.push_back(row.command);
  }
  for (std::string_view name : to_run) run_one(app, name);
}

}  // namespace kavrel::ui::menus
