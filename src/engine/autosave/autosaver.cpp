// Background autosave service.
#include "engine/autosave/autosaver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

#include <pthread.h>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "engine/autosave/names.hpp"
#include "engine/autosave/native.hpp"
#include "engine/file_hooks.hpp"
#include "engine/process_settings.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::autosave {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLog = "kavrel_engine::autosave::native";
constexpr double kLockRetrySeconds = 60;
// A write that failed (a full disk, a folder gone) is tried again after this
// pause, not at once: at once, every frame would start another write that
// fails the same way, and an idle window would keep a core busy.
constexpr double kWriteRetrySeconds = 60;

const DocState* open_document(const Session& session, std::uint64_t id) {
  for (const DocState& d : session.documents) {
    if (d.uid == id) return &d;
  }
  return nullptr;
}

fs::path folder_of(const std::string& path) { return fs::path(path).parent_path(); }

}  // namespace

Autosaver::Autosaver(std::string tag, std::chrono::milliseconds refresh)
    : tag_(std::move(tag)), start_(std::chrono::steady_clock::now()), refresh_(refresh) {
  keeper_ = std::thread([this] { keeper_loop(); });
}

Autosaver::~Autosaver() {
  collect(/*wait=*/true);
  {
    std::lock_guard lock(keeper_mutex_);
    stop_ = true;
  }
  keeper_cv_.notify_all();
  if (keeper_.joinable()) keeper_.join();
}

double Autosaver::seconds_now() const {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  if (elapsed.count() < 0) return 0;
  return std::chrono::duration<double>(elapsed).count();
}

bool Autosaver::same(const std::optional<Written>& w, const DocState& d) {
  if (!w) return false;
  // Identity by owner (a freed drawing's control block lives on in the weak
  // handle, so a new drawing at the same address never matches), and the
  // generation, which catches a drawing changed in place.
  const bool same_owner = !w->drawing.owner_before(d.drawing) && !d.drawing.owner_before(w->drawing);
  return same_owner && !w->drawing.expired() && w->generation == d.generation;
}

// [SECTION] Tick

std::optional<std::chrono::milliseconds> Autosaver::tick(const Session& session) {
  collect(/*wait=*/false);
  const std::string folder = savefilepath();
  const std::uint32_t minutes = savetime();
  const double now = seconds_now();
  std::vector<Job> jobs = plan(session, minutes, folder, now);
  if (!jobs.empty()) perform(std::move(jobs));
  if (minutes == 0) return std::nullopt;
  std::optional<double> next;
  for (const auto& [id, t] : tracked_) {
    if (!t.since) continue;
    const double due_at = t.retry_at ? *t.retry_at : static_cast<double>(minutes) * 60 + *t.since;
    const double wait = std::max(due_at - now, 0.0);
    next = next ? std::min(*next, wait) : wait;
  }
  if (!next) return std::nullopt;
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(*next * 1000)));
}

std::vector<Job> Autosaver::plan(const Session& session, std::uint32_t minutes, std::string_view folder,
                                 double now) {
  std::vector<Job> jobs;
  const auto in_flight = [&](std::uint64_t id) {
    return std::any_of(workers_.begin(), workers_.end(), [&](const Worker& w) { return w.id == id; });
  };
  // Closed documents: their files go once no worker writes them.
  for (auto it = tracked_.begin(); it != tracked_.end();) {
    if (open_document(session, it->first) != nullptr || in_flight(it->first)) {
      ++it;
      continue;
    }
    if (it->second.path) jobs.push_back(Job{Job::Kind::Delete, *it->second.path, nullptr, it->first});
    it = tracked_.erase(it);
  }
  const bool folder_set = !trim_white_space(folder).empty();
  for (const DocState& d : session.documents) {
    if (in_flight(d.uid)) continue;
    Tracked& t = tracked_[d.uid];
    if (!d.modified()) {
      if (t.path) jobs.push_back(Job{Job::Kind::Delete, *t.path, nullptr, d.uid});
      t = Tracked{};
      continue;
    }
    if (same(t.last, d)) {
      t.since.reset();
      t.retry = false;
      t.retry_at.reset();
      continue;
    }
    if (!t.since) t.since = now;
    if (t.retry && !t.retry_at) t.retry_at = now + kWriteRetrySeconds;
    const bool due = minutes != 0 && folder_set &&
                     (t.retry ? now >= *t.retry_at : now - *t.since >= static_cast<double>(minutes) * 60);
    if (!due) continue;
    if (!t.path) t.path = utf8_lossy((fs::path(folder) / file_name(d.title, tag_, d.uid)).native());
    t.writing = Written{d.drawing, d.generation};
    jobs.push_back(Job{Job::Kind::Save, *t.path, d.drawing, d.uid});
  }
  return jobs;
}

