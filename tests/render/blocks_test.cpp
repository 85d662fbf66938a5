// Block references (nested, rotated, scaled, in arrays, with attributes) and
// texts beside them, drawn to the bit.
#include "render/blocks.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "list_hash.hpp"
#include "render/space.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

// Builds one drawing of nested blocks, references and texts, then turns it into a display list
// under each row of a table of build options. A row is judged by the hash of its list against a
// stored value, or, where it names another row, by its picture hash against that row's. The
// helpers above the test only assemble entities. Block members are pushed straight into a block
// and so take their handle by hand, while model entities go through the drawing's add. Handles are
// handed out in the order the entities are made, so a new entity belongs after the existing ones.
doc::Entity member(doc::Drawing& d, doc::EntityKind kind, const char* layer = "0") {
  doc::Entity e;
  e.handle = d.take_handle().value();
  e.common.layer = layer;
  e.kind = std::move(kind);
  return e;
}

doc::Text text(Vec2 at, double height, std::string value, double rotation = 0, const char* style = "Standard") {
  doc::Text t;
  t.insert = {at.x, at.y, 0};
  t.height = height;
  t.value = std::move(value);
  t.rotation = rotation;
  t.style = style;
  return t;
}

doc::Attrib attrib(const char* tag, Vec2 at, double height, std::string value) {
  doc::Attrib a;
  a.tag = tag;
  a.text = text(at, height, std::move(value));
  return a;
}

