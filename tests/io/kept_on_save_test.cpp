// What other programs' files hold is neither lost nor changed by a save:
// dimension pictures, wipeouts, merged table cells, kept dimension records,
// per-viewport layer overrides, tilted attributes. Each save is read back by
// python3-ezdxf, the independent reader, as well as by the program.
// Fixtures: the shared corpus, and small files written by python3-ezdxf
// (tests/data/io/make_kept_on_save_fixtures.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/layout.hpp"
#include "doc/shapes.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"
#include "render/dim.hpp"
#include "render/space.hpp"
#include "render/table.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::open;

constexpr const char* kNoOracle = "python3-ezdxf is needed to check the saves (tools/setup installs it)";

std::string corpus_file(std::string_view name) { return test::file_bytes(test::corpus_dxf_dir() / name); }

std::string data_file(std::string_view name) {
  return test::file_bytes(std::filesystem::path(KAVREL_TEST_DATA_DIR) / "io" / name);
}

const doc::Dimension* dimension_at(const doc::Drawing& d, std::uint64_t handle) {
  const auto e = d.entity(doc::Handle{handle});
  return e ? e->kind.get_if<doc::Dimension>() : nullptr;
}

// The lines and texts of the picture block of the dimension with the given
// handle, as the independent reader sees them: "L x1,y1 x2,y2" and "T text".
std::string ezdxf_picture(const std::string& bytes, std::string_view stem, std::string_view handle) {
  const std::string script = fmt::format(
      "e = d.entitydb['{}']\n"
      "for x in d.blocks[e.dxf.geometry]:\n"
      "  t = x.dxftype()\n"
      "  if t == 'LINE': print('L %.3f,%.3f %.3f,%.3f' % (x.dxf.start.x, x.dxf.start.y, x.dxf.end.x, x.dxf.end.y))\n"
      "  if t == 'MTEXT': print('T ' + x.plain_text())\n",
      handle);
  return test::ezdxf_script(bytes, std::string(stem), script);
}

const std::string kSample = "a-sample_AC1027_ascii.dxf";

// [SECTION] Dimension pictures

// Two-line angular dimensions of other programs whose lines start or end at
// the vertex (groups 13 or 14 and 15 on it) measure the quarter between the
// lines in which their arc lies, not a full circle: in the program, in the
// picture a save writes, and after reopening.
TEST(KeptOnSave, AngularDimensionWithALineAtTheVertexKeepsItsAngle) {
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  struct Case {
    const char* file;
    std::uint64_t handle;
    const char* text;
  };
  const Case cases[] = {{"a-sample_AC1027_ascii.dxf", 0x516, "94°"},
                        {"e-uncommon.dxf", 0x3AE, "126°"},
                        {"e-uncommon.dxf", 0x3CA, "36°"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {:X}", c.file, c.handle));
    const std::string original = corpus_file(c.file);
    ASSERT_FALSE(original.empty()) << "no corpus (set KAVREL_CORPUS_DIR)";
    const doc::Drawing d = open(original);
    const doc::Dimension* dim = dimension_at(d, c.handle);
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(render::dimension_in(d, *dim).plain, c.text);
    const std::string saved = dxf_write::bytes(d, dxf::Version::R2018, false);
    const doc::Drawing back = open(saved);
    ASSERT_NE(dimension_at(back, c.handle), nullptr);
    EXPECT_EQ(render::dimension_in(back, *dimension_at(back, c.handle)).plain, c.text);
    const std::string seen = ezdxf_picture(saved, "angular_vertex", fmt::format("{:X}", c.handle));
    EXPECT_NE(seen.find(std::string("T ") + c.text + "\n"), std::string::npos) << seen;
  }
}

// An ordinate dimension whose leader end is off the feature's line is drawn
// with a jog, as the file's own picture has it; a save keeps the jog.
TEST(KeptOnSave, OrdinateLeaderKeepsItsJog) {
  const std::string original = corpus_file(kSample);
  ASSERT_FALSE(original.empty()) << "no corpus (set KAVREL_CORPUS_DIR)";
  const doc::Drawing d = open(original);
  // The file's own pictures: feature offset, jog, then on to the leader's end.
  EXPECT_NE(ezdxf_picture(original, "ordinate_orig", "526")
                .find("L 666.571,32.839 677.971,37.839"), std::string::npos);
  const std::string saved = dxf_write::bytes(d, dxf::Version::R2018, false);
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  const std::string x_type = ezdxf_picture(saved, "ordinate_x", "526");
  EXPECT_NE(x_type.find("L 666.571,2.941 666.571,32.839"), std::string::npos) << x_type;
  EXPECT_NE(x_type.find("L 666.571,32.839 677.971,37.839"), std::string::npos) << x_type;
  EXPECT_NE(x_type.find("L 677.971,37.839 677.971,42.839"), std::string::npos) << x_type;
  const std::string y_type = ezdxf_picture(saved, "ordinate_y", "525");
  EXPECT_NE(y_type.find("L 690.770,8.641 695.770,14.341"), std::string::npos) << y_type;
}

// Aligned dimensions carry the direction they measure along in group 50,
// which other readers measure them by: the independent reader's measurement
// of a save is the distance of the measured points.
TEST(KeptOnSave, AlignedDimensionsAreMeasuredAlongTheirPoints) {
  const std::string original = corpus_file(kSample);
  ASSERT_FALSE(original.empty()) << "no corpus (set KAVREL_CORPUS_DIR)";
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  const doc::Drawing d = open(original);
  const std::string script =
      "for h in ('527', '9CE'):\n"
      "  e = d.entitydb[h]\n"
      "  print(h, '%.4f' % e.get_measurement(), '%.4f' % e.dxf.defpoint2.distance(e.dxf.defpoint3))\n";
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    const std::string saved = dxf_write::bytes(d, v, false);
    EXPECT_EQ(test::ezdxf_script(saved, "aligned_50", script), "527 48.3636 48.3636\n9CE 7.0711 7.0711\n");
  }
}

