// Cutting flattened curves by a linetype's dash pattern, the dashed bands of
// wide polylines, and placing a complex linetype's texts.
#include "render/linetype.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "fonts/place.hpp"

namespace kavrel::render {
namespace linetype {

double usable_scale(double scale) noexcept { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

double pattern_length(const doc::Linetype& lt) noexcept {
  double p = 0;
  for (const doc::DashElement& e : lt.elements) p += std::fabs(e.length);
  return p;
}

namespace {

double seg_len(Vec2 a, Vec2 b) noexcept { return std::sqrt((b - a).length_sq()); }

double curve_length(std::span<const Vec2> pts) noexcept {
  double s = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) s += seg_len(pts[i - 1], pts[i]);
  return s;
}

// The piece being cut: short pieces (nearly all) stay in place, longer ones
// move to the heap.
class PieceBuf {
 public:
  void push_back(Vec2 p) {
    if (n_ < inline_.size()) {
      inline_[n_++] = p;
      return;
    }
    if (heap_.empty()) heap_.assign(inline_.begin(), inline_.end());
    heap_.push_back(p);
    ++n_;
  }
  void clear() noexcept {
    n_ = 0;
    heap_.clear();
  }
  std::size_t size() const noexcept { return n_; }
  std::span<const Vec2> span() const noexcept {
    return heap_.empty() ? std::span<const Vec2>(inline_.data(), n_) : std::span<const Vec2>(heap_);
  }

 private:
  std::array<Vec2, 16> inline_{};
  std::vector<Vec2> heap_;
  std::size_t n_ = 0;
};

// The pattern as a cut steps through it, worked out once a curve: each
// element's scaled length (the product the steps took afresh every time
// before), and what follows the end of each element: the dots drawn there
// (an element of length zero just ended, and one next, which is skipped),
// the element then current, its length and whether it is a dash. In place
// for the short patterns nearly all linetypes have; held apart from the
// pieces being written, it is not read again after every store.
class Pattern {
 public:
  // (Left unset until worked out: a curve's pattern is made afresh.)
  struct After {
    double h;            // the length of the element then current
    std::uint32_t next;  // the element then current
    std::uint8_t dots;
    bool down;  // whether it is a dash
  };

  Pattern(const doc::Linetype& lt, double s) : n_(lt.elements.size()) {
    if (n_ > kInPlace) {
      heap_d_.resize(n_);
      heap_after_.resize(n_);
    }
    double* d = n_ > kInPlace ? heap_d_.data() : small_d_.data();
    After* after = n_ > kInPlace ? heap_after_.data() : small_after_.data();
    for (std::size_t i = 0; i < n_; ++i) d[i] = s * lt.elements[i].length;
    const auto step = [&](std::size_t i) { return i + 1 == n_ ? 0 : i + 1; };
    for (std::size_t i = 0; i < n_; ++i) {
      After& a = after[i];
      std::size_t cur = step(i);
      a.dots = d[i] == 0 ? 1 : 0;
      if (d[cur] == 0) {
        ++a.dots;
        cur = step(cur);
      }
      a.next = static_cast<std::uint32_t>(cur);
      a.h = std::fabs(d[cur]);
      a.down = d[cur] > 0;
    }
    d_ = d;
    after_ = after;
  }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  double operator[](std::size_t i) const noexcept { return d_[i]; }
  const After& after(std::size_t i) const noexcept { return after_[i]; }
  std::size_t size() const noexcept { return n_; }

 private:
  static constexpr std::size_t kInPlace = 8;
  std::size_t n_;
  std::array<double, kInPlace> small_d_;
  std::array<After, kInPlace> small_after_;
  std::vector<double> heap_d_;
  std::vector<After> heap_after_;
  const double* d_ = nullptr;
  const After* after_ = nullptr;
};

// Whether a pattern of scaled length t is drawn along a curve of length s.
bool applies(double t, double s, double min) noexcept {
  if (t < min || !(t > 1e-12)) return false;
  return !(s / t > kMaxRepeats);
}

std::vector<std::vector<Vec2>> solid(std::span<const Vec2> pts) { return {std::vector<Vec2>(pts.begin(), pts.end())}; }

// Where cut_pieces() puts what it cuts (each piece handed to a sink in
// turn): the points of the piece being cut, its end, the dots (which come
// only between pieces), and the end of the curve, where a piece of two or
// more points is handed on and a shorter one dropped.
template <class Sink>
class EachPiece {
 public:
  explicit EachPiece(Sink& sink) : sink_(sink) {}
  void add(Vec2 p) { piece_.push_back(p); }
  void end_piece() {
    sink_(piece_.span());
    piece_.clear();
  }
  void dot(Vec2 p) { sink_(std::span<const Vec2>(&p, 1)); }
  void finish() {
    if (piece_.size() >= 2) sink_(piece_.span());
  }

 private:
  Sink& sink_;
  PieceBuf piece_;
};

// The same into a run of pieces laid end to end, handed on whenever it
// passes kRunPoints and at the end: the display-list path, whose pieces go
// to the list a run at a time rather than one call each. The vectors are
// only storage, written through counts of its own: an append each was a
// call of its own per point.
class RunOut {
 public:
  RunOut(std::vector<Vec2>& run, std::vector<std::size_t>& sizes, void* ctx, RunSink sink)
      : run_(run), sizes_(sizes), ctx_(ctx), sink_(sink) {
    if (run_.size() < kRunPoints + kSlack) run_.resize(kRunPoints + kSlack);
    if (sizes_.size() < kRunPoints + kSlack) sizes_.resize(kRunPoints + kSlack);
    points_ = run_.data();
    room_ = run_.size();
    counts_ = sizes_.data();
    count_room_ = sizes_.size();
  }
  RunOut(const RunOut&) = delete;
  RunOut& operator=(const RunOut&) = delete;

  void add(Vec2 p) {
    if (n_ == room_) [[unlikely]] grow();
    points_[n_++] = p;
  }
  void end_piece() {
    count(n_ - start_);
    next();
  }
  void dot(Vec2 p) {
    assert(n_ == start_ && "a dot comes only between pieces");
    add(p);
    count(1);
    next();
  }
  // A whole piece at once.
  void piece(std::span<const Vec2> p) {
    for (const Vec2 q : p) add(q);
    count(p.size());
    next();
  }
  void finish() {
    if (n_ - start_ >= 2) {
      count(n_ - start_);
    } else {
      n_ = start_;
    }
    hand_on();
  }
  // The pieces ended so far handed on, the one being cut dropped.
  void stop() {
    n_ = start_;
    hand_on();
  }

 private:
  // Room past kRunPoints for the piece that passes it, most often.
  static constexpr std::size_t kSlack = 64;

  [[gnu::noinline]] void grow() {
    run_.resize(2 * room_);
    points_ = run_.data();
    room_ = run_.size();
  }
  void count(std::size_t n) {
    if (pieces_ == count_room_) [[unlikely]] grow_counts();
    counts_[pieces_++] = n;
  }
  [[gnu::noinline]] void grow_counts() {
    sizes_.resize(2 * count_room_);
    counts_ = sizes_.data();
    count_room_ = sizes_.size();
  }
  void next() {
    if (n_ >= kRunPoints) hand_on();
    start_ = n_;
  }
  void hand_on() {
    if (pieces_ > 0) {
      sink_(ctx_, std::span<const Vec2>(points_, n_), std::span<const std::size_t>(counts_, pieces_));
    }
    pieces_ = 0;
    n_ = 0;
    start_ = 0;
  }

  std::vector<Vec2>& run_;
  std::vector<std::size_t>& sizes_;
  void* ctx_;
  RunSink sink_;
  Vec2* points_ = nullptr;
  std::size_t room_ = 0;
  std::size_t* counts_ = nullptr;
  std::size_t count_room_ = 0;
  std::size_t n_ = 0;       // points written in the run
  std::size_t start_ = 0;   // where the piece being cut begins in the run
  std::size_t pieces_ = 0;  // counts written
};

// Cuts into pieces handed to `out`; false when the step cap was hit (the
// caller then draws the whole list solid, discarding what was cut), and
// the piece being cut is then left out.
template <class Out>
bool cut_pieces(std::span<const Vec2> pts, const Pattern& d, Out& out) {
  const std::size_t n = d.size();
  std::size_t cur = 0;
  if (d[0] == 0) {
    out.dot(pts[0]);
    cur = n == 1 ? 0 : 1;
  }
  double h = std::fabs(d[cur]);
  bool down = d[cur] > 0;
  if (down) out.add(pts[0]);

  std::uint64_t steps = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const Vec2 a = pts[i - 1], b = pts[i];
    const double len = seg_len(a, b);
    if (!(len > 1e-15)) continue;
    double pos = 0;
    while (h < len - pos) {
      if (++steps > kMaxSteps) return false;
      pos += h;
      const Vec2 q = a + (b - a) * (pos / len);
      if (down) {
        out.add(q);
        out.end_piece();
      }
      // The dot that just ended and one next are drawn here; a dot taken
      // at once after another dot is current now: it is drawn here, one
      // step later, at the same place.
      const Pattern::After& after = d.after(cur);
      for (std::uint8_t k = 0; k < after.dots; ++k) out.dot(q);
      cur = after.next;
      h = after.h;
      down = after.down;
      if (down) out.add(q);
    }
    h -= len - pos;
    if (down) out.add(b);
  }
  out.finish();
  return true;
}

}  // namespace

std::vector<std::vector<Vec2>> apply(std::span<const Vec2> pts, const doc::Linetype& lt, double scale, double min) {
  if (lt.elements.empty() || pts.size() < 2) return solid(pts);
  const double s = usable_scale(scale);
  if (!applies(s * pattern_length(lt), curve_length(pts), min)) return solid(pts);
  std::vector<std::vector<Vec2>> out;
  const auto sink = [&](std::span<const Vec2> p) { out.emplace_back(p.begin(), p.end()); };
  EachPiece each(sink);
  if (!cut_pieces(pts, Pattern(lt, s), each)) return solid(pts);
  return out;
}

void cut(std::span<const Vec2> pts, const doc::Linetype& lt, double scale, double min, std::vector<Vec2>& run,
         std::vector<std::size_t>& sizes, void* ctx, RunSink sink) {
  if (pts.empty()) return;
  const std::size_t whole = pts.size();
  if (pts.size() < 2) {
    sink(ctx, pts, std::span(&whole, 1));
    return;
  }
  const double s = usable_scale(scale);
  const double t = s * pattern_length(lt);
  const double len = curve_length(pts);
  if (lt.elements.empty() || !applies(t, len, min)) {
    sink(ctx, pts, std::span(&whole, 1));
    return;
  }
  RunOut out(run, sizes, ctx, sink);
  // The step cap is only known at the end: curves that could reach it are
  // cut into a list first; the others (nearly all) straight into the run.
  const double steps = (len / t + 1) * static_cast<double>(lt.elements.size());
  if (steps < static_cast<double>(kMaxSteps) / 2) {
    if (!cut_pieces(pts, Pattern(lt, s), out)) out.stop();
    return;
  }
  for (const auto& p : apply(pts, lt, scale, min)) out.piece(p);
  out.finish();
}

}  // namespace linetype

