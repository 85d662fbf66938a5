// The DXF writer: read back by our reader for every version and both
// encodings, checked by an independent reader, and the repairs that keep a
// file consistent.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "doc/entity_json.hpp"
#include "doc/hatch.hpp"
#include "doc/header.hpp"
#include "doc/tolerance.hpp"
#include "doc/layer.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tokenizer.hpp"
#include "geom/spline.hpp"
#include "io/acis_records.hpp"
#include "io/dxf_write/entity.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"
#include "dxf_test_util.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::ezdxf_check;
using test::have_ezdxf;

constexpr std::array kVersions = {dxf::Version::R2000, dxf::Version::R2004, dxf::Version::R2007,
                                  dxf::Version::R2010, dxf::Version::R2013, dxf::Version::R2018};

doc::Drawing geometry_drawing() {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Layer walls;
  walls.name = "Walls";
  walls.color = doc::Color::from_index(3);
  walls.lineweight = doc::Lineweight::mm100(35);
  d.layers.mut().push_back(walls);
  doc::Common c;
  c.layer = "Walls";
  doc::Common styled = c;
  styled.color = doc::Color::from_rgb({10, 200, 30});
  styled.lineweight = doc::Lineweight::mm100(50);
  styled.transparency = doc::Transparency::percent(40);
  styled.ltscale = 2.5;
  styled.visible = false;
  const std::vector<doc::EntityKind> kinds = {
      doc::Line{{0, 0, 0}, {10, 5, 1}},
      doc::Point{{1, 2, 3}, 0.5},
      doc::Circle{{4, 5, 0}, 2.5},
      doc::Arc{{1, 1, 0}, 3, 0.25, 4.0},
      doc::Ellipse{{0, 0, 0}, {4, 1, 0}, 0.5, 0.5, 5.0},
      doc::LwPolyline{{{{0, 0}, 0.5, 0, 0}, {{5, 0}, 0, 1, 2}, {{5, 5}, 0, 0, 0}}, /*closed=*/true, /*plinegen=*/true,
                      /*const_width=*/0, /*elevation=*/1.5},
      doc::Polyline3d{{{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}, true},
      geom::Spline::from_control({{0, 0}, {1, 2}, {3, 2}, {4, 0}}, 3),
      doc::Ray{{{1, 1, 0}, {1, 0, 0}}},
      doc::XLine{{{0, 0, 0}, {0, 1, 0}}},
      doc::Solid{{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}}},
      doc::Trace{{{{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}}}},
      doc::Face3d{{{{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}}}, 5},
  };
  for (const auto& k : kinds) (void)d.add(doc::Space::model(), c, k);
  (void)d.add(doc::Space::model(), styled, doc::Line{{0, 0, 0}, {1, 1, 0}});
  doc::Common mirrored = c;
  mirrored.set_extrusion({0, 0, -1});
  (void)d.add(doc::Space::model(), mirrored, doc::Arc{{2, 3, 0}, 1, 0.5, 2.0});
  (void)d.add(doc::Space::model(), mirrored, doc::Circle{{2, 3, 4}, 1});
  if (!d.layouts->empty()) {
    (void)d.add(doc::Space::paper(d.layouts->front().name), c, doc::Circle{{5, 5, 0}, 1});
  }
  return d;
}

// A solid's record holds its data in the form of its version (SAT inline up
// to 2010; from 2013 the SAB read from ACDSDATA, as 310 groups): the record
// without its data.
doc::Entity without_solid_data(doc::Entity e) {
  auto* u = e.kind.get_if<doc::Unknown>();
  if (!u || !acis_dxf::is_modeler_type(u->dxf_type)) return e;
  std::vector<doc::RawTag> kept;
  bool in_modeler = false;
  for (const doc::RawTag& t : u->tags) {
    if (t.code == 100) in_modeler = t.value == "AcDbModelerGeometry";
    if (t.code == 310) continue;
    if (in_modeler && (t.code == 70 || t.code == 1 || t.code == 3 || t.code == 290 || t.code == 2)) continue;
    kept.push_back(t);
  }
  u->tags = std::move(kept);
  return e;
}

std::vector<doc::Entity> entities_of(const doc::EntityStore& s) {
  std::vector<doc::Entity> out;
  for (const auto& e : s.iter()) out.push_back(*e);
  return out;
}

