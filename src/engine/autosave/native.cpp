// Autosave, lock and recovery-list file operations.
#include "engine/autosave/native.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "engine/autosave/names.hpp"
#include "engine/file_hooks.hpp"

namespace kavrel::engine::autosave::native {

namespace fs = std::filesystem;

namespace {

// Writes autosave and lock files, lists the files that other runs left behind and deletes those no
// longer needed. Writes go through the FileOps table behind g_ops, so tests can replace them and
// step in between stages; listing, stat and removal call the system directly. A run counts as
// alive by the age of its lock file, not by the process id inside: write_lock renews that age, and
// recoverable and prune_locks compare it with kStaleAfter.
constexpr std::string_view kLog = "kavrel_engine::autosave::native";

std::expected<void, std::string> real_write(const fs::path& path, std::span<const std::uint8_t> bytes) {
  return write_file_atomic(path, bytes, FileAccess::Private, kAutosaveTempSuffix);
}

std::expected<void, std::string> no_pause(Stage /*stage*/, const fs::path& /*path*/) { return {}; }

constexpr FileOps kReal{real_write, no_pause};
// Atomic because save workers, the lock keeper and the UI thread all load it. Only the pointer is
// held, so a table set here must outlive its use.
std::atomic<const FileOps*> g_ops{&kReal};

std::string name_text(const fs::path& p) { return utf8_lossy(p.filename().native()); }

std::uint64_t seconds_since_epoch(const struct timespec& t) {
  // A negative time cast to unsigned would become a huge one and sort as the newest.
  return t.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(t.tv_sec);
}

// Names of the first kMaxScan readable entries; none when the folder cannot
// be listed.
std::optional<std::vector<std::string>> scan(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  for (const fs::directory_iterator end; it != end && names.size() < kMaxScan; it.increment(ec)) {
    // An error midway keeps the names read so far; only a folder that can't be opened gives none.
    if (ec) break;
    names.push_back(name_text(it->path()));
  }
  return names;
}

}  // namespace

const FileOps& real_ops() noexcept { return kReal; }
const FileOps& ops() noexcept { return *g_ops.load(std::memory_order_acquire); }
const FileOps* set_ops_for_tests(const FileOps* o) noexcept {
  // Returns the previous table so that the caller can put it back; null restores the real one.
  return g_ops.exchange(o != nullptr ? o : &kReal, std::memory_order_acq_rel);
}

std::expected<void, std::string> write_file(const doc::Drawing& drawing, const std::string& path) {
  // Loaded once, so one save uses the same table throughout even if it is swapped meanwhile.
  const FileOps& o = ops();
  // The whole drawing is serialised in memory before the disk is touched, so a failure here leaves
  // the previous autosave as it was.
  auto bytes = write_drawing(drawing, kWriteName);
  if (!bytes) return std::unexpected(bytes.error());
  const fs::path target(path);
  if (auto p = o.pause(Stage::Serialised, target); !p) return p;
  if (target.has_parent_path()) {
    if (auto made = ensure_private_dir(target.parent_path()); !made) return made;
  }
  if (auto w = o.write(target, *bytes); !w) return w;
  // The file is already in place here, yet an error from this pause still reports the save as
  // failed.
  return o.pause(Stage::Written, target);
}

fs::path lock_path(const fs::path& folder, std::string_view tag) { return folder / fmt::format("{}.lock", tag); }

std::expected<void, std::string> write_lock(const fs::path& folder, std::string_view tag) {
  const FileOps& o = ops();
  const fs::path path = lock_path(folder, tag);
  if (auto p = o.pause(Stage::Lock, path); !p) return p;
  // The lock comes before the first save, so the folder may not exist yet.
  if (auto made = ensure_private_dir(folder); !made) return made;
  const std::string pid = std::to_string(::getpid());
  return o.write(path, std::span(reinterpret_cast<const std::uint8_t*>(pid.data()), pid.size()));
}

std::optional<std::chrono::seconds> lock_age(const fs::path& folder, std::string_view tag) {
  struct stat st {};
  if (::stat(lock_path(folder, tag).c_str(), &st) != 0) return std::nullopt;
  struct timespec now {};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return std::nullopt;
  // A lock stamped in the future, as after the clock was set back, has age 0 and counts as fresh.
  if (now.tv_sec <= st.st_mtim.tv_sec) return std::chrono::seconds(0);
  return std::chrono::seconds(now.tv_sec - st.st_mtim.tv_sec);
}

void prune_locks(const fs::path& folder) {
  const auto names = scan(folder);
  if (!names) return;
  // Views into `names`, which must stay unchanged while they are used; sorted below for the binary
  // search.
  std::vector<std::string_view> tags_with_files;
  for (const std::string& n : *names) {
    if (const auto parsed = parse_file_name(n)) tags_with_files.push_back(parsed->tag);
  }
  std::sort(tags_with_files.begin(), tags_with_files.end());
  for (const std::string& n : *names) {
    const auto tag = parse_lock_name(n);
    if (!tag) continue;
    if (std::binary_search(tags_with_files.begin(), tags_with_files.end(), *tag)) continue;
    const auto age = lock_age(folder, *tag);
    // A fresh lock stays even without autosave files: its run writes the lock before its first
    // save. A lock whose age can't be read is removed.
    if (age && *age < kStaleAfter) continue;
    std::error_code ec;
    fs::remove(folder / n, ec);
  }
}

JsonValue Recoverable::to_json() const {
  return JsonValue(JsonObject::ordered({{"path", JsonValue(path)},
                                        {"drawing", JsonValue(drawing)},
                                        {"modified", JsonValue(modified)},
                                        {"bytes", JsonValue(bytes)}}));
}

std::vector<Recoverable> recoverable(const fs::path& folder, std::string_view own_tag) {
  std::vector<Recoverable> out;
  const auto names = scan(folder);
  if (!names) return out;
  // Remembers the verdict per tag, so all files of one run are judged alike with a single stat.
  std::map<std::string, bool, std::less<>> alive;
  for (const std::string& n : *names) {
    const auto parsed = parse_file_name(n);
    if (!parsed) continue;
    if (!own_tag.empty() && parsed->tag == own_tag) continue;
    auto it = alive.find(parsed->tag);
    if (it == alive.end()) {
      const auto age = lock_age(folder, parsed->tag);
      // No lock means no age, so the run counts as gone and its files are offered.
      it = alive.emplace(std::string(parsed->tag), age.has_value() && *age < kStaleAfter).first;
    }
    if (it->second) continue;
    const fs::path path = folder / n;
    struct stat st {};
    // lstat does not follow links, so a symbolic link with a fitting name is not offered.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back(Recoverable{utf8_lossy(path.native()), std::string(parsed->stem), seconds_since_epoch(st.st_mtim),
                              static_cast<std::uint64_t>(st.st_size)});
  }
  // Oldest first; the path breaks ties, so the directory's own order never shows.
  std::stable_sort(out.begin(), out.end(), [](const Recoverable& a, const Recoverable& b) {
    if (a.modified != b.modified) return a.modified < b.modified;
    return a.path < b.path;
  });
  return out;
}

void discard(const std::string& path) {
  const fs::path p(path);
  const std::string name = p.filename().native();
  // Guards the unlink: a path whose name doesn't parse as an autosave file is left alone.
  if (name.empty() || !is_valid_utf8(name) || !parse_file_name(name)) {
    log_warn(kLog, "autosave: not deleting {}: not an autosave file", path);
    return;
  }
  // A file that is already gone counts as deleted.
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) {
    log_warn(kLog, "autosave: can't delete {}: {}", path, std::strerror(errno));
  }
  if (p.has_parent_path()) prune_locks(p.parent_path());
}

}  // namespace kavrel::engine::autosave::native
