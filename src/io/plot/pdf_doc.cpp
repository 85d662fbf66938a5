// The PDF document writer: content streams for every primitive, real text
// for glyphs of embedded fonts, optional content groups for layers, link
// annotations, page labels, and the objects, cross-reference table and
// trailer of a classic PDF file.
//
// [SECTION] Syntax helpers
// [SECTION] Content streams
// [SECTION] Document
#include "io/plot/pdf.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <future>
#include <iterator>
#include <set>

#include "base/ascii.hpp"
#include "base/memory.hpp"
#include "base/parallel.hpp"
#include "base/utf8.hpp"
#include "io/plot/fast_deflate.hpp"
#include "render/clip.hpp"

namespace kavrel::io::pdf {

using geom::Vec2;
using render::DPrim;
using render::PrimKind;

// [SECTION] Syntax helpers

namespace {
constexpr std::size_t kFastDeflateBytes = 8u << 20;
}  // namespace

std::string stream(std::string_view data, bool compress, std::string_view extra) {
  std::string stored;
  std::string_view body = data;
  if (compress) {
    // Level 6 as usual; streams of many megabytes (plots of a million
    // objects) take the fastest level, which costs a fifth more bytes but
    // runs several times faster.
    const int level = data.size() > kFastDeflateBytes ? 1 : 6;
    int rc = Z_MEM_ERROR;
    // The buffer is not zeroed first: only the bytes written are touched.
    stored.resize_and_overwrite(compressBound(static_cast<uLong>(data.size())), [&](char* buf, std::size_t n) {
      uLongf len = static_cast<uLongf>(n);
      rc = compress2(reinterpret_cast<Bytef*>(buf), &len, reinterpret_cast<const Bytef*>(data.data()),
                     static_cast<uLong>(data.size()), level);
      return rc == Z_OK ? static_cast<std::size_t>(len) : 0;
    });
    // compress2 only fails for want of memory or a bad level; the data is
    // then stored as it is, which every reader accepts.
    if (rc == Z_OK) {
      body = stored;
    } else {
      compress = false;
    }
  }
  std::string out = fmt::format("<< /Length {}{}{} >>\nstream\n", body.size(), compress ? " /Filter /FlateDecode" : "",
                                extra);
  out.append(body);
  out.append("\nendstream");
  return out;
}

std::string pdf_string(std::string_view text) {
  std::u32string chars;
  for (std::size_t pos = 0; pos < text.size() && chars.size() < 1000;) {
    chars.push_back(utf8_next(text, pos).value_or(U'\uFFFD'));
  }
  const bool plain = std::all_of(chars.begin(), chars.end(), [](char32_t c) { return c >= 32 && c <= 126; });
  std::string out;
  if (plain) {
    out.push_back('(');
    for (const char32_t c : chars) {
      if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
      out.push_back(static_cast<char>(c));
    }
    out.push_back(')');
    return out;
  }
  out = "<FEFF";
  for (char32_t c : chars) {
    if (c >= 0x10000) {
      c -= 0x10000;
      fmt::format_to(std::back_inserter(out), "{:04X}{:04X}", 0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF));
    } else {
      fmt::format_to(std::back_inserter(out), "{:04X}", static_cast<std::uint32_t>(c));
    }
  }
  out.push_back('>');
  return out;
}

