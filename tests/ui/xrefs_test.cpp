// The External References panel, headless: rows built from the drawing, the
// table and the actions on the selected reference (each one engine request),
// the saved path editor, the bare "xref" and "xattach" with the file dialog,
// and the path made relative to the host drawing.
#include "ui/xrefs/xrefs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/layout.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "io/io.hpp"
#include "plot_harness.hpp"
#include "ui/app/dock_workspace.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/platform/file_dialog.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// A file dialog the test answers: it stays open (frames keep running) until
// `answer` is called.
class ScriptedDialog final : public FileDialog {
 public:
  bool start(const DialogRequest& request) override {
    if (open_) return false;
    open_ = true;
    ++started;
    last = request;
    return true;
  }
  bool is_open() const override { return open_; }
  std::optional<std::optional<std::string>> poll() override {
    if (!open_ || !reply_) return std::nullopt;
    open_ = false;
    return std::exchange(reply_, std::nullopt);
  }
  void answer(std::optional<std::string> path) { reply_ = std::move(path); }

  int started = 0;
  DialogRequest last;

 private:
  bool open_ = false;
  std::optional<std::optional<std::string>> reply_;
};

FileDialogProviders scripted(ScriptedDialog*& out) {
  FileDialogProviders p = HeadlessApp::providers();
  auto d = std::make_unique<ScriptedDialog>();
  out = d.get();
  p.dialog = std::move(d);
  return p;
}

std::string temp_dir(std::string_view name) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kavrel-xrefs-" + std::to_string(::getpid()) + "-" + std::string(name));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "sub");
  return dir.string();
}

// A small drawing with one line, written as DXF.
void write_part(const std::string& path) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Entity e;
  e.kind = doc::Line{{0, 0, 0}, {5, 0, 0}};
  e.handle = *d.take_handle();
  d.model.mut().push(e);
  auto text = io::write_framed(d, path, std::nullopt);
  ASSERT_TRUE(text) << text.error().display();
  std::ofstream(path, std::ios::binary) << *text;
}

doc::Entity insert_of(doc::Drawing& d, std::string block) {
  doc::Insert ins;
  ins.block = std::move(block);
  doc::Entity e;
  e.kind = doc::EntityKind(std::move(ins));
  e.handle = *d.take_handle();
  return e;
}

void add_block(doc::Drawing& d, std::string name, std::optional<std::string> path,
               doc::XrefStatus status = doc::XrefStatus::Loaded, bool overlay = false,
               std::vector<doc::Entity> inside = {}) {
  doc::Block b = doc::Block::named(name);
  for (doc::Entity& e : inside) b.entities.push(std::move(e));
  b.xref_path = std::move(path);
  b.xref_status = status;
  b.overlay = overlay;
  d.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(b)));
}

// The last control so labelled: the dock's panels draw after the menu bar,
// whose "Insert" menu shares a label with the panel's button.
std::optional<control::Widget> find_widget(std::string_view label, std::string_view role) {
  std::optional<control::Widget> found;
  for (const control::Widget& w : control::widgets()) {
    if (w.label == label && w.role == role) found = w;
  }
  return found;
}

// The headless window with the panel open and the real file hooks.
struct XrefHarness {
  const plot_test::Hooks hooks;      // first: they outlive the window
  ScriptedDialog* dialog = nullptr;  // set while `h` is made, so declared first
  HeadlessApp h;

  XrefHarness() : h(engine::Session(), scripted(dialog)) {
    // Tall enough that the panel under the palettes shows its rows and
    // their actions without scrolling.
    ImGui::GetIO().DisplaySize = ImVec2(1280, 1000);
    h.frames(2);  // the panel is sized from the window it opens in
    EXPECT_TRUE(h.app.run("xref", nullptr));
    h.frames(3);
  }
  doc::Drawing& drawing() { return **h.app.session.doc_mut(); }
  void click(std::string_view label, std::string_view role = "button") {
    const auto w = find_widget(label, role);
    ASSERT_TRUE(w) << label;
    ASSERT_TRUE(w->enabled) << label;
    const float x = std::round(w->x + w->width / 2), y = std::round(w->y + w->height / 2);
    h.layer.push(InputEvent::pointer_move(x, y));
    h.frames(1);
    h.layer.push(InputEvent::pointer_button(0, true, x, y));
    h.frames(1);
    h.layer.push(InputEvent::pointer_button(0, false, x, y));
    h.frames(3);
  }
  bool enabled(std::string_view label) {
    const auto w = find_widget(label, "button");
    return w && w->enabled;
  }
  void key(Key k, Modifiers m) {
    h.layer.push(InputEvent::key_event(k, true, m));
    h.frames(1);
    h.layer.push(InputEvent::key_event(k, false, {}));
    h.frames(3);
  }
  // Clicks into the field showing `shown`, replaces its text, presses Enter.
  void type_into(std::string_view shown, const std::string& text) {
    const auto w = find_widget(shown, "field");
    ASSERT_TRUE(w) << shown;
    click(shown, "field");
    key(Key::A, Modifiers{.ctrl = true});
    h.layer.push(InputEvent::text_event(text));
    h.frames(1);
    key(Key::Enter, {});
  }
  std::vector<xrefs::Row> rows() { return xrefs::rows(h.app); }
  std::size_t undo_depth() const { return h.app.session.state()->undo.size(); }
};

