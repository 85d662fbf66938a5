// Real DWG files of the corpus (the dwg/ folder beside dxf/) and the small
// fixtures committed under tests/data/dwg: each opens through the installed
// converter, and the program's model space holds as many entities as
// python3-ezdxf reads from the converter's DXF text.
#include "io/io.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "doc/header.hpp"
#include "doc/layer.hpp"
#include "doc/shapes.hpp"
#include "doc/styles.hpp"
#include "doc/text.hpp"
#include "dwg/bridge.hpp"
#include "dxf_test_util.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

std::filesystem::path dwg_corpus_dir() {
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return std::filesystem::path(env) / "dwg";
  return std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dwg";
}

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(DwgCorpus, EveryFileOpensWithTheEntitiesEzdxfReads) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path fixtures = std::filesystem::path(KAVREL_TEST_DATA_DIR) / "dwg";
  for (const std::filesystem::path& dir : {dwg_corpus_dir(), fixtures}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      if (e.path().extension() == ".dwg") files.push_back(e.path());
    }
  }
  if (files.empty()) GTEST_SKIP() << "no DWG files in " << dwg_corpus_dir() << " or " << fixtures;
  ASSERT_TRUE(dwg::Converter::installed().present()) << "the DWG converter is not installed: run tools/setup";
  ASSERT_TRUE(test::have_ezdxf()) << "python3-ezdxf is missing: run tools/setup";
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::string bytes = file_bytes(path);
    auto text = dwg::dwg_to_dxf_with(bytes, kMaxDwgBytes, kMaxDrawingFileBytes);
    ASSERT_TRUE(text) << text.error();
    auto d = read(bytes, path.string());
    ASSERT_TRUE(d) << d.error().display();
    const std::string counted = test::ezdxf_script(*text, "dwg_corpus", "print(len(d.modelspace()))");
    EXPECT_EQ(counted, std::to_string(d->model->size()) + "\n");
  }
}

// The model-space entities per DXF type that dwg/README.md gives for each
// fixture (what ezdxf reads from the converter's DXF, equal to the source
// DXF's).
struct Expected {
  const char* file;
  std::map<std::string, std::size_t> types;
};
const std::map<std::string, std::size_t> kMixed = {
    {"3DFACE", 1}, {"ARC", 2},  {"CIRCLE", 2},     {"DIMENSION", 1}, {"ELLIPSE", 1}, {"HATCH", 2},
    {"INSERT", 3}, {"LINE", 6}, {"LWPOLYLINE", 2}, {"MTEXT", 2},     {"POINT", 2},   {"POLYLINE", 1},
    {"SOLID", 1},  {"SPLINE", 1}, {"TEXT", 3},
};
const Expected kReadme[] = {
    {"mixed_r2000.dwg", kMixed},
    {"mixed_r14.dwg", kMixed},
    {"e-multi_insert_with_attribs_r2000.dwg", {{"INSERT", 1}}},
    {"e-transform_hatch_pattern_r2000.dwg", {{"HATCH", 13}, {"INSERT", 2}, {"LWPOLYLINE", 6}, {"MTEXT", 3}}},
    {"e-caret_encoding_r2000.dwg", {{"MTEXT", 61}}},
    {"mixed_r2004.dwg", kMixed},
    {"mixed_r2010.dwg", kMixed},
    {"mixed_r2013.dwg", kMixed},
    {"mixed_r2018.dwg", kMixed},
    {"mixed_states_r2018.dwg", kMixed},
};

// The DXF a fixture was made from: the files of 2004 on were made from the
// R2000 drawing (through a JSON dump that only changed how colours are
// stored).
std::filesystem::path source_of(const std::filesystem::path& dwg) {
  std::string name = dwg.filename().replace_extension(".dxf").string();
  for (const char* later : {"mixed_r2004.dxf", "mixed_r2010.dxf", "mixed_r2013.dxf", "mixed_r2018.dxf"}) {
    if (name == later) name = "mixed_r2000.dxf";
  }
  return dwg_corpus_dir() / "src" / name;
}

