// Reading and writing whole files the one safe way every module shares:
// reads take regular files only and never more than limit + 1 bytes; writes
// go to the target's one temporary file beside it, which replaces it only
// once it is complete on disk, so a failure never leaves a half-written file
// behind, and the file replaced keeps its permissions, access list and
// other extended attributes, links and owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// [SECTION] Reading

enum class FileReadFault : std::uint8_t {
  NotFound,    // no such file (or a folder on the way is missing)
  NotRegular,  // a folder, FIFO, device or socket
  TooLarge,    // more than the limit, whatever the file claims its size is
  Denied,      // no permission
  Io,          // any other failure of open or read
};

struct FileReadError {
  FileReadFault fault = FileReadFault::Io;
  int err = 0;  // errno where one applies

  // "not found", "not a regular file", "larger than N bytes", "permission
  // denied" or the system's text; never the file's bytes.
  std::string message(std::uint64_t limit) const;
};

// The whole file when it is a regular file of at most `limit` bytes. Opened
// non-blocking (a FIFO never hangs) and without following nothing else; at
// most limit + 1 bytes are read even when the file grows or lies about its
// size (/proc files say 0).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FileReadError> read_file_limited(
    const std::filesystem::path& path, std::uint64_t limit);
// The same as text (bytes unchanged, no decoding).
[[nodiscard]] std::expected<std::string, FileReadError> read_text_file_limited(const std::filesystem::path& path,
                                                                              std::uint64_t limit);

// A file's bytes read whole into a block of their own, without the copies a
// vector and a string of them would cost: a large drawing lands straight in
// huge pages.
class FileBytes {
 public:
  FileBytes() noexcept = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  FileBytes(FileBytes&& o) noexcept;
  FileBytes& operator=(FileBytes&& o) noexcept;
  ~FileBytes();

  std::string_view text() const noexcept { return {data_, size_}; }
  std::span<const std::uint8_t> bytes() const noexcept {
    return {reinterpret_cast<const std::uint8_t*>(data_), size_};
  }
  std::size_t size() const noexcept { return size_; }

  // Gives the memory of the whole huge pages inside bytes [from, to) back to
  // the system, the rest kept: a large read that is done with a stretch of
  // its file lets the allocations it makes next land on those pages, backed
  // already, rather than on fresh ones. The bytes given back read as zeros
  // afterwards; giving back a page again costs next to nothing. Only a block
  // of its own mapping does it; nothing otherwise.
  void give_back(std::size_t from, std::size_t to) noexcept;

 private:
  friend struct FileBytesFill;
  // Room for `capacity` bytes, the first `keep` of the old block kept;
  // false (nothing changed) when the memory is not there.
  bool reserve(std::size_t capacity, std::size_t keep) noexcept;
  void release() noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool huge_ = false;  // from map_huge_block, else from new[]
};

// read_file_limited into a FileBytes: the same refusals, cap and messages.
[[nodiscard]] std::expected<FileBytes, FileReadError> read_file_bytes(const std::filesystem::path& path,
                                                                      std::uint64_t limit);

// [SECTION] Writing

enum class FileAccess : std::uint8_t {
  Shared,   // 0644 less the umask: drawings, exports, plots
  Private,  // 0600: settings, autosaves, logs, screenshots
};

// What a target's one temporary name ends with: saves and exports, and the
// autosave files.
inline constexpr std::string_view kTempSuffix = ".kavrel-tmp";
inline constexpr std::string_view kAutosaveTempSuffix = ".tmp";

// The one temporary name of a target: its name with `suffix` appended in the
// same folder, so a save after a kill replaces what the kill left. A name
// that would pass the folder's limit keeps a shortened name with a digest of
// the whole one instead.
std::filesystem::path temporary_path(const std::filesystem::path& target, std::string_view suffix = kTempSuffix);

// Whether the path can be saved to, without touching anything: refuses an
// empty path, a folder (or a path ending in "/"), what is not a regular file
// and a file whose permissions say read-only (for the owner its owner bits,
// even when the process could write anyway as root). The text names the
// path ("cannot write /x/a.dxf: the file is read-only").
[[nodiscard]] std::expected<void, std::string> check_write_target(const std::filesystem::path& path);

// Writes `bytes` to the target's temporary file (created O_EXCL|O_NOFOLLOW,
// a leftover of a killed writer removed first), flushes it with fsync,
// checks close, then renames it over the target and syncs the folder. On
// any failure the target is left as it was and the temporary is removed.
// The target is what a symbolic link at the path points to (the link stays);
// an existing file keeps its permission bits, its extended attributes and
// access list (and its owner and group where the process may set them); a
// link in a shared sticky folder that neither we nor the folder's owner own
// is refused, as the kernel refuses to follow it; a file with other hard
// links is written in place, once its new contents are complete on disk, so
// every name sees them, and the complete temporary stays until the file is
// whole and synced (a kill part-way leaves it beside a damaged file). The error text names the path and the failing step ("cannot write
// /x/a.dxf: No space left on device").
[[nodiscard]] std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                                 std::span<const std::uint8_t> bytes,
                                                                 FileAccess access = FileAccess::Shared,
                                                                 std::string_view temp_suffix = kTempSuffix);
