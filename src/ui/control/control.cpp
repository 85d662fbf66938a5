// The control methods: synthetic input, window and application methods, the
// interface state, screenshots, and the command-line and command methods.
#include "ui/control/control.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "commands/file/file.hpp"
#include "engine/registry.hpp"
#include "io/plot/plotter.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/control/widgets.hpp"
#include "ui/menus/menu_tree.hpp"
#include "ui/platform/window_shell.hpp"

namespace kavrel::ui::control {

namespace {

// [SECTION] Parameters

const JsonValue* param(const JsonValue& params, std::string_view key) {
  // A missing key and parameters that are no object look the same to callers. A key given as JSON
  // null is still found, so callers check the type as well.
  return params.is_object() ? params.find(key) : nullptr;
}
// A value of another type counts as absent: a number under "text" gives no text rather than a
// converted one.
std::optional<std::string> text_param(const JsonValue& params, std::string_view key) {
  const JsonValue* v = param(params, key);
  if (!v || !v->is_string()) return std::nullopt;
  return *v->if_string();
}
std::optional<double> number_param(const JsonValue& params, std::string_view key) {
  const JsonValue* v = param(params, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->as_f64();
}
// Anything that yields no boolean reads as false, so an option left out is switched off.
bool flag(const JsonValue& params, std::string_view key) {
  const JsonValue* v = param(params, key);
  return v && v->as_bool().value_or(false);
}

JsonValue wrap(const std::expected<JsonValue, std::string>& r) { return r ? ok(*r) : err(r.error()); }

// [SECTION] Synthetic input

int button_of(const JsonValue& params) {
  // An empty optional equals no string, so a missing button and an unknown name both end up as the
  // left button, 0.
  const auto b = text_param(params, "button");
  if (b == "right") return 1;
  if (b == "middle") return 2;
  return 0;
}

std::optional<Key> key_of(std::string_view text) {
  // The names below are only tried for a text key_from_name does not know, and they ignore case:
  // "ESC" works as well as "esc".
  if (auto k = key_from_name(text)) return k;
  const std::string lower = ascii_lowercase(text);
  if (lower == "return" || lower == "enter") return Key::Enter;
  if (lower == "esc" || lower == "escape") return Key::Escape;
  if (lower == "tab") return Key::Tab;
  if (lower == "backspace") return Key::Backspace;
  if (lower == "delete") return Key::Delete;
  if (lower == "space") return Key::Space;
  return std::nullopt;
}

JsonValue ui_key(CadApp& app, const JsonValue& params) {
  const auto text = text_param(params, "key");
  const auto key = text ? key_of(*text) : std::nullopt;
  if (!key) return err("unknown key");
  // One command modifier on this platform: Control.
  const Modifiers mods{flag(params, "ctrl") || flag(params, "cmd"), flag(params, "shift"), flag(params, "alt"),
                       /*super=*/false};
  // Press and release are queued as a pair, so no key stays held. The reply says that they were
  // queued, not that they had an effect.
  app.queue_input(InputEvent::key_event(*key, true, mods));
  app.queue_input(InputEvent::key_event(*key, false, mods));
  return ok(nullptr);
}

JsonValue ui_pointer_events(CadApp& app, std::string_view method, const JsonValue& params) {
  const auto x = number_param(params, "x");
  const auto y = number_param(params, "y");
  // Checked before anything is queued, so a refused request leaves no half gesture behind.
  if (!x || !y) return err("missing x/y");
  const float fx = static_cast<float>(*x);
  const float fy = static_cast<float>(*y);
  if (method == "ui.move") {
    app.queue_input(InputEvent::pointer_move(fx, fy));
    return ok(nullptr);
  }
  const int button = button_of(params);
  if (method == "ui.click") {
    // A click takes only Control and Shift from the request; the other two modifiers stay off,
    // unlike in ui_key.
    const Modifiers mods{flag(params, "ctrl"), flag(params, "shift"), false, false};
    // The pointer is moved to the spot first, so the press does not arrive while it is still
    // somewhere else.
    app.queue_input(InputEvent::pointer_move(fx, fy));
    app.queue_input(InputEvent::pointer_button(button, true, fx, fy, mods));
    app.queue_input(InputEvent::pointer_button(button, false, fx, fy, mods));
    // The closing move carries no modifiers, in contrast to the press and release before it.
    if (mods.ctrl || mods.shift) app.queue_input(InputEvent::pointer_move(fx, fy));
    return ok(nullptr);
  }
  // ui.drag
  const JsonValue* to = param(params, "to");
  const JsonArray* pair = to ? to->if_array() : nullptr;
  // Also tested before the first event is queued, because a press without its release would leave
  // the button down. Elements after the second are ignored.
  if (!pair || pair->size() < 2 || !(*pair)[0].is_number() || !(*pair)[1].is_number()) {
    return err("missing to: [x, y]");
  }
  const double tx = *(*pair)[0].as_f64();
  const double ty = *(*pair)[1].as_f64();
  app.queue_input(InputEvent::pointer_move(fx, fy));
  app.queue_input(InputEvent::pointer_button(button, true, fx, fy));
  // Eight equal steps, computed in double and narrowed last. From (0, 0) to (80, 40) they run (10,
  // 5), (20, 10) up to (80, 40), so the release happens where the last move ended.
  for (int k = 1; k <= 8; ++k) {
    app.queue_input(InputEvent::pointer_move(static_cast<float>(*x + (tx - *x) * k / 8),
                                             static_cast<float>(*y + (ty - *y) * k / 8)));
  }
  app.queue_input(InputEvent::pointer_button(button, false, static_cast<float>(tx), static_cast<float>(ty)));
  return ok(nullptr);
}

JsonValue world_json(geom::Vec2 p) {
  // JSON has no notation for infinities or NaN, so such a coordinate is sent as null.
  const auto num = [](double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); };
  return JsonArray{num(p.x), num(p.y)};
}

// Window coordinates go through the canvas's view; before the canvas was
// first drawn there is none and the numbers are drawing coordinates.
JsonValue ui_pointer(CadApp& app, const JsonValue& params) {
  const auto x = number_param(params, "x");
  const auto y = number_param(params, "y");
  if (!x || !y) return err("missing x/y");
  const auto space = text_param(params, "space");
  // The canvas's rectangle with the view shown now: a zoom earlier in this
  // frame (a request just before this one) has not been drawn yet, and the
  // next frame draws it.
  std::optional<canvas::ScreenView> view = app.canvas.view;
  if (const auto& from = app.canvas.view_made_from; view && from && app.session.state()) {
    const engine::View now = app.session.state()->view();
    // view_made_from holds the centre and height the kept view was built with. If either differs
    // now, the view is rebuilt for the same rectangle.
    if (now.center != from->first || now.height != from->second) {
      view = canvas::ScreenView::fit(view->rect, now.center, now.height);
    }
  }
  geom::Vec2 world{*x, *y};
  // Without "space", or with "world", the numbers already are drawing coordinates; any other text
  // makes them window coordinates.
  if (space && *space != "world" && view) {
    world = view->to_world(canvas::ScreenPt{static_cast<float>(*x), static_cast<float>(*y)});
  }
  app.session.cursor = world;
  // The kept snap is dropped as the cursor is placed by hand, so it cannot linger from an earlier
  // position.
  app.canvas.snap.reset();
  app.canvas.cursor = world;
  if (text_param(params, "action") == "move") {
    // The cursor is already set; the queued move takes the window's pointer to the same place.
    // With no view there is no window position to compute, so nothing is queued.
    if (view) {
      const canvas::ScreenPt at = view->to_screen(world);
      app.queue_input(InputEvent::pointer_move(at.x, at.y));
    }
    return ok(JsonObject{{"world", world_json(world)}});
  }
  engine::Result fed;
  // The right button acts as Enter whether or not a command is running, and the position is not
  // passed on.
  if (text_param(params, "button") == "right") {
    fed = app.session.input(engine::Input::enter());
  } else if (!app.session.running) {
    // Starts or ends an implied selection window, or picks an object.
    fed = app.session.idle_click(flag(params, "shift"), world.x, world.y);
  } else {
    fed = app.session.input(engine::Input::point(world).with_shift(flag(params, "shift")));
  }
  if (!fed) return err(fed.error().display());
  // The state is read after the input was fed, so the client sees the prompt that follows its
  // click.
  return ok(JsonObject{{"state", cmdline_state(app)}, {"world", world_json(world)}});
}

// [SECTION] Interface state

JsonValue ui_set(CadApp& app, const JsonValue& params) {
  // The request is laid over the complete current state, so a client may send just the members it
  // wants to change. The reply is the whole state as it stands afterwards.
  JsonValue merged = ui_state_json(app.ui_state);
  if (params.is_object()) {
    for (const JsonMember& m : *params.if_object()) merged.if_object()->set(m.key, m.value);
  }
  auto state = read_ui_state(merged, app.ui_state);
  if (!state) return err(state.error());
  // Both checks work on a separate copy. Only when reading and validation succeed is it moved into
  // the application, so a refused request changes nothing.
  if (auto valid = state->docking.validate(); !valid) return err(valid.error());
  app.ui_state = std::move(*state);
  return ok(ui_state_json(app.ui_state));
}

// [SECTION] Command line

JsonValue output_since(const CadApp& app, std::size_t from) {
  JsonArray out;
  for (std::size_t i = from; i < app.session.history.size(); ++i) out.emplace_back(app.session.history[i]);
  return out;
}

JsonValue with_output(const CadApp& app, std::size_t from, const std::optional<std::string>& error) {
  JsonValue state = cmdline_state(app);
  state.if_object()->set("output", output_since(app, from));
  // The error goes inside a successful reply, next to the prompt and the output. A client has to
  // look for "error" in the result, since "ok" is true here even when the input was refused.
  if (error) state.if_object()->set("error", *error);
  return ok(std::move(state));
}

JsonValue cmdline_input(CadApp& app, const JsonValue& params) {
  const std::size_t from = app.session.history.size();
  // A missing text is entered as an empty line.
  const std::optional<std::string> error = app.cmdline(text_param(params, "text").value_or(""));
  return with_output(app, from, error);
}

JsonValue cmdline_key(CadApp& app, const JsonValue& params) {
  const std::string key = ascii_lowercase(text_param(params, "key").value_or("enter"));
  const std::size_t from = app.session.history.size();
  std::optional<std::string> error;
  // Only Escape and its short form cancel; every other key name, and a missing one, counts as
  // Enter.
  if (key == "esc" || key == "escape") {
    app.session.cancel();
  } else if (auto r = app.session.input(engine::Input::enter()); !r) {
    error = r.error().display();
    // Echoed before with_output gathers the history for the reply.
    app.session.echo(*error);
  }
  return with_output(app, from, error);
}

JsonValue cmdline_script(CadApp& app, const JsonValue& params) {
  const std::size_t from = app.session.history.size();
  // In contrast to cmdline_input, a failing script gives an error reply without the output or the
  // state.
  if (auto r = app.session.script(text_param(params, "text").value_or("")); !r) return err(r.error().display());
  return ok(JsonObject{{"output", output_since(app, from)}, {"state", cmdline_state(app)}});
}

// The "command" parameter, else "id".
std::optional<std::string> command_name(const JsonValue& params) {
  auto name = text_param(params, "command");
  return name ? name : text_param(params, "id");
}

// A client's quit drops unsaved work only when it says so with "discard":
// true, as a scripted Close All; otherwise nothing is closed. With it, the
// flags a finished closing flow sets let the window's close through.
JsonValue quit(CadApp& app, ShellControl& shell, std::string_view id, const JsonValue& params) {
  // Lists every open document's index, 0, 1, 2 for three of them, so that the check below covers
  // them all and not just the current one.
  std::vector<std::size_t> all(app.session.documents.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  if (auto refused = commands::file::refuse_unsaved(id, app.session, all, params); !refused) {
    return err(refused.error().display());
  }
  // Both flags are set before the close is requested, so they are in place when the window handles
  // it.
  app.allow_close = true;
  app.quit_request = true;
  shell.close();
  return ok(nullptr);
}

JsonValue run_command(CadApp& app, ShellControl& shell, const JsonValue& params) {
  const auto name = command_name(params);
  if (!name) return err("missing `command`");
  const JsonValue* args = param(params, "params");
  // Missing and null parameters both become an empty object, so commands without arguments can be
  // called with the name alone.
  const JsonValue given = args && !args->is_null() ? *args : JsonValue(JsonObject{});
  // Quitting needs the shell, which app.run is not given. On this way "discard" is read from the
  // inner "params", while app.quit reads it from the top level.
  if (*name == "ui.quit") return quit(app, shell, *name, given);
  return wrap(app.run(*name, given));
}

JsonValue inspect_drawing(CadApp& app, const JsonValue& params) {
  auto r = app.session.execute("drawing.inspect", params);
  return r ? ok(std::move(*r)) : err(r.error().display());
}

// [SECTION] Screenshots

// 64 random bits as hex: a picture's name nobody can guess ahead of time.
std::string unpredictable_name() {
  std::random_device source;
  // Two draws of 32 bits make the 64: the first is shifted to the upper half, the second fills the
  // lower.
  const std::uint64_t bits = (std::uint64_t{source()} << 32) ^ source();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Takes four bits at a time from the top: shift 60 for the first digit, 0 for the sixteenth.
  // Leading zeros are kept, so the name always has 16 digits.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = kHex[(bits >> (60 - 4 * i)) & 0xf];
  return out;
}

std::string codec_error(const std::filesystem::path& path) {
  return "cannot write " + utf8_lossy(path.string()) + ": the file name's extension names no image format";
}

}  // namespace

// Together with err this fixes the reply's shape: "ok" is always present, beside "result" on
// success and "error" on failure.
JsonValue ok(JsonValue value) { return JsonObject{{"ok", true}, {"result", std::move(value)}}; }
JsonValue err(std::string_view text) { return JsonObject{{"error", std::string(text)}, {"ok", false}}; }

JsonValue cmdline_state(const CadApp& app) {
  const engine::Session& s = app.session;
  JsonObject o;
  o.set("prompt", s.prompt_text());
  o.set("running", s.running ? JsonValue(s.running->id) : JsonValue(nullptr));
  const std::optional<engine::Prompt> prompt = s.current_prompt();
  JsonArray keywords;
  JsonValue accept = nullptr;
  if (prompt) {
    for (const std::string& k : prompt->keywords) keywords.emplace_back(k);
    const engine::Accept& a = prompt->accept;
    // A prompt that accepts nothing leaves "accept" null, the same as having no prompt.
    if (a != engine::Accept{}) {
      accept = JsonObject{{"point", a.point}, {"number", a.number}, {"text", a.text}, {"select", a.select},
                          {"enter", a.enter}};
    }
  }
  o.set("keywords", std::move(keywords));
  o.set("accept", std::move(accept));
  o.set("buffer", app.input_text());
  JsonArray history;
  const std::size_t n = s.history.size();
  // Only the last 20 lines are sent: with 25 the loop starts at 5. The test comes before the
  // subtraction because n is unsigned and n - 20 would wrap for a short history.
  for (std::size_t i = n > 20 ? n - 20 : 0; i < n; ++i) history.emplace_back(s.history[i]);
  o.set("history", std::move(history));
  o.set("historyExpanded", app.command_line.history_expanded);
  return o;
}

JsonValue all_commands(const CadApp& app) {
  JsonArray out;
  for (const engine::CommandSpec& row : app.session.registry.rows) out.push_back(row.info(app.session));
  // The interface's own commands follow the registry's rows. They are marked with "ui" and always
  // reported as enabled.
  for (const menus::UiCommand& row : menus::ui_commands()) {
    JsonArray menu;
    for (std::string_view title : row.menu) menu.emplace_back(std::string(title));
    JsonValue shortcut = nullptr;
    if (row.shortcut) shortcut = std::string(*row.shortcut);
    out.push_back(JsonObject{{"enabled", true},
                             {"id", std::string(row.id)},
                             {"label", std::string(row.label)},
                             {"menu", std::move(menu)},
                             {"shortcut", std::move(shortcut)},
                             {"ui", true}});
  }
  return out;
}

JsonValue menu_list(const CadApp& app) {
  JsonArray out;
  for (const auto& [title, entries] : menus::tree(app.session)) {
    JsonArray children;
    children.reserve(entries.size());
    for (const menus::MenuEntry& e : entries) children.push_back(menus::entry_json(e));
    out.push_back(JsonObject{{"children", std::move(children)}, {"label", title}});
  }
  return out;
}

JsonValue render_picture(const CadApp& app, const JsonValue& params) {
  const auto side = [&](std::string_view key, double fallback) {
    // Clamped while still a double, because converting a value outside the integer's range is
    // undefined: 100000 becomes 8192 and 5 becomes 16.
    const double v = std::clamp(number_param(params, key).value_or(fallback), 16.0, 8192.0);
    return static_cast<std::uint32_t>(v);
  };
  const std::uint32_t width = side("width", 1600);
  const std::uint32_t height = side("height", 1000);
  const engine::DocState* doc = app.session.state();
  if (doc == nullptr) return err("no drawing");
  const doc::Space space = canvas::display_space(app.session);
  const JsonValue* fit = param(params, "fit");
  std::expected<std::string, io::IoError> png;
  // Only an explicit false keeps the current view; a missing "fit", true or any other type frames
  // the drawing.
  if (fit && fit->is_bool() && !*fit->as_bool()) {
    const engine::View v = doc->view();
    // The third value is pixels per drawing unit: 1000 pixels for a view 50 high give 20. The
    // lower bound keeps a view height of 0 from dividing by zero.
    png = io::png_at(*doc->drawing, space,
                 raster::View{v.center.x, v.center.y, height / std::max(v.height, 1e-12), width, height});
  } else {
    png = io::png_framed(*doc->drawing, space, width, height, std::nullopt);
  }
  // A drawing past a drawing limit says so; the rasteriser's own failure
  // arrives as "render failed".
  if (!png) return err(png.error().display());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(png->data());
  // Counts the PNG itself, not the longer base64 text.
  JsonObject o{{"bytes", static_cast<std::uint64_t>(png->size())},
               {"height", height},
               {"pngBase64", commands::file::base64_encode({bytes, png->size()})},
               {"width", width}};
  if (const auto path = text_param(params, "path")) {
    // A failed write turns the whole reply into an error, so a reply that contains "path" means
    // the file was written.
    if (auto saved = write_file_atomic(std::filesystem::path(*path), *png); !saved) return err(saved.error());
    o.set("path", *path);
  }
  return ok(std::move(o));
}

std::optional<std::filesystem::path> picture_folder(const char* runtime_dir,
                                                    const std::optional<std::filesystem::path>& settings_dir) {
  // The null test must come first, as a path cannot be built from a null pointer. A relative
  // folder is passed over because it would depend on the working directory.
  if (runtime_dir != nullptr && std::filesystem::path(runtime_dir).is_absolute()) {
    return std::filesystem::path(runtime_dir) / "kavrel";
  }
  // With neither folder the result is empty, and save_screenshot then insists on an explicit path.
  if (settings_dir) return *settings_dir / "pictures";
  return std::nullopt;
}

JsonValue save_screenshot(const Capture& picture, const std::optional<std::string>& path,
                          const std::optional<std::filesystem::path>& folder) {
  // Negative sizes become 0 before the conversion, which would otherwise turn -1 into a huge
  // number.
  const std::uint64_t w = picture.width > 0 ? static_cast<std::uint64_t>(picture.width) : 0;
  const std::uint64_t h = picture.height > 0 ? static_cast<std::uint64_t>(picture.height) : 0;
  // The product is taken in 64 bits: 1920 by 1080 needs 8294400 bytes. A longer buffer is
  // accepted, a shorter one would be read past its end.
  if (w == 0 || h == 0 || w > UINT32_MAX || h > UINT32_MAX || picture.rgba.size() < w * h * 4) {
    return err("bad image");
  }
  std::filesystem::path target;
  if (path) {
    target = *path;
  } else {
    if (!folder) return err("no private folder for the picture (no runtime or settings folder): give a \"path\"");
    // The folder is made only when a name has to be chosen; an explicit path never touches it.
    if (auto made = ensure_private_dir(*folder); !made) return err(made.error());
    target = *folder / ("kavrel-shot-" + unpredictable_name() + ".png");
  }
  // Tested before the encoding work and without regard to case: "a.PNG" passes, "a.jpg" and a name
  // without extension do not.
  if (ascii_lowercase(target.extension().string()) != ".png") return err(codec_error(target));
  std::vector<std::uint8_t> png;
  // The encoder hands its output to a plain C function, so the lambda captures nothing and gets
  // the vector through ctx. It appends, which also suits output that arrives in pieces.
  const int written = stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(ctx);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
      },
      &png, picture.width, picture.height, 4, picture.rgba.data(), picture.width * 4);
  if (written == 0) return err("cannot encode the picture as PNG");
  // Private access applies to a path named by the client as well as to the generated name.
  if (auto saved = write_file_atomic(target, png, FileAccess::Private); !saved) return err(saved.error());
  return ok(JsonObject{{"height", picture.height}, {"path", utf8_lossy(target.string())}, {"width", picture.width}});
}

