// The canvas's right-click menus and their choice keys.
#include "ui/menus/context_menu.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menus/menu_ui.hpp"

namespace kavrel::ui::menus::context_menu {

namespace {

using engine::Session;

// An empty optional is dropped silently, so callers can chain `item` and `submenu_of` without
// checking whether the command exists.
void add(std::vector<Entry>& list, std::optional<Entry> e) {
  if (e) list.push_back(std::move(*e));
}

// Empty groups never enter the list, so a caller may build a group from optional items alone and
// pass it on whatever came of it.
void add_group(Groups& groups, std::vector<Entry> group) {
  if (!group.empty()) groups.push_back(std::move(group));
}

// Ids the registry does not know are skipped, and the submenu itself vanishes when none is left.
// With only "copyclip" registered, "Clipboard" would hold a single child.
std::optional<Entry> submenu_of(const Session& session, std::string_view label,
                                std::initializer_list<std::string_view> ids) {
  Entry sub = Entry::submenu(std::string(label));
  for (std::string_view id : ids) add(sub.children, item(session, id));
  if (sub.children.empty()) return std::nullopt;
  return sub;
}

// The names of the object snap modes by bit, lowest first.
constexpr std::array<std::string_view, 14> kSnapNames = {
    "Endpoint", "Midpoint", "Center",  "Node",    "Quadrant",         "Intersection",          "Insertion",
    "Perpendicular", "Tangent", "Nearest", "Geometric Center", "Apparent Intersection", "Extension", "Parallel"};

// `bit` must have exactly one bit set: 32 is 1 << 5 and gives entry 5, "Intersection". Zero, a
// combination of bits, or a bit past the fourteenth gives an empty name.
std::string_view snap_name(unsigned bit) {
  for (unsigned i = 0; i < kSnapNames.size(); ++i) {
    if ((1u << i) == bit) return kSnapNames[i];
  }
  return {};
}

// True only while the current prompt takes a point, takes no selection, and its text does not
// begin with "Select" (the case counts). `snap_entries` greys its items by this answer, while
// `command_entries` leaves the whole submenu out.
bool snapping_possible(const Session& session) {
  const std::optional<engine::Prompt> prompt = session.current_prompt();
  if (!prompt || !prompt->accept.point || prompt->accept.select) return false;
  return prompt->text.size() < 6 || !prompt->text.starts_with("Select");
}

constexpr std::string_view kPressId = "qz_command_menu_press";

struct Press {
  double time = 0;
  float x = 0, y = 0;
};

}  // namespace

// A command whose check fails still gets an entry, only disabled; an unknown id gives none. The
// texts are copied into strings, so the entry does not depend on the caller's views.
std::optional<Entry> item(const Session& session, std::string_view id, std::optional<std::string_view> label) {
  const engine::CommandSpec* row = session.registry.find(id);
  if (!row) return std::nullopt;
  std::optional<std::string> shortcut;
  if (row->shortcut) shortcut = std::string(*row->shortcut);
  return Entry::item(std::string(label.value_or(row->label)), std::string(id), std::move(shortcut),
                     row->check(session).has_value());
}

// Ids without a registry row are passed over, so fewer than 8 may be shown. The label is the id in
// upper case, while the choice key keeps the row's own spelling.
std::optional<Entry> recent_commands(const Session& session) {
  Entry sub = Entry::submenu("Recent Commands");
  for (const std::string& id : session.recent_commands(8)) {
    const engine::CommandSpec* row = session.registry.find(id);
    if (!row) continue;
    sub.children.push_back(Entry::item(ascii_uppercase(row->id), std::string(row->id), std::nullopt,
                                       row->check(session).has_value()));
  }
  if (sub.children.empty()) return std::nullopt;
  return sub;
}

// Offers the editors that fit a selection of one single type. The result is empty without a
// drawing, with nothing resolvable selected, or with mixed types.
std::vector<Entry> object_entries(const Session& session) {
  std::vector<Entry> out;
  const doc::Drawing* drawing = session.drawing();
  if (!drawing) return out;
  std::optional<std::string_view> kind;
  bool any_attribs = false;
  for (doc::Handle h : session.selection()) {
    const doc::EntityRef e = drawing->entity(h);
    // A selected handle that no longer resolves to an entity is ignored and does not count as a
    // different type.
    if (!e) continue;
    const std::string_view name = e->kind.type_name();
    // `out` is still empty here, so the first differing type ends the search with no entries: two
    // Text and one Spline offer neither "textedit" nor "splinedit".
    if (kind && *kind != name) return out;
    kind = name;
    // One block reference with attributes is enough to offer the attribute editor for the whole
    // selection.
    if (const auto* insert = e->kind.get_if<doc::Insert>(); insert && !insert->attribs.empty()) any_attribs = true;
  }
  if (!kind) return out;
  const std::string_view k = *kind;
  if (k == "Text" || k == "MText" || k == "Attribute Definition") add(out, item(session, "textedit"));
  if (k == "Polyline" || k == "3D Polyline") add(out, item(session, "pedit", "Polyline Edit"));
  if (k == "Spline") add(out, item(session, "splinedit", "Spline Edit"));
  if (k == "Block Reference") {
    add(out, item(session, "bedit"));
    add(out, item(session, "refedit"));
    if (any_attribs) add(out, item(session, "attedit", "Edit Attributes..."));
  }
  if (k == "Dimension") add(out, item(session, "dimtedit"));
  if (k == "Multileader") add(out, item(session, "mleaderedit"));
  if (k == "Hatch") add(out, item(session, "hatchedit"));
  if (k == "Viewport") add(out, item(session, "vpclip"));
  if (k == "Raster Image") add(out, item(session, "imageclip"));
  return out;
}

// Builds the idle menu group by group; the order of the `add_group` calls is the order of the
// groups. Its keys are bare command ids, which `choose` handles in its last branch.
Groups entries(const CadApp& app) {
  const Session& session = app.session;
  Groups groups;
  std::vector<Entry> g1;
  if (session.last_command) {
    // The last command is looked up again, so the repeat entry is left out when the registry has
    // no such row.
    if (const engine::CommandSpec* row = session.registry.find(*session.last_command)) {
      const std::string upper = ascii_uppercase(row->id);
      g1.push_back(Entry::item(i18n::format("Repeat {command}", {{"command", upper}}), std::string(row->id),
                               std::nullopt, row->check(session).has_value()));
    }
  }
  add(g1, recent_commands(session));
  add_group(groups, std::move(g1));

  std::vector<Entry> g2;
  add(g2, submenu_of(session, "Clipboard", {"cutclip", "copyclip", "copybase", "pasteclip", "pasteblock", "pasteorig"}));
  add(g2, submenu_of(session, "Isolate", {"isolateobjects", "hideobjects", "unisolateobjects"}));
  add_group(groups, std::move(g2));

  const bool selected = !session.selection().empty();
  if (selected) {
    std::vector<Entry> g3;
    add(g3, item(session, "erase"));
    add(g3, item(session, "move"));
    add(g3, item(session, "copy", "Copy Selection"));
    add(g3, item(session, "scale"));
    add(g3, item(session, "rotate"));
    add(g3, submenu_of(session, "Draw Order",
                       {"draworder.front", "draworder.back", "draworder.above", "draworder.under"}));
    add(g3, item(session, "group"));
    add(g3, item(session, "ungroup"));
    add_group(groups, std::move(g3));
    // Empty for a mixed selection, in which case `add_group` drops it.
    add_group(groups, object_entries(session));
    std::vector<Entry> g5;
    for (std::string_view id : {"addselected", "selectsimilar", "ai_deselect"}) add(g5, item(session, id));
    add_group(groups, std::move(g5));
  }
  std::vector<Entry> g6;
  for (std::string_view id : {"u", "redo", "pan", "zoom"}) add(g6, item(session, id));
  add_group(groups, std::move(g6));
  std::vector<Entry> g7;
  for (std::string_view id : {"qselect", "find"}) add(g7, item(session, id));
  add_group(groups, std::move(g7));
  std::vector<Entry> g8;
  if (selected) add(g8, item(session, "properties"));
  add(g8, item(session, "options"));
  add_group(groups, std::move(g8));
  return groups;
}

// The keys are the words handed to the command line, except "dsettings", which is a command id.
// Both users of these entries, `choose` and `show`, must test for that one before passing a key
// on.
Groups snap_entries(const Session& session) {
  const bool on = snapping_possible(session);
  const auto snap = [on](std::string_view label, std::string_view key) {
    return Entry::item(std::string(label), std::string(key), std::nullopt, on);
  };
  Groups groups;
  Entry filters = Entry::submenu("Point Filters");
  for (std::string_view f : {".X", ".Y", ".Z", ".XY", ".XZ", ".YZ"}) {
    // The label keeps its capitals and the key is lowered: ".XY" is sent as ".xy".
    filters.children.push_back(snap(f, ascii_lowercase(f)));
  }
  groups.push_back({snap("Temporary track point", "_tt"), snap("From", "_from"), snap("Mid Between 2 Points", "_m2p"),
                    std::move(filters)});
  // Each pair joins a mode's bit with its command line word, and the label comes from the bit:
  // 2048 is 1 << 11, so "_app" is shown as "Apparent Intersection".
  const auto modes = [&](std::initializer_list<std::pair<unsigned, std::string_view>> pairs) {
    std::vector<Entry> g;
    for (const auto& [bit, key] : pairs) g.push_back(snap(snap_name(bit), key));
    return g;
  };
  groups.push_back(modes({{1, "_endp"}, {2, "_mid"}, {32, "_int"}, {2048, "_app"}, {4096, "_ext"}}));
  groups.push_back(modes({{4, "_cen"}, {1024, "_gcen"}, {16, "_qua"}, {256, "_tan"}}));
  groups.push_back(modes({{128, "_per"}, {8192, "_par"}, {8, "_nod"}, {64, "_ins"}, {512, "_nea"}}));
  groups.push_back({snap("None", "_non")});
  groups.push_back({Entry::item("Osnap Settings...", "dsettings")});
  return groups;
}

// Only items get the prefix; a submenu passes it down to its children at any depth. The prefix
// tells `choose` which route the key takes.
Entry prefix_ids(Entry entry, std::string_view prefix) {
  if (entry.kind == Entry::Kind::Item) {
    entry.command = std::string(prefix) + entry.command;
    return entry;
  }
  for (Entry& child : entry.children) child = prefix_ids(std::move(child), prefix);
  return entry;
}

// Builds the menu shown during a command. Its keys carry the prefixes that `choose` takes apart,
// so a new prefix here needs a branch there.
std::optional<Groups> command_entries(const CadApp& app) {
  const Session& session = app.session;
  const std::optional<engine::Prompt> prompt = session.current_prompt();
  if (!prompt) return std::nullopt;
  Groups groups;
  groups.push_back({Entry::item("Enter", "key:enter"), Entry::item("Cancel", "key:cancel")});
  const std::vector<std::string>& recent = app.context_menus.recent_input;
  if (!recent.empty()) {
    Entry sub = Entry::submenu("Recent Input");
    // The list is kept oldest first, so it is walked backwards to show the newest input on top.
    for (auto it = recent.rbegin(); it != recent.rend() && sub.children.size() < ContextMenuState::kMaxRecentInput;
         ++it) {
      sub.children.push_back(Entry::item(*it, "type:" + *it));
    }
    groups.push_back({std::move(sub)});
  }
  std::vector<Entry> keywords;
  for (const std::string& k : prompt->keywords) keywords.push_back(Entry::item(k, "keyword:" + k));
  add_group(groups, std::move(keywords));
  if (snapping_possible(session)) {
    Entry sub = Entry::submenu("Snap Overrides");
    for (std::vector<Entry>& g : snap_entries(session)) {
      // The snap groups are flattened into one submenu, and "_endp" becomes "snap:_endp".
      for (Entry& e : g) sub.children.push_back(prefix_ids(std::move(e), "snap:"));
    }
    groups.push_back({std::move(sub)});
  }
  std::vector<Entry> views;
  const auto transparent = [&](std::string_view label, std::initializer_list<std::string_view> ids) {
    // "pan.left" becomes "type:'pan.left", and `choose` cuts the first five characters, so the
    // command line receives "'pan.left" with its apostrophe.
    if (auto sub = submenu_of(session, label, ids)) views.push_back(prefix_ids(std::move(*sub), "type:'"));
  };
  transparent("Pan", {"pan.left", "pan.right", "pan.up", "pan.down"});
  transparent("Zoom", {"zoom.extents", "zoom.all", "zoom.previous", "zoom.in", "zoom.out"});
  add_group(groups, std::move(views));
  return groups;
}

// The order of the tests matters: whole keys and prefixes come first, and whatever matches none of
// them is started as a command id.
void choose(CadApp& app, std::string_view key) {
  if (key == "key:cancel") {
    app.clear_input();
    app.session.cancel();
    return;
  }
  if (key == "key:enter") {
    app.clear_input();
    (void)app.cmdline("");
    return;
  }
  if (key.starts_with("type:")) {
    app.clear_input();
    (void)app.cmdline(key.substr(5));
    return;
  }
  if (key.starts_with("keyword:")) {
    app.clear_input();
    // 8 is the length of "keyword:". A keyword the session refuses is reported through its echo.
    if (auto r = app.session.input(engine::Input::keyword(std::string(key.substr(8)))); !r) {
      app.session.echo(r.error().display());
    }
    return;
  }
  // Must stand before the general "snap:" test, which would otherwise send "dsettings" to the
  // command line as a snap word.
  if (key == "snap:dsettings") {
    app.clear_input();
    app.start("dsettings");
    return;
  }
  // Unlike the other branches, this one does not clear the input first.
  if (key.starts_with("snap:")) {
    (void)app.cmdline(key.substr(5));
    return;
  }
  app.clear_input();
  app.start(key);
}

// `text` must not be a view into `recent_input`: the erase below may destroy or move that string
// before it is read again.
void note_input(CadApp& app, std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty() || !app.session.running) return;
  std::vector<std::string>& recent = app.context_menus.recent_input;
  // Removing an equal entry before appending keeps the list free of duplicates and moves repeated
  // input to the newest place.
  std::erase(recent, std::string(trimmed));
  recent.emplace_back(trimmed);
  // One line is added per call, so dropping the oldest single entry is enough to keep the limit.
  if (recent.size() > ContextMenuState::kMaxRecentInput) recent.erase(recent.begin());
}

