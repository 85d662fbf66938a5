// Glyph outlines at 1000 units per em, flattened by a fixed-count pen, and the
// process-wide outline cache.
#include "fonts/ttf.hpp"

#include <array>
#include <cmath>
#include <mutex>
#include <span>
#include <unordered_map>

#include "fonts/ft_face.hpp"

#include FT_OUTLINE_H
#include FT_ADVANCES_H

namespace kavrel::fonts::ttf {

// [SECTION] Pen

void Pen::move_to(float x, float y) {
  // FreeType reports no end of contour, so the start of the next one ends the last; draw() flushes
  // the final one.
  flush();
  current.push_back({x, y});
  // The path keeps the unflattened steps beside the contours: a Move or Line adds one point, a
  // Quad two and a Cubic three. A reader must take points by that count.
  path.steps.push_back(OutlinePath::Step::Move);
  path.points.push_back({x, y});
}

void Pen::line_to(float x, float y) {
  current.push_back({x, y});
  path.steps.push_back(OutlinePath::Step::Line);
  path.points.push_back({x, y});
}

void Pen::quad_to(float cx, float cy, float x, float y) {
  path.steps.push_back(OutlinePath::Step::Quad);
  path.points.insert(path.points.end(), {Vec2{cx, cy}, Vec2{x, y}});
  // A curve starts where the last step ended, or at the origin if nothing came before it.
  const Vec2 p0 = current.empty() ? Vec2{} : current.back();
  const Vec2 c{cx, cy};
  const Vec2 p1{x, y};
  // Five points inside the curve and then its exact end, whatever its size. From (0,0) by control
  // (50,100) to (100,0), i = 3 gives t = 0.5, weights 0.25, 0.5 and 0.25, and the point (50,50).
  for (int i = 1; i < 6; ++i) {
    const double t = i / 6.0;
    const double u = 1.0 - t;
    current.push_back(p0 * (u * u) + c * (2.0 * t * u) + p1 * (t * t));
  }
  current.push_back(p1);
}

void Pen::curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  path.steps.push_back(OutlinePath::Step::Cubic);
  path.points.insert(path.points.end(), {Vec2{c1x, c1y}, Vec2{c2x, c2y}, Vec2{x, y}});
  const Vec2 p0 = current.empty() ? Vec2{} : current.back();
  const Vec2 c1{c1x, c1y};
  const Vec2 c2{c2x, c2y};
  const Vec2 p1{x, y};
  // Seven points inside the curve and then its end; at i = 4 the four points weigh 1/8, 3/8, 3/8
  // and 1/8.
  for (int i = 1; i < 8; ++i) {
    const double t = i / 8.0;
    const double u = 1.0 - t;
    current.push_back(p0 * (u * u * u) + c1 * (3.0 * t * u * u) + c2 * (3.0 * t * t * u) +
                      p1 * (t * t * t));
  }
  current.push_back(p1);
}

void Pen::close() { flush(); }

void Pen::flush() {
  // Fewer than three points enclose no area and are dropped from the contours, though their steps
  // stay in the path. An empty contour ends here too, so flushing twice does no harm.
  if (current.size() < 3) {
    current.clear();
    return;
  }
  const Vec2 first = current.front();
  const Vec2 last = current.back();
  // Closed contours repeat their first point: a triangle given as three points is stored as four,
  // and one that already returns to its start is left alone.
  if (first.x != last.x || first.y != last.y) current.push_back(first);
  contours.push_back(std::move(current));
  current = Contour{};
}

// [SECTION] Drawing one glyph

namespace {

// Handed through FreeType as the user pointer; it turns whole font units into outline units on the
// way to the pen.
struct PenScale {
  Pen* pen;
  double scale;
  float x(const FT_Vector* v) const { return static_cast<float>(static_cast<double>(v->x) * scale); }
  float y(const FT_Vector* v) const { return static_cast<float>(static_cast<double>(v->y) * scale); }
};

// Zero tells FT_Outline_Decompose to go on; any other value would stop it, and draw() would then
// discard the outline.
int ft_move(const FT_Vector* to, void* user) {
  auto* p = static_cast<PenScale*>(user);
  p->pen->move_to(p->x(to), p->y(to));
  return 0;
}
int ft_line(const FT_Vector* to, void* user) {
  auto* p = static_cast<PenScale*>(user);
  p->pen->line_to(p->x(to), p->y(to));
  return 0;
}
int ft_conic(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* p = static_cast<PenScale*>(user);
  p->pen->quad_to(p->x(c), p->y(c), p->x(to), p->y(to));
  return 0;
}
int ft_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* p = static_cast<PenScale*>(user);
  p->pen->curve_to(p->x(c1), p->y(c1), p->x(c2), p->y(c2), p->x(to), p->y(to));
  return 0;
}

