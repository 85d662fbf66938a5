// Text and multileader styles, page setups, layouts, blocks and viewport
// configurations: defaults, constructors and JSON values.
#include <gtest/gtest.h>

#include <limits>

#include "doc/block.hpp"
#include "doc/layout.hpp"
#include "doc/mleader_style.hpp"
#include "doc/styles.hpp"
#include "doc/view.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

// Stands in for a non-finite value in the JSON and validity checks below.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A style built without arguments is already the usable "Standard" one, with every flag off.
TEST(TextStyle, Defaults) {
  const TextStyle s;
  EXPECT_EQ(s.name, "Standard");
  EXPECT_EQ(s.font, "Kavrel Stroke");
  EXPECT_EQ(s.big_font, "");
  EXPECT_EQ(s.height, 0.0);
  EXPECT_EQ(s.width_factor, 1.0);
  EXPECT_EQ(s.oblique, 0.0);
  EXPECT_FALSE(s.backwards || s.upside_down || s.vertical || s.annotative);
}

TEST(MLeaderStyle, JsonValueSortedWithNullForNonFinite) {
  // Compares the full text, so a new, renamed or reordered key shows up here.
  EXPECT_EQ(to_json(to_json_value(MLeaderStyle{})),
            R"({"annotative":false,"arrowSize":0.18,"dogleg":0.36,"landingGap":0.09,"name":"Standard",)"
            R"("textHeight":0.18,"textStyle":"Standard"})");
  MLeaderStyle odd;
  odd.arrow_size = kInf;
  // JSON has no way to write infinity. The key stays, with null as its value, so readers still
  // find it.
  EXPECT_TRUE(to_json_value(odd).find("arrowSize")->is_null());
}

TEST(PageSetup, JsonValueSorted) {
  // The middle piece uses the delimiter j because its paper name contains a parenthesis followed
  // by a quote, which would end a plain raw string early.
  EXPECT_EQ(to_json(to_json_value(PageSetup{})),
            R"({"center":false,"device":"None","heightMm":279.4,"landscape":true,"lineweights":true,)"
            R"j("marginsMm":[6.35,6.35,6.35,6.35],"paper":"ANSI A (8.50 x 11.00 Inches)","plotArea":"layout",)j"
            R"("plotStyleTable":"","scale":1.0,"scaleToFit":false,"showPlotStyles":false,"widthMm":215.9})");
}

TEST(Layout, NamedAndTabOrders) {
  // A tab order of 0 is stored as given; named doesn't replace it with a free one.
  const Layout l = Layout::named("Layout3", 0);
  EXPECT_EQ(l.name, "Layout3");
  EXPECT_EQ(l.tab_order, 0u);
  EXPECT_EQ(l.page_setup, PageSetup{});
  EXPECT_TRUE(l.entities.empty());
  EXPECT_FALSE(l.paper_view);

  std::vector<Layout> layouts;
  // The next order is the highest in use plus one, and 1 for an empty list. With 1 and 7 present
  // it is 8, so gaps are not filled.
  EXPECT_EQ(next_tab_order(layouts), 1u);
  layouts.push_back(Layout::named("Layout1", 1));
  layouts.push_back(Layout::named("Layout2", 7));
  EXPECT_EQ(next_tab_order(layouts), 8u);
  layouts.push_back(Layout::named("Last", std::numeric_limits<std::uint32_t>::max()));
  // At the largest value the result stays there; adding one would wrap to 0 and put the new layout
  // first.
  EXPECT_EQ(next_tab_order(layouts), std::numeric_limits<std::uint32_t>::max());

  // The extra parentheses are needed because the preprocessor would take the commas inside the
  // braces as separators of macro arguments.
  EXPECT_TRUE((PaperView{1, 2, 3}.finite()));
  EXPECT_FALSE((PaperView{1, 2, kInf}.finite()));
}

TEST(Block, NamedDecidesAnonymousFromTheFirstByte) {
  // A lone "*" already counts as anonymous, while an asterisk further on does not. The empty name
  // checks that the first byte is not assumed to exist.
  const std::pair<const char*, bool> cases[] = {{"*U12", true}, {"A*B", false}, {"", false}, {"*", true}};
  for (const auto& [name, anonymous] : cases) {
    const Block b = Block::named(name);
    EXPECT_EQ(b.name, name);
    EXPECT_EQ(b.anonymous, anonymous) << name;
    EXPECT_TRUE(b.explodable);
    EXPECT_EQ(b.base, (geom::Vec3{0, 0, 0}));
    EXPECT_TRUE(b.entities.empty());
    EXPECT_FALSE(b.xref_path);
    EXPECT_EQ(b.xref_status, XrefStatus::NotLoaded);
    EXPECT_FALSE(b.overlay || b.annotative);
    EXPECT_EQ(b.units, 0);
  }
}

TEST(Block, XrefStatusTexts) {
  EXPECT_EQ(xref_status_text(XrefStatus::NotLoaded, true), "Not loaded");
  EXPECT_EQ(xref_status_text(XrefStatus::Loaded, true), "Loaded");
  // The flag matters for a loaded reference: without it the text becomes "Unreferenced", while an
  // unloaded one keeps its own text below.
  EXPECT_EQ(xref_status_text(XrefStatus::Loaded, false), "Unreferenced");
  EXPECT_EQ(xref_status_text(XrefStatus::Unloaded, false), "Unloaded");
  EXPECT_EQ(xref_status_text(XrefStatus::NotFound, true), "Not Found");
  EXPECT_EQ(xref_status_text(XrefStatus::Unresolved, true), "Unresolved");
}

TEST(VportConfig, NamesAndAcceptableTiles) {
  // The reserved name is brought to one spelling whatever its case; other names pass through
  // unchanged.
  EXPECT_EQ(vport_config_name("*ACTIVE"), "*Active");
  EXPECT_EQ(vport_config_name("Two"), "Two");
  // Each check below starts from a copy of this accepted tile and changes one value, so a refusal
  // can have only one cause.
  const VportTile good{{0, 0}, {0.5, 1}, {10, 10}, 20, 1.5};
  EXPECT_TRUE(vport_tile_acceptable("*Active", good));
  EXPECT_FALSE(vport_tile_acceptable("", good));
  VportTile t = good;
  // A width of one millionth is above zero but still too thin to be accepted.
  t.upper_right.x = t.lower_left.x + 1e-6;
  EXPECT_FALSE(vport_tile_acceptable("x", t));
  t = good;
  // Tiles must lie within 0 to 1 with a tiny tolerance: 2e-9 over the edge is refused, while 1e-10
  // below it passes in the next case.
  t.upper_right.y = 1.000000002;
  EXPECT_FALSE(vport_tile_acceptable("x", t));
  t = good;
  t.lower_left.x = -1e-10;
  EXPECT_TRUE(vport_tile_acceptable("x", t));
  t = good;
  t.view_height = 0;
  EXPECT_FALSE(vport_tile_acceptable("x", t));
  t = good;
  t.view_center.y = kInf;
  EXPECT_FALSE(vport_tile_acceptable("x", t));

  VportConfig c{"*Active", {good}};
  // One tile under the name "*Active" is not enough; the configuration counts as active once it
  // has a second.
  EXPECT_FALSE(c.is_active());
  c.tiles.push_back(good);
  EXPECT_TRUE(c.is_active());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