// [SECTION] Wide polylines

namespace wide {

std::optional<Sample> at(std::span<const Sample> samples, double x) {
  if (samples.empty()) return std::nullopt;
  const auto it = std::upper_bound(samples.begin(), samples.end(), x,
                                   [](double v, const Sample& s) { return v < s.dist; });
  const std::size_t b = it == samples.begin() ? 0 : static_cast<std::size_t>(it - samples.begin()) - 1;
  if (b + 1 >= samples.size() || samples[b + 1].dist - samples[b].dist <= 1e-15) return samples[b];
  const Sample& s0 = samples[b];
  const Sample& s1 = samples[b + 1];
  const double t = std::clamp((x - s0.dist) / (s1.dist - s0.dist), 0.0, 1.0);
  Sample r;
  r.point = s0.point + (s1.point - s0.point) * t;
  r.half_width = s0.half_width + (s1.half_width - s0.half_width) * t;
  const Vec2 v = s1.point - s0.point;
  r.dir = v.length() > 1e-9 ? v.unit() : Vec2{};
  r.dist = x;
  return r;
}

namespace {

constexpr std::uint64_t kMaxRanges = 2'000'000;
constexpr std::size_t kMaxTriPoints = 6'000'000;

Vec2 left(const Sample& s) { return s.point + s.dir.perp() * s.half_width; }
Vec2 right(const Sample& s) { return s.point - s.dir.perp() * s.half_width; }

}  // namespace

std::pair<std::vector<Vec2>, std::vector<std::vector<Vec2>>> dashed(const doc::LwPolyline& pl,
                                                                      const doc::Linetype& lt, double tolerance,
                                                                      double scale, double min) {
  std::pair<std::vector<Vec2>, std::vector<std::vector<Vec2>>> out;
  auto& [tris, dots] = out;
  std::size_t line_points = 0;  // in the lines among `dots`, held to the triangles' bound with them
  const geom::Polyline gp{pl.vertices, pl.closed};
  // Segments come one per usable span; match each to the vertex it leaves.
  std::vector<std::vector<Sample>> pieces;
  const std::size_t nv = pl.vertices.size();
  const std::size_t spans = pl.closed ? nv : (nv == 0 ? 0 : nv - 1);
  std::vector<Vec2> pts;
  for (std::size_t i = 0; i < spans; ++i) {
    const geom::PolyVertex& v0 = pl.vertices[i];
    const geom::PolyVertex& v1 = pl.vertices[(i + 1) % nv];
    const geom::Polyline one{{v0, v1}, false};
    const auto segs = one.segments();
    if (segs.empty()) continue;
    double sw = v0.start_width, ew = v0.end_width;
    if (pl.const_width > 0) sw = ew = pl.const_width;
    pts.clear();
    segs.front().tessellate(pts, tolerance);
    const std::size_t m = pts.size();
    if (m < 2) continue;
    std::vector<Sample> piece(m);
    double dist = 0;
    for (std::size_t k = 0; k < m; ++k) {
      if (k > 0) dist += pts[k - 1].dist(pts[k]);
      const Vec2 v = k + 1 < m ? pts[k + 1] - pts[k] : pts[k] - pts[k - 1];
      piece[k].point = pts[k];
      piece[k].dir = v.length() > 1e-9 ? v.unit() : Vec2{};
      piece[k].half_width =
          (sw + (ew - sw) * static_cast<double>(k) / static_cast<double>(m - 1)) / 2;
      piece[k].dist = dist;
    }
    pieces.push_back(std::move(piece));
  }
  if (pl.plinegen && pieces.size() > 1) {
    std::vector<Sample> joined;
    for (auto& piece : pieces) {
      const double shift = joined.empty() ? 0.0 : joined.back().dist;
      for (Sample& s : piece) {
        s.dist += shift;
        joined.push_back(s);
      }
    }
    pieces.clear();
    pieces.push_back(std::move(joined));
  }

  const double s = linetype::usable_scale(scale);
  const double t = s * linetype::pattern_length(lt);
  for (const auto& piece : pieces) {
    const double l = piece.empty() ? 0.0 : piece.back().dist;
    std::vector<std::pair<double, double>> ranges;
    if (l / t > linetype::kMaxRepeats || t < min || !(t > 1e-12) || !(std::isfinite(l) && l > 0) ||
        lt.elements.empty()) {
      ranges.emplace_back(0.0, l);
    } else {
      double pos = 0;
      for (std::size_t i = 0; pos < l && ranges.size() <= kMaxRanges; i = (i + 1) % lt.elements.size()) {
        const double d = s * lt.elements[i].length;
        if (d >= 0) ranges.emplace_back(pos, std::min(pos + d, l));
        pos += std::fabs(d);
      }
    }
    for (const auto& [a, b] : ranges) {
      if (!(b - a > 1e-12)) {
        const auto sa = at(piece, a);
        if (!sa) continue;
        if (sa->half_width <= 0) {
          dots.push_back({sa->point});
        } else {
          dots.push_back({left(*sa), right(*sa)});
        }
        continue;
      }
      const auto sa = at(piece, a);
      const auto sb = at(piece, b);
      if (!sa || !sb) continue;
      std::vector<Sample> chain{*sa};
      const auto first = std::upper_bound(piece.begin(), piece.end(), a,
                                          [](double v, const Sample& x) { return v < x.dist; });
      for (auto it = first; it != piece.end() && it->dist < b; ++it) chain.push_back(*it);
      chain.push_back(*sb);
      // Where the dash has no width it is a line, not a band of no area.
      std::vector<Vec2> line;
      const auto end_line = [&] {
        if (line.size() >= 2) {
          line_points += line.size();
          dots.push_back(std::move(line));
        }
        line.clear();
      };
      for (std::size_t k = 1; k < chain.size(); ++k) {
        const Sample& s0 = chain[k - 1];
        const Sample& s1 = chain[k];
        if (!(s0.half_width > 0) && !(s1.half_width > 0)) {
          if (line.empty()) line.push_back(s0.point);
          line.push_back(s1.point);
          continue;
        }
        end_line();
        tris.insert(tris.end(), {left(s0), right(s0), right(s1), left(s0), right(s1), left(s1)});
      }
      end_line();
      if (tris.size() + line_points > kMaxTriPoints) return out;
    }
  }
  return out;
}

}  // namespace wide

