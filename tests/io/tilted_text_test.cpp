// Text in a plane other than the drawing's: MTEXT's group 50 is an angle in
// the text's own plane, its 11 a world direction; TEXT keeps its points in
// its plane. Each is drawn where the independent reader puts it and is saved
// so that both we and that reader read back the same placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "doc/text.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"
#include "render/space.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using geom::Vec3;
using test::I;
using test::R;
using test::S;

using test::open;

std::string save(const doc::Drawing& d) { return dxf_write::bytes(d, dxf::Version::R2018, /*binary=*/false); }

std::string file_text(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::filesystem::path corpus_dir() {
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return std::filesystem::path(env) / "dxf";
  return std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
}

// The text entity (TEXT or MTEXT) on each layer of model space.
std::map<std::string, const doc::Entity*> by_layer(const doc::Drawing& d) {
  std::map<std::string, const doc::Entity*> out;
  for (const auto& e : d.model->iter()) {
    if (e->kind.get_if<doc::MText>() || e->kind.get_if<doc::Text>()) out[e->common.layer] = &*e;
  }
  return out;
}

geom::Bounds2 drawn(const doc::Drawing& d, const doc::Entity& e) {
  return render::build_entity(d, e, render::BuildOptions{}).extents;
}

void expect_same_box(const geom::Bounds2& got, const geom::Bounds2& want, double tol, const std::string& what) {
  ASSERT_TRUE(got.is_valid() && want.is_valid()) << what;
  EXPECT_NEAR(got.min.x, want.min.x, tol) << what;
  EXPECT_NEAR(got.min.y, want.min.y, tol) << what;
  EXPECT_NEAR(got.max.x, want.max.x, tol) << what;
  EXPECT_NEAR(got.max.y, want.max.y, tol) << what;
}

// One MTEXT record of a single line on its own layer.
std::vector<dxf::Tag> mtext_record(const std::string& handle, const std::string& layer, Vec3 at, Vec3 n,
                                   double angle_deg, int attach) {
  return {S(0, "MTEXT"), S(5, handle), S(100, "AcDbEntity"), S(8, layer), S(100, "AcDbMText"), R(10, at.x),
          R(20, at.y),   R(30, at.z),  R(40, 2.5),           R(41, 0),     I(71, attach),         S(1, "Tilted"),
          R(210, n.x),   R(220, n.y),  R(230, n.z),          R(50, angle_deg)};
}

// A 2013 file of the given entity records.
std::string entities_file(const std::vector<std::vector<dxf::Tag>>& records) {
  std::vector<dxf::Tag> ents;
  for (const auto& r : records) ents.insert(ents.end(), r.begin(), r.end());
  return test::ascii_file({{"HEADER", {S(9, "$ACADVER"), S(1, "AC1027")}}, {"ENTITIES", ents}});
}

// The independent reader's plan of each MTEXT's own axes, by layer.
struct Frame {
  Vec2 origin, x, y;
  int attach = 1;
  Vec3 dir;  // the text direction in the world
};

std::map<std::string, Frame> ezdxf_frames(const std::string& bytes, const std::string& stem) {
  const std::string out = test::ezdxf_script(bytes, stem,
                                             "from ezdxf.math import Vec3\n"
                                             "for e in d.modelspace().query('MTEXT'):\n"
                                             "  n = Vec3(e.dxf.extrusion).normalize()\n"
                                             "  u = Vec3(e.get_text_direction()).normalize()\n"
                                             "  v = n.cross(u)\n"
                                             "  p = e.dxf.insert\n"
                                             "  print(e.dxf.layer, repr(p.x), repr(p.y), repr(u.x), repr(u.y), "
                                             "repr(v.x), repr(v.y), e.dxf.attachment_point, repr(u.z))\n");
  std::map<std::string, Frame> frames;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string layer;
    Frame fr;
    if (f >> layer >> fr.origin.x >> fr.origin.y >> fr.x.x >> fr.x.y >> fr.y.x >> fr.y.y >> fr.attach >> fr.dir.z) {
      fr.dir.x = fr.x.x;
      fr.dir.y = fr.x.y;
      frames[layer] = fr;
    }
  }
  return frames;
}

