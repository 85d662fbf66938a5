// The HATCH and HELIX readers on records built in code: boundary paths of
// every type, pattern lines, gradients, private data, mirroring and hostile
// counts.
#include "io/dxf_read/hatch.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "base/number.hpp"
#include "dxf/tokenizer.hpp"
#include "dxf_test_util.hpp"
#include "doc/library.hpp"
#include "geom/mat.hpp"
#include "io/dxf_read/entity.hpp"
#include "io/dxf_read/helix.hpp"
#include "io/dxf_write/write.hpp"

namespace kavrel::io::dxf_read {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using geom::Vec3;
using test::I;
using test::R;
using test::S;
using Tags = std::vector<dxf::Tag>;

constexpr double kPi = 3.141592653589793;

void near(Vec2 a, Vec2 b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
}

Tags with(Tags head, const Tags& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

Tags square_polyline() {
  return {I(91, 1), I(92, 2), I(72, 0), I(73, 1), I(93, 4), R(10, 0), R(20, 0), R(10, 1), R(20, 0),
          R(10, 1), R(20, 1), R(10, 0), R(20, 1), I(97, 0)};
}

TEST(HatchRead, SolidPolylinePath) {
  const auto h = hatch(with({S(2, "SOLID"), I(70, 1)}, square_polyline()));
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->solid);
  EXPECT_EQ(h->pattern, "SOLID");
  ASSERT_EQ(h->loops.size(), 1u);
  EXPECT_EQ(h->loops[0].vertices.size(), 4u);
  EXPECT_TRUE(h->loops[0].outer == false);
  EXPECT_TRUE(h->pattern_lines.empty());
}

TEST(HatchRead, BuiltInPatternIsKnownByNameAndUpperCased) {
  const auto h = hatch(with({S(2, "ansi31"), I(70, 0), I(78, 1), R(53, 45)}, square_polyline()));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->pattern, "ANSI31");
  EXPECT_FALSE(h->solid);
  EXPECT_TRUE(h->pattern_lines.empty());
}

TEST(HatchRead, OwnPatternLinesBackToThePatternFrame) {
  const Tags tags = with({S(2, "MINE"), I(70, 0)}, square_polyline());
  const auto h = hatch(with(tags, {I(75, 0), I(76, 1), R(52, 30), R(41, 2), I(77, 0), I(78, 1), R(53, 75), R(43, 2),
                                   R(44, 0), R(45, 0), R(46, 4), I(79, 2), R(49, 1), R(49, -0.5), I(98, 0)}));
  ASSERT_TRUE(h);
  ASSERT_EQ(h->pattern_lines.size(), 1u);
  const doc::PatternLine& l = h->pattern_lines[0];
  EXPECT_NEAR(l.angle, 45, 1e-12);
  near(l.origin, {0.8660254037844386, -0.5});
  near(l.delta, {1.9318516525781366, 0.5176380902050415});
  EXPECT_EQ(l.dashes, (std::vector<double>{0.5, -0.25}));
}

TEST(HatchRead, LineEdgesShareTheirEndsAndTheClosingPointGoes) {
  const Tags tags = {I(91, 1), I(92, 1), I(93, 4),
                     I(72, 1), R(10, 0), R(20, 0), R(11, 1), R(21, 0),
                     I(72, 1), R(10, 1), R(20, 0), R(11, 1), R(21, 1),
                     I(72, 1), R(10, 1), R(20, 1), R(11, 0), R(21, 1),
                     I(72, 1), R(10, 0), R(20, 1), R(11, 0), R(21, 0), I(97, 0)};
  const auto h = hatch(tags);
  ASSERT_TRUE(h);
  ASSERT_EQ(h->loops[0].vertices.size(), 4u);
  EXPECT_TRUE(h->loops[0].outer);
  near(h->loops[0].vertices[2].p, {1, 1});
}