void Autosaver::perform(std::vector<Job> jobs) {
  bool started = false;
  for (Job& job : jobs) {
    if (job.kind == Job::Kind::Delete) {
      native::discard(job.path);
      continue;
    }
    Tracked* t = nullptr;
    if (auto it = tracked_.find(job.id); it != tracked_.end()) t = &it->second;
    if (!io_hooks_installed()) {
      log_warn(kLog, "autosave: {}", kNoFileFormats);
      if (t != nullptr) t->last = std::exchange(t->writing, std::nullopt);
      continue;
    }
    // Another run must never see this run's file without its lock: it
    // would take the file for a crashed run's and offer or delete it.
    if (!ensure_lock(folder_of(job.path))) {
      if (t != nullptr) t->writing.reset();
      continue;
    }
    auto outcome = std::make_shared<Outcome>();
    try {
      std::thread thread([outcome, drawing = std::move(job.drawing), path = job.path]() mutable {
        (void)::pthread_setname_np(::pthread_self(), "autosave");
        try {
          auto written = native::write_file(*drawing, path);
          if (written) {
            log_info(kLog, "autosaved {}", path);
          } else {
            log_warn(kLog, "autosave {}: {}", path, written.error());
            outcome->error = written.error();
          }
          outcome->ok.store(written.has_value(), std::memory_order_relaxed);
        } catch (...) {
          // A fault of the writer itself would only repeat: the change is
          // not tried again until the drawing changes.
          outcome->faulted.store(true, std::memory_order_relaxed);
        }
        drawing.reset();
        outcome->done.store(true, std::memory_order_release);
      });
      workers_.push_back(Worker{job.id, std::move(thread), std::move(outcome)});
      started = true;
      if (t != nullptr) {
        t->since.reset();
        t->retry = false;
        t->retry_at.reset();
      }
    } catch (const std::system_error& e) {
      log_warn(kLog, "autosave: {}", e.what());
      if (t != nullptr) t->writing.reset();
    }
  }
  if (started) keep_folders_changed();
}

void Autosaver::collect(bool wait) {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (!wait && !it->outcome->done.load(std::memory_order_acquire)) {
      ++it;
      continue;
    }
    finish(*it);
    it = workers_.erase(it);
  }
}

void Autosaver::wait_idle() { collect(/*wait=*/true); }

void Autosaver::finish(Worker& w) {
  // The worker has stored its outcome as its last act; joining is immediate.
  if (w.thread.joinable()) w.thread.join();
  const auto it = tracked_.find(w.id);
  if (it == tracked_.end()) return;
  Tracked& t = it->second;
  if (w.outcome->ok.load(std::memory_order_relaxed)) {
    failure_told_ = false;
    failure_.reset();
  }
  if (w.outcome->ok.load(std::memory_order_relaxed) || w.outcome->faulted.load(std::memory_order_relaxed)) {
    t.last = std::exchange(t.writing, std::nullopt);
    return;
  }
  failed(w.outcome->error);
  // A failed write is not done: the change stays pending and is tried again
  // after a pause (the previous autosave file is still intact).
  t.writing.reset();
  t.retry = true;
  t.retry_at.reset();
  if (!t.since) t.since = seconds_now();
}

void Autosaver::failed(std::string text) {
  if (failure_told_) return;
  failure_ = std::move(text);
}

std::optional<std::string> Autosaver::take_failure() {
  if (!failure_) return std::nullopt;
  failure_told_ = true;
  return std::exchange(failure_, std::nullopt);
}