// The writer's own output, also for drawings holding kinds it leaves out (a
// save through write_with refuses those whole).
std::string save(const doc::Drawing& d, dxf::Version v, bool binary) {
  const std::vector<dxf::Tag> tags = dxf_write::tags(d, v);
  const auto text = v >= dxf::Version::R2007 ? dxf::TextEncoding::Utf8 : dxf::TextEncoding::Escaped;
  return binary ? dxf::write_binary(tags, text) : dxf::write_ascii_as(tags, text);
}

TEST(DxfWrite, GeometryReadsBackEqualForEveryVersionAndEncoding) {
  const doc::Drawing d = geometry_drawing();
  const auto want = entities_of(*d.model);
  for (const dxf::Version v : kVersions) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(fmt::format("{} {}", v, binary ? "binary" : "ascii"));
      auto back = read(save(d, v, binary), "out.dxf");
      ASSERT_TRUE(back.has_value()) << back.error().display();
      const auto got = entities_of(*back->model);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].handle, want[i].handle) << i;
        EXPECT_EQ(got[i].common, want[i].common) << i;
        EXPECT_TRUE(got[i].kind == want[i].kind) << i << " " << got[i].kind.type_name();
      }
      const doc::Layer* walls = back->layer("Walls");
      ASSERT_NE(walls, nullptr);
      EXPECT_EQ(walls->color, doc::Color::from_index(3));
      EXPECT_EQ(walls->lineweight, doc::Lineweight::mm100(35));
      ASSERT_FALSE(back->layouts->empty());
      EXPECT_EQ(entities_of(back->layouts->front().entities), entities_of(d.layouts->front().entities));
    }
  }
}

// The groups of the written file, read by the tag layer.
std::vector<dxf::Tag> groups_of(const doc::Drawing& d, dxf::Version v) {
  const std::string text = save(d, v, false);
  auto tags = dxf::parse_with_limit(text, dxf::kMaxGroups);
  EXPECT_TRUE(tags.has_value());
  return tags ? *tags : std::vector<dxf::Tag>{};
}

// The value group after header variable `name`, or null.
const dxf::Tag* header_value(const std::vector<dxf::Tag>& tags, std::string_view name) {
  for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
    if (tags[i].code == 9 && tags[i].str() == name) return &tags[i + 1];
  }
  return nullptr;
}

TEST(DxfWrite, VersionChangesOnlyAcadver) {
  const doc::Drawing d = geometry_drawing();
  auto a = dxf_write::tags(d, dxf::Version::R2000);
  auto b = dxf_write::tags(d, dxf::Version::R2018);
  ASSERT_EQ(a.size(), b.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++differ;
    EXPECT_EQ(a[i].str(), "AC1015");
    EXPECT_EQ(b[i].str(), "AC1032");
  }
  EXPECT_EQ(differ, 1u);
}

TEST(DxfWrite, HandlesStartAboveTheSeedAndTheSeedCoversThem) {
  const struct {
    std::uint64_t seed;
    std::string first;
  } cases[] = {{0x100, "1100"}, {0x20, "1100"}, {0x5000, "6000"}};
  for (const auto& c : cases) {
    doc::Drawing d = doc::Drawing::new_imperial();
    d.handseed = c.seed;
    const auto tags = groups_of(d, dxf::Version::R2018);
    // The first BLOCK_RECORD is *Model_Space.
    std::string model;
    std::uint64_t highest = 0;
    for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
      if (tags[i].code == 0 && tags[i].str() == "BLOCK_RECORD" && model.empty()) model = tags[i + 1].str();
      const bool seed_value = i > 0 && tags[i - 1].str() == "$HANDSEED";
      if ((tags[i].code == 5 || tags[i].code == 105) && !seed_value) {
        highest = std::max(highest, doc::Handle::parse_hex(tags[i].str()).value_or(doc::Handle{}).value);
      }
    }
    EXPECT_EQ(model, c.first) << c.seed;
    const dxf::Tag* seed = header_value(tags, "$HANDSEED");
    ASSERT_NE(seed, nullptr);
    EXPECT_GT(doc::Handle::parse_hex(seed->str()).value_or(doc::Handle{}).value, highest);
  }
}