TEST(XrefRelative, InsideTheHostFolderOnlyAndByteForByte) {
  const std::pair<const char*, const char*> cases[] = {
      {"/p/sub/part.dwg", "sub/part.dwg"},
      {"/p/part.dwg", "part.dwg"},
      {"/q/part.dwg", "/q/part.dwg"},
      {"/P/sub/part.dwg", "/P/sub/part.dwg"},  // letter case differs
      {"/pp/part.dwg", "/pp/part.dwg"},        // a longer name is not the folder
      {"/p//./sub/part.dwg", "sub/part.dwg"},
      {"/p", "/p"},    // the folder itself
      {"/p/", "/p/"},
      {"sub/part.dwg", "sub/part.dwg"},  // already relative
      {"/p/../q/part.dwg", "/p/../q/part.dwg"},
  };
  for (const auto& [chosen, want] : cases) EXPECT_EQ(xrefs::relative_path("/p/main.dwg", chosen), want) << chosen;
  EXPECT_EQ(xrefs::relative_path("//p/./main.dwg", "/p/a/b.dwg"), "a/b.dwg");
  EXPECT_EQ(xrefs::relative_path(std::nullopt, "/p/part.dwg"), "/p/part.dwg");
  EXPECT_EQ(xrefs::relative_path("main.dwg", "/p/part.dwg"), "/p/part.dwg");
}

TEST(XrefRows, StatusCountsAndDependentNames) {
  doc::Drawing d = doc::Drawing::new_imperial();
  add_block(d, "Base", "base.dxf");
  add_block(d, "Idle", "idle.dxf");
  add_block(d, "Gone", "gone.dxf", doc::XrefStatus::NotFound);
  add_block(d, "Off", "off.dxf", doc::XrefStatus::Unloaded, /*overlay=*/true);
  // A nested reference's definition: neither listed nor counted in.
  add_block(d, "Base|Inner", "inner.dxf", doc::XrefStatus::Loaded, false, {insert_of(d, "Base")});
  add_block(d, "Frame", std::nullopt, doc::XrefStatus::Loaded, false, {insert_of(d, "Base")});
  d.model.mut().push(insert_of(d, "BASE"));
  d.model.mut().push(insert_of(d, "Off"));
  d.layouts.mut()[0].entities.push(insert_of(d, "base"));
  const std::vector<xrefs::Row> rows = xrefs::build_rows(d);
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<xrefs::Row> want = {
      {"Base", "Loaded", "base.dxf", 3, false},
      {"Gone", "Not Found", "gone.dxf", 0, false},
      {"Idle", "Unreferenced", "idle.dxf", 0, false},
      {"Off", "Unloaded", "off.dxf", 1, true},
  };
  EXPECT_EQ(rows, want);
}

