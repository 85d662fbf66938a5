// File dialogs that never hold up the frame loop: the desktop's dialog
// (zenity, started without a shell and watched each frame) or, when it is
// missing or KAVREL_NO_FILE_DIALOG is set, a small in-window dialog.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavrel::ui {

struct DialogFilter {
  std::string label;
  std::vector<std::string> extensions;  // without dots; "*" for any file
};

struct DialogRequest {
  enum class Kind : std::uint8_t { Open, Save };
  Kind kind = Kind::Open;
  std::vector<DialogFilter> filters;
  std::string suggested_name;  // Save only
  // What the dialog asks for; empty: "Save Drawing As" or "Open Drawing".
  std::string title;
};

// One dialog at a time.
class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // False when a dialog is already open or could not start.
  virtual bool start(const DialogRequest& request) = 0;
  virtual bool is_open() const = 0;
  // Whether it ends outside the window (another process), so that an open
  // one must be polled on a timer; an in-window dialog ends on input.
  virtual bool ends_elsewhere() const { return false; }
  // Once the dialog closed: the chosen path, or nothing when cancelled.
  // Called every frame; answers each dialog once.
  virtual std::optional<std::optional<std::string>> poll() = 0;
  // The in-window dialog draws itself here (inside a toolkit frame).
  virtual void draw() {}
};

// The in-window dialog: a path field with the filters listed.
std::unique_ptr<FileDialog> make_in_window_dialog();
// The desktop dialog run by `program` (an executable path).
std::unique_ptr<FileDialog> make_zenity_dialog(std::filesystem::path program);
// zenity from PATH unless KAVREL_NO_FILE_DIALOG is set, else the in-window one.
std::unique_ptr<FileDialog> make_file_dialog();

// The argument vector the desktop dialog gets (without the program name).
std::vector<std::string> zenity_arguments(const DialogRequest& request);

}  // namespace kavrel::ui