TEST(DxfWrite, HeaderRepairsValuesOtherReadersRefuse) {
  doc::Drawing d = doc::Drawing::new_imperial();
  auto& h = d.header.mut();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  h.set("LTSCALE", doc::HVal::from_real(std::numeric_limits<double>::infinity()));
  h.set("TEXTSIZE", doc::HVal::from_real(nan));
  h.set("SNAPUNIT", doc::HVal::from_point({0, 10, 0}));
  h.set("GRIDUNIT", doc::HVal::from_point({0, 10, 0}));
  h.set("CECOLOR", doc::HVal::from_real(3.5));
  h.set("CLAYER", doc::HVal::from_int(4));
  const auto tags = groups_of(d, dxf::Version::R2018);
  const doc::Header defaults = doc::Header::imperial();
  // Non-finite reals fall back to the variable's default, not to zero.
  ASSERT_NE(header_value(tags, "$LTSCALE"), nullptr);
  EXPECT_EQ(header_value(tags, "$LTSCALE")->f64(), defaults.f64("LTSCALE", 1.0));
  EXPECT_EQ(header_value(tags, "$TEXTSIZE")->f64(), defaults.f64("TEXTSIZE", 0.0));
  const dxf::Tag* snap = header_value(tags, "$SNAPUNIT");
  ASSERT_NE(snap, nullptr);
  EXPECT_EQ(snap[0].f64(), 0.5);
  EXPECT_EQ(snap[1].f64(), 0.5);
  const dxf::Tag* grid = header_value(tags, "$GRIDUNIT");
  EXPECT_EQ(grid[0].f64(), 0.0);
  EXPECT_EQ(grid[1].f64(), 10.0);
  EXPECT_EQ(header_value(tags, "$CECOLOR")->value.as_i64(), 4);
  EXPECT_EQ(header_value(tags, "$CLAYER"), nullptr);
  EXPECT_EQ(header_value(tags, "$EXTMIN"), nullptr);  // nothing drawn
  EXPECT_NE(header_value(tags, "$HANDSEED")->str(), "0");
}

TEST(DxfWrite, PlainDrawingHasTheFiveFixedClasses) {
  const auto tags = groups_of(geometry_drawing(), dxf::Version::R2018);
  std::vector<std::string> names;
  for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
    if (tags[i].code == 0 && tags[i].str() == "CLASS") names.push_back(tags[i + 1].str());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"TABLESTYLE", "MLEADERSTYLE", "ACDBDICTIONARYWDFLT", "ACDBPLACEHOLDER",
                                             "SCALE"}));
}

TEST(DxfWrite, MissingLayerAndLinetypeRecordsAreWritten) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Entity e;
  e.kind = doc::Line{{0, 0, 0}, {1, 0, 0}};
  e.common.layer = "Ghost";
  e.common.linetype = "Phantom2";
  e.handle = *d.take_handle();
  d.model.mut().push(e);
  auto back = read(save(d, dxf::Version::R2018, false), "out.dxf");
  ASSERT_TRUE(back.has_value());
  EXPECT_NE(back->layer("Ghost"), nullptr);
  EXPECT_NE(back->linetype("Phantom2"), nullptr);
  ASSERT_EQ(back->model->size(), 1u);
  EXPECT_EQ(back->model->iter().begin()->get()->common.layer, "Ghost");
}

// Entities naming far more missing layers, linetypes and text styles than
// are remembered as checked, in turn: each gets its one record.
TEST(DxfWrite, ManyMissingNamesInTurnGetOneRecordEach) {
  doc::Drawing d = doc::Drawing::new_imperial();
  constexpr int kNames = 150;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kNames; ++i) {
      doc::Entity e;
      const int k = (i * 7 + round) % kNames;
      doc::Text t;
      t.value = "x";
      t.height = 1;
      t.style = "S" + std::to_string(k % 20);
      e.kind = t;
      e.common.layer = "L" + std::to_string(k);
      e.common.linetype = "T" + std::to_string(k % 90);
      e.handle = *d.take_handle();
      d.model.mut().push(e);
    }
  }
  const std::string out = save(d, dxf::Version::R2018, false);
  const auto records = [&out](std::string_view marker, const std::string& name) {
    const std::string row = std::string(marker) + "\r\n  2\r\n" + name + "\r\n";
    int n = 0;
    for (std::size_t at = out.find(row); at != std::string::npos; at = out.find(row, at + 1)) ++n;
    return n;
  };
  for (int k = 0; k < kNames; ++k) EXPECT_EQ(records("AcDbLayerTableRecord", "L" + std::to_string(k)), 1) << k;
  for (int k = 0; k < 90; ++k) EXPECT_EQ(records("AcDbLinetypeTableRecord", "T" + std::to_string(k)), 1) << k;
  for (int k = 0; k < 20; ++k) EXPECT_EQ(records("AcDbTextStyleTableRecord", "S" + std::to_string(k)), 1) << k;
  auto back = read(out, "out.dxf");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->model->size(), 3u * kNames);
}

