// MTEXT layout, paragraph and column path: indents, spacing and tab stops
// per paragraph, paragraph alignment with justification, and the flow of
// lines into static or dynamic columns.
#include "fonts/mtext.hpp"

#include "fonts/mtext_detail.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavrel::fonts::mtext::para {

namespace {

constexpr std::size_t kMaxColumns = 1000;

// A piece of a word between tab characters, or a tab.
struct Part {
  bool tab = false;
  std::vector<std::pair<Seg, std::size_t>> segs;
};

// A placed segment. x is its pen position before alignment, and spaces counts the stretchable
// spaces to its left, so justification can move it without breaking the line again.
struct Item {
  Seg seg;
  std::size_t fmt = 0;
  double x = 0.0;
  std::size_t spaces = 0;
};

// One broken line. end is the pen after its last item or tab, height the largest format height on
// it, and para the index used with Paragraphs::of().
struct PLine {
  std::vector<Item> items;
  std::string text;
  double end = 0.0;
  double height = 0.0;
  std::size_t spaces = 0;
  std::size_t para = 0;
  bool ends_para = false;
};

// Cuts a word at its tabs: "ab\tc" gives text, tab, text. Neighbouring segments of different
// formats share one part, so no wrap can fall between them. Text parts are never empty, and two
// tabs in a row give two tab parts.
std::vector<Part> split_parts(const Atom& word) {
  std::vector<Part> parts;
  const auto segs_part = [&]() -> Part& {
    if (parts.empty() || parts.back().tab) parts.push_back(Part{});
    return parts.back();
  };
  for (const auto& [seg, fi] : word.segs) {
    if (seg.kind != Seg::Kind::Text) {
      segs_part().segs.emplace_back(seg, fi);
      continue;
    }
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = seg.text.find('\t', start);
      const std::size_t end = tab == std::string::npos ? seg.text.size() : tab;
      if (end > start) segs_part().segs.emplace_back(Seg::plain(seg.text.substr(start, end - start)), fi);
      if (tab == std::string::npos) break;
      parts.push_back(Part{true, {}});
      start = tab + 1;
    }
  }
  return parts;
}

// Breaks atoms into lines with a pen, x_, that starts at the paragraph's indent. Paragraph lengths
// are multiples of the text height h_. It keeps references to the formats and paragraphs, which
// must outlive it, and run() moves the lines out, so it serves one call.
class Breaker {
 public:
  Breaker(const Parsed& parsed, const Paragraphs& paras, const MTextParams& params)
      : formats_(parsed.formats), paras_(paras), h_(params.height), W_(params.width) {
    start_line(/*first_of_para=*/true);
  }

  std::vector<PLine> run(const std::vector<Atom>& atoms) {
    for (const Atom& atom : atoms) {
      switch (atom.kind) {
        case Atom::Kind::Space:
          // A space is only remembered until a word follows. Spaces at a line's start or end thus
          // add no width, and successive ones count as one.
          if (!cur_.items.empty() || pending_) pending_ = atom.fmt;
          break;
        case Atom::Kind::Word:
          word(atom);
          pending_.reset();
          break;
        case Atom::Kind::Break:
          // An empty paragraph still takes up a line, as high as the format in force at its break.
          if (cur_.items.empty()) cur_.height = formats_[atom.fmt].height;
          finish(/*ends_para=*/true);
          // Must advance in step with the paragraphs counted by Paragraphs::scan(), or lines would
          // take another paragraph's properties.
          ++p_;
          start_line(/*first_of_para=*/true);
          break;
      }
    }
    if (cur_.items.empty()) {
      if (atoms.empty()) {
        cur_.height = h_;
      } else {
        const Atom& last = atoms.back();
        cur_.height = formats_[last.kind == Atom::Kind::Word ? last.segs.back().second : last.fmt].height;
      }
    }
    finish(/*ends_para=*/true);
    return std::move(lines_);
  }

