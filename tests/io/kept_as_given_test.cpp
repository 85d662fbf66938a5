// What other programs' files give is saved in the form they gave it: the
// extrusion of every planar entity, in every version and both encodings.
// Each save is read back by python3-ezdxf, the independent reader, as well
// as by the program. Fixtures: small files written by python3-ezdxf
// (tests/data/io/make_kept_as_given_fixtures.py, make_dim_extrusion_fixture.py,
// make_vertex_dimassoc_fixture.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/tolerance.hpp"
#include "dxf/emitter.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"
#include "render/dim.hpp"
#include "geom/region.hpp"
#include "render/hatch.hpp"
#include "render/space.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::open;

constexpr const char* kNoOracle = "python3-ezdxf is needed to check the saves (tools/setup installs it)";

std::string data_file(std::string_view name) {
  return test::file_bytes(std::filesystem::path(KAVREL_TEST_DATA_DIR) / "io" / name);
}

struct Save {
  dxf::Version version;
  bool binary;
};
constexpr Save kSaves[] = {{dxf::Version::R2000, false}, {dxf::Version::R2004, false}, {dxf::Version::R2007, false},
                           {dxf::Version::R2010, false}, {dxf::Version::R2013, false}, {dxf::Version::R2018, false},
                           {dxf::Version::R2000, true},  {dxf::Version::R2018, true}};

std::string save_name(const Save& s) {
  return fmt::format("{}{}", dxf::version::year(s.version), s.binary ? " binary" : "");
}

// [SECTION] Extrusions

// Each model space entity as the independent reader places it in the world:
// its extrusion and its defining points in world coordinates.
constexpr const char* kWorldPlaces = R"(
def r(v):
  return '(%s)' % ','.join('%.4f' % (round(c, 4) + 0.0) for c in v)
for e in d.modelspace():
  t = e.dxftype()
  n = e.dxf.get('normal_vector', (0, 0, 1)) if t == 'LEADER' else e.dxf.get('extrusion', (0, 0, 1))
  out = [e.dxf.handle, t, r(n)]
  ocs = e.ocs()
  if t == 'INSERT':
    out += [r(row) for row in e.matrix44().rows()]
  elif t == 'CIRCLE':
    out += [r(ocs.to_wcs(e.dxf.center)), '%.4f' % e.dxf.radius]
  elif t == 'ARC':
    out += [r(e.start_point), r(e.end_point), '%.4f' % e.dxf.radius]
  elif t == 'TEXT':
    out += [r(ocs.to_wcs(e.dxf.insert)), '%.4f' % e.dxf.rotation]
  elif t == 'LWPOLYLINE':
    out[1] = 'PLINE'
    out += ['%s %.4f' % (r(p), b) for p, b in zip(e.vertices_in_wcs(), e.get_points('b'))]
  elif t == 'POLYLINE':
    out[1] = 'PLINE'
    out += ['%s %.4f' % (r(ocs.to_wcs(v.dxf.location)), v.dxf.bulge) for v in e.vertices]
  elif t == 'HATCH':
    z = e.dxf.elevation.z
    for path in e.paths:
      out += [r(ocs.to_wcs((x, y, z))) + ' %.4f' % b for x, y, b in path.vertices]
    out += ['%.4f' % e.dxf.pattern_angle]
  elif t in ('SOLID', 'TRACE'):
    out += [r(p) for p in e.wcs_vertices()]
  elif t == 'POINT':
    out += [r(e.dxf.location)]
  elif t == 'LINE':
    out += [r(e.dxf.start), r(e.dxf.end), '%.4f' % e.dxf.thickness]
  elif t == 'MTEXT':
    out += [r(e.dxf.insert), r(e.get_text_direction())]
  elif t == 'SPLINE':
    out += [r(p) for p in e.fit_points]
  elif t == 'LEADER':
    out += [r(p) for p in e.vertices]
  elif t == 'TOLERANCE':
    out += [r(e.dxf.insert), e.dxf.content]
  print(' '.join(out))
)";

