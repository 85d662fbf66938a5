// MTEXT layout, simple path: words wrapped at spaces, right-to-left lines
// reordered, line spacing, attachment and bounds; segment measuring and
// shaping, and the piece collection shared with the paragraph path.
#include "fonts/mtext.hpp"

#include "fonts/mtext_detail.hpp"

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "fonts/bidi.hpp"
#include "fonts/chars.hpp"
#include "fonts/place.hpp"
#include "fonts/stroke.hpp"
#include "fonts/ttf.hpp"

namespace kavrel::fonts::mtext {

namespace detail {

// Sizes and factors that are zero, negative or not finite fall back to 1, the width to 0 (no
// wrapping) and a non-finite rotation to 0. The attachment is clamped, so 0 becomes 1 and 12
// becomes 9, which keeps the row and column derived from it within 0..2.
MTextParams usable(const MTextParams& p) {
  MTextParams u = p;
  const auto positive_or = [](double v, double d) { return std::isfinite(v) && v > 0 ? v : d; };
  u.height = positive_or(p.height, 1.0);
  u.width = positive_or(p.width, 0.0);
  u.rotation = std::isfinite(p.rotation) ? p.rotation : 0.0;
  u.line_spacing = positive_or(p.line_spacing, 1.0);
  u.width_factor = positive_or(p.width_factor, 1.0);
  u.attach = std::clamp<std::uint8_t>(p.attach, 1, 9);
  return u;
}

namespace {

// Rotates about the text-space origin, then moves to the insertion point: at 90 degrees the point
// (2, 0) lands at the insertion plus (0, 2).
Vec2 placed(const MTextParams& params, Vec2 p) {
  const double c = std::cos(params.rotation);
  const double s = std::sin(params.rotation);
  return params.insertion + Vec2{c * p.x - s * p.y, s * p.x + c * p.y};
}

}  // namespace

void PieceSink::add(Shaped&& shaped, const std::optional<TextColor>& color, double dx, double dy) {
  // A draft keeps the outline unmoved together with its offset, because the offset has to be
  // applied before a rotation that is not known yet.
  if (draft != nullptr) {
    draft->parts.push_back({std::move(shaped), color, dx, dy});
    return;
  }
  shaped.map(Placement{params.insertion, std::cos(params.rotation), std::sin(params.rotation), dx, dy});
  // Merging is tried with the last piece alone, so the drawing order is kept: two red segments in
  // a row make one piece, but red, blue, red makes three.
  if (!out.pieces.empty() && out.pieces.back().color == color) {
    out.pieces.back().shaped.extend(std::move(shaped));
    return;
  }
  out.pieces.push_back(MTextPiece{std::move(shaped), color});
}


// The bounds are set in both modes. A draft also keeps the unrotated frame, since the box of a
// rotated frame cannot be turned into the box for another angle.
void PieceSink::frame(double x0, double x1, double y0, double y1) {
  out.bounds = frame_bounds(params, x0, x1, y0, y1);
  if (draft == nullptr) return;
  draft->x0 = x0;
  draft->x1 = x1;
  draft->y0 = y0;
  draft->y1 = y1;
}

geom::Bounds2 frame_bounds(const MTextParams& params, double x0, double x1, double y0, double y1) {
  geom::Bounds2 b;
  // All four corners are needed, as any of them can be outermost after rotation. A frame of 10 by
  // 2 from the origin, turned by 90 degrees, spans x from -2 to 0 and y from 0 to 10.
  for (const Vec2 corner : {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}})
    b.extend(placed(params, corner));
  return b;
}

}  // namespace detail

// [SECTION] Segments