namespace {

// Longest number text: "-10000000.001".
constexpr std::size_t kNumChars = 16;

// Writes the number at `at` (room for kNumChars) and returns its end.
char* num_to(double value, char* at) {
  if (!std::isfinite(value)) value = 0;
  value = std::clamp(value, -kMaxCoordinate, kMaxCoordinate);
  // Fast path: thousandths as an integer. The product is within a few
  // millionths of the exact value, so it rounds the same way unless it lies
  // next to a tie; those go through the exact formatter below.
  const double scaled = value * 1000.0;
  // Rounded to the nearest integer, ties to even, as nearbyint does in the
  // default rounding mode, without its library call: adding 1.5 * 2^52 leaves
  // no fraction bits (|scaled| is at most 1e10).
  constexpr double kRound = 6755399441055744.0;
  const double rounded = (scaled + kRound) - kRound;
  if (std::abs(std::abs(scaled - rounded) - 0.5) > 1e-4) {
    const bool negative = rounded < 0;
    auto thousandths = static_cast<std::uint64_t>(negative ? -rounded : rounded);
    if (thousandths == 0) {
      *at = '0';
      return at + 1;
    }
    if (negative) *at++ = '-';
    // At most eight digits (the clamp), so ten is room enough.
    at = std::to_chars(at, at + 10, thousandths / 1000).ptr;
    const auto frac = static_cast<unsigned>(thousandths % 1000);
    if (frac != 0) {
      at[0] = '.';
      at[1] = static_cast<char>('0' + frac / 100);
      at[2] = static_cast<char>('0' + frac / 10 % 10);
      at[3] = static_cast<char>('0' + frac % 10);
      std::size_t len = 4;
      while (at[len - 1] == '0') --len;
      at += len;
    }
    return at;
  }
  char buf[48];
  const auto end = fmt::format_to(buf, "{:.3f}", value);
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  while (s.back() == '0') s.remove_suffix(1);
  if (s.back() == '.') s.remove_suffix(1);
  if (s == "-0") s = "0";
  return std::copy(s.begin(), s.end(), at);
}

}  // namespace

void num(double value, std::string& out) {
  char buf[kNumChars];
  out.append(buf, static_cast<std::size_t>(num_to(value, buf) - buf));
}

std::string num(double value) {
  std::string s;
  num(value, s);
  return s;
}

void color(std::string& out, color::Rgb rgb, std::string_view op) {
  num(rgb.r / 255.0, out);
  out.push_back(' ');
  num(rgb.g / 255.0, out);
  out.push_back(' ');
  num(rgb.b / 255.0, out);
  out.push_back(' ');
  out.append(op);
  out.push_back('\n');
}

std::string refs(std::span<const std::size_t> objects) {
  std::string out;
  for (const std::size_t n : objects) {
    if (!out.empty()) out.push_back(' ');
    fmt::format_to(std::back_inserter(out), "{} 0 R", n);
  }
  return out;
}

// [SECTION] Content streams

namespace {

bool in_range(Vec2 p) noexcept { return std::abs(p.x) <= kMaxCoordinate && std::abs(p.y) <= kMaxCoordinate; }

class ContentWriter {
 public:
  ContentWriter(std::string& out, const SheetPage& page) : out_(out), page_(page) {}

  // Both numbers and the operator go straight into the text at once (which
  // grows as appends make it grow): a point is the bulk of a large plot's
  // content.
  void pair(Vec2 p, std::string_view op) {
    const std::size_t old = out_.size();
    out_.resize_and_overwrite(old + 2 * kNumChars + 1 + op.size(), [&](char* buf, std::size_t) {
      char* at = num_to(p.x, buf + old);
      *at++ = ' ';
      at = num_to(p.y, at);
      at = std::copy(op.begin(), op.end(), at);
      return static_cast<std::size_t>(at - buf);
    });
  }

  void end_stroke() {
    if (!stroke_pending_) return;
    out_.append("S\n");
    stroke_pending_ = false;
  }
  void end_text() {
    if (!text_open_) return;
    out_.append("ET\n");
    text_open_ = false;
  }
  void set_fill(color::Rgb c) {
    if (fill_ && *fill_ == c) return;
    color(out_, c, "rg");
    fill_ = c;
  }

  // Coordinates past the range PDF numbers are written in would be clamped
  // into wrong shapes: such runs are clipped to the page's clip box first.
  void stroke(std::span<const Vec2> pts, color::Rgb c, double w) {
    if (!stroke_ || *stroke_ != c || !width_ || *width_ != w) {
      end_stroke();
      if (!stroke_ || *stroke_ != c) color(out_, c, "RG");
      if (!width_ || *width_ != w) {
        num(w, out_);
        out_.append(" w\n");
      }
      stroke_ = c;
      width_ = w;
    }
    if (std::all_of(pts.begin(), pts.end(), in_range)) {
      emit_run(pts);
      return;
    }
    for (const auto& run : render::clip::clip_polyline(std::vector<Vec2>(pts.begin(), pts.end()), page_.clip)) {
      if (run.size() >= 2) emit_run(run);
    }
  }