// Block references, circles, arcs, texts, polylines, hatches, solids,
// traces, points, lines, MTEXT, splines, leaders and tolerances on a tilted plane and on a mirrored one
// keep their extrusion: the independent reader places each save's entities
// where the file had them, and the program reopens each with the extrusion
// it had and draws it over the same area.
TEST(KeptAsGiven, EveryEntityKeepsItsExtrusion) {
  const std::string original = data_file("kept_extrusion_2018.dxf");
  const doc::Drawing d = open(original);
  std::size_t leaning = 0;
  for (const auto& e : d.model->iter()) leaning += e->common.extrusion() != geom::Vec3{0, 0, 1};
  EXPECT_EQ(leaning, 30u);
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  const std::string want = test::ezdxf_script(original, "extrusion_orig", kWorldPlaces);
  ASSERT_NE(want.find(" INSERT (0.0000,-0.6000,0.8000) "), std::string::npos) << want;
  for (const Save& s : kSaves) {
    SCOPED_TRACE(save_name(s));
    const std::string saved = dxf_write::bytes(d, s.version, s.binary);
    EXPECT_EQ(test::ezdxf_script(saved, "extrusion", kWorldPlaces), want);
    EXPECT_EQ(test::ezdxf_check(saved, "extrusion_audit"), "");
    const doc::Drawing back = open(saved);
    for (const auto& e : d.model->iter()) {
      const auto b = back.entity(e->handle);
      ASSERT_NE(b, nullptr) << e->handle.hex();
      EXPECT_EQ(b->common.extrusion(), e->common.extrusion()) << e->handle.hex();
      const geom::Bounds2 was = render::build_entity(d, *e, render::BuildOptions{}).extents;
      const geom::Bounds2 now = render::build_entity(back, *b, render::BuildOptions{}).extents;
      ASSERT_TRUE(was.is_valid() && now.is_valid()) << e->handle.hex();
      EXPECT_NEAR(now.min.x, was.min.x, 1e-9) << e->handle.hex();
      EXPECT_NEAR(now.min.y, was.min.y, 1e-9) << e->handle.hex();
      EXPECT_NEAR(now.max.x, was.max.x, 1e-9) << e->handle.hex();
      EXPECT_NEAR(now.max.y, was.max.y, 1e-9) << e->handle.hex();
    }
  }
}

// Dimensions and multilines as the independent reader gives them: the
// extrusion and the points the format gives in world coordinates.
constexpr const char* kDimPlaces = R"(
def r(v):
  return '(%s)' % ','.join('%.4f' % (round(c, 4) + 0.0) for c in v)
for e in d.modelspace():
  t = e.dxftype()
  out = [e.dxf.handle, t, r(e.dxf.get('extrusion', (0, 0, 1)))]
  if t == 'DIMENSION':
    out += [r(e.dxf.get(k)) for k in ('defpoint', 'defpoint2', 'defpoint3', 'defpoint4') if e.dxf.hasattr(k)]
  elif t == 'MLINE':
    out += [r(e.dxf.start_location)] + [r(v.location) for v in e.vertices]
  print(' '.join(out))
)";

