// The control methods run through the frame loop's hand-over: replies and
// their errors, synthetic input and its delivery, the interface state, the
// command line, and screenshots finished frames later.
#include "ui/control/control.hpp"

#include <stb_image.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/cow.hpp"
#include "base/file_io.hpp"
#include "base/json.hpp"
#include "commands/file/file.hpp"
#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/text.hpp"
#include "headless_app.hpp"
#include "plot_harness.hpp"
#include "support/attribute_block.hpp"

namespace kavrel::ui::control {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;
using K = InputEvent::Kind;

// Drives the control interface as a client would, with method names and JSON parameters, and
// checks the reply and its effect on the app or window. Many tests call the handler directly and
// get the reply at once; a request answered later comes back here as the string "deferred".
// Synthetic input is queued and takes effect as frames run, so tests of its effect run frames
// first. Screenshot requests go through the request queue instead: one frame picks them up and a
// later one answers. The last test checks that hand-over by itself.
JsonValue call(HeadlessApp& h, std::string_view method, JsonValue params = JsonObject{}) {
  auto r = handle(h.app, h.shell, method, params);
  const JsonValue* v = std::get_if<JsonValue>(&r);
  return v ? *v : JsonValue("deferred");
}

// Gives an empty string when the reply has no error or one that is not a string, so comparing with
// "" asserts that the call was not refused.
std::string error_of(const JsonValue& reply) {
  const JsonValue* e = reply.find("error");
  return e && e->is_string() ? *e->if_string() : std::string();
}

TEST(ControlMethods, ErrorsTable) {
  HeadlessApp h;
  // Method, parameters and the start of the expected error. Method names are case-sensitive, so
  // "UI.key" is unknown, while coordinates must be real JSON numbers: "1" as a string counts as
  // missing.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"UI.key", "{}", "unknown method `UI.key`"},
      {"", "{}", "unknown method ``"},
      {"ui.key", "{}", "unknown key"},
      {"ui.key", R"({"key": "loud"})", "unknown key"},
      {"ui.move", R"({"x": 1})", "missing x/y"},
      {"ui.click", R"({"x": "1", "y": 2})", "missing x/y"},
      {"ui.drag", R"({"y": 1, "to": 3})", "missing x/y"},
      {"ui.drag", R"({"x": 0, "y": 1, "to": [3]})", "missing to: [x, y]"},
      {"ui.drag", R"({"x": 0, "y": 1, "to": ["a", 3]})", "missing to: [x, y]"},
      {"ui.resize", R"({"width": 800})", "missing width/height"},
      {"app.open", "{}", "missing path"},
      {"command", R"({"params": {}})", "missing `command`"},
      {"command", R"({"command": "nosuch"})", "unknown command `nosuch`"},
      {"ui.set", R"({"showToolbar": 1})", "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& [method, params, want] : cases) {
    const JsonValue reply = call(h, method, *parse_json(params));
    EXPECT_EQ(reply.find("ok")->as_bool(), false) << method << " " << params;
    // The expected text is a prefix, because a message may go on with more detail.
    EXPECT_TRUE(error_of(reply).starts_with(want)) << method << " " << params << ": " << error_of(reply);
  }
  // Refused requests queue nothing.
  EXPECT_FALSE(h.app.has_queued_input());
}

TEST(ControlMethods, InputEventsAreQueuedAsAUserWouldMakeThem) {
  HeadlessApp h;
  // Key names ignore case and have aliases: "enter" and "RETURN" give the same key, and "Esc"
  // stands for Escape.
  const std::pair<const char*, Key> keys[] = {{"enter", Key::Enter}, {"RETURN", Key::Enter}, {"Esc", Key::Escape},
                                              {"F5", Key::F5},       {"A", Key::A},          {"Space", Key::Space}};
  for (const auto& [name, key] : keys) {
    ASSERT_EQ(call(h, "ui.key", JsonObject{{"key", name}, {"cmd", true}}), ok(nullptr)) << name;
    const auto& q = h.app.queued_input();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].key, key) << name;
    EXPECT_TRUE(q[0].pressed);
    EXPECT_FALSE(q[1].pressed);
    EXPECT_TRUE(q[0].mods.ctrl);  // the command modifier
    // The frame takes the press and release out of the queue, so the next key again finds exactly
    // two events.
    h.frames(1);
  }
  EXPECT_EQ(call(h, "ui.click", JsonObject{{"x", 5}, {"y", 6}, {"shift", true}, {"button", "middle"}}), ok(nullptr));
  EXPECT_EQ(h.app.queued_input().size(), 4u);
  // The press comes second in the queue, and "middle" is button number 2.
  EXPECT_EQ(h.app.queued_input()[1].button, 2);
  // The click must be gone from the queue before the drag, whose events are counted from index 0.
  h.frames(8);
  EXPECT_EQ(call(h, "ui.drag", *parse_json(R"({"x": 0, "y": 0, "to": [80, 40, 7]})")), ok(nullptr));
  const auto& q = h.app.queued_input();
  // Two events come first, then eight moves at indices 2 to 9, then the release at 10. The moves
  // split the way evenly: 80 / 8 = 10 and 40 / 8 = 5 for the first one, and the last lands on the
  // target at x 80. The third number in "to" is ignored.
  ASSERT_EQ(q.size(), 11u);
  EXPECT_EQ(q[2].kind, K::PointerMove);
  EXPECT_EQ(q[2].x, 10);
  EXPECT_EQ(q[2].y, 5);
  EXPECT_EQ(q[9].x, 80);
  EXPECT_EQ(q[10].kind, K::PointerButton);
  EXPECT_FALSE(q[10].pressed);
}