  void triangles(std::vector<Vec2> corners) {
    if (!std::all_of(corners.begin(), corners.end(), in_range)) {
      corners = render::clip::clip_triangles(corners, page_.clip);
    }
    const std::size_t n = corners.size() / 3 * 3;
    if (n == 0) return;
    for (std::size_t i = 0; i < n; i += 3) {
      pair(corners[i], " m\n");
      pair(corners[i + 1], " l\n");
      pair(corners[i + 2], " l\n");
      out_.append("h\n");
    }
    out_.append("f\n");
  }

  // Clips what follows to a glyph's viewport outline (even-odd), or ends the
  // clip with null. The clip is a saved graphics state, so the colours and
  // width known to be set are forgotten when it ends. False, having written
  // nothing, when the outline leaves the writable range.
  bool set_clip(const std::vector<Vec2>* outline) {
    if (outline == clip_) return true;
    thread_local std::vector<Vec2> mapped;
    mapped.clear();
    if (outline != nullptr) {
      for (const Vec2& v : *outline) mapped.push_back(page_.map(v));
      if (mapped.size() < 3 || !std::all_of(mapped.begin(), mapped.end(), [](const Vec2& q) {
            return q.is_finite() && in_range(q);
          })) {
        return false;
      }
    }
    end_stroke();
    end_text();
    if (clip_ != nullptr) {
      out_.append("Q\n");
      stroke_.reset();
      width_.reset();
      fill_.reset();
    }
    clip_ = outline;
    if (outline == nullptr) return true;
    out_.append("q\n");
    pair(mapped[0], " m\n");
    for (std::size_t i = 1; i < mapped.size(); ++i) pair(mapped[i], " l\n");
    out_.append("h W* n\n");
    return true;
  }

  std::string& out_;
  const SheetPage& page_;
  const std::vector<Vec2>* clip_ = nullptr;
  bool stroke_pending_ = false;
  std::optional<color::Rgb> stroke_;
  std::optional<double> width_;
  std::optional<color::Rgb> fill_;
  bool text_open_ = false;
  std::size_t font_ = 0;
  std::optional<std::uint32_t> marked_;

 private:
  void emit_run(std::span<const Vec2> pts) {
    pair(pts[0], " m\n");
    for (std::size_t i = 1; i < pts.size(); ++i) pair(pts[i], " l\n");
    stroke_pending_ = true;
  }
};

}  // namespace

namespace {

// Writes a glyph as its filled outline, curves kept (quadratic segments
// raised to cubics), mapped through its frame onto the page; false, having
// written nothing, when the outline is missing or leaves the writable range.
bool glyph_outline(ContentWriter& cw, const render::PlotText& t) {
  const fonts::ttf::OutlineRef o =
      fonts::ttf::outline(fonts::ttf::Face{t.font, t.face}, fonts::ttf::GlyphKey::glyph(t.glyph));
  const fonts::ttf::OutlinePath& path = o->path;
  if (path.steps.empty()) return false;
  thread_local std::vector<Vec2> mapped;
  mapped.clear();
  for (const Vec2 q : path.points) {
    const Vec2 p = cw.page_.map(t.origin + t.x_axis * (q.x * 1e-3) + t.y_axis * (q.y * 1e-3));
    if (!p.is_finite() || !in_range(p)) return false;
    mapped.push_back(p);
  }
  using Step = fonts::ttf::OutlinePath::Step;
  std::size_t at = 0;
  bool open = false;
  Vec2 last;
  for (const Step step : path.steps) {
    const std::size_t need = fonts::ttf::OutlinePath::points_of(step);
    if (at + need > mapped.size()) break;
    const Vec2* q = mapped.data() + at;
    at += need;
    switch (step) {
      case Step::Move:
        if (open) cw.out_.append("h\n");
        cw.pair(q[0], " m\n");
        open = true;
        break;
      case Step::Line:
        cw.pair(q[0], " l\n");
        break;
      case Step::Quad:
        cw.pair(last + (q[0] - last) * (2.0 / 3), " ");
        cw.pair(q[1] + (q[0] - q[1]) * (2.0 / 3), " ");
        cw.pair(q[1], " c\n");
        break;
      case Step::Cubic:
        cw.pair(q[0], " ");
        cw.pair(q[1], " ");
        cw.pair(q[2], " c\n");
        break;
    }
    last = q[need - 1];
  }
  if (open) cw.out_.append("h\n");
  cw.out_.append("f\n");
  return true;
}

// Takes the content text in pieces while it is written: whenever the text
// reaches `at` bytes, `take` may consume it (and moves `at`).
class Drain {
 public:
  std::size_t at = std::string::npos;
  virtual ~Drain() = default;
  virtual void take(std::string& text) = 0;
};

std::size_t content_estimate(const render::DisplayList& list) {
  return 64 + list.prims.size() * 24 + list.points.size() * 16 + list.tri_points.size() * 18;
}

// The glyph records by primitive with their embedded fonts, in primitive
// order; of several records of one primitive the last stands (a later text
// replaces an earlier). A glyph without an embedded font is drawn as its
// outline.
class GlyphIndex {
 public:
  using Glyph = std::pair<std::optional<std::size_t>, const render::PlotText*>;

