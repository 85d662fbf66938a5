// Entity lists decoded in several runs at once read to exactly the drawing
// one run gives: every entity of every store (kinds, properties, handles),
// the notes, and the file a save of each writes. Run starts fall everywhere
// in small files when many runs are asked for: between a polyline and its
// vertices' neighbours, inside region runs, after stray and damaged records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../bench/support/mixed_drawing.hpp"
#include "doc/drawing.hpp"
#include "doc/region.hpp"
#include "doc/shapes.hpp"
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
    EXPECT_EQ(a.layouts->at(i).name, b.layouts->at(i).name) << what;
    expect_same_store(a.layouts->at(i).entities, b.layouts->at(i).entities, what + " layout " + a.layouts->at(i).name);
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
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
