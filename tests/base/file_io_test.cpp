// Bounded reads and atomic writes: what a reader refuses, and that a failing
// write never harms the file it was meant to replace.
#include "base/file_io.hpp"
#include "support/file_bytes.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kavrel-fileio-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path put(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string slurp(const fs::path& p) { return kavrel::test::file_bytes(p); }
  std::size_t entries() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++n;
    return n;
  }

  fs::path dir_;
};

// The two readers, into a vector and into a block of their own, as text.
struct Reader {
  const char* name;
  std::expected<std::string, FileReadError> (*read)(const fs::path&, std::uint64_t);
};
const Reader kReaders[] = {
    {"vector", [](const fs::path& p, std::uint64_t limit) { return read_text_file_limited(p, limit); }},
    {"block",
     [](const fs::path& p, std::uint64_t limit) -> std::expected<std::string, FileReadError> {
       auto bytes = read_file_bytes(p, limit);
       if (!bytes) return std::unexpected(bytes.error());
       // A moved block keeps its bytes.
       const FileBytes moved = std::move(*bytes);
       return std::string(moved.text());
     }},
};

// A large file's block gives back the whole huge pages inside a stretch
// (they read as zeros after) and keeps every other byte; a small file's
// block, from the heap, gives nothing back.
TEST_F(FileIo, GivingBackClearsWholeHugePagesInsideTheStretchOnly) {
  constexpr std::size_t kPage = std::size_t{2} << 20;
  std::string text(3 * kPage + 12345, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  const struct {
    std::size_t size, from, to;
    std::size_t cleared_from, cleared_to;  // empty: nothing given back
  } cases[] = {
      {text.size(), 1000, 2 * kPage + 100, kPage, 2 * kPage},
      {text.size(), kPage, 3 * kPage, kPage, 3 * kPage},
      {text.size(), 3 * kPage, text.size() + 99, 0, 0},  // the last page is not whole
      {text.size(), 10, 2 * kPage - 1, 0, 0},
      {kPage, 0, kPage, 0, 0},  // a small block
  };
  for (const auto& c : cases) {
    const std::string content = text.substr(0, c.size);
    auto bytes = read_file_bytes(put("big", content), 1ull << 30);
    ASSERT_TRUE(bytes.has_value());
    bytes->give_back(c.from, c.to);
    std::string want = content;
    std::fill(want.begin() + static_cast<std::ptrdiff_t>(c.cleared_from),
              want.begin() + static_cast<std::ptrdiff_t>(c.cleared_to), '\0');
    EXPECT_TRUE(bytes->text() == want) << c.size << " " << c.from << " " << c.to;
  }
}

TEST_F(FileIo, ReadRefusesWhatIsNotASmallRegularFile) {
  const fs::path fifo = dir_ / "x.dxf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  put("ten", "0123456789");
  put("empty", "");
  struct Case {
    fs::path path;
    std::uint64_t limit;
    FileReadFault fault;
    std::string message;
  } cases[] = {
      {dir_ / "missing", 100, FileReadFault::NotFound, "not found"},
      {dir_ / "missing" / "deeper", 100, FileReadFault::NotFound, "not found"},
      {dir_, 100, FileReadFault::NotRegular, "not a regular file"},
      {fifo, 100, FileReadFault::NotRegular, "not a regular file"},  // must not block
      {dir_ / "ten", 9, FileReadFault::TooLarge, "larger than 9 bytes"},
  };
  for (const Reader& r : kReaders) {
    for (const auto& c : cases) {
      const auto got = r.read(c.path, c.limit);
      ASSERT_FALSE(got.has_value()) << r.name << " " << c.path;
      EXPECT_EQ(got.error().fault, c.fault) << r.name << " " << c.path;
      EXPECT_EQ(got.error().message(c.limit), c.message) << r.name << " " << c.path;
    }
    EXPECT_EQ(r.read(dir_ / "ten", 10).value_or("?"), "0123456789") << r.name;
    EXPECT_EQ(r.read(dir_ / "empty", 10).value_or("?"), "") << r.name;
  }
}

TEST_F(FileIo, ReadDoesNotTrustAZeroSize) {
  // /proc files report size 0 yet have content; the cap still holds.
  for (const Reader& r : kReaders) {
    const auto small = r.read("/proc/self/status", 4);
    ASSERT_FALSE(small.has_value()) << r.name;
    EXPECT_EQ(small.error().fault, FileReadFault::TooLarge) << r.name;
    const auto whole = r.read("/proc/self/status", 1 << 20);
    ASSERT_TRUE(whole.has_value()) << r.name;
    EXPECT_NE(whole->find("Name:"), std::string::npos) << r.name;
  }
}

TEST_F(FileIo, LargeFilesAreReadWholeInOrderAndStillLimited) {
  // Sizes around the huge-page block's and the parallel read's thresholds:
  // each byte must land in its place (large files are read in parts on
  // several threads), and the cap must hold as for small files (a block
  // rounded up to whole huge pages never lets more in).
  for (const std::size_t size : {(std::size_t{4} << 20) - 1, std::size_t{4} << 20, (std::size_t{41} << 20) + 12345}) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 2654435761u) >> 13);
    const fs::path big = put("big.dxf", text);
    ASSERT_EQ(fs::file_size(big), size);
    for (const Reader& r : kReaders) {
      const auto whole = r.read(big, size);
      ASSERT_TRUE(whole.has_value()) << r.name << " " << size;
      EXPECT_TRUE(*whole == text) << r.name << " " << size;
      const auto capped = r.read(big, size - 1);
      ASSERT_FALSE(capped.has_value()) << r.name << " " << size;
      EXPECT_EQ(capped.error().fault, FileReadFault::TooLarge);
      EXPECT_EQ(capped.error().message(size - 1), "larger than " + std::to_string(size - 1) + " bytes");
    }
  }
}

