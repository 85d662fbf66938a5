// Right-to-left and complex-script lines: directional runs in display order,
// split by the face that can draw each character, shaped with HarfBuzz (or
// drawn with the stroke font and missing-glyph boxes).
#include "fonts/complex.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include <hb.h>
#include <unicode/uchar.h>

#include "base/utf8.hpp"
#include "fonts/bidi.hpp"
#include "fonts/chars.hpp"
#include "fonts/ft_face.hpp"
#include "fonts/place.hpp"
#include "fonts/stroke.hpp"

namespace kavrel::fonts::complex {

namespace {

// Shapes a line of text into placed outlines, stroke polylines and an advance, starting from
// shape(). The line is cut into bidirectional runs in display order, and each run into pieces that
// share one source: the given face, a fallback face, the stroke font or missing-glyph boxes. A
// Drawer carries the pen from left to right across the pieces, and underlines and overlines are
// made last from the extents it collected. HarfBuzz fonts, the shaping buffer and glyph scratch
// space are kept per thread, so their contents last only until the next piece is shaped on that
// thread. This constant is the longest line shape() accepts, in decoded characters.
constexpr std::size_t kMaxChars = 10'000;

// [SECTION] HarfBuzz handles

// One thread's HarfBuzz font for a face. Building a font, and the shaping
// plan HarfBuzz caches on it, costs far more than shaping a short piece, so
// a few are kept per thread (hb_font_t must not be shared between threads
// while it is being set up).
struct HbFace {
  FontBytes data;  // keeps the bytes the blob points into alive
  std::uint32_t index = 0;
  hb_font_t* font = nullptr;
  unsigned upem = 1000;
  bool joining = false;  // the face has the OpenType joining features
};

// Owns up to eight HarfBuzz fonts and one buffer, and is not copyable because the destructor frees
// raw handles. A pointer from get() stays good only until later misses come round to its slot
// again.
class HbCache {
 public:
  HbCache() : buffer_(hb_buffer_create()) {}
  ~HbCache() {
    // Fonts are destroyed here, before the members are, so the font bytes still exist while
    // HarfBuzz lets go of them.
    for (HbFace& f : faces_)
      if (f.font) hb_font_destroy(f.font);
    hb_buffer_destroy(buffer_);
  }
  HbCache(const HbCache&) = delete;
  HbCache& operator=(const HbCache&) = delete;

  // Matches by the address of the bytes and the face index. The slot holds the bytes, so their
  // address cannot be taken over by another font while the entry lives. Null when there are no
  // bytes or their size does not fit HarfBuzz's unsigned length.
  const HbFace* get(const ttf::Face& face) {
    for (const HbFace& f : faces_)
      if (f.font && f.data.get() == face.data.get() && f.index == face.face_index) return &f;
    if (!face.data || face.data->empty() ||
        face.data->size() > std::numeric_limits<unsigned>::max())
      return nullptr;
    // Slots are replaced in turn, not by last use: the ninth distinct face takes the place of the
    // first.
    HbFace& slot = faces_[next_];
    next_ = (next_ + 1) % faces_.size();
    // The old font goes before the slot is reset, since resetting drops the bytes its blob points
    // into.
    if (slot.font) hb_font_destroy(slot.font);
    slot = HbFace{};
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(face.data->data()),
                                     static_cast<unsigned>(face.data->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hf = hb_face_create(blob, face.face_index);
    // The face holds its own reference to the blob, and the font one to the face, so destroying
    // the font later releases all three.
    hb_blob_destroy(blob);
    // At least 1, because face_piece() divides by it.
    slot.upem = std::max(hb_face_get_upem(hf), 1u);
    slot.font = hb_font_create(hf);
    hb_face_destroy(hf);
    slot.data = face.data;
    slot.index = face.face_index;
    slot.joining = face.has_joining_features();
    return &slot;
  }

  hb_buffer_t* buffer() const noexcept { return buffer_; }

 private:
  std::array<HbFace, 8> faces_;
  std::size_t next_ = 0;
  hb_buffer_t* buffer_;
};

HbCache& hb_cache() {
  thread_local HbCache cache;
  return cache;
}

// One thread's glyphs and outlines of the piece being drawn, their room
// kept.
struct PieceRoom {
  std::vector<std::uint32_t> ids;
  std::vector<ttf::OutlineRef> outlines;
};
PieceRoom& piece_room() {
  thread_local PieceRoom room;
  return room;
}

// The script of the piece: the first character with a real script.
hb_script_t guess_script(std::span<const std::pair<char32_t, std::uint32_t>> chars) {
  // Spaces, digits and most punctuation have the common script and marks often the inherited one,
  // so a piece that starts with them is still shaped by the rules of its first letter.
  hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
  for (const auto& [c, cluster] : chars) {
    const hb_script_t s = hb_unicode_script(uf, c);
    if (s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN) return s;
  }
  return HB_SCRIPT_COMMON;
}

// [SECTION] Pieces

// Where the characters of a piece are drawn from.
struct Src {
  enum class Kind : std::uint8_t { Stroke, Missing, ZeroWidth, Face };
  Kind kind = Kind::Stroke;
  ttf::Face face;  // for Kind::Face

