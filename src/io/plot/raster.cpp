// The raster renderer on Cairo image surfaces, with PNG encoding by libpng.
// Cairo keeps coordinates in 24.8 fixed point, so geometry far outside the
// image is clipped to a guard box before it reaches Cairo.
#include "io/plot/raster.hpp"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "base/memory.hpp"
#include "base/saturate.hpp"
#include "render/clip.hpp"

namespace kavrel::raster {

namespace {

using render::DPrim;
using render::PrimKind;
using geom::Vec2;

// Everything handed to Cairo lies within the image grown by this guard plus
// half the stroke width: far inside Cairo's fixed-point range, and far enough
// out that clipped ends, caps and joins never show.
constexpr double kGuard = 64.0;

struct Painter {
  cairo_t* cr = nullptr;
  const View& view;
  double half_w;
  double half_h;

  Vec2 px(Vec2 p) const noexcept {
    return {half_w + (p.x - view.cx) * view.scale, half_h - (p.y - view.cy) * view.scale};
  }
};

geom::Bounds2 guard_box(const View& v, double grow) {
  const double g = kGuard + grow;
  return {{-g, -g}, {static_cast<double>(v.width) + g, static_cast<double>(v.height) + g}};
}

bool inside(const geom::Bounds2& b, Vec2 p) noexcept {
  return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y;
}

bool meets(const geom::Bounds2& a, const geom::Bounds2& b) noexcept {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

void set_rgb(cairo_t* cr, color::Rgb c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void add_run(cairo_t* cr, std::span<const Vec2> pts) {
  cairo_move_to(cr, pts[0].x, pts[0].y);
  for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
}

// Consecutive polylines of one colour and width share one stroke, of at
// most kStrokePoints points: Cairo's stroker holds a whole path's outline
// at once (2 GB and tens of seconds for one of three million points).
struct PendingStroke {
  bool open = false;
  color::Rgb rgb;
  double width = 0;
  std::size_t points = 0;
};
constexpr std::size_t kStrokePoints = 1u << 16;

void flush(cairo_t* cr, PendingStroke& s) {
  if (!s.open) return;
  cairo_stroke(cr);
  s.open = false;
  s.points = 0;
}

// A run added to the pending stroke, stroked in pieces that share their end
// points (the colour and width stay set).
void add_stroked(cairo_t* cr, PendingStroke& s, std::span<const Vec2> pts) {
  for (std::size_t start = 0; start + 1 < pts.size(); start += kStrokePoints - 1) {
    const std::size_t n = std::min(kStrokePoints, pts.size() - start);
    add_run(cr, pts.subspan(start, n));
    s.points += n;
    if (s.points >= kStrokePoints) {
      cairo_stroke(cr);
      s.points = 0;
    }
  }
}

// Paths from this many points have their points within half a pixel of
// the last one kept left out: what is painted moves by less than that, and
// a polyline of millions of points costs what its pixels cost. Shorter ones
// are painted exactly as they come.
constexpr std::size_t kThinFrom = 4'096;

void thin_in_place(std::vector<Vec2>& pts) {
  if (pts.size() < kThinFrom) return;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const Vec2 last = pts[kept - 1];
    if (i + 1 < pts.size() && std::fabs(pts[i].x - last.x) < 0.5 && std::fabs(pts[i].y - last.y) < 0.5) continue;
    pts[kept++] = pts[i];
  }
  pts.resize(kept);
}

}  // namespace

View View::fit(const geom::Bounds2& bounds, std::uint32_t width, std::uint32_t height, double margin) {
  View v;
  v.width = width;
  v.height = height;
  if (bounds.min.x > bounds.max.x || bounds.min.y > bounds.max.y || !bounds.is_valid()) return v;
  v.cx = bounds.min.x + (bounds.max.x - bounds.min.x) / 2;
  v.cy = bounds.min.y + (bounds.max.y - bounds.min.y) / 2;
  const double dx = bounds.max.x - bounds.min.x;
  const double dy = bounds.max.y - bounds.min.y;
  const double s = (1 - margin) * std::min(width / std::max(dx, 1e-9), height / std::max(dy, 1e-9));
  v.scale = std::isfinite(s) && s > 0 ? s : 1;
  return v;
}

std::optional<Image> render(const render::DisplayList& list, const View& view, const RasterOptions& options) {
  if (view.width < 1 || view.width > kMaxSide || view.height < 1 || view.height > kMaxSide) return std::nullopt;
  const int w = static_cast<int>(view.width);
  const int h = static_cast<int>(view.height);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  if (stride <= 0) return std::nullopt;
  // One buffer serves Cairo and, converted in place, the image: a second
  // buffer of this size costs more than the painting of a large plot.
  Image img;
  img.width = view.width;
  img.height = view.height;
  const std::size_t bytes = static_cast<std::size_t>(stride) * view.height;
  img.rgba.reserve(bytes);
  advise_huge_pages(img.rgba.data(), bytes);
  img.rgba.resize(bytes);
  unsigned char* const pixels = img.rgba.data();
  const color::Rgb bg = options.background;
  const std::uint32_t bg_px = 0xFF000000u | (std::uint32_t{bg.r} << 16) | (std::uint32_t{bg.g} << 8) | bg.b;
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) std::memcpy(pixels + i, &bg_px, 4);

  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, w, h, stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  // Cairo's fast anti-aliasing and a quarter-pixel flattening tolerance for
  // round caps and joins keep large plots quick; edges stay smooth.
  cairo_set_antialias(cr, options.anti_alias ? CAIRO_ANTIALIAS_FAST : CAIRO_ANTIALIAS_NONE);
  cairo_set_tolerance(cr, 0.25);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_miter_limit(cr, 4.0);