TEST(HatchRead, ArcEdges) {
  // A whole counter-clockwise circle: start, middle at 180 degrees, end; the
  // end coincides with the start and goes.
  auto h = hatch(Tags{I(91, 1), I(92, 1), I(93, 1), I(72, 2), R(10, 0), R(20, 0), R(40, 1), R(50, 0), R(51, 360),
                  I(73, 1), I(97, 0)});
  ASSERT_TRUE(h);
  const auto& v = h->loops[0].vertices;
  ASSERT_EQ(v.size(), 2u);
  near(v[0].p, {1, 0});
  near(v[1].p, {-1, 0});
  EXPECT_NEAR(v[0].bulge, 1, 1e-12);
  EXPECT_NEAR(v[1].bulge, 1, 1e-12);
  // Clockwise quarter: from (1, 0) to (0, -1).
  h = hatch(Tags{I(91, 1), I(92, 1), I(93, 1), I(72, 2), R(10, 0), R(20, 0), R(40, 1), R(50, 0), R(51, 90), I(73, 0),
             I(97, 0)});
  ASSERT_TRUE(h);
  ASSERT_EQ(h->loops[0].vertices.size(), 2u);
  near(h->loops[0].vertices[0].p, {1, 0});
  near(h->loops[0].vertices[1].p, {0, -1});
  EXPECT_NEAR(h->loops[0].vertices[0].bulge, std::tan(-kPi / 8), 1e-12);
}

TEST(HatchRead, EllipseAndSplineEdgesAreFlattened) {
  const Tags tags = {I(91, 1), I(92, 1), I(93, 2),
                     I(72, 3), R(10, 0), R(20, 0), R(11, 2), R(21, 0), R(40, 0.5), R(50, 0), R(51, 180), I(73, 1),
                     I(72, 4), I(94, 3), I(73, 0), I(74, 0), I(95, 8), I(96, 4),
                     R(40, 0), R(40, 0), R(40, 0), R(40, 0), R(40, 1), R(40, 1), R(40, 1), R(40, 1),
                     R(10, -2), R(20, 0), R(10, -1), R(20, -2), R(10, 1), R(20, -2), R(10, 2), R(20, 0),
                     I(97, 0)};
  const auto h = hatch(tags);
  ASSERT_TRUE(h);
  const auto& v = h->loops[0].vertices;
  ASSERT_GT(v.size(), 10u);
  near(v.front().p, {2, 0});
  // The spline starts where the ellipse ended (not doubled) and ends on the
  // first vertex, which the closing rule removes.
  for (std::size_t i = 1; i < v.size(); ++i) EXPECT_GT(v[i].p.dist(v[i - 1].p), 1e-9);
  for (const auto& x : v) EXPECT_NEAR(x.bulge, 0, 0);
}

TEST(HatchRead, BrokenBoundaryGivesNoHatch) {
  EXPECT_FALSE(hatch(Tags{S(2, "SOLID")}));
  EXPECT_FALSE(hatch(Tags{I(91, 2), I(92, 2), I(93, 0)}));
  EXPECT_FALSE(hatch(Tags{I(91, 1), I(92, 2), I(72, 0), I(93, 3), R(10, 0), R(20, 0), R(10, 1), R(10, 2), R(20, 2)}));
  EXPECT_FALSE(hatch(Tags{I(91, 1), I(92, 1), I(93, 2), I(72, 1), R(10, 0), R(20, 0), R(11, 1), R(21, 0)}));
}

TEST(HatchRead, SourcesAndIslands) {
  const auto h = hatch(Tags{I(91, 2), I(92, 3), I(72, 0), I(73, 1), I(93, 2), R(10, 0), R(20, 0), R(10, 1), R(20, 1),
                        I(97, 3), S(330, "2F"), S(330, "zz"), S(330, "30"), S(330, "31"), I(92, 2), I(72, 0),
                        I(73, 1), I(93, 2), R(10, 5), R(20, 5), R(10, 6), R(20, 6), I(97, 0)});
  ASSERT_TRUE(h);
  ASSERT_EQ(h->loops.size(), 2u);
  EXPECT_TRUE(h->loops[0].outer);
  EXPECT_FALSE(h->loops[1].outer);
  EXPECT_EQ(h->loops[0].sources, (std::vector<doc::Handle>{doc::Handle(0x2F), doc::Handle(0x30), doc::Handle(0x31)}));
}