  static Src of(Kind k) { return Src{k, {}}; }
  static Src of(ttf::Face f) { return Src{Kind::Face, std::move(f)}; }
  const ttf::Face* face_or_null() const noexcept { return kind == Kind::Face ? &face : nullptr; }
  // The face counts only for Kind::Face. shape() joins neighbouring characters into one piece when
  // their sources are equal.
  bool operator==(const Src& o) const noexcept {
    return kind == o.kind && (kind != Kind::Face || face == o.face);
  }
};

struct Piece {
  Src src;
  std::size_t start = 0;
  std::size_t end = 0;
};

bool is_nsm(char32_t c) noexcept {
  return c <= 0x10FFFF && u_charDirection(static_cast<UChar32>(c)) == U_DIR_NON_SPACING_MARK;
}

// Used for stroke glyphs only; HarfBuzz mirrors characters itself when shaping right to left.
char32_t mirrored(char32_t c) noexcept {
  static constexpr std::pair<char32_t, char32_t> kPairs[] = {
      {U'(', U')'}, {U'<', U'>'}, {U'[', U']'}, {U'{', U'}'}, {U'«', U'»'}, {U'‹', U'›'}, {U'≤', U'≥'}};
  for (const auto& [a, b] : kPairs) {
    if (c == a) return b;
    if (c == b) return a;
  }
  return c;
}

// Arabic letters as presentation forms, for a face that cannot join them
// itself: (character, cluster) pairs for the shaper's buffer.
std::vector<std::pair<char32_t, std::uint32_t>> buffer_chars(const ttf::Face& face, bool joining,
                                                             std::span<const DecodedChar> chars,
                                                             std::size_t start, std::size_t end) {
  // Clusters are indices into the whole line, not the piece, so face_piece() can look up a glyph's
  // underline and overline with them.
  const auto cluster = [](std::size_t i) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(i, std::numeric_limits<std::uint32_t>::max()));
  };
  std::vector<std::pair<char32_t, std::uint32_t>> out;
  out.reserve(end - start);
  bool arabic = false;
  for (std::size_t i = start; i < end; ++i) arabic |= chars[i].ch >= 0x0600 && chars[i].ch <= 0x08FF;
  // A face with joining features gets the plain letters, as HarfBuzz then picks the forms.
  if (joining || !arabic) {
    for (std::size_t i = start; i < end; ++i) out.emplace_back(chars[i].ch, cluster(i));
    return out;
  }
  std::vector<char32_t> text;
  text.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) text.push_back(chars[i].ch);
  // Only letters of this piece are seen, so a letter at its edge does not join one drawn from
  // another face.
  const std::vector<std::optional<std::uint8_t>> forms = bidi::joining_forms(text);
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char32_t c = text[k];
    // Lam directly followed by one of four alefs becomes a single ligature. Each is listed by its
    // isolated form, with the final form next to it: a medial lam before U+0627 gives U+FEFB + 1 =
    // U+FEFC. A mark between the two letters prevents this, and without the glyph both letters
    // take their separate forms below.
    if (c == 0x0644 && forms[k] && k + 1 < text.size()) {
      char32_t lig = 0;
      switch (text[k + 1]) {
        case 0x0622: lig = 0xFEF5; break;
        case 0x0623: lig = 0xFEF7; break;
        case 0x0625: lig = 0xFEF9; break;
        case 0x0627: lig = 0xFEFB; break;
        default: break;
      }
      if (lig) {
        if (*forms[k] == bidi::kFinal || *forms[k] == bidi::kMedial) ++lig;
        if (face.has_glyph(lig)) {
          out.emplace_back(lig, cluster(start + k));
          ++k;  // the alef is part of the ligature
          continue;
        }
      }
    }
    // The letter itself stays when it has no presentation form or the face lacks that glyph. A
    // medial U+0628, for example, tries U+FE8F + 3 = U+FE92.
    char32_t put = c;
    if (forms[k])
      if (const std::optional<char32_t> pf = bidi::presentation_form(c, *forms[k]); pf && face.has_glyph(*pf))
        put = *pf;
    out.emplace_back(put, cluster(start + k));
  }
  return out;
}

