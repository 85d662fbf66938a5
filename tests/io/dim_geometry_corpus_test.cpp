// Dimension geometry to the bit, both as readers take it (the DXF writer,
// EXPLODE, DIMBREAK) and as a build draws it, on the corpus files with
// dimensions and on a table of every kind under many styles: one digest per
// dimension and per drawn list, compared with the references in
// tests/data/io/dim_geometry. A change to how the geometry is held or drawn
// must leave every digest as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/styles.hpp"
#include "dxf_test_util.hpp"
#include "render/dim.hpp"
#include "render/space.hpp"
#include "support/golden.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;
using geom::Vec2;

// FNV-1a over the bits of what is fed in.
struct Digest {
  // Start value of 64-bit FNV-1a. Together with the multiplier in byte() it enters every stored
  // reference, so a change to either changes all digests.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  void byte(unsigned char b) {
    h ^= b;
    h *= 0x100000001b3ULL;
  }
  // Takes the value low byte first by shifting, so the digest does not depend on the byte order of
  // the machine.
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) byte(static_cast<unsigned char>(v >> (8 * i)));
  }
  // Bits, not values: 0.0 and -0.0 compare equal but give different digests, and so does a change
  // in the last place of a coordinate.
  void real(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
  void point(Vec2 p) {
    real(p.x);
    real(p.y);
  }
  // The count goes in before the points so that the borders between lists matter: two points then
  // one do not digest like one then two, though the coordinates are the same.
  void points(std::span<const Vec2> ps) {
    u64(ps.size());
    for (const Vec2 p : ps) point(p);
  }
  void text(std::string_view s) {
    u64(s.size());
    for (const char c : s) byte(static_cast<unsigned char>(c));
  }
};

// The order of the fields is part of the references, and each list is led by its size. A member
// added to the geometry goes unchecked until it is fed in here, and feeding it in changes every
// geometry line.
std::string geometry_digest(const render::DimGeometry& g) {
  Digest d;
  d.u64(g.lines.size());
  for (const auto& l : g.lines) d.points(l);
  d.u64(g.roles.size());
  // Roles enter by their numeric value, so reordering the enumerators changes the digests even
  // when nothing is drawn differently.
  for (const render::LineRole r : g.roles) d.u64(static_cast<std::uint64_t>(r));
  d.u64(g.ext2.size());
  for (const std::size_t i : g.ext2) d.u64(i);
  d.u64(g.fills.size());
  for (const auto& f : g.fills) d.points(f);
  d.u64(g.text_lines.size());
  for (const auto l : g.text_lines) d.points(l);
  d.u64(g.text_contours.size());
  // Two levels of lists: the number of contours per group goes in as well, so moving a contour
  // from one group to the next shows.
  for (const auto group : g.text_contours) {
    d.u64(group.size());
    for (const auto c : group) d.points(c);
  }
  d.u64(g.glyphs.size());
  for (const fonts::TextGlyph& gl : g.glyphs) {
    d.u64(gl.contour);
    d.point(gl.origin);
    d.point(gl.x_axis);
    d.point(gl.y_axis);
    d.u64(gl.ch);
    d.u64(gl.glyph_id);
  }
  d.text(g.plain);
  d.text(g.text);
  d.point(g.text_pos);
  d.real(g.text_rotation);
  d.real(g.text_height);
  return fmt::format("{:016x}", d.h);
}

// The primitives of one owner (every owner when 0), in order, with their
// vertices or corners.
std::string list_digest(const render::DisplayList& l, std::uint64_t owner) {
  Digest d;
  // One buffer lent to corners() for every primitive; each result is digested at once, before the
  // next call gets the buffer again.
  std::vector<Vec2> scratch;
  std::size_t n = 0;
  for (const render::DPrim& p : l.prims) {
    if (owner != 0 && p.owner != owner) continue;
    ++n;
    d.u64(p.owner);
    d.u64(static_cast<std::uint64_t>(p.kind));
    // The cast to 32 bits compiles only while the width is a four-byte type; it compares widths as
    // exactly as real() does coordinates.
    d.u64(std::bit_cast<std::uint32_t>(p.width));
    // Red in the low byte, then green and blue: (1, 2, 3) packs to 0x030201.
    d.u64(p.rgb.r | (p.rgb.g << 8) | (p.rgb.b << 16));
    d.u64(p.contrast ? 1 : 0);
    d.points(l.corners(p, scratch));
  }
  // The count comes last because the filter leaves it unknown until the loop ends. An owner that
  // drew nothing still gets a digest, that of a lone zero, so a dimension that vanishes from the
  // list shows as a changed line.
  d.u64(n);
  return fmt::format("{:016x}", d.h);
}