TEST_F(FileIo, WriteReplacesAndSetsTheMode) {
  const fs::path target = put("a.dxf", "old");
  ASSERT_TRUE(write_file_atomic(target, std::string_view("new text")).has_value());
  EXPECT_EQ(slurp(target), "new text");
  EXPECT_EQ(entries(), 1u);

  const fs::path secret = dir_ / "prefs.json";
  ASSERT_TRUE(write_file_atomic(secret, std::string_view("{}"), FileAccess::Private).has_value());
  struct stat st {};
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The file written whole, and in pieces as they are made.
struct Writer {
  const char* name;
  std::expected<void, std::string> (*write)(const fs::path&, std::string_view);
};
const Writer kWriters[] = {
    {"whole", [](const fs::path& p, std::string_view text) { return write_file_atomic(p, text); }},
    {"pieces",
     [](const fs::path& p, std::string_view text) -> std::expected<void, std::string> {
       const auto got = write_file_streamed(p, [&](const auto& sink) -> std::expected<void, std::string> {
         for (std::size_t at = 0; at < text.size(); at += 2) {
           if (!sink(text.substr(at, 2))) break;
         }
         return {};
       });
       if (!got) return std::unexpected(got.error().text);
       EXPECT_EQ(*got, text.size());
       return {};
     }},
};

TEST_F(FileIo, AFailureAtAnyStepLeavesTheOldFileAndNoTemporary) {
  const fs::path target = put("a.dxf", "old");
  for (const Writer& w : kWriters) {
    for (const WriteStep step : {WriteStep::Open, WriteStep::Write, WriteStep::Sync, WriteStep::Close,
                                 WriteStep::Rename}) {
      SCOPED_TRACE(w.name);
      const auto previous = set_write_fault_for_tests({step, ENOSPC});
      const auto got = w.write(target, "new text");
      set_write_fault_for_tests(previous);
      ASSERT_FALSE(got.has_value()) << static_cast<int>(step);
      EXPECT_NE(got.error().find("No space left on device"), std::string::npos) << got.error();
      EXPECT_NE(got.error().find(target.string()), std::string::npos) << got.error();
      EXPECT_EQ(slurp(target), "old");
      EXPECT_EQ(entries(), 1u) << "temporary left behind at step " << static_cast<int>(step);
    }
    ASSERT_TRUE(w.write(target, "new text").has_value()) << w.name;
    EXPECT_EQ(slurp(target), "new text") << w.name;
    EXPECT_EQ(entries(), 1u) << w.name;
    ASSERT_TRUE(w.write(target, "").has_value()) << w.name;
    EXPECT_EQ(slurp(target), "") << w.name;
    ASSERT_TRUE(w.write(target, "old").has_value()) << w.name;
  }
}

// What stops the making, before its first piece or after some, leaves the
// old file and no temporary, and is told apart from a failure of the file.
TEST_F(FileIo, AMakingThatFailsLeavesTheOldFile) {
  const fs::path target = put("a.svg", "old");
  for (const int pieces : {0, 1, 3}) {
    const auto got = write_file_streamed(target, [&](const auto& sink) -> std::expected<void, std::string> {
      for (int i = 0; i < pieces; ++i) EXPECT_TRUE(sink("piece"));
      return std::unexpected(std::string("the plot would be incomplete"));
    });
    ASSERT_FALSE(got.has_value()) << pieces;
    EXPECT_FALSE(got.error().in_file) << pieces;
    EXPECT_EQ(got.error().text, "the plot would be incomplete");
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(), 1u) << pieces;
  }
  // A failed piece ends the making; the file's error is the one told.
  const auto previous = set_write_fault_for_tests({WriteStep::Write, EIO});
  int refused = 0;
  const auto got = write_file_streamed(target, [&](const auto& sink) -> std::expected<void, std::string> {
    if (!sink("piece")) ++refused;
    return std::unexpected(std::string("stopped"));
  });
  set_write_fault_for_tests(previous);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().in_file);
  EXPECT_EQ(refused, 1);
  EXPECT_NE(got.error().text.find("cannot write " + target.string()), std::string::npos) << got.error().text;
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(entries(), 1u);
}