namespace {

// Makes the same choice as text_shape: the outline face first, the stroke font when there is none
// or it gives no width. The two must stay in step, or text would be drawn with a font other than
// the one it was measured with.
double text_width(std::string_view text, const TextFont& font, double height, double width_factor) {
  if (!font.is_stroke())
    if (const std::optional<double> w = ttf::width(ttf::Face{font.data, font.face_index}, text, height, width_factor))
      return *w;
  return line_width(text, height, width_factor);
}

Shaped text_shape(std::string_view text, const TextFont& font, double height, double width_factor, double oblique) {
  if (text.empty()) return {};
  // Moving out of the optional avoids a copy of the outlines, which a plain return of *s would
  // make.
  if (!font.is_stroke())
    if (std::optional<Shaped> s = ttf::shape(ttf::Face{font.data, font.face_index}, text, height, width_factor, oblique))
      return std::move(*s);
  return shape_stroke(text, height, width_factor, oblique);
}

void move_into(Shaped& out, Shaped&& part, double dx, double dy) {
  if (dx != 0.0 || dy != 0.0) part.map([&](Vec2 p) { return Vec2{p.x + dx, p.y + dy}; });
  // An empty target takes over the part's storage instead of copying it. The test covers all three
  // kinds of content, so nothing already collected is overwritten.
  if (out.polylines.empty() && out.contours.empty() && out.glyphs.empty()) {
    out = std::move(part);
    return;
  }
  out.extend(std::move(part));
}

}  // namespace

// Stack parts are measured at 0.7 of the height. At height 10 a '#' stack adds 5 between its parts
// for the slash, a '/' stack adds 2 to the wider part for the bar's overhang, and a '^' stack adds
// nothing. seg_shape places the parts by these same allowances, so change both together.
double seg_width(const Seg& seg, const Fmt& fmt) {
  const double h = fmt.height;
  switch (seg.kind) {
    case Seg::Kind::Text:
      return text_width(seg.text, fmt.font, h, fmt.width_factor);
    case Seg::Kind::Stack: {
      const double a = text_width(seg.text, fmt.font, 0.7 * h, fmt.width_factor);
      const double b = text_width(seg.bottom, fmt.font, 0.7 * h, fmt.width_factor);
      if (seg.sep == '#') return a + b + 0.5 * h;
      if (seg.sep == '^') return std::max(a, b);
      return std::max(a, b) + 0.2 * h;
    }
  }
  return 0.0;
}

Shaped seg_shape(const Seg& seg, const Fmt& fmt, double x) {
  const double h = fmt.height;
  Shaped out;
  double w = 0.0;
  switch (seg.kind) {
    case Seg::Kind::Text:
      if (seg.text.empty()) return out;
      move_into(out, text_shape(seg.text, fmt.font, h, fmt.width_factor, fmt.oblique), x, 0.0);
      // Measured again only for the rules: most segments have none.
      if (fmt.underline || fmt.overline) w = seg_width(seg, fmt);
      break;
    case Seg::Kind::Stack: {
      // The total width sets the length of the fraction bar and of the rules; the widths of the
      // parts are measured separately to position them.
      w = seg_width(seg, fmt);
      const double sh = 0.7 * h;
      const double a = text_width(seg.text, fmt.font, sh, fmt.width_factor);
      const double b = text_width(seg.bottom, fmt.font, sh, fmt.width_factor);
      Shaped top = text_shape(seg.text, fmt.font, sh, fmt.width_factor, fmt.oblique);
      Shaped bottom = text_shape(seg.bottom, fmt.font, sh, fmt.width_factor, fmt.oblique);
      if (seg.sep == '#') {
        // At height 10 the top is raised by 4, the slash runs from 1 to 4 past the top's end, and
        // the bottom starts 5 past it, which fills exactly the width seg_width gives.
        move_into(out, std::move(top), x, 0.4 * h);
        move_into(out, std::move(bottom), x + a + 0.5 * h, -0.05 * h);
        out.polylines.push_back({{x + a + 0.1 * h, -0.1 * h}, {x + a + 0.4 * h, 1.1 * h}});
      } else if (seg.sep == '^') {
        // Centred tolerances at height 10 have their baselines at 5.5 and -2.5. Alignment 0 puts
        // the lower one on the text's baseline and the upper at 8; alignment 2 puts the upper one
        // on it and the lower at -8.
        double ty = 0.55 * h;
        double by = -0.25 * h;
        if (fmt.stack_align == 0) {
          ty = 0.8 * h;
          by = 0.0;
        } else if (fmt.stack_align == 2) {
          ty = 0.0;
          by = -0.8 * h;
        }
        move_into(out, std::move(top), x, ty);
        move_into(out, std::move(bottom), x, by);
      } else {
        // Each part is centred over the bar. With parts 6 and 4 wide at height 10, the width is 8
        // and they start 1 and 2 after x.
        move_into(out, std::move(top), x + (w - a) / 2, 0.57 * h);
        move_into(out, std::move(bottom), x + (w - b) / 2, -0.37 * h);
        out.polylines.push_back({{x, 0.45 * h}, {x + w, 0.45 * h}});
      }
      break;
    }
  }
  // The rules follow the full text height, also for a stack: at height 10 they lie at -2 and 12.
  if (fmt.underline) out.polylines.push_back({{x, -0.2 * h}, {x + w, -0.2 * h}});
  if (fmt.overline) out.polylines.push_back({{x, 1.2 * h}, {x + w, 1.2 * h}});
  // Text without rules was not measured here, so its advance is reported as 0; the layout takes
  // widths from seg_width instead.
  out.advance = seg.kind == Seg::Kind::Text && !(fmt.underline || fmt.overline) ? 0.0 : w;
  return out;
}

