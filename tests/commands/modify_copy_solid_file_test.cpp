// A solid of a 2013 file (its data SAB, in the file's ACDSDATA section)
// copied by COPY: saved as 2013 and as 2010, the copy carries the data as
// the original does, read by python3-ezdxf. Fixture: the cube of
// tests/data/io/acis (made by make_acis_fixture.py there).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "doc/shapes.hpp"
#include "draw_support.hpp"
#include "io/io.hpp"
#include "support/helper_program.hpp"
#include "support/paths.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Per solid of model space: the form of its data and its number of faces,
// as python3-ezdxf's own ACIS readers find them.
constexpr const char* kBodies =
    "import sys, ezdxf\n"
    "from ezdxf.acis import sab, sat\n"
    "d = ezdxf.readfile(sys.argv[1])\n"
    "for e in d.modelspace().query('3DSOLID'):\n"
    "    if e.has_binary_data: form, b = 'sab', sab.parse_sab(e.sab)\n"
    "    elif e.sat: form, b = 'sat', sat.parse_sat(e.sat)\n"
    "    else: print('none'); continue\n"
    "    print(form, sum(1 for x in b.entities if x.name == 'face'))\n";

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CopySolid, CopyOfA2013SolidCarriesItsData) {
  ASSERT_TRUE(::kavrel::test::have_python_module("ezdxf")) << "python3-ezdxf is needed to check the saves";
  const std::filesystem::path fixture = std::filesystem::path(KAVREL_TEST_DATA_DIR) / "io" / "acis" / "cube_2013.dxf";
  auto d = io::read(file_text(fixture), "cube_2013.dxf");
  ASSERT_TRUE(d.has_value()) << d.error().display();
  test::DrawSession f;
  (void)f.s.open_drawing(std::move(*d), "cube_2013.dxf", std::nullopt);
  ASSERT_EQ(f.count(), 1u);
  const doc::Handle solid = f.entities().front()->handle;
  f.s.set_selection({solid});
  f.type({"copy", "d", "10,0"});
  ASSERT_EQ(f.count(), 2u);
  EXPECT_NE(f.last().handle, solid);

  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  for (const auto& [version, form] : {std::pair{dxf::Version::R2013, "sab"}, std::pair{dxf::Version::R2010, "sat"}}) {
    SCOPED_TRACE(form);
    auto bytes = io::write_with(f.drawing(), "copied.dxf", io::SaveAs{false, version});
    ASSERT_TRUE(bytes.has_value()) << bytes.error().display();
    const std::filesystem::path out =
        dir / ("kavrel-copy-solid-" + std::to_string(::getpid()) + "-" + form + ".dxf");
    std::ofstream(out, std::ios::binary) << *bytes;
    const std::string want = std::string(form) + " 6\n";
    EXPECT_EQ(::kavrel::test::python_result(kBodies, {out.string()}), want + want);
    std::filesystem::remove(out);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