// Bytes that tell every offset of a large file apart from its neighbours'.
std::string numbered_bytes(std::size_t size) {
  std::string s(size, '\0');
  std::uint64_t x = 0x9e3779b97f4a7c15ull;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    s[i] = static_cast<char>(x);
  }
  return s;
}

// Large files go past the page cache in buffers of their own from some
// tens of megabytes on: whatever the sizes of the pieces, wherever they
// start and end against the buffers and blocks, the file holds every byte
// in order.
TEST_F(FileIo, LargeFilesInAnyPiecesAreWrittenWhole) {
  constexpr std::size_t kMB = std::size_t{1} << 20;
  struct Case {
    std::size_t size;
    std::size_t piece;  // 0: one piece
  };
  const Case cases[] = {
      {16 * kMB - 1, 65536},        // never reaches the direct part
      {16 * kMB, 0},                // reaches it with its last byte
      {16 * kMB + 1, 4096},         // one byte past, on a block boundary
      {16 * kMB + 4096 * 3 + 7, 1000003},
      {44 * kMB + 12345, 0},        // one piece across the start and many buffers
      {57 * kMB + 4095, 262144 + 17},  // through several syncs, ending mid-block
  };
  const std::string bytes = numbered_bytes(57 * kMB + 4095);
  const fs::path target = put("big.svg", "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string_view want(bytes.data(), c.size);
    auto file = AtomicFileWriter::open(target);
    ASSERT_TRUE(file.has_value());
    // A writer moved while it writes goes on where it was.
    AtomicFileWriter moved = std::move(*file);
    const std::size_t piece = c.piece == 0 ? c.size : c.piece;
    for (std::size_t at = 0; at < c.size; at += piece) ASSERT_TRUE(moved.write(want.substr(at, piece)));
    EXPECT_EQ(moved.written(), c.size);
    ASSERT_TRUE(moved.commit().has_value());
    const std::string got = slurp(target);
    ASSERT_EQ(got.size(), c.size);
    EXPECT_TRUE(got == want) << "first difference at "
                             << std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
    EXPECT_EQ(entries(), 1u);
  }
}

// A write the system refuses part way through a large file (here the
// process's file size limit) fails the file as a full disk would, and a
// large file dropped before its commit leaves no trace either.
TEST_F(FileIo, ALargeFileThatFailsPartWayLeavesTheOldFile) {
  constexpr std::size_t kMB = std::size_t{1} << 20;
  const fs::path target = put("big.svg", "old");
  // 47 MB: the direct part, from the piece that reaches 16 MB on, is 32 MB.
  const std::string bytes = numbered_bytes(47 * kMB);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  for (const std::size_t limit : {std::size_t{8} * kMB, 30 * kMB, 46 * kMB}) {
    SCOPED_TRACE(limit);
    rlimit small = old_limit;
    small.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::size_t refused_at = bytes.size();
    const auto got = write_file_streamed(target, [&](const auto& sink) -> std::expected<void, std::string> {
      // Pieces of whole megabytes: no stretch is left over for the
      // ordinary write at the end, so a failed direct write is all that
      // can tell.
      for (std::size_t at = 0; at < bytes.size(); at += kMB) {
        if (!sink(std::string_view(bytes).substr(at, kMB))) {
          refused_at = at;
          break;
        }
      }
      return {};
    });
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().in_file);
    EXPECT_NE(got.error().text.find("cannot write " + target.string() + ": File too large"), std::string::npos)
        << got.error().text;
    // Refused no later than a few buffers past the limit.
    EXPECT_LE(refused_at, std::min(bytes.size(), limit + 20 * kMB));
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(), 1u);
  }
  std::signal(SIGXFSZ, old_handler);
  {
    auto file = AtomicFileWriter::open(target);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->write(bytes));
  }
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(entries(), 1u);
}