// The box of the text laid out flat at the origin (as written, from its
// attachment point) carried along the frame.
geom::Bounds2 framed_box(const doc::Drawing& d, const doc::Entity& e, const Frame& f) {
  doc::Entity flat = e;
  flat.common.set_extrusion({0, 0, 1});
  doc::MText& m = *flat.kind.get_if<doc::MText>();
  m.insert = {};
  m.rotation = 0;
  m.attach = static_cast<std::uint8_t>(f.attach);
  const render::DisplayList list = render::build_entity(d, flat, render::BuildOptions{});
  geom::Bounds2 out = geom::Bounds2::empty();
  const auto add = [&](Vec2 p) { out.extend(f.origin + f.x * p.x + f.y * p.y); };
  for (const Vec2 p : list.points) add(p);
  for (const Vec2 p : list.tri_points) add(p);
  return out;
}

// A record naming its direction by group 11 instead of 50.
std::vector<dxf::Tag> with_direction(std::vector<dxf::Tag> r, Vec3 dir) {
  r.pop_back();
  r.insert(r.end(), {R(11, dir.x), R(21, dir.y), R(31, dir.z)});
  return r;
}

// Group 50 alone turns the text in its own plane, from the plane's x axis:
// in a tilted plane, one leaning down, the plane facing straight down and
// the drawing's own plane. Each is drawn as the same text given the world
// direction the independent reader derives (group 11), and where text is
// drawn in its plane (all but the plane facing straight down, which is drawn
// readable from above), along that reader's axes.
TEST(TiltedText, MTextAngleIsMeasuredInItsOwnPlane) {
  if (!test::have_ezdxf()) GTEST_SKIP() << "python3-ezdxf missing";
  const std::vector<std::vector<dxf::Tag>> records{
      mtext_record("A1", "up", {5, 6, 1}, {0.35, -0.25, 0.9}, 30, 1),
      mtext_record("A2", "down", {-20, 4, 2}, {0.3, 0.2, -0.93}, 30, 7),
      mtext_record("A3", "facing_down", {40, -5, 0}, {0, 0, -1}, 30, 1),
      mtext_record("A4", "flat", {60, 10, 0}, {0, 0, 1}, 30, 3),
  };
  const std::string bytes = entities_file(records);
  const doc::Drawing d = open(bytes);
  const auto frames = ezdxf_frames(bytes, "mtext_angle");
  ASSERT_EQ(frames.size(), records.size());
  std::vector<std::vector<dxf::Tag>> directed;
  for (const auto& r : records) directed.push_back(with_direction(r, frames.at(r[3].str()).dir));
  const doc::Drawing twin = open(entities_file(directed));
  const auto texts = by_layer(d);
  const auto twins = by_layer(twin);
  ASSERT_EQ(texts.size(), records.size());
  for (const auto& [layer, f] : frames) {
    const doc::Entity& e = *texts.at(layer);
    expect_same_box(drawn(d, e), drawn(twin, *twins.at(layer)), 1e-6, layer + " beside its twin");
    if (layer != "facing_down") expect_same_box(drawn(d, e), framed_box(d, e, f), 1e-6, layer);
  }
}

// The corpus sample draws one text four ways about a cross: plain (9A),
// mirrored left to right (DA), turned half round (E8) and mirrored top to
// bottom (E1, facing down with neither angle nor direction, so along the
// world's x axis, the default of 11). E1 lies above its corner and right of
// it, in the quadrant the independent reader puts it in, over the columns
// of the plain text.
TEST(TiltedText, CorpusMTextFacingDownWithoutDirection) {
  const auto path = corpus_dir() / "e-mtext_complex_inline_codes.dxf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  const std::string bytes = file_text(path);
  const doc::Drawing d = open(bytes);
  const doc::EntityRef mirrored = d.model->get(doc::Handle{0xE1});
  const doc::EntityRef plain = d.model->get(doc::Handle{0x9A});
  ASSERT_TRUE(mirrored && plain);
  const auto* a = mirrored->kind.get_if<doc::MText>();
  const auto* b = plain->kind.get_if<doc::MText>();
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->contents, b->contents);
  const geom::Bounds2 got = drawn(d, *mirrored);
  const geom::Bounds2 ref = drawn(d, *plain);
  ASSERT_TRUE(got.is_valid() && ref.is_valid());
  // Glyphs turned about are not glyphs mirrored: their bearings differ a little.
  const double tol = 0.25 * a->height;
  EXPECT_NEAR(got.min.x, ref.min.x, tol);
  EXPECT_NEAR(got.max.x, ref.max.x, tol);
  EXPECT_NEAR(got.min.y, a->insert.y, tol);
  EXPECT_NEAR(got.max.y - got.min.y, ref.max.y - ref.min.y, tol);
  if (!test::have_ezdxf()) return;
  const std::string out = test::ezdxf_script(bytes, "corpus_e1",
                                             "from ezdxf import bbox\n"
                                             "b = bbox.extents([d.entitydb['E1']])\n"
                                             "print(repr(b.center.x), repr(b.center.y))\n");
  std::istringstream in(out);
  Vec2 c;
  ASSERT_TRUE(in >> c.x >> c.y) << out;
  EXPECT_GT(c.x, a->insert.x);
  EXPECT_GT(c.y, a->insert.y);
  EXPECT_GT((got.min.x + got.max.x) / 2, a->insert.x);
  EXPECT_GT((got.min.y + got.max.y) / 2, a->insert.y);
}