 private:
  const ParaProps& props() const { return paras_.of(p_); }

  // The small allowance keeps a line that fits exactly from wrapping through rounding. Without a
  // positive width nothing wraps.
  double limit() const {
    if (!(W_ > 0)) return std::numeric_limits<double>::infinity();
    return std::max(0.0, W_ - h_ * props().right) + 1e-9;
  }

  // The first-line indent is relative to the left one: with h_ = 2, first = -3 and left = 3, the
  // first line starts at 0 and wrapped lines at 6.
  void start_line(bool first_of_para) {
    cur_ = PLine{};
    cur_.para = p_;
    const ParaProps& pp = props();
    x_ = std::max(0.0, first_of_para ? h_ * (pp.first + pp.left) : h_ * pp.left);
  }

  // Discards the pending space, so a wrap swallows the space it happens at. The current line is
  // moved away here; start_line() must run before anything else is placed.
  void finish(bool ends_para) {
    cur_.end = x_;
    cur_.ends_para = ends_para;
    lines_.push_back(std::move(cur_));
    pending_.reset();
  }

  void wrap() {
    finish(/*ends_para=*/false);
    start_line(/*first_of_para=*/false);
  }

  void word(const Atom& atom) {
    const std::vector<Part> parts = split_parts(atom);
    // Every segment is measured once.
    std::vector<std::vector<double>> seg_widths(parts.size());
    // Widths are needed before placing, because a centre or right tab depends on the width of the
    // part after it.
    std::vector<double> part_widths(parts.size(), 0.0);
    for (std::size_t k = 0; k < parts.size(); ++k)
      for (const auto& [seg, fi] : parts[k].segs) {
        seg_widths[k].push_back(seg_width(seg, formats_[fi]));
        part_widths[k] += seg_widths[k].back();
      }
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const Part& part = parts[k];
      if (part.tab) {
        tab(k + 1 < parts.size() && !parts[k + 1].tab ? part_widths[k + 1] : 0.0);
        continue;
      }
      const double w = part_widths[k];
      if (k == 0) {
        const double s = pending_ ? space_width_(formats_, *pending_) : 0.0;
        // A word wider than the line is placed anyway when the line holds no items, since wrapping
        // again would not help. With a limit of 10, pen 6, space 1 and word 4, the sum 11 wraps.
        if (W_ > 0 && !cur_.items.empty() && x_ + s + w > limit()) {
          wrap();
        } else {
          x_ += s;
          if (pending_) {
            cur_.text.push_back(' ');
            ++cur_.spaces;
          }
        }
      } else if (W_ > 0 && !cur_.items.empty() && x_ + w > limit()) {
        wrap();
      }
      for (std::size_t j = 0; j < part.segs.size(); ++j) {
        const auto& [seg, fi] = part.segs[j];
        cur_.items.push_back(Item{seg, fi, x_, cur_.spaces});
        cur_.height = std::max(cur_.height, formats_[fi].height);
        append_seg_text(cur_.text, seg);
        x_ += seg_widths[k][j];
      }
    }
  }

  // Moves to the next stop past the pen. While the pen is short of the left indent, that indent
  // acts as a stop too, and the nearer one wins. Past the last stop, defaults lie every four text
  // heights: with h_ = 2 and the pen at 9, the target is 16.
  void tab(double next_width) {
    const ParaProps& pp = props();
    // A pen already on a stop, give or take rounding, goes on to the next one.
    const double c = x_ + 1e-9;
    const double L = h_ * pp.left;
    const TabStop* candidate = nullptr;
    for (const TabStop& t : pp.tabs)
      if (t.pos * h_ > c) {
        candidate = &t;
        break;
      }
    double target = 0.0;
    TabKind kind = TabKind::Left;
    if (L <= c) {
      if (candidate) {
        target = candidate->pos * h_;
        kind = candidate->kind;
      } else {
        const double step = 4.0 * h_;
        target = step * (std::floor(c / step) + 1.0);
      }
    } else if (candidate && candidate->pos * h_ <= L) {
      target = candidate->pos * h_;
      kind = candidate->kind;
    } else {
      target = L;
    }
    // For a stop at 20 and a following part 6 wide, Center starts it at 17, Right and Decimal at
    // 14. The pen never moves back over text already placed.
    double nx = target;
    switch (kind) {
      case TabKind::Left: break;
      case TabKind::Center: nx = std::max(x_, target - next_width / 2); break;
      case TabKind::Right:
      case TabKind::Decimal: nx = std::max(x_, target - next_width); break;
    }
    // A tab adds a blank to the line's text but is not counted in spaces, so justification does
    // not stretch it. A tab that does not fit is used up by the wrap.
    if (nx <= limit() || cur_.items.empty()) {
      x_ = nx;
      cur_.text.push_back(' ');
      return;
    }
    wrap();
  }

  const std::vector<Fmt>& formats_;
  const Paragraphs& paras_;
  double h_;
  double W_;
  std::vector<PLine> lines_;
  PLine cur_;
  double x_ = 0.0;
  // Format of the space waiting for the next word; empty when there is none.
  std::optional<std::size_t> pending_;
  std::size_t p_ = 0;
  SpaceWidths space_width_;
};