TEST(ControlMethods, TypedTextAndEnterReachTheCommandLine) {
  HeadlessApp h;
  h.frames(2);
  call(h, "ui.text", JsonObject{{"text", "nosuch"}});
  call(h, "ui.key", JsonObject{{"key", "Enter"}});
  // Neither call above runs the command itself. The frames deliver the text and then Enter, which
  // submits the line and empties the buffer.
  h.frames(4);
  const JsonValue state = cmdline_state(h.app);
  EXPECT_EQ(*state.find("history"), JsonValue(JsonArray{"unknown command `nosuch`"}));
  EXPECT_EQ(*state.find("buffer"), JsonValue(""));
}

TEST(ControlMethods, CommandLineMethods) {
  HeadlessApp h;
  const JsonValue idle = call(h, "cmdline.state");
  // Comparing the whole text pins the reply's shape: an idle command line still sends its unset
  // members as null and its empty lists as [], so a client can rely on the keys being there.
  EXPECT_EQ(to_json(idle),
            R"({"ok":true,"result":{"accept":null,"buffer":"","history":[],"historyExpanded":false,)"
            R"("keywords":[],"prompt":"Command:","running":null}})");
  const JsonValue r = call(h, "cmdline.input", JsonObject{{"text", "nosuch"}});
  // The request succeeded although the command in it failed. The command's error is inside the
  // result and also among the output lines, whereas cmdline.script below reports a failing script
  // as a failed request.
  EXPECT_EQ(*r.find("ok"), JsonValue(true));
  EXPECT_EQ(*r.find("result")->find("error"), JsonValue("unknown command `nosuch`"));
  EXPECT_EQ(*r.find("result")->find("output"), JsonValue(JsonArray{"unknown command `nosuch`"}));
  const JsonValue esc = call(h, "cmdline.key", JsonObject{{"key", "ESCAPE"}});
  EXPECT_EQ(*esc.find("ok"), JsonValue(true));
  EXPECT_EQ(call(h, "cmdline.script", JsonObject{{"text", "nosuch"}}).find("ok")->as_bool(), false);
  for (int i = 0; i < 30; ++i) h.app.session.echo(std::to_string(i));
  // The state carries just a tail of the history: more than 30 lines are held by now, and 20 are
  // sent.
  EXPECT_EQ(call(h, "cmdline.state").find("result")->find("history")->if_array()->size(), 20u);
  EXPECT_TRUE(call(h, "engine.commands").find("result")->is_array());
}