// Tilted text read, saved and read again: the same placement and the same
// drawing; the independent reader finds in our file the direction and plane
// it found in the original, and audits it clean.
TEST(TiltedText, MTextSurvivesSaveWithItsPlaneAndDirection) {
  if (!test::have_ezdxf()) GTEST_SKIP() << "python3-ezdxf missing";
  const std::string ezdxf_made = file_text(std::filesystem::path(KAVREL_TEST_DATA_DIR) / "render_dxf" / "ocs_text.dxf");
  const std::string by_hand = entities_file({
      mtext_record("A1", "angle_up", {5, 6, 1}, {0.35, -0.25, 0.9}, 30, 1),
      mtext_record("A2", "angle_down", {-20, 4, 2}, {0.3, 0.2, -0.93}, 200, 9),
      mtext_record("A3", "angle_facing_down", {40, -5, 0}, {0, 0, -1}, 30, 4),
      mtext_record("A4", "angle_flat", {60, 10, 0}, {0, 0, 1}, 30, 3),
  });
  for (const auto& [stem, original] : {std::pair{"ocs_text", ezdxf_made}, std::pair{"by_hand", by_hand}}) {
    const doc::Drawing first = open(original);
    const std::string written = save(first);
    const doc::Drawing second = open(written);
    const auto a = by_layer(first);
    const auto b = by_layer(second);
    std::size_t mtexts = 0;
    for (const auto& [layer, e] : a) {
      const auto* m = e->kind.get_if<doc::MText>();
      if (!m) continue;
      ++mtexts;
      ASSERT_TRUE(b.contains(layer)) << stem << " " << layer;
      const doc::Entity& back = *b.at(layer);
      const auto* n = back.kind.get_if<doc::MText>();
      ASSERT_TRUE(n) << layer;
      const Vec3 e1 = e->common.extrusion();
      const Vec3 e2 = back.common.extrusion();
      EXPECT_NEAR((e1 - e2).length(), 0, 1e-12) << layer;
      EXPECT_NEAR(std::remainder(m->rotation - n->rotation, 2 * std::numbers::pi), 0, 1e-9) << layer;
      EXPECT_EQ(m->attach, n->attach) << layer;
      EXPECT_NEAR((m->insert - n->insert).length(), 0, 1e-9) << layer;
      expect_same_box(drawn(second, back), drawn(first, *e), 1e-6, stem + std::string(" ") + layer);
    }
    EXPECT_GE(mtexts, 2u) << stem;

    EXPECT_EQ(test::ezdxf_check(written, std::string("tilted_") + stem), "");
    const auto want = ezdxf_frames(original, std::string("orig_") + stem);
    const auto got = ezdxf_frames(written, std::string("ours_") + stem);
    ASSERT_EQ(want.size(), got.size()) << stem;
    for (const auto& [layer, f] : want) {
      ASSERT_TRUE(got.contains(layer)) << layer;
      const Frame& g = got.at(layer);
      EXPECT_NEAR((g.origin - f.origin).length(), 0, 1e-9) << layer;
      EXPECT_NEAR((g.x - f.x).length(), 0, 1e-9) << layer;
      EXPECT_NEAR((g.y - f.y).length(), 0, 1e-9) << layer;
      EXPECT_EQ(g.attach, f.attach) << layer;
    }
  }
}

