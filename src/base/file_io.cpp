// Bounded reads of regular files and atomic replacement of files.
#include "base/file_io.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/memory.hpp"
#include "base/parallel.hpp"
#include "base/release.hpp"

namespace kavrel {

namespace fs = std::filesystem;

namespace {

struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

FileReadFault fault_of(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return FileReadFault::NotFound;
    case EACCES:
    case EPERM:
      return FileReadFault::Denied;
    default:
      return FileReadFault::Io;
  }
}

thread_local WriteFaultInjection t_fault{};

// Files from this size on are read on several threads into memory backed on
// several threads.
constexpr std::uint64_t kParallelFrom = std::uint64_t{16} << 20;
constexpr std::size_t kParallelPart = std::size_t{8} << 20;
// How far a read looks past what it has at a time (files that lie about
// their size, or grow while read).
constexpr std::uint64_t kGrowStep = 65536;

// The first `size` bytes of the file read into `data` on several threads
// (pread, the file offset untouched): how many were read from the start
// without a gap (fewer when the file has shrunk), or the errno of a failed
// read.
std::expected<std::size_t, int> read_front_in_parallel(int fd, std::uint8_t* data, std::size_t size) {
  const std::size_t parts = std::clamp<std::size_t>(size / kParallelPart, 1, usable_cpus());
  const std::size_t step = (size + parts - 1) / parts;
  std::vector<std::size_t> done(parts, 0);
  std::vector<int> errs(parts, 0);
  const auto part = [&](std::size_t k) {
    const std::size_t from = std::min(size, k * step), to = std::min(size, from + step);
    std::size_t at = from;
    while (at < to) {
      const ssize_t n = ::pread(fd, data + at, to - at, static_cast<off_t>(at));
      if (n < 0) {
        if (errno == EINTR) continue;
        errs[k] = errno;
        break;
      }
      if (n == 0) break;
      at += static_cast<std::size_t>(n);
    }
    done[k] = at - from;
  };
  run_parts(parts, part);
  std::size_t got = 0;
  for (std::size_t k = 0; k < parts; ++k) {
    if (errs[k] != 0) return std::unexpected(errs[k]);
    got += done[k];
    if (done[k] < std::min(size, (k + 1) * step) - std::min(size, k * step)) break;
  }
  return got;
}

// The injected errno for this step, or 0.
int injected(WriteStep step) { return t_fault.step == step ? (t_fault.err != 0 ? t_fault.err : EIO) : 0; }

std::string system_text(int err) { return std::string(std::strerror(err)); }

bool write_all(int fd, const std::uint8_t* data, std::size_t size, int& err) {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t chunk = std::min<std::size_t>(size - done, std::size_t{1} << 30);
    const ssize_t n = ::write(fd, data + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// [SECTION] Reading

std::string FileReadError::message(std::uint64_t limit) const {
  switch (fault) {
    case FileReadFault::NotFound:
      return "not found";
    case FileReadFault::NotRegular:
      return "not a regular file";
    case FileReadFault::TooLarge:
      return fmt::format("larger than {} bytes", limit);
    case FileReadFault::Denied:
      return "permission denied";
    case FileReadFault::Io:
      return err != 0 ? system_text(err) : std::string("read error");
  }
  return "read error";
}

namespace {

// From this size on a FileBytes block is made of huge pages.
constexpr std::size_t kHugeFrom = std::size_t{4} << 20;

// The buffers the one bounded read below fills. Each gives room for at least
// `capacity` bytes keeping the first `keep` (false: no memory), its data and
// its room, and is told the size read at the end.
struct VectorFill {
  std::vector<std::uint8_t> bytes;
  bool grow(std::size_t capacity, std::size_t keep) {
    (void)keep;  // resize keeps every byte
    if (bytes.capacity() == 0 && capacity >= kParallelFrom) {
      // A large drawing's buffer is fresh memory: the kernel clears each
      // page on first touch, which on one thread costs more than the read.
      bytes.reserve(capacity);
      populate_in_parallel(bytes.data(), bytes.capacity());
    }
    bytes.resize(capacity);
    return true;
  }
  std::uint8_t* data() { return bytes.data(); }
  std::size_t room() const { return bytes.size(); }
  void finish(std::size_t size) { bytes.resize(size); }
};

}  // namespace

struct FileBytesFill {
  FileBytes bytes;
  bool grow(std::size_t capacity, std::size_t keep) {
    bytes.size_ = keep;
    return bytes.reserve(capacity, keep);
  }
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(bytes.data_); }
  std::size_t room() const { return bytes.capacity_; }
  void finish(std::size_t size) { bytes.size_ = size; }
};

namespace {

// Opened non-blocking (a FIFO never hangs), regular files only, never more
// than limit + 1 bytes read even when the file grows or lies about its size.
template <class Fill>
std::expected<void, FileReadError> read_bounded(const fs::path& path, std::uint64_t limit, Fill& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    return std::unexpected(FileReadError{fault_of(err), err});
  }
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(FileReadError{FileReadFault::Io, errno});
  if (!S_ISREG(st.st_mode)) return std::unexpected(FileReadError{FileReadFault::NotRegular, 0});
  const auto claimed = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  if (claimed > limit) return std::unexpected(FileReadError{FileReadFault::TooLarge, 0});
  const auto out_of_memory = std::unexpected(FileReadError{FileReadFault::Io, ENOMEM});
  // Room for the first look past the claimed size too: a file that has not
  // grown (nearly always) is then never moved to a larger buffer, which for
  // a large drawing meant copying all of it once more.
  const std::uint64_t room = claimed + std::min<std::uint64_t>(limit - claimed, kGrowStep - 1) + 1;
  if (!out.grow(static_cast<std::size_t>(room), 0)) return out_of_memory;
  std::size_t got = 0;
  if (claimed >= kParallelFrom) {
    const auto front = read_front_in_parallel(fd, out.data(), static_cast<std::size_t>(claimed));
    if (!front) return std::unexpected(FileReadError{FileReadFault::Io, front.error()});
    got = *front;
    // The rest (a file grown since fstat) is looked for from there on.
    if (::lseek(fd, static_cast<off_t>(got), SEEK_SET) < 0) return std::unexpected(FileReadError{FileReadFault::Io, errno});
  }
  // Never more than this is read, however large the buffer came out.
  const std::uint64_t most = limit < UINT64_MAX ? limit + 1 : limit;
  for (;;) {
    std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(out.room(), most));
    if (got == end) {
      // The file may have grown since fstat (or lied): look for more, never
      // past limit + 1 bytes.
      if (got > limit) return std::unexpected(FileReadError{FileReadFault::TooLarge, 0});
      const std::uint64_t more = std::max<std::uint64_t>(got, kGrowStep);
      if (!out.grow(static_cast<std::size_t>(std::min<std::uint64_t>(got + more, most)), got)) return out_of_memory;
      end = static_cast<std::size_t>(std::min<std::uint64_t>(out.room(), most));
    }
    const ssize_t n = ::read(fd, out.data() + got, end - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileReadError{FileReadFault::Io, errno});
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) return std::unexpected(FileReadError{FileReadFault::TooLarge, 0});
  out.finish(got);
  return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, FileReadError> read_file_limited(const fs::path& path,
                                                                          std::uint64_t limit) {
  VectorFill fill;
  if (auto r = read_bounded(path, limit, fill); !r) return std::unexpected(r.error());
  return std::move(fill.bytes);
}

std::expected<FileBytes, FileReadError> read_file_bytes(const fs::path& path, std::uint64_t limit) {
  FileBytesFill fill;
  if (auto r = read_bounded(path, limit, fill); !r) return std::unexpected(r.error());
  return std::move(fill.bytes);
}

FileBytes::FileBytes(FileBytes&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)),
      huge_(std::exchange(o.huge_, false)) {}

FileBytes& FileBytes::operator=(FileBytes&& o) noexcept {
  if (this == &o) return *this;
  release();
  data_ = std::exchange(o.data_, nullptr);
  size_ = std::exchange(o.size_, 0);
  capacity_ = std::exchange(o.capacity_, 0);
  huge_ = std::exchange(o.huge_, false);
  return *this;
}

FileBytes::~FileBytes() { release(); }

void FileBytes::release() noexcept {
  if (data_ == nullptr) return;
  if (huge_) {
    release_huge_block(data_, capacity_);
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void FileBytes::give_back(std::size_t from, std::size_t to) noexcept {
#ifdef MADV_HUGEPAGE
  if (!huge_) return;
  to = std::min(to, size_);
  // The block starts on a huge page: whole pages only, inward.
  const std::size_t first = (from + kHugePage - 1) & ~(kHugePage - 1);
  const std::size_t end = to & ~(kHugePage - 1);
  if (first >= end) return;
  (void)madvise(data_ + first, end - first, MADV_DONTNEED);
#else
  (void)from;
  (void)to;
#endif
}

bool FileBytes::reserve(std::size_t capacity, std::size_t keep) noexcept {
  const bool huge = capacity >= kHugeFrom;
  char* block = huge ? static_cast<char*>(map_huge_block(capacity)) : new (std::nothrow) char[capacity];
  if (block == nullptr) return false;
  // A fresh block is cleared page by page on first touch: a large one is
  // backed on several threads at once, before the read fills it. The first
  // large file also decides what the drawing it becomes is backed by.
  if (huge && keep == 0) populate_settling(block, huge_block_size(capacity));
  if (keep > 0) std::memcpy(block, data_, keep);
  const std::size_t size = size_;
  release();
  data_ = block;
  size_ = size;
  capacity_ = huge ? huge_block_size(capacity) : capacity;
  huge_ = huge;
  return true;
}

std::expected<std::string, FileReadError> read_text_file_limited(const fs::path& path, std::uint64_t limit) {
  auto bytes = read_file_limited(path, limit);
  if (!bytes) return std::unexpected(bytes.error());
  return std::string(bytes->begin(), bytes->end());
}

// [SECTION] Writing

// A file of tens of megabytes and more goes to the disk without passing
// through the page cache: copying it there costs the writer about as much
// as making it (each page cache page is fresh memory, slow on its first
// touch), and the sync at the end would wait for all of it at once. Its
// bytes are gathered into a few aligned buffers of our own; a thread of the
// file's own writes each full buffer straight to the disk, and another
// syncs the data every few tens of megabytes, while the caller goes on
// making the next: the sync at the end waits for the last stretch only.
// Where the file system refuses direct writes, the writing thread writes
// them the ordinary way.
struct AtomicFileWriter::Direct {
  // Direct writes start and end on block boundaries; the buffers are huge
  // pages, so any block size up to 2 MiB fits. There are two, one filled
  // while the other is written (the thread writes one at a time): each is
  // fresh memory that the system clears on its first touch, at a cost near
  // that of the copy into it (more where it must first gather a huge
  // page), and more of them only let the caller run further ahead of the
  // disk, which the sync at the end waits for all the same.
  static constexpr std::size_t kBlock = 4096;
  static constexpr std::size_t kBuffer = std::size_t{2} << 20;
  static constexpr std::size_t kBuffers = 2;
  static constexpr std::uint64_t kSyncStep = std::uint64_t{32} << 20;

  // Starts at `offset` (a block boundary); null when the file cannot take
  // direct writes or there is no memory for the buffers.
  static std::unique_ptr<Direct> start(int fd, std::uint64_t offset) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0) return nullptr;
    auto* block = static_cast<char*>(map_huge_block(kBuffer * kBuffers));
    if (block == nullptr) {
      (void)::fcntl(fd, F_SETFL, flags);
      return nullptr;
    }
    auto d = std::unique_ptr<Direct>(new Direct(fd, flags, block, offset));
    d->writes_ = std::thread([p = d.get()] { p->run_writes(); });
    d->syncs_ = std::thread([p = d.get()] { p->run_syncs(); });
    return d;
  }

  ~Direct() {
    stop(/*drop=*/true);
    release_huge_block(block_, kBuffer * kBuffers);
  }

  // Appends the bytes; false once a write has failed (`err` says why).
  bool append(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      if (filling_ == kNone && !take_free()) return false;
      const std::size_t n = std::min(size, kBuffer - used_);
      std::memcpy(buffer(filling_) + used_, data, n);
      used_ += n;
      data += n;
      size -= n;
      if (used_ == kBuffer) hand_on();
    }
    return true;
  }