// A decimal comma, set by the style or by a dimension's own override, stays
// in the text of the pictures a save writes, in every form and after a
// second save of the save (whose pictures the program draws anew).
TEST(KeptOnSave, DecimalCommaStaysInThePictures) {
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  const std::string original = data_file("kept_decimal_comma_2018.dxf");
  const std::string want = "T 1504,68\n";
  for (const char* handle : {"30", "44"}) {
    ASSERT_NE(ezdxf_picture(original, "comma_orig", handle).find(want), std::string::npos) << handle;
  }
  struct Case {
    dxf::Version version;
    bool binary;
  };
  for (const Case c : {Case{dxf::Version::R2000, false}, Case{dxf::Version::R2013, true}, Case{dxf::Version::R2018, false}}) {
    const std::string saved = dxf_write::bytes(open(original), c.version, c.binary);
    const std::string again = dxf_write::bytes(open(saved), c.version, c.binary);
    for (const char* handle : {"30", "44"}) {
      const std::string stem = fmt::format("comma_{}_{}", static_cast<int>(c.version), handle);
      EXPECT_NE(ezdxf_picture(saved, stem, handle).find(want), std::string::npos) << stem;
      EXPECT_NE(ezdxf_picture(again, stem + "_again", handle).find(want), std::string::npos) << stem;
    }
  }
}

// Dimension records the program keeps as they are (another program's arc
// length and large radial dimensions) keep their extension dictionary with
// the association it holds, and the association's reactor, through a save.
TEST(KeptOnSave, KeptDimensionRecordsKeepTheirAssociation) {
  const std::string original = corpus_file("e-uncommon.dxf");
  ASSERT_FALSE(original.empty()) << "no corpus (set KAVREL_CORPUS_DIR)";
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  // Per kept dimension: its extension dictionary's keys, and the kinds of
  // what that dictionary and the reactors name.
  const std::string script =
      "for e in d.modelspace().query('ARC_DIMENSION LARGE_RADIAL_DIMENSION'):\n"
      "  x = e.get_extension_dict() if e.has_extension_dict else None\n"
      "  keys = sorted((k, v.dxftype()) for k, v in x.items()) if x else None\n"
      "  r = [d.entitydb[h].dxftype() if h in d.entitydb else 'missing' for h in (e.reactors.get() if e.reactors else [])]\n"
      "  print(e.dxftype(), e.dxf.handle, keys, r)\n";
  const std::string want = test::ezdxf_script(original, "kept_dims_orig", script);
  ASSERT_NE(want.find("ARC_DIMENSION 3F6 [('ACAD_DIMASSOC', 'DIMASSOC')] ['DIMASSOC']"), std::string::npos) << want;
  const doc::Drawing d = open(original);
  for (const dxf::Version v : {dxf::Version::R2013, dxf::Version::R2018}) {
    const std::string saved = dxf_write::bytes(d, v, false);
    EXPECT_EQ(test::ezdxf_check(saved, "kept_dims"), "");
    EXPECT_EQ(test::ezdxf_script(saved, "kept_dims", script), want);
  }
}