// Dimensions and multilines on a tilted plane and on a mirrored one keep
// their extrusion: the independent reader finds each save's extrusion and
// world points as the file gave them, and the program reopens each with its
// extrusion and its text where it drew it (the text's middle is saved in the
// dimension's own plane).
TEST(KeptAsGiven, DimensionsAndMultilinesKeepTheirExtrusion) {
  const std::string original = data_file("kept_dim_extrusion_2018.dxf");
  const doc::Drawing d = open(original);
  std::size_t leaning = 0;
  for (const auto& e : d.model->iter()) leaning += e->common.extrusion() != geom::Vec3{0, 0, 1};
  EXPECT_EQ(leaning, 6u);
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  const std::string want = test::ezdxf_script(original, "dim_extrusion_orig", kDimPlaces);
  ASSERT_NE(want.find("4F DIMENSION (0.0000,0.0000,-1.0000) "), std::string::npos) << want;
  for (const Save& s : kSaves) {
    SCOPED_TRACE(save_name(s));
    const std::string saved = dxf_write::bytes(d, s.version, s.binary);
    EXPECT_EQ(test::ezdxf_script(saved, "dim_extrusion", kDimPlaces), want);
    EXPECT_EQ(test::ezdxf_check(saved, "dim_extrusion_audit"), "");
    const doc::Drawing back = open(saved);
    for (const auto& e : d.model->iter()) {
      const auto b = back.entity(e->handle);
      ASSERT_NE(b, nullptr) << e->handle.hex();
      EXPECT_EQ(b->common.extrusion(), e->common.extrusion()) << e->handle.hex();
      EXPECT_EQ(b->kind.id(), e->kind.id()) << e->handle.hex();
      const auto* dim = e->kind.get_if<doc::Dimension>();
      const auto* again = b->kind.get_if<doc::Dimension>();
      if (dim == nullptr || again == nullptr) continue;
      EXPECT_LT(again->text_mid.xy().dist(render::dimension_in(d, *dim).text_pos), 1e-9) << e->handle.hex();
      EXPECT_EQ(again->defpt, dim->defpt) << e->handle.hex();
      EXPECT_EQ(again->p13, dim->p13) << e->handle.hex();
      EXPECT_EQ(again->p14, dim->p14) << e->handle.hex();
      EXPECT_EQ(again->p15, dim->p15) << e->handle.hex();
    }
  }
}

// [SECTION] Hatch boundaries

// One boundary path whose edges close into five figures (a rectangle and
// four circles, as LibreCAD writes a plate with holes) is five loops, not
// one polygon chained through them: the plate is filled around its holes,
// and a save gives the independent reader the same five figures.
TEST(KeptAsGiven, AHatchPathOfSeveralFiguresIsThatManyLoops) {
  const doc::Drawing d = open(data_file("kept_hatch_figures_2018.dxf"));
  const auto e = d.entity(doc::Handle{0x2F});
  ASSERT_NE(e, nullptr);
  const auto* h = e->kind.get_if<doc::Hatch>();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->loops.size(), 5u);
  EXPECT_EQ(h->loops[0].vertices.size(), 4u);
  // The filled area: the plate less its holes.
  std::vector<double> areas;
  for (const auto& loop : render::hatch::fill_loops(*h, 1e-4)) areas.push_back(std::abs(geom::region::signed_area(loop)));
  ASSERT_EQ(areas.size(), 5u);
  std::sort(areas.begin(), areas.end());
  EXPECT_NEAR(areas[4] - areas[0] - areas[1] - areas[2] - areas[3], 60 - 4 * std::numbers::pi, 1e-2);
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  const std::string script =
      "for p in d.entitydb['2F'].paths:\n"
      "  v = p.vertices\n"
      "  xs = [x for x, y, b in v]\n"
      "  ys = [y for x, y, b in v]\n"
      "  print(len(v), '%.3f %.3f %.3f %.3f' % (min(xs), min(ys), max(xs), max(ys)))\n";
  const std::string saved = dxf_write::bytes(d, dxf::Version::R2018, /*binary=*/false);
  EXPECT_EQ(test::ezdxf_script(saved, "hatch_figures", script),
            "4 0.000 0.000 10.000 6.000\n"
            "2 1.000 2.000 3.000 2.000\n"
            "2 7.000 2.000 9.000 2.000\n"
            "2 1.000 4.500 3.000 4.500\n"
            "2 7.000 4.500 9.000 4.500\n");
}

// [SECTION] Dimension associations