  // Waits for every full buffer to be written and ends the thread; the
  // bytes still gathered are written the ordinary way (a tail that is not
  // a whole block cannot go direct). The errno of the first failure, or 0.
  int finish() {
    stop(/*drop=*/false);
    if (err_ == 0) (void)::fcntl(fd_, F_SETFL, flags_);
    if (err_ == 0 && filling_ != kNone && used_ > 0) {
      err_ = pwrite_all(buffer(filling_), used_, offset_);
      offset_ += used_;
    }
    used_ = 0;
    filling_ = kNone;
    return err_;
  }

  int err() {
    const std::lock_guard lock(m_);
    return err_;
  }

 private:
  static constexpr std::size_t kNone = kBuffers;
  struct Full {
    std::size_t buffer = 0;
    std::uint64_t offset = 0;
  };

  Direct(int fd, int flags, char* block, std::uint64_t offset)
      : fd_(fd), flags_(flags), block_(block), offset_(offset), free_count_(kBuffers) {
    for (std::size_t i = 0; i < kBuffers; ++i) free_[i] = i;
  }

  char* buffer(std::size_t i) const { return block_ + i * kBuffer; }

  bool take_free() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return free_count_ > 0 || err_ != 0; });
    if (err_ != 0) return false;
    filling_ = free_[--free_count_];
    used_ = 0;
    return true;
  }

  void hand_on() {
    {
      const std::lock_guard lock(m_);
      full_[(first_full_ + full_count_) % kBuffers] = Full{filling_, offset_};
      ++full_count_;
    }
    cv_.notify_all();
    offset_ += kBuffer;
    filling_ = kNone;
    used_ = 0;
  }

  // Ends the thread once the full buffers are written, or at once when
  // they are to be dropped (the file is being thrown away).
  void stop(bool drop) {
    if (!writes_.joinable()) return;
    {
      const std::lock_guard lock(m_);
      stopping_ = true;
      dropping_ = drop;
    }
    cv_.notify_all();
    writes_.join();
    syncs_.join();
  }

  int pwrite_all(const char* data, std::size_t size, std::uint64_t offset) const {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) return EIO;
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }

  void run_writes() {
    bool ordinary = false;
    std::unique_lock lock(m_);
    for (;;) {
      cv_.wait(lock, [&] { return full_count_ > 0 || stopping_; });
      if (full_count_ == 0 || err_ != 0 || dropping_) return;
      const Full job = full_[first_full_];
      lock.unlock();
      int err = pwrite_all(buffer(job.buffer), kBuffer, job.offset);
      // A file system that takes the flag but not the write: the rest goes
      // the ordinary way.
      if (err == EINVAL && !ordinary && ::fcntl(fd_, F_SETFL, flags_) == 0) {
        ordinary = true;
        err = pwrite_all(buffer(job.buffer), kBuffer, job.offset);
      }
      lock.lock();
      first_full_ = (first_full_ + 1) % kBuffers;
      --full_count_;
      free_[free_count_++] = job.buffer;
      written_ += kBuffer;
      if (err != 0 && err_ == 0) err_ = err;
      cv_.notify_all();
    }
  }

  // Syncs what has been written whenever another step of it is there, on
  // a thread of its own: the writes go on while the disk takes a sync.
  void run_syncs() {
    std::uint64_t synced = 0;
    std::unique_lock lock(m_);
    for (;;) {
      cv_.wait(lock, [&] { return written_ - synced >= kSyncStep || stopping_; });
      if (stopping_ || err_ != 0) return;
      synced = written_;
      lock.unlock();
      // A sync's failure is reported by that sync alone, never again by
      // the final one: it fails the file here.
      const int err = ::fdatasync(fd_) != 0 ? errno : 0;
      lock.lock();
      if (err != 0 && err_ == 0) err_ = err;
      cv_.notify_all();
    }
  }

  const int fd_;
  const int flags_;  // the file's flags without O_DIRECT
  char* const block_;
  std::thread writes_;
  std::thread syncs_;
  // The caller's side: the buffer being filled and where it goes.
  std::size_t filling_ = kNone;
  std::size_t used_ = 0;
  std::uint64_t offset_ = 0;
  // Shared with the thread, under m_.
  std::mutex m_;
  std::condition_variable cv_;
  std::size_t free_[kBuffers] = {};
  std::size_t free_count_ = 0;
  Full full_[kBuffers] = {};
  std::size_t first_full_ = 0;
  std::size_t full_count_ = 0;
  std::uint64_t written_ = 0;  // by the writing thread
  bool stopping_ = false;
  bool dropping_ = false;
  int err_ = 0;
};