TEST(HatchRead, GradientFromGroupsAndFromPrivateData) {
  auto h = hatch(with(square_polyline(), {I(450, 1), I(463, 0), I(63, 1), I(463, 1), I(421, 65280),
                                          S(470, "CYLINDER"), R(461, 0.5)}));
  ASSERT_TRUE(h && h->gradient);
  EXPECT_EQ(h->gradient->name, "CYLINDER");
  EXPECT_EQ(h->gradient->color1, doc::Color::from_index(1));
  EXPECT_EQ(h->gradient->color2, doc::Color::from_rgb({0, 255, 0}));
  EXPECT_FALSE(h->gradient->centered);

  h = hatch(with(square_polyline(), {S(1001, "KAVREL"), S(1000, "GRADIENT"), S(1000, "INVSPHERICAL"),
                                     S(1000, "red"), R(1040, 0.5), S(1000, "HATCH"), R(1011, 2), R(1021, 3),
                                     R(1031, 0), S(1000, "")}));
  ASSERT_TRUE(h && h->gradient);
  EXPECT_EQ(h->gradient->name, "INVSPHERICAL");
  EXPECT_EQ(h->gradient->color1, doc::Color::from_index(1));
  EXPECT_EQ(h->gradient->angle, 0.5);
  EXPECT_TRUE(h->gradient->centered);
  EXPECT_EQ(h->origin, (Vec2{2, 3}));
  EXPECT_FALSE(h->background);
}

// The pattern line groups of the first HATCH record of a file's tags.
std::vector<std::pair<std::int32_t, std::string>> pattern_groups(const std::vector<dxf::Tag>& tags) {
  std::vector<std::pair<std::int32_t, std::string>> out;
  bool in_hatch = false;
  for (const dxf::Tag& t : tags) {
    if (t.code == 0) {
      if (in_hatch) break;
      in_hatch = t.value.str_equals("HATCH");
      continue;
    }
    if (!in_hatch) continue;
    if (t.code == 41 || t.code == 52 || (t.code >= 43 && t.code <= 46) || t.code == 49 || t.code == 53) {
      out.emplace_back(t.code, fmt_real(t.f64()));
    }
  }
  return out;
}

// Stored pattern lines come back from a save with the very numbers read
// (the model holds them in the pattern's own frame, and turning them back
// must not move their last digits; "3.1749999999864964" once came back as
// "3.174999999986497"), under any hatch angle and scale and for a pair of
// offsets the rotation cannot give back exactly such as 0.001 beside 10,
// and every later save gives the same groups.
TEST(HatchRead, StoredPatternNumbersAreWrittenBackExactly) {
  const Tags exact = {R(53, 45),    R(43, 0),   R(44, 0),   R(45, -2.2450640303096514), R(46, 3.1749999999864964),
                      I(79, 2),     R(49, 3.175), R(49, -1.5875),
                      R(53, 117.5), R(43, 0.1), R(44, 0.7), R(45, 1.2345678901234567), R(46, -3.1749999999864964),
                      I(79, 1),     R(49, -0.30000000000000004)};
  const Tags settling = {R(53, 15),    R(43, -12.345678901234567), R(44, 2.2), R(45, 0.3), R(46, 0.6), I(79, 0),
                         R(53, 300.1), R(43, 5),                   R(44, 7),   R(45, 1e-3), R(46, 10), I(79, 0)};
  const Tags head = with({S(0, "HATCH"), S(5, "80"), S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbHatch"),
                          R(10, 0), R(20, 0), R(30, 0), R(210, 0), R(220, 0), R(230, 1), S(2, "MINE"), I(70, 0),
                          I(71, 0)},
                         square_polyline());
  for (const double angle : {0.0, 15.0, 33.3}) {
    for (const double scale : {1.0, 1.5, 0.1}) {
      SCOPED_TRACE(fmt_real(angle) + " " + fmt_real(scale));
      Tags record = with(head, {I(75, 0), I(76, 1), R(52, angle), R(41, scale), I(77, 0), I(78, 4)});
      record = with(with(record, exact), settling);
      record.push_back(I(98, 0));
      const std::string file = test::ascii_file({{"HEADER", {S(9, "$ACADVER"), S(1, "AC1032")}}, {"ENTITIES", record}});
      const auto want = pattern_groups(record);
      const doc::Drawing first = test::open(file);
      const std::vector<dxf::Tag> saved = dxf_write::tags(first, dxf::Version::R2018);
      const auto got = pattern_groups(saved);
      ASSERT_EQ(got.size(), want.size());
      EXPECT_EQ(got, want);
      const doc::Drawing second = test::open(dxf::write_ascii_as(saved, dxf::TextEncoding::Utf8));
      const double back = second.model->iter().begin()->get()->kind.get_if<doc::Hatch>()->angle;
      EXPECT_NEAR(back * 57.29577951308232, angle, 1e-12);
      EXPECT_EQ(dxf_write::tags(second, dxf::Version::R2018), saved);
    }
  }
}

