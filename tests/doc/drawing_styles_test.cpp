// Current styles, annotation scales and DIM variables of a drawing.
#include <gtest/gtest.h>

#include <limits>

#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

// These tests check how a drawing turns names and values in its header into the style, scale or
// draw mode in force. Each test builds its own Drawing, edits tables and header variables through
// mut(), then asks the drawing for the resolved answer. State carries over within a test, so later
// expectations depend on the header values set above them.
Entity annotative_text(std::vector<AnnoScale> scales) {
  Text t;
  t.height = 1;
  t.value = "A";
  Common c;
  c.set_anno_scales(std::move(scales));
  return Entity{t, c, Handle(0)};
}

TEST(DrawingStyles, CurrentAnnoScale) {
  Drawing d = Drawing::new_metric();
  d.anno_scales.mut().push_back(AnnoScale("odd", 0, 5));
  // The blanks around the name are ignored in the lookup, and 1:50 gives the factor 50 / 1 = 50.
  d.header.mut().set_str("CANNOSCALE", " 1:50 ");
  const AnnoScale s = d.current_anno_scale();
  EXPECT_EQ(s.name, "1:50");
  EXPECT_EQ(anno_factor(s), 50.0);
  d.header.mut().set_str("CANNOSCALE", "ODD");
  EXPECT_EQ(d.current_anno_scale(), AnnoScale("1:1", 1, 1));
  d.header.mut().set("CANNOSCALE", HVal::from_int(3));  // not text: 1:1
  EXPECT_EQ(d.current_anno_scale().name, "1:1");
  // Dividing -50 by -1 would give 50, so the signs have to be tested before the quotient.
  EXPECT_EQ(anno_factor(AnnoScale("n", -1, -50)), 1.0);
  // 1 divided by the smallest denormal overflows to infinity, which falls back to 1.0. The reverse
  // ratio below is tiny but positive and finite, so it is kept.
  EXPECT_EQ(anno_factor(AnnoScale("tiny", std::numeric_limits<double>::denorm_min(), 1)), 1.0);
  EXPECT_EQ(anno_factor(AnnoScale("sub", 1, std::numeric_limits<double>::denorm_min())),
            std::numeric_limits<double>::denorm_min());
}

TEST(DrawingStyles, CurrentMLineStyle) {
  Drawing d = Drawing::bare();
  MLineStyle other;
  other.name = "Double";
  other.description = "x";
  d.mline_styles.mut().push_back(other);
  // The description "x" proves that the added style was found, despite the blanks and the lower
  // case.
  d.header.mut().set_str("CMLSTYLE", " double ");
  EXPECT_EQ(d.current_mline_style().description, "x");
  d.header.mut().set_str("CMLSTYLE", "missing");
  EXPECT_EQ(d.current_mline_style().name, "STANDARD");
  // With the front entry gone, an unmatched name yields a default-built style, not the remaining
  // "Double".
  d.mline_styles.mut().erase(d.mline_styles.mut().begin());
  EXPECT_EQ(d.current_mline_style(), MLineStyle{});
}

TEST(DrawingStyles, AnnoDraw) {
  Drawing d = Drawing::new_metric();
  const std::vector<AnnoScale> scales{AnnoScale("1:1", 1, 1), AnnoScale("1:50", 1, 50)};
  Entity e = annotative_text(scales);
  const Handle h = *d.add(Space::model(), e.common, e.kind);
  e = *d.entity(h);
  d.header.mut().set_str("CANNOSCALE", "1:50");
  EXPECT_EQ(d.anno_draw(e), AnnoDraw::scaled(50.0));
  // The text carries no 1:100 scale. It is still drawn while all annotations are visible, but with
  // 1.0 rather than 100.
  d.header.mut().set_str("CANNOSCALE", "1:100");
  EXPECT_EQ(d.anno_draw(e), AnnoDraw::scaled(1.0));
  d.header.mut().set("ANNOALLVISIBLE", HVal::from_int(0));
  EXPECT_EQ(d.anno_draw(e), AnnoDraw::hidden());
  d.header.mut().set_str("ANNOALLVISIBLE", "x");  // not an integer: all visible
  EXPECT_EQ(d.anno_draw(e), AnnoDraw::scaled(1.0));

  const Handle p = *d.add(Space::paper("Layout1"), e.common, e.kind);
  EXPECT_EQ(d.anno_draw(*d.entity(p)), AnnoDraw::scaled(1.0));

  // A line stays as stored even though it carries the same scales, and so does a text with an
  // empty scale list.
  Entity plain_line{Line{}, e.common, Handle(0x999)};
  EXPECT_EQ(d.anno_draw(plain_line), AnnoDraw::as_stored());
  Entity unscaled = annotative_text({});
  EXPECT_EQ(d.anno_draw(unscaled), AnnoDraw::as_stored());

  // Factors that agree within the relative tolerance match.
  d.anno_scales.mut().push_back(AnnoScale("near2", 1, 2 + 1e-10));
  d.header.mut().set_str("CANNOSCALE", "near2");
  d.header.mut().set("ANNOALLVISIBLE", HVal::from_int(0));
  // The two factors differ by 1e-10 and count as equal. The result takes the factor of the
  // drawing's current scale, not the entity's plain 2.
  EXPECT_EQ(d.anno_draw(annotative_text({AnnoScale("2:1", 1, 2)})), AnnoDraw::scaled(2 + 1e-10));
  EXPECT_EQ(d.anno_draw(annotative_text({AnnoScale("x", 1, 2.001)})), AnnoDraw::hidden());
}