bool is_dimension(const doc::Entity& e) { return e.kind.get_if<doc::Dimension>() != nullptr; }

// One line per dimension as readers take it, one per dimension drawn at the
// top level, and one for the whole list of model space.
std::string digests_of(const doc::Drawing& drawing) {
  std::string out;
  test::for_each_entity(drawing, [&](const doc::Entity& e) {
    if (!is_dimension(e)) return;
    const auto g = render::dimension_in(drawing, *e.kind.get_if<doc::Dimension>());
    out += fmt::format("geometry {:x} {}\n", e.handle.value, geometry_digest(g));
  });
  render::DisplayList list;
  // The space is built once and then filtered per dimension by owner. The closing list line also
  // covers what the filtered lines leave out: other entities, and the order of primitives between
  // owners.
  render::build_space(list, drawing, doc::Space::model(), render::BuildOptions{}, /*plot=*/false);
  for (const auto& e : drawing.model->iter()) {
    // The handle doubles as the owner filter, so it must not be 0 here: list_digest would then
    // take the whole list.
    if (is_dimension(*e)) out += fmt::format("drawn {:x} {}\n", e->handle.value, list_digest(list, e->handle.value));
  }
  out += fmt::format("list {}\n", list_digest(list, 0));
  return out;
}

// Styles that between them take every branch of the fitting, the end marks,
// suppression, text placement and centre marks.
std::vector<doc::DimStyle> table_styles() {
  // A style's index becomes its row in table_drawing, which sets positions, handles and extras.
  // Inserting a style therefore changes the lines of all later rows; one added at the end moves
  // only the closing Standard row, besides the list line.
  std::vector<doc::DimStyle> out;
  auto add = [&](std::string name, auto set) {
    doc::DimStyle s;
    s.name = std::move(name);
    set(s);
    out.push_back(std::move(s));
  };
  constexpr std::string_view kArrows[] = {"_ClosedFilled", "_ClosedBlank", "_Closed",  "_Dot",      "_DotSmall",
                                          "_DotBlank",     "_Oblique",     "_ArchTick", "_Open",     "_Open90",
                                          "_Open30",       "_Origin",      "_Origin2",  "_Small",    "_BoxFilled",
                                          "_BoxBlank",     "_DatumFilled", "_DatumBlank", "_Integral", "_None"};
  for (const std::string_view a : kArrows) {
    // Only the first end mark varies; the second stays a dot, so the two ends differ in nearly
    // every one of these styles.
    add(fmt::format("Arrow{}", a), [&](doc::DimStyle& s) {
      s.arrow_block1 = std::string(a);
      s.arrow_block2 = "_Dot";
      s.arrow_size = 0.4;
    });
  }
  add("Ticks", [](doc::DimStyle& s) {
    s.tick_size = 0.2;
    s.dim_line_extend = 0.1;
  });
  for (int fit = 0; fit < 4; ++fit) {
    add(fmt::format("Fit{}", fit), [&](doc::DimStyle& s) {
      s.fit = static_cast<std::uint8_t>(fit);
      // Text 0.6 high is taller than the short dimensions (0.3) are long, so the space is tight
      // there and the choice of fit matters.
      s.text_height = 0.6;
    });
  }
  add("Above", [](doc::DimStyle& s) { s.text_above = 1; });
  add("Away", [](doc::DimStyle& s) { s.text_above = 2; });
  add("Below", [](doc::DimStyle& s) { s.text_above = 4; });
  add("Turned", [](doc::DimStyle& s) {
    s.text_inside_horizontal = false;
    s.text_outside_horizontal = false;
  });
  add("Suppressed", [](doc::DimStyle& s) {
    s.suppress_ext1 = true;
    s.suppress_dim2 = true;
  });
  add("Inside", [](doc::DimStyle& s) {
    s.text_inside = true;
    s.force_line_inside = true;
    s.suppress_outside_arrows = true;
  });
  for (int just = 1; just <= 4; ++just) {
    add(fmt::format("Just{}", just), [&](doc::DimStyle& s) { s.text_just = static_cast<std::uint8_t>(just); });
  }
  add("CentreLines", [](doc::DimStyle& s) { s.center_mark = -0.2; });
  add("FixedExt", [](doc::DimStyle& s) {
    s.fixed_ext = true;
    s.fixed_ext_length = 0.5;
  });
  add("ArcAbove", [](doc::DimStyle& s) { s.arc_symbol = 1; });
  add("Tolerance", [](doc::DimStyle& s) {
    s.tolerance = true;
    s.tol_plus = 0.1;
    s.tol_minus = 0.05;
    s.alt = true;
  });
  add("Moved", [](doc::DimStyle& s) { s.text_move = 1; });
  // This text style, and the linetypes Dots and Dashed below, are found by name; table_drawing has
  // to define them under the same names.
  add("Wide", [](doc::DimStyle& s) { s.text_style = "Wide"; });
  add("Dashed", [](doc::DimStyle& s) {
    s.dim_linetype = "Dots";
    s.ext_linetype2 = "Dashed";
    s.dim_line_color = color::Color::from_index(1);
    s.ext_lineweight = 50;
  });
  return out;
}