// The pattern groups (52, 41, 53, 43 to 46, 79, 49) of every HATCH of an
// ASCII file, each as the code and the bytes of its value line.
std::vector<std::vector<std::pair<int, std::string>>> ascii_pattern_lines(std::string_view file) {
  std::vector<std::vector<std::pair<int, std::string>>> out;
  const auto trim = [](std::string_view v) {
    while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.remove_suffix(1);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    return std::string(v);
  };
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < file.size();) {
    const std::size_t end = std::min(file.find('\n', at), file.size());
    lines.push_back(trim(file.substr(at, end - at)));
    at = end + 1;
  }
  bool in_hatch = false;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    const int code = std::stoi(lines[i]);
    if (code == 0) {
      in_hatch = lines[i + 1] == "HATCH";
      if (in_hatch) out.emplace_back();
    } else if (in_hatch && (code == 52 || code == 41 || (code >= 43 && code <= 46) || code == 79 || code == 49 ||
                            code == 53)) {
      out.back().emplace_back(code, lines[i + 1]);
    }
  }
  return out;
}

// The same groups of every HATCH of a file's tags, with the bits of each number.
std::vector<std::vector<std::pair<int, std::uint64_t>>> tag_pattern_lines(const std::vector<dxf::Tag>& tags) {
  std::vector<std::vector<std::pair<int, std::uint64_t>>> out;
  bool in_hatch = false;
  for (const dxf::Tag& t : tags) {
    if (t.code == 0) {
      in_hatch = t.value.str_equals("HATCH");
      if (in_hatch) out.emplace_back();
    } else if (in_hatch && t.code == 79) {
      out.back().emplace_back(t.code, static_cast<std::uint64_t>(t.value.as_i64()));
    } else if (in_hatch && (t.code == 52 || t.code == 41 || (t.code >= 43 && t.code <= 46) || t.code == 49 ||
                            t.code == 53)) {
      out.back().emplace_back(t.code, std::bit_cast<std::uint64_t>(t.f64()));
    }
  }
  return out;
}

std::vector<dxf::Tag> parsed(std::string_view bytes) {
  auto t = dxf::parse_with_limit(bytes, std::uint64_t{1} << 30);
  if (!t) throw std::runtime_error("the file does not parse");
  return std::move(*t);
}

std::string own_angle_fixture() {
  return test::file_bytes(std::filesystem::path(KAVREL_TEST_DATA_DIR) / "io" / "hatch_own_angle_2018.dxf");
}

