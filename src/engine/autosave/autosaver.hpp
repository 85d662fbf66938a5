// Background autosave: every open drawing with unsaved changes is written to
// its autosave file at a fixed interval on a worker thread of its own, while
// the UI thread only compares shared drawing handles and generation counters.
// The service owns the run's session tag and lock file (kept fresh by a
// thread of its own, so an idle program never looks crashed), deletes a
// document's autosave once it is saved or closed, and at an orderly exit
// deletes the files of drawings that no longer need them.
//
// Call flow (UI thread):
//   Autosaver(tag) ─► tick ─► collect finished workers ─► plan ─► perform
//                          (lock written before the first save job starts)
//   adopt (a recovered file, renamed to this run's tag) ─► … ─► shutdown
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/doc_state.hpp"

namespace kavrel::engine {

class Session;

namespace autosave {

// One unit of work planned by a tick.
struct Job {
  enum class Kind : std::uint8_t { Save, Delete };
  Kind kind = Kind::Save;
  std::string path;
  SharedDrawing drawing;  // Save only
  std::uint64_t id = 0;   // Save only
};

class Autosaver {
 public:
  // `refresh` is how often the lock keeper rewrites the lock (tests shorten it).
  explicit Autosaver(std::string tag, std::chrono::milliseconds refresh = std::chrono::seconds(60));
  // Waits for the workers and the lock keeper; deletes nothing (files and
  // lock stay as after a crash unless shutdown ran).
  ~Autosaver();
  Autosaver(const Autosaver&) = delete;
  Autosaver& operator=(const Autosaver&) = delete;

  const std::string& tag() const noexcept { return tag_; }

  // One step, every frame: the delay after which the next pending document
  // becomes due, or none.
  std::optional<std::chrono::milliseconds> tick(const Session& session);
  // The two halves of a tick; `now` in seconds since the service started.
  std::vector<Job> plan(const Session& session, std::uint32_t minutes, std::string_view folder, double now);
  void perform(std::vector<Job> jobs);

  // Program exit: waits for the workers; deletes the autosave files of
  // documents that are closed or saved and keeps those of documents still
  // open with unsaved changes; removes the run's lock files.
  void shutdown(const Session& session);

  // Binds a recovered autosave file to the open document `id`: the file is
  // renamed to this run's name for the document (after this run's lock
  // exists), so no other run takes it for an orphan; the document is not
  // written again until it changes.
  void adopt(const Session& session, std::uint64_t id, const std::string& path);

  // The autosave paths of all tracked documents that have one.
  std::vector<std::string> files() const;
  // Saves started and not yet collected.
  std::size_t in_flight() const noexcept { return workers_.size(); }
  // Waits for every running worker and collects it (tests, shutdown).
  void wait_idle();
  // The failure to tell the user, once: the first failed write (or lock)
  // since autosave last succeeded, naming the file and the reason. None
  // until a write has succeeded again and failed anew.
  std::optional<std::string> take_failure();

 private:
  struct Written {
    std::weak_ptr<const doc::Drawing> drawing;
    std::uint64_t generation = 0;
  };
  struct Tracked {
    std::optional<double> since;
    std::optional<std::string> path;
    std::optional<Written> last;     // the change last written successfully
    std::optional<Written> writing;  // the change a running worker writes
    bool retry = false;              // the last write failed: due again after a pause
    std::optional<double> retry_at;  // when, set by the first plan after the failure
  };
  struct Outcome {
    std::atomic<bool> done{false};
    std::atomic<bool> ok{false};
    std::atomic<bool> faulted{false};  // the writer threw
    std::string error;                 // the failure, written before `done`
  };
  struct Worker {
    std::uint64_t id = 0;
    std::thread thread;
    std::shared_ptr<Outcome> outcome;
  };

  double seconds_now() const;
  void collect(bool wait);
  void finish(Worker& w);
  // The lock exists in the folder (written now when it was not yet).
  bool ensure_lock(const std::filesystem::path& folder);
  void keeper_loop();
  void keep_folders_changed();
  static bool same(const std::optional<Written>& w, const DocState& d);
  void failed(std::string text);

  // The failure not yet told, and whether this run of failures was told.
  std::optional<std::string> failure_;
  bool failure_told_ = false;

  std::string tag_;
  std::chrono::steady_clock::time_point start_;
  std::vector<Worker> workers_;
  std::unordered_map<std::uint64_t, Tracked> tracked_;
  // Lock folders: written at least once, and the time of the last failed try.
  std::set<std::filesystem::path> locked_;
  std::optional<double> lock_failed_at_;

  // The lock keeper: rewrites the lock of every folder in `keep_` every
  // `refresh_`, whatever the UI thread does.
  std::chrono::milliseconds refresh_;
  std::mutex keeper_mutex_;
  std::condition_variable keeper_cv_;
  std::set<std::filesystem::path> keep_;
  bool stop_ = false;
  std::thread keeper_;
};

}  // namespace autosave
}  // namespace kavrel::engine
