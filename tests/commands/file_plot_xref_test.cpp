// External references loaded on open: nested, missing, circular and written
// with backslashes, each reported on the command line without changing the
// document's saved state.
#include <gtest/gtest.h>

#include <cmath>

#include "base/json.hpp"
#include "commands/file/exchange.hpp"
#include "file_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::FileSession;
using test::obj;

// A stand-in plot: PNG output is a PNG header for an 11 x 8.5 inch sheet at
// the asked resolution; PDF output is "%PDF " and the space's name.
std::expected<Bytes, std::string> fake_plot(const doc::Drawing&, const doc::Space& space, const JsonValue& options) {
  const JsonValue* out = options.find("output");
  if (out != nullptr && out->if_string() != nullptr && *out->if_string() == "png") {
    const JsonValue* r = options.find("resolution");
    const double dpi = r != nullptr && r->as_f64() ? *r->as_f64() : 300;
    const auto w = static_cast<std::uint32_t>(std::lround(dpi * 11));
    const auto h = static_cast<std::uint32_t>(std::lround(dpi * 8.5));
    Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t v : {w, h}) {
      for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    return b;
  }
  const std::string text = "%PDF " + (space.is_model() ? std::string("Model") : space.layout());
  return Bytes(text.begin(), text.end());
}

class FilePlotXref : public ::testing::Test, public FileSession {
 protected:
  FilePlotXref() {
    use_hooks({.read = test::fake_read, .write = test::fake_write, .plot = fake_plot});
  }
  // A drawing whose blocks reference the given files.
  static doc::Drawing referring(std::initializer_list<std::pair<const char*, const char*>> refs) {
    doc::Drawing d = doc::Drawing::new_imperial();
    for (const auto& [name, file] : refs) {
      doc::Block b = doc::Block::named(name);
      b.xref_path = file;
      d.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(b)));
    }
    return d;
  }
  void put(std::string_view name, const std::string& text) { write(path(name), text); }
  const doc::Block& block(std::string_view name) {
    const auto& b = doc().drawing->block(name);
    if (!b) {
      ADD_FAILURE() << "no block " << name << "\n" << echoed();
      static const doc::Block none;
      return none;
    }
    return *b;
  }
  std::string echoed() {
    std::string all;
    for (const auto& line : s.history) all += line + "\n";
    return all;
  }
};

TEST_F(FilePlotXref, OpenLoadsReferencesAndReportsEach) {
  std::filesystem::create_directories(dir / "sub");
  put("sub/inner.dxf", "LL");
  doc::Drawing walls = referring({{"INNER", "inner.dxf"}});
  walls.layers.mut().push_back(doc::Layer::named("Brick"));
  doc::Common c;
  c.layer = "Brick";
  ASSERT_TRUE(walls.add(doc::Space::model(), c, doc::Line{{0, 0, 0}, {5, 0, 0}}));
  put("sub/walls.dxf", test::stash(walls));
  put("host.dxf", test::stash(referring({{"WALLS", "sub\\walls.dxf"}, {"GONE", "missing.dxf"}})));

  auto r = call("open", obj({{"path", path("host.dxf")}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_FALSE(doc().modified());
  EXPECT_EQ(block("WALLS").xref_status, doc::XrefStatus::Loaded);
  // The referenced model space, its nested reference as a dependent block.
  ASSERT_EQ(block("WALLS").entities.size(), 1u);
  EXPECT_EQ(block("WALLS").entities.iter().begin()->get()->common.layer, "WALLS|Brick");
  EXPECT_NE(doc().drawing->layer("WALLS|Brick"), nullptr);
  EXPECT_EQ(block("WALLS|INNER").entities.size(), 2u);
  EXPECT_EQ(block("GONE").xref_status, doc::XrefStatus::NotFound);
  EXPECT_TRUE(block("GONE").entities.empty());
  const std::string log = echoed();
  EXPECT_NE(log.find("\"WALLS\" loaded from " + (dir / "sub/walls.dxf").string() + "."), std::string::npos) << log;
  EXPECT_NE(log.find("Xref \"GONE\" not loaded: missing.dxf: file not found."), std::string::npos) << log;
  // A reference saved with another computer's folder is found beside the host.
  put("other.dxf", "LLLL");
  put("host2.dxf", test::stash(referring({{"OTHER", "C:\\plans\\other.dxf"}})));
  ASSERT_TRUE(call("open", obj({{"path", path("host2.dxf")}})));
  EXPECT_EQ(block("OTHER").entities.size(), 4u);
}

TEST_F(FilePlotXref, CircularAndBrokenReferencesAreRefused) {
  put("bad.dxf", "FAIL");
  put("a.dxf", test::stash(referring({{"B", "b.dxf"}, {"SELF", "a.dxf"}, {"BAD", "bad.dxf"}})));
  put("b.dxf", test::stash(referring({{"A", "./a.dxf"}})));
  auto r = call("open", obj({{"path", path("a.dxf")}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(block("B").xref_status, doc::XrefStatus::Loaded);
  // b's own reference back to a arrives as an ordinary dependent block.
  EXPECT_FALSE(block("B|A").xref_path.has_value());
  EXPECT_EQ(block("SELF").xref_status, doc::XrefStatus::Unresolved);
  EXPECT_EQ(block("BAD").xref_status, doc::XrefStatus::Unresolved);
  const std::string log = echoed();
  EXPECT_NE(log.find("Xref \"SELF\" not loaded: circular reference."), std::string::npos) << log;
  EXPECT_NE(log.find("Xref \"\" not loaded: nested xref \"A\" not loaded: circular reference."), std::string::npos)
      << log;
  EXPECT_NE(log.find("Xref \"BAD\" not loaded: " + path("bad.dxf") + ": not a drawing."), std::string::npos) << log;
  EXPECT_FALSE(doc().modified());

  // Opened from memory there is no folder to find a relative file in.
  const std::string text = test::stash(referring({{"B", "b.dxf"}}));
  r = call("open", obj({{"data", commands::file::base64_encode(Bytes(text.begin(), text.end()))}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(block("B").xref_status, doc::XrefStatus::NotFound);
  EXPECT_FALSE(doc().modified());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
