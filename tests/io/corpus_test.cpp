// Real files written by other programs (the shared corpus beside the source
// tree, or KAVREL_CORPUS_DIR): every one opens, and the ASCII and binary
// saves of one drawing read to the same entities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_set>

#include "doc/finite.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "dxf/tokenizer.hpp"
#include "dxf_test_util.hpp"
#include "io/io.hpp"
#include "render/table.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

std::filesystem::path corpus_dir() {
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return std::filesystem::path(env) / "dxf";
  return std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
}

std::string bytes_of(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Per space (model space and each layout): the kinds in draw order. The two
// saves of a sample gave a few objects other handles and some anonymous
// blocks other names, so handles and blocks are left out.
using Summary = std::map<std::string, std::vector<int>>;

Summary summary(const doc::Drawing& d) {
  Summary s;
  auto add = [&s](const std::string& key, const doc::EntityStore& store) {
    auto& list = s[key];
    for (const auto& e : store.iter()) list.push_back(static_cast<int>(e->kind.id()));
  };
  add("*model", *d.model);
  for (const auto& l : *d.layouts) add("layout " + l.name, l.entities);
  return s;
}

TEST(Corpus, EveryFileOpens) {
  const auto dir = corpus_dir();
  // CI always has the corpus: a missing one is a broken setup, not a skip.
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    const std::string name = entry.path().filename().string();
    const std::string bytes = bytes_of(entry.path());
    ++files;
    auto d = read(bytes, name);
    const bool r12_binary = bytes.starts_with(dxf::kBinarySentinel) && name.find("AC1009") != std::string::npos;
    if (r12_binary) {
      // One-byte group codes: refused with a message that names the layout.
      ASSERT_FALSE(d.has_value()) << name;
      EXPECT_NE(d.error().display().find("one-byte group codes"), std::string::npos) << d.error().display();
      continue;
    }
    ASSERT_TRUE(d.has_value()) << name << ": " << d.error().display();
    std::unordered_set<std::uint64_t> seen;
    std::size_t count = 0;
    test::for_each_entity(*d, [&](const doc::Entity& e) {
      ++count;
      EXPECT_NE(e.handle.value, 0u) << name;
      EXPECT_LT(e.handle.value, d->handseed) << name;
      EXPECT_TRUE(doc::finite::is_finite(e)) << name << " " << e.handle.hex();
      seen.insert(e.handle.value);
    });
    EXPECT_EQ(seen.size(), count) << name << ": repeated handles";
    EXPECT_NE(d->layer("0"), nullptr) << name;
  }
  EXPECT_GT(files, 40);
}

// A table from another program has no text height of ours: its text is drawn
// at its style's size (4.5 in this file), not at 0.18 scaled down against it.
TEST(Corpus, ForeignTableTextIsDrawnAtItsStyleSize) {
  const auto d = read_file(corpus_dir() / "e-acad_table_simple.dxf");
  ASSERT_TRUE(d.has_value()) << d.error().display();
  int tables = 0;
  for (const auto& e : d->model->iter()) {
    const doc::Table* t = e->kind.get_if<doc::Table>();
    if (t == nullptr) continue;
    ++tables;
    const doc::TableStyle style = render::table::table_style_of(*d, *t);
    EXPECT_EQ(style.text_height, 4.5);
    EXPECT_EQ(t->text_height, style.text_height);
    const render::table::TableGeom g = render::table::layout(*d, *t);
    ASSERT_EQ(g.texts.size(), 7u);
    for (const auto& text : g.texts) EXPECT_GE(text.height, 4.5) << text.text;
  }
  EXPECT_EQ(tables, 1);
}

// The largest sample's first table gives each cell its own text height (4
// units, in cells 6 units high): the cell's text is drawn at it, not at the
// style's size some 40 times smaller, and a save keeps it.
TEST(Corpus, ForeignTableCellsKeepTheirTextHeight) {
  const auto d = read_file(corpus_dir() / "a-sample_AC1021_ascii.dxf");
  ASSERT_TRUE(d.has_value()) << d.error().display();
  const auto heights = [](const doc::Drawing& drawing) {
    std::map<std::string, double> out;
    const auto e = drawing.entity(doc::Handle{0x528});
    const doc::Table* t = e ? e->kind.get_if<doc::Table>() : nullptr;
    if (t == nullptr) return out;
    for (const auto& text : render::table::layout(drawing, *t).texts) out[text.text] = text.height;
    return out;
  };
  const auto drawn = heights(*d);
  ASSERT_EQ(drawn.count("Table sample"), 1u);
  EXPECT_EQ(drawn.at("Table sample"), 4.0);
  EXPECT_EQ(drawn.at("cell text"), 4.0);
  const auto e = d->entity(doc::Handle{0x528});
  EXPECT_EQ(e->kind.get_if<doc::Table>()->cells[0][0].text_height, 4.0);

  const auto saved = write_with(*d, "x.dxf", SaveAs{});
  ASSERT_TRUE(saved.has_value()) << saved.error().display();
  const auto again = read(*saved, "x.dxf");
  ASSERT_TRUE(again.has_value()) << again.error().display();
  EXPECT_EQ(heights(*again), drawn);
}

// Column text written as an embedded object: the column width there (code
// 44, as the text's line spacing) must not become the text's line spacing.
TEST(Corpus, ColumnTextKeepsItsLineSpacing) {
  const auto d = read_file(corpus_dir() / "e-mtext_columns_R2018.dxf");
  ASSERT_TRUE(d.has_value()) << d.error().display();
  int texts = 0;
  for (const auto& e : d->model->iter()) {
    const doc::MText* m = e->kind.get_if<doc::MText>();
    if (m == nullptr) continue;
    ++texts;
    EXPECT_EQ(m->line_spacing, 1) << e->handle.hex();
    EXPECT_EQ(m->height, 1) << e->handle.hex();
  }
  EXPECT_EQ(texts, 3);
}

TEST(Corpus, AsciiAndBinarySavesReadAlike) {
  const auto dir = corpus_dir();
  // CI always has the corpus: a missing one is a broken setup, not a skip.
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  for (const char* ver : {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"}) {
    const std::string stem = std::string("a-sample_") + ver;
    auto a = read(bytes_of(dir / (stem + "_ascii.dxf")), "a.dxf");
    auto b = read(bytes_of(dir / (stem + "_binary.dxf")), "b.dxf");
    ASSERT_TRUE(a.has_value() && b.has_value()) << ver;
    const Summary sa = summary(*a);
    EXPECT_TRUE(sa == summary(*b)) << ver;
    EXPECT_GT(sa.at("*model").size(), 10u) << ver;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