[[nodiscard]] std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                                 std::string_view text,
                                                                 FileAccess access = FileAccess::Shared);
// write_file_atomic for a save the user is told about: what the new file
// could not keep of the old one (its notes) on success.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> write_file_noting(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes, FileAccess access = FileAccess::Shared);

// A file written in pieces the same safe way as write_file_atomic: the pieces
// go to the temporary as they come, and only commit() replaces the target.
// Dropped before commit (or after a failed piece), the temporary is removed
// and the target stays as it was. Error texts are write_file_atomic's.
class AtomicFileWriter {
 public:
  [[nodiscard]] static std::expected<AtomicFileWriter, std::string> open(const std::filesystem::path& path,
                                                                         FileAccess access = FileAccess::Shared,
                                                                         std::string_view temp_suffix = kTempSuffix);
  AtomicFileWriter(AtomicFileWriter&& o) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&& o) noexcept;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  // Appends the bytes; false once a piece has failed (commit answers why).
  bool write(std::span<const std::uint8_t> bytes);
  bool write(std::string_view text);
  std::uint64_t written() const noexcept { return written_; }
  bool failed() const noexcept { return err_ != 0; }
  // Flushes with fsync, checks close, renames over the target (or copies
  // into a hard-linked one), syncs the folder; once only.
  [[nodiscard]] std::expected<void, std::string> commit();
  // What a commit that succeeded could not keep of the file it replaced
  // ("cannot keep the access list of /x/a.dxf: …"), for the user to see.
  const std::vector<std::string>& notes() const noexcept { return notes_; }

 private:
  AtomicFileWriter();
  void discard() noexcept;
  bool write_ordinary(const std::uint8_t* data, std::size_t size);
  // Whether the temporary name still names the file this writer made.
  bool temp_is_ours() const noexcept;
  // Gives the new file the extended attributes of the one it replaces (its
  // access list among them); what could not be given, as a note.
  std::optional<std::string> copy_attributes();
  // Copies the finished temporary into the hard-linked target; the errno,
  // and whether the target was touched before it failed.
  int copy_into_target(bool& touched) noexcept;

  // The part of a large file past its first stretch: sent to the disk from
  // buffers of its own by a thread of its own (defined in the source).
  struct Direct;

  std::filesystem::path path_;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  // The target's folder, opened: the temporary and the rename are named
  // relative to it, so only a name's length counts, never the whole path's.
  int dir_fd_ = -1;
  std::string temp_name_;
  std::string target_name_;
  std::vector<std::string> notes_;
  int fd_ = -1;
  int lock_fd_ = -1;    // holds the temporary's lock until it has been renamed
  int target_fd_ = -1;  // a hard-linked target, written in place at commit
  int err_ = 0;  // the errno of the failed piece
  bool tried_ = false;  // a piece was asked for (the write step's injection was checked)
  bool keep_mode_ = false;  // an existing target's mode and owner go to the new file
  bool group_kept_ = true;  // the new file has the old one's group
  bool private_ = false;    // FileAccess::Private: 0600, no access list widens it
  std::uint32_t mode_ = 0;
  std::uint32_t uid_ = 0;
  std::uint32_t gid_ = 0;
  std::uint64_t temp_dev_ = 0;
  std::uint64_t temp_ino_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t flushed_ = 0;  // where the last early write-back began
  std::unique_ptr<Direct> direct_;
  bool direct_tried_ = false;  // the direct part was started (or could not be)
};

// Bytes made piece by piece and written as they come, the way
// write_file_atomic writes: `make` hands each piece to the sink it is given
// (a refused piece means the file failed; make should stop). The file is
// opened at the first piece, so a make that fails before any leaves no
// trace, and it replaces the target only when make succeeded. The count of
// bytes, or the failure: the file's (write_file_atomic's text) or make's.
struct StreamedWriteError {
  bool in_file = false;
  std::string text;
};
using StreamedMake =
    std::function<std::expected<void, std::string>(const std::function<bool(std::string_view)>& sink)>;
[[nodiscard]] std::expected<std::uint64_t, StreamedWriteError> write_file_streamed(
    const std::filesystem::path& path, const StreamedMake& make, FileAccess access = FileAccess::Shared);

// Creates the folder and its missing parents; the last one (and any it had
// to create) gets mode 0700. An existing folder is tightened to 0700 when it
// is ours. Fails when the path exists and is not a folder.
[[nodiscard]] std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& dir);

// [SECTION] Test seam
// Tests make the writer fail at one step (as a full disk or a failing device
// would) without touching the real file system's state. Not for production.
// Attributes: the copy of the replaced file's extended attributes (the
// new file is still written, its group bits kept from widening).
enum class WriteStep : std::uint8_t { None, Open, Write, Sync, Close, Rename, Attributes };
struct WriteFaultInjection {
  WriteStep step = WriteStep::None;
  int err = 0;  // the errno reported at that step
};
// Installs the injection for the calling thread; returns the previous one.
WriteFaultInjection set_write_fault_for_tests(WriteFaultInjection fault);

}  // namespace kavrel
