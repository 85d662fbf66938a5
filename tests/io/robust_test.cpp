// Hostile input: every prefix and many single-byte changes of a small file,
// ASCII and binary, either fail with a message or open into a drawing whose
// handles are unique, non-zero and below the seed and whose numbers are
// finite. Run under the sanitizer build, this is also the memory-safety test.
#include "io/dxf_read/read.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <sstream>
#include <unordered_set>

#include "doc/dimension.hpp"
#include "doc/finite.hpp"
#include "doc/hatch.hpp"
#include "doc/mline.hpp"
#include "doc/region.hpp"
#include "doc/table_style.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tokenizer.hpp"
#include "dxf_test_util.hpp"
#include "support/paths.hpp"

namespace kavrel::io::dxf_read {
namespace {
namespace KAVREL_UNITY_ID {

std::string small_file(const char* name = "small.dxf") {
  std::ifstream f(std::string(KAVREL_TEST_DATA_DIR) + "/io/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Empty when the outcome is sound, else what is wrong.
std::string check(std::string_view bytes) {
  auto r = read(bytes);
  if (!r) return r.error().empty() ? "failure without a message" : "";
  std::unordered_set<std::uint64_t> seen;
  std::string fault;
  test::for_each_entity(*r, [&](const doc::Entity& e) {
    if (!fault.empty()) return;
    if (e.handle.value == 0) fault = "handle 0";
    if (!seen.insert(e.handle.value).second) fault = "repeated handle " + e.handle.hex();
    if (e.handle.value >= r->handseed) fault = "handle " + e.handle.hex() + " not below the seed";
    if (!doc::finite::is_finite(e)) fault = "non-finite number in " + e.handle.hex();
  });
  if (r->layer("0") == nullptr) fault = "no layer 0";
  if (r->layouts->empty()) fault = "no layout";
  return fault;
}

// Replacement bytes that turn numbers, codes, names and line ends into
// something else (ASCII), and codes, lengths and numbers into small, large
// and sign-flipped ones (binary).
constexpr unsigned char kAsciiBytes[] = {0x00, '\n', '-', '9', 'e', 0xFF};
constexpr unsigned char kBinaryBytes[] = {0x00, 0x80, 0xFF};

void sweep(const std::string& file, std::span<const unsigned char> bytes, std::size_t& failures) {
  for (std::size_t n = 0; n <= file.size(); ++n) {
    const std::string why = check(std::string_view(file).substr(0, n));
    if (!why.empty() && failures++ < 5) ADD_FAILURE() << "prefix of " << n << " bytes: " << why;
  }
  std::string copy = file;
  for (std::size_t i = 0; i < copy.size(); ++i) {
    const char was = copy[i];
    for (const unsigned char b : bytes) {
      if (static_cast<char>(b) == was) continue;
      copy[i] = static_cast<char>(b);
      const std::string why = check(copy);
      if (!why.empty() && failures++ < 5) ADD_FAILURE() << "byte " << i << " set to " << int(b) << ": " << why;
    }
    copy[i] = was;
  }
}

TEST(Robust, SmallFileOpensWhole) {
  auto r = read(small_file());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(check(small_file()), "");
  // LINE, ARC, LWPOLYLINE, a polyface face, a mesh face, SPLINE, INSERT and
  // ELLIPSE in model space; the 3DFACE in paper space; the block's LINE.
  EXPECT_EQ(r->model->size(), 8u);
  EXPECT_EQ(r->layouts->front().entities.size(), 1u);
  EXPECT_EQ(r->blocks->at("B1")->entities.size(), 1u);
}

TEST(Robust, AsciiPrefixesAndByteChanges) {
  std::size_t failures = 0;
  sweep(small_file(), kAsciiBytes, failures);
  EXPECT_EQ(failures, 0u);
}

TEST(Robust, TablesAndObjectsOpenWhole) {
  auto r = read(small_file("small_tables.dxf"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->handseed, 0x400u);  // the private seed
  EXPECT_EQ(r->layer("W")->plot_style, "Thick");
  EXPECT_EQ(r->vport_configs->size(), 1u);
  EXPECT_EQ(r->groups->size(), 1u);
  EXPECT_EQ(r->layouts->front().name, "L");
  EXPECT_EQ(r->layouts->front().entities.size(), 1u);
}

TEST(Robust, TablesAndObjectsPrefixesAndByteChanges) {
  std::size_t failures = 0;
  constexpr unsigned char kFew[] = {0x00, '\n', '-', '9', 0xFF};
  sweep(small_file("small_tables.dxf"), kFew, failures);
  EXPECT_EQ(failures, 0u);
}

// One record of each kind with a reader of its own beyond plain geometry:
// hatch (every edge type, a polyline path, pattern lines, a gradient),
// helix, mirrored text, MTEXT with columns, an insert with an attribute,
// dimension, tolerance, leader, table, viewport and wipeout.
TEST(Robust, KindsFileOpensWhole) {
  auto r = read(small_file("small_kinds.dxf"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(check(small_file("small_kinds.dxf")), "");
  std::vector<doc::KindId> kinds;
  for (const auto& e : r->model->iter()) kinds.push_back(e->kind.id());
  using K = doc::KindId;
  EXPECT_EQ(kinds, (std::vector<K>{K::Hatch, K::Helix, K::Text, K::MText, K::Insert, K::Dimension, K::Tolerance,
                                   K::Leader, K::Table, K::Wipeout}));
  ASSERT_EQ(r->layouts->front().entities.size(), 1u);
  EXPECT_EQ(r->layouts->front().entities.iter().begin()->get()->kind.id(), K::Viewport);
}

TEST(Robust, KindsPrefixesAndByteChanges) {
  std::size_t failures = 0;
  sweep(small_file("small_kinds.dxf"), kAsciiBytes, failures);
  EXPECT_EQ(failures, 0u);
}

// One record of each kind the complex-object codecs read: an image with its
// definition, a multiline with its style, multileaders with text and with a
// block and attribute, a region of two loops, and a table style.
TEST(Robust, CodecKindsFileOpensWhole) {
  auto r = read(small_file("small_codecs.dxf"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(check(small_file("small_codecs.dxf")), "");
  std::vector<doc::KindId> kinds;
  for (const auto& e : r->model->iter()) kinds.push_back(e->kind.id());
  using K = doc::KindId;
  EXPECT_EQ(kinds, (std::vector<K>{K::Image, K::MLine, K::MLeader, K::MLeader, K::Region}));
  // References settled after the OBJECTS section.
  const auto it = r->model->iter().begin();
  const auto* im = (*it)->kind.get_if<doc::Image>();
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->name, "LOGO");
  EXPECT_EQ(im->resolution_units, 2);
  std::vector<const doc::Entity*> es;
  for (const auto& e : r->model->iter()) es.push_back(e.get());
  const auto* ml = es[1]->kind.get_if<doc::MLine>();
  ASSERT_EQ(ml->def.elements.size(), 2u);
  EXPECT_EQ(ml->def.elements[1].linetype, "DASHED");
  const auto* text = es[2]->kind.get_if<doc::MLeader>();
  EXPECT_EQ(text->style, "Callout");
  ASSERT_TRUE(text->text);
  EXPECT_EQ(text->text->style, "Notes");
  const auto* block = es[3]->kind.get_if<doc::MLeader>();
  ASSERT_TRUE(block->block);
  EXPECT_EQ(block->block->block, "MARK");
  ASSERT_EQ(block->block->attribs.size(), 1u);
  EXPECT_EQ(block->block->attribs[0].text.value, "42");
  EXPECT_EQ(es[4]->kind.get_if<doc::Region>()->loops.size(), 2u);
  const doc::TableStyle* plain = nullptr;
  for (const auto& st : *r->table_styles) {
    if (st.name == "Plain") plain = &st;
  }
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->title);
  EXPECT_EQ(plain->cell_style("Money").format, doc::CellFormat::Decimal);
}

TEST(Robust, CodecKindsPrefixesAndByteChanges) {
  std::size_t failures = 0;
  sweep(small_file("small_codecs.dxf"), kAsciiBytes, failures);
  EXPECT_EQ(failures, 0u);
}

TEST(Robust, BinaryPrefixesAndByteChanges) {
  auto tags = dxf::parse_with_limit(small_file(), dxf::kMaxGroups);
  ASSERT_TRUE(tags.has_value());
  const std::string binary = dxf::write_binary(*tags, dxf::TextEncoding::Utf8);
  std::size_t failures = 0;
  sweep(binary, kBinaryBytes, failures);
  EXPECT_EQ(failures, 0u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_read
