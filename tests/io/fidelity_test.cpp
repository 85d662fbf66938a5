// What a drawing from another program holds survives open → save → open:
// saves of an unedited drawing are stable, damaged input the reader accepts
// is written so that it reads back alike, and the details other readers
// check are written as they expect.
// Fixtures are written by python3-ezdxf (tests/data/io/make_fidelity_fixtures.py)
// or built here from groups.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dxf/emitter.hpp"
#include "dxf/tokenizer.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::I;
using test::R;
using test::S;

std::string fixture(std::string_view name) {
  std::ifstream f(std::string(KAVREL_TEST_DATA_DIR) + "/io/" + std::string(name), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

doc::Drawing open(const std::string& bytes) {
  auto d = read(bytes, "in.dxf");
  if (!d) throw std::runtime_error(d.error().display());
  return std::move(*d);
}

// Per place (model space, each layout, each block): the kinds and handles in
// draw order.
using Places = std::map<std::string, std::vector<std::pair<std::string, std::uint64_t>>>;

Places places(const doc::Drawing& d, bool with_blocks) {
  Places p;
  const auto add = [&p](const std::string& key, const doc::EntityStore& store) {
    auto& list = p[key];
    for (const auto& e : store.iter()) list.emplace_back(std::string(e->kind.type_name()), e->handle.value);
  };
  add("*model", *d.model);
  for (const auto& l : *d.layouts) add("layout " + l.name, l.entities);
  if (with_blocks) {
    for (const auto& [name, b] : *d.blocks) add("block " + name, b->entities);
  }
  return p;
}

std::string dump(const Places& p) {
  std::string out;
  for (const auto& [key, list] : p) {
    out += key + ":";
    for (const auto& [kind, h] : list) out += fmt::format(" {}#{:X}", kind, h);
    out += "\n";
  }
  return out;
}

// ---------------------------------------------------------------- saves are stable

TEST(DxfFidelity, SecondSaveOfOwnFileKeepsEntitiesHandlesAndSeed) {
  struct Case {
    const char* file;
    dxf::Version version;
    bool binary;
  };
  const Case cases[] = {{"fid_stable_2018.dxf", dxf::Version::R2018, false},
                        {"fid_stable_2018.dxf", dxf::Version::R2000, true},
                        {"entities_2018.dxf", dxf::Version::R2013, false},
                        {"tables_2018.dxf", dxf::Version::R2018, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} as {} {}", c.file, c.version, c.binary ? "binary" : "ascii"));
    const doc::Drawing first = open(fixture(c.file));
    const doc::Drawing second = open(dxf_write::bytes(first, c.version, c.binary));
    const doc::Drawing third = open(dxf_write::bytes(second, c.version, c.binary));
    const doc::Drawing fourth = open(dxf_write::bytes(third, c.version, c.binary));
    EXPECT_EQ(dump(places(second, true)), dump(places(third, true)));
    EXPECT_EQ(dump(places(third, true)), dump(places(fourth, true)));
    EXPECT_EQ(second.handseed, third.handseed);
    EXPECT_EQ(third.handseed, fourth.handseed);
    // The first save may settle the seed once, never by thousands.
    EXPECT_LE(second.handseed, first.handseed + 0x100);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