// Hatches with angles and scales of their own (0/1, 30/2.5, 45/0.3,
// 137.3/17), their pattern lines turned by another program's arithmetic:
// a save writes back every number read, the same bytes in an ASCII file,
// the same bits in a binary one, and so does every later save.
TEST(HatchRead, OwnAngleAndScaleNumbersAreWrittenBackExactly) {
  const std::string ascii = own_angle_fixture();
  const auto want = ascii_pattern_lines(ascii);
  ASSERT_EQ(want.size(), 6u);
  const doc::Drawing d = test::open(ascii);
  const std::string saved = dxf_write::bytes(d, dxf::Version::R2018, /*binary=*/false);
  const auto got = ascii_pattern_lines(saved);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << "hatch " << k;
  EXPECT_EQ(dxf_write::bytes(test::open(saved), dxf::Version::R2018, /*binary=*/false), saved);

  const std::vector<dxf::Tag> tags = parsed(ascii);
  const std::string binary = dxf::write_binary(tags, dxf::TextEncoding::Utf8);
  const auto want_bits = tag_pattern_lines(tags);
  const std::string binary_saved = dxf_write::bytes(test::open(binary), dxf::Version::R2018, /*binary=*/true);
  const auto got_bits = tag_pattern_lines(parsed(binary_saved));
  ASSERT_EQ(got_bits.size(), want_bits.size());
  for (std::size_t k = 0; k < want_bits.size(); ++k) EXPECT_EQ(got_bits[k], want_bits[k]) << "hatch " << k;
}

// A hatch turned, given another angle, scale, origin or pattern line after
// it was read is written from the model: its line groups are those of the
// same hatch that never kept a file's numbers, and so is its angle (52)
// once that changed (an angle unchanged keeps the file's degrees). The kept
// numbers are no part of what the hatch is: a hatch read equals itself
// without them.
TEST(HatchRead, EditedHatchWritesTheModelsNumbers) {
  const doc::Drawing read = test::open(own_angle_fixture());
  const auto as_read = tag_pattern_lines(parsed(own_angle_fixture()));
  struct Edit {
    const char* what;
    bool turns;
    std::function<void(doc::Entity&)> edit;
  };
  const std::vector<Edit> edits = {
      {"turned", true, [](doc::Entity& e) { e.kind.transform(geom::Mat3::rotate_about(3, 4, 0.7)); }},
      {"angle", true, [](doc::Entity& e) { e.kind.get_if<doc::Hatch>()->angle += 1e-3; }},
      {"scale", false, [](doc::Entity& e) { e.kind.get_if<doc::Hatch>()->scale *= 2; }},
      {"origin", false, [](doc::Entity& e) { e.kind.get_if<doc::Hatch>()->origin.x += 1; }},
      {"lines", false,
       [](doc::Entity& e) {
         doc::Hatch& h = *e.kind.get_if<doc::Hatch>();
         if (h.pattern_lines.empty()) h.pattern_lines = doc::library::pattern(h.pattern)->lines;
         h.pattern_lines[0].delta.y *= 1.5;
       }},
  };
  // Groups of one code, or of every other code.
  const auto only = [](auto hatches, bool angle) {
    for (auto& groups : hatches) std::erase_if(groups, [&](const auto& g) { return (g.first == 52) != angle; });
    return hatches;
  };
  for (const auto& [what, turns, edit] : edits) {
    SCOPED_TRACE(what);
    doc::Drawing d = read;
    doc::Drawing plain = read;
    std::size_t n = 0;
    for (const auto& ref : read.model->iter()) {
      doc::Entity e = *ref;
      doc::Hatch& h = *e.kind.get_if<doc::Hatch>();
      doc::Hatch without = h;
      without.file_numbers = {};
      EXPECT_EQ(h, without);
      n += h.file_numbers.numbers ? 1 : 0;
      edit(e);
      d.model.mut().push(e);
      e.kind.get_if<doc::Hatch>()->file_numbers = {};
      plain.model.mut().push(e);
    }
    EXPECT_GE(n, 4u);  // the hatches with an angle or scale of their own keep the file's numbers
    const auto edited = tag_pattern_lines(dxf_write::tags(d, dxf::Version::R2018));
    const auto model = tag_pattern_lines(dxf_write::tags(plain, dxf::Version::R2018));
    EXPECT_EQ(only(edited, false), only(model, false));
    EXPECT_NE(only(edited, false), only(as_read, false));
    EXPECT_EQ(only(edited, true), only(turns ? model : as_read, true));
  }
}

