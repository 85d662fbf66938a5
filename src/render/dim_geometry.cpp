// The drawn geometry of a dimension, kind by kind: sizes from the style,
// end marks, extension lines, text content, fitting of text and arrows
// between the extension lines, then breaks, inspection frame and text layout.
//
// [SECTION] Shared steps
// [SECTION] Linear and aligned
// [SECTION] Angular and arc length
// [SECTION] Radius, diameter and ordinate
// [SECTION] Common steps
// [SECTION] Kept texts
// [SECTION] Whole dimensions
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/utf8.hpp"
#include "doc/dimension.hpp"
#include "doc/styles.hpp"
#include "fonts/mtext.hpp"
#include "fonts/place.hpp"
#include "geom/curve.hpp"
#include "geom/flattening.hpp"
#include "render/dim.hpp"
#include "render/dim_memo.hpp"
#include "render/units.hpp"

namespace kavrel::render {

// [SECTION] Shared steps

namespace dim {

// The vectors keep their capacity here, so a sketch used for one dimension after another stops
// allocating once it has grown. text_at is left as it is because it is read together with
// text_turned, which becomes null.
void Sketch::clear() {
  points.clear();
  lines.clear();
  fills.clear();
  text_shape.polylines.clear();
  text_shape.contours.clear();
  text_shape.glyphs.clear();
  text_shape.advance = 0;
  text_turned = nullptr;
  plain.clear();
  text.clear();
  text_pos = {};
  text_rotation = 0;
  text_height = 0;
}

namespace {

// Appends a few points: a dimension's pieces are two to four points each,
// for which a range insert's general steps cost more than the copy.
void append(std::vector<Vec2>& to, std::span<const Vec2> pts) {
  // Reserving the bare sum would reallocate on nearly every call, so room at least doubles: 10
  // points in a full buffer of 10 plus 3 more reserve 20, not 13. `pts` must not point into `to`,
  // since growing would leave it dangling.
  if (to.capacity() - to.size() < pts.size()) to.reserve(std::max(to.size() + pts.size(), 2 * to.capacity()));
  for (const Vec2 p : pts) to.push_back(p);
}

// Makes `out` (a run without glyph records) `turned`, a text placed at the
// origin, moved to `at`: each point is `at` plus its turned offset, the sum
// placing gives it. Copied whole, the run's room is reused.
void move_text(fonts::Shaped& out, const fonts::Shaped& turned, Vec2 at) {
  out.polylines = turned.polylines;
  for (Vec2& p : out.polylines.points()) p = at + p;
  // When `out` still has contours the copy has to run even if `turned` has none, because it is
  // what empties them.
  if (turned.contours.empty() && out.contours.empty()) return;
  out.contours = turned.contours;
  for (Vec2& p : out.contours.points()) p = at + p;
}

}  // namespace

// A line is stored as an offset and a count into the shared points, so later growth of that vector
// does not disturb it. The offset has to be taken before the points are appended.
void Sketch::add(std::span<const Vec2> line, LineRole role, bool second) {
  if (line.size() < 2) return;
  lines.push_back(Line{points.size(), line.size(), role, second});
  append(points, line);
}

// Turns points that a caller pushed straight into `points`, beginning at index `from`, into one
// dimension line. Fewer than two make no line and are taken out again, so that no points are left
// outside a line.
void Sketch::close_dim(std::size_t from) {
  const std::size_t n = points.size() - from;
  if (n < 2) {
    points.resize(from);
    return;
  }
  lines.push_back(Line{from, n, LineRole::Dim, false});
}

// Removes from the lines what falls inside the circle of radius q about c. `which` 0 takes
// dimension lines, 1 extension lines and 2 every line. Only lines already in the sketch are
// affected, so callers add what must stay whole afterwards.
void Sketch::cut(int which, Vec2 c, double q) {
  // Written as a negation so that a NaN radius leaves the sketch alone, as a zero or negative one
  // does.
  if (!(std::isfinite(q) && q > 0) || !c.is_finite()) return;
  cut_points_.clear();
  cut_lines_.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const std::span<const Vec2> l = this->line(i);
    const bool match = which == 2 || (which == 0 && line.role == LineRole::Dim) || (which == 1 && line.role == LineRole::Ext);
    if (!match) {
      // Lines that are not cut are copied too, since pieces added or lost before them shift their
      // offsets.
      cut_lines_.push_back(Line{cut_points_.size(), l.size(), line.role, line.second});
      cut_points_.insert(cut_points_.end(), l.begin(), l.end());
      continue;
    }
    // The pieces left of this line, each grown while the next part starts
    // where it ends.
    bool pieces = false;
    auto add = [&](Vec2 p0, Vec2 p1) {
      // Drops slivers left where the circle passes almost exactly through a vertex.
      if (p0.dist(p1) <= 1e-12) return;
      // Exact comparison is enough: two uncut neighbours share the very same vertex value, while a
      // cut end differs from the start of the next part. A polyline the circle misses therefore
      // comes out as one line again.
      if (pieces && cut_points_.back() == p0) {
        cut_points_.push_back(p1);
        ++cut_lines_.back().count;
        return;
      }
      cut_lines_.push_back(Line{cut_points_.size(), 2, line.role, line.second});
      cut_points_.push_back(p0);
      cut_points_.push_back(p1);
      pieces = true;
    };
    for (std::size_t k = 0; k + 1 < l.size(); ++k) {
      const Vec2 a = l[k], b = l[k + 1];
      const Vec2 d = b - a;
      const double aa = d.length_sq();
      // A segment shorter than 1e-12 would make the division by 2 * aa below meaningless.
      if (aa < 1e-24) continue;
      const Vec2 f = a - c;
      // Puts a + d * t into the circle's equation, giving aa t² + bb t + cc = 0. For a = (0,0), b
      // = (10,0), c = (5,0), q = 1: aa = 100, bb = -100, cc = 24, disc = 400, so t1 = 0.4 and t2 =
      // 0.6, and the pieces 0 to 4 and 6 to 10 remain.
      const double bb = 2 * f.dot(d), cc = f.length_sq() - q * q;
      const double disc = bb * bb - 4 * aa * cc;
      if (disc > 0) {
        const double sq = std::sqrt(disc);
        const double t1 = (-bb - sq) / (2 * aa), t2 = (-bb + sq) / (2 * aa);
        // The roots belong to the endless line through a and b, so the circle may meet it outside
        // the segment. Such a segment, like one that is merely touched (disc = 0), is kept whole
        // below.
        if (t2 > 0 && t1 < 1) {
          if (t1 > 0) add(a, a + d * t1);
          if (t2 < 1) add(a + d * t2, b);
          continue;
        }
      }
      add(a, b);
    }
  }
  // Swapping rather than copying leaves the old buffers as the working room of the next cut.
  points.swap(cut_points_);
  lines.swap(cut_lines_);
}

DimGeometry Sketch::geometry() && {
  DimGeometry g;
  g.lines.reserve(lines.size());
  g.roles.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::span<const Vec2> l = line(i);
    // The indices of the second extension line's pieces are listed apart, because roles alone do
    // not tell the two extension lines from each other. A cut may have made several pieces of it.
    if (lines[i].second) g.ext2.push_back(i);
    g.lines.emplace_back(l.begin(), l.end());
    g.roles.push_back(lines[i].role);
  }
  g.fills.reserve(fills.size() / 3);
  for (std::size_t i = 0; i + 3 <= fills.size(); i += 3) g.fills.push_back({fills[i], fills[i + 1], fills[i + 2]});
  // A text held by pointer is still unmoved, so it has to be written into text_shape before the
  // moves below take that run away.
  if (text_turned != nullptr) move_text(text_shape, *text_turned, text_at);
  g.text_lines = std::move(text_shape.polylines);
  g.text_contours = std::move(text_shape.contours);
  g.glyphs = std::move(text_shape.glyphs);
  g.plain = std::move(plain);
  g.text = std::move(text);
  g.text_pos = text_pos;
  g.text_rotation = text_rotation;
  g.text_height = text_height;
  return g;
}

}  // namespace dim