TEST(ControlMethods, CommandCatalogueEndsWithTheInterfaceCommands) {
  HeadlessApp h;
  const JsonValue r = call(h, "engine.commands");
  const JsonArray& all = *r.find("result")->if_array();
  const std::size_t engine_rows = h.app.session.registry.rows.size();
  // The interface commands follow the engine's rows, so the last engine row sits at engine_rows -
  // 1 and has no "ui" member. Adding or removing an interface command changes the 49.
  ASSERT_EQ(all.size(), engine_rows + 49);
  EXPECT_EQ(all[engine_rows - 1].find("ui"), nullptr);
  EXPECT_EQ(to_json(all.back()),
            R"({"enabled":true,"id":"ui.quit","label":"Quit Kavrel","menu":[],"shortcut":"Cmd+Q","ui":true})");
}

TEST(ControlMethods, MenusAreListedAndInvokedAsPicked) {
  HeadlessApp h;
  const JsonValue list = call(h, "ui.menu.list");
  const JsonArray& menus = *list.find("result")->if_array();
  ASSERT_EQ(menus.size(), 11u);
  EXPECT_EQ(*menus[0].find("label"), JsonValue("File"));
  EXPECT_EQ(*menus[10].find("label"), JsonValue("Help"));
  EXPECT_FALSE(menus[0].find("children")->if_array()->empty());

  EXPECT_EQ(error_of(call(h, "ui.menu.invoke")), "missing `command`");
  // Text is left in the input on purpose: picking a menu item must discard it, or "half typed"
  // would end up as input to the line command that starts.
  h.layer.push(InputEvent::text_event("half typed"));
  h.frames(2);
  ASSERT_EQ(h.app.input_text(), "half typed");
  // The command may be named by "id" as well as by "command".
  const JsonValue started = call(h, "ui.menu.invoke", JsonObject{{"id", "line"}});
  EXPECT_EQ(*started.find("result")->find("running"), JsonValue("line"));
  EXPECT_EQ(*started.find("result")->find("buffer"), JsonValue(""));
  // A failure is echoed, not answered.
  const JsonValue unknown = call(h, "ui.menu.invoke", JsonObject{{"command", "nosuch"}});
  EXPECT_EQ(*unknown.find("ok"), JsonValue(true));
}

// A decoded picture with three bytes per pixel, row after row from the top. A pixel counts as lit
// when red, green and blue are all above 128, which finds a light line on a dark ground. The
// lookup does not check its range, so callers assert the decoded width first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  bool lit(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return p[0] > 128 && p[1] > 128 && p[2] > 128;
  }
};

// Yields a 0 by 0 picture when the base64 text or the image cannot be decoded, which then fails
// the caller's size check. The reply's "bytes" is compared with the decoded data, not with the
// longer base64 text.
Picture decoded(const JsonValue& reply) {
  const auto bytes = commands::file::base64_decode(*reply.find("result")->find("pngBase64")->if_string());
  Picture pic;
  if (!bytes) return pic;
  EXPECT_EQ(reply.find("result")->find("bytes")->as_u64(), bytes->size());
  int channels = 0;
  // Asking for three channels makes the layout fixed, whatever the file itself stores. The buffer
  // belongs to the image library, so it is copied and then released.
  stbi_uc* data = stbi_load_from_memory(bytes->data(), static_cast<int>(bytes->size()), &pic.width, &pic.height,
                                        &channels, 3);
  if (data == nullptr) return pic;
  pic.rgb.assign(data, data + static_cast<std::size_t>(pic.width) * pic.height * 3);
  stbi_image_free(data);
  return pic;
}