// The association record of each dimension as the independent reader sees
// it: the groups of its DIMASSOC object, the dimension named as "dim".
constexpr const char* kDimAssocs = R"(
for e in d.modelspace().query('DIMENSION'):
  x = e.get_extension_dict() if e.has_extension_dict else None
  a = x.get('ACAD_DIMASSOC') if x else None
  if a is None:
    print(e.dxf.handle, 'none')
    continue
  groups = [(t.code, 'dim' if t.value == e.dxf.handle else t.value) for t in a.xtags.subclasses[1]]
  print(e.dxf.handle, a.dxftype(), a.dxf.owner == x.dictionary.dxf.handle, groups)
)";

// Dimensions bound to a polyline's vertices by subentity markers and a point
// of (0, 0), a form the program does not follow, keep every association the
// file gives, as it gives it, in every version; once the polyline is gone
// its references go with it.
TEST(KeptAsGiven, DimensionsKeepTheAssociationsTheFileGives) {
  const std::string original = data_file("kept_dimassoc_2018.dxf");
  const doc::Drawing d = open(original);
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  const std::string want = test::ezdxf_script(original, "dimassoc_orig", kDimAssocs);
  ASSERT_NE(want.find("30 DIMASSOC True [(100, 'AcDbDimAssoc'), (330, 'dim'), (90, 3)"), std::string::npos) << want;
  for (const Save& s : kSaves) {
    SCOPED_TRACE(save_name(s));
    const std::string saved = dxf_write::bytes(d, s.version, s.binary);
    EXPECT_EQ(test::ezdxf_script(saved, "dimassoc", kDimAssocs), want);
    EXPECT_EQ(test::ezdxf_check(saved, "dimassoc_audit"), "");
    // What a save reads back as is saved the same way again.
    EXPECT_EQ(test::ezdxf_script(dxf_write::bytes(open(saved), s.version, s.binary), "dimassoc_twice", kDimAssocs),
              want);
  }
  doc::Drawing without = d;
  without.model.mut().remove(doc::Handle{0x2F});
  EXPECT_EQ(test::ezdxf_script(dxf_write::bytes(without, dxf::Version::R2018, false), "dimassoc_gone", kDimAssocs),
            "30 none\n31 none\n");
}

// Other programs' files of the shared corpus keep every point reference of
// their associations through a save, those of dimensions in blocks too.
TEST(KeptAsGiven, CorpusDimensionsKeepEveryAssociation) {
  struct Case {
    const char* file;
    std::size_t refs;
  };
  const Case cases[] = {{"e-uncommon.dxf", 19}, {"e-dimension_in_block.dxf", 4}, {"a-sample_AC1027_ascii.dxf", 4}};
  const auto count = [](const std::string& bytes) {
    std::size_t n = 0;
    for (std::size_t at = bytes.find("AcDbOsnapPointRef"); at != std::string::npos;
         at = bytes.find("AcDbOsnapPointRef", at + 1)) {
      ++n;
    }
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string original = test::file_bytes(test::corpus_dxf_dir() / c.file);
    if (original.empty()) GTEST_SKIP() << "no corpus (set KAVREL_CORPUS_DIR)";
    ASSERT_EQ(count(original), c.refs);
    EXPECT_EQ(count(dxf_write::bytes(open(original), dxf::Version::R2018, /*binary=*/false)), c.refs);
  }
}

// Each dimension's associations as the independent reader finds the points
// they name: an end point of a VERTEX record, a segment's start (72 = 13,
// else by parameter 0) or end of a lightweight polyline (by its subentity
// marker, segment k running from vertex k - 1 to vertex k) or of a line.
constexpr const char* kAssocPoints = R"(
def named(r):
  e = d.entitydb.get(r[331])
  if e is None:
    return 'gone ' + r[331]
  t = e.dxftype()
  if t == 'VERTEX':
    p = e.dxf.location
  elif t == 'LWPOLYLINE':
    pts = e.get_points('xy')
    k = int(r[91])
    start = int(r[72]) == 13 or (int(r[72]) != 1 and float(r[40]) < 0.5)
    p = pts[(k - 1 if start else k) % len(pts)]
  elif t == 'LINE':
    p = e.dxf.start if int(r[72]) == 13 else e.dxf.end
  else:
    return t
  p = tuple(p) + (0,) * (3 - len(p))
  return '(%g, %g, %g)' % (p[0], p[1], p[2])
