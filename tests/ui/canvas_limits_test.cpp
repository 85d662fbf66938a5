// What the canvas leaves out past its limits, and says: the grid under
// views far wider, narrower or farther out than any drafter means (counted
// before anything is made, left out when too dense, the window alive after
// each such view within a bounded address space), and texts cut to the
// most characters laid out.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/json.hpp"
#include "engine/file_hooks.hpp"
#include "io/io.hpp"
#include "headless_app.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/grid.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui::canvas {
namespace {
namespace KAVREL_UNITY_ID {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's shadow memory takes more address space than any cap.
constexpr bool kCapped = false;
#else
constexpr bool kCapped = true;
#endif

// While it lives, the process may map at most `more` bytes beyond what it
// has mapped now, so a grid that explodes fails its test with bad_alloc
// instead of taking the machine's memory.
class AddressSpaceCap {
 public:
  explicit AddressSpaceCap(rlim_t more) {
    if (!kCapped || ::getrlimit(RLIMIT_AS, &old_) != 0) return;
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    const rlim_t want = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + more;
    if (old_.rlim_cur != RLIM_INFINITY && old_.rlim_cur <= want) return;
    const rlimit capped{want, old_.rlim_max};
    set_ = ::setrlimit(RLIMIT_AS, &capped) == 0;
  }
  ~AddressSpaceCap() {
    if (set_) (void)::setrlimit(RLIMIT_AS, &old_);
  }
  AddressSpaceCap(const AddressSpaceCap&) = delete;
  AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