TEST(XrefPanel, EmptyDrawingAndTheFirstOpeningBelowLayers) {
  XrefHarness p;
  const auto& ws = p.h.app.ui_state.docking;
  ASSERT_TRUE(ws.layout.contains(Panel::ExternalReferences)) << "panel not opened";
  const auto at = ws.layout.location(Panel::ExternalReferences);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->anchor, Panel::Layers);
  EXPECT_EQ(at->placement, velko::Placement<Panel>::split(velko::Zone::Bottom));
  EXPECT_TRUE(p.enabled("Attach DWG..."));
  EXPECT_TRUE(find_widget("Reload All", "button"));
  EXPECT_FALSE(p.enabled("Reload All"));
  EXPECT_FALSE(find_widget("Reload", "button"));
  // A second "xr" only reopens: the layout stays as it is.
  const auto before = ws;
  ASSERT_TRUE(p.h.app.run("XR", nullptr));
  EXPECT_EQ(p.h.app.ui_state.docking, before);
  // With parameters the request is the engine's listing.
  auto listed = p.h.app.run("xref", JsonObject{});
  ASSERT_TRUE(listed) << listed.error();
  // Without a drawing (the window shows the start page, so the body is
  // drawn alone): attaching is offered, reloading is not, no cache.
  p.h.app.session.documents.clear();
  p.h.app.temp_store.remove("xref-rows");
  for (int i = 0; i < 2; ++i) {
    ImGui::NewFrame();
    control::begin_frame();
    ImGui::Begin("xref-body");
    xrefs::section(p.h.app);
    ImGui::End();
    ImGui::Render();
  }
  EXPECT_TRUE(p.enabled("Attach DWG..."));
  EXPECT_FALSE(p.enabled("Reload All"));
  EXPECT_FALSE(p.h.app.temp_store.contains("xref-rows"));
}

TEST(XrefPanel, RowsSelectionAndTheEnabledActions) {
  XrefHarness p;
  add_block(p.drawing(), "Gone", "gone.dxf", doc::XrefStatus::NotFound);
  add_block(p.drawing(), "Idle", "idle.dxf");
  add_block(p.drawing(), "Off", "off.dxf", doc::XrefStatus::Unloaded);
  p.drawing().model.mut().push(insert_of(p.drawing(), "Off"));
  p.h.frames(2);
  // The first row is selected: not found cannot be opened or bound.
  EXPECT_TRUE(find_widget("Gone", "selectable")->selected.value_or(false));
  EXPECT_FALSE(p.enabled("Open"));
  EXPECT_FALSE(p.enabled("Bind"));
  EXPECT_FALSE(p.enabled("Insert"));
  EXPECT_TRUE(p.enabled("Unload"));
  EXPECT_TRUE(p.enabled("Reload All"));
  p.click("Idle", "selectable");
  EXPECT_EQ(p.h.app.temp_store.get<std::string>("xref-selected"), "Idle");
  EXPECT_TRUE(p.enabled("Open"));
  EXPECT_TRUE(p.enabled("Bind"));
  EXPECT_TRUE(p.enabled("Insert"));
  p.click("Off", "selectable");
  EXPECT_FALSE(p.enabled("Unload"));
  EXPECT_FALSE(p.enabled("Bind"));
  EXPECT_TRUE(p.enabled("Open"));
  // A name that looks like a format or an id is shown and picked as data.
  add_block(p.drawing(), "%s##x###y", "%d.dxf");
  p.h.frames(2);
  p.click("%s##x###y", "selectable");
  EXPECT_EQ(p.h.app.temp_store.get<std::string>("xref-selected"), "%s##x###y");
  EXPECT_TRUE(find_widget("%d.dxf", "field"));
  // The statuses are translated where shown; the rows keep English.
  p.h.app.ui_state.interface_language = *i18n::Preference::parse("de");
  p.h.frames(2);
  EXPECT_TRUE(find_widget("Neu laden", "button"));
  EXPECT_EQ(p.rows()[1].name, "Gone");
  EXPECT_EQ(p.rows()[1].status, "Not Found");
}

