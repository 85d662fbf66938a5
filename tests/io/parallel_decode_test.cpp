// Entity lists decoded in several runs at once, and ENTITIES sections read in
// parts, read to exactly the drawing one run over the whole list gives: every
// entity of every store (kinds, properties, handles), the notes, and the file
// a save of each writes. Run starts and part ends fall everywhere in small
// files when many runs or tiny parts are asked for: between a polyline and
// its vertices' neighbours, inside region runs, after stray and damaged
// records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../bench/support/mixed_drawing.hpp"
#include "doc/drawing.hpp"
#include "doc/region.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "dxf/tokenizer.hpp"
#include "dxf/version.hpp"
#include "io/dxf_read/read.hpp"
#include "io/io.hpp"
#include "dxf_test_util.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

void expect_same_store(const doc::EntityStore& a, const doc::EntityStore& b, const std::string& where) {
  ASSERT_EQ(a.size(), b.size()) << where;
  auto ib = b.iter().begin();
  std::size_t n = 0;
  for (const doc::EntityRef& e : a.iter()) {
    EXPECT_TRUE(*e == **ib) << where << ": entity " << n << " (handle " << e->handle.hex() << ")";
    ++ib;
    ++n;
  }
}

void expect_same(const doc::Drawing& a, const doc::Drawing& b, const std::string& what) {
  expect_same_store(*a.model, *b.model, what + " model");
  ASSERT_EQ(a.layouts->size(), b.layouts->size()) << what;
  for (std::size_t i = 0; i < a.layouts->size(); ++i) {
    EXPECT_EQ((*a.layouts)[i].name, (*b.layouts)[i].name) << what;
    expect_same_store((*a.layouts)[i].entities, (*b.layouts)[i].entities, what + " layout " + (*a.layouts)[i].name);
  }
  ASSERT_EQ(a.blocks->size(), b.blocks->size()) << what;
  auto ib = b.blocks->begin();
  for (const auto& [name, block] : *a.blocks) {
    EXPECT_EQ(name, ib->first) << what;
    expect_same_store(block->entities, ib->second->entities, what + " block " + name);
    ++ib;
  }
  EXPECT_EQ(a.handseed, b.handseed) << what;
  EXPECT_EQ(*a.read_notes, *b.read_notes) << what;
  const SaveAs as{.binary = false, .version = dxf::Version::R2018};
  const auto wa = write_with(a, "a.dxf", as);
  const auto wb = write_with(b, "b.dxf", as);
  ASSERT_TRUE(wa.has_value() && wb.has_value()) << what;
  EXPECT_TRUE(*wa == *wb) << what << ": the saves differ";
}

void expect_runs_agree(const std::string& bytes, const std::string& what) {
  const auto one = dxf_read::read(bytes, 1);
  for (const std::size_t runs : {2u, 3u, 7u, 64u}) {
    const auto many = dxf_read::read(bytes, runs);
    ASSERT_EQ(one.has_value(), many.has_value()) << what;
    if (!one) continue;
    expect_same(*one, *many, what + " in " + std::to_string(runs) + " runs");
  }
}

TEST(ParallelDecode, CorpusFilesReadAlikeInAnyNumberOfRuns) {
  const std::filesystem::path dir = test::corpus_dxf_dir();
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    ++files;
    expect_runs_agree(test::file_bytes(entry.path()), entry.path().filename().string());
  }
  EXPECT_GT(files, 0u);
}

// Reading the ENTITIES section in parts of every size (down to one group a
// part) gives the whole reading's drawing or message; `in_parts` says
// whether the file is read that way at all (else `read` reads it whole).
void expect_parts_agree(const std::string& bytes, bool in_parts, const std::string& what) {
  const auto whole = dxf_read::read_whole(bytes, 1);
  const auto chosen = dxf_read::read(bytes, 1);
  ASSERT_EQ(whole.has_value(), chosen.has_value()) << what;
  if (whole) expect_same(*whole, *chosen, what + " as read chooses");
  if (!whole) {
    EXPECT_EQ(whole.error(), chosen.error()) << what;
  }
  for (const std::size_t part : {1u, 40u, 1000u, 1u << 20}) {
    for (const std::size_t runs : {1u, 3u}) {
      const std::string at = what + " in parts of " + std::to_string(part) + " bytes, " + std::to_string(runs) + " runs";
      const auto parts = dxf_read::read_in_parts(bytes, runs, part);
      ASSERT_EQ(parts.has_value(), in_parts) << at;
      if (!parts) continue;
      ASSERT_EQ(whole.has_value(), parts->has_value()) << at;
      if (!whole) {
        EXPECT_EQ(whole.error(), parts->error()) << at;
        continue;
      }
      expect_same(*whole, **parts, at);
    }
  }
}

TEST(ParallelDecode, CorpusFilesReadAlikeInParts) {
  const std::filesystem::path dir = test::corpus_dxf_dir();
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    ++files;
    const std::string bytes = test::file_bytes(entry.path());
    expect_parts_agree(bytes, !bytes.starts_with(dxf::kBinarySentinel), entry.path().filename().string());
  }
  EXPECT_GT(files, 0u);
}

doc::HatchLoop square(double x, double size, bool outer) {
  doc::HatchLoop l;
  for (const geom::Vec2 p : {geom::Vec2{x, 0}, geom::Vec2{x + size, 0}, geom::Vec2{x + size, size}, geom::Vec2{x, size}}) {
    l.vertices.push_back({p, 0, 0, 0});
  }
  l.outer = outer;
  return l;
}