 private:
  rlimit old_{};
  bool set_ = false;
};

constexpr rlim_t kGiB = rlim_t{1} << 30;

// The most segments a picture may hold: 2000 columns, 2000 rows (of the
// rectangular grid) or three families of 2001 lines (the isometric one),
// and the two axes.
constexpr std::size_t kMostSegments = 3 * 2001 + 2;

TEST(GridLimits, ExtremeViewsAreCountedBeforeAnyLineIsMade) {
  struct Case {
    const char* what;
    double width;   // drawing units across the 1000-point view
    geom::Vec2 center;
    bool left_out;  // with the default spacing of 0.5
  } const cases[] = {
      {"1e3 wide", 1e3, {0, 0}, false},
      {"1e10 wide", 1e10, {0, 0}, false},
      {"1e29 wide", 1e29, {0, 0}, false},  // the step coarsened 40 times still serves
      {"1e31 wide", 1e31, {0, 0}, true},   // past the 40 coarsenings: too many lines
      {"1e50 wide", 1e50, {0, 0}, true},
      {"+-1e50 window", 2e50, {0, 0}, true},
      {"1e100 wide", 1e100, {0, 0}, true},
      {"1e300 wide", 1e300, {0, 0}, true},
      {"scale 1e-300", 1000 / 1e-300, {0, 0}, true},  // wider than a double holds
      {"1e300 wide off centre", 1e300, {-1e300, 1e300}, true},
      {"100 wide at 1e15", 100, {1e15, 1e15}, false},
      {"100 wide at 1e17", 100, {1e17, -1e17}, true},  // lines finer than the coordinates there
      {"100 wide at 1e40", 100, {1e40, 0}, true},
      {"100 wide at 1e300", 100, {1e300, 1e300}, true},
  };
  const AddressSpaceCap cap(2 * kGiB);
  engine::Settings s;
  s.gridmode = true;
  for (const bool iso : {false, true}) {
    s.isodraft = iso;
    for (const Case& c : cases) {
      const ScreenView v{{{0, 0}, {1000, 700}}, c.center, 1000 / c.width};
      const GridPicture p = grid_picture(v, s, {});
      EXPECT_LE(p.segments.size(), kMostSegments) << c.what << (iso ? " iso" : "");
      // The isometric grid has no test of its own for a view far out.
      if (!iso || (c.center == geom::Vec2{0, 0} && c.width != 1e29)) {
        EXPECT_EQ(p.left_out, c.left_out) << c.what << (iso ? " iso" : "");
        EXPECT_EQ(p.segments.size() > 2, !c.left_out) << c.what << (iso ? " iso" : "");
      }
    }
  }
  // The grid off is never said to be left out.
  s.gridmode = false;
  EXPECT_FALSE(grid_picture({{{0, 0}, {1000, 700}}, {0, 0}, 1e-50}, s, {}).left_out);
}

// A ZOOM window of +-1e50 on an empty drawing: the status bar says the grid
// is left out, and says nothing of it once the view is back to a sane width.
TEST(GridLimits, TheStatusBarSaysTheGridIsLeftOutWhileItIs) {
  const auto said = [] {
    for (const control::Widget& w : control::widgets()) {
      if (w.label == kGridLeftOut) return true;
    }
    return false;
  };
  const AddressSpaceCap cap(2 * kGiB);
  HeadlessApp h;
  h.app.session.settings.gridmode = true;
  h.frames(2);
  EXPECT_FALSE(said());
  const auto window = [&](double r) {
    return h.app.session.execute(
        "zoom", JsonValue(JsonObject{{"mode", "window"}, {"p1", JsonArray{-r, -r}}, {"p2", JsonArray{r, r}}}));
  };
  ASSERT_TRUE(window(1e50));
  h.frames(2);
  EXPECT_TRUE(h.app.canvas.grid_left_out);
  EXPECT_TRUE(said());
  ASSERT_TRUE(window(10));
  h.frames(2);
  EXPECT_FALSE(h.app.canvas.grid_left_out);
  EXPECT_FALSE(said());
}

TEST(CanvasLimits, TheStatusBarCountsTextsCutShort) {
  render::DisplayList l;
  l.cut_texts = 2;
  EXPECT_EQ(limit_notice(l), "Long texts shown in part: 2 cut to 100000 characters.");
  l.omitted_copies = 3;
  EXPECT_EQ(limit_notice(l),
            "Block arrays shown in part: 3 copies not drawn. Long texts shown in part: 2 cut to 100000 characters.");
}

#if !defined(__SANITIZE_ADDRESS__)

constexpr rlim_t kAddressSpace = 4 * kGiB;
constexpr long kMostResidentKiB = 1536L * 1024;

// The test's own folder for the files its child reads. A threadsafe death
// test runs the test body again in a new process up to the death statement:
// that child finds the parent's folder through the environment, writes
// nothing and removes nothing (it ends inside the statement), so the parent
// removes all it made.
struct DeathTestFolder {
  explicit DeathTestFolder(const std::string& name) : key("KAVREL_TEST_FOLDER_" + name) {
    const char* given = std::getenv(key.c_str());
    if (given != nullptr && !GTEST_FLAG_GET(internal_run_death_test).empty()) {
      path = given;
      return;
    }
    owned = true;
    path = std::filesystem::temp_directory_path() / ("kavrel-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    ::setenv(key.c_str(), path.c_str(), 1);
  }
  ~DeathTestFolder() {
    if (!owned) return;
    ::unsetenv(key.c_str());
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  DeathTestFolder(const DeathTestFolder&) = delete;
  DeathTestFolder& operator=(const DeathTestFolder&) = delete;
  std::string key;
  std::filesystem::path path;
  bool owned = false;
};

std::expected<doc::Drawing, std::string> read_dxf(std::span<const std::uint8_t> bytes, std::string_view name) {
  auto d = io::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
  if (!d) return std::unexpected(d.error().display());
  return std::move(*d);
}

// Each way a user reaches a view too wide for the grid, one after the other
// in one window under a 4 GiB address space; exits 0 when every frame was
// painted, the session still answers and the process stayed under 1.5 GiB.
[[noreturn]] void wide_views_in_a_bounded_address_space(const std::string& text_file) {
  const rlimit limit{kAddressSpace, kAddressSpace};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(10);
  (void)engine::install_io_hooks({.read = read_dxf});
  HeadlessApp h;
  engine::Session& s = h.app.session;
  s.settings.gridmode = true;
  h.frames(2);
  const auto ok = [](const auto& result) { return result.has_value(); };
  for (int i = 0; i < 200; ++i) {
    if (!ok(s.execute("zoom.out", JsonValue(JsonObject{})))) std::_Exit(11);
    h.frames(1);
  }
  if (!ok(s.execute("zoom", JsonValue(JsonObject{{"mode", "scale"}, {"factor", 1e-300}})))) std::_Exit(12);
  h.frames(2);
  if (!s.cmdline("circle 0,0 1e300")) std::_Exit(13);
  if (!s.cmdline("zoom e")) std::_Exit(14);
  h.frames(2);
  if (!ok(h.app.run("open", JsonObject{{"path", text_file}}))) std::_Exit(15);
  h.frames(3);
  // The window answers the next request and draws at a sane view again.
  if (!s.cmdline("zoom c 0,0 10")) std::_Exit(16);
  h.frames(2);
  if (h.app.canvas.grid_left_out) std::_Exit(17);
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  std::_Exit(use.ru_maxrss > kMostResidentKiB ? 18 : 0);
}

TEST(GridLimits, EveryWayToAViewTooWideLeavesTheWindowAlive) {
  const DeathTestFolder dir("grid-limits");
  const std::filesystem::path file = dir.path / "text_1e60.dxf";
  if (dir.owned) {
    std::ofstream out(file);
    out << "0\nSECTION\n2\nENTITIES\n0\nTEXT\n5\n20\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1e60\n1\nHuge\n0\nENDSEC\n0\nEOF\n";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 10-18: the step that failed (see the child); a signal: the kernel or an
  // allocation ended it.
  EXPECT_EXIT(wide_views_in_a_bounded_address_space(file.string()), ::testing::ExitedWithCode(0), "");
}

// A damaged table as a DWG converter writes it (17 columns, no rows,
// widths from 3.4e-322 to -8.0e170) beside a line, and one TEXT of 15 MB,
// opened in turn and looked at closely under a 4 GiB address space; exits
// 0 when the window drew them, answered, said what it left out and stayed
// under 1.5 GiB.
[[noreturn]] void damaged_files_in_a_bounded_address_space(const std::string& table_file,
                                                          const std::string& text_file) {
  const rlimit limit{kAddressSpace, kAddressSpace};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(10);
  (void)engine::install_io_hooks({.read = read_dxf});
  HeadlessApp h;
  engine::Session& s = h.app.session;
  s.settings.gridmode = true;
  h.frames(2);
  const auto opened = h.app.run("open", JsonObject{{"path", table_file}});
  if (!opened) std::_Exit(11);
  const JsonValue* warnings = opened->find("warnings");
  if (warnings == nullptr || to_json(*warnings) != R"(["1 ACAD_TABLE drawn without its cells: its column widths are not usable"])") {
    std::_Exit(12);
  }
  h.frames(3);
  if (!h.app.canvas.list || h.app.canvas.list->prims.empty()) std::_Exit(13);  // the line is drawn
  if (!h.app.run("open", JsonObject{{"path", text_file}})) std::_Exit(14);
  h.frames(2);
  if (!s.cmdline("zoom c 5,0 20")) std::_Exit(15);
  h.frames(3);
  if (!h.app.canvas.list || h.app.canvas.list->cut_texts != 1) std::_Exit(16);
  if (!s.cmdline("zoom c 400000,0 20")) std::_Exit(17);
  h.frames(3);
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  std::_Exit(use.ru_maxrss > kMostResidentKiB ? 18 : 0);
}

TEST(CanvasLimits, ADamagedTableAndAGiantTextLeaveTheWindowAlive) {
  const DeathTestFolder dir("canvas-limits");
  const std::filesystem::path table = dir.path / "garbled_table.dxf";
  const std::filesystem::path text = dir.path / "giant_text.dxf";
  if (dir.owned) {
    std::ofstream out(table);
    out << "0\nSECTION\n2\nENTITIES\n"
           "0\nLINE\n5\n2F\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n10.0\n21\n10.0\n31\n0.0\n"
           "0\nACAD_TABLE\n5\nFFF0\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockReference\n10\n18.39\n20\n-140.70\n"
           "30\n0.0\n2\n*T16\n100\nAcDbTable\n342\n0\n90\n164\n11\n2.065e-320\n21\n8.4e-323\n31\n8.4e-323\n"
           "92\n17\n91\n0\n142\n3.36e-322\n142\n2.548437345747533e-233\n142\n1.0\n142\n0.0\n142\n1.0\n"
           "142\n-8.007184669962517e+170\n142\n-3.685809252853233e+170\n142\n-3.685809252853233e+170\n"
           "142\n2.852494879121349e-306\n142\n1.93997520447154e-132\n142\n-6.572749042029077e+144\n"
           "142\n8.188067981927329e+38\n142\n5.0489109191631e+154\n142\n1.446312013823583e-307\n"
           "142\n7.405984519530706e-305\n142\n3.27448307230486e-135\n142\n1.132483827425252e-233\n"
           "94\n172523648\n95\n17862686\n96\n4263953\n0\nENDSEC\n0\nEOF\n";
  }
  if (dir.owned) {
    std::ofstream out(text);
    out << "0\nSECTION\n2\nENTITIES\n0\nTEXT\n5\n20\n8\n0\n10\n0\n20\n0\n30\n0\n40\n2.5\n1\n";
    static constexpr std::string_view kWords[] = {"alpha ", "beta ", "gamma ", "delta "};
    for (std::size_t i = 0, n = 0; n < 15'000'000; ++i) {
      out << kWords[i % 4];
      n += kWords[i % 4].size();
    }
    out << "\n0\nENDSEC\n0\nEOF\n";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 10-18: the step that failed (see the child); a signal: the kernel or an
  // allocation ended it.
  EXPECT_EXIT(damaged_files_in_a_bounded_address_space(table.string(), text.string()), ::testing::ExitedWithCode(0),
              "");
}

#endif

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::canvas