TEST(ControlMethods, RenderedPictures) {
  HeadlessApp h;
  // The empty line at the end finishes the line command, which would otherwise go on asking for
  // points.
  ASSERT_TRUE(h.app.session.script("line\n0,0\n4,0\n\n"));
  // Parameters with the width and height they lead to. Sizes are held between 16 and 8192, so 4
  // becomes 16 and 100000 becomes 8192; fractions are cut off, so 640.9 gives 640; a value that is
  // not a number falls back to the default, 1000 for the height.
  const std::tuple<const char*, int, int> sizes[] = {
      {"{}", 1600, 1000},
      {R"({"width": 4, "height": 20})", 16, 20},
      {R"({"width": 100000, "height": 16.5})", 8192, 16},
      {R"({"width": 640.9, "height": "tall"})", 640, 1000},
  };
  for (const auto& [params, w, hgt] : sizes) {
    const JsonValue r = call(h, "ui.render", *parse_json(params));
    ASSERT_EQ(*r.find("ok"), JsonValue(true)) << params;
    EXPECT_EQ(*r.find("result")->find("width"), JsonValue(w)) << params;
    const Picture pic = decoded(r);
    EXPECT_EQ(pic.width, w) << params;
    EXPECT_EQ(pic.height, hgt) << params;
  }

  // The drawing's own view: 20 units high into 1000 pixels is 50 per unit
  // around the view's centre, so the line from x 0 to 4 spans pixels 500-700.
  ASSERT_TRUE(h.app.session.state_mut());
  (*h.app.session.state_mut())->set_view_quiet(engine::View{{0, 0}, 20});
  const Picture own = decoded(call(h, "ui.render", *parse_json(R"({"fit": false, "width": 1000, "height": 1000})")));
  ASSERT_EQ(own.width, 1000);
  // Pixel 600 is drawing x (600 - 500) / 50 = 2, on the line. Pixels 750 and 450 are x 5 and x -1,
  // past either end.
  EXPECT_TRUE(own.lit(600, 500));
  EXPECT_FALSE(own.lit(750, 500));
  EXPECT_FALSE(own.lit(450, 500));
  // Fitted (also for "fit" 0): the line crosses the middle of the picture.
  const Picture fitted = decoded(call(h, "ui.render", *parse_json(R"({"fit": 0, "width": 1000, "height": 1000})")));
  ASSERT_EQ(fitted.width, 1000);
  EXPECT_TRUE(fitted.lit(500, 500));
  // In the drawing's own view this pixel would be x -8 and dark. Finding it lit shows that the
  // number 0 does not count as false for "fit".
  EXPECT_TRUE(fitted.lit(100, 500));

  // The process id in the name keeps test runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("kavrel-render-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string to = (dir / "plan.png").string();
  const JsonValue saved = call(h, "ui.render", JsonObject{{"path", to}});
  EXPECT_EQ(*saved.find("result")->find("path"), JsonValue(to));
  EXPECT_EQ(fs::file_size(to), saved.find("result")->find("bytes")->as_u64());
  // A missing parent folder is not created; the write is refused and leaves nothing behind.
  const std::string nowhere = (dir / "missing" / "plan.png").string();
  const JsonValue refused = call(h, "ui.render", JsonObject{{"path", nowhere}});
  EXPECT_EQ(*refused.find("ok"), JsonValue(false));
  EXPECT_FALSE(error_of(refused).empty());
  EXPECT_FALSE(fs::exists(nowhere));
  fs::remove_all(dir);

  while (h.app.session.has_document()) h.app.session.documents.pop_back();
  EXPECT_EQ(error_of(call(h, "ui.render")), "no drawing");
}

// A drawing past what one picture can draw is refused with the reason, not
// a bare "render failed". (Each copy of the attribute-only block counts
// against the expansion limit; none draws, so the test stays fast.)
TEST(ControlMethods, RenderPastTheDrawingLimitSaysWhy) {
  HeadlessApp h;
  doc::Drawing d = doc::Drawing::new_imperial();
  kavrel::test::add_attribute_only_block(d, "B");
  // The arrays hold 2000 x 1000 = 2,000,000 copies and 2 x 1 = 2 copies, and the sum of 2,000,002
  // is past the limit.
  for (const auto& [cols, rows] : {std::pair{2000u, 1000u}, std::pair{2u, 1u}}) {
    doc::Insert copies;
    copies.block = "B";
    copies.cols = cols;
    copies.rows = rows;
    copies.col_spacing = copies.row_spacing = 1;
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, copies));
  }
  h.app.session.open_drawing(std::move(d), "Copies", std::nullopt);
  const JsonValue r = call(h, "ui.render", JsonObject{{"width", 64}, {"height", 64}});
  EXPECT_EQ(error_of(r), "The plot would be incomplete: the drawing holds more than one plot can draw.");
}