namespace {
// Files reach this size the ordinary way before the rest goes direct: most
// saves never get there, and a short file is not worth a thread.
constexpr std::uint64_t kDirectFrom = std::uint64_t{16} << 20;
}  // namespace

namespace {

std::unexpected<std::string> cannot_write(const fs::path& path, std::string_view why) {
  return std::unexpected(fmt::format("cannot write {}: {}", path.string(), why));
}

// Whether the kernel's rule for links in shared folders (a sticky folder
// anyone may write, such as /tmp) lets us follow the link at `link`: only
// one that we own or the folder's owner owns. The rule is kept whatever the
// system's setting, since the writer resolves links itself and would pass
// by it otherwise: another user could plant a link there that turns our
// save into a write over any file of ours.
bool link_may_be_followed(const fs::path& link, const struct stat& st) {
  const fs::path folder = link.parent_path().empty() ? fs::path(".") : link.parent_path();
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) return false;
  if ((dir.st_mode & S_ISVTX) == 0 || (dir.st_mode & S_IWOTH) == 0) return true;
  return st.st_uid == ::geteuid() || st.st_uid == dir.st_uid;
}

// The file a path names once its symbolic links are followed (a link's
// relative text taken from the link's own folder); the path itself when it
// names nothing yet. Only the last component matters: the folders on the
// way are reached through their links by every call anyway. The refusal's
// text otherwise.
std::expected<fs::path, std::string> final_target(fs::path p) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    if (!link_may_be_followed(p, st)) return std::unexpected(std::string("the link belongs to another user"));
    char text[4096];
    const ssize_t n = ::readlink(p.c_str(), text, sizeof text);
    if (n < 0) return std::unexpected(system_text(errno));
    if (static_cast<std::size_t>(n) == sizeof text) return std::unexpected(system_text(ENAMETOOLONG));
    const fs::path link(std::string(text, static_cast<std::size_t>(n)));
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  return std::unexpected(system_text(ELOOP));
}