for e in sorted(d.entitydb.query('DIMENSION'), key=lambda e: int(e.dxf.handle, 16)):
  x = e.get_extension_dict() if e.has_extension_dict else None
  a = x.get('ACAD_DIMASSOC') if x else None
  if a is None:
    print(e.dxf.handle, 'none')
    continue
  refs = []
  for t in a.xtags.subclasses[1]:
    if t.code == 1:
      refs.append({})
    elif refs:
      refs[-1].setdefault(t.code, t.value)
  print(e.dxf.handle, ' '.join(named(r) for r in refs))
)";

// A file's dimensions bound to the vertices of polylines keep their
// associations through a save: each reference names the same vertex of the
// saved polyline, a 2D one (held as a lightweight polyline) by its segment,
// a 3D one by the handle the save gives the vertex's record; the other
// references stay as the file gave them.
TEST(KeptAsGiven, DimensionsKeepTheirAssociationsToPolylineVertices) {
  const std::string original = data_file("vertex_dimassoc_2000.dxf");
  const doc::Drawing d = open(original);
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  const std::string want = test::ezdxf_script(original, "vertex_assoc_orig", kAssocPoints);
  ASSERT_EQ(want,
            "36 (0, 0, 0) (10, 0, 0)\n"
            "37 (10, 0, 0) (10, 6, 0)\n"
            "38 (20, 0, 0) (28, 0, 0)\n"
            "3E (6, 20, 2) (6, 26, 4)\n"
            "47 (4, 0, 0) (4, 3, 0)\n");
  for (const Save& s : {Save{dxf::Version::R2000, false}, Save{dxf::Version::R2018, false},
                        Save{dxf::Version::R2018, true}}) {
    SCOPED_TRACE(save_name(s));
    const std::string saved = dxf_write::bytes(d, s.version, s.binary);
    EXPECT_EQ(test::ezdxf_script(saved, "vertex_assoc", kAssocPoints), want);
    EXPECT_EQ(test::ezdxf_check(saved, "vertex_assoc_audit"), "");
    // What a save reads back as is saved the same way again.
    EXPECT_EQ(test::ezdxf_script(dxf_write::bytes(open(saved), s.version, s.binary), "vertex_assoc_twice",
                                 kAssocPoints),
              want);
  }
}

// [SECTION] Multileaders

// A multileader's text frame (group 292) is kept: read into the model and
// saved as the file gave it, in every version.
TEST(KeptAsGiven, MultileaderTextKeepsItsFrame) {
  const doc::Drawing d = open(data_file("kept_mleader_frame_2018.dxf"));
  const auto framed = [](const doc::Drawing& x, std::uint64_t h) {
    const auto e = x.entity(doc::Handle{h});
    const auto* m = e ? e->kind.get_if<doc::MLeader>() : nullptr;
    return m && m->text ? std::optional<bool>(m->text_frame) : std::nullopt;
  };
  EXPECT_EQ(framed(d, 0x2F), true);
  EXPECT_EQ(framed(d, 0x30), false);
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  const std::string script =
      "for e in d.modelspace().query('MULTILEADER'):\n"
      "  print(e.dxf.handle, e.dxf.has_text_frame, e.context.mtext.default_content)\n";
  for (const Save& s : kSaves) {
    SCOPED_TRACE(save_name(s));
    const std::string saved = dxf_write::bytes(d, s.version, s.binary);
    EXPECT_EQ(test::ezdxf_script(saved, "mleader_frame", script), "2F 1 FRAMED\n30 0 PLAIN\n");
    const doc::Drawing back = open(saved);
    EXPECT_EQ(framed(back, 0x2F), true);
    EXPECT_EQ(framed(back, 0x30), false);
  }
}