// The program's entity kind of a DXF type: light and old-style 2D polylines
// are one kind here.
std::string kind_of(const std::string& dxf_type) {
  static const std::map<std::string, std::string> kinds = {
      {"3DFACE", "3D Face"},     {"ARC", "Arc"},     {"CIRCLE", "Circle"},        {"DIMENSION", "Dimension"},
      {"ELLIPSE", "Ellipse"},    {"HATCH", "Hatch"}, {"INSERT", "Block Reference"}, {"LINE", "Line"},
      {"LWPOLYLINE", "Polyline"}, {"MTEXT", "MText"}, {"POINT", "Point"},         {"POLYLINE", "Polyline"},
      {"SOLID", "2D Solid"},     {"SPLINE", "Spline"}, {"TEXT", "Text"},
  };
  const auto it = kinds.find(dxf_type);
  return it == kinds.end() ? dxf_type : it->second;
}

std::vector<std::filesystem::path> corpus_files() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dwg_corpus_dir(), ec)) {
    if (e.path().extension() == ".dwg") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(DwgCorpus, EveryFileOpensWithTheReadmesCountsPerType) {
  const std::vector<std::filesystem::path> files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no DWG corpus in " << dwg_corpus_dir() << " (set KAVREL_CORPUS_DIR)";
  ASSERT_TRUE(dwg::Converter::installed().present())
      << "the DWG converter is not installed in src/dwg/converter: run tools/setup (it needs Node.js and npm)";
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto want = std::find_if(std::begin(kReadme), std::end(kReadme), [&](const Expected& e) { return name == e.file; });
    ASSERT_NE(want, std::end(kReadme)) << "no counts for this file: add the README's counts to the test";
    auto d = read_file(path);
    ASSERT_TRUE(d) << d.error().display();
    std::map<std::string, std::size_t> expected;
    for (const auto& [type, n] : want->types) expected[kind_of(type)] += n;
    std::map<std::string, std::size_t> got;
    for (const auto& e : d->model->iter()) ++got[std::string(e->kind.type_name())];
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(d->read_notes->empty()) << d->read_notes->front();
  }
}