  GlyphIndex(const render::DisplayList& list, const Fonts& fonts) {
    // Runs of records share a face: its font is looked up once per run.
    std::pair<const void*, std::uint32_t> face{nullptr, 0};
    std::optional<std::size_t> font;
    for (const render::PlotText& t : list.texts) {
      if (!pdf_fonts::usable(t, list.prims.size())) continue;
      if (records_.empty() || face != std::pair<const void*, std::uint32_t>{t.font.get(), t.face}) {
        face = {t.font.get(), t.face};
        font = fonts.font_of(t);
      }
      records_.push_back({font, &t});
    }
    const auto by_prim = [](const Glyph& a, const Glyph& b) { return a.second->prim < b.second->prim; };
    if (!std::is_sorted(records_.begin(), records_.end(), by_prim)) {
      std::stable_sort(records_.begin(), records_.end(), by_prim);
    }
  }
  bool empty() const { return records_.empty(); }

  // The record of primitive `i`, asked in rising order of `i`; null when
  // there is none.
  const Glyph* at(std::uint32_t i) {
    while (next_ < records_.size() && records_[next_].second->prim < i) ++next_;
    const Glyph* found = nullptr;
    for (std::size_t k = next_; k < records_.size() && records_[k].second->prim == i; ++k) found = &records_[k];
    return found;
  }