TEST(ControlMethods, InterfaceStateMerges) {
  HeadlessApp h;
  // An unknown key is skipped without an error, and the known one beside it still applies. The
  // reply holds the merged state.
  const JsonValue r = call(h, "ui.set", JsonObject{{"showToolbar", false}, {"noSuchKey", 1}});
  ASSERT_EQ(*r.find("ok"), JsonValue(true));
  EXPECT_FALSE(h.app.ui_state.show_toolbar);
  EXPECT_EQ(*r.find("result")->find("showToolbar"), JsonValue(false));
  // A bad value changes nothing; no params answer the state as it is.
  call(h, "ui.set", JsonObject{{"showPalettes", false}, {"historyLines", "x"}});
  // showPalettes was valid, but the text given for historyLines spoils the whole request, so
  // neither value is taken over.
  EXPECT_TRUE(h.app.ui_state.show_palettes);
  EXPECT_EQ(*call(h, "ui.set", nullptr).find("result"), ui_state_json(h.app.ui_state));
}

TEST(ControlMethods, WindowMethods) {
  HeadlessApp h;
  call(h, "ui.focus");
  call(h, "ui.resize", JsonObject{{"width", 1000.7}, {"height", 700}});
  EXPECT_TRUE(h.shell.focused);
  // Fractions are cut off: 1000.7 becomes 1000.
  EXPECT_EQ(h.shell.size, std::make_pair(1000, 700));
  // The new drawing has no changes, so the quit needs no "discard".
  call(h, "app.quit");
  EXPECT_TRUE(h.shell.closed);
}

// A drawing a client opens is framed as one opened from the menu: on the
// canvas as it is when first drawn, not as the session last knew it (here,
// a size from before the canvas was ever drawn).
TEST(ControlMethods, AnOpenedDrawingIsFramedOnTheCanvasItFirstMeets) {
  const plot_test::Hooks hooks;
  HeadlessApp h;
  h.frames(2);
  const fs::path file = fs::temp_directory_path() / ("kavrel-control-open-" + std::to_string(::getpid()) + ".dxf");
  // One line from (0, 0) to (400, 30), much wider than high. Its width decides the fit, so the
  // view height depends on the canvas shape: at 1200 by 800 it would be 400 / 1.5, about 267,
  // before any margin. A view fitted to the wrong canvas therefore shows up in the comparison
  // below.
  ASSERT_TRUE(write_file_atomic(file,
                              "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n400\n 21\n"
                              "30\n  0\nENDSEC\n  0\nEOF\n")
                  .has_value());
  h.app.session.canvas_width = 1200;
  h.app.session.canvas_height = 800;
  const JsonValue reply = call(h, "app.open", JsonObject{{"path", file.string()}});
  // The drawing has been read by the time the reply is here. Removing the file before the
  // assertion means a failure does not leave it behind.
  fs::remove(file);
  ASSERT_EQ(error_of(reply), "");
  h.frames(2);
  // Keep this view before zooming, because zoom_extents replaces it with the reference it is
  // compared to.
  const engine::View first = h.app.session.state()->view();
  ASSERT_TRUE(h.app.session.zoom_extents().has_value());
  const engine::View fitted = h.app.session.state()->view();
  EXPECT_NEAR(first.center.x, fitted.center.x, 1e-9);
  EXPECT_NEAR(first.center.y, fitted.center.y, 1e-9);
  EXPECT_NEAR(first.height, fitted.height, 1e-9);
}