HandlerResult handle(CadApp& app, ShellControl& shell, std::string_view method, const JsonValue& params) {
  // The methods fall into two kinds. Those that queue input events reply before the events are
  // handled, while the others act on the application at once, so their reply can already report
  // the outcome.
  if (method == "ui.key") return ui_key(app, params);
  if (method == "ui.text") {
    app.queue_input(InputEvent::text_event(text_param(params, "text").value_or("")));
    return ok(nullptr);
  }
  if (method == "ui.move" || method == "ui.click" || method == "ui.drag") {
    return ui_pointer_events(app, method, params);
  }
  if (method == "ui.focus") {
    shell.focus();
    return ok(nullptr);
  }
  if (method == "ui.resize") {
    const auto w = number_param(params, "width");
    const auto h = number_param(params, "height");
    if (!w || !h) return err("missing width/height");
    // Converted with saturation, then clamped: 1e20 becomes the largest int and then 16384, -5
    // becomes 1.
    shell.resize(std::clamp(saturating_cast<int>(*w), 1, 16384), std::clamp(saturating_cast<int>(*h), 1, 16384));
    return ok(nullptr);
  }
  if (method == "ui.set") return ui_set(app, params);
  if (method == "app.quit") return quit(app, shell, method, params);
  if (method == "app.open") {
    const auto path = text_param(params, "path");
    if (!path) return err("missing path");
    // As an open from the menu: the first frame fits the drawing to the
    // canvas as it is then, and the reader's notes reach the history.
    auto result = app.run("open", JsonObject{{"path", *path}});
    // Given the result before it is wrapped, and also when the open failed.
    app.opened(result);
    return wrap(result);
  }
  // A path given as text selects the save under that name; without one the current name is used.
  // The parameters are passed on unchanged either way.
  if (method == "app.save") return wrap(app.run(text_param(params, "path") ? "saveas" : "qsave", params));
  // No picture exists at this point, so the reply is a marker with the wanted path instead of
  // JSON.
  if (method == "ui.screenshot") return DeferredScreenshot{text_param(params, "path")};
  if (method == "command" || method == "engine.execute") return run_command(app, shell, params);
  if (method == "engine.commands") return ok(all_commands(app));
  if (method == "cmdline.state") return ok(cmdline_state(app));
  if (method == "cmdline.input") return cmdline_input(app, params);
  if (method == "cmdline.key") return cmdline_key(app, params);
  if (method == "cmdline.script") return cmdline_script(app, params);
  if (method == "drawing.inspect" || method == "document.inspect") return inspect_drawing(app, params);
  if (method == "ui.elements") return ok(elements(params));
  if (method == "ui.inspect") return ok(inspect(app));
  if (method == "ui.pointer") return ui_pointer(app, params);
  if (method == "ui.render") return render_picture(app, params);
  if (method == "ui.menu.list") return ok(menu_list(app));
  if (method == "ui.menu.invoke") {
    const auto name = command_name(params);
    if (!name) return err("missing `command`");
    // Typed text still waiting in the command line is cleared first, so it does not mix with the
    // command started next.
    app.clear_input();
    app.start(*name);
    return ok(cmdline_state(app));
  }
  // Names are compared exactly, so a different case ends here too.
  return err("unknown method `" + std::string(method) + "`");
}

}  // namespace kavrel::ui::control