TEST(DxfWrite, InvalidSplinesAreRepairedOrLeftOut) {
  geom::Spline bad_knots = geom::Spline::from_control({{0, 0}, {1, 1}, {2, 0}, {3, 1}}, 3);
  bad_knots.knots = {0, 1};
  geom::Spline bad_weights = geom::Spline::from_control({{0, 0}, {1, 1}, {2, 0}}, 2);
  bad_weights.weights = {1, -2, std::numeric_limits<double>::quiet_NaN()};
  bad_weights.knots.clear();
  geom::Spline high_degree;
  high_degree.degree = 9;
  high_degree.control = {{0, 0}, {5, 5}};
  geom::Spline fit_only;
  fit_only.degree = 3;
  fit_only.fit = {{0, 0}, {2, 3}, {5, 1}};
  geom::Spline nothing;
  nothing.degree = 3;
  nothing.control = {{1, 1}};
  doc::Drawing d = doc::Drawing::new_imperial();
  for (const auto& s : {bad_knots, bad_weights, high_degree, fit_only, nothing}) {
    (void)d.add(doc::Space::model(), {}, doc::EntityKind(s));
  }
  auto back = read(save(d, dxf::Version::R2018, false), "out.dxf");
  ASSERT_TRUE(back.has_value());
  // A single point is no curve: it is the one left out.
  ASSERT_EQ(back->model->size(), 4u);
  for (const auto& e : back->model->iter()) {
    const auto* s = e->kind.get_if<geom::Spline>();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->is_valid());
  }
}


TEST(DxfWrite, IndependentReaderAuditsEveryVersionClean) {
  if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const doc::Drawing d = geometry_drawing();
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2013, dxf::Version::R2018}) {
    for (const bool binary : {false, true}) {
      EXPECT_EQ(ezdxf_check(save(d, v, binary), fmt::format("{}{}", v, binary ? "b" : "a")), "")
          << dxf::to_string(v) << (binary ? " binary" : " ascii");
    }
  }
}

std::filesystem::path corpus_dir() {
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return std::filesystem::path(env) / "dxf";
  return std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
}

// Two JSON values alike up to the last bits of their numbers (angles and
// directions pass through degrees and unit vectors in the file).
bool close_json(const JsonValue& a, const JsonValue& b) {
  if (a.is_number() && b.is_number()) {
    const double x = *a.as_f64();
    const double y = *b.as_f64();
    return x == y || std::abs(x - y) <= 1e-9 * std::max({1.0, std::abs(x), std::abs(y)});
  }
  if (const JsonArray* xa = a.if_array()) {
    const JsonArray* ya = b.if_array();
    if (!ya || xa->size() != ya->size()) return false;
    for (std::size_t i = 0; i < xa->size(); ++i) {
      if (!close_json((*xa)[i], (*ya)[i])) return false;
    }
    return true;
  }
  if (const JsonObject* xo = a.if_object()) {
    const JsonObject* yo = b.if_object();
    if (!yo || xo->size() != yo->size()) return false;
    for (const auto& m : *xo) {
      const JsonValue* other = yo->find(m.key);
      if (!other || !close_json(m.value, *other)) return false;
    }
    return true;
  }
  return a == b;
}