// A client's quit refuses, as a scripted Close All does, while a drawing holds
// unsaved changes; "discard": true drops them. A window close (SIGTERM reaches
// the window as one) still goes through the closing prompt.
TEST(ControlMethods, QuitKeepsUnsavedWorkUnlessDiscarded) {
  const std::string refusal =
      "unsaved changes in Drawing1: save it first, or pass \"discard\": true to close without saving";
  struct Case {
    const char* method;
    JsonValue refused, discarding;
    std::string error;
  };
  // Both routes lead to the same refusal, but "discard" sits at the top level for app.quit and
  // inside "params" for a command. The error names whichever of app.quit or ui.quit was asked for.
  const Case cases[] = {
      {"app.quit", JsonObject{}, JsonObject{{"discard", true}}, "invalid parameters for `app.quit`: " + refusal},
      {"command", JsonObject{{"command", "ui.quit"}},
       JsonObject{{"command", "ui.quit"}, {"params", JsonObject{{"discard", true}}}},
       "invalid parameters for `ui.quit`: " + refusal},
  };
  for (const Case& c : cases) {
    HeadlessApp h;
    ASSERT_TRUE(h.app.run("line", *parse_json(R"({"points": [[0, 0], [1, 1]]})")));
    EXPECT_EQ(error_of(call(h, c.method, c.refused)), c.error) << c.method;
    // Frames run after the refusal to show that it left no close behind to happen later, and that
    // no prompt was opened for a user who did not ask.
    h.frames(3);
    EXPECT_FALSE(h.shell.closed) << c.method;
    EXPECT_FALSE(h.app.close_flow) << c.method;
    ASSERT_EQ(h.app.session.documents.size(), 1u);
    EXPECT_TRUE(h.app.session.documents[0].modified());
    EXPECT_EQ(call(h, c.method, c.discarding), ok(nullptr)) << c.method;
    EXPECT_TRUE(h.shell.closed) << c.method;
  }
  HeadlessApp h;
  ASSERT_TRUE(h.app.run("line", *parse_json(R"({"points": [[0, 0], [1, 1]]})")));
  h.shell.close_asked = true;
  h.frames(1);
  EXPECT_FALSE(h.shell.closed);
  ASSERT_TRUE(h.app.close_flow);
  EXPECT_NE(h.app.asked_document(), nullptr);
}

TEST(ControlMethods, ScreenshotsAreAnsweredFramesLater) {
  HeadlessApp h;
  // The frame loop takes its requests from this queue, so it must be in place before the frames
  // run.
  h.app.requests = std::make_shared<RequestQueue>();
  const fs::path dir = fs::temp_directory_path() / ("kavrel-shot-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto [shot, shot_reply] = make_request("ui.screenshot", JsonObject{{"path", (dir / "a.png").string()}});
  auto [bad, bad_reply] = make_request("ui.screenshot", JsonObject{{"path", (dir / "noext").string()}});
  ASSERT_TRUE(h.app.requests->push(std::move(shot)));
  ASSERT_TRUE(h.app.requests->push(std::move(bad)));
  h.frames(1);
  EXPECT_EQ(h.app.screenshot_counter, 2u);
  // Both requests are waiting here, even the one whose file name has no extension; its error comes
  // with the reply.
  EXPECT_EQ(h.app.pending_screenshots.size(), 2u);
  // Finishing a picture takes real time, so each round sleeps 10 ms and runs a frame to collect
  // what is done. The 500 rounds bound the wait at roughly five seconds of sleeping instead of
  // hanging.
  for (int i = 0; i < 500 && !h.app.pending_screenshots.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    h.frames(1);
  }
  // No waiting is needed now. A reply still outstanding would come back as a timeout and fail the
  // comparison.
  const JsonValue a = shot_reply.wait(std::chrono::milliseconds(0));
  EXPECT_EQ(to_json(a), R"({"ok":true,"result":{"height":2,"path":")" + (dir / "a.png").string() + R"(","width":4}})");
  EXPECT_TRUE(fs::exists(dir / "a.png"));
  EXPECT_EQ(bad_reply.wait(std::chrono::milliseconds(0)).find("ok")->as_bool(), false);
  fs::remove_all(dir);
}

TEST(ControlMethods, BadCapturedImage) {
  // A 4 by 4 picture at four bytes per pixel needs 64 bytes, and just 10 are given.
  EXPECT_EQ(error_of(save_screenshot(Capture{1, 4, 4, std::vector<std::uint8_t>(10)}, "/tmp/x.png", std::nullopt)),
            "bad image");
  // Zero width needs a check of its own: 0 x 4 pixels need no bytes, so the empty data matches the
  // size.
  EXPECT_EQ(error_of(save_screenshot(Capture{1, 0, 4, {}}, "/tmp/x.png", std::nullopt)), "bad image");
}

// A screenshot without a path goes into a private folder under a name nobody
// can guess, never to a fixed name in the shared temporary folder.
TEST(ControlMethods, ScreenshotsWithoutAPathStayPrivate) {
  // The runtime folder comes first, if it is an absolute path. Unset or relative, it gives way to
  // "pictures" under the settings folder, and with neither there is no folder at all.
  const std::optional<fs::path> settings = fs::path("/home/u/.config/kavrel");
  EXPECT_EQ(picture_folder("/run/user/1000", settings), fs::path("/run/user/1000/kavrel"));
  EXPECT_EQ(picture_folder(nullptr, settings), fs::path("/home/u/.config/kavrel/pictures"));
  EXPECT_EQ(picture_folder("relative/run", settings), fs::path("/home/u/.config/kavrel/pictures"));
  EXPECT_EQ(picture_folder("", std::nullopt), std::nullopt);

  const fs::path root = fs::temp_directory_path() / ("kavrel-private-" + std::to_string(::getpid()));
  // The folder must not exist yet, because the permissions checked below are those it gets when
  // the first screenshot creates it.
  fs::remove_all(root);
  const fs::path folder = root / "pictures";
  const Capture picture{1, 4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 200)};
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    const JsonValue reply = save_screenshot(picture, std::nullopt, folder);
    ASSERT_EQ(reply.find("ok")->as_bool(), true) << to_json(reply);
    const fs::path written(*reply.find("result")->find("path")->if_string());
    EXPECT_EQ(written.parent_path(), folder);
    EXPECT_TRUE(fs::is_regular_file(written));
    // The owner may read and write the file, and group and others have no access. The folder below
    // also has the owner's execute bit, which is needed to enter it.
    EXPECT_EQ(fs::status(written).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    names.push_back(written.filename().string());
  }
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  // The same picture saved twice gets two names, so the second does not overwrite the first.
  EXPECT_NE(names[0], names[1]);
  EXPECT_TRUE(names[0].starts_with("kavrel-shot-") && names[0].ends_with(".png")) << names[0];
  EXPECT_NE(names[0], "kavrel-shot.png");
  // Without a folder the save fails; it does not fall back to a shared place.
  EXPECT_FALSE(error_of(save_screenshot(picture, std::nullopt, std::nullopt)).empty());
  fs::remove_all(root);
}