// A file whose permissions say nobody of our kind may write it: for its
// owner the owner's bit, for root (whom no bit stops) any write bit at all,
// for anyone else no write bit at all. (Another user's file that others may
// not write is a matter of permission, told apart below.)
bool read_only(const struct stat& st) {
  const uid_t me = ::geteuid();
  if (me == st.st_uid) return (st.st_mode & S_IWUSR) == 0;
  return (st.st_mode & 0222) == 0;
}

// Another user's file that its bits (or its access list) keep us from
// writing.
bool write_denied(const fs::path& path, const struct stat& st) {
  const uid_t me = ::geteuid();
  if (me == st.st_uid || me == 0) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}

// A path that names a folder by its form alone.
bool names_a_folder(const fs::path& path) {
  const std::string& text = path.native();
  if (!text.empty() && text.back() == '/') return true;
  const fs::path last = path.filename();
  return last == "." || last == "..";
}

// What an existing target is, once checked: nothing yet (nullopt), or its
// status; or the refusal.
std::expected<std::optional<struct stat>, std::string> examine_target(const fs::path& path, const fs::path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return cannot_write(path, system_text(errno));
  }
  if (S_ISDIR(st.st_mode)) return cannot_write(path, system_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return cannot_write(path, "not a regular file");
  if (read_only(st)) return cannot_write(path, "the file is read-only");
  if (write_denied(target, st)) return cannot_write(path, system_text(EACCES));
  return st;
}

std::uint64_t name_digest(std::string_view name) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

// The checks every write makes before it writes anything: the path's form,
// then the file its links lead to. The target on success.
std::expected<std::pair<fs::path, std::optional<struct stat>>, std::string> resolve_target(const fs::path& path) {
  if (path.empty()) return std::unexpected(std::string("cannot write: no file name was given"));
  if (names_a_folder(path)) return cannot_write(path, system_text(EISDIR));
  const fs::path named = path.has_parent_path() ? path : fs::path(".") / path;
  auto target = final_target(named);
  if (!target) return cannot_write(path, target.error());
  auto st = examine_target(path, *target);
  if (!st) return std::unexpected(std::move(st.error()));
  return std::pair{std::move(*target), *st};
}

}  // namespace

