// Reading and writing the workspace file.
#include "workspace.hpp"

#include <cerrno>
#include <cstring>

#include "base/file_io.hpp"
#include "base/log.hpp"

namespace kavrel::app::workspace {

std::expected<JsonValue, std::string> snapshot(const ui::UiState& s) {
  if (auto ok = s.docking.validate(); !ok) return std::unexpected(ok.error());
  if (s.toolset_tab != "Drafting" && s.toolset_tab != "Modeling") {
    return std::unexpected(std::string("toolsetTab must be Drafting or Modeling"));
  }
  if (s.collapsed_groups.size() > 64 ||
      std::any_of(s.collapsed_groups.begin(), s.collapsed_groups.end(),
                  [](const std::string& g) { return g.size() > 256; })) {
    return std::unexpected(std::string("collapsedGroups exceeds the workspace size limit"));
  }
  if (s.history_lines > 12) return std::unexpected(std::string("historyLines must be between 0 and 12"));
  JsonArray groups(s.collapsed_groups.begin(), s.collapsed_groups.end());
  return JsonValue(JsonObject{
      {"collapsedGroups", std::move(groups)},
      {"docking", s.docking.to_json()},
      {"historyLines", s.history_lines},
      {"inWindowMenu", s.in_window_menu},
      {"propertiesAll", s.properties_all},
      {"showCommandLine", s.show_command_line},
      {"showFileTabs", s.show_file_tabs},
      {"showLayerList", s.show_layer_list},
      {"showPalettes", s.show_palettes},
      {"showStatusBar", s.show_status_bar},
      {"showToolbar", s.show_toolbar},
      {"showToolsets", s.show_toolsets},
      {"showUcsIcon", s.show_ucs_icon},
      {"showViewcube", s.show_viewcube},
      {"toolsetTab", s.toolset_tab},
  });
}

namespace {

Loaded fresh(std::optional<std::filesystem::path> path) {
  Loaded out;
  out.store.path = std::move(path);
  out.store.last_snapshot = snapshot(ui::UiState::defaults()).value();
  return out;
}

// The detail of a failed load: restore nothing, write nothing this run.
Loaded refused(std::filesystem::path path, const std::string& detail) {
  Loaded out;
  out.store.path = std::move(path);
  out.store.blocked = true;
  out.message = "Workspace could not be restored; its file was left unchanged. " + detail;
  return out;
}

}  // namespace

Loaded Workspace::load(const std::optional<std::filesystem::path>& dir) {
  if (!dir) return fresh(std::nullopt);
  std::filesystem::path path = *dir / "workspace.json";
  const std::string shown = path.string();
  auto text = read_text_file_limited(path, kMaxBytes);
  if (!text) {
    if (text.error().fault == FileReadFault::NotFound) return fresh(std::move(path));
    if (text.error().fault == FileReadFault::TooLarge) {
      return refused(std::move(path), shown + ": workspace file exceeds 64 KiB");
    }
    return refused(std::move(path), shown + ": " + text.error().message(kMaxBytes));
  }
  auto doc = parse_json(*text);
  if (!doc) return refused(std::move(path), shown + ": invalid workspace JSON: " + doc.error().what());
  const JsonValue* version = doc->find("version");
  const JsonNumber* n = version ? version->if_number() : nullptr;
  if (!n || n->kind() != JsonNumber::Kind::PosInt || n->as_u64() != 1u) {
    return refused(std::move(path), shown + ": unsupported workspace version");
  }
  const JsonValue* ws = doc->find("workspace");
  if (!ws || !ws->is_object()) return refused(std::move(path), shown + ": missing workspace object");

  JsonValue rest = *ws;
  std::optional<JsonValue> docking;
  if (const JsonValue* d = ws->find("docking")) docking = *d;
  rest.if_object()->erase("docking");
  auto state = ui::read_ui_state(rest, ui::UiState::defaults());
  if (!state) return refused(std::move(path), shown + ": invalid workspace: " + state.error());
  // A damaged dock layout falls back to the default one; the rest still applies.
  if (docking) {
    if (auto dock = ui::DockLayout::from_json(*docking); dock && dock->validate()) state->docking = std::move(*dock);
  }
  state->dialog.reset();
  state->start_tab = false;
  auto snap = snapshot(*state);
  if (!snap) return refused(std::move(path), shown + ": " + snap.error());

  Loaded out;
  out.store.path = std::move(path);
  out.store.last_snapshot = std::move(*snap);
  out.state = std::move(*state);
  return out;
}

std::optional<std::string> Workspace::save_if_changed(const ui::UiState& state) {
  if (!path || blocked) return std::nullopt;
  if (last_snapshot && last_state == state) return last_error;
  auto snap = snapshot(state);
  if (!snap) return snap.error();
  last_state = state;
  if (last_snapshot && *last_snapshot == *snap) return last_error;
  // Remembered before writing: a failed write is tried again only when the
  // state changes or the caller forgets the snapshot.
  last_snapshot = *snap;
  const std::string text = to_json_pretty(JsonObject{{"version", 1}, {"workspace", std::move(*snap)}});
  if (text.size() > kMaxBytes) {
    last_error = "workspace exceeds 64 KiB";
    return last_error;
  }
  if (auto made = ensure_private_dir(path->parent_path()); !made) {
    last_error = made.error();
    return last_error;
  }
  if (auto written = write_file_atomic(*path, text, FileAccess::Private); !written) {
    last_error = path->string() + ": could not save workspace: " + written.error();
    return last_error;
  }
  last_error.reset();
  return std::nullopt;
}

}  // namespace kavrel::app::workspace