  const double luminance = (0.2126 * bg.r + 0.7152 * bg.g + 0.0722 * bg.b) / 255.0;
  const color::Rgb contrast = luminance < 0.5 ? color::Rgb{255, 255, 255} : color::Rgb{0, 0, 0};
  const Painter p{cr, view, view.width / 2.0, view.height / 2.0};
  const double vis_w = view.width / view.scale;
  const double vis_h = view.height / view.scale;
  const geom::Bounds2 visible{{view.cx - vis_w / 2, view.cy - vis_h / 2}, {view.cx + vis_w / 2, view.cy + vis_h / 2}};
  const geom::Bounds2 pixel_box{{0, 0}, {static_cast<double>(w), static_cast<double>(h)}};

  PendingStroke pending;
  std::vector<Vec2> mapped, scratch;
  for (const DPrim& prim : list.prims) {
    const color::Rgb rgb = prim.contrast ? contrast : prim.rgb;
    const std::span<const Vec2> verts = list.corners(prim, scratch);
    switch (prim.kind) {
      case PrimKind::Polyline: {
        if (verts.empty()) break;
        geom::Bounds2 box;
        bool finite = true;
        for (const Vec2& v : verts) {
          finite = finite && v.is_finite();
          box.extend(v);
        }
        // A path with a non-finite point is refused as a whole.
        if (!finite || !box.is_valid() || !meets(box, visible)) break;
        double width = options.min_width;
        if (options.px_per_mm > 0 && prim.width > 0) {
          width = std::max(static_cast<double>(options.px_per_mm) * prim.width, static_cast<double>(options.min_width));
        }
        if (verts.size() < 2) break;
        if (pending.open && (pending.rgb != rgb || pending.width != width)) flush(cr, pending);
        if (!pending.open) {
          set_rgb(cr, rgb);
          cairo_set_line_width(cr, width);
          cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
          cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
          pending = {true, rgb, width, 0};
        }
        mapped.clear();
        bool all_inside = true;
        const geom::Bounds2 guard = guard_box(view, width / 2);
        for (const Vec2& v : verts) {
          mapped.push_back(p.px(v));
          all_inside = all_inside && inside(guard, mapped.back());
        }
        if (all_inside) {
          thin_in_place(mapped);
          add_stroked(cr, pending, mapped);
          break;
        }
        for (auto& run : render::clip::clip_polyline(mapped, guard)) {
          thin_in_place(run);
          if (run.size() >= 2) add_stroked(cr, pending, run);
        }
        break;
      }
      case PrimKind::Triangles:
      case PrimKind::Mask:
      case PrimKind::Glyph: {
        const std::size_t n = verts.size() / 3 * 3;
        if (n == 0) break;
        mapped.clear();
        bool finite = true;
        bool all_inside = true;
        geom::Bounds2 box;
        const geom::Bounds2 guard = guard_box(view, 0);
        for (std::size_t i = 0; i < n; ++i) {
          finite = finite && verts[i].is_finite();
          mapped.push_back(p.px(verts[i]));
          box.extend(mapped.back());
          all_inside = all_inside && inside(guard, mapped.back());
        }
        if (!finite || !meets(box, pixel_box)) break;
        if (!all_inside) mapped = render::clip::clip_triangles(mapped, guard);
        if (mapped.size() < 3) break;
        flush(cr, pending);
        set_rgb(cr, prim.kind == PrimKind::Mask ? bg : rgb);
        for (std::size_t i = 0; i + 2 < mapped.size(); i += 3) {
          cairo_move_to(cr, mapped[i].x, mapped[i].y);
          cairo_line_to(cr, mapped[i + 1].x, mapped[i + 1].y);
          cairo_line_to(cr, mapped[i + 2].x, mapped[i + 2].y);
          cairo_close_path(cr);
        }
        cairo_fill(cr);
        break;
      }
      case PrimKind::Point: {
        if (verts.empty() || !verts[0].is_finite()) break;
        const Vec2 c = p.px(verts[0]);
        if (!inside(guard_box(view, 2), c)) break;
        flush(cr, pending);
        set_rgb(cr, rgb);
        cairo_rectangle(cr, c.x - 0.5, c.y - 0.5, 1.5, 1.5);
        cairo_fill(cr);
        break;
      }
      case PrimKind::XLine:
      case PrimKind::Ray: {
        if (verts.size() < 2 || !verts[0].is_finite() || !verts[1].is_finite()) break;
        const Vec2 base = p.px(verts[0]);
        const Vec2 dir{verts[1].x * view.scale, -verts[1].y * view.scale};
        // Clipping the unbounded line to the guard box draws exactly the
        // visible part of a segment long enough to cross the whole view.
        const auto seg = render::clip::clip_infinite(prim.kind == PrimKind::Ray,
                                               guard_box(view, options.min_width), base, dir);
        if (!seg) break;
        flush(cr, pending);
        set_rgb(cr, rgb);
        cairo_set_line_width(cr, options.min_width);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_move_to(cr, seg->first.x, seg->first.y);
        cairo_line_to(cr, seg->second.x, seg->second.y);
        cairo_stroke(cr);
        break;
      }
    }
  }
  flush(cr, pending);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  if (!ok) return std::nullopt;