// Zero stands for no limit, as the column test in layout() reads it.
double usable_length(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

}  // namespace

// A plain text search, so an escaped backslash followed by "p" also counts.
bool needed(std::string_view contents, const MTextParams& params) {
  return params.columns.has_value() || contents.find('\t') != std::string_view::npos ||
         contents.find("\\p") != std::string_view::npos;
}

MTextLayout layout(std::string_view contents, const MTextParams& params, const Fmt& base, MTextDraft* draft) {
  const Paragraphs paras = Paragraphs::scan(contents);
  const Parsed parsed = parse(contents, base);
  const std::vector<PLine> lines = Breaker(parsed, paras, params).run(parsed.atoms);

  const double h = params.height;
  const double f = params.line_spacing;
  const double W = params.width;
  const bool active = params.columns.has_value() && W > 0;
  std::size_t n_max = 1;
  // A static layout has its given count, at least 1; a dynamic one opens columns as needed up to
  // the cap. Lines that overflow the last column stay in it.
  if (active) n_max = params.columns->dynamic == 0 ? std::clamp<std::size_t>(params.columns->count, 1, kMaxColumns) : kMaxColumns;
  // Columns beyond the list of heights repeat its last entry.
  const auto column_limit = [&](std::size_t c) {
    if (!active) return 0.0;
    const std::vector<double>& hs = params.columns->heights;
    if (hs.empty()) return usable_length(params.columns->height);
    return usable_length(hs[std::min(c, hs.size() - 1)]);
  };

  // Columns and baseline depths.
  std::vector<std::size_t> col(lines.size());
  std::vector<double> depth(lines.size());
  std::vector<double> col_depth;
  std::size_t c = 0;
  double y = 0.0;
  bool want_break = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const PLine& line = lines[i];
    const double hi = line.height > 0 ? line.height : h;
    if (i == 0) {
      // Depth is measured down to the baseline, so a column's first line sits one line height
      // below the top. Spacing before a paragraph is not applied there.
      y = hi;
    } else {
      const double b = line.para != lines[i - 1].para ? h * paras.of(line.para).before : 0.0;
      const double lim = column_limit(c);
      const double step = f * 5.0 * hi / 3.0;
      // With line height 3, factor 1 and a limit of 10, the step is 5: baselines fall at 3 and 8,
      // and the next, at 13, opens a new column at 3.
      if (c + 1 < n_max && (want_break || (lim > 0 && y + step + b > lim + 1e-9))) {
        ++c;
        y = hi;
      } else {
        y += step + b;
      }
    }
    col[i] = c;
    depth[i] = y;
    if (col_depth.size() <= c) col_depth.resize(c + 1, 0.0);
    col_depth[c] = y;
    want_break = false;
    if (line.ends_para) {
      // Added after col_depth is recorded, so space after a paragraph counts when the next line is
      // fitted but does not deepen the column by itself.
      y += h * paras.of(line.para).after;
      want_break = !paras.col_break.empty() && paras.col_break[std::min(line.para, paras.col_break.size() - 1)];
    }
  }
  std::size_t n = c + 1;
  // Static columns widen the frame even when no line reaches them.
  if (active && params.columns->dynamic == 0) n = n_max;
  double H = 0.0;
  for (const double d : col_depth) H = std::max(H, d);
  if (active) {
    const std::vector<double>& hs = params.columns->heights;
    if (hs.empty()) {
      H = std::max(H, usable_length(params.columns->height));
    } else {
      for (std::size_t i = 0; i < n; ++i) H = std::max(H, usable_length(hs[std::min(i, hs.size() - 1)]));
    }
  }

  // Frame and attachment.
  double C = W;
  // Without a width, the column is as wide as its widest line with that line's right indent.
  if (!(W > 0)) {
    C = 0.0;
    for (const PLine& line : lines) C = std::max(C, line.end + h * paras.of(line.para).right);
  }
  const double g = active && std::isfinite(params.columns->gutter) && params.columns->gutter >= 0
                       ? params.columns->gutter
                       : 0.0;
  const double frame_w = static_cast<double>(n) * C + static_cast<double>(n - 1) * g;
  // Attachment numbers run row by row from 1: 6 gives row 1 and column 2, which moves the frame
  // left by its full width and up by half its height.
  const int row = (params.attach - 1) / 3;
  const int acol = (params.attach - 1) % 3;
  const double dy = row == 0 ? 0.0 : row == 1 ? H / 2 : H;
  const double dx = acol == 0 ? 0.0 : acol == 1 ? -frame_w / 2 : -frame_w;

  MTextLayout out;
  detail::PieceSink sink{params, out, draft};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const PLine& line = lines[i];
    const ParaProps& pp = paras.of(line.para);
    // The attachment columns 0, 1 and 2 map to 1, 2 and 3, the same values as ql, qc and qr.
    const std::uint8_t align = pp.align != 0 ? pp.align : static_cast<std::uint8_t>(acol + 1);
    // Room left on the line. It is negative for an overlong line, which then overhangs on both
    // sides when centred and on the left when right-aligned.
    const double F = C - h * pp.right - line.end;
    double shift = 0.0;
    double per_space = 0.0;
    // Justified text (4) leaves a paragraph's last line unstretched; distributed text (5)
    // stretches that too. With 6 left over and 3 spaces, each space grows by 2, so an item after
    // two of them moves by 4.
    const bool stretch = W > 0 && F > 0 && line.spaces > 0 &&
                         ((align == 4 && !line.ends_para) || align == 5);
    if (stretch) {
      per_space = F / static_cast<double>(line.spaces);
    } else if (align == 2) {
      shift = F / 2;
    } else if (align == 3) {
      shift = F;
    }
    // Reversed flow mirrors only the column's position; lines are still emitted in reading order.
    const std::size_t column = active && params.columns->flow_reversed ? n - 1 - col[i] : col[i];
    const double base_x = dx + (C + g) * static_cast<double>(column) + shift;
    for (const Item& item : line.items) {
      const Fmt& fmt = parsed.formats[item.fmt];
      sink.add(seg_shape(item.seg, fmt, item.x), fmt.color, base_x + per_space * static_cast<double>(item.spaces),
               dy - depth[i]);
    }
    out.lines.push_back(line.text);
  }
  sink.frame(dx, dx + frame_w, dy, dy - H);
  return out;
}

}  // namespace kavrel::fonts::mtext::para
