// MTEXT laid out once and placed later: the same layout, to the bit, as
// laying it out at its insertion point and rotation.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fonts/mtext.hpp"
#include "test_fonts.hpp"

namespace kavrel::fonts {
namespace {
namespace KAVREL_UNITY_ID {

// Every coordinate's bits, so that a sign of zero or a last digit counts.
void append_bits(std::vector<std::uint64_t>& out, std::span<const Vec2> points) {
  for (const Vec2 p : points) {
    out.push_back(std::bit_cast<std::uint64_t>(p.x));
    out.push_back(std::bit_cast<std::uint64_t>(p.y));
  }
}

// Flattens a layout into integers so one vector comparison checks everything. Comparing bits also
// lets a NaN equal the same NaN, which comparing doubles would not. Polylines and contours go in
// as bare points, without their lengths, and the text of the lines is left out, so tests compare
// `lines` separately.
std::vector<std::uint64_t> bits_of(const MTextLayout& lay) {
  std::vector<std::uint64_t> out;
  for (const MTextPiece& piece : lay.pieces) {
    // The added 2^40 keeps a colour whose value is 0 apart from a piece without colour, which is
    // written as 0.
    out.push_back(piece.color ? piece.color->value + (std::uint64_t{1} << 40) : 0);
    append_bits(out, piece.shaped.polylines.points());
    append_bits(out, piece.shaped.contours.points());
    for (const TextGlyph& g : piece.shaped.glyphs) {
      append_bits(out, std::vector<Vec2>{g.origin, g.x_axis, g.y_axis});
      out.push_back(g.contour);
      out.push_back(g.glyph_id);
    }
    out.push_back(std::bit_cast<std::uint64_t>(piece.shaped.advance));
  }
  append_bits(out, std::vector<Vec2>{lay.bounds.min, lay.bounds.max});
  return out;
}

// Wraps the run in a single uncoloured piece, then adds each polyline's point count and each
// group's contour count, so the same points split differently compare unequal.
std::vector<std::uint64_t> bits_of(const Shaped& run) {
  MTextLayout lay;
  lay.pieces.push_back({run, std::nullopt});
  std::vector<std::uint64_t> out = bits_of(lay);
  for (std::size_t i = 0; i < run.polylines.size(); ++i) out.push_back(run.polylines[i].size());
  for (std::size_t i = 0; i < run.contours.size(); ++i) out.push_back(run.contours[i].size());
  return out;
}

// The pieces of a layout appended one after another to `run`.
Shaped joined(Shaped run, const MTextLayout& lay) {
  // extend() takes an rvalue, so each piece is copied first and the layout stays whole for the
  // later comparisons. It also renumbers glyph records past the groups already in the run and
  // keeps the run's own advance.
  for (const MTextPiece& piece : lay.pieces) run.extend(Shaped(piece.shaped));
  return run;
}

TEST(MTextDraft, PlacedDraftIsTheLayoutAtItsPlace) {
  const FontBytes sans = test::require_font(test::kDejaVuSans);
  if (!sans) return;
  const char* const contents[] = {
      "12.50",
      "{\\H0.7x;\\S+0.10^-0.05;}",
      "%%c25 [0.98]",
      "\\C1;red \\C5;blue\\Pnext line",
      "\\pxi-2,l2;list\\Pitem two",  // the paragraph path
      "",
  };
  struct Where {
    Vec2 insertion;
    double rotation;
  } const places[] = {
      {{0, 0}, 0.0},
      {{3.25, -7.5}, 0.0},
      {{1e6, 2e5}, 1.1},
      {{-4, 9}, -2.9},
      {{0, 0}, std::numeric_limits<double>::quiet_NaN()},
  };
  for (const bool outline : {false, true}) {
    for (const char* c : contents) {
      for (const Where& at : places) {
        SCOPED_TRACE(std::string(c) + (outline ? " outline" : " stroke") + " at rotation " +
                     std::to_string(at.rotation));
        MTextParams p;
        p.height = 2.5;
        p.attach = 5;
        p.width_factor = 0.9;
        p.oblique = 0.2;
        if (outline) p.font = TextFont{sans, 0};
        // Drafted while `p` still has its default insertion and rotation; both are set only after
        // this, so the draft cannot depend on the place.
        mtext::MTextDraft draft = mtext::draft_mtext(c, p);
        EXPECT_TRUE(draft.layout.pieces.empty());
        const MTextLayout measured = mtext::layout_mtext_with(c, p);
        // The draft's own layout carries just the lines and the bounds measured at the default
        // place, so it is compared with a layout that has no pieces.
        EXPECT_EQ(bits_of(draft.layout), bits_of(MTextLayout{{}, {}, measured.bounds}));
        EXPECT_EQ(draft.layout.lines, measured.lines);
        p.insertion = at.insertion;
        p.rotation = at.rotation;
        const MTextLayout direct = mtext::layout_mtext_with(c, p);
        // A kept draft places alike however often, and as one run after
        // another run (its glyph records renumbered past that run's).
        for (int again = 0; again < 2; ++again) {
          const MTextLayout kept = mtext::place_draft(std::as_const(draft), at.insertion, at.rotation);
          EXPECT_EQ(bits_of(kept), bits_of(direct));
          EXPECT_EQ(kept.lines, direct.lines);
        }
        // `p` already holds the place here. Starting from a run that is not empty makes
        // append_placed() shift the contour indices.
        const Shaped before = mtext::layout_mtext_with("ab\\Pc", p).pieces.front().shaped;
        Shaped run = before;
        mtext::append_placed(run, draft, at.insertion, at.rotation);
        EXPECT_EQ(bits_of(run), bits_of(joined(before, direct)));
        // Moving from the draft must come last, since the placements above still read it.
        const MTextLayout placed = mtext::place_draft(std::move(draft), at.insertion, at.rotation);
        EXPECT_EQ(bits_of(placed), bits_of(direct));
        EXPECT_EQ(placed.lines, direct.lines);
      }
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::fonts
