// The workspace file (workspace.json in the settings directory): the dock
// layout and which bars and panels show, restored at start and written
// whenever that part of the interface state changes. A file that cannot be
// restored is never written during the run.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "ui/app/ui_state.hpp"

namespace kavrel::app::workspace {

inline constexpr std::size_t kMaxBytes = 65536;

// The fifteen persisted keys of the state, or why the state cannot be saved.
[[nodiscard]] std::expected<JsonValue, std::string> snapshot(const ui::UiState& state);

struct Loaded;

// The store the application keeps between frames.
struct Workspace {
  std::optional<std::filesystem::path> path;
  std::optional<std::string> last_error;  // of the last failed write
  std::optional<JsonValue> last_snapshot;  // written or read; none when unknown
  // The state last_snapshot was taken of: while it stays the same, as in
  // most frames, no snapshot is built.
  std::optional<ui::UiState> last_state;
  bool blocked = false;                    // the file could not be restored

  // Reads the file of the settings directory `dir` (none: no file at all).
  static Loaded load(const std::optional<std::filesystem::path>& dir);

  // Writes the state when its snapshot differs from the last one. No text
  // when there is nothing to report; else the error (again on later calls,
  // until the state changes or the write succeeds).
  std::optional<std::string> save_if_changed(const ui::UiState& state);
};

struct Loaded {
  Workspace store;
  std::optional<ui::UiState> state;   // to use instead of the defaults
  std::optional<std::string> message;  // for the user
};

}  // namespace kavrel::app::workspace
