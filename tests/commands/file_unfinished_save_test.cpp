// A save of a file with two names writes it in place from a complete
// temporary beside it. Killed part-way, it leaves the file damaged: the
// next open says so and names the temporary, which opens as the whole new
// drawing; a file that is whole opens without a word of it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "base/file_io.hpp"
#include "file_support.hpp"
#include "io/io.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::FileSession;
using test::obj;

std::expected<doc::Drawing, std::string> dxf_read(std::span<const std::uint8_t> bytes, std::string_view name) {
  auto d = io::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
  if (!d) return std::unexpected(d.error().display());
  return std::move(*d);
}
std::expected<Bytes, std::string> dxf_write(const doc::Drawing& d, std::string_view name) {
  auto t = io::write_with(d, name, io::SaveAs{});
  if (!t) return std::unexpected(t.error().display());
  return Bytes(t->begin(), t->end());
}

class UnfinishedSave : public ::testing::Test, public FileSession {
 protected:
  UnfinishedSave() { use_hooks({.read = dxf_read, .write = dxf_write, .plot = nullptr}); }

  // The drawing saved to `a` (named `b` too) with `lines` lines, and then
  // with `more` lines more, unsaved: its bytes before and after.
  void two_versions(int lines, int more) {
    ASSERT_TRUE(call("new", obj({})));
    add_lines(lines);
    ASSERT_TRUE(call("saveas", obj({{"path", a}})));
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    old_bytes = whole(a);
    add_lines(more);
    ASSERT_TRUE(call("qsave", obj({})));
    new_bytes = whole(a);
    ASSERT_EQ(whole(b), new_bytes);
    put_back_old();
  }
  void put_back_old() {
    ASSERT_TRUE(write_file_atomic(a, old_bytes));  // in place: both names
    std::filesystem::remove(temporary_path(a));
  }
  static std::string whole(const std::string& p) {
    auto t = read_text_file_limited(p, std::uint64_t{1} << 31);
    return t ? *t : std::string("<unreadable>");
  }
  // The open's warnings, or its refusal, as one text; the drawing opened
  // is closed again, so the one saved stays the active one.
  std::string open_says(const std::string& p) {
    auto r = call("open", obj({{"path", p}}));
    if (!r) return r.error().display();
    std::string out;
    for (const JsonValue& w : *r->find("warnings")->if_array()) out += std::string(*w.as_string()) + "\n";
    EXPECT_TRUE(call("close", obj({{"discard", true}})));
    return out;
  }

  const std::string a = path("a.dxf"), b = path("b.dxf");
  std::string old_bytes, new_bytes;
};

constexpr std::string_view kUnfinished = "a save of this file did not finish: ";

TEST_F(UnfinishedSave, TheOpenOfADamagedFileNamesTheCompleteDrawingBesideIt) {
  two_versions(400, 300);
  const std::string temp = temporary_path(a).string();
  const std::string note = std::string(kUnfinished) + temp +
                           " beside it holds the complete drawing that save was writing; open it to recover that "
                           "drawing (the next save of this file replaces it)";
  const std::size_t seam = new_bytes.size() * 6 / 10;
  const std::string damaged = new_bytes.substr(0, seam) + old_bytes.substr(std::min(seam, old_bytes.size()));
  const struct {
    const char* what;
    std::string target, temp;
    bool told;
  } cases[] = {
      {"the save stopped in the copy", damaged, new_bytes, true},
      {"the save stopped before the copy", old_bytes, new_bytes, true},
      {"the copy was whole, its temporary not yet removed", new_bytes, new_bytes, false},
      {"the temporary itself is cut short", old_bytes, new_bytes.substr(0, seam), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file_atomic(a, c.target));
    std::ofstream(temp, std::ios::binary | std::ios::trunc) << c.temp;
    // Told among the warnings, or in the refusal of a file the seam left
    // unreadable.
    EXPECT_EQ(open_says(a).find(note) != std::string::npos, c.told) << open_says(a);
    if (c.target == old_bytes) {
      auto r = call("open", obj({{"path", a}}));
      ASSERT_TRUE(r) << r.error().display();
      EXPECT_EQ(r->find("unfinishedSave") != nullptr, c.told);
      if (c.told) {
        EXPECT_EQ(*r->find("unfinishedSave"), JsonValue(temp));
      }
    }
    std::filesystem::remove(temp);
  }
  // A file that the seam left unreadable: its refusal names the drawing too.
  ASSERT_TRUE(write_file_atomic(a, "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 1.5\nx\n"));
  std::ofstream(temp, std::ios::binary) << new_bytes;
  EXPECT_NE(open_says(a).find(note), std::string::npos) << open_says(a);
  // The drawing kept opens whole.
  auto kept = call("open", obj({{"path", temp}}));
  ASSERT_TRUE(kept) << kept.error().display();
  EXPECT_EQ(*kept->find("entities"), JsonValue(std::uint64_t{700}));
}

// A save of a large drawing over a file with two names, killed at many
// points: both names hold the whole old or the whole new drawing, or the
// open says where the whole new one is, and it is there.
TEST_F(UnfinishedSave, AKilledSaveNeverLosesTheNewDrawing) {
  two_versions(60000, 60000);
  const auto save_in_child = [&]() {
    const pid_t child = ::fork();
    if (child == 0) {
      (void)call("qsave", obj({}));
      ::_exit(0);
    }
    return child;
  };
  // How long a whole save takes, to kill it along the way.
  const auto start = std::chrono::steady_clock::now();
  const pid_t timed = save_in_child();
  ASSERT_GT(timed, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(timed, &status, 0), timed);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(whole(a), new_bytes);
  // Early kills by time; late ones once the file itself has begun to
  // change, which is when the in-place copy from the whole temporary runs.
  const std::string temp = temporary_path(a).string();
  const struct {
    double of_save;
    int after_change_us;  // -1: by time alone
  } points[] = {{0.2, -1}, {0.6, -1}, {0.9, -1}, {0, 0}, {0, 20}, {0, 100}, {0, 300}, {0, 1000}, {0, 3000}};
  int damaged = 0;
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.of_save << " " << p.after_change_us);
    put_back_old();
    const pid_t child = save_in_child();
    ASSERT_GT(child, 0);
    if (p.after_change_us < 0) {
      std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(took * p.of_save));
    } else {
      std::error_code ec;
      const auto before = std::filesystem::last_write_time(a, ec);
      const auto limit = std::chrono::steady_clock::now() + took * 4;
      while (std::filesystem::last_write_time(a, ec) == before && std::chrono::steady_clock::now() < limit) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(p.after_change_us));
    }
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string got = whole(a);
    EXPECT_EQ(whole(b), got) << "two names of one file";
    if (got == old_bytes || got == new_bytes) continue;
    ++damaged;
    EXPECT_EQ(whole(temp), new_bytes) << "the whole new drawing is not beside the file";
    EXPECT_NE(open_says(a).find(std::string(kUnfinished) + temp), std::string::npos);
  }
  RecordProperty("damaged", damaged);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