// Every action of the panel through the engine: one request, one undo step
// where the drawing changes; a missing file shows "Not Found".
TEST(XrefPanel, ActionsReachTheDrawingAsOneStepEach) {
  XrefHarness p;
  const std::string dir = temp_dir("actions");
  write_part(dir + "/sub/part.dxf");
  write_part(dir + "/other.dxf");
  p.h.app.session.documents[p.h.app.session.active].path = dir + "/host.dxf";
  ASSERT_TRUE(p.h.app.run("xattach", JsonObject{{"path", "sub/part.dxf"}}));
  ASSERT_TRUE(p.h.app.run("xattach", JsonObject{{"path", "other.dxf"}, {"name", "gone"}, {"at", JsonArray{5, 5}}}));
  // Its file disappears: reloaded, it is not found.
  std::filesystem::remove(dir + "/other.dxf");
  ASSERT_TRUE(p.h.app.run("-xref", JsonObject{{"option", "reload"}, {"names", "gone"}}));
  p.h.frames(2);
  ASSERT_EQ(p.rows().size(), 2u);
  EXPECT_EQ(p.rows()[0].name, "gone");
  EXPECT_EQ(p.rows()[0].status, "Not Found");
  EXPECT_EQ(p.rows()[1].status, "Loaded");
  p.click("part", "selectable");

  std::size_t depth = p.undo_depth();
  p.click("Unload");
  EXPECT_EQ(p.rows()[1].status, "Unloaded");
  EXPECT_EQ(p.undo_depth(), ++depth);
  p.click("Reload");
  EXPECT_EQ(p.rows()[1].status, "Loaded");
  EXPECT_EQ(p.undo_depth(), ++depth);
  p.click("Overlay", "radio");
  EXPECT_TRUE(p.rows()[1].overlay);
  EXPECT_EQ(p.undo_depth(), ++depth);
  p.click("Overlay", "radio");  // the current type: nothing is sent
  EXPECT_EQ(p.undo_depth(), depth);

  const std::size_t docs = p.h.app.session.documents.size();
  p.click("Open");
  EXPECT_EQ(p.h.app.session.documents.size(), docs + 1);
  p.h.app.session.active = 0;
  p.h.frames(2);
  // The selection is the panel's, not the drawing's: the opened drawing
  // has no references, so it was dropped.
  p.click("part", "selectable");

  p.click("Bind");
  ASSERT_EQ(p.rows().size(), 1u);  // now a block of the drawing
  EXPECT_FALSE(p.drawing().block("part")->xref_path);
  EXPECT_EQ(p.undo_depth(), ++depth);
  // The remaining row is selected; detaching it empties the list.
  p.click("Detach");
  EXPECT_TRUE(p.rows().empty());
  EXPECT_EQ(p.undo_depth(), ++depth);
  EXPECT_FALSE(p.h.app.temp_store.contains("xref-selected"));
  std::filesystem::remove_all(dir);
}

// An action on the chosen row acts on that reference alone, even when its
// name reads as a pattern of the others.
TEST(XrefPanel, ActionsOnANameThatLooksLikeAPatternHitOnlyThatReference) {
  XrefHarness p;
  for (const char* name : {"R#", "R1", "R2", "R*,R1"}) add_block(p.drawing(), name, "part.dxf");
  p.h.frames(2);
  const auto status = [&](std::string_view name) {
    for (const xrefs::Row& r : p.rows()) {
      if (r.name == name) return r.status;
    }
    return std::string("<none>");
  };
  const std::string untouched = status("R1");
  ASSERT_NE(untouched, "Unloaded");
  for (const char* chosen : {"R#", "R*,R1"}) {
    SCOPED_TRACE(chosen);
    p.click(chosen, "selectable");
    p.click("Unload");
    EXPECT_EQ(status(chosen), "Unloaded");
    EXPECT_EQ(status("R1"), untouched);
    EXPECT_EQ(status("R2"), untouched);
  }
  p.click("R#", "selectable");
  p.click("Overlay", "radio");
  for (const xrefs::Row& r : p.rows()) EXPECT_EQ(r.overlay, r.name == "R#") << r.name;
  p.click("Detach");
  EXPECT_EQ(status("R#"), "<none>");
  EXPECT_EQ(p.rows().size(), 3u);
}

TEST(XrefPanel, SavedPathEditAppliesTrimmedAndErrorsReachTheStatusLine) {
  XrefHarness p;
  const std::string dir = temp_dir("path");
  write_part(dir + "/sub/part.dxf");
  write_part(dir + "/other.dxf");
  p.h.app.session.documents[p.h.app.session.active].path = dir + "/host.dxf";
  ASSERT_TRUE(p.h.app.run("xattach", JsonObject{{"path", "sub/part.dxf"}}));
  p.h.frames(2);
  EXPECT_FALSE(p.enabled("Apply"));
  // An unfinished edit survives frames and is dropped by a click on a name.
  p.h.app.temp_store.set<std::string>("xref-path-edit", "  other.dxf ");
  p.h.frames(2);
  EXPECT_TRUE(find_widget("  other.dxf ", "field"));
  p.click("part", "selectable");
  EXPECT_FALSE(p.h.app.temp_store.contains("xref-path-edit"));
  EXPECT_TRUE(find_widget("sub/part.dxf", "field"));
  // Spaces only: nothing to apply.
  p.h.app.temp_store.set<std::string>("xref-path-edit", "   ");
  p.h.frames(2);
  EXPECT_FALSE(p.enabled("Apply"));
  p.h.app.temp_store.set<std::string>("xref-path-edit", "  other.dxf ");
  p.h.frames(2);
  const std::size_t depth = p.undo_depth();
  p.click("Apply");
  EXPECT_EQ(p.rows()[0].path, "other.dxf");
  EXPECT_EQ(p.undo_depth(), depth + 1);
  EXPECT_FALSE(p.h.app.temp_store.contains("xref-path-edit"));
  // Enter in a field of blanks still sends the path option, which the
  // engine refuses: its text reaches the status line, nothing changes.
  p.h.app.status = {};
  p.type_into("other.dxf", "   ");
  EXPECT_FALSE(p.h.app.status.text.empty());
  EXPECT_EQ(p.rows()[0].path, "other.dxf");
  EXPECT_EQ(p.undo_depth(), depth + 1);
  // A refused request leaves its text in the status line.
  p.h.app.status = {};
  add_block(p.drawing(), "lost", "lost.dxf", doc::XrefStatus::NotLoaded);
  p.h.frames(2);
  p.click("lost", "selectable");
  const auto rows = p.rows();
  p.click("Open");
  EXPECT_FALSE(p.h.app.status.text.empty());
  EXPECT_EQ(p.rows(), rows);
  EXPECT_EQ(p.h.app.temp_store.get<std::string>("xref-selected"), "lost");
  std::filesystem::remove_all(dir);
}