// One temporary name per target, with the suffix asked for; a name near the
// system's limit gets a shortened one that is still its own, and saves.
TEST_F(FileIo, EachTargetHasOneTemporaryNameWithinTheLimit) {
  EXPECT_EQ(temporary_path(dir_ / "a.dxf"), dir_ / "a.dxf.kavrel-tmp");
  EXPECT_EQ(temporary_path(dir_ / "x.sv$", kAutosaveTempSuffix), dir_ / "x.sv$.tmp");
  // 254 bytes: two characters of two bytes each straddle the cut.
  std::string long_a(240, 'a');
  for (int i = 0; i < 7; ++i) long_a += "\xc3\xa9";
  const std::string long_b = long_a.substr(0, long_a.size() - 2) + "\xc3\xb6";
  const fs::path ta = temporary_path(dir_ / long_a), tb = temporary_path(dir_ / long_b);
  EXPECT_NE(ta, tb);
  EXPECT_EQ(ta, temporary_path(dir_ / long_a));
  EXPECT_LE(ta.filename().string().size(), 255u);
  EXPECT_TRUE(ta.filename().string().ends_with(".kavrel-tmp"));
  const std::string cut = ta.filename().string();
  EXPECT_NE(static_cast<unsigned char>(cut[cut.find('~') - 1]) & 0xC0, 0x80u) << "cut inside a character";
  for (const std::string& name : {long_a, std::string(255, 'z')}) {
    ASSERT_TRUE(write_file_atomic(dir_ / name, std::string_view("x")).has_value()) << name.size();
    EXPECT_EQ(slurp(dir_ / name), "x");
  }
  EXPECT_EQ(entries(), 2u);
}

// Two writers of one target at once: the second is refused while the first
// holds the name, and the first still replaces the target whole.
TEST_F(FileIo, ASecondWriterOfTheSameTargetWaitsItsTurn) {
  const fs::path target = put("a.dxf", "old");
  auto first = AtomicFileWriter::open(target);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->write(std::string_view("first")));
  const auto second = AtomicFileWriter::open(target);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "cannot write " + target.string() + ": another save of the file is in progress");
  ASSERT_TRUE(first->commit().has_value());
  EXPECT_EQ(slurp(target), "first");
  EXPECT_EQ(entries(), 1u);
}

// A writer killed part-way leaves its temporary; the next save of the same
// target takes its place, and the folder ends with the target alone.
TEST_F(FileIo, ASaveAfterAKilledOneLeavesOnlyTheTarget) {
  const fs::path target = put("a.dxf", "old");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto file = AtomicFileWriter::open(target);
    if (file) (void)file->write(std::string(1 << 20, 'h'));
    (void)::write(pipe_fds[1], "w", 1);
    for (;;) ::pause();
  }
  ::close(pipe_fds[1]);
  char c = 0;
  ASSERT_EQ(::read(pipe_fds[0], &c, 1), 1);
  ::close(pipe_fds[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(entries(), 2u) << "the killed writer's temporary";
  EXPECT_EQ(fs::file_size(temporary_path(target)), std::size_t{1} << 20);
  EXPECT_EQ(slurp(target), "old");
  ASSERT_TRUE(write_file_atomic(target, std::string_view("new")).has_value());
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(entries(), 1u);
}

// A hard-linked file is written in place only once its new contents are
// whole on disk: a failure before that leaves both names with the old
// contents and no temporary.
TEST_F(FileIo, AHardLinkedFileIsUpdatedInPlaceOrNotAtAll) {
  const fs::path a = put("a.dxf", "old"), b = dir_ / "b.dxf";
  ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
  for (const WriteStep step : {WriteStep::Write, WriteStep::Sync, WriteStep::Rename}) {
    const auto previous = set_write_fault_for_tests({step, ENOSPC});
    const auto got = write_file_atomic(a, std::string_view("a much longer new text"));
    set_write_fault_for_tests(previous);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(slurp(b), "old");
    EXPECT_EQ(entries(), 2u);
  }
  for (const std::string_view text : {std::string_view("a much longer new text"), std::string_view("short")}) {
    ASSERT_TRUE(write_file_atomic(a, text).has_value());
    EXPECT_EQ(slurp(b), text);
    EXPECT_EQ(fs::hard_link_count(a), 2u);
    EXPECT_EQ(entries(), 2u);
  }
}

TEST_F(FileIo, WriteIntoAMissingFolderFailsCleanly) {
  const auto got = write_file_atomic(dir_ / "nope" / "a.dxf", std::string_view("x"));
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().find("cannot write"), std::string::npos);
}

TEST_F(FileIo, PrivateFolderIsCreatedAndTightened) {
  const fs::path deep = dir_ / "cfg" / "kavrel";
  ASSERT_TRUE(ensure_private_dir(deep).has_value());
  struct stat st {};
  ASSERT_EQ(::stat(deep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::chmod(deep.c_str(), 0755), 0);
  ASSERT_TRUE(ensure_private_dir(deep).has_value());
  ASSERT_EQ(::stat(deep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const fs::path file = put("plain", "x");
  EXPECT_FALSE(ensure_private_dir(file).has_value());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