// Every kind at a short and a long size, under each style, with breaks,
// jogs, inspection frames, oblique extension lines and user texts on some.
doc::Drawing table_drawing() {
  doc::Drawing d = doc::Drawing::bare();
  doc::TextStyle wide;
  wide.name = "Wide";
  wide.width_factor = 1.5;
  wide.oblique = 0.2;
  d.text_styles.push_back(wide);
  for (const auto& [name, dash] : {std::pair{"Dashed", 0.25}, std::pair{"Dots", 0.05}}) {
    doc::Linetype lt;
    lt.name = name;
    lt.elements = {doc::DashElement::plain(dash), doc::DashElement::plain(-0.05)};
    d.linetypes.push_back(lt);
  }
  const std::vector<doc::DimStyle> styles = table_styles();
  for (const doc::DimStyle& s : styles) d.dim_styles.push_back(s);
  auto& store = d.model.mut();
  std::uint64_t handle = 0x1000;
  int row = 0;
  // Runs one step past the last style: that extra row uses Standard, which table_styles does not
  // list.
  for (std::size_t si = 0; si <= styles.size(); ++si) {
    const std::string style = si == styles.size() ? std::string("Standard") : styles[si].name;
    for (int k = 0; k < 10; ++k) {
      for (const double size : {0.3, 4.0}) {
        // Each dimension gets its own origin, 6 apart along a row and 12 between rows: kind 3 at
        // the long size in row 2 starts at (42, 24).
        const double x = k * 12.0 + (size > 1 ? 6 : 0), y = row * 12.0;
        doc::Dimension dim;
        dim.style = style;
        const Vec2 o{x, y};
        auto at = [&](double dx, double dy) { return geom::Vec3{o.x + dx, o.y + dy, 0}; };
        switch (k) {
          case 0:
            dim.kind.v = doc::DimKind::Linear{0.3};
            dim.p13 = at(0, 0);
            dim.p14 = at(size, size / 3);
            dim.defpt = at(0, 1.5);
            break;
          case 1:
            dim.kind.v = doc::DimKind::Aligned{};
            dim.p13 = at(0, 0);
            dim.p14 = at(size, size / 2);
            dim.defpt = at(-0.5, 1);
            dim.marks.oblique = 1.2;
            break;
          case 2:
            dim.kind.v = doc::DimKind::Angular{};
            dim.p13 = at(0, 0);
            dim.p14 = at(size, 0);
            // The same point as p13, so both legs start at one corner; at size 4 they run to (4,
            // 0) and (2.4, 4) from the origin.
            dim.defpt = at(0, 0);
            dim.p15 = at(size * 0.6, size);
            dim.p16 = at(size * 0.7, size * 0.4);
            break;
          case 3:
            dim.kind.v = doc::DimKind::Angular3P{};
            dim.p15 = at(0, 0);
            dim.p13 = at(size, 0);
            dim.p14 = at(-size / 2, size);
            dim.defpt = at(size / 2, size / 2);
            break;
          case 4:
            dim.kind.v = doc::DimKind::Diameter{};
            dim.defpt = at(0, 0);
            dim.p15 = at(size, size / 4);
            break;
          case 5:
            dim.kind.v = doc::DimKind::Radius{};
            dim.defpt = at(0, 0);
            dim.p15 = at(size, -size / 3);
            break;
          case 6:
            dim.kind.v = doc::DimKind::Radius{};
            dim.defpt = at(0, 0);
            dim.p15 = at(size, size);
            dim.marks.jogged = doc::JoggedRadius{at(size * 2, -1), at(size / 2, size / 3)};
            break;
          case 7:
            // The flag alternates by row, since one kind index has to cover both ordinate
            // directions: true in even rows, false in odd ones.
            dim.kind.v = doc::DimKind::Ordinate{(row % 2) == 0};
            dim.defpt = at(-1, -1);
            dim.p13 = at(0, 0);
            dim.p14 = at(size / 3, size);
            break;
          case 8:
            dim.kind.v = doc::DimKind::ArcLength{};
            dim.p15 = at(0, 0);
            dim.p13 = at(size, 0);
            dim.p14 = at(0, size);
            dim.defpt = at(size, size);
            break;
          default:
            dim.kind.v = doc::DimKind::Linear{0};
            dim.p13 = at(0, 0);
            dim.p14 = at(size, 0);
            dim.defpt = at(0, -1.2);
            // At the same height as defpt (-1.2), which puts the jog on the level dimension line,
            // a third of the way along.
            dim.marks.jog_line = at(size / 3, -1.2);
            break;
        }
        // Extras shift by one kind per row, so five successive rows give each kind every extra
        // once, and both sizes share it. Row 2, kind 4 gives 6 % 5 = 1, breaks; a remainder of 0
        // leaves the dimension plain.
        switch ((row + k) % 5) {
          case 1:
            dim.marks.breaks = {{at(size / 2, 1.5), 0.3, false}, {at(0, 0.5), 0.2, true}};
            break;
          case 2:
            // The frame value runs through 0, 1 and 2 with the kind, and even kinds get an empty
            // label.
            dim.marks.inspect = doc::Inspection{static_cast<std::uint8_t>(k % 3), k % 2 ? "A" : "", "50%"};
            break;
          case 3:
            // The <> stands for the measured text. Odd kinds add a suffix; even ones put a height
            // change inside the text, before the measurement.
            dim.text = k % 2 ? "<> mm" : "Text {\\H2x;tall} <>";
            dim.user_text_pos = true;
            dim.text_mid = at(size / 2 + 0.7, 2.5);
            break;
          case 4:
            dim.text_rotation = 0.4;
            dim.overrides["decimals"] = JsonValue(std::int64_t{1});
            break;
          default:
            break;
        }
        doc::Entity e;
        // Handles follow the loop order and appear both in the line labels and in the drawn
        // digests, so reordering the loops changes the reference even if each shape stays the
        // same.
        e.handle = doc::Handle{handle++};
        e.kind = std::move(dim);
        store.push(std::move(e));
      }
    }
    ++row;
  }
  return d;
}