// [SECTION] Wipeouts

// A wipeout given by two corners (the rectangular form other programs write)
// is the rectangle: it masks on the canvas, and a save gives other readers a
// boundary that encloses the same area.
TEST(KeptOnSave, WipeoutGivenByTwoCornersIsItsRectangle) {
  const doc::Drawing d = open(data_file("kept_wipeout_2018.dxf"));
  const auto e = d.entity(doc::Handle{0x30});
  ASSERT_NE(e, nullptr);
  const auto* w = e->kind.get_if<doc::Wipeout>();
  ASSERT_NE(w, nullptr);
  // The four corners, in either turning.
  std::vector<std::string> corners;
  for (const geom::Vec2 p : w->boundary) corners.push_back(fmt::format("{:.6f},{:.6f}", p.x, p.y));
  std::sort(corners.begin(), corners.end());
  EXPECT_EQ(corners, (std::vector<std::string>{"10.000000,20.000000", "10.000000,22.000000", "14.000000,20.000000",
                                               "14.000000,22.000000"}));
  const render::DisplayList list = render::build_entity(d, *e, render::BuildOptions{});
  ASSERT_FALSE(list.prims.empty());
  EXPECT_EQ(list.prims[0].kind, render::PrimKind::Mask);
  EXPECT_NEAR(list.extents.max.x - list.extents.min.x, 4, 1e-9);
  EXPECT_NEAR(list.extents.max.y - list.extents.min.y, 2, 1e-9);

  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  const std::string saved = dxf_write::bytes(d, dxf::Version::R2018, false);
  EXPECT_EQ(test::ezdxf_check(saved, "wipeout_rect"), "");
  // The area the boundary encloses in drawing units (shoelace formula over
  // the boundary mapped through the insertion point and pixel vectors).
  const std::string area = test::ezdxf_script(saved, "wipeout_area",
                                              "w = d.entitydb['30']\n"
                                              "p = list(w.boundary_path_wcs())\n"
                                              "a = sum(p[i].x * p[i + 1].y - p[i + 1].x * p[i].y for i in range(len(p) - 1))\n"
                                              "print('%.6f' % abs(a / 2))\n");
  EXPECT_EQ(area, "8.000000\n");
}

// [SECTION] Tables

// Another program marks a spanning cell by its size alone (groups 175 and
// 176) and flags only the cells it covers (173): the sample's title spans its
// three columns, in the program and after a save.
TEST(KeptOnSave, SpanningTableCellsOfAnotherProgramAreMerged) {
  const std::string original = corpus_file("e-acad_table_simple.dxf");
  ASSERT_FALSE(original.empty()) << "no corpus (set KAVREL_CORPUS_DIR)";
  const auto first_table = [](const doc::Drawing& d) -> const doc::Table* {
    for (const auto& e : d.model->iter()) {
      if (const auto* t = e->kind.get_if<doc::Table>()) return t;
    }
    return nullptr;
  };
  const doc::Drawing d = open(original);
  const doc::Table* t = first_table(d);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->cells.size(), 3u);
  ASSERT_EQ(t->cells[0].size(), 3u);
  const auto span = std::optional<std::pair<std::uint32_t, std::uint32_t>>(std::pair{1u, 3u});
  EXPECT_EQ(t->cells[0][0].merged, span);
  EXPECT_TRUE(t->title);
  EXPECT_EQ(render::table::table_covered(*t)[0], (std::vector<bool>{false, true, true}));
  for (std::size_t r = 1; r < t->cells.size(); ++r) {
    for (const doc::TableCell& c : t->cells[r]) EXPECT_FALSE(c.merged) << r;
  }
  const doc::Drawing back = open(dxf_write::bytes(d, dxf::Version::R2018, false));
  ASSERT_NE(first_table(back), nullptr);
  EXPECT_EQ(first_table(back)->cells[0][0].merged, span);
}

// [SECTION] Per-viewport layer overrides

