// The pictures a save writes for dimensions mark each definition point with
// a POINT on the layer Defpoints, as other programs' pictures do, so that a
// picture (and the extents a reader takes from it) reaches the dimension's
// own points. Checked by python3-ezdxf, the independent reader; the
// drawing is built here and written by our own writer.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

doc::Drawing every_kind() {
  doc::Drawing d = doc::Drawing::bare();
  auto& store = d.model.mut();
  std::uint64_t handle = 0x100;
  const auto add = [&](doc::DimKind kind, geom::Vec3 defpt, geom::Vec3 p13, geom::Vec3 p14, geom::Vec3 p15,
                       geom::Vec3 p16) {
    doc::Dimension dim;
    dim.kind = kind;
    dim.defpt = defpt;
    dim.p13 = p13;
    dim.p14 = p14;
    dim.p15 = p15;
    dim.p16 = p16;
    doc::Entity e;
    e.handle = doc::Handle{handle++};
    e.common.layer = "0";
    e.kind = std::move(dim);
    store.push(std::move(e));
  };
  add({doc::DimKind::Linear{0}}, {0, 3, 0}, {0, 0, 0}, {5, 0, 0}, {}, {});
  add({doc::DimKind::Aligned{}}, {-1, 6, 0}, {0, 4, 0}, {4, 7, 0}, {}, {});
  add({doc::DimKind::Angular{}}, {20, 0, 0}, {20, 0, 0}, {24, 0, 0}, {22, 3, 0}, {23, 2, 0});
  add({doc::DimKind::Angular3P{}}, {32, 2, 0}, {34, 0, 0}, {30, 4, 0}, {30, 0, 0}, {});
  add({doc::DimKind::Diameter{}}, {40, 0, 0}, {}, {}, {44, 0, 0}, {});
  add({doc::DimKind::Radius{}}, {50, 0, 0}, {}, {}, {52, 2, 0}, {});
  // An ordinate dimension's origin lies far from its leader.
  add({doc::DimKind::Ordinate{true}}, {-30, -20, 0}, {60, 1, 0}, {60, 5, 0}, {}, {});
  add({doc::DimKind::ArcLength{}}, {73, 3, 0}, {72, 0, 0}, {70, 2, 0}, {70, 0, 0}, {});
  return d;
}

// Per dimension, as the reader names its points: "handle ok" when the
// picture's POINTs, all on Defpoints, are exactly the definition points of
// its kind, else what differs.
constexpr const char* kScript =
    "names = {0: ['defpoint', 'defpoint2', 'defpoint3'], 1: ['defpoint', 'defpoint2', 'defpoint3'],\n"
    "         2: ['defpoint', 'defpoint2', 'defpoint3', 'defpoint4', 'defpoint5'],\n"
    "         3: ['defpoint', 'defpoint4'], 4: ['defpoint', 'defpoint4'],\n"
    "         5: ['defpoint', 'defpoint2', 'defpoint3', 'defpoint4'], 6: ['defpoint', 'defpoint2', 'defpoint3']}\n"
    "r = lambda v: (round(v.x, 6), round(v.y, 6))\n"
    "for e in d.modelspace().query('DIMENSION ARC_DIMENSION'):\n"
    "  kind = 5 if e.dxftype() == 'ARC_DIMENSION' else e.dimtype\n"
    "  want = sorted(r(e.dxf.get(n)) for n in names[kind])\n"
    "  pts = [x for x in d.blocks[e.dxf.geometry] if x.dxftype() == 'POINT']\n"
    "  got = sorted(r(x.dxf.location) for x in pts)\n"
    "  layers = sorted(set(x.dxf.layer for x in pts))\n"
    "  print(e.dxf.handle, 'ok' if got == want and layers == ['Defpoints'] else '%s %s %s' % (want, got, layers))\n";

TEST(DimDefpoints, PicturesMarkTheDefinitionPointsOnDefpoints) {
  ASSERT_TRUE(test::have_ezdxf()) << "python3-ezdxf is needed to check the saves (tools/setup installs it)";
  const doc::Drawing d = every_kind();
  for (const dxf::Version version : {dxf::Version::R2000, dxf::Version::R2018}) {
    const std::string saved = dxf_write::bytes(d, version, /*binary=*/false);
    const std::string stem = fmt::format("defpoints_{}", static_cast<int>(version));
    EXPECT_EQ(test::ezdxf_check(saved, stem), "");
    const std::string seen = test::ezdxf_script(saved, stem, kScript);
    // Before 2004 the arc-length dimension is an aligned record, which names
    // no arc centre.
    const std::uint64_t end = version >= dxf::Version::R2004 ? 0x108 : 0x107;
    for (std::uint64_t h = 0x100; h < end; ++h) {
      EXPECT_NE(seen.find(fmt::format("{:X} ok\n", h)), std::string::npos) << stem << ":\n" << seen;
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