// Every fixture's layers as its source DXF (dwg/src) has them: on, frozen,
// frozen in new viewports, locked, plotted and colour; every entity's colour;
// and every text's alignment.
TEST(DwgCorpus, LayersAndTextAlignmentAsTheSourceDrawingHasThem) {
  const std::vector<std::filesystem::path> files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no DWG corpus in " << dwg_corpus_dir() << " (set KAVREL_CORPUS_DIR)";
  ASSERT_TRUE(dwg::Converter::installed().present())
      << "the DWG converter is not installed in src/dwg/converter: run tools/setup (it needs Node.js and npm)";
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::filesystem::path source = source_of(path);
    auto want = read_file(source);
    ASSERT_TRUE(want) << want.error().display();
    auto got = read_file(path);
    ASSERT_TRUE(got) << got.error().display();
    std::size_t on = 0;
    for (const doc::Layer& w : want->layers.get()) {
      SCOPED_TRACE(w.name);
      const auto at = got->layers.position(w.name);
      ASSERT_TRUE(at);
      const doc::Layer& g = got->layers.get()[*at];
      EXPECT_EQ(g.on, w.on);
      EXPECT_EQ(g.frozen, w.frozen);
      EXPECT_EQ(g.vp_freeze_new, w.vp_freeze_new);
      EXPECT_EQ(g.locked, w.locked);
      EXPECT_EQ(g.plot, w.plot);
      EXPECT_EQ(g.color, w.color);
      on += g.on ? 1 : 0;
    }
    EXPECT_GT(on, 0u) << "a drawing with every layer off opens blank";
    // The current colour and the dimension styles' colours, which files of
    // 2004 on store by colour method too.
    const doc::HVal* want_current = want->header->get("CECOLOR");
    const doc::HVal* got_current = got->header->get("CECOLOR");
    ASSERT_TRUE(want_current != nullptr && got_current != nullptr);
    ASSERT_TRUE(want_current->if_int() != nullptr && got_current->if_int() != nullptr);
    EXPECT_EQ(*got_current->if_int(), *want_current->if_int());
    for (const doc::DimStyle& w : want->dim_styles.get()) {
      SCOPED_TRACE(w.name);
      const doc::DimStyle* g = got->dim_style(w.name);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->dim_line_color, w.dim_line_color);
      EXPECT_EQ(g->ext_line_color, w.ext_line_color);
      EXPECT_EQ(g->text_color, w.text_color);
    }
    // Saved as DXF, the layers stay as they were drawn: an independent
    // reader finds the same layers off, frozen and locked in the save as in
    // the source.
    if (test::have_ezdxf()) {
      auto saved = write_with(*got, "saved.dxf", SaveAs{});
      ASSERT_TRUE(saved) << saved.error().display();
      const std::string states =
          "print(' '.join(sorted(f'{l.dxf.name}:{int(l.is_off())}{int(l.is_frozen())}{int(l.is_locked())}' "
          "for l in d.layers)))";
      EXPECT_EQ(test::ezdxf_script(*saved, "dwg_layers", states),
                test::ezdxf_script(file_bytes(source), "dwg_source_layers", states));
    }
    std::map<std::uint64_t, const doc::Text*> texts;
    std::map<std::uint64_t, doc::Color> colors;
    for (const auto& e : want->model->iter()) {
      if (const auto* t = e->kind.get_if<doc::Text>()) texts[e->handle.value] = t;
      colors[e->handle.value] = e->common.color;
    }
    for (const auto& e : got->model->iter()) {
      const auto w = colors.find(e->handle.value);
      ASSERT_NE(w, colors.end()) << "no entity " << e->handle.hex() << " in the source drawing";
      EXPECT_EQ(e->common.color, w->second) << e->handle.hex() << ": " << e->common.color.name();
    }
    for (const auto& e : got->model->iter()) {
      const auto* t = e->kind.get_if<doc::Text>();
      if (t == nullptr) continue;
      SCOPED_TRACE(t->value);
      const auto w = texts.find(e->handle.value);
      ASSERT_NE(w, texts.end());
      EXPECT_EQ(t->halign, w->second->halign);
      EXPECT_EQ(t->valign, w->second->valign);
    }
  }
}