 private:
  std::vector<Glyph> records_;
  std::size_t next_ = 0;
};

void write_content(const SheetPage& page, const Fonts& fonts, std::string& out, Drain* drain) {
  const render::DisplayList& list = page.list;
  GlyphIndex glyphs(list, fonts);
  const std::set<std::uint32_t> marked_layers(page.layers.begin(), page.layers.end());

  ContentWriter cw(out, page);
  out.append("q\n1 J 1 j\n");
  const bool clip_ok = page.clip.is_valid();
  num(page.clip.min.x, out);
  out.push_back(' ');
  num(page.clip.min.y, out);
  out.push_back(' ');
  num(clip_ok ? page.clip.max.x - page.clip.min.x : 0, out);
  out.push_back(' ');
  num(clip_ok ? page.clip.max.y - page.clip.min.y : 0, out);
  out.append(" re W n\n");

  const double S = page.scale * page.points_per_unit;
  std::vector<Vec2> mapped, scratch;
  std::optional<std::uint32_t> last_layer;
  bool last_marked = false;
  for (std::size_t i = 0; i < list.prims.size(); ++i) {
    if (drain != nullptr && out.size() >= drain->at) drain->take(out);
    const DPrim& p = list.prims[i];
    std::optional<std::uint32_t> layer;
    if (i < list.layer_ids.size()) layer = list.layer_ids[i];
    // Runs of primitives share a layer: its set is looked up once per run.
    if (layer != last_layer) {
      last_layer = layer;
      last_marked = layer && marked_layers.contains(*layer);
    }
    const bool marked = last_marked;
    const bool change = marked ? (!cw.marked_ || *cw.marked_ != *layer) : cw.marked_.has_value();
    const GlyphIndex::Glyph* glyph = glyphs.empty() ? nullptr : glyphs.at(static_cast<std::uint32_t>(i));
    if (cw.text_open_ && (glyph == nullptr || change)) cw.end_text();
    if (change) {
      cw.set_clip(nullptr);
      cw.end_stroke();
      if (cw.marked_) out.append("EMC\n");
      cw.marked_.reset();
      if (marked) {
        char buf[32] = "/OC /L";
        char* at = std::to_chars(buf + 6, buf + 20, *layer).ptr;
        out.append(buf, static_cast<std::size_t>(at - buf));
        out.append(" BDC\n");
        cw.marked_ = *layer;
      }
    }
    // A glyph cut by a viewport edge is drawn whole inside the viewport's
    // clip; when the clip cannot be written its clipped triangles stand.
    const std::vector<Vec2>* cut = glyph != nullptr ? glyph->second->clip.get() : nullptr;
    if (!cw.set_clip(cut)) {
      cw.set_clip(nullptr);
      cw.end_text();
      glyph = nullptr;
    }
    color::Rgb c = p.contrast ? color::Rgb{0, 0, 0} : p.rgb;
    const double w = std::isfinite(p.width) && p.width > 0 ? std::min(p.width * 72.0 / 25.4, 100.0) : 0.0;
    const std::span<const Vec2> verts = list.corners(p, scratch);
    if (!std::all_of(verts.begin(), verts.end(), [](const Vec2& v) { return v.is_finite(); })) continue;
    switch (p.kind) {
      case PrimKind::Polyline: {
        if (verts.size() < 2) break;
        mapped.clear();
        for (const Vec2& v : verts) mapped.push_back(page.map(v));
        cw.stroke(mapped, c, w);
        break;
      }
      case PrimKind::XLine:
      case PrimKind::Ray: {
        if (verts.size() < 2) break;
        const Vec2 b = page.map(verts[0]);
        const Vec2 d = page.map(verts[0] + verts[1]) - b;
        const auto seg = render::clip::clip_infinite(p.kind == PrimKind::Ray, page.clip, b, d);
        if (!seg) break;
        const Vec2 two[2] = {seg->first, seg->second};
        cw.stroke(two, c, w);
        break;
      }
      case PrimKind::Point: {
        if (verts.empty()) break;
        const Vec2 at = page.map(verts[0]);
        // A point beyond the writable range lies far off the sheet.
        if (!in_range(at)) break;
        cw.end_stroke();
        cw.set_fill(c);
        const double side = std::max(w, 0.5);
        cw.pair({at.x - side / 2, at.y - side / 2}, " ");
        cw.pair({side, side}, " re f\n");
        break;
      }
      case PrimKind::Triangles:
      case PrimKind::Mask:
      case PrimKind::Glyph: {
        cw.end_stroke();
        if (p.kind == PrimKind::Mask) c = {255, 255, 255};
        cw.set_fill(c);
        if (glyph != nullptr && !glyph->first) {
          cw.end_text();
          if (glyph_outline(cw, *glyph->second)) break;
        } else if (glyph != nullptr) {
          const auto [font, t] = *glyph;
          const std::size_t f = *font;
          const Vec2 origin = page.map(t->origin);
          if (in_range(origin)) {
            if (!cw.text_open_) {
              out.append("BT\n");
              fmt::format_to(std::back_inserter(out), "/F{} 1 Tf\n", f);
              cw.text_open_ = true;
              cw.font_ = f;
            } else if (cw.font_ != f) {
              fmt::format_to(std::back_inserter(out), "/F{} 1 Tf\n", f);
              cw.font_ = f;
            }
            cw.pair({S * t->x_axis.x, S * t->x_axis.y}, " ");
            cw.pair({S * t->y_axis.x, S * t->y_axis.y}, " ");
            cw.pair(origin, "");
            fmt::format_to(std::back_inserter(out), " Tm <{:04X}> Tj\n", t->glyph);
            break;
          }
          // A glyph far off the sheet is drawn (and clipped) as its outline.
          cw.end_text();
        }
        mapped.clear();
        for (std::size_t k = 0; k + 2 < verts.size(); k += 3) {
          for (std::size_t j = 0; j < 3; ++j) mapped.push_back(page.map(verts[k + j]));
        }
        cw.triangles(std::move(mapped));
        mapped = {};
        break;
      }
    }
  }
  cw.set_clip(nullptr);
  cw.end_stroke();
  cw.end_text();
  if (cw.marked_) out.append("EMC\n");
  out.append("Q\n");
}

// Room kept in front of a stream's data for its dictionary, so that the
// data need not be copied to put the dictionary before it.
constexpr std::size_t kHeadRoom = 96;
constexpr std::size_t kChunk = 1u << 20;

// Puts the stream dictionary into the room in front of the data (which
// starts at kHeadRoom) and closes the stream.
std::string framed(std::string&& buf, bool compressed) {
  const std::size_t len = buf.size() - kHeadRoom;
  const std::string head =
      fmt::format("<< /Length {}{} >>\nstream\n", len, compressed ? " /Filter /FlateDecode" : "");
  const std::size_t skip = kHeadRoom - head.size();
  buf.replace(skip, head.size(), head);
  buf.erase(0, skip);
  buf.append("\nendstream");
  return std::move(buf);
}

// One piece of a long content text as raw deflate data, ended on a byte
// boundary (the last piece ends the data): pieces compressed apart, one
// after another, make one deflate stream, so they can be compressed at once
// on several processors. zlib's fastest level takes about twice as long as
// the fast encoder for the same size on content text.
// The piece's text comes back emptied, its memory to be written again.
struct Deflated {
  std::string bytes;
  uLong adler = 1;
  std::size_t size = 0;
  std::string text;
};

Deflated deflate_piece(std::string text, bool last) {
  Deflated out;
  out.size = text.size();
  out.adler = adler32_z(1, reinterpret_cast<const Bytef*>(text.data()), text.size());
  fast_deflate(text, last, out.bytes);
  text.clear();
  out.text = std::move(text);
  return out;
}

// A page's content stream object, compressed or not. A long compressed
// content (beyond the size at which the fast encoder is taken) is compressed
// in pieces as it is written, so its whole text never exists at once; the
// pieces are compressed on other processors while the next is written.
class ContentStream final : public Drain {
 public:
  explicit ContentStream(bool compress) : compress_(compress), workers_(usable_cpus() > 1 ? usable_cpus() - 1 : 0) {
    if (compress_) at = kFastDeflateBytes + 1;
  }
  ContentStream(const ContentStream&) = delete;
  ContentStream& operator=(const ContentStream&) = delete;
  ~ContentStream() override {
    for (auto& f : running_) {
      if (f.valid()) f.wait();
    }
  }