// [SECTION] Drawing

struct Drawer {
  // A view of shape()'s decoded characters, which must outlive the drawer.
  std::span<const DecodedChar> chars;
  double h = 1.0;
  double w = 1.0;
  double k = 0.0;
  double s = 1.0 / 6.0;
  // Where the next glyph starts, in output units; both piece methods advance it.
  double pen = 0.0;
  Shaped out;
  std::vector<Decoration> items;
  // The kind of the last piece drawn, which decides whether shape() trims letter spacing from the
  // advance.
  enum class Last : std::uint8_t { Nothing, Face, Stroke } last = Last::Nothing;

  void face_piece(const ttf::Face& face, std::size_t start, std::size_t end, bool rtl) {
    HbCache& cache = hb_cache();
    const HbFace* hb = cache.get(face);
    // A face that cannot be opened draws nothing and leaves the pen where it was.
    if (!hb || !ttf::detail::open_face(face.data, face.face_index)) return;
    const std::vector<std::pair<char32_t, std::uint32_t>> input =
        buffer_chars(face, hb->joining, chars, start, end);
    hb_buffer_t* buf = cache.buffer();
    // Clearing also resets content type, direction, script and language, so all four are set again
    // before shaping.
    hb_buffer_clear_contents(buf);
    hb_buffer_set_content_type(buf, HB_BUFFER_CONTENT_TYPE_UNICODE);
    for (const auto& [c, cluster] : input) hb_buffer_add(buf, c, cluster);
    // Characters are added in logical order; for right-to-left text HarfBuzz returns the glyphs in
    // visual order, so the loop below can move left to right in both cases.
    hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buf, guess_script(input));
    hb_buffer_set_language(buf, hb_language_get_default());
    hb_shape(hb->font, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    // Font units to thousandths of an em: with 2048 units per em, an advance of 1024 becomes 500.
    const double k1000 = 1000.0 / hb->upem;
    // The outlines first, the cached ones under one hold of the cache, so
    // that the run's room is made once for what they draw (at least
    // doubled, for lines of many pieces).
    PieceRoom& piece = piece_room();
    std::vector<std::uint32_t>& ids = piece.ids;
    ids.resize(n);
    for (unsigned i = 0; i < n; ++i) ids[i] = info[i].codepoint;
    std::vector<ttf::OutlineRef>& outlines = piece.outlines;
    outlines.assign(n, nullptr);
    ttf::cached_glyphs(face, ids, outlines);
    std::size_t groups = 0, contours = 0, points = 0;
    for (unsigned i = 0; i < n; ++i) {
      // Entries the cache did not fill are still null and are loaded one by one.
      if (!outlines[i]) outlines[i] = ttf::outline(face, ttf::GlyphKey::glyph(ids[i]));
      const ttf::GlyphOutline& g = *outlines[i];
      if (g.contours.empty()) continue;
      ++groups;
      contours += g.contours.size();
      points += g.point_count;
    }
    // For 100 held and 10 more this asks for 200, not 110, so that many small pieces do not each
    // cause a reallocation.
    const auto room = [](std::size_t have, std::size_t more) { return std::max(have + more, 2 * have); };
    out.contours.reserve(room(out.contours.size(), groups), room(out.contours.contours().size(), contours),
                         room(out.contours.points().size(), points));
    for (unsigned i = 0; i < n; ++i) {
      const ttf::GlyphOutline* g = outlines[i].get();
      const double q = h / g->ref_height;
      const double x0 = pen + (pos[i].x_offset * k1000) * w * q;
      const double dy = (pos[i].y_offset * k1000) * q;
      if (!g->contours.empty()) {
        // A group without a glyph record, placed straight into the run.
        PolylineList& placed = out.contours.open_group();
        for (const Contour& c : g->contours) {
          const Vec2* src = c.data();
          placed.add_points_made(c.size(), [&](std::size_t j) {
            const Vec2 p = src[j];
            const double y = q * p.y + dy;
            // The slant follows the final height above the baseline, including the shaper's
            // vertical offset, so raised marks lean along with their letters. It is not scaled by
            // the width factor.
            return Vec2{x0 + w * q * p.x + k * y, y};
          });
          placed.close_polyline();
        }
        out.contours.close_group();
      }
      const double adv = (pos[i].x_advance * k1000) * w * q;
      // One glyph may stand for several characters; it takes the decoration flags of the character
      // its cluster names.
      const std::size_t ci = std::min<std::size_t>(info[i].cluster, chars.size() - 1);
      items.push_back({pen, pen + adv, chars[ci].underline, chars[ci].overline});
      pen += adv;
    }
    // Drops the outline references but keeps the vector's capacity for the next piece.
    outlines.clear();
    last = Last::Face;
  }