// A converter whose writer stops on an object it cannot write, wherever in
// the drawing: it opens with what came before, and the notes name what was
// left out.
TEST(DwgCorpus, AWriterThatStopsOnAnObjectLeavesOutOnlyWhatFollows) {
  const std::filesystem::path source = dwg_corpus_dir() / "mixed_r2000.dwg";
  if (!std::filesystem::is_regular_file(source)) GTEST_SKIP() << "no DWG corpus in " << dwg_corpus_dir();
  ASSERT_TRUE(dwg::Converter::installed().present()) << "the DWG converter is not installed: run tools/setup";
  const std::string bytes = file_bytes(source);
  auto text = dwg::dwg_to_dxf_with(bytes, kMaxDwgBytes, kMaxDrawingFileBytes);
  ASSERT_TRUE(text) << text.error();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavrel-dwg-stopped";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const struct {
    std::string after;  // the writer stops in the record after this text
    std::size_t entities;
    const char* note;
  } cases[] = {
      {"  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n  0\r\nDICTIONARY\r\n", 30,
       "a DICTIONARY record and the drawing's objects after it left out (the DWG converter could not write them as "
       "DXF)"},
      {"  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\n", 0,
       "some of the drawing's entities left out (the DWG converter could not write them as DXF)"},
      // Before the entities: the drawing opens with what was written, and
      // says what it lacks.
      {"AcDbLayerTableRecord\r\n  2\r\nWALLS\r\n", 0,
       "a LAYER record and the drawing's tables after it, with its blocks, entities and objects, left out (the DWG "
       "converter could not write them as DXF)"},
      {"  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nBLOCK\r\n", 0,
       "a block and the drawing's blocks after it, with its entities and objects, left out (the DWG converter could "
       "not write them as DXF)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    const std::size_t at = text->find(c.after);
    ASSERT_NE(at, std::string::npos);
    // What a writer that stopped there put out: up to a few bytes into the
    // record after that one.
    std::ofstream(dir / "partial.dxf", std::ios::binary) << text->substr(0, at + c.after.size() + 3);
    std::ofstream(dir / "stand_in.sh") << "cat '" << (dir / "partial.dxf").string()
                                       << "'; echo 'could not write an object' >&2; exit 6\n";
    dwg::Converter converter;
    converter.argv = {"/bin/sh", (dir / "stand_in.sh").string()};
    converter.needs = {dir / "stand_in.sh"};
    auto d = read_dwg(bytes, converter);
    ASSERT_TRUE(d) << d.error().display();
    EXPECT_EQ(d->model->size(), c.entities);
    ASSERT_EQ(d->read_notes->size(), 1u);
    EXPECT_EQ(d->read_notes->front(), c.note);
  }
  std::filesystem::remove_all(dir);
}

// A drawing with spatial indexes (tests/data/dwg/spatial_index_r2000.dwg,
// made by make_spatial_index.py beside it: the converter's reader takes two
// of its objects for spatial indexes): the converter writes none of them,
// which Kavrel leaves out of every drawing, and everything else as before.
TEST(DwgCorpus, TheConverterWritesNoRecordTheBridgeDrops) {
  const std::filesystem::path source = std::filesystem::path(KAVREL_TEST_DATA_DIR) / "dwg" / "spatial_index_r2000.dwg";
  const std::filesystem::path plain = dwg_corpus_dir() / "mixed_r2000.dwg";
  if (!std::filesystem::is_regular_file(plain)) GTEST_SKIP() << "no DWG corpus in " << dwg_corpus_dir();
  ASSERT_TRUE(dwg::Converter::installed().present()) << "the DWG converter is not installed: run tools/setup";
  auto text = dwg::dwg_to_dxf_with(file_bytes(source), kMaxDwgBytes, kMaxDrawingFileBytes);
  ASSERT_TRUE(text) << text.error();
  // The class is there; no record of it.
  EXPECT_NE(text->find("  1\r\nSPATIAL_INDEX\r\n"), std::string::npos);
  EXPECT_EQ(text->find("  0\r\nSPATIAL_INDEX\r\n"), std::string::npos);
  auto d = read(file_bytes(source), source.string());
  auto whole = read(file_bytes(plain), plain.string());
  ASSERT_TRUE(d && whole);
  EXPECT_EQ(d->model->size(), whole->model->size());
  EXPECT_EQ(*d->read_notes, *whole->read_notes);
}