namespace dim {
namespace {

constexpr double kTau = 2 * M_PI;

// Brings an angle into [0, 2π); a value that is not finite becomes 0.
double norm(double a) {
  if (!std::isfinite(a)) return 0;
  a = std::fmod(a, kTau);
  if (a < 0) a += kTau;
  // Adding a full turn to a tiny negative angle can round to exactly 2π: -1e-20 does. That has to
  // read as 0, or the range would not be half open.
  return a >= kTau ? 0 : a;
}

// Turns by half a circle an angle at which text would stand upside down: 120° becomes -60° and
// 270° becomes 90°, while 90° and 300° stay. The 1e-9 keeps an upright text from flipping through
// rounding.
double readable(double a) {
  a = norm(a);
  if (a > M_PI / 2 + 1e-9 && a <= 3 * M_PI / 2 + 1e-9) a -= M_PI;
  return a;
}

Vec2 unit_or(Vec2 v, Vec2 fallback) {
  const double l = v.length();
  // The negated test also sends a NaN length to the fallback.
  if (!(l > 1e-9) || !std::isfinite(l)) return fallback;
  return v / l;
}

Vec2 polar(double a) { return {std::cos(a), std::sin(a)}; }

bool tick_kind(Arrowhead k) {
  using K = Arrowhead::Kind;
  // Marks that take up no length along the dimension line. linear() counts no arrow room when both
  // ends are of these kinds.
  return k.kind == K::Oblique || k.kind == K::ArchTick || k.kind == K::Integral || k.kind == K::None;
}

// The text with every code decoded.
std::string plain_of(std::string_view text) {
  std::string out;
  for (const fonts::DecodedChar& c : fonts::decode_controls(fonts::mtext::plain_mtext(text))) utf8_append(out, c.ch);
  return out;
}

std::pair<double, double> extent(const fonts::MTextLayout& lay) {
  // A layout with nothing to show has no valid bounds. It counts as zero wide, which the kinds
  // take to mean that there is no text.
  if (!lay.bounds.is_valid()) return {0, 0};
  return {lay.bounds.max.x - lay.bounds.min.x, lay.bounds.max.y - lay.bounds.min.y};
}

// End marks drawn straight into the sketch.
struct MarkOut final : ArrowOut {
  explicit MarkOut(Sketch& s) : sketch(s) {}
  void stroke(std::span<const Vec2> points) override { sketch.dim(points); }
  void fill(std::span<const Vec2> points) override {
    // Cuts the count down to whole triangles, 7 points to 6 for instance. fills is read in threes
    // from its start, so a stray point would shift the triangles of every later mark.
    append(sketch.fills, points.first(points.size() / 3 * 3));
  }
  Sketch& sketch;
};

// Everything one dimension's steps share.
struct Env {
  // Holds references to the dimension, style, font and sketch, so all four must outlive it. `kept`
  // and `stored_style` may be null; texts are then formatted anew, and without `kept` they are
  // also measured anew.
  Env(const doc::Dimension& dim, const doc::DimStyle& style, const DimTextFont& text_font, Sketch& sketch, Memo* kept,
      const doc::DimStyle* stored_style, const Setup& setup)
      : d(dim), st(style), font(text_font), out(sketch), memo(kept), stored(stored_style), s(setup.s), a(setup.a),
        g(setup.g), ht(setup.ht), ts(setup.ts), wf(setup.wf), ticks(setup.ticks), k1(setup.k1), k2(setup.k2) {}

  const doc::Dimension& d;
  const doc::DimStyle& st;
  const DimTextFont& font;
  Sketch& out;
  Memo* memo = nullptr;
  // The style address under which the memo files number texts. It stands in for the whole style,
  // so `st` must be the resolved form belonging to it.
  const doc::DimStyle* stored = nullptr;
  double s = 1, a = 0, g = 0, ht = 0, ts = 0, wf = 1;
  bool ticks = false;
  Arrowhead k1, k2;
  // Filled by the kind: the text, its angle and position.
  std::string text;
  double angle = 0;
  Vec2 pos;
  // Size of the text before it is turned, set by measure_text(). e() reads both, so a kind has to
  // measure before it asks for room or places text by its width.
  double w = 0, h = 0;

  // The text's layout as measured, kept to be placed once its position is
  // known (or the memo's, which outlives the dimension): the text and the
  // sizes it was laid out with.
  std::optional<fonts::mtext::MTextDraft> draft{};
  const MeasuredText* measured = nullptr;
  // The memo's measurement whose text the dimension shows as it is.
  Memo::Measurement* shown = nullptr;
  std::string drafted{};
  double drafted_ht = 0, drafted_wf = 0;

  // The parameters text is laid out with, at the origin along +x.
  fonts::MTextParams text_params() const { return measure_params(font, ht, wf); }

  // Lays out a text just for its size and leaves the kept draft alone, so parts of a text can be
  // measured after measure_text().
  std::pair<double, double> measure(std::string_view t) const {
    if (t.empty()) return {0, 0};
    return extent(fonts::mtext::layout_mtext_with(t, text_params()));
  }

  // Measures `text` and notes what it was measured with, so that placed_text() and plain() can
  // tell whether the result still applies. It needs `text` to be set but not the angle, as layout
  // happens unturned.
  void measure_text() {
    draft.reset();
    measured = nullptr;
    if (text.empty()) {
      w = h = 0;
      return;
    }
    drafted = text;
    drafted_ht = ht;
    drafted_wf = wf;
    if (memo != nullptr) {
      // The memo's own measurement remembers where its layout is, which saves building and hashing
      // a key. The texts are compared because `text` may have been set to something else after
      // `shown` was noted.
      measured = shown != nullptr && shown->text == text ? &memo->text(*shown, font, ht, wf)
                                                         : &memo->text(text, font, ht, wf);
      w = measured->w;
      h = measured->h;
      return;
    }
    draft = fonts::mtext::draft_mtext(text, text_params());
    std::tie(w, h) = extent(draft->layout);
  }

  // Exact comparison is intended: a layout fits only the very sizes it was made with.
  bool still_measured() const { return drafted == text && drafted_ht == ht && drafted_wf == wf; }

  // The text laid out at its position: the measured layout placed when it
  // is still this text's, else laid out anew.
  fonts::MTextLayout placed_text() {
    if (measured && still_measured()) return fonts::mtext::place_draft(measured->draft, pos, angle);
    if (draft && still_measured()) {
      fonts::MTextLayout lay = fonts::mtext::place_draft(std::move(*draft), pos, angle);
      // The draft has been moved from, so it is dropped; a second call would lay the text out
      // anew.
      draft.reset();
      return lay;
    }
    fonts::MTextParams p = text_params();
    p.insertion = pos;
    p.rotation = angle;
    return fonts::mtext::layout_mtext_with(text, p);
  }

  std::string plain() const {
    if (measured && still_measured()) return measured->plain;
    return plain_of(text);
  }

  // Half the reach of the text's box, turned by r, along the unit direction n. With w = 8 and h =
  // 2 at r = 0 it gives 4 along x, 1 along y and about 3.54 along the diagonal. Callers use it as
  // the distance from the text's centre to its edge.
  double e(Vec2 n, double r) const {
    // A kind asks for the text's one angle several times.
    if (!turn_known || std::bit_cast<std::uint64_t>(r) != turn_bits) {
      turn_cos = std::cos(r);
      turn_sin = std::sin(r);
      turn_bits = std::bit_cast<std::uint64_t>(r);
      turn_known = true;
    }
    const double c = turn_cos, sn = turn_sin;
    return (w * std::fabs(c * n.x + sn * n.y) + h * std::fabs(c * n.y - sn * n.x)) / 2;
  }
  mutable bool turn_known = false;
  mutable std::uint64_t turn_bits = 0;
  mutable double turn_cos = 1, turn_sin = 0;

  // One end mark; returns how far the dimension line is shortened there.
  double end_mark(Vec2 tip, Vec2 dir, Arrowhead kind) {
    if (ticks) {
      // The two ends are passed opposite directions. Both are made to point right, or up when
      // vertical, so that the strokes at either end slant the same way: (-1,0) and (1,0) both give
      // a stroke along (1,1).
      if (dir.x < -1e-12 || (std::fabs(dir.x) <= 1e-12 && dir.y < 0)) dir = -dir;
      const Vec2 u = unit_or({dir.x - dir.y, dir.x + dir.y}, {});
      out.dim({tip - u * ts, tip + u * ts});
      return 0;
    }
    MarkOut mark{out};
    arrowhead(kind, tip, dir, a, mark);
    using K = Arrowhead::Kind;
    // Hollow marks would show the dimension line running through them, so it must start behind
    // them. Other marks are solid or open there and let it run up to the tip. linear() is the
    // caller that uses this value.
    switch (kind.kind) {
      case K::ClosedBlank:
      case K::DatumBlank:
        return a;
      case K::DotBlank:
      case K::BoxBlank:
        return 0.25 * a;
      case K::Origin:
      case K::Origin2:
        return 0.5 * a;
      case K::ClosedFilled:
      case K::Closed:
      case K::Dot:
      case K::DotSmall:
      case K::Oblique:
      case K::ArchTick:
      case K::Open:
      case K::Open90:
      case K::Open30:
      case K::Small:
      case K::BoxFilled:
      case K::DatumFilled:
      case K::Integral:
      case K::None:
        return 0;
    }
    return 0;
  }

