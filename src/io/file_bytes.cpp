// Reading a drawing file whole into a block of its own.
#include "io/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/memory.hpp"
#include "base/parallel.hpp"

namespace kavrel::io {

namespace {

// From this size on a file goes to huge pages, backed and read on several
// threads.
constexpr std::size_t kHugeFrom = std::size_t{4} << 20;
constexpr std::size_t kParallelFrom = std::size_t{16} << 20;
constexpr std::size_t kParallelPart = std::size_t{8} << 20;
// How far a read looks past what it has at a time (files that lie about
// their size, or grow while read).
constexpr std::uint64_t kGrowStep = 65536;

struct Fd {
  int fd = -1;
  ~Fd() {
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

// The first `size` bytes of the file read into `data` on several threads
// (pread, the file offset untouched): how many were read from the start
// without a gap (fewer when the file has shrunk), or the errno of a failed
// read.
std::expected<std::size_t, int> pread_front(int fd, char* data, std::size_t size) {
  const std::size_t parts = std::clamp<std::size_t>(size / kParallelPart, 1, usable_cpus());
  const std::size_t step = (size + parts - 1) / parts;
  std::vector<std::size_t> done(parts, 0);
  std::vector<int> errs(parts, 0);
  run_parts(parts, [&](std::size_t k) {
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
  });
  std::size_t got = 0;
  for (std::size_t k = 0; k < parts; ++k) {
    if (errs[k] != 0) return std::unexpected(errs[k]);
    got += done[k];
    if (done[k] < std::min(size, (k + 1) * step) - std::min(size, k * step)) break;
  }
  return got;
}

}  // namespace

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

bool FileBytes::reserve(std::size_t capacity, std::size_t keep) noexcept {
  const bool huge = capacity >= kHugeFrom;
  char* block = huge ? static_cast<char*>(map_huge_block(capacity)) : new (std::nothrow) char[capacity];
  if (block == nullptr) return false;
  // A fresh block is cleared page by page on first touch: a large one is
  // backed on several threads at once, before the read fills it.
  if (huge && keep == 0) populate_in_parallel(block, huge_block_size(capacity));
  if (keep > 0) std::memcpy(block, data_, keep);
  const std::size_t size = size_;
  release();
  data_ = block;
  size_ = size;
  capacity_ = huge ? huge_block_size(capacity) : capacity;
  huge_ = huge;
  return true;
}

std::expected<FileBytes, FileReadError> read_file_bytes(const std::filesystem::path& path, std::uint64_t limit) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) {
    const int err = errno;
    return std::unexpected(FileReadError{fault_of(err), err});
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return std::unexpected(FileReadError{FileReadFault::Io, errno});
  if (!S_ISREG(st.st_mode)) return std::unexpected(FileReadError{FileReadFault::NotRegular, 0});
  const auto claimed = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  if (claimed > limit) return std::unexpected(FileReadError{FileReadFault::TooLarge, 0});
  const auto out_of_memory = std::unexpected(FileReadError{FileReadFault::Io, ENOMEM});

  FileBytes out;
  // Room for the first look past the claimed size too: a file that has not
  // grown (nearly always) is then never moved to a larger block.
  const std::uint64_t room = claimed + std::min<std::uint64_t>(limit - claimed, kGrowStep - 1) + 1;
  if (!out.reserve(static_cast<std::size_t>(room), 0)) return out_of_memory;
  std::size_t got = 0;
  if (claimed >= kParallelFrom) {
    const auto front = pread_front(file.fd, out.data_, static_cast<std::size_t>(claimed));
    if (!front) return std::unexpected(FileReadError{FileReadFault::Io, front.error()});
    got = *front;
    // The rest (a file grown since fstat) is looked for from there on.
    if (::lseek(file.fd, static_cast<off_t>(got), SEEK_SET) < 0) {
      return std::unexpected(FileReadError{FileReadFault::Io, errno});
    }
  }
  // Never more than this is read, however large the block came out.
  const std::uint64_t most = limit < UINT64_MAX ? limit + 1 : limit;
  for (;;) {
    std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(out.capacity_, most));
    if (got == end) {
      // The file may have grown since fstat (or lied): look for more, never
      // past limit + 1 bytes.
      if (got > limit) return std::unexpected(FileReadError{FileReadFault::TooLarge, 0});
      const std::uint64_t more = std::max<std::uint64_t>(got, kGrowStep);
      const std::uint64_t next = std::min<std::uint64_t>(got + more, most);
      out.size_ = got;
      if (!out.reserve(static_cast<std::size_t>(next), got)) return out_of_memory;
      end = static_cast<std::size_t>(std::min<std::uint64_t>(out.capacity_, most));
    }
    const ssize_t n = ::read(file.fd, out.data_ + got, end - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileReadError{FileReadFault::Io, errno});
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) return std::unexpected(FileReadError{FileReadFault::TooLarge, 0});
  out.size_ = got;
  return out;
}

}  // namespace kavrel::io
