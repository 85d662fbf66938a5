// Per-viewport layer colours: other programs keep them on the layer (an
// XRECORD in its extension dictionary naming viewports by handle), the
// program also in its own data on the viewport. A colleague's colours are
// read, saved in the form other programs read, and our older files still
// read.
// The fixture is written by python3-ezdxf (tests/data/io/make_layer_override_fixture.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "doc/hatch.hpp"
#include "doc/layout.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::I;
using test::R;
using test::S;

using test::open;

std::string fixture() {
  std::ifstream f(std::filesystem::path(KAVREL_TEST_DATA_DIR) / "io" / "layer_overrides_2018.dxf", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Viewport handle -> its layer colours, by layer name, over every layout.
using Colors = std::map<std::uint64_t, std::map<std::string, doc::Color>>;

Colors colors(const doc::Drawing& d) {
  Colors out;
  for (const doc::Layout& l : *d.layouts) {
    for (const auto& e : l.entities.iter()) {
      const auto* vp = e->kind.get_if<doc::Viewport>();
      if (!vp) continue;
      auto& m = out[e->handle.value];
      for (const auto& [layer, color] : vp->layer_colors) m[layer] = color;
    }
  }
  return out;
}

const Colors kFixtureColors{
    {0x35, {{"walls", doc::Color::from_index(3)}, {"doors", doc::Color::from_index(5)}}},
    {0x36, {{"walls", doc::Color::from_rgb({10, 200, 30})}}},
};

// Each viewport with overrides on each layer, as the independent reader
// sees them: "layer viewport colour rgb".
const std::string kEzdxfOverrides =
    "for layer in sorted(d.layers, key=lambda l: l.dxf.name):\n"
    "  o = layer.get_vp_overrides()\n"
    "  for vp in sorted(d.layouts.get('Layout1').viewports(), key=lambda v: int(v.dxf.handle, 16)):\n"
    "    h = vp.dxf.handle\n"
    "    if o.has_overrides(h): print(layer.dxf.name, h, o.get_color(h), o.get_rgb(h))\n";

TEST(ViewportLayerColors, ReadFromTheLayersOfAnotherProgramsFile) {
  const doc::Drawing d = open(fixture());
  Colors got = colors(d);
  std::erase_if(got, [](const auto& p) { return p.second.empty(); });
  EXPECT_EQ(got, kFixtureColors);
}

// Saved in every version and form, the colours are on the layers for the
// independent reader (which audits the file clean) and read back alike.
TEST(ViewportLayerColors, SavedWhereOtherProgramsReadThem) {
  if (!test::have_ezdxf()) GTEST_SKIP() << "python3-ezdxf missing";
  const std::string original = fixture();
  const std::string want = test::ezdxf_script(original, "vpcolors_orig", kEzdxfOverrides);
  ASSERT_NE(want.find("walls 36 1 (10, 200, 30)"), std::string::npos) << want;
  const doc::Drawing d = open(original);
  struct Case {
    dxf::Version version;
    bool binary;
  };
  for (const Case c : {Case{dxf::Version::R2000, false}, Case{dxf::Version::R2013, true}, Case{dxf::Version::R2018, false}}) {
    const std::string written = dxf_write::bytes(d, c.version, c.binary);
    const std::string stem = fmt::format("vpcolors_{}", static_cast<int>(c.version));
    EXPECT_EQ(test::ezdxf_check(written, stem), "");
    EXPECT_EQ(test::ezdxf_script(written, stem, kEzdxfOverrides), want);
    Colors back = colors(open(written));
    std::erase_if(back, [](const auto& p) { return p.second.empty(); });
    EXPECT_EQ(back, kFixtureColors);
  }
}

// A file we wrote before the colours went on the layers holds them only in
// the viewport's own data; they still read. Where both forms are present
// and differ, the layer's, which other programs change, wins.
TEST(ViewportLayerColors, OwnFormStillReads) {
  const auto viewport = [](const std::string& handle, std::vector<dxf::Tag> extra) {
    std::vector<dxf::Tag> r{S(0, "VIEWPORT"), S(5, handle), S(330, "1E"), S(100, "AcDbEntity"), I(67, 1),
                            S(8, "0"),        S(100, "AcDbViewport"), R(10, 5), R(20, 5), R(30, 0),
                            R(40, 4),         R(41, 4), I(69, 2), R(12, 0), R(22, 0), R(45, 8)};
    r.insert(r.end(), extra.begin(), extra.end());
    return r;
  };
  std::vector<dxf::Tag> ents = viewport("40", {S(1001, "KAVREL"), S(1000, "VPCOLORS"), S(1002, "{"),
                                                S(1000, "walls"), S(1000, "Green"), S(1002, "}")});
  const doc::Drawing d = open(test::ascii_file({{"ENTITIES", ents}}));
  Colors got = colors(d);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.begin()->second, (std::map<std::string, doc::Color>{{"walls", doc::Color::from_index(3)}}));

  // Our own data on the fixture's first viewport says walls are yellow; the
  // layer says green.
  std::string text = fixture();
  const std::size_t at = text.find("AcDbViewport\n 10\n3.0");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = text.find("\n  0\n", at);
  ASSERT_NE(end, std::string::npos);
  text.insert(end, "\n1001\nKAVREL\n1000\nVPCOLORS\n1002\n{\n1000\nwalls\n1000\nYellow\n1000\nglass\n1000\nBlue\n1002\n}");
  Colors both = colors(open(text));
  EXPECT_EQ(both[0x35]["walls"], doc::Color::from_index(3));
  EXPECT_EQ(both[0x35]["glass"], doc::Color::from_index(5));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
