// The shortcut menus of tabs, layer rows, command line and palettes.
#include "ui/menus/shortcut_menus.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <charconv>
#include <limits>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/app/dock_workspace.hpp"
#include "ui/menus/context_menu.hpp"
#include "ui/menus/menu_ui.hpp"

namespace kavrel::ui::menus::shortcut_menus {

namespace {

// Builds the right-click menus as groups of entries and runs the entry picked from them. A builder
// turns the current session into entries whose command is a plain text key, and choose() takes
// that key apart again and hands it to the matching handler, so building and running share nothing
// but the key's format. Popups are rebuilt from live state in every frame they are open, and a
// pick is run only after its popup has been ended. Entries for commands that neither table knows
// are dropped here, and so are groups left empty.
void add(std::vector<Entry>& list, std::optional<Entry> e) {
  if (e) list.push_back(std::move(*e));
}

// Keeping empty groups out lets a caller test the result for emptiness and never hand on a group
// with nothing in it.
void add_group(Groups& groups, std::vector<Entry> group) {
  if (!group.empty()) groups.push_back(std::move(group));
}

// An optional "+", then decimal digits, at most 2^64 - 1.
std::optional<std::size_t> parse_index(std::string_view text) {
  // Just one sign is dropped: "+7" gives 7, while "", "+" and "+-3" give nothing, since from_chars
  // reads no minus for an unsigned type.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Both tests are needed: the error code catches overflow and text without digits, the end
  // pointer catches trailing text such as "7x".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Matters only where size_t is narrower than 64 bits; there the cast would otherwise wrap to
  // another index.
  if (v > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(v);
}

void copy_text(const std::string& text) { ImGui::SetClipboardText(text.c_str()); }

// Lines are joined with a newline between them and none at the end; an empty history gives an
// empty string.
std::string joined_history(const engine::Session& session) {
  std::string out;
  for (std::size_t i = 0; i < session.history.size(); ++i) {
    if (i) out += '\n';
    out += session.history[i];
  }
  return out;
}

// The tab name goes last because choose() splits at the first colon after the prefix:
// "layout:copy:A:B" comes back as operation "copy" and name "A:B". An operation must therefore
// hold no colon.
Entry layout_item(std::string_view label, std::string_view op, std::string_view tab) {
  return Entry::item(std::string(label), "layout:" + std::string(op) + ":" + std::string(tab));
}

// Carries the tab's position rather than its name, as in "drawing:close:2"; parse_index() reads
// the number back when the item is chosen.
Entry drawing_item(std::string_view label, std::string_view op, std::size_t index, bool enabled = true) {
  return Entry::item(std::string(label), "drawing:" + std::string(op) + ":" + std::to_string(index), std::nullopt,
                     enabled);
}

// Closing and copying the path act on drawing `i` without making it active. Other operations are
// command ids that work on the active drawing, so the clicked one is switched to first.
void choose_drawing(CadApp& app, std::string_view op, std::size_t i) {
  if (op == "closeothers") {
    app.request_close_others(i);
    return;
  }
  if (op == "copypath") {
    // The index comes from a text key, so it is checked before use; a drawing without a path
    // leaves the clipboard as it was.
    if (i < app.session.documents.size() && app.session.documents[i].path) copy_text(*app.session.documents[i].path);
    return;
  }
  if (op == "close") {
    app.request_close(i);
    return;
  }
  if (i != app.session.active) (void)app.run("document.switch", JsonObject{{"index", static_cast<std::uint64_t>(i)}});
  app.ui_state.start_tab = false;
  app.clear_input();
  app.start(op);
}

void choose_layout(CadApp& app, std::string_view op, std::string_view name) {
  if (op == "new") {
    // The new layout's name is known only from the reply, so it is read there and then made
    // current; without a string name the current layout stays.
    auto reply = app.run("layout.new", JsonObject{});
    if (!reply) return;
    if (const JsonValue* n = reply->find("name"); n && n->is_string()) {
      (void)app.run("layout.set", JsonObject{{"name", std::string(*n->as_string())}});
    }
    return;
  }
  // These commands take no tab name, so the clicked tab is made the current layout before they
  // start.
  if (op == "plot" || op == "pagesetup") {
    (void)app.run("layout.set", JsonObject{{"name", std::string(name)}});
    app.clear_input();
    app.start(op);
    return;
  }
  // The remaining operations answer the layout command's first prompt with a keyword; an unknown
  // operation leaves it empty and stops before anything is started.
  std::string_view keyword;
  if (op == "copy") keyword = "Copy";
  if (op == "delete") keyword = "Delete";
  if (op == "rename") keyword = "Rename";
  if (op == "template") keyword = "Template";
  if (keyword.empty()) return;
  app.clear_input();
  app.start("layout");
  // Starting may not leave the layout command running, and the keyword must not reach some other
  // command as its input.
  if (!app.session.running || app.session.running->id != "layout") return;
  if (auto r = app.session.input(engine::Input::keyword(std::string(keyword))); !r) {
    app.session.echo(r.error().display());
    return;
  }
  // The clicked tab's name answers the prompt after the keyword. For "template" nothing more is
  // sent, so the name is not mistaken for an answer there.
  if (op != "template") (void)app.cmdline(name);
}

}  // namespace

// Builds "run:" + id + ":" + JSON. The id must hold no colon, since choose() ends it at the first
// one; the JSON may hold as many as it needs.
std::optional<Entry> run(std::string_view label, std::string_view id, const JsonValue& args) {
  if (commands::Registry::global().find(id) == nullptr && find_ui_command(id) == nullptr) return std::nullopt;
  return Entry::item(std::string(label), "run:" + std::string(id) + ":" + to_json(args));
}

// The registry is asked first, so its row wins over an interface row with the same id. The entry's
// command is the bare id, which choose() starts through its last branch. A given label replaces
// the row's own.
std::optional<Entry> item(const CadApp& app, std::string_view id, std::optional<std::string_view> label) {
  std::optional<Entry> e = context_menu::item(app.session, id, label);
  if (e) return e;
  const UiCommand* row = find_ui_command(id);
  if (!row) return std::nullopt;
  std::optional<std::string> shortcut;
  if (row->shortcut) shortcut = std::string(*row->shortcut);
  return Entry::item(std::string(label.value_or(row->label)), std::string(id), std::move(shortcut));
}

Groups layer_entries(const CadApp& app, std::string_view name) {
  Groups groups;
  const doc::Drawing* drawing = app.session.drawing();
  const doc::Layer* layer = drawing ? drawing->layer(name) : nullptr;
  // No open drawing or an unknown layer name gives no groups at all.
  if (!layer) return groups;
  const std::string n(name);
  std::vector<Entry> g1, g2, g3, g4;
  add(g1, run("Set Current", "layer.current", JsonObject{{"name", n}}));
  // The label and the value sent both come from the layer's present state: a layer that is on
  // shows "Turn Off Layer" and sends on = false. The request sets a definite value instead of
  // toggling.
  add(g2, run(layer->on ? "Turn Off Layer" : "Turn On Layer", "layer.set", JsonObject{{"name", n}, {"on", !layer->on}}));
  add(g2, run(layer->frozen ? "Thaw Layer" : "Freeze Layer", "layer.set",
              JsonObject{{"frozen", !layer->frozen}, {"name", n}}));
  add(g2, run(layer->locked ? "Unlock Layer" : "Lock Layer", "layer.set",
              JsonObject{{"locked", !layer->locked}, {"name", n}}));
  add(g3, run("Delete Layer", "layer.delete", JsonObject{{"name", n}}));
  add(g4, item(app, "ui.dialog.layers"));
  for (auto* g : {&g1, &g2, &g3, &g4}) add_group(groups, std::move(*g));
  return groups;
}

Groups layout_tab_entries(const CadApp& app, std::string_view tab) {
  const engine::Session& s = app.session;
  const bool layout = s.registry.find("layout") != nullptr;
  // "Model" gets no delete, rename or copy entry; these are for the other tabs.
  const bool paper = layout && tab != "Model";
  std::vector<Entry> g1, g2;
  // The item made here is thrown away: it only tells whether the command is known, while the entry
  // shown carries a layout key with the tab.
  if (item(app, "layout.new")) g1.push_back(layout_item("New Layout", "new", tab));
  if (layout) g1.push_back(layout_item("From Template...", "template", tab));
  if (paper) {
    g1.push_back(layout_item("Delete Layout", "delete", tab));
    g1.push_back(layout_item("Rename Layout", "rename", tab));
    g1.push_back(layout_item("Copy Layout", "copy", tab));
  }
  if (s.registry.find("pagesetup")) g2.push_back(layout_item("Page Setup Manager...", "pagesetup", tab));
  if (s.registry.find("plot")) g2.push_back(layout_item("Print...", "plot", tab));
  Groups groups;
  add_group(groups, std::move(g1));
  add_group(groups, std::move(g2));
  return groups;
}

Groups drawing_tab_entries(const CadApp& app, std::size_t i) {
  const engine::Session& s = app.session;
  std::vector<Entry> g1, g2, g3, g4;
  add(g1, item(app, "new"));
  add(g1, item(app, "ui.open"));
  // Save and Save As carry the tab's index because they must act on the clicked drawing, which
  // need not be the active one; the lookup only checks that the command exists.
  if (item(app, "qsave")) g2.push_back(drawing_item("Save", "qsave", i));
  if (item(app, "ui.saveas")) g2.push_back(drawing_item("Save As...", "ui.saveas", i));
  add(g2, item(app, "saveall"));
  g3.push_back(drawing_item("Close", "close", i));
  g3.push_back(drawing_item("Close All Other Drawings", "closeothers", i, s.documents.size() > 1));
  // The bounds test must come first, as it guards the access to the drawing's path.
  g4.push_back(drawing_item("Copy Full File Path", "copypath", i, i < s.documents.size() && s.documents[i].path));
  Groups groups;
  for (auto* g : {&g1, &g2, &g3, &g4}) add_group(groups, std::move(*g));
  return groups;
}

Groups command_line_entries(const CadApp& app) {
  Groups groups;
  if (auto recent = context_menu::recent_commands(app.session)) groups.push_back({std::move(*recent)});
  std::vector<Entry> g2;
  add(g2, item(app, "dynmode"));
  add(g2, item(app, "ui.toggle.history"));
  add_group(groups, std::move(g2));
  Entry lines = Entry::submenu("Lines of Command History");
  // Each number becomes its own request, so "3" sends {"lines": 3}. If the id is unknown no child
  // is made and the submenu is left out below.
  for (std::uint64_t n : {0, 1, 3, 5, 8, 12}) add(lines.children, run(std::to_string(n), "ui.cmdline.lines", JsonObject{{"lines", n}}));
  if (!lines.children.empty()) groups.push_back({std::move(lines)});
  std::vector<Entry> g4;
  g4.push_back(Entry::item("Copy History", "cmdline:copy", std::nullopt, !app.session.history.empty()));
  add(g4, item(app, "ui.cmdline.clear"));
  // Added without an emptiness test because Copy History is in it in every case, merely disabled
  // while the history is empty.
  groups.push_back(std::move(g4));
  return groups;
}

Groups properties_entries(const CadApp& app) {
  Groups groups;
  std::vector<Entry> g1, g2;
  for (std::string_view id : {"qselect", "selectall", "ai_deselect"}) add(g1, item(app, id));
  add(g2, run("Hide Palette", "ui.dock", JsonObject{{"operation", "close"}, {"panel", "properties"}}));
  add_group(groups, std::move(g1));
  add_group(groups, std::move(g2));
  return groups;
}

// The prefix decides the handler. Malformed keys, such as one lacking its second colon or a
// drawing key with a bad index, are dropped silently.
void choose(CadApp& app, std::string_view key) {
  if (key.starts_with("run:")) {
    const std::string_view rest = key.substr(4);
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return;
    auto parsed = parse_json(rest.substr(colon + 1));
    // Arguments that do not parse are passed on as null, and the request still runs.
    const JsonValue args = parsed ? std::move(*parsed) : JsonValue(nullptr);
    if (auto r = app.run_clicked(rest.substr(0, colon), args); !r) {
      // The request's own error text, echoed once: the application already
      // echoes engine errors, an interface command's refusal is echoed here.
      if (app.session.history.empty() || app.session.history.back() != r.error()) app.session.echo(r.error());
    }
    return;
  }
  if (key == "cmdline:copy") {
    copy_text(joined_history(app.session));
    return;
  }
  if (key.starts_with("drawing:")) {
    const std::string_view rest = key.substr(8);
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return;
    const std::optional<std::size_t> i = parse_index(rest.substr(colon + 1));
    if (!i) return;
    choose_drawing(app, rest.substr(0, colon), *i);
    return;
  }
  if (key.starts_with("layout:")) {
    const std::string_view rest = key.substr(7);
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return;
    choose_layout(app, rest.substr(0, colon), rest.substr(colon + 1));
    return;
  }
  // A key with none of the prefixes is a command id; the typed text is cleared first so that it
  // does not mix with the started command.
  app.clear_input();
  app.start(key);
}

// Must be called right after the item it belongs to: the null id makes the toolkit use the last
// item's id, so that item needs one. The builder is called only while the popup is open.
void attach(CadApp& app, const Builder& builder) {
  std::optional<std::string> chosen;
  if (ImGui::BeginPopupContextItem(nullptr, ImGuiPopupFlags_MouseButtonRight)) {
    groups_ui(builder(app), chosen);
    ImGui::EndPopup();
  }
  if (chosen) choose(app, *chosen);
}

namespace {

// The popups opened during this frame so far.
int popups_opened_now() {
  // Counts entries of the toolkit's open popup stack stamped with the current frame number, so
  // popups still open from earlier frames are left out.
  const ImGuiContext& g = *GImGui;
  int n = 0;
  for (const ImGuiPopupData& p : g.OpenPopupStack) n += p.OpenFrameCount == g.FrameCount;
  return n;
}

}  // namespace

// The count of newly opened popups is taken before and after the body, so only a popup opened by
// the body itself holds back the palette's menu.
void palette(CadApp& app, const char* id, float width, float height, const std::function<void(CadApp&)>& body,
             const Builder& builder) {
  ImGui::BeginChild(id, ImVec2(width, height), false, docking::panel_body_flags());
  const int opened_before = popups_opened_now();
  body(app);
  // Anywhere on the body (rows, value widgets, boxes, headers and free space
  // alike) unless the click opened a menu of the widget's own.
  const bool widget_menu = popups_opened_now() > opened_before;
  // Asked before EndChild, while the body is the current window. The flags include nested child
  // windows and keep the test true under an open popup, so another right-click can bring the menu
  // up again.
  const bool on_body =
      ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByPopup) &&
      !widget_menu;
  ImGui::EndChild();
  // Opened after EndChild because popup ids depend on the current window: OpenPopup and BeginPopup
  // must both run in the parent to mean the same popup.
  if (on_body && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopup("##palette_menu");
  std::optional<std::string> chosen;
  if (ImGui::BeginPopup("##palette_menu")) {
    groups_ui(builder(app), chosen);
    ImGui::EndPopup();
  }
  if (chosen) choose(app, *chosen);
}

}  // namespace kavrel::ui::menus::shortcut_menus
