// An entity's reach against what drawing it does: every vertex stored lies
// inside the reach's box, no room asked passes its vertices, it counts the
// expansions made and tells whether glyph records may be left; kinds and
// properties the reach cannot tell have none.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/linetype.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "render/builder.hpp"
#include "render/space.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

// Puts one entity at a time into a fresh drawing, asks for its reach, then draws it with the same
// builder and holds the result against the answer. The box and the vertex count are upper bounds,
// so a loose reach passes and a tight one fails, while the count of expansions must match exactly.
// Entities expected to have no reach are drawn too, but nothing of their list is compared. The
// whole table runs at a fine and a coarse tolerance.
doc::LwPolyline polyline(std::vector<geom::PolyVertex> vertices, bool closed) {
  doc::LwPolyline pl;
  pl.vertices = std::move(vertices);
  pl.closed = closed;
  return pl;
}

TEST(Reach, HoldsWhatDrawingTheEntityStoresAndAsks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  doc::LwPolyline wide = polyline({{{0, 0}}, {{5, 1}}}, false);
  wide.const_width = 0.5;
  // Width that varies along the segment, from 0.2 to 0; like the constant width above, it is
  // expected to have no reach.
  doc::LwPolyline tapered = polyline({{{0, 0}, 0, 0.2, 0}, {{5, 1}}}, false);
  doc::Text text;
  text.insert = {1, 2, 0};
  text.height = 2.5;
  text.value = "Room 12";
  // The variants are copies, so the shared text must be filled in before this point.
  doc::Text turned = text;
  turned.rotation = 2.2;
  turned.oblique = 0.3;
  turned.width_factor = -0.7;
  turned.halign = doc::HAlign::Right;
  turned.valign = doc::VAlign::Top;
  // Far from the insertion point (1, 2): a box worked out from the insertion point alone would
  // miss a text placed by its alignment.
  turned.align_pt = geom::Vec3{-4e5, 3e5, 0};
  doc::Text ruled = text;
  // The %%u pair underlines "Room" and %%o puts a line over "12", so the strokes go below and
  // above the letters.
  ruled.value = "%%uRoom%%u %%o12";
  doc::Text dot = text;
  dot.value = ".";  // as a speck, its box takes more vertices than its stroke
  doc::Text blank = text;
  blank.value = "  ";
  doc::Insert ref;
  ref.block = "B";
  ref.insert = {-3e4, 7, 0};
  ref.rotation = 0.7;
  // Uneven and mirrored, so the box of the block's members cannot be had by moving and turning
  // alone.
  ref.scale = {2, -0.5, 1};
  for (const char* tag : {"NO", "NAME"}) {
    doc::Attrib a;
    a.tag = tag;
    a.text = turned;
    a.text.value = tag;
    ref.attribs.push_back(a);
  }
  // Copied with its two attributes; a second column is all that sets it apart from the reference
  // that has a reach.
  doc::Insert array = ref;
  array.cols = 2;
  doc::Insert missing = ref;
  missing.block = "NONE";
  struct Case {
    const char* name;
    doc::EntityKind kind;
    // Whether a reach is expected at all; the fields after it default to a plain, visible entity
    // drawn on screen.
    bool reached;
    const char* linetype = "ByLayer";
    geom::Vec3 extrusion{0, 0, 1};
    const char* font = nullptr;  // of the Standard style, else the stroke font
    bool visible = true;
    bool plotting = false;
  };
  // Many rows aim at a spot where a box from end points alone would be too small. "arc through
  // zero" runs from 5.5 to 0.4 radians around (-2, 1) with radius 7: its ends reach x = 2.96 and
  // 4.45, but it passes x = 5 at angle 0. The bulge of -2.5 is an arc of about 273 degrees, which
  // swings well outside its chord.
  const Case cases[] = {
      {"line", doc::Line{{1.25, -3, 0}, {-7.5, 4e5, 2}}, true},
      {"line at the origin", doc::Line{{-0.0, 0, 0}, {0, -0.0, 0}}, true},
      {"circle", doc::Circle{{3, -4, 0}, 2.5}, true},
      {"circle far off", doc::Circle{{1e7 + 0.1, -3e6, 0}, 123.456}, true},
      {"huge circle", doc::Circle{{0, 0, 0}, 1e9}, true},
      {"speck of a circle", doc::Circle{{5, 5, 0}, 1e-12}, true},
      {"negative radius", doc::Circle{{5, 5, 0}, -3}, true},
      {"arc", doc::Arc{{2, 1, 0}, 4, 0.3, 2.9}, true},
      {"arc through zero", doc::Arc{{-2, 1, 0}, 7, 5.5, 0.4}, true},
      {"arc far off", doc::Arc{{-8e6, 2e6, 0}, 0.75, 1, 1.5}, true},
      {"open polyline", polyline({{{0, 0}}, {{3, 1}}, {{3, 4}}, {{-1, 2}}}, false), true},
      {"closed polyline", polyline({{{0, 0}}, {{3, 1}}, {{3, 4}}}, true), true},
      {"bulges both ways", polyline({{{0, 0}, 0.4}, {{3, 1}, -2.5}, {{3, 4}, 1}, {{-1, 2}}}, true), true},
      {"nearly straight bulge", polyline({{{0, 0}, 1e-11}, {{3, 1}}}, false), true},
      {"repeated vertex", polyline({{{0, 0}}, {{0, 0}, 0.5}, {{2, 0}}}, false), true},
      {"one vertex", polyline({{{4, 4}}}, false), true},
      {"wide", wide, false},
      {"tapered", tapered, false},
      {"NaN vertex", polyline({{{0, 0}}, {{nan, 1}}, {{3, 4}}}, false), false},
      {"NaN radius", doc::Circle{{0, 0, 0}, nan}, false},
      {"infinite line", doc::Line{{0, 0, 0}, {std::numeric_limits<double>::infinity(), 1, 0}}, false},
      {"dashed", doc::Line{{0, 0, 0}, {10, 0, 0}}, false, "DASHES"},
      {"continuous by name", doc::Circle{{3, -4, 0}, 2.5}, true, "Continuous"},
      {"leaning", doc::Circle{{3, -4, 0}, 2.5}, false, "ByLayer", {0.6, 0, 0.8}},
      {"text", text, true},
      {"turned, slanted, mirrored and aligned text", turned, true},
      {"ruled text", ruled, true},
      {"a dot of text", dot, true},
      {"blank text", blank, true},
      {"leaning text", text, false, "ByLayer", {0.6, 0, 0.8}},
      {"outline font text", text, true, "ByLayer", {0, 0, 1}, "DejaVuSans"},
      {"turned outline font text", turned, true, "ByLayer", {0, 0, 1}, "DejaVuSans"},
      {"a dot of outline font text", dot, true, "ByLayer", {0, 0, 1}, "DejaVuSans"},
      {"blank outline font text", blank, true, "ByLayer", {0, 0, 1}, "DejaVuSans"},
      {"ruled outline font text", ruled, false, "ByLayer", {0, 0, 1}, "DejaVuSans"},
      // A plot fills each glyph with its mesh's triangles.
      {"outline font text in a plot", text, false, "ByLayer", {0, 0, 1}, "DejaVuSans", true, true},
      {"block reference with attributes", ref, true},
      {"dashed block reference", ref, true, "DASHES"},
      {"hidden block reference", ref, false, "ByLayer", {0, 0, 1}, nullptr, false},
      {"array", array, false},
      {"reference to no block", missing, false},
      {"attributes in an outline font", ref, true, "ByLayer", {0, 0, 1}, "DejaVuSans"},
      {"point", doc::Point{{1, 1, 0}}, false},
  };
  for (const double tolerance : {0.001, 0.37}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(tolerance));
      // A new drawing for each row keeps the entity the only one in the model, which the begin()
      // below relies on.
      doc::Drawing d = doc::Drawing::new_metric();
      const double dashes[] = {0.5, -0.25};
      d.linetypes.mut().push_back(doc::Linetype::simple("DASHES", "", dashes));
      if (c.font != nullptr) {
        // Changes every text style, so the text inside the block and the attributes switch font
        // along with a plain text.
        for (doc::TextStyle& style : d.text_styles.mut()) style.font = c.font;
      }
      doc::Block block = doc::Block::named("B");
      block.base = {1, -2, 0};
      for (const doc::EntityKind& kind : {doc::EntityKind(doc::Circle{{0, 0, 0}, 1.5}),
                                          doc::EntityKind(doc::Line{{-2, -2, 0}, {2, 3, 0}}), doc::EntityKind(text)}) {
        doc::Entity member;
        // Members bypass the drawing's add, so each needs a handle taken for it.
        member.handle = d.take_handle().value();
        member.common.layer = "0";
        member.kind = kind;
        block.entities.push(std::move(member));
      }
      d.blocks.mut().insert_or_assign("B", make_cow<doc::Block>(std::move(block)));
      doc::Common common;
      common.linetype = c.linetype;
      common.visible = c.visible;
      // Testing z is enough for unit vectors: it is 1 only for the upright default, and the
      // leaning rows use (0.6, 0, 0.8).
      if (c.extrusion.z != 1) common.set_extrusion(c.extrusion);
      ASSERT_TRUE(d.add(doc::Space::model(), common, c.kind));
      const doc::Entity& e = **d.model->iter().begin();
      BuildOptions opts;
      opts.tolerance = tolerance;
      // On for every row, so that a reach denying glyph records is put to the test.
      opts.glyph_records = true;
      Builder b(d, opts, c.plotting);
      const Ctx ctx = Ctx::top(d, e.handle.value);
      // Asked before drawing, while the builder's list is still empty, so the answer cannot lean
      // on what was stored.
      const std::optional<Reach> r = reach(b, ctx, e);
      // A mismatch ends the whole test, not just this row; the trace above names the row and
      // tolerance.
      ASSERT_EQ(r.has_value(), c.reached);
      entity(b, ctx, e);
      if (!r) continue;
      EXPECT_LE(b.room_asked, r->vertices);
      // One-way: a reach that allows glyph records may be followed by none, but one that rules
      // them out must leave the list without any.
      EXPECT_TRUE(r->glyph_records || b.list.texts.empty());
      EXPECT_EQ(b.list.expanded, r->expanded);
      // The references that get this far all name block B with the same members and attributes,
      // hence one number for them; other kinds expand nothing.
      EXPECT_EQ(b.list.expanded, c.kind.get_if<doc::Insert>() ? 4u : 0u);
      for (const auto* points : {&b.list.points, &b.list.tri_points}) {
        // The edges count as inside and there is no slack, so a box rounded inwards by the last
        // bit fails. A NaN coordinate fails too, as its comparisons are false.
        for (const Vec2 p : *points) {
          EXPECT_TRUE(p.x >= r->box.min.x && p.y >= r->box.min.y && p.x <= r->box.max.x && p.y <= r->box.max.y)
              << p.x << ", " << p.y;
        }
      }
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