// Another program keeps per-viewport lineweights, linetypes and
// transparencies on the layers beside the colours (XRECORDs in each layer's
// extension dictionary): a save keeps them all where other programs read
// them, for a layer with colour overrides too.
TEST(KeptOnSave, PerViewportLayerOverridesOfEveryKindSurvive) {
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  const std::string original = data_file("kept_vp_overrides_2018.dxf");
  const std::string script =
      "for layer in sorted(d.layers, key=lambda l: l.dxf.name):\n"
      "  o = layer.get_vp_overrides()\n"
      "  for vp in sorted(d.layouts.get('Layout1').viewports(), key=lambda v: int(v.dxf.handle, 16)):\n"
      "    h = vp.dxf.handle\n"
      "    if o.has_overrides(h):\n"
      "      print(layer.dxf.name, h, o.get_color(h), o.get_lineweight(h), o.get_linetype(h), o.get_transparency(h))\n";
  const std::string want = test::ezdxf_script(original, "vp_overrides_orig", script);
  ASSERT_EQ(want, "doors 46 2 -3 DASHED 0.0\nwalls 45 3 50 DASHED 0.5019607843137255\nwalls 46 1 13 Continuous 0.0\n");
  const doc::Drawing d = open(original);
  struct Case {
    dxf::Version version;
    bool binary;
  };
  for (const Case c : {Case{dxf::Version::R2000, false}, Case{dxf::Version::R2013, true}, Case{dxf::Version::R2018, false}}) {
    const std::string saved = dxf_write::bytes(d, c.version, c.binary);
    const std::string stem = fmt::format("vp_overrides_{}", static_cast<int>(c.version));
    EXPECT_EQ(test::ezdxf_check(saved, stem), "");
    EXPECT_EQ(test::ezdxf_script(saved, stem, script), want);
    // A second save of the save keeps them too.
    EXPECT_EQ(test::ezdxf_script(dxf_write::bytes(open(saved), c.version, c.binary), stem, script), want);
  }
  // Colours taken off in the program stay off; the other overrides stay.
  doc::Drawing edited = d;
  for (doc::Layout& l : edited.layouts.mut()) {
    std::vector<doc::Handle> vps;
    for (const auto& e : l.entities.iter()) {
      if (e->kind.get_if<doc::Viewport>()) vps.push_back(e->handle);
    }
    for (const doc::Handle h : vps) {
      l.entities.modify(h, [](doc::Entity& e) { e.kind.get_if<doc::Viewport>()->layer_colors.clear(); });
    }
  }
  EXPECT_EQ(test::ezdxf_script(dxf_write::bytes(edited, dxf::Version::R2018, false), "vp_overrides_edit", script),
            "doors 46 2 -3 DASHED 0.0\nwalls 45 1 50 DASHED 0.5019607843137255\nwalls 46 1 13 Continuous 0.0\n");
}

// [SECTION] Attributes

// Attributes of a block reference on a tilted plane keep that plane: the
// independent reader sees the save's attributes where the file had them.
TEST(KeptOnSave, TiltedAttributesKeepTheirPlane) {
  const std::string original = data_file("kept_tilted_attribs_2018.dxf");
  const doc::Drawing d = open(original);
  const auto e = d.entity(doc::Handle{0x35});
  ASSERT_NE(e, nullptr);
  const auto* ins = e->kind.get_if<doc::Insert>();
  ASSERT_NE(ins, nullptr);
  ASSERT_EQ(ins->attribs.size(), 2u);
  for (const doc::Attrib& a : ins->attribs) {
    EXPECT_NEAR(a.extrusion.y, -0.6, 1e-12) << a.tag;
    EXPECT_NEAR(a.extrusion.z, 0.8, 1e-12) << a.tag;
  }
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  const std::string script =
      "for a in d.entitydb['35'].attribs:\n"
      "  print(a.dxf.tag, a.dxf.text, a.dxf.insert.round(6), a.dxf.extrusion.round(6), a.ocs().to_wcs(a.dxf.insert).round(6))\n";
  const std::string want = test::ezdxf_script(original, "tilted_orig", script);
  ASSERT_NE(want.find("NAME pump"), std::string::npos) << want;
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    for (const bool binary : {false, true}) {
      const std::string saved = dxf_write::bytes(d, v, binary);
      EXPECT_EQ(test::ezdxf_script(saved, "tilted", script), want);
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