TEST(HatchRead, ScaleOfNothingIsRepaired) {
  for (const double s : {0.0, -2.0}) {
    const auto h = hatch(with({S(2, "ANSI31"), R(41, s)}, square_polyline()));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->scale, 1.0) << s;
  }
  const auto nan = hatch(with({S(2, "ANSI31"), S(41, "nan")}, square_polyline()));
  ASSERT_TRUE(nan);
  EXPECT_EQ(nan->scale, 1.0);
}

TEST(HatchRead, MirroredExtrusion) {
  const auto e = entity("HATCH", Tags{S(2, "ANSI31"), R(52, 30), R(230, -1), I(91, 1), I(92, 2), I(72, 1), I(73, 1),
                                  I(93, 2), R(10, 1), R(20, 2), R(42, 0.3), R(10, 5), R(20, 5), I(97, 0)});
  ASSERT_TRUE(e);
  const auto* h = e->second.get_if<doc::Hatch>();
  ASSERT_TRUE(h);
  near(h->loops[0].vertices[0].p, {-1, 2});
  EXPECT_DOUBLE_EQ(h->loops[0].vertices[0].bulge, -0.3);
  EXPECT_NEAR(h->angle, 5 * kPi / 6, 1e-12);
}

// Counts announce far more than the record holds, and curves ask for
// degrees that would take days to evaluate: the reader stays quick.
TEST(HatchRead, HostileCountsStayBounded) {
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(hatch(Tags{I(91, 2000000000), I(92, 2), I(72, 0), I(93, 2000000000), R(10, 0), R(20, 0)}));
  Tags spline = {I(91, 1), I(92, 1), I(93, 1), I(72, 4), I(94, 100000), I(95, 100000), I(96, 100000)};
  for (int i = 0; i < 200; ++i) spline.push_back(R(40, i));
  for (int i = 0; i < 100; ++i) {
    spline.push_back(R(10, i));
    spline.push_back(R(20, i % 7));
  }
  spline.push_back(I(97, 0));
  const auto h = hatch(spline);
  ASSERT_TRUE(h);
  EXPECT_FALSE(h->loops[0].vertices.empty());
  Tags fit = {I(91, 1), I(92, 1), I(93, 1), I(72, 4), I(94, 3), I(95, 0), I(96, 0), I(97, 20000)};
  for (int i = 0; i < 20000; ++i) {
    fit.push_back(R(11, i));
    fit.push_back(R(21, (i * 7919) % 13));
  }
  ASSERT_TRUE(hatch(fit));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

TEST(HelixRead, ParametersFromBothSubclasses) {
  const Tags spline = {S(100, "AcDbSpline"), I(71, 3), R(10, 5), R(20, 0), R(30, 0), R(10, 2), R(20, 0), R(30, 6)};
  const Tags head = {S(100, "AcDbHelix"), R(10, 0), R(20, 0), R(30, 0), R(11, 5), R(21, 0), R(31, 0),
                     R(12, 0), R(22, 0), R(32, 1), R(40, 5), R(41, 3)};
  auto h = helix(with(with(spline, head), {R(42, 2), I(290, 1), I(280, 1)}));
  EXPECT_EQ(h.base_radius, 5);
  EXPECT_EQ(h.top_radius, 2);
  EXPECT_EQ(h.height, 6);
  EXPECT_EQ(h.turns, 3);
  EXPECT_EQ(h.start_angle, 0);
  EXPECT_TRUE(h.ccw);
  EXPECT_EQ(h.constrain, doc::HelixConstrain::Turns);
  h = helix(with(with(spline, head), {I(280, 7)}));  // height from the end point
  EXPECT_EQ(h.height, 6);
  EXPECT_EQ(h.constrain, doc::HelixConstrain::Height);
  h = helix(Tags{S(100, "AcDbHelix"), R(11, 0), R(21, 3), R(40, -5), R(41, 1000)});
  EXPECT_EQ(h.base_radius, 3);
  EXPECT_EQ(h.turns, 500);
  EXPECT_NEAR(h.start_angle, kPi / 2, 1e-15);
  EXPECT_EQ(h.height, 0);
  EXPECT_EQ(h.top_radius, 3);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_read
