// The file entry points: format keys, DWG by content, DXF by name, the
// bounded file read and the refused save combinations.
#include "io/io.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "doc/table.hpp"
#include "dxf_test_util.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::S;

TEST(IoExt, FormatKeyOfFileNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Plan.DXF", "dxf"}, {"/a/b.c/drawing", ""}, {"archive.tar.gz", "gz"}, {".dxf", ""},
      {"dir/..", ""},      {"name.", ""},          {"", ""},              {"a/b/x.DwG", "dwg"},
      {"..x", "x"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(ext(path), want) << path;
}

std::string minimal_dxf() {
  return test::ascii_file({{"ENTITIES", {S(0, "LINE"), S(5, "2A"), S(8, "0")}}});
}

TEST(IoRead, ContentDecidesDwgWhateverTheName) {
  const std::string dwg = std::string("AC1032") + std::string(20, 'x');
  for (const char* name : {"a.dwg", "a.dxf", "a"}) {
    auto r = read(dwg, name);
    ASSERT_FALSE(r.has_value()) << name;
    // The bridge's answer (the converter's, or that it is not installed),
    // never the DXF reader's.
    EXPECT_TRUE(r.error().display().starts_with("DWG: ")) << r.error().display();
  }
  // AC10 followed by letters is no DWG: the DXF reader decides.
  auto r = read("AC10xx and more", "a.dxf");
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().display().starts_with("DWG")) << r.error().display();
}

TEST(IoRead, ByExtension) {
  EXPECT_TRUE(read(minimal_dxf(), "plan.txt").has_value());  // DXF under another name still opens
  EXPECT_TRUE(read(minimal_dxf(), "plan").has_value());
  auto tiny = read("0\nA", "x.txt");
  ASSERT_FALSE(tiny.has_value());
  EXPECT_EQ(tiny.error().display(), "unsupported file type `txt`");
  auto junk = read("hello world, not a drawing", "x.doc");
  ASSERT_FALSE(junk.has_value());
  EXPECT_EQ(junk.error().display(), "unsupported file type `doc`");
  // With the DXF name the reader's own message is shown.
  auto bad = read("hello world, not a drawing", "x.dxf");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), IoError::Kind::Message);
}

TEST(IoReadFile, RegularFilesOnlyAndNoBytesInMessages) {
  const auto dir = std::filesystem::temp_directory_path() / ("kavrel_io_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto good = dir / "a.dxf";
  {
    std::ofstream(good, std::ios::binary) << minimal_dxf();
  }
  auto d = read_file(good);
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_EQ(d->model->size(), 1u);

  auto folder = read_file(dir);
  ASSERT_FALSE(folder.has_value());
  EXPECT_NE(folder.error().display().find("not a regular file"), std::string::npos) << folder.error().display();

  auto missing = read_file(dir / "nope.dxf");
  ASSERT_FALSE(missing.has_value());

  const auto secret = dir / "secret.dxf";
  {
    std::ofstream(secret, std::ios::binary) << "0\nSECRET-CONTENT\n";
  }
  auto bad = read_file(secret);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().display().find("SECRET"), std::string::npos) << bad.error().display();
  std::filesystem::remove_all(dir);
}

TEST(IoWrite, RefusedCombinationsAndSeams) {
  const doc::Drawing d = doc::Drawing::new_imperial();
  auto bin = write_with(d, "x.dwg", SaveAs{.binary = true, .version = std::nullopt});
  ASSERT_FALSE(bin.has_value());
  EXPECT_EQ(bin.error().display(), "binary output is for DXF files, not `dwg`");
  auto doc = write_with(d, "x.doc", SaveAs{});
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().display(), "unsupported file type `doc`");
  // No DWG writer in this build: the message names the version asked for, a
  // template (written in DWG form) answers the same.
  const std::pair<SaveAs, const char*> dwg_cases[] = {
      {SaveAs{}, "AC1032"},
      {SaveAs{.binary = false, .version = dxf::Version::R2000}, "AC1015"},
      {SaveAs{.binary = false, .version = dxf::Version::R2010}, "AC1024"},
  };
  for (const auto& [options, version] : dwg_cases) {
    for (const char* name : {"x.dwg", "x.DWT"}) {
      auto r = write_with(d, name, options);
      ASSERT_FALSE(r.has_value()) << name;
      EXPECT_EQ(r.error().display(),
                fmt::format("DWG version `{}` can't be written: this build writes no DWG version", version));
    }
  }
  // Pictures go to framed export: save as x.pdf gives a one-page PDF.
  auto pdf = write_with(d, "x.pdf", SaveAs{});
  ASSERT_TRUE(pdf.has_value()) << pdf.error().display();
  EXPECT_TRUE(pdf->starts_with("%PDF-1.4"));
  EXPECT_NE(pdf->find("/Count 1 >>"), std::string::npos);
  // DXF, named or by default, is written.
  for (const char* name : {"x.dxf", "x"}) {
    auto r = write_with(d, name, SaveAs{});
    ASSERT_TRUE(r.has_value()) << name;
    EXPECT_TRUE(r->starts_with("  0\r\nSECTION")) << name;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

// Saving must never drop objects silently.
TEST(IoWrite, ARecordKeptAsReadIsSavedWithTheDrawing) {
  doc::Drawing d = doc::Drawing::new_imperial();
  (void)d.add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {1, 1, 0}});
  // A solid-modeller record the model does not understand goes back out as
  // it came in.
  doc::Unknown kept;
  kept.dxf_type = "REGION";
  kept.tags = {{100, "AcDbModelerGeometry"}, {70, "1"}};
  (void)d.add(doc::Space::model(), doc::Common{}, kept);
  const auto saved = write_with(d, "x.dxf", SaveAs{});
  ASSERT_TRUE(saved.has_value()) << saved.error().display();
  EXPECT_NE(saved->find("REGION"), std::string::npos);
  EXPECT_NE(saved->find("AcDbModelerGeometry"), std::string::npos);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
