// The DWG bridge driven through a stand-in converter: the caps at their exact
// limits, every message, the time limit, the private folder that never
// outlives a conversion; the installed converter on a damaged file; and the
// answers to a request to write DWG.
#include "dwg/bridge.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "dwg/warm.hpp"
#include "support/paths.hpp"

namespace kavrel::dwg {
namespace {
namespace KAVREL_UNITY_ID {

constexpr std::uint64_t kBig = 1ull << 30;

class DwgBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("kavrel-dwg-test-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    // The warm converter's own folder goes with it.
    stop_warm();
    // No conversion leaves anything behind in the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(root_)) << root_;
    std::filesystem::remove_all(root_);
  }
  Converter stand_in(std::string mode) const {
    Converter c;
    c.argv = {"/bin/sh", std::string(KAVREL_TEST_DATA_DIR) + "/dwg/stand_in.sh", std::move(mode)};
    c.needs = {std::string(KAVREL_TEST_DATA_DIR) + "/dwg/stand_in.sh"};
    c.temp_root = root_;
    c.limits.timeout = std::chrono::seconds(20);
    return c;
  }
  std::filesystem::path root_;
};

TEST(DwgSize, MessageSizes) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {536'870'912, "512 MB"}, {600'000'000, "572 MB"}, {52'428'800, "50.0 MB"}, {0, "0.0 MB"},
      {104'857'600, "100 MB"}, {104'752'742, "99.9 MB"}, {1'073'741'824, "1024 MB"},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(size_text(bytes), want) << bytes;
}

TEST_F(DwgBridge, InputCapAtTheLimitAndOneByteOver) {
  const std::string dwg = "AC1015 body";
  auto at = dwg_to_dxf_with(dwg, dwg.size(), kBig, stand_in("echo"));
  ASSERT_TRUE(at) << at.error();
  EXPECT_EQ(*at, dwg);
  auto over = dwg_to_dxf_with(dwg, dwg.size() - 1, kBig, stand_in("echo"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "DWG: the file is 0.0 MB, larger than the 0.0 MB Kavrel opens");
}

TEST_F(DwgBridge, InputCapIsTestedBeforeAnythingIsTouched) {
  // 512 MiB + 1 bytes of address space that is never read: the cap answers
  // before a byte is copied or a converter is looked for.
  const std::size_t size = 536'870'913;
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  Converter missing = stand_in("echo");
  missing.argv = {"/nonexistent/converter"};
  auto r = dwg_to_dxf_with(std::string_view(static_cast<const char*>(p), size), 536'870'912, kBig, missing);
  ::munmap(p, size);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "DWG: the file is 512 MB, larger than the 512 MB Kavrel opens");
}

TEST_F(DwgBridge, OutputCapAtTheLimitAndOneByteOver) {
  const std::string dwg = "AC1018 twelve";
  auto at = dwg_to_dxf_with(dwg, kBig, dwg.size(), stand_in("echo"));
  ASSERT_TRUE(at) << at.error();
  EXPECT_EQ(*at, dwg);
  auto over = dwg_to_dxf_with(dwg, kBig, dwg.size() - 1, stand_in("echo"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(),
            "DWG: converting this 0.0 MB file produced more than 0.0 MB of drawing data (the limit); the file is "
            "probably damaged, or uses objects the DWG reader misreads");
}

TEST_F(DwgBridge, OutputCapStopsAFloodAndWinsOverTheConvertersOwnError) {
  const auto start = std::chrono::steady_clock::now();
  auto flood = dwg_to_dxf_with("AC1032", kBig, 1 << 20, stand_in("flood"));
  ASSERT_FALSE(flood);
  EXPECT_EQ(flood.error(),
            "DWG: converting this 0.0 MB file produced more than 1.0 MB of drawing data (the limit); the file is "
            "probably damaged, or uses objects the DWG reader misreads");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  auto refused = dwg_to_dxf_with("AC1032", kBig, 1000, stand_in("flood-then-refuse"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("DWG: converting this 0.0 MB file produced more than 0.0 MB"))
      << refused.error();
}

TEST_F(DwgBridge, ConverterEndsAndTheirMessages) {
  // A fault says which side failed, how in a user's words, and what may
  // still work; the converter's own text ("writer trapped") only in the log.
  const std::string hint =
      "; saved as DXF by the program that made it, the drawing may open (the converter's report is in the log)";
  const std::string write_fault =
      "the DWG→DXF conversion failed on this file: the converter could not write one of the drawing's objects as DXF" +
      hint;
  const std::string stopped = "the DWG reader failed on this file: the converter stopped unexpectedly" + hint;
  const std::pair<const char*, std::string> cases[] = {
      {"refuse", "DWG: the file is damaged"},  // the first line only
      {"write-error", "DWG→DXF: no room for the text"},
      {"write-fault", write_fault},
      // A refusal without a reason is a fault of the side that gave none.
      {"write-error-silent", write_fault},
      {"refuse-silent", stopped},
      {"reader-fault", "the DWG reader failed on this file: the converter's reader met data it cannot read" + hint},
      {"crash", stopped},
      {"unknown-mode", stopped},  // exit status 1
  };
  for (const auto& [mode, want] : cases) {
    auto r = dwg_to_dxf_with("AC1024", kBig, kBig, stand_in(mode));
    ASSERT_FALSE(r) << mode;
    EXPECT_EQ(r.error(), want) << mode;
  }
}

TEST_F(DwgBridge, AQuotedLineIsShortWhateverTheConverterPrints) {
  auto r = dwg_to_dxf_with("AC1024", kBig, kBig, stand_in("refuse-long"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("DWG: a very long line of complaint")) << r.error();
  EXPECT_LE(r.error().size(), 260u);
}

TEST_F(DwgBridge, GarbageOutputComesBackForTheDxfReaderToJudge) {
  auto r = dwg_to_dxf_with("AC1024", kBig, kBig, stand_in("garbage"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "not a drawing at all\n");
}

TEST_F(DwgBridge, TimeLimitKillsTheConverterAndWhatItStarted) {
  const std::filesystem::path pid_file = root_.parent_path() / (root_.filename().string() + ".pid");
  Converter c = stand_in("hang");
  c.argv.push_back(pid_file.string());
  c.limits.timeout = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  auto r = dwg_to_dxf_with("AC1024", kBig, kBig, c);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("the DWG reader failed on this file: the converter found no result within 0.3 s;"))
      << r.error();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  std::ifstream in(pid_file);
  int pid = 0;
  in >> pid;
  std::filesystem::remove(pid_file);
  ASSERT_GT(pid, 0);
  // The grandchild went with its group (it may linger a moment as a zombie).
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, comm, state;
    gone = !(stat >> pid_text >> comm >> state) || state == "Z";
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << pid;
}

TEST_F(DwgBridge, CancelKillsTheConverterAtOnceAndLeavesNothingBehind) {
  const std::filesystem::path pid_file = root_.parent_path() / (root_.filename().string() + ".pid");
  Converter c = stand_in("hang");
  c.argv.push_back(pid_file.string());
  std::atomic<bool> cancel{false};
  std::thread user([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  auto r = convert_dwg("AC1024", kBig, kBig, c, &cancel);
  const auto took = std::chrono::steady_clock::now() - start;
  user.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "DWG: opening was cancelled");
  // Well within the converter's 20 s limit: the cancel is seen at once.
  EXPECT_LT(took, std::chrono::seconds(3));
  std::ifstream in(pid_file);
  int pid = 0;
  in >> pid;
  std::filesystem::remove(pid_file);
  ASSERT_GT(pid, 0);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, comm, state;
    gone = !(stat >> pid_text >> comm >> state) || state == "Z";
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << pid;
  // A cancel that came first starts nothing (TearDown: no folder left).
  auto early = convert_dwg("AC1024", kBig, kBig, stand_in("echo"), &cancel);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "DWG: opening was cancelled");
}

TEST_F(DwgBridge, MissingConverter) {
  Converter no_program = stand_in("echo");
  no_program.argv = {"/nonexistent/node", "dwg2dxf.mjs"};
  Converter no_script = stand_in("echo");
  no_script.needs.push_back(root_ / "missing.mjs");
  Converter no_node = stand_in("echo");
  no_node.argv.clear();
  for (const Converter& c : {no_program, no_script, no_node}) {
    auto r = dwg_to_dxf_with("AC1015", kBig, kBig, c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "DWG: the DWG converter is not installed (run tools/setup)");
  }
}

TEST_F(DwgBridge, RunsInAPrivateFolderWithOnlyItsOwnArguments) {
  // The converter gets four arguments (its mode, then our three file
  // names): nothing of the user's path reaches its command line.
  auto r = dwg_to_dxf_with("AC1015", kBig, kBig, stand_in("where"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "4 700 in.dwg header.txt records.txt\n");
}

TEST_F(DwgBridge, HeaderValuesTheConverterReportsArePatchedIn) {
  const std::string text = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  auto r = dwg_to_dxf_with(text, kBig, kBig, stand_in("header"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r,
            "  0\r\nSECTION\r\n  2\r\nHEADER\r\n"
            "  9\r\n$ANGBASE\r\n 50\r\n0.5\r\n  9\r\n$ANGDIR\r\n 70\r\n1\r\n  9\r\n$ELEVATION\r\n 40\r\n-2\r\n"
            "  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
}

TEST_F(DwgBridge, ConvertedTextIsCorrectedForTheFilesVersion) {
  // A solid with modeller data and a table style whose switches disagree with
  // its flags: a 2013 file loses the one and mends the other; a 2004 file
  // keeps both as converted.
  const std::string text =
      "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
      "  0\r\n3DSOLID\r\n100\r\nAcDbModelerGeometry\r\n 70\r\n     1\r\n  1\r\nnmm ?:;\r\n100\r\nAcDb3dSolid\r\n"
      "  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n"
      "  0\r\nTABLESTYLE\r\n100\r\nAcDbTableStyle\r\n 71\r\n     2\r\n280\r\n     0\r\n281\r\n     0\r\n"
      "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  auto old = dwg_to_dxf_with("AC1018 made up\n" + text, kBig, kBig, stand_in("body"));
  ASSERT_TRUE(old) << old.error();
  EXPECT_EQ(*old, text);
  auto recent = dwg_to_dxf_with("AC1027 made up\n" + text, kBig, kBig, stand_in("body"));
  ASSERT_TRUE(recent) << recent.error();
  EXPECT_EQ(*recent,
            "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
            "  0\r\n3DSOLID\r\n100\r\nAcDbModelerGeometry\r\n 70\r\n     1\r\n100\r\nAcDb3dSolid\r\n"
            "  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n"
            "  0\r\nTABLESTYLE\r\n100\r\nAcDbTableStyle\r\n 71\r\n     2\r\n280\r\n     0\r\n281\r\n     1\r\n"
            "  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
}

TEST_F(DwgBridge, InstalledConverterOnDamagedFiles) {
  Converter c = Converter::installed();
  if (!c.present()) GTEST_SKIP() << "the DWG converter is not installed (tools/setup installs it)";
  c.temp_root = root_;
  const std::pair<std::string, const char*> cases[] = {
      {std::string("AC1015") + std::string(200, 'x'), "DWG: the file is not a DWG file the converter can read"},
      {std::string("AC1032"), "DWG: the file is not a DWG file the converter can read"},
      // The reader takes this one and the writer stops part-way: half a
      // drawing is refused, not opened.
      {std::string("AC1015") + std::string(200, '\0'),
       "DWG→DXF: the converted text stops before the end of the drawing"},
  };
  for (const auto& [dwg, want] : cases) {
    auto r = dwg_to_dxf_with(dwg, kBig, kBig, c);
    ASSERT_FALSE(r) << want;
    EXPECT_EQ(r.error(), want);
  }
}

TEST(DwgWrite, VersionTextAndTheAnswerOfThisBuild) {
  ASSERT_TRUE(written_versions().empty());
  const std::pair<const char*, const char*> cases[] = {
      {" ac1018\t", "DWG version `AC1018` can't be written: this build writes no DWG version"},
      {"AC1015", "DWG version `AC1015` can't be written: this build writes no DWG version"},
      {"ac1032", "DWG version `AC1032` can't be written: this build writes no DWG version"},
      {"AC1027\u00a0", "DWG version `AC1027` can't be written: this build writes no DWG version"},
      // Not one of the six: the text as it was given.
      {"AC1014", "DWG version `AC1014` can't be written: this build writes no DWG version"},
      {" 2018 ", "DWG version ` 2018 ` can't be written: this build writes no DWG version"},
      {"", "DWG version `` can't be written: this build writes no DWG version"},
  };
  for (const auto& [version, want] : cases) {
    auto r = dxf_to_dwg_as("  0\r\nEOF\r\n", version);
    ASSERT_FALSE(r) << version;
    EXPECT_EQ(r.error(), want) << version;
  }
  EXPECT_EQ(unsupported("AC1009"), "DWG version `AC1009` can't be written: this build writes no DWG version");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dwg