  // The line from beside the measured point o to a little past p on the dimension line. With l =
  // 10, an offset of 0.5 and an extension of 1 it runs from 0.5 to 11. A fixed length of 4 starts
  // it at 6 instead; one of 9.7 exceeds the 9.5 available, so the offset applies.
  std::optional<std::array<Vec2, 2>> ext_line(Vec2 o, Vec2 p) const {
    const double l = p.dist(o);
    // When both points coincide there is no direction to draw in; a NaN distance ends here as
    // well.
    if (!(l >= 1e-12)) return std::nullopt;
    const Vec2 u = (p - o) / l;
    const Vec2 end = p + u * (s * st.ext_extend);
    const double fxl = s * st.fixed_ext_length;
    const Vec2 start = st.fixed_ext && std::isfinite(fxl) && fxl >= 0 && fxl < l - s * st.ext_offset
                           ? p - u * fxl
                           : o + u * (s * st.ext_offset);
    return std::array<Vec2, 2>{start, end};
  }

  void ext_lines(Vec2 o1, Vec2 p1, Vec2 o2, Vec2 p2) {
    if (!st.suppress_ext1) {
      if (const auto l = ext_line(o1, p1)) out.ext(*l, /*second=*/false);
    }
    if (!st.suppress_ext2) {
      if (const auto l = ext_line(o2, p2)) out.ext(*l, /*second=*/true);
    }
  }

  // The measurement's text with the dimension's own override and label.
  std::string own_text(std::string_view measured) const {
    if (d.text.empty() && !d.marks.inspect) return std::string(measured);
    return inspected(override_text(d.text, measured), d);
  }
  // The same from the memo's measurement, noted when the text is its own.
  std::string own_text(Memo::Measurement& kept) {
    if (d.text.empty() && !d.marks.inspect) {
      // Lets measure_text() find the layout through this entry. The pointer lasts until the memo's
      // numbers are cleared, and each kind asks for one measurement per dimension, so nothing is
      // added in between.
      shown = &kept;
      return kept.text;
    }
    return own_text(std::string_view(kept.text));
  }

  std::string length_text(std::string_view prefix, double m) {
    // Without a memo or a stored style there is no key to file the text under, so it is formatted
    // directly. The kept entry holds the measurement alone; the dimension's own override is
    // applied afterwards by own_text(), so dimensions of equal length can share it.
    if (memo == nullptr || stored == nullptr) return linear_text(d, st, prefix, m);
    if (Memo::Measurement* kept = memo->measurement(stored, 'L', prefix, m)) return own_text(*kept);
    return own_text(memo->keep_measurement(stored, 'L', prefix, m, linear_measurement(st, prefix, m)));
  }

  std::string angle_measurement(double sweep) const {
    return units::format_angle(st.angular_unit, st.angular_decimals,
                               static_cast<std::uint8_t>((st.angular_zero_suppression & 3) * 4), sweep);
  }

  std::string angle_text(double sweep) {
    if (memo == nullptr || stored == nullptr) return own_text(angle_measurement(sweep));
    // Lengths and angles share one map, and the letter keeps a length of 1.5 apart from an angle
    // of 1.5.
    if (Memo::Measurement* kept = memo->measurement(stored, 'A', {}, sweep)) return own_text(*kept);
    return own_text(memo->keep_measurement(stored, 'A', {}, sweep, angle_measurement(sweep)));
  }