TEST(DrawingStyles, AnnotativeByStyle) {
  Drawing d = Drawing::bare();
  d.text_styles.mut()[0].annotative = true;
  Text t;
  t.style = "STANDARD";
  EXPECT_TRUE(d.annotative_by_style(Entity{t, Common{}, Handle(1)}));
  t.style = "missing";
  EXPECT_FALSE(d.annotative_by_style(Entity{t, Common{}, Handle(1)}));
  Hatch h;
  const Entity hatch{h, Common{}, Handle(2)};
  EXPECT_FALSE(d.annotative_by_style(hatch));
  // Hatches take the answer from this header variable. The text "1" is read as a number, while
  // "yes" counts as off.
  d.header.mut().set_str("HPANNOTATIVE", "1");
  EXPECT_TRUE(d.annotative_by_style(hatch));
  d.header.mut().set_str("HPANNOTATIVE", "yes");
  EXPECT_FALSE(d.annotative_by_style(hatch));
  Block b = Block::named("B");
  b.annotative = true;
  d.blocks.mut().emplace("B", make_cow<Block>(std::move(b)));
  Insert ins;
  // An insert takes the flag from its block, which is found although the case differs.
  ins.block = "b";
  EXPECT_TRUE(d.annotative_by_style(Entity{ins, Common{}, Handle(3)}));
  EXPECT_FALSE(d.annotative_by_style(Entity{Line{}, Common{}, Handle(4)}));
}

TEST(DrawingStyles, DimOverrides) {
  Drawing d = Drawing::new_imperial();
  EXPECT_TRUE(d.dim_overrides().empty());
  d.header.mut().set("DIMSCALE", HVal::from_real(2.0));
  d.header.mut().set("DIMASZ", HVal::from_real(0.18));  // equal to the style
  d.header.mut().set_str("DIMTXSTY", "STANDARD");       // equal ignoring case
  // Only DIMSCALE departs from the current style, so it alone is reported, under the key "scale".
  const JsonObject o = d.dim_overrides();
  EXPECT_EQ(to_json(JsonValue(o)), R"({"scale":2.0})");
  // Without a matching style there is nothing to compare against, so the result is empty although
  // DIMSCALE is still 2.0.
  d.header.mut().set_str("DIMSTYLE", "nope");
  EXPECT_TRUE(d.dim_overrides().empty());
}

TEST(DrawingStyles, SyncDimVars) {
  Drawing d = Drawing::new_imperial();
  d.dim_styles.mut()[0].decimals = 2;
  d.header.mut().set("DIMDEC", HVal::from_int(7));
  d.header.mut().set("DIMASZ", HVal::from_real(9));
  d.header.mut().set("DIMCLRD", HVal::from_int(1));     // a colour object in the style
  d.header.mut().set("DIMTIX", HVal::from_int(1));      // a boolean in the style
  d.header.mut().set("DIMPOST", HVal::from_point({}));  // points are never kept
  // Syncing runs from style to header: DIMDEC goes from 7 back to 2, and a false flag becomes
  // integer 0. Variables whose style value has no plain header form are dropped.
  d.sync_dim_vars();
  EXPECT_EQ(*d.header->get("DIMDEC"), HVal::from_int(2));
  EXPECT_EQ(*d.header->get("DIMASZ"), HVal::from_real(0.18));
  EXPECT_EQ(d.header->get("DIMCLRD"), nullptr);
  EXPECT_EQ(*d.header->get("DIMTIX"), HVal::from_int(0));
  EXPECT_EQ(d.header->get("DIMPOST"), nullptr);
  EXPECT_EQ(d.header->get("DIMGAP"), nullptr);  // not added
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