fs::path temporary_path(const fs::path& target, std::string_view suffix) {
  const std::string name = target.filename().string();
  const fs::path folder = target.parent_path();
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const std::size_t name_max = limit > 0 ? static_cast<std::size_t>(limit) : 255;
  if (name.size() + suffix.size() <= name_max) return folder / (name + std::string(suffix));
  // Still one name per target: a cut of the name, told apart from other
  // names cut the same way by a digest of the whole.
  const std::string tag = fmt::format("~{:016x}", name_digest(name));
  std::size_t keep = name_max > tag.size() + suffix.size() ? name_max - tag.size() - suffix.size() : 0;
  keep = std::min(keep, name.size());
  // Cut on a character boundary, so a name in UTF-8 stays valid text.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return folder / (name.substr(0, keep) + tag + std::string(suffix));
}

std::expected<void, std::string> check_write_target(const fs::path& path) {
  auto target = resolve_target(path);
  if (!target) return std::unexpected(std::move(target.error()));
  return {};
}

AtomicFileWriter::AtomicFileWriter() = default;

std::expected<AtomicFileWriter, std::string> AtomicFileWriter::open(const fs::path& path, FileAccess access,
                                                                    std::string_view temp_suffix) {
  auto resolved = resolve_target(path);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  AtomicFileWriter w;
  w.path_ = path;
  w.target_ = std::move(resolved->first);
  const std::optional<struct stat>& existing = resolved->second;
  w.temp_ = temporary_path(w.target_, temp_suffix);
  w.temp_name_ = w.temp_.filename().string();
  w.target_name_ = w.target_.filename().string();
  const auto fail = [&](int err) { return cannot_write(path, system_text(err)); };
  if (const int err = injected(WriteStep::Open); err != 0) return fail(err);
  const fs::path folder = w.target_.parent_path().empty() ? fs::path(".") : w.target_.parent_path();
  w.dir_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (w.dir_fd_ < 0) return fail(errno);
  if (existing && existing->st_nlink > 1) {
    // Every name of the file is to see the new contents: it is written in
    // place, at commit, from the complete temporary. Opened now so that a
    // refusal comes before anything is written.
    w.target_fd_ = ::openat(w.dir_fd_, w.target_name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (w.target_fd_ < 0) return fail(errno);
    struct stat now {};
    if (::fstat(w.target_fd_, &now) != 0) return fail(errno);
    if (now.st_dev != existing->st_dev || now.st_ino != existing->st_ino || !S_ISREG(now.st_mode)) return fail(EAGAIN);
  } else if (existing) {
    w.keep_mode_ = true;
    w.private_ = access == FileAccess::Private;
    w.mode_ = access == FileAccess::Private ? 0600u : static_cast<std::uint32_t>(existing->st_mode & 07777);
    w.uid_ = existing->st_uid;
    w.gid_ = existing->st_gid;
  }
  // A new shared file gets 0666 less the umask; anything else is private
  // while it is written (an existing file's mode is set once it is whole).
  const mode_t mode = access == FileAccess::Shared && !existing ? 0666 : 0600;
  const char* temp = w.temp_name_.c_str();
  for (int attempt = 0;; ++attempt) {
    w.fd_ = ::openat(w.dir_fd_, temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (w.fd_ >= 0) break;
    if (errno != EEXIST || attempt == 3) return fail(errno);
    // The name is taken: by what a killed writer left (its lock went with
    // it), by another writer of the same file at work now (its lock is
    // held), or by anything else put there. Only the name is removed, never
    // what a link there points to, and never a folder.
    struct stat taken {};
    if (::fstatat(w.dir_fd_, temp, &taken, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(taken.st_mode)) {
      return cannot_write(path, fmt::format("a folder is in the way of its temporary file {}", w.temp_.string()));
    }
    const int old = ::openat(w.dir_fd_, temp, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old >= 0) {
      const bool busy = ::flock(old, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      ::close(old);
      if (busy) return cannot_write(path, "another save of the file is in progress");
    }
    if (::unlinkat(w.dir_fd_, temp, 0) != 0 && errno != ENOENT) return fail(errno);
  }
  struct stat mine {};
  if (::fstat(w.fd_, &mine) != 0) return fail(errno);
  w.temp_dev_ = mine.st_dev;
  w.temp_ino_ = mine.st_ino;
  // The lock says "at work" to another writer of the same target; a second
  // descriptor keeps it past the checked close, up to the rename.
  (void)::flock(w.fd_, LOCK_EX | LOCK_NB);
  w.lock_fd_ = ::fcntl(w.fd_, F_DUPFD_CLOEXEC, 0);
  return w;
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& o) noexcept
    : path_(std::move(o.path_)),
      target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      dir_fd_(std::exchange(o.dir_fd_, -1)),
      temp_name_(std::move(o.temp_name_)),
      target_name_(std::move(o.target_name_)),
      notes_(std::move(o.notes_)),
      fd_(std::exchange(o.fd_, -1)),
      lock_fd_(std::exchange(o.lock_fd_, -1)),
      target_fd_(std::exchange(o.target_fd_, -1)),
      err_(o.err_),
      tried_(o.tried_),
      keep_mode_(o.keep_mode_),
      group_kept_(o.group_kept_),
      private_(o.private_),
      mode_(o.mode_),
      uid_(o.uid_),
      gid_(o.gid_),
      temp_dev_(o.temp_dev_),
      temp_ino_(std::exchange(o.temp_ino_, 0)),
      written_(o.written_),
      flushed_(o.flushed_),
      direct_(std::move(o.direct_)),
      direct_tried_(o.direct_tried_) {}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& o) noexcept {
  if (this == &o) return *this;
  discard();
  path_ = std::move(o.path_);
  target_ = std::move(o.target_);
  temp_ = std::move(o.temp_);
  dir_fd_ = std::exchange(o.dir_fd_, -1);
  temp_name_ = std::move(o.temp_name_);
  target_name_ = std::move(o.target_name_);
  notes_ = std::move(o.notes_);
  fd_ = std::exchange(o.fd_, -1);
  lock_fd_ = std::exchange(o.lock_fd_, -1);
  target_fd_ = std::exchange(o.target_fd_, -1);
  err_ = o.err_;
  tried_ = o.tried_;
  keep_mode_ = o.keep_mode_;
  group_kept_ = o.group_kept_;
  private_ = o.private_;
  mode_ = o.mode_;
  uid_ = o.uid_;
  gid_ = o.gid_;
  temp_dev_ = o.temp_dev_;
  temp_ino_ = std::exchange(o.temp_ino_, 0);
  written_ = o.written_;
  flushed_ = o.flushed_;
  direct_ = std::move(o.direct_);
  direct_tried_ = o.direct_tried_;
  return *this;
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

bool AtomicFileWriter::temp_is_ours() const noexcept {
  struct stat st {};
  return dir_fd_ >= 0 && ::fstatat(dir_fd_, temp_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         st.st_dev == temp_dev_ && st.st_ino == temp_ino_;
}

void AtomicFileWriter::discard() noexcept {
  direct_.reset();
  // Another writer may have taken the name over since: only our own file
  // is removed.
  if (temp_ino_ != 0 && temp_is_ours()) ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
  temp_ino_ = 0;
  for (int* fd : {&fd_, &lock_fd_, &target_fd_, &dir_fd_}) {
    if (*fd >= 0) ::close(std::exchange(*fd, -1));
  }
}

bool AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || err_ != 0) return false;
  if (!tried_) {
    tried_ = true;
    if ((err_ = injected(WriteStep::Write)) != 0) return false;
  }
  const std::uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  if (!direct_tried_ && written_ + size >= kDirectFrom) {
    // The ordinary part runs on to a block boundary, where the direct one
    // starts.
    const std::size_t head = std::min<std::size_t>(size, (Direct::kBlock - written_ % Direct::kBlock) % Direct::kBlock);
    if (!write_ordinary(data, head)) return false;
    data += head;
    size -= head;
    if (size > 0) {
      direct_tried_ = true;
      direct_ = Direct::start(fd_, written_);
    }
  }
  if (!direct_) return write_ordinary(data, size);
  if (!direct_->append(data, size)) {
    err_ = direct_->err();
    return false;
  }
  written_ += size;
  return true;
}

bool AtomicFileWriter::write_ordinary(const std::uint8_t* data, std::size_t size) {
  if (!write_all(fd_, data, size, err_)) return false;
  written_ += size;
  // A large file is sent on to the disk as it is written, so the sync at
  // the end waits for its last stretch only.
  constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;
  if (written_ - flushed_ >= kWriteBackStep) {
    (void)::sync_file_range(fd_, static_cast<off_t>(flushed_), static_cast<off_t>(written_ - flushed_),
                            SYNC_FILE_RANGE_WRITE);
    flushed_ = written_;
  }
  return true;
}

bool AtomicFileWriter::write(std::string_view text) {
  return write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

// The names of a file's extended attributes (a list of NUL-ended names), or
// the errno.
std::expected<std::vector<char>, int> attribute_names(const fs::path& file) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::llistxattr(file.c_str(), nullptr, 0);
    if (size < 0) return std::unexpected(errno);
    std::vector<char> names(static_cast<std::size_t>(size));
    if (size == 0) return names;
    const ssize_t got = ::llistxattr(file.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return std::unexpected(errno);  // ERANGE: it grew meanwhile
  }
  return std::unexpected(ERANGE);
}

std::expected<std::vector<char>, int> attribute_value(const fs::path& file, const char* name) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::lgetxattr(file.c_str(), name, nullptr, 0);
    if (size < 0) return std::unexpected(errno);
    std::vector<char> value(static_cast<std::size_t>(size));
    if (size == 0) return value;
    const ssize_t got = ::lgetxattr(file.c_str(), name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::unexpected(errno);
  }
  return std::unexpected(ERANGE);
}

// What the owning group may do under an access list (its entry, bounded by
// the mask), as the three group bits of a mode; none when the list does
// not read.
std::uint32_t access_list_group_bits(std::span<const char> list) {
  // A version word, then entries of a 16-bit tag, 16-bit permissions and a
  // 32-bit id, little-endian.
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(list[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(list[at + 1])) << 8;
  };
  if (list.size() < 4 || (list.size() - 4) % 8 != 0) return 0;
  std::uint32_t group = 0, mask = 07;
  bool found = false;
  for (std::size_t at = 4; at < list.size(); at += 8) {
    const std::uint32_t tag = u16(at), perm = u16(at + 2) & 07;
    if (tag == 0x04) {
      group = perm;
      found = true;
    }
    if (tag == 0x10) mask = perm;
  }
  return found ? (group & mask) << 3 : 0;
}

}  // namespace

std::optional<std::string> AtomicFileWriter::copy_attributes() {
  std::optional<std::string> note;
  const auto tell = [&](std::string_view what, int err) {
    if (!note) note = fmt::format("cannot keep {} of {}: {}", what, path_.string(), system_text(err));
  };
  auto names = attribute_names(target_);
  if (!names) {
    // A file system without extended attributes has none to keep.
    if (names.error() != ENOTSUP) tell("the extended attributes", names.error());
    return note;
  }
  for (std::size_t at = 0; at < names->size();) {
    const char* name = names->data() + at;
    const std::size_t length = ::strnlen(name, names->size() - at);
    at += length + 1;
    if (length == 0) continue;
    const bool access_list = std::strcmp(name, kAccessList) == 0;
    if (access_list && private_) continue;  // a private file is its owner's alone
    auto value = attribute_value(target_, name);
    if (!value && value.error() == ENODATA) continue;  // gone meanwhile
    int err = value ? 0 : value.error();
    // The owning group's entry is for the old group: under another it would
    // give that group what was meant for the old one.
    if (err == 0 && access_list && !group_kept_) err = EPERM;
    if (err == 0) err = injected(WriteStep::Attributes);
    if (err == 0 && ::fsetxattr(fd_, name, value->data(), value->size(), 0) != 0) err = errno;
    if (err == 0) continue;
    if (!access_list) {
      // A security label is the system's to give (from the folder, by its
      // policy): one it will not copy is no loss to tell of at every save.
      if (std::strncmp(name, "security.", 9) != 0) tell("the extended attributes", err);
      continue;
    }
    // Without its list the file would give its group what the list's mask
    // allowed the named users: the group keeps what the list gave it, and
    // the named users lose their access, which the user is told.
    const std::uint32_t bits = value ? access_list_group_bits(*value) : 0;
    const std::uint32_t mode = (mode_ & ~std::uint32_t{070}) | (bits & (group_kept_ ? 070u : (mode_ & 07) << 3));
    (void)::fchmod(fd_, static_cast<mode_t>(mode));
    note = fmt::format("cannot keep the access list of {}: {}", path_.string(), system_text(err));
  }
  return note;
}

int AtomicFileWriter::copy_into_target(bool& touched) noexcept {
  touched = false;
  if (const int err = injected(WriteStep::Rename); err != 0) return err;
  const auto size = static_cast<off_t>(written_);
  // The room first, so a full disk refuses before the old contents go.
  if (size > 0 && ::fallocate(target_fd_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS && errno != EINVAL)
    return errno;
  touched = true;
  off_t in = 0, out = 0;
  bool kernel_copy = true;
  std::vector<char> buffer;
  while (in < size) {
    const std::size_t left = static_cast<std::size_t>(size - in);
    if (kernel_copy) {
      const ssize_t n = ::copy_file_range(fd_, &in, target_fd_, &out, left, 0);
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
      if (n == 0) return EIO;  // the temporary is shorter than what was written
      kernel_copy = false;
      buffer.resize(std::size_t{1} << 20);
    }
    const ssize_t got = ::pread(fd_, buffer.data(), std::min(left, buffer.size()), in);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return EIO;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(got)) {
      const ssize_t n = ::pwrite(target_fd_, buffer.data() + done, static_cast<std::size_t>(got) - done, out);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : EIO;
      done += static_cast<std::size_t>(n);
      out += n;
    }
    in += got;
  }
  if (::ftruncate(target_fd_, size) != 0) return errno;
  if (::fsync(target_fd_) != 0) return errno;
  if (::close(std::exchange(target_fd_, -1)) != 0) return errno;
  return 0;
}

std::expected<void, std::string> AtomicFileWriter::commit() {
  const auto fail = [&](std::string_view step, int err) -> std::expected<void, std::string> {
    return std::unexpected(fmt::format("cannot {} {}: {}", step, path_.string(), system_text(err)));
  };
  if (fd_ < 0) return fail("write", EBADF);
  if (!tried_) {
    tried_ = true;
    err_ = injected(WriteStep::Write);
  }
  if (direct_ != nullptr) {
    const int failed = direct_->finish();
    direct_.reset();
    if (err_ == 0) err_ = failed;
  }
  int err = err_;
  bool ok = err == 0;
  std::string_view step = "write";
  if (ok && keep_mode_) {
    // The owner first: changing it clears the set-id bits the mode gives
    // back. Where the group cannot be kept, the group bits become those of
    // everyone else, so the new group gets no more than anybody.
    struct stat st {};
    std::uint32_t mode = mode_;
    if (::fchown(fd_, uid_, gid_) != 0 && (::fchown(fd_, static_cast<uid_t>(-1), gid_) != 0) &&
        ::fstat(fd_, &st) == 0 && st.st_gid != gid_) {
      mode = (mode & ~std::uint32_t{070}) | ((mode & 07) << 3);
      group_kept_ = false;
    }
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) {
      ok = false;
      err = errno;
    }
    // The access list comes after the mode, which it sets again from
    // itself (its mask becomes the group bits).
    if (ok) {
      if (auto note = copy_attributes()) notes_.push_back(std::move(*note));
    }
  }
  if (ok) {
    step = "sync";
    if ((err = injected(WriteStep::Sync)) != 0 || (::fsync(fd_) != 0 && (err = errno) != 0)) ok = false;
  }
  if (ok && target_fd_ >= 0) {
    // A file with other names is rewritten in place from the temporary,
    // which is whole and on disk by now: a failure part-way (or a kill)
    // leaves the new contents complete beside it.
    step = "replace";
    bool touched = false;
    err = copy_into_target(touched);
    if (err != 0) {
      const bool keep = touched && temp_is_ours();
      ::close(std::exchange(fd_, -1));
      if (!keep) {
        discard();
        return fail(step, err);
      }
      const std::string kept = temp_.string();
      temp_ino_ = 0;
      discard();
      return std::unexpected(fmt::format("cannot replace {}: {}; its new contents are kept in {}", path_.string(),
                                         system_text(err), kept));
    }
    ::close(std::exchange(fd_, -1));
    discard();
    return {};
  }
  // close is checked: on some file systems a delayed write error shows only here.
  int close_err = injected(WriteStep::Close);
  if (::close(std::exchange(fd_, -1)) != 0 && close_err == 0) close_err = errno;
  if (ok && close_err != 0) {
    ok = false;
    step = "write";
    err = close_err;
  }
  if (ok) {
    step = "replace";
    // The name may have been taken over by another writer before this one
    // held its lock: then it is theirs to rename, not ours.
    if ((err = injected(WriteStep::Rename)) != 0 || (!temp_is_ours() && (err = EAGAIN) != 0) ||
        (::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, target_name_.c_str()) != 0 && (err = errno) != 0))
      ok = false;
  }
  if (!ok) {
    discard();
    return fail(step, err);
  }
  temp_ino_ = 0;
  ::close(std::exchange(lock_fd_, -1));
  // Make the rename itself durable; a failure here leaves a complete file.
  (void)::fsync(dir_fd_);
  ::close(std::exchange(dir_fd_, -1));
  return {};
}