  void arc(Vec2 c, double r, double start, double end) {
    const std::size_t from = out.points.size();
    const geom::Arc arc{c, r, start, end};
    // Tied to the radius, so a large and a small arc are flattened equally finely for their size.
    const double tolerance = r * 0.001;
    if (memo == nullptr) {
      arc.tessellate(out.points, tolerance);
    } else {
      // The unit vectors depend on start, span and piece count but not on centre or radius, so
      // arcs of different size and place share them and each point is just scaled and moved. The
      // span belongs to the memo, so resizing the sketch's points does not affect it.
      const std::span<const Vec2> units = memo->arc_units(start, arc.span(), geom::arc_pieces(arc, tolerance));
      out.points.resize(from + units.size());
      Vec2* to = out.points.data() + from;
      for (const Vec2 u : units) *to++ = arc.point_of(u);
    }
    out.close_dim(from);
  }
};

// [SECTION] Linear and aligned

void linear(Env& E, std::optional<double> rotation) {
  const doc::Dimension& d = E.d;
  const doc::DimStyle& st = E.st;
  const Vec2 p13 = d.p13.xy(), p14 = d.p14.xy(), dp = d.defpt.xy();
  Vec2 dir{1, 0};
  if (rotation) {
    const Vec2 r = polar(*rotation);
    if (r.is_finite()) dir = r;
  } else {
    // An aligned dimension runs along its two measured points; when they coincide it falls back to
    // the x axis.
    dir = unit_or(p14 - p13, {1, 0});
  }
  // Drops each measured point at a right angle onto the dimension line through dp. With p13 =
  // (0,0), p14 = (10,4), dp = (0,6) and dir = (1,0), P1 is (0,6), P2 is (10,6) and the measured
  // length is 10.
  Vec2 P1 = dp + dir * (p13 - dp).dot(dir);
  Vec2 P2 = dp + dir * (p14 - dp).dot(dir);
  if (d.marks.oblique && std::isfinite(*d.marks.oblique)) {
    const Vec2 e = polar(*d.marks.oblique);
    const double den = e.cross(dir);
    // Extension lines nearly parallel to the dimension line would meet it far away or not at all,
    // so the square feet above are kept.
    if (std::fabs(dir.cross(e)) > 1e-6) {
      // Slides p13 along the slanted direction until it meets the dimension line. For p13 = (0,0),
      // dp = (0,6), dir = (1,0) and a slant of 60°, the step is -6 / -0.866 = 6.93 and P1 is about
      // (3.46, 6).
      P1 = p13 + e * ((dp - p13).cross(dir) / den);
      P2 = p14 + e * ((dp - p14).cross(dir) / den);
    }
  }
  // The value comes from the measured points, not from P1 and P2, whose distance a slant can
  // change. L is the drawn length and serves for fitting only.
  E.text = E.length_text("", std::fabs((p14 - p13).dot(dir)));
  const double L = P1.dist(P2);
  E.ext_lines(p13, P1, p14, P2);

  // Runs from P1 to P2 and so may be opposite to dir. All positions t below count from P1 along
  // it: 0 is P1 and L is P2.
  const Vec2 u = unit_or(P2 - P1, dir);
  E.measure_text();
  const bool present = E.w > 0;
  const bool tick_like = E.ticks || (tick_kind(E.k1) && tick_kind(E.k2));
  const double ra = tick_like ? 0 : E.a;
  const bool arrows_fit = tick_like || 2 * E.a + 1e-9 < L;
  const double r_in = st.text_inside_horizontal ? 0 : readable(u.angle());
  const double r_out = st.text_outside_horizontal ? 0 : readable(u.angle());
  // Text counts as sitting on the line while it is shifted by less than 0.7 of its height. The
  // line is then broken around it; otherwise it runs on whole.
  const bool on_line = st.text_above == 0 && std::isfinite(st.text_vertical_pos) && std::fabs(st.text_vertical_pos) < 0.7;
  const int just = std::min<int>(st.text_just, 4);
  const bool user = d.user_text_pos;

  bool text_out = false;
  bool arrows_in = arrows_fit;
  E.angle = r_in;
  // Fitting concerns text that the style places along the line. Text placed by the user, absent
  // text and text standing at an extension line (just 3 or 4) leave arrows_in at whether the
  // arrows fit by themselves.
  if (!user && present && just <= 2) {
    // Half the length the text needs, with a gap when the line is broken around it. For L = 10,
    // arrows of 1, a width of 6 and a gap of 0.5, q is 3.5 and 2 + 7 = 9 fits; a width of 8 needs
    // 11 and goes on to the fit rules.
    const double q = on_line ? E.e(u, r_in) + E.g : E.e(u, r_in);
    if (2 * ra + 2 * q <= L) {
      arrows_in = true;
    } else if (st.text_inside) {
      arrows_in = false;
    } else {
      // What leaves first when text and arrows do not fit together: 0 moves both, 1 the arrows and
      // then the text if it is still too long, 2 the text, and other values the text if the arrows
      // fit alone. With L = 10, q = 4.5 and arrows of 1, rule 1 keeps the text inside and the
      // default rule keeps the arrows.
      switch (st.fit) {
        case 0:
          text_out = true;
          arrows_in = false;
          break;
        case 1:
          arrows_in = false;
          text_out = L < 2 * q;
          break;
        case 2:
          text_out = true;
          arrows_in = arrows_fit;
          break;
        default:
          text_out = arrows_fit || L < 2 * q;
          arrows_in = arrows_fit;
          break;
      }
    }
    // Outside text may have another angle than inside text, so this must be settled before qp and
    // the offsets are taken from it.
    if (text_out) E.angle = r_out;
  }
  const double qp = E.e(u, E.angle);
  Vec2 anchor = (P1 + P2) * 0.5;
  if (text_out) {
    // Leaves room past P2 for two arrow lengths, then the gap, then half the text. leader() below
    // fills exactly that room.
    anchor = P2 + u * (qp + E.g + 2 * std::max(E.a, E.ts));
  } else if (just == 1) {
    anchor = P1 + u * (ra + E.g + qp + E.a);
  } else if (just == 2) {
    anchor = P2 - u * (ra + E.g + qp + E.a);
  }
  const Vec2 left = u.perp(), right = -left;
  // The side of the dimension line facing away from the first measured point.
  const Vec2 n_o = (dp - p13).dot(left) >= 0 ? left : right;
  Vec2 n_u;
  if (std::fabs(E.angle) < 1e-12) {
    // The side above the text as it is read. A vertical line with level text has no such side, so
    // the choice by u.y gives the same side whether the line runs up or down.
    n_u = u.x > 1e-9 ? left : u.x < -1e-9 ? right : (u.y > 0 ? left : right);
  } else {
    n_u = u.dot(polar(E.angle)) >= 0 ? left : right;
  }
  Vec2 offset;
  // 0 shifts by a share of the text height, 2 goes to the side away from the measured points, 4
  // goes below and everything else above. The last three clear the line by the gap plus the text's
  // half reach in that direction.
  switch (st.text_above) {
    case 0:
      offset = n_u * ((std::isfinite(st.text_vertical_pos) ? st.text_vertical_pos : 0.0) * E.ht);
      break;
    case 2:
      offset = n_o * (E.g + E.e(n_o, E.angle));
      break;
    case 4:
      offset = n_u * -(E.g + E.e(n_u, E.angle));
      break;
    default:
      offset = n_u * (E.g + E.e(n_u, E.angle));
      break;
  }
  E.pos = user ? d.text_mid.xy() : anchor + offset;
  // Text moved off the line with a leader: the text's point is where the
  // leader meets it, on the side of the text facing the dimension line's
  // middle. The leader runs from that middle to one arrow size short of the
  // text, then level to the gap before it, as files draw it.
  std::vector<Vec2> moved_leader;
  if (user && st.text_move == 1 && present) {
    const Vec2 at = d.text_mid.xy();
    // Text still within half its height and a gap of the line counts as being on it and gets no
    // leader.
    if (std::fabs((at - P1).cross(u)) > E.h / 2 + E.g + 1e-9) {
      const Vec2 mid = (P1 + P2) * 0.5;
      const Vec2 X = polar(E.angle);
      const double side = (at - mid).dot(X) >= 0 ? 1 : -1;
      const Vec2 end = at - X * (side * E.g);
      moved_leader.push_back(mid);
      if (E.a > 0) moved_leader.push_back(end - X * (side * E.a));
      moved_leader.push_back(end);
      // The given point is where the leader arrives, while pos is the text's centre. With the
      // point at (20,10), the middle at (5,0), a width of 6, a gap of 0.5 and arrows of 1, the
      // leader bends at (18.5,10), ends at (19.5,10), and the text is centred at (23,10).
      E.pos = at + X * (side * E.w / 2);
    }
  }
  // Text standing along an extension line, past the dimension line and to one side of it. It
  // replaces both the angle and the position found above.
  if ((just == 3 || just == 4) && present && !user) {
    const Vec2 base = just == 3 ? P1 : P2;
    const Vec2 v = unit_or(just == 3 ? P1 - p13 : P2 - p14, n_o);
    E.angle = readable(v.angle());
    E.pos = base + v * (E.w / 2 + E.g + E.s * st.ext_extend) + u * ((E.h / 2 + E.g) * (just == 3 ? -1 : 1));
  }

  // Only strokes and similar marks let the line run past the extension lines; an arrow's tip has
  // to stay on them.
  const double dle = tick_like ? E.s * st.dim_line_extend : 0;
  // Hiding half of the line is done by clamping each piece at the middle. The outside tails and
  // the leader go through piece() too, so they vanish with their half: for L = 10 with the first
  // half hidden, the tail from -2 to 0 becomes 5 to 0 and is dropped.
  double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
  if (st.suppress_dim1) lo = L / 2;
  if (st.suppress_dim2) hi = L / 2;
  auto piece = [&](double t0, double t1) {
    t0 = std::max(t0, lo);
    t1 = std::min(t1, hi);
    if (t1 - t0 > 1e-12) E.out.dim({P1 + u * t0, P1 + u * t1});
  };
  const bool broken = on_line && present && !text_out && just <= 2 && !user;
  auto line = [&](double t0, double t1) {
    if (!broken) {
      piece(t0, t1);
      return;
    }
    // The gap is centred on where the text really is, not on the middle of the line. With the
    // centre at 5, half = 3.5 and L = 10, the pieces 0 to 1.5 and 8.5 to 10 are drawn.
    const double tc = (E.pos - P1).dot(u), half = E.g + E.e(u, E.angle);
    if (tc - half - t0 > 1e-9) piece(t0, tc - half);
    if (t1 - (tc + half) > 1e-9) piece(tc + half, t1);
  };
  auto leader = [&](double start) {
    if (!text_out) return;
    // Taking the offset, half the text and the gap back from pos gives the near end of the room
    // left at P2. For L = 10 and arrows of 1 that is 12, so arrows inside get a leader from 10 to
    // 12, while outside arrows have tails that already reach 12.
    const double len = (E.pos - offset - u * (qp + E.g) - (P1 + u * start)).dot(u);
    if (len > 0) piece(start, start + len);
  };
  // Outside marks point at each other, each with a tail two arrow sizes long. The stretch between
  // the extension lines then stays empty unless the style forces a line there.
  if (!arrows_in) {
    if (!st.suppress_outside_arrows) {
      if (!st.suppress_dim1) E.end_mark(P1, u, E.k1);
      if (!st.suppress_dim2) E.end_mark(P2, -u, E.k2);
      piece(-2 * E.a, 0);
      piece(L, L + 2 * E.a);
    }
    if (st.force_line_inside) line(0, L);
    leader(st.suppress_outside_arrows ? L : L + 2 * E.a);
  } else {
    const double i1 = st.suppress_dim1 ? 0 : E.end_mark(P1, -u, E.k1);
    const double i2 = st.suppress_dim2 ? 0 : E.end_mark(P2, u, E.k2);
    // i1 and i2 pull the line back behind hollow marks, dle pushes it out past strokes.
    line(i1 - dle, L + dle - i2);
    leader(L);
  }

  if (!moved_leader.empty()) E.out.dim(moved_leader);

  if (d.marks.jog_line) {
    const Vec2 J = P1 + u * (d.marks.jog_line->xy() - P1).dot(u);
    const double k = 1.5 * E.ht;
    if (k > 0 && J.is_finite()) {
      const double c = k / 2;
      // The line is cut before the zigzag is added, as the cut would otherwise remove the zigzag
      // too. A text height of 2 gives a gap of 3, from -1.5 to 1.5 about J, and the zigzag joins
      // its two ends.
      E.out.cut(0, J, c);
      const Vec2 n = u.perp();
      E.out.dim({J - u * c, J - u * (c / 4) + n * c, J + u * (c / 4) - n * c, J + u * c});
    }
  }
}

// [SECTION] Angular and arc length

// The angle of two lines is that of the quarter between them in which the
// arc's point lies: each line counts both ways from the vertex, as other
// programs measure it (a line may start or end at the vertex itself).
struct Sector {
  double start = 0, end = 0;  // ray angles, the arc's point between them counter-clockwise
  double start_reach = 0, end_reach = 0;  // how far each line runs along its ray
};

Sector sector(Vec2 C, Vec2 A, Vec2 d1, Vec2 d2, std::array<Vec2, 2> line1, std::array<Vec2, 2> line2) {
  const double a3 = norm((A - C).angle());
  struct Ray {
    Vec2 dir;
    const std::array<Vec2, 2>* line;
  };
  const Vec2 u1 = unit_or(d1, {1, 0}), u2 = unit_or(d2, {0, 1});
  const Ray rays[4] = {{u1, &line1}, {-u1, &line1}, {u2, &line2}, {-u2, &line2}};
  const Ray* first = &rays[0];
  const Ray* last = &rays[0];
  for (const Ray& r : rays) {
    // Picks the nearest ray clockwise from the arc's point, and the next line the nearest one
    // counter-clockwise. For lines at 0° and 60° the rays lie at 0°, 180°, 60° and 240°; an arc
    // point at 90° falls between 60° and 180°, so the angle is 120°.
    if (norm(a3 - r.dir.angle()) < norm(a3 - first->dir.angle())) first = &r;
    if (norm(r.dir.angle() - a3) < norm(last->dir.angle() - a3)) last = &r;
  }
  const auto reach = [&](const Ray& r) {
    // The farthest end of the line along this ray, or 0 when the line lies wholly on the other
    // side of the vertex. The caller starts its extension line there.
    return std::max({0.0, ((*r.line)[0] - C).dot(r.dir), ((*r.line)[1] - C).dot(r.dir)});
  };
  return {norm(first->dir.angle()), norm(last->dir.angle()), reach(*first), reach(*last)};
}

void angular(Env& E, bool three_points) {
  const doc::Dimension& d = E.d;
  Vec2 C, A;
  double a1 = 0, a2 = 0, reach1 = 0, reach2 = 0;
  if (three_points) {
    // Here the vertex is given and p13 and p14 lie on the two arms. In the other form two lines
    // are given, p13 to p14 and defpt to p15, and their crossing has to be found.
    C = d.p15.xy();
    A = d.defpt.xy();
    a1 = norm((d.p13.xy() - C).angle());
    a2 = norm((d.p14.xy() - C).angle());
    reach1 = d.p13.xy().dist(C);
    reach2 = d.p14.xy().dist(C);
  } else {
    const Vec2 d1 = d.p14.xy() - d.p13.xy(), d2 = d.p15.xy() - d.defpt.xy();
    const double cr = d1.cross(d2);
    A = d.p16.xy();
    // The cross product is held against the lengths so that the test for parallel lines does not
    // depend on the drawing's scale. The floor of 1e-300 keeps zero-length lines, whose product is
    // 0, from passing.
    if (std::fabs(cr) >= std::max(1e-14 * d1.length() * d2.length(), 1e-300)) {
      C = d.p13.xy() + d1 * ((d.defpt.xy() - d.p13.xy()).cross(d2) / cr);
      const Sector s = sector(C, A, d1, d2, {d.p13.xy(), d.p14.xy()}, {d.p15.xy(), d.defpt.xy()});
      a1 = s.start;
      a2 = s.end;
      reach1 = s.start_reach;
      reach2 = s.end_reach;
    } else {
      C = d.p14.xy();
      a1 = norm((d.p14.xy() - C).angle());
      a2 = norm((d.p15.xy() - C).angle());
      reach1 = d.p14.xy().dist(C);
      reach2 = d.p15.xy().dist(C);
    }
  }
  const double R = std::max(A.dist(C), 1e-9);
  const double a3 = norm((A - C).angle());
  double sw = norm(a2 - a1);
  // Equal arms are read as a full turn rather than as no angle at all.
  if (sw <= 1e-9) sw = kTau;
  const double t3 = norm(a3 - a1);
  // Checks that the arc's point lies on the way counter-clockwise from the first arm to the
  // second; a t3 just short of 2π is the first arm itself, missed by rounding. With arms at 0° and
  // 90° and the point at 200° it does not, so the arc runs from 90° to 0° and measures 270°.
  const bool ccw = t3 <= sw + 1e-12 || std::fabs(t3 - kTau) <= 1e-12;
  const double start = ccw ? a1 : a2, end = ccw ? a2 : a1;
  double sweep = norm(end - start);
  if (sweep <= 1e-9) sweep = kTau;
  E.text = E.angle_text(sweep);
  E.arc(C, R, start, end);

  const Vec2 ps = C + polar(start) * R, pe = C + polar(end) * R;
  // Tangents leaving the arc at its ends, so that the marks point outward at the extension lines.
  const Vec2 cw_at_start{std::sin(start), -std::cos(start)}, ccw_at_end{-std::sin(end), std::cos(end)};
  // Swapping the arc's direction must not swap the marks: the first arm keeps k1 and the first
  // extension line whichever way the arc runs.
  const Vec2 f_end = ccw ? ps : pe, s_end = ccw ? pe : ps;
  const Vec2 f_dir = ccw ? cw_at_start : ccw_at_end, s_dir = ccw ? ccw_at_end : cw_at_start;
  E.end_mark(f_end, f_dir, E.k1);
  E.end_mark(s_end, s_dir, E.k2);
  // The reach is capped at the radius, so an arm that already extends to the arc leaves no gap for
  // an extension line to bridge.
  const Vec2 o1 = C + unit_or(f_end - C, {1, 0}) * std::min(reach1, R);
  const Vec2 o2 = C + unit_or(s_end - C, {1, 0}) * std::min(reach2, R);
  E.ext_lines(o1, f_end, o2, s_end);

  const double mid = start + sweep / 2;
  const Vec2 M = C + polar(mid) * R;
  const Vec2 v = unit_or(M - C, {1, 0});
  E.angle = E.st.text_inside_horizontal ? 0 : readable(mid + M_PI / 2);
  E.measure_text();
  // Moves the text outward until its nearest edge is one gap from the arc, whatever its angle. The
  // measuring above has to come first.
  E.pos = d.user_text_pos ? d.text_mid.xy() : M + v * (E.e(v, E.angle) + E.g);
}

void arc_length(Env& E) {
  const doc::Dimension& d = E.d;
  const Vec2 C = d.p15.xy();
  const double r = d.p13.xy().dist(C);
  const double R = std::max(d.defpt.xy().dist(C), 1e-9);
  const double a1 = norm((d.p13.xy() - C).angle()), a2 = norm((d.p14.xy() - C).angle());
  double sweep = norm(a2 - a1);
  if (sweep <= 1e-9) sweep = kTau;
  // The length belongs to the measured arc with p13's radius r, not to the drawn arc with radius
  // R. A quarter turn with r = 5 and R = 7 reads 7.85. The symbol is part of the text for style 0
  // and drawn above it for style 1.
  E.text = E.length_text(E.st.arc_symbol == 0 ? "\u2312" : "", r * sweep);
  E.arc(C, R, a1, a2);
  const Vec2 A1 = C + polar(a1) * R, A2 = C + polar(a2) * R;
  E.ext_lines(d.p13.xy(), A1, d.p14.xy(), A2);
  if (A1.dist(C) > 1e-9) E.end_mark(A1, {std::sin(a1), -std::cos(a1)}, E.k1);
  if (A2.dist(C) > 1e-9) E.end_mark(A2, {-std::sin(a2), std::cos(a2)}, E.k2);
  const double mid = a1 + sweep / 2;
  const Vec2 M = C + polar(mid) * R;
  const Vec2 v = unit_or(M - C, {1, 0});
  E.angle = E.st.text_inside_horizontal ? 0 : readable(mid + M_PI / 2);
  E.pos = d.user_text_pos ? d.text_mid.xy() : M + v * (E.g + E.ht / 2);
  E.measure_text();
  if (E.st.arc_symbol == 1) {
    const double k = std::max(E.w / 2, E.ht / 2);
    const Vec2 X = polar(E.angle), Y = X.perp();
    const Vec2 B = E.pos + Y * (E.h / 2 + E.g / 2);
    const std::size_t from = E.out.points.size();
    for (int i = 0; i <= 12; ++i) {
      const double x = i / 6.0 - 1;
      // A flat half ellipse over the text, from x = -1 to 1 in twelve steps. Rounding could bring
      // 1 - x * x just below 0, hence the max before the root.
      E.out.points.push_back(B + X * (x * k) + Y * (std::sqrt(std::max(1 - x * x, 0.0)) * 0.35 * E.ht));
    }
    E.out.close_dim(from);
  }
}

// [SECTION] Radius, diameter and ordinate

void radial(Env& E, bool diameter) {
  const doc::Dimension& d = E.d;
  const doc::DimStyle& st = E.st;
  Vec2 C;
  double r = 0;
  if (diameter) {
    C = (d.defpt.xy() + d.p15.xy()) * 0.5;
    r = d.defpt.xy().dist(d.p15.xy()) / 2;
    // The empty-set sign other programs write in their pictures, not %%c
    // (which readers take for a slashed O).
    E.text = E.length_text("\u2205", 2 * r);
  } else {
    C = d.defpt.xy();
    r = d.p15.xy().dist(C);
    E.text = E.length_text("R", r);
  }
  // u points from the centre to p15, so P is p15 itself and Q is the opposite point. The second
  // mark belongs to P, the first to Q.
  const Vec2 u = unit_or(d.p15.xy() - C, {1, 0});
  const Vec2 P = C + u * r, Q = C - u * r;
  const bool user = d.user_text_pos;
  const Vec2 T = user ? d.text_mid.xy() : P + u * (3 * std::max(E.ts, E.a));
  E.measure_text();
  // Text that the style places goes outside the circle, and so does user text at or beyond the
  // radius. Other user text is handled by the inner branch, where it may interrupt the line.
  if (!user || T.dist(C) >= r) {
    if (st.force_line_inside) {
      E.out.dim({diameter ? Q : C, P});
      if (diameter) E.end_mark(Q, -u, E.k1);
    }
    E.angle = st.text_outside_horizontal ? 0 : readable(u.angle());
    // Level text centred on the line beside a sloping leader sits at the end
    // of a level landing one arrow long, as other programs' pictures draw it.
    const bool level = st.text_outside_horizontal;
    const bool on_line = st.text_above == 0 && std::isfinite(st.text_vertical_pos) && std::fabs(st.text_vertical_pos) < 0.7;
    const double land = level && on_line && std::fabs(u.y) > 1e-9 && E.w > 0 ? std::max(E.ts, E.a) : 0;
    // Level text above (or below) the line sits on a level landing as long
    // as the text is wide, as the independent readers draw it.
    const bool under = level && !on_line && std::fabs(u.y) > 1e-9 && E.w > 0;
    const double lift = (st.text_above == 4 ? -1 : 1) * (E.h / 2 + E.g);
    if (under && !user) {
      const double side = u.x < 0 ? -1 : 1;
      E.out.dim({P, T, T + Vec2{side * E.w, 0}});
      E.pos = T + Vec2{side * E.w / 2, lift};
    } else if (under) {
      const double side = T.x >= P.x ? 1 : -1;
      // The user's point is the text's centre, so the landing starts below its end nearer to P.
      // For T = (20,10), P = (5,0), a width of 6, a height of 2 and a gap of 0.5 the lift is 1.5,
      // and the landing runs from (17,8.5) to (23,8.5).
      const Vec2 near = T - Vec2{side * E.w / 2, lift};
      E.out.dim({P, near, near + Vec2{side * E.w, 0}});
      E.pos = T;
    } else if (!user) {
      const double side = u.x < 0 ? -1 : 1;
      if (land > 0) {
        E.out.dim({P, T, T + Vec2{side * land, 0}});
      } else {
        E.out.dim({P, T});
      }
      E.pos = level ? T + Vec2{side * (land + E.w / 2 + E.g), 0} : T + u * (E.w / 2 + E.g);
    } else if (land > 0) {
      // The landing ends one gap before the text, on the side facing P.
      const double side = T.x >= P.x ? 1 : -1;
      const Vec2 end = T - Vec2{side * (E.w / 2 + E.g), 0};
      E.out.dim({P, end - Vec2{side * land, 0}, end});
      E.pos = T;
    } else {
      E.out.dim({P, T});
      E.pos = T;
    }
    E.end_mark(P, u, E.k2);
  } else {
    E.angle = st.text_inside_horizontal ? 0 : readable(u.angle());
    const double k = E.w > 0 ? E.e(u, E.angle) + E.g : 0;
    const Vec2 S = diameter ? Q : C;
    // Where the text lies along the line, counted from S. For a diameter of 20 with p = 12 and k =
    // 3, the parts 0 to 9 and 15 to 20 are drawn. A radius gets no part before the text, just the
    // one between text and arrow.
    const double p = u.dot(T - S);
    // Text set off the line by at least half its height and a gap leaves
    // the line whole, as other programs' pictures draw it; level text beside
    // a sloping radius hangs on a leader from the arrow that ends in a level
    // landing one arrow long, one gap short of the text.
    const bool off_line = E.w > 0 && std::fabs(u.cross(T - C)) + 1e-9 * std::max(r, 1.0) >= E.ht / 2 + E.g;
    const bool hang = off_line && !diameter && E.angle == 0 && std::fabs(u.y) > 1e-9;
    Vec2 tip = u;
    if (hang) {
      const double side = T.x >= P.x ? 1 : -1;
      const Vec2 end = T - Vec2{side * (E.w / 2 + E.g), 0};
      const Vec2 bend = end - Vec2{side * std::max(E.ts, E.a), 0};
      E.out.dim({P, bend, end});
      // The arrow follows its leader (along the radius when the text sits
      // where other programs put it).
      tip = unit_or(P - bend, u);
    } else if (off_line) {
      E.out.dim({S, P});
      if (diameter) E.end_mark(Q, -u, E.k1);
    } else if (diameter && p - k > 0) {
      E.out.dim({Q, Q + u * (p - k)});
      E.end_mark(Q, -u, E.k1);
    }
    // The max keeps the line from starting behind S when the text lies wholly on the far side of
    // it.
    if (!off_line && p + k < P.dist(S)) E.out.dim({S + u * std::max(p + k, 0.0), P});
    E.end_mark(P, tip, E.k2);
    E.pos = T;
  }
  const double cen = st.center_mark;
  // The mark is left out where a line is forced through the circle or the text is inside it. Its
  // size is |cen|, and a negative value adds centre lines: for r = 10 and c = 1 the cross spans -1
  // to 1 and each of the four lines runs from 2 to 11.
  if (!st.force_line_inside && T.dist(C) >= r && std::isfinite(cen) && cen != 0) {
    const double c = E.s * std::fabs(cen);
    E.out.ext({C - Vec2{c, 0}, C + Vec2{c, 0}});
    E.out.ext({C - Vec2{0, c}, C + Vec2{0, c}});
    if (cen < 0 && 2 * c < r) {
      E.out.ext({C + Vec2{2 * c, 0}, C + Vec2{r + c, 0}});
      E.out.ext({C - Vec2{2 * c, 0}, C - Vec2{r + c, 0}});
      E.out.ext({C + Vec2{0, 2 * c}, C + Vec2{0, r + c}});
      E.out.ext({C - Vec2{0, 2 * c}, C - Vec2{0, r + c}});
    }
  }
}

void jogged_radius(Env& E, const doc::JoggedRadius& jr) {
  const doc::Dimension& d = E.d;
  const Vec2 C = d.defpt.xy(), P = d.p15.xy();
  const double r = P.dist(C);
  E.text = E.length_text("R", r);
  const Vec2 u = unit_or(P - C, {1, 0});
  const Vec2 O = jr.center.xy(), J = jr.jog.xy();
  // The setting is in degrees. The lower bound keeps the slanted part from becoming extremely
  // long; a value that is not finite counts as 45.
  double jog = std::isfinite(E.st.jog_angle) ? std::clamp(E.st.jog_angle, 5.0, 90.0) : 45.0;
  jog *= M_PI / 180;
  const Vec2 n = u.perp();
  const double h = (O - C).dot(n);
  const double t = std::clamp((J - C).dot(u), 0.0, r);
  // Half the length the slanted part takes along the radius, so that it climbs by h at the jog
  // angle around t. With h = 2, 45° and t = 6, half is 1 and the slant runs from 7 on the radius
  // to 5 on the parallel through O. At 90° it becomes a square step.
  const double half = std::fabs(h) / std::max(std::tan(jog), 1e-6) / 2;
  E.out.dim({P, C + u * (t + half), C + u * (t - half) + n * h, O});
  E.end_mark(P, u, E.k2);
  E.measure_text();
  const Vec2 T = P + u * (3 * std::max(E.ts, E.a));
  if (!d.user_text_pos && T.dist(C) > r) E.out.dim({P, T});
  E.angle = E.st.text_outside_horizontal ? 0 : readable(u.angle());
  Vec2 td = polar(E.angle);
  // The readable angle may run against u. Text has to extend away from the circle, so the
  // direction is flipped while the angle stays.
  if (td.dot(u) < 0) td = -td;
  E.pos = d.user_text_pos ? d.text_mid.xy() : T + td * (E.w / 2 + E.g);
}

void ordinate(Env& E, bool x_type) {
  const doc::Dimension& d = E.d;
  const Vec2 f = d.p13.xy(), l = d.p14.xy(), o = d.defpt.xy();
  E.text = E.length_text("", x_type ? std::fabs(f.x - o.x) : std::fabs(f.y - o.y));
  // A leader end off the feature's line is reached through a jog between
  // four and two arrow sizes before the end, as other programs draw it.
  const Vec2 axis = x_type ? Vec2{0, 1} : Vec2{1, 0};
  const double along = (l - f).dot(axis), off = (l - f).dot(axis.perp());
  Vec2 v = unit_or(l - f, axis);
  // The sideways offset is compared with the leader's length, so that rounding in a straight
  // leader does not produce a jog.
  if (std::isfinite(along) && std::isfinite(off) && std::fabs(off) > 1e-9 * std::max(1.0, std::fabs(along))) {
    v = along < 0 ? -axis : axis;
    const double d = std::fabs(along);
    const double a = std::isfinite(E.a) && E.a > 0 ? E.a : 0;
    // From here to the end of the block `d` is a length and hides the dimension. For d = 20 and
    // arrows of 2 the jog lies between 12 and 16. For d = 6 the clamps give 0 and 2, so the first
    // point falls on f and is skipped.
    const double t1 = std::clamp(d - 4 * a, 0.0, d), t2 = std::clamp(d - 2 * a, t1, d);
    std::vector<Vec2>& leader = E.out.points;
    const std::size_t from = leader.size();
    leader.push_back(f);
    for (const Vec2 p : {f + v * t1, l - v * (d - t2), l}) {
      if (p.dist(leader.back()) > 0) leader.push_back(p);
    }
    // If all points coincide the end is added again, because close_dim() drops anything under two
    // points.
    if (leader.size() - from < 2) leader.push_back(l);
    E.out.close_dim(from);
  } else {
    E.out.dim({f, l});  // kept even at zero length
  }
  E.angle = x_type ? M_PI / 2 : 0;
  E.measure_text();
  // v is the direction in which the leader arrives, settled in the branches above. The text begins
  // one gap past the leader's end and runs on along it.
  E.pos = d.user_text_pos ? d.text_mid.xy() : l + v * (E.w / 2 + E.g);
}

// [SECTION] Common steps

void inspection_frame(Env& E) {
  const auto& ins = *E.d.marks.inspect;
  // Only shapes 0 and 1 have a frame; an empty text has nothing to frame.
  if (ins.shape > 1 || E.text.empty()) return;
  const auto [W, H] = E.measure(E.text);
  const double hw = W / 2 + E.g, hh = H / 2 + E.g;
  const Vec2 X = polar(E.angle), Y = X.perp(), O = E.pos;
  // The width of two spaces, found as what they add between two letters.
  const double sp = std::max(E.measure("x  x").first - 2 * E.measure("x").first, 0.0);
  const double wl = E.measure(ins.label).first, wr = E.measure(ins.rate).first;
  const int parts = (ins.label.empty() ? 0 : 1) + (ins.rate.empty() ? 0 : 1);
  double x0 = -W / 2;
  auto divider = [&](double x) { E.out.dim({O + X * x + Y * hh, O + X * x - Y * hh}); };
  if (!ins.label.empty()) {
    divider(x0 + wl + sp / 2);
    x0 += wl + sp;
  }
  // The rate's divider goes half a space after the middle part. For W = 20, wl = 4, wr = 3 and sp
  // = 2 the label's divider is at -5, the middle part starts at -4 and is 20 - 4 - 3 - 4 = 9 wide,
  // and this divider is at 6.
  if (!ins.rate.empty()) divider(x0 + std::max(W - wl - wr - sp * parts, 0.0) + sp / 2);
  E.out.dim({O - X * hw + Y * hh, O + X * hw + Y * hh});
  E.out.dim({O - X * hw - Y * hh, O + X * hw - Y * hh});
  if (ins.shape == 1) {
    E.out.dim({O - X * hw + Y * hh, O - X * (hw + hh), O - X * hw - Y * hh});
    E.out.dim({O + X * hw + Y * hh, O + X * (hw + hh), O + X * hw - Y * hh});
    return;
  }
  for (const double side : {-1.0, 1.0}) {
    const std::size_t from = E.out.points.size();
    for (int i = 0; i <= 12; ++i) {
      // Half circles of radius hh from the top edge round to the bottom one, bulging outward on
      // both sides.
      E.out.points.push_back(O + X * (side * (hw + hh * std::sin(i * M_PI / 12))) + Y * (hh * std::cos(i * M_PI / 12)));
    }
    E.out.close_dim(from);
  }
}

}  // namespace

// Both the memo and the direct path lay texts out with these values, which is what makes their
// results interchangeable. Position and rotation are left for placing, so one layout serves many
// dimensions.
fonts::MTextParams measure_params(const DimTextFont& font, double ht, double wf) {
  fonts::MTextParams p;
  p.height = ht;
  p.width = 0;
  p.rotation = 0;
  p.attach = 5;
  p.line_spacing = 1;
  p.font = font.font;
  p.width_factor = wf;
  p.oblique = font.oblique;
  return p;
}

Setup setup_of(const doc::DimStyle& st, const DimTextFont& font, double header_dimscale) {
  Setup u;
  const double hs = std::isfinite(header_dimscale) && header_dimscale > 0 ? header_dimscale : 1.0;
  // The style's own scale wins, then the header's, then 1. The negated conditions' fallback also
  // covers zero, negative and non-finite scales.
  u.s = std::isfinite(st.scale) && st.scale > 0 ? st.scale : hs;
  u.a = u.s * st.arrow_size;
  // A height fixed by the font is used as it is, without the scale. With a scale of 2, a style
  // height of 2.5 gives 5, but a font height of 3 stays 3.
  u.ht = font.height > 0 ? font.height : u.s * st.text_height;
  u.g = u.s * std::fabs(st.text_gap);
  u.ts = u.s * st.tick_size;
  // Any positive tick size replaces both arrow blocks with slanted strokes; see Env::end_mark().
  u.ticks = u.ts > 0;
  u.wf = std::isfinite(font.width_factor) && font.width_factor > 0 ? font.width_factor : 1.0;
  u.k1 = Arrowhead::parse(st.arrow_block1.empty() ? st.arrow_block : st.arrow_block1);
  u.k2 = Arrowhead::parse(st.arrow_block2.empty() ? st.arrow_block : st.arrow_block2);
  return u;
}

// [SECTION] Kept texts

namespace {

// Keys compare doubles by their bits, so a NaN finds itself again, while 0.0 and -0.0 are separate
// entries.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Texts kept at most, and their points: past either the memo starts afresh,
// so a drawing of ever new texts keeps a bounded amount.
constexpr std::size_t kMaxTexts = 4096;
constexpr std::size_t kMaxTextPoints = 1u << 20;
constexpr std::size_t kMaxNumbers = 4096;

std::size_t mix(std::size_t h, std::uint64_t v) {
  return h ^ (std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

std::size_t points_of(const fonts::mtext::MTextDraft& draft) {
  std::size_t n = 0;
  for (const auto& part : draft.parts) n += part.shaped.polylines.points().size() + part.shaped.contours.points().size();
  return n;
}

}  // namespace

std::size_t Memo::TextKeyHash::operator()(const TextKey& k) const noexcept {
  std::size_t h = std::hash<std::string_view>{}(k.text);
  for (const std::uint64_t v : {static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(k.font)),
                                std::uint64_t{k.face}, k.ht, k.wf, k.oblique}) {
    h = mix(h, v);
  }
  return h;
}

std::size_t Memo::NumberKeyHash::operator()(const NumberKey& k) const noexcept {
  // Goes through the probe's hash, because a lookup by probe works only if it hashes like the
  // stored key. The probe spares a string copy for each lookup.
  return (*this)(NumberProbe{k.style, k.kind, k.prefix, k.value});
}

std::size_t Memo::NumberKeyHash::operator()(const NumberProbe& k) const noexcept {
  std::size_t h = std::hash<std::string_view>{}(k.prefix);
  h = mix(h, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(k.style)));
  h = mix(h, static_cast<std::uint64_t>(k.kind));
  return mix(h, k.value);
}

Memo::Measurement* Memo::measurement(const doc::DimStyle* stored, char kind, std::string_view prefix,
                                     double value) {
  const auto it = numbers_.find(NumberProbe{stored, kind, prefix, bits(value)});
  // The pointer is into the map and is good until keep_measurement() empties it.
  return it == numbers_.end() ? nullptr : &it->second;
}

Memo::Measurement& Memo::keep_measurement(const doc::DimStyle* stored, char kind, std::string_view prefix,
                                          double value, std::string text) {
  // Emptying the map ends every Measurement handed out earlier, so none may be held across this
  // call.
  if (numbers_.size() >= kMaxNumbers) numbers_.clear();
  return numbers_
      .insert_or_assign(NumberKey{stored, kind, std::string(prefix), bits(value)}, Measurement{std::move(text)})
      .first->second;
}

std::span<const Vec2> Memo::arc_units(double start, double sweep, int pieces) {
  const std::uint64_t s = bits(start), w = bits(sweep);
  // Each arc has one possible slot, and another arc falling on it simply overwrites it. The span
  // returned is therefore good only until the next call. The full comparison that follows is
  // needed because different arcs can share a slot.
  ArcUnits& slot = arcs_[mix(mix(s, w), static_cast<std::uint64_t>(pieces)) % arcs_.size()];
  if (slot.pieces != pieces || slot.start != s || slot.sweep != w) {
    slot.units.clear();
    geom::flattening_units(slot.units, start, sweep, pieces);
    slot.start = s;
    slot.sweep = w;
    slot.pieces = pieces;
  }
  return slot.units;
}

std::size_t Memo::TurnedKeyHash::operator()(const TurnedKey& k) const noexcept {
  return mix(std::hash<const void*>{}(k.measured), k.angle);
}

const fonts::Shaped* Memo::turned(const MeasuredText& measured, double angle) {
  // Past this a text is placed directly: a second copy of it is kept only
  // while texts are short, as dimension texts are.
  constexpr std::size_t kMaxTurnedPoints = 4096;
  // The key is the address of the measured text, so these entries must go whenever the texts do;
  // text() clears both together.
  const TurnedKey key{&measured, bits(angle)};
  if (const auto it = turned_.find(key); it != turned_.end()) return &it->second;
  std::size_t points = 0;
  for (const auto& part : measured.draft.parts) {
    // A run with glyph records cannot be moved by shifting its points alone, so null tells the
    // caller to place the text itself.
    if (!part.shaped.glyphs.empty()) return nullptr;
    points += part.shaped.polylines.points().size() + part.shaped.contours.points().size();
  }
  if (points > kMaxTurnedPoints) return nullptr;
  // Clearing frees the runs returned before, including one that a Sketch may still point at.
  if (turned_.size() >= kMaxTexts || turned_points_ + points > kMaxTextPoints) {
    turned_.clear();
    turned_points_ = 0;
  }
  fonts::Shaped& shape = turned_[key];
  // The origin is -0.0 because adding that leaves every value as it is, even -0.0, whereas 0.0
  // would turn -0.0 into 0.0. Adding the real position later thus gives the same sums as placing
  // the text there directly.
  fonts::mtext::append_placed(shape, measured.draft, Vec2{-0.0, -0.0}, angle);
  turned_points_ += points;
  return &shape;
}

const Memo::Style* Memo::style(const doc::DimStyle* stored) const {
  const auto it = styles_.find(stored);
  return it == styles_.end() ? nullptr : &it->second;
}

const Memo::Style& Memo::keep_style(const doc::DimStyle* stored, Style style) {
  return styles_.insert_or_assign(stored, std::move(style)).first->second;
}

const MeasuredText& Memo::text(std::string_view text, const DimTextFont& font, double ht, double wf) {
  // One key is reused for all lookups, so its string keeps its room and a hit usually allocates
  // nothing.
  TextKey& key = text_probe_;
  key.text.assign(text);
  key.font = font.font.data.get();
  key.face = font.font.face_index;
  key.ht = bits(ht);
  key.wf = bits(wf);
  key.oblique = bits(font.oblique);
  if (const auto it = texts_.find(key); it != texts_.end()) return it->second.measured;
  if (texts_.size() >= kMaxTexts || kept_points_ >= kMaxTextPoints) {
    texts_.clear();
    turned_.clear();
    kept_points_ = 0;
    turned_points_ = 0;
    // Measurements hold pointers to the texts just dropped. The new number makes them look the
    // text up again instead of following those pointers.
    ++texts_generation_;
  }
  // The font goes into the entry with the layout, since the key has nothing but the address of its
  // data.
  TextEntry entry{font.font, {}};
  MeasuredText& m = entry.measured;
  m.draft = fonts::mtext::draft_mtext(text, measure_params(font, ht, wf));
  std::tie(m.w, m.h) = extent(m.draft.layout);
  m.plain = plain_of(text);
  kept_points_ += points_of(m.draft);
  return texts_.emplace(key, std::move(entry)).first->second.measured;
}

const MeasuredText& Memo::text(Measurement& m, const DimTextFont& font, double ht, double wf) {
  const void* const data = font.font.data.get();
  // Everything that decides the layout must match, and no text may have been dropped since. Then
  // the kept pointer is used without hashing the text.
  if (m.measured != nullptr && m.texts == texts_generation_ && m.font == data && m.face == font.font.face_index &&
      m.ht == bits(ht) && m.wf == bits(wf) && m.oblique == bits(font.oblique)) {
    return *m.measured;
  }
  const MeasuredText& measured = text(m.text, font, ht, wf);
  m.measured = &measured;
  m.texts = texts_generation_;
  m.font = data;
  m.face = font.font.face_index;
  m.ht = bits(ht);
  m.wf = bits(wf);
  m.oblique = bits(font.oblique);
  return measured;
}

// [SECTION] Whole dimensions

DimGeometry dimension_geometry_with(const doc::Dimension& d, const doc::DimStyle& style, const DimTextFont& font,
                                    double header_dimscale) {
  // The merged style is a local copy with no lasting address to file texts under, so no memo and
  // no stored style are passed on.
  const doc::DimStyle st = style.with_overrides(d.overrides);
  Sketch out;
  sketch(d, st, font, setup_of(st, font, header_dimscale), nullptr, nullptr, out);
  return std::move(out).geometry();
}

std::vector<Vec2> defpoints(const doc::Dimension& d) {
  const Vec2 p13 = d.p13.xy(), p14 = d.p14.xy(), p15 = d.p15.xy(), p16 = d.p16.xy(), at = d.defpt.xy();
  // Lists the points each kind is built from, ending with defpt in every case. Points a kind does
  // not use are left out.
  return std::visit(
      [&](const auto& k) -> std::vector<Vec2> {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, doc::DimKind::Angular>) {
          return {p16, p13, p15, p14, at};
        } else if constexpr (std::is_same_v<T, doc::DimKind::Angular3P> || std::is_same_v<T, doc::DimKind::ArcLength>) {
          return {p15, p13, p14, at};
        } else if constexpr (std::is_same_v<T, doc::DimKind::Diameter> || std::is_same_v<T, doc::DimKind::Radius>) {
          return {p15, at};
        } else {
          return {p13, p14, at};  // linear, aligned, ordinate
        }
      },
      d.kind.v);
}