// [SECTION] Decimal separators

// A release 14 file knows no decimal separator setting; its dimension's
// picture shows "1504,68". The program's own text and a save's picture keep
// the comma, for the program and for the independent reader.
TEST(KeptAsGiven, DimensionsOfRelease14KeepTheirPicturesDecimalComma) {
  const doc::Drawing d = open(data_file("kept_decimal_comma_r14.dxf"));
  const auto e = d.entity(doc::Handle{0x30});
  ASSERT_NE(e, nullptr);
  const auto* dim = e->kind.get_if<doc::Dimension>();
  ASSERT_NE(dim, nullptr);
  EXPECT_EQ(render::dimension_in(d, *dim).plain, "1504,68");
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  const std::string script =
      "e = d.entitydb['30']\n"
      "for x in d.blocks[e.dxf.geometry]:\n"
      "  if x.dxftype() == 'MTEXT': print(x.plain_text())\n";
  for (const Save& s : {Save{dxf::Version::R2000, false}, Save{dxf::Version::R2018, true}}) {
    SCOPED_TRACE(save_name(s));
    const std::string saved = dxf_write::bytes(d, s.version, s.binary);
    EXPECT_EQ(test::ezdxf_script(saved, "comma_r14", script), "1504,68\n");
    const doc::Drawing back = open(saved);
    const auto b = back.entity(doc::Handle{0x30});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(render::dimension_in(back, *b->kind.get_if<doc::Dimension>()).plain, "1504,68");
  }
}

// [SECTION] Tolerance text

// Rows of a TOLERANCE's text are broken by raw line feeds in a binary file
// and by "^J" in a text file: both read as the same text, and a save reads
// back as it was, for the program and for the independent reader.
TEST(KeptAsGiven, ToleranceRowsReadAlikeFromBinaryAndTextFiles) {
  using test::R;
  using test::S;
  const auto file = [](const std::string& rows) {
    return test::file_tags({{"ENTITIES",
                             {S(0, "TOLERANCE"), S(5, "2A"), S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbFcf"),
                              S(3, "Standard"), R(10, 1), R(20, 2), R(30, 0), S(1, rows), R(11, 1), R(21, 0),
                              R(31, 0)}}});
  };
  const auto text_of = [](const doc::Drawing& d) {
    const auto e = d.entity(doc::Handle{0x2A});
    const auto* t = e ? e->kind.get_if<doc::Tolerance>() : nullptr;
    return t ? t->text : std::string("none");
  };
  const std::string rows = "{\\Fgdt;j}%%v0.5^J{\\Fgdt;d}%%v0.1";
  // Our writer puts no raw line feed in a text: the binary file's "^J" is
  // made one afterwards (a binary text runs to its NUL byte).
  std::string raw = dxf::write_binary(file(rows), dxf::TextEncoding::Utf8);
  ASSERT_NE(raw.find("0.5^J{"), std::string::npos);
  raw.replace(raw.find("0.5^J{"), 6, "0.5\n{");
  const doc::Drawing ascii = open(dxf::write_ascii_as(file(rows), dxf::TextEncoding::Utf8));
  const doc::Drawing binary = open(raw);
  EXPECT_EQ(text_of(ascii), rows);
  EXPECT_EQ(text_of(binary), rows);
  ASSERT_TRUE(test::have_ezdxf()) << kNoOracle;
  for (const bool as_binary : {false, true}) {
    SCOPED_TRACE(as_binary ? "binary" : "text");
    const std::string saved = dxf_write::bytes(binary, dxf::Version::R2018, as_binary);
    EXPECT_EQ(text_of(open(saved)), rows);
    EXPECT_EQ(test::ezdxf_script(saved, "tolerance_rows", "print(d.entitydb['2A'].dxf.content)\n"), rows + "\n");
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