std::expected<std::uint64_t, StreamedWriteError> write_file_streamed(const fs::path& path, const StreamedMake& make,
                                                                     FileAccess access) {
  std::optional<AtomicFileWriter> file;
  std::string open_error;
  const auto opened = [&] {
    if (file || !open_error.empty()) return file.has_value();
    auto f = AtomicFileWriter::open(path, access);
    if (!f) {
      open_error = std::move(f.error());
      return false;
    }
    file.emplace(std::move(*f));
    return true;
  };
  const auto made = make([&](std::string_view piece) { return opened() && file->write(piece); });
  const auto in_file = [](std::string text) { return std::unexpected(StreamedWriteError{true, std::move(text)}); };
  if (!open_error.empty()) return in_file(std::move(open_error));
  if (file && file->failed()) return in_file(file->commit().error());
  if (!made) return std::unexpected(StreamedWriteError{false, made.error()});
  if (!opened()) return in_file(std::move(open_error));
  const std::uint64_t count = file->written();
  if (auto done = file->commit(); !done) return in_file(std::move(done.error()));
  return count;
}

std::expected<void, std::string> write_file_atomic(const fs::path& path, std::span<const std::uint8_t> bytes,
                                                   FileAccess access, std::string_view temp_suffix) {
  auto file = AtomicFileWriter::open(path, access, temp_suffix);
  if (!file) return std::unexpected(file.error());
  (void)file->write(bytes);
  return file->commit();
}