void append_seg_text(std::string& out, const Seg& seg) {
  const auto append = [&](std::string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
      // The no-break space is two bytes in UTF-8, so the second one is skipped as well. Both forms
      // count as one character, which keeps character positions unchanged.
      if (t.compare(i, 2, "\u00A0") == 0) {
        out.push_back(' ');
        ++i;
      } else {
        out.push_back(t[i]);
      }
    }
  };
  append(seg.text);
  // A stack reads as "1/2" whatever its divider is. These characters count towards the positions
  // of the items after it.
  if (seg.kind == Seg::Kind::Stack) {
    out.push_back('/');
    append(seg.bottom);
  }
}

// [SECTION] Simple path

double SpaceWidths::operator()(const std::vector<Fmt>& formats, std::size_t fi) {
  // The memory is keyed by the index alone, so one object must serve a single format list. The
  // starting value is the largest index, so the first call always measures.
  if (fi == last_fmt_) return last_width_;
  last_fmt_ = fi;
  // A space between two words spans the first word's letter spacing as
  // well as its own advance; a lone space measured as a line drops that
  // spacing as trailing, which set words almost touching in stroke fonts.
  const Fmt& fmt = formats[fi];
  // If "x x" measures 26 and "x" measures 10, the space is 6. The lower bound keeps a font with
  // odd metrics from moving the next word backwards.
  last_width_ = std::max(0.0, seg_width(Seg::plain("x x"), fmt) - 2.0 * seg_width(Seg::plain("x"), fmt));
  return last_width_;
}

