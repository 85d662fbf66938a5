// The file operations behind background autosave: writing one autosave file,
// the per-run lock files that tell running programs from crashed ones, pruning
// stale locks, the list of autosave files offered for recovery, and deleting
// one autosave file. Several running copies may share one folder; the age of
// a run's lock file is the only signal between them.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"

namespace kavrel::engine::autosave::native {

// A run whose lock was refreshed less than this long ago is alive.
inline constexpr std::chrono::seconds kStaleAfter{300};
// How often a live run rewrites its lock.
inline constexpr std::chrono::seconds kRefreshEvery{60};
// Folder scans look at no more entries than this.
inline constexpr std::size_t kMaxScan = 10000;
// The file name the write hook is given (its extension picks DXF).
inline constexpr std::string_view kWriteName = "autosave.dxf";

// [SECTION] Replaceable file operations
// The stages of an autosave write at which the table's `pause` is called, so a
// test can stop (and kill) or fail the writer there.
enum class Stage : std::uint8_t {
  Serialised,  // the bytes exist, nothing is on disk yet
  Written,     // the file is in place
  Lock,        // about to write a lock file
};

struct FileOps {
  // Writes a whole file (private to the user) so that a failure leaves the
  // old one as it was.
  std::expected<void, std::string> (*write)(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
  // Called at each stage; an error fails the write there with that text.
  std::expected<void, std::string> (*pause)(Stage stage, const std::filesystem::path& path);
};

// The real operations: the atomic writer of src/base, no pauses.
const FileOps& real_ops() noexcept;
// The process-wide table every worker reads (tests only replace it).
const FileOps& ops() noexcept;
// Replaces the table, which must outlive its use; returns the previous one.
const FileOps* set_ops_for_tests(const FileOps* ops) noexcept;

// [SECTION] Files

// Serialises the drawing through the installed write hook and writes it to
// `path` (the folder made private first). The hook's message or the file
// error on failure.
[[nodiscard]] std::expected<void, std::string> write_file(const doc::Drawing& drawing, const std::string& path);

// The folder joined with "{tag}.lock".
std::filesystem::path lock_path(const std::filesystem::path& folder, std::string_view tag);
// Writes the lock file (the process id, no line end) in the folder, making
// the folder (0700) first.
[[nodiscard]] std::expected<void, std::string> write_lock(const std::filesystem::path& folder, std::string_view tag);
// The age of the lock file by its modification time (0 when in the future);
// none when it cannot be read.
std::optional<std::chrono::seconds> lock_age(const std::filesystem::path& folder, std::string_view tag);
// Removes lock files that are stale (or unreadable) and whose run has no
// autosave file left.
void prune_locks(const std::filesystem::path& folder);

// One autosave file offered for recovery.
struct Recoverable {
  std::string path;
  std::string drawing;  // the stem of the file name
  std::uint64_t modified = 0;  // seconds since the Unix epoch
  std::uint64_t bytes = 0;

  // {"path","drawing","modified","bytes"} in this order.
  JsonValue to_json() const;
  bool operator==(const Recoverable&) const = default;
};

// The autosave files of runs that are gone (not `own_tag`, no fresh lock),
// regular files only, oldest first, ties by path.
std::vector<Recoverable> recoverable(const std::filesystem::path& folder, std::string_view own_tag);

// Deletes one autosave file (refusing any other name) and prunes the folder's
// stale locks; problems go to the log.
void discard(const std::string& path);

}  // namespace kavrel::engine::autosave::native