std::expected<std::vector<std::string>, std::string> write_file_noting(const fs::path& path,
                                                                      std::span<const std::uint8_t> bytes,
                                                                      FileAccess access) {
  auto file = AtomicFileWriter::open(path, access);
  if (!file) return std::unexpected(file.error());
  (void)file->write(bytes);
  if (auto done = file->commit(); !done) return std::unexpected(std::move(done.error()));
  return file->notes();
}

std::expected<void, std::string> write_file_atomic(const fs::path& path, std::string_view text,
                                                   FileAccess access) {
  return write_file_atomic(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), access);
}

std::expected<void, std::string> ensure_private_dir(const fs::path& dir) {
  std::error_code ec;
  const auto status = fs::symlink_status(dir, ec);
  if (!ec && fs::exists(status)) {
    if (!fs::is_directory(status)) return std::unexpected(fmt::format("{} is not a folder", dir.string()));
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0777) != 0700)
      (void)::chmod(dir.c_str(), 0700);
    return {};
  }
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    const fs::path parent = dir.parent_path();
    if (!fs::exists(parent, ec)) {
      if (auto made = ensure_private_dir(parent); !made) return made;
    }
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), system_text(errno)));
  return {};
}

WriteFaultInjection set_write_fault_for_tests(WriteFaultInjection fault) {
  const WriteFaultInjection old = t_fault;
  t_fault = fault;
  return old;
}

}  // namespace kavrel
