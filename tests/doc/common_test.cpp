// Handles, common properties, lineweight and transparency texts, and the
// header variable lookup.
#include "doc/common.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "doc/handle.hpp"
#include "doc/header.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

TEST(Handle, ParseHexTable) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> want;
  };
  const Case cases[] = {
      {" 1a2 ", 0x1A2},
      {"\u00a01A2\u3000", 0x1A2},  // Unicode white space is trimmed too
      {"+FF", 0xFF},
      {"0", 0},
      {"FFFFFFFFFFFFFFFF", UINT64_MAX},
      {"00000000000000000001", 1},  // nineteen zeros, then 1
      {"10000000000000000", std::nullopt},  // 2^64
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"0x10", std::nullopt},
      {"1G", std::nullopt},
      {"++1", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = Handle::parse_hex(c.text);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << '"' << c.text << '"';
      EXPECT_EQ(got->value, *c.want) << '"' << c.text << '"';
    } else {
      EXPECT_FALSE(got.has_value()) << '"' << c.text << '"';
    }
  }
}

TEST(Handle, TextForms) {
  EXPECT_EQ(Handle(26).hex(), "1A");
  EXPECT_EQ(Handle(26).debug(), "Handle(26)");
  EXPECT_EQ(Handle(0).hex(), "0");
  EXPECT_EQ(Handle(UINT64_MAX).hex(), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(Handle::parse_hex(Handle(0xABCDEF).hex()), Handle(0xABCDEF));
  EXPECT_LT(Handle(2), Handle(10));
}

TEST(Common, Defaults) {
  const Common c;
  EXPECT_EQ(c.layer, "0");
  EXPECT_EQ(c.color, color::Color::by_layer());
  EXPECT_EQ(c.linetype, "ByLayer");
  EXPECT_EQ(c.lineweight, Lineweight::by_layer());
  EXPECT_EQ(c.ltscale, 1.0);
  EXPECT_EQ(c.transparency, Transparency::by_layer());
  EXPECT_TRUE(c.visible);
  EXPECT_EQ(c.thickness(), 0.0);
  EXPECT_EQ(c.extrusion(), (geom::Vec3{0, 0, 1}));
  EXPECT_EQ(c.plot_style(), "ByLayer");
  EXPECT_TRUE(c.anno_scales().empty());
}

TEST(Common, EqualityFollowsIeeeAndVariants) {
  Common a;
  Common b;
  b.set_thickness(-0.0);
  EXPECT_EQ(a, b);
  b.set_thickness(std::numeric_limits<double>::quiet_NaN());
  EXPECT_NE(b, b);
  Common c;
  c.layer = "Walls";
  Common d = c;
  d.layer = "walls";  // names compare byte by byte here
  EXPECT_NE(c, d);
  Common e;
  e.lineweight = Lineweight::mm100(0);
  EXPECT_NE(e, a);
  EXPECT_NE(Lineweight::default_weight(), Lineweight::by_layer());
  EXPECT_NE(Transparency::percent(0), Transparency::by_layer());
  Common f;
  f.anno_scales_mut().emplace_back("1:50", 1.0, 50.0);
  Common g = f;
  EXPECT_EQ(f, g);
  g.anno_scales_mut()[0].name = "1:20";
  EXPECT_EQ(f.anno_scales()[0].name, "1:50");  // deep copy
}

// The rare properties live in a box that is null while all are default:
// values set, copied, set back and compared must behave as plain fields,
// down to the sign of a zero.
TEST(Common, RarePropertiesActAsPlainFields) {
  Common a;
  a.set_thickness(2.5);
  a.set_extrusion({0, 0, -1});
  a.set_plot_style("Thick");
  a.anno_scales_mut().emplace_back("1:2", 1.0, 2.0);
  const Common copy = a;
  EXPECT_EQ(copy.thickness(), 2.5);
  EXPECT_EQ(copy.extrusion(), (geom::Vec3{0, 0, -1}));
  EXPECT_EQ(copy.plot_style(), "Thick");
  ASSERT_EQ(copy.anno_scales().size(), 1u);
  EXPECT_EQ(copy, a);

  // Set back to the defaults: equal to a fresh value, and so is its copy.
  Common b = a;
  b.set_thickness(0.0);
  b.set_extrusion({0, 0, 1});
  b.set_plot_style("ByLayer");
  b.anno_scales_mut().clear();
  EXPECT_EQ(b, Common{});
  EXPECT_EQ(Common(b), Common{});
  Common assigned;
  assigned = b;
  EXPECT_EQ(assigned, Common{});

  // -0.0 compares equal to 0.0 but is kept through copies.
  Common z;
  z.set_thickness(-0.0);
  z.extrusion_mut().x = -0.0;
  const Common zc = z;
  EXPECT_TRUE(std::signbit(zc.thickness()));
  EXPECT_TRUE(std::signbit(zc.extrusion().x));
  EXPECT_EQ(zc, Common{});

  // Moves leave the target with the values.
  Common moved = std::move(a);
  EXPECT_EQ(moved, copy);
}

TEST(Lineweight, Names) {
  EXPECT_EQ(Lineweight::by_layer().name(), "ByLayer");
  EXPECT_EQ(Lineweight::by_block().name(), "ByBlock");
  EXPECT_EQ(Lineweight::default_weight().name(), "Default");
  EXPECT_EQ(Lineweight::mm100(0).name(), "0.00 mm");
  EXPECT_EQ(Lineweight::mm100(5).name(), "0.05 mm");
  EXPECT_EQ(Lineweight::mm100(25).name(), "0.25 mm");
  EXPECT_EQ(Lineweight::mm100(211).name(), "2.11 mm");
  EXPECT_EQ(Lineweight::mm100(65535).name(), "655.35 mm");
}

TEST(Transparency, Names) {
  EXPECT_EQ(Transparency::by_layer().name(), "ByLayer");
  EXPECT_EQ(Transparency::by_block().name(), "ByBlock");
  EXPECT_EQ(Transparency::percent(0).name(), "0");
  EXPECT_EQ(Transparency::percent(9).name(), "9");
  EXPECT_EQ(Transparency::percent(10).name(), "10");
  EXPECT_EQ(Transparency::percent(255).name(), "255");
}

TEST(AnnoScale, FactorFallsBackToOne) {
  EXPECT_EQ(AnnoScale("1:50", 1, 50).factor(), 50.0);
  EXPECT_EQ(AnnoScale("bad", 0, 50).factor(), 1.0);
  EXPECT_EQ(AnnoScale("neg", 1, -2).factor(), 1.0);
  EXPECT_EQ(AnnoScale("nan", std::nan(""), 1).factor(), 1.0);
  const AnnoScale kept("x", 0, -3);  // stored unchanged
  EXPECT_EQ(kept.paper_units, 0.0);
  EXPECT_EQ(kept.drawing_units, -3.0);
}

TEST(Header, GetNormalisesTheName) {
  Header h;
  h.set("$$dimScale", HVal::from_real(2.5));
  ASSERT_NE(h.get("DIMSCALE"), nullptr);
  EXPECT_EQ(*h.get("$dimscale")->if_real(), 2.5);
  EXPECT_EQ(h.get("DIMSCALE")->kind(), HVal::Kind::Real);
  EXPECT_EQ(h.get("DIMSCAL"), nullptr);
  h.set("DIMSCALE", HVal::from_int(3));  // replaces, whatever the kind
  EXPECT_EQ(h.vars().size(), 1u);
  EXPECT_EQ(*h.get("dimscale")->if_int(), 3);
  h.set("ÄCLAYER", HVal::from_str("0"));  // only ASCII letters change case
  EXPECT_NE(h.get("Äclayer"), nullptr);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