// [SECTION] Texts

namespace linetype_text {
namespace {

std::vector<Element> elements(const doc::Drawing& drawing, const doc::Linetype& lt, double s) {
  std::vector<Element> out;
  double running = 0;
  for (const doc::DashElement& e : lt.elements) {
    running += s * std::fabs(e.length);
    if (!e.text) continue;
    const std::string_view text = *e.text;
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
    const doc::TextStyle* found = drawing.text_style(e.style ? std::string_view(*e.style) : "Standard");
    static const doc::TextStyle kDefault{};
    const doc::TextStyle& style = found ? *found : kDefault;
    const double style_h = std::isfinite(style.height) && style.height > 0 ? style.height : 1.0;
    const double el_s = std::isfinite(e.scale) && e.scale > 0 ? e.scale : 1.0;
    const double h = s * style_h * el_s;
    if (!(std::isfinite(h) && h > 0)) continue;
    fonts::TextPlacement p;
    p.height = h;
    p.width_factor = std::isfinite(style.width_factor) && style.width_factor > 0 ? style.width_factor : 1.0;
    p.oblique = std::isfinite(style.oblique) ? style.oblique : 0.0;
    p.backward = style.backwards;
    p.upside_down = style.upside_down;
    Element el;
    el.shaped = fonts::place(fonts::TextFont::resolve(style.font), text, p).first;
    el.pos = running;
    el.rotation = std::isfinite(e.rotation) ? e.rotation : 0.0;
    el.offset = {std::isfinite(e.x_offset) ? e.x_offset * s : 0.0, std::isfinite(e.y_offset) ? e.y_offset * s : 0.0};
    el.absolute = e.absolute;
    out.push_back(std::move(el));
  }
  return out;
}

}  // namespace

std::vector<fonts::Shaped> texts(const doc::Drawing& drawing, std::span<const Vec2> pts, const doc::Linetype& lt,
                                 double scale, double min) {
  std::vector<fonts::Shaped> out;
  if (pts.size() < 2) return out;
  const bool any = std::any_of(lt.elements.begin(), lt.elements.end(), [](const doc::DashElement& e) {
    return e.text && e.text->find_first_not_of(" \t\r\n") != std::string::npos;
  });
  if (!any) return out;
  const double s = linetype::usable_scale(scale);
  const double t = s * linetype::pattern_length(lt);
  double total = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) total += pts[i - 1].dist(pts[i]);
  if (!std::isfinite(t) || !std::isfinite(total)) return out;
  if (t < min || !(t > 1e-12) || total / t > linetype::kMaxRepeats) return out;