  void stroke_piece(bool missing, std::size_t start, std::size_t end, bool rtl) {
    for (std::size_t j = 0; j < end - start; ++j) {
      // No shaper reorders stroke text, so a right-to-left piece is read from its end.
      const DecodedChar& dc = chars[rtl ? end - 1 - j : start + j];
      const char32_t c = rtl ? mirrored(dc.ch) : dc.ch;
      // Advances are fractions of the height, before the width factor. A box takes this default:
      // 14 for a height of 15.
      double t = 14.0 / 15.0;
      const stroke::Glyph* g = missing ? nullptr : stroke::glyph(stroke::classic(c));
      if (g) {
        draw_stroke_glyph(out.polylines, *g, pen, s, w, k);
        t = (g->advance + stroke::kLetterSpacing) / stroke::kUnitsPerHeight;
      } else if (!missing && is_white_space(c)) {
        t = 2.0 / 3.0;
      } else {
        missing_glyph_box(out.polylines, pen, h, s * w);
      }
      const double adv = h * w * t;
      items.push_back({pen, pen + adv, dc.underline, dc.overline});
      pen += adv;
    }
    last = Last::Stroke;
  }
};

}  // namespace

std::optional<Shaped> shape(const std::optional<ttf::Face>& font, std::string_view text,
                            double height, double width_factor, double oblique) {
  const std::vector<DecodedChar> chars = decode_controls(text);
  if (chars.empty() || chars.size() > kMaxChars) return std::nullopt;

  Drawer d;
  d.chars = chars;
  d.h = std::isfinite(height) && height > 0 ? height : 1.0;
  // A width factor too near zero would collapse the text, so it counts as 1.
  d.w = std::isfinite(width_factor) && std::fabs(width_factor) > 1e-6 ? width_factor : 1.0;
  const double k = std::tan(oblique);
  // Near a right angle the tangent grows without bound, so the slant is held to 10; an angle that
  // is not finite gives none.
  d.k = std::isnan(k) ? 0.0 : std::clamp(k, -10.0, 10.0);
  d.s = d.h / stroke::kUnitsPerHeight;

  std::vector<char32_t> cps;
  cps.reserve(chars.size());
  for (const DecodedChar& dc : chars) cps.push_back(dc.ch);

  std::vector<Piece> pieces;
  for (const bidi::VisualRun& run : bidi::visual_runs(cps, std::nullopt)) {
    const std::size_t first = pieces.size();
    for (std::size_t i = run.start; i < run.end; ++i) {
      const char32_t c = cps[i];
      // Looks back only within the current run, and is taken afresh for each character because
      // push_back() may move the pieces.
      const ttf::Face* prev_face = pieces.size() > first ? pieces.back().src.face_or_null() : nullptr;
      Src src;
      // Marks and joiners stay with the face before them, so the shaper sees them together with
      // their base letter.
      if (prev_face && (is_zero_width_format(c) || is_nsm(c))) {
        src = Src::of(*prev_face);
      } else if (is_zero_width_format(c)) {
        src = Src::of(Src::Kind::ZeroWidth);
      } else if (!font) {
        if (is_white_space(c) || stroke::glyph(c)) {
          src = Src::of(Src::Kind::Stroke);
        } else if (prev_face && prev_face->has_glyph(c)) {
          src = Src::of(*prev_face);
        } else if (std::optional<ttf::Face> fb = ttf::fallback_for(c)) {
          src = Src::of(std::move(*fb));
        } else {
          src = Src::of(Src::Kind::Missing);
        }
      } else if (is_white_space(c) || font->has_glyph(c)) {
        src = Src::of(*font);
      } else if (prev_face && prev_face->has_glyph(c)) {
        // The previous face is preferred to a new fallback search, which keeps words in one piece
        // and lets their letters join.
        src = Src::of(*prev_face);
      } else if (std::optional<ttf::Face> fb = ttf::fallback_for(c)) {
        src = Src::of(std::move(*fb));
      } else {
        // No face has the character, so the given font shows its own missing glyph.
        src = Src::of(*font);
      }
      if (pieces.size() > first && pieces.back().src == src) {
        pieces.back().end = i + 1;
      } else {
        pieces.push_back({std::move(src), i, i + 1});
      }
    }
    // Pieces were collected in logical order: [0,3) and [3,5) of a right-to-left run are drawn as
    // [3,5), then [0,3). Order inside a piece is left to the piece methods.
    if (run.rtl) std::reverse(pieces.begin() + static_cast<std::ptrdiff_t>(first), pieces.end());
    for (std::size_t p = first; p < pieces.size(); ++p) {
      const Piece& piece = pieces[p];
      switch (piece.src.kind) {
        case Src::Kind::Face:
          d.face_piece(piece.src.face, piece.start, piece.end, run.rtl);
          break;
        case Src::Kind::Stroke:
          d.stroke_piece(/*missing=*/false, piece.start, piece.end, run.rtl);
          break;
        case Src::Kind::Missing:
          d.stroke_piece(/*missing=*/true, piece.start, piece.end, run.rtl);
          break;
        case Src::Kind::ZeroWidth:
          break;
      }
    }
  }
  for (const Polyline& rule : decorations(d.items, d.h)) d.out.polylines.push_back(rule);
  // Stroke advances include the spacing after each letter; the one at the right end of the line is
  // taken off, though never below zero.
  d.out.advance = d.last == Drawer::Last::Stroke
                      ? std::max(0.0, d.pen - stroke::kLetterSpacing * d.s * d.w)
                      : d.pen;
  // The move is explicit because a member of a local is not moved on return by itself.
  return std::move(d.out);
}

}  // namespace kavrel::fonts::complex