  void take(std::string& text) override {
    if (!started_) {
      started_ = true;
      body_.reserve(kHeadRoom + compressBound(static_cast<uLong>(content_estimate_)) / 2);
      advise_huge_pages(body_.data(), body_.capacity());
      body_.append(kHeadRoom, ' ');
      body_.append("\x78\x01", 2);  // zlib: deflate, 32 KB window, the fastest level
    }
    std::string piece;
    piece.swap(text);
    const std::size_t room = std::min(piece.capacity(), kPiece + kChunk);
    send(std::move(piece), /*last=*/false);
    // Memory already written once is taken again: fresh memory costs a
    // page fault and the zeroing of every page.
    text.swap(spare_);
    text.reserve(room);
    at = kPiece;
  }

  std::string finish(const SheetPage& page, const Fonts& fonts) {
    std::string text;
    if (!compress_) {
      // Written after the room for the dictionary, never copied.
      text.reserve(kHeadRoom + content_estimate(page.list) + 16);
      advise_huge_pages(text.data(), text.capacity());
      text.append(kHeadRoom, ' ');
      write_content(page, fonts, text, nullptr);
      return framed(std::move(text), false);
    }
    content_estimate_ = content_estimate(page.list);
    text.reserve(std::min(content_estimate_, kFastDeflateBytes + kChunk + 4096));
    write_content(page, fonts, text, this);
    if (!started_) return stream(text, true, "");
    send(std::move(text), /*last=*/true);
    while (!running_.empty()) collect();
    const uLong a = adler_;
    const char trailer[4] = {static_cast<char>((a >> 24) & 0xff), static_cast<char>((a >> 16) & 0xff),
                             static_cast<char>((a >> 8) & 0xff), static_cast<char>(a & 0xff)};
    body_.append(trailer, 4);
    return framed(std::move(body_), true);
  }