// Two blocks, one inside the other, on layer 0 and ByBlock properties, with
// stroke and outline texts; a model space of references to them (rotated,
// scaled, mirrored, in arrays, with attributes) among texts of many sizes.
doc::Drawing blocks_and_texts() {
  doc::Drawing d = doc::Drawing::new_metric();
  // Gives L1, L2 and L3 the colour indices 2, 3 and 4, so no two of these layers share a colour.
  for (int k = 1; k <= 3; ++k) {
    doc::Layer l = doc::Layer::named("L" + std::to_string(k));
    l.color = Color::from_index(static_cast<std::uint8_t>(k + 1));
    d.layers.mut().push_back(l);
  }
  // A second style with an outline font: texts that name "Sans" are built from glyph contours, the
  // others from strokes.
  doc::TextStyle sans;
  sans.name = "Sans";
  sans.font = "DejaVuSans";
  d.text_styles.mut().push_back(sans);

  doc::Block inner = doc::Block::named("Inner");
  // The base point is off the origin on purpose: a reference puts this point, not (0, 0), at its
  // insertion point, so a transform that forgets it shifts every member.
  inner.base = {0.5, 0.25, 0};
  {
    doc::Entity by_block = member(d, doc::Line{{-1, -1, 0}, {1, -1, 0}});
    by_block.common.color = Color::by_block();
    inner.entities.push(std::move(by_block));
    inner.entities.push(member(d, doc::Line{{1, -1, 0}, {1, 1, 0}}));
    inner.entities.push(member(d, doc::Circle{{0, 0, 0}, 0.75}));
    // The one member of this block off layer 0: it keeps L2's properties, where layer 0 members
    // take the layer of the reference.
    inner.entities.push(member(d, doc::Arc{{0, 0, 0}, 1.2, 0.3, 2.9}, "L2"));
    doc::LwPolyline pl;
    // The second vertex has bulge 0.5, an arc of 4 * atan(0.5), about 106 degrees, to the third;
    // the other segments are straight.
    pl.vertices = {{{-1, 1}}, {{-0.3, 1.4}, 0.5}, {{0.4, 1.1}}, {{1, 1.3}}};
    inner.entities.push(member(d, pl));
    doc::Attrib def = attrib("TAG", {-1, -1.6}, 0.3, "TAG");
    inner.entities.push(member(d, def));
    inner.entities.push(member(d, text({-0.9, 0.1}, 0.3, "in")));
    inner.entities.push(member(d, text({-0.9, -0.6}, 0.4, "Ab", 0.5, "Sans")));
  }
  d.blocks.mut().insert_or_assign("Inner", make_cow<doc::Block>(std::move(inner)));

  doc::Block outer = doc::Block::named("Outer");
  {
    doc::Insert a;
    a.block = "Inner";
    doc::Entity by_block = member(d, a);
    by_block.common.color = Color::by_block();
    outer.entities.push(std::move(by_block));
    doc::Insert b;
    b.block = "Inner";
    b.insert = {3, 1, 0};
    // Rotation together with uneven scale turns the inner circle and arc into ellipses and, below
    // the outer reference's own turn and scale, gives a sheared transform.
    b.rotation = 0.7;
    b.scale = {1.5, 0.5, 1};
    outer.entities.push(member(d, b, "L3"));
    outer.entities.push(member(d, doc::Circle{{1.5, 0, 0}, 2.5}));
    outer.entities.push(member(d, text({-1, 2}, 0.5, "Outer 7")));
  }
  d.blocks.mut().insert_or_assign("Outer", make_cow<doc::Block>(std::move(outer)));

  for (int i = 0; i < 240; ++i) {
    // The steps 37 and 53 share no factor with 101 and 97, so the entities scatter without
    // repeating a place: i = 1 lands at (62.913, 68.893). The angle grows past many full turns, up
    // to 88.43 radians.
    const double x = (i * 37 % 101) * 1.7 + 0.013 * i, y = (i * 53 % 97) * 1.3 - 0.007 * i, a = i * 0.37;
    doc::Common c;
    c.layer = "L" + std::to_string(1 + i % 3);
    // Cases 0 to 4 overwrite this line; i = 5 keeps it.
    doc::EntityKind kind = doc::Line{{x, y, 0}, {x + 2, y + 0.5, 0}};
    switch (i % 6) {
      case 0: {
        doc::Insert ins;
        ins.block = "Outer";
        ins.insert = {x, y, 0};
        ins.rotation = a;
        // Mixes widths and mirroring: i = 6 gives 1.3 by 1, and i = 30 gives 1.3 by -1, which
        // flips the whole nest.
        ins.scale = {0.5 + (i % 4) * 0.4, i % 5 == 0 ? -1.0 : 1.0, 1};
        ins.attribs.push_back(attrib("TAG", {x - 1, y - 2}, 0.3 + (i % 3) * 0.5, std::to_string(i)));
        doc::Attrib colored = attrib("TAG", {x - 1, y - 3}, 0.2, "Valve");
        if (i % 4 == 0) colored.props.color = Color::from_index(6);
        ins.attribs.push_back(colored);
        if (i % 3 == 0) c.color = Color::from_index(1);
        kind = ins;
        break;
      }
      case 1: {
        doc::Insert ins;
        ins.block = "Inner";
        ins.insert = {x, y, 0};
        ins.rotation = -a;
        ins.scale = {1 + (i % 3) * 0.5, 1 + (i % 2) * 0.25, 1};
        ins.attribs.push_back(attrib("TAG", {x, y - 1}, 0.4, "Room " + std::to_string(i)));
        kind = ins;
        break;
      }
      case 2:
        // Heights spread widely so that one tolerance meets both small and large texts: 0.18 at i
        // = 2, 1.54 at i = 230.
        kind = text({x, y}, 0.02 * (1 + i % 7) * (1 + i % 11), "Room " + std::to_string(i) + " B", i % 4 == 0 ? a : 0);
        break;
      case 3:
        kind = text({x, y}, 0.05 * (1 + i % 9) * (1 + i % 5), "Ab " + std::to_string(i), i % 3 == 0 ? a : 0, "Sans");
        break;
      case 4: {
        doc::Insert ins;
        ins.block = "Inner";
        ins.insert = {x, y, 0};
        ins.rotation = a;
        // For i = 4 this makes 2 columns by 3 rows, six cells; the negative row spacing steps the
        // rows the other way.
        ins.cols = 2 + i % 2;
        ins.rows = 3;
        ins.col_spacing = 2.5;
        ins.row_spacing = -1.75;
        kind = ins;
        break;
      }
      default:
        if (i % 2 == 0) kind = doc::Circle{{x, y, 0}, 0.4 + (i % 5) * 0.3};
        break;
    }
    (void)d.add(doc::Space::model(), c, std::move(kind)).value();
  }
  return d;
}