// The generated drawing large figures are measured on (inserts with
// attributes, texts, polylines, repeated layers), long enough for runs of
// thousands of records, and after it regions (runs of polylines that belong
// together) between 3D polylines (a record with its vertices).
TEST(ParallelDecode, GeneratedDrawingReadsAlike) {
  doc::Drawing d = bench::mixed_drawing(20000);
  for (int i = 0; i < 60; ++i) {
    const double x = 30.0 * i;
    doc::Region r;
    r.loops = {square(x, 10, true), square(x + 2, 2, false), square(x + 6, 2, false)};
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, r).has_value());
    doc::Polyline3d p;
    p.points = {{x, 0, 0}, {x + 1, 1, 1}, {x + 2, 0, 2}};
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, p).has_value());
  }
  const auto bytes = write_with(d, "mixed.dxf", SaveAs{.binary = false, .version = dxf::Version::R2018});
  ASSERT_TRUE(bytes.has_value());
  expect_runs_agree(*bytes, "mixed");
  for (const std::size_t part : {1000u, 100000u}) {
    const auto whole = dxf_read::read_whole(*bytes, 0);
    const auto parts = dxf_read::read_in_parts(*bytes, 0, part);
    ASSERT_TRUE(whole.has_value() && parts && parts->has_value());
    expect_same(*whole, **parts, "mixed in parts of " + std::to_string(part) + " bytes");
  }
}

// A small drawing with everything a part's end must not cut apart: 3D
// polylines (a record and its vertices), regions (runs of polylines),
// inserts with attributes; and a text whose value is the section's end
// marker.
std::string small_file() {
  doc::Drawing d = bench::mixed_drawing(300);
  for (int i = 0; i < 6; ++i) {
    const double x = 30.0 * i;
    doc::Region r;
    r.loops = {square(x, 10, true), square(x + 2, 2, false)};
    EXPECT_TRUE(d.add(doc::Space::model(), doc::Common{}, r).has_value());
    doc::Polyline3d p;
    p.points = {{x, 0, 0}, {x + 1, 1, 1}, {x + 2, 0, 2}};
    EXPECT_TRUE(d.add(doc::Space::model(), doc::Common{}, p).has_value());
  }
  doc::Text t;
  t.value = "ENDSEC";
  EXPECT_TRUE(d.add(doc::Space::model(), doc::Common{}, t).has_value());
  const auto bytes = write_with(d, "small.dxf", SaveAs{.binary = false, .version = dxf::Version::R2018});
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(std::string());
}

// Where the text of the n-th record of a type in the ENTITIES section starts.
std::size_t record_at(const std::string& text, std::string_view type, int n) {
  std::size_t at = text.find("ENTITIES\n");
  const std::string marker = "\n  0\n" + std::string(type) + "\n";
  for (int k = 0; k <= n && at != std::string::npos; ++k) at = text.find(marker, at + 1);
  return at == std::string::npos ? at : at + 1;
}

std::string with(std::string text, std::size_t at, std::string_view insert) {
  if (at == std::string::npos) {
    ADD_FAILURE() << "no such record";
    return text;
  }
  return text.insert(at, insert);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(ParallelDecode, EntitiesReadAlikeInPartsOrWhole) {
  // Line feeds alone here, to find and insert lines plainly; the writer's
  // line ends are a case of their own.
  const std::string base = replace_all(small_file(), "\r\n", "\n");
  ASSERT_FALSE(base.empty());
  const std::size_t body = base.find("ENTITIES\n") + 9;
  const std::size_t section = base.rfind("  0\nSECTION\n", body);
  const std::size_t end = base.find("  0\nENDSEC\n", body);
  ASSERT_NE(end, std::string::npos);
  const std::string unknown =
      "  0\nFOREIGN_THING\n  5\nABCD\n100\nAcDbEntity\n  8\n0\n1001\nSOMEAPP\n1000\nkept\n1070\n7\n";
  struct Case {
    const char* what;
    std::string text;
    bool in_parts;
  };
  const Case cases[] = {
      {"as written", base, true},
      {"lines ending in CR LF", replace_all(base, "\n", "\r\n"), true},
      {"groups before the first record", with(base, body, "  5\nABC\n999\na comment\n"), true},
      {"an entity of unknown type with extended data", with(base, record_at(base, "LINE", 40), unknown), true},
      {"a repeated handle", with(base, record_at(base, "CIRCLE", 3), "  0\nPOINT\n  5\n1F\n 10\n1\n 20\n2\n"), true},
      {"two entity sections", with(base, end + 12, base.substr(section, end + 12 - section)), true},
      {"a section marker among the entities", with(base, record_at(base, "ARC", 2), "  0\nSECTION\n  2\nX\n"), false},
      {"a blank code line", with(base, record_at(base, "ARC", 5), "\n"), false},
      {"an end-of-file group", with(base, record_at(base, "LINE", 50), "  0\nEOF\n"), false},
      {"a bad code line", with(base, record_at(base, "LINE", 7), "  x\n1\n"), false},
      {"a code line without its value at the end", base.substr(0, end) + "  0\n", false},
  };
  for (const Case& c : cases) expect_parts_agree(c.text, c.in_parts, c.what);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