namespace {

// Esc closes an open menu, as it does every other popup of the window.
void close_on_escape() {
  // Has to be called between BeginPopup and EndPopup, because CloseCurrentPopup acts on the popup
  // being built.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), /*repeat=*/false)) ImGui::CloseCurrentPopup();
}

}  // namespace

// Call this every frame, also when no command runs: it records right presses and clears them on
// release before it looks at the command state.
bool in_command(CadApp& app, bool hovered, bool clicked) {
  ImGuiIO& io = ImGui::GetIO();
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID press_id = ImGui::GetID(kPressId.data(), kPressId.data() + kPressId.size());
  const bool pos_known = ImGui::IsMousePosValid();
  // The press lives in two storage slots: its time (negative: none) and its
  // position packed as two floats.
  const ImGuiID time_id = press_id;
  const ImGuiID x_id = press_id + 1, y_id = press_id + 2;
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && pos_known) {
    // One second is added so that a press at time 0 differs from the slot's empty value, 0. The
    // reader below subtracts it again.
    storage->SetFloat(time_id, static_cast<float>(ImGui::GetTime()) + 1.0f);
    storage->SetFloat(x_id, io.MousePos.x);
    storage->SetFloat(y_id, io.MousePos.y);
  }
  // A click meant for the snap menu is left to `show`, even while a command runs.
  const bool running = app.session.running.has_value() && !app.context_menus.snap_menu;
  bool held = false;
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
    const float stored = storage->GetFloat(time_id, 0.0f);
    // Cleared on every release, so an old press cannot be paired with a later one that began
    // elsewhere.
    storage->SetFloat(time_id, 0.0f);
    if (stored > 0.0f && pos_known && running) {
      const float dx = io.MousePos.x - storage->GetFloat(x_id), dy = io.MousePos.y - storage->GetFloat(y_id);
      // Held means at least 0.25 s with the pointer ending within 6 units of the press. A press at
      // 10.0 is stored as 11.0; released at 10.3 it lasted 0.3 s and opens the menu, while at 10.1
      // it counts as a quick click.
      held = std::hypot(dx, dy) <= 6.0f && ImGui::GetTime() - (stored - 1.0f) >= 0.25;
    }
  }
  if (!running) return false;
  constexpr const char* kPopup = "qz_command_menu";
  if (held) ImGui::OpenPopup(kPopup);
  std::optional<std::string> chosen;
  if (ImGui::BeginPopup(kPopup)) {
    if (std::optional<Groups> groups = command_entries(app)) groups_ui(*groups, chosen);
    close_on_escape();
    ImGui::EndPopup();
  }
  // Runs after EndPopup, so the command does not start in the middle of building the popup.
  if (chosen) choose(app, *chosen);
  // The release that opens the menu must not count as Enter as well.
  return hovered && clicked && !held;
}

void show(CadApp& app, bool hovered) {
  // Read once, so the menu that is drawn and the handling of its choice agree within the frame.
  const bool snap = app.context_menus.snap_menu;
  std::optional<std::string> chosen;
  // Opened by the canvas's own hover: a region drawn over it (the command
  // line) keeps its right-click to itself.
  constexpr const char* kMenu = "qz_canvas_menu";
  if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopup(kMenu);
  if (ImGui::BeginPopup(kMenu)) {
    groups_ui(snap ? snap_entries(app.session) : entries(app), chosen);
    close_on_escape();
    ImGui::EndPopup();
  }
  if (!chosen) return;
  if (!snap) {
    choose(app, *chosen);
    return;
  }
  // Snap keys have no prefix here, so they bypass `choose`, which would start "_endp" as a
  // command.
  if (*chosen == "dsettings") {
    app.clear_input();
    app.start("dsettings");
    return;
  }
  (void)app.cmdline(*chosen);
}

}  // namespace kavrel::ui::menus::context_menu
