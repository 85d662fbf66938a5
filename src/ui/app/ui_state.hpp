// The interface state that outlives a run: which bars and panels show, the
// dock layout, the interface language, theme and save defaults. Read from and
// written to JSON; missing keys keep their defaults, unknown keys are skipped.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "ui/app/dock_workspace.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui {

// The dock workspace under the name the workspace file's code uses.
using DockLayout = docking::Workspace;

enum class SaveFormat : std::uint8_t { Dxf, Dwg };

using Preference = i18n::Preference;

struct UiState {
  DockLayout docking = docking::Workspace::default_workspace();
  Preference interface_language;
  bool show_toolsets = true;
  bool show_palettes = true;
  bool show_toolbar = true;
  bool show_file_tabs = true;
  bool show_status_bar = true;
  bool show_command_line = true;
  bool show_viewcube = true;
  bool show_ucs_icon = true;
  bool show_layer_list = false;
  bool system_cursor = false;
  std::string toolset_tab = "Drafting";
  std::vector<std::string> collapsed_groups;
  bool properties_all = true;
  bool in_window_menu = true;  // no desktop application menu here: the window shows its own
  bool start_tab = false;
  std::optional<std::string> dialog;
  std::uint32_t history_lines = 3;
  ThemePref theme = ThemePref::Dark;
  SaveFormat save_format = SaveFormat::Dxf;
  std::string save_version = "2018";

  // The defaults; "systemCursor" from KAVREL_SYSTEM_CURSOR.
  static UiState defaults();

  friend bool operator==(const UiState&, const UiState&) = default;
};

// Trimmed, leading dots removed, ASCII case ignored: "dxf" or "dwg".
std::optional<SaveFormat> parse_save_format(std::string_view text);
std::string_view save_format_name(SaveFormat format);
// The file name the save dialog proposes: "Drawing.<ext>" without a usable
// name, the trimmed name when it has an extension, else name.<ext>.
std::string suggested_name(SaveFormat format, std::optional<std::string_view> current);

// True when KAVREL_SYSTEM_CURSOR's text asks for the system cursor: set,
// valid UTF-8, and when trimmed neither empty nor "0", "off" or "false".
bool system_cursor_from(const std::optional<std::string>& value);

// All keys, in the order of the fields.
JsonValue ui_state_json(const UiState& state);

// Reads the keys present over `base` (the JSON reader's message on a value
// of the wrong type). "docking" is read like any other key here.
[[nodiscard]] std::expected<UiState, std::string> read_ui_state(const JsonValue& v, UiState base);

}  // namespace kavrel::ui