// [SECTION] Locks

bool Autosaver::ensure_lock(const fs::path& folder) {
  if (locked_.contains(folder)) return true;
  const double now = seconds_now();
  if (lock_failed_at_ && now - *lock_failed_at_ < kLockRetrySeconds) return false;
  if (auto w = native::write_lock(folder, tag_); !w) {
    log_warn(kLog, "autosave: lock file in {}: {}", folder.string(), w.error());
    lock_failed_at_ = now;
    failed(w.error());
    return false;
  }
  lock_failed_at_.reset();
  locked_.insert(folder);
  return true;
}

void Autosaver::keep_folders_changed() {
  std::set<fs::path> folders;
  for (const auto& [id, t] : tracked_) {
    if (!t.path) continue;
    fs::path f = folder_of(*t.path);
    if (locked_.contains(f)) folders.insert(std::move(f));
  }
  std::lock_guard lock(keeper_mutex_);
  keep_ = std::move(folders);
}

void Autosaver::keeper_loop() {
  std::unique_lock lock(keeper_mutex_);
  for (;;) {
    if (keeper_cv_.wait_for(lock, refresh_, [this] { return stop_; })) return;
    const std::set<fs::path> folders = keep_;
    lock.unlock();
    for (const fs::path& f : folders) {
      if (auto w = native::write_lock(f, tag_); !w) {
        log_warn(kLog, "autosave: lock file in {}: {}", f.string(), w.error());
      }
    }
    lock.lock();
  }
}

// [SECTION] Exit and recovery

void Autosaver::shutdown(const Session& session) {
  collect(/*wait=*/true);
  for (const auto& [id, t] : tracked_) {
    if (!t.path) continue;
    const DocState* d = open_document(session, id);
    if (d != nullptr && d->modified()) {
      // Unsaved work: the file outlives the run and is offered next time.
      log_info(kLog, "autosave: keeping {} (unsaved changes)", *t.path);
      continue;
    }
    native::discard(*t.path);
  }
  tracked_.clear();
  {
    std::lock_guard lock(keeper_mutex_);
    stop_ = true;
    keep_.clear();
  }
  keeper_cv_.notify_all();
  if (keeper_.joinable()) keeper_.join();
  if (!is_session_tag(tag_)) return;
  std::set<fs::path> folders = locked_;
  if (const std::string f = savefilepath(); !f.empty()) folders.insert(fs::path(f));
  for (const fs::path& f : folders) {
    std::error_code ec;
    fs::remove(native::lock_path(f, tag_), ec);
  }
  locked_.clear();
}

void Autosaver::adopt(const Session& session, std::uint64_t id, const std::string& path) {
  const DocState* d = open_document(session, id);
  if (d == nullptr) {
    // Binding a file to a document that is not open would delete it at the
    // next tick as the file of a closed document.
    log_warn(kLog, "autosave: not adopting {}: no open drawing {}", path, id);
    return;
  }
  Tracked t;
  t.last = Written{d->drawing, d->generation};
  const fs::path from(path);
  const std::string name = from.filename().native();
  if (!is_valid_utf8(name) || !parse_file_name(name)) {
    log_warn(kLog, "autosave: not adopting {}: not an autosave file", path);
    tracked_[id] = std::move(t);
    return;
  }
  // The file takes this run's tag, so it counts as this run's while the run
  // lives and as an orphan only after this run has gone.
  const fs::path folder = from.parent_path();
  const fs::path to = folder / file_name(d->title, tag_, id);
  if (!ensure_lock(folder)) {
    tracked_[id] = std::move(t);
    return;
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    log_warn(kLog, "autosave: can't adopt {}: {}", path, std::system_category().message(errno));
    tracked_[id] = std::move(t);
    return;
  }
  t.path = utf8_lossy(to.native());
  tracked_[id] = std::move(t);
  keep_folders_changed();
}

std::vector<std::string> Autosaver::files() const {
  std::vector<std::string> out;
  for (const auto& [id, t] : tracked_) {
    if (t.path) out.push_back(*t.path);
  }
  return out;
}

}  // namespace kavrel::engine::autosave