namespace {

// Puts a right-to-left line's items in visual order (rule L2 over the
// levels of their first characters) and rebuilds their x values.
void reorder(Line& line, std::optional<bidi::Dir> dir) {
  // There is one level per character, so Item::index has to count characters, not bytes. The
  // line's text stays in reading order; only the items move, each as a whole.
  const std::vector<std::uint8_t> levels = bidi::char_levels(line.text, dir);
  std::vector<std::uint8_t> item_level(line.items.size());
  std::uint8_t highest = 0;
  // Starting at 255 keeps the loop below from running when no item has an odd level.
  std::uint8_t lowest_odd = 255;
  for (std::size_t i = 0; i < line.items.size(); ++i) {
    const std::size_t at = line.items[i].index;
    std::uint8_t l = at < levels.size() ? levels[at] : 0;
    if (l > 126) l = 0;
    item_level[i] = l;
    highest = std::max(highest, l);
    if (l & 1) lowest_odd = std::min(lowest_odd, l);
  }
  // From the highest level down, each run of items at that level or above is reversed. Items A B C
  // D with levels 1 2 2 1 become A C B D at level 2, then D B C A at level 1.
  for (int k = highest; k >= lowest_odd && k > 0; --k) {
    for (std::size_t i = 0; i < line.items.size();) {
      if (item_level[i] < k) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < line.items.size() && item_level[j] >= k) ++j;
      std::reverse(line.items.begin() + static_cast<std::ptrdiff_t>(i), line.items.begin() + static_cast<std::ptrdiff_t>(j));
      // The levels are reversed along with their items, or the next pass would look for runs in
      // the wrong places.
      std::reverse(item_level.begin() + static_cast<std::ptrdiff_t>(i), item_level.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  // The items keep their widths, so the new positions fill the same line width as before.
  double x = 0.0;
  for (Item& item : line.items) {
    item.x = x;
    x += item.width;
  }
}

MTextLayout simple_layout(const Parsed& parsed, const MTextParams& params, MTextDraft* draft) {
  const std::vector<Fmt>& formats = parsed.formats;
  const double W = params.width;
  SpaceWidths space_width;
  std::vector<Line> lines;
  Line cur;
  std::size_t cur_chars = 0;  // characters in cur.text, kept to stay linear
  // A space is held back until a word follows on the same line. Spaces at a line's start or end
  // thus vanish, and several in a row count as one, in the format of the last.
  std::optional<std::size_t> pending;  // format of the pending space
  std::size_t p = 0;
  const auto finish = [&](std::size_t next_para) {
    lines.push_back(std::move(cur));
    cur = Line{};
    cur.para = next_para;
    cur_chars = 0;
    pending.reset();
  };
  for (const Atom& atom : parsed.atoms) {
    switch (atom.kind) {
      case Atom::Kind::Space:
        if (!cur.items.empty() || pending) pending = atom.fmt;
        break;
      case Atom::Kind::Word: {
        double word = 0.0;
        std::vector<double> widths;
        widths.reserve(atom.segs.size());
        for (const auto& [seg, fi] : atom.segs) {
          widths.push_back(seg_width(seg, formats[fi]));
          word += widths.back();
        }
        const double s = pending ? space_width(formats, *pending) : 0.0;
        // A word that would pass the wrap width moves to a new line as a whole, and the pending
        // space is dropped. With width 10, a line at 6, a space of 1 and a word of 3 just fits,
        // helped by the small tolerance against rounding. A word on an empty line is placed even
        // if it is too wide.
        if (W > 0 && !cur.items.empty() && cur.width + s + word > W + 1e-9) {
          // The new line keeps its paragraph number, so wrapped lines share one text direction.
          finish(cur.para);
        } else if (pending) {
          cur.items.push_back(Item{nullptr, *pending, cur.width, s, cur_chars});
          cur.text.push_back(' ');
          ++cur_chars;
          cur.width += s;
        }
        for (std::size_t k = 0; k < atom.segs.size(); ++k) {
          const auto& [seg, fi] = atom.segs[k];
          // The item points into the parsed atoms, which must therefore stay alive and unchanged
          // until the segments are shaped below.
          cur.items.push_back(Item{&seg, fi, cur.width, widths[k], cur_chars});
          cur.height = std::max(cur.height, formats[fi].height);
          const std::size_t before = cur.text.size();
          append_seg_text(cur.text, seg);
          cur_chars += utf8_length(std::string_view(cur.text).substr(before));
          cur.width += widths[k];
        }
        pending.reset();
        break;
      }
      case Atom::Kind::Break:
        // An empty line has no segment to give it a height, so the format at the break does.
        if (cur.items.empty()) cur.height = formats[atom.fmt].height;
        finish(++p);
        break;
    }
  }
  // This line is empty when the contents are empty or when no word follows the last break. Its
  // height comes from the base or from the last atom's format.
  if (cur.items.empty()) {
    if (parsed.atoms.empty()) {
      cur.height = formats[0].height;
    } else {
      const Atom& last = parsed.atoms.back();
      cur.height = formats[last.kind == Atom::Kind::Word ? last.segs.back().second : last.fmt].height;
    }
  }
  // The last line is added even when empty, so there is always at least one, and the back() calls
  // below are valid.
  lines.push_back(std::move(cur));

  // Right-to-left lines, with the direction of their paragraph.
  std::vector<std::optional<bidi::Dir>> para_dir(lines.back().para + 1);
  std::vector<bool> decided(para_dir.size(), false);
  // The first line of a paragraph with a strongly directed character decides for all its lines: a
  // first line of digits follows a right-to-left second one. If no line decides, the direction
  // stays unset.
  for (const Line& line : lines) {
    if (decided[line.para]) continue;
    if (const std::optional<bidi::Dir> d = bidi::first_strong(line.text)) {
      para_dir[line.para] = d;
      decided[line.para] = true;
    }
  }
  for (Line& line : lines)
    if (is_rtl_line(line.text)) reorder(line, para_dir[line.para]);

  // Baselines, frame and attachment.
  const double h = params.height;
  const double f = params.line_spacing;
  std::vector<double> y(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double hi = lines[i].height > 0 ? lines[i].height : h;
    // The first baseline lies one line height below the top; each later one steps down by 5/3 of
    // its own line's height times the spacing factor. Heights 3, 3 and 6 at spacing 1 give -3, -8
    // and -18.
    y[i] = i == 0 ? -hi : y[i - 1] - f * 5.0 * hi / 3.0;
  }
  const double y_last = y.back();
  // With wrapping, the frame keeps the given width even if the lines are shorter or longer;
  // otherwise it is as wide as the widest line.
  double frame_w = W;
  if (!(W > 0)) {
    frame_w = 0.0;
    for (const Line& line : lines) frame_w = std::max(frame_w, line.width);
  }
  // Attachment 5 gives row 1 and column 1, the middle centre. With the last baseline at -18, the
  // middle row raises the text by 9 and the bottom row by 18, so the last baseline lies on the
  // insertion point.
  const int row = (params.attach - 1) / 3;
  const int col = (params.attach - 1) % 3;
  const double dy = row == 0 ? 0.0 : row == 1 ? -y_last / 2 : -y_last;

  MTextLayout out;
  detail::PieceSink sink{params, out, draft};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    // Every line is shifted by its own width, which is what centres or right-aligns lines of
    // different lengths.
    const double shift = col == 0 ? 0.0 : col == 1 ? -line.width / 2 : -line.width;
    for (const Item& item : line.items) {
      // Spaces have already counted in the positions and have nothing to draw.
      if (!item.seg) continue;
      const Fmt& fmt = formats[item.fmt];
      sink.add(seg_shape(*item.seg, fmt, item.x), fmt.color, shift, dy + y[i]);
    }
    out.lines.push_back(line.text);
  }
  const double x0 = col == 0 ? 0.0 : col == 1 ? -frame_w / 2 : -frame_w;
  // The last baseline is negative, so the second y is the lower one. The order does not matter, as
  // the box is built from the corners.
  sink.frame(x0, x0 + frame_w, dy, dy + y_last);
  return out;
}

MTextLayout layout_of(std::string_view contents, const MTextParams& raw, MTextDraft* draft) {
  const MTextParams params = detail::usable(raw);
  Fmt base;
  base.font = params.font;
  base.height = params.height;
  base.width_factor = params.width_factor;
  base.oblique = params.oblique;
  // The paragraph path gets the raw contents and the base record; parsing here is for the simple
  // path alone. The parsed temporary lives until simple_layout returns, as its items need.
  if (para::needed(contents, params)) return para::layout(contents, params, base, draft);
  return simple_layout(parse(contents, base), params, draft);
}

}  // namespace

MTextLayout layout_mtext_with(std::string_view contents, const MTextParams& raw) {
  return layout_of(contents, raw, nullptr);
}

MTextDraft draft_mtext(std::string_view contents, const MTextParams& params) {
  MTextDraft draft;
  // The call fills the draft's parts and frame through the pointer, and its returned lines and
  // bounds are stored afterwards.
  draft.layout = layout_of(contents, params, &draft);
  return draft;
}

MTextLayout place_draft(MTextDraft&& draft, Vec2 insertion, double rotation) {
  MTextParams at;
  at.insertion = insertion;
  at.rotation = rotation;
  // The same clean-up as in a direct layout, so a rotation that is not finite becomes 0 here too.
  // The other parameters stay at their defaults, as placing uses only these two.
  at = detail::usable(at);
  MTextLayout out;
  out.lines = std::move(draft.layout.lines);
  detail::PieceSink sink{at, out};
  // Going through the sink in the original order merges neighbours of one colour just as a direct
  // layout does. The outlines are moved out, so this draft cannot be placed again.
  for (MTextDraft::Part& part : draft.parts) sink.add(std::move(part.shaped), part.color, part.dx, part.dy);
  sink.frame(draft.x0, draft.x1, draft.y0, draft.y1);
  return out;
}

void append_placed(Shaped& out, const MTextDraft& draft, Vec2 insertion, double rotation) {
  MTextParams at;
  at.rotation = rotation;
  const double r = detail::usable(at).rotation;
  detail::Placement place{insertion, std::cos(r), std::sin(r)};
  for (const MTextDraft::Part& part : draft.parts) {
    place.dx = part.dx;
    place.dy = part.dy;
    const Shaped& from = part.shaped;
    // Taken before this part's contours are appended: its glyphs count contours from the part's
    // own start. With 12 contours already in the output, a glyph's contour 3 becomes 15.
    const std::size_t base = out.contours.size();
    const std::size_t first_glyph = out.glyphs.size();
    out.glyphs.insert(out.glyphs.end(), from.glyphs.begin(), from.glyphs.end());
    for (std::size_t i = first_glyph; i < out.glyphs.size(); ++i) {
      fonts::TextGlyph& g = out.glyphs[i];
      map_frame(g, place);
      g.contour += base;
    }
    // Only the points added by this part are mapped; those before them are already in place and
    // would be moved twice.
    const std::size_t first_point = out.polylines.points().size();
    out.polylines.append(from.polylines);
    for (Vec2& p : out.polylines.points().subspan(first_point)) p = place(p);
    const std::size_t first_contour_point = out.contours.points().size();
    out.contours.append(from.contours);
    for (Vec2& p : out.contours.points().subspan(first_contour_point)) p = place(p);
  }
}

MTextLayout place_draft(const MTextDraft& draft, Vec2 insertion, double rotation) {
  MTextParams at;
  at.insertion = insertion;
  at.rotation = rotation;
  at = detail::usable(at);
  MTextLayout out;
  out.lines = draft.layout.lines;
  detail::PieceSink sink{at, out};
  // Each part is copied because the sink changes and consumes what it is given, while this draft
  // has to remain usable.
  for (const MTextDraft::Part& part : draft.parts) sink.add(Shaped(part.shaped), part.color, part.dx, part.dy);
  sink.frame(draft.x0, draft.x1, draft.y0, draft.y1);
  return out;
}

}  // namespace kavrel::fonts::mtext

namespace kavrel::fonts {

std::vector<Polyline> MTextLayout::outlines() const {
  // Counting first lets the list be allocated once. Each outline is copied, so the result does not
  // depend on the layout staying alive.
  std::size_t n = 0;
  for (const MTextPiece& piece : pieces) {
    n += piece.shaped.polylines.size();
    n += piece.shaped.contours.contours().size();
  }
  std::vector<Polyline> all;
  all.reserve(n);
  for (const MTextPiece& piece : pieces) {
    for (const std::span<const Vec2> pl : piece.shaped.polylines) all.emplace_back(pl.begin(), pl.end());
    for (const std::span<const Vec2> c : piece.shaped.contours.contours()) all.emplace_back(c.begin(), c.end());
  }
  return all;
}

}  // namespace kavrel::fonts