TEST(RequestHandOver, OneSideDecides) {
  // Abandoned before the UI thread came: never runs.
  {
    auto [request, pending] = make_request("m", nullptr);
    // Giving up also withdraws the request, so "not-run" is a promise: the take that follows is
    // refused, and a client may send the request again.
    EXPECT_EQ(to_json(pending.wait(std::chrono::milliseconds(1))),
              R"({"error":"timeout","ok":false,"status":"not-run"})");
    EXPECT_FALSE(request.take());
  }
  // Taken but not answered in time.
  {
    auto [request, pending] = make_request("m", nullptr);
    EXPECT_TRUE(request.take());
    // Once taken, the request can no longer be withdrawn, and the waiter cannot tell how far it
    // got.
    EXPECT_EQ(pending.wait(std::chrono::milliseconds(1)).find("status")->as_string(), "may-have-run");
  }
  // Answered.
  {
    auto [request, pending] = make_request("m", nullptr);
    ASSERT_TRUE(request.take());
    // The thread refers to the request in this block, so it is joined before the block ends. The
    // check in between is an EXPECT, since an ASSERT would return early and destroy a thread not
    // yet joined, which ends the program.
    std::thread ui([&request] { request.reply(ok(7)); });
    EXPECT_EQ(pending.wait(std::chrono::seconds(10)), ok(7));
    ui.join();
  }
  // A closed queue drops its requests, which stops their waiters at once.
  {
    RequestQueue queue;
    auto [request, pending] = make_request("m", nullptr);
    ASSERT_TRUE(queue.push(std::move(request)));
    queue.close();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(pending.wait(std::chrono::seconds(30)).find("status")->as_string(), "not-run");
    // The 30 second wait above must be cut short by the close; five seconds leaves room for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    auto [late, late_pending] = make_request("m", nullptr);
    // A closed queue also turns new requests away, and push reports it by returning false.
    EXPECT_FALSE(queue.push(std::move(late)));
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::control