  // Cairo's pixels are native-endian premultiplied 0xAARRGGBB words. Rows
  // are packed forward in place: every pixel is read before its bytes, or
  // any later pixel's, are written.
  std::uint8_t* out = pixels;
  for (std::uint32_t y = 0; y < view.height; ++y) {
    const unsigned char* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    for (std::uint32_t x = 0; x < view.width; ++x, out += 4) {
      std::uint32_t px;
      std::memcpy(&px, row + std::size_t{x} * 4, 4);
      const std::uint32_t a = px >> 24;
      std::uint32_t r = (px >> 16) & 0xFF;
      std::uint32_t g = (px >> 8) & 0xFF;
      std::uint32_t b = px & 0xFF;
      if (a != 255) {
        r = a == 0 ? 0 : (r * 255 + a / 2) / a;
        g = a == 0 ? 0 : (g * 255 + a / 2) / a;
        b = a == 0 ? 0 : (b * 255 + a / 2) / a;
      }
      out[0] = static_cast<std::uint8_t>(r);
      out[1] = static_cast<std::uint8_t>(g);
      out[2] = static_cast<std::uint8_t>(b);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  img.rgba.resize(static_cast<std::size_t>(view.width) * view.height * 4);
  return img;
}

namespace {

struct PngSink {
  std::string* out = nullptr;
  bool failed = false;
};

void png_write(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  try {
    sink->out->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    sink->failed = true;
    png_error(png, "out of memory");
  }
}

void png_flush(png_structp) {}

// No C++ object with a destructor lives in this frame, so libpng's longjmp
// on error leaves nothing behind.
bool encode_rows(png_bytep* rows, std::uint32_t width, std::uint32_t height, PngSink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, png_write, png_flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Drawings are mostly flat areas: the Sub filter and a fast level keep
  // large plots quick without costing much size.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 3);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::string> encode_png(const Image& image) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return std::nullopt;
  }
  std::vector<png_bytep> rows(image.height);
  auto* base = const_cast<std::uint8_t*>(image.rgba.data());
  for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = base + static_cast<std::size_t>(y) * image.width * 4;
  std::string out;
  PngSink sink{&out};
  if (!encode_rows(rows.data(), image.width, image.height, &sink) || sink.failed) return std::nullopt;
  return out;
}

std::optional<std::string> render_png(const render::DisplayList& list, const View& view,
                                      const RasterOptions& options) {
  auto image = render(list, view, options);
  if (!image) return std::nullopt;
  return encode_png(*image);
}

}  // namespace kavrel::raster