 private:
  // Pieces taken while the text grows; several megabytes each, so that a
  // piece's thread does far more than it costs to start.
  static constexpr std::size_t kPiece = std::size_t{4} << 20;

  void send(std::string piece, bool last) {
    if (workers_ > 0) {
      while (running_.size() >= workers_) collect();
      try {
        running_.push_back(std::async(std::launch::async, deflate_piece, std::move(piece), last));
        return;
      } catch (...) {
        // No thread to spare: compressed here, after those under way.
      }
    }
    while (!running_.empty()) collect();
    append(deflate_piece(std::move(piece), last));
  }

  void collect() {
    append(running_.front().get());
    running_.erase(running_.begin());
  }

  void append(Deflated d) {
    if (d.text.capacity() > spare_.capacity()) spare_ = std::move(d.text);
    body_.append(d.bytes);
    adler_ = adler32_combine(adler_, d.adler, static_cast<z_off_t>(d.size));
  }

  bool compress_;
  std::size_t workers_;
  bool started_ = false;
  std::size_t content_estimate_ = 0;
  uLong adler_ = 1;
  std::vector<std::future<Deflated>> running_;
  std::string body_;
  std::string spare_;
};

}  // namespace

std::string content(const SheetPage& page, const Fonts& fonts) {
  std::string out;
  out.reserve(content_estimate(page.list));
  write_content(page, fonts, out, nullptr);
  return out;
}

// [SECTION] Document

namespace {

bool link_allowed(std::string_view url) {
  if (url.empty() || url.size() > 2048) return false;
  const std::size_t colon = url.find(':');
  const std::string scheme = ascii_lowercase(url.substr(0, colon));
  return scheme != "javascript" && scheme != "vbscript" && scheme != "data";
}

std::string uri_string(std::string_view url) {
  std::string out = "(";
  for (const char ch : url) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '(' || b == ')' || b == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (b >= 33 && b <= 126) {
      out.push_back(ch);
    } else {
      fmt::format_to(std::back_inserter(out), "%{:02X}", b);
    }
  }
  out.push_back(')');
  return out;
}


struct PageObjects {
  std::size_t page = 0;
  std::size_t contents = 0;
  std::vector<std::size_t> fonts;
  std::string properties;
  std::vector<std::size_t> annots;
  std::string media;
};

}  // namespace

