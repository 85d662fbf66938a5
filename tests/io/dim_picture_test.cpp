// Dimensions of another program's drawing as we draw them, beside the
// picture block that program stored with each: the text states the same
// length, and an ordinate leader follows the picture's path. Where our
// drawing rules differ from that program's pictures, the tests name the
// difference. Fixture: the shared corpus (a-sample, architectural units).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "dxf_test_util.hpp"
#include "fonts/mtext.hpp"
#include "render/dim.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

const doc::Dimension* dimension_at(const doc::Drawing& d, std::uint64_t handle) {
  const auto e = d.entity(doc::Handle{handle});
  return e ? e->kind.get_if<doc::Dimension>() : nullptr;
}

struct Picture {
  std::vector<doc::Line> lines;
  std::vector<std::string> texts;  // plain
};

Picture picture_of(const doc::Drawing& d, const doc::Dimension& dim) {
  Picture out;
  if (!dim.block) return out;
  const auto& block = d.block(*dim.block);
  if (!block) return out;
  for (const auto& e : block->entities.iter()) {
    if (const auto* l = e->kind.get_if<doc::Line>()) out.lines.push_back(*l);
    if (const auto* t = e->kind.get_if<doc::MText>()) out.texts.push_back(fonts::mtext::plain_mtext(t->contents));
  }
  return out;
}

std::optional<double> whole(std::string_view s) {
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Inches of a plain feet-and-inches text: 4'-1/4", 4'-0 1/4", 1/4", 5'.
std::optional<double> inches_of(std::string_view s) {
  double total = 0;
  if (const auto q = s.find('\''); q != std::string_view::npos) {
    const auto feet = whole(s.substr(0, q));
    if (!feet) return std::nullopt;
    total += 12 * *feet;
    s.remove_prefix(q + 1);
    if (s.starts_with('-')) s.remove_prefix(1);
  }
  if (s.empty()) return total;
  if (!s.ends_with('"')) return std::nullopt;
  s.remove_suffix(1);
  if (const auto sp = s.find(' '); sp != std::string_view::npos) {
    const auto w = whole(s.substr(0, sp));
    if (!w) return std::nullopt;
    total += *w;
    s.remove_prefix(sp + 1);
  }
  if (const auto slash = s.find_first_of("/#"); slash != std::string_view::npos) {
    const auto n = whole(s.substr(0, slash)), den = whole(s.substr(slash + 1));
    if (!n || !den || *den == 0) return std::nullopt;
    return total + *n / *den;
  }
  const auto w = whole(s);
  if (!w) return std::nullopt;
  return total + *w;
}

const char* const kSamples[] = {"a-sample_AC1018_ascii.dxf", "a-sample_AC1027_ascii.dxf",
                                "a-sample_AC1032_ascii.dxf"};

// The aligned dimension 527 measures 48.36 in architectural units to 1/4
// with zero inches suppressed (DIMZIN 8). Like the picture, the text keeps
// the zero whole inch before the fraction under feet (4'-0 1/4"): only inches
// that are exactly zero are suppressed.
TEST(DimPicture, ArchitecturalTextStatesThePicturesLength) {
  for (const char* name : kSamples) {
    SCOPED_TRACE(name);
    const std::string bytes = test::file_bytes(test::corpus_dxf_dir() / name);
    ASSERT_FALSE(bytes.empty()) << "no corpus (set KAVREL_CORPUS_DIR)";
    const doc::Drawing d = test::open(bytes);
    const doc::Dimension* dim = dimension_at(d, 0x527);
    ASSERT_NE(dim, nullptr);
    const Picture pic = picture_of(d, *dim);
    ASSERT_EQ(pic.texts.size(), 1u);
    const std::string ours = render::dimension_in(d, *dim).plain;
    EXPECT_EQ(ours, "4'-0 1/4\"");
    EXPECT_EQ(ours, pic.texts[0]);
    const auto theirs_in = inches_of(pic.texts[0]), ours_in = inches_of(ours);
    ASSERT_TRUE(theirs_in.has_value()) << pic.texts[0];
    ASSERT_TRUE(ours_in.has_value()) << ours;
    EXPECT_EQ(*ours_in, 48.25);
    EXPECT_EQ(*ours_in, *theirs_in) << pic.texts[0];
  }
}

// Ordinate leaders (525 measures Y, 526 X) follow the picture's jogged path.
// Our leader starts at the feature point and ends at the leader's end point;
// the picture starts one extension-line offset (DIMEXO 0.625) off the
// feature and, with the text above the line, runs on under the text.
TEST(DimPicture, OrdinateLeaderFollowsThePicturesPath) {
  constexpr double kExo = 0.625;
  for (const char* name : kSamples) {
    const std::string bytes = test::file_bytes(test::corpus_dxf_dir() / name);
    ASSERT_FALSE(bytes.empty()) << "no corpus (set KAVREL_CORPUS_DIR)";
    const doc::Drawing d = test::open(bytes);
    for (const std::uint64_t handle : {0x525u, 0x526u}) {
      SCOPED_TRACE(fmt::format("{} {:X}", name, handle));
      const doc::Dimension* dim = dimension_at(d, handle);
      ASSERT_NE(dim, nullptr);
      const Picture pic = picture_of(d, *dim);
      ASSERT_EQ(pic.lines.size(), 3u);
      const render::DimGeometry g = render::dimension_in(d, *dim);
      ASSERT_FALSE(g.lines.empty());
      const std::vector<Vec2>& leader = g.lines.front();
      ASSERT_EQ(leader.size(), 4u);
      const Vec2 feature = dim->p13.xy(), end = dim->p14.xy();
      const Vec2 along = leader[1] - leader[0];
      const Vec2 axis = along.unit();
      EXPECT_LT(leader.front().dist(feature), 1e-9);
      EXPECT_LT(leader.back().dist(end), 1e-9);
      EXPECT_LT(pic.lines[0].a.xy().dist(feature + axis * kExo), 1e-3);
      // The jog: the same two corners.
      EXPECT_LT(leader[1].dist(pic.lines[0].b.xy()), 1e-3);
      EXPECT_LT(leader[2].dist(pic.lines[1].b.xy()), 1e-3);
      // The last leg lies on the picture's, which reaches beyond our end.
      const Vec2 a = pic.lines[2].a.xy(), b = pic.lines[2].b.xy();
      EXPECT_LT(std::fabs((b - a).cross(end - a)), 1e-3 * (b - a).length());
      EXPECT_GT((b - a).dot(b - end), 0.0);
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