  const std::vector<Element> els = elements(drawing, lt, s);
  if (els.empty()) return out;
  std::size_t j = 0;  // current segment: pts[j] to pts[j + 1]
  double d0 = 0;      // distance from the start to pts[j]
  const std::size_t last = pts.size() - 2;
  for (double base = 0; base <= total; base += t) {
    for (const Element& el : els) {
      const double a = base + el.pos;
      if (a > total + 1e-9 || out.size() >= kMaxTexts) return out;
      double len = 0;
      while (true) {
        if (j > last) return out;
        len = pts[j].dist(pts[j + 1]);
        if (!(len > 1e-15)) {
          if (j == last) return out;
          ++j;
          continue;
        }
        if (j == last || a <= d0 + len) break;
        d0 += len;
        ++j;
      }
      const Vec2 u = (pts[j + 1] - pts[j]) * (1.0 / len);
      const Vec2 v = u.perp();
      const Vec2 anchor = pts[j] + u * (a - d0) + u * el.offset.x + v * el.offset.y;
      double angle = el.rotation;
      if (!el.absolute) {
        double dir = std::atan2(u.y, u.x);
        if (dir < 0) dir += 2 * M_PI;
        if (!std::isfinite(dir) || dir >= 2 * M_PI) dir = 0;
        angle = dir + el.rotation;
      }
      const double c = std::cos(angle), sn = std::sin(angle);
      fonts::Shaped copy = el.shaped;
      copy.map([&](Vec2 p) { return anchor + Vec2{c * p.x - sn * p.y, sn * p.x + c * p.y}; });
      out.push_back(std::move(copy));
    }
  }
  return out;
}

}  // namespace linetype_text
}  // namespace kavrel::render