TEST(XrefAttach, TheDialogStaysOpenAcrossFramesAndThePathIsStoredRelative) {
  XrefHarness p;
  const std::string dir = temp_dir("attach");
  write_part(dir + "/sub/part.dxf");
  p.h.app.session.documents[p.h.app.session.active].path = dir + "/host.dxf";
  p.click("Attach DWG...");
  ASSERT_EQ(p.dialog->started, 1);
  // The frame loop keeps running while the dialog is up.
  const int before = ImGui::GetFrameCount();
  p.h.frames(5);
  EXPECT_EQ(ImGui::GetFrameCount(), before + 5);
  EXPECT_FALSE(p.h.app.session.running);
  p.dialog->answer(dir + "/sub/part.dxf");
  p.h.frames(2);
  ASSERT_TRUE(p.h.app.session.running);
  const auto& block = p.drawing().block("part");
  ASSERT_TRUE(block);
  EXPECT_EQ(block->xref_path, "sub/part.dxf");
  std::filesystem::remove_all(dir);
}

TEST(XrefAttach, CancelledOrUnsavedHostAndWithoutADialog) {
  {
    // Cancelled: XATTACH asks for the path on the command line.
    XrefHarness p;
    p.h.app.start("xa");
    ASSERT_EQ(p.dialog->started, 1);
    p.dialog->answer(std::nullopt);
    p.h.frames(2);
    ASSERT_TRUE(p.h.app.session.running);
    EXPECT_NE(p.h.app.session.current_prompt()->display().find("Enter name of file to attach"), std::string::npos);
  }
  {
    // An unsaved host keeps the absolute path.
    XrefHarness p;
    const std::string dir = temp_dir("unsaved");
    write_part(dir + "/part.dxf");
    (void)p.h.app.cmdline("XATTACH");
    p.dialog->answer(dir + "/part.dxf");
    p.h.frames(2);
    ASSERT_TRUE(p.drawing().block("part"));
    EXPECT_EQ(p.drawing().block("part")->xref_path, dir + "/part.dxf");
    std::filesystem::remove_all(dir);
  }
  {
    // No dialog: not handled here, so the engine command starts.
    HeadlessApp h(engine::Session(), FileDialogProviders{});
    EXPECT_FALSE(xrefs::route(h.app, "xattach", nullptr));
    EXPECT_FALSE(xrefs::route(h.app, "xattach", JsonObject{{"path", "a.dxf"}}));
    EXPECT_FALSE(xrefs::route(h.app, "line", nullptr));
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Opened the first time in a 1280 by 800 window, the panel leaves the
// Properties panel its selector and most of its rows.
TEST(XrefPanel, FirstOpeningLeavesPropertiesItsRows) {
  HeadlessApp h;
  ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
  h.frames(2);
  ASSERT_TRUE(h.app.run("xref", nullptr));
  h.frames(3);
  const auto properties = find_widget("Properties", "tab");
  const auto xrefs = find_widget("External References", "tab");
  ASSERT_TRUE(properties && xrefs);
  // A property row is 31 high, the selector above them about 60.
  EXPECT_GE(xrefs->y - properties->y, 26 + 60 + 7 * 31) << "Properties body";
  EXPECT_GE(h.app.canvas.canvas_rect->max.y - xrefs->y, 150) << "the new panel's buttons and a few rows";
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