void sketch(const doc::Dimension& d, const doc::DimStyle& st, const DimTextFont& font, const Setup& setup, Memo* memo,
            const doc::DimStyle* stored, Sketch& out) {
  // `setup` has to come from setup_of() with this same style and font, as nothing is derived again
  // here. The kind then draws its lines and marks and sets the text, angle and position that the
  // steps below use.
  out.clear();
  Env E(d, st, font, out, memo, stored, setup);

  std::visit(
      [&](const auto& k) {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, doc::DimKind::Linear>) {
          linear(E, k.rotation);
        } else if constexpr (std::is_same_v<T, doc::DimKind::Aligned>) {
          linear(E, std::nullopt);
        } else if constexpr (std::is_same_v<T, doc::DimKind::Angular>) {
          angular(E, /*three_points=*/false);
        } else if constexpr (std::is_same_v<T, doc::DimKind::Angular3P>) {
          angular(E, /*three_points=*/true);
        } else if constexpr (std::is_same_v<T, doc::DimKind::Diameter>) {
          radial(E, /*diameter=*/true);
        } else if constexpr (std::is_same_v<T, doc::DimKind::Radius>) {
          if (d.marks.jogged) {
            jogged_radius(E, *d.marks.jogged);
          } else {
            radial(E, /*diameter=*/false);
          }
        } else if constexpr (std::is_same_v<T, doc::DimKind::Ordinate>) {
          ordinate(E, k.x_type);
        } else {
          arc_length(E);
        }
      },
      d.kind.v);

  // Applied after the kind has placed everything, so the position and any gap in the line still
  // follow the kind's own angle. Zero counts as not set.
  if (std::isfinite(d.text_rotation) && d.text_rotation != 0) E.angle = d.text_rotation;
  const std::size_t nb = std::min<std::size_t>(d.marks.breaks.size(), 1000);
  for (std::size_t i = 0; i < nb; ++i) {
    // Breaks cut lines of every role, and a size of 4 removes a circle of radius 2. They come
    // before the inspection frame, which therefore stays whole.
    out.cut(2, d.marks.breaks[i].at.xy(), d.marks.breaks[i].size / 2);
  }
  if (d.marks.inspect) inspection_frame(E);

  // Has to be read while E.text is still in place: the check for a valid measurement compares
  // against it, and it is moved out at the end.
  out.plain = E.plain();
  if (!E.text.empty()) {
    // The placed text goes straight into the sketch's run, as one run.
    if (E.measured && E.still_measured()) {
      // The sketch's run is empty here: the turned text takes its place.
      if (const fonts::Shaped* turned = memo->turned(*E.measured, E.angle)) {
        // Stroke text is moved as it is drawn; a run of one stroke or with
        // contours takes draw_shaped()'s other paths.
        if (turned->contours.empty() && turned->polylines.size() >= 2) {
          // Only a pointer is kept, so the sketch must be drawn or turned into geometry before the
          // memo is used for another dimension, which may clear the turned texts.
          out.text_turned = turned;
          out.text_at = E.pos;
        } else {
          move_text(out.text_shape, *turned, E.pos);
        }
      } else {
        // Taken when the memo declines to keep a turned copy, for a text with glyph records or
        // with too many points.
        fonts::mtext::append_placed(out.text_shape, E.measured->draft, E.pos, E.angle);
      }
    } else {
      fonts::MTextLayout lay = E.placed_text();
      for (fonts::MTextPiece& piece : lay.pieces) out.text_shape.extend(std::move(piece.shaped));
    }
  }
  out.text = std::move(E.text);
  out.text_height = E.ht;
  out.text_pos = E.pos;
  out.text_rotation = E.angle;
}

}  // namespace dim
}  // namespace kavrel::render