std::string assemble(const doc::Drawing& drawing, std::span<const SheetPage> pages, const Fonts& fonts,
                     bool compress, std::string_view title) {
  std::vector<std::string> objects;
  const auto push = [&objects](std::string text) {
    objects.push_back(std::move(text));
    return objects.size();
  };
  push({});  // catalog
  push({});  // page tree
  const std::vector<doc::Layer>& layers = *drawing.layers;
  std::map<std::uint32_t, std::size_t> group_of;
  std::vector<std::size_t> groups;
  std::vector<std::uint32_t> group_layers;
  std::vector<PageObjects> page_objs;
  for (const SheetPage& page : pages) {
    PageObjects po;
    po.page = push({});
    po.contents = push(ContentStream(compress).finish(page, fonts));
    std::set<std::size_t> used;
    // Runs of glyphs share a face: its font is looked up once per run.
    std::optional<std::pair<const void*, std::uint32_t>> face;
    for (const render::PlotText& t : page.list.texts) {
      if (!pdf_fonts::usable(t, page.list.prims.size())) continue;
      if (face == std::pair<const void*, std::uint32_t>{t.font.get(), t.face}) continue;
      face = {t.font.get(), t.face};
      if (const auto f = fonts.font_of(t)) used.insert(*f);
    }
    po.fonts.assign(used.begin(), used.end());
    for (const std::uint32_t L : page.layers) {
      if (L >= layers.size()) continue;
      auto it = group_of.find(L);
      if (it == group_of.end()) {
        const std::size_t n = push(fmt::format("<< /Type /OCG /Name {} >>", pdf_string(layers[L].name)));
        it = group_of.emplace(L, n).first;
        groups.push_back(n);
        group_layers.push_back(L);
      }
      fmt::format_to(std::back_inserter(po.properties), " /L{} {} 0 R", L, it->second);
    }
    for (const LinkRect& link : page.links) {
      const std::string_view url = trim_white_space(link.url);
      if (!link_allowed(url)) continue;
      po.annots.push_back(push(fmt::format(
          "<< /Type /Annot /Subtype /Link /Rect [{} {} {} {}] /Border [0 0 0] /A << /S /URI /URI {} >> >>",
          num(link.min_x), num(link.min_y), num(link.max_x), num(link.max_y), uri_string(url))));
    }
    po.media = fmt::format("/MediaBox [0 0 {} {}] /Contents {} 0 R", num(page.width_pt), num(page.height_pt),
                           po.contents);
    if (!po.annots.empty()) po.media += fmt::format(" /Annots [{}]", refs(po.annots));
    page_objs.push_back(std::move(po));
  }
  std::vector<std::size_t> font_objs;
  for (const Font& f : fonts.fonts) font_objs.push_back(pdf_fonts::write_font(objects, f, compress));
  std::vector<std::size_t> kids;
  for (const PageObjects& po : page_objs) {
    std::string resources;
    if (!po.properties.empty()) resources += fmt::format(" /Properties <<{} >>", po.properties);
    if (!po.fonts.empty()) {
      resources += " /Font << ";
      for (std::size_t k = 0; k < po.fonts.size(); ++k) {
        if (k > 0) resources.push_back(' ');
        fmt::format_to(std::back_inserter(resources), "/F{} {} 0 R", po.fonts[k], font_objs[po.fonts[k]]);
      }
      resources += " >>";
    }
    objects[po.page - 1] = fmt::format("<< /Type /Page /Parent 2 0 R /Resources <<{} >> {} >>", resources, po.media);
    kids.push_back(po.page);
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", refs(kids), kids.size());
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  if (!groups.empty()) {
    std::vector<std::size_t> off;
    for (std::size_t k = 0; k < groups.size(); ++k) {
      if (!layers[group_layers[k]].on) off.push_back(groups[k]);
    }
    const std::string all = refs(groups);
    catalog += fmt::format(
        " /Version /1.5 /OCProperties << /OCGs [{0}] /D << /Name (Layers) /Order [{0}] /OFF [{1}] >> >>", all,
        refs(off));
    if (pages.size() == 1) catalog += " /PageMode /UseOC";
  }
  catalog += " /PageLabels << /Nums [";
  for (std::size_t k = 0; k < pages.size(); ++k) {
    if (k > 0) catalog.push_back(' ');
    fmt::format_to(std::back_inserter(catalog), "{} << /P {} >>", k, pdf_string(pages[k].name));
  }
  catalog += "] >> >>";
  objects[0] = std::move(catalog);
  const std::size_t info =
      push(fmt::format("<< /Producer (Kavrel) /Creator (Kavrel) /Title {} >>", pdf_string(title)));

  std::size_t total = 256;
  for (const std::string& o : objects) total += o.size() + 64;
  std::string out;
  out.reserve(total);
  advise_huge_pages(out.data(), out.capacity());
  out.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  std::vector<std::size_t> offsets;
  offsets.reserve(objects.size());
  for (std::size_t n = 0; n < objects.size(); ++n) {
    offsets.push_back(out.size());
    fmt::format_to(std::back_inserter(out), "{} 0 obj\n", n + 1);
    out.append(objects[n]);
    out.append("\nendobj\n");
  }
  const std::size_t xref = out.size();
  fmt::format_to(std::back_inserter(out), "xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (const std::size_t off : offsets) fmt::format_to(std::back_inserter(out), "{:010} 00000 n \n", off);
  fmt::format_to(std::back_inserter(out), "trailer\n<< /Size {} /Root 1 0 R /Info {} 0 R >>\nstartxref\n{}\n%%EOF\n",
                 objects.size() + 1, info, xref);
  return out;
}

}  // namespace kavrel::io::pdf