// A writer that traps on some records (here made to trap on every CIRCLE):
// the converter finds them, converts without them, and the drawing opens
// with everything else, the notes naming what was left out.
TEST(DwgCorpus, AWriterThatTrapsOnARecordStillYieldsTheRest) {
  const std::filesystem::path source = dwg_corpus_dir() / "mixed_r2000.dwg";
  if (!std::filesystem::is_regular_file(source)) GTEST_SKIP() << "no DWG corpus in " << dwg_corpus_dir();
  dwg::Converter converter = dwg::Converter::installed();
  ASSERT_TRUE(converter.present()) << "the DWG converter is not installed: run tools/setup";
  const std::string bytes = file_bytes(source);
  auto whole = read_dwg(bytes, converter);
  ASSERT_TRUE(whole) << whole.error().display();
  // A converter of its own (not the warm one), told to trap.
  converter.serve_argv.clear();
  converter.argv.push_back("--test-trap-on=CIRCLE");
  auto d = read_dwg(bytes, converter);
  ASSERT_TRUE(d) << d.error().display();
  const auto circles = [](const doc::EntityStore& s) {
    std::size_t n = 0;
    for (const doc::EntityRef& e : s.iter()) n += e->kind.get_if<doc::Circle>() != nullptr ? 1 : 0;
    return n;
  };
  ASSERT_EQ(circles(*whole->model), 2u);
  EXPECT_EQ(circles(*d->model), 0u);
  EXPECT_EQ(d->model->size(), whole->model->size() - 2);
  EXPECT_EQ(d->blocks->size(), whole->blocks->size());
  ASSERT_EQ(d->read_notes->size(), 1u);
  EXPECT_EQ(d->read_notes->front(), "3 CIRCLE records left out (the DWG converter could not write them as DXF)");
}

// A surface whose matrices the converter wrote incomplete: the drawing opens
// without it, says so, and its save reads back in an independent reader.
TEST(DwgCorpus, ASurfaceWithIncompleteMatricesIsLeftOutAndTheSaveReadsBack) {
  const std::filesystem::path source = dwg_corpus_dir() / "mixed_r2000.dwg";
  if (!std::filesystem::is_regular_file(source)) GTEST_SKIP() << "no DWG corpus in " << dwg_corpus_dir();
  ASSERT_TRUE(dwg::Converter::installed().present()) << "the DWG converter is not installed: run tools/setup";
  if (!test::have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is missing";
  const std::string bytes = file_bytes(source);
  auto text = dwg::dwg_to_dxf_with(bytes, kMaxDwgBytes, kMaxDrawingFileBytes);
  ASSERT_TRUE(text) << text.error();
  const std::string mark = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  const std::size_t at = text->find(mark);
  ASSERT_NE(at, std::string::npos);
  // As the converter wrote one: the first matrix 12 numbers long.
  std::string surface =
      "  0\r\nEXTRUDEDSURFACE\r\n  5\r\nFF0\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n100\r\n"
      "AcDbModelerGeometry\r\n 70\r\n     1\r\n100\r\nAcDbSurface\r\n 71\r\n     0\r\n 72\r\n     0\r\n100\r\n"
      "AcDbExtrudedSurface\r\n 90\r\n    12\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n1.0\r\n";
  for (const auto& [code, n] : {std::pair{40, 12}, std::pair{46, 16}, std::pair{47, 16}}) {
    for (int i = 0; i < n; ++i) surface += std::to_string(code) + "\r\n" + (i % 5 == 0 ? "1.0" : "0.0") + "\r\n";
  }
  text->insert(at + mark.size(), surface);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavrel-dwg-surface";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "converted.dxf", std::ios::binary) << *text;
  std::ofstream(dir / "stand_in.sh") << "cat '" << (dir / "converted.dxf").string() << "'\n";
  dwg::Converter converter;
  converter.argv = {"/bin/sh", (dir / "stand_in.sh").string()};
  converter.needs = {dir / "stand_in.sh"};
  auto d = read_dwg(bytes, converter);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(d) << d.error().display();
  EXPECT_EQ(d->model->size(), 30u);
  ASSERT_EQ(d->read_notes->size(), 1u);
  EXPECT_EQ(d->read_notes->front(),
            "1 EXTRUDEDSURFACE record left out (the DWG converter wrote its transformation matrices incomplete)");
  auto saved = write_with(*d, "saved.dxf", SaveAs{});
  ASSERT_TRUE(saved) << saved.error().display();
  EXPECT_EQ(test::ezdxf_script(*saved, "dwg_surface", "print(len(d.modelspace()))"), "30\n");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
