// The command line's keys: the frame's raw key and text events become edits
// of the typed text, history browsing, completion, cancel and submission.
// No text field is involved, so typing reaches the command line from the
// first frame on, wherever the pointer is.
#include <algorithm>

#include "base/utf8.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/canvas/dyninput.hpp"
#include "ui/chrome/cmdline.hpp"
#include "ui/menus/context_menu.hpp"

namespace kavrel::ui::cmdline {

namespace {

bool no_modifier(const Modifiers& m) { return !m.alt && !m.ctrl && !m.shift && !m.super; }

// A prompt that takes free text only: Space is a blank there.
bool free_text(const engine::Session& session) {
  const std::optional<engine::Prompt> prompt = session.current_prompt();
  return prompt && prompt->accept.text && !prompt->accept.point && !prompt->accept.number;
}

void erase_last_character(std::string& text) {
  if (text.empty()) return;
  std::size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.erase(at);
}

void erase_selection(CadApp& app) { (void)app.run("erase.selection", JsonObject{}); }

void handle_key(CadApp& app, const InputEvent& e) {
  CmdLine& line = app.command_line;
  switch (e.key) {
    case Key::Down:
      if (!no_modifier(e.mods) || !line.browse) return;
      if (*line.browse + 1 < line.history.size()) {
        line.browse = *line.browse + 1;
        line.input = line.history[*line.browse];
      } else {
        line.browse.reset();
        line.input.clear();
      }
      return;
    case Key::Up:
      if (!no_modifier(e.mods) || line.history.empty()) return;
      if (!line.browse || *line.browse >= line.history.size()) {
        line.browse = line.history.size() - 1;
      } else if (*line.browse > 0) {
        line.browse = *line.browse - 1;
      }
      line.input = line.history[*line.browse];
      return;
    case Key::Escape:
      line.input.clear();
      app.session.cancel();
      return;
    case Key::Tab:
      tab(app);
      return;
    case Key::Enter:
    case Key::KeypadEnter:
      submit(app);
      return;
    case Key::Backspace:
      // Backspace erases the selection only on macOS; here it always edits.
      erase_last_character(line.input);
      return;
    case Key::Delete:
      if (line.input.empty() && !app.session.running) erase_selection(app);
      return;
    default:
      return;
  }
}

// Dynamic prompts: dynamic input with its prompts on, and no grip hot.
bool dynamic_prompts(const CadApp& app) {
  const engine::Settings& s = app.session.settings;
  return s.dynmode && s.dynprompt && app.canvas.hot_grips.empty();
}

// The keyword-options menu of dynamic input sees each event first; true when
// the event is used up there (otherwise it goes on, the menu open or not).
bool options_menu_event(CadApp& app, const InputEvent& e, bool free) {
  std::optional<canvas::OptionsMenu>& menu = app.canvas.dyn.menu;
  if (!menu) return false;
  const auto pick = [&] {
    if (menu->selected < menu->options.size()) pick_option(app, menu->options[menu->selected]);
  };
  if (e.kind == InputEvent::Kind::Text) {
    if (e.text == " " && !free) {
      pick();
      return true;
    }
    menu.reset();
    return false;
  }
  if (e.kind != InputEvent::Kind::Key || !e.pressed) return false;
  switch (e.key) {
    case Key::Up:
      if (!no_modifier(e.mods)) return false;
      if (!menu->options.empty()) menu->selected = (menu->selected + menu->options.size() - 1) % menu->options.size();
      return true;
    case Key::Escape:
      menu.reset();
      return true;
    case Key::Enter:
    case Key::KeypadEnter:
      pick();
      return true;
    case Key::Down:
      // With no modifier: the next item, from the last to the first.
      if (!no_modifier(e.mods)) return false;
      if (!menu->options.empty()) menu->selected = (menu->selected + 1) % menu->options.size();
      return true;
    case Key::Space:
      return false;
    default:
      menu.reset();
      return false;
  }
}

}  // namespace

void pick_option(CadApp& app, std::string keyword) {
  app.canvas.dyn.menu.reset();
  app.command_line.input.clear();
  if (auto r = app.session.input(engine::Input::keyword(std::move(keyword))); !r) app.session.echo(r.error().display());
}

void add_history(CmdLine& line, std::string text) {
  line.history.push_back(std::move(text));
  if (line.history.size() > kMaxHistory) line.history.erase(line.history.begin());
}

void keyboard(CadApp& app, std::span<const InputEvent> events, bool text_field_focused) {
  if (text_field_focused) return;
  CmdLine& line = app.command_line;
  if (std::vector<doc::Handle> selection = app.session.selection(); selection != line.seen_selection) {
    line.seen_selection = std::move(selection);
    line.typed = false;
  }
  // A menu left open over other keywords (the prompt moved on) closes.
  if (std::optional<canvas::OptionsMenu>& menu = app.canvas.dyn.menu) {
    const std::optional<engine::Prompt> prompt = app.session.current_prompt();
    const std::vector<std::string> none;
    if (!dynamic_prompts(app) || menu->options != (prompt ? prompt->keywords : none)) menu.reset();
  }
  for (const InputEvent& e : events) {
    if (options_menu_event(app, e, free_text(app.session))) continue;
    // The grip fields and dynamic input see the keys next.
    if (!app.canvas.dyn.menu && dyninput::command_line_event(app, e, !free_text(app.session))) continue;
    if (e.kind == InputEvent::Kind::Text) {
      if (e.text == "\t") {
        tab(app);
      } else if (e.text == " " && !free_text(app.session)) {
        submit(app);
      } else {
        line.input += e.text;
      }
    } else if (e.kind == InputEvent::Kind::Key && e.pressed) {
      handle_key(app, e);
    } else {
      continue;
    }
    if (!line.input.empty()) line.typed = true;
  }
}

void tab(CadApp& app) {
  CmdLine& line = app.command_line;
  const std::vector<Suggestion> list = suggestions(app.session.registry, line.input);
  if (!list.empty()) {
    line.input = list.front().name;
  } else {
    app.canvas.cycle_request = true;  // nothing to complete: the next snap candidate
  }
}

void submit(CadApp& app) {
  CmdLine& line = app.command_line;
  std::string text = std::exchange(line.input, {});
  line.browse.reset();
  if (!trim_white_space(text).empty() && !app.session.running) add_history(line, text);
  // The canvas's command menu offers it again as recent input.
  menus::context_menu::note_input(app, text);
  if (!text.empty()) {
    (void)app.cmdline(text);
    return;
  }
  if (auto r = app.session.input(engine::Input::enter()); !r) app.session.echo(r.error().display());
}

}  // namespace kavrel::ui::cmdline