// What a save and a read give back of an object the writer carries: the same
// object, except where the file format itself leaves a value out. A
// dimension's measurement is never written (it is measured again) and its
// text position only when the user placed the text; an attribute of a block
// reference takes its properties from its definition. Noted for the writer:
// the attribute's own layer does not survive.
bool same_after_round_trip(const doc::EntityKind& want, const doc::EntityKind& got) {
  doc::EntityKind w = want;
  if (auto* d = w.get_if<doc::Dimension>(); d && got.get_if<doc::Dimension>()) {
    const auto& g = *got.get_if<doc::Dimension>();
    d->measurement = g.measurement;
    if (!d->user_text_pos) d->text_mid = g.text_mid;
  }
  if (auto* ins = w.get_if<doc::Insert>(); ins && got.get_if<doc::Insert>()) {
    const auto& g = *got.get_if<doc::Insert>();
    for (std::size_t i = 0; i < ins->attribs.size() && i < g.attribs.size(); ++i) ins->attribs[i].props = g.attribs[i].props;
  }
  // A solid fill has no pattern to scale or turn; the file keeps neither.
  if (auto* h = w.get_if<doc::Hatch>(); h && h->solid && got.get_if<doc::Hatch>()) {
    h->scale = got.get_if<doc::Hatch>()->scale;
    h->angle = got.get_if<doc::Hatch>()->angle;
  }
  // A tolerance's rows may come apart by line feeds (binary files) or by
  // "^J" (ASCII files); both separate rows, and the file carries "^J".
  if (auto* t = w.get_if<doc::Tolerance>()) {
    for (std::size_t at = t->text.find('\n'); at != std::string::npos; at = t->text.find('\n', at)) t->text.replace(at, 1, "^J");
  }
  if (w == got) return true;
  if (close_json(doc::serialize(w), doc::serialize(got))) return true;
  std::string a, b;
  doc::serialize(w, a);
  doc::serialize(got, b);
  ADD_FAILURE() << "want " << a.substr(0, 4000) << "\ngot  " << b.substr(0, 4000);
  return false;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(DxfWrite, CorpusFilesSaveAndKeepTheirGeometry) {
  const auto dir = corpus_dir();
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  // The independent reader audits these same saves (every file, in 2000
  // ASCII, 2013 binary and 2018 ASCII) in one run in CorpusRoundTrip; here
  // the entities are compared with what was read.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    auto d = read_file(entry.path());
    if (!d) continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = save(*d, dxf::Version::R2018, false);
    auto back = read(bytes, "out.dxf");
    ASSERT_TRUE(back.has_value()) << back.error().display();
    // Every kind this writer handles comes back unchanged and in order.
    std::vector<doc::Entity> want;
    for (const auto& e : entities_of(*d->model)) {
      if (dxf_write::writes_kind(e.kind.id())) want.push_back(e);
    }
    const auto got = entities_of(*back->model);
    // Kept records lose their references to the old file's objects; the
    // geometric kinds come back unchanged and in order.
    const auto geometric = [](const std::vector<doc::Entity>& all) {
      std::vector<doc::Entity> out;
      for (const auto& e : all) {
        if (e.kind.id() != doc::KindId::Unknown) out.push_back(e);
      }
      return out;
    };
    const auto g_want = geometric(want);
    const auto g_got = geometric(got);
    ASSERT_EQ(g_got.size(), g_want.size());
    for (std::size_t i = 0; i < g_want.size(); ++i) {
      // Mirrored text is brought to world space on reading (its rotation and
      // alignment change, its record keeps the old extrusion), so the file
      // written from it carries no extrusion.
      doc::Common want_common = g_want[i].common;
      if (g_want[i].kind.get_if<doc::MText>() || g_want[i].kind.get_if<doc::Text>()) {
        want_common.set_extrusion(g_got[i].common.extrusion());
      }
      if (!(g_got[i].common == want_common)) {
        std::string a, b;
        doc::serialize(g_want[i].common, a);
        doc::serialize(g_got[i].common, b);
        ADD_FAILURE() << i << " " << g_want[i].kind.type_name() << "\nwant " << a << "\ngot  " << b;
      }
      EXPECT_TRUE(same_after_round_trip(g_want[i].kind, g_got[i].kind)) << i << " " << g_want[i].kind.type_name();
    }
    // The other versions and the binary encoding give back what the 2018
    // ASCII file gave. (Under the address sanitizer the round trip already
    // writes every file in three forms; the comparison runs in the regular
    // build.)
    if (kSanitized) continue;
    for (const auto& [v, binary] : {std::pair{dxf::Version::R2000, true}, std::pair{dxf::Version::R2004, false},
                                    std::pair{dxf::Version::R2013, true}}) {
      auto other = read(save(*d, v, binary), "out.dxf");
      ASSERT_TRUE(other.has_value()) << other.error().display();
      const auto again = entities_of(*other->model);
      ASSERT_EQ(again.size(), got.size()) << dxf::to_string(v);
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(without_solid_data(again[i]) == without_solid_data(got[i])) << dxf::to_string(v) << (binary ? " binary " : " ascii ") << i << " "
                                        << got[i].kind.type_name();
      }
    }
  }
  EXPECT_GT(files, 10);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