// The same drawing's lists at several tolerances (texts readable and
// boxed as specks), with glyph records, with the block cache off, plotted,
// built on several threads and in part: each as the unchanged build made it.
// The list built on several threads numbers its kept glyph meshes by piece,
// and the pieces by the processors the machine gives, so it is held to
// draw to the bit what the one-thread list of the same options draws.
TEST(Blocks, ReferencesAndTextsDrawTheirListsToTheBit) {
  const doc::Drawing d = blocks_and_texts();
  // Rows are filled by position, so a new field goes last or every row must change.
  struct Case {
    const char* label;
    double tolerance;
    bool plot = false;
    bool glyph_records = false;
    bool block_cache = true;
    std::uint64_t parallel_from = 0;  // 0: the default
    bool part = false;
    std::uint64_t hash;  // 0: as `same_as` draws
    const char* same_as = nullptr;
  };
  const Case cases[] = {
      {"fine", 0.001, false, false, true, 0, false, 0x2dad8802ae61f54c},
      {"coarse", 0.05, false, false, true, 0, false, 0x4d986a096349437},
      {"specks", 1.0, false, false, true, 0, false, 0x107c616d1cb7ffe2},
      {"records", 0.05, false, true, true, 0, false, 0x919143c3b66c3ff5},
      {"walked", 0.05, false, false, false, 0, false, 0x7fa4cd630ba66a61},
      {"plot", 0.01, true, false, true, 0, false, 0x662ef5ffbb843e82},
      {"threads", 0.05, false, false, true, 16, false, 0, "coarse"},
      {"part", 0.05, false, false, true, 0, true, 0x60a280a91ee15d04},
  };
  // Points into the drawing's own entities, which stay put because the drawing is const and
  // outlives the builds. Half of the 240 are taken.
  std::vector<const doc::Entity*> every_other;
  {
    std::size_t i = 0;
    for (const doc::EntityRef& e : d.model->iter()) {
      if (i++ % 2 == 0) every_other.push_back(&*e);
    }
  }
  std::string printed;
  // Keeps each row's picture hash for later rows to compare with.
  std::map<std::string, std::uint64_t, std::less<>> pictures;
  for (const Case& c : cases) {
    BuildOptions o;
    o.tolerance = c.tolerance;
    o.glyph_records = c.glyph_records;
    o.block_cache = c.block_cache;
    // Zero leaves the threshold BuildOptions starts with; the row that sets it uses 16, well under
    // the model's 240 entities.
    if (c.parallel_from != 0) o.parallel_from = c.parallel_from;
    DisplayList list;
    if (c.part) {
      build_model_part(list, d, every_other, o);
    } else {
      build_space(list, d, doc::Space::model(), o, c.plot);
    }
    // A list cut short by the vertex budget would still hash to something, so this tells that
    // cause apart from a changed drawing.
    EXPECT_FALSE(list.truncated) << c.label;
    pictures[c.label] = test::picture_hash(list);
    if (c.same_as != nullptr) {
      // The row named must stand earlier in the table: at() throws for a label not yet drawn.
      EXPECT_EQ(pictures[c.label], pictures.at(c.same_as)) << c.label;
      continue;
    }
    const std::uint64_t h = test::list_hash(list);
    // Sixteen hex digits hold any 64-bit hash. to_chars writes no terminator or leading zeros, so
    // the string ends at the returned pointer, and "coarse" prints 15 digits.
    char buf[17];
    const auto end = std::to_chars(buf, buf + sizeof(buf), h, 16).ptr;
    printed += std::string(c.label) + " 0x" + std::string(buf, end) + "\n";
    EXPECT_EQ(h, c.hash) << c.label;
  }
  // Repeats no check: when an expectation above has failed, it prints the hashes of all rows held
  // to a stored value together, instead of one at a time.
  EXPECT_FALSE(testing::Test::HasFailure()) << printed;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