GlyphOutline draw(const Face& face, GlyphKey key) {
  GlyphOutline g;
  const detail::OpenFace* of = detail::open_face(face.data, face.face_index);
  if (!of) return g;  // no contours, advance 0, reference height 1, no face
  FT_Face ft = of->face;
  g.face = face;
  g.ref_height = of->ref_height;
  if (key.kind == GlyphKey::Kind::Glyph) {
    // A glyph id is taken as given and counts as found even if loading it fails; the outline is
    // then empty.
    g.glyph = key.value;
    g.found = true;
  } else {
    // Without a charmap, or above U+10FFFF, the index is 0. Glyph 0, the font's missing-glyph
    // shape, is still drawn below, which lets glyph_or_fallback show it when no other face has the
    // character.
    g.glyph = key.value <= 0x10FFFF && ft->charmap ? FT_Get_Char_Index(ft, key.value) : 0;
    g.found = g.glyph != 0;
  }

  Pen pen;
  if (FT_Load_Glyph(ft, g.glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
      ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    static const FT_Outline_Funcs funcs{ft_move, ft_line, ft_conic, ft_cubic, 0, 0};
    PenScale ps{&pen, of->scale};
    // A failure halfway leaves some contours in the pen; a fresh one gives no outline instead of a
    // partial one.
    if (FT_Outline_Decompose(&ft->glyph->outline, &funcs, &ps) != 0) pen = Pen{};
  }
  pen.flush();
  g.contours = std::move(pen.contours);
  g.path = std::move(pen.path);
  for (const Contour& c : g.contours) {
    g.point_count += c.size();
    for (const Vec2 p : c) {
      // The first point sets both corners, so the box does not take in the origin by mistake. A
      // glyph without contours, such as a space, stays not inked and its corners mean nothing.
      if (!g.inked) {
        g.ink_min = g.ink_max = p;
        g.inked = true;
      }
      g.ink_min = {std::min(g.ink_min.x, p.x), std::min(g.ink_min.y, p.y)};
      g.ink_max = {std::max(g.ink_max.x, p.x), std::max(g.ink_max.y, p.y)};
    }
  }

  FT_Fixed adv = 0;
  // Asked for apart from the outline, so a glyph that failed to load can still have its own width.
  // If this fails too, the advance is 500, half an em.
  g.advance = FT_Get_Advance(ft, g.glyph, FT_LOAD_NO_SCALE, &adv) == 0
                  ? static_cast<double>(adv) * of->scale
                  : 500.0;
  return g;
}

// [SECTION] Cache

// Keyed by the buffer's address; each entry holds the buffer, so the address
// cannot be freed and handed to another font while the entry lives.
struct CacheKey {
  std::uintptr_t addr = 0;
  std::size_t len = 0;
  std::uint32_t face_index = 0;
  GlyphKey key;
  bool operator==(const CacheKey&) const = default;
};

struct CacheKeyHash {
  std::size_t operator()(const CacheKey& k) const noexcept {
    std::uint64_t h = k.addr * 0x9E3779B97F4A7C15ull;
    h ^= (k.len + 0x7F4A7C15ull + (h << 6) + (h >> 2));
    // The value is moved up one bit and the face index 33, so a 32-bit value overlaps neither the
    // index nor the kind in bit 0. Character 65 and glyph 65 therefore hash apart.
    h ^= (std::uint64_t{k.face_index} << 33) ^ (std::uint64_t{k.key.value} << 1) ^
         static_cast<std::uint64_t>(k.key.kind);
    h *= 0xBF58476D1CE4E5B9ull;
    // Multiplying carries differences upwards; folding the high half down brings them to the low
    // bits, which pick the bucket.
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

struct CacheEntry {
  FontBytes keep;
  OutlineRef outline;
};

// A face's cached outlines of the characters below U+0100, most text's, by
// code point: a line's look-ups read one small table, where each was a
// hash, a bucket and a node of its own to find. The same outlines as the
// map's entries under character keys, set and dropped with them.
constexpr std::size_t kLowChars = 256;
struct LowChars {
  std::array<OutlineRef, kLowChars> outlines;
};

struct FaceKey {
  std::uintptr_t addr = 0;
  std::size_t len = 0;
  std::uint32_t face_index = 0;
  bool operator==(const FaceKey&) const = default;
};

struct FaceKeyHash {
  std::size_t operator()(const FaceKey& k) const noexcept {
    return CacheKeyHash{}(CacheKey{k.addr, k.len, k.face_index, GlyphKey{}});
  }
};

constexpr std::size_t kCacheLimit = 40'000;
// A face's table has room for all 256 characters even if one is used, so faces have a limit of
// their own.
constexpr std::size_t kLowFacesLimit = 1'024;

struct GlyphCache {
  std::mutex mutex;
  std::unordered_map<CacheKey, CacheEntry, CacheKeyHash> map;
  std::unordered_map<FaceKey, LowChars, FaceKeyHash> low;  // cleared with the map, which holds the faces
};

GlyphCache& glyph_cache() {
  static GlyphCache* cache = new GlyphCache;  // lives to the end of the process
  return *cache;
}

}  // namespace

OutlineRef outline(const Face& face, GlyphKey key) {
  const CacheKey ck{reinterpret_cast<std::uintptr_t>(face.data.get()),
                    face.data ? face.data->size() : 0, face.face_index, key};
  GlyphCache& cache = glyph_cache();
  {
    // This lock ends with the block. Drawing runs without it, so a slow glyph does not hold up
    // other threads, and the mutex, which is not recursive, can be taken again below.
    std::lock_guard lock(cache.mutex);
    if (const auto it = cache.map.find(ck); it != cache.map.end()) return it->second.outline;
  }
  // Two threads may miss and draw the same glyph; the later one replaces the entry, and both
  // results stay valid through their own references. Glyphs that were not found are cached as
  // well, and the result is never null.
  auto made = std::make_shared<const GlyphOutline>(draw(face, key));
  std::lock_guard lock(cache.mutex);
  // Checked before adding, so the map can reach 40,001 entries. The two go together: the small
  // tables do not hold the font buffer, and one left behind could answer for another font at the
  // same address. Outlines already handed out live on.
  if (cache.map.size() > kCacheLimit || cache.low.size() > kLowFacesLimit) {
    cache.map.clear();
    cache.low.clear();
  }
  cache.map.insert_or_assign(ck, CacheEntry{face.data, made});
  if (key.kind == GlyphKey::Kind::Char && key.value < kLowChars)
    cache.low[FaceKey{ck.addr, ck.len, ck.face_index}].outlines[key.value] = made;
  return made;
}

void cached_chars(const Face& face, std::span<const char32_t> chars, std::span<OutlineRef> out) {
  const std::uintptr_t addr = reinterpret_cast<std::uintptr_t>(face.data.get());
  const std::size_t len = face.data ? face.data->size() : 0;
  GlyphCache& cache = glyph_cache();
  // One lock serves the whole run of characters; nothing is drawn here, and the gaps are left to
  // the caller.
  std::lock_guard lock(cache.mutex);
  const auto low_it = cache.low.find(FaceKey{addr, len, face.face_index});
  const LowChars* low = low_it != cache.low.end() ? &low_it->second : nullptr;
  for (std::size_t i = 0; i < chars.size() && i < out.size(); ++i) {
    const char32_t c = chars[i];
    if (c < kLowChars) {
      // This may write a null for a character not cached yet, while a miss in the map, or a face
      // without a table, leaves out[i] as it was. Pass empty references, so that null means
      // missing in every case.
      if (low) out[i] = low->outlines[c];
      continue;
    }
    const auto it = cache.map.find(CacheKey{addr, len, face.face_index, GlyphKey::ch(c)});
    if (it != cache.map.end()) out[i] = it->second.outline;
  }
}

void cached_glyphs(const Face& face, std::span<const std::uint32_t> ids, std::span<OutlineRef> out) {
  const std::uintptr_t addr = reinterpret_cast<std::uintptr_t>(face.data.get());
  const std::size_t len = face.data ? face.data->size() : 0;
  GlyphCache& cache = glyph_cache();
  std::lock_guard lock(cache.mutex);
  // Glyph ids have no small table, so even those below 256 are looked up in the map; a miss leaves
  // out[i] untouched.
  for (std::size_t i = 0; i < ids.size() && i < out.size(); ++i) {
    const auto it = cache.map.find(CacheKey{addr, len, face.face_index, GlyphKey::glyph(ids[i])});
    if (it != cache.map.end()) out[i] = it->second.outline;
  }
}

// [SECTION] Placing

namespace {

// The points of one contour placed. A function of its own, not inlined into
// the loop over contours, whose allocations would push its terms out of
// registers into memory read again for every point.
[[gnu::noinline]] void place_points(std::span<const Vec2> src, Vec2* dst, double pen, double k, double w,
                                    double shear) noexcept {
  // dst must already have room for as many points as src holds; place_glyph sizes each contour
  // before the call.
  for (std::size_t i = 0; i < src.size(); ++i) dst[i] = placed_point(src[i], pen, k, w, shear);
}

}  // namespace

ContourGroup place_glyph(const GlyphOutline& g, double pen, double height, double width_factor,
                         double shear) {
  // With a reference height of 700 and a text height of 3.5, k is 0.005. A face that could not be
  // opened has reference height 1, so the division holds there too.
  const double k = height / g.ref_height;
  ContourGroup out;
  out.reserve(g.contours.size());
  for (const Contour& c : g.contours) {
    Contour& placed = out.emplace_back(c.size());
    place_points(c, placed.data(), pen, k, width_factor, shear);
  }
  return out;
}

void place_glyph_into(ContourGroups& groups, const GlyphOutline& g, double pen, double height,
                      double width_factor, double shear) {
  const double k = height / g.ref_height;
  // The group is opened and closed even for a glyph without contours, so each call adds one group
  // and groups can be matched to glyphs by position.
  PolylineList& contours = groups.open_group();
  for (const Contour& c : g.contours) {
    const Vec2* src = c.data();
    contours.add_points_made(c.size(), [&](std::size_t i) { return placed_point(src[i], pen, k, width_factor, shear); });
    contours.close_polyline();
  }
  groups.close_group();
}

void place_first_point_into(ContourGroups& groups, const GlyphOutline& g, double pen, double height,
                            double width_factor, double shear) {
  const double k = height / g.ref_height;
  PolylineList& contours = groups.open_group();
  // front() needs an element, so both the list and its first contour are checked; a glyph without
  // ink adds no point, but its group is still made.
  if (!g.contours.empty() && !g.contours.front().empty()) {
    contours.add_point(placed_point(g.contours.front().front(), pen, k, width_factor, shear));
  }
  contours.close_polyline();
  groups.close_group();
}

std::optional<GlyphFrame> glyph_frame(const GlyphOutline& g, double pen, double height, double width_factor,
                                      double shear) {
  // Ids from 65536 up do not fit the 16-bit glyph_id that text_glyph fills, and the face must be
  // there for it to read.
  if (g.glyph >= 65536 || !g.found || !g.face) return std::nullopt;
  // The size of one em in the drawing: height 3.5 over a reference height of 700 gives 5. Zero,
  // negative, infinite and NaN sizes get no frame.
  const double s = height * 1000.0 / g.ref_height;
  if (!std::isfinite(s) || !(s > 0)) return std::nullopt;
  // With s = 5, a width factor of 0.8 and a shear of 0.2, the x axis is (4, 0) and the y axis (1,
  // 5): shear leans the upright without changing its rise.
  return GlyphFrame{{pen, 0.0}, {s * width_factor, 0.0}, {s * shear, s}};
}

std::optional<TextGlyph> text_glyph(const GlyphOutline& g, char32_t c, double pen, double height,
                                    double width_factor, double shear) {
  const std::optional<GlyphFrame> frame = glyph_frame(g, pen, height, width_factor, shear);
  if (!frame) return std::nullopt;
  TextGlyph t;
  // glyph_frame has already turned away an outline without a face, so g.face can be read here, and
  // the cast of the id below loses nothing.
  t.font = g.face->data;
  t.face_index = g.face->face_index;
  t.contour = 0;
  t.origin = frame->origin;
  t.x_axis = frame->x_axis;
  t.y_axis = frame->y_axis;
  t.ch = c;
  t.glyph_id = static_cast<std::uint16_t>(g.glyph);
  return t;
}

}  // namespace kavrel::fonts::ttf