std::string corpus_digests() {
  std::string out;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(test::corpus_dxf_dir())) {
    // The match is case-sensitive: a file ending in .DXF is passed over.
    if (entry.path().extension() == ".dxf") files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the text the same from one machine or run to the
  // next.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    const auto read = io::read(test::file_bytes(f), f.filename().string());
    if (!read) continue;  // files the reader refuses have no dimensions to draw
    const doc::Drawing& d = *read;
    bool any = false;
    test::for_each_entity(d, [&](const doc::Entity& e) { any = any || is_dimension(e); });
    // Files without dimensions get no heading and no list line, so adding one to the corpus leaves
    // the reference as it is.
    if (!any) continue;
    out += "== " + f.filename().string() + "\n" + digests_of(d);
  }
  return out;
}

const fs::path kRoot = fs::path(KAVREL_TEST_DATA_DIR) / "io" / "dim_geometry";

TEST(DimGeometryBits, CorpusDrawingsAsBefore) {
  // A missing corpus fails this test instead of skipping it, and the check has to come first
  // because directory_iterator throws on a directory that does not exist.
  ASSERT_TRUE(fs::is_directory(test::corpus_dxf_dir())) << "no corpus at " << test::corpus_dxf_dir()
                                                        << " (set KAVREL_CORPUS_DIR)";
  const std::string digests = corpus_digests();
  // Catches a corpus directory that exists but yields no dimensions, before an empty text reaches
  // the comparison.
  ASSERT_NE(digests.find("geometry"), std::string::npos) << "no corpus drawing with dimensions";
  EXPECT_TRUE(kavrel::test::matches_golden(kRoot / "corpus", digests));
}

// Builds its drawing in memory, so it needs no corpus and covers the kinds and styles where none
// is installed.
TEST(DimGeometryBits, TableOfKindsAndStylesAsBefore) {
  EXPECT_TRUE(kavrel::test::matches_golden(kRoot / "table", digests_of(table_drawing())));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
