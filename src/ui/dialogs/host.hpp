// The dialog host: once per frame, after the central area, it draws the
// dialog named by the interface state's `dialog` field and closes it when the
// dialog clears its open flag.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavrel::engine {
class Session;
}

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::dialogs {

// The Text Editor's buffer in the application's window state.
inline constexpr std::string_view kTextEditorBuffer = "mtext_editor_buffer";

// True while MTEXT asks for its text: the running command is exactly
// "mtext" and its prompt accepts text but not a point.
bool text_editor_wanted(const engine::Session& session);

// What the host does with a dialog name.
enum class HostKind : std::uint8_t {
  Units,
  DraftingSettings,
  Commands,
  Blocks,
  Language,
  About,
  QuickSelect,
  Preview,
  Options,
  Layers,
  Parameters,
  PlotStyles,
  Templates,
  Manager,  // any other name: the manager frame
};
HostKind host_kind(std::string_view name);

// Who takes the frame's Escape press.
enum class EscapeTaker : std::uint8_t {
  None,       // nobody here: the command line and the canvas read it
  Popup,      // an open dropdown, menu or combo list, closed by it
  Modal,      // a window with its own Escape rule (closing prompt, recovery window, file dialog)
  TextField,  // the text field being edited, which it ends
  Dialog,     // the dialog the interface state names, which it closes as its Cancel would
};
// The first step of a frame: decides who takes an Escape press, and closes
// an open dropdown at once (it takes the key, whatever lies under it).
EscapeTaker route_escape(const CadApp& app, bool file_dialog_open);

void show(CadApp& app);

}  // namespace kavrel::ui::dialogs