// One TEXT record on its own layer; `align` for justified text.
std::vector<dxf::Tag> text_record(const std::string& handle, const std::string& layer, Vec3 at, Vec3 n,
                                  double angle_deg, int h, int v, std::optional<Vec3> align) {
  std::vector<dxf::Tag> r{S(0, "TEXT"), S(5, handle), S(100, "AcDbEntity"), S(8, layer), S(100, "AcDbText"),
                          R(10, at.x),  R(20, at.y),  R(30, at.z),          R(40, 2),     S(1, "Tilted"),
                          R(50, angle_deg)};
  if (h != 0) r.push_back(I(72, h));
  if (align) {
    r.push_back(R(11, align->x));
    r.push_back(R(21, align->y));
    r.push_back(R(31, align->z));
  }
  r.insert(r.end(), {R(210, n.x), R(220, n.y), R(230, n.z), S(100, "AcDbText")});
  if (v != 0) r.push_back(I(73, v));
  return r;
}

// TEXT in a tilted plane, one leaning down and one facing down, in each kind
// of justification: saved and read again it is drawn alike, and the
// independent reader finds the groups of the original in our file.
TEST(TiltedText, TextSurvivesSaveInItsPlane) {
  if (!test::have_ezdxf()) GTEST_SKIP() << "python3-ezdxf missing";
  const std::vector<Vec3> planes{{0.35, -0.25, 0.9}, {0.3, 0.2, -0.93}, {0, 0, -1}};
  struct Just {
    const char* name;
    int h, v;
  };
  const std::vector<Just> justs{{"left", 0, 0}, {"right", 2, 0}, {"center_top", 1, 3},
                                {"middle", 4, 0}, {"aligned", 3, 0}, {"fit", 5, 0}, {"left_mid", 0, 2}};
  std::vector<std::vector<dxf::Tag>> records;
  int k = 0;
  for (std::size_t p = 0; p < planes.size(); ++p) {
    for (const Just& j : justs) {
      const Vec3 at{3.0 * k, 2.0 + k, 0.5};
      const bool justified = j.h != 0 || j.v != 0;
      records.push_back(text_record(fmt::format("{:X}", 0xA0 + k), fmt::format("p{}_{}", p, j.name), at, planes[p],
                                    25, j.h, j.v, justified ? std::optional(at + Vec3{8, 1, 0}) : std::nullopt));
      ++k;
    }
  }
  const std::string original = entities_file(records);
  const doc::Drawing first = open(original);
  const std::string written = save(first);
  const doc::Drawing second = open(written);
  const auto a = by_layer(first);
  const auto b = by_layer(second);
  ASSERT_EQ(a.size(), records.size());
  for (const auto& [layer, e] : a) {
    ASSERT_TRUE(b.contains(layer)) << layer;
    EXPECT_NEAR((e->common.extrusion() - b.at(layer)->common.extrusion()).length(), 0, 1e-12) << layer;
    expect_same_box(drawn(second, *b.at(layer)), drawn(first, *e), 1e-6, layer);
  }

  EXPECT_EQ(test::ezdxf_check(written, "tilted_text"), "");
  // The first point of justified text other than aligned and fit is worked
  // out again by every reader: compared where it counts.
  const std::string script =
      "from ezdxf.math import Vec3\n"
      "def r(v): return round(v, 9) + 0.0\n"
      "for e in sorted(d.modelspace().query('TEXT'), key=lambda e: e.dxf.layer):\n"
      "  x = e.dxf\n"
      "  j = x.halign != 0 or x.valign != 0\n"
      "  p = Vec3(x.insert) if not j or x.halign in (3, 5) else Vec3()\n"
      "  q = Vec3(x.align_point) if j else Vec3()\n"
      "  n = Vec3(x.extrusion).normalize()\n"
      "  print(x.layer, x.halign, x.valign, r(x.rotation % 360), r(p.x), r(p.y), r(p.z), r(q.x), r(q.y), r(q.z), "
      "r(n.x), r(n.y), r(n.z))\n";
  const std::string want = test::ezdxf_script(original, "text_orig", script);
  const std::string got = test::ezdxf_script(written, "text_ours", script);
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(got, want);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
